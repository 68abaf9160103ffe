#include "engine/environment/KzLogisticWave.h"

#include <gtest/gtest.h>

TEST(KzLogisticWave, AmplitudeStepsOnEveryWrap) {
    KzLogisticWave w{0.5f, 4.0f, 0.0f, 1.0f};
    w.evaluate(0.75f);
    EXPECT_EQ(w.amplitude, 0.5f);
    w.evaluate(0.5f);  // wraps to 0.25
    EXPECT_NEAR(w.phase, 0.25f, 1e-6f);
    EXPECT_EQ(w.amplitude, 1.0f);
    f32 v = w.evaluate(1.0f);  // wraps again
    EXPECT_EQ(w.amplitude, 0.0f);
    EXPECT_EQ(v, 0.0f);
}

TEST(KzLogisticWave, LandingExactlyOnOneIsNotAWrap) {
    KzLogisticWave w{0.5f, 4.0f, 0.5f, 1.0f};
    f32 v = w.evaluate(0.5f);
    EXPECT_EQ(w.phase, 1.0f);
    EXPECT_EQ(w.amplitude, 0.5f);
    EXPECT_NEAR(v, 0.0f, 1e-6f);

    KzLogisticWave back{0.5f, 4.0f, 0.25f, 1.0f};
    back.evaluate(-0.5f);  // -0.25 wraps to 0.75
    EXPECT_NEAR(back.phase, 0.75f, 1e-6f);
    EXPECT_EQ(back.amplitude, 1.0f);
}
