#include "prog/game/camera/cMotionCamera.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/KzPropertyList.h"
#include "engine/scene/CameraMath.h"
#include "engine/scene/rCameraList.h"
#include "engine/unit/uCoord.h"
#include "prog/game/camera/rMotionCamera.h"
#include "prog/game/camera/uCameraManage.h"

KZ_DTI_DEFINE(cMotionCamera, cCameraBase, 0, 0);

namespace {

KzVector3 motionCarry(const KzMatrix& m, const KzVector3& p, f32 w) {
    return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + w * m.m[3][0],
            p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + w * m.m[3][1],
            p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + w * m.m[3][2], 0.0f};
}

}  // namespace

cMotionCamera::cMotionCamera(uCameraManage* owner) : cCameraBase(ID_MOTION, owner) {}

cMotionCamera::~cMotionCamera() {
    if (mpInterpResource) mpInterpResource->release();
}

void cMotionCamera::createProperty(KzPropertyList* list) {
    cCameraBase::createProperty(list);
    using P = KzProperty;
    list->add(P::objectField("mObject", 0, this, &mObject, &uMotionCamera::DTI));
    list->add(P::objectField("mInterp", 0, this, &mInterp, &rCameraBase::cInterp::DTI));
    list->add(P::field("mbAttach", 0, this, &mbAttach));
    list->add(P::field("mbWorld", 0, this, &mbWorld));
}

void cMotionCamera::setInterpResource(rMotionCamera* resource) {
    if (resource) resource->addRef();
    if (mpInterpResource) mpInterpResource->release();
    mpInterpResource = resource;
}

void cMotionCamera::setCameraNo(s32 no) {
    if (no == mCameraNo) return;
    if (mPrevCameraNo == -1 || mPrevCameraNo == mCameraNo) {
        if (mpOwner) mpOwner->setFlag(uCameraManage::FLAG_CHANGED, true);
        mPrevCameraNo = mCameraNo;
    }
    mCameraNo = no;
    mObject.mCut = static_cast<u32>(no);
}

f32 cMotionCamera::headerSeconds(u32 position) const {
    u32 sum = 0;
    for (u32 at = 0; at < 16; at += 4) {
        u32 word;
        std::memcpy(&word, mCutHeader + at, 4);
        sum += word;
    }
    return sum != 0 ? static_cast<f32>(headerU16(position)) * 0.001f : 0.2f;
}

void cMotionCamera::onEnter() {
    if (mpOwner && (mpOwner->mCutVariant == 2 || mpOwner->mCutVariant == 3)) setCameraNo(mCameraNo + 50);
    mHasCutHeader = false;
    rCameraList* list = mObject.getResource();
    const u8* entry = list && mCameraNo >= 0 ? list->getEntry(static_cast<u32>(mCameraNo)) : nullptr;
    if (!entry) return;
    std::memcpy(mCutHeader, entry, HEADER_SIZE);
    mHasCutHeader = true;
    if (mpInterpResource) {
        if (rCameraBase::cInterp* element = mpInterpResource->getElement(mCutHeader[6])) {
            mInterp.copyFrom(*element);
            mInterp.mInterpSec = headerSeconds(8);
        }
    }
    if ((headerU16(0) & 0x2) && mpOwner) mpOwner->setFlag(uCameraManage::FLAG_LAG, false);
}

void cMotionCamera::onLeave() {
    if (!mpOwner || mpOwner->isFlag(22)) return;
    mpOwner->mCutVariant = mpOwner->isFlag(21) ? 1 : 0;
    if (!mHasCutHeader) return;
    if (mCutHeader[4] & 0x1) {
        mpOwner->setFlag(uCameraManage::FLAG_TRANSITION, false);
        mpOwner->setFlag(uCameraManage::FLAG_RESET, true);
    } else if (mpInterpResource) {
        if (rCameraBase::cInterp* element = mpInterpResource->getElement(mCutHeader[7])) {
            mInterp.copyFrom(*element);
            mInterp.mInterpSec = headerSeconds(10);
        }
    }
}

void cMotionCamera::prepare() {
    if (!mpOwner || !mpOwner->isFlag(uCameraManage::FLAG_CHANGED)) return;
    mBase = KzMatrix::identity();
    if (!mbWorld) {
        if (const uCoord* chara = mpOwner->getTarget()) mBase = chara->getWorldMatrix();
    } else {
        const KzVector3 d = mTargetPos - mCameraPos;
        const KzVector3 f = d.lengthSq() <= 1.1920929e-7f ? KzVector3{0.0f, 0.0f, 1.0f, 0.0f} : CameraMath::normalizeOrKeep(d);
        const KzVector3 up{0.0f, 1.0f, 0.0f, 0.0f};
        const KzVector3 s = up.cross(f);
        const KzVector3 u = f.cross(s);
        const KzVector3 x = CameraMath::normalizeOrKeep(u.cross(f));
        const KzVector3 y = CameraMath::normalizeOrKeep(f.cross(x));
        const KzVector3 rows[4] = {x, y, f, mCameraPos};
        for (int r = 0; r < 4; ++r) {
            mBase.m[r][0] = rows[r].x;
            mBase.m[r][1] = rows[r].y;
            mBase.m[r][2] = rows[r].z;
            mBase.m[r][3] = r == 3 ? 1.0f : 0.0f;
        }
    }
    if (mHasCutHeader && (headerU16(0) & 0x1)) mInterp.mInterpSec = 0.0f;
    const bool blend = !mpOwner->isFlag(uCameraManage::FLAG_RESET) && mInterp.mInterpSec > 0.0f;
    mpOwner->setFlag(uCameraManage::FLAG_TRANSITION, blend);
    mpOwner->setFlag(uCameraManage::FLAG_HCURVE, blend);
    mpOwner->setFlag(uCameraManage::FLAG_TRANSITION_DONE, !blend);
    mpOwner->setFlag(uCameraManage::FLAG_RESET, !blend);
}

