#pragma once
// KzCylinder: a flat-ended cylinder of radius r on the axis p0-p1 (w lanes
// 0). The radius sits at byte 32; the 12 bytes after it carry nothing.
#include "engine/core/KzVector3.h"

struct alignas(16) KzCylinder {
    KzVector3 p0;
    KzVector3 p1;
    f32 r;
};

static_assert(sizeof(KzCylinder) == 48 && alignof(KzCylinder) == 16);
