#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/sPad.h"
#include "prog/game/area/RelayAreas.h"
#include "prog/game/area/aGame.h"
#include "prog/game/area/aQuenvarLogo.h"
#include "prog/game/area/aQuenvarTitle.h"
#include "prog/game/area/aStaffRoll.h"
#include "prog/game/area/quenvar/aEndDemo.h"
#include "prog/game/area/quenvar/aStartContinue.h"
#include "prog/game/check_point/sCheckPoint.h"
#include "prog/game/save/cSaveProcBase.h"
#include "prog/game/save/sSaveManager.h"
#include "prog/game/area/sGameArea.h"
#include "prog/game/game_systems/sGameFlags.h"

namespace {

// An area system with the in-game area at its bottom; frames are stepped by
// hand (no main object: one frame is a 60th of a second).
class RelayFlowTest : public ::testing::Test {
protected:
    void SetUp() override {
        mAreas.requestJump(&aGame::DTI);
        ASSERT_TRUE(runUntilTop(aGame::DTI, 10));
    }

    // Frames until the top area is of the class and started; false after
    // `limit` frames.
    bool runUntilTop(const KzDTI& dti, int limit) {
        for (int i = 0; i < limit; ++i) {
            mAreas.move();
            if (isTop(dti)) return true;
        }
        return false;
    }
    bool isTop(const KzDTI& dti) const {
        const cArea* top = mAreas.getCurrentArea();
        return top && top->mInit && top->getDTI() == &dti;
    }
    template <class A>
    A* top() {
        return static_cast<A*>(mAreas.getCurrentArea());
    }
    cFlagsInterface* game() { return sGameFlags::getInstance()->getGameFlags(); }

