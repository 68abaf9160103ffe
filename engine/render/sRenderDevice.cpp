// sRender: device creation, display modes, the device check and the reset.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/core/KzFatalError.h"
#include "engine/core/KzRegistry.h"
#include "engine/render/nDrawScene.h"
#include "engine/render/nDrawTexture.h"
#include "engine/render/sRender.h"
#include "platform/win32/Clock.h"
#include "platform/win32/Desktop.h"
#include "platform/win32/Window.h"

namespace {

const UINT kPresentIntervals[4] = {D3DPRESENT_INTERVAL_IMMEDIATE, D3DPRESENT_INTERVAL_ONE, D3DPRESENT_INTERVAL_ONE,
                                   D3DPRESENT_INTERVAL_ONE};

constexpr D3DFORMAT kMultiSampleFormats[3] = {D3DFMT_A8R8G8B8, D3DFMT_A2R10G10B10, D3DFMT_A16B16G16R16F};

}  // namespace

// ---- device creation ----

void sRender::fillPresentParameters(D3DPRESENT_PARAMETERS* pp, bool windowed, UINT refresh) const {
    *pp = D3DPRESENT_PARAMETERS{};
    pp->BackBufferWidth = mBackBufferSize[0];
    pp->BackBufferHeight = mBackBufferSize[1];
    pp->BackBufferFormat = D3DFMT_A8R8G8B8;
    pp->BackBufferCount = 1;
    pp->MultiSampleType = D3DMULTISAMPLE_NONE;
    pp->MultiSampleQuality = 0;
    pp->SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp->hDeviceWindow = nullptr;
    pp->Windowed = windowed ? TRUE : FALSE;
    pp->EnableAutoDepthStencil = FALSE;
    pp->AutoDepthStencilFormat = D3DFMT_D24S8;
    pp->Flags = 0;
    pp->FullScreen_RefreshRateInHz = windowed ? 0 : refresh;
    pp->PresentationInterval = kPresentIntervals[mPresentInterval < 4 ? mPresentInterval : 0];
}

