#pragma once
// KzLineSegment: a segment between two points (w lanes 0). 32 bytes, 16-byte
// aligned; the property system moves it by this layout.
#include "engine/core/KzVector3.h"

struct alignas(16) KzLineSegment {
    KzVector3 p0;
    KzVector3 p1;

    // Copies both points with their w lanes cleared.
    void assign(const KzLineSegment& src) {
        p0 = KzVector3(src.p0.x, src.p0.y, src.p0.z, 0.0f);
        p1 = KzVector3(src.p1.x, src.p1.y, src.p1.z, 0.0f);
    }
};

static_assert(sizeof(KzLineSegment) == 32 && alignof(KzLineSegment) == 16);
