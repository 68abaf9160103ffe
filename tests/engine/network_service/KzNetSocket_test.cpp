#include "engine/network_service/KzNetSocket.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr u32 kLoopback = 0x0100007Fu;  // 127.0.0.1 in network order

class SocketTest : public ::testing::Test {
protected:
    SocketTest() {
        WSADATA data;
        EXPECT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    }
    ~SocketTest() override { WSACleanup(); }
    // A bound datagram socket on a free loopback port.
    std::unique_ptr<KzNetSocket> datagram() {
        auto s = std::make_unique<KzNetSocket>(KzNetSocket::KIND_DATAGRAM, 0);
        KzNetSocketAddress any{kLoopback, 0};
        EXPECT_EQ(s->bind(&any), 1);
        EXPECT_TRUE(s->isReady());
        return s;
    }
    // Receives until something arrives or the bound runs out.
    s32 receiveSoon(KzNetSocket& s, KzNetSocketAddress* from, void* buffer, u32 size) {
        for (int i = 0; i < 200; ++i) {
            FD_SET_WS set{1, {s.getHandle()}};
            TIMEVAL_WS wait{0, 10000};
            select(0, &set, nullptr, nullptr, &wait);
            const s32 got = s.receive(from, buffer, size);
            if (got != 0) return got;
        }
        return 0;
    }
};

TEST_F(SocketTest, DatagramsArriveAndOversizeOnesAreDroppedWithoutHarm) {
    auto a = datagram(), b = datagram();
    KzNetSocketAddress to, from;
    b->getLocalAddress(&to);
    char buffer[1024];
    EXPECT_EQ(b->receive(&from, buffer, sizeof(buffer)), 0);  // nothing queued

    std::vector<u8> big(1300, 0x5A), huge(1500, 0x6B);
    ASSERT_EQ(a->send(&to, big.data(), static_cast<u32>(big.size())), 1300);
    ASSERT_EQ(a->send(&to, huge.data(), static_cast<u32>(huge.size())), 1500);
    ASSERT_EQ(a->send(&to, "ok", 2), 2);
    // 1,300 bytes do not fit the caller's 1,024; 1,500 do not fit the socket's
    // own buffer: both are dropped and reported as nothing.
    EXPECT_EQ(receiveSoon(*b, &from, buffer, sizeof(buffer)), 2);
    EXPECT_EQ(std::string(buffer, 2), "ok");
    KzNetSocketAddress aAddress;
    a->getLocalAddress(&aAddress);
    EXPECT_EQ(from.mPort, aAddress.mPort);
    EXPECT_FALSE(b->isFatal());
}

TEST_F(SocketTest, AFatalSocketKeepsItsFirstErrorAndTouchesNothing) {
    auto s = datagram();
    KzNetSocketAddress any{0, 0};
    EXPECT_EQ(s->connect(&any), KzNetSocket::ERROR_STREAM_ONLY);
    EXPECT_EQ(s->bind(nullptr), KzNetSocket::ERROR_STREAM_ONLY);
    KzNetSocket* accepted = nullptr;
    EXPECT_EQ(s->accept(&accepted), KzNetSocket::ERROR_STREAM_ONLY);
    EXPECT_EQ(s->poll(), KzNetSocket::ERROR_STREAM_ONLY);
    char buffer[8];
    EXPECT_EQ(s->receive(nullptr, buffer, sizeof(buffer)), KzNetSocket::ERROR_STREAM_ONLY);
    KzNetErrorRecord error;
    s->getFatal(&error);
    EXPECT_EQ(error.mNo, KzNetSocket::ERROR_STREAM_ONLY);
    EXPECT_EQ(accepted, nullptr);

    auto t = datagram();
    EXPECT_EQ(t->send(nullptr, "x", 1), KzNetSocket::ERROR_ARGUMENT);
    t->getFatal(&error);
    EXPECT_EQ(error.mCause, 1);
}

TEST_F(SocketTest, StreamsConnectAcceptAndKeepWhatTheCallerDidNotTake) {
    KzNetSocket listener(KzNetSocket::KIND_STREAM, KzNetSocket::OPTION_NO_DELAY);
    KzNetSocketAddress any{kLoopback, 0};
    ASSERT_EQ(listener.bind(&any), 1);
    EXPECT_FALSE(listener.isReady());
    KzNetSocketAddress server;
    listener.getLocalAddress(&server);

    KzNetSocket client(KzNetSocket::KIND_STREAM, 0);
    ASSERT_EQ(client.connect(&server), 1);
    KzNetSocket* accepted = nullptr;
    for (int i = 0; i < 200 && !accepted; ++i) {
        FD_SET_WS set{1, {listener.getHandle()}};
        TIMEVAL_WS wait{0, 10000};
        select(0, &set, nullptr, nullptr, &wait);
        ASSERT_GE(listener.accept(&accepted), 0);
    }
    ASSERT_NE(accepted, nullptr);
    std::unique_ptr<KzNetSocket> served(accepted);
    EXPECT_TRUE(served->isReady());
    for (int i = 0; i < 200 && client.poll() == 0; ++i) {
    }
    ASSERT_TRUE(client.isReady());

    ASSERT_EQ(client.send(nullptr, "abcdef", 6), 6);
    char buffer[4];
    KzNetSocketAddress from;
    ASSERT_EQ(receiveSoon(*served, &from, buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    EXPECT_EQ(served->receive(&from, buffer, 4), 2);  // the kept rest
    EXPECT_EQ(std::string(buffer, 2), "ef");

    // A full send buffer answers 0 and leaves the socket usable.
    std::vector<char> block(65536, 'z');
    s32 sent = 1;
    for (int i = 0; i < 1000 && sent > 0; ++i) sent = client.send(nullptr, block.data(), static_cast<u32>(block.size()));
    EXPECT_EQ(sent, 0);
    EXPECT_FALSE(client.isFatal());

    // The peer closing the stream is fatal for the reader.
    KzNetSocket* closer = served.release();
    delete closer;
    s32 got = 0;
    for (int i = 0; i < 2000 && got >= 0; ++i) got = client.receive(&from, block.data(), 1024);
    EXPECT_TRUE(got == KzNetSocket::ERROR_CLOSED || got == KzNetSocket::ERROR_RECEIVE) << std::hex << got;
}

}  // namespace
