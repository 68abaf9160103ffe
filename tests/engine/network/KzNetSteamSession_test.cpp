#include "engine/network_service/KzNetSteamSession.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <memory>

#include "engine/network_service/KzNetSteamContext.h"
#include "tests/engine/network/NetTestPeer.h"
#include "tests/engine/network/SessionTestSupport.h"

namespace {

struct LobbyPeer;
// Connects name the peer by its store user.
using Routes = TestRoutes<LobbyPeer>;

struct PeerListener : RecordingSessionListener {
    Routes* routes = nullptr;
    LobbyPeer* self = nullptr;
    std::map<std::uint64_t, u32> pending;  // remote user -> handle
    std::set<s32> closed;
    void connectMember(u32* handle, const KzNetUniqueId* id, const u8* record) override;
    void send(s32 route, const void* bytes, u32 length) override;
    void closeRoute(s32 route) override {
        closed.insert(route);
        RecordingSessionListener::closeRoute(route);
    }
};

struct LobbyPeer {
    NetTestPeer peer;
    std::uint64_t user;
    s32 number;
    std::unique_ptr<KzNetSteamContext> context;
    PeerListener listener;
    std::unique_ptr<KzNetSteamSession> session;
    LobbyPeer(store::Hub& hub, std::uint64_t id, s32 n, Routes* routes) : peer(hub, id), user(id), number(n) {
        context = std::make_unique<KzNetSteamContext>(0);
        session = std::make_unique<KzNetSteamSession>(context.get());
        routes->add(this);
    }
    ~LobbyPeer() {
        peer.use();
        session.reset();
        context.reset();
    }
    void frame() {
        peer.frame();
        session->update();
    }
    std::uint64_t routeKey() const { return user; }
};

void PeerListener::connectMember(u32* handle, const KzNetUniqueId* id, const u8*) {
    static u32 next = 1;
    *handle = next++;
    pending[id->getStoreId()] = *handle;
}

void PeerListener::send(s32 route, const void* bytes, u32 length) {
    RecordingSessionListener::send(route, bytes, length);
    routes->send(self, route, bytes, length);
}

class SteamSessionTest : public NetTest {
protected:
    void frames(int n = 1) {
        for (int i = 0; i < n; ++i) {
            a.frame();
            b.frame();
            routes.pump();
            clock.advanceMs(10);
        }
    }
    KzNetSearchKeyList attributes() {
        KzNetSearchKeyList keys{};
        keys.mNum = 2;
        keys.mKey[0].mValue = 7;
        keys.mKey[1].mValue = 42;
        return keys;
    }
    void create(const char* data = "hello") {
        a.peer.use();
        KzNetSearchKeyList keys = attributes();
        u32 sequence = 0;
        a.session->create(&sequence, &keys, data, static_cast<u32>(std::strlen(data)), 4, 0);
        frames(3);
        ASSERT_TRUE(a.listener.has("createDone"));
    }
    KzNetSearchResultList search(s32 op, u32 value, u32 flags = 0) {
        b.peer.use();
        KzNetSearchFilterList option{};
        option.mNum = 1;
        option.mFilter[0] = {0, op, {0, value}};
        u32 sequence = 0;
        b.session->search(&sequence, &option, 8, flags);
        frames(3);
        EXPECT_TRUE(b.listener.has("searchDone " + std::to_string(sequence)));
        KzNetSearchResultList list;
        b.session->getSearchResults(&list);
        return list;
    }
    const char* lobbyData(LobbyPeer& p, const char* key) {
        p.peer.use();
        return SteamMatchmaking()->GetLobbyData(a.session->getLobbyId(), key);
    }

