#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/network_service/KzNetUserStats.h"
#include "prog/game/system/sGameAchievement.h"
#include "tests/engine/network/NetTestPeer.h"

namespace {

// The game scope's save lock as the achievement system sees it.
std::vector<std::string> gAchievementLockLog;
bool achievementTestLock(u32 owner) {
    gAchievementLockLog.push_back("lock " + std::to_string(owner));
    return true;
}
void achievementTestUnlock(u32 owner) { gAchievementLockLog.push_back("unlock " + std::to_string(owner)); }
const sGameAchievement::SaveLock kAchievementTestLock = {&achievementTestLock, &achievementTestUnlock};

struct AchievementLockScope {
    AchievementLockScope() {
        gAchievementLockLog.clear();
        sGameAchievement::setSaveLock(&kAchievementTestLock);
    }
    ~AchievementLockScope() { sGameAchievement::setSaveLock(nullptr); }
};

std::vector<s32> pendingOf(const sGameAchievement& a) {
    std::vector<s32> out;
    for (u32 i = 0; i < sGameAchievement::PENDING_MAX && a.getPending(i); ++i) out.push_back(static_cast<s32>(a.getPending(i)));
    return out;
}

std::vector<s32> lastReport() {
    const s32* report = sGameAchievement::getReport();
    return std::vector<s32>(report + 1, report + 1 + report[0]);
}

TEST(sGameAchievement, UnlockQueuesOnlyWhatIsNeitherUnlockedNorQueued) {
    sGameAchievement a;
    a.getListener()->onAchievementEntryRead(0, 5, true, nullptr);    // read as achieved: marked
    a.getListener()->onAchievementEntryRead(0, 6, false, nullptr);   // not achieved
    const KzNetErrorRecord failure{1, 0, 0};
    a.getListener()->onAchievementEntryRead(0, 7, true, &failure);   // failed read
    a.getListener()->onAchievementEntryRead(0, 64, true, nullptr);   // past the set: dropped
    EXPECT_TRUE(a.isUnlocked(5));
    EXPECT_FALSE(a.isUnlocked(6));
    EXPECT_FALSE(a.isUnlocked(7));

    for (u32 n : {5u, 6u, 7u, 6u, 64u, 1000u, 63u}) a.unlock(n);
    EXPECT_EQ(pendingOf(a), (std::vector<s32>{6, 7, 63}));
    for (u32 n = 8; n < 64; ++n) a.unlock(n);
    EXPECT_EQ(pendingOf(a).size(), sGameAchievement::PENDING_MAX);
    EXPECT_EQ(a.getPending(sGameAchievement::PENDING_MAX - 1), 55u);  // 56 and on were dropped
}

TEST(sGameAchievement, HandOverWaitsForTheGameScopeAndTheAchievementObject) {
    sGameAchievement a;
    a.unlock(3);
    a.move();  // no game scope: nothing
    EXPECT_EQ(pendingOf(a), (std::vector<s32>{3}));

    AchievementLockScope lock;
    a.getListener()->onAchievementEntrySet(0, 3, nullptr);
    a.unlock(9);
    a.move();
    a.move();
    // No network: the lock is taken and given back, the numbers wait.
    EXPECT_EQ(gAchievementLockLog, (std::vector<std::string>{"lock 2", "unlock 2", "lock 2", "unlock 2"}));
    EXPECT_EQ(pendingOf(a), (std::vector<s32>{3, 9}));
    EXPECT_FALSE(a.isHandOverPending());
}

TEST(sGameAchievement, NothingQueuedTakesNoLock) {
    AchievementLockScope lock;
    sGameAchievement a;
    a.move();
    EXPECT_TRUE(gAchievementLockLog.empty());
}

TEST(sGameAchievement, StoreAnswersMarkAndEndTheHandOver) {
    AchievementLockScope lock;
    sGameAchievement a;
    const KzNetErrorRecord failure{1, 0, 0};
    a.getListener()->onAchievementEntrySet(0, 11, &failure);  // failed: nothing marked
    EXPECT_FALSE(a.isUnlocked(11));
    a.getListener()->onAchievementEntrySet(0, 11, nullptr);
    EXPECT_TRUE(a.isUnlocked(11));
    a.getListener()->onAchievementSet(0, 12, &failure);  // failed, yet the lock is given back
    EXPECT_FALSE(a.isUnlocked(12));
    a.getListener()->onAchievementSet(0, 12, nullptr);
    EXPECT_TRUE(a.isUnlocked(12));
    a.getListener()->onAchievementListSet(0);
    EXPECT_EQ(gAchievementLockLog, (std::vector<std::string>{"unlock 2", "unlock 2", "unlock 2"}));

    // Fetch state and synchronisation.
    a.getListener()->onAchievementReport(0, 0, nullptr);
    EXPECT_EQ(a.getFetchState(), sGameAchievement::FETCH_REQUESTED);
    a.getListener()->onAchievementReport(0, 0, &failure);
    EXPECT_EQ(a.getFetchState(), sGameAchievement::FETCH_RECEIVED);
    a.getListener()->onAchievementReady(&failure);
    EXPECT_FALSE(a.isSynchronised());
    a.getListener()->onAchievementReady(nullptr);
    EXPECT_TRUE(a.isSynchronised());
}

// With the store: numbers queued before the object is ready wait, go over
// all at once, and numbers earned while the worker still holds the list wait
// for its answer instead of overwriting it.
TEST_F(NetTest, AchievementHandOverKeepsTheListTheWorkerReads) {
    NetTestPeer peer(hub, alice);
    peer.start();
    AchievementLockScope lock;
    sGameAchievement a;
    a.attachToNetwork();
    EXPECT_FALSE(a.isSynchronised());
    for (int i = 0; i < 4; ++i) peer.frame();
    a.unlock(1);
    a.unlock(2);
    a.move();  // not ready: refused, kept
    EXPECT_EQ(pendingOf(a), (std::vector<s32>{1, 2}));
    EXPECT_FALSE(a.isHandOverPending());
    a.storeStats();
    peer.frame();
    ASSERT_TRUE(a.isSynchronised());

    gAchievementLockLog.clear();
    a.move();
    EXPECT_TRUE(a.isHandOverPending());
    EXPECT_TRUE(pendingOf(a).empty());
    EXPECT_EQ(lastReport(), (std::vector<s32>{1, 2}));
    EXPECT_EQ(gAchievementLockLog, (std::vector<std::string>{"lock 2"}));
    a.unlock(40);
    a.move();  // outstanding: the list stays as the worker reads it
    EXPECT_EQ(lastReport(), (std::vector<s32>{1, 2}));
    EXPECT_EQ(pendingOf(a), (std::vector<s32>{40}));

    for (int i = 0; i < 4 && a.isHandOverPending(); ++i) peer.frame();
    EXPECT_FALSE(a.isHandOverPending());
    EXPECT_TRUE(a.isUnlocked(1));
    EXPECT_TRUE(a.isUnlocked(2));
    EXPECT_EQ(gAchievementLockLog.back(), "unlock 2");
    a.move();
    EXPECT_EQ(lastReport(), (std::vector<s32>{40}));
}

}  // namespace
