#include "prog/game/chara/player/MoveActions.h"

#include <algorithm>
#include <cmath>

#include "engine/collision/sCollision.h"
#include "engine/collision/sCollisionHitInfo.h"
#include "engine/collision/sCollisionParam.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "prog/game/camera/sGameCamera.h"
#include "prog/game/camera/uCameraManage.h"
#include "prog/game/chara/cCharaStateManager.h"
#include "prog/game/chara/player/uPlayer.h"

KZ_DTI_DEFINE_NAMED(MoveActionBase, "MoveActionBase", LowerStateBase, 0, KzDTI::FLAG_ABSTRACT, false);
KZ_DTI_DEFINE_NAMED(LadderStateBase, "LadderStateBase", MoveActionBase, 0, KzDTI::FLAG_ABSTRACT, false);
KZ_DTI_DEFINE_NAMED(ClimbWallLow, "ClimbWallLow", MoveActionBase, 0, 0, true);
KZ_DTI_DEFINE_NAMED(ClimbWallHigh, "ClimbWallHigh", MoveActionBase, 0, 0, true);
KZ_DTI_DEFINE_NAMED(ClimbOver, "ClimbOver", MoveActionBase, 0, 0, true);
KZ_DTI_DEFINE_NAMED(JumpDownState, "JumpDownState", MoveActionBase, 0, 0, true);
KZ_DTI_DEFINE_NAMED(JumpDownLowState, "JumpDownLowState", MoveActionBase, 0, 0, true);
KZ_DTI_DEFINE_NAMED(JumpDownToWaterState, "JumpDownToWaterState", MoveActionBase, 0, 0, true);
KZ_DTI_DEFINE_NAMED(JumpAcrossState, "JumpAcrossState", MoveActionBase, 0, 0, true);
KZ_DTI_DEFINE_NAMED(ClimbLadderState, "ClimbLadderState", LadderStateBase, 0, 0, true);
KZ_DTI_DEFINE_NAMED(WaterClimbState, "WaterClimbState", MoveActionBase, 0, 0, true);
KZ_DTI_DEFINE_NAMED(WaterClimbLadderState, "WaterClimbLadderState", LadderStateBase, 0, 0, true);

f32 JumpDownState::sFallSpeed = -12.0f;
f32 JumpDownToWaterState::sWaterOffset = 0.0f;
f32 JumpDownToWaterState::sWaterAdjustTime = 0.3f;
f32 JumpAcrossState::sJumpSpeed = 6.0f;

namespace {
constexpr f32 kMoveActionAlign = 0.1f;
constexpr f32 kMoveActionSlowAlign = 0.3f;
constexpr f32 kMoveActionBlend = 0.2f;
// Seconds of one nominal frame.
constexpr f32 kMoveActionFrameSeconds = 0.033333335f;

f32 moveActionFrameSeconds(const uNpc* p) { return p->mDeltaTime * kMoveActionFrameSeconds; }

// A player-side extra parameter: only a finite value counts (a peer's NaN
// reads as none).
f32 moveActionExtra(const MoveActionParam& t) { return std::isfinite(t.mExParam) ? t.mExParam : 0.0f; }
}  // namespace

bool moveActionProbeFloor(const KzVector3& from, const KzVector3& to, f32* height) {
    sCollision* col = sCollision::getInstance();
    if (!col) return false;
    const sCollision::Param param(0x7FFFFFFF, 0x3FFFFFFF, 0, 0, 10, 0, 1, 1u << 3, 0, 1);
    sCollision::TriangleInfo hit;
    const KzLineSegment segment{KzVector3(from.x, from.y, from.z, 0.0f), KzVector3(to.x, to.y, to.z, 0.0f)};
    if (col->castLineSegment(segment, false, &hit, &param) == 0) return false;
    if (!std::isfinite(hit.mPosition.y)) return false;
    *height = hit.mPosition.y;
    return true;
}

// ---- MoveActionBase ---------------------------------------------------------------------------

void MoveActionBase::playMotion(uNpc* p, u32 id, f32 interFrames, f32 speed, u32 flags) {
    p->setMotion(0, id, interFrames, 0.0f, speed, flags);
}

