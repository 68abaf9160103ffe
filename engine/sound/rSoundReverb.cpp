#include "engine/sound/rSoundReverb.h"

#include "engine/core/KzPropertyList.h"

KZ_DTI_DEFINE(rSoundReverb, cResource, 0, 0);
KZ_DTI_DEFINE_NAMED(rSoundReverb::cSoundReverbData, "rSoundReverb::cSoundReverbData", KzObject, 0, 0, true);

void rSoundReverb::cSoundReverbData::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    list->add(KzProperty::field("mId", 0, this, &mId));
    list->add(KzProperty::field("mOutputLevel", 0, this, &mOutputLevel));
    list->add(KzProperty::field("mRoom", 0, this, &mRoom));
    list->add(KzProperty::field("mRoomHF", 0, this, &mRoomHF));
    list->add(KzProperty::field("mDecayTime", 0, this, &mDecayTime));
    list->add(KzProperty::field("mDecayHFRatio", 0, this, &mDecayHFRatio));
    list->add(KzProperty::field("mReflections", 0, this, &mReflections));
    list->add(KzProperty::field("mReflectionsDelay", 0, this, &mReflectionsDelay));
    list->add(KzProperty::field("mReverb", 0, this, &mReverb));
    list->add(KzProperty::field("mReverbDelay", 0, this, &mReverbDelay));
    list->add(KzProperty::field("mDiffusion", 0, this, &mDiffusion));
    list->add(KzProperty::field("mDensity", 0, this, &mDensity));
    list->add(KzProperty::field("mHFReference", 0x0001, this, &mHFReference));
    list->add(KzProperty::field("mEarlyReflectionScaler", 0x0001, this, &mEarlyReflectionScaler));
    list->add(KzProperty::field("mLFreference", 0x0001, this, &mLFreference));
    list->add(KzProperty::field("mRoomLF", 0, this, &mRoomLF));
}

void rSoundReverb::cSoundReverbData::setFromFile(const u8* data) {
    mId = nSoundData::getU32(data);
    mOutputLevel = nSoundData::getF32(data + 4);
    mRoom = nSoundData::getS32(data + 8);
    mRoomHF = nSoundData::getS32(data + 12);
    mDecayTime = nSoundData::getF32(data + 16);
    mDecayHFRatio = nSoundData::getF32(data + 20);
    mReflections = nSoundData::getS32(data + 24);
    mReflectionsDelay = nSoundData::getF32(data + 28);
    mReverb = nSoundData::getS32(data + 32);
    mReverbDelay = nSoundData::getF32(data + 36);
    mDiffusion = nSoundData::getF32(data + 40);
    mDensity = nSoundData::getF32(data + 44);
    mHFReference = nSoundData::getF32(data + 48);
    mEarlyReflectionScaler = nSoundData::getF32(data + 52);
    mLFreference = nSoundData::getF32(data + 56);
    mRoomLF = nSoundData::getF32(data + 60);
}

rSoundReverb::rSoundReverb() {
    mAttr = 0x16;
    std::memcpy(mHeader.tag, "REVR", 4);
}

bool rSoundReverb::load(KzStream* stream) {
    if (std::memcmp(mHeader.tag, "REVR", 4) != 0 || mHeader.version != 1) return false;
    return mTable.load(stream, mHeader, ENTRY_SIZE);
}
