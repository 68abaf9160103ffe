#pragma once
// nNetwork::PacketWriter and PacketReader: the encodings every message body
// of the session layer shares, over a stream (usually a fixed memory stream).
// u16 and u32 big-endian; variable-length unsigned integers in 7-bit groups,
// lowest first (300 is AC 02); bit fields from bit 0 upward.
//
// A write that does not fit sets the overflow flag and drops that value and
// every later one, so a message is cut at a value boundary. A short read sets
// the error flag and reads the missing bytes as 0; callers check it after a
// message. Writers flush pending bits before whole values that follow them.
//
//   KzMemoryStream s(buffer, sizeof(buffer), KzMemoryStream::MODE_WRITE);
//   nNetwork::PacketWriter w(&s);
//   w.writeBits(1, 1); w.writeBits(0x1234, 16); w.finish();   // 69 24 00
#include "engine/core/KzTypes.h"

class KzStream;

namespace nNetwork {

class PacketWriter {
public:
    explicit PacketWriter(KzStream* stream);
    virtual ~PacketWriter();

    void write8(u8 v);
    void write16(u16 v);
    void write32(u32 v);
    void writeVarUInt(u32 v);
    void writeBits(u32 value, u32 n);
    void writeBits64(u64 value, u32 n);
    void flushBits();
    void finish() { flushBits(); }
    bool isOverflow() const { return mOverflow; }

private:
    bool put(const u8* bytes, u32 n);

    KzStream* mpStream;
    u32 mBitCount = 0;
    u8 mPending = 0;
    bool mOverflow = false;
};

class PacketReader {
public:
    // The longest variable integer: 5 bytes carry 32 bits.
    static constexpr u32 VAR_UINT_MAX_BYTES = 5;

    explicit PacketReader(KzStream* stream);
    virtual ~PacketReader() = default;

    u8 read8();
    u16 read16();
    u32 read32();
    // More than 5 bytes with the continuation bit set is malformed: the
    // error flag is set after the fifth.
    u32 readVarUInt();
    u32 readBits(u32 n);
    u64 readBits64(u32 n);
    bool isError() const { return mError; }

private:
    u8 take();

    KzStream* mpStream;
    u32 mBitPosition = 8;
    u8 mCurrent = 0;
    bool mError = false;
};

}  // namespace nNetwork
