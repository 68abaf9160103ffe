#include "engine/network/nNetworkTransport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "engine/network_service/KzNetP2p.h"
#include "engine/network/nNetworkConnect.h"
#include "engine/network/nNetworkProtocol.h"
#include "engine/network/nNetworkSession.h"
#include "engine/network/nNetworkSessionDatabase.h"
#include "tests/engine/network/NetTestPeer.h"

namespace {

using nNetwork::FrameHeader;
using nNetwork::Route;
using nNetwork::SendBuilder;
using nNetwork::Session;
using nNetwork::SessionDatabase;
using nNetwork::Transport;

// A peer link that keeps what it is given to send.
struct CapturingLink : KzNetP2p {
    CapturingLink() : KzNetP2p(nullptr) {}
    ~CapturingLink() override { shutdown(); }
    struct Datagram {
        s32 peer;
        std::vector<u8> bytes;
    };
    std::deque<Datagram> sent;
    bool isOpen(s32) override { return true; }
    s32 send(s32 peer, const void* bytes, u32 length) override {
        sent.push_back({peer, std::vector<u8>(static_cast<const u8*>(bytes), static_cast<const u8*>(bytes) + length)});
        return static_cast<s32>(length);
    }
    void close(s32) override {}
    s32 stepOpen(KzNetRequest*) override { return 1; }
};

struct Receiver : KzObject {
    std::vector<std::vector<u8>> payloads;
    std::vector<s32> routes;  // the route each payload came from
    nNetwork::CallbackTarget target;
    Receiver() { target.set(this, &Receiver::receive); }
    void receive(s32 route, const void* data, u32 length) {
        payloads.emplace_back(static_cast<const u8*>(data), static_cast<const u8*>(data) + length);
        routes.push_back(route);
    }
};

// Two sessions of one network system, each this peer's member 0 with the
// other as member 1 over a direct route 0 (peer id 0 on each link).
class TransportTest : public NetTest {
protected:
    static constexpr u32 KEY_A = 0xA0A0A0A1, KEY_B = 0xB0B0B0B1;
    TransportTest() {
        net.createSessions(2, &Session::DTI);
        a = net.getSession(0);
        b = net.getSession(1);
        link(a, &linkA, KEY_A, KEY_B, alice, bob);
        link(b, &linkB, KEY_B, KEY_A, bob, alice);
        a->mCallback.registerEntry(7, &atA.target, false, false);
        b->mCallback.registerEntry(7, &atB.target, false, false);
    }
    ~TransportTest() override {
        peer.use();
        a->getTransport()->setPeerLink(nullptr);
        b->getTransport()->setPeerLink(nullptr);
        net.destroySessions();
    }
    void link(Session* s, CapturingLink* l, u32 own, u32 other, u64 self, u64 peerUser) {
        SessionDatabase& db = *s->getDatabase();
        KzNetSessionRecord record{};
        db.setSessionRecord(record);
        db.setStateBits(SessionDatabase::STATE_IN_SESSION, true);
        db.mSelfKey = own;
        db.addSelf(0, storeUser(self));
        Route& r = db.getRoute(0);
        r.open(1, storeUser(peerUser).mId, nullptr);
        r.setPeer(0);
        r.mPeerKey = other;
        r.setEstablished();
        r.mDirectIndex = 0;
        s->getTransport()->onRouteOpened(0);
        s->getTransport()->setPeerLink(l);
        ASSERT_TRUE(db.addMember(1, storeUser(peerUser)));
    }
    void tick(int ms) {
        clock.advanceMs(ms);
        KzNetClock::getInstance().advance();
    }
    // Hands every captured datagram to the other side; `lose` picks the
    // ones that go missing.
    template <class Lose>
    void carry(CapturingLink& from, Session* to, Lose lose) {
        while (!from.sent.empty()) {
            CapturingLink::Datagram d = from.sent.front();
            from.sent.pop_front();
            if (!lose()) to->getTransport()->receive(d.bytes.data(), static_cast<u32>(d.bytes.size()), 0);
        }
    }
    void step(int ms, int* counter = nullptr) {
        tick(ms);
        a->flush();
        b->flush();
        // About one datagram in five goes missing, drawn from a fixed seed.
        auto lose = [this, counter] {
            if (!counter) return false;
            mLoss = mLoss * 1103515245u + 12345u;
            const bool lost = (mLoss >> 16) % 5 == 0;
            *counter += lost;
            return lost;
        };
        carry(linkA, b, lose);
        carry(linkB, a, lose);
    }
    Route& routeA() { return a->getDatabase()->getRoute(0); }