void sRender::initDevice(u32 flags) {
    KzRegistry& registry = KzRegistry::instance();
    mSLI = registry.readBool("GRAPHICS", "SLI", false);
    mStereo = registry.readBool("GRAPHICS", "Stereo", false);
    const bool fullScreen = registry.readBool("DISPLAY", "FullScreen", false);
    mModeChangeAllowed = true;
    for (Display& d : mDisplay) d = Display{};
    mDisplayCount = 0;

    const u32 processors = spHost ? spHost->getLogicalProcessorCount() : 1;
    mParallelRendering = processors > 1 && (flags & FLAG_NO_RENDER_THREAD) == 0;

    mPresentInterval = registry.readBool("DISPLAY", "VSYNC", mPresentInterval != 0) ? 1 : 0;
    mPresentThreshold = 0;

    HWND window = spHost ? spHost->getMainWindow() : nullptr;
    RECT client{0, 0, 0, 0};
    if (window) GetClientRect(window, &client);
    mScreenSize[0] = client.right - client.left;
    mScreenSize[1] = client.bottom - client.top;
    mFeatureLevel = 2;

    mpCore = Direct3DCreate9(D3D_SDK_VERSION);
    if (!mpCore) fatalError("ERR05 : Failed to initialize DirectX9.");
    mD3DAdapter = 0;

    D3DDISPLAYMODE desktop{};
    checkResult(mpCore->GetAdapterDisplayMode(mD3DAdapter, &desktop), "mpCore->GetAdapterDisplayMode(mD3DAdapter, &d3ddm)");

    mBackBufferSize[0] = static_cast<u32>(mScreenSize[0]);
    mBackBufferSize[1] = static_cast<u32>(mScreenSize[1]);
    mRefreshRate = 60.0f;
    enumerateModes();
    if (fullScreen) {
        if (const Mode* mode = findMode(mBackBufferSize[0], mBackBufferSize[1])) {
            mBackBufferSize[0] = mode->width;
            mBackBufferSize[1] = mode->height;
            mScreenSize[0] = static_cast<s32>(mode->width);
            mScreenSize[1] = static_cast<s32>(mode->height);
        }
    }
    fillPresentParameters(&mPresentParam, !fullScreen, desktop.RefreshRate);
    mPresentRect = RECT{0, 0, mScreenSize[0], mScreenSize[1]};

    probeCaps();
    buildAntiAliasTable();

    const u32 ps = mCaps.pixelShaderVersion, vs = mCaps.vertexShaderVersion;
    if ((ps >> 8) < 3) fatalError("ERR06 : Unsupported pixel shader version detected. %x.%x", ps >> 8, ps & 0xFF);
    if (vs != 0 && (vs >> 8) < 3)
        fatalError("ERR07 : Unsupported vertex shader version detected. %x.%x", vs >> 8, vs & 0xFF);

    mBehaviorFlags = (vs != 0 ? D3DCREATE_HARDWARE_VERTEXPROCESSING : D3DCREATE_SOFTWARE_VERTEXPROCESSING) |
                     D3DCREATE_MULTITHREADED | D3DCREATE_FPU_PRESERVE;
    // The creation call runs on the thread owning the window; without the
    // application there is no window and no device.
    if (!spHost) return;
    CreateDeviceParam param{mD3DAdapter, D3DDEVTYPE_HAL, window, mBehaviorFlags, &mPresentParam, &mpDevice};
    spHost->createDevice(mpCore, &param);
    if (!mpDevice) return;

    mAvailableTextureMem = mpDevice->GetAvailableTextureMem();
    mDisplay[0].window = window;
    mDisplayCount = 1;

    if (HWND second = spHost->getSecondWindow()) {
        D3DPRESENT_PARAMETERS d3dpp = mPresentParam;
        d3dpp.Windowed = TRUE;
        d3dpp.FullScreen_RefreshRateInHz = 0;
        d3dpp.hDeviceWindow = second;
        checkResult(mpDevice->CreateAdditionalSwapChain(&d3dpp, &mDisplay[1].pSwapChain),
                    "getDevice()->CreateAdditionalSwapChain(&d3dpp,&mDisplay[1].pSwapChain)");
        mDisplay[1].window = second;
        mDisplayCount = 2;
    }

    // The FullScreen setting's display change records the state and the
    // window changes that the first check applies.
    if (fullScreen) {
        mFullScreen = false;
        const u32 size[2] = {mBackBufferSize[0], mBackBufferSize[1]};
        applyDisplayMode(true, size, false);
    }
    mResetFlags |= RESET_BACKBUFFER_SIZE | RESET_DEVICE_LOST;
}

