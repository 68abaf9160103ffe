#include "prog/game/chara/player/uPlayer.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"

#include "engine/core/KzFatalError.h"
#include "prog/game/chara/cCharaStateManager.h"
#include "prog/game/chara/player/cVitalControl.h"
#include "prog/game/game_systems/sGameFlags.h"
#include "tests/prog/game/chara/player/PlayerFixture.h"

namespace player_test {
namespace {

void playerThrowingHandler(const char* message, void*) { throw std::runtime_error(message); }

class PlayerUnitTest : public ::testing::Test {
protected:
    PlayerWorld world;
};

TEST_F(PlayerUnitTest, FreshUnitHasItsDefaults) {
    uNpc npc;
    EXPECT_EQ(npc.mActiveStatus, 0);
    EXPECT_EQ(npc.mHealthStatus, 0);
    EXPECT_EQ(npc.mLowerStatus, 0);
    EXPECT_EQ(npc.mUpperStatus, 0);
    EXPECT_EQ(npc.mRotateStatus, 0);
    EXPECT_EQ(npc.mPlaceStatus, 0);
    EXPECT_EQ(npc.mLevel, 1);
    EXPECT_FLOAT_EQ(npc.mCustomRunSpeed, 1.0f);
    EXPECT_EQ(npc.mTerrainActionKind, -1);
    EXPECT_EQ(npc.mAimCharaKind, 0x80000000u);
    EXPECT_EQ(npc.mScanCharaKind, 0x80000000u);
    EXPECT_EQ(npc.getUnitKind(), 3);
    EXPECT_FLOAT_EQ(npc.getMoveParam(), 10.0f);
    ASSERT_NE(npc.getVitalControl(), nullptr);
}

TEST(PlayerUnitAlone, UnitWithoutPlayerSystemStops) {
    sGameUnit units;
    sCharaBase charas;
    setFatalErrorHandler(playerThrowingHandler, nullptr);
    try {
        uNpc npc;
        ADD_FAILURE() << "made without the player system";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("false"), std::string::npos);
    }
    setFatalErrorHandler(nullptr, nullptr);
}

TEST_F(PlayerUnitTest, ActiveStatusRequestsResolve) {
    uNpc npc;
    npc.setThinkMode(uCharaBase::THINK_PAD);
    npc.mHealthStatus = 2;
    npc.setActiveStatus(1);
    EXPECT_EQ(npc.mActiveStatus, 2);
    npc.mPlayerFlag |= uNpc::PF_FORCED_CAUTION;
    npc.setActiveStatus(0);
    EXPECT_EQ(npc.mActiveStatus, 1);

    npc.setActiveStatus(11);
    EXPECT_EQ(npc.mActiveStatus, 5);
    EXPECT_TRUE(npc.mControlFlag & 0x200);
    EXPECT_TRUE(npc.mPlayerFlag & 0x800);
    npc.setActiveStatus(0);
    EXPECT_FALSE(npc.mPlayerFlag & 0x800);
    EXPECT_EQ(npc.mControlFlag & 0x600, 0u);

    npc.setActiveStatus(14);
    EXPECT_EQ(npc.mActiveStatus, 9);
    EXPECT_TRUE(npc.mControlFlag & 0x1000);
    EXPECT_TRUE(npc.mControlFlag & 0x10000);
    EXPECT_FLOAT_EQ(npc.mWaistRotate[0], -7.0f);
    npc.setActiveStatus(0);
    EXPECT_FALSE(npc.mControlFlag & 0x10000);

    // A copy of another machine's character keeps its waist.
    uNpc copy;
    copy.setThinkMode(uCharaBase::THINK_NET);
    copy.setActiveStatus(14);
    EXPECT_EQ(copy.mActiveStatus, 9);
    EXPECT_FLOAT_EQ(copy.mWaistRotate[0], 0.0f);
}

TEST_F(PlayerUnitTest, WaterStatusesDriveFlagsAndVitalControl) {
    uNpc npc;
    npc.getVitalControl()->setup(&npc);
    npc.mMaxOxygen = 90.0f;
    npc.mOxygen = 10.0f;
    npc.setActiveStatus(4);
    EXPECT_TRUE(npc.flag & uNpc::FLAG_UNDER_WATER);
    EXPECT_FALSE(npc.flag & uNpc::FLAG_WATER_SURFACE);
    EXPECT_EQ(npc.getVitalControl()->mStatus, 4);
    EXPECT_FLOAT_EQ(npc.mOxygen, 90.0f);
    npc.setActiveStatus(3);
    EXPECT_TRUE(npc.flag & uNpc::FLAG_WATER_SURFACE);
    EXPECT_FALSE(npc.flag & uNpc::FLAG_UNDER_WATER);
    EXPECT_NE(npc.getVitalControl()->mStatus, 4);
    npc.mUpperStatus = 2;
    npc.setActiveStatus(0);
    EXPECT_EQ(npc.flag & 0x600, 0u);
    EXPECT_EQ(npc.mUpperStatus, 0);
}

TEST_F(PlayerUnitTest, ChangeActiveStatusRefusesOtherRequests) {
    uNpc npc;
    for (s32 r : {7, 9, 10, 13, -1}) {
        npc.changeActiveStatus(r, false);
        EXPECT_EQ(npc.mActiveStatus, 0) << r;
    }
    npc.changeActiveStatus(2, false);
    EXPECT_EQ(npc.mActiveStatus, 0);
    npc.changeActiveStatus(8, false);
    EXPECT_EQ(npc.mActiveStatus, 8);
}

TEST_F(PlayerUnitTest, PairedStanceMovesThePairAndBack) {
    uNpc leader;
    uNpc led;
    leader.setPairChara(&led, false);
    EXPECT_EQ(leader.mActiveStatus, 6);
    EXPECT_EQ(led.mActiveStatus, 7);
    EXPECT_TRUE(led.flag & uNpc::FLAG_LED);
    leader.setActiveStatus(0);
    EXPECT_EQ(leader.mPairChara, nullptr);
    EXPECT_EQ(led.mActiveStatus, 0);
    EXPECT_FALSE(led.flag & uNpc::FLAG_LED);
}

TEST_F(PlayerUnitTest, LowerStatusTimersWaterPlaneAndIdle) {
    uNpc npc;
    npc.setLowerStatus(3);
    EXPECT_TRUE(npc.mLowerStatusTimer.isActive());
    npc.mLowerStatusTimer.tiny_timer::update(0.5f);
    npc.setLowerStatus(3);
    // The same gait again does not restart the timer.
    EXPECT_FLOAT_EQ(npc.mLowerStatusTimer.getRemaining(), 0.5f);
    npc.setLowerStatus(1);
    EXPECT_FALSE(npc.mTimer[3].isActive());

    npc.mPlaceStatus = 2;
    npc.setLowerStatus(0);
    EXPECT_TRUE(npc.mPlayerFlag & uNpc::PF_IDLE);
    npc.setLowerStatus(1);
    EXPECT_FALSE(npc.mPlayerFlag & uNpc::PF_IDLE);

    const struct {
        s32 lower, level;
    } levels[] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 0}, {5, 1}, {6, 2}, {7, 3}, {8, 3}, {9, 3}, {-1, 3}};
    for (const auto& c : levels) EXPECT_EQ(uNpc::getWaterPlaneLevel(c.lower), c.level) << c.lower;
}

