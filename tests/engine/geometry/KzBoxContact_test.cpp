// Contacts of boxes: points, lines and rays (also for the oriented box),
// spheres, capsules, segments and box pairs.
#include <gtest/gtest.h>

#include <random>

#include "engine/core/KzMatrix.h"
#include "engine/geometry/KzGeomMath.h"
#include "tests/engine/geometry/GeomTestUtil.h"

using namespace geomtest;

namespace {

const KzAABB UNIT = box(v(-1, -1, -1), v(1, 1, 1));

// Extent (1, 2, 3), turned 90 degrees about y (local x is world -z), centred at (10, 0, 0).
KzOBB turnedBox() {
    KzOBB b;
    b.coord = KzMatrix::identity();
    b.coord.m[0][0] = 0;
    b.coord.m[0][2] = -1;
    b.coord.m[2][0] = 1;
    b.coord.m[2][2] = 0;
    b.coord.m[3][0] = 10;
    b.extent = v(1, 2, 3);
    return b;
}

}  // namespace

TEST(KzBoxContact, PointsLinesAndRays) {
    ClosestPointResult r = untouched();
    struct Case {
        const char* what;
        KzVector3 x;
        bool result;
        KzVector3 point;
        KzVector3 normal;
        f32 distance;
    };
    const Case cases[] = {
        {"2 outside along +x", v(3, 0.5f, 0), false, v(1, 0.5f, 0), v(1, 0, 0), 2},
        {"the centre: the +z face wins the ties", v(0, 0, 0), true, v(0, 0, 1), v(0, 0, 1), -1},
        {"nearest the -y face", v(0.2f, -0.9f, 0.3f), true, v(0.2f, -1, 0.3f), v(0, -1, 0), -0.1f},
        {"0.0002 outside counts as inside", v(0, 0, 1.0002f), true, v(0, 0, 1), v(0, 0, 1), 0.0002f},
    };
    for (const Case& c : cases) {
        r = untouched();
        EXPECT_EQ(calcContactAABBPoint(UNIT, c.x, &r), c.result) << c.what;
        EXPECT_TRUE(isRecord(r, c.point, c.normal, c.distance, 0, c.result, 1e-4f)) << c.what;
    }

    f32 t = -9;
    // A line through the box: the entry point on the entered face.
    r = untouched();
    EXPECT_TRUE(calcContactAABBLine(UNIT, {v(-4, 0.5f, 0), v(1, 0, 0)}, &r, &t));
    EXPECT_FLOAT_EQ(t, 3.0f);
    EXPECT_TRUE(isRecord(r, v(-1, 0.5f, 0), v(-1, 0, 0), 0, 0, true));
    // A line missing by 1: the box point nearest the line's closest point.
    EXPECT_FALSE(calcContactAABBLine(UNIT, {v(-4, 2, 0), v(1, 0, 0)}, &r, &t));
    EXPECT_FLOAT_EQ(r.distance, 1.0f);
    EXPECT_TRUE(near(r.normal, v(0, 1, 0)));
    EXPECT_EQ(r.hit, 0);
    // Without a record only the distance decides.
    EXPECT_TRUE(calcContactAABBRay(UNIT, {v(0, 5, 0), v(0, -1, 0)}, nullptr, &t));
    EXPECT_FLOAT_EQ(t, 4.0f);
    EXPECT_FALSE(calcContactAABBRay(UNIT, {v(0, 5, 0), v(0, 1, 0)}, nullptr, &t));

    // The oriented box: a point 0.5 beyond its local +x face (world -z).
    const KzOBB turned = turnedBox();
    r = untouched();
    EXPECT_FALSE(calcContactOBBPoint(turned, v(10, 1, -1.5f), &r));
    EXPECT_TRUE(isRecord(r, v(10, 1, -1), v(0, 0, -1), 0.5f, 0, false));
    EXPECT_TRUE(calcContactOBBLine(turned, {v(0, 0, 0), v(1, 0, 0)}, &r, &t));
    EXPECT_FLOAT_EQ(t, 7.0f);  // enters its local -z face at world x = 7
    EXPECT_TRUE(isRecord(r, v(7, 0, 0), v(-1, 0, 0), 0, 0, true));
    EXPECT_TRUE(calcContactOBBRay(turned, {v(10, 5, 0), v(0, -1, 0)}, &r, &t));
    EXPECT_FLOAT_EQ(t, 3.0f);
    // A singular coord: the way in uses the identity, the way back coord.
    KzOBB singular = turned;
    singular.coord.m[1][1] = 0;
    EXPECT_FALSE(calcContactOBBPoint(singular, v(3, 0, 0), &r));
    EXPECT_FLOAT_EQ(r.distance, 2.0f);
    EXPECT_TRUE(near(r.point, v(10, 0, -1)));  // local (1, 0, 0) carried back by coord
}

