#include "engine/scene/sScene.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/core/KzPropertyList.h"
#include "engine/render/rTexture.h"
#include "engine/scene/uFog.h"
#include "engine/scene/uGrassWind.h"
#include "engine/scene/uLight.h"
#include "engine/scene/uShadow.h"
#include "engine/scene/uShadowRegion.h"
#include "engine/scene/uToneMapControl.h"
#include "engine/unit/cUnit.h"

namespace {

// Puts a unit into the state the scene treats as active: moving, drawn,
// shown, in view 0.
void sceneActivate(cUnit* unit) {
    unit->setState(cUnit::STATE_ACTIVE);
    unit->setFlagBits(cUnit::FLAG_DRAW | cUnit::FLAG_SHOW, true);
    unit->setDrawView(1);
}

// A local light with a reach.
class TestLocalLight : public uLight {
    KZ_DTI_DECLARE(TestLocalLight)
public:
    TestLocalLight() {
        setLocal(true);
        mBox = {KzVector3(0, 0, 0, 0), KzVector3(1, 1, 1, 0)};
    }
};
KZ_DTI_DEFINE(TestLocalLight, uLight, 0, 0);

class SceneTest : public ::testing::Test {
protected:
    sScene scene;
};

}  // namespace

TEST_F(SceneTest, EmptySceneHasEmptyRanges) {
    EXPECT_EQ(sScene::getInstance(), &scene);
    scene.move();
    for (u32 k = 0; k < sScene::KIND_NUM; ++k) {
        EXPECT_EQ(scene.getKindRange(k).start, 0u) << k;
        EXPECT_EQ(scene.getKindRange(k).count, 0u) << k;
    }
}

// Units register on construction; move sorts them by kind and, within a
// kind, by descending priority; units neither new nor moving count as kind 9.
TEST_F(SceneTest, MoveSortsByKindAndPriority) {
    uInfiniteLight low, high;
    low.setPriority(10);
    high.setPriority(200);
    uAmbientLight ambient;
    uToneMapControl toneMap;
    uFog* fog = static_cast<uFog*>(uHeightFog::DTI.newInstance());
    uInfiniteLight dying;
    for (cUnit* u : std::initializer_list<cUnit*>{&low, &high, &ambient, &toneMap, fog}) u->setState(cUnit::STATE_NEW);
    dying.setState(cUnit::STATE_DYING);
    EXPECT_EQ(scene.getUnitNum(), 6u);

    scene.move();
    const sScene::KindRange lights = scene.getKindRange(sScene::KIND_LIGHT);
    ASSERT_EQ(lights.count, 2u);
    EXPECT_EQ(scene.getUnit(lights.start), &high);  // order 55 before 245
    EXPECT_EQ(scene.getUnit(lights.start + 1), &low);
    struct Expect {
        u32 kind;
        cUnit* unit;
    } expect[] = {{sScene::KIND_AMBIENT, &ambient}, {sScene::KIND_FOG, fog}, {sScene::KIND_TONE_MAP, &toneMap},
                  {sScene::KIND_OTHER, &dying}};
    for (const Expect& e : expect) {
        ASSERT_EQ(scene.getKindRange(e.kind).count, 1u) << e.kind;
        EXPECT_EQ(scene.getUnit(scene.getKindRange(e.kind).start), e.unit) << e.kind;
    }
    // The ranges cover the list in kind order without gaps.
    u32 next = 0;
    for (u32 k = 0; k < sScene::KIND_NUM; ++k) {
        const sScene::KindRange r = scene.getKindRange(k);
        if (r.count == 0) continue;
        EXPECT_EQ(r.start, next) << k;
        next += r.count;
    }
    EXPECT_EQ(next, 6u);

    delete fog;
    EXPECT_EQ(scene.getUnitNum(), 5u);
}

TEST_F(SceneTest, ListHoldsAtMost1024UnitsAndRemovalMovesTheLast) {
    std::vector<std::unique_ptr<cUnit>> units;
    for (int i = 0; i < 1025; ++i) {
        units.emplace_back(new cUnit());
        scene.addObject(units.back().get());
    }
    scene.addObject(nullptr);
    EXPECT_EQ(scene.getUnitNum(), 1024u);
    // The refused unit is simply absent.
    EXPECT_EQ(scene.removeObject(units[1024].get()), 1024u);
    EXPECT_EQ(scene.getUnitNum(), 1024u);
    scene.cleanup();
    EXPECT_EQ(scene.getUnitNum(), 0u);

    scene.addObject(units[0].get());
    scene.addObject(units[1].get());
    scene.addObject(units[2].get());
    EXPECT_EQ(scene.removeObject(units[0].get()), 0u);
    EXPECT_EQ(scene.getUnitNum(), 2u);
    EXPECT_EQ(scene.getUnit(0), units[2].get());
    EXPECT_EQ(scene.getUnit(1), units[1].get());
    scene.cleanup();
}

