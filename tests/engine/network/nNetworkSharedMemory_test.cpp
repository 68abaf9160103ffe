#include "engine/network/nNetworkSharedMemory.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/core/KzStream.h"
#include "engine/network/nNetworkRoute.h"
#include "engine/network/nNetworkSessionDatabase.h"
#include "engine/network/nNetworkSharedMemoryRequester.h"
#include "engine/network/nNetworkTransport.h"
#include "tests/engine/network/NetTestPeer.h"
#include "tests/engine/network/RouteMember.h"
#include "tests/engine/network/SharedMemoryTestRecord.h"

namespace {

using nNetwork::SessionDatabase;
using nNetwork::nSharedMemory2::CConsistentHash;
using nNetwork::nSharedMemory2::Client;
using nNetwork::nSharedMemory2::CRecord;
using nNetwork::nSharedMemory2::Message;
using nNetwork::nSharedMemory2::Object;
using nNetwork::nSharedMemory2::Requester;

// What a session hands its transport, one line a send:
// "<route> <kind> <value> <name>[ =<record value>]" with the kind as
// lock, unlock, write, data, granted or denied.
std::string describe(s32 route, const std::vector<u8>& bytes) {
    Message m;
    if (!Message::read(bytes.data(), static_cast<u32>(bytes.size()), &m, nullptr)) return "malformed";
    static const char* const kKinds[] = {"lock", "unlock", "?", "write", "data", "granted", "denied"};
    std::string line = std::to_string(route) + " " + kKinds[m.mKind] + " " + std::to_string(m.mValue) + " " + m.mName;
    if (m.mDataLength == 4)
        line += " =" + std::to_string(static_cast<u32>(m.mpData[0]) << 24 | static_cast<u32>(m.mpData[1]) << 16 |
                                      static_cast<u32>(m.mpData[2]) << 8 | m.mpData[3]);
    return line;
}

struct Sent {
    s32 route;
    u32 selector;
    u32 channel;
    std::vector<u8> bytes;
};

// A transport that keeps what the session sends instead of framing it.
class CaptureTransport : public nNetwork::Transport {
public:
    std::vector<Sent> sent;
    void send(const void* data, u32 length, s32 route, u32 selector, u32 channel, u32) override {
        const u8* p = static_cast<const u8*>(data);
        sent.push_back({route, selector, channel, std::vector<u8>(p, p + length)});
    }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (const Sent& s : sent) out.push_back(describe(s.route, s.bytes));
        return out;
    }
};

class CaptureSession : public nNetwork::Session {
    KZ_DTI_DECLARE(CaptureSession)
public:
    void init() override {
        if (!mpTransport) {
            mpTransport = new CaptureTransport();
            mpTransport->attach(this);
        }
        Session::init();
    }
    CaptureTransport& capture() { return *static_cast<CaptureTransport*>(mpTransport); }
};
KZ_DTI_DEFINE_NAMED(CaptureSession, "ShmCaptureSession", nNetwork::Session, 0, 0, true);

using shm_test::ValueRecord;

// A record that writes more than a message can carry.
class HugeRecord : public CRecord {
public:
    void write(KzStream* stream) override {
        static const u8 zeros[5000] = {};
        stream->write(zeros, sizeof(zeros));
    }
};

struct RecordingClient : Client {
    std::vector<std::string> answers;
    void onGranted(u32 value) override { answers.push_back("granted " + std::to_string(value)); }
    void onDenied(u32 value) override { answers.push_back("denied " + std::to_string(value)); }
};

// A message as a peer sends it: value, kind, name, then the mode or force
// byte and the data as given.
std::vector<u8> message(u32 value, u8 kind, const std::string& name, std::vector<u8> tail = {}) {
    std::vector<u8> b = {static_cast<u8>(value >> 24), static_cast<u8>(value >> 16), static_cast<u8>(value >> 8),
                         static_cast<u8>(value), kind, static_cast<u8>(name.size())};
    b.insert(b.end(), name.begin(), name.end());
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
}

// One program instance with a capturing session and shared memory 0.
struct ShmPeer {
    NetTestPeer peer;
    sNetwork& net;
    CaptureSession* session = nullptr;
    Object* shm = nullptr;

