#include "engine/sound/rSoundPhysicsJoint.h"

#include "engine/core/KzPropertyList.h"
#include "engine/core/KzSerializer.h"

KZ_DTI_DEFINE(rSoundPhysicsJoint, cResource, 0, 0);
KZ_DTI_DEFINE_NAMED(rSoundPhysicsJoint::cSoundJointRequestData, "rSoundPhysicsJoint::cSoundJointRequestData",
                    cSoundPhysicsRequest, 0, 0, true);

namespace {

constexpr u16 kJointObjectVersion = 15;

using JointData = rSoundPhysicsJoint::cSoundJointRequestData;

// Joint number descending, then speed descending.
bool jointInOrder(KzObject* element, KzObject* earlier, void*) {
    const JointData* a = static_cast<const JointData*>(element);
    const JointData* b = static_cast<const JointData*>(earlier);
    if (a->mJointNo != b->mJointNo) return a->mJointNo < b->mJointNo;
    return !(a->mSpeed > b->mSpeed);
}

}  // namespace

void rSoundPhysicsJoint::cSoundJointRequestData::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    list->add(KzProperty::field("JointNo", 0, this, &mJointNo));
    list->add(KzProperty::field("Speed", 0, this, &mSpeed));
    list->add(KzProperty::field("SoundJointNo", 0, this, &mSoundJointNo));
    addRequestProperties(list);
}

rSoundPhysicsJoint::rSoundPhysicsJoint() {
    mAttr = 0x16;
    mSoundJointDataArray.mAutoDelete = true;
    for (u32 i = 0; i < JOINT_MAX; ++i) {
        mFirstIndex[i] = -1;
        mJointNoConvTbl[i] = static_cast<s32>(i);
    }
}

rSoundPhysicsJoint::~rSoundPhysicsJoint() { unload(); }

void rSoundPhysicsJoint::createProperty(KzPropertyList* list) {
    cResource::createProperty(list);
    list->add(KzProperty::field("mSoundJointDataArray", 0, this, &mSoundJointDataArray));
    list->add(KzProperty::array("mJointNoConvTbl", 0, this, &mJointNoConvTbl[0], JOINT_MAX));
}

void rSoundPhysicsJoint::unload() {
    mSoundJointDataArray.clear(true);
    for (u32 i = 0; i < JOINT_MAX; ++i) {
        mFirstIndex[i] = -1;
        mJointNoConvTbl[i] = static_cast<s32>(i);
    }
}

bool rSoundPhysicsJoint::load(KzStream* stream) {
    if (!stream) return false;
    KzDeserializer reader;
    const bool loaded = reader.load(stream, kJointObjectVersion, this, &DTI) != nullptr;
    // Whatever the file put in the list is made safe to own, loaded or not.
    nSoundData::keepKindOf(mSoundJointDataArray, JointData::DTI);
    if (!loaded) return false;
    postLoadSort();
    return true;
}

bool rSoundPhysicsJoint::save(KzStream* stream) {
    KzSerializer writer;
    return stream && writer.save(stream, kJointObjectVersion, this, 0, &DTI);
}

rSoundPhysicsJoint::cSoundJointRequestData* rSoundPhysicsJoint::getRequest(u32 index) const {
    return index < mSoundJointDataArray.mLength ? static_cast<JointData*>(mSoundJointDataArray.mpArray[index])
                                                : nullptr;
}

void rSoundPhysicsJoint::postLoadSort() {
    nSoundData::keepKindOf(mSoundJointDataArray, JointData::DTI);
    mSoundJointDataArray.sort(jointInOrder, nullptr);
    for (s32& first : mFirstIndex) first = -1;
    for (u32 i = 0; i < mSoundJointDataArray.mLength; ++i) {
        const u32 joint = getRequest(i)->mJointNo;
        if (joint >= JOINT_MAX) continue;  // kept, but no table entry
        if (i == 0 || getRequest(i - 1)->mJointNo != joint) mFirstIndex[joint] = static_cast<s32>(i);
    }
}