bool MoveActionBase::layerEnded(uNpc* p, u32 layer) {
    const uModel::Motion* m = p->getMotion(layer);
    return !m || !m->hasMotion() || m->isEnd();
}

void MoveActionBase::setCameraFlag10(uNpc* p, bool on) {
    uCameraManage* manager = p->getCameraManage();
    sGameCamera* cameras = sGameCamera::getInstance();
    if (manager && cameras && manager == cameras->getSelfManage()) manager->setFlag(10, on);
}

void MoveActionBase::start(uCharaBase* owner, s32, PointerArgs* args) {
    uNpc* p = asPlayer(owner);
    if (!p) return;
    // The target: the change's parameter, else the terrain request the
    // player stored (its start point, facing and count).
    if (args && args->getDTI()->isKindOf(&MoveActionParam::DTI)) {
        const MoveActionParam* param = static_cast<const MoveActionParam*>(args);
        mTarget.mPosition = param->mPosition;
        mTarget.mDirection = param->mDirection;
        mTarget.mExParam = param->mExParam;
    } else {
        const KzVector3& at = p->mTerrainActionPos;
        mTarget.mPosition = KzVector3(at.x, at.y, at.z, 0.0f);
        mTarget.mDirection = p->mTerrainActionHeight;  // the stored facing
        mTarget.mExParam = static_cast<f32>(static_cast<u32>(p->mTerrainActionCount));
    }
    mTargetValid = mTarget.isFinite();

    p->addInvincible(this);
    p->setPlayerFlag2000000(true);
    p->setLowerStatus(8);
    p->setUpperStatus(3, true);
    p->suspendNeckControl(kMoveActionBlend);
    p->fadeWaistControl(kMoveActionBlend);
    p->mWaistRotate[0] = 0.0f;
    p->requestAimCamera(0x1000);
    mSavedScale = p->mScale.x;
    p->mScale = KzVector3(1.0f, 1.0f, 1.0f, 0.0f);
}

void MoveActionBase::end(uCharaBase* owner) {
    uNpc* p = asPlayer(owner);
    if (!p) return;
    p->releaseInvincible(this);
    p->setPlayerFlag2000000(false);
    p->setUpperStatus(0, false);
    p->setLowerStatus(0);
    p->resumeNeckControl(kMoveActionBlend);
    p->clearTerrainCommand();
    p->finishTurn();
    p->mScale = KzVector3(mSavedScale, mSavedScale, mSavedScale, 0.0f);
}

void MoveActionBase::thinkNet(uCharaBase* owner) {
    uNpc* p = asPlayer(owner);
    if (!p) return;
    const s32 process = netIdleProcess();
    if ((process < 0 || getProcess() == process) && layerEnded(p, 0)) p->playIdleMotion();
}

void MoveActionBase::glideToTarget(uNpc* p, f32 seconds, bool moveHeight, f32 height) {
    if (!mTargetValid) return;
    const KzVector3 point(mTarget.mPosition.x, height, mTarget.mPosition.z, 0.0f);
    p->startTurnToOffset(point, mTarget.mDirection, seconds, KzVector3(0.0f, 0.0f, 0.0f, 0.0f), moveHeight);
}

void MoveActionBase::motionEndMove(uNpc* p) {
    p->updateTurn();
    if (getProcess() == 0 && layerEnded(p, 0)) setStateEnd();
}

// ---- walls and obstacles ----------------------------------------------------------------------

void ClimbWallLow::start(uCharaBase* owner, s32 argument, PointerArgs* args) {
    MoveActionBase::start(owner, argument, args);
    uNpc* p = asPlayer(owner);
    if (!p) return;
    playMotion(p, 1);
    const f32 extra = moveActionExtra(mTarget);
    if (extra > 0.0f)
        glideToTarget(p, kMoveActionSlowAlign, true, extra - 100.0f + mTarget.mPosition.y);
    else
        glideToTarget(p, kMoveActionAlign, true, mTarget.mPosition.y);
}

void ClimbWallLow::move(uCharaBase* owner) {
    if (uNpc* p = asPlayer(owner)) motionEndMove(p);
}

