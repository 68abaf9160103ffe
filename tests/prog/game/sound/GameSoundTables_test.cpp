#include <gtest/gtest.h>

#include "prog/game/sound/GameSoundTables.h"

TEST(GameSoundTables, SeIndicesMapThroughTheirRuns) {
    struct Row {
        u32 index;
        s32 request;
    } rows[] = {{0, 0}, {8, 8}, {9, 13}, {16, 20}, {17, 9}, {20, 12}, {21, 21}, {22, 30}, {34, 48}, {35, 22},
                {41, 29}, {43, 35}, {44, 50}, {49, 39}, {50, 37}, {51, 36}, {54, 62}, {55, 26}, {56, 54}, {57, -1}};
    for (const Row& r : rows) EXPECT_EQ(game_sound::seRequest(r.index), r.request) << r.index;
}

TEST(GameSoundTables, EventNamesFindTheFirstContainingName) {
    EXPECT_EQ(game_sound::findEventName("ELEVATOR_STOP"), 124u);
    EXPECT_EQ(game_sound::findEventName("EVENT_92_05a_0"), 132u);
    EXPECT_EQ(game_sound::findEventName("EVENT_11_020_0"), 89u);
    EXPECT_EQ(game_sound::findEventName("NO_SUCH_EVENT"), game_sound::EVENT_VOICE_NUM);
    EXPECT_EQ(game_sound::eventVoiceRequest(124), 251);
    for (u32 silent : {30u, 33u, 87u, 94u}) EXPECT_EQ(game_sound::eventVoiceRequest(silent), -1);
    EXPECT_EQ(game_sound::eventVoiceRequest(162), game_sound::NONE);
}

TEST(GameSoundTables, SceneRowsGiveTheirMasksAndPresets) {
    using game_sound::sceneId;
    EXPECT_EQ(game_sound::sceneMotionMask(sceneId(0, 2, 7)), 0xf7ff);
    EXPECT_EQ(game_sound::sceneMotionMask(sceneId(1, 1, 0)), 0x323b);
    EXPECT_EQ(game_sound::sceneMotionMask(sceneId(0xb, 1, 0x14)), 0);
    EXPECT_EQ(game_sound::sceneMotionMask(sceneId(1, 0, 0)), game_sound::NONE);  // no motion row
    EXPECT_EQ(game_sound::sceneReverbPreset(sceneId(1, 0, 0)), 0);
    EXPECT_EQ(game_sound::sceneReverbPreset(sceneId(1, 2, 0)), 101);
    EXPECT_EQ(game_sound::sceneReverbPreset(sceneId(0x10, 2, 0)), 167);
    EXPECT_EQ(game_sound::sceneReverbPreset(sceneId(0x11, 0, 0)), game_sound::NONE);
    EXPECT_EQ(game_sound::musicRequest(16), 55);
    EXPECT_EQ(game_sound::musicRequest(74), 94);
    EXPECT_EQ(game_sound::musicRequest(130), game_sound::NONE);
}
