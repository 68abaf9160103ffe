#include "engine/network_service/KzNetBuffer.h"

#include <cstring>

#include "engine/core/KzPropertyList.h"

namespace {

// CRC-16/CCITT-FALSE: polynomial 0x1021, not reflected.
struct Crc16Table {
    u16 entry[256];
    constexpr Crc16Table() : entry() {
        for (u32 i = 0; i < 256; ++i) {
            u16 crc = static_cast<u16>(i << 8);
            for (int bit = 0; bit < 8; ++bit) crc = static_cast<u16>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
            entry[i] = crc;
        }
    }
};
constexpr Crc16Table kCrc16;

}  // namespace

void KzNetBuffer::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    KzNetObject::createProperty(list);
    list->add(P::group("NetBuffer-Common-Instance"));
    list->add(P::field("mBufferSize", P::ATTR_READONLY, this, &mBufferSize));
    list->add(P::field("mDataLength", P::ATTR_READONLY, this, &mDataLength));
    list->add(P::groupEnd());
}

void KzNetBuffer::attach(void* memory, u32 size) {
    mpData = static_cast<u8*>(memory);
    mBufferSize = memory ? size : 0;
    mDataLength = 0;
    if (mpData && size) std::memset(mpData, 0, size);
}

void KzNetBuffer::clear() {
    if (mpData && mBufferSize) std::memset(mpData, 0, mBufferSize);
}

void KzNetBuffer::attachFilled(void* memory, u32 size) {
    mpData = static_cast<u8*>(memory);
    mBufferSize = memory ? size : 0;
    mDataLength = mBufferSize;
}

s32 KzNetBuffer::copyTo(void* destination, u32 destinationSize) const {
    if (!mpData || !destination || destinationSize < mDataLength) return -1;
    if (mDataLength == 0) return 0;
    std::memcpy(destination, mpData, mDataLength);
    return static_cast<s32>(mDataLength);
}

s32 KzNetBuffer::copyFrom(const void* source, u32 n) {
    if (!mpData || !source || n > mBufferSize) return -1;
    if (n == 0) return 0;
    std::memmove(mpData, source, n);
    mDataLength = n;
    return static_cast<s32>(n);
}

s32 KzNetBuffer::assign(const KzNetBuffer& other) {
    if (!mpData || !other.mpData || other.mDataLength > mBufferSize) return -1;
    if (other.mDataLength == 0) return 0;
    std::memmove(mpData, other.mpData, other.mDataLength);
    mDataLength = other.mDataLength;
    return static_cast<s32>(mDataLength);
}

bool KzNetBuffer::equals(const KzNetBuffer& other) const {
    if (!mpData || !other.mpData || mDataLength != other.mDataLength) return false;
    return mDataLength == 0 || std::memcmp(mpData, other.mpData, mDataLength) == 0;
}

void KzNetBuffer::scramble(u8 seed, u32 offset, u32 count) {
    if (!mpData || offset >= mDataLength) return;
    // Local pointers: stores through a byte pointer could otherwise alias the
    // members and force a reload on every byte.
    u8* at = mpData + offset;
    u8* const end = at + (count < mDataLength - offset ? count : mDataLength - offset);
    for (; at < end; ++at) seed = *at ^= seed;
}

void KzNetBuffer::unscramble(u8 seed, u32 offset, u32 count) {
    if (!mpData || offset >= mDataLength) return;
    u8* at = mpData + offset;
    u8* const end = at + (count < mDataLength - offset ? count : mDataLength - offset);
    for (; at < end; ++at) {
        const u8 old = *at;
        *at = old ^ seed;
        seed = old;
    }
}

u16 KzNetBuffer::crc16(u32 count) const {
    u16 crc = 0xFFFF;
    if (!mpData) return crc;
    if (count > mDataLength) count = mDataLength;
    const u8* data = mpData;
    for (u32 i = 0; i < count; ++i) crc = static_cast<u16>((crc << 8) ^ kCrc16.entry[((crc >> 8) ^ data[i]) & 0xFF]);
    return crc;
}