    sGameArea mAreas;
};

// The thank-you screen: 2 s that no button skips, then a 10 s wait that a
// button of the skip mask ends at once; then the start screen.
TEST_F(RelayFlowTest, ThanksScreenLocksTwoSecondsThenAButtonEndsTheWait) {
    sPad pad;
    mAreas.requestJump(&aShowThanks::DTI);
    ASSERT_TRUE(runUntilTop(aShowThanks::DTI, 10));
    auto* thanks = top<aShowThanks>();
    ASSERT_NE(thanks, nullptr);
    // Pressing through the locked 2 s changes nothing.
    pad.getPad(0).Trg = sPad::PAD_RDOWN;
    for (int frame = 0; frame < 100; ++frame) {
        mAreas.move();
        ASSERT_LT(thanks->getStep(), 3) << frame;
    }
    pad.getPad(0).Trg = 0;
    // 2 s after the fade-in the wait begins.
    int frames = 0;
    while (thanks->getStep() != 2 && frames < 200) {
        mAreas.move();
        ++frames;
    }
    ASSERT_EQ(thanks->getStep(), 2);
    for (int frame = 0; frame < 30; ++frame) mAreas.move();
    EXPECT_EQ(thanks->getStep(), 2);
    // A button outside the mask does not end it; one inside does.
    pad.getPad(0).Trg = 0x10000000u;
    mAreas.move();
    EXPECT_EQ(thanks->getStep(), 2);
    pad.getPad(0).Trg = sPad::PAD_RDOWN;
    mAreas.move();
    EXPECT_EQ(thanks->getStep(), 3);
    pad.getPad(0).Trg = 0;
    EXPECT_TRUE(runUntilTop(aQuenvarLogo::DTI, 10));
}

TEST_F(RelayFlowTest, ThanksScreenWaitsTenSecondsWithoutInput) {
    mAreas.requestJump(&aShowThanks::DTI);
    ASSERT_TRUE(runUntilTop(aShowThanks::DTI, 10));
    // 2 s locked and 10 s of waiting, 60 frames each, and a few frames of
    // steps and jump.
    EXPECT_FALSE(runUntilTop(aQuenvarLogo::DTI, 12 * 60 - 5));
    EXPECT_TRUE(runUntilTop(aQuenvarLogo::DTI, 10));
}

TEST_F(RelayFlowTest, InvitationResultsLeadBackToTheTitle) {
    EXPECT_EQ(aInvite::stepOfGuideResult(7), 6);
    EXPECT_EQ(aInvite::stepOfGuideResult(4), 5);
    for (s32 joined : {1, 2, 3, 5, 6, 8, -1}) EXPECT_EQ(aInvite::stepOfGuideResult(joined), 4) << joined;
    EXPECT_EQ(aInvite::stepOfGuideResult(0), 3);

    // Without a guide manager no lobby was joined: back to the title with
    // Game flag 4 on.
    game()->off(4);
    mAreas.requestJump(&aInvite::DTI);
    ASSERT_TRUE(runUntilTop(aQuenvarTitle::DTI, 20));
    EXPECT_TRUE(game()->check(4));

    // A cancelled guide (7) returns with Game flag 4 off.
    mAreas.requestJump(&aInvite::DTI);
    ASSERT_TRUE(runUntilTop(aInvite::DTI, 10));
    top<aInvite>()->setStep(aInvite::stepOfGuideResult(7));
    ASSERT_TRUE(runUntilTop(aQuenvarTitle::DTI, 10));
    EXPECT_FALSE(game()->check(4));
}

// A scene save with no save manager has nothing to save and goes straight
// on to the stored next area, which its deletion forgets.
TEST_F(RelayFlowTest, SceneSaveGoesOnToItsNextArea) {
    aSceneSave::setNextArea(&aQuenvarTitle::DTI);
    mAreas.requestJump(&aSceneSave::DTI);
    ASSERT_TRUE(runUntilTop(aQuenvarTitle::DTI, 10));
    EXPECT_EQ(aSceneSave::getNextArea(), nullptr);
}

// A continue the checkpoint system refuses (nothing cached to restart from)
// is asked for again every frame rather than dropped.
TEST_F(RelayFlowTest, RefusedContinueIsTriedAgainEachFrame) {
    ASSERT_NE(sCheckPoint::peekInstance(), nullptr);
    ASSERT_NE(sSaveManager::peekInstance(), nullptr);
    mAreas.requestJump(&aStartContinue::DTI);
    ASSERT_TRUE(runUntilTop(aStartContinue::DTI, 10));
    const u32 before = save::getReportCount();
    for (int frame = 0; frame < 5; ++frame) mAreas.move();
    EXPECT_EQ(save::getReportCount() - before, 5u);
    EXPECT_STREQ(save::getLastReport(), "cacheSlot != -1");
    EXPECT_FALSE(top<aStartContinue>()->isStarted());
}

TEST_F(RelayFlowTest, StaffRollRunsItsStatesInOrderToTheTitle) {
    sPad pad;
    mAreas.requestJump(&aStaffRoll::DTI);
    ASSERT_TRUE(runUntilTop(aStaffRoll::DTI, 10));
    auto* roll = top<aStaffRoll>();
    EXPECT_EQ(roll->mInviteGuideState, 0);
    std::vector<s32> seen{roll->getStateManager().getStateNo()};
    int missionFrames = 0;
    for (int frame = 0; frame < 400 && isTop(aStaffRoll::DTI); ++frame) {
        mAreas.move();
        if (!isTop(aStaffRoll::DTI)) break;
        const s32 state = roll->getStateManager().getStateNo();
        if (state == aStaffRoll::STATE_MISSION) ++missionFrames;
        if (state != seen.back()) seen.push_back(state);
    }
    EXPECT_EQ(seen, (std::vector<s32>{0, 1, 2, 4, 5, 6, 3}));
    // Without input the mission pause lasts 1.0 s (sixty 60ths summed may
    // fall a hair short of it).
    EXPECT_GE(missionFrames, 60);
    EXPECT_LE(missionFrames, 61);
    ASSERT_TRUE(runUntilTop(aQuenvarTitle::DTI, 10));
    EXPECT_TRUE(game()->check(4));
}

TEST_F(RelayFlowTest, StaffRollMissionPauseEndsAtAButton) {
    sPad pad;
    mAreas.requestJump(&aStaffRoll::DTI);
    ASSERT_TRUE(runUntilTop(aStaffRoll::DTI, 10));
    cFlowStateManager& states = top<aStaffRoll>()->getStateManager();
    for (int frame = 0; frame < 300 && states.getStateNo() != aStaffRoll::STATE_MISSION; ++frame) mAreas.move();
    ASSERT_EQ(states.getStateNo(), aStaffRoll::STATE_MISSION);
    mAreas.move();
    EXPECT_EQ(states.getStateNo(), aStaffRoll::STATE_MISSION);
    pad.getPad(0).Trg = sPad::PAD_START;
    mAreas.move();
    EXPECT_EQ(states.getStateNo(), aStaffRoll::STATE_GUI);
}

// ---- end demos ---------------------------------------------------------------------------------

class tEndDemoCut : public cArea {
    KZ_DTI_DECLARE(tEndDemoCut)
};
KZ_DTI_DEFINE(tEndDemoCut, cArea, 0x920101F1u, KzDTI::FLAG_HIDDEN);

TEST(EndDemo, EndDemoAreaOfAnAreaId) {
    EXPECT_EQ(aEndDemoBase::getEndDemoArea(aGame::DTI.getID()), &aEndDemo<aGame>::DTI);
    EXPECT_EQ(aEndDemo<aGame>().getParentArea(), &aGame::DTI);
    for (u32 other : {0x92010100u, 0x920c0302u, 0x91FF0000u, 0u, aStaffRoll::DTI.getID()})
        EXPECT_EQ(aEndDemoBase::getEndDemoArea(other), nullptr) << std::hex << other;
}

// An end demo whose demo queue, FSM manager, sound and fade are played by
// the test.
class tEndDemoScripted : public aEndDemoBase {
    KZ_DTI_DECLARE(tEndDemoScripted)
public:
    KzDTI* getParentArea() override { return &aGame::DTI; }

