// The oriented box: contacts run in its frame, the fifteen-axis box-pair
// test with its single contact, and the overlap tests.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine/geometry/KzGeomShapes.h"
#include "tests/engine/geometry/GeomTestUtil.h"

using namespace geomtest;

namespace {

const f32 kS = std::sqrt(0.5f);  // sin 45 = cos 45
const f32 kR2 = std::sqrt(2.0f);

// A box with the given axis rows (unit), centre and half sizes.
KzOBB obb(const KzVector3& x, const KzVector3& y, const KzVector3& z, const KzVector3& c, const KzVector3& e) {
    KzOBB b;
    const KzVector3 rows[4] = {x, y, z, c};
    for (u32 i = 0; i < 4; ++i) {
        b.coord.m[i][0] = rows[i].x;
        b.coord.m[i][1] = rows[i].y;
        b.coord.m[i][2] = rows[i].z;
        b.coord.m[i][3] = i == 3 ? 1.0f : 0.0f;
    }
    b.extent = e;
    return b;
}

KzOBB axisBox(const KzVector3& c, const KzVector3& e) { return obb(v(1, 0, 0), v(0, 1, 0), v(0, 0, 1), c, e); }

// Turned about z by 45 degrees.
KzOBB turnedZ(const KzVector3& c, const KzVector3& e) { return obb(v(kS, kS, 0), v(-kS, kS, 0), v(0, 0, 1), c, e); }
// Turned about x by 45 degrees.
KzOBB turnedX(const KzVector3& c, const KzVector3& e) { return obb(v(1, 0, 0), v(0, kS, kS), v(0, -kS, kS), c, e); }

ClosestPointResult rec() { return untouched(); }

// The same record within rounding (normals may be renormalised).
::testing::AssertionResult closeRecord(const ClosestPointResult& a, const ClosestPointResult& b) {
    return isRecord(a, b.point, b.normal, b.distance, b.param, b.hit != 0);
}

}  // namespace

TEST(KzOBBContact, IdentityFrameMatchesTheAxisAlignedTests) {
    const KzOBB b = axisBox(v(0, 0, 0), v(1, 2, 3));
    const KzAABB a = box(v(-1, -2, -3), v(1, 2, 3));
    const KzSphere spheres[] = {sphere(2.5f, 0, 0, 1), sphere(0.5f, 0.5f, 0, 1), sphere(3, 3, 3, 0.5f)};
    for (const KzSphere& s : spheres) {
        ClosestPointResult ob = rec(), os = rec(), ab = rec(), as = rec();
        EXPECT_EQ(calcContactOBBSphere(b, s, &ob, &os), calcContactSphereAABB(s, a, &as, &ab));
        EXPECT_TRUE(closeRecord(ob, ab));
        EXPECT_TRUE(closeRecord(os, as));
    }
    const KzCapsule caps[] = {capsule(v(2, -1, 0), v(2, 1, 0), 0.5f), capsule(v(0, 0, 0), v(0, 5, 0), 0.2f)};
    for (const KzCapsule& c : caps) {
        ClosestPointResult ob = rec(), oc = rec(), ab = rec(), ac = rec();
        EXPECT_EQ(calcContactOBBCapsule(b, c, &ob, &oc), calcContactAABBCapsule(a, c, &ab, &ac));
        EXPECT_TRUE(closeRecord(ob, ab));
        EXPECT_TRUE(closeRecord(oc, ac));
    }
    const KzLineSegment seg{v(3, -4, 0), v(3, 4, 0)};
    ClosestPointResult ob = rec(), ab = rec();
    f32 to = -1, ta = -2;
    EXPECT_EQ(calcContactOBBLineSegment(b, seg, &ob, &to), calcContactAABBLineSegment(a, seg, &ab, &ta));
    EXPECT_TRUE(closeRecord(ob, ab));
    EXPECT_EQ(to, ta);
}

