#pragma once
// cSceneBase: the render floor's view of the scene system.
//
// The scene system (sScene) lists units, so it stands above the render
// floor. What the render code needs of it every frame lives here instead:
// the built-in textures and meshes the draw context binds, the shared joint
// palette texture and its frame steps, and the texture-quality values the
// texture resource reads. The scene system derives from this class; the
// render code reaches the one instance through get(), null while there is
// no scene.
#include "engine/system/cSystem.h"

namespace nDraw {
class Texture;
class VertexBuffer;
}
class cDraw;

class cSceneBase : public cSystem {
    KZ_DTI_DECLARE(cSceneBase)
public:
    ~cSceneBase() override;

    static cSceneBase* get() { return spInstance; }

    // Built-in lookup textures the draw context binds at every scene begin.
    nDraw::Texture* getNormalDecodeTexture() const { return mpNormalDecodeTexture; }
    nDraw::Texture* getAxisColorCube() const { return mpAxisColorCube; }
    nDraw::Texture* getFaceIndexCube() const { return mpFaceIndexCube; }
    nDraw::Texture* getFaceCoordCube() const { return mpFaceCoordCube; }

    // Texture-quality settings ("TextureDetail", "TextureMipLimite").
    s32 getTextureDetail() const { return mTextureDetail; }
    s32 getTextureMipLimit() const { return mTextureMipLimit; }
    void setTextureDetail(s32 detail) { mTextureDetail = detail; }

    // Joint palette frame steps, called by the render system's frame.
    virtual void clearPaletteWrites();
    virtual void beginPaletteFrame();
    virtual void endPaletteFrame();

protected:
    cSceneBase();

    s32 mTextureDetail = 0;
    s32 mTextureMipLimit = 1;

    nDraw::Texture* mpNormalDecodeTexture = nullptr;
    nDraw::Texture* mpAxisColorCube = nullptr;
    nDraw::Texture* mpFaceIndexCube = nullptr;
    nDraw::Texture* mpFaceCoordCube = nullptr;

private:
    static cSceneBase* spInstance;
};
