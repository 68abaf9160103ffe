// Contacts of spheres and capsules against spheres, capsules, points,
// lines, rays and segments.
#include <gtest/gtest.h>

#include <random>

#include "engine/geometry/KzGeomMath.h"
#include "tests/engine/geometry/GeomTestUtil.h"

using namespace geomtest;

TEST(KzRoundContact, SpheresAndPoints) {
    ClosestPointResult ra = untouched();
    ClosestPointResult rb = untouched();
    // Radii 1 and 2, centres 3 apart: touching, the points on each surface.
    EXPECT_TRUE(calcContactSphereSphere(sphere(0, 0, 0, 1), sphere(0, 3, 0, 2), &ra, &rb));
    EXPECT_TRUE(isRecord(ra, v(0, 1, 0), v(0, 1, 0), 0, 0, true));
    EXPECT_TRUE(isRecord(rb, v(0, 1, 0), v(0, -1, 0), 0, 0, true));
    // One centre: the x axis, distance -(r1 + r2).
    EXPECT_TRUE(calcContactSphereSphere(sphere(1, 1, 1, 1), sphere(1, 1, 1, 2), &ra, &rb));
    EXPECT_TRUE(isRecord(ra, v(2, 1, 1), v(1, 0, 0), -3, 0, true));
    EXPECT_TRUE(isRecord(rb, v(-1, 1, 1), v(-1, 0, 0), -3, 0, true));
    EXPECT_FALSE(calcContactSphereSphere(sphere(0, 0, 0, 1), sphere(5, 0, 0, 1), &ra, nullptr));
    EXPECT_TRUE(isRecord(ra, v(1, 0, 0), v(1, 0, 0), 3, 0, false));

    ClosestPointResult r = untouched();
    EXPECT_TRUE(calcContactSpherePoint(sphere(0, 0, 0, 2), v(0, 0, 2), &r));  // on the surface
    EXPECT_TRUE(isRecord(r, v(0, 0, 2), v(0, 0, 1), 0, 0, true));
    EXPECT_TRUE(calcContactSpherePoint(sphere(0, 0, 0, 2), v(0.01f, 0, 0), &r));  // at the centre: x axis
    EXPECT_TRUE(isRecord(r, v(2, 0, 0), v(1, 0, 0), -2, 0, true));
}

TEST(KzRoundContact, SpheresAgainstLineLikeShapes) {
    ClosestPointResult r = untouched();
    f32 t = -9;
    EXPECT_TRUE(calcContactSphereLine(sphere(3, 1, 0, 2), {v(0, 0, 0), v(1, 0, 0)}, &r, &t));
    EXPECT_FLOAT_EQ(t, 3.0f);
    // point, normal and distance only: param and hit are left as they were.
    EXPECT_TRUE(near(r.point, v(3, -1, 0)));
    EXPECT_TRUE(near(r.normal, v(0, -1, 0)));
    EXPECT_FLOAT_EQ(r.distance, -1.0f);
    EXPECT_EQ(r.param, 77.0f);
    EXPECT_EQ(r.hit, 7);
    // Behind a ray's origin: parameter 0, measured from the origin.
    EXPECT_FALSE(calcContactSphereRay(sphere(-4, 3, 0, 1), {v(0, 0, 0), v(1, 0, 0)}, &r, &t));
    EXPECT_EQ(t, 0.0f);
    EXPECT_FLOAT_EQ(r.distance, 4.0f);
    EXPECT_FALSE(calcContactSphereLineSegment(sphere(9, 0, 0, 1), {v(0, 0, 0), v(4, 0, 0)}, &r, &t));
    EXPECT_FLOAT_EQ(t, 4.0f);
    EXPECT_TRUE(near(r.point, v(8, 0, 0)));
    EXPECT_TRUE(near(r.normal, v(-1, 0, 0)));

    // A centre on the line has no direction to it: the direction across the
    // line's own (the x axis part across it, the y axis for a line along x).
    struct Case {
        const char* what;
        bool result;
        KzVector3 normal;
    };
    ClosestPointResult rl = untouched();
    ClosestPointResult rr = untouched();
    ClosestPointResult rs = untouched();
    ClosestPointResult rp = untouched();
    const Case cases[] = {
        {"line along z", calcContactSphereLine(sphere(0, 0, 5, 1), {v(0, 0, 0), v(0, 0, 1)}, &rl, nullptr), v(1, 0, 0)},
        {"ray along x", calcContactSphereRay(sphere(5, 0, 0, 1), {v(0, 0, 0), v(1, 0, 0)}, &rr, nullptr), v(0, 1, 0)},
        {"segment along y", calcContactSphereLineSegment(sphere(0, 1, 0, 1), {v(0, 0, 0), v(0, 3, 0)}, &rs, nullptr),
         v(1, 0, 0)},
        {"point segment", calcContactSphereLineSegment(sphere(2, 0, 0, 1), {v(2, 0, 0), v(2, 0, 0)}, &rp, nullptr),
         v(1, 0, 0)},
    };
    const ClosestPointResult* records[] = {&rl, &rr, &rs, &rp};
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_TRUE(cases[i].result) << cases[i].what;
        EXPECT_TRUE(near(records[i]->normal, cases[i].normal)) << cases[i].what;
        EXPECT_FLOAT_EQ(records[i]->distance, -1.0f) << cases[i].what;
    }
}

