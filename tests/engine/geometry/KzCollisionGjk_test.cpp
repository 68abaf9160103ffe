// The GJK solver and the expanding polytope: distance of separated pairs,
// penetration of overlapping ones, the casts, the simplex steps and the
// polytope's limits; and convex-hull partners of the generic entries.
#include <gtest/gtest.h>

#include <vector>

#include "engine/geometry/KzCollisionGjk.h"
#include "engine/geometry/KzGeomShapes.h"
#include "tests/engine/geometry/GeomTestUtil.h"

using namespace geomtest;

namespace {

// A convex hull of a point set, as the hull class of the collision layer
// presents itself to the solver.
class PointHull : public KzGeomConvex {
public:
    explicit PointHull(std::vector<KzVector3> points) : mPoints(std::move(points)) { mType = KZ_GEOM_CONVEXHULL; }
    KzVector3* getSupport(KzVector3* out, const KzVector3& d) const override {
        const KzVector3* best = &mPoints[0];
        for (const KzVector3& p : mPoints) {
            if (p.dot(d) > best->dot(d)) best = &p;
        }
        *out = *best;
        return out;
    }
    KzVector3* getCenter(KzVector3* out) const override {
        KzVector3 c(0, 0, 0);
        for (const KzVector3& p : mPoints) c += p;
        *out = c * (1.0f / static_cast<f32>(mPoints.size()));
        return out;
    }
    std::vector<KzVector3> mPoints;
};

PointHull cubeHull(const KzVector3& c, f32 h) {
    std::vector<KzVector3> pts;
    for (int i = 0; i < 8; ++i) {
        pts.push_back(c + v(i & 1 ? h : -h, i & 2 ? h : -h, i & 4 ? h : -h));
    }
    return PointHull(pts);
}

ClosestPointResult fresh() {
    ClosestPointResult r = untouched();
    return r;
}

}  // namespace

TEST(KzCollisionGjk, SeparatedSpheresGiveClosestPoints) {
    KzGeomSphere a(sphere(0, 0, 0, 1));
    KzGeomSphere b(sphere(5, 0, 0, 1));
    KzCollisionGjk gjk;
    ClosestPointResult ra = fresh(), rb = fresh();
    EXPECT_FALSE(gjk.calcContact(&a, &b, &ra, &rb));
    EXPECT_NEAR((rb.point - ra.point).length(), 3.0f, 1e-3f);
    EXPECT_TRUE(isRecord(ra, v(1, 0, 0), v(1, 0, 0), 3, 0, false, 1e-3f));
    EXPECT_TRUE(isRecord(rb, v(4, 0, 0), v(-1, 0, 0), 3, 0, false, 1e-3f));
    // Apart at an angle: the points stay on the surfaces.
    KzGeomSphere c(sphere(3, 4, 0, 1));
    EXPECT_FALSE(gjk.calcContact(&a, &c, &ra, &rb));
    EXPECT_NEAR(ra.distance, 3.0f, 1e-2f);
    EXPECT_TRUE(near(ra.normal, v(0.6f, 0.8f, 0), 1e-2f));
}

