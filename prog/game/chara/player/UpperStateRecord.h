#pragma once
// The upper-state record of a player's character entry, which carries each
// change of the upper machine to the co-op partner: a 64-byte user
// parameter (little-endian u32 state index, u32 argument, u32 class id of
// the parameter object or 0, then 32 parameter bytes; the last 20 bytes are
// not ours) and a marker byte, 1 once a record was written.
//
// The record is peer input on the partner's side: uNpc::applyUpperStateRecord
// replays only an index of the upper table and only the four parameter
// classes (or none), read from inside the 32 parameter bytes.
#include "engine/core/KzTypes.h"

struct UpperStateRecord {
    static constexpr u32 USER_PARAM_SIZE = 64;
    static constexpr u32 PARAM_OFFSET = 12;
    static constexpr u32 PARAM_SIZE = 32;

    u8 mUserParam[USER_PARAM_SIZE] = {};
    u8 mMarker = 0;

    u32 getStateIndex() const { return word(0); }
    u32 getArgument() const { return word(4); }
    u32 getClassId() const { return word(8); }
    const u8* getParamBytes() const { return mUserParam + PARAM_OFFSET; }
    void setWord(u32 offset, u32 value) {
        for (u32 i = 0; i < 4; ++i) mUserParam[offset + i] = static_cast<u8>(value >> (8 * i));
    }

private:
    u32 word(u32 offset) const {
        u32 v = 0;
        for (u32 i = 0; i < 4; ++i) v |= static_cast<u32>(mUserParam[offset + i]) << (8 * i);
        return v;
    }
};
