#include "engine/network_service/KzNetP2p.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/engine/network/NetTestPeer.h"
#include "tests/engine/network/SessionTestSupport.h"

namespace {

struct LinkEvents : KzNetP2p::Listener {
    std::vector<std::string> events;
    std::vector<std::string> received;
    std::vector<KzNetErrorRecord> errors;
    s32 openedIndex = -1;
    void onDetach() override { events.push_back("detach"); }
    void onDead() override { events.push_back("dead"); }
    void onFatal(const KzNetErrorRecord* e) override {
        events.push_back("fatal");
        errors.push_back(*e);
    }
    void onLinkError(s32 index, const KzNetErrorRecord* e) override {
        events.push_back("linkError " + std::to_string(index));
        errors.push_back(*e);
    }
    void onReceive(s32, const void* bytes, u32 length) override {
        received.emplace_back(static_cast<const char*>(bytes), length);
    }
    void onLinkOpened(u32, s32 index) override {
        events.push_back("opened " + std::to_string(index));
        openedIndex = index;
    }
    void onLinkOpenFailed(u32, const KzNetErrorRecord* e) override {
        events.push_back("openFailed");
        errors.push_back(*e);
    }
};

// One peer: its set and store client, a context and a store link.
struct LinkPeer {
    NetTestPeer peer;
    std::unique_ptr<TestContext> context;
    LinkEvents events;
    std::unique_ptr<KzNetSteamP2p> link;
    LinkPeer(store::Hub& hub, std::uint64_t user) : peer(hub, user) {
        context = std::make_unique<TestContext>();
        link = std::make_unique<KzNetSteamP2p>(context.get());
        link->setListener(&events);
    }
    ~LinkPeer() {
        peer.use();
        link.reset();
        context.reset();
    }
    u32 open(std::uint64_t user) {
        peer.use();
        u8 record[KzNetP2p::PEER_RECORD_SIZE];
        KzNetSteamP2p::writePeerRecord(record, user);
        u32 sequence = 0;
        link->openLink(&sequence, record);
        return sequence;
    }
    void frame() {
        peer.frame();
        link->update();
    }
};

class SteamP2pTest : public NetTest {
protected:
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            a.frame();
            b.frame();
            clock.advanceMs(5);
        }
    }
    LinkPeer a{hub, alice};
    LinkPeer b{hub, bob};
};

TEST_F(SteamP2pTest, LinksOpenBothWaysAndCarryDatagramsButNotTheOpeningPacket) {
    a.open(bob);
    b.open(alice);
    frames(4);
    ASSERT_EQ(a.events.events, std::vector<std::string>{"opened 0"});
    ASSERT_EQ(b.events.events, std::vector<std::string>{"opened 0"});
    EXPECT_TRUE(b.events.received.empty());  // the opening packets went nowhere
    a.peer.use();
    EXPECT_EQ(a.link->send(0, "hello", 5), 5);
    EXPECT_EQ(a.link->send(5, "x", 1), 0);    // a closed index
    EXPECT_EQ(a.link->send(40, "x", 1), 0);   // out of range
    frames(2);
    EXPECT_EQ(b.events.received, std::vector<std::string>{"hello"});
}

TEST_F(SteamP2pTest, ARequestFromAUserWithoutALinkIsNotAccepted) {
    const std::uint64_t carol = hub.addUser("Carol");
    NetTestPeer c(hub, carol);
    c.use();
    ASSERT_TRUE(SteamNetworking()->SendP2PPacket(alice, "Steam", 6, k_EP2PSendUnreliable, 0));
    for (int i = 0; i < 4; ++i) {
        a.frame();
        c.frame();
        clock.advanceMs(5);
    }
    c.use();
    P2PSessionState_t state{};
    ASSERT_TRUE(SteamNetworking()->GetP2PSessionState(alice, &state));
    EXPECT_FALSE(state.m_bConnectionActive);
    EXPECT_TRUE(state.m_bConnecting);
}

TEST_F(SteamP2pTest, OpeningToAUserWhoIsNotThereFails) {
    const std::uint64_t carol = hub.addUser("Carol");
    a.open(carol);
    frames(4);
    ASSERT_EQ(a.events.events, std::vector<std::string>{"openFailed"});
    EXPECT_EQ(a.events.errors[0].mNo, KzNetP2p::ERROR_OPEN_FAILED);
    EXPECT_EQ(a.events.errors[0].mNative, k_EP2PSessionErrorNotRunningApp);
    a.peer.use();
    EXPECT_FALSE(a.link->isOpen(0));
}

TEST_F(SteamP2pTest, AConnectFailureOnAnOpenLinkIsALinkErrorAndClosesIt) {
    a.open(bob);
    b.open(alice);
    frames(4);
    ASSERT_TRUE(a.link->isOpen(0));
    a.peer.client.raise(StoreP2PSessionConnectFailNotice{bob, k_EP2PSessionErrorTimeout});
    frames(1);
    ASSERT_EQ(a.events.events.back(), "linkError 0");
    EXPECT_EQ(a.events.errors.back().mNo, KzNetP2p::ERROR_OPEN_FAILED);
    EXPECT_EQ(a.events.errors.back().mNative, k_EP2PSessionErrorTimeout);
    EXPECT_FALSE(a.link->isOpen(0));
}

TEST_F(SteamP2pTest, AStoppedStoreMakesTheLinkFatalAndRefusesOpens) {
    hub.stop();
    frames(2);
    ASSERT_GE(a.events.events.size(), 2u);
    EXPECT_EQ(a.events.events[0], "fatal");
    EXPECT_EQ(a.events.errors[0].mNo, KzNetP2p::ERROR_NOT_RUNNING);
    EXPECT_EQ(a.events.events[1], "dead");
    a.open(bob);
    frames(1);
    EXPECT_EQ(a.events.events.back(), "openFailed");
}

TEST_F(SteamP2pTest, ALinkWithoutContextIsFatal) {
    a.peer.use();
    LinkEvents events;
    KzNetSteamP2p orphan(nullptr);
    orphan.setListener(&events);
    u32 sequence = 0;
    orphan.openLink(&sequence, nullptr);
    orphan.update();
    ASSERT_FALSE(events.errors.empty());
    EXPECT_EQ(events.errors[0].mNo, KzNetP2p::ERROR_NO_CONTEXT);
    EXPECT_EQ(events.events, (std::vector<std::string>{"fatal", "openFailed", "dead"}));
    orphan.setListener(nullptr);
}

}  // namespace
