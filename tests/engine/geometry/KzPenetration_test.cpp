#include "engine/geometry/KzPenetration.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/KzMatrix.h"
#include "engine/geometry/KzGeomShapes.h"
#include "tests/engine/geometry/GeomTestUtil.h"

using namespace geomtest;

namespace {

// The push both records must carry: the standing shape's point and n, the
// pushed shape's point and -n, distance -depth, param 0, hit.
::testing::AssertionResult isPush(const ClosestPointResult& standing, const ClosestPointResult& pushed,
                                  const KzVector3& standingPoint, const KzVector3& pushedPoint, const KzVector3& n,
                                  f32 depth, f32 tol = 1e-4f) {
    auto a = isRecord(standing, standingPoint, n, -depth, 0, true, tol);
    if (!a) return a << " (standing record)";
    auto b = isRecord(pushed, pushedPoint, -n, -depth, 0, true, tol);
    if (!b) return b << " (pushed record)";
    return ::testing::AssertionSuccess();
}

bool finite(const ClosestPointResult& r) {
    return std::isfinite(r.point.x) && std::isfinite(r.point.y) && std::isfinite(r.point.z) &&
           std::isfinite(r.normal.x) && std::isfinite(r.normal.y) && std::isfinite(r.normal.z) &&
           std::isfinite(r.distance);
}

const KzAABB CUBE = box(v(-1, -1, -1), v(1, 1, 1));

KzOBB obb(const KzMatrix& coord, const KzVector3& extent) {
    KzOBB b;
    b.coord = coord;
    b.extent = extent;
    return b;
}

}  // namespace

TEST(KzPenetration, SpheresArePushedSidewaysOnly) {
    ClosestPointResult ra = untouched();
    ClosestPointResult rb = untouched();
    // One centre: no direction from the contact, so +X by the sum of the radii.
    ASSERT_TRUE(calcPenetrationSphereSphere(sphere(0, 0, 0, 1), sphere(0, 0, 0, 0.5f), &ra, &rb));
    EXPECT_TRUE(isPush(ra, rb, v(1, 0, 0), v(-0.5f, 0, 0), v(1, 0, 0), 1.5f));

    // Overlapping along (0.6, 0.8, 0): pushed along +X until the centres are
    // 2 apart, not along the contact normal.
    ASSERT_TRUE(calcPenetrationSphereSphere(sphere(0, 0, 0, 1), sphere(0.3f, 0.4f, 0, 1), &ra, &rb));
    const f32 depth = std::sqrt(4.0f - 0.16f) - 0.3f;
    const KzVector3 touch = v(0.3f + depth, 0.4f, 0) * 0.5f;  // midway between the centres at contact
    EXPECT_TRUE(isPush(ra, rb, touch, touch - v(depth, 0, 0), v(1, 0, 0), depth));

    // Apart: the contact result, false.
    ra = untouched();
    rb = untouched();
    EXPECT_FALSE(calcPenetrationSphereSphere(sphere(0, 0, 0, 1), sphere(3, 0, 0, 1), &ra, &rb));
    EXPECT_TRUE(isRecord(ra, v(1, 0, 0), v(1, 0, 0), 1, 0, false));
    EXPECT_TRUE(isRecord(rb, v(2, 0, 0), v(-1, 0, 0), 1, 0, false));
    // Without records only the answer comes back.
    EXPECT_TRUE(calcPenetrationSphereSphere(sphere(0, 0, 0, 1), sphere(0.5f, 0, 0, 1), nullptr, nullptr));
}

