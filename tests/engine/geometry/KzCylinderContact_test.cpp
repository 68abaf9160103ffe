// Cylinder against points, spheres, lines, rays, segments and capsules:
// side, caps, rims, the exit of least move from inside, and the cylinder
// without an axis.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/geometry/KzGeomShapes.h"
#include "tests/engine/geometry/GeomTestUtil.h"

using namespace geomtest;

namespace {

const KzCylinder kUpright{v(0, 0, 0), v(0, 2, 0), 1};
const KzCylinder kNoAxis{v(1, 1, 1), v(1, 1, 1), 1};

}  // namespace

TEST(KzCylinderContact, PointInside) {
    struct Case {
        const char* name;
        KzCylinder c;
        KzVector3 q;
        bool inside;
    };
    const Case cases[] = {
        {"middle", kUpright, v(0.5f, 1, 0), true},
        {"on the side", kUpright, v(0, 1.5f, -1), true},
        {"on the top cap", kUpright, v(0.3f, 2, 0.3f), true},
        {"on the bottom cap", kUpright, v(0, 0, 0), true},
        {"beyond the top", kUpright, v(0, 2.01f, 0), false},
        {"below the bottom", kUpright, v(0, -0.01f, 0), false},
        {"outside the side", kUpright, v(0.8f, 1, 0.8f), false},
        {"no axis, within r", kNoAxis, v(1.5f, 1.5f, 1), true},
        {"no axis, beyond r", kNoAxis, v(1, 2.1f, 1), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isHitCylinderPoint(c.c, c.q), c.inside) << c.name;
        KzGeomCylinder g;
        g.mCylinder = c.c;
        EXPECT_EQ(g.isHitPoint(c.q), c.inside) << c.name;
    }
}

TEST(KzCylinderContact, PointContactRegions) {
    struct Case {
        const char* name;
        KzCylinder c;
        KzVector3 q;
        bool inside;
        KzVector3 point;
        KzVector3 normal;
        f32 distance;
    };
    const f32 s5 = std::sqrt(5.0f);
    const Case cases[] = {
        {"side", kUpright, v(3, 1, 0), false, v(1, 1, 0), v(1, 0, 0), 2},
        {"over the cap", kUpright, v(0.5f, 3, 0), false, v(0.5f, 2, 0), v(0, 1, 0), 1},
        {"past the rim", kUpright, v(3, 3, 0), false, v(1, 2, 0), v(2 / s5, 1 / s5, 0), s5},
        {"under the bottom", kUpright, v(0, -2, 0), false, v(0, 0, 0), v(0, -1, 0), 2},
        {"inside, side nearer", kUpright, v(0.5f, 1, 0), true, v(1, 1, 0), v(1, 0, 0), -0.5f},
        {"inside, cap nearer", kUpright, v(0, 1.9f, 0.5f), true, v(0, 2, 0.5f), v(0, 1, 0), -0.1f},
        {"no axis", kNoAxis, v(1, 3, 1), false, v(1, 2, 1), v(0, 1, 0), 1},
    };
    for (const Case& c : cases) {
        ClosestPointResult r = untouched();
        EXPECT_EQ(calcContactCylinderPoint(c.c, c.q, r), c.inside) << c.name;
        EXPECT_TRUE(isRecord(r, c.point, c.normal, c.distance, 0, c.inside)) << c.name;
        KzGeomCylinder g;
        g.mCylinder = c.c;
        ClosestPointResult own = untouched();
        EXPECT_EQ(g.calcContactPoint(c.q, &own), c.inside) << c.name;
        EXPECT_TRUE(sameRecord(own, r)) << c.name;
    }
}

