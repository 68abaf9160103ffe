#pragma once
// Writes shader packages ("spkg") and shader cache files ("sch") from
// shaders whose keys, byte code and bindings the caller supplies. Shaders
// with equal byte code share its code record (and so one device shader),
// shaders with equal input layouts their input-layout record; chain entries
// are numbered from 1 in the order given and appended to the end of their
// bucket's chain. Used by the generator and by tests.
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

namespace spkg {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;

struct Shader {
    u32 keyA = 0;
    u32 keyB = 0;
    bool ambiguous = false;  // key A alone does not find it
    u32 outputMask = 1;
    std::vector<u32> vertexWords, pixelWords;  // binding words
    u32 vertexSummary = 0, pixelSummary = 0;
    std::vector<u32> objects;  // referenced-object list
    u32 layouts[4] = {};
    std::vector<u32> vertexCode, pixelCode;  // byte-code tokens
    u32 vertexKey = 0, pixelKey = 0;
};

inline void put32(std::vector<u8>& out, size_t at, u32 v) {
    if (out.size() < at + 4) out.resize(at + 4, 0);
    std::memcpy(out.data() + at, &v, 4);
}
inline void put16(std::vector<u8>& out, size_t at, u16 v) {
    if (out.size() < at + 2) out.resize(at + 2, 0);
    std::memcpy(out.data() + at, &v, 2);
}

inline std::vector<u8> buildPackage(u32 versionWord, const std::vector<Shader>& shaders) {
    const u32 n = static_cast<u32>(shaders.size());
    // The shared records: each distinct byte code and layout set once, in
    // the order first met.
    std::map<std::vector<u32>, u32> vertexIndex, pixelIndex;
    std::map<std::array<u32, 4>, u32> inputIndex;
    std::vector<const Shader*> vertexOwner, pixelOwner, inputOwner;
    std::vector<u32> vertexOf(n), pixelOf(n), inputOf(n);
    for (u32 i = 0; i < n; ++i) {
        const Shader& s = shaders[i];
        auto share = [&](auto& index, std::vector<const Shader*>& owners, const auto& key) {
            auto [it, added] = index.emplace(key, static_cast<u32>(owners.size()));
            if (added) owners.push_back(&s);
            return it->second;
        };
        vertexOf[i] = share(vertexIndex, vertexOwner, s.vertexCode);
        pixelOf[i] = share(pixelIndex, pixelOwner, s.pixelCode);
        inputOf[i] = share(inputIndex, inputOwner, std::array<u32, 4>{s.layouts[0], s.layouts[1], s.layouts[2], s.layouts[3]});
    }
    const u32 vertexNum = static_cast<u32>(vertexOwner.size()), pixelNum = static_cast<u32>(pixelOwner.size()),
              inputNum = static_cast<u32>(inputOwner.size());

    const u32 recordOffset = 28 + 4 * 4096;
    // Block: offsets, buckets, records, then A, B, inputs, vertex and pixel
    // code records and the chain entries.
    u32 at = recordOffset + 36 * n;
    const u32 offA = at;
    u32 wordsA = 0, wordsB = 0;
    for (const Shader& s : shaders) {
        wordsA += static_cast<u32>(s.vertexWords.size() + s.pixelWords.size());
        wordsB += static_cast<u32>(s.objects.size());
    }
    at += 4 * wordsA;
    const u32 offB = at;
    at += 4 * wordsB;
    const u32 offInput = at;
    at += 24 * inputNum;
    const u32 offVertex = at;
    at += 12 * vertexNum;
    const u32 offPixel = at;
    at += 12 * pixelNum;
    const u32 offChain = at;
    at += 16 * (n + 1);
    const u32 blockSize = at;

    std::vector<u8> block(blockSize, 0);
    const u32 offsets[7] = {offA, offB, offInput, offVertex, offPixel, 0, offChain};
    for (u32 k = 0; k < 7; ++k) put32(block, 4 * k, offsets[k]);

    std::vector<u8> body;
    auto code = [&](u32 offset, const std::vector<u32>& tokens, u32 key) {
        put32(block, offset, tokens.empty() ? 0 : 1024);
        put32(block, offset + 4, key);
        put32(block, offset + 8, static_cast<u32>(body.size()));
        for (u32 t : tokens) put32(body, body.size(), t);
    };
    for (u32 i = 0; i < vertexNum; ++i) code(offVertex + 12 * i, vertexOwner[i]->vertexCode, vertexOwner[i]->vertexKey);
    for (u32 i = 0; i < pixelNum; ++i) code(offPixel + 12 * i, pixelOwner[i]->pixelCode, pixelOwner[i]->pixelKey);
    for (u32 i = 0; i < inputNum; ++i)
        for (u32 k = 0; k < 4; ++k) put32(block, offInput + 24 * i + 4 * k, inputOwner[i]->layouts[k]);

    u32 indexA = 0, indexB = 0;
    std::vector<u32> lastInBucket(4096, 0);
    for (u32 i = 0; i < n; ++i) {
        const Shader& s = shaders[i];
        const u32 r = recordOffset + 36 * i;
        const u32 record[9] = {s.outputMask, indexA,     s.vertexSummary, s.pixelSummary, vertexOf[i],
                               pixelOf[i],   inputOf[i], indexB,          static_cast<u32>(s.objects.size())};
        for (u32 k = 0; k < 9; ++k) put32(block, r + 4 * k, record[k]);
        for (u32 w : s.vertexWords) put32(block, offA + 4 * indexA++, w);
        for (u32 w : s.pixelWords) put32(block, offA + 4 * indexA++, w);
        for (u32 w : s.objects) put32(block, offB + 4 * indexB++, w);
        const u32 entry = i + 1;
        const u32 c = offChain + 16 * entry;
        put32(block, c, s.keyA);
        put32(block, c + 4, s.keyB);
        put32(block, c + 12, i | (s.ambiguous ? 0x80000000u : 0));
        const u32 bucket = s.keyA & 0xFFF;
        if (lastInBucket[bucket])
            put32(block, offChain + 16 * lastInBucket[bucket] + 8, entry);
        else
            put32(block, 28 + 4 * bucket, entry);
        lastInBucket[bucket] = entry;
    }

    std::vector<u8> out(36, 0);
    std::memcpy(out.data(), "SPK", 4);
    put32(out, 4, versionWord);
    put16(out, 8, 36);
    put16(out, 10, static_cast<u16>(n));
    put16(out, 12, static_cast<u16>(vertexNum));
    put16(out, 14, static_cast<u16>(pixelNum));
    put16(out, 18, static_cast<u16>(inputNum));
    put32(out, 28, static_cast<u32>(body.size()));
    put32(out, 32, 36 + blockSize);
    out.insert(out.end(), block.begin(), block.end());
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// One choice of a cache file's request; `block` (the constant buffer's
// words) is written after the request and `value` set to its offset.
struct Choice {
    u32 id = 0;
    u32 value = 0;
    std::vector<u32> block;
};

struct Cache {
    u32 keyA = 0, keyB = 0;
    u32 layouts[4] = {};
    u32 seed = 0;
    std::vector<u32> vertexCode, pixelCode;
    u32 vertexKey = 0, pixelKey = 0;
    u32 seal[5] = {};
    u32 technique = 0;
    u32 outputEncoding = 0;
    u16 pass = 0;
    std::vector<Choice> choices;
};

inline std::vector<u8> buildCache(const Cache& c) {
    std::vector<u8> out(136, 0);
    std::memcpy(out.data(), "SCH", 4);
    put16(out, 4, 0x4035);
    put16(out, 6, 36);
    put32(out, 8, c.keyA);
    put32(out, 12, c.keyB);
    for (u32 k = 0; k < 4; ++k) put32(out, 20 + 4 * k, c.layouts[k]);
    put32(out, 36, c.seed);
    for (u32 k = 0; k < 5; ++k) put32(out, 116 + 4 * k, c.seal[k]);

    const u32 n = static_cast<u32>(c.choices.size());
    const u32 size = 56 + 8 * n;
    const u32 r = 136;
    put32(out, r, c.keyA);
    put32(out, r + 4, c.keyB);
    put32(out, r + 8, 9);
    put32(out, r + 12, size);
    put32(out, r + 16, c.technique);
    for (u32 k = 0; k < 4; ++k) put32(out, r + 20 + 4 * k, c.layouts[k]);
    put32(out, r + 36, c.outputEncoding);
    put16(out, r + 44, c.pass);
    put16(out, r + 46, static_cast<u16>(n));
    out.resize(r + size, 0);
    for (u32 i = 0; i < n; ++i) {
        const Choice& ch = c.choices[i];
        u32 value = ch.value;
        if (!ch.block.empty()) {
            value = static_cast<u32>(out.size()) - r;
            for (u32 w : ch.block) put32(out, out.size(), w);
        }
        put32(out, r + 48 + 8 * i, ch.id);
        put32(out, r + 52 + 8 * i, value);
    }
    auto code = [&](u32 at, const std::vector<u32>& tokens, u32 key) {
        if (tokens.empty()) return;
        put32(out, at, 1024);
        put32(out, at + 4, key);
        put32(out, at + 8, static_cast<u32>(out.size()));
        for (u32 t : tokens) put32(out, out.size(), t);
    };
    code(44, c.vertexCode, c.vertexKey);
    code(56, c.pixelCode, c.pixelKey);
    return out;
}

}  // namespace spkg
