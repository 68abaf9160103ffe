#include "prog/game/camera/rFPSCamera.h"

#include "engine/core/KzBufferedWriter.h"
#include "engine/core/KzPropertyList.h"

KZ_DTI_DEFINE(rFPSCamera, rCameraBase, 0, 0);
KZ_DTI_DEFINE_NAMED(rFPSCamera::cElement, "rFPSCamera::cElement", rCameraBase::cInterp, 0, 0, true);

void rFPSCamera::cElement::createProperty(KzPropertyList* list) {
    cInterp::createProperty(list);
    using P = KzProperty;
    list->add(P::field("mFov", 0, this, &mFov));
    list->add(P::field("mPos", 0, this, &mPos));
    list->add(P::field("mRotate", 0, this, &mRotate));
    list->add(P::objectField("mPartsSetting", 0, this, &mPartsSetting, &cPartsSetting::DTI));
}

bool rFPSCamera::cElement::read(CameraFileReader& in) {
    if (!cInterp::read(in)) return false;
    mFov = in.f32v();
    mPos = in.vector4();
    mRotate = in.vector4();
    return mPartsSetting.read(in) && in.ok();
}

bool rFPSCamera::cElement::write(KzBufferedWriter& out) {
    cInterp::write(out);
    out.writeF32(mFov);
    out.writeVector4(mPos);
    out.writeVector4(mRotate);
    return mPartsSetting.write(out);
}

void rFPSCamera::createFileProperty(KzPropertyList* list) { list->add(KzProperty::field("mMagic", 0, this, &mMagic)); }

bool rFPSCamera::load(KzStream* stream) {
    return loadSparse(stream, TAG, []() -> cInterp* { return new cElement(); });
}

void rFPSCamera::unload() {
    clearElements();
    mMagic = TAG;
}

rFPSCamera::cElement* rFPSCamera::getElementOrDefault(s32 number) {
    if (static_cast<u32>(number) >= getElementCount()) return nullptr;
    cInterp* element = mArray[static_cast<u32>(number)];
    return element ? static_cast<cElement*>(element) : &mDefault;
}
