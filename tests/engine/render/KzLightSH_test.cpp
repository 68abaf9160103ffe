#include "engine/render/KzLightSH.h"

#include <gtest/gtest.h>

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
