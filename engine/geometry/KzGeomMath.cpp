#include "engine/geometry/KzGeomMath.h"

namespace kzgeom {

KzVector3 axisPerpendicular(const KzVector3& a) {
    const KzVector3 x = std::fabs(a.x) > 0.999f ? KzVector3(0.0f, 1.0f, 0.0f) : KzVector3(1.0f, 0.0f, 0.0f);
    const KzVector3 n = a.cross(x).cross(a);
    const f32 lengthSq = n.lengthSq();
    if (!(lengthSq >= EPSILON)) return KzVector3(1.0f, 0.0f, 0.0f);
    return n * (1.0f / std::sqrt(lengthSq));
}

namespace {

// The inverse of an affine matrix (last column 0, 0, 0, 1): the 3x3
// inverse by cofactors and the translation carried back through it. The
// same matrix as the general form, at a fraction of the work.
KzMatrix affineInverseOrIdentity(const KzMatrix& m) {
    const f32(*a)[4] = m.m;
    const f32 c00 = a[1][1] * a[2][2] - a[1][2] * a[2][1];
    const f32 c01 = a[1][2] * a[2][0] - a[1][0] * a[2][2];
    const f32 c02 = a[1][0] * a[2][1] - a[1][1] * a[2][0];
    const f32 det = a[0][0] * c00 + a[0][1] * c01 + a[0][2] * c02;
    if (det == 0.0f) return KzMatrix::identity();
    const f32 k = 1.0f / det;
    KzMatrix out;
    out.m[0][0] = c00 * k;
    out.m[1][0] = c01 * k;
    out.m[2][0] = c02 * k;
    out.m[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) * k;
    out.m[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) * k;
    out.m[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) * k;
    out.m[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) * k;
    out.m[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) * k;
    out.m[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) * k;
    for (u32 j = 0; j < 3; ++j) {
        out.m[3][j] = -(a[3][0] * out.m[0][j] + a[3][1] * out.m[1][j] + a[3][2] * out.m[2][j]);
    }
    out.m[0][3] = 0.0f;
    out.m[1][3] = 0.0f;
    out.m[2][3] = 0.0f;
    out.m[3][3] = 1.0f;
    return out;
}

}  // namespace

KzMatrix inverseOrIdentity(const KzMatrix& m) {
    if (m.m[0][3] == 0.0f && m.m[1][3] == 0.0f && m.m[2][3] == 0.0f && m.m[3][3] == 1.0f) {
        return affineInverseOrIdentity(m);
    }
    return cofactorInverseOrIdentity(m);
}

KzMatrix cofactorInverseOrIdentity(const KzMatrix& m) {
    const f32* a = &m.m[0][0];
    f32 inv[16];
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    const f32 det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    if (det == 0.0f) return KzMatrix::identity();
    KzMatrix out;
    const f32 k = 1.0f / det;
    for (u32 i = 0; i < 16; ++i) (&out.m[0][0])[i] = inv[i] * k;
    return out;
}

KzVector3 obbExtremeCorner(const KzOBB& box, const KzVector3& w) {
    const bool zero = w.x == 0.0f && w.y == 0.0f && w.z == 0.0f;
    const KzVector3 d = zero ? KzVector3(1.0f, 1.0f, 1.0f) : point3(w);
    const KzVector3 local = transformDirection(inverseOrIdentity(box.coord), d);
    const KzVector3 corner(local.x > 0.0f ? box.extent.x : -box.extent.x, local.y > 0.0f ? box.extent.y : -box.extent.y,
                           local.z > 0.0f ? box.extent.z : -box.extent.z, 0.0f);
    return box.coord.transformPoint(corner);
}

}  // namespace kzgeom