TEST(KzOBBContact, RecordsComeBackToTheWorld) {
    // Turned 90 degrees about z: the box's first row is the world y axis.
    const KzOBB b = obb(v(0, 1, 0), v(-1, 0, 0), v(0, 0, 1), v(10, 0, 0), v(1, 1, 1));
    ClosestPointResult rb = rec(), rs = rec();
    EXPECT_TRUE(calcContactOBBSphere(b, sphere(10, 1.5f, 0, 0.5f), &rb, &rs));
    EXPECT_TRUE(isRecord(rb, v(10, 1, 0), v(0, 1, 0), 0, 0, true));
    EXPECT_TRUE(isRecord(rs, v(10, 1, 0), v(0, -1, 0), 0, 0, true));

    // A scaled frame: distance measured in box space, normal renormalised.
    const KzOBB scaled = obb(v(2, 0, 0), v(0, 1, 0), v(0, 0, 1), v(0, 0, 0), v(1, 1, 1));
    rb = rec();
    EXPECT_FALSE(calcContactOBBSphere(scaled, sphere(4, 0, 0, 0.5f), &rb, nullptr));
    EXPECT_TRUE(isRecord(rb, v(2, 0, 0), v(1, 0, 0), 0.5f, 0, false));

    // A singular coord is inverted as the identity (a box at the origin);
    // the record still comes back through coord itself.
    KzOBB flat = axisBox(v(0, 0, 0), v(1, 1, 1));
    flat.coord.m[2][2] = 0.0f;
    rb = rec();
    EXPECT_FALSE(calcContactOBBSphere(flat, sphere(0, 0, 3, 1), &rb, nullptr));
    EXPECT_FLOAT_EQ(rb.distance, 1.0f);
    EXPECT_TRUE(near(rb.point, v(0, 0, 0)));
}

TEST(KzOBBContact, FacePairs) {
    // Identical cubes at one place: A's third face axis, the whole face
    // clipped, the full penetration.
    const KzOBB cube = axisBox(v(0, 0, 0), v(1, 1, 1));
    ClosestPointResult ra = rec(), rb = rec();
    EXPECT_TRUE(calcContactOBBOBB(cube, cube, &ra, &rb));
    EXPECT_TRUE(near(ra.normal, v(0, 0, 1)));
    EXPECT_TRUE(near(rb.normal, v(0, 0, -1)));
    EXPECT_FLOAT_EQ(ra.distance, -2.0f);
    EXPECT_FLOAT_EQ(ra.point.z - rb.point.z, 2.0f);

    // Overlapping by 0.1 along x: A is the reference box.
    ra = rec();
    rb = rec();
    EXPECT_TRUE(calcContactOBBOBB(cube, axisBox(v(1.9f, 0, 0), v(1, 1, 1)), &ra, &rb));
    EXPECT_TRUE(near(ra.normal, v(1, 0, 0)));
    EXPECT_TRUE(near(rb.normal, v(-1, 0, 0)));
    EXPECT_NEAR(ra.distance, -0.1f, 1e-5f);
    EXPECT_EQ(ra.distance, rb.distance);
    EXPECT_NEAR(ra.point.x, 1.0f, 1e-5f);
    EXPECT_NEAR(rb.point.x, 0.9f, 1e-5f);
    EXPECT_EQ(ra.hit, 1);
    EXPECT_EQ(ra.param, 0.0f);

    // A turned box whose corner pokes 0.114 into B's face: B is the
    // reference box, normals still from A to B.
    ra = rec();
    rb = rec();
    EXPECT_TRUE(calcContactOBBOBB(turnedZ(v(0, 0, 0), v(1, 1, 1)), axisBox(v(2.3f, 0, 0), v(1, 1, 1)), &ra, &rb));
    EXPECT_TRUE(near(ra.normal, v(1, 0, 0)));
    EXPECT_NEAR(ra.distance, 1.3f - kR2, 1e-5f);
    EXPECT_NEAR(ra.point.x, kR2, 1e-5f);
    EXPECT_NEAR(ra.point.y, 0.0f, 1e-5f);
    EXPECT_NEAR(rb.point.x, 1.3f, 1e-5f);

    // Apart along x: the nearest incident-face corner (a later corner
    // winning the tie) and its closest point on A.
    ra = rec();
    rb = rec();
    EXPECT_FALSE(calcContactOBBOBB(cube, axisBox(v(2.5f, 0.2f, 0), v(1, 1, 1)), &ra, &rb));
    EXPECT_TRUE(isRecord(ra, v(1, -0.8f, -1), v(1, 0, 0), 0.5f, 0, false));
    EXPECT_TRUE(isRecord(rb, v(1.5f, -0.8f, -1), v(-1, 0, 0), 0.5f, 0, false));
}

