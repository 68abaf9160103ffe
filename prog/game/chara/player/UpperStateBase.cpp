#include "prog/game/chara/player/UpperStateBase.h"

#include <cmath>

#include "prog/game/camera/uCameraManage.h"
#include "prog/game/chara/cCharaStateManager.h"
#include "prog/game/chara/player/uPlayer.h"
#include "prog/game/pad/sGamePad.h"

KZ_DTI_DEFINE_NAMED(Upper::UpperStateBase, "Upper::UpperStateBase", cCharaStateBase, 0, KzDTI::FLAG_ABSTRACT, false);

namespace Upper {

namespace {
struct UpperTwin {
    u32 motion, twin;
};
constexpr UpperTwin kUpperTwins[] = {
    {0x501, 0x502}, {0x504, 0x505}, {0x53D, 0x540}, {0x53E, 0x541}, {0x547, 0x549}, {0x548, 0x54A},
    {0x551, 0x553}, {0x552, 0x554}, {0x565, 0x566}, {0x569, 0x56B}, {0x56A, 0x56C}, {0x56E, 0x56F},
};
}  // namespace

u32 UpperStateBase::mapStatus5Motion(u32 motion) {
    for (const UpperTwin& t : kUpperTwins)
        if (t.motion == motion) return t.twin;
    return motion;
}

uNpc* UpperStateBase::npcOf(uCharaBase* owner) {
    // Only uNpc builds an upper machine.
    return owner && owner->isKindOf(uNpc::DTI) ? static_cast<uNpc*>(owner) : nullptr;
}

u32 UpperStateBase::upperMotion(const uNpc* n, u32 motion) {
    return n->mActiveStatus == 5 ? mapStatus5Motion(motion) : motion;
}

void UpperStateBase::playUpper(uNpc* n, u32 motion, f32 blend, f32 start, f32 speed, u32 flags) {
    n->setMotion(1, motion, blend, start, speed, flags);
}

void UpperStateBase::playBody(uNpc* n, u32 motion, f32 blend, f32 start, f32 speed, u32 flags) {
    n->setBodyMotion(0, motion, blend, start, speed, flags);
}

void UpperStateBase::setUpperBlend(uNpc* n, f32 blend) {
    if (uModel::Motion* m = n->getMotion(1)) m->mBlend = blend;
}

bool UpperStateBase::isUpperEnded(uNpc* n) {
    const uModel::Motion* m = n->getMotion(1);
    return !m || !m->hasMotion() || m->isEnd();
}

f32 UpperStateBase::getUpperFrame(uNpc* n) {
    const uModel::Motion* m = n->getMotion(1);
    return m ? m->mFrame : 0.0f;
}

u32 UpperStateBase::getUpperSequence(uNpc* n, u32 index) {
    const uModel::Motion* m = n->getMotion(1);
    return m && m->hasMotion() && index < 4 ? m->mSequence[index] : 0u;
}

u32 UpperStateBase::getBodySequence(uNpc* n, u32 index) {
    const uModel::Motion* m = n->getMotion(0);
    return m && m->hasMotion() && index < 4 ? m->mSequence[index] : 0u;
}

sGamePad* UpperStateBase::padOf(const uNpc* n) {
    return n->getThinkMode() == uCharaBase::THINK_PAD ? sGamePad::getInstance() : nullptr;
}

bool UpperStateBase::isLocalPad(const uNpc* n) { return n->getThinkMode() == uCharaBase::THINK_PAD; }

bool UpperStateBase::isQuickAimPad(const uNpc* n) {
    sGamePad* pad = padOf(n);
    if (!pad) return false;
    const s32 type = pad->getControlType();
    return type == 0 || type == sGamePad::CONTROL_KEYBOARD_MOUSE;
}

bool UpperStateBase::isAimInput(const uNpc* n) { return n->mIsAim_Net; }

bool UpperStateBase::isAimingNow(const uNpc* n) { return n->mIsAim_Net || n->mActiveStatus == 9; }

bool UpperStateBase::isFireHeld(const uNpc* n) {
    sGamePad* pad = padOf(n);
    return pad && pad->isShootHold();
}

bool UpperStateBase::isReloadTriggered(const uNpc* n) {
    sGamePad* pad = padOf(n);
    return pad && pad->isReloadTrigger();
}

bool UpperStateBase::isKnifeTriggered(const uNpc* n) {
    sGamePad* pad = padOf(n);
    return pad && pad->isMeleeTrigger();
}

bool UpperStateBase::isKnifeHeld(const uNpc* n) {
    sGamePad* pad = padOf(n);
    return pad && pad->isMeleeHold();
}

bool UpperStateBase::isSubWeaponTriggered(const uNpc* n) {
    sGamePad* pad = padOf(n);
    return pad && pad->isSubWeaponTrigger();
}

bool UpperStateBase::isMoveStickOff(const uNpc* n) { return n->mMoveAnalog[0] != 0.0f || n->mMoveAnalog[1] != 0.0f; }

// The partner think's request word, the same the lower body reads.
u32 UpperStateBase::getAiRequests(const uNpc* n) { return n->getNpcThinkRequest(); }

// ---- the weapon in hand ------------------------------------------------------------------
// Every answer below comes from the item pack and the weapon units; while the
// program has no item pack they answer for an empty hand.

u32 UpperStateBase::getWeaponClass(const uNpc* n) { return n->getHeldWeaponClassId(); }
bool UpperStateBase::isGunEquipped(const uNpc*) { return false; }
bool UpperStateBase::isScopeWeapon(const uNpc*) { return false; }
bool UpperStateBase::isOutOfAmmo(const uNpc*) { return false; }
bool UpperStateBase::isSpentDisposable(const uNpc*) { return false; }
bool UpperStateBase::isChargeWeapon(const uNpc*) { return false; }
bool UpperStateBase::isBurstWeapon(const uNpc*) { return false; }
bool UpperStateBase::isBurstDone(const uNpc*) { return false; }
bool UpperStateBase::hasThrownWeaponInHand(const uNpc*) { return false; }
s32 UpperStateBase::getMagazineCount(const uNpc*) { return 0; }
s32 UpperStateBase::getReturnSlot(const uNpc*, s32) { return SLOT_EMPTY_HAND; }
bool UpperStateBase::hasAccessory(const uNpc*) { return false; }

f32 UpperStateBase::getShotSpeed(const uNpc* n, bool charged) {
    return n->isKindOf(uPlayer::DTI) ? static_cast<const uPlayer*>(n)->getShotSpeed(charged) : 1.0f;
}

f32 UpperStateBase::getReloadSpeed(const uNpc* n) {
    return n->isKindOf(uPlayer::DTI) ? static_cast<const uPlayer*>(n)->getReloadSpeed() : 1.0f;
}

bool UpperStateBase::isScopeCameraRequested(const uNpc* n) {
    const uCameraManage* manager = n->getCameraManage();
    return manager && manager->getRequestCameraType() == 2;
}

// ---- changes ------------------------------------------------------------------------------

bool UpperStateBase::changeUpper(uNpc* n, s32 index, s32 argument, PointerArgs* args) {
    cCharaStateManager* m = n->getUpperStateManager();
    return m && m->changeState(index, argument, args);
}

bool UpperStateBase::changeUpperLocal(uNpc* n, s32 index, s32 argument, PointerArgs* args) {
    const u32 kept = n->flag & 0x80u;
    n->flag &= ~0x80u;
    const bool changed = changeUpper(n, index, argument, args);
    n->flag = (n->flag & ~0x80u) | kept;
    return changed;
}

s32 UpperStateBase::getChangingTo(const uNpc* n) {
    const cCharaStateManager* m = n->getUpperStateManager();
    return m ? m->mNowStateID : -1;
}

}  // namespace Upper
