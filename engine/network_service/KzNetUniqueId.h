#pragma once
// KzNetUniqueId: the id of a member, a host or a store account: a buffer
// over 64 bytes of its own. Byte 0 is the kind (0 empty, 1-15 set), bytes
// 1-3 are zero, bytes 4-63 the value, zero-filled after its end. A set id is
// 64 bytes long.
//
// Kinds: 1 a host of the socket service (IPv4 address in network order, then
// the process id as a big-endian u32); 15 a store account or lobby (the
// store's 64-bit id, little-endian); 5 a 128-bit id kept in a converted byte
// order; 3 a text of up to 16 characters.
#include "engine/network_service/KzNetBuffer.h"

class KzNetUniqueId : public KzNetBuffer {
    KZ_DTI_DECLARE(KzNetUniqueId)
public:
    enum : u8 { KIND_EMPTY = 0, KIND_HOST = 1, KIND_TEXT = 3, KIND_GUID = 5, KIND_STORE = 15 };
    static constexpr u32 SIZE = 64;
    static constexpr u32 VALUE_MAX = 60;

    KzNetUniqueId();
    // A copy of a set id that fits; else empty.
    KzNetUniqueId(const KzNetUniqueId& other);
    KzNetUniqueId& operator=(const KzNetUniqueId& other);

    void createProperty(KzPropertyList* list) override;

    // Nothing for a null source, n of 0 or n above 60. Kind 5 keeps its value
    // only when n is 16 (a zero value otherwise).
    void set(u8 kind, const void* source, u32 n);
    // Copies n value bytes (kind 5 with n 16: in the order given to set).
    // Nothing for a null destination or n above 60.
    void get(void* destination, u32 n) const;
    // The id as text: kind 3 its characters, kind 5 32 hexadecimal digits,
    // any other the first 8 value bytes in stored order as 16 digits.
    void toText(char* out, u32 outSize) const;
    bool isSet() const { return getKind() >= 1 && getKind() <= 15; }
    u8 getKind() const { return mData[0]; }
    void assignIfSet(const KzNetUniqueId& other);
    // Ids of the same kind compared by the kind's rule; ids of kinds 3, 4, 6,
    // 7 and 9-14 are never equal.
    bool equals(const KzNetBuffer& other) const override;

    // A kind-15 id from a store id, and the store id back.
    void setStoreId(u64 id);
    u64 getStoreId() const;
    // An 8-byte value written big-endian (kind 1: address, then process id).
    void setBigEndian64(u8 kind, u64 value);

private:
    u8 mData[SIZE];
};
