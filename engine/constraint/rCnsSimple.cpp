// The settings resources of the simple constraint kinds.
#include "engine/constraint/rCnsSimple.h"

#include <cstring>

#include "engine/core/KzAllocator.h"
#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzSerializer.h"
#include "engine/core/KzStream.h"

KZ_DTI_DEFINE(rCnsParentN, rConstraint, 0, 0);
KZ_DTI_DEFINE(rCnsParent, rConstraint, 0, 0);
KZ_DTI_DEFINE(rCnsLookAt, rConstraint, 0, 0);
KZ_DTI_DEFINE(rCnsScaleNormalize, rConstraint, 0, 0);
KZ_DTI_DEFINE(rCnsMatrix, rConstraint, 0, 0);
KZ_DTI_DEFINE(rCnsJointOffset, rConstraint, 0, 0);

namespace {
constexpr u32 kCnsReaderBuffer = 4096;
constexpr u32 kCnsHeaderSize = 16;
constexpr u32 kCnsResourceAttr = 16;

// Reads the 16-byte head and the data bytes of a fixed layout; false on a
// short file, a wrong tag or a non-zero version.
bool cnsReadFixed(KzBufferedReader& reader, u32 tag, rConstraint& res, u8* data, u32 size) {
    u8 head[kCnsHeaderSize];
    if (reader.read(head, kCnsHeaderSize) != kCnsHeaderSize) return false;
    if (nCnsFile::getU32(head) != tag || nCnsFile::getU32(head + 4) != 0) return false;
    if (reader.read(data, size) != size) return false;
    res.mID = nCnsFile::getU32(head + 8);
    res.mPri = nCnsFile::getU32(head + 12);
    return true;
}
}  // namespace

namespace nCnsFile {
u32 getU32(const u8* p) {
    return static_cast<u32>(p[0]) | static_cast<u32>(p[1]) << 8 | static_cast<u32>(p[2]) << 16 |
           static_cast<u32>(p[3]) << 24;
}
f32 getF32(const u8* p) {
    const u32 bits = getU32(p);
    f32 v;
    std::memcpy(&v, &bits, sizeof(v));
    return v;
}
}  // namespace nCnsFile

// ---- parent-N ----

rCnsParentN::rCnsParentN() { setAttr(kCnsResourceAttr); }
rCnsParentN::~rCnsParentN() { unload(); }

void rCnsParentN::unload() {
    if (mpJointNo) DTI.getAllocator()->free(mpJointNo);
    mpJointNo = nullptr;
    mData.jointNum = 0;
    mData.attr = 0;
}

bool rCnsParentN::load(KzStream* stream) {
    unload();
    if (!stream) return false;
    KzBufferedReader reader(stream, kCnsReaderBuffer);
    u8 data[8];
    u32 id = mID, pri = mPri;
    if (!cnsReadFixed(reader, TAG, *this, data, sizeof(data))) return false;
    const u32 count = nCnsFile::getU32(data);
    const u32 attr = nCnsFile::getU32(data + 4);
    if (count) {
        // The joint bytes must all be there before anything is allocated.
        const u32 total = stream->getSize();
        const u64 need = u64{reader.tell()} + 2 * u64{count};
        u8* bytes = need <= total ? static_cast<u8*>(DTI.getAllocator()->alloc(2 * count, 16)) : nullptr;
        if (!bytes || reader.read(bytes, 2 * count) != 2 * count) {
            if (bytes) DTI.getAllocator()->free(bytes);
            mID = id, mPri = pri;
            return false;
        }
        mpJointNo = bytes;
    }
    mData.jointNum = count;
    mData.attr = attr;
    return true;
}

void rCnsParentN::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    rConstraint::createProperty(list);
    list->add(P::field("mData.attr", 0, this, &mData.attr));
    list->add(P::field("mData.jointNum", 0, this, &mData.jointNum));
    if (mpJointNo && mData.jointNum) list->add(P::array("mpJointNo", 0, this, mpJointNo, 2 * mData.jointNum));
}

// ---- parent ----

rCnsParent::rCnsParent() { setAttr(kCnsResourceAttr); }

bool rCnsParent::load(KzStream* stream) {
    if (!stream) return false;
    KzBufferedReader reader(stream, kCnsReaderBuffer);
    u8 data[4];
    const u32 id = mID, pri = mPri;
    if (!cnsReadFixed(reader, TAG, *this, data, sizeof(data))) {
        mID = id, mPri = pri;
        return false;
    }
    mData.attr = static_cast<u16>(data[0] | data[1] << 8);
    mData.jointNo = data[2];
    mData.parentNo = data[3];
    return true;
}

void rCnsParent::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    rConstraint::createProperty(list);
    list->add(P::field("mData.attr", 0, this, &mData.attr));
    list->add(P::field("mData.jointNo", 0, this, &mData.jointNo));
    list->add(P::field("mData.parentNo", 0, this, &mData.parentNo));
}

