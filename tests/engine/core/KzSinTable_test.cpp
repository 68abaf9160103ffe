#include "engine/core/KzSinTable.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(KzSinTable, QuarterTurnEntries) {
    const f32* t = sinTable();
    EXPECT_EQ(t[0], 0.0f);
    EXPECT_EQ(t[1024], 1.0f);
    EXPECT_NEAR(t[2048], 0.0f, 1e-6f);
    EXPECT_EQ(t[3072], -1.0f);
    EXPECT_NEAR(t[512], std::sqrt(0.5f), 1e-7f);
}

TEST(KzSinTable, FastSinRoundsToTheNearestEntryAndWraps) {
    const f32 pi = 3.14159265f;
    EXPECT_EQ(fastSin(pi / 2), 1.0f);
    EXPECT_EQ(fastSin(-pi / 2), -1.0f);
    EXPECT_EQ(sinTableIndex(-pi / 2 * 651.8986f), 3072u);
    EXPECT_EQ(sinTableIndex(0.49f), 0u);
    EXPECT_EQ(sinTableIndex(0.51f), 1u);
    EXPECT_EQ(sinTableIndex(-0.51f), 4095u);
    EXPECT_EQ(sinTableIndex(4096.0f + 7.0f), 7u);
    for (f32 a = -20.0f; a < 20.0f; a += 0.37f) EXPECT_NEAR(fastSin(a), std::sin(a), 2e-3f) << a;
}