    ShmPeer(store::Hub& hub, u64 id) : peer(hub, id), net(peer.start()) {
        net.createSessions(1, &CaptureSession::DTI);
        session = static_cast<CaptureSession*>(net.getSession(0));
        net.createSharedMemory(0);
        shm = net.getSharedMemory(0);
    }
    ~ShmPeer() {
        peer.use();
        net.destroySharedMemory(0);
        net.destroySessions();
    }
    // In a session of `count` members as member `self`; member 0 is the host
    // and every other member m is on route m.
    void join(u32 self, u32 count) {
        peer.use();
        SessionDatabase& db = *session->getDatabase();
        db.setSessionRecord(KzNetSessionRecord{});
        db.setStateBits(SessionDatabase::STATE_IN_SESSION, true);
        db.mSelfKey = 0x1000 + self;
        db.addSelf(self, storeUser(0x2000 + self, self == 0));
        for (u32 m = 0; m < count; ++m) {
            if (m != self) {
                ASSERT_TRUE(addRouteMember(db, m, nullptr, m == 0));
            }
        }
    }
    std::vector<std::string> takeSent() {
        std::vector<std::string> lines = session->capture().lines();
        session->capture().sent.clear();
        return lines;
    }
    void feed(s32 sender, const std::vector<u8>& bytes) {
        peer.use();
        shm->receive(sender, bytes.data(), static_cast<u32>(bytes.size()));
    }
};

// This peer is member 0 of four and the home of the records it makes.
class SharedMemoryTest : public NetTest {
protected:
    SharedMemoryTest() {
        me.join(0, 4);
        me.shm->getHash().addNode(0);
        hp = addRecord("hp", 7);
    }
    ValueRecord* addRecord(const char* name, u32 value) {
        auto* record = new ValueRecord(value);
        record->mName = name;
        record->mpNode = me.shm->getHash().findMember(0);
        EXPECT_TRUE(me.shm->addRecord(record));
        return record;
    }

    ShmPeer me{hub, alice};
    ValueRecord* hp = nullptr;
};

TEST_F(SharedMemoryTest, AnswersFollowTheMessageLayoutOnTheObjectsChannel) {
    me.feed(1, message(0x01020304, Message::KIND_LOCK, "hp", {0}));
    const std::vector<Sent>& sent = me.session->capture().sent;
    ASSERT_EQ(sent.size(), 2u);
    // The data push first, then the grant, both reliable on channel 5.
    EXPECT_EQ(sent[0].bytes, (std::vector<u8>{0, 0, 0, 0, 4, 2, 'h', 'p', 0, 0, 0, 7}));
    EXPECT_EQ(sent[1].bytes, (std::vector<u8>{1, 2, 3, 4, 5, 2, 'h', 'p'}));
    for (const Sent& s : sent) {
        EXPECT_EQ(s.route, 1);
        EXPECT_EQ(s.channel, 5u);
        EXPECT_EQ(s.selector, 0x10u);
    }
    // An unreliable record's messages go at priority 4 without the reliable flag.
    me.takeSent();
    hp->mReliable = false;
    me.feed(1, message(9, Message::KIND_WRITE, "hp", {0, 0, 0, 0, 8}));
    ASSERT_EQ(sent.size(), 4u);  // the grant, then a push to each other member
    for (const Sent& s : sent) EXPECT_EQ(s.selector, 0x04u);
}

TEST_F(SharedMemoryTest, MalformedMessagesAndUnknownSendersAreDropped) {
    struct Case {
        const char* what;
        s32 sender;
        std::vector<u8> bytes;
    };
    std::vector<u8> nul = message(1, Message::KIND_LOCK, "hp", {0});
    nul[7] = 0;  // "h\0"
    std::vector<u8> longName = message(1, Message::KIND_LOCK, "hp", {0});
    longName[5] = 200;
    const Case cases[] = {
        {"empty", 1, {}},
        {"header cut", 1, {0, 0, 0, 1, 0}},
        {"kind 2", 1, message(1, 2, "hp", {0})},
        {"kind 7", 1, message(1, 7, "hp")},
        {"name past the end", 1, longName},
        {"NUL in the name", 1, nul},
        {"lock without mode", 1, message(1, Message::KIND_LOCK, "hp")},
        {"write without force", 1, message(1, Message::KIND_WRITE, "hp")},
        {"sender -1", -1, message(1, Message::KIND_LOCK, "hp", {0})},
        {"sender 16", 16, message(1, Message::KIND_LOCK, "hp", {0})},
    };
    u32 dropped = 0;
    for (const Case& c : cases) {
        me.feed(c.sender, c.bytes);
        EXPECT_EQ(me.shm->getDroppedCount(), ++dropped) << c.what;
        EXPECT_NE(std::string(me.shm->getDropReason()), "") << c.what;
    }
    EXPECT_TRUE(me.takeSent().empty());
    EXPECT_EQ(hp->mOwner, -1);
    EXPECT_TRUE(me.shm->getWaitList().empty());
    // Trailing bytes after a lock's mode are no fault.
    me.feed(1, message(1, Message::KIND_LOCK, "hp", {1, 0xEE}));
    EXPECT_EQ(hp->mOwner, 1);
}

