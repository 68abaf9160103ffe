#include "engine/core/KzCurve.h"

#include <algorithm>

f32 evalBezierEase(const KzEaseCurve& curve, f32 t) {
    const f32 c1 = curve.c1, c2 = curve.c2;
    return (3.0f * c1 - 3.0f * c2 + 1.0f) * t * t * t + (3.0f * c2 - 6.0f * c1) * t * t + 3.0f * c1 * t;
}

u32 countCurveKeys(const KzHermiteCurve& curve) {
    for (u32 i = 0; i < KzHermiteCurve::kKeys; ++i)
        if (curve.x[i] == 1.0f) return i + 1;
    return 0;
}

f32 evalKeyCurve8(const KzHermiteCurve& curve, f32 x) {
    const f32* kx = curve.x;
    const f32* ky = curve.y;
    constexpr u32 kLast = KzHermiteCurve::kKeys - 1;

    if (x <= kx[0]) return ky[0];
    if (x >= 1.0f) {
        if (const u32 n = countCurveKeys(curve)) return ky[n - 1];
    }

    u32 i = 0;
    for (u32 j = 1; j <= kLast; ++j) {
        if (kx[j] >= x) {
            i = j - 1;
            break;
        }
    }

    const f32 a = ky[i];
    const f32 c = ky[i + 1];
    const f32 w = kx[i + 1] - kx[i];
    // Two keys at the same x leave no segment to interpolate: the later key holds.
    if (w == 0.0f) return std::clamp(c, 0.0f, 1.0f);
    const f32 chord = c - a;

    f32 m0 = chord;
    if (i > 0) {
        const f32 prevWidth = kx[i] - kx[i - 1];
        if (prevWidth != 0.0f) {
            // The line through keys i-1 and i, evaluated one segment width before key i.
            const f32 g = ky[i - 1] + (a - ky[i - 1]) * (1.0f - w / prevWidth);
            m0 = (c - g) / 2.0f;
        }
    }

    // The last stored key ends the curve even when no key is at 1.
    f32 m1 = chord;
    if (kx[i + 1] != 1.0f && i + 1 < kLast) {
        const f32 nextWidth = kx[i + 2] - kx[i + 1];
        if (nextWidth != 0.0f) m1 = (w / nextWidth * (ky[i + 2] - c) + c - a) / 2.0f;
    }

    const f32 t = (x - kx[i]) / w;
    const f32 y = (2.0f * a - 2.0f * c + m0 + m1) * t * t * t + (3.0f * c - 3.0f * a - 2.0f * m0 - m1) * t * t +
                  m0 * t + a;
    return std::clamp(y, 0.0f, 1.0f);
}
