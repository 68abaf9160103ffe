#include <gtest/gtest.h>

#include "engine/network/sNetwork.h"
#include "prog/game/achievement/aAchievement.h"
#include "prog/game/area/aGame.h"
#include "prog/game/area/aQuenvarLogo.h"
#include "prog/game/area/sGameArea.h"
#include "prog/game/system/sGameAchievement.h"
#include "tests/engine/network/NetTestPeer.h"

namespace {

// Runs frames until aAchievement stands started on top of aGame; the area
// system moves an area in the frame it starts it, so it has moved once.
aAchievement* startAchievementArea(sGameArea& areas) {
    areas.requestJump(&aAchievement::DTI);
    for (int i = 0; i < 4; ++i) {
        areas.move();
        auto* top = areas.getCurrentArea();
        if (top && top->mInit && top->isKindOf(aAchievement::DTI)) return static_cast<aAchievement*>(top);
    }
    return nullptr;
}

// The number of the area's moves after which it first asks for the logo.
int movesUntilTheLogo(sGameArea& areas, aAchievement* area, int limit, NetTestPeer* peer = nullptr) {
    for (int n = 1; n <= limit; ++n) {
        area->move();
        if (areas.getRequestedArea() == &aQuenvarLogo::DTI) return n;
        if (peer) peer->frame();
    }
    return -1;
}

TEST(aAchievement, WithoutAnAchievementSystemTheStartGoesOnInTenMoves) {
    sGameArea areas;
    aAchievement* area = startAchievementArea(areas);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(areas.getArea(0)->getDTI(), &aGame::DTI);
    EXPECT_EQ(area->getStep(), 3);  // its first move: no statistics request under way
    EXPECT_EQ(1 + movesUntilTheLogo(areas, area, 20), 10);
    // Asked for until the switch, then the logo stands above the game area.
    areas.move();
    EXPECT_EQ(areas.getCurrentAreaDTI(), &aQuenvarLogo::DTI);
    EXPECT_EQ(areas.getArea(0)->getDTI(), &aGame::DTI);
}

TEST(aAchievement, WithoutANetworkTheAchievementSystemDoesNotHoldTheStart) {
    sGameAchievement achievements;
    sGameArea areas;
    aAchievement* area = startAchievementArea(areas);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(1 + movesUntilTheLogo(areas, area, 20), 10);
}

// With the store the area waits for the statistics request and the
// synchronisation that follows it.
TEST_F(NetTest, AchievementAreaWaitsForTheStoreSynchronisation) {
    NetTestPeer peer(hub, alice);
    sNetwork& network = peer.start();
    sGameAchievement achievements;
    sGameArea areas;
    aAchievement* area = startAchievementArea(areas);
    ASSERT_NE(area, nullptr);
    ASSERT_NE(network.getAchievement(), nullptr);
    EXPECT_EQ(achievements.getFetchState(), sGameAchievement::FETCH_CONNECTED);
    EXPECT_EQ(area->getStep(), 1);  // the statistics request is not under way yet
    const int moves = 1 + movesUntilTheLogo(areas, area, 60, &peer);
    EXPECT_GT(moves, 10);
    EXPECT_TRUE(achievements.isSynchronised());
    EXPECT_TRUE(network.getAchievement()->isReady());
}

}  // namespace
