#pragma once
// The Direct3D 9 stand-in: the Direct3D object with its adapter (see
// AdapterProfile.h), the device and every object it makes. Headless: nothing
// is drawn, but everything a caller can observe is kept.
//
// - Objects are reference-counted (DeviceChild.h); a device is deleted once
//   the application released it and every object it made is gone. Objects
//   the application still holds when it releases the device are reported as
//   leaks (d3d9::headless::takeLeaks).
// - The device keeps its whole state (render and sampler states, textures,
//   streams, shaders and their constants, targets, viewport, scissor) and
//   every object under one lock: it is used from the game, render and UI
//   threads at once.
// - Calls are checked as the platform's checking runtime checks them and
//   refused with D3DERR_INVALIDCALL: draws outside a scene or past the bound
//   buffers, nested scenes, locks the resource does not allow, resets while
//   the application holds default-pool objects (textures, surfaces, buffers,
//   queries, additional swap chains, the back buffer), depth copies inside a
//   scene, malformed shader byte code, values a state does not take.
// - Each call is logged (CallLog.h), frames cut by Present.
// - Surfaces keep real pixels: Clear fills the bound targets (within the
//   viewport, and the scissor rectangle while its test is on) and depth
//   buffer, StretchRect copies (nearest pixel when sizes differ) and
//   GetRenderTargetData reads back. Nothing is rasterised. Whole clears and
//   whole copies are recorded (one pixel value, shared bytes) and the pixels
//   made when something reads them, with the same bytes (Resources.h).
// - Device creation and Reset belong to the thread that owns the focus
//   window. The device can be lost and made resettable by tests; any
//   creation can be made to fail.
//
// The device is in Device.cpp, the objects it makes in DeviceResources.cpp.
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/com/Com.h"
#include "platform/d3d9/AdapterProfile.h"
#include "platform/d3d9/CallLog.h"
#include "platform/d3d9/Objects.h"
#include "platform/d3d9/Resources.h"
#include "platform/d3d9/Types.h"

class IDirect3D9 : public com::Object<IUnknown> {
public:
    UINT GetAdapterCount();
    HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier);
    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format);
    HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* displayMode);
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode);
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS9* caps);
    // D3D_OK when the adapter makes `checkFormat` as `resourceType` with
    // `usage`; D3DERR_NOTAVAILABLE when not; D3DOK_NOAUTOGEN when it does
    // but cannot make the mip levels itself.
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat, DWORD usage,
                              D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat);
    HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT surfaceFormat, BOOL windowed,
                                       D3DMULTISAMPLE_TYPE type, DWORD* qualityLevels);
    // Checks the adapter, the device type (only the hardware device exists),
    // the windows, the vertex-processing flags and the presentation
    // parameters (a full-screen size must be one of the adapter's modes);
    // fills in what the parameters leave to the device (back buffer size of
    // a window, format, count).
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                         D3DPRESENT_PARAMETERS* presentationParameters, IDirect3DDevice9** returnedDeviceInterface);

    const d3d9::AdapterProfile& profile() const { return mProfile; }

private:
    friend IDirect3D9* Direct3DCreate9(UINT sdkVersion);
    IDirect3D9();
    ~IDirect3D9() override;
    HRESULT checkAdapter(UINT adapter, D3DDEVTYPE deviceType) const;

    const d3d9::AdapterProfile mProfile;
};

IDirect3D9* Direct3DCreate9(UINT sdkVersion);

