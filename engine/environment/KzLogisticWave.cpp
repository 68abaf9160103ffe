#include "engine/environment/KzLogisticWave.h"

#include <cmath>

#include "engine/core/KzSinTable.h"

f32 KzLogisticWave::evaluate(f32 dt) {
    f32 p = speed * dt + phase;
    // A phase of exactly 0 or 1 stays where it is and does not count as a wrap.
    if (p < 0.0f) {
        p = 1.0f - (-p - std::trunc(-p));
        amplitude = r * amplitude * (1.0f - amplitude);
    } else if (p > 1.0f) {
        p = p - std::trunc(p);
        amplitude = r * amplitude * (1.0f - amplitude);
    }
    phase = p;
    return amplitude * fastSin(2.0f * 3.14159265358979f * p);
}
