#include <gtest/gtest.h>

#include <cmath>

#include "engine/zone/ShapeInfoRound.h"
#include "tests/engine/zone/ZoneTestUtil.h"

using namespace nZone;
using zonetest::v;

namespace {

TEST(ZoneRoundShape, SphereDecayAndSurface) {
    ShapeInfoSphere sphere;
    sphere.mSphere = KzSphere{KzVector3(0, 0, 0, 10)};
    sphere.mDecay = 0.5f;
    const struct {
        f32 distance, rate;
    } cases[] = {{0, 1.0f}, {5, 1.0f}, {7.5f, 0.5f}, {10, 0.0f}, {12, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance);
        EXPECT_NEAR(sphere.getDecayRate(v(0, c.distance, 0)), c.rate, 1e-5f);
    }
    // Without fade the surface counts as inside.
    sphere.mDecay = 1.0f;
    EXPECT_TRUE(sphere.isHitPoint(v(0, 0, 10)));
    EXPECT_EQ(sphere.getDecayRate(v(0, 0, 10)), 1.0f);
    EXPECT_EQ(sphere.getDecayRate(v(0, 0, 10.01f)), 0.0f);
}

TEST(ZoneRoundShape, CapsuleAndCylinderDecayAlongTheAxisSegment) {
    ShapeInfoCapsule capsule;  // (-50, 50, 0)..(50, 50, 0), radius 50
    capsule.mDecay = 0.5f;
    EXPECT_NEAR(capsule.getDecayRate(v(30, 50 + 37.5f, 0)), 0.5f, 1e-5f);
    EXPECT_NEAR(capsule.getDecayRate(v(50 + 37.5f, 50, 0)), 0.5f, 1e-5f);  // round end
    EXPECT_EQ(capsule.getDecayRate(v(0, 50 + 24, 0)), 1.0f);

    // Just beyond a cylinder's flat end: outside, yet faded while mDecay is
    // below 1, and 0 without fade.
    ShapeInfoCylinder cylinder;  // axis (0, 100, 0)..(0, 0, 0), radius 50
    const KzVector3 beyondTop = v(0, 101, 0);
    EXPECT_FALSE(cylinder.isHitPoint(beyondTop));
    EXPECT_TRUE(cylinder.isHitPoint(v(50, 100, 0)));
    EXPECT_EQ(cylinder.getDecayRate(beyondTop), 0.0f);
    cylinder.mDecay = 0.5f;
    EXPECT_GT(cylinder.getDecayRate(beyondTop), 0.0f);
    EXPECT_NEAR(cylinder.getDecayRate(v(37.5f, 50, 0)), 0.5f, 1e-5f);
}

TEST(ZoneRoundShape, DegenerateCapsuleActsAsASphere) {
    ShapeInfoCapsule capsule;
    capsule.mValue.p0 = v(1, 2, 3);
    capsule.mValue.p1 = v(1, 2, 3);
    capsule.mValue.r = 2.0f;
    EXPECT_TRUE(capsule.isHitPoint(v(3, 2, 3)));
    EXPECT_FALSE(capsule.isHitPoint(v(3.01f, 2, 3)));
    EXPECT_TRUE(capsule.isHitSegment(KzLineSegment{v(-5, 4, 3), v(5, 4, 3)}));
    EXPECT_FALSE(capsule.isHitSegment(KzLineSegment{v(-5, 4.1f, 3), v(5, 4.1f, 3)}));
}

TEST(ZoneRoundShape, RotationsKeepMidpointAndLength) {
    ShapeInfoCapsule capsule;
    capsule.rotateEuler(v(0, 0, static_cast<f32>(M_PI / 2)));
    zonetest::expectNear(capsule.getCenterPos(), v(0, 50, 0));
    EXPECT_NEAR((capsule.mValue.p1 - capsule.mValue.p0).length(), 100.0f, 1e-3f);
    EXPECT_NEAR(std::fabs(capsule.mValue.p0.y - capsule.mValue.p1.y), 100.0f, 1e-3f);

    ShapeInfoSphere sphere;
    ShapeInfoSphere turned;
    turned.mSphere = KzSphere{KzVector3(9, 9, 9, 9)};
    sphere.rotateEulerTo(&turned, v(1, 2, 3));
    sphere.rotateEuler(v(1, 2, 3));
    zonetest::expectNear(sphere.getCenterPos(), v(0, 50, 0));
    zonetest::expectNear(turned.getCenterPos(), v(9, 9, 9));  // nothing to turn
}

TEST(ZoneRoundShape, TransformScalesTheRadiusByTheLargestRow) {
    KzMatrix uniform = KzMatrix::identity();
    for (int i = 0; i < 3; ++i) uniform.m[i][i] = 2.0f;
    uniform.m[3][2] = 7.0f;
    KzMatrix stretched = KzMatrix::identity();
    stretched.m[1][1] = 3.0f;

    ShapeInfoSphere sphere;
    ShapeInfoCapsule capsule;
    ShapeInfoCylinder cylinder;
    sphere.transform(uniform);
    capsule.transform(uniform);
    cylinder.transform(uniform);
    EXPECT_FLOAT_EQ(sphere.mSphere.radius(), 100.0f);
    zonetest::expectNear(sphere.getCenterPos(), v(0, 100, 7));
    EXPECT_FLOAT_EQ(capsule.mValue.r, 100.0f);
    zonetest::expectNear(capsule.mValue.p0, v(-100, 100, 7));
    EXPECT_FLOAT_EQ(cylinder.mValue.r, 100.0f);

    ShapeInfoCylinder target;
    cylinder.transformTo(&target, stretched);
    EXPECT_FLOAT_EQ(target.mValue.r, 300.0f);
    EXPECT_FLOAT_EQ(cylinder.mValue.r, 100.0f);
}

TEST(ZoneRoundShape, BoundsContactAndRecords) {
    ShapeInfoCapsule capsule;
    const KzAABB box = capsule.getAABB();
    zonetest::expectNear(box.minpos, v(-100, 0, -50));
    zonetest::expectNear(box.maxpos, v(100, 100, 50));
    EXPECT_FLOAT_EQ(capsule.getBoundingSphere().radius(), 100.0f);
    EXPECT_TRUE(capsule.isHitAABB(KzAABB{v(99, 40, -1), v(120, 60, 1)}));
    EXPECT_FALSE(capsule.isHitAABB(KzAABB{v(101, 40, -1), v(120, 60, 1)}));

    ShapeInfoSphere sphere;
    ClosestPointResult r;
    r.prepare();
    EXPECT_TRUE(sphere.calcContactPoint(v(0, 50, 0), &r));  // at the centre: the +x direction
    zonetest::expectNear(r.point, v(50, 50, 0));
    EXPECT_FLOAT_EQ(r.distance, -50.0f);

    ShapeInfoCylinder cylinder;
    cylinder.mValue.r = 3.0f;
    cylinder.mDecay = 0.75f;
    const std::vector<u8> bytes = zonetest::writeRecord(cylinder);
    EXPECT_EQ(bytes.size(), 5u + 48u);
    ShapeInfoCylinder back;
    zonetest::readRecord(back, bytes);
    EXPECT_EQ(back.mValue.r, 3.0f);
    EXPECT_EQ(back.mDecay, 0.75f);
    zonetest::expectNear(back.mValue.p0, v(0, 100, 0));
    EXPECT_EQ(zonetest::writeRecord(sphere).size(), 5u + 16u);
}

}  // namespace
