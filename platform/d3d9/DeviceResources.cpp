// The device calls of the Direct3D 9 stand-in that make resources and other
// objects, bind render targets and fill, copy and read back their pixels.
#include <algorithm>
#include <cstring>

#include "platform/d3d9/Direct3D9.h"
#include "platform/d3d9/Internal.h"

namespace {

constexpr DWORD kTextureUsages = D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL | D3DUSAGE_DYNAMIC |
                                 D3DUSAGE_AUTOGENMIPMAP | D3DUSAGE_DMAP;
constexpr DWORD kBufferUsages = D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC | D3DUSAGE_SOFTWAREPROCESSING |
                                D3DUSAGE_DONOTCLIP | D3DUSAGE_POINTS | D3DUSAGE_RTPATCHES | D3DUSAGE_NPATCHES;

bool isPowerOfTwo(UINT v) { return v != 0 && (v & (v - 1)) == 0; }

RECT wholeOf(const D3DSURFACE_DESC& desc) {
    return RECT{0, 0, static_cast<LONG>(desc.Width), static_cast<LONG>(desc.Height)};
}

bool inside(const RECT& r, UINT width, UINT height) {
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && static_cast<UINT>(r.right) <= width &&
           static_cast<UINT>(r.bottom) <= height;
}

RECT intersect(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

void fill(IDirect3DSurface9* surface, const RECT& area, const std::uint8_t* pixel, UINT bytes) {
    const RECT whole = wholeOf(surface->desc());
    const RECT r = intersect(area, whole);
    if (r.left >= r.right || r.top >= r.bottom) return;
    // A whole surface is filled when its pixels are next read; one that is
    // locked has its pixels in a caller's hands and is filled now.
    if (r.left == whole.left && r.top == whole.top && r.right == whole.right && r.bottom == whole.bottom &&
        !surface->isLocked() && bytes <= 16) {
        surface->setPendingFill(pixel, bytes);
        return;
    }
    std::uint8_t* base = surface->pixels();
    // The first row pixel by pixel, the others copied from it whole.
    const std::size_t offset = static_cast<std::size_t>(r.left) * bytes;
    const std::size_t span = static_cast<std::size_t>(r.right - r.left) * bytes;
    std::uint8_t* first = base + static_cast<std::size_t>(r.top) * surface->pitch() + offset;
    for (std::size_t x = 0; x < span; x += bytes) std::memcpy(first + x, pixel, bytes);
    for (LONG y = r.top + 1; y < r.bottom; ++y)
        std::memcpy(base + static_cast<std::size_t>(y) * surface->pitch() + offset, first, span);
}

}  // namespace

// ---- Creation ----

HRESULT IDirect3DDevice9::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                        D3DPOOL pool, IDirect3DTexture9** texture, HANDLE* shared) {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    const UINT asked = levels;
    auto done = [&](HRESULT result) {
        d3d9::LoggedCall& call = log(d3d9::Call::CreateTexture, result);
        call.arg = {width, height, asked, usage, format, pool};
        call.object[0] = result == D3D_OK ? (*texture)->serial() : 0;
        return result;
    };
    if (!texture) return logged(d3d9::Call::CreateTexture, D3DERR_INVALIDCALL);
    *texture = nullptr;
    const d3d9::AdapterProfile& adapter = profile();
    if (shared || width == 0 || height == 0 || width > adapter.maxTextureSide || height > adapter.maxTextureSide ||
        pool > D3DPOOL_SCRATCH || (usage & ~kTextureUsages)) {
        return done(D3DERR_INVALIDCALL);
    }
    const bool target = usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL);
    if ((target && pool != D3DPOOL_DEFAULT) || (target && (usage & D3DUSAGE_DYNAMIC)) ||
        ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED)) {
        return done(D3DERR_INVALIDCALL);
    }
    if (pool != D3DPOOL_SCRATCH && !adapter.creates(format, D3DRTYPE_TEXTURE, usage)) return done(D3DERR_INVALIDCALL);
    if (pool == D3DPOOL_SCRATCH && d3d9::formatInfo(format).kind == d3d9::FormatKind::Unknown) {
        return done(D3DERR_INVALIDCALL);
    }
    if ((adapter.textureCaps & D3DPTEXTURECAPS_POW2) && !(adapter.textureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL) &&
        (!isPowerOfTwo(width) || !isPowerOfTwo(height))) {
        return done(D3DERR_INVALIDCALL);
    }
    const UINT chain = d3d9::fullChain(width, height);
    if (usage & D3DUSAGE_AUTOGENMIPMAP) {
        // The adapter makes the lower levels; only the top one is seen.
        if (levels > 1) return done(D3DERR_INVALIDCALL);
        levels = 1;
    }
    if (levels == 0) levels = chain;
    if (levels > chain) return done(D3DERR_INVALIDCALL);
    if (std::optional<HRESULT> failure = takeFailure(d3d9::Call::CreateTexture)) return done(*failure);
    *texture = new IDirect3DTexture9(this, width, height, levels, usage, format, pool);
    return done(D3D_OK);
}

