#pragma once
// KzRay: the half line from `from` along the unit vector `dir`, unbounded in
// length (w lanes 0). 32 bytes, 16-byte aligned.
#include "engine/core/KzVector3.h"

struct alignas(16) KzRay {
    KzVector3 from;
    KzVector3 dir;
};

static_assert(sizeof(KzRay) == 32 && alignof(KzRay) == 16);
