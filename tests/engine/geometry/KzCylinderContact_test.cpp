// Cylinder against points and spheres: side, caps, rims, the exit of least
// move from inside, and the cylinder without an axis.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/geometry/KzGeomShapes.h"
#include "tests/engine/geometry/GeomTestUtil.h"

using namespace geomtest;

namespace {

const KzCylinder kUpright{v(0, 0, 0), v(0, 2, 0), 1};
const KzCylinder kNoAxis{v(1, 1, 1), v(1, 1, 1), 1};

}  // namespace

TEST(KzCylinderContact, PointInside) {
    struct Case {
        const char* name;
        KzCylinder c;
        KzVector3 q;
        bool inside;
    };
    const Case cases[] = {
        {"middle", kUpright, v(0.5f, 1, 0), true},
        {"on the side", kUpright, v(0, 1.5f, -1), true},
        {"on the top cap", kUpright, v(0.3f, 2, 0.3f), true},
        {"on the bottom cap", kUpright, v(0, 0, 0), true},
        {"beyond the top", kUpright, v(0, 2.01f, 0), false},
        {"below the bottom", kUpright, v(0, -0.01f, 0), false},
        {"outside the side", kUpright, v(0.8f, 1, 0.8f), false},
        {"no axis, within r", kNoAxis, v(1.5f, 1.5f, 1), true},
        {"no axis, beyond r", kNoAxis, v(1, 2.1f, 1), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isHitCylinderPoint(c.c, c.q), c.inside) << c.name;
        KzGeomCylinder g;
        g.mCylinder = c.c;
        EXPECT_EQ(g.isHitPoint(c.q), c.inside) << c.name;
    }
}

TEST(KzCylinderContact, PointContactRegions) {
    struct Case {
        const char* name;
        KzCylinder c;
        KzVector3 q;
        bool inside;
        KzVector3 point;
        KzVector3 normal;
        f32 distance;
    };
    const f32 s5 = std::sqrt(5.0f);
    const Case cases[] = {
        {"side", kUpright, v(3, 1, 0), false, v(1, 1, 0), v(1, 0, 0), 2},
        {"over the cap", kUpright, v(0.5f, 3, 0), false, v(0.5f, 2, 0), v(0, 1, 0), 1},
        {"past the rim", kUpright, v(3, 3, 0), false, v(1, 2, 0), v(2 / s5, 1 / s5, 0), s5},
        {"under the bottom", kUpright, v(0, -2, 0), false, v(0, 0, 0), v(0, -1, 0), 2},
        {"inside, side nearer", kUpright, v(0.5f, 1, 0), true, v(1, 1, 0), v(1, 0, 0), -0.5f},
        {"inside, cap nearer", kUpright, v(0, 1.9f, 0.5f), true, v(0, 2, 0.5f), v(0, 1, 0), -0.1f},
        {"no axis", kNoAxis, v(1, 3, 1), false, v(1, 2, 1), v(0, 1, 0), 1},
    };
    for (const Case& c : cases) {
        ClosestPointResult r = untouched();
        EXPECT_EQ(calcContactCylinderPoint(c.c, c.q, r), c.inside) << c.name;
        EXPECT_TRUE(isRecord(r, c.point, c.normal, c.distance, 0, c.inside)) << c.name;
        KzGeomCylinder g;
        g.mCylinder = c.c;
        ClosestPointResult own = untouched();
        EXPECT_EQ(g.calcContactPoint(c.q, &own), c.inside) << c.name;
        EXPECT_TRUE(sameRecord(own, r)) << c.name;
    }
}

TEST(KzCylinderContact, Sphere) {
    ClosestPointResult rc = untouched(), rs = untouched();
    // Centre exactly r from the side: touching.
    EXPECT_TRUE(calcContactCylinderSphere(kUpright, sphere(2, 1, 0, 1), &rc, &rs));
    EXPECT_TRUE(isRecord(rc, v(1, 1, 0), v(1, 0, 0), 0, 0, true));
    EXPECT_TRUE(isRecord(rs, v(1, 1, 0), v(-1, 0, 0), 0, 0, true));
    // Centred inside: the exit point, the depth less the radius.
    EXPECT_TRUE(calcContactCylinderSphere(kUpright, sphere(0.5f, 1, 0, 0.2f), &rc, &rs));
    EXPECT_TRUE(isRecord(rc, v(1, 1, 0), v(1, 0, 0), -0.7f, 0, true));
    EXPECT_TRUE(isRecord(rs, v(0.3f, 1, 0), v(-1, 0, 0), -0.7f, 0, true));
    // Apart, through the slot.
    KzGeomCylinder g;
    g.mCylinder = kUpright;
    EXPECT_FALSE(g.calcContactSphere(sphere(0, 4, 0, 1), &rc));
    EXPECT_TRUE(isRecord(rc, v(0, 2, 0), v(0, 1, 0), 1, 0, false));
}
