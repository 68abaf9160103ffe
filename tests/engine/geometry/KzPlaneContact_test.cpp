// Contacts against two-sided planes: points, spheres, boxes, lines, rays,
// segments, capsules and oriented boxes.
#include <gtest/gtest.h>

#include "engine/core/KzMatrix.h"
#include "tests/engine/geometry/GeomTestUtil.h"

using namespace geomtest;

namespace {

const KzPlane GROUND = plane(0, 1, 0, 0);
const KzVector3 UP = v(0, 1, 0);
const KzVector3 DOWN = v(0, -1, 0);

KzOBB cubeAt(f32 y, f32 half) {
    KzOBB b;
    b.coord = KzMatrix::identity();
    b.coord.m[3][1] = y;
    b.extent = v(half, half, half);
    return b;
}

}  // namespace

TEST(KzPlaneContact, PointsAndBoxPoints) {
    ClosestPointResult r = untouched();
    EXPECT_TRUE(distancePlanePoint(GROUND, v(2, 0.0005f, 3), &r));
    EXPECT_TRUE(isRecord(r, v(2, 0, 3), UP, 0.0005f, 0, true));
    EXPECT_FALSE(distancePlaneXZPoint({-1.0f}, v(2, -1, 3), &r));  // y = 1, the point 2 below
    EXPECT_TRUE(isRecord(r, v(2, 1, 3), DOWN, 2, 0, false));

    r = untouched();
    EXPECT_TRUE(distanceAABBPoint(box(v(0, 0, 0), v(1, 1, 1)), v(0.5f, 0.5f, 0.5f), &r));
    EXPECT_TRUE(isUntouched(r));
    EXPECT_FALSE(distanceAABBPoint(box(v(0, 0, 0), v(1, 1, 1)), v(0.5f, 3, 0.5f), &r));
    EXPECT_TRUE(isRecord(r, v(0.5f, 1, 0.5f), UP, 2, 0, false));
}

TEST(KzPlaneContact, SpheresAndBoxes) {
    ClosestPointResult rs = untouched();
    ClosestPointResult rp = untouched();
    // A unit sphere 0.5 under the plane: the sphere's normal n, the plane's -n.
    EXPECT_TRUE(calcContactSpherePlane(sphere(1, -0.5f, 0, 1), GROUND, &rs, &rp));
    EXPECT_TRUE(isRecord(rs, v(1, 0.5f, 0), UP, -0.5f, 0, true));
    EXPECT_TRUE(isRecord(rp, v(1, 0, 0), DOWN, -0.5f, 0, true));
    // Resting exactly on it: no hit (strict), distance 0.
    EXPECT_FALSE(calcContactSpherePlaneXZ(sphere(0, 3, 0, 1), {-2.0f}, &rs, &rp));
    EXPECT_TRUE(isRecord(rs, v(0, 2, 0), DOWN, 0, 0, false));
    EXPECT_TRUE(isRecord(rp, v(0, 2, 0), UP, 0, 0, false));

    ClosestPointResult rb = untouched();
    // Wholly under the plane: no hit, the box's highest corner, distance -u > 0.
    EXPECT_FALSE(calcContactAABBPlane(box(v(0, -5, 0), v(1, -2, 1)), GROUND, &rb, &rp, false));
    EXPECT_TRUE(isRecord(rb, v(0, -2, 0), UP, 2, 0, false));
    EXPECT_TRUE(isRecord(rp, v(0, 0, 0), DOWN, 2, 0, false));
    // Centred on the plane (|t| = |u|): the negative corner and -n.
    EXPECT_TRUE(calcContactAABBPlane(box(v(-1, -1, -1), v(1, 1, 1)), GROUND, &rb, &rp, false));
    EXPECT_TRUE(isRecord(rb, v(-1, -1, -1), DOWN, -1, 0, true));
    EXPECT_TRUE(isRecord(rp, v(-1, 0, -1), UP, -1, 0, true));
    // Mostly under it: out through the top corner.
    EXPECT_TRUE(calcContactAABBPlaneXZ(box(v(0, -3, 0), v(1, 1, 1)), {0.0f}, &rb, &rp));
    EXPECT_TRUE(isRecord(rb, v(0, 1, 0), UP, -1, 0, true));
    // keepApart: a crossing box is reported apart.
    EXPECT_FALSE(calcContactAABBPlane(box(v(0, -3, 0), v(1, 1, 1)), GROUND, &rb, &rp, true));
    EXPECT_TRUE(isRecord(rb, v(0, -3, 0), DOWN, -3, 0, false));
}

