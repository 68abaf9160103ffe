#include "platform/winsock/WinSock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::uint32_t ipv4(BYTE a, BYTE b, BYTE c, BYTE d) {
    const BYTE bytes[4] = {a, b, c, d};
    std::uint32_t v;
    std::memcpy(&v, bytes, 4);
    return v;
}

class WinSockTest : public ::testing::Test {
protected:
    void SetUp() override {
        WSADATA data;
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
        EXPECT_EQ(data.wVersion, MAKEWORD(2, 2));
    }
    void TearDown() override {
        WSACleanup();
        winsock::headless::resetMachine();
        winsock::headless::clearHosts();
        winsock::headless::setAdapterQueryFails(false);
        winsock::headless::setGrantedVersion(MAKEWORD(2, 2));
    }
};

TEST_F(WinSockTest, StartupGrantsAtMostItsVersionAndCounts) {
    EXPECT_EQ(winsock::headless::startupDepth(), 1);
    WSADATA data;
    winsock::headless::setGrantedVersion(MAKEWORD(1, 1));
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    EXPECT_EQ(data.wVersion, MAKEWORD(1, 1));
    EXPECT_EQ(winsock::headless::startupDepth(), 2);
    EXPECT_EQ(WSACleanup(), 0);
    winsock::headless::setGrantedVersion(0);
    EXPECT_NE(WSAStartup(MAKEWORD(2, 2), &data), 0);
    EXPECT_EQ(winsock::headless::startupDepth(), 1);
}

TEST_F(WinSockTest, LocalHostAndAdaptersFollowTheMachine) {
    winsock::headless::setMachine({{7, ipv4(192, 168, 1, 5), {1, 2, 3, 4, 5, 6}, true},
                                   {1, ipv4(127, 0, 0, 1), {}, true},
                                   {9, ipv4(10, 0, 0, 2), {}, false}});
    hostent* local = gethostbyname("");
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->h_length, 4);
    std::uint32_t first;
    std::memcpy(&first, local->h_addr_list[0], 4);
    EXPECT_EQ(first, ipv4(192, 168, 1, 5));  // loopback is left out when there is more
    ASSERT_NE(local->h_addr_list[1], nullptr);
    EXPECT_EQ(local->h_addr_list[2], nullptr);

    ULONG size = 0;
    ASSERT_EQ(GetAdaptersAddresses(AF_UNSPEC_WS, 0, nullptr, nullptr, &size), ERROR_BUFFER_OVERFLOW_WS);
    std::vector<std::uint64_t> storage(size / 8 + 1);
    auto* list = reinterpret_cast<IP_ADAPTER_ADDRESSES_WS*>(storage.data());
    ASSERT_EQ(GetAdaptersAddresses(AF_UNSPEC_WS, 0, nullptr, list, &size), 0u);
    EXPECT_EQ(list->IfIndex, 7u);
    EXPECT_EQ(list->PhysicalAddressLength, 6u);
    EXPECT_EQ(list->PhysicalAddress[5], 6);
    const SOCKADDR_WS* address = list->FirstUnicastAddress->Address.lpSockaddr;
    EXPECT_EQ(address->sa_family, AF_INET_WS);
    EXPECT_EQ(std::memcmp(address->sa_data + 2, &first, 4), 0);
    ASSERT_NE(list->Next, nullptr);
    ASSERT_NE(list->Next->Next, nullptr);
    EXPECT_EQ(list->Next->Next->Next, nullptr);

    MIB_IFROW_WS row{7, 0};
    ASSERT_EQ(GetIfEntry(&row), 0u);
    EXPECT_EQ(row.dwOperStatus, IF_OPER_STATUS_OPERATIONAL_WS);
    row = {9, 5};
    ASSERT_EQ(GetIfEntry(&row), 0u);
    EXPECT_EQ(row.dwOperStatus, IF_OPER_STATUS_NON_OPERATIONAL_WS);
    row = {42, 0};
    EXPECT_NE(GetIfEntry(&row), 0u);

    winsock::headless::setAdapterQueryFails(true);
    size = 0;
    const ULONG answer = GetAdaptersAddresses(AF_UNSPEC_WS, 0, nullptr, nullptr, &size);
    EXPECT_NE(answer, 0u);
    EXPECT_NE(answer, ERROR_BUFFER_OVERFLOW_WS);
}

