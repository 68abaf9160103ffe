#include "engine/sound/rSoundPhysicsRigidBody.h"

#include "engine/core/KzPropertyList.h"
#include "engine/core/KzSerializer.h"

KZ_DTI_DEFINE(rSoundPhysicsRigidBody, cResource, 0, 0);
KZ_DTI_DEFINE_NAMED(rSoundPhysicsRigidBody::cRigidRequestData, "rSoundPhysicsRigidBody::cRigidRequestData",
                    cSoundPhysicsRequest, 0, 0, true);
KZ_DTI_DEFINE_NAMED(rSoundPhysicsRigidBody::cSoundFirstRequestData, "rSoundPhysicsRigidBody::cSoundFirstRequestData",
                    rSoundPhysicsRigidBody::cRigidRequestData, 0, 0, true);
KZ_DTI_DEFINE_NAMED(rSoundPhysicsRigidBody::cSoundFinishRequestData,
                    "rSoundPhysicsRigidBody::cSoundFinishRequestData", rSoundPhysicsRigidBody::cRigidRequestData, 0, 0,
                    true);
KZ_DTI_DEFINE_NAMED(rSoundPhysicsRigidBody::cSoundSlideRequestData, "rSoundPhysicsRigidBody::cSoundSlideRequestData",
                    rSoundPhysicsRigidBody::cRigidRequestData, 0, 0, true);
KZ_DTI_DEFINE_NAMED(rSoundPhysicsRigidBody::cSoundRollRequestData, "rSoundPhysicsRigidBody::cSoundRollRequestData",
                    rSoundPhysicsRigidBody::cRigidRequestData, 0, 0, true);
KZ_DTI_DEFINE_NAMED(rSoundPhysicsRigidBody::cSoundPhysicsRequestData,
                    "rSoundPhysicsRigidBody::cSoundPhysicsRequestData", rSoundPhysicsRigidBody::cRigidRequestData, 0,
                    0, true);

namespace {

constexpr u16 kRigidObjectVersion = 15;

using RigidData = rSoundPhysicsRigidBody::cRigidRequestData;

const KzDTI* rigidListClass(u32 list) {
    switch (list) {
        case rSoundPhysicsRigidBody::LIST_FIRST: return &rSoundPhysicsRigidBody::cSoundFirstRequestData::DTI;
        case rSoundPhysicsRigidBody::LIST_FINISH: return &rSoundPhysicsRigidBody::cSoundFinishRequestData::DTI;
        case rSoundPhysicsRigidBody::LIST_SLIDE: return &rSoundPhysicsRigidBody::cSoundSlideRequestData::DTI;
        case rSoundPhysicsRigidBody::LIST_ROLL: return &rSoundPhysicsRigidBody::cSoundRollRequestData::DTI;
        default: return &rSoundPhysicsRigidBody::cSoundPhysicsRequestData::DTI;
    }
}

// Table slot of a material: 0..63, 64 for -1; -1 for any other.
s32 rigidSlot(s32 material) {
    if (material == -1) return static_cast<s32>(rSoundPhysicsRigidBody::MATERIAL_MAX);
    return material >= 0 && material < static_cast<s32>(rSoundPhysicsRigidBody::MATERIAL_MAX) ? material : -1;
}

bool rigidThresholdInOrder(KzObject* element, KzObject* earlier, void*) {
    return !(static_cast<const RigidData*>(element)->getThreshold() >
             static_cast<const RigidData*>(earlier)->getThreshold());
}

// Material descending (signed: -1 last), then threshold descending.
bool rigidMaterialInOrder(KzObject* element, KzObject* earlier, void* user) {
    const RigidData* a = static_cast<const RigidData*>(element);
    const RigidData* b = static_cast<const RigidData*>(earlier);
    if (a->mTargetMaterialNo != b->mTargetMaterialNo) return a->mTargetMaterialNo < b->mTargetMaterialNo;
    return rigidThresholdInOrder(element, earlier, user);
}

void addRigidHead(KzPropertyList* list, RigidData* data) {
    list->add(KzProperty::field("TargetMaterialNo", 0, data, &data->mTargetMaterialNo));
}

}  // namespace

void rSoundPhysicsRigidBody::cSoundFirstRequestData::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    addRigidHead(list, this);
    addRequestProperties(list);
}

void rSoundPhysicsRigidBody::cSoundFinishRequestData::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    addRigidHead(list, this);
    addRequestProperties(list);
}

void rSoundPhysicsRigidBody::cSoundSlideRequestData::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    addRigidHead(list, this);
    list->add(KzProperty::field("Speed", 0, this, &mSpeed));
    addRequestProperties(list);
}

void rSoundPhysicsRigidBody::cSoundRollRequestData::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    addRigidHead(list, this);
    list->add(KzProperty::accessor<KzProperty::TYPE_F32, &cSoundRollRequestData::getRevolution,
                                   &cSoundRollRequestData::setRevolution>("Revolution", 0, this));
    addRequestProperties(list);
}

