#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/store/Store.h"
#include "platform/store/StoreClient.h"
#include "platform/store/StoreHub.h"
#include "platform/store/StoreWire.h"
#include "platform/win32/Clock.h"

namespace {

// Collects the notices of one client.
struct Notices {
    std::vector<StorePersonaChangeNotice> persona;
    std::vector<StoreStatsReceivedNotice> stats;
    std::vector<StoreLobbyDataNotice> lobby;
    std::vector<StoreLobbyJoinRequestNotice> join;
    StoreCallback<Notices, StorePersonaChangeNotice> onPersonaRecord{this, &Notices::onPersona};
    StoreCallback<Notices, StoreStatsReceivedNotice> onStatsRecord{this, &Notices::onStats};
    StoreCallback<Notices, StoreLobbyDataNotice> onLobbyRecord{this, &Notices::onLobby};
    StoreCallback<Notices, StoreLobbyJoinRequestNotice> onJoinRecord{this, &Notices::onJoin};
    void onPersona(StorePersonaChangeNotice* n) { persona.push_back(*n); }
    void onStats(StoreStatsReceivedNotice* n) { stats.push_back(*n); }
    void onLobby(StoreLobbyDataNotice* n) { lobby.push_back(*n); }
    void onJoin(StoreLobbyJoinRequestNotice* n) { join.push_back(*n); }
    // Registers with the current client.
    void listen() {
        SteamAPI_RegisterCallback(&onPersonaRecord, StorePersonaChangeNotice::k_iCallback);
        SteamAPI_RegisterCallback(&onStatsRecord, StoreStatsReceivedNotice::k_iCallback);
        SteamAPI_RegisterCallback(&onLobbyRecord, StoreLobbyDataNotice::k_iCallback);
        SteamAPI_RegisterCallback(&onJoinRecord, StoreLobbyJoinRequestNotice::k_iCallback);
    }
};

// Two users on one hub, each with a client of its own, on a driven clock.
class StoreHubTest : public ::testing::Test {
protected:
    win32::ManualClock clock;
    store::Hub hub;
    std::uint64_t alice = hub.addUser("Alice");
    std::uint64_t bob = hub.addUser("Bob");
    store::Client a{hub, alice};
    store::Client b{hub, bob};
    Notices aNotices, bNotices;

