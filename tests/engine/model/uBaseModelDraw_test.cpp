// The static model's draw, recorded into a real draw context on the
// stand-in device: the recorded entries, their keys, the shader entries
// and the command caches.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/model/uBaseModel.h"
#include "engine/model/uModelSky.h"
#include "engine/model/uModelSymmetry.h"
#include "engine/render/cDraw.h"
#include "engine/render/nDrawCommandCache.h"
#include "engine/render/nDrawMaterial.h"
#include "engine/render/nDrawState.h"
#include "tests/engine/model/ModelTestSupport.h"
#include "tests/support/DrawSupport.h"
#include "tests/support/RenderFixture.h"

namespace {

using modtest::LoadedModel;
using modtest::Model;

class ModelDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        fixture.render->beginFrame();
        restart(&draw, 0x0002);
        list2.begin(&other);
        setModes(&other, 0x0002, 5);
    }
    // A new frame's list for the main context (which resets its state),
    // then its draw modes and layer.
    void restart(cDraw* d, u32 drawMode, u32 layer = 5) {
        list.begin(d);
        setModes(d, drawMode, layer);
    }
    static void setModes(cDraw* d, u32 drawMode, u32 layer) {
        d->state().drawMode = static_cast<u16>(drawMode);
        d->setPass(layer);
        d->state().viewNumber = 9;  // no viewport marks
    }
    void TearDown() override {
        unit.setModel(nullptr);
        unit.clearCaches();
        fixture.render->endFrame();
    }
    // A unit at (x, y, z) showing the model.
    void place(rModel* model, f32 x, f32 y, f32 z) {
        unit.setModel(model);
        unit.mPos = KzVector3(x, y, z, 0.0f);
        unit.setState(cUnit::STATE_ACTIVE);
        unit.move();
    }
    // A perspective view from the origin down -z.
    void look(cDraw* d) {
        KzMatrix projection;
        projection.setPerspectiveRH(1.0f, 100000.0f, 1.0f, 1.0f);
        const s32 viewport[4] = {0, 0, 64, 32};
        d->setView(KzMatrix::identity(), projection, viewport, 0.0f);
    }
    std::vector<u32> priorities(const cDraw& d) const {
        std::vector<u32> out;
        for (u32 i = 0; i < d.getTagNum(); ++i) out.push_back(d.getList()[i].key & cDraw::PRIORITY_LAST);
        return out;
    }
    u32 optionOf(const cDraw& d, u32 entry) const { return d.getConstant(entry).extra & 0xFFF; }

    testsupport::RenderFixture fixture{64, 32, true};
    testsupport::ProgramDraw draw;
    testsupport::ProgramDraw other;
    testsupport::DrawList list{256};
    testsupport::DrawList list2{256};
    uBaseModel unit;
};

Model twoPrimitives() {
    Model m;
    m.materials = {"A", "B"};
    m.primitives.resize(2);
    m.primitives[1].material = 1;
    m.primitives[1].part = 1;
    m.sphere[3] = 10.0f;
    return m;
}

TEST_F(ModelDrawTest, TheLevelOfDetailFollowsTheDistanceOrAFixedType) {
    LoadedModel model(Model{});
    place(model.get(), 0, 0, 0);
    const struct {
        f32 distance;
        f32 mid, low;
        s32 type;
        u32 mask;
    } cases[] = {
        {999.5f, 3000, 1000, -1, 1}, {1001.0f, 3000, 1000, -1, 4}, {750.0f, 500, 1000, -1, 2},
        {1000.9f, 3000, 1000, -1, 1}, {10.0f, 3000, 1000, 2, 2},   {5000.0f, 3000, 1000, 0, 0},
    };
    for (const auto& c : cases) {
        unit.mLODMidDist = c.mid;
        unit.mLODLowDist = c.low;
        unit.setLODType(c.type);
        EXPECT_EQ(unit.getLODMask(&draw, KzVector3(0, 0, -c.distance, 0)), c.mask) << c.distance;
    }
}

