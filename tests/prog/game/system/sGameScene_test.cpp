#include "prog/game/system/sGameScene.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/scene/uLight.h"

TEST(GameScene, LightGroupNamesAndLocking) {
    sGameScene scene;
    EXPECT_EQ(sScene::getInstance(), &scene);
    EXPECT_TRUE(scene.getLockFlag());
    const SceneGroupName* names = scene.getLightGroupNames();
    u32 n = 0;
    u32 bits = 0;
    for (; names[n].name; ++n) bits |= names[n].value;
    EXPECT_EQ(n, 30u);
    EXPECT_EQ(std::string(names[0].name), "Scroll");
    EXPECT_EQ(names[0].value, 1u);
    EXPECT_EQ(std::string(names[29].name), "Soft");
    EXPECT_EQ(names[29].value, 1u << 31);
    EXPECT_EQ(bits, ~((1u << 29) | (1u << 30)));  // 29 and 30 unnamed
    // The wind groups stay the scene's.
    EXPECT_EQ(std::string(scene.getWindGroupNames()[7].name), "GROUP_7");
}

TEST(GameScene, WithoutADetailTableEveryTextureGetsTheSetting) {
    sGameScene scene;
    for (s32 detail : {0, 3}) {
        scene.setTextureDetail(detail);
        for (const char* path : {"stage\\s100\\wall_NM", "other\\wall_BM", "plain"})
            EXPECT_EQ(scene.getTextureDetail(path), detail) << path;
    }
    EXPECT_EQ(scene.getTextureDetailEdit().getDetail("stage\\s100\\wall_NM"), -1);
}

// The game scene locks its list, so units may register from several threads.
TEST(GameScene, LightsRegisterAndLeave) {
    sGameScene scene;
    {
        uInfiniteLight a, b;
        EXPECT_EQ(scene.getUnitNum(), 2u);
    }
    EXPECT_EQ(scene.getUnitNum(), 0u);
}
