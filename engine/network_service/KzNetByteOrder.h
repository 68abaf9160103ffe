#pragma once
// Byte-order swaps and big-endian byte access for the wire formats.
#include "engine/core/KzTypes.h"

inline u16 swap16(u16 v) { return static_cast<u16>(v << 8 | v >> 8); }

inline u32 swap32(u32 v) {
    return (v >> 24) | ((v >> 8) & 0x0000FF00u) | ((v << 8) & 0x00FF0000u) | (v << 24);
}

// The byte reversal of the 64-bit value whose halves are given.
inline u64 swap64(u32 low, u32 high) { return static_cast<u64>(swap32(low)) << 32 | swap32(high); }

// A u32 as 4 bytes, most significant first, and back.
inline void putBig32(u8* p, u32 v) {
    p[0] = static_cast<u8>(v >> 24);
    p[1] = static_cast<u8>(v >> 16);
    p[2] = static_cast<u8>(v >> 8);
    p[3] = static_cast<u8>(v);
}

inline u32 getBig32(const u8* p) {
    return static_cast<u32>(p[0]) << 24 | static_cast<u32>(p[1]) << 16 | static_cast<u32>(p[2]) << 8 | p[3];
}