TEST_F(ModelDrawTest, ATransparencyOfZeroDrawsNothingAndLeavesTheCachesAlone) {
    LoadedModel model(Model{});
    place(model.get(), 0, 0, -50);
    unit.setCacheMode(1);
    draw.state().drawMode = 0x0001;
    unit.mTransparency = 0.0f;
    unit.draw(&draw);
    EXPECT_EQ(draw.getTagNum(), 0u);
    EXPECT_EQ(unit.getCache(0), nullptr);
    unit.mTransparency = 0.0001f;
    unit.draw(&draw);
    EXPECT_EQ(draw.getTagNum(), 1u);
    EXPECT_NE(unit.getCache(0), nullptr);
    // The transparency is the fifth float of the per-object block.
    const auto* block = static_cast<const f32*>(draw.getConstant(cDraw::CONST_ALPHA_TEST).object);
    ASSERT_NE(block, nullptr);
    EXPECT_FLOAT_EQ(block[4], 0.0001f);
}

TEST_F(ModelDrawTest, SortKeysCarryDepthPriorityAndBias) {
    Model m;
    m.sphere[3] = 10.0f;
    m.primitives[0].sortBias = 2;
    LoadedModel model(m);
    const struct {
        const char* what;
        u32 layer;
        f32 z;
        u32 priority;
        s32 bias;
        u8 flags;
        u32 key;
    } cases[] = {
        {"layer 5", 5, -100.4f, 3, 0, 1, (3u << 24 | 110) + 2},
        {"priority 9 like 1", 5, -100.4f, 9, 0, 1, (1u << 24 | 110) + 2},
        {"behind the camera", 5, 500.0f, 3, 0, 1, (3u << 24) + 2},
        {"layer 16", 16, -100.4f, 3, 0, 1, ((0x7FFFu - 110) << 12) + 2},
        {"layer 14 with bias 100", 14, -100.4f, 3, 100, 1, ((0x7FFFu - 210) << 12) + 2},
        {"depth clamps", 16, -40000.0f, 3, 0, 1, 2},
        // The primitive's own sphere: its centre without the model radius.
        {"own sphere", 16, -100.4f, 3, 0, 1 | 4, ((0x7FFFu - 100) << 12) + 2},
    };
    for (const auto& c : cases) {
        model.get()->mpPrimitive[0].mFlags = c.flags;
        place(model.get(), 0, 0, c.z);
        unit.mDrawPriority = c.priority;
        unit.setPriorityBias(c.bias);
        restart(&draw, 0x0002, c.layer);
        unit.draw(&draw);
        ASSERT_EQ(draw.getTagNum(), 1u) << c.what;
        EXPECT_EQ(draw.getList()[0].key >> 27, c.layer) << c.what;
        EXPECT_EQ(priorities(draw)[0], c.key) << c.what;
    }
}

TEST_F(ModelDrawTest, OnlyPrimitivesThatPassEveryStaticTestAreDrawn) {
    const struct {
        const char* what;
        void (*edit)(modtest::Primitive&);
        bool hidePart1;
    } cases[] = {
        {"level-of-detail mask 0", [](modtest::Primitive& p) { p.lod = 0; }, false},
        {"drawn flag clear", [](modtest::Primitive& p) { p.flags = 0; }, false},
        {"pass mask without the pass", [](modtest::Primitive& p) { p.passMask = 0x0001; }, false},
        {"hidden part", [](modtest::Primitive&) {}, true},
    };
    for (const auto& c : cases) {
        Model m = twoPrimitives();
        c.edit(m.primitives[1]);
        LoadedModel model(m);
        place(model.get(), 0, 0, -50);
        unit.setAllParts(1);
        if (c.hidePart1) unit.setPartVisible(1, false);
        restart(&draw, 0x0002);
        unit.draw(&draw);
        EXPECT_EQ(draw.getTagNum(), 1u) << c.what;
        // Nor is it counted in a cache.
        unit.setCacheMode(1);
        restart(&draw, 0x0006);
        unit.finalMove();
        unit.draw(&draw);
        ASSERT_NE(unit.getCache(1), nullptr) << c.what;
        EXPECT_EQ(unit.getCache(1)->getEntryCount(), 1u) << c.what;
        unit.setCacheMode(0);
        restart(&draw, 0x0002);
        unit.setModel(nullptr);
    }
}

