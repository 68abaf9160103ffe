// The set-up's owned controls (fade lengths, parts switching, body pitch,
// face and hand switch motions, the neck's resting target, the camera's
// fresh start) and the stop of the joint constraints at the end of activity.
#include <gtest/gtest.h>

#include "engine/core/KzCrc.h"
#include "prog/game/camera/sGameCamera.h"
#include "prog/game/camera/uCameraManage.h"
#include "prog/game/chara/cCameraCumberControl.h"
#include "prog/game/chara/cJointEx.h"
#include "prog/game/chara/cNeckControl.h"
#include "prog/game/chara/cSwitchMotion.h"
#include "prog/game/chara/cSwitchParts.h"
#include "prog/game/chara/uCnsCommon.h"
#include "prog/game/chara/player/cActionCommand.h"
#include "prog/game/chara/player/cVitalControl.h"
#include "prog/game/chara/player/sActionCommand.h"
#include "prog/game/chara/uCnsWaistControl.h"
#include "prog/game/pad/sGamePad.h"
#include "tests/prog/game/chara/player/PlayerFixture.h"

namespace player_test {
namespace {

struct SetupControlsWorld {
    SetupControlsWorld() {
        cameras.createCameraManages();
        local = makeChara<uPlayer>(0x80011000u);
        local->mSerialID = sPlayer::getSelfSerialId();
        local->mPos = KzVector3(10.0f, 20.0f, 30.0f, 0.0f);
        local->setup();
    }
    ~SetupControlsWorld() { delete local; }
    PlayerWorld world;
    sGameCamera cameras;
    uPlayer* local = nullptr;
};

TEST(PlayerSetupControlsTest, FadeLengthsPartsAndCameraStartFresh) {
    SetupControlsWorld w;
    auto* cumber = static_cast<cCameraCumberControl*>(w.local->getComponent(uCharaBase::COMP_CAMERA_CUMBER));
    ASSERT_TRUE(cumber);
    struct Row {
        u32 view;
        f32 in, out;
    };
    // The normal view keeps its own lengths.
    const Row rows[] = {{cCameraCumberControl::VIEW_NORMAL, 90.0f, 70.0f},
                        {cCameraCumberControl::VIEW_AIM, 65.0f, 60.0f},
                        {cCameraCumberControl::VIEW_WATER, 130.0f, 120.0f}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.view);
        EXPECT_FLOAT_EQ(cumber->getFadeLength(r.view, false), r.in);
        EXPECT_FLOAT_EQ(cumber->getFadeLength(r.view, true), r.out);
    }
    auto* parts = static_cast<cSwitchParts*>(w.local->getComponent(uCharaBase::COMP_SWITCH_PARTS));
    ASSERT_TRUE(parts);
    EXPECT_TRUE(parts->mIsEnable);

    uCameraManage* own = w.cameras.getSelfManage();
    ASSERT_TRUE(own);
    EXPECT_TRUE(own->isFlag(uCameraManage::FLAG_RESET));
    EXPECT_FALSE(w.cameras.getPartnerManage() && w.cameras.getPartnerManage()->isFlag(uCameraManage::FLAG_RESET));

