#pragma once
// The settings the game keeps fixed: writes to these config.ini keys are
// skipped so that a value the user set by hand stays. The program entry
// installs the list on the settings registry.
#include "engine/core/KzRegistry.h"

extern const KzRegistryFixedKey sGameFixedKeys[];
