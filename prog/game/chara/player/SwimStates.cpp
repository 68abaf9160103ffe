#include "prog/game/chara/player/SwimStates.h"

#include <cmath>

#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "prog/game/camera/uCameraManage.h"
#include "prog/game/chara/cCharaStateManager.h"
#include "prog/game/chara/player/uPlayer.h"
#include "prog/game/pad/sGamePad.h"

KZ_DTI_DEFINE_NAMED(SwimStateBase, "SwimStateBase", LowerStateBase, 0, KzDTI::FLAG_ABSTRACT, false);
KZ_DTI_DEFINE_NAMED(SwimStateKind, "SwimStateKind", SwimStateBase, 0, KzDTI::FLAG_ABSTRACT, false);
KZ_DTI_DEFINE_NAMED(SwimActionKind, "SwimActionKind", SwimStateBase, 0, KzDTI::FLAG_ABSTRACT, false);
KZ_DTI_DEFINE_NAMED(SwimDamageStateBase, "SwimDamageStateBase", SwimStateBase, 0, KzDTI::FLAG_ABSTRACT, false);
template <>
KZ_DTI_DEFINE_NAMED(SwimState<SwimTag::Wait>, "SwimState< SwimTag::Wait >", SwimStateKind, 0, 0, true);
template <>
KZ_DTI_DEFINE_NAMED(SwimState<SwimTag::Move>, "SwimState< SwimTag::Move >", SwimStateKind, 0, 0, true);
template <>
KZ_DTI_DEFINE_NAMED(SwimState<SwimTag::FastMove>, "SwimState< SwimTag::FastMove >", SwimStateKind, 0, 0, true);
template <>
KZ_DTI_DEFINE_NAMED(SwimActionState<SwimActionTag::UnderToSurface>, "SwimActionState< SwimActionTag::UnderToSurface >",
                    SwimActionKind, 0, 0, true);
template <>
KZ_DTI_DEFINE_NAMED(SwimActionState<SwimActionTag::SurfaceToUnder>, "SwimActionState< SwimActionTag::SurfaceToUnder >",
                    SwimActionKind, 0, 0, true);
KZ_DTI_DEFINE(SwimWaitThrowState, SwimStateBase, 0, 0);
template <>
KZ_DTI_DEFINE_NAMED(SwimDamageState<DamageTag::SwimDamage>, "SwimDamageState< DamageTag::SwimDamage >",
                    SwimDamageStateBase, 0, 0, true);
template <>
KZ_DTI_DEFINE_NAMED(SwimDamageState<DamageTag::SwimPulse>, "SwimDamageState< DamageTag::SwimPulse >",
                    SwimDamageStateBase, 0, 0, true);

f32 SwimStateBase::sSwimRotatePerFrame = 0.0959931f;
f32 SwimStateBase::sSwimSpeedStopTime = 1.0f;
f32 SwimStateBase::sNoSwimStopTime = 0.3f;
f32 SwimStateBase::sSwimSlowMoveSpeed = 6.0f;
f32 SwimStateBase::sSwimSlowSpeedFadeTime = 1.0f;
f32 SwimStateBase::sSwimSlowContinueTime = 0.7f;
f32 SwimStateBase::sSwimFastMoveSpeed = 10.0f;
f32 SwimStateBase::sSwimFastMoveTopTime = 0.3f;
f32 SwimStateBase::sSwimFastMoveTopSpeed = 14.5f;
f32 SwimStateBase::sSwimFastSpeedFadeTime = 2.5f;
f32 SwimStateBase::sSwimSurfaceToUnderSpeed = 1.0f;
f32 SwimStateBase::sSwimToSurfaceAngle = -0.31415927f;
f32 SwimStateBase::sSwimToUnderAngle = 1.0471976f;
f32 SwimStateBase::sUnderWaterWaitBubbleEffectDelayTimer = 2.0f;
f32 SwimActionKind::sUnderWaterToSurfaceCameraEffectTimer = 0.2f;