TEST_F(SharedMemoryTest, ALockWaitsIsDeniedOrTakesOverByItsMode) {
    me.feed(1, message(10, Message::KIND_LOCK, "hp", {0}));
    EXPECT_EQ(me.takeSent(), (std::vector<std::string>{"1 data 0 hp =7", "1 granted 10 hp"}));
    // Held: mode 0 waits without an answer, mode 1 is denied at once.
    me.feed(2, message(20, Message::KIND_LOCK, "hp", {0}));
    me.feed(2, message(21, Message::KIND_LOCK, "hp", {1}));
    EXPECT_EQ(me.takeSent(), (std::vector<std::string>{"2 denied 21 hp"}));
    ASSERT_EQ(me.shm->getWaitList().size(), 1u);
    // Mode 2 takes the record over: the data is pushed before the grant.
    me.feed(3, message(30, Message::KIND_LOCK, "hp", {2}));
    EXPECT_EQ(me.takeSent(), (std::vector<std::string>{"3 data 0 hp =7", "3 granted 30 hp"}));
    EXPECT_EQ(hp->mOwner, 3);
    // Only the holder's unlock counts; the waiter then gets the lock without
    // a data push.
    me.feed(1, message(11, Message::KIND_UNLOCK, "hp"));
    EXPECT_EQ(hp->mOwner, 3);
    me.feed(3, message(31, Message::KIND_UNLOCK, "hp"));
    EXPECT_EQ(me.takeSent(), (std::vector<std::string>{"2 granted 20 hp"}));
    EXPECT_EQ(hp->mOwner, 2);
    EXPECT_TRUE(me.shm->getWaitList().empty());
}

TEST_F(SharedMemoryTest, LocksOnNamesWithoutARecordWaitOrAreDeniedReliably) {
    me.feed(1, message(5, Message::KIND_LOCK, "mp", {0}));
    me.feed(2, message(6, Message::KIND_LOCK, "mp", {1}));
    me.feed(1, message(7, Message::KIND_UNLOCK, "mp"));
    me.feed(1, message(8, Message::KIND_WRITE, "mp", {1, 0, 0, 0, 1}));
    me.feed(1, message(9, Message::KIND_DATA, "mp", {0, 0, 0, 1}));
    EXPECT_EQ(me.takeSent(), (std::vector<std::string>{"2 denied 6 mp"}));
    ASSERT_EQ(me.shm->getWaitList().size(), 1u);
    // The waiting entry is passed over while its record does not exist.
    me.feed(3, message(1, Message::KIND_LOCK, "hp", {0}));
    me.feed(3, message(2, Message::KIND_UNLOCK, "hp"));
    EXPECT_EQ(me.shm->getWaitList().size(), 1u);
}

TEST_F(SharedMemoryTest, AWriteIsAppliedFromTheHolderOrWithForceAndPushedToTheOthers) {
    me.feed(1, message(1, Message::KIND_LOCK, "hp", {0}));
    me.takeSent();
    me.feed(2, message(2, Message::KIND_WRITE, "hp", {0, 0, 0, 0, 50}));
    EXPECT_EQ(me.takeSent(), (std::vector<std::string>{"2 denied 2 hp"}));
    EXPECT_EQ(hp->mValue, 7u);
    me.feed(1, message(3, Message::KIND_WRITE, "hp", {0, 0, 0, 0, 60}));
    EXPECT_EQ(hp->mValue, 60u);
    EXPECT_EQ(me.takeSent(), (std::vector<std::string>{"1 granted 3 hp", "1 data 0 hp =60", "2 data 0 hp =60",
                                                      "3 data 0 hp =60"}));
    me.feed(2, message(4, Message::KIND_WRITE, "hp", {1, 0, 0, 0, 70}));
    EXPECT_EQ(hp->mValue, 70u);
    EXPECT_EQ(hp->mOwner, 1);
    EXPECT_EQ(me.takeSent().front(), "2 granted 4 hp");
    // A data message replaces the record wherever it arrives.
    me.feed(3, message(0, Message::KIND_DATA, "hp", {0, 0, 0, 80}));
    EXPECT_EQ(hp->mValue, 80u);
    EXPECT_TRUE(me.takeSent().empty());
}

