#include "prog/game/camera/cTPSCamera.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "engine/scene/CameraMath.h"
#include "engine/unit/uCoord.h"
#include "prog/game/camera/cCameraFollowInfo.h"
#include "prog/game/camera/uCameraManage.h"
#include "prog/game/camera/uSurveyInterrupter.h"
#include "prog/game/pad/sGamePad.h"

KZ_DTI_DEFINE(cTPSCamera, cCameraBase, 0, 0);

namespace {

constexpr f32 kTpsDegrees = 0.017453292f;
constexpr f32 kTpsEpsilon = 1.1920929e-7f;
constexpr f32 kTpsPitchLimit = 1.3089969f;
constexpr f32 kTpsLookLimit = 1.4835298f;
constexpr f32 kTpsYawLimit = 0.9075712f;

template <class R>
void tpsHold(R*& slot, R* resource) {
    if (resource) resource->addRef();
    if (slot) slot->release();
    slot = resource;
}

KzVector3 tpsCarry(const KzMatrix& m, const KzVector3& p, f32 w) {
    return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + w * m.m[3][0],
            p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + w * m.m[3][1],
            p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + w * m.m[3][2], 0.0f};
}

f32 blendTime(f32 blend) { return blend < 0.0f ? 0.7f : blend; }

bool tpsPadStick(cTPSCamera::SurveyStick* out) {
    sGamePad* pad = sGamePad::getInstance();
    if (!pad) return false;
    const sGamePad::Vector2 v = pad->getSurveyAnalog();
    out->x = v.x;
    out->y = v.y;
    out->stickType = pad->current().mSurveyStickType;
    return true;
}

std::atomic<cTPSCamera::SurveyStickSource> sTpsStickSource{tpsPadStick};

// A kept survey yaw back into one turn; an unusable one is dropped.
f32 tpsWrapYaw(f32 yaw) {
    if (!std::isfinite(yaw) || std::fabs(yaw) > 31415.928f) return 0.0f;
    while (yaw > 3.1415927f) yaw -= 6.2831855f;
    while (yaw < -3.1415927f) yaw += 6.2831855f;
    return yaw;
}

}  // namespace

cTPSCamera::~cTPSCamera() {
    tpsHold(mpTPSResource, static_cast<rTPSCamera*>(nullptr));
    tpsHold(mpParam, static_cast<rTPSCameraParam*>(nullptr));
    tpsHold(mpAttention, static_cast<rTPSCameraAttention*>(nullptr));
}

void cTPSCamera::setResource(rTPSCamera* resource) { tpsHold(mpTPSResource, resource); }
void cTPSCamera::setParam(rTPSCameraParam* param) { tpsHold(mpParam, param); }
void cTPSCamera::setAttention(rTPSCameraAttention* attention) { tpsHold(mpAttention, attention); }

bool cTPSCamera::isCurrent() const { return mpOwner && mpOwner->getCurrentCamera() == this; }

bool cTPSCamera::isFemale() const {
    const cCameraFollowInfo* info = mpOwner ? mpOwner->getFollowInfo() : nullptr;
    return info && info->isFemale();
}

rTPSCamera::cElement* cTPSCamera::getBaseElement() {
    return mpTPSResource && mCameraNo >= 0 ? mpTPSResource->getElementOrDefault(static_cast<u32>(mCameraNo)) : nullptr;
}

rTPSCameraParam::cElement* cTPSCamera::getOffsetElement(s32 mode) {
    if (!mpParam || mCameraNo < 0) return nullptr;
    return mpParam->getParam(mode, static_cast<u32>(mCameraNo), isFemale() ? 1 : 0);
}

rTPSCameraAttention::cElement* cTPSCamera::getAttentionElement() {
    return mpAttention ? static_cast<rTPSCameraAttention::cElement*>(mpAttention->getElement(mAttentionNo)) : nullptr;
}

