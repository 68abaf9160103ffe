// The hinged limb solvers: a chain built by the test, the pose rebuilt from
// the solved local values and checked against the triangle it must form.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/model/uModelMath.h"
#include "tests/engine/model/SkeletonTestSupport.h"

namespace {

using Joint = uModel::Joint;

// G (10) above the limb root R (11); then joints 12, 13 and, for the split
// limb, 14, with bones along -x of length 1. Joint 13 is the end of the hinge
// limb and the bend joint of the split limb (whose bone is then empty).
modtest::Model limbModel(bool split) {
    modtest::Model m;
    const float offsets[5][3] = {{0, 2, 0}, {0, 1, 0}, {-1, 0, 0}, {split ? 0.0f : -1.0f, 0, 0}, {-1, 0, 0}};
    const uint32_t count = split ? 5 : 4;
    for (uint32_t i = 0; i < count; ++i) {
        modtest::Joint j;
        j.no = static_cast<uint8_t>(10 + i);
        j.parent = i == 0 ? 255 : static_cast<uint8_t>(i - 1);
        for (int c = 0; c < 3; ++c) j.offset[c] = offsets[i][c];
        m.joints.push_back(j);
        m.jointMap[10 + i] = static_cast<uint8_t>(i);
    }
    return m;
}

KzVector3 quatAbout(f32 x, f32 y, f32 z, f32 degrees) {
    const f32 h = degrees * 3.1415927f / 360.0f;
    return {x * std::sin(h), y * std::sin(h), z * std::sin(h), std::cos(h)};
}

KzVector3 position(const KzMatrix& m) { return {m.m[3][0], m.m[3][1], m.m[3][2], 0.0f}; }

void expectNear3(const KzVector3& a, const KzVector3& b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
}

class LimbTest : public ::testing::Test {
protected:
    explicit LimbTest(bool split = false) : model(limbModel(split)) {}
    void SetUp() override {
        ASSERT_TRUE(model.loaded);
        unit.setModel(model.get());
        uModel::registerLimbSolvers();
        frame = KzMatrix::identity();
        frame.m[3][1] = 5.0f;
        // G turned 90 degrees about y so that its frame differs from W's.
        Joint& g = unit.mJoint[0];
        g.mQuat = quatAbout(0, 1, 0, 90);
        g.mTrans = KzVector3(0, 2, 0, 0);
        unit.mJoint[1].mTrans = KzVector3(0, 0, 1, 0);  // the hint
        target = quatAbout(0, 0, 1, 30);
    }
    void TearDown() override { unit.setModel(nullptr); }

    // The end joint's target as an offset from R's parent position (0, 7, 0).
    void aim(Joint& end, const KzVector3& offset, f32 scale = 1.0f) {
        end.mQuat = target;
        end.mTrans = offset;
        end.mLength = scale;
    }
    // World matrices rebuilt from the local values, from W down.
    std::vector<KzMatrix> worlds() const {
        std::vector<KzMatrix> w;
        KzMatrix l;
        for (u32 i = 0; i < unit.mJointNum; ++i)
            w.push_back(*unit.mJoint[i].getLocalMatrix(&l) * (i == 0 ? frame : w[i - 1]));
        return w;
    }
    void expectTargetRotation(const KzMatrix& m) {
        KzVector3 rows[3];
        nModelMath::quatRows(target, rows);
        for (u32 i = 0; i < 3; ++i) expectNear3(nModelMath::row(m, i), rows[i], "end rotation");
    }