    NetTestPeer peer{hub, alice};
    sNetwork& net = peer.start();
    Session* a = nullptr;
    Session* b = nullptr;
    CapturingLink linkA, linkB;
    Receiver atA, atB;
    u32 mLoss = 7;
};

TEST_F(TransportTest, ReliableMessagesArriveOnceAndInOrderOverALossyLink) {
    std::vector<std::vector<u8>> sent;
    for (u8 i = 0; i < 20; ++i) {
        sent.emplace_back(200, i);
        a->send(sent.back().data(), 200, 1, 0x10, 7);
    }
    const std::vector<u8> longOne(700, 0x77);
    a->send(longOne.data(), 700, 1, 0x10, 7);
    sent.push_back(longOne);
    int counter = 0;
    for (int i = 0; i < 400 && atB.payloads.size() < sent.size(); ++i) step(20, &counter);
    for (int i = 0; i < 100; ++i) step(20, &counter);
    EXPECT_EQ(atB.payloads.size(), sent.size());
    EXPECT_TRUE(atB.payloads == sent);  // in order, each once
    EXPECT_TRUE(atA.payloads.empty());
    EXPECT_GE(counter, 3);  // datagrams were lost on the way
}

TEST_F(TransportTest, AnIdleLinkedRouteGetsAnEightByteDatagramAfterOneSecond) {
    step(600);
    EXPECT_TRUE(linkA.sent.empty());
    tick(600);
    a->flush();
    ASSERT_EQ(linkA.sent.size(), 1u);
    EXPECT_EQ(linkA.sent[0].bytes.size(), 8u);
    EXPECT_EQ(linkA.sent[0].peer, 0);
}

TEST_F(TransportTest, AFullDatagramHoldsTheRouteForItsBandwidthTime) {
    const std::vector<u8> big(3000, 1);
    a->send(big.data(), 3000, 1, 0x10, 7);
    tick(40);
    a->flush();
    ASSERT_EQ(linkA.sent.size(), 1u);
    EXPECT_GE(linkA.sent[0].bytes.size(), 400u);  // two fragments and their headers
    tick(40);
    a->flush();
    EXPECT_EQ(linkA.sent.size(), 1u);  // about 420 x 8,192 / 65,536 = 53 ms
    tick(24);
    a->flush();
    EXPECT_EQ(linkA.sent.size(), 2u);
}

TEST_F(TransportTest, BandwidthAdaptsWithinItsBoundsAndHolds) {
    Transport& t = *a->getTransport();
    Route r;
    r.mBandwidth = 65536;
    r.SendLoss = 0.3f;
    EXPECT_EQ(t.adaptBandwidth(r), 41942u);  // two cuts: 64 % (65,536 x 8 / 10 x 8 / 10)
    EXPECT_EQ(r.mCongestionHold, 8000);
    EXPECT_EQ(t.adaptBandwidth(r), 41942u);  // no third cut in the episode
    r.mCongestionHold = -1;                   // the episode is over
    r.SendLoss = 0.0f;
    r.mUsage = 0.9f;
    r.Rtt = 100;
    r.RttQ3 = 128;
    r.Iqr = 20;
    r.mRaiseHold = -1;
    EXPECT_EQ(t.adaptBandwidth(r), 41942u + 41942u / 8);
    EXPECT_EQ(r.mRaiseHold, 4000);
    EXPECT_EQ(t.adaptBandwidth(r), 41942u + 41942u / 8);  // held
    r.mBandwidth = 250000;
    r.mRaiseHold = -1;
    EXPECT_EQ(t.adaptBandwidth(r), 262144u);
    Route low;
    low.mBandwidth = 9000;
    low.SendLoss = 0.5f;
    EXPECT_EQ(t.adaptBandwidth(low), 8192u);
}

TEST_F(TransportTest, DatagramsThatFailTheirChecksOrRepeatAreDropped) {
    const u8 byte = 42;
    a->send(&byte, 1, 1, 0x10, 7);
    tick(40);
    a->flush();
    ASSERT_EQ(linkA.sent.size(), 1u);
    const std::vector<u8> good = linkA.sent[0].bytes;
    std::vector<u8> bad = good;
    bad.back() ^= 0x80;
    b->getTransport()->receive(bad.data(), static_cast<u32>(bad.size()), 0);
    b->getTransport()->receive(good.data(), static_cast<u32>(good.size()), 5);  // no route has peer 5
    EXPECT_TRUE(atB.payloads.empty());
    b->getTransport()->receive(good.data(), static_cast<u32>(good.size()), 0);
    b->getTransport()->receive(good.data(), static_cast<u32>(good.size()), 0);  // the same sequence again
    EXPECT_EQ(atB.payloads.size(), 1u);
    // While leaving, nothing is taken.
    b->mDriver.mState = nNetwork::SessionDriver::STATE_LEAVING;
    const u32 sequence = b->getDatabase()->getRoute(0).mRecvSequence;
    a->send(&byte, 1, 1, 0x10, 7);
    step(100);
    EXPECT_EQ(b->getDatabase()->getRoute(0).mRecvSequence, sequence);
    b->mDriver.mState = nNetwork::SessionDriver::STATE_NONE;
}

TEST_F(TransportTest, FramesInTransitQueueForTheirNextHopUntilTheQueuesRunOut) {
    // B forwards for A: next hops are B's routes 1..9; route 10 is itself
    // forwarded.
    SessionDatabase& db = *b->getDatabase();
    for (u32 i = 1; i <= 10; ++i) {
        Route& r = db.getRoute(i);
        r.open(10 + i, storeUser(0x5000 + i).mId, nullptr);
        r.mPeerKey = 0x3000 + i;
        r.mDirectIndex = static_cast<s32>(i);
    }
    db.getRoute(10).mForwardNum = 1;
    SendBuilder builder;
    builder.begin(SendBuilder::STREAM_SIZE);
    auto addFrame = [&](u32 destKey, u8 hops, const std::vector<u8>& body, u32 sequence) {
        FrameHeader h;
        h.mSenderKey = KEY_A;
        h.mDestKey = destKey;
        h.mHopCount = h.mHopsLeft = hops;
        h.mHop[0] = 0;  // B's member index
        h.mSequence = sequence;
        ASSERT_TRUE(h.reserve(builder.first()));
        builder.mark();
        builder.first().write(body.data(), static_cast<u32>(body.size()));
        h.setLengths(builder.section1Length(), 0);
        h.write(builder.first());
    };
    const std::vector<u8> transit(10, 0xCD);
    addFrame(0x300A, 1, transit, 1);  // next hop forwarded: dropped
    for (u32 i = 1; i <= 9; ++i) addFrame(0x3000 + i, 1, transit, 1);
    // Then a frame for B itself: one reliable record on channel 7.
    addFrame(KEY_B, 0, {0, 1, 0, 0, 255, 1, 0x37, 1, 0x5A}, 1);
    const u32 n = builder.finish(b->getTransport()->getKeyBlock(), 0);
    b->getTransport()->receive(builder.data(), n, 0);

    ASSERT_EQ(atB.payloads.size(), 1u);
    EXPECT_EQ(atB.payloads[0], std::vector<u8>{0x5A});
    for (u32 q = 0; q < Transport::FORWARD_NUM; ++q) {
        s32 route = -1;
        u32 key = 0, interval = 0;
        b->getTransport()->forwardQueueInfo(q, &route, &key, &interval);
        EXPECT_EQ(route, static_cast<s32>(q + 1));
        EXPECT_EQ(key, KEY_A ^ (0x3001 + q));
        EXPECT_EQ(b->getTransport()->getForwardQueue(q).getCount(), 3);
    }
}

}  // namespace

