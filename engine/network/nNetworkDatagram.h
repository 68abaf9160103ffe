#pragma once
// The peer datagram: what the transport hands the peer link. One datagram
// goes to one physical peer and carries several frames, each a header and
// two sections (the delivery protocol's body in the first; the second stays
// empty here):
//
//   check word (u32 BE, keyed check over the rest) | frames | 0..7 padding
//
// The padded datagram, check word included, is scrambled. A receiver
// descrambles, verifies the check word and reads frames while more than 7
// bytes remain, so padding is never taken for a frame.
//
// Frame header (big-endian):
//   flags      bits 0-1 protocol slot; 0x08 sender by full id; 0x10
//              destination by full id; 0x20 heard from the destination
//              within 2 s; 0x40 / 0x80 bit 8 of section 1 / 2's length
//   hops       high nibble hop count, low nibble hops remaining
//   len1, len2 low 8 bits of the section lengths
//   sequence   u32
//   sender     id length n (0..64) and n bytes, or a u32 key
//   dest       id length m and m bytes, or a u32 key
//   hop list   one member index per hop
//
// The keyed check is a CRC-32 (IEEE 802.3) in two passes over a 64-byte key
// block, like a keyed hash: inner over (key ^ 0x36.. | data), outer over
// (key ^ 0x5C.. | inner). The scramble is a running XOR whose 4-byte state
// is fed back with each scrambled byte. Both are the same on every peer.
#include "engine/core/KzStream.h"
#include "engine/network_service/KzNetUniqueId.h"

namespace nNetwork {

class Route;
class Session;

namespace Datagram {
constexpr u32 KEY_SIZE = 64;
constexpr u32 CHECK_SIZE = 4;
constexpr u32 PAD_RESERVE = 7;
constexpr u32 SCRAMBLE_START = 0x9E3779B9u;
// The key block every peer of this system holds unless configured otherwise.
const u8* defaultKeyBlock();
// The key block of the settings: "DatagramKey" in section "Network", 128 hex
// digits; the default block when the key is missing or not 64 bytes of hex.
void configuredKeyBlock(u8 out[KEY_SIZE]);
u32 keyedCheck(const u8* key, const u8* data, u32 length);
void scramble(u8* data, u32 length);
void descramble(u8* data, u32 length);
}  // namespace Datagram

// Assembles one datagram in two fixed streams.
class SendBuilder {
public:
    static constexpr u32 STREAM_SIZE = 768;

    SendBuilder();
    SendBuilder(const SendBuilder&) = delete;
    SendBuilder& operator=(const SendBuilder&) = delete;

    // Both streams empty; the check word's 4 bytes reserved.
    void begin(u32 limit);
    s32 spaceLeft() const;
    u32 usedBytes() const;
    void mark();
    u32 section1Length() const;
    u32 section2Length() const;
    // Pads, checks, scrambles and lays the datagram out; its length.
    u32 finish(const u8* key, u32 padding);
    void end();

    KzMemoryStream& first() { return mFirst; }
    KzMemoryStream& second() { return mSecond; }
    u32 firstLength() { return mFirst.tell(); }
    const u8* data() const { return mOut; }
    u32 length() const { return mOutLength; }

private:
    u8 mFirstBytes[STREAM_SIZE];
    u8 mSecondBytes[STREAM_SIZE];
    KzMemoryStream mFirst;
    KzMemoryStream mSecond;
    u8 mOut[STREAM_SIZE * 2];
    u32 mOutLength = 0;
    u32 mLimit = 0;
    u32 mMark1 = 0;
    u32 mMark2 = 0;
};

// Takes a received datagram apart. Reads past the end fail the stream: the
// values read are then zero and every later read fails too.
class ReceiveBuilder {
public:
    static constexpr u32 DATAGRAM_MAX = 1536;

    // False (and nothing to read) for a datagram longer than DATAGRAM_MAX.
    bool begin(const void* bytes, u32 length);
    // Descrambles and verifies the check word; false when it does not match.
    bool unpack(const u8* key);
    u32 remaining() const { return mFailed ? 0 : mEnd - mPosition; }
    bool isFailed() const { return mFailed; }
    u32 position() const { return mPosition; }
    // Reads stop at `end` (a section's end; at most the datagram's length).
    void setEnd(u32 end) { mEnd = end < mLength ? end : mLength; }
    void clearEnd() { mEnd = mLength; }
    // Goes on reading at `position` (within the datagram) after whatever a
    // section's reader did; false when the position lies beyond the end.
    bool resume(u32 position);
    bool read(void* out, u32 n);
    bool skip(u32 n);
    u8 read8();
    u16 read16();
    u32 read32();
    void fail() { mFailed = true; }

private:
    u8 mBytes[DATAGRAM_MAX];
    u32 mLength = 0;
    u32 mEnd = 0;
    u32 mPosition = 0;
    bool mFailed = true;
};

// The header of one frame.
struct FrameHeader {
    enum : u8 {
        FLAG_SLOT = 0x03,
        FLAG_SENDER_ID = 0x08,
        FLAG_DEST_ID = 0x10,
        FLAG_HEARD = 0x20,
        FLAG_LENGTH1_HIGH = 0x40,
        FLAG_LENGTH2_HIGH = 0x80,
    };
    static constexpr u32 HOP_MAX = 15;
    static constexpr u32 MEMBER_MAX = 16;

    u8 mFlags = 0;
    u8 mHopCount = 0;
    u8 mHopsLeft = 0;
    u32 mLength1 = 0;
    u32 mLength2 = 0;
    u32 mSequence = 0;
    u32 mSenderKey = 0;
    u32 mDestKey = 0;
    u8 mSenderIdLength = 0;
    u8 mDestIdLength = 0;
    u8 mSenderId[KzNetUniqueId::SIZE] = {};
    u8 mDestId[KzNetUniqueId::SIZE] = {};
    u8 mHop[HOP_MAX] = {};
    u32 mPosition = 0;

    // Fills the header for a frame to `route` of `session`.
    void build(const Route& route, Session& session);
    void setSlot(u32 slot) { mFlags = static_cast<u8>((mFlags & ~FLAG_SLOT) | (slot & FLAG_SLOT)); }
    u32 getSlot() const { return mFlags & FLAG_SLOT; }
    void setSenderId(const KzNetUniqueId& id);
    void setDestId(const KzNetUniqueId& id);
    void getSenderId(KzNetUniqueId* out) const;
    void getDestId(KzNetUniqueId* out) const;
    // Section lengths up to 511 (bit 8 goes into the flags).
    void setLengths(u32 length1, u32 length2);
    u32 size() const;
    // Skips the header's length in the stream and remembers where.
    bool reserve(KzMemoryStream& stream);
    // Writes it at the remembered place and returns to the end; nothing
    // (false) when both sections are empty.
    bool write(KzMemoryStream& stream);
    // The whole header into a buffer; its length (0 when it does not fit).
    u32 writeTo(u8* out, u32 room) const;
    // False when the header runs past the end, an id is longer than 64
    // bytes, a hop names no member or more hops remain than there are.
    bool read(ReceiveBuilder& in);
    void reversedHops(u8* out) const;
};

}  // namespace nNetwork
