#pragma once
// Timing on the performance counter and the millisecond timer, and the
// subtraction of integer rectangles.
#include <atomic>

#include "engine/core/KzObject.h"

// Raw counter readings. The two static functions are shared by every timing
// user; the frequency is read from the system once and cached.
class KzPerformanceCounter : public KzObject {
    KZ_DTI_DECLARE(KzPerformanceCounter)

    static s64 getCount();
    // Read again while it reads as 0.
    static s64 getFrequency();

    s64 mStartCount = 0;
    s64 mCurrentCount = 0;
    // Low 32 bits of current minus start (wraps).
    u32 mElapsedCount = 0;

private:
    static std::atomic<s64> sFrequency;
};

// A stopwatch in seconds: update() measures from the last reset().
class KzPerformance : public KzObject {
    KZ_DTI_DECLARE(KzPerformance)

    void reset();
    void update();

    f64 mStartTime = 0.0;
    f64 mCurrentTime = 0.0;
    f32 mElapsed = 0.0f;
    KzPerformanceCounter mCounter;
    f64 mSecondsPerCount = 0.0;
    s64 mFrequency = 0;
};

// Milliseconds of the multimedia timer. update(): interval = now - previous
// (unsigned, so it is right across the 32-bit wrap), then current = previous = now.
class KzPerformanceTimer : public KzObject {
    KZ_DTI_DECLARE(KzPerformanceTimer)

    KzPerformanceTimer();
    void update();

    u32 mCurrentTime = 0;
    u32 mPreviousTime = 0;
    u32 mInterval = 0;
    u32 mConstructionTime[2] = {0, 0};
};

// Integer rectangle: x0 <= x < x1, y0 <= y < y1.
struct KzRectS32 {
    s32 x0;
    s32 y0;
    s32 x1;
    s32 y1;
};

// Writes the pieces of a not covered by b into out (room for four) and returns
// their number. b must be well-formed (b.x0 <= b.x1, b.y0 <= b.y1). Without
// overlap (touching edges do not overlap) the one piece is a itself. With a
// zero-size b the middle pieces of a row can be empty.
s32 subtractRect(const KzRectS32& a, const KzRectS32& b, KzRectS32* out);
