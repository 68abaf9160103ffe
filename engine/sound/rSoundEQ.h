#pragma once
// rSoundEQ ("equr"): named four-band equaliser settings, each aimed at one
// EQ of the output (0 to 3 the bus EQs, 4 to 7 the send EQs, 8 the master),
// found by id. The file is a 12-byte header ("EQUR", version byte 1) and
// 68-byte entries: id, category, band mask, the two filter types and the
// frequency, gain and Q of the four bands.
#include "engine/core/KzObject.h"
#include "engine/resource/cResource.h"
#include "engine/sound/SoundIdTable.h"

class rSoundEQ : public cResource {
    KZ_DTI_DECLARE(rSoundEQ)
public:
    static constexpr u32 ENTRY_SIZE = 68;

    class cEQData : public KzObject {
        KZ_DTI_DECLARE(cEQData)
    public:
        void createProperty(KzPropertyList* list) override;
        // Copies a file entry into the object.
        void setFromFile(const u8* data);

        u32 mId = 0xFFFFFFFFu;
        u32 mCategory = 0;
        u32 mEnable = 0;  // bit 0 Low, 1 MidLow, 2 MidHigh, 3 High
        u32 mLowType = 0;
        u32 mHighType = 0;
        f32 mLowFreq = 100.0f;
        f32 mLowGain = 0.0f;
        f32 mLowQ = 0.707107f;
        f32 mMidLowFreq = 400.0f;
        f32 mMidLowGain = 0.0f;
        f32 mMidLowQ = 0.707107f;
        f32 mMidHighFreq = 1000.0f;
        f32 mMidHighGain = 0.0f;
        f32 mMidHighQ = 0.707107f;
        f32 mHighFreq = 4000.0f;
        f32 mHighGain = 0.0f;
        f32 mHighQ = 0.707107f;
    };

    rSoundEQ();

    const char* getExtension() override { return "equr"; }
    bool load(KzStream* stream) override;

    cEQData* findEntry(s32 id) const { return mTable.find(id); }
    u32 getEntryNum() const { return mTable.size(); }
    cEQData* getEntryAt(u32 index) const { return mTable.at(index); }
    u32 getIdMapLength() const { return mTable.getIdMapLength(); }
    const nSoundData::TableHeader& getHeader() const { return mHeader; }

private:
    nSoundData::TableHeader mHeader;
    nSoundData::IdTable<cEQData> mTable;
};
