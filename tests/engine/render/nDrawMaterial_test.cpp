#include "engine/render/nDrawMaterial.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "engine/render/cSceneBase.h"
#include "engine/render/nDrawAnimation.h"
#include "engine/render/nDrawScene.h"
#include "engine/render/nDrawState.h"
#include "engine/render/nDrawTexture.h"
#include "engine/render/sShader2.h"
#include "tests/engine/render/MaterialTestSupport.h"
#include "tests/support/DrawSupport.h"
#include "tests/support/RenderFixture.h"

namespace {

using namespace materialtest;
using nDraw::Animation;
using nDraw::Material;
using Parameter = nDraw::Material::Parameter;

Parameter constant(u32 index, const std::vector<u32>& values) {
    Parameter p;
    p.word0 = Material::PARAM_CONSTANT | index << 20;
    p.value = values.data();
    p.words = static_cast<u32>(values.size());
    return p;
}

Parameter object(u32 kind, u32 index, const void* value, u32 binding = 0) {
    Parameter p;
    p.word0 = kind | index << 20;
    p.value = value;
    p.binding = binding;
    return p;
}

std::vector<u32> colorBlock(float alpha) {
    std::vector<u32> b(16, 0);
    b[0] = bits(0.25f);
    b[1] = bits(0.5f);
    b[2] = bits(0.75f);
    b[3] = bits(alpha);
    return b;
}

Animation* makeAnimation(const std::vector<u32>& words) {
    std::vector<u8> bytes(4 * words.size());
    std::memcpy(bytes.data(), words.data(), bytes.size());
    Animation* a = Animation::create(bytes.data(), static_cast<u32>(bytes.size()), 0);
    if (a && !a->resolve(nullptr, nullptr)) {
        a->release();
        return nullptr;
    }
    return a;
}

class MaterialTest : public ::testing::Test {
protected:
    MaterialTest() {
        root.write(description());
        shaders = std::make_unique<sShader2>(nullptr, false);
    }
    void SetUp() override {
        fixture.render->beginFrame();
        list.begin(&draw);
    }
    void TearDown() override { fixture.render->endFrame(); }

    const void* runtime(u32 index) const { return shaders->getObject(index).object; }

