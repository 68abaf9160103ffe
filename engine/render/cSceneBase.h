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
//
// Joint palette: three 1024 x 64 float textures rotate as current, previous
// and spare. A row holds 28 blocks of 12 matrices (36 texels, 576 bytes);
// a model takes a run of blocks in one row as a handle
// (bits 0-11 row, 12-23 first block, 24-31 block count; -1 none), writes it
// once a frame while the current texture is locked and binds it when it
// draws:
//
//   u32 handle = scene->allocPalette(jointCount);        // once
//   if (void* p = scene->getPaletteWritePointer(handle))  // each frame
//       ... write jointCount 3 x 4 matrices, one row per texel ...
//   scene->bindPalette(draw, handle);                      // when drawing
//
// Built-in textures and meshes are in cSceneBuiltins.cpp, the joint palette
// in cScenePalette.cpp.
#include <vector>

#include "engine/system/cSystem.h"

namespace nDraw {
class Texture;
class VertexBuffer;
}  // namespace nDraw
class cDraw;
class rTexture;
struct KzSphere;

class cSceneBase : public cSystem {
    KZ_DTI_DECLARE(cSceneBase)
public:
    static constexpr u32 PALETTE_WIDTH = 1024;
    static constexpr u32 PALETTE_ROWS = 64;
    static constexpr u32 PALETTE_BLOCKS = 28;  // blocks in a row
    static constexpr u32 PALETTE_BLOCK_MATRICES = 12;
    static constexpr u32 PALETTE_BLOCK_TEXELS = 36;
    static constexpr u32 PALETTE_BLOCK_BYTES = 576;
    static constexpr u32 PALETTE_FULL_ROW = 0x0FFFFFFF;
    static constexpr u32 PALETTE_NONE = 0xFFFFFFFFu;
    // Roles of the three palette textures.
    enum : u32 { PALETTE_CURRENT = 0, PALETTE_PREVIOUS = 1, PALETTE_SPARE = 2 };

    // One element of a vertex layout for the mesh builders: the semantic
    // name and the packed element word of nDraw::InputLayout::Element.
    struct MeshElement {
        const char* name;
        u32 packed;
    };

    ~cSceneBase() override;

    static cSceneBase* get() { return spInstance; }

    // ---- built-in textures and meshes (cSceneBuiltins.cpp) ----
    nDraw::Texture* getWhiteTexture() const { return mpWhiteTexture; }
    nDraw::Texture* getGreyTexture() const { return mpGreyTexture; }
    nDraw::Texture* getBlackTexture() const { return mpBlackTexture; }
    nDraw::Texture* getFontTexture() const { return mpFontTexture; }
    nDraw::Texture* getNoiseTexture() const { return mpNoiseTexture; }
    nDraw::Texture* getDefaultCubeTexture() const { return mpDefaultCubeTexture; }
    nDraw::Texture* getCompareTexture() const { return mpCompareTexture; }
    nDraw::Texture* getDitherTexture() const { return mpDitherTexture; }
    // Built-in lookup textures the draw context binds at every scene begin.
    nDraw::Texture* getNormalDecodeTexture() const { return mpNormalDecodeTexture; }
    nDraw::Texture* getAxisColorCube() const { return mpAxisColorCube; }
    nDraw::Texture* getFaceIndexCube() const { return mpFaceIndexCube; }
    nDraw::Texture* getFaceCoordCube() const { return mpFaceCoordCube; }

    nDraw::VertexBuffer* getSphereMesh() const { return mpSphereMesh; }
    nDraw::VertexBuffer* getScreenQuad() const { return mpScreenQuad; }
    nDraw::VertexBuffer* getRoundedBoxMesh() const { return mpRoundedBoxMesh; }
    nDraw::VertexBuffer* getCoarseSphereMesh() const { return mpCoarseSphereMesh; }
    nDraw::VertexBuffer* getConeMesh() const { return mpConeMesh; }

    // Mesh builders: a triangle list of the layout's vertices (`stride`
    // bytes each) in a new vertex buffer. Elements are chosen by semantic
    // name (without regard to case): "Position", "Normal", "Tangent",
    // "TexCoord" or "UV_...", "Color"; others get (1, 1, 1, 1) (zeros on
    // the cone). The Build forms give the vertex bytes.
    static nDraw::VertexBuffer* createSphereMesh(u32 subdivisions, const MeshElement* elements, u32 count,
                                                 u32 stride);
    static nDraw::VertexBuffer* createRoundedBoxMesh(u32 subdivisions, const MeshElement* elements, u32 count,
                                                     u32 stride);
    static nDraw::VertexBuffer* createConeMesh(u32 subdivisions, const MeshElement* elements, u32 count,
                                               u32 stride);
    static std::vector<u8> buildSphereVertices(u32 subdivisions, const MeshElement* elements, u32 count, u32 stride);
    static std::vector<u8> buildRoundedBoxVertices(u32 subdivisions, const MeshElement* elements, u32 count,
                                                   u32 stride);
    static std::vector<u8> buildConeVertices(u32 subdivisions, const MeshElement* elements, u32 count, u32 stride);
    // The screen quad: 4 vertices of 24 bytes (x, y, z, colour, u, v).
    static nDraw::VertexBuffer* createScreenQuad();

