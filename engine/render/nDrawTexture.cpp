#include "engine/render/nDrawTexture.h"

#include <cstring>

#include "engine/core/KzPropertyList.h"
#include "engine/render/sRender.h"

KZ_DTI_DEFINE_NAMED(nDraw::RenderTargetView, "nDraw::RenderTargetView", nDraw::Resource, 0, 0, true);
KZ_DTI_DEFINE_NAMED(nDraw::Texture, "nDraw::Texture", nDraw::Buffer, 0, 0, true);

namespace nDraw {

namespace {

// Engine format codes and the Direct3D formats behind them; block-compressed
// codes have no format in the stand-in.
const D3DFORMAT kGpuFormat[Texture::FORMAT_COUNT] = {
    D3DFMT_UNKNOWN,       D3DFMT_A32B32G32R32F, D3DFMT_A16B16G16R16F, D3DFMT_A16B16G16R16, D3DFMT_Q16W16V16U16,
    D3DFMT_G32R32F,       D3DFMT_A2B10G10R10,   D3DFMT_A8B8G8R8,      D3DFMT_Q8W8V8U8,     D3DFMT_A8B8G8R8,
    D3DFMT_A4R4G4B4,      D3DFMT_G16R16F,       D3DFMT_G16R16,        D3DFMT_V16U16,       D3DFMT_R32F,
    D3DFMT_D24S8,         D3DFMT_R16F,          D3DFMT_L16,           D3DFMT_A8,           D3DFMT_UNKNOWN,
    D3DFMT_UNKNOWN,       D3DFMT_UNKNOWN,       D3DFMT_UNKNOWN,       D3DFMT_UNKNOWN,      D3DFMT_UNKNOWN,
    D3DFMT_UNKNOWN,       D3DFMT_UNKNOWN,       D3DFMT_UNKNOWN,       D3DFMT_R5G6B5,       D3DFMT_A1R5G5B5,
    D3DFMT_UNKNOWN,       D3DFMT_UNKNOWN,       D3DFMT_UNKNOWN,       D3DFMT_UNKNOWN,      D3DFMT_X8R8G8B8,
    D3DFMT_UNKNOWN,       D3DFMT_UNKNOWN,       D3DFMT_UNKNOWN,       D3DFMT_A16B16G16R16F, D3DFMT_A8R8G8B8,
    D3DFMT_A8R8G8B8,      D3DFMT_UNKNOWN,       D3DFMT_UNKNOWN,       D3DFMT_UNKNOWN,      D3DFMT_L8,
    D3DFMT_A8B8G8R8,      D3DFMT_A2B10G10R10,   D3DFMT_UNKNOWN,
};

u32 bitsOf(u32 format) {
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

bool isDxt1(u32 f) { return f == 19 || f == 20 || f == 25 || f == 26 || f == 30 || f == 41; }
bool isDxt5(u32 f) {
    return (f >= 21 && f <= 24) || f == 27 || (f >= 31 && f <= 33) || (f >= 35 && f <= 37) || f == 42 || f == 43 ||
           f == 47;
}

}  // namespace

D3DFORMAT Texture::gpuFormatOf(u32 format) { return format < FORMAT_COUNT ? kGpuFormat[format] : D3DFMT_UNKNOWN; }

bool Texture::isSRGBFormat(u32 format) {
    switch (format) {
        case 9: case 20: case 22: case 24: case 35: case 36: case 40: case 47: return true;
        default: return false;
    }
}

void Texture::levelLayout(u32 format, u32 width, u32 height, u32 level, u32* pitch, u32* rows) {
    u32 w = width >> level, h = height >> level;
    if (w == 0) w = 1;
    if (h == 0) h = 1;
    if (isDxt1(format) || isDxt5(format)) {
        const u32 blocks = (w + 3) / 4 ? (w + 3) / 4 : 1;
        *pitch = blocks * (isDxt1(format) ? 8 : 16);
        *rows = (h + 3) / 4 ? (h + 3) / 4 : 1;
    } else if (format == 50) {
        *pitch = w * 12 / 8;
        *rows = h;
    } else {
        *pitch = (w * bitsOf(format) / 8 + 3) & ~3u;
        *rows = h;
    }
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
      mSubresource(subresource), mFlags(texture->getFlags()), mFormat(texture->getGPUFormat()) {
    if (Texture::isSRGBFormat(texture->getFormat())) mSize |= 0x80000000u;
}

RenderTargetView::~RenderTargetView() {
    if (mpSurface) mpSurface->Release();
}

// ---- Texture ----

Texture::Texture(u32 width, u32 height, u32 levels, u32 format, s32 usageType, u32 flags, const void* initialData)
    : Buffer(usageType), mWidth(width), mHeight(height), mFormat(format), mFlags(flags), mGPUFormat(gpuFormatOf(format)) {
    if (levels == 0) {
        u32 largest = width > height ? width : height;
        while (largest) {
            ++levels;
            largest >>= 1;
        }
    }
    mLevelCount = levels;
    mCRC = (mFlags >> 12) & 0xFF;
    createDeviceObjects(initialData);
}

Texture::~Texture() {
    onDeviceLost();
    delete[] static_cast<u8*>(mpStaging);
}

void Texture::createProperty(KzPropertyList* list) {
    Buffer::createProperty(list);
    using P = KzProperty;
    list->add(P::group("Desc"));
    list->add(P::field("Width", P::TYPE_U32, P::ATTR_NOSAVE, this, &mWidth));
    list->add(P::field("Height", P::TYPE_U32, P::ATTR_NOSAVE, this, &mHeight));
    list->add(P::field("LevelCount", P::TYPE_U32, P::ATTR_NOSAVE, this, &mLevelCount));
    list->add(P::field("Format", P::TYPE_U32, P::ATTR_NOSAVE, this, &mFormat));
    list->add(P::field("GPUFormat", P::TYPE_U32, P::ATTR_NOSAVE, this, &mGPUFormat));
    list->add(P::accessor<P::TYPE_U32, &Texture::getSRGB, nullptr>("SRGB", P::ATTR_NOSAVE, this));
    list->add(P::field("MiscFlags", P::TYPE_U32, P::ATTR_NOSAVE, this, &mFlags));
    list->add(P::groupEnd());
}

void Texture::createDeviceObjects(const void* initialData) {
    sRender* render = sRender::getInstance();
    IDirect3DDevice9* device = render ? render->getDevice() : nullptr;
    if (!device || mGPUFormat == D3DFMT_UNKNOWN || mWidth == 0 || mHeight == 0) return;
    DWORD usage = 0;
    D3DPOOL pool = D3DPOOL_MANAGED;
    switch (mUsageType) {
        case USAGE_DYNAMIC:
            usage = D3DUSAGE_DYNAMIC;
            pool = D3DPOOL_DEFAULT;
            break;
        case USAGE_RENDER_TARGET:
            usage = D3DUSAGE_RENDERTARGET;
            pool = D3DPOOL_DEFAULT;
            break;
        case USAGE_STAGING:
            pool = D3DPOOL_SYSTEMMEM;
            break;
        case USAGE_DEPTH_STENCIL:
            return;  // no depth textures in the stand-in
        default:
            break;
    }
    IDirect3DTexture9* texture = nullptr;
    sRender::checkResult(device->CreateTexture(mWidth, mHeight, mLevelCount, usage, mGPUFormat, pool, &texture, nullptr),
                         "IRender->getDevice()->CreateTexture(mWidth,mHeight,mLevelCount,usage,mGPUFormatType,pool,&ptex,NULL)");
    mpTexture = texture;
    if (!mpTexture) return;
    if (initialData) {
        const u8* data = static_cast<const u8*>(initialData);
        for (u32 level = 0; level < mLevelCount; ++level) {
            u32 pitch = 0, rows = 0;
            levelLayout(mFormat, mWidth, mHeight, level, &pitch, &rows);
            D3DLOCKED_RECT locked{};
            if (mpTexture->LockRect(level, &locked, nullptr, 0) == D3D_OK) {
                for (u32 r = 0; r < rows; ++r) std::memcpy(static_cast<u8*>(locked.pBits) + r * locked.Pitch, data + r * pitch, pitch);
                mpTexture->UnlockRect(level);
            }
            data += static_cast<size_t>(pitch) * rows;
        }
    }
    if (mUsageType == USAGE_RENDER_TARGET) {
        mViewCount = mLevelCount;
        mpColorViews = new RenderTargetView*[mViewCount];
        for (u32 level = 0; level < mViewCount; ++level) {
            IDirect3DSurface9* surface = nullptr;
            mpTexture->GetSurfaceLevel(level, &surface);
            u32 w = mWidth >> level, h = mHeight >> level;
            mpColorViews[level] = new RenderTargetView(this, surface, w ? w : 1, h ? h : 1, level);
        }
    }
}

void Texture::onDeviceLost() {
    for (u32 i = 0; i < mViewCount; ++i) {
        if (mpColorViews[i]) mpColorViews[i]->release();
    }
    delete[] mpColorViews;
    mpColorViews = nullptr;
    mViewCount = 0;
    if (mpTexture) mpTexture->Release();
    mpTexture = nullptr;
}

s32 Texture::onDeviceReset() {
    const s32 usage = Buffer::onDeviceReset();
    if (!mpTexture) createDeviceObjects(nullptr);
    return usage;
}

bool Texture::lock(LockInfo* info, u32 subresource, u32 mode) {
    if (!info || !mpTexture || subresource >= mLevelCount || mpStaging) return false;
    if (mUsageType == USAGE_RENDER_TARGET) {
        // Read back through a system-memory copy of the level.
        sRender* render = sRender::getInstance();
        IDirect3DDevice9* device = render ? render->getDevice() : nullptr;
        IDirect3DSurface9* source = getColorView(subresource) ? getColorView(subresource)->getSurface() : nullptr;
        if (!device || !source) return false;
        D3DSURFACE_DESC desc{};
        source->GetDesc(&desc);
        IDirect3DSurface9* copy = nullptr;
        sRender::checkResult(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM,
                                                                 &copy, nullptr),
                             "IRender->getDevice()->CreateOffscreenPlainSurface(desc.Width,desc.Height,desc.Format,D3DPOOL_SYSTEMMEM,&psurface,NULL)");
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
    D3DLOCKED_RECT locked{};
    if (mpTexture->LockRect(subresource, &locked, nullptr, flags) != D3D_OK) return false;
    mLockedLevel = subresource;
    info->pBits = locked.pBits;
    info->pitch = static_cast<u32>(locked.Pitch);
    info->slicePitch = 0;
    return true;
}

void Texture::unlock(u32 subresource) {
    if (mpStaging) {
        delete[] static_cast<u8*>(mpStaging);
        mpStaging = nullptr;
        return;
    }
    if (mpTexture) mpTexture->UnlockRect(subresource);
}

}  // namespace nDraw
