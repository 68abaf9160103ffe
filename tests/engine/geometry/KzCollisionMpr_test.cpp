// Portal refinement sweeps of a moving box: first contact against each
// resting shape, overlap at the start, motions that miss, the limits of the
// motion, the collinear start and the solver's factory.
#include "engine/geometry/KzCollisionMpr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/geometry/KzCollisionGjk.h"
#include "engine/geometry/KzGeomShapes.h"
#include "tests/engine/geometry/GeomTestUtil.h"

using namespace geomtest;

namespace {

const KzAABB COLLISION_MPR_UNIT = box(v(-1, -1, -1), v(1, 1, 1));

KzOBB obb(const KzVector3& centre, f32 angleY, const KzVector3& extent) {
    KzOBB b;
    b.coord = KzMatrix::identity();
    const f32 c = std::cos(angleY), s = std::sin(angleY);
    b.coord.m[0][0] = c;
    b.coord.m[0][2] = -s;
    b.coord.m[2][0] = s;
    b.coord.m[2][2] = c;
    b.coord.m[3][0] = centre.x;
    b.coord.m[3][1] = centre.y;
    b.coord.m[3][2] = centre.z;
    b.extent = extent;
    return b;
}

enum class Other { Sphere, Capsule, Box, Oriented };

struct Shapes {
    KzSphere sphere{};
    KzCapsule capsule{};
    KzAABB aabb{};
    KzOBB oriented{};
};

bool sweepOther(Other kind, const Shapes& s, const KzVector3& motion, f32* distance, ClosestPointResult* rBox,
                ClosestPointResult* rOther) {
    switch (kind) {
        case Other::Sphere: return sweepAABBSphere(COLLISION_MPR_UNIT, s.sphere, motion, distance, rBox, rOther);
        case Other::Capsule: return sweepAABBCapsule(COLLISION_MPR_UNIT, s.capsule, motion, distance, rBox, rOther);
        case Other::Box: return sweepAABBAABB(COLLISION_MPR_UNIT, s.aabb, motion, distance, rBox, rOther);
        case Other::Oriented: return sweepAABBOBB(COLLISION_MPR_UNIT, s.oriented, motion, distance, rBox, rOther);
    }
    return false;
}

}  // namespace

// The unit box moving along +X by 10 against each resting shape: the
// travelled length (not a fraction), the box's normal towards the other and
// the other's back, the contact point on the touching plane.
TEST(KzCollisionMpr, FirstContactOfEachShape) {
    struct Case {
        const char* name;
        Other kind;
        Shapes shapes;
        f32 travel;
        KzVector3 normal;  // of the box
        f32 contactX;
    };
    const f32 edgeTravel = 4.0f - std::sqrt(0.75f);  // a sphere caught by the box's upper edge
    const Case cases[] = {
        {"sphere", Other::Sphere, {sphere(5, 0, 0, 1)}, 3.0f, v(1, 0, 0), 4.0f},
        {"sphere on an edge", Other::Sphere, {sphere(5, 1.5f, 0, 1)}, edgeTravel, v(0.866f, 0.5f, 0), 1 + edgeTravel},
        {"capsule", Other::Capsule, {{}, capsule(v(5, -3, 0), v(5, 3, 0), 1)}, 3.0f, v(1, 0, 0), 4.0f},
        {"box", Other::Box, {{}, {}, box(v(4, -0.5f, -0.5f), v(6, 0.5f, 0.5f))}, 3.0f, v(1, 0, 0), 4.0f},
        {"oriented box on its corner",
         Other::Oriented,
         {{}, {}, {}, obb(v(6, 0, 0), 0.78539816f, v(1, 1, 1))},
         5.0f - std::sqrt(2.0f),
         v(1, 0, 0),
         6.0f - std::sqrt(2.0f)},
    };
    for (const Case& c : cases) {
        ClosestPointResult rBox = untouched(), rOther = untouched();
        f32 distance = -1.0f;
        ASSERT_TRUE(sweepOther(c.kind, c.shapes, v(10, 0, 0), &distance, &rBox, &rOther)) << c.name;
        EXPECT_NEAR(distance, c.travel, 5e-3f) << c.name;
        EXPECT_EQ(rBox.param, distance) << c.name;
        EXPECT_EQ(rOther.param, 0.0f) << c.name;
        EXPECT_EQ(rBox.hit, 1) << c.name;
        EXPECT_EQ(rOther.hit, 1) << c.name;
        EXPECT_EQ(rBox.distance, 0.0f) << c.name;
        EXPECT_TRUE(near(rBox.normal, c.normal, 1e-2f)) << c.name;
        EXPECT_TRUE(near(rOther.normal, -c.normal, 1e-2f)) << c.name;
        EXPECT_NEAR(rOther.point.x, c.contactX, 1e-2f) << c.name;
        EXPECT_NEAR(rBox.point.x, c.contactX, 1e-2f) << c.name;
        // Without outputs only the verdict comes back.
        EXPECT_TRUE(sweepOther(c.kind, c.shapes, v(10, 0, 0), nullptr, nullptr, nullptr)) << c.name;
    }
}

