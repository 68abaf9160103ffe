#pragma once
// A shader description with the objects materials name (the material block,
// the base texture, the extra block, states, a technique, choices and an
// animated block) and a writer of material files, for the material tests.
#include <bit>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/KzCrc.h"
#include "engine/render/rShader2.h"
#include "tests/engine/render/ShaderTestSupport.h"

namespace materialtest {

using mfx::u32;
using mfx::u8;

// Object indices of the description.
enum : u32 {
    MATERIAL_BLOCK = 1,
    BASE_TEXTURE = 2,
    BLEND = 3,
    DEPTH_STENCIL = 4,
    RASTERIZER = 5,
    SAMPLER = 6,
    TECHNIQUE = 7,
    ANIM_BLOCK = 8,
    CHOICE = 9,
    SLOT = 10,
    EXTRA_BLOCK = 11,
    TEXTURE = 12,
    SAMPLER_B = 13,
    // The draw-mode groups and the view's lighting.
    ENVIRONMENT = 14,
    MODE_FALLBACK = 15,
    MODE_20 = 16,
    MODE_1000 = 17,
    MODE_208 = 18,
    MODE_104 = 19,
    LIGHT_LIT = 20,
    LIGHT_104 = 21,
    STENCIL_MASK = 22,
    // The standard materials' deferred lighting.
    ACCUMULATION0 = 23,
    ACCUMULATION1 = 24,
    DEFERRED_SWITCH = 25,
    DEFERRED_LIT = 26,
    DEFERRED_GBUFFER = 27,
    DEFERRED_GBUFFER_TRANS = 28,
    DEFERRED_ROW = 29,
    LIGHT_MASK = 30,
    // Subsurface scattering.
    SSS_BLOCK = 31,
    SSS_IRRADIANCE = 32,  // six textures
    SSS_SAMPLER_SLOT = 38,  // six sampler slots
    SSS_SAMPLER = 44,
    SSS_BLUR_SOURCE = 45,
    SSS_LIGHT_MASK_BLOCK = 46,
    OBJECT_NUM = 47,
};
constexpr u32 kVersion = 0x1234;

inline const std::vector<std::string>& names() {
    static const std::vector<std::string> n = [] {
        std::vector<std::string> v(OBJECT_NUM);
        v[MATERIAL_BLOCK] = shadertest::nameWithHalf("CBMaterial", 0x6C8011F4u >> 12);
        v[BASE_TEXTURE] = shadertest::nameWithHalf("TBase", 0xCD06F345u >> 12);
        v[BLEND] = "BSOpaque";
        v[DEPTH_STENCIL] = "DSSDefault";
        v[RASTERIZER] = "RSDefault";
        v[SAMPLER] = "SSLinear";
        v[TECHNIQUE] = "TMaterial";
        v[ANIM_BLOCK] = "CBAnim";
        v[CHOICE] = "FChoice";
        v[SLOT] = "FSlot";
        v[EXTRA_BLOCK] = shadertest::nameWithHalf("CBExtra", 0x7B2C2155u >> 12);
        v[TEXTURE] = "TAlbedo";
        v[SAMPLER_B] = "SSPoint";
        // Names whose CRC halves are those of the fixed ids the materials
        // look up (see fixedIdsMatch).
        v[ENVIRONMENT] = "TEnvironment715859";
        v[MODE_FALLBACK] = "FModeFallback333199";
        v[MODE_20] = "TModeVelocity80557";
        v[MODE_1000] = "TModeStencil2846283";
        v[MODE_208] = "TModeDepth268853";
        v[MODE_104] = "TModeShadow398002";
        v[LIGHT_LIT] = "TLightLit2083929";
        v[LIGHT_104] = "TLightShadow3174907";
        v[STENCIL_MASK] = "CBStencilRangeMask";
        v[ACCUMULATION0] = "TLightAccumulation0";
        v[ACCUMULATION1] = "TLightAccumulation1";
        v[DEFERRED_SWITCH] = "FDeferredLighting";
        v[DEFERRED_LIT] = "FDeferredLightingOn";
        v[DEFERRED_GBUFFER] = "FDeferredLightingGBuffer";
        v[DEFERRED_GBUFFER_TRANS] = "FDeferredLightingGBufferTrans";
        v[DEFERRED_ROW] = "CBDeferredLightingRow";
        v[LIGHT_MASK] = "TLightMask";
        v[SSS_BLOCK] = "CBSSS1151562";
        for (u32 i = 0; i < 6; ++i) {
            v[SSS_IRRADIANCE + i] = "TSSSIrradiance" + std::to_string(i);
            v[SSS_SAMPLER_SLOT + i] = "SSSSIrradiance" + std::to_string(i);
        }
        v[SSS_SAMPLER] = "SSSSSLinearClamp";
        v[SSS_BLUR_SOURCE] = "TSSSBlurSource";
        v[SSS_LIGHT_MASK_BLOCK] = "CBSSSLightMask";
        return v;
    }();
    return n;
}

// The id of object `index` (its CRC half with a stale index: files never
// rely on the index half).
inline u32 fileId(u32 index) { return mfx::crcHalf(names()[index]) << 12 | 0xFFF; }
inline u32 id(u32 index) { return mfx::crcHalf(names()[index]) << 12 | index; }

inline u32 bits(float f) { return std::bit_cast<u32>(f); }

// The fixed ids the named objects stand for.
inline bool fixedIdsMatch() {
    const std::pair<u32, u32> fixed[] = {{ENVIRONMENT, 0x49D9B6D8}, {MODE_FALLBACK, 0x53E9BA5D}, {MODE_20, 0x76B01A60},
                                         {MODE_1000, 0x90AF1A62},   {MODE_208, 0x17E15A71},      {MODE_104, 0x66F2AA63},
                                         {LIGHT_LIT, 0x62F3B5A6},   {LIGHT_104, 0xDA122727},     {SSS_BLOCK, 0x97D3127B}};
    for (const auto& [index, fixedId] : fixed)
        if (mfx::crcHalf(names()[index]) != fixedId >> 12) return false;
    return true;
}

inline std::vector<u8> description() {
    mfx::Builder b(OBJECT_NUM, kVersion);
    const auto& n = names();
    auto buffer = [&](u32 index, std::vector<u32> defaults) {
        const u32 words = static_cast<u32>(defaults.size());
        b.object(index, n[index], rShader2::KIND_CONSTANT_BUFFER,
                 mfx::Builder::bytes({words, 0, 0, b.words(defaults)}));
    };
    std::vector<u32> block(16, 0);
    for (u32 i = 0; i < 4; ++i) block[i] = bits(1.0f);
    buffer(MATERIAL_BLOCK, block);
    buffer(ANIM_BLOCK, std::vector<u32>(8, 0));
    buffer(EXTRA_BLOCK, std::vector<u32>(8, 0));
    buffer(STENCIL_MASK, std::vector<u32>(4, 0));
    buffer(DEFERRED_ROW, std::vector<u32>(4, 0));
    buffer(SSS_BLOCK, std::vector<u32>(8, 0));
    buffer(SSS_LIGHT_MASK_BLOCK, std::vector<u32>(16, 0));
    const std::vector<u8> state(32, 0);
    b.object(BASE_TEXTURE, n[BASE_TEXTURE], rShader2::KIND_OPTION, {});
    b.object(TEXTURE, n[TEXTURE], rShader2::KIND_OPTION, {});
    b.object(BLEND, n[BLEND], rShader2::KIND_BLEND, state);
    b.object(DEPTH_STENCIL, n[DEPTH_STENCIL], rShader2::KIND_DEPTH_STENCIL, state);
    b.object(RASTERIZER, n[RASTERIZER], rShader2::KIND_RASTERIZER, state);
    b.object(SAMPLER, n[SAMPLER], rShader2::KIND_SAMPLER, state);
    b.object(SAMPLER_B, n[SAMPLER_B], rShader2::KIND_SAMPLER, state);
    std::vector<u32> technique = {4, 0, 0, 0, 0, 0, 0, 0};
    technique.resize(8 + 4 * 10, 0);
    b.object(TECHNIQUE, n[TECHNIQUE], rShader2::KIND_TECHNIQUE, mfx::Builder::bytes(technique));
    b.object(CHOICE, n[CHOICE], rShader2::KIND_FUNCTION, mfx::Builder::bytes(std::vector<u32>(15, 0)));
    b.object(SLOT, n[SLOT], rShader2::KIND_FUNCTION, mfx::Builder::bytes(std::vector<u32>(15, 0)));
    for (u32 i : {MODE_20, MODE_1000, MODE_208, MODE_104, LIGHT_LIT, LIGHT_104})
        b.object(i, n[i], rShader2::KIND_TECHNIQUE, mfx::Builder::bytes(technique));
    for (u32 i : {MODE_FALLBACK, DEFERRED_SWITCH, DEFERRED_LIT, DEFERRED_GBUFFER, DEFERRED_GBUFFER_TRANS})
        b.object(i, n[i], rShader2::KIND_FUNCTION, mfx::Builder::bytes(std::vector<u32>(15, 0)));
    for (u32 i : {ENVIRONMENT, ACCUMULATION0, ACCUMULATION1, LIGHT_MASK, SSS_BLUR_SOURCE})
        b.object(i, n[i], rShader2::KIND_OPTION, {});
    for (u32 i = 0; i < 6; ++i) {
        b.object(SSS_IRRADIANCE + i, n[SSS_IRRADIANCE + i], rShader2::KIND_OPTION, {});
        b.object(SSS_SAMPLER_SLOT + i, n[SSS_SAMPLER_SLOT + i], rShader2::KIND_SAMPLER, state);
    }
    b.object(SSS_SAMPLER, n[SSS_SAMPLER], rShader2::KIND_SAMPLER, state);
    return b.finish();
}

// ---- material files ----

struct Param {
    u32 w0, w1, w2;
    std::vector<u32> block;  // kind 1: the value block, placed after the entries
};

struct MaterialRecord {
    u32 classId = 0;
    std::string name;
    u32 blend = fileId(BLEND), depthStencil = fileId(DEPTH_STENCIL), rasterizer = fileId(RASTERIZER);
    u32 countHigh = 0;  // count word bits above the entry count
    u32 countOverride = 0xFFFFFFFF;
    u32 state = 0;
    float color[4] = {0, 0, 0, 1};
    std::vector<Param> params;
    std::vector<u32> animation;  // words, offsets relative to the block
};

struct TextureRecord {
    u32 classId = 0;
    std::string path;
    std::vector<u32> curve;  // up to 8 words, then the key halves
    std::vector<mfx::u16> keys;
};

struct MrlFile {
    u32 version = 32;
    u32 shaderVersion = kVersion;
    std::vector<TextureRecord> textures;
    std::vector<MaterialRecord> materials;

