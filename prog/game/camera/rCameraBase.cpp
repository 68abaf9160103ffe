#include "prog/game/camera/rCameraBase.h"

#include <cmath>

#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzStream.h"

KZ_DTI_DEFINE_NO_FACTORY(rCameraBase, cResource, 0, KzDTI::FLAG_ABSTRACT);
KZ_DTI_DEFINE_NAMED(rCameraBase::cInterp, "rCameraBase::cInterp", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(rCameraBase::cPartsSetting, "rCameraBase::cPartsSetting", KzObject, 0, 0, true);

// ---- CameraFileReader -----------------------------------------------------------

CameraFileReader::CameraFileReader(KzBufferedReader& reader, KzStream* stream)
    : mReader(reader), mSize(stream ? stream->getSize() : 0) {}

u32 CameraFileReader::remaining() {
    const u32 at = mReader.tell();
    return mSize > at ? mSize - at : 0;
}

bool CameraFileReader::need(u32 n) {
    if (mOk && remaining() < n) mOk = false;
    return mOk;
}

u8 CameraFileReader::u8v() { return need(1) ? mReader.readU8() : 0; }
u32 CameraFileReader::u32v() { return need(4) ? mReader.readU32() : 0; }
f32 CameraFileReader::f32v() { return need(4) ? mReader.readF32() : 0.0f; }

KzVector3 CameraFileReader::vector4() {
    KzVector3 v{0.0f, 0.0f, 0.0f, 0.0f};
    if (need(16)) mReader.readVector4(v);
    return v;
}

KzVector3 CameraFileReader::vector3() {
    KzVector3 v{0.0f, 0.0f, 0.0f, 0.0f};
    if (need(12)) mReader.readVector3(v);
    return v;
}

void CameraFileReader::bytes(void* out, u32 n) {
    if (need(n)) mReader.read(out, n);
}

// ---- cInterp ---------------------------------------------------------------------

rCameraBase::cInterp::cInterp() {
    for (u32 i = 0; i < KzHermiteCurve::kKeys; ++i) {
        mHermiteCurve.x[i] = i == 0 ? 0.0f : 1.0f;
        mHermiteCurve.y[i] = i == 0 ? 0.0f : 1.0f;
    }
}

void rCameraBase::cInterp::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    using P = KzProperty;
    list->add(P::group("Interp"));
    list->add(P::field("mLagInterpGamma", 0, this, &mLagInterpGamma));
    list->add(P::field("mLagMainGamma", 0, this, &mLagMainGamma));
    list->add(P::field("mLagWaitEpsilon", 0, this, &mLagWaitEpsilon));
    list->add(P::field("mLagMoveEpsilon", 0, this, &mLagMoveEpsilon));
    list->add(P::field("mInterpSec", 0, this, &mInterpSec));
    list->add(P::field("mHermiteCurve", 0x0800, this, &mHermiteCurve));
    list->add(P::groupEnd());
}

bool rCameraBase::cInterp::read(CameraFileReader& in) {
    mLagInterpGamma = in.f32v();
    mLagMainGamma = in.f32v();
    mLagWaitEpsilon = in.f32v();
    mLagMoveEpsilon = in.f32v();
    mInterpSec = in.f32v();
    for (f32& x : mHermiteCurve.x) x = in.f32v();
    for (f32& y : mHermiteCurve.y) y = in.f32v();
    return in.ok();
}

bool rCameraBase::cInterp::write(KzBufferedWriter& out) {
    out.writeF32(mLagInterpGamma);
    out.writeF32(mLagMainGamma);
    out.writeF32(mLagWaitEpsilon);
    out.writeF32(mLagMoveEpsilon);
    out.writeF32(mInterpSec);
    for (f32 x : mHermiteCurve.x) out.writeF32(x);
    for (f32 y : mHermiteCurve.y) out.writeF32(y);
    return true;
}

void rCameraBase::cInterp::copyFrom(const cInterp& other) {
    mLagInterpGamma = other.mLagInterpGamma;
    mLagMainGamma = other.mLagMainGamma;
    mLagWaitEpsilon = other.mLagWaitEpsilon;
    mLagMoveEpsilon = other.mLagMoveEpsilon;
    mInterpSec = other.mInterpSec;
    mHermiteCurve = other.mHermiteCurve;
}

