#include "prog/game/game_systems/sGameSystemsHolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/KzPropertyList.h"
#include "prog/game/game_systems/sGameFlags.h"
#include "prog/game/table/sTableManager.h"
#include "prog/system/utility/cPosInterpolate.h"
#include "tests/support/Stops.h"

namespace {

using Names = std::vector<std::string>;
Names gCalls;

// Systems the program does not have yet, under the names the holders make
// them by; each notes what is done to it.
template <int N>
class Recorder : public cSystem {
    KZ_DTI_DECLARE(Recorder)
public:
    Recorder() { note("create"); }
    ~Recorder() override { note("delete"); }
    void cleanup() override { note("cleanup"); }
    void move() override { note("move"); }

private:
    void note(const char* what) { gCalls.push_back(std::string(what) + " " + DTI.getName()); }
};

#define RECORDER(N, NAME) \
    template <>           \
    KzDTIClass<Recorder<N>> Recorder<N>::DTI(NAME, &cSystem::DTI, static_cast<u32>(sizeof(Recorder<N>)), 0, 0, true);
RECORDER(0, "sGameConfig")
RECORDER(1, "sMvNetAccessManager")
RECORDER(2, "sGameCommon")
RECORDER(3, "sCoopTableManager")
RECORDER(4, "sCheckPoint")
RECORDER(5, "sMiniMapFlag")
RECORDER(6, "sSaveManager")
RECORDER(7, "sActionCommand")
RECORDER(8, "sCharaBase")
RECORDER(9, "sPcsManager")
RECORDER(10, "sPurposeView")
RECORDER(11, "sTigerTrap")
RECORDER(12, "sIDCockpit")
RECORDER(13, "sBGLoad")
RECORDER(14, "sBoneLeaveManager")
#undef RECORDER

// A class the program has but cannot make.
class sScrollVisibility : public cSystem {
    KZ_DTI_DECLARE(sScrollVisibility)
};
KZ_DTI_DEFINE_NO_FACTORY(sScrollVisibility, cSystem, 0, 0);

class HolderTest : public ::testing::Test {
protected:
    void SetUp() override { gCalls.clear(); }
    Names take() {
        Names calls;
        calls.swap(gCalls);
        return calls;
    }
};

TEST_F(HolderTest, GameHolderWithMissingClassesRunsAndResets) {
    auto* holder = new game_systems::sGameSystems;
    EXPECT_EQ(take(), (Names{"create sGameCommon", "create sCoopTableManager", "create sMiniMapFlag",
                             "create sCheckPoint", "create sSaveManager"}));
    EXPECT_EQ(game_systems::sGameSystems::getInstance(), holder);
    ASSERT_NE(sGameFlags::peekInstance(), nullptr);
    EXPECT_EQ(holder->getSystem(game_systems::sGameSystems::GAME_FLAGS), sGameFlags::peekInstance());
    EXPECT_EQ(holder->getSystem(game_systems::sGameSystems::ITEM), nullptr);

    holder->move();  // not loaded yet
    EXPECT_TRUE(take().empty());
    EXPECT_TRUE(holder->loadGameSystem());  // no resident holder: nothing to wait for
    holder->move();
    EXPECT_EQ(take(), (Names{"move sGameCommon", "move sCheckPoint", "move sSaveManager"}));
    holder->cleanup();
    EXPECT_EQ(take(), (Names{"cleanup sGameCommon", "cleanup sMiniMapFlag", "cleanup sCheckPoint",
                             "cleanup sSaveManager"}));

    // A new session: the session systems are made anew, flags start clear,
    // and nothing moves until the load has run again.
    sGameFlags::getInstance()->getGameFlags()->on(6);
    holder->resetSessionSystems();
    EXPECT_EQ(take(), (Names{"delete sGameCommon", "create sGameCommon", "delete sCheckPoint", "create sCheckPoint",
                             "delete sSaveManager", "create sSaveManager"}));
    ASSERT_NE(sGameFlags::peekInstance(), nullptr);
    EXPECT_FALSE(sGameFlags::peekInstance()->getGameFlags()->check(6));
    EXPECT_EQ(holder->getSystem(game_systems::sGameSystems::GAME_FLAGS), sGameFlags::peekInstance());
    holder->move();
    EXPECT_TRUE(take().empty());
    EXPECT_TRUE(holder->loadGameSystem());
    holder->move();
    EXPECT_EQ(take().size(), 3u);

    // The save/achievement lock.
    cSystemData<game_systems::Game>& data = holder->getData();
    EXPECT_TRUE(holder->lockSaveAchievement(1));
    EXPECT_EQ(data.getSaveAchievementMutex()->getOwner(), 1u);
    holder->unlockSaveAchievement(7);  // another owner still clears it
    EXPECT_EQ(data.getSaveAchievementMutex()->getOwner(), 0u);

    // Deletion: every system, in reverse order, those never moved included.
    delete holder;
    EXPECT_EQ(take(), (Names{"delete sSaveManager", "delete sCheckPoint", "delete sMiniMapFlag",
                             "delete sCoopTableManager", "delete sGameCommon"}));
    EXPECT_EQ(game_systems::sGameSystems::peekInstance(), nullptr);
    EXPECT_EQ(sGameFlags::peekInstance(), nullptr);
}

TEST_F(HolderTest, ResidentHolderWaitsForItsArchive) {
    {
        sGameSystemsHolder<game_systems::Reravuda> resident;
        EXPECT_EQ(take(), (Names{"create sGameConfig", "create sMvNetAccessManager"}));
        // Without a resource manager the archive was never requested: the game cannot start.
        EXPECT_EQ(resident.getGameArchive(), nullptr);
        EXPECT_FALSE(resident.isGameArchiveLoaded());
        resident.cleanup();
        EXPECT_EQ(take(), (Names{"cleanup sGameConfig"}));
        resident.move();
        EXPECT_EQ(take(), (Names{"move sGameConfig", "move sMvNetAccessManager"}));

        game_systems::sGameSystems game;
        take();
        EXPECT_FALSE(game.loadGameSystem());
        EXPECT_FALSE(game.isGameSystemLoaded());

        KzPropertyList list;
        resident.createProperty(&list);
        const KzProperty* games = list.findByName("GameSystems");
        ASSERT_NE(games, nullptr);
        EXPECT_NE(list.findByName("mGameConfig"), nullptr);
        EXPECT_NE(list.findByName("CutSystems"), nullptr);
    }
    take();
}

TEST_F(HolderTest, EpisodeHolderMovesWhileTheAreaIsReady) {
    sGameFlags flags;
    {
        sGameSystemsHolder<game_systems::Episode> episode;
        // No current area: no HUD system.
        EXPECT_EQ(take(), (Names{"create sActionCommand", "create sCharaBase", "create sPcsManager",
                                 "create sPurposeView", "create sTigerTrap"}));
        EXPECT_EQ(episode.getSystem(sGameSystemsHolder<game_systems::Episode>::ID_COCKPIT), nullptr);
        EXPECT_NE(sTableManager::ptr(0), nullptr);
        episode.move();
        EXPECT_EQ(take(), (Names{"move sPcsManager"}));
        flags.getSystemFlags()->on(game_flags::SYSTEM_AREA_READY);
        episode.move();
        EXPECT_EQ(take(), (Names{"move sCharaBase", "move sPurposeView", "move sPcsManager"}));
        episode.cleanup();
        EXPECT_EQ(take(), (Names{"cleanup sActionCommand", "cleanup sCharaBase", "cleanup sPcsManager",
                                 "cleanup sPurposeView"}));
    }
    EXPECT_EQ(take(), (Names{"delete sTigerTrap", "delete sPurposeView", "delete sPcsManager", "delete sCharaBase",
                             "delete sActionCommand"}));
    EXPECT_EQ(sTableManager::ptr(0), nullptr);
}

TEST_F(HolderTest, CutHolderStopsOnlyForAClassItCouldNotMake) {
    sGameFlags flags;
    sGameSystemsHolder<game_systems::Cut> cut;
    EXPECT_EQ(take(), (Names{"create sBGLoad", "create sBoneLeaveManager"}));
    EXPECT_EQ(sGameSystemsHolder<game_systems::Cut>::getCurrentCutId(), 0x92FF0000u);
    cut.move();
    EXPECT_TRUE(take().empty());
    flags.getSystemFlags()->on(game_flags::SYSTEM_AREA_READY);
    cut.move();  // the scroll visibility is not moved, so its absence does not matter
    EXPECT_EQ(take(), (Names{"move sBGLoad"}));
    EXPECT_TRUE(testsupport::stoppedWith(testsupport::stopMessage([&] { cut.cleanup(); }),
                                         "prog/game/game_systems/sGameSystemsHolder", 120, "ptr_ != nullptr"));
    EXPECT_TRUE(testsupport::stoppedWith(
        testsupport::stopMessage([] { sGameSystemsHolder<game_systems::Cut> second; }), "prog/game/utility/cGameSystem",
        46, "false"));
    take();
}

TEST(SystemDataTest, GameRecord) {
    cSystemData<game_systems::Game> data;
    EXPECT_TRUE(data.isCampaign());
    EXPECT_FALSE(data.isCoop());
    data.setGameMode(game_systems::GAME_MODE_COOP);
    EXPECT_TRUE(data.isCoop());
    EXPECT_FALSE(data.isCampaign());
    EXPECT_TRUE(data.mSkipSaveRaidSelect);
    EXPECT_EQ(data.getNextJumpData()->getCutId(), static_cast<s32>(0x92FF0000u));
    data.getCurrentJumpData()->setStageNo(4);
    data.getCurrentJumpData()->clear();
    EXPECT_EQ(data.getCurrentJumpData()->getStageNo(), 0);

    // List classes the program lacks count as loaded.
    EXPECT_TRUE(data.loadSceneStartLists());
    EXPECT_TRUE(data.loadJumpList());
    EXPECT_TRUE(data.loadCutStartList());
    EXPECT_TRUE(data.loadMapConnectList());

    data.lockSaveAchievement(3);
    data.cleanup();
    data.cleanup();  // twice: nothing left to release, the lock reset again
    EXPECT_EQ(data.getSaveAchievementMutex()->getOwner(), 0u);
    EXPECT_TRUE(data.isCoop());  // the mode stays
    EXPECT_TRUE(testsupport::stoppedWith(testsupport::stopMessage([&] { data.getNextJumpData(); }),
                                         "prog/game/game_systems/cSystemData", 48, "ptr_ != nullptr"));
}

}  // namespace
