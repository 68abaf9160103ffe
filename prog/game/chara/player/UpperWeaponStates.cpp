#include "prog/game/chara/player/UpperWeaponStates.h"

#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "prog/game/chara/cCharaNet.h"
#include "prog/game/chara/cCharaStateManager.h"
#include "prog/game/chara/player/UpperActionStates.h"
#include "prog/game/chara/player/UpperShotStates.h"
#include "prog/game/chara/player/uPlayer.h"

KZ_DTI_DEFINE_NAMED(Upper::ChangeWeaponState, "Upper::ChangeWeaponState", Upper::UpperStateBase, 0, 0, true);
KZ_DTI_DEFINE_NAMED(Upper::ReloadState, "Upper::ReloadState", Upper::UpperStateBase, 0, 0, true);
KZ_DTI_DEFINE_NAMED(Upper::ChangeWeaponState::Param, "Upper::ChangeWeaponState::Param",
                    cCharaStateBase::PointerArgs, 0, 0, true);

namespace Upper {

namespace {
// The lower-body state that turns the character about; a reload does not
// leave for the wait while it runs.
constexpr s32 kUpperWeaponAboutFace = 6;

bool upperWeaponLowerAboutFace(const uNpc* n) {
    const cCharaStateManager* lower = n->getStateManager();
    return lower && lower->mNowStateID == kUpperWeaponAboutFace;
}
}  // namespace

// ---- parameters -------------------------------------------------------------------------

void ChangeWeaponState::Param::build(Param* out, const uNpc*) {
    // The slot asked of the item pack, and the serial ids of its main slots,
    // come from the item pack; without one slot 0 and no serial ids.
    out->mEquipSlot = 0;
    out->mIsSyncSlot = chara_net::isInSession();
    for (u32& s : out->mSerialSlot) s = NO_SERIAL;
}

void ChangeWeaponState::Param::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    list->add(KzProperty::field("equipSlot", 0, this, &mEquipSlot));
    list->add(KzProperty::field("isSyncSlot", 0, this, &mIsSyncSlot));
    list->add(KzProperty::field("serialSlot1", 0, this, &mSerialSlot[0]));
    list->add(KzProperty::field("serialSlot2", 0, this, &mSerialSlot[1]));
    list->add(KzProperty::field("serialSlot3", 0, this, &mSerialSlot[2]));
}

void ChangeWeaponState::Param::write(KzStream* stream) const {
    KzBufferedWriter w(stream);
    w.writeU32(mEquipSlot);
    w.writeU8(mIsSyncSlot ? 1 : 0);
    for (u32 s : mSerialSlot) w.writeU32(s);
}

void ChangeWeaponState::Param::read(KzStream* stream) {
    KzBufferedReader r(stream);
    mEquipSlot = r.readU32();
    mIsSyncSlot = r.readU8() != 0;
    for (u32& s : mSerialSlot) s = r.readU32();
}

// ---- ChangeWeaponState ------------------------------------------------------------------

void ChangeWeaponState::start(uCharaBase* owner, s32 argument, PointerArgs*) {
    uNpc* n = npcOf(owner);
    if (!n) return;
    // With parameters the item pack first takes the partner's slot order
    // (a copy in a session with isSyncSlot) and is asked for equipSlot.
    n->setUpperStatus(2, false);
    n->suspendNeckControl(0.2f);
    if (isScopeWeapon(n)) n->closeScopeView();
    playBody(n, n->getAimMotionBank() | 0x6Eu, 10.0f, 0.0f, 1.0f, 4);
    playUpper(n, upperMotion(n, 0x56E), 10.0f, 0.0f, 1.0f, 5);
    setUpperBlend(n, 1.0f);
    mAimingChange = mAimCamera = mResumeWindow = mFireWindow = false;
    mChangeWindow = mLateChangeWindow = mReloadWindow = mDrawn = false;
    if (argument == 1) {
        n->requestAimCamera(0x3002);
        mAimingChange = true;
        mAimCamera = true;
        // The waist and body turn between a scope weapon and one without
        // needs both slots' items (item pack).
    }
    // The new weapon brings its own waist control.
    n->switchWaistControl();
}

