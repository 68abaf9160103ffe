#include "engine/network/nNetworkDatagram.h"

#include <cstring>

#include "engine/core/KzCrc.h"
#include "engine/core/KzRegistry.h"
#include "engine/network_service/KzNetByteOrder.h"
#include "engine/network/nNetworkRoute.h"
#include "engine/network/nNetworkSession.h"
#include "engine/network/nNetworkSessionDatabase.h"

namespace nNetwork {

namespace Datagram {

const u8* defaultKeyBlock() {
    static const u8 kKey[KEY_SIZE] = {
        0x51, 0x75, 0x65, 0x6E, 0x76, 0x61, 0x72, 0x2D, 0x70, 0x65, 0x65, 0x72, 0x2D, 0x64, 0x61, 0x74,
        0x61, 0x67, 0x72, 0x61, 0x6D, 0x2D, 0x6B, 0x65, 0x79, 0x2D, 0x62, 0x6C, 0x6F, 0x63, 0x6B, 0x00,
        0x3A, 0x91, 0xC4, 0x07, 0x6E, 0xB2, 0x58, 0xE3, 0x1F, 0xA6, 0x7D, 0x24, 0xC9, 0x02, 0x8B, 0x5F,
        0xD0, 0x36, 0x4A, 0xF7, 0x13, 0x9C, 0x65, 0xBE, 0x29, 0x80, 0xE4, 0x47, 0x1B, 0xDA, 0x72, 0x0C,
    };
    return kKey;
}

void configuredKeyBlock(u8 out[KEY_SIZE]) {
    std::memcpy(out, defaultKeyBlock(), KEY_SIZE);
    const KzString text = KzRegistry::instance().readString("Network", "DatagramKey", "");
    const char* hex = text.c_str();
    if (std::strlen(hex) != KEY_SIZE * 2) return;
    u8 key[KEY_SIZE];
    for (u32 i = 0; i < KEY_SIZE * 2; ++i) {
        const char c = hex[i];
        u32 v;
        if (c >= '0' && c <= '9') {
            v = static_cast<u32>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            v = static_cast<u32>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            v = static_cast<u32>(c - 'A' + 10);
        } else {
            return;
        }
        key[i / 2] = static_cast<u8>(i % 2 ? (key[i / 2] << 4) | v : v);
    }
    std::memcpy(out, key, KEY_SIZE);
}

u32 keyedCheck(const u8* key, const u8* data, u32 length) {
    u8 pad[KEY_SIZE];
    for (u32 i = 0; i < KEY_SIZE; ++i) pad[i] = static_cast<u8>(key[i] ^ 0x36);
    u32 inner = crc32Bytes(pad, KEY_SIZE, 0xFFFFFFFFu);
    if (length) inner = crc32Bytes(data, length, inner);
    inner = ~inner;
    const u8 innerBytes[4] = {static_cast<u8>(inner >> 24), static_cast<u8>(inner >> 16), static_cast<u8>(inner >> 8),
                              static_cast<u8>(inner)};
    for (u32 i = 0; i < KEY_SIZE; ++i) pad[i] = static_cast<u8>(key[i] ^ 0x5C);
    u32 outer = crc32Bytes(pad, KEY_SIZE, 0xFFFFFFFFu);
    outer = crc32Bytes(innerBytes, 4, outer);
    return ~outer;
}

namespace {
u8 scrambleByte(u32 state) { return static_cast<u8>((state ^ (state >> 13) ^ (state >> 24)) & 0xFF); }
u32 feed(u32 state, u8 scrambled) { return (state * 0x01000193u) ^ scrambled ^ (state >> 17); }
}  // namespace

void scramble(u8* data, u32 length) {
    u32 state = SCRAMBLE_START;
    for (u32 i = 0; i < length; ++i) {
        data[i] = static_cast<u8>(data[i] ^ scrambleByte(state));
        state = feed(state, data[i]);
    }
}

void descramble(u8* data, u32 length) {
    u32 state = SCRAMBLE_START;
    for (u32 i = 0; i < length; ++i) {
        const u8 scrambled = data[i];
        data[i] = static_cast<u8>(scrambled ^ scrambleByte(state));
        state = feed(state, scrambled);
    }
}

}  // namespace Datagram

// ---- send builder ----

SendBuilder::SendBuilder()
    : mFirst(mFirstBytes, STREAM_SIZE, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_READ),
      mSecond(mSecondBytes, STREAM_SIZE, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_READ) {}

void SendBuilder::begin(u32 limit) {
    mLimit = limit < STREAM_SIZE ? limit : STREAM_SIZE;
    mFirst.seek(0, KzStream::FROM_BEGIN);
    mSecond.seek(0, KzStream::FROM_BEGIN);
    std::memset(mFirstBytes, 0, Datagram::CHECK_SIZE);
    mFirst.seek(Datagram::CHECK_SIZE, KzStream::FROM_BEGIN);
    mMark1 = mFirst.tell();
    mMark2 = 0;
    mOutLength = 0;
}

s32 SendBuilder::spaceLeft() const {
    auto* self = const_cast<SendBuilder*>(this);
    return static_cast<s32>(mLimit) - static_cast<s32>(self->mFirst.tell()) - static_cast<s32>(self->mSecond.tell()) -
           static_cast<s32>(Datagram::PAD_RESERVE);
}

u32 SendBuilder::usedBytes() const {
    auto* self = const_cast<SendBuilder*>(this);
    return self->mFirst.tell() + self->mSecond.tell() + Datagram::PAD_RESERVE;
}

void SendBuilder::mark() {
    mMark1 = mFirst.tell();
    mMark2 = mSecond.tell();
}

u32 SendBuilder::section1Length() const { return const_cast<SendBuilder*>(this)->mFirst.tell() - mMark1; }
u32 SendBuilder::section2Length() const { return const_cast<SendBuilder*>(this)->mSecond.tell() - mMark2; }

u32 SendBuilder::finish(const u8* key, u32 padding) {
    u32 length1 = mFirst.tell();
    std::memcpy(mOut, mFirstBytes, length1);
    for (u32 j = 0; length1 % 8 != 0; ++j) mOut[length1++] = static_cast<u8>(padding >> (8 * (j % 4)));
    const u32 length2 = mSecond.tell();
    std::memcpy(mOut + length1, mSecondBytes, length2);
    mOutLength = length1 + length2;
    const u32 check = Datagram::keyedCheck(key ? key : Datagram::defaultKeyBlock(), mOut + Datagram::CHECK_SIZE,
                                           mOutLength - Datagram::CHECK_SIZE);
    mOut[0] = static_cast<u8>(check >> 24);
    mOut[1] = static_cast<u8>(check >> 16);
    mOut[2] = static_cast<u8>(check >> 8);
    mOut[3] = static_cast<u8>(check);
    Datagram::scramble(mOut, length1);
    return mOutLength;
}

void SendBuilder::end() {
    mFirst.seek(0, KzStream::FROM_BEGIN);
    mSecond.seek(0, KzStream::FROM_BEGIN);
    mLimit = 0;
}

// ---- receive builder ----

bool ReceiveBuilder::begin(const void* bytes, u32 length) {
    mPosition = 0;
    mLength = mEnd = 0;
    mFailed = true;
    if (!bytes || length > DATAGRAM_MAX) return false;
    std::memcpy(mBytes, bytes, length);
    mLength = mEnd = length;
    mFailed = false;
    return true;
}

bool ReceiveBuilder::unpack(const u8* key) {
    if (mFailed || mLength < Datagram::CHECK_SIZE) {
        mFailed = true;
        return false;
    }
    Datagram::descramble(mBytes, mLength);
    mPosition = 0;
    const u32 check = read32();
    const u32 computed = Datagram::keyedCheck(key ? key : Datagram::defaultKeyBlock(), mBytes + Datagram::CHECK_SIZE,
                                              mLength - Datagram::CHECK_SIZE);
    if (check != computed) {
        mFailed = true;
        return false;
    }
    return true;
}

bool ReceiveBuilder::resume(u32 position) {
    mEnd = mLength;
    if (position > mLength) {
        mFailed = true;
        return false;
    }
    mPosition = position;
    mFailed = false;
    return true;
}

bool ReceiveBuilder::read(void* out, u32 n) {
    if (mFailed || mPosition > mEnd || n > mEnd - mPosition) {
        mFailed = true;
        if (out && n) std::memset(out, 0, n);
        return false;
    }
    if (out && n) std::memcpy(out, mBytes + mPosition, n);
    mPosition += n;
    return true;
}

bool ReceiveBuilder::skip(u32 n) { return read(nullptr, n); }

u8 ReceiveBuilder::read8() {
    u8 v = 0;
    read(&v, 1);
    return v;
}

u16 ReceiveBuilder::read16() {
    u8 b[2] = {};
    read(b, 2);
    return static_cast<u16>((b[0] << 8) | b[1]);
}

u32 ReceiveBuilder::read32() {
    u8 b[4] = {};
    read(b, 4);
    return getBig32(b);
}

// ---- frame header ----

namespace {
// An id's block cut after its last non-zero byte.
u8 idLength(const u8* block) {
    u32 n = KzNetUniqueId::SIZE;
    while (n > 0 && block[n - 1] == 0) --n;
    return static_cast<u8>(n);
}

void idBlock(const KzNetUniqueId& id, u8* out) {
    std::memset(out, 0, KzNetUniqueId::SIZE);
    id.copyTo(out, KzNetUniqueId::SIZE);
}

void blockId(const u8* block, u8 length, KzNetUniqueId* out) {
    *out = KzNetUniqueId();
    if (length) out->copyFrom(block, KzNetUniqueId::SIZE);
}

}  // namespace

void FrameHeader::setSenderId(const KzNetUniqueId& id) {
    idBlock(id, mSenderId);
    mSenderIdLength = idLength(mSenderId);
    mFlags |= FLAG_SENDER_ID;
}

void FrameHeader::setDestId(const KzNetUniqueId& id) {
    idBlock(id, mDestId);
    mDestIdLength = idLength(mDestId);
    mFlags |= FLAG_DEST_ID;
}

void FrameHeader::getSenderId(KzNetUniqueId* out) const { blockId(mSenderId, mSenderIdLength, out); }
void FrameHeader::getDestId(KzNetUniqueId* out) const { blockId(mDestId, mDestIdLength, out); }

void FrameHeader::build(const Route& route, Session& session) {
    *this = FrameHeader();
    if (route.mRecvIdle < 2000) mFlags |= FLAG_HEARD;
    SessionDatabase* db = session.getDatabase();
    if (route.mEstablished && db) {
        mSenderKey = db->mSelfKey;
    } else {
        setSenderId(session.getOwnId());
    }
    if (route.mPeerKey != 0) {
        mDestKey = route.mPeerKey;
    } else {
        setDestId(route.mAddress);
    }
    const u32 hops = route.mForwardNum < HOP_MAX ? route.mForwardNum : HOP_MAX;
    mHopCount = mHopsLeft = static_cast<u8>(hops);
    for (u32 i = 0; i < hops; ++i) mHop[i] = static_cast<u8>(route.mForward[i]);
}

void FrameHeader::setLengths(u32 length1, u32 length2) {
    mLength1 = length1 & 0x1FF;
    mLength2 = length2 & 0x1FF;
    mFlags = static_cast<u8>(mFlags & ~(FLAG_LENGTH1_HIGH | FLAG_LENGTH2_HIGH));
    if (mLength1 >= 256) mFlags |= FLAG_LENGTH1_HIGH;
    if (mLength2 >= 256) mFlags |= FLAG_LENGTH2_HIGH;
}

u32 FrameHeader::size() const {
    return 8 + ((mFlags & FLAG_SENDER_ID) ? mSenderIdLength + 1u : 4u) +
           ((mFlags & FLAG_DEST_ID) ? mDestIdLength + 1u : 4u) + mHopCount;
}

u32 FrameHeader::writeTo(u8* out, u32 room) const {
    const u32 n = size();
    if (n > room) return 0;
    u8* p = out;
    *p++ = static_cast<u8>(mFlags & ~0x04);
    *p++ = static_cast<u8>((mHopCount << 4) | (mHopsLeft & 0x0F));
    *p++ = static_cast<u8>(mLength1);
    *p++ = static_cast<u8>(mLength2);
    putBig32(p, mSequence);
    p += 4;
    if (mFlags & FLAG_SENDER_ID) {
        *p++ = mSenderIdLength;
        std::memcpy(p, mSenderId, mSenderIdLength);
        p += mSenderIdLength;
    } else {
        putBig32(p, mSenderKey);
        p += 4;
    }
    if (mFlags & FLAG_DEST_ID) {
        *p++ = mDestIdLength;
        std::memcpy(p, mDestId, mDestIdLength);
        p += mDestIdLength;
    } else {
        putBig32(p, mDestKey);
        p += 4;
    }
    std::memcpy(p, mHop, mHopCount);
    return n;
}

bool FrameHeader::reserve(KzMemoryStream& stream) {
    const u32 n = size();
    const u32 at = stream.tell();
    if (at + n > stream.getSize()) return false;
    mPosition = at;
    stream.seek(static_cast<s32>(at + n), KzStream::FROM_BEGIN);
    return true;
}

bool FrameHeader::write(KzMemoryStream& stream) {
    const u32 end = stream.tell();
    if (mLength1 == 0 && mLength2 == 0) {
        // The reserved bytes go to the next frame.
        stream.seek(static_cast<s32>(mPosition), KzStream::FROM_BEGIN);
        return false;
    }
    u8 bytes[8 + 2 * (KzNetUniqueId::SIZE + 1) + HOP_MAX];
    const u32 n = writeTo(bytes, sizeof(bytes));
    stream.seek(static_cast<s32>(mPosition), KzStream::FROM_BEGIN);
    stream.write(bytes, n);
    stream.seek(static_cast<s32>(end), KzStream::FROM_BEGIN);
    return true;
}

bool FrameHeader::read(ReceiveBuilder& in) {
    const u8 flags = in.read8();
    const u8 hops = in.read8();
    mFlags = flags;
    mHopCount = static_cast<u8>(hops >> 4);
    mHopsLeft = static_cast<u8>(hops & 0x0F);
    mLength1 = in.read8() | ((flags & FLAG_LENGTH1_HIGH) ? 0x100u : 0u);
    mLength2 = in.read8() | ((flags & FLAG_LENGTH2_HIGH) ? 0x100u : 0u);
    mSequence = in.read32();
    std::memset(mSenderId, 0, sizeof(mSenderId));
    std::memset(mDestId, 0, sizeof(mDestId));
    mSenderIdLength = mDestIdLength = 0;
    mSenderKey = mDestKey = 0;
    if (flags & FLAG_SENDER_ID) {
        mSenderIdLength = in.read8();
        // An id block holds 64 bytes: a longer one is malformed.
        if (mSenderIdLength > KzNetUniqueId::SIZE) {
            in.fail();
        } else {
            in.read(mSenderId, mSenderIdLength);
        }
    } else {
        mSenderKey = in.read32();
    }
    if (flags & FLAG_DEST_ID) {
        mDestIdLength = in.read8();
        if (mDestIdLength > KzNetUniqueId::SIZE) {
            in.fail();
        } else {
            in.read(mDestId, mDestIdLength);
        }
    } else {
        mDestKey = in.read32();
    }
    in.read(mHop, mHopCount);
    // Hops are member indexes.
    for (u32 i = 0; i < mHopCount; ++i)
        if (mHop[i] >= MEMBER_MAX) in.fail();
    if (mHopsLeft > mHopCount) in.fail();
    if (in.isFailed()) {
        *this = FrameHeader();
        return false;
    }
    return true;
}

void FrameHeader::reversedHops(u8* out) const {
    for (u32 i = 0; i < mHopCount; ++i) out[i] = mHop[mHopCount - 1 - i];
}

}  // namespace nNetwork