TEST_F(ModelDrawTest, ACacheBelongsToTheFirstContextOfTheFrame) {
    LoadedModel model(twoPrimitives());
    place(model.get(), 0, 0, -50);
    unit.setCacheMode(1);
    unit.finalMove();  // the parts snapshot taken
    draw.state().drawMode = other.state().drawMode = 0x0008;  // cache 2
    unit.draw(&draw);
    nDraw::CommandCache* cache = unit.getCache(2);
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->getEntryCount(), 2u);
    EXPECT_EQ(draw.getTagNum(), 2u);  // recorded, then replayed
    unit.draw(&other);               // records directly
    EXPECT_EQ(other.getTagNum(), 2u);
    EXPECT_EQ(unit.getCache(2), cache);
    // The next frame the owner replays the same cache.
    unit.finalMove();
    restart(&draw, 0x0008);
    unit.draw(&draw);
    EXPECT_EQ(unit.getCache(2), cache);
    EXPECT_EQ(draw.getTagNum(), 2u);
    // A new level of detail records a new cache.
    unit.finalMove();
    unit.setLODType(2);
    model.get()->mpPrimitive[0].mPartWord |= 2u << 24;
    model.get()->mpPrimitive[1].mPartWord &= 0x00FFFFFFu;
    model.get()->mpPrimitive[1].mPartWord |= 1u << 24;
    restart(&draw, 0x0008);
    unit.draw(&draw);
    ASSERT_NE(unit.getCache(2), nullptr);
    EXPECT_EQ(unit.getCache(2)->getEntryCount(), 1u);
    // Hiding a part drops the caches at the frame's end.
    unit.setPartVisible(0, false);
    unit.finalMove();
    EXPECT_EQ(unit.getCache(2), nullptr);
}

TEST_F(ModelDrawTest, AReplayThatFailsRecordsTheDrawsInstead) {
    LoadedModel model(twoPrimitives());
    place(model.get(), 0, 0, -50);
    unit.setCacheMode(1);
    unit.finalMove();
    restart(&draw, 0x0001);
    unit.draw(&draw);
    ASSERT_NE(unit.getCache(0), nullptr);
    // A list with room for one entry cannot take the cache's two.
    unit.finalMove();
    testsupport::DrawList small{1};
    small.begin(&draw);
    setModes(&draw, 0x0001, 5);
    unit.draw(&draw);
    EXPECT_EQ(draw.getTagNum(), 1u);
    EXPECT_EQ(unit.getCache(0), nullptr);
}

TEST_F(ModelDrawTest, ACachedModelReplaysOnlyThePrimitivesInView) {
    Model m = twoPrimitives();
    m.sphere[3] = 500.0f;
    m.boxMin[0] = m.boxMin[1] = m.boxMin[2] = -500.0f;
    m.boxMax[0] = m.boxMax[1] = m.boxMax[2] = 500.0f;
    // The second primitive sits behind the camera.
    auto& behind = m.primitives[1].bounds[0];
    behind.sphere[2] = 300.0f;
    behind.min[2] = 299.0f;
    behind.max[2] = 301.0f;
    behind.obb[14] = 300.0f;
    LoadedModel model(m);
    place(model.get(), 0, 0, -100);
    look(&draw);
    unit.setCacheMode(1);
    draw.state().drawMode = 0x0001;
    unit.draw(&draw);
    nDraw::CommandCache* cache = unit.getCache(0);
    ASSERT_NE(cache, nullptr);
    ASSERT_EQ(cache->getEntryCount(), 2u);
    EXPECT_TRUE(cache->isEnabled(0));
    EXPECT_FALSE(cache->isEnabled(1));
    EXPECT_EQ(draw.getTagNum(), 1u);
    // Without a cache the same primitive is culled before it is recorded.
    unit.setCacheMode(0);
    restart(&draw, 0x0001);
    look(&draw);
    unit.draw(&draw);
    EXPECT_EQ(draw.getTagNum(), 1u);
    // Culling off draws both.
    unit.setVFCullLevel(0);
    restart(&draw, 0x0001);
    look(&draw);
    unit.draw(&draw);
    EXPECT_EQ(draw.getTagNum(), 2u);
}

