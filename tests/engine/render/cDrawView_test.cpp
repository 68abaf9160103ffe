#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "engine/render/cDraw.h"
#include "engine/render/cSceneBase.h"
#include "engine/render/nDrawScene.h"
#include "engine/render/nDrawTexture.h"
#include "tests/support/DrawSupport.h"
#include "tests/support/RenderFixture.h"

namespace {

using testsupport::DrawList;
using testsupport::ProgramDraw;

class DrawViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        fixture.render->beginFrame();
        list.begin(draw.get());
    }
    void TearDown() override { fixture.render->endFrame(); }

    const f32* viewportConstant() const {
        return static_cast<const f32*>(draw->getConstant(cDraw::CONST_VIEWPORT).object);
    }
    // The records of the list with their kinds, branches walked.
    std::vector<const u32*> records() const {
        std::vector<const u32*> out;
        testsupport::walk(draw->getList(), draw->getTagNum(), &out);
        return out;
    }

    testsupport::RenderFixture fixture{64, 32, true};
    std::unique_ptr<ProgramDraw> draw = std::make_unique<ProgramDraw>();
    DrawList list{256};
};

// An orthographic camera at the origin looking along +z (left-handed) or -z
// (right-handed), 8 x 4 wide, depth 1 to 3.
KzMatrix ortho(bool rightHanded) {
    KzMatrix m;
    rightHanded ? m.setOrthoRH(8.0f, 4.0f, 1.0f, 3.0f) : m.setOrthoLH(8.0f, 4.0f, 1.0f, 3.0f);
    return m;
}

TEST_F(DrawViewTest, FrustumTestsTreatTouchingSpheresAsInsideAndTouchingBoxesAsNot) {
    const s32 viewport[4] = {0, 0, 64, 32};
    draw->setView(KzMatrix::identity(), ortho(false), viewport, 0.0f);
    const f32* planes = draw->getFrustum();
    ASSERT_NE(planes, nullptr);
    // The near plane z = 1, facing the volume.
    EXPECT_FLOAT_EQ(planes[2], 1.0f);
    EXPECT_FLOAT_EQ(planes[3], -1.0f);

    // Touching the near plane from inside: distance equal to the radius.
    const f32 distance = planes[2] * 1.5f + planes[3];
    EXPECT_NEAR(distance, 0.5f, 1e-6f);
    EXPECT_EQ(draw->testSphere(KzVector3{0.0f, 0.0f, 1.5f}, distance) & 1, 1);
    EXPECT_EQ(draw->testSphere(KzVector3{0.0f, 0.0f, 1.5f}, distance * 1.001f) & 1, 0);
    // A box touching it exactly is not wholly inside that plane, nor outside.
    const s32 box = draw->testAABB(KzVector3{-0.5f, -0.5f, 1.0f}, KzVector3{0.5f, 0.5f, 2.0f});
    EXPECT_NE(box, -1);
    EXPECT_EQ(box & 1, 0);
    KzMatrix oriented = KzMatrix::identity();
    oriented.m[3][2] = 1.5f;
    EXPECT_EQ(draw->testOBB(oriented, KzVector3{0.5f, 0.5f, 0.5f}), box);

    // Well inside every plane, and beyond the far one.
    EXPECT_EQ(draw->testSphere(KzVector3{0.0f, 0.0f, 2.0f}, 0.25f), 0x3F);
    EXPECT_EQ(draw->testSphere(KzVector3{0.0f, 0.0f, 4.0f}, 0.5f), -1);
    EXPECT_EQ(draw->testAABB(KzVector3{5.0f, 0.0f, 2.0f}, KzVector3{6.0f, 1.0f, 2.5f}), -1);
    // Planes already passed are not tested again.
    EXPECT_EQ(draw->testSphereMasked(KzVector3{0.0f, 0.0f, 4.0f}, 0.5f, 0x3F), 0x3F);
    EXPECT_EQ(draw->testAABBMasked(KzVector3{-0.5f, -0.5f, 1.0f}, KzVector3{0.5f, 0.5f, 2.0f}, 0x2), box | 0x2);
}

