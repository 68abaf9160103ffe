#include <gtest/gtest.h>

#include <cmath>

#include "engine/sound_unit/uSoundZoneBase.h"
#include "engine/unit/sUnit.h"
#include "prog/game/camera/cCameraBase.h"
#include "prog/game/camera/sGameCamera.h"
#include "prog/game/camera/uCameraManage.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "prog/game/chara/cCharaStateManager.h"
#include "prog/game/pad/sGamePad.h"
#include "prog/game/chara/uCnsWaistControl.h"
#include "prog/game/chara/player/cPlayerSyncData.h"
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

// Frames of one second, whatever frame rate the main object runs at.
void frameTestOneSecondFrames(uNpc& u) {
    u.mDeltaTime = 1.0f;
    u.mDeltaTime = 1.0f / u.getFrameSeconds();
}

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
    // A target on the character itself has no bearing: 0, never NaN.
    EXPECT_FLOAT_EQ(uNpc::calcBeamYaw(pos, fwd, pos, fwd, side, pos), 0.0f);
    EXPECT_FLOAT_EQ(uNpc::calcBeamPitch(pos, fwd, pos, fwd, pos, pos, 0.0f), 0.0f);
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
    frameTestOneSecondFrames(npc);
    npc.mDeltaTime *= 1.3f;  // 1.3 s a frame: 9.1 s after seven, 10.4 s after eight
    cPlayerPadSyncData sample;
    sample.mMoveAnalog[1] = 1.0f;
    sample.mRotateAnalog[0] = 0.5f;
    sample.mIsRun = true;
    npc.receivePadSync(sample);
    for (int i = 0; i < 7; ++i) npc.sampleInput();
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

TEST_F(FrameTestNpc, AimSearchTakesTheNearestAheadNeverBehind) {
    uNpc ahead, farther, behind;
    ahead.mPos = frameTestVec(0, 0, 300);
    farther.mPos = frameTestVec(10, 0, 500);
    behind.mPos = frameTestVec(0, 0, -200);  // exactly on the line, behind the start
    const KzVector3 start = frameTestVec(0, 150, 0), dir = frameTestVec(0, 0, 1);
    EXPECT_EQ(npc.findAimedChara(start, dir, 650.0f), &ahead);
    ahead.mPos = frameTestVec(41, 0, 300);  // just outside the 40-unit sphere
    EXPECT_EQ(npc.findAimedChara(start, dir, 650.0f), &farther);
    EXPECT_EQ(npc.findAimedChara(start, dir, 400.0f), nullptr);  // beyond the beam's length
    EXPECT_EQ(npc.findAimedChara(start, frameTestVec(0, 0, -1), 650.0f), &behind);
    EXPECT_EQ(npc.findAimedChara(frameTestVec(0, 150, -100), dir, 650.0f), &farther);
}

TEST_F(FrameTestNpc, BreathPlaysByClassAndStopsAboveHalfVitality) {
    EXPECT_EQ(uNpc::getBreathSound(0x80011000u, true), 57);
    EXPECT_EQ(uNpc::getBreathSound(0x80011070u, false), 156);
    EXPECT_EQ(uNpc::getBreathSound(0x800111a0u, true), 32);
    EXPECT_EQ(uNpc::getBreathSound(0x80021000u, true), -1);

    uNpc* dorran = makeChara<uNpc>(0x80011000u);
    ASSERT_NE(dorran, nullptr);
    for (uNpc* u : {&npc, dorran}) {
        frameTestOneSecondFrames(*u);
        u->setMaxVitality(1000.0f);
        u->setVitality(300.0f);
        u->mHealthStatus = 1;
        u->mBreathTimer.set(0.5f, true);
        for (int i = 0; i < 3; ++i) u->applyMove();
        EXPECT_TRUE(u->mBreathTimer.isActive());
        EXPECT_FALSE(u->mBreathTimer.isFinished());  // restarted each time it ran out
    }
    EXPECT_EQ(npc.mBreathPlayCount, 0u);  // not in the table: silent
    EXPECT_EQ(dorran->mBreathPlayCount, 3u);
    dorran->setVitality(501.0f);
    dorran->applyMove();
    EXPECT_EQ(dorran->mBreathPlayCount, 4u);  // plays in the frame it stops
    EXPECT_FALSE(dorran->mBreathTimer.isActive());
    delete dorran;
}

