#include "prog/game/camera/cCameraProc.h"

#include "engine/core/KzPropertyList.h"
#include "prog/game/camera/uCameraManage.h"

KZ_DTI_DEFINE_NO_FACTORY(cCameraProc, cCameraBase, 0, KzDTI::FLAG_ABSTRACT);

void cCameraProc::createProperty(KzPropertyList* list) {
    cCameraBase::createProperty(list);
    list->add(KzProperty::group(""));
    list->add(KzProperty::field("mbMove", 0, this, &mbMove));
    list->add(KzProperty::groupEnd());
}

void cCameraProc::passWorkingView() {
    if (!mpOwner) return;
    mOutFov = mpOwner->mWorkFov;
    mOutPos = mpOwner->mWorkPos;
    mOutUp = mpOwner->mWorkUp;
    mOutTarget = mpOwner->mWorkTarget;
    mOutDepthRange = mpOwner->mWorkDepthRange;
    mOutDepthLevel = mpOwner->mWorkDepthLevel;
    mOutDepthBias = mpOwner->mWorkDepthBias;
}