TEST(KzPlaneContact, LinesRaysAndFlatSegments) {
    f32 t = -9;
    ClosestPointResult rp = untouched();
    // A line parallel to the plane and 5 under it meets it at its origin; the ray does not.
    EXPECT_TRUE(calcContactLinePlane({v(1, -5, 0), v(1, 0, 0)}, GROUND, &t, &rp));
    EXPECT_EQ(t, 0.0f);
    EXPECT_TRUE(isRecord(rp, v(1, -5, 0), UP, 0, 0, false));  // the record's hit stays 0
    EXPECT_FALSE(calcContactRayPlane({v(1, -5, 0), v(1, 0, 0)}, GROUND, &t, &rp));
    EXPECT_TRUE(isRecord(rp, v(1, 0, 0), UP, 5, 0, false));
    EXPECT_FALSE(calcContactLinePlane({v(1, 5, 0), v(1, 0, 0)}, GROUND, &t, &rp));
    EXPECT_TRUE(isRecord(rp, v(1, 0, 0), UP, 5, 0, false));
    // Crossing: the parameter, also behind the origin for the line only.
    EXPECT_TRUE(calcContactLinePlane({v(0, 2, 0), v(0, 1, 0)}, GROUND, &t, &rp));
    EXPECT_FLOAT_EQ(t, -2.0f);
    EXPECT_TRUE(isRecord(rp, v(0, 0, 0), UP, 0, -2, false));
    EXPECT_FALSE(calcContactRayPlane({v(0, 2, 0), v(0, 1, 0)}, GROUND, &t, &rp));
    EXPECT_EQ(t, 0.0f);
    EXPECT_TRUE(calcContactRayPlane({v(0, 2, 0), v(0, -1, 0)}, GROUND, &t, &rp));
    EXPECT_FLOAT_EQ(t, 2.0f);

    // Segments against the horizontal plane y = 0.
    struct Case {
        const char* what;
        KzLineSegment seg;
        bool result;
        f32 t;
        KzVector3 point;
        KzVector3 normal;
        f32 distance;
    };
    const Case cases[] = {
        {"across, the lower end nearer", {v(0, -1, 0), v(0, 3, 0)}, true, 0, v(0, 0, 0), UP, -1},
        {"across, a tie takes the end under", {v(0, 2, 0), v(0, -2, 0)}, true, 4, v(0, 0, 0), UP, -2},
        {"parallel 2 above", {v(0, 2, 0), v(5, 2, 0)}, false, 0, v(0, 0, 0), UP, 2},
        {"parallel 2 under", {v(0, -2, 0), v(5, -2, 0)}, false, 0, v(0, 0, 0), DOWN, 2},
        {"lying in it", {v(1, 0, 0), v(5, 0.0005f, 0)}, true, 0, v(1, 0, 0), UP, 0},
        {"above, p0 nearer", {v(0, 1, 0), v(0, 3, 0)}, false, 0, v(0, 0, 0), UP, 1},
        {"above, p1 nearer", {v(0, 3, 0), v(0, 1, 0)}, false, 2, v(0, 0, 0), UP, 1},
        {"an end on the plane", {v(0, 0, 0), v(0, -2, 0)}, true, 0, v(0, 0, 0), UP, -2},
    };
    for (const Case& c : cases) {
        ClosestPointResult r = untouched();
        t = -9;
        EXPECT_EQ(calcContactLineSegmentPlaneXZ(c.seg, {0.0f}, &t, &r), c.result) << c.what;
        EXPECT_FLOAT_EQ(t, c.t) << c.what;
        EXPECT_TRUE(isRecord(r, c.point, c.normal, c.distance, 0, c.result)) << c.what;
    }
}

