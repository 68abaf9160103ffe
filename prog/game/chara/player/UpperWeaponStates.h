#pragma once
// ChangeWeaponState puts the weapon in hand away and takes out the one the
// item pack has been asked to equip; a change started while aiming brings
// the new weapon straight up into the aim and lets it fire from upper
// sequence bit 15 on. ReloadState plays the reload and moves the reserve
// into the magazine at the motion's reload point (bit 19); a reload cut
// short still fills the magazine when it ends. Both keep listening so that
// a shot, a slash or a throw can cut the motion short.
//
// ChangeWeaponState::Param (17 stream bytes) names the slot to equip and,
// inside a co-op session, the serial ids of the three main weapons, so that
// the partner's copy arranges its slots the same way.
#include "prog/game/chara/player/UpperStateBase.h"

namespace Upper {

class ChangeWeaponState : public UpperStateBase {
    KZ_DTI_DECLARE(ChangeWeaponState)
public:
    class Param : public PointerArgs {
        KZ_DTI_DECLARE(Param)
    public:
        static constexpr u32 STREAM_SIZE = 17;
        static constexpr u32 NO_SERIAL = 0xFFFFFFFFu;
        // The slot the item pack was asked for; the main slots' serial ids
        // only while a co-op session runs.
        static void build(Param* out, const uNpc* n);
        void createProperty(KzPropertyList* list) override;
        void write(KzStream* stream) const override;
        void read(KzStream* stream) override;

        u32 mEquipSlot = 0;
        bool mIsSyncSlot = true;
        u32 mSerialSlot[3] = {NO_SERIAL, NO_SERIAL, NO_SERIAL};
    };

    void start(uCharaBase* owner, s32 argument, PointerArgs* args) override;
    void thinkPad(uCharaBase* owner) override;
    void thinkNet(uCharaBase* owner) override;
    void thinkCommon(uCharaBase* owner) override;
    void move(uCharaBase* owner) override;
    void end(uCharaBase* owner) override;

    bool mAimingChange = false;
    bool mAimCamera = false;
    bool mResumeWindow = false;
    bool mFireWindow = false;
    bool mChangeWindow = false;
    bool mLateChangeWindow = false;
    bool mReloadWindow = false;
    bool mDrawn = false;
};

class ReloadState : public UpperStateBase {
    KZ_DTI_DECLARE(ReloadState)
public:
    void start(uCharaBase* owner, s32 argument, PointerArgs* args) override;
    void thinkPad(uCharaBase* owner) override;
    void thinkAi(uCharaBase* owner) override;
    void thinkNet(uCharaBase* owner) override;
    void thinkCommon(uCharaBase* owner) override;
    void move(uCharaBase* owner) override;
    void end(uCharaBase* owner) override;

    bool mAiming = false;
    bool mReloaded = false;
    bool mFireWindow = false;
    bool mChangeWindow = false;
    bool mLeaveWindow = false;

private:
    void think(uNpc* n, bool fire, bool loaded, bool leaveSteps, bool requests);
};

}  // namespace Upper
