#include "engine/network_service/KzNetUserStats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NetTestPeer.h"
#include "engine/network_service/KzNetPlatformState.h"
#include "engine/network_service/KzNetRoot.h"

namespace {

std::string no(const KzNetErrorRecord* e) { return std::to_string(static_cast<u32>(e->mNo)); }

// Records each report and the lock depth seen inside it.
struct NetUserStatsRecordingListener : KzNetUserStatsListener {
    KzNetUserStats* stats = nullptr;
    std::vector<std::string> calls;
    std::vector<s32> depths;
    void note(std::string text) {
        calls.push_back(std::move(text));
        depths.push_back(stats ? stats->getLockCount() : -1);
    }
    void onDetach() override { note("detach"); }
    void onReportDone(u32, uintptr_t a, uintptr_t b) override {
        note("report " + std::to_string(a) + " " + std::to_string(b));
    }
    void onReportFailed(u32, const KzNetErrorRecord* e) override { note("report failed " + no(e)); }
    void onSecondReportDone(u32) override { note("second"); }
    void onReadOneDone(u32, uintptr_t tag, s32 n, bool achieved) override {
        note("read " + std::to_string(tag) + " " + std::to_string(n) + (achieved ? " yes" : " no"));
    }
    void onReadOneFailed(u32, const KzNetErrorRecord* e, uintptr_t, s32 n) override {
        note("read failed " + std::to_string(n) + " " + no(e));
    }
    void onSetOneDone(u32, uintptr_t, s32 n) override { note("set one " + std::to_string(n)); }
    void onSetOneFailed(u32, const KzNetErrorRecord* e, uintptr_t, s32 n) override {
        note("set one failed " + std::to_string(n) + " " + no(e));
    }
    void onListEntryRead(uintptr_t, s32 n, bool achieved) override {
        note("entry " + std::to_string(n) + (achieved ? " yes" : " no"));
    }
    void onListEntryNotRead(const KzNetErrorRecord* e, uintptr_t, s32 n) override {
        note("entry not read " + std::to_string(n) + " " + no(e));
    }
    void onReadListDone(u32, uintptr_t tag) override { note("read list " + std::to_string(tag)); }
    void onListEntrySet(uintptr_t, s32 n) override { note("set " + std::to_string(n)); }
    void onListEntryNotSet(const KzNetErrorRecord* e, uintptr_t, s32 n) override {
        note("not set " + std::to_string(n) + " " + no(e));
    }
    void onSetListDone(u32, uintptr_t tag) override { note("set list " + std::to_string(tag)); }
    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(calls);
        depths.clear();
        return out;
    }
};

using Calls = std::vector<std::string>;
const std::string kClosing = std::to_string(0x800B0006u);

class KzNetUserStatsTest : public NetTest {
protected:
    NetTestPeer peer{hub, alice};
    KzNetRoot root;
    KzNetUserStats& stats = *KzNetUserStats::getInstance();
    NetUserStatsRecordingListener listener;
    KzNetUserStatsTest() {
        listener.stats = &stats;
        stats.setListener(&listener);
    }
    ~KzNetUserStatsTest() override {
        if (KzNetUserStats::getInstance()) stats.clearListener();
    }
    void frame() {
        peer.use();
        SteamAPI_RunCallbacks();
        root.tick(&root);
    }
    // Frames until the store has delivered the user's statistics.
    void receiveStats() {
        for (int i = 0; i < 4 && !root.getPlatformState()->isStatsReceived(); ++i) frame();
        ASSERT_TRUE(root.getPlatformState()->isStatsReceived());
        listener.take();
    }
};

TEST_F(KzNetUserStatsTest, ReportsUnderTheLockAndOnlyWhenAnswerIsWanted) {
    u32 sequence = 0;
    stats.postReport(&sequence);
    EXPECT_NE(sequence, 0u);
    stats.postSecondReport(nullptr);
    stats.getRequestQueue().push(nullptr, KzNetUserStats::REQUEST_REPORT, 0);  // wants no answer
    frame();
    frame();  // one request of a kind per pass
    EXPECT_EQ(listener.calls, (Calls{"report 0 0", "second"}));
    EXPECT_EQ(listener.depths, (std::vector<s32>{1, 1}));
    EXPECT_FALSE(stats.getRequestQueue().isBusy());
}

