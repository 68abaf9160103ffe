#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/geometry/KzSphere.h"
#include "engine/render/cPrim.h"
#include "engine/render/cSceneBase.h"
#include "engine/render/nDrawBuffers.h"
#include "engine/render/nDrawMaterial.h"
#include "engine/render/nDrawTexture.h"
#include "engine/render/sPrimitive.h"
#include "engine/render/sShader2.h"
#include "tests/engine/render/ShaderTestSupport.h"
#include "tests/support/DrawSupport.h"
#include "tests/support/RenderFixture.h"

namespace {

using Part = cPrim::Part;

// A description with the primitive objects (indices 1 .. OBJECT_NUM, in
// cPrim's order) and a technique after them.
constexpr u32 kFirstObject = 1;
constexpr u32 kTechnique = kFirstObject + cPrim::OBJECT_NUM;
constexpr u32 kObjectCount = kTechnique + 1;

u32 indexOf(u32 which) { return kFirstObject + which; }

std::vector<mfx::u8> primDrawDescription() {
    mfx::Builder b(kObjectCount, 0x1234);
    const std::vector<mfx::u8> state(32, 0);
    for (u32 i = 0; i < cPrim::OBJECT_NUM; ++i) {
        const char* name = cPrim::kObjectNames[i];
        if (i >= cPrim::OBJ_SORTED_STATE) {
            const bool blend = i >= cPrim::OBJ_2D_BLEND && i < cPrim::OBJ_2D_DEPTH;
            b.object(indexOf(i), name, blend ? rShader2::KIND_BLEND : rShader2::KIND_DEPTH_STENCIL, state);
            continue;
        }
        // Blocks of 24 words whose defaults tell kept words from written ones.
        std::vector<mfx::u32> defaults(24, 0x3F800000u);
        b.object(indexOf(i), name, rShader2::KIND_CONSTANT_BUFFER,
                 mfx::Builder::bytes({24u, 0u, 0u, b.words(defaults)}));
    }
    std::vector<mfx::u32> technique = {4, 0, 0, 0, 0, 0, 0, 0};
    technique.resize(8 + 4 * 10, 0);
    b.object(kTechnique, "TPrim", rShader2::KIND_TECHNIQUE, mfx::Builder::bytes(technique));
    return b.finish();
}

// A scene that notes the lighting it is asked for.
class LightingScene : public cSceneBase {
public:
    void setLighting(cDraw*, u32 groupMask, u32 options, const KzSphere&) override {
        lighting.push_back({groupMask, options});
    }
    void setLights(cDraw*, u32 groupMask, u32 most, const KzSphere&) override { lights.push_back({groupMask, most}); }
    std::vector<std::pair<u32, u32>> lighting, lights;
};

class PrimDrawTest : public ::testing::Test {
protected:
    PrimDrawTest() {
        root.write(primDrawDescription());
        shaders = std::make_unique<sShader2>(nullptr, false);
        material = std::make_unique<nDraw::Material>(shaders->getObjectId(kTechnique));
    }
    void SetUp() override {
        fixture.render->beginFrame();
        list.begin(&draw);
        draw.setRenderTarget(&target, nullptr, 0);
        // A camera at the origin looking down -z.
        KzMatrix projection;
        projection.setPerspectiveRH(1.0f, 1000.0f, 1.0f, 2.0f);
        const s32 viewport[4] = {0, 0, 64, 32};
        draw.setView(KzMatrix::identity(), projection, viewport, 100.0f);
        draw.reads({indexOf(cPrim::OBJ_WORLD), indexOf(cPrim::OBJ_COLOR), indexOf(cPrim::OBJ_INTENSITY),
                    indexOf(cPrim::OBJ_TEX_TRANSFORM), cDraw::CONST_VIEW});
        groups[0] = cPrimMaterial::Group{64, 0, 6, 12, 3, 32, cDraw::PRIMITIVE_TRIANGLE_LIST, 7};
        groups[1] = cPrimMaterial::Group{0, 0, 10, 9, 0, 32, cDraw::PRIMITIVE_TRIANGLE_STRIP, 0};  // past the indices
        groups[2] = cPrimMaterial::Group{4096, 0, 0, 6, 0, 32, cDraw::PRIMITIVE_TRIANGLE_LIST, 0};  // past the vertices
        source = cPrimMaterial{material.get(), groups, 3, &vertices, &indices};
        prim.pushTag(1);
        prim.setContext(&draw);
        prim.setOwner(0x1345);
    }
    void TearDown() override {
        prim.popTag();
        fixture.render->endFrame();
    }

