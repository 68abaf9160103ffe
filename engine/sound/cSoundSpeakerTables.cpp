#include "engine/sound/cSoundSpeakerTables.h"

#include "engine/sound/SoundDataBytes.h"

namespace {

// Offset of the link word inside a record of table A, B or C.
constexpr u32 kSpeakerLinkAt[3] = {8, 24, 12};

}  // namespace

bool cSoundSpeakerTables::read(const u8* image, u64 imageSize, const u32 counts[TABLE_NUM],
                               const u32 offsets[TABLE_NUM]) {
    clear();
    for (u32 t = 0; t < TABLE_NUM; ++t) {
        if (counts[t] != 0 && u64{offsets[t]} + u64{counts[t]} * RECORD_SIZE[t] > imageSize) return false;
    }
    for (u32 t = 0; t < TABLE_NUM; ++t) {
        mTables[t] = counts[t] ? image + offsets[t] : nullptr;
        mCounts[t] = counts[t];
    }
    for (u32 t = TABLE_A; t < TABLE_D; ++t) {
        for (u32 i = 0; i < mCounts[t]; ++i) {
            const s32 link = getLink(t, static_cast<s32>(i));
            if (link == -1) continue;
            // A speaker set's speakers run from its link for its count.
            const u64 span = t == TABLE_A ? nSoundData::getU32(getRecord(t, static_cast<s32>(i)) + 4) : 1;
            if (link < 0 || u64{static_cast<u32>(link)} + (span ? span : 1) > mCounts[t + 1]) {
                clear();
                return false;
            }
        }
    }
    return true;
}

void cSoundSpeakerTables::clear() {
    for (u32 t = 0; t < TABLE_NUM; ++t) {
        mTables[t] = nullptr;
        mCounts[t] = 0;
    }
}

const u8* cSoundSpeakerTables::getRecord(u32 table, s32 index) const {
    if (table >= TABLE_NUM || index < 0 || static_cast<u32>(index) >= mCounts[table]) return nullptr;
    return mTables[table] + static_cast<u64>(index) * RECORD_SIZE[table];
}

s32 cSoundSpeakerTables::getLink(u32 table, s32 index) const {
    if (table >= TABLE_D) return -1;
    const u8* record = getRecord(table, index);
    return record ? nSoundData::getS32(record + kSpeakerLinkAt[table]) : -1;
}