HRESULT IDirect3DDevice9::CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage,
                                              D3DFORMAT format, D3DPOOL pool, IDirect3DVolumeTexture9** texture,
                                              HANDLE* shared) {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    const UINT asked = levels;
    auto done = [&](HRESULT result) {
        d3d9::LoggedCall& call = log(d3d9::Call::CreateVolumeTexture, result);
        call.arg = {width, height, depth, asked, usage, format, pool};
        call.object[0] = result == D3D_OK ? (*texture)->serial() : 0;
        return result;
    };
    if (!texture) return logged(d3d9::Call::CreateVolumeTexture, D3DERR_INVALIDCALL);
    *texture = nullptr;
    const d3d9::AdapterProfile& adapter = profile();
    const UINT extent = adapter.maxVolumeExtent;
    if (shared || width == 0 || height == 0 || depth == 0 || width > extent || height > extent || depth > extent ||
        pool > D3DPOOL_SCRATCH) {
        return done(D3DERR_INVALIDCALL);
    }
    // Volumes are never render targets or depth buffers.
    if ((usage & ~D3DUSAGE_DYNAMIC) || ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED)) {
        return done(D3DERR_INVALIDCALL);
    }
    if (!adapter.creates(format, D3DRTYPE_VOLUMETEXTURE, usage)) return done(D3DERR_INVALIDCALL);
    const UINT chain = d3d9::fullChain(width, height, depth);
    if (levels == 0) levels = chain;
    if (levels > chain) return done(D3DERR_INVALIDCALL);
    if (std::optional<HRESULT> failure = takeFailure(d3d9::Call::CreateVolumeTexture)) return done(*failure);
    *texture = new IDirect3DVolumeTexture9(this, width, height, depth, levels, usage, format, pool);
    return done(D3D_OK);
}

HRESULT IDirect3DDevice9::CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                            IDirect3DCubeTexture9** texture, HANDLE* shared) {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    const UINT asked = levels;
    auto done = [&](HRESULT result) {
        d3d9::LoggedCall& call = log(d3d9::Call::CreateCubeTexture, result);
        call.arg = {edge, asked, usage, format, pool};
        call.object[0] = result == D3D_OK ? (*texture)->serial() : 0;
        return result;
    };
    if (!texture) return logged(d3d9::Call::CreateCubeTexture, D3DERR_INVALIDCALL);
    *texture = nullptr;
    const d3d9::AdapterProfile& adapter = profile();
    if (shared || edge == 0 || edge > adapter.maxTextureSide || pool > D3DPOOL_SCRATCH ||
        (usage & ~(D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC | D3DUSAGE_AUTOGENMIPMAP))) {
        return done(D3DERR_INVALIDCALL);
    }
    const bool target = usage & D3DUSAGE_RENDERTARGET;
    if ((target && pool != D3DPOOL_DEFAULT) || (target && (usage & D3DUSAGE_DYNAMIC)) ||
        ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED)) {
        return done(D3DERR_INVALIDCALL);
    }
    if (!adapter.creates(format, D3DRTYPE_CUBETEXTURE, usage)) return done(D3DERR_INVALIDCALL);
    const UINT chain = d3d9::fullChain(edge, edge);
    if (usage & D3DUSAGE_AUTOGENMIPMAP) {
        if (levels > 1) return done(D3DERR_INVALIDCALL);
        levels = 1;
    }
    if (levels == 0) levels = chain;
    if (levels > chain) return done(D3DERR_INVALIDCALL);
    if (std::optional<HRESULT> failure = takeFailure(d3d9::Call::CreateCubeTexture)) return done(*failure);
    *texture = new IDirect3DCubeTexture9(this, edge, levels, usage, format, pool);
    return done(D3D_OK);
}

HRESULT IDirect3DDevice9::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                             IDirect3DVertexBuffer9** buffer, HANDLE* shared) {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    auto done = [&](HRESULT result) {
        d3d9::LoggedCall& call = log(d3d9::Call::CreateVertexBuffer, result);
        call.arg = {length, usage, fvf, pool};
        call.object[0] = result == D3D_OK ? (*buffer)->serial() : 0;
        return result;
    };
    if (!buffer) return logged(d3d9::Call::CreateVertexBuffer, D3DERR_INVALIDCALL);
    *buffer = nullptr;
    if (shared || length == 0 || pool >= D3DPOOL_SCRATCH || (usage & ~kBufferUsages) ||
        ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED)) {
        return done(D3DERR_INVALIDCALL);
    }
    if (std::optional<HRESULT> failure = takeFailure(d3d9::Call::CreateVertexBuffer)) return done(*failure);
    *buffer = new IDirect3DVertexBuffer9(this, length, usage, fvf, pool);
    return done(D3D_OK);
}

