#include "engine/network/sRemoteProcedure.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/KzArray.h"
#include "engine/network/cRemoteProcedure.h"
#include "engine/network/nNetworkProtocol.h"
#include "engine/network/nNetworkSession.h"
#include "engine/network/nNetworkSessionDatabase.h"
#include "engine/network/nNetworkTransport.h"
#include "tests/engine/network/NetTestPeer.h"
#include "tests/engine/network/RouteMember.h"
#include "tests/engine/network/RemoteCallTestClasses.h"

namespace {

using namespace rpc_test;
using nNetwork::SessionDatabase;

int gProcedureDeletes = 0;

// Records what reaches it as "<phase>:<class>:<sender>"; its filter, when
// set, takes the phases it is told to.
struct Recorder : cRemoteProcedure {
    struct TakePhases : Filter {
        bool phase[2] = {false, false};
        bool filter(cRemoteCall*, s32 p) override { return phase[p & 1]; }
    };
    ~Recorder() override { ++gProcedureDeletes; }
    bool onReceive(cRemoteCall* m, s32 phase, s32 sender) override {
        calls.push_back(std::to_string(phase) + ":" + m->getDTI()->getName() + ":" + std::to_string(sender));
        if (const auto* d = m->getDTI() == &DeltaMsg::DTI ? static_cast<DeltaMsg*>(m) : nullptr) lastCount = d->mCount;
        return answer;
    }
    Filter* getFilter() override { return useFilter ? &filter : nullptr; }
    std::vector<std::string> calls;
    u32 lastCount = 0;
    bool answer = false;
    bool useFilter = false;
    TakePhases filter;
};

struct AsyncRecorder : cRemoteProcedureAsync {
    bool onMessage(cRemoteCall*, s32 phase, s32) override {
        phases.push_back(phase);
        return false;
    }
    std::vector<s32> phases;
};

// A system in the default set, without a network system.
class RemoteProcedureTest : public ::testing::Test {
protected:
    ~RemoteProcedureTest() override { system.reset(); }
    std::unique_ptr<sRemoteProcedure> system{new sRemoteProcedure()};
};

TEST_F(RemoteProcedureTest, IdsFromOneThousandNeedTheReservation) {
    Recorder a, b, c, d, e;
    EXPECT_FALSE(system->registerProcedure(&a, 1500, ""));
    EXPECT_EQ(a.mID, 0u);
    EXPECT_TRUE(system->registerProcedure(&b, 0, ""));
    EXPECT_EQ(b.mID, 1000u);
    EXPECT_TRUE(system->registerProcedure(&c, 999, sRemoteProcedure::GROUP_SYSTEM));
    EXPECT_FALSE(system->registerProcedure(&d, 5, "no such group"));
    EXPECT_EQ(system->getProcedureCount(), 2u);

    system->reserveIds(-1001);
    EXPECT_EQ(system->getIdLimit(), 0xFFFFFFFFu);
    EXPECT_TRUE(system->registerProcedure(&a, 1500, ""));
    EXPECT_EQ(system->findProcedure(1500), &a);
    EXPECT_TRUE(system->registerProcedure(&d, 0, ""));
    EXPECT_EQ(d.mID, 0xFFFFFFFFu);

    // cleanup returns to the first limit.
    system->cleanup();
    EXPECT_FALSE(system->registerProcedure(&e, 2000, ""));
    EXPECT_TRUE(system->registerProcedure(&e, 0, ""));
    EXPECT_EQ(e.mID, 1000u);
}

TEST_F(RemoteProcedureTest, ARefusedProcedureIsValidButSilent) {
    Recorder refused;
    refused.registerProcedure(1500, "");
    EXPECT_TRUE(refused.mValid);
    EXPECT_EQ(refused.mID, 0u);
    DeltaMsg message;
    refused.sendAndRunLocal(refused.mID, &message, 0x10);
    EXPECT_FALSE(refused.runLocal(refused.mID, &message));
    EXPECT_TRUE(refused.calls.empty());

    // Registered: runLocal reaches the procedure as from the own member,
    // -1 outside a session; an id nobody holds gives false.
    Recorder local;
    local.registerProcedure(700, "");
    EXPECT_STREQ(local.mGroup.c_str(), "");
    local.sendAndRunLocal(local.mID, &message, 0x10);
    EXPECT_EQ(local.calls, (std::vector<std::string>{"1:rpc_test::DeltaMsg:-1", "0:rpc_test::DeltaMsg:-1"}));
    EXPECT_FALSE(local.runLocal(701, &message));
}

TEST_F(RemoteProcedureTest, ASecondProcedureUnderATakenIdNeitherReceivesNorUnregistersTheFirst) {
    Recorder first;
    first.registerProcedure(42, "");
    {
        Recorder second;
        second.registerProcedure(42, "");
        EXPECT_EQ(system->findProcedure(42), &first);
    }
    EXPECT_EQ(system->findProcedure(42), &first);
    // The first one's slot survived too: the sweep still visits it.
    const u32 visit = first.mVisit;
    system->move();
    EXPECT_NE(first.mVisit, visit);
    first.unregisterProcedure();
    EXPECT_EQ(system->findProcedure(42), nullptr);
    EXPECT_EQ(first.mID, 0u);

    // Registered again under another id, a procedure is found only there.
    {
        Recorder moving;
        moving.registerProcedure(50, "");
        moving.registerProcedure(51, sRemoteProcedure::GROUP_SYSTEM);
        EXPECT_EQ(system->findProcedure(50), nullptr);
        EXPECT_EQ(system->findProcedure(51), &moving);
    }
    EXPECT_EQ(system->findProcedure(51), nullptr);
    EXPECT_EQ(system->getProcedureCount(), 0u);
}

TEST_F(RemoteProcedureTest, TheSweepDeletesKilledProceduresOnceEvenInTwoGroups) {
    auto* twice = new Recorder();
    twice->registerProcedure(10, "");
    ASSERT_TRUE(system->registerProcedure(twice, 10, sRemoteProcedure::GROUP_SYSTEM));
    EXPECT_EQ(twice->mGroups.size(), 2u);
    auto* kept = new Recorder();
    kept->registerProcedure(11, sRemoteProcedure::GROUP_SHARED_MEMORY);
    twice->mKill = true;
    const int deletes = gProcedureDeletes;
    system->move();  // a second delete would be caught by the sanitizer
    EXPECT_EQ(gProcedureDeletes, deletes + 1);
    EXPECT_EQ(system->findProcedure(10), nullptr);
    EXPECT_EQ(system->findProcedure(11), kept);
    // The freed slot is taken again.
    kept->mKill = true;
    auto* next = new Recorder();
    next->registerProcedure(12, "");
    system->killSweep();
    EXPECT_EQ(gProcedureDeletes, deletes + 2);
    EXPECT_EQ(system->findProcedure(12), next);
    delete next;
}

TEST_F(RemoteProcedureTest, EveryMessagePassesBothPhasesUnlessTheFilterTakesIt) {
    const struct {
        bool filter;
        bool take1, take0, answer;
        std::vector<std::string> calls;
        bool result;
    } cases[] = {
        {false, false, false, false, {"1:rpc_test::DeltaMsg:3", "0:rpc_test::DeltaMsg:3"}, false},
        {false, false, false, true, {"1:rpc_test::DeltaMsg:3", "0:rpc_test::DeltaMsg:3"}, true},
        {true, true, false, false, {"0:rpc_test::DeltaMsg:3"}, true},
        {true, false, true, false, {"1:rpc_test::DeltaMsg:3"}, true},
        {true, true, true, false, {}, true},
    };
    for (const auto& c : cases) {
        Recorder r;
        r.useFilter = c.filter;
        r.filter.phase[1] = c.take1;
        r.filter.phase[0] = c.take0;
        r.answer = c.answer;
        DeltaMsg m;
        EXPECT_EQ(r.receive(&m, 3), c.result) << c.take1 << c.take0 << c.answer;
        EXPECT_EQ(r.calls, c.calls) << c.take1 << c.take0 << c.answer;
    }
}

TEST_F(RemoteProcedureTest, TheHandlerRunsOnlyWhenSet) {
    struct Target : KzObject {
        void handle(void* a, void* b) { got = {a, b}; }
        std::pair<void*, void*> got{};
    } target;
    Recorder r;
    int a = 0, b = 0;
    EXPECT_FALSE(r.callHandler(&a, &b));
    r.setHandler(&target, &Target::handle);
    EXPECT_TRUE(r.callHandler(&a, &b));
    EXPECT_EQ(target.got, std::make_pair(static_cast<void*>(&a), static_cast<void*>(&b)));
}

// Packets as the session hands them over.
std::vector<u8> packet(u32 procedureId, const cRemoteCall& message) {
    u8 buffer[2048];
    KzMemoryStream out(buffer, sizeof(buffer), KzMemoryStream::MODE_WRITE);
    nNetwork::PacketWriter(&out).write32(procedureId);
    EXPECT_TRUE(cRemoteCall::writeMessage(&out, &message));
    return std::vector<u8>(buffer, buffer + out.tell());
}

TEST_F(RemoteProcedureTest, PacketsReachTheirProcedureOrAreDroppedAndFreed) {
    Recorder r;
    r.registerProcedure(77, "");
    DeltaMsg m;
    m.mCount = 5;
    const int live = gLiveMessages;
    std::vector<u8> bytes = packet(77, m);
    system->onPacket(2, bytes.data(), static_cast<u32>(bytes.size()));
    EXPECT_EQ(r.calls, (std::vector<std::string>{"1:rpc_test::DeltaMsg:2", "0:rpc_test::DeltaMsg:2"}));
    EXPECT_EQ(r.lastCount, 5u);
    EXPECT_EQ(gLiveMessages, live);

    // No procedure under the id: dropped, the message freed.
    bytes = packet(78, m);
    system->onPacket(2, bytes.data(), static_cast<u32>(bytes.size()));
    EXPECT_EQ(gLiveMessages, live);
    EXPECT_EQ(system->getTemporaryCalls(78), nullptr);

    // A class that is not a remote call makes nothing and is counted.
    const u32 dropped = system->getDropped();
    const u8 notACall[8] = {0, 0, 0, 77, static_cast<u8>(sRemoteProcedure::DTI.getID() >> 24),
                            static_cast<u8>(sRemoteProcedure::DTI.getID() >> 16),
                            static_cast<u8>(sRemoteProcedure::DTI.getID() >> 8),
                            static_cast<u8>(sRemoteProcedure::DTI.getID())};
    system->onPacket(2, notACall, sizeof(notACall));
    system->onPacket(2, notACall, 3);
    EXPECT_EQ(system->getDropped(), dropped + 2);
    EXPECT_EQ(r.calls.size(), 2u);

    // While the keep switch is on, such messages are kept (a copy of their
    // own) until cleanup, which also turns the switch off.
    system->mKeepTemporary = true;
    {
        PropertyMsg text;
        text.mText = "kept";
        bytes = packet(79, text);
    }
    system->onPacket(4, bytes.data(), static_cast<u32>(bytes.size()));
    const KzArray* kept = system->getTemporaryCalls(79);
    ASSERT_NE(kept, nullptr);
    ASSERT_EQ(kept->mLength, 1u);
    const auto* call = static_cast<const sRemoteProcedure::cTemporaryRemoteCall*>(kept->mpArray[0]);
    EXPECT_EQ(call->mSender, 4);
    ASSERT_EQ(call->mpCall->getDTI(), &PropertyMsg::DTI);
    EXPECT_STREQ(static_cast<PropertyMsg*>(call->mpCall)->mText.c_str(), "kept");
    system->cleanup();
    EXPECT_EQ(system->getTemporaryCalls(79), nullptr);
    EXPECT_FALSE(system->mKeepTemporary);
    EXPECT_EQ(gLiveMessages, live);
}

TEST_F(RemoteProcedureTest, TheReflectedListNamesTheProceduresInIdOrder) {
    Recorder a, b;
    a.registerProcedure(20, "");
    b.registerProcedure(10, "");
    KzPropertyList list;
    system->createProperty(&list);
    KzProperty* entry = list.findByName("cRemoteProcedure");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->getCount(), 2u);
    entry->mIndex = 0;
    EXPECT_EQ(entry->getObject(), &b);
    entry->mIndex = 1;
    EXPECT_EQ(entry->getObject(), &a);
}

