#include "engine/collision/cScrCollisionMoveMatrix.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/collision/cScrCommonFilter.h"

namespace {

using nCollision::cScrCollisionMoveMatrix;

KzMatrix translation(f32 x, f32 y, f32 z) {
    KzMatrix m = KzMatrix::identity();
    m.m[3][0] = x, m.m[3][1] = y, m.m[3][2] = z;
    return m;
}

bool sameMatrix(const KzMatrix& a, const KzMatrix& b, f32 eps = 1e-5f) {
    for (u32 r = 0; r < 4; ++r) {
        for (u32 c = 0; c < 4; ++c) {
            if (std::fabs(a.m[r][c] - b.m[r][c]) > eps) return false;
        }
    }
    return true;
}

// Change codes of a sequence of sets (null: clear), each on a fresh object.
TEST(cScrCollisionMoveMatrix, ChangeCodes) {
    const KzMatrix a = translation(1, 2, 3), b = translation(4, 5, 6);
    const KzMatrix id = KzMatrix::identity();
    struct Step {
        const KzMatrix* m;
        bool forceStill;
        bool compare;
        u32 code;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"first differs from identity, then moves, then stops",
         {{&a, false, true, 1}, {&b, false, true, 5}, {&b, false, true, 6}}},
        {"same matrix twice", {{&a, false, true, 1}, {&a, false, true, 0}}},
        {"first equals identity: reset stays, so the next set is still",
         {{&id, false, true, 1}, {&a, false, true, 0}, {&b, false, true, 5}}},
        {"without compare: moving unless forced still",
         {{&a, false, false, 3}, {&a, false, false, 0}, {&a, true, false, 6}}},
        {"null when never set", {{nullptr, false, true, 0}}},
        {"null on a still body", {{&a, false, true, 1}, {nullptr, false, true, 2}, {nullptr, false, true, 0}}},
        {"null on a moving body", {{&a, false, false, 3}, {nullptr, false, true, 4}}},
    };
    for (const Case& c : cases) {
        cScrCollisionMoveMatrix move;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            EXPECT_EQ(move.setMatrix(s.m, s.forceStill, s.compare), s.code) << c.what << ", step " << i;
        }
    }
}

TEST(cScrCollisionMoveMatrix, SlotsAfterMovesAndStills) {
    cScrCollisionMoveMatrix move;
    const KzMatrix a = translation(2, 0, 0), b = translation(4, 2, 0);
    move.setMatrix(&a, false, true);
    for (u32 s = 0; s < 3; ++s) EXPECT_TRUE(sameMatrix(move.getMatrix(s), a)) << s;
    move.setMatrix(&b, false, true);
    EXPECT_TRUE(sameMatrix(move.getMatrix(0), b));
    EXPECT_TRUE(sameMatrix(move.getMatrix(2), a));
    EXPECT_TRUE(sameMatrix(move.getMatrix(1), translation(3, 1, 0)));
    EXPECT_TRUE(sameMatrix(move.getInverse(0), translation(-4, -2, 0)));
    EXPECT_FALSE(move.isStill());
    move.setMatrix(&b, false, true);
    for (u32 s = 0; s < 3; ++s) EXPECT_TRUE(sameMatrix(move.getMatrix(s), b)) << s;
    move.clear();
    EXPECT_FALSE(move.isValid());
    EXPECT_TRUE(move.isStill());
    EXPECT_TRUE(sameMatrix(move.getMatrix(2), KzMatrix::identity()));
}

TEST(cScrCollisionMoveMatrix, Inverses) {
    // A rotation about y by 90 degrees with a translation.
    KzMatrix m = KzMatrix::identity();
    m.m[0][0] = 0, m.m[0][2] = -1, m.m[2][0] = 1, m.m[2][2] = 0;
    m.m[3][0] = 5, m.m[3][1] = 1, m.m[3][2] = -2;
    KzMatrix rigid, general;
    cScrCollisionMoveMatrix::rigidInverse(m, &rigid);
    cScrCollisionMoveMatrix::generalInverse(m, &general);
    EXPECT_TRUE(sameMatrix(m * rigid, KzMatrix::identity()));
    EXPECT_TRUE(sameMatrix(general, rigid));
    KzMatrix scaled = m;
    scaled.m[1][1] = 3;
    cScrCollisionMoveMatrix::generalInverse(scaled, &general);
    EXPECT_TRUE(sameMatrix(scaled * general, KzMatrix::identity()));
    KzMatrix singular = m;
    singular.m[1][1] = 0;
    cScrCollisionMoveMatrix::generalInverse(singular, &general);
    EXPECT_TRUE(sameMatrix(general, KzMatrix::identity()));
}

TEST(cScrCommonFilter, GroupIndexAndMask) {
    nCollision::cScrCommonFilter f;
    EXPECT_EQ(f.getGroupMask(), 1u);
    EXPECT_EQ(f.getScrType(), 0xFFFFFFFFu);
    f.setGroupMask(0x50);
    EXPECT_EQ(f.getGroupIndex(), 4u);
    EXPECT_EQ(f.getGroupMask(), 0x10u);
    f.setGroupMask(0);
    EXPECT_EQ(f.getGroupIndex(), 0u);
    EXPECT_EQ(f.getGroupMask(), 1u);
    f.setGroupIndex(31);
    EXPECT_EQ(f.getGroupMask(), 0x80000000u);
    f.setGroupIndex(33);  // a low byte above 32 gives mask 1
    EXPECT_EQ(f.getGroupMask(), 1u);
    f.setGroupIndex(32);
    EXPECT_EQ(f.getGroupMask(), 1u);
    nCollision::cScrCommonFilter g;
    g.setGroupIndex(5);
    g.mScrType = 9;
    f.setGroupIndex(2);
    f.copyTypeAndMask(g);
    EXPECT_EQ(f.getScrType(), 9u);
    EXPECT_EQ(f.getGroupMask(), 0x20u);
    EXPECT_EQ(f.getGroupIndex(), 2u);
}

}  // namespace
