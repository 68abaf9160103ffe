#pragma once
// The engine's shader description (nativePC\system\shader\ShaderPackage.mfx):
// an object of the right kind at every index and id the engine names, with
// names whose CRC halves give the fixed ids. Built by gen_shader during the
// build and by tests.
#include <cstdio>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/gen_shader/MfxBuilder.h"

namespace mfx {

// The version word that shader packages and material files must match.
constexpr u32 SHADER_VERSION = 1;
constexpr u32 PACKAGE_OBJECT_NUM = 2700;

// A CRC-32 step table (reflected polynomial 0xEDB88320).
inline const u32* crcTable() {
    static u32 table[256];
    static bool built = false;
    if (!built) {
        for (u32 i = 0; i < 256; ++i) {
            u32 c = i;
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
            table[i] = c;
        }
        built = true;
    }
    return table;
}

// `prefix` and four or five letters or digits, with the given CRC half.
inline std::string nameForHalf(const std::string& prefix, u32 half) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const u32 n = sizeof(kAlphabet) - 1;
    const u32* t = crcTable();
    u32 base = 0xFFFFFFFFu;
    for (unsigned char c : prefix) base = (base >> 8) ^ t[(base ^ c) & 0xFF];
    auto step = [t](u32 crc, char c) { return (crc >> 8) ^ t[(crc ^ static_cast<unsigned char>(c)) & 0xFF]; };
    for (u32 a = 0; a < n; ++a) {
        const u32 ca = step(base, kAlphabet[a]);
        for (u32 b = 0; b < n; ++b) {
            const u32 cb = step(ca, kAlphabet[b]);
            for (u32 c = 0; c < n; ++c) {
                const u32 cc = step(cb, kAlphabet[c]);
                for (u32 d = 0; d < n; ++d) {
                    const u32 cd = step(cc, kAlphabet[d]);
                    if ((cd & 0xFFFFF) == half)
                        return prefix + kAlphabet[a] + kAlphabet[b] + kAlphabet[c] + kAlphabet[d];
                    for (u32 e = 0; e < n; ++e) {
                        if ((step(cd, kAlphabet[e]) & 0xFFFFF) == half)
                            return prefix + kAlphabet[a] + kAlphabet[b] + kAlphabet[c] + kAlphabet[d] + kAlphabet[e];
                    }
                }
            }
        }
    }
    throw std::runtime_error("no name for CRC half");
}

namespace package {

enum Kind : u32 {
    CONSTANT_BUFFER = 0,
    OPTION = 1,
    FUNCTION = 2,
    SAMPLER = 3,
    BLEND = 4,
    DEPTH_STENCIL = 5,
    RASTERIZER = 6,
    TECHNIQUE = 7,
    INPUT_LAYOUT = 9,
};

// Input-layout element word: bits 6-10 type, 11-17 components, 18-21 first
// source value, 22-30 byte offset.
constexpr u32 element(u32 type, u32 count, u32 source, u32 offset) {
    return (type & 0x1F) << 6 | (count & 0x7F) << 11 | (source & 0xF) << 18 | (offset & 0x1FF) << 22;
}

// Blend description: blending on/off, colour factors and operation, the
// same for alpha, write masks of targets 0-3.
inline std::vector<u32> blend(bool on, u32 src, u32 dst, u32 mask0, u32 mask1 = 0, u32 mask2 = 0, u32 mask3 = 0) {
    return {(on ? 2u : 0u) | src << 9 | dst << 17, src | dst << 8, mask0 | mask1 << 8 | mask2 << 16 | mask3 << 24, 0};
}

class Package {
public:
    Package() : b(PACKAGE_OBJECT_NUM, SHADER_VERSION) {}

    // The object at a fixed id: its index and the CRC half of its name.
    std::string atId(u32 id, const std::string& prefix) { return claim(id & 0xFFF, nameForHalf(prefix, id >> 12)); }
    std::string at(u32 index, const std::string& name) { return claim(index, name); }

