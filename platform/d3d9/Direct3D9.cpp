#include "platform/d3d9/Direct3D9.h"

#include "platform/d3d9/Internal.h"

#include <mutex>
#include <optional>

#include "platform/win32/Kernel.h"
#include "platform/win32/Window.h"

namespace {

std::mutex gInjectLock;
std::optional<HRESULT> gCreateFailure;
std::optional<HRESULT> gResetFailure;

std::optional<HRESULT> takeInjected(std::optional<HRESULT>& slot) {
    std::lock_guard<std::mutex> lock(gInjectLock);
    std::optional<HRESULT> result = slot;
    slot.reset();
    return result;
}

bool ownedByThisThread(HWND window) { return GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId(); }

bool isDisplayFormat(D3DFORMAT format) {
    return format == D3DFMT_X8R8G8B8 || format == D3DFMT_A8R8G8B8 || format == D3DFMT_R5G6B5 ||
           format == D3DFMT_X1R5G5B5 || format == D3DFMT_A1R5G5B5 || format == D3DFMT_A2R10G10B10;
}

// Checks the parameters and fills in what they leave to the device; the
// caller's record receives the result only when it is valid.
}  // namespace

HRESULT d3d9::detail::completePresentParameters(D3DPRESENT_PARAMETERS* pp, HWND focusWindow) {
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
    if (p.EnableAutoDepthStencil && p.AutoDepthStencilFormat == D3DFMT_UNKNOWN) return D3DERR_INVALIDCALL;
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
    }
    if (!isDisplayFormat(p.BackBufferFormat)) return D3DERR_INVALIDCALL;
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

namespace {
using d3d9::detail::completePresentParameters;
}  // namespace

IDirect3D9* Direct3DCreate9(UINT sdkVersion) {
    if (sdkVersion != D3D_SDK_VERSION) return nullptr;
    struct Direct3D final : IDirect3D9 {
        Direct3D() { d3d9::detail::gLiveObjects.fetch_add(1); }
        ~Direct3D() override { d3d9::detail::gLiveObjects.fetch_sub(1); }
    };
    return new Direct3D;
}

UINT IDirect3D9::GetAdapterCount() { return 1; }

HRESULT IDirect3D9::CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                                 D3DPRESENT_PARAMETERS* presentationParameters,
                                 IDirect3DDevice9** returnedDeviceInterface) {
    if (!returnedDeviceInterface || !presentationParameters) return D3DERR_INVALIDCALL;
    *returnedDeviceInterface = nullptr;
    if (adapter >= GetAdapterCount()) return D3DERR_INVALIDCALL;
    if (deviceType == D3DDEVTYPE_REF || deviceType == D3DDEVTYPE_SW) return D3DERR_NOTAVAILABLE;
    if (deviceType != D3DDEVTYPE_HAL && deviceType != D3DDEVTYPE_NULLREF) return D3DERR_INVALIDCALL;
    if (focusWindow && !IsWindow(focusWindow)) return D3DERR_INVALIDCALL;
    const DWORD processing = behaviorFlags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING |
                                              D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MIXED_VERTEXPROCESSING);
    if (processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING && processing != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
        processing != D3DCREATE_MIXED_VERTEXPROCESSING) {
        return D3DERR_INVALIDCALL;
    }
    HWND owner = focusWindow ? focusWindow : presentationParameters->hDeviceWindow;
    if (!owner || !ownedByThisThread(owner)) return D3DERR_INVALIDCALL;
    HRESULT checked = completePresentParameters(presentationParameters, focusWindow);
    if (checked != D3D_OK) return checked;
    if (std::optional<HRESULT> injected = takeInjected(gCreateFailure)) return *injected;
    D3DDEVICE_CREATION_PARAMETERS creation{adapter, deviceType, focusWindow, behaviorFlags};
    *returnedDeviceInterface = new IDirect3DDevice9(this, creation, *presentationParameters);
    return D3D_OK;
}

IDirect3DDevice9::IDirect3DDevice9(IDirect3D9* owner, const D3DDEVICE_CREATION_PARAMETERS& creation,
                                   const D3DPRESENT_PARAMETERS& present)
    : mOwner(owner), mCreation(creation), mPresent(present) {
    mOwner->AddRef();
    d3d9::detail::gLiveObjects.fetch_add(1);
    makeBackBuffer();
}

