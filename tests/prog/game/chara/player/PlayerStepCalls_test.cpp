#include <gtest/gtest.h>

#include "prog/game/camera/sGameCamera.h"
#include "prog/game/chara/cCharaStateManager.h"
#include "prog/game/chara/cHitInfoPool.h"
#include "prog/game/chara/cNeckControl.h"
#include "prog/game/chara/uCnsWaistControl.h"
#include "prog/game/chara/player/PlayerControlHelpers.h"
#include "prog/game/chara/player/UpperStateBase.h"
#include "prog/game/chara/player/cActionCommand.h"
#include "prog/game/chara/player/cVitalControl.h"
#include "prog/game/chara/player/sActionCommand.h"
#include "tests/prog/game/chara/player/LowerStateFixture.h"

namespace player_test {
namespace {

// The lower-body fixture's player, pad-driven, with its upper machine.
class StepCallsTest : public LowerStateFixture {
protected:
    void SetUp() override {
        makePlayer(0x80011000u, uCharaBase::THINK_PAD);
        p->mSerialID = 0;
        p->setState(cUnit::STATE_ACTIVE);
        upper = p->getUpperStateManager();
    }
    cNeckControl* neck() { return static_cast<cNeckControl*>(p->getOwned(uNpc::OWN_NECK)); }
    bool neckHeld() const { return (p->mPlayerFlag & uNpc::PF_NECK) != 0; }
    cCharaStateManager* upper = nullptr;
};

TEST_F(StepCallsTest, StatesThatBorrowTheHandsHoldTheNeckUntilTheyEnd) {
    ASSERT_NE(neck(), nullptr);
    ASSERT_TRUE(neck()->isActive());
    struct Row {
        s32 state;
        bool holds;
    };
    const Row rows[] = {
        {Upper::STATE_AIM, true},          {Upper::STATE_ARGUS_AIM, true},   {Upper::STATE_FIRE, true},
        {Upper::STATE_EMPTY_SHOT, true},   {Upper::STATE_CHANGE_WEAPON, true}, {Upper::STATE_RELOAD, true},
        {Upper::STATE_ATTACK_KNIFE, true}, {Upper::STATE_SUB_ATTACK, true},  {Upper::STATE_EQUIP_ACCESSORY, false},
        {Upper::STATE_WATER_MOVE_WAIT, false},
    };
    for (const Row& r : rows) {
        ASSERT_TRUE(upper->changeState(r.state, 0, nullptr)) << r.state;
        EXPECT_EQ(neckHeld(), r.holds) << r.state;
        EXPECT_EQ(neck()->isActive(), !r.holds) << r.state;
        ASSERT_TRUE(upper->changeState(Upper::STATE_WAIT, 0, nullptr));
        EXPECT_FALSE(neckHeld()) << r.state;
        EXPECT_TRUE(neck()->isActive()) << r.state;
    }
    // A neck turned off by someone else is not turned back on by a state.
    neck()->setEnable(false, 0.0f);
    upper->changeState(Upper::STATE_RELOAD, 0, nullptr);
    upper->changeState(Upper::STATE_WAIT, 0, nullptr);
    EXPECT_FALSE(neck()->isActive());
}

TEST_F(StepCallsTest, LeavingTheAimResetsTheUpperBodyUnlessAShotOrChargeFollows) {
    // The aim pose (argument 1) puts 0x504 on the upper layer.
    upper->changeState(Upper::STATE_AIM, 1, nullptr);
    ASSERT_EQ(layerMotion(1), 0x504u);
    p->getMotion(1)->mBlend = 0.25f;
    upper->changeState(Upper::STATE_CHARGE, 0, nullptr);
    EXPECT_EQ(layerMotion(1), 0x504u);  // the charge aims from the same pose
    EXPECT_FLOAT_EQ(p->getMotion(1)->mBlend, 0.25f);

    upper->changeState(Upper::STATE_AIM, 1, nullptr);
    p->getMotion(0)->mBlend = 0.5f;
    p->getMotion(1)->mBlend = 0.25f;
    upper->changeState(Upper::STATE_WAIT, 0, nullptr);
    EXPECT_EQ(layerMotion(1), 0x501u);
    EXPECT_FLOAT_EQ(p->getMotion(0)->mBlend, 1.0f);
    EXPECT_FLOAT_EQ(p->getMotion(1)->mBlend, 1.0f);
    EXPECT_EQ(p->mLastBodyMotion[0], 0u);
    EXPECT_EQ(p->mLastBodyMotion[1], 0xFFFFu);

    // Without keeping the weight the upper layer lets go.
    p->resetUpperMotion(false);
    EXPECT_FLOAT_EQ(p->getMotion(1)->mBlend, 0.0f);
}

TEST_F(StepCallsTest, TheScannerLeavesTheScopeViewAsItComesOutAndWhenHeld) {
    sGameCamera cameras;
    cameras.createCameraManages();
    ASSERT_TRUE(p->isKindOf(uPlayer::DTI));
    auto* player = static_cast<uPlayer*>(p);
    const u32 mainView = 1u << 16;
    player->setScopeView(true, 0);
    ASSERT_FALSE(p->getFlags() & mainView);
    upper->changeState(Upper::STATE_ARGUS_AIM, 0, nullptr);
    upper->getNowState()->move(p);
    EXPECT_FALSE(p->getFlags() & mainView);  // still coming out
    endMotion(1);
    upper->getNowState()->move(p);
    EXPECT_TRUE(p->getFlags() & mainView);

    // Grabbed by an enemy while scanning, the player leaves the scope view too.
    player->setScopeView(true, 0);
    p->mLowerStatus = 8;
    upper->changeState(Upper::STATE_RELOAD, 0, nullptr);
    EXPECT_TRUE(p->getFlags() & mainView);
    p->mLowerStatus = 0;
}

TEST_F(StepCallsTest, TheKnifeBlendsTheWaistInAndOutOnThePairChainToo) {
    uNpc* pair = static_cast<uNpc*>(createCharaById(0x80011010u));
    pair->setup();
    p->mPairChara = pair;
    pair->mPairChara = p;  // a chain that loops back is walked once
    auto waistOf = [](uNpc* c) {
        return static_cast<uCnsWaistControl*>(c->getOwned(uNpc::OWN_WAIST0 + (c->mActiveWaistControlIndex & 1u)));
    };
    ASSERT_NE(waistOf(p), nullptr);
    ASSERT_NE(waistOf(pair), nullptr);
    waistOf(pair)->setEnable(false);
    upper->changeState(Upper::STATE_ATTACK_KNIFE, 0, nullptr);
    for (uNpc* c : {p, pair}) {
        EXPECT_FLOAT_EQ(waistOf(c)->mBlend, 1.0f);
        EXPECT_NEAR(waistOf(c)->mBlendSpeed, 1.0f / 3.0f, 1e-5f);
        EXPECT_TRUE(waistOf(c)->mEnable);
    }
    upper->changeState(Upper::STATE_WAIT, 0, nullptr);
    for (uNpc* c : {p, pair}) {
        EXPECT_FLOAT_EQ(waistOf(c)->mBlend, 0.0f);
        EXPECT_NEAR(waistOf(c)->mBlendSpeed, 1.0f / 3.0f, 1e-5f);
    }
    // No time is no rate.
    p->mPairChara = nullptr;
    p->enableWaistControl(0.0f);
    EXPECT_FLOAT_EQ(waistOf(p)->mBlendSpeed, 0.0f);
    pair->mPairChara = nullptr;
    delete pair;
}

TEST_F(StepCallsTest, TheScannerAndAWeaponChangePickTheWaistControlOfTheStance) {
    auto* plain = new rCnsWaistControl;
    auto* stance = new rCnsWaistControl;
    p->setWaistControlRes(0, plain);
    p->setWaistControlRes(3, stance);
    p->mActiveStatus = 5;  // the foot-injury stance has a waist control of its own
    for (s32 state : {Upper::STATE_ARGUS_AIM, Upper::STATE_CHANGE_WEAPON}) {
        const u32 before = p->mActiveWaistControlIndex;
        upper->changeState(state, 0, nullptr);
        EXPECT_NE(p->mActiveWaistControlIndex, before) << state;
        auto* active = static_cast<uCnsWaistControl*>(p->getOwned(uNpc::OWN_WAIST0 + (p->mActiveWaistControlIndex & 1u)));
        EXPECT_EQ(active->getResource(), stance) << state;
        upper->changeState(Upper::STATE_WAIT, 0, nullptr);
        // Back to the plain control for the next row.
        p->mActiveStatus = 0;
        p->switchWaistControl();
        p->mActiveStatus = 5;
    }
    p->mActiveStatus = 0;
    p->setWaistControlRes(0, nullptr);
    p->setWaistControlRes(3, nullptr);
    plain->release();
    stance->release();
}

TEST_F(StepCallsTest, TheChargeCommandLocksShotsWhileItLeadsAndTheFrameOffersIt) {
    EXPECT_FALSE(p->isShotLocked());  // no action-command system
    sActionCommand commands;
    commands.mMoved = 1;
    EXPECT_FALSE(p->isShotLocked());  // nothing listed

    // The set-up made the charge command; the frame's network step runs it.
    ASSERT_NE(p->mACChargeActionTech, nullptr);
    ASSERT_NE(p->mFootInjuryActionCommand, nullptr);
    uNpc* victim = static_cast<uNpc*>(createCharaById(0x80021000u));
    cTechVictimNode node;
    node.setOwner(victim, 200.0f);
    world.mPlayers.addArtTarget(&node.mNode);
    p->mPos = KzVector3(0, 0, 0, 0);
    victim->mPos = KzVector3(0, 0, 100, 0);
    p->updateNetSync();
    cACChargeActionTech* charge = p->getChargeActionTech();
    ASSERT_TRUE(charge->mFlag & cACChargeActionTech::FLAG_OFFERED);
    EXPECT_TRUE(p->isShotLocked());

    // A door command ranks below the charge: the charge still leads.
    cActionCommand door;
    door.mPriority = 0x203;
    commands.addCommand(&door);
    EXPECT_TRUE(p->isShotLocked());

    // The partner AI is never held back.
    p->setThinkMode(uCharaBase::THINK_AI);
    EXPECT_FALSE(p->isShotLocked());
    p->setThinkMode(uCharaBase::THINK_PAD);

    // Out of reach the frame withdraws the charge; the door now leads and
    // shots are free again.
    victim->mPos = KzVector3(0, 0, 5000, 0);
    p->updateNetSync();
    EXPECT_FALSE(charge->mFlag & cACChargeActionTech::FLAG_OFFERED);
    EXPECT_EQ(commands.getCommandNum(), 1u);
    EXPECT_FALSE(p->isShotLocked());
    commands.removeCommand(&door);
    world.mPlayers.removeArtTarget(&node.mNode);
    delete victim;
}

TEST_F(StepCallsTest, TheFrameRunsTheFootInjuryCommand) {
    sActionCommand commands;
    commands.mMoved = 1;
    cACFootInjury* injury = p->getFootInjury();
    injury->start();
    const f32 before = injury->getInjuryRemaining();
    for (int i = 0; i < 3; ++i) p->applyMove();
    EXPECT_LT(injury->getInjuryRemaining(), before);
}

TEST_F(StepCallsTest, OnlyThisMachinesLiveUnitIsTheOwnLivePlayer) {
    EXPECT_TRUE(p->isOwnLivePlayer());
    p->flag |= 0x1;  // the character flag alone does not end the unit's life
    EXPECT_TRUE(p->isOwnLivePlayer());
    p->flag &= ~0x1u;
    p->setState(cUnit::STATE_DYING);
    EXPECT_FALSE(p->isOwnLivePlayer());
    p->setState(cUnit::STATE_NEW);
    EXPECT_TRUE(p->isOwnLivePlayer());
    p->mSerialID = 1;
    EXPECT_FALSE(p->isOwnLivePlayer());
}

// The damage step and the charge request it may drop.
class StepCallsDamageTest : public ::testing::Test {
protected:
    void SetUp() override {
        player = makeChara<uPlayer>(0x80011000u);
        player->mSerialID = 0;
        player->setThinkMode(uCharaBase::THINK_PAD);
        player->setup();
        player->setState(cUnit::STATE_ACTIVE);
        player->setMaxVitality(1000.0f);
        player->setVitality(1000.0f);
        player->mMaxLifePoint = player->mLifePoint = 2000.0f;
        player->mMaxOxygen = player->mOxygen = 90.0f;
        player->getVitalControl()->setup(player);
        player->getHitInfoPool()->allocate(8);
    }
    void TearDown() override { delete player; }
    void hitWith(s32 reaction) {
        cFightHitInfo hit;
        hit.setDamage(1.0f);
        hit.mAttackInfo.reactionType = reaction;
        player->getHitInfoPool()->clear();
        player->getHitInfoPool()->add(hit);
        player->updateDamage();
    }
    PlayerWorld world;
    uPlayer* player = nullptr;
};

TEST_F(StepCallsDamageTest, AHitReactionDropsThePendingChargeRequest) {
    struct Row {
        s32 status;
        s32 reaction;
        bool dropped;
    };
    const Row rows[] = {
        {0, 1, true},   // on land a reaction drops it
        {0, 0, false},  // no reaction: it waits for a later frame
        {3, 23, true},  // at the water surface only some hits react
        {3, 1, false},
        {4, 23, true},  // under water likewise
        {4, 1, false},
    };
    for (const Row& r : rows) {
        player->mActiveStatus = r.status;
        player->mOxygen = 90.0f;
        player->requestChargeActionTech(7, 1);
        hitWith(r.reaction);
        EXPECT_EQ(!player->hasChargeRequest(), r.dropped) << r.status << " " << r.reaction;
        if (r.dropped) {
            EXPECT_EQ(player->mChargeTargetSerial, uNpc::NO_SERIAL);
        }
        player->clearPendingActionCommand();
        player->mActiveStatus = 0;
        player->getStateManager()->changeState(5, 0, nullptr);
    }
}

}  // namespace
}  // namespace player_test