    modtest::LoadedModel model;
    uModel unit;
    KzMatrix frame;
    KzVector3 target;
    const KzVector3 root{0, 8, 0, 0};
};

TEST_F(LimbTest, HingeTypesBendInThePlaneTheirHintChooses) {
    // The limb hangs down 1.2: the middle joint sits 0.6 down and 0.8 aside.
    // The hint (0, 0, 1) is z in W (grandparent frame) and x in G's frame.
    struct Case {
        u8 type;
        bool grandparent, pole;
        KzVector3 aside;  // the unit direction the middle joint moves off the line
        bool signKnown;
    };
    const Case cases[] = {
        {21, false, false, {0, 0, 1, 0}, false},  // hinge x: bends in y-z
        {5, true, false, {1, 0, 0, 0}, false},    // hinge z: bends in x-y
        {46, false, true, {1, 0, 0, 0}, true},    // pole x: bends toward +x
        {44, true, true, {0, 0, 1, 0}, true},     // pole z: bends toward +z
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        SetUp();
        aim(unit.mJoint[3], KzVector3(0, -0.2f, 0, 0));
        const uModel::LimbSolverCall call = uModel::getLimbSolverCall(c.type);
        ASSERT_EQ(call.solver, uModel::SOLVER_TYPE5);
        ASSERT_EQ(call.flagA, c.grandparent);
        ASSERT_EQ(call.flagB, c.pole);
        unit.solveHingeLimb(frame, 11, 1.0f, c.grandparent, c.pole);
        const std::vector<KzMatrix> w = worlds();
        expectNear3(position(w[1]), root, "root");
        const KzVector3 k = position(w[2]) - root;
        EXPECT_NEAR(k.y, -0.6f, 1e-4f);
        const f32 aside = k.x * c.aside.x + k.z * c.aside.z;
        EXPECT_NEAR(std::fabs(aside), 0.8f, 1e-4f);
        if (c.signKnown) {
            EXPECT_GT(aside, 0.0f);
        }
        expectNear3(position(w[3]), KzVector3(0, 6.8f, 0, 0), "end on target");
        expectNear3(unit.mJoint[3].mTrans, KzVector3(-1, 0, 0, 0), "end keeps its bone");
        expectTargetRotation(w[3]);
        expectTargetRotation(unit.mJoint[3].mWmat);
    }
}

TEST_F(LimbTest, HingeOutOfReachLiesStraightAndTheRootTurnStaysOnTheRoot) {
    // Exactly at reach counts as out of reach; beyond it the same.
    for (f32 drop : {2.0f, 3.0f}) {
        SetUp();
        unit.mJoint[1].mQuat = quatAbout(1, 0, 0, 40);
        aim(unit.mJoint[3], KzVector3(0, 1.0f - drop, 0, 0));
        unit.solveHingeLimb(frame, 11, 1.0f, false, false);
        const std::vector<KzMatrix> w = worlds();
        expectNear3(position(w[2]), KzVector3(0, 7, 0, 0), "middle on the line");
        expectNear3(position(w[3]), KzVector3(0, 6, 0, 0), "end at the end of the straight limb");
        expectNear3(position(unit.mJoint[3].mWmat), KzVector3(0, 6, 0, 0), "end world matrix");
        expectNear3(unit.mJoint[3].mTrans, KzVector3(-1, 0, 0, 0), "end keeps its bone");
        expectTargetRotation(w[3]);
        // The middle joint's world frame is the straight limb's, whatever the
        // root's own turn: its x axis points up the limb.
        expectNear3(nModelMath::row(w[2], 0), KzVector3(0, 1, 0, 0), "middle axis");
    }
}

TEST_F(LimbTest, HingeTargetOffsetIsScaledAndClampsWhenTooClose) {
    // mLength 0 puts the target on R's parent; a target closer than the bone
    // difference would allow still lands the end on it.
    aim(unit.mJoint[3], KzVector3(50, 50, 50, 0), 0.0f);
    unit.mJoint[2].mOffset = KzVector3(-2.5f, 0, 0, 0);  // l1 2.5, l2 1: d 1 < l1 - l2
    unit.solveHingeLimb(frame, 11, 1.0f, true, false);
    const std::vector<KzMatrix> w = worlds();
    expectNear3(position(w[3]), KzVector3(0, 7, 0, 0), "end on R's parent");
    expectTargetRotation(w[3]);
}

TEST_F(LimbTest, ADegenerateChainIsLeftAsItWas) {
    struct Case {
        const char* what;
        u8 no;
        KzVector3 middleOffset;
        KzVector3 endOffset;
    };
    const Case cases[] = {
        {"missing end joint", 12, {-1, 0, 0, 0}, {0, -0.2f, 0, 0}},
        {"middle bone without length", 11, {0, 0, 0, 0}, {0, -0.2f, 0, 0}},
        {"target on the root", 11, {-1, 0, 0, 0}, {0, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        unit.mJoint[2].mOffset = c.middleOffset;
        aim(unit.mJoint[3], c.endOffset);
        unit.mJoint[3].mWmat.m[3][0] = 42.0f;
        std::vector<Joint> before(unit.mJoint, unit.mJoint + unit.mJointNum);
        unit.solveHingeLimb(frame, c.no, 1.0f, false, false);
        for (u32 i = 0; i < unit.mJointNum; ++i) {
            for (int k = 0; k < 4; ++k) {
                EXPECT_EQ((&unit.mJoint[i].mQuat.x)[k], (&before[i].mQuat.x)[k]);
                EXPECT_EQ((&unit.mJoint[i].mTrans.x)[k], (&before[i].mTrans.x)[k]);
            }
        }
        EXPECT_EQ(unit.mJoint[3].mWmat.m[3][0], 42.0f);
        EXPECT_EQ(unit.mJoint[3].mWmat.m[3][1], before[3].mWmat.m[3][1]);
    }
}

TEST_F(LimbTest, TheJointPassDispatchesHingeTypesToTheSolver) {
    unit.updateLocalMatrix();
    unit.mJoint[1].mType = 6;
    aim(unit.mJoint[3], KzVector3(0, -0.2f, 0, 0));
    unit.mJoint[2].mOffset = KzVector3(1, 0, 0, 0);  // mirrored limb for side -1
    unit.mJoint[3].mOffset = KzVector3(1, 0, 0, 0);
    const std::vector<Joint> before(unit.mJoint, unit.mJoint + unit.mJointNum);
    unit.solveJoints();
    std::vector<Joint> passed(unit.mJoint, unit.mJoint + unit.mJointNum);
    for (u32 i = 0; i < unit.mJointNum; ++i) {
        unit.mJoint[i].mQuat = before[i].mQuat;
        unit.mJoint[i].mTrans = before[i].mTrans;
    }
    unit.solveHingeLimb(unit.getSolverBase(), 11, -1.0f, true, false);
    for (u32 i = 1; i < unit.mJointNum; ++i) {
        expectNear3(unit.mJoint[i].mTrans, passed[i].mTrans, "translation");
        EXPECT_NEAR(std::fabs(nModelMath::dot4(unit.mJoint[i].mQuat, passed[i].mQuat)), 1.0f, 1e-5f);
    }
    // Mirrored bones along +x with side -1 still keep the end's bone.
    expectNear3(passed[3].mTrans, KzVector3(1, 0, 0, 0), "end keeps its bone");
}

class SplitLimbTest : public LimbTest {
protected:
    SplitLimbTest() : LimbTest(true) {}
};

TEST_F(SplitLimbTest, TheBendJointTakesTheBendAndTheEndStaysOnTheTarget) {
    // Reaching: the bend joint turns about y only and sits on the middle.
    unit.mJoint[1].mQuat = quatAbout(1, 0, 0, 25);
    aim(unit.mJoint[4], KzVector3(0, -0.2f, 0, 0));
    unit.solveSplitLimb(frame, 11, 1.0f, true);
    std::vector<KzMatrix> w = worlds();
    const KzVector3 k = position(w[2]) - root;
    EXPECT_NEAR(k.y, -0.6f, 1e-4f);
    EXPECT_NEAR(k.z, 0.8f, 1e-4f);  // pole z in W: toward +z
    expectNear3(unit.mJoint[3].mTrans, KzVector3(0, 0, 0, 0), "bend joint on the middle");
    EXPECT_NEAR(unit.mJoint[3].mQuat.x, 0.0f, 1e-5f);
    EXPECT_NEAR(unit.mJoint[3].mQuat.z, 0.0f, 1e-5f);
    expectNear3(unit.mJoint[4].mTrans, KzVector3(-1, 0, 0, 0), "end keeps its bone");
    expectNear3(position(w[4]), KzVector3(0, 6.8f, 0, 0), "end on target");
    // The middle joint undoes the root's own turn: its axis runs down the bone.
    expectNear3(nModelMath::row(w[2], 0), (root - position(w[2])) * 1.0f, "middle axis");

    // Out of reach: straight, and the end stretches to keep the target.
    SetUp();
    aim(unit.mJoint[4], KzVector3(0, -3, 0, 0));
    unit.solveSplitLimb(frame, 11, 1.0f, false);
    w = worlds();
    expectNear3(position(w[2]), KzVector3(0, 7, 0, 0), "middle on the line");
    expectNear3(position(w[4]), KzVector3(0, 4, 0, 0), "end on target");
    expectNear3(unit.mJoint[4].mTrans, KzVector3(-3, 0, 0, 0), "end stretched");
    expectTargetRotation(w[4]);
}

TEST_F(SplitLimbTest, TheJointPassDispatchesSplitTypes) {
    unit.updateLocalMatrix();
    unit.mJoint[1].mType = 48;
    aim(unit.mJoint[4], KzVector3(0, -0.2f, 0, 0));
    unit.solveJoints();
    expectNear3(unit.mJoint[3].mTrans, KzVector3(0, 0, 0, 0), "bend joint on the middle");
    expectNear3(unit.mJoint[4].mTrans, KzVector3(-1, 0, 0, 0), "end keeps its bone");
}

}  // namespace
