// Contacts of a two-sided triangle with points, spheres and segments.
#include <gtest/gtest.h>

#include "tests/engine/geometry/GeomTestUtil.h"

using namespace geomtest;

namespace {

// The triangle in the plane z = 0, normal +z.
const KzTriangle TRI{v(0, 0, 0), v(4, 0, 0), v(0, 4, 0)};
const KzPlane TRI_PLANE = plane(0, 0, 1, 0);
const KzVector3 N = v(0, 0, 1);

}  // namespace

TEST(KzTriangleContact, Points) {
    struct Case {
        const char* what;
        KzVector3 x;
        bool touch;
        KzVector3 point;
        KzVector3 normal;
        f32 distance;
    };
    const f32 r = std::sqrt(0.5f);
    const Case cases[] = {
        {"0.0005 above the face", v(1, 1, 0.0005f), true, v(1, 1, 0.0005f), N, 0},
        {"below the face", v(1, 1, -2), false, v(1, 1, 0), v(0, 0, -1), 2},
        {"0.01 beyond edge p0-p1", v(2, -0.01f, 0), true, v(2, 0, 0), N, 0},
        {"0.01 beyond edge p2-p0", v(-0.01f, 2, 0), true, v(0, 2, 0), N, 0},
        {"0.01 beyond edge p1-p2", v(2 + 0.01f * r, 2 + 0.01f * r, 0), true, v(2, 2, 0), N, 0},
        {"beyond p1", v(6, -2, 0), false, v(4, 0, 0), v(r, -r, 0), std::sqrt(8.0f)},
        {"beyond edge p0-p1, above it", v(2, -3, 4), false, v(2, 0, 0), v(0, -0.6f, 0.8f), 5},
    };
    for (const Case& c : cases) {
        ClosestPointResult rec = untouched();
        EXPECT_EQ(calcContactTrianglePoint(TRI, c.x, &rec), c.touch) << c.what;
        // The record's hit stays cleared on every path: the result answers.
        EXPECT_TRUE(isRecord(rec, c.point, c.normal, c.distance, 0, false, 1e-4f)) << c.what;
    }
    // A flat triangle is its longest edge, not a face that every point touches.
    ClosestPointResult rec = untouched();
    EXPECT_FALSE(calcContactTrianglePoint({v(0, 0, 0), v(4, 0, 0), v(2, 0, 0)}, v(1, 3, 0), &rec));
    EXPECT_TRUE(isRecord(rec, v(1, 0, 0), v(0, 1, 0), 3, 0, false));
}

TEST(KzTriangleContact, Spheres) {
    ClosestPointResult rt = untouched();
    ClosestPointResult rs = untouched();
    // Separation 0.0005 < 0.001 counts.
    EXPECT_TRUE(calcContactTriangleSphere(TRI, sphere(1, 1, 1.0005f, 1), &rt, &rs));
    EXPECT_TRUE(isRecord(rt, v(1, 1, 0), N, 0.0005f, 0, true));
    EXPECT_TRUE(isRecord(rs, v(1, 1, 0.0005f), v(0, 0, -1), 0.0005f, 0, true));
    // Behind the face: the triangle's normal turns to the back.
    EXPECT_TRUE(calcContactTriangleSphere(TRI, sphere(1, 1, -0.5f, 1), &rt, &rs));
    EXPECT_TRUE(isRecord(rt, v(1, 1, 0), v(0, 0, -1), -0.5f, 0, true));
    EXPECT_TRUE(isRecord(rs, v(1, 1, 0.5f), N, -0.5f, 0, true));
    EXPECT_FALSE(calcContactTriangleSphere(TRI, sphere(-2, 1, 0, 1), &rt, nullptr));
    EXPECT_TRUE(isRecord(rt, v(0, 1, 0), v(-1, 0, 0), 1, 0, false));
}

