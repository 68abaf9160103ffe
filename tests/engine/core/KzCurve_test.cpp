#include "engine/core/KzCurve.h"

#include <gtest/gtest.h>

#include <memory>

TEST(KzCurve, BezierEaseEndsAtZeroAndOne) {
    const KzEaseCurve curves[] = {{0, 0}, {1, 1}, {-2, 3}, {0.25f, 0.9f}};
    for (const KzEaseCurve& c : curves) {
        EXPECT_FLOAT_EQ(evalBezierEase(c, 0.0f), 0.0f);
        EXPECT_FLOAT_EQ(evalBezierEase(c, 1.0f), 1.0f);
    }
    const KzEaseCurve linear{1.0f / 3.0f, 2.0f / 3.0f};
    for (f32 t : {0.1f, 0.37f, 0.5f, 0.9f}) EXPECT_NEAR(evalBezierEase(linear, t), t, 1e-6f);
    // c1 = c2 = 0 is t^3, not clamped outside 0..1.
    EXPECT_FLOAT_EQ(evalBezierEase({0, 0}, 0.5f), 0.125f);
    EXPECT_FLOAT_EQ(evalBezierEase({0, 0}, 2.0f), 8.0f);
    EXPECT_FLOAT_EQ(evalBezierEase({1, 1}, -1.0f), -7.0f);
}

namespace {
KzHermiteCurve curve(std::initializer_list<std::pair<f32, f32>> keys) {
    KzHermiteCurve c{};
    u32 i = 0;
    for (auto [x, y] : keys) {
        c.x[i] = x;
        c.y[i] = y;
        ++i;
    }
    return c;
}
}  // namespace

TEST(KzCurve, CountCurveKeysStopsAtTheFirstKeyAtOne) {
    EXPECT_EQ(countCurveKeys(curve({{1, 0}})), 1u);
    EXPECT_EQ(countCurveKeys(curve({{0, 0}, {0.5f, 1}, {1, 0}, {1, 1}})), 3u);
    EXPECT_EQ(countCurveKeys(curve({{0, 0}, {.1f, 0}, {.2f, 0}, {.3f, 0}, {.4f, 0}, {.5f, 0}, {.6f, 0}, {1, 0}})), 8u);
    EXPECT_EQ(countCurveKeys(curve({{0, 0}, {0.5f, 1}})), 0u);
}

TEST(KzCurve, TwoKeyCurveIsTheIdentityInsideAndClampsOutside) {
    const KzHermiteCurve c = curve({{0, 0}, {1, 1}});
    for (f32 x : {0.0f, 0.1f, 0.25f, 0.5f, 0.8f}) EXPECT_NEAR(evalKeyCurve8(c, x), x, 1e-6f);
    EXPECT_EQ(evalKeyCurve8(c, -0.5f), 0.0f);
    EXPECT_EQ(evalKeyCurve8(c, 1.0f), 1.0f);
    EXPECT_EQ(evalKeyCurve8(c, 3.0f), 1.0f);
}

TEST(KzCurve, KeyCurvePassesThroughItsKeysAndClamps) {
    const KzHermiteCurve c = curve({{0.2f, 0.1f}, {0.5f, 1.0f}, {0.7f, 0.4f}, {1, 0.6f}});
    EXPECT_FLOAT_EQ(evalKeyCurve8(c, 0.0f), 0.1f);  // before the first key
    EXPECT_NEAR(evalKeyCurve8(c, 0.5f), 1.0f, 1e-6f);
    EXPECT_NEAR(evalKeyCurve8(c, 0.7f), 0.4f, 1e-6f);
    EXPECT_FLOAT_EQ(evalKeyCurve8(c, 1.5f), 0.6f);
    // Overshoot near the peak is clamped to 1.
    for (f32 x = 0.21f; x < 1.0f; x += 0.01f) {
        const f32 y = evalKeyCurve8(c, x);
        EXPECT_GE(y, 0.0f);
        EXPECT_LE(y, 1.0f);
    }
    // A value inside the middle segment, from the Hermite form with its tangents:
    // i = 1, a = 1, c = 0.4, w = 0.2; g = 0.1 + 0.9 x (1 - 0.2 / 0.3) = 0.4, m0 = 0;
    // m1 = (0.2 / 0.3 x 0.2 - 0.6) / 2 = -0.2333; t = 0.5:
    // y = (2 - 0.8 - 0.2333) / 8 + (1.2 - 3 + 0.2333) / 4 + 1 = 0.7292.
    EXPECT_NEAR(evalKeyCurve8(c, 0.6f), 0.729167f, 1e-5f);
}

TEST(KzCurve, KeyCurveWithoutKeyAtOneEndsAtTheLastKey) {
    // Eight keys on y = x with none at 1: the last segment's end tangent is its
    // chord, and nothing past the eighth key is read (the curve sits at the end
    // of its own allocation so a stray read shows up).
    auto c = std::make_unique<KzHermiteCurve>();
    for (u32 i = 0; i < 8; ++i) c->x[i] = c->y[i] = 0.1f * static_cast<f32>(i);
    EXPECT_EQ(countCurveKeys(*c), 0u);
    EXPECT_NEAR(evalKeyCurve8(*c, 0.65f), 0.65f, 1e-5f);
    EXPECT_NEAR(evalKeyCurve8(*c, 0.55f), 0.55f, 1e-5f);
}

TEST(KzCurve, RepeatedKeyXDoesNotDivideByZero) {
    struct Case {
        KzHermiteCurve c;
        f32 x, y;
    };
    const Case cases[] = {
        // Keys 1 and 2 share x: the segment after them starts with its chord.
        {curve({{0, 0}, {0.5f, 0.2f}, {0.5f, 0.8f}, {1, 1}}), 0.75f, 0.9f},
        // Keys 2 and 3 share x: the segment before them ends with its chord.
        {curve({{0, 0}, {0.5f, 0.5f}, {0.8f, 0.8f}, {0.8f, 0.1f}, {1, 0}}), 0.65f, 0.65f},
        // Every key at x 0 (as in a cleared value): past them the segment has no
        // width, and the later key holds.
        {curve({{0, 0.3f}, {0, 0.7f}}), 0.5f, 0.7f},
    };
    for (const Case& k : cases) EXPECT_NEAR(evalKeyCurve8(k.c, k.x), k.y, 1e-5f) << k.x;
}
