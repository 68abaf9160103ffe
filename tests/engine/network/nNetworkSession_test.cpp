#include "engine/network/nNetworkSession.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/network_service/KzNetSteamSession.h"
#include "engine/network/nNetworkProtocol.h"
#include "engine/network/nNetworkSessionDatabase.h"
#include "engine/network/nNetworkTransport.h"
#include "tests/engine/network/NetTestPeer.h"
#include "tests/engine/network/RouteMember.h"
#include "tests/engine/network/SessionTestSupport.h"

namespace {

using nNetwork::Session;
using nNetwork::SessionDatabase;
using nNetwork::SessionDriver;

struct NetworkSessionRecordingListener : nNetwork::SessionListener {
    std::vector<std::string> events;
    std::vector<s32> errors;
    void add(const std::string& e) { events.push_back(e); }
    bool has(const std::string& e) const {
        for (const std::string& x : events)
            if (x == e) return true;
        return false;
    }
    void onSessionClose() override { add("close"); }
    void onSessionFatal(const KzNetErrorRecord* e) override {
        add("fatal");
        errors.push_back(e ? e->mNo : 0);
    }
    void onMemberJoin(s32 m, const KzNetUserRecord*) override { add("memberJoin " + std::to_string(m)); }
    void onMemberLeave(s32 m, const KzNetUserRecord*) override { add("memberLeave " + std::to_string(m)); }
    void onCreate(bool ok, const KzNetErrorRecord* e) override {
        add(std::string("create ") + (ok ? "1" : "0"));
        errors.push_back(e ? e->mNo : 0);
    }
    void onSearch(bool ok, const KzNetErrorRecord*) override { add(std::string("search ") + (ok ? "1" : "0")); }
    void onJoin(bool ok, const KzNetErrorRecord* e) override {
        add(std::string("join ") + (ok ? "1" : "0"));
        errors.push_back(e ? e->mNo : 0);
    }
};

// A session service that finishes every request at once and counts leaves.
struct QuickService : KzNetSession {
    explicit QuickService(KzNetContext* context) : KzNetSession(context) {}
    ~QuickService() override { shutdown(); }
    int leaves = 0;
    std::vector<u32> failedConnects;
    void onConnectFailed(u32 handle) override {
        failedConnects.push_back(handle);
        KzNetSession::onConnectFailed(handle);
    }
    void onReceive(s32, const void*, u32) override {}
    s32 stepCreate(KzNetRequest*) override { return 1; }
    s32 stepSearch(KzNetRequest*) override { return 1; }
    s32 stepJoin(KzNetRequest*) override { return 1; }
    s32 stepLeave(KzNetRequest*) override {
        ++leaves;
        return 1;
    }
    void sendMemberLeft(Member*, u32) override {}
    void sendSessionKey(Member*, const KzNetSessionKey&) override {}
};

// Receives payloads of one channel through the network system.
struct NetworkSessionSink : KzObject {
    std::vector<s32> tags;
    std::vector<std::vector<u8>> payloads;
    void receive(s32 tag, const void* data, u32 length) {
        tags.push_back(tag);
        payloads.emplace_back(static_cast<const u8*>(data), static_cast<const u8*>(data) + length);
    }
};

class EngineSessionTest : public NetTest {
protected:
    EngineSessionTest() {
        net.bootup(0, 2, 0, 0);
        frames(2);
        net.createSession();
        session = net.getSession(0);
        session->addListener(&listener);
    }
    ~EngineSessionTest() override {
        peer.use();
        net.destroySessions();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            peer.frame();
            clock.advanceMs(10);
        }
    }
    // Advances the network clock without running a frame.
    void tick(int ms) {
        clock.advanceMs(ms);
        KzNetClock::getInstance().advance();
    }
    SessionDatabase& db() { return *session->getDatabase(); }
    // A session of `count` members: this peer is member 0, the others are
    // bound to routes 1.. with their routes open.
    void fillSession(u32 count) {
        KzNetSessionRecord record{};
        db().setSessionRecord(record);
        db().setStateBits(SessionDatabase::STATE_IN_SESSION, true);
        db().mSelfKey = 0x1000;
        db().addSelf(0, storeUser(alice, true));
        for (u32 m = 1; m < count; ++m) ASSERT_TRUE(addRouteMember(db(), m, session->getTransport()));
    }
    s32 queued(u32 route) {
        auto* protocol = static_cast<nNetwork::ProtocolStandard*>(session->getTransport()->getProtocol(0));
        return protocol->getQueue(static_cast<s32>(route)).getCount();
    }

    NetTestPeer peer{hub, alice};
    sNetwork& net = peer.start();
    Session* session = nullptr;
    NetworkSessionRecordingListener listener;
};

