// Closed-form sweeps of spheres against spheres, planes, capsules, boxes and
// triangles, of boxes against planes, and the sphere and box objects' sweep
// slots.
#include "engine/geometry/KzSphereSweep.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/KzMatrix.h"
#include "engine/geometry/KzGeomShapes.h"
#include "tests/engine/geometry/GeomTestUtil.h"

using namespace geomtest;

TEST(KzSphereSweep, SpheresAgainstSpheres) {
    const KzSphere moving = sphere(0, 0, 0, 1);
    ClosestPointResult rs = untouched();
    ClosestPointResult ro = untouched();
    f32 length = -77;
    // A motion of 10 that touches after 5 reports 5, not a fraction.
    EXPECT_TRUE(sweepSphereSphere(moving, sphere(7, 0, 0, 1), v(10, 0, 0), &length, &rs, &ro));
    EXPECT_FLOAT_EQ(length, 5.0f);
    EXPECT_TRUE(isRecord(rs, v(6, 0, 0), v(1, 0, 0), 0, 5, true));
    EXPECT_TRUE(isRecord(ro, v(6, 0, 0), v(-1, 0, 0), 0, 0, true));
    // Touching exactly at the end of the motion is no hit; the travel is
    // still reported.
    EXPECT_FALSE(sweepSphereSphere(moving, sphere(7, 0, 0, 1), v(5, 0, 0), &length, &rs, &ro));
    EXPECT_FLOAT_EQ(length, 5.0f);
    EXPECT_EQ(rs.hit, 0);
    // Overlapping at the start: the contact, travel 0.
    EXPECT_TRUE(sweepSphereSphere(moving, sphere(1.5f, 0, 0, 1), v(10, 0, 0), &length, &rs, &ro));
    EXPECT_EQ(length, 0.0f);
    EXPECT_FLOAT_EQ(rs.distance, -0.5f);
    // Passing beside.
    rs = untouched();
    EXPECT_FALSE(sweepSphereSphere(moving, sphere(7, 2.5f, 0, 1), v(10, 0, 0), &length, &rs, nullptr));
    EXPECT_TRUE(isUntouched(rs));
}

TEST(KzSphereSweep, SpheresAgainstPlanes) {
    const KzPlane ground = plane(0, 1, 0, 0);
    const KzSphere high = sphere(0, 5, 0, 1);
    ClosestPointResult rs = untouched();
    ClosestPointResult rp = untouched();
    f32 length = -77;
    EXPECT_TRUE(sweepSpherePlane(high, ground, v(0, -10, 0), &length, &rs, &rp));
    EXPECT_FLOAT_EQ(length, 4.0f);
    EXPECT_TRUE(isRecord(rs, v(0, 0, 0), v(0, -1, 0), 0, 4, true));
    EXPECT_TRUE(isRecord(rp, v(0, 0, 0), v(0, 1, 0), 0, 0, true));
    // Moving away: false, a negative travel, both records written unhit.
    EXPECT_FALSE(sweepSpherePlane(high, ground, v(0, 10, 0), &length, &rs, &rp));
    EXPECT_FLOAT_EQ(length, -4.0f);
    EXPECT_TRUE(isRecord(rs, v(0, 0, 0), v(0, -1, 0), 0, -4, false));
    EXPECT_EQ(rp.hit, 0);
    // Parallel: false, both records reset to zero.
    EXPECT_FALSE(sweepSpherePlane(high, ground, v(5, 0, 0), &length, &rs, &rp));
    EXPECT_TRUE(isRecord(rs, v(0, 0, 0), v(0, 0, 0), 0, 0, false));
    EXPECT_TRUE(isRecord(rp, v(0, 0, 0), v(0, 0, 0), 0, 0, false));
    // Exactly touching: a swept hit at travel 0 for the general plane...
    EXPECT_TRUE(sweepSpherePlane(sphere(0, 1, 0, 1), ground, v(0, -1, 0), &length, &rs, &rp));
    EXPECT_EQ(length, 0.0f);
    EXPECT_TRUE(isRecord(rs, v(0, 0, 0), v(0, -1, 0), 0, 0, true));
    // ...and for the horizontal plane, contact whatever the motion.
    EXPECT_TRUE(sweepSpherePlaneXZ(sphere(0, 1, 0, 1), KzPlaneXZ{0}, v(3, 0, 0), &length, &rs, &rp));
    EXPECT_EQ(length, 0.0f);
    EXPECT_TRUE(sweepSpherePlaneXZ(high, KzPlaneXZ{1}, v(0, -10, 0), &length, &rs, &rp));  // y = -1
    EXPECT_FLOAT_EQ(length, 5.0f);
    EXPECT_TRUE(isRecord(rs, v(0, -1, 0), v(0, -1, 0), 0, 5, true));
    EXPECT_TRUE(isRecord(rp, v(0, -1, 0), v(0, 1, 0), 0, 0, true));
    // A level motion misses without writing anything.
    rs = untouched();
    EXPECT_FALSE(sweepSpherePlaneXZ(high, KzPlaneXZ{0}, v(10, 0.0005f, 0), &length, &rs, nullptr));
    EXPECT_TRUE(isUntouched(rs));
}

