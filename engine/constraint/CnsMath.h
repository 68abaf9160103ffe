#pragma once
// Matrix helpers the constraint kinds share: four-component row lengths,
// guarded row normalisation, the general inverse by cofactors, parent
// matrices and quaternion conversions. Matrices act on row vectors (rows 0-2
// the axes with their scale, row 3 the position). A length below 2^-23 counts
// as zero: such a row is left as it is instead of being divided by.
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

// The general 4x4 inverse; the identity for a determinant of exactly 0.
KzMatrix inverse(const KzMatrix& m);

// The world matrix of the joint's parent, or the model's own world matrix
// for a root joint.
KzMatrix parentMatrix(uModel* model, const uModel::Joint* joint);

// The weighted result of two matrices (a with weight w, b with 1 - w): the
// engine's transform blend into a separate matrix.
inline KzMatrix blend(const KzMatrix& a, const KzMatrix& b, f32 w) {
    KzMatrix out;
    KzMatrix::blendTransform(out, a, b, w);
    return out;
}

// Quaternion (x, y, z, w) of the upper-left 3x3 rotation of m.
KzVector3 quatFromMatrix(const KzMatrix& m);
// Rotation rows 0-2 of quaternion q (row 3 and column 3 of the identity).
KzMatrix matrixFromQuat(const KzVector3& q);

// The joint of `model` whose number is `jointNo`, or null.
inline uModel::Joint* jointByNo(const uModel* model, u32 jointNo) {
    if (!model || jointNo > 255 || !model->getJointNoMap()) return nullptr;
    return model->getJoint(model->getJointNoMap()[jointNo]);
}

}  // namespace nCnsMath
