// The Direct3D object of the stand-in: the adapter's answers and device
// creation, and the test controls that are not per device.
#include "platform/d3d9/Direct3D9.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/d3d9/Internal.h"
#include "platform/win32/Kernel.h"
#include "platform/win32/Window.h"

std::atomic<int> d3d9::detail::gLiveObjects{0};

namespace {

std::mutex gInjectLock;
std::optional<HRESULT> gCreateFailure;
std::optional<HRESULT> gResetFailure;
std::vector<d3d9::headless::Leak> gLeaks;

std::optional<HRESULT> takeInjected(std::optional<HRESULT>& slot) {
    std::lock_guard<std::mutex> lock(gInjectLock);
    std::optional<HRESULT> result = slot;
    slot.reset();
    return result;
}

bool ownerWindowOnThisThread(HWND window) { return GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId(); }

// The format of the adapter modes a back buffer of this format shows in.
D3DFORMAT displayModeFormat(D3DFORMAT backBuffer) {
    switch (backBuffer) {
        case D3DFMT_A8R8G8B8: return D3DFMT_X8R8G8B8;
        case D3DFMT_A1R5G5B5: return D3DFMT_X1R5G5B5;
        default: return backBuffer;
    }
}

}  // namespace

HRESULT d3d9::detail::completePresentParameters(D3DPRESENT_PARAMETERS* pp, HWND focusWindow,
                                                const AdapterProfile& adapter) {
    if (!pp) return D3DERR_INVALIDCALL;
    D3DPRESENT_PARAMETERS p = *pp;
    HWND window = p.hDeviceWindow ? p.hDeviceWindow : focusWindow;
    if (!window || !IsWindow(window)) return D3DERR_INVALIDCALL;
    if (p.SwapEffect < D3DSWAPEFFECT_DISCARD || p.SwapEffect > D3DSWAPEFFECT_OVERLAY) return D3DERR_INVALIDCALL;
    if (p.BackBufferCount > D3DPRESENT_BACK_BUFFERS_MAX) return D3DERR_INVALIDCALL;
    if (p.BackBufferCount == 0) p.BackBufferCount = 1;
    if (p.SwapEffect == D3DSWAPEFFECT_COPY && p.BackBufferCount > 1) return D3DERR_INVALIDCALL;
    if (p.MultiSampleType > D3DMULTISAMPLE_16_SAMPLES) return D3DERR_INVALIDCALL;
    if (p.MultiSampleType != D3DMULTISAMPLE_NONE && p.SwapEffect != D3DSWAPEFFECT_DISCARD) return D3DERR_INVALIDCALL;
    if (p.EnableAutoDepthStencil && formatInfo(p.AutoDepthStencilFormat).kind != FormatKind::Depth) {
        return D3DERR_INVALIDCALL;
    }
    const UINT interval = p.PresentationInterval;
    const bool anyInterval = interval == D3DPRESENT_INTERVAL_DEFAULT || interval == D3DPRESENT_INTERVAL_ONE ||
                             interval == D3DPRESENT_INTERVAL_TWO || interval == D3DPRESENT_INTERVAL_THREE ||
                             interval == D3DPRESENT_INTERVAL_FOUR || interval == D3DPRESENT_INTERVAL_IMMEDIATE;
    if (!anyInterval) return D3DERR_INVALIDCALL;
    if (p.Windowed) {
        if (p.FullScreen_RefreshRateInHz != 0) return D3DERR_INVALIDCALL;
        if (interval != D3DPRESENT_INTERVAL_DEFAULT && interval != D3DPRESENT_INTERVAL_ONE &&
            interval != D3DPRESENT_INTERVAL_IMMEDIATE) {
            return D3DERR_INVALIDCALL;
        }
        if (p.BackBufferWidth == 0 || p.BackBufferHeight == 0) {
            RECT client{};
            GetClientRect(window, &client);
            if (p.BackBufferWidth == 0) p.BackBufferWidth = static_cast<UINT>(client.right > 0 ? client.right : 1);
            if (p.BackBufferHeight == 0) p.BackBufferHeight = static_cast<UINT>(client.bottom > 0 ? client.bottom : 1);
        }
        if (p.BackBufferFormat == D3DFMT_UNKNOWN) p.BackBufferFormat = D3DFMT_X8R8G8B8;
    } else {
        if (p.BackBufferWidth == 0 || p.BackBufferHeight == 0) return D3DERR_INVALIDCALL;
        if (!isDisplayFormat(p.BackBufferFormat)) return D3DERR_INVALIDCALL;
        // Full screen shows one of the adapter's modes.
        const D3DFORMAT modeFormat = displayModeFormat(p.BackBufferFormat);
        const bool listed = std::any_of(adapter.modes.begin(), adapter.modes.end(), [&](const D3DDISPLAYMODE& m) {
            return m.Format == modeFormat && m.Width == p.BackBufferWidth && m.Height == p.BackBufferHeight &&
                   (p.FullScreen_RefreshRateInHz == 0 || m.RefreshRate == p.FullScreen_RefreshRateInHz);
        });
        if (!listed) return D3DERR_INVALIDCALL;
    }
    if (!isDisplayFormat(p.BackBufferFormat)) return D3DERR_INVALIDCALL;
    if (p.MultiSampleType != D3DMULTISAMPLE_NONE &&
        p.MultiSampleQuality >= adapter.multiSampleLevels(p.BackBufferFormat, p.MultiSampleType, p.Windowed != FALSE)) {
        return D3DERR_INVALIDCALL;
    }
    *pp = p;
    return D3D_OK;
}

