// The joint-solver pass: the waist step, the solver each joint type calls
// with its arguments, the parent rotation cancel blend and joint 0 lowered.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/model/uModelMath.h"
#include "tests/engine/model/SkeletonTestSupport.h"

namespace {

using Joint = uModel::Joint;

struct SolverRecord {
    uModel::LimbSolver solver;
    u8 jointNo, type;
    f32 sign, bend;
    bool a, b;
    f32 baseY;
};
std::vector<SolverRecord> gSolverCalls;

void recordSolver(uModel*, const KzMatrix& base, u8 jointNo, u8 type, const uModel::LimbSolverCall& call) {
    gSolverCalls.push_back({call.solver, jointNo, type, call.sign, call.bend, call.flagA, call.flagB, base.m[3][1]});
}

class SolverTest : public ::testing::Test {
protected:
    void SetUp() override {
        unit.setModel(model.get());
        gSolverCalls.clear();
        for (u32 s = uModel::SOLVER_TYPE3; s < uModel::SOLVER_NUM; ++s)
            uModel::setLimbSolver(static_cast<uModel::LimbSolver>(s), &recordSolver);
    }
    void TearDown() override {
        for (u32 s = uModel::SOLVER_TYPE3; s < uModel::SOLVER_NUM; ++s)
            uModel::setLimbSolver(static_cast<uModel::LimbSolver>(s), nullptr);
        unit.setModel(nullptr);
    }

