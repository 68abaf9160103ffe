#pragma once
// Textures and their views, wrapping Direct3D 9 objects. A texture is
// described by the engine's format code (0-47), its kind (one- and
// two-dimensional, arrays, volume, cube, multisampled), level and array
// counts, usage type and flag word; its device memory is made by the
// constructor and again after a device reset, or borrowed from a compatible
// memory parent. Render targets get one colour view per subresource,
// depth-stencil textures one depth view per subresource.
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
    // A view of a texture's subresource; takes over the surface reference.
    RenderTargetView(Texture* texture, IDirect3DSurface9* surface, u32 width, u32 height, u32 subresource);
    ~RenderTargetView() override;

    Texture* getTexture() const { return mpTexture; }
    IDirect3DSurface9* getSurface() const { return mpSurface; }
    u32 getWidth() const { return mSize & 0xFFFF; }
    u32 getHeight() const { return (mSize >> 16) & 0x7FFF; }
    bool isSRGB() const { return (mSize >> 31) != 0; }
    u32 getFlags() const { return mFlags; }
    u32 getSubresource() const { return mSubresource; }
    u32 getFormat() const { return mFormat; }

private:
    Texture* mpTexture = nullptr;
    IDirect3DSurface9* mpSurface = nullptr;
    u32 mSize = 0;
    u32 mSubresource = 0;
    u32 mFlags = 0;
    u32 mFormat = 0;
};

class DepthStencilView : public Resource {
    KZ_DTI_DECLARE(DepthStencilView)
public:
    DepthStencilView() = default;
    // Takes over the surface reference.
    DepthStencilView(Texture* texture, IDirect3DSurface9* surface, u32 width, u32 height, u32 subresource);
    ~DepthStencilView() override;

    Texture* getTexture() const { return mpTexture; }
    IDirect3DSurface9* getSurface() const { return mpSurface; }
    u32 getWidth() const { return mSize & 0xFFFF; }
    u32 getHeight() const { return mSize >> 16; }
    u32 getSubresource() const { return mSubresource; }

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

    enum : u32 {
        KIND_1D = 1,
        KIND_2D = 2,
        KIND_VOLUME = 3,
        KIND_1D_ARRAY = 4,
        KIND_2D_ARRAY = 5,
        KIND_CUBE = 6,
        KIND_MSAA = 8,
        KIND_MSAA_ARRAY = 9,
    };
    // Flag word bits.
    enum : u32 {
        FLAG_SCREEN_RELATIVE = 0x2,
        FLAG_CUBE = 0x8,
        FLAG_ALPHA_TO_COVERAGE = 0x20,
        FLAG_READABLE_DEPTH = 0x80,
        FLAG_SRGB_READ = 0x80000,
    };

    struct LockInfo {
        void* pBits;
        u32 pitch;
        u32 slicePitch;
    };

    // The named form: a render target of a group, which may share the
    // memory of a pool texture of equal description.
    struct NamedParam {
        const char* group;
        const char* name;
        u32 width;
        u32 height;
        u32 levels;
        u32 count;
        u32 format;
        s32 usageType;
        u32 flags;
    };

    Texture() = default;
    // The two-dimensional family: multisampled when the flags carry a
    // multisample mode, cube with FLAG_CUBE (count: faces, 6), arrays with a
    // count of 2 or more. Levels 0: the whole chain. Initial data fills the
    // levels row by row (faces outermost).
    Texture(u32 width, u32 height, u32 levels, u32 format, s32 usageType, u32 flags = 0,
            const void* initialData = nullptr, u32 count = 1, Texture* memoryParent = nullptr);
    // One-dimensional (an array with a count of 2 or more).
    static Texture* create1D(u32 width, u32 levels, u32 count, u32 format, s32 usageType, u32 flags,
                             Texture* memoryParent, const void* initialData);
    // Volume.
    static Texture* createVolume(u32 width, u32 height, u32 depth, u32 levels, u32 format, s32 usageType, u32 flags,
                                 Texture* memoryParent, const void* initialData);
    explicit Texture(const NamedParam& param);
    ~Texture() override;

    void createProperty(KzPropertyList* list) override;
    void release() override;
    void onDeviceLost() override;
    s32 onDeviceReset() override;

