// Casts of lines, rays and segments along themselves against planes and
// spheres.
#include <gtest/gtest.h>

#include "tests/engine/geometry/GeomTestUtil.h"

using namespace geomtest;

TEST(KzLineCasts, LinesAndRaysAgainstPlanes) {
    const KzPlane wall = plane(-1, 0, 0, 3);  // x = 3, normal towards -x
    ClosestPointResult rl = untouched();
    ClosestPointResult rp = untouched();
    f32 t = -9;
    EXPECT_TRUE(intersectLinePlaneContact({v(5, 1, 0), v(1, 0, 0)}, wall, &t, &rl, &rp));
    EXPECT_FLOAT_EQ(t, -2.0f);  // behind the origin is fine for a line
    EXPECT_TRUE(isRecord(rl, v(3, 1, 0), v(1, 0, 0), 0, -2, true));
    EXPECT_TRUE(isRecord(rp, v(3, 1, 0), v(-1, 0, 0), 0, 0, true));
    // Parallel: t 0, both records written with hit 0.
    EXPECT_FALSE(intersectLinePlaneContact({v(5, 1, 0), v(0, 1, 0)}, wall, &t, &rl, &rp));
    EXPECT_EQ(t, 0.0f);
    EXPECT_TRUE(isRecord(rl, v(5, 1, 0), v(1, 0, 0), 0, 0, false));

    // The ray: forward only; the plane's normal turned towards the origin.
    rl = untouched();
    rp = untouched();
    EXPECT_FALSE(intersectRayPlaneContact({v(5, 1, 0), v(1, 0, 0)}, wall, &t, &rl, &rp));
    EXPECT_FALSE(intersectRayPlaneContact({v(5, 1, 0), v(0, 1, 0)}, wall, &t, &rl, &rp));
    EXPECT_TRUE(isUntouched(rl) && isUntouched(rp));
    EXPECT_TRUE(intersectRayPlaneContact({v(5, 1, 0), v(-1, 0, 0)}, wall, &t, &rl, &rp));
    EXPECT_FLOAT_EQ(t, 2.0f);
    EXPECT_TRUE(isRecord(rp, v(3, 1, 0), v(1, 0, 0), 0, 2, true));  // the origin lies on the plane's back
    EXPECT_TRUE(isRecord(rl, v(3, 1, 0), v(-1, 0, 0), 0, 2, true));
}

TEST(KzLineCasts, SegmentsAgainstSpheres) {
    const KzSphere ball = sphere(5, 0, 0, 2);
    ClosestPointResult rs = untouched();
    ClosestPointResult ro = untouched();
    f32 t = -9;
    EXPECT_TRUE(intersectLineSegmentSphere({v(0, 0, 0), v(10, 0, 0)}, ball, &t, &rs, &ro));
    EXPECT_FLOAT_EQ(t, 3.0f);
    EXPECT_TRUE(isRecord(rs, v(3, 0, 0), v(1, 0, 0), 0, 3, true));
    EXPECT_TRUE(isRecord(ro, v(3, 0, 0), v(-1, 0, 0), 0, 3, true));
    // Ending exactly on the surface: a hit at the segment's length.
    EXPECT_TRUE(intersectLineSegmentSphere({v(0, 0, 0), v(3, 0, 0)}, ball, &t, &rs, &ro));
    EXPECT_FLOAT_EQ(t, 3.0f);
    EXPECT_FALSE(intersectLineSegmentSphere({v(0, 0, 0), v(2.9f, 0, 0)}, ball, &t, &rs, &ro));
    // Starting inside: the exit point, measured from p0.
    EXPECT_TRUE(intersectLineSegmentSphere({v(5, 0, 0), v(10, 0, 0)}, ball, &t, &rs, &ro));
    EXPECT_FLOAT_EQ(t, 2.0f);
    EXPECT_TRUE(near(rs.point, v(7, 0, 0)));
    // Wholly inside: at p1, the segment's length, the signed separation.
    EXPECT_TRUE(intersectLineSegmentSphere({v(4, 0, 0), v(5, 1, 0)}, ball, &t, &rs, &ro));
    EXPECT_FLOAT_EQ(t, std::sqrt(2.0f));
    EXPECT_TRUE(isRecord(rs, v(5, 1, 0), v(std::sqrt(0.5f), std::sqrt(0.5f), 0), -1, std::sqrt(2.0f), true));
    // A zero-length segment is its point: inside meets, outside does not.
    EXPECT_TRUE(intersectLineSegmentSphere({v(6, 0, 0), v(6, 0, 0)}, ball, &t, &rs, &ro));
    EXPECT_EQ(t, 0.0f);
    EXPECT_TRUE(isRecord(rs, v(6, 0, 0), v(-1, 0, 0), -1, 0, true));
    EXPECT_FALSE(intersectLineSegmentSphere({v(9, 0, 0), v(9, 0, 0)}, ball, &t, &rs, &ro));
}
