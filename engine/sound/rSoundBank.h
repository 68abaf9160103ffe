#pragma once
// rSoundBank ("sbkr"): turns a sound number into the notes that sound. Each
// sound lists its variations (consecutive entries of the entry table); an
// entry names a source resource or a synthesized note kind and carries the
// note parameters. A sound plays its weight-0 entries as layers, picks one
// weighted entry by a random window, may refuse to repeat its last pick,
// and drags linked entries along after their main entry.
//
// File (little-endian): "SBKR", u32 version 2, u32 sound, entry and group
// counts; 12-byte sound records (first word: bits 0-15 number, 17-26 entry
// count, 27-30 group index, 31 no-repeat; then the first entry's index and
// the total weight); per entry a zero-terminated source path (at most 63
// characters) and 80 bytes (class id word, then bytes 8 to 83 of the entry);
// 8-byte group records. Every count and index is checked against the file
// before anything is kept; a refused file leaves the bank as it was.
#include <vector>

#include "engine/resource/cResource.h"

class rSoundBank : public cResource {
    KZ_DTI_DECLARE(rSoundBank)
public:
    static constexpr u32 VERSION = 2;
    static constexpr u32 HEADER_SIZE = 20;
    static constexpr u32 ENTRY_SIZE = 84;
    static constexpr u32 PATH_BUFFER = 64;

    struct Sound {
        u32 word = 0;        // number, entry count, group index, no-repeat
        u32 firstEntry = 0;  // index in the entry table
        u32 totalWeight = 0;

        u16 getNumber() const { return static_cast<u16>(word); }
        u32 getEntryCount() const { return (word >> 17) & 0x3FFu; }
        u32 getGroupIndex() const { return (word >> 27) & 0xFu; }
        bool isNoRepeat() const { return (word >> 31) != 0; }
    };

    // An entry: its source and the 84 bytes of its record (bytes 0 to 3,
    // the source word in memory, stay 0 here).
    struct Entry {
        cResource* source = nullptr;
        u8 bytes[ENTRY_SIZE] = {};

        u32 getClassId() const;
        u8 getKind() const { return bytes[8] & 0x0F; }
        u8 getFlags() const { return bytes[9]; }
        bool isLinked() const { return (bytes[10] & 1) != 0; }
        u8 getWeight() const { return bytes[12]; }
        u8 getVolume() const { return bytes[13]; }
        u8 getLinkByte() const { return bytes[19]; }
        s16 getPitch() const;
        u8 getVelocityLow() const { return bytes[28]; }
        u8 getVelocityHigh() const { return bytes[29]; }
        u16 getWindowLow() const;
        u16 getWindowHigh() const;
        u8 getRootNote() const { return bytes[79]; }
        u8 getKeyLow() const { return bytes[80]; }
        u8 getKeyHigh() const { return bytes[81]; }
        u16 getGroupNumber() const;
    };

    struct Group {
        u8 bytes[8] = {};

        f32 getGain() const;
        u8 getIndex() const { return bytes[4]; }
        s16 getPitch() const;
    };

    // Receives (entry, user value, variation index); false stops the walk.
    using NoteFunc = bool (*)(const Entry* entry, void* user, u32 variation);

    rSoundBank();
    ~rSoundBank() override;

    const char* getExtension() override { return "sbkr"; }
    bool postLoad() override;
    bool load(KzStream* stream) override;
    bool save(KzStream* stream) override;
    void unload() override { clear(); }

    const Sound* findSound(u32 soundNo) const;
    const Entry* getEntry(u32 index) const { return index < mEntries.size() ? &mEntries[index] : nullptr; }
    s32 getEntryIndex(const Entry* entry) const;
    const Group* findGroup(u8 groupIndex) const;
    u32 getSoundNum() const { return static_cast<u32>(mSounds.size()); }
    u32 getEntryNum() const { return static_cast<u32>(mEntries.size()); }
    u32 getGroupNum() const { return static_cast<u32>(mGroups.size()); }
    const Sound* getSound(u32 index) const { return index < mSounds.size() ? &mSounds[index] : nullptr; }

    // Hands out the notes of a sound for a key (255 any) and velocity; the
    // number handed out. Draws its random value from the engine's generator.
    u32 forEachNote(NoteFunc func, void* user, u16 soundNo, u8 key, u8 velocity) const;
    // The same with the generator's value given: the pick is `draw` modulo
    // the weight left after the no-repeat rule.
    u32 forEachNoteDrawn(NoteFunc func, void* user, u16 soundNo, u8 key, u8 velocity, u32 draw) const;

    // Releases every source and empties the tables.
    void clear();

private:
    std::vector<Sound> mSounds;
    std::vector<Entry> mEntries;
    std::vector<Group> mGroups;
};
