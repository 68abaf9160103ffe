#include "engine/core/KzOscillator.h"

#include <gtest/gtest.h>

#include "engine/core/KzRandom.h"

TEST(KzOscillator, DefaultIsAUnitSineAtItsStart) {
    KzOscillator o;
    EXPECT_EQ(o.mWaveform, 3u);
    EXPECT_EQ(o.mStep, &KzOscillator::stepSine);
    EXPECT_EQ(o.mBaseValue, 0.0f);
    EXPECT_EQ(o.mAmplitude, 1.0f);
    EXPECT_EQ(o.mFrequency, 1.0f);
    EXPECT_EQ(o.mPeriod, 60.0f);
    EXPECT_EQ(o.mPhase, 0.0f);
    EXPECT_EQ(o.mValue, 0.0f);
    EXPECT_EQ(o.mEnable, 1);
    EXPECT_EQ(o.mEnvMode, 0);
    EXPECT_EQ(o.mTriggerMode, 0);
    EXPECT_EQ(o.mFinished, 0);
    EXPECT_EQ(o.mEnvTime, 1.0f);
    o.step(15.0f);  // a quarter cycle
    EXPECT_EQ(o.mValue, 1.0f);
}

TEST(KzOscillator, WaveformsOverOneCycle) {
    struct Case {
        u32 waveform;
        f32 atStart, quarter, half, threeQuarters;
    };
    // Base 1, amplitude 2; values after stepping to f = 0, 0.25, 0.5, 0.75.
    const Case cases[] = {
        {KzOscillator::Saw, 3, 2, 1, 0},
        {KzOscillator::Square, 3, 3, 3, -1},
        {KzOscillator::Triangle, 3, 1, -1, 1},
        {KzOscillator::Sine, 1, 3, 1, -1},
    };
    for (const Case& c : cases) {
        KzOscillator o;
        o.setup(c.waveform, 1.0f, 2.0f, 1.0f);
        EXPECT_NEAR(o.mValue, c.atStart, 1e-5f) << c.waveform;
        o.step(15);
        EXPECT_NEAR(o.mValue, c.quarter, 1e-5f) << c.waveform;
        o.step(15);
        EXPECT_NEAR(o.mValue, c.half, 1e-5f) << c.waveform;
        o.step(15);
        EXPECT_NEAR(o.mValue, c.threeQuarters, 1e-5f) << c.waveform;
        EXPECT_NEAR(o.mValue - o.mBaseValue, o.mOffset, 1e-6f);
        o.step(15);  // wraps back to the start
        EXPECT_NEAR(o.mValue, c.atStart, 1e-5f) << c.waveform;
        EXPECT_NEAR(o.mPhase, 0.0f, 1e-4f);
        EXPECT_EQ(o.mFinished, 0);
    }
}

TEST(KzOscillator, SawWrapsAndFrequencyScalesTheCycle) {
    KzOscillator o;
    o.setup(KzOscillator::Saw, 1.0f, 2.0f, 1.0f);
    o.step(30);
    EXPECT_FLOAT_EQ(o.mValue, 1.0f);
    o.step(30);
    EXPECT_FLOAT_EQ(o.mValue, 3.0f);
    o.step(45);  // f = 0.75
    EXPECT_FLOAT_EQ(o.mValue, 0.0f);
    o.step(30);  // f = 1.25 wraps to 0.25, phase 15
    EXPECT_FLOAT_EQ(o.mValue, 2.0f);
    EXPECT_FLOAT_EQ(o.mPhase, 15.0f);

    o.setup(KzOscillator::Saw, 0.0f, 1.0f, 4.0f);  // same waveform: phase 0, no restart step
    EXPECT_EQ(o.mValue, 0.0f);
    o.step(7.5f);  // half of a 15-unit cycle
    EXPECT_FLOAT_EQ(o.mValue, 0.0f);
    o.step(3.75f);
    EXPECT_FLOAT_EQ(o.mValue, -0.5f);
}

