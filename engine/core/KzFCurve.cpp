#include "engine/core/KzFCurve.h"

#include "engine/core/KzPropertyList.h"

KZ_DTI_DEFINE(KzFCurve, KzObject, 0, 0);
KZ_DTI_DEFINE_NAMED(KzFCurve::Key, "KzFCurve::Key", KzObject, 0, 0, true);

namespace {

// out = in x M for a constant basis matrix (rows of four).
void toPower(f32 out[4], const f32 in[4], const f32 (&m)[4][4]) {
    for (u32 row = 0; row < 4; ++row) {
        out[row] = m[row][0] * in[0] + m[row][1] * in[1] + m[row][2] * in[2] + m[row][3] * in[3];
    }
}

constexpr f32 kBezierBasis[4][4] = {
    {-1.0f, 3.0f, -3.0f, 1.0f},
    {3.0f, -6.0f, 3.0f, 0.0f},
    {-3.0f, 3.0f, 0.0f, 0.0f},
    {1.0f, 0.0f, 0.0f, 0.0f},
};

constexpr f32 kHermiteBasis[4][4] = {
    {2.0f, 1.0f, -2.0f, 1.0f},
    {-3.0f, -2.0f, 3.0f, -1.0f},
    {0.0f, 1.0f, 0.0f, 0.0f},
    {1.0f, 0.0f, 0.0f, 0.0f},
};

f32 horner(const f32 c[4], f32 u) { return ((c[0] * u + c[1]) * u + c[2]) * u + c[3]; }

f64 hornerDouble(const f32 c[4], f64 u) {
    return ((static_cast<f64>(c[0]) * u + c[1]) * u + c[2]) * u + c[3];
}

}  // namespace

void KzFCurve::Key::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    list->add(KzProperty::field("frame", 0, this, &frame));
    list->add(KzProperty::field("interpolation", 0, this, &interpolation));
    list->add(KzProperty::field("value", 0, this, &value));
    list->add(KzProperty::field("rtany", 0, this, &rtany));
    list->add(KzProperty::field("ltany", 0, this, &ltany));
    list->add(KzProperty::field("right", 0, this, &right));
    list->add(KzProperty::field("left", 0, this, &left));
    list->add(KzProperty::field("rtanx", 0, this, &rtanx));
    list->add(KzProperty::field("ltanx", 0, this, &ltanx));
}

KzFCurve::KzFCurve() {
    mKeys.add(new Key());
    mKeys.add(new Key());
}

KzFCurve::~KzFCurve() {
    for (u32 i = 0; i < mKeys.mLength; ++i) {
        KzObject* key = mKeys.mpArray[i];
        mKeys.mpArray[i] = nullptr;
        delete key;
    }
    mKeys.clear(true);
}

void KzFCurve::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    list->add(KzProperty::field("mKeys", 0, this, &mKeys));
    list->add(KzProperty::field("mDefaultValue", 0, this, &mDefaultValue));
}

void KzFCurve::bezierToPower(f32 out[4], const f32 in[4]) { toPower(out, in, kBezierBasis); }

void KzFCurve::hermiteToPower(f32 out[4], const f32 in[4]) { toPower(out, in, kHermiteBasis); }

f32 KzFCurve::evaluateKeys(f32 frame, const KeyRecord* k0, const KeyRecord* k1, f32 defaultValue) {
    const f32 f0 = static_cast<f32>(k0->frame);
    const f32 f1 = static_cast<f32>(k1->frame);
    const f32 span = f1 - f0;
    // Two keys on one frame would divide by zero and spread NaN through every
    // later blend: such a segment is evaluated at its start.
    const f32 t = span != 0.0f ? (frame - f0) / span : 0.0f;

    switch (k0->interpolation) {
        case INTERP_DEFAULT:
            return defaultValue;
        case INTERP_CONSTANT:
            return k0->value;
        case INTERP_LINEAR:
            return k0->value + (k1->value - k0->value) * t;
        case INTERP_BEZIER: {
            const f32 px[4] = {f0, f0 + k0->rtanx, f1 + k1->ltanx, f1};
            const f32 py[4] = {k0->value, k0->value + k0->rtany, k1->value + k1->ltany, k1->value};
            f32 cx[4];
            f32 cy[4];
            bezierToPower(cx, px);
            bezierToPower(cy, py);
            // A fixed bisection for the curve parameter whose x is the frame.
            f64 low = 0.0;
            f64 high = 1.0;
            f64 u = 0.5;
            for (u32 i = 0; i < 21; ++i) {
                const f32 x = static_cast<f32>(hornerDouble(cx, u));
                if (frame > x) {
                    low = u;
                } else {
                    high = u;
                }
                u = (low + high) * 0.5;
            }
            return horner(cy, static_cast<f32>(u));
        }
        case INTERP_HERMITE: {
            const f32 in[4] = {k0->right, k0->rtany * span, k1->left, k1->ltany * span};
            f32 c[4];
            hermiteToPower(c, in);
            return horner(c, t);
        }
        default:
            return 0.0f;
    }
}
