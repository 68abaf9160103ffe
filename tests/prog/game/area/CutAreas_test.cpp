#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/app/sMain.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzStream.h"
#include "engine/network/sRemoteProcedure.h"
#include "engine/unit/sUnit.h"
#include "engine/unit/uCoord.h"
#include "prog/game/area/quenvar/aStartContinue.h"
#include "prog/game/area/aGame.h"
#include "prog/game/area/aQuenvarTitle.h"
#include "prog/game/area/cut/CutFlowStates.h"
#include "prog/game/area/cut/aCutBase.h"
#include "prog/game/area/cut/cCutRushState.h"
#include "prog/game/area/episode/aEpisodeBase.h"
#include "prog/game/area/sGameArea.h"
#include "prog/game/game_systems/sGameFlags.h"
#include "prog/game/game_systems/sGameSystemsHolder.h"
#include "prog/game/system/cCoopSyncData.h"

namespace {

TEST(CutAreas, ArchivePathsCarryTheCutNumbers) {
    char path[256];
    aCutBase::makeEventArchivePath(0x92100100u, false, path, sizeof(path));
    EXPECT_STREQ(path, "archive\\game\\scene\\101\\101_00\\101_00_event");
    aCutBase::makeEventArchivePath(0x920a020fu, true, path, sizeof(path));
    EXPECT_STREQ(path, "archive\\game\\scene_coop\\a2\\a2_0f\\a2_0f_event");
    aCutBase::makeEpisodeArchivePath(0x92100100u, path, sizeof(path));
    EXPECT_STREQ(path, "archive\\game\\episode\\101\\101_00\\101_00_episode");
}

// Every cut area is named from its id and stands above its scene's area.
TEST(CutAreas, HundredAndTenLeavesUnderTheirScenes) {
    u32 leaves = 0;
    for (u32 e = 1; e <= 0x10; ++e)
        for (u32 s = 1; s <= 3; ++s)
            for (u32 c = 0; c < 0x20; ++c) {
                const u32 id = 0x92000000u | e << 16 | s << 8 | c;
                KzDTI* dti = KzDTI::findById(id);
                if (!dti || !dti->isKindOf(&aCutBase::DTI)) continue;
                ++leaves;
                char name[16];
                std::snprintf(name, sizeof(name), "aCut%X%X%02X", e, s, c);
                EXPECT_STREQ(dti->getName(), name);
                auto* area = static_cast<aCutBase*>(dti->newInstance());
                ASSERT_NE(area, nullptr) << name;
                KzDTI* parent = area->getParentArea();
                ASSERT_NE(parent, nullptr) << name;
                EXPECT_TRUE(parent->isKindOf(&aEpisodeBase::DTI)) << name;
                EXPECT_EQ(parent->getID(), 0x91000000u | e << 16 | s << 8) << name;
                delete area;
            }
    EXPECT_EQ(leaves, 110u);
    aCut1100 cut;
    KzPropertyList list;
    cut.createProperty(&list);
    EXPECT_NE(list.findByName("mLoadProgress"), nullptr);
    const KzProperty* archives = list.findByName("mArchive");
    ASSERT_NE(archives, nullptr);
    EXPECT_EQ(archives->mType, KzProperty::TYPE_CLASSREF);
    EXPECT_EQ(archives->mCount, 2u);
    EXPECT_EQ(aCutA20F::DTI.getID(), 0x920A020Fu);
    EXPECT_EQ(aCut10101::DTI.getID(), 0x92100101u);
}

TEST(CutAreas, RenderToTextureSetsAndCollisionIds) {
    struct Row {
        s32 map, cut, set;
    };
    const Row rows[] = {{2, 1, 6},     {2, 0x14, -1}, {0, 0x14, 7}, {1, 0x13, 7}, {7, 9, 2}, {0, 1, 0},
                        {1, 0x0B, 1},  {7, 2, 3},     {0, 0x0D, 4}, {0, 0x10, 5}, {0, 3, -1}, {3, 1, -1}};
    for (const Row& row : rows) EXPECT_EQ(aCutBase::getRttSet(row.map, row.cut), row.set) << row.map << "/" << row.cut;
    EXPECT_EQ(aCutBase::collisionIdOf("stage\\s12\\1a3_coll"), 0x1a3);
    EXPECT_EQ(aCutBase::collisionIdOf("F0F"), 0xf0f);
    EXPECT_EQ(aCutBase::collisionIdOf("stage\\x12"), -1);
    EXPECT_EQ(aCutBase::collisionIdOf("1a"), -1);
    EXPECT_TRUE(aCutBase::takesTextureDetail("episode\\11_00_coop", true));
    EXPECT_FALSE(aCutBase::takesTextureDetail("episode\\11_00_coop", false));
    EXPECT_TRUE(aCutBase::takesTextureDetail("episode\\11_00", false));
    EXPECT_FALSE(aCutBase::takesTextureDetail("episode\\11_00", true));
}

cCutEndRequest cutRequest(s32 type, u32 flags = 0) {
    cCutEndRequest request;
    request.mType = type;
    request.mFlags = flags;
    return request;
}

// Restart over quit over continue over lost partner over scene end over
// next cut; a local next cut gives way to a co-op one.
TEST(CutAreas, RequestRanksAndTheQueueKeepsTheStrongest) {
    const s32 order[] = {cCutEndRequest::NEXT, cCutEndRequest::SCENE_END, cCutEndRequest::PARTNER_LOST,
                         cCutEndRequest::CONTINUE, cCutEndRequest::QUIT, cCutEndRequest::RESTART};
    for (u32 i = 0; i + 1 < 6; ++i) {
        EXPECT_TRUE(cCutEndRequest::ranksBelow(cutRequest(order[i]), cutRequest(order[i + 1]))) << order[i];
        EXPECT_FALSE(cCutEndRequest::ranksBelow(cutRequest(order[i + 1]), cutRequest(order[i]))) << order[i];
    }
    EXPECT_TRUE(cCutEndRequest::ranksBelow(cutRequest(1), cutRequest(1, cCutEndRequest::FLAG_COOP)));
    EXPECT_FALSE(cCutEndRequest::ranksBelow(cutRequest(1, cCutEndRequest::FLAG_COOP), cutRequest(1)));
    EXPECT_TRUE(cCutEndRequest::ranksBelow(cutRequest(9), cutRequest(1)));

    cCutEndQueue queue;
    EXPECT_EQ(queue.front().mType, 0);
    for (s32 type : {1, 4, 3, 5}) queue.push(cutRequest(type));
    queue.reduce();
    ASSERT_EQ(queue.getNum(), 1u);
    EXPECT_EQ(queue.front().mType, cCutEndRequest::RESTART);
    // A tie keeps the first.
    cCutEndRequest first = cutRequest(4);
    first.mCutNo = 7;
    queue.clear();
    queue.push(first);
    queue.push(cutRequest(4));
    queue.reduce();
    EXPECT_EQ(queue.front().mCutNo, 7);
    for (u32 i = 0; i < cCutEndQueue::CAPACITY; ++i) queue.push(cutRequest(1));
    EXPECT_FALSE(queue.push(cutRequest(1)));
}

TEST(CutAreas, PauseWorldLeavesTheKeptLinesAlone) {
    sUnit units(64);
    cut_flow::pauseWorld(true);
    const std::vector<u32> kept = {0, 1, 2, 3, 4, 7, 8, 10, 12, 15, 21, 22, 23, 24, 25, 26, 27, 29, 31, 33};
    for (u32 line = 0; line < sUnit::MOVE_LINE_MAX; ++line) {
        const bool isKept = std::find(kept.begin(), kept.end(), line) != kept.end();
        EXPECT_EQ(units.getLine(line)->isPaused(), !isKept) << line;
        EXPECT_EQ(units.getLine(line)->isDrawn(), isKept) << line;
    }
    cut_flow::pauseWorld(false);
    for (u32 line = 0; line < sUnit::MOVE_LINE_MAX; ++line) EXPECT_FALSE(units.getLine(line)->isPaused()) << line;
}

TEST(CutAreas, GameOverSlowsTheWorldAndDecaysTheVolumes) {
    f32 speed = 1.0f;
    speed = cCutBadEndState::slowDown(speed);
    EXPECT_FLOAT_EQ(speed, 0.9025f);
    speed = cCutBadEndState::slowDown(speed);
    EXPECT_NEAR(speed, 0.735f, 0.001f);
    speed = cCutBadEndState::slowDown(speed);
    EXPECT_FLOAT_EQ(speed, 0.5f);
    EXPECT_FLOAT_EQ(cCutBadEndState::slowDown(speed), 0.5f);

    sMain main;
    cCutBadEndState::setGlobalSpeed(0.5f);
    EXPECT_FLOAT_EQ(main.mGlobalSpeed, 0.5f);
    cCutBadEndState::setGlobalSpeed(1.0f);

    f32 volume = 0.3f;
    int frames = 0;
    while (volume > 0.0f && frames < 1000) {
        volume = cCutBadEndState::decayVolume(volume);
        ++frames;
    }
    EXPECT_EQ(volume, 0.0f);
    EXPECT_GT(frames, 280);
    EXPECT_LT(frames, 320);
}

TEST(CutAreas, DisconnectMessagesByError) {
    struct Row {
        s32 error;
        bool coop;
        s32 message;
    };
    const Row rows[] = {{4352, false, 213}, {4352, true, 213}, {256, true, 248}, {272, true, 248}, {257, true, 245},
                        {258, true, 245},   {260, true, 212},  {999, true, 212}, {8, true, -1},    {256, false, -1}};
    for (const Row& row : rows)
        EXPECT_EQ(cCutDisconnectState::messageFor(row.error, row.coop), row.message) << row.error;
    cCutDisconnectState state;
    EXPECT_FALSE(state.setup(0, 1));
    EXPECT_TRUE(state.setup(256, 2));
    EXPECT_EQ(state.mFlags & 1u, 1u);
}

// ---- A cut stacked over its scene -------------------------------------------------------------

class CutFlowTest : public ::testing::Test {
protected:
    void SetUp() override {
        mAreas.requestJump(&aGame::DTI);
        for (int i = 0; i < 10; ++i) mAreas.move();
    }
    void TearDown() override { cut_flow::setCoopLink(nullptr); }

