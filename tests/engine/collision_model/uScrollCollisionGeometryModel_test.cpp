// Scroll-geometry model units: the owner's line rule, shapes copied from the
// geometry unit each frame, the group model's list following its resource,
// and scroll units reading "geo2" and "geo3" resources.
#include "engine/collision_model/uScrollCollisionGeometryModel.h"

#include <gtest/gtest.h>

#include "engine/collision/cScrGeometryParam.h"
#include "engine/collision/sCollisionSbcObject.h"
#include "engine/collision/uScrollCollisionGeometry.h"
#include "engine/collision_model/cGeometryJointGroup.h"
#include "engine/collision_model/rGeometry2Group.h"
#include "engine/collision_model/rGeometry3.h"
#include "engine/collision_model/uGeometry2.h"
#include "engine/geometry/KzGeomShapes.h"
#include "tests/engine/collision_model/JointModelFixture.h"

namespace {

// A geo2 with `n` spheres on joint 0, sphere i of radius i + 1 and the
// attribute word 0x100 + i.
rGeometry2* scrollModelSet(u32 n) {
    auto* res = new rGeometry2;
    auto* root = new rGeometry2::cGeometryArray;
    for (u32 i = 0; i < n; ++i) {
        KzGeomSphere s(KzSphere{KzVector3(0, 1, 0, static_cast<f32>(i + 1))});
        root->addGeometry(&s, true);
        root->getEntry(i)->mAttachMode = 1;
        root->getEntry(i)->mJointNo0 = 0;
        auto* param = new nCollision::cScrGeometryParam;
        param->mAttribute = 0x100 + i;
        root->getEntry(i)->setAddonObject(param);
    }
    res->setGeometry(root);
    return res;
}

f32 scrollModelSphereX(const KzGeometry* g) { return static_cast<const KzGeomSphere*>(g)->mSphere.pos.x; }

struct ScrollModelTest : ::testing::Test {
    ScrollModelTest() {
        model.unit.setMoveLine(3);
        model.setJoint(0, jointgeo::translation(2, 0, 0));
    }
    sCollision col;
    jointgeo::JointModel model;
};

TEST_F(ScrollModelTest, AnOwnerOnTheSameLineIsRefusedAndNothingIsBuilt) {
    uScrollCollisionGeometryModel m;
    m.setMoveLine(3);
    rGeometry2* res = scrollModelSet(1);
    m.setResource(res);
    res->release();
    m.setOwnerModel(&model.unit);
    EXPECT_EQ(m.getOwnerModel(), nullptr);
    EXPECT_EQ(m.getGeometryUnit(), nullptr);
    EXPECT_EQ(m.getScrollUnit(), nullptr);
}

TEST_F(ScrollModelTest, ShapesFollowTheGeometryUnitAndTheNodesActiveState) {
    uScrollCollisionGeometryModel m;
    m.setMoveLine(4);
    m.setState(cUnit::STATE_ACTIVE);
    rGeometry2* res = scrollModelSet(2);
    m.setResource(res);
    res->release();
    m.setOwnerModel(&model.unit);
    uScrollCollisionGeometry* scroll = m.getScrollUnit();
    ASSERT_NE(scroll, nullptr);
    ASSERT_EQ(scroll->getGeometryNum(), 2u);
    EXPECT_EQ(scroll->getGeometryAttribute(1)[0], 0x101u);
    EXPECT_EQ(scroll->getOwner(), &m);
    m.move();
    EXPECT_TRUE(scroll->getFlags() & cUnit::FLAG_MOVE);
    EXPECT_FLOAT_EQ(scrollModelSphereX(scroll->getGeometry(0)), 2.0f);
    // Inactive node: the scroll unit keeps its last shapes and stops moving.
    m.getGeometryUnit()->setActive(false);
    model.setJoint(0, jointgeo::translation(9, 0, 0));
    m.move();
    EXPECT_FALSE(scroll->getFlags() & cUnit::FLAG_MOVE);
    EXPECT_FLOAT_EQ(scrollModelSphereX(scroll->getGeometry(0)), 2.0f);
    // Clearing the resource drops the geometry unit but keeps the scroll unit.
    m.setResource(nullptr);
    EXPECT_EQ(m.getGeometryUnit(), nullptr);
    EXPECT_EQ(m.getScrollUnit(), scroll);
}

TEST_F(ScrollModelTest, AGroupModelFollowsItsResourcesSetCount) {
    uScrollCollisionGeometryGroupModel g;
    g.setMoveLine(4);
    g.setState(cUnit::STATE_ACTIVE);
    g.setOwnerModel(&model.unit);
    auto* three = new rGeometry2Group;
    for (u32 i = 0; i < 3; ++i) three->addGeometryResource(scrollModelSet(i + 1));
    g.setResource(three);
    three->release();
    ASSERT_EQ(g.getModelNum(), 3u);
    uScrollCollisionGeometryModel* first = g.getModel(0);
    EXPECT_TRUE(first->isGroupMode());
    EXPECT_EQ(first->getScrollUnit()->getGeometryNum(), 1u);
    EXPECT_EQ(g.getModel(2)->getScrollUnit()->getGeometryNum(), 3u);
    auto* one = new rGeometry2Group;
    one->addGeometryResource(scrollModelSet(2));
    g.setResource(one);
    one->release();
    ASSERT_EQ(g.getModelNum(), 1u);
    EXPECT_EQ(g.getModel(0), first);
    EXPECT_EQ(first->getGeometryUnit(), g.getGroupUnit()->getGeometryUnit(0));
    EXPECT_EQ(first->getScrollUnit()->getGeometryNum(), 2u);
    g.move();
    EXPECT_FLOAT_EQ(scrollModelSphereX(first->getScrollUnit()->getGeometry(1)), 2.0f);
    // A dying owner takes the group model with it.
    model.unit.setState(cUnit::STATE_DYING);
    g.move();
    EXPECT_EQ(g.getState(), cUnit::STATE_KILL);
}

TEST(ScrollGeometrySources, Geo2AndGeo3GiveTheirLocalShapesAndParameters) {
    uScrollCollisionGeometryModel installer;  // loads this folder's readers
    rGeometry2* geo2 = scrollModelSet(2);
    auto* group = new nCollision::cGeometryJointGroup;
    KzGeomAABB box(KzVector3(0, 0, 0, 0), KzVector3(1, 2, 3, 0));
    group->addGeometry(&box, true);
    auto* groupParam = new nCollision::cScrGeometryGroupParam;
    groupParam->mFilter.setScrType(0x8);
    groupParam->mFilter.setGroupMask(0x4);
    group->setFreeObject(groupParam);
    auto* geo3 = new rGeometry3;
    geo3->addGroup(group);
    {
        uScrollCollisionGeometry u;
        ASSERT_TRUE(u.setGeometryResource(geo2));
        ASSERT_EQ(u.getGeometryNum(), 2u);
        EXPECT_FLOAT_EQ(static_cast<KzGeomSphere*>(u.getGeometry(1))->mSphere.pos.w, 2.0f);
        EXPECT_EQ(u.getGeometryAttribute(1)[0], 0x101u);
        ASSERT_TRUE(u.setGeometryResource(geo3));
        ASSERT_EQ(u.getGeometryNum(), 1u);
        EXPECT_EQ(u.getGeometry(0)->getType(), KZ_GEOM_AABB);
        EXPECT_EQ(u.getGeometryAttribute(0)[0], 0x3FFFFFFFu);
        EXPECT_EQ(u.getScrollType(), 0x8u);
        EXPECT_EQ(u.getScrollGroupIndex(), 2u);
        u.mElementIndex = 5;  // no such group
        EXPECT_FALSE(u.setGeometryResource(geo3));
        EXPECT_EQ(u.getGeometryNum(), 1u);
    }
    geo2->release();
    geo3->release();
}

}  // namespace