TEST_F(DrawViewTest, AMirroredProjectionKeepsNormalsInwardAndSetsTheMirrorBit) {
    const s32 viewport[4] = {0, 0, 64, 32};
    draw->state().renderState.stencilWord = 0;
    draw->setView(KzMatrix::identity(), ortho(true), viewport, 2.5f);
    EXPECT_EQ(draw->state().renderState.stencilWord, cDraw::STENCIL_MIRROR | cDraw::STENCIL_CHANGED);
    // In front of a right-handed camera is -z.
    EXPECT_EQ(draw->testSphere(KzVector3{0.0f, 0.0f, -2.0f}, 0.25f), 0x3F);
    EXPECT_EQ(draw->testSphere(KzVector3{0.0f, 0.0f, 2.0f}, 0.25f), -1);
    EXPECT_FLOAT_EQ(draw->getViewParam(), 2.5f);

    draw->state().renderState.stencilWord = 0;
    draw->setView(KzMatrix::identity(), ortho(false), viewport, 0.0f);
    EXPECT_EQ(draw->state().renderState.stencilWord, 0u);  // was not mirrored: nothing changes
}

TEST_F(DrawViewTest, TheViewBlockHoldsTheCameraAndBothInverses) {
    // A camera at (1, 2, -5) looking along +z: the view moves the world by -position.
    KzMatrix view = KzMatrix::identity();
    view.m[3][0] = -1.0f;
    view.m[3][1] = -2.0f;
    view.m[3][2] = 5.0f;
    KzMatrix projection;
    projection.setPerspectiveLH(1.0f, 100.0f, 1.0f, 2.0f);
    const s32 viewport[4] = {0, 0, 64, 32};
    draw->setView(view, projection, viewport, 0.0f);

    const KzVector3 camera = draw->getCameraPosition();
    EXPECT_FLOAT_EQ(camera.x, 1.0f);
    EXPECT_FLOAT_EQ(camera.y, 2.0f);
    EXPECT_FLOAT_EQ(camera.z, -5.0f);
    EXPECT_FLOAT_EQ(draw->state().cameraPosition[2], -5.0f);
    EXPECT_FLOAT_EQ(draw->getCameraDirection().z, -1.0f);
    EXPECT_FLOAT_EQ(draw->getCameraParam(), projection.m[3][2] / projection.m[2][2]);
    const KzMatrix identity = draw->getViewProjection() * draw->getViewProjectionInverse();
    const KzMatrix projectionIdentity = draw->getProjection() * draw->getProjectionInverse();
    const KzMatrix viewIdentity = draw->getView() * draw->getViewInverse();
    for (u32 r = 0; r < 4; ++r) {
        for (u32 c = 0; c < 4; ++c) {
            EXPECT_NEAR(identity.m[r][c], r == c ? 1.0f : 0.0f, 1e-4f) << r << c;
            EXPECT_NEAR(projectionIdentity.m[r][c], r == c ? 1.0f : 0.0f, 1e-4f) << r << c;
            EXPECT_NEAR(viewIdentity.m[r][c], r == c ? 1.0f : 0.0f, 1e-6f) << r << c;
        }
    }
    // A point straight ahead lands in the middle of the viewport.
    const KzVector3 screen = draw->projectToScreen(KzVector3{1.0f, 2.0f, 5.0f});
    EXPECT_NEAR(screen.x, 32.0f, 1e-4f);
    EXPECT_NEAR(screen.y, 16.0f, 1e-4f);
    EXPECT_NEAR(screen.w, 10.0f, 1e-4f);

    // A singular matrix inverts to the identity.
    KzMatrix zero{};
    const KzMatrix inverted = cDraw::inverse(zero);
    for (u32 r = 0; r < 4; ++r)
        for (u32 c = 0; c < 4; ++c) EXPECT_EQ(inverted.m[r][c], r == c ? 1.0f : 0.0f);
}

