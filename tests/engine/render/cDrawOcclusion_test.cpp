// The draw context's occluder view and its occlusion tests.
#include <gtest/gtest.h>

#include <memory>

#include "engine/render/cDraw.h"
#include "engine/render/sOccluder.h"
#include "tests/engine/render/OccluderTestSupport.h"
#include "tests/support/DrawSupport.h"
#include "tests/support/RenderFixture.h"

namespace {

using namespace occludertest;

class DrawOcclusionTest : public ::testing::Test {
protected:
    void SetUp() override {
        draw->resetState();
        ASSERT_TRUE(occluder->addOccluder(&near));
    }
    void select() { draw->selectOccluderView(KzMatrix::identity(), projection()); }

    std::unique_ptr<sOccluder> occluder = std::make_unique<sOccluder>();
    std::unique_ptr<cDraw> draw = std::make_unique<cDraw>();
    Source near{square(10.0f)};
};

TEST_F(DrawOcclusionTest, TheViewIsAskedForOnlyInTheOccludersDrawModes) {
    select();
    EXPECT_EQ(draw->getOccluderView(), 1u);
    // The other render flags stay.
    EXPECT_EQ(draw->state().renderFlags & ~cDraw::RENDER_OCCLUDER_VIEW,
              cDraw::RENDER_OCCLUSION | cDraw::RENDER_DEPTH_PREPASS);
    // No mode in common: the index is cleared and no view is built.
    occluder->mDrawMode = 0x2;
    select();
    EXPECT_EQ(draw->getOccluderView(), 0u);
    EXPECT_EQ(occluder->getInfoCount(), 1u);
    // Without an occluder system there is nothing to ask.
    occluder.reset();
    draw->state().renderFlags |= 5;
    select();
    EXPECT_EQ(draw->getOccluderView(), 0u);
}

TEST_F(DrawOcclusionTest, ViewsPast127AreKeptAsNoView) {
    for (u32 v = 1; v < 127; ++v) ASSERT_EQ(occluder->buildView(projection(), projectionInverse()), v);
    select();
    EXPECT_EQ(draw->getOccluderView(), 127u);
    // In 7 bits view 129 would read as view 1, whose occluders may be
    // another camera's: views past 127 cull nothing instead.
    for (u32 v = 128; v <= 129; ++v) {
        select();
        EXPECT_EQ(occluder->getInfoCount(), v);
        EXPECT_EQ(draw->getOccluderView(), 0u);
        EXPECT_FALSE(draw->testOccludedSphere({0.0f, 0.0f, 20.0f}, 0.1f));
    }
}

TEST_F(DrawOcclusionTest, VolumesBehindTheQuadAreHidden) {
    select();
    ASSERT_EQ(draw->getOccluderView(), 1u);
    KzMatrix turned = KzMatrix::identity();
    turned.m[3][2] = 20.0f;
    struct Case {
        const char* what;
        bool hidden;
        bool actual;
    };
    const Case cases[] = {
        {"sphere behind", true, draw->testOccludedSphere({0.0f, 0.0f, 20.0f}, 1.0f)},
        {"sphere reaching past the edge", false, draw->testOccludedSphere({0.0f, 0.0f, 20.0f}, 2.5f)},
        {"sphere in front", false, draw->testOccludedSphere({0.0f, 0.0f, 5.0f}, 0.1f)},
        {"box behind", true, draw->testOccludedAABB({-1.0f, -1.0f, 19.0f}, {1.0f, 1.0f, 21.0f})},
        {"box beside", false, draw->testOccludedAABB({2.0f, -1.0f, 19.0f}, {4.0f, 1.0f, 21.0f})},
        {"oriented box behind", true, draw->testOccludedOBB(turned, {1.0f, 1.0f, 1.0f})},
        {"oriented box too wide", false, draw->testOccludedOBB(turned, {2.5f, 1.0f, 1.0f})},
    };
    for (const Case& c : cases) EXPECT_EQ(c.actual, c.hidden) << c.what;

    // Occlusion off: nothing is hidden, whatever view the context holds.
    occluder->mUseOccluder = false;
    EXPECT_FALSE(draw->testOccludedSphere({0.0f, 0.0f, 20.0f}, 1.0f));
    EXPECT_FALSE(draw->testOccludedAABB({-1.0f, -1.0f, 19.0f}, {1.0f, 1.0f, 21.0f}));
    EXPECT_FALSE(draw->testOccludedOBB(turned, {1.0f, 1.0f, 1.0f}));
}

TEST(DrawOcclusionView, SetViewSelectsTheOccluderViewWhileOcclusionIsOn) {
    testsupport::RenderFixture fixture{64, 32, true};
    fixture.render->beginFrame();
    sOccluder occluder;
    Source near(square(10.0f));
    ASSERT_TRUE(occluder.addOccluder(&near));
    {
        auto draw = std::make_unique<cDraw>();
        testsupport::DrawList list(256);
        list.begin(draw.get());
        const s32 viewport[4] = {0, 0, 64, 32};
        draw->setView(KzMatrix::identity(), projection(), viewport, 0.0f);
        EXPECT_EQ(draw->getOccluderView(), 1u);
        EXPECT_TRUE(draw->testOccludedSphere({0.0f, 0.0f, 20.0f}, 1.0f));
        // With the context's occlusion flag off the view is left alone.
        draw->state().renderFlags &= ~cDraw::RENDER_OCCLUSION;
        draw->setView(KzMatrix::identity(), projection(), viewport, 0.0f);
        EXPECT_EQ(occluder.getInfoCount(), 1u);
    }
    fixture.render->endFrame();
}

}  // namespace
