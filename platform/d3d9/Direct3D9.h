#pragma once
// The Direct3D 9 stand-in: the Direct3D object, the device, surfaces,
// textures and swap chains. Objects are reference-counted. The device
// validates its calls as the platform does, may be created and reset only on
// the thread that owns its focus window, can be lost and made resettable by
// tests, and counts presented frames (each present is a frame of its window,
// see win32::headless::noteFrame).
//
// Surfaces hold real pixel memory (rows of `Pitch` bytes, each a multiple of
// 4): Clear fills the current render target, StretchRect copies between
// default-pool surfaces (nearest pixel when the sizes differ) and
// GetRenderTargetData reads a render target back into system memory. Nothing
// is rasterised. Reset fails while default-pool objects (textures and
// surfaces of the default pool, additional swap chains) are alive.
#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/com/Com.h"
#include "platform/d3d9/Types.h"

class IDirect3DDevice9;
class IDirect3DTexture9;
class IDirect3DSwapChain9;

class IDirect3DSurface9 : public com::Object<IUnknown> {
public:
    // A surface of a texture or swap chain shares its container's count.
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDesc(D3DSURFACE_DESC* desc);
    HRESULT GetDevice(IDirect3DDevice9** device);
    // Only lockable surfaces: system-memory, scratch and managed ones, dynamic
    // textures, offscreen surfaces and render targets made lockable.
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
    HRESULT UnlockRect();

    // ---- What tests and the other stand-in objects read ----
    const D3DSURFACE_DESC& desc() const { return mDesc; }
    std::uint8_t* pixels() { return mPixels.data(); }
    const std::uint8_t* pixels() const { return mPixels.data(); }
    UINT pitch() const { return mPitch; }
    bool isLocked() const { return mLocked; }

private:
    friend class IDirect3DDevice9;
    friend class IDirect3DTexture9;
    friend class IDirect3DSwapChain9;
    friend struct SurfaceAccess;
    IDirect3DSurface9(IDirect3DDevice9* device, const D3DSURFACE_DESC& desc, bool lockable, IUnknown* container);
    ~IDirect3DSurface9() override;

    IDirect3DDevice9* mDevice;
    D3DSURFACE_DESC mDesc;
    UINT mPitch;
    std::vector<std::uint8_t> mPixels;
    bool mLockable;
    bool mLocked = false;
    IUnknown* mContainer;
};

class IDirect3DTexture9 : public com::Object<IUnknown> {
public:
    DWORD GetLevelCount();
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc);
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface);
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
    HRESULT UnlockRect(UINT level);

private:
    friend class IDirect3DDevice9;
    IDirect3DTexture9(IDirect3DDevice9* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                      D3DPOOL pool);
    ~IDirect3DTexture9() override;

    IDirect3DDevice9* mDevice;
    D3DPOOL mPool;
    std::vector<IDirect3DSurface9*> mLevels;
};

class IDirect3DSwapChain9 : public com::Object<IUnknown> {
public:
    HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride, const void* dirtyRegion,
                    DWORD flags);
    HRESULT GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** backBuffer);
    HRESULT GetPresentParameters(D3DPRESENT_PARAMETERS* parameters);

    unsigned presentCount() const { return mPresentCount.load(); }

private:
    friend class IDirect3DDevice9;
    IDirect3DSwapChain9(IDirect3DDevice9* device, const D3DPRESENT_PARAMETERS& present);
    ~IDirect3DSwapChain9() override;

    IDirect3DDevice9* mDevice;
    D3DPRESENT_PARAMETERS mPresent;
    IDirect3DSurface9* mBackBuffer;
    std::atomic<unsigned> mPresentCount{0};
};

class IDirect3D9 : public com::Object<IUnknown> {
public:
    UINT GetAdapterCount();
    // Checks the adapter, the device type (only the hardware device exists),
    // the windows, the vertex-processing flags and the presentation
    // parameters; fills in what the parameters leave to the device (back
    // buffer size of a window, format, count).
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                         D3DPRESENT_PARAMETERS* presentationParameters, IDirect3DDevice9** returnedDeviceInterface);
};

IDirect3D9* Direct3DCreate9(UINT sdkVersion);

class IDirect3DDevice9 : public com::Object<IUnknown> {
public:
    // D3D_OK, or D3DERR_DEVICELOST while the device is lost, or
    // D3DERR_DEVICENOTRESET once it can be reset.
    HRESULT TestCooperativeLevel();
    HRESULT Reset(D3DPRESENT_PARAMETERS* presentationParameters);
    HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride, const void* dirtyRegion);
    HRESULT GetDirect3D(IDirect3D9** direct3D);
    HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters);

    // ---- Resources ----
    // Level count 0 makes the whole chain. Render targets live in the default
    // pool; dynamic textures not in the managed pool.
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** texture, HANDLE* shared);
    HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                               DWORD quality, BOOL lockable, IDirect3DSurface9** surface, HANDLE* shared);
    HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DSurface9** surface, HANDLE* shared);
    HRESULT CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* presentationParameters, IDirect3DSwapChain9** swapChain);
    HRESULT GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** backBuffer);
    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface);
    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface);
    // Fills the whole render target 0, or the given rectangles of it.
    HRESULT Clear(DWORD count, const RECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil);
    HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest, const RECT* destRect,
                        D3DTEXTUREFILTERTYPE filter);
    HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* dest);

    // ---- What tests read ----
    const D3DPRESENT_PARAMETERS& presentParameters() const { return mPresent; }
    unsigned presentCount() const { return mPresentCount.load(); }
    unsigned resetCount() const { return mResetCount.load(); }
    // Default-pool objects alive now.
    int defaultPoolObjects() const { return mDefaultPool.load(); }

private:
    friend class IDirect3D9;
    friend class IDirect3DSurface9;
    friend class IDirect3DTexture9;
    friend class IDirect3DSwapChain9;
    friend struct DeviceControl;
    void makeBackBuffer();
    void setTargetSlot(IDirect3DSurface9*& slot, IDirect3DSurface9* surface);
    IDirect3DDevice9(IDirect3D9* owner, const D3DDEVICE_CREATION_PARAMETERS& creation,
                     const D3DPRESENT_PARAMETERS& present);
    ~IDirect3DDevice9() override;
    HWND ownerWindow() const;

    enum class State : int { Operational, Lost, NotReset };
    IDirect3D9* mOwner;
    D3DDEVICE_CREATION_PARAMETERS mCreation;
    D3DPRESENT_PARAMETERS mPresent;
    std::atomic<State> mState{State::Operational};
    std::atomic<unsigned> mPresentCount{0};
    std::atomic<unsigned> mResetCount{0};
    std::atomic<int> mDefaultPool{0};
    IDirect3DSurface9* mBackBuffer = nullptr;
    static constexpr DWORD RENDER_TARGETS = 4;
    IDirect3DSurface9* mRenderTarget[RENDER_TARGETS] = {};
};

namespace d3d9::headless {

// The next CreateDevice or Reset (on any device) fails with this result.
void failNextCreateDevice(HRESULT result);
void failNextReset(HRESULT result);
// The device is lost: presents, resets and the cooperative-level test report
// D3DERR_DEVICELOST until the device becomes resettable.
void loseDevice(IDirect3DDevice9* device);
void makeResettable(IDirect3DDevice9* device);
// Direct3D objects, devices, textures, standalone surfaces and swap chains
// alive now.
int liveObjects();
// Packs a colour into one pixel of the format as Clear writes it; false for
// formats Clear does not fill.
bool packColor(D3DFORMAT format, D3DCOLOR color, std::uint8_t* pixel);

}  // namespace d3d9::headless