TEST_F(ModelDrawTest, AModelOutsideTheViewRecordsNothing) {
    LoadedModel model(Model{});
    place(model.get(), 0, 0, 100);  // behind the camera
    look(&draw);
    unit.draw(&draw);
    EXPECT_EQ(draw.getTagNum(), 0u);
    unit.setVFCullLevel(0);
    unit.draw(&draw);
    EXPECT_EQ(draw.getTagNum(), 1u);
}

TEST_F(ModelDrawTest, ShadowReceiveSwitchesFollowTheDrawModes) {
    LoadedModel model(Model{});
    place(model.get(), 0, 0, -50);
    const struct {
        u32 mode;
        u32 option;
    } cases[] = {{0x4 | 0x8, 1642}, {0x100 | 0x200, 1642}, {0x4, 1644}, {0x100 | 0x8, 1644}, {0, 1644}};
    for (const auto& c : cases) {
        unit.mDrawMode = c.mode;
        unit.draw(&draw);
        // No scene environment: no single shadow, the switch keeps its option.
        EXPECT_EQ(optionOf(draw, 1641), c.option) << c.mode;
        EXPECT_EQ(optionOf(draw, 1831), 1831u) << c.mode;
    }
    unit.setMultiShadowReceive(true);
    unit.mDrawMode = 0x4 | 0x8;
    unit.draw(&draw);
    EXPECT_EQ(optionOf(draw, 1831), 1642u);
    EXPECT_EQ(optionOf(draw, 1833), 1644u);
}

TEST_F(ModelDrawTest, TheTransformSwitchFollowsFixPositionAndSkinningKind) {
    Model m;
    m.primitives.resize(2);
    m.primitives[1].flags = 1 | (2 << 3);
    LoadedModel model(m);
    place(model.get(), 0, 0, -50);
    unit.draw(&draw);
    // The last primitive's skinning kind 2 leaves its options behind.
    EXPECT_EQ(optionOf(draw, 1238), 1241u);
    EXPECT_EQ(optionOf(draw, 1246), 1249u);
    model.get()->mpPrimitive[1].mFlags = 1;
    unit.draw(&draw);
    EXPECT_EQ(optionOf(draw, 1238), 1239u);
    unit.setFixPosition(true);
    unit.draw(&draw);
    EXPECT_EQ(optionOf(draw, 1238), 1238u);
}

// A material that draws with a given rasterizer state.
class CullMaterial : public nDraw::Material {
public:
    explicit CullMaterial(const nDraw::RasterizerState* state) { mpRasterizerState = state; }
};

class ModelVariantTest : public ModelDrawTest {
protected:
    void show(uBaseModel* model, rModel* resource, f32 z) {
        model->setModel(resource);
        model->mPos = KzVector3(0.0f, 0.0f, z, 0.0f);
        model->setState(cUnit::STATE_ACTIVE);
        model->move();
    }
};