TEST_F(FrameTestNpc, AimCameraRequestsByNibbleAndStance) {
    const struct {
        s32 status;
        u32 kind;
        s32 number;
    } rows[] = {{0, 0, 0}, {0, 1, 1}, {0, 2, 1}, {5, 1, 49}, {6, 0, 80}, {7, 2, 81}, {9, 1, 1}, {0, 3, -1}};
    for (const auto& r : rows) {
        npc.mActiveStatus = r.status;
        EXPECT_EQ(npc.getAimCameraNumber(r.kind), r.number) << r.status << "/" << r.kind;
    }
    npc.mActiveStatus = 0;
    // High nibble 0 changes nothing beyond the once-only "no extra pitch" bit.
    npc.mPlayerFlag |= 0x4000;
    npc.mWaistRotate[0] = 0.3f;
    npc.requestAimCamera(0x0001);
    EXPECT_TRUE(npc.mPlayerFlag & 0x4000);
    EXPECT_FLOAT_EQ(npc.mWaistRotate[0], 0.3f);
    // An aim request resets the waist pitch to the pending one and clears the flags.
    npc.mPendingAimOffset[0] = 0.2f;
    npc.requestAimCamera(0x2001);
    EXPECT_FALSE(npc.mPlayerFlag & 0x4000);
    EXPECT_FALSE(npc.mControlFlag & 0x8000);
    EXPECT_FLOAT_EQ(npc.mWaistRotate[0], 0.2f);
    EXPECT_FLOAT_EQ(npc.mPendingAimOffset[0], 0.0f);
}

TEST_F(FrameTestNpc, FollowInfoAnswersForTheCharacter) {
    cCameraFollowInfo* info = npc.getFollowInfo();
    npc.mActiveStatus = 4;
    npc.mLowerStatus = 2;
    EXPECT_EQ(info->getActiveStatus(), 4u);
    EXPECT_EQ(info->getLowerStatus(), 2u);
    EXPECT_EQ(info->isFemale(), npc.isFemale());
    EXPECT_FALSE(info->isWaistEngaged());  // no model: the waist control is not attached
}

TEST_F(FrameTestNpc, PlayersClassifiedBySerialAndFlag) {
    auto live = [](u32 id, u32 serial) {
        uPlayer* p = makeChara<uPlayer>(id);
        p->mSerialID = serial;
        p->setState(cUnit::STATE_ACTIVE);
        return p;
    };
    uPlayer* self = live(0x80011000u, sPlayer::getSelfSerialId());
    uPlayer* partner = live(0x80011010u, 41);
    uPlayer* flagged = live(0x80011020u, 42);
    flagged->mPlayerFlag |= uNpc::PF_NOT_PARTNER;
    uPlayer* dead = live(0x80011030u, 43);
    dead->setState(cUnit::STATE_DYING);
    sPlayer::PlayerClasses roles;
    world.mPlayers.classifyPlayers(&roles);
    EXPECT_EQ(roles.self, self);
    EXPECT_EQ(roles.partner, partner);
    EXPECT_EQ(roles.flagged, flagged);
    // Nobody stands at the partner's spot in a move action: the action is free.
    EXPECT_TRUE(self->isTerrainActionFree(8, partner->mPos));
    for (uPlayer* p : {self, partner, flagged, dead}) delete p;
}

TEST_F(FrameTestNpc, PadMessageThroughTheProcedureDrivesTheCopy) {
    uPlayer* copy = makeChara<uPlayer>(0x80011010u);
    copy->mSerialID = 5;
    copy->setThinkMode(uCharaBase::THINK_NET);
    cPlayerSyncProcedure procedure(copy);
    cPlayerPadSyncData pad;
    pad.mMoveAnalog[0] = -0.5f;
    pad.mAimAnalog[1] = 0.25f;
    pad.mIsAim = true;
    EXPECT_TRUE(procedure.onReceive(&pad, 1, 0));
    EXPECT_FLOAT_EQ(copy->mMoveAnalog[0], -0.5f);
    EXPECT_FLOAT_EQ(copy->mAimAnalog[1], 0.25f);
    EXPECT_TRUE(copy->mIsAim_Net);
    // A pad with a non-finite stick leaves the copy as it was.
    pad.mMoveAnalog[0] = NAN;
    pad.mIsAim = false;
    procedure.onReceive(&pad, 1, 0);
    EXPECT_FLOAT_EQ(copy->mMoveAnalog[0], -0.5f);
    EXPECT_TRUE(copy->mIsAim_Net);
    delete copy;
}

