#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/app/sPad.h"
#include "engine/core/KzFile.h"
#include "engine/resource/sResource.h"
#include "prog/game/area/aGame.h"
#include "prog/game/area/aQuenvarTitle.h"
#include "prog/game/area/aStaffRoll.h"
#include "prog/game/area/quenvar/EpisodeEndResult.h"
#include "prog/game/area/quenvar/ResultScreen.h"
#include "prog/game/area/quenvar/aEndDemo.h"
#include "prog/game/area/quenvar/aEpisodeEnd.h"
#include "prog/game/area/quenvar/aEpisodeTitle.h"
#include "prog/game/area/sGameArea.h"
#include "prog/game/game_systems/sGameFlags.h"
#include "tests/support/Wait.h"

namespace {

using episode_end::StagePos;

TEST(EpisodeEndProgression, HostsNextStage) {
    struct Row {
        StagePos current;
        bool partner;
        StagePos own;
        StagePos partnerUnlocked;
        StagePos next;
    };
    const Row rows[] = {
        {{19, 0}, false, {0, 1}, {0, 0}, {0, 1}},      // the last stage of level 0 opens level 1
        {{19, 0}, false, {19, 0}, {0, 0}, {19, 0}},    // ...unless the limit is level 0
        {{20, 1}, false, {19, 2}, {0, 0}, {20, 1}},    // the special stage never moves
        {{3, 0}, false, {5, 0}, {0, 0}, {4, 0}},       // within the unlocked stages
        {{5, 0}, false, {5, 0}, {0, 0}, {5, 0}},       // at the limit of the limit level
        {{5, 0}, false, {2, 1}, {0, 0}, {6, 0}},       // a lower level than the limit goes on
        // A partner behind this player limits to the partner's record.
        {{5, 1}, true, {10, 2}, {5, 1}, {5, 1}},
        {{4, 1}, true, {10, 2}, {5, 1}, {5, 1}},
        // A partner as far or further: the own level, the smaller stage.
        {{4, 1}, true, {4, 1}, {9, 2}, {4, 1}},
        {{3, 1}, true, {8, 1}, {4, 1}, {4, 1}},
        // A partner's record past the last level is clamped: level 2 is the
        // last one reached.
        {{19, 2}, true, {19, 2}, {0, 7}, {19, 2}},
        {{19, 1}, true, {19, 5}, {19, 9}, {0, 2}},
        {{18, 2}, true, {50, 2}, {50, 2}, {19, 2}},
    };
    for (const Row& row : rows) {
        const StagePos next = episode_end::nextStage(row.current, row.partner, row.own, row.partnerUnlocked);
        EXPECT_EQ(next, row.next) << row.current.stage << "/" << row.current.level << " partner " << row.partner;
        EXPECT_GE(next.level, 0);
        EXPECT_LE(next.level, 2);
    }
}

TEST(EpisodeEndProgression, StageUnlockAndMedalBits) {
    // Level 1 played at the unlocked stage opens the next, capped at 19.
    EXPECT_EQ(episode_end::unlockStage({19, 1}, {19, 1}), 19);
    EXPECT_EQ(episode_end::unlockStage({7, 1}, {7, 1}), 8);
    EXPECT_EQ(episode_end::unlockStage({7, 0}, {7, 0}), 7);  // level 0 unlocks nothing here
    EXPECT_EQ(episode_end::unlockStage({7, 2}, {7, 1}), 7);
    EXPECT_EQ(episode_end::unlockStage({7, 1}, {6, 1}), 7);
    EXPECT_EQ(episode_end::medalBit(3, 2, 1), 45u);
    EXPECT_EQ(episode_end::medalBit(0, 0, 0), 0u);
    EXPECT_EQ(episode_end::medalBit(19, 2, 3), 239u);
}

TEST(EpisodeEnd, DisconnectCodes) {
    for (u32 quiet : {0u, 8u, 0x104u}) EXPECT_EQ(aEpisodeEnd::getLossAction(quiet), -1) << std::hex << quiet;
    EXPECT_EQ(aEpisodeEnd::getLossAction(0x120), 0);
    EXPECT_EQ(aEpisodeEnd::getLossAction(0x1100), 234);
    for (u32 lost : {1u, 7u, 9u, 0x103u, 0x110u, 0x105u, 0x200u}) EXPECT_EQ(aEpisodeEnd::getLossAction(lost), 220);
}

// Idle for 300 s: one notice; a button after that: one more; a button while
// not idle: none.
TEST(EpisodeEnd, IdleWatchTellsOnceEachWay) {
    cEpisodeEndIdleWatch watch;
    watch.restart();
    int notices = 0;
    for (int second = 0; second < 299; ++second) notices += watch.update(0, 1.0f);
    EXPECT_EQ(notices, 0);
    EXPECT_FALSE(watch.isIdle());
    EXPECT_FALSE(watch.update(1u, 1.0f));  // back before the end: the count restarts
    for (int second = 0; second < 299; ++second) notices += watch.update(0, 1.0f);
    EXPECT_EQ(notices, 0);
    EXPECT_TRUE(watch.update(0, 1.0f));
    EXPECT_TRUE(watch.isIdle());
    for (int second = 0; second < 100; ++second) notices += watch.update(0, 1.0f);
    EXPECT_EQ(notices, 0);
    EXPECT_FALSE(watch.update(0x1000000u, 1.0f));  // outside the idle buttons
    EXPECT_TRUE(watch.update(0x10u, 1.0f));
    EXPECT_FALSE(watch.isIdle());
    EXPECT_FALSE(watch.update(0x10u, 1.0f));
}

s32 gEpisodeEndChoice = 1;
s32 episodeEndChoice() { return gEpisodeEndChoice; }

class EpisodeEndFlowTest : public ::testing::Test {
protected:
    void SetUp() override {
        mAreas.requestJump(&aGame::DTI);
        ASSERT_TRUE(endRunUntilTop(aGame::DTI, 10));
        result_screen::setChoiceQuery(&episodeEndChoice);
    }
    void TearDown() override { result_screen::setChoiceQuery(nullptr); }

