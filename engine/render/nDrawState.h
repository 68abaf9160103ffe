#pragma once
// The four immutable pipeline state objects: rasterizer, depth-stencil, blend
// and sampler state. Each is built once from its small packed description
// (from the shader description or from code), translated at construction into
// the values Direct3D 9 render and sampler states take (its device form), and
// identified by the CRC of that device form: two objects with equal CRCs set
// the device alike.
#include <cstring>

#include "engine/render/nDrawResource.h"

namespace nDraw {

// A description read from memory that may not be aligned for it (a file image).
template <class Desc>
Desc readDesc(const void* data) {
    Desc desc;
    std::memcpy(&desc, data, sizeof(Desc));
    return desc;
}

// Translation of description codes into Direct3D 9 values; a code outside
// its table gives 0 (no valid description holds one).
struct StateCodes {
    static u32 comparison(u32 code) { return code < 8 ? code + 1 : 0; }
    static u32 stencilOp(u32 code) { return code < 8 ? code + 1 : 0; }
    static u32 blendFactor(u32 code);
    static u32 blendOp(u32 code) { return code < 5 ? code + 1 : 0; }
    static u32 address(u32 code) { return code < 5 ? code + 1 : 0; }
    static u32 fill(u32 code) { return code == 0 ? 2 : code == 1 ? 3 : 0; }
    static u32 cull(u32 code) { return code < 3 ? code + 1 : 0; }
};

class RasterizerState : public Resource {
    KZ_DTI_DECLARE(RasterizerState)
public:
    struct Desc {
        u32 flags;  // bits 0-2 fill, 3-5 cull, 6 inverted winding, 7-10 switches
        s32 depthBias;  // units of 2^-24
        u32 unused;
        f32 slopeScaledDepthBias;
    };
    struct DeviceForm {
        u32 word;  // byte 0 fill, byte 1 cull, bits 16-19 the switches
        f32 depthBias;
        f32 slopeScaledDepthBias;
        u32 fill() const { return word & 0xFF; }
        u32 cull() const { return (word >> 8) & 0xFF; }
        u32 switches() const { return (word >> 16) & 0xF; }
    };

    RasterizerState() : RasterizerState(Desc{}) {}
    explicit RasterizerState(const Desc& desc);
    explicit RasterizerState(const void* desc) : RasterizerState(readDesc<Desc>(desc)) {}
    ~RasterizerState() override;

    const Desc& getDesc() const { return mDesc; }
    const DeviceForm& getNormal() const { return mNormal; }
    // The form used while the draw context mirrors culling.
    const DeviceForm& getMirrored() const { return mMirrored; }

private:
    Desc mDesc;
    DeviceForm mNormal;
    DeviceForm mMirrored;
};

class DepthStencilState : public Resource {
    KZ_DTI_DECLARE(DepthStencilState)
public:
    struct Desc {
        u32 word0;
        u32 word1;
    };

    DepthStencilState() : DepthStencilState(Desc{}) {}
    explicit DepthStencilState(const Desc& desc);
    explicit DepthStencilState(const void* desc) : DepthStencilState(readDesc<Desc>(desc)) {}
    ~DepthStencilState() override;

    const Desc& getDesc() const { return mDesc; }
    // A: bit 0 depth test, 1 depth write, 2-5 comparison, 6 stencil, 7 two-
    // sided, 8-15 read mask, 16-23 write mask, 24-27 front fail, 28-31 front
    // pass. B: 0-3 front depth-fail, 4-7 front comparison, 8-11 back fail,
    // 12-15 back pass, 16-19 back depth-fail, 20-23 back comparison.
    u32 getWordA() const { return mDevice[0]; }
    u32 getWordB() const { return mDevice[1]; }
    bool isTwoSided() const { return (mDevice[0] & 0x80) != 0; }

private:
    Desc mDesc;
    u32 mDevice[2];
};

class BlendState : public Resource {
    KZ_DTI_DECLARE(BlendState)
public:
    struct Desc {
        u32 word0;
        u32 word1;
        u8 writeMask[4];
        u32 unused;
    };

    BlendState() : BlendState(Desc{}) {}
    explicit BlendState(const Desc& desc);
    explicit BlendState(const void* desc) : BlendState(readDesc<Desc>(desc)) {}
    ~BlendState() override;

    const Desc& getDesc() const { return mDesc; }
    // A: bit 0 blending, 1-5 source colour, 6-10 destination colour, 11-13
    // colour operation, 14-18 source alpha, 19-23 destination alpha, 24-26
    // alpha operation, 27-30 write mask of target 0. B: masks of targets 1-3.
    u32 getWordA() const { return mDevice[0]; }
    u32 getWordB() const { return mDevice[1]; }

private:
    Desc mDesc;
    u32 mDevice[2];
};

class SamplerState : public Resource {
    KZ_DTI_DECLARE(SamplerState)
public:
    struct Desc {
        u32 word0;  // bits 0-7 filter, 8-10 / 11-13 / 14-16 address U V W, 17-21 anisotropy
        f32 mipLODBias;
        f32 maxMipLevel;
        u32 unused;
        f32 borderColor[4];
    };

    SamplerState() : SamplerState(Desc{}) {}
    explicit SamplerState(const Desc& desc);
    explicit SamplerState(const void* desc) : SamplerState(readDesc<Desc>(desc)) {}
    ~SamplerState() override;

    const Desc& getDesc() const { return mDesc; }
    // A: bits 0-2 / 3-5 / 6-8 address U V W, 9-12 magnification, 13-16
    // minification, 17-20 mip filter, 21-25 anisotropy, 26-29 maximum mip
    // level. B: border colour 0xAARRGGBB. C: mip level bias (float bits).
    u32 getWordA() const { return mDevice[0]; }
    u32 getBorder() const { return mDevice[1]; }
    u32 getWordC() const { return mDevice[2]; }
    u32 getMinFilter() const { return (mDevice[0] >> 13) & 0xF; }
    u32 getMagFilter() const { return (mDevice[0] >> 9) & 0xF; }
    u32 getMipFilter() const { return (mDevice[0] >> 17) & 0xF; }

private:
    Desc mDesc;
    u32 mDevice[3];
};

static_assert(sizeof(RasterizerState::Desc) == 16 && sizeof(RasterizerState::DeviceForm) == 12);
static_assert(sizeof(DepthStencilState::Desc) == 8 && sizeof(BlendState::Desc) == 16);
static_assert(sizeof(SamplerState::Desc) == 32);

}  // namespace nDraw
