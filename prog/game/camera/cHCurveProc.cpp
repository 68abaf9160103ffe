#include "prog/game/camera/cHCurveProc.h"

#include <cmath>

#include "engine/scene/CameraMath.h"
#include "engine/unit/uCoord.h"
#include "prog/game/camera/uCameraManage.h"

KZ_DTI_DEFINE(cHCurveProc, cCameraProc, 0, 0);
KZ_DTI_DEFINE(cLAG1Proc, cCameraProc, 0, 0);

namespace {

KzVector3 smoothTransform(const KzVector3& v, const KzMatrix& m, f32 w) {
    return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + w * m.m[3][0],
            v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + w * m.m[3][1],
            v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + w * m.m[3][2], 0.0f};
}

// The mount joint matrix of the followed character, or null without one.
const KzMatrix* smoothMountOf(uCameraManage* owner) {
    uCoord* chara = owner ? owner->getTarget() : nullptr;
    if (!chara || !chara->mpParent) return nullptr;
    return chara->mParentNo < 0 ? &chara->mpParent->getWorldMatrix() : chara->mpParent->getJointMatrix(chara->mParentNo);
}

bool smoothPointsDown(const KzVector3& p, const KzVector3& t) {
    const KzVector3 d = t - p;
    return d.x == 0.0f && d.y == -1.0f && d.z == 0.0f;
}

}  // namespace

void CameraMountCarry::carry(const KzMatrix* current, KzVector3* points[], u32 pointCount, KzVector3* direction) {
    if (!current) {
        valid = false;
        return;
    }
    if (valid) {
        const KzMatrix change = CameraMath::inverse(matrix) * *current;
        for (u32 i = 0; i < pointCount; ++i) *points[i] = smoothTransform(*points[i], change, 1.0f);
        if (direction) *direction = smoothTransform(*direction, change, 0.0f);
    }
    matrix = *current;
    valid = true;
}

// ---- cHCurveProc ----------------------------------------------------------------------

cHCurveProc::cHCurveProc(uCameraManage* owner) : cCameraProc(ID_HCURVE, owner) {
    for (u32 i = 0; i < KzHermiteCurve::kKeys; ++i) mCurve.x[i] = mCurve.y[i] = i == 0 ? 0.0f : 1.0f;
}

void cHCurveProc::prepare() {
    cCameraBase::prepare();
    if (!mpOwner || !mpOwner->getCurrentCamera()) {
        mDuration = mElapsed = 0.0f;
        return;
    }
    uCameraManage& m = *mpOwner;
    const uCoord* chara = m.getTarget();
    const KzVector3 charaPos = chara ? chara->getWorldPos() : KzVector3{0.0f, 0.0f, 0.0f, 0.0f};
    if (m.isFlag(uCameraManage::FLAG_RESET)) {
        mDuration = m.mInterp.mInterpSec;
        mElapsed = 0.0f;
        mMount.valid = false;
        m.setFlag(uCameraManage::FLAG_HCURVE, false);
        m.setFlag(uCameraManage::FLAG_TRANSITION_DONE, true);
        mCharaPos = charaPos;
    } else if (m.isFlag(uCameraManage::FLAG_CHANGED)) {
        mStartFov = m.mFov;
        mStartPos = m.mCameraPos;
        mStartUp = m.mCameraUp;
        mStartTarget = m.mTargetPos;
        for (u32 i = 0; i < 3; ++i) mStartDepth[i] = m.mShownDepth[i];
        mCharaPos = charaPos;
        if (m.isFlag(uCameraManage::FLAG_TRANSITION) && m.isFlag(uCameraManage::FLAG_HCURVE)) {
            mDuration = m.mInterp.mInterpSec;
            mCurve = m.mInterp.mHermiteCurve;
            mElapsed = 0.0f;
            m.setFlag(uCameraManage::FLAG_TRANSITION_DONE, false);
        } else {
            m.setFlag(uCameraManage::FLAG_TRANSITION_DONE, true);
        }
    }
    // Carrying the start view with a turning character needs the character's
    // turn of the frame, which only player characters keep.
    mFov = m.mWorkFov;
    mCameraPos = m.mWorkPos;
    mCameraUp = m.mWorkUp;
    mTargetPos = m.mWorkTarget;
    mDepthRange = m.mWorkDepthRange;
    mDepthLevel = m.mWorkDepthLevel;
    mDepthBias = m.mWorkDepthBias;
    KzVector3* points[] = {&mStartPos, &mStartTarget};
    mMount.carry(smoothMountOf(mpOwner), points, 2, &mStartUp);
}

