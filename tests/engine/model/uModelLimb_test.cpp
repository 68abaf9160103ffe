// The hinged limb solvers: a chain built by the test, the pose rebuilt from
// the solved local values and checked against the triangle it must form.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/model/uModelMath.h"
#include "tests/engine/model/SkeletonTestSupport.h"

namespace {

using Joint = uModel::Joint;

// G (10) above the limb root R (11); then the limb's joints 12, 13 and 14
// with the offsets given, each the child of the one before.
modtest::Model limbModel(const std::vector<KzVector3>& limb) {
    modtest::Model m;
    std::vector<KzVector3> offsets{{0, 2, 0, 0}, {0, 1, 0, 0}};
    offsets.insert(offsets.end(), limb.begin(), limb.end());
    for (uint32_t i = 0; i < offsets.size(); ++i) {
        modtest::Joint j;
        j.no = static_cast<uint8_t>(10 + i);
        j.parent = i == 0 ? 255 : static_cast<uint8_t>(i - 1);
        j.offset[0] = offsets[i].x, j.offset[1] = offsets[i].y, j.offset[2] = offsets[i].z;
        m.joints.push_back(j);
        m.jointMap[10 + i] = static_cast<uint8_t>(i);
    }
    return m;
}

// Hinge limb: bones along -x; the split limb adds a bend joint on the middle.
const std::vector<KzVector3> kHingeLimb{{-1, 0, 0, 0}, {-1, 0, 0, 0}};
const std::vector<KzVector3> kSplitLimb{{-1, 0, 0, 0}, {0, 0, 0, 0}, {-1, 0, 0, 0}};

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
    explicit LimbTest(const std::vector<KzVector3>& limb = kHingeLimb) : model(limbModel(limb)) {}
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
    SplitLimbTest() : LimbTest(kSplitLimb) {}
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

// Upright legs: bones along -y, a foot 0.5 ahead of the ankle.
class LegLimbTest : public LimbTest {
protected:
    LegLimbTest() : LimbTest({{0, -1, 0, 0}, {0, -1, 0, 0}, {0, 0, 0.5f, 0}}) {}
    // A placement taken in W: 5 up, so the world target is offset + (0, 5, 0).
    void place(Joint& j, const KzVector3& world) {
        j.mQuat = target;
        j.mTrans = world - KzVector3(0, 5, 0, 0);
    }
};

TEST_F(LegLimbTest, LegTypesBendAboutTheirHintToTheSideTheSignsChoose) {
    // The hint (0, 0, 1) in R's parent frame is world x; as a point (type 41)
    // it lies in the x-y plane of the root and the target.
    struct Case {
        u8 type;
        KzVector3 aside;
    };
    const Case cases[] = {{7, {0, 0, 1, 0}}, {8, {0, 0, 1, 0}}, {9, {0, 0, 1, 0}}, {10, {0, 0, 1, 0}}, {41, {1, 0, 0, 0}}};
    f32 firstSide = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        SetUp();
        const uModel::LimbSolverCall call = uModel::getLimbSolverCall(c.type);
        ASSERT_EQ(call.solver, uModel::SOLVER_TYPE7);
        place(unit.mJoint[3], KzVector3(0, 6.8f, 0, 0));
        unit.solveLegLimb(frame, 11, call.sign, call.bend, call.flagA);
        const std::vector<KzMatrix> w = worlds();
        const KzVector3 k = position(w[2]) - root;
        EXPECT_NEAR(k.y, -0.6f, 1e-4f);
        const f32 aside = k.x * c.aside.x + k.z * c.aside.z;
        EXPECT_NEAR(std::fabs(aside), 0.8f, 1e-4f);
        // Either sign mirrors the bend.
        const f32 side = aside * call.sign * call.bend;
        if (c.type == 7) firstSide = side;
        if (c.type != 41) {
            EXPECT_GT(side * firstSide, 0.0f);
        }
        expectNear3(position(w[3]), KzVector3(0, 6.8f, 0, 0), "end on target");
        expectNear3(unit.mJoint[3].mTrans, KzVector3(0, -1, 0, 0), "end keeps its bone");
        expectTargetRotation(w[3]);
    }
    // Out of reach: straight down the line, the end at the end of its bone.
    SetUp();
    place(unit.mJoint[3], KzVector3(0, 3, 0, 0));
    unit.solveLegLimb(frame, 11, 1.0f, 1.0f, false);
    const std::vector<KzMatrix> w = worlds();
    expectNear3(position(w[2]), KzVector3(0, 7, 0, 0), "middle on the line");
    expectNear3(position(w[3]), KzVector3(0, 6, 0, 0), "end straight");
    expectTargetRotation(w[3]);
}