TEST(KzBoxContact, SpheresAndCapsules) {
    ClosestPointResult rs = untouched();
    ClosestPointResult rb = untouched();
    // Just touching a face: hit, distance 0.
    EXPECT_TRUE(calcContactSphereAABB(sphere(0, 3, 0, 2), UNIT, &rs, &rb));
    EXPECT_TRUE(isRecord(rs, v(0, 1, 0), v(0, -1, 0), 0, 0, true));
    EXPECT_TRUE(isRecord(rb, v(0, 1, 0), v(0, 1, 0), 0, 0, true));
    // A centre inside: the nearest face and the depth.
    EXPECT_TRUE(calcContactSphereAABB(sphere(0.5f, 0, 0, 0.25f), UNIT, &rs, &rb));
    EXPECT_TRUE(isRecord(rb, v(1, 0, 0), v(1, 0, 0), -0.75f, 0, true));
    EXPECT_TRUE(isRecord(rs, v(0.25f, 0, 0), v(-1, 0, 0), -0.75f, 0, true));

    ClosestPointResult rc = untouched();
    // An axis exactly r from the box: no hit (strict), distance 0.
    EXPECT_FALSE(calcContactAABBCapsule(UNIT, capsule(v(-3, 3, 0), v(3, 3, 0), 2), &rb, &rc));
    EXPECT_FLOAT_EQ(rb.distance, 0.0f);
    EXPECT_TRUE(near(rb.normal, v(0, 1, 0)));
    EXPECT_TRUE(near(rc.normal, v(0, -1, 0)));
    EXPECT_TRUE(near(rc.point, rb.point));
    EXPECT_TRUE(calcContactAABBCapsule(UNIT, capsule(v(-3, 2.5f, 0), v(3, 2.5f, 0), 2), &rb, &rc));
    EXPECT_TRUE(isRecord(rc, v(rb.point.x, 0.5f, 0), v(0, -1, 0), -0.5f, 0, true));  // the capsule surface facing the box
    // Shorter than sqrt(0.001): the sphere at p0, records in the sphere test's order.
    ClosestPointResult rb2 = untouched();
    ClosestPointResult rs2 = untouched();
    EXPECT_TRUE(calcContactAABBCapsule(UNIT, capsule(v(0, 2, 0), v(0.02f, 2.01f, 0), 1.5f), &rb, &rc));
    calcContactSphereAABB(sphere(0, 2, 0, 1.5f), UNIT, &rs2, &rb2);
    EXPECT_TRUE(sameRecord(rb, rb2));
    EXPECT_TRUE(sameRecord(rc, rs2));
}