    EXPECT_FLOAT_EQ(w.local->mBodyDoubleBase.x, 10.0f);
    EXPECT_FLOAT_EQ(w.local->mBodyDoubleBase.y, 120.0f);
    EXPECT_FLOAT_EQ(w.local->mBodyDoubleBase.z, 30.0f);
    EXPECT_TRUE(w.local->mVitalSyncTimer.isActive());
    EXPECT_FLOAT_EQ(w.local->mVitalSyncTimer.getRemaining(), 10.0f);
}

TEST(PlayerSetupControlsTest, FaceAndHandLayersFollowTheUpperBody) {
    SetupControlsWorld w;
    auto* switches = static_cast<cSwitchMotion*>(w.local->getOwned(uNpc::OWN_SWITCH_MOTION));
    ASSERT_TRUE(switches);
    struct Row {
        const char* joint;
        s32 layer, offset;
    };
    const Row rows[] = {{"Eye", 2, 0}, {"Mouth", 3, 0x80}, {"RightHand", 4, 0}, {"LeftHand", 5, 0}};
    for (u32 i = 0; i < 4; ++i) {
        SCOPED_TRACE(rows[i].joint);
        const cSwitchMotion::SwitchMotionSlot& slot = switches->getSlot(i);
        EXPECT_TRUE(slot.mActive);
        EXPECT_EQ(slot.mKey, crc32Text(rows[i].joint, 0xFFFFFFFFu));
        EXPECT_EQ(slot.mSrcLayer, 1);
        EXPECT_EQ(slot.mListNo, 2);
        EXPECT_EQ(slot.mDstLayer, rows[i].layer);
        EXPECT_FLOAT_EQ(slot.mInterpFrames, 5.0f);
        EXPECT_FLOAT_EQ(slot.mDstBlend, 1.0f);
        EXPECT_EQ(slot.mMotionOffset, rows[i].offset);
        EXPECT_EQ(slot.mNoneNo, 0xFFFFu);
    }
    EXPECT_FALSE(switches->getSlot(4).mActive);
    // A second set-up refills the same slots rather than taking new ones.
    w.local->setupOwnedControls();
    EXPECT_FALSE(switches->getSlot(4).mActive);
}

TEST(PlayerSetupControlsTest, NeckRestsAndBodyPitchIsOnAtFullWeight) {
    SetupControlsWorld w;
    auto* neck = static_cast<cNeckControl*>(w.local->getOwned(uNpc::OWN_NECK));
    ASSERT_TRUE(neck);
    // No look at the world's origin: nobody is followed until a caller says
    // so, and then through the head joint.
    EXPECT_EQ(neck->getMode(), cNeckControl::MODE_NONE);
    EXPECT_EQ(neck->getTarget(), nullptr);
    EXPECT_EQ(neck->getTargetBone(), 4);

    auto* pitch = static_cast<uCnsGlobalRotX*>(w.local->getOwned(uNpc::OWN_GLOBAL_ROT_X));
    ASSERT_TRUE(pitch);
    EXPECT_EQ(pitch->getModel(), w.local);
    EXPECT_TRUE(pitch->mEnable);
    EXPECT_FLOAT_EQ(pitch->mBlendWeight, 1.0f);
    EXPECT_FLOAT_EQ(pitch->mBlendSpeed, 0.0f);
    EXPECT_FLOAT_EQ(pitch->mRotate, 0.0f);
}

TEST(PlayerSetupControlsTest, EndOfActivityKillsTheJointConstraintsOnly) {
    SetupControlsWorld w;
    sActionCommand commands;
    auto* terrain = static_cast<cActionCommand*>(w.local->getOwned(uNpc::OWN_TERRAIN_COMMAND));
    ASSERT_TRUE(terrain);
    commands.addCommand(terrain);
    ASSERT_EQ(commands.getCommandNum(), 1u);
    const u32 killed[] = {uNpc::OWN_WAIST0, uNpc::OWN_WAIST1, uNpc::OWN_GLOBAL_ROT_X, uNpc::OWN_ATTACH0,
                          uNpc::OWN_ATTACH1};
    for (u32 slot : killed) {
        auto* c = static_cast<uConstraint*>(w.local->getOwned(slot));
        ASSERT_TRUE(c);
        c->setState(cUnit::STATE_ACTIVE);
    }
    w.local->cleanup();
    for (u32 slot : killed) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(static_cast<uConstraint*>(w.local->getOwned(slot))->getState(), cUnit::STATE_KILL);
    }
    EXPECT_TRUE(static_cast<cNeckControl*>(w.local->getOwned(uNpc::OWN_NECK))->isActive());
    EXPECT_EQ(commands.getCommandNum(), 0u);
}


TEST(PlayerControlServicesTest, WaistBlendsReachThePairAndZeroSecondsIsAtOnce) {
    SetupControlsWorld w;
    uPlayer* pair = makeChara<uPlayer>(0x80011010u);
    w.local->mPairChara = pair;
    uCnsWaistControl* mine = w.local->getActiveWaistControl();
    uCnsWaistControl* theirs = pair->getActiveWaistControl();
    ASSERT_TRUE(mine && theirs);
    EXPECT_EQ(mine, w.local->getOwned(uNpc::OWN_WAIST0));
    EXPECT_EQ(w.local->getOtherWaistControl(), w.local->getOwned(uNpc::OWN_WAIST1));
    w.local->mActiveWaistControlIndex = 1;
    EXPECT_EQ(w.local->getActiveWaistControl(), w.local->getOwned(uNpc::OWN_WAIST1));
    EXPECT_EQ(w.local->getOtherWaistControl(), w.local->getOwned(uNpc::OWN_WAIST0));
    w.local->mActiveWaistControlIndex = 0;

    theirs->setEnable(false);
    w.local->enableWaistControl(0.5f);
    for (uCnsWaistControl* waist : {mine, theirs}) {
        EXPECT_FLOAT_EQ(waist->mBlend, 1.0f);
        EXPECT_NEAR(waist->mBlendSpeed, 1.0f / 15.0f, 1e-6f);
    }
    EXPECT_TRUE(theirs->mEnable);

    mine->setBlendWeight(1.0f);
    theirs->setBlendWeight(1.0f);
    w.local->disableWaistControl(0.0f);
    for (uCnsWaistControl* waist : {mine, theirs}) {
        EXPECT_FLOAT_EQ(waist->mBlend, 0.0f);
        EXPECT_FLOAT_EQ(waist->mBlendWeight, 0.0f);
    }
    w.local->mPairChara = nullptr;
    delete pair;
}

