#include "prog/game/chara/player/DeadStates.h"

#include <cmath>

#include "engine/unit/uCoord.h"
#include "prog/game/camera/sGameCamera.h"
#include "prog/game/chara/cCharaStateManager.h"
#include "prog/game/chara/player/DamageStates.h"
#include "prog/game/chara/player/uPlayer.h"
#include "prog/game/chara/uCnsCommon.h"

KZ_DTI_DEFINE_NAMED(GetUpStateBase, "GetUpStateBase", LowerStateBase, 0, KzDTI::FLAG_ABSTRACT, false);
KZ_DTI_DEFINE(GetUpBackwardState, GetUpStateBase, 0, 0);
KZ_DTI_DEFINE(GetUpForwardState, GetUpStateBase, 0, 0);
KZ_DTI_DEFINE(GetUpFootInjury, GetUpStateBase, 0, 0);
KZ_DTI_DEFINE_NAMED(DeadStateBase, "DeadStateBase", LowerStateBase, 0, KzDTI::FLAG_ABSTRACT, false);
KZ_DTI_DEFINE_NAMED(DeadSimpleStateBase, "DeadSimpleStateBase", DeadStateBase, 0, KzDTI::FLAG_ABSTRACT, false);
template <>
KZ_DTI_DEFINE_NAMED(DeadSimpleState<DeadTag::Normal>, "DeadSimpleState< DeadTag::Normal >", DeadSimpleStateBase, 0,
                    0, true);
template <>
KZ_DTI_DEFINE_NAMED(DeadSimpleState<DeadTag::LayOn>, "DeadSimpleState< DeadTag::LayOn >", DeadSimpleStateBase, 0, 0,
                    true);
template <>
KZ_DTI_DEFINE_NAMED(DeadSimpleState<DeadTag::Burn>, "DeadSimpleState< DeadTag::Burn >", DeadSimpleStateBase, 0, 0,
                    true);
template <>
KZ_DTI_DEFINE_NAMED(DeadSimpleState<DeadTag::FootInjury>, "DeadSimpleState< DeadTag::FootInjury >",
                    DeadSimpleStateBase, 0, 0, true);
template <>
KZ_DTI_DEFINE_NAMED(DeadSimpleState<DeadTag::Helped>, "DeadSimpleState< DeadTag::Helped >", DeadSimpleStateBase, 0,
                    0, true);
KZ_DTI_DEFINE(DeadDownState, DeadStateBase, 0, 0);
KZ_DTI_DEFINE(DeadWaterSurface, DeadStateBase, 0, 0);
KZ_DTI_DEFINE(DeadUnderWater, DeadStateBase, 0, 0);
KZ_DTI_DEFINE(DeadWaitState, LowerStateBase, 0, 0);
KZ_DTI_DEFINE(HelpedState, cCharaStateBase, 0, 0);

namespace {
constexpr s32 kDeadIndexWait = 51;
// Character flag bits these states own.
constexpr u32 kDeadFlagDying = 0x1;
constexpr u32 kDeadFlagCoopDown = 0x10;
constexpr u32 kDeadFlagGettingUp = 0x100;
constexpr u32 kDeadFlagCleared = 0x10000;
constexpr u32 kDeadMotionOnce = 4;
constexpr f32 kDeadEpsilon = 1.1920929e-7f;

// The death is marked (and sent to the co-op peer) once; a second call
// while the dying bit is set changes nothing.
void deadMarkDying(uNpc* player) {
    if (player->isKindOf(uPlayer::DTI)) static_cast<uPlayer*>(player)->setDead(uCharaBase::ID_UNSET);
}

bool deadLayerEnded(uNpc* player, u32 layer) {
    const uModel::Motion* m = player->getMotion(layer);
    return m && m->isEnd();
}
}  // namespace

// ---- get-up states ------------------------------------------------------------------------------------

void GetUpStateBase::startCommon(uNpc* player, u32 motion) {
    player->addInvincible(this);
    player->setUpperStatus(3, true);
    player->setLowerStatus(8);
    player->suspendNeckControl(0.05f);
    player->flag |= kDeadFlagGettingUp;
    player->setMotion(0, motion, 10.0f, 0.0f, 1.0f, kDeadMotionOnce);
}

void GetUpStateBase::thinkNet(uCharaBase* owner) {
    uNpc* player = asPlayer(owner);
    if (player && deadLayerEnded(player, 0)) player->playIdleMotion();
}