// Overlapping pairs go through the polytope: normals from each shape towards
// the other, distance the raw overlap.
TEST(KzCollisionGjk, PenetrationThroughThePolytope) {
    struct Case {
        const char* name;
        KzGeomConvex* a;
        KzGeomConvex* b;
        KzVector3 normalA;
        f32 distance;
        f32 normalTol;  // a sphere's polytope stops within the tolerance of its curve
    };
    KzGeomSphere s0(sphere(0, 0, 0, 1));
    KzGeomSphere s1(sphere(1, 0, 0, 1));
    KzGeomAABB b0(v(-1, -1, -1), v(1, 1, 1));
    KzGeomAABB b1(v(0.9f, -1, -1), v(2.9f, 1, 1));
    PointHull h0 = cubeHull(v(0, 0, 0), 1);
    PointHull h1 = cubeHull(v(0, 1.8f, 0), 1);
    const Case cases[] = {
        {"spheres", &s0, &s1, v(1, 0, 0), -1.0f, 5e-2f},
        {"boxes", &b0, &b1, v(1, 0, 0), -0.1f, 1e-3f},
        {"hulls", &h0, &h1, v(0, 1, 0), -0.2f, 1e-3f},
    };
    for (const Case& c : cases) {
        KzCollisionGjk gjk;
        ClosestPointResult ra = fresh(), rb = fresh();
        EXPECT_TRUE(gjk.calcContact(c.a, c.b, &ra, &rb)) << c.name;
        EXPECT_TRUE(near(ra.normal, c.normalA, c.normalTol)) << c.name;
        EXPECT_TRUE(near(rb.normal, -c.normalA, c.normalTol)) << c.name;
        EXPECT_NEAR(ra.distance, c.distance, 2e-2f) << c.name;
        EXPECT_EQ(ra.distance, rb.distance) << c.name;
        EXPECT_EQ(ra.hit, 1) << c.name;
        // Without records the answer needs no polytope.
        EXPECT_TRUE(gjk.calcContact(c.a, c.b, nullptr, nullptr)) << c.name;
    }
}

TEST(KzCollisionGjk, SimplexAdmission) {
    KzGjkSimplex s;
    s.clear();
    const KzVector3 z(0, 0, 0);
    EXPECT_TRUE(s.add(v(1, 1, 1), z, z));
    EXPECT_FALSE(s.add(v(1.0009f, 0.9991f, 1.0f), z, z));  // within 0.001 on every axis
    EXPECT_TRUE(s.add(v(1.002f, 1, 1), z, z));
    s.clear();
    s.add(v(0, 0, 0), z, z);
    s.add(v(2, 0, 0), z, z);
    EXPECT_FALSE(s.add(v(1, 0.01f, 0), z, z));  // squared distance 1e-4 to the segment
    EXPECT_TRUE(s.add(v(1, 0, 1), z, z));
    EXPECT_FALSE(s.add(v(5, 0, 7), z, z));  // in the plane y = 0
    EXPECT_TRUE(s.add(v(5, 1, 7), z, z));
    EXPECT_EQ(s.mCount, 4u);
}

TEST(KzCollisionGjk, TriangleStepFindsTheFootOnEdgeBC) {
    KzGjkSimplex s;
    s.clear();
    // The origin lies beyond the edge b-c, away from a.
    s.mPoint[0] = v(3, 1, 0);
    s.mSupportA[0] = v(10, 0, 0);
    s.mPoint[1] = v(1, -1, 0);
    s.mSupportA[1] = v(11, 0, 0);
    s.mPoint[2] = v(1, 2, 0);
    s.mSupportA[2] = v(12, 0, 0);
    s.mCount = 3;
    ASSERT_TRUE(s.closestStep());
    EXPECT_TRUE(near(s.mClosest, v(1, 0, 0)));
    ASSERT_EQ(s.mCount, 2u);
    EXPECT_EQ(s.mSupportA[0].x, 11.0f);  // b then c, triples kept whole
    EXPECT_EQ(s.mSupportA[1].x, 12.0f);
    // A flat triangle whose weights sum to zero keeps a finite point.
    s.clear();
    s.mPoint[0] = v(1, 1, 0);
    s.mPoint[1] = v(2, 2, 0);
    s.mPoint[2] = v(3, 3, 0);
    s.mCount = 3;
    ASSERT_TRUE(s.closestStep());
    EXPECT_TRUE(std::isfinite(s.mClosest.x));
    EXPECT_TRUE(near(s.mClosest, v(1, 1, 0)));
}