TEST_F(DrawViewTest, ViewportsStoreTheirHalfSizeAndWriteTheConstantOnce) {
    nDraw::RenderTargetView target(nullptr, 64, 32);
    draw->setRenderTarget(&target, nullptr, 0);
    const s32 odd[4] = {-3, 5, 9, 11};
    draw->setViewport(odd);
    const s32 half[4] = {-1, 2, 4, 5};
    EXPECT_EQ(std::memcmp(draw->state().target.halfViewport, half, sizeof(half)), 0);

    const s32 rect[4] = {8, 4, 40, 28};
    draw->setViewport(rect);
    const f32* block = viewportConstant();
    ASSERT_NE(block, nullptr);
    const f32 expected[10] = {1.5f, -(8.0f / 24.0f + 1.0f), 0.25f, -0.375f, 64.0f,
                              32.0f, 1.0f / 64.0f, 1.0f / 32.0f, 1.0f / 32.0f, 1.0f / 24.0f};
    for (u32 i = 0; i < 10; ++i) EXPECT_FLOAT_EQ(block[i], expected[i]) << i;

    // The same rectangle again changes nothing.
    draw->state().target.targetWord &= ~cDraw::TARGET_CHANGED;
    draw->setViewport(rect);
    EXPECT_EQ(viewportConstant(), block);
    EXPECT_EQ(draw->state().target.targetWord & cDraw::TARGET_CHANGED, 0u);

    // Half-size rendering: the position words from the half rectangle, the
    // last two from the full one when the viewport is set...
    draw->setRenderTarget(&target, nullptr, 0x20);
    const s32 other[4] = {0, 0, 32, 16};
    draw->setViewport(other);
    block = viewportConstant();
    EXPECT_FLOAT_EQ(block[2], 16.0f / 128.0f);
    EXPECT_FLOAT_EQ(block[8], 1.0f / 32.0f);
    // ...and from the half one too when a new target size writes them all.
    nDraw::RenderTargetView small(nullptr, 32, 16);
    draw->setRenderTarget(&small, nullptr, 0x20);
    block = viewportConstant();
    EXPECT_FLOAT_EQ(block[4], 32.0f);
    EXPECT_FLOAT_EQ(block[8], 1.0f / 16.0f);
}

TEST_F(DrawViewTest, TargetsRememberSceneViewsAndTakeTheirDecodeModes) {
    nDraw::Texture color(16, 16, 1, 39, nDraw::Buffer::USAGE_RENDER_TARGET, 3u << 20);
    nDraw::Texture readable(16, 16, 1, 15, nDraw::Buffer::USAGE_DEPTH_STENCIL, nDraw::Texture::FLAG_READABLE_DEPTH);
    nDraw::Texture plain(16, 16, 1, 15, nDraw::Buffer::USAGE_DEPTH_STENCIL);
    ASSERT_NE(color.getColorView(0), nullptr);
    ASSERT_NE(readable.getDepthView(0), nullptr);

    draw->setRenderTarget(color.getColorView(0), plain.getDepthView(0), 0x1);
    EXPECT_EQ(draw->state().sceneColor, color.getColorView(0));
    EXPECT_EQ(draw->state().sceneDepth, plain.getDepthView(0));
    EXPECT_EQ(draw->state().decodeMode, 3u);
    EXPECT_EQ(draw->state().target.targetWord, 1u | 0x1u << 4 | cDraw::TARGET_CHANGED);

    // A readable depth view brings its own colour view as the scene colour.
    draw->setRenderTarget(color.getColorView(0), readable.getDepthView(0), 0x2);
    EXPECT_EQ(draw->state().sceneDepth, readable.getDepthView(0));
    EXPECT_EQ(draw->state().sceneColor, readable.getColorView(0));

    // Several colour views: the count, and a decode mode of 4 bits each.
    nDraw::RenderTargetView* views[2] = {color.getColorView(0), nullptr};
    draw->setRenderTargets(2, views, nullptr, 0);
    EXPECT_EQ(draw->state().target.targetWord & 7, 2u);
    EXPECT_EQ(draw->state().decodeMode, 3u | 13u << 4);
}

// A draw scene whose pass table the test fills.
class TableScene : public nDraw::Scene {
public:
    // The factory scene's own rows are cleared (its targets stay its own).
    TableScene() {
        for (PassTargets& row : mPassTargets) row = PassTargets{};
    }
    void set(u32 pass, nDraw::Texture* color0, nDraw::Texture* color1, nDraw::Texture* depth) {
        mPassTargets[pass] = PassTargets{{color0, color1, nullptr, nullptr}, depth};
    }
    void setAttribute(u32 attribute, s32 transparentType) {
        mSceneAttribute = attribute;
        mDeferredLightingTransparentType = transparentType;
    }
};

