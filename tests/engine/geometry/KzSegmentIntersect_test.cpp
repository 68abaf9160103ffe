// First crossings of segments with capsules, boxes, triangles and
// horizontal planes.
#include "engine/geometry/KzSegmentIntersect.h"

#include <gtest/gtest.h>

#include "engine/core/KzMatrix.h"
#include "tests/engine/geometry/GeomTestUtil.h"

using namespace geomtest;

TEST(KzSegmentIntersect, SegmentsAgainstCapsules) {
    // Axis from (0, 0, 0) to (0, 4, 0), radius 1.
    const KzCapsule cap = capsule(v(0, 0, 0), v(0, 4, 0), 1);
    struct Case {
        const char* what;
        KzVector3 p0, p1;
        bool hit;
        f32 t;
        KzVector3 point, segNormal;
        f32 axisPos;
    };
    const Case cases[] = {
        {"the side", v(-5, 2, 0), v(5, 2, 0), true, 4, v(-1, 2, 0), v(1, 0, 0), 2},
        {"the side exactly at p1 counts", v(-5, 2, 0), v(-1, 2, 0), true, 4, v(-1, 2, 0), v(1, 0, 0), 2},
        {"short of the side", v(-5, 2, 0), v(-1.5f, 2, 0), false, 0, v(0, 0, 0), v(0, 0, 0), 0},
        {"along the axis towards a: cap a", v(0, -5, 0), v(0, 5, 0), true, 4, v(0, -1, 0), v(0, 1, 0), 0},
        {"along the axis from beyond b: cap b", v(0, 10, 0), v(0, 0, 0), true, 5, v(0, 5, 0), v(0, -1, 0), 4},
        {"a cap reached exactly at p1 is no hit", v(0, -5, 0), v(0, -1, 0), false, 0, v(0, 0, 0), v(0, 0, 0), 0},
        {"passing beside", v(-5, 2, 3), v(5, 2, 3), false, 0, v(0, 0, 0), v(0, 0, 0), 0},
        {"a point outside", v(-5, 2, 0), v(-5, 2, 0), false, 0, v(0, 0, 0), v(0, 0, 0), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClosestPointResult rs = untouched();
        ClosestPointResult rc = untouched();
        f32 t = -77;
        EXPECT_EQ(intersectLineSegmentCapsule({c.p0, c.p1}, cap, &t, &rs, &rc), c.hit);
        if (!c.hit) continue;
        EXPECT_FLOAT_EQ(t, c.t);
        EXPECT_TRUE(isRecord(rs, c.point, c.segNormal, 0, c.t, true));
        EXPECT_TRUE(isRecord(rc, c.point, -c.segNormal, 0, c.axisPos, true));
    }

    // Starting inside: the contact of the segment, its parameter 0 and the
    // signed separation as distance.
    ClosestPointResult rs = untouched();
    ClosestPointResult rc = untouched();
    f32 t = -77;
    EXPECT_TRUE(intersectLineSegmentCapsule({v(0.5f, 2, 0), v(5, 2, 0)}, cap, &t, &rs, &rc));
    EXPECT_EQ(t, 0.0f);
    EXPECT_TRUE(isRecord(rs, v(1, 2, 0), v(-1, 0, 0), -0.5f, 0, true));
    EXPECT_TRUE(near(rc.point, v(1, 2, 0)) && near(rc.normal, v(1, 0, 0)));
    EXPECT_FLOAT_EQ(rc.distance, -0.5f);
    // A capsule without length is the sphere at p0.
    EXPECT_TRUE(intersectLineSegmentCapsule({v(-5, 0, 0), v(5, 0, 0)}, capsule(v(0, 0, 0), v(0, 0, 0), 1), &t, &rs,
                                            &rc));
    EXPECT_FLOAT_EQ(t, 4.0f);
}

TEST(KzSegmentIntersect, SegmentsAgainstBoxes) {
    const KzAABB cube = box(v(-1, -1, -1), v(1, 1, 1));
    ClosestPointResult rs = untouched();
    ClosestPointResult rb = untouched();
    f32 t = -77;
    EXPECT_TRUE(intersectLineSegmentAABB({v(-5, 0, 0), v(5, 0, 0)}, cube, &t, &rs, &rb));
    EXPECT_FLOAT_EQ(t, 4.0f);
    EXPECT_TRUE(isRecord(rs, v(-1, 0, 0), v(1, 0, 0), 0, 4, true));
    EXPECT_TRUE(isRecord(rb, v(-1, 0, 0), v(-1, 0, 0), 0, 0, true));
    // Leaving the box: measured back from p1, the normal the outward one of
    // the face left through.
    EXPECT_TRUE(intersectLineSegmentAABB({v(0, 0, 0), v(3, 0, 0)}, cube, &t, &rs, &rb));
    EXPECT_FLOAT_EQ(t, 2.0f);
    EXPECT_TRUE(isRecord(rs, v(1, 0, 0), v(1, 0, 0), 0, 2, true));
    EXPECT_TRUE(isRecord(rb, v(1, 0, 0), v(-1, 0, 0), 0, 0, true));
    // Wholly inside: at p1, the segment's length, a negative separation.
    EXPECT_TRUE(intersectLineSegmentAABB({v(0, 0, 0), v(0.5f, 0, 0)}, cube, &t, &rs, &rb));
    EXPECT_FLOAT_EQ(t, 0.5f);
    EXPECT_TRUE(near(rs.point, v(0.5f, 0, 0)) && near(rs.normal, v(1, 0, 0)));
    EXPECT_LT(rs.distance, 0.0f);
    EXPECT_EQ(rs.distance, rb.distance);
    // Short of the box, and a point outside.
    rs = untouched();
    EXPECT_FALSE(intersectLineSegmentAABB({v(-5, 0, 0), v(-2, 0, 0)}, cube, &t, &rs, nullptr));
    EXPECT_FALSE(intersectLineSegmentAABB({v(-5, 0, 0), v(-5, 0, 0)}, cube, &t, &rs, nullptr));
    EXPECT_TRUE(isUntouched(rs));

    // The oriented box at x = 10.
    KzOBB moved;
    moved.coord = KzMatrix::identity();
    moved.coord.m[3][0] = 10;
    moved.extent = v(1, 1, 1);
    EXPECT_TRUE(intersectLineSegmentOBB({v(0, 0, 0), v(20, 0, 0)}, moved, &t, &rs, &rb));
    EXPECT_FLOAT_EQ(t, 9.0f);
    EXPECT_TRUE(isRecord(rs, v(9, 0, 0), v(1, 0, 0), 0, 9, true));
    // A segment of squared length 0.0005 is its point: inside, the point
    // contact, leaving through the nearest face.
    EXPECT_TRUE(intersectLineSegmentOBB({v(10.2f, 0, 0), v(10.2f + 0.02236f, 0, 0)}, moved, &t, &rs, &rb));
    EXPECT_EQ(t, 0.0f);
    EXPECT_TRUE(isRecord(rs, v(10.2f, 0, 0), v(-1, 0, 0), -0.8f, 0, true));
    EXPECT_TRUE(isRecord(rb, v(11, 0, 0), v(1, 0, 0), -0.8f, 0, true));
    EXPECT_FALSE(intersectLineSegmentOBB({v(12, 0, 0), v(12.02f, 0, 0)}, moved, &t, &rs, &rb));
}

TEST(KzSegmentIntersect, SegmentsAgainstTriangles) {
    // In the plane y = 0, normal (0, -1, 0).
    const KzTriangle tri{v(0, 0, 0), v(2, 0, 0), v(0, 0, 2)};
    ClosestPointResult rs = untouched();
    ClosestPointResult rt = untouched();
    f32 t = -77;
    EXPECT_TRUE(intersectLineSegmentTriangle({v(0.5f, 1, 0.5f), v(0.5f, -1, 0.5f)}, tri, &t, &rs, &rt));
    EXPECT_FLOAT_EQ(t, 1.0f);
    EXPECT_TRUE(isRecord(rs, v(0.5f, 0, 0.5f), v(0, -1, 0), 0, 1, true));
    EXPECT_TRUE(isRecord(rt, v(0.5f, 0, 0.5f), v(0, 1, 0), 0, 0, true));
    // Crossing the plane outside the triangle: false, the records written.
    EXPECT_FALSE(intersectLineSegmentTriangle({v(3, 1, 3), v(3, -1, 3)}, tri, &t, &rs, &rt));
    EXPECT_TRUE(isRecord(rs, v(3, 0, 3), v(0, -1, 0), 0, 1, true));
    // Not reaching the plane, or parallel above it: nothing written.
    rs = untouched();
    EXPECT_FALSE(intersectLineSegmentTriangle({v(0.5f, 2, 0.5f), v(0.5f, 1, 0.5f)}, tri, &t, &rs, nullptr));
    EXPECT_FALSE(intersectLineSegmentTriangle({v(0.5f, 0.01f, 0), v(0.5f, 0.01f, 1)}, tri, &t, &rs, nullptr));
    EXPECT_TRUE(isUntouched(rs));

    // In the plane, crossing the edge p0 -> p1: the crossing, the normal the
    // segment's direction.
    EXPECT_TRUE(intersectLineSegmentTriangle({v(1, 0, -1), v(1, 0, 0.5f)}, tri, &t, &rs, &rt));
    EXPECT_FLOAT_EQ(t, 1.0f);
    EXPECT_TRUE(isRecord(rs, v(1, 0, 0), v(0, 0, 1), 0, 1, true));
    EXPECT_TRUE(isRecord(rt, v(1, 0, 0), v(0, 0, -1), 0, 0, true));
    // In the plane beside an edge it runs along, meeting none: no hit.
    EXPECT_FALSE(intersectLineSegmentTriangle({v(0.2f, 0, 0.5f), v(0.2f, 0, 1)}, tri, &t, &rs, &rt));
    EXPECT_EQ(rs.hit, 0);
}

TEST(KzSegmentIntersect, SegmentsAgainstHorizontalPlanes) {
    const KzPlaneXZ level{-2};  // y = 2
    ClosestPointResult rs = untouched();
    ClosestPointResult rp = untouched();
    f32 t = -77;
    EXPECT_TRUE(intersectLineSegmentPlaneXZ({v(0, 5, 0), v(0, -5, 0)}, level, &t, &rs, &rp));
    EXPECT_FLOAT_EQ(t, 3.0f);
    EXPECT_TRUE(isRecord(rs, v(0, 2, 0), v(0, -1, 0), 0, 3, true));
    EXPECT_TRUE(isRecord(rp, v(0, 2, 0), v(0, 1, 0), 0, 3, true));
    EXPECT_TRUE(intersectLineSegmentPlaneXZ({v(0, -2, 0), v(0, 4, 0)}, level, &t, &rs, &rp));
    EXPECT_TRUE(isRecord(rp, v(0, 2, 0), v(0, -1, 0), 0, 4, true));
    rs = untouched();
    EXPECT_FALSE(intersectLineSegmentPlaneXZ({v(0, 5, 0), v(0, 3, 0)}, level, &t, &rs, nullptr));
    EXPECT_FALSE(intersectLineSegmentPlaneXZ({v(0, 2, 0), v(5, 2.0005f, 0)}, level, &t, &rs, nullptr));
    EXPECT_TRUE(isUntouched(rs));
}