class IDirect3DDevice9 : public IUnknown {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // D3D_OK, or D3DERR_DEVICELOST while the device is lost, or
    // D3DERR_DEVICENOTRESET once it can be reset.
    HRESULT TestCooperativeLevel();
    HRESULT Reset(D3DPRESENT_PARAMETERS* presentationParameters);
    HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride, const void* dirtyRegion);
    HRESULT GetDirect3D(IDirect3D9** direct3D);
    HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters);
    HRESULT GetDeviceCaps(D3DCAPS9* caps);
    HRESULT GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode);
    UINT GetAvailableTextureMem();
    void SetGammaRamp(UINT swapChain, DWORD flags, const D3DGAMMARAMP* ramp);
    void GetGammaRamp(UINT swapChain, D3DGAMMARAMP* ramp);

    // ---- Resources ----
    // Level count 0 makes the whole chain. Render targets and depth buffers
    // live in the default pool; dynamic textures not in the managed pool.
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** texture, HANDLE* shared);
    HRESULT CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format,
                                D3DPOOL pool, IDirect3DVolumeTexture9** texture, HANDLE* shared);
    HRESULT CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DCubeTexture9** texture, HANDLE* shared);
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                               HANDLE* shared);
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer9** buffer, HANDLE* shared);
    HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                               DWORD quality, BOOL lockable, IDirect3DSurface9** surface, HANDLE* shared);
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                      DWORD quality, BOOL discard, IDirect3DSurface9** surface, HANDLE* shared);
    HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DSurface9** surface, HANDLE* shared);
    HRESULT CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* presentationParameters, IDirect3DSwapChain9** swapChain);
    // With a null output only asks whether the kind exists: D3D_OK or
    // D3DERR_NOTAVAILABLE.
    HRESULT CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query);
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** declaration);
    HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader);
    HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader);

    // ---- Targets and copies ----
    HRESULT GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** backBuffer);
    // Target 0 also resets the viewport and scissor rectangle to its size.
    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface);
    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface);
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface);
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface);
    HRESULT SetViewport(const D3DVIEWPORT9* viewport);
    HRESULT GetViewport(D3DVIEWPORT9* viewport);
    HRESULT SetScissorRect(const RECT* rect);
    HRESULT GetScissorRect(RECT* rect);
    HRESULT Clear(DWORD count, const RECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil);
    HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest, const RECT* destRect,
                        D3DTEXTUREFILTERTYPE filter);
    HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* dest);

    // ---- State ----
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value);
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value);
    // Samplers 0-15 and 256-260 (D3DDMAPSAMPLER, D3DVERTEXTEXTURESAMPLER0-3).
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value);
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value);
    HRESULT SetTexture(DWORD sampler, IDirect3DBaseTexture9* texture);
    HRESULT GetTexture(DWORD sampler, IDirect3DBaseTexture9** texture);
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride);
    HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset, UINT* stride);
    HRESULT SetStreamSourceFreq(UINT stream, UINT setting);
    HRESULT GetStreamSourceFreq(UINT stream, UINT* setting);
    HRESULT SetIndices(IDirect3DIndexBuffer9* indices);
    HRESULT GetIndices(IDirect3DIndexBuffer9** indices);
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration);
    HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration);
    HRESULT SetVertexShader(IDirect3DVertexShader9* shader);
    HRESULT GetVertexShader(IDirect3DVertexShader9** shader);
    HRESULT SetPixelShader(IDirect3DPixelShader9* shader);
    HRESULT GetPixelShader(IDirect3DPixelShader9** shader);
    // Vertex shaders have 256 float, 16 integer and 16 boolean registers,
    // pixel shaders 224, 16 and 16.
    HRESULT SetVertexShaderConstantF(UINT start, const float* data, UINT count);
    HRESULT GetVertexShaderConstantF(UINT start, float* data, UINT count);
    HRESULT SetVertexShaderConstantI(UINT start, const INT* data, UINT count);
    HRESULT GetVertexShaderConstantI(UINT start, INT* data, UINT count);
    HRESULT SetVertexShaderConstantB(UINT start, const BOOL* data, UINT count);
    HRESULT GetVertexShaderConstantB(UINT start, BOOL* data, UINT count);
    HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT count);
    HRESULT GetPixelShaderConstantF(UINT start, float* data, UINT count);
    HRESULT SetPixelShaderConstantI(UINT start, const INT* data, UINT count);
    HRESULT GetPixelShaderConstantI(UINT start, INT* data, UINT count);
    HRESULT SetPixelShaderConstantB(UINT start, const BOOL* data, UINT count);
    HRESULT GetPixelShaderConstantB(UINT start, BOOL* data, UINT count);

    // ---- Scenes and draws ----
    HRESULT BeginScene();
    HRESULT EndScene();
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount);
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex, UINT numVertices,
                                 UINT startIndex, UINT primitiveCount);

    // ---- What tests read ----
    const D3DPRESENT_PARAMETERS& presentParameters() const { return mPresent; }
    unsigned presentCount() const { return mPresentCount.load(); }
    unsigned resetCount() const { return mResetCount.load(); }
    // Default-pool objects (and queries and additional swap chains) the
    // application holds now.
    int defaultPoolObjects() const { return mDefaultPool.load(); }
    bool inScene() const;
    // Standalone objects of this device alive now.
    std::size_t liveChildren() const;
    // The kept frames, oldest first, then the frame being recorded.
    std::vector<d3d9::Frame> frames() const;
    void clearLog();
    // How many finished frames the log keeps (8 at first); 0 stops logging.
    void setLogLimit(unsigned frames);

