// Slope tilt: flat ground, a slope taken at once or smoothed, the samples
// in front and behind, and a normal with no horizontal axis.
#include "prog/game/chara/uCnsSlopeControl.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/prog/game/chara/CharaFixture.h"
#include "tests/prog/game/chara/JointFixture.h"

namespace joint_test {
namespace {

constexpr f32 kSlopeSixth = 0.5235988f;  // 30 degrees
KzVector3 gSlopeGround(0.0f, 1.0f, 0.0f, 0.0f);

bool slopeGroundQuery(uCharaBase*, KzVector3* normal) {
    *normal = gSlopeGround;
    return true;
}

class SlopeTest : public ::testing::Test {
protected:
    void SetUp() override {
        gSlopeGround = KzVector3(0.0f, 1.0f, 0.0f, 0.0f);
        uCnsSlopeControl::setQueries(slopeGroundQuery, nullptr);
        slope.setup(&m.unit, 11);
        slope.onModelAttached();
    }
    void TearDown() override { uCnsSlopeControl::setQueries(nullptr, nullptr); }
    void frame() {
        slope.sample(&owner);
        m.joint(11).mWmat = KzMatrix::identity();
        m.solve(11);
    }

    chara_test::CharaWorld world;
    chara_test::tEnemy owner;
    JointModel m;
    uCnsSlopeControl slope;
};

TEST_F(SlopeTest, FlatGroundTurnsNothing) {
    frame();
    EXPECT_EQ(slope.mSlopeAngle, 0.0f);
    EXPECT_TRUE(matrixNear(m.joint(11).mWmat, KzMatrix::identity()));
    EXPECT_TRUE(slope.mSlopeActiveFlag);
    slope.onModelDetached();
    EXPECT_FALSE(slope.mSlopeActiveFlag);
}

TEST_F(SlopeTest, SlopeIsTakenAtOnceOrStepByStep) {
    gSlopeGround = KzVector3(-std::sin(kSlopeSixth), std::cos(kSlopeSixth), 0.0f, 0.0f);  // 30 degrees about Z
    slope.mComplementFlag = false;
    frame();
    EXPECT_NEAR(slope.mSlopeAngle, kSlopeSixth, 1e-5f);
    EXPECT_TRUE(matrixNear(m.joint(11).mWmat, axisTurn(2, kSlopeSixth), 1e-5f));

    slope.onModelAttached();  // starts again from straight up
    slope.mSlopeAngle = 0.0f;
    slope.mComplementFlag = true;
    f32 last = 0.0f;
    for (int i = 0; i < 60; ++i) {
        frame();
        EXPECT_LE(slope.mSlopeAngle - last, 0.1f + 1e-6f);
        EXPECT_GE(slope.mSlopeAngle, last);
        last = slope.mSlopeAngle;
    }
    EXPECT_NEAR(last, kSlopeSixth, 1e-3f);
    EXPECT_NEAR(slope.getBlendedNormal().x, gSlopeGround.x, 1e-3f);
}

TEST_F(SlopeTest, MissingFrontSampleKeepsItsOldNormalInTheAverage) {
    slope.mComplementFlag = false;
    slope.mFrontCheck = true;
    slope.mFrontDistance = 50.0f;
    gSlopeGround = KzVector3(-std::sin(kSlopeSixth), std::cos(kSlopeSixth), 0.0f, 0.0f);
    frame();  // no stage query: the front normal stays straight up
    const KzVector3 n = slope.getBlendedNormal();
    EXPECT_NEAR(n.x, 0.5f * gSlopeGround.x, 1e-6f);
    EXPECT_NEAR(n.y, 0.5f * gSlopeGround.y + 0.5f, 1e-6f);
    EXPECT_NEAR(slope.getFrontNormal().y, 1.0f, 1e-6f);
}

TEST_F(SlopeTest, NormalStraightDownTurnsNothing) {
    gSlopeGround = KzVector3(0.0f, -1.0f, 0.0f, 0.0f);
    slope.mComplementFlag = false;
    frame();
    EXPECT_TRUE(matrixNear(m.joint(11).mWmat, KzMatrix::identity()));
    EXPECT_EQ(slope.mSlopeAngle, 0.0f);
}

}  // namespace
}  // namespace joint_test
