// The GJK ray cast over the shape-value pairs: the first contact of a
// moving shape A with a resting shape B, its limits and the support rules.
#include <gtest/gtest.h>

#include "engine/core/KzRect3dCollision.h"
#include "engine/core/KzShapeValues.h"
#include "engine/geometry/KzCollisionGjk.h"
#include "tests/engine/geometry/GeomTestUtil.h"

using namespace geomtest;

namespace {

// A vertical capsule around the origin, radius 0.5 (reaches x = 0.5).
const KzCapsule kCapsule = capsule(v(0, -1, 0), v(0, 1, 0), 0.5f);

KzOBB obbAt(const KzVector3& centre, const KzVector3& extent) {
    KzOBB b;
    b.coord = KzMatrix::identity();
    b.coord.m[3][0] = centre.x;
    b.coord.m[3][1] = centre.y;
    b.coord.m[3][2] = centre.z;
    b.extent = extent;
    return b;
}

struct CastOutcome {
    bool hit;
    ClosestPointResult a, b;
};

template <class A, class B>
CastOutcome castMotion(KzCollisionGjk& gjk, const A& a, const B& b, const KzVector3& motion) {
    KzShapePair<A, B> pair(a, b);
    CastOutcome o{false, untouched(), untouched()};
    o.hit = gjk.cast(pair, -motion, &o.a, &o.b);
    return o;
}

}  // namespace

TEST(KzGjkRayCast, FirstContactOfEachPair) {
    // Every B has its near side 1.5 beyond A along the motion of length 5;
    // the cast stops short by the 0.08 margin and at most the termination
    // distance (the root of 0.002).
    KzCollisionGjk gjk;
    const KzVector3 mx = v(5, 0, 0);
    const KzVector3 my = v(0, -5, 0);
    const KzVector3 x = v(1, 0, 0), y = v(0, -1, 0);
    KzRect3dCollision rect;
    buildRect3dCollision(&rect, v(0, 1, 0), v(0, 0, 0), 2.0f, 2.0f);
    const KzRect3dXZ rectXZ = buildRect3dXz(0.0f, 0.0f, 2.0f, 2.0f, 0.0f);
    const KzCapsule high = capsule(v(0, 2, 0), v(0, 3, 0), 0.5f);
    const KzTriangle wall{v(2, -1, -1), v(2, 1, -1), v(2, 0, 1)};
    const KzAABB cube = box(v(-0.5f, -0.5f, -0.5f), v(0.5f, 0.5f, 0.5f));
    struct Case {
        const char* name;
        CastOutcome o;
        KzVector3 normal;
    } cases[] = {
        {"capsule-sphere", castMotion(gjk, kCapsule, sphere(2.5f, 0, 0, 0.5f), mx), x},
        {"capsule-box", castMotion(gjk, kCapsule, box(v(2, -1, -1), v(3, 1, 1)), mx), x},
        {"capsule-triangle", castMotion(gjk, kCapsule, wall, mx), x},
        {"capsule-capsule", castMotion(gjk, kCapsule, capsule(v(2.5f, -1, 0), v(2.5f, 1, 0), 0.5f), mx), x},
        {"capsule-oriented box", castMotion(gjk, kCapsule, obbAt(v(2.5f, 0, 0), v(0.5f, 1, 1)), mx), x},
        {"capsule-rectangle", castMotion(gjk, high, rect, my), y},
        {"capsule-flat rectangle", castMotion(gjk, high, rectXZ, my), y},
        {"box-triangle", castMotion(gjk, cube, KzTriangle{v(2, -1, -1), v(2, 1, -1), v(2, 0, 1)}, mx), x},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.o.hit) << c.name;
        const f32 travelled = c.o.a.param * 5.0f;
        EXPECT_GT(travelled, 1.5f - 0.08f - 0.046f) << c.name;
        EXPECT_LT(travelled, 1.5f - 0.08f + 1e-4f) << c.name;
        EXPECT_EQ(c.o.b.param, c.o.a.param) << c.name;
        // The normal is the separating direction of the last advance: unit,
        // along the motion's side of B, not yet the exact face normal.
        EXPECT_NEAR(c.o.a.normal.length(), 1.0f, 1e-4f) << c.name;
        EXPECT_GT(c.o.a.normal.dot(c.normal), 0.9f) << c.name;
        EXPECT_TRUE(near(c.o.b.normal, -c.o.a.normal)) << c.name;
        EXPECT_EQ(c.o.a.hit, 1) << c.name;
        EXPECT_EQ(c.o.a.distance, 0.0f) << c.name;
        EXPECT_TRUE(near(c.o.a.point, v(0, 0, 0))) << c.name;
    }
}

