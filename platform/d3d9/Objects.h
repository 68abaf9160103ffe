#pragma once
// The other objects of a Direct3D 9 stand-in device: additional swap chains,
// queries, vertex declarations and shaders.
#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/d3d9/DeviceChild.h"
#include "platform/d3d9/ShaderCode.h"
#include "platform/d3d9/States.h"

class IDirect3DDevice9;
class IDirect3DSurface9;

class IDirect3DSwapChain9 : public d3d9::DeviceChild {
public:
    // Counts a frame of the window it presents to (see
    // win32::headless::noteFrame).
    HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride, const void* dirtyRegion,
                    DWORD flags);
    HRESULT GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** backBuffer);
    HRESULT GetPresentParameters(D3DPRESENT_PARAMETERS* parameters);

    unsigned presentCount() const { return mPresentCount.load(); }

private:
    friend class IDirect3DDevice9;
    IDirect3DSwapChain9(IDirect3DDevice9* device, const D3DPRESENT_PARAMETERS& present);
    ~IDirect3DSwapChain9() override;

    D3DPRESENT_PARAMETERS mPresent;
    IDirect3DSurface9* mBackBuffer;
    std::atomic<unsigned> mPresentCount{0};
};

// Event queries are done as soon as their end is issued. Occlusion queries
// answer the sample count the test set on the device when the end was
// issued, after the number of polls the test set (0: at once).
class IDirect3DQuery9 : public d3d9::DeviceChild {
public:
    D3DQUERYTYPE GetType() { return mType; }
    DWORD GetDataSize() { return 4; }
    HRESULT Issue(DWORD flags);
    // S_OK with the result, S_FALSE while it is not ready,
    // D3DERR_INVALIDCALL for a query never ended or a size that is neither
    // 0 nor GetDataSize, D3DERR_DEVICELOST while the device is lost.
    HRESULT GetData(void* data, DWORD size, DWORD flags);

private:
    friend class IDirect3DDevice9;
    IDirect3DQuery9(IDirect3DDevice9* device, D3DQUERYTYPE type);
    ~IDirect3DQuery9() override = default;

    enum class State : std::uint8_t { Fresh, Building, Ended };
    const D3DQUERYTYPE mType;
    State mState = State::Fresh;
    DWORD mResult = 0;
    unsigned mPollsLeft = 0;
};

class IDirect3DVertexDeclaration9 : public d3d9::DeviceChild {
public:
    // With null elements, only the count (end marker included).
    HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count);

    // The elements, end marker excluded.
    const std::vector<D3DVERTEXELEMENT9>& elements() const { return mElements; }

private:
    friend class IDirect3DDevice9;
    IDirect3DVertexDeclaration9(IDirect3DDevice9* device, std::vector<D3DVERTEXELEMENT9> elements);
    ~IDirect3DVertexDeclaration9() override = default;

    std::vector<D3DVERTEXELEMENT9> mElements;
};

// Vertex and pixel shaders keep their byte code and what it describes.
class D3DShaderBase : public d3d9::DeviceChild {
public:
    // With null data, only the size in bytes.
    HRESULT GetFunction(void* data, UINT* size);

    const d3d9::ShaderCode& code() const { return mCode; }
    const std::vector<DWORD>& tokens() const { return mTokens; }

protected:
    D3DShaderBase(IDirect3DDevice9* device, d3d9::ObjectKind kind, d3d9::ShaderCode code, std::vector<DWORD> tokens);

    d3d9::ShaderCode mCode;
    std::vector<DWORD> mTokens;
};

class IDirect3DVertexShader9 : public D3DShaderBase {
private:
    friend class IDirect3DDevice9;
    using D3DShaderBase::D3DShaderBase;
    ~IDirect3DVertexShader9() override = default;
};

class IDirect3DPixelShader9 : public D3DShaderBase {
private:
    friend class IDirect3DDevice9;
    using D3DShaderBase::D3DShaderBase;
    ~IDirect3DPixelShader9() override = default;
};
