#include "engine/scene/uMotionCamera.h"

#include <algorithm>
#include <cmath>

#include "engine/core/KzPropertyList.h"
#include "engine/scene/CameraMath.h"
#include "engine/scene/rCameraList.h"
#include "engine/unit/uCoord.h"

KZ_DTI_DEFINE(uMotionCamera, uCamera, 0, 0);

namespace {

constexpr f32 kMotionCameraDegrees = 0.017453292f;

KzVector3 motionCameraCarry(const KzMatrix& m, const KzVector3& p, f32 w) {
    return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + w * m.m[3][0],
            p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + w * m.m[3][1],
            p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + w * m.m[3][2], 0.0f};
}

}  // namespace

uMotionCamera::uMotionCamera() = default;

uMotionCamera::~uMotionCamera() { setResource(nullptr); }

void uMotionCamera::createProperty(KzPropertyList* list) {
    uCamera::createProperty(list);
    using P = KzProperty;
    list->add(P::field("mFovType", 0, this, &mFovType));
    list->add(P::group("Coord"));
    list->add(P::field("mpParent", P::ATTR_REFERENCE, this, &mpParent));
    list->add(P::field("mParentNo", 0, this, &mParentNo));
    list->add(P::groupEnd());
    list->add(P::group("Offset"));
    list->add(P::field("mOffsetPos", 0, this, &mOffsetPos));
    list->add(P::field("mTrackPos", 0, this, &mTrackPos));
    list->add(P::field("mTrackTarget", 0, this, &mTrackTarget));
    list->add(P::field("mTrackLink", 0, this, &mTrackLink));
    list->add(P::field("mZoom", 0, this, &mZoom));
    list->add(P::field("mRoll", 0, this, &mRoll));
    list->add(P::groupEnd());
    list->add(P::group("Resource"));
    list->add(P::accessor<P::TYPE_CLASSREF, &uMotionCamera::getResourceObject, &uMotionCamera::setResourceObject>(
        "mpCameraList", P::ATTR_REFERENCE, this));
    list->add(P::groupEnd());
    list->add(P::group("Motion"));
    list->add(P::field("mCut", 0, this, &mCut));
    list->add(P::field("mFrame", 0, this, &mFrame));
    list->add(P::field("mSpeed", 0, this, &mSpeed));
    list->add(P::field("mRepeat", 0, this, &mRepeat));
    list->add(P::field("mCutRepeat", 0, this, &mCutRepeat));
    list->add(P::field("mShowPath", 0, this, &mShowPath));
    list->add(P::field("mShowLineOfSight", 0, this, &mShowLineOfSight));
    list->add(P::groupEnd());
}

void uMotionCamera::setResource(rCameraList* list) {
    if (list == mpCameraList) {
        mLoadedCut = -1;
        return;
    }
    if (list) list->addRef();
    if (mpCameraList) mpCameraList->release();
    mpCameraList = list;
    mLoadedCut = -1;
}

u32 uMotionCamera::playableFrames(u32 cut) const {
    // A cut of no frames has nothing to sample: it counts as missing.
    return mpCameraList ? mpCameraList->getFrameCount(cut) : 0;
}

f32 uMotionCamera::getCutFrameCount() const { return static_cast<f32>(playableFrames(mCut)); }