D3DSURFACE_DESC d3d9::detail::backBufferDesc(const D3DPRESENT_PARAMETERS& present) {
    D3DSURFACE_DESC desc{};
    desc.Format = present.BackBufferFormat;
    desc.Type = D3DRTYPE_SURFACE;
    desc.Usage = D3DUSAGE_RENDERTARGET;
    desc.Pool = D3DPOOL_DEFAULT;
    desc.MultiSampleType = present.MultiSampleType;
    desc.MultiSampleQuality = present.MultiSampleQuality;
    desc.Width = present.BackBufferWidth;
    desc.Height = present.BackBufferHeight;
    return desc;
}

void d3d9::detail::reportLeak(ObjectKind kind, std::uint64_t serial, D3DPOOL pool, ULONG references) {
    std::fprintf(stderr, "Direct3D 9: a %s (#%llu, pool %u) was still held (%u references) when its device was released\n",
                 objectKindName(kind), static_cast<unsigned long long>(serial), static_cast<unsigned>(pool),
                 static_cast<unsigned>(references));
    std::lock_guard<std::mutex> lock(gInjectLock);
    gLeaks.push_back({kind, serial, pool, references});
}

// ---- The Direct3D object ----

IDirect3D9::IDirect3D9() : mProfile(d3d9::headless::adapterProfile()) { d3d9::detail::gLiveObjects.fetch_add(1); }

IDirect3D9::~IDirect3D9() { d3d9::detail::gLiveObjects.fetch_sub(1); }

IDirect3D9* Direct3DCreate9(UINT sdkVersion) {
    if (sdkVersion != D3D_SDK_VERSION) return nullptr;
    return new IDirect3D9;
}

UINT IDirect3D9::GetAdapterCount() { return 1; }

HRESULT IDirect3D9::checkAdapter(UINT adapter, D3DDEVTYPE deviceType) const {
    if (adapter >= 1) return D3DERR_INVALIDCALL;
    if (deviceType == D3DDEVTYPE_REF || deviceType == D3DDEVTYPE_SW) return D3DERR_NOTAVAILABLE;
    if (deviceType != D3DDEVTYPE_HAL && deviceType != D3DDEVTYPE_NULLREF) return D3DERR_INVALIDCALL;
    return D3D_OK;
}

HRESULT IDirect3D9::GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) {
    if (adapter >= 1 || !identifier || (flags & ~D3DENUM_WHQL_LEVEL)) return D3DERR_INVALIDCALL;
    std::memset(identifier, 0, sizeof(*identifier));
    const auto copy = [](char* out, std::size_t size, const std::string& text) {
        const std::size_t n = std::min(size - 1, text.size());
        std::memcpy(out, text.data(), n);
        out[n] = '\0';
    };
    copy(identifier->Driver, sizeof(identifier->Driver), mProfile.driver);
    copy(identifier->Description, sizeof(identifier->Description), mProfile.description);
    copy(identifier->DeviceName, sizeof(identifier->DeviceName), "\\\\.\\DISPLAY1");
    identifier->DriverVersion.QuadPart = (std::int64_t{9} << 48) | 1;
    identifier->VendorId = mProfile.vendorId;
    identifier->DeviceId = mProfile.deviceId;
    identifier->WHQLLevel = (flags & D3DENUM_WHQL_LEVEL) ? 1 : 0;
    return D3D_OK;
}