void ClimbWallHigh::start(uCharaBase* owner, s32 argument, PointerArgs* args) {
    MoveActionBase::start(owner, argument, args);
    uNpc* p = asPlayer(owner);
    if (!p) return;
    playMotion(p, 5);
    glideToTarget(p, kMoveActionAlign, false, p->mPos.y);
    const f32 extra = moveActionExtra(mTarget);
    if (extra > 0.0f) p->mRootMotionScale = KzVector3(1.0f, extra * 0.005f, 1.0f, 0.0f);
}

void ClimbWallHigh::move(uCharaBase* owner) {
    if (uNpc* p = asPlayer(owner)) motionEndMove(p);
}

void ClimbWallHigh::end(uCharaBase* owner) {
    MoveActionBase::end(owner);
    if (uNpc* p = asPlayer(owner)) p->mRootMotionScale = KzVector3(1.0f, 1.0f, 1.0f, 0.0f);
}

void ClimbOver::start(uCharaBase* owner, s32 argument, PointerArgs* args) {
    MoveActionBase::start(owner, argument, args);
    uNpc* p = asPlayer(owner);
    if (!p) return;
    playMotion(p, 7);
    setCameraFlag10(p, true);
    const f32 extra = moveActionExtra(mTarget);
    mElapsed = mDuration = 0.0f;
    if (extra > 0.0f) {
        glideToTarget(p, kMoveActionSlowAlign, true, extra - 100.0f + mTarget.mPosition.y);
        mHeightStart = extra - 100.0f + mTarget.mPosition.y;
        mFloorHeight = p->mPos.y;
        const uModel::Motion* m = p->getMotion(0);
        mDuration = m ? m->mFrameMax * kMoveActionFrameSeconds : 0.0f;
    } else {
        glideToTarget(p, kMoveActionAlign, true, mTarget.mPosition.y);
    }
}

void ClimbOver::move(uCharaBase* owner) {
    uNpc* p = asPlayer(owner);
    if (!p) return;
    p->updateTurn();
    if (mElapsed < mDuration) {
        mElapsed = std::min(mElapsed + moveActionFrameSeconds(p), mDuration);
        f32 t = mDuration <= 1.1920929e-7f ? 1.0f : mElapsed / mDuration;
        t = std::clamp(t, 0.0f, 1.0f);
        p->mPos.y = mHeightStart + t * t * (mFloorHeight - mHeightStart);
    }
    if (getProcess() == 0 && layerEnded(p, 0) && mElapsed >= mDuration) setStateEnd();
}

void ClimbOver::end(uCharaBase* owner) {
    MoveActionBase::end(owner);
    if (uNpc* p = asPlayer(owner)) setCameraFlag10(p, false);
}

// ---- jumps ------------------------------------------------------------------------------------

void JumpDownState::createProperty(KzPropertyList* list) {
    MoveActionBase::createProperty(list);
    list->add(KzProperty::field("JumpDown_FallSpeed", 0, this, &sFallSpeed));
}

void JumpDownState::start(uCharaBase* owner, s32 argument, PointerArgs* args) {
    MoveActionBase::start(owner, argument, args);
    uNpc* p = asPlayer(owner);
    if (!p) return;
    playMotion(p, 9);
    setCameraFlag10(p, true);
    glideToTarget(p, kMoveActionAlign, false, p->mPos.y);
    mStartHeight = p->mPos.y;
    mLandingHeight = mStartHeight - moveActionExtra(mTarget);
}

void JumpDownState::move(uCharaBase* owner) {
    uNpc* p = asPlayer(owner);
    if (!p) return;
    p->updateTurn();
    if (getProcess() == 1) {
        if (layerEnded(p, 0)) setStateEnd();
        return;
    }
    KzVector3 move(0.0f, 0.0f, 0.0f, 0.0f);
    const f32 fall = p->mDeltaTime * sFallSpeed;
    // The motion carries the first part of the drop; after that the body falls.
    if (mStartHeight - p->mPos.y >= FALL_TRIGGER) move.y = fall;
    // The stage adjuster's gravity and ground contact join the test once the
    // game collision is in the program.
    if (mLandingHeight >= fall + p->mPos.y) {
        setProcess(1);
        p->mPos.y = mLandingHeight;
        playMotion(p, 11);
        p->finishTurn();
        move = KzVector3(0.0f, 0.0f, 0.0f, 0.0f);
    }
    p->addLocalMove(move);
}

