#include <gtest/gtest.h>

#include <cmath>

#include "engine/zone/ShapeInfoCone.h"
#include "tests/engine/zone/ZoneTestUtil.h"

using namespace nZone;
using zonetest::v;

namespace {

ShapeInfoCone pointedCone() {
    ShapeInfoCone cone;
    cone.mHeight = 100.0f;
    cone.mBottomRadius = 50.0f;
    cone.mTopRadius = 0.0f;
    return cone;
}

TEST(ZoneConeShape, PointTestFollowsTheSlant) {
    const ShapeInfoCone cone = pointedCone();
    EXPECT_TRUE(cone.isHitPoint(v(24, 50, 0)));
    EXPECT_FALSE(cone.isHitPoint(v(26, 50, 0)));
    EXPECT_TRUE(cone.isHitPoint(v(0, 100, 0)));
    EXPECT_TRUE(cone.isHitPoint(v(0, 0, 50)));
    EXPECT_FALSE(cone.isHitPoint(v(0, -0.01f, 0)));
    EXPECT_FALSE(cone.isHitPoint(v(0, 100.01f, 0)));
    // Segments and geometry never hit a cone; boxes test its bounding box.
    EXPECT_FALSE(cone.isHitSegment(KzLineSegment{v(-100, 10, 0), v(100, 10, 0)}));
    EXPECT_FALSE(cone.isHitGeometry(nullptr));
    EXPECT_TRUE(cone.isHitAABB(KzAABB{v(49, 99, 49), v(60, 120, 60)}));  // box corner, outside the cone itself
    EXPECT_FALSE(cone.isHitAABB(KzAABB{v(51, 0, 0), v(60, 10, 10)}));
}

TEST(ZoneConeShape, DecayFadesAcrossTheSlant) {
    ShapeInfoCone cone;
    cone.mTopRadius = 50.0f;  // upright cylinder of radius 50
    cone.mDecay = 0.5f;
    EXPECT_NEAR(cone.getDecayRate(v(37.5f, 50, 0)), 0.5f, 1e-5f);
    EXPECT_EQ(cone.getDecayRate(v(20, 50, 0)), 1.0f);
    EXPECT_EQ(cone.getDecayRate(v(60, 50, 0)), 0.0f);

    ShapeInfoCone pointed = pointedCone();
    pointed.mDecay = 0.5f;
    EXPECT_NEAR(pointed.getDecayRate(v(18.75f, 50, 0)), 0.5f, 1e-5f);  // radius 25 at mid-height
}

TEST(ZoneConeShape, FlatConeHitsItsBottomLevelAndDecaysWithoutNaN) {
    ShapeInfoCone cone;
    zonetest::readRecord(cone, {0, 0, 0, 0x3F, 0,  // mDecay 0.5
                                0, 0, 0, 0,        // mHeight 0
                                0, 0, 0x20, 0x41,  // mTopRadius 10
                                0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                0, 0, 0xA0, 0x40});  // mBottomRadius 5
    ASSERT_EQ(cone.mHeight, 0.0f);
    EXPECT_TRUE(cone.isHitPoint(v(9, 0, 0)));
    EXPECT_FALSE(cone.isHitPoint(v(11, 0, 0)));
    EXPECT_FALSE(cone.isHitPoint(v(1, 0.01f, 0)));
    EXPECT_EQ(cone.getDecayRate(v(9, 0, 0)), 1.0f);
    EXPECT_EQ(cone.getDecayRate(v(11, 0, 0)), 0.0f);
    ClosestPointResult r;
    r.prepare();
    cone.calcContactPoint(v(1, 0, 0), &r);
    EXPECT_FALSE(std::isnan(r.distance));
}

TEST(ZoneConeShape, SettersKeepAMinimumAndMovesStayUpright) {
    ShapeInfoCone cone;
    cone.setHeight(-5.0f);
    EXPECT_FLOAT_EQ(cone.mHeight, 0.001f);
    cone.setTopRadius(0.0f);
    cone.setBottomRadius(7.0f);
    EXPECT_FLOAT_EQ(cone.mTopRadius, 0.001f);
    EXPECT_FLOAT_EQ(cone.mBottomRadius, 7.0f);

    ShapeInfoCone moved = pointedCone();
    moved.rotateEuler(v(1, 2, 3));
    EXPECT_EQ(moved.mHeight, 100.0f);
    zonetest::expectNear(moved.mPos, v(0, 0, 0));

    const f32 angle = static_cast<f32>(M_PI / 3);
    KzMatrix m = ShapeInfoBase::eulerMatrix(v(angle, 0, 0), v(0, 10, 0));
    for (int i = 0; i < 3; ++i) m.m[1][i] *= 2.0f;  // second row stretched: scale 2
    moved.transform(m);
    zonetest::expectNear(moved.mPos, v(0, 10, 0));
    EXPECT_NEAR(moved.mHeight, 200.0f * std::cos(angle), 1e-3f);
    EXPECT_NEAR(moved.mBottomRadius, 100.0f, 1e-4f);
    zonetest::expectNear(moved.getCenterPos(), v(0, 10 + moved.mHeight * 0.5f, 0));
}

TEST(ZoneConeShape, ContactWithTheSurface) {
    ShapeInfoCone cone;
    cone.mTopRadius = 50.0f;  // cylinder of radius 50, height 100
    ClosestPointResult r;
    struct Case {
        KzVector3 p;
        KzVector3 point;
        f32 distance;
        bool hit;
    };
    const Case cases[] = {
        {v(80, 50, 0), v(50, 50, 0), 30.0f, false},   // outside the side
        {v(20, 130, 0), v(20, 100, 0), 30.0f, false}, // above the top disc
        {v(90, -40, 0), v(50, 0, 0), std::sqrt(1600.0f + 1600.0f), false},
        {v(45, 50, 0), v(50, 50, 0), -5.0f, true},    // inside, nearest the side
        {v(45, 98, 0), v(45, 100, 0), -2.0f, true},   // inside, nearest the top
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.x << "," << c.p.y);
        r.prepare();
        EXPECT_EQ(cone.calcContactPoint(c.p, &r), c.hit);
        zonetest::expectNear(r.point, c.point);
        EXPECT_NEAR(r.distance, c.distance, 1e-3f);
        EXPECT_EQ(r.hit != 0, c.hit);
    }

    const std::vector<u8> bytes = zonetest::writeRecord(pointedCone());
    EXPECT_EQ(bytes.size(), 5u + 28u);
    ShapeInfoCone back;
    zonetest::readRecord(back, bytes);
    EXPECT_EQ(back.mTopRadius, 0.0f);
    EXPECT_EQ(back.mBottomRadius, 50.0f);
}

}  // namespace
