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

#include <cerrno>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

namespace winsock::posix {

namespace {

thread_local int tError = 0;

int mapErrno(int e) {
    switch (e) {
        case EWOULDBLOCK: return 10035;
        case EINPROGRESS: return 10035;  // a non-blocking connect under way
        case EALREADY: return 10037;
        case ENOTSOCK: case EBADF: return 10038;
        case EMSGSIZE: return 10040;
        case EINVAL: return 10022;
        case EACCES: return 10013;
        case EADDRINUSE: return 10048;
        case EADDRNOTAVAIL: return 10049;
        case ENETUNREACH: return 10051;
        case ECONNRESET: return 10054;
        case ENOBUFS: return 10055;
        case EISCONN: return 10056;
        case ENOTCONN: return 10057;
        case EPIPE: case ESHUTDOWN: return 10058;
        case ETIMEDOUT: return 10060;
        case ECONNREFUSED: return 10061;
        case EHOSTUNREACH: return 10065;
        default: return 10022;
    }
}

int fail() {
    tError = mapErrno(errno);
    return -1;
}

sockaddr_in addressOf(std::uint32_t address, std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = address;
    a.sin_port = port;
    return a;
}

}  // namespace

int errorCode() { return tError; }

int socketOpen(bool datagram) {
    const int fd = ::socket(AF_INET, (datagram ? SOCK_DGRAM : SOCK_STREAM) | SOCK_CLOEXEC, 0);
    return fd < 0 ? fail() : fd;
}

int socketClose(int fd) { return ::close(fd) == 0 ? 0 : fail(); }

int socketNonBlocking(int fd, bool on) {
    const int flags = ::fcntl(fd, F_GETFL, 0);
    if (flags < 0) return fail();
    return ::fcntl(fd, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) == 0 ? 0 : fail();
}

int socketSetOption(int fd, int level, int name, int value) {
    int osLevel, osName;
    if (level == 0xFFFF) {
        osLevel = SOL_SOCKET;
        switch (name) {
            case 0x0004: osName = SO_REUSEADDR; break;
            case 0x0020: osName = SO_BROADCAST; break;
            case 0x1001: osName = SO_SNDBUF; break;
            case 0x1002: osName = SO_RCVBUF; break;
            default: tError = 10042; return -1;  // WSAENOPROTOOPT
        }
    } else if (level == 6 && name == 1) {
        osLevel = IPPROTO_TCP;
        osName = TCP_NODELAY;
    } else {
        tError = 10042;
        return -1;
    }
    return ::setsockopt(fd, osLevel, osName, &value, sizeof(value)) == 0 ? 0 : fail();
}

int socketPendingError(int fd, int* error) {
    int value = 0;
    socklen_t length = sizeof(value);
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &value, &length) != 0) return fail();
    *error = value ? mapErrno(value) : 0;
    return 0;
}

int socketBind(int fd, std::uint32_t address, std::uint16_t port) {
    const sockaddr_in a = addressOf(address, port);
    return ::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof(a)) == 0 ? 0 : fail();
}

int socketListen(int fd, int backlog) { return ::listen(fd, backlog) == 0 ? 0 : fail(); }

int socketAccept(int fd, std::uint32_t* address, std::uint16_t* port) {
    sockaddr_in a{};
    socklen_t length = sizeof(a);
    const int made = ::accept4(fd, reinterpret_cast<sockaddr*>(&a), &length, SOCK_CLOEXEC);
    if (made < 0) return fail();
    if (address) *address = a.sin_addr.s_addr;
    if (port) *port = a.sin_port;
    return made;
}

int socketConnect(int fd, std::uint32_t address, std::uint16_t port) {
    const sockaddr_in a = addressOf(address, port);
    return ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof(a)) == 0 ? 0 : fail();
}

int socketName(int fd, std::uint32_t* address, std::uint16_t* port) {
    sockaddr_in a{};
    socklen_t length = sizeof(a);
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) != 0) return fail();
    if (address) *address = a.sin_addr.s_addr;
    if (port) *port = a.sin_port;
    return 0;
}

long socketSend(int fd, const void* data, std::size_t n) {
    const ssize_t sent = ::send(fd, data, n, MSG_NOSIGNAL);
    return sent < 0 ? fail() : static_cast<long>(sent);
}

long socketRecv(int fd, void* data, std::size_t n) {
    const ssize_t got = ::recv(fd, data, n, 0);
    return got < 0 ? fail() : static_cast<long>(got);
}

long socketSendTo(int fd, const void* data, std::size_t n, std::uint32_t address, std::uint16_t port) {
    const sockaddr_in a = addressOf(address, port);
    const ssize_t sent = ::sendto(fd, data, n, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&a), sizeof(a));
    return sent < 0 ? fail() : static_cast<long>(sent);
}

long socketRecvFrom(int fd, void* data, std::size_t n, std::uint32_t* address, std::uint16_t* port, bool* truncated) {
    sockaddr_in a{};
    socklen_t length = sizeof(a);
    const ssize_t got = ::recvfrom(fd, data, n, MSG_TRUNC, reinterpret_cast<sockaddr*>(&a), &length);
    if (got < 0) return fail();
    if (address) *address = a.sin_addr.s_addr;
    if (port) *port = a.sin_port;
    *truncated = static_cast<std::size_t>(got) > n;
    return static_cast<long>(static_cast<std::size_t>(got) > n ? n : static_cast<std::size_t>(got));
}

int socketPoll(const int* fds, int count, bool* readable, bool* writable, bool* failed, int timeoutMs) {
    std::vector<pollfd> list(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) list[i] = {fds[i], POLLIN | POLLOUT, 0};
    const int n = ::poll(list.data(), list.size(), timeoutMs);
    if (n < 0) return fail();
    int ready = 0;
    for (int i = 0; i < count; ++i) {
        readable[i] = (list[i].revents & (POLLIN | POLLHUP)) != 0;
        writable[i] = (list[i].revents & POLLOUT) != 0;
        failed[i] = (list[i].revents & (POLLERR | POLLNVAL)) != 0;
        ready += readable[i] || writable[i] || failed[i];
    }
    return ready;
}

}  // namespace winsock::posix