    void constants(u32 index, const std::string& name, u32 words) {
        b.object(index, name, CONSTANT_BUFFER, Builder::bytes({words, 0, 0, b.words(std::vector<u32>(words, 0))}));
    }
    void option(u32 index, const std::string& name) { b.object(index, name, OPTION, {}); }
    void state(u32 index, const std::string& name, u32 kind, const std::vector<u32>& description) {
        b.object(index, name, kind, Builder::bytes(description));
    }
    void function(u32 index, const std::string& name) {
        std::vector<u32> tail(15, 0);
        b.object(index, name, FUNCTION, Builder::bytes(tail));
    }
    void layout(u32 index, const std::string& name, const std::vector<std::pair<std::string, u32>>& elements) {
        std::vector<u32> tail = {static_cast<u32>(elements.size()), 0};
        for (const auto& [semantic, word] : elements) tail.insert(tail.end(), {b.string(semantic), word});
        b.object(index, name, INPUT_LAYOUT, Builder::bytes(tail));
    }
    // Passes of the vertex and pixel function ids; `textures` become each
    // pass's parameter records (texture inputs).
    // `states` is each pass's state word (bits 0-9 blend, 10-19 rasterizer,
    // 20-31 depth-stencil entry; 0 keeps the current one).
    void technique(u32 index, const std::string& name, u32 passes, u32 vertex, u32 pixel,
                   const std::vector<std::string>& textures = {}, u8 flags = 0, u32 states = 0) {
        std::vector<ParamRecord> params;
        for (const std::string& t : textures) params.push_back(ParamRecord{b.string(t), 2u << 19, 5, 0, 0, 0, 0});
        const u32 paramOffset = b.params(params);
        std::vector<u32> tail = {(passes & 0xFFFF) | static_cast<u32>(flags) << 16, 0, 0, 0, 0, 0, 0, 0};
        for (u32 p = 0; p < passes; ++p) {
            const std::vector<u32> pass = {static_cast<u32>(params.size()) << 16, b.string("Pass" + std::to_string(p)),
                                           paramOffset, vertex, pixel, 0, 0, 0, 0, states};
            tail.insert(tail.end(), pass.begin(), pass.end());
        }
        b.object(index, name, TECHNIQUE, Builder::bytes(tail));
    }

    u32 id(u32 index) const { return index | crcHalf(mNames.at(index)) << 12; }
    // The lowest index from `from` on that no object holds yet.
    u32 freeIndex(u32 from) const {
        while (mNames.count(from)) ++from;
        return from;
    }

    std::vector<u8> finish() { return b.finish(); }

private:
    std::string claim(u32 index, const std::string& name) {
        if (index == 0 || index >= PACKAGE_OBJECT_NUM || mNames.count(index)) throw std::runtime_error("index taken");
        if (!mHalves.insert(crcHalf(name)).second) throw std::runtime_error("CRC half taken: " + name);
        mNames[index] = name;
        return name;
    }

    Builder b;
    std::map<u32, std::string> mNames;
    std::set<u32> mHalves;
};

}  // namespace package

