#include "engine/system/cSystem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/core/KzAllocator.h"

namespace {

class TestSystem : public cSystem {};

struct GlobalLockOff {
    ~GlobalLockOff() { cSystem::setGlobalLock(false); }
};

// Runs `body` on another thread and waits for it to finish. A lock that was
// wrongly left taken makes the other thread block, and the test never ends.
template <class F>
void onOtherThread(F body) {
    std::thread t(body);
    t.join();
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
    std::vector<std::thread> threads;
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
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 80000);

    cSystem::setGlobalLock(false);
    EXPECT_FALSE(cSystem::getGlobalLock());
    EXPECT_FALSE(isAllocatorMultiThread());
}

TEST(cSystemTest, LockFlagMakesLocksExclusiveWithoutTheSwitch) {
    TestSystem sys;
    sys.setLockFlag(true);
    long counter = 0;
    std::vector<std::thread> threads;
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
    for (auto& t : threads) t.join();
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
    std::thread holder([&] {
        sys.lock();
        holding = true;
        while (!release) std::this_thread::yield();
        // Nobody else can have entered while this thread held the lock.
        other = false;
        sys.unlock();
    });
    while (!holding) std::this_thread::yield();
    sys.unlock();  // this thread holds nothing: must not release the holder's lock
    std::thread taker([&] {
        sys.lock();
        other = true;
        sys.unlock();
    });
    release = true;
    holder.join();
    taker.join();
    EXPECT_TRUE(other);  // the taker entered only after the holder's unlock
}
