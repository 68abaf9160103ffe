// Overlaps of thin shapes, of spheres and capsules, and of the axis-aligned
// box, with the plane crossings and slab routines.
#include <gtest/gtest.h>

#include "tests/engine/geometry/GeomTestUtil.h"

using namespace geomtest;

namespace {

constexpr f32 EPS = 1.1920929e-7f;

struct Case {
    const char* what;
    bool result;
    bool expected;
};

void check(std::initializer_list<Case> cases) {
    for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.what;
}

}  // namespace

TEST(KzOverlaps, ThinShapes) {
    const KzLine xLine{v(0, 0, 0), v(1, 0, 0)};
    const KzRay xRay{v(0, 0, 0), v(1, 0, 0)};
    const KzLineSegment xSeg{v(0, 0, 0), v(4, 0, 0)};
    // A squared distance equal to the tolerance does not overlap.
    const f32 atTolerance = std::sqrt(0.25f);
    check({
        {"segments at the tolerance", isHitLineSegmentLineSegment(xSeg, {v(1, atTolerance, -1), v(1, atTolerance, 1)}, 0.25f), false},
        {"segments inside the tolerance", isHitLineSegmentLineSegment(xSeg, {v(1, 0.49f, -1), v(1, 0.49f, 1)}, 0.25f), true},
        {"ray ahead", isHitRayPoint(xRay, v(5, 0, 0), EPS), true},
        {"ray behind", isHitRayPoint(xRay, v(-5, 0, 0), EPS), false},
        {"line both ways", isHitLinePoint(xLine, v(-5, 0, 0), EPS), true},
        {"segment end", isHitLineSegmentPoint(xSeg, v(4, 0, 0), EPS), true},
        {"segment past its end", isHitLineSegmentPoint(xSeg, v(4.01f, 0, 0), EPS), false},
        {"crossing rays", isHitRayRay(xRay, {v(2, 3, 0), v(0, -1, 0)}, EPS), true},
        {"rays crossing behind one", isHitRayRay(xRay, {v(-2, 3, 0), v(0, -1, 0)}, EPS), false},
        {"ray through a segment", isHitRayLineSegment(xRay, {v(2, -1, 0), v(2, 1, 0)}, EPS), true},
        {"segment through a ray (same test)", isHitLineSegmentRay({v(2, -1, 0), v(2, 1, 0)}, xRay, EPS), true},
        {"line through a segment", isHitLineSegmentLine({v(-2, -1, 0), v(-2, 1, 0)}, xLine, EPS), true},
        {"ray and line", isHitRayLine({v(2, 3, 0), v(0, 1, 0)}, xLine, EPS), false},
        {"line and line", isHitLineLine(xLine, {v(2, 3, 0), v(0, 1, 0)}, EPS), true},
    });

    const KzPlane ground = plane(0, 1, 0, 0);
    f32 t = 0;
    check({
        {"line in the plane", isHitLinePlane(xLine, ground), true},
        {"ray in the plane", isHitRayPlane(xRay, ground), false},
        {"segment in the plane", isHitLineSegmentPlane(xSeg, ground), false},
        {"ray starting on the plane", isHitRayPlane({v(0, 0, 0), v(0, 1, 0)}, ground), true},
        {"segment starting on the plane", isHitLineSegmentPlane({v(0, 0, 0), v(0, 2, 0)}, ground), true},
        {"ray pointing away", isHitRayPlane({v(0, 1, 0), v(0, 1, 0)}, ground), false},
        {"segment ending just short (t^2 within L^2 + tol)", intersectLineSegmentPlane({v(0, 2, 0), v(0, 1e-4f, 0)}, ground, &t, 1e-3f), true},
        {"segment ending short", intersectLineSegmentPlane({v(0, 2, 0), v(0, 0.1f, 0)}, ground, &t, 1e-3f), false},
        {"zero-length segment on the plane", isHitLineSegmentPlane({v(0, 0, 0), v(0, 0, 0)}, ground), false},
        {"direction at exactly 1e-5 is not parallel", intersectLinePlane({v(0, 1, 0), v(1, 1e-5f, 0)}, ground, &t), true},
    });
    EXPECT_FLOAT_EQ(t, -1e5f);
    EXPECT_FALSE(intersectLinePlane({v(0, 1, 0), v(1, 0, 0)}, ground, &t));
    EXPECT_EQ(t, FLT_MAX);
    EXPECT_TRUE(intersectLineSegmentPlane({v(0, 3, 0), v(0, -1, 0)}, ground, &t, EPS));
    EXPECT_FLOAT_EQ(t, 3.0f);  // a length from p0
    EXPECT_TRUE(intersectRayPlane({v(0, 3, 0), v(0, -2, 0)}, ground, &t));
    EXPECT_FLOAT_EQ(t, 1.5f);  // in units of dir

    // The vertical ray: none with dir 0; downwards it meets planes below.
    ClosestPointResult rr = untouched();
    ClosestPointResult rp = untouched();
    const KzPlane facingAway = plane(0, 1, 0, -2);  // y = 2, its normal pointing away from an origin below
    EXPECT_FALSE(isHitRayYPlane({{0, 5, 0}, 0.0f}, ground));
    EXPECT_TRUE(isHitRayYPlane({{0, 5, 0}, -1.0f}, ground));
    EXPECT_FALSE(isHitRayYPlane({{0, 5, 0}, 1.0f}, ground));
    EXPECT_FALSE(intersectRayYPlane({{0, 5, 0}, 1.0f}, ground, &t, &rr, &rp));
    EXPECT_TRUE(isUntouched(rr) && isUntouched(rp));
    EXPECT_TRUE(intersectRayYPlane({{1, 0, 3}, 1.0f}, facingAway, &t, &rr, &rp));
    EXPECT_FLOAT_EQ(t, 2.0f);
    EXPECT_TRUE(isRecord(rp, v(1, 2, 3), v(0, -1, 0), 0, 2, true));  // turned to face the origin
    EXPECT_TRUE(isRecord(rr, v(1, 2, 3), v(0, 1, 0), 0, 2, true));
}