    shadertest::ShaderRoot root;
    testsupport::RenderFixture fixture{64, 32, true};
    testsupport::DrawList list{256};
    std::unique_ptr<sShader2> shaders;
    testsupport::ProgramDraw draw;
};

TEST_F(MaterialTest, PassesFollowTheSelectorTheOwnPassAndTheBaseColour) {
    // The default material exists from construction and draws with its own
    // pass (11) when the draw asks for pass 24.
    Material* fallback = shaders->getDefaultMaterial();
    ASSERT_NE(fallback, nullptr);
    EXPECT_TRUE(fallback->isKindOf(nDraw::MaterialNull::DTI));
    draw.setMaterial(fallback);
    EXPECT_TRUE(draw.getFlags() & cDraw::CTX_SINGLE_PASS);
    EXPECT_EQ(draw.state().passWord & 0x1F, 11u);
    draw.applyMaterialPasses();

    Material own(id(TECHNIQUE));
    own.setFlags((own.getFlags() & ~(0x1Fu << 26)) | 15u << 26);
    draw.setMaterial(&own);
    EXPECT_EQ(draw.state().passWord & 0x1F, 15u);
    EXPECT_EQ(draw.state().techniqueId, id(TECHNIQUE));
    draw.applyMaterialPasses();
    draw.setSelector(12);
    draw.setMaterial(&own);
    EXPECT_EQ(draw.state().passWord & 0x1F, 12u);
    draw.applyMaterialPasses();

    // A base colour with alpha 0 records nothing.
    const std::vector<u32> invisible = colorBlock(0.0f);
    const Parameter p = constant(MATERIAL_BLOCK, invisible);
    ASSERT_TRUE(own.setParameters(&p, 1));
    draw.setMaterial(&own);
    EXPECT_TRUE(draw.getFlags() & cDraw::CTX_SUSPENDED);
    draw.commitState();
    EXPECT_EQ(draw.allocVertices(3, 16), nullptr);
    draw.applyMaterialPasses();

    // A mode group with no pass for the material's own pass declines.
    own.setBaseColor(1, 1, 1, 1);
    draw.state().drawMode = 0x20;
    draw.setSelector(24);
    draw.setMaterial(&own);
    EXPECT_TRUE(draw.getFlags() & cDraw::CTX_SUSPENDED);
    draw.applyMaterialPasses();
}

TEST_F(MaterialTest, ApplyStateWritesTechniqueStatesAlphaTestAndParameters) {
    Material m(id(TECHNIQUE));
    m.setFlags((m.getFlags() & ~0x3FFFFFu) | 3u | Material::FLAG_ALPHA_TEST | 5u << 9 | 0x80u << 14);
    const float factor[4] = {1.0f, 0.5f, 0.0f, 2.0f};
    m.setBlendState(fileId(BLEND), factor);
    m.setDepthStencilState(fileId(DEPTH_STENCIL), 3);
    m.setRasterizerState(fileId(RASTERIZER));
    EXPECT_EQ(m.getPackedBlendFactor(), 0xFF007FFFu);
    const std::vector<u32> block = colorBlock(1.0f);
    const u32 choice = ((id(SLOT) ^ id(CHOICE)) & 0xFFFFF000u) | CHOICE;
    const Parameter params[] = {constant(MATERIAL_BLOCK, block),
                                object(Material::PARAM_STATE, SAMPLER, runtime(SAMPLER)),
                                object(Material::PARAM_CHOICE, SLOT, runtime(CHOICE), choice)};
    ASSERT_TRUE(m.setParameters(params, 3));
    EXPECT_EQ(m.getChoice(id(SLOT)), id(CHOICE));

    m.applyState(&draw, 2);
    const cDraw::StateBlock& s = draw.state();
    EXPECT_EQ(s.techniqueId, id(TECHNIQUE));
    EXPECT_EQ(s.passIndex, 2u);
    EXPECT_EQ(s.renderState.blendFactor, 0xFF007FFFu);
    EXPECT_EQ(s.renderState.blend, runtime(BLEND));
    EXPECT_EQ(s.renderState.depthStencil, runtime(DEPTH_STENCIL));
    EXPECT_EQ(s.renderState.rasterizer, runtime(RASTERIZER));
    EXPECT_EQ(s.renderState.stencilWord & 0xFF, 3u);
    EXPECT_TRUE(s.stateFlags & cDraw::SF_ALPHA_TEST);
    EXPECT_EQ((s.stateFlags >> 3) & 0xFF, 5u);
    EXPECT_EQ((s.stateFlags >> 11) & 0xFF, 0x80u);
    // The copy's blocks, not the caller's, go to the table.
    EXPECT_EQ(draw.getConstant(MATERIAL_BLOCK).object, m.findParameter(id(MATERIAL_BLOCK)));
    EXPECT_NE(draw.getConstant(MATERIAL_BLOCK).object, block.data());
    EXPECT_EQ(draw.getConstant(SAMPLER).object, runtime(SAMPLER));
    EXPECT_EQ(draw.getConstant(SLOT).object, runtime(CHOICE));
    EXPECT_EQ(draw.getConstant(SLOT).extra, choice);
    // The draw records with those states.
    draw.commitState();
    ASSERT_NE(draw.allocVertices(3, 16), nullptr);
    draw.draw();
}

TEST_F(MaterialTest, FindsEntriesInRowsOfOneTwoAndManyEntries) {
    for (u32 n : {1u, 2u, 3u, 9u}) {
        // Constant blocks at object indices in descending order, so that the
        // index must sort them.
        std::vector<std::vector<u32>> blocks;
        std::vector<Parameter> params;
        for (u32 i = 0; i < n; ++i) blocks.push_back({100 + i, 0, 0, 0});
        for (u32 i = 0; i < n; ++i) params.push_back(constant(200 - 3 * i, blocks[i]));
        Material m;
        ASSERT_TRUE(m.setParameters(params.data(), n));
        for (u32 i = 0; i < n; ++i) {
            const u32* found = m.findParameter(200 - 3 * i);
            ASSERT_NE(found, nullptr) << n << " " << i;
            EXPECT_EQ(found[0], 100 + i);
        }
        EXPECT_EQ(m.findParameter(201), nullptr) << n;
        EXPECT_EQ(m.findParameter(1), nullptr) << n;
        EXPECT_EQ(m.findEntry(Material::PARAM_TEXTURE, 200), nullptr) << n;
    }
}

TEST_F(MaterialTest, SettersWriteOnlyInsideTheirBlock) {
    const std::vector<u32> a(8, 0), b(8, 0);
    const Parameter params[] = {constant(ANIM_BLOCK, a), constant(EXTRA_BLOCK, b)};
    Material m;
    ASSERT_TRUE(m.setParameters(params, 2));
    u32* first = m.findParameter(ANIM_BLOCK);
    u32* second = m.findParameter(EXTRA_BLOCK);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Array of two vectors of four words from word 4: the second vector lies
    // past the 8-word block and is dropped.
    const float values[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    m.setParameterArray(ANIM_BLOCK, 1u << 8 | 3u << 10 | 4u << 12, values);
    EXPECT_EQ(first[4], bits(1.0f));
    EXPECT_EQ(first[7], bits(4.0f));
    m.setParameterWord(ANIM_BLOCK, 9u << 12, 0xDEAD);
    m.setParameterVector(ANIM_BLOCK, 3u << 10 | 6u << 12, values);
    EXPECT_EQ(first[6], bits(1.0f));
    EXPECT_EQ(first[7], bits(2.0f));
    for (u32 w = 0; w < 8; ++w) EXPECT_EQ(second[w], 0u) << w;
    // The extra block has accessors of its own.
    m.setExtraWord(2u << 12, 77);
    EXPECT_EQ(second[2], 77u);
    EXPECT_EQ(*m.getExtraWord(2u << 12), 77u);
    Material empty;
    EXPECT_EQ(*empty.getExtraWord(2u << 12), 0u);
}

TEST_F(MaterialTest, TextureAndStateSettersHoldOneReferenceEach) {
    nDraw::Texture* t1 = new nDraw::Texture(4, 4, 1, 39, nDraw::Buffer::USAGE_STATIC);
    nDraw::Texture* t2 = new nDraw::Texture(4, 4, 1, 39, nDraw::Buffer::USAGE_STATIC);
    const Parameter params[] = {object(Material::PARAM_TEXTURE, BASE_TEXTURE, t1),
                                object(Material::PARAM_STATE, SAMPLER, runtime(SAMPLER))};
    const s32 samplerCount = static_cast<const nDraw::Resource*>(runtime(SAMPLER))->getRefCount();
    {
        Material m;
        ASSERT_TRUE(m.setParameters(params, 2));
        EXPECT_EQ(t1->getRefCount(), 2);
        EXPECT_EQ(m.getBaseTexture(), t1);
        m.setBaseTexture(t1);
        EXPECT_EQ(t1->getRefCount(), 2);
        m.setTextureParameter(id(BASE_TEXTURE), t2);
        EXPECT_EQ(t1->getRefCount(), 1);
        EXPECT_EQ(t2->getRefCount(), 2);
        EXPECT_EQ(m.findEntry(Material::PARAM_TEXTURE, BASE_TEXTURE)->binding,
                  (id(BASE_TEXTURE) & ~0xFFFu) | t2->getCRC());

        m.setObjectParameter(id(SAMPLER), id(SAMPLER_B));
        EXPECT_EQ(m.findEntry(Material::PARAM_STATE, SAMPLER)->value, runtime(SAMPLER_B));
        EXPECT_EQ(static_cast<const nDraw::Resource*>(runtime(SAMPLER))->getRefCount(), samplerCount);
        // Only state objects are taken: a function is no counted object.
        m.setObjectParameter(id(SAMPLER), id(CHOICE));
        EXPECT_EQ(m.findEntry(Material::PARAM_STATE, SAMPLER)->value, runtime(SAMPLER_B));
    }
    EXPECT_EQ(t2->getRefCount(), 1);
    EXPECT_EQ(static_cast<const nDraw::Resource*>(runtime(SAMPLER_B))->getRefCount(), samplerCount);
    t1->release();
    t2->release();
}

TEST_F(MaterialTest, CloneCopiesTheParametersAndSharesTheAnimation) {
    Animation* animation = makeAnimation(animationBlock(30, Animation::TRACK_AUTO_PLAY, "Idle", {}));
    ASSERT_NE(animation, nullptr);
    nDraw::MaterialStd m;
    const std::vector<u32> block = colorBlock(1.0f);
    const Parameter p = constant(MATERIAL_BLOCK, block);
    ASSERT_TRUE(m.setParameters(&p, 1));
    m.setAnimation(animation);
    EXPECT_EQ(m.getAnimationSlot(0).track, 0);
    EXPECT_EQ(animation->getRefCount(), 2);

    Material* copy = m.clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->isKindOf(nDraw::MaterialStd::DTI));
    EXPECT_EQ(copy->getAnimation(), animation);
    EXPECT_EQ(animation->getRefCount(), 3);
    EXPECT_EQ(copy->getTechniqueId(), m.getTechniqueId());
    // The copy's block is its own.
    copy->setBaseColor(0, 0, 0, 0.5f);
    f32 color[4];
    m.getBaseColor(color);
    EXPECT_EQ(color[3], 1.0f);
    copy->getBaseColor(color);
    EXPECT_EQ(color[3], 0.5f);
    copy->release();
    EXPECT_EQ(animation->getRefCount(), 2);
    animation->release();
}

// ---- animation ----

TEST(AnimationTime, TracksHoldOrWrapAtTheirEnds) {
    struct Case {
        u32 flags;
        float time, step, expected;
    };
    for (const Case& c : {Case{0, 50, 20, 60}, Case{Animation::TRACK_LOOP, 50, 20, 10},
                          Case{Animation::TRACK_LOOP, 5, -10, 55}, Case{0, 5, -10, 0},
                          Case{Animation::TRACK_LOOP, 0, 185, 5}, Case{0, 10, 5, 15}}) {
        Animation* a = makeAnimation(animationBlock(60, c.flags, "T", {}));
        ASSERT_NE(a, nullptr);
        EXPECT_FLOAT_EQ(a->advance(0, c.time, c.step), c.expected) << c.flags << " " << c.time << " " << c.step;
        a->release();
    }
}

TEST(AnimationKeys, InterpolationTable) {
    // Keys {frame, value}.
    const u32 two[] = {0, bits(0.0f), 10, bits(1.0f)};
    const u32 one[] = {5, bits(0.7f)};
    struct Case {
        const u32* keys;
        u32 count, interpolation;
        float time, expected;
    };
    for (const Case& c : {Case{two, 2, Animation::INTERP_LINEAR, 2.5f, 0.25f},
                          Case{two, 2, Animation::INTERP_STEP, 9.9f, 0.0f},
                          Case{two, 2, Animation::INTERP_LINEAR, 12.0f, 1.0f},
                          // Looping: after the last key the curve runs back to
                          // the first one a track length (20) later.
                          Case{two, 2, Animation::INTERP_LINEAR_LOOP, 15.0f, 0.5f},
                          Case{two, 2, Animation::INTERP_HERMITE, 5.0f, 0.5f},
                          Case{one, 1, Animation::INTERP_LINEAR, 0.0f, 0.7f},
                          Case{one, 1, Animation::INTERP_HERMITE, 50.0f, 0.7f},
                          Case{one, 1, Animation::INTERP_HERMITE_LOOP, 12.0f, 0.7f}}) {
        EXPECT_NEAR(Animation::interpolate(c.keys, c.count, 2, 0, c.interpolation, c.time, 20), c.expected, 1e-5f)
            << c.interpolation << " at " << c.time;
    }
}

TEST(AnimationKeys, ProceduralChannelPhases) {
    // Channel word: function | mode << 4 | period << 8; a = 0, b = 1.
    auto channel = [](u32 function, u32 mode, u32 period) {
        std::vector<u32> w(20, 0);
        w[0] = function | mode << 4 | period << 8;
        w[2] = bits(1.0f);
        w[3] = bits(2.0f);
        return w;
    };
    struct Case {
        u32 function, mode, period;
        float time, expected;
    };
    for (const Case& c : {Case{1, 2, 30, 0.0f, 1.0f}, Case{1, 2, 30, 15.0f, 0.5f}, Case{1, 0, 30, 15.0f, 0.5f},
                          Case{1, 1, 30, 20.0f, 1.0f - 5.0f / 15.0f}, Case{2, 0, 30, 15.0f, 0.25f},
                          Case{1, 0, 30, -15.0f, 0.5f}, Case{1, 0, 0, 7.0f, 0.0f}, Case{9, 0, 30, 7.0f, 0.0f}}) {
        const std::vector<u32> w = channel(c.function, c.mode, c.period);
        EXPECT_NEAR(Animation::evaluateChannel(w.data(), c.time), c.expected, 1e-5f)
            << c.function << " " << c.mode << " " << c.time;
    }
}

TEST_F(MaterialTest, BlocksWriteThroughTheMaterialsSetters) {
    const std::vector<u32> zero(8, 0);
    const Parameter p = constant(ANIM_BLOCK, zero);
    // Kind 6, one key: offset (0.5, 0), scale (2, 2), no rotation, into two
    // rows from word 0; a switched-off block beside it.
    const std::vector<u32> uv = {fileId(ANIM_BLOCK), 6u | 1u << 8, 1u << 8 | 3u << 10,
                                 0, bits(0.5f), bits(0.0f), bits(2.0f), bits(2.0f), bits(0.0f)};
    const std::vector<u32> off = {fileId(ANIM_BLOCK), 8u | 1u << 8};
    Animation* a = makeAnimation(animationBlock(60, Animation::TRACK_AUTO_PLAY, "UV", {uv, off}, {fileId(ANIM_BLOCK)}));
    ASSERT_NE(a, nullptr);
    // Root 8, track 16 + 4 x (2 blocks + 1 buffer), the kind-6 block 12 + 24;
    // the switched-off block takes nothing.
    EXPECT_EQ(a->getSize(), 8u + 28u + 36u);
    EXPECT_EQ(a->getTrack(0)->blocks.size(), 1u);
    EXPECT_EQ(a->findTrack("UV"), 0u);
    EXPECT_EQ(a->findTrack("Walk"), 0xFFFFFFFFu);
    Material m;
    ASSERT_TRUE(m.setParameters(&p, 1));
    m.setAnimation(a);
    m.update(1.0f);
    const u32* block = m.findParameter(ANIM_BLOCK);
    const float rows[8] = {2, 0, 0, 0.5f, 0, 2, 0, 0};
    for (u32 w = 0; w < 8; ++w) EXPECT_EQ(block[w], bits(rows[w])) << w;
    EXPECT_FLOAT_EQ(m.getAnimationSlot(0).time, 1.0f);

    // Applied to a draw, the animated block is a private copy.
    m.applyState(&draw, 0);
    const void* applied = draw.getConstant(ANIM_BLOCK).object;
    EXPECT_NE(applied, block);
    ASSERT_NE(applied, nullptr);
    EXPECT_EQ(std::memcmp(applied, block, 32), 0);
    a->release();
}

TEST(AnimationFile, MalformedBlocksAreRefused) {
    const std::vector<u32> key = {0x123, 0u | 1u << 8, 0, 0, bits(1.0f)};
    const std::vector<u32> good = animationBlock(10, 0, "T", {key});
    std::vector<u8> bytes(4 * good.size());
    std::memcpy(bytes.data(), good.data(), bytes.size());
    Animation* a = Animation::create(bytes.data(), static_cast<u32>(bytes.size()), 0);
    ASSERT_NE(a, nullptr);
    a->release();
    // Every cut is refused; nothing reads past the bytes given.
    for (u32 cut = 0; cut < bytes.size(); ++cut) {
        std::vector<u8> part(bytes.begin(), bytes.begin() + cut);
        EXPECT_EQ(Animation::create(part.data(), cut, 0), nullptr) << cut;
    }
    struct Case {
        u32 word, value;
    };
    for (const Case& c : {Case{0, 0x40000000}, Case{2 + 4, 0xFFFFFF00}, Case{3 + 4 + 1, 7u | 1u << 8},
                          Case{3 + 4 + 1, 0u | 0xFFFFFFu << 8}, Case{2 + 1, 0xFFFFu << 2}}) {
        std::vector<u32> bad = good;
        bad[c.word] = c.value;
        std::vector<u8> b(4 * bad.size());
        std::memcpy(b.data(), bad.data(), b.size());
        const char* why = nullptr;
        EXPECT_EQ(Animation::create(b.data(), static_cast<u32>(b.size()), 0, &why), nullptr) << c.word;
        EXPECT_NE(why, nullptr);
    }
}

}  // namespace

