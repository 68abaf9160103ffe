// The device of the Direct3D 9 stand-in: its lifetime, presentation and
// reset, its state, scenes and draws, and its call log.
#include <algorithm>
#include <cstring>

#include "platform/d3d9/Direct3D9.h"
#include "platform/d3d9/Internal.h"
#include "platform/win32/Kernel.h"
#include "platform/win32/Window.h"

namespace {

// Calls kept in one frame of the log; later ones are only counted.
constexpr std::size_t kCallsPerFrame = 1u << 16;

DWORD floatBits(float value) {
    DWORD bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

bool deviceWindowOnThisThread(HWND window) { return GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId(); }

// What values a render state takes.
enum class Takes : std::uint8_t { Nothing, Anything, Compare, StencilOp, Blend, BlendOp, Fill, Cull, ZBuffer, Shade, Mask };

Takes takes(DWORD state) {
    switch (state) {
        case D3DRS_ZENABLE: return Takes::ZBuffer;
        case D3DRS_FILLMODE: return Takes::Fill;
        case D3DRS_SHADEMODE: return Takes::Shade;
        case D3DRS_CULLMODE: return Takes::Cull;
        case D3DRS_ZFUNC:
        case D3DRS_ALPHAFUNC:
        case D3DRS_STENCILFUNC:
        case D3DRS_CCW_STENCILFUNC:
            return Takes::Compare;
        case D3DRS_STENCILFAIL:
        case D3DRS_STENCILZFAIL:
        case D3DRS_STENCILPASS:
        case D3DRS_CCW_STENCILFAIL:
        case D3DRS_CCW_STENCILZFAIL:
        case D3DRS_CCW_STENCILPASS:
            return Takes::StencilOp;
        case D3DRS_SRCBLEND:
        case D3DRS_DESTBLEND:
        case D3DRS_SRCBLENDALPHA:
        case D3DRS_DESTBLENDALPHA:
            return Takes::Blend;
        case D3DRS_BLENDOP:
        case D3DRS_BLENDOPALPHA:
            return Takes::BlendOp;
        case D3DRS_COLORWRITEENABLE:
        case D3DRS_COLORWRITEENABLE1:
        case D3DRS_COLORWRITEENABLE2:
        case D3DRS_COLORWRITEENABLE3:
            return Takes::Mask;
        case D3DRS_ZWRITEENABLE: case D3DRS_ALPHATESTENABLE: case D3DRS_LASTPIXEL: case D3DRS_ALPHAREF:
        case D3DRS_DITHERENABLE: case D3DRS_ALPHABLENDENABLE: case D3DRS_FOGENABLE: case D3DRS_SPECULARENABLE:
        case D3DRS_FOGCOLOR: case D3DRS_FOGTABLEMODE: case D3DRS_FOGSTART: case D3DRS_FOGEND: case D3DRS_FOGDENSITY:
        case D3DRS_RANGEFOGENABLE: case D3DRS_STENCILENABLE: case D3DRS_STENCILREF: case D3DRS_STENCILMASK:
        case D3DRS_STENCILWRITEMASK: case D3DRS_TEXTUREFACTOR: case D3DRS_CLIPPING: case D3DRS_LIGHTING:
        case D3DRS_AMBIENT: case D3DRS_FOGVERTEXMODE: case D3DRS_COLORVERTEX: case D3DRS_LOCALVIEWER:
        case D3DRS_NORMALIZENORMALS: case D3DRS_DIFFUSEMATERIALSOURCE: case D3DRS_SPECULARMATERIALSOURCE:
        case D3DRS_AMBIENTMATERIALSOURCE: case D3DRS_EMISSIVEMATERIALSOURCE: case D3DRS_VERTEXBLEND:
        case D3DRS_CLIPPLANEENABLE: case D3DRS_POINTSIZE: case D3DRS_POINTSIZE_MIN: case D3DRS_POINTSPRITEENABLE:
        case D3DRS_POINTSCALEENABLE: case D3DRS_POINTSCALE_A: case D3DRS_POINTSCALE_B: case D3DRS_POINTSCALE_C:
        case D3DRS_MULTISAMPLEANTIALIAS: case D3DRS_MULTISAMPLEMASK: case D3DRS_PATCHEDGESTYLE:
        case D3DRS_DEBUGMONITORTOKEN: case D3DRS_POINTSIZE_MAX: case D3DRS_INDEXEDVERTEXBLENDENABLE:
        case D3DRS_TWEENFACTOR: case D3DRS_POSITIONDEGREE: case D3DRS_NORMALDEGREE: case D3DRS_SCISSORTESTENABLE:
        case D3DRS_SLOPESCALEDEPTHBIAS: case D3DRS_ANTIALIASEDLINEENABLE: case D3DRS_MINTESSELLATIONLEVEL:
        case D3DRS_MAXTESSELLATIONLEVEL: case D3DRS_ADAPTIVETESS_X: case D3DRS_ADAPTIVETESS_Y:
        case D3DRS_ADAPTIVETESS_Z: case D3DRS_ADAPTIVETESS_W: case D3DRS_ENABLEADAPTIVETESSELLATION:
        case D3DRS_TWOSIDEDSTENCILMODE: case D3DRS_BLENDFACTOR: case D3DRS_SRGBWRITEENABLE: case D3DRS_DEPTHBIAS:
        case D3DRS_SEPARATEALPHABLENDENABLE:
            return Takes::Anything;
        default:
            if ((state >= D3DRS_WRAP0 && state <= D3DRS_WRAP7) || (state >= D3DRS_WRAP8 && state <= D3DRS_WRAP15)) {
                return Takes::Anything;
            }
            return Takes::Nothing;
    }
}

bool accepts(Takes kind, DWORD value) {
    switch (kind) {
        case Takes::Nothing: return false;
        case Takes::Anything: return true;
        case Takes::Compare: return value >= D3DCMP_NEVER && value <= D3DCMP_ALWAYS;
        case Takes::StencilOp: return value >= D3DSTENCILOP_KEEP && value <= D3DSTENCILOP_DECR;
        case Takes::Blend: return value >= D3DBLEND_ZERO && value <= D3DBLEND_INVBLENDFACTOR;
        case Takes::BlendOp: return value >= D3DBLENDOP_ADD && value <= D3DBLENDOP_MAX;
        case Takes::Fill: return value >= D3DFILL_POINT && value <= D3DFILL_SOLID;
        case Takes::Cull: return value >= D3DCULL_NONE && value <= D3DCULL_CCW;
        case Takes::ZBuffer: return value <= D3DZB_USEW;
        case Takes::Shade: return value >= D3DSHADE_FLAT && value <= D3DSHADE_PHONG;
        case Takes::Mask: return value <= 0xF;
    }
    return false;
}

bool samplerAccepts(DWORD type, DWORD value) {
    switch (type) {
        case D3DSAMP_ADDRESSU:
        case D3DSAMP_ADDRESSV:
        case D3DSAMP_ADDRESSW:
            return value >= D3DTADDRESS_WRAP && value <= D3DTADDRESS_MIRRORONCE;
        case D3DSAMP_MAGFILTER:
        case D3DSAMP_MINFILTER:
            return value >= D3DTEXF_POINT && value <= D3DTEXF_ANISOTROPIC;
        case D3DSAMP_MIPFILTER:
            return value <= D3DTEXF_LINEAR;
        case D3DSAMP_BORDERCOLOR:
        case D3DSAMP_MIPMAPLODBIAS:
        case D3DSAMP_MAXMIPLEVEL:
        case D3DSAMP_MAXANISOTROPY:
        case D3DSAMP_SRGBTEXTURE:
        case D3DSAMP_ELEMENTINDEX:
        case D3DSAMP_DMAPOFFSET:
            return true;
        default:
            return false;
    }
}

d3d9::RenderStateTable defaultRenderStates(bool depthBuffer) {
    d3d9::RenderStateTable t{};
    const float one = 1.0f;
    t[D3DRS_ZENABLE] = depthBuffer ? D3DZB_TRUE : D3DZB_FALSE;
    t[D3DRS_FILLMODE] = D3DFILL_SOLID;
    t[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    t[D3DRS_ZWRITEENABLE] = TRUE;
    t[D3DRS_LASTPIXEL] = TRUE;
    t[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    t[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    t[D3DRS_CULLMODE] = D3DCULL_CCW;
    t[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    t[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    t[D3DRS_FOGEND] = floatBits(one);
    t[D3DRS_FOGDENSITY] = floatBits(one);
    t[D3DRS_STENCILFAIL] = D3DSTENCILOP_KEEP;
    t[D3DRS_STENCILZFAIL] = D3DSTENCILOP_KEEP;
    t[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
    t[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    t[D3DRS_STENCILMASK] = 0xFFFFFFFF;
    t[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFF;
    t[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFF;
    t[D3DRS_CLIPPING] = TRUE;
    t[D3DRS_LIGHTING] = TRUE;
    t[D3DRS_COLORVERTEX] = TRUE;
    t[D3DRS_LOCALVIEWER] = TRUE;
    t[D3DRS_DIFFUSEMATERIALSOURCE] = 1;
    t[D3DRS_SPECULARMATERIALSOURCE] = 2;
    t[D3DRS_POINTSIZE] = floatBits(one);
    t[D3DRS_POINTSIZE_MIN] = floatBits(one);
    t[D3DRS_POINTSCALE_A] = floatBits(one);
    t[D3DRS_MULTISAMPLEANTIALIAS] = TRUE;
    t[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFF;
    t[D3DRS_DEBUGMONITORTOKEN] = 0xBAADCAFE;
    t[D3DRS_POINTSIZE_MAX] = floatBits(64.0f);
    t[D3DRS_COLORWRITEENABLE] = 0xF;
    t[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    t[D3DRS_POSITIONDEGREE] = 3;
    t[D3DRS_NORMALDEGREE] = 1;
    t[D3DRS_MINTESSELLATIONLEVEL] = floatBits(one);
    t[D3DRS_MAXTESSELLATIONLEVEL] = floatBits(one);
    t[D3DRS_ADAPTIVETESS_Z] = floatBits(one);
    t[D3DRS_CCW_STENCILFAIL] = D3DSTENCILOP_KEEP;
    t[D3DRS_CCW_STENCILZFAIL] = D3DSTENCILOP_KEEP;
    t[D3DRS_CCW_STENCILPASS] = D3DSTENCILOP_KEEP;
    t[D3DRS_CCW_STENCILFUNC] = D3DCMP_ALWAYS;
    t[D3DRS_COLORWRITEENABLE1] = 0xF;
    t[D3DRS_COLORWRITEENABLE2] = 0xF;
    t[D3DRS_COLORWRITEENABLE3] = 0xF;
    t[D3DRS_BLENDFACTOR] = 0xFFFFFFFF;
    t[D3DRS_SRCBLENDALPHA] = D3DBLEND_ONE;
    t[D3DRS_DESTBLENDALPHA] = D3DBLEND_ZERO;
    t[D3DRS_BLENDOPALPHA] = D3DBLENDOP_ADD;
    return t;
}

d3d9::SamplerStateTable defaultSamplerStates() {
    d3d9::SamplerStateTable t{};
    for (auto& s : t) {
        s[D3DSAMP_ADDRESSU] = D3DTADDRESS_WRAP;
        s[D3DSAMP_ADDRESSV] = D3DTADDRESS_WRAP;
        s[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
        s[D3DSAMP_MAGFILTER] = D3DTEXF_POINT;
        s[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        s[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
        s[D3DSAMP_MAXANISOTROPY] = 1;
    }
    return t;
}

// Vertices (or indices) a draw of n primitives reads; 0 for an unknown type.
std::uint64_t verticesOf(D3DPRIMITIVETYPE type, UINT n) {
    const std::uint64_t count = n;
    switch (type) {
        case D3DPT_POINTLIST: return count;
        case D3DPT_LINELIST: return count * 2;
        case D3DPT_LINESTRIP: return count + 1;
        case D3DPT_TRIANGLELIST: return count * 3;
        case D3DPT_TRIANGLESTRIP:
        case D3DPT_TRIANGLEFAN: return count + 2;
    }
    return 0;
}

UINT declTypeBytes(BYTE type) {
    switch (type) {
        case D3DDECLTYPE_FLOAT1: return 4;
        case D3DDECLTYPE_FLOAT2: return 8;
        case D3DDECLTYPE_FLOAT3: return 12;
        case D3DDECLTYPE_FLOAT4: return 16;
        case D3DDECLTYPE_SHORT4:
        case D3DDECLTYPE_SHORT4N:
        case D3DDECLTYPE_USHORT4N:
        case D3DDECLTYPE_FLOAT16_4: return 8;
        default: return 4;
    }
}

std::uint64_t serialOf(const d3d9::DeviceChild* object) { return object ? object->serial() : 0; }

}  // namespace

// ---- Lifetime ----

IDirect3DDevice9::IDirect3DDevice9(IDirect3D9* owner, const D3DDEVICE_CREATION_PARAMETERS& creation,
                                   const D3DPRESENT_PARAMETERS& present)
    : mOwner(owner), mCreation(creation), mPresent(present) {
    mOwner->AddRef();
    d3d9::detail::gLiveObjects.fetch_add(1);
    makeSwapChainSurfaces();
    resetState();
}

IDirect3DDevice9::~IDirect3DDevice9() {
    delete mBackBuffer;
    delete mAutoDepth;
    d3d9::detail::gLiveObjects.fetch_sub(1);
    mOwner->Release();
}

HRESULT IDirect3DDevice9::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (IsEqualGUID(iid, IID_IUnknown)) {
        AddRef();
        *object = static_cast<IUnknown*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG IDirect3DDevice9::AddRef() { return static_cast<ULONG>((mLife.fetch_add(kRef) >> 32) + 1); }

ULONG IDirect3DDevice9::Release() {
    // The last application reference turns into a hold of our own until the
    // device has let go of its state, so that no child can delete it midway.
    std::uint64_t old = mLife.load();
    for (;;) {
        const std::uint64_t next = (old >> 32) == 1 ? old - kRef + 1 : old - kRef;
        if (mLife.compare_exchange_weak(old, next)) break;
    }
    const ULONG left = static_cast<ULONG>((old >> 32) - 1);
    if (left > 0) return left;
    finalRelease();
    childGone();
    return 0;
}

void IDirect3DDevice9::finalRelease() {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    for (d3d9::DeviceChild* child : mChildren) {
        if (const ULONG refs = child->refCount(); refs > 0) {
            d3d9::detail::reportLeak(child->kind(), child->serial(), child->pool(), refs);
        }
    }
    unbindAll();
}

void IDirect3DDevice9::addChild(d3d9::DeviceChild* child) {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    mChildren.insert(child);
    mLife.fetch_add(1);
}

void IDirect3DDevice9::removeChild(d3d9::DeviceChild* child) {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    mChildren.erase(child);
}

void IDirect3DDevice9::childGone() {
    if (mLife.fetch_sub(1) == 1) delete this;
}

std::size_t IDirect3DDevice9::liveChildren() const {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    return mChildren.size();
}

void IDirect3DDevice9::unbindAll() {
    for (IDirect3DSurface9*& target : mRenderTarget) setBound(target, static_cast<IDirect3DSurface9*>(nullptr));
    setBound(mDepthStencil, static_cast<IDirect3DSurface9*>(nullptr));
    for (IDirect3DBaseTexture9*& texture : mTexture) setBound(texture, static_cast<IDirect3DBaseTexture9*>(nullptr));
    for (Stream& stream : mStream) {
        setBound(stream.buffer, static_cast<IDirect3DVertexBuffer9*>(nullptr));
        stream = Stream{};
    }
    setBound(mIndices, static_cast<IDirect3DIndexBuffer9*>(nullptr));
    setBound(mDeclaration, static_cast<IDirect3DVertexDeclaration9*>(nullptr));
    setBound(mVertexShader, static_cast<IDirect3DVertexShader9*>(nullptr));
    setBound(mPixelShader, static_cast<IDirect3DPixelShader9*>(nullptr));
}

void IDirect3DDevice9::makeSwapChainSurfaces() {
    delete mBackBuffer;
    delete mAutoDepth;
    mAutoDepth = nullptr;
    mBackBuffer = new IDirect3DSurface9(this, d3d9::detail::backBufferDesc(mPresent),
                                        (mPresent.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0, nullptr);
    if (mPresent.EnableAutoDepthStencil) {
        D3DSURFACE_DESC desc = mBackBuffer->desc();
        desc.Format = mPresent.AutoDepthStencilFormat;
        desc.Usage = D3DUSAGE_DEPTHSTENCIL;
        mAutoDepth = new IDirect3DSurface9(this, desc, d3d9::formatInfo(desc.Format).lockable, nullptr);
    }
}

// Every state back to the device's defaults, the back buffer and automatic
// depth buffer bound.
void IDirect3DDevice9::resetState() {
    unbindAll();
    mRenderTarget[0] = mBackBuffer;
    mDepthStencil = mAutoDepth;
    mViewport = {0, 0, mBackBuffer->desc().Width, mBackBuffer->desc().Height, 0.0f, 1.0f};
    mScissor = {0, 0, static_cast<LONG>(mBackBuffer->desc().Width), static_cast<LONG>(mBackBuffer->desc().Height)};
    mRenderStates = std::make_shared<d3d9::RenderStateTable>(defaultRenderStates(mAutoDepth != nullptr));
    mSamplerStates = std::make_shared<d3d9::SamplerStateTable>(defaultSamplerStates());
    mVertexConstants = std::make_shared<d3d9::ShaderConstants>();
    mPixelConstants = std::make_shared<d3d9::ShaderConstants>();
    mInScene = false;
    for (int i = 0; i < 256; ++i) {
        const WORD v = static_cast<WORD>(i * 257);
        mGammaRamp.red[i] = mGammaRamp.green[i] = mGammaRamp.blue[i] = v;
    }
}

HWND IDirect3DDevice9::ownerWindow() const {
    return mCreation.hFocusWindow ? mCreation.hFocusWindow : mPresent.hDeviceWindow;
}

std::optional<HRESULT> IDirect3DDevice9::takeFailure(d3d9::Call call) {
    std::optional<HRESULT>& slot = mFailNext[static_cast<std::size_t>(call)];
    std::optional<HRESULT> result = slot;
    slot.reset();
    return result;
}

// ---- The log ----

d3d9::LoggedCall& IDirect3DDevice9::log(d3d9::Call call, HRESULT result) {
    static thread_local d3d9::LoggedCall discard;
    if (mFrameLimit == 0 || mCurrent.calls.size() >= kCallsPerFrame) {
        if (mFrameLimit != 0) ++mCurrent.dropped;
        discard = d3d9::LoggedCall{};
        return discard;
    }
    d3d9::LoggedCall& entry = mCurrent.calls.emplace_back();
    entry.call = call;
    entry.result = result;
    return entry;
}

HRESULT IDirect3DDevice9::logged(d3d9::Call call, HRESULT result) {
    log(call, result);
    return result;
}

std::vector<d3d9::Frame> IDirect3DDevice9::frames() const {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    std::vector<d3d9::Frame> out(mFrames.begin(), mFrames.end());
    out.push_back(mCurrent);
    return out;
}

void IDirect3DDevice9::clearLog() {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    mFrames.clear();
    mCurrent = d3d9::Frame{};
}

void IDirect3DDevice9::setLogLimit(unsigned frames) {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    mFrameLimit = frames;
    while (mFrames.size() > mFrameLimit) mFrames.pop_front();
    if (mFrameLimit == 0) mCurrent = d3d9::Frame{};
}

std::shared_ptr<const d3d9::DrawState> IDirect3DDevice9::snapshot() const {
    if (mFrameLimit == 0) return nullptr;
    auto state = std::make_shared<d3d9::DrawState>();
    for (unsigned i = 0; i < d3d9::RENDER_TARGETS; ++i) state->renderTarget[i] = serialOf(mRenderTarget[i]);
    state->depthStencil = serialOf(mDepthStencil);
    state->viewport = mViewport;
    state->scissor = mScissor;
    for (unsigned i = 0; i < d3d9::SAMPLER_SLOTS; ++i) state->texture[i] = serialOf(mTexture[i]);
    for (unsigned i = 0; i < d3d9::STREAMS; ++i) {
        state->stream[i] = {serialOf(mStream[i].buffer), mStream[i].offset, mStream[i].stride, mStream[i].frequency};
    }
    state->indices = serialOf(mIndices);
    state->declaration = serialOf(mDeclaration);
    state->vertexShader = serialOf(mVertexShader);
    state->pixelShader = serialOf(mPixelShader);
    state->renderStates = mRenderStates;
    state->samplerStates = mSamplerStates;
    state->vertexConstants = mVertexConstants;
    state->pixelConstants = mPixelConstants;
    return state;
}

// A block a snapshot still shares is copied before it changes.
template <class T>
T& IDirect3DDevice9::writable(std::shared_ptr<T>& block) {
    if (block.use_count() > 1) block = std::make_shared<T>(*block);
    return *block;
}

// ---- Presentation and reset ----

HRESULT IDirect3DDevice9::TestCooperativeLevel() {
    switch (mState.load()) {
        case State::Lost: return D3DERR_DEVICELOST;
        case State::NotReset: return D3DERR_DEVICENOTRESET;
        default: return D3D_OK;
    }
}

HRESULT IDirect3DDevice9::Reset(D3DPRESENT_PARAMETERS* presentationParameters) {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    if (!deviceWindowOnThisThread(ownerWindow())) return logged(d3d9::Call::Reset, D3DERR_INVALIDCALL);
    if (mState.load() == State::Lost) return logged(d3d9::Call::Reset, D3DERR_DEVICELOST);
    // Every default-pool object, and the back buffer, must be given back.
    const bool held = mBackBuffer->refCount() > 0 || (mAutoDepth && mAutoDepth->refCount() > 0);
    if (mDefaultPool.load() != 0 || held) return logged(d3d9::Call::Reset, D3DERR_INVALIDCALL);
    HRESULT checked = d3d9::detail::completePresentParameters(presentationParameters, mCreation.hFocusWindow, profile());
    if (checked == D3D_OK) {
        if (std::optional<HRESULT> injected = d3d9::detail::takeResetFailure()) checked = *injected;
    }
    if (checked != D3D_OK) {
        // A failed reset leaves the device waiting for another reset.
        mState.store(State::NotReset);
        return logged(d3d9::Call::Reset, checked);
    }
    mPresent = *presentationParameters;
    unbindAll();
    makeSwapChainSurfaces();
    resetState();
    mState.store(State::Operational);
    mResetCount.fetch_add(1);
    d3d9::LoggedCall& call = log(d3d9::Call::Reset, D3D_OK);
    call.arg[0] = mPresent.BackBufferWidth;
    call.arg[1] = mPresent.BackBufferHeight;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::Present(const RECT*, const RECT*, HWND destWindowOverride, const void*) {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    HRESULT result = D3D_OK;
    if (mState.load() != State::Operational) {
        result = D3DERR_DEVICELOST;
    } else {
        HWND target = destWindowOverride ? destWindowOverride
                                         : (mPresent.hDeviceWindow ? mPresent.hDeviceWindow : mCreation.hFocusWindow);
        if (!IsWindow(target)) {
            result = D3DERR_INVALIDCALL;
        } else {
            mPresentCount.fetch_add(1);
            win32::headless::noteFrame(target);
        }
    }
    log(d3d9::Call::Present, result);
    if (mFrameLimit > 0) {
        mFrames.push_back(std::move(mCurrent));
        mCurrent = d3d9::Frame{};
        while (mFrames.size() > mFrameLimit) mFrames.pop_front();
    }
    return result;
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

HRESULT IDirect3DDevice9::GetDeviceCaps(D3DCAPS9* caps) {
    return mOwner->GetDeviceCaps(mCreation.AdapterOrdinal, mCreation.DeviceType, caps);
}

HRESULT IDirect3DDevice9::GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    if (swapChain != 0 || !mode) return D3DERR_INVALIDCALL;
    if (mPresent.Windowed) {
        *mode = profile().desktop;
    } else {
        const UINT rate = mPresent.FullScreen_RefreshRateInHz ? mPresent.FullScreen_RefreshRateInHz : 60;
        *mode = {mPresent.BackBufferWidth, mPresent.BackBufferHeight, rate, mPresent.BackBufferFormat};
    }
    return D3D_OK;
}

UINT IDirect3DDevice9::GetAvailableTextureMem() { return profile().availableTextureMem; }

void IDirect3DDevice9::SetGammaRamp(UINT swapChain, DWORD flags, const D3DGAMMARAMP* ramp) {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    const bool valid = swapChain == 0 && ramp && flags <= D3DSGR_CALIBRATE;
    if (valid) mGammaRamp = *ramp;
    d3d9::LoggedCall& call = log(d3d9::Call::SetGammaRamp, valid ? D3D_OK : D3DERR_INVALIDCALL);
    call.arg[0] = swapChain;
    call.arg[1] = flags;
}

void IDirect3DDevice9::GetGammaRamp(UINT swapChain, D3DGAMMARAMP* ramp) {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    if (swapChain == 0 && ramp) *ramp = mGammaRamp;
}

// ---- State ----

HRESULT IDirect3DDevice9::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    const bool valid = state < d3d9::RENDER_STATES && accepts(takes(state), value);
    if (valid) writable(mRenderStates)[state] = value;
    d3d9::LoggedCall& call = log(d3d9::Call::SetRenderState, valid ? D3D_OK : D3DERR_INVALIDCALL);
    call.arg[0] = state;
    call.arg[1] = value;
    return valid ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT IDirect3DDevice9::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    if (!value || state >= d3d9::RENDER_STATES || takes(state) == Takes::Nothing) return D3DERR_INVALIDCALL;
    *value = (*mRenderStates)[state];
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    const int slot = d3d9::samplerSlot(sampler);
    const bool valid = slot >= 0 && samplerAccepts(type, value);
    if (valid) writable(mSamplerStates)[static_cast<std::size_t>(slot)][type] = value;
    d3d9::LoggedCall& call = log(d3d9::Call::SetSamplerState, valid ? D3D_OK : D3DERR_INVALIDCALL);
    call.arg[0] = sampler;
    call.arg[1] = type;
    call.arg[2] = value;
    return valid ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT IDirect3DDevice9::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    const int slot = d3d9::samplerSlot(sampler);
    if (!value || slot < 0 || type < D3DSAMP_ADDRESSU || type > D3DSAMP_DMAPOFFSET) return D3DERR_INVALIDCALL;
    *value = (*mSamplerStates)[static_cast<std::size_t>(slot)][type];
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetTexture(DWORD sampler, IDirect3DBaseTexture9* texture) {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    const int slot = d3d9::samplerSlot(sampler);
    // Textures are read from video or managed memory, never from system memory.
    const bool valid = slot >= 0 && (!texture || (texture->mDevice == this && texture->pool() != D3DPOOL_SYSTEMMEM &&
                                                  texture->pool() != D3DPOOL_SCRATCH));
    if (valid) setBound(mTexture[slot], texture);
    d3d9::LoggedCall& call = log(d3d9::Call::SetTexture, valid ? D3D_OK : D3DERR_INVALIDCALL);
    call.arg[0] = sampler;
    call.object[0] = serialOf(texture);
    return valid ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT IDirect3DDevice9::GetTexture(DWORD sampler, IDirect3DBaseTexture9** texture) {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    const int slot = d3d9::samplerSlot(sampler);
    if (!texture || slot < 0) return D3DERR_INVALIDCALL;
    *texture = mTexture[slot];
    if (*texture) (*texture)->AddRef();
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    const bool valid = stream < d3d9::STREAMS && offset % 4 == 0 && stride <= 508 && (!buffer || buffer->mDevice == this);
    if (valid) {
        setBound(mStream[stream].buffer, buffer);
        mStream[stream].offset = offset;
        mStream[stream].stride = stride;
    }
    d3d9::LoggedCall& call = log(d3d9::Call::SetStreamSource, valid ? D3D_OK : D3DERR_INVALIDCALL);
    call.arg[0] = stream;
    call.arg[1] = offset;
    call.arg[2] = stride;
    call.object[0] = serialOf(buffer);
    return valid ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT IDirect3DDevice9::GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset, UINT* stride) {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    if (stream >= d3d9::STREAMS || !buffer || !offset || !stride) return D3DERR_INVALIDCALL;
    *buffer = mStream[stream].buffer;
    if (*buffer) (*buffer)->AddRef();
    *offset = mStream[stream].offset;
    *stride = mStream[stream].stride;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetStreamSourceFreq(UINT stream, UINT setting) {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    const UINT kinds = setting & (D3DSTREAMSOURCE_INDEXEDDATA | D3DSTREAMSOURCE_INSTANCEDATA);
    const UINT divider = setting & ~(D3DSTREAMSOURCE_INDEXEDDATA | D3DSTREAMSOURCE_INSTANCEDATA);
    // A stream repeats its geometry or steps per instance, never both; the
    // first stream always holds geometry.
    const bool valid = stream < d3d9::STREAMS && divider > 0 &&
                       kinds != (D3DSTREAMSOURCE_INDEXEDDATA | D3DSTREAMSOURCE_INSTANCEDATA) &&
                       !(stream == 0 && kinds == D3DSTREAMSOURCE_INSTANCEDATA);
    if (valid) mStream[stream].frequency = setting;
    d3d9::LoggedCall& call = log(d3d9::Call::SetStreamSourceFreq, valid ? D3D_OK : D3DERR_INVALIDCALL);
    call.arg[0] = stream;
    call.arg[1] = setting;
    return valid ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT IDirect3DDevice9::GetStreamSourceFreq(UINT stream, UINT* setting) {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    if (stream >= d3d9::STREAMS || !setting) return D3DERR_INVALIDCALL;
    *setting = mStream[stream].frequency;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetIndices(IDirect3DIndexBuffer9* indices) {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    const bool valid = !indices || indices->mDevice == this;
    if (valid) setBound(mIndices, indices);
    log(d3d9::Call::SetIndices, valid ? D3D_OK : D3DERR_INVALIDCALL).object[0] = serialOf(indices);
    return valid ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT IDirect3DDevice9::GetIndices(IDirect3DIndexBuffer9** indices) {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    if (!indices) return D3DERR_INVALIDCALL;
    *indices = mIndices;
    if (*indices) (*indices)->AddRef();
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    const bool valid = !declaration || declaration->mDevice == this;
    if (valid) setBound(mDeclaration, declaration);
    log(d3d9::Call::SetVertexDeclaration, valid ? D3D_OK : D3DERR_INVALIDCALL).object[0] = serialOf(declaration);
    return valid ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT IDirect3DDevice9::GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration) {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    if (!declaration) return D3DERR_INVALIDCALL;
    *declaration = mDeclaration;
    if (*declaration) (*declaration)->AddRef();
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetVertexShader(IDirect3DVertexShader9* shader) {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    const bool valid = !shader || shader->mDevice == this;
    if (valid) setBound(mVertexShader, shader);
    log(d3d9::Call::SetVertexShader, valid ? D3D_OK : D3DERR_INVALIDCALL).object[0] = serialOf(shader);
    return valid ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT IDirect3DDevice9::GetVertexShader(IDirect3DVertexShader9** shader) {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    if (!shader) return D3DERR_INVALIDCALL;
    *shader = mVertexShader;
    if (*shader) (*shader)->AddRef();
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetPixelShader(IDirect3DPixelShader9* shader) {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    const bool valid = !shader || shader->mDevice == this;
    if (valid) setBound(mPixelShader, shader);
    log(d3d9::Call::SetPixelShader, valid ? D3D_OK : D3DERR_INVALIDCALL).object[0] = serialOf(shader);
    return valid ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT IDirect3DDevice9::GetPixelShader(IDirect3DPixelShader9** shader) {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    if (!shader) return D3DERR_INVALIDCALL;
    *shader = mPixelShader;
    if (*shader) (*shader)->AddRef();
    return D3D_OK;
}

HRESULT IDirect3DDevice9::setConstants(bool pixel, char kind, UINT start, const void* data, UINT count) {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    const UINT limit = kind == 'F' ? (pixel ? d3d9::PIXEL_FLOAT_CONSTANTS : d3d9::VERTEX_FLOAT_CONSTANTS)
                                   : (kind == 'I' ? d3d9::INT_CONSTANTS : d3d9::BOOL_CONSTANTS);
    const bool valid = (data || count == 0) && start <= limit && count <= limit - start;
    if (valid && count > 0) {
        d3d9::ShaderConstants& bank = writable(pixel ? mPixelConstants : mVertexConstants);
        if (kind == 'F') std::memcpy(bank.f[start], data, count * sizeof(bank.f[0]));
        if (kind == 'I') std::memcpy(bank.i[start], data, count * sizeof(bank.i[0]));
        if (kind == 'B') std::memcpy(&bank.b[start], data, count * sizeof(bank.b[0]));
    }
    using d3d9::Call;
    const Call call = kind == 'F' ? (pixel ? Call::SetPixelShaderConstantF : Call::SetVertexShaderConstantF)
                      : kind == 'I' ? (pixel ? Call::SetPixelShaderConstantI : Call::SetVertexShaderConstantI)
                                    : (pixel ? Call::SetPixelShaderConstantB : Call::SetVertexShaderConstantB);
    d3d9::LoggedCall& entry = log(call, valid ? D3D_OK : D3DERR_INVALIDCALL);
    entry.arg[0] = start;
    entry.arg[1] = count;
    return valid ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT IDirect3DDevice9::getConstants(bool pixel, char kind, UINT start, void* data, UINT count) {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    const UINT limit = kind == 'F' ? (pixel ? d3d9::PIXEL_FLOAT_CONSTANTS : d3d9::VERTEX_FLOAT_CONSTANTS)
                                   : (kind == 'I' ? d3d9::INT_CONSTANTS : d3d9::BOOL_CONSTANTS);
    if (!data || start > limit || count > limit - start) return D3DERR_INVALIDCALL;
    const d3d9::ShaderConstants& bank = pixel ? *mPixelConstants : *mVertexConstants;
    if (kind == 'F') std::memcpy(data, bank.f[start], count * sizeof(bank.f[0]));
    if (kind == 'I') std::memcpy(data, bank.i[start], count * sizeof(bank.i[0]));
    if (kind == 'B') std::memcpy(data, &bank.b[start], count * sizeof(bank.b[0]));
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetVertexShaderConstantF(UINT start, const float* data, UINT count) { return setConstants(false, 'F', start, data, count); }
HRESULT IDirect3DDevice9::GetVertexShaderConstantF(UINT start, float* data, UINT count) { return getConstants(false, 'F', start, data, count); }
HRESULT IDirect3DDevice9::SetVertexShaderConstantI(UINT start, const INT* data, UINT count) { return setConstants(false, 'I', start, data, count); }
HRESULT IDirect3DDevice9::GetVertexShaderConstantI(UINT start, INT* data, UINT count) { return getConstants(false, 'I', start, data, count); }
HRESULT IDirect3DDevice9::SetVertexShaderConstantB(UINT start, const BOOL* data, UINT count) { return setConstants(false, 'B', start, data, count); }
HRESULT IDirect3DDevice9::GetVertexShaderConstantB(UINT start, BOOL* data, UINT count) { return getConstants(false, 'B', start, data, count); }
HRESULT IDirect3DDevice9::SetPixelShaderConstantF(UINT start, const float* data, UINT count) { return setConstants(true, 'F', start, data, count); }
HRESULT IDirect3DDevice9::GetPixelShaderConstantF(UINT start, float* data, UINT count) { return getConstants(true, 'F', start, data, count); }
HRESULT IDirect3DDevice9::SetPixelShaderConstantI(UINT start, const INT* data, UINT count) { return setConstants(true, 'I', start, data, count); }
HRESULT IDirect3DDevice9::GetPixelShaderConstantI(UINT start, INT* data, UINT count) { return getConstants(true, 'I', start, data, count); }
HRESULT IDirect3DDevice9::SetPixelShaderConstantB(UINT start, const BOOL* data, UINT count) { return setConstants(true, 'B', start, data, count); }
HRESULT IDirect3DDevice9::GetPixelShaderConstantB(UINT start, BOOL* data, UINT count) { return getConstants(true, 'B', start, data, count); }

// ---- Scenes and draws ----

bool IDirect3DDevice9::inScene() const {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    return mInScene;
}

HRESULT IDirect3DDevice9::BeginScene() {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    if (mInScene) return logged(d3d9::Call::BeginScene, D3DERR_INVALIDCALL);
    mInScene = true;
    return logged(d3d9::Call::BeginScene, D3D_OK);
}

HRESULT IDirect3DDevice9::EndScene() {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    if (!mInScene) return logged(d3d9::Call::EndScene, D3DERR_INVALIDCALL);
    mInScene = false;
    return logged(d3d9::Call::EndScene, D3D_OK);
}

// The bound targets agree: every colour target has the size and sampling of
// target 0, and a depth buffer is at least as large with the same sampling.
HRESULT IDirect3DDevice9::checkDrawTargets() const {
    const D3DSURFACE_DESC& first = mRenderTarget[0]->desc();
    for (unsigned i = 1; i < d3d9::RENDER_TARGETS; ++i) {
        if (!mRenderTarget[i]) continue;
        const D3DSURFACE_DESC& d = mRenderTarget[i]->desc();
        if (d.Width != first.Width || d.Height != first.Height || d.MultiSampleType != first.MultiSampleType) {
            return D3DERR_INVALIDCALL;
        }
    }
    if (mDepthStencil) {
        const D3DSURFACE_DESC& d = mDepthStencil->desc();
        if (d.Width < first.Width || d.Height < first.Height || d.MultiSampleType != first.MultiSampleType ||
            d.MultiSampleQuality != first.MultiSampleQuality) {
            return D3DERR_INVALIDCALL;
        }
    }
    return D3D_OK;
}

// Every stream the declaration reads is bound and holds the vertices up to
// the last one drawn, and an instance stream the instances drawn.
HRESULT IDirect3DDevice9::checkStreams(UINT lastVertex, UINT instances, bool indexed) const {
    if (!mDeclaration) return D3DERR_INVALIDCALL;
    std::uint64_t end[d3d9::STREAMS] = {};
    bool used[d3d9::STREAMS] = {};
    for (const D3DVERTEXELEMENT9& e : mDeclaration->elements()) {
        used[e.Stream] = true;
        end[e.Stream] = std::max<std::uint64_t>(end[e.Stream], std::uint64_t{e.Offset} + declTypeBytes(e.Type));
    }
    const bool instancing = indexed && (mStream[0].frequency & D3DSTREAMSOURCE_INDEXEDDATA);
    for (unsigned s = 0; s < d3d9::STREAMS; ++s) {
        if (!used[s]) continue;
        const Stream& stream = mStream[s];
        if (!stream.buffer) return D3DERR_INVALIDCALL;
        std::uint64_t last = lastVertex;
        if (stream.frequency & D3DSTREAMSOURCE_INSTANCEDATA) {
            // Outside an instanced indexed draw the platform does not step
            // instance streams; they need hold only their first element.
            const std::uint64_t divider = stream.frequency & ~D3DSTREAMSOURCE_INSTANCEDATA;
            last = instancing ? (instances + divider - 1) / divider - 1 : 0;
        }
        const std::uint64_t needed = std::uint64_t{stream.offset} + last * stream.stride + end[s];
        if (needed > stream.buffer->size()) return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}

HRESULT IDirect3DDevice9::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    const std::uint64_t vertices = verticesOf(type, primitiveCount);
    HRESULT result = D3D_OK;
    if (!mInScene || primitiveCount == 0 || vertices == 0) {
        result = D3DERR_INVALIDCALL;
    } else if (std::uint64_t{startVertex} + vertices - 1 > 0xFFFFFFFFu) {
        result = D3DERR_INVALIDCALL;
    } else if ((result = checkDrawTargets()) == D3D_OK) {
        result = checkStreams(static_cast<UINT>(startVertex + vertices - 1), 1, false);
    }
    d3d9::LoggedCall& call = log(d3d9::Call::DrawPrimitive, result);
    call.arg[0] = type;
    call.arg[1] = startVertex;
    call.arg[2] = primitiveCount;
    call.state = snapshot();
    return result;
}

HRESULT IDirect3DDevice9::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex,
                                               UINT numVertices, UINT startIndex, UINT primitiveCount) {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    const std::uint64_t count = verticesOf(type, primitiveCount);
    HRESULT result = D3D_OK;
    if (!mInScene || primitiveCount == 0 || count == 0 || !mIndices) {
        result = D3DERR_INVALIDCALL;
    } else {
        result = checkDrawTargets();
    }
    if (result == D3D_OK) {
        const UINT indexBytes = mIndices->format() == D3DFMT_INDEX32 ? 4 : 2;
        if ((std::uint64_t{startIndex} + count) * indexBytes > mIndices->size()) result = D3DERR_INVALIDCALL;
    }
    if (result == D3D_OK) {
        // Every index lies in the range the call names, and every vertex it
        // reaches lies in the bound streams.
        const UINT indexBytes = mIndices->format() == D3DFMT_INDEX32 ? 4 : 2;
        const std::uint8_t* bytes = mIndices->bytes() + std::uint64_t{startIndex} * indexBytes;
        std::uint64_t lowest = UINT64_MAX, highest = 0;
        for (std::uint64_t i = 0; i < count; ++i) {
            std::uint32_t index = 0;
            std::memcpy(&index, bytes + i * indexBytes, indexBytes);
            lowest = std::min<std::uint64_t>(lowest, index);
            highest = std::max<std::uint64_t>(highest, index);
        }
        const std::int64_t first = static_cast<std::int64_t>(lowest) + baseVertexIndex;
        const std::int64_t last = static_cast<std::int64_t>(highest) + baseVertexIndex;
        if (lowest < minVertexIndex || highest >= std::uint64_t{minVertexIndex} + numVertices || first < 0 ||
            last > 0xFFFFFFFFll) {
            result = D3DERR_INVALIDCALL;
        } else {
            const UINT frequency = mStream[0].frequency;
            const UINT instances = (frequency & D3DSTREAMSOURCE_INDEXEDDATA) ? frequency & ~D3DSTREAMSOURCE_INDEXEDDATA : 1;
            result = checkStreams(static_cast<UINT>(last), instances, true);
        }
    }
    d3d9::LoggedCall& call = log(d3d9::Call::DrawIndexedPrimitive, result);
    call.arg[0] = type;
    call.arg[1] = static_cast<std::uint32_t>(baseVertexIndex);
    call.arg[2] = minVertexIndex;
    call.arg[3] = numVertices;
    call.arg[4] = startIndex;
    call.arg[5] = primitiveCount;
    call.state = snapshot();
    return result;
}
