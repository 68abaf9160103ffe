#include "engine/model/uBaseModel.h"

#include <gtest/gtest.h>

#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/render/cDraw.h"
#include "engine/render/nDrawMaterial.h"
#include "tests/engine/model/ModelTestSupport.h"

namespace {

using modtest::LoadedModel;
using modtest::Model;

TEST(BaseModel, ANewUnitHasItsDefaults) {
    uBaseModel unit;
    for (u32 part : {0u, 5u, 127u, 511u}) EXPECT_TRUE(unit.isPartVisible(part)) << part;
    EXPECT_EQ(unit.getVFCullLevel(), 3);
    EXPECT_EQ(unit.getLODType(), -1);
    EXPECT_EQ(unit.getShaderQuality(), -1);
    EXPECT_EQ(unit.getMaxLightNum(), 8u);
    EXPECT_EQ(unit.mDrawPriority, 3u);
    EXPECT_EQ(unit.mZPrepassDist, 2000);
    EXPECT_FLOAT_EQ(unit.mTransparency, 1.0f);
    EXPECT_FLOAT_EQ(unit.mLODLowDist, 1000.0f);
    EXPECT_FLOAT_EQ(unit.mLODMidDist, 3000.0f);
    EXPECT_FLOAT_EQ(unit.getLightSphere().radius(), 100.0f);
    EXPECT_FLOAT_EQ(unit.mAmbientMask.x, 1.0f);
    EXPECT_FLOAT_EQ(unit.mAmbientMask.w, 0.0f);
    EXPECT_EQ(unit.getMaxNumGroup0MultiShadowReceive(), 1u);
    EXPECT_EQ(unit.getMaxNumGroup1MultiShadowReceive(), 1u);
    EXPECT_EQ(unit.mDrawMode, 7u);
    KzVector3 sphere;
    EXPECT_FALSE(unit.getBoundingSphere(&sphere));
    EXPECT_STREQ(unit.getName(), "uBaseModel");
}

TEST(BaseModel, FlagWordFieldsKeepTheirNeighboursAndSignExtend) {
    uBaseModel unit;
    const u32 before = unit.getFlagB();
    unit.setLODType(7);
    EXPECT_EQ(unit.getLODType(), 7);
    unit.setLODType(8);  // 4 signed bits
    EXPECT_EQ(unit.getLODType(), -8);
    unit.setLODType(-1);
    EXPECT_EQ(unit.getFlagB(), before);
    unit.setVFCullLevel(-2);
    EXPECT_EQ(unit.getVFCullLevel(), -2);
    EXPECT_EQ(unit.getLODType(), -1);
    unit.setDebugFlags(0x80);
    EXPECT_EQ(unit.getDebugFlags(), -128);
    unit.setMaxLightNum(17);  // 4 bits
    EXPECT_EQ(unit.getMaxLightNum(), 1u);
    unit.setFixPosition(true);
    EXPECT_TRUE(unit.getFixPosition());
    EXPECT_EQ(unit.getShaderQuality(), -1);
    unit.setMaxNumGroup1MultiShadowReceive(2);
    EXPECT_EQ(unit.getMaxNumGroup0MultiShadowReceive(), 1u);
    EXPECT_EQ(unit.getMaxNumGroup1MultiShadowReceive(), 2u);
    for (s32 bias : {0x7FFFFFFF, -0x7FFFFFFF - 1, 100}) {
        unit.setPriorityBias(bias);
        EXPECT_EQ(unit.getPriorityBias(), bias == 100 ? 100 : (bias > 0 ? 0x7FFF0000 : -0x7FFF0000)) << bias;
    }
}

TEST(BaseModel, PartsShowAndHideOneByOneOrAll) {
    uBaseModel unit;
    unit.setAllParts(0);
    unit.setPartVisible(5, true);
    for (u32 part = 0; part < uBaseModel::PARTS_MAX; ++part) ASSERT_EQ(unit.isPartVisible(part), part == 5) << part;
    unit.setPartVisible(512, true);  // outside the set: nothing
    EXPECT_FALSE(unit.isPartVisible(512));
    unit.setAllParts(1);
    EXPECT_TRUE(unit.isPartVisible(511));
}

TEST(BaseModel, SettingAModelSizesThePartsSnapshotAndTakesItsDistances) {
    const struct {
        std::vector<uint32_t> groups;
        u32 bytes;
    } cases[] = {{{3, 70}, 12}, {{600}, 64}, {{}, 4}, {{31}, 4}, {{32}, 8}};
    for (const auto& c : cases) {
        Model m;
        m.groupParts = c.groups;
        m.lodMid = 500;
        m.lodLow = 900;
        LoadedModel model(m);
        ASSERT_TRUE(model.loaded);
        uBaseModel unit;
        unit.setModel(model.get());
        EXPECT_EQ(unit.getPartsBytesInUse(), c.bytes);
        EXPECT_FLOAT_EQ(unit.mLODMidDist, 500.0f);
        EXPECT_FLOAT_EQ(unit.mLODLowDist, 900.0f);
        EXPECT_EQ(model.get()->getRefCount(), 2);
        unit.setModel(nullptr);
        EXPECT_EQ(model.get()->getRefCount(), 1);
        EXPECT_EQ(unit.getPartsBytesInUse(), 0u);
        EXPECT_FLOAT_EQ(unit.mLODLowDist, 1000.0f);
        EXPECT_FLOAT_EQ(unit.mLODMidDist, 3000.0f);
        EXPECT_EQ(unit.getMaterialNum(), 0u);
    }
}

TEST(BaseModel, TheNameIsTheLastPartOfTheModelPath) {
    const struct {
        const char* path;
        const char* name;
    } cases[] = {{"stage\\prop\\crate", "crate"}, {"crate", "crate"}, {"a\\", ""}};
    for (const auto& c : cases) {
        LoadedModel model(Model{}, c.path);
        uBaseModel unit;
        unit.setModel(model.get());
        EXPECT_STREQ(unit.getName(), c.name) << c.path;
        unit.setModel(nullptr);
    }
}

TEST(BaseModel, MaterialIndicesAtOrPastTheCountAreRefused) {
    Model m;
    m.materials = {"A", "B"};
    LoadedModel model(m);
    uBaseModel unit;
    unit.setModel(model.get());
    ASSERT_EQ(unit.getMaterialNum(), 2u);
    auto* material = new nDraw::MaterialNull;
    unit.setMaterial(1, material);
    EXPECT_EQ(unit.getMaterial(1), material);
    EXPECT_EQ(material->getRefCount(), 2);
    unit.setMaterial(2, material);
    unit.setMaterial(0xFFFFFFFF, material);
    EXPECT_EQ(material->getRefCount(), 2);
    EXPECT_EQ(unit.getMaterial(2), nullptr);
    EXPECT_EQ(unit.getMaterial(0xFFFFFFFF), nullptr);
    unit.setModel(nullptr);
    EXPECT_EQ(material->getRefCount(), 1);
    material->release();
}

TEST(BaseModel, BoundsFollowTheWorldMatrixAndTheUnitsOwnScale) {
    Model m;
    m.sphere[0] = 1.0f;
    m.sphere[3] = 2.0f;
    LoadedModel model(m);
    uCoord parent;
    parent.mScale = KzVector3(5.0f, 5.0f, 5.0f, 0.0f);
    parent.setState(cUnit::STATE_ACTIVE);
    parent.updateLocalMatrix();
    parent.updateWorldMatrix();
    uBaseModel unit;
    unit.setModel(model.get());
    unit.mScale = KzVector3(1.0f, 3.0f, 2.0f, 0.0f);
    unit.mPos = KzVector3(10.0f, 0.0f, 0.0f, 0.0f);
    unit.move();
    EXPECT_FLOAT_EQ(unit.getWorldSphere().radius(), 6.0f);
    EXPECT_FLOAT_EQ(unit.getWorldSphere().pos.x, 11.0f);
    EXPECT_EQ(unit.getFlagB() & (uBaseModel::B_ROTATED | uBaseModel::B_MOVED),
              u32{uBaseModel::B_ROTATED | uBaseModel::B_MOVED});
    // A parent's scale does not reach the radius.
    unit.setParent(&parent, -1);
    unit.move();
    EXPECT_FLOAT_EQ(unit.getWorldSphere().radius(), 6.0f);
    unit.setParent(nullptr, -1);
    // Only a translation: moved, not rotated; the identity: neither.
    unit.mScale = KzVector3(1.0f, 1.0f, 1.0f, 0.0f);
    unit.move();
    EXPECT_EQ(unit.getFlagB() & (uBaseModel::B_ROTATED | uBaseModel::B_MOVED), u32{uBaseModel::B_MOVED});
    EXPECT_FLOAT_EQ(unit.getWorldOBB().coord.m[3][0], 10.0f);
    EXPECT_FLOAT_EQ(unit.getWorldOBB().extent.x, 1.0f);
    unit.mPos = KzVector3(0.0f, 0.0f, 0.0f, 0.0f);
    unit.move();
    EXPECT_EQ(unit.getFlagB() & (uBaseModel::B_ROTATED | uBaseModel::B_MOVED), 0u);
    KzVector3 sphere;
    EXPECT_TRUE(unit.getBoundingSphere(&sphere));
    EXPECT_FLOAT_EQ(sphere.w, 2.0f);
    unit.setModel(nullptr);
}

TEST(BaseModel, DrawnViewsBecomeViewDrawOnTheNextMove) {
    uBaseModel unit;
    unit.setDrawView(0x3);
    unit.setState(cUnit::STATE_ACTIVE);
    unit.setFlagBits(cUnit::FLAG_DRAW | cUnit::FLAG_SHOW, true);
    unit.move();  // no mark yet: nothing drawn
    EXPECT_EQ(unit.getViewDraw(), 0);
    cDraw draw;
    draw.state().viewNumber = 1;
    unit.draw(&draw);  // no model: clears the view bit and marks
    EXPECT_EQ(unit.getDrawnViews(), 0);
    unit.move();
    EXPECT_EQ(unit.getViewDraw(), 0);
    EXPECT_EQ(unit.getDrawnViews(), 0x3);
    // Contexts of other views (any number) leave the marks alone.
    draw.state().viewNumber = 200;
    unit.draw(&draw);
    EXPECT_EQ(unit.getDrawnViews(), 0x3);
    unit.setState(cUnit::STATE_KILL);
    unit.move();
    EXPECT_EQ(unit.getViewDraw(), 0);
}

TEST(BaseModel, HashNoiseGivesItsKnownValues) {
    const struct {
        f32 x, y, z, value;
    } cases[] = {{0, 0, 0, 0.14876236f}, {1, 2, 3, 0.14900841f}, {0.5f, 0.25f, 0.125f, 0.93290675f}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(uBaseModel::hashNoise(c.x, c.y, c.z), c.value) << c.x;
    for (f32 v = -50.0f; v < 50.0f; v += 0.37f) {
        const f32 n = uBaseModel::hashNoise(v, v * 0.5f, -v);
        ASSERT_GE(n, 0.0f);
        ASSERT_LT(n, 1.0f);
    }
}

}  // namespace

namespace {

TEST(BaseModelProperties, ReflectedEntriesReachTheirFields) {
    uBaseModel unit;
    KzPropertyList list;
    unit.createProperty(&list);
    list.findByName("AllOff")->fireEvent();
    KzProperty* parts = list.findByName("PartsDisp");
    ASSERT_NE(parts, nullptr);
    EXPECT_EQ(parts->getCount(), 128u);
    parts->mIndex = 5;
    parts->setU8(1);
    for (u32 part : {0u, 4u, 5u, 6u, 200u}) EXPECT_EQ(unit.isPartVisible(part), part == 5) << part;
    list.findByName("AllOn")->fireEvent();
    EXPECT_TRUE(unit.isPartVisible(511));
    list.findByName("mPriorityBias")->setU32(0x7FFFFFFF);
    EXPECT_EQ(list.findByName("mPriorityBias")->getU32(), 0x7FFF0000u);
    list.findByName("mLODType")->setU32(0xFFFFFFFE);
    EXPECT_EQ(unit.getLODType(), -2);
    EXPECT_EQ(unit.getVFCullLevel(), 3);
    list.findByName("LightReciver")->setF32(25.0f);
    EXPECT_FLOAT_EQ(unit.getLightSphere().radius(), 25.0f);
    list.findByName("mCacheMode")->setU32(1);
    EXPECT_EQ(unit.getCacheMode(), 1u);
    EXPECT_EQ(list.findByName("mpMaterials")->getCount(), 0u);
}

}  // namespace