TEST(KzPlaneContact, SegmentsOneAndTwoSided) {
    struct Case {
        const char* what;
        KzLineSegment seg;
        bool oneSided;
        bool result;
        f32 param;
        KzVector3 point;
        KzVector3 normal;
        f32 distance;
    };
    const f32 len = 4.0f;
    const Case cases[] = {
        {"in the plane", {v(0, 0.0005f, 0), v(4, 0, 0)}, false, true, 0, v(0, 0.0005f, 0), UP, 0},
        {"in the plane, one-sided", {v(0, 0.0005f, 0), v(4, 0, 0)}, true, true, 0, v(0, 0.0005f, 0), UP, 0},
        {"parallel at 2", {v(1, 2, 0), v(5, 2, 0)}, false, false, 0, v(1, 0, 0), UP, 2},
        {"across, out through the nearer end", {v(0, -1, 0), v(0, 3, 0)}, false, true, 0, v(0, 0, 0), UP, -1},
        {"across, one-sided: the crossing", {v(0, -1, 0), v(0, 3, 0)}, true, true, len / 4, v(0, 0, 0), UP, -1},
        {"a tie takes the end below", {v(0, 2, 0), v(0, -2, 0)}, false, true, len, v(0, 0, 0), UP, -2},
        {"p0 on the plane", {v(0, 0, 0), v(0, -1, 0)}, false, true, 0, v(0, 0, 0), UP, -1},
        {"above, p0 nearer", {v(0, 1, 0), v(0, 5, 0)}, false, false, 0, v(0, 0, 0), UP, 1},
        {"under, p1 nearer", {v(0, -5, 0), v(0, -1, 0)}, true, false, len, v(0, 0, 0), DOWN, 1},
    };
    for (const Case& c : cases) {
        ClosestPointResult r = untouched();
        f32 d0 = 0;
        f32 d1 = 0;
        f32 param = -9;
        EXPECT_EQ(intersectPlaneLineSegment(GROUND, c.seg, d0, d1, &r, &param, c.oneSided), c.result) << c.what;
        EXPECT_FLOAT_EQ(d0, c.seg.p0.y) << c.what;
        EXPECT_FLOAT_EQ(d1, c.seg.p1.y) << c.what;
        EXPECT_NEAR(param, c.param, 1e-6f) << c.what;
        EXPECT_TRUE(isRecord(r, c.point, c.normal, c.distance, 0, c.result)) << c.what;
    }
    // A segment that is only a point is treated as one.
    ClosestPointResult r = untouched();
    f32 d0 = 0;
    f32 d1 = 0;
    f32 param = -9;
    EXPECT_FALSE(intersectPlaneLineSegment(GROUND, {v(1, 3, 1), v(1, 3, 1)}, d0, d1, &r, &param, false));
    EXPECT_TRUE(isRecord(r, v(1, 0, 1), UP, 3, 0, false));
    EXPECT_EQ(param, 0.0f);
}

TEST(KzPlaneContact, SegmentPlaneDistance) {
    f32 t = -9;
    ClosestPointResult ra = untouched();
    ClosestPointResult rb = untouched();
    EXPECT_TRUE(segmentPlaneDistance({v(0, 3, 0), v(0, -1, 0)}, GROUND, &t, &ra, &rb));
    EXPECT_FLOAT_EQ(t, 3.0f);
    EXPECT_TRUE(isRecord(ra, v(0, 0, 0), DOWN, 0, 3, true));  // away from p0's side
    EXPECT_TRUE(isRecord(rb, v(0, 0, 0), UP, 0, 3, true));
    ra = untouched();
    EXPECT_FALSE(segmentPlaneDistance({v(0, 3, 0), v(0, 1, 0)}, GROUND, &t, &ra, nullptr));
    EXPECT_FLOAT_EQ(t, 3.0f);  // not written
    EXPECT_TRUE(isUntouched(ra));
    EXPECT_FALSE(segmentPlaneDistance({v(0, 3, 0), v(4, 3, 0)}, GROUND, &t, &ra, nullptr));
    EXPECT_EQ(t, FLT_MAX);
}

