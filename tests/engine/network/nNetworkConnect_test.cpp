#include "engine/network/nNetworkConnect.h"

#include <gtest/gtest.h>

#include "engine/network_service/KzNetP2p.h"
#include "engine/network/nNetworkNetSystem.h"
#include "engine/network/nNetworkProtocol.h"
#include "engine/network/nNetworkTransport.h"
#include "tests/engine/network/TwoPeerSession.h"

namespace {

using nNetwork::Connect;
using nNetwork::Route;
using nNetwork::SessionDriver;

class TwoPeerConnectTest : public TwoPeerSessionTest {};

TEST_F(TwoPeerConnectTest, TwoPeersFormASessionOverALossyHubAndTheSurvivorDropsTheSilentOne) {
    ASSERT_TRUE(formSession()) << "A: " << a.listener.all() << " | B: " << b.listener.all();
    const s32 bIndex = b.db().getSelfIndex();
    const s32 route = a.db().getMember(static_cast<u32>(bIndex)).RouteIndex;
    ASSERT_GE(route, 0);
    EXPECT_TRUE(a.db().getRoute(static_cast<u32>(route)).mEstablished);
    EXPECT_EQ(a.db().getHostIndex(), a.db().getSelfIndex());
    EXPECT_EQ(b.db().getHostIndex(), a.db().getSelfIndex());

    // The session holds while both run: health checks keep the route busy.
    frames(static_cast<int>(30000 / FRAME_MS));
    EXPECT_FALSE(a.listener.has("memberLeave " + std::to_string(bIndex)));
    EXPECT_TRUE(a.db().isMemberValid(static_cast<u32>(bIndex)));

    // B vanishes: A waits out the unresponsive limit, then drops the route.
    b.running = false;
    EXPECT_FALSE(runUntil([&] { return a.listener.has("memberLeave " + std::to_string(bIndex)); },
                          static_cast<int>(19000 / FRAME_MS)));
    ASSERT_TRUE(runUntil([&] { return a.listener.has("memberLeave " + std::to_string(bIndex)); },
                         static_cast<int>(3000 / FRAME_MS)));
    EXPECT_EQ(a.connect().getLastDropError().mNo, Connect::ERROR_UNRESPONSIVE);
    EXPECT_FALSE(a.db().getRoute(static_cast<u32>(route)).isInUse());
    EXPECT_EQ(a.state(), SessionDriver::STATE_SESSION);
    EXPECT_TRUE(a.session->isInSession());
    EXPECT_FALSE(a.listener.has("fatal"));
}

TEST_F(TwoPeerConnectTest, AMemberThatLeavesIsDroppedAtOnceByItsAnnouncement) {
    ASSERT_TRUE(formSession()) << "A: " << a.listener.all() << " | B: " << b.listener.all();
    const s32 bIndex = b.db().getSelfIndex();
    b.use();
    ASSERT_TRUE(b.session->mDriver.leave());
    ASSERT_TRUE(runUntil([&] { return a.listener.has("memberLeave " + std::to_string(bIndex)); },
                         static_cast<int>(5000 / FRAME_MS)));
    EXPECT_EQ(a.connect().getLastDropError().mNo, nNetwork::Session::ERROR_LEFT);
    EXPECT_TRUE(runUntil([&] { return b.state() == SessionDriver::STATE_NONE; }, static_cast<int>(5000 / FRAME_MS)));
    EXPECT_TRUE(b.listener.has("close"));
    EXPECT_EQ(a.state(), SessionDriver::STATE_SESSION);
}

}  // namespace

