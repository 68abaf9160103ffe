#pragma once
// The checks of the utility templates: each stops through assertStop with the
// file text, line and condition text that identify it.
#include "engine/core/KzFatalError.h"

#define UTILITY_CHECK(file, line, cond, text) \
    do {                                      \
        if (!(cond)) assertStop((file), (line), "%s", (text)); \
    } while (0)
