#include "engine/network_service/KzNetWinsockSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "engine/network_service/KzNetPlatformState.h"
#include "engine/network_service/KzNetWinsockContext.h"
#include "engine/network_service/KzNetWinsockP2p.h"
#include "tests/engine/network/NetPorts.h"
#include "tests/engine/network/NetTestPeer.h"
#include "tests/engine/network/SessionTestSupport.h"
#include "tests/support/Wait.h"

namespace {

constexpr u32 kNetWinsockSessionLoopback = 0x0100007Fu;  // 127.0.0.1 in network order

// A socket context whose id tells the instances of one process apart (the
// real one takes the process id).
class InstanceContext : public KzNetWinsockContext {
public:
    explicit InstanceContext(u64 value) : KzNetWinsockContext(0), mValue(value) {}
    void getLocalId(KzNetUniqueId* out) override { out->setBigEndian64(KzNetUniqueId::KIND_HOST, mValue); }

private:
    u64 mValue;
};

struct Instance;
// Connects name the instance by its peer-to-peer port.
using WinsockRoutes = TestRoutes<Instance>;

struct DriverListener : RecordingSessionListener {
    WinsockRoutes* routes = nullptr;
    Instance* self = nullptr;
    std::map<u16, u32> pending;  // the peer's peer-to-peer port -> handle
    void connectMember(u32* handle, const KzNetUniqueId* id, const u8* record) override {
        RecordingSessionListener::connectMember(handle, id, record);
        pending[KzNetWinsockP2p::readPeerRecord(record).mPeer.mPort] = *handle;
    }
    void send(s32 route, const void* bytes, u32 length) override;
};

struct Instance {
    NetTestPeer peer;
    s32 number;
    std::unique_ptr<InstanceContext> context;
    DriverListener listener;
    std::unique_ptr<KzNetWinsockSession> session;
    Instance(store::Hub& hub, std::uint64_t user, s32 n, WinsockRoutes* routes, const std::vector<u16>& ports)
        : peer(hub, user), number(n) {
        sNetwork& network = peer.start();
        KzNetPlatformState* platform = network.getCore()->getPlatformState();
        for (s32 i = 0; i < 3; ++i) platform->setPortOverride(i, ports[static_cast<size_t>(i)]);
        context = std::make_unique<InstanceContext>(0x7F00000100000000ull + static_cast<u64>(n));
        session = std::make_unique<KzNetWinsockSession>(context.get());
        routes->add(this);
    }
    ~Instance() {
        peer.use();
        session.reset();
        context.reset();
    }
    void frame() {
        peer.frame();  // the network clock advances in the root's tick
        session->update();
    }
    u16 routeKey() const { return session->getP2pPort(); }
};

void DriverListener::send(s32 route, const void* bytes, u32 length) {
    RecordingSessionListener::send(route, bytes, length);
    routes->send(self, route, bytes, length);
}

std::string dump(const RecordingSessionListener& l) {
    std::string all;
    for (const std::string& e : l.events) all += e + "; ";
    for (const KzNetErrorRecord& e : l.errors) all += std::to_string(static_cast<u32>(e.mNo)) + " ";
    return all;
}

// Builds a message of the service from its fields, as a peer would send it.
struct Message {
    KzNetSessionMessage m;
    explicit Message(u16 id) { m.begin(*KzNetWinsockSession::messageLayout(id)); }
    KzNetBuffer& body() { return m.body(); }
    void blob(std::initializer_list<u8> bytes) { m.body().putBlob(std::data(bytes), static_cast<u16>(bytes.size())); }
    void zeros(u16 n) { m.body().putBlob(nullptr, n); }
};

class WinsockSessionTest : public NetTest {
protected:
    WinsockSessionTest() {
        winsock::headless::setBroadcastPorts({ports[0], ports[3]});
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        raw = std::make_unique<KzNetSocket>(KzNetSocket::KIND_DATAGRAM, 0);
        KzNetSocketAddress at{kNetWinsockSessionLoopback, ports[6]};
        raw->bind(&at);
    }
    ~WinsockSessionTest() override {
        raw.reset();
        WSACleanup();
    }
    // Frames until `done` holds (datagrams travel on the real loopback).
    template <class Done>
    bool framesUntil(Done done) {
        return testsupport::waitUntil([&] {
            a.frame();
            b.frame();
            routes.pump();
            clock.advanceMs(10);
            return done();
        });
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) framesUntil([] { return true; });
    }
    void create(u32 limit = 4) {
        a.peer.use();
        KzNetSearchKeyList keys{};
        keys.mNum = 2;
        keys.mKey[0].mValue = 7;
        keys.mKey[1].mValue = 42;
        u32 sequence = 0;
        a.session->create(&sequence, &keys, "hello", 5, limit, 0);
        ASSERT_TRUE(framesUntil([&] { return a.listener.has("createDone"); })) << dump(a.listener);
    }
    // B's search with one filter on key 0; the list when it is done.
    KzNetSearchResultList search(s32 op, u32 value, u32 flags = 0, u32* sequenceOut = nullptr) {
        b.peer.use();
        KzNetSearchFilterList option{};
        option.mNum = 1;
        option.mFilter[0] = {0, op, {0, value}};
        u32 sequence = 0;
        b.session->search(&sequence, &option, 8, flags);
        if (sequenceOut) *sequenceOut = sequence;
        EXPECT_TRUE(framesUntil([&] { return b.listener.has("searchDone " + std::to_string(sequence)); }))
            << dump(b.listener);
        KzNetSearchResultList list;
        b.session->getSearchResults(&list);
        return list;
    }
    void sendRaw(u16 port, Message& message) {
        ASSERT_TRUE(message.m.finish());
        KzNetSocketAddress to{kNetWinsockSessionLoopback, port};
        raw->send(&to, message.m.data(), message.m.size());
    }
    // Ports: A public, private, p2p; B public, private, p2p; a raw socket.
    std::vector<u16> ports = freeUdpPorts(7);
    WinsockRoutes routes;
    Instance a{hub, alice, 0, &routes, {ports[0], ports[1], ports[2]}};
    Instance b{hub, bob, 1, &routes, {ports[3], ports[4], ports[5]}};
    std::unique_ptr<KzNetSocket> raw;
};

