#include "platform/winsock/WinSock.h"

#include <cstring>
#include <map>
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

int startupDepth() {
    std::lock_guard<std::mutex> lock(state().lock);
    return state().depth;
}

}  // namespace winsock::headless
