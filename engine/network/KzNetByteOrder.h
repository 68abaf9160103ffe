#pragma once
// Byte-order swaps for the big-endian wire formats.
#include "engine/core/KzTypes.h"

inline u16 swap16(u16 v) { return static_cast<u16>(v << 8 | v >> 8); }

inline u32 swap32(u32 v) {
    return (v >> 24) | ((v >> 8) & 0x0000FF00u) | ((v << 8) & 0x00FF0000u) | (v << 24);
}

// The byte reversal of the 64-bit value whose halves are given.
inline u64 swap64(u32 low, u32 high) { return static_cast<u64>(swap32(low)) << 32 | swap32(high); }
