// Triangle contacts against segments, capsules, rays and boxes.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/geometry/KzGeomShapes.h"
#include "tests/engine/geometry/GeomTestUtil.h"

using namespace geomtest;

namespace {

// In the z = 0 plane, normal +z.
const KzTriangle kTriangleShapeContactTri{v(0, 0, 0), v(1, 0, 0), v(0, 1, 0)};
// A large one, edges far from the origin.
const KzTriangle kBig{v(-10, -10, 0), v(20, -10, 0), v(-10, 20, 0)};

}  // namespace

TEST(KzTriangleShapeContact, SegmentApartFromTheTriangle) {
    // Hovering over the interior, parallel at height 2: the foot of its start.
    ClosestPointResult r = untouched();
    f32 t = -1;
    EXPECT_FALSE(calcContactTriangleLineSegment(kBig, KzLineSegment{v(0, 0, 2), v(1, 1, 2)}, &r, &t));
    EXPECT_TRUE(isRecord(r, v(0, 0, 0), v(0, 0, 1), 2, 0, false));
    EXPECT_EQ(t, 0.0f);

    // Beyond edge p0-p1: the closest points of the two segments.
    r = untouched();
    EXPECT_FALSE(calcContactTriangleLineSegment(kTriangleShapeContactTri, KzLineSegment{v(0.5f, -1, -1), v(0.5f, -1, 1)}, &r, &t));
    EXPECT_TRUE(isRecord(r, v(0.5f, 0, 0), v(0, -1, 0), 1, 0, false));
    EXPECT_NEAR(t, 1.0f, 1e-5f);

    // Beyond vertex p1 (region 5).
    r = untouched();
    EXPECT_FALSE(calcContactTriangleLineSegment(kTriangleShapeContactTri, KzLineSegment{v(3, -1, 0.5f), v(3, -1, 2)}, &r, &t));
    EXPECT_TRUE(near(r.point, v(1, 0, 0)));
    EXPECT_NEAR(r.distance, std::sqrt(4.0f + 1.0f + 0.25f), 1e-5f);
    EXPECT_EQ(t, 0.0f);
}

TEST(KzTriangleShapeContact, SegmentInThePlaneOrCrossing) {
    // Lying in the plane: the in-plane contact alone answers.
    const KzLineSegment inPlane{v(0.3f, -1, 0.0005f), v(0.3f, 0.5f, 0.0005f)};
    const KzVector3 n = triangleNormal(kTriangleShapeContactTri);
    const KzPlane pl{{n.x, n.y, n.z}, 0};
    ClosestPointResult a = untouched(), b = untouched();
    f32 ta = -1, tb = -2;
    f32 d0 = 0, d1 = 0;
    EXPECT_EQ(calcContactTriangleLineSegment(kTriangleShapeContactTri, inPlane, &a, &ta),
              calcContactTriangleLineSegmentInPlane(kTriangleShapeContactTri, inPlane, pl, &d0, &d1, &b, &tb));
    EXPECT_TRUE(sameRecord(a, b));
    EXPECT_EQ(ta, tb);

    // Piercing: the crossing contact alone; the capsule takes off its radius.
    const KzLineSegment pierce{v(0.2f, 0.2f, -1), v(0.2f, 0.2f, 1)};
    a = untouched();
    b = untouched();
    d0 = -1;
    d1 = 1;
    EXPECT_EQ(calcContactTriangleLineSegment(kTriangleShapeContactTri, pierce, &a, &ta),
              calcContactTriangleLineSegmentCrossing(kTriangleShapeContactTri, pierce, pl, &d0, &d1, &b, &tb, false));
    EXPECT_TRUE(sameRecord(a, b));
    EXPECT_EQ(a.hit, 1);

    ClosestPointResult edge = untouched();
    calcContactTriangleLineSegmentCrossing(kTriangleShapeContactTri, pierce, pl, &d0, &d1, &edge, &tb, true);
    ClosestPointResult rt = untouched(), rc = untouched();
    EXPECT_TRUE(calcContactTriangleCapsule(kTriangleShapeContactTri, capsule(pierce.p0, pierce.p1, 0.1f), &rt, &rc));
    EXPECT_FLOAT_EQ(rt.distance, edge.distance - 0.1f);
    EXPECT_EQ(rc.distance, rt.distance);
    EXPECT_TRUE(near(rc.normal, -rt.normal));
    EXPECT_TRUE(near(rc.point, pierce.p0 + v(0, 0, 1) * tb - edge.normal * 0.1f, 1e-5f));
}

