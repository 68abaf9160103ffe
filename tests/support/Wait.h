#pragma once
// Waiting on another thread in the tests. Every wait has a bound of real time
// and fails clearly when it runs out; nothing spins without end and no sleep
// stands in for synchronisation:
//
//     ASSERT_TRUE(testsupport::waitUntil([&] { return started.load(); })) << "the worker never started";
//     ASSERT_EQ(WaitForSingleObject(done, testsupport::kWaitMs), WAIT_OBJECT_0) << "the batch never finished";
//
//     testsupport::TestThread taker([&] { sys.lock(); sys.unlock(); });
//     ASSERT_TRUE(taker.join()) << "the taker never got the lock";
//
// Prefer an event, a condition variable or a join where the code offers one;
// waitUntil is for a state that can only be asked.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

namespace testsupport {

// Long enough for a loaded two-core machine under a sanitizer, well inside
// the test's time-out, so that a hang reports what it waited for.
inline constexpr std::chrono::milliseconds kWaitBound{20000};
// The same bound for waits that take milliseconds (events, threads). Those
// waits count the installed clock: a test that installs a manual clock uses
// waitUntil instead.
inline constexpr unsigned kWaitMs = static_cast<unsigned>(kWaitBound.count());

// Asks `done` until it answers true or `bound` of real time (the steady clock,
// which no test replaces) has passed; answers what `done` answered last.
// `done` may do one step of work each time it is asked, such as serving one
// request of the thread being waited for.
template <class Done>
bool waitUntil(Done done, std::chrono::milliseconds bound = kWaitBound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (unsigned asked = 0;; ++asked) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return done();
        // A few yields for a thread that is about to answer, then short naps
        // that leave the processor to it (a sanitizer slows it down).
        if (asked < 100) {
            std::this_thread::yield();
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
}

// A thread that a test starts, joined with a bound: join() waits until the
// body has returned. A thread that never returns cannot be left running on
// the test's stack, so destroying it unjoined stops the program with a
// message after the test's own failure.
class TestThread {
public:
    template <class Body>
    explicit TestThread(Body body)
        : mThread([this, body = std::move(body)]() mutable {
              body();
              mFinished.store(true);
          }) {}
    TestThread(const TestThread&) = delete;
    TestThread& operator=(const TestThread&) = delete;
    ~TestThread() {
        if (!mThread.joinable()) return;
        if (!mGaveUp && join()) return;
        std::fprintf(stderr, "a test's thread never finished and cannot be left running: stopping\n");
        std::abort();
    }

    bool finished() const { return mFinished.load(); }
    // True when the body returned within `bound`; the thread is then joined.
    [[nodiscard]] bool join(std::chrono::milliseconds bound = kWaitBound) {
        if (!mThread.joinable()) return true;
        if (!waitUntil([this] { return finished(); }, bound)) {
            mGaveUp = true;
            return false;
        }
        mThread.join();
        return true;
    }

private:
    std::atomic<bool> mFinished{false};
    bool mGaveUp = false;
    std::thread mThread;  // last: the body may finish before the constructor does
};

}  // namespace testsupport