TEST(KzSphereSweep, SpheresAgainstCapsules) {
    const KzCapsule post = capsule(v(10, -2, 0), v(10, 2, 0), 1);
    const KzSphere moving = sphere(0, 0, 0, 1);
    ClosestPointResult rs = untouched();
    ClosestPointResult rc = untouched();
    f32 length = -77;
    EXPECT_TRUE(sweepSphereCapsule(moving, post, v(20, 0, 0), &length, &rs, &rc));
    EXPECT_FLOAT_EQ(length, 8.0f);
    EXPECT_TRUE(isRecord(rs, v(9, 0, 0), v(1, 0, 0), 0, 8, true));
    EXPECT_TRUE(isRecord(rc, v(9, 0, 0), v(-1, 0, 0), 0, 2, true));  // the axis position
    // A contact exactly at the end of the motion counts here.
    EXPECT_TRUE(sweepSphereCapsule(moving, post, v(8, 0, 0), &length, &rs, &rc));
    EXPECT_FALSE(sweepSphereCapsule(moving, post, v(7.9f, 0, 0), &length, &rs, &rc));
    // Touching at the start: the contact, flagged, travel 0.
    EXPECT_TRUE(sweepSphereCapsule(sphere(8, 0, 0, 1), post, v(-5, 0, 0), &length, &rs, &rc));
    EXPECT_EQ(length, 0.0f);
    EXPECT_EQ(rs.hit, 1);
    EXPECT_EQ(rc.hit, 1);
    // A motion of squared length below 0.001 is the contact test.
    EXPECT_FALSE(sweepSphereCapsule(moving, post, v(0.03f, 0, 0), &length, &rs, &rc));
    // A capsule without length is a sphere.
    EXPECT_TRUE(sweepSphereCapsule(moving, capsule(v(10, 0, 0), v(10, 0, 0), 1), v(20, 0, 0), &length, &rs, &rc));
    EXPECT_FLOAT_EQ(length, 8.0f);
}

