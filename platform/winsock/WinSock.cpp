#include "platform/winsock/WinSock.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/winsock/Posix.h"

namespace {

using winsock::headless::Adapter;

struct HostEntry {
    short family;
    std::vector<std::vector<BYTE>> addresses;
};

struct State {
    std::mutex lock;
    WORD granted = MAKEWORD(2, 2);
    int depth = 0;
    std::optional<std::vector<Adapter>> machine;
    bool adapterQueryFails = false;
    std::map<std::string, HostEntry> hosts;
    std::vector<std::uint16_t> broadcastPorts;  // host order
};

State& state() {
    static State* s = new State;
    return *s;
}

thread_local int tLastError = 0;

// The lookup answer of this thread.
struct Answer {
    hostent record{};
    std::string name;
    std::vector<std::vector<BYTE>> bytes;
    std::vector<char*> list;
    char* noAliases = nullptr;
};
thread_local Answer tAnswer;

// The machine's adapters: the test's, or the real interfaces grouped by index.
std::vector<Adapter> machineAdapters(State& s) {
    if (s.machine) return *s.machine;
    std::vector<Adapter> out;
    for (const winsock::posix::Interface& i : winsock::posix::interfaces())
        out.push_back({i.index, i.address, i.physical, i.running});
    return out;
}

// The local host's addresses: every adapter's but loopback ones, or the
// loopback address alone when there is nothing else.
std::vector<std::uint32_t> localAddresses(State& s) {
    std::vector<std::uint32_t> out, loopback;
    for (const Adapter& a : machineAdapters(s)) {
        const bool isLoopback = (reinterpret_cast<const BYTE*>(&a.address)[0] == 127);
        (isLoopback ? loopback : out).push_back(a.address);
    }
    return out.empty() ? loopback : out;
}

template <class T>
size_t alignUp(size_t n) {
    return (n + alignof(T) - 1) & ~(alignof(T) - 1);
}

}  // namespace

int WSAStartup(WORD versionRequested, WSADATA* data) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.lock);
    if (!data) return WSASYSNOTREADY;
    std::memset(data, 0, sizeof(*data));
    if (s.granted == 0) return WSASYSNOTREADY;
    const BYTE major = versionRequested & 0xFF, minor = versionRequested >> 8;
    if (major < 1 || (major == 1 && minor < 1)) return WSAVERNOTSUPPORTED;
    const WORD asked = static_cast<WORD>(major << 8 | minor);
    const WORD high = static_cast<WORD>((s.granted & 0xFF) << 8 | s.granted >> 8);
    data->wVersion = asked < high ? versionRequested : s.granted;
    data->wHighVersion = s.granted;
    std::strcpy(data->szDescription, "WinSock 2.0");
    std::strcpy(data->szSystemStatus, "Running");
    ++s.depth;
    return 0;
}

int WSACleanup() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.lock);
    if (s.depth == 0) {
        tLastError = WSANOTINITIALISED;
        return -1;
    }
    --s.depth;
    return 0;
}

int WSAGetLastError() { return tLastError; }

hostent* gethostbyname(const char* name) {
    State& s = state();
    std::unique_lock<std::mutex> lock(s.lock);
    if (s.depth == 0) {
        tLastError = WSANOTINITIALISED;
        return nullptr;
    }
    if (!name) {
        tLastError = WSAHOST_NOT_FOUND;
        return nullptr;
    }
    Answer& a = tAnswer;
    a.bytes.clear();
    short family = AF_INET_WS;
    auto fixed = s.hosts.find(name);
    if (fixed != s.hosts.end()) {
        family = fixed->second.family;
        a.bytes = fixed->second.addresses;
    } else {
        std::vector<std::uint32_t> addresses;
        if (*name == '\0') {
            addresses = localAddresses(s);
        } else {
            lock.unlock();  // the resolver may take a while
            addresses = winsock::posix::resolve(name);
        }
        for (std::uint32_t v : addresses) {
            std::vector<BYTE> b(4);
            std::memcpy(b.data(), &v, 4);
            a.bytes.push_back(std::move(b));
        }
    }
    if (a.bytes.empty()) {
        tLastError = *name ? WSAHOST_NOT_FOUND : WSANO_DATA;
        return nullptr;
    }
    a.name = name;
    a.list.clear();
    for (auto& b : a.bytes) a.list.push_back(reinterpret_cast<char*>(b.data()));
    a.list.push_back(nullptr);
    a.record.h_name = a.name.data();
    a.record.h_aliases = &a.noAliases;
    a.record.h_addrtype = family;
    a.record.h_length = static_cast<short>(a.bytes.front().size());
    a.record.h_addr_list = a.list.data();
    return &a.record;
}