void ChangeWeaponState::thinkPad(uCharaBase* owner) {
    uNpc* n = npcOf(owner);
    if (!n) return;
    const bool aimOk = n->isAimEnable(false) && isAimInput(n);
    if (!aimOk) {
        if (mAimCamera) {
            mAimCamera = false;
            n->requestAimCamera(0x1000);
        }
    } else if (mResumeWindow && !mAimingChange) {
        setBranch(0);
    }
    bool selectStep = true;
    if (!mAimingChange) {
        if (mReloadWindow && isReloadTriggered(n) && n->isReloadEnable()) {
            setBranch(5);
            setProcess(0);
        }
    } else if (mFireWindow && mAimCamera && isFireHeld(n)) {
        const bool outOfAmmo = isOutOfAmmo(n);
        if (!n->isShotEnable() && !outOfAmmo) {
            if (n->isReloadEnable()) {
                setBranch(5);
                setProcess(0);
            }
        } else if (!n->isShotLocked()) {
            n->requestAimCamera(0x1001);
            if (isChargeWeapon(n)) {
                setBranch(3);
            } else {
                setBranch(outOfAmmo ? 2 : 1);
            }
        }
        selectStep = false;
    }
    if (selectStep && (mChangeWindow || (!mAimingChange && mLateChangeWindow)) && n->mUpperStateWork != 0)
        setBranch(8);
    if (isSubWeaponTriggered(n) && n->isSubWeaponEnable()) {
        setBranch(7);
    } else if (isKnifeTriggered(n) && n->isKnifeEnable(true)) {
        setBranch(6);
    }
}

void ChangeWeaponState::thinkNet(uCharaBase* owner) {
    uNpc* n = npcOf(owner);
    if (n && !isAimingNow(n) && mAimCamera) {
        mAimCamera = false;
        n->requestAimCamera(0x1000);
    }
}

void ChangeWeaponState::thinkCommon(uCharaBase* owner) {
    uNpc* n = npcOf(owner);
    if (!n) return;
    switch (getBranch()) {
        case 0: changeUpper(n, STATE_WAIT, 1); break;
        case 1: {
            FireState::Param p;
            FireState::Param::build(&p, n, false, false);
            changeUpper(n, STATE_FIRE, 0, &p);
            break;
        }
        case 2: {
            EmptyShotState::Param p;
            EmptyShotState::Param::build(&p, n);
            changeUpper(n, STATE_EMPTY_SHOT, 0, &p);
            break;
        }
        case 3: changeUpper(n, STATE_AIM, mAimingChange && n->mActiveStatus != 5 ? 1 : 0); break;
        case 4: {
            Param p;
            Param::build(&p, n);
            changeUpper(n, STATE_CHANGE_WEAPON, mAimCamera ? 1 : 0, &p);
            break;
        }
        case 5: changeUpper(n, STATE_RELOAD, 0); break;
        case 6: changeUpper(n, STATE_ATTACK_KNIFE, mAimCamera ? 0 : 1); break;
        case 7: {
            SubAttackState::Param p;
            SubAttackState::Param::build(&p, n);
            changeUpper(n, STATE_SUB_ATTACK, mAimCamera ? 0 : 1, &p);
            break;
        }
        case 8: changeUpper(n, STATE_EQUIP_ACCESSORY, 0); break;
        default: break;
    }
}

void ChangeWeaponState::move(uCharaBase* owner) {
    uNpc* n = npcOf(owner);
    if (!n) return;
    if (isUpperEnded(n)) {
        setBranch(n->isAimEnable(false) && mAimCamera ? 3 : 0);
        return;
    }
    const u32 seq = getUpperSequence(n, 1);
    if (seq & 0x8000) {
        if (mAimingChange && mAimCamera) {
            // The new weapon comes up into the aim and may fire from here on.
            if (!mDrawn) n->closeScopeView();
            mDrawn = true;
            mFireWindow = true;
            playBody(n, n->getAimMotionBank() | 0x65u, 10.0f, 0.0f, 1.0f, 4);
            playUpper(n, upperMotion(n, 0x565), 10.0f, 5.0f, uNpc::getAimMotionSpeed(), 5);
            n->requestAimCamera(0x1001);
        }
        mChangeWindow = true;
    }
    if ((seq & 0x20000) && !mDrawn) {
        n->closeScopeView();
        mDrawn = true;
    }
    if (seq & 0x10000) mResumeWindow = true;
    if (seq & 0x4000) mReloadWindow = true;
    if (seq & 0x2000) mLateChangeWindow = true;
}

void ChangeWeaponState::end(uCharaBase* owner) {
    uNpc* n = npcOf(owner);
    if (!n) return;
    n->setUpperStatus(4, false);
    n->resumeNeckControl(0.2f);
    n->resetUpperMotion(true);
    if (!mDrawn && isScopeWeapon(n)) n->closeScopeView();
}

// ---- ReloadState ------------------------------------------------------------------------

