#include "engine/sound_unit/rSoundAttributeSe.h"

#include <algorithm>

#include "engine/core/KzPropertyList.h"
#include "engine/core/KzSerializer.h"

KZ_DTI_DEFINE(rSoundAttributeSe, cResource, 0, 0);
KZ_DTI_DEFINE_NAMED(rSoundAttributeSe::cSoundAttributeSeData, "rSoundAttributeSe::cSoundAttributeSeData", KzObject, 0,
                    0, true);

namespace {
constexpr u16 kAttributeSeObjectVersion = 15;
}  // namespace

void rSoundAttributeSe::cSoundAttributeSeData::createProperty(KzPropertyList* list) {
    list->add(KzProperty::field("UseFindIntersect", 0, this, &mUseFindIntersect));
    list->add(KzProperty::field("ReqType", 0, this, &mReqType));
    static const char* const kNames[ATTRIBUTE_NUM] = {
        "SeReqID_00", "SeReqID_01", "SeReqID_02", "SeReqID_03", "SeReqID_04", "SeReqID_05", "SeReqID_06", "SeReqID_07",
        "SeReqID_08", "SeReqID_09", "SeReqID_10", "SeReqID_11", "SeReqID_12", "SeReqID_13", "SeReqID_14", "SeReqID_15",
    };
    for (u32 i = 0; i < ATTRIBUTE_NUM; ++i) list->add(KzProperty::field(kNames[i], 0, this, &mSeReqID[i]));
}

void rSoundAttributeSe::cSoundAttributeSeData::copyFrom(const cSoundAttributeSeData* other) {
    if (other == nullptr || other == this) return;
    mReqType = other->mReqType;
    for (u32 i = 0; i < ATTRIBUTE_NUM; ++i) mSeReqID[i] = other->mSeReqID[i];
    mUseFindIntersect = other->mUseFindIntersect;
}

rSoundAttributeSe::rSoundAttributeSe() { mAttr = 16; }

rSoundAttributeSe::~rSoundAttributeSe() = default;

void rSoundAttributeSe::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    cResource::createProperty(list);
    list->add(P::field("mAttributeSeDataNum", 0, this, &mAttributeSeDataNum));
    KzProperty* items = list->add(
        P::accessorArray<P::TYPE_CLASSREF, &rSoundAttributeSe::getItemObject, &rSoundAttributeSe::setItemObject,
                         &rSoundAttributeSe::getItemCount, &rSoundAttributeSe::setItemCount>(
            "mpAttributeSeData", P::ATTR_CONFIG_ALSO, this));
    if (items != nullptr) items->mpClass = &cSoundAttributeSeData::DTI;
}

bool rSoundAttributeSe::resize(s32 count) {
    mpAttributeSeData.reset();
    mAllocated = 0;
    mAttributeSeDataNum = 0;
    const u32 n = count > 0 ? std::min(static_cast<u32>(count), ENTRY_MAX) : 0;
    cSoundAttributeSeData* block = new cSoundAttributeSeData[n > 0 ? n : 1];
    if (block == nullptr) return false;
    mpAttributeSeData.reset(block);
    mAllocated = n;
    mAttributeSeDataNum = static_cast<s32>(n);
    return true;
}

u32 rSoundAttributeSe::getItemCount() const {
    return mAttributeSeDataNum > 0 ? static_cast<u32>(mAttributeSeDataNum) : 0;
}

void rSoundAttributeSe::setItemObject(KzObject* object, u32 index) {
    // The entry given is copied into the element; the list owns what it was handed.
    auto* given = object != nullptr && object->isKindOf(cSoundAttributeSeData::DTI)
                      ? static_cast<cSoundAttributeSeData*>(object)
                      : nullptr;
    cSoundAttributeSeData* item = getItem(static_cast<s32>(index));
    if (given != nullptr && item != nullptr) item->copyFrom(given);
    if (object != nullptr && object != item) delete object;
}

rSoundAttributeSe::cSoundAttributeSeData* rSoundAttributeSe::getItem(s32 index) const {
    // The stated count may say more than was allocated: the allocation bounds it.
    if (mpAttributeSeData == nullptr || index < 0 || index >= mAttributeSeDataNum ||
        static_cast<u32>(index) >= mAllocated)
        return nullptr;
    return &mpAttributeSeData[static_cast<u32>(index)];
}

bool rSoundAttributeSe::isUseFindIntersect(s32 index) const {
    const cSoundAttributeSeData* item = getItem(index);
    return item != nullptr && item->mUseFindIntersect;
}

u32 rSoundAttributeSe::getReqId(s32 index, s32 attribute) const {
    const cSoundAttributeSeData* item = getItem(index);
    if (item == nullptr) return 0;
    return attribute >= 1 && attribute < static_cast<s32>(ATTRIBUTE_NUM) ? item->mSeReqID[attribute] : item->mSeReqID[0];
}

bool rSoundAttributeSe::load(KzStream* stream) {
    if (stream == nullptr) return false;
    KzDeserializer reader;
    const bool loaded = reader.load(stream, kAttributeSeObjectVersion, this, &DTI) != nullptr;
    if (mAttributeSeDataNum < 0) mAttributeSeDataNum = 0;
    return loaded;
}

bool rSoundAttributeSe::save(KzStream* stream) {
    KzSerializer writer;
    return stream != nullptr && writer.save(stream, kAttributeSeObjectVersion, this, 0, &DTI);
}
