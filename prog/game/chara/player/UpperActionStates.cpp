#include "prog/game/chara/player/UpperActionStates.h"

#include <cmath>

#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "prog/game/chara/cSwitchParts.h"
#include "prog/game/chara/player/UpperShotStates.h"
#include "prog/game/chara/player/UpperWeaponStates.h"
#include "prog/game/chara/player/uPlayer.h"
#include "prog/game/pad/sGamePad.h"

KZ_DTI_DEFINE_NAMED(Upper::AttackKnifeState, "Upper::AttackKnifeState", Upper::UpperStateBase, 0, 0, true);
KZ_DTI_DEFINE_NAMED(Upper::SubAttackState, "Upper::SubAttackState", Upper::UpperStateBase, 0, 0, true);
KZ_DTI_DEFINE_NAMED(Upper::EquipAccessoryState, "Upper::EquipAccessoryState", Upper::UpperStateBase, 0, 0, true);
KZ_DTI_DEFINE_NAMED(Upper::SubAttackState::Param, "Upper::SubAttackState::Param", cCharaStateBase::PointerArgs, 0,
                    0, true);

namespace Upper {

namespace {
constexpr s32 kUpperActionKnifeSlot = 10;
constexpr s32 kUpperActionThrowSlot = 4;
// A copy may throw into a stage block that is not loaded.
constexpr u32 kUpperActionThrowUnloaded = 0x10000000u;
constexpr u32 kUpperActionHidden = 0x1000u;
// The slash pitches the waist toward its target by at most 45 degrees.
constexpr f32 kUpperActionMaxPitch = 0.7853982f;

// The Bravik family shows its knife as a switch-parts set of its own.
constexpr u32 kUpperActionBravikFamily = 0x80011040u;
constexpr u32 kUpperActionFamilyMask = 0xF00FF0F0u;

bool upperActionIsBravik(const uNpc* n) { return (n->getCharaID() & kUpperActionFamilyMask) == kUpperActionBravikFamily; }

cSwitchParts* upperActionSwitchParts(const uNpc* n) {
    KzObject* c = n->getComponent(uCharaBase::COMP_SWITCH_PARTS);
    return c && c->isKindOf(cSwitchParts::DTI) ? static_cast<cSwitchParts*>(c) : nullptr;
}

// The knife's set: "InjuryKnife" in the foot-injury stance when the
// character has it, else "Knife" when it has that; 0 for none.
u32 upperActionKnifeParts(const uNpc* n, const cSwitchParts* parts) {
    if (!parts) return 0;
    if (n->mActiveStatus == 5) {
        const u32 injury = rSwitchParts::keyOf("InjuryKnife");
        if (parts->hasParts(injury)) return injury;
    }
    const u32 knife = rSwitchParts::keyOf("Knife");
    return parts->hasParts(knife) ? knife : 0;
}

// The stage block a character stands in comes from its stage adjuster,
// which the program does not have yet: until then every block counts as loaded.
bool upperActionStandsInLoadedBlock(const uNpc*) { return true; }

KzVector3 upperActionTargetPoint(uCharaBase* c) {
    KzVector3 p;
    c->getTargetPoint(&p);
    return p;
}
}  // namespace

// ---- parameters -------------------------------------------------------------------------

void SubAttackState::Param::build(Param* out, const uNpc* n) {
    // The sub-weapon of slot 4 and its stock come from the item pack.
    out->mSubWeaponID = NO_CLASS;
    out->mSubWeaponNum = 0;
    out->mAngleY = n->getAngle().y;
    out->mAngleX = n->mWaistRotate[0];
    out->mPos = KzVector3(n->mPos.x, n->mPos.y, n->mPos.z, 0.0f);
}

void SubAttackState::Param::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    list->add(KzProperty::field("mSubWeaponID", 0, this, &mSubWeaponID));
    list->add(KzProperty::field("mSubWeaponNum", 0, this, &mSubWeaponNum));
    list->add(KzProperty::field("mAngleY", 0, this, &mAngleY));
    list->add(KzProperty::field("mAngleX", 0, this, &mAngleX));
    list->add(KzProperty::field("mPos", KzProperty::TYPE_VECTOR3, 0, this, &mPos));
}

void SubAttackState::Param::write(KzStream* stream) const {
    KzBufferedWriter w(stream);
    w.writeS32(mSubWeaponID);
    w.writeU32(mSubWeaponNum);
    w.writeF32(mAngleY);
    w.writeF32(mAngleX);
    w.writeF32(mPos.x);
    w.writeF32(mPos.y);
    w.writeF32(mPos.z);
}