TEST_F(WinsockSessionTest, ASearcherFindsTheHostJoinsAndBothHearOfEachOther) {
    EXPECT_EQ(a.session->getPrivatePort(), ports[1]);
    create();
    KzNetSearchResultList found = search(1, 7, 1 | 2);
    ASSERT_EQ(found.mCount, 1u) << dump(b.listener);
    EXPECT_EQ(found.mResult[0].mRecord.mSocketAddress, kNetWinsockSessionLoopback);
    EXPECT_EQ(found.mResult[0].mRecord.mSocketPort, ports[1]);
    EXPECT_EQ(found.mResult[0].mRecord.mAttributes.mNum, 2);
    EXPECT_EQ(found.mResult[0].mRecord.mAttributes.mKey[1].mValue, 42u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(found.mResult[0].mRecord.mData), 5), "hello");
    EXPECT_TRUE(b.listener.has("searchData 0"));
    EXPECT_TRUE(b.listener.has("searchQuality 0"));
    EXPECT_EQ(search(1, 8).mCount, 0u);  // the filter leaves it out

    b.peer.use();
    u32 sequence = 0;
    b.session->join(&sequence, &found.mResult[0]);
    ASSERT_TRUE(framesUntil([&] { return b.listener.has("joinDone"); })) << dump(b.listener) << " | " << dump(a.listener);
    EXPECT_TRUE(b.listener.has("joinDone " + std::to_string(sequence) + " 1"));
    // The joiner hears of the host as a member first, so that its member
    // table holds the host when it is named.
    const auto& heard = b.listener.events;
    const auto hostJoined = std::find(heard.begin(), heard.end(), "memberJoined 0");
    ASSERT_NE(hostJoined, heard.end()) << dump(b.listener);
    EXPECT_NE(std::find(hostJoined, heard.end(), "hostChanged 0"), heard.end()) << dump(b.listener);
    EXPECT_TRUE(a.listener.has("memberJoined 1"));
    KzNetMemberList members;
    a.session->getMembers(&members);
    EXPECT_EQ(members.mCount, 2u);

    // Asking for the flag the session already has is done at once and
    // sends nothing.
    a.peer.use();
    const size_t sentBefore = a.listener.sent.size();
    u32 sameSequence = 0;
    a.session->setClosed(&sameSequence, false);
    frames(1);
    EXPECT_TRUE(a.listener.has("setClosedDone " + std::to_string(sameSequence) + " 0"));
    EXPECT_EQ(a.listener.sent.size(), sentBefore);

    // Closing tells the member; a closed session answers no queries but
    // still answers data queries.
    a.peer.use();
    u32 closeSequence = 0;
    a.session->setClosed(&closeSequence, true);
    ASSERT_TRUE(framesUntil([&] { return b.listener.has("closedChanged 1"); })) << dump(b.listener);
    EXPECT_TRUE(a.listener.has("setClosedDone " + std::to_string(closeSequence) + " 1"));
    EXPECT_EQ(search(1, 7).mCount, 0u);
    Message query(KzNetWinsockSession::MESSAGE_DATA_QUERY);
    query.body().putU32(99);
    query.blob({0x7F, 0, 0, 1, 0, 0});
    query.blob({static_cast<u8>(ports[6]), static_cast<u8>(ports[6] >> 8)});
    sendRaw(ports[1], query);
    u8 answer[1024];
    KzNetSocketAddress from;
    s32 got = 0;
    ASSERT_TRUE(framesUntil([&] { return (got = raw->receive(&from, answer, sizeof(answer))) > 0; }));
    KzNetSessionMessage reply;
    const KzNetSessionMessage::Layout* dataAnswer = KzNetWinsockSession::messageLayout(KzNetWinsockSession::MESSAGE_DATA_ANSWER);
    ASSERT_EQ(reply.open(&dataAnswer, 1, answer, static_cast<u32>(got)), dataAnswer);
    u32 echoed = 0;
    reply.body().getU32(&echoed);
    EXPECT_EQ(echoed, 99u);

    // Leaving closes the routes and the sockets.
    b.peer.use();
    b.session->leave(&sequence);
    ASSERT_TRUE(framesUntil([&] { return b.listener.has("leaveDone"); }));
    EXPECT_TRUE(b.listener.has("closeRoute 0"));
    EXPECT_FALSE(b.session->hasSockets());
}