f32 cTPSCamera::getFarPlane() {
    if (!mpParam) return 0.0f;
    const rTPSCameraParam::cElement* offset = getOffsetElement(getMode());
    return offset ? mFarPlane + offset->mValue[17] : mFarPlane;
}

f32 cTPSCamera::getNearPlane() {
    if (!mpParam) return 0.0f;
    const rTPSCameraParam::cElement* offset = getOffsetElement(getMode());
    return offset ? mNearPlane + offset->mValue[18] : mNearPlane;
}

void cTPSCamera::setCameraNo(s32 no) {
    if (no == mCameraNo) return;
    cCameraBase::setCameraNo(no);
    reloadInterp();
}

void cTPSCamera::reloadInterp() {
    if (mAttentionInterp) {
        if (const rTPSCameraAttention::cElement* look = getAttentionElement()) {
            mInterp.copyFrom(*look);
            mInterp.mInterpSec = mAttentionBlendIn;
        }
    } else if (const rTPSCamera::cElement* base = getBaseElement()) {
        mInterp.copyFrom(*base);
    }
}

void cTPSCamera::requestBlend() {
    if (!isCurrent()) return;
    mpOwner->setFlag(uCameraManage::FLAG_CHANGED, true);
    mpOwner->setFlag(uCameraManage::FLAG_HCURVE, true);
    mpOwner->setFlag(uCameraManage::FLAG_TRANSITION, true);
}

void cTPSCamera::setMode(s32 mode, f32 blend) {
    if (mode == mMode) return;
    mMode = mode;
    if (const rTPSCamera::cElement* base = getBaseElement()) mInterp.copyFrom(*base);
    mInterp.mInterpSec = blendTime(blend);
}

void cTPSCamera::setTempMode(s32 mode, f32 blend) {
    if (mode != mTempMode && mode != -1) mTempMode = mode;
    mInterp.mInterpSec = blendTime(blend);
    mTempModeOn = true;
    requestBlend();
}

void cTPSCamera::clearTempMode(f32 blend) {
    if (!mTempModeOn) return;
    mInterp.mInterpSec = blendTime(blend);
    mTempModeOn = false;
    requestBlend();
}

void cTPSCamera::changeTempMode(s32 mode, f32 blend) {
    if (mode == mTempMode) return;
    mTempMode = mode;
    if (mTempModeOn) mInterp.mInterpSec = blendTime(blend);
    requestBlend();
}

bool cTPSCamera::getSurveyLimits(bool female, f32* up, f32* down) {
    if (!up || !down || !mpTPSResource || !mpParam || mCameraNo < 0) return false;
    const rTPSCamera::cElement* base = getBaseElement();
    const rTPSCameraParam::cElement* offset = mpParam->getParam(getMode(), static_cast<u32>(mCameraNo), female ? 1 : 0);
    if (!base || !offset) return false;
    *up = -(base->mSurveyAngleUp + offset->mValue[14]);
    *down = base->mSurveyAngleDown + offset->mValue[15];
    return true;
}

bool cTPSCamera::getSurveyLimits(f32* up, f32* down) { return getSurveyLimits(isFemale(), up, down); }

void cTPSCamera::setSurveyStickSource(SurveyStickSource source) {
    sTpsStickSource.store(source ? source : tpsPadStick);
}

void cTPSCamera::clearSurveyState() {
    mSurveyPitch = mSurveyYaw = 0.0f;
    mSurveying = false;
    if (mpOwner) mpOwner->mSurveyAngle[0] = mpOwner->mSurveyAngle[1] = 0.0f;
}

void cTPSCamera::resetSurvey() { clearSurveyState(); }

void cTPSCamera::dropSurveyPitch() {
    mSurveyPitch = 0.0f;
    if (!mpOwner) return;
    mpOwner->mSurveyAngle[0] = 0.0f;
    mpOwner->mSurveyAngle[1] = mSurveyYaw;
}