void SubAttackState::Param::read(KzStream* stream) {
    KzBufferedReader r(stream);
    mSubWeaponID = r.readS32();
    mSubWeaponNum = r.readU32();
    mAngleY = r.readF32();
    mAngleX = r.readF32();
    mPos.x = r.readF32();
    mPos.y = r.readF32();
    mPos.z = r.readF32();
    mPos.w = 0.0f;
}

// ---- AttackKnifeState -------------------------------------------------------------------

void AttackKnifeState::start(uCharaBase* owner, s32 argument, PointerArgs*) {
    uNpc* n = npcOf(owner);
    if (!n) return;
    mArgument = argument;
    mpTarget = nullptr;
    mTargetSerial = -1;
    // A slash that may pick its target searches (uPlayer::findAttackTarget)
    // unless the local pad aims by itself; the partner AI and copies search too.
    const bool search = argument == 1 && !isQuickAimPad(n);
    n->setUpperStatus(2, false);
    n->suspendNeckControl(0.2f);
    const bool status5 = n->mActiveStatus == 5;
    const f32 speed = getShotSpeed(n, false);
    playBody(n, status5 ? 0x554u : 0x552u, 0.0f, 0.0f, speed, status5 ? 5u : 4u);
    playUpper(n, status5 ? 0x553u : 0x551u, 0.0f, 0.0f, speed, status5 ? 5u : 4u);
    setUpperBlend(n, 1.0f);
    if (argument == 0 && !status5) n->requestAimCamera(0x2001);
    mHandedOver = false;
    if (sGamePad* pad = padOf(n)) mAim = pad->isAimHold();
    if (mpTarget) {
        // The body turns to the target; the waist pitches to its height, at most 45 degrees.
        const KzVector3 own = upperActionTargetPoint(n);
        const KzVector3 other = upperActionTargetPoint(mpTarget);
        n->startTurnYToPoint(other, 0.1f);
        const f32 dx = other.x - own.x, dz = other.z - own.z;
        const f32 flat = std::sqrt(dx * dx + dz * dz);
        f32 pitch = flat > 0.0f ? std::atan((own.y - other.y) / flat) : 0.0f;
        pitch = pitch < -kUpperActionMaxPitch ? -kUpperActionMaxPitch
                                              : (pitch > kUpperActionMaxPitch ? kUpperActionMaxPitch : pitch);
        n->mWaistRotate[0] = 0.0f;
        n->addWaistRotateX(pitch);
        mTargetSerial = static_cast<s32>(mpTarget->mSerialID);
        mpTarget = nullptr;
    } else if (search) {
        // Without a target the slash keeps the waist level when it searched.
        n->mWaistRotate[0] = 0.0f;
        n->addWaistRotateX(0.0f);
    }
    n->enableWaistControl(0.1f);
    if (upperActionIsBravik(n)) {
        cSwitchParts* parts = upperActionSwitchParts(n);
        const u32 key = upperActionKnifeParts(n, parts);
        mPartsIndex = static_cast<s32>(key);
        if (key) parts->pushParts(key, cSwitchParts::STACK_GROUP0);
        // The first attach-model constraint holds the knife at joint 13
        // once the attach constraints are in the program.
    }
    setProcess(1);
}

void AttackKnifeState::thinkPad(uCharaBase* owner) {
    uNpc* n = npcOf(owner);
    if (!n) return;
    if (isKnifeTriggered(n) && n->isKnifeEnable(true) && (getUpperSequence(n, 1) & 0x200000)) setProcess(0);
    mAim = isAimingNow(n);
}

void AttackKnifeState::thinkCommon(uCharaBase* owner) {
    uNpc* n = npcOf(owner);
    if (!n || getBranch() != 0) return;
    mHandedOver = true;
    if (getProcess() == 0) {
        changeUpper(n, STATE_ATTACK_KNIFE, mAim ? 0 : 1);
        return;
    }
    if (!mAim) n->requestAimCamera(0x1000);
    if (getReturnSlot(n, kUpperActionKnifeSlot) == SLOT_EMPTY_HAND) {
        // Back to the empty hand: the partner is told slot 11.
        if (n->isKindOf(uPlayer::DTI)) static_cast<uPlayer*>(n)->sendEquipSync(SLOT_EMPTY_HAND);
        changeUpper(n, STATE_WAIT, 0);
    } else {
        ChangeWeaponState::Param p;
        ChangeWeaponState::Param::build(&p, n);
        changeUpper(n, STATE_CHANGE_WEAPON, mAim ? 1 : 0, &p);
    }
}