TEST(KzPlaneContact, CapsulesAndOrientedBoxes) {
    ClosestPointResult rc = untouched();
    ClosestPointResult rp = untouched();
    // Radius 0.5, axis ends at heights 0.3 and 2: no crossing, but within r.
    EXPECT_TRUE(calcContactCapsulePlane(capsule(v(0, 0.3f, 0), v(0, 2, 0), 0.5f), GROUND, &rc, &rp));
    EXPECT_TRUE(isRecord(rc, v(0, -0.2f, 0), DOWN, -0.2f, 0, true));
    EXPECT_TRUE(isRecord(rp, v(0, 0, 0), UP, -0.2f, 0, true));
    // Across the plane: beyond the nearer end, -(its distance + r).
    EXPECT_TRUE(calcContactCapsulePlane(capsule(v(0, -1, 0), v(0, 3, 0), 0.5f), GROUND, &rc, &rp));
    EXPECT_TRUE(isRecord(rc, v(0, -1.5f, 0), DOWN, -1.5f, 0, true));
    EXPECT_FALSE(calcContactCapsulePlane(capsule(v(0, 2, 0), v(0, 4, 0), 0.5f), GROUND, &rc, &rp));
    EXPECT_TRUE(isRecord(rc, v(0, 1.5f, 0), DOWN, 1.5f, 0, false));
    // A capsule whose ends coincide is the sphere test (strict: resting is no hit).
    EXPECT_FALSE(calcContactCapsulePlane(capsule(v(0, 0.5f, 0), v(0, 0.5f, 0), 0.5f), GROUND, &rc, &rp));
    EXPECT_TRUE(isRecord(rc, v(0, 0, 0), DOWN, 0, 0, false));

    ClosestPointResult rb = untouched();
    // A unit cube at height 0.2: the lowest corner, -Y, -0.3.
    EXPECT_TRUE(calcContactOBBPlane(cubeAt(0.2f, 0.5f), GROUND, &rb, &rp));
    EXPECT_TRUE(isRecord(rb, v(-0.5f, -0.3f, -0.5f), DOWN, -0.3f, 0, true));
    EXPECT_TRUE(isRecord(rp, v(-0.5f, 0, -0.5f), UP, -0.3f, 0, true));
    // At -0.2 it is taken to lie below: the highest corner, +Y.
    EXPECT_TRUE(calcContactOBBPlaneXZ(cubeAt(-0.2f, 0.5f), {0.0f}, &rb, &rp));
    EXPECT_TRUE(isRecord(rb, v(-0.5f, 0.3f, -0.5f), UP, -0.3f, 0, true));  // zero components pick the negative face
    // Resting on it: no hit, distance 0.
    EXPECT_FALSE(calcContactOBBPlane(cubeAt(0.5f, 0.5f), GROUND, &rb, &rp));
    EXPECT_TRUE(isRecord(rb, v(-0.5f, 0, -0.5f), DOWN, 0, 0, false));
    // A singular coord picks corners as if axis-aligned; the corners still come from coord.
    KzOBB flat = cubeAt(3, 1);
    flat.coord.m[1][1] = 0;  // no y axis: every corner at height 3
    EXPECT_FALSE(calcContactOBBPlane(flat, GROUND, &rb, &rp));
    EXPECT_TRUE(isRecord(rb, v(-1, 3, -1), DOWN, 3, 0, false));
}
