#pragma once
// Quaternion and row-matrix helpers shared by the skeletal model's files.
// Quaternions are (x, y, z, w); matrices act on row vectors (p' = p * M),
// rows 0-2 the axes and row 3 the position. Lengths and squared lengths
// below 2^-23 count as zero: such a vector gives no direction.
#include <xmmintrin.h>

#include <cmath>

#include "engine/core/KzMatrix.h"
#include "engine/core/KzVector3.h"

namespace nModelMath {

constexpr f32 kEpsilon = 1.1920929e-7f;

// Truncation toward zero saturated to the s32 range (frame counts come from
// files and may exceed it); NaN gives 0.
inline s32 truncFrame(f32 v) {
    if (v != v) return 0;
    if (v <= -2147483648.0f) return static_cast<s32>(0x80000000u);
    if (v >= 2147483648.0f) return 0x7FFFFFFF;
    return static_cast<s32>(std::trunc(v));
}

inline KzVector3 identityQuat() { return {0.0f, 0.0f, 0.0f, 1.0f}; }
inline KzVector3 zeroVector() { return {0.0f, 0.0f, 0.0f, 0.0f}; }

inline f32 dot4(const KzVector3& a, const KzVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

// a o b: b applies first, then a.
inline KzVector3 mul(const KzVector3& a, const KzVector3& b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// (-x, -y, -z, w) / |q|^2; the zero quaternion when |q|^2 is not positive.
inline KzVector3 inverse(const KzVector3& q) {
    const f32 n = dot4(q, q);
    if (!(n > 0.0f)) return {0.0f, 0.0f, 0.0f, 0.0f};
    return {-q.x / n, -q.y / n, -q.z / n, q.w / n};
}

// q / |q|, left as it is when |q|^2 is below the epsilon.
inline KzVector3 normalize4(const KzVector3& q) {
    const f32 n = dot4(q, q);
    if (n < kEpsilon) return q;
    const f32 s = 1.0f / std::sqrt(n);
    return {q.x * s, q.y * s, q.z * s, q.w * s};
}

// Normalised lerp of a toward b by w, b negated first when the two point apart.
inline KzVector3 nlerp(const KzVector3& a, const KzVector3& b, f32 w) {
    const f32 s = dot4(a, b) < 0.0f ? -1.0f : 1.0f;
    const KzVector3 r{a.x + (b.x * s - a.x) * w, a.y + (b.y * s - a.y) * w, a.z + (b.z * s - a.z) * w,
                      a.w + (b.w * s - a.w) * w};
    return normalize4(r);
}

// nlerp four-wide: the same result as nlerp above.
inline __m128 nlerpPs(__m128 a, __m128 b, f32 w) {
    __m128 d = _mm_mul_ps(a, b);
    d = _mm_add_ps(d, _mm_shuffle_ps(d, d, _MM_SHUFFLE(2, 3, 0, 1)));
    d = _mm_add_ps(d, _mm_shuffle_ps(d, d, _MM_SHUFFLE(1, 0, 3, 2)));
    const __m128 sign = _mm_and_ps(_mm_cmplt_ps(d, _mm_setzero_ps()), _mm_set1_ps(-0.0f));
    const __m128 r = _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(_mm_xor_ps(b, sign), a), _mm_set1_ps(w)));
    __m128 n = _mm_mul_ps(r, r);
    n = _mm_add_ps(n, _mm_shuffle_ps(n, n, _MM_SHUFFLE(2, 3, 0, 1)));
    n = _mm_add_ps(n, _mm_shuffle_ps(n, n, _MM_SHUFFLE(1, 0, 3, 2)));
    const __m128 keep = _mm_cmplt_ps(n, _mm_set1_ps(kEpsilon));
    const __m128 scaled = _mm_mul_ps(r, _mm_div_ps(_mm_set1_ps(1.0f), _mm_sqrt_ps(_mm_max_ps(n, _mm_set1_ps(kEpsilon)))));
    return _mm_or_ps(_mm_and_ps(keep, r), _mm_andnot_ps(keep, scaled));
}

// Translation lerp (fourth word 0).
inline KzVector3 lerp3(const KzVector3& a, const KzVector3& b, f32 w) {
    return {a.x + (b.x - a.x) * w, a.y + (b.y - a.y) * w, a.z + (b.z - a.z) * w, 0.0f};
}

// The three rotation rows of q (fourth components 0); q is used as stored.
inline void quatRows(const KzVector3& q, KzVector3 rows[3]) {
    const f32 x = q.x, y = q.y, z = q.z, w = q.w;
    rows[0] = {1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y + w * z), 2.0f * (x * z - w * y), 0.0f};
    rows[1] = {2.0f * (x * y - w * z), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z + w * x), 0.0f};
    rows[2] = {2.0f * (x * z + w * y), 2.0f * (y * z - w * x), 1.0f - 2.0f * (x * x + y * y), 0.0f};
}