void AttackKnifeState::move(uCharaBase* owner) {
    uNpc* n = npcOf(owner);
    if (!n) return;
    // The target is held by its serial id only: it may be gone by now.
    if (mTargetSerial != -1) n->updateTurn();
    if (!isUpperEnded(n) && getProcess() != 0) return;
    // The slash has ended, or another was asked for.
    if (isKnifeHeld(n) && n->isKnifeEnable(true)) setProcess(0);
    setBranch(0);
}

void AttackKnifeState::end(uCharaBase* owner) {
    uNpc* n = npcOf(owner);
    if (!n) return;
    if (n->isNetOriginal() && !mHandedOver && getReturnSlot(n, kUpperActionKnifeSlot) != kUpperActionKnifeSlot)
        playUpper(n, upperMotion(n, 0x501), 10.0f, 0.0f, 1.0f, 0);
    n->setUpperStatus(4, false);
    n->resumeNeckControl(0.2f);
    n->disableWaistControl(0.1f);
    if (upperActionIsBravik(n)) {
        cSwitchParts* parts = upperActionSwitchParts(n);
        if (const u32 key = upperActionKnifeParts(n, parts)) parts->removeParts(key, cSwitchParts::STACK_GROUP0);
    }
    n->finishTurn();
    mpTarget = nullptr;
}

// ---- SubAttackState ---------------------------------------------------------------------

void SubAttackState::start(uCharaBase* owner, s32 argument, PointerArgs*) {
    uNpc* n = npcOf(owner);
    if (!n) return;
    const bool quickAim = isQuickAimPad(n);
    n->setUpperStatus(2, false);
    n->suspendNeckControl(0.2f);
    // On a copy the parameters put slot 4, its stock and the thrower's
    // posture in step (item pack, network interpolation).
    mThrowKind = argument;
    if (argument == 0 && n->mActiveStatus != 5) n->requestAimCamera(0x2001);
    const f32 speed = getShotSpeed(n, false);
    if (n->mActiveStatus == 5) {
        playBody(n, 0x554, 0.0f, 0.0f, speed, 5);
        playUpper(n, 0x553, 0.0f, 0.0f, 1.0f, 5);
    } else {
        playBody(n, 0x552, 0.0f, 0.0f, speed, 5);
        playUpper(n, 0x551, 0.0f, 0.0f, speed, 5);
    }
    setUpperBlend(n, 1.0f);
    if (argument == 1) {
        if (quickAim) {
            n->enableWaistControl(0.1f);
            mThrowKind = 0;
        } else {
            n->mWaistRotate[0] = 0.0f;
        }
    } else if (quickAim) {
        n->enableWaistControl(0.1f);
        mThrowKind = 0;
    }
    mKeepsBody = mAimCamera = true;
    mContinue = mMoved = mReloadWindow = mChangeWindow = mScope = mScopeReturn = false;
    mThrown = mReturnRequested = mLeft = false;
    setProcess(1);
}

void SubAttackState::thinkPad(uCharaBase* owner) {
    uNpc* n = npcOf(owner);
    if (!n) return;
    mContinue = false;
    mMoved = false;
    if (isAimingNow(n)) {
        mContinue = isFireHeld(n) && !isBurstDone(n);
        if (!mAimCamera) {
            mAimCamera = true;
            n->requestAimCamera(0x1001);
        }
        if (mReloadWindow && isReloadTriggered(n)) setBranch(1);
    } else {
        mMoved = isMoveStickOff(n);
        if (mScope) {
            mScopeReturn = true;
        } else if (mAimCamera) {
            mAimCamera = false;
            n->requestAimCamera(0x1000);
        }
    }
    if (mChangeWindow && n->mUpperStateWork != 0) setBranch(2);
    if (isKnifeTriggered(n) && n->isKnifeEnable(true) && (getUpperSequence(n, 1) & 0x200000)) setProcess(0);
}