TEST_F(FrameTestNpc, SwimMoveIntegratesWholeAndPartialSteps) {
    npc.flag |= uNpc::FLAG_UNDER_WATER;
    npc.setSwimVelocity(frameTestVec(0, 0, 10), nullptr);
    const struct {
        f32 delta;
        f32 advance;
    } rows[] = {{2.5f, 25.0f}, {1.0f, 10.0f}, {0.5f, 5.0f}};
    for (const auto& r : rows) {
        npc.mDeltaTime = r.delta;
        const f32 z = npc.mPos.z;
        npc.applyMove();
        EXPECT_NEAR(npc.mPos.z - z, r.advance, 1e-4f) << r.delta;
    }
    // Pitched down by the waist, the same stroke dives.
    npc.mDeltaTime = 1.0f;
    npc.mWaistRotate[0] = 0.5f;
    const KzVector3 before = npc.mPos;
    npc.applyMove();
    EXPECT_NEAR((npc.mPos - before).length(), 10.0f, 1e-3f);
    EXPECT_NEAR(std::fabs(npc.mPos.y - before.y), 10.0f * std::sin(0.5f), 1e-3f);
}

TEST_F(FrameTestNpc, PostMoveFlagsFollowInvincibilityAndMotionEnd) {
    npc.mInvincibleCount = 1;
    npc.applyMove();
    EXPECT_TRUE(npc.flag & 0x2);
    npc.mInvincibleCount = 0;
    npc.applyMove();
    EXPECT_FALSE(npc.flag & 0x2);
    npc.setInvincibleTime(5.0f, false);
    npc.applyMove();
    EXPECT_TRUE(npc.flag & 0x2);

    // A dying player's motion end marks bit 31; an AI partner's never does.
    npc.flag |= 0x1;
    npc.mModelStatus |= 1u << 27;
    npc.applyMove();
    EXPECT_TRUE(npc.flag & 0x80000000u);
    npc.flag &= ~0x80000000u;
    npc.setThinkMode(uCharaBase::THINK_AI);
    npc.applyMove();
    EXPECT_FALSE(npc.flag & 0x80000000u);
}

TEST_F(FrameTestNpc, CopyIdleTimerRestartsWhileTheUpperBodyWorks) {
    frameTestOneSecondFrames(npc);
    npc.mCopyIdleTimer.set(3.0f, true);
    npc.mUpperStatus = 2;
    for (int i = 0; i < 5; ++i) npc.applyMove();
    EXPECT_FLOAT_EQ(npc.mCopyIdleTimer.getRemaining(), 60.0f);
    npc.mUpperStatus = 0;
    npc.mCopyIdleTimer.set(2.5f, true);
    for (int i = 0; i < 3; ++i) npc.applyMove();
    EXPECT_TRUE(npc.mCopyIdleTimer.isFinished());
}

TEST_F(FrameTestNpc, MotionChangeOutsideTheLayersChangesNothing) {
    npc.setBlendNum(2);
    npc.mPlayerFlag |= 0x4 | 0x8;
    npc.mControlFlag |= 0x40000;
    npc.mCameraMotionCut = true;
    EXPECT_FALSE(npc.setMotion(2, 0x100, 0.0f, 0.0f, 1.0f, 0));
    EXPECT_EQ(npc.mPlayerFlag & 0xCu, 0xCu);
    EXPECT_TRUE(npc.mControlFlag & 0x40000);
    EXPECT_TRUE(npc.mCameraMotionCut);
    // Inside them: the camera-motion marks end and the motion wait starts.
    npc.setMotion(0, 0x100, 0.0f, 0.0f, 1.0f, 0);
    EXPECT_EQ(npc.mPlayerFlag & 0xCu, 0u);
    EXPECT_FALSE(npc.mControlFlag & 0x40000);
    EXPECT_FALSE(npc.mCameraMotionCut);
    EXPECT_TRUE(npc.mMotionWaitTimer.isActive());
}

