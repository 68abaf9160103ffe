#include "platform/winsock/Posix.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netpacket/packet.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

namespace winsock::posix {

std::vector<Interface> interfaces() {
    std::vector<Interface> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return out;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !(a->ifa_flags & IFF_UP)) continue;
        Interface i{};
        i.index = if_nametoindex(a->ifa_name);
        i.name = a->ifa_name;
        i.address = reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr;
        i.loopback = (a->ifa_flags & IFF_LOOPBACK) != 0;
        i.running = (a->ifa_flags & IFF_RUNNING) != 0;
        out.push_back(i);
    }
    // The hardware addresses come with the link-layer entries of the same names.
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_PACKET) continue;
        const auto* ll = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
        for (Interface& i : out) {
            if (i.name != a->ifa_name) continue;
            const unsigned n = std::min<unsigned>(ll->sll_halen, 8);
            i.physical.assign(ll->sll_addr, ll->sll_addr + n);
        }
    }
    freeifaddrs(list);
    return out;
}

bool interfaceRunning(unsigned index, bool* exists) {
    *exists = false;
    bool running = false;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (if_nametoindex(a->ifa_name) != index) continue;
        *exists = true;
        running = running || ((a->ifa_flags & IFF_UP) && (a->ifa_flags & IFF_RUNNING));
    }
    freeifaddrs(list);
    return running;
}

std::vector<std::uint32_t> resolve(const char* name) {
    std::vector<std::uint32_t> out;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* answer = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &answer) != 0) return out;
    for (addrinfo* a = answer; a; a = a->ai_next) {
        if (a->ai_family != AF_INET || a->ai_addrlen < sizeof(sockaddr_in)) continue;
        const std::uint32_t address = reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
        if (std::find(out.begin(), out.end(), address) == out.end()) out.push_back(address);
    }
    freeaddrinfo(answer);
    return out;
}

}  // namespace winsock::posix
