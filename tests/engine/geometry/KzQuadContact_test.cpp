// Contacts against height-field cells.
#include "engine/geometry/KzQuadContact.h"

#include <gtest/gtest.h>

#include "tests/engine/geometry/GeomTestUtil.h"

using namespace geomtest;

namespace {

// The flat cell [0, 2] x [0, 2] at height 1.
KzQuadXZ flatCell() { return buildRect3dXz(1, 1, 2, 2, 1); }

// The same cell as a planar rectangle with normal +Y.
KzQuad planarCell() {
    KzQuad q;
    buildRect3dCollision(&q, v(0, 1, 0), v(1, 1, 1), 2, 2);
    return q;
}

}  // namespace

TEST(KzQuadContact, SegmentAgainstTheFlatCell) {
    ClosestPointResult r = untouched();
    f32 t = -9;
    // Crossing inside: the two-sided plane record, t the crossing distance.
    EXPECT_TRUE(calcContactLineSegmentQuadXZ({v(1, 0.5f, 1), v(1, 3, 1)}, flatCell(), t, r));
    EXPECT_TRUE(isRecord(r, v(1, 1, 1), v(0, 1, 0), -0.5f, 0, true));
    EXPECT_FLOAT_EQ(t, 0.5f);
    // Crossing beyond x1 and below z0 (code 6): of the edges c2-c3 and c0-c2
    // the latter wins the tie.
    r = untouched();
    EXPECT_FALSE(calcContactLineSegmentQuadXZ({v(3, 0, -1), v(3, 2, -1)}, flatCell(), t, r));
    EXPECT_TRUE(isRecord(r, v(2, 1, 0), v(std::sqrt(0.5f), 0, -std::sqrt(0.5f)), std::sqrt(2.0f), 0, false));
    EXPECT_FLOAT_EQ(t, 1.0f);
    // Wholly above and over the cell: the lower end's side record, false.
    r = untouched();
    EXPECT_FALSE(calcContactLineSegmentQuadXZ({v(1, 3, 1), v(1, 2, 1)}, flatCell(), t, r));
    EXPECT_TRUE(isRecord(r, v(1, 1, 1), v(0, 1, 0), 1, 0, false));
    EXPECT_FLOAT_EQ(t, 1.0f);
}

// A segment lying in the cell's plane has no crossing point: its start
// decides on the cell, else the nearest edge; nothing runs off to the float
// maximum.
TEST(KzQuadContact, SegmentLyingInThePlane) {
    ClosestPointResult r = untouched();
    f32 t = -9;
    EXPECT_TRUE(calcContactLineSegmentQuadXZ({v(0.5f, 1, 0.5f), v(1.5f, 1, 0.5f)}, flatCell(), t, r));
    EXPECT_TRUE(isRecord(r, v(0.5f, 1, 0.5f), v(0, 1, 0), 0, 0, true));
    EXPECT_EQ(t, 0.0f);
    // Starting outside and running onto the cell: touches its edge.
    EXPECT_TRUE(calcContactLineSegmentQuadXZ({v(-1, 1, 1), v(1, 1, 1)}, flatCell(), t, r));
    EXPECT_TRUE(isRecord(r, v(0, 1, 1), v(0, 0, 0), 0, 0, true));
    EXPECT_FLOAT_EQ(t, 1.0f);
    // Beside it: the nearest edge, apart.
    EXPECT_FALSE(calcContactLineSegmentQuadXZ({v(3, 1, 0.5f), v(3, 1, 1.5f)}, flatCell(), t, r));
    EXPECT_TRUE(isRecord(r, v(2, 1, 0.5f), v(1, 0, 0), 1, 0, false));
    EXPECT_TRUE(std::isfinite(t) && t >= 0.0f && t <= 1.0f);
    // The planar cell's one-sided test, in its plane.
    EXPECT_FALSE(calcContactLineSegmentQuad({v(3, 1, 0.5f), v(3, 1, 1.5f)}, planarCell(), t, r));
    EXPECT_TRUE(isRecord(r, v(2, 1, 0.5f), v(1, 0, 0), 1, 0, false));
}

TEST(KzQuadContact, SegmentAgainstThePlanarCell) {
    ClosestPointResult r = untouched();
    f32 t = -9;
    // Crossing inside: the one-sided record at the crossing.
    EXPECT_TRUE(calcContactLineSegmentQuad({v(1, 3, 1), v(1, 0.5f, 1)}, planarCell(), t, r));
    EXPECT_TRUE(isRecord(r, v(1, 1, 1), v(0, 1, 0), -0.5f, 0, true));
    EXPECT_FLOAT_EQ(t, 2.0f);
    // Crossing outside along the first edge direction: the edge c2-c3.
    EXPECT_FALSE(calcContactLineSegmentQuad({v(4, 3, 1), v(4, -1, 1)}, planarCell(), t, r));
    EXPECT_TRUE(isRecord(r, v(2, 1, 1), v(1, 0, 0), 2, 0, false));
}

TEST(KzQuadContact, SphereAgainstThePlanarCell) {
    ClosestPointResult r = untouched();
    u32 code = 99;
    EXPECT_TRUE(calcContactSphereQuad(sphere(1, 1.5f, 1, 1), planarCell(), r, code));
    EXPECT_TRUE(isRecord(r, v(1, 0.5f, 1), v(0, -1, 0), -0.5f, 0, true));
    EXPECT_EQ(code, 0u);
    // Beyond an edge: the edge capsule's record.
    EXPECT_TRUE(calcContactSphereQuad(sphere(2.5f, 1.5f, 1, 1), planarCell(), r, code));
    EXPECT_EQ(code, 2u);
    const f32 s = std::sqrt(0.5f);
    EXPECT_TRUE(isRecord(r, v(2 + s, 1 + s, 1), v(s, s, 0), std::sqrt(0.5f) - 1, 0, true));
    // Beyond a corner: the corner sphere's record, apart.
    EXPECT_FALSE(calcContactSphereQuad(sphere(2.8f, 1.5f, 2.8f, 1), planarCell(), r, code));
    EXPECT_EQ(code, 10u);
    EXPECT_FLOAT_EQ(r.distance, std::sqrt(0.8f * 0.8f * 2 + 0.25f) - 1);
    // Too high above the plane: written with distance 0.5, no hit, the code untouched.
    code = 99;
    EXPECT_FALSE(calcContactSphereQuad(sphere(1, 2.5f, 1, 1), planarCell(), r, code));
    EXPECT_TRUE(isRecord(r, v(1, 1.5f, 1), v(0, -1, 0), 0.5f, 0, false));
    EXPECT_EQ(code, 99u);
}