namespace {
constexpr s32 kSwimIndexMove = 5;
constexpr s32 kSwimIndexDeadNormal = 50;
constexpr u32 kSwimFlagDying = 0x1;
constexpr u32 kSwimFlagFree3d = 0x400;
constexpr u32 kSwimPlayerFlagInDamage = 0x10;
constexpr u32 kSwimMotionOnce = 4;
constexpr u32 kSwimCameraFlag = 13;
// Seconds per frame of the timers that count at the nominal 30 frames.
constexpr f32 kSwimNominalFps = 30.0f;

bool swimLayerEnded(uNpc* player, u32 layer) {
    const uModel::Motion* m = player->getMotion(layer);
    return m && m->isEnd();
}
u32 swimLayerMotion(uNpc* player, u32 layer) {
    const uModel::Motion* m = player->getMotion(layer);
    return m ? m->mMotionNo : 0xFFFF;
}
// The partner commands without a cancel window, in the order 1, 2, 3, 0;
// true when one was given.
bool swimPartnerCommand(uNpc* player) {
    sGamePad* pad = sGamePad::getInstance();
    if (!pad || !player->canPartnerCommand()) return false;
    const u32 slot = static_cast<u32>(pad->getCurrentSlot());
    static constexpr s32 kOrder[4] = {1, 2, 3, 0};
    for (s32 n : kOrder) {
        if (pad->isPartnerCommandTrigger(slot, n)) {
            player->issuePartnerCommand(n);
            return true;
        }
    }
    return false;
}
void swimStopUpper(uNpc* player) { player->setMotion(1, 0xFFFF, 30.0f, 0.0f, 1.0f, 0); }
void swimSetCameraFlag(uNpc* player, bool on) {
    if (uCameraManage* camera = player->getCameraManage()) camera->setFlag(kSwimCameraFlag, on);
}
// The velocity given at once, then eased toward the target.
void swimStartVelocity(uNpc* player, const KzVector3& now, const KzVector3& target, f32 seconds, EaseFunction ease) {
    player->mSwimVelocity.startFrom(now, target, seconds, ease);
}
}  // namespace

// ---- shared steps -------------------------------------------------------------------------------------

void SwimStateBase::createProperty(KzPropertyList* list) {
    LowerStateBase::createProperty(list);
    using P = KzProperty;
    list->add(P::field("SwimRotatePerFrame", 0, nullptr, &sSwimRotatePerFrame));
    list->add(P::field("SwimSpeedStopTime", 0, nullptr, &sSwimSpeedStopTime));
    list->add(P::field("NoSwimStopTime", 0, nullptr, &sNoSwimStopTime));
    list->add(P::field("SwimSlowMoveSpeed", 0, nullptr, &sSwimSlowMoveSpeed));
    list->add(P::field("SwimSlowSpeedFadeTime", 0, nullptr, &sSwimSlowSpeedFadeTime));
    list->add(P::field("SwimSlowContinueTime", 0, nullptr, &sSwimSlowContinueTime));
    list->add(P::field("SwimFastMoveSpeed", 0, nullptr, &sSwimFastMoveSpeed));
    list->add(P::field("SwimFastMoveTopTime", 0, nullptr, &sSwimFastMoveTopTime));
    list->add(P::field("SwimFastMoveTopSpeed", 0, nullptr, &sSwimFastMoveTopSpeed));
    list->add(P::field("SwimFastSpeedFadeTime", 0, nullptr, &sSwimFastSpeedFadeTime));
    list->add(P::field("SwimSurfaceToUnderSpeed", 0, nullptr, &sSwimSurfaceToUnderSpeed));
    list->add(P::field("SwimToSurfaceAngle", 0, nullptr, &sSwimToSurfaceAngle));
    list->add(P::field("SwimToUnderAngle", 0, nullptr, &sSwimToUnderAngle));
    list->add(P::field("UnderWaterWaitBubbleEffectDelayTimer", 0, nullptr, &sUnderWaterWaitBubbleEffectDelayTimer));
}

