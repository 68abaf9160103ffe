#pragma once
// The speaker-set tables shared by the sound and stream request files:
// A speaker sets (12 bytes: coordinate mode, speaker count, first speaker),
// B speakers (28 bytes: position, orientation, directional curve),
// C directional curves (16 bytes: three words, first point), D curve points
// (8 bytes). Each link is an index into the next table or -1. The records
// stay in the file image as they were read; the links are checked and kept
// as indices beside it, so the words write back unchanged.
#include <vector>

#include "engine/core/KzTypes.h"

class cSoundSpeakerTables {
public:
    enum : u32 { TABLE_A, TABLE_B, TABLE_C, TABLE_D, TABLE_NUM };
    static constexpr u32 RECORD_SIZE[TABLE_NUM] = {12, 28, 16, 8};

    // Takes the four tables of an image: counts and offsets from its header.
    // False when a table leaves the image or a link leaves its next table
    // (a speaker set's speakers must all lie in table B).
    bool read(const u8* image, u64 imageSize, const u32 counts[TABLE_NUM], const u32 offsets[TABLE_NUM]);
    void clear();

    u32 getCount(u32 table) const { return table < TABLE_NUM ? mCounts[table] : 0; }
    // A record's bytes, or null for an index outside its table.
    const u8* getRecord(u32 table, s32 index) const;
    // The link word of a record of table A, B or C: an index into the next
    // table, or -1.
    s32 getLink(u32 table, s32 index) const;
    // All records of a table, as they stand in the image.
    const u8* getTable(u32 table) const { return table < TABLE_NUM ? mTables[table] : nullptr; }

private:
    const u8* mTables[TABLE_NUM] = {};
    u32 mCounts[TABLE_NUM] = {};
};
