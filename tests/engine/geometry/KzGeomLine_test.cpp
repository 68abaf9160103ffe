#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "engine/core/KzMatrix.h"
#include "engine/geometry/KzGeomPrimitives.h"
#include "engine/geometry/KzGeomShapes.h"
#include "tests/engine/geometry/GeomTestUtil.h"

using namespace geomtest;

namespace {

// A record as its owner prepares it, with recognisable x, y, z lanes.
ClosestPointResult prepared() {
    ClosestPointResult r;
    r.point = KzVector3(7, 7, 7, 0);
    r.normal = KzVector3(7, 7, 7, 0);
    r.prepare();
    return r;
}

// A unit cube turned 45 degrees about z, centred at (x, y, 0).
KzOBB turnedBox(f32 x, f32 y) {
    const f32 c = std::sqrt(0.5f);
    KzOBB box;
    box.coord = KzMatrix::identity();
    box.coord.m[0][0] = c;
    box.coord.m[0][1] = c;
    box.coord.m[1][0] = -c;
    box.coord.m[1][1] = c;
    box.coord.m[3][0] = x;
    box.coord.m[3][1] = y;
    box.extent = KzVector3(1, 1, 1, 0);
    return box;
}

// The line along x through (0, 0, 0).
KzGeomLine xAxis() {
    KzGeomLine line;
    line.mLine = {v(0, 0, 0), v(1, 0, 0)};
    return line;
}

}  // namespace

TEST(KzGeomLine, OverlapSlots) {
    KzGeomLine line = xAxis();
    struct Case {
        const char* what;
        bool hit;
        bool result;
    };
    const Case cases[] = {
        {"sphere touching", true, line.isHitSphere(sphere(5, 1, 0, 1))},
        {"sphere apart", false, line.isHitSphere(sphere(5, 1.01f, 0, 1))},
        {"capsule crossing", true, line.isHitCapsule({v(3, -5, 1), v(3, 5, 1), 1.0f})},
        {"capsule apart", false, line.isHitCapsule({v(3, -5, 2), v(3, 5, 2), 1.0f})},
        {"zero-length capsule", true, line.isHitCapsule({v(-9, 0, 0.5f), v(-9, 0, 0.5f), 0.5f})},
        {"plane crossed", true, line.isHitPlane({{1, 0, 0}, -4})},
        {"plane holding the line", true, line.isHitPlane({{0, 1, 0}, 0})},
        {"parallel plane apart", false, line.isHitPlane({{0, 1, 0}, -1})},
        {"box crossed behind from", true, line.isHitAABB({v(-8, -1, -1), v(-6, 1, 1)})},
        {"box face on the line", true, line.isHitAABB({v(2, 0, -1), v(3, 2, 1)})},
        {"box beside", false, line.isHitAABB({v(2, 0.5f, -1), v(3, 2, 1)})},
        {"point on", true, line.isHitPoint(v(-50, 0, 0))},
        {"point off", false, line.isHitPoint(v(0, 0.001f, 0))},
        {"crossing line", true, line.isHitLine({v(3, 4, 0), v(0, -1, 0)})},
        {"skew line", false, line.isHitLine({v(3, 4, 1), v(0, -1, 0)})},
        {"parallel line apart", false, line.isHitLine({v(0, 1, 0), v(-1, 0, 0)})},
        {"ray toward", true, line.isHitRay({v(3, 4, 0), v(0, -1, 0)})},
        {"ray away", false, line.isHitRay({v(3, 4, 0), v(0, 1, 0)})},
        {"segment crossing", true, line.isHitLineSegment({v(3, 1, 0), v(3, -1, 0)})},
        {"segment short of it", false, line.isHitLineSegment({v(3, 2, 0), v(3, 1, 0)})},
        {"cylinder across", true, line.isHitCylinder({v(3, -1, 0), v(3, 1, 0), 1.0f})},
        {"cylinder alongside", true, line.isHitCylinder({v(0, 0.5f, 0), v(5, 0.5f, 0), 1.0f})},
        // The axis line meets the x axis, but below the cylinder's end cap.
        {"cylinder beyond its cap", false, line.isHitCylinder({v(0, 0, 1), v(0, 0, 3), 1.0f})},
        {"cylinder cap crossed", true, line.isHitCylinder({v(2, 0.2f, 0), v(9, 0.2f, 5), 0.5f})},
        // Without an axis: the sphere of its radius at p0.
        {"cylinder without axis, within r", true, line.isHitCylinder({v(4, 0.5f, 0), v(4, 0.5f, 0), 1.0f})},
        {"cylinder without axis, beyond r", false, line.isHitCylinder({v(4, 1.5f, 0), v(4, 1.5f, 0), 1.0f})},
        {"triangle crossed", true, line.isHitTriangle({v(3, -1, -1), v(3, 1, -1), v(3, 0, 1)})},
        {"triangle beside", false, line.isHitTriangle({v(3, 4, -1), v(3, 6, -1), v(3, 5, 1)})},
        {"triangle holding the line", true, line.isHitTriangle({v(0, -1, 0), v(2, 1, 0), v(4, -1, 0)})},
        {"oriented box crossed", true, line.isHitOBB(turnedBox(4, 0))},
        {"oriented box beside", false, line.isHitOBB(turnedBox(4, 3))},
        // Shapes the line has no overlap test for.
        {"horizontal plane", false, line.isHitPlaneXZ({0.0f})},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, c.hit) << c.what;
}

