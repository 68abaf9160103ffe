#include "prog/game/chara/player/cActionCommand.h"

#include <gtest/gtest.h>

#include "tests/prog/game/chara/player/ActionCommandFixture.h"

namespace ac_test {
namespace {

using C = cActionCommand;

class ActionCommandTest : public ::testing::Test {
protected:
    AcTestWorld world;
    cActionCommand cmd;
};

TEST(ActionCommandHelpers, PriorityRanksAndAngleDifference) {
    const struct {
        s32 code;
        s32 rank;
    } ranks[] = {{0x201, 800}, {0x202, 100}, {0x203, 30000}, {0x204, 600}, {0x205, 11000},
                 {0x206, 10500}, {0x207, 0}, {0x208, 50000}, {0x200, 0}, {0x209, 0}};
    for (const auto& r : ranks) EXPECT_EQ(C::getPriorityRank(r.code), r.rank) << r.code;

    const struct {
        f32 a, b, d;
    } wraps[] = {{3.0f, -3.0f, 6.0f - 6.2831855f}, {-3.0f, 3.0f, 6.2831855f - 6.0f}, {3.1415927f, 0.0f, 3.1415927f},
                 {0.0f, 0.0f, 0.0f}};
    for (const auto& w : wraps) EXPECT_FLOAT_EQ(C::wrapAngle(w.a, w.b), w.d) << w.a << " " << w.b;
}

TEST_F(ActionCommandTest, TriggerChordMustFallInsideTheFourFrameWindow) {
    cmd.setTriggerButton(0x3, 0);
    cmd.restart();
    world.step(cmd, 0x1);
    world.step(cmd, 0);
    EXPECT_EQ(cmd.mStatusType, C::STATUS_IDLE);
    world.step(cmd, 0x2);
    EXPECT_EQ(cmd.mStatusType, C::STATUS_SUCCESS);

    world.clearInput();
    cActionCommand late;
    late.setTriggerButton(0x3, 0);
    late.restart();
    world.step(late, 0x1);
    for (int i = 0; i < 4; ++i) world.step(late, 0);
    world.step(late, 0x2);
    EXPECT_EQ(late.mStatusType, C::STATUS_IDLE);
}

TEST_F(ActionCommandTest, StrictTriggerFailsOnAnotherButtonOfItsGroupAfterTheGrace) {
    cmd.setTriggerButton(0x1000, C::FLAG_STRICT);
    cmd.restart();  // 0.5 s of grace
    world.step(cmd, 0x2000);
    EXPECT_EQ(cmd.mStatusType, C::STATUS_IDLE);
    for (int i = 0; i < 15; ++i) world.step(cmd, 0);
    world.step(cmd, 0x0010);  // another group: ignored
    EXPECT_EQ(cmd.mStatusType, C::STATUS_IDLE);
    world.step(cmd, 0x2000);
    EXPECT_EQ(cmd.mStatusType, C::STATUS_FAILURE);
}

TEST_F(ActionCommandTest, PressButtonHoldsForItsTimeAndFailsWhenLetGo) {
    cActionCommand instant;
    instant.setPressButton(0x4, 0.0f, 0);
    instant.restart();
    world.step(instant, 0x4, 0x4);
    EXPECT_EQ(instant.mStatusType, C::STATUS_SUCCESS);
    EXPECT_FLOAT_EQ(instant.mProgress, 1.0f);

    cmd.setPressButton(0x4, 1.0f, 0);
    cmd.restart();
    world.step(cmd, 0x4, 0x4);
    world.step(cmd, 0, 0x4);
    EXPECT_EQ(cmd.mStatusType, C::STATUS_PROGRESS);
    EXPECT_NEAR(cmd.mProgress, 2.0f / 30.0f, 1e-5f);
    world.step(cmd, 0, 0);
    EXPECT_EQ(cmd.mStatusType, C::STATUS_FAILURE);
}

TEST_F(ActionCommandTest, RepeatButtonCountsNewPressesOnly) {
    cmd.setRepeatButton(0x10, 3, 0);
    cmd.restart();
    world.step(cmd, 0x10, 0x10);
    world.step(cmd, 0, 0x10);  // held: no press
    world.step(cmd, 0x10, 0x10);
    EXPECT_EQ(cmd.mStatusType, C::STATUS_PROGRESS);
    EXPECT_EQ(cmd.mReply.i, 2);
    world.step(cmd, 0, 0);
    world.step(cmd, 0x10, 0x10);
    EXPECT_EQ(cmd.mStatusType, C::STATUS_SUCCESS);

    cActionCommand quick;
    quick.setRepeatButton(0x1, 5, 0);  // bit 0 or 1 in the button: the first press does it
    quick.restart();
    world.step(quick, 0x1, 0x1);
    EXPECT_EQ(quick.mStatusType, C::STATUS_SUCCESS);
}

TEST_F(ActionCommandTest, StickDirectionWaitsForRestAndNeedsMoreThanTheEdge) {
    cmd.setStickDirection(2, 0);
    cmd.restart();
    world.step(cmd, 0, 0, 1.0f, 0.0f);  // never seen at rest yet
    EXPECT_EQ(cmd.mStatusType, C::STATUS_IDLE);
    world.step(cmd, 0, 0, 0.0f, 0.0f);
    world.step(cmd, 0, 0, 0.98f, 0.0f);
    EXPECT_EQ(cmd.mStatusType, C::STATUS_PROGRESS);
    world.step(cmd, 0, 0, 0.981f, 0.0f);
    EXPECT_EQ(cmd.mStatusType, C::STATUS_SUCCESS);

    // Strict: a push across the judged axis fails.
    cActionCommand strict;
    strict.setStickDirection(1, C::FLAG_STRICT);
    strict.restart();
    world.step(strict, 0, 0, 0.0f, 0.0f);
    world.step(strict, 0, 0, 0.8f, 0.3f);
    EXPECT_EQ(strict.mStatusType, C::STATUS_FAILURE);
}

TEST_F(ActionCommandTest, StickRollCountsTurnsAndFailsOnBigBackStepsOrRelease) {
    cmd.setStickRoll(C::ROLL_INCREASING, 0, 2, 0);
    cmd.restart();
    for (int deg = 0; deg <= 700; deg += 20) world.stepAngle(cmd, static_cast<f32>(deg));
    EXPECT_EQ(cmd.mStatusType, C::STATUS_PROGRESS);
    EXPECT_EQ(cmd.mReply.i, 1);
    world.stepAngle(cmd, 720.0f);
    EXPECT_EQ(cmd.mStatusType, C::STATUS_SUCCESS);

    struct Case {
        const char* name;
        f32 backStep;  // degrees after reaching 100
        bool release;
        s32 status;
    };
    const Case cases[] = {{"20 degrees back is jitter", 20.0f, false, C::STATUS_PROGRESS},
                          {"40 degrees back fails", 40.0f, false, C::STATUS_FAILURE},
                          {"letting go fails", 0.0f, true, C::STATUS_FAILURE}};
    for (const Case& k : cases) {
        cActionCommand roll;
        roll.setStickRoll(C::ROLL_INCREASING, 0, 2, 0);
        roll.restart();
        for (int deg = 0; deg <= 100; deg += 20) world.stepAngle(roll, static_cast<f32>(deg));
        if (k.release) world.step(roll, 0, 0, 0.0f, 0.0f);
        else world.stepAngle(roll, 100.0f - k.backStep);
        EXPECT_EQ(roll.mStatusType, k.status) << k.name;
    }
}

TEST_F(ActionCommandTest, StickWaggleConsumesDistanceAndCountsReversalsDouble) {
    cmd.setStickGacha(1.0f, 0);
    cmd.restart();
    world.step(cmd, 0, 0, 0.0f, 0.0f);
    for (f32 x : {0.25f, 0.5f, 0.75f}) world.step(cmd, 0, 0, x, 0.0f);
    EXPECT_NEAR(cmd.mParam1.f, 0.25f, 1e-5f);
    EXPECT_EQ(cmd.mStatusType, C::STATUS_IDLE);
    world.step(cmd, 0, 0, 1.0f, 0.0f);
    EXPECT_EQ(cmd.mStatusType, C::STATUS_SUCCESS);

    world.clearInput();
    cActionCommand back;
    back.setStickGacha(2.0f, 0);
    back.restart();
    world.step(back, 0, 0, 0.0f, 0.0f);
    world.step(back, 0, 0, 0.5f, 0.0f);
    world.step(back, 0, 0, 0.25f, 0.0f);  // a reversal of 0.25 counts 0.5
    EXPECT_NEAR(back.mParam1.f, 1.0f, 1e-5f);
}

TEST_F(ActionCommandTest, TimeLimitRunsOutNearTheSixtiethUpdateUnlessSwitchedOff) {
    cmd.setTriggerButton(0x1, 0);
    cmd.setPriorityLimit(0x201, 2.0f);
    cmd.restart();
    int failedAt = 0;
    for (int i = 1; i <= 80 && !failedAt; ++i) {
        world.step(cmd, 0);
        if (cmd.mStatusType == C::STATUS_FAILURE) failedAt = i;
    }
    EXPECT_GE(failedAt, 59);
    EXPECT_LE(failedAt, 61);

    for (u32 off : {C::FLAG_NO_LIMIT, C::FLAG_CONTINUOUS}) {
        cActionCommand endless;
        endless.setTriggerButton(0x1, off);
        endless.setPriorityLimit(0x201, 2.0f);
        endless.restart();
        for (int i = 0; i < 80; ++i) world.step(endless, 0);
        EXPECT_NE(endless.mStatusType, C::STATUS_FAILURE) << off;
    }
}

TEST_F(ActionCommandTest, ContinuousAndForcedResults) {
    cmd.setRepeatButton(0x10, 1, C::FLAG_CONTINUOUS);
    cmd.restart();
    world.step(cmd, 0x10, 0x10);
    EXPECT_EQ(cmd.mStatusType, C::STATUS_PROGRESS);  // success keeps it going
    cmd.mFlag |= C::FLAG_FORCE_FAILURE;
    cmd.mStickNeutral = 1;
    world.step(cmd, 0);
    EXPECT_EQ(cmd.mStatusType, C::STATUS_IDLE);
    EXPECT_EQ(cmd.mReply.i, 0);
    EXPECT_EQ(cmd.mStickNeutral, 0);

    cActionCommand both;
    both.setTriggerButton(0x1, C::FLAG_FORCE_SUCCESS | C::FLAG_FORCE_FAILURE);
    both.restart();
    world.step(both, 0);
    EXPECT_EQ(both.mStatusType, C::STATUS_IDLE);
    EXPECT_EQ(both.mFlag & (C::FLAG_FORCE_SUCCESS | C::FLAG_FORCE_FAILURE), 0u);

    cActionCommand forced;
    forced.setTriggerButton(0x1, C::FLAG_FORCE_SUCCESS | C::FLAG_AUTO_RESTART);
    forced.restart();
    world.step(forced, 0);
    EXPECT_EQ(forced.mStatusType, C::STATUS_SUCCESS);
    world.step(forced, 0);  // auto restart
    EXPECT_EQ(forced.mStatusType, C::STATUS_IDLE);
}

TEST_F(ActionCommandTest, InactiveOrPadlessCommandsJudgeNothing) {
    cmd.setTriggerButton(0x1, 0);
    cmd.restart();
    cmd.setCallback(C::CB_GET_PAD_NO, [](void*, cActionCommand*) -> s32 { return -1; }, nullptr);
    world.step(cmd, 0x1);
    EXPECT_EQ(cmd.mStatusType, C::STATUS_IDLE);
    cmd.setCallback(C::CB_GET_PAD_NO, C::cCallback());
    cmd.setCallback(C::CB_IS_ACTIVE, [](void*, cActionCommand*) -> s32 { return 2; }, nullptr);
    world.step(cmd, 0x1);
    EXPECT_EQ(cmd.mStatusType, C::STATUS_IDLE);
    cmd.clearCallbacks();
    world.step(cmd, 0x1);
    EXPECT_EQ(cmd.mStatusType, C::STATUS_SUCCESS);
}

TEST_F(ActionCommandTest, BackupsFollowTheControlScheme) {
    cmd.setStickRoll(0x21, 4, 3, C::FLAG_SLOW_INPUT, 0.25f);
    cmd.mActionType = 7;
    cmd.storeBackup(0);
    cmd.setBackupTriggerButton(1, 0x40, C::FLAG_STRICT);
    cmd.restart();

    world.mSystem.mCurrentPadFlag = 6;
    world.step(cmd, 0);
    EXPECT_EQ(cmd.mSelectBackupType, 1);
    EXPECT_EQ(cmd.mInputType, C::INPUT_TRIGGER_BUTTON);
    EXPECT_EQ(cmd.mParam1.i, 0x40);
    EXPECT_EQ(cmd.mActionType, 0);  // the mouse slot's action type

    world.mSystem.mCurrentPadFlag = 0;
    world.step(cmd, 0);
    EXPECT_EQ(cmd.mSelectBackupType, 0);
    EXPECT_EQ(cmd.mInputType, C::INPUT_STICK_ROLL);
    EXPECT_EQ(cmd.mParam1.i, 0x21);
    EXPECT_EQ(cmd.mParam3.i, 4);
    EXPECT_EQ(cmd.mParam2.i, 3);
    EXPECT_FLOAT_EQ(cmd.mFastRoll, 0.25f);
    EXPECT_EQ(cmd.mFlag, C::FLAG_SLOW_INPUT);
    EXPECT_EQ(cmd.mActionType, 7);
    EXPECT_FLOAT_EQ(cmd.mStickRad, C::NO_STICK_ANGLE);

    // A slot without a kind changes only the action type and the shared resets.
    cmd.clearBackups();
    cmd.mReply.i = 5;
    cmd.restoreBackup(1);
    EXPECT_EQ(cmd.mInputType, C::INPUT_STICK_ROLL);
    EXPECT_EQ(cmd.mActionType, 0);
    EXPECT_EQ(cmd.mReply.i, 0);
    EXPECT_EQ(cmd.mSelectBackupType, 1);
    EXPECT_FLOAT_EQ(cmd.mBackup[0].mFastRoll, C::DEFAULT_FAST_ROLL);
}

TEST_F(ActionCommandTest, RequestCountSetterByKind) {
    const struct {
        s32 kind;
        u32 flag;
        s32 stored;
    } cases[] = {{C::INPUT_REPEAT_BUTTON, 0, 5}, {C::INPUT_STICK_ROLL, C::FLAG_SLOW_INPUT, 1},
                 {C::INPUT_STICK_ROLL, 0, 5}, {C::INPUT_PRESS_BUTTON, 0, 0}};
    for (const auto& k : cases) {
        cmd.mInputType = k.kind;
        cmd.mFlag = k.flag;
        cmd.setRequestCount(5);
        EXPECT_EQ(cmd.mParam2.i, k.stored) << k.kind;
    }
}

TEST_F(ActionCommandTest, PushTouchTargetsAPointWithinFiftyUnits) {
    auto touch = [&](cActionCommand& c, f32 x, f32 y) {
        for (int i = 0; i < 2; ++i) {
            const bool on = i == 1;
            for (sActionCommand::cPadRecord& r : world.mSystem.mPadRecord) {
                r.mPrevTouch = r.mTouch;
                r.mTouch = on;
                r.mTouchPos[0] = on ? x : 0.0f;
                r.mTouchPos[1] = on ? y : 0.0f;
            }
            c.update(kAcTestDt);
        }
    };
    cmd.setPushTouch(0x1 | 0x8, C::FLAG_STRICT);  // (-80, 60)
    cmd.restart();
    touch(cmd, -40.0f, 60.0f);
    EXPECT_EQ(cmd.mStatusType, C::STATUS_SUCCESS);
    cActionCommand far;
    far.setPushTouch(0x4, C::FLAG_STRICT);  // (80, 0)
    far.restart();
    touch(far, 0.0f, 0.0f);
    EXPECT_EQ(far.mStatusType, C::STATUS_FAILURE);
}

TEST_F(ActionCommandTest, IconKindFollowsTheInputDeviceAndIsReleasedOnce) {
    cmd.mActionType = 12;
    world.mSystem.mInputDevice = 0;
    cmd.activate();
    ASSERT_NE(cmd.mpIcon, nullptr);
    EXPECT_TRUE(cmd.mpIcon->isKindOf(uActionIcon3D::DTI));
    uActionIcon* first = cmd.mpIcon;
    cmd.activate();  // an icon exists: only the restart
    EXPECT_EQ(cmd.mpIcon, first);
    cmd.releaseIcon();
    EXPECT_EQ(cmd.mpIcon, nullptr);
    cmd.releaseIcon();

    world.mSystem.mInputDevice = 1;
    cmd.activate();
    ASSERT_NE(cmd.mpIcon, nullptr);
    EXPECT_TRUE(cmd.mpIcon->isKindOf(uActionIcon2D::DTI));
    EXPECT_TRUE(cmd.mpIcon->isFix());
}

}  // namespace
}  // namespace ac_test
