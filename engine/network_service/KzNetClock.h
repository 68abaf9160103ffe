#pragma once
// KzNetClock: the network layer's time base, a 64-bit millisecond count that
// only the network root's tick advances (by the difference of the system's
// 32-bit millisecond timer, so the timer's wrap is carried). Every time limit
// of the layer reads it; it stands still between ticks.
#include <atomic>
#include <mutex>

#include "engine/core/KzTypes.h"

class KzNetClock {
public:
    // Starts at 0 from the timer's current value.
    KzNetClock();
    virtual ~KzNetClock() = default;
    KzNetClock(const KzNetClock&) = delete;
    KzNetClock& operator=(const KzNetClock&) = delete;

    // The process's clock.
    static KzNetClock& getInstance();
    // now() of the process's clock.
    static u64 currentTime() { return getInstance().now(); }

    void advance();
    // Read without the lock, in one piece.
    u64 now() const { return mTotal.load(std::memory_order_acquire); }

private:
    std::mutex mCriticalSection;
    std::atomic<u64> mTotal{0};
    u32 mLast;
};