// With three members the host introduces the newcomer to the member already
// there (name and address in member info), and when the host is gone the
// remaining two agree on the next one by the session-key exchange, the key
// naming the new host's own address and private port.
TEST_F(WinsockSessionTest, ThreeMembersMeetEachOtherAndHandTheHostRoleOn) {
    const std::vector<u16> more = freeUdpPorts(3);
    Instance c{hub, hub.addUser("Carol"), 2, &routes, more};
    auto allUntil = [&](auto done) {
        return testsupport::waitUntil([&] {
            a.frame();
            b.frame();
            c.frame();
            routes.pump();
            clock.advanceMs(10);
            return done();
        });
    };
    create();
    KzNetSearchResultList found = search(0, 7);
    ASSERT_EQ(found.mCount, 1u) << dump(b.listener);
    for (Instance* joiner : {&b, &c}) {
        joiner->peer.use();
        u32 sequence = 0;
        joiner->session->join(&sequence, &found.mResult[0]);
        ASSERT_TRUE(allUntil([&] { return joiner->listener.has("joinDone " + std::to_string(sequence)); }))
            << dump(joiner->listener);
    }
    ASSERT_TRUE(allUntil([&] { return b.listener.has("memberJoined 2") && c.listener.has("memberJoined 1"); }))
        << dump(b.listener) << " | " << dump(c.listener);
    KzNetMemberList members;
    c.session->getMembers(&members);
    ASSERT_EQ(members.mCount, 3u);
    EXPECT_STREQ(members.mUser[1].mName, b.session->getMember(1).mUser.mName);

    // The host leaves; B (the lowest order left) claims the role, C confirms.
    a.peer.use();
    u32 leaveSequence = 0;
    a.session->leave(&leaveSequence);
    ASSERT_TRUE(allUntil([&] { return a.listener.has("leaveDone"); }));
    for (Instance* member : {&b, &c}) {
        member->peer.use();
        member->session->onDisconnected(0, nullptr);
    }
    ASSERT_TRUE(allUntil([&] { return b.listener.has("hostChanged 1") && c.listener.has("hostChanged 1"); }))
        << dump(b.listener) << " | " << dump(c.listener);
    for (Instance* member : {&b, &c}) {
        KzNetSessionRecord record;
        member->session->getSessionRecord(&record);
        EXPECT_EQ(record.mSocketPort, b.session->getPrivatePort()) << member->number;
        EXPECT_NE(record.mSocketKey, found.mResult[0].mRecord.mSocketKey) << member->number;
        EXPECT_FALSE(member->session->isFatal()) << member->number;
    }
    EXPECT_TRUE(b.session->isHosting());
    EXPECT_FALSE(c.session->isHosting());
}