TEST(KzOscillator, RandomDrawsAtWrapAndHalfCycle) {
    auto offsetOf = [](s32 r) { return static_cast<f32>(2.0 * (r * 32769.0 / 536870912.0 - 1.0)); };
    crtSrand(1);  // the runtime's sequence 41, 18467, 6334, ...
    KzOscillator o;
    o.setup(KzOscillator::Random, 0.0f, 2.0f, 1.0f);  // restart wraps: first draw
    EXPECT_FLOAT_EQ(o.mOffset, offsetOf(41));
    o.step(10);  // f = 1/6: unchanged
    EXPECT_FLOAT_EQ(o.mOffset, offsetOf(41));
    o.step(20);  // reaches 0.5 from below: second draw
    EXPECT_FLOAT_EQ(o.mOffset, offsetOf(18467));
    o.step(10);  // still in the second half
    EXPECT_FLOAT_EQ(o.mOffset, offsetOf(18467));
    o.step(20);  // wraps: third draw
    EXPECT_FLOAT_EQ(o.mOffset, offsetOf(6334));
    EXPECT_FLOAT_EQ(o.mValue, o.mOffset);
    EXPECT_GE(offsetOf(0), -2.0f);
    EXPECT_LE(offsetOf(32767), 2.0f);
}

TEST(KzOscillator, TriggerModeRunsOneCycleAndRests) {
    KzOscillator o;
    o.setup(KzOscillator::Sine, 5.0f, 2.0f, 1.0f);
    o.step(15);
    EXPECT_FLOAT_EQ(o.mValue, 7.0f);
    o.setTriggerMode(true);
    EXPECT_EQ(o.mTriggerMode, 1);
    EXPECT_EQ(o.mFinished, 1);
    EXPECT_EQ(o.mValue, 5.0f);
    EXPECT_EQ(o.mPhase, 0.0f);

    o.mFinished = 0;  // what a driver does to run the cycle again
    o.step(15);
    EXPECT_FLOAT_EQ(o.mValue, 7.0f);
    o.step(30);
    EXPECT_FLOAT_EQ(o.mValue, 3.0f);
    EXPECT_EQ(o.mFinished, 0);
    o.step(15);  // end of the cycle: back to the base value, finished
    EXPECT_EQ(o.mValue, 5.0f);
    EXPECT_EQ(o.mOffset, 0.0f);
    EXPECT_EQ(o.mFinished, 1);
    EXPECT_EQ(o.mPhase, 0.0f);

    // Turning it off touches nothing else.
    o.step(15);
    const f32 value = o.mValue, phase = o.mPhase;
    o.setTriggerMode(false);
    EXPECT_EQ(o.mTriggerMode, 0);
    EXPECT_EQ(o.mValue, value);
    EXPECT_EQ(o.mPhase, phase);
    EXPECT_EQ(o.mFinished, 1);
}

TEST(KzOscillator, TriggerEndStates) {
    struct Case {
        u32 waveform;
        f32 endValue;
    };
    const Case cases[] = {{KzOscillator::Saw, -1}, {KzOscillator::Square, 3}, {KzOscillator::Triangle, 3},
                          {KzOscillator::Sine, 1}};
    for (const Case& c : cases) {
        KzOscillator o;
        o.setup(c.waveform, 1.0f, 2.0f, 1.0f);
        o.step(20);
        o.setTriggerMode(true);
        EXPECT_EQ(o.mValue, c.endValue) << c.waveform;
        EXPECT_EQ(o.mFinished, 1);
    }
    crtSrand(1);
    KzOscillator r;
    r.setup(KzOscillator::Random, 0.0f, 1.0f, 1.0f);  // draws 41
    r.setTriggerMode(true);                           // draws 18467 as its end state
    EXPECT_FLOAT_EQ(r.mOffset, static_cast<f32>(18467 * 32769.0 / 536870912.0 - 1.0));
}

TEST(KzOscillator, UnknownWaveformHasNoStep) {
    EXPECT_EQ(KzOscillator::stepFor(5), nullptr);
    EXPECT_EQ(KzOscillator::stepFor(0), &KzOscillator::stepSaw);
    EXPECT_EQ(KzOscillator::stepFor(4), &KzOscillator::stepRandom);
    KzOscillator o;
    o.setup(9, 2.0f, 1.0f, 1.0f);
    EXPECT_EQ(o.mStep, nullptr);
    o.step(10);
    o.setTriggerMode(true);
    EXPECT_EQ(o.mValue, 2.0f);
}