// Two units 16 MiB apart share address bits 4-23 and so their whole sort
// key; the full address decides, so the lower one always comes first.
TEST_F(SceneTest, EqualKeysAreOrderedByAddress) {
    constexpr size_t kApart = 16u << 20;
    const size_t size = (sizeof(uInfiniteLight) + 15) & ~size_t(15);
    void* block = std::aligned_alloc(16, kApart + size);
    ASSERT_NE(block, nullptr);
    auto* base = static_cast<char*>(block);
    // Registered higher address first.
    auto* upper = new (base + kApart) uInfiniteLight();
    auto* lower = new (base) uInfiniteLight();
    upper->setState(cUnit::STATE_NEW);
    lower->setState(cUnit::STATE_NEW);
    EXPECT_EQ(sScene::makeSortKey(upper), sScene::makeSortKey(lower));
    scene.move();
    const sScene::KindRange r = scene.getKindRange(sScene::KIND_LIGHT);
    ASSERT_EQ(r.count, 2u);
    EXPECT_EQ(scene.getUnit(r.start), lower);
    EXPECT_EQ(scene.getUnit(r.start + 1), upper);
    upper->~uInfiniteLight();
    lower->~uInfiniteLight();
    std::free(block);
    EXPECT_EQ(scene.getUnitNum(), 0u);
}

// A local light enters the light tree at the move after it becomes active,
// follows its box, and leaves when it stops being active; with the trees
// switched off move leaves the tree alone.
TEST_F(SceneTest, LocalLightsFollowTheLightTree) {
    cDynamicBVHCollision* tree = scene.getTree(sScene::TREE_LIGHT);
    auto light = std::make_unique<TestLocalLight>();
    light->setState(cUnit::STATE_NEW);
    scene.move();
    EXPECT_EQ(scene.getKindRange(sScene::KIND_LOCAL_LIGHT).count, 1u);
    EXPECT_EQ(light->mSceneEntry.node, nullptr);  // not active yet

    sceneActivate(light.get());
    scene.move();
    ASSERT_NE(light->mSceneEntry.node, nullptr);
    EXPECT_EQ(tree->getRoot(), light->mSceneEntry.node);
    EXPECT_EQ(light->mSceneEntry.node->getUser(), light.get());

    light->mBox = {KzVector3(5, 5, 5, 0), KzVector3(6, 6, 6, 0)};
    scene.move();
    EXPECT_EQ(tree->getRoot()->getAABB().minpos.x, 5.0f);

    light->setFlagBits(cUnit::FLAG_SHOW, false);
    scene.move();
    EXPECT_EQ(light->mSceneEntry.node, nullptr);
    EXPECT_EQ(tree->getRoot(), nullptr);

    light->setFlagBits(cUnit::FLAG_SHOW, true);
    scene.move();
    ASSERT_NE(light->mSceneEntry.node, nullptr);
    scene.mUseBVH = false;
    light->setFlagBits(cUnit::FLAG_SHOW, false);
    scene.move();
    EXPECT_NE(light->mSceneEntry.node, nullptr);  // stays until cleanup

    // Destroying a light in the tree takes it out of the tree and the list.
    light.reset();
    EXPECT_EQ(tree->getRoot(), nullptr);
    EXPECT_EQ(scene.getUnitNum(), 0u);
}

TEST_F(SceneTest, OnlyPointAndLineWindsEnterTheWindTree) {
    uGrassWindPoint point;
    uGrassWindLine line;
    uGrassWindDirection direction;
    point.mBounds = {KzVector3(0, 0, 0, 0), KzVector3(2, 2, 2, 0)};
    line.mBounds = {KzVector3(10, 0, 0, 0), KzVector3(12, 2, 2, 0)};
    for (cUnit* u : std::initializer_list<cUnit*>{&point, &line, &direction}) sceneActivate(u);
    scene.move();
    EXPECT_EQ(scene.getTree(sScene::TREE_WIND)->getLeafNum(), 2u);
    EXPECT_EQ(point.mSceneTreeLink.tree, u32(sScene::TREE_WIND));
    EXPECT_NE(line.mSceneTreeLink.node, nullptr);
    SceneTreeHandle handle;
    EXPECT_FALSE(scene.insertWind(&direction, &handle));
    EXPECT_EQ(handle.node, nullptr);

    // Cleanup forgets every unit and every tree link.
    scene.cleanup();
    EXPECT_EQ(scene.getUnitNum(), 0u);
    EXPECT_EQ(point.mSceneTreeLink.node, nullptr);
    EXPECT_EQ(line.mSceneTreeLink.node, nullptr);
    EXPECT_EQ(scene.getTree(sScene::TREE_WIND)->getRoot(), nullptr);
}