TEST(KzTriangleContact, SegmentsInThePlane) {
    ClosestPointResult r = untouched();
    f32 t = -9;
    // Both ends outside, passing through: the crossing with the first edge
    // (p0-p1; the later crossing with p1-p2 is no nearer), normal -u.
    EXPECT_TRUE(calcContactTriangleLineSegmentInPlane(TRI, {v(1, -1, 0), v(1, 5, 0)}, TRI_PLANE, nullptr, nullptr, &r, &t));
    EXPECT_TRUE(isRecord(r, v(1, 0, 0), v(0, -1, 0), 0, 0, true));
    EXPECT_FLOAT_EQ(t, 1.0f);
    // The second end inside: at s1, the segment's length.
    EXPECT_TRUE(calcContactTriangleLineSegmentInPlane(TRI, {v(-3, 1, 0), v(1, 1, 0)}, TRI_PLANE, nullptr, nullptr, &r, &t));
    EXPECT_TRUE(isRecord(r, v(1, 1, 0), N, 0, 0, true));
    EXPECT_FLOAT_EQ(t, 4.0f);
    // Beside it: the nearest edge.
    EXPECT_FALSE(calcContactTriangleLineSegmentInPlane(TRI, {v(-3, 1, 0), v(-2, 2, 0)}, TRI_PLANE, nullptr, nullptr, &r, &t));
    EXPECT_TRUE(isRecord(r, v(0, 2, 0), v(-1, 0, 0), 2, 0, false));
    EXPECT_NEAR(t, std::sqrt(2.0f), 1e-5f);
}

TEST(KzTriangleContact, SegmentsCrossingThePlane) {
    const KzTriangle big{v(0, 0, 0), v(10, 0, 0), v(0, 10, 0)};
    auto run = [&](const KzLineSegment& seg, bool edgeFlag, ClosestPointResult& r, f32& t) {
        const f32 d0 = seg.p0.z;
        const f32 d1 = seg.p1.z;
        return calcContactTriangleLineSegmentCrossing(big, seg, TRI_PLANE, &d0, &d1, &r, &t, edgeFlag);
    };
    ClosestPointResult r = untouched();
    f32 t = -9;
    // Near the middle, nearer the plane at p0: the plane contact wins.
    EXPECT_TRUE(run({v(3, 3, -1), v(3, 3, 4)}, false, r, t));
    EXPECT_TRUE(isRecord(r, v(3, 3, 0), N, -1, 0, true));
    EXPECT_FLOAT_EQ(t, 0.0f);
    // Near an edge: pushed out across it, past the edge by the segment's distance.
    EXPECT_TRUE(run({v(0.5f, 5, -3), v(0.5f, 5, 3)}, false, r, t));
    EXPECT_TRUE(isRecord(r, v(0, 5, 0), v(-1, 0, 0), -0.5f, 0, true));
    EXPECT_FLOAT_EQ(t, 3.0f);
    // Crossing 0.0001 from an edge, with edgeFlag: out across that edge at distance 0.
    EXPECT_TRUE(run({v(0.0001f, 5, -3), v(0.0001f, 5, 3)}, true, r, t));
    EXPECT_TRUE(isRecord(r, v(0.0001f, 5, 0), v(-1, 0, 0), 0, 0, true));
    EXPECT_FLOAT_EQ(t, 3.0f);
    // Crossing outside: the region's edge decides.
    EXPECT_FALSE(run({v(-2, 5, -3), v(-2, 5, 3)}, false, r, t));
    EXPECT_TRUE(isRecord(r, v(0, 5, 0), v(-1, 0, 0), 2, 0, false));
    EXPECT_FLOAT_EQ(t, 3.0f);
    EXPECT_TRUE(run({v(-0.01f, 5, -3), v(-0.01f, 5, 3)}, false, r, t));  // within 0.001 squared
    EXPECT_TRUE(isRecord(r, v(-0.01f, 5, 0), N, 0, 0, true));
}
