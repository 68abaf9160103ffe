#include "engine/network_service/KzNetClock.h"

#include "platform/win32/Clock.h"

namespace {
// Made before the program's main code runs.
KzNetClock gClock;
}  // namespace

KzNetClock::KzNetClock() : mLast(timeGetTime()) {}

KzNetClock& KzNetClock::getInstance() { return gClock; }

void KzNetClock::advance() {
    std::lock_guard<std::mutex> lock(mCriticalSection);
    const u32 time = timeGetTime();
    if (time == mLast) return;
    mTotal.store(mTotal.load(std::memory_order_relaxed) + static_cast<u32>(time - mLast), std::memory_order_release);
    mLast = time;
}
