#pragma once
// KzRayY: the vertical half line from `from` along (0, dir, 0); the sign of
// dir says up or down. Read as one four-lane vector whose w lane is dir.
#include "engine/core/KzTypes.h"

struct alignas(16) KzRayY {
    f32 from[3];
    f32 dir;
};

static_assert(sizeof(KzRayY) == 16 && alignof(KzRayY) == 16);