TEST(KzGeomLine, ContactsReportOnlyTheHitAndTheParameter) {
    KzGeomLine line = xAxis();
    auto run = [&](auto&& call) {
        ClosestPointResult r = prepared();
        const bool result = call(&r);
        return std::make_pair(result, r);
    };
    struct Probe {
        const char* what;
        bool hit;
        f32 param;
        std::pair<bool, ClosestPointResult> got;
    };
    const Probe probes[] = {
        {"sphere touching", true, 5, run([&](ClosestPointResult* r) { return line.calcContactSphere(sphere(5, 1, 0, 1), r); })},
        {"sphere apart", false, -2, run([&](ClosestPointResult* r) { return line.calcContactSphere(sphere(-2, 0, 3, 1), r); })},
        {"capsule", true, 3, run([&](ClosestPointResult* r) {
             return line.calcContactCapsule({v(3, -5, 1), v(3, 5, 1), 1.0f}, r);
         })},
        {"triangle crossed", true, 3, run([&](ClosestPointResult* r) {
             return line.calcContactTriangle({v(3, -1, -1), v(3, 1, -1), v(3, 0, 1)}, r);
         })},
        {"triangle beside", false, 3, run([&](ClosestPointResult* r) {
             return line.calcContactTriangle({v(3, 4, -1), v(3, 6, -1), v(3, 5, 1)}, r);
         })},
        {"box entered", true, 2, run([&](ClosestPointResult* r) {
             return line.calcContactAABB({v(2, -1, -1), v(3, 1, 1)}, r);
         })},
        // Apart: the parameter of the closest approach to the box's edges.
        // The edges at x = 2 and x = 3 lie equally near; the lower-numbered
        // one (at the maximum x) is kept.
        {"box beside", false, 3, run([&](ClosestPointResult* r) {
             return line.calcContactAABB({v(2, 2, -1), v(3, 3, 1)}, r);
         })},
        {"oriented box entered at its corner", true, 4 - std::sqrt(2.0f), run([&](ClosestPointResult* r) {
             return line.calcContactOBB(turnedBox(4, 0), r);
         })},
        {"oriented box beside", false, 4, run([&](ClosestPointResult* r) {
             return line.calcContactOBB(turnedBox(4, 3), r);
         })},
        {"plane", true, 4, run([&](ClosestPointResult* r) { return line.calcContactPlane({{1, 0, 0}, -4}, r); })},
        {"plane parallel above", false, 0, run([&](ClosestPointResult* r) {
             return line.calcContactPlane({{0, 1, 0}, 2}, r);
         })},
        {"point on", true, -3, run([&](ClosestPointResult* r) { return line.calcContactPoint(v(-3, 0, 0), r); })},
        {"point off", false, 6, run([&](ClosestPointResult* r) { return line.calcContactPoint(v(6, 1, 0), r); })},
        {"line crossing", true, 2, run([&](ClosestPointResult* r) {
             return line.calcContactLine({v(2, 5, 0), v(0, 1, 0)}, r);
         })},
        {"ray crossing", true, 8, run([&](ClosestPointResult* r) {
             return line.calcContactRay({v(8, 0, -3), v(0, 0, 1)}, r);
         })},
        {"segment crossing", true, 1, run([&](ClosestPointResult* r) {
             return line.calcContactLineSegment({v(1, 1, 1), v(1, -1, -1)}, r);
         })},
    };
    for (const Probe& p : probes) {
        const ClosestPointResult& r = p.got.second;
        EXPECT_EQ(p.got.first, p.hit) << p.what;
        EXPECT_EQ(r.hit, p.hit ? 1 : 0) << p.what;
        EXPECT_NEAR(r.param, p.param, 1e-5f) << p.what;
        for (f32 lane : {r.point.x, r.point.y, r.point.z, r.point.w, r.normal.x, r.normal.y, r.normal.z, r.normal.w})
            EXPECT_EQ(lane, 0.0f) << p.what;
        EXPECT_EQ(r.distance, 0.0f) << p.what;
    }
    EXPECT_TRUE(line.calcContactSphere(sphere(5, 1, 0, 1), nullptr));  // no record wanted
    // Shapes the line has no contact test for leave the record alone.
    ClosestPointResult r = prepared();
    EXPECT_FALSE(line.calcContactPlaneXZ({0.0f}, &r));
    EXPECT_EQ(r.point.x, 7.0f);
    EXPECT_EQ(r.distance, FLT_MAX);
}

