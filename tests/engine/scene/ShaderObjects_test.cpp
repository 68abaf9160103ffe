// Every shader object the engine's code names is in the shader description
// the build writes, with the kind its name promises and room for what is
// written into it: a name or id the description lacks would make the engine
// skip its writes without a word.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/render/cPrim.h"
#include "engine/render/cSceneBase.h"
#include "engine/render/nDrawMaterial.h"
#include "engine/render/sShader2.h"
#include "engine/scene/sScene.h"
#include "tests/engine/render/ShaderTestSupport.h"
#include "tools/gen_shader/MfxBuilder.h"

namespace {

class ShaderObjects : public ::testing::Test {
protected:
    void SetUp() override {
        std::ifstream in(QUENVAR_SHADER_PACKAGE, std::ios::binary);
        ASSERT_TRUE(in) << QUENVAR_SHADER_PACKAGE;
        const std::vector<mfx::u8> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        ASSERT_FALSE(bytes.empty());
        root.write(bytes);
    }

    const rShader2::Object* described(const std::string& name) const {
        const u32 id = shaders->findObjectByName(name.c_str());
        return id ? shaders->getDescriptor(id & 0xFFF) : nullptr;
    }
    // The kind the engine's naming promises: CB constant buffers, F
    // functions (switches and their variants), BS / DS / SS states, t / T
    // textures.
    static s32 kindOf(const std::string& name) {
        if (name.rfind("CB", 0) == 0) return rShader2::KIND_CONSTANT_BUFFER;
        if (name.rfind("BS", 0) == 0) return rShader2::KIND_BLEND;
        if (name.rfind("DS", 0) == 0) return rShader2::KIND_DEPTH_STENCIL;
        if (name.rfind("SS", 0) == 0) return rShader2::KIND_SAMPLER;
        if (name[0] == 'F') return rShader2::KIND_FUNCTION;
        if (name[0] == 't' || name[0] == 'T') return rShader2::KIND_OPTION;
        return -1;
    }
    u32 wordsOf(const std::string& name) const {
        const rShader2::Object* o = described(name);
        return o && o->kind() == rShader2::KIND_CONSTANT_BUFFER ? o->dataWords : 0;
    }

