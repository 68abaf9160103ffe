#include "prog/game/chara/player/UpperShotStates.h"

#include <cmath>

#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "prog/game/chara/cCharaNet.h"
#include "prog/game/chara/player/UpperWeaponStates.h"
#include "prog/game/chara/player/UpperActionStates.h"
#include "prog/game/chara/player/UpperWaitStates.h"
#include "prog/game/chara/player/uPlayer.h"
#include "prog/game/pad/sGamePad.h"

KZ_DTI_DEFINE_NAMED(Upper::ChargeState, "Upper::ChargeState", Upper::UpperStateBase, 0, 0, true);
KZ_DTI_DEFINE_NAMED(Upper::FireState, "Upper::FireState", Upper::UpperStateBase, 0, 0, true);
KZ_DTI_DEFINE_NAMED(Upper::EmptyShotState, "Upper::EmptyShotState", Upper::UpperStateBase, 0, 0, true);
KZ_DTI_DEFINE_NAMED(Upper::FireState::Param, "Upper::FireState::Param", cCharaStateBase::PointerArgs, 0, 0, true);
KZ_DTI_DEFINE_NAMED(Upper::EmptyShotState::Param, "Upper::EmptyShotState::Param", cCharaStateBase::PointerArgs, 0,
                    0, true);

namespace Upper {

namespace {
// Waist kick of a shot by weapon class: campaign and co-op degrees.
struct UpperShotKick {
    u32 weaponClass;
    f32 campaign, coop;
};
constexpr UpperShotKick kUpperShotKicks[] = {
    {0x80051000, 0.0f, -0.4f},   {0x80051010, 0.0f, -0.8f},  {0x80051020, 0.0f, 0.0f},   {0x80051030, 0.0f, 0.0f},
    {0x80051040, 0.0f, -0.6f},   {0x80051050, 0.0f, 0.0f},   {0x80051060, 0.0f, -0.6f},  {0x80051100, 0.0f, -1.2f},
    {0x80051110, 0.0f, -0.8f},   {0x80051120, 0.0f, -2.6f},  {0x80051200, -0.3f, -0.5f}, {0x80051210, -0.15f, -0.3f},
    {0x80051220, -0.5f, -0.7f},  {0x80051230, -0.8f, -1.2f}, {0x80051250, -1.5f, -1.6f}, {0x80051300, 0.0f, -2.2f},
    {0x80051310, 0.0f, -1.2f},   {0x80051320, 0.0f, -1.2f},  {0x80051330, 0.0f, -2.0f},  {0x80051400, 0.0f, -1.5f},
    {0x80051410, 0.0f, -0.8f},   {0x80051420, 0.0f, -2.4f},
};
constexpr u32 kUpperShotHandgun = 0x80050000u;
constexpr u32 kUpperShotMachineGun = 0x80050200u;
constexpr u32 kUpperShotFamilyMask = 0xF00F0F00u;
constexpr f32 kUpperShotDegToRad = 0.017453292f;

bool upperShotWriteBool(KzBufferedWriter& w, bool v) {
    w.writeU8(v ? 1 : 0);
    return v;
}
}  // namespace

// ---- parameters -------------------------------------------------------------------------

void FireState::Param::build(Param* out, const uNpc* n, bool charge, bool burst) {
    out->mWaistRot = n->mWaistRotate[0];
    out->mGrenadeId = NO_CLASS;
    out->mAmmoNum = getMagazineCount(n);
    out->mIsCharge = charge;
    out->mIsBurst = burst;
}

void FireState::Param::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    list->add(KzProperty::field("waistRot", 0, this, &mWaistRot));
    list->add(KzProperty::field("grenadeId", 0, this, &mGrenadeId));
    list->add(KzProperty::field("isCharge", 0, this, &mIsCharge));
    list->add(KzProperty::field("isBurst", 0, this, &mIsBurst));
}

void FireState::Param::write(KzStream* stream) const {
    KzBufferedWriter w(stream);
    w.writeF32(mWaistRot);
    w.writeS32(mGrenadeId);
    upperShotWriteBool(w, mIsCharge);
    upperShotWriteBool(w, mIsBurst);
    w.writeS32(mAmmoNum);
}

void FireState::Param::read(KzStream* stream) {
    KzBufferedReader r(stream);
    mWaistRot = r.readF32();
    mGrenadeId = r.readS32();
    mIsCharge = r.readU8() != 0;
    mIsBurst = r.readU8() != 0;
    mAmmoNum = r.readS32();
}

