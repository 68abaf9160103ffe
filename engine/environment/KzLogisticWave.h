#pragma once
// A sine wave whose amplitude follows the logistic map, one step at the end of
// every cycle. The wind varies its direction and speed with three of them.
#include "engine/core/KzTypes.h"

struct KzLogisticWave {
    f32 amplitude;
    f32 r;      // logistic factor
    f32 phase;  // 0..1 within the current cycle
    f32 speed;  // cycles per unit of time

    // Advances the phase by dt, steps the amplitude when a cycle wraps, and
    // returns amplitude * sin(2 pi phase).
    f32 evaluate(f32 dt);
};
