#include "engine/render/rMaterial.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "engine/core/KzStream.h"
#include "engine/render/nDrawAnimation.h"
#include "engine/render/nDrawMaterial.h"
#include "engine/render/nDrawTexture.h"
#include "engine/render/rTexture.h"
#include "engine/render/sShader2.h"
#include "tests/engine/render/MaterialTestSupport.h"

namespace {

using namespace materialtest;
using nDraw::Material;

class MaterialFileTest : public ::testing::Test {
protected:
    MaterialFileTest() {
        root.write(description());
        shaders = std::make_unique<sShader2>(nullptr, false);
    }

    // load and postLoad as the resource manager runs them.
    static bool read(rMaterial* material, const std::vector<u8>& bytes) {
        KzMemoryStream stream(const_cast<u8*>(bytes.data()), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
        return material->load(&stream) && material->postLoad();
    }

    // A file of two materials: "skin" (a standard material with a parameter
    // of every kind, a curve texture and an animation) and "plain".
    static MrlFile goodFile() {
        MrlFile f;
        TextureRecord curve;
        curve.curve = {1, 14, 8, 1, bits(0.0f), bits(1.0f), bits(0.0f), 0};
        f.textures.push_back(curve);
        MaterialRecord skin;
        skin.classId = nDraw::MaterialStd::DTI.getID();
        skin.name = "skin";
        // Stencil 7, alpha reference 0x40, alpha test with comparison 3, own
        // pass 14, switches 2, count-word switch.
        skin.state = 7u | 0x40u << 8 | 1u << 20 | 3u << 21 | 14u << 24 | 2u << 29 | 1u << 31;
        skin.countHigh = 0x5Au << 23 | 1u << 31;
        skin.color[0] = 1.0f;
        skin.color[1] = 0.5f;
        std::vector<u32> block(16, 0);
        block[3] = bits(0.5f);
        skin.params = {
            {1, 0, fileId(MATERIAL_BLOCK), block},
            {3, 1, fileId(TEXTURE), {}},
            {3, 0, fileId(BASE_TEXTURE), {}},
            {2, fileId(SAMPLER), fileId(SAMPLER), {}},
            {0, fileId(CHOICE), fileId(SLOT), {}},
            {1, 0, fileId(ANIM_BLOCK), std::vector<u32>(8, 0)},
            {9, 0xABCD, fileId(CHOICE), {}},
        };
        // An automatically playing track: key (0, 3.0) into word 2.
        skin.animation = animationBlock(20, nDraw::Animation::TRACK_AUTO_PLAY, "Pulse",
                                        {{fileId(ANIM_BLOCK), 0u | 1u << 8, 2u << 12, 0, bits(3.0f)}});
        MaterialRecord plain;
        plain.classId = Material::DTI.getID();
        plain.name = "plain";
        f.materials = {skin, plain};
        return f;
    }

    shadertest::ShaderRoot root;
    std::unique_ptr<sShader2> shaders;
};

TEST_F(MaterialFileTest, MaterialsTakeTheirClassStatesParametersAndAnimation) {
    rMaterial file;
    ASSERT_TRUE(read(&file, goodFile().build())) << file.getError();
    ASSERT_EQ(file.getMaterialNum(), 2u);
    EXPECT_EQ(file.getTextureNum(), 1u);
    Material* skin = file.findMaterial("skin");
    ASSERT_EQ(skin, file.getMaterial(0));
    EXPECT_TRUE(skin->isKindOf(nDraw::MaterialStd::DTI));
    EXPECT_TRUE(file.getMaterial(1)->getDTI() == &Material::DTI);
    EXPECT_EQ(file.getMaterial(2), nullptr);

    const u32 flags = skin->getFlags();
    EXPECT_EQ(flags & 0xFF, 7u);
    EXPECT_EQ((flags >> 14) & 0xFF, 0x40u);
    EXPECT_TRUE(flags & Material::FLAG_ALPHA_TEST);
    EXPECT_EQ((flags >> 9) & 0xF, 3u);
    EXPECT_EQ(skin->getOwnPass(), 14u);
    EXPECT_EQ((flags >> 23) & 3, 2u);
    EXPECT_TRUE(flags & Material::FLAG_ENVIRONMENT);
    EXPECT_EQ((skin->getCountWord() >> 22) & 0xFF, 0x5Au);
    EXPECT_TRUE(skin->getCountWord() & Material::COUNT_SWITCH);
    EXPECT_EQ(skin->getParameterNum(), 7u);
    // Without the alpha-test bit the comparison is 7.
    EXPECT_EQ((file.getMaterial(1)->getFlags() >> 9) & 0xF, 7u);
    EXPECT_FALSE(file.getMaterial(1)->getFlags() & Material::FLAG_ENVIRONMENT);

    EXPECT_EQ(skin->getPackedBlendFactor(), 0xFF007FFFu);
    EXPECT_EQ(skin->getBlendState(), shaders->getObject(BLEND).object);
    f32 color[4];
    skin->getBaseColor(color);
    EXPECT_EQ(color[3], 0.5f);
    EXPECT_EQ(skin->getChoice(id(SLOT)), id(CHOICE));
    // Texture 1 is the generated curve; texture 0 the object's default.
    const Material::Parameter* texture = skin->findEntry(Material::PARAM_TEXTURE, TEXTURE);
    ASSERT_NE(texture, nullptr);
    ASSERT_NE(file.getTexture(1), nullptr);
    EXPECT_EQ(texture->value, file.getTexture(1));
    EXPECT_EQ(texture->binding, (id(TEXTURE) & ~0xFFFu) | file.getTexture(1)->getCRC());
    const Material::Parameter* base = skin->findEntry(Material::PARAM_TEXTURE, BASE_TEXTURE);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->value, shaders->getObject(BASE_TEXTURE).object);
    EXPECT_EQ(base->binding, shaders->getObject(BASE_TEXTURE).extra);
    EXPECT_EQ(skin->findEntry(Material::PARAM_STATE, SAMPLER)->value, shaders->getObject(SAMPLER).object);