private:
    friend class IDirect3D9;
    friend class d3d9::DeviceChild;
    friend class IDirect3DSurface9;
    friend class IDirect3DVolume9;
    friend class D3DBufferBase;
    friend class IDirect3DSwapChain9;
    friend class IDirect3DQuery9;
    friend struct DeviceControl;
    IDirect3DDevice9(IDirect3D9* owner, const D3DDEVICE_CREATION_PARAMETERS& creation,
                     const D3DPRESENT_PARAMETERS& present);
    ~IDirect3DDevice9();
    static constexpr std::uint64_t kRef = std::uint64_t{1} << 32;

    struct Stream {
        IDirect3DVertexBuffer9* buffer = nullptr;
        UINT offset = 0;
        UINT stride = 0;
        UINT frequency = 1;
    };
    enum class State : int { Operational, Lost, NotReset };

    // Lifetime: children register and leave under the lock.
    void addChild(d3d9::DeviceChild* child);
    void removeChild(d3d9::DeviceChild* child);
    void childGone();
    void finalRelease();
    // Binding: holds the new object, lets go of the old one.
    template <class T>
    void setBound(T*& slot, T* object);
    void unbindAll();
    void resetState();
    void makeSwapChainSurfaces();
    HWND ownerWindow() const;
    const d3d9::AdapterProfile& profile() const { return mOwner->profile(); }
    // A failure the test asked of this creation call, taken once.
    std::optional<HRESULT> takeFailure(d3d9::Call call);
    HRESULT checkDrawTargets() const;
    HRESULT checkStreams(UINT lastVertex, UINT instances, bool indexed) const;
    std::shared_ptr<const d3d9::DrawState> snapshot() const;
    d3d9::LoggedCall& log(d3d9::Call call, HRESULT result);
    HRESULT logged(d3d9::Call call, HRESULT result);
    template <class T>
    static T& writable(std::shared_ptr<T>& block);
    HRESULT setConstants(bool pixel, char kind, UINT start, const void* data, UINT count);
    HRESULT getConstants(bool pixel, char kind, UINT start, void* data, UINT count);

    mutable std::recursive_mutex mLock;
    // Application references in the high half, live children in the low half.
    std::atomic<std::uint64_t> mLife{kRef};
    IDirect3D9* const mOwner;
    const D3DDEVICE_CREATION_PARAMETERS mCreation;
    D3DPRESENT_PARAMETERS mPresent;
    std::atomic<State> mState{State::Operational};
    std::atomic<unsigned> mPresentCount{0};
    std::atomic<unsigned> mResetCount{0};
    std::atomic<int> mDefaultPool{0};
    std::unordered_set<d3d9::DeviceChild*> mChildren;
    IDirect3DSurface9* mBackBuffer = nullptr;
    IDirect3DSurface9* mAutoDepth = nullptr;

    IDirect3DSurface9* mRenderTarget[d3d9::RENDER_TARGETS] = {};
    IDirect3DSurface9* mDepthStencil = nullptr;
    D3DVIEWPORT9 mViewport{};
    RECT mScissor{};
    IDirect3DBaseTexture9* mTexture[d3d9::SAMPLER_SLOTS] = {};
    Stream mStream[d3d9::STREAMS];
    IDirect3DIndexBuffer9* mIndices = nullptr;
    IDirect3DVertexDeclaration9* mDeclaration = nullptr;
    IDirect3DVertexShader9* mVertexShader = nullptr;
    IDirect3DPixelShader9* mPixelShader = nullptr;
    std::shared_ptr<d3d9::RenderStateTable> mRenderStates;
    std::shared_ptr<d3d9::SamplerStateTable> mSamplerStates;
    std::shared_ptr<d3d9::ShaderConstants> mVertexConstants;
    std::shared_ptr<d3d9::ShaderConstants> mPixelConstants;
    bool mInScene = false;
    D3DGAMMARAMP mGammaRamp{};

    DWORD mOcclusionCount = 0;
    unsigned mQueryPolls = 0;
    std::optional<HRESULT> mFailNext[static_cast<std::size_t>(d3d9::Call::Count)];

    std::deque<d3d9::Frame> mFrames;
    d3d9::Frame mCurrent;
    unsigned mFrameLimit = 8;
};

// Used by the device's source files alike, so defined where they all see it.
template <class T>
void IDirect3DDevice9::setBound(T*& slot, T* object) {
    if (slot == object) return;
    if (object) object->bind();
    T* old = slot;
    slot = object;
    if (old) old->unbind();
}

namespace d3d9::headless {

// The next CreateDevice or Reset (on any device) fails with this result.
void failNextCreateDevice(HRESULT result);
void failNextReset(HRESULT result);
// The next call of this kind on the device (one of the Create calls) fails
// with this result (E_OUTOFMEMORY, D3DERR_OUTOFVIDEOMEMORY, ...).
void failNext(IDirect3DDevice9* device, d3d9::Call call, HRESULT result);
// The device is lost: presents, resets and the cooperative-level test report
// D3DERR_DEVICELOST until the device becomes resettable.
void loseDevice(IDirect3DDevice9* device);
void makeResettable(IDirect3DDevice9* device);
// The sample count occlusion queries ended from now on report, and how many
// polls they answer S_FALSE first.
void setOcclusionResult(IDirect3DDevice9* device, DWORD samples, unsigned pendingPolls = 0);
// Direct3D objects, devices and the objects devices made, alive now.
int liveObjects();

// An object the application still held when it released its device.
struct Leak {
    d3d9::ObjectKind kind;
    std::uint64_t serial;
    D3DPOOL pool;
    ULONG references;
};
// The leaks reported since the last call; each is also written to stderr.
std::vector<Leak> takeLeaks();

// Packs a colour into one pixel of the format as Clear writes it; false for
// formats Clear does not fill.
inline bool packColor(D3DFORMAT format, D3DCOLOR color, std::uint8_t* pixel) {
    return d3d9::packColor(format, color, pixel);
}

}  // namespace d3d9::headless
