#include "engine/geometry/KzBoxTriangleContact.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

KzOBB boxAt(float y, float turn = 0.0f) {
    KzOBB b;
    b.coord = KzMatrix::identity();
    // A turn about Y: the support must go through the box's own frame.
    b.coord.m[0][0] = std::cos(turn), b.coord.m[0][2] = -std::sin(turn);
    b.coord.m[2][0] = std::sin(turn), b.coord.m[2][2] = std::cos(turn);
    b.coord.m[3][1] = y;
    b.extent = KzVector3(0.5f, 0.5f, 0.5f, 0.0f);
    return b;
}

// A large floor triangle at y = 0 facing up.
const KzTriangle kFloor{KzVector3(-10, 0, -10, 0), KzVector3(-10, 0, 20, 0), KzVector3(20, 0, -10, 0)};

TEST(BoxTriangleContact, SweepsStopAtTheFirstContact) {
    for (float turn : {0.0f, 0.6f}) {
        ClosestPointResult onBox, onTri;
        onBox.prepare(), onTri.prepare();
        ASSERT_TRUE(sweepOBBTriangle(boxAt(2.0f, turn), kFloor, KzVector3(0, -4, 0, 0), &onBox, &onTri, true));
        // The solver's shapes are grown by 0.08: the cast stops that much early.
        EXPECT_NEAR(onBox.param, (1.5f - 0.08f) / 4.0f, 3e-3f) << turn;
        EXPECT_NEAR(onTri.point.y, 0.0f, 2e-3f);
        EXPECT_EQ(onBox.hit, 1);
        // Moving away, or falling short: no contact.
        EXPECT_FALSE(sweepOBBTriangle(boxAt(2.0f, turn), kFloor, KzVector3(0, 4, 0, 0), &onBox, &onTri, true));
        EXPECT_FALSE(sweepOBBTriangle(boxAt(2.0f, turn), kFloor, KzVector3(0, -1, 0, 0), &onBox, &onTri, true));
    }
}

TEST(BoxTriangleContact, RestingBoxesReportTheirDepth) {
    ClosestPointResult onBox, onTri;
    onBox.prepare(), onTri.prepare();
    // 0.1 deep: the penetration run gives a negative distance.
    EXPECT_TRUE(sweepOBBTriangle(boxAt(0.4f), kFloor, KzVector3(0, -1, 0, 0), &onBox, &onTri, true));
    EXPECT_NEAR(onBox.distance, -0.1f, 2e-3f);
    EXPECT_NEAR(onBox.param, 0.0f, 1e-6f);
    onBox.prepare(), onTri.prepare();
    EXPECT_TRUE(calcContactOBBTriangle(boxAt(0.4f), kFloor, &onBox, &onTri));
    EXPECT_NEAR(onBox.distance, -0.1f, 2e-3f);
    EXPECT_NEAR(std::fabs(onBox.normal.y), 1.0f, 1e-3f);
    // Apart: the gap.
    onBox.prepare(), onTri.prepare();
    EXPECT_FALSE(calcContactOBBTriangle(boxAt(2.0f), kFloor, &onBox, &onTri));
    EXPECT_NEAR(onBox.distance, 1.5f, 2e-3f);
}

TEST(BoxTriangleContact, OriginInsideAndTriangleRecord) {
    const KzVector3 a(1, -1, -1, 0), b(-1, -1, -1, 0), c(0, -1, 1, 0), d(0, 2, 0, 0);
    EXPECT_TRUE(isOriginInside(a, b, c, d));
    EXPECT_TRUE(isOriginInside(d, c, b, a));  // orientation does not matter
    const KzVector3 up(0, 3, 0, 0);
    EXPECT_FALSE(isOriginInside(a + up, b + up, c + up, d + up));
    // The face through the origin's plane sees nothing strictly.
    EXPECT_FALSE(isFaceSeeingPoint(KzVector3(1, 0, 0, 0), KzVector3(0, 0, 1, 0), KzVector3(-1, 0, 0, 0), d));
    EXPECT_TRUE(isFaceSeeingPoint(a, b, c, d));
    EXPECT_FALSE(isFaceSeeingPoint(a, b, c, KzVector3(0, -2, 0, 0)));

    KzTriangleRecord r;
    setupTriangleRecord(&r, KzVector3(1, 2, 3, 9), KzVector3(1, 2, 7, 9), KzVector3(4, 2, 3, 9), KzVector3(5, 6, 7, 8),
                        KzVector3(0, 1, 0, 0));
    EXPECT_EQ(r.p0.w, 0.0f);
    EXPECT_FLOAT_EQ(r.plane.d, -2.0f);
    EXPECT_FLOAT_EQ(r.length1, 3.0f);  // p2 - p0
    EXPECT_FLOAT_EQ(r.length2, 4.0f);  // p1 - p0
    EXPECT_FLOAT_EQ(r.unit1.x, 1.0f);
    EXPECT_FLOAT_EQ(r.unit2.z, 1.0f);
    EXPECT_FLOAT_EQ(r.user.w, 8.0f);
}

}  // namespace