    // Jumps to the cut and runs until its start state has begun.
    aCutBase* enterCut(KzDTI* cut) {
        mAreas.requestJump(cut);
        for (int i = 0; i < 40; ++i) {
            mAreas.move();
            cArea* top = mAreas.getCurrentArea();
            if (top && top->getDTI() == cut && top->mInit &&
                static_cast<aCutBase*>(top)->getStateManager().getStateNo() >= cut_flow::STATE_START)
                return static_cast<aCutBase*>(top);
        }
        return nullptr;
    }
    s32 stateOf(aCutBase* cut) { return cut->getStateManager().getStateNo(); }
    template <class T>
    T* state(aCutBase* cut, s32 n) {
        return static_cast<T*>(cut->getStateManager().getState(n));
    }
    // Moves until the cut's flow is in `target` (at most `limit` frames);
    // answers the frames it took, -1 when it never got there.
    int runUntil(aCutBase* cut, s32 target, int limit) {
        for (int i = 1; i <= limit; ++i) {
            mAreas.move();
            if (mAreas.getCurrentArea() != cut) return -1;
            if (stateOf(cut) == target) return i;
        }
        return -1;
    }
    cFlagsInterface* flags(cFlagsInterface* (sGameFlags::*kind)() const) {
        return (sGameFlags::getInstance()->*kind)();
    }
    cSystemData<game_systems::Game>& gameData() { return game_systems::sGameSystems::getInstance()->getData(); }

