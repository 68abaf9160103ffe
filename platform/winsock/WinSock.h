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

// ---- sockets (IPv4 only), over the C library's sockets ----
// The handle is the system's descriptor. Every call fails with
// WSANOTINITIALISED before start-up. A datagram longer than the receiver's
// buffer is cut and recvfrom fails with WSAEMSGSIZE, as the platform does.
using SOCKET = std::uintptr_t;
constexpr SOCKET INVALID_SOCKET = ~static_cast<SOCKET>(0);
constexpr int SOCKET_ERROR = -1;
constexpr int SOCK_STREAM_WS = 1;
constexpr int SOCK_DGRAM_WS = 2;
constexpr int SOL_SOCKET_WS = 0xFFFF;
constexpr int SO_REUSEADDR_WS = 0x0004;
constexpr int SO_BROADCAST_WS = 0x0020;
constexpr int SO_SNDBUF_WS = 0x1001;
constexpr int SO_RCVBUF_WS = 0x1002;
constexpr int SO_ERROR_WS = 0x1007;
constexpr int IPPROTO_TCP_WS = 6;
constexpr int TCP_NODELAY_WS = 1;
constexpr long FIONBIO_WS = static_cast<long>(0x8004667Eu);
constexpr int WSAEINVAL = 10022;
constexpr int WSAEWOULDBLOCK = 10035;
constexpr int WSAEALREADY = 10037;
constexpr int WSAENOTSOCK = 10038;
constexpr int WSAEMSGSIZE = 10040;
constexpr int WSAEAFNOSUPPORT = 10047;
constexpr int WSAECONNRESET = 10054;
constexpr int WSAEISCONN = 10056;
constexpr int WSAESHUTDOWN = 10058;
constexpr int WSAEHOSTUNREACH = 10065;

struct SOCKADDR_IN_WS {
    std::uint16_t sin_family;  // AF_INET_WS
    std::uint16_t sin_port;    // network order
    std::uint32_t sin_addr;    // network order
    std::uint8_t sin_zero[8];
};
constexpr int FD_SETSIZE_WS = 64;
struct FD_SET_WS {
    unsigned fd_count;
    SOCKET fd_array[FD_SETSIZE_WS];
};
struct TIMEVAL_WS {
    long tv_sec;
    long tv_usec;
};

SOCKET socket(int af, int type, int protocol);
int closesocket(SOCKET s);
// FIONBIO_WS only.
int ioctlsocket(SOCKET s, long cmd, ULONG* arg);
int setsockopt(SOCKET s, int level, int name, const char* value, int length);
// SO_ERROR_WS only.
int getsockopt(SOCKET s, int level, int name, char* value, int* length);
int bind(SOCKET s, const SOCKADDR_IN_WS* address, int length);
int listen(SOCKET s, int backlog);
SOCKET accept(SOCKET s, SOCKADDR_IN_WS* address, int* length);
int connect(SOCKET s, const SOCKADDR_IN_WS* address, int length);
int getsockname(SOCKET s, SOCKADDR_IN_WS* address, int* length);
int send(SOCKET s, const char* data, int length, int flags);
int recv(SOCKET s, char* data, int length, int flags);
int sendto(SOCKET s, const char* data, int length, int flags, const SOCKADDR_IN_WS* to, int toLength);
int recvfrom(SOCKET s, char* data, int length, int flags, SOCKADDR_IN_WS* from, int* fromLength);
// Leaves in each set the sockets that are ready; the number ready.
int select(int ignored, FD_SET_WS* readSet, FD_SET_WS* writeSet, FD_SET_WS* exceptSet, const TIMEVAL_WS* timeout);
std::uint16_t htons(std::uint16_t v);
std::uint16_t ntohs(std::uint16_t v);
std::uint32_t htonl(std::uint32_t v);
std::uint32_t ntohl(std::uint32_t v);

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
// On a headless machine a datagram to the broadcast address 255.255.255.255
// goes to 127.0.0.1 on each of these ports (host order) and nowhere else;
// with no ports named it goes nowhere.
void setBroadcastPorts(const std::vector<std::uint16_t>& ports);
// Count of start-ups not yet cleaned up.
int startupDepth();

}  // namespace winsock::headless
