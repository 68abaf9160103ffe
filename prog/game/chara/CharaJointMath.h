#pragma once
// Rotation helpers of the character's joint controls: a rotation about an
// axis as a half-angle quaternion turned into a row-vector matrix, and the
// turn of a joint's three axis rows by such a matrix (the position row stays).
#include <xmmintrin.h>

#include <cmath>

#include "engine/core/KzMatrix.h"
#include "engine/core/KzVector3.h"

namespace nCharaJoint {

inline KzMatrix quatMatrix(f32 x, f32 y, f32 z, f32 w) {
    KzMatrix m;
    m.m[0][3] = m.m[1][3] = m.m[2][3] = m.m[3][0] = m.m[3][1] = m.m[3][2] = 0.0f;
    m.m[3][3] = 1.0f;
    m.m[0][0] = 1.0f - 2.0f * (y * y + z * z), m.m[0][1] = 2.0f * (x * y + z * w), m.m[0][2] = 2.0f * (x * z - y * w);
    m.m[1][0] = 2.0f * (x * y - z * w), m.m[1][1] = 1.0f - 2.0f * (x * x + z * z), m.m[1][2] = 2.0f * (y * z + x * w);
    m.m[2][0] = 2.0f * (x * z + y * w), m.m[2][1] = 2.0f * (y * z - x * w), m.m[2][2] = 1.0f - 2.0f * (x * x + y * y);
    return m;
}

inline KzVector3 axisQuat(f32 ax, f32 ay, f32 az, f32 angle) {
    const f32 s = std::sin(angle * 0.5f);
    return KzVector3(ax * s, ay * s, az * s, std::cos(angle * 0.5f));
}

// a then b (a acts first).
inline KzVector3 quatThen(const KzVector3& a, const KzVector3& b) {
    return KzVector3(b.w * a.x + b.x * a.w + b.y * a.z - b.z * a.y, b.w * a.y - b.x * a.z + b.y * a.w + b.z * a.x,
                     b.w * a.z + b.x * a.y - b.y * a.x + b.z * a.w, b.w * a.w - b.x * a.x - b.y * a.y - b.z * a.z);
}

// The rotation by `angle` about a world axis (taken as given, not normalised).
inline KzMatrix axisRotation(f32 ax, f32 ay, f32 az, f32 angle) {
    const KzVector3 q = axisQuat(ax, ay, az, angle);
    return quatMatrix(q.x, q.y, q.z, q.w);
}

// Rows 0..2 of m (four words each) times the 3x3 part of r. Each row is
// written whole: the joint's children read their parent's rows four-wide
// right after, and a row written word by word would hold those reads up.
inline void turnAxes(KzMatrix& m, const KzMatrix& r) {
    for (u32 i = 0; i < 3; ++i) {
        const f32 x = m.m[i][0], y = m.m[i][1], z = m.m[i][2], w = m.m[i][3];
        const f32 c0 = x * r.m[0][0] + y * r.m[1][0] + z * r.m[2][0];
        const f32 c1 = x * r.m[0][1] + y * r.m[1][1] + z * r.m[2][1];
        const f32 c2 = x * r.m[0][2] + y * r.m[1][2] + z * r.m[2][2];
        _mm_store_ps(m.m[i], _mm_setr_ps(c0, c1, c2, w));
    }
}

// Adds (dx, dy, dz) times w to the position row of m, written whole.
inline void shiftPosition(KzMatrix& m, f32 dx, f32 dy, f32 dz, f32 w) {
    const f32 x = m.m[3][0] + dx * w, y = m.m[3][1] + dy * w, z = m.m[3][2] + dz * w;
    _mm_store_ps(m.m[3], _mm_setr_ps(x, y, z, m.m[3][3]));
}

}  // namespace nCharaJoint
