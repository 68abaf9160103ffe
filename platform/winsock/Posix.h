#pragma once
// The machine facts the WinSock stand-in reads from the C library, kept apart
// so that the platform's own declarations never meet the C library's.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace winsock::posix {

struct Interface {
    unsigned index;
    std::string name;
    std::uint32_t address;  // IPv4, network order
    std::vector<std::uint8_t> physical;
    bool loopback;
    bool running;
};

// IPv4 interfaces that are up, in the order the system lists them.
std::vector<Interface> interfaces();
// Whether the interface with this index is up and running; false when absent.
bool interfaceRunning(unsigned index, bool* exists);
// IPv4 addresses of a host name (network order); empty when it does not resolve.
std::vector<std::uint32_t> resolve(const char* name);

}  // namespace winsock::posix

// ---- sockets (IPv4), the calls the WinSock stand-in makes ----
// Every call answers -1 on failure with the error already mapped to its
// WinSock number (errorCode()). Addresses are in network order, ports in
// network order as the platform's records carry them.
namespace winsock::posix {

int socketOpen(bool datagram);
int socketClose(int fd);
int socketNonBlocking(int fd, bool on);
// level 0xFFFF (the platform's socket level) or 6 (TCP); name as the
// platform numbers it (SO_REUSEADDR 4, SO_BROADCAST 0x20, SO_SNDBUF 0x1001,
// SO_RCVBUF 0x1002, TCP_NODELAY 1).
int socketSetOption(int fd, int level, int name, int value);
// SO_ERROR (0x1007): the pending error as a WinSock number.
int socketPendingError(int fd, int* error);
int socketBind(int fd, std::uint32_t address, std::uint16_t port);
int socketListen(int fd, int backlog);
int socketAccept(int fd, std::uint32_t* address, std::uint16_t* port);
int socketConnect(int fd, std::uint32_t address, std::uint16_t port);
int socketName(int fd, std::uint32_t* address, std::uint16_t* port);
long socketSend(int fd, const void* data, std::size_t n);
long socketRecv(int fd, void* data, std::size_t n);
long socketSendTo(int fd, const void* data, std::size_t n, std::uint32_t address, std::uint16_t port);
// A datagram longer than n is cut and *truncated is set.
long socketRecvFrom(int fd, void* data, std::size_t n, std::uint32_t* address, std::uint16_t* port, bool* truncated);
// Zero-timeout readiness of the sockets; answers the number ready.
int socketPoll(const int* fds, int count, bool* readable, bool* writable, bool* failed, int timeoutMs);
// The last failure's WinSock error number.
int errorCode();

}  // namespace winsock::posix
