#pragma once
// rTexture: the texture resource. It holds the draw texture and the size of
// the file's full texture; render-target and scene textures derive from it.
// Reading "tex" files is not built here: a plain rTexture never loads.
#include "engine/render/nDrawTexture.h"
#include "engine/resource/cResource.h"

namespace nDraw {
class Scene;
}

class rTexture : public cResource {
    KZ_DTI_DECLARE(rTexture)
public:
    rTexture();
    ~rTexture() override;

    void createProperty(KzPropertyList* list) override;
    const char* getExtension() override { return "tex"; }
    // Releases the draw texture.
    void unload() override;

    nDraw::Texture* getTexture() const { return mpTexture; }
    // Takes the caller's reference; the old texture is released.
    void setTexture(nDraw::Texture* texture);
    void setSize(u32 width, u32 height, u32 depth);
    u32 getWidth() const { return mWidth; }
    u32 getHeight() const { return mHeight; }
    u32 getDepth() const { return mDepth; }
    // The draw scene a texture that stands for a whole off-screen view is
    // drawn through; null for a plain texture.
    virtual nDraw::Scene* getScene() const { return nullptr; }

protected:
    u32 mCubeData[27] = {};
    nDraw::Texture* mpTexture = nullptr;
    f32 mInverseWidth = 0.0f;
    f32 mInverseHeight = 0.0f;
    u32 mWidth = 0;
    u32 mHeight = 0;
    u32 mDepth = 0;
    u32 mLevelOffset = 0;

private:
    KzObject* getTextureObject() const { return mpTexture; }
};