TEST(KzOverlaps, SpheresAndCapsules) {
    const KzSphere ball = sphere(0, 0, 0, 1);
    const KzCapsule rod = capsule(v(0, 0, 0), v(0, 4, 0), 1);
    const KzCapsule dot = capsule(v(5, 0, 0), v(5, 0, 0), 1);
    const KzPlane ground = plane(0, 1, 0, 0);
    check({
        {"spheres touching", isHitSphereSphere(ball, sphere(3, 0, 0, 2)), true},
        {"spheres apart", isHitSphereSphere(ball, sphere(3.01f, 0, 0, 2)), false},
        {"point on the surface", isHitSpherePoint(ball, v(0, 1, 0)), true},
        {"sphere and line", isHitSphereLine(ball, {v(-5, 1, 0), v(1, 0, 0)}), true},
        {"sphere and ray behind", isHitSphereRay(ball, {v(3, 0, 0), v(1, 0, 0)}), false},
        {"sphere and segment", isHitSphereLineSegment(ball, {v(0.5f, 0.5f, -3), v(0.5f, 0.5f, 3)}), true},
        {"capsule and point by its side", isHitCapsulePoint(rod, v(1, 2, 0)), true},
        {"capsule and point over its cap", isHitCapsulePoint(rod, v(0, 5.01f, 0)), false},
        {"capsule and line", isHitCapsuleLine(rod, {v(-5, 6, 1), v(1, 0, 0)}), false},
        {"capsule and ray", isHitCapsuleRay(rod, {v(-5, 2, 0), v(1, 0, 0)}), true},
        {"capsule and segment", isHitCapsuleLineSegment(rod, {v(-5, 2, 0), v(-1, 2, 0)}), true},
        {"capsule and sphere", isHitCapsuleSphere(rod, sphere(3, 4, 0, 2)), true},
        {"capsules", isHitCapsuleCapsule(rod, capsule(v(2, -1, 0), v(2, 9, 0), 1)), true},
        // A capsule whose ends coincide is a sphere: against another such
        // capsule, and against a capsule with length through its p0.
        {"degenerate pair within the radii", isHitCapsuleCapsule(dot, capsule(v(7, 0, 0), v(7, 0, 0), 1)), true},
        {"degenerate pair apart", isHitCapsuleCapsule(dot, capsule(v(7.01f, 0, 0), v(7.01f, 0, 0), 1)), false},
        {"rod against a degenerate one", isHitCapsuleCapsule(rod, capsule(v(2, 2, 0), v(2, 2, 0), 1)), true},
        {"degenerate against a rod", isHitCapsuleCapsule(capsule(v(2.01f, 2, 0), v(2.01f, 2, 0), 1), rod), false},
        {"degenerate and line", isHitCapsuleLine(dot, {v(5, -9, 1), v(0, 1, 0)}), true},
    });

    // Planes: the negative side is solid for a capsule with length.
    const KzCapsule behind = capsule(v(0, -10, 0), v(3, -10, 0), 0.5f);
    check({
        {"capsule 10 behind the plane", isHitCapsulePlane(behind, ground), true},
        {"degenerate capsule 10 behind", isHitCapsulePlane(capsule(v(0, -10, 0), v(0, -10, 0), 0.5f), ground), false},
        {"degenerate capsule touching from below", isHitCapsulePlane(capsule(v(0, -0.5f, 0), v(0, -0.5f, 0), 0.5f), ground), true},
        {"parallel at height r", isHitCapsulePlane(capsule(v(0, 1, 0), v(5, 1, 0), 1), ground), true},
        {"parallel at height r + 0.01", isHitCapsulePlane(capsule(v(0, 1.01f, 0), v(5, 1.01f, 0), 1), ground), false},
        {"axis crossing", isHitCapsulePlane(capsule(v(0, 3, 0), v(0, -3, 0), 0.1f), ground), true},
        {"axis leading away, near end within r", isHitCapsulePlane(capsule(v(0, 0.4f, 0), v(0, 5, 0), 0.5f), ground), true},
        {"axis short of the plane, far end beyond r", isHitCapsulePlane(capsule(v(0, 5, 0), v(0, 2, 0), 0.5f), ground), false},
    });

    // Triangles allow 0.001 in squared units.
    const KzTriangle tri{v(0, 0, 0), v(4, 0, 0), v(0, 4, 0)};
    const f32 r = 1.0f;
    check({
        {"sphere 0.0009 beyond r^2", isHitTriangleSphere(tri, sphere(1, 1, std::sqrt(r + 0.0009f), r)), true},
        {"sphere 0.0011 beyond r^2", isHitTriangleSphere(tri, sphere(1, 1, std::sqrt(r + 0.0011f), r)), false},
        {"capsule crossing", isHitTriangleCapsule(tri, capsule(v(1, 1, -3), v(1, 1, 3), 0.1f)), true},
        {"capsule beside", isHitTriangleCapsule(tri, capsule(v(-2, 1, -3), v(-2, 1, 3), 1.5f)), false},
        // An axis shorter than about 0.0316 is tested only at p0.
        {"short axis tested at p0", isHitTriangleCapsule(tri, capsule(v(1, 1, 1.5f), v(1, 1, 1.47f), 1)), false},
        {"longer axis reaching in", isHitTriangleCapsule(tri, capsule(v(1, 1, 1.5f), v(1, 1, 1.0f), 1)), true},
    });
}

