#include <gtest/gtest.h>

#include "engine/core/KzCrc.h"
#include "engine/render/nDrawBuffers.h"
#include "engine/render/nDrawState.h"
#include "engine/render/sShader2.h"
#include "tests/engine/render/ShaderTestSupport.h"
#include "tools/gen_shader/ShaderPackage.h"

namespace {

// The generated description loads, and every object the engine names by
// index or id is there with its kind.
TEST(ShaderPackage, TheGeneratedDescriptionHoldsEveryNamedObject) {
    shadertest::ShaderRoot root;
    root.write(mfx::buildShaderPackage());
    sShader2 shaders(nullptr, true);
    EXPECT_EQ(shaders.getShaderVersion(), mfx::SHADER_VERSION);

    auto kindAt = [&](u32 index) -> s32 {
        const rShader2::Object* o = shaders.getDescriptor(index);
        return o ? static_cast<s32>(o->kind()) : -1;
    };
    auto range = [](u32 from, u32 to) {
        std::vector<u32> v;
        for (u32 i = from; i <= to; ++i) v.push_back(i);
        return v;
    };
    struct Group {
        s32 kind;
        std::vector<u32> indices;
    };
    std::vector<Group> groups = {
        {rShader2::KIND_CONSTANT_BUFFER, {342, 343, 344, 345, 346, 347, 348, 349, 350, 443, 446, 447, 448, 449, 702}},
        {rShader2::KIND_BLEND, {363, 368, 377, 378, 379, 380, 381, 382}},
        {rShader2::KIND_BLEND, range(450, 463)},
        {rShader2::KIND_DEPTH_STENCIL, {414, 415, 418, 422}},
        {rShader2::KIND_RASTERIZER, {423, 424}},
        {rShader2::KIND_OPTION, {784, 785, 786, 787, 788, 789, 790, 834, 861, 876, 877, 878}},
        {rShader2::KIND_OPTION, range(976, 991)},
        {rShader2::KIND_OPTION, range(1027, 1037)},
        {rShader2::KIND_OPTION, range(1257, 1271)},
        {rShader2::KIND_OPTION, {1717, 1718, 1736}},
    };
    for (const Group& g : groups)
        for (u32 i : g.indices) EXPECT_EQ(kindAt(i), g.kind) << i;
    EXPECT_EQ(shaders.getDescriptor(342)->dataWords, 108u);

    // Fixed ids resolve to themselves.
    struct Fixed {
        u32 id;
        s32 kind;
        u32 passes;
    } fixed[] = {{0xABEE5001, rShader2::KIND_INPUT_LAYOUT, 0}, {0x7FA75002, rShader2::KIND_INPUT_LAYOUT, 0},
                 {0xA583BA55, rShader2::KIND_TECHNIQUE, 25},  {0x47BF2A57, rShader2::KIND_TECHNIQUE, 3},
                 {0x76B01A60, rShader2::KIND_TECHNIQUE, 2},   {0x66F2AA63, rShader2::KIND_TECHNIQUE, 6},
                 {0x4D2C816B, rShader2::KIND_BLEND, 0},       {0x6C8011F4, rShader2::KIND_CONSTANT_BUFFER, 0},
                 {0xCD06F345, rShader2::KIND_OPTION, 0},      {0x6D5D5063, rShader2::KIND_TECHNIQUE, 1},
                 {0x2E1F6004, rShader2::KIND_INPUT_LAYOUT, 0}, {0x79401A89, rShader2::KIND_FUNCTION, 0},
                 {0x5B7C2A8A, rShader2::KIND_FUNCTION, 0},    {0xF0BBEA8B, rShader2::KIND_OPTION, 0}};
    for (const Fixed& f : fixed) {
        EXPECT_EQ(shaders.findObjectById(f.id), f.id) << std::hex << f.id;
        EXPECT_EQ(kindAt(f.id & 0xFFF), f.kind) << std::hex << f.id;
        if (f.passes) {
            EXPECT_EQ(shaders.getDescriptor(f.id & 0xFFF)->passes.size(), f.passes) << std::hex << f.id;
        }
    }
    // The screen technique's passes name the screen stage functions.
    const rShader2::Pass& pass = shaders.getDescriptor(0xA55)->passes[24];
    EXPECT_EQ(shaders.getDescriptor(pass.functions[0] & 0xFFF)->name, std::string("VSScreen"));
    EXPECT_EQ(shaders.findObjectById(pass.functions[1]), pass.functions[1]);

    // The movie technique takes three textures.
    const u32 movie = shaders.findObjectByName("Movie");
    ASSERT_NE(movie, 0u);
    ASSERT_EQ(kindAt(movie & 0xFFF), rShader2::KIND_TECHNIQUE);
    ASSERT_EQ(shaders.getDescriptor(movie & 0xFFF)->passes.size(), 1u);
    EXPECT_EQ(shaders.getDescriptor(movie & 0xFFF)->passes[0].params.size(), 3u);

    // Live objects for the states and layouts; every output encoding found.
    EXPECT_NE(shaders.getObject(0x4D2C816B).object, nullptr);
    auto* screen = static_cast<const nDraw::InputLayout*>(shaders.getObject(0xABEE5001).object);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->getStride(), 16u);
    EXPECT_EQ(static_cast<const nDraw::InputLayout*>(shaders.getObject(0x7FA75002).object)->getStride(), 28u);
    for (u32 n = 0; n < sShader2::OUTPUT_ENCODING_NUM; ++n) EXPECT_NE(shaders.getOutputEncoding(n), 0u) << n;
}

}  // namespace
