#pragma once
// KzPlaneXZ: the horizontal plane y + h = 0 with normal +Y.
#include "engine/core/KzTypes.h"

struct KzPlaneXZ {
    f32 h;
};

static_assert(sizeof(KzPlaneXZ) == 4);