TEST_F(LegLimbTest, TheFootIsPlacedAndTheAnkleHangsAtItsOffset) {
    target = quatAbout(0, 1, 0, 30);
    place(unit.mJoint[3], KzVector3(0, 6.8f, 0.5f, 0));  // the foot's placement rides in the end joint
    unit.solveFootLimb(frame, 11, 1.0f, 1.0f);
    const std::vector<KzMatrix> w = worlds();
    expectNear3(position(w[4]), KzVector3(0, 6.8f, 0.5f, 0), "foot on target");
    expectTargetRotation(w[4]);
    const KzVector3 ankle = KzVector3(0, 6.8f, 0.5f, 0) - KzVector3(0.5f * 0.5f, 0, 0.5f * 0.8660254f, 0);
    expectNear3(position(w[3]), ankle, "ankle under the foot");
    expectNear3(unit.mJoint[3].mTrans, KzVector3(0, -1, 0, 0), "end keeps its bone");
    EXPECT_NEAR((position(w[2]) - root).length(), 1.0f, 1e-4f);
    expectNear3(unit.mJoint[4].mTrans, KzVector3(0, 0, 0.5f, 0), "foot at its offset");
}

class PoleLimbTest : public LimbTest {
protected:
    PoleLimbTest() : LimbTest({{1, 0, 0, 0}, {1, 0, 0, 0}}) {}
};

TEST_F(PoleLimbTest, TheMiddleBendsTowardTheHintAndReachIsStraight) {
    // Type 42 serves bones along +x, 43 bones along -x; the hint (0, 0, 1)
    // in R's parent frame is world +x.
    for (u8 type : {u8(42), u8(43)}) {
        SCOPED_TRACE(static_cast<int>(type));
        const uModel::LimbSolverCall call = uModel::getLimbSolverCall(type);
        ASSERT_EQ(call.solver, uModel::SOLVER_TYPE42);
        const f32 bone = type == 42 ? 1.0f : -1.0f;
        SetUp();
        unit.mJoint[2].mOffset = unit.mJoint[3].mOffset = KzVector3(bone, 0, 0, 0);
        unit.mJoint[3].mQuat = target;
        unit.mJoint[3].mTrans = KzVector3(0, 1.8f, 0, 0);
        unit.solvePoleLimb(frame, 11, call.sign);
        std::vector<KzMatrix> w = worlds();
        const KzVector3 k = position(w[2]) - root;
        EXPECT_NEAR(k.x, 0.8f, 1e-4f);
        EXPECT_NEAR(k.y, -0.6f, 1e-4f);
        EXPECT_NEAR(k.z, 0.0f, 1e-4f);
        expectNear3(position(w[3]), KzVector3(0, 6.8f, 0, 0), "end on target");
        expectNear3(unit.mJoint[3].mTrans, KzVector3(bone, 0, 0, 0), "end keeps its bone");
        expectTargetRotation(w[3]);
        // Exactly at reach: straight down, the mirrored limb turned half round.
        SetUp();
        unit.mJoint[2].mOffset = unit.mJoint[3].mOffset = KzVector3(bone, 0, 0, 0);
        unit.mJoint[3].mQuat = target;
        unit.mJoint[3].mTrans = KzVector3(0, 1, 0, 0);
        unit.solvePoleLimb(frame, 11, call.sign);
        w = worlds();
        expectNear3(position(w[2]), KzVector3(0, 7, 0, 0), "middle on the line");
        expectNear3(position(w[3]), KzVector3(0, 6, 0, 0), "end straight");
        expectNear3(unit.mJoint[3].mTrans, KzVector3(bone, 0, 0, 0), "end keeps its bone");
    }
}