void cTPSCamera::startSurveyMode(s32 mode, f32 blend) {
    mTempMode = mode == -1 ? 24 : mode;
    mInterp.mInterpSec = blendTime(blend);
    mYawLimited = true;
    mTempModeOn = true;
    if (!isCurrent()) return;
    requestBlend();
    mpOwner->setFlag(uCameraManage::FLAG_PITCH_ZERO, true);
    clearSurveyState();
}

void cTPSCamera::endSurveyMode() {
    if (mTempModeOn) clearSurveyState();
    clearTempMode(0.7f);
    mYawLimited = false;
}

void cTPSCamera::updateSurvey() {
    uCameraManage& m = *mpOwner;
    f32 up = 0.0f, down = 0.0f;
    uSurveyInterrupter* watch = uSurveyInterrupter::getInstance();
    if (!getSurveyLimits(&up, &down) || m.mPadNo == -1 || !watch) return;
    const cCameraFollowInfo* player = m.getFollowInfo();
    const bool idle = player && (player->getLowerStatus() == 0 || (player->getPlayerFlag() & 0x2000));
    if (watch->mFlag & uSurveyInterrupter::FLAG_PUSHED) {
        mSurveying = true;
    } else if (mSurveying) {
        mSurveyPitch = m.mSurveyAngle[0];
        mSurveyYaw = tpsWrapYaw(m.mSurveyAngle[1]);
        mSurveying = false;
    }
    if (!mSurveying) {
        if (idle) return;
        // While the player moves, the kept view drifts back a quarter a frame.
        mSurveyPitch *= 0.75f;
        mSurveyYaw *= 0.75f;
        if (std::fabs(mSurveyPitch) < kTpsDegrees) mSurveyPitch = 0.0f;
        if (std::fabs(mSurveyYaw) < kTpsDegrees) mSurveyYaw = 0.0f;
        m.mSurveyAngle[0] = mSurveyPitch;
        m.mSurveyAngle[1] = mSurveyYaw;
        return;
    }
    SurveyStick stick;
    const SurveyStickSource source = sTpsStickSource.load();
    if (!source || !source(&stick)) stick = SurveyStick{};
    if (stick.y != 0.0f && !(player && player->getActiveStatus() == 4) && m.mPitchOffset != 0.0f) {
        mSurveyPitch += m.mPitchOffset;
        m.mPitchOffset = 0.0f;
    }
    f32 pitch = mSurveyPitch + stick.y * -1.5707964f;
    f32 yaw = mSurveyYaw + stick.x * -1.5707964f;
    const f32 pitchExcess = clampSurveyPitch(&pitch, down, up);
    watch->mOverflowAngle[1] += (stick.stickType & 1) ? -pitchExcess : pitchExcess;
    if (mYawLimited) {
        const f32 yawExcess = clampSurveyYaw(&yaw);
        watch->mOverflowAngle[0] += (stick.stickType & 2) ? -yawExcess : yawExcess;
    }
    m.mSurveyAngle[0] = pitch;
    m.mSurveyAngle[1] = yaw;
}

f32 cTPSCamera::clampSurveyPitch(f32* pitch, f32 down, f32 up) {
    const f32 base = mpOwner ? mpOwner->getBasePitch() + mpOwner->mAimAngle[0] : 0.0f;
    const f32 limit = *pitch > 0.0f ? std::max(down * kTpsDegrees - base, 0.0f) : std::min(up * kTpsDegrees - base, 0.0f);
    const bool beyond = *pitch > 0.0f ? *pitch > limit : *pitch < limit;
    if (!beyond) return 0.0f;
    const f32 excess = *pitch - limit;
    *pitch = limit;
    return excess;
}

f32 cTPSCamera::clampSurveyYaw(f32* yaw) {
    if (std::fabs(*yaw) <= kTpsYawLimit) return 0.0f;
    const f32 limit = *yaw > 0.0f ? kTpsYawLimit : -kTpsYawLimit;
    const f32 excess = *yaw - limit;
    *yaw = limit;
    return excess;
}