TEST_F(PlayerUnitTest, HealthStatusRestartsBreathOnlyOnEnteringDanger) {
    uNpc npc;
    npc.setHealthStatus(1);
    EXPECT_TRUE(npc.mBreathTimer.isActive());
    EXPECT_EQ(npc.mActiveStatus, 1);
    npc.mBreathTimer.set(3.0f, true);
    npc.setHealthStatus(2);
    EXPECT_FLOAT_EQ(npc.mBreathTimer.getRemaining(), 3.0f);
    EXPECT_EQ(npc.mActiveStatus, 2);
    npc.setHealthStatus(0);
    EXPECT_FALSE(npc.mBreathTimer.isActive());
    // Outside the health stances the status stays.
    npc.setActiveStatus(5);
    npc.setHealthStatus(1);
    EXPECT_EQ(npc.mActiveStatus, 5);
}

TEST_F(PlayerUnitTest, InvincibilityHoldersCount) {
    uNpc npc;
    int a = 0, b = 0;
    npc.addInvincible(&a);
    npc.addInvincible(&b);
    npc.releaseInvincible(&a);
    EXPECT_EQ(npc.mInvincibleCount, 1);
    EXPECT_TRUE(npc.isInvincible());
    npc.releaseInvincible(&b);
    setFatalErrorHandler(playerThrowingHandler, nullptr);
    EXPECT_THROW(npc.releaseInvincible(&b), std::runtime_error);
    EXPECT_EQ(npc.mInvincibleCount, 0);
    EXPECT_THROW(npc.addInvincible(&npc), std::runtime_error);
    EXPECT_THROW(npc.addInvincible(nullptr), std::runtime_error);
    setFatalErrorHandler(nullptr, nullptr);
}