void sRender::probeCaps() {
    mCaps = Caps{};
    D3DADAPTER_IDENTIFIER9 id{};
    checkResult(mpCore->GetAdapterIdentifier(mD3DAdapter, 0, &id), "mpCore->GetAdapterIdentifier(mD3DAdapter,0,&id)");
    std::snprintf(mCaps.description, sizeof(mCaps.description), "%s", id.Description);
    mCaps.vendorId = id.VendorId;
    D3DCAPS9 caps{};
    checkResult(mpCore->GetDeviceCaps(mD3DAdapter, D3DDEVTYPE_HAL, &caps), "mpCore->GetDeviceCaps(adapter,devicetype,&caps)");
    mCaps.vertexShaderVersion = caps.VertexShaderVersion & 0xFFFF;
    mCaps.pixelShaderVersion = caps.PixelShaderVersion & 0xFFFF;
    mCaps.pureDevice = (caps.DevCaps & D3DDEVCAPS_PUREDEVICE) ? 1 : 0;
    mCaps.gammaRamp = 1;
    mCaps.pow2Textures = caps.TextureCaps == 0 || (caps.TextureCaps & D3DPTEXTURECAPS_POW2) ? 1 : 0;

    auto supports = [&](DWORD usage, D3DRESOURCETYPE type, D3DFORMAT format) {
        return mpCore->CheckDeviceFormat(mD3DAdapter, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, usage, type, format) == D3D_OK;
    };
    mCaps.float16Blending = supports(D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING, D3DRTYPE_TEXTURE, D3DFMT_A16B16G16R16F);
    mCaps.float16Filtering = supports(D3DUSAGE_QUERY_FILTER, D3DRTYPE_TEXTURE, D3DFMT_A16B16G16R16F);

    // Mask order of the record: A8R8G8B8, A2R10G10B10, A16B16G16R16F.
    u32 masks[2][3] = {};
    for (int screen = 0; screen < 2; ++screen) {
        const BOOL windowed = screen == 0 ? TRUE : FALSE;
        for (u32 samples = 2; samples <= 16; samples *= 2) {
            const auto type = static_cast<D3DMULTISAMPLE_TYPE>(samples);
            if (mpCore->CheckDeviceMultiSampleType(mD3DAdapter, D3DDEVTYPE_HAL, D3DFMT_D24S8, windowed, type, nullptr) !=
                D3D_OK)
                continue;
            for (int f = 0; f < 3; ++f) {
                if (mpCore->CheckDeviceMultiSampleType(mD3DAdapter, D3DDEVTYPE_HAL, kMultiSampleFormats[f], windowed,
                                                       type, nullptr) == D3D_OK)
                    masks[screen][f] |= samples;
            }
        }
    }
    mCaps.multiSample[0] = static_cast<u16>(masks[0][0] & masks[1][0]);
    mCaps.multiSample[1] = static_cast<u16>(masks[0][1] & masks[1][1]);
    mCaps.multiSample[2] = static_cast<u16>(masks[0][2] & masks[1][2]);

    if (mCaps.vendorId == 0x10DE) {
        static const u32 kPairs[4][2] = {{4, 2}, {8, 0}, {4, 4}, {8, 2}};
        u32 cov[2][3] = {};
        for (int screen = 0; screen < 2; ++screen) {
            const BOOL windowed = screen == 0 ? TRUE : FALSE;
            for (u32 p = 0; p < 4; ++p) {
                const auto type = static_cast<D3DMULTISAMPLE_TYPE>(kPairs[p][0]);
                DWORD levels = 0;
                if (mpCore->CheckDeviceMultiSampleType(mD3DAdapter, D3DDEVTYPE_HAL, D3DFMT_D24S8, windowed, type,
                                                       &levels) != D3D_OK ||
                    kPairs[p][1] >= levels)
                    continue;
                for (int f = 0; f < 3; ++f) {
                    levels = 0;
                    if (mpCore->CheckDeviceMultiSampleType(mD3DAdapter, D3DDEVTYPE_HAL, kMultiSampleFormats[f],
                                                           windowed, type, &levels) == D3D_OK &&
                        kPairs[p][1] < levels)
                        cov[screen][f] |= 1u << p;
                }
            }
        }
        mCaps.coverageSample[0] = static_cast<u16>(cov[0][0] & cov[1][0]);
        mCaps.coverageSample[1] = static_cast<u16>(cov[0][1] & cov[1][1]);
        mCaps.coverageSampleFloat16 = cov[0][2] & cov[1][2];
    }

    if (supports(D3DUSAGE_QUERY_VERTEXTEXTURE, D3DRTYPE_TEXTURE, D3DFMT_A16B16G16R16F)) mCaps.vertexTextureFormats |= 0x2;
    if (supports(D3DUSAGE_QUERY_VERTEXTEXTURE, D3DRTYPE_TEXTURE, D3DFMT_R32F)) mCaps.vertexTextureFormats |= 0x4;
    if (supports(D3DUSAGE_QUERY_VERTEXTEXTURE, D3DRTYPE_TEXTURE, D3DFMT_A32B32G32R32F)) mCaps.vertexTextureFormats |= 0x8;
    if (supports(0, D3DRTYPE_SURFACE, static_cast<D3DFORMAT>(MAKEFOURCC('R', '2', 'V', 'B'))))
        mCaps.vertexTextureFormats |= 0x10;
    const D3DFORMAT blendable[3] = {D3DFMT_A8R8G8B8, D3DFMT_A16B16G16R16F, D3DFMT_A2R10G10B10};
    for (u32 i = 0; i < 3; ++i) {
        if (supports(D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE, blendable[i]) &&
            supports(D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING, D3DRTYPE_TEXTURE, blendable[i]))
            mCaps.blendableTargets |= 1u << i;
    }
}

