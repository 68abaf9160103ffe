// Skinned drawing on the stand-in device: the palette variant, the palette
// written once a frame, the joint attribute textures by frame parity, the
// motion-blur cut and the deform pass at command-record level.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/render/cDraw.h"
#include "engine/render/cSceneBase.h"
#include "engine/render/nDrawTexture.h"
#include "tests/engine/model/SkeletonTestSupport.h"
#include "tests/support/DrawSupport.h"
#include "tests/support/RenderFixture.h"

namespace {

class SkinScene : public cSceneBase {};

class SkinTest : public ::testing::Test {
protected:
    void SetUp() override {
        fixture.render->mSkinningBorder = 40;
        fixture.render->beginFrame();
        restart(0x0002, 5);
    }
    void TearDown() override {
        unit.setModel(nullptr);
        fixture.render->endFrame();
    }
    void restart(u32 drawMode, u32 pass) {
        list.begin(&draw);
        draw.state().drawMode = static_cast<u16>(drawMode);
        draw.setPass(pass);
        draw.state().viewNumber = 9;
    }
    void place(rModel* model) {
        unit.setModel(model);
        unit.setVFCullLevel(0);
        unit.setState(cUnit::STATE_ACTIVE);
        unit.move();
    }
    u32 optionOf(u32 entry) const { return draw.getConstant(entry).extra & 0xFFF; }
    // The names of the tags recorded, in order.
    std::vector<std::string> tags() const {
        std::vector<const u32*> records;
        testsupport::walk(draw.getList(), draw.getTagNum(), &records);
        std::vector<std::string> out;
        for (const u32* r : records)
            if (cDraw::kindOf(r) == cDraw::KIND_BRANCH) {
                const auto* b = reinterpret_cast<const cDraw::BranchRecord*>(r);
                out.push_back(b->name ? b->name : "");
            }
        return out;
    }
    // The stream record of the first indexed draw (null none).
    const cDraw::StreamRecord* indexedStreams() const {
        std::vector<const u32*> records;
        testsupport::walk(draw.getList(), draw.getTagNum(), &records);
        for (const u32* r : records)
            if (cDraw::kindOf(r) == cDraw::KIND_DRAW_INDEXED) return testsupport::asDraw(r)->stream;
        return nullptr;
    }
    u32 countKind(u32 kind) const {
        std::vector<const u32*> records;
        testsupport::walk(draw.getList(), draw.getTagNum(), &records);
        u32 n = 0;
        for (const u32* r : records) n += cDraw::kindOf(r) == kind;
        return n;
    }

    testsupport::RenderFixture fixture{64, 32, true};
    SkinScene scene;
    testsupport::ProgramDraw draw;
    testsupport::DrawList list{512};
    uModel unit;
};

TEST(SkinVariant, TheJointCountAndTheSkinningBorderChooseThePair) {
    struct Case {
        u32 joints, border, pair;
    } cases[] = {{32, 40, 0}, {33, 40, 1}, {40, 40, 1}, {41, 40, 2}, {1, 0, 2}, {32, 32, 0}, {33, 32, 2}};
    for (const Case& c : cases) EXPECT_EQ(uModel::paletteVariant(c.joints, c.border), c.pair) << c.joints << "/" << c.border;
}

TEST_F(SkinTest, DrawingSetsThePaletteSwitchesOfTheVariant) {
    struct Case {
        u32 joints, a, b;
    } cases[] = {{32, 1235, 1236}, {33, 1237, 1234}, {41, 1233, 1234}};
    for (const Case& c : cases) {
        modtest::LoadedModel model(skeltest::chainModel(c.joints));
        place(model.get());
        unit.prepareDraw(&draw);
        EXPECT_EQ(optionOf(1233), c.a) << c.joints;
        EXPECT_EQ(optionOf(1234), c.b) << c.joints;
        unit.setModel(nullptr);
    }
}

TEST_F(SkinTest, ThePaletteIsWrittenOnceAFrameFromInverseBindAndWorld) {
    modtest::Model description = skeltest::chainModel(2);
    // Joint 1's inverse bind moves by -1 in y.
    description.secondMatrices = {{}, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -1, 0, 1}};
    modtest::LoadedModel model(description);
    place(model.get());
    fixture.render->endFrame();
    fixture.render->beginFrame();
    restart(0x0002, 5);
    ASSERT_NE(scene.getPaletteLocked(), nullptr);
    unit.mPos = KzVector3(5.0f, 0.0f, 0.0f, 0.0f);
    unit.move();
    const u32 slot = static_cast<u32>(unit.getPaletteSlot());
    const f32* block = reinterpret_cast<const f32*>(static_cast<const u8*>(scene.getPaletteLocked()) +
                                                    (slot & 0xFFF) * scene.getPalettePitch() +
                                                    ((slot >> 12) & 0xFFF) * cSceneBase::PALETTE_BLOCK_BYTES);
    for (int pass = 0; pass < 3; ++pass) {
        unit.prepareDraw(&draw);
        // Later passes of the frame find the block written already.
        unit.mJoint[1].mWmat.m[3][0] = 99.0f;
    }
    // Joint 1: world at (5, 1, 0), inverse bind -1 in y: S translates by
    // (5, 0, 0). The three texels hold S's columns (x, y, z rows, then w).
    const f32* joint1 = block + 12;
    EXPECT_FLOAT_EQ(joint1[0], 1.0f);
    EXPECT_FLOAT_EQ(joint1[3], 5.0f);   // column 0, row 3
    EXPECT_FLOAT_EQ(joint1[7], 0.0f);   // column 1, row 3
    EXPECT_FLOAT_EQ(joint1[5], 1.0f);   // column 1, row 1
    EXPECT_FLOAT_EQ(block[3], 5.0f);    // joint 0 at (5, 0, 0)
}

