#include "engine/network_service/KzNetUniqueId.h"

#include <cstdio>
#include <cstring>

#include "engine/core/KzPropertyList.h"
#include "engine/network_service/KzNetByteOrder.h"

KZ_DTI_DEFINE(KzNetUniqueId, KzNetObject, 0, 0);

namespace {

// Kind 5's stored order: bytes 0-7 reversed, then 8-11 reversed, then 12-15
// reversed. The conversion is its own inverse.
void convertGuid(const u8* in, u8* out) {
    for (int i = 0; i < 8; ++i) out[i] = in[7 - i];
    for (int i = 0; i < 4; ++i) out[8 + i] = in[11 - i];
    for (int i = 0; i < 4; ++i) out[12 + i] = in[15 - i];
}

}  // namespace

KzNetUniqueId::KzNetUniqueId() { attach(mData, SIZE); }

KzNetUniqueId::KzNetUniqueId(const KzNetUniqueId& other) : KzNetUniqueId() {
    if (other.isSet()) assign(other);
}

KzNetUniqueId& KzNetUniqueId::operator=(const KzNetUniqueId& other) {
    if (this == &other) return *this;
    std::memset(mData, 0, SIZE);
    mDataLength = 0;
    if (other.isSet()) assign(other);
    return *this;
}

void KzNetUniqueId::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    KzNetBuffer::createProperty(list);
    list->add(P::array("mData", P::ATTR_ARRAY, this, mData, SIZE));
}

void KzNetUniqueId::set(u8 kind, const void* source, u32 n) {
    if (!source || n == 0 || n > VALUE_MAX) return;
    std::memset(mData, 0, SIZE);
    mData[0] = kind;
    if (kind == KIND_GUID) {
        if (n == 16) convertGuid(static_cast<const u8*>(source), mData + 4);
    } else {
        std::memcpy(mData + 4, source, n);
    }
    mDataLength = SIZE;
}

void KzNetUniqueId::get(void* destination, u32 n) const {
    if (!destination || n > VALUE_MAX) return;
    if (getKind() == KIND_GUID && n == 16) {
        convertGuid(mData + 4, static_cast<u8*>(destination));
    } else {
        std::memcpy(destination, mData + 4, n);
    }
}

void KzNetUniqueId::toText(char* out, u32 outSize) const {
    if (!out || outSize == 0) return;
    const u8* v = mData + 4;
    if (getKind() == KIND_TEXT) {
        u32 n = 0;
        while (n < 16 && n + 1 < outSize && v[n]) {
            out[n] = static_cast<char>(v[n]);
            ++n;
        }
        out[n] = '\0';
    } else if (getKind() == KIND_GUID) {
        std::snprintf(out, outSize, "%08X%08X%08X%08X", getBig32(v), getBig32(v + 4), getBig32(v + 8),
                      getBig32(v + 12));
    } else {
        const unsigned long long value = static_cast<unsigned long long>(getBig32(v)) << 32 | getBig32(v + 4);
        std::snprintf(out, outSize < 64 ? outSize : 64, "%016llX", value);
    }
}

void KzNetUniqueId::assignIfSet(const KzNetUniqueId& other) {
    if (other.isSet()) assign(other);
}

bool KzNetUniqueId::equals(const KzNetBuffer& other) const {
    // Any 64-byte buffer reads as an id.
    if (other.getDataLength() != SIZE || mDataLength != SIZE || !other.getData()) return false;
    const u8* theirs = other.getData();
    const u8 kind = getKind();
    if (kind == 0 || kind > 15 || theirs[0] != kind) return false;
    switch (kind) {
        case 1:
        case 2:
        case 8:
        case KIND_STORE:
            return std::memcmp(mData, theirs, SIZE) == 0;
        case KIND_GUID: {
            u8 a[16], b[16];
            convertGuid(mData + 4, a);
            convertGuid(theirs + 4, b);
            u32 wa[4], wb[4];
            std::memcpy(wa, a, 16);
            std::memcpy(wb, b, 16);
            if (wa[2] == wb[2] && wa[2] != 0) return true;
            if (wa[2] == 0 && wb[2] == 0 && (wa[0] != 0 || wa[1] != 0) && wa[0] == wb[0] && wa[1] == wb[1]) return true;
            return wa[3] == wb[3] && wa[3] != 0;
        }
        default:
            return false;
    }
}

void KzNetUniqueId::setStoreId(u64 id) {
    u8 bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<u8>(id >> (8 * i));
    set(KIND_STORE, bytes, 8);
}

u64 KzNetUniqueId::getStoreId() const {
    u64 id = 0;
    for (int i = 7; i >= 0; --i) id = id << 8 | mData[4 + i];
    return id;
}

void KzNetUniqueId::setBigEndian64(u8 kind, u64 value) {
    u8 bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<u8>(value >> (56 - 8 * i));
    set(kind, bytes, 8);
}
