// The motion sequence condition and the joint group: rules, layer bounds,
// bits set between updates, model drop, activation and copying.
#include <gtest/gtest.h>

#include "engine/collision_model/cGeometryJoint.h"
#include "engine/collision_model/cGeometryJointGroup.h"
#include "engine/collision_model/cMotionSequenceSupport.h"
#include "engine/geometry/KzGeomShapes.h"
#include "tests/engine/collision_model/JointModelFixture.h"

namespace {

using nCollision::cGeometryJoint;
using nCollision::cGeometryJointGroup;
using nCollision::cMotionSequenceSupport;

TEST(MotionSequenceSupportTest, RulesCompareTheSeenBitsWithTheTarget) {
    struct Case {
        u32 rule, now, target;
        bool holds;
    } cases[] = {
        {1, 0x4, 0x4, true},  {1, 0x5, 0x4, false}, {2, 0x5, 0x4, true},  {2, 0x1, 0x4, false},
        {3, 0x5, 0x4, true},  {3, 0x4, 0x4, false}, {4, 0x1, 0x4, true},  {4, 0x5, 0x4, false},
        {0, 0x0, 0x4, true},  {5, 0x0, 0x4, true},
    };
    for (const Case& c : cases) {
        cMotionSequenceSupport s;
        s.mRule = c.rule;
        s.mNowSequenceBit = c.now;
        s.mTargetSequenceBit = c.target;
        EXPECT_EQ(s.check(), c.holds) << c.rule << " " << c.now;
    }
}

TEST(MotionSequenceSupportTest, ABitSetOnlyBetweenTwoUpdatesStillCounts) {
    jointgeo::JointModel model;
    // Bit 0x4 on frames 10..19 only.
    model.playSequence({{0u, 10}, {4u, 10}, {0u, 80}}, 1, 5.0f);
    cMotionSequenceSupport s;
    s.mMotionListNo = 1;
    s.mTargetSequenceBit = 0x4;
    uModel::Motion* layer = model.unit.getMotion(1);
    layer->mSequence[0] = 0;
    EXPECT_FALSE(s.update(&model.unit));
    layer->mFrame = 25.0f;  // the bit's frames fell between the two updates
    EXPECT_TRUE(s.update(&model.unit));
    EXPECT_EQ(s.mNowSequenceBit, 0x4u);
    EXPECT_FLOAT_EQ(s.mTargetBeforeMotionFrame, 25.0f);
    layer->mFrame = 30.0f;
    EXPECT_FALSE(s.update(&model.unit));
}

TEST(MotionSequenceSupportTest, LayersAndPagesOutOfRangeOrNoMotionListFail) {
    jointgeo::JointModel model;
    cMotionSequenceSupport s;
    EXPECT_FALSE(s.update(&model.unit)) << "no motion list";
    model.playSequence({{4u, 100}}, 0, 5.0f);
    s.mTargetSequenceBit = 0x4;
    EXPECT_TRUE(s.update(&model.unit));
    s.mMotionListNo = 8;
    EXPECT_FALSE(s.update(&model.unit));
    s.mMotionListNo = 0;
    s.mSequencePageNo = 4;
    EXPECT_FALSE(s.update(&model.unit));
    s.mFlgActive = 0;
    EXPECT_TRUE(s.update(&model.unit));
    EXPECT_EQ(s.mNowSequenceBit, 0u);
}

class JointGroupTest : public ::testing::Test {
protected:
    void SetUp() override {
        model.setJoint(1, jointgeo::translation(1.0f, 0.0f, 0.0f));
        KzGeomSphere sphere(KzSphere{KzVector3(0, 0, 0, 0.5f)});
        KzGeomLineSweptSphere swept;
        swept.mCapsule = KzCapsule{KzVector3(0, 0, 0, 0), KzVector3(0, 0, 0, 0), 0.25f};
        group.addGeometry(&sphere, true);
        group.addGeometry(&swept, true);
        for (u32 i = 0; i < 2; ++i) {
            group.getJointEntry(i)->mAttachMode = 1;
            group.getJointEntry(i)->mJointNo[0] = 1;
        }
    }
    KzCapsule sweptWorld() const {
        return static_cast<KzGeomCapsule*>(group.getJointEntry(1)->getAttachGeometry())->mCapsule;
    }

