#pragma once
// KzTriangle: three points (w lanes 0). 48 bytes, 16-byte aligned.
#include "engine/core/KzVector3.h"

struct alignas(16) KzTriangle {
    KzVector3 p0;
    KzVector3 p1;
    KzVector3 p2;
};

static_assert(sizeof(KzTriangle) == 48 && alignof(KzTriangle) == 16);