// A peer with a one-member session: this peer is member 0.
class RemoteProcedureSessionTest : public NetTest {
protected:
    RemoteProcedureSessionTest() {
        net.bootup(0, 2, 0, 0);
        for (int i = 0; i < 2; ++i) {
            peer.frame();
            clock.advanceMs(10);
        }
        net.createSession();
        session = net.getSession(0);
        SessionDatabase& db = *session->getDatabase();
        db.setSessionRecord(KzNetSessionRecord{});
        db.setStateBits(SessionDatabase::STATE_IN_SESSION, true);
        db.addSelf(0, storeUser(alice));
        peer.use();
        system.reset(new sRemoteProcedure());
    }
    ~RemoteProcedureSessionTest() override {
        peer.use();
        system.reset();
        net.destroySessions();
    }
    // Adds members 1.. on open routes.
    void addMembers(u32 count) {
        SessionDatabase& db = *session->getDatabase();
        for (u32 m = 1; m <= count; ++m) ASSERT_TRUE(addRouteMember(db, m, session->getTransport()));
    }

    NetTestPeer peer{hub, alice};
    sNetwork& net = peer.start();
    nNetwork::Session* session = nullptr;
    std::unique_ptr<sRemoteProcedure> system;
};

TEST_F(RemoteProcedureSessionTest, ACallToTheOwnMemberArrivesWithItsFields) {
    system->reserveIds(-1001);
    Recorder r;
    r.registerProcedure(1500, "");
    ASSERT_EQ(r.mID, 1500u);
    DeltaMsg m;
    m.mCount = 99;
    r.sendTo(r.mID, &m, 0x10, 0);
    session->dispatch();
    EXPECT_EQ(r.calls, (std::vector<std::string>{"1:rpc_test::DeltaMsg:0", "0:rpc_test::DeltaMsg:0"}));
    EXPECT_EQ(r.lastCount, 99u);

    // The own index inside a session; runLocal answers what receive does.
    r.calls.clear();
    r.answer = true;
    EXPECT_TRUE(r.runLocal(r.mID, &m));
    EXPECT_EQ(r.calls.front(), "1:rpc_test::DeltaMsg:0");
    // send goes to every member but oneself: nothing comes back here.
    r.calls.clear();
    r.send(r.mID, &m, 0x10);
    session->dispatch();
    EXPECT_TRUE(r.calls.empty());
    // With another member the packet is queued on its route.
    addMembers(1);
    auto* protocol = static_cast<nNetwork::ProtocolStandard*>(session->getTransport()->getProtocol(0));
    const s32 queued = protocol->getQueue(1).getCount();
    r.send(r.mID, &m, 0x10);
    EXPECT_GT(protocol->getQueue(1).getCount(), queued);
    EXPECT_TRUE(r.calls.empty());
}