f32 cTPSCamera::turnTo(const KzVector3& point) const {
    const uCoord* chara = mpOwner ? mpOwner->getTarget() : nullptr;
    if (!chara) return 0.0f;
    const KzMatrix& w = chara->getWorldMatrix();
    const KzVector3 d = point - chara->getWorldPos();
    if (d.x * d.x + d.z * d.z <= kTpsEpsilon) return 0.0f;
    const f32 fx = w.m[2][0], fz = w.m[2][2];
    return std::atan2(fz * d.x - fx * d.z, fx * d.x + fz * d.z);
}

void cTPSCamera::onEnter() {
    if (!mpOwner) return;
    mpOwner->setFlag(uCameraManage::FLAG_HCURVE, mpOwner->isFlag(uCameraManage::FLAG_TRANSITION));
    mpOwner->setFlag(uCameraManage::FLAG_LAG, true);
    mpOwner->setFlag(uCameraManage::FLAG_ADJUST, true);
    computeAttention();
    computeAimAngles();
}

void cTPSCamera::onLeave() {
    mSurveyPitch = mSurveyYaw = 0.0f;
    computeAimAngles();
}

void cTPSCamera::prepare() {
    cCameraBase::prepare();
    if (mpOwner && mAttentionInterp && mpOwner->isFlag(uCameraManage::FLAG_TRANSITION_DONE)) {
        mAttentionInterp = false;
        reloadInterp();
        mpOwner->mInterp.copyFrom(mInterp);
    }
    computeAttention();
    updateAttention();
    computeAimAngles();
}

void cTPSCamera::computeAimAngles() {
    if (!mpOwner) return;
    const rTPSCameraParam::cElement* offset = getOffsetElement(getMode());
    f32 pitch = 0.0f, yaw = 0.0f;
    const cCameraFollowInfo* info = mpOwner->getFollowInfo();
    if (!(mAttentionOn && mAttentionEngaged) && offset && !(info && info->isWaistEngaged())) {
        pitch = -offset->mValue[9] * kTpsDegrees;
        yaw = -offset->mValue[11] * kTpsDegrees;
    }
    if (mAttentionOn && mAttentionEngaged) pitch = yaw = 0.0f;
    mpOwner->mAimAngle[0] = pitch;
    mpOwner->mAimAngle[1] = yaw;
}

void cTPSCamera::setAttentionUnit(uCoord* unit, const KzVector3& offset, f32 blendIn, f32 blendOut, s32 number,
                                  u32 flags) {
    if (!unit) {
        clearAttention();
        return;
    }
    mpAttentionUnit = unit;
    mAttentionOn = mAttentionToUnit = true;
    mAttentionEngaged = mAttentionInterp = false;
    mAttentionOffset = offset;
    mAttentionBlendIn = blendIn;
    mAttentionNo = number;
    mAttentionBlendOut = blendOut;
    mAttentionFlag = flags;
    updateAttention();
}

void cTPSCamera::setAttentionPoint(const KzVector3& point, f32 blendIn, f32 blendOut, s32 number, u32 flags) {
    mpAttentionUnit = nullptr;
    mAttentionOn = true;
    mAttentionToUnit = mAttentionEngaged = mAttentionInterp = false;
    mAttentionPoint = point;
    mAttentionBlendIn = blendIn;
    mAttentionNo = number;
    mAttentionBlendOut = blendOut;
    mAttentionFlag = flags;
    updateAttention();
}