TEST_F(FrameTestNpc, CopyEmotionsWaitForTheCoolDown) {
    uPlayer* copy = makeChara<uPlayer>(0x80011010u);
    copy->mSerialID = 6;
    copy->setThinkMode(uCharaBase::THINK_NET);
    cPlayerSyncProcedure procedure(copy);
    cPlayerEmotionSyncData emotion;
    emotion.mType = 2;
    EXPECT_TRUE(procedure.onReceive(&emotion, 1, 0));
    EXPECT_FLOAT_EQ(copy->mEmoteCooldownTimer.getRemaining(), 0.3f);
    copy->mEmoteCooldownTimer.tiny_timer::update(0.1f);
    procedure.onReceive(&emotion, 1, 0);  // inside the cool-down: ignored
    EXPECT_NEAR(copy->mEmoteCooldownTimer.getRemaining(), 0.2f, 1e-5f);
    copy->mEmoteCooldownTimer.tiny_timer::update(0.3f);
    emotion.mType = 9;  // an unknown call-out has no voice
    procedure.onReceive(&emotion, 1, 0);
    EXPECT_FLOAT_EQ(copy->mEmoteCooldownTimer.getRemaining(), 0.3f);
    EXPECT_EQ(copy->mEmotionVoiceNo, -1);
    delete copy;
}

// A camera that takes any number it is asked for (no settings resource).
class FrameTestCameraKind : public cCameraBase {
public:
    explicit FrameTestCameraKind(uCameraManage* owner) : cCameraBase(ID_TPS, owner) {}
    rCameraBase* getResource() override { return nullptr; }
    void setCameraNo(s32 no) override { mAsked = no; }
    s32 mAsked = 0;
};

// This machine's camera manager with that camera in use.
class FrameTestCamera : public FrameTestNpc {
protected:
    void SetUp() override {
        FrameTestNpc::SetUp();
        cameras.createCameraManages();
        manager = cameras.getSelfManage();
        camera = new FrameTestCameraKind(manager);
        manager->changeCamera(manager->addCamera(uCameraManage::CAM_TPS, camera));
        npc.mSerialID = sPlayer::getSelfSerialId();
    }
    s32 number() const { return camera->mAsked; }
    FrameTestCameraKind* camera = nullptr;
    sGameCamera cameras;
    uCameraManage* manager = nullptr;
};

TEST_F(FrameTestCamera, StanceCamerasAndTheirLocks) {
    ASSERT_EQ(npc.getCameraManage(), manager);
    const struct {
        s32 status;
        s32 number;
    } rows[] = {{3, 33}, {4, 41}, {5, 49}, {6, 81}, {0, 0}};
    for (const auto& r : rows) {
        npc.changeCameraByStatus(r.status, false);
        EXPECT_EQ(number(), r.number) << r.status;
    }
    // An event keeps the camera unless forced; a locked camera never moves.
    npc.mPlayerFlag |= 0x2;
    npc.changeCameraByStatus(4, false);
    EXPECT_EQ(number(), 0);
    npc.changeCameraByStatus(4, true);
    EXPECT_EQ(number(), 41);
    npc.mPlayerFlag |= 0x80000;
    npc.changeCameraByStatus(3, true);
    EXPECT_EQ(number(), 41);
}

TEST_F(FrameTestCamera, ChasersUnderWaterSwitchTheCamera) {
    cUnit a, b;
    npc.mActiveStatus = 4;
    npc.addChaser(&a);
    npc.addChaser(&b);
    EXPECT_EQ(number(), 42);
    npc.removeChaser(&a);
    EXPECT_EQ(number(), 42);
    npc.removeChaser(&b);
    EXPECT_EQ(number(), 41);
    // On land the last chaser leaving changes nothing.
    npc.changeCameraByStatus(0, false);
    npc.mActiveStatus = 0;
    npc.addChaser(&a);
    npc.removeChaser(&a);
    EXPECT_EQ(number(), 0);
    EXPECT_EQ(npc.getChaserNum(), 0u);
}