f32 SwimStateBase::applySwimRotation(uNpc* player) {
    const f32 x = player->mRotateAnalog[0];
    const f32 y = player->mRotateAnalog[1];
    f32 yaw = 0.0f;
    if (std::fabs(x) > 0.0f) {
        yaw = player->mDeltaTime * sSwimRotatePerFrame * std::fabs(x);
        if (x > 0.0f) yaw = -yaw;
        KzVector3 angles = player->getAngle();
        angles.y += yaw;
        player->setAngle(angles);
    }
    if (std::fabs(y) > 0.0f) {
        f32 pitch = player->mDeltaTime * sSwimRotatePerFrame * std::fabs(y);
        if (y > 0.0f) pitch = -pitch;
        player->addWaistRotateX(pitch);
    }
    return yaw;
}

f32 SwimStateBase::burstCurve(f32 t) {
    const f32 peak = sSwimFastMoveSpeed != 0.0f ? sSwimFastMoveTopSpeed / sSwimFastMoveSpeed : 0.0f;
    const f32 times[3] = {0.0f, sSwimFastMoveTopTime, 1.0f};
    const f32 values[3] = {0.0f, peak, 1.0f};
    if (t <= times[0]) return values[0];
    for (u32 i = 0; i + 1 < 3; ++i) {
        if (t > times[i + 1]) continue;
        const f32 span = times[i + 1] - times[i];
        const f32 a = span > 0.0f ? (t - times[i]) / span : 0.0f;
        return values[i] + (1.0f + std::cos((a + 1.0f) * 3.14159265f)) * 0.5f * (values[i + 1] - values[i]);
    }
    return 1.0f;
}

bool SwimStateBase::wantsToSurface(uNpc* player) {
    return player->isInWater() && (player->getStageContact() & 0x8) == 0 && !player->hasHitInfo() &&
           player->mWaistRotate[0] < sSwimToSurfaceAngle;
}

void SwimStateBase::countSwimStop(uNpc* player) { player->mSwimStopTimer.updateSecondsFor(player); }

bool SwimStateBase::isSwimStopOver(const uNpc* player) {
    return !player->mSwimStopTimer.isActive() || player->mSwimStopTimer.isFinished();
}

bool SwimStateBase::isSwimInput(const uNpc*) {
    sGamePad* pad = sGamePad::getInstance();
    return pad && pad->isAdvance();
}

bool SwimStateBase::isFastSwimInput(const uNpc*) {
    sGamePad* pad = sGamePad::getInstance();
    return pad && pad->isFastSwim();
}

bool SwimStateBase::isThrowInput(const uNpc*) {
    sGamePad* pad = sGamePad::getInstance();
    return pad && pad->isGrenadeTrigger();
}

bool SwimStateBase::requestSwimByPad(const uNpc* player, s32 argument) {
    if (isFastSwimInput(player)) {
        setBranchRequest(INDEX_SWIM_FAST, argument);
        return true;
    }
    if (isSwimInput(player)) {
        setBranchRequest(INDEX_SWIM_MOVE, argument);
        return true;
    }
    return false;
}

bool SwimStateBase::requestSwimByAi(const uNpc* player, s32 argument) {
    if (player->getNpcThinkRequest() & AI_FAST_SWIM) {
        setBranchRequest(INDEX_SWIM_FAST, argument);
        return true;
    }
    if (player->getNpcThinkRequest() & AI_SWIM) {
        setBranchRequest(INDEX_SWIM_MOVE, argument);
        return true;
    }
    return false;
}

void SwimStateBase::thinkPad(uCharaBase* owner) {
    uNpc* player = asPlayer(owner);
    if (!player) return;
    countSwimStop(player);
    // A surfacing already asked for is kept, whatever else is pressed.
    if (getBranch() == INDEX_TO_SURFACE) {
        mRequestArgument = 0;
        return;
    }
    if (swimPartnerCommand(player)) return;
    if (isFastSwimInput(player)) {
        setBranchRequest(INDEX_SWIM_FAST, 0);
    } else if (isSwimInput(player)) {
        // From rest (floating with the stop time run out) the swim starts with its start motion.
        const bool fromRest = getLowerIndex(player) == INDEX_SWIM_WAIT && player->mSwimStopTimer.isActive() &&
                              player->mSwimStopTimer.isFinished();
        setBranchRequest(INDEX_SWIM_MOVE, fromRest ? 2 : 0);
    } else if (isThrowInput(player) && player->canThrowUnderWater()) {
        setBranchRequest(INDEX_SWIM_THROW, player->getPulseGrenadeCount());
    } else if (isSwimStopOver(player)) {
        setBranchRequest(INDEX_SWIM_WAIT, 0);
    }
}

