#pragma once
// The two curve values of the reflection system.
#include "engine/core/KzTypes.h"

// easecurve: the inner control values of a one-dimensional cubic Bezier curve
// running from 0 to 1.
struct KzEaseCurve {
    f32 c1, c2;
};
static_assert(sizeof(KzEaseCurve) == 8);

// hermitecurve: eight key x values (ascending, each in 0..1) followed by their
// eight y values. The keys in use end with the first key whose x is exactly 1.
struct KzHermiteCurve {
    static constexpr u32 kKeys = 8;
    f32 x[kKeys];
    f32 y[kKeys];
};
static_assert(sizeof(KzHermiteCurve) == 64);

// 3 c1 t (1 - t)^2 + 3 c2 t^2 (1 - t) + t^3, not clamped.
f32 evalBezierEase(const KzEaseCurve& curve, f32 t);

// Index of the first key whose x is 1, plus 1; 0 when no key is at 1.
u32 countCurveKeys(const KzHermiteCurve& curve);

// Cubic Hermite interpolation through the keys, clamped to 0..1.
f32 evalKeyCurve8(const KzHermiteCurve& curve, f32 x);