TEST_F(DrawViewTest, SelectingAPassBindsTheScenesTargetsWithItsBindingFlags) {
    nDraw::Texture gbuffer(16, 16, 1, 39, nDraw::Buffer::USAGE_RENDER_TARGET);
    nDraw::Texture second(16, 16, 1, 39, nDraw::Buffer::USAGE_RENDER_TARGET);
    nDraw::Texture depth(16, 16, 1, 15, nDraw::Buffer::USAGE_DEPTH_STENCIL);
    TableScene scene;
    scene.setAttribute(0x4000 | 0x2000 | 0x10000 | 0x20, 0);
    draw->state().viewNumber = 9;  // the common view: no scene preparation
    struct Case {
        u32 pass, flags;
    };
    for (const Case& c : {Case{4, 0x3}, Case{8, 0x23}, Case{9, 0x23}, Case{11, 0x43}, Case{18, 0x23}}) {
        scene.set(c.pass, &gbuffer, &second, &depth);
        draw->beginScene(&scene, 1, "scene");
        draw->selectRenderTarget(c.pass);
        const cDraw::TargetGroup& t = draw->state().target;
        EXPECT_EQ(t.targetWord, 2u | c.flags << 4 | cDraw::TARGET_CHANGED) << c.pass;
        EXPECT_EQ(t.color[1], second.getColorView(0));
        EXPECT_EQ(t.depth, depth.getDepthView(0));
        draw->endScene();
    }
    // Transparent type 2 keeps passes 8 and 9 at full size.
    scene.setAttribute(0x4000 | 0x2000, 2);
    draw->beginScene(&scene, 1, "scene");
    draw->selectRenderTarget(8);
    EXPECT_EQ((draw->state().target.targetWord >> 4) & 0xFFF, 0x3u);
    // A pass with no targets binds nothing; selecting the current pass again
    // does nothing unless forced.
    draw->selectRenderTarget(2);
    EXPECT_EQ(draw->state().target.color[0], gbuffer.getColorView(0));
    EXPECT_EQ(draw->state().passWord & 0x1F, 2u);
    scene.set(2, &second, nullptr, nullptr);
    draw->selectRenderTarget(2);
    EXPECT_EQ(draw->state().target.color[0], gbuffer.getColorView(0));
    draw->selectRenderTarget(2, true);
    EXPECT_EQ(draw->state().target.color[0], second.getColorView(0));
    draw->endScene();
}

TEST_F(DrawViewTest, BeginSceneOpensAGroupAtPassOneWithTheSceneAlphaState) {
    TableScene scene;
    draw->state().viewNumber = 9;
    draw->setPass(12);
    draw->setPriority(9);
    draw->state().stateFlags |= cDraw::SF_ALPHA_TEST | 3u << 11;
    draw->beginScene(&scene, 0x10, "Main");
    EXPECT_EQ(draw->state().scene, &scene);
    EXPECT_EQ(draw->state().passWord, 1u);
    EXPECT_EQ(draw->state().drawMode, 0x10);
    const u32 flags = draw->state().stateFlags;
    EXPECT_EQ(flags & (cDraw::SF_ALPHA_TEST | cDraw::SF_ALPHA_COVERAGE | 0x7FFF8u), 7u << 3 | cDraw::SF_ALPHA_COVERAGE);
    draw->endScene();
    EXPECT_EQ(draw->state().scene, nullptr);
    EXPECT_EQ(draw->state().passWord, 12u | 9u << 5);
    ASSERT_EQ(draw->getTagNum(), 1u);
    EXPECT_EQ(cDraw::kindOf(draw->getList()[0].record), cDraw::KIND_BRANCH);
}

