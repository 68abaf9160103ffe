#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/network/KzNetUserStats.h"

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
    void onFetchDone(u32 serial, uintptr_t, uintptr_t) override { note("fetch " + std::to_string(serial)); }
    void onStoreDone(u32 serial) override { note("store " + std::to_string(serial)); }
    void onGetAchievementDone(u32, uintptr_t a0, uintptr_t a1, bool achieved) override {
        note("get " + std::to_string(a0) + " " + std::to_string(a1) + (achieved ? " yes" : " no"));
    }
    s32 onSetAchievementsItemFailed(KzNetFailure*, uintptr_t, u32 item) override {
        note("item " + std::to_string(item));
        return 7;
    }
};

struct OfferCounter : KzNetRequestQueueListener {
    s32 answer = 0;
    std::vector<u32> codes;
    s32 offer(KzNetRequest* request) override {
        codes.push_back(request->getCode());
        return answer;
    }
};

}  // namespace

TEST(KzNetObject, LocksOnlyWhenThreadSafe) {
    KzNetObject safe(true), single(false);
    safe.lock();
    safe.lock();  // re-entrant
    EXPECT_EQ(safe.getLockCount(), 2);
    safe.unlock();
    safe.unlock();
    EXPECT_EQ(safe.getLockCount(), 0);
    single.lock();
    EXPECT_EQ(single.getLockCount(), 0);
    single.unlock();
    EXPECT_EQ(single.getLockCount(), 0);
}

TEST(KzNetUserStats, RequestsArePostedWithTheirCodesAndSerials) {
    KzNetUserStats stats;
    EXPECT_EQ(KzNetUserStats::getInstance(), &stats);
    OfferCounter runner;
    stats.getRequestQueue().setListener(&runner);
    u32 first = 0, second = 0;
    stats.requestFetch(&first);
    stats.requestStore(&second);
    const u32 list[] = {2, 11, 12};
    stats.requestSetAchievements(nullptr, 99, list);
    EXPECT_EQ(runner.codes, (std::vector<u32>{1025, 1026, 1030}));
    EXPECT_NE(first, 0u);
    EXPECT_NE(first, second);
    KzNetRequest* set = stats.getRequestQueue().getSlot(2);
    ASSERT_NE(set, nullptr);
    EXPECT_TRUE(set->wantsNotify());
    EXPECT_EQ(set->getArg(0), 99u);
    EXPECT_EQ(reinterpret_cast<const u32*>(set->getArg(1))[2], 12u);

    // A refused request is marked failed; a full queue drops what is posted.
    runner.answer = -1;
    EXPECT_EQ(stats.requestStore(nullptr), -1);
    EXPECT_EQ(stats.getRequestQueue().getSlot(3)->getState(), KzNetRequest::STATE_FAILED);
    runner.answer = 0;
    for (int i = 0; i < 6; ++i) stats.requestStore(nullptr);
    for (u32 i = 0; i < KzNetRequestQueue::SLOT_MAX; ++i) EXPECT_NE(stats.getRequestQueue().getSlot(i), nullptr);
    stats.getRequestQueue().release(set);
    EXPECT_EQ(stats.getRequestQueue().getSlot(2), nullptr);
    stats.getRequestQueue().setListener(nullptr);
}

TEST(KzNetUserStats, ForwardsUnderTheLockOnlyWhenAskedAndListened) {
    KzNetUserStats stats;
    RecordingListener listener;
    listener.stats = &stats;
    KzNetRequest notify(1027, 1, 0, nullptr), quiet(1027, 0, 0, nullptr);
    KzNetFailure failure;

    // No listener: nothing is called and the per-item forwarders answer 0.
    stats.notifyStoreDone(&notify);
    EXPECT_EQ(stats.notifySetAchievementsItemFailed(&failure, 0, 3), 0);

    stats.setListener(&listener);
    stats.notifyGetAchievementDone(&notify, 4, 5, true);
    stats.notifyGetAchievementDone(&quiet, 4, 5, true);  // no notify flag
    stats.notifyFetchDone(&notify, 0, 0);
    EXPECT_EQ(stats.notifySetAchievementsItemFailed(&failure, 0, 3), 7);
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"get 4 5 yes", "fetch " + std::to_string(notify.getSerial()),
                                                        "item 3"}));
    EXPECT_EQ(listener.depths, (std::vector<s32>{1, 1, 1}));
    EXPECT_EQ(stats.getLockCount(), 0);

    stats.clearListener();
    EXPECT_EQ(stats.getListener(), nullptr);
    stats.notifyStoreDone(&notify);
    EXPECT_EQ(listener.calls.size(), 3u);
}

TEST(KzNetUserStats, SingleThreadedObjectForwardsWithoutLocking) {
    KzNetUserStats stats;
    stats.setThreadSafe(false);
    RecordingListener listener;
    listener.stats = &stats;
    stats.setListener(&listener);
    KzNetRequest notify(1026, 1, 0, nullptr);
    stats.notifyStoreDone(&notify);
    EXPECT_EQ(listener.depths, (std::vector<s32>{0}));
}
