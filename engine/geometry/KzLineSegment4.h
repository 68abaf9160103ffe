#pragma once
// KzLineSegment4: four segments side by side, one coordinate of all four per
// 16-byte row: start x, y, z, then end x, y, z. Segment i is lane i.
#include "engine/core/KzTypes.h"

struct alignas(16) KzLineSegment4 {
    f32 row[6][4];
};

static_assert(sizeof(KzLineSegment4) == 96 && alignof(KzLineSegment4) == 16);
