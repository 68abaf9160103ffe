#pragma once
// The record a Direct3D 9 stand-in device keeps of its calls, for tests: an
// ordered list of calls, cut into frames by the device's Present, each draw
// and clear carrying the state bound when it was made. Objects are named by
// their serial (d3d9::DeviceChild::serial), never by pointer, so a record
// stays meaningful after its objects are gone.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/d3d9/States.h"

namespace d3d9 {

enum class Call : std::uint16_t {
    BeginScene,
    EndScene,
    Present,           // the device's own: ends a frame
    SwapChainPresent,  // object 0: the swap chain
    Reset,             // arg 0, 1: back-buffer size
    Clear,             // arg 0 count, 1 flags, 2 colour, 3 depth (float bits), 4 stencil
    StretchRect,       // object 0 source, 1 destination; arg 0-3 source rectangle, 4-7 destination, 8 filter
    GetRenderTargetData,  // object 0 render target, 1 destination
    DrawPrimitive,     // arg 0 type, 1 first vertex, 2 primitives
    DrawIndexedPrimitive,  // arg 0 type, 1 base vertex, 2 minimum index, 3 vertices, 4 first index, 5 primitives
    SetRenderTarget,   // arg 0 index; object 0
    SetDepthStencilSurface,  // object 0
    SetViewport,       // arg 0-3 x, y, width, height; 4, 5 minimum and maximum z (float bits)
    SetScissorRect,    // arg 0-3 left, top, right, bottom
    SetRenderState,    // arg 0 state, 1 value
    SetSamplerState,   // arg 0 sampler, 1 type, 2 value
    SetTexture,        // arg 0 stage; object 0
    SetStreamSource,   // arg 0 stream, 1 offset, 2 stride; object 0
    SetStreamSourceFreq,  // arg 0 stream, 1 setting
    SetIndices,        // object 0
    SetVertexDeclaration,  // object 0
    SetVertexShader,   // object 0
    SetPixelShader,    // object 0
    SetVertexShaderConstantF,  // arg 0 first register, 1 count
    SetVertexShaderConstantI,
    SetVertexShaderConstantB,
    SetPixelShaderConstantF,
    SetPixelShaderConstantI,
    SetPixelShaderConstantB,
    SetGammaRamp,      // arg 0 swap chain, 1 flags
    IssueQuery,        // object 0 query; arg 0 flags
    // Creations: object 0 the new object (0 when it failed); arguments as the call's.
    CreateTexture,     // arg 0 width, 1 height, 2 levels, 3 usage, 4 format, 5 pool
    CreateVolumeTexture,  // arg 0 width, 1 height, 2 depth, 3 levels, 4 usage, 5 format, 6 pool
    CreateCubeTexture,    // arg 0 edge, 1 levels, 2 usage, 3 format, 4 pool
    CreateVertexBuffer,   // arg 0 length, 1 usage, 2 FVF, 3 pool
    CreateIndexBuffer,    // arg 0 length, 1 usage, 2 format, 3 pool
    CreateRenderTarget,   // arg 0 width, 1 height, 2 format, 3 samples, 4 quality, 5 lockable
    CreateDepthStencilSurface,  // arg 0 width, 1 height, 2 format, 3 samples, 4 quality, 5 discard
    CreateOffscreenPlainSurface,  // arg 0 width, 1 height, 2 format, 3 pool
    CreateAdditionalSwapChain,    // arg 0, 1 back-buffer size
    CreateVertexDeclaration,      // arg 0 element count
    CreateVertexShader,
    CreatePixelShader,
    CreateQuery,       // arg 0 type
    Count,
};

const char* callName(Call call);

// Sampler slots: 0-15 the pixel samplers, 16 the displacement-map sampler
// (256), 17-20 the vertex samplers (257-260).
constexpr unsigned SAMPLER_SLOTS = 21;
constexpr unsigned SAMPLER_STATES = 14;  // D3DSAMPLERSTATETYPE 1-13, slot 0 unused
constexpr unsigned RENDER_STATES = 210;  // D3DRENDERSTATETYPE values up to 209
constexpr unsigned STREAMS = 16;
constexpr unsigned RENDER_TARGETS = 4;
constexpr unsigned VERTEX_FLOAT_CONSTANTS = 256;
constexpr unsigned PIXEL_FLOAT_CONSTANTS = 224;
constexpr unsigned INT_CONSTANTS = 16;
constexpr unsigned BOOL_CONSTANTS = 16;

// The slot of a sampler number, or -1 for a number that names none.
int samplerSlot(DWORD sampler);

using RenderStateTable = std::array<DWORD, RENDER_STATES>;
using SamplerStateTable = std::array<std::array<DWORD, SAMPLER_STATES>, SAMPLER_SLOTS>;

// One shader stage's constant registers; the pixel stage uses the first 224
// float registers.
struct ShaderConstants {
    float f[VERTEX_FLOAT_CONSTANTS][4] = {};
    INT i[INT_CONSTANTS][4] = {};
    BOOL b[BOOL_CONSTANTS] = {};
};

struct StreamBinding {
    std::uint64_t buffer = 0;
    UINT offset = 0;
    UINT stride = 0;
    UINT frequency = 1;
};

// The state bound at a draw or clear.
struct DrawState {
    std::uint64_t renderTarget[RENDER_TARGETS] = {};
    std::uint64_t depthStencil = 0;
    D3DVIEWPORT9 viewport{};
    RECT scissor{};
    std::uint64_t texture[SAMPLER_SLOTS] = {};
    StreamBinding stream[STREAMS];
    std::uint64_t indices = 0;
    std::uint64_t declaration = 0;
    std::uint64_t vertexShader = 0;
    std::uint64_t pixelShader = 0;
    std::shared_ptr<const RenderStateTable> renderStates;
    std::shared_ptr<const SamplerStateTable> samplerStates;
    std::shared_ptr<const ShaderConstants> vertexConstants;
    std::shared_ptr<const ShaderConstants> pixelConstants;

    DWORD renderState(D3DRENDERSTATETYPE state) const;
    // 0 for a sampler number that names no sampler.
    DWORD samplerState(DWORD sampler, D3DSAMPLERSTATETYPE type) const;
    std::uint64_t textureAt(DWORD sampler) const;
};

struct LoggedCall {
    Call call = Call::Count;
    HRESULT result = D3D_OK;
    std::array<std::uint32_t, 9> arg{};
    std::array<std::uint64_t, 2> object{};
    std::shared_ptr<const DrawState> state;  // draws and clears
};

struct Frame {
    std::vector<LoggedCall> calls;
    // Calls not kept because the frame reached its limit.
    std::uint32_t dropped = 0;
};

}  // namespace d3d9