    // The animation plays its automatic track.
    ASSERT_NE(skin->getAnimation(), nullptr);
    EXPECT_EQ(skin->getAnimation()->getRefCount(), 1);
    skin->update(1.0f);
    EXPECT_EQ(skin->findParameter(id(ANIM_BLOCK))[2], bits(3.0f));

    // An unknown name gives the default material, never null.
    EXPECT_EQ(file.findMaterial("hair"), shaders->getDefaultMaterial());
    EXPECT_NE(file.findMaterial(nullptr), nullptr);
    file.unload();
    EXPECT_EQ(file.getMaterialNum(), 0u);
    EXPECT_EQ(file.findMaterial("skin"), shaders->getDefaultMaterial());
}

TEST_F(MaterialFileTest, MalformedFilesAreRejected) {
    struct Case {
        const char* what;
        std::function<void(MrlFile&)> change;
        const char* error;
    };
    const Case cases[] = {
        {"version", [](MrlFile& f) { f.version = 31; }, "unknown version"},
        {"shader version", [](MrlFile& f) { f.shaderVersion = kVersion + 1; }, "shader version differs"},
        {"texture class", [](MrlFile& f) { f.textures[0].classId = 0x7ABCDEF1; }, "texture class unknown"},
        {"texture class no resource",
         [](MrlFile& f) {
             f.textures[0].classId = Material::DTI.getID();
             f.textures[0].path = "a";
         },
         "texture class is no resource"},
        {"curve height", [](MrlFile& f) { f.textures[0].curve[3] = 2; }, "curve texture size out of range"},
        {"curve width", [](MrlFile& f) { f.textures[0].curve[2] = 514; }, "curve texture size out of range"},
        {"curve format", [](MrlFile& f) { f.textures[0].curve[1] = 48; }, "curve texture format unknown"},
        {"texture number", [](MrlFile& f) { f.materials[0].params[1].w1 = 2; }, "texture number out of range"},
        {"parameter id", [](MrlFile& f) { f.materials[0].params[4].w2 = 0x12345FFF; }, "parameter id does not resolve"},
        {"chosen id", [](MrlFile& f) { f.materials[0].params[4].w1 = 0x12345FFF; }, "chosen object does not resolve"},
        {"state parameter kind",
         [](MrlFile& f) { f.materials[0].params[3].w1 = fileId(CHOICE); },
         "state parameter names no state object"},
        {"block of a non-buffer",
         [](MrlFile& f) { f.materials[0].params[0].w2 = fileId(TEXTURE); },
         "constant parameter names no buffer"},
        {"depth-stencil id", [](MrlFile& f) { f.materials[1].depthStencil = 0x55555FFF; }, "state id does not resolve"},
        {"blend id kind", [](MrlFile& f) { f.materials[1].blend = fileId(RASTERIZER); },
         "state id names another kind of object"},
        {"material class", [](MrlFile& f) { f.materials[1].classId = 0x7ABCDEF1; }, "material class unknown"},
        {"class outside the family",
         [](MrlFile& f) { f.materials[1].classId = rTexture::DTI.getID(); },
         "material class outside the material family"},
        {"512 entries", [](MrlFile& f) { f.materials[1].countOverride = 512; }, "too many parameters"},
        {"count past the list", [](MrlFile& f) { f.materials[0].countOverride = 100; },
         "parameter list outside the file"},
        {"animation id",
         [](MrlFile& f) { f.materials[0].animation[7] = 0x77777FFF; },
         "animation id does not resolve"},
        {"animation cut", [](MrlFile& f) { f.materials[0].animation[0] = 1000; }, "animation track list cut short"},
    };
    for (const Case& c : cases) {
        MrlFile f = goodFile();
        c.change(f);
        rMaterial file;
        EXPECT_FALSE(read(&file, f.build())) << c.what;
        EXPECT_STREQ(file.getError(), c.error) << c.what;
    }
    // A wrong shader version is refused before any texture is made.
    MrlFile f = goodFile();
    f.shaderVersion = 1;
    rMaterial file;
    EXPECT_FALSE(read(&file, f.build()));
    EXPECT_EQ(file.getTextureNum(), 0u);
}

TEST_F(MaterialFileTest, CutAndAlteredFilesNeverReadOutside) {
    const std::vector<u8> good = goodFile().build();
    for (size_t cut = 0; cut < good.size(); ++cut) {
        rMaterial file;
        EXPECT_FALSE(read(&file, std::vector<u8>(good.begin(), good.begin() + cut))) << cut;
    }
    // Every word of the file set to values that point far away.
    for (size_t at = 0; at + 4 <= good.size(); at += 4) {
        for (u32 value : {0xFFFFFFFFu, 0x7FFFFFF0u, static_cast<u32>(good.size())}) {
            std::vector<u8> bad = good;
            std::memcpy(bad.data() + at, &value, 4);
            rMaterial file;
            read(&file, bad);
        }
    }
}

TEST(MaterialCurve, SamplesAndSlopesByKind) {
    auto description = [](u32 kind, u32 format, u32 width, float start, float end, float p) {
        std::vector<u8> d(64, 0);
        const u32 w[7] = {kind, format, width, 1, bits(start), bits(end), bits(p)};
        std::memcpy(d.data(), w, sizeof(w));
        return d;
    };
    struct Case {
        u32 kind, format, width;
        float start, end, p;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {1, 14, 8, 0, 1, 0, {0, 0.25f, 0.5f, 0.75f, 0.25f, 0.25f, 0.25f, 0.25f}},
        {0, 14, 4, 2, 4, 0.5f, {3, 3, 0, 0}},
        {2, 14, 4, 0, 1, 2, {0, 0.25f, 0.25f, 0.75f}},
        {4, 14, 2, 0, 1, 0, {1, -1}},
        // Values are clamped to [0, 1] before they are scaled.
        {0, 14, 2, 0, 10, 3, {10, 0}},
        // Only R32F gets samples; unknown kinds leave the buffer alone.
        {1, 21, 8, 0, 1, 0, {-7, -7, -7, -7, -7, -7, -7, -7}},
        {6, 14, 8, 0, 1, 0, {-7, -7, -7, -7, -7, -7, -7, -7}},
    };
    for (const Case& c : cases) {
        float out[rMaterial::CURVE_SAMPLES];
        std::fill(out, out + rMaterial::CURVE_SAMPLES, -7.0f);
        ASSERT_TRUE(rMaterial::makeCurve(description(c.kind, c.format, c.width, c.start, c.end, c.p).data(), out));
        for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_NEAR(out[i], c.expected[i], 1e-6f) << c.kind << " " << i;
        EXPECT_EQ(out[c.expected.size()], -7.0f) << c.kind;
    }
    // Kind 5: the key curve through (0, 0) and (1, 1) is the diagonal.
    std::vector<u8> d = description(5, 14, 4, 0, 1, 0);
    const mfx::u16 keys[16] = {0, 0xFFFF, 0, 0, 0, 0, 0, 0, 0, 0xFFFF};
    std::memcpy(d.data() + 32, keys, sizeof(keys));
    float out[rMaterial::CURVE_SAMPLES] = {};
    ASSERT_TRUE(rMaterial::makeCurve(d.data(), out));
    EXPECT_NEAR(out[0], 0.0f, 1e-5f);
    EXPECT_NEAR(out[1], 0.5f, 1e-5f);
    // Rows past 512 floats are refused.
    EXPECT_FALSE(rMaterial::makeCurve(description(1, 14, 513, 0, 1, 0).data(), out));
}

}  // namespace