void cTPSCamera::computeAttention() {
    if (!mAttentionOn || !mpOwner || !mpOwner->getFollowInfo() || !mpTPSResource || !mpParam || !mpAttention) return;
    const rTPSCamera::cElement* base = getBaseElement();
    const rTPSCameraParam::cElement* offset = getOffsetElement((mAttentionFlag & 4) ? 0 : getMode());
    const rTPSCameraAttention::cElement* look = getAttentionElement();
    if (!base || !offset || !look) return;
    mAttentionTarget = mAttentionToUnit && mpAttentionUnit
                           ? tpsCarry(mpAttentionUnit->getWorldMatrix(), mAttentionOffset, 1.0f)
                           : mAttentionPoint;
    mAttentionTrans = look->mTransPos + offset->mTransPos + base->mTransPos;
}

void cTPSCamera::updateAttention() {
    if (mAttentionOn && mAttentionToUnit && mpAttentionUnit) {
        const u32 state = mpAttentionUnit->getState();
        if (state != cUnit::STATE_NEW && state != cUnit::STATE_ACTIVE) {
            clearAttention();
            return;
        }
    }
    if (!mAttentionOn || !mpOwner) return;
    uCameraManage& m = *mpOwner;
    const cCameraFollowInfo* info = m.getFollowInfo();
    const uCoord* chara = m.getTarget();
    bool engaged = false;
    if (info && info->isWaistEngaged()) {
        engaged = mAttentionEngaged;
        if (engaged) m.mSurveyAngle[0] = m.mSurveyAngle[1] = 0.0f;
    } else if (info && chara) {
        if (const rTPSCameraAttention::cElement* look = getAttentionElement()) {
            const KzVector3 d = mAttentionTarget - chara->getWorldPos();
            const f32 distanceSq = d.x * d.x + d.z * d.z;
            const f32 angle = turnTo(mAttentionTarget);
            engaged = std::fabs(angle) <= look->mAngle * kTpsDegrees && distanceSq >= look->mLowesRange * look->mLowesRange;
            if (engaged) {
                m.mSurveyAngle[0] = 0.0f;
                m.mSurveyAngle[1] = angle;
            }
        }
    }
    if (engaged == mAttentionEngaged) return;
    m.setFlag(uCameraManage::FLAG_CHANGED, true);
    m.setFlag(uCameraManage::FLAG_HCURVE, true);
    m.setFlag(uCameraManage::FLAG_TRANSITION, true);
    mAttentionEngaged = engaged;
    if (engaged) {
        if (const rTPSCameraAttention::cElement* look = getAttentionElement()) mInterp.copyFrom(*look);
        mInterp.mInterpSec = mAttentionBlendIn;
        mAttentionInterp = true;
    } else {
        if (const rTPSCamera::cElement* base = getBaseElement()) mInterp.copyFrom(*base);
        if (std::fabs(turnTo(mAttentionTarget)) > 1.5707964f) m.setFlag(uCameraManage::FLAG_TRANSITION, false);
        m.setPitch(0.0f);
        mAttentionInterp = false;
    }
    m.mInterp.copyFrom(mInterp);
    m.mSurveyAngle[0] = m.mSurveyAngle[1] = 0.0f;
    if (!engaged && (mAttentionFlag & 1)) clearAttention();
}

void cTPSCamera::checkAttentionUnit() {
    if (!mAttentionOn || !mAttentionToUnit || !mpAttentionUnit) return;
    const u32 state = mpAttentionUnit->getState();
    if (state != cUnit::STATE_NEW && state != cUnit::STATE_ACTIVE) clearAttention();
}

