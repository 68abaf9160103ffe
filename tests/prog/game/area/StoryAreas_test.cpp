#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/sPad.h"
#include "prog/game/area/aGame.h"
#include "prog/game/area/aQuenvarTitle.h"
#include "prog/game/area/quenvar/ResultScreen.h"
#include "prog/game/area/quenvar/aEpisodeTitle.h"
#include "prog/game/area/quenvar/aSceneResult.h"
#include "prog/game/area/sGameArea.h"
#include "prog/game/check_point/sCheckPoint.h"
#include "prog/game/game_systems/sGameFlags.h"
#include "prog/game/save/sSaveManager.h"
#include "prog/game/save/uSaveFlowHD.h"

namespace {

// The area system with the in-game area at its bottom, frames stepped by
// hand (one frame is a 60th of a second), and the flow's state changes
// recorded.
class StoryFlowTest : public ::testing::Test {
protected:
    void SetUp() override {
        mAreas.requestJump(&aGame::DTI);
        ASSERT_TRUE(storyRunUntilTop(aGame::DTI, 10));
        aEpisodeTitle::setSceneStarter(&StoryFlowTest::recordStart);
        sStarted.clear();
    }
    void TearDown() override {
        aEpisodeTitle::setSceneStarter(nullptr);
        result_screen::setChoiceQuery(nullptr);
    }

    bool storyRunUntilTop(const KzDTI& dti, int limit) {
        for (int i = 0; i < limit; ++i) {
            mAreas.move();
            if (storyIsTop(dti)) return true;
        }
        return false;
    }
    bool storyIsTop(const KzDTI& dti) const {
        const cArea* top = mAreas.getCurrentArea();
        return top && top->mInit && top->getDTI() == &dti;
    }
    // The states the top flow area passes through until it asks for a jump
    // or `limit` frames have run.
    std::vector<s32> storyStates(int limit) {
        auto* area = static_cast<cFlowManageArea*>(mAreas.getCurrentArea());
        std::vector<s32> seen{area->getStateManager().getStateNo()};
        for (int i = 0; i < limit && !mAreas.getRequestedArea(); ++i) {
            mAreas.move();
            if (mAreas.getRequestedArea() || mAreas.getCurrentArea() != area) break;
            const s32 state = area->getStateManager().getStateNo();
            if (state != seen.back()) seen.push_back(state);
        }
        return seen;
    }
    void setNextCut(u32 cut) {
        game_systems::sGameSystems::getInstance()->getData().getNextJumpData()->setCutId(static_cast<s32>(cut));
    }
    cFlagsInterface* game() { return sGameFlags::getInstance()->getGameFlags(); }

    struct Start {
        u32 scene;
        bool throughSave;
        bool operator==(const Start&) const = default;
    };
    static void recordStart(u32 scene, bool throughSave) { sStarted.push_back({scene, throughSave}); }
    static inline std::vector<Start> sStarted;

