#pragma once
// rSoundRequest ("srqr"): the sound-effect requests a caller may ask for.
// Each 132-byte entry, found by its request number through a u16 id map,
// names a sound of a bank (or a group of voices to stop) and the values a
// voice takes when it starts; entries chain through their next number.
//
// File (little-endian): a 48-byte header ("SRQR", version 2, the entry count,
// the counts of tables A to D, the offsets of the path table and of tables
// A to D), the entries from offset 48, the path table (u32 offsets of bank
// paths), the paths, padding to 16 and the speaker-set tables. The image is
// kept read-only as it was read; the bank of each entry and its speaker set
// are held beside it, so the file's own words (the in-memory words at
// entry offsets 88 and 128 among them) write back unchanged.
#include <string>
#include <vector>

#include "engine/resource/cResource.h"
#include "engine/sound/cSoundSpeakerTables.h"

class rSoundBank;

class rSoundRequest : public cResource {
    KZ_DTI_DECLARE(rSoundRequest)
public:
    static constexpr u32 VERSION = 2;
    static constexpr u32 HEADER_SIZE = 48;
    static constexpr u32 ENTRY_SIZE = 132;

    // One request entry: its bytes in the image and what load made of them.
    class Entry {
    public:
        const u8* getBytes() const { return mpBytes; }
        u16 getRequestNo() const;
        u8 getKey() const { return mpBytes[2]; }
        u8 getVelocity() const { return mpBytes[3]; }
        // 0 sound effect, 1 environment, 2 voice, 3 system; others count as 0.
        u32 getCategory() const;
        u32 getKind() const;
        u8 getLinkMode() const { return mpBytes[12]; }
        s16 getLinkId(u32 n) const;  // n = 0..2
        u8 getPriority() const { return mpBytes[20]; }
        s16 getNextRequestNo() const;
        u16 getSoundNo() const;
        f32 getVolume() const;
        s32 getPitch() const;
        s32 getCurveA() const;
        s32 getCurveB() const;
        s32 getCurveC() const;
        s32 getDirectionalCurve() const;
        s32 getBankPathIndex() const;
        u32 getWord92() const;
        s32 getSpeakerSetIndex() const;
        // Outputs above 3 become -1 (the default).
        s16 getOutputBus() const;
        s16 getSendBus() const;

        rSoundBank* getBank() const { return mpBank; }
        // The entry's record of table A, or null.
        const u8* getSpeakerSet() const { return mpSpeakerSet; }

    private:
        friend class rSoundRequest;
        const u8* mpBytes = nullptr;
        rSoundBank* mpBank = nullptr;
        const u8* mpSpeakerSet = nullptr;
    };

    rSoundRequest();
    ~rSoundRequest() override;

    const char* getExtension() override { return "srqr"; }
    bool load(KzStream* stream) override;
    bool save(KzStream* stream) override;
    void unload() override;

    // The entry of a request number, or null.
    const Entry* getEntry(u32 requestNo) const;
    u32 getEntryNum() const { return static_cast<u32>(mEntries.size()); }
    const Entry* getEntryAt(u32 index) const { return index < mEntries.size() ? &mEntries[index] : nullptr; }
    u32 getIdMapLength() const { return static_cast<u32>(mIdMap.size()); }
    const cSoundSpeakerTables& getSpeakerTables() const { return mTables; }
    const std::vector<std::string>& getBankPaths() const { return mBankPaths; }
    // Gives an entry its bank (counted), replacing the one load made: a
    // bank built in memory, as tools and tests make them.
    void attachBank(u32 index, rSoundBank* bank);

private:
    std::vector<u8> mImage;
    std::vector<Entry> mEntries;
    cSoundSpeakerTables mTables;
    std::vector<std::string> mBankPaths;
    std::vector<u16> mIdMap;
};