TEST(KzPenetration, HorizontalPushDirectionIsAlwaysAHorizontalUnit) {
    const KzCapsule any = capsule(v(0, 0, 0), v(0, 1, 0), 0.5f);  // only p0 (the origin) is read
    struct Case {
        const char* what;
        KzVector3 axis;
        KzVector3 q;
        KzVector3 expected;
    };
    const Case cases[] = {
        {"vertical axis, point on its line", v(0, 2, 0), v(0, 5, 0), v(1, 0, 0)},
        {"lying axis, point above it", v(1, 0, 0), v(0.5f, 1, 0), v(0, 0, -1)},
        {"tilted axis |a.x| > 0.999, point on its line", v(1, 1, 0), v(2, 2, 0), v(-1, 0, 0)},
        // These gave the zero vector, which the capsule push-outs divide by.
        {"short lying axis, point on its line", v(0.5f, 0, 0), v(0.25f, 0, 0), v(0, 0, 1)},
        {"long lying axis, point on its line", v(2, 0, 0), v(1, 0, 0), v(0, 0, 1)},
        {"lying axis, horizontal offset across it", v(1, 0, 0), v(0.5f, 0, 1), v(0, 0, 1)},
        {"lying axis along z, point on its line", v(0, 0, 3), v(0, 0, 1), v(1, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const KzVector3 d = horizontalPushDirection(any, c.axis, c.q);
        EXPECT_TRUE(near(d, c.expected));
        EXPECT_NEAR(d.x * d.x + d.z * d.z, 1.0f, 1e-6f);
    }
}

TEST(KzPenetration, CapsulePushesSpheresSideways) {
    const KzCapsule upright = capsule(v(0, 0, 0), v(0, 2, 0), 0.5f);
    ClosestPointResult rc = untouched();
    ClosestPointResult rs = untouched();

    // On top of the upper end: normal (0, 1, 0) with the centre on the axis'
    // line: pushed along +X until it touches the end sphere.
    ASSERT_TRUE(calcPenetrationCapsuleSphere(upright, sphere(0, 2.3f, 0, 0.5f), &rc, &rs));
    const f32 x = std::sqrt(1.0f - 0.09f);
    const KzVector3 contact = v(x * 0.5f, 2.15f, 0);
    EXPECT_TRUE(isPush(rc, rs, contact, contact - v(x, 0, 0), v(1, 0, 0), x, 1e-3f));

    // A contact that is already horizontal is returned as the contact test
    // gives it.
    ASSERT_TRUE(calcPenetrationCapsuleSphere(upright, sphere(0.8f, 1, 0, 0.5f), &rc, &rs));
    EXPECT_TRUE(isRecord(rc, v(0.5f, 1, 0), v(1, 0, 0), -0.2f, 0, true));
    EXPECT_TRUE(isRecord(rs, v(0.3f, 1, 0), v(-1, 0, 0), -0.2f, 0, true));

    // A short lying capsule with the centre almost on its axis: the contact
    // normal is vertical and the centre counts as on the line. It used to
    // divide by a zero direction; now the sphere leaves across the axis (+Z)
    // until its centre is 1 from the axis.
    ASSERT_TRUE(calcPenetrationCapsuleSphere(capsule(v(0, 0, 0), v(0.5f, 0, 0), 0.5f), sphere(0.25f, 2e-4f, 0, 0.5f),
                                             &rc, &rs));
    EXPECT_TRUE(finite(rc) && finite(rs));
    EXPECT_TRUE(near(rc.normal, v(0, 0, 1), 1e-4f));
    EXPECT_NEAR(rc.distance, -1.0f, 1e-3f);
    EXPECT_TRUE(near(rs.normal, v(0, 0, -1), 1e-4f));

    // A capsule without length is the sphere at p0: one centre gives +X by
    // the sum of the radii.
    ASSERT_TRUE(calcPenetrationCapsuleSphere(capsule(v(0, 0, 0), v(0, 0, 0), 1), sphere(0, 0, 0, 0.5f), &rc, &rs));
    EXPECT_TRUE(isPush(rc, rs, v(1, 0, 0), v(-0.5f, 0, 0), v(1, 0, 0), 1.5f));

    // Apart: false with the contact result.
    EXPECT_FALSE(calcPenetrationCapsuleSphere(upright, sphere(3, 1, 0, 0.5f), &rc, &rs));
    EXPECT_TRUE(isRecord(rc, v(0.5f, 1, 0), v(1, 0, 0), 2, 0, false));
}

TEST(KzPenetration, CapsulesPushCapsulesSideways) {
    const KzCapsule upright = capsule(v(0, 0, 0), v(0, 2, 0), 0.5f);
    ClosestPointResult ra = untouched();
    ClosestPointResult rb = untouched();

    // Lying across the upright one's top: the contact normal is vertical and
    // the contact on the upright axis' line, so the push goes along +X (here
    // along the lying capsule) until its end sphere clears the top.
    ASSERT_TRUE(calcPenetrationCapsuleCapsule(upright, capsule(v(-1, 2.5f, 0), v(1, 2.5f, 0), 0.5f), &ra, &rb));
    const f32 depth = 1.0f + std::sqrt(0.75f);
    const KzVector3 contact = v(std::sqrt(0.75f) * 0.5f, 2.25f, 0);
    EXPECT_TRUE(isPush(ra, rb, contact, contact - v(depth, 0, 0), v(1, 0, 0), depth, 1e-3f));

    // Without length the first is a sphere: it is the one pushed, so the
    // records trade roles (the first's faces -X).
    ASSERT_TRUE(calcPenetrationCapsuleCapsule(capsule(v(0, 2.3f, 0), v(0, 2.3f, 0), 0.5f), upright, &ra, &rb));
    EXPECT_TRUE(near(ra.normal, v(-1, 0, 0), 1e-4f));
    EXPECT_TRUE(near(rb.normal, v(1, 0, 0), 1e-4f));
    // Both without length: two spheres with one centre, +X by the radii.
    ASSERT_TRUE(calcPenetrationCapsuleCapsule(capsule(v(0, 0, 0), v(0, 0, 0), 1), capsule(v(0, 0, 0), v(0, 0, 0), 0.5f),
                                              &ra, &rb));
    EXPECT_TRUE(isPush(ra, rb, v(1, 0, 0), v(-0.5f, 0, 0), v(1, 0, 0), 1.5f));

    // Apart: false with the contact result.
    EXPECT_FALSE(calcPenetrationCapsuleCapsule(upright, capsule(v(3, 0, 0), v(3, 2, 0), 0.5f), &ra, &rb));
    EXPECT_EQ(ra.hit, 0);
    EXPECT_NEAR(ra.distance, 2.0f, 1e-5f);
}

TEST(KzPenetration, BoxesPushCapsulesSideways) {
    // A capsule lying along x over the top of the unit cube, 0.2 into it:
    // the contact normal is vertical and the sideways direction across the
    // axis is +Z; it leaves until the axis is 0.5 from the top edge at z = 1.
    const KzCapsule lying = capsule(v(-0.5f, 1.3f, 0), v(0.5f, 1.3f, 0), 0.5f);
    const KzOBB unit = obb(KzMatrix::identity(), v(1, 1, 1));
    for (bool oriented : {false, true}) {
        SCOPED_TRACE(oriented ? "oriented box" : "box");
        ClosestPointResult rc = untouched();
        ClosestPointResult rb = untouched();
        ASSERT_TRUE(oriented ? calcPenetrationCapsuleOBB(lying, unit, &rc, &rb)
                             : calcPenetrationCapsuleAABB(lying, CUBE, &rc, &rb));
        // The contact lies on the edge y = 1, z = 1, somewhere along x.
        EXPECT_TRUE(isRecord(rb, v(rb.point.x, 1, 1), v(0, 0, 1), -1.4f, 0, true, 1e-3f));
        EXPECT_TRUE(isRecord(rc, v(rb.point.x, 1, -0.4f), v(0, 0, -1), -1.4f, 0, true, 1e-3f));
        EXPECT_LE(std::fabs(rb.point.x), 0.5f + 1e-4f);

        // A horizontal contact is returned as the contact test gives it.
        const KzCapsule beside = capsule(v(1.2f, -0.5f, 0), v(1.2f, 0.5f, 0), 0.5f);
        ASSERT_TRUE(oriented ? calcPenetrationCapsuleOBB(beside, unit, &rc, &rb)
                             : calcPenetrationCapsuleAABB(beside, CUBE, &rc, &rb));
        EXPECT_EQ(rc.normal.y, 0.0f);
        EXPECT_NEAR(rc.distance, -0.3f, 1e-5f);

        // Without length the capsule is the sphere at p0.
        const KzCapsule dot = capsule(v(1.2f, 0, 0), v(1.2f, 0, 0), 0.5f);
        ASSERT_TRUE(oriented ? calcPenetrationCapsuleOBB(dot, unit, &rc, &rb)
                             : calcPenetrationCapsuleAABB(dot, CUBE, &rc, &rb));
        EXPECT_TRUE(isPush(rb, rc, v(1, 0, 0), v(0.7f, 0, 0), v(1, 0, 0), 0.3f));

        // Apart: false.
        const KzCapsule away = capsule(v(3, 0, 0), v(3, 1, 0), 0.5f);
        EXPECT_FALSE(oriented ? calcPenetrationCapsuleOBB(away, unit, &rc, &rb)
                              : calcPenetrationCapsuleAABB(away, CUBE, &rc, &rb));
        EXPECT_EQ(rc.hit, 0);
    }
}

TEST(KzPenetration, NearestSideFaceOfABox) {
    const KzAABB wide = box(v(-2, -1, -1), v(2, 1, 1));
    struct Case {
        const char* what;
        KzAABB b;
        KzVector3 p;
        KzVector3 point;
        KzVector3 normal;
        f32 s;
        bool hit;
    };
    const Case cases[] = {
        {"x face nearer", wide, v(1.5f, 0, 0), v(2, 0, 0), v(1, 0, 0), -0.5f, true},
        {"z face nearer; the closer top face is never taken", wide, v(0, 0.9f, 0.5f), v(0, 0.9f, 1), v(0, 0, 1),
         -0.5f, true},
        {"a tie takes z", CUBE, v(-0.5f, 0, -0.5f), v(-0.5f, 0, -1), v(0, 0, -1), -0.5f, true},
        {"outside: the nearest box point", CUBE, v(3, 0, 0), v(1, 0, 0), v(1, 0, 0), 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClosestPointResult r = untouched();
        nearestSideFaceAABBPoint(c.b, c.p, &r);
        EXPECT_TRUE(isRecord(r, c.point, c.normal, c.s, 0, c.hit));
    }
}

TEST(KzPenetration, BoxesPushSpheresOutOfTheirSides) {
    ClosestPointResult rb = untouched();
    ClosestPointResult rs = untouched();

    // Centre inside, nearest the top face: it still leaves sideways, through
    // the x face of the box grown by the radius.
    ASSERT_TRUE(calcPenetrationAABBSphere(CUBE, sphere(0.5f, 0.9f, 0, 0.25f), &rb, &rs));
    EXPECT_TRUE(isPush(rb, rs, v(1, 0.9f, 0), v(0.25f, 0.9f, 0), v(1, 0, 0), 0.75f));

    // Centre outside, overlapping the +X side: out by 0.3 on its own side.
    ASSERT_TRUE(calcPenetrationAABBSphere(CUBE, sphere(1.2f, 0, 0, 0.5f), &rb, &rs));
    EXPECT_TRUE(isPush(rb, rs, v(1, 0, 0), v(0.7f, 0, 0), v(1, 0, 0), 0.3f));

    // Apart: the contact result.
    rb = untouched();
    EXPECT_FALSE(calcPenetrationAABBSphere(CUBE, sphere(3, 0, 0, 0.5f), &rb, &rs));
    EXPECT_TRUE(isRecord(rb, v(1, 0, 0), v(1, 0, 0), 1.5f, 0, false));
}

TEST(KzPenetration, OrientedBoxPushesSpheresTowardsTheNearestSide) {
    ClosestPointResult rb = untouched();
    ClosestPointResult rs = untouched();
    const KzOBB unit = obb(KzMatrix::identity(), v(1, 1, 1));

    // Overlapping the +X side from outside the cross-section: it leaves on
    // its own side by 0.3; it used to be carried through to the far side
    // (2.7 towards -X).
    ASSERT_TRUE(calcPenetrationOBBSphere(unit, sphere(1.2f, 0, 0, 0.5f), &rb, &rs));
    EXPECT_TRUE(isPush(rb, rs, v(1, 0, 0), v(0.7f, 0, 0), v(1, 0, 0), 0.3f));

    // A box turned a quarter about y (world half sizes 0.5 in x, 2 in z),
    // centred at (10, 0, 0): a centre inside leaves by the nearest point of
    // the outline at its height, here the +X side, not the closer top.
    KzMatrix turned = KzMatrix::identity();
    turned.m[0][0] = 0;
    turned.m[0][2] = -1;
    turned.m[2][0] = 1;
    turned.m[2][2] = 0;
    turned.m[3][0] = 10;
    const KzOBB quarter = obb(turned, v(2, 1, 0.5f));
    ASSERT_TRUE(calcPenetrationOBBSphere(quarter, sphere(10.2f, 0.9f, 1.5f, 0.3f), &rb, &rs));
    EXPECT_TRUE(isPush(rb, rs, v(10.5f, 0.9f, 1.5f), v(9.9f, 0.9f, 1.5f), v(1, 0, 0), 0.6f));

    // Apart: the contact result, false.
    EXPECT_FALSE(calcPenetrationOBBSphere(unit, sphere(3, 0, 0, 0.5f), &rb, &rs));
    EXPECT_EQ(rb.hit, 0);
    EXPECT_NEAR(rb.distance, 1.5f, 1e-5f);
}

TEST(KzPenetration, GeometrySlotsReachThePushOuts) {
    KzGeomSphere ball(sphere(1.2f, 0, 0, 0.5f));
    KzGeomAABB cube(CUBE);
    KzGeomOBB oriented(obb(KzMatrix::identity(), v(1, 1, 1)));
    KzGeomCapsule upright(capsule(v(0, 0, 0), v(0, 2, 0), 0.5f));
    KzGeomSphere other(sphere(1.2f, 0, 0, 0.5f));

    // The sphere's own record is the pushed shape's; the box's the standing one's.
    ClosestPointResult r = untouched();
    EXPECT_TRUE(ball.calcPenetration(&cube, &r));
    EXPECT_TRUE(isRecord(r, v(0.7f, 0, 0), v(-1, 0, 0), -0.3f, 0, true, 1e-4f));
    r = untouched();
    EXPECT_TRUE(ball.calcPenetration(&oriented, &r));
    EXPECT_TRUE(isRecord(r, v(0.7f, 0, 0), v(-1, 0, 0), -0.3f, 0, true, 1e-4f));
    r = untouched();
    EXPECT_TRUE(cube.calcPenetration(&ball, &r));
    EXPECT_TRUE(isRecord(r, v(1, 0, 0), v(1, 0, 0), -0.3f, 0, true, 1e-4f));
    r = untouched();
    EXPECT_TRUE(oriented.calcPenetration(&ball, &r));
    EXPECT_TRUE(isRecord(r, v(1, 0, 0), v(1, 0, 0), -0.3f, 0, true, 1e-4f));

    // Capsule and sphere, from either side: the capsule's record faces +X,
    // the sphere's -X.
    ball.mSphere = sphere(0, 2.3f, 0, 0.5f);
    r = untouched();
    EXPECT_TRUE(upright.calcPenetration(&ball, &r));
    EXPECT_TRUE(near(r.normal, v(1, 0, 0), 1e-4f));
    r = untouched();
    EXPECT_TRUE(ball.calcPenetration(&upright, &r));
    EXPECT_TRUE(near(r.normal, v(-1, 0, 0), 1e-4f));

    // Two spheres: the partner is pushed, so this one's record faces it.
    ball.mSphere = sphere(1.2f, 0, 0, 0.5f);
    other.mSphere = sphere(1.2f, 0, 0, 0.25f);
    r = untouched();
    EXPECT_TRUE(ball.calcPenetration(&other, &r));
    EXPECT_TRUE(isRecord(r, v(1.7f, 0, 0), v(1, 0, 0), -0.75f, 0, true, 1e-4f));

    // Capsules against boxes and capsules: the capsule's record from its own
    // slot, the box's from the box's; a swept sphere uses the capsule's.
    KzGeomCapsule lying(capsule(v(-0.5f, 1.3f, 0), v(0.5f, 1.3f, 0), 0.5f));
    r = untouched();
    EXPECT_TRUE(lying.calcPenetration(&cube, &r));
    EXPECT_TRUE(near(r.normal, v(0, 0, -1), 1e-4f));
    EXPECT_NEAR(r.distance, -1.4f, 1e-3f);
    r = untouched();
    EXPECT_TRUE(lying.calcPenetration(&oriented, &r));
    EXPECT_TRUE(near(r.normal, v(0, 0, -1), 1e-4f));
    r = untouched();
    EXPECT_TRUE(cube.calcPenetration(&lying, &r));
    EXPECT_TRUE(near(r.normal, v(0, 0, 1), 1e-4f));
    r = untouched();
    EXPECT_TRUE(oriented.calcPenetration(&lying, &r));
    EXPECT_TRUE(near(r.normal, v(0, 0, 1), 1e-4f));
    KzGeomLineSweptSphere swept;
    swept.mCapsule.assign(lying.mCapsule);
    r = untouched();
    EXPECT_TRUE(swept.calcPenetration(&cube, &r));
    EXPECT_TRUE(near(r.normal, v(0, 0, -1), 1e-4f));
    KzGeomCapsule across(capsule(v(-1, 2.5f, 0), v(1, 2.5f, 0), 0.5f));
    r = untouched();
    EXPECT_TRUE(upright.calcPenetration(&across, &r));
    EXPECT_TRUE(near(r.normal, v(1, 0, 0), 1e-4f));

    // Kinds without a push-out answer false and write nothing.
    KzGeomTriangle tri(KzTriangle{v(0, 0, 0), v(1, 0, 0), v(0, 0, 1)});
    r = untouched();
    EXPECT_FALSE(tri.calcPenetration(&ball, &r));
    EXPECT_TRUE(isUntouched(r));
}