TEST_F(FrameTestCamera, AimRequestAsksTheStanceCameraUnlessLocked) {
    npc.mActiveStatus = 5;
    npc.requestAimCamera(0x2001);
    EXPECT_EQ(number(), 49);
    EXPECT_FALSE(manager->isFlag(uCameraManage::FLAG_BASE_PITCH));  // aiming leaves the base pitch
    npc.mActiveStatus = 0;
    npc.requestAimCamera(0x2000);
    EXPECT_EQ(number(), 0);
    EXPECT_TRUE(manager->isFlag(uCameraManage::FLAG_BASE_PITCH));
    npc.mPlayerFlag |= 0x80000;  // an event holds the camera
    npc.requestAimCamera(0x2002);
    EXPECT_EQ(number(), 0);
}

TEST(FrameTestShot, PelletsTiltByTheirConeAroundTheBeam) {
    const KzVector3 dir = frameTestVec(0, 0, 1);
    // Four pellets, spread 5, no random part: cone 15 degrees; pellet i sits
    // at 45 + 90 i - 18 degrees around the beam.
    for (s32 i = 0; i < 4; ++i) {
        const KzVector3 p = uNpc::calcPelletDirection(dir, i, 4, 5.0f, 0, 0);
        const f32 a = (45.0f + 90.0f * static_cast<f32>(i) - 18.0f) * 0.017453292f;
        const f32 tilt = (std::fabs(std::sin(a) * 0.7f) + 0.1f) * 15.0f * 0.017453292f;
        EXPECT_NEAR(p.length(), 1.0f, 1e-5f);
        EXPECT_NEAR(std::acos(p.dot(dir)), tilt, 1e-4f) << i;
        EXPECT_NEAR(std::atan2(p.y, p.x), std::atan2(std::sin(a), std::cos(a)), 1e-3f) << i;
    }
    // The random words widen the cone by up to 3 degrees and turn it by -18..18.
    const KzVector3 wide = uNpc::calcPelletDirection(dir, 0, 1, 0.0f, 3, 36);
    const f32 a = (180.0f + 18.0f) * 0.017453292f;
    EXPECT_NEAR(std::acos(wide.dot(dir)), (std::fabs(std::sin(a) * 0.7f) + 0.1f) * 13.0f * 0.017453292f, 1e-4f);
    // No pellets: the beam itself.
    EXPECT_FLOAT_EQ(uNpc::calcPelletDirection(dir, 0, 0, 5.0f, 1, 1).z, 1.0f);
}

TEST(FrameTestShot, RecordAndPadPatternByFamily) {
    const struct {
        u32 family;
        s32 record, pattern;
    } rows[] = {{0x80050000u, -1, 11}, {0x80050100u, 8193, 6}, {0x80050200u, -1, 12}, {0x80050300u, 8192, 5},
                {0x80050400u, -1, 23}, {0x80050500u, 8195, -1}, {0x80050600u, 8194, 7}, {0x80050900u, -1, -1}};
    for (const auto& r : rows) {
        EXPECT_EQ(uNpc::getShotRecordKind(r.family), r.record) << std::hex << r.family;
        EXPECT_EQ(uNpc::getShotVibration(r.family, 0), r.pattern) << std::hex << r.family;
        EXPECT_EQ(uNpc::getShotVibration(r.family, 1), 4);
    }
}

TEST_F(FrameTestNpc, NoWeaponInHandFiresNothing) {
    EXPECT_FALSE(npc.fireWeapon(0, false));
    EXPECT_EQ(npc.mPlayerFlag & 0x200000u, 0u);  // no rocket pitch hold either
}