TEST_F(ModelVariantTest, SymmetricModelsSortByDepthAloneOutsideTheDepthLayers) {
    Model m;
    m.sphere[3] = 10.0f;
    m.primitives.resize(2);
    m.primitives[0].sortBias = 7;
    m.primitives[1].sortBias = 3;
    LoadedModel model(m);
    const struct {
        u32 layer;
        f32 z;
        std::vector<u32> keys;
    } cases[] = {
        {5, -100.4f, {110, 110}},
        {5, -2e8f, {0x7FFFFFF, 0x7FFFFFF}},
        {5, 50.0f, {0, 0}},
        // The depth-sorted layers keep the base keys, sort bias included.
        {16, -100.4f, {((0x7FFFu - 110) << 12) + 7, ((0x7FFFu - 110) << 12) + 3}},
    };
    for (const auto& c : cases) {
        uModelSymmetry symmetric;
        symmetric.mDrawPriority = 6;
        show(&symmetric, model.get(), c.z);
        restart(&draw, 0x0002, c.layer);
        symmetric.draw(&draw);
        EXPECT_EQ(priorities(draw), c.keys) << c.z;
        EXPECT_EQ(optionOf(draw, 1511), 1516u);
        symmetric.setModel(nullptr);
    }
}

TEST_F(ModelVariantTest, SymmetricModelsSwapCullingForThePresetStates) {
    LoadedModel model(Model{});
    for (u32 cull : {0u, 1u, 2u, 3u}) {
        nDraw::RasterizerState state(nDraw::RasterizerState::Desc{cull << 3, 0, 0, 0.0f});
        auto* material = new CullMaterial(&state);
        uModelSymmetry symmetric;
        show(&symmetric, model.get(), -50.0f);
        symmetric.setMaterial(0, material);
        restart(&draw, 0x0002);
        draw.setRenderStates(nullptr, nullptr, &state);
        symmetric.draw(&draw);
        const nDraw::RasterizerState* current = draw.state().renderState.rasterizer;
        const nDraw::RasterizerState* want = cull == 1   ? draw.getPresetRasterizer(cDraw::PRESET_RASTERIZER_FIRST)
                                             : cull == 2 ? draw.getPresetRasterizer(cDraw::PRESET_RASTERIZER_SECOND)
                                                         : &state;
        EXPECT_EQ(current, want) << cull;
        symmetric.setModel(nullptr);
        material->release();
    }
    // The presets cull the other way round from what they replace.
    EXPECT_EQ((draw.getPresetRasterizer(0)->getDesc().flags >> 3) & 7, 2u);
    EXPECT_EQ((draw.getPresetRasterizer(1)->getDesc().flags >> 3) & 7, 1u);
}

TEST_F(ModelVariantTest, SkyModelsHandTheirFogRatesAndRestoreTheSwitch) {
    LoadedModel model(Model{});
    uModelSky sky;
    show(&sky, model.get(), -50.0f);
    draw.chooseEntry(uModelSky::FOG_SWITCH, 1200);
    sky.draw(&draw);
    EXPECT_EQ(optionOf(draw, uModelSky::FOG_SWITCH), 1200u);
    const auto* block = static_cast<const f32*>(draw.getConstant(uModelSky::FOG_BLOCK).object);
    ASSERT_NE(block, nullptr);
    EXPECT_FLOAT_EQ(block[0], 1.0f);
    EXPECT_FLOAT_EQ(block[1], 1.0f);
    EXPECT_EQ(draw.getTagNum(), 1u);
    sky.mFogMulRate = 0.25f;
    sky.mFogAddRate = 3.0f;
    sky.draw(&draw);
    block = static_cast<const f32*>(draw.getConstant(uModelSky::FOG_BLOCK).object);
    EXPECT_FLOAT_EQ(block[0], 0.25f);
    EXPECT_FLOAT_EQ(block[1], 3.0f);
    EXPECT_EQ(optionOf(draw, uModelSky::FOG_SWITCH), 1200u);
    sky.setModel(nullptr);
}

TEST(ModelSky, BaseMapsAreHeldUntilTheUnitGoes) {
    auto* map = new cResource;
    {
        uModelSky sky;
        sky.setBaseMap(1, map);
        EXPECT_EQ(map->getRefCount(), 2);
        sky.setBaseMap(2, map);  // no third map
        EXPECT_EQ(map->getRefCount(), 2);
    }
    EXPECT_EQ(map->getRefCount(), 1);
    map->release();
}

}  // namespace
