#include "engine/core/KzCrc.h"

namespace {
struct CrcTable {
    u32 entries[256];
    constexpr CrcTable() : entries{} {
        for (u32 i = 0; i < 256; ++i) {
            u32 c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
            entries[i] = c;
        }
    }
};
// constexpr so that class descriptors registering during static initialisation
// can use it before any dynamic initialiser has run.
constexpr CrcTable kCrcTable;
}  // namespace

const u32* crc32Table() { return kCrcTable.entries; }

u32 crc32Text(const char* text, u32 start) {
    u32 c = start;
    if (!text) return c;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        c = (c >> 8) ^ kCrcTable.entries[(c ^ *p) & 0xFF];
    return c;
}

u32 crc32Bytes(const void* data, size_t size, u32 start) {
    u32 c = start;
    const unsigned char* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) c = (c >> 8) ^ kCrcTable.entries[(c ^ p[i]) & 0xFF];
    return c;
}