TEST(KzCollisionGjk, Sweeps) {
    KzGeomSphere a(sphere(0, 0, 0, 1));
    KzGeomSphere b(sphere(5, 0, 0, 1));
    KzCollisionGjk gjk;
    ClosestPointResult ra = fresh(), rb = fresh();
    // Towards B: first touch of the inflated pair at (3 - 0.08) / 10.
    ASSERT_TRUE(gjk.sweep(&a, &b, v(10, 0, 0), &ra, &rb, true));
    EXPECT_NEAR(ra.param, 0.292f, 2e-3f);
    EXPECT_EQ(ra.hit, 1);
    EXPECT_NEAR(ra.point.x, 3.92f, 2e-2f);
    EXPECT_NEAR(rb.point.x, 4.0f, 2e-2f);
    EXPECT_NEAR(std::fabs(ra.normal.x), 1.0f, 1e-3f);
    EXPECT_EQ(ra.normal.x, -rb.normal.x);
    // Away from B: no hit, both records at parameter 1.
    ra = fresh();
    rb = fresh();
    EXPECT_FALSE(gjk.sweep(&a, &b, v(-10, 0, 0), &ra, &rb, true));
    EXPECT_TRUE(isRecord(ra, v(0, 0, 0), v(0, 0, 0), 0, 1, false));
    EXPECT_TRUE(isRecord(rb, v(0, 0, 0), v(0, 0, 0), 0, 1, false));
    // Falling short.
    EXPECT_FALSE(gjk.sweep(&a, &b, v(2, 0, 0), &ra, nullptr, true));
    // Already touching: at 0, with the contact's records when asked.
    KzGeomSphere c(sphere(1.5f, 0, 0, 1));
    ClosestPointResult ca = fresh(), cb = fresh();
    EXPECT_TRUE(gjk.calcContact(&a, &c, &ca, &cb));
    ra = fresh();
    rb = fresh();
    EXPECT_TRUE(gjk.sweep(&a, &c, v(3, 0, 0), &ra, &rb, true));
    EXPECT_TRUE(sameRecord(ra, ca));
    EXPECT_TRUE(sameRecord(rb, cb));
    ra = fresh();
    EXPECT_TRUE(gjk.sweep(&a, &c, v(3, 0, 0), &ra, nullptr, false));
    EXPECT_EQ(ra.param, 0.0f);
    EXPECT_EQ(ra.hit, 1);
}

// A motion too short to give a direction is cast as (1, 0, 0) over its full
// length: with equal motions sweepBoth meets a partner within 1 along +x
// and misses one behind.
TEST(KzCollisionGjk, ZeroRelativeMotionCastsAlongX) {
    KzGeomSphere a(sphere(0, 0, 0, 1));
    KzGeomSphere ahead(sphere(-2.5f, 0, 0, 1));  // A - B centred at +2.5
    KzGeomSphere behind(sphere(2.5f, 0, 0, 1));
    KzCollisionGjk gjk;
    ClosestPointResult ra = fresh(), rb = fresh();
    EXPECT_TRUE(gjk.sweepBoth(&a, &ahead, v(0, 3, 0), v(0, 3, 0), &ra, &rb));
    EXPECT_NEAR(ra.param, 0.42f, 2e-3f);
    EXPECT_FALSE(gjk.sweepBoth(&a, &behind, v(0, 3, 0), v(0, 3, 0), &ra, &rb));
    KzMinkowskiPair pair(&a, &ahead);
    KzGjkSimplex s;
    s.clear();
    EXPECT_TRUE(gjk.solve(pair, v(0.01f, 0, 0), s, &ra, nullptr));
    EXPECT_NEAR(ra.param, 0.42f, 2e-3f);
}