void EmptyShotState::Param::build(Param* out, const uNpc* n) { out->mWaistRot = n->mWaistRotate[0]; }

void EmptyShotState::Param::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    list->add(KzProperty::field("waistRot", 0, this, &mWaistRot));
}

void EmptyShotState::Param::write(KzStream* stream) const {
    KzBufferedWriter w(stream);
    w.writeF32(mWaistRot);
}

void EmptyShotState::Param::read(KzStream* stream) {
    KzBufferedReader r(stream);
    mWaistRot = r.readF32();
}

// ---- ChargeState ------------------------------------------------------------------------

void ChargeState::start(uCharaBase* owner, s32, PointerArgs*) {
    uNpc* n = npcOf(owner);
    if (!n) return;
    n->setUpperStatus(2, false);
    // The laser sight comes on here once uPlayer::setLaserSight is in the program.
    mCharged = mCharging = mShot = false;
    // A weapon that can charge would start its charge here (item pack).
}

void ChargeState::thinkPad(uCharaBase* owner) {
    uNpc* n = npcOf(owner);
    if (!n) return;
    // The rapid-fire query (uPlayer::isRapidFire) joins the fire input once it is in the program.
    if (!isFireHeld(n)) {
        setBranch(isOutOfAmmo(n) ? 7 : 6);
    } else if (isAimingNow(n)) {
        if (n->isReloadEnable() && isReloadTriggered(n)) {
            n->requestAimCamera(0x1000);
            setBranch(3);
        } else if (isSubWeaponTriggered(n) && hasThrownWeaponInHand(n) && n->isSubWeaponEnable()) {
            setBranch(4);
        }
    } else {
        setBranch(0);
    }
}

void ChargeState::thinkCommon(uCharaBase* owner) {
    uNpc* n = npcOf(owner);
    if (!n) return;
    switch (getBranch()) {
        case 0: changeUpper(n, STATE_AIM, 3); break;
        case 1: changeUpper(n, STATE_ARGUS_AIM, 1); break;
        case 2: {
            ChangeWeaponState::Param p;
            ChangeWeaponState::Param::build(&p, n);
            changeUpper(n, STATE_CHANGE_WEAPON, 1, &p);
            break;
        }
        case 3: changeUpper(n, STATE_RELOAD, 0); break;
        case 4: {
            // A gun with a launcher bullet would fire the grenade of slot 4 instead.
            SubAttackState::Param p;
            SubAttackState::Param::build(&p, n);
            changeUpper(n, STATE_SUB_ATTACK, 0, &p);
            break;
        }
        case 6: {
            mShot = true;
            FireState::Param p;
            FireState::Param::build(&p, n, mCharged, false);
            changeUpper(n, STATE_FIRE, 0, &p);
            break;
        }
        case 7: {
            EmptyShotState::Param p;
            EmptyShotState::Param::build(&p, n);
            changeUpper(n, STATE_EMPTY_SHOT, 0, &p);
            break;
        }
        default: break;
    }
}

void ChargeState::move(uCharaBase* owner) {
    uNpc* n = npcOf(owner);
    if (!n) return;
    if (!isScopeWeapon(n)) AimState::followLocomotion(n);
}

void ChargeState::end(uCharaBase* owner) {
    uNpc* n = npcOf(owner);
    if (!n) return;
    n->setUpperStatus(4, false);
    // The weapon ends or stops its charge here (item pack); the laser sight
    // goes off unless the shot follows (uPlayer::setLaserSight).
}

// ---- FireState --------------------------------------------------------------------------

f32 FireState::getKickDegrees(u32 weaponClass, bool coop, f32 customParam18) {
    for (const UpperShotKick& k : kUpperShotKicks) {
        if (k.weaponClass != weaponClass) continue;
        return coop ? k.coop * (1.0f + 0.01f * customParam18) : k.campaign;
    }
    return 0.0f;
}