void uMotionCamera::move() {
    if (mpParent) {
        const u32 state = mpParent->getState();
        if (state != STATE_NEW && state != STATE_ACTIVE) mpParent = nullptr;
    }
    const u32 frames = playableFrames(mCut);
    if (mpCameraList && (getFlags() & FLAG_SHOW) && frames > 1) {
        const f32 last = static_cast<f32>(frames - 1);
        if (mFrame < 0.0f) mFrame = 0.0f;
        if (!mRepeat && mFrame > last) mFrame = last;
        if (static_cast<s32>(mCut) != mLoadedCut) mLoadedCut = static_cast<s32>(mCut);
        const f32 f = std::min(mFrame, last);
        rCameraList::Track track;
        f32 v[4];
        if (mpCameraList->getTrack(mCut, rCameraList::TRACK_EYE, &track) && track.width == 3 && track.sample(f, v))
            mCameraPos = {v[0], v[1], v[2], 0.0f};
        if (mpCameraList->getTrack(mCut, rCameraList::TRACK_TARGET, &track) && track.width == 3 && track.sample(f, v))
            mTargetPos = {v[0], v[1], v[2], 0.0f};
        if (mpCameraList->getTrack(mCut, rCameraList::TRACK_UP, &track) && track.width == 4 && track.sample(f, v)) {
            const f32 x = v[0], y = v[1], z = v[2], w = v[3];
            mCameraUp = {2 * x * y - 2 * z * w, 1 - 2 * (x * x + z * z), 2 * y * z + 2 * x * w, 0.0f};
        }
        if (mpCameraList->getTrack(mCut, rCameraList::TRACK_FOV, &track) && track.width == 1 && track.sample(f, v))
            mFov = v[0];
        mFovType = mpCameraList->getFovKind(mCut);

        mFrame += mSpeed * mDeltaTime;
        if (mFrame >= last) {
            if (mRepeat) {
                mFrame = 0.0f;
                if (!mCutRepeat) mCut = mpCameraList->getEntry(mCut + 1) ? mCut + 1 : 0;
            } else {
                mFrame = last;
            }
        }
    }
    if (mTrackLink) mTrackTarget = mTrackPos;
}

void uMotionCamera::shiftPosition(const KzVector3* offset, u32) {
    if (!offset || mpParent) return;
    mCameraPos += *offset;
    mTargetPos += *offset;
}

void uMotionCamera::getView(KzMatrix* out) {
    KzVector3 eye = mCameraPos + mOffsetPos;
    KzVector3 target = mTargetPos + mOffsetPos;
    KzVector3 up = mCameraUp;
    if (mpParent) {
        const KzMatrix* m = mParentNo < 0 ? &mpParent->getWorldMatrix() : mpParent->getJointMatrix(mParentNo);
        if (m) {
            eye = motionCameraCarry(*m, eye, 1.0f);
            target = motionCameraCarry(*m, target, 1.0f);
            up = motionCameraCarry(*m, up, 0.0f);
        }
    }
    KzMatrix view;
    view.setLookAtRH(eye, target, up);
    KzVector3 right{view.m[0][0], view.m[1][0], view.m[2][0], 0.0f};
    KzVector3 upAxis{view.m[0][1], view.m[1][1], view.m[2][1], 0.0f};
    KzVector3 back{view.m[0][2], view.m[1][2], view.m[2][2], 0.0f};
    eye += right * mTrackPos.x + upAxis * mTrackPos.y + back * mTrackPos.z;
    target += right * mTrackTarget.x + upAxis * mTrackTarget.y + back * mTrackTarget.z;
    view.setLookAtRH(eye, target, up);
    right = {view.m[0][0], view.m[1][0], view.m[2][0], 0.0f};
    upAxis = {view.m[0][1], view.m[1][1], view.m[2][1], 0.0f};
    back = {view.m[0][2], view.m[1][2], view.m[2][2], 0.0f};
    if (mRoll != 0.0f) {
        const f32 angle = mRoll * kMotionCameraDegrees;
        right = CameraMath::rotateAbout(right, back, angle);
        upAxis = CameraMath::rotateAbout(upAxis, back, angle);
    }
    const KzVector3 axes[3] = {right, upAxis, back};
    for (int c = 0; c < 3; ++c) {
        out->m[0][c] = axes[c].x;
        out->m[1][c] = axes[c].y;
        out->m[2][c] = axes[c].z;
        out->m[3][c] = -eye.dot(axes[c]);
    }
    out->m[0][3] = out->m[1][3] = out->m[2][3] = 0.0f;
    out->m[3][3] = 1.0f;
}

void uMotionCamera::getProjection(KzMatrix* out) {
    const f32 fov = std::clamp(mFov + mZoom, 0.01f, 179.99f);
    out->setPerspectiveRH(mNearPlane, mFarPlane, fov * kMotionCameraDegrees, mAspect);
    if (mFovType != 0) {
        out->m[0][0] *= mAspect;
        out->m[1][1] *= mAspect;
    }
}
