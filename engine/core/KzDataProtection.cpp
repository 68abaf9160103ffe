#include "engine/core/KzDataProtection.h"

#include <cstring>

#include "engine/core/KzAllocator.h"

// kPiWords: the first 1,042 words of the fraction of pi, written at build time
// by tools/pi_words. Blowfish starts from them: 18 words of P-array, then the
// four S-boxes of 256 words each.
#include "KzPiWords.inc"

namespace {

constexpr u32 kSubkeys = 18;
constexpr u32 kBoxWords = 4 * 256;
static_assert(sizeof(kPiWords) / sizeof(kPiWords[0]) == kSubkeys + kBoxWords,
              "the generated table must hold the P-array and the S-boxes");

// The built-in key text; a setting may replace it (setDefaultKey).
constexpr char kBuiltInKey[] = "Quenvar-DataKey-2000";
static_assert(sizeof(kBuiltInKey) - 1 == 20, "the built-in key has 20 characters");

struct KeyText {
    char text[KzDataProtection::kMaxKeyBytes + 1];
};

constexpr KeyText builtInKeyText()
{
    KeyText k{};
    for (size_t i = 0; i + 1 < sizeof(kBuiltInKey); ++i) {
        k.text[i] = kBuiltInKey[i];
    }
    return k;
}

// The current default key (the setting); constant-initialised, so it is in
// place before any static constructor runs.
KeyText sDefaultKey = builtInKeyText();

// The cipher tables and the object itself live in the GLOBAL heap.
KzAllocator* globalHeap() { return getAllocator(KzMemoryAllocator::GLOBAL); }

u32* allocateWords(u32 count) { return static_cast<u32*>(globalHeap()->alloc(count * sizeof(u32), 16)); }

void freeWords(u32* words)
{
    if (words) {
        globalHeap()->free(words);
    }
}

u32 loadLE(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }

void storeLE(u8* p, u32 v)
{
    p[0] = u8(v);
    p[1] = u8(v >> 8);
    p[2] = u8(v >> 16);
    p[3] = u8(v >> 24);
}

u32 loadBE(const u8* p) { return u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | u32(p[3]); }

void storeBE(u8* p, u32 v)
{
    p[0] = u8(v >> 24);
    p[1] = u8(v >> 16);
    p[2] = u8(v >> 8);
    p[3] = u8(v);
}

constexpr u32 rotl(u32 v, int n) { return (v << n) | (v >> (32 - n)); }

// Blowfish's F over the four S-boxes.
inline u32 feistel(const u32* s, u32 x)
{
    return ((s[x >> 24] + s[256 + ((x >> 16) & 0xFF)]) ^ s[512 + ((x >> 8) & 0xFF)]) + s[768 + (x & 0xFF)];
}

// One block through the 16 rounds, in place.
inline void encipher(const u32* p, const u32* s, u32& left, u32& right)
{
    u32 l = left ^ p[0];
    u32 r = right;
    for (u32 i = 1; i < 17; i += 2) {
        r ^= feistel(s, l) ^ p[i];
        l ^= feistel(s, r) ^ p[i + 1];
    }
    left = r ^ p[17];
    right = l;
}

inline void decipher(const u32* p, const u32* s, u32& left, u32& right)
{
    u32 l = left ^ p[17];
    u32 r = right;
    for (u32 i = 16; i > 0; i -= 2) {
        r ^= feistel(s, l) ^ p[i];
        l ^= feistel(s, r) ^ p[i - 1];
    }
    left = r ^ p[0];
    right = l;
}

}  // namespace

void KzDataProtection::setDefaultKey(const char* text)
{
    if (!text) {
        text = kBuiltInKey;
    }
    // strncpy pads with NULs; the last byte stays the terminator.
    std::strncpy(sDefaultKey.text, text, kMaxKeyBytes);
    sDefaultKey.text[kMaxKeyBytes] = '\0';
}

const char* KzDataProtection::defaultKey() { return sDefaultKey.text; }

void* KzDataProtection::operator new(size_t size) noexcept { return globalHeap()->alloc(size, 16); }

void KzDataProtection::operator delete(void* block) noexcept
{
    if (block) {
        globalHeap()->free(block);
    }
}

KzDataProtection::KzDataProtection() : mKey(nullptr), mKeyLength(0), mPArray(nullptr), mSBoxes(nullptr)
{
    setKey(sDefaultKey.text);
}

KzDataProtection::~KzDataProtection() { releaseTables(); }

void KzDataProtection::releaseTables()
{
    freeWords(mPArray);
    freeWords(mSBoxes);
    mPArray = nullptr;
    mSBoxes = nullptr;
}

void KzDataProtection::setKey(const char* text) { setKey(text, text ? static_cast<u32>(std::strlen(text)) : 0); }

void KzDataProtection::setKey(const char* key, u32 length)
{
    mKey = key;
    mKeyLength = key ? length : 0;
}

bool KzDataProtection::prepareCipher()
{
    releaseTables();
    // The schedule takes the key bytes cyclically modulo the key length.
    if (!mKey || mKeyLength == 0) {
        return false;
    }
    u32* p = allocateWords(kSubkeys);
    u32* s = allocateWords(kBoxWords);
    if (!p || !s) {
        freeWords(p);
        freeWords(s);
        return false;
    }
    std::memcpy(p, kPiWords, kSubkeys * sizeof(u32));
    std::memcpy(s, kPiWords + kSubkeys, kBoxWords * sizeof(u32));

    const u8* key = reinterpret_cast<const u8*>(mKey);
    u32 at = 0;
    for (u32 i = 0; i < kSubkeys; ++i) {
        u32 word = 0;
        for (int k = 0; k < 4; ++k) {
            word = (word << 8) | key[at];
            at = (at + 1 == mKeyLength) ? 0 : at + 1;
        }
        p[i] ^= word;
    }
    mPArray = p;
    mSBoxes = s;

    u32 left = 0;
    u32 right = 0;
    for (u32 i = 0; i < kSubkeys; i += 2) {
        encipher(p, s, left, right);
        p[i] = left;
        p[i + 1] = right;
    }
    for (u32 i = 0; i < kBoxWords; i += 2) {
        encipher(p, s, left, right);
        s[i] = left;
        s[i + 1] = right;
    }
    return true;
}