    std::vector<Request> queue;
    bool running = false;
    s32 demoStep = 0;
    bool fading = true;
    std::vector<s32> playingVoices;
    std::vector<std::string> log;

protected:
    bool getCurrentRequest(Request* request) override {
        if (queue.empty()) return false;
        *request = queue.front();
        return true;
    }
    void nextRequest() override {
        if (!queue.empty()) queue.erase(queue.begin());
    }
    bool hasRequest() override { return !queue.empty(); }
    void startDemo(const char* name, s32) override {
        log.push_back(std::string("demo ") + name);
        running = true;
        demoStep = 0;
    }
    bool isDemoRunning() override { return running; }
    s32 getDemoStep() override { return demoStep; }
    bool isVoicePlaying(s32 voice) override {
        for (s32 v : playingVoices)
            if (v == voice) return true;
        return false;
    }
    void stopVoice(s32 voice) override {
        log.push_back("stop " + std::to_string(voice));
        std::erase(playingVoices, voice);
    }
    void playVoice(s32 voice) override { log.push_back("voice " + std::to_string(voice)); }
    void playBgm(s32 bgm) override { log.push_back("bgm " + std::to_string(bgm)); }
    bool isFadeRunning() override { return fading; }
    void clearFade() override {
        log.push_back("clear");
        fading = false;
    }
    void endFade(bool special) override { log.push_back(special ? "end special" : "end"); }
};
KZ_DTI_DEFINE(tEndDemoScripted, aEndDemoBase, 0, KzDTI::FLAG_HIDDEN);

TEST(EndDemo, QueuedDemosPlayBackToBackThenTheNextArea) {
    sGameArea areas;
    tEndDemoScripted demo;
    aEndDemoBase::mpNextArea = &tEndDemoCut::DTI;
    aEndDemoBase::Request first;
    first.name = "a";
    first.hasBgm = true;
    first.bgm = 64;
    first.bgmDelay = 0.5f;
    aEndDemoBase::Request second;
    second.name = "b";
    demo.queue = {first, second};
    demo.playingVoices = {125};
    ASSERT_TRUE(demo.load());
    demo.mInit = true;
    demo.begin();
    demo.move();
    EXPECT_EQ(demo.getStep(), 1);
    EXPECT_EQ(demo.getBgmId(), 64);
    EXPECT_EQ(demo.getStoppedVoice(), 125);  // 123 is not playing
    // Until the FSM manager reports the playing step, nothing counts down.
    demo.move();
    EXPECT_EQ(demo.getBgmDelay(), 0.5f);
    demo.demoStep = aEndDemoBase::DEMO_PLAYING_STEP;
    for (int frame = 0; frame < 29; ++frame) demo.move();
    EXPECT_EQ(demo.getBgmId(), 64);
    demo.move();  // 30 frames: 0.5 s
    EXPECT_EQ(demo.getBgmId(), -1);
    // The first demo ends: the second starts in the same frame with a fresh
    // fade countdown, which falls by frames while the fade runs (the first
    // demo had none left and cleared its fade at once).
    demo.running = false;
    demo.move();
    EXPECT_EQ(demo.getStep(), 1);
    EXPECT_EQ(demo.getFadeCountdown(), aEndDemoBase::FADE_COUNTDOWN);
    demo.fading = true;
    demo.demoStep = aEndDemoBase::DEMO_PLAYING_STEP;
    demo.move();
    EXPECT_EQ(demo.getFadeCountdown(), 1.0f);
    demo.move();
    demo.move();
    EXPECT_EQ(demo.getFadeCountdown(), 0.0f);
    // The last demo ends: the next area (a cut) is asked for and the
    // stopped voice resumes.
    demo.running = false;
    demo.move();
    EXPECT_EQ(demo.getStep(), 2);
    EXPECT_EQ(areas.getRequestedArea(), &tEndDemoCut::DTI);
    EXPECT_EQ(demo.log, (std::vector<std::string>{"stop 125", "demo a", "clear", "bgm 64", "demo b", "clear", "end", "voice 125"}));
    EXPECT_TRUE(sGameFlags::peekInstance() == nullptr ||
                sGameFlags::getInstance()->getEpisodeFlags()->check(9));
    demo.unload();
    EXPECT_EQ(aEndDemoBase::mpNextArea, nullptr);
}

TEST(EndDemo, StartingWithoutANextAreaStops) {
    tEndDemoScripted demo;
    aEndDemoBase::mpNextArea = nullptr;
    EXPECT_DEATH(demo.begin(), "null pointer\\(mpNextArea\\)");
}

}  // namespace