void GetUpStateBase::move(uCharaBase* owner) {
    uNpc* player = asPlayer(owner);
    if (player && deadLayerEnded(player, 0)) setStateEnd();
}

void GetUpStateBase::end(uCharaBase* owner) {
    uNpc* player = asPlayer(owner);
    if (!player) return;
    player->releaseInvincible(this);
    player->setUpperStatus(0, false);
    player->setLowerStatus(0);
    player->resumeNeckControl(0.2f);
    player->flag &= ~kDeadFlagGettingUp;
    // Never shortens a longer invincibility already running.
    player->setInvincibleTime(DamageBrowStateBase::sInvincibleTime, true);
}

void GetUpBackwardState::start(uCharaBase* owner, s32, PointerArgs*) {
    if (uNpc* player = asPlayer(owner)) startCommon(player, 0x315);
}

void GetUpForwardState::start(uCharaBase* owner, s32, PointerArgs*) {
    if (uNpc* player = asPlayer(owner)) startCommon(player, 0x316);
}

void GetUpFootInjury::start(uCharaBase* owner, s32, PointerArgs*) {
    uNpc* player = asPlayer(owner);
    if (!player) return;
    mIsCameraRequested = 0;
    startCommon(player, 0x083);
    player->setMotion(1, 0x501, 0.0f, 0.0f, 0.0f, 0);
    if (uModel::Motion* upper = player->getMotion(1)) upper->mBlend = 0.0f;
}

void GetUpFootInjury::move(uCharaBase* owner) {
    uNpc* player = asPlayer(owner);
    if (!player || !deadLayerEnded(player, 0)) return;
    setStateEnd();
    if (!mIsCameraRequested && player->mActiveStatus != 5) {
        player->requestAimCamera(0x1000);
        mIsCameraRequested = 1;
    }
}

void GetUpFootInjury::end(uCharaBase* owner) {
    GetUpStateBase::end(owner);
    // The foot injury is over.
    if (uNpc* player = asPlayer(owner)) player->setActiveStatus(0);
}

// ---- death --------------------------------------------------------------------------------------------

void DeadStateBase::startCommon(uNpc* player) {
    deadMarkDying(player);
    player->addInvincible(this);
    player->setUpperStatus(3, true);
    player->setLowerStatus(8);
    player->suspendNeckControl(0.05f);
    player->setPushPriority(0);
    // A paired stance lets go of its partner.
    if (player->mActiveStatus == 6 || player->mActiveStatus == 7) {
        for (u32 slot : {uNpc::OWN_ATTACH0, uNpc::OWN_ATTACH1}) {
            KzObject* object = player->getOwned(slot);
            if (object && object->isKindOf(uCnsAttachModel::DTI)) static_cast<uCnsAttachModel*>(object)->mpTarget = nullptr;
        }
        if (player->mLinkedCopy) {
            KzObject* object = player->mLinkedCopy->getOwned(uNpc::OWN_ATTACH0);
            if (object && object->isKindOf(uCnsAttachModel::DTI)) static_cast<uCnsAttachModel*>(object)->mpTarget = nullptr;
        }
    }
}

void DeadStateBase::thinkCommon(uCharaBase* owner) {
    // Only the end of the death moves on; requests are not applied.
    if (!isStateEnd()) return;
    if (cCharaStateManager* manager = owner->getStateManager()) manager->changeState(kDeadIndexWait, 0, nullptr);
}

void DeadStateBase::end(uCharaBase* owner) {
    uNpc* player = asPlayer(owner);
    if (!player) return;
    player->flag &= ~kDeadFlagDying;
    player->releaseInvincible(this);
    player->setUpperStatus(0, false);
    player->setLowerStatus(0);
    player->resumeNeckControl(0.2f);
    player->setPushPriority(3);
}

void DeadSimpleStateBase::start(uCharaBase* owner, s32, PointerArgs*) {
    uNpc* player = asPlayer(owner);
    if (!player) return;
    startCommon(player);
    player->setMotion(0, getDamageMotion(), 0.0f, 0.0f, 1.0f, kDeadMotionOnce);
}

void DeadSimpleStateBase::move(uCharaBase* owner) {
    uNpc* player = asPlayer(owner);
    if (player && deadLayerEnded(player, 0)) setStateEnd();
}

