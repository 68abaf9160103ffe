#include "engine/sound/rSoundEQ.h"

#include "engine/core/KzPropertyList.h"

KZ_DTI_DEFINE(rSoundEQ, cResource, 0, 0);
KZ_DTI_DEFINE_NAMED(rSoundEQ::cEQData, "rSoundEQ::cEQData", KzObject, 0, 0, true);

void rSoundEQ::cEQData::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    list->add(KzProperty::field("mId", 0, this, &mId));
    list->add(KzProperty::field("mCategory", 0, this, &mCategory));
    list->add(KzProperty::field("mEnable", 0, this, &mEnable));
    list->add(KzProperty::field("mLowType", 0, this, &mLowType));
    list->add(KzProperty::field("mHighType", 0, this, &mHighType));
    list->add(KzProperty::field("mLowFreq", 0, this, &mLowFreq));
    list->add(KzProperty::field("mLowGain", 0, this, &mLowGain));
    list->add(KzProperty::field("mLowQ", 0, this, &mLowQ));
    list->add(KzProperty::field("mMidLowFreq", 0, this, &mMidLowFreq));
    list->add(KzProperty::field("mMidLowGain", 0, this, &mMidLowGain));
    list->add(KzProperty::field("mMidLowQ", 0, this, &mMidLowQ));
    list->add(KzProperty::field("mMidHighFreq", 0, this, &mMidHighFreq));
    list->add(KzProperty::field("mMidHighGain", 0, this, &mMidHighGain));
    list->add(KzProperty::field("mMidHighQ", 0, this, &mMidHighQ));
    list->add(KzProperty::field("mHighFreq", 0, this, &mHighFreq));
    list->add(KzProperty::field("mHighGain", 0, this, &mHighGain));
    list->add(KzProperty::field("mHighQ", 0, this, &mHighQ));
}

void rSoundEQ::cEQData::setFromFile(const u8* data) {
    mId = nSoundData::getU32(data);
    mCategory = nSoundData::getU32(data + 4);
    mEnable = nSoundData::getU32(data + 8);
    mLowType = nSoundData::getU32(data + 12);
    mHighType = nSoundData::getU32(data + 16);
    f32* const bands[12] = {&mLowFreq,     &mLowGain,     &mLowQ,     &mMidLowFreq, &mMidLowGain, &mMidLowQ,
                            &mMidHighFreq, &mMidHighGain, &mMidHighQ, &mHighFreq,   &mHighGain,   &mHighQ};
    for (u32 i = 0; i < 12; ++i) *bands[i] = nSoundData::getF32(data + 20 + 4 * i);
}

rSoundEQ::rSoundEQ() {
    mAttr = 0x16;
    std::memcpy(mHeader.tag, "EQUR", 4);
}

bool rSoundEQ::load(KzStream* stream) { return mTable.load(stream, mHeader, ENTRY_SIZE); }
