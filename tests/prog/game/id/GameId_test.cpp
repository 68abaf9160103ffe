#include "prog/game/id/GameId.h"

#include <gtest/gtest.h>

namespace {

TEST(GameIdTest, EpisodesAndScenes) {
    struct {
        u32 episode;
        s32 count;
        u32 first;
        u32 end;
    } episodes[] = {
        {0x90000000, 3, 0x91000000, 0x91010000}, {0x900D0000, 1, 0x910D0000, 0x910E0000},
        {0x90100000, 3, 0x91100000, 0x91110000}, {0x90110000, 0, 0x91110000, 0x91110000},
        {0x90FF0000, 0, 0x91FF0000, 0x91FF0000}, {0x90120000, 0, 0x91FF0000, 0x91FF0000},
        {0x91010000, 0, 0x91FF0000, 0x91FF0000},
    };
    for (const auto& e : episodes) {
        EXPECT_EQ(getSceneCount(e.episode), e.count) << std::hex << e.episode;
        EXPECT_EQ(getFirstSceneID(e.episode), e.first) << std::hex << e.episode;
        EXPECT_EQ(getEndSceneID(e.episode), e.end) << std::hex << e.episode;
    }
    EXPECT_EQ(makeSceneID(0x90040000, 1), 0x91040100u);
    EXPECT_EQ(makeSceneID(0x90040000, 2), 0x91FF0000u);
    EXPECT_EQ(makeSceneID(0x90040000, -1), 0x91FF0000u);
    EXPECT_EQ(makeSceneID(0x90110000, 5), 0x91110000u);
    EXPECT_EQ(makeSceneID(0x90FF0000, 0), 0x91FF0000u);
    EXPECT_EQ(makeSceneIDFromNo(255, 0), 0x91FF0000u);
    EXPECT_EQ(makeSceneIDFromNo(17, 9), 0x91110000u);
    EXPECT_EQ(makeSceneIDFromNo(18, 0), 0x91FF0000u);
    EXPECT_EQ(makeSceneIDFromNo(0xC, 3), 0x910C0300u);
    EXPECT_EQ(makeEpisodeID(17), 0x90110000u);
    EXPECT_EQ(makeEpisodeID(18), 0x90FF0000u);

    EXPECT_EQ(sceneToEpisodeID(0x91050300), 0x90050000u);
    EXPECT_EQ(sceneToEpisodeID(0x91FF0000), 0x90FF0000u);
    EXPECT_EQ(sceneToEpisodeID(0x91110000), 0x90110000u);
    EXPECT_EQ(getSceneNo(0x91050300), 3);
    EXPECT_EQ(getSceneNo(0x91110000), -1);
    EXPECT_EQ(getEpisodeNo(0x90FF0000), -1);
    EXPECT_EQ(getEpisodeNo(0x92110000), 17);
    EXPECT_EQ(getSceneEpisodeNo(0x91110000), 17);
    EXPECT_EQ(getCutEpisodeNo(0x92FF0000), -1);
    EXPECT_EQ(getCutEpisodeNo(0x920A0203), 10);

    EXPECT_TRUE(isSceneID(0x91000000));
    EXPECT_FALSE(isSceneID(0x91110000));
    EXPECT_FALSE(isSceneID(0x92000000));
    EXPECT_EQ(sceneIDToCode(0x910C0200), 0x0C02);
    EXPECT_EQ(sceneIDToCode(0x91FF0000), 0xFFFF);
    EXPECT_EQ(codeToSceneID(0x0C02), 0x910C0200u);
    EXPECT_EQ(codeToSceneID(0xFFFF), 0x91FF0000u);
}

TEST(GameIdTest, SceneWalkVisitsEveryScene) {
    u32 id = 0x91000000;
    u32 visited = 0;
    while (id != 0x91110000 && visited < 100) {
        EXPECT_TRUE(isSceneID(id)) << std::hex << id;
        ++visited;
        SceneID::next(id);
    }
    EXPECT_EQ(visited, 49u);
    EXPECT_EQ(SceneID::next(id), 0x91FF0000u);
    EXPECT_EQ(SceneID::next(id), 0x91000000u);
    u32 last = 0x91040100;
    EXPECT_EQ(SceneID::next(last), 0x91050000u);
}

TEST(GameIdTest, CutsAreListedOrNone) {
    EXPECT_EQ(makeCutID(0x91020200, 4), 0x92020204u);
    EXPECT_EQ(makeCutID(0x91020200, 3), 0x92FF0000u);
    EXPECT_EQ(makeCutID(0x91110000, 0), 0x92110000u);
    EXPECT_EQ(makeCutID(0x91FF0000, 0), 0x92FF0000u);
    EXPECT_EQ(makeCutID(0x91070200, 0x16), 0x92070216u);
    EXPECT_EQ(makeCutID(0x91070200, 0x116), 0x92FF0000u);
    EXPECT_EQ(makeCutID(0x91070200, -1), 0x92FF0000u);
    EXPECT_EQ(makeCutIDFromNo(0x0F, 1, 0x12), 0x920F0112u);
    EXPECT_EQ(makeCutIDFromNo(0x0D, 1, 0), 0x92FF0000u);  // episode 0xD has one scene
    EXPECT_EQ(makeCutIDFromNo(17, 7, 7), 0x92110000u);
    EXPECT_EQ(makeCutIDFromNo(18, 0, 0), 0x92FF0000u);

    // The list: 138 ids, ascending, every one a cut of an existing scene (the end marker last).
    u32 previous = 0;
    for (u32 i = 0; i < game_id::LISTED_CUT_NUM; ++i) {
        const u32 cut = getListedCutID(i);
        EXPECT_GT(cut, previous);
        previous = cut;
        EXPECT_TRUE(isListedCutID(cut));
        if (cut != 0x92110000) {
            EXPECT_TRUE(isCutID(cut));
            EXPECT_EQ(makeCutIDFromNo(getCutEpisodeNo(cut), getCutSceneNo(cut), getCutNo(cut)), cut)
                << std::hex << cut;
        }
    }
    EXPECT_EQ(getListedCutID(137), 0x92110000u);
    EXPECT_FALSE(isListedCutID(0x92FF0000));
    EXPECT_EQ(getListedCutID(138), 0x92FF0000u);

    EXPECT_EQ(cutToSceneID(0x92080215), 0x91080200u);
    EXPECT_EQ(cutToEpisodeID(0x92080215), 0x90080000u);
    EXPECT_EQ(cutToSceneID(0x92110000), 0x91110000u);
    EXPECT_EQ(getCutSceneNo(0x92FF0000), -1);
    EXPECT_EQ(getCutSceneNo(0x92FF0300), -1);
    EXPECT_EQ(getCutNo(0x92110000), -1);
    EXPECT_EQ(getCutNo(0x92080215), 0x15);
    EXPECT_FALSE(isCutID(0x92110000));
}

TEST(GameIdTest, PlaceKindsAndSceneFlags) {
    EXPECT_EQ(getScenePlaceKind(0x91000200), -1);
    EXPECT_EQ(getScenePlaceKind(0x91020100), 5);
    EXPECT_EQ(getScenePlaceKind(0x910F0100), 7);
    EXPECT_EQ(getScenePlaceKind(0x91FF0000), -1);
    EXPECT_EQ(getCutPlaceKind(0x920C0302), 2);
    EXPECT_EQ(getCutPlaceKind(0x920B0201), 4);
    EXPECT_EQ(getScenePlaceKind(0x91100000), -1);
    EXPECT_EQ(getScenePlaceKind(0x91100200), 0);
    EXPECT_EQ(getScenePlaceKind(0x91100300), -1);  // no such scene

    EXPECT_EQ(makeSceneFlagID(0x11, 0x13, 0x1FF), 0x113FF);
    EXPECT_EQ(getSceneFlagEpisodeNo(0x113FF), 0x11);
    EXPECT_EQ(getSceneFlagSceneNo(0x113FF), 3);
    EXPECT_EQ(getSceneFlagNo(0x113FF), 0xFF);
    EXPECT_EQ(getSceneFlagEpisodeNo(-1), -1);
    EXPECT_EQ(getSceneFlagSceneNo(-1), -1);
    EXPECT_EQ(getSceneFlagNo(-1), -1);
}

}  // namespace