HRESULT IDirect3DDevice9::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                            IDirect3DIndexBuffer9** buffer, HANDLE* shared) {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    auto done = [&](HRESULT result) {
        d3d9::LoggedCall& call = log(d3d9::Call::CreateIndexBuffer, result);
        call.arg = {length, usage, format, pool};
        call.object[0] = result == D3D_OK ? (*buffer)->serial() : 0;
        return result;
    };
    if (!buffer) return logged(d3d9::Call::CreateIndexBuffer, D3DERR_INVALIDCALL);
    *buffer = nullptr;
    if (shared || length == 0 || pool >= D3DPOOL_SCRATCH || (usage & ~kBufferUsages) ||
        (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32) ||
        ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED)) {
        return done(D3DERR_INVALIDCALL);
    }
    if (std::optional<HRESULT> failure = takeFailure(d3d9::Call::CreateIndexBuffer)) return done(*failure);
    *buffer = new IDirect3DIndexBuffer9(this, length, usage, format, pool);
    return done(D3D_OK);
}

HRESULT IDirect3DDevice9::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                             DWORD quality, BOOL lockable, IDirect3DSurface9** surface, HANDLE* shared) {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    auto done = [&](HRESULT result) {
        d3d9::LoggedCall& call = log(d3d9::Call::CreateRenderTarget, result);
        call.arg = {width, height, format, multiSample, quality, static_cast<std::uint32_t>(lockable)};
        call.object[0] = result == D3D_OK ? (*surface)->serial() : 0;
        return result;
    };
    if (!surface) return logged(d3d9::Call::CreateRenderTarget, D3DERR_INVALIDCALL);
    *surface = nullptr;
    const d3d9::AdapterProfile& adapter = profile();
    if (shared || width == 0 || height == 0 || width > adapter.maxTextureSide || height > adapter.maxTextureSide ||
        multiSample > D3DMULTISAMPLE_16_SAMPLES || (lockable && multiSample != D3DMULTISAMPLE_NONE)) {
        return done(D3DERR_INVALIDCALL);
    }
    if (!adapter.creates(format, D3DRTYPE_SURFACE, D3DUSAGE_RENDERTARGET)) return done(D3DERR_INVALIDCALL);
    if (multiSample != D3DMULTISAMPLE_NONE &&
        quality >= adapter.multiSampleLevels(format, multiSample, mPresent.Windowed != FALSE)) {
        return done(D3DERR_INVALIDCALL);
    }
    if (std::optional<HRESULT> failure = takeFailure(d3d9::Call::CreateRenderTarget)) return done(*failure);
    const D3DSURFACE_DESC desc{format, D3DRTYPE_SURFACE, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, multiSample, quality,
                               width, height};
    *surface = new IDirect3DSurface9(this, desc, lockable != FALSE);
    return done(D3D_OK);
}

HRESULT IDirect3DDevice9::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                                    D3DMULTISAMPLE_TYPE multiSample, DWORD quality, BOOL discard,
                                                    IDirect3DSurface9** surface, HANDLE* shared) {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    auto done = [&](HRESULT result) {
        d3d9::LoggedCall& call = log(d3d9::Call::CreateDepthStencilSurface, result);
        call.arg = {width, height, format, multiSample, quality, static_cast<std::uint32_t>(discard)};
        call.object[0] = result == D3D_OK ? (*surface)->serial() : 0;
        return result;
    };
    if (!surface) return logged(d3d9::Call::CreateDepthStencilSurface, D3DERR_INVALIDCALL);
    *surface = nullptr;
    const d3d9::AdapterProfile& adapter = profile();
    if (shared || width == 0 || height == 0 || width > adapter.maxTextureSide || height > adapter.maxTextureSide ||
        multiSample > D3DMULTISAMPLE_16_SAMPLES) {
        return done(D3DERR_INVALIDCALL);
    }
    const d3d9::FormatInfo info = d3d9::formatInfo(format);
    if (info.kind != d3d9::FormatKind::Depth || !adapter.creates(format, D3DRTYPE_SURFACE, D3DUSAGE_DEPTHSTENCIL)) {
        return done(D3DERR_INVALIDCALL);
    }
    if (multiSample != D3DMULTISAMPLE_NONE &&
        quality >= adapter.multiSampleLevels(format, multiSample, mPresent.Windowed != FALSE)) {
        return done(D3DERR_INVALIDCALL);
    }
    if (std::optional<HRESULT> failure = takeFailure(d3d9::Call::CreateDepthStencilSurface)) return done(*failure);
    const D3DSURFACE_DESC desc{format, D3DRTYPE_SURFACE, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, multiSample, quality,
                               width, height};
    *surface = new IDirect3DSurface9(this, desc, info.lockable);
    return done(D3D_OK);
}

