// Surfaces, textures and swap chains of the Direct3D 9 stand-in, and the
// device calls that make and fill them.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/d3d9/Direct3D9.h"
#include "platform/d3d9/Internal.h"
#include "platform/win32/Window.h"

std::atomic<int> d3d9::detail::gLiveObjects{0};

namespace {

// The largest side a surface may have; larger requests are refused as the
// platform refuses them.
constexpr UINT kMaxSide = 16384;

std::uint16_t toHalf(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    const std::uint32_t sign = (bits >> 16) & 0x8000;
    const std::int32_t exponent = static_cast<std::int32_t>((bits >> 23) & 0xFF) - 127 + 15;
    const std::uint32_t mantissa = bits & 0x7FFFFF;
    if (exponent <= 0) return static_cast<std::uint16_t>(sign);
    if (exponent >= 31) return static_cast<std::uint16_t>(sign | 0x7C00);
    return static_cast<std::uint16_t>(sign | (exponent << 10) | (mantissa >> 13));
}

UINT pitchOf(UINT width, D3DFORMAT format) { return (width * d3dFormatBytes(format) + 3) & ~3u; }

bool inside(const RECT& r, UINT width, UINT height) {
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && static_cast<UINT>(r.right) <= width &&
           static_cast<UINT>(r.bottom) <= height;
}

RECT whole(const D3DSURFACE_DESC& desc) {
    return RECT{0, 0, static_cast<LONG>(desc.Width), static_cast<LONG>(desc.Height)};
}

}  // namespace

UINT d3dFormatBytes(D3DFORMAT format) {
    switch (format) {
        case D3DFMT_A8:
        case D3DFMT_L8:
            return 1;
        case D3DFMT_R5G6B5:
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5:
        case D3DFMT_A4R4G4B4:
        case D3DFMT_L16:
        case D3DFMT_R16F:
            return 2;
        case D3DFMT_R8G8B8:
            return 3;
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8:
        case D3DFMT_A2B10G10R10:
        case D3DFMT_A8B8G8R8:
        case D3DFMT_X8B8G8R8:
        case D3DFMT_G16R16:
        case D3DFMT_A2R10G10B10:
        case D3DFMT_V16U16:
        case D3DFMT_Q8W8V8U8:
        case D3DFMT_G16R16F:
        case D3DFMT_R32F:
            return 4;
        case D3DFMT_A16B16G16R16:
        case D3DFMT_Q16W16V16U16:
        case D3DFMT_A16B16G16R16F:
        case D3DFMT_G32R32F:
            return 8;
        case D3DFMT_A32B32G32R32F:
            return 16;
        default:
            return 0;
    }
}

bool d3d9::headless::packColor(D3DFORMAT format, D3DCOLOR color, std::uint8_t* pixel) {
    const std::uint32_t a = color >> 24, r = (color >> 16) & 0xFF, g = (color >> 8) & 0xFF, b = color & 0xFF;
    auto put32 = [&](std::uint32_t v) { std::memcpy(pixel, &v, 4); };
    auto ten = [](std::uint32_t c) { return c * 1023 / 255; };
    switch (format) {
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8:
            put32(color);
            return true;
        case D3DFMT_A8B8G8R8:
        case D3DFMT_X8B8G8R8:
            put32((a << 24) | (b << 16) | (g << 8) | r);
            return true;
        case D3DFMT_A2B10G10R10:
            put32(((a * 3 / 255) << 30) | (ten(b) << 20) | (ten(g) << 10) | ten(r));
            return true;
        case D3DFMT_A2R10G10B10:
            put32(((a * 3 / 255) << 30) | (ten(r) << 20) | (ten(g) << 10) | ten(b));
            return true;
        case D3DFMT_A16B16G16R16F: {
            const std::uint16_t h[4] = {toHalf(r / 255.0f), toHalf(g / 255.0f), toHalf(b / 255.0f), toHalf(a / 255.0f)};
            std::memcpy(pixel, h, 8);
            return true;
        }
        case D3DFMT_A8:
            pixel[0] = static_cast<std::uint8_t>(a);
            return true;
        case D3DFMT_L8:
            pixel[0] = static_cast<std::uint8_t>(r);
            return true;
        case D3DFMT_R32F: {
            const float f = r / 255.0f;
            std::memcpy(pixel, &f, 4);
            return true;
        }
        default:
            return false;
    }
}