TEST_F(WinsockSessionTest, AnswersAreMatchedBySequenceAndKeyAndFilteredUnsigned) {
    b.peer.use();
    KzNetSearchFilterList option{};
    option.mNum = 2;
    option.mFilter[0] = {0, 0, {0, 999}};  // operator 0 does not filter here
    option.mFilter[1] = {1, 3, {0, 5}};    // key 1 greater than 5, unsigned
    u32 sequence = 0;
    b.session->search(&sequence, &option, 8, 0);
    b.frame();  // the query goes out
    auto answer = [&](u32 seq, u32 key, u32 key1) {
        Message m(KzNetWinsockSession::MESSAGE_SEARCH_ANSWER);
        KzNetUniqueId id;
        id.setBigEndian64(KzNetUniqueId::KIND_HOST, 5);
        m.body().putBlock(id);
        m.body().putU32(seq);
        m.blob({static_cast<u8>(key), 0, 0, 0, 0x7F, 0, 0, 1, 0x10, 0x27, 0, 0});
        for (u32 count : {1u, 4u, 0u, 0u, 1u, 4u}) m.body().putU32(count);
        m.zeros(32);
        m.body().putU32(2);
        m.body().putU32(1);
        m.body().putU32(key1);
        for (int i = 2; i < 8; ++i) m.body().putU32(0);
        sendRaw(ports[4], m);
    };
    answer(sequence, 1, 6);
    answer(sequence, 2, 0xFFFFFFFFu);  // passes unsigned, would fail signed
    answer(sequence, 3, 5);            // not greater: filtered out
    answer(sequence - 1, 4, 9);        // an older search's answer
    KzNetSearchResultList list;
    ASSERT_TRUE(framesUntil([&] {
        b.session->getSearchResults(&list);
        return list.mCount == 2;
    }));
    frames(5);
    clock.advanceMs(50);
    answer(sequence, 1, 6);  // the same session again: replaces, later delay
    ASSERT_TRUE(framesUntil([&] { return b.listener.has("searchDone"); }));
    b.session->getSearchResults(&list);
    ASSERT_EQ(list.mCount, 2u);
    EXPECT_EQ(list.mResult[0].mRecord.mSocketKey, 1u);
    EXPECT_EQ(list.mResult[1].mRecord.mSocketKey, 2u);
    EXPECT_EQ(list.mResult[0].mRecord.mSocketPort, 10000u);
    EXPECT_GT(b.session->getResultDelay(0), b.session->getResultDelay(1));

    // After the search an answer is ignored.
    answer(sequence, 9, 6);
    frames(3);
    b.session->getSearchResults(&list);
    EXPECT_EQ(list.mCount, 2u);
}

