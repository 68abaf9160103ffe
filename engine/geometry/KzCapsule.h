#pragma once
// KzCapsule: a segment between two points (w lanes 0) swept by a radius. The
// radius sits at byte 32; the 12 bytes after it carry nothing. 48 bytes,
// 16-byte aligned; the property system moves it by this layout.
#include "engine/core/KzVector3.h"

struct alignas(16) KzCapsule {
    KzVector3 p0;
    KzVector3 p1;
    f32 r;

    // Copies both points with their w lanes cleared, and the radius; the
    // bytes after the radius are left as they are.
    void assign(const KzCapsule& src) {
        p0 = KzVector3(src.p0.x, src.p0.y, src.p0.z, 0.0f);
        p1 = KzVector3(src.p1.x, src.p1.y, src.p1.z, 0.0f);
        r = src.r;
    }
};

static_assert(sizeof(KzCapsule) == 48 && alignof(KzCapsule) == 16);
