#pragma once
// cCollisionLoadBlock: one memory block into which the collision loaders
// place the arrays and structures of a file, front to back. Every take is
// checked against the block: a file whose counts ask for more than the
// block holds is refused instead of written past it.
//
// nCollisionRead: checked little-endian reads on a buffered reader; each is
// false when the stream ended before the value.
#include <cstring>

#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzStream.h"
#include "engine/core/KzTypes.h"

struct cCollisionLoadBlock {
    u8* mpBase = nullptr;
    u64 mUsed = 0;
    u64 mSize = 0;
    // Bytes taken for node arrays and grid tables (what a file's extra-bytes
    // word must cover).
    u64 mDataBytes = 0;

    // `bytes` from base + used (rounded up to 16 so that what follows stays
    // aligned), or null when the block cannot hold them.
    void* take(u64 bytes) {
        const u64 rounded = (bytes + 15u) & ~u64{15};
        if (!mpBase || rounded < bytes || rounded > mSize - mUsed) return nullptr;
        void* p = mpBase + mUsed;
        mUsed += rounded;
        return p;
    }
    // A take of node or grid-table data, counted against the extra bytes.
    void* takeData(u64 bytes) {
        mDataBytes += bytes;
        return take(bytes);
    }
};

namespace nCollisionRead {

inline bool bytes(KzBufferedReader& r, void* dst, u32 n) { return r.read(dst, n) == n; }

inline bool u8v(KzBufferedReader& r, u8& v) { return bytes(r, &v, 1); }

inline bool u16v(KzBufferedReader& r, u16& v) {
    u8 b[2];
    if (!bytes(r, b, 2)) return false;
    v = static_cast<u16>(b[0] | (b[1] << 8));
    return true;
}

inline bool u32v(KzBufferedReader& r, u32& v) {
    u8 b[4];
    if (!bytes(r, b, 4)) return false;
    v = static_cast<u32>(b[0]) | (static_cast<u32>(b[1]) << 8) | (static_cast<u32>(b[2]) << 16) |
        (static_cast<u32>(b[3]) << 24);
    return true;
}

inline bool f32v(KzBufferedReader& r, f32& v) {
    u32 w;
    if (!u32v(r, w)) return false;
    std::memcpy(&v, &w, 4);
    return true;
}

inline bool f32n(KzBufferedReader& r, f32* v, u32 n) {
    for (u32 i = 0; i < n; ++i) {
        if (!f32v(r, v[i])) return false;
    }
    return true;
}

// Little-endian words out of a byte record.
inline u16 le16(const u8* p) { return static_cast<u16>(p[0] | (p[1] << 8)); }
inline u32 le32(const u8* p) {
    return static_cast<u32>(p[0]) | (static_cast<u32>(p[1]) << 8) | (static_cast<u32>(p[2]) << 16) |
           (static_cast<u32>(p[3]) << 24);
}
inline f32 lef32(const u8* p) {
    const u32 w = le32(p);
    f32 f;
    std::memcpy(&f, &w, 4);
    return f;
}

// Bytes the reader's stream still holds, or ~0 when it cannot tell.
inline u64 remaining(KzBufferedReader& r) {
    KzStream* s = r.getStream();
    if (!s || !s->isSeekable()) return ~u64{0};
    const u32 size = s->getSize();
    const u32 at = r.tell();
    return size >= at ? size - at : 0;
}

}  // namespace nCollisionRead
