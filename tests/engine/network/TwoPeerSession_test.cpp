// Two engine sessions on one lossy hub: what one peer's remote procedure and
// shared-memory requester send reaches the other through the whole stack
// (session channel, transport, delivery, store peer link, hub).
#include "tests/engine/network/TwoPeerSession.h"

#include <memory>
#include <string>
#include <vector>

#include "engine/core/KzStream.h"
#include "engine/network/cRemoteProcedure.h"
#include "engine/network/nNetworkSharedMemoryRequester.h"
#include "engine/network/sRemoteProcedure.h"
#include "tests/engine/network/RemoteCallTestClasses.h"
#include "tests/engine/network/SharedMemoryTestRecord.h"

namespace {

using nNetwork::nSharedMemory2::Client;
using nNetwork::nSharedMemory2::Object;
using nNetwork::nSharedMemory2::Requester;

using rpc_test::CallLog;

using shm_test::ValueRecord;

struct Answers : Client {
    std::vector<u32> granted, denied;
    void onGranted(u32 value) override { granted.push_back(value); }
    void onDenied(u32 value) override { denied.push_back(value); }
    bool has(const std::vector<u32>& list, u32 value) const {
        for (u32 v : list)
            if (v == value) return true;
        return false;
    }
};

// Each peer with its remote-procedure system (ids from 1000 free for the
// game), a procedure 1500 and shared memory 0 with a requester.
class TwoPeerServicesTest : public TwoPeerSessionTest {
protected:
    struct Services {
        std::unique_ptr<sRemoteProcedure> system;
        std::unique_ptr<CallLog> procedure;
        std::unique_ptr<Requester> requester;
        Answers answers;
    };
    TwoPeerServicesTest() {
        for (SessionPeer* p : {&a, &b}) {
            Services& s = of(*p);
            p->use();
            s.system = std::make_unique<sRemoteProcedure>();
            s.system->reserveIds(-1001);
            s.procedure = std::make_unique<CallLog>();
            s.procedure->registerProcedure(PROCEDURE, "");
            p->network->createSharedMemory(0);
            s.requester = std::make_unique<Requester>(p->network->getSharedMemory(0));
            s.requester->setClient(&s.answers);
        }
    }
    ~TwoPeerServicesTest() override {
        for (SessionPeer* p : {&a, &b}) {
            Services& s = of(*p);
            p->use();
            s.requester.reset();
            p->network->destroySharedMemory(0);
            s.procedure.reset();
            s.system.reset();
        }
    }
    Services& of(SessionPeer& p) { return &p == &a ? atA : atB; }
    // Both ring members on both peers, so that every name has one home.
    void buildRings() {
        for (SessionPeer* p : {&a, &b}) {
            p->use();
            of(*p).requester->addNode(a.db().getSelfIndex());
            of(*p).requester->addNode(b.db().getSelfIndex());
        }
    }
    std::string nameHomedAt(s32 member) {
        for (int i = 0;; ++i) {
            const std::string name = "rec" + std::to_string(i);
            if (atA.requester->findHome(KzString(name.c_str())) == member) return name;
        }
    }