namespace {

using nNetwork::NetSystemMessage;
using nNetwork::Session;
using nNetwork::SessionDatabase;

// A peer link that opens nothing by itself and keeps what it is asked.
struct QuietLink : KzNetP2p {
    QuietLink() : KzNetP2p(nullptr) {}
    ~QuietLink() override { shutdown(); }
    std::vector<s32> closed;
    // Requests stay queued until the link goes; then they end at once.
    void update() override {
        if (mIsDestroying) KzNetP2p::update();
    }
    bool isOpen(s32) override { return true; }
    s32 send(s32, const void*, u32 length) override { return static_cast<s32>(length); }
    void close(s32 peer) override { closed.push_back(peer); }
    s32 stepOpen(KzNetRequest*) override { return 0; }
};

// One session, this peer member 0; members 1.. on routes of the same
// index, established and linked (peer id = route index), unless told not.
class ConnectTest : public NetTest {
protected:
    static constexpr u32 SELF_KEY = 0x5E1F0001;
    ConnectTest() {
        net.createSession();
        session = net.getSession(0);
        connect = session->getConnect();
        link = new QuietLink();
        connect->setP2p(link);
        session->getTransport()->setPeerLink(link);
        KzNetSessionRecord record{};
        db().setSessionRecord(record);
        db().setStateBits(SessionDatabase::STATE_IN_SESSION, true);
        db().mSelfKey = SELF_KEY;
        db().clearUsedKeys(SELF_KEY);
        db().addSelf(0, storeUser(alice));
    }
    ~ConnectTest() override {
        peer.use();
        session->getTransport()->setPeerLink(nullptr);
        net.destroySessions();
    }
    SessionDatabase& db() { return *session->getDatabase(); }
    Route& route(u32 i) { return db().getRoute(i); }
    void addMember(u32 m, bool established = true) {
        Route& r = route(m);
        r.open(m, storeUser(0x9000 + m).mId, nullptr);
        r.mDirectIndex = static_cast<s32>(m);
        r.setPeer(static_cast<s32>(m));
        session->getTransport()->onRouteOpened(static_cast<s32>(m));
        if (established) {
            r.mPeerKey = 0x7000 + m;
            r.setEstablished();
            r.mHealthTimer = r.mLinkStateTimer = 100000;
        }
        ASSERT_TRUE(db().addMember(m, storeUser(0x9000 + m)));
    }
    void deliver(u32 from, const NetSystemMessage& message) {
        u8 buffer[NetSystemMessage::BUFFER_SIZE];
        const u32 n = NetSystemMessage::writeMessage(buffer, sizeof(buffer), &message);
        connect->receiveMessage(static_cast<s32>(from), buffer, n);
    }
    // Time passes for the routes (as the transport's update would tell
    // them), then one upkeep step.
    void advance(u32 ms) {
        clock.advanceMs(ms);
        KzNetClock::getInstance().advance();
        while (ms > 0) {
            const u32 step = ms > 1000 ? 1000 : ms;
            for (u32 i = 0; i < SessionDatabase::ROUTE_MAX; ++i)
                if (route(i).isInUse()) route(i).update(step);
            ms -= step;
        }
        connect->update();
    }
    s32 queued(u32 r) {
        auto* system = static_cast<nNetwork::ProtocolStandard*>(session->getTransport()->getProtocol(3));
        return system->getQueue(static_cast<s32>(r)).getCount();
    }