TEST_F(RemoteProcedureSessionTest, PacketsCarryIdClassAndBodyAndOversizedOnesStayHome) {
    struct Sink : KzObject {
        std::vector<std::vector<u8>> got;
        void receive(s32, const void* data, u32 length) {
            got.emplace_back(static_cast<const u8*>(data), static_cast<const u8*>(data) + length);
        }
    } sink;
    net.setReceiver(0, &sink, &Sink::receive);
    // The answer of an asynchronous procedure: ids, then only zero bytes.
    cRemoteProcedureAsync::MsgKZEN_Async answer;
    system->send(&answer, 0, 0, 0x01020304);
    ASSERT_EQ(sink.got.size(), 1u);
    const u32 id = cRemoteProcedureAsync::MsgKZEN_Async::DTI.getID();
    std::vector<u8> expected = {1, 2, 3, 4, static_cast<u8>(id >> 24), static_cast<u8>(id >> 16),
                                static_cast<u8>(id >> 8), static_cast<u8>(id)};
    expected.resize(8 + cRemoteProcedureAsync::MsgKZEN_Async::DTI.getSize() - cRemoteCall::deltaStart(), 0);
    EXPECT_EQ(sink.got[0], expected);

    // A message beyond the 2,048-byte packet is not sent cut short.
    PropertyMsg big;
    big.mText = std::string(3000, 'x').c_str();
    const u32 dropped = system->getDropped();
    system->send(&big, 0, 0, 5);
    EXPECT_EQ(sink.got.size(), 1u);
    EXPECT_EQ(system->getDropped(), dropped + 1);
    // Nothing without a message.
    system->send(nullptr, 0, 0, 5);
    EXPECT_EQ(sink.got.size(), 1u);
    net.clearReceiver(0);
}

