#include "prog/game/camera/rTPSCamera.h"

#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzStream.h"

KZ_DTI_DEFINE(rTPSCamera, rCameraBase, 0, 0);
KZ_DTI_DEFINE_NAMED(rTPSCamera::cElement, "rTPSCamera::cElement", rCameraBase::cInterp, 0, 0, true);
KZ_DTI_DEFINE(rTPSCameraAttention, rCameraBase, 0, 0);
KZ_DTI_DEFINE_NAMED(rTPSCameraAttention::cElement, "rTPSCameraAttention::cElement", rCameraBase::cInterp, 0, 0, true);
KZ_DTI_DEFINE(rTPSCameraParam, rCameraBase, 0, 0);
KZ_DTI_DEFINE_NAMED(rTPSCameraParam::cElement, "rTPSCameraParam::cElement", rCameraBase::cInterp, 0, 0, true);

namespace {

void addFileFields(KzPropertyList* list, rCameraBase* owner, u32* magic) {
    list->add(KzProperty::field("mMagic", 0, owner, magic));
}

}  // namespace

// ---- rTPSCamera ----------------------------------------------------------------------

void rTPSCamera::cElement::createProperty(KzPropertyList* list) {
    cInterp::createProperty(list);
    using P = KzProperty;
    list->add(P::field("mTransPos", 0, this, &mTransPos));
    list->add(P::field("mRotatePos", 0, this, &mRotatePos));
    list->add(P::field("mFront", 0, this, &mFront));
    list->add(P::field("mPitchMin", 0, this, &mPitchMin));
    list->add(P::field("mPitchMax", 0, this, &mPitchMax));
    list->add(P::group("Elv", 0x0006));
    list->add(P::field("mFovElv", 0, this, &mFovElv));
    list->add(P::field("mDistanceElv", 0, this, &mDistanceElv));
    list->add(P::groupEnd());
    list->add(P::group("Ntrl", 0x0006));
    list->add(P::field("mFovNtrl", 0, this, &mFovNtrl));
    list->add(P::field("mDistanceNtrl", 0, this, &mDistanceNtrl));
    list->add(P::groupEnd());
    list->add(P::group("Dip", 0x0006));
    list->add(P::field("mFovDip", 0, this, &mFovDip));
    list->add(P::field("mDistanceDip", 0, this, &mDistanceDip));
    list->add(P::groupEnd());
    list->add(P::group("Survey", 0x0002));
    list->add(P::field("mSurveyAngleLeft", 0x0001, this, &mSurveyAngleLeft));
    list->add(P::field("mSurveyAngleRight", 0x0001, this, &mSurveyAngleRight));
    list->add(P::field("mSurveyAngleUp", 0, this, &mSurveyAngleUp));
    list->add(P::field("mSurveyAngleDown", 0, this, &mSurveyAngleDown));
    list->add(P::groupEnd());
}

bool rTPSCamera::cElement::read(CameraFileReader& in) {
    if (!cInterp::read(in)) return false;
    mTransPos = in.vector4();
    mRotatePos = in.vector4();
    mFront = in.vector4();
    f32* values[] = {&mFovElv,   &mPitchMin, &mDistanceElv,     &mFovNtrl,          &mPitchNtrl,
                     &mDistanceNtrl, &mFovDip, &mPitchMax,     &mDistanceDip,      &mSurveyAngleLeft,
                     &mSurveyAngleRight, &mSurveyAngleUp, &mSurveyAngleDown};
    for (f32* v : values) *v = in.f32v();
    return in.ok();
}

bool rTPSCamera::cElement::write(KzBufferedWriter& out) {
    cInterp::write(out);
    out.writeVector4(mTransPos);
    out.writeVector4(mRotatePos);
    out.writeVector4(mFront);
    const f32 values[] = {mFovElv,  mPitchMin, mDistanceElv, mFovNtrl,         mPitchNtrl,
                          mDistanceNtrl, mFovDip, mPitchMax, mDistanceDip, mSurveyAngleLeft,
                          mSurveyAngleRight, mSurveyAngleUp, mSurveyAngleDown};
    for (f32 v : values) out.writeF32(v);
    return true;
}

rTPSCamera::rTPSCamera() { mMagic = TAG; }

rTPSCamera::~rTPSCamera() = default;

void rTPSCamera::createFileProperty(KzPropertyList* list) { addFileFields(list, this, &mMagic); }

bool rTPSCamera::load(KzStream* stream) {
    return loadSparse(stream, TAG, []() -> cInterp* { return new cElement(); });
}

bool rTPSCamera::save(KzStream* stream) { return saveSparse(stream, &mDefault); }

void rTPSCamera::unload() {
    clearElements();
    mMagic = TAG;
}

rTPSCamera::cElement* rTPSCamera::getElementOrDefault(u32 number) {
    if (number >= getElementCount()) return nullptr;
    cInterp* element = mArray[number];
    return element ? static_cast<cElement*>(element) : &mDefault;
}

// ---- rTPSCameraAttention ---------------------------------------------------------------

void rTPSCameraAttention::cElement::createProperty(KzPropertyList* list) {
    cInterp::createProperty(list);
    using P = KzProperty;
    list->add(P::field("mTransPos", 0, this, &mTransPos));
    list->add(P::field("mFov", 0, this, &mFov));
    list->add(P::field("mDistance", 0, this, &mDistance));
    list->add(P::field("mAngle", 0, this, &mAngle));
    list->add(P::field("mLowesRange", 0, this, &mLowesRange));
}

