#include <gtest/gtest.h>

#include <vector>

#include "prog/game/area/aGame.h"
#include "prog/game/area/episode/EpisodeFlowStates.h"
#include "prog/game/area/episode/aEpisodeBase.h"
#include "prog/game/area/quenvar/aEndDemo.h"
#include "prog/game/area/quenvar/aEpisodeEnd.h"
#include "prog/game/area/quenvar/aEpisodeTitle.h"
#include "prog/game/area/quenvar/aSceneResult.h"
#include "prog/game/area/sGameArea.h"
#include "engine/unit/sUnit.h"
#include "prog/game/game_systems/sGameFlags.h"
#include "prog/game/game_systems/sGameSystemsHolder.h"
#include "prog/game/id/GameId.h"
#include "tests/support/Stops.h"

namespace {

TEST(EpisodeAreas, ArchivePaths) {
    char path[128];
    aEpisodeBase::makeEventArchivePath(0x91010100u, false, path, sizeof(path));
    EXPECT_STREQ(path, "archive\\game\\scene\\11\\11_event");
    aEpisodeBase::makeEventArchivePath(0x91010100u, true, path, sizeof(path));
    EXPECT_STREQ(path, "archive\\game\\scene_coop\\11\\11_event");
    aEpisodeBase::makeEpisodeArchivePath(0x91010100u, path, sizeof(path));
    EXPECT_STREQ(path, "archive\\game\\episode\\11\\11_episode");
    aEpisodeBase::makeEventArchivePath(0x91100200u, false, path, sizeof(path));
    EXPECT_STREQ(path, "archive\\game\\scene\\102\\102_event");
}

TEST(EpisodeAreas, ItemArchivesByScene) {
    struct Row {
        u32 scene;
        bool it1400;
        bool it1402;
    };
    const Row rows[] = {
        {0x910a0200u, true, true},   {0x910a0100u, false, true},  {0x91060200u, false, true},
        {0x91090200u, false, true},  {0x91060100u, false, false}, {0x91010100u, false, false},
        {0x910b0100u, false, false}, {0x91FF0000u, false, false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(aEpisodeBase::wantsItemArchive(row.scene, 0), row.it1400) << std::hex << row.scene;
        EXPECT_EQ(aEpisodeBase::wantsItemArchive(row.scene, 1), row.it1402) << std::hex << row.scene;
    }
}

TEST(EpisodeAreas, DlcIds) {
    for (u32 id : {0x800111a0u, 0x800115a0u}) EXPECT_TRUE(aEpisodeBase::isDlcPlayerID(id));
    for (u32 id : {0x80073000u, 0x80073010u, 0x80073020u}) {
        EXPECT_TRUE(aEpisodeBase::isDlcCostumeID(id));
        EXPECT_FALSE(aEpisodeBase::isDlcPlayerID(id));
    }
    for (u32 id : {0x800111a0u, 0x80073020u, 0x80051070u, 0x800510a0u, 0x800510b0u})
        EXPECT_TRUE(aEpisodeBase::isDlcCharaID(id));
    for (u32 id : {0x80011000u, 0x80051080u, 0x80073030u, 0u})
        EXPECT_FALSE(aEpisodeBase::isDlcCharaID(id)) << std::hex << id;
}

// Every scene area has its id and its end demo above it.
TEST(EpisodeAreas, LeavesAndTheirEndDemos) {
    const u32 ids[] = {0x91010100u, 0x91010200u, 0x91010300u, 0x91020100u, 0x91020200u, 0x91030100u, 0x91030200u,
                       0x91040100u, 0x91050100u, 0x91050200u, 0x91050300u, 0x91060100u, 0x91060200u, 0x91070100u,
                       0x91070200u, 0x91080100u, 0x91080200u, 0x91080300u, 0x91090100u, 0x91090200u, 0x910a0100u,
                       0x910a0200u, 0x910b0100u, 0x910b0200u, 0x910c0100u, 0x910c0200u, 0x910c0300u, 0x910f0100u,
                       0x91100100u, 0x91100200u};
    for (u32 id : ids) {
        KzDTI* scene = KzDTI::findById(id);
        ASSERT_NE(scene, nullptr) << std::hex << id;
        EXPECT_TRUE(scene->isKindOf(&aEpisodeBase::DTI)) << scene->getName();
        KzDTI* demo = aEndDemoBase::getEndDemoArea(id);
        ASSERT_NE(demo, nullptr) << scene->getName();
        auto* leaf = static_cast<aEndDemoBase*>(demo->newInstance());
        ASSERT_NE(leaf, nullptr);
        EXPECT_EQ(leaf->getParentArea(), scene);
        delete leaf;
    }
    EXPECT_EQ(aEndDemoBase::getEndDemoArea(0x91040200u), nullptr);
}

TEST(EpisodeAreas, CampaignNextAreaAfterAScene) {
    KzDTI* jump = &aEpisode32::DTI;  // whatever the filled jump names
    struct Row {
        const KzDTI* scene;
        const KzDTI* next;
        bool result;
    };
    const Row rows[] = {
        {&aEpisode11::DTI, &aEpisodeTitle::DTI, false},
        {&aEpisode12::DTI, jump, true},
        {&aEpisode13::DTI, &aEpisodeEnd::DTI, false},   // converted to the next episode's scene 0
        {&aEpisode41::DTI, &aEpisodeEnd::DTI, false},   // 0x91050000
        {&aEpisode51::DTI, jump, true},                 // 0x91050200
        {&aEpisode52::DTI, jump, true},                 // 0x91050300
        {&aEpisodeC1::DTI, jump, false},                // 0x910c0200
        {&aEpisode31::DTI, jump, true},
    };
    for (const Row& row : rows) {
        const cEpisodeEndState::Next next = cEpisodeEndState::chooseCampaignNext(row.scene->getID(), jump);
        EXPECT_EQ(next.area, row.next) << row.scene->getName();
        EXPECT_EQ(next.result, row.result) << row.scene->getName();
    }
}

TEST(EpisodeAreas, LoadTakesOneStepACallAndUnloadTakesTheScopeDown) {
    sGameArea areas;
    aEpisode11 area;
    int calls = 1;
    while (!area.load() && calls < 20) ++calls;
    EXPECT_EQ(calls, 5);
    EXPECT_EQ(area.getLoadStep(), aEpisodeBase::LOAD_DONE);
    EXPECT_NE(area.getEpisodeSystems(), nullptr);
    EXPECT_EQ(sGameSystemsHolder<game_systems::Episode>::peekInstance(), area.getEpisodeSystems());
    area.unload();
    EXPECT_EQ(area.getLoadStep(), 0);
    EXPECT_EQ(sGameSystemsHolder<game_systems::Episode>::peekInstance(), nullptr);
    EXPECT_TRUE(areas.getFlag() & sGameArea::FLAG_WAIT_DYING);
}

// An opening cut of scene 0x91010100, stacked above its episode area.
class tEpisodeOpeningCut : public cArea {
    KZ_DTI_DECLARE(tEpisodeOpeningCut)
public:
    KzDTI* getParentArea() override { return &aEpisode11::DTI; }
};
KZ_DTI_DEFINE(tEpisodeOpeningCut, cArea, 0x920101F0u, KzDTI::FLAG_HIDDEN);

TEST(EpisodeAreas, SceneFlowRunsUnderItsCutToTheNextArea) {
    sGameArea areas;
    areas.requestJump(&aGame::DTI);
    for (int i = 0; i < 10; ++i) areas.move();
    areas.requestJump(&tEpisodeOpeningCut::DTI);
    for (int i = 0; i < 20; ++i) areas.move();
    ASSERT_EQ(areas.getCurrentArea()->getDTI(), &tEpisodeOpeningCut::DTI);
    ASSERT_TRUE(areas.getCurrentArea()->mInit);
    auto* episode = static_cast<aEpisode11*>(areas.getArea(1));
    ASSERT_EQ(episode->getDTI(), &aEpisode11::DTI);
    cFlowStateManager& states = episode->getStateManager();
    EXPECT_EQ(states.getStateNo(), cEpisodeFlowStates::STATE_START);
    cFlagsInterface* cut = sGameFlags::getInstance()->getCutFlags();
    cFlagsInterface* flags = sGameFlags::getInstance()->getEpisodeFlags();
    EXPECT_TRUE(flags->check(0));
    // Start waits for the cut's flags 0 and 1.
    for (int i = 0; i < 5; ++i) areas.move();
    EXPECT_EQ(states.getStateNo(), cEpisodeFlowStates::STATE_START);
    cut->on(0);
    cut->on(1);
    for (int i = 0; i < 5; ++i) areas.move();
    EXPECT_EQ(states.getStateNo(), cEpisodeFlowStates::STATE_MAIN);
    EXPECT_TRUE(flags->check(1));
    // Cleared while the cut stands above: the scene waits.
    flags->on(2);
    for (int i = 0; i < 5; ++i) areas.move();
    EXPECT_EQ(states.getStateNo(), cEpisodeFlowStates::STATE_MAIN);
    EXPECT_EQ(areas.getRequestedArea(), nullptr);
    // The cut leaves; the episode area on top goes on: after scene
    // 0x91010100 comes the episode title.
    areas.requestJump(&aEpisode11::DTI);
    bool titled = false;
    for (int i = 0; i < 20 && !titled; ++i) {
        areas.move();
        titled = areas.getRequestedArea() == &aEpisodeTitle::DTI;
    }
    EXPECT_TRUE(titled);
}

// ---- Players, weapons and the scanning reset ----------------------------------------------------

class tEpisodePlayer : public cUnit {
    KZ_DTI_DECLARE(tEpisodePlayer)
};
KZ_DTI_DEFINE(tEpisodePlayer, cUnit, 0x80017FF0u, KzDTI::FLAG_HIDDEN);
class tEpisodeWeapon : public cUnit {
    KZ_DTI_DECLARE(tEpisodeWeapon)
};
KZ_DTI_DEFINE(tEpisodeWeapon, cUnit, 0x80057FF0u, KzDTI::FLAG_HIDDEN);

class tEpisodeCharas : public aEpisodeBase::cCharaSource {
public:
    u32 getPlayerId(u32 slot) override { return mIds[slot]; }
    bool getBagWeapons(u32 slot, u32, u32 sceneId, u32 weapons[4]) override {
        mScene = sceneId;
        if (!mBag[slot]) return false;
        for (u32 i = 0; i < 4; ++i) weapons[i] = mWeapons[i];
        return true;
    }
    u32 getKnifeId(u32) override { return 0x80051A00u; }
    u32 mIds[2] = {aEpisodeBase::CHARA_NONE, aEpisodeBase::CHARA_NONE};
    bool mBag[2] = {};
    u32 mWeapons[4] = {tEpisodeWeapon::DTI.getID(), 0x80057FFEu, aEpisodeBase::CHARA_NONE, tEpisodeWeapon::DTI.getID()};
    u32 mScene = 0;
};

TEST(EpisodeAreas, WeaponListOfAPlayerWithABag) {
    const u32 bag[4] = {1, 2, 3, 14};
    u32 list[aEpisodeBase::WEAPON_NUM];
    aEpisodeBase::makeWeaponList(bag, 0x80051A00u, list);
    const u32 expected[aEpisodeBase::WEAPON_NUM] = {1, 2, 3, 14, 0x80051900u, 0x80051940u, 0x80051950u, 0x80051960u,
                                                    0x80051A00u, 0x80051601u};
    for (u32 i = 0; i < aEpisodeBase::WEAPON_NUM; ++i) EXPECT_EQ(list[i], expected[i]) << i;
}

// Without an episode manager nobody plays; with one the walks take its
// players and their bags. A weapon id from the save that names no class is
// left out; an unknown player stops the program.
TEST(EpisodeAreas, PlayerAndWeaponWalks) {
    {
        aEpisode21 area;
        EXPECT_TRUE(area.requestCharaArchives());
        EXPECT_EQ(area.getPlayerId(0), aEpisodeBase::CHARA_NONE);
        EXPECT_EQ(area.getWeaponId(0), aEpisodeBase::CHARA_NONE);
    }
    tEpisodeCharas charas;
    aEpisodeBase::setCharaSource(&charas);
    charas.mIds[0] = tEpisodePlayer::DTI.getID();
    charas.mBag[0] = true;
    {
        aEpisode21 area;
        EXPECT_TRUE(area.requestCharaArchives());
        EXPECT_EQ(area.getPlayerId(0), tEpisodePlayer::DTI.getID());
        EXPECT_EQ(area.getWeaponId(1), 0x80057FFEu);
        EXPECT_EQ(area.getWeaponId(8), 0x80051A00u);
        EXPECT_EQ(area.getWeaponId(aEpisodeBase::WEAPON_NUM), aEpisodeBase::CHARA_NONE);  // player 1: none
        EXPECT_EQ(charas.mScene, game_id::SCENE_NONE);  // no current area
    }
    charas.mIds[1] = 0x80017FFEu;
    {
        aEpisode21 area;
        EXPECT_NE(testsupport::stopMessage([&] { area.requestCharaArchives(); }).find("dti is invalid pointer"),
                  std::string::npos);
    }
    aEpisodeBase::setCharaSource(nullptr);
}

TEST(EpisodeAreas, StartMakesThePlayersOnThePlayerLine) {
    sUnit units(64);
    tEpisodeCharas charas;
    charas.mIds[0] = tEpisodePlayer::DTI.getID();
    aEpisodeBase::setCharaSource(&charas);
    {
        sGameArea areas;
        aEpisode21 area;
        while (!area.load()) {
        }
        area.begin();
        cUnit* player = area.getPlayer(0);
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(area.getPlayer(1), nullptr);
        EXPECT_EQ(player->getDTI(), &tEpisodePlayer::DTI);
        EXPECT_EQ(player->getMoveLine(), 10u);
        EXPECT_TRUE(player->isUnitGroup(17));
        EXPECT_TRUE(player->isUnitGroup(25));
        EXPECT_FALSE(player->getFlags() & cUnit::FLAG_MOVE);
        area.unload();
        EXPECT_EQ(player->getState(), cUnit::STATE_KILL);
        EXPECT_EQ(area.getPlayer(0), nullptr);
    }
    aEpisodeBase::setCharaSource(nullptr);
}

s32 gEpisodeScanResets = 0;

TEST(EpisodeAreas, FirstScenesResetTheScanningRate) {
    aEpisodeBase::setScanRateSetter([](s32 rate) { gEpisodeScanResets += rate == 0 ? 1 : 100; });
    sGameArea areas;
    areas.requestJump(&aGame::DTI);
    for (int i = 0; i < 10; ++i) areas.move();
    cFlagsInterface* common = sGameFlags::getInstance()->getCommonFlags();
    auto& data = game_systems::sGameSystems::getInstance()->getData();
    struct Row {
        KzDTI* scene;
        bool coop;
        bool continued;
        s32 onStart;
        s32 onUnload;
    };
    const Row rows[] = {
        {&aEpisode12::DTI, false, false, 1, 1}, {&aEpisode12::DTI, false, true, 0, 1},
        {&aEpisode13::DTI, false, false, 1, 0}, {&aEpisode13::DTI, false, true, 0, 0},
        {&aEpisode12::DTI, true, false, 0, 0},  {&aEpisode11::DTI, false, false, 0, 0},
    };
    for (const Row& row : rows) {
        data.setGameMode(row.coop ? game_systems::GAME_MODE_COOP : game_systems::GAME_MODE_CAMPAIGN);
        common->set(1, row.continued);
        auto* area = static_cast<aEpisodeBase*>(row.scene->newInstance());
        gEpisodeScanResets = 0;
        area->onEpisodeStart();
        EXPECT_EQ(gEpisodeScanResets, row.onStart) << row.scene->getName() << row.coop << row.continued;
        gEpisodeScanResets = 0;
        area->onEpisodeUnload();
        EXPECT_EQ(gEpisodeScanResets, row.onUnload) << row.scene->getName() << row.coop << row.continued;
        delete area;
    }
    data.setGameMode(game_systems::GAME_MODE_CAMPAIGN);
    common->off(1);
    aEpisodeBase::setScanRateSetter(nullptr);
}

}  // namespace
