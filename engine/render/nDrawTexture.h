#pragma once
// Textures and render-target views of the render core, wrapping Direct3D 9
// objects. A texture is described by the engine's format code (0-47) and
// usage type; its device memory is made by the constructor and again after a
// device reset. Render targets have one colour view per level.
//
// Only two-dimensional textures of the formats the Direct3D stand-in stores
// are made here; cube, volume and multisampled textures are not.
#include "engine/render/nDrawResource.h"
#include "platform/d3d9/Direct3D9.h"

namespace nDraw {

class Texture;

class RenderTargetView : public Resource {
    KZ_DTI_DECLARE(RenderTargetView)
public:
    RenderTargetView() = default;
    // Wraps a surface that has no texture (a swap chain's back buffer); one
    // more reference on the surface.
    RenderTargetView(IDirect3DSurface9* surface, u32 width, u32 height);
    RenderTargetView(Texture* texture, IDirect3DSurface9* surface, u32 width, u32 height, u32 subresource);
    ~RenderTargetView() override;

    Texture* getTexture() const { return mpTexture; }
    IDirect3DSurface9* getSurface() const { return mpSurface; }
    u32 getWidth() const { return mSize & 0xFFFF; }
    u32 getHeight() const { return (mSize >> 16) & 0x7FFF; }
    bool isSRGB() const { return (mSize >> 31) != 0; }
    u32 getFlags() const { return mFlags; }

private:
    Texture* mpTexture = nullptr;
    IDirect3DSurface9* mpSurface = nullptr;
    u32 mSize = 0;
    u32 mSubresource = 0;
    u32 mFlags = 0;
    u32 mFormat = 0;
};

class Texture : public Buffer {
    KZ_DTI_DECLARE(Texture)
public:
    static constexpr u32 FORMAT_COUNT = 48;

    struct LockInfo {
        void* pBits;
        u32 pitch;
        u32 slicePitch;
    };

    Texture() = default;
    // A two-dimensional texture (levels 0: the whole chain) made on the
    // render system's device; initial data fills the levels row by row.
    Texture(u32 width, u32 height, u32 levels, u32 format, s32 usageType, u32 flags = 0,
            const void* initialData = nullptr);
    ~Texture() override;

    void createProperty(KzPropertyList* list) override;
    void onDeviceLost() override;
    s32 onDeviceReset() override;

    // Lock modes of dynamic textures: 3 discards, 4 does not overwrite.
    // Render targets are read back into a copy that unlock frees. False when
    // the texture cannot be locked.
    bool lock(LockInfo* info, u32 subresource = 0, u32 mode = 0);
    void unlock(u32 subresource = 0);

    u32 getWidth() const { return mWidth; }
    u32 getHeight() const { return mHeight; }
    u32 getLevelCount() const { return mLevelCount; }
    u32 getFormat() const { return mFormat; }
    u32 getFlags() const { return mFlags; }
    D3DFORMAT getGPUFormat() const { return mGPUFormat; }
    IDirect3DTexture9* getD3DTexture() const { return mpTexture; }
    u32 getViewCount() const { return mViewCount; }
    RenderTargetView* getColorView(u32 index) const { return index < mViewCount ? mpColorViews[index] : nullptr; }

    // The Direct3D format of an engine code (unknown for codes the stand-in
    // cannot store) and whether the code reads with sRGB conversion.
    static D3DFORMAT gpuFormatOf(u32 format);
    static bool isSRGBFormat(u32 format);
    // Row pitch and row count of level `level` of a width x height texture.
    static void levelLayout(u32 format, u32 width, u32 height, u32 level, u32* pitch, u32* rows);

private:
    void createDeviceObjects(const void* initialData);
    u32 getSRGB() const { return isSRGBFormat(mFormat) ? 1 : 0; }

    u32 mWidth = 0;
    u32 mHeight = 0;
    u32 mLevelCount = 0;
    u32 mFormat = 0;
    u32 mFlags = 0;
    D3DFORMAT mGPUFormat = D3DFMT_UNKNOWN;
    IDirect3DTexture9* mpTexture = nullptr;
    RenderTargetView** mpColorViews = nullptr;
    u32 mViewCount = 0;
    u32 mLockedLevel = 0;
};

}  // namespace nDraw
