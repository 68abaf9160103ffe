#include "engine/sound_unit/rSoundMotionSe.h"

#include "engine/core/KzPropertyList.h"
#include "engine/core/KzSerializer.h"
#include "engine/sound/cSoundPhysicsRequest.h"

KZ_DTI_DEFINE(rSoundMotionSe, cResource, 0, 0);
KZ_DTI_DEFINE_NAMED(rSoundMotionSe::cSoundMotionSeData, "rSoundMotionSe::cSoundMotionSeData", KzObject, 0, 0, true);

namespace {
constexpr u16 kMotionSeObjectVersion = 15;
}  // namespace

void rSoundMotionSe::cSoundMotionSeData::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    list->add(P::field("UniqueID", 0, this, &mUniqueID));
    list->add(P::field("ReqType", 0, this, &mReqType));
    list->add(P::field("SeReqNo_1", 0, this, &mSeReqNo[0]));
    list->add(P::field("SeReqNo_2", 0, this, &mSeReqNo[1]));
    list->add(P::field("SeReqNo_3", 0, this, &mSeReqNo[2]));
    list->add(P::field("SeJointID", 0, this, &mSeJointID));
    list->add(P::field("SeJointAttachFlag", 0, this, &mSeJointAttachFlag));
    list->add(P::field("Offset", 0, this, &mOffset));
    list->add(P::field("UpMarginY", 0, this, &mUpMarginY));
    list->add(P::field("DownMarginY", 0, this, &mDownMarginY));
    list->add(P::field("AttributeSeFlag", 0, this, &mAttributeSeFlag));
    list->add(P::array("FreeArea", 0, this, &mFreeArea[0], 2));
}

rSoundMotionSe::rSoundMotionSe() {
    mAttr = 0x12;
    mMotionSe.mAutoDelete = true;
}

rSoundMotionSe::~rSoundMotionSe() { mMotionSe.clear(true); }

void rSoundMotionSe::createProperty(KzPropertyList* list) {
    cResource::createProperty(list);
    list->add(KzProperty::field("mMotionSe", 0, this, &mMotionSe));
}

rSoundMotionSe::cSoundMotionSeData* rSoundMotionSe::getData(u32 i) const {
    return i < mMotionSe.mLength ? static_cast<cSoundMotionSeData*>(mMotionSe.mpArray[i]) : nullptr;
}

void rSoundMotionSe::addData(cSoundMotionSeData* data) {
    mMotionSe.add(data);
    buildIndex();
}

void rSoundMotionSe::buildIndex() {
    mIndex.clear();
    u32 highest = 0;
    for (u32 i = 0; i < mMotionSe.mLength; ++i) {
        const u32 id = static_cast<u16>(getData(i)->mUniqueID);
        if (id > highest) highest = id;
    }
    // A negative id in the table: no index, nothing can be found.
    if (highest >= 0x8000 || mMotionSe.mLength == 0) return;
    mIndex.assign(highest + 1, NO_ENTRY);
    for (u32 i = 0; i < mMotionSe.mLength; ++i) mIndex[static_cast<u16>(getData(i)->mUniqueID)] = static_cast<u16>(i);
}

const rSoundMotionSe::cSoundMotionSeData* rSoundMotionSe::findData(u16 id) const {
    if (id >= mIndex.size() || mIndex[id] == NO_ENTRY) return nullptr;
    return getData(mIndex[id]);
}

bool rSoundMotionSe::load(KzStream* stream) {
    if (stream == nullptr) return false;
    KzDeserializer reader;
    const bool loaded = reader.load(stream, kMotionSeObjectVersion, this, &DTI) != nullptr;
    nSoundData::keepKindOf(mMotionSe, cSoundMotionSeData::DTI);
    // Entries past 16-bit positions cannot be indexed.
    while (mMotionSe.mLength > 0xFFFE) mMotionSe.eraseAt(mMotionSe.mLength - 1);
    if (loaded) buildIndex();
    return loaded;
}

bool rSoundMotionSe::save(KzStream* stream) {
    KzSerializer writer;
    return stream != nullptr && writer.save(stream, kMotionSeObjectVersion, this, 0, &DTI);
}