UINT IDirect3D9::GetAdapterModeCount(UINT adapter, D3DFORMAT format) {
    if (adapter >= 1) return 0;
    return static_cast<UINT>(std::count_if(mProfile.modes.begin(), mProfile.modes.end(),
                                           [format](const D3DDISPLAYMODE& m) { return m.Format == format; }));
}

HRESULT IDirect3D9::EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* displayMode) {
    if (adapter >= 1 || !displayMode) return D3DERR_INVALIDCALL;
    UINT index = 0;
    for (const D3DDISPLAYMODE& m : mProfile.modes) {
        if (m.Format != format) continue;
        if (index++ == mode) {
            *displayMode = m;
            return D3D_OK;
        }
    }
    return D3DERR_INVALIDCALL;
}

HRESULT IDirect3D9::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) {
    if (adapter >= 1 || !mode) return D3DERR_INVALIDCALL;
    *mode = mProfile.desktop;
    return D3D_OK;
}

HRESULT IDirect3D9::GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS9* caps) {
    if (!caps) return D3DERR_INVALIDCALL;
    if (HRESULT checked = checkAdapter(adapter, deviceType); checked != D3D_OK) return checked;
    std::memset(caps, 0, sizeof(*caps));
    caps->DeviceType = deviceType;
    caps->AdapterOrdinal = adapter;
    caps->PresentationIntervals = D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE;
    caps->DevCaps = mProfile.devCaps;
    caps->TextureCaps = mProfile.textureCaps;
    caps->MaxTextureWidth = mProfile.maxTextureSide;
    caps->MaxTextureHeight = mProfile.maxTextureSide;
    caps->MaxVolumeExtent = mProfile.maxVolumeExtent;
    caps->MaxAnisotropy = 16;
    caps->MaxPrimitiveCount = 0x00FFFFFF;
    caps->MaxVertexIndex = 0x00FFFFFF;
    caps->MaxStreams = d3d9::STREAMS;
    caps->MaxStreamStride = 508;
    caps->VertexShaderVersion = D3DVS_VERSION(mProfile.vertexShaderVersion >> 8, mProfile.vertexShaderVersion & 0xFF);
    caps->MaxVertexShaderConst = mProfile.vertexShaderVersion ? d3d9::VERTEX_FLOAT_CONSTANTS : 0;
    caps->PixelShaderVersion = D3DPS_VERSION(mProfile.pixelShaderVersion >> 8, mProfile.pixelShaderVersion & 0xFF);
    caps->NumSimultaneousRTs = d3d9::RENDER_TARGETS;
    caps->StretchRectFilterCaps = 0x03000300;  // point and linear minification and magnification
    caps->MasterAdapterOrdinal = adapter;
    caps->NumberOfAdaptersInGroup = 1;
    if (mProfile.vertexShaderVersion >= 0x0300) caps->MaxVertexShader30InstructionSlots = 32768;
    if (mProfile.pixelShaderVersion >= 0x0300) caps->MaxPixelShader30InstructionSlots = 32768;
    return D3D_OK;
}

HRESULT IDirect3D9::CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat, DWORD usage,
                                      D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) {
    if (HRESULT checked = checkAdapter(adapter, deviceType); checked != D3D_OK) return checked;
    if (!d3d9::isDisplayFormat(adapterFormat) || adapterFormat == D3DFMT_A8R8G8B8) return D3DERR_INVALIDCALL;
    if (resourceType < D3DRTYPE_SURFACE || resourceType > D3DRTYPE_INDEXBUFFER) return D3DERR_INVALIDCALL;
    const d3d9::AdapterProfile::Format* f = mProfile.find(checkFormat);
    if (!f || !(f->resourceTypes & (1u << resourceType))) return D3DERR_NOTAVAILABLE;
    if ((usage & ~D3DUSAGE_AUTOGENMIPMAP & ~f->usage) != 0) return D3DERR_NOTAVAILABLE;
    if ((usage & D3DUSAGE_AUTOGENMIPMAP) && !(f->usage & D3DUSAGE_AUTOGENMIPMAP)) return D3DOK_NOAUTOGEN;
    return D3D_OK;
}