// v rotated by q, as a row vector times q's rotation rows.
inline KzVector3 rotate(const KzVector3& q, const KzVector3& v) {
    KzVector3 r[3];
    quatRows(q, r);
    return {v.x * r[0].x + v.y * r[1].x + v.z * r[2].x, v.x * r[0].y + v.y * r[1].y + v.z * r[2].y,
            v.x * r[0].z + v.y * r[1].z + v.z * r[2].z, 0.0f};
}

// Rotation of the upper 3x3 by the trace method (rows are axes). Ties keep
// the lower axis; the result is not normalised.
inline KzVector3 matrixQuat(const KzMatrix& mat) {
    const auto& m = mat.m;
    const f32 t = m[0][0] + m[1][1] + m[2][2];
    if (t > 0.0f) {
        const f32 s = std::sqrt(t + 1.0f);
        const f32 k = 0.5f / s;
        return {(m[1][2] - m[2][1]) * k, (m[2][0] - m[0][2]) * k, (m[0][1] - m[1][0]) * k, s * 0.5f};
    }
    u32 i = 0;
    if (m[1][1] > m[0][0]) i = 1;
    if (m[2][2] > m[i][i]) i = 2;
    const u32 j = (i + 1) % 3, l = (j + 1) % 3;
    const f32 s = std::sqrt(m[i][i] - m[j][j] - m[l][l] + 1.0f);
    const f32 k = 0.5f / s;
    f32 q[3];
    q[i] = s * 0.5f;
    q[j] = (m[i][j] + m[j][i]) * k;
    q[l] = (m[i][l] + m[l][i]) * k;
    return {q[0], q[1], q[2], (m[j][l] - m[l][j]) * k};
}

inline KzVector3 row(const KzMatrix& m, u32 r) { return {m.m[r][0], m.m[r][1], m.m[r][2], m.m[r][3]}; }
inline void setRow(KzMatrix& m, u32 r, const KzVector3& v) {
    m.m[r][0] = v.x, m.m[r][1] = v.y, m.m[r][2] = v.z, m.m[r][3] = v.w;
}
inline f32 length4(const KzVector3& v) { return std::sqrt(dot4(v, v)); }

// Σk a[k] * rows[k] over four rows.
inline KzVector3 combine(const KzVector3& a, const KzVector3 rows[4]) {
    return {a.x * rows[0].x + a.y * rows[1].x + a.z * rows[2].x + a.w * rows[3].x,
            a.x * rows[0].y + a.y * rows[1].y + a.z * rows[2].y + a.w * rows[3].y,
            a.x * rows[0].z + a.y * rows[1].z + a.z * rows[2].z + a.w * rows[3].z,
            a.x * rows[0].w + a.y * rows[1].w + a.z * rows[2].w + a.w * rows[3].w};
}