TEST_F(EngineSessionTest, AStoreSessionIsCreatedSearchedAndLeftThroughTheDriver) {
    EXPECT_EQ(net.getSessionState(), 0);
    session->start();
    EXPECT_EQ(session->mDriver.getState(), SessionDriver::STATE_IDLE);
    ASSERT_NE(session->mDriver.getService(), nullptr);
    EXPECT_EQ(session->mUserIndex, 0u);
    EXPECT_EQ(session->mService, 15u);

    EXPECT_TRUE(session->mDriver.create());
    EXPECT_EQ(session->mDriver.getState(), SessionDriver::STATE_CREATING);
    EXPECT_NE(db().mSelfKey, 0u);
    for (int i = 0; i < 10 && session->mDriver.getState() == SessionDriver::STATE_CREATING; ++i) frames(1);
    ASSERT_EQ(session->mDriver.getState(), SessionDriver::STATE_SESSION);
    EXPECT_TRUE(listener.has("create 1"));
    const s32 self = db().getSelfIndex();
    ASSERT_GE(self, 0);
    EXPECT_TRUE(listener.has("memberJoin " + std::to_string(self)));
    EXPECT_EQ(db().getHostIndex(), self);
    EXPECT_EQ(net.getSessionState() & 1, 1);
    EXPECT_EQ(db().getMember(static_cast<u32>(self)).Id, db().mSelfKey);

    // No second create in a session; a search is allowed and comes back.
    EXPECT_FALSE(session->mDriver.create());
    EXPECT_FALSE(session->mDriver.join());
    EXPECT_TRUE(session->mDriver.search());
    for (int i = 0; i < 10 && session->mDriver.getState() == SessionDriver::STATE_SEARCHING; ++i) frames(1);
    EXPECT_EQ(session->mDriver.getState(), SessionDriver::STATE_SESSION);
    EXPECT_TRUE(listener.has("search 1"));

    // Alone in the session, the leave request goes out in the next update.
    EXPECT_TRUE(session->mDriver.leave());
    EXPECT_EQ(session->mDriver.getState(), SessionDriver::STATE_LEAVING);
    EXPECT_EQ(net.getSessionState() & 1, 0);
    EXPECT_FALSE(session->mDriver.leave());
    for (int i = 0; i < 20 && session->mDriver.getState() != SessionDriver::STATE_NONE; ++i) frames(1);
    EXPECT_EQ(session->mDriver.getState(), SessionDriver::STATE_NONE);
    EXPECT_TRUE(listener.has("close"));
    EXPECT_EQ(db().getSelfIndex(), -1);
}

TEST_F(EngineSessionTest, ShuttingTheUserDownClosesItsSessionBeforeTheSignOut) {
    session->start();
    ASSERT_EQ(session->mDriver.getState(), SessionDriver::STATE_IDLE);
    net.shutdown(0);
    EXPECT_EQ(session->mDriver.getState(), SessionDriver::STATE_NONE);
    EXPECT_TRUE(listener.has("close"));
    frames(3);
    EXPECT_EQ(net.mContext[0].mState, nNetwork::Context::STATE_NONE);
}

// Changing the service resets the user's context: the session made on it is
// closed first, with its listeners told, and the frames after it run on a
// closed session.
TEST_F(EngineSessionTest, ChangingTheServiceClosesTheSessionOnTheOldContext) {
    session->start();
    ASSERT_TRUE(session->mDriver.create());
    for (int i = 0; i < 10 && session->mDriver.getState() != SessionDriver::STATE_SESSION; ++i) frames(1);
    ASSERT_EQ(session->mDriver.getState(), SessionDriver::STATE_SESSION);
    ASSERT_NE(net.mContext[0].mState, nNetwork::Context::STATE_NONE);

    net.setService(15, 0);
    EXPECT_EQ(net.mContext[0].mState, nNetwork::Context::STATE_NONE);
    EXPECT_EQ(net.mContext[0].mpContext, nullptr);
    EXPECT_EQ(session->mDriver.getState(), SessionDriver::STATE_NONE);
    EXPECT_EQ(session->mDriver.getService(), nullptr);
    EXPECT_TRUE(listener.has("close"));
    EXPECT_EQ(net.getSessionState() & 1, 0);
    frames(5);
    EXPECT_EQ(session->mDriver.getState(), SessionDriver::STATE_NONE);
    EXPECT_FALSE(listener.has("fatal"));
}