TEST(KzGjkRayCast, LimitsOfTheCast) {
    KzCollisionGjk gjk;
    const KzSphere ahead = sphere(2.5f, 0, 0, 0.5f);
    // Already within reach: contact at 0 with zero normals.
    CastOutcome o = castMotion(gjk, kCapsule, sphere(0.9f, 0, 0, 0.5f), v(5, 0, 0));
    ASSERT_TRUE(o.hit);
    EXPECT_EQ(o.a.param, 0.0f);
    EXPECT_TRUE(near(o.a.normal, v(0, 0, 0)));
    EXPECT_TRUE(near(o.b.normal, v(0, 0, 0)));
    // Moving away, or stopping short of B: no contact, records untouched.
    for (const KzVector3& m : {v(-5, 0, 0), v(1, 0, 0), v(0, 5, 0)}) {
        o = castMotion(gjk, kCapsule, ahead, m);
        EXPECT_FALSE(o.hit);
        EXPECT_TRUE(isUntouched(o.a));
        EXPECT_TRUE(isUntouched(o.b));
    }
    // No results asked: the verdict alone.
    KzShapePair<KzCapsule, KzSphere> pair(kCapsule, ahead);
    EXPECT_TRUE(gjk.cast(pair, v(-5, 0, 0), nullptr, nullptr));
    EXPECT_FALSE(gjk.cast(pair, v(5, 0, 0), nullptr, nullptr));
    // An iteration limit of 0 reports contact at the start.
    KzCollisionGjk none(0.002f, 0);
    o = castMotion(none, kCapsule, ahead, v(5, 0, 0));
    ASSERT_TRUE(o.hit);
    EXPECT_EQ(o.a.param, 0.0f);
    // One iteration ends conservatively: short of the full cast's fraction.
    const f32 full = castMotion(gjk, kCapsule, capsule(v(2.5f, -1, 1), v(2.5f, 1, -1), 0.5f), v(5, 0, 0)).a.param;
    KzCollisionGjk one(0.002f, 1);
    o = castMotion(one, kCapsule, capsule(v(2.5f, -1, 1), v(2.5f, 1, -1), 0.5f), v(5, 0, 0));
    ASSERT_TRUE(o.hit);
    EXPECT_GT(o.a.param, 0.0f);
    EXPECT_LE(o.a.param, full + 1e-6f);
    // A cast vector shorter than the termination distance runs along +X
    // with length 1: the fraction is a distance along X.
    o = castMotion(gjk, kCapsule, sphere(-1.5f, 0, 0, 0.5f), v(0, 0, -0.01f));
    ASSERT_TRUE(o.hit);
    EXPECT_GT(o.a.param, 0.5f - 0.08f - 0.046f);
    EXPECT_LT(o.a.param, 0.5f - 0.08f + 1e-4f);
}

TEST(KzGjkRayCast, SupportRules) {
    const KzVector3 zero(0, 0, 0);
    // Zero direction: the triangle and the oriented box lean along (1, 1, 1).
    const KzTriangle t{v(0, 0, 0), v(1, 1, 1), v(-1, 0, 0)};
    EXPECT_TRUE(near(kzgjk::supportOf(t, zero), v(1, 1, 1)));
    EXPECT_TRUE(near(kzgjk::supportOf(obbAt(v(5, 0, 0), v(1, 2, 3)), zero), v(6, 2, 3)));
    // Ties keep the later point.
    const KzCapsule c = capsule(v(0, 0, 0), v(0, 2, 0), 1.0f);
    EXPECT_TRUE(near(kzgjk::supportOf(c, v(1, 0, 0)), v(1, 2, 0)));
    EXPECT_TRUE(near(kzgjk::supportOf(KzTriangle{v(0, 0, 0), v(0, 1, 0), v(0, 2, 0)}, v(1, 0, 0)), v(0, 1, 0)));
    // Boxes: a zero component takes the minimum.
    EXPECT_TRUE(near(kzgjk::supportOf(box(v(-1, -2, -3), v(1, 2, 3)), v(1, 0, -1)), v(1, -2, -3)));
    // Rectangles: the corner by the signs; the flat one keeps its height.
    const KzRect3dXZ flat = buildRect3dXz(0.0f, 0.0f, 2.0f, 4.0f, 7.0f);
    EXPECT_TRUE(near(kzgjk::supportOf(flat, v(1, -1, -1)), v(1, 7, -2)));
    EXPECT_TRUE(near(kzgjk::supportOf(flat, v(-1, 1, 1)), v(-1, 7, 2)));
    KzRect3dCollision rect;
    buildRect3dCollision(&rect, v(0, 1, 0), v(0, 3, 0), 2.0f, 4.0f);
    EXPECT_TRUE(near(kzgjk::supportOf(rect, v(1, 0, 1)), v(1, 3, 2)));
    EXPECT_TRUE(near(kzgjk::supportOf(rect, v(-1, 5, -1)), v(-1, 3, -2)));
    // The pair's point is sA - sB plus the margin along d.
    const KzSphere sa = sphere(0, 0, 0, 1), sb = sphere(5, 0, 0, 2);
    KzShapePair<KzSphere, KzSphere> pair(sa, sb);
    EXPECT_TRUE(near(pair.support(v(1, 0, 0)), v(1, 0, 0) - v(3, 0, 0) + v(0.08f, 0, 0)));
    EXPECT_TRUE(near(pair.mSupportB, v(3, 0, 0)));
}