    modtest::LoadedModel model{skeltest::chainModel(3)};
    uModel unit;
};

TEST_F(SolverTest, TheWaistMovesTowardItsTargetBySpeedAndLowersTheBase) {
    unit.mBasePlane = KzVector3(0.0f, 0.0f, 1.0f, 0.0f);  // t = 1: the curve gives 1
    unit.mWaistAdjustFactor = 0.3f;
    unit.mWaistAdjustSpeed = 0.1f;
    unit.mPos = KzVector3(0.0f, 5.0f, 0.0f, 0.0f);
    unit.mJoint[1].mType = 7;
    unit.updateLocalMatrix();
    const f32 expected[] = {0.1f, 0.2f, 0.3f, 0.3f, 0.3f};
    for (f32 e : expected) {
        unit.mJoint[0].mTrans.y = 0.0f;
        unit.solveJoints();
        EXPECT_NEAR(unit.mWaistAdjust, e, 1e-6f);
        EXPECT_NEAR(unit.mJoint[0].mTrans.y, -e, 1e-6f);
        ASSERT_FALSE(gSolverCalls.empty());
        EXPECT_NEAR(gSolverCalls.back().baseY, 5.0f - e, 1e-6f);
    }
    // A target below is approached from above; a plane y above 1 clamps t to 0.
    unit.mWaistOffset = 0.2f;
    unit.mBasePlane = KzVector3(0.0f, 2.0f, 0.0f, 0.0f);
    unit.solveJoints();
    EXPECT_NEAR(unit.mWaistAdjust, 0.2f, 1e-6f);
    unit.solveJoints();
    EXPECT_NEAR(unit.mWaistAdjust, 0.1f, 1e-6f);
    for (int i = 0; i < 4; ++i) unit.solveJoints();
    EXPECT_NEAR(unit.mWaistAdjust, -0.2f, 1e-6f);
}

TEST_F(SolverTest, EachJointTypeCallsItsSolverWithItsArguments) {
    struct Case {
        u8 type;
        uModel::LimbSolver solver;
        f32 sign, bend;
        bool a, b;
    } cases[] = {
        {3, uModel::SOLVER_TYPE3, 1, 1, false, false},   {4, uModel::SOLVER_TYPE3, -1, 1, false, false},
        {6, uModel::SOLVER_TYPE5, -1, 0, true, false},   {10, uModel::SOLVER_TYPE7, -1, -1, false, false},
        {17, uModel::SOLVER_TYPE17, 1, 0, true, false},  {18, uModel::SOLVER_TYPE17, -1, 0, false, false},
        {22, uModel::SOLVER_TYPE5, -1, 0, false, false}, {41, uModel::SOLVER_TYPE7, 1, 1, true, false},
        {42, uModel::SOLVER_TYPE42, -1, 0, false, false}, {43, uModel::SOLVER_TYPE42, 1, 0, false, false},
        {47, uModel::SOLVER_TYPE5, -1, 0, false, true},  {51, uModel::SOLVER_TYPE17, -1, 0, false, true},
        {25, uModel::SOLVER_TWO_BONE, 0, 0, false, false}, {31, uModel::SOLVER_TWO_BONE_TIP, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        gSolverCalls.clear();
        unit.mJoint[1].mType = c.type;
        unit.solveJoints();
        ASSERT_EQ(gSolverCalls.size(), 1u) << int(c.type);
        const SolverRecord& r = gSolverCalls[0];
        EXPECT_EQ(r.solver, c.solver) << int(c.type);
        EXPECT_EQ(r.jointNo, 11);
        EXPECT_EQ(r.type, c.type);
        EXPECT_EQ(r.sign, c.sign) << int(c.type);
        EXPECT_EQ(r.bend, c.bend) << int(c.type);
        EXPECT_EQ(r.a, c.a) << int(c.type);
        EXPECT_EQ(r.b, c.b) << int(c.type);
    }
    // 35 to 40 repeat 23 to 28; 0 to 2, 19, 20 and above 51 call nothing.
    for (u8 t = 35; t <= 40; ++t) {
        const uModel::LimbSolverCall a = uModel::getLimbSolverCall(t), b = uModel::getLimbSolverCall(t - 12);
        EXPECT_EQ(a.solver, b.solver);
    }
    for (u8 t : {0, 1, 2, 19, 20, 52, 255}) {
        gSolverCalls.clear();
        unit.mJoint[1].mType = t;
        unit.solveJoints();
        EXPECT_TRUE(gSolverCalls.empty()) << int(t);
    }
}

TEST_F(SolverTest, TheCancelBlendTakesOutTheParentsRotation) {
    const KzVector3 p = nModelMath::normalize4(KzVector3(0.0f, 0.3f, 0.0f, 1.0f));
    const KzVector3 q = nModelMath::normalize4(KzVector3(0.2f, 0.1f, 0.0f, 1.0f));
    struct Case {
        f32 weight;
        KzVector3 expected;
    } cases[] = {
        {1.0f, nModelMath::normalize4(nModelMath::mul(nModelMath::inverse(p), q))},
        {0.0f, q},
        {0.5f, nModelMath::nlerp(q, nModelMath::mul(nModelMath::inverse(p), q), 0.5f)},
    };
    for (const Case& c : cases) {
        unit.mJoint[0].mQuat = p;
        unit.mJoint[1].mQuat = q;
        unit.mJoint[1].mAttr = Joint::ATTR_ROT_INVERSE;
        unit.mJoint[1].mType = 20;  // no solver, still blended
        unit.mRotInverseWeight = c.weight;
        unit.solveJoints();
        EXPECT_NEAR(unit.mJoint[1].mQuat.x, c.expected.x, 1e-6f) << c.weight;
        EXPECT_NEAR(unit.mJoint[1].mQuat.y, c.expected.y, 1e-6f) << c.weight;
        EXPECT_NEAR(unit.mJoint[1].mQuat.w, c.expected.w, 1e-6f) << c.weight;
    }
    // A zero parent rotation has the zero inverse: weight 1 keeps the rotation.
    unit.mJoint[0].mQuat = KzVector3(0.0f, 0.0f, 0.0f, 0.0f);
    unit.mJoint[1].mQuat = q;
    unit.mRotInverseWeight = 1.0f;
    unit.solveJoints();
    EXPECT_FLOAT_EQ(unit.mJoint[1].mQuat.x, q.x);
    EXPECT_FLOAT_EQ(unit.mJoint[1].mQuat.w, q.w);
    // A root has no parent to cancel.
    unit.mJoint[0].mQuat = q;
    unit.mJoint[0].mAttr = Joint::ATTR_ROT_INVERSE;
    unit.solveJoints();
    EXPECT_FLOAT_EQ(unit.mJoint[0].mQuat.x, q.x);
}

TEST_F(SolverTest, AMotionDrivingATypedJointRunsThePassThroughTheUnitsMove) {
    lmttest::File file;
    lmttest::Motion m;
    m.frames = 11;
    m.loop = 0;
    lmttest::Track t = skeltest::constantTrack(rMotionList::USAGE_JOINT_TRANSLATION, 11, 0, 0, 0, 0);
    t.jointType = 7;
    m.tracks.push_back(t);
    file.motions.push_back(m);
    skeltest::LoadedList list(file);
    ASSERT_TRUE(list.loaded);
    unit.setMotionList(list.get(), 0);
    unit.setState(cUnit::STATE_ACTIVE);
    ASSERT_TRUE(unit.setMotion(0, 0, 0.0f, 0.0f, 1.0f, 0));
    unit.move();
    EXPECT_EQ(unit.mJoint[1].mType, 7);
    EXPECT_EQ(unit.mJoint[2].mType, 2);  // the chain member n + 1
    EXPECT_TRUE(unit.mSolverEnable);
    ASSERT_EQ(gSolverCalls.size(), 1u);
    EXPECT_EQ(gSolverCalls[0].jointNo, 11);
    unit.setMotionList(nullptr, 0);
}

}  // namespace