// ---- Surfaces ----

IDirect3DSurface9::IDirect3DSurface9(IDirect3DDevice9* device, const D3DSURFACE_DESC& desc, bool lockable,
                                     IUnknown* container)
    : mDevice(device), mDesc(desc), mPitch(pitchOf(desc.Width, desc.Format)), mPixels(static_cast<std::size_t>(mPitch) * desc.Height),
      mLockable(lockable), mContainer(container) {
    if (!mContainer) {
        // A standalone surface holds its device, as every resource does.
        mDevice->AddRef();
        d3d9::detail::gLiveObjects.fetch_add(1);
        if (mDesc.Pool == D3DPOOL_DEFAULT) mDevice->mDefaultPool.fetch_add(1);
    }
}

IDirect3DSurface9::~IDirect3DSurface9() {
    if (!mContainer) {
        if (mDesc.Pool == D3DPOOL_DEFAULT) mDevice->mDefaultPool.fetch_sub(1);
        d3d9::detail::gLiveObjects.fetch_sub(1);
        mDevice->Release();
    }
}

ULONG IDirect3DSurface9::AddRef() { return mContainer ? mContainer->AddRef() : com::Object<IUnknown>::AddRef(); }

ULONG IDirect3DSurface9::Release() { return mContainer ? mContainer->Release() : com::Object<IUnknown>::Release(); }

HRESULT IDirect3DSurface9::GetDesc(D3DSURFACE_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = mDesc;
    return D3D_OK;
}

HRESULT IDirect3DSurface9::GetDevice(IDirect3DDevice9** device) {
    if (!device) return D3DERR_INVALIDCALL;
    mDevice->AddRef();
    *device = mDevice;
    return D3D_OK;
}

HRESULT IDirect3DSurface9::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD) {
    if (!locked || !mLockable || mLocked) return D3DERR_INVALIDCALL;
    const RECT area = rect ? *rect : whole(mDesc);
    if (!inside(area, mDesc.Width, mDesc.Height)) return D3DERR_INVALIDCALL;
    mLocked = true;
    locked->Pitch = static_cast<INT>(mPitch);
    locked->pBits = mPixels.data() + static_cast<std::size_t>(area.top) * mPitch +
                    static_cast<std::size_t>(area.left) * d3dFormatBytes(mDesc.Format);
    return D3D_OK;
}

HRESULT IDirect3DSurface9::UnlockRect() {
    if (!mLocked) return D3DERR_INVALIDCALL;
    mLocked = false;
    return D3D_OK;
}

// ---- Textures ----

IDirect3DTexture9::IDirect3DTexture9(IDirect3DDevice9* device, UINT width, UINT height, UINT levels, DWORD usage,
                                     D3DFORMAT format, D3DPOOL pool)
    : mDevice(device), mPool(pool) {
    mDevice->AddRef();
    d3d9::detail::gLiveObjects.fetch_add(1);
    if (pool == D3DPOOL_DEFAULT) mDevice->mDefaultPool.fetch_add(1);
    const bool lockable = pool != D3DPOOL_DEFAULT || (usage & D3DUSAGE_DYNAMIC);
    for (UINT l = 0; l < levels; ++l) {
        D3DSURFACE_DESC desc{};
        desc.Format = format;
        desc.Type = D3DRTYPE_SURFACE;
        desc.Usage = usage;
        desc.Pool = pool;
        desc.Width = std::max(1u, width >> l);
        desc.Height = std::max(1u, height >> l);
        mLevels.push_back(new IDirect3DSurface9(device, desc, lockable, this));
    }
}