TEST_F(WinSockTest, AMachineWithoutNetworkHasNoLocalAddress) {
    winsock::headless::setMachine({});
    EXPECT_EQ(gethostbyname(""), nullptr);
    EXPECT_NE(WSAGetLastError(), 0);
    winsock::headless::setLoopbackMachine();
    hostent* local = gethostbyname("");
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(static_cast<BYTE>(local->h_addr_list[0][0]), 127);
}

TEST_F(WinSockTest, FixedHostsAnswerBeforeTheResolver) {
    winsock::headless::setHost("six.example", {{1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3},
                                               {4, 4, 4, 4}, {5, 5, 5, 5}, {6, 6, 6, 6}});
    hostent* six = gethostbyname("six.example");
    ASSERT_NE(six, nullptr);
    int count = 0;
    while (six->h_addr_list[count]) ++count;
    EXPECT_EQ(count, 6);
    EXPECT_EQ(six->h_addr_list[5][0], 6);
    hostent* local = gethostbyname("localhost");  // the C library's resolver
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->h_addrtype, AF_INET_WS);
    EXPECT_EQ(gethostbyname("no-such-host.invalid"), nullptr);
    WSACleanup();
    EXPECT_EQ(gethostbyname("six.example"), nullptr);  // nothing before start-up
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
}

}  // namespace

namespace {

SOCKADDR_IN_WS loopbackAddress(std::uint16_t port) {
    SOCKADDR_IN_WS a{};
    a.sin_family = AF_INET_WS;
    a.sin_port = htons(port);
    a.sin_addr = htonl(0x7F000001u);
    return a;
}

class SocketTest : public ::testing::Test {
protected:
    void SetUp() override {
        WSADATA data;
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    }
    void TearDown() override {
        for (SOCKET s : opened) closesocket(s);
        WSACleanup();
    }
    // A non-blocking datagram socket bound to a free loopback port.
    SOCKET boundDatagram(std::uint16_t* port) {
        SOCKET s = socket(AF_INET_WS, SOCK_DGRAM_WS, 0);
        EXPECT_NE(s, INVALID_SOCKET);
        opened.push_back(s);
        ULONG on = 1;
        EXPECT_EQ(ioctlsocket(s, FIONBIO_WS, &on), 0);
        SOCKADDR_IN_WS a = loopbackAddress(0);
        EXPECT_EQ(bind(s, &a, sizeof(a)), 0);
        int length = sizeof(a);
        EXPECT_EQ(getsockname(s, &a, &length), 0);
        *port = ntohs(a.sin_port);
        return s;
    }
    std::vector<SOCKET> opened;
};

TEST_F(SocketTest, DatagramsTravelAndAnEmptyQueueWouldBlock) {
    std::uint16_t pa = 0, pb = 0;
    SOCKET a = boundDatagram(&pa), b = boundDatagram(&pb);
    char buffer[16];
    SOCKADDR_IN_WS from{};
    int fromLength = sizeof(from);
    EXPECT_EQ(recvfrom(b, buffer, sizeof(buffer), 0, &from, &fromLength), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);

    const SOCKADDR_IN_WS to = loopbackAddress(pb);
    ASSERT_EQ(sendto(a, "hello", 5, 0, &to, sizeof(to)), 5);
    FD_SET_WS readSet{1, {b}};
    TIMEVAL_WS wait{1, 0};
    ASSERT_EQ(select(0, &readSet, nullptr, nullptr, &wait), 1);
    ASSERT_EQ(recvfrom(b, buffer, sizeof(buffer), 0, &from, &fromLength), 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    EXPECT_EQ(ntohs(from.sin_port), pa);

    // A datagram longer than the buffer is cut and reported as too long.
    ASSERT_EQ(sendto(a, "0123456789", 10, 0, &to, sizeof(to)), 10);
    readSet = {1, {b}};
    ASSERT_EQ(select(0, &readSet, nullptr, nullptr, &wait), 1);
    EXPECT_EQ(recvfrom(b, buffer, 4, 0, &from, &fromLength), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEMSGSIZE);
}

TEST_F(SocketTest, CallsBeforeStartUpAndWrongArgumentsFail) {
    WSACleanup();
    EXPECT_EQ(socket(AF_INET_WS, SOCK_DGRAM_WS, 0), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    EXPECT_EQ(socket(23, SOCK_DGRAM_WS, 0), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSAEAFNOSUPPORT);
    std::uint16_t port = 0;
    SOCKET s = boundDatagram(&port);
    EXPECT_EQ(sendto(s, "x", 1, 0, nullptr, 0), SOCKET_ERROR);
    EXPECT_EQ(bind(s, nullptr, 0), SOCKET_ERROR);
}

}  // namespace