TEST(KzRoundContact, CapsulesAgainstPointsAndLineLikeShapes) {
    const KzCapsule rod = capsule(v(0, 0, 0), v(0, 4, 0), 1);
    ClosestPointResult r = untouched();
    EXPECT_TRUE(calcContactCapsulePoint(rod, v(0.5f, 2, 0), &r));
    EXPECT_TRUE(isRecord(r, v(1, 2, 0), v(1, 0, 0), -0.5f, 0, true));
    // On the axis: the direction across it.
    EXPECT_TRUE(calcContactCapsulePoint(rod, v(0, 3, 0), &r));
    EXPECT_TRUE(isRecord(r, v(1, 3, 0), v(1, 0, 0), -1, 0, true));

    // A segment crossing the axis: distance -r, normal across the axis; the
    // segment test also writes param 0 and hit.
    f32 t = -9;
    r = untouched();
    EXPECT_TRUE(calcContactCapsuleLineSegment(rod, {v(0, 2, -3), v(0, 2, 3)}, &r, &t));
    EXPECT_FLOAT_EQ(t, 3.0f);
    EXPECT_TRUE(isRecord(r, v(1, 2, 0), v(1, 0, 0), -1, 0, true));
    // An axis along x takes the y axis.
    r = untouched();
    EXPECT_TRUE(calcContactCapsuleLineSegment(capsule(v(0, 0, 0), v(4, 0, 0), 1), {v(2, 0, -3), v(2, 0, 3)}, &r, &t));
    EXPECT_TRUE(near(r.normal, v(0, 1, 0)));
    // The line and ray tests leave param and hit alone.
    r = untouched();
    EXPECT_FALSE(calcContactCapsuleLine(rod, {v(3, 6, 0), v(1, 0, 0)}, &r, &t));
    EXPECT_FLOAT_EQ(t, -3.0f);
    EXPECT_TRUE(near(r.point, v(0, 5, 0)));
    EXPECT_FLOAT_EQ(r.distance, std::sqrt(4.0f) - 1.0f);
    EXPECT_EQ(r.param, 77.0f);
    EXPECT_EQ(r.hit, 7);
    EXPECT_TRUE(calcContactCapsuleRay(rod, {v(-3, 1, 0), v(1, 0, 0)}, &r, &t));
    EXPECT_FLOAT_EQ(t, 3.0f);
    EXPECT_EQ(r.hit, 7);

    // A capsule whose ends coincide behaves as the sphere at p0, down to the
    // fields it writes.
    const KzCapsule dot = capsule(v(1, 1, 1), v(1, 1, 1), 0.5f);
    ClosestPointResult a = untouched();
    ClosestPointResult b = untouched();
    f32 ta = -9;
    f32 tb = -9;
    EXPECT_EQ(calcContactCapsuleRay(dot, {v(-2, 1, 1.2f), v(1, 0, 0)}, &a, &ta),
              calcContactSphereRay(sphere(1, 1, 1, 0.5f), {v(-2, 1, 1.2f), v(1, 0, 0)}, &b, &tb));
    EXPECT_EQ(ta, tb);
    EXPECT_TRUE(sameRecord(a, b));
    a = untouched();
    b = untouched();
    EXPECT_EQ(calcContactCapsulePoint(dot, v(1, 2, 1), &a), calcContactSpherePoint(sphere(1, 1, 1, 0.5f), v(1, 2, 1), &b));
    EXPECT_TRUE(sameRecord(a, b));
}

