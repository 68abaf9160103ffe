#include <gtest/gtest.h>

#include <vector>

#include "engine/network_service/KzNetUserStats.h"
#include "prog/game/system/sGameAchievement.h"
#include "tests/engine/network/NetTestPeer.h"

namespace {

// Without a network system every operation succeeds and does nothing.
TEST(sGameAchievementNetwork, WithoutNetworkEverythingIsTrivial) {
    nNetwork::PeerSet set;
    set.makeCurrent();
    ASSERT_EQ(sNetwork::getInstance(), nullptr);
    sGameAchievement achievements;
    achievements.attachToNetwork();
    EXPECT_EQ(achievements.getFetchState(), 0);
    achievements.storeStats();
    f32 progress = -1.0f;
    EXPECT_TRUE(achievements.getProgress(&progress));
    EXPECT_EQ(progress, 0.0f);
    EXPECT_TRUE(achievements.getProgress(nullptr));
    nNetwork::PeerSet::defaultSet().makeCurrent();
}


TEST_F(NetTest, AchievementSystemAttachesStoresAndReadsProgress) {
    NetTestPeer peer(hub, alice);
    sNetwork& network = peer.start();
    {
        sGameAchievement achievements;
        // Before attaching there is no achievement object: progress reads 0.
        f32 progress = -1.0f;
        EXPECT_TRUE(achievements.getProgress(&progress));
        EXPECT_EQ(progress, 0.0f);
        achievements.storeStats();  // nothing to ask yet
        EXPECT_FALSE(KzNetUserStats::getInstance()->getRequestQueue().isBusy());

        achievements.attachToNetwork();
        nNetwork::nAchievement::Object* object = network.getAchievement();
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(achievements.getFetchState(), 1);
        EXPECT_EQ(object->getListenerCount(), 1u);
        achievements.attachToNetwork();  // once registered stays once
        EXPECT_EQ(object->getListenerCount(), 1u);

        EXPECT_TRUE(achievements.getProgress(&progress));
        EXPECT_EQ(progress, 100.0f);
        EXPECT_TRUE(achievements.getProgress(nullptr));

        for (int i = 0; i < 4; ++i) peer.frame();  // the 1025 of the object's construction
        EXPECT_FALSE(object->isReady());
        achievements.storeStats();  // posts 1026, whose answer makes the object ready
        peer.frame();
        EXPECT_TRUE(object->isReady());
    }
    // The system gone, its listener is no longer called.
    EXPECT_EQ(network.getAchievement()->getListenerCount(), 0u);
}

}  // namespace