    jointgeo::JointModel model;
    cGeometryJointGroup group;
};

TEST_F(JointGroupTest, SettingAModelPlacesEveryEntryAndStartsSweepsAnew) {
    group.setModel(&model.unit);
    group.update();
    EXPECT_FLOAT_EQ(group.getBoundingAABB().minpos.x, 0.5f);
    EXPECT_FLOAT_EQ(group.getBoundingAABB().maxpos.x, 1.5f);
    model.setJoint(1, jointgeo::translation(3.0f, 0.0f, 0.0f));
    group.update();
    EXPECT_FLOAT_EQ(sweptWorld().p0.x, 1.0f);
    EXPECT_FLOAT_EQ(sweptWorld().p1.x, 3.0f);
    // The same model again does not collapse the sweep.
    group.setModel(&model.unit);
    EXPECT_FLOAT_EQ(sweptWorld().p0.x, 1.0f);
}

TEST_F(JointGroupTest, AModelThatIsNoLongerAliveIsDropped) {
    group.setModel(&model.unit);
    model.unit.setState(cUnit::STATE_KILL);
    group.update();
    EXPECT_EQ(group.getModel(), nullptr);
    EXPECT_EQ(group.getJointEntry(0)->getModel(), nullptr);
}

TEST_F(JointGroupTest, TheSequenceConditionSwitchesTheGroupAndActivationRestartsSweeps) {
    model.playSequence({{0u, 10}, {8u, 10}, {0u, 80}}, 0, 0.0f);
    group.setModel(&model.unit);
    auto* support = new cMotionSequenceSupport;
    support->mTargetSequenceBit = 0x8;
    group.setMotionSequenceSupport(support);
    model.unit.getMotion(0)->mSequence[0] = 0;
    group.update();
    EXPECT_FALSE(group.isActive());
    model.setJoint(1, jointgeo::translation(5.0f, 0.0f, 0.0f));
    model.unit.getMotion(0)->mFrame = 12.0f;
    group.update();
    EXPECT_TRUE(group.isActive());
    // The sweep starts at the current place, not the last active one.
    EXPECT_FLOAT_EQ(sweptWorld().p0.x, 5.0f);
    EXPECT_FLOAT_EQ(sweptWorld().p1.x, 5.0f);
}

TEST_F(JointGroupTest, WithoutAConditionTheActiveFlagIsTheCallers) {
    group.setModel(&model.unit);
    group.setActive(false);
    group.update();
    EXPECT_FALSE(group.isActive());
}

TEST_F(JointGroupTest, UniqueIdsStartAsNoneAndCopyExactly) {
    group.setUniqueIdCount(2);
    group.setUniqueId(5, 0);
    group.setUniqueId(6, 7);  // past the table: ignored
    group.setUniqueIdCount(4);
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(group.getUniqueId(i), cGeometryJointGroup::NO_UNIQUE_ID) << i;
    group.setUniqueId(9, 3);

    group.setModel(&model.unit);
    group.getJointEntry(0)->mFree[2] = 11;
    group.setGeometryFreeObjectClass(&cMotionSequenceSupport::DTI);
    group.applyFreeObject(0);
    ASSERT_NE(group.getGeometryFreeObject(0), nullptr);

    cGeometryJointGroup copy;
    // The plain copy matches the entry count and the table, not the entries.
    copy.copyFrom(&group);
    ASSERT_EQ(copy.getGeometryNum(), 2u);
    EXPECT_EQ(copy.getJointEntry(0)->getGeometry(), nullptr);
    copy.copyFromGroup(&group, true, true, true);
    EXPECT_EQ(copy.getUniqueIdCount(), 4u);
    EXPECT_EQ(copy.getUniqueId(3), 9u);
    EXPECT_EQ(copy.getUniqueId(0), cGeometryJointGroup::NO_UNIQUE_ID);
    EXPECT_EQ(copy.getModel(), &model.unit);
    EXPECT_EQ(copy.getJointEntry(0)->mFree[2], 11u);
    ASSERT_NE(copy.getGeometryFreeObject(0), nullptr);
    EXPECT_NE(copy.getGeometryFreeObject(0), group.getGeometryFreeObject(0));
    EXPECT_EQ(copy.getJointEntry(1)->getType(), u32{KZ_GEOM_LINESWEPTSPHERE});
    // A copy from another class changes nothing.
    nCollision::cCollisionNode plain;
    EXPECT_EQ(copy.copyFromGroup(&plain, true, true, true), 0u);
    EXPECT_EQ(copy.getGeometryNum(), 2u);
}

}  // namespace
