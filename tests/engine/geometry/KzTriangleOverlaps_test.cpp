// Triangle overlaps: the edge margin, crossings of rays and segments,
// boxes by separating axes, triangle pairs and the vertical ray.
#include <gtest/gtest.h>

#include "engine/geometry/KzGeomShapes.h"
#include "tests/engine/geometry/GeomTestUtil.h"

using namespace geomtest;

namespace {

// In the z = 0 plane, normal +z.
const KzTriangle kTri{v(0, 0, 0), v(1, 0, 0), v(0, 1, 0)};
// Facing up (normal +y) on the ground.
const KzTriangle kGround{v(0, 0, 0), v(0, 0, 4), v(4, 0, 0)};

}  // namespace

TEST(KzTriangleOverlap, PointsByTheEdgeMargin) {
    EXPECT_TRUE(isHitTrianglePoint(kTri, v(0.5f, -0.005f, 0), true, 0.001f));
    EXPECT_FALSE(isHitTrianglePoint(kTri, v(0.5f, -0.02f, 0), true, 0.001f));
    EXPECT_FALSE(isHitTrianglePoint(kTri, v(0.2f, 0.2f, 0.002f), true, 0.001f));
    EXPECT_TRUE(isHitTrianglePoint(kTri, v(0.2f, 0.2f, 0.002f), true, 0.003f));
    EXPECT_TRUE(isHitTrianglePoint(kTri, v(0.2f, 0.2f, 5), false, 0.001f));
    KzGeomTriangle g(kTri);
    EXPECT_TRUE(g.isHitPoint(v(0.2f, 0.2f, 0.0005f)));
    EXPECT_FALSE(g.isHitPoint(v(0.2f, 0.2f, 0.002f)));
}

TEST(KzTriangleOverlap, RaysAndSegments) {
    KzVector3 p;
    f32 t = -1;
    EXPECT_TRUE(intersectTriangleRay(kTri, KzRay{v(0.2f, 0.2f, 3), v(0, 0, -1)}, &p, &t));
    EXPECT_FLOAT_EQ(t, 3.0f);
    EXPECT_TRUE(near(p, v(0.2f, 0.2f, 0)));
    EXPECT_FALSE(isHitTriangleRay(kTri, KzRay{v(0.2f, 0.2f, 3), v(0, 0, 1)}));
    // A ray lying in the plane never hits.
    EXPECT_FALSE(intersectTriangleRay(kTri, KzRay{v(-1, 0.2f, 0), v(1, 0, 0)}, &p, &t));
    EXPECT_EQ(t, FLT_MAX);

    // A segment ending exactly on the plane inside hits; t is a length.
    EXPECT_TRUE(intersectTriangleLineSegment(kTri, KzLineSegment{v(0.2f, 0.2f, 2), v(0.2f, 0.2f, 0)}, &p, &t));
    EXPECT_FLOAT_EQ(t, 2.0f);
    EXPECT_FALSE(isHitTriangleLineSegment(kTri, KzLineSegment{v(0.2f, 0.2f, 2), v(0.2f, 0.2f, 0.1f)}));
    EXPECT_FALSE(isHitTriangleLineSegment(kTri, KzLineSegment{v(2, 2, 1), v(2, 2, -1)}));
    // In the plane, crossing edge p0-p1: the point on the segment nearest it.
    EXPECT_TRUE(intersectTriangleLineSegment(kTri, KzLineSegment{v(0.3f, -1, 0), v(0.3f, 0.5f, 0)}, &p));
    EXPECT_TRUE(near(p, v(0.3f, 0, 0), 1e-4f));
    // In the plane and wholly inside: its start.
    EXPECT_TRUE(intersectTriangleLineSegment(kTri, KzLineSegment{v(0.1f, 0.1f, 0), v(0.2f, 0.1f, 0)}, &p));
    EXPECT_TRUE(near(p, v(0.1f, 0.1f, 0)));
    // Parallel, just off the plane.
    EXPECT_FALSE(isHitTriangleLineSegment(kTri, KzLineSegment{v(0.1f, 0.1f, 0.01f), v(0.2f, 0.1f, 0.01f)}));
}