bool KzDataProtection::encryptBlock(u32& left, u32& right) const
{
    if (!isPrepared()) {
        return false;
    }
    encipher(mPArray, mSBoxes, left, right);
    return true;
}

bool KzDataProtection::decryptBlock(u32& left, u32& right) const
{
    if (!isPrepared()) {
        return false;
    }
    decipher(mPArray, mSBoxes, left, right);
    return true;
}

size_t KzDataProtection::encrypt(const void* source, void* dest, size_t length) const
{
    if (!isPrepared()) {
        return 0;
    }
    const u8* in = static_cast<const u8*>(source);
    u8* out = static_cast<u8*>(dest);
    const size_t whole = length & ~size_t(7);
    for (size_t at = 0; at < whole; at += 8) {
        u32 l = loadLE(in + at);
        u32 r = loadLE(in + at + 4);
        encipher(mPArray, mSBoxes, l, r);
        storeLE(out + at, l);
        storeLE(out + at + 4, r);
    }
    const size_t tail = length - whole;
    if (tail == 0) {
        return whole;
    }
    u8 block[8] = {};
    std::memcpy(block, in + whole, tail);
    u32 l = loadLE(block);
    u32 r = loadLE(block + 4);
    encipher(mPArray, mSBoxes, l, r);
    storeLE(out + whole, l);
    storeLE(out + whole + 4, r);
    return whole + 8;
}

bool KzDataProtection::decrypt(const void* source, void* dest, size_t length) const
{
    if (!isPrepared() || (length & 7) != 0) {
        return false;
    }
    const u8* in = static_cast<const u8*>(source);
    u8* out = static_cast<u8*>(dest);
    for (size_t at = 0; at < length; at += 8) {
        u32 l = loadLE(in + at);
        u32 r = loadLE(in + at + 4);
        decipher(mPArray, mSBoxes, l, r);
        storeLE(out + at, l);
        storeLE(out + at + 4, r);
    }
    return true;
}

void KzDataProtection::digestBlock(u32 state[5], const u8 block[64])
{
    // The message schedule is kept as a rolling window of 16 words:
    // w[t] = rotl1(w[t-3] ^ w[t-8] ^ w[t-14] ^ w[t-16]).
    u32 w[16];
    for (int t = 0; t < 16; ++t) {
        w[t] = loadBE(block + 4 * t);
    }
    auto word = [&w](int t) -> u32 {
        if (t < 16) {
            return w[t];
        }
        const u32 v = rotl(w[(t - 3) & 15] ^ w[(t - 8) & 15] ^ w[(t - 14) & 15] ^ w[t & 15], 1);
        w[t & 15] = v;
        return v;
    };
    u32 v[5] = {state[0], state[1], state[2], state[3], state[4]};
    // Step t works on (a, b, c, d, e) = v[(5 - t % 5) % 5 ...]: instead of moving
    // the five words each step, the roles rotate; five steps restore them.
    auto steps = [&](int first, auto f, u32 k) {
        for (int t = first; t < first + 20; t += 5) {
            for (int i = 0; i < 5; ++i) {
                u32& a = v[(5 - i) % 5];
                u32& b = v[(6 - i) % 5];
                u32& c = v[(7 - i) % 5];
                u32& d = v[(8 - i) % 5];
                u32& e = v[(9 - i) % 5];
                e += rotl(a, 5) + f(b, c, d) + k + word(t + i);
                b = rotl(b, 30);
            }
        }
    };
    steps(0, [](u32 b, u32 c, u32 d) { return (b & c) | (~b & d); }, 0x5A827999u);
    steps(20, [](u32 b, u32 c, u32 d) { return b ^ c ^ d; }, 0x6ED9EBA1u);
    steps(40, [](u32 b, u32 c, u32 d) { return (b & c) | (b & d) | (c & d); }, 0x8F1BBCDCu);
    steps(60, [](u32 b, u32 c, u32 d) { return b ^ c ^ d; }, 0xCA62C1D6u);
    for (int i = 0; i < 5; ++i) {
        state[i] += v[i];
    }
}

void KzDataProtection::digest(const void* data, size_t length, u32 out[5]) const
{
    u32 state[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
    const u8* in = static_cast<const u8*>(data);
    size_t at = 0;
    for (; length - at >= 64; at += 64) {
        digestBlock(state, in + at);
    }
    u8 block[64] = {};
    const size_t rest = length - at;
    if (rest > 0) {
        std::memcpy(block, in + at, rest);
    }
    block[rest] = 0x80;
    if (rest > 55) {
        digestBlock(state, block);
        std::memset(block, 0, 56);
    }
    // The message length in bits, as a big-endian 64-bit value in words 14
    // and 15 (word 14 stays 0 below 512 MiB).
    const u64 bits = u64(length) * 8;
    storeBE(block + 56, u32(bits >> 32));
    storeBE(block + 60, u32(bits));
    digestBlock(state, block);
    for (int i = 0; i < 5; ++i) {
        out[i] = state[i];
    }
}
