#include "engine/system/cSystem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <string>

#include "engine/core/KzAllocator.h"
#include "engine/core/KzArray.h"
#include "engine/core/KzSerializer.h"
#include "engine/core/KzStream.h"
#include "tests/support/Wait.h"

namespace {

class TestSystem : public cSystem {};

struct GlobalLockOff {
    ~GlobalLockOff() { cSystem::setGlobalLock(false); }
};

// Runs `body` on another thread and waits for it to finish. A lock that was
// wrongly left taken makes the other thread block, and the wait runs out.
template <class F>
void onOtherThread(F body) {
    testsupport::TestThread t(body);
    ASSERT_TRUE(t.join()) << "the other thread is blocked";
}

}  // namespace

TEST(cSystemTest, UnlockedSystemNeverBlocksOtherThreads) {
    TestSystem sys;
    sys.lock();  // not taken: neither the flag nor the switch is on
    bool ran = false;
    onOtherThread([&] {
        sys.lock();
        ran = true;
        sys.unlock();
    });
    EXPECT_TRUE(ran);
    sys.unlock();
}

TEST(cSystemTest, GlobalLockSwitchesAllocatorsTooAndMakesLocksExclusive) {
    GlobalLockOff guard;
    cSystem::setGlobalLock(true);
    EXPECT_TRUE(cSystem::getGlobalLock());
    EXPECT_TRUE(isAllocatorMultiThread());

    // With the switch on, lock/unlock pairs on several threads exclude each
    // other: a plain counter changed only under the lock comes out exact.
    TestSystem sys;
    long counter = 0;
    std::deque<testsupport::TestThread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                sys.lock();
                long v = counter;
                counter = v + 1;
                sys.unlock();
            }
        });
    }
    for (auto& t : threads) ASSERT_TRUE(t.join()) << "a locking thread never finished";
    EXPECT_EQ(counter, 80000);

    cSystem::setGlobalLock(false);
    EXPECT_FALSE(cSystem::getGlobalLock());
    EXPECT_FALSE(isAllocatorMultiThread());
}

TEST(cSystemTest, LockFlagMakesLocksExclusiveWithoutTheSwitch) {
    TestSystem sys;
    sys.setLockFlag(true);
    long counter = 0;
    std::deque<testsupport::TestThread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                sys.lock();
                sys.lock();  // re-entrant
                long v = counter;
                counter = v + 1;
                sys.unlock();
                sys.unlock();
            }
        });
    }
    for (auto& t : threads) ASSERT_TRUE(t.join()) << "a locking thread never finished";
    EXPECT_EQ(counter, 80000);
}

TEST(cSystemTest, LockTakenUnderTheSwitchIsReleasedAfterTheSwitchGoesOff) {
    GlobalLockOff guard;
    TestSystem sys;
    // A worker locks while a batch runs, the batch ends, then it unlocks.
    cSystem::setGlobalLock(true);
    sys.lock();
    sys.lock();
    cSystem::setGlobalLock(false);
    sys.unlock();
    // Still held once: another thread that must lock waits for the last unlock.
    sys.setLockFlag(true);
    sys.unlock();
    bool ran = false;
    onOtherThread([&] {
        sys.lock();
        ran = true;
        sys.unlock();
    });
    EXPECT_TRUE(ran);
}

TEST(cSystemTest, UnlockWithoutLockDoesNotReleaseAnotherThreadsLock) {
    TestSystem sys;
    sys.setLockFlag(true);
    std::atomic<bool> holding{false}, release{false}, other{false};
    testsupport::TestThread holder([&] {
        sys.lock();
        holding = true;
        EXPECT_TRUE(testsupport::waitUntil([&] { return release.load(); })) << "the holder was never released";
        // Nobody else can have entered while this thread held the lock.
        other = false;
        sys.unlock();
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return holding.load(); })) << "the holder never took the lock";
    sys.unlock();  // this thread holds nothing: must not release the holder's lock
    testsupport::TestThread taker([&] {
        sys.lock();
        other = true;
        sys.unlock();
    });
    release = true;
    ASSERT_TRUE(holder.join()) << "the holder never let go";
    ASSERT_TRUE(taker.join()) << "the taker never got the lock";
    EXPECT_TRUE(other);  // the taker entered only after the holder's unlock
}

// A document naming a system inside a container creates none, in either
// object form, and the load counts the refused record.
TEST(cSystemTest, DocumentsNeverCreateSystems) {
    TestSystem sys;
    KzArray array;
    array.add(&sys);
    for (bool xml : {true, false}) {
        std::string bytes(4096, '\0');
        KzMemoryStream out(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_WRITE);
        KzSerializer s;
        ASSERT_TRUE(xml ? s.saveXml(&out, "Doc", &array, 0, false) : s.save(&out, 1, &array, 0, nullptr));
        KzMemoryStream in(bytes.data(), out.tell(), KzMemoryStream::MODE_READ);
        KzDeserializer d;
        KzObject* read = xml ? d.loadXml(&in, "", nullptr, 0, false, &KzArray::DTI) : d.load(&in, 1, nullptr, &KzArray::DTI);
        ASSERT_NE(read, nullptr) << xml;
        auto* readArray = static_cast<KzArray*>(read);
        ASSERT_EQ(readArray->mLength, 1u);
        EXPECT_EQ(readArray->mpArray[0], nullptr);
        EXPECT_EQ(d.refusedCount(), 1u);
        delete read;
    }
    array.mpArray[0] = nullptr;
}
