#include "engine/core/KzPerformance.h"

#include "platform/win32/Clock.h"

KZ_DTI_DEFINE(KzPerformanceCounter, KzObject, 0, 0);
KZ_DTI_DEFINE(KzPerformance, KzObject, 0, 0);
KZ_DTI_DEFINE(KzPerformanceTimer, KzObject, 0, 0);

std::atomic<s64> KzPerformanceCounter::sFrequency{0};

s64 KzPerformanceCounter::getCount() {
    LARGE_INTEGER count{};
    QueryPerformanceCounter(&count);
    return count.QuadPart;
}

s64 KzPerformanceCounter::getFrequency() {
    s64 frequency = sFrequency.load(std::memory_order_relaxed);
    if (frequency == 0) {
        LARGE_INTEGER read{};
        QueryPerformanceFrequency(&read);
        frequency = read.QuadPart;
        sFrequency.store(frequency, std::memory_order_relaxed);
    }
    return frequency;
}

void KzPerformance::reset() {
    mFrequency = KzPerformanceCounter::getFrequency();
    mSecondsPerCount = 1.0 / static_cast<f64>(mFrequency);
    const s64 now = KzPerformanceCounter::getCount();
    mCounter.mStartCount = now;
    mCounter.mCurrentCount = now;
    mCounter.mElapsedCount = 0;
    mElapsed = 0.0f;
    mStartTime = static_cast<f64>(now) * mSecondsPerCount;
    mCurrentTime = mStartTime;
}

void KzPerformance::update() {
    const s64 now = KzPerformanceCounter::getCount();
    mCounter.mCurrentCount = now;
    mCounter.mElapsedCount = static_cast<u32>(now) - static_cast<u32>(mCounter.mStartCount);
    mCurrentTime = static_cast<f64>(now) * mSecondsPerCount;
    mElapsed = static_cast<f32>(mCurrentTime - mStartTime);
}

KzPerformanceTimer::KzPerformanceTimer() {
    const u32 now = timeGetTime();
    mCurrentTime = now;
    mPreviousTime = now;
    mInterval = 0;
    mConstructionTime[0] = now;
    mConstructionTime[1] = now;
}

void KzPerformanceTimer::update() {
    const u32 now = timeGetTime();
    mInterval = now - mPreviousTime;
    mCurrentTime = now;
    mPreviousTime = now;
}

s32 subtractRect(const KzRectS32& a, const KzRectS32& b, KzRectS32* out) {
    if (!(a.x0 < b.x1 && a.y0 < b.y1 && b.x0 < a.x1 && b.y0 < a.y1)) {
        out[0] = a;
        return 1;
    }
    const bool left = a.x0 < b.x0;
    const bool top = a.y0 < b.y0;
    const bool right = b.x1 < a.x1;
    const bool bottom = b.y1 < a.y1;
    const int row = (left ? 8 : 0) | (top ? 4 : 0) | (right ? 2 : 0) | (bottom ? 1 : 0);
    s32 n = 0;
    auto put = [&](s32 x0, s32 y0, s32 x1, s32 y1) { out[n++] = KzRectS32{x0, y0, x1, y1}; };
    switch (row) {
        case 0x0: break;
        case 0x1: put(a.x0, b.y1, a.x1, a.y1); break;
        case 0x2: put(b.x1, a.y0, a.x1, a.y1); break;
        case 0x3:
            put(a.x0, b.y1, a.x1, a.y1);
            put(b.x1, a.y0, a.x1, b.y1);
            break;
        case 0x4: put(a.x0, a.y0, a.x1, b.y0); break;
        case 0x5:
            put(a.x0, b.y1, a.x1, a.y1);
            put(a.x0, a.y0, a.x1, b.y0);
            break;
        case 0x6:
            put(a.x0, a.y0, a.x1, b.y0);
            put(b.x1, b.y0, a.x1, a.y1);
            break;
        case 0x7:
            put(b.x1, a.y0, a.x1, a.y1);
            put(a.x0, a.y0, b.x1, b.y0);
            put(a.x0, b.y1, b.x1, a.y1);
            break;
        case 0x8: put(a.x0, a.y0, b.x0, a.y1); break;
        case 0x9:
            put(a.x0, b.y1, a.x1, a.y1);
            put(a.x0, a.y0, b.x0, b.y1);
            break;
        case 0xA:
            put(a.x0, a.y0, b.x0, a.y1);
            put(b.x1, a.y0, a.x1, a.y1);
            break;
        case 0xB:
            put(a.x0, b.y1, a.x1, a.y1);
            put(a.x0, a.y0, b.x0, b.y1);
            put(b.x1, a.y0, a.x1, b.y1);
            break;
        case 0xC:
            put(a.x0, a.y0, a.x1, b.y0);
            put(a.x0, b.y0, b.x0, a.y1);
            break;
        case 0xD:
            put(a.x0, a.y0, b.x0, a.y1);
            put(b.x0, a.y0, a.x1, b.y0);
            put(b.x0, b.y1, a.x1, a.y1);
            break;
        case 0xE:
            put(a.x0, a.y0, a.x1, b.y0);
            put(a.x0, b.y0, b.x0, a.y1);
            put(b.x1, b.y0, a.x1, a.y1);
            break;
        default:
            put(a.x0, a.y0, b.x0, a.y1);
            put(b.x1, a.y0, a.x1, a.y1);
            put(b.x0, a.y0, b.x1, b.y0);
            put(b.x0, b.y1, b.x1, a.y1);
            break;
    }
    return n;
}