    sUnit mUnits{64};
    sGameArea mAreas;
};

TEST_F(CutFlowTest, CampaignCutLoadsOverItsSceneAndWaitsTwentySecondsForTheArrangement) {
    aCutBase* cut = enterCut(&aCut1100::DTI);
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->getLoadProgress(), aCutBase::LOAD_DONE);
    EXPECT_NE(cut->getCutSystems(), nullptr);
    EXPECT_EQ(mAreas.getArea(1)->getDTI(), &aEpisode11::DTI);
    EXPECT_EQ(static_cast<u32>(gameData().getCurrentJumpData()->getCutId()), 0x92010100u);
    EXPECT_TRUE(flags(&sGameFlags::getCutFlags)->check(cut_flow::CUT_INIT_DONE));
    // Its three sound zone units on the Navi line.
    KzArray* zones = mUnits.getUnitGroup(cut_flow::GROUP_SOUND_ZONE);
    ASSERT_NE(zones, nullptr);
    ASSERT_EQ(zones->mLength, aCutBase::SOUND_ZONE_NUM);
    for (u32 i = 0; i < zones->mLength; ++i)
        EXPECT_EQ(static_cast<cUnit*>(zones->mpArray[i])->getMoveLine(), cut_flow::LINE_NAVI);
    auto* start = state<cCutStartState>(cut, cut_flow::STATE_START);
    int frames = 0;
    while (start->mPhase != 3 && frames < 100) {
        mAreas.move();
        ++frames;
    }
    ASSERT_EQ(start->mPhase, 3);
    EXPECT_TRUE(flags(&sGameFlags::getPlayerFlags)->check(0));  // frozen
    // Twenty seconds at a 60th of a second a frame.
    for (int i = 0; i < 1190; ++i) mAreas.move();
    EXPECT_EQ(start->mPhase, 3);
    EXPECT_EQ(runUntil(cut, cut_flow::STATE_MAIN, 40) > 0, true);
    EXPECT_TRUE(flags(&sGameFlags::getCutFlags)->check(cut_flow::CUT_START_DONE));
    EXPECT_FALSE(flags(&sGameFlags::getPlayerFlags)->check(0));
}

TEST_F(CutFlowTest, CutFlagTenEndsTheArrangementWaitAndAnEndedCutGoesToTheNextCut) {
    aCutBase* cut = enterCut(&aCut2100::DTI);
    ASSERT_NE(cut, nullptr);
    flags(&sGameFlags::getCutFlags)->on(cut_flow::CUT_ARRANGE_READY);
    ASSERT_GT(runUntil(cut, cut_flow::STATE_MAIN, 60), 0);
    // An event script ends the cut towards aCut2101.
    gameData().getNextJumpData()->setCutId(static_cast<s32>(aCut2101::DTI.getID()));
    flags(&sGameFlags::getCutFlags)->on(cut_flow::CUT_ENDING);
    ASSERT_GT(runUntil(cut, cut_flow::STATE_END, 5), 0);
    ASSERT_GT(runUntil(cut, cut_flow::STATE_FINAL, 10), 0);
    // The old cut's units die (the unit system moves) and the next cut
    // starts without the old end flag.
    aCutBase* next = nullptr;
    for (int i = 0; i < 200 && !next; ++i) {
        mUnits.move();
        mAreas.move();
        cArea* top = mAreas.getCurrentArea();
        if (top && top->getDTI() == &aCut2101::DTI && top->mInit) next = static_cast<aCutBase*>(top);
    }
    ASSERT_NE(next, nullptr);
    flags(&sGameFlags::getCutFlags)->on(cut_flow::CUT_ARRANGE_READY);
    ASSERT_GT(runUntil(next, cut_flow::STATE_MAIN, 100), 0);
    for (int i = 0; i < 5; ++i) mAreas.move();
    EXPECT_EQ(stateOf(next), cut_flow::STATE_MAIN);
}