TEST_F(PlayerUnitTest, PlayerScopeGameFlagMakesInvincible) {
    uNpc npc;
    EXPECT_FALSE(npc.isInvincible());
    sGameFlags flags;
    ASSERT_NE(flags.getPlayerFlags(), nullptr);
    flags.getPlayerFlags()->set(0, true);
    EXPECT_TRUE(npc.isInvincible());
    EXPECT_TRUE(npc.isNoDamage());
    flags.getPlayerFlags()->set(0, false);
    EXPECT_FALSE(npc.isInvincible());
}

TEST_F(PlayerUnitTest, TargetIsHeldBySerialId) {
    uNpc npc;
    {
        uNpc target;
        target.mSerialID = 7;
        npc.setTarget(&target);
    }
    // The target is gone; only its serial id was kept.
    EXPECT_TRUE(npc.hasTarget());
    EXPECT_EQ(npc.getTargetSerial(), 7u);
    setFatalErrorHandler(playerThrowingHandler, nullptr);
    EXPECT_THROW(npc.setTarget(nullptr), std::runtime_error);
    setFatalErrorHandler(nullptr, nullptr);
}

TEST_F(PlayerUnitTest, SmallServices) {
    uNpc npc;
    npc.setShareValue(-5);
    EXPECT_EQ(npc.getShareValue(), 0);
    npc.setShareValue(250);
    EXPECT_EQ(npc.getShareValue(), 100);
    npc.setRunSpeed(1, 0.7f);
    EXPECT_FLOAT_EQ(npc.mCustomRunSpeed, 0.7f);
    npc.setRunSpeed(2, 0.7f);
    EXPECT_FLOAT_EQ(npc.mCustomRunSpeed, 1.0f);
    npc.mAimCharaKind = 0x80011000u;
    npc.setAimDetection(false);
    EXPECT_EQ(npc.mAimCharaKind, 0x80000000u);
    npc.mPlayerFlag = 0xC;
    npc.setPlayerFlag80000(true);
    EXPECT_EQ(npc.mPlayerFlag, 0x80000u);
    npc.setControlFlag40Off(false);
    EXPECT_TRUE(npc.mControlFlag & 0x40);
    npc.mMaxLifePoint = 500.0f;
    npc.mMinLifePoint = 100.0f;
    npc.mLifePoint = 450.0f;
    npc.addLifePoint(100.0f);
    EXPECT_FLOAT_EQ(npc.mLifePoint, 500.0f);
    npc.addLifePoint(-1000.0f);
    EXPECT_FLOAT_EQ(npc.mLifePoint, 100.0f);
    npc.mLowerStatus = 2;
    npc.mMoveAnalog[0] = 0.1f;
    npc.mMoveAnalog[1] = 0.9f;
    EXPECT_FALSE(npc.canMoveForward());
    npc.mMoveAnalog[1] = -0.9f;
    EXPECT_TRUE(npc.canMoveForward());
}

TEST_F(PlayerUnitTest, FemaleAndAiByClassId) {
    uPlayer* dorran = makeChara<uPlayer>(0x80011000u);
    uPlayer* vessa = makeChara<uPlayer>(0x80011310u);
    ASSERT_NE(dorran, nullptr);
    ASSERT_NE(vessa, nullptr);
    EXPECT_FALSE(dorran->isFemale());
    EXPECT_TRUE(vessa->isFemale());
    dorran->setThinkMode(uCharaBase::THINK_PAD);
    EXPECT_FALSE(dorran->isAiControlled());
    dorran->setThinkMode(uCharaBase::THINK_AI);
    EXPECT_TRUE(dorran->isAiControlled());
    EXPECT_EQ(dorran->getUnitKind(), 2);
    delete dorran;
    delete vessa;
}

TEST_F(PlayerUnitTest, HitAcceptanceOfTheLocalPad) {
    uNpc npc;
    npc.setThinkMode(uCharaBase::THINK_AI);
    EXPECT_EQ(npc.acceptHit(nullptr), 2);
    npc.setThinkMode(uCharaBase::THINK_PAD);
    EXPECT_EQ(npc.acceptHit(nullptr), 1);
    npc.mPlayerFlag |= uNpc::PF_REFUSE_HIT;
    EXPECT_EQ(npc.acceptHit(nullptr), 0);
    npc.mPlayerFlag = 0;
    int holder = 0;
    npc.addInvincible(&holder);
    EXPECT_EQ(npc.acceptHit(nullptr), 0);
}