ULONG GetAdaptersAddresses(ULONG family, ULONG, void*, IP_ADAPTER_ADDRESSES_WS* buffer, ULONG* size) {
    if (!size) return ERROR_INVALID_PARAMETER_WS;
    State& s = state();
    std::vector<Adapter> adapters;
    {
        std::lock_guard<std::mutex> lock(s.lock);
        if (s.adapterQueryFails) return ERROR_NO_DATA_WS;
        adapters = machineAdapters(s);
    }
    if (family != AF_UNSPEC_WS && family != AF_INET_WS) adapters.clear();
    // One adapter per interface index, each with its IPv4 addresses.
    std::map<DWORD, std::vector<const Adapter*>> byIndex;
    std::vector<DWORD> order;
    for (const Adapter& a : adapters) {
        if (!byIndex.count(a.index)) order.push_back(a.index);
        byIndex[a.index].push_back(&a);
    }
    if (order.empty()) return ERROR_NO_DATA_WS;
    auto layout = [&](BYTE* base) {
        size_t at = 0;
        IP_ADAPTER_ADDRESSES_WS* previous = nullptr;
        for (DWORD index : order) {
            at = alignUp<IP_ADAPTER_ADDRESSES_WS>(at);
            auto* record = reinterpret_cast<IP_ADAPTER_ADDRESSES_WS*>(base ? base + at : nullptr);
            at += sizeof(IP_ADAPTER_ADDRESSES_WS);
            const auto& members = byIndex[index];
            if (record) {
                std::memset(record, 0, sizeof(*record));
                record->IfIndex = index;
                const auto& physical = members.front()->physical;
                record->PhysicalAddressLength = static_cast<DWORD>(std::min<size_t>(physical.size(), 8));
                if (!physical.empty()) std::memcpy(record->PhysicalAddress, physical.data(), record->PhysicalAddressLength);
                if (previous) previous->Next = record;
                previous = record;
            }
            IP_ADAPTER_UNICAST_ADDRESS_WS* last = nullptr;
            for (const Adapter* member : members) {
                at = alignUp<IP_ADAPTER_UNICAST_ADDRESS_WS>(at);
                auto* unicast = reinterpret_cast<IP_ADAPTER_UNICAST_ADDRESS_WS*>(base ? base + at : nullptr);
                at += sizeof(IP_ADAPTER_UNICAST_ADDRESS_WS);
                at = alignUp<SOCKADDR_WS>(at);
                auto* address = reinterpret_cast<SOCKADDR_WS*>(base ? base + at : nullptr);
                at += sizeof(SOCKADDR_WS);
                if (!record) continue;
                std::memset(unicast, 0, sizeof(*unicast));
                std::memset(address, 0, sizeof(*address));
                address->sa_family = AF_INET_WS;
                std::memcpy(address->sa_data + 2, &member->address, 4);
                unicast->Address.lpSockaddr = address;
                unicast->Address.iSockaddrLength = static_cast<int>(sizeof(SOCKADDR_WS));
                (last ? last->Next : record->FirstUnicastAddress) = unicast;
                last = unicast;
            }
        }
        return at;
    };
    const size_t needed = layout(nullptr);
    if (!buffer || *size < needed) {
        *size = static_cast<ULONG>(needed);
        return ERROR_BUFFER_OVERFLOW_WS;
    }
    layout(reinterpret_cast<BYTE*>(buffer));
    return ERROR_SUCCESS_WS;
}