IDirect3DTexture9::~IDirect3DTexture9() {
    for (IDirect3DSurface9* level : mLevels) delete level;
    if (mPool == D3DPOOL_DEFAULT) mDevice->mDefaultPool.fetch_sub(1);
    d3d9::detail::gLiveObjects.fetch_sub(1);
    mDevice->Release();
}

DWORD IDirect3DTexture9::GetLevelCount() { return static_cast<DWORD>(mLevels.size()); }

HRESULT IDirect3DTexture9::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    if (level >= mLevels.size()) return D3DERR_INVALIDCALL;
    return mLevels[level]->GetDesc(desc);
}

HRESULT IDirect3DTexture9::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) {
    if (!surface || level >= mLevels.size()) return D3DERR_INVALIDCALL;
    AddRef();
    *surface = mLevels[level];
    return D3D_OK;
}

HRESULT IDirect3DTexture9::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    if (level >= mLevels.size()) return D3DERR_INVALIDCALL;
    return mLevels[level]->LockRect(locked, rect, flags);
}

HRESULT IDirect3DTexture9::UnlockRect(UINT level) {
    if (level >= mLevels.size()) return D3DERR_INVALIDCALL;
    return mLevels[level]->UnlockRect();
}

// ---- Swap chains ----

IDirect3DSwapChain9::IDirect3DSwapChain9(IDirect3DDevice9* device, const D3DPRESENT_PARAMETERS& present)
    : mDevice(device), mPresent(present) {
    mDevice->AddRef();
    mDevice->mDefaultPool.fetch_add(1);
    d3d9::detail::gLiveObjects.fetch_add(1);
    mBackBuffer = new IDirect3DSurface9(device, d3d9::detail::backBufferDesc(present), (present.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0, this);
}

IDirect3DSwapChain9::~IDirect3DSwapChain9() {
    delete mBackBuffer;
    d3d9::detail::gLiveObjects.fetch_sub(1);
    mDevice->mDefaultPool.fetch_sub(1);
    mDevice->Release();
}

HRESULT IDirect3DSwapChain9::Present(const RECT*, const RECT*, HWND destWindowOverride, const void*, DWORD) {
    if (mDevice->TestCooperativeLevel() != D3D_OK) return D3DERR_DEVICELOST;
    HWND target = destWindowOverride ? destWindowOverride : mPresent.hDeviceWindow;
    if (!IsWindow(target)) return D3DERR_INVALIDCALL;
    mPresentCount.fetch_add(1);
    win32::headless::noteFrame(target);
    return D3D_OK;
}

HRESULT IDirect3DSwapChain9::GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** backBuffer) {
    if (!backBuffer || index != 0 || type != D3DBACKBUFFER_TYPE_MONO) return D3DERR_INVALIDCALL;
    AddRef();
    *backBuffer = mBackBuffer;
    return D3D_OK;
}

HRESULT IDirect3DSwapChain9::GetPresentParameters(D3DPRESENT_PARAMETERS* parameters) {
    if (!parameters) return D3DERR_INVALIDCALL;
    *parameters = mPresent;
    return D3D_OK;
}

// ---- Device calls ----