TEST(PlayerControlServicesTest, NeckOnAndOffForgetASuspension) {
    SetupControlsWorld w;
    auto* neck = static_cast<cNeckControl*>(w.local->getOwned(uNpc::OWN_NECK));
    w.local->suspendNeckControl(0.2f);
    EXPECT_TRUE(w.local->mPlayerFlag & uNpc::PF_NECK);
    w.local->enableNeck(0.0f);
    EXPECT_TRUE(neck->isActive());
    EXPECT_FALSE(w.local->mPlayerFlag & uNpc::PF_NECK);

    w.local->mPlayerFlag |= uNpc::PF_NECK;
    w.local->disableNeck(0.0f);
    EXPECT_FALSE(neck->isActive());
    EXPECT_FALSE(w.local->mPlayerFlag & uNpc::PF_NECK);
    EXPECT_TRUE(w.local->mNeckTimer.isActive());
    // A resume after the owner switched it off leaves it off.
    w.local->resumeNeckControl(0.2f);
    EXPECT_FALSE(neck->isActive());
}

TEST(PlayerControlServicesTest, RightHandReopensOnlyAfterAGrip) {
    SetupControlsWorld w;
    auto* switches = static_cast<cSwitchMotion*>(w.local->getOwned(uNpc::OWN_SWITCH_MOTION));
    const u32 hand = crc32Text("RightHand", 0xFFFFFFFFu);
    switches->setActive(hand, false);
    w.local->restoreRightHand();
    EXPECT_FALSE(switches->getSlot(2).mActive);
    w.local->mPlayerFlag |= 0x400000u;
    w.local->restoreRightHand();
    EXPECT_TRUE(switches->getSlot(2).mActive);
    EXPECT_FALSE(w.local->mPlayerFlag & 0x400000u);
    switches->setActive(hand, false);
    w.local->openRightHand();
    EXPECT_TRUE(switches->getSlot(2).mActive);
}

TEST(PlayerControlServicesTest, LayerWeightsAndAliveness) {
    SetupControlsWorld w;
    w.local->getMotion(0)->mBlend = 0.3f;
    w.local->getMotion(1)->mBlend = 0.4f;
    w.local->resetMotionRate();
    EXPECT_FLOAT_EQ(w.local->getMotion(0)->mBlend, 1.0f);
    EXPECT_FLOAT_EQ(w.local->getMotion(1)->mBlend, 0.0f);
    w.local->resetUpperBlend();
    EXPECT_FLOAT_EQ(w.local->getMotion(1)->mBlend, 1.0f);
    // Without the revival motion a character cannot be marked alive.
    w.local->setIsAlive(true);
    EXPECT_FALSE(w.local->mIsAlive);
}

TEST(PlayerControlServicesTest, ExtraJointResourceIsHeldAndAppliedOnEverySet) {
    PlayerWorld world;
    uPlayer* p = makeChara<uPlayer>(0x80011000u);
    auto* joints = static_cast<cJointEx*>(p->getOwned(uNpc::OWN_JOINT_EX));
    ASSERT_TRUE(joints);
    auto* first = new rJointEx;
    auto* second = new rJointEx;
    p->setJointExRes(first);
    EXPECT_EQ(p->getJointExRes(), first);
    EXPECT_EQ(joints->getResource(), first);
    // The same resource again is applied again, even after the joints lost it.
    joints->setResource(nullptr);
    p->setJointExRes(first);
    EXPECT_EQ(joints->getResource(), first);
    p->setJointExRes(second);
    EXPECT_EQ(joints->getResource(), second);
    // Loading the character's resources applies the held one.
    joints->setResource(nullptr);
    p->setupResource();
    EXPECT_EQ(joints->getResource(), second);
    p->setJointExRes(nullptr);
    EXPECT_EQ(joints->getResource(), nullptr);
    delete p;
    first->release();
    second->release();
}

TEST(PlayerControlServicesTest, KeyboardAimDelayOnlyForKeyboardAndVitalReset) {
    SetupControlsWorld w;
    sGamePad pad;
    pad.setControlType(0);
    w.local->startKeyboardAimDelay();
    EXPECT_FALSE(w.local->mKeyboardAimDelayTimer.isActive());
    pad.setControlType(6);
    w.local->startKeyboardAimDelay();
    EXPECT_TRUE(w.local->mKeyboardAimDelayTimer.isActive());
    EXPECT_FLOAT_EQ(w.local->mKeyboardAimDelayTimer.getRemaining(), 0.1f);

    cVitalControl* vital = w.local->getVitalControl();
    ASSERT_TRUE(vital);
    vital->mOverDamage = 300.0f;
    w.local->resetVital();
    EXPECT_FLOAT_EQ(vital->mOverDamage, 0.0f);
}

}  // namespace
}  // namespace player_test