TEST(KzRoundContact, CapsuleSphereAndCapsuleCapsule) {
    const KzCapsule rod = capsule(v(0, 0, 0), v(0, 4, 0), 1);
    ClosestPointResult rc = untouched();
    ClosestPointResult rs = untouched();
    EXPECT_TRUE(calcContactCapsuleSphere(rod, sphere(2.5f, 3, 0, 1.5f), &rc, &rs));  // touching
    EXPECT_TRUE(isRecord(rc, v(1, 3, 0), v(1, 0, 0), 0, 0, true));
    EXPECT_TRUE(isRecord(rs, v(1, 3, 0), v(-1, 0, 0), 0, 0, true));
    // A centre on the axis: the zero normal, the core points, -(sum of radii).
    EXPECT_TRUE(calcContactCapsuleSphere(rod, sphere(0, 2, 0, 0.5f), &rc, &rs));
    EXPECT_TRUE(isRecord(rc, v(0, 2, 0), v(0, 0, 0), -1.5f, 0, true));
    EXPECT_TRUE(isRecord(rs, v(0, 2, 0), v(0, 0, 0), -1.5f, 0, true));
    // A centre 0.01 from the axis beyond p0: still across the axis.
    EXPECT_TRUE(calcContactCapsuleSphere(rod, sphere(0.01f, -0.005f, 0, 0.5f), &rc, &rs));
    EXPECT_TRUE(near(rc.normal, v(1, 0, 0)));
    EXPECT_TRUE(near(rc.point, v(1, 0, 0)));

    ClosestPointResult ra = untouched();
    ClosestPointResult rb = untouched();
    // Parallel axes 3 apart.
    EXPECT_TRUE(calcContactCapsuleCapsule(rod, capsule(v(3, 1, 0), v(3, 9, 0), 2), &ra, &rb));
    EXPECT_TRUE(isRecord(ra, v(1, 4, 0), v(1, 0, 0), 0, 0, true));  // at a's end p1 over b
    EXPECT_TRUE(isRecord(rb, v(1, 4, 0), v(-1, 0, 0), 0, 0, true));
    // Crossing axes: across a's axis, not depending on where b lies.
    EXPECT_TRUE(calcContactCapsuleCapsule(rod, capsule(v(-2, 2, 0), v(2, 2, 0), 1), &ra, &rb));
    EXPECT_TRUE(isRecord(ra, v(1, 2, 0), v(1, 0, 0), -2, 0, true));
    EXPECT_TRUE(isRecord(rb, v(-1, 2, 0), v(-1, 0, 0), -2, 0, true));
    const KzCapsule alongX = capsule(v(-5, 0, 0), v(5, 0, 0), 1);
    EXPECT_TRUE(calcContactCapsuleCapsule(alongX, capsule(v(0, 0, -2), v(0, 0, 2), 1), &ra, &rb));
    EXPECT_TRUE(near(ra.normal, v(0, 1, 0)));  // the y axis for an axis along x

    // A degenerate first capsule against a proper one: each record keeps
    // describing its own shape.
    ra = untouched();
    rb = untouched();
    EXPECT_TRUE(calcContactCapsuleCapsule(capsule(v(2, 1, 0), v(2, 1, 0), 1.5f), rod, &ra, &rb));
    EXPECT_TRUE(isRecord(ra, v(0.5f, 1, 0), v(-1, 0, 0), -0.5f, 0, true));
    EXPECT_TRUE(isRecord(rb, v(1, 1, 0), v(1, 0, 0), -0.5f, 0, true));
    // Both degenerate: the sphere pair.
    EXPECT_FALSE(calcContactCapsuleCapsule(capsule(v(0, 0, 0), v(0, 0, 0), 1), capsule(v(0, 3, 0), v(0, 3, 0), 1), &ra,
                                           &rb));
    EXPECT_TRUE(isRecord(ra, v(0, 1, 0), v(0, 1, 0), 1, 0, false));
}

