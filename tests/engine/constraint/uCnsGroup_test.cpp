// Constraint groups: all-or-nothing attach, the unit's own record, the group
// array operations, priorities and the hand-back of child solves.
#include "engine/constraint/uCnsGroup.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "tests/engine/constraint/CnsTestSupport.h"

namespace {

// Records which (group, node) pairs solved and the owner's attach notices.
class RecordingGroup : public uCnsGroup {
public:
    class Group : public uCnsGroup::cGroup {
    public:
        void solveChild(u32 index, uModel::Joint* joint, uModel*) override {
            static_cast<RecordingGroup*>(mpOwner)->solved.push_back({this, index});
            joint->mWmat.m[3][0] += 1.0f;
        }
    };
    cGroup* createGroup(u32) override {
        Group* g = new Group;
        g->mpOwner = this;
        return g;
    }
    void onAttachChanged() override { ++notices; }

    // Gives group g the joint numbers listed.
    void setNodes(u32 g, std::vector<u32> joints) {
        ASSERT_TRUE(getGroup(g)->setNodeNum(static_cast<u32>(joints.size())));
        for (u32 i = 0; i < joints.size(); ++i) getGroup(g)->getNode(i)->mJointNo = joints[i];
    }

    std::vector<std::pair<cGroup*, u32>> solved;
    u32 notices = 0;
};

TEST(CnsGroup, AGroupWithABadJointAttachesNoneOfItsChildren) {
    cnstest::SmallModel m;
    RecordingGroup unit;
    ASSERT_TRUE(unit.setGroupNum(3));
    unit.setNodes(0, {10, 11});
    unit.setNodes(1, {11, 300, 12});  // 300 is no joint number
    unit.setNodes(2, {12, 13});
    unit.setModel(&m.unit);
    EXPECT_TRUE(unit.getGroup(0)->mAttached);
    EXPECT_FALSE(unit.getGroup(1)->mAttached);
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(unit.getGroup(1)->getChild(i)->mpParentJnt, nullptr) << i;
    EXPECT_TRUE(unit.getGroup(2)->mAttached);
    // The unit sits on the first-node joint of the last group that attached.
    EXPECT_EQ(unit.mpParentJnt, &m.joint(12));
    EXPECT_EQ(unit.notices, 1u);

    // Each child hands its own joint back with its node index.
    unit.solved.clear();
    m.joint(13).mWmat = KzMatrix::identity();
    unit.getGroup(2)->getChild(1)->solve(&m.joint(13), &m.unit);
    ASSERT_EQ(unit.solved.size(), 1u);
    EXPECT_EQ(unit.solved[0].first, unit.getGroup(2));
    EXPECT_EQ(unit.solved[0].second, 1u);
    EXPECT_FLOAT_EQ(m.joint(13).mWmat.m[3][0], 1.0f);

    unit.setModel(nullptr);
    for (u32 g = 0; g < 3; ++g) EXPECT_FALSE(unit.getGroup(g)->mAttached) << g;
    EXPECT_EQ(unit.mpParentJnt, nullptr);
    EXPECT_EQ(m.joint(10).mpConstraint, nullptr);
}

TEST(CnsGroup, GroupArrayOperationsRefuseOutOfRangeIndices) {
    RecordingGroup unit;
    EXPECT_FALSE(unit.removeGroup(0));
    ASSERT_TRUE(unit.setGroupNum(2));
    uCnsGroup::cGroup* first = unit.getGroup(0);
    uCnsGroup::cGroup* second = unit.getGroup(1);
    EXPECT_FALSE(unit.insertGroup(unit.mGroupNum + 1));
    ASSERT_TRUE(unit.insertGroup(unit.mGroupNum));  // appends
    ASSERT_TRUE(unit.insertGroup(1));
    ASSERT_EQ(unit.mGroupNum, 4u);
    EXPECT_EQ(unit.getGroup(0), first);
    EXPECT_EQ(unit.getGroup(2), second);
    EXPECT_FALSE(unit.removeGroup(4));
    ASSERT_TRUE(unit.removeGroup(1));
    EXPECT_EQ(unit.getGroup(1), second);
    EXPECT_EQ(unit.mGroupNum, 3u);

    // A 256th group is refused.
    ASSERT_TRUE(unit.setGroupNum(255));
    EXPECT_EQ(unit.getGroup(0), first);
    EXPECT_FALSE(unit.insertGroup(0));
    EXPECT_FALSE(unit.insertGroup(255));
    ASSERT_TRUE(unit.setGroupNum(0));
    EXPECT_EQ(unit.mpGroupArray, nullptr);
}

TEST(CnsGroup, NodeCountsKeepNodesAndRebuildFreshChildren) {
    cnstest::SmallModel m;
    RecordingGroup unit;
    ASSERT_TRUE(unit.setGroupNum(1));
    unit.setNodes(0, {10, 11, 12, 13, 13});
    uCnsGroup::cGroup* g = unit.getGroup(0);
    std::vector<uCnsGroup::cNode*> before;
    for (u32 i = 0; i < 3; ++i) before.push_back(g->getNode(i));
    unit.setModel(&m.unit);
    unit.setPriority(10);
    EXPECT_EQ(unit.mPri, 10u);
    for (u32 i = 0; i < 5; ++i) EXPECT_EQ(g->getChild(i)->mPri, 11u) << i;

    ASSERT_TRUE(g->setNodeNum(3));
    EXPECT_FALSE(g->mAttached);
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(g->getNode(i), before[i]) << i;
        EXPECT_EQ(g->getChild(i)->mIndex, i);
        EXPECT_EQ(g->getChild(i)->mpParentJnt, nullptr);
        EXPECT_EQ(g->getChild(i)->mPri, 1000u);
    }
    ASSERT_TRUE(g->setNodeNum(4));
    EXPECT_EQ(g->getNode(3)->mJointNo, 255u);

    // The "Update" event attaches and tells the owner even without a model.
    unit.setModel(nullptr);
    unit.notices = 0;
    EXPECT_FALSE(g->attach(true));
    EXPECT_EQ(unit.notices, 1u);
}

}  // namespace

namespace {

// Builds one group of the resource's node count on the move after setResource.
class ResourceGroup : public uCnsGroup {
public:
    void applyResource(cResource* resource) override {
        ++applied;
        if (!resource || !setGroupNum(1) || !getGroup(0)->setNodeNum(2)) return;
        getGroup(0)->getNode(0)->mJointNo = 11;
        getGroup(0)->getNode(1)->mJointNo = 12;
    }
    u32 applied = 0;
};

TEST(CnsGroup, APendingResourceIsAppliedOnTheNextMoveAndAttached) {
    cnstest::SmallModel m;
    ResourceGroup unit;
    unit.setModel(&m.unit);
    rConstraint* settings = new rConstraint;
    unit.setResource(settings);
    unit.setResource(settings);  // the same one again stays alive
    EXPECT_EQ(settings->getRefCount(), 2);
    EXPECT_EQ(unit.applied, 0u);
    unit.mStepped = true;
    unit.move();
    EXPECT_FALSE(unit.mStepped);
    EXPECT_EQ(unit.applied, 1u);
    EXPECT_EQ(unit.mpResource, nullptr);
    EXPECT_EQ(settings->getRefCount(), 1);
    EXPECT_TRUE(unit.getGroup(0)->mAttached);
    EXPECT_EQ(unit.mpParentJnt, &m.joint(11));
    settings->release();
    unit.setResource(nullptr);  // null applies at once
    EXPECT_EQ(unit.applied, 2u);
}

}  // namespace
