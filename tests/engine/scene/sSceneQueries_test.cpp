// The scene's draw-time queries, recorded into a real draw context.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/render/cDraw.h"
#include "engine/scene/sScene.h"
#include "engine/scene/uGrassWind.h"
#include "engine/scene/uLight.h"
#include "engine/scene/uShadow.h"
#include "engine/scene/uShadowRegion.h"
#include "engine/scene/uToneMapControl.h"
#include "tests/engine/render/ShaderTestSupport.h"
#include "tests/support/RenderFixture.h"
#include "tools/gen_shader/ShaderPackage.h"

namespace {

void activate(cUnit* unit) {
    unit->setState(cUnit::STATE_ACTIVE);
    unit->setFlagBits(cUnit::FLAG_DRAW | cUnit::FLAG_SHOW, true);
    unit->setDrawView(1);
    unit->mDrawMode = 1;
}

// An SH light whose contribution is its colour in L00 and L22 of each
// channel, and that notes the slots it was bound to.
class ShLight : public uLight {
    KZ_DTI_DECLARE(ShLight)
public:
    ShLight() { setAttr(LIGHT_SH); }
    bool calcSH(cDraw*, const KzSphere&, f32* sh) override {
        for (u32 c = 0; c < 3; ++c) {
            sh[12 * c] = value;
            sh[12 * c + 8] = value;
        }
        return true;
    }
    void setShaderConstants(cDraw*, u32 slot) override { slots.push_back(slot); }
    f32 value = 1.0f;
    std::vector<u32> slots;
};
KZ_DTI_DEFINE(ShLight, uLight, 0, 0);

std::unique_ptr<ShLight> localLight(f32 x, f32 radius, u32 priority, u32 programId) {
    auto light = std::make_unique<ShLight>();
    light->setLocal(true);
    light->setPriority(priority);
    light->mFunctionId = programId;
    light->mSphere = KzSphere{KzVector3(x, 0, 0, radius)};
    light->mBox = {KzVector3(x - radius, -radius, -radius, 0), KzVector3(x + radius, radius, radius, 0)};
    activate(light.get());
    return light;
}

class Region : public uShadowRegion {
    KZ_DTI_DECLARE(Region)
public:
    f32 getIntensity(const KzSphere&) override { return factor; }
    f32 factor = 0.0f;
};
KZ_DTI_DEFINE(Region, uShadowRegion, 0, 0);

class NoteShadow : public uShadow {
    KZ_DTI_DECLARE(NoteShadow)
public:
    void bindReceiverSlot(cDraw*, u32 slot) override { bound.push_back({mPriority, slot}); }
    struct Binding {
        u32 priority, slot;
    };
    static inline std::vector<Binding> bound;
};
KZ_DTI_DEFINE(NoteShadow, uShadow, 0, 0);

class NoteToneMap : public uToneMapControl {
    KZ_DTI_DECLARE(NoteToneMap)
public:
    void setupEnvironment(cDraw*) override { ++setups; }
    int setups = 0;
};
KZ_DTI_DEFINE(NoteToneMap, uToneMapControl, 0, 0);

class QueryTest : public ::testing::Test {
protected:
    void SetUp() override {
        fixture.render->beginFrame();
        draw = fixture.render->getDraw();
        draw->state().viewNumber = 0;
        draw->state().drawMode = 1;
    }
    void TearDown() override { fixture.render->endFrame(); }

    // What the draw holds for an object of the scene's role, and the word a
    // switch holds for one of its variants (its own index, or the choice
    // form for another object).
    u32 index(u32 role) const {
        const u32 i = scene.getShaderObject(role);
        EXPECT_NE(i, 0u) << "role " << role;
        return i;
    }
    const f32* block(u32 role) const { return static_cast<const f32*>(draw->getConstant(index(role)).object); }
    u32 variant(u32 role) const { return draw->getConstant(index(role)).extra; }
    u32 id(u32 role) const { return shaders.getObjectId(index(role)); }
    u32 choice(u32 slotRole, u32 variantRole) const {
        return slotRole == variantRole ? index(slotRole) & 0xFFF : sShader2::choiceWord(id(slotRole), id(variantRole));
    }

    testsupport::RenderFixture fixture{64, 32, true};
    // The generated shader description, whose objects the scene finds by
    // name when it is made.
    struct Description {
        explicit Description(shadertest::ShaderRoot& root) { root.write(mfx::buildShaderPackage()); }
    };
    shadertest::ShaderRoot root;
    Description description{root};
    sShader2 shaders{nullptr, false};
    sScene scene;
    cDraw* draw = nullptr;
    KzSphere sphere{KzVector3(0, 0, 0, 1)};
};

const f32 kC0 = 1.0f / (2.0f * std::sqrt(3.14159265358979323846f));

}  // namespace

