#pragma once
#include "engine/core/KzTypes.h"

// The engine's two byte-block protections:
// - a Blowfish cipher keyed by a text, which enciphers the save file's body.
//   An 8-byte block is two 32-bit words in little-endian byte order, the first
//   four bytes being the left half (the standard form reads them big-endian);
// - a 160-bit digest with the structure of SHA-1 (the shader cache keys its
//   entries with it); its five words are handed out as native 32-bit values.
//
// Calling order for the cipher: construct -> setKey -> prepareCipher ->
// encrypt / decrypt -> destroy. The digest needs only construction.
// One object is used by one thread at a time.
class KzDataProtection {
public:
    // The key schedule uses at most this many key bytes (18 subkeys of 4);
    // later bytes of a longer key change nothing.
    static constexpr u32 kMaxKeyBytes = 72;

    KzDataProtection();
    virtual ~KzDataProtection();
    KzDataProtection(const KzDataProtection&) = delete;
    KzDataProtection& operator=(const KzDataProtection&) = delete;

    // Heap objects come from the GLOBAL allocator.
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block) noexcept;

    // The key text every new object starts with. It is a setting: the
    // built-in value (20 characters) applies until start-up code replaces it,
    // which must happen before any object is constructed. The text is copied;
    // texts longer than kMaxKeyBytes keep their first kMaxKeyBytes bytes,
    // which gives the same cipher. Null restores the built-in value.
    static void setDefaultKey(const char* text);
    static const char* defaultKey();

    // Keeps the pointer (not a copy: the caller keeps the text alive until
    // prepareCipher) and the length of the text before its NUL.
    void setKey(const char* text);
    // The same for a key of raw bytes, which may contain zero bytes.
    void setKey(const char* key, u32 length);

    // Blowfish key schedule from the current key; frees the tables of an
    // earlier preparation first. An empty (or null) key is refused: false,
    // and the object stays unprepared.
    bool prepareCipher();
    bool isPrepared() const { return mPArray != nullptr && mSBoxes != nullptr; }

    // One block in place. False (block unchanged) when not prepared.
    bool encryptBlock(u32& left, u32& right) const;
    bool decryptBlock(u32& left, u32& right) const;

    // Enciphers `length` bytes into `dest`; a last partial block is padded
    // with zero bytes. Returns the bytes written, `length` rounded up to a
    // multiple of 8 (`dest` must have room for them); 0 when not prepared.
    // Source and destination may be the same buffer.
    size_t encrypt(const void* source, void* dest, size_t length) const;

    // Deciphers `length` bytes into `dest`. Enciphered data always comes in
    // whole blocks: a length that is not a multiple of 8 (a truncated or
    // damaged input) is refused, as is an unprepared cipher: false and
    // nothing written. Source and destination may be the same buffer.
    bool decrypt(const void* source, void* dest, size_t length) const;

    // The 160-bit digest of `length` bytes into five words.
    void digest(const void* data, size_t length, u32 out[5]) const;

    // One 64-byte block of the digest: the block is read as sixteen
    // big-endian words and folded into the five state words.
    static void digestBlock(u32 state[5], const u8 block[64]);

private:
    void releaseTables();

    const char* mKey;   // not owned
    u32 mKeyLength;
    u32* mPArray;       // 18 subkeys, null until prepared
    u32* mSBoxes;       // 4 x 256 words, null until prepared
};
