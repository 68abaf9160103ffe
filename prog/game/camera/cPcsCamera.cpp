#include "prog/game/camera/cPcsCamera.h"

#include <cmath>

#include "engine/core/KzPropertyList.h"
#include "engine/scene/CameraMath.h"
#include "prog/game/camera/uCameraManage.h"

KZ_DTI_DEFINE(cPcsCamera, cCameraBase, 0, 0);
KZ_DTI_DEFINE_NAMED(cPcsCamera::cCameraBaseParam, "cPcsCamera::cCameraBaseParam", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(cPcsCamera::cPcsCameraParam, "cPcsCamera::cPcsCameraParam", KzObject, 0, 0, true);

void cPcsCamera::cCameraBaseParam::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    using P = KzProperty;
    list->add(P::group("Camera Param"));
    list->add(P::field("mFarPlane", 0, this, &mFarPlane));
    list->add(P::field("mNearPlane", 0, this, &mNearPlane));
    list->add(P::field("mFov", 0, this, &mFov));
    list->add(P::field("mCameraPos", 0, this, &mCameraPos));
    list->add(P::field("mCameraUp", 0, this, &mCameraUp));
    list->add(P::field("mTargetPos", 0, this, &mTargetPos));
    list->add(P::groupEnd());
}

void cPcsCamera::cCameraBaseParam::copyFrom(const cCameraBaseParam& o) {
    mFarPlane = o.mFarPlane;
    mNearPlane = o.mNearPlane;
    mFov = o.mFov;
    mCameraPos = o.mCameraPos;
    mCameraUp = o.mCameraUp;
    mTargetPos = o.mTargetPos;
}

void cPcsCamera::cPcsCameraParam::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    using P = KzProperty;
    list->add(P::field("mFuncFlag", 0, this, &mFuncFlag));
    const char* groups[4] = {"\"ROLL R\" Param", "\"ROLL L\" Param", "\"ROLL U\" Param", "\"ROLL D\" Param"};
    const char* numbers[4] = {"mRollR_AcNum", "mRollL_AcNum", "mRollU_AcNum", "mRollD_AcNum"};
    const char* angles[4] = {"mRollAngleR", "mRollAngleL", "mRollAngleU", "mRollAngleD"};
    u32* numberFields[4] = {&mRollR_AcNum, &mRollL_AcNum, &mRollU_AcNum, &mRollD_AcNum};
    f32* angleFields[4] = {&mRollAngleR, &mRollAngleL, &mRollAngleU, &mRollAngleD};
    for (int i = 0; i < 4; ++i) {
        list->add(P::group(groups[i]));
        list->add(P::field(numbers[i], 0, this, numberFields[i]));
        list->add(P::field(angles[i], 0, this, angleFields[i]));
        list->add(P::groupEnd());
    }
}

void cPcsCamera::cPcsCameraParam::copyFrom(const cPcsCameraParam& o) {
    mFuncFlag = o.mFuncFlag;
    mRollR_AcNum = o.mRollR_AcNum;
    mRollAngleR = o.mRollAngleR;
    mRollL_AcNum = o.mRollL_AcNum;
    mRollAngleL = o.mRollAngleL;
    mRollU_AcNum = o.mRollU_AcNum;
    mRollAngleU = o.mRollAngleU;
    mRollD_AcNum = o.mRollD_AcNum;
    mRollAngleD = o.mRollAngleD;
}

void cPcsCamera::createProperty(KzPropertyList* list) {
    cCameraBase::createProperty(list);
    using P = KzProperty;
    list->add(P::objectField("mCurrentCamera", 0, this, &mCurrentCamera, &cCameraBaseParam::DTI));
    list->add(P::objectField("mDefaultCamera", 0, this, &mDefaultCamera, &cCameraBaseParam::DTI));
    list->add(P::objectField("mTargetCamera", 0, this, &mTargetCamera, &cCameraBaseParam::DTI));
    list->add(P::field("mpInterp", P::ATTR_REFERENCE, this, &mpInterp));
}

void cPcsCamera::setActionCommands(const ActionCommand* table, u32 count) {
    mpActionCommands = table;
    mActionCommandCount = table ? count : 0;
}

