#pragma once
// KzPlane: the points p with normal . p + d = 0 (unit normal). 16 bytes.
#include "engine/core/KzTypes.h"

struct alignas(16) KzPlane {
    f32 normal[3];
    f32 d;
};

static_assert(sizeof(KzPlane) == 16 && alignof(KzPlane) == 16);
