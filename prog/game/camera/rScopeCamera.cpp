#include "prog/game/camera/rScopeCamera.h"

#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzStream.h"

KZ_DTI_DEFINE(rScopeCamera, cResource, 0, 0);
KZ_DTI_DEFINE_NAMED(rScopeCamera::cElement, "rScopeCamera::cElement", rCameraBase::cInterp, 0, 0, true);

void rScopeCamera::cElement::createProperty(KzPropertyList* list) {
    cInterp::createProperty(list);
    using P = KzProperty;
    list->add(P::group("Lerp"));
    list->add(P::field("mLookLength", 0, this, &mLookLength));
    list->add(P::field("mLookMargin", 0, this, &mLookMargin));
    list->add(P::field("mOffset", 0, this, &mOffset));
    list->add(P::field("mPeekSec", 0, this, &mPeekSec));
    list->add(P::field("mPeekLength", 0, this, &mPeekLength));
    list->add(P::groupEnd());
    list->add(P::group("Zoom(Fov)"));
    list->add(P::field("mZoomMin", 0, this, &mZoomMin));
    list->add(P::field("mZoomMax", 0, this, &mZoomMax));
    list->add(P::groupEnd());
}

bool rScopeCamera::cElement::read(CameraFileReader& in) {
    if (!cInterp::read(in)) return false;
    mLookLength = in.f32v();
    mLookMargin = in.f32v();
    mOffset = in.vector4();
    mPeekSec = in.f32v();
    mPeekLength = in.f32v();
    mZoomMin = in.f32v();
    mZoomMax = in.f32v();
    return in.ok();
}

bool rScopeCamera::cElement::write(KzBufferedWriter& out) {
    cInterp::write(out);
    out.writeF32(mLookLength);
    out.writeF32(mLookMargin);
    out.writeVector4(mOffset);
    out.writeF32(mPeekSec);
    out.writeF32(mPeekLength);
    out.writeF32(mZoomMin);
    out.writeF32(mZoomMax);
    return true;
}

void rScopeCamera::createFileProperty(KzPropertyList* list) {
    list->add(KzProperty::field("mMagic", 0, this, &mMagic));
    list->add(KzProperty::field("mZoomSpeed", 0, this, &mZoomSpeed));
}

bool rScopeCamera::load(KzStream* stream) {
    clearElements();
    if (!stream) return false;
    KzBufferedReader reader(stream);
    CameraFileReader in(reader, stream);
    mMagic = in.u32v();
    if (!in.ok() || mMagic != TAG) return false;
    mZoomSpeed = in.f32v();
    const u32 n = in.u32v();
    if (!in.ok() || static_cast<u64>(n) * cElement::SIZE > in.remaining()) return false;
    mArray.reserve(n);
    for (u32 i = 0; i < n; ++i) {
        cElement* element = new cElement();
        mArray.push_back(element);
        if (!element->read(in)) return false;
    }
    return true;
}

bool rScopeCamera::save(KzStream* stream) {
    if (!stream) return false;
    KzBufferedWriter out(stream);
    out.writeU32(mMagic);
    out.writeF32(mZoomSpeed);
    out.writeU32(getElementCount());
    for (cInterp* element : mArray) element->write(out);
    out.flush();
    return true;
}

void rScopeCamera::unload() {
    clearElements();
    mMagic = TAG;
}