    Part part(u8 alpha, u32 attribute) const {
        Part p{};
        p.world = KzMatrix::identity();
        p.world.m[3][0] = 1.0f;
        p.world.m[3][1] = 2.0f;
        p.world.m[3][2] = -100.0f;  // 100 in front of the camera
        p.color[0] = 255;
        p.color[1] = 51;
        p.color[2] = 0;
        p.color[3] = alpha;
        p.intensity = 512;
        p.attribute = attribute;
        return p;
    }
    // The indexed draws recorded so far, with their sort keys.
    std::vector<std::pair<u32, const cDraw::DrawRecord*>> draws() const {
        std::vector<std::pair<u32, const cDraw::DrawRecord*>> out;
        for (u32 i = 0; i < draw.getTagNum(); ++i) {
            const cDraw::SortEntry& e = draw.getList()[i];
            if (cDraw::kindOf(e.record) == cDraw::KIND_DRAW_INDEXED) out.push_back({e.key, testsupport::asDraw(e.record)});
        }
        return out;
    }
    // The value a draw's snapshot holds for constant `read` (its place in
    // the reads list).
    static const f32* value(const cDraw::DrawRecord* record, u32 read) {
        return static_cast<const f32*>(record->snapshot->values[read]);
    }
    const void* runtime(u32 which) const { return shaders->getObject(indexOf(which)).object; }