IDirect3DDevice9::~IDirect3DDevice9() {
    for (IDirect3DSurface9*& target : mRenderTarget) setTargetSlot(target, nullptr);
    delete mBackBuffer;
    d3d9::detail::gLiveObjects.fetch_sub(1);
    mOwner->Release();
}

void IDirect3DDevice9::setTargetSlot(IDirect3DSurface9*& slot, IDirect3DSurface9* surface) {
    // The device's own back buffer is not counted: it would hold the device.
    if (surface && surface->mContainer != this) surface->AddRef();
    if (slot && slot->mContainer != this) slot->Release();
    slot = surface;
}

void IDirect3DDevice9::makeBackBuffer() {
    for (IDirect3DSurface9*& target : mRenderTarget) setTargetSlot(target, nullptr);
    delete mBackBuffer;
    // Owned by the device: its references count on the device.
    mBackBuffer = new IDirect3DSurface9(this, d3d9::detail::backBufferDesc(mPresent), (mPresent.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0, this);
    setTargetSlot(mRenderTarget[0], mBackBuffer);
}

HWND IDirect3DDevice9::ownerWindow() const {
    return mCreation.hFocusWindow ? mCreation.hFocusWindow : mPresent.hDeviceWindow;
}

HRESULT IDirect3DDevice9::TestCooperativeLevel() {
    switch (mState.load()) {
        case State::Lost: return D3DERR_DEVICELOST;
        case State::NotReset: return D3DERR_DEVICENOTRESET;
        default: return D3D_OK;
    }
}

HRESULT IDirect3DDevice9::Reset(D3DPRESENT_PARAMETERS* presentationParameters) {
    if (!ownedByThisThread(ownerWindow())) return D3DERR_INVALIDCALL;
    if (mState.load() == State::Lost) return D3DERR_DEVICELOST;
    // Every default-pool object must be gone before a reset.
    if (mDefaultPool.load() != 0) return D3DERR_INVALIDCALL;
    HRESULT checked = completePresentParameters(presentationParameters, mCreation.hFocusWindow);
    if (checked == D3D_OK) {
        if (std::optional<HRESULT> injected = takeInjected(gResetFailure)) checked = *injected;
    }
    if (checked != D3D_OK) {
        // A failed reset leaves the device waiting for another reset.
        mState.store(State::NotReset);
        return checked;
    }
    mPresent = *presentationParameters;
    makeBackBuffer();
    mState.store(State::Operational);
    mResetCount.fetch_add(1);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::Present(const RECT*, const RECT*, HWND destWindowOverride, const void*) {
    if (mState.load() != State::Operational) return D3DERR_DEVICELOST;
    HWND target = destWindowOverride ? destWindowOverride : (mPresent.hDeviceWindow ? mPresent.hDeviceWindow : mCreation.hFocusWindow);
    if (!IsWindow(target)) return D3DERR_INVALIDCALL;
    mPresentCount.fetch_add(1);
    win32::headless::noteFrame(target);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetDirect3D(IDirect3D9** direct3D) {
    if (!direct3D) return D3DERR_INVALIDCALL;
    mOwner->AddRef();
    *direct3D = mOwner;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) {
    if (!parameters) return D3DERR_INVALIDCALL;
    *parameters = mCreation;
    return D3D_OK;
}

struct DeviceControl {
    static void lose(IDirect3DDevice9* device) { device->mState.store(IDirect3DDevice9::State::Lost); }
    static void makeResettable(IDirect3DDevice9* device) {
        auto lost = IDirect3DDevice9::State::Lost;
        device->mState.compare_exchange_strong(lost, IDirect3DDevice9::State::NotReset);
    }
};

namespace d3d9::headless {

void failNextCreateDevice(HRESULT result) {
    std::lock_guard<std::mutex> lock(gInjectLock);
    gCreateFailure = result;
}

void failNextReset(HRESULT result) {
    std::lock_guard<std::mutex> lock(gInjectLock);
    gResetFailure = result;
}

void loseDevice(IDirect3DDevice9* device) { DeviceControl::lose(device); }

void makeResettable(IDirect3DDevice9* device) { DeviceControl::makeResettable(device); }

int liveObjects() { return d3d9::detail::gLiveObjects.load(); }

}  // namespace d3d9::headless