TEST(KzTriangleShapeContact, Capsules) {
    // Its axis exactly r above the interior: touching, not hit.
    ClosestPointResult rt = untouched(), rc = untouched();
    EXPECT_FALSE(calcContactTriangleCapsule(kBig, capsule(v(0, 0, 0.5f), v(1, 0, 0.5f), 0.5f), &rt, &rc));
    EXPECT_TRUE(isRecord(rt, v(0, 0, 0), v(0, 0, 1), 0, 0, false));
    EXPECT_TRUE(isRecord(rc, v(0, 0, 0), v(0, 0, -1), 0, 0, false));
    // Sunk 0.2 into it.
    rc = untouched();
    EXPECT_TRUE(calcContactTriangleCapsule(kBig, capsule(v(0, 0, 0.3f), v(1, 0, 0.3f), 0.5f), nullptr, &rc));
    EXPECT_NEAR(rc.distance, -0.2f, 1e-6f);

    // Almost no length (squared 0.0005): the triangle-sphere contact at p0.
    const KzCapsule shortOne = capsule(v(0.2f, 0.2f, 1), v(0.2f, 0.2f + std::sqrt(0.0005f), 1), 0.5f);
    ClosestPointResult st = untouched(), ss = untouched();
    rt = untouched();
    rc = untouched();
    EXPECT_EQ(calcContactTriangleCapsule(kTriangleShapeContactTri, shortOne, &rt, &rc),
              calcContactTriangleSphere(kTriangleShapeContactTri, sphere(0.2f, 0.2f, 1, 0.5f), &st, &ss));
    EXPECT_TRUE(sameRecord(rt, st));
    EXPECT_TRUE(sameRecord(rc, ss));

    // Through the slots: the capsule's own record.
    KzGeomCapsule gc(capsule(v(0, 0, 0.3f), v(1, 0, 0.3f), 0.5f));
    KzGeomTriangle gt(kBig);
    ClosestPointResult own = untouched();
    EXPECT_TRUE(gc.calcContact(&gt, &own));
    EXPECT_TRUE(near(own.normal, v(0, 0, -1)));
    own = untouched();
    EXPECT_TRUE(gt.calcContact(&gc, &own));
    EXPECT_TRUE(near(own.normal, v(0, 0, 1)));
}

TEST(KzTriangleShapeContact, Rays) {
    // 0.1 above the interior, pointing down, every edge 5 or more away:
    // pushed back out the way it came.
    const KzTriangle wide{v(-20, -20, 0), v(40, -20, 0), v(-20, 40, 0)};
    ClosestPointResult r = untouched();
    f32 t = -1;
    EXPECT_TRUE(calcContactTriangleRay(wide, KzRay{v(0, 0, 0.1f), v(0, 0, -1)}, &r, &t));
    EXPECT_TRUE(isRecord(r, v(0, 0, 0), v(0, 0, -1), -0.1f, 0, true));
    EXPECT_NEAR(t, 0.1f, 1e-6f);

    // From far above, the edge nearer than the travel: the depth towards
    // the edge that leaves out the vertex of smallest weight (p1).
    r = untouched();
    EXPECT_TRUE(calcContactTriangleRay(kTriangleShapeContactTri, KzRay{v(0.1f, 0.4f, 5), v(0, 0, -1)}, &r, &t));
    EXPECT_TRUE(isRecord(r, v(0, 0.4f, 0), v(-1, 0, 0), -0.1f, 0, true, 1e-5f));

    // Pointing away: no crossing, the point contact of its origin.
    r = untouched();
    ClosestPointResult p = untouched();
    t = -1;
    EXPECT_EQ(calcContactTriangleRay(kTriangleShapeContactTri, KzRay{v(0.2f, 0.2f, 1), v(0, 0, 1)}, &r, &t),
              calcContactTrianglePoint(kTriangleShapeContactTri, v(0.2f, 0.2f, 1), &p));
    EXPECT_TRUE(sameRecord(r, p));
    EXPECT_EQ(t, 0.0f);

    // Passing beyond vertex p0: the ray's point nearest p0, normal at p0.
    r = untouched();
    EXPECT_FALSE(calcContactTriangleRay(kTriangleShapeContactTri, KzRay{v(-1, -1, 1), v(0, 0, -1)}, &r, &t));
    EXPECT_TRUE(isRecord(r, v(-1, -1, 0), v(std::sqrt(0.5f), std::sqrt(0.5f), 0), std::sqrt(2.0f), 0, false));

    // The ray's slot reports its parameter only.
    KzGeomRay gr;
    gr.mRay = KzRay{v(0.2f, 0.2f, 3), v(0, 0, -1)};
    KzGeomTriangle gt(kTriangleShapeContactTri);
    ClosestPointResult own = untouched();
    EXPECT_TRUE(gr.calcContact(&gt, &own));
    EXPECT_TRUE(isRecord(own, v(0, 0, 0), v(0, 0, 0), 0, 3, true));
}

