#pragma once
// KzNetBlowfish: the Blowfish cipher context of the online service client, in
// electronic-codebook mode over big-endian blocks. It adapts the engine's one
// cipher (KzDataProtection): the key schedule and the block rounds are its.
//
//   KzNetBlowfish cipher(nullptr, 0);
//   cipher.setKey(key, keyLength);
//   s32 n = cipher.encrypt(body, body, length, capacity);   // padded length or -1
//   cipher.decrypt(reply, reply, replyLength);              // 0 or -1
//   cipher.release();
#include "engine/core/KzTypes.h"

class KzDataProtection;

class KzNetBlowfish {
public:
    // Makes the cipher; a key with a non-zero length is set at once.
    KzNetBlowfish(const void* key, u32 keyLength);
    ~KzNetBlowfish();
    KzNetBlowfish(const KzNetBlowfish&) = delete;
    KzNetBlowfish& operator=(const KzNetBlowfish&) = delete;

    // The standard key schedule. A null key or length 0 leaves the previous
    // schedule in force.
    void setKey(const void* key, u32 keyLength);
    // n rounded up to a multiple of 8.
    static u32 paddedSize(u32 n) { return (n + 7u) & ~7u; }
    // Enciphers `length` bytes into `destination` (the same buffer works in
    // place); a last partial block is completed with zero bytes. Answers the
    // padded length, or -1 without a key, for null pointers, or when
    // `destinationSize` cannot hold the padded length (nothing is written).
    s32 encrypt(const void* source, void* destination, u32 length, u32 destinationSize);
    // Deciphers whole blocks: 0 on success (also for length 0), -1 without a
    // key, for null pointers, or for a length that is not a multiple of 8.
    s32 decrypt(const void* source, void* destination, u32 length);
    // Frees the cipher's tables; the context needs a new one before use.
    void release();

    bool hasKey() const;

private:
    bool mTables = false;  // made at construction, dropped by release
    KzDataProtection* mpCipher = nullptr;
};