    NetTestPeer peer{hub, alice};
    sNetwork& net = peer.start();
    Session* session = nullptr;
    Connect* connect = nullptr;
    QuietLink* link = nullptr;
};

TEST_F(ConnectTest, ARouteKeyIsTakenOnceAndAnsweredAndAUsedOneIsRefused) {
    addMember(1);
    addMember(2, false);
    addMember(3, false);
    addMember(4, false);
    db().addUsedKey(0x4444);  // a member that has left used it
    struct Case {
        const char* what;
        u32 route, key;
        bool accepted;
    };
    const Case cases[] = {
        {"a fresh key", 2, 0x2222, true},
        {"the key of another route", 3, 0x7001, false},
        {"a key used earlier in the session", 4, 0x4444, false},
        {"this peer's own key", 4, SELF_KEY, false},
    };
    for (const Case& c : cases) {
        const s32 before = queued(c.route);
        nNetwork::RpcNetSystem_RouteKey key;
        key.mKey = c.key;
        key.mAddress[0] = 0xAD;
        deliver(c.route, key);
        if (c.accepted) {
            EXPECT_EQ(route(c.route).mPeerKey, c.key) << c.what;
            EXPECT_EQ(route(c.route).mPeerAddress[0], 0xAD) << c.what;
            EXPECT_GT(queued(c.route), before) << c.what;  // the acknowledgement
            EXPECT_EQ(route(c.route).mError.mNo, 0) << c.what;
        } else {
            EXPECT_EQ(route(c.route).mError.mNo, Connect::ERROR_UNRESPONSIVE) << c.what;
        }
    }
    // The acknowledgement establishes the route and starts its timers.
    deliver(2, nNetwork::RpcNetSystem_RouteKeyAck());
    EXPECT_TRUE(route(2).mEstablished);
    EXPECT_EQ(route(2).mHealthTimer, 1000);
    EXPECT_EQ(route(2).mDetourTime, KzNetClock::currentTime() + 9000);
}

TEST_F(ConnectTest, AnOpenedRouteSendsItsKeyAndAsksForALinkInTheNextUpdate) {
    KzNetUniqueId id = storeUser(0x9001).mId;
    u8 work[Route::CONNECT_DATA_SIZE] = {7};
    connect->addRoute(5, id, work);
    Route& r = route(0);
    ASSERT_TRUE(r.isInUse());
    EXPECT_EQ(r.mHandle, 5u);
    EXPECT_EQ(r.mDirectIndex, 0);
    EXPECT_EQ(r.mConnectData[0], 7);
    EXPECT_GT(queued(0), 0);  // the route key
    advance(1);
    EXPECT_NE(r.mRequest, 0u);
    EXPECT_EQ(connect->mPending, 1);
    connect->onLinkOpened(r.mRequest, 6);
    EXPECT_TRUE(r.mLinked);
    EXPECT_EQ(r.mPeerId, 6);
    EXPECT_EQ(connect->mPending, 0);
    // A second route to the same machine is refused in the driver's update.
    connect->addRoute(8, id, work);
    EXPECT_FALSE(route(1).isInUse());
}

TEST_F(ConnectTest, ASilentPeerIsUnresponsiveAfterTheLimitLongerBeforeItsKeyArrived) {
    addMember(1);
    addMember(2, false);
    advance(20000);
    EXPECT_TRUE(route(1).isInUse());
    advance(1);
    EXPECT_FALSE(route(1).isInUse());
    EXPECT_EQ(connect->getLastDropError().mNo, Connect::ERROR_UNRESPONSIVE);
    // The route without a key yet waits out 60,000 ms.
    EXPECT_TRUE(route(2).isInUse());
    advance(39999);
    EXPECT_TRUE(route(2).isInUse());
    EXPECT_EQ(route(2).mError.mNo, 0);
    advance(1);
    EXPECT_FALSE(route(2).isInUse());
}

TEST_F(ConnectTest, WhenMostRoutesFallSilentATolerantSideKeepsTheFailedOneTenSeconds) {
    struct Case {
        bool tolerant;
        u32 keptMs;
    };
    for (const Case& c : {Case{true, 10000}, Case{false, 0}}) {
        for (u32 m = 1; m <= 4; ++m) addMember(m);
        connect->mTolerant = c.tolerant;
        for (u32 m = 2; m <= 4; ++m) route(m).mRecvElapse = 5000;
        route(1).setError({Connect::ERROR_UNRESPONSIVE, 0, KZ_NET_NO_NATIVE});
        advance(0);
        if (c.keptMs > 0) {
            EXPECT_TRUE(route(1).isInUse());
            advance(c.keptMs - 1);
            EXPECT_TRUE(route(1).isInUse());
            advance(1);
        }
        EXPECT_FALSE(route(1).isInUse()) << c.tolerant;
        connect->dropAllRoutes();
        for (u32 m = 1; m <= 4; ++m) db().removeMember(m, storeUser(0x9000 + m));
    }
}

TEST_F(ConnectTest, ASilentDirectLinkDetoursThroughAMemberThatStillReachesThePeer) {
    connect->mDetours = true;
    for (u32 m = 1; m <= 3; ++m) addMember(m);
    ASSERT_EQ(db().getSessionRecord().mPublicUsed, 4u);
    nNetwork::RpcNetSystem_LinkState report;
    report.mLink[1] = {32, 64, 1};  // member 2 reaches member 1 directly
    deliver(2, report);
    route(1).mRecvIdle = route(1).mHeardIdle = 6001;
    advance(1);
    EXPECT_EQ(route(1).mForwardNum, 1u);
    EXPECT_EQ(route(1).mForward[0], 2);
    EXPECT_EQ(route(1).mDirectIndex, 2);

    // A report that member 2 lost member 1 sends the route back direct.
    report.mLink[1] = {32, 64, 0};
    deliver(2, report);
    EXPECT_EQ(route(1).mForwardNum, 0u);
    EXPECT_EQ(route(1).mDirectIndex, 1);

    // Forwarded again, it goes back as soon as its own link is fresh.
    const u8 hop = 2;
    ASSERT_TRUE(connect->setPath(1, 2, 32, &hop, 1));
    route(1).mRecvIdle = route(1).mHeardIdle = 100;
    advance(1);
    EXPECT_EQ(route(1).mForwardNum, 0u);
    EXPECT_EQ(route(1).mDirectIndex, 1);
    EXPECT_EQ(route(1).mDetourTime, 0u);
}

TEST_F(ConnectTest, PathsThatCannotBeHeldAreRefused) {
    connect->mDetours = true;
    addMember(1);
    addMember(2);
    Route& via = route(2);
    via.mForwardNum = 2;
    via.mForward[0] = 3;
    via.mForward[1] = 4;
    const u8 fits[14] = {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 2, 5, 6};
    const u8 onViaPath[1] = {4};
    const u8 noMember[1] = {16};
    const u8 self[1] = {0};
    const u8 itsOwnPeer[1] = {1};
    struct Case {
        const char* what;
        const u8* hops;
        u32 n;
        bool taken;
    };
    const Case cases[] = {
        {"15 forwarders", fits, 13, true},
        {"16 forwarders", fits, 14, false},
        {"a hop on the via route's own path", onViaPath, 1, false},
        {"a hop that is no member", noMember, 1, false},
        {"a hop through this side", self, 1, false},
        {"a hop through the route's own peer", itsOwnPeer, 1, false},
    };
    for (const Case& c : cases) {
        route(1).mForwardNum = 0;
        EXPECT_EQ(connect->setPath(1, 2, 50, c.hops, c.n), c.taken) << c.what;
        EXPECT_EQ(route(1).mForwardNum, c.taken ? 2 + c.n : 0u) << c.what;
    }
    EXPECT_FALSE(connect->setPath(1, 1, 50, noMember, 0));  // through itself
    // Messages a peer sends with such paths or reports never get that far.
    const u32 dropped = connect->getDroppedCount();
    u8 bad[4 + 64 + 2 + 16] = {};
    const u32 id = nNetwork::RpcNetSystem_AnsDetour::DTI.getID();
    bad[0] = static_cast<u8>(id >> 24);
    bad[1] = static_cast<u8>(id >> 16);
    bad[2] = static_cast<u8>(id >> 8);
    bad[3] = static_cast<u8>(id);
    bad[68] = 16;
    connect->receiveMessage(1, bad, sizeof(bad));
    EXPECT_EQ(connect->getDroppedCount(), dropped + 1);
    EXPECT_NE(connect->getDropReason(), nullptr);
}

TEST_F(ConnectTest, WithoutDetoursALinkErrorEndsTheRouteWithThatError) {
    addMember(1);
    const KzNetErrorRecord error{static_cast<s32>(0x80030011u), 0, 4};
    connect->onLinkError(1, &error);
    EXPECT_FALSE(route(1).mLinked);
    EXPECT_EQ(route(1).mError.mNo, error.mNo);
    advance(1);
    EXPECT_FALSE(route(1).isInUse());
    EXPECT_EQ(connect->getLastDropError().mNo, error.mNo);
}

TEST_F(ConnectTest, HealthChecksCarryTheReceiveLossAndAreStoredAsTheSendLoss) {
    addMember(1);
    route(1).mHealthTimer = 0;
    const s32 before = queued(1);
    advance(1);
    EXPECT_GT(queued(1), before);
    EXPECT_EQ(route(1).mHealthTimer, 1000);
    nNetwork::RpcNetSystem_HealthCheck health;
    health.setLoss(0.5f);
    deliver(1, health);
    EXPECT_NEAR(route(1).SendLoss, 0.498f, 0.001f);
}

}  // namespace
