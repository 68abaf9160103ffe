#pragma once
// Matrix helpers the constraint kinds share: four-component row lengths,
// guarded row normalisation, the general inverse by cofactors, parent
// matrices and quaternion conversions. Matrices act on row vectors (rows 0-2
// the axes with their scale, row 3 the position). A length below 2^-23 counts
// as zero: such a row is left as it is instead of being divided by.
#include <xmmintrin.h>

#include <cmath>

#include "engine/core/KzMatrix.h"
#include "engine/core/KzVector3.h"
#include "engine/model/uModel.h"

namespace nCnsMath {

constexpr f32 kEpsilon = 1.1920929e-7f;
constexpr f32 kDegToRad = 0.017453292f;
constexpr f32 kRadToDeg = 57.295776f;
constexpr f32 kPi = 3.1415927f;

inline f32 rowLength(const KzMatrix& m, u32 row) {
    const f32* r = m.m[row];
    return std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2] + r[3] * r[3]);
}

inline void scaleRow(KzMatrix& m, u32 row, f32 s) {
    for (u32 c = 0; c < 4; ++c) m.m[row][c] *= s;
}

// Row `row` divided by its length, then multiplied by `length`; a row
// shorter than the epsilon stays as it is.
inline void setRowLength(KzMatrix& m, u32 row, f32 length) {
    const f32 l = rowLength(m, row);
    if (l < kEpsilon) return;
    scaleRow(m, row, length / l);
}

// The 4x4 inverse by cofactors; the identity for a determinant of exactly 0.
// An affine matrix (column 3 = 0, 0, 0, 1) takes the 3x3 cofactors and the
// translation row, the same inverse with a fraction of the work.
KzMatrix generalInverse(const KzMatrix& m);
inline KzMatrix affineInverse(const KzMatrix& a);
inline KzMatrix inverse(const KzMatrix& m) {
    if (m.m[0][3] == 0.0f && m.m[1][3] == 0.0f && m.m[2][3] == 0.0f && m.m[3][3] == 1.0f) return affineInverse(m);
    return generalInverse(m);
}

// a * b (a acts first on a row vector), four lanes a row.
inline KzMatrix mul(const KzMatrix& a, const KzMatrix& b) {
    const __m128 b0 = _mm_load_ps(b.m[0]), b1 = _mm_load_ps(b.m[1]), b2 = _mm_load_ps(b.m[2]),
                 b3 = _mm_load_ps(b.m[3]);
    KzMatrix r;
    for (u32 i = 0; i < 4; ++i) {
        __m128 v = _mm_mul_ps(_mm_set1_ps(a.m[i][0]), b0);
        v = _mm_add_ps(v, _mm_mul_ps(_mm_set1_ps(a.m[i][1]), b1));
        v = _mm_add_ps(v, _mm_mul_ps(_mm_set1_ps(a.m[i][2]), b2));
        v = _mm_add_ps(v, _mm_mul_ps(_mm_set1_ps(a.m[i][3]), b3));
        _mm_store_ps(r.m[i], v);
    }
    return r;
}

// The rotation of an order code (0 XYZ .. 5 ZYX, leftmost acting first) as
// KzMatrix::setRotation builds it; the identity for any other code.
KzMatrix rotation(u32 order, const KzVector3& angles);

// The world matrix of the joint's parent, or the model's own world matrix
// for a root joint.
KzMatrix parentMatrix(uModel* model, const uModel::Joint* joint);

// The weighted result of two matrices (a with weight w, b with 1 - w) by the
// engine's transform blend (KzMatrix::blendTransform), four lanes a row.
KzMatrix blend(const KzMatrix& a, const KzMatrix& b, f32 w);

// The quaternion of an order code's rotation (the identity for any other code).
KzVector3 quatOfEuler(u32 order, const KzVector3& angles);

// Rotation rows 0-2 of quaternion q (row 3 and column 3 of the identity).
inline KzMatrix matrixFromQuat(const KzVector3& q) {
    const f32 x = q.x, y = q.y, z = q.z, w = q.w;
    KzMatrix m;
    m.m[0][3] = m.m[1][3] = m.m[2][3] = 0.0f;
    m.m[3][0] = m.m[3][1] = m.m[3][2] = 0.0f;
    m.m[3][3] = 1.0f;
    m.m[0][0] = 1.0f - 2.0f * (y * y + z * z);
    m.m[0][1] = 2.0f * (x * y + z * w);
    m.m[0][2] = 2.0f * (x * z - y * w);
    m.m[1][0] = 2.0f * (x * y - z * w);
    m.m[1][1] = 1.0f - 2.0f * (x * x + z * z);
    m.m[1][2] = 2.0f * (y * z + x * w);
    m.m[2][0] = 2.0f * (x * z + y * w);
    m.m[2][1] = 2.0f * (y * z - x * w);
    m.m[2][2] = 1.0f - 2.0f * (x * x + y * y);
    return m;
}

// The joint of `model` whose number is `jointNo`, or null.
inline uModel::Joint* jointByNo(const uModel* model, u32 jointNo) {
    if (!model || jointNo > 255 || !model->getJointNoMap()) return nullptr;
    return model->getJoint(model->getJointNoMap()[jointNo]);
}

inline KzMatrix affineInverse(const KzMatrix& a) {
    const f32(*m)[4] = a.m;
    const f32 c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    const f32 c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    const f32 c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    const f32 det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
    if (det == 0.0f) return KzMatrix::identity();
    const f32 r = 1.0f / det;
    KzMatrix out;
    out.m[0][0] = c00 * r;
    out.m[1][0] = c01 * r;
    out.m[2][0] = c02 * r;
    out.m[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * r;
    out.m[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * r;
    out.m[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * r;
    out.m[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * r;
    out.m[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * r;
    out.m[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * r;
    for (u32 c = 0; c < 3; ++c)
        out.m[3][c] = -(m[3][0] * out.m[0][c] + m[3][1] * out.m[1][c] + m[3][2] * out.m[2][c]);
    out.m[0][3] = out.m[1][3] = out.m[2][3] = 0.0f;
    out.m[3][3] = 1.0f;
    return out;
}

}  // namespace nCnsMath
