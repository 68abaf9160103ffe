// The geometry objects' bounds, supports, centres, scale, translate and
// transform, and the circumscribed sphere of a triangle.
#include <gtest/gtest.h>

#include "engine/core/KzMatrix.h"
#include "engine/geometry/KzGeomShapes.h"
#include "tests/engine/geometry/GeomTestUtil.h"

using namespace geomtest;

namespace {

// A quarter turn about y (local x is world -z) placed at `at`.
KzMatrix quarterTurn(const KzVector3& at) {
    KzMatrix m = KzMatrix::identity();
    m.m[0][0] = 0;
    m.m[0][2] = -1;
    m.m[2][0] = 1;
    m.m[2][2] = 0;
    m.m[3][0] = at.x;
    m.m[3][1] = at.y;
    m.m[3][2] = at.z;
    return m;
}

::testing::AssertionResult isBox(const KzAABB& b, const KzVector3& lo, const KzVector3& hi) {
    auto a = near(b.minpos, lo);
    if (!a) return a << " (minpos)";
    auto c = near(b.maxpos, hi);
    if (!c) return c << " (maxpos)";
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST(KzGeomObjects, BoundsAndEmptiness) {
    KzAABB b;
    KzVector3 s;
    KzGeomSphere ball(sphere(1, 0, 0, 2));
    EXPECT_TRUE(isBox(*ball.getAABB(&b), v(-1, -2, -2), v(3, 2, 2)));  // no margin added
    ball.getBoundingSphere(&s);
    EXPECT_EQ(s.w, 2.0f);
    EXPECT_FALSE(ball.isEmpty());
    EXPECT_TRUE(KzGeomSphere(sphere(0, 0, 0, 1e-8f)).isEmpty());

    KzGeomCapsule cap(capsule(v(0, 0, 0), v(4, 2, 0), 1));
    EXPECT_TRUE(isBox(*cap.getAABB(&b), v(-1, -1, -1), v(5, 3, 1)));
    cap.getBoundingSphere(&s);
    EXPECT_TRUE(near(KzVector3(s.x, s.y, s.z), v(2, 1, 0)));
    EXPECT_FLOAT_EQ(s.w, std::sqrt(20.0f) / 2 + 1);

    KzGeomOBB obb;
    obb.mOBB.coord = quarterTurn(v(10, 0, 0));
    obb.mOBB.extent = v(1, 2, 3);
    EXPECT_TRUE(isBox(*obb.getAABB(&b), v(7, -2, -1), v(13, 2, 1)));
    obb.getBoundingSphere(&s);
    EXPECT_FLOAT_EQ(s.w, std::sqrt(14.0f));

    KzGeomAABB box(v(0, 0, 0), v(2, 4, 4));
    box.getBoundingSphere(&s);
    EXPECT_TRUE(near(KzVector3(s.x, s.y, s.z), v(1, 2, 2)));
    EXPECT_FLOAT_EQ(s.w, 3.0f);

    KzGeomLineSegment seg(KzLineSegment{v(2, 0, 0), v(0, 3, -1)});
    EXPECT_TRUE(isBox(*seg.getAABB(&b), v(0, 0, -1), v(2, 3, 0)));
    EXPECT_FALSE(seg.isEmpty());
    EXPECT_TRUE(KzGeomLineSegment(KzLineSegment{v(1, 1, 1), v(1, 1, 1.0001f)}).isEmpty());

    KzGeomTriangle tri(KzTriangle{v(0, 0, 0), v(4, 0, 0), v(0, 3, 0)});
    EXPECT_TRUE(isBox(*tri.getAABB(&b), v(0, 0, 0), v(4, 3, 0)));
    tri.getBoundingSphere(&s);
    EXPECT_TRUE(near(KzVector3(s.x, s.y, s.z), v(2, 1.5f, 0)));  // the hypotenuse's midpoint
    EXPECT_FLOAT_EQ(s.w, 2.5f);
    EXPECT_FALSE(tri.isEmpty());
    struct Empty {
        const char* what;
        KzTriangle t;
        bool empty;
    };
    const Empty empties[] = {
        {"a short edge", {v(0, 0, 0), v(0.0001f, 0, 0), v(0, 5, 0)}, true},
        {"long, nearly parallel edges", {v(0, 0, 0), v(1000, 0.0001f, 0), v(2000, 0, 0)}, true},
        {"a small area", {v(0, 0, 0), v(0.01f, 0, 0), v(0, 0.01f, 0)}, true},
        {"a thin but real triangle", {v(0, 0, 0), v(10, 0, 0), v(5, 0.01f, 0)}, false},
    };
    for (const Empty& e : empties) EXPECT_EQ(KzGeomTriangle(e.t).isEmpty(), e.empty) << e.what;

    KzGeomCylinder cyl;
    cyl.mCylinder = {v(0, 0, 0), v(0, 2, 0), 1};
    EXPECT_TRUE(isBox(*cyl.getAABB(&b), v(-1, -1, -1), v(1, 3, 1)));

    KzGeomAABB4 boxes;
    KzGeomLineSegment4 segs;
    for (int r = 0; r < 6; ++r) {
        for (int i = 0; i < 4; ++i) {
            boxes.mAABB4.row[r][i] = static_cast<f32>(r < 3 ? -i : i + 1);
            segs.mLineSegment4.row[r][i] = static_cast<f32>(r < 3 ? i : -i);
        }
    }
    EXPECT_TRUE(isBox(*boxes.getAABB(&b), v(-3, -3, -3), v(4, 4, 4)));
    boxes.getBoundingSphere(&s);
    EXPECT_FLOAT_EQ(s.w, std::sqrt(3.0f) * 3.5f);
    EXPECT_TRUE(isBox(*segs.getAABB(&b), v(-3, -3, -3), v(3, 3, 3)));  // both ends' blocks count

    // The line, ray and planes keep the defaults.
    KzGeomLine line;
    line.mLine = {v(50, 50, 50), v(1, 0, 0)};
    EXPECT_TRUE(isBox(*line.getAABB(&b), v(-1, -1, -1), v(1, 1, 1)));
    line.getBoundingSphere(&s);
    EXPECT_EQ(s.w, 1.0f);
    EXPECT_TRUE(near(KzVector3(s.x, s.y, s.z), v(0, 0, 0)));
    KzGeomPlane pl;
    EXPECT_TRUE(isBox(*pl.getAABB(&b), v(-1, -1, -1), v(1, 1, 1)));
}

TEST(KzGeomObjects, SupportsAndCentres) {
    KzVector3 o;
    KzGeomSphere ball(sphere(1, 0, 0, 2));
    EXPECT_TRUE(near(*ball.getSupport(&o, v(0, 2, 0)), v(1, 4, 0)));  // d is not normalised
    EXPECT_TRUE(near(*ball.getCenter(&o), v(1, 0, 0)));

    KzGeomCapsule cap(capsule(v(0, 0, 0), v(0, 4, 0), 1));
    EXPECT_TRUE(near(*cap.getSupport(&o, v(1, 0, 0)), v(1, 4, 0)));  // a tie takes p1
    EXPECT_TRUE(near(*cap.getSupport(&o, v(0, -1, 0)), v(0, -1, 0)));
    EXPECT_TRUE(near(*cap.getCenter(&o), v(0, 2, 0)));

    KzGeomOBB obb;
    obb.mOBB.coord = quarterTurn(v(10, 0, 0));
    obb.mOBB.extent = v(1, 2, 3);
    EXPECT_TRUE(near(*obb.getSupport(&o, v(0, 1, 1)), v(7, 2, 1)));  // local (-1, +1, 0): x- y+ z-
    EXPECT_TRUE(near(*obb.getSupport(&o, v(0, 0, 0)), v(13, 2, 1)));  // zero: the corner for (1, 1, 1)
    KzGeomOBB singular = obb;
    singular.mOBB.coord.m[1][1] = 0;
    // The identity stands in for the inverse; the corner still goes through coord.
    EXPECT_TRUE(near(*singular.getSupport(&o, v(1, 0, 0)), v(7, 0, -1)));
    EXPECT_TRUE(near(*obb.getCenter(&o), v(10, 0, 0)));

    KzGeomAABB box(v(0, 0, 0), v(2, 4, 4));
    EXPECT_TRUE(near(*box.getSupport(&o, v(1, 0, -1)), v(2, 0, 0)));
    EXPECT_TRUE(near(*box.getCenter(&o), v(1, 2, 2)));

    KzGeomLineSegment seg(KzLineSegment{v(2, 0, 0), v(0, 3, 0)});
    EXPECT_TRUE(near(*seg.getSupport(&o, v(0, 0, 1)), v(0, 3, 0)));  // a tie takes p1
    EXPECT_TRUE(near(*seg.getSupport(&o, v(1, 0, 0)), v(2, 0, 0)));
    EXPECT_TRUE(near(*seg.getCenter(&o), v(0, 0, 0)));  // the zero vector, not the midpoint

    KzGeomTriangle tri(KzTriangle{v(0, 0, 0), v(4, 0, 0), v(0, 3, 0)});
    EXPECT_TRUE(near(*tri.getSupport(&o, v(0, 0, 1)), v(4, 0, 0)));  // all equal: p1
    EXPECT_TRUE(near(*tri.getSupport(&o, v(0, 1, 0)), v(0, 3, 0)));
    EXPECT_TRUE(near(*tri.getSupport(&o, v(0, 0, 0)), v(4, 0, 0)));  // zero: along (1, 1, 1)
    EXPECT_TRUE(near(*tri.getCenter(&o), v(2, 1.5f, 0)));

    KzGeomCylinder cyl;
    cyl.mCylinder = {v(0, 0, 0), v(0, 2, 0), 1};
    EXPECT_TRUE(near(*cyl.getSupport(&o, v(3, 1, 0)), v(1, 2, 0)));
    EXPECT_TRUE(near(*cyl.getSupport(&o, v(0, 1, 0)), v(0, 2, 0)));  // along the axis: the end itself
    EXPECT_TRUE(near(*cyl.getCenter(&o), v(0, 1, 0)));
}

TEST(KzGeomObjects, MarginSupport) {
    KzGeomSphere ball(sphere(0, 0, 0, 1));
    ball.setMargin(0.5f);
    KzVector3 o;
    EXPECT_TRUE(near(*ball.getMarginSupport(&o, v(0, 3, 0)), v(0, 3.5f, 0)));
    EXPECT_TRUE(near(*ball.getMarginSupportAux(&o, v(0, 0, -2)), v(0, 0, -2.5f)));
    // A zero direction has no unit vector: the support stays on the core shape.
    KzGeomAABB box(v(-1, -1, -1), v(1, 1, 1));
    EXPECT_TRUE(near(*box.getMarginSupport(&o, v(0, 0, 0)), v(-1, -1, -1)));
    EXPECT_TRUE(near(*ball.getMarginSupport(&o, v(0, 0, 0)), v(0, 0, 0)));
}

TEST(KzGeomObjects, ScaleTranslateTransform) {
    KzGeomSphere ball(sphere(1, 2, 0, 1));
    ball.scale(2);
    EXPECT_EQ(ball.mSphere.pos.x, 2.0f);  // the centre moves, scaled about the origin
    EXPECT_EQ(ball.mSphere.radius(), 2.0f);
    ball.translate(v(1, 1, 1));
    EXPECT_TRUE(near(KzVector3(ball.mSphere.pos.x, ball.mSphere.pos.y, ball.mSphere.pos.z), v(3, 5, 1)));
    EXPECT_EQ(ball.mSphere.radius(), 2.0f);

    KzGeomOBB obb;
    obb.mOBB.coord = quarterTurn(v(10, 0, 0));
    obb.mOBB.extent = v(1, 2, 3);
    obb.scale(2);
    EXPECT_TRUE(near(obb.mOBB.extent, v(2, 4, 6)));
    EXPECT_EQ(obb.mOBB.coord.m[3][0], 10.0f);  // only the extent
    obb.translate(v(0, 5, 0));
    EXPECT_EQ(obb.mOBB.coord.m[3][1], 5.0f);

    KzGeomAABB box(v(0, 0, 0), v(1, 1, 1));
    box.scale(3);  // nothing
    EXPECT_TRUE(near(box.mAABB.maxpos, v(1, 1, 1)));
    box.translate(v(1, 0, 0));
    EXPECT_TRUE(near(box.mAABB.maxpos, v(2, 1, 1)));
    KzGeomLineSegment seg(KzLineSegment{v(1, 0, 0), v(2, 0, 0)});
    seg.scale(3);  // nothing
    EXPECT_TRUE(near(seg.mLineSegment.p1, v(2, 0, 0)));
    KzGeomTriangle tri(KzTriangle{v(1, 0, 0), v(0, 1, 0), v(0, 0, 1)});
    tri.scale(2);
    EXPECT_TRUE(near(tri.mTriangle.p2, v(0, 0, 2)));

    // Transforms: the radius takes the largest row length.
    KzMatrix m = quarterTurn(v(0, 0, 0));
    m.m[1][1] = 3;
    KzGeomCapsule src(capsule(v(1, 0, 0), v(0, 1, 0), 1));
    KzGeomCapsule dst;
    dst.transform(&src, m);
    EXPECT_TRUE(near(dst.mCapsule.p0, v(0, 0, -1)));
    EXPECT_TRUE(near(dst.mCapsule.p1, v(0, 3, 0)));
    EXPECT_EQ(dst.mCapsule.r, 3.0f);

    // The oriented box: unit axis rows, the extent takes their lengths.
    KzGeomOBB boxSrc;
    boxSrc.mOBB.coord = KzMatrix::identity();
    boxSrc.mOBB.extent = v(1, 1, 1);
    KzGeomOBB boxDst;
    boxDst.transform(&boxSrc, m);
    EXPECT_TRUE(near(boxDst.mOBB.extent, v(1, 3, 1)));
    EXPECT_FLOAT_EQ(boxDst.mOBB.coord.m[1][1], 1.0f);
    EXPECT_FLOAT_EQ(boxDst.mOBB.coord.m[0][2], -1.0f);
    // A zero row (a squashing matrix from a file) is not divided by: that
    // axis stays unscaled and everything stays finite.
    KzMatrix squash = KzMatrix::identity();
    squash.m[2][2] = 0;
    boxDst.transform(&boxSrc, squash);
    EXPECT_TRUE(near(boxDst.mOBB.extent, v(1, 1, 1)));
    for (u32 r = 0; r < 4; ++r) {
        for (u32 c = 0; c < 4; ++c) EXPECT_TRUE(std::isfinite(boxDst.mOBB.coord.m[r][c])) << r << c;
    }
    EXPECT_EQ(boxDst.mOBB.coord.m[2][2], 0.0f);

    // Boxes, rays and lines do not transform.
    KzGeomAABB before(v(0, 0, 0), v(1, 1, 1));
    KzGeomAABB after(v(5, 5, 5), v(6, 6, 6));
    after.transform(&before, quarterTurn(v(9, 9, 9)));
    EXPECT_TRUE(near(after.mAABB.minpos, v(5, 5, 5)));
}

TEST(KzGeomObjects, CircumscribedSphere) {
    KzVector3 o;
    // A right triangle: the midpoint of the hypotenuse.
    calcTriangleCircumcenter({v(0, 0, 0), v(0, 2, 2), v(2, 0, 0)}, &o);
    EXPECT_TRUE(near(o, v(1, 1, 1)));
    // Three equal points: that point, radius 0.
    calcTriangleCircumsphere({v(3, 3, 3), v(3, 3, 3), v(3, 3, 3)}, &o);
    EXPECT_TRUE(near(KzVector3(o.x, o.y, o.z), v(3, 3, 3)));
    EXPECT_EQ(o.w, 0.0f);
    // A collinear triangle has no circle: the midpoint of p0-p1, with the
    // radius reaching the farthest corner, finite.
    calcTriangleCircumsphere({v(0, 0, 0), v(2, 0, 0), v(10, 0, 0)}, &o);
    EXPECT_TRUE(near(KzVector3(o.x, o.y, o.z), v(1, 0, 0)));
    EXPECT_FLOAT_EQ(o.w, 9.0f);
    // An equilateral triangle: every corner on the sphere.
    const KzTriangle eq{v(0, 0, 0), v(2, 0, 0), v(1, std::sqrt(3.0f), 0)};
    calcTriangleCircumsphere(eq, &o);
    const KzVector3 c(o.x, o.y, o.z);
    for (const KzVector3* p : {&eq.p0, &eq.p1, &eq.p2}) EXPECT_NEAR((*p - c).length(), o.w, 1e-5f);

    KzAABB b;
    calcCapsuleAABB(capsule(v(1, 1, 1), v(1, 1, 1), 2), &b);
    EXPECT_TRUE(isBox(b, v(-1, -1, -1), v(3, 3, 3)));
}

// The value constructors take the type, the default margin and the value
// with every fourth word cleared, but the oriented box's coord rows, which
// are copied as they are.
TEST(KzGeomObjects, ValueConstructorsClearTheFourthWords) {
    const KzVector3 a(1, 2, 3, 5);
    const KzVector3 b(4, 5, 6, 7);
    const KzGeomCylinder cylinder(KzCylinder{a, b, 0.5f});
    EXPECT_EQ(cylinder.getType(), u32(KZ_GEOM_CYLINDER));
    EXPECT_EQ(cylinder.mMargin, 0.04f);
    EXPECT_TRUE(near(cylinder.mCylinder.p0, v(1, 2, 3)));
    EXPECT_TRUE(near(cylinder.mCylinder.p1, v(4, 5, 6)));
    EXPECT_EQ(cylinder.mCylinder.r, 0.5f);

    const KzGeomCapsule cap(KzCapsule{a, b, 0.5f});
    EXPECT_EQ(cap.getType(), u32(KZ_GEOM_CAPSULE));
    EXPECT_TRUE(near(cap.mCapsule.p0, v(1, 2, 3)) && near(cap.mCapsule.p1, v(4, 5, 6)));

    const KzGeomTriangle tri(KzTriangle{a, b, a});
    EXPECT_EQ(tri.getType(), u32(KZ_GEOM_TRIANGLE));
    EXPECT_TRUE(near(tri.mTriangle.p0, v(1, 2, 3)) && near(tri.mTriangle.p1, v(4, 5, 6)));

    KzOBB box;
    box.coord = KzMatrix::identity();
    box.coord.m[3][3] = 9;
    box.extent = KzVector3(1, 2, 3, 4);
    const KzGeomOBB oriented(box);
    EXPECT_EQ(oriented.getType(), u32(KZ_GEOM_OBB));
    EXPECT_EQ(oriented.mOBB.coord.m[3][3], 9.0f);
    EXPECT_TRUE(near(oriented.mOBB.extent, v(1, 2, 3)));
}
