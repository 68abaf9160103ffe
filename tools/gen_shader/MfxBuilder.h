#pragma once
// Writes shader descriptions ("mfx"): the header, the object table, the
// records and blocks in the order they are added, and the string pool at the
// end. Blocks are added before the records that point at them, so every
// offset is known when it is written. Used by the generator and by tests
// that need a small description.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace mfx {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;

// Reflected CRC-32, start 0xFFFFFFFF, no final inversion, over a text.
inline u32 crc32(const std::string& text) {
    u32 crc = 0xFFFFFFFFu;
    for (unsigned char c : text) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc;
}
inline u32 crcHalf(const std::string& name) { return crc32(name) & 0xFFFFFu; }

// A parameter record; offsets are file offsets already written (0: none).
struct ParamRecord {
    u32 name = 0;  // string offset
    u32 classWord = 0;
    u32 type = 0;
    u32 name2 = 0;
    u32 location = 0;  // bits 8-17 position; the byte at 19 is the child count
    u32 children = 0;
    u32 values = 0;
};

class Builder {
public:
    Builder(u32 objectCount, u32 versionWord) : mCount(objectCount), mTable(objectCount, 0) {
        mBody.resize(20 + 4 * static_cast<size_t>(objectCount));
        put(0, 0x0058464D);  // "MFX\0"
        put(4, 0x4035 | (0x21u << 16));
        put(8, versionWord);
        put(12, objectCount);
        mPool.push_back(0);  // offset 0 stays "none"
    }

    u32 count() const { return mCount; }

    u32 string(const std::string& text) {
        if (text.empty()) return 0;
        const u32 offset = static_cast<u32>(mPool.size());
        mPool.insert(mPool.end(), text.begin(), text.end());
        mPool.push_back(0);
        return offset;
    }

    // Appends bytes (4-aligned) and returns their file offset.
    u32 block(const void* data, size_t size) {
        while (mBody.size() % 4) mBody.push_back(0);
        const u32 offset = static_cast<u32>(mBody.size());
        const u8* p = static_cast<const u8*>(data);
        mBody.insert(mBody.end(), p, p + size);
        return offset;
    }
    u32 words(const std::vector<u32>& values) { return block(values.data(), values.size() * 4); }

    u32 params(const std::vector<ParamRecord>& records) {
        if (records.empty()) return 0;
        std::vector<u32> w;
        for (const ParamRecord& r : records) {
            w.insert(w.end(), {r.name, r.classWord, r.type, r.name2, r.location, r.children, r.values});
        }
        return words(w);
    }

    // An object record: the 24-byte head followed by `tail` (bytes from 24);
    // `kindWord` carries the own-parameter count in bits 22-31.
    void object(u32 index, const std::string& name, u32 kindWord, const std::vector<u8>& tail, u32 stamp = 0,
                u32 ownParams = 0) {
        std::vector<u8> record(24, 0);
        const u32 head[6] = {string(name), 0, kindWord, stamp, 0, ownParams};
        std::memcpy(record.data(), head, sizeof(head));
        record.insert(record.end(), tail.begin(), tail.end());
        mTable.at(index) = block(record.data(), record.size());
    }

    // Sets a raw table entry (for tests that point it elsewhere).
    void setEntry(u32 index, u32 offset) { mTable.at(index) = offset; }

    std::vector<u8> finish() {
        std::vector<u8> out = mBody;
        for (u32 i = 0; i < mCount; ++i) std::memcpy(out.data() + 20 + 4 * i, &mTable[i], 4);
        while (out.size() % 4) out.push_back(0);
        const u32 pool = static_cast<u32>(out.size());
        std::memcpy(out.data() + 16, &pool, 4);
        out.insert(out.end(), mPool.begin(), mPool.end());
        return out;
    }

    // Little-endian bytes of words, for record tails.
    static std::vector<u8> bytes(const std::vector<u32>& w) {
        std::vector<u8> b(w.size() * 4);
        if (!w.empty()) std::memcpy(b.data(), w.data(), b.size());
        return b;
    }

private:
    void put(size_t at, u32 value) { std::memcpy(mBody.data() + at, &value, 4); }

    u32 mCount;
    std::vector<u32> mTable;
    std::vector<u8> mBody;
    std::vector<u8> mPool;
};

}  // namespace mfx