// A next cut that names no area must not leave the final state stuck.
TEST_F(CutFlowTest, NextCutNamingNoAreaIsDroppedAndPlayGoesOn) {
    aCutBase* cut = enterCut(&aCut2100::DTI);
    ASSERT_NE(cut, nullptr);
    flags(&sGameFlags::getCutFlags)->on(cut_flow::CUT_ARRANGE_READY);
    ASSERT_GT(runUntil(cut, cut_flow::STATE_MAIN, 60), 0);
    gameData().getNextJumpData()->setCutId(static_cast<s32>(0x9201017Fu));
    flags(&sGameFlags::getCutFlags)->on(cut_flow::CUT_ENDING);
    ASSERT_GT(runUntil(cut, cut_flow::STATE_FINAL, 10), 0);
    EXPECT_GT(runUntil(cut, cut_flow::STATE_MAIN, 10), 0);
    EXPECT_EQ(mAreas.getRequestedArea(), nullptr);
    EXPECT_FALSE(flags(&sGameFlags::getCutFlags)->check(cut_flow::CUT_ENDING));
    for (int i = 0; i < 5; ++i) mAreas.move();
    EXPECT_EQ(stateOf(cut), cut_flow::STATE_MAIN);
}

// A quit with Episode flag 10 shows its message, waits 150 frames after the
// settle frame, then lands in the title.
TEST_F(CutFlowTest, QuitWithAMessageWaitsAndGoesToTheTitle) {
    sMain main;
    aCutBase* cut = enterCut(&aCut2100::DTI);
    ASSERT_NE(cut, nullptr);
    flags(&sGameFlags::getCutFlags)->on(cut_flow::CUT_ARRANGE_READY);
    ASSERT_GT(runUntil(cut, cut_flow::STATE_MAIN, 100), 0);
    flags(&sGameFlags::getEpisodeFlags)->on(10);
    cut_flow::raiseCutEnd(&cut->getStateManager(), cutRequest(cCutEndRequest::QUIT));
    ASSERT_GT(runUntil(cut, cut_flow::STATE_DISP_MESSAGE, 3), 0);
    auto* message = state<cCutDispMessageState>(cut, cut_flow::STATE_DISP_MESSAGE);
    while (message->mPhase != 4) mAreas.move();
    EXPECT_EQ(message->mMessage, 240);
    for (int i = 0; i < cCutDispMessageState::WAIT_FRAMES; ++i) mAreas.move();
    EXPECT_EQ(message->mPhase, 4);
    ASSERT_GT(runUntil(cut, cut_flow::STATE_FINAL, 4), 0);
    bool titled = false;
    for (int i = 0; i < 10 && !titled; ++i) {
        mAreas.move();
        titled = mAreas.getRequestedArea() == &aQuenvarTitle::DTI;
    }
    EXPECT_TRUE(titled);
}

// The session as the tests want it.
class tCutLink : public cCutCoopLink {
public:
    cCoopSyncData* getSyncData() override { return mpSync; }
    bool isInSession() override { return mSession; }
    bool isHost() override { return mHost; }
    bool isCoopPlay() override { return mSession; }
    s32 getPlayMode() override { return 1; }
    s32 getSelfMemberNo() override { return mMember; }
    s32 getMemberNum() override { return mSession ? 2 : 0; }
    void send(u32 kind) override {
        mSent.push_back(kind);
        if (mpSync) mpSync->noteSent(kind);
    }
    cCoopSyncData* mpSync = nullptr;
    bool mSession = false;
    bool mHost = false;
    s32 mMember = -1;
    std::vector<u32> mSent;
};