TEST_F(FrameTestNpc, MotionTurnIsTakenBackUnderControlFlag80) {
    uPlayer* player = makeChara<uPlayer>(0x80011000u);
    const f32 half = 0.15f;  // a motion turn of 0.3 about Y
    player->mDeltaQuat = frameTestVec(0, std::sin(half), 0);
    player->mDeltaQuat.w = std::cos(half);
    player->setAngleY(1.0f);
    player->moveChara();
    EXPECT_NEAR(player->getAngle().y, 1.0f, 1e-5f);  // without the flag nothing changes
    player->mControlFlag |= 0x80;
    player->moveChara();
    EXPECT_NEAR(player->getAngle().y, 0.7f, 1e-4f);
    player->mDeltaQuat = frameTestVec(0, 0, 0);
    player->mDeltaQuat.w = 1.0f;  // no turn: no change
    player->moveChara();
    EXPECT_NEAR(player->getAngle().y, 0.7f, 1e-4f);
    delete player;
}

// A sound zone that records where its listener was put.
class FrameTestZone : public uSoundZoneBase {
public:
    void setListenerPosition(const KzVector3& pos) override { mHeard = pos; }
    KzVector3 mHeard{-1.0f, -1.0f, -1.0f, 0.0f};
};

TEST_F(FrameTestNpc, LocalPlayerMovesTheSoundZoneListeners) {
    uPlayer* local = makeChara<uPlayer>(0x80011000u);
    local->mSerialID = sPlayer::getSelfSerialId();
    local->setState(cUnit::STATE_ACTIVE);
    local->mPos = frameTestVec(10, 20, 30);
    FrameTestZone zone;
    sUnit::getInstance()->addUnit(11, &zone, 1ull << 27);
    npc.mPos = frameTestVec(99, 0, 0);
    npc.updateState();  // not the local player
    EXPECT_FLOAT_EQ(zone.mHeard.x, -1.0f);
    local->updateState();
    EXPECT_FLOAT_EQ(zone.mHeard.x, 10.0f);
    EXPECT_FLOAT_EQ(zone.mHeard.z, 30.0f);
    sUnit::getInstance()->removeUnit(&zone);
    delete local;
}

TEST_F(FrameTestNpc, WaistControlsTakeThePitchAndTheFadedOneSwitchesOff) {
    auto* active = static_cast<uCnsWaistControl*>(npc.getOwned(uNpc::OWN_WAIST0));
    auto* other = static_cast<uCnsWaistControl*>(npc.getOwned(uNpc::OWN_WAIST1));
    ASSERT_NE(active, nullptr);
    ASSERT_NE(other, nullptr);
    npc.mWaistRotate[0] = 0.4f;
    other->mBlendWeight = other->mBlend = 0.5f;
    npc.applyMove();
    EXPECT_FLOAT_EQ(active->mRotateX, 0.4f);
    EXPECT_FLOAT_EQ(other->mRotateX, 0.4f);
    EXPECT_TRUE(other->mEnable);  // still blending
    other->mBlendWeight = other->mBlend = 0.0f;
    npc.applyMove();
    EXPECT_FLOAT_EQ(other->mRotateX, 0.0f);
    EXPECT_FALSE(other->mEnable);
    EXPECT_TRUE(active->mEnable);
}

TEST_F(FrameTestNpc, FallOutSendsPlayersToTheFallStateAndParksPartners) {
    struct {
        s32 think;
        u32 control;
        bool parked;
    } rows[] = {{uCharaBase::THINK_PAD, 0x4, false}, {uCharaBase::THINK_AI, 0x0, false}, {uCharaBase::THINK_AI, 0x4, true}};
    for (const auto& r : rows) {
        npc.setThinkMode(r.think);
        npc.mControlFlag = r.control;
        npc.flag = 0;
        npc.mPos = frameTestVec(1, 2, 3);
        npc.onFallOut();
        EXPECT_EQ(npc.mPos.y == -100000.0f, r.parked) << r.think << "/" << r.control;
        EXPECT_EQ((npc.flag & 0x80000000u) != 0, !r.parked) << r.think << "/" << r.control;
    }
}

