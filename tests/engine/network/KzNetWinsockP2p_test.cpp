#include "engine/network_service/KzNetWinsockP2p.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/engine/network/NetPorts.h"
#include "tests/engine/network/NetTestPeer.h"
#include "tests/engine/network/SessionTestSupport.h"
#include "tests/support/Wait.h"

namespace {

constexpr u32 kNetWinsockP2pLoopback = 0x0100007Fu;  // 127.0.0.1 in network order

struct Events : KzNetP2p::Listener {
    std::vector<std::string> events;
    std::vector<std::pair<s32, std::string>> received;
    void onDetach() override { events.push_back("detach"); }
    void onDead() override { events.push_back("dead"); }
    void onFatal(const KzNetErrorRecord*) override { events.push_back("fatal"); }
    void onLinkError(s32 index, const KzNetErrorRecord*) override {
        events.push_back("linkError " + std::to_string(index));
    }
    void onReceive(s32 index, const void* bytes, u32 length) override {
        received.emplace_back(index, std::string(static_cast<const char*>(bytes), length));
    }
    void onLinkOpened(u32, s32 index) override { events.push_back("opened " + std::to_string(index)); }
    void onLinkOpenFailed(u32, const KzNetErrorRecord* e) override {
        events.push_back("openFailed " + std::to_string(static_cast<u32>(e->mNo)));
    }
};

// One instance: its set and root, a context and the socket link.
struct Peer {
    NetTestPeer peer;
    std::unique_ptr<TestContext> context;
    Events events;
    std::unique_ptr<KzNetWinsockP2p> link;
    Peer(store::Hub& hub, std::uint64_t user) : peer(hub, user) {
        peer.start();
        context = std::make_unique<TestContext>();
        link = std::make_unique<KzNetWinsockP2p>(context.get());
        link->setListener(&events);
    }
    ~Peer() {
        peer.use();
        link.reset();
        context.reset();
    }
    void open(u16 peerPort, u16 localPort) {
        peer.use();
        u8 record[KzNetP2p::PEER_RECORD_SIZE];
        KzNetWinsockP2p::writePeerRecord(record, {kNetWinsockP2pLoopback, peerPort}, localPort);
        u32 sequence = 0;
        link->openLink(&sequence, record);
        link->update();
    }
    void update() {
        peer.use();
        link->update();
    }
};

class WinsockP2pTest : public NetTest {
protected:
    std::vector<u16> ports = freeUdpPorts(3);
    Peer a{hub, alice};
    Peer b{hub, bob};
    // Updates both until `done` holds or the bound runs out.
    template <class Done>
    bool pump(Done done) {
        return testsupport::waitUntil([&] {
            a.update();
            b.update();
            return done();
        });
    }
};

TEST_F(WinsockP2pTest, LinksCarryDatagramsOnlyBetweenTheirPeers) {
    a.open(ports[1], ports[0]);
    b.open(ports[0], ports[1]);
    EXPECT_EQ(a.events.events, (std::vector<std::string>{"opened 0"}));
    ASSERT_TRUE(a.link->isOpen(0));
    EXPECT_EQ(a.link->getLocalAddress().mPort, ports[0]);

    // A stranger on the loopback is not a link's peer: dropped.
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    {
        KzNetSocket stranger(KzNetSocket::KIND_DATAGRAM, 0);
        KzNetSocketAddress any{kNetWinsockP2pLoopback, ports[2]};
        ASSERT_EQ(stranger.bind(&any), 1);
        KzNetSocketAddress toA{kNetWinsockP2pLoopback, ports[0]};
        EXPECT_EQ(stranger.send(&toA, "stranger", 8), 8);
    }
    WSACleanup();
    EXPECT_EQ(b.link->send(0, "hello", 5), 5);
    ASSERT_TRUE(pump([&] { return !a.events.received.empty(); }));
    EXPECT_EQ(a.events.received, (std::vector<std::pair<s32, std::string>>{{0, "hello"}}));

    // A datagram above the 1,024-byte receive buffer never arrives; the one
    // after it does. Index -1 reaches every open link and answers 0.
    const std::string big(1300, 'x');
    EXPECT_EQ(b.link->send(0, big.data(), static_cast<u32>(big.size())), 1300);
    EXPECT_EQ(b.link->send(-1, "all", 3), 0);
    ASSERT_TRUE(pump([&] { return a.events.received.size() >= 2; }));
    EXPECT_EQ(a.events.received.back(), (std::pair<s32, std::string>{0, "all"}));
    a.update();
    EXPECT_EQ(a.events.received.size(), 2u);

    // Closed or unknown indexes send nothing.
    EXPECT_EQ(b.link->send(5, "x", 1), 0);
    EXPECT_EQ(b.link->send(16, "x", 1), 0);
}

TEST_F(WinsockP2pTest, ASendToEveryLinkIgnoresTheLinkWhoseSendFails) {
    a.open(ports[1], ports[0]);
    b.open(ports[0], ports[1]);
    // Port 0 refuses every datagram at the sender: the send itself fails.
    b.open(0, ports[1]);
    ASSERT_TRUE(b.link->isOpen(0) && b.link->isOpen(1));
    ASSERT_EQ(b.link->send(1, "probe", 5), static_cast<s32>(KzNetSocket::ERROR_SEND)) << "the fixture's send must fail";
    EXPECT_FALSE(b.link->isOpen(1));
    EXPECT_EQ(b.events.events.back(), "linkError 1");

    // The same dead member behind index -1: answered 0, nothing heard, the
    // live member reached, every link kept and the shared socket still working.
    b.link->close(0);
    b.link->close(1);
    b.events.events.clear();
    b.open(ports[0], ports[1]);
    b.open(0, ports[1]);
    EXPECT_EQ(b.link->send(-1, "all", 3), 0);
    ASSERT_TRUE(pump([&] { return !a.events.received.empty(); }));
    EXPECT_EQ(a.events.received, (std::vector<std::pair<s32, std::string>>{{0, "all"}}));
    EXPECT_EQ(b.events.events, (std::vector<std::string>{"opened 0", "opened 1"}));
    EXPECT_TRUE(b.link->isOpen(0) && b.link->isOpen(1));
    EXPECT_FALSE(b.link->isFatal());
    EXPECT_EQ(b.link->send(0, "again", 5), 5);
    ASSERT_TRUE(pump([&] { return a.events.received.size() == 2; }));
}

TEST_F(WinsockP2pTest, ClosingTheLastLinkDeletesTheSocketAndTheNextOpenBindsAgain) {
    a.open(ports[1], ports[0]);
    a.open(ports[2], ports[0]);
    EXPECT_EQ(a.events.events, (std::vector<std::string>{"opened 0", "opened 1"}));
    a.link->close(0);
    EXPECT_TRUE(a.link->hasSocket());
    a.link->close(1);
    EXPECT_FALSE(a.link->hasSocket());
    EXPECT_EQ(a.link->send(0, "x", 1), 0);
    a.open(ports[1], ports[2]);
    ASSERT_TRUE(a.link->hasSocket());
    EXPECT_EQ(a.link->getLocalAddress().mPort, ports[2]);
    EXPECT_TRUE(a.link->isOpen(0));
}

TEST_F(WinsockP2pTest, AnOpenOnABusyPortFailsAndTheNextOneSucceeds) {
    b.open(ports[0], ports[1]);  // b holds ports[1]
    a.events.events.clear();
    // SO_REUSEADDR lets a UDP port be bound twice; a port taken without it
    // is what makes a bind fail here.
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    const SOCKET plain = socket(AF_INET_WS, 2, 0);
    SOCKADDR_IN_WS at{AF_INET_WS, htons(ports[2]), 0, {}};
    ASSERT_EQ(bind(plain, &at, sizeof(at)), 0);
    a.open(ports[1], ports[2]);
    closesocket(plain);
    WSACleanup();
    ASSERT_EQ(a.events.events.size(), 1u);
    EXPECT_EQ(a.events.events[0], "openFailed " + std::to_string(static_cast<u32>(KzNetSocket::ERROR_BIND)));
    EXPECT_FALSE(a.link->hasSocket());
    EXPECT_FALSE(a.link->isFatal());
    a.open(ports[1], ports[0]);
    EXPECT_EQ(a.events.events.back(), "opened 0");
}

TEST_F(WinsockP2pTest, DestructionClosesLinksAndDetaches) {
    a.open(ports[1], ports[0]);
    a.peer.use();
    a.link.reset();
    EXPECT_EQ(a.events.events, (std::vector<std::string>{"opened 0", "detach"}));
}

}  // namespace
