// First crossings of lines and rays with spheres, capsules, boxes, triangles
// and planes, and the line-like objects' cast slots that reach them.
#include "engine/geometry/KzLineIntersect.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/KzMatrix.h"
#include "engine/geometry/KzGeomShapes.h"
#include "tests/engine/geometry/GeomTestUtil.h"

using namespace geomtest;

namespace {

KzRay ray(const KzVector3& from, const KzVector3& dir) { return KzRay{from, dir}; }
KzLine line(const KzVector3& from, const KzVector3& dir) { return KzLine{from, dir}; }

}  // namespace

TEST(KzLineIntersect, RaysAndLinesAgainstSpheres) {
    const KzSphere ball = sphere(5, 0, 0, 2);
    struct Case {
        const char* what;
        KzVector3 from, dir;
        bool hit;
        f32 t;
        KzVector3 point;
    };
    const Case cases[] = {
        {"from outside: the entry", v(0, 0, 0), v(1, 0, 0), true, 3, v(3, 0, 0)},
        {"from the centre: the exit", v(5, 0, 0), v(1, 0, 0), true, 2, v(7, 0, 0)},
        {"inside, past the centre: the exit", v(6, 0, 0), v(1, 0, 0), true, 1, v(7, 0, 0)},
        {"pointing away from outside", v(0, 0, 0), v(-1, 0, 0), false, 0, v(0, 0, 0)},
        {"passing beside", v(0, 3, 0), v(1, 0, 0), false, 0, v(0, 0, 0)},
        {"no far limit", v(-9995, 0, 0), v(1, 0, 0), true, 9998, v(3, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClosestPointResult rr = untouched();
        ClosestPointResult rs = untouched();
        f32 t = -77;
        EXPECT_EQ(intersectRaySphere(ray(c.from, c.dir), ball, &t, &rr, &rs), c.hit);
        if (!c.hit) {
            EXPECT_TRUE(isUntouched(rr) && isUntouched(rs));
            continue;
        }
        EXPECT_NEAR(t, c.t, 1e-3f);
        const KzVector3 out = (c.point - v(5, 0, 0)) * 0.5f;  // the unit outward normal
        EXPECT_TRUE(isRecord(rr, c.point, -out, 0, c.t, true, 1e-3f));
        EXPECT_TRUE(isRecord(rs, c.point, out, 0, 0, true, 1e-3f));
    }

    // A line reports the entry even when it lies behind its origin.
    f32 t = 0;
    ClosestPointResult rl = untouched();
    EXPECT_TRUE(sweepLineSphere(line(v(5, 0, 0), v(1, 0, 0)), ball, &t, &rl, nullptr));
    EXPECT_FLOAT_EQ(t, -2.0f);
    EXPECT_TRUE(isRecord(rl, v(3, 0, 0), v(1, 0, 0), 0, -2, true));
    // Grazing within 1e-4 of the radius squared: one point, no half chord.
    EXPECT_TRUE(sweepLineSphere(line(v(0, 1.99999f, 0), v(1, 0, 0)), ball, &t, &rl, nullptr));
    EXPECT_FLOAT_EQ(t, 5.0f);
    // The side query reports the exit when asked, whatever the sign, with
    // the first normal pointing out of the sphere.
    ClosestPointResult first = untouched();
    EXPECT_TRUE(intersectRaySphereSide(line(v(10, 0, 0), v(1, 0, 0)), ball, true, &t, &first, nullptr));
    EXPECT_FLOAT_EQ(t, -3.0f);
    EXPECT_TRUE(isRecord(first, v(7, 0, 0), v(1, 0, 0), 0, -3, true));
}

TEST(KzLineIntersect, RaysAgainstCapsules) {
    // Axis from (0, 0, 0) to (0, 4, 0), radius 1.
    const KzCapsule cap = capsule(v(0, 0, 0), v(0, 4, 0), 1);
    struct Case {
        const char* what;
        KzVector3 from, dir;
        bool hit;
        f32 t;
        KzVector3 point, rayNormal;
        f32 axisPos;
    };
    const Case cases[] = {
        {"along the axis from below: cap a", v(0, -5, 0), v(0, 1, 0), true, 4, v(0, -1, 0), v(0, 1, 0), 0},
        {"along the axis from above: cap b", v(0, 10, 0), v(0, -1, 0), true, 5, v(0, 5, 0), v(0, -1, 0), 4},
        {"along the axis from inside: the cap ahead", v(0, 2, 0), v(0, 1, 0), true, 3, v(0, 5, 0), v(0, -1, 0), 4},
        {"along the axis, capsule behind", v(0, 10, 0), v(0, 1, 0), false, 0, v(0, 0, 0), v(0, 0, 0), 0},
        {"the side", v(-5, 2, 0), v(1, 0, 0), true, 4, v(-1, 2, 0), v(1, 0, 0), 2},
        {"from inside across: the side exit", v(0, 2, 0), v(1, 0, 0), true, 1, v(1, 2, 0), v(-1, 0, 0), 2},
        {"across below the side: cap a", v(-5, -0.5f, 0), v(1, 0, 0), true, 5 - std::sqrt(0.75f),
         v(-std::sqrt(0.75f), -0.5f, 0), v(std::sqrt(0.75f), 0.5f, 0), 0},
        {"passing beside", v(-5, 2, 3), v(1, 0, 0), false, 0, v(0, 0, 0), v(0, 0, 0), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClosestPointResult rr = untouched();
        ClosestPointResult rc = untouched();
        f32 t = -77;
        EXPECT_EQ(intersectRayCapsule(ray(c.from, c.dir), cap, &t, &rr, &rc), c.hit);
        if (!c.hit) continue;
        EXPECT_NEAR(t, c.t, 1e-4f);
        EXPECT_TRUE(isRecord(rr, c.point, c.rayNormal, 0, c.t, true, 1e-4f));
        EXPECT_TRUE(isRecord(rc, c.point, -c.rayNormal, 0, c.axisPos, true, 1e-4f));
    }

    // A capsule without length is the sphere at its p0.
    f32 t = 0;
    EXPECT_TRUE(intersectRayCapsule(ray(v(-5, 0, 0), v(1, 0, 0)), capsule(v(0, 0, 0), v(0, 0, 0), 1), &t, nullptr,
                                    nullptr));
    EXPECT_FLOAT_EQ(t, 4.0f);

    // The line: entries behind the origin count, along the axis too.
    ClosestPointResult rl = untouched();
    ClosestPointResult rc = untouched();
    EXPECT_TRUE(intersectLineCapsule(line(v(0, 2, 0), v(1, 0, 0)), cap, &t, &rl, &rc));
    EXPECT_FLOAT_EQ(t, -1.0f);
    EXPECT_TRUE(isRecord(rl, v(-1, 2, 0), v(1, 0, 0), 0, -1, true));
    EXPECT_TRUE(isRecord(rc, v(-1, 2, 0), v(-1, 0, 0), 0, 2, true));
    EXPECT_TRUE(intersectLineCapsule(line(v(0, 2, 0), v(0, 1, 0)), cap, &t, &rl, &rc));
    EXPECT_FLOAT_EQ(t, -3.0f);
    EXPECT_TRUE(isRecord(rc, v(0, -1, 0), v(0, -1, 0), 0, 0, true));
    EXPECT_FALSE(intersectLineCapsule(line(v(0, 2, 3), v(0, 1, 0)), cap, &t, &rl, &rc));
}

TEST(KzLineIntersect, RaysAndLinesAgainstBoxes) {
    const KzAABB cube = box(v(-1, -1, -1), v(1, 1, 1));
    struct Case {
        const char* what;
        KzVector3 from, dir;
        bool hit;
        f32 t;
        KzVector3 point, rayNormal;
    };
    const Case cases[] = {
        {"a face from outside", v(-5, 0, 0), v(1, 0, 0), true, 4, v(-1, 0, 0), v(1, 0, 0)},
        {"from inside: the exit, normal back in", v(0, 0.5f, 0), v(0, 1, 0), true, 0.5f, v(0, 1, 0), v(0, -1, 0)},
        {"exactly along an edge", v(-5, 1, 1), v(1, 0, 0), true, 4, v(-1, 1, 1), v(1, 0, 0)},
        {"passing beside", v(-5, 1.01f, 0), v(1, 0, 0), false, 0, v(0, 0, 0), v(0, 0, 0)},
        {"pointing away", v(-5, 0, 0), v(-1, 0, 0), false, 0, v(0, 0, 0), v(0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClosestPointResult rr = untouched();
        ClosestPointResult rb = untouched();
        f32 t = -77;
        EXPECT_EQ(intersectRayAABB(ray(c.from, c.dir), cube, &t, &rr, &rb), c.hit);
        if (!c.hit) {
            EXPECT_TRUE(isUntouched(rr) && isUntouched(rb));
            continue;
        }
        EXPECT_FLOAT_EQ(t, c.t);
        EXPECT_TRUE(isRecord(rr, c.point, c.rayNormal, 0, c.t, true));
        EXPECT_TRUE(isRecord(rb, c.point, -c.rayNormal, 0, 0, true));
    }

    // An oriented box: turned a quarter about y and moved to x = 10; its
    // third axis runs along world x with half size 1.
    KzOBB turned;
    turned.coord = KzMatrix::identity();
    turned.coord.m[0][0] = 0;
    turned.coord.m[0][2] = -1;
    turned.coord.m[2][0] = 1;
    turned.coord.m[2][2] = 0;
    turned.coord.m[3][0] = 10;
    turned.extent = v(2, 1, 1);
    ClosestPointResult rr = untouched();
    f32 t = 0;
    EXPECT_TRUE(intersectRayOBB(ray(v(0, 0, 0), v(1, 0, 0)), turned, &t, &rr, nullptr));
    EXPECT_FLOAT_EQ(t, 9.0f);
    EXPECT_TRUE(isRecord(rr, v(9, 0, 0), v(1, 0, 0), 0, 9, true));
    EXPECT_FALSE(intersectRayOBB(ray(v(0, 0, 2.5f), v(1, 0, 0)), turned, &t, &rr, nullptr));
    EXPECT_TRUE(intersectLineOBB(line(v(14, 0, 1.5f), v(1, 0, 0)), turned, nullptr, &rr, nullptr));
    EXPECT_TRUE(isRecord(rr, v(9, 0, 1.5f), v(1, 0, 0), 0, -5, true));
}

TEST(KzLineIntersect, LinesAgainstBoxesFindTheEntry) {
    const KzAABB cube = box(v(-1, -1, -1), v(1, 1, 1));
    struct Case {
        const char* what;
        KzVector3 from;
        bool hit;
        KzVector3 at;
        f32 t;
    };
    // Along +x; 3 half diagonals is about 5.2.
    const Case cases[] = {
        {"origin before the box", v(-4, 0, 0), true, v(-1, 0, 0), 3},
        {"origin inside: the entry behind", v(0.5f, 0, 0), true, v(-1, 0, 0), -1.5f},
        {"origin just beyond the box", v(2, 0, 0), true, v(-1, 0, 0), -3},
        // The ray's start, 5.2 behind, falls inside the box: it meets the
        // face it leaves through, behind the origin.
        {"origin where the start falls inside", v(5, 0, 0), true, v(1, 0, 0), -4},
        {"origin more than 3 half diagonals beyond", v(8, 0, 0), false, v(0, 0, 0), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClosestPointResult rl = untouched();
        ClosestPointResult rb = untouched();
        EXPECT_EQ(intersectLineAABB(line(c.from, v(1, 0, 0)), cube, nullptr, &rl, &rb), c.hit);
        if (!c.hit) {
            EXPECT_TRUE(isUntouched(rl) && isUntouched(rb));
            continue;
        }
        // The line's normal points into the box through the face met.
        const KzVector3 into = v(-c.at.x, 0, 0);
        EXPECT_TRUE(isRecord(rl, c.at, into, 0, c.t, true, 1e-4f));
        EXPECT_TRUE(isRecord(rb, c.at, -into, 0, 0, true, 1e-4f));
    }
    // Without records only the verdict comes back.
    EXPECT_TRUE(intersectLineAABB(line(v(0, 0, 0), v(0, 1, 0)), cube, nullptr, nullptr, nullptr));
}

TEST(KzLineIntersect, RaysAndLinesAgainstTrianglesAndPlanes) {
    // Normal (0, -1, 0); a ray from above meets its back, the records turned
    // towards the ray.
    const KzTriangle tri{v(0, 0, 0), v(1, 0, 0), v(0, 0, 1)};
    ClosestPointResult rr = untouched();
    ClosestPointResult rt = untouched();
    f32 t = 0;
    EXPECT_TRUE(intersectRayTriangle(ray(v(0.25f, 5, 0.25f), v(0, -1, 0)), tri, &t, &rr, &rt));
    EXPECT_FLOAT_EQ(t, 5.0f);
    EXPECT_TRUE(isRecord(rr, v(0.25f, 0, 0.25f), v(0, -1, 0), 0, 5, true));
    EXPECT_TRUE(isRecord(rt, v(0.25f, 0, 0.25f), v(0, 1, 0), 0, 5, true));
    // 0.005 outside an edge still hits through the area tolerance; far
    // outside misses, with both records holding the plane crossing.
    EXPECT_TRUE(intersectRayTriangle(ray(v(0.5f, 5, -0.005f), v(0, -1, 0)), tri, &t, &rr, &rt));
    EXPECT_FALSE(intersectRayTriangle(ray(v(0.5f, 5, -0.5f), v(0, -1, 0)), tri, &t, &rr, &rt));
    EXPECT_TRUE(isRecord(rr, v(0.5f, 0, -0.5f), v(0, -1, 0), 0, 5, true));
    // Parallel and behind: nothing.
    rr = untouched();
    EXPECT_FALSE(intersectRayTriangle(ray(v(0.25f, 5, 0.25f), v(1, 0, 0)), tri, &t, &rr, nullptr));
    EXPECT_FALSE(intersectRayTriangle(ray(v(0.25f, 5, 0.25f), v(0, 1, 0)), tri, &t, &rr, nullptr));
    EXPECT_TRUE(isUntouched(rr));

    // The line crosses behind its origin; the triangle record keeps its
    // parameter and flag.
    rt = untouched();
    EXPECT_TRUE(intersectLineTriangle(line(v(0.25f, 5, 0.25f), v(0, 1, 0)), tri, &t, &rr, &rt));
    EXPECT_FLOAT_EQ(t, -5.0f);
    EXPECT_TRUE(isRecord(rr, v(0.25f, 0, 0.25f), v(0, 1, 0), 0, -5, true));
    EXPECT_TRUE(near(rt.point, v(0.25f, 0, 0.25f)) && near(rt.normal, v(0, -1, 0)));
    EXPECT_EQ(rt.distance, 0.0f);
    EXPECT_EQ(rt.param, 77.0f);
    EXPECT_EQ(rt.hit, 7);

    // The horizontal plane y = 2: forward only, never for a level ray.
    EXPECT_TRUE(intersectRayPlaneXZ(ray(v(1, 5, 0), v(0, -1, 0)), KzPlaneXZ{-2}, &t, &rr, &rt));
    EXPECT_FLOAT_EQ(t, 3.0f);
    EXPECT_TRUE(isRecord(rr, v(1, 2, 0), v(0, -1, 0), 0, 3, true));
    EXPECT_TRUE(isRecord(rt, v(1, 2, 0), v(0, 1, 0), 0, 3, true));
    EXPECT_TRUE(intersectRayPlaneXZ(ray(v(1, -5, 0), v(0, 1, 0)), KzPlaneXZ{-2}, &t, &rr, &rt));
    EXPECT_TRUE(isRecord(rt, v(1, 2, 0), v(0, -1, 0), 0, 7, true));
    EXPECT_FALSE(intersectRayPlaneXZ(ray(v(1, 5, 0), v(0, 1, 0)), KzPlaneXZ{-2}, &t, &rr, &rt));
    EXPECT_FALSE(intersectRayPlaneXZ(ray(v(1, 5, 0), v(1, 0.0005f, 0)), KzPlaneXZ{-2}, &t, &rr, &rt));
}

TEST(KzLineIntersect, LineLikeObjectsCastThroughTheirSlots) {
    KzGeomLine lineObj;
    lineObj.mLine = {v(0, 0, 0), v(1, 0, 0)};
    KzGeomRay rayObj;
    rayObj.mRay = {v(-10, 0, 0), v(1, 0, 0)};
    KzGeomAABB cube(v(-1, -1, -1), v(1, 1, 1));
    KzGeomCapsule cap(capsule(v(3, -2, 0), v(3, 2, 0), 1));
    KzGeomTriangle tri(KzTriangle{v(5, -1, -1), v(5, 1, -1), v(5, 0, 2)});
    KzOBB obbValue;
    obbValue.coord = KzMatrix::identity();
    obbValue.coord.m[3][0] = -6;
    obbValue.extent = v(1, 1, 1);
    KzGeomOBB obb(obbValue);
    const KzVector3 motion = v(0, 9, 0);  // not used by a cast

    struct Case {
        const char* what;
        const KzGeometry* caster;
        const KzGeometry* target;
        f32 t;
    };
    const Case cases[] = {
        {"line from inside a box: the entry behind", &lineObj, &cube, -1},
        {"line against a capsule", &lineObj, &cap, 2},
        {"line against a triangle", &lineObj, &tri, 5},
        // The ray's start falls inside this box: the face it leaves through.
        {"line against an oriented box behind", &lineObj, &obb, -5},
        {"ray against an oriented box", &rayObj, &obb, 3},
        {"ray against a box", &rayObj, &cube, 9},
        {"ray against a capsule", &rayObj, &cap, 12},
        {"ray against a triangle", &rayObj, &tri, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClosestPointResult r = untouched();
        EXPECT_TRUE(c.caster->sweep(c.target, motion, &r));
        EXPECT_NEAR(r.param, c.t, 1e-5f);
        // The roles exchanged: the shape asked to sweep against the line
        // hands the line's record back.
        ClosestPointResult back = untouched();
        EXPECT_TRUE(c.target->sweep(c.caster, motion, &back));
        EXPECT_TRUE(sameRecord(r, back));
    }
}
