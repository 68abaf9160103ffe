// The multi-joint base and the parent constraints: node lists, all-or-nothing
// linking, the attribute bits of both classes, weights and a parent model
// that dies.
#include "engine/constraint/uCnsParent.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <utility>

#include "tests/engine/constraint/CnsTestSupport.h"

namespace {

using cnstest::near;
using cnstest::rowIs;

TEST(CnsSkeleton, NodeCountsKeepNodesAndLinkingIsAllOrNothing) {
    cnstest::SmallModel m;
    uCnsSkeleton unit;
    ASSERT_TRUE(unit.setNodeCount(2));
    uCnsSkeleton::cNode* first = unit.getNode(0);
    first->mJointNo = 11;
    unit.getNode(1)->mJointNo = 12;
    ASSERT_TRUE(unit.setNodeCount(4));
    EXPECT_EQ(unit.getNode(0), first);
    EXPECT_EQ(unit.getNode(1)->mJointNo, 12u);
    EXPECT_EQ(unit.getNode(2)->mJointNo, 255u);
    unit.getNode(2)->mJointNo = 13;
    unit.getNode(3)->mJointNo = 10;

    unit.setModel(&m.unit);
    EXPECT_TRUE(unit.isLinked());
    EXPECT_EQ(unit.mpParentJnt, &m.joint(11));
    EXPECT_EQ(unit.getChild(2)->mpParentJnt, &m.joint(13));
    unit.setPriority(7);
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(unit.getChild(i)->mPri, 7u) << i;
    // The same count changes nothing, links included.
    ASSERT_TRUE(unit.setNodeCount(4));
    EXPECT_TRUE(unit.isLinked());

    // A plain skeleton changes no joint.
    m.joint(13).mWmat = cnstest::translated(KzMatrix::identity(), 1, 2, 3);
    const KzMatrix before = m.joint(13).mWmat;
    m.joint(13).mpConstraint->solve(&m.joint(13), &m.unit);
    EXPECT_EQ(std::memcmp(&before, &m.joint(13).mWmat, sizeof(before)), 0);

    // A third node the model lacks: nothing stays linked.
    unit.getNode(2)->mJointNo = 40;
    unit.onModelAttached();
    EXPECT_FALSE(unit.isLinked());
    EXPECT_EQ(unit.mpParentJnt, nullptr);
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(unit.getChild(i)->mpParentJnt, nullptr) << i;

    ASSERT_TRUE(unit.setNodeCount(0));
    EXPECT_EQ(unit.getNodeCount(), 0u);
    EXPECT_EQ(unit.getChild(0), nullptr);
}

// J: joint rotated 90 degrees about Z, scale 2, at (1, 2, 3). P: parent
// joint rotated 90 degrees about X, scale 3, at (7, 8, 9).
struct ParentPair {
    KzMatrix j = cnstest::translated(cnstest::scaled(cnstest::rotation(0, 0, 0, 1.5707964f), 2, 2, 2), 1, 2, 3);
    KzMatrix p = cnstest::translated(cnstest::scaled(cnstest::rotation(0, 1.5707964f, 0, 0), 3, 3, 3), 7, 8, 9);
};

// What each choice gives: rows from J, from P, or P's directions at J's
// lengths (and the converse); the position from J or P.
enum RowsFrom { J_ROWS, P_ROWS, P_DIR_J_LEN, J_DIR_P_LEN };
KzMatrix expectedTarget(const ParentPair& pr, RowsFrom rows, bool parentPos) {
    KzMatrix out = pr.j;
    if (rows == P_ROWS) out = pr.p;
    if (rows == P_DIR_J_LEN) out = cnstest::scaled(pr.p, 2.0f / 3, 2.0f / 3, 2.0f / 3);
    if (rows == J_DIR_P_LEN) out = cnstest::scaled(pr.j, 1.5f, 1.5f, 1.5f);
    for (u32 c = 0; c < 4; ++c) out.m[3][c] = (parentPos ? pr.p : pr.j).m[3][c];
    return out;
}

TEST(CnsParent, EachClassReadsItsOwnAttributeBits) {
    struct Case {
        u32 attr;
        RowsFrom single;
        bool singlePos;
        RowsFrom list;
        bool listPos;
    } cases[] = {
        {1, J_ROWS, true, P_DIR_J_LEN, false},     {2, P_DIR_J_LEN, false, J_ROWS, true},
        {3, P_DIR_J_LEN, true, P_DIR_J_LEN, true}, {4, J_DIR_P_LEN, false, J_DIR_P_LEN, false},
        {5, J_DIR_P_LEN, true, P_ROWS, false},     {6, P_ROWS, false, J_DIR_P_LEN, true},
        {7, P_ROWS, true, P_ROWS, true},
    };
    cnstest::SmallModel driven, parent;
    const ParentPair pr;
    for (const Case& c : cases) {
        uCnsParent single;
        single.setModel(&driven.unit);
        single.setParentModel(&parent.unit);
        single.mParentJointNo = 12;
        single.mAttr = static_cast<u16>(c.attr);
        parent.joint(12).mWmat = pr.p;
        driven.joint(11).mWmat = pr.j;
        single.solve(&driven.joint(11), &driven.unit);
        EXPECT_TRUE(near(driven.joint(11).mWmat, expectedTarget(pr, c.single, c.singlePos))) << "single " << c.attr;

        uCnsParentN list;
        list.setModel(&driven.unit);
        ASSERT_TRUE(list.setNodeCount(1));
        list.getParentNode(0)->mJointNo = 11;
        list.getParentNode(0)->mParentJointNo = 12;
        list.setParentModel(&parent.unit);
        ASSERT_TRUE(list.isLinked());
        list.mAttr = c.attr;
        driven.joint(11).mWmat = pr.j;
        list.getChild(0)->solve(&driven.joint(11), &driven.unit);
        EXPECT_TRUE(near(driven.joint(11).mWmat, expectedTarget(pr, c.list, c.listPos))) << "list " << c.attr;
    }
}

TEST(CnsParent, WeightsEnableAndAttributeValuesOutsideTheTable) {
    cnstest::SmallModel driven, parent;
    const ParentPair pr;
    parent.joint(12).mWmat = pr.p;
    uCnsParent single;
    single.setModel(&driven.unit);
    single.setJoint(11);
    EXPECT_EQ(single.mpParentJnt, &driven.joint(11));
    single.setParentModel(&parent.unit);
    single.mParentJointNo = 12;
    EXPECT_EQ(single.getDependJoint(0), &parent.joint(12));
    auto run = [&](u32 attr, f32 weight) {
        single.mAttr = static_cast<u16>(attr);
        single.mBlendWeight = weight;
        driven.joint(11).mWmat = pr.j;
        single.solve(&driven.joint(11), &driven.unit);
        return driven.joint(11).mWmat;
    };
    // Weight 0 and values 0 or 8 leave the joint bit for bit.
    for (auto [attr, weight] : {std::pair<u32, f32>{7, 0.0f}, {0, 1.0f}, {8, 1.0f}}) {
        const KzMatrix out = run(attr, weight);
        EXPECT_EQ(std::memcmp(&out, &pr.j, sizeof(out)), 0) << attr << " " << weight;
    }
    // Half weight is the transform blend, not a component average.
    KzMatrix half;
    KzMatrix::blendTransform(half, expectedTarget(pr, P_ROWS, true), pr.j, 0.5f);
    EXPECT_TRUE(near(run(7, 0.5f), half));
    single.mEnable = false;
    const KzMatrix off = run(7, 1.0f);
    EXPECT_EQ(std::memcmp(&off, &pr.j, sizeof(off)), 0);

    // The list follows even when switched off.
    uCnsParentN list;
    list.mEnable = false;
    list.setModel(&driven.unit);
    list.bindJoints(&driven.joint(10), 3);  // joints 10, 11, 12 follow the same numbers
    ASSERT_EQ(list.getNodeCount(), 3u);
    EXPECT_EQ(list.getParentNode(2)->mParentJointNo, 12u);
    EXPECT_FALSE(list.isLinked());
    list.setParentModel(&parent.unit);
    EXPECT_TRUE(list.isLinked());
    EXPECT_EQ(list.getChild(2)->getDependJoint(0), &parent.joint(12));
    driven.joint(12).mWmat = pr.j;
    list.getChild(2)->solve(&driven.joint(12), &driven.unit);
    EXPECT_TRUE(near(driven.joint(12).mWmat, pr.p));
}

TEST(CnsParent, AParentModelThatDiesIsDroppedAndNeverReadAgain) {
    cnstest::SmallModel driven;
    auto parent = std::make_unique<cnstest::SmallModel>();
    const ParentPair pr;
    parent->joint(12).mWmat = pr.p;
    uCnsParent single;
    uCnsParentN list;
    single.setModel(&driven.unit);
    single.setJoint(11);
    single.setParentModel(&parent->unit);
    single.mParentJointNo = 12;
    list.setModel(&driven.unit);
    list.bindJoints(&driven.joint(12), 1);
    list.setParentModel(&parent->unit);

    parent->unit.setState(cUnit::STATE_DYING);
    single.move();
    list.move();
    EXPECT_EQ(single.getParentModel(), nullptr);
    EXPECT_EQ(list.getParentModel(), nullptr);
    parent.reset();  // the parent model is deleted
    driven.joint(11).mWmat = pr.j;
    driven.joint(12).mWmat = pr.j;
    single.solve(&driven.joint(11), &driven.unit);
    list.getChild(0)->solve(&driven.joint(12), &driven.unit);
    EXPECT_EQ(std::memcmp(&driven.joint(11).mWmat, &pr.j, sizeof(pr.j)), 0);
    EXPECT_EQ(std::memcmp(&driven.joint(12).mWmat, &pr.j, sizeof(pr.j)), 0);
    EXPECT_EQ(single.getDependJointNum(), 0u);
    EXPECT_EQ(list.getChild(0)->getDependJointNum(), 0u);
}

TEST(CnsParent, AZeroLengthRowStaysWithoutDirection) {
    cnstest::SmallModel driven, parent;
    const ParentPair pr;
    parent.joint(12).mWmat = cnstest::scaled(pr.p, 0, 1, 1);
    uCnsParent single;
    single.setParentModel(&parent.unit);
    single.mParentJointNo = 12;
    single.mAttr = 2;  // rotation at the joint's own lengths
    driven.joint(11).mWmat = pr.j;
    single.solve(&driven.joint(11), &driven.unit);
    const KzMatrix& out = driven.joint(11).mWmat;
    for (u32 r = 0; r < 4; ++r)
        for (u32 c = 0; c < 4; ++c) EXPECT_TRUE(std::isfinite(out.m[r][c])) << r << c;
    EXPECT_TRUE(rowIs(out, 0, 0, 0, 0));
    EXPECT_NEAR(cnstest::rowLength(out, 1), 2.0f, 1e-5f);
}

}  // namespace