TEST(KzOBBContact, EdgePairs) {
    // A's top edge (along z) across B's bottom edge (along x), 0.1 deep.
    const KzOBB a = turnedZ(v(0, 0, 0), v(1, 1, 1));
    const KzOBB b = turnedX(v(0, 2 * kR2 - 0.1f, 0), v(1, 1, 1));
    ClosestPointResult ra = rec(), rb = rec();
    EXPECT_TRUE(calcContactOBBOBB(a, b, &ra, &rb));
    EXPECT_TRUE(isRecord(ra, v(0, kR2, 0), v(0, 1, 0), -0.1f, 0, true, 1e-4f));
    EXPECT_TRUE(isRecord(rb, v(0, kR2 - 0.1f, 0), v(0, -1, 0), -0.1f, 0, true, 1e-4f));

    // Moved apart by 0.3: no axis overlaps; the edges' closest points come
    // from the box-against-edge tests.
    ra = rec();
    rb = rec();
    EXPECT_FALSE(calcContactOBBOBB(a, turnedX(v(0, 2 * kR2 + 0.3f, 0), v(1, 1, 1)), &ra, &rb));
    EXPECT_NEAR(ra.distance, 0.3f, 1e-4f);
    EXPECT_TRUE(near(ra.normal, v(0, 1, 0), 1e-4f));
    EXPECT_NEAR(rb.point.y - ra.point.y, 0.3f, 1e-4f);
    EXPECT_EQ(ra.hit, 0);
}

TEST(KzOBBContact, AxisAlignedPartner) {
    const KzAABB a = box(v(-1, -1, -1), v(1, 1, 1));
    const KzOBB b = turnedZ(v(2.2f, 0.3f, 0), v(1, 1, 1));
    ClosestPointResult r1 = rec(), r2 = rec(), q1 = rec(), q2 = rec();
    EXPECT_EQ(calcContactAABBOBB(a, b, &r1, &r2), calcContactOBBOBB(axisBox(v(0, 0, 0), v(1, 1, 1)), b, &q1, &q2));
    EXPECT_TRUE(sameRecord(r1, q1));
    EXPECT_TRUE(sameRecord(r2, q2));

    // Through the objects' slots: each record is its own object's.
    KzGeomAABB ga(a);
    KzGeomOBB gb(b);
    ClosestPointResult own = rec();
    EXPECT_EQ(gb.calcContact(&ga, &own), q1.hit != 0);
    EXPECT_TRUE(sameRecord(own, q2));
    own = rec();
    ga.calcContact(&gb, &own);
    EXPECT_TRUE(sameRecord(own, q1));
}

TEST(KzOBBOverlap, BoxPairs) {
    const KzOBB cube = axisBox(v(0, 0, 0), v(1, 1, 1));
    struct Case {
        const char* name;
        KzOBB b;
        bool hit;
    };
    const Case cases[] = {
        {"touching face to face", axisBox(v(2, 0, 0), v(1, 1, 1)), true},
        {"0.001 apart", axisBox(v(2.001f, 0, 0), v(1, 1, 1)), false},
        {"turned, corner inside", turnedZ(v(2.3f, 0, 0), v(1, 1, 1)), true},
        {"turned, corner short", turnedZ(v(2.5f, 0, 0), v(1, 1, 1)), false},
        {"edge into a face", turnedX(v(0, 1 + kR2 - 0.1f, 0), v(1, 1, 1)), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isHitOBBOBB(cube, c.b), c.hit) << c.name;
        // Contact mode agrees on the answer.
        ClosestPointResult ra = rec(), rb = rec();
        EXPECT_EQ(collideOBBOBB(cube, c.b, &ra, &rb, false, true), c.hit) << c.name;
    }
    // Edge pairs only separate turned boxes: A turned about z, B about x,
    // apart along y by a gap only the edge axis sees.
    EXPECT_FALSE(isHitOBBOBB(turnedZ(v(0, 0, 0), v(1, 1, 1)), turnedX(v(0, 2 * kR2 + 0.05f, 0), v(1, 1, 1))));
    // The axis-aligned partner answers as two axis-aligned boxes.
    EXPECT_TRUE(isHitAABBOBB(box(v(1, -1, -1), v(3, 1, 1)), cube));
    EXPECT_FALSE(isHitOBBAABB(cube, box(v(1.01f, -1, -1), v(3, 1, 1))));
}

