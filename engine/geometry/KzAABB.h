#pragma once
// KzAABB: an axis-aligned box as its minimum and maximum corners (inclusive
// bounds, minpos <= maxpos per axis, w lanes 0). 32 bytes, 16-byte aligned;
// the property system and the collision code move it by this layout.
#include "engine/core/KzVector3.h"

struct alignas(16) KzAABB {
    KzVector3 minpos;
    KzVector3 maxpos;
};

static_assert(sizeof(KzAABB) == 32 && alignof(KzAABB) == 16);