void JumpDownState::end(uCharaBase* owner) {
    MoveActionBase::end(owner);
    if (uNpc* p = asPlayer(owner)) setCameraFlag10(p, false);
}

void JumpDownLowState::start(uCharaBase* owner, s32 argument, PointerArgs* args) {
    MoveActionBase::start(owner, argument, args);
    uNpc* p = asPlayer(owner);
    if (!p) return;
    playMotion(p, 3);
    glideToTarget(p, kMoveActionAlign, false, p->mPos.y);
    const f32 extra = moveActionExtra(mTarget);
    if (extra > 0.0f) p->mRootMotionScale = KzVector3(1.0f, extra * 0.01f, 1.0f, 0.0f);
}

void JumpDownLowState::move(uCharaBase* owner) {
    if (uNpc* p = asPlayer(owner)) motionEndMove(p);
}

void JumpDownLowState::end(uCharaBase* owner) {
    MoveActionBase::end(owner);
    if (uNpc* p = asPlayer(owner)) p->mRootMotionScale = KzVector3(1.0f, 1.0f, 1.0f, 0.0f);
}

void JumpDownToWaterState::createProperty(KzPropertyList* list) {
    MoveActionBase::createProperty(list);
    list->add(KzProperty::field("JumpDown_FallSpeed", 0, this, &JumpDownState::sFallSpeed));
    list->add(KzProperty::field("JumpDown_WaterOffset", 0, this, &sWaterOffset));
    list->add(KzProperty::field("WaterAjustFrame", 0, this, &sWaterAdjustTime));
}

void JumpDownToWaterState::start(uCharaBase* owner, s32 argument, PointerArgs* args) {
    MoveActionBase::start(owner, argument, args);
    uNpc* p = asPlayer(owner);
    if (!p) return;
    playMotion(p, 9);
    setCameraFlag10(p, true);
    glideToTarget(p, kMoveActionAlign, false, p->mPos.y);
    mDrop = moveActionExtra(mTarget) + sWaterOffset;
    mStartHeight = p->mPos.y;
    mEaseElapsed = mEaseDuration = 0.0f;
}

void JumpDownToWaterState::move(uCharaBase* owner) {
    uNpc* p = asPlayer(owner);
    if (!p) return;
    if (getProcess() == 0) {
        KzVector3 move(0.0f, 0.0f, 0.0f, 0.0f);
        if (mStartHeight - p->mPos.y >= FALL_TRIGGER) move.y = p->mDeltaTime * JumpDownState::sFallSpeed;
        if (mStartHeight - p->mPos.y > mDrop) {
            p->setAdjustByStatus(3);
            p->changeCameraByStatus(3, false);
            p->setMotion(1, 0x501, 0.0f, 0.0f, 0.0f, 0);
            if (uModel::Motion* upper = p->getMotion(1)) upper->mBlend = 0.0f;
            playMotion(p, 93);
            mEaseFrom = p->mPos.y;
            mEaseTo = mStartHeight - mDrop;
            mEaseElapsed = 0.0f;
            mEaseDuration = sWaterAdjustTime;
            setProcess(1);
        }
        p->addLocalMove(move);
        return;
    }
    mEaseElapsed = std::min(mEaseElapsed + moveActionFrameSeconds(p), mEaseDuration);
    const f32 t = mEaseDuration <= 1.1920929e-7f ? 1.0f : mEaseElapsed / mEaseDuration;
    p->mPos.y = mEaseFrom + (mEaseTo - mEaseFrom) * t;
    if (layerEnded(p, 0) && mEaseElapsed >= mEaseDuration) setStateEnd();
}

void JumpDownToWaterState::end(uCharaBase* owner) {
    MoveActionBase::end(owner);
    uNpc* p = asPlayer(owner);
    if (!p) return;
    setCameraFlag10(p, false);
    p->setActiveStatus(3);
}

void JumpAcrossState::createProperty(KzPropertyList* list) {
    MoveActionBase::createProperty(list);
    list->add(KzProperty::field("JumpSpeed", 0, this, &sJumpSpeed));
}

