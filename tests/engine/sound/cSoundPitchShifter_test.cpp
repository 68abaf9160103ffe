#include "engine/sound/cSoundPitchShifter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

struct ShifterHolder {
    cSoundPitchShifter* shifter = new cSoundPitchShifter;
    ~ShifterHolder() { shifter->Release(); }
    cSoundPitchShifter* operator->() const { return shifter; }
};

TEST(PitchShifter, ShiftRoundsAndPicksItsFilter) {
    ShifterHolder s;
    EXPECT_EQ(s->getFilterLength(0), 240u);
    EXPECT_EQ(s->getFilterLength(12), 480u);
    EXPECT_EQ(s->getFilterLength(24), 960u);
    struct Case {
        s32 asked, cents;
        u32 length;
    } cases[] = {{50, 100, 509}, {149, 100, 509}, {150, 200, 539}, {-150, -200, 428},
                 {-1500, -1200, 240}, {1200, 1200, 960}, {0, 0, 480}};
    for (const Case& c : cases) {
        s->setShift(c.asked);
        EXPECT_EQ(s->getShift(), c.cents) << c.asked;
        EXPECT_EQ(s->getLength(), c.length) << c.asked;
        ASSERT_GE(s->getFilterIndex(), 0) << c.asked;
        EXPECT_EQ(s->getFilterLength(static_cast<u32>(s->getFilterIndex())), c.length) << c.asked;
    }
}

// Runs blocks through the shifter and gives the output.
std::vector<f32> shifterRun(cSoundPitchShifter& s, const std::vector<f32>& input) {
    std::vector<f32> out(input.size());
    for (size_t at = 0; at < input.size(); at += 480) {
        std::vector<f32> block(input.begin() + static_cast<long>(at), input.begin() + static_cast<long>(at) + 480);
        s.processBlock(block.data(), 480, true);
        std::copy(block.begin(), block.end(), out.begin() + static_cast<long>(at));
    }
    return out;
}

TEST(PitchShifter, NoShiftDelaysTheInputAndStartsSilent) {
    ShifterHolder s;
    s->setShift(0);
    std::vector<f32> input(480 * 16);
    for (size_t i = 0; i < input.size(); ++i) input[i] = 0.5f * std::sin(static_cast<f32>(i) * 0.031f);
    const std::vector<f32> out = shifterRun(*s.shifter, input);
    EXPECT_TRUE(s->isActive());
    for (u32 i = 0; i < 4 * 480; ++i) ASSERT_EQ(out[i], 0.0f) << i;
    for (size_t i = 2688 + 480; i < out.size(); ++i) ASSERT_NEAR(out[i], input[i - 2688], 1e-4f) << i;
}

TEST(PitchShifter, PeriodsAreLimitedAndRepeatDistancesFollowTheShift) {
    ShifterHolder s;
    struct Case {
        s32 cents;
        s32 period;
        s32 used;
        s32 distance;
    } cases[] = {{1200, 480, 480, 480}, {-1200, 300, 300, 300}, {1200, 1000, 960, 960}, {1200, 100, 192, 192}};
    for (const Case& c : cases) {
        s->setShift(c.cents);
        const cSoundPitchShifter::PeriodEntry table[2] = {{0, c.period}, {100000, c.period}};
        s->setPeriods(2, table);
        s->setStreamPosition(1000);
        s->reset();
        std::vector<f32> block(480, 0.25f);
        s->processBlock(block.data(), 480, true);
        EXPECT_EQ(s->getPeriod(), c.used) << c.period;
        EXPECT_EQ(s->getRepeatDistance(), c.distance) << c.period;
        // Go idle: five tail blocks, then the counter returns to 0.
        for (int i = 0; i < 6; ++i) s->processBlock(block.data(), 480, false);
        EXPECT_FALSE(s->isActive());
    }
    // A table of one entry leaves the period where reset put it.
    const cSoundPitchShifter::PeriodEntry one[1] = {{0, 500}};
    s->setPeriods(1, one);
    s->reset();
    std::vector<f32> block(480, 0.25f);
    s->processBlock(block.data(), 480, true);
    EXPECT_EQ(s->getPeriod(), 192);
}

TEST(PitchShifter, ShiftedOutputStaysFiniteAndInsideItsBuffers) {
    // Extreme shifts and periods over many blocks: every read stays inside
    // the history and the working buffer (the sanitizers watch), and the
    // output is bounded by the input's level.
    for (s32 cents : {-1200, -700, 300, 1200}) {
        ShifterHolder s;
        s->setShift(cents);
        const cSoundPitchShifter::PeriodEntry table[3] = {{0, 192}, {20000, 960}, {1 << 30, 500}};
        s->setPeriods(3, table);
        s->reset();
        std::vector<f32> input(480 * 60);
        for (size_t i = 0; i < input.size(); ++i) input[i] = 0.5f * std::sin(static_cast<f32>(i) * 0.02f);
        const std::vector<f32> out = shifterRun(*s.shifter, input);
        f32 peak = 0.0f;
        for (f32 v : out) {
            ASSERT_TRUE(std::isfinite(v));
            peak = std::max(peak, std::fabs(v));
        }
        EXPECT_GT(peak, 0.1f) << cents;
        EXPECT_LT(peak, 1.0f) << cents;
    }
}

}  // namespace