    static constexpr u32 PROCEDURE = 1500;
    Services atA, atB;
};

TEST_F(TwoPeerServicesTest, ACallFromBsProcedureReachesAsWithItsFields) {
    ASSERT_TRUE(formSession()) << "A: " << a.listener.all() << " | B: " << b.listener.all();
    ASSERT_EQ(atA.procedure->mID, PROCEDURE);
    ASSERT_EQ(atB.procedure->mID, PROCEDURE);
    const s32 aIndex = a.db().getSelfIndex(), bIndex = b.db().getSelfIndex();

    b.use();
    rpc_test::PropertyMsg call;
    call.mValue = -77;
    call.mText = "over the hub";
    atB.procedure->sendTo(PROCEDURE, &call, nNetwork::Session::SEND_RELIABLE, aIndex);
    ASSERT_TRUE(runUntil([&] { return !atA.procedure->calls.empty(); }, static_cast<int>(5000 / FRAME_MS)));
    ASSERT_EQ(atA.procedure->calls.size(), 1u);
    EXPECT_EQ(atA.procedure->calls[0].sender, bIndex);
    EXPECT_EQ(atA.procedure->calls[0].value, -77);
    EXPECT_EQ(atA.procedure->calls[0].text, "over the hub");
    EXPECT_TRUE(atB.procedure->calls.empty());  // sent to A alone
    EXPECT_EQ(atA.system->getDropped(), 0u) << atA.system->getDropReason();

    // Sent to the others, a call reaches A once even over 10 % loss.
    b.use();
    for (s32 i = 0; i < 20; ++i) {
        call.mValue = i;
        atB.procedure->send(PROCEDURE, &call, nNetwork::Session::SEND_RELIABLE);
    }
    ASSERT_TRUE(runUntil([&] { return atA.procedure->calls.size() == 21; }, static_cast<int>(10000 / FRAME_MS)));
    frames(30);
    ASSERT_EQ(atA.procedure->calls.size(), 21u);
    for (s32 i = 0; i < 20; ++i) EXPECT_EQ(atA.procedure->calls[static_cast<size_t>(i) + 1].value, i);
    EXPECT_TRUE(atB.procedure->calls.empty());
}

TEST_F(TwoPeerServicesTest, BLocksAndWritesARecordHomedAtAAndGetsTheDataPushed) {
    ASSERT_TRUE(formSession()) << "A: " << a.listener.all() << " | B: " << b.listener.all();
    const s32 aIndex = a.db().getSelfIndex(), bIndex = b.db().getSelfIndex();
    buildRings();
    const std::string name = nameHomedAt(aIndex);
    a.use();
    auto* atHome = static_cast<ValueRecord*>(atA.requester->createRecord(new ValueRecord(11), name.c_str()));
    b.use();
    auto* atB_ = static_cast<ValueRecord*>(atB.requester->createRecord(new ValueRecord(0), name.c_str()));
    ASSERT_TRUE(atHome && atB_);
    ASSERT_EQ(atB.requester->findHome(KzString(name.c_str())), aIndex);

    const u32 locked = atB.requester->lock(name.c_str(), Object::MODE_WAIT);
    ASSERT_NE(locked, 0u);
    ASSERT_TRUE(runUntil([&] { return atB.answers.has(atB.answers.granted, locked); }, static_cast<int>(5000 / FRAME_MS)));
    EXPECT_TRUE(atB.requester->isHeld(name.c_str()));
    EXPECT_EQ(atHome->mOwner, bIndex);
    EXPECT_EQ(atB_->mValue, 11u);  // the home's data came with the grant

    b.use();
    atB_->mValue = 42;
    const int reads = atB_->mReads;
    const u32 written = atB.requester->write(name.c_str());
    ASSERT_NE(written, 0u);
    ASSERT_TRUE(runUntil([&] { return atB.answers.has(atB.answers.granted, written); }, static_cast<int>(5000 / FRAME_MS)));
    EXPECT_EQ(atHome->mValue, 42u);
    ASSERT_TRUE(runUntil([&] { return atB_->mReads > reads; }, static_cast<int>(5000 / FRAME_MS)));
    EXPECT_EQ(atB_->mValue, 42u);  // the push after the write

    // A's own lock waits until B unlocks.
    a.use();
    const u32 waiting = atA.requester->lock(name.c_str(), Object::MODE_WAIT);
    frames(20);
    EXPECT_TRUE(atA.answers.granted.empty());
    b.use();
    ASSERT_NE(atB.requester->unlock(name.c_str()), 0u);
    ASSERT_TRUE(runUntil([&] { return atA.answers.has(atA.answers.granted, waiting); }, static_cast<int>(5000 / FRAME_MS)));
    EXPECT_EQ(atHome->mOwner, aIndex);
    EXPECT_TRUE(atA.answers.denied.empty());
    EXPECT_TRUE(atB.answers.denied.empty());
    EXPECT_EQ(a.network->getSharedMemory(0)->getDroppedCount() + b.network->getSharedMemory(0)->getDroppedCount(), 0u);
}

}  // namespace
