#pragma once
// rTexture: the texture resource ("tex"). It reads a texture file into a
// draw texture, dropping top mip levels by the scene's texture detail and
// the resource's quality and small levels by the scene's mip limit, and
// keeps the size of the file's full texture. Render-target and scene
// textures derive from it.
//
// File (little-endian): "TEX\0"; a word with the version (bits 0-15),
// dimension shift (24-27) and kind (28-31: 1, 2 two-dimensional, 3 volume,
// 6 cube); a word with the level count (0-5), stored width (6-18) and
// height (19-31); a word with the image count (0-7), format code (8-15) and
// stored depth (16-28); for cubes 108 bytes of cube data; then a table of
// image count x level count file offsets, then the pixel data.
#include "engine/render/nDrawTexture.h"
#include "engine/resource/cResource.h"

namespace nDraw {
class Scene;
}

class rTexture : public cResource {
    KZ_DTI_DECLARE(rTexture)
public:
    static constexpr u32 MAGIC = 0x00584554;  // "TEX\0"
    // The version word while textures are read with sRGB conversion; the
    // linear form has bit 15 set as well.
    static constexpr u32 VERSION_SRGB = 0x209D;
    static constexpr u32 VERSION_LINEAR = 0xA09D;
    static constexpr u32 CUBE_DATA_WORDS = 27;
    static constexpr u32 READ_BUFFER_SIZE = 65536;

    enum : u32 { KIND_2D_A = 1, KIND_2D = 2, KIND_VOLUME = 3, KIND_CUBE = 6 };

    rTexture();
    ~rTexture() override;

    void createProperty(KzPropertyList* list) override;
    const char* getExtension() override { return "tex"; }
    // Reads a texture file; false (no texture) for a file that is not one,
    // is written for the other sRGB mode, or whose tables or data do not
    // lie inside it.
    bool load(KzStream* stream) override;
    // Releases the draw texture.
    void unload() override;

    nDraw::Texture* getTexture() const { return mpTexture; }
    // Takes the caller's reference; the old texture is released.
    void setTexture(nDraw::Texture* texture);
    void setSize(u32 width, u32 height, u32 depth);
    u32 getWidth() const { return mWidth; }
    u32 getHeight() const { return mHeight; }
    u32 getDepth() const { return mDepth; }
    f32 getInverseWidth() const { return mInverseWidth; }
    f32 getInverseHeight() const { return mInverseHeight; }
    // How many levels below the file's nominal level 0 the texture's level 0
    // is: the dimension shift plus the top levels dropped at load.
    u32 getLevelOffset() const { return mLevelOffset; }
    const u32* getCubeData() const { return mCubeData; }

    // The levels a load keeps of a chain: `dropped` top levels go by the
    // detail value (levels of 256 texels or less are never dropped and one
    // always stays), and the mip limit takes small levels off the count.
    struct LevelChoice {
        u32 dropped;
        u32 count;
    };
    static LevelChoice chooseLevels(u32 storedWidth, u32 storedHeight, u32 levels, s32 detail, s32 mipLimit,
                                    u32 quality, u32 shift);

    // The draw scene a texture that stands for a whole off-screen view is
    // drawn through; null for a plain texture.
    virtual nDraw::Scene* getScene() const { return nullptr; }

protected:
    u32 mCubeData[CUBE_DATA_WORDS] = {};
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