    shadertest::ShaderRoot root;
    testsupport::RenderFixture fixture{64, 32, true};
    std::unique_ptr<sShader2> shaders;
    std::unique_ptr<nDraw::Material> material;
    testsupport::DrawList list{256};
    testsupport::ProgramDraw draw;
    nDraw::RenderTargetView target{nullptr, 64, 32};
    nDraw::VertexBuffer vertices{1024, nDraw::Buffer::USAGE_STATIC};
    nDraw::IndexBuffer indices{36, nDraw::Buffer::USAGE_STATIC};  // 18 indices
    cPrimMaterial::Group groups[3];
    cPrimMaterial source{};
    cPrim prim;
};

TEST(PrimPartRules, PassSelectorAndOpaqueness) {
    const struct {
        u8 alpha;
        u32 attribute, option, blend, pass;
        u32 selector;
        bool opaque;
    } cases[] = {
        {255, 1u << 12, 0, 0, 11, 24, true},
        {255, 0, 0, 0, 11, 24, false},                    // bit 12 is what makes it opaque
        {255, 1u << 12, 0, 0, 16, 24, false},             // the translucent pass
        {254, 1u << 12, 0, 0, 11, 16, false},             // alpha
        {255, 1u << 12, 1, 0, 11, 16, false},             // per-draw option
        {255, 1u << 12, 0, 3, 11, 16, false},             // blend mode
        {255, 1u << 12 | 1u << 25, 0, 0, 11, 16, false},  // bits 25, 29, 30
        {255, 1u << 12 | 1u << 29, 0, 0, 11, 16, false},
        {255, 1u << 12 | 1u << 30, 0, 0, 11, 16, false},
        {255, 1u << 12 | 1u << 0, 0, 0, 11, 20, false},  // bits 0, 21, 24 before all else
        {100, 1u << 21, 1, 2, 11, 20, false},
        {255, 1u << 12 | 1u << 21, 0, 0, 11, 20, true},  // bit 21 alone keeps it opaque
        {255, 1u << 12 | 1u << 24, 0, 0, 11, 20, false},
    };
    for (const auto& c : cases) {
        Part p{};
        p.color[3] = c.alpha;
        p.attribute = c.attribute;
        p.option = c.option;
        EXPECT_EQ(cPrim::passSelector(p, c.blend), c.selector) << std::hex << c.attribute;
        EXPECT_EQ(cPrim::isOpaque(p, c.pass, c.blend), c.opaque) << std::hex << c.attribute << " pass " << c.pass;
    }
    EXPECT_EQ(cPrim::sortedState(0x18), 3u);
    EXPECT_EQ(cPrim::sortedState(0x08), 1u);
    EXPECT_EQ(cPrim::sortedState(0x27), 0u);
}

TEST_F(PrimDrawTest, AnOpaquePartRecordsItsConstantsAndTheGroupFromTheMaterialsBuffers) {
    prim.setMaterial(&draw, &source, 3, nullptr, 0);
    const u32 passWord = draw.state().passWord, selector = draw.state().selector;
    const f32 offsets[2][2] = {{0.25f, 0.5f}, {-1.0f, 2.0f}};
    Part p = part(255, 1u << 12);
    p.offsets = offsets;
    p.offsetNum = 2;
    ASSERT_TRUE(prim.drawPart(&draw, p));

    const auto recorded = draws();
    ASSERT_EQ(recorded.size(), 1u);
    const auto [key, record] = recorded[0];
    // The material's own pass (11) and the low 12 of the command's owner bits.
    EXPECT_EQ(key >> 27, 11u);
    EXPECT_EQ(key & 0x7FFFFFF, 0x345u);
    EXPECT_EQ(record->count, 12u);
    EXPECT_EQ(record->first, 6u);
    EXPECT_EQ(record->baseVertex, 3);
    ASSERT_NE(record->stream, nullptr);
    EXPECT_EQ(record->stream->vertexBuffer[0], &vertices);
    EXPECT_EQ(record->stream->stride[0], 32u);
    EXPECT_EQ(record->stream->offset[0], 64u);
    EXPECT_EQ(record->stream->indexBuffer, &indices);
    EXPECT_EQ((record->snapshot->stateFlags >> 21) & 0xFF, cDraw::PRIMITIVE_TRIANGLE_LIST);

    // The world matrix's columns as rows.
    const f32* world = value(record, 0);
    const f32 columns[12] = {1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, -100};
    for (u32 i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(world[i], columns[i]) << i;
    // Colour times intensity 2.0, alpha as it is.
    const f32* color = value(record, 1);
    EXPECT_FLOAT_EQ(color[0], 2.0f);
    EXPECT_FLOAT_EQ(color[1], 0.4f);
    EXPECT_FLOAT_EQ(color[2], 0.0f);
    EXPECT_FLOAT_EQ(color[3], 1.0f);
    // Offsets in the offset column of the first two transforms only.
    const f32* transform = value(record, 3);
    EXPECT_FLOAT_EQ(transform[3], 0.25f);
    EXPECT_FLOAT_EQ(transform[7], 0.5f);
    EXPECT_FLOAT_EQ(transform[11], -1.0f);
    EXPECT_FLOAT_EQ(transform[15], 2.0f);
    EXPECT_FLOAT_EQ(transform[19], 1.0f);
    EXPECT_FLOAT_EQ(transform[0], 1.0f);

    // The caller's pass and selector are left as they were.
    EXPECT_EQ(draw.state().passWord, passWord);
    EXPECT_EQ(draw.state().selector, selector);

    // In scene pass 14 an opaque part sorts by its group's sort byte.
    material->setFlags((material->getFlags() & ~(0x1Fu << 26)) | 14u << 26);
    ASSERT_TRUE(prim.drawPart(&draw, p));
    EXPECT_EQ(draws().back().first, 14u << 27 | 7u * 512);
}

TEST_F(PrimDrawTest, ATranslucentPartSortsByDepthAndTakesItsDrawStateAndSeparateIntensity) {
    prim.setMaterial(&draw, &source, 3, nullptr, 0x3000);
    Part p = part(128, 1u << 12 | 2u << 3);
    p.option = 1;
    ASSERT_TRUE(prim.drawPart(&draw, p));
    const auto [key, record] = draws().back();
    // Pass 16; key = bias + (0x7FFF - 100) x 0x1000, OR the own priority.
    EXPECT_EQ(key >> 27, 16u);
    EXPECT_EQ(key & 0x7FFFFFF, (0x3000u + (0x7FFFu - 100) * 0x1000) | 0x345u);
    EXPECT_EQ(record->renderState->state.depthStencil, runtime(cPrim::OBJ_SORTED_STATE + 2));
    // With the option the colour is plain and the intensity stands alone.
    EXPECT_FLOAT_EQ(value(record, 1)[0], 1.0f);
    EXPECT_FLOAT_EQ(value(record, 1)[3], 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(value(record, 2)[0], 2.0f);

    // Behind the camera the key is the bias plus the whole depth range.
    p.world.m[3][2] = 50.0f;
    p.attribute = 1u << 12 | 3u << 3;
    ASSERT_TRUE(prim.drawPart(&draw, p));
    const auto [behindKey, behind] = draws().back();
    EXPECT_EQ(behindKey & 0x7FFFFFF, 0x7FFF000u | 0x345u);
    EXPECT_EQ(behind->renderState->state.depthStencil, runtime(cPrim::OBJ_SORTED_STATE + 3));
}

TEST_F(PrimDrawTest, ReducedViewsDrawOnlyTheShapeAndKeepNoBlendRecord) {
    const cPrim::BlendRecord blend{2, {0x11, 0x22}};
    for (u8 view : {3, 9}) {
        draw.state().viewNumber = view;
        prim.setMaterial(&draw, &source, 3, &blend, 0);
        EXPECT_EQ(prim.getBlend().mode, 0u) << int(view);
        const void* colorBefore = draw.getConstant(indexOf(cPrim::OBJ_COLOR)).object;
        ASSERT_TRUE(prim.drawPart(&draw, part(10, 0)));
        EXPECT_EQ(draw.getConstant(indexOf(cPrim::OBJ_COLOR)).object, colorBefore) << int(view);
        const cDraw::DrawRecord* record = draws().back().second;
        EXPECT_FLOAT_EQ(value(record, 0)[11], -100.0f);
        EXPECT_EQ(draw.state().techniqueId, material->getTechniqueId());
    }
    // Elsewhere the blend record is kept and its words reach the constants.
    draw.state().viewNumber = 0;
    prim.setMaterial(&draw, &source, 3, &blend, 0);
    EXPECT_EQ(prim.getBlend().mode, 2u);
    const auto* words = static_cast<const u32*>(draw.getConstant(indexOf(cPrim::OBJ_BLEND_CONSTANT)).object);
    ASSERT_NE(words, nullptr);
    EXPECT_EQ(words[0], 0x11u);
    EXPECT_EQ(words[1], 0x22u);
}

TEST_F(PrimDrawTest, GroupsOutsideTheMaterialOrItsBuffersAreNotDrawn) {
    prim.setMaterial(&draw, &source, 3, nullptr, 0);
    for (u32 group : {1u, 2u, 3u, 1000u}) {
        Part p = part(255, 1u << 12);
        p.group = group;
        EXPECT_FALSE(prim.drawPart(&draw, p)) << group;
        cPrim::Part2D flat{p, 0, 0.0f};
        EXPECT_FALSE(prim.draw2D(&draw, flat)) << group;
    }
    EXPECT_TRUE(draws().empty());
    // Nothing is drawn without a material.
    prim.setMaterial(&draw, nullptr, 3, nullptr, 0);
    EXPECT_FALSE(prim.drawPart(&draw, part(255, 1u << 12)));
    EXPECT_EQ(draw.getDepth(), 0u);
}

TEST_F(PrimDrawTest, TwoDimensionalPartsChooseBlendAndDepthStatesAndLeaveTheViewAlone) {
    const s32 small[4] = {8, 8, 24, 16};
    draw.setViewport(small);
    prim.begin2D(&draw);
    const s32 whole[4] = {0, 0, 64, 32};
    EXPECT_EQ(std::memcmp(draw.state().target.viewport, whole, 16), 0);
    EXPECT_EQ(std::memcmp(prim.getViewport(), whole, 16), 0);
    // Pixel (64, 32) at depth 100 is the clip corner (1, -1, 1).
    const KzMatrix& p2 = prim.get2DProjection();
    EXPECT_FLOAT_EQ(64 * p2.m[0][0] + p2.m[3][0], 1.0f);
    EXPECT_FLOAT_EQ(32 * p2.m[1][1] + p2.m[3][1], -1.0f);
    EXPECT_FLOAT_EQ(100 * p2.m[2][2], 1.0f);

    const KzMatrix viewBefore = draw.getView(), projectionBefore = draw.getProjection();
    const struct {
        u32 mode;
        u32 flags;
        f32 depth;
        u32 blend;  // object of the blend state
        s32 depthState;  // object of the depth state, -1 the material's
    } cases[] = {
        {0, 0, 0.0f, cPrim::OBJ_2D_BLEND, -1},
        {1, 0, 0.0f, cPrim::OBJ_2D_BLEND + 1, -1},
        {4, 0, 0.0f, cPrim::OBJ_2D_BLEND + 4, -1},
        {5, 0, 0.0f, cPrim::OBJ_2D_BLEND, -1},
        {0, cPrim::FLAG2D_DEPTH, -2.0f, cPrim::OBJ_2D_BLEND, cPrim::OBJ_2D_DEPTH},
        {0, cPrim::FLAG2D_DEPTH, 0.0f, cPrim::OBJ_2D_BLEND, cPrim::OBJ_2D_DEPTH + 1},
        {0, cPrim::FLAG2D_DEPTH | cPrim::FLAG2D_DEPTH_WRITE, 3.0f, cPrim::OBJ_2D_BLEND, cPrim::OBJ_2D_DEPTH + 5},
        {0, cPrim::FLAG2D_DEPTH | cPrim::FLAG2D_DEPTH_WRITE | cPrim::FLAG2D_SEE_THROUGH, 3.0f, cPrim::OBJ_2D_BLEND,
         cPrim::OBJ_2D_DEPTH + 2},
        {2, cPrim::FLAG2D_DEPTH | cPrim::FLAG2D_DEPTH_WRITE, -1.0f, cPrim::OBJ_2D_BLEND + 2, cPrim::OBJ_2D_DEPTH + 3},
    };
    for (const auto& c : cases) {
        const cPrim::BlendRecord blend{c.mode, {0, 0}};
        prim.setMaterial(&draw, &source, 3, &blend, 0);
        const void* depthBefore = draw.state().renderState.depthStencil;
        const cPrim::Part2D flat{part(255, 1u << 12), c.flags, c.depth};
        ASSERT_TRUE(prim.draw2D(&draw, flat)) << c.mode << " " << c.flags;
        const cDraw::DrawRecord* record = draws().back().second;
        EXPECT_EQ(record->renderState->state.blend, runtime(c.blend)) << c.mode << " " << c.flags;
        EXPECT_EQ(record->renderState->state.depthStencil,
                  c.depthState < 0 ? depthBefore : runtime(static_cast<u32>(c.depthState)))
            << c.mode << " " << c.flags << " " << c.depth;
        // Drawn through the 2D projection; the context's own view is back.
        EXPECT_EQ(std::memcmp(value(record, 4) + 60, &p2, 64), 0);
        const KzMatrix viewAfter = draw.getView(), projectionAfter = draw.getProjection();
        EXPECT_EQ(std::memcmp(&viewBefore, &viewAfter, sizeof(KzMatrix)), 0);
        EXPECT_EQ(std::memcmp(&projectionBefore, &projectionAfter, sizeof(KzMatrix)), 0);
    }
    EXPECT_EQ(draw.getDepth(), 0u);
}

TEST_F(PrimDrawTest, TheCameraRecordGivesTheViewOfLaterTwoDimensionalDraws) {
    const s32 region[4] = {0, 0, 32, 16};
    draw.setViewport(region);
    prim.setMaterial(&draw, &source, 3, nullptr, 77);
    const cPrim::CameraRecord camera{{0, 5, 10, 1}, {0, 1, 0, 0}, {0, 0, 0, 1}, 2.0f, 500.0f, 60.0f};
    prim.setCamera(&draw, &source, camera, 5);
    EXPECT_EQ(prim.getSortBias(), 0);
    KzMatrix view, projection;
    view.setLookAtRH(KzVector3(0, 5, 10), KzVector3(0, 0, 0), KzVector3(0, 1, 0));
    projection.setPerspectiveRH(2.0f, 500.0f, 60.0f * 0.017453292f, 1.0f);
    EXPECT_EQ(std::memcmp(&prim.getCameraView(), &view, 64), 0);
    EXPECT_EQ(std::memcmp(&prim.getCameraProjection(), &projection, 64), 0);
    // The context's view and viewport are kept (x, y, width, height).
    const KzMatrix contextProjection = draw.getProjection();
    EXPECT_EQ(std::memcmp(&prim.get2DProjection(), &contextProjection, 64), 0);
    const s32 kept[4] = {0, 0, 32, 16};
    EXPECT_EQ(std::memcmp(prim.getViewport(), kept, 16), 0);

    ASSERT_TRUE(prim.draw2D(&draw, cPrim::Part2D{part(255, 1u << 12), 0, 0.0f}));
    const f32* block = value(draws().back().second, 4);
    EXPECT_EQ(std::memcmp(block + 28, &view, 64), 0);
    EXPECT_EQ(std::memcmp(block + 60, &projection, 64), 0);
    // begin2D goes back to the plain 2D view.
    prim.begin2D(&draw);
    EXPECT_FALSE(prim.hasCamera());
}

TEST_F(PrimDrawTest, ApplyingAMaterialAsksTheSceneForLightingAndThePrimitiveSystemsLightCount) {
    LightingScene scene;
    prim.setMaterial(&draw, &source, 3, nullptr, 0);
    // Without a primitive system the individual lights are left out.
    EXPECT_EQ(scene.lighting, (std::vector<std::pair<u32, u32>>{{0xFFFFFFFFu, 7u}}));
    EXPECT_TRUE(scene.lights.empty());
    {
        sPrimitive primitives(4096, 48 * 16);
        primitives.mPrimModelLtNum = 5;
        prim.setMaterial(&draw, &source, 3, nullptr, 0);
        EXPECT_EQ(scene.lights, (std::vector<std::pair<u32, u32>>{{0xFFFFFFFFu, 5u}}));
        // Reduced views take no lighting.
        draw.state().viewNumber = 9;
        prim.setMaterial(&draw, &source, 3, nullptr, 0);
        EXPECT_EQ(scene.lighting.size(), 2u);
    }
}

}  // namespace