// The capsule contacts find their closest points in fraction form; on
// random shapes they must agree with the general segment routines (which
// measure along unit axes) on the separation, the surface points and the
// normal, and the records must be each other's mirror.
TEST(KzRoundContact, FractionFormAgreesWithTheSegmentRoutines) {
    std::mt19937 rng(4321);
    std::uniform_real_distribution<f32> at(-2.0f, 2.0f);
    std::uniform_real_distribution<f32> radius(0.1f, 0.8f);
    auto point = [&] { return v(at(rng), at(rng), at(rng)); };
    for (int i = 0; i < 3000; ++i) {
        KzCapsule a;
        a.p0 = point();
        a.p1 = a.p0 + point() * 0.5f;
        a.r = radius(rng);
        KzCapsule b;
        b.p0 = point();
        // Every fourth pair runs exactly parallel, which the general routine decides.
        b.p1 = i % 4 == 0 ? b.p0 + (a.p1 - a.p0) * 0.7f : b.p0 + point() * 0.5f;
        b.r = radius(rng);
        const KzSphere s{KzVector3(at(rng), at(rng), at(rng), radius(rng))};

        ClosestPointResult ra = kzgeom::scratchRecord();
        ClosestPointResult rb = kzgeom::scratchRecord();
        const bool hit = calcContactCapsuleCapsule(a, b, &ra, &rb);
        KzVector3 qa;
        KzVector3 qb;
        const f32 g = kzgeom::segmentSegmentClosest({a.p0, a.p1}, {b.p0, b.p1}, 0.001f, nullptr, nullptr, &qa, &qb);
        const f32 expected = std::sqrt(g) - a.r - b.r;
        ASSERT_NEAR(ra.distance, expected, 1e-4f) << "capsules " << i;
        EXPECT_EQ(hit, ra.distance <= 0.0f);
        EXPECT_EQ(ra.distance, rb.distance);
        EXPECT_NEAR((ra.normal + rb.normal).length(), 0.0f, 1e-6f);
        EXPECT_NEAR(ra.normal.length(), 1.0f, 1e-5f);
        // Apart from axes that (nearly) meet, whose normal is only across a's
        // axis, the surface points lie the separation apart along the normal.
        if (g >= 0.001f) {
            EXPECT_NEAR(((rb.point - ra.point) - ra.normal * ra.distance).length(), 0.0f, 1e-4f) << "capsules " << i;
            if (i % 4 != 0) {
                EXPECT_NEAR((ra.point - (qa + ra.normal * a.r)).length(), 0.0f, 1e-4f) << "capsules " << i;
            }
        }

        ClosestPointResult rc = kzgeom::scratchRecord();
        ClosestPointResult rs = kzgeom::scratchRecord();
        calcContactCapsuleSphere(a, s, &rc, &rs);
        const f32 d2 = sqDistanceSegmentPoint({a.p0, a.p1}, kzgeom::point3(s.pos), nullptr);
        ASSERT_NEAR(rc.distance, std::sqrt(d2) - a.r - s.radius(), 1e-4f) << "sphere " << i;
        EXPECT_NEAR(((rs.point - rc.point) - rc.normal * rc.distance).length(), 0.0f, 1e-4f) << "sphere " << i;
    }
}