void SwimStateBase::thinkAi(uCharaBase* owner) {
    uNpc* player = asPlayer(owner);
    if (!player) return;
    countSwimStop(player);
    if (getBranch() == INDEX_TO_SURFACE) return;
    if (!requestSwimByAi(player, 0) && isSwimStopOver(player)) setBranchRequest(INDEX_SWIM_WAIT, 0);
}

void SwimStateBase::thinkCommon(uCharaBase* owner) {
    cCharaStateManager* manager = owner->getStateManager();
    if (!manager) return;
    const s32 branch = getBranch();
    if (branch == -1) {
        if (isStateEnd()) manager->changeState(INDEX_SWIM_WAIT, 0, nullptr);
        return;
    }
    if (branch == manager->mNowStateID) {
        setBranch(-1);
        mRequestArgument = 0;
        return;
    }
    manager->changeState(branch, mRequestArgument, nullptr);
}

// ---- float, slow swim and burst -----------------------------------------------------------------------

void SwimStateKind::start(uCharaBase* owner, s32 argument, PointerArgs*) {
    uNpc* player = asPlayer(owner);
    if (!player) return;
    switch (mTag) {
        case SwimTag::Wait:
            player->resetBlendVector(sSwimSpeedStopTime, easeLinear);
            if (argument == 0) {
                player->mSwimStopTimer.set(sNoSwimStopTime, true);
            } else if (argument == 1 || argument == 2) {
                player->mSwimStopTimer.set(0.0f, true);
            } else if (argument == 3) {
                player->setMotion(0, 0x401, 0.0f, 0.0f, 1.0f, 0);
                swimStopUpper(player);
                player->setLowerStatus(0);
                player->mSwimStopTimer.set(0.0f, true);
            }
            move(owner);
            player->mBubbleEffectTimer.set(sUnderWaterWaitBubbleEffectDelayTimer, true);
            break;
        case SwimTag::Move: {
            player->setLowerStatus(2);
            setProcess(1);
            const KzVector3 slow(0.0f, 0.0f, sSwimSlowMoveSpeed, 0.0f);
            const KzVector3 push(0.0f, 0.0f, sSwimSurfaceToUnderSpeed, 0.0f);
            if (argument == 2) {
                // From rest: the start motion, which cannot be cut.
                setProcess(0);
                player->setMotion(0, 0x40C, 10.0f, 0.0f, 1.0f, kSwimMotionOnce);
                swimStartVelocity(player, push, slow, sSwimSlowSpeedFadeTime, easeLinear);
            } else if (argument == 1) {
                player->setMotion(0, 0x40B, 30.0f, 0.0f, 1.0f, 0);
                swimStartVelocity(player, push, slow, sSwimSlowSpeedFadeTime, easeLinear);
            } else {
                player->setMotion(0, 0x40B, 30.0f, 0.0f, 1.0f, 0);
                player->setSwimVelocityTarget(slow, sSwimSlowSpeedFadeTime, easeLinear);
            }
            player->mSwimStopTimer.set(sSwimSlowContinueTime, true);
            break;
        }
        case SwimTag::FastMove:
            player->setLowerStatus(3);
            player->setMotion(0, 0x415, 10.0f, 0.0f, 1.0f, 0);
            swimStopUpper(player);
            player->setSwimVelocityTarget(KzVector3(0.0f, 0.0f, sSwimFastMoveSpeed, 0.0f), sSwimFastSpeedFadeTime,
                                          &SwimStateBase::burstCurve);
            break;
    }
}