TEST(KzBoxContact, Segments) {
    ClosestPointResult rb = untouched();
    f32 param = -9;
    // Crossing [-1, 1]^3 along x: pushed out along +z (the box-box answer
    // wins the tie), the record on the top face, distance -1.
    EXPECT_TRUE(calcContactAABBLineSegment(UNIT, {v(-2, 0, 0), v(2, 0, 0)}, &rb, &param));
    EXPECT_TRUE(isRecord(rb, v(1, 0, 1), v(0, 0, 1), -1, 0, true));
    EXPECT_FLOAT_EQ(param, 3.0f);
    // Missing: the parameter of its closest point; the nearest box point.
    rb = untouched();
    EXPECT_FALSE(calcContactAABBLineSegment(UNIT, {v(-3, 3, 0), v(3, 3, 0)}, &rb, &param));
    EXPECT_FLOAT_EQ(param, 2.0f);
    EXPECT_TRUE(isRecord(rb, v(-1, 1, 0), v(0, 1, 0), 2, 0, false));
    // A zero-length segment inside: the point contact, param 0.
    EXPECT_TRUE(calcContactAABBLineSegment(UNIT, {v(0.5f, 0, 0), v(0.5f, 0, 0)}, &rb, &param));
    EXPECT_EQ(param, 0.0f);
    EXPECT_TRUE(isRecord(rb, v(1, 0, 0), v(1, 0, 0), -0.5f, 0, true));
    // Grazing a face from inside its plane: S = 0, not moved, distance 0.
    EXPECT_TRUE(calcContactAABBLineSegment(UNIT, {v(-0.5f, 1, 0), v(0.5f, 1, 0.2f)}, &rb, &param));
    EXPECT_FLOAT_EQ(rb.distance, 0.0f);
    EXPECT_EQ(rb.hit, 1);
    // A box flat on two axes makes an axis whose intervals are both points:
    // that axis tells nothing and is skipped, the others decide.
    rb = untouched();
    EXPECT_TRUE(calcContactAABBLineSegment(box(v(-1, 0, 0), v(1, 0, 0)), {v(0.5f, -2, 0), v(0.5f, 2, 0)}, &rb, &param));
    EXPECT_TRUE(isRecord(rb, v(0.5f, 0, 0), v(0, 0, 1), 0, 0, true));
    // A diagonal crossing: the push leaves along a cross axis.
    EXPECT_TRUE(calcContactAABBLineSegment(UNIT, {v(-2, -2, 0.5f), v(2, 2, 0.5f)}, &rb, &param));
    EXPECT_LT(rb.distance, 0.0f);
    EXPECT_NEAR(rb.normal.lengthSq(), 1.0f, 1e-5f);
}

TEST(KzBoxContact, BoxPairs) {
    ClosestPointResult ra = untouched();
    ClosestPointResult rb = untouched();
    const KzAABB cube = box(v(0, 0, 0), v(1, 1, 1));
    // Identical cubes: z wins, the negative side wins: n = -z, d = -1.
    EXPECT_TRUE(calcContactAABBAABB(cube, cube, &ra, &rb));
    EXPECT_TRUE(isRecord(ra, v(0, 0, 0), v(0, 0, -1), -1, 0, true));
    EXPECT_TRUE(isRecord(rb, v(0, 0, 1), v(0, 0, 1), -1, 0, true));
    // Touching face to face counts as overlapping, d = 0, n = +x.
    EXPECT_TRUE(calcContactAABBAABB(cube, box(v(1, 0, 0), v(2, 1, 1)), &ra, &rb));
    EXPECT_TRUE(isRecord(ra, v(1, 0, 0), v(1, 0, 0), 0, 0, true));
    // Corner to corner.
    EXPECT_FALSE(calcContactAABBAABB(cube, box(v(2, 2, 2), v(3, 3, 3)), &ra, &rb));
    const f32 k = 1.0f / std::sqrt(3.0f);
    EXPECT_TRUE(isRecord(ra, v(1, 1, 1), v(k, k, k), std::sqrt(3.0f), 0, false));
    EXPECT_TRUE(isRecord(rb, v(2, 2, 2), v(-k, -k, -k), std::sqrt(3.0f), 0, false));
    // Edge to edge (only y overlaps): parallel edges, sqrt(2) apart.
    EXPECT_FALSE(calcContactAABBAABB(cube, box(v(2, 0.5f, 2), v(3, 1.5f, 3)), &ra, &rb));
    EXPECT_FLOAT_EQ(ra.distance, std::sqrt(2.0f));
    EXPECT_TRUE(near(ra.normal, v(std::sqrt(0.5f), 0, std::sqrt(0.5f))));
    EXPECT_FLOAT_EQ(ra.point.x, 1.0f);
    EXPECT_FLOAT_EQ(rb.point.x, 2.0f);
    // Face to face (z apart): B's bottom corner 0 lies within A's bounds.
    EXPECT_FALSE(calcContactAABBAABB(cube, box(v(0.2f, 0.2f, 2), v(0.8f, 0.8f, 3)), &ra, &rb));
    EXPECT_TRUE(isRecord(ra, v(0.2f, 0.2f, 1), v(0, 0, 1), 1, 0, false));
    EXPECT_TRUE(isRecord(rb, v(0.2f, 0.2f, 2), v(0, 0, -1), 1, 0, false));
    // Face to face with the faces crossing and no corner within the other:
    // an edge pair at the gap.
    EXPECT_FALSE(calcContactAABBAABB(box(v(0, 0.4f, 0), v(1, 0.6f, 1)), box(v(0.4f, 0, 2), v(0.6f, 1, 3)), &ra, &rb));
    EXPECT_FLOAT_EQ(ra.distance, 1.0f);
    EXPECT_FLOAT_EQ(rb.point.z - ra.point.z, 1.0f);
    EXPECT_TRUE(ra.point.x >= 0.4f && ra.point.x <= 0.6f && ra.point.y >= 0.4f && ra.point.y <= 0.6f);
}