namespace {

TEST_F(MaterialTest, StandardMaterialsAddTheDeferredLightingPass) {
    nDraw::Scene* scene = new nDraw::Scene(64, 32, 0, 0, nDraw::Scene::ATTR_DEFERRED, 1.0f, 0, 0, 0, 0);
    nDraw::MaterialStd m;
    m.setTechniqueId(id(TECHNIQUE));
    draw.state().scene = scene;

    // Pass 11 in a deferred view: one more pass, drawn into scene pass 4
    // with technique pass 1.
    draw.setSelector(11);
    draw.setMaterial(&m);
    EXPECT_TRUE(draw.getFlags() & cDraw::CTX_MULTI_PASS);
    draw.commitState();
    ASSERT_NE(draw.allocVertices(3, 16), nullptr);
    draw.draw();
    const u32 before = draw.getTagNum();
    draw.applyMaterialPasses();
    ASSERT_EQ(draw.getTagNum(), before + 1);
    EXPECT_EQ(draw.getList()[before].key >> 27, 4u);
    EXPECT_EQ(draw.getList()[before - 1].key >> 27, 11u);

    // Pass 16 needs the view's light mask and the material's switch.
    draw.setSelector(16);
    draw.setMaterial(&m);
    EXPECT_TRUE(draw.getFlags() & cDraw::CTX_SINGLE_PASS);
    draw.applyMaterialPasses();

    // A mode with no group for the material still draws passes 11 and 12 of
    // a deferred view, with technique pass 3.
    draw.state().drawMode = 0x40;
    draw.setSelector(12);
    draw.setMaterial(&m);
    EXPECT_TRUE(draw.getFlags() & cDraw::CTX_SINGLE_PASS);
    EXPECT_EQ(draw.state().passIndex, 3u);
    draw.applyMaterialPasses();
    draw.setSelector(14);
    draw.setMaterial(&m);
    EXPECT_TRUE(draw.getFlags() & cDraw::CTX_SUSPENDED);
    draw.applyMaterialPasses();

    // Outside a deferred view the standard material is the base one.
    draw.state().scene = nullptr;
    draw.state().drawMode = 1;
    draw.setSelector(11);
    draw.setMaterial(&m);
    EXPECT_TRUE(draw.getFlags() & cDraw::CTX_SINGLE_PASS);
    draw.applyMaterialPasses();
    scene->release();
}

}  // namespace

