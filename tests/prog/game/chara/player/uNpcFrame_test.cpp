#include <gtest/gtest.h>

#include <cmath>

#include "prog/game/chara/cCharaStateManager.h"
#include "tests/prog/game/chara/player/PlayerFixture.h"

namespace player_test {
namespace {

// One character at the origin facing +Z, one frame = 1/30 s.
class FrameTestNpc : public ::testing::Test {
protected:
    void SetUp() override {
        npc.setThinkMode(uCharaBase::THINK_PAD);
        npc.setMaxVitality(1000.0f);
        npc.setVitality(1000.0f);
        npc.mDeltaTime = 1.0f;
    }
    PlayerWorld world;
    uNpc npc;
};

KzVector3 frameTestVec(f32 x, f32 y, f32 z) { return KzVector3(x, y, z, 0.0f); }

// Turns v about the vertical axis so that +Z goes to (sin a, 0, cos a).
KzVector3 frameTestYaw(const KzVector3& v, f32 a) {
    const f32 c = std::cos(a), s = std::sin(a);
    return frameTestVec(v.x * c + v.z * s, v.y, -v.x * s + v.z * c);
}

// Turns v by angle a about the unit axis k (Rodrigues).
KzVector3 frameTestAxis(const KzVector3& v, const KzVector3& k, f32 a) {
    const f32 c = std::cos(a), s = std::sin(a);
    return v * c + k.cross(v) * s + k * (k.dot(v) * (1.0f - c));
}

// Distance from point t to the line through s along unit d.
f32 frameTestLineDistance(const KzVector3& s, const KzVector3& d, const KzVector3& t) {
    const KzVector3 w = t - s;
    return (w - d * w.dot(d)).length();
}

TEST_F(FrameTestNpc, TurnYTakesTheShortWayAndOffsetTurnTheGivenYaw) {
    npc.setAngleY(3.0f);
    const f32 start = npc.getAngle().y;
    npc.startTurnY(-3.0f, 0.5f);
    EXPECT_NEAR(npc.mBlendA.to, start + (6.2831855f - 6.0f), 1e-5f);
    EXPECT_NEAR(npc.mBlendA.from + (npc.mBlendA.to - npc.mBlendA.from), 3.2831855f, 1e-5f);

    npc.setAngleY(3.0f);
    EXPECT_TRUE(npc.startTurnToOffset(frameTestVec(0, 0, 0), -3.0f, 0.5f, frameTestVec(0, 0, 0), false));
    EXPECT_FLOAT_EQ(npc.mBlendA.to, -3.0f);

    // A non-finite facing neither turns nor glides toward a NaN spot.
    npc.finishTurn();
    const KzVector3 before = npc.mTurnBlend.mTo;
    EXPECT_FALSE(npc.startTurnToOffset(frameTestVec(10, 0, 0), NAN, 0.5f, frameTestVec(0, 0, 100), false));
    EXPECT_FALSE(npc.isTurning());
    EXPECT_FLOAT_EQ(npc.mTurnBlend.mTo.x, before.x);
    EXPECT_TRUE(std::isfinite(npc.mTurnBlend.mTo.z));
    const f32 to = npc.mBlendA.to;
    npc.startTurnY(INFINITY, 1.0f);
    EXPECT_FLOAT_EQ(npc.mBlendA.to, to);
    EXPECT_FALSE(npc.isTurning());
}

TEST_F(FrameTestNpc, OffsetGlideEndsBehindTheReferenceAtOwnHeight) {
    npc.mPos = frameTestVec(0, 25, 0);
    npc.startTurnToOffset(frameTestVec(500, 80, 300), 0.0f, 1.0f, frameTestVec(0, 0, 100), false);
    EXPECT_NEAR(npc.mTurnBlend.mTo.x, 500.0f, 1e-3f);
    EXPECT_NEAR(npc.mTurnBlend.mTo.y, 25.0f, 1e-3f);
    EXPECT_NEAR(npc.mTurnBlend.mTo.z, 200.0f, 1e-3f);
    npc.startTurnToOffset(frameTestVec(500, 80, 300), 0.0f, 1.0f, frameTestVec(0, 10, 100), true);
    EXPECT_NEAR(npc.mTurnBlend.mTo.y, 90.0f, 1e-3f);
}

TEST_F(FrameTestNpc, UpdateTurnGlidesEasedAndFinishTurnEndsEverything) {
    npc.requestTurn(frameTestVec(300, 0, 0), 1.0f, 0.3f, 1.0f);
    EXPECT_TRUE(npc.isTurning());
    // Half way (15 frames of 1/30 s) the cosine ease is at one half.
    for (int i = 0; i < 15; ++i) EXPECT_TRUE(npc.updateTurn());
    EXPECT_NEAR(npc.getMoveAccumulator().x, 150.0f, 0.5f);
    EXPECT_NEAR(npc.getAngle().y, 0.5f, 1e-3f);
    EXPECT_NEAR(npc.mWaistRotate[0], 0.15f, 1e-3f);
    for (int i = 0; i < 15; ++i) npc.updateTurn();
    EXPECT_FALSE(npc.updateTurn());
    EXPECT_NEAR(npc.getMoveAccumulator().x, 300.0f, 0.5f);
    EXPECT_NEAR(npc.getAngle().y, 1.0f, 1e-3f);

    npc.requestTurn(frameTestVec(0, 0, 0), 0.0f, 0.0f, 2.0f);
    npc.updateTurn();
    npc.finishTurn();
    EXPECT_FALSE(npc.isTurning());
}

TEST_F(FrameTestNpc, AimLimitRowsBoundPitchAndYaw) {
    // Under water the yaw is fixed; on the surface the pitch is held at 0.
    npc.mActiveStatus = 4;
    f32 out = 9.0f;
    EXPECT_FALSE(npc.clampYawRotation(0.1f, &out));
    EXPECT_FLOAT_EQ(out, 0.0f);
    npc.mActiveStatus = 3;
    npc.addWaistRotateX(0.5f);
    EXPECT_FLOAT_EQ(npc.mWaistRotate[0], 0.0f);
    // Standing: free yaw, pitch clamped to -70..60 degrees.
    npc.mActiveStatus = 0;
    EXPECT_TRUE(npc.clampYawRotation(2.0f, &out));
    EXPECT_FLOAT_EQ(out, 2.0f);
    npc.addWaistRotateX(3.0f);
    EXPECT_NEAR(npc.mWaistRotate[0], 60.0f * 0.017453292f, 1e-5f);

    // Bits 9 and 12 together: row 14 (yaw +-45, pitch -40..15).
    npc.mControlFlag |= 0x200 | 0x1000;
    EXPECT_EQ(npc.getLimitRow(), 14);
    npc.addWaistRotateX(0.0f);
    EXPECT_NEAR(npc.mWaistRotate[0], 15.0f * 0.017453292f, 1e-5f);
    npc.mUpdateActiveStatusBaseRotate = 0.0f;
    npc.setAngleY(40.0f * 0.017453292f);
    EXPECT_TRUE(npc.clampYawRotation(0.5f, &out));
    EXPECT_NEAR(out, 5.0f * 0.017453292f, 1e-4f);  // cut to the remaining room
    npc.setAngleY(45.5f * 0.017453292f);  // at (or past) the limit
    EXPECT_FALSE(npc.clampYawRotation(0.1f, &out));
    EXPECT_FLOAT_EQ(out, 0.0f);
    EXPECT_TRUE(npc.clampYawRotation(-0.1f, &out));  // away from the limit is free
    EXPECT_FLOAT_EQ(out, -0.1f);

    // A locked pad player may not turn at all, and out is left alone.
    npc.mPlayerFlag |= 0x100000;
    out = 7.0f;
    EXPECT_FALSE(npc.clampYawRotation(-0.1f, &out));
    EXPECT_FLOAT_EQ(out, 7.0f);
}

TEST_F(FrameTestNpc, PushPriorityByKindAndController) {
    const s32 player[] = {0, 0, 10, 140, 150, 160, 270};
    const s32 partner[] = {0, 1, 11, 280, 151, 161, 290};
    for (s32 k = 0; k < 7; ++k) EXPECT_EQ(npc.getPushPriority(k), player[k]) << k;
    npc.setThinkMode(uCharaBase::THINK_AI);
    for (s32 k = 0; k < 7; ++k) EXPECT_EQ(npc.getPushPriority(k), partner[k]) << k;
    EXPECT_EQ(npc.getPushPriority(7), -1);
    EXPECT_EQ(npc.getPushPriority(-1), -1);
}

TEST(FrameTestBeam, YawBringsAnOffsetBeamThroughTheTarget) {
    const KzVector3 pos = frameTestVec(100, 0, -50);
    const KzVector3 fwd = frameTestVec(0, 0, 1), side = frameTestVec(1, 0, 0);
    // Straight beam from the body: the yaw is the target's bearing.
    EXPECT_NEAR(uNpc::calcBeamYaw(pos, fwd, pos, fwd, side, pos + frameTestVec(100, 0, 100)), 0.7853982f, 1e-4f);
    EXPECT_NEAR(uNpc::calcBeamYaw(pos, fwd, pos, fwd, side, pos + frameTestVec(-100, 0, 100)), -0.7853982f, 1e-4f);
    // A sight held 20 to the right: after the turn its beam meets the target.
    const KzVector3 start = pos + frameTestVec(20, 140, 30);
    const KzVector3 targets[] = {pos + frameTestVec(0, 0, 600), pos + frameTestVec(-300, 50, 400),
                                 pos + frameTestVec(250, -20, 250)};
    for (const KzVector3& t : targets) {
        const f32 yaw = uNpc::calcBeamYaw(start, fwd, pos, fwd, side, t);
        const KzVector3 s2 = frameTestYaw(start - pos, yaw) + pos;
        const KzVector3 d2 = frameTestYaw(fwd, yaw);
        const KzVector3 flatS(s2.x, 0, s2.z, 0), flatT(t.x, 0, t.z, 0);
        EXPECT_LT(frameTestLineDistance(flatS, d2, flatT), 0.5f) << t.x << "," << t.z;
    }
}

TEST(FrameTestBeam, PitchAboutJointOneBringsTheBeamThroughTheTarget) {
    const KzVector3 pos = frameTestVec(0, 0, 0);
    const KzVector3 fwd = frameTestVec(0, 0, 1);
    const KzVector3 joint = frameTestVec(0, 100, 0);
    const KzVector3 start = frameTestVec(0, 140, 30);
    // On the beam already: no pitch.
    EXPECT_NEAR(uNpc::calcBeamPitch(start, fwd, pos, fwd, joint, frameTestVec(0, 140, 800), 0.0f), 0.0f, 1e-3f);
    const f32 up = uNpc::calcBeamPitch(start, fwd, pos, fwd, joint, frameTestVec(0, 500, 800), 0.0f);
    const f32 down = uNpc::calcBeamPitch(start, fwd, pos, fwd, joint, frameTestVec(0, -200, 800), 0.0f);
    EXPECT_LT(up * down, 0.0f);
    // Turning the beam about joint 1's side axis by the answer meets the target.
    const KzVector3 axis = frameTestVec(-1, 0, 0);
    for (const KzVector3& t : {frameTestVec(0, 500, 800), frameTestVec(0, -200, 800)}) {
        const f32 a = uNpc::calcBeamPitch(start, fwd, pos, fwd, joint, t, 0.0f);
        const KzVector3 s2 = frameTestAxis(start - joint, axis, -a) + joint;
        const KzVector3 d2 = frameTestAxis(fwd, axis, -a);
        EXPECT_LT(frameTestLineDistance(s2, d2, t), 1.0f) << t.y;
    }
}

TEST_F(FrameTestNpc, LockedPadReadsNoInputAndSendsNoPad) {
    npc.mMoveAnalog[1] = 1.0f;
    npc.mIsRun_Net = true;
    npc.mControlFlag |= 0x10000;  // aim forced on
    npc.mPlayerFlag |= 0x100000;
    for (int i = 0; i < 6; ++i) npc.sampleInput();
    EXPECT_FLOAT_EQ(npc.mMoveAnalog[1], 0.0f);
    EXPECT_FALSE(npc.mIsRun_Net);
    EXPECT_FALSE(npc.mIsAim_Net);
    EXPECT_EQ(npc.mPadSendCount, 0u);
    npc.mPlayerFlag &= ~0x100000u;
    for (int i = 0; i < 6; ++i) npc.sampleInput();
    EXPECT_EQ(npc.mPadSendCount, 2u);  // every third frame
}

TEST_F(FrameTestNpc, SilentCopyStopsAfterTenSeconds) {
    npc.setThinkMode(uCharaBase::THINK_NET);
    npc.getStateManager()->setThinkMode(uCharaBase::THINK_NET);
    npc.mDeltaTime = 30.0f;  // one second a frame
    uNpc::PadSample sample{{0.0f, 1.0f}, {0.5f, 0.0f}, {0.0f, 0.0f}, true, false, 0.0f};
    npc.receivePadSync(sample);
    for (int i = 0; i < 9; ++i) npc.sampleInput();
    EXPECT_FLOAT_EQ(npc.mMoveAnalog[1], 1.0f);
    EXPECT_TRUE(npc.mIsRun_Net);
    npc.sampleInput();
    EXPECT_FLOAT_EQ(npc.mMoveAnalog[1], 0.0f);
    EXPECT_FLOAT_EQ(npc.mRotateAnalog[0], 0.0f);
    EXPECT_FALSE(npc.mIsRun_Net);
    // A new message wakes it again.
    npc.receivePadSync(sample);
    npc.sampleInput();
    EXPECT_FLOAT_EQ(npc.mMoveAnalog[1], 1.0f);
}

TEST_F(FrameTestNpc, HitWinsOverAPendingChargeWhichWaits) {
    npc.requestChargeActionTech(7, 1);
    npc.flag |= uCharaBase::FLAG_HIT_MARK;
    npc.updateState();
    EXPECT_TRUE(npc.hasChargeRequest());
    npc.flag &= ~uCharaBase::FLAG_HIT_MARK;
    npc.updateState();
    EXPECT_FALSE(npc.hasChargeRequest());
    EXPECT_EQ(npc.mChargeRequestByte, 0);
}

TEST_F(FrameTestNpc, FrozenOrHiddenSkipsStateStepButStillAppliesMove) {
    for (u32 bit : {uCharaBase::FLAG_FROZEN, uCharaBase::FLAG_HIDDEN}) {
        npc.flag = uCharaBase::FLAG_ACTIVE | bit;
        npc.mPlayerFlag &= ~uNpc::PF_CHAINS_HANDED;
        npc.mRepeatHitCount = 3;
        npc.mRepeatHitWindow = 0.01f;
        npc.addMove(frameTestVec(5, 0, 0));
        const f32 x = npc.mPos.x;
        npc.move();
        EXPECT_EQ(npc.mRepeatHitCount, 3) << bit;
        EXPECT_NEAR(npc.mPos.x, x + 5.0f, 1e-4f) << bit;
        EXPECT_TRUE(npc.mPlayerFlag & uNpc::PF_CHAINS_HANDED) << bit;
    }
    npc.flag = uCharaBase::FLAG_ACTIVE;
    npc.move();
    EXPECT_EQ(npc.mRepeatHitCount, 0);
    EXPECT_FLOAT_EQ(npc.mRepeatHitWindow, 0.0f);
}

TEST_F(FrameTestNpc, AdhesionWaitsAFrameThenEndsOnTarget) {
    npc.mIsAim_Net = true;
    npc.startAdhesion(frameTestVec(0, 0, 500), 1.0f);
    npc.updateAimAdhesion();
    EXPECT_EQ(npc.mAdhesionWork, 1);
    EXPECT_TRUE(npc.mAdhesionTimer.isActive());
    npc.updateAimAdhesion();
    EXPECT_FALSE(npc.mAdhesionTimer.isActive());
    EXPECT_FLOAT_EQ(npc.mAimTargetPos.z, 0.0f);

    // Off target it keeps turning until the aim is let go.
    npc.startAdhesion(frameTestVec(500, 0, 0), 1.0f);
    npc.updateAimAdhesion();
    npc.updateAimAdhesion();
    EXPECT_EQ(npc.mAdhesionWork, 2);
    EXPECT_TRUE(npc.mAdhesionTimer.isActive());
    npc.mIsAim_Net = false;
    npc.updateAimAdhesion();
    EXPECT_FALSE(npc.mAdhesionTimer.isActive());
}

TEST_F(FrameTestNpc, EventWaitEntersOnceAndLeavesByStance) {
    npc.mPlayerFlag |= 0x2;  // already in an event
    npc.offerTerrainCommand(8);
    EXPECT_TRUE(npc.enterEventWait());
    EXPECT_EQ(npc.mTerrainActionKind, 8);  // nothing changed
    npc.mPlayerFlag &= ~0x2u;
    EXPECT_TRUE(npc.enterEventWait());
    EXPECT_TRUE(npc.flag & uCharaBase::FLAG_FROZEN);
    EXPECT_TRUE(npc.mControlFlag & 0x8);
    EXPECT_EQ(npc.mTerrainActionKind, -1);
    // Without the event bit there is nothing to go back to, but the freeze ends.
    EXPECT_FALSE(npc.leaveEventWait());
    EXPECT_FALSE(npc.flag & uCharaBase::FLAG_FROZEN);
    EXPECT_FALSE(npc.mControlFlag & 0x8);
}

TEST_F(FrameTestNpc, TerrainOfferIsKeptOnceAndClearedByMinusOne) {
    npc.offerTerrainCommand(9);
    EXPECT_EQ(npc.mTerrainActionState, 1);
    npc.mTerrainActionState = 2;  // running
    npc.offerTerrainCommand(9);
    EXPECT_EQ(npc.mTerrainActionState, 2);
    npc.offerTerrainCommand(-1);
    EXPECT_EQ(npc.mTerrainActionKind, -1);
    EXPECT_EQ(npc.mTerrainActionState, 0);
}

}  // namespace
}  // namespace player_test
