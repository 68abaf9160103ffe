#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/store/Store.h"
#include "platform/store/StoreClient.h"
#include "platform/store/StoreHub.h"
#include "platform/win32/Clock.h"

namespace {

struct PeerNotices {
    std::vector<std::uint64_t> requests;
    std::vector<StoreP2PSessionConnectFailNotice> fails;
    StoreCallback<PeerNotices, StoreP2PSessionRequestNotice> requestRecord{this, &PeerNotices::onRequest};
    StoreCallback<PeerNotices, StoreP2PSessionConnectFailNotice> failRecord{this, &PeerNotices::onFail};
    void onRequest(StoreP2PSessionRequestNotice* n) { requests.push_back(n->m_steamIDRemote); }
    void onFail(StoreP2PSessionConnectFailNotice* n) { fails.push_back(*n); }
};

class StoreP2PTest : public ::testing::Test {
protected:
    win32::ManualClock clock;
    store::Hub hub;
    std::uint64_t alice = hub.addUser("Alice");
    std::uint64_t bob = hub.addUser("Bob");
    std::uint64_t carol = hub.addUser("Carol");
    store::Client a{hub, alice};
    store::Client b{hub, bob};
    PeerNotices aNotices, bNotices;

    void SetUp() override {
        for (auto [client, notices] : {std::pair{&a, &aNotices}, std::pair{&b, &bNotices}}) {
            client->makeCurrent();
            ASSERT_TRUE(SteamAPI_Init());
            SteamAPI_RegisterCallback(&notices->requestRecord, StoreP2PSessionRequestNotice::k_iCallback);
            SteamAPI_RegisterCallback(&notices->failRecord, StoreP2PSessionConnectFailNotice::k_iCallback);
        }
    }
    void frames(int n = 1) {
        for (int i = 0; i < n; ++i) {
            a.makeCurrent();
            SteamAPI_RunCallbacks();
            b.makeCurrent();
            SteamAPI_RunCallbacks();
            clock.advanceMs(5);
        }
    }
    std::vector<std::string> drain(store::Client& c, int channel = 0) {
        c.makeCurrent();
        std::vector<std::string> out;
        std::uint32_t size = 0;
        while (SteamNetworking()->IsP2PPacketAvailable(&size, channel)) {
            char buffer[kP2PPacketMax];
            std::uint64_t from = 0;
            SteamNetworking()->ReadP2PPacket(buffer, sizeof(buffer), &size, &from, channel);
            out.emplace_back(buffer, size);
        }
        return out;
    }
    P2PSessionState_t state(store::Client& c, std::uint64_t user) {
        c.makeCurrent();
        P2PSessionState_t s{};
        SteamNetworking()->GetP2PSessionState(user, &s);
        return s;
    }
};

TEST_F(StoreP2PTest, PacketsWaitUntilTheRequestIsAcceptedAndKeepTheirChannels) {
    a.makeCurrent();
    ASSERT_TRUE(SteamNetworking()->SendP2PPacket(bob, "one", 3, k_EP2PSendUnreliable, 0));
    ASSERT_TRUE(SteamNetworking()->SendP2PPacket(bob, "probe", 5, k_EP2PSendUnreliable, 905));
    EXPECT_TRUE(state(a, bob).m_bConnecting);
    frames(2);
    ASSERT_EQ(bNotices.requests, std::vector<std::uint64_t>{alice});
    EXPECT_TRUE(drain(b).empty());  // held until accepted
    b.makeCurrent();
    ASSERT_TRUE(SteamNetworking()->AcceptP2PSessionWithUser(alice));
    EXPECT_EQ(drain(b), std::vector<std::string>{"one"});
    EXPECT_EQ(drain(b, 905), std::vector<std::string>{"probe"});
    frames(2);
    EXPECT_TRUE(state(a, bob).m_bConnectionActive);
    EXPECT_FALSE(state(a, bob).m_bConnecting);
}

TEST_F(StoreP2PTest, AUserNotOnlineFailsTheSessionAndRefusesLaterSends) {
    a.makeCurrent();
    ASSERT_TRUE(SteamNetworking()->SendP2PPacket(carol, "x", 1, k_EP2PSendUnreliable, 0));
    frames(2);
    ASSERT_EQ(aNotices.fails.size(), 1u);
    EXPECT_EQ(aNotices.fails[0].m_steamIDRemote, carol);
    EXPECT_EQ(state(a, carol).m_eP2PSessionError, k_EP2PSessionErrorNotRunningApp);
    a.makeCurrent();
    EXPECT_FALSE(SteamNetworking()->SendP2PPacket(carol, "x", 1, k_EP2PSendUnreliable, 0));
    char big[kP2PPacketMax + 1] = {};
    EXPECT_FALSE(SteamNetworking()->SendP2PPacket(bob, big, sizeof(big), k_EP2PSendUnreliable, 0));
}

TEST_F(StoreP2PTest, LossDropsPacketsAtTheSetRate) {
    store::Hub lossy;
    const std::uint64_t x = lossy.addUser("X"), y = lossy.addUser("Y");
    store::Client cx{lossy, x}, cy{lossy, y};
    cx.setQuality({3, 10, 20, 0.5f}, {});
    cy.setQuality({}, {5, 10, 20, 0.0f});
    for (store::Client* c : {&cx, &cy}) {
        c->makeCurrent();
        ASSERT_TRUE(SteamAPI_Init());
    }
    cy.makeCurrent();
    SteamNetworking()->SendP2PPacket(x, "hi", 2, k_EP2PSendUnreliable, 0);  // both asked: opens at once
    cx.makeCurrent();
    for (int i = 0; i < 400; ++i) SteamNetworking()->SendP2PPacket(y, "p", 1, k_EP2PSendUnreliable, 0);
    int got = 0;
    for (int i = 0; i < 20; ++i) {
        clock.advanceMs(10);
        cx.makeCurrent();
        SteamAPI_RunCallbacks();
        got += static_cast<int>(drain(cy).size());
    }
    EXPECT_GT(got, 140);
    EXPECT_LT(got, 260);
}

}  // namespace