HRESULT IDirect3DDevice9::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                                      IDirect3DSurface9** surface, HANDLE* shared) {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    auto done = [&](HRESULT result) {
        d3d9::LoggedCall& call = log(d3d9::Call::CreateOffscreenPlainSurface, result);
        call.arg = {width, height, format, pool};
        call.object[0] = result == D3D_OK ? (*surface)->serial() : 0;
        return result;
    };
    if (!surface) return logged(d3d9::Call::CreateOffscreenPlainSurface, D3DERR_INVALIDCALL);
    *surface = nullptr;
    const d3d9::AdapterProfile& adapter = profile();
    if (shared || width == 0 || height == 0 || width > adapter.maxTextureSide || height > adapter.maxTextureSide ||
        pool == D3DPOOL_MANAGED || pool > D3DPOOL_SCRATCH) {
        return done(D3DERR_INVALIDCALL);
    }
    const d3d9::FormatKind kind = d3d9::formatInfo(format).kind;
    if (kind != d3d9::FormatKind::Colour && kind != d3d9::FormatKind::Compressed) return done(D3DERR_INVALIDCALL);
    if (pool != D3DPOOL_SCRATCH && !adapter.creates(format, D3DRTYPE_SURFACE, 0)) return done(D3DERR_INVALIDCALL);
    if (std::optional<HRESULT> failure = takeFailure(d3d9::Call::CreateOffscreenPlainSurface)) return done(*failure);
    const D3DSURFACE_DESC desc{format, D3DRTYPE_SURFACE, 0, pool, D3DMULTISAMPLE_NONE, 0, width, height};
    *surface = new IDirect3DSurface9(this, desc, true);
    return done(D3D_OK);
}

HRESULT IDirect3DDevice9::CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* presentationParameters,
                                                    IDirect3DSwapChain9** swapChain) {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    auto done = [&](HRESULT result) {
        d3d9::LoggedCall& call = log(d3d9::Call::CreateAdditionalSwapChain, result);
        if (result == D3D_OK) {
            call.arg[0] = presentationParameters->BackBufferWidth;
            call.arg[1] = presentationParameters->BackBufferHeight;
            call.object[0] = (*swapChain)->serial();
        }
        return result;
    };
    if (!swapChain) return done(D3DERR_INVALIDCALL);
    *swapChain = nullptr;
    if (!presentationParameters) return done(D3DERR_INVALIDCALL);
    if (TestCooperativeLevel() != D3D_OK) return done(D3DERR_DEVICELOST);
    D3DPRESENT_PARAMETERS p = *presentationParameters;
    // An additional swap chain is always windowed and has no depth buffer of its own.
    if (!p.Windowed || p.EnableAutoDepthStencil) return done(D3DERR_INVALIDCALL);
    if (p.BackBufferFormat == D3DFMT_UNKNOWN) p.BackBufferFormat = mPresent.BackBufferFormat;
    HRESULT checked = d3d9::detail::completePresentParameters(&p, mCreation.hFocusWindow, profile());
    if (checked != D3D_OK) return done(checked);
    if (p.BackBufferWidth > profile().maxTextureSide || p.BackBufferHeight > profile().maxTextureSide) {
        return done(D3DERR_INVALIDCALL);
    }
    if (std::optional<HRESULT> failure = takeFailure(d3d9::Call::CreateAdditionalSwapChain)) return done(*failure);
    *presentationParameters = p;
    *swapChain = new IDirect3DSwapChain9(this, p);
    return done(D3D_OK);
}

HRESULT IDirect3DDevice9::CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query) {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    auto done = [&](HRESULT result) {
        d3d9::LoggedCall& call = log(d3d9::Call::CreateQuery, result);
        call.arg[0] = type;
        call.object[0] = result == D3D_OK && query ? (*query)->serial() : 0;
        return result;
    };
    const bool exists = type == D3DQUERYTYPE_EVENT || (type == D3DQUERYTYPE_OCCLUSION && profile().occlusionQueries);
    if (!query) return done(exists ? D3D_OK : D3DERR_NOTAVAILABLE);
    *query = nullptr;
    if (!exists) return done(D3DERR_NOTAVAILABLE);
    if (std::optional<HRESULT> failure = takeFailure(d3d9::Call::CreateQuery)) return done(*failure);
    *query = new IDirect3DQuery9(this, type);
    return done(D3D_OK);
}