void cTPSCamera::clearAttention() {
    if (!mAttentionOn) return;
    const f32 angle = turnTo(mAttentionTarget);
    if (const rTPSCamera::cElement* base = getBaseElement()) mInterp.copyFrom(*base);
    if (std::fabs(angle) > 1.5707964f) {
        mInterp.mInterpSec = 0.0f;
    } else if (mAttentionBlendOut >= 0.0f) {
        mInterp.mInterpSec = mAttentionBlendOut;
    }
    if (mpOwner) {
        mpOwner->mInterp.copyFrom(mInterp);
        requestBlend();
        mpOwner->mSurveyAngle[0] = mpOwner->mSurveyAngle[1] = 0.0f;
        mpOwner->setFlag(uCameraManage::FLAG_PITCH_ZERO, true);
        const cCameraFollowInfo* info = mpOwner->getFollowInfo();
        uCoord* chara = mpOwner->getTarget();
        if ((mAttentionFlag & 2) && isCurrent() && info && chara && info->getLowerStatus() != 7 &&
            info->getLowerStatus() != 8) {
            f32 yaw = chara->getAngle().y + angle;
            while (yaw > 3.1415927f) yaw -= 6.2831855f;
            while (yaw < -3.1415927f) yaw += 6.2831855f;
            chara->setAngleY(yaw);
        }
    }
    mAttentionOn = mAttentionEngaged = mAttentionToUnit = false;
    mAttentionInterp = true;
    mpAttentionUnit = nullptr;
    mAttentionOffset = mAttentionPoint = {0.0f, 0.0f, 0.0f, 0.0f};
    mAttentionNo = 0;
    mAttentionBlendIn = mAttentionBlendOut = 0.0f;
    mAttentionFlag = 0;
}

bool cTPSCamera::update(f32) {
    if (!mpOwner || !mpTPSResource || mCameraNo == -1 || !mpParam || getMode() == -1 || !mpAttention) return false;
    if (!mpOwner->getFollowInfo() || !mpOwner->getTarget()) return false;
    if (!getBaseElement() || !getOffsetElement(getMode())) return false;
    if (mAttentionOn && mAttentionEngaged) return getAttentionElement() ? updateAttentionView() : false;
    updateSurvey();
    return updateNormal();
}

bool cTPSCamera::updateNormal() {
    uCameraManage& m = *mpOwner;
    const rTPSCamera::cElement& b = *getBaseElement();
    const rTPSCameraParam::cElement& o = *getOffsetElement(getMode());
    const f32* v = o.mValue;
    // Key points: neutral, dip, elevation (fov, pitch in degrees, distance).
    const f32 ntrlFov = b.mFovNtrl + v[3], ntrlDist = b.mDistanceNtrl + v[5];
    const f32 dipFov = b.mFovDip + v[6], dipPitch = b.mPitchMax + v[7], dipDist = b.mDistanceDip + v[8];
    const f32 elvFov = b.mFovElv + v[0], elvPitch = b.mPitchMin + v[1], elvDist = b.mDistanceElv + v[2];
    const f32 pitch = std::clamp(m.getBasePitch() + m.mPitchOffset + m.mSurveyAngle[0], -kTpsPitchLimit, kTpsPitchLimit);
    f32 fov = ntrlFov, distance = ntrlDist;
    if (pitch > 0.0f && dipPitch != 0.0f) {
        const f32 t = pitch / (dipPitch * kTpsDegrees);
        fov = ntrlFov * (1.0f - t) + dipFov * t;
        distance = ntrlDist * (1.0f - t) + dipDist * t;
    } else if (pitch < 0.0f && elvPitch != 0.0f) {
        const f32 t = pitch / (elvPitch * kTpsDegrees);
        fov = ntrlFov * (1.0f - t) + elvFov * t;
        distance = ntrlDist * (1.0f - t) + elvDist * t;
    }
    const KzVector3 front = b.mFront;
    if (front.lengthSq() <= kTpsEpsilon) return false;
    const KzVector3 worldY{0.0f, 1.0f, 0.0f, 0.0f};
    const KzVector3 axis = CameraMath::normalizeOrKeep(front.cross(worldY));
    const KzVector3 pivot = o.mRotatePos + b.mRotatePos;
    KzVector3 eye = o.mTransPos + b.mTransPos;
    eye = CameraMath::rotateAbout(eye - pivot, axis, -pitch) + pivot;
    // The aim offsets turn the pitched front about the pitched camera's own axes.
    const KzVector3 unitFront = CameraMath::normalizeOrKeep(front);
    KzVector3 direction = CameraMath::rotateAbout(unitFront, axis, -pitch);
    const KzVector3 pitchedUp = CameraMath::rotateAbout(worldY, axis, -pitch);
    direction = CameraMath::rotateAbout(direction, axis, -v[9] * kTpsDegrees);
    direction = CameraMath::normalizeOrKeep(CameraMath::rotateAbout(direction, pitchedUp, -v[10] * kTpsDegrees));
    const f32 angle = std::acos(std::clamp(direction.dot(unitFront), -1.0f, 1.0f));
    if (angle > kTpsLookLimit && direction.cross(unitFront).x > 0.0f)
        direction = CameraMath::rotateAbout(direction, axis, kTpsLookLimit - angle);
    mFov = fov;
    eye += direction * distance;
    KzVector3 look = eye + direction * 200.0f;
    eye = CameraMath::rotateAbout(eye, worldY, m.mSurveyAngle[1]);
    look = CameraMath::rotateAbout(look, worldY, m.mSurveyAngle[1]);
    const KzMatrix& world = m.getTarget()->getWorldMatrix();
    mCameraPos = tpsCarry(world, eye, 1.0f);
    mTargetPos = tpsCarry(world, look, 1.0f);
    const KzVector3 d = mTargetPos - mCameraPos;
    if (d.lengthSq() <= kTpsEpsilon) return false;
    mCameraUp = CameraMath::normalizeOrKeep(d.cross(worldY).cross(d));
    return true;
}