void FireState::start(uCharaBase* owner, s32 argument, PointerArgs* args) {
    uNpc* n = npcOf(owner);
    if (!n) return;
    const Param* p = args && args->isKindOf(Param::DTI) ? static_cast<const Param*>(args) : nullptr;
    const bool grenade = p && p->mGrenadeId != NO_CLASS;
    const bool charge = p && p->mIsCharge;
    if (p && n->isNetCopy()) {
        // The copy takes the shooter's pitch (its waist control follows in
        // its own step); the magazine correction needs the item pack.
        n->mWaistRotate[0] = p->mWaistRot;
    }
    n->setUpperStatus(2, false);
    n->suspendNeckControl(0.2f);
    mScope = false;
    mEmpty = false;
    bool ranEmpty = false;
    if (!grenade && isOutOfAmmo(n)) {
        // The trigger clicks: the aim pose, no shot.
        playUpper(n, upperMotion(n, 0x504), 10.0f, 0.0f, 1.0f, 1);
        mEmpty = true;
    }
    f32 l = 1.0f;
    if (!mEmpty) {
        // Rounds leave the magazine through the item pack; an empty hand
        // counts as a magazine that ran empty.
        ranEmpty = getMagazineCount(n) == 0;
        const f32 d = getShotSpeed(n, charge);
        const bool burstWeapon = isBurstWeapon(n);
        const bool instant = !(argument != 0 && !burstWeapon && n->isNetOriginal() && !isScopeWeapon(n));
        l = instant ? 0.0f : d;
        const bool bodySet = !isMoveStickOff(n);
        if (bodySet) {
            const u32 body = n->mActiveStatus == 5 ? 0x554u : (charge ? 0x556u : 0x552u);
            playBody(n, body, 0.0f, 0.0f, l, 4);
        }
        const u32 upper = n->mActiveStatus == 5 ? 0x553u : (charge ? 0x555u : 0x551u);
        playUpper(n, upper, 0.0f, 0.0f, l, 5);
        if (instant) {
            // The shot pose holds this frame; from the next one both layers
            // run at the shot speed, on the pair character too.
            if (uModel::Motion* m0 = n->getMotion(0); m0 && bodySet) m0->mSpeed = d;
            for (uNpc* c = n; c; c = c->mPairChara == n ? nullptr : c->mPairChara) {
                if (uModel::Motion* m1 = c->getMotion(1)) m1->mSpeed = d;
                if (!c->mPairChara) break;
            }
            l = d;
        }
    }
    mKeepsBody = mAimCamera = mDone = true;
    mMoved = mReloadWindow = mChangeWindow = false;
    mBurst = isBurstWeapon(n) && !isBurstDone(n) && !ranEmpty && !grenade;
    mSendRepeats = true;
    if (chara_net::isInSession() && !grenade && (!isBurstWeapon(n) || !ranEmpty)) {
        const u32 family = getWeaponClass(n) & kUpperShotFamilyMask;
        const f32 speed = mEmpty ? 1.0f : l;
        if (mBurst || (argument != 0 && ((family == kUpperShotHandgun && speed >= 1.75f) ||
                                         family == kUpperShotMachineGun)))
            mSendRepeats = false;
    }
    // A knife's cut is its attack collision, a launched grenade the item
    // system's; every other shot is fired here, on every machine.
    const bool knife = (getWeaponClass(n) & 0xF00F0F00u) == 0x80050800u;
    if (!mEmpty && !grenade && !knife) {
        n->fireWeapon(charge ? 1 : 0, p && p->mIsBurst);
        if ((getWeaponClass(n) & 0xF00F0F00u) == 0x80050600u) n->requestAimCamera(0x3002);
    }
    if (!mEmpty && !grenade && n->isNetOriginal()) {
        // The kick of the weapon in hand; the custom-part factor comes with the weapon units.
        const f32 kick = getKickDegrees(getWeaponClass(n), uNpc::isCoopPlay(), 0.0f);
        if (kick != 0.0f) n->addWaistRotateX(kick * kUpperShotDegToRad);
    }
    mChargeSoundTimer.set(0.5f, true);
    mSettle = 2.0f;
}

void FireState::think(uNpc* n, bool fire, bool reload, bool scanner) {
    if (getBranch() != -1) return;
    mContinue = false;
    mMoved = false;
    if (isAimingNow(n) || mBurst) {
        if (mBurst) mContinue = true;
        if (fire && !scanner) {
            mContinue = !isBurstDone(n);
        } else if (mEmpty) {
            setBranch(0);
        }
        if (!mAimCamera) {
            mAimCamera = true;
            n->requestAimCamera(0x1001);
        }
    } else {
        mMoved = isMoveStickOff(n);
        if (mScope) {
            mScopeReturn = true;
        } else if (mAimCamera) {
            mAimCamera = false;
            n->requestAimCamera(0x1000);
        }
    }
    if (mReloadWindow && reload) setBranch(5);
    if (mChangeWindow || mEmpty) {
        if (scanner) {
            setBranch(0);
        } else if (n->mUpperStateWork != 0) {
            setBranch(6);
        }
        // uPlayer::updateWeaponSelect gives branch 4 here once it is in the program.
    }
}

