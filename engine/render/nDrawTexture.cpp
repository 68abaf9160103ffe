#include "engine/render/nDrawTexture.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "engine/core/KzPropertyList.h"
#include "engine/render/sRender.h"

KZ_DTI_DEFINE_NAMED(nDraw::RenderTargetView, "nDraw::RenderTargetView", nDraw::Resource, 0, 0, true);
KZ_DTI_DEFINE_NAMED(nDraw::DepthStencilView, "nDraw::DepthStencilView", nDraw::Resource, 0, 0, true);
KZ_DTI_DEFINE_NAMED(nDraw::Texture, "nDraw::Texture", nDraw::Buffer, 0, 0, true);

namespace nDraw {

namespace {

const D3DFORMAT kGpuFormat[Texture::FORMAT_COUNT] = {
    D3DFMT_UNKNOWN,       D3DFMT_A32B32G32R32F, D3DFMT_A16B16G16R16F, D3DFMT_A16B16G16R16, D3DFMT_Q16W16V16U16,
    D3DFMT_G32R32F,       D3DFMT_A2B10G10R10,   D3DFMT_A8B8G8R8,      D3DFMT_Q8W8V8U8,     D3DFMT_A8B8G8R8,
    D3DFMT_A4R4G4B4,      D3DFMT_G16R16F,       D3DFMT_G16R16,        D3DFMT_V16U16,       D3DFMT_R32F,
    D3DFMT_D24S8,         D3DFMT_R16F,          D3DFMT_L16,           D3DFMT_A8,           D3DFMT_DXT1,
    D3DFMT_DXT1,          D3DFMT_DXT3,          D3DFMT_DXT3,          D3DFMT_DXT5,         D3DFMT_DXT5,
    D3DFMT_DXT1,          D3DFMT_DXT1,          D3DFMT_DXT5,          D3DFMT_R5G6B5,       D3DFMT_A1R5G5B5,
    D3DFMT_DXT1,          D3DFMT_DXT5,          D3DFMT_DXT5,          D3DFMT_DXT5,         D3DFMT_X8R8G8B8,
    D3DFMT_DXT5,          D3DFMT_DXT5,          D3DFMT_DXT5,          D3DFMT_A16B16G16R16F, D3DFMT_A8R8G8B8,
    D3DFMT_A8R8G8B8,      D3DFMT_DXT1,          D3DFMT_DXT5,          D3DFMT_DXT5,         D3DFMT_L8,
    D3DFMT_A8B8G8R8,      D3DFMT_A2B10G10R10,   D3DFMT_DXT5,
};

// Default encode modes of the codes that have one.
u32 defaultEncodeMode(u32 format) {
    switch (format) {
        case 15: return 0xA;
        case 25: return 5;
        case 30: return 1;
        case 31: return 3;
        case 32: case 35: return 8;
        case 33: case 36: return 9;
        case 37: return 0xF;
        case 41: return 0x14;
        case 42: return 0x15;
        case 43: return 0x16;
        case 47: return 0x18;
        default: return 0;
    }
}

bool isDxt1(u32 f) { return f == 19 || f == 20 || f == 25 || f == 26 || f == 30 || f == 41; }
bool isDxt35(u32 f) {
    return (f >= 21 && f <= 24) || f == 27 || (f >= 31 && f <= 33) || (f >= 35 && f <= 37) || f == 42 || f == 43 ||
           f == 47;
}

u32 levelSize(u32 size, u32 level) {
    const u32 s = level < 32 ? size >> level : 0;
    return s ? s : 1;
}

IDirect3DDevice9* drawTextureRenderDevice() {
    sRender* render = sRender::getInstance();
    return render ? render->getDevice() : nullptr;
}

}  // namespace

D3DFORMAT Texture::gpuFormatOf(u32 format) { return format < FORMAT_COUNT ? kGpuFormat[format] : D3DFMT_UNKNOWN; }

bool Texture::isSRGBFormat(u32 format) {
    switch (format) {
        case 9: case 20: case 22: case 24: case 35: case 36: case 40: case 47: return true;
        default: return false;
    }
}

u32 Texture::bitsPerPixel(u32 format) {
    switch (format) {
        case 1: return 128;
        case 2: case 3: case 4: case 5: return 64;
        case 16: case 17: case 28: case 29: case 51: return 16;
        case 18: case 21: case 22: case 23: case 24: case 27: case 31: case 32: case 33: case 35: case 36: case 37:
        case 42: case 43: case 44: case 47: return 8;
        case 19: case 20: case 25: case 26: case 30: case 41: return 4;
        default: return 32;
    }
}

void Texture::levelLayout(u32 format, u32 width, u32 height, u32 level, u32* pitch, u32* rows) {
    const u32 w = levelSize(width, level), h = levelSize(height, level);
    if (isDxt1(format) || isDxt35(format)) {
        const u32 blocks = (w + 3) / 4 ? (w + 3) / 4 : 1;
        *pitch = blocks * (isDxt1(format) ? 8 : 16);
        *rows = (h + 3) / 4 ? (h + 3) / 4 : 1;
    } else if (format == 50) {
        *pitch = w * 12 / 8;
        *rows = h;
    } else {
        *pitch = (w * bitsPerPixel(format) / 8 + 3) & ~3u;
        *rows = h;
    }
}

void Texture::multiSampleOf(u32 mode, D3DMULTISAMPLE_TYPE* type, DWORD* quality) {
    static const u32 kTable[9][2] = {{0, 0}, {2, 0}, {4, 0}, {8, 0}, {4, 2}, {8, 0}, {4, 4}, {8, 2}, {8, 4}};
    const u32 m = mode <= 8 ? mode : 0;
    *type = static_cast<D3DMULTISAMPLE_TYPE>(kTable[m][0]);
    *quality = kTable[m][1];
}

// ---- RenderTargetView ----

RenderTargetView::RenderTargetView(IDirect3DSurface9* surface, u32 width, u32 height)
    : mpSurface(surface), mSize((width & 0xFFFF) | ((height & 0x7FFF) << 16)), mFormat(D3DFMT_A8R8G8B8) {
    if (mpSurface) mpSurface->AddRef();
    sRender* render = sRender::getInstance();
    if (render && render->isSRGBRead()) {
        mSize |= 0x80000000u;
        mFlags = 5u << 20;  // decode mode 5
    }
}

RenderTargetView::RenderTargetView(Texture* texture, IDirect3DSurface9* surface, u32 width, u32 height,
                                   u32 subresource)
    : mpTexture(texture), mpSurface(surface), mSize((width & 0xFFFF) | ((height & 0x7FFF) << 16)),
      mSubresource(subresource), mFlags(texture->getFlags()),
      mFormat(texture->getUsageType() == Buffer::USAGE_RENDER_TARGET ? texture->getGPUFormat() : D3DFMT_A8R8G8B8) {
    if (texture->isSRGB()) mSize |= 0x80000000u;
}

RenderTargetView::~RenderTargetView() {
    if (mpSurface) mpSurface->Release();
}

DepthStencilView::DepthStencilView(Texture* texture, IDirect3DSurface9* surface, u32 width, u32 height,
                                   u32 subresource)
    : mpTexture(texture), mpSurface(surface), mSize((width & 0xFFFF) | ((height & 0xFFFF) << 16)),
      mSubresource(subresource), mFlags(texture->getFlags()), mFormat(texture->getGPUFormat()) {}

DepthStencilView::~DepthStencilView() {
    if (mpSurface) mpSurface->Release();
}

// ---- Texture: description ----

void Texture::describe(u32 width, u32 height, u32 depth, u32 levels, u32 count, u32 kind, u32 format, u32 flags) {
    mWidth = width;
    mHeight = height;
    mDepth = depth ? depth : 1;
    mArrayCount = count ? count : 1;
    mKind = kind;
    mFormat = format;
    mFlags = flags;
    mGPUFormat = gpuFormatOf(format);
    if (getEncodeMode() == 0) setEncodeMode(defaultEncodeMode(format));
    if (getDecodeMode() == 0) {
        if (format == 15) setDecodeMode(0xA);
        if (format == 37) setDecodeMode(0xB);
    }
    if (isSRGBFormat(format)) {
        mSRGB = true;
        if (mUsageType == USAGE_RENDER_TARGET) {
            if (format == 9 || format == 40) {
                mFlags |= FLAG_SRGB_READ;
                if (getDecodeMode() <= 4) setDecodeMode(getDecodeMode() + 5);
            }
        } else {
            mFlags |= FLAG_SRGB_READ;
        }
    }
    mCRC = (mFlags >> 12) & 0xFF;
    if (levels == 0) {
        u32 largest = width > height ? width : height;
        if (mDepth > largest) largest = mDepth;
        while (largest) {
            ++levels;
            largest >>= 1;
        }
        if (levels == 0) levels = 1;
    }
    mLevelCount = levels;
    sRender* render = sRender::getInstance();
    if ((mFlags & FLAG_SCREEN_RELATIVE) && render && render->mScreenSize[0] > 0 && render->mScreenSize[1] > 0) {
        mScale[0] = static_cast<f32>(width) / static_cast<f32>(render->mScreenSize[0]);
        mScale[1] = static_cast<f32>(height) / static_cast<f32>(render->mScreenSize[1]);
    }
}

bool Texture::sameDescription(const Texture& o) const {
    return mWidth == o.mWidth && mHeight == o.mHeight && mDepth == o.mDepth && mLevelCount == o.mLevelCount &&
           mFormat == o.mFormat && mFlags == o.mFlags;
}

bool Texture::compatibleParent(const Texture& p) const {
    return mWidth == p.mWidth && mHeight == p.mHeight && mDepth == p.mDepth && mKind == p.mKind &&
           mLevelCount == p.mLevelCount && mArrayCount == p.mArrayCount && mFormat == p.mFormat &&
           mSRGB == p.mSRGB && getDecodeMode() == p.getDecodeMode() &&
           (mFlags & FLAG_SCREEN_RELATIVE) == (p.mFlags & FLAG_SCREEN_RELATIVE);
}

static u32 kindOf2D(u32 flags, u32 count) {
    if ((flags >> 8) & 0xF) return count >= 2 ? Texture::KIND_MSAA_ARRAY : Texture::KIND_MSAA;
    if (flags & Texture::FLAG_CUBE) return Texture::KIND_CUBE;
    return count >= 2 ? Texture::KIND_2D_ARRAY : Texture::KIND_2D;
}

Texture::Texture(u32 width, u32 height, u32 levels, u32 format, s32 usageType, u32 flags, const void* initialData,
                 u32 count, Texture* memoryParent)
    : Buffer(usageType) {
    const u32 kind = kindOf2D(flags, count);
    describe(width, height, 1, levels, kind == KIND_CUBE ? 6 : count, kind, format, flags);
    adoptMemoryParent(memoryParent);
    createDeviceObjects(initialData);
}

Texture::Texture(s32 usageType, u32 width, u32 height, u32 depth, u32 levels, u32 count, u32 kind, u32 format,
                 u32 flags, Texture* memoryParent, const void* initialData)
    : Buffer(usageType) {
    describe(width, height, depth, levels, count, kind, format, flags);
    adoptMemoryParent(memoryParent);
    createDeviceObjects(initialData);
}

Texture* Texture::create1D(u32 width, u32 levels, u32 count, u32 format, s32 usageType, u32 flags,
                           Texture* memoryParent, const void* initialData) {
    return new Texture(usageType, width, 1, 1, levels, count, count >= 2 ? KIND_1D_ARRAY : KIND_1D, format, flags,
                       memoryParent, initialData);
}

Texture* Texture::createVolume(u32 width, u32 height, u32 depth, u32 levels, u32 format, s32 usageType, u32 flags,
                               Texture* memoryParent, const void* initialData) {
    return new Texture(usageType, width, height, depth, levels, 1, KIND_VOLUME, format, flags, memoryParent,
                       initialData);
}

Texture::Texture(const NamedParam& param) : Buffer(param.usageType) {
    const u32 kind = kindOf2D(param.flags, param.count);
    describe(param.width, param.height, 1, param.levels, kind == KIND_CUBE ? 6 : param.count, kind, param.format,
             param.flags);
    sRender* render = sRender::getInstance();
    if (!render) {
        createDeviceObjects(nullptr);
        return;
    }
    std::lock_guard<std::recursive_mutex> guard(render->listLock());
    u32 word = 0;
    Texture* parent = render->findSharedTexture(param.group, param.name, this, &word);
    mPooled = render->isShared(this);
    adoptMemoryParent(parent);
    createDeviceObjects(nullptr);
}

Texture::~Texture() {
    onDeviceLost();
    if (mpMemoryParent) mpMemoryParent->release();
    mpMemoryParent = nullptr;
    delete[] static_cast<u8*>(mpStaging);
    mpStaging = nullptr;
}

void Texture::createProperty(KzPropertyList* list) {
    Buffer::createProperty(list);
    using P = KzProperty;
    list->add(P::group("Desc"));
    list->add(P::field("Width", P::ATTR_NOSAVE, this, &mWidth));
    list->add(P::field("Height", P::ATTR_NOSAVE, this, &mHeight));
    list->add(P::field("Depth", P::ATTR_NOSAVE, this, &mDepth));
    list->add(P::field("LevelCount", P::ATTR_NOSAVE, this, &mLevelCount));
    list->add(P::accessor<P::TYPE_U32, &Texture::getArrayCountValue, nullptr>("ArrayCount", P::ATTR_NOSAVE, this));
    list->add(P::field("Format", P::ATTR_NOSAVE, this, &mFormat));
    list->add(P::field("GPUFormat", P::ATTR_NOSAVE, this, &mGPUFormat));
    list->add(P::accessor<P::TYPE_U32, &Texture::getSRGBValue, nullptr>("SRGB", P::ATTR_NOSAVE, this));
    list->add(P::field("MiscFlags", P::ATTR_NOSAVE, this, &mFlags));
    list->add(P::accessor<P::TYPE_U32, &Texture::getEncodeMode, &Texture::setEncodeMode>("EncodeMode", P::ATTR_NOSAVE,
                                                                                         this));
    list->add(P::accessor<P::TYPE_U32, &Texture::getDecodeMode, &Texture::setDecodeMode>("DecodeMode", P::ATTR_NOSAVE,
                                                                                         this));
    list->add(P::accessor<P::TYPE_U32, &Texture::getMSAAMode, &Texture::setMSAAMode>("MSAAMode", P::ATTR_NOSAVE,
                                                                                     this));
    list->add(P::groupEnd());
}

IDirect3DTexture9* Texture::getD3DTexture() const {
    return mpBase && mpBase->GetType() == D3DRTYPE_TEXTURE ? static_cast<IDirect3DTexture9*>(mpBase) : nullptr;
}

// ---- Texture: device objects ----

void Texture::adoptMemoryParent(Texture* parent) {
    // The parent is held from here on, whether or not there is device memory
    // to borrow yet: a texture made before the device (or of size 0) borrows
    // it after the next reset, and releases the parent as every other does.
    if (parent && parent != this && compatibleParent(*parent)) {
        parent->addRef();
        mpMemoryParent = parent;
    } else {
        mpMemoryParent = nullptr;
    }
}

void Texture::createDeviceObjects(const void* initialData) {
    IDirect3DDevice9* device = drawTextureRenderDevice();
    if (!device || mGPUFormat == D3DFMT_UNKNOWN || mWidth == 0 || mHeight == 0) return;

    if (mpMemoryParent) {
        mpBase = mpMemoryParent->mpBase;
        if (mpBase) mpBase->AddRef();
        mGPUFormat = mpMemoryParent->mGPUFormat;
        if (mpMemoryParent->mViewCount) createViews();
        return;
    }

    DWORD usage = 0;
    D3DPOOL pool = D3DPOOL_MANAGED;
    switch (mUsageType) {
        case USAGE_DYNAMIC:
            usage = D3DUSAGE_DYNAMIC;
            pool = D3DPOOL_DEFAULT;
            break;
        case USAGE_RENDER_TARGET:
        case USAGE_DEPTH_STENCIL:
            usage = D3DUSAGE_RENDERTARGET;
            pool = D3DPOOL_DEFAULT;
            break;
        case USAGE_STAGING:
            pool = D3DPOOL_SYSTEMMEM;
            break;
        default:
            break;
    }
    if (mUsageType == USAGE_DEPTH_STENCIL) {
        if ((mFlags & FLAG_READABLE_DEPTH) && (mKind == KIND_1D || mKind == KIND_2D)) {
            IDirect3DTexture9* ptex = nullptr;
            sRender::checkResult(
                device->CreateTexture(mWidth, mHeight, mLevelCount, usage, D3DFMT_A8R8G8B8, pool, &ptex, nullptr),
                "IRender->getDevice()->CreateTexture(mWidth,mHeight,mLevelCount,usage,D3DFMT_A8R8G8B8,pool,&ptex,NULL)");
            mpBase = ptex;
        }
    } else if (mKind == KIND_1D || mKind == KIND_2D) {
        IDirect3DTexture9* ptex = nullptr;
        sRender::checkResult(
            device->CreateTexture(mWidth, mHeight, mLevelCount, usage, mGPUFormat, pool, &ptex, nullptr),
            "IRender->getDevice()->CreateTexture(mWidth,mHeight,mLevelCount,usage,mGPUFormatType,pool,&ptex,NULL)");
        mpBase = ptex;
    } else if (mKind == KIND_VOLUME) {
        IDirect3DVolumeTexture9* ptex = nullptr;
        sRender::checkResult(device->CreateVolumeTexture(mWidth, mHeight, mDepth, mLevelCount, usage, mGPUFormat, pool,
                                                         &ptex, nullptr),
                             "IRender->getDevice()->CreateVolumeTexture(mWidth,mHeight,mDepth,mLevelCount,usage,"
                             "mGPUFormatType,pool,&ptex,NULL)");
        mpBase = ptex;
    } else if (mKind == KIND_CUBE) {
        IDirect3DCubeTexture9* ptex = nullptr;
        sRender::checkResult(
            device->CreateCubeTexture(mWidth, mLevelCount, usage, mGPUFormat, pool, &ptex, nullptr),
            "IRender->getDevice()->CreateCubeTexture(mWidth,mLevelCount,usage,mGPUFormatType,pool,&ptex,NULL)");
        mpBase = ptex;
    }
    if (mpBase && initialData) fill(initialData);
    if (mUsageType == USAGE_RENDER_TARGET || mUsageType == USAGE_DEPTH_STENCIL) createViews();
}

// The data comes in the engine's level layout; a device row narrower than
// that layout's (a format the size rules count wider than the device does)
// takes only what fits.
void Texture::fill(const void* initialData) {
    const u8* data = static_cast<const u8*>(initialData);
    const u32 faces = mKind == KIND_CUBE ? 6 : 1;
    for (u32 face = 0; face < faces; ++face) {
        for (u32 level = 0; level < mLevelCount; ++level) {
            u32 pitch = 0, rows = 0;
            levelLayout(mFormat, mWidth, mHeight, level, &pitch, &rows);
            const u32 slices = mKind == KIND_VOLUME ? levelSize(mDepth, level) : 1;
            if (mKind == KIND_VOLUME) {
                auto* vol = static_cast<IDirect3DVolumeTexture9*>(mpBase);
                D3DLOCKED_BOX box{};
                if (vol->LockBox(level, &box, nullptr, 0) == D3D_OK) {
                    for (u32 s = 0; s < slices; ++s)
                        for (u32 r = 0; r < rows; ++r)
                            std::memcpy(static_cast<u8*>(box.pBits) + static_cast<size_t>(s) * box.SlicePitch +
                                            static_cast<size_t>(r) * box.RowPitch,
                                        data + (static_cast<size_t>(s) * rows + r) * pitch,
                                        std::min<size_t>(pitch, box.RowPitch));
                    vol->UnlockBox(level);
                }
            } else {
                D3DLOCKED_RECT locked{};
                HRESULT hr;
                if (mKind == KIND_CUBE) {
                    hr = static_cast<IDirect3DCubeTexture9*>(mpBase)->LockRect(static_cast<D3DCUBEMAP_FACES>(face),
                                                                               level, &locked, nullptr, 0);
                } else {
                    hr = static_cast<IDirect3DTexture9*>(mpBase)->LockRect(level, &locked, nullptr, 0);
                }
                if (hr == D3D_OK) {
                    for (u32 r = 0; r < rows; ++r)
                        std::memcpy(static_cast<u8*>(locked.pBits) + static_cast<size_t>(r) * locked.Pitch,
                                    data + static_cast<size_t>(r) * pitch, std::min<size_t>(pitch, locked.Pitch));
                    if (mKind == KIND_CUBE)
                        static_cast<IDirect3DCubeTexture9*>(mpBase)->UnlockRect(static_cast<D3DCUBEMAP_FACES>(face),
                                                                                level);
                    else
                        static_cast<IDirect3DTexture9*>(mpBase)->UnlockRect(level);
                }
            }
            data += static_cast<size_t>(pitch) * rows * slices;
        }
    }
}

void Texture::createViews() {
    IDirect3DDevice9* device = drawTextureRenderDevice();
    if (!device) return;
    const bool color = mUsageType == USAGE_RENDER_TARGET ||
                       (mUsageType == USAGE_DEPTH_STENCIL && (mFlags & FLAG_READABLE_DEPTH));
    const bool depth = mUsageType == USAGE_DEPTH_STENCIL;
    mViewCount = mArrayCount * mLevelCount;
    if (color) mpColorViews = new RenderTargetView*[mViewCount]();
    if (depth) mpDepthViews = new DepthStencilView*[mViewCount]();
    D3DMULTISAMPLE_TYPE msaa = D3DMULTISAMPLE_NONE;
    DWORD quality = 0;
    if (mKind == KIND_MSAA || mKind == KIND_MSAA_ARRAY) multiSampleOf(getMSAAMode(), &msaa, &quality);
    for (u32 i = 0; i < mViewCount; ++i) {
        const u32 level = i % mLevelCount, face = i / mLevelCount;
        const u32 w = levelSize(mWidth, level), h = levelSize(mHeight, level);
        if (color) {
            IDirect3DSurface9* surface = nullptr;
            if (mpBase && mpBase->GetType() == D3DRTYPE_TEXTURE) {
                static_cast<IDirect3DTexture9*>(mpBase)->GetSurfaceLevel(level, &surface);
            } else if (mpBase && mpBase->GetType() == D3DRTYPE_CUBETEXTURE) {
                static_cast<IDirect3DCubeTexture9*>(mpBase)->GetCubeMapSurface(static_cast<D3DCUBEMAP_FACES>(face),
                                                                               level, &surface);
            } else if (msaa != D3DMULTISAMPLE_NONE) {
                sRender::checkResult(device->CreateRenderTarget(w, h, mGPUFormat, msaa, quality, FALSE, &surface, nullptr),
                                     "IRender->getDevice()->CreateRenderTarget(mWidth,mHeight,ptex->getGPUFormat(),"
                                     "D3DMULTISAMPLE_TYPE(msaa),quality,FALSE,&mpHandle,NULL)");
            } else {
                sRender::checkResult(
                    device->CreateRenderTarget(w, h, mGPUFormat, D3DMULTISAMPLE_NONE, 0, FALSE, &surface, nullptr),
                    "IRender->getDevice()->CreateRenderTarget(mWidth,mHeight,ptex->getGPUFormat(),"
                    "D3DMULTISAMPLE_NONE,0,FALSE,&mpHandle,NULL)");
            }
            mpColorViews[i] = new RenderTargetView(this, surface, w, h, i);
        }
        if (depth) {
            IDirect3DSurface9* surface = nullptr;
            sRender::checkResult(
                device->CreateDepthStencilSurface(w, h, mGPUFormat, msaa, quality, FALSE, &surface, nullptr),
                "IRender->getDevice()->CreateDepthStencilSurface(mWidth,mHeight,ptex->getGPUFormat(),"
                "D3DMULTISAMPLE_TYPE(msaa),quality,FALSE,&mpHandle,NULL)");
            mpDepthViews[i] = new DepthStencilView(this, surface, w, h, i);
        }
    }
}

void Texture::release() {
    // The pool holds one reference of its own: a pooled texture down to that
    // one leaves the pool first, which drops it without deleting.
    if (mPooled && getRefCount() == 2) {
        if (sRender* render = sRender::getInstance()) {
            render->removeSharedTexture(this);
            mPooled = false;
        }
    }
    Resource::release();
}

void Texture::onDeviceLost() {
    for (u32 i = 0; i < mViewCount; ++i) {
        if (mpColorViews && mpColorViews[i]) mpColorViews[i]->release();
        if (mpDepthViews && mpDepthViews[i]) mpDepthViews[i]->release();
    }
    delete[] mpColorViews;
    delete[] mpDepthViews;
    mpColorViews = nullptr;
    mpDepthViews = nullptr;
    mViewCount = 0;
    if (mpBase) mpBase->Release();
    mpBase = nullptr;
    // The parent's memory is borrowed again after the reset; the reference
    // to the parent itself stays.
}

s32 Texture::onDeviceReset() {
    const s32 usage = Buffer::onDeviceReset();
    // Still holding its objects (a depth-stencil texture has views and no
    // base): nothing to make, and making them again would lose the old ones.
    if (mpBase || mViewCount) return usage;
    if (mpMemoryParent) {
        // A parent not restored yet makes its memory first, once.
        if (mpMemoryParent->isLost()) mpMemoryParent->onDeviceReset();
        mpBase = mpMemoryParent->mpBase;
        if (mpBase) mpBase->AddRef();
        mGPUFormat = mpMemoryParent->mGPUFormat;
        if (mpMemoryParent->mViewCount) createViews();
        return usage;
    }
    sRender* render = sRender::getInstance();
    if ((mFlags & FLAG_SCREEN_RELATIVE) && render) {
        mWidth = static_cast<u32>(static_cast<f32>(render->mScreenSize[0]) * mScale[0]);
        mHeight = static_cast<u32>(static_cast<f32>(render->mScreenSize[1]) * mScale[1]);
    }
    createDeviceObjects(nullptr);
    return usage;
}

bool Texture::lock(LockInfo* info, u32 subresource, u32 mode, const RECT* rect) {
    if (!info || !mpBase || subresource >= mArrayCount * mLevelCount || mpStaging) return false;
    const u32 level = subresource % mLevelCount, face = subresource / mLevelCount;
    if (mUsageType == USAGE_RENDER_TARGET) {
        // Read back through a system-memory copy of the view's surface.
        IDirect3DDevice9* device = drawTextureRenderDevice();
        IDirect3DSurface9* source = getColorView(subresource) ? getColorView(subresource)->getSurface() : nullptr;
        if (!device || !source) return false;
        D3DSURFACE_DESC desc{};
        source->GetDesc(&desc);
        IDirect3DSurface9* copy = nullptr;
        sRender::checkResult(
            device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy, nullptr),
            "IRender->getDevice()->CreateOffscreenPlainSurface(desc.Width,desc.Height,desc.Format,D3DPOOL_SYSTEMMEM,"
            "&psurface,NULL)");
        if (!copy) return false;
        bool ok = device->GetRenderTargetData(source, copy) == D3D_OK;
        D3DLOCKED_RECT locked{};
        ok = ok && copy->LockRect(&locked, nullptr, D3DLOCK_READONLY) == D3D_OK;
        if (ok) {
            const size_t size = static_cast<size_t>(locked.Pitch) * desc.Height;
            u8* bits = new u8[size];
            std::memcpy(bits, locked.pBits, size);
            copy->UnlockRect();
            mpStaging = bits;
            info->pBits = bits;
            info->pitch = static_cast<u32>(locked.Pitch);
            info->slicePitch = static_cast<u32>(size);
        }
        copy->Release();
        return ok;
    }
    DWORD flags = 0;
    if (mUsageType == USAGE_DYNAMIC) flags = mode == 3 ? D3DLOCK_DISCARD : mode == 4 ? D3DLOCK_NOOVERWRITE : 0;
    switch (mpBase->GetType()) {
        case D3DRTYPE_TEXTURE: {
            D3DLOCKED_RECT locked{};
            if (static_cast<IDirect3DTexture9*>(mpBase)->LockRect(level, &locked, rect, flags) != D3D_OK) return false;
            info->pBits = locked.pBits;
            info->pitch = static_cast<u32>(locked.Pitch);
            info->slicePitch = 0;
            return true;
        }
        case D3DRTYPE_CUBETEXTURE: {
            D3DLOCKED_RECT locked{};
            if (static_cast<IDirect3DCubeTexture9*>(mpBase)->LockRect(static_cast<D3DCUBEMAP_FACES>(face), level,
                                                                      &locked, rect, flags) != D3D_OK)
                return false;
            info->pBits = locked.pBits;
            info->pitch = static_cast<u32>(locked.Pitch);
            info->slicePitch = 0;
            return true;
        }
        case D3DRTYPE_VOLUMETEXTURE: {
            D3DLOCKED_BOX locked{};
            if (static_cast<IDirect3DVolumeTexture9*>(mpBase)->LockBox(level, &locked, nullptr, flags) != D3D_OK)
                return false;
            info->pBits = locked.pBits;
            info->pitch = static_cast<u32>(locked.RowPitch);
            info->slicePitch = static_cast<u32>(locked.SlicePitch);
            return true;
        }
        default:
            return false;
    }
}

void Texture::unlock(u32 subresource) {
    if (mpStaging) {
        delete[] static_cast<u8*>(mpStaging);
        mpStaging = nullptr;
        return;
    }
    if (!mpBase || mLevelCount == 0) return;
    const u32 level = subresource % mLevelCount, face = subresource / mLevelCount;
    switch (mpBase->GetType()) {
        case D3DRTYPE_TEXTURE: static_cast<IDirect3DTexture9*>(mpBase)->UnlockRect(level); break;
        case D3DRTYPE_CUBETEXTURE:
            static_cast<IDirect3DCubeTexture9*>(mpBase)->UnlockRect(static_cast<D3DCUBEMAP_FACES>(face), level);
            break;
        case D3DRTYPE_VOLUMETEXTURE: static_cast<IDirect3DVolumeTexture9*>(mpBase)->UnlockBox(level); break;
        default: break;
    }
}

}  // namespace nDraw
