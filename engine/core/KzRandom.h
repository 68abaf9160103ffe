#pragma once
// The engine's random generator (xorshift128) and the C runtime's small
// generator that some value types draw from.
#include "engine/core/KzTypes.h"
#include "engine/core/KzVector3.h"

class KzRandom {
public:
    KzRandom();            // seeded with 4357
    explicit KzRandom(u32 seed);

    void init(u32 seed);
    u32 next();
    // A point on the unit sphere, uniformly distributed (w = 0).
    KzVector3* getUnitVector(KzVector3* out);

    u32 x, y, z, w;
};

// The C runtime's rand(): 0..32767 from a linear congruential generator
// (state * 214013 + 2531011, bits 16..30 of the state). The state belongs to
// the calling thread and starts at 1; crtSrand replaces it.
s32 crtRand();
void crtSrand(u32 seed);