TEST_F(WinsockSessionTest, MalformedDatagramsAreDroppedWithAReason) {
    create();
    // A search query whose address string is 7 bytes and port string 1: the
    // total size is right, the fields are not.
    Message bad(KzNetWinsockSession::MESSAGE_SEARCH_QUERY);
    bad.body().putU32(1);
    bad.body().putBool(true);
    bad.body().putU8(1);
    bad.blob({0x7F, 0, 0, 1, 0, 0, 0});
    bad.blob({0});
    bad.body().putU32(a.peer.network->getCore()->getPlatformState()->getTitleHash());
    sendRaw(ports[1], bad);
    ASSERT_TRUE(framesUntil([&] { return a.session->getDroppedCount() == 1; }));
    EXPECT_STREQ(a.session->getDropReason(), "bad search query field");

    // A message whose size field differs from the datagram, and one with a
    // wrong check: dropped without any report.
    Message good(KzNetWinsockSession::MESSAGE_CLOSED);
    good.body().putU8(1);
    ASSERT_TRUE(good.m.finish());
    std::vector<u8> bytes(good.m.data(), good.m.data() + good.m.size());
    bytes.push_back(0);
    KzNetSocketAddress to{kNetWinsockSessionLoopback, ports[1]};
    raw->send(&to, bytes.data(), static_cast<u32>(bytes.size()));
    bytes.pop_back();
    bytes[2] ^= 0x55;
    raw->send(&to, bytes.data(), static_cast<u32>(bytes.size()));
    ASSERT_TRUE(framesUntil([&] { return a.session->getDroppedCount() == 3; }));
    EXPECT_FALSE(a.session->isFatal());
    EXPECT_EQ(a.listener.events.size(), 3u) << dump(a.listener);  // the create's reports only
    // No search answer went anywhere.
    u8 buffer[1024];
    KzNetSocketAddress from;
    EXPECT_EQ(raw->receive(&from, buffer, sizeof(buffer)), 0);
}

TEST_F(WinsockSessionTest, AFloodWaitsInTheSocketInsteadOfOverrunningTheIntake) {
    // 70 datagrams of 1,024 bytes are more than the 65,536-byte intake holds
    // in one update: the first 63 are taken, the rest wait for the next.
    const std::vector<u8> junk(1024, 0xA5);
    KzNetSocketAddress to{kNetWinsockSessionLoopback, ports[1]};
    for (int i = 0; i < 70; ++i) ASSERT_EQ(raw->send(&to, junk.data(), 1024), 1024);
    a.peer.use();
    a.session->update();
    EXPECT_EQ(a.session->getDroppedCount(), 63u);
    a.session->update();
    EXPECT_EQ(a.session->getDroppedCount(), 70u);
    EXPECT_FALSE(a.session->isFatal());
}

TEST(WinsockSessionPorts, WithoutOverridesThePortsFollowTheProcessId) {
    nNetwork::PeerSet set;
    set.makeCurrent();
    {
        KzNetRoot root;
        KzNetWinsockSession session(nullptr);
        EXPECT_EQ(session.getPublicPort(), 10001);
        const u32 k = root.getPlatformState()->getProcessId() & 0x67FF;
        EXPECT_EQ(session.getPrivatePort(), 11000 + 2 * k);
        EXPECT_EQ(session.getP2pPort(), 11001 + 2 * k);
    }
    nNetwork::PeerSet::defaultSet().makeCurrent();
}

}  // namespace