    bool endRunUntilTop(const KzDTI& dti, int limit) {
        for (int i = 0; i < limit; ++i) {
            mAreas.move();
            const cArea* top = mAreas.getCurrentArea();
            if (top && top->mInit && top->getDTI() == &dti) return true;
        }
        return false;
    }
    // The states of the episode end until it asks for a jump; the frames
    // each state was current in `frames`.
    std::vector<s32> endStates(std::vector<int>* frames = nullptr) {
        auto* area = static_cast<cFlowManageArea*>(mAreas.getCurrentArea());
        std::vector<s32> seen{area->getStateManager().getStateNo()};
        for (int i = 0; i < 1000 && !mAreas.getRequestedArea(); ++i) {
            mAreas.move();
            if (mAreas.getRequestedArea() || mAreas.getCurrentArea() != area) break;
            const s32 state = area->getStateManager().getStateNo();
            if (state != seen.back()) seen.push_back(state);
            if (frames) {
                frames->resize(aEpisodeEnd::STATE_NUM);
                ++(*frames)[state];
            }
        }
        return seen;
    }
    cSystemData<game_systems::Game>& data() { return game_systems::sGameSystems::getInstance()->getData(); }
    cFlagsInterface* game() { return sGameFlags::getInstance()->getGameFlags(); }