TEST(KzGeomLine, GenericEntriesWithRealShapes) {
    KzGeomLine line = xAxis();
    KzGeomSphere ball(sphere(5, 1, 0, 1));
    ClosestPointResult r = prepared();
    EXPECT_TRUE(line.isHit(&ball));
    EXPECT_TRUE(line.calcContact(&ball, &r));
    EXPECT_EQ(r.hit, 1);
    EXPECT_FLOAT_EQ(r.param, 5.0f);
    EXPECT_EQ(r.point.y, 0.0f);
    KzGeomCylinder cylinder;
    cylinder.mCylinder = {v(0, -1, 0), v(0, 1, 0), 1.0f};
    EXPECT_FALSE(line.isHit(&cylinder));  // cylinders are not dispatched
}

TEST(KzGeomLine, CastsAlongTheLine) {
    KzGeomLine line = xAxis();
    const KzVector3 unused = v(100, 100, 100);
    ClosestPointResult r = prepared();
    EXPECT_TRUE(line.sweepSphere(sphere(6, 0, 0, 2), unused, &r));
    EXPECT_FLOAT_EQ(r.param, 4.0f);  // the first point on the sphere
    EXPECT_FLOAT_EQ(r.point.x, 4.0f);
    EXPECT_FLOAT_EQ(r.normal.x, 1.0f);  // toward the sphere
    EXPECT_FALSE(line.sweepSphere(sphere(6, 3, 0, 2), unused, &r));

    r = prepared();
    EXPECT_TRUE(line.sweepPlane({{-1, 0, 0}, 3}, unused, &r));
    EXPECT_FLOAT_EQ(r.param, 3.0f);
    EXPECT_FLOAT_EQ(r.point.x, 3.0f);
    EXPECT_FLOAT_EQ(r.normal.x, 1.0f);
    EXPECT_EQ(r.hit, 1);
    r = prepared();
    EXPECT_FALSE(line.sweepPlane({{0, 1, 0}, 0}, unused, &r));  // parallel: written with t 0, no hit
    EXPECT_EQ(r.hit, 0);
    EXPECT_EQ(r.param, 0.0f);
}