TEST_F(DrawViewTest, ClearBordersClearsOnlyTheBandsOutsideTheViewport) {
    nDraw::RenderTargetView target(nullptr, 64, 32);
    draw->setRenderTarget(&target, nullptr, 0);
    const f32 black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const s32 full[4] = {0, 0, 64, 32};
    draw->setViewport(full);
    draw->clearBorders(cDraw::CLEAR_COLOR0, black, 1.0f, 0);
    EXPECT_EQ(draw->getTagNum(), 0u);

    const s32 inner[4] = {4, 2, 60, 30};
    draw->setViewport(inner);
    draw->clearBorders(cDraw::CLEAR_COLOR0, black, 1.0f, 0);
    ASSERT_EQ(draw->getTagNum(), 4u);
    const s32 bands[4][4] = {{0, 0, 64, 2}, {0, 30, 64, 32}, {0, 2, 4, 30}, {60, 2, 64, 30}};
    for (u32 i = 0; i < 4; ++i) {
        const u32* record = draw->getList()[i].record;
        ASSERT_EQ(cDraw::kindOf(record), cDraw::KIND_CLEAR);
        const auto* clear = reinterpret_cast<const cDraw::ClearRecord*>(record);
        EXPECT_EQ(std::memcmp(clear->quad->target->target.viewport, bands[i], 16), 0) << i;
    }
    // The viewport is back.
    EXPECT_EQ(std::memcmp(draw->state().target.viewport, inner, 16), 0);
}

TEST_F(DrawViewTest, CopiesRecordNothingWhenEmptyOrOntoTheirOwnSource) {
    nDraw::Texture bound(16, 16, 1, 39, nDraw::Buffer::USAGE_RENDER_TARGET);
    nDraw::Texture other(16, 16, 1, 39, nDraw::Buffer::USAGE_RENDER_TARGET);
    draw->setRenderTarget(bound.getColorView(0), nullptr, 0);
    draw->copyWholeTexture(&bound, 0, 0);
    EXPECT_EQ(draw->getTagNum(), 0u);
    const s32 empty[4] = {4, 4, 4, 8};
    const s32 at[2] = {1, 2};
    draw->copyTexture(empty, at, &other, 0, 0);
    EXPECT_EQ(draw->getTagNum(), 0u);

    const s32 rect[4] = {2, 3, 10, 7};
    draw->copyTexture(rect, at, &other, 0, 0);
    ASSERT_EQ(draw->getTagNum(), 1u);
    const u32* record = draw->getList()[0].record;
    ASSERT_EQ(cDraw::kindOf(record), cDraw::KIND_COPY);
    const auto* copy = reinterpret_cast<const cDraw::CopyRecord*>(record);
    EXPECT_EQ(copy->source, &other);
    EXPECT_EQ(std::memcmp(copy->sourceRect, rect, 16), 0);
    EXPECT_EQ(copy->position[1], 2);
    EXPECT_EQ(copy->quad->target->target.color[0], bound.getColorView(0));
    EXPECT_EQ(copy->quad->count, 4u);
}

TEST_F(DrawViewTest, OccluderViewsBeyondSevenBitsMeanNoOcclusion) {
    const u32 flagsBefore = draw->state().renderFlags & ~cDraw::RENDER_OCCLUDER_VIEW;
    struct Case {
        u32 index, stored;
    };
    for (const Case& c : {Case{5, 5}, Case{127, 127}, Case{128, 0}, Case{318, 0}}) {
        draw->setOccluderViewIndex(c.index);
        EXPECT_EQ(draw->getOccluderView(), c.stored) << c.index;
        EXPECT_EQ(draw->state().renderFlags & ~cDraw::RENDER_OCCLUDER_VIEW, flagsBefore);
    }
}

// ---- scene begin ----