DWORD GetIfEntry(MIB_IFROW_WS* row) {
    if (!row) return ERROR_INVALID_PARAMETER_WS;
    State& s = state();
    std::unique_lock<std::mutex> lock(s.lock);
    bool exists = false, up = false;
    if (s.machine) {
        for (const Adapter& a : *s.machine) {
            if (a.index != row->dwIndex) continue;
            exists = true;
            up = up || a.up;
        }
    } else {
        lock.unlock();
        up = winsock::posix::interfaceRunning(row->dwIndex, &exists);
    }
    if (!exists) return 1168;  // not found
    row->dwOperStatus = up ? IF_OPER_STATUS_OPERATIONAL_WS : IF_OPER_STATUS_NON_OPERATIONAL_WS;
    return 0;
}

namespace winsock::headless {

void setGrantedVersion(WORD version) {
    std::lock_guard<std::mutex> lock(state().lock);
    state().granted = version;
}

void setMachine(const std::vector<Adapter>& adapters) {
    std::lock_guard<std::mutex> lock(state().lock);
    state().machine = adapters;
}

void setLoopbackMachine() {
    std::uint32_t loopback;
    const BYTE bytes[4] = {127, 0, 0, 1};
    std::memcpy(&loopback, bytes, 4);
    setMachine({{1, loopback, {}, true}});
}

void resetMachine() {
    std::lock_guard<std::mutex> lock(state().lock);
    state().machine.reset();
    state().broadcastPorts.clear();
}

void setAdapterQueryFails(bool fails) {
    std::lock_guard<std::mutex> lock(state().lock);
    state().adapterQueryFails = fails;
}

void setHost(const char* name, const std::vector<std::vector<BYTE>>& addresses, short family) {
    std::lock_guard<std::mutex> lock(state().lock);
    state().hosts[name ? name : ""] = {family, addresses};
}

void clearHosts() {
    std::lock_guard<std::mutex> lock(state().lock);
    state().hosts.clear();
}

void setBroadcastPorts(const std::vector<std::uint16_t>& ports) {
    std::lock_guard<std::mutex> lock(state().lock);
    state().broadcastPorts = ports;
}

int startupDepth() {
    std::lock_guard<std::mutex> lock(state().lock);
    return state().depth;
}

}  // namespace winsock::headless

// ---- sockets ----

namespace {

bool started() {
    if (winsock::headless::startupDepth() > 0) return true;
    tLastError = WSANOTINITIALISED;
    return false;
}

int fd(SOCKET s) { return s == INVALID_SOCKET || s > 0x7FFFFFFF ? -1 : static_cast<int>(s); }

int failed() {
    tLastError = winsock::posix::errorCode();
    return SOCKET_ERROR;
}

bool validAddress(const SOCKADDR_IN_WS* address, int length) {
    if (!address || length < static_cast<int>(sizeof(SOCKADDR_IN_WS))) {
        tLastError = 10014;  // WSAEFAULT
        return false;
    }
    if (address->sin_family != AF_INET_WS) {
        tLastError = WSAEAFNOSUPPORT;
        return false;
    }
    return true;
}

void fill(SOCKADDR_IN_WS* out, int* length, std::uint32_t address, std::uint16_t port) {
    if (!out || (length && *length < static_cast<int>(sizeof(SOCKADDR_IN_WS)))) return;
    std::memset(out, 0, sizeof(*out));
    out->sin_family = AF_INET_WS;
    out->sin_addr = address;
    out->sin_port = port;
    if (length) *length = sizeof(SOCKADDR_IN_WS);
}

}  // namespace

SOCKET socket(int af, int type, int protocol) {
    if (!started()) return INVALID_SOCKET;
    if (af != AF_INET_WS) {
        tLastError = WSAEAFNOSUPPORT;
        return INVALID_SOCKET;
    }
    if ((type != SOCK_STREAM_WS && type != SOCK_DGRAM_WS) || protocol != 0) {
        tLastError = WSAEINVAL;
        return INVALID_SOCKET;
    }
    const int made = winsock::posix::socketOpen(type == SOCK_DGRAM_WS);
    if (made < 0) {
        failed();
        return INVALID_SOCKET;
    }
    return static_cast<SOCKET>(made);
}

int closesocket(SOCKET s) {
    if (!started()) return SOCKET_ERROR;
    return winsock::posix::socketClose(fd(s)) == 0 ? 0 : failed();
}