    Routes routes;
    LobbyPeer a{hub, alice, 0, &routes};
    LobbyPeer b{hub, bob, 1, &routes};
};

TEST_F(SteamSessionTest, TheHostPublishesItsSessionAsLobbyData) {
    create();
    char owner[32];
    std::snprintf(owner, sizeof(owner), "%016" PRIX64, alice);
    EXPECT_STREQ(lobbyData(a, "OwnerId"), owner);
    EXPECT_STREQ(lobbyData(a, "Name"), "Alice");
    EXPECT_STREQ(lobbyData(a, "SlotPublicMax"), "4");
    EXPECT_STREQ(lobbyData(a, "SlotPublicOpen"), "3");
    EXPECT_STREQ(lobbyData(a, "SearchKey1"), "42");
    EXPECT_STREQ(lobbyData(a, "SearchKeyNum"), "2");
    EXPECT_STREQ(lobbyData(a, "BinaryData"), "aGVsbG8=");
    EXPECT_STREQ(lobbyData(a, "BinarySize"), "5");
    EXPECT_TRUE(a.listener.has("hostChanged 0"));
    EXPECT_TRUE(a.session->isHosting());
    a.peer.use();
    a.session->setSessionData(nullptr, 0);
    EXPECT_STREQ(lobbyData(a, "BinaryData"), "");
    EXPECT_STREQ(lobbyData(a, "BinarySize"), "0");
}

TEST_F(SteamSessionTest, SearchesFilterOnTheKeysAndSkipLobbiesWithoutAValidOwner) {
    create();
    hub.createLobby(hub.addUser("Carol"), {{"SlotPublicOpen", "2"}, {"SearchKey0", "7"}});  // no owner id
    KzNetSearchResultList found = search(0, 7, 1);
    ASSERT_EQ(found.mCount, 1u);
    EXPECT_STREQ(found.mResult[0].mName, "Alice");
    EXPECT_EQ(found.mResult[0].mRecord.mOwnerId, alice);
    EXPECT_EQ(found.mResult[0].mRecord.mAttributes.mNum, 2);
    EXPECT_EQ(found.mResult[0].mRecord.mDataSize, 5u);
    EXPECT_TRUE(b.listener.has("searchData 0"));
    EXPECT_EQ(search(2, 7).mCount, 0u);  // not equal
    EXPECT_EQ(search(4, 8).mCount, 0u);  // at least 8
    EXPECT_EQ(search(6, 8).mCount, 1u);  // at most 8
}

TEST_F(SteamSessionTest, AnotherPeersCountsAreClampedWhenRead) {
    const std::uint64_t carol = hub.addUser("Carol");
    char owner[32];
    std::snprintf(owner, sizeof(owner), "%016" PRIX64, carol);
    const std::uint64_t lobby = hub.createLobby(carol, {{"OwnerId", owner},
                                                        {"SlotPublicOpen", "2"},
                                                        {"SlotPublicMax", "99999"},
                                                        {"SearchKeyNum", "500"},
                                                        {"SearchKey7", "3"},
                                                        {"BinarySize", "100000"},
                                                        {"BinaryData", std::string(1000, 'A')}});
    b.peer.use();
    SteamMatchmaking()->RequestLobbyData(lobby);
    frames(2);
    b.peer.use();
    KzNetSearchResult result;
    ASSERT_TRUE(b.session->readLobbyData(lobby, &result));
    EXPECT_EQ(result.mRecord.mAttributes.mNum, 8);
    EXPECT_EQ(result.mRecord.mAttributes.mKey[7].mValue, 3u);
    EXPECT_EQ(result.mRecord.mDataSize, 256u);
    EXPECT_EQ(result.mRecord.mPublicCount, 16u);
}

TEST_F(SteamSessionTest, AJoinerIsAdmittedOverItsRouteAndBothSidesHearOfEachOther) {
    create();
    KzNetSearchResultList found = search(0, 7);
    ASSERT_EQ(found.mCount, 1u);
    b.peer.use();
    u32 sequence = 0;
    b.session->join(&sequence, &found.mResult[0]);
    frames(8);
    auto dump = [](const RecordingSessionListener& l) {
        std::string all;
        for (const std::string& e : l.events) all += e + "; ";
        for (const KzNetErrorRecord& e : l.errors) all += std::to_string(static_cast<u32>(e.mNo)) + " ";
        return all;
    };
    ASSERT_TRUE(b.listener.has("joinDone " + std::to_string(sequence) + " 1")) << dump(b.listener) << " | " << dump(a.listener);
    EXPECT_TRUE(b.listener.has("memberJoined 0"));
    EXPECT_TRUE(b.listener.has("hostChanged 0"));
    EXPECT_TRUE(a.listener.has("memberJoined 1"));
    KzNetMemberList members;
    a.session->getMembers(&members);
    EXPECT_EQ(members.mCount, 2u);
    EXPECT_STREQ(lobbyData(a, "SlotPublicOpen"), "2");

    // Closing hides the lobby and tells the member.
    a.peer.use();
    u32 closeSequence = 0;
    a.session->setClosed(&closeSequence, true);
    frames(3);
    EXPECT_TRUE(a.listener.has("setClosedDone " + std::to_string(closeSequence) + " 1"));
    EXPECT_TRUE(b.listener.has("closedChanged 1"));
    EXPECT_EQ(a.session->getLobbyType(), 3);

    // Tickets went both ways and were validated: nobody is dropped later.
    clock.advanceMs(31000);
    frames(3);
    a.session->getMembers(&members);
    EXPECT_EQ(members.mCount, 2u);
    EXPECT_FALSE(a.session->isFatal());
    EXPECT_FALSE(b.session->isFatal());

    // The member goes: the host hears it once its route drops.
    b.peer.use();
    u32 leaveSequence = 0;
    b.session->leave(&leaveSequence);
    frames(2);
    EXPECT_TRUE(b.listener.has("leaveDone"));
    a.peer.use();
    a.session->onDisconnected(1, nullptr);
    EXPECT_TRUE(a.listener.has("memberLeft 1"));
}

// With three members the host introduces the newcomer to the member already
// there, and when the host leaves, the remaining two agree on the next one by
// the session-key exchange: every control message in the lobby's own form.
TEST_F(SteamSessionTest, ThreeMembersMeetEachOtherAndHandTheHostRoleOn) {
    LobbyPeer c{hub, hub.addUser("Carol"), 2, &routes};
    auto all = [&](int n) {
        for (int i = 0; i < n; ++i) {
            a.frame();
            b.frame();
            c.frame();
            routes.pump();
            clock.advanceMs(10);
        }
    };
    create();
    KzNetSearchResultList found = search(0, 7);
    ASSERT_EQ(found.mCount, 1u);
    for (LobbyPeer* joiner : {&b, &c}) {
        joiner->peer.use();
        u32 sequence = 0;
        joiner->session->join(&sequence, &found.mResult[0]);
        all(10);
        ASSERT_TRUE(joiner->listener.has("joinDone " + std::to_string(sequence))) << joiner->number;
    }
    EXPECT_TRUE(b.listener.has("memberJoined 2"));
    EXPECT_TRUE(c.listener.has("memberJoined 1"));
    KzNetMemberList members;
    c.session->getMembers(&members);
    EXPECT_EQ(members.mCount, 3u);

    // The host leaves; its lobby goes to B, whose claim C confirms.
    a.peer.use();
    u32 leaveSequence = 0;
    a.session->leave(&leaveSequence);
    all(2);
    ASSERT_TRUE(a.listener.has("leaveDone"));
    for (LobbyPeer* member : {&b, &c}) {
        member->peer.use();
        member->session->onDisconnected(0, nullptr);
    }
    all(10);
    for (LobbyPeer* member : {&b, &c}) {
        EXPECT_TRUE(member->listener.has("hostChanged 1")) << member->number;
        KzNetSessionRecord record;
        member->session->getSessionRecord(&record);
        EXPECT_EQ(record.mOwnerId, bob) << member->number;
        EXPECT_FALSE(member->session->isFatal()) << member->number;
    }
    EXPECT_TRUE(b.session->isHosting());
    EXPECT_FALSE(c.session->isHosting());
}

}  // namespace
