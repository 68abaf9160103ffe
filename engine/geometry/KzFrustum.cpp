#include "engine/geometry/KzFrustum.h"

#include <cmath>

#include "engine/geometry/KzGeomMath.h"

namespace {

KzPlane makePlane(f32 x, f32 y, f32 z, f32 d) {
    KzPlane p;
    p.normal[0] = x;
    p.normal[1] = y;
    p.normal[2] = z;
    p.d = d;
    return p;
}

// A side plane through the eye: its normal divided by its length unless the
// length is below the float epsilon.
KzPlane sidePlane(f32 x, f32 y, f32 z) {
    const f32 length = std::sqrt(x * x + y * y + z * z);
    if (length >= kzgeom::EPSILON) {
        const f32 inv = 1.0f / length;
        x *= inv;
        y *= inv;
        z *= inv;
    }
    return makePlane(x, y, z, 0.0f);
}

// m applied to the plane as a column vector (n, d): a plane of the frame
// whose points p satisfy p_here * m = p_there becomes a plane of the other
// frame the other way round. Divided by its normal's length afterwards.
KzPlane transformPlane(const KzMatrix& m, const KzPlane& p) {
    const f32 q[4] = {p.normal[0], p.normal[1], p.normal[2], p.d};
    f32 out[4];
    for (int r = 0; r < 4; ++r) out[r] = m.m[r][0] * q[0] + m.m[r][1] * q[1] + m.m[r][2] * q[2] + m.m[r][3] * q[3];
    const f32 length = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
    // A zero normal cannot be normalised; the plane then stays as it came
    // out rather than turn into NaNs.
    const f32 inv = length > 0.0f ? 1.0f / length : 1.0f;
    return makePlane(out[0] * inv, out[1] * inv, out[2] * inv, out[3] * inv);
}

}  // namespace

void KzFrustum::setPerspective(f32 fovY, f32 aspect, f32 zNear, f32 zFar) {
    const f32 t = std::tan(fovY * 0.5f);
    plane[PLANE_BOTTOM] = sidePlane(0.0f, 1.0f, -t);
    plane[PLANE_TOP] = sidePlane(0.0f, -1.0f, -t);
    plane[PLANE_LEFT] = sidePlane(1.0f, 0.0f, -t * aspect);
    plane[PLANE_RIGHT] = sidePlane(-1.0f, 0.0f, -t * aspect);
    plane[PLANE_NEAR] = makePlane(0.0f, 0.0f, -1.0f, -zNear);
    plane[PLANE_FAR] = makePlane(0.0f, 0.0f, 1.0f, zFar);
    noFar = false;
}

void KzFrustum::setPerspectiveNoFar(f32 fovY, f32 aspect, f32 zNear) {
    setPerspective(fovY, aspect, zNear, zNear);
    noFar = true;
}

void KzFrustum::copy(const KzFrustum& other) {
    for (u32 i = 0; i < PLANE_COUNT; ++i) plane[i] = other.plane[i];
    noFar = false;
}

bool KzFrustum::testSphere(f32 x, f32 y, f32 z, f32 radius) const {
    for (const KzPlane& p : plane)
        if (p.normal[0] * x + p.normal[1] * y + p.normal[2] * z + p.d <= -radius) return false;
    return true;
}

void KzFrustum::transformByInverse(const KzMatrix& m) {
    const KzMatrix inverse = kzgeom::inverseOrIdentity(m);
    for (u32 i = 0; i < usedPlaneCount(); ++i) plane[i] = transformPlane(inverse, plane[i]);
}

bool KzFrustum::testBox(const KzOBB& box) const {
    for (u32 i = 0; i < usedPlaneCount(); ++i) {
        const KzPlane p = transformPlane(box.coord, plane[i]);
        const f32 reach = std::fabs(p.normal[0]) * box.extent.x + std::fabs(p.normal[1]) * box.extent.y +
                          std::fabs(p.normal[2]) * box.extent.z;
        if (p.d + reach < 0.0f) return false;
    }
    return true;
}