TEST_F(FrameTestNpc, EludeWindowClosesWhenItsTimeIsUpUnlessTheElude) {
    frameTestOneSecondFrames(npc);
    npc.setEludeWindow(true);
    ASSERT_TRUE(npc.mPlayerFlag & uNpc::PF_ELUDE_WINDOW);
    npc.mLowerStatus = 3;  // the elude itself: the window waits
    npc.checkElude();
    EXPECT_TRUE(npc.mPlayerFlag & uNpc::PF_ELUDE_WINDOW);
    npc.mLowerStatus = 2;  // running forward holds it too
    npc.mMoveAnalog[1] = 1.0f;
    npc.checkElude();
    EXPECT_TRUE(npc.mPlayerFlag & uNpc::PF_ELUDE_WINDOW);
    npc.mMoveAnalog[1] = 0.0f;
    npc.checkElude();
    EXPECT_FALSE(npc.mPlayerFlag & uNpc::PF_ELUDE_WINDOW);
    EXPECT_TRUE(npc.mEludeCooldownTimer.isActive());
}

TEST_F(FrameTestNpc, GyroAimTurnsWithinTheStanceLimits) {
    sGamePad pad;
    KzPropertyList list;
    npc.createProperty(&list);
    KzProperty* on = list.findByName("IsGyroEmulation");
    KzProperty* speed = list.findByName("GyroEmulateSpeed");
    KzProperty* rot = list.findByName("GyroEmulateMatRot");
    ASSERT_TRUE(on && speed && rot);
    const KzVector3 zero = frameTestVec(0, 0, 0);
    const KzVector3 yawStep = frameTestVec(0, 0.1f, 0), pitchStep = frameTestVec(0.2f, 0, 0);
    npc.mIsAim_Net = true;
    npc.mPlayerFlag |= 0x4000;
    EXPECT_FALSE(npc.updateGyroAim());  // off by default
    on->setU8(1);
    speed->setVector(&yawStep);
    rot->setVector(&pitchStep);
    EXPECT_TRUE(npc.updateGyroAim());
    EXPECT_NEAR(npc.getAngle().y, 0.1f, 1e-4f);
    EXPECT_NEAR(npc.mWaistRotate[0], 0.3f, 1e-5f);
    // The same speed again is no step; under water the yaw is fixed anyway.
    EXPECT_TRUE(npc.updateGyroAim());
    EXPECT_NEAR(npc.getAngle().y, 0.1f, 1e-4f);
    npc.mActiveStatus = 4;
    npc.mUpdateActiveStatusBaseRotate = npc.getAngle().y;
    speed->setVector(&zero);
    npc.updateGyroAim();
    EXPECT_NEAR(npc.getAngle().y, 0.1f, 1e-4f);
    speed->setVector(&yawStep);
    npc.updateGyroAim();
    EXPECT_NEAR(npc.getAngle().y, 0.1f, 1e-4f);
    // Not aiming: no gyro.
    npc.mIsAim_Net = false;
    npc.mActiveStatus = 0;
    EXPECT_FALSE(npc.updateGyroAim());
    on->setU8(0);
    speed->setVector(&zero);
    rot->setVector(&zero);
}

TEST_F(FrameTestNpc, LeavingAnEventReturnsToTheStanceMove) {
    uPlayer* p = makeChara<uPlayer>(0x80011000u);
    p->setup();
    p->mPlayerFlag |= 0x2 | 0x800000;
    EXPECT_TRUE(p->enterEventWait());  // already in an event: nothing to do
    p->flag |= uCharaBase::FLAG_FROZEN;
    EXPECT_TRUE(p->leaveEventWait());
    EXPECT_FALSE(p->flag & uCharaBase::FLAG_FROZEN);
    EXPECT_EQ(p->getStateManager()->mNowStateID, 5);
    EXPECT_EQ(p->mUpperStatus, 4);
    EXPECT_FALSE(p->mPlayerFlag & 0x800000);
    EXPECT_TRUE(p->mSalveCooldownTimer.isActive());
    delete p;
}

TEST_F(FrameTestNpc, OnlyPartnersBecomeAiPartners) {
    npc.makeAiPartner();  // a pad-driven player is left alone
    EXPECT_EQ(npc.mControlFlag & 0x13cu, 0u);
    npc.setThinkMode(uCharaBase::THINK_AI);
    npc.makeAiPartner();
    EXPECT_EQ(npc.mControlFlag & 0x13cu, 0x13cu);
    EXPECT_TRUE(npc.mPlayerFlag & uNpc::PF_NOT_PARTNER);
    EXPECT_TRUE(npc.flag & 0x2000);
}

}  // namespace
}  // namespace player_test
