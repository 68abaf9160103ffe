#include "prog/game/chara/player/cVitalControl.h"

#include <gtest/gtest.h>

#include "tests/prog/game/chara/player/PlayerFixture.h"

namespace player_test {
namespace {

// One frame at 30 frames per second is mDeltaTime 1 (1/30 s).
class VitalControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        npc.setMaxVitality(1000.0f);
        npc.setVitality(1000.0f);
        npc.mMaxLifePoint = npc.mLifePoint = 1000.0f;
        npc.mMinLifePoint = 100.0f;
        npc.mMaxOxygen = npc.mOxygen = 90.0f;
        vital().setup(&npc);
        vital().mDangerVitality = 350.0f;
    }
    cVitalControl& vital() { return *npc.getVitalControl(); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) vital().update();
    }
    PlayerWorld world;
    uNpc npc;
};

TEST_F(VitalControlTest, RegenerationStopsAtTheLifePoint) {
    npc.mLifePoint = 400.0f;
    npc.setVitality(250.0f);
    frames(600);
    EXPECT_FLOAT_EQ(npc.getVitality(), 400.0f);
    // Above the life point it neither regenerates nor drops.
    npc.setVitality(600.0f);
    frames(30);
    EXPECT_FLOAT_EQ(npc.getVitality(), 600.0f);
    // At a full life point it regenerates up to the maximum.
    npc.mLifePoint = 1000.0f;
    frames(600);
    EXPECT_FLOAT_EQ(npc.getVitality(), 1000.0f);
}

TEST_F(VitalControlTest, HitsSlowRegenerationAndSetOverDamage) {
    npc.setVitality(500.0f);
    vital().onDamage(-1.0f);
    EXPECT_FLOAT_EQ(vital().mOverDamage, 300.0f);
    vital().onDamage(-100.0f);
    EXPECT_FLOAT_EQ(vital().mOverDamage, 500.0f);
    EXPECT_FLOAT_EQ(vital().mRecoverSpeed, 0.0f);
    // During the two seconds after a hit a quarter of the speed applies.
    vital().recoverVitality(npc.getVitality());
    EXPECT_FLOAT_EQ(vital().mRecoverSpeed, 0.03f);
    npc.setActiveStatus(4);
    vital().onDamage(-1.0f);
    EXPECT_FLOAT_EQ(vital().mOverDamage, 500.0f);
}

TEST_F(VitalControlTest, DangerAndBackToFine) {
    npc.setVitality(300.0f);
    vital().onDamage(-50.0f);
    EXPECT_EQ(npc.mHealthStatus, 1);
    npc.setVitality(360.0f);
    vital().heal(0.0f, false);
    EXPECT_EQ(npc.mHealthStatus, 0);
}

TEST_F(VitalControlTest, UnrescuedDyingRevivesAfterSevenSeconds) {
    npc.setVitality(0.0f);
    vital().startDying();
    EXPECT_EQ(npc.mHealthStatus, 2);
    EXPECT_EQ(vital().mStatus, 2);
    frames(200);
    EXPECT_EQ(vital().mStatus, 2);
    frames(15);
    EXPECT_EQ(vital().mStatus, 1);
    EXPECT_EQ(npc.mHealthStatus, 1);
    EXPECT_GE(npc.getVitality(), 200.0f);
    // A rescue only acts on a dying unit.
    npc.setVitality(50.0f);
    vital().rescue();
    EXPECT_FLOAT_EQ(npc.getVitality(), 50.0f);
}

TEST_F(VitalControlTest, DivingEndsDyingAndDrainsOxygen) {
    npc.setVitality(80.0f);
    vital().startDying();
    npc.mOxygen = 5.0f;
    npc.setActiveStatus(4);
    EXPECT_EQ(vital().mStatus, 4);
    EXPECT_FLOAT_EQ(npc.getVitality(), 80.0f);
    EXPECT_FLOAT_EQ(npc.mOxygen, 90.0f);
    frames(30);
    EXPECT_NEAR(npc.mOxygen, 89.0f, 1e-3f);
    npc.setActiveStatus(0);
    EXPECT_EQ(vital().mStatus, 1);
    EXPECT_FLOAT_EQ(npc.mOxygen, 90.0f);
    EXPECT_NEAR(vital().mOxygenShowGap, 1.0f, 1e-3f);
}

TEST_F(VitalControlTest, LifePointRegenerationOnlyInCoop) {
    npc.mLifePoint = 500.0f;
    npc.mLifePointRegen = 10.0f;
    frames(60);
    EXPECT_FLOAT_EQ(npc.mLifePoint, 500.0f);
}

}  // namespace
}  // namespace player_test
