#include "prog/game/chara/player/MoveState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "prog/game/chara/cCharaStateManager.h"
#include "prog/game/chara/player/LowerWaitStates.h"
#include "tests/engine/model/SkeletonTestSupport.h"
#include "tests/prog/game/chara/player/PlayerFixture.h"

namespace player_test {
namespace {

// A motion list of 0x50 motions of 40 frames (runs 20), put in the slots
// the move and wait states play from.
lmttest::File moveTestList() {
    lmttest::File f;
    f.motions.resize(0x50);
    for (u32 n = 0; n < 0x50; ++n) {
        lmttest::Motion m;
        m.frames = n >= 0x29 && n <= 0x2B ? 20 : 40;
        f.motions[n] = m;
    }
    return f;
}
constexpr u32 kMoveTestSlots[] = {0, 1, 4, 5};

class MoveStateTest : public ::testing::Test {
protected:
    void SetUp() override { setUpChara(0x80011000u); }
    void setUpChara(u32 id) {
        delete p;
        p = makeChara<uNpc>(id);
        p->setThinkMode(uCharaBase::THINK_AI);
        p->setModel(model.get());
        p->setup();
        for (u32 slot : kMoveTestSlots) p->setMotionList(list.get(), slot);
        lower = p->getStateManager();
        ms = static_cast<MoveState*>(lower->getState(5));
    }
    void TearDown() override {
        if (p) {
            for (u32 slot : kMoveTestSlots) p->setMotionList(nullptr, slot);
            p->setModel(nullptr);
        }
        delete p;
    }
    u32 layerMotion(u32 layer) { return p->getMotion(layer)->mMotionNo; }