void JumpAcrossState::start(uCharaBase* owner, s32 argument, PointerArgs* args) {
    MoveActionBase::start(owner, argument, args);
    uNpc* p = asPlayer(owner);
    if (!p) return;
    // Held at its first frame until the alignment ends.
    playMotion(p, 20, 10.0f, 0.0f);
    glideToTarget(p, kMoveActionAlign, false, p->mPos.y);
}

void JumpAcrossState::move(uCharaBase* owner) {
    uNpc* p = asPlayer(owner);
    if (!p) return;
    switch (getProcess()) {
        case 0:
            if (p->updateTurn()) return;
            mStartPosition = KzVector3(p->mPos.x, p->mPos.y, p->mPos.z, 0.0f);
            playMotion(p, 20);
            setProcess(1);
            return;
        case 1: {
            const f32 dx = p->mPos.x - mStartPosition.x, dz = p->mPos.z - mStartPosition.z;
            const f32 radius = uNpc::getAdjustShape(p->mActiveStatus).radius;
            if (dx * dx + dz * dz > 4.0f * radius * radius) setProcess(2);
            return;
        }
        case 2:
            if (layerEnded(p, 0)) {
                setProcess(3);
                playMotion(p, 21, 10.0f, 1.0f, 0);
            }
            break;
        case 3:
            p->addLocalMove(KzVector3(0.0f, 0.0f, sJumpSpeed, 0.0f));
            break;
        case 4:
            if (layerEnded(p, 0)) setStateEnd();
            return;
        default:
            return;
    }
    // Landing (process 4, motion 22) follows the stage adjuster's contact once
    // the game collision is in the program.
}

// ---- ladders ----------------------------------------------------------------------------------

s32 LadderStateBase::rungLoopsOf(f32 height) {
    if (!std::isfinite(height) || height <= 200.0f) return 0;
    // Heights beyond any stage are cut to a sane loop count.
    const f32 loops = std::floor((height - 151.0f) / LADDER_RUNG);
    return loops > 1000.0f ? 1000 : static_cast<s32>(loops);
}

bool LadderStateBase::stepLoops(uNpc* p) {
    constexpr u32 kLoopFlags = 0x10004;
    switch (getProcess()) {
        case 0:
            if (!layerEnded(p, 0)) return false;
            if (mLoops > 0) {
                --mLoops;
                p->setMotion(0, 26, 0.0f, 0.0f, 1.0f, kLoopFlags);
                setProcess(2);
            } else {
                p->setMotion(0, 28, 0.0f, 0.0f, 1.0f, kLoopFlags);
                setProcess(4);
            }
            // On the ladder now: the co-op claim on it is given back.
            p->releaseActionMediation();
            return false;
        case 1:
        case 2: {
            if (!layerEnded(p, 0)) return false;
            const bool second = getProcess() == 2;
            if (mLoops > 0) {
                --mLoops;
                p->setMotion(0, second ? 27 : 26, 0.0f, 0.0f, 1.0f, kLoopFlags);
                setProcess(second ? 1 : 2);
            } else {
                p->setMotion(0, second ? 29 : 28, 0.0f, 0.0f, 1.0f, kLoopFlags);
                setProcess(4);
            }
            return false;
        }
        case 3:
            p->setMotion(0, 28, 10.0f, 0.0f, 1.0f, kLoopFlags);
            setProcess(4);
            return false;
        default:
            return true;
    }
}

void ClimbLadderState::start(uCharaBase* owner, s32 argument, PointerArgs* args) {
    MoveActionBase::start(owner, argument, args);
    uNpc* p = asPlayer(owner);
    if (!p) return;
    mFloorFound = false;
    mFloorHeight = 0.0f;
    mProbeDone = false;
    p->mPlayerFlag |= 0x2000u;
    playMotion(p, 25);
    glideToTarget(p, kMoveActionAlign, false, p->mPos.y);
    mLoops = rungLoopsOf(moveActionExtra(mTarget));
}