TEST_F(QueryTest, LightingWithoutLightsCarriesOnlyTheDefaults) {
    scene.move();
    scene.setLighting(draw, ~0u, 7, sphere);
    const f32* b = block(sScene::SO_LIGHTING_BLOCK);
    ASSERT_NE(b, nullptr);
    const f32 expect[] = {0, 0, 0, 1, 1, 0, 0, 0.125f};
    for (u32 i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(b[i], expect[i]) << i;
    for (u32 i = 8; i < 32; ++i) EXPECT_EQ(b[i], 0.0f) << i;
    EXPECT_EQ(b[32], 0.0f);
    EXPECT_EQ(b[35], 1.0f);
    EXPECT_EQ(variant(sScene::SO_LIGHTING_SWITCH), choice(sScene::SO_LIGHTING_SWITCH, sScene::SO_LIGHTING_SWITCH));  // off
}

TEST_F(QueryTest, AmbientLightAndShadowRegions) {
    uAmbientLight ambient;
    ambient.mColor = KzVector3(0.2f, 0.3f, 0.4f, 0);
    activate(&ambient);
    Region low, high, other, far;
    low.factor = 0.3f;
    high.factor = 0.7f;
    other.factor = 0.5f;
    other.mShadowGroup = 3;
    far.factor = 0.9f;
    low.mBounds = high.mBounds = other.mBounds = KzSphere{KzVector3(1, 0, 0, 1)};
    far.mBounds = KzSphere{KzVector3(2.0001f, 0, 0, 1)};  // just misses
    high.mBounds = KzSphere{KzVector3(2, 0, 0, 1)};       // exactly touches
    for (cUnit* u : std::initializer_list<cUnit*>{&low, &high, &other, &far}) activate(u);
    scene.move();

    scene.setLighting(draw, ~0u, sScene::LIGHTING_SH | sScene::LIGHTING_SHADOW_REGION, sphere);
    const f32* b = block(sScene::SO_LIGHTING_BLOCK);
    ASSERT_NE(b, nullptr);
    EXPECT_FLOAT_EQ(b[0], 0.2f);
    EXPECT_FLOAT_EQ(b[2], 0.4f);
    EXPECT_FLOAT_EQ(b[3], 1.0f);   // light-map attenuation
    EXPECT_FLOAT_EQ(b[4], 0.75f);  // environment-map attenuation
    EXPECT_FLOAT_EQ(b[5], 0.7f);
    EXPECT_FLOAT_EQ(b[6], 0.5f);
    // Register 2 (red): only the constant term.
    EXPECT_FLOAT_EQ(b[11], kC0 * 0.2f);
    EXPECT_EQ(b[8], 0.0f);
    EXPECT_EQ(b[9], 0.0f);
    EXPECT_EQ(b[10], 0.0f);
    EXPECT_FLOAT_EQ(b[15], kC0 * 0.3f);
    for (u32 i = 20; i < 32; ++i) EXPECT_EQ(b[i], 0.0f) << i;

    // Without the region option both factors stay 0; an ambient light of
    // another group is not taken.
    ambient.mGroup = 2;
    scene.setLighting(draw, 1, sScene::LIGHTING_SH, sphere);
    b = block(sScene::SO_LIGHTING_BLOCK);
    EXPECT_EQ(b[0], 0.0f);
    EXPECT_EQ(b[3], 1.0f);
    EXPECT_EQ(b[4], 1.0f);
    EXPECT_EQ(b[5], 0.0f);
}

// Lights are summed from the always-considered range and from the light
// tree (or, with the tree off, the local range); a light needs the SH bit,
// the group, the view and an overlapping sphere.
TEST_F(QueryTest, ShLightsAreSummedThroughTheTreeOrLinearly) {
    ShLight global;
    global.value = 1.0f;
    activate(&global);
    auto near = localLight(1.5f, 0.5f, 127, 0);  // touches exactly
    near->value = 2.0f;
    auto far = localLight(10.0f, 1.0f, 127, 0);
    far->value = 100.0f;
    ShLight noSh;
    noSh.setAttr(0);
    noSh.value = 1000.0f;
    activate(&noSh);
    ShLight otherView;
    otherView.value = 1000.0f;
    activate(&otherView);
    otherView.setDrawView(2);
    scene.move();
    ASSERT_NE(near->mSceneEntry.node, nullptr);

    const f32 c4 = std::sqrt(15.0f) / (8.0f * std::sqrt(3.14159265358979323846f)) / 2.0f;
    for (bool tree : {true, false}) {
        scene.mUseBVH = tree;
        scene.setLighting(draw, ~0u, sScene::LIGHTING_SH, sphere);
        const f32* b = block(sScene::SO_LIGHTING_BLOCK);
        ASSERT_NE(b, nullptr);
        EXPECT_FLOAT_EQ(b[32], c4 * 3.0f) << tree;
        EXPECT_FLOAT_EQ(b[11], kC0 * 3.0f) << tree;
        EXPECT_EQ(variant(sScene::SO_LIGHTING_SWITCH), choice(sScene::SO_LIGHTING_SWITCH, sScene::SO_LIGHTING_SWITCH_ON)) << tree;
    }
    // The group mask shuts every light out.
    global.mGroup = near->mGroup = 2;
    scene.setLighting(draw, 1, sScene::LIGHTING_SH, sphere);
    EXPECT_EQ(variant(sScene::SO_LIGHTING_SWITCH), choice(sScene::SO_LIGHTING_SWITCH, sScene::SO_LIGHTING_SWITCH));
}

TEST_F(QueryTest, SetLightsOrdersByProgramAndFillsTheRanges) {
    auto point1 = localLight(0.5f, 1.0f, 10, 0x56a64518);
    auto spot = localLight(0.2f, 1.0f, 30, 0x2232d51e);
    auto point2 = localLight(0.1f, 1.0f, 20, 0xc1293512);
    scene.move();
    scene.setLights(draw, ~0u, 8, sphere);
    // Point ids have lower low-12-bit values than spot ids.
    ASSERT_EQ(point1->slots.size() + point2->slots.size() + spot->slots.size(), 3u);
    EXPECT_EQ(spot->slots[0], 2u);
    EXPECT_LT(point1->slots[0], 2u);
    EXPECT_LT(point2->slots[0], 2u);
    const f32* r = block(sScene::SO_LIGHT_RANGE);
    ASSERT_NE(r, nullptr);
    const f32 expect[6] = {0, 1, 8, 0, 2, 2};
    for (u32 i = 0; i < 6; ++i) EXPECT_EQ(r[i], expect[i]) << i;
}

TEST_F(QueryTest, SetLightsKeepsTheHighestPriorities) {
    std::vector<std::unique_ptr<ShLight>> lights;
    for (u32 i = 0; i < 10; ++i) lights.push_back(localLight(0.1f * static_cast<f32>(i), 1.0f, 100 + i, 0x56a64518));
    scene.move();
    for (bool tree : {true, false}) {
        scene.mUseBVH = tree;
        for (auto& l : lights) l->slots.clear();
        scene.setLights(draw, ~0u, 8, sphere);
        for (u32 i = 0; i < 10; ++i) EXPECT_EQ(lights[i]->slots.size(), i < 2 ? 0u : 1u) << i << " tree " << tree;
    }
    // A switched-off light (program 0) takes no slot.
    lights[9]->mFunctionId = 0;
    for (auto& l : lights) l->slots.clear();
    scene.setLights(draw, ~0u, 8, sphere);
    EXPECT_TRUE(lights[9]->slots.empty());
    EXPECT_EQ(lights[1]->slots.size(), 1u);
}

TEST_F(QueryTest, LightMaskConstantUsesTheLowByte) {
    scene.setLightMaskConstant(draw, 0x1280);
    const f32* m = block(sScene::SO_LIGHT_MASK);
    ASSERT_NE(m, nullptr);
    EXPECT_FLOAT_EQ(*m, 128.0f / 255.0f);
    // The same value again records nothing new.
    scene.setLightMaskConstant(draw, 0x80);
    EXPECT_EQ(block(sScene::SO_LIGHT_MASK), m);
}

TEST_F(QueryTest, ShadowsBindByPriorityPerGroup) {
    NoteShadow::bound.clear();
    NoteShadow a, b, c, d;
    a.mPriority = 5;
    b.mPriority = 1;
    c.mPriority = 3;
    d.mPriority = 0;
    d.mShadowGroup = 1;
    for (cUnit* u : std::initializer_list<cUnit*>{&a, &b, &c, &d}) activate(u);
    scene.move();

    scene.bindShadows(draw, 1, 2, 2, sphere);  // group 1 masked out
    ASSERT_EQ(NoteShadow::bound.size(), 2u);
    EXPECT_EQ(NoteShadow::bound[0].priority, 1u);
    EXPECT_EQ(NoteShadow::bound[0].slot, 0u);
    EXPECT_EQ(NoteShadow::bound[1].priority, 3u);
    EXPECT_EQ(NoteShadow::bound[1].slot, 1u);

    NoteShadow::bound.clear();
    scene.bindShadows(draw, 3, 1, 5, sphere);
    ASSERT_EQ(NoteShadow::bound.size(), 2u);
    EXPECT_EQ(NoteShadow::bound[0].priority, 1u);
    EXPECT_EQ(NoteShadow::bound[1].slot, 2u);

    // One free shadow per group is not "multiple"; two in a group are.
    a.mMappedToLight = c.mMappedToLight = true;
    scene.move();
    EXPECT_FALSE(scene.hasMultipleShadows());
    d.mShadowGroup = 0;
    EXPECT_TRUE(scene.hasMultipleShadows());

    uInfiniteLight light;
    a.mpTargetLight = &light;
    EXPECT_EQ(scene.findShadow(&light), &a);
    EXPECT_EQ(scene.findShadow(nullptr), nullptr);
}

TEST_F(QueryTest, SceneConstantsCarryTheTestValuesTheCubeAndTheReadSwitch) {
    scene.setSceneConstants(draw);
    const f32* test = block(sScene::SO_SCENE_TEST_BLOCK);
    ASSERT_NE(test, nullptr);
    const f32* second = block(sScene::SO_SCENE_BLOCK);
    ASSERT_NE(second, nullptr);
    u32 first;
    std::memcpy(&first, second, 4);
    EXPECT_EQ(first, 0xFFFFFFFFu);
    EXPECT_EQ(draw->getConstant(index(sScene::SO_ENV_CUBE)).object, scene.getDefaultCubeTexture());
    // Textures read as sRGB by default: the second variant.
    ASSERT_TRUE(fixture.render->isSRGBRead());
    EXPECT_EQ(variant(sScene::SO_SCENE_SWITCH), choice(sScene::SO_SCENE_SWITCH, sScene::SO_SCENE_SWITCH_SRGB));
}

TEST_F(QueryTest, ToneMapDefaultsAndTheLastFittingControl) {
    scene.move();
    scene.bindToneMap(draw);
    const f32* t = block(sScene::SO_TONE_MAP_BLOCK);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t[0], 0.5f);
    EXPECT_EQ(t[1], 2.0f);
    EXPECT_EQ(t[2], 1.0f);
    EXPECT_EQ(t[3], 1.0f);

    NoteToneMap first, second;
    activate(&first);
    activate(&second);
    second.mDrawMode = 2;  // not in this pass
    scene.move();
    scene.bindToneMap(draw);
    EXPECT_EQ(first.setups, 1);
    EXPECT_EQ(second.setups, 0);
}