// The polytope keeps to its fixed storage: a run that never converges ends
// at the face capacity with a result from the face it took last.
TEST(KzCollisionEpa, NeverConvergingRunEndsWithAResult) {
    KzGeomSphere a(sphere(0, 0, 0, 1));
    KzGeomSphere b(sphere(1, 0, 0, 1));
    KzCollisionGjk gjk(0.002f, 64, -1.0f, 0.001f);
    ClosestPointResult ra = fresh(), rb = fresh();
    EXPECT_TRUE(gjk.calcContact(&a, &b, &ra, &rb));
    EXPECT_NEAR(ra.distance, -1.0f, 2e-2f);
    EXPECT_TRUE(near(ra.normal, v(1, 0, 0), 2e-2f));
}

TEST(KzCollisionEpa, StartingTetrahedron) {
    const KzVector3 p[4] = {v(1, 0, 0), v(-1, 1, 0), v(-1, -1, 1), v(-1, -1, -1)};
    EXPECT_TRUE(KzCollisionEpa::containsOrigin(p[0], p[1], p[2], p[3]));
    EXPECT_FALSE(KzCollisionEpa::containsOrigin(p[0] + v(5, 0, 0), p[1] + v(5, 0, 0), p[2] + v(5, 0, 0),
                                                p[3] + v(5, 0, 0)));
    // On a face is not strictly inside.
    EXPECT_FALSE(KzCollisionEpa::containsOrigin(v(0, 0, 0), v(1, 0, 0), v(0, 1, 0), v(0, 0, 1)));
    // The three directions of a two-vertex start are 120 degrees apart.
    const KzVector3 d = v(0, 0, 1);
    const KzVector3 n = v(1, 0, 0);
    const KzVector3 n1 = kzEpaRotate120(d, n);
    const KzVector3 n2 = kzEpaRotate120(d, n1);
    EXPECT_NEAR(n.dot(n1), -0.5f, 1e-5f);
    EXPECT_NEAR(n1.dot(n2), -0.5f, 1e-5f);
    EXPECT_NEAR(n2.dot(n), -0.5f, 1e-5f);
    EXPECT_NEAR(n1.dot(d), 0.0f, 1e-6f);
    // A one-vertex simplex gives no polytope; the records stay as they were.
    KzGeomSphere a(sphere(0, 0, 0, 1));
    KzMinkowskiPair pair(&a, &a);
    KzGjkSimplex s;
    s.clear();
    s.add(v(0.1f, 0, 0), v(0, 0, 0), v(0, 0, 0));
    KzCollisionEpa epa;
    ClosestPointResult ra = fresh(), rb = fresh();
    EXPECT_FALSE(epa.solve(pair, s, &ra, &rb));
    EXPECT_TRUE(isUntouched(ra));
    EXPECT_TRUE(isUntouched(rb));
}

TEST(KzCollisionGjk, TriangleTriangleClosestPoints) {
    const KzTriangle big{v(-10, 0, -10), v(10, 0, -10), v(0, 0, 10)};
    const KzTriangle small{v(-1, 1, 0), v(1, 1, 0), v(0, 1, 1)};
    ClosestPointResult ra = fresh(), rb = fresh();
    EXPECT_FALSE(calcContactTriangleTriangle(small, big, &ra, &rb));
    EXPECT_NEAR(ra.distance, 1.0f, 1e-5f);
    EXPECT_TRUE(near(ra.normal, v(0, -1, 0)));
    // Sharing a vertex: touching, zero normal.
    const KzTriangle other{v(-1, 1, 0), v(-3, 5, 0), v(-2, 4, 3)};
    EXPECT_TRUE(calcContactTriangleTriangle(small, other, &ra, &rb));
    EXPECT_TRUE(isRecord(ra, v(-1, 1, 0), v(0, 0, 0), 0, 0, true));
    // Crossing without a vertex near the other's face: a positive distance.
    const KzTriangle a{v(-1, 0, -1), v(1, 0, -1), v(0, 0, 2)};
    const KzTriangle b{v(0, -1, 0), v(0, 1, 0.2f), v(0.1f, 1, -0.5f)};
    EXPECT_FALSE(calcContactTriangleTriangle(a, b, &ra, nullptr));
    EXPECT_GT(ra.distance, 0.0f);
}

