// What the lower-body states ask of a player-side character: the guards of
// the shared requests (about-face, dive, partner commands, recovery), the
// custom-wait settings and the rates of walking and running.
#include <cmath>

#include "engine/core/KzGlobalRandom.h"
#include "engine/model/rMotionList.h"
#include "prog/game/chara/cCharaStateManager.h"
#include "prog/game/chara/cNeckControl.h"
#include "prog/game/chara/cNetInterpMove.h"
#include "prog/game/chara/uCnsWaistControl.h"
#include "prog/game/chara/player/PlayerControlHelpers.h"
#include "prog/game/chara/player/uPlayer.h"
#include "prog/game/pad/sGamePad.h"

namespace {
bool lowerBodyStatusIn(s32 status, std::initializer_list<s32> table) {
    for (s32 v : table)
        if (v == status) return true;
    return false;
}
// The salve cool-down after a recovery item is used.
constexpr f32 kLowerBodyRecoveryCooldown = 0.5f;
// The partner-command cool-down.
constexpr f32 kLowerBodyPartnerCooldown = 0.3f;
}  // namespace

bool uNpc::canAboutFace() const {
    if (isPadInputBlocked()) return false;
    return lowerBodyStatusIn(mActiveStatus, {0, 1, 2, 8});
}

bool uNpc::canDive() const {
    if (mActiveStatus != 3 || isPadInputBlocked() || mDiveBlock != 0) return false;
    // The pad must be usable for the character the pad drives.
    if (getThinkMode() == THINK_PAD) {
        const sGamePad* pad = sGamePad::getInstance();
        if (pad && !pad->isPlayerPadEnabled()) return false;
    }
    return true;
}

bool uNpc::canPartnerCommand() const {
    if (getThinkMode() == THINK_PAD) {
        const sGamePad* pad = sGamePad::getInstance();
        if (!pad || !pad->isPlayerPadEnabled()) return false;
    }
    return isEmotionEnable();
}

void uNpc::issuePartnerCommand(s32 direction) {
    if (direction < 0 || direction > 3) return;
    mEmoteCooldownTimer.set(kLowerBodyPartnerCooldown, true);
    // The partner think (and, in network play, the peer) take the command
    // once those systems are in the program.
}

void uNpc::useRecoveryItem() {
    setVitality(getMaxVitality());
    mLifePoint = mMaxLifePoint;
    mSalveCooldownTimer.set(kLowerBodyRecoveryCooldown, true);
}

bool uNpc::isAimHeld() const {
    if (mActiveStatus == 9) return true;
    if (getThinkMode() == THINK_PAD && !isPadInputBlocked()) {
        sGamePad* pad = sGamePad::getInstance();
        return pad && pad->isAimHold();
    }
    return mIsAim_Net;
}

bool uNpc::canExWait() const {
    if (!mCustomWaitEnable || mLowerStatus != 0 || mUpperStatus != 0 || mActiveStatus != 0) return false;
    if (mMoveAnalog[0] * mMoveAnalog[0] + mMoveAnalog[1] * mMoveAnalog[1] > 0.0f) return false;
    if (mRotateAnalog[0] * mRotateAnalog[0] + mRotateAnalog[1] * mRotateAnalog[1] > 0.0f) return false;
    if (mIsAim_Net && isAimReady()) return false;
    return true;
}

s32 uNpc::getExWaitKind() const {
    // Player characters play the custom waits; the story NPCs have no extra wait.
    return isPlayer() ? 2 : 3;
}

f32 uNpc::getCustomWaitInterval() const { return isPlayer() ? mCustomWaitInterval : 10.0f; }

void uNpc::setCustomWait(bool enable, f32 intervalSeconds, s32 probability) {
    mCustomWaitEnable = enable;
    mCustomWaitInterval = std::isfinite(intervalSeconds) && intervalSeconds > 0.0f ? intervalSeconds : 0.0f;
    mCustomWaitProbability = probability;
}

f32 uNpc::getWeaponMoveRate() const {
    // The held weapon's move-speed parameter joins once the item pack is in the program.
    return 1.0f;
}

f32 uNpc::getRunSpeedRate() const { return mRunSpeedType == 1 ? mCustomRunSpeed : getRunSpeedRate(0); }

bool uNpc::isNetMoving() const {
    const cNetInterpMove* interp = getNetInterpMove();
    return interp && interp->isMoving();
}