// A light that stops being local keeps its node until cleanup; cleanup must
// clear that link too, or the light's destructor would reach into a tree
// that no longer holds the node.
TEST_F(SceneTest, CleanupClearsTheLinkOfALightThatStoppedBeingLocal) {
    auto light = std::make_unique<TestLocalLight>();
    sceneActivate(light.get());
    scene.move();
    ASSERT_NE(light->mSceneEntry.node, nullptr);
    light->setLocal(false);
    scene.move();
    scene.cleanup();
    EXPECT_EQ(light->mSceneEntry.node, nullptr);
    // Another light fills the tree again; the first one's destruction must
    // leave it alone.
    auto other = std::make_unique<TestLocalLight>();
    sceneActivate(other.get());
    scene.move();
    light.reset();
    EXPECT_EQ(scene.getTree(sScene::TREE_LIGHT)->getRoot(), other->mSceneEntry.node);
}

TEST_F(SceneTest, GroupNameTables) {
    struct Case {
        const SceneGroupName* table;
        u32 count;
    } cases[] = {{scene.getLightGroupNames(), 32}, {scene.getWindGroupNames(), 8}};
    for (const Case& c : cases) {
        u32 n = 0;
        for (; c.table[n].name; ++n) {
            EXPECT_EQ(std::string(c.table[n].name), "GROUP_" + std::to_string(n));
            EXPECT_EQ(c.table[n].value, 1u << n);
        }
        EXPECT_EQ(n, c.count);
    }
    EXPECT_EQ(scene.getLightGroupNames2(), nullptr);
    EXPECT_EQ(scene.getTextureDetail("any\\path"), 0);
    EXPECT_EQ(scene.getTextureMipLimit("any\\path"), 1);
}

TEST(SceneLifetime, UnitsOutlivingTheSceneAreSafe) {
    auto light = std::make_unique<TestLocalLight>();  // no scene: not registered
    {
        sScene scene;
        scene.addObject(light.get());
        sceneActivate(light.get());
        scene.move();
        EXPECT_NE(light->mSceneEntry.node, nullptr);
    }
    EXPECT_EQ(sScene::getInstance(), nullptr);
    EXPECT_EQ(light->mSceneEntry.node, nullptr);  // the scene's cleanup cleared it
}

TEST_F(SceneTest, TheTestGroupReflectsTheTestTextureAsAResource) {
    KzPropertyList list;
    scene.createProperty(&list);
    std::vector<std::string> names;
    bool inTest = false;
    for (u32 i = 0; i < list.getCount(); ++i) {
        KzProperty* p = list.getByIndex(i);
        const std::string name = p->mName ? p->mName : "";
        if (inTest && p->mType == KzProperty::TYPE_GROUPEND) break;
        if (inTest) names.push_back(name);
        if (p->mType == KzProperty::TYPE_GROUP && name == "Test") inTest = true;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"mDebugView", "mTestParam", "mTestPosition", "mTestDirection",
                                               "mTestColor", "mTestType", "mDummyColor", "mpTestTexture",
                                               "mWireFrame"}));
    KzProperty* entry = list.findByName("mpTestTexture");
    ASSERT_NE(entry, nullptr);
    // A custom-typed entry: the resource handler's code once it is registered.
    EXPECT_GE(entry->mType, KzProperty::TYPE_CUSTOM);
    if (KzPropertyCustomType* handler = KzProperty::getCustomType(entry->mType)) {
        EXPECT_STREQ(handler->getName(), "resource");
    }
    // Through the entry the scene holds its own reference; another object
    // clears it and gives that reference back.
    auto* texture = new rTexture;
    entry->setObject(texture);
    EXPECT_EQ(scene.mpTestTexture, texture);
    EXPECT_EQ(entry->getObject(), texture);
    EXPECT_EQ(texture->getRefCount(), 2);
    entry->setObject(&scene);
    EXPECT_EQ(scene.mpTestTexture, nullptr);
    EXPECT_EQ(texture->getRefCount(), 1);
    texture->release();
}