// Rigid boxes take a direct fifteen-axis test; it must answer as the general
// pair test does on the same boxes.
TEST(KzOBBOverlap, RigidBoxesAnswerAsTheGeneralTest) {
    std::mt19937 random(7);
    std::uniform_real_distribution<f32> unit(-1.0f, 1.0f);
    std::uniform_real_distribution<f32> half(0.1f, 1.5f);
    auto randomBox = [&] {
        // A random rotation from a unit quaternion.
        f32 q[4] = {unit(random), unit(random), unit(random), unit(random)};
        const f32 n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        for (f32& c : q) c /= n;
        const f32 x = q[0], y = q[1], z = q[2], w = q[3];
        return obb(v(1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y)),
                   v(2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x)),
                   v(2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)),
                   v(2 * unit(random), 2 * unit(random), 2 * unit(random)), v(half(random), half(random), half(random)));
    };
    int hits = 0;
    for (int i = 0; i < 2000; ++i) {
        const KzOBB a = randomBox(), b = randomBox();
        ClosestPointResult ra = rec(), rb = rec();
        const bool general = collideOBBOBB(a, b, &ra, &rb, true, false);
        ASSERT_EQ(isHitOBBOBB(a, b), general) << "pair " << i;
        hits += general;
    }
    // Both answers occur in the sample.
    EXPECT_GT(hits, 200);
    EXPECT_LT(hits, 1800);
}

TEST(KzOBBOverlap, ThroughBoxSpace) {
    const KzOBB b = turnedZ(v(5, 0, 0), v(1, 2, 1));
    // The box's corner along its first axis lies at 5 + sqrt(0.5) * (1, 1).
    EXPECT_TRUE(isHitOBBPoint(b, v(5 + kS, kS, 0)));  // on a face
    EXPECT_FALSE(isHitOBBPoint(b, v(5 + 1.1f * kS, 1.1f * kS, 0)));
    EXPECT_TRUE(isHitOBBRay(b, KzRay{v(0, 0, 0), v(1, 0, 0)}));
    EXPECT_FALSE(isHitOBBRay(b, KzRay{v(0, 0, 0), v(-1, 0, 0)}));
    EXPECT_TRUE(isHitOBBLineSegment(b, KzLineSegment{v(5, 0, -3), v(5, 0, 3)}));
    EXPECT_FALSE(isHitOBBLineSegment(b, KzLineSegment{v(0, 0, 0), v(3, 0, 0)}));
    EXPECT_TRUE(isHitOBBCapsule(b, capsule(v(0, 0, 0), v(3.5f, 0, 0), 0.2f)));
    EXPECT_FALSE(isHitCapsuleOBB(capsule(v(0, 0, 0), v(3, 0, 0), 0.2f), b));
    EXPECT_TRUE(isHitCapsuleOBB(capsule(v(5, 0, 1.5f), v(5, 0, 1.5f), 0.5f), b));  // a capsule without length

    // Stretched x by 2: radius scale 1 (the inverse's largest row).
    const KzOBB stretched = obb(v(2, 0, 0), v(0, 1, 0), v(0, 0, 1), v(0, 0, 0), v(1, 1, 1));
    EXPECT_TRUE(isHitSphereOBB(sphere(3.5f, 0, 0, 1), stretched));
    EXPECT_FALSE(isHitOBBSphere(stretched, sphere(0, 2.5f, 0, 1)));
    // Singular: the identity frame at the origin.
    KzOBB flat = axisBox(v(9, 9, 9), v(1, 1, 1));
    flat.coord.m[0][0] = 0.0f;
    EXPECT_TRUE(isHitOBBPoint(flat, v(0.5f, 0.5f, 0.5f)));
    EXPECT_FALSE(isHitOBBPoint(flat, v(9, 9, 9)));

    // Planes, two-sided, touching counts.
    EXPECT_TRUE(isHitOBBPlane(b, plane(0, 0, 1, -1)));
    EXPECT_FALSE(isHitOBBPlane(b, plane(0, 0, 1, -1.01f)));
    EXPECT_TRUE(isHitOBBPlane(b, plane(1, 0, 0, -5 - 3 * kS)));
    EXPECT_FALSE(isHitOBBPlane(b, plane(1, 0, 0, -5 - 3.1f * kS)));
}