TEST(KzTriangleOverlap, Boxes) {
    struct Case {
        const char* name;
        KzAABB b;
        bool hit;
    };
    const Case cases[] = {
        {"near a box corner", box(v(1, 1, -1), v(2, 2, 0)), false},
        {"touching at a box corner on the triangle", box(v(0.2f, 0.2f, 0), v(1, 1, 1)), true},
        {"box corner on the hypotenuse", box(v(0.5f, 0.5f, -1), v(2, 2, 1)), true},
        {"past the hypotenuse", box(v(0.51f, 0.51f, -1), v(2, 2, 1)), false},
        {"above the plane", box(v(0, 0, 0.01f), v(1, 1, 1)), false},
        {"around the triangle", box(v(-1, -1, -1), v(2, 2, 1)), true},
        {"crossing its interior", box(v(0.1f, 0.1f, -0.5f), v(0.2f, 0.2f, 0.5f)), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isHitTriangleAABB(kTri, c.b), c.hit) << c.name;
        // The same box as an oriented box turned 90 degrees about z around
        // its own centre.
        const KzVector3 ctr = (c.b.minpos + c.b.maxpos) * 0.5f;
        const KzVector3 h = (c.b.maxpos - c.b.minpos) * 0.5f;
        KzOBB o;
        o.coord = KzMatrix::identity();
        o.coord.m[0][0] = 0;
        o.coord.m[0][1] = 1;
        o.coord.m[1][0] = -1;
        o.coord.m[1][1] = 0;
        o.coord.m[3][0] = ctr.x;
        o.coord.m[3][1] = ctr.y;
        o.coord.m[3][2] = ctr.z;
        o.extent = v(h.y, h.x, h.z);
        EXPECT_EQ(isHitTriangleOBB(kTri, o), c.hit) << c.name << " (oriented)";
    }
}

TEST(KzTriangleOverlap, TrianglePairs) {
    struct Case {
        const char* name;
        KzTriangle b;
        bool hit;
    };
    const Case cases[] = {
        {"identical", kTri, true},
        {"crossing in an X", KzTriangle{v(0.2f, 0.2f, -1), v(0.2f, 0.2f, 1), v(5, 5, 0.5f)}, true},
        {"parallel, above", KzTriangle{v(0, 0, 1), v(1, 0, 1), v(0, 1, 1)}, false},
        {"all of B above the plane", KzTriangle{v(0, 0, 0.1f), v(1, 0, 2), v(0, 1, 2)}, false},
        {"B's plane cut outside A", KzTriangle{v(3, 3, -1), v(3, 3, 1), v(4, 3, 0)}, false},
        // In A's plane but facing the other way: B's edges cross A's plane
        // nowhere, so the edges decide.
        {"coplanar, reversed, overlapping", KzTriangle{v(0.2f, 0.2f, 0), v(1, -0.5f, 0), v(0.2f, -0.5f, 0)}, true},
        {"coplanar, reversed, apart", KzTriangle{v(2, 2, 0), v(3, 1, 0), v(2, 1, 0)}, false},
        // A lying wholly inside a larger coplanar B meets none of B's edges.
        {"coplanar, A inside B", KzTriangle{v(-1, -1, 0), v(3, -1, 0), v(-1, 3, 0)}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isHitTriangleTriangle(kTri, c.b), c.hit) << c.name;
        KzGeomTriangle ga(kTri);
        KzGeomTriangle gb(c.b);
        EXPECT_EQ(ga.isHit(&gb), c.hit) << c.name << " (slot)";
    }
}

TEST(KzTriangleOverlap, VerticalRay) {
    const KzRayY down{{1, 5, 1}, -1};
    f32 t = -1;
    ClosestPointResult rr = untouched(), rt = untouched();
    EXPECT_TRUE(intersectRayYTriangle(down, kGround, &t, &rr, &rt));
    EXPECT_FLOAT_EQ(t, 5.0f);
    EXPECT_TRUE(isRecord(rr, v(1, 0, 1), v(0, -1, 0), 0, 5, true));
    EXPECT_TRUE(isRecord(rt, v(1, 0, 1), v(0, 1, 0), 0, 5, true));
    // The same triangle wound the other way faces down and is not hit.
    const KzTriangle flipped{kGround.p0, kGround.p2, kGround.p1};
    EXPECT_FALSE(isHitRayYTriangle(down, flipped));
    EXPECT_FALSE(isHitRayYTriangle(KzRayY{{5, 5, 5}, -1}, kGround));
    EXPECT_FALSE(isHitRayYTriangle(KzRayY{{1, 5, 1}, 1}, kGround));
    KzGeomRayY g;
    g.mRayY = down;
    KzGeomTriangle gt(kGround);
    EXPECT_TRUE(g.isHit(&gt));

    const f32 tri2d[6] = {0, 0, 0, 4, 4, 0};
    EXPECT_TRUE(isHitPointTriangle2D(1, 1, tri2d));
    EXPECT_TRUE(isHitPointTriangle2D(0, 2, tri2d));  // on an edge
    EXPECT_FALSE(isHitPointTriangle2D(3, 3, tri2d));
}