// ---- cPartsSetting -----------------------------------------------------------------

void rCameraBase::cPartsSetting::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    list->add(KzProperty::field("mNameCrc", (mFlags & 0x10) ? 0x0001 : 0, this, &mNameCrc));
}

bool rCameraBase::cPartsSetting::read(CameraFileReader& in) {
    mNameCrc = in.u32v();
    return in.ok();
}

bool rCameraBase::cPartsSetting::write(KzBufferedWriter& out) {
    out.writeU32(mNameCrc);
    return true;
}

// ---- rCameraBase -------------------------------------------------------------------

rCameraBase::rCameraBase() { mAttr = 0x12; }

rCameraBase::~rCameraBase() { clearElements(); }

void rCameraBase::createFileProperty(KzPropertyList*) {}

void rCameraBase::createProperty(KzPropertyList* list) {
    cResource::createProperty(list);
    createFileProperty(list);
}

u32 rCameraBase::getElementCount() { return static_cast<u32>(mArray.size()); }

rCameraBase::cInterp* rCameraBase::getElement(s32 i) {
    if (i < 0 || static_cast<u32>(i) >= mArray.size()) return nullptr;
    return mArray[static_cast<u32>(i)];
}

void rCameraBase::clearElements() {
    for (cInterp* element : mArray) delete element;
    mArray.clear();
}

void rCameraBase::unload() { clearElements(); }

bool rCameraBase::loadSparse(KzStream* stream, u32 tag, ElementFactory make) {
    clearElements();
    if (!stream) return false;
    KzBufferedReader reader(stream);
    CameraFileReader in(reader, stream);
    mMagic = in.u32v();
    if (!in.ok() || mMagic != tag) return false;
    if (in.u32v() != 0 || !in.ok()) return false;
    const u32 n = in.u32v();
    // Every slot takes at least its presence byte.
    if (!in.ok() || n > in.remaining()) return false;
    mArray.reserve(n);
    for (u32 i = 0; i < n; ++i) {
        const bool present = in.remaining() > 0 && static_cast<s8>(in.u8v()) > 0;
        if (!present) {
            mArray.push_back(nullptr);
            continue;
        }
        cInterp* element = make();
        mArray.push_back(element);
        if (!element->read(in)) return false;
    }
    return true;
}

bool rCameraBase::loadDense(KzStream* stream, u32 tag, u32 elementSize, ElementFactory make) {
    clearElements();
    if (!stream) return false;
    KzBufferedReader reader(stream);
    CameraFileReader in(reader, stream);
    mMagic = in.u32v();
    if (!in.ok() || mMagic != tag) return false;
    const u32 n = in.u32v();
    if (!in.ok() || static_cast<u64>(n) * elementSize > in.remaining()) return false;
    mArray.reserve(n);
    for (u32 i = 0; i < n; ++i) {
        cInterp* element = make();
        mArray.push_back(element);
        if (!element->read(in)) return false;
    }
    return true;
}

bool rCameraBase::saveSparse(KzStream* stream, cInterp* fallback) {
    if (!stream) return false;
    KzBufferedWriter out(stream);
    out.writeU32(mMagic);
    out.writeU32(0);
    out.writeU32(getElementCount());
    for (cInterp* element : mArray) {
        cInterp* body = element ? element : fallback;
        out.writeU8(body ? 1 : 0);
        if (body && !body->write(out)) {
            out.flush();
            return false;
        }
    }
    out.flush();
    return true;
}

bool rCameraBase::saveDense(KzStream* stream) {
    if (!stream) return false;
    KzBufferedWriter out(stream);
    out.writeU32(mMagic);
    out.writeU32(getElementCount());
    for (cInterp* element : mArray) {
        if (!element || !element->write(out)) {
            out.flush();
            return false;
        }
    }
    out.flush();
    return true;
}

// ---- cEaseValue ----------------------------------------------------------------------

f32 cEaseValue::getValue() const {
    f32 t = 1.0f;
    if (duration > 1.1920929e-7f) {
        t = time / duration;
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    }
    const f32 eased = ease ? ease(t) : t;
    return from + (to - from) * eased;
}

f32 cameraEaseLinear(f32 t) { return t; }

f32 cameraEaseInOutCosine(f32 t) { return (std::cos((t + 1.0f) * 3.1415927f) + 1.0f) * 0.5f; }