void SwimStateKind::thinkPad(uCharaBase* owner) {
    uNpc* player = asPlayer(owner);
    if (player && mTag != SwimTag::Wait && wantsToSurface(player)) setBranchRequest(INDEX_TO_SURFACE, 0);
    SwimStateBase::thinkPad(owner);
}

void SwimStateKind::thinkAi(uCharaBase* owner) {
    uNpc* player = asPlayer(owner);
    if (player && mTag != SwimTag::Wait && wantsToSurface(player)) setBranchRequest(INDEX_TO_SURFACE, 0);
    SwimStateBase::thinkAi(owner);
}

void SwimStateKind::thinkCommon(uCharaBase* owner) {
    // The start motion of a swim from rest runs to its end.
    if (mTag == SwimTag::Move && getProcess() != 1) return;
    SwimStateBase::thinkCommon(owner);
}

void SwimStateKind::move(uCharaBase* owner) {
    uNpc* player = asPlayer(owner);
    if (!player) return;
    const f32 yaw = applySwimRotation(player);
    if (mTag == SwimTag::Move) {
        if (getProcess() == 0 && swimLayerEnded(player, 0)) {
            player->setMotion(0, 0x40B, 10.0f, 0.0f, 1.0f, 0);
            setProcess(1);
        }
        return;
    }
    if (mTag != SwimTag::Wait) return;
    s32 kind = 0;
    u32 motion = 0x401;
    if (yaw > 0.0f) {
        kind = 4;
        motion = 0x41F;
    } else if (yaw < 0.0f) {
        kind = 4;
        motion = 0x420;
    }
    if (!isSwimStopOver(player)) return;
    if (motion != swimLayerMotion(player, 0)) {
        player->setMotion(0, motion, 30.0f, 0.0f, 1.0f, 0);
        swimStopUpper(player);
    }
    if (player->mLowerStatus != kind) player->setLowerStatus(kind);
}

// ---- surfacing and diving -----------------------------------------------------------------------------

void SwimActionKind::createProperty(KzPropertyList* list) {
    SwimStateBase::createProperty(list);
    if (mTag == SwimActionTag::UnderToSurface) {
        list->add(KzProperty::field("UnderWaterToSurfaceCameraEffectTimer", 0, nullptr,
                                    &sUnderWaterToSurfaceCameraEffectTimer));
    }
}

void SwimActionKind::start(uCharaBase* owner, s32, PointerArgs*) {
    uNpc* player = asPlayer(owner);
    if (!player) return;
    player->addInvincible(this);
    player->setPlayerFlag2000000(true);
    player->setLowerStatus(8);
    player->setUpperStatus(3, false);
    if (mTag == SwimActionTag::UnderToSurface) {
        player->setAdjustByStatus(3);
        player->changeCameraByStatus(3, false);
        player->setMotion(0, 0x05C, 10.0f, 0.0f, 1.0f, kSwimMotionOnce);
        swimStopUpper(player);
        player->resetBlendVector(0.0f, easeLinear);
        player->addWaistRotateX(-player->mWaistRotate[0]);
        // The rise of the motion is scaled to end at the surface from any depth.
        f32 surface = 0.0f;
        if (player->getWaterSurfaceHeight(&surface)) {
            player->mRootMotionScale =
                KzVector3(1.0f, (player->mPos.y - surface) * (-1.0f / SURFACING_RISE), 1.0f, 0.0f);
        }
        player->flag &= ~kSwimFlagFree3d;
        player->setControlFlag4(true);
        player->setPushPriority(2);
        swimSetCameraFlag(player, true);
        player->mTimer[0].set(sUnderWaterToSurfaceCameraEffectTimer, true);
    } else {
        player->setAdjustByStatus(4);
        player->changeCameraByStatus(4, false);
        player->setMotion(0, 0x05B, 10.0f, 0.0f, 1.0f, kSwimMotionOnce);
        swimStopUpper(player);
        player->resetBlendVector(sSwimSpeedStopTime, easeLinear);
        player->setPushPriority(2);
        player->mTimer[0].set(0.73333335f, true);
        swimSetCameraFlag(player, true);
        player->mTimer[1].set(0.53333336f, true);
    }
}

