// The expanding polytope on its box-against-triangle instance: the
// penetration from a two-vertex start, the nearest-face order with its ties
// and lazy compaction, and starts that cannot enclose the origin.
#include "engine/geometry/KzCollisionEpa.h"

#include <gtest/gtest.h>

#include "engine/geometry/KzCollisionGjk.h"
#include "tests/engine/geometry/GeomTestUtil.h"

using namespace geomtest;

namespace {

using BoxTrianglePair = KzShapePair<KzAABB, KzTriangle>;

const KzAABB COLLISION_EPA_UNIT = box(v(-1, -1, -1), v(1, 1, 1));

// The pair with the interior points the GJK distance run starts from.
struct BoxTriangleRun : BoxTrianglePair {
    using BoxTrianglePair::BoxTrianglePair;
    KzVector3 centerA() const { return (mA->minpos + mA->maxpos) * 0.5f; }
    KzVector3 centerB() const { return (mB->p0 + mB->p1 + mB->p2) * (1.0f / 3.0f); }
};

// A wide horizontal triangle at height y.
KzTriangle floorAt(f32 y) { return KzTriangle{v(-5, y, -5), v(5, y, -5), v(0, y, 5)}; }

}  // namespace

// A triangle cutting the box 0.2 below its top: the polytope grows to the
// top face of the difference, and the box is pushed down by 0.2 (normals
// opposite, both distances minus the depth); likewise near the bottom.
TEST(KzCollisionEpa, BoxAgainstTriangle) {
    struct Case {
        const char* name;
        KzTriangle tri;
        KzVector3 normalA;
        f32 depth;
        f32 boxY, triY;
    };
    const Case cases[] = {
        {"near the top", floorAt(0.8f), v(0, 1, 0), 0.2f, 1.0f, 0.8f},
        {"near the bottom", floorAt(-0.7f), v(0, -1, 0), 0.3f, -1.0f, -0.7f},
    };
    for (const Case& c : cases) {
        // The GJK distance run ends overlapping and hands its simplex to the
        // polytope of the same pair.
        BoxTriangleRun pair(COLLISION_EPA_UNIT, c.tri);
        KzCollisionGjk gjk;
        ClosestPointResult ra = untouched(), rb = untouched();
        ASSERT_TRUE(gjk.calcContactPair(pair, &ra, &rb)) << c.name;
        EXPECT_TRUE(near(ra.normal, c.normalA, 1e-3f)) << c.name;
        EXPECT_TRUE(near(rb.normal, -c.normalA, 1e-3f)) << c.name;
        EXPECT_NEAR(ra.distance, -c.depth, 1e-3f) << c.name;
        EXPECT_EQ(rb.distance, ra.distance) << c.name;
        EXPECT_NEAR(ra.point.y, c.boxY, 1e-3f) << c.name;
        EXPECT_NEAR(rb.point.y, c.triY, 1e-3f) << c.name;
        EXPECT_EQ(ra.param, 0.0f) << c.name;
        EXPECT_EQ(rb.hit, 1) << c.name;
    }
}

// Faces F1 and F2 mirror each other across y = 0, so their distances are
// equal to the last bit: the earlier list position wins. A face marked
// obsolete is freed when the search passes it, the last face taking its
// place.
TEST(KzCollisionEpa, NearestFaceOrder) {
    KzCollisionEpa epa;
    ASSERT_TRUE(epa.allocate());
    const KzVector3 zero(0, 0, 0);
    epa.addVertex(v(0, 0, 2), zero, zero);
    epa.addVertex(v(-1, 1, -1), zero, zero);
    epa.addVertex(v(-1, -1, -1), zero, zero);
    epa.addVertex(v(2, 0, -1), zero, zero);
    ASSERT_TRUE(epa.buildTetrahedron());
    ASSERT_EQ(epa.mFaceList[1]->mDistanceSq, epa.mFaceList[2]->mDistanceSq);
    EXPECT_EQ(epa.findClosestFace(), 1u);
    KzEpaFace* f1 = epa.mFaceList[1];
    KzEpaFace* f3 = epa.mFaceList[3];
    f1->mObsolete = 1;
    EXPECT_EQ(epa.findClosestFace(), 2u);
    EXPECT_EQ(epa.mFaceCount, 3u);
    EXPECT_EQ(epa.mFaceList[1], f3);
    ASSERT_EQ(epa.mFreeCount, 1u);
    EXPECT_EQ(epa.mFreeFace[0], f1);
}

// Starts that cannot enclose the origin give no penetration and leave the
// records alone.
TEST(KzCollisionEpa, StartsThatFail) {
    const KzTriangle far = floorAt(5.0f);
    BoxTrianglePair pair(COLLISION_EPA_UNIT, far);
    const KzVector3 zero(0, 0, 0);
    KzGjkSimplex four;
    four.clear();
    for (const KzVector3& p : {v(3, 0, 0), v(4, 1, 0), v(4, -1, 1), v(4, -1, -1)}) four.add(p, zero, zero);
    KzGjkSimplex three;
    three.clear();
    for (const KzVector3& p : {v(-1, 0, -1), v(1, 0, -1), v(0, 0, 1)}) three.add(p + v(0, 3, 0), zero, zero);
    for (const KzGjkSimplex* s : {&four, &three}) {
        KzCollisionEpa epa;
        ClosestPointResult ra = untouched(), rb = untouched();
        EXPECT_FALSE(epa.solve(pair, *s, &ra, &rb)) << s->mCount;
        EXPECT_TRUE(isUntouched(ra));
        EXPECT_TRUE(isUntouched(rb));
    }
}