int ioctlsocket(SOCKET s, long cmd, ULONG* arg) {
    if (!started()) return SOCKET_ERROR;
    if (cmd != FIONBIO_WS || !arg) {
        tLastError = WSAEINVAL;
        return SOCKET_ERROR;
    }
    return winsock::posix::socketNonBlocking(fd(s), *arg != 0) == 0 ? 0 : failed();
}

int setsockopt(SOCKET s, int level, int name, const char* value, int length) {
    if (!started()) return SOCKET_ERROR;
    if (!value || length < 1) {
        tLastError = 10014;
        return SOCKET_ERROR;
    }
    int v = 0;
    if (length >= static_cast<int>(sizeof(int))) {
        std::memcpy(&v, value, sizeof(int));
    } else {
        v = static_cast<unsigned char>(value[0]);
    }
    return winsock::posix::socketSetOption(fd(s), level, name, v) == 0 ? 0 : failed();
}

int getsockopt(SOCKET s, int level, int name, char* value, int* length) {
    if (!started()) return SOCKET_ERROR;
    if (level != SOL_SOCKET_WS || name != SO_ERROR_WS || !value || !length || *length < static_cast<int>(sizeof(int))) {
        tLastError = WSAEINVAL;
        return SOCKET_ERROR;
    }
    int error = 0;
    if (winsock::posix::socketPendingError(fd(s), &error) != 0) return failed();
    std::memcpy(value, &error, sizeof(int));
    *length = sizeof(int);
    return 0;
}

int bind(SOCKET s, const SOCKADDR_IN_WS* address, int length) {
    if (!started() || !validAddress(address, length)) return SOCKET_ERROR;
    return winsock::posix::socketBind(fd(s), address->sin_addr, address->sin_port) == 0 ? 0 : failed();
}

int listen(SOCKET s, int backlog) {
    if (!started()) return SOCKET_ERROR;
    return winsock::posix::socketListen(fd(s), backlog) == 0 ? 0 : failed();
}

SOCKET accept(SOCKET s, SOCKADDR_IN_WS* address, int* length) {
    if (!started()) return INVALID_SOCKET;
    std::uint32_t a = 0;
    std::uint16_t p = 0;
    const int made = winsock::posix::socketAccept(fd(s), &a, &p);
    if (made < 0) {
        failed();
        return INVALID_SOCKET;
    }
    fill(address, length, a, p);
    return static_cast<SOCKET>(made);
}

int connect(SOCKET s, const SOCKADDR_IN_WS* address, int length) {
    if (!started() || !validAddress(address, length)) return SOCKET_ERROR;
    return winsock::posix::socketConnect(fd(s), address->sin_addr, address->sin_port) == 0 ? 0 : failed();
}

int getsockname(SOCKET s, SOCKADDR_IN_WS* address, int* length) {
    if (!started()) return SOCKET_ERROR;
    if (!address || !length || *length < static_cast<int>(sizeof(SOCKADDR_IN_WS))) {
        tLastError = 10014;
        return SOCKET_ERROR;
    }
    std::uint32_t a = 0;
    std::uint16_t p = 0;
    if (winsock::posix::socketName(fd(s), &a, &p) != 0) return failed();
    fill(address, length, a, p);
    return 0;
}

int send(SOCKET s, const char* data, int length, int) {
    if (!started()) return SOCKET_ERROR;
    if (length < 0 || (!data && length)) {
        tLastError = 10014;
        return SOCKET_ERROR;
    }
    const long sent = winsock::posix::socketSend(fd(s), data, static_cast<std::size_t>(length));
    return sent < 0 ? failed() : static_cast<int>(sent);
}

int recv(SOCKET s, char* data, int length, int) {
    if (!started()) return SOCKET_ERROR;
    if (length < 0 || (!data && length)) {
        tLastError = 10014;
        return SOCKET_ERROR;
    }
    const long got = winsock::posix::socketRecv(fd(s), data, static_cast<std::size_t>(length));
    return got < 0 ? failed() : static_cast<int>(got);
}