void DeadDownState::start(uCharaBase* owner, s32, PointerArgs*) {
    if (uNpc* player = asPlayer(owner)) startCommon(player);
}

void DeadDownState::move(uCharaBase*) { setStateEnd(); }

void DeadWaterSurface::start(uCharaBase* owner, s32, PointerArgs*) {
    uNpc* player = asPlayer(owner);
    if (!player) return;
    startCommon(player);
    player->resetBlendVector(0.5f, easeLinear);
    player->setMotion(0, 0x31F, 0.0f, 0.0f, 1.0f, kDeadMotionOnce);
}

void DeadWaterSurface::move(uCharaBase* owner) {
    uNpc* player = asPlayer(owner);
    if (player && deadLayerEnded(player, 0)) setStateEnd();
}

// ---- drowning -----------------------------------------------------------------------------------------

namespace {
constexpr f32 kDrownUnwindTime = 1.3333334f;
constexpr f32 kDrownStepTime = 0.6666667f;
constexpr f32 kDrownFloorHeight = 15.0f;
constexpr f32 kDrownPoseEndFrame = 120.0f;

KzVector3 drownCross(const KzVector3& a, const KzVector3& b) {
    return KzVector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f);
}
f32 drownDot(const KzVector3& a, const KzVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
KzVector3 drownNormalize(const KzVector3& v) {
    const f32 length = std::sqrt(drownDot(v, v));
    return length < kDeadEpsilon ? v : KzVector3(v.x / length, v.y / length, v.z / length, 0.0f);
}
// The polynomial in t^2 of the slerp approximation for a cosine x.
f32 drownSlerpPoly(f32 x, f32 t) {
    const f32 a = ((0.0058487062f * x - 0.015671898f) * x + 0.014189627f) * x - 0.004354103f;
    const f32 b = ((0.10792796f - 0.014393978f * x) * x - 0.1730437f) * x + 0.07949824f;
    const f32 c = ((0.08610324f - 0.03465123f * x) * x + 0.5945658f) * x - 0.6461396f;
    const f32 d = ((0.043199494f * x - 0.17836577f) * x + 0.56429297f) * x + 1.5709944f;
    const f32 t2 = t * t;
    return (((t2 * a + b) * t2 + c) * t2 + d) * t;
}
}  // namespace

void DeadUnderWater::slerpWeights(const KzVector3& from, const KzVector3& to, f32 t, f32* fromWeight,
                                  f32* toWeight) {
    const f32 c = from.x * to.x + from.y * to.y + from.z * to.z + from.w * to.w;
    const f32 x = std::fabs(c);
    const f32 k = 1.0f / (1.0f + x);
    const f32 wt = drownSlerpPoly(x, t) * k;
    *toWeight = c < 0.0f ? -wt : wt;
    *fromWeight = drownSlerpPoly(x, 1.0f - t) * k;
}

KzVector3 DeadUnderWater::rotationFromUpForward(const KzVector3& up, const KzVector3& forward) {
    const KzVector3 y = drownNormalize(up);
    // The forward axis without its part along the new up axis.
    const f32 along = drownDot(forward, y);
    KzVector3 z = drownNormalize(KzVector3(forward.x - y.x * along, forward.y - y.y * along, forward.z - y.z * along, 0.0f));
    const KzVector3 x = drownNormalize(drownCross(y, z));
    z = drownCross(x, y);
    KzMatrix m;
    const KzVector3 rows[3] = {x, y, z};
    for (u32 r = 0; r < 3; ++r) {
        m.m[r][0] = rows[r].x;
        m.m[r][1] = rows[r].y;
        m.m[r][2] = rows[r].z;
        m.m[r][3] = 0.0f;
    }
    m.m[3][0] = m.m[3][1] = m.m[3][2] = 0.0f;
    m.m[3][3] = 1.0f;
    return matrixToQuaternion(m);
}

