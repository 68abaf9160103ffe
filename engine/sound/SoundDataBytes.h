#pragma once
// Little-endian words of the sound data files, read and written by byte
// offset. Callers check the offsets against their block first.
#include <cstring>

#include "engine/core/KzTypes.h"

namespace nSoundData {

inline u16 getU16(const u8* p) { return static_cast<u16>(p[0] | p[1] << 8); }
inline s16 getS16(const u8* p) { return static_cast<s16>(getU16(p)); }
inline u32 getU32(const u8* p) {
    return static_cast<u32>(p[0]) | static_cast<u32>(p[1]) << 8 | static_cast<u32>(p[2]) << 16 |
           static_cast<u32>(p[3]) << 24;
}
inline s32 getS32(const u8* p) { return static_cast<s32>(getU32(p)); }
inline f32 getF32(const u8* p) {
    const u32 bits = getU32(p);
    f32 value;
    std::memcpy(&value, &bits, 4);
    return value;
}
inline void putU16(u8* p, u16 v) {
    p[0] = static_cast<u8>(v);
    p[1] = static_cast<u8>(v >> 8);
}
inline void putU32(u8* p, u32 v) {
    p[0] = static_cast<u8>(v);
    p[1] = static_cast<u8>(v >> 8);
    p[2] = static_cast<u8>(v >> 16);
    p[3] = static_cast<u8>(v >> 24);
}
inline void putF32(u8* p, f32 v) {
    u32 bits;
    std::memcpy(&bits, &v, 4);
    putU32(p, bits);
}

}  // namespace nSoundData

#include <vector>

#include "engine/core/KzStream.h"

namespace nSoundData {

// Reads the whole stream into `out`; false when it is empty, too large or
// delivers fewer bytes than it announced.
inline bool readWhole(KzStream* stream, std::vector<u8>& out) {
    if (!stream) return false;
    const u32 size = stream->getSize();
    if (size == 0) return false;
    std::vector<u8> bytes(size);
    if (stream->read(bytes.data(), size) != size) return false;
    out.swap(bytes);
    return true;
}

// The u16 id map of a sound table: indexed by id, the index of the record or
// 0xFFFF; its length is the highest id other than 0xFFFF plus 1 (1 when
// there is none), and a later record of the same id wins.
template <typename IdOf>
std::vector<u16> buildIdMap(u32 count, IdOf idOf) {
    u32 length = 1;
    for (u32 i = 0; i < count; ++i) {
        const u32 id = idOf(i);
        if (id != 0xFFFFu && id + 1 > length) length = id + 1;
    }
    std::vector<u16> map(length, 0xFFFFu);
    for (u32 i = 0; i < count; ++i) {
        const u32 id = idOf(i);
        if (id != 0xFFFFu) map[id] = static_cast<u16>(i);
    }
    return map;
}

// The index an id maps to, or -1.
inline s32 lookUpIdMap(const std::vector<u16>& map, u32 id) {
    if (id >= map.size() || map[id] == 0xFFFFu) return -1;
    return map[id];
}

}  // namespace nSoundData
