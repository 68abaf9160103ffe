#include "engine/network/KzNetUserStats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NetTestPeer.h"
#include "engine/network/KzNetPlatformState.h"
#include "engine/network/KzNetRoot.h"

namespace {

// Records each notification and the lock depth seen inside it.
struct RecordingListener : KzNetUserStatsListener {
    KzNetUserStats* stats = nullptr;
    std::vector<std::string> calls;
    std::vector<s32> depths;
    void note(std::string text) {
        calls.push_back(std::move(text));
        depths.push_back(stats->getLockCount());
    }
    void onFetchDone(u32, uintptr_t, uintptr_t) override { note("fetch"); }
    void onStoreDone(u32) override { note("store"); }
    void onFetchFailed(u32, KzNetErrorRecord* e) override { note("fetch failed " + std::to_string(e->mNo)); }
    void onGetAchievementDone(u32, uintptr_t a0, uintptr_t a1, bool achieved) override {
        note("get " + std::to_string(a0) + " " + std::to_string(a1) + (achieved ? " yes" : " no"));
    }
    void onGetAchievementFailed(u32, KzNetErrorRecord* e, uintptr_t, uintptr_t a1) override {
        note("get failed " + std::to_string(a1) + " " + std::to_string(e->mNo));
    }
    void onGetAchievementsItem(u32, uintptr_t, u32 item, bool achieved) override {
        note("read " + std::to_string(item) + (achieved ? " yes" : " no"));
    }
    void onGetAchievementsFailed(u32, uintptr_t tag) override { note("read list " + std::to_string(tag)); }
    void onSetAchievementsItem(u32, uintptr_t, u32 item) override { note("set " + std::to_string(item)); }
    s32 onSetAchievementsItemFailed(KzNetErrorRecord*, uintptr_t, u32 item) override {
        note("not set " + std::to_string(item));
        return 7;
    }
    void onSetAchievementsFailed(u32, uintptr_t tag) override { note("set list " + std::to_string(tag)); }
    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(calls);
        depths.clear();
        return out;
    }
};

TEST(KzNetUserStats, ForwardsUnderTheLockOnlyWhenAnsweredAndListened) {
    nNetwork::PeerSet set;
    set.makeCurrent();
    KzNetUserStats stats;
    EXPECT_EQ(KzNetUserStats::getInstance(), &stats);
    RecordingListener listener;
    listener.stats = &stats;
    KzNetRequest answered(1027, 1), quiet(1027, 2);
    answered.mIsNeedAnswer = true;
    KzNetErrorRecord failure;

    // No listener: nothing is called and the per-item forwarders answer 0.
    stats.notifyStoreDone(&answered);
    EXPECT_EQ(stats.notifySetAchievementsItemFailed(&failure, 0, 3), 0);

    stats.setListener(&listener);
    stats.notifyGetAchievementDone(&answered, 4, 5, true);
    stats.notifyGetAchievementDone(&quiet, 4, 5, true);  // wants no answer
    EXPECT_EQ(stats.notifySetAchievementsItemFailed(&failure, 0, 3), 7);
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"get 4 5 yes", "not set 3"}));
    EXPECT_EQ(listener.depths, (std::vector<s32>{1, 1}));
    EXPECT_EQ(stats.getLockCount(), 0);

    stats.clearListener();
    EXPECT_EQ(stats.getListener(), nullptr);
    stats.setThreadSafe(false);
    stats.setListener(&listener);
    listener.take();
    stats.notifyStoreDone(&answered);
    EXPECT_EQ(listener.depths, (std::vector<s32>{0}));  // single-threaded: no lock
    nNetwork::PeerSet::defaultSet().makeCurrent();
}

class KzNetUserStatsTest : public NetTest {
protected:
    NetTestPeer peer{hub, alice};
    KzNetRoot root;
    KzNetUserStats& stats = *KzNetUserStats::getInstance();
    RecordingListener listener;
    KzNetUserStatsTest() {
        listener.stats = &stats;
        stats.setListener(&listener);
    }
    ~KzNetUserStatsTest() override { stats.clearListener(); }
    void frame() {
        peer.use();
        SteamAPI_RunCallbacks();
        root.tick(&root);
    }
};

TEST_F(KzNetUserStatsTest, TheRootsTickRunsTheRequests) {
    u32 fetch = 0;
    stats.requestFetch(&fetch);
    EXPECT_NE(fetch, 0u);
    stats.requestStore(nullptr);
    frame();
    EXPECT_EQ(listener.take(), (std::vector<std::string>{"fetch", "store"}));
    EXPECT_FALSE(stats.getRequestQueue().isBusy());
}

TEST_F(KzNetUserStatsTest, AchievementsNeedTheStoresStatistics) {
    stats.getRequestQueue().push(nullptr, 1027, 1, {9, 4});
    frame();  // asks for the statistics too
    EXPECT_EQ(listener.take(), (std::vector<std::string>{"get failed 4 0"}));  // a zero record
    frame();
    ASSERT_TRUE(root.getPlatformState()->isStatsReceived());

    static const s32 list[] = {2, 3, 5};
    static const s32 empty[] = {0};
    stats.requestSetAchievements(nullptr, 11, list);
    stats.requestSetAchievements(nullptr, 12, empty);
    stats.getRequestQueue().push(nullptr, 1029, 1, {13, reinterpret_cast<uintptr_t>(list)});
    frame();
    // The second 1030 waits for the first; the 1029 starts once the first
    // has finished, in the same pass.
    EXPECT_EQ(listener.take(), (std::vector<std::string>{"set 3", "set 5", "set list 11", "read 3 yes", "read 5 yes",
                                                         "read list 13"}));
    EXPECT_FALSE(root.getPlatformState()->isStorePending());  // stored by the same tick
    frame();
    EXPECT_EQ(listener.take(), (std::vector<std::string>{"set list 12"}));  // the empty list: only the end
    EXPECT_TRUE(hub.achieved(alice, "5"));
    EXPECT_FALSE(hub.achieved(alice, "2"));
}

TEST_F(KzNetUserStatsTest, AFatalServiceRefusesAndReportsTheCopiedError) {
    stats.setFatal(static_cast<s32>(0x800B0006u), 0, KZ_NET_NO_NATIVE);
    EXPECT_EQ(stats.requestFetch(nullptr), -1);
    static const s32 list[] = {1, 8};
    stats.requestSetAchievements(nullptr, 4, list);
    frame();
    frame();
    EXPECT_EQ(listener.take(), (std::vector<std::string>{"fetch failed " + std::to_string(0x800B0006u - 0x100000000ll),
                                                         "not set 8", "set list 4"}));
}

}  // namespace
