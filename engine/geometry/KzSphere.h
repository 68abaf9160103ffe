#pragma once
// KzSphere: centre x, y, z and the radius, read as one four-lane vector whose
// w lane is the radius. 16 bytes, 16-byte aligned.
#include "engine/core/KzVector3.h"

struct alignas(16) KzSphere {
    KzVector3 pos;  // w is the radius

    f32 radius() const { return pos.w; }
};

static_assert(sizeof(KzSphere) == 16 && alignof(KzSphere) == 16);
