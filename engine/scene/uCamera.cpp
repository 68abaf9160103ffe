#include "engine/scene/uCamera.h"

#include "engine/core/KzPropertyList.h"
#include "engine/scene/CameraMath.h"
#include "engine/scene/sCamera.h"

KZ_DTI_DEFINE(uCamera, cUnit, 0, KzDTI::FLAG_ABSTRACT);

uCamera::uCamera() = default;

uCamera::~uCamera() = default;

void uCamera::createProperty(KzPropertyList* list) {
    cUnit::createProperty(list);
    using P = KzProperty;
    list->add(P::group("Camera"));
    list->add(P::field("mCameraPos", 0, this, &mCameraPos));
    list->add(P::field("mTargetPos", 0, this, &mTargetPos));
    list->add(P::field("mCameraUp", 0, this, &mCameraUp));
    list->add(P::field("mNearPlane", 0, this, &mNearPlane));
    list->add(P::field("mFarPlane", 0, this, &mFarPlane));
    list->add(P::field("mFov", 0, this, &mFov));
    list->add(P::field("mAspect", 0, this, &mAspect));
    list->add(P::groupEnd());
}

void uCamera::finalMove() {
    if (sCamera* camera = sCamera::getInstance()) camera->cameraMoved(this);
}

void uCamera::shiftPosition(const KzVector3* offset, u32) {
    if (!offset) return;
    mCameraPos += *offset;
    mTargetPos += *offset;
}

void uCamera::getTargetPosition(KzVector3* out) {
    KzMatrix view;
    getView(&view);
    const KzVector3 eye = CameraMath::eyeOfView(view);
    const KzVector3 back{view.m[0][2], view.m[1][2], view.m[2][2], 0.0f};
    const f32 distance = (mTargetPos - mCameraPos).length();
    *out = eye - back * distance;
    out->w = 0.0f;
}

void uCamera::getEyePosition(KzVector3* out) {
    KzMatrix view;
    getView(&view);
    *out = CameraMath::eyeOfView(view);
}
