#include "engine/sound/rSoundPhysicsSoftBody.h"

#include "engine/core/KzPropertyList.h"
#include "engine/core/KzSerializer.h"

KZ_DTI_DEFINE(rSoundPhysicsSoftBody, cResource, 0, 0);
KZ_DTI_DEFINE_NAMED(rSoundPhysicsSoftBody::cSoundPhysicsRequestData, "rSoundPhysicsSoftBody::cSoundPhysicsRequestData",
                    cSoundPhysicsRequest, 0, 0, true);

namespace {

constexpr u16 kSoftBodyObjectVersion = 15;

using SoftData = rSoundPhysicsSoftBody::cSoundPhysicsRequestData;

bool softDistanceAscending(KzObject* element, KzObject* earlier, void*) {
    return !(static_cast<const SoftData*>(element)->mDistance < static_cast<const SoftData*>(earlier)->mDistance);
}

// Id descending, then distance descending.
bool softIdInOrder(KzObject* element, KzObject* earlier, void*) {
    const SoftData* a = static_cast<const SoftData*>(element);
    const SoftData* b = static_cast<const SoftData*>(earlier);
    if (a->mId != b->mId) return a->mId < b->mId;
    return !(a->mDistance > b->mDistance);
}

}  // namespace

void rSoundPhysicsSoftBody::cSoundPhysicsRequestData::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    list->add(KzProperty::field("Id", 0, this, &mId));
    list->add(KzProperty::field("Distance", 0, this, &mDistance));
    addRequestProperties(list);
}

rSoundPhysicsSoftBody::rSoundPhysicsSoftBody() {
    mAttr = 0x16;
    mSoundPhysicsDataArray.mAutoDelete = true;
    for (u32 i = 0; i < ID_MAX; ++i) {
        mFirstIndex[i] = -1;
        mIdConvTbl[i] = static_cast<s32>(i);
    }
}

rSoundPhysicsSoftBody::~rSoundPhysicsSoftBody() { unload(); }

void rSoundPhysicsSoftBody::createProperty(KzPropertyList* list) {
    cResource::createProperty(list);
    list->add(KzProperty::field("mSoundPhysicsDataArray", 0, this, &mSoundPhysicsDataArray));
    list->add(KzProperty::array("mIdConvTbl", 0, this, &mIdConvTbl[0], ID_MAX));
}

void rSoundPhysicsSoftBody::unload() {
    mSoundPhysicsDataArray.clear(true);
    for (u32 i = 0; i < ID_MAX; ++i) {
        mFirstIndex[i] = -1;
        mIdConvTbl[i] = static_cast<s32>(i);
    }
}

bool rSoundPhysicsSoftBody::load(KzStream* stream) {
    if (!stream) return false;
    KzDeserializer reader;
    const bool loaded = reader.load(stream, kSoftBodyObjectVersion, this, &DTI) != nullptr;
    nSoundData::keepKindOf(mSoundPhysicsDataArray, SoftData::DTI);
    if (!loaded) return false;
    postLoadSort();
    return true;
}

bool rSoundPhysicsSoftBody::save(KzStream* stream) {
    KzSerializer writer;
    return stream && writer.save(stream, kSoftBodyObjectVersion, this, 0, &DTI);
}

rSoundPhysicsSoftBody::cSoundPhysicsRequestData* rSoundPhysicsSoftBody::getRequest(u32 index) const {
    return index < mSoundPhysicsDataArray.mLength ? static_cast<SoftData*>(mSoundPhysicsDataArray.mpArray[index])
                                                  : nullptr;
}

void rSoundPhysicsSoftBody::postLoadSort() {
    nSoundData::keepKindOf(mSoundPhysicsDataArray, SoftData::DTI);
    if (mSoundPhysicsDataArray.mLength != 0) {
        mSoundPhysicsDataArray.sort(softDistanceAscending, nullptr);
        mMinDistance = getRequest(0)->mDistance;
    }
    mSoundPhysicsDataArray.sort(softIdInOrder, nullptr);
    for (s32& first : mFirstIndex) first = -1;
    for (u32 i = 0; i < mSoundPhysicsDataArray.mLength; ++i) {
        const u32 id = getRequest(i)->mId;
        if (id >= ID_MAX) continue;  // kept, but no table entry
        if (i == 0 || getRequest(i - 1)->mId != id) mFirstIndex[id] = static_cast<s32>(i);
    }
}

const rSoundPhysicsSoftBody::cSoundPhysicsRequestData* rSoundPhysicsSoftBody::findRequest(u32 id, f32 distance) const {
    if (id >= ID_MAX || mSoundPhysicsDataArray.mLength == 0) return nullptr;
    const s32 converted = mIdConvTbl[id];
    if (converted < 0 || static_cast<u32>(converted) >= ID_MAX) return nullptr;
    const s32 first = mFirstIndex[converted];
    if (first < 0) return nullptr;
    for (u32 i = static_cast<u32>(first); i < mSoundPhysicsDataArray.mLength; ++i) {
        const SoftData* request = getRequest(i);
        if (request->mId != static_cast<u32>(converted)) break;
        if (distance >= request->mDistance) return request;
    }
    return nullptr;
}