TEST_F(LegLimbTest, TheJointPassDispatchesLegFootAndPoleTypes) {
    // Each type's end lands on its target, given in the pass's own base.
    struct Case {
        u8 type;
        u32 placed;  // the joint whose world position is the target
    };
    for (const Case& c : {Case{7, 3}, Case{41, 3}, Case{3, 4}, Case{4, 4}, Case{43, 3}}) {
        SCOPED_TRACE(static_cast<int>(c.type));
        SetUp();
        if (c.type == 43) unit.mJoint[2].mOffset = unit.mJoint[3].mOffset = KzVector3(-1, 0, 0, 0);
        unit.updateLocalMatrix();
        unit.mJoint[1].mType = c.type;
        unit.mJoint[3].mQuat = target;
        unit.mJoint[3].mTrans = KzVector3(0.3f, 1.6f, 0.2f, 0);
        unit.solveJoints();
        frame = unit.getSolverBase();
        const KzMatrix placed = [&] {
            KzMatrix l = KzMatrix::identity();
            nModelMath::setRow(l, 3, KzVector3(0.3f, 1.6f, 0.2f, 1.0f));
            return l * frame;
        }();
        unit.mJoint[0].mTrans.y += unit.mWaistAdjust;  // undo the pass's lowering of joint 0
        expectNear3(position(worlds()[c.placed]), position(placed), "on target");
    }
}

TEST_F(LegLimbTest, DegenerateLegsAreLeftAsTheyWere) {
    // A target on the root for each upright solver, and a bone without length.
    for (int which = 0; which < 4; ++which) {
        SCOPED_TRACE(which);
        SetUp();
        if (which == 3) unit.mJoint[3].mOffset = KzVector3(0, 0, 0, 0);
        place(unit.mJoint[3], which == 3 ? KzVector3(0, 7, 0, 0) : root);
        unit.mJoint[3].mWmat.m[3][0] = unit.mJoint[4].mWmat.m[3][0] = 42.0f;
        const KzVector3 q = unit.mJoint[3].mQuat, t = unit.mJoint[3].mTrans, rq = unit.mJoint[1].mQuat;
        if (which == 0) unit.solveLegLimb(frame, 11, 1.0f, 1.0f, false);
        if (which == 1) unit.solvePoleLimb(frame, 11, 1.0f);
        if (which == 2) {
            unit.mJoint[4].mOffset = KzVector3(0, 0, 0, 0);
            unit.solveFootLimb(frame, 11, 1.0f, 1.0f);
        }
        if (which == 3) unit.solveLegLimb(frame, 11, 1.0f, 1.0f, false);
        expectNear3(unit.mJoint[3].mTrans, t, "end translation");
        EXPECT_EQ(unit.mJoint[3].mQuat.w, q.w);
        EXPECT_EQ(unit.mJoint[1].mQuat.w, rq.w);
        EXPECT_EQ(unit.mJoint[3].mWmat.m[3][0], 42.0f);
        EXPECT_EQ(unit.mJoint[4].mWmat.m[3][0], 42.0f);
    }
}

class SplitUpperLegTest : public LegLimbTest {};

