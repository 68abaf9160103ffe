#pragma once
// KzNetHostLookup: resolves a host name to at most four IPv4 addresses with
// the platform's blocking host lookup. Failures are also the object's fatal
// error: 0x80020002 no host name, 0x80020031 the name does not resolve or has
// no IPv4 address.
#include "engine/network_service/KzNetObject.h"

class KzNetHostLookup : public KzNetObject {
public:
    static constexpr u32 NAME_SIZE = 512;
    static constexpr s32 ADDRESS_MAX = 4;
    enum : s32 {
        ERROR_NO_NAME = static_cast<s32>(0x80020002u),
        ERROR_NOT_RESOLVED = static_cast<s32>(0x80020031u),
    };

    explicit KzNetHostLookup(const char* name = nullptr);

    // Keeps at most 511 characters.
    void setHostName(const char* name);
    const char* getHostName() const { return mHostName; }

    // The number of addresses (1 to 4), or the error number.
    s32 resolve();
    // Address `index` in network order; nothing out of range.
    void getAddress(s32 index, u32* out) const;
    s32 getAddressCount() const { return mAddressCount; }

private:
    char mHostName[NAME_SIZE] = {};
    u8 mAddress[ADDRESS_MAX][4] = {};
    s32 mAddressCount = 0;
};
