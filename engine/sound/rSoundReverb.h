#pragma once
// rSoundReverb ("revr"): named reverb settings in the I3DL2 parameter set,
// found by id. The file is a 12-byte header ("REVR", version byte 1) and
// 64-byte entries: id, output level, then room to room LF.
#include "engine/core/KzObject.h"
#include "engine/resource/cResource.h"
#include "engine/sound/SoundIdTable.h"

class rSoundReverb : public cResource {
    KZ_DTI_DECLARE(rSoundReverb)
public:
    static constexpr u32 ENTRY_SIZE = 64;

    class cSoundReverbData : public KzObject {
        KZ_DTI_DECLARE(cSoundReverbData)
    public:
        void createProperty(KzPropertyList* list) override;
        void setFromFile(const u8* data);

        u32 mId = 0xFFFFFFFFu;
        s32 mRoom = -10000;
        s32 mRoomHF = 0;
        f32 mDecayTime = 1.0f;
        f32 mDecayHFRatio = 0.5f;
        s32 mReflections = -10000;
        f32 mReflectionsDelay = 0.02f;
        s32 mReverb = -10000;
        f32 mReverbDelay = 0.04f;
        f32 mDiffusion = 100.0f;
        f32 mDensity = 100.0f;
        f32 mHFReference = 5000.0f;
        f32 mEarlyReflectionScaler = 100.0f;
        f32 mLFreference = 20000.0f;
        f32 mRoomLF = -400.0f;
        f32 mOutputLevel = 1.0f;
    };

    rSoundReverb();

    const char* getExtension() override { return "revr"; }
    bool load(KzStream* stream) override;

    cSoundReverbData* findEntry(s32 id) const { return mTable.find(id); }
    u32 getEntryNum() const { return mTable.size(); }
    cSoundReverbData* getEntryAt(u32 index) const { return mTable.at(index); }
    u32 getIdMapLength() const { return mTable.getIdMapLength(); }
    const nSoundData::TableHeader& getHeader() const { return mHeader; }

private:
    nSoundData::TableHeader mHeader;
    nSoundData::IdTable<cSoundReverbData> mTable;
};