bool cTPSCamera::updateAttentionView() {
    uCameraManage& m = *mpOwner;
    const rTPSCamera::cElement& b = *getBaseElement();
    const rTPSCameraParam::cElement& o = *getOffsetElement(getMode());
    const rTPSCameraAttention::cElement& look = *getAttentionElement();
    const uCoord& chara = *m.getTarget();
    mFov = look.mFov + o.mValue[3] + b.mFovNtrl;
    const f32 distance = look.mDistance + o.mValue[5] + b.mDistanceNtrl;
    const KzVector3 player = chara.getWorldPos();
    const KzVector3 worldY{0.0f, 1.0f, 0.0f, 0.0f};
    const KzVector3 direction =
        CameraMath::normalizeOrKeep(mAttentionTarget - (player + KzVector3{0.0f, mAttentionTrans.y, 0.0f, 0.0f}));
    KzVector3 x = worldY.cross(direction);
    if (x.lengthSq() <= kTpsEpsilon) {
        // A target straight above or below the player has no side axis of
        // its own: the player's forward axis stands in for the view's.
        const KzMatrix& w = chara.getWorldMatrix();
        const KzVector3 forward{w.m[2][0], w.m[2][1], w.m[2][2], 0.0f};
        x = forward.cross(direction);
        if (x.lengthSq() <= kTpsEpsilon) x = {1.0f, 0.0f, 0.0f, 0.0f};
    }
    x = CameraMath::normalizeOrKeep(x);
    const KzVector3 y = direction.cross(x);
    mCameraPos = player + x * mAttentionTrans.x + y * mAttentionTrans.y + direction * mAttentionTrans.z + direction * distance;
    mTargetPos = mCameraPos + CameraMath::normalizeOrKeep(mAttentionTarget - mCameraPos) * 200.0f;
    const KzVector3 d = mTargetPos - mCameraPos;
    if (d.lengthSq() <= kTpsEpsilon) return false;
    const KzVector3 side = d.cross(worldY);
    mCameraUp = side.lengthSq() > kTpsEpsilon ? CameraMath::normalizeOrKeep(side.cross(d)) : y;
    const f32 dx = mTargetPos.x - player.x, dz = mTargetPos.z - player.z;
    const f32 flat = std::sqrt(dx * dx + dz * dz);
    m.setPitch(flat <= kTpsEpsilon ? 0.0f : -std::atan((mTargetPos.y - (player.y + mAttentionTrans.y)) / flat));
    return true;
}