void rSoundPhysicsRigidBody::cSoundPhysicsRequestData::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    addRigidHead(list, this);
    list->add(KzProperty::field("Force", 0, this, &mForce));
    addRequestProperties(list);
}

rSoundPhysicsRigidBody::rSoundPhysicsRigidBody() {
    mAttr = 0x16;
    for (KzArray& list : mLists) list.mAutoDelete = true;
    unload();
}

rSoundPhysicsRigidBody::~rSoundPhysicsRigidBody() {
    for (KzArray& list : mLists) list.clear(true);
}

void rSoundPhysicsRigidBody::createProperty(KzPropertyList* list) {
    cResource::createProperty(list);
    static const char* const names[LIST_NUM] = {"mSoundFirstDataArray", "mSoundFinishDataArray",
                                                "mSoundSlideDataArray", "mSoundRollDataArray",
                                                "mSoundPhysicsDataArray"};
    for (u32 i = 0; i < LIST_NUM; ++i) list->add(KzProperty::field(names[i], 0, this, &mLists[i]));
    list->add(KzProperty::array("mIsUsingMaterialNo", 0, this, &mIsUsingMaterialNo[0], LIST_NUM));
    list->add(KzProperty::array("mEnableRequestDuringContact", 0, this, &mEnableRequestDuringContact[0], LIST_NUM));
    list->add(KzProperty::array("mMaterialNoConvTbl", 0, this, &mMaterialNoConvTbl[0], MATERIAL_MAX));
}

void rSoundPhysicsRigidBody::unload() {
    for (u32 l = 0; l < LIST_NUM; ++l) {
        mLists[l].clear(true);
        for (s32& entry : mTables[l]) entry = -1;
        mIsUsingMaterialNo[l] = true;
        mEnableRequestDuringContact[l] = true;
    }
    for (u32 m = 0; m < MATERIAL_MAX; ++m) mMaterialNoConvTbl[m] = static_cast<s8>(m);
}

bool rSoundPhysicsRigidBody::load(KzStream* stream) {
    if (!stream) return false;
    for (auto& table : mTables)
        for (s32& entry : table) entry = -1;
    KzDeserializer reader;
    const bool loaded = reader.load(stream, kRigidObjectVersion, this, &DTI) != nullptr;
    for (u32 l = 0; l < LIST_NUM; ++l) nSoundData::keepKindOf(mLists[l], *rigidListClass(l));
    if (!loaded) return false;
    postLoadSort();
    return true;
}

bool rSoundPhysicsRigidBody::save(KzStream* stream) {
    KzSerializer writer;
    return stream && writer.save(stream, kRigidObjectVersion, this, 0, &DTI);
}

rSoundPhysicsRigidBody::cRigidRequestData* rSoundPhysicsRigidBody::getRequest(u32 list, u32 index) const {
    if (list >= LIST_NUM || index >= mLists[list].mLength) return nullptr;
    return static_cast<RigidData*>(mLists[list].mpArray[index]);
}

s32 rSoundPhysicsRigidBody::getIndex(u32 list, s32 material) const {
    const s32 slot = rigidSlot(material);
    return list < LIST_NUM && slot >= 0 ? mTables[list][slot] : -1;
}

void rSoundPhysicsRigidBody::addRequest(u32 list, cRigidRequestData* request) {
    if (list < LIST_NUM && request && request->isKindOf(rigidListClass(list)))
        mLists[list].add(request);
    else
        delete request;
}

void rSoundPhysicsRigidBody::postLoadSort() {
    for (u32 l = 0; l < LIST_NUM; ++l) {
        KzArray& list = mLists[l];
        nSoundData::keepKindOf(list, *rigidListClass(l));
        if (l <= LIST_FINISH) {
            if (!mIsUsingMaterialNo[l]) continue;
            // A later request of a material replaces an earlier one.
            for (u32 i = 0; i < list.mLength; ++i) {
                const s32 slot = rigidSlot(getRequest(l, i)->mTargetMaterialNo);
                if (slot >= 0) mTables[l][slot] = static_cast<s32>(i);
            }
            continue;
        }
        if (!mIsUsingMaterialNo[l]) {
            list.sort(rigidThresholdInOrder, nullptr);
            continue;
        }
        list.sort(rigidMaterialInOrder, nullptr);
        for (u32 i = 0; i < list.mLength; ++i) {
            const s8 material = getRequest(l, i)->mTargetMaterialNo;
            const s32 slot = rigidSlot(material);
            if (slot < 0) continue;
            if (i == 0 || getRequest(l, i - 1)->mTargetMaterialNo != material) mTables[l][slot] = static_cast<s32>(i);
        }
    }
}