TEST_F(CutFlowTest, StartRoutesOfHostAndJoiningPlayerAndLoadRoomStart) {
    struct Row {
        const char* name;
        bool loadRoom;
        s32 member;
        std::vector<s32> route;
    };
    const Row rows[] = {
        {"host, no session", false, -1, {0, 1, 3, 4, 6, 7, 8, 9}},
        {"joining player", false, 1, {0, 1, 2, 3, 5, 6, 7, 8, 9}},
        {"load room", true, -1, {0, 1, 3, 4, 6, 7, 8, 9}},
    };
    for (const Row& row : rows) {
        tCutLink link;
        link.mMember = row.member;
        cut_flow::setCoopLink(&link);
        aCutBase* cut = enterCut(&aCut2100::DTI);
        ASSERT_NE(cut, nullptr) << row.name;
        flags(&sGameFlags::getEpisodeFlags)->on(4);
        flags(&sGameFlags::getCutFlags)->on(cut_flow::CUT_ARRANGE_READY);
        if (row.loadRoom) flags(&sGameFlags::getLoadRoomFlags)->on(0);
        auto* start = state<cCutStartState>(cut, cut_flow::STATE_START);
        std::vector<s32> route = {start->mPhase};
        bool frozen = false;
        for (int i = 0; i < 100 && stateOf(cut) == cut_flow::STATE_START; ++i) {
            mAreas.move();
            frozen = frozen || flags(&sGameFlags::getPlayerFlags)->check(0);
            if (start->mPhase != route.back() && start->mPhase != 10) route.push_back(start->mPhase);
        }
        EXPECT_EQ(route, row.route) << row.name;
        EXPECT_EQ(stateOf(cut), cut_flow::STATE_MAIN) << row.name;
        EXPECT_EQ(frozen, !row.loadRoom) << row.name;
        EXPECT_FALSE(flags(&sGameFlags::getEpisodeFlags)->check(4)) << row.name;
        const bool sentArrange =
            std::find(link.mSent.begin(), link.mSent.end(), cut_flow::KIND_ARRANGE_END) != link.mSent.end();
        EXPECT_TRUE(sentArrange) << row.name;
        cut_flow::setCoopLink(nullptr);
        flags(&sGameFlags::getLoadRoomFlags)->clear();
        mAreas.requestJump(&aGame::DTI);
        for (int i = 0; i < 10; ++i) mAreas.move();
    }
}

// A co-op next cut waits for one of the two halves of its handshake; the
// partner's request is taken over whole: the next jump, the load room and
// the co-op bit.
TEST_F(CutFlowTest, PartnersNextCutIsTakenOverByBoth) {
    u32 syncActive = 1;
    cCoopSyncData sync(&syncActive);
    tCutLink link;
    link.mpSync = &sync;
    link.mSession = true;
    link.mMember = 1;
    cut_flow::setCoopLink(&link);
    aCutBase* cut = enterCut(&aCut2100::DTI);
    ASSERT_NE(cut, nullptr);
    flags(&sGameFlags::getCutFlags)->on(cut_flow::CUT_ARRANGE_READY);
    ASSERT_GT(runUntil(cut, cut_flow::STATE_MAIN, 100), 0);
    cCutEndQueue& queue = cut_flow::pendingQueue(&cut->getStateManager());
    cCutEndRequest request =
        cutRequest(cCutEndRequest::NEXT, cCutEndRequest::FLAG_COOP | cCutEndRequest::FLAG_LOAD_ROOM);
    request.mCutNo = 1;
    request.mStageNo = 3;
    request.mPointNo = 4;
    queue.push(request);
    for (int i = 0; i < 5; ++i) mAreas.move();
    EXPECT_EQ(stateOf(cut), cut_flow::STATE_MAIN);  // neither half yet
    sync.noteReceived(cut_flow::KIND_CUT_END);
    sync.noteAnswered(cut_flow::KIND_CUT_END);
    ASSERT_GT(runUntil(cut, cut_flow::STATE_END, 2), 0);
    const cAreaJumpData* next = gameData().getNextJumpData();
    EXPECT_EQ(static_cast<u32>(next->getCutId()), aCut2101::DTI.getID());
    EXPECT_EQ(next->getStageNo(), 3);
    EXPECT_EQ(next->getPointNo(), 4);
    EXPECT_TRUE(flags(&sGameFlags::getLoadRoomFlags)->check(0));
    EXPECT_TRUE(flags(&sGameFlags::getEpisodeFlags)->check(4));
    EXPECT_EQ(sync.getReceived(cut_flow::KIND_CUT_END), 0);
    EXPECT_EQ(sGameSystemsHolder<game_systems::Episode>::getInstance()->getData().mCoopCutRequest, 1);
}

// Players standing on player 0 after the placing are raised 50 a place,
// unless Episode flag 5 keeps every player where it is.
class CutPlacingTest : public CutFlowTest {
protected:
    void place(bool keep) {
        std::vector<uCoord*> players;
        for (u32 i = 0; i < 3; ++i) {
            auto* player = new uCoord;
            player->mPos = KzVector3(5.0f, 6.0f, 7.0f + static_cast<f32>(i), 0.0f);
            mUnits.addUnit(cut_flow::LINE_PLAYER, player, 0);
            mUnits.addUnitGroup(player, cut_flow::GROUP_PLAYER);
            players.push_back(player);
        }
        // A continued game keeps the scene's flags when its area is made.
        flags(&sGameFlags::getCommonFlags)->on(1);
        flags(&sGameFlags::getEpisodeFlags)->set(5, keep);
        ASSERT_NE(enterCut(&aCut2100::DTI), nullptr);
        for (u32 i = 0; i < 3; ++i) {
            const KzVector3& pos = players[i]->mPos;
            if (keep) {
                EXPECT_EQ(pos.z, 7.0f + static_cast<f32>(i));
            } else {
                EXPECT_EQ(pos.x, 0.0f);
                EXPECT_EQ(pos.y, 0.0f);
                EXPECT_EQ(pos.z, 50.0f * static_cast<f32>(i));
            }
            EXPECT_TRUE(players[i]->getFlags() & cUnit::FLAG_MOVE);
        }
        flags(&sGameFlags::getCommonFlags)->off(1);
    }
};

