#pragma once
// The player's dodges, item pick-ups and action techniques (lower-body
// indices 17 to 22 and 62 to 64):
//   EludeLeftState, EludeRightState, EludeTurnState   dodges, counted for the
//       campaign, followed by a short invincibility
//   PickUpState, PickUpStateWaterSurface, PickUpStateUnderWater
//       take the item named by an ActionCommandParam (its height above the
//       feet in the argument)
//   ChargeActionTechState, OstelChargeActionTechState  the charge of the
//       context melee move: the charge motion is scrubbed through its charge
//       window while the button is held
//   BlowActionTechState  the blow that follows, charged or not; a charged
//       blow that hits counts a technique
#include "engine/core/KzVector3.h"
#include "prog/game/chara/player/LowerStateBase.h"
#include "prog/system/utility/tiny_timer.h"

// The pointer arguments of a pick-up or a charge: the target's serial id and
// position. Stream form: serial id u32, then x, y, z f32 (16 bytes); a short
// record or a non-finite position is dropped whole.
class ActionCommandParam : public cCharaStateBase::PointerArgs {
    KZ_DTI_DECLARE(ActionCommandParam)
public:
    static constexpr u32 STREAM_SIZE = 16;
    ActionCommandParam() = default;
    ActionCommandParam(u32 serial, const KzVector3& position)
        : mTargetPosition(position.x, position.y, position.z, 0.0f), mTargetSerialID(serial) {}
    void createProperty(KzPropertyList* list) override;
    void write(KzStream* stream) const override;
    void read(KzStream* stream) override { readChecked(stream); }
    bool readChecked(KzStream* stream);

    KzVector3 mTargetPosition{0.0f, 0.0f, 0.0f, 0.0f};
    u32 mTargetSerialID = 0xFFFFFFFFu;
};

// ---- dodges ----

class EludeStateBase : public LowerStateBase {
    KZ_DTI_DECLARE(EludeStateBase)
public:
    static f32 sInvincibleTimeAfterElude;
    EludeStateBase() : LowerStateBase(4, 0) {}
    void createProperty(KzPropertyList* list) override;
    void start(uCharaBase* owner, s32 argument, PointerArgs* args) override;
    void thinkNet(uCharaBase* owner) override;
    void move(uCharaBase* owner) override;
    void end(uCharaBase* owner) override;

protected:
    virtual u32 getMotion() const = 0;
};

class EludeLeftState : public EludeStateBase {
    KZ_DTI_DECLARE(EludeLeftState)
protected:
    u32 getMotion() const override { return 101; }
};

class EludeRightState : public EludeStateBase {
    KZ_DTI_DECLARE(EludeRightState)
protected:
    u32 getMotion() const override { return 102; }
};

class EludeTurnState : public EludeStateBase {
    KZ_DTI_DECLARE(EludeTurnState)
protected:
    u32 getMotion() const override { return 103; }
};

// ---- pick-ups ----

class PickUpStateBase : public LowerStateBase {
    KZ_DTI_DECLARE(PickUpStateBase)
public:
    PickUpStateBase() : LowerStateBase(14, 0) {}
    void end(uCharaBase* owner) override;

    uCharaBase* getTarget() const { return mTarget; }
    bool canPickUp() const { return mCanPickUp != 0; }
    bool isTaken() const { return mTaken != 0; }

protected:
    // The set-up every pick-up starts with: the target by serial id (items
    // and weapons only) and whether the player can take it.
    void setupTarget(uNpc* p, PointerArgs* args);
    // Steps 2 of every possible pick-up: whole-body hold.
    void holdBody(uNpc* p);
    // Hands the item over (the item decides what it gives).
    void take(uNpc* p);
    // The target vanished or is no longer alive: nothing left to take.
    void checkTargetGone();

    s32 mTargetSerialID = -1;
    uCharaBase* mTarget = nullptr;
    u8 mTaken = 0;
    u8 mCanPickUp = 1;
    u8 mPromptOpen = 0;
    u8 mHeld = 0;
};

class PickUpState : public PickUpStateBase {
    KZ_DTI_DECLARE(PickUpState)
public:
    void start(uCharaBase* owner, s32 argument, PointerArgs* args) override;
    void thinkNet(uCharaBase* owner) override;
    void move(uCharaBase* owner) override;

private:
    cGameTimer mCountdown{};
};

