#include "engine/core/KzPerformance.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "platform/win32/Clock.h"

namespace {

TEST(KzPerformance, DescriptorsMakeObjectsOfTheirClass) {
    for (KzDTI* dti : {static_cast<KzDTI*>(&KzPerformanceCounter::DTI), static_cast<KzDTI*>(&KzPerformance::DTI),
                       static_cast<KzDTI*>(&KzPerformanceTimer::DTI)}) {
        KzObject* object = dti->newInstance();
        ASSERT_NE(object, nullptr) << dti->getName();
        EXPECT_EQ(object->getDTI(), dti);
        delete object;
    }
    EXPECT_STREQ(KzPerformance::DTI.getName(), "KzPerformance");
}

TEST(KzPerformance, ElapsedCountsFromTheResetNotFromTheLastUpdate) {
    win32::ManualClock clock(3 * win32::kCountsPerSecond);
    EXPECT_EQ(KzPerformanceCounter::getFrequency(), win32::kCountsPerSecond);
    KzPerformance watch;
    watch.reset();
    EXPECT_EQ(watch.mElapsed, 0.0f);
    EXPECT_DOUBLE_EQ(watch.mStartTime, 3.0);
    clock.advance(win32::kCountsPerSecond / 2);
    watch.update();
    EXPECT_FLOAT_EQ(watch.mElapsed, 0.5f);
    clock.advance(win32::kCountsPerSecond / 4);
    watch.update();
    EXPECT_FLOAT_EQ(watch.mElapsed, 0.75f);
    EXPECT_DOUBLE_EQ(watch.mCurrentTime, 3.75);
    EXPECT_EQ(watch.mCounter.mElapsedCount, static_cast<u32>(win32::kCountsPerSecond * 3 / 4));
    watch.reset();
    EXPECT_EQ(watch.mElapsed, 0.0f);
    EXPECT_EQ(watch.mCounter.mElapsedCount, 0u);
}

TEST(KzPerformance, ElapsedCountWrapsInItsLow32Bits) {
    win32::ManualClock clock(0xFFFFFFF0ll);
    KzPerformance watch;
    watch.reset();
    clock.advance(0x20);
    watch.update();
    EXPECT_EQ(watch.mCounter.mElapsedCount, 0x20u);
    EXPECT_EQ(watch.mCounter.mCurrentCount, 0x100000010ll);
}

TEST(KzPerformance, TimerIntervalAcrossThe32BitWrap) {
    win32::ManualClock clock(((s64(1) << 32) - 5) * win32::kCountsPerMs);
    KzPerformanceTimer timer;
    EXPECT_EQ(timer.mPreviousTime, 0xFFFFFFFBu);
    EXPECT_EQ(timer.mInterval, 0u);
    EXPECT_EQ(timer.mConstructionTime[0], 0xFFFFFFFBu);
    clock.advanceMs(10);
    timer.update();
    EXPECT_EQ(timer.mInterval, 10u);
    EXPECT_EQ(timer.mCurrentTime, 5u);
    EXPECT_EQ(timer.mPreviousTime, 5u);
}

bool sameRect(const KzRectS32& r, s32 x0, s32 y0, s32 x1, s32 y1) {
    return r.x0 == x0 && r.y0 == y0 && r.x1 == x1 && r.y1 == y1;
}

TEST(KzPerformance, SubtractRectEdgeCases) {
    const KzRectS32 a{0, 0, 10, 10};
    KzRectS32 out[4];

    EXPECT_EQ(subtractRect(a, a, out), 0);

    ASSERT_EQ(subtractRect(a, KzRectS32{3, 4, 6, 7}, out), 4);
    EXPECT_TRUE(sameRect(out[0], 0, 0, 3, 10));
    EXPECT_TRUE(sameRect(out[1], 6, 0, 10, 10));
    EXPECT_TRUE(sameRect(out[2], 3, 0, 6, 4));
    EXPECT_TRUE(sameRect(out[3], 3, 7, 6, 10));

    ASSERT_EQ(subtractRect(a, KzRectS32{4, -1, 10, 12}, out), 1);  // shares the right edge, full height
    EXPECT_TRUE(sameRect(out[0], 0, 0, 4, 10));

    ASSERT_EQ(subtractRect(a, KzRectS32{10, 0, 20, 10}, out), 1);  // only touches
    EXPECT_TRUE(sameRect(out[0], 0, 0, 10, 10));

    ASSERT_EQ(subtractRect(a, KzRectS32{5, 5, 5, 5}, out), 4);  // zero-area b inside
    EXPECT_TRUE(sameRect(out[0], 0, 0, 5, 10));
    EXPECT_TRUE(sameRect(out[1], 5, 0, 10, 10));
    EXPECT_TRUE(out[2].x0 == out[2].x1 && out[3].x0 == out[3].x1);
}

// Every placement of b over every a on a small grid: the pieces never
// overlap and together cover exactly a minus b.
TEST(KzPerformance, SubtractRectCoversExactlyTheRest) {
    constexpr int kGrid = 5;
    for (int ax0 = 0; ax0 < kGrid; ++ax0)
    for (int ax1 = ax0 + 1; ax1 <= kGrid; ++ax1)
    for (int ay0 = 0; ay0 < kGrid; ++ay0)
    for (int ay1 = ay0 + 1; ay1 <= kGrid; ++ay1)
    for (int bx0 = 0; bx0 <= kGrid; ++bx0)
    for (int bx1 = bx0; bx1 <= kGrid; ++bx1)
    for (int by0 = 0; by0 <= kGrid; ++by0)
    for (int by1 = by0; by1 <= kGrid; ++by1) {
        const KzRectS32 a{ax0, ay0, ax1, ay1};
        const KzRectS32 b{bx0, by0, bx1, by1};
        KzRectS32 out[4];
        const s32 n = subtractRect(a, b, out);
        ASSERT_GE(n, 0);
        ASSERT_LE(n, 4);
        int cover[kGrid][kGrid] = {};
        for (s32 i = 0; i < n; ++i) {
            for (int y = out[i].y0; y < out[i].y1; ++y)
                for (int x = out[i].x0; x < out[i].x1; ++x) ++cover[y][x];
        }
        for (int y = 0; y < kGrid; ++y) {
            for (int x = 0; x < kGrid; ++x) {
                bool inA = x >= ax0 && x < ax1 && y >= ay0 && y < ay1;
                bool inB = x >= bx0 && x < bx1 && y >= by0 && y < by1;
                ASSERT_EQ(cover[y][x], inA && !inB ? 1 : 0)
                    << "a " << ax0 << "," << ay0 << "," << ax1 << "," << ay1 << " b " << bx0 << "," << by0 << ","
                    << bx1 << "," << by1 << " at " << x << "," << y;
            }
        }
    }
}

}  // namespace
