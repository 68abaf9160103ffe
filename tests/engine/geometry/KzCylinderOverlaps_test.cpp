// Cylinder overlaps: the radius between the ends, the caps at the ends,
// the cylinder without an axis, and the triangle bounded by both caps.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/geometry/KzGeomShapes.h"
#include "tests/engine/geometry/GeomTestUtil.h"

using namespace geomtest;

namespace {

const KzCylinder kCylinderOverlapsUpright{v(0, 0, 0), v(0, 2, 0), 1};
const KzCylinder kCylinderOverlapsNoAxis{v(1, 1, 1), v(1, 1, 1), 1};

KzGeomCylinder object(const KzCylinder& c) {
    KzGeomCylinder g;
    g.mCylinder = c;
    return g;
}

}  // namespace

TEST(KzCylinderOverlap, LineLikeShapes) {
    const KzGeomCylinder g = object(kCylinderOverlapsUpright);
    struct Case {
        const char* name;
        KzRay ray;  // also read as the segment from ... to ... + 10 * dir
        bool hit;
    };
    const Case cases[] = {
        {"through the middle", KzRay{v(-5, 1, 0), v(1, 0, 0)}, true},
        {"passing r + 0.001 away", KzRay{v(-5, 1, 1.001f), v(1, 0, 0)}, false},
        {"pointing away", KzRay{v(-5, 1, 0), v(-1, 0, 0)}, false},
        {"down through the top cap", KzRay{v(0.5f, 5, 0), v(0, -1, 0)}, true},
        {"down past the rim", KzRay{v(1.01f, 5, 0), v(0, -1, 0)}, false},
        {"up into the bottom cap", KzRay{v(0.3f, -5, 0.3f), v(0, 1, 0)}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isHitCylinderRay(kCylinderOverlapsUpright, c.ray), c.hit) << c.name;
        EXPECT_EQ(g.isHitRay(c.ray), c.hit) << c.name;
        const KzLineSegment seg{c.ray.from, c.ray.from + c.ray.dir * 10.0f};
        EXPECT_EQ(isHitCylinderLineSegment(kCylinderOverlapsUpright, seg), c.hit) << c.name << " (segment)";
    }
    // A segment stopping short of the top cap.
    EXPECT_FALSE(isHitCylinderLineSegment(kCylinderOverlapsUpright, KzLineSegment{v(0.5f, 5, 0), v(0.5f, 2.1f, 0)}));
    // No axis: the sphere at p0.
    EXPECT_TRUE(isHitCylinderRay(kCylinderOverlapsNoAxis, KzRay{v(1.5f, 5, 1), v(0, -1, 0)}));
    EXPECT_FALSE(isHitCylinderLineSegment(kCylinderOverlapsNoAxis, KzLineSegment{v(1.5f, 5, 1), v(1.5f, 2.1f, 1)}));
}

TEST(KzCylinderOverlap, RoundShapes) {
    struct Case {
        const char* name;
        KzSphere s;
        bool hit;
    };
    const Case cases[] = {
        {"touching the side", sphere(2, 1, 0, 1), true},
        {"short of the side", sphere(2.01f, 1, 0, 1), false},
        {"touching the top cap along the axis", sphere(0, 3, 0, 1), true},
        {"short of the bottom cap", sphere(0, -1.01f, 0, 1), false},
        {"near the rim, short", sphere(1.5f, 2.5f, 0, 0.7f), false},
        {"over the rim", sphere(1.3f, 2.3f, 0, 0.5f), true},
    };
    const KzGeomCylinder g = object(kCylinderOverlapsUpright);
    for (const Case& c : cases) {
        EXPECT_EQ(isHitCylinderSphere(kCylinderOverlapsUpright, c.s), c.hit) << c.name;
        EXPECT_EQ(g.isHitSphere(c.s), c.hit) << c.name;
        KzGeomSphere gs(c.s);
        EXPECT_EQ(gs.isHit(&g), false) << c.name;  // the dispatcher does not route cylinders
        EXPECT_EQ(gs.isHitCylinder(kCylinderOverlapsUpright), c.hit) << c.name;
    }
    // Capsules: the capsule axis point nearest the cylinder's axis.
    EXPECT_TRUE(isHitCylinderCapsule(kCylinderOverlapsUpright, capsule(v(1.2f, 1, -3), v(1.2f, 1, 3), 0.2f)));
    EXPECT_FALSE(isHitCylinderCapsule(kCylinderOverlapsUpright, capsule(v(1.3f, 1, -3), v(1.3f, 1, 3), 0.2f)));
    // A capsule whose ends coincide is its sphere at p0.
    EXPECT_TRUE(isHitCylinderCapsule(kCylinderOverlapsUpright, capsule(v(1.5f, 1, 0), v(1.5f, 1, 0), 0.5f)));
    EXPECT_FALSE(isHitCylinderCapsule(kCylinderOverlapsUpright, capsule(v(1.6f, 1, 0), v(1.6f, 1, 0), 0.5f)));
    EXPECT_TRUE(isHitCylinderSphere(kCylinderOverlapsNoAxis, sphere(2.5f, 1, 1, 0.5f)));
    EXPECT_FALSE(isHitCylinderSphere(kCylinderOverlapsNoAxis, sphere(2.6f, 1, 1, 0.5f)));
}