    // Lock modes of dynamic textures: 3 discards, 4 does not overwrite.
    // Render targets are read back into a copy that unlock frees. False when
    // the texture cannot be locked.
    bool lock(LockInfo* info, u32 subresource = 0, u32 mode = 0, const RECT* rect = nullptr);
    void unlock(u32 subresource = 0);

    u32 getWidth() const { return mWidth; }
    u32 getHeight() const { return mHeight; }
    u32 getDepth() const { return mDepth; }
    u32 getLevelCount() const { return mLevelCount; }
    u32 getArrayCount() const { return mArrayCount; }
    u32 getKind() const { return mKind; }
    u32 getFormat() const { return mFormat; }
    u32 getFlags() const { return mFlags; }
    u32 getMSAAMode() const { return (mFlags >> 8) & 0xF; }
    u32 getEncodeMode() const { return (mFlags >> 12) & 0x7F; }
    u32 getDecodeMode() const { return (mFlags >> 20) & 0xF; }
    void setMSAAMode(u32 mode) { mFlags = (mFlags & ~0xF00u) | ((mode & 0xF) << 8); }
    void setEncodeMode(u32 mode) { mFlags = (mFlags & ~0xFF000u) | ((mode & 0xFF) << 12); }
    void setDecodeMode(u32 mode) { mFlags = (mFlags & ~0xF00000u) | ((mode & 0xF) << 20); }
    bool isSRGB() const { return mSRGB; }
    bool isPooled() const { return mPooled; }
    f32 getScaleX() const { return mScale[0]; }
    f32 getScaleY() const { return mScale[1]; }
    D3DFORMAT getGPUFormat() const { return mGPUFormat; }
    IDirect3DBaseTexture9* getBaseTexture() const { return mpBase; }
    // The two-dimensional texture (kinds 1 and 2), null for the others.
    IDirect3DTexture9* getD3DTexture() const;
    Texture* getMemoryParent() const { return mpMemoryParent; }
    u32 getViewCount() const { return mViewCount; }
    RenderTargetView* getColorView(u32 index) const {
        return mpColorViews && index < mViewCount ? mpColorViews[index] : nullptr;
    }
    DepthStencilView* getDepthView(u32 index) const {
        return mpDepthViews && index < mViewCount ? mpDepthViews[index] : nullptr;
    }

    // Size, depth, levels, format and flags equal.
    bool sameDescription(const Texture& other) const;
    // Whether this texture may borrow the memory of `parent`.
    bool compatibleParent(const Texture& parent) const;

    // The Direct3D format of an engine code.
    static D3DFORMAT gpuFormatOf(u32 format);
    static bool isSRGBFormat(u32 format);
    static u32 bitsPerPixel(u32 format);
    // Row pitch and row count of level `level` of a width x height texture.
    static void levelLayout(u32 format, u32 width, u32 height, u32 level, u32* pitch, u32* rows);
    // Direct3D multisample type and quality of an MSAA mode.
    static void multiSampleOf(u32 mode, D3DMULTISAMPLE_TYPE* type, DWORD* quality);

private:
    Texture(s32 usageType, u32 width, u32 height, u32 depth, u32 levels, u32 count, u32 kind, u32 format, u32 flags,
            Texture* memoryParent, const void* initialData);
    void describe(u32 width, u32 height, u32 depth, u32 levels, u32 count, u32 kind, u32 format, u32 flags);
    // Holds `parent` as memory parent when its memory fits this texture.
    void adoptMemoryParent(Texture* parent);
    void createDeviceObjects(const void* initialData);
    void createViews();
    void fill(const void* initialData);
    u32 getSRGBValue() const { return mSRGB ? 1 : 0; }
    u32 getArrayCountValue() const { return mArrayCount; }

    u32 mWidth = 0;
    u32 mHeight = 0;
    u32 mDepth = 1;
    u32 mLevelCount = 0;
    u32 mArrayCount = 1;
    u32 mKind = KIND_2D;
    bool mSRGB = false;
    bool mPooled = false;
    u32 mFormat = 0;
    u32 mFlags = 0;
    D3DFORMAT mGPUFormat = D3DFMT_UNKNOWN;
    IDirect3DBaseTexture9* mpBase = nullptr;
    Texture* mpMemoryParent = nullptr;
    f32 mScale[2] = {1.0f, 1.0f};
    RenderTargetView** mpColorViews = nullptr;
    DepthStencilView** mpDepthViews = nullptr;
    u32 mViewCount = 0;
};

}  // namespace nDraw