// Through the generic entry the partner casts the line against itself; the
// record is the line's. A line reports the entry whatever its sign, so from
// inside a shape it is the entry behind the origin.
TEST(KzGeomLine, CastsReachTrianglesCapsulesAndBoxes) {
    KzGeomLine line = xAxis();
    KzGeomAABB cube(KzAABB{v(-1, -1, -1), v(1, 1, 1)});
    KzGeomOBB turned(turnedBox(0, 0));
    KzGeomCapsule upright(KzCapsule{v(0, -1, 0), v(0, 1, 0), 1.0f});
    KzGeomTriangle ahead(KzTriangle{v(3, -1, -1), v(3, 1, -1), v(3, 0, 1)});
    KzGeomTriangle behind(KzTriangle{v(-2, -1, -1), v(-2, 1, -1), v(-2, 0, 1)});
    KzGeomTriangle aside(KzTriangle{v(3, 1, -1), v(3, 3, -1), v(3, 2, 1)});
    struct Case {
        const char* what;
        const KzGeometry* partner;
        bool hit;
        f32 param;
    };
    const Case cases[] = {
        {"box around the origin", &cube, true, -1.0f},
        {"oriented box around the origin", &turned, true, -std::sqrt(2.0f)},
        {"capsule around the origin", &upright, true, -1.0f},
        {"triangle ahead", &ahead, true, 3.0f},
        {"triangle behind", &behind, true, -2.0f},
        {"triangle beside the line", &aside, false, 0.0f},
    };
    const KzVector3 unused = v(0, 50, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClosestPointResult r = prepared();
        EXPECT_EQ(c.partner->sweep(&line, unused, &r), c.hit);
        if (!c.hit) continue;
        EXPECT_NEAR(r.param, c.param, 1e-5f);
        EXPECT_NEAR(r.point.x, c.param, 1e-5f);
        EXPECT_NEAR(r.point.y, 0.0f, 1e-5f);
        EXPECT_NEAR(r.point.z, 0.0f, 1e-5f);
    }
}

