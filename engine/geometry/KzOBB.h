#pragma once
// KzOBB: an oriented box. Rows 0-2 of coord are its axes, row 3 its centre;
// extent holds the three half sizes (w 0). 80 bytes, 16-byte aligned.
#include "engine/core/KzMatrix.h"
#include "engine/core/KzVector3.h"

struct alignas(16) KzOBB {
    KzMatrix coord;
    KzVector3 extent;

    // Copies the 16 floats of the frame and the three half sizes; w of the
    // extent becomes 0.
    void assign(const KzOBB& src) {
        coord = src.coord;
        extent = KzVector3(src.extent.x, src.extent.y, src.extent.z, 0.0f);
    }
};

static_assert(sizeof(KzOBB) == 80 && alignof(KzOBB) == 16);