TEST_F(RemoteProcedureSessionTest, AsyncAnswersCountTheSessionsMembers) {
    addMembers(2);  // members 0, 1 and 2
    AsyncRecorder async;
    cRemoteProcedureAsync::MsgKZEN_Async answer;
    EXPECT_TRUE(async.receive(&answer, 0));
    EXPECT_TRUE(async.receive(&answer, 2));
    EXPECT_FALSE(async.mDone);
    EXPECT_EQ(async.mAnswered, 0b101u);
    async.receive(&answer, 1);
    EXPECT_TRUE(async.mDone);
    // The answer's second phase goes to onMessage; another class goes there
    // in both phases.
    EXPECT_EQ(async.phases, (std::vector<s32>{0, 0, 0}));
    async.phases.clear();
    DeltaMsg other;
    async.receive(&other, 1);
    EXPECT_EQ(async.phases, (std::vector<s32>{1, 0}));
}

TEST_F(RemoteProcedureSessionTest, WithOneMemberTheFirstAnswerIsEnough) {
    AsyncRecorder async;
    cRemoteProcedureAsync::MsgKZEN_Async answer;
    async.receive(&answer, 0);
    EXPECT_TRUE(async.mDone);
}

TEST_F(RemoteProcedureSessionTest, TheSystemLeavesTheNetworkSystemWhenItGoes) {
    ASSERT_EQ(net.getReceiver(0)->getObject(), system.get());
    system.reset();
    EXPECT_EQ(net.getReceiver(0)->getObject(), nullptr);
    EXPECT_EQ(sRemoteProcedure::getInstance(), nullptr);
}

}  // namespace