// Hull partners of the generic entries reach the solver from the kinds it
// takes; a cylinder never does.
TEST(KzCollisionGjk, HullPartnersOfTheGenericEntries) {
    PointHull hull = cubeHull(v(0, 0, 0), 1);
    KzGeomSphere near1(sphere(1.5f, 0, 0, 1));
    KzGeomSphere far1(sphere(9, 0, 0, 1));
    ClosestPointResult r = fresh();
    EXPECT_TRUE(near1.isHit(&hull));
    EXPECT_FALSE(far1.isHit(&hull));
    EXPECT_FALSE(far1.calcContact(&hull, &r));
    EXPECT_TRUE(near(r.point, v(8, 0, 0), 1e-3f));
    EXPECT_TRUE(near(r.normal, v(-1, 0, 0), 1e-3f));
    r = fresh();
    EXPECT_TRUE(far1.sweep(&hull, v(-10, 0, 0), &r));
    EXPECT_NEAR(r.param, (7.0f - 0.08f) / 10.0f, 2e-3f);
    ClosestPointResult other = fresh();
    EXPECT_TRUE(far1.sweepBoth(&hull, v(-5, 0, 0), v(5, 0, 0), &r, &other));
    EXPECT_NEAR(r.param, (7.0f - 0.08f) / 10.0f, 2e-3f);
    KzGeomLineSegment seg;
    seg.mLineSegment = {v(5, -3, 0), v(5, 3, 0)};
    r = fresh();
    EXPECT_TRUE(hull.sweep(&seg, v(-10, 0, 0), &r));  // the segment is cast against the hull
    KzGeomCylinder cylinder;
    cylinder.mCylinder = {v(0, 0, 0), v(0, 1, 0), 1};
    r = fresh();
    EXPECT_FALSE(cylinder.isHit(&hull));
    EXPECT_FALSE(cylinder.calcContact(&hull, &r));
    EXPECT_TRUE(isUntouched(r));
}

TEST(KzCylinderPair, SupportOfThePair) {
    const KzCylinder a{v(0, 0, 0), v(0, 2, 0), 1};
    const KzCylinder b{v(5, 0, 0), v(5, 0, 0), 0.5f};  // no axis: a sphere's support
    KzCylinderPair pair(a, b);
    const KzVector3 w = pair.support(v(0, 1, 0));
    EXPECT_TRUE(near(pair.mSupportA, v(0, 2, 0)));  // along the axis: p1 itself
    EXPECT_TRUE(near(pair.mSupportB, v(5, -0.5f, 0)));
    EXPECT_TRUE(near(w, v(-5, 2.58f, 0)));
    pair.support(v(3, 0, 0));  // across the axis the ends tie: p1 + r unit(d)
    EXPECT_TRUE(near(pair.mSupportA, v(1, 2, 0)));
    EXPECT_TRUE(near(pair.mSupportB, v(4.5f, 0, 0)));
    pair.support(v(0, 0, 0));  // a zero direction stays finite
    EXPECT_TRUE(near(pair.mSupportA, v(0, 2, 0)));
}