void DeadUnderWater::start(uCharaBase* owner, s32, PointerArgs*) {
    uNpc* player = asPlayer(owner);
    if (!player) return;
    startCommon(player);
    player->resetBlendVector(0.5f, easeLinear);
    player->setPushPriority(0);
    player->mTimer[0].set(kDrownUnwindTime, true);
    mUnwindPitch = -player->mWaistRotate[0];
    mIsAlign = 0;
    mSinkDistance = 0.0f;
    // Lie along a sloped floor: find the floor below and its normal.
    const KzVector3 pos = player->getCharaPosition();
    KzVector3 normal;
    if (player->findStageFloorNormal(KzVector3(pos.x, pos.y + 50.0f, pos.z, 0.0f),
                                     KzVector3(pos.x, pos.y - 5000.0f, pos.z, 0.0f), &normal)) {
        normal = drownNormalize(normal);
        if (!(normal.x == 0.0f && normal.y == 1.0f && normal.z == 0.0f)) {
            const KzMatrix& world = player->getWorldMatrix();
            const KzVector3 forward(world.m[2][0], world.m[2][1], world.m[2][2], 0.0f);
            mTargetRotation = rotationFromUpForward(normal, forward);
            mStartRotation = player->mQuat;
            mIsAlign = 1;
        }
    }
    player->setMotion(0, 0x429, 10.0f, 0.0f, 1.0f, kDeadMotionOnce);
}

void DeadUnderWater::move(uCharaBase* owner) {
    uNpc* player = asPlayer(owner);
    if (!player) return;
    cGameTimer& timer = player->mTimer[0];
    const f32 before = timer.getRate();
    timer.updateSecondsFor(player);
    const f32 d = timer.getRate() - before;
    const uModel::Motion* layer0 = player->getMotion(0);
    switch (getProcess()) {
        case 0:
            if (timer.isActive() && !timer.isFinished()) player->addWaistRotateX(mUnwindPitch * d);
            if (deadLayerEnded(player, 0) || (layer0 && layer0->mFrame > kDrownPoseEndFrame)) {
                mSinkDistance = player->getStageAdjustHeight() - kDrownFloorHeight;
                timer.set(kDrownStepTime, true);
                setProcess(1);
            }
            break;
        case 1:
            if (timer.isActive() && !timer.isFinished()) {
                player->lowerStageAdjust(mSinkDistance * d);
            } else if ((player->getStageContact() & 0x3) != 0) {
                player->setMotion(0, 0x42A, 10.0f, 0.0f, 1.0f, kDeadMotionOnce);
                timer.set(kDrownStepTime, true);
                setProcess(2);
            }
            break;
        default:
            if (mIsAlign && timer.isActive() && !timer.isFinished()) {
                // Twice the normal rate while lying down.
                timer.updateSecondsFor(player);
                f32 wFrom = 0.0f, wTo = 0.0f;
                slerpWeights(mStartRotation, mTargetRotation, timer.getRate(), &wFrom, &wTo);
                player->mQuat = KzVector3(mStartRotation.x * wFrom + mTargetRotation.x * wTo,
                                          mStartRotation.y * wFrom + mTargetRotation.y * wTo,
                                          mStartRotation.z * wFrom + mTargetRotation.z * wTo,
                                          mStartRotation.w * wFrom + mTargetRotation.w * wTo);
            }
            if (deadLayerEnded(player, 0)) setStateEnd();
            break;
    }
}

void DeadUnderWater::end(uCharaBase* owner) {
    if (uNpc* player = asPlayer(owner)) player->setPushPriority(3);
    DeadStateBase::end(owner);
}

// ---- DeadWaitState ------------------------------------------------------------------------------------

void DeadWaitState::start(uCharaBase* owner, s32, PointerArgs*) {
    uNpc* player = asPlayer(owner);
    if (!player) return;
    player->addInvincible(this);
    deadMarkDying(player);
    player->setUpperStatus(3, false);
    player->setLowerStatus(8);
    player->suspendNeckControl(0.05f);
    player->setPushPriority(0);
    if (uNpc::isCoopPlay() && player->isAiControlled()) player->flag |= kDeadFlagCoopDown;
    mTimer.set(WAIT_TIME, true);
}

void DeadWaitState::move(uCharaBase*) { mTimer.updateSeconds(); }

void DeadWaitState::end(uCharaBase* owner) {
    uNpc* player = asPlayer(owner);
    if (!player) return;
    player->flag &= ~(kDeadFlagDying | kDeadFlagCleared);
    player->releaseInvincible(this);
    player->setUpperStatus(0, false);
    player->setLowerStatus(0);
    player->resumeNeckControl(0.2f);
    player->setPushPriority(3);
    if (uNpc::isCoopPlay() && player->isAiControlled()) player->flag &= ~kDeadFlagCoopDown;
    if (sGameCamera* camera = sGameCamera::getInstance()) camera->setSelfView();
}