    sGameArea mAreas;
};

TEST(EpisodeTitle, DemoNames) {
    struct Row {
        u32 cut;
        bool continued;
        u32 location;
        const char* name;
    };
    const Row rows[] = {
        {0x92010200u, false, 0x91FF0000u, "11_095_0"},  // the first episode
        {0x92030100u, false, 0x91FF0000u, "31_010_0"},
        {0x920c0302u, false, 0x91FF0000u, "c1_010_0"},
        {0x92FF0000u, false, 0x91050100u, "01_010_0"},  // no next cut
        {0x92FF0000u, true, 0x91050100u, "51_010_0"},   // continued: the checkpoint's episode
        {0x92FF0000u, true, 0x91FF0000u, "01_010_0"},
    };
    for (const Row& row : rows) {
        char name[16];
        aEpisodeTitle::makeDemoName(row.cut, row.continued, row.location, name, sizeof(name));
        EXPECT_STREQ(name, row.name) << std::hex << row.cut;
    }
}

// A new game's first scene has no movie: logo, title, then the scene
// through the scene save while no checkpoint is held.
TEST_F(StoryFlowTest, FirstSceneShowsLogoAndTitleThenStartsThroughTheSave) {
    setNextCut(0x92010200u);
    for (bool checkpointHeld : {false, true}) {
        SCOPED_TRACE(checkpointHeld);
        sStarted.clear();
        sCheckPoint* checkPoint = sCheckPoint::peekInstance();
        ASSERT_NE(checkPoint, nullptr);
        checkPoint->getCurrentData().mLocation = checkpointHeld ? 0x91010200u : sCheckPoint::LOCATION_NONE;
        mAreas.requestJump(&aEpisodeTitle::DTI);
        ASSERT_TRUE(storyRunUntilTop(aEpisodeTitle::DTI, 10));
        EXPECT_EQ(storyStates(50), (std::vector<s32>{0, 1, 3, 4, 5}));
        EXPECT_EQ(sStarted, (std::vector<Start>{{0x91010200u, !checkpointHeld}}));
    }
}

// Another scene waits for its demo; without one that plays, 30 s or a skip
// input end the wait.
TEST_F(StoryFlowTest, MovieWaitEndsAtASkipInputOrAfterThirtySeconds) {
    sPad pad;
    setNextCut(0x92030100u);
    mAreas.requestJump(&aEpisodeTitle::DTI);
    ASSERT_TRUE(storyRunUntilTop(aEpisodeTitle::DTI, 10));
    cFlowStateManager& states = static_cast<aEpisodeTitle*>(mAreas.getCurrentArea())->getStateManager();
    for (int i = 0; i < 10 && states.getStateNo() != aEpisodeTitle::STATE_PLAY_MOVIE; ++i) mAreas.move();
    ASSERT_EQ(states.getStateNo(), aEpisodeTitle::STATE_PLAY_MOVIE);
    for (int i = 0; i < 100; ++i) mAreas.move();
    EXPECT_EQ(states.getStateNo(), aEpisodeTitle::STATE_PLAY_MOVIE);
    pad.getPad(0).Trg = 1u << 3;
    mAreas.move();
    pad.getPad(0).Trg = 0;
    EXPECT_EQ(states.getStateNo(), aEpisodeTitle::STATE_PLAY_LOGO_GUI);
    EXPECT_EQ(storyStates(10), (std::vector<s32>{3, 4, 5}));
    EXPECT_EQ(sStarted, (std::vector<Start>{{0x91030100u, false}}));

    // Untouched, the wait lasts 30 s.
    sStarted.clear();
    mAreas.requestJump(&aEpisodeTitle::DTI);
    ASSERT_TRUE(storyRunUntilTop(aEpisodeTitle::DTI, 10));
    cFlowStateManager& again = static_cast<aEpisodeTitle*>(mAreas.getCurrentArea())->getStateManager();
    int movieFrames = 0;
    for (int i = 0; i < 2000 && sStarted.empty(); ++i) {
        mAreas.move();
        if (again.getStateNo() == aEpisodeTitle::STATE_PLAY_MOVIE) ++movieFrames;
    }
    EXPECT_GE(movieFrames, 30 * 60);
    EXPECT_LE(movieFrames, 30 * 60 + 1);
}

// A continued game (Game flag 6) goes from the logo straight to the
// checkpoint, not to a scene; a running save flow holds the choice.
TEST_F(StoryFlowTest, ContinuedGameJumpsToTheCheckpointAfterASaveFlowEnds) {
    setNextCut(0x92FF0000u);
    game()->on(aEpisodeTitle::CONTINUE_GAME_FLAG);
    ASSERT_NE(sSaveManager::peekInstance(), nullptr);
    auto* busy = new uSaveFlowHD;
    uSaveFlowHD::TaskRecord task;
    task.proc = &uSaveFlowHD::procFinish;
    busy->pushBack(task);
    mAreas.requestJump(&aEpisodeTitle::DTI);
    ASSERT_TRUE(storyRunUntilTop(aEpisodeTitle::DTI, 10));
    EXPECT_EQ(storyStates(30), (std::vector<s32>{0, 1}));
    delete busy;
    EXPECT_EQ(storyStates(2000), (std::vector<s32>{1, 2, 3, 5}));
    EXPECT_FALSE(game()->check(aEpisodeTitle::CONTINUE_GAME_FLAG));
    EXPECT_TRUE(sStarted.empty());
}

// ---- scene result ------------------------------------------------------------------------------

TEST(SceneResult, LoadingFinishesOnTheFifthCall) {
    aSceneResult area;
    int calls = 1;
    while (!area.load() && calls < 20) ++calls;
    EXPECT_EQ(calls, 5);
    area.unload();
}

TEST(SceneResult, SettleWaitsForTheFrameTimeOrTheCounter) {
    // Settled at once when the frame is not shorter than the last one.
    f32 last = 0.0f;
    s32 counter = cSceneResultSaveState::SETTLE_FRAMES;
    EXPECT_TRUE(settleSaveScreen(&last, &counter, 1.0f, 16.0f));
    // Frames at the limit, then shrinking frames: the counter falls only
    // once the last frame was below the limit, and settles at 0.
    last = 16.0f;
    counter = 3;
    EXPECT_FALSE(settleSaveScreen(&last, &counter, 16.0f, 16.0f));
    f32 delta = 15.0f;
    int frames = 0;
    while (!settleSaveScreen(&last, &counter, delta, 16.0f) && frames < 10) {
        delta -= 1.0f;
        ++frames;
    }
    EXPECT_EQ(frames, 3);
    EXPECT_EQ(counter, 0);
}

s32 gSceneResultChoice = 1;
s32 sceneResultChoice() { return gSceneResultChoice; }

class tSceneResultNext : public cArea {
    KZ_DTI_DECLARE(tSceneResultNext)
public:
    KzDTI* getParentArea() override { return &aGame::DTI; }
};
KZ_DTI_DEFINE(tSceneResultNext, cArea, 0, KzDTI::FLAG_HIDDEN);

TEST_F(StoryFlowTest, SceneResultChoices) {
    result_screen::setChoiceQuery(&sceneResultChoice);
    struct Row {
        s32 choice;
        std::vector<s32> states;
        const KzDTI* next;
        bool returning;
    };
    const Row rows[] = {
        {1, {0, 1, 3}, &tSceneResultNext::DTI, true},
        {2, {0, 1, 2, 3}, &tSceneResultNext::DTI, true},
        {3, {0, 1, 3}, &aQuenvarTitle::DTI, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.choice);
        gSceneResultChoice = row.choice;
        game()->on(4);
        aSceneResult::setNextArea(&tSceneResultNext::DTI);
        mAreas.requestJump(&aSceneResult::DTI);
        ASSERT_TRUE(storyRunUntilTop(aSceneResult::DTI, 10));
        EXPECT_EQ(storyStates(30), row.states);
        EXPECT_EQ(mAreas.getRequestedArea(), row.next);
        EXPECT_EQ(game()->check(4), row.returning);
        ASSERT_TRUE(storyRunUntilTop(*row.next, 10));
    }
    // No choice yet: the result waits.
    gSceneResultChoice = 0;
    mAreas.requestJump(&aSceneResult::DTI);
    ASSERT_TRUE(storyRunUntilTop(aSceneResult::DTI, 10));
    EXPECT_EQ(storyStates(30), (std::vector<s32>{0, 1}));
}

TEST(SceneResult, MisuseStops) {
    EXPECT_DEATH(aSceneResult::setNextArea(nullptr), "nextArea");
}

TEST_F(StoryFlowTest, SceneResultInCoopStops) {
    aSceneResult::setNextArea(&tSceneResultNext::DTI);
    game_systems::sGameSystems::getInstance()->getData().setGameMode(game_systems::GAME_MODE_COOP);
    mAreas.requestJump(&aSceneResult::DTI);
    EXPECT_DEATH(storyRunUntilTop(aQuenvarTitle::DTI, 20), "isCoopMode\\(\\) == false");
    game_systems::sGameSystems::getInstance()->getData().setGameMode(game_systems::GAME_MODE_CAMPAIGN);
}

}  // namespace
