#pragma once
// The switch bits of a motion layer: bits 24..31 of sequence word 1, each
// with a 16-bit value from the playing motion's table for that word (the
// first 32 half-words of the sequence track; 0 without a table). A value
// names a motion number or a part; values of 128 and more are never usable.
#include "engine/model/uModel.h"

namespace nSwitchSequence {

constexpr u32 WORD = 1;
constexpr u32 FIRST_BIT = 24;
constexpr u32 LAST_BIT = 31;
constexpr u32 VALUE_LIMIT = 128;

inline u32 bits(const uModel::Motion& layer) { return layer.mSequence[WORD]; }

inline u32 value(const uModel::Motion& layer, u32 bit) {
    const rMotionList::SequenceTrack* track = layer.mpSequenceTrack[WORD];
    return track && bit < 32 ? lmt::le16(track->raw + 2 * bit) : 0u;
}

// Bit n of a 128-bit mask of four words.
inline bool maskHas(const u32 mask[4], u32 n) { return n < VALUE_LIMIT && ((mask[n >> 5] >> (n & 31)) & 1u) != 0; }

}  // namespace nSwitchSequence