    PlayerWorld world;
    modtest::LoadedModel model{skeltest::chainModel(2)};
    skeltest::LoadedList list{moveTestList()};
    uNpc* p = nullptr;
    cCharaStateManager* lower = nullptr;
    MoveState* ms = nullptr;
};

TEST_F(MoveStateTest, SetUpMakesTheStandingStatesAtTheirIndices) {
    const struct {
        s32 index;
        const KzDTI* dti;
        s32 stateNo;
    } kStates[] = {{1, &WaitUpperUseState::DTI, 13}, {2, &ExWaitState::DTI, 1}, {3, &CustomWaitReadyState::DTI, 1},
                   {4, &CustomWaitState::DTI, 1},    {5, &MoveState::DTI, 2}};
    for (const auto& s : kStates) {
        cCharaStateBase* state = lower->getState(s.index);
        ASSERT_NE(state, nullptr) << s.index;
        EXPECT_EQ(state->getDTI(), s.dti) << s.index;
        EXPECT_EQ(state->getStateNo(), s.stateNo) << s.index;
    }
    ASSERT_NE(ms, nullptr);
    EXPECT_EQ(lower->getNowState(), ms);
}

TEST_F(MoveStateTest, StickColumnsAndKinds) {
    const f32 c30 = std::cos(0.5235988f), s30 = std::sin(0.5235988f);
    const struct {
        f32 mx, my, rx;
        s32 kind;
        u32 lower, upper;
    } kCases[] = {
        {0.5f, 0.5f, 0.0f, MoveState::KIND_WALK, 0x418, 0x518},    // |x| = |y| side-steps
        {-0.7f, 0.7f, 0.0f, MoveState::KIND_WALK, 0x417, 0x517},   // to the left
        {s30, c30, 0.8f, MoveState::KIND_WALK, 0x415, 0x515},      // exactly 30 degrees: straight
        {0.6f, 0.62f, 0.8f, MoveState::KIND_WALK, 0x41A, 0x51A},   // past 30, turning right
        {-0.6f, 0.62f, -0.8f, MoveState::KIND_WALK, 0x419, 0x519}, // past 30, turning left
        {0.6f, 0.62f, 0.0f, MoveState::KIND_WALK, 0x415, 0x515},   // no rotate input: straight
        {0.0f, -1.0f, 0.0f, MoveState::KIND_WALK, 0x416, 0x516},   // back
    };
    for (const auto& k : kCases) {
        p->mMoveAnalog[0] = k.mx, p->mMoveAnalog[1] = k.my;
        p->mRotateAnalog[0] = k.rx, p->mRotateAnalog[1] = 0.0f;
        const MoveState::Choice c = ms->choose(p);
        EXPECT_EQ(c.kind, k.kind) << k.mx << "," << k.my;
        EXPECT_EQ(c.lowerMotion, k.lower) << k.mx << "," << k.my;
        EXPECT_EQ(c.upperMotion, k.upper) << k.mx << "," << k.my;
    }
    // A run is asked through the network run flag.
    p->mMoveAnalog[0] = 0.0f, p->mMoveAnalog[1] = 1.0f;
    p->mRotateAnalog[0] = 0.0f;
    p->mIsRun_Net = true;
    EXPECT_EQ(ms->choose(p).kind, MoveState::KIND_RUN);
    EXPECT_EQ(ms->choose(p).lowerMotion, 0x429u);
    // ... but never in the foot-injured stance, where the stick does not move the player.
    p->mActiveStatus = 5;
    const MoveState::Choice injured = ms->choose(p);
    EXPECT_EQ(injured.kind, MoveState::KIND_STAND);
    EXPECT_TRUE(injured.idleRow == 5 || injured.idleRow == 6);
}

TEST_F(MoveStateTest, SideSlideScalesTheRootMotion) {
    p->mMoveAnalog[0] = 0.6f, p->mMoveAnalog[1] = 0.8f;
    const MoveState::Choice c = ms->choose(p);
    EXPECT_FLOAT_EQ(c.slide.x, -(7.07f * 0.6f) * p->getSideMoveRate());
    EXPECT_FLOAT_EQ(c.scale.z, 0.8f);
    // A stick beyond the unit circle (a peer's value) gives no NaN scale.
    p->mMoveAnalog[0] = 1.5f, p->mMoveAnalog[1] = 2.0f;
    EXPECT_FLOAT_EQ(ms->choose(p).scale.z, 0.0f);
}

TEST_F(MoveStateTest, TurnInPlaceByRotateStick) {
    p->mRotateAnalog[0] = 1.0f;
    MoveState::Choice c = ms->choose(p);
    EXPECT_TRUE(c.turn.on);
    EXPECT_EQ(c.kind, MoveState::KIND_TURN);
    EXPECT_EQ(c.lowerMotion, 0x43Eu);
    EXPECT_EQ(c.upperMotion, 0x53Eu);
    EXPECT_FLOAT_EQ(c.speed, MoveState::sRotateRate[0]);
    EXPECT_FLOAT_EQ(c.turn.yawStep, 0.0f);  // the turn motion turns the body
    EXPECT_EQ(p->mRotateStatus, 2);
    p->mRotateAnalog[0] = -0.5f;
    p->mLowerStatus = 3;
    c = ms->choose(p);
    EXPECT_EQ(c.lowerMotion, 0x43Du);
    EXPECT_FLOAT_EQ(c.speed, MoveState::sRotateRate[2] * 0.5f);
    EXPECT_EQ(p->mRotateStatus, 1);

    // Walking forward with a turn: the body turns by the tunable rate (an
    // AI-controlled character is turned by its think instead).
    p->setThinkMode(uCharaBase::THINK_PAD);
    p->mLowerStatus = 0;
    p->mRotateAnalog[0] = 0.5f;
    p->mMoveAnalog[0] = 0.6f, p->mMoveAnalog[1] = 0.62f;
    const f32 yaw0 = p->getAngle().y;
    ms->move(p);
    const f32 want = -(2.5f * 0.017453292f) * 0.5f;
    EXPECT_NEAR(p->getAngle().y - yaw0, want, 1e-5f);

    // A step the turn limits refuse (no yaw room under water) turns nothing,
    // even in a turn column.
    p->mActiveStatus = 4;
    const f32 yaw1 = p->getAngle().y;
    ms->move(p);
    EXPECT_EQ(p->mRotateStatus, 0);
    EXPECT_FLOAT_EQ(p->getAngle().y, yaw1);
    p->mActiveStatus = 0;

    // Without the turn reference motion nothing turns and the status stays.
    p->setMotionList(nullptr, 4);
    p->setMotionList(list.get(), 0);
    p->mRotateStatus = 7;
    p->mMoveAnalog[0] = p->mMoveAnalog[1] = 0.0f;
    c = ms->choose(p);
    EXPECT_FALSE(c.turn.on);
    EXPECT_EQ(p->mRotateStatus, 7);
}

TEST_F(MoveStateTest, RunBreakOnlyAfterRunningLongEnough) {
    // A short run stops into the plain idle.
    ms->move(p);
    p->mMoveAnalog[1] = 1.0f;
    p->mIsRun_Net = true;
    ms->move(p);
    EXPECT_EQ(p->mLowerStatus, MoveState::KIND_RUN);
    EXPECT_EQ(layerMotion(0), 0x429u);
    p->mMoveAnalog[1] = 0.0f;
    ms->move(p);
    EXPECT_EQ(p->mLowerStatus, MoveState::KIND_STAND);
    EXPECT_EQ(layerMotion(0), 0x401u);

    // A run as long as the run-break time shows the run-break row.
    p->mMoveAnalog[1] = 1.0f;
    for (int i = 0; i < 1000 && !p->mTimer[0].isFinished(); ++i) ms->move(p);
    ASSERT_TRUE(p->mTimer[0].isFinished());
    p->mMoveAnalog[1] = 0.0f;
    ms->move(p);
    EXPECT_EQ(p->mLowerStatus, MoveState::KIND_RUN_BREAK);
    EXPECT_EQ(layerMotion(0), 0x42Cu);
    EXPECT_EQ(layerMotion(1), 0x52Cu);
    // Until its motion ends.
    ms->move(p);
    EXPECT_EQ(p->mLowerStatus, MoveState::KIND_RUN_BREAK);
    p->getMotion(0)->mState |= uModel::Motion::STATE_END;
    ms->move(p);
    EXPECT_EQ(p->mLowerStatus, MoveState::KIND_STAND);
}

TEST_F(MoveStateTest, AimStanceUsesAimMotionsWithoutRootMovement) {
    for (u32 slot : kMoveTestSlots) p->setMotionList(nullptr, slot);
    p->setModel(nullptr);
    setUpChara(0x80021000u);  // an NPC may aim without an item pack
    // In the aim stance the stick does not walk and the root motion stays.
    p->mActiveStatus = 9;
    p->mMoveAnalog[1] = -1.0f;
    ms->move(p);
    EXPECT_EQ(layerMotion(0), 0x404u);
    EXPECT_EQ(layerMotion(1), 0x504u);
    EXPECT_FLOAT_EQ(p->mRootMotionScale.x, 0.0f);
    EXPECT_FLOAT_EQ(p->mRootMotionScale.z, 0.0f);
    // Aiming while walking takes the aim-walk motions.
    p->mActiveStatus = 0;
    p->mIsAim_Net = true;
    ms->move(p);
    EXPECT_EQ(layerMotion(0), 0x420u);
    EXPECT_FLOAT_EQ(p->mRootMotionScale.x, 1.0f);
}

TEST(MoveStateSwitch, StartFrameKeepsTheFootPhase) {
    bool keep = false;
    const struct {
        u32 oldId;
        f32 oldFrame;
        u32 oldFrames;
        u32 newId;
        u32 newFrames;
        s32 kind;
        f32 frame;
        bool keepRoot;
    } kCases[] = {
        {0x415, 10, 40, 0x429, 20, MoveState::KIND_RUN, 5, false},                 // walk to run
        {0x91F, 10, 40, 0x429, 20, MoveState::KIND_RUN, 15, false},                // ... other foot phase
        {0x415, 10, 40, 0x416, 40, MoveState::KIND_WALK, 10, false},               // walk to walk
        {0x91F, 30, 40, 0x416, 40, MoveState::KIND_WALK, 10, false},               // ... wrapped
        {0x417, 10, 40, 0x429, 20, MoveState::KIND_RUN, 5, false},                 // side to run, no phase
        {0x429, 8, 20, 0x42A, 20, MoveState::KIND_RUN, 8, true},                   // run to run
        {0x429, 8, 20, 0x415, 40, MoveState::KIND_WALK, 16, false},                // run to walk
        {0x065, 3, 10, 0x415, 40, MoveState::KIND_WALK, 20, false},                             // from 0x65: half
        {0x066, 3, 10, 0x415, 40, MoveState::KIND_WALK, 0, false},
        {0x415, 10, 0, 0x429, 20, MoveState::KIND_RUN, 0, false},  // old motion missing
    };
    for (const auto& k : kCases) {
        const f32 f = MoveState::switchStartFrame(k.oldId, k.oldFrame, k.oldFrames, k.newId, k.newFrames, k.kind, &keep);
        EXPECT_FLOAT_EQ(f, k.frame) << std::hex << k.oldId << " -> " << k.newId;
        EXPECT_EQ(keep, k.keepRoot) << std::hex << k.oldId;
    }
    // Walks of lists 9 and 11 numbered 31..34 share the phase of each other only.
    EXPECT_TRUE(MoveState::isSameFootPhase(0x91F, 0xB22));
    EXPECT_FALSE(MoveState::isSameFootPhase(0x91F, 0x415));
    EXPECT_TRUE(MoveState::isSameFootPhase(0x415, 0x429));
}

TEST(MoveStateWallPush, KeepsTheMuzzleOffAndDropsBadResults) {
    const KzVector3 pos{0, 0, 0, 0}, start{0, 50, 0, 0}, end{0, 50, 70, 0};
    KzVector3 out{};
    ASSERT_TRUE(MoveState::wallPushPosition(pos, start, end, KzVector3{0, 50, 40, 0}, 70.0f, &out));
    EXPECT_FLOAT_EQ(out.z, -30.0f);
    EXPECT_FLOAT_EQ(out.y, 0.0f);
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    EXPECT_FALSE(MoveState::wallPushPosition(pos, start, end, KzVector3{0, 50, nan, 0}, 70.0f, &out));
    // A hit at the start would push the player back by the whole offset.
    EXPECT_FALSE(MoveState::wallPushPosition(pos, start, end, KzVector3{0, 50, 0, 0}, 70.0f, &out));
}

TEST_F(MoveStateTest, IdleCountsDownToTheCustomWait) {
    p->mCustomWaitTimer.set(0.0f, true);
    ms->thinkAi(p);
    EXPECT_EQ(ms->getBranch(), 3);
    EXPECT_EQ(ms->getRequestArgument(), 0);
    ms->thinkCommon(p);
    EXPECT_EQ(lower->mNowStateID, 3);

    // While the player may not idle the timer is armed again every frame.
    lower->changeState(5);
    p->mCustomWaitTimer.set(0.0f, true);
    p->mUpperStatus = 1;
    ms->thinkAi(p);
    EXPECT_EQ(ms->getBranch(), -1);
    EXPECT_FALSE(p->mCustomWaitTimer.isFinished());
    EXPECT_GE(p->mCustomWaitTimer.getRemaining(), 0.8f * p->getCustomWaitInterval());
    EXPECT_LE(p->mCustomWaitTimer.getRemaining(), p->getCustomWaitInterval());
}

TEST(CustomWaitVariant, ProbabilityBounds) {
    const struct {
        s32 p;
        u32 draw;
        s32 v;
    } kCases[] = {{100, 99, 0}, {150, 0, 0}, {0, 0, 1}, {-5, 99, 1}, {50, 151, 1}, {50, 150, 0}};
    for (const auto& k : kCases) EXPECT_EQ(CustomWaitReadyState::chooseVariant(k.p, k.draw), k.v) << k.p << " " << k.draw;
}

TEST_F(MoveStateTest, WaitStatesLeaveWhenTheirMotionEnds) {
    // ExWaitState with argument 3 plays nothing and ends with the playing motion.
    p->setMotion(0, 0x401, 0.0f, 0.0f, 1.0f, 0);
    lower->changeState(2, 3);
    EXPECT_EQ(layerMotion(0), 0x401u);
    lower->getNowState()->thinkAi(p);
    lower->getNowState()->thinkCommon(p);
    EXPECT_EQ(lower->mNowStateID, 2);
    p->getMotion(0)->mState |= uModel::Motion::STATE_END;
    lower->getNowState()->thinkAi(p);
    lower->getNowState()->thinkCommon(p);
    EXPECT_EQ(lower->mNowStateID, 5);

    // A custom wait plays its pair and goes back to the loop when it ends.
    lower->changeState(4, 1);
    EXPECT_EQ(layerMotion(0), 0x13Au);
    EXPECT_EQ(layerMotion(1), 0x139u);
    p->getMotion(0)->mState |= uModel::Motion::STATE_END;
    lower->getNowState()->thinkAi(p);
    lower->getNowState()->thinkCommon(p);
    EXPECT_EQ(lower->mNowStateID, 3);
    EXPECT_EQ(layerMotion(0), 0x136u);  // the loop, not the ready motion
    // ... and leaves as soon as the player may no longer idle.
    p->mMoveAnalog[0] = 0.3f;
    lower->getNowState()->thinkAi(p);
    lower->getNowState()->thinkCommon(p);
    EXPECT_EQ(lower->mNowStateID, 5);

    // An AI-driven player is disturbed at once and stays where it is; the
    // pad player glides back to where its wait began.
    lower->changeState(4, 0);
    p->mPos.x += 10.0f;
    lower->changeState(5);
    EXPECT_FALSE(p->mPlayerFlag & 0x8000000u);
    p->setThinkMode(uCharaBase::THINK_PAD);
    const f32 x0 = p->mPos.x;
    lower->changeState(4, 0);
    lower->getNowState()->move(p);
    p->mPos.x += 10.0f;
    lower->changeState(5);
    EXPECT_TRUE(p->mPlayerFlag & 0x8000000u);
    EXPECT_FLOAT_EQ(p->mTurnBlend.mTo.x, x0);
    p->setThinkMode(uCharaBase::THINK_AI);

    // WaitUpperUseState holds only while the lower status is 7.
    p->mLowerStatus = 7;
    lower->changeState(1);
    lower->getNowState()->thinkCommon(p);
    EXPECT_EQ(lower->mNowStateID, 1);
    p->mLowerStatus = 0;
    lower->getNowState()->thinkCommon(p);
    EXPECT_EQ(lower->mNowStateID, 5);
}

}  // namespace
}  // namespace player_test
