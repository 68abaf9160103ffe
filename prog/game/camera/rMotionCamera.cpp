#include "prog/game/camera/rMotionCamera.h"

#include "engine/core/KzPropertyList.h"

KZ_DTI_DEFINE(rMotionCamera, rCameraBase, 0, 0);

void rMotionCamera::createFileProperty(KzPropertyList* list) {
    list->add(KzProperty::field("mMagic", 0, this, &mMagic));
}

bool rMotionCamera::load(KzStream* stream) {
    return loadDense(stream, TAG, cInterp::BODY_SIZE, []() { return new cInterp(); });
}

void rMotionCamera::unload() {
    clearElements();
    mMagic = TAG;
}
