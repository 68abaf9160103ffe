#include "engine/network/nNetworkPacket.h"

#include "engine/core/KzStream.h"

namespace nNetwork {

PacketWriter::PacketWriter(KzStream* stream) : mpStream(stream) {}

PacketWriter::~PacketWriter() { finish(); }

bool PacketWriter::put(const u8* bytes, u32 n) {
    if (mOverflow || !mpStream) {
        mOverflow = true;
        return false;
    }
    if (static_cast<u64>(mpStream->tell()) + n > mpStream->getSize()) {
        mOverflow = true;
        return false;
    }
    if (mpStream->write(bytes, n) != n) {
        mOverflow = true;
        return false;
    }
    return true;
}

void PacketWriter::write8(u8 v) { put(&v, 1); }

void PacketWriter::write16(u16 v) {
    const u8 bytes[2] = {static_cast<u8>(v >> 8), static_cast<u8>(v)};
    put(bytes, 2);
}

void PacketWriter::write32(u32 v) {
    const u8 bytes[4] = {static_cast<u8>(v >> 24), static_cast<u8>(v >> 16), static_cast<u8>(v >> 8), static_cast<u8>(v)};
    put(bytes, 4);
}

void PacketWriter::writeVarUInt(u32 v) {
    u8 bytes[5];
    u32 n = 0;
    while (v >= 0x80) {
        bytes[n++] = static_cast<u8>(v | 0x80);
        v >>= 7;
    }
    bytes[n++] = static_cast<u8>(v);
    put(bytes, n);
}

void PacketWriter::writeBits(u32 value, u32 n) { writeBits64(value, n > 32 ? 32 : n); }

void PacketWriter::writeBits64(u64 value, u32 n) {
    if (n > 64) n = 64;
    for (u32 i = 0; i < n; ++i) {
        mPending = static_cast<u8>(mPending | (((value >> i) & 1) << mBitCount));
        if (++mBitCount == 8) {
            put(&mPending, 1);
            mPending = 0;
            mBitCount = 0;
        }
    }
}

void PacketWriter::flushBits() {
    if (mBitCount) put(&mPending, 1);
    mPending = 0;
    mBitCount = 0;
}

PacketReader::PacketReader(KzStream* stream) : mpStream(stream) {}

u8 PacketReader::take() {
    u8 v = 0;
    if (!mpStream || mpStream->read(&v, 1) != 1) {
        mError = true;
        return 0;
    }
    return v;
}

u8 PacketReader::read8() { return take(); }

u16 PacketReader::read16() {
    const u16 high = take();
    return static_cast<u16>(high << 8 | take());
}

u32 PacketReader::read32() {
    u32 v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | take();
    return v;
}

u32 PacketReader::readVarUInt() {
    u32 sum = 0, shift = 0;
    for (u32 count = 1;; ++count) {
        const bool before = mError;
        const u8 byte = take();
        if (mError && !before) return sum;  // ends at the first missing byte
        sum |= static_cast<u32>(byte & 0x7F) << shift;
        if (!(byte & 0x80)) return sum;
        if (count == VAR_UINT_MAX_BYTES) {
            mError = true;
            return sum;
        }
        shift += 7;
    }
}

u32 PacketReader::readBits(u32 n) { return static_cast<u32>(readBits64(n > 32 ? 32 : n)); }

u64 PacketReader::readBits64(u32 n) {
    if (n > 64) n = 64;
    u64 v = 0;
    for (u32 i = 0; i < n; ++i) {
        if (mBitPosition >= 8) {
            mCurrent = take();
            mBitPosition = 0;
        }
        v |= static_cast<u64>((mCurrent >> mBitPosition) & 1) << i;
        ++mBitPosition;
    }
    return v;
}

}  // namespace nNetwork