TEST_F(CutPlacingTest, PlayersOnTopOfEachOtherAreRaised) { place(false); }
TEST_F(CutPlacingTest, EpisodeFlagFiveKeepsThePlayersWhereTheyAre) { place(true); }

// A campaign game over slows the world, and a continue goes back to the
// checkpoint through the continue relay with every volume restored.
TEST_F(CutFlowTest, CampaignGameOverContinuesFromTheCheckpoint) {
    sMain main;
    aCutBase* cut = enterCut(&aCut2100::DTI);
    ASSERT_NE(cut, nullptr);
    flags(&sGameFlags::getCutFlags)->on(cut_flow::CUT_ARRANGE_READY);
    ASSERT_GT(runUntil(cut, cut_flow::STATE_MAIN, 100), 0);
    auto* param = static_cast<cCutFlowStateParam*>(cut->getStateManager().getParam());
    flags(&sGameFlags::getCutFlags)->on(cut_flow::CUT_CONTINUE);
    flags(&sGameFlags::getCutFlags)->on(cut_flow::CUT_ENDING);
    ASSERT_GT(runUntil(cut, cut_flow::STATE_BAD_END, 5), 0);
    EXPECT_TRUE(flags(&sGameFlags::getPlayerFlags)->check(0));
    ASSERT_GT(runUntil(cut, cut_flow::STATE_FINAL, 20), 0);
    EXPECT_EQ(main.mGlobalSpeed, 1.0f);
    EXPECT_EQ(param->mContinueChoice, 1);
    // Continuing clears the scene's flags.
    EXPECT_FALSE(flags(&sGameFlags::getCutFlags)->check(cut_flow::CUT_CONTINUE));
    bool relayed = false;
    for (int i = 0; i < 10 && !relayed; ++i) {
        mAreas.move();
        relayed = mAreas.getRequestedArea() == &aStartContinue::DTI;
    }
    EXPECT_TRUE(relayed);
    EXPECT_TRUE(aStartContinue::getContinueKind());
    EXPECT_TRUE(flags(&sGameFlags::getCommonFlags)->check(3));
}

// A broken co-op session shows its reason and quits into the scene's area;
// a partner that simply left shows nothing and ends at once.
class tBrokenLink : public tCutLink {
public:
    bool isCoopPlay() override { return true; }
    s32 getMemberNum() override { return mBroken ? 1 : 2; }
    s32 getErrorCode() override { return mBroken ? mError : 0; }
    void leaveSession(s32) override { ++mLeft; }
    bool mBroken = false;
    s32 mError = 0;
    s32 mLeft = 0;
};

class CutSessionTest : public CutFlowTest {
protected:
    void breakSession(s32 error, s32 message, bool flag10) {
        tBrokenLink link;
        link.mMember = 1;
        link.mSession = true;
        link.mError = error;
        cut_flow::setCoopLink(&link);
        gameData().setGameMode(game_systems::GAME_MODE_COOP);
        aCutBase* cut = enterCut(&aCut2100::DTI);
        ASSERT_NE(cut, nullptr);
        ASSERT_GT(runUntil(cut, cut_flow::STATE_MAIN, 100), 0);
        link.mBroken = true;
        ASSERT_GT(runUntil(cut, cut_flow::STATE_DISCONNECT, 3), 0);
        auto* disconnect = state<cCutDisconnectState>(cut, cut_flow::STATE_DISCONNECT);
        EXPECT_EQ(cut_flow::pendingQueue(&cut->getStateManager()).front().mType, cCutEndRequest::QUIT);
        ASSERT_GT(runUntil(cut, cut_flow::STATE_FINAL, 10), 0);
        EXPECT_EQ(disconnect->mMessage, message);
        EXPECT_EQ(flags(&sGameFlags::getGameFlags)->check(10), flag10);
        EXPECT_EQ(link.mLeft, error == 0 ? 1 : 0);
        bool landed = false;
        for (int i = 0; i < 10 && !landed; ++i) {
            mAreas.move();
            landed =
                mAreas.getRequestedArea() == &aEpisode21::DTI || mAreas.getCurrentArea()->getDTI() == &aEpisode21::DTI;
        }
        EXPECT_TRUE(landed);
        EXPECT_TRUE(flags(&sGameFlags::getGameFlags)->check(7));
        EXPECT_TRUE(flags(&sGameFlags::getEpisodeFlags)->check(2));
        cut_flow::setCoopLink(nullptr);
    }
};