    sGameArea mAreas;
};

TEST_F(EpisodeEndFlowTest, CampaignChoices) {
    data().getCurrentJumpData()->setCutId(0x92030300);
    struct Row {
        s32 choice;
        std::vector<s32> states;
        const KzDTI* next;
        bool returning;
    };
    // SwitchFlow (1) decides as it is entered, so no frame ends in it.
    const Row rows[] = {
        {1, {0, 2, 3, 7}, &aEpisodeTitle::DTI, true},
        // Saving is not allowed without a ready save file: straight on.
        {2, {0, 2, 3, 4, 7}, &aEpisodeTitle::DTI, true},
        {3, {0, 2, 3, 7}, &aQuenvarTitle::DTI, false},
        {0, {0, 2, 3, 7}, &aQuenvarTitle::DTI, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.choice);
        gEpisodeEndChoice = row.choice;
        mAreas.requestJump(&aEpisodeEnd::DTI);
        ASSERT_TRUE(endRunUntilTop(aEpisodeEnd::DTI, 10));
        EXPECT_EQ(aEpisodeEnd::getInstance(), mAreas.getCurrentArea());
        EXPECT_EQ(endStates(), row.states);
        EXPECT_EQ(mAreas.getRequestedArea(), row.next);
        EXPECT_EQ(game()->check(4), row.returning);
        ASSERT_TRUE(endRunUntilTop(*row.next, 10));
        EXPECT_EQ(aEpisodeEnd::getInstance(), nullptr);
    }
}

// After the final episode: the ending waits 2 s, the result 2 s more with
// no choice, then the end demo of the game leads to the staff roll and on to
// the title.
TEST_F(EpisodeEndFlowTest, FinalEpisodeEndsWithTheStaffRoll) {
    data().getCurrentJumpData()->setCutId(0x920c0302);
    gEpisodeEndChoice = 3;  // not asked
    mAreas.requestJump(&aEpisodeEnd::DTI);
    ASSERT_TRUE(endRunUntilTop(aEpisodeEnd::DTI, 10));
    std::vector<int> frames;
    EXPECT_EQ(endStates(&frames), (std::vector<s32>{0, 2, 3, 7}));
    EXPECT_NEAR(frames[aEpisodeEnd::STATE_PLAY_GUI], 120, 2);
    EXPECT_NEAR(frames[aEpisodeEnd::STATE_RESULT], 122, 3);
    EXPECT_EQ(mAreas.getRequestedArea(), &aEndDemo<aGame>::DTI);
    EXPECT_EQ(aEndDemoBase::mpNextArea, &aStaffRoll::DTI);
    ASSERT_TRUE(endRunUntilTop(aStaffRoll::DTI, 20));
    ASSERT_TRUE(endRunUntilTop(aQuenvarTitle::DTI, 600));
}

TEST_F(EpisodeEndFlowTest, CoopGoesThroughTheSaveToTheTitle) {
    data().setGameMode(game_systems::GAME_MODE_COOP);
    data().getCurrentJumpData()->setCutId(0x92030300);
    game()->on(aEpisodeEnd::LOSS_FLAG_A);
    mAreas.requestJump(&aEpisodeEnd::DTI);
    ASSERT_TRUE(endRunUntilTop(aEpisodeEnd::DTI, 10));
    // No partner: straight to the result; saving not allowed: no error
    // to show either.
    EXPECT_EQ(endStates(), (std::vector<s32>{0, 3, 4, 7}));
    EXPECT_EQ(mAreas.getRequestedArea(), &aQuenvarTitle::DTI);
    EXPECT_FALSE(game()->check(aEpisodeEnd::LOSS_FLAG_A));
    data().setGameMode(game_systems::GAME_MODE_CAMPAIGN);
}

// In co-op the area waits for the bag archive; one that fails does not
// hold it.
TEST(EpisodeEnd, FailedBagArchiveDoesNotHoldTheLoading) {
    char pattern[] = "/tmp/quenvar_episode_end_XXXXXX";
    const std::string root = mkdtemp(pattern);
    const std::string saved = getCurrentFolder();
    ASSERT_TRUE(setCurrentFolder(root.c_str()));
    {
        sGameSystemsHolder<game_systems::Game> holder;
        holder.getData().setGameMode(game_systems::GAME_MODE_COOP);
        auto* resources = new sResource;
        aEpisodeEnd area;
        // The first call requests it; the loader fails it on its own thread.
        ASSERT_TRUE(testsupport::waitUntil([&] { return area.load(); })) << "the missing archive held the area";
        EXPECT_EQ(area.getMyBagArchive(), nullptr);
        // The disposal, whose screen needs the same archive, is skipped and
        // the save follows.
        area.mInit = true;
        area.begin();
        cFlowStateManager& states = area.getStateManager();
        states.changeState(aEpisodeEnd::STATE_DISPOSE_MYBAG);
        ASSERT_TRUE(testsupport::waitUntil([&] {
            area.move();
            return states.getStateNo() != aEpisodeEnd::STATE_DISPOSE_MYBAG;
        })) << "the disposal waited on a failed archive";
        EXPECT_EQ(states.getStateNo(), aEpisodeEnd::STATE_SAVE_FLOW);
        area.unload();
        delete resources;
    }
    setCurrentFolder(saved.c_str());
    std::filesystem::remove_all(root);
}

}  // namespace
