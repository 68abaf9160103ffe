#include "platform/d3d9/CallLog.h"

const char* d3d9::callName(Call call) {
    static const char* const kNames[] = {
        "BeginScene",
        "EndScene",
        "Present",
        "SwapChainPresent",
        "Reset",
        "Clear",
        "StretchRect",
        "GetRenderTargetData",
        "DrawPrimitive",
        "DrawIndexedPrimitive",
        "SetRenderTarget",
        "SetDepthStencilSurface",
        "SetViewport",
        "SetScissorRect",
        "SetRenderState",
        "SetSamplerState",
        "SetTexture",
        "SetStreamSource",
        "SetStreamSourceFreq",
        "SetIndices",
        "SetVertexDeclaration",
        "SetVertexShader",
        "SetPixelShader",
        "SetVertexShaderConstantF",
        "SetVertexShaderConstantI",
        "SetVertexShaderConstantB",
        "SetPixelShaderConstantF",
        "SetPixelShaderConstantI",
        "SetPixelShaderConstantB",
        "SetGammaRamp",
        "IssueQuery",
        "CreateTexture",
        "CreateVolumeTexture",
        "CreateCubeTexture",
        "CreateVertexBuffer",
        "CreateIndexBuffer",
        "CreateRenderTarget",
        "CreateDepthStencilSurface",
        "CreateOffscreenPlainSurface",
        "CreateAdditionalSwapChain",
        "CreateVertexDeclaration",
        "CreateVertexShader",
        "CreatePixelShader",
        "CreateQuery",
    };
    static_assert(sizeof(kNames) / sizeof(kNames[0]) == static_cast<std::size_t>(Call::Count));
    const auto i = static_cast<std::size_t>(call);
    return i < static_cast<std::size_t>(Call::Count) ? kNames[i] : "?";
}

int d3d9::samplerSlot(DWORD sampler) {
    if (sampler < 16) return static_cast<int>(sampler);
    if (sampler >= D3DDMAPSAMPLER && sampler <= D3DVERTEXTEXTURESAMPLER3) return static_cast<int>(16 + sampler - D3DDMAPSAMPLER);
    return -1;
}

DWORD d3d9::DrawState::renderState(D3DRENDERSTATETYPE state) const {
    return renderStates && state < RENDER_STATES ? (*renderStates)[state] : 0;
}

DWORD d3d9::DrawState::samplerState(DWORD sampler, D3DSAMPLERSTATETYPE type) const {
    const int slot = samplerSlot(sampler);
    if (slot < 0 || !samplerStates || type >= SAMPLER_STATES) return 0;
    return (*samplerStates)[static_cast<std::size_t>(slot)][type];
}

std::uint64_t d3d9::DrawState::textureAt(DWORD sampler) const {
    const int slot = samplerSlot(sampler);
    return slot < 0 ? 0 : texture[slot];
}