bool cMotionCamera::update(f32 seconds) {
    const uCoord* chara = mpOwner ? mpOwner->getTarget() : nullptr;
    if (hasCut()) {
        if (chara && chara->getMoveLine() != cUnit::NO_LINE) {
            mObject.mDeltaTime = chara->mDeltaTime;
        } else {
            mObject.mDeltaTime = seconds * uCameraManage::getFrameRate();
        }
        mObject.move();
    }
    KzVector3 p = mObject.mCameraPos + mObject.mOffsetPos;
    KzVector3 t = mObject.mTargetPos + mObject.mOffsetPos;
    const KzVector3 u = mObject.mCameraUp;
    mFov = mObject.mFov;
    KzMatrix view;
    view.setLookAtRH(p, t, u);
    const KzVector3 r{view.m[0][0], view.m[1][0], view.m[2][0], 0.0f};
    const KzVector3 v{view.m[0][1], view.m[1][1], view.m[2][1], 0.0f};
    const KzVector3 w{view.m[0][2], view.m[1][2], view.m[2][2], 0.0f};
    p += r * mObject.mTrackPos.x + v * mObject.mTrackPos.y + w * mObject.mTrackPos.z;
    t += r * mObject.mTrackTarget.x + v * mObject.mTrackTarget.y + w * mObject.mTrackTarget.z;
    const KzMatrix& m = mbAttach && chara ? chara->getWorldMatrix() : mBase;
    const f32 roll = calcViewRoll(p, t, u);
    mCameraPos = motionCarry(m, p, 1.0f);
    mTargetPos = motionCarry(m, t, 1.0f);
    const KzVector3 d = mTargetPos - mCameraPos;
    const KzVector3 worldUp{0.0f, 1.0f, 0.0f, 0.0f};
    const KzVector3 n = d.cross(worldUp.cross(d));
    mCameraUp = CameraMath::normalizeOrKeep(CameraMath::rotateAbout(n, CameraMath::normalizeOrKeep(d), roll));
    return true;
}

void cMotionCamera::getProjection(KzMatrix* out) {
    if (!mpOwner) {
        cCameraBase::getProjection(out);
        return;
    }
    const f32 fov = std::clamp(mpOwner->mFov + mObject.mZoom, 0.01f, 179.99f);
    out->setPerspectiveRH(mpOwner->mNearPlane, mpOwner->mFarPlane, fov * 0.017453292f, mpOwner->mAspect);
    if (mObject.mFovType != 0) {
        out->m[0][0] *= mpOwner->mAspect;
        out->m[1][1] *= mpOwner->mAspect;
    }
}

bool cMotionCamera::play(rCameraList* list, s32 cutNo, f32 blendSec, f32 startFrame, f32 speed, bool attach, bool world) {
    mObject.setResource(list);
    setCameraNo(cutNo);
    mObject.mFrame = startFrame;
    mObject.mSpeed = speed;
    mbAttach = attach;
    mbWorld = world;
    mInterp.mInterpSec = blendSec;
    if (mpOwner) {
        mpOwner->setFlag(uCameraManage::FLAG_TRANSITION, blendSec > 0.0f);
        mpOwner->setFlag(uCameraManage::FLAG_TRANSITION_DONE, !(blendSec > 0.0f));
    }
    if (list && cutNo >= 0 && list->getEntry(static_cast<u32>(cutNo))) return true;
    if (mpOwner) {
        const uCoord* chara = mpOwner->getTarget();
        const KzMatrix f = chara ? chara->getWorldMatrix() : KzMatrix::identity();
        const KzMatrix inverse = CameraMath::inverse(f);
        mObject.mCameraPos = motionCarry(inverse, mpOwner->mCameraPos, 1.0f);
        mObject.mTargetPos = motionCarry(inverse, mpOwner->mTargetPos, 1.0f);
        mObject.mCameraUp = motionCarry(inverse, mpOwner->mCameraUp, 0.0f);
        mObject.mFov = mpOwner->mFov;
    }
    return false;
}

bool cMotionCamera::hasCut() const {
    const rCameraList* list = mObject.getResource();
    return list && list->getEntry(mObject.mCut) != nullptr;
}

bool cMotionCamera::isCutEnd() const {
    const rCameraList* list = mObject.getResource();
    if (!list || !list->getEntry(mObject.mCut)) return false;
    return static_cast<f32>(list->getFrameCount(mObject.mCut)) <= mObject.mFrame + 1.0f;
}

bool cMotionCamera::isReturnSet() const { return mHasCutHeader && headerU16(2) != 0; }

u32 cMotionCamera::getReturnFrame() const {
    if (!isReturnSet()) return 0;
    u32 frames;
    std::memcpy(&frames, mCutHeader + 16, 4);
    const u32 margin = headerU16(2);
    return frames > margin ? frames - margin : 0;
}