u32 uNpc::getWeaponLowerMotionList() const { return 0x400; }
u32 uNpc::getWeaponUpperMotionList() const { return 0x500; }

u32 uNpc::getMotionFrameNum(u32 id) const {
    const rMotionList::MotionInfo* info = uModel::getMotionInfo(id);
    return info ? info->frameNum() : 0;
}

u32 uNpc::getNpcThinkRequest() const {
    // The partner think's request word is read once the think is in the program.
    return 0;
}

u32 uNpc::getHeldWeaponClassId() const {
    // The weapon in hand is the item pack's; none while the character has no pack.
    return 0;
}

u32 uNpc::getTurnMotionId(bool aimWalk) const {
    const u32 list = getWeaponLowerMotionList() & 0xF00u;
    if (!aimWalk) return list | 0x3D;
    if (mActiveStatus == 5 && (getHeldWeaponClassId() & 0xF00F0F00u) == 0x80050900u) return list | 0x49;
    return list | 0x47;
}

bool uNpc::isOwnLivePlayer() const {
    const u32 state = getState();
    return mSerialID == sPlayer::getSelfSerialId() && (state == cUnit::STATE_NEW || state == cUnit::STATE_ACTIVE);
}

namespace {
cNeckControl* lowerBodyNeck(const uNpc* p) {
    KzObject* o = p->getOwned(uNpc::OWN_NECK);
    return o && o->getDTI()->isKindOf(&cNeckControl::DTI) ? static_cast<cNeckControl*>(o) : nullptr;
}
}  // namespace

void uNpc::suspendNeckControl(f32 seconds) {
    cNeckControl* neck = lowerBodyNeck(this);
    if (!neck || !neck->isActive()) return;
    mPlayerFlag |= PF_NECK;
    neck->setEnable(false, seconds);
}

void uNpc::resumeNeckControl(f32 seconds) {
    if (!(mPlayerFlag & PF_NECK)) return;
    if (cNeckControl* neck = lowerBodyNeck(this))
        if (!neck->isActive()) neck->setEnable(true, seconds);
    mPlayerFlag &= ~PF_NECK;
}

void uNpc::glideTo(bool on, const KzVector3& point, f32 seconds) {
    if (on) {
        startTurnMove(point, seconds);
        mPlayerFlag |= 0x8000000u;
    } else {
        mPlayerFlag &= ~0x8000000u;
    }
}

void uNpc::fadeWaistControl(f32 seconds) {
    const u32 slot = OWN_WAIST0 + (mActiveWaistControlIndex < 2 ? mActiveWaistControlIndex : 0);
    KzObject* o = mOwned[slot];
    if (!o || !o->getDTI()->isKindOf(&uCnsWaistControl::DTI)) return;
    const f32 speed = seconds > 0.0f ? 1.0f / (seconds * 30.0f) : 1.0f;
    static_cast<uCnsWaistControl*>(o)->setBlend(0.0f, speed);
}

void uNpc::playIdleMotion() {
    setMotion(0, 0x401, 10.0f, 0.0f, 1.0f, 0);
    setMotion(1, mActiveStatus == 4 ? 0xFFFFu : 0x501u, 10.0f, 0.0f, 1.0f, 0);
}

bool uNpc::canUseCommand(s32 kind) const {
    if (kind < 0 || kind > 3) return false;
    if (isPadInputBlocked() || mTerrainActionState == 2) return false;
    if ((flag & FLAG_DEAD) || mHealthStatus == 2) return false;
    return true;
}

cACFootInjury* uNpc::getFootInjury() {
    if (!mFootInjuryActionCommand) {
        auto* injury = static_cast<cACFootInjury*>(cACFootInjury::DTI.newInstance());
        if (!injury) return nullptr;
        mFootInjuryActionCommand.reset(injury);
        injury->setup(this);
    }
    return static_cast<cACFootInjury*>(mFootInjuryActionCommand.get());
}

cACChargeActionTech* uNpc::getChargeActionTech() {
    if (!mACChargeActionTech) {
        auto* charge = static_cast<cACChargeActionTech*>(cACChargeActionTech::DTI.newInstance());
        if (!charge) return nullptr;
        mACChargeActionTech.reset(charge);
        charge->setup(this);
    }
    return static_cast<cACChargeActionTech*>(mACChargeActionTech.get());
}
