#include "engine/network_service/KzNetBlowfish.h"

#include <cstring>

#include "engine/core/KzDataProtection.h"
#include "engine/network_service/KzNetByteOrder.h"

KzNetBlowfish::KzNetBlowfish(const void* key, u32 keyLength) {
    mpCipher = new KzDataProtection();
    mTables = mpCipher != nullptr;
    if (mTables && key && keyLength) setKey(key, keyLength);
}

KzNetBlowfish::~KzNetBlowfish() { release(); }

void KzNetBlowfish::setKey(const void* key, u32 keyLength) {
    if (!mTables || !key || keyLength == 0) return;
    // The cipher keeps the key's pointer until prepared: it is prepared here.
    mpCipher->setKey(static_cast<const char*>(key), keyLength);
    mpCipher->prepareCipher();
}

bool KzNetBlowfish::hasKey() const { return mpCipher && mpCipher->isPrepared(); }

s32 KzNetBlowfish::encrypt(const void* source, void* destination, u32 length, u32 destinationSize) {
    if (!hasKey() || !source || !destination) return -1;
    const u32 padded = paddedSize(length);
    if (padded < length || destinationSize < padded) return -1;
    const u8* in = static_cast<const u8*>(source);
    u8* out = static_cast<u8*>(destination);
    for (u32 at = 0; at < padded; at += 8) {
        u8 block[8] = {};
        const u32 n = length - at < 8 ? length - at : 8;
        std::memcpy(block, in + at, n);
        u32 left = getBig32(block), right = getBig32(block + 4);
        mpCipher->encryptBlock(left, right);
        putBig32(out + at, left);
        putBig32(out + at + 4, right);
    }
    return static_cast<s32>(padded);
}

s32 KzNetBlowfish::decrypt(const void* source, void* destination, u32 length) {
    if (!hasKey()) return -1;
    if (length == 0) return 0;
    if (!source || !destination || length % 8 != 0) return -1;
    const u8* in = static_cast<const u8*>(source);
    u8* out = static_cast<u8*>(destination);
    for (u32 at = 0; at < length; at += 8) {
        u32 left = getBig32(in + at), right = getBig32(in + at + 4);
        mpCipher->decryptBlock(left, right);
        putBig32(out + at, left);
        putBig32(out + at + 4, right);
    }
    return 0;
}

void KzNetBlowfish::release() {
    delete mpCipher;
    mpCipher = nullptr;
    mTables = false;
}
