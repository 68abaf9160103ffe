#include "prog/game/chara/cHitInfoPool.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

cFightHitInfo poolHit(u32 key, f32 damage, f32 x = 0.0f) {
    cFightHitInfo h;
    h.mAttackKey = key;
    h.setDamage(damage);
    h.mPos = KzVector3{x, 0.0f, 0.0f, 0.0f};
    h.mValues[0] = 1.0f;
    h.mValues[2] = 7.0f;  // not summed
    h.mMoreValue = 0.5f;
    return h;
}

TEST(HitInfoPoolTest, KeepsTheFirstHitsUpToItsCapacity) {
    cHitInfoPool pool;
    pool.add(poolHit(1, 1.0f));  // never sized: stores nothing
    EXPECT_EQ(pool.getCount(), 0);
    EXPECT_EQ(pool.end(), nullptr);
    pool.allocate(10);
    for (u32 i = 0; i < 12; ++i) pool.add(poolHit(i, static_cast<f32>(i)));
    ASSERT_EQ(pool.getCount(), 10);
    for (s32 i = 0; i < 10; ++i) EXPECT_EQ(pool.at(i)->mAttackKey, static_cast<u32>(i));
    EXPECT_EQ(pool.end(), pool.begin() + 10);
    pool.clear();
    EXPECT_EQ(pool.end(), pool.begin());
    pool.allocate(0);
    pool.add(poolHit(1, 1.0f));
    EXPECT_EQ(pool.getCount(), 0);
}

TEST(HitInfoPoolTest, GroupingMergesLaterRecordsOfOneAttack) {
    cHitInfoPool pool;
    pool.allocate(8);
    // Leftovers of an earlier, fuller frame must not take part.
    for (u32 i = 0; i < 8; ++i) pool.add(poolHit(5, 100.0f));
    pool.clear();
    pool.add(poolHit(5, 1.0f, 0.0f));
    pool.add(poolHit(6, 2.0f, 1.0f));
    pool.add(poolHit(5, 4.0f, 2.0f));
    pool.add(poolHit(5, 8.0f, 3.0f));
    std::vector<u32> visited;
    std::vector<s32> merges;
    for (auto g = pool.beginGroups(true); !g.isEnd(); g.next()) {
        visited.push_back(g.get()->mAttackKey);
        merges.push_back(g.getMergeCount());
    }
    EXPECT_EQ(visited, (std::vector<u32>{5, 6}));
    EXPECT_EQ(merges, (std::vector<s32>{2, 0}));
    const cFightHitInfo* head = pool.at(0);
    EXPECT_FLOAT_EQ(head->getDamage(), 13.0f);
    EXPECT_FLOAT_EQ(head->mValues[0], 3.0f);
    EXPECT_FLOAT_EQ(head->mValues[2], 7.0f);
    EXPECT_FLOAT_EQ(head->mMoreValue, 1.5f);
    std::vector<f32> merged;
    for (auto m = pool.beginMerged(head); !m.isEnd(); m.next()) merged.push_back(m.get()->mPos.x);
    EXPECT_EQ(merged, (std::vector<f32>{2.0f, 3.0f}));
}

TEST(HitInfoPoolTest, WalkWithoutMergingVisitsEveryRecord) {
    cHitInfoPool pool;
    pool.allocate(4);
    for (u32 i = 0; i < 3; ++i) pool.add(poolHit(9, 1.0f));
    s32 n = 0;
    for (auto g = pool.beginGroups(false); !g.isEnd(); g.next()) {
        EXPECT_EQ(g.getMergeCount(), 0);
        EXPECT_FLOAT_EQ(g.get()->getDamage(), 1.0f);
        ++n;
    }
    EXPECT_EQ(n, 3);
}

}  // namespace