// ---- display modes ----

void sRender::enumerateModes() {
    mModeCount = 0;
    mResolutionTable[0] = SettingValue{nullptr, 0};
    mRefreshRateTable[0] = SettingValue{nullptr, 0};
    if (!mpCore) return;
    const UINT count = mpCore->GetAdapterModeCount(mD3DAdapter, D3DFMT_X8R8G8B8);
    for (UINT i = 0; i < count && mModeCount < MODE_MAX; ++i) {
        D3DDISPLAYMODE mode{};
        checkResult(mpCore->EnumAdapterModes(mD3DAdapter, D3DFMT_X8R8G8B8, i, &mode),
                    "mpCore->EnumAdapterModes(adapter,D3DFMT_X8R8G8B8,i,&mode)");
        if (mode.Width % 8 != 0 || mode.Width < 640 || mode.Height < 480) continue;
        Mode& m = mModes[mModeCount++];
        m.width = mode.Width;
        m.height = mode.Height;
        m.rate = static_cast<f32>(mode.RefreshRate);
        std::snprintf(m.resolution, sizeof(m.resolution), "%ux%u", m.width, m.height);
        std::snprintf(m.refresh, sizeof(m.refresh), "%.2fHz", static_cast<double>(m.rate));
    }

    // The value tables: each distinct text once, in mode-table order.
    auto listed = [](const SettingValue* table, u32 listedCount, const char* text) {
        for (u32 i = 0; i < listedCount; ++i) {
            if (std::strcmp(table[i].name, text) == 0) return true;
        }
        return false;
    };
    u32 resolutions = 0, rates = 0;
    for (u32 i = 0; i < mModeCount; ++i) {
        const Mode& m = mModes[i];
        if (resolutions < MODE_MAX && !listed(mResolutionTable, resolutions, m.resolution)) {
            mResolutionTable[resolutions] = SettingValue{m.resolution, static_cast<s32>(resolutions)};
            ++resolutions;
        }
        if (rates < REFRESH_MAX && !listed(mRefreshRateTable, rates, m.refresh)) {
            mRefreshRateTable[rates] = SettingValue{m.refresh, static_cast<s32>(rates)};
            ++rates;
        }
    }
    mResolutionTable[resolutions] = SettingValue{nullptr, 0};
    mRefreshRateTable[rates] = SettingValue{nullptr, 0};
}

const sRender::Mode* sRender::findMode(u32 width, u32 height) const {
    if (mModeCount == 0) return nullptr;
    char current[16];
    std::snprintf(current, sizeof(current), "%.2fHz", static_cast<double>(mRefreshRate));
    for (u32 i = 0; i < mModeCount; ++i) {
        const Mode& m = mModes[i];
        if (m.width == width && m.height == height && std::strcmp(m.refresh, current) == 0) return &m;
    }
    const Mode* best = nullptr;
    u32 bestScore = 0;
    for (u32 i = 0; i < mModeCount; ++i) {
        const Mode& m = mModes[i];
        const s64 dw = static_cast<s64>(m.width) - width, dh = static_cast<s64>(m.height) - height;
        const f32 dr = m.rate - mRefreshRate;
        const u32 score = static_cast<u32>((dw * dw + dh * dh) * 256) + static_cast<u32>(4.0f * dr * dr);
        if (!best || score < bestScore) {
            best = &m;
            bestScore = score;
        }
    }
    return best;
}

