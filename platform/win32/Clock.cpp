#include "platform/win32/Clock.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/win32/Internal.h"

namespace win32 {
namespace {

std::atomic<ManualClock*> gManual{nullptr};
std::mutex gPeriodLock;
int gPeriodCounts[64];
int gPeriodDepth = 0;

std::int64_t realCounts() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * kCountsPerSecond + ts.tv_nsec / 100;
}

}  // namespace

ManualClock::ManualClock(std::int64_t startCounts) : mCounts(startCounts) {
    ManualClock* expected = nullptr;
    if (!gManual.compare_exchange_strong(expected, this)) {
        std::fprintf(stderr, "win32::ManualClock: a manual clock is already installed\n");
        std::abort();
    }
    detail::clockChanged();
}

ManualClock::~ManualClock() {
    gManual.store(nullptr);
    detail::clockChanged();
}

void ManualClock::setCounts(std::int64_t counts) {
    mCounts.store(counts);
    detail::clockChanged();
}

void ManualClock::advance(std::int64_t counts) {
    mCounts.fetch_add(counts);
    detail::clockChanged();
}

std::int64_t ManualClock::read() {
    std::int64_t step = mReadStep.load();
    if (step == 0) return mCounts.load();
    std::int64_t now = mCounts.fetch_add(step);
    detail::clockChanged();
    return now;
}

void ManualClock::noteSleep(std::int64_t ms) { mSleptMs.fetch_add(ms); }

ManualClock* manualClock() { return gManual.load(); }

std::int64_t clockCounts() {
    if (ManualClock* m = gManual.load()) return m->counts();
    return realCounts();
}

void sleepUntilCounts(std::int64_t counts) {
    if (ManualClock* m = gManual.load()) {
        const std::int64_t wait = counts - m->counts();
        if (wait > 0) {
            m->noteSleep((wait + kCountsPerMs - 1) / kCountsPerMs);
            m->advance(wait);
        }
        std::this_thread::yield();
        return;
    }
    if (counts <= realCounts()) return;
    timespec ts{static_cast<time_t>(counts / kCountsPerSecond), static_cast<long>(counts % kCountsPerSecond) * 100L};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0) {
    }
}

int timerPeriodDepth() {
    std::lock_guard<std::mutex> lock(gPeriodLock);
    return gPeriodDepth;
}

}  // namespace win32

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
    if (!count) return FALSE;
    if (win32::ManualClock* m = win32::manualClock()) {
        count->QuadPart = m->read();
    } else {
        count->QuadPart = win32::realCounts();
    }
    return TRUE;
}

std::uint64_t ReadTimeStampCounter() {
    if (win32::ManualClock* m = win32::manualClock()) return static_cast<std::uint64_t>(m->read());
    return static_cast<std::uint64_t>(win32::realCounts());
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    if (!frequency) return FALSE;
    frequency->QuadPart = win32::kCountsPerSecond;
    return TRUE;
}

DWORD timeGetTime() {
    return static_cast<DWORD>(static_cast<std::uint64_t>(win32::clockCounts() / win32::kCountsPerMs));
}

UINT timeBeginPeriod(UINT periodMs) {
    if (periodMs == 0 || periodMs >= 64) return TIMERR_NOCANDO;
    std::lock_guard<std::mutex> lock(win32::gPeriodLock);
    ++win32::gPeriodCounts[periodMs];
    ++win32::gPeriodDepth;
    return TIMERR_NOERROR;
}

UINT timeEndPeriod(UINT periodMs) {
    if (periodMs == 0 || periodMs >= 64) return TIMERR_NOCANDO;
    std::lock_guard<std::mutex> lock(win32::gPeriodLock);
    if (win32::gPeriodCounts[periodMs] == 0) return TIMERR_NOCANDO;
    --win32::gPeriodCounts[periodMs];
    --win32::gPeriodDepth;
    return TIMERR_NOERROR;
}

void Sleep(DWORD ms) {
    if (win32::ManualClock* m = win32::manualClock()) {
        m->noteSleep(ms);
        if (ms != 0) m->advanceMs(ms);
        std::this_thread::yield();
        return;
    }
    if (ms == 0) {
        std::this_thread::yield();
        return;
    }
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1'000'000L};
    while (nanosleep(&ts, &ts) != 0) {
    }
}