HRESULT IDirect3DDevice9::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                                  IDirect3DVertexDeclaration9** declaration) {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    std::vector<D3DVERTEXELEMENT9> list;
    auto done = [&](HRESULT result) {
        d3d9::LoggedCall& call = log(d3d9::Call::CreateVertexDeclaration, result);
        call.arg[0] = static_cast<std::uint32_t>(list.size());
        call.object[0] = result == D3D_OK ? (*declaration)->serial() : 0;
        return result;
    };
    if (!declaration) return logged(d3d9::Call::CreateVertexDeclaration, D3DERR_INVALIDCALL);
    *declaration = nullptr;
    if (!elements) return done(D3DERR_INVALIDCALL);
    // The end marker comes within the longest declaration; elements are read
    // one by one up to it, never further.
    bool ended = false;
    for (UINT i = 0; i <= MAXD3DDECLLENGTH; ++i) {
        const D3DVERTEXELEMENT9& e = elements[i];
        if (e.Stream == 0xFF) {
            if (e.Type != D3DDECLTYPE_UNUSED) return done(D3DERR_INVALIDCALL);
            ended = true;
            break;
        }
        if (e.Stream >= d3d9::STREAMS || e.Type >= D3DDECLTYPE_UNUSED || e.Method > D3DDECLMETHOD_LOOKUPPRESAMPLED ||
            e.Usage > D3DDECLUSAGE_SAMPLE || e.UsageIndex > 15 || e.Offset % 4 != 0) {
            return done(D3DERR_INVALIDCALL);
        }
        for (const D3DVERTEXELEMENT9& earlier : list) {
            if (earlier.Usage == e.Usage && earlier.UsageIndex == e.UsageIndex) return done(D3DERR_INVALIDCALL);
        }
        list.push_back(e);
    }
    if (!ended) return done(D3DERR_INVALIDCALL);
    if (std::optional<HRESULT> failure = takeFailure(d3d9::Call::CreateVertexDeclaration)) return done(*failure);
    *declaration = new IDirect3DVertexDeclaration9(this, list);
    return done(D3D_OK);
}

namespace {

// Reads shader byte code for a device: well formed, of the right stage, and
// of a version the adapter runs.
HRESULT readShader(const DWORD* function, bool pixel, WORD adapterVersion, d3d9::ShaderCode* code,
                   std::vector<DWORD>* tokens) {
    std::size_t bytes = 0;
    if (d3d9::readShaderCode(function, SIZE_MAX, code, &bytes) != D3D_OK) return D3DERR_INVALIDCALL;
    if (code->pixel != pixel) return D3DERR_INVALIDCALL;
    if (adapterVersion == 0 || ((code->major << 8) | code->minor) > adapterVersion) return D3DERR_INVALIDCALL;
    tokens->assign(function, function + bytes / sizeof(DWORD));
    return D3D_OK;
}

}  // namespace

HRESULT IDirect3DDevice9::CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    auto done = [&](HRESULT result) {
        log(d3d9::Call::CreateVertexShader, result).object[0] = result == D3D_OK ? (*shader)->serial() : 0;
        return result;
    };
    if (!shader) return logged(d3d9::Call::CreateVertexShader, D3DERR_INVALIDCALL);
    *shader = nullptr;
    d3d9::ShaderCode code;
    std::vector<DWORD> tokens;
    if (!function || readShader(function, false, profile().vertexShaderVersion, &code, &tokens) != D3D_OK) {
        return done(D3DERR_INVALIDCALL);
    }
    if (std::optional<HRESULT> failure = takeFailure(d3d9::Call::CreateVertexShader)) return done(*failure);
    *shader = new IDirect3DVertexShader9(this, d3d9::ObjectKind::VertexShader, std::move(code), std::move(tokens));
    return done(D3D_OK);
}

HRESULT IDirect3DDevice9::CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    auto done = [&](HRESULT result) {
        log(d3d9::Call::CreatePixelShader, result).object[0] = result == D3D_OK ? (*shader)->serial() : 0;
        return result;
    };
    if (!shader) return logged(d3d9::Call::CreatePixelShader, D3DERR_INVALIDCALL);
    *shader = nullptr;
    d3d9::ShaderCode code;
    std::vector<DWORD> tokens;
    if (!function || readShader(function, true, profile().pixelShaderVersion, &code, &tokens) != D3D_OK) {
        return done(D3DERR_INVALIDCALL);
    }
    if (std::optional<HRESULT> failure = takeFailure(d3d9::Call::CreatePixelShader)) return done(*failure);
    *shader = new IDirect3DPixelShader9(this, d3d9::ObjectKind::PixelShader, std::move(code), std::move(tokens));
    return done(D3D_OK);
}

// ---- Targets ----

