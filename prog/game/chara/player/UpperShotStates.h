#pragma once
// The shot states of the upper body: ChargeState holds a charge weapon while
// its charge builds, FireState fires one shot and decides whether the next
// follows at once (rapid fire, bursts), EmptyShotState is the click of a
// weapon with neither a round in the magazine nor a reserve.
//
// FireState::Param (14 stream bytes) and EmptyShotState::Param (4) travel
// with the change; on the partner's copy they put the waist pitch and the
// magazine in step with the shooter.
#include "prog/game/chara/player/UpperStateBase.h"
#include "prog/system/utility/tiny_timer.h"

namespace Upper {

class ChargeState : public UpperStateBase {
    KZ_DTI_DECLARE(ChargeState)
public:
    void start(uCharaBase* owner, s32 argument, PointerArgs* args) override;
    void thinkPad(uCharaBase* owner) override;
    void thinkCommon(uCharaBase* owner) override;
    void move(uCharaBase* owner) override;
    void end(uCharaBase* owner) override;

    bool mCharged = false;
    bool mCharging = false;
    bool mShot = false;
};

class FireState : public UpperStateBase {
    KZ_DTI_DECLARE(FireState)
public:
    class Param : public PointerArgs {
        KZ_DTI_DECLARE(Param)
    public:
        static constexpr u32 STREAM_SIZE = 14;
        // Waist pitch and magazine of the shooter now; the caller's charge and burst.
        static void build(Param* out, const uNpc* n, bool charge, bool burst);
        void createProperty(KzPropertyList* list) override;
        void write(KzStream* stream) const override;
        void read(KzStream* stream) override;

        f32 mWaistRot = 0.0f;
        s32 mGrenadeId = NO_CLASS;
        bool mIsCharge = false;
        bool mIsBurst = false;
        s32 mAmmoNum = 0;
    };

    // The waist kick in degrees of a shot of the weapon class: the campaign
    // column, or in co-op play the co-op one scaled by 1 + 0.01 x custom
    // parameter 18 of a weapon with custom parts (pass 0 without). 0 for a
    // class not in the table.
    static f32 getKickDegrees(u32 weaponClass, bool coop, f32 customParam18);
    // Settle lowered per frame at delta 1.0.
    static constexpr f32 SETTLE_RATE = 1.1428f;

    void start(uCharaBase* owner, s32 argument, PointerArgs* args) override;
    void thinkPad(uCharaBase* owner) override;
    void thinkAi(uCharaBase* owner) override;
    void thinkNet(uCharaBase* owner) override;
    void thinkCommon(uCharaBase* owner) override;
    void move(uCharaBase* owner) override;
    void end(uCharaBase* owner) override;

    bool mKeepsBody = false;
    bool mContinue = false;
    bool mMoved = false;
    bool mReloadWindow = false;
    bool mChangeWindow = false;
    bool mAimCamera = false;
    bool mScope = false;
    bool mScopeReturn = false;
    bool mDone = false;
    bool mEmpty = false;
    bool mBurst = false;
    bool mSendRepeats = true;
    cGameTimer mChargeSoundTimer{};
    f32 mSettle = 0.0f;

private:
    void think(uNpc* n, bool fire, bool reload, bool scanner);
    void repeatShot(uNpc* n);
};

class EmptyShotState : public UpperStateBase {
    KZ_DTI_DECLARE(EmptyShotState)
public:
    class Param : public PointerArgs {
        KZ_DTI_DECLARE(Param)
    public:
        static constexpr u32 STREAM_SIZE = 4;
        static void build(Param* out, const uNpc* n);
        void createProperty(KzPropertyList* list) override;
        void write(KzStream* stream) const override;
        void read(KzStream* stream) override;

        f32 mWaistRot = 0.0f;
    };

    void start(uCharaBase* owner, s32 argument, PointerArgs* args) override;
    void thinkPad(uCharaBase* owner) override;
    void thinkAi(uCharaBase* owner) override;
    void thinkNet(uCharaBase* owner) override;
    void thinkCommon(uCharaBase* owner) override;
    void move(uCharaBase* owner) override;
    void end(uCharaBase* owner) override;

    bool mKeepsBody = false;
    bool mContinue = false;
    bool mMoved = false;
    bool mReloadWindow = false;
    bool mChangeWindow = false;
    bool mAimCamera = false;
    bool mScope = false;
    bool mScopeReturn = false;
    bool mDone = false;
    bool mHold = true;

private:
    void think(uNpc* n, bool fire, bool reload);
};

}  // namespace Upper