TEST_F(SharedMemoryTest, WhenMembersLeaveTheirLocksAndWaitsGo) {
    ValueRecord* mp = addRecord("mp", 1);
    me.feed(1, message(1, Message::KIND_LOCK, "hp", {0}));
    me.feed(1, message(2, Message::KIND_LOCK, "mp", {0}));
    me.feed(2, message(3, Message::KIND_LOCK, "hp", {0}));
    me.feed(3, message(4, Message::KIND_LOCK, "hp", {0}));
    me.feed(3, message(5, Message::KIND_LOCK, "mp", {0}));
    me.takeSent();
    // Member 2 leaves while waiting: it is not granted later.
    me.session->notify([](nNetwork::SessionListener* l) { l->onMemberLeave(2, nullptr); });
    EXPECT_EQ(me.shm->getWaitList().size(), 2u);
    // The holder leaves: each of its records goes to its first waiter.
    me.session->notify([](nNetwork::SessionListener* l) { l->onMemberLeave(1, nullptr); });
    EXPECT_EQ(me.takeSent(), (std::vector<std::string>{"3 granted 4 hp", "3 granted 5 mp"}));
    EXPECT_EQ(hp->mOwner, 3);
    EXPECT_EQ(mp->mOwner, 3);
}

TEST_F(SharedMemoryTest, OnlyTheHomeSendsRecordsAndANewHostRepublishesItsOwnToItself) {
    ValueRecord* away = addRecord("away", 3);
    away->mpNode = me.shm->getHash().addNode(1);
    me.shm->sendRecord(2, KzString("away"), away);
    me.feed(2, message(1, Message::KIND_LOCK, "away", {0}));
    EXPECT_EQ(me.takeSent(), (std::vector<std::string>{"2 granted 1 away"}));

    // Another member becoming host changes nothing; this peer becoming host
    // delivers its own records to itself.
    me.session->notify([](nNetwork::SessionListener* l) { l->onHostChange(1, nullptr); });
    EXPECT_EQ(hp->mReads, 0);
    me.session->notify([](nNetwork::SessionListener* l) { l->onHostChange(0, nullptr); });
    EXPECT_EQ(hp->mReads, 1);
    EXPECT_EQ(away->mReads, 0);
    EXPECT_TRUE(me.takeSent().empty());
}

TEST_F(SharedMemoryTest, ARecordTooLargeForTheBufferIsNotSent) {
    auto* huge = new HugeRecord();
    huge->mName = "huge";
    huge->mpNode = me.shm->getHash().findMember(0);
    ASSERT_TRUE(me.shm->addRecord(huge));
    me.feed(1, message(1, Message::KIND_LOCK, "huge", {0}));
    EXPECT_EQ(me.takeSent(), (std::vector<std::string>{"1 granted 1 huge"}));
    EXPECT_EQ(me.shm->getDroppedCount(), 1u);
}

TEST_F(SharedMemoryTest, RecordsAreFoundByTheirExactNameAndClass) {
    EXPECT_EQ(me.shm->findRecord(KzString("hp")), hp);
    EXPECT_EQ(me.shm->findRecord(KzString("hq")), nullptr);
    EXPECT_EQ(me.shm->findRecord(KzString()), nullptr);
    // A taken name or an empty one is refused (and the record freed).
    auto* twin = new ValueRecord();
    twin->mName = "hp";
    EXPECT_FALSE(me.shm->addRecord(twin));
    EXPECT_FALSE(me.shm->addRecord(new ValueRecord()));
    EXPECT_EQ(me.shm->getRecordCount(), 1u);
}