class SceneBeginTest : public DrawViewTest {
protected:
    // A primary-style scene of the render target's size.
    std::unique_ptr<nDraw::Scene> makeScene(u32 attribute, s32 hdrType = 0) {
        return std::make_unique<nDraw::Scene>(64, 32, hdrType, 0, attribute, 0.0f, 0xFF404040u, 1, 3, 0);
    }
    void begin(nDraw::Scene* scene, const s32 viewport[4]) {
        draw->setViewport(viewport);
        draw->beginScene(scene, 1, "scene");
    }
    static const cDraw::DrawRecord* drawOf(const u32* record) {
        switch (cDraw::kindOf(record)) {
            case cDraw::KIND_CLEAR: return reinterpret_cast<const cDraw::ClearRecord*>(record)->quad;
            case cDraw::KIND_COPY: return reinterpret_cast<const cDraw::CopyRecord*>(record)->quad;
            case cDraw::KIND_BRANCH: return nullptr;
            default: return testsupport::asDraw(record);
        }
    }
    // Every record of the open scene group with its key.
    std::vector<cDraw::SortEntry> entries() const {
        const cDraw::SortEntry* records = draw->getList();
        return std::vector<cDraw::SortEntry>(records, records + draw->getTagNum());
    }
    static u32 passOf(const cDraw::SortEntry& e) { return e.key >> 27; }
};

TEST_F(SceneBeginTest, OverlayAndCommonViewsTakeNoEntriesAndRecordNothing) {
    const std::unique_ptr<nDraw::Scene> scene = makeScene(0x40);
    const s32 viewport[4] = {0, 0, 64, 32};
    for (u8 view : {8, 9, 0}) {
        draw->state().viewNumber = view;
        const u32 before = draw->getTagNum();
        begin(scene.get(), viewport);
        const bool prepared = view == 0;
        EXPECT_EQ(draw->getTagNum() > before, prepared) << int(view);
        EXPECT_EQ(draw->getConstant(976).extra, prepared ? 977u : 0u) << int(view);  // sRGB reads on
        EXPECT_EQ(draw->state().scene, scene.get());
        draw->endScene();
    }
}

TEST_F(SceneBeginTest, AltAntiAliasChoosesTheResolvePass) {
    // With HDR the resolve pass draws into whatever pass 20 binds.
    const std::unique_ptr<nDraw::Scene> scene = makeScene(0x40, 1);
    const nDraw::RenderTargetView* resolve = scene->getPassTexture(20)->getColorView(0);
    const s32 viewport[4] = {0, 0, 64, 32};
    for (u32 alt : {0u, 1u, 3u}) {
        fixture.render->setAltAntiAlias(alt);
        begin(scene.get(), viewport);
        u32 resolves = 0, boundAlone = 0, passIndex = 0;
        for (const cDraw::SortEntry& e : entries()) {
            const cDraw::DrawRecord* d = drawOf(e.record);
            if (!d) continue;
            if ((d->snapshot->techniqueWord & 0xFFF) == (0x47BF2A57u & 0xFFF)) {
                ++resolves;
                passIndex = (d->snapshot->techniqueWord >> 16) & 0xFF;
                EXPECT_EQ(passOf(e), 20u);
            }
            const cDraw::TargetGroup& t = d->target->target;
            if (t.color[0] == resolve && !t.depth && ((t.targetWord >> 4) & 0xFFF) == 0) ++boundAlone;
        }
        EXPECT_EQ(resolves, alt ? 1u : 0u) << alt;
        EXPECT_EQ(boundAlone > 0, alt != 0) << alt;
        if (alt) {
            EXPECT_EQ(passIndex, alt - 1);
        }
        draw->endScene();
    }
}

TEST_F(SceneBeginTest, ThePrimarySceneCopiesIntoPass22OnlyForAPartialViewport) {
    struct Case {
        u32 attribute;
        s32 viewport[4];
        u32 copies;
    };
    const Case cases[] = {{0x40, {0, 0, 64, 32}, 0}, {0x40, {8, 4, 40, 20}, 1}, {0x00, {0, 0, 64, 32}, 1}};
    for (const Case& c : cases) {
        const std::unique_ptr<nDraw::Scene> scene = makeScene(c.attribute);
        begin(scene.get(), c.viewport);
        u32 copies = 0;
        for (const cDraw::SortEntry& e : entries()) {
            if (cDraw::kindOf(e.record) != cDraw::KIND_COPY || passOf(e) != 22) continue;
            ++copies;
            const auto* copy = reinterpret_cast<const cDraw::CopyRecord*>(e.record);
            EXPECT_EQ(copy->source, scene->getPassTexture(22));
            EXPECT_EQ(e.key & 0x7FFFFFFu, 0x7FFFFFFu);  // highest priority of the pass
            EXPECT_EQ(std::vector<s32>(copy->sourceRect, copy->sourceRect + 4),
                      std::vector<s32>(c.viewport, c.viewport + 4));
            EXPECT_EQ(copy->position[0], c.viewport[0]);
            EXPECT_EQ(copy->position[1], c.viewport[1]);
        }
        EXPECT_EQ(copies, c.copies) << c.attribute << " " << c.viewport[2];
        // The viewport is the scene's again.
        EXPECT_EQ(draw->state().target.viewport[2], c.viewport[2]);
        draw->endScene();
    }
}

