// Casts of capsules against spheres, capsules, boxes, oriented boxes,
// triangles and rectangles, and of a box against a triangle.
#include "engine/geometry/KzConvexCast.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/KzMatrix.h"
#include "engine/geometry/KzCollisionGjk.h"
#include "engine/geometry/KzGeomShapes.h"
#include "tests/engine/geometry/GeomTestUtil.h"

using namespace geomtest;

namespace {

// An upright capsule from (x, 0, 0) to (x, 2, 0) of radius 0.5.
KzCapsule post(f32 x) { return capsule(v(x, 0, 0), v(x, 2, 0), 0.5f); }

KzOBB turnedCube(const KzVector3& centre) {
    // Turned 45 degrees about Y: one vertical edge points at -X.
    KzOBB b;
    b.coord = KzMatrix::identity();
    const f32 c = std::sqrt(0.5f);
    b.coord.m[0][0] = c;
    b.coord.m[0][2] = -c;
    b.coord.m[2][0] = c;
    b.coord.m[2][2] = c;
    b.coord.m[3][0] = centre.x;
    b.coord.m[3][1] = centre.y;
    b.coord.m[3][2] = centre.z;
    b.extent = v(1, 1, 1);
    return b;
}

}  // namespace

TEST(KzConvexCast, CapsuleCastsFindTheExactContactOfEachPair) {
    const KzSphere ball = sphere(5, 1.5f, 0, 1);
    const KzCapsule other = post(5);
    const KzAABB block = box(v(3, 0, -1), v(4, 1, 1));
    const KzOBB turned = turnedCube(v(5, 1, 0));
    const KzTriangle wall{v(3, -1, -1), v(3, 3, -1), v(3, -1, 3)};
    const KzVector3 motion = v(10, 0, 0);
    struct Case {
        const char* what;
        bool (*cast)(const KzCapsule&, const void*, const KzVector3&, f32*, ClosestPointResult*,
                     ClosestPointResult*);
        const void* other;
        f32 travel;
        f32 contactX;
    };
    const Case cases[] = {
        {"sphere",
         [](const KzCapsule& c, const void* o, const KzVector3& m, f32* d, ClosestPointResult* a,
            ClosestPointResult* b) { return sweepCapsuleSphere(c, *static_cast<const KzSphere*>(o), m, d, a, b); },
         &ball, 3.5f, 4},
        {"capsule",
         [](const KzCapsule& c, const void* o, const KzVector3& m, f32* d, ClosestPointResult* a,
            ClosestPointResult* b) { return sweepCapsuleCapsule(c, *static_cast<const KzCapsule*>(o), m, d, a, b); },
         &other, 4, 4.5f},
        {"box",
         [](const KzCapsule& c, const void* o, const KzVector3& m, f32* d, ClosestPointResult* a,
            ClosestPointResult* b) { return sweepCapsuleAABB(c, *static_cast<const KzAABB*>(o), m, d, a, b); },
         &block, 2.5f, 3},
        {"oriented box",
         [](const KzCapsule& c, const void* o, const KzVector3& m, f32* d, ClosestPointResult* a,
            ClosestPointResult* b) { return sweepCapsuleOBB(c, *static_cast<const KzOBB*>(o), m, d, a, b); },
         &turned, 5 - std::sqrt(2.0f) - 0.5f, 5 - std::sqrt(2.0f)},
        {"triangle",
         [](const KzCapsule& c, const void* o, const KzVector3& m, f32* d, ClosestPointResult* a,
            ClosestPointResult* b) { return sweepCapsuleTriangle(c, *static_cast<const KzTriangle*>(o), m, d, a, b); },
         &wall, 2.5f, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        f32 travel = -1;
        ClosestPointResult rc = untouched();
        ClosestPointResult ro = untouched();
        ASSERT_TRUE(c.cast(post(0), c.other, motion, &travel, &rc, &ro));
        // A length along the motion, not a fraction.
        EXPECT_NEAR(travel, c.travel, 1e-3f);
        EXPECT_NEAR(rc.param, c.travel, 1e-3f);
        EXPECT_NEAR(rc.point.x, c.contactX, 1e-3f);
        EXPECT_NEAR(rc.normal.x, 1, 1e-3f);
        EXPECT_EQ(rc.hit, 1);
        EXPECT_NEAR(ro.normal.x, -1, 1e-3f);
        // The same pair moving the other way never meets; nor does a motion
        // that stops short of it.
        EXPECT_FALSE(c.cast(post(0), c.other, -motion, nullptr, nullptr, nullptr));
        EXPECT_FALSE(c.cast(post(0), c.other, motion * (c.travel * 0.09f), nullptr, nullptr, nullptr));
        // Already touching: travel 0 and the contact test's records.
        travel = -1;
        EXPECT_TRUE(c.cast(post(c.contactX - 0.49f), c.other, motion, &travel, &rc, nullptr));
        EXPECT_EQ(travel, 0.0f);
        EXPECT_EQ(rc.hit, 1);
    }
}

TEST(KzConvexCast, CapsuleCastMotionLengths) {
    const KzSphere ball = sphere(1.3f, 1, 0, 0.5f);  // 0.3 beside the capsule at x = 0
    f32 travel = -1;
    // Squared length below 0.001 (length 0.03): false even though the gap
    // is smaller than that.
    EXPECT_FALSE(sweepCapsuleSphere(post(0.28f), ball, v(0.03f, 0, 0), &travel, nullptr, nullptr));
    // Below the cast's reach (0.75 squared) the sphere sweep from the start
    // position decides, whichever way the motion runs: a GJK cast would run
    // along +X and miss these.
    const KzSphere above = sphere(0, 3.3f, 0, 0.5f);
    const KzSphere behind = sphere(-1.3f, 1, 0, 0.5f);
    struct Case {
        KzSphere target;
        KzVector3 motion;
        f32 travel;  // -1: no hit
    };
    const Case cases[] = {
        {ball, v(0.5f, 0, 0), 0.3f},
        {behind, v(-0.5f, 0, 0), 0.3f},
        {above, v(0, 0.6f, 0), 0.3f},
        {ball, v(0.2f, 0, 0), -1},
        {ball, v(-0.5f, 0, 0), -1},
    };
    for (const Case& c : cases) {
        travel = -1;
        EXPECT_EQ(sweepCapsuleSphere(post(0), c.target, c.motion, &travel, nullptr, nullptr), c.travel >= 0);
        if (c.travel >= 0) {
            EXPECT_NEAR(travel, c.travel, 1e-4f);
        }
    }
}

TEST(KzConvexCast, CapsuleWithoutAnAxisCastsAsItsFirstSphere) {
    // Below the float epsilon the axis has no direction to measure along.
    for (const f32 length : {0.0f, 1e-8f}) {
        SCOPED_TRACE(length);
        const KzCapsule dot = capsule(v(0, 1, 0), v(0, 1 + length, 0), 0.5f);
        f32 travel = -1;
        ClosestPointResult r = untouched();
        ASSERT_TRUE(sweepCapsuleSphere(dot, sphere(5, 1, 0, 1), v(10, 0, 0), &travel, &r, nullptr));
        EXPECT_NEAR(travel, 3.5f, 1e-4f);
        EXPECT_TRUE(isRecord(r, v(4, 1, 0), v(1, 0, 0), 0, 3.5f, true, 1e-4f));
        ASSERT_TRUE(sweepCapsuleAABB(dot, box(v(3, 0, -1), v(4, 2, 1)), v(10, 0, 0), &travel, &r, nullptr));
        EXPECT_NEAR(travel, 2.5f, 1e-4f);
        EXPECT_TRUE(std::isfinite(r.point.x) && std::isfinite(r.point.y) && std::isfinite(r.point.z));
    }
}

TEST(KzConvexCast, CapsuleAgainstRectangles) {
    KzRectXZ flat{};
    const f32 corners[4][2] = {{0, 0}, {0, 2}, {2, 0}, {2, 2}};
    for (int i = 0; i < 4; ++i) {
        flat.corner[i][0] = corners[i][0];
        flat.corner[i][1] = corners[i][1];
    }
    KzRect planar;
    const f32 size[2] = {2, 2};
    planar.set(v(0, 1, 0), v(1, 0, 1), size);
    const auto cast = [&](int kind, const KzCapsule& c, const KzVector3& m, ClosestPointResult* r, s32* region,
                          bool oneSided) {
        return kind == 0 ? sweepCapsuleRectXZ(c, flat, m, r, region, oneSided)
                         : sweepCapsuleRect(c, planar, m, r, region, oneSided);
    };
    // Flat capsule 0.3 over the square: within the radius but not touching.
    const KzCapsule low = capsule(v(0.5f, 0.3f, 1), v(1.5f, 0.3f, 1), 0.5f);
    for (int kind = 0; kind < 2; ++kind) {
        SCOPED_TRACE(kind == 0 ? "KzRectXZ" : "KzRect");
        // Falling from above onto the face.
        ClosestPointResult r = untouched();
        s32 region = -1;
        ASSERT_TRUE(cast(kind, capsule(v(1, 3, 1), v(1, 5, 1), 0.5f), v(0, -5, 0), &r, &region, true));
        EXPECT_TRUE(isRecord(r, v(1, 0, 1), v(0, -1, 0), 0, 2.5f, true, 1e-4f));
        EXPECT_EQ(region, 0);
        // Leaving the front face with one-sided set: false before any test.
        r = untouched();
        EXPECT_FALSE(cast(kind, low, v(0, 1, 0), &r, &region, true));
        EXPECT_TRUE(isUntouched(r));
        // Within the radius at the start: the horizontal rectangle reports
        // contact at once (region unwritten), the planar one only when the
        // axis touches, so its cast goes on to the sphere sweep.
        r = untouched();
        region = -1;
        EXPECT_TRUE(cast(kind, low, v(0, -1, 0), &r, &region, true));
        if (kind == 0) {
            EXPECT_EQ(region, -1);
            EXPECT_NEAR(r.normal.y, -1, 1e-5f);
            EXPECT_NEAR(r.distance, -0.2f, 1e-5f);
        } else {
            EXPECT_EQ(region, 0);
        }
    }
}

TEST(KzConvexCast, BoxAgainstTriangle) {
    const KzAABB cube = box(v(-0.5f, -0.5f, -0.5f), v(0.5f, 0.5f, 0.5f));
    const KzTriangle wall{v(3, -2, -2), v(3, 4, -2), v(3, -2, 4)};
    f32 travel = -1;
    ClosestPointResult rb = untouched();
    ClosestPointResult rt = untouched();
    ASSERT_TRUE(sweepAABBTriangle(cube, wall, v(10, 0, 0), &travel, &rb, &rt, 1e-4f, 0.001f));
    // The cast stops as the shapes, grown by its 0.08 margin, come within
    // 0.01 of each other: at most 0.09 short of the true 2.5.
    EXPECT_GT(travel, 2.5f - 0.1f);
    EXPECT_LE(travel, 2.5f);
    EXPECT_FLOAT_EQ(rb.param, travel);
    EXPECT_EQ(rt.param, 0.0f);
    EXPECT_EQ(rb.hit, 1);
    EXPECT_NEAR(std::fabs(rb.normal.x), 1, 1e-3f);
    EXPECT_NEAR(rb.normal.x, -rt.normal.x, 1e-6f);
    EXPECT_NEAR(rt.point.x, 3, 1e-3f);

    // Misses, and motions too short to cast, leave the records alone.
    rb = untouched();
    EXPECT_FALSE(sweepAABBTriangle(cube, wall, v(-10, 0, 0), &travel, &rb, nullptr, 1e-4f, 0.001f));
    EXPECT_FALSE(sweepAABBTriangle(cube, wall, v(1e-4f, 0, 0), &travel, &rb, nullptr, 1e-4f, 0.001f));
    EXPECT_TRUE(isUntouched(rb));

    // Overlapping: travel 0 and the exact test's records.
    EXPECT_TRUE(sweepAABBTriangle(box(v(2.7f, -0.5f, -0.5f), v(3.2f, 0.5f, 0.5f)), wall, v(10, 0, 0), &travel, &rb,
                                  &rt, 1e-4f, 0.001f));
    EXPECT_EQ(travel, 0.0f);
    EXPECT_LT(rb.distance, 0.0f);

    // Within the cast's margin at the start (0.05 apart): no separating
    // normal, so the exact test's closest points stand, distance 0.
    rb = untouched();
    ASSERT_TRUE(sweepAABBTriangle(box(v(1.95f, -0.5f, -0.5f), v(2.95f, 0.5f, 0.5f)), wall, v(1, 0, 0), &travel, &rb,
                                  &rt, 1e-4f, 0.001f));
    EXPECT_EQ(travel, 0.0f);
    EXPECT_NEAR(rb.point.x, 2.95f, 1e-4f);
    EXPECT_NEAR(rt.point.x, 3, 1e-4f);
    EXPECT_EQ(rb.distance, 0.0f);
    EXPECT_EQ(rb.param, 0.0f);
    EXPECT_EQ(rb.hit, 1);
}

TEST(KzConvexCast, BoxCastStopsWhereTheShapesLieWithinTheMarginOfEachOther) {
    // The unit-half cube at the origin moves +X by 10. The cast treats the
    // pair as grown by its 0.08 margin and stops once within 0.01 of that:
    // the shapes then lie 0.08 to 0.09 apart, reached at the rate cos of the
    // angle between the motion and the contact normal.
    const KzAABB cube = box(v(-1, -1, -1), v(1, 1, 1));
    const f32 diagonal = std::sqrt(0.5f);
    struct Case {
        const char* what;
        KzTriangle tri;
        f32 gap;     // distance between the shapes at the start
        f32 rate;    // how fast the motion closes it
        KzVector3 normal;  // unit direction from the box towards the triangle
    };
    const Case cases[] = {
        {"face onto face", {v(5, -3, -3), v(5, 3, -3), v(5, 0, 4)}, 4, 1, v(1, 0, 0)},
        {"face onto a triangle's edge", {v(5, -3, 0), v(5, 3, 0), v(9, 0, 0)}, 4, 1, v(1, 0, 0)},
        {"face onto a triangle's vertex", {v(5, 0, 0.5f), v(9, -3, 0), v(9, 3, 0)}, 4, 1, v(1, 0, 0)},
        // The plane x + y = 6: the box's edge at (1, 1) is 4 / sqrt 2 from it.
        {"box edge onto a slanted face", {v(10, -4, -4), v(-4, 10, -4), v(3, 3, 8)}, 4 * diagonal, diagonal,
         v(diagonal, diagonal, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        f32 travel = -1;
        ClosestPointResult rb = untouched();
        ClosestPointResult rt = untouched();
        ASSERT_TRUE(sweepAABBTriangle(cube, c.tri, v(10, 0, 0), &travel, &rb, &rt, 1e-4f, 0.001f));
        const f32 latest = (c.gap - 0.08f) / c.rate;
        const f32 earliest = (c.gap - 0.09f) / c.rate;
        EXPECT_LE(travel, latest + 1e-3f);
        EXPECT_GE(travel, earliest - 1e-3f);
        EXPECT_FLOAT_EQ(rb.param, travel);
        EXPECT_NEAR(rb.normal.dot(c.normal), 1, 1e-3f);
        EXPECT_NEAR(rt.normal.dot(c.normal), -1, 1e-3f);
        // The witness points lie on the shapes, the margin apart.
        EXPECT_NEAR((rt.point - rb.point).length(), c.gap - travel * c.rate, 2e-3f);
    }
}

TEST(KzConvexCast, BoxTriangleCastOfTheSolver) {
    const KzTriangle wall{v(3, -2, -2), v(3, 4, -2), v(3, -2, 4)};
    KzCollisionGjk gjk(1e-4f, 64, 0.001f, 0.001f);
    ClosestPointResult rb = untouched();
    ClosestPointResult rt = untouched();
    // No contact: zero records with parameter 1.
    EXPECT_FALSE(gjk.castAABBTriangle(box(v(-1, -1, -1), v(0, 0, 0)), wall, v(-1, 0, 0), &rb, &rt, false));
    EXPECT_TRUE(isRecord(rb, v(0, 0, 0), v(0, 0, 0), 0, 1, false));
    // Overlapping at the start with the penetration option: the polytope's
    // depth (negative distance), both records.
    const KzAABB straddling = box(v(2.5f, -0.5f, -0.5f), v(3.2f, 0.5f, 0.5f));
    EXPECT_TRUE(gjk.castAABBTriangle(straddling, wall, v(1, 0, 0), &rb, &rt, true));
    EXPECT_LT(rb.distance, 0.0f);
    EXPECT_EQ(rb.distance, rt.distance);
    // The penetration run on its own: apart gives false with the gap.
    EXPECT_TRUE(gjk.calcPenetrationAABBTriangle(straddling, wall, &rb, &rt));
    EXPECT_FALSE(gjk.calcPenetrationAABBTriangle(box(v(0, 0, 0), v(1, 1, 1)), wall, &rb, &rt));
    EXPECT_EQ(rb.hit, 0);
    // The witness points are the shapes' own (the margin left out).
    EXPECT_NEAR(rb.distance, 2, 1e-3f);
    EXPECT_NEAR(rb.normal.x, 1, 1e-3f);
}

TEST(KzConvexCast, CapsuleAndBoxObjectsCastThroughTheirSweepSlots) {
    KzGeomCapsule mover(post(0));
    KzGeomSphere ball(sphere(5, 1.5f, 0, 1));
    KzGeomCapsule other(post(5));
    KzGeomAABB block(v(3, 0, -1), v(4, 1, 1));
    KzGeomOBB turned(turnedCube(v(5, 1, 0)));
    KzGeomTriangle wall(KzTriangle{v(3, -1, -1), v(3, 3, -1), v(3, -1, 3)});
    KzGeomPlaneXZ ground;
    ground.mPlaneXZ = KzPlaneXZ{0};
    const KzVector3 motion = v(10, 0, 0);
    struct Case {
        const char* what;
        const KzGeometry* other;
        f32 travel;  // -1: the slot answers false
    };
    const Case cases[] = {
        {"sphere", &ball, 3.5f},
        {"capsule", &other, 4},
        {"box", &block, 2.5f},
        {"oriented box", &turned, 5 - std::sqrt(2.0f) - 0.5f},
        {"triangle", &wall, 2.5f},
        {"horizontal plane", &ground, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClosestPointResult r = untouched();
        EXPECT_EQ(mover.sweep(c.other, motion, &r), c.travel >= 0);
        if (c.travel >= 0) {
            EXPECT_NEAR(r.param, c.travel, 1e-3f);
        } else {
            EXPECT_TRUE(isUntouched(r));
        }
    }
    KzGeomAABB cube(v(-0.5f, -0.5f, -0.5f), v(0.5f, 0.5f, 0.5f));
    ClosestPointResult r = untouched();
    EXPECT_TRUE(cube.sweep(&wall, motion, &r));
    EXPECT_GT(r.param, 2.4f);
    EXPECT_LE(r.param, 2.5f);
}
