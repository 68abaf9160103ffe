#include "prog/game/camera/uCameraOffset.h"

#include "engine/core/KzPropertyList.h"
#include "prog/game/camera/cOffsetProc.h"
#include "prog/game/camera/sGameCamera.h"
#include "prog/game/camera/uCameraManage.h"

KZ_DTI_DEFINE(uCameraOffset, uCamera, 0, 0);

void uCameraOffset::createProperty(KzPropertyList* list) {
    uCamera::createProperty(list);
    using P = KzProperty;
    list->add(P::group("Camera Proc"));
    if (mpProc) list->add(P::objectField("mpProc", P::ATTR_REFERENCE | P::ATTR_NOSAVE, this, &mpProc, &cOffsetProc::DTI));
    list->add(P::groupEnd());
}

void uCameraOffset::move() {
    if (mpProc) return;
    const sGameCamera* system = sGameCamera::getInstance();
    const uCameraManage* self = system ? system->getSelfManage() : nullptr;
    if (self) mpProc = self->getOffsetProc();
}

void uCameraOffset::getView(KzMatrix* out) { out->setLookAtRH(mCameraPos, mTargetPos, mCameraUp); }

void uCameraOffset::getProjection(KzMatrix* out) {
    out->setPerspectiveRH(mNearPlane, mFarPlane, mFov * 0.017453292f, mAspect);
}