TEST_F(EngineSessionTest, WithOthersInTheSessionTheLeaveWaitsTwoHundredMsAndTenFrames) {
    TestContext context;
    auto* service = new QuickService(&context);
    session->mDriver.setService(service);
    session->mDriver.mState = SessionDriver::STATE_SESSION;
    fillSession(2);
    ASSERT_TRUE(session->mDriver.leave());
    int posted = -1;
    for (int frame = 1; frame <= 12 && posted < 0; ++frame) {
        tick(50);
        session->update();
        if (session->mDriver.isLeavePending()) posted = frame;
    }
    EXPECT_EQ(posted, 10);  // 200 ms passed at frame 4; the countdown ran out at 10
    session->update();
    EXPECT_EQ(service->leaves, 1);
    session->close();
    context.close();
}

TEST_F(EngineSessionTest, AConnectThatNoRouteCanServeFailsInTheNextUpdate) {
    TestContext context;
    auto* service = new QuickService(&context);
    session->mDriver.setService(service);
    KzNetUniqueId id;
    id.setStoreId(bob);
    u32 first = 0, second = 0, third = 0;
    session->mDriver.connectMember(&first, &id, nullptr);
    EXPECT_EQ(first, 1u);
    EXPECT_TRUE(db().getRoute(0).isInUse());  // connection upkeep opened a route
    // A second route to the same machine, and any connect while leaving.
    session->mDriver.connectMember(&second, &id, nullptr);
    session->mDriver.mState = SessionDriver::STATE_LEAVING;
    KzNetUniqueId other;
    other.setStoreId(bob + 1);
    session->mDriver.connectMember(&third, &other, nullptr);
    EXPECT_EQ(second, 2u);
    EXPECT_FALSE(db().getRoute(1).isInUse());
    EXPECT_TRUE(service->failedConnects.empty());  // not while the service is still asking
    session->mDriver.mState = SessionDriver::STATE_SESSION;
    session->mDriver.update();
    EXPECT_EQ(service->failedConnects, (std::vector<u32>{2, 3}));
    session->mDriver.reset();
    context.close();
}

TEST_F(EngineSessionTest, AFailedJoinReturnsToIdleAndReportsTheServicesError) {
    session->mDriver.mState = SessionDriver::STATE_JOINING;
    const KzNetErrorRecord error{static_cast<s32>(0x80050382u), 0, KZ_NET_NO_NATIVE};
    session->mDriver.onJoinFailed(7, &error);
    EXPECT_EQ(session->mDriver.getState(), SessionDriver::STATE_IDLE);
    EXPECT_TRUE(listener.has("join 0"));
    EXPECT_EQ(listener.errors.back(), error.mNo);
    EXPECT_EQ(session->getLastError().mNo, error.mNo);
    // A refused request changes nothing.
    EXPECT_FALSE(session->mDriver.setClosed(true));
    EXPECT_FALSE(session->mDriver.mark());
    EXPECT_EQ(session->mDriver.getState(), SessionDriver::STATE_IDLE);
}

TEST_F(EngineSessionTest, AFatalServiceReportsTheRunningRequestAndClosesOnceDead) {
    TestContext context;
    session->mDriver.setService(new QuickService(&context));
    session->mAttr |= Session::ATTR_REPORT_FATAL;
    session->mDriver.mState = SessionDriver::STATE_CREATING;
    db().setStateBits(SessionDatabase::STATE_IN_SESSION, true);
    const KzNetErrorRecord error{static_cast<s32>(0x80050051u), 0, KZ_NET_NO_NATIVE};
    session->mDriver.onFatal(&error);
    EXPECT_EQ(listener.events, (std::vector<std::string>{"create 0", "fatal"}));
    EXPECT_EQ(session->mDriver.getState(), SessionDriver::STATE_LEAVING);
    EXPECT_EQ(db().getState() & SessionDatabase::STATE_IN_SESSION, 0u);
    // Nothing but the close reaches the listeners in state 6.
    KzNetUserRecord other = storeUser(0x2001);
    session->mDriver.onMemberLeft(3, &other);
    session->update();
    EXPECT_EQ(session->mDriver.getState(), SessionDriver::STATE_LEAVING);  // the service is not dead yet
    session->mDriver.onDead();
    session->update();
    EXPECT_EQ(session->mDriver.getState(), SessionDriver::STATE_NONE);
    EXPECT_EQ(listener.events.back(), "close");
    EXPECT_EQ(listener.events.size(), 3u);
    context.close();
}