TEST_F(PlayerUnitTest, TargetAndBasePositions) {
    uNpc npc;
    npc.mPos = KzVector3(10.0f, 20.0f, 30.0f, 1.0f);
    KzVector3 t;
    npc.getTargetPoint(&t);
    EXPECT_FLOAT_EQ(t.y, 170.0f);
    EXPECT_FLOAT_EQ(t.x, 10.0f);
    EXPECT_FLOAT_EQ(t.w, 0.0f);

    auto* fix = new rPlayerFixParam;
    fix->mBaseHeight = 100.0f;
    fix->mBaseHeightSurface = 50.0f;
    fix->mBaseHeightDive = 25.0f;
    npc.setFixParamRes(fix);
    fix->release();
    const struct {
        s32 status;
        f32 y;
    } cases[] = {{0, 120.0f}, {3, 70.0f}, {4, 45.0f}, {9, 120.0f}};
    for (const auto& c : cases) {
        npc.mActiveStatus = c.status;
        EXPECT_FLOAT_EQ(npc.getBasePosition().y, c.y) << c.status;
    }
    EXPECT_FLOAT_EQ(npc.getChargeTime(), 1.0f);
}

TEST_F(PlayerUnitTest, AdjustShapeByStatus) {
    const uNpc::AdjustShape water = uNpc::getAdjustShape(4);
    EXPECT_FALSE(water.gravity);
    EXPECT_TRUE(water.jump);
    EXPECT_FALSE(water.adhere);
    EXPECT_FLOAT_EQ(water.nodeTo.y, -60.0f);
    EXPECT_EQ(water.nodeDirection, 1);
    const uNpc::AdjustShape land = uNpc::getAdjustShape(0);
    EXPECT_TRUE(land.gravity);
    EXPECT_TRUE(land.adhere);
    EXPECT_FLOAT_EQ(land.radius, 40.0f);
    EXPECT_FLOAT_EQ(land.nodeTo.y, 150.0f);
    const uNpc::AdjustShape paired = uNpc::getAdjustShape(6);
    EXPECT_FLOAT_EQ(paired.height, 60.0f);
    EXPECT_FLOAT_EQ(paired.offset.x, 20.0f);
    const uNpc::AdjustShape surface = uNpc::getAdjustShape(3);
    EXPECT_FALSE(surface.gravity);
    EXPECT_FALSE(surface.jump);
}

}  // namespace
}  // namespace player_test

namespace player_test {
namespace {

TEST_F(PlayerUnitTest, PlayerPageComesFirstAndItsSettersKeepTheRules) {
    uPlayer* p = makeChara<uPlayer>(0x800110b0u);
    KzPropertyList list;
    p->createProperty(&list);
    std::vector<std::string> names;
    for (KzProperty* e = list.getOldest(); e && names.size() < 4; e = e->mpNext) names.push_back(e->mName ? e->mName : "");
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names[0], "Player");
    EXPECT_EQ(names[1], "param");
    EXPECT_EQ(names[2], "mHealthStatus");
    EXPECT_EQ(names[3], "mActiveStatus");
    // Writing the active status goes through the request rules.
    p->mHealthStatus = 2;
    KzProperty* active = list.findByName("mActiveStatus");
    ASSERT_NE(active, nullptr);
    active->setInteger(0);
    EXPECT_EQ(p->mActiveStatus, 2);
    delete p;
}

TEST_F(PlayerUnitTest, EndOfActivityReturnsToStatusZero) {
    uPlayer* p = makeChara<uPlayer>(0x80011000u);
    p->setup();
    p->setActiveStatus(4);
    p->cleanup();
    EXPECT_EQ(p->mActiveStatus, 0);
    EXPECT_FALSE(p->flag & uNpc::FLAG_UNDER_WATER);
    delete p;
}

TEST_F(PlayerUnitTest, BodyMotionIsRecordedButStartsOnlyStanding) {
    uNpc npc;
    npc.mLowerStatus = 1;
    npc.setBodyMotion(1, 0x501, 10.0f, 0.0f, 1.0f, 4);
    EXPECT_EQ(npc.mLastBodyMotion[1], 0x501u);
    EXPECT_EQ(npc.mLastBodyMotion[2], 4u);
    EXPECT_EQ(npc.mStartedBodyMotion, 0xFFFFu);
    npc.mLowerStatus = 0;
    npc.setBodyMotion(0, 0xFFFF, 10.0f, 0.0f, 1.0f, 0);
    EXPECT_EQ(npc.mStartedBodyMotion, 0xFFFFu);
    npc.setBodyMotion(1, 0x502, 10.0f, 0.0f, 1.0f, 0);
    EXPECT_EQ(npc.mStartedBodyMotion, 0x502u);

    uPlayer* p = makeChara<uPlayer>(0x80011000u);
    p->setMoveParamByIndex(2);
    EXPECT_FLOAT_EQ(p->getMoveParam(), 30.0f);
    EXPECT_FLOAT_EQ(p->mShareTimer.getRemaining(), 30.0f);
    delete p;
}

}  // namespace
}  // namespace player_test