HRESULT IDirect3DDevice9::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                        D3DPOOL pool, IDirect3DTexture9** texture, HANDLE* shared) {
    if (!texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (shared || width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return D3DERR_INVALIDCALL;
    if (d3dFormatBytes(format) == 0 || pool > D3DPOOL_SCRATCH) return D3DERR_INVALIDCALL;
    if ((usage & D3DUSAGE_RENDERTARGET) && pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
    if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
    if (usage & D3DUSAGE_DEPTHSTENCIL) return D3DERR_INVALIDCALL;
    UINT chain = 1;
    while ((std::max(width, height) >> chain) > 0) ++chain;
    if (levels == 0) levels = chain;
    if (levels > chain) return D3DERR_INVALIDCALL;
    *texture = new IDirect3DTexture9(this, width, height, levels, usage, format, pool);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                             DWORD quality, BOOL lockable, IDirect3DSurface9** surface, HANDLE* shared) {
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (shared || width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return D3DERR_INVALIDCALL;
    if (d3dFormatBytes(format) == 0 || multiSample > D3DMULTISAMPLE_16_SAMPLES) return D3DERR_INVALIDCALL;
    if (lockable && multiSample != D3DMULTISAMPLE_NONE) return D3DERR_INVALIDCALL;
    D3DSURFACE_DESC desc{format, D3DRTYPE_SURFACE, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, multiSample, quality,
                         width, height};
    *surface = new IDirect3DSurface9(this, desc, lockable != FALSE, nullptr);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                                      IDirect3DSurface9** surface, HANDLE* shared) {
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (shared || width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return D3DERR_INVALIDCALL;
    if (d3dFormatBytes(format) == 0 || pool == D3DPOOL_MANAGED || pool > D3DPOOL_SCRATCH) return D3DERR_INVALIDCALL;
    D3DSURFACE_DESC desc{format, D3DRTYPE_SURFACE, 0, pool, D3DMULTISAMPLE_NONE, 0, width, height};
    *surface = new IDirect3DSurface9(this, desc, true, nullptr);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* presentationParameters,
                                                    IDirect3DSwapChain9** swapChain) {
    if (!swapChain) return D3DERR_INVALIDCALL;
    *swapChain = nullptr;
    if (!presentationParameters) return D3DERR_INVALIDCALL;
    if (TestCooperativeLevel() != D3D_OK) return D3DERR_DEVICELOST;
    D3DPRESENT_PARAMETERS p = *presentationParameters;
    // An additional swap chain is always windowed and has no depth buffer of its own.
    if (!p.Windowed || p.EnableAutoDepthStencil) return D3DERR_INVALIDCALL;
    if (p.BackBufferFormat == D3DFMT_UNKNOWN) p.BackBufferFormat = mPresent.BackBufferFormat;
    HRESULT checked = d3d9::detail::completePresentParameters(&p, mCreation.hFocusWindow);
    if (checked != D3D_OK) return checked;
    if (p.BackBufferWidth > kMaxSide || p.BackBufferHeight > kMaxSide) return D3DERR_INVALIDCALL;
    *presentationParameters = p;
    *swapChain = new IDirect3DSwapChain9(this, p);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type,
                                        IDirect3DSurface9** backBuffer) {
    if (!backBuffer || swapChain != 0 || index != 0 || type != D3DBACKBUFFER_TYPE_MONO) return D3DERR_INVALIDCALL;
    mBackBuffer->AddRef();
    *backBuffer = mBackBuffer;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetRenderTarget(DWORD index, IDirect3DSurface9* surface) {
    if (index >= RENDER_TARGETS || (index == 0 && !surface)) return D3DERR_INVALIDCALL;
    if (surface && (surface->mDevice != this || !(surface->mDesc.Usage & D3DUSAGE_RENDERTARGET))) {
        return D3DERR_INVALIDCALL;
    }
    setTargetSlot(mRenderTarget[index], surface);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetRenderTarget(DWORD index, IDirect3DSurface9** surface) {
    if (!surface || index >= RENDER_TARGETS) return D3DERR_INVALIDCALL;
    *surface = mRenderTarget[index];
    if (!*surface) return D3DERR_NOTFOUND;
    (*surface)->AddRef();
    return D3D_OK;
}

HRESULT IDirect3DDevice9::Clear(DWORD count, const RECT* rects, DWORD flags, D3DCOLOR color, float, DWORD) {
    if ((count && !rects) || (!count && rects)) return D3DERR_INVALIDCALL;
    // No depth-stencil surface exists: only the colour target can be cleared.
    if (flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) return D3DERR_INVALIDCALL;
    if (!(flags & D3DCLEAR_TARGET)) return D3D_OK;
    IDirect3DSurface9* target = mRenderTarget[0];
    std::uint8_t pixel[16];
    if (!target || !d3d9::headless::packColor(target->mDesc.Format, color, pixel)) return D3DERR_INVALIDCALL;
    const UINT bytes = d3dFormatBytes(target->mDesc.Format);
    const RECT all = whole(target->mDesc);
    const DWORD n = count ? count : 1;
    for (DWORD i = 0; i < n; ++i) {
        RECT r = count ? rects[i] : all;
        // Rectangles are clipped to the target.
        r.left = std::max<LONG>(r.left, 0);
        r.top = std::max<LONG>(r.top, 0);
        r.right = std::min(r.right, all.right);
        r.bottom = std::min(r.bottom, all.bottom);
        for (LONG y = r.top; y < r.bottom; ++y) {
            std::uint8_t* row = target->mPixels.data() + static_cast<std::size_t>(y) * target->mPitch;
            for (LONG x = r.left; x < r.right; ++x) std::memcpy(row + static_cast<std::size_t>(x) * bytes, pixel, bytes);
        }
    }
    return D3D_OK;
}

HRESULT IDirect3DDevice9::StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                                      const RECT* destRect, D3DTEXTUREFILTERTYPE filter) {
    if (!source || !dest || source == dest || filter > D3DTEXF_LINEAR) return D3DERR_INVALIDCALL;
    if (source->mDevice != this || dest->mDevice != this) return D3DERR_INVALIDCALL;
    if (source->mDesc.Pool != D3DPOOL_DEFAULT || dest->mDesc.Pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
    if (source->mLocked || dest->mLocked || source->mDesc.Format != dest->mDesc.Format) return D3DERR_INVALIDCALL;
    // The destination is a render target or an offscreen surface; a plain
    // texture level cannot be written.
    if (dest->mDesc.Type == D3DRTYPE_SURFACE && dest->mContainer && !(dest->mDesc.Usage & D3DUSAGE_RENDERTARGET)) {
        return D3DERR_INVALIDCALL;
    }
    const RECT s = sourceRect ? *sourceRect : whole(source->mDesc);
    const RECT d = destRect ? *destRect : whole(dest->mDesc);
    if (!inside(s, source->mDesc.Width, source->mDesc.Height) || !inside(d, dest->mDesc.Width, dest->mDesc.Height)) {
        return D3DERR_INVALIDCALL;
    }
    const UINT bytes = d3dFormatBytes(dest->mDesc.Format);
    const LONG sw = s.right - s.left, sh = s.bottom - s.top, dw = d.right - d.left, dh = d.bottom - d.top;
    for (LONG y = 0; y < dh; ++y) {
        const LONG sy = s.top + static_cast<LONG>((static_cast<std::int64_t>(y) * sh) / dh);
        const std::uint8_t* in = source->mPixels.data() + static_cast<std::size_t>(sy) * source->mPitch;
        std::uint8_t* out = dest->mPixels.data() + static_cast<std::size_t>(d.top + y) * dest->mPitch;
        for (LONG x = 0; x < dw; ++x) {
            const LONG sx = s.left + static_cast<LONG>((static_cast<std::int64_t>(x) * sw) / dw);
            std::memcpy(out + static_cast<std::size_t>(d.left + x) * bytes, in + static_cast<std::size_t>(sx) * bytes, bytes);
        }
    }
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* dest) {
    if (!renderTarget || !dest || renderTarget->mDevice != this || dest->mDevice != this) return D3DERR_INVALIDCALL;
    if (!(renderTarget->mDesc.Usage & D3DUSAGE_RENDERTARGET) || renderTarget->mDesc.MultiSampleType != D3DMULTISAMPLE_NONE) {
        return D3DERR_INVALIDCALL;
    }
    if (dest->mDesc.Pool != D3DPOOL_SYSTEMMEM || dest->mLocked) return D3DERR_INVALIDCALL;
    if (dest->mDesc.Width != renderTarget->mDesc.Width || dest->mDesc.Height != renderTarget->mDesc.Height ||
        dest->mDesc.Format != renderTarget->mDesc.Format) {
        return D3DERR_INVALIDCALL;
    }
    if (TestCooperativeLevel() != D3D_OK) return D3DERR_DEVICELOST;
    dest->mPixels = renderTarget->mPixels;
    return D3D_OK;
}