    shadertest::ShaderRoot root;
    sShader2* shaders = nullptr;
};

TEST_F(ShaderObjects, EveryNameTheEngineLooksUpIsDescribedWithItsKind) {
    sShader2 system(nullptr, false);
    shaders = &system;
    struct Table {
        const char* owner;
        std::vector<std::string> names;
    };
    std::vector<Table> tables = {
        {"scene", {std::begin(sScene::kShaderObjectNames), std::end(sScene::kShaderObjectNames)}},
        {"palette", {std::begin(cSceneBase::kPaletteObjectNames), std::end(cSceneBase::kPaletteObjectNames)}},
        {"primitive", {std::begin(cPrim::kObjectNames), std::end(cPrim::kObjectNames)}},
        {"material", nDraw::Material::shaderObjectNames()},
    };
    for (const Table& t : tables) {
        ASSERT_FALSE(t.names.empty()) << t.owner;
        for (const std::string& name : t.names) {
            const rShader2::Object* o = described(name);
            ASSERT_NE(o, nullptr) << t.owner << ": " << name;
            EXPECT_EQ(static_cast<s32>(o->kind()), kindOf(name)) << t.owner << ": " << name;
        }
    }
}

TEST_F(ShaderObjects, ConstantBlocksHoldWhatTheEngineWritesIntoThem) {
    sShader2 system(nullptr, false);
    shaders = &system;
    // Blocks written through the draw context's copy of the default block
    // must be at least as long as the words written.
    const char* const* prim = cPrim::kObjectNames;
    const char* const* scene = sScene::kShaderObjectNames;
    const struct {
        const char* name;
        u32 words;
    } kBlocks[] = {
        {prim[cPrim::OBJ_WORLD], 12},
        {prim[cPrim::OBJ_COLOR], 4},
        {prim[cPrim::OBJ_INTENSITY], 1},
        {prim[cPrim::OBJ_TEX_TRANSFORM], 24},
        {prim[cPrim::OBJ_BLEND_CONSTANT], 2},
        {cSceneBase::kPaletteObjectNames[cSceneBase::PALETTE_OBJ_CONSTANT], 4},
        {scene[sScene::SO_LIGHTING_BLOCK], 36},
        {scene[sScene::SO_LIGHT_RANGE], 6},
        {scene[sScene::SO_LIGHT_MASK], 1},
        {scene[sScene::SO_SCENE_TEST_BLOCK], 16},
        {scene[sScene::SO_SCENE_BLOCK], 1},
        {scene[sScene::SO_TONE_MAP_BLOCK], 4},
        {scene[sScene::SO_WIND_BLOCK], 100},
        {"CBDeferredLightingRow", 4},
        {"CBSSSLightMask", 16},
        {nDraw::Material::STENCIL_MASK_BLOCK, 4},
    };
    for (const auto& b : kBlocks) EXPECT_GE(wordsOf(b.name), b.words) << b.name;
}

TEST_F(ShaderObjects, EveryFixedIdTheMaterialsResolveIsDescribed) {
    sShader2 system(nullptr, false);
    shaders = &system;
    using M = nDraw::Material;
    const struct {
        u32 id;
        s32 kind;
    } kFixed[] = {
        {M::ID_MATERIAL_BLOCK, rShader2::KIND_CONSTANT_BUFFER},
        {M::ID_EXTRA_BLOCK, rShader2::KIND_CONSTANT_BUFFER},
        {nDraw::MaterialSSS::ID_SSS_BLOCK, rShader2::KIND_CONSTANT_BUFFER},
        {M::ID_BASE_TEXTURE, rShader2::KIND_OPTION},
        {M::ID_ENVIRONMENT_TEXTURE, rShader2::KIND_OPTION},
        {M::ID_DEFAULT_BLEND, rShader2::KIND_BLEND},
        {M::ID_FALLBACK, rShader2::KIND_OPTION},
        {M::ID_MODE_FALLBACK, rShader2::KIND_OPTION},
        {M::ID_MODE_20_TECHNIQUE, rShader2::KIND_TECHNIQUE},
        {M::ID_MODE_1000_TECHNIQUE, rShader2::KIND_TECHNIQUE},
        {M::ID_MODE_208_TECHNIQUE, rShader2::KIND_TECHNIQUE},
        {M::ID_MODE_104_TECHNIQUE, rShader2::KIND_TECHNIQUE},
        {M::ID_LIGHT_TECHNIQUE_LIT, rShader2::KIND_TECHNIQUE},
        {M::ID_LIGHT_TECHNIQUE_104, rShader2::KIND_TECHNIQUE},
    };
    for (const auto& f : kFixed) {
        ASSERT_EQ(system.findObjectById(f.id), f.id) << std::hex << f.id;
        EXPECT_EQ(static_cast<s32>(system.getDescriptor(f.id & 0xFFF)->kind()), f.kind) << std::hex << f.id;
    }

    // Each material finds its own technique, with the passes it draws.
    auto passesOf = [&](const nDraw::Material& m) -> size_t {
        const rShader2::Object* t = m.getTechniqueId() ? system.getDescriptor(m.getTechniqueId() & 0xFFF) : nullptr;
        return t && t->kind() == rShader2::KIND_TECHNIQUE ? t->passes.size() : 0;
    };
    EXPECT_GE(passesOf(nDraw::MaterialStd()), 3u);
    EXPECT_GE(passesOf(nDraw::MaterialStdDM()), 3u);
    EXPECT_GE(passesOf(nDraw::MaterialStdPN()), 3u);
    EXPECT_GE(passesOf(nDraw::MaterialStdEst()), 3u);
    EXPECT_GE(passesOf(nDraw::MaterialSSS()), 6u);
    EXPECT_GE(passesOf(nDraw::MaterialNull()), 1u);
    EXPECT_GE(passesOf(nDraw::MaterialConstant()), 1u);
}

// The scene finds its objects by name when it is made; without a shader
// system every role stays empty and its writes are skipped.
TEST_F(ShaderObjects, TheSceneFindsItsRolesByName) {
    {
        sScene scene;
        for (u32 role = 0; role < sScene::SO_NUM; ++role) EXPECT_EQ(scene.getShaderObject(role), 0u) << role;
    }
    sShader2 system(nullptr, false);
    sScene scene;
    for (u32 role = 0; role < sScene::SO_NUM; ++role) {
        const u32 index = scene.getShaderObject(role);
        ASSERT_NE(index, 0u) << role;
        EXPECT_STREQ(system.getDescriptor(index)->name, sScene::kShaderObjectNames[role]) << role;
    }
    EXPECT_EQ(scene.getShaderObject(sScene::SO_NUM), 0u);
}

}  // namespace