TEST_F(SceneBeginTest, OnlyAReducedSceneIsComposedIntoTheMainTexture) {
    const s32 viewport[4] = {0, 0, 64, 32};
    for (bool reduced : {false, true}) {
        const std::unique_ptr<nDraw::Scene> scene = makeScene(0x40 | (reduced ? 0x20u : 0u), 1);
        ASSERT_EQ(scene->getMainTargetReduction() != nullptr, reduced);
        const nDraw::RenderTargetView* main = scene->getPassTexture(16)->getColorView(0);
        begin(scene.get(), viewport);
        u32 composed = 0;
        for (const cDraw::SortEntry& e : entries()) {
            const cDraw::DrawRecord* d = drawOf(e.record);
            if (d && passOf(e) == 19 && d->target->target.color[0] == main) ++composed;
        }
        EXPECT_EQ(composed, reduced ? 1u : 0u) << reduced;
        // The reduced result was used up by the composition either way.
        EXPECT_EQ(draw->getConstant(790).object, nullptr) << reduced;
        EXPECT_EQ(draw->getConstant(784).object, scene->getPassTexture(16)) << reduced;
        draw->endScene();
    }
}

// A scene system holding built-in textures of its own.
// The scene base builds its own built-in textures on the test device.
class TestSceneSystem : public cSceneBase {};

TEST_F(SceneBeginTest, SceneEntriesFollowTheSceneTheSettingsAndTheSceneSystem) {
    const s32 viewport[4] = {0, 0, 64, 32};
    sRender* render = fixture.render;
    // Light accumulation precision 3 (8-bit) picks the low-precision variants.
    const std::unique_ptr<nDraw::Scene> plain = makeScene(0x40);
    begin(plain.get(), viewport);
    const std::pair<u32, u32> plainEntries[] = {{982, 982}, {976, 977},   {1257, 1258}, {1264, 1267}, {1265, 1268},
                                                {1262, 1263}, {1736, 1736}, {1269, 1269}, {1270, 1270}, {1717, 1717}};
    for (const auto& [entry, chosen] : plainEntries) EXPECT_EQ(draw->getConstant(entry).extra, chosen) << entry;
    // No scene system: its textures are left alone.
    EXPECT_EQ(draw->getConstant(834).object, nullptr);
    draw->endScene();

    TestSceneSystem sceneSystem;
    ASSERT_NE(sceneSystem.getNormalDecodeTexture(), nullptr);
    render->setDeferredLightingNormalType(1);
    render->mDeferredLightingFadeOutLighting = true;
    const std::unique_ptr<nDraw::Scene> distorted = makeScene(0x40 | 0x400);
    begin(distorted.get(), viewport);
    const bool tenBit = distorted->getPassTexture(21)->getFormat() == nDraw::Scene::FORMAT_RGB10A2;
    EXPECT_EQ(draw->getConstant(982).extra, tenBit ? 983u : 984u);
    EXPECT_EQ(draw->getConstant(1270).extra, 1271u);
    EXPECT_EQ(draw->getConstant(1717).extra, 1718u);
    EXPECT_EQ(draw->getConstant(834).object, sceneSystem.getNormalDecodeTexture());
    EXPECT_EQ(draw->getConstant(876).object, sceneSystem.getAxisColorCube());
    EXPECT_EQ(draw->getConstant(877).object, sceneSystem.getFaceIndexCube());
    EXPECT_EQ(draw->getConstant(878).object, sceneSystem.getFaceCoordCube());
    draw->endScene();
    render->setDeferredLightingNormalType(0);
    render->mDeferredLightingFadeOutLighting = false;
}

}  // namespace