void sRender::applyDisplayMode(bool fullScreen, const u32 size[2], bool proceedWhenLost) {
    if (!mModeChangeAllowed) fullScreen = false;
    const HRESULT test = hostTest();
    if (test == D3DERR_DEVICELOST) {
        if (!proceedWhenLost) return;
    } else if (test != D3D_OK && test != D3DERR_DEVICENOTRESET) {
        checkResult(test, "res");
    }
    const u32 w = size[0], h = size[1];
    mBackBufferSize[0] = w;
    mBackBufferSize[1] = h;
    u32 sw = w, sh = h;
    auto fit = [&](u32 num, u32 den) {
        sw = w;
        sh = w * num / den;
        if (h < sh) {
            sh = h;
            sw = (h * den / num) & ~7u;
        }
    };
    switch (mAspect) {
        case 1: fit(3, 4); break;
        case 2: fit(9, 16); break;
        case 3: fit(10, 16); break;
        default: break;
    }
    mScreenSize[0] = static_cast<s32>(sw);
    mScreenSize[1] = static_cast<s32>(sh);
    mResetFlags |= RESET_BACKBUFFER_SIZE;
    if (fullScreen != mFullScreen) {
        mResetFlags |= RESET_FULLSCREEN;
        mFullScreen = fullScreen;
        if (!fullScreen) mResetFlags &= ~RESET_REFRESH_RATE;
    }
}

void sRender::setGammaRamp(f32 exponent) {
    if (!mpDevice || !mCaps.gammaRamp) return;
    D3DGAMMARAMP ramp{};
    for (u32 i = 0; i < 256; ++i) {
        // i / 256, not / 255: the top entry stays below full scale unless the
        // exponent is 0. A value past full scale (an exponent that is not a
        // number or below 0) is held at full scale rather than wrapped.
        const f64 v = std::pow(static_cast<f64>(i) / 256.0, static_cast<f64>(exponent)) * 65535.0;
        const WORD w = v >= 0.0 && v <= 65535.0 ? static_cast<WORD>(v) : WORD{65535};
        ramp.red[i] = ramp.green[i] = ramp.blue[i] = w;
    }
    mpDevice->SetGammaRamp(0, 0, &ramp);
}

// ---- the host's calls ----

HRESULT sRender::hostTest() {
    if (!mpDevice) return D3D_OK;
    return spHost ? spHost->testCooperativeLevel(mpDevice) : mpDevice->TestCooperativeLevel();
}

HRESULT sRender::hostReset(D3DPRESENT_PARAMETERS* pp) {
    return spHost ? spHost->resetDevice(mpDevice, pp) : mpDevice->Reset(pp);
}

bool sRender::canRenderInto(D3DFORMAT format, D3DRESOURCETYPE type) const {
    if (format == D3DFMT_UNKNOWN) return false;
    // A render system made on a device it was given asks that device's core.
    IDirect3D9* core = mpCore;
    UINT adapter = mD3DAdapter;
    D3DDEVICE_CREATION_PARAMETERS created{};
    if (!core && mpDevice && mpDevice->GetDirect3D(&core) == D3D_OK && core) {
        if (mpDevice->GetCreationParameters(&created) == D3D_OK) adapter = created.AdapterOrdinal;
        core->Release();  // the device holds it
    }
    return core && core->CheckDeviceFormat(adapter, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET, type,
                                           format) == D3D_OK;
}

bool sRender::testDevice() {
    const HRESULT result = hostTest();
    if (result == D3DERR_DEVICELOST) return false;
    if (result != D3DERR_DEVICENOTRESET) checkResult(result, "res");
    return true;
}

// ---- the device check ----