// ---- look-at ----

rCnsLookAt::rCnsLookAt() { setAttr(kCnsResourceAttr); }

void rCnsLookAt::unload() { mData = Data{}; }

bool rCnsLookAt::load(KzStream* stream) {
    unload();
    if (!stream) return false;
    KzBufferedReader reader(stream, kCnsReaderBuffer);
    u8 data[16];
    const u32 id = mID, pri = mPri;
    if (!cnsReadFixed(reader, TAG, *this, data, sizeof(data))) {
        mID = id, mPri = pri;
        return false;
    }
    mData.dir = data[0];
    mData.up = data[1];
    mData.jointNo = data[2];
    mData.targetJointNo = data[3];
    for (u32 i = 0; i < 3; ++i) mData.targetPos[i] = nCnsFile::getF32(data + 4 + 4 * i);
    return true;
}

void rCnsLookAt::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    rConstraint::createProperty(list);
    list->add(P::field("mData.jointNo", 0, this, &mData.jointNo));
    list->add(P::field("mData.dir", 0, this, &mData.dir));
    list->add(P::field("mData.up", 0, this, &mData.up));
    list->add(P::field("mData.targetJointNo", 0, this, &mData.targetJointNo));
    list->add(P::field("mData.targetPos", P::TYPE_FLOAT3, 0, this, &mData.targetPos));
}

// ---- scale-normalise ----

rCnsScaleNormalize::rCnsScaleNormalize() { setAttr(kCnsResourceAttr); }

bool rCnsScaleNormalize::load(KzStream* stream) {
    if (!stream) return false;
    KzBufferedReader reader(stream, kCnsReaderBuffer);
    u8 data[4];
    const u32 id = mID, pri = mPri;
    if (!cnsReadFixed(reader, TAG, *this, data, sizeof(data))) {
        mID = id, mPri = pri;
        return false;
    }
    mJointNo = nCnsFile::getU32(data);
    return true;
}

void rCnsScaleNormalize::createProperty(KzPropertyList* list) {
    rConstraint::createProperty(list);
    list->add(KzProperty::field("mJointNo", 0, this, &mJointNo));
}

// ---- object-form resources ----

namespace {
// Reads into a scratch object first, so that a refused file changes nothing.
template <class R>
bool cnsLoadObject(R& target, KzStream* stream) {
    if (!stream) return false;
    R scratch;
    KzDeserializer reader;
    if (reader.load(stream, nCnsFile::OBJECT_VERSION, &scratch, &R::DTI) != &scratch) return false;
    target.copySettings(scratch);
    return true;
}

bool cnsSaveObject(KzObject* object, const KzDTI* dti, KzStream* stream) {
    KzSerializer writer;
    return stream && writer.save(stream, nCnsFile::OBJECT_VERSION, object, 0, dti);
}
}  // namespace

rCnsMatrix::rCnsMatrix() { setAttr(kCnsResourceAttr); }

bool rCnsMatrix::load(KzStream* stream) { return cnsLoadObject(*this, stream); }
bool rCnsMatrix::save(KzStream* stream) { return cnsSaveObject(this, &DTI, stream); }

void rCnsMatrix::copySettings(const rCnsMatrix& o) {
    mID = o.mID, mPri = o.mPri, mJoint = o.mJoint, mMat = o.mMat;
}

void rCnsMatrix::createProperty(KzPropertyList* list) {
    rConstraint::createProperty(list);
    list->add(KzProperty::field("mJoint", 0, this, &mJoint));
    list->add(KzProperty::field("mMat", 0, this, &mMat));
}

rCnsJointOffset::rCnsJointOffset() { setAttr(kCnsResourceAttr); }

bool rCnsJointOffset::load(KzStream* stream) { return cnsLoadObject(*this, stream); }
bool rCnsJointOffset::save(KzStream* stream) { return cnsSaveObject(this, &DTI, stream); }

void rCnsJointOffset::copySettings(const rCnsJointOffset& o) {
    mID = o.mID, mPri = o.mPri, mOrder = o.mOrder, mJoint = o.mJoint;
    mRot = KzVector3(o.mRot.x, o.mRot.y, o.mRot.z, 0.0f);
    mScl = KzVector3(o.mScl.x, o.mScl.y, o.mScl.z, 0.0f);
    mTrans = KzVector3(o.mTrans.x, o.mTrans.y, o.mTrans.z, 0.0f);
}

void rCnsJointOffset::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    rConstraint::createProperty(list);
    list->add(P::field("mOrder", 0, this, &mOrder));
    list->add(P::field("mRot", 0, this, &mRot));
    list->add(P::field("mScl", 0, this, &mScl));
    list->add(P::field("mTrans", 0, this, &mTrans));
    list->add(P::field("mJoint", 0, this, &mJoint));
}