TEST(KzOverlaps, AxisAlignedBox) {
    const KzAABB b = box(v(-1, -1, -1), v(1, 1, 1));
    f32 t = 0;
    check({
        {"line along a face plane", isHitAABBLine(b, {v(-5, 1, 0), v(1, 0, 0)}), true},
        {"line just above", isHitAABBLine(b, {v(-5, 1.001f, 0), v(1, 0, 0)}), false},
        {"ray pointing away", isHitAABBRay(b, {v(3, 0, 0), v(1, 0, 0)}), false},
        {"ray behind a slab", isHitAABBRay(b, {v(3, 3, 0), v(0.6f, -0.8f, 0)}), false},
        {"segment ending on a face", isHitAABBLineSegment(b, {v(-3, 0, 0), v(-1, 0, 0)}), true},
        {"segment 0.01 short", isHitAABBLineSegment(b, {v(-3, 0, 0), v(-1.01f, 0, 0)}), false},
        {"point segment inside", isHitAABBLineSegment(b, {v(0.5f, 0, 0), v(0.5f, 0, 0)}), true},
        {"point segment outside", isHitAABBLineSegment(b, {v(1.5f, 0, 0), v(1.5f, 0, 0)}), false},
        // A component of 0.0009 counts as parallel: the origin must lie in that slab.
        {"nearly parallel outside the slab", isHitAABBRay(b, {v(-5, 1.5f, 0), v(1, -0.0009f, 0)}), false},
        {"plane touching a corner", isHitAABBPlane(b, plane(0.6f, 0.8f, 0, -1.4f)), true},
        {"plane 0.001 beyond it", isHitAABBPlane(b, plane(0.6f, 0.8f, 0, -1.401f)), false},
        {"sphere touching an edge", isHitAABBSphere(b, sphere(3, 1, 1, 2)), true},
        {"zero-length capsule near a corner", isHitCapsuleAABB(capsule(v(2, 2, 2), v(2, 2, 2), 1.74f), b), true},
        {"capsule beside", isHitCapsuleAABB(capsule(v(3, -5, 0), v(3, 5, 0), 1.9f), b), false},
    });
    // Starting inside: a negative entry parameter.
    EXPECT_TRUE(intersectAABBRay(b, {v(0, 0, 0), v(1, 0, 0)}, &t));
    EXPECT_FLOAT_EQ(t, -1.0f);
    EXPECT_TRUE(intersectAABBLineSegment(b, {v(-3, 0.5f, 0), v(3, 0.5f, 0)}, &t));
    EXPECT_FLOAT_EQ(t, 2.0f);
    EXPECT_TRUE(intersectAABBLineSegment(b, {v(0.5f, 0.5f, 0.5f), v(0.5f, 0.5f, 0.5f)}, &t));
    EXPECT_EQ(t, 0.0f);
    EXPECT_TRUE(intersectAABBLine(b, {v(5, 0, 0), v(-1, 0, 0)}, &t));
    EXPECT_FLOAT_EQ(t, 4.0f);
}