// Overlapping boxes whose facing faces cross without a corner inside the
// other box: the contact is the middle of the overlap.
TEST(KzBoxContact, CrossShapedOverlapGetsTheOverlapCentre) {
    ClosestPointResult ra = untouched();
    ClosestPointResult rb = untouched();
    const KzAABB a = box(v(-3, -1, -0.5f), v(3, 1, 0.5f));
    const KzAABB b = box(v(-1, -3, -0.4f), v(1, 3, 0.4f));
    EXPECT_TRUE(calcContactAABBAABB(a, b, &ra, &rb));
    // The least push is along z: -0.9 either way, the negative side wins.
    EXPECT_TRUE(isRecord(ra, v(0, 0, -0.5f), v(0, 0, -1), -0.9f, 0, true));
    EXPECT_TRUE(isRecord(rb, v(0, 0, 0.4f), v(0, 0, 1), -0.9f, 0, true));
}

// Boxes apart on two axes touch edge to edge: the pair lies straight across
// the overlapping axis, as far apart as the general segment routine finds
// the two edges, with no tilt along the edges.
TEST(KzBoxContact, EdgePairsLieStraightAcross) {
    std::mt19937 rng(99);
    std::uniform_real_distribution<f32> at(-2.0f, 2.0f);
    std::uniform_real_distribution<f32> size(0.3f, 1.8f);
    int edgePairs = 0;
    for (int i = 0; i < 4000; ++i) {
        const KzVector3 loA = v(at(rng), at(rng), at(rng));
        const KzVector3 loB = v(at(rng), at(rng), at(rng));
        const KzAABB a = box(loA, loA + v(size(rng), size(rng), size(rng)));
        const KzAABB b = box(loB, loB + v(size(rng), size(rng), size(rng)));
        u32 overlapping = 0;
        u32 axisCount = 0;
        for (u32 k = 0; k < 3; ++k) {
            if ((&a.minpos.x)[k] <= (&b.maxpos.x)[k] && (&a.maxpos.x)[k] >= (&b.minpos.x)[k]) {
                overlapping = k;
                ++axisCount;
            }
        }
        if (axisCount != 1) continue;
        ++edgePairs;
        ClosestPointResult ra = untouched();
        ClosestPointResult rb = untouched();
        EXPECT_FALSE(calcContactAABBAABB(a, b, &ra, &rb));
        // The facing edges along the overlapping axis, and their distance.
        KzVector3 pa = a.minpos;
        KzVector3 pb = b.minpos;
        for (u32 k = 0; k < 3; ++k) {
            if (k == overlapping) continue;
            const bool bAbove = (&b.minpos.x)[k] > (&a.maxpos.x)[k];
            (&pa.x)[k] = bAbove ? (&a.maxpos.x)[k] : (&a.minpos.x)[k];
            (&pb.x)[k] = bAbove ? (&b.minpos.x)[k] : (&b.maxpos.x)[k];
        }
        KzVector3 qa = pa;
        KzVector3 qb = pb;
        (&qa.x)[overlapping] = (&a.maxpos.x)[overlapping];
        (&qb.x)[overlapping] = (&b.maxpos.x)[overlapping];
        KzVector3 ca;
        KzVector3 cb;
        const f32 g = kzgeom::segmentSegmentClosest({pa, qa}, {pb, qb}, 0.001f, nullptr, nullptr, &ca, &cb);
        ASSERT_NEAR(ra.distance, std::sqrt(g), 1e-5f) << "pair " << i;
        EXPECT_EQ((&ra.normal.x)[overlapping], 0.0f) << "pair " << i;
        EXPECT_EQ((&ra.point.x)[overlapping], (&rb.point.x)[overlapping]) << "pair " << i;
        EXPECT_NEAR(((rb.point - ra.point) - ra.normal * ra.distance).length(), 0.0f, 1e-5f) << "pair " << i;
        EXPECT_NEAR((ra.normal + rb.normal).length(), 0.0f, 1e-6f);
    }
    EXPECT_GT(edgePairs, 500);
}
