#pragma once
// sGameScene: the game's scene system. It always locks its lists, names the
// 32 light groups after the game's uses, and lets the episode's
// texture-detail table override the detail of individual textures.
#include "engine/scene/sScene.h"
#include "prog/game/system/cTextureDetailEdit.h"

class sGameScene : public sScene {
    KZ_DTI_DECLARE(sGameScene)
public:
    sGameScene();
    ~sGameScene() override;

    const SceneGroupName* getLightGroupNames() override;
    // The table's level for the texture, else the "TextureDetail" setting.
    s32 getTextureDetail(const char* path) override;

    cTextureDetailEdit& getTextureDetailEdit() { return mTextureDetailEdit; }

private:
    cTextureDetailEdit mTextureDetailEdit;
};
