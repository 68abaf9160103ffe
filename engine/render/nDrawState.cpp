#include "engine/render/nDrawState.h"

#include <cmath>

KZ_DTI_DEFINE_NAMED(nDraw::RasterizerState, "nDraw::RasterizerState", nDraw::Resource, 0, 0, true);
KZ_DTI_DEFINE_NAMED(nDraw::DepthStencilState, "nDraw::DepthStencilState", nDraw::Resource, 0, 0, true);
KZ_DTI_DEFINE_NAMED(nDraw::BlendState, "nDraw::BlendState", nDraw::Resource, 0, 0, true);
KZ_DTI_DEFINE_NAMED(nDraw::SamplerState, "nDraw::SamplerState", nDraw::Resource, 0, 0, true);

namespace nDraw {

namespace {

// Direct3D 9 texture filters.
constexpr u32 kPoint = 1, kLinear = 2, kAnisotropic = 3;
// Minification, magnification, mip by filter code modulo 9.
constexpr u8 kFilters[9][3] = {
    {kPoint, kPoint, kPoint},   {kPoint, kPoint, kLinear},   {kPoint, kLinear, kPoint},
    {kPoint, kLinear, kLinear}, {kLinear, kPoint, kPoint},   {kLinear, kPoint, kLinear},
    {kLinear, kLinear, kPoint}, {kLinear, kLinear, kLinear}, {kAnisotropic, kLinear, kLinear},
};

// A float cut toward zero into [lo, hi]; NaN gives lo.
s32 truncated(f32 value, s32 lo, s32 hi) {
    if (!(value >= static_cast<f32>(lo))) return lo;
    if (value >= static_cast<f32>(hi)) return hi;
    return static_cast<s32>(value);
}

u32 bitsOf(f32 value) {
    u32 bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

}  // namespace

u32 StateCodes::blendFactor(u32 code) {
    if (code <= 10) return code + 1;
    if (code == 11) return 14;  // BLENDFACTOR
    if (code == 12) return 15;  // INVBLENDFACTOR
    if (code <= 16) return 1;   // ZERO
    return 0;
}

RasterizerState::RasterizerState(const Desc& desc) : mDesc(desc) {
    const u32 fill = StateCodes::fill(desc.flags & 7);
    const u32 cull = StateCodes::cull((desc.flags >> 3) & 7);
    const bool inverted = (desc.flags & 0x40) != 0;
    const u32 swapped = cull == 2 ? 3 : cull == 3 ? 2 : cull;
    const u32 switches = ((desc.flags >> 7) & 0xF) << 16;
    const f32 bias = static_cast<f32>(desc.depthBias) * (1.0f / 16777216.0f);
    mNormal = DeviceForm{fill | (inverted ? swapped : cull) << 8 | switches, bias, desc.slopeScaledDepthBias};
    mMirrored = DeviceForm{fill | (inverted ? cull : swapped) << 8 | switches, bias, desc.slopeScaledDepthBias};
    computeCRC(&mMirrored, sizeof(mMirrored));
}

RasterizerState::~RasterizerState() = default;

DepthStencilState::DepthStencilState(const Desc& desc) : mDesc(desc) {
    const u32 w0 = desc.word0, w1 = desc.word1;
    const u32 frontFail = (w0 >> 23) & 0xF, frontDepthFail = (w0 >> 27) & 0xF;
    const u32 frontPass = w1 & 0xF, frontFunc = (w1 >> 4) & 0xF;
    const u32 backFail = (w1 >> 8) & 0xF, backDepthFail = (w1 >> 12) & 0xF;
    const u32 backPass = (w1 >> 16) & 0xF, backFunc = (w1 >> 20) & 0xF;
    const bool twoSided =
        backFail != frontFail || backDepthFail != frontDepthFail || backPass != frontPass || backFunc != frontFunc;
    u32 a = (w0 & 1) | (w0 & 2) | (StateCodes::comparison((w0 >> 2) & 0xF) << 2) | (w0 & 0x40);
    a |= (twoSided ? 0x80u : 0u) | (((w0 >> 7) & 0xFF) << 8) | (((w0 >> 15) & 0xFF) << 16);
    a |= (StateCodes::stencilOp(frontFail) << 24) | (StateCodes::stencilOp(frontPass) << 28);
    u32 b = StateCodes::stencilOp(frontDepthFail) | (StateCodes::comparison(frontFunc) << 4);
    b |= (StateCodes::stencilOp(backFail) << 8) | (StateCodes::stencilOp(backPass) << 12);
    b |= (StateCodes::stencilOp(backDepthFail) << 16) | (StateCodes::comparison(backFunc) << 20);
    mDevice[0] = a;
    mDevice[1] = b;
    computeCRC(mDevice, sizeof(mDevice));
}

DepthStencilState::~DepthStencilState() = default;

BlendState::BlendState(const Desc& desc) : mDesc(desc) {
    const u32 w0 = desc.word0, w1 = desc.word1;
    u32 a = (w0 >> 1) & 1;
    a |= StateCodes::blendFactor((w0 >> 9) & 0xFF) << 1;
    a |= StateCodes::blendFactor((w0 >> 17) & 0xFF) << 6;
    a |= StateCodes::blendOp((w0 >> 25) & 0x7F) << 11;
    a |= StateCodes::blendFactor(w1 & 0xFF) << 14;
    a |= StateCodes::blendFactor((w1 >> 8) & 0xFF) << 19;
    a |= StateCodes::blendOp((w1 >> 16) & 0x7F) << 24;
    a |= static_cast<u32>(desc.writeMask[0] & 0xF) << 27;
    mDevice[0] = a;
    mDevice[1] = (desc.writeMask[1] & 0xFu) | (desc.writeMask[2] & 0xFu) << 4 | (desc.writeMask[3] & 0xFu) << 8;
    computeCRC(mDevice, sizeof(mDevice));
}

BlendState::~BlendState() = default;

SamplerState::SamplerState(const Desc& desc) : mDesc(desc) {
    const u32 w0 = desc.word0;
    u32 a = StateCodes::address((w0 >> 8) & 7) | StateCodes::address((w0 >> 11) & 7) << 3 |
            StateCodes::address((w0 >> 14) & 7) << 6;
    const u32 filter = w0 & 0xFF;
    if (filter < 18) {
        const u8* f = kFilters[filter % 9];
        a |= static_cast<u32>(f[1]) << 9 | static_cast<u32>(f[0]) << 13 | static_cast<u32>(f[2]) << 17;
    }
    a |= ((w0 >> 17) & 0x1F) << 21;
    a |= static_cast<u32>(truncated(desc.maxMipLevel, 0, 15)) << 26;
    u32 border = 0;
    constexpr u32 kShift[4] = {16, 8, 0, 24};  // red, green, blue, alpha into 0xAARRGGBB
    for (u32 c = 0; c < 4; ++c) {
        const u32 channel = static_cast<u32>(truncated(desc.borderColor[c] * 255.0f, -0x7FFFFF, 0x7FFFFF)) & 0xFF;
        border |= channel << kShift[c];
    }
    mDevice[0] = a;
    mDevice[1] = border;
    mDevice[2] = bitsOf(desc.mipLODBias);
    computeCRC(mDevice, sizeof(mDevice));
}

SamplerState::~SamplerState() = default;

}  // namespace nDraw
