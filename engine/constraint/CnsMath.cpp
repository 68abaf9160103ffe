// The constraint kinds' shared matrix helpers.
#include "engine/constraint/CnsMath.h"

#include "engine/geometry/KzGeomMath.h"

namespace nCnsMath {

namespace {
// Hamilton product: b turns first, then a.
inline KzVector3 cnsQuatMul(const KzVector3& a, const KzVector3& b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

inline __m128 cnsDot4(__m128 v) {
    __m128 s = _mm_mul_ps(v, v);
    s = _mm_add_ps(s, _mm_shuffle_ps(s, s, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_add_ps(s, _mm_shuffle_ps(s, s, _MM_SHUFFLE(1, 0, 3, 2)));
}

inline f32 cnsDot4s(__m128 v) { return _mm_cvtss_f32(cnsDot4(v)); }

// Divided by its four-lane length when that is at least the epsilon.
inline __m128 cnsNormalized(__m128 v) {
    const f32 l = std::sqrt(cnsDot4s(v));
    return l >= kEpsilon ? _mm_mul_ps(v, _mm_set1_ps(1.0f / l)) : v;
}

inline __m128 cnsCross(__m128 a, __m128 b) {
    const __m128 a1 = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 0, 2, 1)), b1 = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 c = _mm_sub_ps(_mm_mul_ps(a, b1), _mm_mul_ps(a1, b));
    return _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 0, 2, 1));
}
}  // namespace


KzVector3 quatOfEuler(u32 order, const KzVector3& angles) {
    static constexpr u32 kCnsAxes[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    if (order >= 6) return {0.0f, 0.0f, 0.0f, 1.0f};
    const f32 hx = angles.x * 0.5f, hy = angles.y * 0.5f, hz = angles.z * 0.5f;
    const KzVector3 e[3] = {{std::sin(hx), 0.0f, 0.0f, std::cos(hx)},
                            {0.0f, std::sin(hy), 0.0f, std::cos(hy)},
                            {0.0f, 0.0f, std::sin(hz), std::cos(hz)}};
    // Row vectors: the first axis of the order turns first.
    const u32* axes = kCnsAxes[order];
    return cnsQuatMul(e[axes[2]], cnsQuatMul(e[axes[1]], e[axes[0]]));
}

KzMatrix generalInverse(const KzMatrix& m) { return kzgeom::cofactorInverseOrIdentity(m); }

KzMatrix rotation(u32 order, const KzVector3& angles) { return matrixFromQuat(quatOfEuler(order, angles)); }

KzMatrix blend(const KzMatrix& a, const KzMatrix& b, f32 w) {
    const f32 wb = 1.0f - w;
    const __m128 vwa = _mm_set1_ps(w), vwb = _mm_set1_ps(wb);
    const __m128 a0 = _mm_load_ps(a.m[0]), a1 = _mm_load_ps(a.m[1]), a2 = _mm_load_ps(a.m[2]);
    const __m128 b0 = _mm_load_ps(b.m[0]), b1 = _mm_load_ps(b.m[1]), b2 = _mm_load_ps(b.m[2]);
    // The six row lengths, two square roots for all of them.
    alignas(16) f32 la[4], lb[4];
    _mm_store_ps(la, _mm_sqrt_ps(_mm_set_ps(0.0f, cnsDot4s(a2), cnsDot4s(a1), cnsDot4s(a0))));
    _mm_store_ps(lb, _mm_sqrt_ps(_mm_set_ps(0.0f, cnsDot4s(b2), cnsDot4s(b1), cnsDot4s(b0))));
    auto unit = [](__m128 v, f32 l) { return l >= kEpsilon ? _mm_mul_ps(v, _mm_set1_ps(1.0f / l)) : v; };
    KzMatrix out;
    const __m128 x = cnsNormalized(_mm_add_ps(_mm_mul_ps(unit(a0, la[0]), vwa), _mm_mul_ps(unit(b0, lb[0]), vwb)));
    __m128 z = cnsNormalized(_mm_add_ps(_mm_mul_ps(unit(a2, la[2]), vwa), _mm_mul_ps(unit(b2, lb[2]), vwb)));
    _mm_store_ps(out.m[3], _mm_add_ps(_mm_mul_ps(_mm_load_ps(a.m[3]), vwa), _mm_mul_ps(_mm_load_ps(b.m[3]), vwb)));
    // The cross products keep lane 3 at 0, as the scalar form's do.
    const __m128 y = cnsNormalized(cnsCross(z, x));
    z = cnsCross(x, y);
    _mm_store_ps(out.m[0], _mm_mul_ps(x, _mm_set1_ps(lb[0] * wb + la[0] * w)));
    _mm_store_ps(out.m[1], _mm_mul_ps(y, _mm_set1_ps(lb[1] * wb + la[1] * w)));
    _mm_store_ps(out.m[2], _mm_mul_ps(z, _mm_set1_ps(lb[2] * wb + la[2] * w)));
    return out;
}


KzMatrix parentMatrix(uModel* model, const uModel::Joint* joint) {
    if (const uModel::Joint* parent = joint ? joint->getParent() : nullptr) return parent->mWmat;
    if (model) return *model->getJointMatrix(-1);
    return KzMatrix::identity();
}


}  // namespace nCnsMath
