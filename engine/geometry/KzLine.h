#pragma once
// KzLine: the infinite line through `from` along the unit vector `dir` (w
// lanes 0). 32 bytes, 16-byte aligned.
#include "engine/core/KzVector3.h"

struct alignas(16) KzLine {
    KzVector3 from;
    KzVector3 dir;
};

static_assert(sizeof(KzLine) == 32 && alignof(KzLine) == 16);