HRESULT IDirect3DDevice9::GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type,
                                        IDirect3DSurface9** backBuffer) {
    if (!backBuffer) return D3DERR_INVALIDCALL;
    *backBuffer = nullptr;
    if (swapChain != 0 || index != 0 || type != D3DBACKBUFFER_TYPE_MONO) return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(mLock);
    mBackBuffer->AddRef();
    *backBuffer = mBackBuffer;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetRenderTarget(DWORD index, IDirect3DSurface9* surface) {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    const bool valid = index < d3d9::RENDER_TARGETS && (index != 0 || surface) &&
                       (!surface || (surface->mDevice == this && (surface->desc().Usage & D3DUSAGE_RENDERTARGET)));
    if (valid) {
        setBound(mRenderTarget[index], surface);
        if (index == 0) {
            const D3DSURFACE_DESC& d = surface->desc();
            mViewport = {0, 0, d.Width, d.Height, 0.0f, 1.0f};
            mScissor = wholeOf(d);
        }
    }
    d3d9::LoggedCall& call = log(d3d9::Call::SetRenderTarget, valid ? D3D_OK : D3DERR_INVALIDCALL);
    call.arg[0] = index;
    call.object[0] = surface ? surface->serial() : 0;
    return valid ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT IDirect3DDevice9::GetRenderTarget(DWORD index, IDirect3DSurface9** surface) {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    if (!surface || index >= d3d9::RENDER_TARGETS) return D3DERR_INVALIDCALL;
    *surface = mRenderTarget[index];
    if (!*surface) return D3DERR_NOTFOUND;
    (*surface)->AddRef();
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetDepthStencilSurface(IDirect3DSurface9* surface) {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    const bool valid = !surface || (surface->mDevice == this && (surface->desc().Usage & D3DUSAGE_DEPTHSTENCIL));
    if (valid) setBound(mDepthStencil, surface);
    log(d3d9::Call::SetDepthStencilSurface, valid ? D3D_OK : D3DERR_INVALIDCALL).object[0] =
        surface ? surface->serial() : 0;
    return valid ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT IDirect3DDevice9::GetDepthStencilSurface(IDirect3DSurface9** surface) {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = mDepthStencil;
    if (!*surface) return D3DERR_NOTFOUND;
    (*surface)->AddRef();
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetViewport(const D3DVIEWPORT9* viewport) {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    const D3DSURFACE_DESC& target = mRenderTarget[0]->desc();
    // The viewport lies inside render target 0.
    const bool valid = viewport && std::uint64_t{viewport->X} + viewport->Width <= target.Width &&
                       std::uint64_t{viewport->Y} + viewport->Height <= target.Height && viewport->MinZ >= 0.0f &&
                       viewport->MinZ <= 1.0f && viewport->MaxZ >= 0.0f && viewport->MaxZ <= 1.0f;
    if (valid) mViewport = *viewport;
    d3d9::LoggedCall& call = log(d3d9::Call::SetViewport, valid ? D3D_OK : D3DERR_INVALIDCALL);
    if (viewport) {
        std::uint32_t minZ, maxZ;
        std::memcpy(&minZ, &viewport->MinZ, 4);
        std::memcpy(&maxZ, &viewport->MaxZ, 4);
        call.arg = {viewport->X, viewport->Y, viewport->Width, viewport->Height, minZ, maxZ};
    }
    return valid ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT IDirect3DDevice9::GetViewport(D3DVIEWPORT9* viewport) {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    if (!viewport) return D3DERR_INVALIDCALL;
    *viewport = mViewport;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetScissorRect(const RECT* rect) {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    if (rect) mScissor = *rect;
    d3d9::LoggedCall& call = log(d3d9::Call::SetScissorRect, rect ? D3D_OK : D3DERR_INVALIDCALL);
    if (rect) {
        call.arg = {static_cast<std::uint32_t>(rect->left), static_cast<std::uint32_t>(rect->top),
                    static_cast<std::uint32_t>(rect->right), static_cast<std::uint32_t>(rect->bottom)};
    }
    return rect ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT IDirect3DDevice9::GetScissorRect(RECT* rect) {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    if (!rect) return D3DERR_INVALIDCALL;
    *rect = mScissor;
    return D3D_OK;
}

// ---- Filling, copying and reading back ----

HRESULT IDirect3DDevice9::Clear(DWORD count, const RECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    auto done = [&](HRESULT result) {
        d3d9::LoggedCall& call = log(d3d9::Call::Clear, result);
        std::uint32_t depth;
        std::memcpy(&depth, &z, 4);
        call.arg = {count, flags, color, depth, stencil};
        call.state = snapshot();
        return result;
    };
    if ((count && !rects) || (!count && rects)) return done(D3DERR_INVALIDCALL);
    if (flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) return done(D3DERR_INVALIDCALL);
    const bool depthWanted = flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL);
    if (depthWanted && !mDepthStencil) return done(D3DERR_INVALIDCALL);
    if ((flags & D3DCLEAR_STENCIL) && !d3d9::formatInfo(mDepthStencil->desc().Format).stencil) {
        return done(D3DERR_INVALIDCALL);
    }
    if ((flags & D3DCLEAR_ZBUFFER) && !(z >= 0.0f && z <= 1.0f)) return done(D3DERR_INVALIDCALL);
    std::uint8_t colours[d3d9::RENDER_TARGETS][16] = {};
    if (flags & D3DCLEAR_TARGET) {
        for (unsigned i = 0; i < d3d9::RENDER_TARGETS; ++i) {
            if (mRenderTarget[i] && !d3d9::packColor(mRenderTarget[i]->desc().Format, color, colours[i])) {
                return done(D3DERR_INVALIDCALL);
            }
        }
    }
    // Clears stay inside the viewport, and the scissor rectangle while its
    // test is on.
    RECT area{static_cast<LONG>(mViewport.X), static_cast<LONG>(mViewport.Y),
              static_cast<LONG>(mViewport.X + mViewport.Width), static_cast<LONG>(mViewport.Y + mViewport.Height)};
    if ((*mRenderStates)[D3DRS_SCISSORTESTENABLE]) area = intersect(area, mScissor);
    const DWORD n = count ? count : 1;
    for (DWORD i = 0; i < n; ++i) {
        const RECT r = count ? intersect(rects[i], area) : area;
        if (flags & D3DCLEAR_TARGET) {
            for (unsigned t = 0; t < d3d9::RENDER_TARGETS; ++t) {
                if (mRenderTarget[t]) fill(mRenderTarget[t], r, colours[t], d3dFormatBytes(mRenderTarget[t]->desc().Format));
            }
        }
        if (depthWanted) {
            const RECT whole = wholeOf(mDepthStencil->desc());
            const RECT d = intersect(r, whole);
            const UINT bytes = d3dFormatBytes(mDepthStencil->desc().Format);
            // A whole clear of a buffer whose pixels are all alike leaves
            // them all alike: kept as the one value until read.
            std::uint8_t pixel[16];
            if (d.left == whole.left && d.top == whole.top && d.right == whole.right && d.bottom == whole.bottom &&
                !mDepthStencil->isLocked() && mDepthStencil->uniformPixel(pixel, bytes)) {
                d3d9::packDepth(mDepthStencil->desc().Format, z, stencil, flags & D3DCLEAR_ZBUFFER,
                                flags & D3DCLEAR_STENCIL, pixel);
                mDepthStencil->setPendingFill(pixel, bytes);
                continue;
            }
            std::uint8_t* base = mDepthStencil->pixels();
            for (LONG y = d.top; y < d.bottom; ++y) {
                for (LONG x = d.left; x < d.right; ++x) {
                    d3d9::packDepth(mDepthStencil->desc().Format, z, stencil, flags & D3DCLEAR_ZBUFFER,
                                    flags & D3DCLEAR_STENCIL,
                                    base + static_cast<std::size_t>(y) * mDepthStencil->pitch() +
                                        static_cast<std::size_t>(x) * bytes);
                }
            }
        }
    }
    return done(D3D_OK);
}

HRESULT IDirect3DDevice9::StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                                      const RECT* destRect, D3DTEXTUREFILTERTYPE filter) {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    auto done = [&](HRESULT result) {
        d3d9::LoggedCall& call = log(d3d9::Call::StretchRect, result);
        const RECT s = sourceRect ? *sourceRect : (source ? wholeOf(source->desc()) : RECT{});
        const RECT d = destRect ? *destRect : (dest ? wholeOf(dest->desc()) : RECT{});
        call.arg = {static_cast<std::uint32_t>(s.left), static_cast<std::uint32_t>(s.top),
                    static_cast<std::uint32_t>(s.right), static_cast<std::uint32_t>(s.bottom),
                    static_cast<std::uint32_t>(d.left), static_cast<std::uint32_t>(d.top),
                    static_cast<std::uint32_t>(d.right), static_cast<std::uint32_t>(d.bottom),
                    static_cast<std::uint32_t>(filter)};
        call.object = {source ? source->serial() : 0, dest ? dest->serial() : 0};
        return result;
    };
    if (!source || !dest || source == dest || filter > D3DTEXF_LINEAR) return done(D3DERR_INVALIDCALL);
    if (source->mDevice != this || dest->mDevice != this) return done(D3DERR_INVALIDCALL);
    const D3DSURFACE_DESC& from = source->desc();
    const D3DSURFACE_DESC& to = dest->desc();
    if (from.Pool != D3DPOOL_DEFAULT || to.Pool != D3DPOOL_DEFAULT) return done(D3DERR_INVALIDCALL);
    if (source->mLocked || dest->mLocked || from.Format != to.Format) return done(D3DERR_INVALIDCALL);
    const bool depthFrom = from.Usage & D3DUSAGE_DEPTHSTENCIL;
    const bool depthTo = to.Usage & D3DUSAGE_DEPTHSTENCIL;
    if (depthFrom != depthTo) return done(D3DERR_INVALIDCALL);
    if (depthFrom) {
        // Depth buffers are copied whole, unscaled, outside a scene.
        if (mInScene || sourceRect || destRect || filter != D3DTEXF_NONE || from.Width != to.Width ||
            from.Height != to.Height) {
            return done(D3DERR_INVALIDCALL);
        }
        // Same size and format: the same memory, shared until one is written.
        dest->adopt(*source);
        return done(D3D_OK);
    }
    if (d3d9::formatInfo(from.Format).kind != d3d9::FormatKind::Colour) return done(D3DERR_INVALIDCALL);
    // The destination is a render target or an offscreen surface; a plain
    // texture level cannot be written.
    if (dest->mContainer && !(to.Usage & D3DUSAGE_RENDERTARGET)) return done(D3DERR_INVALIDCALL);
    const RECT s = sourceRect ? *sourceRect : wholeOf(from);
    const RECT d = destRect ? *destRect : wholeOf(to);
    if (!inside(s, from.Width, from.Height) || !inside(d, to.Width, to.Height)) return done(D3DERR_INVALIDCALL);
    const LONG sw = s.right - s.left, sh = s.bottom - s.top, dw = d.right - d.left, dh = d.bottom - d.top;
    // A multisampled destination takes only an unscaled copy.
    if (to.MultiSampleType != D3DMULTISAMPLE_NONE && (sw != dw || sh != dh)) return done(D3DERR_INVALIDCALL);
    const UINT bytes = d3dFormatBytes(to.Format);
    const bool wholeDest =
        d.left == 0 && d.top == 0 && static_cast<UINT>(d.right) == to.Width && static_cast<UINT>(d.bottom) == to.Height;
    // A source whose pixels are all one value (a pending fill, or zero as
    // made), copied over the whole destination: the destination holds that
    // value everywhere too.
    std::uint8_t pixel[16];
    if (wholeDest && source->uniformPixel(pixel, bytes)) {
        dest->setPendingFill(pixel, bytes);
        return done(D3D_OK);
    }
    // A whole, unscaled copy between surfaces whose rows have no bytes past
    // their pixels copies every byte: the destination shares the source's.
    if (wholeDest && s.left == 0 && s.top == 0 && static_cast<UINT>(s.right) == from.Width &&
        static_cast<UINT>(s.bottom) == from.Height && from.Width == to.Width && from.Height == to.Height &&
        static_cast<std::size_t>(to.Width) * bytes == dest->pitch() && source->pitch() == dest->pitch()) {
        dest->adopt(*source);
        return done(D3D_OK);
    }
    const std::uint8_t* in = source->readPixels();
    std::uint8_t* out = dest->pixels();
    for (LONG y = 0; y < dh; ++y) {
        const LONG sy = s.top + static_cast<LONG>((static_cast<std::int64_t>(y) * sh) / dh);
        const std::uint8_t* row = in + static_cast<std::size_t>(sy) * source->pitch();
        std::uint8_t* target = out + static_cast<std::size_t>(d.top + y) * dest->pitch();
        if (sw == dw) {  // unscaled across: the row's span at once
            std::memcpy(target + static_cast<std::size_t>(d.left) * bytes, row + static_cast<std::size_t>(s.left) * bytes,
                        static_cast<std::size_t>(dw) * bytes);
            continue;
        }
        for (LONG x = 0; x < dw; ++x) {
            const LONG sx = s.left + static_cast<LONG>((static_cast<std::int64_t>(x) * sw) / dw);
            std::memcpy(target + static_cast<std::size_t>(d.left + x) * bytes, row + static_cast<std::size_t>(sx) * bytes,
                        bytes);
        }
    }
    return done(D3D_OK);
}

HRESULT IDirect3DDevice9::GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* dest) {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    auto done = [&](HRESULT result) {
        log(d3d9::Call::GetRenderTargetData, result).object = {renderTarget ? renderTarget->serial() : 0,
                                                               dest ? dest->serial() : 0};
        return result;
    };
    if (!renderTarget || !dest || renderTarget->mDevice != this || dest->mDevice != this) return done(D3DERR_INVALIDCALL);
    const D3DSURFACE_DESC& from = renderTarget->desc();
    const D3DSURFACE_DESC& to = dest->desc();
    if (!(from.Usage & D3DUSAGE_RENDERTARGET) || from.MultiSampleType != D3DMULTISAMPLE_NONE) {
        return done(D3DERR_INVALIDCALL);
    }
    if (to.Pool != D3DPOOL_SYSTEMMEM || dest->mLocked) return done(D3DERR_INVALIDCALL);
    if (to.Width != from.Width || to.Height != from.Height || to.Format != from.Format) return done(D3DERR_INVALIDCALL);
    if (TestCooperativeLevel() != D3D_OK) return done(D3DERR_DEVICELOST);
    // Same size and format: the destination shares the target's memory
    // until one of them is written (a locked target is copied at once, as
    // its holder may still write through the lock).
    if (renderTarget->mLocked) {
        std::memcpy(dest->pixels(), renderTarget->readPixels(), renderTarget->mMemory.size());
    } else {
        dest->adopt(*renderTarget);
    }
    return done(D3D_OK);
}
