#include <gtest/gtest.h>

#include <memory>

#include "engine/core/KzCubicCurve.h"
#include "engine/core/KzLightSH.h"
#include "engine/core/KzLogisticWave.h"

TEST(KzLightSH, DirectionalAlongZProjectsOnlyItsChannel) {
    f32 r[9], g[9], b[9];
    projectDirectionalSH(KzVector3(0, 0, 1), KzVector3(1, 0, 0), r, g, b);
    const f32 k = 2.956793f;
    const f32 expected[9] = {0.282095f * k, 0, 0.488603f * k, 0, 0, 0, 2 * 0.315392f * k, 0, 0};
    for (int i = 0; i < 9; ++i) {
        EXPECT_NEAR(r[i], expected[i], 1e-5f) << i;
        EXPECT_EQ(g[i], 0.0f) << i;
        EXPECT_EQ(b[i], 0.0f) << i;
    }
}

TEST(KzLightSH, DirectionalUsesTheEngineOrder2Factor) {
    f32 r[9], g[9], b[9];
    const f32 s = 0.70710678f;
    projectDirectionalSH(KzVector3(s, s, 0), KzVector3(1, 1, 1), r, g, b);
    EXPECT_NEAR(r[4], 1.0952548f * 0.5f * 2.956793f, 1e-5f);
    EXPECT_NEAR(r[3], -0.488603f * s * 2.956793f, 1e-5f);
}

TEST(KzLightSH, HemisphereWithEqualColoursIsAmbientOnly) {
    f32 r[9], g[9], b[9];
    projectHemisphereSH(KzVector3(0, 1, 0), KzVector3(0.5f, 0.25f, 1), KzVector3(0.5f, 0.25f, 1), r, g, b);
    EXPECT_NEAR(r[0], 0.5f * 5.317363f, 1e-5f);
    EXPECT_NEAR(g[0], 0.25f * 5.317363f, 1e-5f);
    for (int i = 1; i < 9; ++i) EXPECT_EQ(r[i], 0.0f) << i;

    projectHemisphereSH(KzVector3(0, 1, 0), KzVector3(1, 0, 0), KzVector3(0, 0, 0), r, g, b);
    EXPECT_NEAR(r[1], 0.5f * -1.0f * 2.0466514f * 1.5000013f, 1e-5f);
    EXPECT_EQ(r[2], 0.0f);
}

TEST(KzCubicCurve, PassesThroughItsSamples) {
    KzCubicCurve line(0, 1, 2, 3);
    EXPECT_NEAR(line.coefficient(0), 0.0f, 1e-6f);
    EXPECT_NEAR(line.coefficient(1), 1.0f, 1e-6f);
    EXPECT_NEAR(line.coefficient(2), 0.0f, 1e-6f);
    EXPECT_NEAR(line.coefficient(3), 0.0f, 1e-6f);

    std::unique_ptr<KzCubicCurve> c(new KzCubicCurve(2, -1, 4, 7));
    ASSERT_NE(c, nullptr);
    const f32 samples[4] = {2, -1, 4, 7};
    for (int t = 0; t < 4; ++t) EXPECT_NEAR(c->evaluate(f32(t)), samples[t], 1e-4f) << t;
}

TEST(KzCubicCurve, VectorFormsPassThroughSamples) {
    const KzVector3 s[4] = {{0, 1, 2, 3}, {1, 0, 5, -3}, {4, 2, 1, 6}, {-2, 3, 0, 1}};
    KzCubicCurve3 c3(s[0], s[1], s[2], s[3]);
    KzCubicCurve4 c4(s[0], s[1], s[2], s[3]);
    for (int t = 0; t < 4; ++t) {
        KzVector3 a = c3.evaluate(f32(t)), b = c4.evaluate(f32(t));
        EXPECT_NEAR(a.x, s[t].x, 1e-4f);
        EXPECT_NEAR(a.y, s[t].y, 1e-4f);
        EXPECT_NEAR(a.z, s[t].z, 1e-4f);
        EXPECT_EQ(a.w, 0.0f);
        EXPECT_NEAR(b.w, s[t].w, 1e-4f);
    }
}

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
