#include "engine/constraint/uChain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tests/engine/constraint/ChainTestSupport.h"

namespace {
using namespace chaintest;

struct ChainUnitRig {
    ChainUnitRig(const modtest::Model& m, const std::vector<ChainRec>& chains) : rig(m), chain(writeChain(chains)) {
        unit.setState(cUnit::STATE_ACTIVE);
        unit.mpTargetModel = &rig.unit;
        unit.setChain(chain.get());
    }
    ~ChainUnitRig() { unit.setChain(nullptr); }
    // The model animates (its joints recomputed), then the chain unit runs.
    void frame() {
        rig.unit.updateWorldMatrix();
        unit.move();
        unit.finalMove();
    }
    Rig rig;
    Loaded<rChain> chain;
    uChain unit;
};

TEST(ChainUnitTest, FinalPassSwingsTheChainAndWritesOnlyChainJoints) {
    ChainRec c = springChain(11, 2);
    c.joints[1].stiffness = 30.0f;
    c.joints[1].damping = 0.2f;
    ChainUnitRig r(hangingModel(3, 1.0f, 0.0f, 0.0f), {c});
    for (int f = 0; f < 200; ++f) r.frame();
    EXPECT_LT(r.rig.pos(12).y, -0.9f);
    EXPECT_NEAR(r.rig.pos(12).x, 1.0f, 0.05f);
    // Joint 13 is outside the chains: the model's own pose stands.
    EXPECT_NEAR(r.rig.pos(13).y, 0.0f, 1e-5f);
    EXPECT_NEAR(r.rig.pos(13).x, 3.0f, 1e-5f);
}

TEST(ChainUnitTest, WritesNothingWithoutCapturedPoses) {
    ChainUnitRig r(hangingModel(3), {springChain(11, 3)});
    r.frame();
    r.unit.mPoses.mpResult[2].world.m[3][0] = 50.0f;
    r.unit.mPoses.mReady = false;
    r.unit.writeBackJoints();
    EXPECT_NE(r.rig.joint(12).mWmat.m[3][0], 50.0f);
    r.unit.mPoses.mReady = true;
    r.unit.writeBackJoints();
    EXPECT_EQ(r.rig.joint(12).mWmat.m[3][0], 50.0f);
}

TEST(ChainUnitTest, OriginShiftWithoutTargetModelChangesNothing) {
    ChainUnitRig r(hangingModel(3), {springChain(11, 3)});
    r.frame();
    const KzVector3 before = r.unit.mSim.getWork(0)[2].pos;
    r.unit.mpTargetModel = nullptr;
    const KzVector3 d{5, 5, 5, 0};
    r.unit.shiftPosition(&d, 0);
    EXPECT_EQ(r.unit.mSim.getWork(0)[2].pos.x, before.x);
    r.unit.mpTargetModel = &r.rig.unit;
    r.unit.shiftPosition(&d, 0);
    EXPECT_EQ(r.unit.mSim.getWork(0)[2].pos.x, before.x + 5);
}

TEST(ChainUnitTest, ShapesNeedNoCollisionModel) {
    ChainUnitRig r(hangingModel(3), {springChain(11, 3)});
    ShapeRec ball;
    ball.flags = 1;  // attached, yet no collision model: it stays where its record puts it
    ball.no = 12;
    ball.p0[1] = 4.0f;
    Loaded<rChainCollision> col(writeCollision({ball}));
    r.unit.setCollision(col.get());
    EXPECT_TRUE(r.unit.mSim.mStaticColEnable);
    ASSERT_NE(r.unit.mSim.mpShapes, nullptr);
    ASSERT_NE(r.unit.mSim.mpShapes[0].geometry, nullptr);
    r.frame();
    const KzGeomSphere* g = static_cast<const KzGeomSphere*>(r.unit.mSim.mpShapes[0].geometry);
    EXPECT_FLOAT_EQ(g->mSphere.pos.y, 4.0f);
    EXPECT_FLOAT_EQ(r.unit.mSim.mpShapes[0].current.m[3][1], 0.0f);
    r.unit.setCollision(nullptr);
    r.frame();
    EXPECT_FALSE(r.unit.mSim.mStaticColEnable);
}

TEST(ChainUnitTest, AKilledTargetModelIsLetGo) {
    ChainUnitRig r(hangingModel(3), {springChain(11, 3)});
    r.frame();
    r.rig.unit.setState(cUnit::STATE_KILL);
    r.unit.finalMove();
    EXPECT_EQ(r.unit.mpTargetModel, nullptr);
    r.rig.unit.setState(cUnit::STATE_ACTIVE);
}

// ---- the joint animator base, through the chain unit ----

TEST(JointAnimatorTest, AxisScaleIsOneUnlessTheLayersCarryScale) {
    Rig rig(hangingModel(2));
    KzMatrix& w = rig.joint(11).mWmat;
    for (u32 c = 0; c < 3; ++c) w.m[1][c] *= 3.0f;
    uChain unit;
    unit.setTargetModel(&rig.unit);
    unit.capturePoses();
    ASSERT_TRUE(unit.mPoses.mReady);
    EXPECT_FLOAT_EQ(unit.mPoses.mpAnimated[1].scale.y, 1.0f);
    rig.unit.mMotionCalcFlag |= uModel::Motion::ATTR_SCALE;
    unit.capturePoses();
    EXPECT_FLOAT_EQ(unit.mPoses.mpAnimated[1].scale.y, 3.0f);
    // A model neither new nor moving is not captured.
    rig.unit.setState(cUnit::STATE_KILL);
    unit.capturePoses();
    EXPECT_FALSE(unit.mPoses.mReady);
    rig.unit.setState(cUnit::STATE_ACTIVE);
}

TEST(JointAnimatorTest, BlendRatioOneGivesTheAnimatedPose) {
    Rig rig(hangingModel(2, 1.0f, 0.0f, 0.0f));
    rig.joint(11).mQuat = {0, 0.3826834f, 0, 0.9238795f};
    rig.unit.updateWorldMatrix();
    uChain unit;
    unit.setTargetModel(&rig.unit);
    unit.capturePoses();
    for (u32 j = 0; j < unit.mPoses.mJointCount; ++j) {
        KzMatrix turned;
        turned.setRotation(0, KzVector3(0.4f, 0.1f, 0.9f));
        unit.mPoses.mpResult[j].world = turned * unit.mPoses.mpResult[j].world;
    }
    unit.mBlendRatio = 1.0f;
    unit.computeLocalRotations();
    for (u32 j = 0; j < unit.mPoses.mJointCount; ++j) {
        const JointPose& a = unit.mPoses.mpAnimated[j];
        const JointPose& res = unit.mPoses.mpResult[j];
        for (u32 r = 0; r < 4; ++r)
            for (u32 c = 0; c < 4; ++c) EXPECT_NEAR(res.world.m[r][c], a.world.m[r][c], 1e-5f);
        EXPECT_NEAR(std::fabs(res.localRot.w), std::fabs(a.localRot.w), 1e-5f);
        EXPECT_NEAR(std::fabs(res.localRot.y), std::fabs(a.localRot.y), 1e-5f);
    }
}

TEST(JointAnimatorTest, OriginShiftKeepsTheTranslationRowsW) {
    Rig rig(hangingModel(2));
    uChain unit;
    unit.setTargetModel(&rig.unit);
    unit.capturePoses();
    const KzVector3 d{1, 2, 3, 0};
    unit.uJointAnimator::shiftPosition(&d, 0);
    EXPECT_FLOAT_EQ(unit.mPoses.mpAnimated[2].world.m[3][1], -2.0f + 2.0f);
    EXPECT_FLOAT_EQ(unit.mPoses.mpAnimated[2].world.m[3][3], 1.0f);
    EXPECT_FLOAT_EQ(unit.mPoses.mpAnimated[2].trans.z, 3.0f);
}

TEST(JointAnimatorTest, TablesComeFromTheModelResourceOrIdentity) {
    Rig rig(hangingModel(2));
    uChain unit;
    unit.setTargetModel(&rig.unit);
    ASSERT_EQ(unit.mPoses.mJointCount, 3u);
    const rModel* res = rig.unit.getModel();
    ASSERT_NE(res, nullptr);
    if (res->mpInverseBindMatrix) {
        EXPECT_EQ(std::memcmp(&unit.mPoses.mpTable2[1], &res->mpInverseBindMatrix[1], 64), 0);
    }
    unit.setTargetModel(nullptr);
    EXPECT_EQ(unit.mPoses.mJointCount, 0u);
    EXPECT_EQ(unit.mPoses.mpAnimated, nullptr);
}

}  // namespace

namespace {

TEST(ChainUnitTest, ATargetWhoseJointsWereNotReadyIsSetUpOnceTheyAre) {
    Rig rig(hangingModel(2, 1.0f, 0.0f, 0.0f));
    rig.unit.mModelStatus = 0;  // joints not computed yet
    Loaded<rChain> chain(writeChain({springChain(11, 2)}));
    uChain unit;
    unit.setState(cUnit::STATE_ACTIVE);
    unit.mpTargetModel = &rig.unit;
    unit.setChain(chain.get());
    unit.finalMove();
    EXPECT_EQ(unit.mPoses.mpAnimated, nullptr);  // idle
    for (int f = 0; f < 20; ++f) {
        rig.unit.updateWorldMatrix();  // now ready
        unit.finalMove();
    }
    EXPECT_NE(unit.mPoses.mpAnimated, nullptr);
    EXPECT_LT(rig.pos(12).y, -0.1f);
    unit.setChain(nullptr);
}

}  // namespace
