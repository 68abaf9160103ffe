// Two-body sweeps of spheres and capsules, and the disc crossing of a
// segment that is only a point.
#include "engine/geometry/KzTwoBodySweep.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/geometry/KzGeomShapes.h"
#include "tests/engine/geometry/GeomTestUtil.h"

using namespace geomtest;

namespace {

KzCapsule twoBodySweepPost(f32 x) { return capsule(v(x, 0, 0), v(x, 2, 0), 0.5f); }

}  // namespace

TEST(KzTwoBodySweep, SpheresBothMoving) {
    const KzSphere a = sphere(0, 0, 0, 0.5f);
    const KzSphere b = sphere(10, 0, 0, 0.5f);
    struct Case {
        const char* what;
        KzVector3 ma;
        KzVector3 mb;
        f32 t;  // -1: no hit
    };
    const Case cases[] = {
        {"head on", v(5, 0, 0), v(-5, 0, 0), 0.9f},
        {"entering root exactly at the end", v(4.5f, 0, 0), v(-4.5f, 0, 0), 1},
        {"entering root beyond the end", v(4, 0, 0), v(-4, 0, 0), -1},
        {"the same motion", v(3, 0, 0), v(3, 0, 0), -1},
        {"across the line between them", v(0, 5, 0), v(0, -5, 0), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        f32 t = -7;
        ClosestPointResult ra = untouched();
        ClosestPointResult rb = untouched();
        const bool hit = sweepBothSphereSphere(a, b, c.ma, c.mb, &t, &ra, &rb);
        EXPECT_EQ(hit, c.t >= 0);
        if (!hit) {
            EXPECT_EQ(ra.hit, 0);  // a miss clears the hits
            EXPECT_EQ(rb.hit, 0);
            continue;
        }
        EXPECT_NEAR(t, c.t, 1e-5f);
        // Each record sits on its own sphere, moved by t times its motion,
        // its normal pointing away from the other sphere.
        const f32 at = c.ma.x * c.t + 0.5f;
        EXPECT_TRUE(isRecord(ra, v(at, 0, 0), v(-1, 0, 0), 0, c.t, true, 1e-4f));
        EXPECT_TRUE(isRecord(rb, v(at, 0, 0), v(1, 0, 0), 0, c.t, true, 1e-4f));
    }
}

TEST(KzTwoBodySweep, SpheresWithOneOrBothStill) {
    const KzSphere a = sphere(0, 0, 0, 1);
    const KzSphere b = sphere(5, 0, 0, 1);
    f32 t = -7;
    ClosestPointResult ra = untouched();
    ClosestPointResult rb = untouched();
    // Only one moves: the one-body sweep, whose travel is a length.
    EXPECT_TRUE(sweepBothSphereSphere(a, b, v(10, 0, 0), v(0.01f, 0, 0), &t, &ra, &rb));
    EXPECT_FLOAT_EQ(t, 3);
    EXPECT_FLOAT_EQ(ra.param, 3);
    EXPECT_TRUE(sweepBothSphereSphere(a, b, v(0, 0, 0), v(-10, 0, 0), &t, &ra, &rb));
    EXPECT_FLOAT_EQ(t, 3);
    EXPECT_FLOAT_EQ(rb.param, 3);
    // Both shorter than about 0.0316: the contact test decides, t 0.
    t = -7;
    EXPECT_FALSE(sweepBothSphereSphere(a, b, v(0.03f, 0, 0), v(-0.03f, 0, 0), &t, nullptr, nullptr));
    EXPECT_EQ(t, 0.0f);
    EXPECT_TRUE(sweepBothSphereSphere(a, sphere(1.5f, 0, 0, 1), v(0.03f, 0, 0), v(0, 0, 0), &t, &ra, nullptr));
    EXPECT_LT(ra.distance, 0.0f);
}

TEST(KzTwoBodySweep, SphereAndCapsule) {
    // The sphere at height 1 runs into the post from the side, each moving 2
    // towards the other: the gap of 3 closes at t = 0.75, at x = 2.
    const KzSphere ball = sphere(0, 1, 0, 0.5f);
    for (int order = 0; order < 2; ++order) {
        SCOPED_TRACE(order == 0 ? "sphere first" : "capsule first");
        f32 t = -7;
        ClosestPointResult rs = untouched();
        ClosestPointResult rc = untouched();
        const bool hit = order == 0 ? sweepBothSphereCapsule(ball, twoBodySweepPost(4), v(2, 0, 0), v(-2, 0, 0), &t, &rs, &rc)
                                    : sweepBothCapsuleSphere(twoBodySweepPost(4), ball, v(-2, 0, 0), v(2, 0, 0), &t, &rc, &rs);
        ASSERT_TRUE(hit);
        EXPECT_NEAR(t, 0.75f, 1e-4f);
        EXPECT_TRUE(isRecord(rs, v(2, 1, 0), v(1, 0, 0), 0, 0.75f, true, 1e-3f));
        EXPECT_TRUE(isRecord(rc, v(2, 1, 0), v(-1, 0, 0), 0, 0.75f, true, 1e-3f));
        // Running apart: false, hits cleared.
        const bool apart = order == 0 ? sweepBothSphereCapsule(ball, twoBodySweepPost(4), v(-2, 0, 0), v(2, 0, 0), &t, &rs, &rc)
                                      : sweepBothCapsuleSphere(twoBodySweepPost(4), ball, v(2, 0, 0), v(-2, 0, 0), &t, &rc, &rs);
        EXPECT_FALSE(apart);
        EXPECT_EQ(rs.hit, 0);
        EXPECT_EQ(rc.hit, 0);
    }
    // The same motion for both: no relative motion, the one-body sweep's
    // contact test decides with t = 0.
    f32 t = -7;
    EXPECT_FALSE(sweepBothSphereCapsule(ball, twoBodySweepPost(4), v(1, 0, 0), v(1, 0, 0), &t, nullptr, nullptr));
    EXPECT_TRUE(sweepBothSphereCapsule(ball, twoBodySweepPost(0.9f), v(1, 0, 0), v(1, 0, 0), &t, nullptr, nullptr));
    EXPECT_EQ(t, 0.0f);
}

TEST(KzTwoBodySweep, TwoCapsules) {
    f32 t = -7;
    ClosestPointResult ra = untouched();
    ClosestPointResult rb = untouched();
    // A gap of 3 closed by 4: the cast stops within its reach of contact,
    // no later than t = 0.75; the records are the contact of the capsules
    // moved to t.
    ASSERT_TRUE(sweepBothCapsuleCapsule(twoBodySweepPost(0), twoBodySweepPost(4), v(2, 0, 0), v(-2, 0, 0), &t, &ra, &rb));
    EXPECT_GT(t, 0.4f);
    EXPECT_LE(t, 0.75f + 1e-5f);
    EXPECT_NEAR(ra.point.x, 2 * t + 0.5f, 1e-4f);
    EXPECT_NEAR(rb.point.x, 4 - 2 * t - 0.5f, 1e-4f);
    EXPECT_NEAR(ra.normal.x, 1, 1e-4f);
    EXPECT_TRUE(ra.param == t && rb.param == t && ra.distance == 0 && ra.hit == 1);
    EXPECT_FALSE(sweepBothCapsuleCapsule(twoBodySweepPost(0), twoBodySweepPost(4), v(-2, 0, 0), v(2, 0, 0), &t, &ra, &rb));
    // A short relative motion (squared length below 0.75) still finds the
    // contact, whichever way it runs: a gap of 0.3 closed by 0.4.
    for (const f32 dir : {1.0f, -1.0f}) {
        SCOPED_TRACE(dir);
        ASSERT_TRUE(sweepBothCapsuleCapsule(twoBodySweepPost(0), twoBodySweepPost(dir * 1.3f), v(dir * 0.2f, 0, 0), v(dir * -0.2f, 0, 0), &t,
                                            &ra, &rb));
        EXPECT_NEAR(t, 0.75f, 1e-4f);
        EXPECT_NEAR(ra.point.x, dir * 0.65f, 1e-4f);
    }
    EXPECT_FALSE(sweepBothCapsuleCapsule(twoBodySweepPost(0), twoBodySweepPost(1.3f), v(0.1f, 0, 0), v(-0.1f, 0, 0), &t, &ra, &rb));
    // Touching at the start: t 0 and the contact test's records.
    EXPECT_TRUE(sweepBothCapsuleCapsule(twoBodySweepPost(0), twoBodySweepPost(0.9f), v(0, 0, 0), v(1, 0, 0), &t, &ra, &rb));
    EXPECT_EQ(t, 0.0f);
    EXPECT_NEAR(ra.distance, -0.1f, 1e-5f);
}

TEST(KzTwoBodySweep, ObjectsReachTheTwoBodySweepsThroughTheirSlots) {
    KzGeomCapsule a(twoBodySweepPost(0));
    KzGeomCapsule b(twoBodySweepPost(4));
    KzGeomSphere ball(sphere(4, 1, 0, 0.5f));
    KzGeomLineSweptSphere swept;
    swept.mCapsule.assign(capsule(v(0, 1, 0), v(2, 1, 0), 0.5f));
    ClosestPointResult own = untouched();
    ClosestPointResult other = untouched();
    ClosestPointResult direct = untouched();
    // Capsule against capsule and against sphere.
    EXPECT_TRUE(a.sweepBoth(&b, v(2, 0, 0), v(-2, 0, 0), &own, &other));
    sweepBothCapsuleCapsule(twoBodySweepPost(0), twoBodySweepPost(4), v(2, 0, 0), v(-2, 0, 0), nullptr, &direct, nullptr);
    EXPECT_TRUE(sameRecord(own, direct));
    EXPECT_TRUE(a.sweepBoth(&ball, v(2, 0, 0), v(-2, 0, 0), &own, &other));
    EXPECT_NEAR(own.param, 0.75f, 1e-4f);
    // Sphere against capsule; the swept sphere moves its own p1 - p0
    // whatever it is given.
    EXPECT_TRUE(ball.sweepBoth(&a, v(-2, 0, 0), v(2, 0, 0), &own, &other));
    EXPECT_NEAR(own.param, 0.75f, 1e-4f);
    EXPECT_TRUE(swept.sweepBoth(&b, v(0, 50, 0), v(-2, 0, 0), &own, &other));
    EXPECT_NEAR(own.param, 0.75f, 1e-4f);
    EXPECT_NEAR(own.point.x, 2, 1e-3f);
}

TEST(KzTwoBodySweep, SegmentWithoutLengthCrossesADiscAsItsPoint) {
    const KzPlane ground = plane(0, 1, 0, 0);
    const KzVector3 centre = v(0, 0, 0);
    f32 t = -7;
    KzVector3 point;
    EXPECT_TRUE(intersectLineSegmentDisc(KzLineSegment{v(0.5f, 0, 0), v(0.5f, 0, 0)}, ground, centre, 1, &t, &point,
                                         1.1920929e-7f));
    EXPECT_EQ(t, 0.0f);
    EXPECT_TRUE(near(point, v(0.5f, 0, 0)));
    EXPECT_FALSE(isHitLineSegmentDisc(KzLineSegment{v(0.5f, 0.1f, 0), v(0.5f, 0.1f, 0)}, ground, centre, 1));
    EXPECT_FALSE(isHitLineSegmentDisc(KzLineSegment{v(1.5f, 0, 0), v(1.5f, 0, 0)}, ground, centre, 1));
    // A segment ending exactly on the plane still crosses it.
    EXPECT_TRUE(isHitLineSegmentDisc(KzLineSegment{v(0.5f, 1, 0), v(0.5f, 0, 0)}, ground, centre, 1));
}