TEST_F(SplitUpperLegTest, TheKneeKeepsTheTriangleWhileHipAndThighShareItsBend) {
    // Joints 12 and 13 split the thigh (0.4 + 0.6); 14 is the end.
    for (u8 type : {u8(11), u8(12)}) {
        SCOPED_TRACE(static_cast<int>(type));
        SetUp();
        unit.mJoint[2].mOffset = KzVector3(0, -0.4f, 0, 0);
        unit.mJoint[3].mOffset = KzVector3(0, -0.6f, 0, 0);
        unit.mJoint[4].mOffset = KzVector3(0, -1, 0, 0);
        place(unit.mJoint[4], KzVector3(0, 6.8f, 0, 0));
        const uModel::LimbSolverCall call = uModel::getLimbSolverCall(type);
        ASSERT_EQ(call.solver, uModel::SOLVER_TYPE11);
        unit.solveSplitUpperLeg(frame, 11, call.sign, call.bend);
        const std::vector<KzMatrix> w = worlds();
        const KzVector3 knee = position(w[3]) - root;
        EXPECT_NEAR(knee.y, -0.6f, 1e-4f);
        EXPECT_NEAR(std::fabs(knee.z), 0.8f, 1e-4f);  // bends in the plane normal to the hint (world x)
        EXPECT_NEAR(knee.x, 0.0f, 1e-4f);
        expectNear3(position(w[4]), KzVector3(0, 6.8f, 0, 0), "end on target");
        expectNear3(unit.mJoint[4].mTrans, KzVector3(0, -1, 0, 0), "end keeps its bone");
        expectTargetRotation(w[4]);
        // The thigh joint turns 0.35 of the knee's bend about x, at its offset.
        const f32 bend = 3.1415927f - std::acos(0.28f);  // the knee bend; inner cosine (1 + 1 - 1.44) / 2
        EXPECT_NEAR(std::fabs(2.0f * std::asin(unit.mJoint[2].mQuat.x)), 0.35f * bend, 1e-4f);
        expectNear3(unit.mJoint[2].mTrans, KzVector3(0, -0.4f, 0, 0), "thigh at its offset");
        // The hip moved on a circle about its parent's x axis.
        EXPECT_NEAR((position(w[1]) - KzVector3(0, 7, 0, 0)).length(), 1.0f, 1e-4f);
        EXPECT_GT((position(w[1]) - root).length(), 0.1f);
    }
    // Out of reach: straight, the end at the end of its bone.
    SetUp();
    unit.mJoint[2].mOffset = KzVector3(0, -0.4f, 0, 0);
    unit.mJoint[3].mOffset = KzVector3(0, -0.6f, 0, 0);
    unit.mJoint[4].mOffset = KzVector3(0, -1, 0, 0);
    place(unit.mJoint[4], KzVector3(0, 2, 0, 0));
    unit.solveSplitUpperLeg(frame, 11, 1.0f, 1.0f);
    const std::vector<KzMatrix> w = worlds();
    expectNear3(position(w[3]), KzVector3(0, 7, 0, 0), "knee on the line");
    expectNear3(position(w[4]), KzVector3(0, 6, 0, 0), "end straight");
}

TEST_F(SplitUpperLegTest, ALowerLegSplitSharesAKneeBendPastFiftyDegrees) {
    // Joints 12 (knee, bone 1), 13 and 14 split the shin (0.4 + 0.6).
    // Drop 1.2 gives a knee bend of pi - acos(0.28), past 50 degrees; drop 1.9
    // a bend below it, where the shin joint does not turn.
    for (f32 drop : {1.2f, 1.9f}) {
        SCOPED_TRACE(drop);
        SetUp();
        unit.mJoint[2].mOffset = KzVector3(0, -1, 0, 0);
        unit.mJoint[3].mOffset = KzVector3(0, -0.4f, 0, 0);
        unit.mJoint[4].mOffset = KzVector3(0, -0.6f, 0, 0);
        place(unit.mJoint[4], KzVector3(0, 8 - drop, 0, 0));
        const uModel::LimbSolverCall call = uModel::getLimbSolverCall(14);
        ASSERT_EQ(call.solver, uModel::SOLVER_TYPE13);
        unit.solveSplitLowerLeg(frame, 11, call.sign, call.bend);
        const std::vector<KzMatrix> w = worlds();
        const f32 c2 = (1.0f + 1.0f - drop * drop) / 2.0f;
        const f32 bend = 3.1415927f - std::acos(c2);
        const f32 excess = bend > 0.87266463f ? bend - 0.87266463f : 0.0f;
        EXPECT_NEAR(std::fabs(2.0f * std::asin(unit.mJoint[2].mQuat.x)), bend - 0.7f * excess, 1e-4f);
        EXPECT_NEAR(std::fabs(2.0f * std::asin(unit.mJoint[3].mQuat.x)), 0.95f * excess, 1e-4f);
        expectNear3(position(w[4]), KzVector3(0, 8 - drop, 0, 0), "end on target");
        expectNear3(unit.mJoint[4].mTrans, KzVector3(0, -0.6f, 0, 0), "end keeps its bone");
        expectTargetRotation(w[4]);
        if (excess == 0.0f) {
            expectNear3(unit.mJoint[3].mTrans, KzVector3(0, -0.4f, 0, 0), "shin joint at its offset");
        }
    }
}

