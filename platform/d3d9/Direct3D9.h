#pragma once
// The Direct3D 9 stand-in: the Direct3D object and the device. Objects are
// reference-counted. The device validates its calls as the platform does,
// may be created and reset only on the thread that owns its focus window,
// can be lost and made resettable by tests, and counts presented frames
// (each present is a frame of its window, see win32::headless::noteFrame).
#include <atomic>
#include <cstdint>

#include "platform/com/Com.h"
#include "platform/d3d9/Types.h"

class IDirect3DDevice9;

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

    // ---- What tests read ----
    const D3DPRESENT_PARAMETERS& presentParameters() const { return mPresent; }
    unsigned presentCount() const { return mPresentCount.load(); }
    unsigned resetCount() const { return mResetCount.load(); }

private:
    friend class IDirect3D9;
    friend struct DeviceControl;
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
};

namespace d3d9::headless {

// The next CreateDevice or Reset (on any device) fails with this result.
void failNextCreateDevice(HRESULT result);
void failNextReset(HRESULT result);
// The device is lost: presents, resets and the cooperative-level test report
// D3DERR_DEVICELOST until the device becomes resettable.
void loseDevice(IDirect3DDevice9* device);
void makeResettable(IDirect3DDevice9* device);
// Direct3D objects and devices alive now.
int liveObjects();

}  // namespace d3d9::headless