class PickUpStateWaterSurface : public PickUpStateBase {
    KZ_DTI_DECLARE(PickUpStateWaterSurface)
public:
    void start(uCharaBase* owner, s32 argument, PointerArgs* args) override;
    void move(uCharaBase* owner) override;
};

class PickUpStateUnderWater : public PickUpStateBase {
    KZ_DTI_DECLARE(PickUpStateUnderWater)
public:
    void start(uCharaBase* owner, s32 argument, PointerArgs* args) override;
    void move(uCharaBase* owner) override;
};

// ---- action techniques ----

class ChargeActionTechStateBase : public LowerStateBase {
    KZ_DTI_DECLARE(ChargeActionTechStateBase)
public:
    ChargeActionTechStateBase() : LowerStateBase(5, 0) {}
    void start(uCharaBase* owner, s32 argument, PointerArgs* args) override;
    void end(uCharaBase* owner) override;
    // The charge window of a motion: the first sequence segment of track 0
    // with bit 0x200000, from the frames before it to its end (0, 0 when the
    // motion has none).
    static void findChargeWindow(const uNpc* p, u32 motion, f32* start, f32* end);
};

class ChargeActionTechState : public ChargeActionTechStateBase {
    KZ_DTI_DECLARE(ChargeActionTechState)
public:
    void start(uCharaBase* owner, s32 argument, PointerArgs* args) override;
    void thinkPad(uCharaBase* owner) override;
    void thinkAi(uCharaBase* owner) override;
    void thinkCommon(uCharaBase* owner) override;
    void move(uCharaBase* owner) override;
    void end(uCharaBase* owner) override;

    f32 getWindowStart() const { return mWindowStart; }
    f32 getWindowEnd() const { return mWindowEnd; }

private:
    f32 mWindowStart = 0.0f;
    f32 mWindowEnd = 0.0f;
    cGameTimer mChargeTimer{};
    cGameTimer mAiTimer{};
    s32 mTargetSerialID = -1;
    u8 mArgument = 0;
};

class OstelChargeActionTechState : public ChargeActionTechStateBase {
    KZ_DTI_DECLARE(OstelChargeActionTechState)
public:
    void start(uCharaBase* owner, s32 argument, PointerArgs* args) override;
    void thinkPad(uCharaBase* owner) override;
    void thinkAi(uCharaBase* owner) override;
    void thinkCommon(uCharaBase* owner) override;
    void move(uCharaBase* owner) override;
    void end(uCharaBase* owner) override;

private:
    cGameTimer mAiTimer{};
    u8 mCharged = 0;
    u8 mFailed = 0;
    u8 mArgument = 0;
};

class BlowActionTechState : public LowerStateBase {
    KZ_DTI_DECLARE(BlowActionTechState)
public:
    // What the charge hands the blow. Stream form: one byte isCharged, the
    // frame as u32 (truncated toward zero), the target serial id u32 (9
    // bytes); a short record is dropped whole.
    class Args : public cCharaStateBase::PointerArgs {
        KZ_DTI_DECLARE(Args)
    public:
        static constexpr u32 STREAM_SIZE = 9;
        void createProperty(KzPropertyList* list) override;
        void write(KzStream* stream) const override;
        void read(KzStream* stream) override;
        bool isCharged = false;
        f32 motionFrame = 0.0f;
        u32 targetSerialID = 0xFFFFFFFFu;
    };

    BlowActionTechState() : LowerStateBase(5, 0) {}
    void start(uCharaBase* owner, s32 argument, PointerArgs* args) override;
    void thinkNet(uCharaBase* owner) override;
    void move(uCharaBase* owner) override;
    void end(uCharaBase* owner) override;

    bool isCharged() const { return mCharged != 0; }
    bool isTracking() const { return mTracking != 0; }

private:
    void countTechnique(uNpc* p);

    s32 mTracking = 0;
    s32 mTargetSerialID = -1;
    u8 mCharged = 0;
    KzVector3 mBlowStart{0.0f, 0.0f, 0.0f, 0.0f};
    KzVector3 mOffset{0.0f, 0.0f, 0.0f, 0.0f};
    u8 mCountingArmed = 0;
    u8 mCountingEventSeen = 0;
    u8 mHitSeen = 0;
    u8 mCoopCounting = 0;
};
