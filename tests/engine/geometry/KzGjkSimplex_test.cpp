// The GJK simplex steps: the nearest point of a segment, triangle or
// tetrahedron to the origin with the reduction to its feature, the witness
// points of a finished simplex, and the contact record copies.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/geometry/ClosestPointResult.h"
#include "engine/geometry/KzGjkSimplex.h"
#include "tests/engine/geometry/GeomTestUtil.h"

using namespace geomtest;

namespace {

// A simplex of the given points; support A of vertex i is (10 + i, 0, 0)
// and support B (0, 20 + i, 0), so moved triples can be told apart.
KzGjkSimplex simplexOf(std::initializer_list<KzVector3> points) {
    KzGjkSimplex s;
    s.clear();
    for (const KzVector3& p : points) {
        s.mPoint[s.mCount] = p;
        s.mSupportA[s.mCount] = v(10.0f + static_cast<f32>(s.mCount), 0, 0);
        s.mSupportB[s.mCount] = v(0, 20.0f + static_cast<f32>(s.mCount), 0);
        ++s.mCount;
    }
    return s;
}

// The original slot of the vertex now in slot k, read from its support A.
int origin(const KzGjkSimplex& s, u32 k) {
    EXPECT_EQ(s.mSupportB[k].y - 20.0f, s.mSupportA[k].x - 10.0f) << "triple split at slot " << k;
    return static_cast<int>(s.mSupportA[k].x - 10.0f);
}

}  // namespace

TEST(KzGjkSimplex, SegmentStep) {
    struct Case {
        const char* name;
        KzVector3 a, b;
        u32 count;
        int slot0;
        KzVector3 closest;
    } cases[] = {
        {"origin before a", v(1, 0, 0), v(3, 0, 0), 1, 0, v(1, 0, 0)},
        {"origin beyond b", v(-3, 1, 0), v(-1, 1, 0), 1, 1, v(-1, 1, 0)},
        {"projects onto a exactly", v(0, 1, 0), v(2, 1, 0), 2, 0, v(0, 1, 0)},
        {"projects onto b exactly", v(-2, 1, 0), v(0, 1, 0), 2, 0, v(0, 1, 0)},
        {"interior", v(-1, 1, 0), v(3, 1, 0), 2, 0, v(0, 1, 0)},
    };
    for (const Case& c : cases) {
        KzGjkSimplex s = simplexOf({c.a, c.b});
        gjkSegmentClosestPoint(s);
        EXPECT_EQ(s.mCount, c.count) << c.name;
        EXPECT_EQ(origin(s, 0), c.slot0) << c.name;
        EXPECT_TRUE(near(s.mClosest, c.closest)) << c.name;
    }
}

TEST(KzGjkSimplex, TriangleRegionsAndReduction) {
    // The triangle a (0,0), b (4,0), c (0,4) in the plane z = 1, shifted so
    // that the origin falls into each region in turn.
    struct Case {
        const char* name;
        KzVector3 shift;  // subtracted from every corner: the origin sits here
        u32 region;
        std::vector<int> kept;
        KzVector3 closest;  // relative to the unshifted triangle
    } cases[] = {
        {"face", v(1, 1, 0), KZ_GJK_REGION_FACE, {0, 1, 2}, v(1, 1, 1)},
        {"edge ab", v(2, -1, 0), KZ_GJK_REGION_AB, {0, 1}, v(2, 0, 1)},
        {"edge ac", v(-1, 2, 0), KZ_GJK_REGION_AC, {0, 2}, v(0, 2, 1)},
        {"corner a", v(-1, -1, 0), KZ_GJK_REGION_A, {0}, v(0, 0, 1)},
        {"edge bc", v(3, 3, 0), KZ_GJK_REGION_BC, {1, 2}, v(2, 2, 1)},
        {"corner b", v(6, -1, 0), KZ_GJK_REGION_B, {1}, v(4, 0, 1)},
        {"corner c", v(-1, 6, 0), KZ_GJK_REGION_C, {2}, v(0, 4, 1)},
    };
    for (const Case& c : cases) {
        const KzVector3 a = v(0, 0, 1) - c.shift, b = v(4, 0, 1) - c.shift, cc = v(0, 4, 1) - c.shift;
        KzVector3 p;
        EXPECT_EQ(gjkTriangleClosestPoint(a, b, cc, &p), c.region) << c.name;
        EXPECT_TRUE(near(p, c.closest - c.shift, 1e-5f)) << c.name;
        KzGjkSimplex s = simplexOf({a, b, cc});
        ASSERT_TRUE(s.closestStep());
        EXPECT_TRUE(near(s.mClosest, p)) << c.name;
        ASSERT_EQ(s.mCount, c.kept.size()) << c.name;
        for (u32 k = 0; k < s.mCount; ++k) EXPECT_EQ(origin(s, k), c.kept[k]) << c.name << " slot " << k;
    }
}