// The box object's sweeps reach the portal search through the generic entry.
TEST(KzCollisionMpr, BoxObjectSweeps) {
    const KzGeomAABB mover(COLLISION_MPR_UNIT);
    const KzGeomSphere s(sphere(5, 0, 0, 1));
    const KzGeomCapsule c(capsule(v(5, -3, 0), v(5, 3, 0), 1));
    const KzGeomAABB b(box(v(4, -0.5f, -0.5f), v(6, 0.5f, 0.5f)));
    const KzGeomOBB o(obb(v(6, 0, 0), 0.78539816f, v(1, 1, 1)));
    const struct {
        const KzGeometry* other;
        f32 travel;
    } cases[] = {{&s, 3.0f}, {&c, 3.0f}, {&b, 3.0f}, {&o, 5.0f - std::sqrt(2.0f)}};
    for (const auto& k : cases) {
        ClosestPointResult r = untouched();
        ASSERT_TRUE(mover.sweep(k.other, v(10, 0, 0), &r)) << k.other->mType;
        EXPECT_NEAR(r.param, k.travel, 5e-3f) << k.other->mType;
        EXPECT_TRUE(near(r.normal, v(1, 0, 0), 1e-2f)) << k.other->mType;
        EXPECT_FALSE(mover.sweep(k.other, v(-10, 0, 0), nullptr)) << k.other->mType;
    }
}

// Shapes already touching answer from the exact test, without a search;
// motions that miss, move away or are negligible answer false and leave
// the records as the exact test wrote them.
TEST(KzCollisionMpr, WrapperOutcomes) {
    const Shapes near{sphere(1.5f, 0, 0, 1)};
    ClosestPointResult rBox = untouched(), rOther = untouched();
    ClosestPointResult exactBox = untouched(), exactOther = untouched();
    f32 distance = -1.0f;
    ASSERT_TRUE(calcContactSphereAABB(near.sphere, COLLISION_MPR_UNIT, &exactOther, &exactBox));
    EXPECT_TRUE(sweepAABBSphere(COLLISION_MPR_UNIT, near.sphere, v(10, 0, 0), &distance, &rBox, &rOther));
    EXPECT_EQ(distance, 0.0f);
    EXPECT_TRUE(sameRecord(rBox, exactBox));
    EXPECT_TRUE(sameRecord(rOther, exactOther));

    struct Miss {
        const char* name;
        Other kind;
        Shapes shapes;
        KzVector3 motion;
    };
    const Miss misses[] = {
        {"moving away", Other::Sphere, {sphere(5, 0, 0, 1)}, v(-10, 0, 0)},
        {"passing beside", Other::Capsule, {{}, capsule(v(5, -3, 5), v(5, 3, 5), 1)}, v(10, 0, 0)},
        {"short of the contact", Other::Box, {{}, {}, box(v(4, -1, -1), v(6, 1, 1))}, v(2.9f, 0, 0)},
        {"negligible motion", Other::Oriented, {{}, {}, {}, obb(v(6, 0, 0), 0.3f, v(1, 1, 1))}, v(3e-4f, 0, 0)},
    };
    for (const Miss& m : misses) {
        ClosestPointResult b = untouched(), o = untouched();
        ClosestPointResult eb = untouched(), eo = untouched();
        f32 exactDistance = -1.0f;
        // The exact test alone, through a zero motion, shows what it writes.
        EXPECT_FALSE(sweepOther(m.kind, m.shapes, v(0, 0, 0), &exactDistance, &eb, &eo)) << m.name;
        distance = -1.0f;
        EXPECT_FALSE(sweepOther(m.kind, m.shapes, m.motion, &distance, &b, &o)) << m.name;
        EXPECT_EQ(distance, -1.0f) << m.name;
        EXPECT_TRUE(sameRecord(b, eb)) << m.name;
        EXPECT_TRUE(sameRecord(o, eo)) << m.name;
    }
}

// Face to face along the motion the first portal vertex is collinear with
// the centres: a contact at exactly the end of the motion is reported, one
// just beyond it is not.
TEST(KzCollisionMpr, ContactAtTheEndOfTheMotion) {
    const KzAABB other = box(v(4, -1, -1), v(6, 1, 1));
    ClosestPointResult rBox = untouched(), rOther = untouched();
    f32 distance = -1.0f;
    ASSERT_TRUE(sweepAABBAABB(COLLISION_MPR_UNIT, other, v(3, 0, 0), &distance, &rBox, &rOther));
    EXPECT_EQ(distance, 3.0f);
    EXPECT_TRUE(isRecord(rBox, v(4, -1, -1), v(1, 0, 0), 0, 3, true));
    EXPECT_TRUE(isRecord(rOther, v(4, -1, -1), v(-1, 0, 0), 0, 0, true));
    EXPECT_FALSE(sweepAABBAABB(COLLISION_MPR_UNIT, other, v(2.999f, 0, 0), &distance, nullptr, nullptr));
}

