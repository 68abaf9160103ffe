#include "engine/core/KzRandom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

TEST(KzRandom, SeedingKeepsTheLastFourValuesOfW) {
    struct Case {
        u32 seed;
        u32 state[4];
        u32 first;
    };
    // Worked out independently from the seeding rule.
    const Case cases[] = {
        {4357, {0xCAB55256u, 0x08501947u, 0x5C500E44u, 0xD9A8FDA2u}, 0xBC0F4C1Cu},
        {0, {0x0194FD72u, 0x79E6C985u, 0x08DD9701u, 0x41CFCE91u}, 0x3910EE3Au},
        {0xFFFFFFFFu, {0x474D11E0u, 0x800C3410u, 0xA9B8E1A1u, 0xC1735F29u}, 0x023599DCu},
    };
    for (const Case& c : cases) {
        KzRandom r(c.seed);
        EXPECT_EQ(r.x, c.state[0]) << c.seed;
        EXPECT_EQ(r.y, c.state[1]) << c.seed;
        EXPECT_EQ(r.z, c.state[2]) << c.seed;
        EXPECT_EQ(r.w, c.state[3]) << c.seed;
        EXPECT_EQ(r.next(), c.first) << c.seed;
    }
}

TEST(KzRandom, NextIsXorshiftWithItsOwnShifts) {
    KzRandom r;
    r.x = 123456789u;
    r.y = 362436069u;
    r.z = 521288629u;
    r.w = 88675123u;
    EXPECT_EQ(r.next(), 0xEA854ADDu);
    EXPECT_EQ(r.next(), 0xD61B1532u);
    EXPECT_EQ(r.next(), 0xD4FF238Cu);
    EXPECT_EQ(r.x, 88675123u);  // the old w moved down to x after three steps
}

TEST(KzRandom, DefaultEqualsSeed4357AndReseedRestarts) {
    KzRandom a, b(4357), c(4358);
    bool differs = false;
    for (int i = 0; i < 64; ++i) {
        const u32 va = a.next();
        EXPECT_EQ(va, b.next());
        differs |= va != c.next();
    }
    EXPECT_TRUE(differs);
    a.init(4357);
    KzRandom fresh;
    for (int i = 0; i < 8; ++i) EXPECT_EQ(a.next(), fresh.next());
}

TEST(KzRandom, UnitVectorsLieOnTheSphere) {
    KzRandom r(99);
    f64 sumY = 0;
    for (int i = 0; i < 2000; ++i) {
        KzVector3 v(9, 9, 9, 9);
        EXPECT_EQ(r.getUnitVector(&v), &v);
        EXPECT_NEAR(v.length(), 1.0f, 1e-5f);
        EXPECT_EQ(v.w, 0.0f);
        sumY += v.y;
    }
    // The height is uniform on -1..1.
    EXPECT_NEAR(sumY / 2000, 0.0, 0.05);
}

TEST(CrtRand, ReproducesTheRuntimeSequencePerThread) {
    crtSrand(1);
    const s32 expected[] = {41, 18467, 6334, 26500, 19169};
    for (s32 e : expected) EXPECT_EQ(crtRand(), e);
    // Another thread starts from the runtime's initial seed of 1.
    s32 other = -1;
    std::thread t([&] { other = crtRand(); });
    t.join();
    EXPECT_EQ(other, 41);
    crtSrand(1);
    EXPECT_EQ(crtRand(), 41);
}