void SwimActionKind::thinkPad(uCharaBase* owner) {
    if (mTag == SwimActionTag::UnderToSurface) {
        SwimStateBase::thinkPad(owner);
        return;
    }
    uNpc* player = asPlayer(owner);
    if (!player) return;
    countSwimStop(player);
    if (!isStateEnd()) {
        if (isCancelWindowPad(player)) requestSwimByPad(player, 1);
        return;
    }
    if (!requestSwimByPad(player, 1) && isSwimStopOver(player)) setBranchRequest(INDEX_SWIM_WAIT, 1);
}

void SwimActionKind::thinkAi(uCharaBase* owner) {
    if (mTag == SwimActionTag::UnderToSurface) {
        SwimStateBase::thinkAi(owner);
        return;
    }
    uNpc* player = asPlayer(owner);
    if (player && isCancelWindowAi(player)) requestSwimByAi(player, 1);
}

void SwimActionKind::thinkNet(uCharaBase* owner) {
    uNpc* player = asPlayer(owner);
    if (!player) return;
    countSwimStop(player);
    if (swimLayerEnded(player, 0)) player->playIdleMotion();
}

void SwimActionKind::thinkCommon(uCharaBase* owner) {
    if (mTag == SwimActionTag::SurfaceToUnder) {
        SwimStateBase::thinkCommon(owner);
        return;
    }
    // Surfacing cannot be cut: only its end moves on, back to walking on the surface.
    if (!isStateEnd()) return;
    if (cCharaStateManager* manager = owner->getStateManager()) manager->changeState(kSwimIndexMove, 0, nullptr);
}

void SwimActionKind::move(uCharaBase* owner) {
    uNpc* player = asPlayer(owner);
    if (!player) return;
    const f32 step = player->mDeltaTime / kSwimNominalFps;
    cGameTimer& lower = player->mTimer[0];
    if (mTag == SwimActionTag::UnderToSurface) {
        if (swimLayerEnded(player, 0)) setStateEnd();
        lower.tiny_timer::update(step);
        if (lower.isActive() && lower.isFinished()) lower.setActive(false);
        return;
    }
    cGameTimer& upper = player->mTimer[1];
    // The waist turns down by the dive angle over 22 frames.
    if (lower.isActive() && !lower.isFinished()) player->addWaistRotateX(sSwimToUnderAngle / 22.0f * player->mDeltaTime);
    lower.tiny_timer::update(step);
    upper.tiny_timer::update(step);
    if (upper.isActive() && upper.isFinished()) {
        upper.setActive(false);
    }
    if (swimLayerEnded(player, 0)) setStateEnd();
}

void SwimActionKind::end(uCharaBase* owner) {
    uNpc* player = asPlayer(owner);
    if (!player) return;
    player->releaseInvincible(this);
    player->setPlayerFlag2000000(false);
    swimSetCameraFlag(player, false);
    player->setPushPriority(6);
    player->setLowerStatus(0);
    player->setUpperStatus(0, false);
    if (mTag == SwimActionTag::UnderToSurface) {
        player->setControlFlag4(false);
        player->setActiveStatus(3);
        player->mRootMotionScale = KzVector3(1.0f, 1.0f, 1.0f, 0.0f);
    } else {
        player->setActiveStatus(4);
    }
}

// ---- pulse grenade ------------------------------------------------------------------------------------

void SwimWaitThrowState::thinkPadInWindow(SwimStateBase* state, uNpc* player) {
    player->mSwimStopTimer.updateSecondsFor(player);
    if (!isCancelWindowPad(player)) return;
    sGamePad* pad = sGamePad::getInstance();
    if (pad && pad->isFastSwim()) {
        state->setBranchRequest(INDEX_SWIM_FAST, 1);
    } else if (pad && pad->isAdvance()) {
        state->setBranchRequest(INDEX_SWIM_MOVE, 1);
    }
}