TEST_F(CutSessionTest, ClosedSessionShowsItsMessage) { breakSession(256, 248, true); }
TEST_F(CutSessionTest, PartnerGoneEndsAtOnce) { breakSession(0, -1, false); }
TEST_F(CutSessionTest, OtherFailureShowsTheGeneralMessage) { breakSession(999, 212, false); }

// ---- The rush ---------------------------------------------------------------------------------

class tRushEnemy : public cUnit {
    KZ_DTI_DECLARE(tRushEnemy)
public:
    u32 mSerial = 0;
    bool mDown = false;
};
KZ_DTI_DEFINE(tRushEnemy, cUnit, 0x80037FF0u, KzDTI::FLAG_HIDDEN);

class tRushHooks : public cCutRushState::cHooks {
public:
    cUnit* findMarker(cUnit* enemy) override { return &mMarker; }
    u32 getSerial(cUnit* enemy) override { return static_cast<tRushEnemy*>(enemy)->mSerial; }
    bool isDown(cUnit* enemy) override { return static_cast<tRushEnemy*>(enemy)->mDown; }
    s32 getWaveCount() override { return 1; }
    cUnit mMarker;
};

class CutRushTest : public CutFlowTest {
protected:
    void SetUp() override {
        CutFlowTest::SetUp();
        mMarker = &mHooks.mMarker;
        mMarker->setState(cUnit::STATE_ACTIVE);
        cCutRushState::setHooks(&mHooks);
    }
    void TearDown() override {
        cCutRushState::setHooks(nullptr);
        CutFlowTest::TearDown();
    }
    // Five dormant enemies on the enemy line.
    void addEnemies() {
        for (u32 i = 0; i < 5; ++i) {
            auto* enemy = new tRushEnemy;
            enemy->mSerial = i + 1;
            sUnit::getInstance()->addUnit(cut_flow::LINE_ENEMY, enemy, 0);
            enemy->setState(cUnit::STATE_ACTIVE);
            enemy->setFlagBits(cUnit::FLAG_MOVE | cUnit::FLAG_DRAW, false);
            mEnemies.push_back(enemy);
        }
    }
    u32 awake() const {
        u32 n = 0;
        for (const tRushEnemy* enemy : mEnemies) n += (enemy->getFlags() & cUnit::FLAG_MOVE) ? 1 : 0;
        return n;
    }
    // A co-op cut in its main state with the rush asked for.
    cCutRushState* startRush() {
        gameData().setGameMode(game_systems::GAME_MODE_COOP);
        aCutBase* cut = enterCut(&aCut2100::DTI);
        if (!cut) return nullptr;
        if (runUntil(cut, cut_flow::STATE_MAIN, 100) <= 0) return nullptr;
        mpCut = cut;
        flags(&sGameFlags::getCutFlags)->on(cut_flow::CUT_RUSH_REQUEST);
        if (runUntil(cut, cut_flow::STATE_RUSH, 3) <= 0) return nullptr;
        auto* rush = state<cCutRushState>(cut, cut_flow::STATE_RUSH);
        while (rush->mPhase != 13) mAreas.move();
        return rush;
    }

    tRushHooks mHooks;
    cUnit* mMarker = nullptr;
    std::vector<tRushEnemy*> mEnemies;
    aCutBase* mpCut = nullptr;
};

TEST_F(CutRushTest, TheJoiningSideWakesOneEnemyEverySevenSeconds) {
    cCutRushState* rush = startRush();
    ASSERT_NE(rush, nullptr);
    addEnemies();
    int frames = 0;
    while (rush->mPhase == 13 && frames < 5000) {
        mAreas.move();
        ++frames;
    }
    // Five wakes at 7, 14 ... 35 seconds, none left at 42.
    EXPECT_EQ(awake(), 5u);
    EXPECT_NEAR(frames, 42 * 60, 2);
    EXPECT_EQ(rush->mPhase, 14);
    // Not done while one enemy still stands.
    for (tRushEnemy* enemy : mEnemies) enemy->mDown = enemy != mEnemies.back();
    for (int i = 0; i < 5; ++i) mAreas.move();
    EXPECT_EQ(rush->mPhase, 14);
    mEnemies.back()->mDown = true;
    mAreas.move();
    EXPECT_EQ(rush->mPhase, 16);
    EXPECT_TRUE(flags(&sGameFlags::getCutFlags)->check(cut_flow::CUT_RUSH_OVER));
    EXPECT_FALSE(flags(&sGameFlags::getPlayerFlags)->check(0));
    for (int i = 0; i < 5; ++i) mAreas.move();
    EXPECT_EQ(stateOf(mpCut), cut_flow::STATE_RUSH);
}

// A host without a partner would wait for names that never come; it
// chooses itself instead.
TEST_F(CutRushTest, AHostWithoutASessionWakesItsOwnEnemies) {
    tCutLink link;
    link.mHost = true;
    link.mMember = 0;
    cut_flow::setCoopLink(&link);
    cCutRushState* rush = startRush();
    ASSERT_NE(rush, nullptr);
    addEnemies();
    for (int i = 0; i < 7 * 60 + 2; ++i) mAreas.move();
    EXPECT_EQ(awake(), 1u);
    EXPECT_EQ(rush->mPhase, 13);
}