namespace {

// A frame from A that reached B over member 2 (B's route 2, peer 2) while
// B's direct route to A was silent: B takes the path back, reversed.
TEST_F(TransportTest, AFrameOverHopsGivesASilentDirectRouteItsReversePath) {
    struct Case {
        const char* what;
        bool detours;
        u32 idle;
        bool takesPath;
    };
    const Case cases[] = {
        {"silent, detours on", true, 6001, true},
        {"fresh enough", true, 6000, false},
        {"detours off", false, 9000, false},
    };
    for (const Case& c : cases) {
        SessionDatabase& db = *b->getDatabase();
        Route& direct = db.getRoute(0);
        direct.mForwardNum = 0;
        direct.mDirectIndex = 0;
        direct.mDetourTime = 0;
        direct.mRecvIdle = direct.mHeardIdle = c.idle;
        direct.mRecvSequence = 0;
        Route& c2 = db.getRoute(2);
        if (!c2.isInUse()) {
            c2.open(3, storeUser(0x7002).mId, nullptr);
            c2.setPeer(2);
            c2.mPeerKey = 0x7002;
            c2.setEstablished();
            c2.mDirectIndex = 2;
            b->getTransport()->onRouteOpened(2);
            ASSERT_TRUE(db.addMember(2, storeUser(0x7002)));
        }
        c2.mIntervalAverage = 48;
        b->getConnect()->mDetours = c.detours;

        SendBuilder builder;
        builder.begin(SendBuilder::STREAM_SIZE);
        FrameHeader h;
        h.mSenderKey = KEY_A;
        h.mDestKey = KEY_B;
        h.mHopCount = 1;
        h.mHopsLeft = 0;
        h.mHop[0] = 2;
        h.mSequence = 1;
        ASSERT_TRUE(h.reserve(builder.first()));
        builder.mark();
        const u8 body[] = {0, 1, 0, 0, 255, 1, 0x37, 1, 0x5A};
        builder.first().write(body, sizeof(body));
        h.setLengths(builder.section1Length(), 0);
        h.write(builder.first());
        const u32 n = builder.finish(b->getTransport()->getKeyBlock(), 0);
        b->getTransport()->receive(builder.data(), n, 2);

        EXPECT_EQ(direct.mRecvSequence, 1u) << c.what;  // the frame was taken
        if (c.takesPath) {
            EXPECT_EQ(direct.mForwardNum, 1u) << c.what;
            EXPECT_EQ(direct.mForward[0], 2) << c.what;
            EXPECT_EQ(direct.mForwardInterval[0], 48u) << c.what;
            EXPECT_EQ(direct.mDirectIndex, 2) << c.what;
            EXPECT_EQ(direct.mDetourTime, KzNetClock::currentTime() + 9000) << c.what;
        } else {
            EXPECT_EQ(direct.mForwardNum, 0u) << c.what;
            EXPECT_EQ(direct.mDirectIndex, 0) << c.what;
        }
    }
}

}  // namespace