TEST(KzSphereSweep, SpheresAgainstBoxes) {
    const KzAABB cube = box(v(-1, -1, -1), v(1, 1, 1));
    const f32 edgeX = -1.0f - std::sqrt(0.25f - 0.04f);    // centre 0.2 off the edge's line
    const f32 cornerX = -1.0f - std::sqrt(0.25f - 0.08f);  // 0.2 off on two axes
    struct Case {
        const char* what;
        KzVector3 centre, motion;
        bool hit;
        f32 length;
        KzVector3 contact;
    };
    const Case cases[] = {
        {"a face", v(-5, 0, 0), v(10, 0, 0), true, 3.5f, v(-1, 0, 0)},
        {"an edge", v(-5, 1.2f, 0), v(10, 0, 0), true, 5 + edgeX, v(-1, 1, 0)},
        {"a corner", v(-5, 1.2f, 1.2f), v(10, 0, 0), true, 5 + cornerX, v(-1, 1, 1)},
        {"a corner reached only after the motion", v(-5, 1.2f, 1.2f), v(3.55f, 0, 0), false, 0, v(0, 0, 0)},
        {"beside an edge, moved back start inside the grown box", v(1.4f, 1.4f, 0), v(0, 0, 5), false, 0,
         v(0, 0, 0)},
        {"passing by", v(-5, 2, 0), v(10, 0, 0), false, 0, v(0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClosestPointResult rs = untouched();
        ClosestPointResult rb = untouched();
        f32 length = -77;
        EXPECT_EQ(sweepSphereAABB(KzSphere{KzVector3(c.centre.x, c.centre.y, c.centre.z, 0.5f)}, cube, c.motion,
                                  &length, &rs, &rb),
                  c.hit);
        if (!c.hit) continue;
        EXPECT_NEAR(length, c.length, 1e-5f);
        EXPECT_TRUE(near(rs.point, c.contact));
        EXPECT_NEAR(rs.param, c.length, 1e-5f);
        EXPECT_TRUE(near(rb.point, c.contact) && near(rb.normal, -rs.normal));
    }
    // Overlapping at the start: the contact, travel 0.
    f32 length = -77;
    ClosestPointResult rs = untouched();
    EXPECT_TRUE(sweepSphereAABB(sphere(1.2f, 0, 0, 0.5f), cube, v(5, 0, 0), &length, &rs, nullptr));
    EXPECT_EQ(length, 0.0f);
    EXPECT_FLOAT_EQ(rs.distance, -0.3f);

    // The oriented box: a unit cube turned 45 degrees about z at x = 10, its
    // edge (along z) pointing at the sphere.
    const f32 c = std::sqrt(0.5f);
    KzOBB turned;
    turned.coord = KzMatrix::identity();
    turned.coord.m[0][0] = c;
    turned.coord.m[0][1] = c;
    turned.coord.m[1][0] = -c;
    turned.coord.m[1][1] = c;
    turned.coord.m[3][0] = 10;
    turned.extent = v(1, 1, 1);
    rs = untouched();
    EXPECT_TRUE(sweepSphereOBB(sphere(0, 0, 0, 0.5f), turned, v(20, 0, 0), &length, &rs, nullptr));
    EXPECT_NEAR(length, 10 - std::sqrt(2.0f) - 0.5f, 1e-5f);
    EXPECT_TRUE(isRecord(rs, v(10 - std::sqrt(2.0f), 0, 0), v(1, 0, 0), 0, length, true, 1e-4f));
    // A singular frame runs with the identity and maps the records back
    // through the frame.
    KzOBB flat;
    flat.coord = KzMatrix::identity();
    for (u32 i = 0; i < 3; ++i) flat.coord.m[i][0] = flat.coord.m[i][1] = flat.coord.m[i][2] = 0.0f;
    flat.coord.m[3][0] = 5;
    flat.extent = v(1, 1, 1);
    EXPECT_TRUE(sweepSphereOBB(sphere(-5, 0, 0, 0.5f), flat, v(10, 0, 0), &length, &rs, nullptr));
    EXPECT_FLOAT_EQ(length, 3.5f);
    EXPECT_TRUE(near(rs.point, v(5, 0, 0)));
}

TEST(KzSphereSweep, SpheresAgainstTriangles) {
    // In the plane y = 0, normal (0, -1, 0).
    const KzTriangle tri{v(0, 0, 0), v(4, 0, 0), v(0, 0, 4)};
    const KzVector3 fall = v(0, -10, 0);
    ClosestPointResult rs = untouched();
    ClosestPointResult rt = untouched();
    f32 length = -77;
    EXPECT_TRUE(sweepSphereTriangle(sphere(1, 5, 1, 1), tri, fall, &length, &rs, &rt));
    EXPECT_FLOAT_EQ(length, 4.0f);
    EXPECT_TRUE(isRecord(rs, v(1, 0, 1), v(0, -1, 0), 0, 4, true));
    EXPECT_TRUE(isRecord(rt, v(1, 0, 1), v(0, 1, 0), 0, 0, true));
    // Beyond the edge p0 -> p1: its capsule; the contact lies on the edge.
    EXPECT_TRUE(sweepSphereTriangle(sphere(2, 5, -0.6f, 1), tri, fall, &length, &rs, &rt));
    EXPECT_FLOAT_EQ(length, 4.2f);
    EXPECT_TRUE(isRecord(rs, v(2, 0, 0), v(0, -0.8f, 0.6f), 0, 4.2f, true));
    EXPECT_TRUE(isRecord(rt, v(2, 0, 0), v(0, 0.8f, -0.6f), 0, 4.2f, true));
    EXPECT_FALSE(sweepSphereTriangle(sphere(2, 5, -1.5f, 1), tri, fall, &length, &rs, &rt));
    // Already crossing the plane over the triangle: the triangle contact.
    EXPECT_TRUE(sweepSphereTriangle(sphere(1, 0.5f, 1, 1), tri, fall, &length, &rs, &rt));
    EXPECT_EQ(rs.param, 0.0f);
    EXPECT_FLOAT_EQ(rs.distance, -0.5f);

    // The mesh triangle with its stored normal: a cleared edge flag leaves
    // only contacts on the edge itself.
    const KzVector3 up = v(0, 1, 0);
    ClosestPointResult r = untouched();
    EXPECT_FALSE(sweepSphereMeshTriangle(sphere(2, 5, -0.6f, 1), tri, up, fall, &r, false, true, true));
    EXPECT_TRUE(sweepSphereMeshTriangle(sphere(2, 5, -0.02f, 1), tri, up, fall, &r, false, true, true));
    EXPECT_TRUE(sweepSphereMeshTriangle(sphere(2, 5, -0.6f, 1), tri, up, fall, &r, true, false, false));
    EXPECT_FLOAT_EQ(r.param, 4.2f);
    EXPECT_TRUE(near(r.point, v(2, 0, 0)));
    EXPECT_TRUE(sweepSphereMeshTriangle(sphere(1, 5, 1, 1), tri, up, fall, &r, false, false, false));
    EXPECT_FLOAT_EQ(r.param, 4.0f);
}

TEST(KzSphereSweep, BoxesAgainstPlanes) {
    const KzAABB raised = box(v(-1, 4, -1), v(1, 6, 1));
    ClosestPointResult rb = untouched();
    ClosestPointResult rp = untouched();
    f32 length = -77;
    // Onto the ground from above: stopped 0.001 short at the nearest corner,
    // the moving normal the plane's.
    EXPECT_TRUE(sweepAABBPlane(raised, plane(0, 1, 0, 0), v(0, -10, 0), &length, &rb, &rp));
    EXPECT_FLOAT_EQ(length, 4.0f);
    EXPECT_TRUE(isRecord(rb, v(-1, 0.001f, -1), v(0, 1, 0), 0, 4, true, 1e-4f));
    EXPECT_TRUE(isRecord(rp, v(-1, 0.001f, -1), v(0, -1, 0), 0, 0, true, 1e-4f));
    EXPECT_TRUE(sweepAABBPlaneXZ(raised, KzPlaneXZ{1}, v(0, -10, 0), &length, &rb, &rp));  // y = -1
    EXPECT_FLOAT_EQ(length, 5.0f);
    EXPECT_FALSE(sweepAABBPlane(raised, plane(0, 1, 0, 0), v(0, 10, 0), &length, &rb, &rp));
    // Straddling: contact, travel 0.
    EXPECT_TRUE(sweepAABBPlane(raised, plane(0, 1, 0, -5), v(0, -10, 0), &length, &rb, &rp));
    EXPECT_EQ(length, 0.0f);
}

TEST(KzSphereSweep, SphereAndBoxObjectsSweepThroughTheirSlots) {
    KzGeomSphere ball(sphere(0, 0, 0, 1));
    KzGeomLineSweptSphere swept;
    swept.mCapsule.assign(capsule(v(0, 0, 0), v(20, 0, 0), 1));
    KzGeomAABB cube(v(9, -1, -1), v(11, 1, 1));
    KzGeomCapsule post(capsule(v(10, -2, 0), v(10, 2, 0), 1));
    KzGeomTriangle wall(KzTriangle{v(10, -3, -3), v(10, 3, -3), v(10, 0, 3)});
    KzOBB obbValue;
    obbValue.coord = KzMatrix::identity();
    obbValue.coord.m[3][0] = 10;
    obbValue.extent = v(1, 1, 1);
    KzGeomOBB obb(obbValue);
    KzGeomSphere target(sphere(10, 0, 0, 1));
    const KzVector3 motion = v(20, 0, 0);
    struct Case {
        const char* what;
        const KzGeometry* other;
        f32 length;
    };
    const Case cases[] = {
        {"box", &cube, 8}, {"capsule", &post, 8}, {"triangle", &wall, 9}, {"oriented box", &obb, 8},
        {"sphere", &target, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClosestPointResult r = untouched();
        EXPECT_TRUE(ball.sweep(c.other, motion, &r));
        EXPECT_FLOAT_EQ(r.param, c.length);
        // The swept sphere moves the same sphere by p1 - p0, whatever it is
        // given.
        ClosestPointResult s = untouched();
        EXPECT_TRUE(swept.sweep(c.other, v(0, 50, 0), &s));
        EXPECT_TRUE(sameRecord(r, s));
    }
    // The box's plane slots.
    KzGeomAABB raised(v(-1, 4, -1), v(1, 6, 1));
    KzGeomPlaneXZ ground;
    ground.mPlaneXZ = KzPlaneXZ{0};
    ClosestPointResult r = untouched();
    EXPECT_TRUE(raised.sweep(&ground, v(0, -10, 0), &r));
    EXPECT_FLOAT_EQ(r.param, 4.0f);
}

namespace {

// The same 2 x 2 square in both rectangle forms: corners (0, 0, 0),
// (0, 0, 2), (2, 0, 0), (2, 0, 2), facing +Y.
KzRectXZ squareXZ() {
    KzRectXZ r{};
    const f32 corners[4][2] = {{0, 0}, {0, 2}, {2, 0}, {2, 2}};
    for (int i = 0; i < 4; ++i) {
        r.corner[i][0] = corners[i][0];
        r.corner[i][1] = corners[i][1];
    }
    r.height = 0;
    return r;
}

KzRect square() {
    KzRect r;
    const f32 size[2] = {2, 2};
    r.set(v(0, 1, 0), v(1, 0, 1), size);
    return r;
}

}  // namespace

TEST(KzSphereSweep, SpheresAgainstRectangles) {
    const KzRectXZ flat = squareXZ();
    const KzRect planar = square();
    const f32 rise = std::sqrt(0.25f - 0.18f);  // the centre's height over the corner at contact
    struct Case {
        const char* what;
        KzVector3 start;
        KzVector3 motion;
        bool oneSided;
        bool hit;
        s32 region;  // -1: not written
        KzVector3 point;
        KzVector3 normal;
        f32 param;
    };
    const Case cases[] = {
        {"face", v(1, 3, 1), v(0, -5, 0), true, true, 0, v(1, 0, 1), v(0, -1, 0), 2.5f},
        // Beyond the edge x = 2: the contact lies on the edge, one radius
        // from the centre at contact (2.3, 0.4, 1).
        {"edge", v(2.3f, 3, 1), v(0, -5, 0), true, true, 2, v(2, 0, 1), v(-0.6f, -0.8f, 0), 2.6f},
        {"corner c3", v(2.3f, 3, 2.3f), v(0, -5, 0), true, true, 10, v(2, 0, 2), v(-0.6f, -2 * rise, -0.6f),
         3.0f - rise},
        {"beside the edge", v(3, 3, 1), v(0, -5, 0), true, false, 2, v(0, 0, 0), v(0, 0, 0), 0},
        {"from behind, one-sided", v(1, -3, 1), v(0, 5, 0), true, false, -1, v(0, 0, 0), v(0, 0, 0), 0},
        {"from behind, two-sided", v(1, -3, 1), v(0, 5, 0), false, true, 0, v(1, 0, 1), v(0, 1, 0), 2.5f},
        {"grazing sideways, one-sided", v(1, 3, 1), v(0.1f, -5, 0), true, true, 0, v(1.05f, 0, 1),
         v(0, -1, 0), 2.5f * std::sqrt(25.01f) / 5.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const KzSphere s = sphere(c.start.x, c.start.y, c.start.z, 0.5f);
        for (int kind = 0; kind < 2; ++kind) {
            SCOPED_TRACE(kind == 0 ? "KzRectXZ" : "KzRect");
            ClosestPointResult r = untouched();
            s32 region = -1;
            const bool hit = kind == 0 ? sweepSphereRectXZ(s, flat, c.motion, &r, &region, c.oneSided)
                                       : sweepSphereRect(s, planar, c.motion, &r, &region, c.oneSided);
            EXPECT_EQ(hit, c.hit);
            EXPECT_EQ(region, c.region);
            if (!c.hit) continue;
            EXPECT_TRUE(near(r.point, c.point, 1e-4f));
            EXPECT_TRUE(near(r.normal, c.normal, 1e-4f));
            EXPECT_NEAR(r.param, c.param, 1e-4f);
            EXPECT_EQ(r.hit, 1);
        }
    }
}

TEST(KzSphereSweep, SphereAlreadyWithinReachOfARectangleEdge) {
    // The centre lies 0.36 from the edge x = 2 (radius 0.5): the record sits
    // at the centre and points from it towards the edge.
    const KzSphere s = sphere(2.3f, 0.2f, 1, 0.5f);
    const f32 gap = std::sqrt(0.13f);
    for (int kind = 0; kind < 2; ++kind) {
        SCOPED_TRACE(kind);
        ClosestPointResult r = untouched();
        s32 region = -1;
        const bool hit = kind == 0 ? sweepSphereRectXZ(s, squareXZ(), v(0, -1, 0), &r, &region, true)
                                   : sweepSphereRect(s, square(), v(0, -1, 0), &r, &region, true);
        EXPECT_TRUE(hit);
        EXPECT_EQ(region, 2);
        EXPECT_TRUE(near(r.point, v(2.3f, 0.2f, 1), 1e-4f));
        EXPECT_TRUE(near(r.normal, v(-0.3f / gap, -0.2f / gap, 0), 1e-4f));
        EXPECT_NEAR(r.distance, gap - 0.5f, 1e-4f);
    }
}