// The solver itself: both shapes moving (the fraction of the motions), and
// the collinear start whose origin already lies beyond the first vertex.
TEST(KzCollisionMpr, SolverFractions) {
    const KzCollisionMpr mpr(0.001f, 64);
    ClosestPointResult rA = untouched(), rB = untouched();
    ASSERT_TRUE(mpr.sweep(COLLISION_MPR_UNIT, sphere(5, 0, 0, 1), v(2, 0, 0), v(-2, 0, 0), &rA, &rB));
    EXPECT_NEAR(rA.param, 0.75f, 2e-3f);
    EXPECT_EQ(rB.param, rA.param);
    EXPECT_NEAR(rA.point.x, 2.5f, 1e-2f);
    EXPECT_NEAR(rB.point.x, 2.5f, 1e-2f);

    // Overlapping by 0.5 face to face: the origin lies beyond V1, so the
    // step would go back before the start; the contact is at t = 0.
    const KzAABB overlapping = box(v(0.5f, -1, -1), v(2.5f, 1, 1));
    rA = untouched();
    rB = untouched();
    ASSERT_TRUE(mpr.sweep(COLLISION_MPR_UNIT, overlapping, v(1, 0, 0), v(0, 0, 0), &rA, &rB));
    EXPECT_TRUE(isRecord(rA, v(1, -1, -1), v(1, 0, 0), 0, 0, true));
    EXPECT_TRUE(isRecord(rB, v(0.5f, -1, -1), v(-1, 0, 0), 0, 0, true));

    // Coinciding centres give no search direction: no contact is claimed.
    rA = untouched();
    EXPECT_FALSE(mpr.sweep(COLLISION_MPR_UNIT, sphere(0, 0, 0, 0.5f), v(1, 0, 0), v(0, 0, 0), &rA, &rB));
    EXPECT_TRUE(isUntouched(rA));

    // A single pass per loop still ends with an answer inside the motion.
    const KzCollisionMpr once(0.001f, 1);
    rA = untouched();
    ASSERT_TRUE(once.sweep(COLLISION_MPR_UNIT, sphere(5, 1.5f, 0, 1), v(10, 0, 0), v(0, 0, 0), &rA, &rB));
    EXPECT_GE(rA.param, 0.0f);
    EXPECT_LE(rA.param, 1.0f);
    EXPECT_TRUE(std::isfinite(rA.point.x) && std::isfinite(rA.normal.x));
}

// An oriented box whose frame is singular (a flat square) still sweeps: its
// support takes the identity for the direction transform.
TEST(KzCollisionMpr, SingularOrientedBox) {
    KzOBB flat = obb(v(5, 0, 0), 0.0f, v(1, 1, 1));
    flat.coord.m[2][2] = 0.0f;  // z axis collapsed: the square x 4..6, y -1..1 at z 0
    const KzCollisionMpr mpr(0.001f, 64);
    ClosestPointResult rA = untouched(), rB = untouched();
    ASSERT_TRUE(mpr.sweep(COLLISION_MPR_UNIT, flat, v(10, 0, 0), v(0, 0, 0), &rA, &rB));
    EXPECT_NEAR(rA.param, 0.3f, 1e-3f);
    EXPECT_TRUE(near(rA.normal, v(1, 0, 0), 1e-3f));
}

TEST(KzCollisionMpr, SolversFromTheirDescriptors) {
    std::unique_ptr<KzObject> mprObject(KzCollisionMpr::DTI.newInstance());
    ASSERT_NE(mprObject, nullptr);
    EXPECT_STREQ(mprObject->getDTI()->getName(), "KzCollisionMpr");
    auto* mpr = static_cast<KzCollisionMpr*>(mprObject.get());
    EXPECT_EQ(mpr->mTolerance, 0.001f);
    EXPECT_EQ(mpr->mIterationLimit, 64u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(mpr) % 16, 0u);

    std::unique_ptr<KzObject> gjkObject(KzCollisionGjk::DTI.newInstance());
    ASSERT_NE(gjkObject, nullptr);
    auto* gjk = static_cast<KzCollisionGjk*>(gjkObject.get());
    EXPECT_EQ(gjk->mEpsilonSq, 0.002f);
    EXPECT_EQ(gjk->mMaxIteration, 64u);
    EXPECT_EQ(gjk->mEpaTolerance, 0.001f);
    EXPECT_EQ(gjk->mCastTolerance, 0.001f);
}