// The objects the engine finds by name: the scene's lighting, environment
// and wind blocks and switches, the joint palette, the primitive draws'
// blocks and states and the materials' deferred-lighting, subsurface and
// lookup-texture objects. A switch is a function slot; its variants are
// functions of their own names ("<switch>On" and the like). They take the
// free indices from 1900 on, after every object of a fixed id.
inline void addNamedObjects(package::Package& p) {
    using namespace package;
    u32 next = 1900;
    auto place = [&](const std::string& name) {
        next = p.freeIndex(next);
        return std::pair<u32, std::string>{next, p.at(next, name)};
    };
    auto constants = [&](const std::string& name, u32 words) {
        const auto [index, n] = place(name);
        p.constants(index, n, words);
    };
    auto texture = [&](const std::string& name) {
        const auto [index, n] = place(name);
        p.option(index, n);
    };
    auto function = [&](const std::string& name) {
        const auto [index, n] = place(name);
        p.function(index, n);
    };
    auto state = [&](const std::string& name, u32 kind, const std::vector<u32>& description) {
        const auto [index, n] = place(name);
        p.state(index, n, kind, description);
    };
    const std::vector<u32> linearClamp = {7 | 2u << 8 | 2u << 11 | 2u << 14, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<u32> depthTest = {1 | 3u << 2, 0}, depthTestWrite = {1 | 2 | 3u << 2, 0};

    // The scene: lighting (36 floats of spherical harmonics), the local
    // lights' ranges (6 floats) and group mask (1), the test values (16),
    // the scene block, tone mapping (4), the wind (100 floats); each light
    // slot's program and second switch and its 2D and cube textures; the
    // three fog switches.
    constants("CBSceneLighting", 36);
    function("FSceneLighting");
    function("FSceneLightingOn");
    texture("tSceneEnvironmentCube");
    constants("CBSceneLightRange", 8);
    constants("CBSceneLightMask", 4);
    constants("CBSceneTest", 16);
    texture("tSceneTest");
    constants("CBScene", 4);
    function("FSceneColorRead");
    function("FSceneColorReadSRGB");
    constants("CBSceneToneMap", 4);
    function("FSceneToneMap");
    constants("CBSceneWind", 100);
    for (const char* wind : {"FSceneWind", "FSceneWindDirection", "FSceneWindType2", "FSceneWindOther"}) {
        function(wind);
        function(std::string(wind) + "On");
    }
    for (u32 j = 0; j < 8; ++j) {
        const std::string n = std::to_string(j);
        function("FSceneLightProgram" + n);
        function("FSceneLightSecond" + n);
        texture("tSceneLightMap" + n);
        texture("tSceneLightCube" + n);
    }
    for (u32 j = 0; j < 3; ++j) function("FSceneFog" + std::to_string(j));

    // The joint palette: its textures, the block's place in texture space
    // (4 floats) and the constant sources, which read at most 14 units of
    // 16 registers of a model's matrices.
    texture("tJointPalette");
    texture("tJointPalettePrev");
    constants("CBJointPalette", 4);
    for (const char* source : {"CBSkinMatrix0", "CBSkinMatrix1", "CBSkinMatrixPrev"}) constants(source, 14 * 16 * 4);

    // The primitive draws: the world matrix (12 floats), colour (4),
    // intensity (1), three texture transforms of two rows (24), the blend
    // record (2); depth tests of sorted parts; the 2D blends (alpha, then
    // modes 1-4) and 2D depth states (test, then test and write, by the
    // depth's sign; the sign only picks the object).
    constants("CBPrimWorld", 12);
    constants("CBPrimColor", 4);
    constants("CBPrimIntensity", 4);
    constants("CBPrimTexTransform", 24);
    constants("CBPrimBlend", 4);
    for (u32 i = 0; i < 4; ++i) state("DSPrimSorted" + std::to_string(i), DEPTH_STENCIL, depthTest);
    state("BSPrim2D", BLEND, blend(true, 4, 5, 0xF));
    state("BSPrim2D1", BLEND, blend(true, 4, 1, 0xF));
    state("BSPrim2D2", BLEND, blend(true, 1, 1, 0xF));
    state("BSPrim2D3", BLEND, blend(true, 0, 2, 0xF));
    state("BSPrim2D4", BLEND, blend(true, 1, 5, 0xF));
    for (const char* family : {"Test", "Write"})
        for (const char* sign : {"Negative", "Zero", "Positive"})
            state(std::string("DSPrim2D") + family + sign, DEPTH_STENCIL,
                  family[0] == 'W' ? depthTestWrite : depthTest);

    // The standard materials' deferred lighting: the light accumulation, the
    // lighting switch and its variants, the transparent layer row (4
    // floats), the light mask.
    texture("TLightAccumulation0");
    texture("TLightAccumulation1");
    for (const char* f :
         {"FDeferredLighting", "FDeferredLightingOn", "FDeferredLightingGBuffer", "FDeferredLightingGBufferTrans"})
        function(f);
    constants("CBDeferredLightingRow", 4);
    texture("TLightMask");
    // The subsurface material: six irradiance levels with their sampler
    // slots, the sampler they take, the blur source and the light's view
    // projection (16 floats).
    for (u32 i = 0; i < 6; ++i) {
        texture("TSSSIrradiance" + std::to_string(i));
        state("SSSSIrradiance" + std::to_string(i), SAMPLER, linearClamp);
    }
    state("SSSSSLinearClamp", SAMPLER, linearClamp);
    texture("TSSSBlurSource");
    constants("CBSSSLightMask", 16);
    // The stencil range mask of the 0x1000 draw-mode group (4 channels).
    constants("CBStencilRangeMask", 4);
    // Lookup textures 0-14: their textures and sampling functions by
    // dimension and components.
    char name[64];
    for (u32 position = 0; position < 15; ++position) {
        std::snprintf(name, sizeof(name), "TLookupTexture%u", position);
        texture(name);
        for (u32 d = 1; d <= 2; ++d)
            for (u32 c = 1; c <= 4; ++c) {
                std::snprintf(name, sizeof(name), "FLookupTexture%uD%u_%u", d, c, position);
                function(name);
            }
    }
}

// The whole description.
inline std::vector<u8> buildShaderPackage() {
    using namespace package;
    Package p;
    char name[64];
    auto named = [&](const char* prefix, u32 index) {
        std::snprintf(name, sizeof(name), "%s%u", prefix, index);
        return std::string(name);
    };

    // Input layouts: the screen vertex (x, y, u, v), the screen quad of 28
    // bytes and the built-in meshes.
    p.layout(1, p.atId(0xABEE5001, "ILScreen"), {{"POSITION", element(1, 2, 0, 0)}, {"TEXCOORD", element(1, 2, 2, 8)}});
    p.layout(2, p.atId(0x7FA75002, "ILQuad"),
             {{"POSITION", element(1, 3, 0, 0)}, {"TEXCOORD", element(1, 2, 3, 12)}, {"TEXCOORD", element(1, 2, 5, 20)}});
    p.layout(3, p.at(3, "ILBuiltinMesh"), {{"POSITION", element(1, 3, 0, 0)}, {"NORMAL", element(1, 3, 3, 12)}});

    // Output encodings and the stage functions of the built-in techniques.
    static const char* const kEncodings[14] = {
        "FOutputEncodeNone",      "FOutputEncodeRCRGB",    "FOutputEncodeRRRGBI",    "FOutputEncodeRRRGB",
        "FOutputEncodeRGBI",      "FOutputEncodeSRGB",     "FOutputEncodeSRGBRCRGB", "FOutputEncodeSRGBRRRGBI",
        "FOutputEncodeSRGBRRRGB", "FOutputEncodeSRGBRGBI", "FOutputEncodeDepth24",   "FOutputEncodeNormal",
        "FOutputEncodeVariance",  "FOutputEncodeZero"};
    for (u32 i = 0; i < 14; ++i) p.function(100 + i, p.at(100 + i, kEncodings[i]));
    const char* const kStages[] = {"VSScreen", "PSScreen", "VSMovie", "PSMovie", "VSMaterial", "PSMaterial"};
    for (u32 i = 0; i < 6; ++i) p.function(120 + i, p.at(120 + i, kStages[i]));

    // The movie technique: its three texture inputs (the Y, U and V planes)
    // and their sampler state.
    const char* const kMoviePlanes[3] = {"tMovieY", "tMovieU", "tMovieV"};
    for (u32 i = 0; i < 3; ++i) p.option(131 + i, p.at(131 + i, kMoviePlanes[i]));
    p.state(134, p.at(134, "SSMovie"), SAMPLER, {7 | 2u << 8 | 2u << 11 | 2u << 14, 0, 0, 0, 0, 0, 0, 0});
    p.technique(130, p.at(130, "Movie"), 1, p.id(122), p.id(123), {"tMovieY", "tMovieU", "tMovieV"});

    // Constant buffers: the view block, the context's built-in constants and
    // the materials' fixed blocks.
    p.constants(342, p.at(342, "CBView"), 108);
    const std::pair<u32, u32> kConstants[] = {{343, 4}, {344, 4}, {345, 24}, {346, 4}, {347, 4}, {348, 4},
                                              {349, 4}, {350, 8}, {443, 4},  {446, 4}, {447, 4}, {448, 4},
                                              {449, 4}, {702, 16}};
    for (const auto& [index, words] : kConstants) p.constants(index, p.at(index, named("CBBuiltin", index)), words);
    p.constants(500, p.atId(0x6C8011F4, "CBMaterial"), 16);
    p.constants(341, p.atId(0x7B2C2155, "CBMaterialExtra"), 16);
    p.constants(635, p.atId(0x97D3127B, "CBMaterialSSS"), 8);

    // Blend states: 363 opaque, 368 alpha blending, 377 no colour written,
    // 378-382 stencil-masked variants, 450-463 the write masks of each
    // combination of colour views 1-14.
    p.state(363, p.atId(0x4D2C816B, "BSOpaque"), BLEND, blend(false, 1, 0, 0xF, 0xF, 0xF, 0xF));
    p.state(368, p.at(368, "BSAlphaBlend"), BLEND, blend(true, 4, 5, 0xF));
    p.state(377, p.at(377, "BSNoColor"), BLEND, blend(false, 1, 0, 0));
    for (u32 i = 378; i <= 382; ++i) p.state(i, p.at(i, named("BSStencil", i)), BLEND, blend(false, 1, 0, 0xF));
    for (u32 v = 1; v <= 14; ++v) {
        const u32 m[4] = {v & 1 ? 0xFu : 0u, v & 2 ? 0xFu : 0u, v & 4 ? 0xFu : 0u, v & 8 ? 0xFu : 0u};
        p.state(449 + v, p.at(449 + v, named("BSColorViews", v)), BLEND, blend(false, 1, 0, m[0], m[1], m[2], m[3]));
    }

    // Depth-stencil: 414 off, 415 the default (test and write, less-equal),
    // 418 always with write (depth clears), 422 stencil replaced always.
    p.state(414, p.at(414, "DSOff"), DEPTH_STENCIL, {0, 0});
    p.state(415, p.at(415, "DSDefault"), DEPTH_STENCIL, {1 | 2 | 3u << 2, 0});
    p.state(418, p.at(418, "DSClearDepth"), DEPTH_STENCIL, {1 | 2 | 7u << 2, 0});
    p.state(422, p.at(422, "DSClearStencil"), DEPTH_STENCIL,
            {0x40 | 0xFFu << 7 | 0xFFu << 15 | 2u << 23 | 2u << 27, 2 | 7u << 4 | 2u << 8 | 2u << 12 | 2u << 16 | 7u << 20});

    // Rasterizer: 423 solid without culling, 424 the default (solid, culled).
    p.state(423, p.at(423, "RSNoCull"), RASTERIZER, {1, 0, 0, 0});
    p.state(424, p.at(424, "RSDefault"), RASTERIZER, {1 | 1u << 3, 0, 0, 0});

    // Textures the draw context and the scene bind.
    for (u32 i : {784u, 785u, 786u, 787u, 788u, 789u, 790u, 834u, 861u, 876u, 877u, 878u})
        p.option(i, p.at(i, named("tBuiltin", i)));
    p.option(837, p.atId(0xCD06F345, "tAlbedo"));
    p.option(1752, p.atId(0x49D9B6D8, "tEnvironment"));

    // Options (shader variant choices).
    std::vector<u32> options;
    for (u32 i = 976; i <= 991; ++i) options.push_back(i);
    for (u32 i = 1027; i <= 1037; ++i) options.push_back(i);
    for (u32 i = 1257; i <= 1271; ++i) options.push_back(i);
    for (u32 i : {1717u, 1718u, 1736u}) options.push_back(i);
    for (u32 i : options) p.option(i, p.at(i, named("OBuiltin", i)));
    p.option(0xA5C, p.atId(0x10FDCA5C, "OProgram"));
    p.option(0xA5D, p.atId(0x53E9BA5D, "OProgramMode"));

    // Techniques: the screen technique (passes 0-24), the anti-aliasing
    // technique and the materials' techniques.
    const u32 vsScreen = p.id(120), psScreen = p.id(121), vsMaterial = p.id(124), psMaterial = p.id(125);
    p.technique(0xA55, p.atId(0xA583BA55, "TScreen"), 25, vsScreen, psScreen, {"tBuiltin784"});
    p.technique(0xA57, p.atId(0x47BF2A57, "TAntiAlias"), 3, vsScreen, psScreen, {"tBuiltin784"});
    const std::pair<u32, u32> kMaterialTechniques[] = {
        {0x76B01A60, 2}, {0x90AF1A62, 2}, {0x17E15A71, 2}, {0x66F2AA63, 6}, {0xDA122727, 1}};
    for (const auto& [id, passes] : kMaterialTechniques)
        p.technique(id & 0xFFF, p.atId(id, "TMaterial"), passes, vsMaterial, psMaterial);

    // The graph patch's full-screen filter: a colour quad of 32-byte
    // vertices (position, colour), drawn alpha-blended without depth or
    // culling; its source function is the plain colour until a base map
    // chooses the textured one, which samples the base-map texture.
    p.layout(4, p.atId(0x2E1F6004, "ILFilter"),
             {{"POSITION", element(1, 3, 0, 0)}, {"COLOR", element(10, 4, 3, 12)}});
    p.function(126, p.at(126, "VSFilter"));
    p.function(127, p.at(127, "PSFilter"));
    p.function(0xA89, p.atId(0x79401A89, "FFilterSource"));
    p.function(0xA8A, p.atId(0x5B7C2A8A, "FFilterBaseMap"));
    // The pass names its texture input by the object's own name, which the
    // shader's sampler binding is found by.
    const std::string baseMap = p.atId(0xF0BBEA8B, "tFilterBaseMap");
    p.option(0xA8B, baseMap);
    p.technique(0x063, p.atId(0x6D5D5063, "TFilter"), 1, p.id(126), p.id(127), {baseMap}, 0,
                368u | 423u << 10 | 414u << 20);

    // The materials' own techniques (standard, displacement, normal,
    // estimate, subsurface, null, constant; the standard ones draw passes
    // 0-2, the subsurface one 0-5), the light technique of a lit view and
    // the four slot functions a lookup texture's choices keep.
    const std::pair<u32, u32> kOwnTechniques[] = {{0x25FCFA67, 3}, {0xE73FAA6F, 3}, {0x9F515A6D, 3}, {0xC111EA6A, 3},
                                                  {0xA48A5A69, 6}, {0x4AF70A5B, 1}, {0x56870A6C, 1}, {0x62F3B5A6, 1}};
    for (const auto& [id, passes] : kOwnTechniques)
        p.technique(id & 0xFFF, p.atId(id, "TMaterial"), passes, vsMaterial, psMaterial);
    for (u32 id : {0x75DD2440u, 0xA0E11441u, 0x13F50442u, 0x0A997443u})
        p.function(id & 0xFFF, p.atId(id, "FLookupSource"));

    addNamedObjects(p);
    return p.finish();
}

}  // namespace mfx