void SubAttackState::thinkCommon(uCharaBase* owner) {
    uNpc* n = npcOf(owner);
    if (!n) return;
    switch (getBranch()) {
        case 0:
            mLeft = true;
            if (getProcess() == 0) {
                changeUpper(n, STATE_ATTACK_KNIFE, mAimCamera ? 0 : 1);
            } else if (getReturnSlot(n, kUpperActionThrowSlot) == SLOT_EMPTY_HAND) {
                if (n->isKindOf(uPlayer::DTI)) static_cast<uPlayer*>(n)->sendEquipSync(SLOT_EMPTY_HAND);
                changeUpper(n, STATE_WAIT, 0);
            } else {
                ChangeWeaponState::Param p;
                ChangeWeaponState::Param::build(&p, n);
                changeUpper(n, STATE_CHANGE_WEAPON, mAimCamera ? 1 : 0, &p);
            }
            break;
        case 1: changeUpper(n, STATE_RELOAD, 0); break;
        case 2: changeUpper(n, STATE_EQUIP_ACCESSORY, 0); break;
        default: break;
    }
}

void SubAttackState::move(uCharaBase* owner) {
    uNpc* n = npcOf(owner);
    if (!n) return;
    if (isUpperEnded(n) || getProcess() == 0) {
        if (getReturnSlot(n, kUpperActionThrowSlot) != SLOT_EMPTY_HAND) mReturnRequested = true;
        setBranch(0);
    }
    const u32 seq = getUpperSequence(n, 1);
    if ((seq & 0x200000) && mContinue && n->isWeaponChangeEnable() && isSpentDisposable(n)) setBranch(0);
    if ((seq & 0x4000) && n->isReloadEnable()) mReloadWindow = true;
    if (seq & 0x2000) mChangeWindow = true;
    if (hasThrownWeaponInHand(n) && (getUpperSequence(n, 0) & 0x20000000)) releaseThrow(n, true);
}

void SubAttackState::releaseThrow(uNpc* n, bool deferred) {
    if (mThrown) return;
    if (n->isNetCopy()) {
        if (n->flag & kUpperActionHidden) return;
        // Unless the copy may throw into an unloaded block, its stage block must be loaded.
        if (!(n->mPlayerFlag & kUpperActionThrowUnloaded) && !upperActionStandsInLoadedBlock(n)) return;
    }
    if (!hasThrownWeaponInHand(n)) return;
    // The grenade of slot 4 leaves the hand: after the joints have moved
    // (post-move step, mActionBlock) or at once through the item system.
    if (deferred) n->mActionBlock = mThrowKind == 1 ? 2 : 1;
    mThrown = true;
}

void SubAttackState::end(uCharaBase* owner) {
    uNpc* n = npcOf(owner);
    if (!n) return;
    if (!mThrown) releaseThrow(n, false);
    if (n->isNetOriginal() && !mLeft && getReturnSlot(n, kUpperActionThrowSlot) != kUpperActionThrowSlot)
        playUpper(n, upperMotion(n, 0x501), 10.0f, 0.0f, 1.0f, 0);
    n->setUpperStatus(4, false);
    n->disableWaistControl(0.1f);
    n->resumeNeckControl(0.2f);
}

// ---- EquipAccessoryState ----------------------------------------------------------------

void EquipAccessoryState::start(uCharaBase* owner, s32 argument, PointerArgs*) {
    uNpc* n = npcOf(owner);
    if (!n) return;
    mPutOn = argument != 0;
    if (n->mUpperStateWork == 1) mPutOn = true;
    if (n->mUpperStateWork == 2) mPutOn = false;
    n->mUpperStateWork = 0;
    mHadItem = hasAccessory(n);
    if (!mHadItem) {
        // Nothing in slot 13: the state ends the next frame.
        setProcess(1);
        setBranch(0);
        return;
    }
    n->setUpperStatus(2, false);
    playBody(n, 0x401, 10.0f, 0.0f, 1.0f, 0);
    playUpper(n, mPutOn ? 0x501u : 0x502u, 10.0f, 0.0f, 1.0f, 1);
}

void EquipAccessoryState::thinkCommon(uCharaBase* owner) {
    uNpc* n = npcOf(owner);
    if (n && getBranch() == 0) changeUpper(n, STATE_WAIT, 0);
}

void EquipAccessoryState::move(uCharaBase* owner) {
    uNpc* n = npcOf(owner);
    if (!n) return;
    if (getProcess() == 0 && isUpperEnded(n)) {
        setBranch(0);
        setProcess(1);
    }
}

void EquipAccessoryState::end(uCharaBase* owner) {
    uNpc* n = npcOf(owner);
    if (!n) return;
    n->setUpperStatus(0, false);
    if (!mHadItem) return;
    playBody(n, 0x401, 10.0f, 0.0f, 1.0f, 0);
    playUpper(n, 0x501, 10.0f, 0.0f, 1.0f, 0);
}

}  // namespace Upper