TEST_F(KzNetUserStatsTest, AchievementsNeedTheStoresStatistics) {
    // Before the statistics arrived: failed with an all-zero record.
    stats.postReadOne(nullptr, 9, 4);
    stats.postSetOne(nullptr, 9, 6);
    frame();
    EXPECT_EQ(listener.take(), (Calls{"read failed 4 0", "set one failed 6 0"}));
    receiveStats();

    static const s32 list[] = {2, 3, 5};
    static const s32 empty[] = {0};
    stats.postSetList(nullptr, 11, list);
    stats.postSetList(nullptr, 12, empty);
    stats.postReadList(nullptr, 13, list);
    frame();
    // The second 1030 waits for the first (one kind at a time); the 1029
    // starts once the first has finished, in the same pass.
    EXPECT_EQ(listener.take(), (Calls{"set 3", "set 5", "set list 11", "entry 3 yes", "entry 5 yes", "read list 13"}));
    frame();
    // The empty list reports only its end and leaves no store pending.
    EXPECT_FALSE(root.getPlatformState()->isStorePending());
    EXPECT_EQ(listener.take(), (Calls{"set list 12"}));
    frame();
    EXPECT_TRUE(hub.achieved(alice, "5"));
    EXPECT_FALSE(hub.achieved(alice, "2"));

    stats.postReadOne(nullptr, 7, 5);
    stats.postReadOne(nullptr, 7, 2);
    frame();
    frame();
    EXPECT_EQ(listener.take(), (Calls{"read 7 5 yes", "read 7 2 no"}));
}

TEST_F(KzNetUserStatsTest, ListCountsAreCheckedBeforeTheyAreRead) {
    receiveStats();
    root.getPlatformState()->setAchievements(0, 2);
    // A negative count reads nothing; a count above the title's achievement
    // count is cut to it (the list holds only what the caller owns).
    static const s32 negative[] = {-5, 1};
    static const s32 huge[] = {0x7FFFFFFF, 1, 2};
    stats.postSetList(nullptr, 1, negative);
    frame();
    stats.postReadList(nullptr, 2, huge);
    frame();
    EXPECT_EQ(listener.take(), (Calls{"set list 1", "entry 1 no", "entry 2 no", "read list 2"}));
}

TEST_F(KzNetUserStatsTest, ConflictsWaitForTheRunningKind) {
    stats.postReport(nullptr);
    KzNetRequest* report = stats.getRequestQueue().getSlot(0);
    ASSERT_NE(report, nullptr);
    report->mStatus = KzNetRequest::STATUS_RUNNING;  // a 1025 under way
    KzNetRequest readOne(KzNetUserStats::REQUEST_READ_ONE, 2), second(KzNetUserStats::REQUEST_SECOND_REPORT, 3),
        another(KzNetUserStats::REQUEST_REPORT, 4), other(99, 5);
    EXPECT_FALSE(stats.canStart(&readOne));
    EXPECT_FALSE(stats.canStart(&second));
    EXPECT_TRUE(stats.canStart(&another));
    EXPECT_TRUE(stats.canStart(&other));
    report->mStatus = KzNetRequest::STATUS_QUEUED;
    frame();
    EXPECT_EQ(listener.take(), (Calls{"report 0 0"}));
}

TEST_F(KzNetUserStatsTest, AFatalServiceRefusesAndReportsTheCopiedError) {
    stats.setFatal(KzNetUserStats::ERROR_CLOSING, 0, KZ_NET_NO_NATIVE);
    stats.postReport(nullptr);
    static const s32 list[] = {1, 8};
    stats.postSetList(nullptr, 4, list);
    frame();
    EXPECT_EQ(listener.take(), (Calls{"report failed " + kClosing, "not set 8 " + kClosing, "set list 4"}));
}

TEST_F(KzNetUserStatsTest, DestructionDrainsTheQueueThenDetaches) {
    // A second service of its own set, on the same store client.
    nNetwork::PeerSet own;
    own.mpStoreClient = &peer.client;
    own.makeCurrent();
    auto* lone = new KzNetUserStats();
    EXPECT_EQ(KzNetUserStats::getInstance(), lone);
    EXPECT_EQ(store::headless::registeredCount(StoreStatsStoredNotice::k_iCallback), 2);
    EXPECT_EQ(store::headless::registeredCount(StoreAchievementStoredNotice::k_iCallback), 2);
    NetUserStatsRecordingListener detached;
    lone->setListener(&detached);
    lone->postReadOne(nullptr, 1, 3);
    delete lone;
    EXPECT_EQ(KzNetUserStats::getInstance(), nullptr);
    EXPECT_EQ(detached.take(), (Calls{"read failed 3 " + kClosing, "detach"}));
    EXPECT_EQ(store::headless::registeredCount(StoreStatsStoredNotice::k_iCallback), 1);
    EXPECT_EQ(store::headless::registeredCount(StoreAchievementStoredNotice::k_iCallback), 1);
    peer.use();
}

}  // namespace