TEST(KzTriangleShapeContact, AxisAlignedBox) {
    const KzAABB cube = box(v(-1, -1, -1), v(1, 1, 1));
    // Horizontal, 0.1 below the top face, corners inside.
    const KzTriangle under{v(-0.5f, 0.9f, -0.5f), v(-0.5f, 0.9f, 0.5f), v(0.5f, 0.9f, 0)};
    ClosestPointResult rt = untouched(), rb = untouched();
    EXPECT_TRUE(calcContactTriangleAABB(under, cube, &rt, &rb));
    EXPECT_TRUE(isRecord(rt, under.p0, v(0, -1, 0), -0.1f, 0, true, 1e-5f));
    EXPECT_TRUE(isRecord(rb, v(-0.5f, 1, -0.5f), v(0, 1, 0), -0.1f, 0, true, 1e-5f));

    // Lying exactly on the top face: a zero gap counts as apart, and the
    // closest points answer at distance 0, hit.
    const KzTriangle onTop{v(-0.5f, 1, -0.5f), v(-0.5f, 1, 0.5f), v(0.5f, 1, 0)};
    rt = untouched();
    rb = untouched();
    EXPECT_TRUE(calcContactTriangleAABB(onTop, cube, &rt, &rb));
    EXPECT_EQ(rt.distance, 0.0f);
    EXPECT_EQ(rb.hit, 1);

    // Apart, the plane's point outside the triangle: the edge decides.
    const KzTriangle beside{v(2, -3, -3), v(2, -3, 3), v(2, -2, 0)};
    rt = untouched();
    rb = untouched();
    EXPECT_FALSE(calcContactTriangleAABB(beside, cube, &rt, &rb));
    EXPECT_TRUE(isRecord(rb, v(1, -1, 0), v(std::sqrt(0.5f), -std::sqrt(0.5f), 0), std::sqrt(2.0f), 0, false, 1e-5f));
    EXPECT_TRUE(near(rt.point, v(2, -2, 0), 1e-5f));
    EXPECT_TRUE(near(rt.normal, -rb.normal));

    // A sliver beside a box that crosses its plane: the plane's point lies
    // beyond vertex p1, but edge p1-p2 is nearer than p1 itself.
    const KzTriangle sliver{v(1.68707f, -0.44114f, 1.03046f), v(1.39704f, -0.270222f, 0.878145f),
                            v(0.539603f, 0.0158378f, -1.34321f)};
    const KzAABB near2 = box(v(0.236452f, 0.227299f, -0.307013f), v(1.33598f, 0.774185f, 0.429517f));
    rt = untouched();
    rb = untouched();
    EXPECT_FALSE(calcContactTriangleAABB(sliver, near2, &rt, &rb));
    const f32 edgeDistance = std::sqrt(sqDistanceAABBSegment(near2, KzLineSegment{sliver.p1, sliver.p2}, nullptr));
    EXPECT_NEAR(rt.distance, edgeDistance, 1e-4f);
    EXPECT_LT(rt.distance, (sliver.p1 - v(1.33598f, 0.227299f, 0.429517f)).length());
    EXPECT_NEAR((rb.point - rt.point).length(), rt.distance, 1e-4f);
}

TEST(KzTriangleShapeContact, OrientedBoxMatchesItsFrame) {
    // A box turned 90 degrees about y and moved to (5, 0, 0).
    KzOBB o;
    o.coord = KzMatrix::identity();
    o.coord.m[0][0] = 0;
    o.coord.m[0][2] = -1;
    o.coord.m[2][0] = 1;
    o.coord.m[2][2] = 0;
    o.coord.m[3][0] = 5;
    o.extent = v(1, 1, 1);
    const KzTriangle local{v(-0.5f, 0.9f, -0.5f), v(-0.5f, 0.9f, 0.5f), v(0.5f, 0.9f, 0)};
    const KzTriangle world{o.coord.transformPoint(local.p0), o.coord.transformPoint(local.p1),
                           o.coord.transformPoint(local.p2)};
    ClosestPointResult lt = untouched(), lb = untouched(), wt = untouched(), wb = untouched();
    EXPECT_EQ(calcContactTriangleOBB(world, o, &wt, &wb),
              calcContactTriangleAABB(local, box(v(-1, -1, -1), v(1, 1, 1)), &lt, &lb));
    EXPECT_NEAR(wt.distance, lt.distance, 1e-5f);
    EXPECT_TRUE(near(wb.point, o.coord.transformPoint(lb.point), 1e-5f));
    EXPECT_TRUE(near(wt.normal, v(0, -1, 0), 1e-5f));

    KzGeomOBB gb(o);
    KzGeomTriangle gt(world);
    ClosestPointResult own = untouched();
    EXPECT_TRUE(gb.calcContact(&gt, &own));
    EXPECT_TRUE(near(own.normal, v(0, 1, 0), 1e-5f));
}
