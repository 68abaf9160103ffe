#include "prog/game/chara/player/UpperWaitStates.h"

#include <cmath>

#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "prog/game/chara/cCharaStateManager.h"
#include "prog/game/chara/player/UpperActionStates.h"
#include "prog/game/chara/player/UpperShotStates.h"
#include "prog/game/chara/player/UpperWeaponStates.h"
#include "prog/game/chara/player/uPlayer.h"
#include "prog/game/pad/sGamePad.h"

KZ_DTI_DEFINE_NAMED(Upper::FullMoveWaitState, "Upper::FullMoveWaitState", Upper::UpperStateBase, 0, 0, true);
KZ_DTI_DEFINE_NAMED(Upper::WaterMoveWaitState, "Upper::WaterMoveWaitState", Upper::UpperStateBase, 0, 0, true);
KZ_DTI_DEFINE_NAMED(Upper::WaitState, "Upper::WaitState", Upper::UpperStateBase, 0, 0, true);
KZ_DTI_DEFINE_NAMED(Upper::AimState, "Upper::AimState", Upper::UpperStateBase, 0, 0, true);
KZ_DTI_DEFINE_NAMED(Upper::ArgusAimState, "Upper::ArgusAimState", Upper::UpperStateBase, 0, 0, true);

namespace Upper {

namespace {
// The whole-body motion of the aim pose (0x405 at status 5 with a thrown weapon).
u32 upperWaitAimPoseBody(const uNpc* n, bool thrownWeapon) {
    return n->mActiveStatus == 5 && thrownWeapon ? 0x405u : (n->getAimMotionBank() | 4u);
}
}  // namespace

// ---- FullMoveWaitState ------------------------------------------------------------------

void FullMoveWaitState::start(uCharaBase*, s32, PointerArgs*) {
    setBranch(-1);
    // The laser sight goes off here once uPlayer::setLaserSight is in the program.
}

void FullMoveWaitState::thinkPad(uCharaBase* owner) {
    uNpc* n = npcOf(owner);
    sGamePad* pad = n ? padOf(n) : nullptr;
    if (!pad) return;
    const u32 seq = getBodySequence(n, 1);
    if ((seq & 0x4) && n->isAimEnable(false) && pad->isAimHold()) {
        setBranch(3);
    } else if ((seq & 0x4000) && n->isReloadEnable() && pad->isReloadTrigger()) {
        setBranch(9);
    }
    // At bit 13 a weapon selection (uPlayer::updateWeaponSelect) gives branch 8
    // once it is in the program.
}

void FullMoveWaitState::thinkAi(uCharaBase* owner) {
    uNpc* n = npcOf(owner);
    if (!n) return;
    const u32 seq = getBodySequence(n, 1);
    // The partner AI's aim query belongs to its think manager, absent so far.
    if ((seq & 0x4000) && n->isReloadEnable() && (getAiRequests(n) & 2)) setBranch(9);
}

void FullMoveWaitState::thinkCommon(uCharaBase* owner) {
    uNpc* n = npcOf(owner);
    if (!n) return;
    const s32 branch = getBranch();
    if (branch == -1) {
        if (n->mUpperStatus == 3) return;
        if (n->mActiveStatus == 3 || n->mActiveStatus == 4) {
            changeUpper(n, STATE_WATER_MOVE_WAIT, 0);
        } else {
            changeUpper(n, STATE_WAIT, 1);
        }
        return;
    }
    if (branch != 3 && branch != 8 && branch != 9) return;
    if (cCharaStateManager* lower = n->getStateManager(); lower && lower->getStateNum() > 5) lower->changeState(5, 0);
    if (branch == 3) {
        changeUpper(n, STATE_AIM, 0);
    } else if (branch == 8) {
        ChangeWeaponState::Param p;
        ChangeWeaponState::Param::build(&p, n);
        changeUpper(n, STATE_CHANGE_WEAPON, 0, &p);
    } else {
        changeUpper(n, STATE_RELOAD, 0);
    }
}

// ---- WaterMoveWaitState -----------------------------------------------------------------

void WaterMoveWaitState::start(uCharaBase*, s32, PointerArgs*) { setBranch(-1); }

void WaterMoveWaitState::thinkCommon(uCharaBase* owner) {
    uNpc* n = npcOf(owner);
    if (!n || getBranch() != -1) return;
    if (n->mActiveStatus != 3 && n->mActiveStatus != 4) changeUpper(n, STATE_WAIT, 0);
}

// ---- WaitState --------------------------------------------------------------------------

void WaitState::start(uCharaBase* owner, s32 argument, PointerArgs*) {
    uNpc* n = npcOf(owner);
    if (!n) return;
    // After an action that ended the camera blends back its own way.
    if (n->mActiveStatus != 3 && n->mActiveStatus != 4) n->requestAimCamera(argument == 1 ? 0x4000u : 0x1000u);
    // The laser sight goes off here once uPlayer::setLaserSight is in the program.
}

void WaitState::thinkPad(uCharaBase* owner) {
    uNpc* n = npcOf(owner);
    if (!n) return;
    const s32 branch = getBranch();
    if (branch != -1 && branch != 4 && branch != 5) return;
    if (n->mUpperStateWork != 0) {
        setBranch(6);
    } else if (n->isWeaponChangeEnable() && isSpentDisposable(n)) {
        setBranch(0);
    } else if (n->isAimEnable(false) && isAimInput(n)) {
        setBranch(1);
    } else if (n->isReloadEnable() && isReloadTriggered(n)) {
        setBranch(3);
    } else if (isSubWeaponTriggered(n) && n->isSubWeaponEnable()) {
        setBranch(5);
    } else if (isKnifeTriggered(n) && n->isKnifeEnable(true)) {
        setBranch(4);
    }
    // The scanner input (branch 2, before the aim) and a weapon selection
    // (branch 0, after it) join once uPlayer::isArgusInput and
    // uPlayer::updateWeaponSelect are in the program.
}

void WaitState::thinkAi(uCharaBase* owner) {
    uNpc* n = npcOf(owner);
    if (!n) return;
    const s32 branch = getBranch();
    if (branch != -1 && branch != 4 && branch != 5) return;
    if (n->mUpperStateWork != 0) {
        setBranch(6);
    } else if (n->isWeaponChangeEnable() && isSpentDisposable(n)) {
        setBranch(0);
    } else if (n->isAimEnable(false) && isAimInput(n)) {
        setBranch(1);
    } else if (n->isReloadEnable() && (getAiRequests(n) & 2)) {
        setBranch(3);
    }
}

void WaitState::thinkCommon(uCharaBase* owner) {
    uNpc* n = npcOf(owner);
    if (!n) return;
    switch (getBranch()) {
        case 0: {
            ChangeWeaponState::Param p;
            ChangeWeaponState::Param::build(&p, n);
            changeUpper(n, STATE_CHANGE_WEAPON, 0, &p);
            break;
        }
        case 1: changeUpper(n, STATE_AIM, 0); break;
        case 2: changeUpper(n, STATE_ARGUS_AIM, 0); break;
        case 3: changeUpper(n, STATE_RELOAD, 0); break;
        case 4: changeUpper(n, STATE_ATTACK_KNIFE, 1); break;
        case 5: {
            SubAttackState::Param p;
            SubAttackState::Param::build(&p, n);
            changeUpper(n, STATE_SUB_ATTACK, 1, &p);
            break;
        }
        case 6: changeUpper(n, STATE_EQUIP_ACCESSORY, 0); break;
        default: break;
    }
}

// ---- AimState ---------------------------------------------------------------------------

f32 AimState::sArgusDefaultAimX = 5.0f;

void AimState::createProperty(KzPropertyList* list) {
    UpperStateBase::createProperty(list);
    list->add(KzProperty::field("ArgusDefaultAimX", 0, this, &sArgusDefaultAimX));
}

void AimState::start(uCharaBase* owner, s32 argument, PointerArgs*) {
    uNpc* n = npcOf(owner);
    if (!n) return;
    n->setUpperStatus(2, false);
    n->suspendNeckControl(0.2f);
    if (argument != 3) n->setNetAim(true);
    mAimCamera = true;
    const bool scope = isScopeWeapon(n);
    switch (argument) {
        case 0:
            setBranch(0);
            // The laser sight and the adhesion search join here once
            // uPlayer::setLaserSight and selectAdhesionTarget are in the program.
            n->requestAimCamera(0x1001);
            break;
        case 1: {
            const f32 s = scope && isLocalPad(n) ? 0.0f : 1.0f;
            playBody(n, upperWaitAimPoseBody(n, hasThrownWeaponInHand(n)), 10.0f, 0.0f, 1.0f, 0);
            playUpper(n, upperMotion(n, 0x504), 0.0f, 0.0f, s, 1);
            n->requestAimCamera(0x2001);
            break;
        }
        case 2: {
            f32 x = std::fabs(n->mAimAnalog[0]);
            if (scope) {
                x = 0.0f;
            } else if (x == 0.0f) {
                x = 1.0f;
            }
            const f32 blend = (getWeaponClass(n) & 0xF00F0F00u) == 0x80050700u ? 10.0f : 0.0f;
            playBody(n, upperWaitAimPoseBody(n, hasThrownWeaponInHand(n)), blend, 0.0f, x, 0);
            playUpper(n, upperMotion(n, 0x504), 0.0f, 0.0f, 1.0f, 1);
            n->requestAimCamera(0x1001);
            break;
        }
        case 3:
            setBranch(1);
            n->requestAimCamera(0x1000);
            mAimCamera = false;
            break;
        default: break;
    }
    mHeldEmpty = isGunEquipped(n) && getMagazineCount(n) == 0;
    mResumeFrame = -1.0f;
    mGun = isGunEquipped(n);
}

void AimState::fireTest(uNpc* n, bool fire) {
    if (!isAimingNow(n)) {
        setBranch(1);
        return;
    }
    if (n->hasTarget()) return;
    if (n->mActiveStatus == 9 || !fire) {
        mHeldEmpty = false;
        return;
    }
    const bool outOfAmmo = isOutOfAmmo(n);
    if (!n->isShotEnable() && !outOfAmmo) {
        // An empty magazine with reserve: a fresh press reloads.
        if (mGun && !mHeldEmpty && n->isReloadEnable()) {
            setProcess(0);
            setBranch(6);
        }
        return;
    }
    if (n->isShotLocked()) return;
    if (isChargeWeapon(n)) {
        setBranch(4);
    } else {
        setBranch(outOfAmmo ? 3 : 2);
    }
    setProcess(0);
}

void AimState::thinkPad(uCharaBase* owner) {
    uNpc* n = npcOf(owner);
    if (!n) return;
    const s32 branch = getBranch();
    if (branch == 0) {
        if (n->isWeaponChangeEnable() && isSpentDisposable(n)) {
            n->requestAimCamera(0x1000);
            setBranch(5);
        } else if (mGun && isReloadTriggered(n)) {
            if (n->isReloadEnable()) {
                n->requestAimCamera(0x1000);
                setBranch(6);
            }
        } else if (isSubWeaponTriggered(n) && n->isSubWeaponEnable()) {
            n->requestAimCamera(0x1000);
            setBranch(10);
        } else if (isKnifeTriggered(n) && n->isKnifeEnable(true) && !isScopeWeapon(n)) {
            setBranch(9);
        }
    } else if (branch == -1 || branch == 8 || branch == 9 || branch == 10) {
        if (n->mUpperStateWork != 0) {
            setBranch(11);
            return;
        }
        if (isAimingNow(n)) {
            if (mGun && isReloadTriggered(n) && n->isReloadEnable()) {
                setBranch(6);
                return;
            }
            if (isSubWeaponTriggered(n) && n->isSubWeaponEnable()) {
                setBranch(10);
            } else if (isKnifeTriggered(n) && n->isKnifeEnable(true) && !isScopeWeapon(n)) {
                setBranch(9);
            }
        }
        fireTest(n, isFireHeld(n));
    }
    const s32 now = getBranch();
    if (now == -1 || now == 0 || now == 1) followAim(n, true);
}

void AimState::followAim(uNpc* n, bool requests) {
    const bool aiming = isAimingNow(n);
    if (aiming == mAimCamera) return;
    mAimCamera = aiming;
    if (requests) n->requestAimCamera(aiming ? 0x1001u : 0x1000u);
}

void AimState::thinkAi(uCharaBase* owner) {
    uNpc* n = npcOf(owner);
    if (!n) return;
    const u32 requests = getAiRequests(n);
    const s32 branch = getBranch();
    if (branch == 0) {
        if (n->isWeaponChangeEnable() && isSpentDisposable(n)) {
            setBranch(5);
        } else if (mGun && (requests & 2) && n->isReloadEnable()) {
            setBranch(6);
        }
    } else if (branch == -1 || branch == 8 || branch == 9 || branch == 10) {
        if (n->mUpperStateWork != 0) {
            setBranch(11);
            return;
        }
        if (isAimingNow(n) && mGun && (requests & 2) && n->isReloadEnable()) {
            setBranch(6);
            return;
        }
        fireTest(n, (requests & 1) != 0);
    }
    const s32 now = getBranch();
    if (now == -1 || now == 0 || now == 1) followAim(n, false);
}

void AimState::thinkNet(uCharaBase* owner) {
    if (uNpc* n = npcOf(owner)) followAim(n, true);
}

void AimState::thinkCommon(uCharaBase* owner) {
    uNpc* n = npcOf(owner);
    if (!n) return;
    switch (getBranch()) {
        case 2: {
            FireState::Param p;
            FireState::Param::build(&p, n, false, false);
            changeUpper(n, STATE_FIRE, 0, &p);
            break;
        }
        case 3: {
            EmptyShotState::Param p;
            EmptyShotState::Param::build(&p, n);
            changeUpper(n, STATE_EMPTY_SHOT, 0, &p);
            break;
        }
        case 4: changeUpper(n, STATE_CHARGE, 0); break;
        case 5: {
            ChangeWeaponState::Param p;
            ChangeWeaponState::Param::build(&p, n);
            changeUpper(n, STATE_CHANGE_WEAPON, mAimCamera ? 1 : 0, &p);
            break;
        }
        case 6: changeUpper(n, STATE_RELOAD, 0); break;
        case 7: changeUpper(n, STATE_WAIT, 0); break;
        case 9: changeUpper(n, STATE_ATTACK_KNIFE, 0); break;
        case 10: {
            // A gun with custom parameter 11 launches the grenade of slot 4
            // instead (weapon units); without one the sub-weapon is thrown.
            SubAttackState::Param p;
            SubAttackState::Param::build(&p, n);
            changeUpper(n, STATE_SUB_ATTACK, 0, &p);
            break;
        }
        case 11: changeUpper(n, STATE_EQUIP_ACCESSORY, 0); break;
        case 12: changeUpper(n, STATE_ARGUS_AIM, mAimCamera ? 1 : 0); break;
        default: break;
    }
}

void AimState::followLocomotion(uNpc* n) {
    if (n->mActiveStatus == 8) return;
    const uModel::Motion* body = n->getMotion(0);
    uModel::Motion* upper = n->getMotion(1);
    if (!body || !upper || !body->hasMotion()) return;
    const u32 index = body->mMotionNo & 0xFFu;
    if (index != 4 && (index < 31 || index > 34)) return;
    const u32 motion = upperMotion(n, index | n->getMoveMotionBank());
    if (upper->mMotionNo == motion) return;
    n->setMotion(1, motion, 5.0f, body->mFrame, 1.0f, 1);
}

void AimState::move(uCharaBase* owner) {
    uNpc* n = npcOf(owner);
    if (!n) return;
    bool raised = false;
    const s32 branch = getBranch();
    if (branch == 0) {
        raised = true;
        if (getProcess() == 0) {
            f32 frame = 0.0f;
            if (mResumeFrame >= 0.0f) {
                const rMotionList::MotionInfo* info = n->uModel::getMotionInfo(0x565);
                const f32 count = info ? static_cast<f32>(info->frameNum()) : 0.0f;
                frame = mResumeFrame > count ? 0.0f : count - mResumeFrame;
                mResumeFrame = -1.0f;
            }
            const f32 speed = uNpc::getAimMotionSpeed();
            playBody(n, n->getAimMotionBank() | 0x65u, 10.0f, frame, speed, 4);
            playUpper(n, upperMotion(n, 0x565), 10.0f, 0.0f, speed, 5);
            setProcess(1);
        } else if (!mAimCamera) {
            // The aim was released during the raise.
            mResumeFrame = getUpperFrame(n);
            setBranch(1);
            setProcess(0);
        } else if (isUpperEnded(n)) {
            playBody(n, upperWaitAimPoseBody(n, hasThrownWeaponInHand(n)), 2.0f, 0.0f, 1.0f, 0);
            playUpper(n, upperMotion(n, 0x504), 2.0f, 0.0f, isScopeWeapon(n) ? 0.0f : 1.0f, 1);
            setBranch(-1);
            setProcess(0);
        }
    } else if (branch == 1) {
        if (getProcess() == 0) {
            setProcess(1);
        } else {
            if (mAimCamera) {
                mResumeFrame = 0.0f;
                setBranch(0);
            } else {
                setBranch(7);
            }
            setProcess(0);
        }
    }
    if (getBranch() == -1 && !isScopeWeapon(n)) followLocomotion(n);
    if (getBranch() == -1 || raised) setUpperBlend(n, 1.0f);
}

void AimState::end(uCharaBase* owner) {
    uNpc* n = npcOf(owner);
    if (!n) return;
    n->setUpperStatus(4, false);
    n->resumeNeckControl(0.2f);
    // A charge or a shot keeps the aim pose it starts from.
    const s32 next = getChangingTo(n);
    if (next != STATE_CHARGE && next != STATE_FIRE && next != STATE_EMPTY_SHOT) n->resetUpperMotion(true);
}

// ---- ArgusAimState ----------------------------------------------------------------------

void ArgusAimState::start(uCharaBase* owner, s32 argument, PointerArgs*) {
    uNpc* n = npcOf(owner);
    if (!n) return;
    mEntryArgument = argument;
    n->setUpperStatus(2, false);
    n->suspendNeckControl(0.2f);
    if (isScopeWeapon(n)) n->closeScopeView();
    playBody(n, n->getAimMotionBank() | 0x6Eu, 10.0f, 0.0f, 1.0f, 4);
    playUpper(n, upperMotion(n, 0x56E), 10.0f, 0.0f, 1.0f, 5);
    setUpperBlend(n, 1.0f);
    if (argument == 1) n->requestAimCamera(0x3002);
    n->switchWaistControl();
    mHandedOver = false;
}

void ArgusAimState::thinkPad(uCharaBase* owner) {
    uNpc* n = npcOf(owner);
    sGamePad* pad = n ? padOf(n) : nullptr;
    if (!pad) return;
    if (pad->getInputDevice() == sGamePad::DEVICE_KEYBOARD_MOUSE) {
        if (getProcess() == 2 && n->isAimEnable(false) && isAimInput(n) && !(n->mControlFlag & 0x20000)) {
            setBranch(0);
            return;
        }
        if (n->isReloadEnable() && pad->isReloadTrigger()) {
            setBranch(1);
            return;
        }
        if (pad->isSubWeaponTrigger() && n->isSubWeaponEnable()) {
            setBranch(2);
            return;
        }
    }
    // The state holds while the scanner input (uPlayer::isArgusInput) is
    // given; without that query the scanner is put away.
    setBranch(0);
    if (!isAimingNow(n)) n->requestAimCamera(0x1000);
}

void ArgusAimState::thinkCommon(uCharaBase* owner) {
    uNpc* n = npcOf(owner);
    if (!n) return;
    switch (getBranch()) {
        case 0: {
            mHandedOver = true;
            ChangeWeaponState::Param p;
            ChangeWeaponState::Param::build(&p, n);
            p.mEquipSlot = static_cast<u32>(getReturnSlot(n, 14));
            changeUpper(n, STATE_CHANGE_WEAPON, isAimingNow(n) ? 1 : 0, &p);
            break;
        }
        case 1: changeUpper(n, STATE_RELOAD, 0); break;
        case 2: changeUpper(n, STATE_SUB_ATTACK, 0); break;
        default: break;
    }
}

void ArgusAimState::move(uCharaBase* owner) {
    uNpc* n = npcOf(owner);
    if (!n) return;
    switch (getProcess()) {
        case 0:
            // The scanner comes out: the scope view is left when it is drawn.
            if (getUpperSequence(n, 1) & 0x20000) n->closeScopeView();
            if (isUpperEnded(n) || (getUpperSequence(n, 1) & 0x8000)) {
                n->closeScopeView();
                const f32 speed = uNpc::getAimMotionSpeed();
                playBody(n, n->getAimMotionBank() | 0x65u, 10.0f, 0.0f, speed, 4);
                playUpper(n, upperMotion(n, 0x565), 10.0f, 0.0f, speed, 5);
                n->requestAimCamera(0x1001);
                setProcess(1);
            }
            break;
        case 1:
            if (isUpperEnded(n)) {
                playBody(n, n->getAimMotionBank() | 4u, 10.0f, 0.0f, 1.0f, 0);
                playUpper(n, upperMotion(n, 0x504), 10.0f, 0.0f, 1.0f, 1);
                setProcess(2);
            }
            break;
        default: break;
    }
}

void ArgusAimState::end(uCharaBase* owner) {
    uNpc* n = npcOf(owner);
    if (!n) return;
    n->setUpperStatus(4, false);
    n->resumeNeckControl(0.2f);
    n->resetUpperMotion(true);
    // Held by an enemy, the character leaves the scanner's camera too.
    if (!mHandedOver && n->isNetOriginal() && n->mLowerStatus == 8) {
        n->closeScopeView();
        n->requestAimCamera(0x1000);
    }
}

}  // namespace Upper
