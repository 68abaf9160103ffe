#pragma once
// KzAABB4: four boxes side by side, one coordinate of all four per 16-byte
// row: min x, min y, min z, max x, max y, max z. Box i is lane i of each row.
#include "engine/core/KzTypes.h"

struct alignas(16) KzAABB4 {
    f32 row[6][4];
};

static_assert(sizeof(KzAABB4) == 96 && alignof(KzAABB4) == 16);