void KzNetBuffer::putBytes(const void* data, u32 n) {
    if (n == 0) return;
    if (data) {
        std::memcpy(mpData + mDataLength, data, n);
    } else {
        std::memset(mpData + mDataLength, 0, n);
    }
    mDataLength += n;
}

bool KzNetBuffer::putU8(u8 v) {
    if (!fits(1)) return false;
    putBytes(&v, 1);
    return true;
}

bool KzNetBuffer::putBool(bool v) { return putU8(v ? 1 : 0); }

bool KzNetBuffer::putU16(u16 v) {
    if (!fits(2)) return false;
    const u8 b[2] = {static_cast<u8>(v >> 8), static_cast<u8>(v)};
    putBytes(b, 2);
    return true;
}

bool KzNetBuffer::putU32(u32 v) {
    if (!fits(4)) return false;
    const u8 b[4] = {static_cast<u8>(v >> 24), static_cast<u8>(v >> 16), static_cast<u8>(v >> 8), static_cast<u8>(v)};
    putBytes(b, 4);
    return true;
}

bool KzNetBuffer::putU64(u64 v) {
    if (!fits(8)) return false;
    u8 b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<u8>(v >> (56 - 8 * i));
    putBytes(b, 8);
    return true;
}

bool KzNetBuffer::putBlob(const void* data, u16 n) {
    if (!fits(2u + n)) return false;
    putU16(n);
    putBytes(data, n);
    return true;
}

bool KzNetBuffer::putBlock(const KzNetBuffer& source) {
    if (!fits(64)) return false;
    u8* at = mpData + mDataLength;
    std::memset(at, 0, 64);
    if (source.copyTo(at, 64) > 0) mDataLength += 64;
    return true;
}

void KzNetBuffer::consume(u32 n) {
    std::memmove(mpData, mpData + n, mDataLength - n);
    mDataLength -= n;
}

u32 KzNetBuffer::getU8(u8* out) {
    if (!mpData || mDataLength < 1) return 0;
    if (out) *out = mpData[0];
    consume(1);
    return 1;
}

u32 KzNetBuffer::getU16(u16* out) {
    if (!mpData || mDataLength < 2) return 0;
    if (out) *out = static_cast<u16>(mpData[0] << 8 | mpData[1]);
    consume(2);
    return 2;
}

u32 KzNetBuffer::getU32(u32* out) {
    if (!mpData || mDataLength < 4) return 0;
    if (out)
        *out = static_cast<u32>(mpData[0]) << 24 | static_cast<u32>(mpData[1]) << 16 |
               static_cast<u32>(mpData[2]) << 8 | mpData[3];
    consume(4);
    return 4;
}

u32 KzNetBuffer::getU64(u64* out) {
    if (!mpData || mDataLength < 8) return 0;
    if (out) {
        u64 v = 0;
        for (int i = 0; i < 8; ++i) v = v << 8 | mpData[i];
        *out = v;
    }
    consume(8);
    return 8;
}

u32 KzNetBuffer::getU32OrZero(u32* out) {
    const u32 taken = getU32(out);
    if (!taken && out) *out = 0;
    return taken;
}

u32 KzNetBuffer::getBool(bool* out) {
    u8 v = 0;
    const u32 taken = getU8(&v);
    if (out) *out = taken && v != 0;
    return taken;
}

u32 KzNetBuffer::getBlob(void* data, u16 capacity, u16* length) {
    if (length) *length = 0;
    u16 n = 0;
    if (!getU16(&n)) return 0;
    if (n > mDataLength || n > capacity) return 2;
    if (data && n) std::memcpy(data, mpData, n);
    if (length) *length = n;
    consume(n);
    return 2u + n;
}

u32 KzNetBuffer::getBlock(KzNetBuffer* target) {
    if (!mpData || !target || mDataLength < 64) return 0;
    if (target->copyFrom(mpData, 64) <= 0) return 0;
    consume(64);
    return 64;
}
