#include "engine/scene/sCamera.h"

#include "engine/core/KzPropertyList.h"

KZ_DTI_DEFINE(sCamera, cSystem, 0, 0);

sCamera* sCamera::spInstance = nullptr;

sCamera::sCamera() { spInstance = this; }

sCamera::~sCamera() {
    if (spInstance == this) spInstance = nullptr;
}

void sCamera::cleanup() {
    mBGColor = 0xFF404040;
    mBlankColor = 0xFF000000;
}

void sCamera::createProperty(KzPropertyList* list) {
    cSystem::createProperty(list);
    using P = KzProperty;
    list->add(P::group("ClearColor"));
    list->add(P::field("mBGColor", P::TYPE_COLOR, 0, this, &mBGColor));
    list->add(P::field("mBlankColor", P::TYPE_COLOR, 0, this, &mBlankColor));
    list->add(P::groupEnd());
}

void sCamera::setCaptureValues(f32 offsetX, f32 offsetY, f32 viewBlur, f32 worldBlur) {
    mCaptureOffsetX = offsetX;
    mCaptureOffsetY = offsetY;
    mCaptureViewBlur = viewBlur;
    mCaptureWorldBlur = worldBlur;
}