void FireState::thinkPad(uCharaBase* owner) {
    if (uNpc* n = npcOf(owner)) think(n, isFireHeld(n), isReloadTriggered(n), false);
}

void FireState::thinkAi(uCharaBase* owner) {
    uNpc* n = npcOf(owner);
    if (!n) return;
    const u32 requests = getAiRequests(n);
    think(n, (requests & 1) != 0, (requests & 2) != 0, false);
}

void FireState::repeatShot(uNpc* n) {
    Param p;
    Param::build(&p, n, false, mBurst);
    // Repeats the partner makes by itself are not sent.
    if (mSendRepeats) {
        changeUpper(n, STATE_FIRE, 1, &p);
    } else {
        changeUpperLocal(n, STATE_FIRE, 1, &p);
    }
}

void FireState::thinkNet(uCharaBase* owner) {
    uNpc* n = npcOf(owner);
    if (!n) return;
    if (isAimingNow(n) != mAimCamera) {
        mAimCamera = !mAimCamera;
        n->requestAimCamera(mAimCamera ? 0x1001u : 0x1000u);
    }
    if (mSendRepeats) return;
    mContinue = true;
    if (getBranch() == 2) {
        mKeepsBody = false;
        repeatShot(n);
    }
}

void FireState::thinkCommon(uCharaBase* owner) {
    uNpc* n = npcOf(owner);
    if (!n) return;
    if (n->isNetOriginal() && getBranch() != -1 && n->isWeaponChangeEnable() && isSpentDisposable(n)) setBranch(4);
    if (mSettle > 0.0f) return;
    switch (getBranch()) {
        case 0:
            mKeepsBody = false;
            changeUpper(n, STATE_AIM, mAimCamera ? 2 : 3);
            break;
        case 1: changeUpper(n, STATE_WAIT, 0); break;
        case 2:
            mKeepsBody = false;
            repeatShot(n);
            break;
        case 3: {
            mKeepsBody = false;
            EmptyShotState::Param p;
            EmptyShotState::Param::build(&p, n);
            changeUpper(n, STATE_EMPTY_SHOT, 1, &p);
            break;
        }
        case 4: {
            ChangeWeaponState::Param p;
            ChangeWeaponState::Param::build(&p, n);
            changeUpper(n, STATE_CHANGE_WEAPON, mAimCamera ? 1 : 0, &p);
            break;
        }
        case 5: changeUpper(n, STATE_RELOAD, 0); break;
        case 6: changeUpper(n, STATE_EQUIP_ACCESSORY, 0); break;
        default: break;
    }
}

void FireState::move(uCharaBase* owner) {
    uNpc* n = npcOf(owner);
    if (!n) return;
    if (mChargeSoundTimer.isActive() && mChargeSoundTimer.updateSecondsFor(n)) mChargeSoundTimer.setActive(false);
    mSettle -= n->mDeltaTime * SETTLE_RATE;
    if (isUpperEnded(n)) {
        if (mAimCamera && !isSpentDisposable(n)) n->requestAimCamera(0x2001);
        setBranch(mContinue && n->isShotEnable() && !isChargeWeapon(n) ? 2 : 0);
    } else {
        const u32 seq = getUpperSequence(n, 1);
        if (mBurst && (seq & 0x200)) {
            setBranch(2);
        } else if ((seq & 0x200000) && mContinue && n->isShotEnable() && !n->isShotLocked()) {
            setBranch(isChargeWeapon(n) ? 0 : (isOutOfAmmo(n) ? 3 : 2));
        }
        if ((seq & 0x4000) && n->isReloadEnable()) mReloadWindow = true;
        if (seq & 0x2000) mChangeWindow = true;
    }
    mScope = false;
    setUpperBlend(n, 1.0f);
}

void FireState::end(uCharaBase* owner) {
    uNpc* n = npcOf(owner);
    if (!n) return;
    if (mKeepsBody) {
        n->setUpperStatus(4, false);
        n->resetUpperMotion(true);
    }
    n->resumeNeckControl(0.2f);
    // The attack collision, the pad's shot hold and the laser sight's points
    // are let go here once they are in the program.
}

// ---- EmptyShotState ---------------------------------------------------------------------