TEST(KzCylinderPair, ContactOfTwoCylinders) {
    struct Case {
        const char* name;
        KzCylinder b;
        bool hit;
    };
    const KzCylinder a{v(0, 0, 0), v(0, 2, 0), 1};
    const Case cases[] = {
        {"sides apart", {v(2.5f, 0, 0), v(2.5f, 2, 0), 1}, false},
        {"sides within the inflation", {v(2.05f, 0, 0), v(2.05f, 2, 0), 1}, true},
        {"crossing", {v(-3, 1, 0), v(3, 1, 0), 0.5f}, true},
        {"coaxial, same midpoint", {v(0, 0.5f, 0), v(0, 1.5f, 0), 2}, true},
        {"above the cap", {v(0, 2.5f, 0), v(0, 4, 0), 1}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isHitCylinderCylinder(a, c.b), c.hit) << c.name;
        KzGeomCylinder ga, gb;
        ga.mCylinder = a;
        gb.mCylinder = c.b;
        EXPECT_EQ(ga.isHitCylinder(c.b), c.hit) << c.name;
    }
    // Separated cylinders give the closest points of the generic route.
    const KzCylinder b{v(4, 0, 0), v(4, 2, 0), 1};
    KzGeomCylinder ga, gb;
    ga.mCylinder = a;
    gb.mCylinder = b;
    KzCollisionGjk gjk;
    ClosestPointResult ra = fresh(), rb = fresh(), ga1 = fresh(), gb1 = fresh();
    EXPECT_FALSE(gjk.calcContactCylinders(a, b, &ra, &rb));
    EXPECT_FALSE(gjk.calcContact(&ga, &gb, &ga1, &gb1));
    EXPECT_NEAR(ra.distance, 2.0f, 1e-3f);
    EXPECT_TRUE(near(ra.normal, v(1, 0, 0), 1e-3f));
    EXPECT_TRUE(near(ra.point, ga1.point, 1e-4f));
    EXPECT_TRUE(near(rb.point, gb1.point, 1e-4f));
    // Overlapping by 0.5 side to side: the polytope's depth.
    const KzCylinder c{v(1.5f, 0, 0), v(1.5f, 2, 0), 1};
    EXPECT_TRUE(gjk.calcContactCylinders(a, c, &ra, &rb));
    EXPECT_NEAR(ra.distance, -0.5f, 2e-2f);
    EXPECT_TRUE(near(ra.normal, v(1, 0, 0), 5e-2f));
}

// Pairs whose distance run stops loosely (within the margin) on a simplex of
// one, two or three vertices that does not hold the origin. Each still gets
// its contact: the depth of an overlap, or the gap of a pair that lies
// within the margin but apart. Reference values from Bullet's GJK and EPA.
TEST(KzCollisionGjk, CylinderPairsStoppingBesideTheOriginStillGetTheirContact) {
    struct Case {
        const char* name;
        KzCylinder a, b;
        f32 distance;
    };
    const Case cases[] = {
        {"one vertex, apart within the margin",
         {v(-0.412277818f, 0.422632456f, 0.282099485f), v(-0.445602119f, 0.0201917291f, 0.810981989f), 0.89919734f},
         {v(1.31223941f, -0.594210744f, 0.129493237f), v(1.23459387f, -0.102169991f, -0.265579343f), 0.84702009f},
         0.0843f},
        {"three vertices, apart by the margin and the tolerance",
         {v(1.44698691f, -1.50014067f, 0.270401239f), v(0.568342328f, -0.928300261f, -0.310304523f), 0.495843887f},
         {v(1.09990168f, 1.04784036f, 0.00492429733f), v(0.317244649f, 0.215605319f, 0.298960805f), 0.86831218f},
         0.1252f},
        {"two vertices, overlapping",
         {v(-0.899081588f, -0.0464606285f, 0.333742857f), v(-1.38818622f, 0.0373739004f, 1.16627777f), 0.681281209f},
         {v(-1.91075003f, -0.715352058f, 1.44792438f), v(-1.40010929f, -1.48012602f, 0.805657864f), 0.674735546f},
         -0.2815f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KzCollisionGjk gjk;
        EXPECT_TRUE(gjk.calcContactCylinders(c.a, c.b, nullptr, nullptr));
        ClosestPointResult ra = fresh(), rb = fresh();
        EXPECT_TRUE(gjk.calcContactCylinders(c.a, c.b, &ra, &rb));
        EXPECT_NEAR(ra.distance, c.distance, 1e-2f);
        EXPECT_EQ(ra.distance, rb.distance);
        EXPECT_NEAR(ra.normal.length(), 1.0f, 1e-3f);
    }
}
