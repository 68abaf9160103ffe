#include "engine/core/KzCurveKey.h"

namespace {

// The cubic with Bezier control points p0..p3 at u, in power basis.
struct CurveKeyCubic {
    f32 a, b, c, d;
    CurveKeyCubic(f32 p0, f32 p1, f32 p2, f32 p3)
        : a(-p0 + 3.0f * p1 - 3.0f * p2 + p3), b(3.0f * p0 - 6.0f * p1 + 3.0f * p2), c(3.0f * (p1 - p0)), d(p0) {}
    f32 at(f32 u) const { return ((a * u + b) * u + c) * u + d; }
};

}  // namespace

f32 interpolateCurveKey(f32 frame, const KzCurveKey& k0, const KzCurveKey& k1, f32 defaultValue) {
    const f32 f0 = static_cast<f32>(k0.frame);
    const f32 f1 = static_cast<f32>(k1.frame);
    const f32 span = f1 - f0;
    // Keys on one frame have no span: the segment stays at its start.
    const f32 s = span != 0.0f ? (frame - f0) / span : 0.0f;
    switch (k0.mode) {
        case KzCurveKey::MODE_DEFAULT: return defaultValue;
        case KzCurveKey::MODE_STEP: return k0.value;
        case KzCurveKey::MODE_LINEAR: return k0.value + (k1.value - k0.value) * s;
        case KzCurveKey::MODE_BEZIER: {
            const CurveKeyCubic frames(f0, f0 + k0.outFrame, f1 + k1.inFrame, f1);
            const CurveKeyCubic values(k0.value, k0.value + k0.outTangent, k1.value + k1.inTangent, k1.value);
            f32 lo = 0.0f, hi = 1.0f, u = 0.5f;
            for (int i = 0; i < 21; ++i) {
                if (frames.at(u) < frame)
                    lo = u;
                else
                    hi = u;
                u = 0.5f * (lo + hi);
            }
            return values.at(u);
        }
        case KzCurveKey::MODE_HERMITE: {
            const f32 m0 = k0.outTangent * span;
            const f32 m1 = k1.inTangent * span;
            const f32 s2 = s * s, s3 = s2 * s;
            return (2.0f * s3 - 3.0f * s2 + 1.0f) * k0.hermiteStart + (s3 - 2.0f * s2 + s) * m0 +
                   (-2.0f * s3 + 3.0f * s2) * k1.hermiteEnd + (s3 - s2) * m1;
        }
        default: return 0.0f;
    }
}