    std::vector<u8> build() const {
        std::vector<u8> out(28, 0);
        auto put = [&](size_t at, u32 v) { std::memcpy(out.data() + at, &v, 4); };
        auto append = [&](const std::vector<u32>& w) {
            const u32 at = static_cast<u32>(out.size());
            out.resize(out.size() + 4 * w.size());
            if (!w.empty()) std::memcpy(out.data() + at, w.data(), 4 * w.size());
            return at;
        };
        put(0, 0x004C524D);
        put(4, version);
        put(8, static_cast<u32>(materials.size()));
        put(12, static_cast<u32>(textures.size()));
        put(16, shaderVersion);
        const u32 textureAt = static_cast<u32>(out.size());
        out.resize(out.size() + 76 * textures.size(), 0);
        for (size_t i = 0; i < textures.size(); ++i) {
            u8* r = out.data() + textureAt + 76 * i;
            std::memcpy(r, &textures[i].classId, 4);
            if (textures[i].classId) {
                std::memcpy(r + 12, textures[i].path.c_str(), std::min<size_t>(64, textures[i].path.size() + 1));
            } else {
                for (size_t k = 0; k < textures[i].curve.size() && k < 8; ++k)
                    std::memcpy(r + 12 + 4 * k, &textures[i].curve[k], 4);
                for (size_t k = 0; k < textures[i].keys.size() && k < 16; ++k)
                    std::memcpy(r + 12 + 32 + 2 * k, &textures[i].keys[k], 2);
            }
        }
        put(20, textures.empty() ? 0 : textureAt);
        const u32 materialAt = static_cast<u32>(out.size());
        out.resize(out.size() + 60 * materials.size(), 0);
        put(24, materials.empty() ? 0 : materialAt);
        for (size_t i = 0; i < materials.size(); ++i) {
            const MaterialRecord& m = materials[i];
            // The parameter list: entries, then the value blocks.
            std::vector<u32> list;
            std::vector<u32> blocks;
            const u32 entryBytes = static_cast<u32>(12 * m.params.size());
            for (const Param& p : m.params) {
                u32 w1 = p.w1;
                if ((p.w0 & 0xF) == 1) {
                    w1 = entryBytes + 4 * static_cast<u32>(blocks.size());
                    blocks.insert(blocks.end(), p.block.begin(), p.block.end());
                }
                list.insert(list.end(), {p.w0, w1, p.w2});
            }
            list.insert(list.end(), blocks.begin(), blocks.end());
            const u32 listAt = list.empty() ? 0 : append(list);
            const u32 animationAt = m.animation.empty() ? 0 : append(m.animation);
            const size_t r = materialAt + 60 * i;
            const u32 count = m.countOverride != 0xFFFFFFFF ? m.countOverride : static_cast<u32>(m.params.size());
            put(r + 0, m.classId);
            put(r + 4, crc32Text(m.name.c_str(), 0xFFFFFFFFu));
            put(r + 8, 4 * static_cast<u32>(list.size()));
            put(r + 12, m.blend);
            put(r + 16, m.depthStencil);
            put(r + 20, m.rasterizer);
            put(r + 24, count | m.countHigh);
            put(r + 28, m.state);
            for (u32 c = 0; c < 4; ++c) put(r + 32 + 4 * c, bits(m.color[c]));
            put(r + 52, listAt);
            put(r + 56, animationAt);
        }
        return out;
    }
};

// An animation block of one track: its blocks given as words (offsets are
// filled in).
inline std::vector<u32> animationBlock(u32 length, u32 trackFlags, const std::string& name,
                                       const std::vector<std::vector<u32>>& blocks, std::vector<u32> buffers = {}) {
    std::vector<u32> w = {1, 8};
    const u32 track = 8;
    w.resize(2 + 4 + blocks.size(), 0);
    w[2 + 0] = length;
    w[2 + 1] = trackFlags | static_cast<u32>(blocks.size()) << 2 | static_cast<u32>(buffers.size()) << 18;
    w[2 + 3] = crc32Text(name.c_str(), 0xFFFFFFFFu);
    (void)track;
    const u32 bufferAt = 4 * static_cast<u32>(w.size());
    w[2 + 2] = buffers.empty() ? 0 : bufferAt;
    w.insert(w.end(), buffers.begin(), buffers.end());
    for (size_t b = 0; b < blocks.size(); ++b) {
        w[2 + 4 + b] = 4 * static_cast<u32>(w.size());
        w.insert(w.end(), blocks[b].begin(), blocks[b].end());
    }
    return w;
}

}  // namespace materialtest
