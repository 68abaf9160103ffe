// Constraint units on a model's joints: the chain in priority order, the
// weight fade, the joint pass running the chains in dependency order, the
// aim frames and the matrix-to-joint write.
#include "engine/model/uConstraint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "tests/engine/model/SkeletonTestSupport.h"

namespace {

using Joint = uModel::Joint;

// Records its solves; reads the joints it is told to depend on and moves
// its own joint to the first one's height.
class ProbeConstraint : public uConstraint {
public:
    explicit ProbeConstraint(u32 pri = 1000, std::vector<ProbeConstraint*>* log = nullptr) : mLog(log) { mPri = pri; }
    void solve(Joint* joint, uModel*) override {
        if (mLog) mLog->push_back(this);
        if (!mDepends.empty() && mDepends[0]) joint->mWmat.m[3][1] = mDepends[0]->mWmat.m[3][1];
    }
    cResource* getResource() override { return nullptr; }
    u32 getDependJointNum() override { return static_cast<u32>(mDepends.size()); }
    Joint* getDependJoint(u32 i) override { return i < mDepends.size() ? mDepends[i] : nullptr; }
    void onModelDetached() override {
        ++mDetached;
        uModel::Constraint::detach(this);
    }

    std::vector<ProbeConstraint*>* mLog;
    std::vector<Joint*> mDepends;
    u32 mDetached = 0;
};

class ConstraintTest : public ::testing::Test {
protected:
    void SetUp() override {
        unit.setModel(model.get());
        unit.setState(cUnit::STATE_ACTIVE);
    }
    void TearDown() override { unit.setModel(nullptr); }
    std::vector<ProbeConstraint*> chainOf(const Joint& joint) {
        std::vector<ProbeConstraint*> out;
        for (uConstraint* u = joint.mpConstraint ? joint.mpConstraint->getParent() : nullptr; u; u = u->mpNextCns)
            out.push_back(static_cast<ProbeConstraint*>(u));
        return out;
    }