TEST_F(CutRushTest, TheHostWakesOnlyTheEnemiesItIsNamed) {
    tCutLink link;
    link.mHost = true;
    link.mSession = true;
    link.mMember = 0;
    cut_flow::setCoopLink(&link);
    cCutRushState* rush = startRush();
    ASSERT_NE(rush, nullptr);
    addEnemies();
    int frames = 0;
    while (rush->mPhase == 13 && frames < 1000) {
        mAreas.move();
        ++frames;
    }
    EXPECT_NEAR(frames, 7 * 60, 2);
    EXPECT_EQ(awake(), 0u);
    cCutRushState::cNetSyncData::cActivateEnemySyncData named;
    named.mSerial = 3;
    EXPECT_TRUE(rush->handleMessage(&named, 1));
    EXPECT_EQ(awake(), 1u);
    EXPECT_TRUE(mEnemies[2]->getFlags() & cUnit::FLAG_MOVE);
    named.mSerial = 0;  // a short message reads serial 0: ignored
    EXPECT_TRUE(rush->handleMessage(&named, 1));
    EXPECT_EQ(awake(), 1u);
}

TEST(CutRush, ProcedureAndMessages) {
    sRemoteProcedure system;
    system.reserveIds(-1001);  // as the main object does
    cCutRushState rush;
    EXPECT_EQ(rush.mProcedure.mID, cCutRushState::PROCEDURE_ID);
    EXPECT_STREQ(rush.mProcedure.mGroup.c_str(), "");
    EXPECT_EQ(system.findProcedure(cCutRushState::PROCEDURE_ID), &rush.mProcedure);

    using Activate = cCutRushState::cNetSyncData::cActivateEnemySyncData;
    Activate message;
    EXPECT_EQ(message.mAttribute, cRemoteCall::ATTR_DELTA);
    message.mSerial = 0xA1B2C3D4u;
    u8 buffer[64];
    KzMemoryStream out(buffer, sizeof(buffer), KzMemoryStream::MODE_WRITE);
    ASSERT_TRUE(cRemoteCall::writeMessage(&out, &message));
    KzMemoryStream in(buffer, out.tell(), KzMemoryStream::MODE_READ);
    cRemoteCall* copy = cRemoteCall::readMessage(&in);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->getDTI(), &Activate::DTI);
    EXPECT_EQ(static_cast<Activate*>(copy)->mSerial, 0xA1B2C3D4u);
    delete copy;
    // Its own body: one u32, and a short one reads 0.
    u8 own[16] = {};
    KzMemoryStream ownOut(own, sizeof(own), KzMemoryStream::MODE_WRITE);
    message.write(&ownOut);
    EXPECT_EQ(ownOut.tell(), 4u);
    Activate read;
    KzMemoryStream ownIn(own, 4, KzMemoryStream::MODE_READ);
    read.read(&ownIn);
    EXPECT_EQ(read.mSerial, 0xA1B2C3D4u);
    KzMemoryStream shortIn(own, 2, KzMemoryStream::MODE_READ);
    read.read(&shortIn);
    EXPECT_EQ(read.mSerial, 0u);

    // Member bits: 0 to 31 only; other classes go to the base.
    cCutRushState::cNetSyncData::cLoadArrangeSyncData loaded;
    cCutRushState::cNetSyncData::cSetArrangeSyncData placed;
    EXPECT_TRUE(rush.handleMessage(&loaded, 1));
    EXPECT_TRUE(rush.handleMessage(&loaded, 31));
    EXPECT_TRUE(rush.handleMessage(&loaded, 32));
    EXPECT_TRUE(rush.handleMessage(&placed, -1));
    EXPECT_EQ(rush.mLoadedMembers, 0x80000002u);
    EXPECT_EQ(rush.mPlacedMembers, 0u);
    cRemoteCall other;
    EXPECT_FALSE(rush.handleMessage(&other, 0));
    EXPECT_FALSE(rush.mProcedure.onReceive(&loaded, 0, 2));
    EXPECT_TRUE(rush.mProcedure.onReceive(&placed, 1, 2));
    EXPECT_EQ(rush.mPlacedMembers, 4u);

    // A packet from member 5 naming the procedure and a loaded wave.
    const u32 id = cCutRushState::PROCEDURE_ID;
    const u32 kind = cCutRushState::cNetSyncData::cLoadArrangeSyncData::DTI.getID();
    const u8 packet[8] = {u8(id >> 24),   u8(id >> 16),   u8(id >> 8),   u8(id),
                          u8(kind >> 24), u8(kind >> 16), u8(kind >> 8), u8(kind)};
    system.onPacket(5, packet, sizeof(packet));
    EXPECT_EQ(rush.mLoadedMembers, 0x80000022u);
}

}  // namespace
