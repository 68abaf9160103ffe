// The view frustum, the segment parameter and the rectangle operations.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/geometry/KzFrustum.h"
#include "engine/geometry/KzGeomSmall.h"
#include "tests/engine/geometry/GeomTestUtil.h"

using namespace geomtest;

namespace {

constexpr f32 kHalfPi = 1.5707963f;

bool insideAll(const KzFrustum& f, const KzVector3& p) {
    for (u32 i = 0; i < f.usedPlaneCount(); ++i) {
        const KzPlane& q = f.plane[i];
        if (q.normal[0] * p.x + q.normal[1] * p.y + q.normal[2] * p.z + q.d < 0.0f) return false;
    }
    return true;
}

KzMatrix translation(f32 x, f32 y, f32 z) {
    KzMatrix m = KzMatrix::identity();
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}

KzOBB cube(const KzMatrix& coord, f32 half) {
    KzOBB b;
    b.coord = coord;
    b.extent = v(half, half, half);
    return b;
}

}  // namespace

TEST(KzFrustum, PerspectivePlanes) {
    KzFrustum f;
    f.setPerspective(kHalfPi, 1.0f, 1.0f, 100.0f);
    EXPECT_FALSE(f.noFar);
    // 90 degrees: the side normals lean 45 degrees off the view axis.
    const f32 s = std::sqrt(0.5f);
    EXPECT_NEAR(f.plane[KzFrustum::PLANE_BOTTOM].normal[1], s, 1e-6f);
    EXPECT_NEAR(f.plane[KzFrustum::PLANE_BOTTOM].normal[2], -s, 1e-6f);
    EXPECT_NEAR(f.plane[KzFrustum::PLANE_LEFT].normal[0], s, 1e-6f);
    EXPECT_EQ(f.plane[KzFrustum::PLANE_NEAR].d, -1.0f);
    EXPECT_EQ(f.plane[KzFrustum::PLANE_FAR].d, 100.0f);

    EXPECT_TRUE(insideAll(f, v(0, 0, -2)));      // -near - 1
    EXPECT_FALSE(insideAll(f, v(0, 0, 1)));      // behind the eye
    EXPECT_FALSE(insideAll(f, v(0, 0, -101)));   // beyond far
    EXPECT_FALSE(insideAll(f, v(3, 0, -2)));     // off to the side

    // Without a far plane the far plane sits at near and is not used.
    KzFrustum open;
    open.setPerspectiveNoFar(kHalfPi, 1.0f, 1.0f);
    EXPECT_TRUE(open.noFar);
    EXPECT_EQ(open.plane[KzFrustum::PLANE_FAR].d, 1.0f);
    EXPECT_TRUE(open.testBox(cube(translation(0, 0, -1000), 1)));
    EXPECT_FALSE(f.testBox(cube(translation(0, 0, -1000), 1)));
    // copy clears the flag: the copy culls with its far plane again.
    KzFrustum copied;
    copied.noFar = true;
    copied.copy(open);
    EXPECT_FALSE(copied.noFar);
    EXPECT_FALSE(copied.testBox(cube(translation(0, 0, -1000), 1)));
}

TEST(KzFrustum, SphereTouchingFromOutsideIsOut) {
    KzFrustum f;
    f.setPerspective(kHalfPi, 1.0f, 1.0f, 100.0f);
    // The near plane: -z - 1 >= 0. Centre at z = 0 with radius 1 gives
    // n.c + d = -1 = -radius exactly.
    EXPECT_FALSE(f.testSphere(0, 0, 0, 1.0f));
    EXPECT_TRUE(f.testSphere(0, 0, 0, 1.001f));
    EXPECT_TRUE(f.testSphere(0, 0, -50, 1.0f));
    EXPECT_FALSE(f.testSphere(0, 0, -150, 10.0f));
}

TEST(KzFrustum, TransformAndBoxes) {
    KzFrustum f;
    f.setPerspective(kHalfPi, 1.0f, 1.0f, 100.0f);
    // The frustum's frame sits at (0, 0, 10) of the world.
    f.transformByInverse(translation(0, 0, 10));
    EXPECT_TRUE(insideAll(f, v(0, 0, 8)));
    EXPECT_FALSE(insideAll(f, v(0, 0, 9.5f)));  // behind the moved near plane (z 9)
    EXPECT_TRUE(f.testSphere(0, 0, 8, 0.1f));

    // A singular matrix leaves the planes where they are (identity).
    KzFrustum g;
    g.setPerspective(kHalfPi, 1.0f, 1.0f, 100.0f);
    KzMatrix zero{};
    g.transformByInverse(zero);
    EXPECT_TRUE(insideAll(g, v(0, 0, -2)));

    KzFrustum h;
    h.setPerspective(kHalfPi, 1.0f, 1.0f, 100.0f);
    // A box straddling the near plane counts; one wholly behind does not.
    EXPECT_TRUE(h.testBox(cube(translation(0, 0, -0.5f), 1.0f)));
    EXPECT_FALSE(h.testBox(cube(translation(0, 0, 5), 1.0f)));
    // A turned box: local x is world -z. Extent 4 along local x reaches from
    // z = 2 - 4 to 2 + 4, which crosses the near plane.
    KzMatrix turned = KzMatrix::identity();
    turned.m[0][0] = 0;
    turned.m[0][2] = -1;
    turned.m[2][0] = 1;
    turned.m[2][2] = 0;
    turned.m[3][2] = 2;
    KzOBB thin;
    thin.coord = turned;
    thin.extent = v(4, 0.1f, 0.1f);
    EXPECT_TRUE(h.testBox(thin));
    thin.extent = v(0.1f, 0.1f, 4);  // long across instead: stays behind
    EXPECT_FALSE(h.testBox(thin));
}

TEST(KzGeomSmall, SegmentParameterIsALength) {
    const KzLineSegment seg{v(0, 0, 0), v(10, 0, 0)};
    EXPECT_FLOAT_EQ(segmentClosestParameter(seg, v(4, 3, 0)), 4.0f);
    EXPECT_FLOAT_EQ(segmentClosestParameter(seg, v(-5, 0, 0)), 0.0f);
    EXPECT_FLOAT_EQ(segmentClosestParameter(seg, v(25, 1, 0)), 10.0f);
}

TEST(KzGeomSmall, RectangleCentreAndSize) {
    const KzRectValue r{KzVector3(2, 4, 99, 99), KzVector3(10, 99, 99, 8)};
    const KzVector3 c = rectCentre(r);
    const KzVector3 s = rectSize(r);
    EXPECT_EQ(c.x, 6.0f);
    EXPECT_EQ(c.y, 6.0f);
    EXPECT_EQ(s.x, 8.0f);
    EXPECT_EQ(s.y, 4.0f);
}
