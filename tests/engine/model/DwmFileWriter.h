#pragma once
// Writes deform weight map files ("dwm") for the tests and the fuzz seeds:
// texel rows and vertex bytes are filled with a pattern of the entry number
// so that a save can be compared byte for byte.
#include <cstdint>
#include <vector>

namespace dwmtest {

using Bytes = std::vector<uint8_t>;

inline void put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

struct Entry {
    uint32_t word0 = 0x11, rows = 1, word2 = 0x22;
    uint32_t vertexBytes = 48;
};

struct File {
    uint32_t tag = 0x004D5744;
    uint32_t version = 0x35;
    // The 31 parameter words (parameter 21 is three); booleans stored as given.
    std::vector<uint32_t> params = std::vector<uint32_t>(31, 0);
    uint32_t entryCount = 1;
    std::vector<Entry> entries = {Entry{}};  // max(entryCount, 1) of them
    uint32_t wordD = 0xD0;
    std::vector<uint32_t> listA = {1, 2, 3};
    std::vector<uint32_t> listB1 = {4, 5}, listB2 = {6, 7};
};

inline Bytes write(const File& f) {
    Bytes b;
    put32(b, f.tag);
    put32(b, f.version);
    for (uint32_t w : f.params) put32(b, w);
    put32(b, f.entryCount);
    for (size_t e = 0; e < f.entries.size(); ++e) {
        const Entry& en = f.entries[e];
        put32(b, en.word0), put32(b, en.rows), put32(b, en.word2);
        const uint32_t texels = en.rows * (12 * 256 + 2 * 512);
        for (uint32_t i = 0; i < texels; ++i) b.push_back(uint8_t(i * 7 + e * 13 + i / 251));
        put32(b, en.vertexBytes);
        for (uint32_t i = 0; i < en.vertexBytes; ++i) b.push_back(uint8_t(0xA0 + i + e));
    }
    put32(b, f.wordD);
    put32(b, uint32_t(f.listA.size()));
    for (uint32_t w : f.listA) put32(b, w);
    put32(b, uint32_t(f.listB1.size()));
    for (uint32_t w : f.listB1) put32(b, w);
    for (uint32_t w : f.listB2) put32(b, w);
    return b;
}

}  // namespace dwmtest