void ReloadState::start(uCharaBase* owner, s32, PointerArgs*) {
    uNpc* n = npcOf(owner);
    if (!n) return;
    n->setUpperStatus(2, false);
    n->suspendNeckControl(0.2f);
    const f32 speed = getReloadSpeed(n);
    const f32 blend = isAimingNow(n) ? 0.0f : 10.0f;
    playUpper(n, upperMotion(n, 0x569), blend, 0.0f, speed, 5);
    playBody(n, upperMotion(n, 0x56A), blend, 0.0f, speed, 4);
    if (isAimingNow(n) || isScopeCameraRequested(n)) n->requestAimCamera(0x3002);
    mReloaded = mFireWindow = mChangeWindow = mLeaveWindow = false;
    mAiming = isAimingNow(n);
}

void ReloadState::think(uNpc* n, bool fire, bool loaded, bool leaveSteps, bool requests) {
    if (isAimingNow(n)) {
        if (!mAiming) {
            mAiming = true;
            if (requests) n->requestAimCamera(isScopeWeapon(n) ? 0x3002u : 0x1001u);
        }
        if (mFireWindow && fire && !n->isShotLocked()) {
            if (loaded) {
                if (requests) n->requestAimCamera(0x2001);
                if (isChargeWeapon(n)) {
                    setBranch(0);
                } else {
                    setBranch(isOutOfAmmo(n) ? 4 : 3);
                }
            } else if (n->isReloadEnable()) {
                setBranch(5);
                setProcess(0);
            }
        }
    } else {
        if (mAiming && requests) n->requestAimCamera(0x1000);
        mAiming = false;
        if (leaveSteps && mLeaveWindow && !upperWeaponLowerAboutFace(n)) {
            mLeaveWindow = false;
            setBranch(2);
        }
    }
    if (mChangeWindow && n->mUpperStateWork != 0) setBranch(7);
}

void ReloadState::thinkPad(uCharaBase* owner) {
    if (uNpc* n = npcOf(owner)) think(n, isFireHeld(n), n->isShotEnable(), true, true);
}

void ReloadState::thinkAi(uCharaBase* owner) {
    // A loaded magazine (item pack) stands for the shot query of the pad.
    if (uNpc* n = npcOf(owner)) think(n, (getAiRequests(n) & 1) != 0, getMagazineCount(n) > 0, false, false);
}

void ReloadState::thinkNet(uCharaBase* owner) {
    uNpc* n = npcOf(owner);
    if (!n || n->mIsAim_Net == mAiming) return;
    mAiming = n->mIsAim_Net;
    n->requestAimCamera(mAiming ? 0x1001u : 0x1000u);
}

void ReloadState::thinkCommon(uCharaBase* owner) {
    uNpc* n = npcOf(owner);
    if (!n) return;
    switch (getBranch()) {
        case 0: changeUpper(n, STATE_AIM, 1); break;
        case 1: changeUpper(n, STATE_ARGUS_AIM, mAiming ? 1 : 0); break;
        case 2: changeUpper(n, STATE_WAIT, 1); break;
        case 3: {
            FireState::Param p;
            FireState::Param::build(&p, n, false, false);
            changeUpper(n, STATE_FIRE, 0, &p);
            break;
        }
        case 4: {
            EmptyShotState::Param p;
            EmptyShotState::Param::build(&p, n);
            changeUpper(n, STATE_EMPTY_SHOT, 0, &p);
            break;
        }
        case 6: {
            ChangeWeaponState::Param p;
            ChangeWeaponState::Param::build(&p, n);
            changeUpper(n, STATE_CHANGE_WEAPON, mAiming ? 1 : 0, &p);
            break;
        }
        case 7: changeUpper(n, STATE_EQUIP_ACCESSORY, 0); break;
        default: break;  // branch 5 (fire without a loaded magazine) changes nothing
    }
}

void ReloadState::move(uCharaBase* owner) {
    uNpc* n = npcOf(owner);
    if (!n) return;
    if (isUpperEnded(n)) {
        if (n->isAimEnable(false) && mAiming) {
            n->requestAimCamera(0x2001);
            setBranch(0);
        } else if (!upperWeaponLowerAboutFace(n)) {
            setBranch(2);
        }
    } else {
        const u32 seq = getUpperSequence(n, 1);
        if ((seq & 0x80000) && !mReloaded) {
            // The item pack moves the reserve into the magazine here.
            mReloaded = true;
        }
        if (seq & 0x4) mFireWindow = true;
        if (seq & 0x2000) mChangeWindow = true;
        if (seq & 0x400) mLeaveWindow = true;
    }
    setUpperBlend(n, 1.0f);
}

void ReloadState::end(uCharaBase* owner) {
    uNpc* n = npcOf(owner);
    if (!n) return;
    // A reload cut short still fills the magazine (item pack).
    mReloaded = true;
    n->setUpperStatus(4, false);
    n->resumeNeckControl(0.2f);
    n->resetUpperMotion(true);
}

}  // namespace Upper