TEST(KzGeomLineSweptSphere, SweepsMoveTheSphereFromP0ToP1) {
    KzGeomLineSweptSphere swept;
    swept.mCapsule.assign({v(0, 10, 0), v(0, -10, 0), 1.0f});
    const KzVector3 ignored = v(50, 0, 0);
    ClosestPointResult r = prepared();
    // Falls onto the ground plane y = 0: contact after 9 units.
    EXPECT_TRUE(swept.sweepPlaneXZ({0.0f}, ignored, &r));
    EXPECT_FLOAT_EQ(r.param, 9.0f);
    EXPECT_FLOAT_EQ(r.point.y, 0.0f);
    EXPECT_FLOAT_EQ(r.normal.y, -1.0f);
    EXPECT_TRUE(swept.sweepPlane({{0, 1, 0}, 5}, ignored, &r));  // y = -5
    EXPECT_FLOAT_EQ(r.param, 14.0f);
    EXPECT_FALSE(swept.sweepPlane({{0, 1, 0}, 20}, ignored, &r));  // beyond the end of the motion

    r = prepared();
    EXPECT_TRUE(swept.sweepSphere(sphere(0, 0, 0, 2), ignored, &r));
    EXPECT_FLOAT_EQ(r.param, 7.0f);
    EXPECT_FLOAT_EQ(r.point.y, 2.0f);
    EXPECT_FALSE(swept.sweepSphere(sphere(3.5f, 0, 0, 2), ignored, &r));
    // Touching at the start: distance travelled 0 and the contact result.
    swept.mCapsule.p0 = v(0, 2.5f, 0);
    r = prepared();
    EXPECT_TRUE(swept.sweepSphere(sphere(0, 0, 0, 2), ignored, &r));
    EXPECT_EQ(r.param, 0.0f);
    EXPECT_FLOAT_EQ(r.distance, -0.5f);

    // Both move: a sphere rising to meet the falling one meets it sooner.
    swept.mCapsule.assign({v(0, 10, 0), v(0, -10, 0), 1.0f});
    ClosestPointResult other = prepared();
    r = prepared();
    EXPECT_TRUE(swept.sweepBothSphere(sphere(0, 0, 0, 1), ignored, v(0, 6, 0), &r, &other));
    // Relative motion 26 downward over a gap of 8: contact at 8 / 26 of both motions.
    EXPECT_NEAR(r.param, 8.0f / 26.0f, 1e-6f);
    EXPECT_NEAR(r.point.y, 0.0f + 6.0f * (8.0f / 26.0f) + 1.0f, 1e-5f);
    EXPECT_NEAR(other.point.y, r.point.y, 1e-5f);
    // The box slot sweeps the same sphere: it lands on the top face after 8.
    r = prepared();
    EXPECT_TRUE(swept.sweepAABB({v(-1, -1, -1), v(1, 1, 1)}, ignored, &r));
    EXPECT_FLOAT_EQ(r.param, 8.0f);
    EXPECT_FLOAT_EQ(r.point.y, 1.0f);
    EXPECT_FLOAT_EQ(r.normal.y, -1.0f);
}

TEST(KzGeomPrimitives, LineDistances) {
    const KzLine a{v(0, 0, 0), v(1, 0, 0)};
    f32 ta = -1;
    f32 tb = -1;
    // Parallel lines: tA = 0 and tB the projection of A's start on B.
    EXPECT_FLOAT_EQ(sqDistanceLineLine(a, {v(5, 2, 0), v(-1, 0, 0)}, &ta, &tb, 0.001f), 4.0f);
    EXPECT_EQ(ta, 0.0f);
    EXPECT_FLOAT_EQ(tb, 5.0f);
    EXPECT_FLOAT_EQ(sqDistanceLineLine(a, {v(3, 1, 2), v(0, 1, 0)}, &ta, &tb, 0.001f), 4.0f);
    EXPECT_FLOAT_EQ(ta, 3.0f);
    EXPECT_FLOAT_EQ(tb, -1.0f);

    // A ray that points away from the line is measured from its origin.
    f32 tr = -1;
    EXPECT_FLOAT_EQ(sqDistanceRayLine({v(2, 3, 0), v(0, 1, 0)}, a, &tr, &tb, 0.001f), 9.0f);
    EXPECT_EQ(tr, 0.0f);
    EXPECT_FLOAT_EQ(tb, 2.0f);

    // A segment past its end is measured from p1 (a length along it).
    f32 ts = -1;
    EXPECT_FLOAT_EQ(sqDistanceSegmentLine({v(4, 5, 1), v(4, 3, 1)}, a, &ts, &tb, 0.001f), 10.0f);
    EXPECT_FLOAT_EQ(ts, 2.0f);
    EXPECT_FLOAT_EQ(tb, 4.0f);
    f32 tp = 0;
    EXPECT_FLOAT_EQ(sqDistanceLinePoint(a, v(-7, 1, 1), &tp), 2.0f);
    EXPECT_FLOAT_EQ(tp, -7.0f);
    f32 t = 0;
    EXPECT_FLOAT_EQ(sqDistanceSegmentPoint({v(0, 0, 0), v(0, 0, 4)}, v(0, 0, 9), &t), 25.0f);
    EXPECT_FLOAT_EQ(t, 4.0f);
}
