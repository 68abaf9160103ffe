#pragma once
// The lower-body states in which the player gets back up or dies:
//
//   GetUp*State         after a blow (0.2 s of invincibility follow) and
//                       after the foot injury (back to the normal stance)
//   Dead*               the death on land, at the surface, under water or
//                       after being thrown down; each leads to DeadWaitState
//   DeadWaitState       holds a dead or downed player until revival or game
//                       over changes the state from outside
//   HelpedState         registered only; no table names it
//
// Every get-up and death state holds one invincibility count and the lower
// status 8 while it runs.
#include "engine/core/KzVector3.h"
#include "prog/game/chara/player/LowerStateBase.h"
#include "prog/system/utility/tiny_timer.h"

class KzStream;
class uNpc;

// Shared by the three get-up states.
class GetUpStateBase : public LowerStateBase {
    KZ_DTI_DECLARE(GetUpStateBase)
public:
    GetUpStateBase() : LowerStateBase(10, 0) {}

    void thinkNet(uCharaBase* owner) override;
    void move(uCharaBase* owner) override;
    void end(uCharaBase* owner) override;

protected:
    void startCommon(uNpc* player, u32 motion);
};

class GetUpBackwardState final : public GetUpStateBase {
    KZ_DTI_DECLARE(GetUpBackwardState)
public:
    void start(uCharaBase* owner, s32 argument, PointerArgs* args) override;
};

class GetUpForwardState final : public GetUpStateBase {
    KZ_DTI_DECLARE(GetUpForwardState)
public:
    void start(uCharaBase* owner, s32 argument, PointerArgs* args) override;
};

class GetUpFootInjury final : public GetUpStateBase {
    KZ_DTI_DECLARE(GetUpFootInjury)
public:
    void start(uCharaBase* owner, s32 argument, PointerArgs* args) override;
    void move(uCharaBase* owner) override;
    void end(uCharaBase* owner) override;

    // The camera request after the get-up has been made.
    u8 mIsCameraRequested = 0;
};

// The common start of every death, and the think that only an ended state
// moves on (to DeadWaitState): a branch request is never applied.
class DeadStateBase : public LowerStateBase {
    KZ_DTI_DECLARE(DeadStateBase)
public:
    DeadStateBase() : LowerStateBase(12, 100) {}

    void thinkCommon(uCharaBase* owner) override;
    void end(uCharaBase* owner) override;

protected:
    void startCommon(uNpc* player);
};

enum class DeadTag : s32 { Normal, LayOn, Burn, FootInjury, Helped };

constexpr u32 deadMotionOf(DeadTag tag) {
    switch (tag) {
        case DeadTag::Normal: return 0x31F;
        case DeadTag::LayOn: return 0xFFFF;
        case DeadTag::Burn: return 0xFFFF;
        case DeadTag::FootInjury: return 0x322;
        case DeadTag::Helped: return 0x57D;
    }
    return 0xFFFF;
}

class DeadSimpleStateBase : public DeadStateBase {
    KZ_DTI_DECLARE(DeadSimpleStateBase)
public:
    // The death motion (0xFFFF none: the state ends when the model reports
    // the layer ended).
    virtual u32 getDamageMotion() const = 0;

    void start(uCharaBase* owner, s32 argument, PointerArgs* args) override;
    void move(uCharaBase* owner) override;
};

template <DeadTag Tag>
class DeadSimpleState final : public DeadSimpleStateBase {
    KZ_DTI_DECLARE(DeadSimpleState)
public:
    u32 getDamageMotion() const override { return deadMotionOf(Tag); }
};

// Already lying after a blow: no motion, over on the next frame.
class DeadDownState final : public DeadStateBase {
    KZ_DTI_DECLARE(DeadDownState)
public:
    void start(uCharaBase* owner, s32 argument, PointerArgs* args) override;
    void move(uCharaBase* owner) override;
};

class DeadWaterSurface final : public DeadStateBase {
    KZ_DTI_DECLARE(DeadWaterSurface)
public:
    void start(uCharaBase* owner, s32 argument, PointerArgs* args) override;
    void move(uCharaBase* owner) override;
};

// Drowning: the waist pitch unwinds, the body sinks to the floor, lies down
// and, on a sloped floor, turns to lie along it.
class DeadUnderWater final : public DeadStateBase {
    KZ_DTI_DECLARE(DeadUnderWater)
public:
    void start(uCharaBase* owner, s32 argument, PointerArgs* args) override;
    void move(uCharaBase* owner) override;
    void end(uCharaBase* owner) override;

    // The weight of the target rotation at progress t of the turn to the
    // floor, and that of the start rotation (the polynomial slerp).
    static void slerpWeights(const KzVector3& from, const KzVector3& to, f32 t, f32* fromWeight, f32* toWeight);
    // The rotation whose up axis is `up` and whose forward axis is `forward`
    // made perpendicular to it, as a quaternion (x, y, z, w).
    static KzVector3 rotationFromUpForward(const KzVector3& up, const KzVector3& forward);

    f32 mSinkDistance = 0.0f;
    f32 mUnwindPitch = 0.0f;
    u32 mIsAlign = 0;
    KzVector3 mStartRotation{0.0f, 0.0f, 0.0f, 1.0f};
    KzVector3 mTargetRotation{0.0f, 0.0f, 0.0f, 1.0f};
};

class DeadWaitState final : public LowerStateBase {
    KZ_DTI_DECLARE(DeadWaitState)
public:
    // Seconds of the timer the revival and game-over handling read.
    static constexpr f32 WAIT_TIME = 2.0f;

    DeadWaitState() : LowerStateBase(12, 100) {}

    void start(uCharaBase* owner, s32 argument, PointerArgs* args) override;
    void move(uCharaBase* owner) override;
    void end(uCharaBase* owner) override;

    cGameTimer mTimer{};
};

class HelpedState final : public cCharaStateBase {
    KZ_DTI_DECLARE(HelpedState)
public:
    HelpedState() : cCharaStateBase(7, 0) {}
};