    void start(store::Client& client, Notices& notices) {
        client.makeCurrent();
        ASSERT_TRUE(SteamAPI_Init());
        notices.listen();
    }
    void frame(store::Client& client) {
        client.makeCurrent();
        SteamAPI_RunCallbacks();
    }
};

TEST_F(StoreHubTest, TwoPeersInOneProcessSeeTheirOwnUsersAndEachOthersNames) {
    start(a, aNotices);
    start(b, bNotices);
    a.makeCurrent();
    EXPECT_TRUE(SteamUser()->BLoggedOn());
    EXPECT_EQ(SteamUser()->GetSteamID(), alice);
    EXPECT_STREQ(SteamFriends()->GetPersonaName(), "Alice");
    EXPECT_STREQ(SteamFriends()->GetFriendPersonaName(bob), "Bob");
    b.makeCurrent();
    EXPECT_EQ(SteamUser()->GetSteamID(), bob);
    EXPECT_STREQ(SteamFriends()->GetFriendPersonaName(alice), "Alice");

    // Ids are valid individual accounts: universe 1, type 1, instance 1.
    EXPECT_EQ(alice >> 32, 0x01100001u);
    EXPECT_NE(static_cast<std::uint32_t>(alice), 0u);

    // A rename reaches every client; friends also hear a name change.
    hub.addFriends(alice, bob);
    hub.setPersonaName(bob, "Robert");
    frame(a);
    frame(b);
    a.makeCurrent();
    EXPECT_STREQ(SteamFriends()->GetFriendPersonaName(bob), "Robert");
    ASSERT_EQ(SteamFriends()->GetFriendCount(k_EFriendFlagImmediate), 1);
    EXPECT_EQ(SteamFriends()->GetFriendByIndex(0, k_EFriendFlagImmediate), bob);
    EXPECT_EQ(SteamFriends()->GetFriendByIndex(1, k_EFriendFlagImmediate), 0u);
    ASSERT_EQ(aNotices.persona.size(), 2u);  // Bob became a friend, then renamed
    EXPECT_EQ(aNotices.persona[0].m_nChangeFlags, StorePersonaChangeNotice::kRelationshipChanged);
    EXPECT_EQ(aNotices.persona[1].m_nChangeFlags, StorePersonaChangeNotice::kNameChanged);
    b.makeCurrent();
    EXPECT_STREQ(SteamFriends()->GetPersonaName(), "Robert");
}

TEST_F(StoreHubTest, RecordsStayWithTheClientTheyJoined) {
    start(a, aNotices);
    b.makeCurrent();
    EXPECT_EQ(store::headless::registeredCount(StoreLobbyDataNotice::k_iCallback), 0);
    SteamAPI_UnregisterCallback(&aNotices.onLobbyRecord);  // leaves A although B is current
    a.makeCurrent();
    EXPECT_EQ(store::headless::registeredCount(StoreLobbyDataNotice::k_iCallback), 0);
    EXPECT_EQ(store::headless::registeredCount(StoreStatsReceivedNotice::k_iCallback), 1);
}

TEST_F(StoreHubTest, MessagesWaitForTheirLatencyAndKeepTheirOrder) {
    a.setQuality({7, 10, 10, 0.0f}, {9, 20, 60, 0.0f});
    start(a, aNotices);
    const std::uint64_t lobby = hub.createLobby(bob, {{"Name", "Room"}});
    const std::uint64_t missing = store::makeId(999, store::kInstanceLobby, store::kTypeChat, 1);
    EXPECT_TRUE(SteamMatchmaking()->RequestLobbyData(lobby));
    EXPECT_TRUE(SteamMatchmaking()->RequestLobbyData(missing));
    EXPECT_FALSE(SteamMatchmaking()->RequestLobbyData(alice));  // not a lobby
    SteamAPI_RunCallbacks();
    EXPECT_TRUE(aNotices.lobby.empty());
    clock.advanceMs(10);  // the requests reach the hub
    SteamAPI_RunCallbacks();
    EXPECT_TRUE(aNotices.lobby.empty());
    clock.advanceMs(19);
    SteamAPI_RunCallbacks();
    EXPECT_TRUE(aNotices.lobby.empty());  // the answers take at least 20 ms
    clock.advanceMs(41);
    SteamAPI_RunCallbacks();
    ASSERT_EQ(aNotices.lobby.size(), 2u);
    EXPECT_EQ(aNotices.lobby[0].m_ulSteamIDLobby, lobby);  // in the order asked
    EXPECT_EQ(aNotices.lobby[0].m_bSuccess, 1);
    EXPECT_STREQ(SteamMatchmaking()->GetLobbyData(lobby, "Name"), "Room");
    EXPECT_EQ(aNotices.lobby[1].m_ulSteamIDLobby, missing);
    EXPECT_EQ(aNotices.lobby[1].m_bSuccess, 0);
}

TEST(StoreDelayQueue, LossHitsLossyMessagesOnlyAndFollowsTheSeed) {
    auto run = [](std::uint32_t seed, int* orderedOut) {
        store::wire::DelayQueue queue;
        queue.setQuality({seed, 0, 30, 0.25f});
        for (int i = 0; i < 1000; ++i) queue.push({1}, true, 0);
        for (int i = 0; i < 100; ++i) queue.push({2, 2}, false, 0);
        int lossy = 0, ordered = 0;
        std::vector<std::uint8_t> bytes;
        std::uint64_t last = 0;
        while (queue.nextDue() != UINT64_MAX) {
            EXPECT_GE(queue.nextDue(), last);
            last = queue.nextDue();
            EXPECT_LE(last, 30u);
            if (!queue.popDue(30, bytes)) {
                ADD_FAILURE() << "a due message was not handed out";
                break;
            }
            (bytes.size() == 2 ? ordered : lossy) += 1;
        }
        *orderedOut = ordered;
        return lossy;
    };
    int ordered = 0;
    const int kept = run(42, &ordered);
    EXPECT_EQ(ordered, 100);
    EXPECT_GT(kept, 650);
    EXPECT_LT(kept, 850);
    int again = 0;
    EXPECT_EQ(run(42, &again), kept);
}

TEST_F(StoreHubTest, StatsArriveAndStoredAchievementsReachTheHub) {
    start(a, aNotices);
    EXPECT_FALSE(SteamUserStats()->SetAchievement("3"));  // before the statistics arrived
    bool achieved = true;
    EXPECT_FALSE(SteamUserStats()->GetAchievement("3", &achieved));
    ASSERT_TRUE(SteamUserStats()->RequestCurrentStats());
    SteamAPI_RunCallbacks();  // request goes up
    SteamAPI_RunCallbacks();  // answer comes down
    ASSERT_EQ(aNotices.stats.size(), 1u);
    EXPECT_EQ(aNotices.stats[0].m_nGameID, SteamUtils()->GetAppID());
    EXPECT_EQ(aNotices.stats[0].m_eResult, store::kResultOK);
    EXPECT_EQ(aNotices.stats[0].m_steamIDUser, alice);
    EXPECT_TRUE(SteamUserStats()->GetAchievement("3", &achieved));
    EXPECT_FALSE(achieved);
    EXPECT_TRUE(SteamUserStats()->SetAchievement("3"));
    EXPECT_TRUE(SteamUserStats()->StoreStats());
    SteamAPI_RunCallbacks();
    EXPECT_TRUE(hub.achieved(alice, "3"));
    EXPECT_FALSE(hub.achieved(bob, "3"));
}

TEST_F(StoreHubTest, InvitationsReachTheInvitedUser) {
    start(a, aNotices);
    start(b, bNotices);
    const std::uint64_t lobby = hub.createLobby(alice);
    hub.inviteToLobby(alice, bob, lobby);
    frame(a);
    frame(b);
    EXPECT_TRUE(aNotices.join.empty());
    ASSERT_EQ(bNotices.join.size(), 1u);
    EXPECT_EQ(bNotices.join[0].m_steamIDLobby, lobby);
    EXPECT_EQ(bNotices.join[0].m_steamIDFriend, alice);
}

TEST_F(StoreHubTest, DroppedClientsAreSignedOffAndAStoppedStoreIsNotRunning) {
    start(a, aNotices);
    start(b, bNotices);
    hub.setLoggedOn(bob, false);
    frame(b);
    EXPECT_FALSE(SteamUser()->BLoggedOn());
    EXPECT_FALSE(SteamUserStats()->RequestCurrentStats());
    hub.setLoggedOn(bob, true);
    frame(b);
    EXPECT_TRUE(SteamUser()->BLoggedOn());

    hub.dropClient(alice);
    frame(a);
    EXPECT_FALSE(SteamUser()->BLoggedOn());
    EXPECT_TRUE(SteamAPI_IsSteamRunning());
    EXPECT_EQ(hub.connectionCount(alice), 0);
    frame(b);
    EXPECT_TRUE(SteamUser()->BLoggedOn());

    hub.stop();
    EXPECT_FALSE(SteamAPI_IsSteamRunning());
    frame(b);
    EXPECT_FALSE(SteamUser()->BLoggedOn());
    b.makeCurrent();
    SteamAPI_Shutdown();
    EXPECT_FALSE(SteamAPI_Init());  // nothing to connect to
}

// ---- a hub serving another process over loopback -----------------------------------

// Runs frames of the current client until `done` or a bound of real time.
template <class Done>
bool pumpUntil(Done done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        SteamAPI_RunCallbacks();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(StoreHubLoopback, ClientsOfAServedHubSignOnAndSeeTheStoreStop) {
    auto hub = std::make_unique<store::Hub>();
    const std::uint64_t alice = hub->addUser("Alice");
    const std::uint16_t port = hub->serve();
    ASSERT_NE(port, 0);
    store::Client byId(port, alice);
    store::Client byName(port, 0, "Carol");
    byId.makeCurrent();
    ASSERT_TRUE(SteamAPI_Init());
    EXPECT_EQ(SteamUser()->GetSteamID(), alice);
    EXPECT_TRUE(SteamUser()->BLoggedOn());
    byName.makeCurrent();
    ASSERT_TRUE(SteamAPI_Init());
    const std::uint64_t carol = SteamUser()->GetSteamID();
    EXPECT_EQ(hub->personaName(carol), "Carol");
    EXPECT_STREQ(SteamFriends()->GetFriendPersonaName(alice), "Alice");
    byId.makeCurrent();
    ASSERT_TRUE(pumpUntil([&] { return *SteamFriends()->GetFriendPersonaName(carol) != 0; }));

    store::Client stranger(port, 0x0110000100000999ull);
    stranger.makeCurrent();
    EXPECT_FALSE(SteamAPI_Init());  // no such user

    hub->dropClient(carol);
    byName.makeCurrent();
    ASSERT_TRUE(pumpUntil([] { return !SteamUser()->BLoggedOn(); }));
    EXPECT_TRUE(SteamAPI_IsSteamRunning());

    hub.reset();  // the serving process goes away
    byId.makeCurrent();
    ASSERT_TRUE(pumpUntil([] { return !SteamAPI_IsSteamRunning(); }));
}

TEST(StoreHubLoopback, MalformedFramesCloseOnlyTheirConnection) {
    store::Hub hub;
    const std::uint64_t alice = hub.addUser("Alice");
    const std::uint16_t port = hub.serve();
    ASSERT_NE(port, 0);
    // A first message that is no hello, then a frame of absurd length.
    const int junk = store::wire::connectLoopback(port);
    ASSERT_GE(junk, 0);
    ASSERT_TRUE(store::wire::writeFrame(junk, {0x40, 1, 2}));
    const int huge = store::wire::connectLoopback(port);
    ASSERT_GE(huge, 0);
    const std::uint8_t header[4] = {0xFF, 0xFF, 0xFF, 0x7F};
    ASSERT_EQ(::write(huge, header, 4), 4);
    std::vector<std::uint8_t> buffer;
    std::vector<std::vector<std::uint8_t>> frames;
    ASSERT_TRUE(store::wire::waitReadable(junk, 5000));
    while (store::wire::waitReadable(junk, 5000) && store::wire::readFrames(junk, buffer, frames)) {
    }
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames[0][0], store::wire::REFUSED);
    store::wire::closeSocket(junk);
    store::wire::closeSocket(huge);

    store::Client client(port, alice);
    client.makeCurrent();
    EXPECT_TRUE(SteamAPI_Init());
    EXPECT_TRUE(SteamUser()->BLoggedOn());
}

TEST(StoreWire, ReaderRefusesCountsAndTextsBeyondTheMessage) {
    store::wire::Writer w(store::wire::FRIENDS);
    w.u32(1000).u64(5);  // claims 1000 ids, holds one
    store::wire::Reader r(w.bytes().data(), w.bytes().size());
    r.u8();
    EXPECT_EQ(r.count(8), 0u);
    EXPECT_TRUE(r.failed());
    store::wire::Writer t(store::wire::DIRECTORY);
    t.u32(1).u64(1).u32(50);  // a text of 50 bytes that is not there
    store::wire::Reader rt(t.bytes().data(), t.bytes().size());
    rt.u8();
    EXPECT_EQ(rt.count(12), 1u);
    rt.u64();
    EXPECT_EQ(rt.text(), "");
    EXPECT_TRUE(rt.failed());
    EXPECT_EQ(rt.u32(), 0u);
}

}  // namespace
