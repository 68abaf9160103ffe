#include "engine/network_service/KzNetHostLookup.h"

#include <cstring>

#include "platform/winsock/WinSock.h"

KzNetHostLookup::KzNetHostLookup(const char* name) { setHostName(name); }

void KzNetHostLookup::setHostName(const char* name) {
    std::memset(mHostName, 0, sizeof(mHostName));
    if (name) std::strncpy(mHostName, name, NAME_SIZE - 1);
}

s32 KzNetHostLookup::resolve() {
    if (mHostName[0] == '\0') {
        setFatal(ERROR_NO_NAME, 0, KZ_NET_NO_NATIVE);
        return ERROR_NO_NAME;
    }
    hostent* answer = gethostbyname(mHostName);
    mAddressCount = 0;
    // Only IPv4 answers fill the 4-byte slots.
    if (answer && answer->h_addrtype == AF_INET_WS && answer->h_length == 4 && answer->h_addr_list) {
        for (char** at = answer->h_addr_list; *at && mAddressCount < ADDRESS_MAX; ++at)
            std::memcpy(mAddress[mAddressCount++], *at, 4);
    }
    if (mAddressCount == 0) {
        setFatal(ERROR_NOT_RESOLVED, 0, KZ_NET_NO_NATIVE);
        return ERROR_NOT_RESOLVED;
    }
    return mAddressCount;
}

void KzNetHostLookup::getAddress(s32 index, u32* out) const {
    if (!out || index < 0 || index >= mAddressCount) return;
    std::memcpy(out, mAddress[index], 4);
}
