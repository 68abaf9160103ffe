#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>

#include "engine/render/cDraw.h"
#include "engine/render/cSceneBase.h"
#include "engine/render/nDrawTexture.h"
#include "tests/support/DrawSupport.h"
#include "tests/support/RenderFixture.h"

namespace {

// A scene whose camera answers are set by the test and whose palette binds
// to fixed constant-table entries.
class PaletteScene : public cSceneBase {
public:
    PaletteScene() {
        for (u32 i = 0; i < PALETTE_OBJ_NUM; ++i) mPaletteObject[i] = 900 + i;
    }
    bool cameraPaused = false;
    f32 weight = 0.0f;
    void clearMasks() { clearPaletteMasks(); }

protected:
    bool isCameraPaused() const override { return cameraPaused; }
    f32 getPreviousFrameWeight() const override { return weight; }
};

std::tuple<u32, u32, u32> parts(u32 handle) { return {handle & 0xFFF, (handle >> 12) & 0xFFF, handle >> 24}; }

TEST(ScenePaletteTest, AllocationTakesTheFirstFreeRunOfBlocks) {
    PaletteScene scene;  // no device: blocks are still handed out
    EXPECT_EQ(parts(scene.allocPalette(12)), std::make_tuple(0u, 0u, 1u));
    const u32 second = scene.allocPalette(24);
    EXPECT_EQ(parts(second), std::make_tuple(0u, 1u, 2u));
    EXPECT_EQ(parts(scene.allocPalette(12)), std::make_tuple(0u, 3u, 1u));
    scene.freePalette(second);
    EXPECT_EQ(parts(scene.allocPalette(24)), std::make_tuple(0u, 1u, 2u));
    EXPECT_EQ(parts(scene.allocPalette(36)), std::make_tuple(0u, 4u, 3u));
    EXPECT_EQ(parts(scene.allocPalette(1)), std::make_tuple(0u, 7u, 1u));
    EXPECT_EQ(parts(scene.allocPalette(13)), std::make_tuple(0u, 8u, 2u));
    // 336 matrices need a whole row: row 0 is partly taken.
    EXPECT_EQ(parts(scene.allocPalette(336)), std::make_tuple(1u, 0u, 28u));
    EXPECT_EQ(scene.getPaletteAllocation(1), cSceneBase::PALETTE_FULL_ROW);
    EXPECT_EQ(scene.allocPalette(337), cSceneBase::PALETTE_NONE);
    EXPECT_EQ(scene.allocPalette(0), cSceneBase::PALETTE_NONE);

    // Freeing -1 changes nothing.
    const u32 before = scene.getPaletteAllocation(0);
    scene.freePalette(cSceneBase::PALETTE_NONE);
    EXPECT_EQ(scene.getPaletteAllocation(0), before);
}

TEST(ScenePaletteTest, FullRowsAreSkippedAndAFullPaletteAnswersNone) {
    PaletteScene scene;
    for (u32 i = 0; i < cSceneBase::PALETTE_BLOCKS; ++i) EXPECT_EQ(scene.allocPalette(12) & 0xFFF, 0u);
    EXPECT_EQ(parts(scene.allocPalette(12)), std::make_tuple(1u, 0u, 1u));
    for (u32 row = 2; row < cSceneBase::PALETTE_ROWS; ++row) EXPECT_EQ(scene.allocPalette(336) & 0xFFF, row);
    // Room for 27 blocks left in row 1 only.
    EXPECT_EQ(scene.allocPalette(336), cSceneBase::PALETTE_NONE);
    EXPECT_EQ(parts(scene.allocPalette(27 * 12)), std::make_tuple(1u, 1u, 27u));
    EXPECT_EQ(scene.allocPalette(1), cSceneBase::PALETTE_NONE);
    scene.clearMasks();
    EXPECT_EQ(parts(scene.allocPalette(1)), std::make_tuple(0u, 0u, 1u));
}

TEST(ScenePaletteTest, WritePointerOncePerBlockWhileLocked) {
    testsupport::RenderFixture fixture;
    PaletteScene scene;
    ASSERT_NE(scene.getPaletteTexture(cSceneBase::PALETTE_CURRENT), nullptr);
    // Nothing allocated: nothing is locked.
    scene.beginPaletteFrame();
    EXPECT_EQ(scene.getPaletteLocked(), nullptr);
    scene.endPaletteFrame();

    scene.allocPalette(12 * 28);
    const u32 handle = scene.allocPalette(30);  // row 1, blocks 0-2
    EXPECT_EQ(scene.getPaletteWritePointer(handle), nullptr);  // not locked yet
    scene.beginPaletteFrame();
    ASSERT_NE(scene.getPaletteLocked(), nullptr);
    EXPECT_GE(scene.getPalettePitch(), cSceneBase::PALETTE_WIDTH * 16);
    void* p = scene.getPaletteWritePointer(handle);
    EXPECT_EQ(p, static_cast<u8*>(scene.getPaletteLocked()) + scene.getPalettePitch());
    EXPECT_EQ(scene.getPaletteWritePointer(handle), nullptr);  // already written
    EXPECT_EQ(scene.getPaletteWritePointer(cSceneBase::PALETTE_NONE), nullptr);
    scene.clearPaletteWrites();
    EXPECT_EQ(scene.getPaletteWritePointer(handle), p);
    // A second begin while locked changes nothing: same lock, writes kept.
    void* locked = scene.getPaletteLocked();
    scene.beginPaletteFrame();
    EXPECT_EQ(scene.getPaletteLocked(), locked);
    EXPECT_EQ(scene.getPaletteWritePointer(handle), nullptr);
    scene.endPaletteFrame();
    EXPECT_EQ(scene.getPaletteLocked(), nullptr);
    EXPECT_EQ(scene.getPaletteWritePointer(handle), nullptr);
}

TEST(ScenePaletteTest, TexturesRotateAndOnlyCurrentAndSpareTradeWhilePaused) {
    testsupport::RenderFixture fixture;
    PaletteScene scene;
    auto roles = [&] {
        return std::make_tuple(scene.getPaletteTexture(0), scene.getPaletteTexture(1), scene.getPaletteTexture(2));
    };
    const auto [a, b, c] = roles();
    scene.beginPaletteFrame();
    scene.endPaletteFrame();
    EXPECT_EQ(roles(), std::make_tuple(c, a, b));  // spare -> current -> previous -> spare
    scene.cameraPaused = true;
    scene.beginPaletteFrame();
    scene.endPaletteFrame();
    EXPECT_EQ(roles(), std::make_tuple(b, a, c));
}

TEST(ScenePaletteTest, EndBlendsThePreviousFramesMatrices) {
    testsupport::RenderFixture fixture;
    PaletteScene scene;
    const u32 handle = scene.allocPalette(12);
    auto frame = [&](f32 value) {
        scene.clearPaletteWrites();
        scene.beginPaletteFrame();
        auto* m = static_cast<f32*>(scene.getPaletteWritePointer(handle));
        if (m)
            for (u32 i = 0; i < 12 * 12; ++i) m[i] = value;
        scene.endPaletteFrame();
        return m != nullptr;
    };
    auto readCurrent = [&](u32 index) {
        nDraw::Texture* t = scene.getPaletteTexture(cSceneBase::PALETTE_CURRENT);
        nDraw::Texture::LockInfo info{};
        if (!t->lock(&info)) return -1.0f;
        const f32 v = static_cast<const f32*>(info.pBits)[index];
        t->unlock();
        return v;
    };
    ASSERT_TRUE(frame(2.0f));
    EXPECT_NE(scene.getPalettePrevious(), nullptr);
    scene.weight = 0.25f;
    ASSERT_TRUE(frame(4.0f));
    EXPECT_FLOAT_EQ(readCurrent(0), 0.25f * 2.0f + 0.75f * 4.0f);
    EXPECT_FLOAT_EQ(readCurrent(143), 3.5f);
    // Weight 0: the written values stay.
    scene.weight = 0.0f;
    ASSERT_TRUE(frame(8.0f));
    EXPECT_FLOAT_EQ(readCurrent(0), 8.0f);
}

TEST(ScenePaletteTest, BindSetsSourcesOnlyForSmallBlocks) {
    testsupport::RenderFixture fixture;
    PaletteScene scene;
    testsupport::ProgramDraw draw;
    const u32 small = scene.allocPalette(24);      // 2 blocks: k = (72 + 15) / 16 = 5
    const u32 large = scene.allocPalette(7 * 12);  // 7 blocks: texture only
    scene.beginPaletteFrame();
    scene.bindPalette(&draw, large);
    EXPECT_EQ(draw.getConstant(900).object, scene.getPaletteTexture(cSceneBase::PALETTE_CURRENT));
    EXPECT_EQ(draw.getConstant(901).object, scene.getPaletteTexture(cSceneBase::PALETTE_PREVIOUS));
    EXPECT_EQ(draw.getConstant(903).object, nullptr);
    EXPECT_EQ(draw.getConstant(904).object, nullptr);

    scene.bindPalette(&draw, small);
    const uintptr_t expected = reinterpret_cast<uintptr_t>(scene.getPaletteLocked()) | 5;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(draw.getConstant(903).object), expected);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(draw.getConstant(904).object), expected);
    EXPECT_EQ(draw.getConstant(905).object, nullptr);  // no previous frame yet
    scene.endPaletteFrame();

    scene.beginPaletteFrame();
    scene.bindPalette(&draw, large);
    scene.bindPalette(&draw, small);
    const uintptr_t previous = reinterpret_cast<uintptr_t>(scene.getPalettePrevious()) | 5;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(draw.getConstant(905).object), previous);
    scene.endPaletteFrame();
    // -1 binds nothing.
    scene.bindPalette(&draw, cSceneBase::PALETTE_NONE);
}

}  // namespace

namespace {

// Notes the palette frame steps the render system calls.
class StepScene : public cSceneBase {
public:
    void clearPaletteWrites() override {
        steps += "c";
        cSceneBase::clearPaletteWrites();
    }
    void beginPaletteFrame() override {
        steps += "b";
        cSceneBase::beginPaletteFrame();
    }
    void endPaletteFrame() override {
        steps += "e";
        cSceneBase::endPaletteFrame();
    }
    void setSceneConstants(cDraw*) override { steps += "s"; }
    std::string steps;
};

TEST(ScenePaletteTest, TheRenderFrameRunsThePaletteStepsAndTheSceneConstants) {
    testsupport::RenderFixture fixture{64, 32, true};
    {
        StepScene scene;
        const u32 handle = scene.allocPalette(12);
        fixture.render->beginFrame();
        EXPECT_NE(scene.getPaletteWritePointer(handle), nullptr);
        fixture.render->move();
        fixture.render->endFrame();
        EXPECT_EQ(scene.steps, "cbse");
        EXPECT_EQ(scene.getPaletteLocked(), nullptr);
    }
    // Without a scene the frame runs as before.
    fixture.render->beginFrame();
    fixture.render->move();
    fixture.render->endFrame();
}

}  // namespace