void EmptyShotState::start(uCharaBase* owner, s32, PointerArgs* args) {
    uNpc* n = npcOf(owner);
    if (!n) return;
    const Param* p = args && args->isKindOf(Param::DTI) ? static_cast<const Param*>(args) : nullptr;
    if (p && n->isNetCopy()) n->mWaistRotate[0] = p->mWaistRot;
    n->setUpperStatus(2, false);
    n->suspendNeckControl(0.2f);
    mScope = false;
    playUpper(n, upperMotion(n, 0x504), 10.0f, 0.0f, 1.0f, 1);
    mChangeWindow = mReloadWindow = false;
    mKeepsBody = mAimCamera = mDone = mHold = true;
}

void EmptyShotState::think(uNpc* n, bool fire, bool reload) {
    if (getBranch() != -1) return;
    mContinue = false;
    mMoved = false;
    if (isAimingNow(n)) {
        if (fire) {
            mContinue = !isBurstDone(n);
        } else {
            setBranch(0);
        }
        if (!mAimCamera) {
            mAimCamera = true;
            n->requestAimCamera(0x1001);
        }
    } else {
        mMoved = isMoveStickOff(n);
        if (mScope) {
            mScopeReturn = true;
        } else if (mAimCamera) {
            mAimCamera = false;
            n->requestAimCamera(0x1000);
        }
    }
    if (mReloadWindow && reload) setBranch(5);
    if ((mChangeWindow || mHold) && n->mUpperStateWork != 0) setBranch(6);
}

void EmptyShotState::thinkPad(uCharaBase* owner) {
    if (uNpc* n = npcOf(owner)) think(n, isFireHeld(n), isReloadTriggered(n));
}

void EmptyShotState::thinkAi(uCharaBase* owner) {
    uNpc* n = npcOf(owner);
    if (!n) return;
    const u32 requests = getAiRequests(n);
    think(n, (requests & 1) != 0, (requests & 2) != 0);
}

void EmptyShotState::thinkNet(uCharaBase* owner) {
    uNpc* n = npcOf(owner);
    if (!n || isAimingNow(n) == mAimCamera) return;
    mAimCamera = !mAimCamera;
    n->requestAimCamera(mAimCamera ? 0x1001u : 0x1000u);
}

void EmptyShotState::thinkCommon(uCharaBase* owner) {
    uNpc* n = npcOf(owner);
    if (!n) return;
    switch (getBranch()) {
        case 0:
            mKeepsBody = false;
            changeUpper(n, STATE_AIM, mAimCamera ? 2 : 3);
            break;
        case 1: changeUpper(n, STATE_WAIT, 0); break;
        case 2: {
            mKeepsBody = false;
            FireState::Param p;
            FireState::Param::build(&p, n, false, false);
            changeUpper(n, STATE_FIRE, 1, &p);
            break;
        }
        case 3: {
            mKeepsBody = false;
            Param p;
            Param::build(&p, n);
            changeUpper(n, STATE_EMPTY_SHOT, 1, &p);
            break;
        }
        case 4: {
            ChangeWeaponState::Param p;
            ChangeWeaponState::Param::build(&p, n);
            changeUpper(n, STATE_CHANGE_WEAPON, mAimCamera ? 1 : 0, &p);
            break;
        }
        case 5: changeUpper(n, STATE_RELOAD, 0); break;
        case 6: changeUpper(n, STATE_EQUIP_ACCESSORY, 0); break;
        default: break;
    }
}

void EmptyShotState::move(uCharaBase* owner) {
    uNpc* n = npcOf(owner);
    if (!n) return;
    if (isUpperEnded(n)) {
        if (mAimCamera) n->requestAimCamera(0x2001);
        setBranch(n->isWeaponChangeEnable() && isSpentDisposable(n) ? 4 : 0);
        return;
    }
    const u32 seq = getUpperSequence(n, 1);
    if ((seq & 0x200000) && mContinue) {
        if (isSpentDisposable(n)) {
            setBranch(4);
        } else if (n->isShotEnable() && !n->isShotLocked()) {
            setBranch(isChargeWeapon(n) ? 0 : (isOutOfAmmo(n) ? 3 : 2));
        }
    }
    if ((seq & 0x4000) && n->isReloadEnable()) mReloadWindow = true;
    if (seq & 0x2000) mChangeWindow = true;
}

void EmptyShotState::end(uCharaBase* owner) {
    uNpc* n = npcOf(owner);
    if (!n) return;
    if (mKeepsBody) {
        n->setUpperStatus(4, false);
        n->resetUpperMotion(true);
    }
    n->resumeNeckControl(0.2f);
}

}  // namespace Upper