TEST(KzCylinderContact, Sphere) {
    ClosestPointResult rc = untouched(), rs = untouched();
    // Centre exactly r from the side: touching.
    EXPECT_TRUE(calcContactCylinderSphere(kUpright, sphere(2, 1, 0, 1), &rc, &rs));
    EXPECT_TRUE(isRecord(rc, v(1, 1, 0), v(1, 0, 0), 0, 0, true));
    EXPECT_TRUE(isRecord(rs, v(1, 1, 0), v(-1, 0, 0), 0, 0, true));
    // Centred inside: the exit point, the depth less the radius.
    EXPECT_TRUE(calcContactCylinderSphere(kUpright, sphere(0.5f, 1, 0, 0.2f), &rc, &rs));
    EXPECT_TRUE(isRecord(rc, v(1, 1, 0), v(1, 0, 0), -0.7f, 0, true));
    EXPECT_TRUE(isRecord(rs, v(0.3f, 1, 0), v(-1, 0, 0), -0.7f, 0, true));
    // Apart, through the slot.
    KzGeomCylinder g;
    g.mCylinder = kUpright;
    EXPECT_FALSE(g.calcContactSphere(sphere(0, 4, 0, 1), &rc));
    EXPECT_TRUE(isRecord(rc, v(0, 2, 0), v(0, 1, 0), 1, 0, false));
}

TEST(KzCylinderContact, Lines) {
    // Crossing the axis obliquely: the disc crossing is the axis point
    // itself, the normal the zero vector, the depth the radius.
    ClosestPointResult r = untouched();
    f32 t = -1;
    const f32 s = std::sqrt(0.5f);
    EXPECT_TRUE(calcContactCylinderLine(kUpright, KzLine{v(-1, 0, 0), v(s, s, 0)}, &r, &t));
    EXPECT_TRUE(isRecord(r, v(0, 1, 0), v(0, 0, 0), -1, 0, true, 1e-5f));
    EXPECT_NEAR(t, std::sqrt(2.0f), 1e-5f);
    // Parallel to the axis outside the radius: the point contact of its
    // nearest point.
    r = untouched();
    EXPECT_FALSE(calcContactCylinderLine(kUpright, KzLine{v(3, 0, 0), v(0, 1, 0)}, &r, &t));
    EXPECT_EQ(r.hit, 0);
    EXPECT_NEAR(r.distance, 2.0f, 1e-5f);
    EXPECT_TRUE(near(r.normal, v(1, 0, 0)));
}

TEST(KzCylinderContact, Rays) {
    // From inside, up along the axis, 0.5 from the side and from the top
    // cap: the cap wins the tie.
    ClosestPointResult r = untouched();
    f32 t = -1;
    EXPECT_TRUE(calcContactCylinderRay(kUpright, KzRay{v(0.5f, 1.5f, 0), v(0, 1, 0)}, &r, &t));
    EXPECT_TRUE(isRecord(r, v(0.5f, 2, 0), v(0, 1, 0), -0.5f, 0, true, 1e-5f));
    EXPECT_EQ(t, 0.0f);
    // Parallel to the cross-section through the axis: no disc to walk to,
    // the point contact of the ray's nearest point, finite throughout.
    r = untouched();
    EXPECT_TRUE(calcContactCylinderRay(kUpright, KzRay{v(3, 0.5f, 0), v(-1, 0, 0)}, &r, &t));
    EXPECT_TRUE(std::isfinite(r.point.x) && std::isfinite(r.point.y) && std::isfinite(r.distance));
    EXPECT_FLOAT_EQ(t, 3.0f);
    EXPECT_FLOAT_EQ(r.distance, -0.5f);
    // Leaving above the rim: the point contact of its origin.
    r = untouched();
    EXPECT_FALSE(calcContactCylinderRay(kUpright, KzRay{v(3, 5, 0), v(0, 1, 0)}, &r, &t));
    const f32 d = std::sqrt(13.0f);
    EXPECT_TRUE(isRecord(r, v(1, 2, 0), v(2 / d, 3 / d, 0), d, 0, false, 1e-5f));
}