TEST(KzCylinderOverlap, Planes) {
    const KzCylinder lying{v(0, 0, 0), v(4, 0, 0), 1};
    EXPECT_TRUE(isHitCylinderPlane(lying, plane(0, 1, 0, 0.999f)));
    EXPECT_FALSE(isHitCylinderPlane(lying, plane(0, 1, 0, 1.001f)));
    EXPECT_TRUE(isHitCylinderPlane(lying, plane(0, -1, 0, -0.999f)));  // the other side of the sheet
    // Standing on its lower cap: resting on the plane, and 0.001 above it.
    EXPECT_TRUE(isHitCylinderPlane(kCylinderOverlapsUpright, plane(0, 1, 0, 0)));
    EXPECT_FALSE(isHitCylinderPlane(KzCylinder{v(0, 0.001f, 0), v(0, 2, 0), 1}, plane(0, 1, 0, 0)));
    // Tilted: the lower rim reaches 0.05 under the plane.
    const f32 s = std::sqrt(0.5f);
    const KzCylinder tilted{v(0, 2, 0), v(2, 4, 0), 1};
    EXPECT_TRUE(isHitCylinderPlane(tilted, plane(0, 1, 0, -(2 - s) - 0.05f)));
    EXPECT_FALSE(isHitCylinderPlane(tilted, plane(0, 1, 0, -(2 - s) + 0.05f)));
    EXPECT_TRUE(isHitCylinderPlane(kCylinderOverlapsNoAxis, plane(0, 1, 0, 0)));
    EXPECT_FALSE(isHitCylinderPlane(kCylinderOverlapsNoAxis, plane(0, 1, 0, 0.01f)));
}

TEST(KzCylinderOverlap, Boxes) {
    struct Case {
        const char* name;
        KzAABB b;
        bool hit;
    };
    const Case cases[] = {
        {"touching the curved side", box(v(1, 0.5f, -1), v(2, 1.5f, 1)), true},
        {"short of the side", box(v(1.01f, 0.5f, -1), v(2, 1.5f, 1)), false},
        {"over the top, reaching the rim", box(v(0.9f, 2, -0.1f), v(2, 3, 0.1f)), true},
        {"beyond the rim diagonally", box(v(0.75f, 2.1f, 0.75f), v(2, 3, 2)), false},
        {"around the axis", box(v(-0.1f, 0.5f, -0.1f), v(0.1f, 0.6f, 0.1f)), true},
        {"straight above", box(v(-0.5f, 2.1f, -0.5f), v(0.5f, 3, 0.5f)), false},
    };
    const KzGeomCylinder g = object(kCylinderOverlapsUpright);
    for (const Case& c : cases) {
        EXPECT_EQ(isHitCylinderAABB(kCylinderOverlapsUpright, c.b), c.hit) << c.name;
        EXPECT_EQ(g.isHitAABB(c.b), c.hit) << c.name;
        // The same box as an oriented box (identity turn).
        KzOBB o;
        o.coord = KzMatrix::identity();
        const KzVector3 ctr = (c.b.minpos + c.b.maxpos) * 0.5f;
        o.coord.m[3][0] = ctr.x;
        o.coord.m[3][1] = ctr.y;
        o.coord.m[3][2] = ctr.z;
        o.extent = v(c.b.maxpos.x - ctr.x, c.b.maxpos.y - ctr.y, c.b.maxpos.z - ctr.z);
        EXPECT_EQ(isHitCylinderOBB(kCylinderOverlapsUpright, o), c.hit) << c.name << " (oriented)";
    }
    EXPECT_TRUE(isHitCylinderAABB(kCylinderOverlapsNoAxis, box(v(1.5f, 0, 0), v(3, 3, 3))));
    EXPECT_FALSE(isHitCylinderAABB(kCylinderOverlapsNoAxis, box(v(2.1f, 0, 0), v(3, 3, 3))));
}

TEST(KzCylinderOverlap, Triangles) {
    struct Case {
        const char* name;
        KzTriangle t;
        bool hit;
    };
    const Case cases[] = {
        {"crossing the axis", KzTriangle{v(-2, 1, -2), v(3, 1, -2), v(-2, 1, 3)}, true},
        {"a vertex inside", KzTriangle{v(0.5f, 1, 0), v(3, 1, 0), v(3, 1.5f, 2)}, true},
        {"an edge through the wall", KzTriangle{v(0.5f, 1, -3), v(0.5f, 1, 3), v(3, 1, 0)}, true},
        {"beside it", KzTriangle{v(1.5f, 0, 0), v(3, 0, 0), v(3, 2, 0)}, false},
        // Vertices within the radius but far below the bottom cap.
        {"far below", KzTriangle{v(0.1f, -5, 0), v(-0.1f, -5, 0.1f), v(0, -5.5f, -0.1f)}, false},
        {"above the top", KzTriangle{v(0.1f, 3, 0), v(-0.1f, 3, 0.1f), v(0, 3.5f, -0.1f)}, false},
    };
    const KzCylinder down{v(0, 2, 0), v(0, 0, 0), 1};  // the same cylinder, axis pointing down
    for (const Case& c : cases) {
        EXPECT_EQ(isHitCylinderTriangle(kCylinderOverlapsUpright, c.t), c.hit) << c.name;
        EXPECT_EQ(isHitCylinderTriangle(down, c.t), c.hit) << c.name << " (axis down)";
        KzGeomTriangle gt(c.t);
        EXPECT_EQ(gt.isHitCylinder(kCylinderOverlapsUpright), c.hit) << c.name;
    }
    // Turned on its side along x: the frame takes it back onto +y.
    const KzCylinder side{v(0, 0, 0), v(2, 0, 0), 1};
    EXPECT_TRUE(isHitCylinderTriangle(side, KzTriangle{v(1, -2, -2), v(1, 3, -2), v(1, -2, 3)}));
    EXPECT_FALSE(isHitCylinderTriangle(side, KzTriangle{v(3, -2, -2), v(3, 3, -2), v(3, -2, 3)}));
}