TEST_F(EngineSessionTest, TargetsChooseMembersByIndexGroupAndFlags) {
    fillSession(3);
    nNetwork::Member& two = db().getMember(2);
    two.GROUP = 0x04;
    struct Case {
        u32 member;
        u32 target;
        bool expected;
    };
    const Case cases[] = {
        {0, 64, true},        {1, 64, false},      {1, 1, true},       {1, 2, false},     {0, 0x80, true},
        {0, 0xC0, false},     {2, 0xC0, true},     {2, 0x0400, true},  {1, 0x0400, false}, {9, 0x80, false},
        {16, 0x80, false},    {2, 0x10080, true},
    };
    for (const Case& c : cases) EXPECT_EQ(session->isTarget(c.member, c.target), c.expected) << c.member << " " << c.target;
    two.setFlag(nNetwork::Member::FLAG_MUTE, true);
    EXPECT_FALSE(session->isTarget(2, 0x10080));
    EXPECT_TRUE(session->isTarget(2, 0x20080));
    two.setFlag(nNetwork::Member::FLAG_RESTRICT, true);
    EXPECT_FALSE(session->isTarget(2, 0x20080));
}

TEST_F(EngineSessionTest, SendsReachRoutesOrComeBackLocally) {
    NetworkSessionSink sink;
    net.setReceiver(7, &sink, &NetworkSessionSink::receive);
    const u8 bytes[3] = {1, 2, 3};
    // Outside a session only oneself and everyone are served, locally.
    session->send(bytes, 3, 64, 0x10, 7);
    session->send(bytes, 3, 3, 0x10, 7);
    EXPECT_EQ(sink.tags, (std::vector<s32>{-1}));

    fillSession(3);
    sink.tags.clear();
    session->send(bytes, 3, 0xC0, 0x10, 7);
    EXPECT_TRUE(sink.tags.empty());
    EXPECT_EQ(queued(1), 2);  // a descriptor and the record
    EXPECT_EQ(queued(2), 2);
    session->send(bytes, 3, 0x80, 0x10, 7);
    EXPECT_EQ(sink.tags, (std::vector<s32>{0}));
    EXPECT_EQ(queued(1), 4);
    session->send(bytes, 3, 2, 0x10, 7);
    EXPECT_EQ(queued(1), 4);
    EXPECT_EQ(queued(2), 6);
    // A numbered message takes the own member's next tag.
    const u32 tag = db().getMember(0).Tag;
    session->send(bytes, 3, 1, 0x110, 7);
    EXPECT_EQ(db().getMember(0).Tag, tag + 1);
    // To a route index directly; an index beyond the table sends nothing.
    session->send(bytes, 3, 2, 0x20 | 0x10, 7);
    session->send(bytes, 3, 16, 0x20 | 0x10, 7);
    EXPECT_EQ(queued(2), 8);
    net.clearReceiver(7);
}

TEST_F(EngineSessionTest, SixteenListenersFitAndTheSeventeenthIsRefused) {
    NetworkSessionRecordingListener more[16];
    EXPECT_TRUE(session->addListener(&listener));  // already there
    EXPECT_TRUE(session->addListener(nullptr));
    for (int i = 0; i < 15; ++i) EXPECT_TRUE(session->addListener(&more[i]));
    EXPECT_FALSE(session->addListener(&more[15]));
    session->removeListener(&more[3]);
    EXPECT_TRUE(session->addListener(&more[15]));
}

TEST_F(EngineSessionTest, ASearchResultIsSelectedAsTheJoinTargetOnlyWhenItExists) {
    KzNetSearchResultList list;
    list.mCount = 2;
    list.mResult[1].mRecord.mLobbyId = 77;
    session->mDriver.onSearchResults(&list);
    EXPECT_TRUE(session->selectSearchResult(1));
    EXPECT_EQ(session->mDriver.getJoinTarget().mRecord.mLobbyId, 77u);
    EXPECT_FALSE(session->selectSearchResult(2));
    EXPECT_FALSE(session->selectSearchResult(40));
    session->setJoinTarget(nullptr);
    EXPECT_EQ(session->mDriver.getJoinTarget().mRecord.mLobbyId, 0u);
}

TEST_F(EngineSessionTest, TheNetworkSystemKeepsReceiversAndThePoolAcrossSessions) {
    NetworkSessionSink sink;
    net.destroySessions();
    EXPECT_EQ(net.getSession(0), nullptr);
    EXPECT_FALSE(net.mBlockPool.hasMemory());
    EXPECT_EQ(net.getSessionState(), -1);
    // A receiver set before the session exists is registered when it is made.
    net.setReceiver(5, &sink, &NetworkSessionSink::receive);
    net.createSession();
    session = net.getSession(0);
    ASSERT_NE(session, nullptr);
    EXPECT_TRUE(net.mBlockPool.hasMemory());
    EXPECT_GT(net.mBlockPool.getBlockCount(), 200u);
    const u8 byte = 9;
    session->send(&byte, 1, 64, 0, 5);
    EXPECT_EQ(sink.tags.size(), 1u);
    net.clearReceiver(5);
    session->send(&byte, 1, 64, 0, 5);
    EXPECT_EQ(sink.tags.size(), 1u);
}

}  // namespace