namespace {

// B hears a third member C (member 2, route 2, peer 2) beside A (member 1,
// route 0, peer 0); A forges frames that claim to be C's.
class ForgedSenderTest : public TransportTest {
protected:
    static constexpr u32 KEY_C = 0xC0C0C0C1;
    ForgedSenderTest() {
        SessionDatabase& db = *b->getDatabase();
        Route& c = db.getRoute(2);
        c.open(3, storeUser(0x7002).mId, nullptr);
        c.setPeer(2);
        c.mPeerKey = KEY_C;
        c.setEstablished();
        c.mDirectIndex = 2;
        b->getTransport()->onRouteOpened(2);
        EXPECT_TRUE(db.addMember(2, storeUser(0x7002)));
    }
    // One datagram holding one frame: a reliable record with `payload` on
    // channel 7, record sequence 1.
    std::vector<u8> datagram(u32 sender, const std::vector<u8>& hops, u32 sequence, u8 payload) {
        SendBuilder builder;
        builder.begin(SendBuilder::STREAM_SIZE);
        FrameHeader h;
        h.mSenderKey = sender;
        h.mDestKey = KEY_B;
        h.mHopCount = static_cast<u8>(hops.size());
        for (size_t i = 0; i < hops.size(); ++i) h.mHop[i] = hops[i];
        h.mSequence = sequence;
        EXPECT_TRUE(h.reserve(builder.first()));
        builder.mark();
        const u8 body[] = {0, 1, 0, 0, 255, 1, 0x37, 1, payload};
        builder.first().write(body, sizeof(body));
        h.setLengths(builder.section1Length(), 0);
        h.write(builder.first());
        const u32 n = builder.finish(b->getTransport()->getKeyBlock(), 0);
        return std::vector<u8>(builder.data(), builder.data() + n);
    }
    void deliver(const std::vector<u8>& d, s32 link) {
        b->getTransport()->receive(d.data(), static_cast<u32>(d.size()), link);
    }
};

TEST_F(ForgedSenderTest, AMemberCannotPassItsFramesOffAsAnothersOverAnyHopList) {
    struct Case {
        const char* what;
        std::vector<u8> hops;
    };
    const Case cases[] = {
        {"no hops", {}},
        {"an unused member", {15}},
        {"the receiver itself", {0}},
        {"the claimed sender itself", {2}},
        {"a member past the table", {200}},
        {"a known member twice", {1, 1}},
    };
    Route& c = b->getDatabase()->getRoute(2);
    testing::internal::CaptureStderr();
    for (const Case& k : cases) {
        const u32 rejected = b->getTransport()->getRejected();
        deliver(datagram(KEY_C, k.hops, 0xFFFFFFF0u, 0x66), 0);  // in through A's link
        EXPECT_TRUE(atB.payloads.empty()) << k.what;
        EXPECT_EQ(c.mRecvSequence, 0u) << k.what;
        EXPECT_EQ(b->getTransport()->getRejected(), rejected + 1) << k.what;
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;  // reported once for A's route
    // C's own frame still arrives, and is C's.
    deliver(datagram(KEY_C, {}, 1, 0x5A), 2);
    ASSERT_EQ(atB.payloads.size(), 1u);
    EXPECT_EQ(atB.payloads[0], std::vector<u8>{0x5A});
    EXPECT_EQ(atB.routes[0], 2);
}

TEST_F(TransportTest, AForgedSequenceFarAheadDoesNotSilenceTheRealSender) {
    const u8 first = 1;
    a->send(&first, 1, 1, 0x10, 7);
    for (int i = 0; i < 10 && atB.payloads.empty(); ++i) step(40);
    ASSERT_EQ(atB.payloads.size(), 1u);
    const u32 base = b->getDatabase()->getRoute(0).mRecvSequence;

    // The check is keyed alike on every copy, so anyone can make one that
    // passes: A's key, no hops, a sequence near the end of the range.
    SendBuilder builder;
    builder.begin(SendBuilder::STREAM_SIZE);
    FrameHeader h;
    h.mSenderKey = KEY_A;
    h.mDestKey = KEY_B;
    h.mSequence = 0xFFFFFFF0u;
    ASSERT_TRUE(h.reserve(builder.first()));
    builder.mark();
    const u8 body[] = {0, 0, 0, 0, 255, 0};
    builder.first().write(body, sizeof(body));
    h.setLengths(builder.section1Length(), 0);
    h.write(builder.first());
    const u32 n = builder.finish(b->getTransport()->getKeyBlock(), 0);
    testing::internal::CaptureStderr();
    b->getTransport()->receive(builder.data(), n, 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(b->getDatabase()->getRoute(0).mRecvSequence, base);

    for (u8 i = 0; i < 10; ++i) a->send(&i, 1, 1, 0x10, 7);
    for (int i = 0; i < 50 && atB.payloads.size() < 11; ++i) step(40);
    EXPECT_EQ(atB.payloads.size(), 11u);
    EXPECT_EQ(b->getDatabase()->getRoute(0).mError.mNo, 0);
}

}  // namespace