void SwimWaitThrowState::start(uCharaBase* owner, s32, PointerArgs*) {
    uNpc* player = asPlayer(owner);
    if (!player) return;
    player->setLowerStatus(8);
    player->setUpperStatus(3, false);
    player->resetBlendVector(sSwimSpeedStopTime, easeLinear);
    player->setMotion(0, 0x433, 10.0f, 0.0f, player->getThrowMotionSpeed(), kSwimMotionOnce);
    swimStopUpper(player);
    // The grenade in hand comes from the item pack; none while the character has no pack.
    mpGrenade = nullptr;
    mGrenadeSlot = -1;
    mStep = 0;
    mIsThrown = 0;
}

void SwimWaitThrowState::thinkPad(uCharaBase* owner) {
    if (uNpc* player = asPlayer(owner)) thinkPadInWindow(this, player);
}

void SwimWaitThrowState::thinkNet(uCharaBase* owner) {
    uNpc* player = asPlayer(owner);
    if (!player) return;
    countSwimStop(player);
    if (swimLayerEnded(player, 0)) player->playIdleMotion();
}

void SwimWaitThrowState::move(uCharaBase* owner) {
    uNpc* player = asPlayer(owner);
    if (!player) return;
    const uModel::Motion* layer0 = player->getMotion(0);
    if (!mIsThrown && layer0 && (layer0->mSequence[0] & TRIGGER_THROW)) {
        throwGrenade(player);
        mStep = 2;
    }
    if (swimLayerEnded(player, 0)) setBranchRequest(INDEX_SWIM_WAIT, 2);
}

void SwimWaitThrowState::throwGrenade(uNpc*) {
    // The launch itself is the item pack's; the state only makes sure it
    // happens once.
    mIsThrown = 1;
}

void SwimWaitThrowState::end(uCharaBase* owner) {
    uNpc* player = asPlayer(owner);
    if (!player) return;
    // A throw that the motion never triggered still leaves the hand.
    if (!mIsThrown) throwGrenade(player);
    player->setLowerStatus(0);
    player->setUpperStatus(0, false);
    mpGrenade = nullptr;
    mGrenadeSlot = -1;
}

// ---- swimming hit -------------------------------------------------------------------------------------

void SwimDamageStateBase::start(uCharaBase* owner, s32, PointerArgs*) {
    uNpc* player = asPlayer(owner);
    if (!player) return;
    player->addInvincible(this);
    player->setLowerStatus(8);
    player->setUpperStatus(3, false);
    player->suspendNeckControl(0.05f);
    player->resetBlendVector(sSwimSpeedStopTime, easeLinear);
    player->mPlayerFlag |= kSwimPlayerFlagInDamage;
    player->setMotion(0, getDamageMotion(), 0.0f, 0.0f, 1.0f, kSwimMotionOnce);
    player->raiseStageAdjust(30.0f, 2);
}

void SwimDamageStateBase::thinkPad(uCharaBase* owner) {
    if (uNpc* player = asPlayer(owner)) SwimWaitThrowState::thinkPadInWindow(this, player);
}

void SwimDamageStateBase::thinkNet(uCharaBase* owner) {
    if (uNpc* player = asPlayer(owner)) countSwimStop(player);
}

void SwimDamageStateBase::thinkCommon(uCharaBase* owner) {
    uNpc* player = asPlayer(owner);
    if (player && swimLayerEnded(player, 0) && (player->flag & kSwimFlagDying)) {
        player->getStateManager()->changeState(kSwimIndexDeadNormal, 0, nullptr);
        return;
    }
    SwimStateBase::thinkCommon(owner);
}

void SwimDamageStateBase::move(uCharaBase* owner) {
    uNpc* player = asPlayer(owner);
    if (player && swimLayerEnded(player, 0)) setStateEnd();
}

void SwimDamageStateBase::end(uCharaBase* owner) {
    uNpc* player = asPlayer(owner);
    if (!player) return;
    player->releaseInvincible(this);
    player->setUpperStatus(0, false);
    player->setLowerStatus(0);
    player->resumeNeckControl(0.2f);
    player->finishTurn();
    player->mPlayerFlag &= ~kSwimPlayerFlagInDamage;
    // The status's own settings undo the raise.
    player->setAdjustByStatus(player->mActiveStatus);
}
