#pragma once
// KzFrustum: a view frustum of six planes that face inwards (a point p is
// inside a plane when n . p + d >= 0), built in the order bottom, top, left,
// right, near, far, for a view that looks along -Z. A frustum without a far
// plane (setPerspectiveNoFar) keeps a sixth plane but culls with five.
//
//   KzFrustum f;
//   f.setPerspective(fovY, aspect, zNear, zFar);
//   f.transformByInverse(lightWorld);    // view frame -> world frame
//   if (f.testBox(obb)) ...
#include "engine/core/KzMatrix.h"
#include "engine/geometry/KzOBB.h"
#include "engine/geometry/KzPlane.h"

struct KzFrustum {
    enum : u32 { PLANE_BOTTOM, PLANE_TOP, PLANE_LEFT, PLANE_RIGHT, PLANE_NEAR, PLANE_FAR, PLANE_COUNT };

    KzPlane plane[PLANE_COUNT];
    bool noFar = false;

    // fovY is the vertical field of view in radians.
    void setPerspective(f32 fovY, f32 aspect, f32 zNear, f32 zFar);
    // As setPerspective with the far plane at zNear; culling skips it.
    void setPerspectiveNoFar(f32 fovY, f32 aspect, f32 zNear);
    // The six planes; the copy always has a far plane.
    void copy(const KzFrustum& other);
    // False when the sphere lies wholly outside one of the six planes
    // (touching from outside counts as outside).
    bool testSphere(f32 x, f32 y, f32 z, f32 radius) const;
    // Brings the frustum into the frame that `m` maps the frustum's frame
    // into: each used plane becomes inverse(m) applied to it as a column,
    // normalised. A singular `m` is taken as the identity.
    void transformByInverse(const KzMatrix& m);
    // False when the oriented box lies wholly outside one of the used planes.
    bool testBox(const KzOBB& box) const;

    u32 usedPlaneCount() const { return noFar ? PLANE_COUNT - 1 : PLANE_COUNT; }
};