bool rTPSCameraAttention::cElement::read(CameraFileReader& in) {
    if (!cInterp::read(in)) return false;
    mTransPos = in.vector4();
    mFov = in.f32v();
    mDistance = in.f32v();
    mAngle = in.f32v();
    mLowesRange = in.f32v();
    return in.ok();
}

bool rTPSCameraAttention::cElement::write(KzBufferedWriter& out) {
    cInterp::write(out);
    out.writeVector4(mTransPos);
    out.writeF32(mFov);
    out.writeF32(mDistance);
    out.writeF32(mAngle);
    out.writeF32(mLowesRange);
    return true;
}

rTPSCameraAttention::rTPSCameraAttention() { mMagic = TAG; }

void rTPSCameraAttention::createFileProperty(KzPropertyList* list) { addFileFields(list, this, &mMagic); }

bool rTPSCameraAttention::load(KzStream* stream) {
    return loadDense(stream, TAG, cElement::SIZE, []() -> cInterp* { return new cElement(); });
}

bool rTPSCameraAttention::save(KzStream* stream) { return saveDense(stream); }

void rTPSCameraAttention::unload() {
    clearElements();
    mMagic = TAG;
}

// ---- rTPSCameraParam --------------------------------------------------------------------

void rTPSCameraParam::cElement::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    using P = KzProperty;
    list->add(P::field("mID", 0x0001, this, &mID));
    list->add(P::field("mTransPos", 0, this, &mTransPos));
    list->add(P::field("mRotatePos", 0, this, &mRotatePos));
    list->add(P::array("mValue", 0, this, mValue, 21));
}

bool rTPSCameraParam::cElement::read(CameraFileReader& in) {
    mID = in.u32v();
    mTransPos = in.vector4();
    mRotatePos = in.vector4();
    for (f32& v : mValue) v = in.f32v();
    return in.ok();
}

bool rTPSCameraParam::cElement::write(KzBufferedWriter& out) {
    out.writeU32(mID);
    out.writeVector4(mTransPos);
    out.writeVector4(mRotatePos);
    for (f32 v : mValue) out.writeF32(v);
    return true;
}

bool rTPSCameraParam::load(KzStream* stream) {
    unload();
    if (!stream) return false;
    KzBufferedReader reader(stream);
    CameraFileReader in(reader, stream);
    mMagic = in.u32v();
    if (!in.ok() || mMagic != TAG || in.u32v() != 0 || !in.ok()) return false;
    const u32 elements = in.u32v();
    if (!in.ok() || static_cast<u64>(elements) * cElement::SIZE > in.remaining()) return false;
    mArray.reserve(elements);
    for (u32 i = 0; i < elements; ++i) {
        cElement* element = new cElement();
        mArray.push_back(element);
        if (!element->read(in)) return false;
    }
    const u32 groups = in.u32v();
    // A group takes at least its entry count.
    if (!in.ok() || static_cast<u64>(groups) * 4 > in.remaining()) return false;
    mGroups.resize(groups);
    for (cGroup& group : mGroups) {
        const u32 entries = in.u32v();
        if (!in.ok() || entries > in.remaining()) return false;
        group.mEntries.resize(entries);
        for (cIndex& entry : group.mEntries) {
            if (static_cast<s8>(in.u8v()) > 0) {
                entry.mCommonIndex = in.u8v();
                entry.mMaleIndex = in.u8v();
                entry.mMaleUseFlag = in.u8v() != 0;
            }
            if (!in.ok()) return false;
        }
    }
    return true;
}

bool rTPSCameraParam::save(KzStream* stream) {
    if (!stream) return false;
    KzBufferedWriter out(stream);
    out.writeU32(TAG);
    out.writeU32(0);
    out.writeU32(getElementCount());
    for (cInterp* element : mArray) element->write(out);
    out.writeU32(getGroupCount());
    for (const cGroup& group : mGroups) {
        out.writeU32(static_cast<u32>(group.mEntries.size()));
        for (const cIndex& entry : group.mEntries) {
            const bool present = entry.mCommonIndex || entry.mMaleIndex || entry.mMaleUseFlag;
            out.writeU8(present ? 1 : 0);
            if (!present) continue;
            out.writeU8(entry.mCommonIndex);
            out.writeU8(entry.mMaleIndex);
            out.writeU8(entry.mMaleUseFlag ? 1 : 0);
        }
    }
    out.flush();
    return true;
}

void rTPSCameraParam::unload() {
    clearElements();
    mGroups.clear();
}

rTPSCameraParam::cElement* rTPSCameraParam::getParam(s32 mode, u32 number, u32 female) {
    if (mode < 0 || static_cast<u32>(mode) >= mGroups.size()) return nullptr;
    const cGroup& group = mGroups[static_cast<u32>(mode)];
    if (number >= group.mEntries.size()) return nullptr;
    const cIndex& entry = group.mEntries[number];
    u32 index = 0;
    if (female == 0) {
        index = entry.mMaleUseFlag ? entry.mMaleIndex : entry.mCommonIndex;
    } else if (female == 1) {
        index = entry.mCommonIndex;
    }
    return index < getElementCount() ? static_cast<cElement*>(mArray[index]) : nullptr;
}
