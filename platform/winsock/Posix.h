#pragma once
// The machine facts the WinSock stand-in reads from the C library, kept apart
// so that the platform's own declarations never meet the C library's.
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