// ---- draw-mode groups, the view's environment and lighting, subsurface passes ----

namespace {

// The material the group tests draw with: its own states and one block.
struct GroupMaterial {
    explicit GroupMaterial(Material* material) : m(material) {
        m->setTechniqueId(id(TECHNIQUE));
        m->setDepthStencilState(fileId(DEPTH_STENCIL), 3);
        m->setRasterizerState(fileId(RASTERIZER));
        EXPECT_TRUE(m->setParameters(&parameter, 1));
    }
    Material* m;
    const std::vector<u32> block = colorBlock(1.0f);
    const Parameter parameter = constant(MATERIAL_BLOCK, block);
};

// The texture bound to a constant as a copy's or draw's snapshot saw it (the
// program reads only `index`).
const void* snapshotValue(const u32* record) {
    const cDraw::ShaderSnapshot* snapshot = testsupport::asDraw(record)->snapshot;
    return snapshot && snapshot->count ? snapshot->values[0] : nullptr;
}

u32 techniquePass(const u32* record) { return (testsupport::asDraw(record)->snapshot->techniqueWord >> 16) & 0xFF; }

nDraw::RenderTargetView* targetOf(const u32* record) {
    if (cDraw::kindOf(record) == cDraw::KIND_CLEAR)
        record = reinterpret_cast<const u32*>(reinterpret_cast<const cDraw::ClearRecord*>(record)->quad);
    return testsupport::asDraw(record)->target->target.color[0];
}

// Records one draw under the current material and finishes its passes.
void drawOnce(cDraw& draw) {
    draw.commitState();
    ASSERT_NE(draw.allocVertices(3, 16), nullptr);
    draw.draw();
    draw.applyMaterialPasses();
}

TEST_F(MaterialTest, DrawModeGroupsChooseTechniquePassAndWhatTheyWrite) {
    ASSERT_TRUE(fixedIdsMatch());
    Material m;
    GroupMaterial setup(&m);
    struct Case {
        u32 mode, selector;
        u32 lightTechnique;  // object index, 0 none
        bool lightEntry;
        u32 counter;
        u32 passes, scenePass, technique, pass;
        bool parameters;
    };
    const Case cases[] = {
        // 0x813: the material's own technique; lit passes follow the light
        // technique only while the counter is below 1.
        {1, 11, 0, false, 1, 1, 11, TECHNIQUE, 0, true},
        {1, 11, 0, false, 0, 1, 12, TECHNIQUE, 0, true},
        {1, 12, LIGHT_LIT, false, 0, 1, 16, TECHNIQUE, 0, true},
        {1, 16, 0, false, 0, 1, 12, TECHNIQUE, 0, true},
        {1, 16, LIGHT_LIT, false, 0, 1, 16, TECHNIQUE, 0, true},
        {1, 16, 0, false, 1, 1, 16, TECHNIQUE, 0, true},
        {0x20, 12, 0, false, 1, 1, 12, MODE_20, 1, false},
        {0x20, 16, 0, false, 1, 0, 16, 0, 0, false},
        {0x1000, 14, 0, false, 1, 1, 14, MODE_1000, 0, false},
        {0x208, 11, 0, false, 1, 1, 11, MODE_208, 0, true},
        {0x208, 20, 0, false, 1, 1, 20, MODE_208, 1, true},
        {0x208, 14, 0, false, 1, 0, 14, 0, 0, false},
        // 0x104 draws into pass 6; mask bit 0x4 picks the first of a pair.
        {0x100, 11, 0, false, 1, 1, 6, MODE_104, 1, true},
        {0x104, 12, 0, false, 1, 1, 6, MODE_104, 2, true},
        {0x104, 11, 0, true, 1, 0, 6, 0, 0, false},
        {0x104, 16, 0, false, 1, 0, 6, 0, 0, false},
        {0x104, 16, LIGHT_LIT, false, 1, 0, 6, 0, 0, false},
        {0x104, 20, LIGHT_104, false, 1, 1, 6, MODE_104, 4, true},
        {0x100, 16, LIGHT_104, false, 1, 1, 6, MODE_104, 5, true},
        {0x40, 11, 0, false, 1, 0, 11, 0, 0, false},
    };
    int light = 0;
    for (const Case& c : cases) {
        draw.resetState();
        cDraw::StateBlock& s = draw.state();
        s.drawMode = static_cast<u16>(c.mode);
        s.lightTechnique = c.lightTechnique ? id(c.lightTechnique) : 0;
        s.lightEntry = c.lightEntry ? &light : nullptr;
        s.lightCounter = c.counter;
        draw.setSelector(c.selector);
        draw.setMaterial(&m);
        const std::string at = std::to_string(c.mode) + "/" + std::to_string(c.selector);
        if (c.passes == 0) {
            EXPECT_TRUE(draw.getFlags() & cDraw::CTX_SUSPENDED) << at;
            draw.applyMaterialPasses();
            continue;
        }
        EXPECT_TRUE(draw.getFlags() & cDraw::CTX_SINGLE_PASS) << at;
        EXPECT_EQ(s.passWord & 0x1F, c.scenePass) << at;
        EXPECT_EQ(s.techniqueId & 0xFFF, c.technique) << at;
        EXPECT_EQ(s.passIndex, c.pass) << at;
        // Every group writes the rasterizer state; only 0x813 the
        // material's depth-stencil state, and the groups their option word.
        EXPECT_EQ(s.renderState.rasterizer, runtime(RASTERIZER)) << at;
        const bool own = c.technique == TECHNIQUE;
        EXPECT_EQ(s.renderState.depthStencil, own ? runtime(DEPTH_STENCIL) : nullptr) << at;
        EXPECT_EQ(s.optionWord, own ? 0u : id(MODE_FALLBACK)) << at;
        EXPECT_EQ(draw.getConstant(MATERIAL_BLOCK).object == m.findParameter(id(MATERIAL_BLOCK)), c.parameters) << at;
        draw.applyMaterialPasses();
    }
    // A light entry leaves the lit passes to the light only when the
    // material asks for it.
    draw.resetState();
    m.setFlags(m.getFlags() & ~Material::FLAG_SKIP_LIT);
    draw.state().drawMode = 0x104;
    draw.state().lightEntry = &light;
    draw.setSelector(11);
    draw.setMaterial(&m);
    EXPECT_TRUE(draw.getFlags() & cDraw::CTX_SINGLE_PASS);
    EXPECT_EQ(draw.state().passIndex, 0u);
    draw.applyMaterialPasses();
}

TEST_F(MaterialTest, StencilRangeGroupMasksTheStencilReference) {
    Material m(id(TECHNIQUE));
    m.setStencilRef(128);  // 0.502
    draw.reads({STENCIL_MASK});
    cDraw::StateBlock& s = draw.state();
    s.drawMode = 0x1000;
    s.stencilRangePass = 1;
    const f32 ranges[4][2] = {{0.0f, 0.5f}, {0.5f, 0.51f}, {0.25f, 1.0f}, {0.6f, 1.0f}};
    std::memcpy(s.stencilRanges, ranges, sizeof(ranges));
    draw.setMaterial(&m);
    EXPECT_EQ(s.passIndex, 1u);
    EXPECT_EQ(s.techniqueId & 0xFFF, static_cast<u32>(MODE_1000));
    drawOnce(draw);
    const u32* first = draw.getList()[draw.getTagNum() - 1].record;
    const auto* mask = static_cast<const f32*>(snapshotValue(first));
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(std::vector<f32>(mask, mask + 4), (std::vector<f32>{0, 1, 1, 0}));

    // Reference 0 lies in the first range, bounds included; the first draw
    // keeps the mask it was recorded with.
    m.setStencilRef(0);
    s.stencilRangePass = 0;
    draw.setMaterial(&m);
    EXPECT_EQ(s.passIndex, 0u);
    drawOnce(draw);
    const auto* second = static_cast<const f32*>(snapshotValue(draw.getList()[draw.getTagNum() - 1].record));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(std::vector<f32>(second, second + 4), (std::vector<f32>{1, 0, 0, 0}));
    EXPECT_EQ(std::vector<f32>(mask, mask + 4), (std::vector<f32>{0, 1, 1, 0}));
}

class EnvironmentSceneSystem : public cSceneBase {
public:
    void bindEnvironment(cDraw*, u32 mask) override { masks.push_back(mask); }
    std::vector<u32> masks;
};

TEST_F(MaterialTest, LitPassesBindTheViewsEnvironment) {
    EnvironmentSceneSystem sceneSystem;
    auto* scene = new nDraw::Scene(64, 32, 0, 0, 0, 1.0f, 0, 0, 0, 0);
    auto* cube = new nDraw::Texture(4, 4, 1, 39, nDraw::Buffer::USAGE_STATIC);
    scene->setEnvironmentTexture(cube);
    EXPECT_EQ(cube->getRefCount(), 2);
    Material m(id(TECHNIQUE));
    draw.state().scene = scene;

    draw.setSelector(11);
    draw.setMaterial(&m);
    EXPECT_EQ(draw.getConstant(ENVIRONMENT).object, cube);
    EXPECT_EQ(draw.getConstant(ENVIRONMENT).extra, (id(ENVIRONMENT) & ~0xFFFu) | cube->getCRC());
    EXPECT_EQ(sceneSystem.masks, std::vector<u32>{1});
    draw.applyMaterialPasses();

    // Other passes leave the constant alone.
    int marker = 0;
    draw.bindObject(ENVIRONMENT, &marker, 5);
    draw.setSelector(14);
    draw.setMaterial(&m);
    EXPECT_EQ(draw.getConstant(ENVIRONMENT).object, &marker);
    draw.applyMaterialPasses();

    // A view without one clears it; the selection bit goes to the scene.
    scene->setEnvironmentTexture(nullptr);
    EXPECT_EQ(cube->getRefCount(), 1);
    m.setFlags(m.getFlags() & ~Material::FLAG_ENVIRONMENT);
    draw.setSelector(12);
    draw.setMaterial(&m);
    EXPECT_EQ(draw.getConstant(ENVIRONMENT).object, nullptr);
    EXPECT_EQ(draw.getConstant(ENVIRONMENT).extra, 0u);
    EXPECT_EQ(sceneSystem.masks.back(), 0u);
    draw.applyMaterialPasses();

    // Only the 0x813 group binds the scene's environment.
    const size_t calls = sceneSystem.masks.size();
    draw.state().drawMode = 0x20;
    draw.setMaterial(&m);
    draw.applyMaterialPasses();
    EXPECT_EQ(sceneSystem.masks.size(), calls);

    scene->setEnvironmentTexture(cube);
    scene->release();
    EXPECT_EQ(cube->getRefCount(), 1);
    cube->release();
}

TEST_F(MaterialTest, StandardMaterialsBindTheViewsLightingForTheGBufferPass) {
    auto* scene = new nDraw::Scene(
        64, 32, 0, 0,
        nDraw::Scene::ATTR_DEFERRED | nDraw::Scene::ATTR_TRANSPARENT_SET | nDraw::Scene::ATTR_LIGHT_MASK, 1.0f, 0,
        2, 0, 0);
    ASSERT_NE(scene->getLightAccumulationTrans(1), nullptr);
    nDraw::MaterialStd m;
    m.setTechniqueId(id(TECHNIQUE));
    m.setCountWord(Material::COUNT_SWITCH);
    m.setFlags(m.getFlags() | 2u << 23);
    draw.state().scene = scene;
    draw.reads({DEFERRED_SWITCH});
    const u32 lit = sShader2::choiceWord(id(DEFERRED_SWITCH), id(DEFERRED_LIT));

    // Pass 16: the transparent set's lighting and the row of layer 2.
    draw.setSelector(16);
    draw.setMaterial(&m);
    ASSERT_TRUE(draw.getFlags() & cDraw::CTX_MULTI_PASS);
    EXPECT_EQ(draw.getConstant(ACCUMULATION0).object, scene->getLightAccumulationTrans(0));
    EXPECT_EQ(draw.getConstant(ACCUMULATION1).object, scene->getLightAccumulationTrans(1));
    EXPECT_EQ(draw.getConstant(DEFERRED_SWITCH).extra, lit);
    const auto* row = static_cast<const f32*>(draw.getConstant(DEFERRED_ROW).object);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(std::vector<f32>(row, row + 4), (std::vector<f32>{0, 0, 1, 0}));
    drawOnce(draw);
    // The G-buffer copy: scene pass 8, technique pass 2, the light mask and
    // the transparent G-buffer variant.
    const cDraw::SortEntry& copy = draw.getList()[draw.getTagNum() - 1];
    EXPECT_EQ(copy.key >> 27, 8u);
    EXPECT_EQ(techniquePass(copy.record), 2u);
    EXPECT_EQ(snapshotValue(copy.record), runtime(DEFERRED_GBUFFER_TRANS));
    EXPECT_EQ(draw.getConstant(LIGHT_MASK).object, scene->getLightMask());

    // Pass 11: the opaque lighting; the copy writes the G-buffer of pass 4.
    draw.setSelector(11);
    draw.setMaterial(&m);
    EXPECT_EQ(draw.getConstant(ACCUMULATION0).object, scene->getLightAccumulation(0));
    drawOnce(draw);
    const cDraw::SortEntry& opaque = draw.getList()[draw.getTagNum() - 1];
    EXPECT_EQ(opaque.key >> 27, 4u);
    EXPECT_EQ(snapshotValue(opaque.record), runtime(DEFERRED_GBUFFER));
    EXPECT_EQ(snapshotValue(draw.getList()[draw.getTagNum() - 2].record), runtime(DEFERRED_LIT));
    scene->release();
}

TEST_F(MaterialTest, SubsurfaceMaterialDrawsItsPassesUnderTheirTags) {
    nDraw::MaterialSSS m;
    m.setTechniqueId(id(TECHNIQUE));
    std::vector<u32> block(8, 0);
    block[3] = bits(2.0f);  // blur targets
    block[4] = bits(8.0f);  // target size
    const Parameter p = constant(SSS_BLOCK, block);
    ASSERT_TRUE(m.setParameters(&p, 1));
    m.update(0.0f);
    ASSERT_EQ(m.getTargetSize(), 8u);
    ASSERT_EQ(m.getBlurNum(), 2u);
    auto view = [](nDraw::Texture* t) { return t ? t->getColorView(0) : nullptr; };
    nDraw::Texture* irradiance = m.getIrradianceTarget();
    nDraw::Texture* blur0 = m.getBlurTarget(0);
    nDraw::Texture* blur1 = m.getBlurTarget(1);

    auto* scene = new nDraw::Scene(64, 32, 0, 0, 0, 1.0f, 0, 0, 0, 0);
    draw.state().scene = scene;
    draw.selectRenderTarget(11, true);
    nDraw::RenderTargetView* sceneTarget = draw.state().target.color[0];
    ASSERT_NE(sceneTarget, nullptr);

    draw.setSelector(11);
    draw.setMaterial(&m);
    ASSERT_TRUE(draw.getFlags() & cDraw::CTX_MULTI_PASS);
    // The irradiance and its blurred levels, the last level standing in for
    // the ones the chain does not reach, each with the shared sampler.
    nDraw::Texture* const levels[6] = {irradiance, blur0, blur1, blur1, blur1, blur1};
    for (u32 i = 0; i < 6; ++i) {
        EXPECT_EQ(draw.getConstant(SSS_IRRADIANCE + i).object, levels[i]) << i;
        EXPECT_EQ(draw.getConstant(SSS_SAMPLER_SLOT + i).extra,
                  sShader2::choiceWord(id(SSS_SAMPLER_SLOT + i), id(SSS_SAMPLER)))
            << i;
    }
    draw.reads({SSS_BLUR_SOURCE});
    const u32 depth = draw.getDepth();
    const u32 branches = draw.getBranchNum();
    drawOnce(draw);

    // Three groups: the light-mask clear, the distortion copy and the
    // irradiance copy with the blur chain after it.
    ASSERT_EQ(draw.getBranchNum(), branches + 3);
    const cDraw::BranchRecord* clear = draw.getBranch(branches);
    const cDraw::BranchRecord* distortion = draw.getBranch(branches + 1);
    const cDraw::BranchRecord* irradiancePass = draw.getBranch(branches + 2);
    EXPECT_STREQ(clear->name, "SSSLightMaskClear");
    EXPECT_STREQ(distortion->name, "SSSDist");
    EXPECT_STREQ(irradiancePass->name, "SSSIrradiance");
    ASSERT_EQ(clear->count, 1u);
    EXPECT_EQ(cDraw::kindOf(clear->entries[0].record), static_cast<u32>(cDraw::KIND_CLEAR));
    EXPECT_EQ(targetOf(clear->entries[0].record), view(m.getLightMaskTarget()));
    ASSERT_EQ(distortion->count, 1u);
    EXPECT_EQ(targetOf(distortion->entries[0].record), view(m.getDistortionTarget()));
    EXPECT_EQ(techniquePass(distortion->entries[0].record), 2u);
    ASSERT_EQ(irradiancePass->count, 3u);
    const cDraw::SortEntry* e = irradiancePass->entries;
    EXPECT_EQ(targetOf(e[0].record), view(irradiance));
    EXPECT_EQ(techniquePass(e[0].record), 1u);
    // Each blur step reads the previous result, after the copy in the sort.
    EXPECT_EQ(targetOf(e[1].record), view(blur0));
    EXPECT_EQ(snapshotValue(e[1].record), irradiance);
    EXPECT_EQ(targetOf(e[2].record), view(blur1));
    EXPECT_EQ(snapshotValue(e[2].record), blur0);
    EXPECT_NE(techniquePass(e[1].record), techniquePass(e[2].record));
    EXPECT_GT(e[1].key, e[0].key);
    // Back on the scene's target at the depth the material found.
    EXPECT_EQ(draw.getDepth(), depth);
    EXPECT_EQ(draw.state().target.color[0], sceneTarget);
    EXPECT_EQ(draw.state().scene, scene);

    // The light-mask kind: one group drawing into the light mask, with the
    // view's transform for the lit pass.
    KzMatrix viewMatrix = KzMatrix::identity();
    viewMatrix.m[3][0] = 5.0f;
    const s32 viewport[4] = {0, 0, 64, 32};
    draw.setView(viewMatrix, KzMatrix::identity(), viewport, 1.0f);
    draw.state().drawMode = 0x104;
    draw.setMaterial(&m);
    ASSERT_TRUE(draw.getFlags() & cDraw::CTX_MULTI_PASS);
    const KzMatrix viewProjection = draw.getViewProjection();
    const void* transform = draw.getConstant(SSS_LIGHT_MASK_BLOCK).object;
    ASSERT_NE(transform, nullptr);
    EXPECT_EQ(std::memcmp(transform, &viewProjection, sizeof(viewProjection)), 0);
    drawOnce(draw);
    ASSERT_EQ(draw.getBranchNum(), branches + 4);
    const cDraw::BranchRecord* lightMask = draw.getBranch(branches + 3);
    EXPECT_STREQ(lightMask->name, "SSSLightMask");
    ASSERT_EQ(lightMask->count, 1u);
    EXPECT_EQ(targetOf(lightMask->entries[0].record), view(m.getLightMaskTarget()));
    EXPECT_EQ(techniquePass(lightMask->entries[0].record), 5u);

    // Without targets the material draws its one pass.
    block[4] = 0;
    const Parameter none = constant(SSS_BLOCK, block);
    ASSERT_TRUE(m.setParameters(&none, 1));
    m.update(0.0f);
    EXPECT_EQ(m.getIrradianceTarget(), nullptr);
    draw.state().drawMode = 1;
    draw.setMaterial(&m);
    EXPECT_TRUE(draw.getFlags() & cDraw::CTX_SINGLE_PASS);
    draw.applyMaterialPasses();
    scene->release();
}

}  // namespace