namespace {

class DataWind : public uGrassWindLine {
    KZ_DTI_DECLARE(DataWind)
public:
    KzVector3 getShapeStart() override { return KzVector3(id, 0, 0, 0); }
    f32 id = 0;
};
KZ_DTI_DEFINE(DataWind, uGrassWindLine, 0, 0);

}  // namespace

TEST_F(QueryTest, WindBlockOrdersDirectionTypeTwoAndOtherWinds) {
    uGrassWindDirection direction;
    direction.mAmplification = 3.0f;
    activate(&direction);
    DataWind first, second;
    first.id = 1;
    second.id = 2;
    first.mPriority = 200;  // found first
    second.mPriority = 100;
    first.mBounds = second.mBounds = {KzVector3(-1, -1, -1, 0), KzVector3(1, 1, 1, 0)};
    activate(&first);
    activate(&second);
    scene.move();
    const KzAABB box = {KzVector3(0, 0, 0, 0), KzVector3(1, 1, 1, 0)};
    for (bool tree : {true, false}) {
        scene.mUseBVH = tree;
        scene.setWind(draw, 8, box, ~0u, ~0u, 2.0f, 10.0f, 0.5f);
        const f32* w = block(sScene::SO_WIND_BLOCK);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w[0], 1.0f);
        EXPECT_EQ(w[1], 1.0f);
        EXPECT_EQ(w[2], 3.0f);
        EXPECT_EQ(w[4], 30.0f);     // direction amplitude x its scale
        EXPECT_EQ(w[5], 2.0f);      // frequency x scale
        EXPECT_EQ(w[8], 50.0f);     // local amplitude x its scale
        // The other winds fill from the end: the first found in entry 2.
        EXPECT_EQ(w[36 + 8], 1.0f) << tree;
        EXPECT_EQ(w[36 + 4], 2.0f) << tree;
        EXPECT_EQ(w[36 + 2], 1.0f);  // the direction wind's direction z
        EXPECT_EQ(variant(sScene::SO_WIND_SWITCH), choice(sScene::SO_WIND_SWITCH, sScene::SO_WIND_SWITCH_ON));
        EXPECT_EQ(variant(sScene::SO_WIND_TYPE2_SWITCH), choice(sScene::SO_WIND_TYPE2_SWITCH, sScene::SO_WIND_TYPE2_SWITCH));
        EXPECT_EQ(variant(sScene::SO_WIND_OTHER_SWITCH), choice(sScene::SO_WIND_OTHER_SWITCH, sScene::SO_WIND_OTHER_SWITCH_ON));
    }
    // The uber threshold turns every kind on.
    scene.mUberWindThreshold = 2;
    scene.setWind(draw, 8, box, ~0u, ~0u, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(variant(sScene::SO_WIND_TYPE2_SWITCH), choice(sScene::SO_WIND_TYPE2_SWITCH, sScene::SO_WIND_TYPE2_SWITCH_ON));
    scene.setWind(draw, 0, box, ~0u, ~0u, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(variant(sScene::SO_WIND_SWITCH), choice(sScene::SO_WIND_SWITCH, sScene::SO_WIND_SWITCH));
}

TEST_F(QueryTest, GatherUnitsListsDirectionThenPointWindsAndOthersFromTheEnd) {
    uGrassWindDirection direction;
    uGrassWindPoint point;
    uGrassWindLine line;
    uGrassWindLine away;
    point.mBounds = line.mBounds = {KzVector3(0, 0, 0, 0), KzVector3(1, 1, 1, 0)};
    away.mBounds = {KzVector3(5, 5, 5, 0), KzVector3(6, 6, 6, 0)};
    for (cUnit* u : std::initializer_list<cUnit*>{&direction, &point, &line, &away}) activate(u);
    line.mPriority = 300;  // found before the point wind
    scene.move();
    const KzAABB box = {KzVector3(1, 1, 1, 0), KzVector3(2, 2, 2, 0)};  // touches at a corner
    for (bool tree : {true, false}) {
        scene.mUseBVH = tree;
        uGrassWind* out[8] = {};
        ASSERT_EQ(scene.gatherUnits(8, box, out, ~0u, ~0u), 3u) << tree;
        EXPECT_EQ(out[0], &direction);
        EXPECT_EQ(out[1], &point);
        EXPECT_EQ(out[2], &line);
        // The most count bounds the whole list; the group mask filters.
        EXPECT_EQ(scene.gatherUnits(2, box, out, ~0u, ~0u), 2u);
        EXPECT_EQ(scene.gatherUnits(8, box, out, ~0u, 2u), 0u);
    }
}

// A scene made while no shader description is loaded has no objects for its
// roles: its queries write nothing into the draw's object table (nothing at
// index 0 or at a number of its own).
TEST(SceneWithoutDescription, QueriesLeaveTheDrawsObjectTableAlone) {
    testsupport::RenderFixture fixture{64, 32, true};
    sScene scene;
    uGrassWindDirection wind;
    activate(&wind);
    auto light = localLight(0.0f, 4.0f, 1, 0);
    scene.move();
    fixture.render->beginFrame();
    cDraw* draw = fixture.render->getDraw();
    draw->state().viewNumber = 0;
    draw->state().drawMode = 1;
    std::vector<cDraw::ConstantEntry> before(&draw->getConstant(0), &draw->getConstant(0) + cDraw::CONSTANT_MAX);

    const KzSphere sphere{KzVector3(0, 0, 0, 1)};
    const KzAABB box = {KzVector3(0, 0, 0, 0), KzVector3(1, 1, 1, 0)};
    scene.setSceneConstants(draw);
    scene.setLighting(draw, ~0u, 7, sphere);
    scene.setLights(draw, ~0u, 8, sphere);
    scene.setLightMaskConstant(draw, 0x80);
    scene.bindToneMap(draw);
    scene.bindEnvironment(draw, ~0u);
    scene.setWind(draw, 8, box, ~0u, ~0u, 1.0f, 1.0f, 1.0f);
    scene.setWind(draw, 0, box, ~0u, ~0u, 1.0f, 1.0f, 1.0f);
    for (u32 i = 0; i < cDraw::CONSTANT_MAX; ++i) {
        EXPECT_EQ(draw->getConstant(i).object, before[i].object) << i;
        EXPECT_EQ(draw->getConstant(i).extra, before[i].extra) << i;
    }
    fixture.render->endFrame();
}