    // ---- per-frame scene state the render code asks for ----
    // The frame's scene constants, written right after the render frame's
    // draw context begins. The base writes nothing.
    virtual void setSceneConstants(cDraw*) {}
    // Binds the fog environment the pass sees; the fog mask picks the fog
    // units that count. The base binds nothing.
    virtual void bindEnvironment(cDraw*, u32) {}
    // The lighting of a drawable around a sphere, for the lights whose
    // groups meet the mask: the lights summed (options: 1 harmonics, 2
    // shadow regions, 4 the environment cube), and up to `most` lights of
    // their own. The base sets nothing.
    virtual void setLighting(cDraw*, u32 /*groupMask*/, u32 /*options*/, const KzSphere&) {}
    virtual void setLights(cDraw*, u32 /*groupMask*/, u32 /*most*/, const KzSphere&) {}

    // ---- texture-quality settings ("TextureDetail", "TextureMipLimite") ----
    // Asked by the texture resource for each texture it loads; the base
    // ignores the path.
    virtual s32 getTextureDetail(const char* path);
    virtual s32 getTextureMipLimit(const char* path);
    void setTextureDetail(s32 detail) { mTextureDetail = detail; }
    void setTextureMipLimit(s32 limit) { mTextureMipLimit = limit; }

    // ---- joint palette (cScenePalette.cpp) ----
    // A run of (matrices + 11) / 12 free blocks in the first row that has
    // one; -1 when no row has room.
    u32 allocPalette(u32 matrices);
    // Frees a handle's blocks; -1 is ignored.
    void freePalette(u32 handle);
    // Where to write the handle's matrices this frame; null for -1, while
    // the current texture is not locked, and when the block was already
    // written this frame.
    void* getPaletteWritePointer(u32 handle);
    // Binds the palette textures, the block's position and, for blocks of
    // at most 6 x 12 matrices, the block's data as skinning constants.
    void bindPalette(cDraw* draw, u32 handle);
    // Frame steps, called by the render system's frame.
    virtual void clearPaletteWrites();
    virtual void beginPaletteFrame();
    virtual void endPaletteFrame();

    nDraw::Texture* getPaletteTexture(u32 role) const { return role < 3 ? mpPalette[role] : nullptr; }
    u32 getPaletteAllocation(u32 row) const { return row < PALETTE_ROWS ? mPaletteAlloc[row] : 0; }
    void* getPaletteLocked() const { return mpPaletteLocked; }
    void* getPalettePrevious() const { return mpPalettePrevious; }
    u32 getPalettePitch() const { return mPalettePitch; }

    // Shader objects the palette binds: the current and previous palette
    // samplers, the palette constant and the three skinning constant
    // sources (two of the current frame, one of the previous).
    enum : u32 {
        PALETTE_OBJ_TEXTURE,
        PALETTE_OBJ_PREVIOUS_TEXTURE,
        PALETTE_OBJ_CONSTANT,
        PALETTE_OBJ_SOURCE0,
        PALETTE_OBJ_SOURCE1,
        PALETTE_OBJ_PREVIOUS_SOURCE,
        PALETTE_OBJ_NUM
    };
    static const char* const kPaletteObjectNames[PALETTE_OBJ_NUM];
    u32 getPaletteObject(u32 which) const { return which < PALETTE_OBJ_NUM ? mPaletteObject[which] : 0; }

protected:
    cSceneBase();

    // Every palette block becomes free (the scene's cleanup).
    void clearPaletteMasks();
    // What the camera system decides for the palette, answered by the scene
    // system above, which sees the camera system: whether it is paused, and
    // its previous-frame blend weight. The base: not paused, weight 0.
    virtual bool isCameraPaused() const { return false; }
    virtual f32 getPreviousFrameWeight() const { return 0.0f; }

    s32 mTextureDetail = 0;
    s32 mTextureMipLimit = 1;

    // Joint palette.
    nDraw::Texture* mpPalette[3] = {};  // current, previous, spare
    u32 mPaletteWritten[PALETTE_ROWS] = {};
    u32 mPaletteAlloc[PALETTE_ROWS] = {};
    void* mpPaletteLocked = nullptr;
    void* mpPalettePrevious = nullptr;
    u32 mPalettePitch = 0;
    u32 mPaletteObject[PALETTE_OBJ_NUM] = {};

    // Built-in textures, in declaration order.
    nDraw::Texture* mpWhiteTexture = nullptr;
    nDraw::Texture* mpGreyTexture = nullptr;
    nDraw::Texture* mpBlackTexture = nullptr;
    nDraw::Texture* mpFontTexture = nullptr;
    nDraw::Texture* mpNoiseTexture = nullptr;
    nDraw::Texture* mpDefaultCubeTexture = nullptr;
    nDraw::Texture* mpCompareTexture = nullptr;
    nDraw::Texture* mpNormalDecodeTexture = nullptr;
    nDraw::Texture* mpDitherTexture = nullptr;
    nDraw::Texture* mpAxisColorCube = nullptr;
    nDraw::Texture* mpFaceIndexCube = nullptr;
    nDraw::Texture* mpFaceCoordCube = nullptr;
    // Built-in meshes.
    nDraw::VertexBuffer* mpSphereMesh = nullptr;
    nDraw::VertexBuffer* mpScreenQuad = nullptr;
    nDraw::VertexBuffer* mpRoundedBoxMesh = nullptr;
    nDraw::VertexBuffer* mpCoarseSphereMesh = nullptr;
    nDraw::VertexBuffer* mpConeMesh = nullptr;
    // The loaded textures' resources.
    rTexture* mpFontResource = nullptr;
    rTexture* mpDefaultCubeResource = nullptr;
    rTexture* mpCompareResource = nullptr;

private:
    void createPalette();
    void releasePalette();
    void createBuiltins();
    void releaseBuiltins();

    static cSceneBase* spInstance;
};