void cPcsCamera::onEnter() {
    mFov = mDefaultCamera.mFov;
    mCameraPos = mDefaultCamera.mCameraPos;
    mCameraUp = mDefaultCamera.mCameraUp;
    mTargetPos = mDefaultCamera.mTargetPos;
    mCameraPos.w = mCameraUp.w = mTargetPos.w = 0.0f;
    mRollR = mRollL = mRollU = mRollD = 0.0f;
    if (mpOwner && mpOwner->isFlag(uCameraManage::FLAG_OFFSET)) {
        mPcsFlagWasClear = false;
        mpOwner->setFlag(uCameraManage::FLAG_OFFSET, false);
    } else {
        mPcsFlagWasClear = true;
    }
}

void cPcsCamera::onLeave() {
    if (mpOwner && !mPcsFlagWasClear) mpOwner->setFlag(uCameraManage::FLAG_OFFSET, true);
}

f32 cPcsCamera::stepChannel(u32 acNum, f32 angle, f32* current, f32 seconds) const {
    // An entry number past the table is no input at all.
    const ActionCommand idle{};
    const ActionCommand& e = acNum < mActionCommandCount ? mpActionCommands[acNum] : idle;
    const f32 goal = e.value * angle;
    if (*current < goal || e.kind == 4 || e.kind == 5 || e.kind == 10) {
        *current = goal;
        return goal;
    }
    const f32 v = *current;
    if (*current > 0.0f) {
        const f32 next = *current - std::trunc(e.returnRate) * seconds * 20.0f;
        *current = next > 0.0f ? next : 0.0f;
    }
    return v;
}

bool cPcsCamera::update(f32 seconds) {
    mCurrentCamera.copyFrom(mTargetCamera);
    if (mpActionCommands) {
        const cPcsCameraParam& r = mRollParam;
        const f32 vU = stepChannel(r.mRollU_AcNum, r.mRollAngleU, &mRollU, seconds);
        const f32 vD = stepChannel(r.mRollD_AcNum, r.mRollAngleD, &mRollD, seconds);
        const f32 vR = stepChannel(r.mRollR_AcNum, r.mRollAngleR, &mRollR, seconds);
        const f32 vL = stepChannel(r.mRollL_AcNum, r.mRollAngleL, &mRollL, seconds);
        f32 a = 0.0f;
        if (r.mFuncFlag & 4) a = vU;
        if (r.mFuncFlag & 8) a -= vD;
        KzVector3& eye = mCurrentCamera.mCameraPos;
        KzVector3& look = mCurrentCamera.mTargetPos;
        if (a != 0.0f) {
            const KzVector3 d = look - eye;
            const KzVector3 f = CameraMath::normalizeOrKeep(d);
            const KzVector3 axis = f.cross({0.0f, 1.0f, 0.0f, 0.0f});
            // The quaternion is built on the axis as it stands (not
            // normalised) and turned into a matrix by the unit formula.
            const f32 h = a * 3.1415927f * 0.0055555557f * 0.5f;
            const f32 x = axis.x * std::sin(h), y = axis.y * std::sin(h), z = axis.z * std::sin(h), w = std::cos(h);
            const KzVector3 turned{d.x * (1 - 2 * (y * y + z * z)) + d.y * 2 * (x * y - z * w) + d.z * 2 * (x * z + y * w),
                                   d.x * 2 * (x * y + z * w) + d.y * (1 - 2 * (x * x + z * z)) + d.z * 2 * (y * z - x * w),
                                   d.x * 2 * (x * z - y * w) + d.y * 2 * (y * z + x * w) + d.z * (1 - 2 * (x * x + y * y)),
                                   0.0f};
            look = eye + turned;
        }
        f32 b = 0.0f;
        if (r.mFuncFlag & 1) b = -vR;
        if (r.mFuncFlag & 2) b += vL;
        if (b != 0.0f) {
            const KzVector3 d = look - eye;
            const f32 beta = b * 3.1415927f * 0.0055555557f;
            const f32 c = std::cos(beta), s = std::sin(beta);
            look = eye + KzVector3{d.x * c + d.z * s, d.y, -d.x * s + d.z * c, 0.0f};
        }
    }
    mFarPlane = mCurrentCamera.mFarPlane;
    mNearPlane = mCurrentCamera.mNearPlane;
    mFov = mCurrentCamera.mFov;
    mCameraPos = mCurrentCamera.mCameraPos;
    mCameraUp = mCurrentCamera.mCameraUp;
    mTargetPos = mCurrentCamera.mTargetPos;
    mCameraPos.w = mCameraUp.w = mTargetPos.w = 0.0f;
    return true;
}