TEST_F(LimbTest, ReachTypesBendTowardTheHintAndKeepOrDropTheTargetRotation) {
    // 17 and 50 serve bones along -x, 18 and 51 bones along +x; the hint
    // (0, 0, 1) in R's parent frame is world +x. The target is the end's
    // mTrans scaled by the lower bone, whatever mLength holds.
    for (u8 type : {u8(17), u8(18), u8(50), u8(51)}) {
        SCOPED_TRACE(static_cast<int>(type));
        SetUp();
        const uModel::LimbSolverCall call = uModel::getLimbSolverCall(type);
        ASSERT_EQ(call.solver, uModel::SOLVER_TYPE17);
        const f32 bone = call.sign > 0.0f ? -1.0f : 1.0f;
        unit.mJoint[2].mOffset = unit.mJoint[3].mOffset = KzVector3(bone, 0, 0, 0);
        aim(unit.mJoint[3], KzVector3(0, -0.2f, 0, 0), 7.0f);
        unit.solveReachLimb(frame, 11, call.sign, call.flagA, call.flagB);
        const std::vector<KzMatrix> w = worlds();
        const KzVector3 k = position(w[2]) - root;
        EXPECT_NEAR(k.y, -0.6f, 1e-4f);
        // Without the pole flag the hint is the hinge axis; with it the bend
        // plane holds the hint.
        const f32 along = call.flagB ? k.x : k.z, across = call.flagB ? k.z : k.x;
        EXPECT_NEAR(std::fabs(along), 0.8f, 1e-4f);
        EXPECT_NEAR(across, 0.0f, 1e-4f);
        expectNear3(position(w[3]), KzVector3(0, 6.8f, 0, 0), "end on target");
        expectNear3(unit.mJoint[3].mTrans, KzVector3(bone, 0, 0, 0), "end keeps its bone");
        if (type == 17) {
            // The root's local rotation is its solved turn applied twice: the
            // solved frame has rows x up the limb, y = -x (the hinge, against
            // the hint), z = +z, turned by -acos(0.6) about y; the parent
            // frame is G's quarter turn about y.
            KzMatrix f = KzMatrix::identity();
            nModelMath::setRow(f, 0, KzVector3(0, 1, 0, 0));
            nModelMath::setRow(f, 1, KzVector3(-1, 0, 0, 0));
            nModelMath::setRow(f, 2, KzVector3(0, 0, 1, 0));
            KzMatrix ry = KzMatrix::identity();
            ry.m[0][0] = ry.m[2][2] = 0.6f, ry.m[0][2] = 0.8f, ry.m[2][0] = -0.8f;
            KzMatrix parent = KzMatrix::identity();
            KzVector3 rows[3];
            nModelMath::quatRows(quatAbout(0, 1, 0, 90), rows);
            for (u32 i = 0; i < 3; ++i) nModelMath::setRow(parent, i, rows[i]);
            const KzMatrix once = ry * f * nModelMath::rigidInverse(parent);
            const KzVector3 twice = nModelMath::normalize4(nModelMath::matrixQuat(once * once));
            EXPECT_NEAR(std::fabs(nModelMath::dot4(twice, unit.mJoint[1].mQuat)), 1.0f, 1e-4f);
        }
        if (call.flagA) {
            expectTargetRotation(w[3]);
        } else {
            for (u32 i = 0; i < 3; ++i) expectNear3(nModelMath::row(w[3], i), nModelMath::row(w[2], i), "middle's rotation");
        }
    }
}

}  // namespace