TEST_F(SharedMemoryTest, TheNetworkSystemMakesTwoObjectsOnTheirOwnChannels) {
    sNetwork& net = me.net;
    EXPECT_NE(net.getReceiver(5)->getObject(), nullptr);
    EXPECT_EQ(me.shm->mType, 0);
    EXPECT_FALSE(me.shm->init(1));  // already initialised: unchanged
    EXPECT_EQ(me.shm->getChannel(), 5u);

    net.createSharedMemory(1);
    Object* second = net.getSharedMemory(1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getChannel(), 6u);
    net.createSharedMemory(1);
    EXPECT_EQ(net.getSharedMemory(1), second);
    net.createSharedMemory(2);
    EXPECT_EQ(net.getSharedMemory(2), nullptr);
    net.destroySharedMemory(2);

    // A message on channel 6 reaches the second object through the session.
    const std::vector<u8> bytes = message(1, Message::KIND_LOCK, "x", {0});
    me.session->send(bytes.data(), static_cast<u32>(bytes.size()), 0, 0x10, 6);
    EXPECT_EQ(second->getWaitList().size(), 1u);
    net.destroySharedMemory(1);
    EXPECT_EQ(net.getReceiver(6)->getObject(), nullptr);
    EXPECT_NE(net.getReceiver(5)->getObject(), nullptr);

    // Shutting down takes the ring away and with it every record's home.
    me.shm->shutdown();
    EXPECT_FALSE(me.shm->mInit);
    EXPECT_FALSE(me.shm->getHash().isBuilt());
    EXPECT_EQ(hp->mpNode, nullptr);
    EXPECT_EQ(net.getReceiver(5)->getObject(), nullptr);
    EXPECT_TRUE(me.shm->init(0));
    EXPECT_EQ(me.shm->getHash().mReplicas, 50u);
}

TEST(SharedMemoryRing, NamesFindTheSameHomeWhateverTheOrderNodesCameIn) {
    CConsistentHash a, b;
    a.mReplicas = b.mReplicas = 50;
    EXPECT_EQ(a.findNode(KzString("x")), nullptr);
    EXPECT_EQ(std::string(CConsistentHash::keyName(3, 7).c_str()), "shm_node_no_3\n7");
    for (s32 m : {0, 1, 2, 3}) a.addNode(m);
    for (s32 m : {3, 1, 0, 2}) b.addNode(m);
    EXPECT_EQ(a.addNode(2), nullptr);
    EXPECT_EQ(a.getRing().getCount(), 200u);
    EXPECT_TRUE(a.isBuilt());
    std::set<s32> homes;
    std::vector<s32> before;
    for (int i = 0; i < 200; ++i) {
        KzString name;
        name.format("record%d", i);
        const s32 home = a.findNode(name)->mMember;
        EXPECT_EQ(b.findNode(name)->mMember, home);
        homes.insert(home);
        before.push_back(home);
    }
    EXPECT_EQ(homes.size(), 4u);
    // Taking a node away moves only the names it held.
    a.removeNode(2);
    EXPECT_EQ(a.getRing().getCount(), 150u);
    for (int i = 0; i < 200; ++i) {
        KzString name;
        name.format("record%d", i);
        const s32 home = a.findNode(name)->mMember;
        if (before[i] != 2) {
            EXPECT_EQ(home, before[i]);
        }
        EXPECT_NE(home, 2);
    }
    a.clear();
    EXPECT_FALSE(a.isBuilt());
    EXPECT_EQ(a.getRing().getCount(), 0u);
}

TEST_F(NetTest, TheRequesterLocksWritesAndUnlocksThroughLocalDelivery) {
    // Alone in the session: every request comes back through the session's
    // own delivery and is answered by this peer as the home.
    ShmPeer me(hub, alice);
    me.join(0, 1);
    Requester requester(me.shm);
    RecordingClient client;
    requester.setClient(&client);
    EXPECT_TRUE(requester.addNode(0));
    EXPECT_FALSE(requester.addNode(0));
    auto* gold = static_cast<ValueRecord*>(requester.createRecord(new ValueRecord(5), "gold"));
    ASSERT_NE(gold, nullptr);
    EXPECT_EQ(requester.findHome(KzString("gold")), 0);
    EXPECT_EQ(requester.createRecord(new ValueRecord(), "gold"), nullptr);

    const u32 first = requester.lock("gold", Object::MODE_WAIT);
    EXPECT_TRUE(requester.isHeld("gold"));
    EXPECT_EQ(gold->mOwner, 0);
    const u32 second = requester.lock("gold", 1);
    EXPECT_EQ(client.answers, (std::vector<std::string>{"granted " + std::to_string(first),
                                                        "denied " + std::to_string(second)}));
    gold->mValue = 99;
    const u32 third = requester.write("gold");
    EXPECT_EQ(client.answers.back(), "granted " + std::to_string(third));
    EXPECT_EQ(gold->mValue, 99u);
    EXPECT_NE(requester.unlock("gold"), 0u);
    EXPECT_FALSE(requester.isHeld("gold"));
    EXPECT_EQ(gold->mOwner, -1);
    EXPECT_EQ(requester.getPendingCount(), 0u);
    EXPECT_TRUE(me.takeSent().empty());  // nothing left the peer
    // Unknown records send nothing, nor records whose home left the ring.
    EXPECT_EQ(requester.lock("silver", 0), 0u);
    requester.removeNode(0);
    EXPECT_EQ(gold->mpNode, nullptr);
    EXPECT_EQ(requester.lock("gold", 0), 0u);
    EXPECT_EQ(requester.getPendingCount(), 0u);
}