void ClimbLadderState::move(uCharaBase* owner) {
    uNpc* p = asPlayer(owner);
    if (!p) return;
    p->updateTurn();
    if (!stepLoops(p)) return;
    if (!mProbeDone && p->isNetOriginal()) {
        mProbeDone = true;
        const KzMatrix& world = p->getWorldMatrix();
        const KzVector3 fwd(world.m[2][0], world.m[2][1], world.m[2][2], 0.0f);
        const KzVector3 ahead(p->mPos.x + fwd.x * 100.0f, p->mPos.y, p->mPos.z + fwd.z * 100.0f, 0.0f);
        f32 h = 0.0f;
        if (moveActionProbeFloor(KzVector3(ahead.x, ahead.y + 300.0f, ahead.z, 0.0f), ahead, &h)) {
            mFloorFound = true;
            mFloorHeight = h;
        }
    }
    if (layerEnded(p, 0)) setStateEnd();
}

void ClimbLadderState::end(uCharaBase* owner) {
    uNpc* p = asPlayer(owner);
    if (p && mFloorFound && mFloorHeight > p->mPos.y) p->mPos.y = mFloorHeight;
    MoveActionBase::end(owner);
    if (p) p->mPlayerFlag &= ~0x2000u;
}

void WaterClimbState::start(uCharaBase* owner, s32 argument, PointerArgs* args) {
    MoveActionBase::start(owner, argument, args);
    uNpc* p = asPlayer(owner);
    if (!p) return;
    playMotion(p, 94);
    glideToTarget(p, kMoveActionSlowAlign, true, mTarget.mPosition.y);
}

void WaterClimbState::move(uCharaBase* owner) {
    if (uNpc* p = asPlayer(owner)) motionEndMove(p);
}

void WaterClimbState::end(uCharaBase* owner) {
    MoveActionBase::end(owner);
    uNpc* p = asPlayer(owner);
    if (!p) return;
    p->setAdjustByStatus(0);
    p->changeCameraByStatus(0, false);
    p->setActiveStatus(0);
}

void WaterClimbLadderState::start(uCharaBase* owner, s32 argument, PointerArgs* args) {
    MoveActionBase::start(owner, argument, args);
    uNpc* p = asPlayer(owner);
    if (!p) return;
    p->mPlayerFlag |= 0x2000u;
    p->setAdjustByStatus(0);
    p->changeCameraByStatus(0, false);
    glideToTarget(p, kMoveActionSlowAlign, true, mTarget.mPosition.y);
    const f32 extra = moveActionExtra(mTarget);
    mLoops = extra > 0.0f ? static_cast<s32>(std::min(extra, 1000.0f)) : 0;
    mFloorFound = false;
    mFloorHeight = 0.0f;
    if (mTargetValid) {
        const f32 s = std::sin(mTarget.mDirection), c = std::cos(mTarget.mDirection);
        const KzVector3& t = mTarget.mPosition;
        const KzVector3 ahead(t.x + s * 100.0f, t.y, t.z + c * 100.0f, 0.0f);
        f32 h = 0.0f;
        if (moveActionProbeFloor(KzVector3(ahead.x, t.y + static_cast<f32>(mLoops) * LADDER_RUNG + 250.0f, ahead.z, 0.0f),
                                 ahead, &h)) {
            mFloorFound = true;
            mFloorHeight = h;
        }
    }
    if (mLoops > 0) {
        --mLoops;
        playMotion(p, 95);
    } else {
        playMotion(p, 28);
        setProcess(4);
    }
}

void WaterClimbLadderState::move(uCharaBase* owner) {
    uNpc* p = asPlayer(owner);
    if (!p) return;
    p->updateTurn();
    if (!stepLoops(p)) return;
    if (mFloorFound && p->mPos.y > mFloorHeight) p->mPos.y = mFloorHeight;
    if (layerEnded(p, 0)) setStateEnd();
}

void WaterClimbLadderState::end(uCharaBase* owner) {
    uNpc* p = asPlayer(owner);
    if (p && mFloorFound && mFloorHeight > p->mPos.y) p->mPos.y = mFloorHeight;
    MoveActionBase::end(owner);
    if (!p) return;
    p->mPlayerFlag &= ~0x2000u;
    p->setActiveStatus(0);
}
