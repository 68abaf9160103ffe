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

namespace player_test {
namespace {

TEST_F(VitalControlTest, FullHealResetsAndSetsStatusByVitality) {
    npc.setVitality(100.0f);
    vital().onDamage(-50.0f);
    vital().heal(100.0f, true);
    EXPECT_FLOAT_EQ(npc.getVitality(), 200.0f);
    EXPECT_FLOAT_EQ(vital().mOverDamage, 0.0f);
    EXPECT_EQ(vital().mStatus, 1);
    EXPECT_EQ(npc.mHealthStatus, 1);
    vital().heal(5000.0f, true);
    EXPECT_FLOAT_EQ(npc.getVitality(), 1000.0f);
    EXPECT_EQ(vital().mStatus, 0);
    EXPECT_EQ(npc.mHealthStatus, 0);
    // An item heal of a dying unit revives it first.
    npc.setVitality(10.0f);
    vital().startDying();
    vital().heal(100.0f, false);
    EXPECT_EQ(vital().mStatus, 1);
    EXPECT_FLOAT_EQ(npc.getVitality(), 110.0f);
    EXPECT_FLOAT_EQ(vital().mItemShowGap, 990.0f);
}

TEST_F(VitalControlTest, ScreenRatesOnlyForTheLocalPlayer) {
    uPlayer* local = makeChara<uPlayer>(0x80011000u);
    uPlayer* partner = makeChara<uPlayer>(0x80011010u);
    local->mSerialID = 0;
    partner->mSerialID = 1;
    for (uPlayer* p : {local, partner}) {
        p->setState(cUnit::STATE_ACTIVE);
        p->setMaxVitality(1000.0f);
        p->setVitality(100.0f);
        p->mMaxOxygen = p->mOxygen = 90.0f;
        p->getVitalControl()->setup(p);
        p->getVitalControl()->update();
    }
    // A tenth of the vitality is the blood effect's full share: the local
    // player's blood curve (its first key at 1 holds 0.770492) maps it.
    EXPECT_NEAR(local->getVitalEffectRate(), 1.0f - 0.770492f, 1e-4f);
    EXPECT_FLOAT_EQ(local->getOxygenEffectRate(), 1.0f);
    EXPECT_FLOAT_EQ(partner->getVitalEffectRate(), 0.0f);
    EXPECT_FLOAT_EQ(partner->getOxygenEffectRate(), 0.0f);
    delete partner;
    delete local;
}

}  // namespace
}  // namespace player_test