TEST(KzCylinderContact, Segments) {
    // Perpendicular to the axis: exactly the point contact at the segment
    // point nearest the axis.
    const KzLineSegment across{v(3, 1.5f, -1), v(3, 1.5f, 1)};
    ClosestPointResult r = untouched(), p = untouched();
    f32 t = -1;
    EXPECT_FALSE(calcContactCylinderLineSegment(kUpright, across, &r, &t));
    calcContactCylinderPoint(kUpright, v(3, 1.5f, 0), p);
    EXPECT_TRUE(sameRecord(r, p));
    EXPECT_NEAR(t, 1.0f, 1e-6f);

    // Near the top cap, its end s1 hovering 0.2 over the cap inside the
    // rim: the foot of s1 on the cap.
    const KzLineSegment hover{v(1.5f, 2.5f, 0), v(0.7f, 2.2f, 0)};
    r = untouched();
    EXPECT_FALSE(calcContactCylinderLineSegment(kUpright, hover, &r, &t));
    EXPECT_TRUE(isRecord(r, v(0.7f, 2, 0), v(0, 1, 0), 0.2f, 0, false, 1e-5f));
    EXPECT_NEAR(t, (hover.p1 - hover.p0).length(), 1e-5f);

    // Running along the axis through both caps: a fixed unit direction
    // across the axis, the point on the wall, the depth the radius.
    r = untouched();
    EXPECT_TRUE(calcContactCylinderLineSegment(kUpright, KzLineSegment{v(0, -1, 0), v(0, 3, 0)}, &r, &t));
    EXPECT_NEAR(r.normal.length(), 1.0f, 1e-6f);
    EXPECT_NEAR(r.normal.y, 0.0f, 1e-6f);
    EXPECT_NEAR(r.distance, -1.0f, 1e-6f);
    EXPECT_TRUE(near(r.point, v(0, r.point.y, 0) + r.normal));

    // One end inside near the top: it leaves through the top cap.
    r = untouched();
    EXPECT_TRUE(calcContactCylinderLineSegment(kUpright, KzLineSegment{v(0.2f, 1.9f, 0), v(0.2f, 4, 0.3f)}, &r, &t));
    EXPECT_TRUE(isRecord(r, v(0.2f, 2, 0), v(0, 1, 0), -0.1f, 0, true, 1e-5f));
    EXPECT_EQ(t, 0.0f);

    // A cylinder without an axis is the sphere at p0.
    ClosestPointResult q = untouched();
    f32 tq = -2;
    r = untouched();
    const KzLineSegment seg{v(0, 3, 0), v(3, 3, 0)};
    EXPECT_EQ(calcContactCylinderLineSegment(kNoAxis, seg, &r, &t),
              calcContactSphereLineSegment(sphere(1, 1, 1, 1), seg, &q, &tq));
    EXPECT_TRUE(sameRecord(r, q));
    EXPECT_EQ(t, tq);
}

TEST(KzCylinderContact, Capsules) {
    ClosestPointResult rc = untouched(), rk = untouched();
    EXPECT_FALSE(calcContactCylinderCapsule(kUpright, capsule(v(3, 0.5f, 0), v(3, 1.5f, 0), 0.5f), &rc, &rk));
    EXPECT_NEAR(rc.distance, 1.5f, 1e-5f);
    EXPECT_TRUE(near(rc.normal, v(1, 0, 0)));
    EXPECT_NEAR(rc.point.x, 1.0f, 1e-5f);
    EXPECT_NEAR(rk.point.x, 2.5f, 1e-5f);
    EXPECT_TRUE(near(rk.normal, v(-1, 0, 0)));
    EXPECT_EQ(rk.distance, rc.distance);
    // Touching counts.
    EXPECT_TRUE(calcContactCylinderCapsule(kUpright, capsule(v(1.5f, 0.5f, 0), v(1.5f, 1.5f, 0), 0.5f), &rc, &rk));
    EXPECT_NEAR(rc.distance, 0.0f, 1e-6f);
    // Through the slot.
    KzGeomCylinder g;
    g.mCylinder = kUpright;
    KzGeomCapsule k(capsule(v(0, 1, -3), v(0, 1, 3), 0.2f));
    ClosestPointResult own = untouched();
    EXPECT_TRUE(g.calcContact(&k, &own));
    EXPECT_LT(own.distance, 0.0f);
}
