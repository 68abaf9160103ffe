#include "engine/network_service/KzNetSessionMessage.h"

#include <cstring>

namespace {

u16 fold16(u16 hash, u16 value) {
    // A 16-bit FNV-style step: order-sensitive, the same on every peer.
    u32 h = (static_cast<u32>(hash) ^ value) * 0x0101u + 0x9E37u;
    h ^= h >> 7;
    return static_cast<u16>(h ^ (h >> 16));
}

void writeU16(u8* at, u16 v) {
    at[0] = static_cast<u8>(v >> 8);
    at[1] = static_cast<u8>(v);
}

u16 readU16(const u8* at) { return static_cast<u16>(at[0] << 8 | at[1]); }

}  // namespace

KzNetSessionMessage::Layout::Layout(u16 id, std::initializer_list<Field> fields, bool variable)
    : mId(id), mIsVariable(variable) {
    u32 size = HEADER_SIZE;
    u16 signature = fold16(0x5A17, id);
    for (const Field& field : fields) {
        if (mFieldNum >= FIELD_MAX) break;
        mField[mFieldNum++] = field;
        size += field.mWidth;
        signature = fold16(fold16(signature, field.mWidth), field.mCode);
    }
    signature = fold16(signature, variable ? 1 : 0);
    mFixedSize = static_cast<u16>(size);
    mSignature = signature;
}

u32 KzNetSessionMessage::protocolSignature(const Layout* const* layouts, u32 count) {
    u32 signature = 0x811C9DC5u;
    for (u32 i = 0; i < count; ++i) {
        if (!layouts[i]) continue;
        signature = (signature ^ layouts[i]->mId) * 0x01000193u;
        signature = (signature ^ layouts[i]->mSignature) * 0x01000193u;
    }
    return signature;
}

KzNetSessionMessage::KzNetSessionMessage() { mBody.setThreadSafe(false); }

void KzNetSessionMessage::begin(const Layout& layout) {
    mpLayout = &layout;
    mOverflow = false;
    std::memset(mBytes, 0, HEADER_SIZE);
    writeU16(mBytes + 4, layout.mId);
    writeU16(mBytes + 6, layout.mSignature);
    mBody.attach(mBytes + HEADER_SIZE, SIZE_MAX_ - HEADER_SIZE);
    mSize = 0;
}

bool KzNetSessionMessage::finish() {
    if (!mpLayout) return false;
    const u32 size = HEADER_SIZE + mBody.getDataLength();
    if (size < mpLayout->mFixedSize || (!mpLayout->mIsVariable && size != mpLayout->mFixedSize)) return false;
    mSize = size;
    writeU16(mBytes, static_cast<u16>(size));
    writeU16(mBytes + 2, 0);
    KzNetBuffer whole;
    whole.setThreadSafe(false);
    whole.attachFilled(mBytes, size);
    whole.scramble(seedOf(static_cast<u16>(size), mpLayout->mId, mpLayout->mSignature), HEADER_SIZE, size);
    writeU16(mBytes + 2, whole.crc16(size));
    return true;
}

const KzNetSessionMessage::Layout* KzNetSessionMessage::open(const Layout* const* layouts, u32 count,
                                                             const void* bytes, u32 length) {
    mpLayout = nullptr;
    mSize = 0;
    mBody.attachFilled(mBytes, 0);
    if (!bytes || length < HEADER_SIZE || length > SIZE_MAX_) return nullptr;
    std::memcpy(mBytes, bytes, length);
    const u16 size = readU16(mBytes);
    const u16 check = readU16(mBytes + 2);
    const u16 id = readU16(mBytes + 4);
    const u16 signature = readU16(mBytes + 6);
    if (size != length) return nullptr;
    writeU16(mBytes + 2, 0);
    KzNetBuffer whole;
    whole.setThreadSafe(false);
    whole.attachFilled(mBytes, length);
    if (whole.crc16(length) != check) return nullptr;
    const Layout* layout = nullptr;
    for (u32 i = 0; i < count && !layout; ++i)
        if (layouts[i] && layouts[i]->mId == id) layout = layouts[i];
    if (!layout || signature != layout->mSignature) return nullptr;
    if (layout->mIsVariable ? size < layout->mFixedSize : size != layout->mFixedSize) return nullptr;
    whole.unscramble(seedOf(size, id, signature), HEADER_SIZE, length);
    mpLayout = layout;
    mSize = length;
    mBody.attachFilled(mBytes + HEADER_SIZE, length - HEADER_SIZE);
    return layout;
}

// ---- reading a body ----

u8 KzNetSessionMessage::Reader::u8v() {
    u8 v = 0;
    if (!body.getU8(&v)) ok = false;
    return v;
}

bool KzNetSessionMessage::Reader::boolean() {
    bool v = false;
    if (!body.getBool(&v)) ok = false;
    return v;
}

u32 KzNetSessionMessage::Reader::u32v() {
    u32 v = 0;
    if (!body.getU32(&v)) ok = false;
    return v;
}

u64 KzNetSessionMessage::Reader::u64v() {
    u64 v = 0;
    if (!body.getU64(&v)) ok = false;
    return v;
}

void KzNetSessionMessage::Reader::id(KzNetUniqueId* out) {
    if (!body.getBlock(out)) ok = false;
}

void KzNetSessionMessage::Reader::bytes(u8* out, u16 size) {
    if (upTo(out, size) != size) ok = false;
}

u16 KzNetSessionMessage::Reader::upTo(u8* out, u16 capacity) {
    u16 n = 0;
    if (!body.getBlob(out, capacity, &n)) ok = false;
    return n;
}