// Inverse of a rigid transform: transposed 3x3, position -P3 * transposed.
inline KzMatrix rigidInverse(const KzMatrix& p) {
    KzMatrix r = KzMatrix::identity();
    for (u32 i = 0; i < 3; ++i)
        for (u32 j = 0; j < 3; ++j) r.m[i][j] = p.m[j][i];
    for (u32 j = 0; j < 3; ++j)
        r.m[3][j] = -(p.m[3][0] * r.m[0][j] + p.m[3][1] * r.m[1][j] + p.m[3][2] * r.m[2][j]);
    return r;
}

// a * b for affine matrices (column 3 of both 0, 0, 0, 1), four lanes a row:
// the sums of the full product without its zero terms.
inline KzMatrix mulAffine(const KzMatrix& a, const KzMatrix& b) {
    const __m128 b0 = _mm_load_ps(b.m[0]), b1 = _mm_load_ps(b.m[1]), b2 = _mm_load_ps(b.m[2]);
    KzMatrix r;
    for (u32 i = 0; i < 4; ++i) {
        __m128 v = _mm_mul_ps(_mm_set1_ps(a.m[i][0]), b0);
        v = _mm_add_ps(v, _mm_mul_ps(_mm_set1_ps(a.m[i][1]), b1));
        v = _mm_add_ps(v, _mm_mul_ps(_mm_set1_ps(a.m[i][2]), b2));
        if (i == 3) v = _mm_add_ps(v, _mm_load_ps(b.m[3]));
        _mm_store_ps(r.m[i], v);
    }
    return r;
}

// w relative to the rigid frame p: w * rigidInverse(p), each row's offset
// from p's position (row 3) taken into p's axes.
inline KzMatrix relativeRigid(const KzMatrix& w, const KzMatrix& p) {
    __m128 c0 = _mm_load_ps(p.m[0]), c1 = _mm_load_ps(p.m[1]), c2 = _mm_load_ps(p.m[2]), c3 = _mm_setzero_ps();
    _MM_TRANSPOSE4_PS(c0, c1, c2, c3);  // p's axes as columns; lane 3 from the zero row
    KzMatrix r;
    for (u32 i = 0; i < 4; ++i) {
        const f32 x = w.m[i][0] - (i == 3 ? p.m[3][0] : 0.0f), y = w.m[i][1] - (i == 3 ? p.m[3][1] : 0.0f),
                  z = w.m[i][2] - (i == 3 ? p.m[3][2] : 0.0f);
        __m128 v = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(x), c0), _mm_mul_ps(_mm_set1_ps(y), c1)),
                              _mm_mul_ps(_mm_set1_ps(z), c2));
        if (i == 3) v = _mm_add_ps(v, _mm_set_ps(1.0f, 0.0f, 0.0f, 0.0f));
        _mm_store_ps(r.m[i], v);
    }
    return r;
}

// The local matrix of rotation q and translation t (no scale).
inline void localMatrix(const KzVector3& q, const KzVector3& t, KzMatrix* out) {
    const f32 x = q.x, y = q.y, z = q.z, w = q.w;
    f32(*m)[4] = out->m;
    m[0][0] = 1.0f - 2.0f * (y * y + z * z), m[0][1] = 2.0f * (x * y + w * z), m[0][2] = 2.0f * (x * z - w * y);
    m[1][0] = 2.0f * (x * y - w * z), m[1][1] = 1.0f - 2.0f * (x * x + z * z), m[1][2] = 2.0f * (y * z + w * x);
    m[2][0] = 2.0f * (x * z + w * y), m[2][1] = 2.0f * (y * z - w * x), m[2][2] = 1.0f - 2.0f * (x * x + y * y);
    m[0][3] = m[1][3] = m[2][3] = 0.0f;
    m[3][0] = t.x, m[3][1] = t.y, m[3][2] = t.z, m[3][3] = 1.0f;
}

}  // namespace nModelMath
