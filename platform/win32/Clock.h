#pragma once
// The one clock behind the performance counter, the multimedia timer and Sleep.
// It runs on CLOCK_MONOTONIC in 100-nanosecond counts (10 MHz, the counter rate
// the platform reports on current machines). Tests replace it with a
// ManualClock, so pacing and time-outs are tested without waiting.
#include <atomic>
#include <cstdint>

#include "platform/win32/Types.h"

BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
// Milliseconds of the clock, wrapping at 32 bits.
DWORD timeGetTime();
constexpr UINT TIMERR_NOERROR = 0;
constexpr UINT TIMERR_NOCANDO = 97;
// The timer resolution: periods of 1 ms and more are accepted; each begin must
// be matched by an end of the same period.
UINT timeBeginPeriod(UINT periodMs);
UINT timeEndPeriod(UINT periodMs);
// The time-stamp counter, read from the same clock: its counts run at
// kCountsPerSecond (the rate "~MHz" under the processor key reports). On a
// manual clock a read applies the read step, as QueryPerformanceCounter does.
std::uint64_t ReadTimeStampCounter();
// Sleeps on the real clock; on a manual clock it moves the clock forward by the
// time asked for and yields, so a pacing loop in a test makes progress at once.
void Sleep(DWORD ms);

namespace win32 {

constexpr std::int64_t kCountsPerSecond = 10'000'000;
constexpr std::int64_t kCountsPerMs = kCountsPerSecond / 1000;

// A clock that only moves when told to. Constructing it installs it for the
// whole process; destroying it puts the real clock back. One at a time.
class ManualClock {
public:
    explicit ManualClock(std::int64_t startCounts = 0);
    ~ManualClock();
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    std::int64_t counts() const { return mCounts.load(); }
    void setCounts(std::int64_t counts);
    void advance(std::int64_t counts);
    void advanceMs(std::int64_t ms) { advance(ms * kCountsPerMs); }
    // Every QueryPerformanceCounter read moves the clock by this many counts
    // after reading, so busy waits on the counter end. 0 by default.
    void setReadStep(std::int64_t counts) { mReadStep.store(counts); }
    // Reads the clock as QueryPerformanceCounter does (applying the read step).
    std::int64_t read();
    // Total milliseconds asked for by Sleep while installed.
    std::int64_t sleptMs() const { return mSleptMs.load(); }
    void noteSleep(std::int64_t ms);

private:
    std::atomic<std::int64_t> mCounts;
    std::atomic<std::int64_t> mReadStep{0};
    std::atomic<std::int64_t> mSleptMs{0};
};

// The installed manual clock, or null while the real clock runs.
ManualClock* manualClock();
// Current counts of whichever clock is installed, without a read step.
std::int64_t clockCounts();
// Sleeps until the performance counter reaches `counts` (at once when it has).
// The real clock sleeps to that absolute time, so no wake-up drift adds up; a
// manual clock is moved to it and notes the wait, rounded up, as slept.
void sleepUntilCounts(std::int64_t counts);
// Number of timeBeginPeriod calls not yet ended.
int timerPeriodDepth();

}  // namespace win32