bool cHCurveProc::update(f32 seconds) {
    if (!mpOwner || !mpOwner->isFlag(uCameraManage::FLAG_HCURVE)) return false;
    uCameraManage& m = *mpOwner;
    // A transition of no time (or one already run out) ends here too, so
    // that the manager sees it finished.
    if (mElapsed < mDuration) mElapsed += seconds;
    if (mElapsed >= mDuration) {
        mElapsed = mDuration;
        m.setFlag(uCameraManage::FLAG_HCURVE, false);
        m.setFlag(uCameraManage::FLAG_TRANSITION_DONE, true);
        return false;
    }
    const f32 f = evalKeyCurve8(mCurve, mElapsed / mDuration);
    const f32 g = 1.0f - f;
    mOutFov = g * mStartFov + f * mFov;
    mOutPos = mStartPos * g + mCameraPos * f;
    mOutTarget = mStartTarget * g + mTargetPos * f;
    mOutDepthRange = g * mStartDepth[0] + f * mDepthRange;
    mOutDepthLevel = g * mStartDepth[1] + f * mDepthLevel;
    mOutDepthBias = g * mStartDepth[2] + f * mDepthBias;
    const cCameraBase* current = m.getCurrentCamera();
    if (current && (current->mCameraID & 0xFF) == ID_SCOPE) {
        mOutUp = mStartUp;
    } else {
        const f32 roll = g * calcViewRoll(mStartPos, mStartTarget, mStartUp) + f * calcViewRoll(mCameraPos, mTargetPos, mCameraUp);
        KzVector3 up;
        if (calcUpFromRoll(mOutPos, mOutTarget, roll, &up)) mOutUp = up;
    }
    return true;
}

// ---- cLAG1Proc --------------------------------------------------------------------------

void cLAG1Proc::prepare() {
    if (!mpOwner) return;
    uCameraManage& m = *mpOwner;
    const bool current = m.getCurrentCamera() != nullptr;
    const f32 rate = uCameraManage::getFrameRate();
    if (m.isFlag(uCameraManage::FLAG_RESET) || m.isFlag(uCameraManage::FLAG_CHANGED) ||
        (!mRan && m.isFlag(uCameraManage::FLAG_LAG))) {
        cCameraBase::prepare();
        mGamma = current ? m.mInterp.mLagInterpGamma : 0.0f;
        mFactorPerSecond = std::pow(mGamma, rate);
        mMoving = false;
        mBlendFactor = 0.0f;
        mFov = mOutFov = m.mWorkFov;
        mCameraPos = mOutPos = m.mWorkPos;
        mCameraUp = mOutUp = m.mWorkUp;
        mTargetPos = mOutTarget = m.mWorkTarget;
        mMount.valid = false;
        const uCoord* chara = m.getTarget();
        mCharaMatrix = chara ? chara->getWorldMatrix() : KzMatrix::identity();
    } else {
        if (current && mGamma == m.mInterp.mLagInterpGamma && m.isFlag(uCameraManage::FLAG_TRANSITION_DONE)) {
            mGamma = m.mInterp.mLagMainGamma;
            mFactorPerSecond = std::pow(mGamma, rate);
            mBlendFactor = 0.0f;
        }
        mOutFov = m.mWorkFov;
        mOutPos = m.mWorkPos;
        mOutUp = m.mWorkUp;
        mOutTarget = m.mWorkTarget;
    }
    mOutDepthRange = m.mWorkDepthRange;
    mOutDepthLevel = m.mWorkDepthLevel;
    mOutDepthBias = m.mWorkDepthBias;
    mRan = false;
}

bool cLAG1Proc::update(f32 seconds) {
    if (!mpOwner) return false;
    uCameraManage& m = *mpOwner;
    const cCameraBase* current = m.getCurrentCamera();
    if (!m.isFlag(uCameraManage::FLAG_LAG) || m.isFlag(uCameraManage::FLAG_RESET) || !current) return false;
    mRan = true;
    KzVector3* points[] = {&mCameraPos, &mTargetPos};
    const uCoord* chara = m.getTarget();
    if ((current->mCameraID & 0xFF) == ID_TURRET) {
        mMount.carry(smoothMountOf(mpOwner), points, 2, &mCameraUp);
    } else if (chara) {
        if (m.isFlag(uCameraManage::FLAG_LAG_FOLLOW)) {
            const KzMatrix change = CameraMath::inverse(mCharaMatrix) * chara->getWorldMatrix();
            mCameraPos = smoothTransform(mCameraPos, change, 1.0f);
            mTargetPos = smoothTransform(mTargetPos, change, 1.0f);
            mCameraUp = smoothTransform(mCameraUp, change, 0.0f);
        }
        mCharaMatrix = chara->getWorldMatrix();
    }
    mMoving = !isNearlyEqualVector3(mCameraPos, mOutPos, 0.0f) || !isNearlyEqualVector3(mCameraUp, mOutUp, 0.0f) ||
              !isNearlyEqualVector3(mTargetPos, mOutTarget, 0.0f);
    if (!mMoving) return false;
    const f32 k = std::pow(mFactorPerSecond, seconds);
    mBlendFactor = k;
    const f32 rollLag = calcViewRoll(mCameraPos, mTargetPos, mCameraUp);
    mCameraPos = mCameraPos * k + mOutPos * (1.0f - k);
    mTargetPos = mTargetPos * k + mOutTarget * (1.0f - k);
    if ((mOutTarget - mOutPos).lengthSq() <= 1.1920929e-7f || smoothPointsDown(mOutPos, mOutTarget)) return false;
    const f32 roll = (1.0f - k) * calcViewRoll(mOutPos, mOutTarget, mOutUp) + k * rollLag;
    KzVector3 up;
    if (calcUpFromRoll(mCameraPos, mTargetPos, roll, &up)) mCameraUp = up;
    mFov = mOutFov = (1.0f - k) * mOutFov + k * mFov;
    mOutPos = mCameraPos;
    mOutUp = mCameraUp;
    mOutTarget = mTargetPos;
    return true;
}
