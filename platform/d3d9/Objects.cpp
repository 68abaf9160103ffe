// Swap chains, queries, vertex declarations and shaders of the Direct3D 9
// stand-in.
#include "platform/d3d9/Objects.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/d3d9/Direct3D9.h"
#include "platform/d3d9/Internal.h"
#include "platform/win32/Window.h"

// ---- Swap chains ----

IDirect3DSwapChain9::IDirect3DSwapChain9(IDirect3DDevice9* device, const D3DPRESENT_PARAMETERS& present)
    : d3d9::DeviceChild(device, d3d9::ObjectKind::SwapChain, D3DPOOL_DEFAULT, true), mPresent(present) {
    mBackBuffer = new IDirect3DSurface9(device, d3d9::detail::backBufferDesc(present),
                                        (present.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0, this);
}

IDirect3DSwapChain9::~IDirect3DSwapChain9() { destroyPart(mBackBuffer); }

HRESULT IDirect3DSwapChain9::Present(const RECT*, const RECT*, HWND destWindowOverride, const void*, DWORD) {
    std::lock_guard<std::recursive_mutex> lock(mDevice->mLock);
    HRESULT result = D3D_OK;
    if (mDevice->TestCooperativeLevel() != D3D_OK) {
        result = D3DERR_DEVICELOST;
    } else {
        HWND target = destWindowOverride ? destWindowOverride : mPresent.hDeviceWindow;
        if (!IsWindow(target)) {
            result = D3DERR_INVALIDCALL;
        } else {
            mPresentCount.fetch_add(1);
            win32::headless::noteFrame(target);
        }
    }
    mDevice->log(d3d9::Call::SwapChainPresent, result).object[0] = serial();
    return result;
}

HRESULT IDirect3DSwapChain9::GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** backBuffer) {
    if (!backBuffer) return D3DERR_INVALIDCALL;
    *backBuffer = nullptr;
    if (index != 0 || type != D3DBACKBUFFER_TYPE_MONO) return D3DERR_INVALIDCALL;
    mBackBuffer->AddRef();
    *backBuffer = mBackBuffer;
    return D3D_OK;
}

HRESULT IDirect3DSwapChain9::GetPresentParameters(D3DPRESENT_PARAMETERS* parameters) {
    if (!parameters) return D3DERR_INVALIDCALL;
    *parameters = mPresent;
    return D3D_OK;
}

// ---- Queries ----

IDirect3DQuery9::IDirect3DQuery9(IDirect3DDevice9* device, D3DQUERYTYPE type)
    : d3d9::DeviceChild(device, d3d9::ObjectKind::Query, D3DPOOL_DEFAULT, true), mType(type) {}

HRESULT IDirect3DQuery9::Issue(DWORD flags) {
    std::lock_guard<std::recursive_mutex> lock(mDevice->mLock);
    HRESULT result = D3D_OK;
    if (flags != D3DISSUE_END && flags != D3DISSUE_BEGIN) {
        result = D3DERR_INVALIDCALL;
    } else if (mType == D3DQUERYTYPE_EVENT) {
        // An event only ends: it is done once the commands before it are.
        if (flags == D3DISSUE_BEGIN) {
            result = D3DERR_INVALIDCALL;
        } else {
            mState = State::Ended;
            mResult = TRUE;
            mPollsLeft = 0;
        }
    } else if (flags == D3DISSUE_BEGIN) {
        // A second begin starts the measurement again.
        mState = State::Building;
    } else if (mState != State::Building) {
        result = D3DERR_INVALIDCALL;
    } else {
        mState = State::Ended;
        mResult = mDevice->mOcclusionCount;
        mPollsLeft = mDevice->mQueryPolls;
    }
    d3d9::LoggedCall& call = mDevice->log(d3d9::Call::IssueQuery, result);
    call.object[0] = serial();
    call.arg[0] = flags;
    return result;
}

HRESULT IDirect3DQuery9::GetData(void* data, DWORD size, DWORD flags) {
    std::lock_guard<std::recursive_mutex> lock(mDevice->mLock);
    if (flags & ~D3DGETDATA_FLUSH) return D3DERR_INVALIDCALL;
    if (size != 0 && size != GetDataSize()) return D3DERR_INVALIDCALL;
    if (size != 0 && !data) return D3DERR_INVALIDCALL;
    if (mDevice->TestCooperativeLevel() == D3DERR_DEVICELOST) return D3DERR_DEVICELOST;
    if (mState != State::Ended) return D3DERR_INVALIDCALL;
    if (mPollsLeft > 0) {
        --mPollsLeft;
        return S_FALSE;
    }
    if (size != 0) std::memcpy(data, &mResult, sizeof(mResult));
    return S_OK;
}

// ---- Vertex declarations ----

IDirect3DVertexDeclaration9::IDirect3DVertexDeclaration9(IDirect3DDevice9* device,
                                                         std::vector<D3DVERTEXELEMENT9> elements)
    : d3d9::DeviceChild(device, d3d9::ObjectKind::VertexDeclaration, D3DPOOL_MANAGED, false),
      mElements(std::move(elements)) {}

HRESULT IDirect3DVertexDeclaration9::GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count) {
    if (!count) return D3DERR_INVALIDCALL;
    const UINT needed = static_cast<UINT>(mElements.size()) + 1;
    if (elements) {
        if (*count < needed) return D3DERR_INVALIDCALL;
        std::copy(mElements.begin(), mElements.end(), elements);
        elements[mElements.size()] = D3DDECL_END();
    }
    *count = needed;
    return D3D_OK;
}

// ---- Shaders ----

D3DShaderBase::D3DShaderBase(IDirect3DDevice9* device, d3d9::ObjectKind kind, d3d9::ShaderCode code,
                             std::vector<DWORD> tokens)
    : d3d9::DeviceChild(device, kind, D3DPOOL_MANAGED, false), mCode(std::move(code)), mTokens(std::move(tokens)) {}

HRESULT D3DShaderBase::GetFunction(void* data, UINT* size) {
    if (!size) return D3DERR_INVALIDCALL;
    const UINT bytes = static_cast<UINT>(mTokens.size() * sizeof(DWORD));
    if (data) {
        if (*size < bytes) return D3DERR_INVALIDCALL;
        std::memcpy(data, mTokens.data(), bytes);
    }
    *size = bytes;
    return D3D_OK;
}