HRESULT IDirect3D9::CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT surfaceFormat,
                                               BOOL windowed, D3DMULTISAMPLE_TYPE type, DWORD* qualityLevels) {
    if (HRESULT checked = checkAdapter(adapter, deviceType); checked != D3D_OK) return checked;
    if (type > D3DMULTISAMPLE_16_SAMPLES) return D3DERR_INVALIDCALL;
    const DWORD levels = mProfile.multiSampleLevels(surfaceFormat, type, windowed != FALSE);
    if (qualityLevels) *qualityLevels = levels;
    return levels > 0 ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT IDirect3D9::CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                                 D3DPRESENT_PARAMETERS* presentationParameters,
                                 IDirect3DDevice9** returnedDeviceInterface) {
    if (!returnedDeviceInterface || !presentationParameters) return D3DERR_INVALIDCALL;
    *returnedDeviceInterface = nullptr;
    if (HRESULT checked = checkAdapter(adapter, deviceType); checked != D3D_OK) return checked;
    if (focusWindow && !IsWindow(focusWindow)) return D3DERR_INVALIDCALL;
    const DWORD processing = behaviorFlags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING |
                                              D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MIXED_VERTEXPROCESSING);
    if (processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING && processing != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
        processing != D3DCREATE_MIXED_VERTEXPROCESSING) {
        return D3DERR_INVALIDCALL;
    }
    // Hardware vertex processing needs vertex shaders on the adapter.
    if (processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING && mProfile.vertexShaderVersion == 0) {
        return D3DERR_INVALIDCALL;
    }
    HWND owner = focusWindow ? focusWindow : presentationParameters->hDeviceWindow;
    if (!owner || !ownerWindowOnThisThread(owner)) return D3DERR_INVALIDCALL;
    HRESULT checked = d3d9::detail::completePresentParameters(presentationParameters, focusWindow, mProfile);
    if (checked != D3D_OK) return checked;
    if (std::optional<HRESULT> injected = takeInjected(gCreateFailure)) return *injected;
    D3DDEVICE_CREATION_PARAMETERS creation{adapter, deviceType, focusWindow, behaviorFlags};
    *returnedDeviceInterface = new IDirect3DDevice9(this, creation, *presentationParameters);
    return D3D_OK;
}

// ---- Test controls ----

struct DeviceControl {
    static void lose(IDirect3DDevice9* device) { device->mState.store(IDirect3DDevice9::State::Lost); }
    static void makeResettable(IDirect3DDevice9* device) {
        auto lost = IDirect3DDevice9::State::Lost;
        device->mState.compare_exchange_strong(lost, IDirect3DDevice9::State::NotReset);
    }
    static void failNext(IDirect3DDevice9* device, d3d9::Call call, HRESULT result) {
        std::lock_guard<std::recursive_mutex> lock(device->mLock);
        const auto i = static_cast<std::size_t>(call);
        if (i < static_cast<std::size_t>(d3d9::Call::Count)) device->mFailNext[i] = result;
    }
    static void occlusion(IDirect3DDevice9* device, DWORD samples, unsigned polls) {
        std::lock_guard<std::recursive_mutex> lock(device->mLock);
        device->mOcclusionCount = samples;
        device->mQueryPolls = polls;
    }
};

std::optional<HRESULT> d3d9::detail::takeResetFailure() { return takeInjected(gResetFailure); }

namespace d3d9::headless {

void failNextCreateDevice(HRESULT result) {
    std::lock_guard<std::mutex> lock(gInjectLock);
    gCreateFailure = result;
}

void failNextReset(HRESULT result) {
    std::lock_guard<std::mutex> lock(gInjectLock);
    gResetFailure = result;
}

void failNext(IDirect3DDevice9* device, d3d9::Call call, HRESULT result) { DeviceControl::failNext(device, call, result); }

void loseDevice(IDirect3DDevice9* device) { DeviceControl::lose(device); }

void makeResettable(IDirect3DDevice9* device) { DeviceControl::makeResettable(device); }

void setOcclusionResult(IDirect3DDevice9* device, DWORD samples, unsigned pendingPolls) {
    DeviceControl::occlusion(device, samples, pendingPolls);
}

int liveObjects() { return d3d9::detail::gLiveObjects.load(); }

std::vector<Leak> takeLeaks() {
    std::lock_guard<std::mutex> lock(gInjectLock);
    std::vector<Leak> leaks;
    leaks.swap(gLeaks);
    return leaks;
}

}  // namespace d3d9::headless