TEST(KzGjkSimplex, TetrahedronStep) {
    // The origin inside: false, nothing moved.
    KzGjkSimplex in = simplexOf({v(1, 0, 0), v(-1, 1, 0), v(-1, -1, 1), v(-1, -1, -1)});
    KzVector3 p(7, 7, 7);
    EXPECT_FALSE(gjkTetrahedronClosestPoint(in, &p, in.mPoint[0], in.mPoint[1], in.mPoint[2], in.mPoint[3]));
    EXPECT_EQ(in.mCount, 4u);
    for (u32 k = 0; k < 4; ++k) EXPECT_EQ(origin(in, k), static_cast<int>(k));
    EXPECT_TRUE(near(p, v(7, 7, 7)));
    ASSERT_TRUE(in.closestStep());
    EXPECT_TRUE(near(in.mClosest, v(0, 0, 0)));

    struct Case {
        const char* name;
        KzVector3 a, b, c, d;
        std::vector<int> kept;
        KzVector3 closest;
    } cases[] = {
        // Inside face bdc (the plane x = 1), a on the far side.
        {"face bdc keeps d b c", v(3, 0, 0), v(1, -1, -1), v(1, 2, -1), v(1, -1, 2), {3, 1, 2}, v(1, 0, 0)},
        // The edge bc shared by the facing faces abc and bdc: c then b.
        {"edge bc keeps c b", v(2, 0, 2), v(1, -1, 0), v(1, 1, 0), v(2, 0, -2), {2, 1}, v(1, 0, 0)},
        // Inside face acd.
        {"face acd keeps a d c", v(1, -1, -1), v(3, 0, 0), v(1, -1, 2), v(1, 2, -1), {0, 3, 2}, v(1, 0, 0)},
        // Corner d nearest.
        {"corner d", v(3, 1, 0), v(3, -1, 1), v(3, -1, -1), v(1, 0, 0), {3}, v(1, 0, 0)},
    };
    for (const Case& c : cases) {
        KzGjkSimplex s = simplexOf({c.a, c.b, c.c, c.d});
        KzVector3 out;
        ASSERT_TRUE(gjkTetrahedronClosestPoint(s, &out, c.a, c.b, c.c, c.d)) << c.name;
        EXPECT_TRUE(near(out, c.closest, 1e-5f)) << c.name;
        ASSERT_EQ(s.mCount, c.kept.size()) << c.name;
        for (u32 k = 0; k < s.mCount; ++k) EXPECT_EQ(origin(s, k), c.kept[k]) << c.name << " slot " << k;
    }
}

TEST(KzGjkSimplex, WitnessPoints) {
    const KzVector3 zero(0, 0, 0);
    KzVector3 pA, pB, nA, nB;
    KzGjkSimplex s;
    s.clear();
    // Both segments shorter than the square root of epsilon: first A point,
    // second B point; the offsets move each side.
    s.mCount = 2;
    s.mSupportA[0] = v(1, 0, 0);
    s.mSupportA[1] = v(1, 0, 0.0001f);
    s.mSupportB[0] = v(5, 0, 0);
    s.mSupportB[1] = v(5, 0.0001f, 0);
    gjkSimplexClosestPoint(s, &pA, &pB, &nA, &nB, v(0, 1, 0), v(0, 0, 2));
    EXPECT_TRUE(near(pA, v(1, 1, 0)));
    EXPECT_TRUE(near(pB, v(5, 0.0001f, 2)));
    EXPECT_TRUE(near(nA, pB - pA));
    EXPECT_TRUE(near(nB, pA - pB));
    EXPECT_EQ(nA.w, 0.0f);

    // Only A long: B's point against segment A.
    s.mSupportA[1] = v(5, 0, 0);
    s.mSupportB[0] = v(3, 2, 0);
    s.mSupportB[1] = v(3, 2, 0);
    gjkSimplexClosestPoint(s, &pA, &pB, &nA, &nB, zero, zero);
    EXPECT_TRUE(near(pA, v(3, 0, 0)));
    EXPECT_TRUE(near(pB, v(3, 2, 0)));

    // Four vertices: the nearest pair is face 012 of A against face 123 of B,
    // which no pair of equally numbered faces finds.
    s.mCount = 4;
    s.mSupportA[0] = v(0, 0, 0);
    s.mSupportA[1] = v(2, 0, 0);
    s.mSupportA[2] = v(0, 2, 0);
    s.mSupportA[3] = v(0.5f, 0.5f, -3);
    s.mSupportB[0] = v(0.5f, 0.5f, 5);
    s.mSupportB[1] = v(10, 0, 1);
    s.mSupportB[2] = v(0, 10, 1);
    s.mSupportB[3] = v(0.5f, 0.5f, 1);
    gjkSimplexClosestPoint(s, &pA, &pB, &nA, &nB, zero, zero);
    EXPECT_NEAR(nA.length(), 1.0f, 1e-4f);
    EXPECT_NEAR(pA.z, 0.0f, 1e-4f);
    EXPECT_NEAR(pB.z, 1.0f, 1e-4f);
}

TEST(ClosestPointResult, CopiesWriteZeroFourthWords) {
    ClosestPointResult src;
    src.point = KzVector3(1, 2, 3, 9);
    src.normal = KzVector3(0, 1, 0, -4);
    src.distance = -0.5f;
    src.param = 2.5f;
    src.hit = 1;
    ClosestPointResult a, b, c;
    a.assign(src);
    ClosestPointResult& chained = c.copyFrom(b.copyFrom(src));
    EXPECT_EQ(&chained, &c);
    for (const ClosestPointResult* r : {&a, &b, &c}) {
        EXPECT_TRUE(near(r->point, v(1, 2, 3)));
        EXPECT_TRUE(near(r->normal, v(0, 1, 0)));
        EXPECT_EQ(r->point.w, 0.0f);
        EXPECT_EQ(r->normal.w, 0.0f);
        EXPECT_EQ(r->distance, -0.5f);
        EXPECT_EQ(r->param, 2.5f);
        EXPECT_EQ(r->hit, 1);
    }
}