int sendto(SOCKET s, const char* data, int length, int, const SOCKADDR_IN_WS* to, int toLength) {
    if (!started() || !validAddress(to, toLength)) return SOCKET_ERROR;
    if (length < 0 || (!data && length)) {
        tLastError = 10014;
        return SOCKET_ERROR;
    }
    if (to->sin_addr == 0xFFFFFFFFu) {
        // On a headless machine a broadcast never leaves the loopback: it
        // reaches 127.0.0.1 on each port the test named.
        std::vector<std::uint16_t> ports;
        bool headless = false;
        {
            std::lock_guard<std::mutex> lock(state().lock);
            headless = state().machine.has_value();
            ports = state().broadcastPorts;
        }
        if (headless) {
            const std::uint32_t loopback = htonl(0x7F000001u);
            for (const std::uint16_t port : ports) {
                const long sent = winsock::posix::socketSendTo(fd(s), data, static_cast<std::size_t>(length), loopback,
                                                               htons(port));
                if (sent < 0) return failed();
            }
            return length;
        }
    }
    const long sent = winsock::posix::socketSendTo(fd(s), data, static_cast<std::size_t>(length), to->sin_addr, to->sin_port);
    return sent < 0 ? failed() : static_cast<int>(sent);
}

int recvfrom(SOCKET s, char* data, int length, int, SOCKADDR_IN_WS* from, int* fromLength) {
    if (!started()) return SOCKET_ERROR;
    if (length < 0 || (!data && length)) {
        tLastError = 10014;
        return SOCKET_ERROR;
    }
    std::uint32_t a = 0;
    std::uint16_t p = 0;
    bool truncated = false;
    const long got = winsock::posix::socketRecvFrom(fd(s), data, static_cast<std::size_t>(length), &a, &p, &truncated);
    if (got < 0) return failed();
    fill(from, fromLength, a, p);
    if (truncated) {
        tLastError = WSAEMSGSIZE;
        return SOCKET_ERROR;
    }
    return static_cast<int>(got);
}

int select(int, FD_SET_WS* readSet, FD_SET_WS* writeSet, FD_SET_WS* exceptSet, const TIMEVAL_WS* timeout) {
    if (!started()) return SOCKET_ERROR;
    std::vector<int> fds;
    std::vector<SOCKET> handles;
    for (FD_SET_WS* set : {readSet, writeSet, exceptSet}) {
        if (!set) continue;
        if (set->fd_count > FD_SETSIZE_WS) {
            tLastError = WSAEINVAL;
            return SOCKET_ERROR;
        }
        for (unsigned i = 0; i < set->fd_count; ++i) {
            handles.push_back(set->fd_array[i]);
            fds.push_back(fd(set->fd_array[i]));
        }
    }
    const int count = static_cast<int>(fds.size());
    std::unique_ptr<bool[]> readable(new bool[fds.size() + 1]), writable(new bool[fds.size() + 1]),
        broken(new bool[fds.size() + 1]);
    const int ms = timeout ? static_cast<int>(timeout->tv_sec * 1000 + timeout->tv_usec / 1000) : -1;
    if (winsock::posix::socketPoll(fds.data(), count, readable.get(), writable.get(), broken.get(), ms) < 0)
        return failed();
    int ready = 0;
    size_t at = 0;
    auto keep = [&](FD_SET_WS* set, int which) {
        if (!set) return;
        unsigned kept = 0;
        const unsigned n = set->fd_count;
        for (unsigned i = 0; i < n; ++i, ++at) {
            bool on = which == 0 ? readable[at] : which == 1 ? (writable[at] && !broken[at]) : broken[at];
            if (on) set->fd_array[kept++] = handles[at];
        }
        set->fd_count = kept;
        ready += static_cast<int>(kept);
    };
    keep(readSet, 0);
    keep(writeSet, 1);
    keep(exceptSet, 2);
    return ready;
}

std::uint16_t htons(std::uint16_t v) { return static_cast<std::uint16_t>(v << 8 | v >> 8); }
std::uint16_t ntohs(std::uint16_t v) { return htons(v); }
std::uint32_t htonl(std::uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}
std::uint32_t ntohl(std::uint32_t v) { return htonl(v); }