void sRender::checkDevice() {
    const u32 flags = mResetFlags;
    mResetFlagsHandled = flags;
    if (flags == 0 || !mpDevice) return;
    mGammaDirty = true;
    // No reset while a frame is in flight.
    finishFrame();

    const HRESULT test = hostTest();
    if (test == D3DERR_DEVICELOST) return;
    if (test != D3D_OK && test != D3DERR_DEVICENOTRESET) checkResult(test, "res");

    const Mode* mode = findMode(mBackBufferSize[0], mBackBufferSize[1]);
    if (!mode) mFullScreen = false;

    releaseDeviceObjects();

    const UINT rate = mode ? static_cast<UINT>(mode->rate) : 0;
    fillPresentParameters(&mPresentParam, !mFullScreen, rate);

    if (((flags & RESET_FULLSCREEN) && mFullScreen) || (!(flags & RESET_FULLSCREEN) && (flags & RESET_BACKBUFFER_SIZE) && !mFullScreen)) {
        for (u32 i = 0; i < mDisplayCount; ++i) {
            if (mDisplay[i].window) GetWindowRect(mDisplay[i].window, &mDisplay[i].savedRect);
        }
    }

    if ((flags & RESET_REFRESH_RATE) && !mPresentParam.Windowed) {
        const UINT wanted = mPresentParam.FullScreen_RefreshRateInHz;
        mPresentParam.FullScreen_RefreshRateInHz = 0;
        checkResult(hostReset(&mPresentParam), "pdevice->Reset(mpUIThreadD3DPresentParam)");
        mPresentParam.FullScreen_RefreshRateInHz = wanted;
    }
    checkResult(hostReset(&mPresentParam), "pdevice->Reset(mpUIThreadD3DPresentParam)");

    if (flags & (RESET_FULLSCREEN | RESET_BACKBUFFER_SIZE)) placeWindows(flags);
    createSwapChains();

    restoreDeviceObjects();
    mResetFlags = 0;
    ++mResetCount;

    // The camera system above refreshes its screen rectangle from
    // mScreenSize itself.

    const s32 left = (static_cast<s32>(mBackBufferSize[0]) - mScreenSize[0]) / 2;
    const s32 top = (static_cast<s32>(mBackBufferSize[1]) - mScreenSize[1]) / 2;
    mPresentRect = RECT{left, top, left + mScreenSize[0], top + mScreenSize[1]};
}

void sRender::placeWindows(u32 flags) {
    (void)flags;
    for (u32 i = 0; i < mDisplayCount; ++i) {
        HWND window = mDisplay[i].window;
        if (!window) continue;
        if (mFullScreen) {
            SetWindowLongW(window, GWL_STYLE, static_cast<LONG>(WS_POPUPWINDOW));
            SetWindowPos(window, HWND_NOTOPMOST, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                         SWP_SHOWWINDOW | SWP_FRAMECHANGED);
        } else {
            const DWORD style = spHost ? spHost->getWindowStyle() : 0;
            SetWindowLongW(window, GWL_STYLE, static_cast<LONG>(style));
            RECT outer{0, 0, static_cast<LONG>(mBackBufferSize[0]), static_cast<LONG>(mBackBufferSize[1])};
            AdjustWindowRect(&outer, style, FALSE);
            SetWindowPos(window, HWND_NOTOPMOST, mDisplay[i].savedRect.left, mDisplay[i].savedRect.top,
                         outer.right - outer.left, outer.bottom - outer.top, SWP_SHOWWINDOW | SWP_FRAMECHANGED);
        }
    }
}

void sRender::createSwapChains() {
    for (u32 i = 1; i < mDisplayCount; ++i) {
        D3DPRESENT_PARAMETERS d3dppm = mPresentParam;
        d3dppm.Windowed = TRUE;
        d3dppm.FullScreen_RefreshRateInHz = 0;
        d3dppm.hDeviceWindow = mDisplay[i].window;
        checkResult(mpDevice->CreateAdditionalSwapChain(&d3dppm, &mDisplay[i].pSwapChain),
                    "getDevice()->CreateAdditionalSwapChain(&d3dppm,&mDisplay[i].pSwapChain)");
    }
}

void sRender::releaseDeviceObjects() {
    mDeviceLost = true;
    if (mpDevice) {
        setGammaRamp(1.0f);
        mGammaDirty = true;
        for (u32 i = 0; i < mDisplayCount; ++i) {
            if (!mDisplay[i].pView) continue;
            mpDevice->SetRenderTarget(0, mDisplay[i].pView->getSurface());
            mpDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
            devicePresent();
        }
    }
    cleanup();
    setPrimaryScene(nullptr);
    if (mpFrameCacheBuffer) mpFrameCacheBuffer->release();
    mpFrameCacheBuffer = nullptr;
    for (u32 i = 0; i < mDisplayCount; ++i) {
        if (mDisplay[i].pView) mDisplay[i].pView->release();
        mDisplay[i].pView = nullptr;
        if (mDisplay[i].pSwapChain) mDisplay[i].pSwapChain->Release();
        mDisplay[i].pSwapChain = nullptr;
    }
    // The device keeps the released target bound: let go of it.
    if (mpDevice && mDisplayCount) {
        IDirect3DSurface9* back = nullptr;
        if (mpDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back) == D3D_OK && back) {
            mpDevice->SetRenderTarget(0, back);
            back->Release();
        }
        mpDevice->SetDepthStencilSurface(nullptr);
    }
    cleanup();
    {
        std::lock_guard<std::recursive_mutex> guard(mListLock);
        const std::vector<nDraw::Buffer*> buffers = mBuffers;
        for (nDraw::Buffer* b : buffers) {
            b->onDeviceLost();
            b->markLost();
        }
    }
    cleanup();
    if (mpDevice && mDisplayCount) {
        devicePresent();
        devicePresent();
    }
}

