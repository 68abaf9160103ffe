#include "platform/win32/Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/win32/Kernel.h"
#include "tests/support/Wait.h"

namespace {

TEST(Clock, ManualClockDrivesCounterTimerAndSleep) {
    win32::ManualClock clock(5 * win32::kCountsPerSecond);
    LARGE_INTEGER frequency{};
    LARGE_INTEGER count{};
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    EXPECT_EQ(frequency.QuadPart, 10'000'000);
    ASSERT_TRUE(QueryPerformanceCounter(&count));
    EXPECT_EQ(count.QuadPart, 5 * win32::kCountsPerSecond);
    EXPECT_EQ(timeGetTime(), 5000u);

    Sleep(22);  // moves the manual clock instead of waiting
    QueryPerformanceCounter(&count);
    EXPECT_EQ(count.QuadPart, 5 * win32::kCountsPerSecond + 22 * win32::kCountsPerMs);
    EXPECT_EQ(timeGetTime(), 5022u);
    EXPECT_EQ(clock.sleptMs(), 22);
}

TEST(Clock, ReadStepLetsBusyWaitsOnTheCounterEnd) {
    win32::ManualClock clock;
    clock.setReadStep(win32::kCountsPerMs / 2);
    LARGE_INTEGER start{};
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&start);
    int reads = 0;
    do {
        QueryPerformanceCounter(&now);
        ++reads;
    } while (now.QuadPart - start.QuadPart < 2 * win32::kCountsPerMs);
    EXPECT_EQ(reads, 4);
}

TEST(Clock, TheTimeStampCounterReadsTheSameClock) {
    win32::ManualClock clock(1000);
    clock.setReadStep(4000);
    // Counter reads and time-stamp reads share the one clock and its step.
    EXPECT_EQ(ReadTimeStampCounter(), 1000u);
    LARGE_INTEGER count{};
    QueryPerformanceCounter(&count);
    EXPECT_EQ(count.QuadPart, 5000);
    EXPECT_EQ(ReadTimeStampCounter(), 9000u);
}

TEST(Clock, TimerWrapsAt32Bits) {
    const std::int64_t wrapMs = std::int64_t(1) << 32;
    win32::ManualClock clock((wrapMs - 5) * win32::kCountsPerMs);
    DWORD before = timeGetTime();
    EXPECT_EQ(before, 0xFFFFFFFBu);
    clock.advanceMs(10);
    DWORD after = timeGetTime();
    EXPECT_EQ(after, 5u);
    EXPECT_EQ(after - before, 10u);  // unsigned interval across the wrap
}

TEST(Clock, RealCounterNeverGoesBack) {
    LARGE_INTEGER a{};
    LARGE_INTEGER b{};
    QueryPerformanceCounter(&a);
    QueryPerformanceCounter(&b);
    EXPECT_GE(b.QuadPart, a.QuadPart);
    EXPECT_EQ(win32::manualClock(), nullptr);
}

TEST(Clock, TimerPeriodsMustBeMatched) {
    int depth = win32::timerPeriodDepth();
    EXPECT_EQ(timeBeginPeriod(0), TIMERR_NOCANDO);
    EXPECT_EQ(timeEndPeriod(1), TIMERR_NOCANDO);  // never begun
    EXPECT_EQ(timeBeginPeriod(1), TIMERR_NOERROR);
    EXPECT_EQ(win32::timerPeriodDepth(), depth + 1);
    EXPECT_EQ(timeEndPeriod(1), TIMERR_NOERROR);
    EXPECT_EQ(win32::timerPeriodDepth(), depth);
}

// A finite wait on the manual clock ends only when the clock passes its
// deadline, or earlier when the object is signalled.
TEST(Clock, WaitTimeOutsRunOnTheManualClock) {
    win32::ManualClock clock;
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);

    std::atomic<bool> done{false};
    DWORD result = 0;
    std::thread waiter([&] {
        result = WaitForSingleObject(event, 50);
        done = true;
    });
    // A missed time-out would never end the wait: the manual clock is all it counts.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        clock.advanceMs(10);
        return done.load();
    })) << "the finite wait never timed out on the manual clock";
    waiter.join();
    EXPECT_EQ(result, WAIT_TIMEOUT);
    EXPECT_GE(clock.counts(), 50 * win32::kCountsPerMs);

    const std::int64_t before = clock.counts();
    done = false;
    std::thread signalled([&] {
        result = WaitForSingleObject(event, 50);
        done = true;
    });
    clock.advanceMs(49);
    SetEvent(event);
    ASSERT_TRUE(testsupport::waitUntil([&] { return done.load(); })) << "the signalled wait never returned";
    signalled.join();
    EXPECT_EQ(result, WAIT_OBJECT_0);
    EXPECT_EQ(clock.counts() - before, 49 * win32::kCountsPerMs);
    CloseHandle(event);
}

}  // namespace
