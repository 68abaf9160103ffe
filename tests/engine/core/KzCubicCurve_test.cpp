#include "engine/core/KzCubicCurve.h"

#include <gtest/gtest.h>

#include <memory>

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
