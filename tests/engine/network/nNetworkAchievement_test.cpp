#include "engine/network/nNetworkAchievement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NetTestPeer.h"
#include "engine/network_service/KzNetPlatformState.h"

namespace {

struct NetworkAchievementHeard : nNetwork::nAchievement::Listener {
    std::vector<std::string> calls;
    static std::string err(const KzNetErrorRecord* e) { return e ? " e" + std::to_string(e->mNo) : ""; }
    void onAchievementReport(uintptr_t a, uintptr_t b, const KzNetErrorRecord* e) override {
        calls.push_back("report " + std::to_string(a) + " " + std::to_string(b) + err(e));
    }
    void onAchievementReady(const KzNetErrorRecord* e) override { calls.push_back("ready" + err(e)); }
    void onAchievementEntrySet(uintptr_t tag, s32 n, const KzNetErrorRecord* e) override {
        calls.push_back("entry set " + std::to_string(tag) + " " + std::to_string(n) + err(e));
    }
    void onAchievementListSet(uintptr_t tag) override { calls.push_back("list set " + std::to_string(tag)); }
};

class AchievementTest : public NetTest {
protected:
    NetTestPeer peer{hub, alice};
    sNetwork& net = peer.start();
    void frames(int n) {
        for (int i = 0; i < n; ++i) peer.frame();
    }
};

TEST_F(AchievementTest, ListenerSlotsHoldSixteen) {
    net.createAchievement();
    nNetwork::nAchievement::Object& object = *net.getAchievement();
    NetworkAchievementHeard heard[17];
    for (int i = 0; i < 16; ++i) EXPECT_TRUE(object.addListener(&heard[i]));
    EXPECT_FALSE(object.addListener(&heard[16]));
    object.removeListener(&heard[3]);
    EXPECT_TRUE(object.addListener(&heard[16]));
    EXPECT_EQ(object.getListenerCount(), 16u);
    f32 maximum = 0;
    EXPECT_TRUE(object.getMaximum(&maximum));
    EXPECT_EQ(maximum, 100.0f);
}

TEST_F(AchievementTest, PassesReportsOnAndRequestsOnlyWhenReady) {
    net.createAchievement();
    nNetwork::nAchievement::Object& object = *net.getAchievement();
    EXPECT_EQ(KzNetUserStats::getInstance()->getListener() != nullptr, true);
    NetworkAchievementHeard first, second;
    object.addListener(&first);
    object.addListener(&second);

    static const s32 list[] = {2, 4, 6};
    // Before the 1026 report: refused, nothing sent.
    EXPECT_FALSE(object.request(5, list));
    frames(4);  // the 1025 posted at construction; the statistics arrive
    EXPECT_EQ(first.calls, (std::vector<std::string>{"report 0 0"}));
    EXPECT_FALSE(object.isReady());

    KzNetUserStats::getInstance()->postSecondReport(nullptr);
    frames(1);
    EXPECT_TRUE(object.isReady());
    ASSERT_TRUE(net.getCore()->getPlatformState()->isStatsReceived());
    EXPECT_TRUE(object.request(5, list));
    frames(2);
    const std::vector<std::string> expected{"report 0 0", "ready", "entry set 5 4", "entry set 5 6", "list set 5"};
    EXPECT_EQ(first.calls, expected);
    EXPECT_EQ(second.calls, expected);
    EXPECT_TRUE(hub.achieved(alice, "6"));

    // Cleanup deletes the object, which leaves the service.
    net.cleanup();
    EXPECT_EQ(net.getAchievement(), nullptr);
    EXPECT_EQ(KzNetUserStats::getInstance()->getListener(), nullptr);
}

}  // namespace