void sRender::restoreDeviceObjects() {
    mDeviceLost = false;
    {
        std::lock_guard<std::recursive_mutex> guard(mListLock);
        const std::vector<nDraw::Buffer*> buffers = mBuffers;
        // The pool's textures first: the others may borrow their memory.
        for (int pass = 0; pass < 2; ++pass) {
            for (nDraw::Buffer* b : buffers) {
                if (!b->isLost()) continue;
                const bool pooled = b->isKindOf(nDraw::Texture::DTI) && isShared(static_cast<nDraw::Texture*>(b));
                if ((pass == 0) != pooled) continue;
                b->onDeviceReset();
            }
        }
    }
    if (!mpDevice || mDisplayCount == 0) return;

    IDirect3DSurface9* hRT = nullptr;
    checkResult(mpDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &hRT),
                "getDevice()->GetBackBuffer(0,0, D3DBACKBUFFER_TYPE_MONO, &hRT )");
    if (hRT) {
        mDisplay[0].pView = new nDraw::RenderTargetView(hRT, mBackBufferSize[0], mBackBufferSize[1]);
        hRT->Release();
    }
    for (u32 i = 1; i < mDisplayCount; ++i) {
        hRT = nullptr;
        if (!mDisplay[i].pSwapChain) continue;
        checkResult(mDisplay[i].pSwapChain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &hRT),
                    "mDisplay[i].pSwapChain->GetBackBuffer( 0, D3DBACKBUFFER_TYPE_MONO, &hRT )");
        if (hRT) {
            mDisplay[i].pView = new nDraw::RenderTargetView(hRT, mBackBufferSize[0], mBackBufferSize[1]);
            hRT->Release();
        }
    }
    // The primary scene, built from the settings as they stand now.
    const u32 sw = static_cast<u32>(mScreenSize[0]), sh = static_cast<u32>(mScreenSize[1]);
    auto* scene = new nDraw::Scene(sw, sh, static_cast<s32>(mHDR), static_cast<s32>(mAntiAlias),
                                   mSceneAttribute | nDraw::Scene::ATTR_PRIMARY, 0.0f, PRIMARY_CLEAR_COLOR,
                                   static_cast<s32>(mDeferredLightingLight), static_cast<s32>(mDeferredLightingHDR),
                                   static_cast<s32>(mDeferredLightingTransparentType));
    setPrimaryScene(scene);
    if (scene) scene->release();
    mpFrameCacheBuffer = new nDraw::Texture(sw, sh, 1, 39, nDraw::Buffer::USAGE_RENDER_TARGET);
}

void sRender::repaint() {
    if (mpDevice) {
        HRESULT result = devicePresent();
        if (result == D3DERR_DEVICELOST) mResetFlags |= RESET_DEVICE_LOST;
        for (u32 i = 1; i < mDisplayCount; ++i) {
            if (!mDisplay[i].pSwapChain) continue;
            result = mDisplay[i].pSwapChain->Present(nullptr, nullptr, nullptr, nullptr, 0);
            if (result == D3DERR_DEVICELOST) mResetFlags |= RESET_DEVICE_LOST;
        }
    }
    // The game thread may hold the lock while it waits for this thread.
    while (!mListLock.try_lock()) {
        if (spHost) spHost->serveRequest();
        Sleep(1);
    }
    for (nDraw::Buffer* b : mPresenters) b->present();
    mListLock.unlock();
}