// Two peers, each with its own network system; what one sends on a route is
// delivered to the other on the route that peer keeps for the sender.
class SharedMemoryPairTest : public NetTest {
protected:
    SharedMemoryPairTest() {
        a.join(0, 2);
        b.join(1, 2);
        for (Requester* r : {&ra, &rb}) {
            r->addNode(0);
            r->addNode(1);
        }
    }
    // Moves sent messages across until both sides are quiet.
    void pump() {
        for (int round = 0; round < 8; ++round) {
            bool moved = false;
            for (ShmPeer* from : {&a, &b}) {
                ShmPeer* to = from == &a ? &b : &a;
                std::vector<Sent> sent = std::move(from->session->capture().sent);
                from->session->capture().sent.clear();
                const s32 back = from == &a ? 0 : 1;  // the route the receiver keeps for the sender
                to->peer.use();
                for (const Sent& s : sent) {
                    to->session->deliver(s.channel, back, s.bytes.data(), static_cast<u32>(s.bytes.size()));
                    moved = true;
                }
            }
            if (!moved) return;
        }
    }
    // A name whose home is member 0.
    std::string nameHomedAtA() {
        for (int i = 0;; ++i) {
            const std::string name = "rec" + std::to_string(i);
            if (ra.findHome(KzString(name.c_str())) == 0) return name;
        }
    }

    ShmPeer a{hub, alice};
    ShmPeer b{hub, bob};
    Requester ra{a.shm};
    Requester rb{b.shm};
};

TEST_F(SharedMemoryPairTest, BLocksAndWritesARecordHomedAtA) {
    const std::string name = nameHomedAtA();
    a.peer.use();
    auto* atA = static_cast<ValueRecord*>(ra.createRecord(new ValueRecord(11), name.c_str()));
    b.peer.use();
    auto* atB = static_cast<ValueRecord*>(rb.createRecord(new ValueRecord(0), name.c_str()));
    ASSERT_TRUE(atA && atB);
    EXPECT_EQ(rb.findHome(KzString(name.c_str())), 0);
    RecordingClient client;
    rb.setClient(&client);

    const u32 locked = rb.lock(name.c_str(), Object::MODE_WAIT);
    pump();
    EXPECT_EQ(client.answers, (std::vector<std::string>{"granted " + std::to_string(locked)}));
    EXPECT_EQ(atA->mOwner, 1);
    EXPECT_EQ(atB->mValue, 11u);  // the data came with the grant

    b.peer.use();
    atB->mValue = 42;
    const int readsAtB = atB->mReads;
    const u32 written = rb.write(name.c_str());
    pump();
    EXPECT_EQ(atA->mValue, 42u);
    EXPECT_EQ(client.answers.back(), "granted " + std::to_string(written));
    EXPECT_EQ(atB->mReads, readsAtB + 1);  // the push after the write
    EXPECT_EQ(atB->mValue, 42u);

    // A's own lock now waits for B's unlock.
    a.peer.use();
    RecordingClient clientA;
    ra.setClient(&clientA);
    const u32 waiting = ra.lock(name.c_str(), Object::MODE_WAIT);
    EXPECT_TRUE(clientA.answers.empty());
    b.peer.use();
    rb.unlock(name.c_str());
    pump();
    EXPECT_EQ(clientA.answers, (std::vector<std::string>{"granted " + std::to_string(waiting)}));
    EXPECT_EQ(atA->mOwner, 0);
    EXPECT_EQ(a.shm->getDroppedCount() + b.shm->getDroppedCount(), 0u);
}

}  // namespace
