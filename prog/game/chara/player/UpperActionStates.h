#pragma once
// States that borrow the hands for a moment and give them back:
// AttackKnifeState takes the knife out of slot 10, slashes (turning to the
// nearest enemy in front when asked) and chains slashes while the knife
// input keeps coming; SubAttackState takes the grenade of slot 4 and throws
// it once at the throw motion's release point (or when it is cut short);
// EquipAccessoryState puts on or takes off the accessory of slot 13. After
// the knife and the throw the weapon held before comes back through
// ChangeWeaponState, or the wait when the hand was empty (slot 11).
//
// SubAttackState::Param (28 stream bytes) carries the thrower's sub-weapon,
// its stock, yaw, waist pitch and position to the partner's copy.
#include "prog/game/chara/player/UpperStateBase.h"
#include "engine/core/KzVector3.h"

namespace Upper {

class AttackKnifeState : public UpperStateBase {
    KZ_DTI_DECLARE(AttackKnifeState)
public:
    void start(uCharaBase* owner, s32 argument, PointerArgs* args) override;
    void thinkPad(uCharaBase* owner) override;
    void thinkCommon(uCharaBase* owner) override;
    void move(uCharaBase* owner) override;
    void end(uCharaBase* owner) override;

    bool mHandedOver = false;
    bool mAim = false;
    s32 mTargetSerial = -1;
    uCharaBase* mpTarget = nullptr;
    // The switch-parts set shown for the knife (its name key, 0 for none).
    s32 mPartsIndex = 0;
    s32 mArgument = 0;
};

class SubAttackState : public UpperStateBase {
    KZ_DTI_DECLARE(SubAttackState)
public:
    class Param : public PointerArgs {
        KZ_DTI_DECLARE(Param)
    public:
        static constexpr u32 STREAM_SIZE = 28;
        static void build(Param* out, const uNpc* n);
        void createProperty(KzPropertyList* list) override;
        void write(KzStream* stream) const override;
        void read(KzStream* stream) override;

        s32 mSubWeaponID = NO_CLASS;
        u32 mSubWeaponNum = 0;
        f32 mAngleY = 0.0f;
        f32 mAngleX = 0.0f;
        KzVector3 mPos{0.0f, 0.0f, 0.0f, 0.0f};
    };

    void start(uCharaBase* owner, s32 argument, PointerArgs* args) override;
    void thinkPad(uCharaBase* owner) override;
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
    bool mThrown = false;
    bool mReturnRequested = false;
    bool mLeft = false;
    s32 mThrowKind = 0;

private:
    // The throw, once: deferred to the post-move step from move, at once from end.
    void releaseThrow(uNpc* n, bool deferred);
};

class EquipAccessoryState : public UpperStateBase {
    KZ_DTI_DECLARE(EquipAccessoryState)
public:
    void start(uCharaBase* owner, s32 argument, PointerArgs* args) override;
    void thinkCommon(uCharaBase* owner) override;
    void move(uCharaBase* owner) override;
    void end(uCharaBase* owner) override;

    bool mPutOn = true;
    // Slot 13 held an item at entry (the state ends at once without one).
    bool mHadItem = false;
};

}  // namespace Upper