TEST_F(SkinTest, JointAttributesBecomeTexelsOfTheFrameParity) {
    modtest::LoadedModel model(skeltest::chainModel(2));
    place(model.get());
    unit.setShaderAttributes(true);
    unit.mJoint[1].mShaderAttributes = 0xFF0080FFu;  // bytes 255, 128, 0, 255
    unit.move();
    const u32 parity = fixture.render->getFrameNumber() & 1;
    nDraw::Texture* texture = unit.getJointAttrTexture(parity);
    ASSERT_NE(texture, nullptr);
    nDraw::Texture::LockInfo info{};
    ASSERT_TRUE(texture->lock(&info, 0, 0));
    const f32* texel = static_cast<const f32*>(info.pBits) + 4;
    EXPECT_FLOAT_EQ(texel[0], 1.0f);
    EXPECT_FLOAT_EQ(texel[1], 0.5019608f);
    EXPECT_FLOAT_EQ(texel[2], 0.0f);
    EXPECT_FLOAT_EQ(texel[3], 1.0f);
    texture->unlock(0);
    unit.prepareDraw(&draw);
    EXPECT_EQ(optionOf(1518), 1519u);
    // The next frame makes the other parity's texture.
    fixture.render->endFrame();
    fixture.render->beginFrame();
    restart(0x0002, 5);
    unit.move();
    EXPECT_NE(unit.getJointAttrTexture(parity ^ 1), nullptr);
    // Switched off: this parity's texture goes now, the other one a frame later.
    unit.setShaderAttributes(false);
    unit.move();
    EXPECT_EQ(unit.getJointAttrTexture(parity ^ 1), nullptr);
    EXPECT_NE(unit.getJointAttrTexture(parity), nullptr);
    unit.prepareDraw(&draw);
    EXPECT_EQ(optionOf(1518), 1518u);
    fixture.render->endFrame();
    fixture.render->beginFrame();
    restart(0x0002, 5);
    unit.move();
    EXPECT_EQ(unit.getJointAttrTexture(parity), nullptr);
}

TEST_F(SkinTest, AMotionBlurPassDrawsSkinnedModelsUpToTheirDistance) {
    modtest::LoadedModel skinned(skeltest::chainModel(1));
    modtest::Model plain;
    modtest::LoadedModel still(plain);
    struct Case {
        rModel* model;
        f32 depth;
        bool drawn;
    } cases[] = {{skinned.get(), 2000.0f, true}, {skinned.get(), 2000.5f, false}, {still.get(), 10.0f, false}};
    for (const Case& c : cases) {
        restart(0x0022, 5);
        const s32 viewport[4] = {0, 0, 64, 32};
        draw.setView(KzMatrix::identity(), KzMatrix::identity(), viewport, 0.0f);
        place(c.model);
        unit.mPos = KzVector3(0.0f, 0.0f, -c.depth, 0.0f);
        unit.move();
        unit.draw(&draw);
        EXPECT_EQ(countKind(cDraw::KIND_DRAW_INDEXED) > 0, c.drawn) << c.depth;
        unit.setModel(nullptr);
    }
}

TEST_F(SkinTest, TheDeformPassRecordsPositionsThenNormals) {
    modtest::Model description = skeltest::chainModel(2);
    description.deform = 6;
    description.deformWidth = 4;
    description.deformHeight = 2;
    description.deformOffsets = {4};
    description.deformA = std::vector<uint8_t>(96, 0);
    description.deformB = std::vector<uint8_t>(12, 0);
    modtest::LoadedModel model(description);
    ASSERT_TRUE(model.loaded);
    place(model.get());
    ASSERT_NE(unit.mpDeformPosTex, nullptr);
    ASSERT_NE(unit.mpDeformNormalWork, nullptr);
    EXPECT_EQ(unit.mpDeformPosTex->getWidth(), 4u);
    EXPECT_EQ(unit.mpDeformNormalWork->getFormat(), 2u);
    EXPECT_TRUE(unit.getFlags() & (1u << 25));
    restart(0x0002, 9);
    unit.draw(&draw);
    const std::vector<std::string> expected{"uModel-updatePosition", "uModel-updateNormal"};
    EXPECT_EQ(tags(), expected);
    // Position pass: the fill and one draw of the primitive; normal pass:
    // the fill, three normal draws and the resolve quad.
    EXPECT_EQ(countKind(cDraw::KIND_DRAW_INDEXED), 1u);
    EXPECT_GE(countKind(cDraw::KIND_DRAW), 3u);
    const cDraw::StreamRecord* streams = indexedStreams();
    ASSERT_NE(streams, nullptr);
    EXPECT_EQ(streams->vertexBuffer[1], model.get()->mpDeformBufferB);
    EXPECT_EQ(streams->offset[1], 4u);
    // Any other pass reads the deformed vertices instead of the palette.
    restart(0x0002, 5);
    unit.prepareDraw(&draw);
    EXPECT_EQ(optionOf(1511), 1517u);
    // and find their texels through the deform stream.
    restart(0x0002, 5);
    unit.draw(&draw);
    streams = indexedStreams();
    ASSERT_NE(streams, nullptr);
    EXPECT_EQ(streams->vertexBuffer[1], model.get()->mpDeformBufferB);
    EXPECT_EQ(streams->offset[1], 4u);
    unit.setModel(nullptr);
    EXPECT_EQ(unit.mpDeformPosTex, nullptr);
}

}  // namespace
