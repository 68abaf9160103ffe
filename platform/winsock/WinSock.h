#pragma once
// WinSock and IP Helper stand-in: start-up and clean-up with the version
// check, the blocking host lookup and the two adapter queries, over the
// C library's resolver and getifaddrs. Records keep the platform's numbering.
// Tests steer every answer through winsock::headless (a fixed host table,
// the local addresses seen, a failing start-up or adapter query).
#include <cstdint>
#include <vector>

#include "platform/win32/Types.h"

constexpr WORD MAKEWORD(BYTE low, BYTE high) { return static_cast<WORD>(low | (high << 8)); }

struct WSADATA {
    WORD wVersion;      // version granted
    WORD wHighVersion;  // highest version the layer has
    char szDescription[257];
    char szSystemStatus[129];
};

constexpr int AF_UNSPEC_WS = 0;
constexpr int AF_INET_WS = 2;
constexpr int WSASYSNOTREADY = 10091;
constexpr int WSAVERNOTSUPPORTED = 10092;
constexpr int WSANOTINITIALISED = 10093;
constexpr int WSAHOST_NOT_FOUND = 11001;
constexpr int WSANO_DATA = 11004;

// Grants the asked version when it is 2.2 or lower (and not below 1.1);
// 0 on success. Start-ups are counted; each needs its clean-up.
int WSAStartup(WORD versionRequested, WSADATA* data);
int WSACleanup();
int WSAGetLastError();

// The lookup answer: the record and its address list live in storage of the
// calling thread until its next lookup.
struct hostent {
    char* h_name;
    char** h_aliases;
    short h_addrtype;
    short h_length;
    char** h_addr_list;  // null-terminated list of h_length-byte addresses
};
// The empty name is the local host. Null on failure (WSAGetLastError tells
// why), also before start-up.
hostent* gethostbyname(const char* name);

// ---- IP Helper ----
constexpr ULONG ERROR_SUCCESS_WS = 0;
constexpr ULONG ERROR_BUFFER_OVERFLOW_WS = 111;
constexpr ULONG ERROR_NO_DATA_WS = 232;
constexpr ULONG ERROR_INVALID_PARAMETER_WS = 87;

struct SOCKADDR_WS {
    std::uint16_t sa_family;
    std::uint8_t sa_data[14];  // AF_INET: port (2 bytes), address (4 bytes, network order)
};
struct SOCKET_ADDRESS_WS {
    SOCKADDR_WS* lpSockaddr;
    int iSockaddrLength;
};
struct IP_ADAPTER_UNICAST_ADDRESS_WS {
    IP_ADAPTER_UNICAST_ADDRESS_WS* Next;
    SOCKET_ADDRESS_WS Address;
};
constexpr ULONG MAX_ADAPTER_ADDRESS_LENGTH_WS = 8;
struct IP_ADAPTER_ADDRESSES_WS {
    IP_ADAPTER_ADDRESSES_WS* Next;
    DWORD IfIndex;
    char* AdapterName;
    IP_ADAPTER_UNICAST_ADDRESS_WS* FirstUnicastAddress;
    BYTE PhysicalAddress[MAX_ADAPTER_ADDRESS_LENGTH_WS];
    DWORD PhysicalAddressLength;
};
// Fills `buffer` with the adapter list when `*size` is large enough; else
// stores the size needed and answers ERROR_BUFFER_OVERFLOW_WS. A null buffer
// asks for the size.
ULONG GetAdaptersAddresses(ULONG family, ULONG flags, void* reserved, IP_ADAPTER_ADDRESSES_WS* buffer, ULONG* size);

constexpr DWORD IF_OPER_STATUS_NON_OPERATIONAL_WS = 0;
constexpr DWORD IF_OPER_STATUS_OPERATIONAL_WS = 5;
struct MIB_IFROW_WS {
    DWORD dwIndex;       // in: the interface index
    DWORD dwOperStatus;  // out
};
// 0 when the interface exists; its operational status is 5 while it is up
// and running.
DWORD GetIfEntry(MIB_IFROW_WS* row);

namespace winsock::headless {

// One adapter as the stand-in shows it.
struct Adapter {
    DWORD index;
    std::uint32_t address;  // IPv4, network order
    std::vector<BYTE> physical;
    bool up;
};

// Start-up grants this version (0: start-up fails). Default MAKEWORD(2, 2).
void setGrantedVersion(WORD version);
// Replaces the machine's adapters (and the local host's addresses, in the
// same order) by the given list; an empty list is a machine without a
// network. resetMachine() goes back to the real machine.
void setMachine(const std::vector<Adapter>& adapters);
// Loopback only: 127.0.0.1 on adapter 1, up, no hardware address.
void setLoopbackMachine();
void resetMachine();
// Makes GetAdaptersAddresses fail (with any other answer than 111).
void setAdapterQueryFails(bool fails);
// A fixed answer for one host name: the addresses (each `length` bytes).
// A name with no entry goes to the C library's resolver (IPv4).
void setHost(const char* name, const std::vector<std::vector<BYTE>>& addresses, short family = AF_INET_WS);
void clearHosts();
// Count of start-ups not yet cleaned up.
int startupDepth();

}  // namespace winsock::headless