    modtest::LoadedModel model{skeltest::chainModel(4)};
    uModel unit;
};

TEST_F(ConstraintTest, AChainKeepsAscendingPriorityAndTheJointNamesItsFirst) {
    ProbeConstraint first(5), second(5), third(1);
    for (ProbeConstraint* c : {&first, &second}) ASSERT_TRUE(uModel::Constraint::attach(c, &unit, 11));
    ASSERT_TRUE(uModel::Constraint::attach(&third, &unit, 11));
    const std::vector<ProbeConstraint*> expected{&third, &second, &first};
    EXPECT_EQ(chainOf(unit.mJoint[1]), expected);
    EXPECT_EQ(third.mChainNo, 0);
    EXPECT_EQ(first.mChainNo, 2);
    EXPECT_EQ(unit.mJoint[1].mpConstraint, &third.mRecord);
    EXPECT_TRUE(unit.mMotionCalcFlag & uModel::CALC_CONSTRAINT);
    // Detaching the first makes the second first; the numbers wait for a sort.
    ASSERT_TRUE(uModel::Constraint::detach(&third));
    EXPECT_EQ(unit.mJoint[1].mpConstraint, &second.mRecord);
    EXPECT_EQ(second.mpPrevCns, nullptr);
    EXPECT_EQ(second.mChainNo, 1);
    EXPECT_EQ(third.mChainNo, -1);
    EXPECT_FALSE(uModel::Constraint::detach(&third));
    // Attaching a unit twice to one chain is refused.
    EXPECT_FALSE(uModel::Constraint::attachJoint(&second, nullptr));
    uModel::Constraint::detach(&first);
}

TEST_F(ConstraintTest, AttachRefusesBadTargetsAndAThirtyThirdConstraint) {
    ProbeConstraint c;
    EXPECT_FALSE(uModel::Constraint::attach(&c, nullptr, 11));
    EXPECT_FALSE(uModel::Constraint::attach(&c, &unit, 256));
    EXPECT_FALSE(uModel::Constraint::attach(&c, &unit, 3));  // no joint of that number
    EXPECT_EQ(c.mpParentJnt, nullptr);
    EXPECT_TRUE(uModel::isValidJointNo(nullptr, 255));
    EXPECT_FALSE(uModel::isValidJointNo(nullptr, 256));
    EXPECT_TRUE(uModel::isValidJointNo(&unit, 13));
    EXPECT_FALSE(uModel::isValidJointNo(&unit, 14));
    std::vector<ProbeConstraint> many(33);
    for (u32 i = 0; i < 32; ++i) ASSERT_TRUE(uModel::Constraint::attach(&many[i], &unit, 12)) << i;
    EXPECT_FALSE(uModel::Constraint::attach(&many[32], &unit, 12));
    EXPECT_EQ(many[32].mpParentJnt, nullptr);
    EXPECT_EQ(chainOf(unit.mJoint[2]).size(), 32u);
    for (ProbeConstraint& m : many) uModel::Constraint::detach(&m);
    EXPECT_EQ(unit.mJoint[2].mpConstraint, nullptr);
}

TEST_F(ConstraintTest, TheWeightFadesBySpeedAndLandsExactlyOnTheTarget) {
    ProbeConstraint c;
    c.mpModel = &unit;
    c.mBlend = 0.0f;
    int frames = 0;
    while (c.mBlendWeight > 0.0f && frames < 100) {
        c.move();
        ++frames;
        EXPECT_GE(c.mBlendWeight, 0.0f);
    }
    EXPECT_EQ(frames, 51);
    EXPECT_EQ(c.mBlendWeight, 0.0f);
    c.mBlend = 1.0f;
    c.mBlendSnap = true;
    c.move();
    EXPECT_EQ(c.mBlendWeight, 1.0f);
}

TEST_F(ConstraintTest, AConstraintDropsAModelThatLeftTheLivingStates) {
    ProbeConstraint c;
    c.setModel(&unit);
    unit.setState(cUnit::STATE_DYING);
    c.move();
    EXPECT_EQ(c.mpModel, nullptr);
    EXPECT_EQ(c.mDetached, 1u);
    c.move();
    EXPECT_EQ(c.mDetached, 1u);
    unit.setState(cUnit::STATE_ACTIVE);
    // A kill requests the unit's end and lets go of its joint; a fixed unit stays.
    ProbeConstraint fixed, killed;
    for (ProbeConstraint* k : {&fixed, &killed}) {
        k->setState(cUnit::STATE_ACTIVE);
        ASSERT_TRUE(uModel::Constraint::attach(k, &unit, 12));
    }
    fixed.setFlagBits(cUnit::FLAG_FIX, true);
    fixed.kill();
    killed.kill();
    EXPECT_EQ(fixed.getState(), cUnit::STATE_ACTIVE);
    EXPECT_NE(fixed.mpParentJnt, nullptr);
    EXPECT_EQ(killed.getState(), cUnit::STATE_KILL);
    EXPECT_EQ(killed.mpParentJnt, nullptr);
    EXPECT_EQ(chainOf(unit.mJoint[2]).size(), 1u);
    uModel::Constraint::detach(&fixed);
}

TEST_F(ConstraintTest, TheJointPassRunsChainsAfterTheJointsTheyRead) {
    // Joint 1 (number 11) copies the height of joint 3 (number 13), which
    // lies deeper in the chain: only the rebuilt order computes 13 first.
    std::vector<ProbeConstraint*> log;
    ProbeConstraint c(1000, &log);
    c.mDepends = {&unit.mJoint[3]};
    ASSERT_TRUE(uModel::Constraint::attach(&c, &unit, 11));
    unit.mJoint[3].mTrans.y = 40.0f;
    unit.updateLocalMatrix();
    unit.updateWorldMatrix();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_FLOAT_EQ(unit.mJoint[1].mWmat.m[3][1], 0.0f);  // joint 3 still at its bind height then
    unit.requestJointDependencyUpdate();
    unit.updateWorldMatrix();
    EXPECT_FALSE(unit.mJointDependencyRequest);
    EXPECT_GT(unit.mJoint[1].mDepth, unit.mJoint[3].mDepth);
    EXPECT_FLOAT_EQ(unit.mJoint[1].mWmat.m[3][1], unit.mJoint[3].mWmat.m[3][1]);
    // Switched off by the pass's flags, the chain does not run.
    log.clear();
    unit.updateWorldMatrixEx(0x2);
    EXPECT_TRUE(log.empty());
    uModel::Constraint::detach(&c);
}

TEST(ConstraintMaths, AimFramesFollowTheirAxisCodes) {
    const KzVector3 position(7.0f, 8.0f, 9.0f, 1.0f);
    KzMatrix m = KzMatrix::identity();
    m.m[0][0] = 3.0f;
    const KzMatrix before = m;
    for (u32 axis : {1u, 2u, 3u}) {
        m.setAim(axis, axis, KzVector3(1.0f, 0.0f, 0.0f), KzVector3(0.0f, 1.0f, 0.0f), position);
        EXPECT_EQ(std::memcmp(&m, &before, sizeof(m)), 0) << axis;
    }
    m.setAim(5, 2, KzVector3(1.0f, 0.0f, 0.0f), KzVector3(0.0f, 1.0f, 0.0f), position);
    const f32 expected[4][4] = {{-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}, {7, 8, 9, 1}};
    for (u32 r = 0; r < 4; ++r)
        for (u32 c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(m.m[r][c], expected[r][c]) << r << c;
    m.setAimXY(KzVector3(2.0f, 0.0f, 0.0f), KzVector3(0.0f, 3.0f, 0.0f), position);
    for (u32 r = 0; r < 3; ++r)
        for (u32 c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(m.m[r][c], r == c ? 1.0f : 0.0f);
    // A hint along the aim writes the position only.
    KzMatrix kept = KzMatrix::identity();
    kept.m[0][1] = 5.0f;
    kept.setAimXY(KzVector3(2.0f, 0.0f, 0.0f), KzVector3(4.0f, 0.0f, 0.0f), position);
    EXPECT_FLOAT_EQ(kept.m[0][1], 5.0f);
    EXPECT_FLOAT_EQ(kept.m[3][2], 9.0f);
    // Every builder gives a right-handed frame with the aim on its axis.
    struct Case {
        void (KzMatrix::*build)(const KzVector3&, const KzVector3&, const KzVector3&);
        u32 primary;
    } cases[] = {{&KzMatrix::setAimXY, 0}, {&KzMatrix::setAimXZ, 0}, {&KzMatrix::setAimYX, 1},
                 {&KzMatrix::setAimYZ, 1}, {&KzMatrix::setAimZX, 2}, {&KzMatrix::setAimZY, 2}};
    const KzVector3 aim(0.0f, 0.0f, 2.0f), hint(1.0f, 1.0f, 0.0f);
    for (const Case& c : cases) {
        KzMatrix f = KzMatrix::identity();
        (f.*c.build)(aim, hint, position);
        const KzVector3 x(f.m[0][0], f.m[0][1], f.m[0][2]), y(f.m[1][0], f.m[1][1], f.m[1][2]),
            z(f.m[2][0], f.m[2][1], f.m[2][2]);
        EXPECT_NEAR(x.cross(y).dot(z), 1.0f, 1e-5f) << c.primary;
        EXPECT_NEAR(f.m[c.primary][2], 1.0f, 1e-6f) << c.primary;
    }
}

TEST(ConstraintMaths, AJointTakesItsRotationAndTranslationFromAMatrix) {
    Joint j;
    KzMatrix m = KzMatrix::identity();
    m.m[3][0] = 4.0f;
    j.setFromMatrix(m);
    EXPECT_FLOAT_EQ(j.mQuat.w, 1.0f);
    EXPECT_FLOAT_EQ(j.mTrans.x, 4.0f);
    m.m[0][0] = -1.0f;
    m.m[2][2] = -1.0f;  // half a turn about y
    j.setFromMatrix(m);
    EXPECT_FLOAT_EQ(j.mQuat.x, 0.0f);
    EXPECT_FLOAT_EQ(j.mQuat.y, 1.0f);
    EXPECT_FLOAT_EQ(j.mQuat.z, 0.0f);
    EXPECT_FLOAT_EQ(j.mQuat.w, 0.0f);
}

TEST(ConstraintMaths, TheRestPoseSitsUnderTheParentsCurrentPose) {
    modtest::Model description = skeltest::chainModel(2);
    description.localMatrices = {{}, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 3, 0, 1}};
    modtest::LoadedModel model(description);
    uModel unit;
    unit.setModel(model.get());
    unit.mJoint[0].mWmat.m[3][0] = 10.0f;
    ProbeConstraint c;
    c.mpModel = &unit;
    const KzMatrix w = c.getJointBaseWorldMatrix(&unit, 11);
    EXPECT_FLOAT_EQ(w.m[3][0], 10.0f);
    EXPECT_FLOAT_EQ(w.m[3][1], 3.0f);
    EXPECT_FLOAT_EQ(c.getJointBaseWorldMatrix(&unit, 50).m[3][0], 0.0f);
    rConstraint settings;
    settings.mPri = 7;
    settings.mID = 9;
    c.applyResource(&settings);
    EXPECT_EQ(c.mPri, 7u);
    EXPECT_EQ(c.mID, 9u);
    c.applyResource(model.get());  // not a constraint resource
    EXPECT_EQ(c.mPri, 7u);
    unit.setModel(nullptr);
}

}  // namespace
