#include "engine/constraint/ChainCoprocessorObject.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/KzAllocator.h"

#include "engine/constraint/uCnsChain.h"
#include "tests/engine/constraint/ChainTestSupport.h"

namespace {
using namespace chaintest;

// A chain constraint settled a few frames, whose blocks the job is given.
struct ChainJobRig {
    ChainJobRig() : rig(hangingModel(3, 1.0f, 0.0f, 0.0f)), chain(writeChain({springChain(11, 3)})) {
        cns.setState(cUnit::STATE_ACTIVE);
        cns.setModel(&rig.unit);
        cns.setChainResource(chain.get());
        cns.mSim.mCP.mRandomDumpingFlag = false;
        for (int f = 0; f < 3; ++f) {
            cns.move();
            rig.unit.updateWorldMatrix();
        }
    }
    ~ChainJobRig() {
        cns.kill();
        cns.setChainResource(nullptr);
    }
    void bind(ChainCoprocessorObject& job, ChainJointWork* nodes, JointPose* result) {
        job.setInput(ChainCoprocessorObject::IN_PARAM, &cns.mSim.mCP);
        job.setInput(ChainCoprocessorObject::IN_CHAIN, const_cast<ChainInfo*>(cns.mSim.getInfo(0)));
        job.setInput(ChainCoprocessorObject::IN_JOINT_MAP, cns.mPoses.mpJointMap);
        job.setInput(ChainCoprocessorObject::IN_NODES, nodes);
        job.setOutput(ChainCoprocessorObject::OUT_POSE, cns.mPoses.mpAnimated);
        job.setOutput(ChainCoprocessorObject::OUT_RESULT, result);
    }
    Rig rig;
    Loaded<rChain> chain;
    uCnsChain cns;
};

TEST(ChainJobTest, WholeStepComputesWhatTheUnitsStagesCompute) {
    ChainJobRig r;
    const u32 n = r.cns.mSim.getInfo(0)->jointNum;
    const u32 poses = r.cns.mPoses.mJointCount;
    std::vector<ChainJointWork> nodes(r.cns.mSim.getWork(0), r.cns.mSim.getWork(0) + n);
    std::vector<JointPose> result(r.cns.mPoses.mpResult, r.cns.mPoses.mpResult + poses);
    ChainCoprocessorObject job;
    r.bind(job, nodes.data(), result.data());
    job.mJobType = ChainCoprocessorObject::JOB_STEP;
    job.execute();
    job.releaseWork();
    job.clearResult();
    // The unit's own stages on its own blocks, the same way.
    ChainStage st = r.cns.mSim.makeStage(0);
    st.colliderCol = st.scrCol = false;
    const f32 dt = r.cns.mSim.mCP.stepTime;
    st.iterate(dt);
    st.damp(dt);
    st.jointMatrices();
    for (u32 i = 0; i < n; ++i) {
        EXPECT_EQ(std::memcmp(&nodes[i].pos, &r.cns.mSim.getWork(0)[i].pos, sizeof(KzVector3)), 0) << i;
        EXPECT_EQ(std::memcmp(&nodes[i].vel, &r.cns.mSim.getWork(0)[i].vel, sizeof(KzVector3)), 0) << i;
    }
    for (u32 j = 0; j < poses; ++j)
        EXPECT_EQ(std::memcmp(&result[j].world, &r.cns.mPoses.mpResult[j].world, sizeof(KzMatrix)), 0) << j;
}

TEST(ChainJobTest, UnknownTypeAndNoIterationCases) {
    ChainJobRig r;
    const u32 n = r.cns.mSim.getInfo(0)->jointNum;
    std::vector<ChainJointWork> nodes(r.cns.mSim.getWork(0), r.cns.mSim.getWork(0) + n);
    std::vector<JointPose> result(r.cns.mPoses.mpResult, r.cns.mPoses.mpResult + r.cns.mPoses.mJointCount);
    ChainCoprocessorObject job;
    r.bind(job, nodes.data(), result.data());
    nodes[2].vel = {1, 0, 0, 0};
    nodes[2].prevPos = {9, 9, 9, 0};
    const std::vector<ChainJointWork> before = nodes;
    job.mJobType = 5;
    job.execute();
    EXPECT_EQ(std::memcmp(nodes.data(), before.data(), sizeof(ChainJointWork) * n), 0);
    // Type 4 with no iteration: positions stay, damping and joint matrices run.
    r.cns.mSim.mCP.mSolve = 0;
    r.cns.mSim.mCP.mSpeedDump = 0.5f;
    r.cns.mSim.mCP.stepTime = 1.0f;
    job.mJobType = ChainCoprocessorObject::JOB_STEP;
    job.execute();
    EXPECT_EQ(nodes[2].pos.x, before[2].pos.x);
    EXPECT_FLOAT_EQ(nodes[2].vel.x, 0.5f);
    EXPECT_EQ(nodes[2].prevPos.x, nodes[2].pos.x);
    job.releaseWork();
    job.clearResult();
}

TEST(ChainJobTest, ShapeCopiesAreFreedByReleaseAndForgottenByClear) {
    ChainJobRig r;
    ShapeRec ball;
    Loaded<rChainCollision> col(writeCollision({ball, ball}));
    r.cns.setColModel(&r.rig.unit);
    r.cns.setCollisionResource(col.get());
    const u32 n = r.cns.mSim.getInfo(0)->jointNum;
    std::vector<ChainJointWork> nodes(r.cns.mSim.getWork(0), r.cns.mSim.getWork(0) + n);
    std::vector<JointPose> result(r.cns.mPoses.mpResult, r.cns.mPoses.mpResult + r.cns.mPoses.mJointCount);
    ChainCoprocessorObject job;
    r.bind(job, nodes.data(), result.data());
    job.setInput(ChainCoprocessorObject::IN_SHAPES, r.cns.mSim.mpShapes);
    job.mStaticCol = 1;
    job.mJobType = ChainCoprocessorObject::JOB_FORCE;
    job.execute();
    EXPECT_EQ(job.mpShapeCopies, nullptr);
    job.mJobType = ChainCoprocessorObject::JOB_SHAPE_COLLISION;
    job.execute();
    ASSERT_NE(job.mpShapeCopies, nullptr);
    EXPECT_TRUE(job.mCopiesLive);
    EXPECT_NE(job.mpShapeCopies[0], r.cns.mSim.mpShapes[0].geometry);
    EXPECT_EQ(job.mpShapeCopies[1]->getType(), static_cast<u32>(KZ_GEOM_SPHERE));
    job.releaseWork();
    EXPECT_FALSE(job.mCopiesLive);
    EXPECT_NE(job.mpShapeCopies, nullptr);
    job.clearResult();
    EXPECT_EQ(job.mpShapeCopies, nullptr);
    // A job destroyed with live copies frees them (the sanitizer watches).
    job.execute();
    EXPECT_TRUE(job.mCopiesLive);
}

TEST(ChainJobTest, JointPoseAndResultGoThroughTheMap) {
    ChainJobRig r;
    std::vector<JointPose> result(r.cns.mPoses.mpResult, r.cns.mPoses.mpResult + r.cns.mPoses.mJointCount);
    ChainCoprocessorObject job;
    r.bind(job, r.cns.mSim.getWork(0), result.data());
    job.mJobType = 7;
    job.execute();  // binds the blocks, runs nothing
    KzMatrix m;
    job.getJointPose(&m, 12);
    EXPECT_FLOAT_EQ(m.m[3][0], r.cns.mPoses.mpAnimated[2].world.m[3][0]);
    job.getJointPose(&m, 99);
    EXPECT_FLOAT_EQ(m.m[0][0], 1.0f);
    KzMatrix t = KzMatrix::identity();
    t.m[3][1] = 8.0f;
    job.setJointResult(13, t);
    EXPECT_FLOAT_EQ(result[3].world.m[3][1], 8.0f);
    EXPECT_EQ(job.getDTI(), &CoprocessorObject::DTI);
}

}  // namespace

namespace {

// Serves a category from the default heap, refusing once `budget` blocks were
// given, and counts the blocks still out.
class ChainBudgetAllocator : public KzAllocator {
public:
    ChainBudgetAllocator(u32 category, int budget)
        : mBudget(budget), mCategory(category), mPrevious(getAllocator(category)) {
        setAllocator(category, this);
    }
    ~ChainBudgetAllocator() override { setAllocator(mCategory, mPrevious); }
    void* allocate(size_t size, u32 align, u32 d0, u32 d1) override {
        if (mBudget-- <= 0) return nullptr;
        ++live;
        return getDefaultAllocator()->allocate(size, align, d0, d1);
    }
    void free(void* block) override {
        if (block) --live;
        getDefaultAllocator()->free(block);
    }
    size_t getBlockSize(void* block) override { return getDefaultAllocator()->getBlockSize(block); }
    int live = 0;

private:
    int mBudget;
    u32 mCategory;
    KzAllocator* mPrevious;
};

TEST(ChainJobTest, AFailedShapeCopyStopsTheStageAndFreesTheCopiesMade) {
    ChainJobRig r;
    ShapeRec ball;
    ball.p0[1] = -1.0f;
    Loaded<rChainCollision> col(writeCollision({ball, ball, ball}));
    r.cns.setColModel(&r.rig.unit);
    r.cns.setCollisionResource(col.get());
    const u32 n = r.cns.mSim.getInfo(0)->jointNum;
    std::vector<ChainJointWork> nodes(r.cns.mSim.getWork(0), r.cns.mSim.getWork(0) + n);
    for (ChainJointWork& w : nodes) w.pos = {0.1f, -1, 0, 0};  // inside the balls
    std::vector<JointPose> result(r.cns.mPoses.mpResult, r.cns.mPoses.mpResult + r.cns.mPoses.mJointCount);
    ChainCoprocessorObject job;
    r.bind(job, nodes.data(), result.data());
    job.setInput(ChainCoprocessorObject::IN_SHAPES, r.cns.mSim.mpShapes);
    job.mStaticCol = 1;
    job.mJobType = ChainCoprocessorObject::JOB_SHAPE_COLLISION;
    {
        ChainBudgetAllocator budget(KzGeomSphere::DTI.getAllocatorIndex(), 2);  // the third copy fails
        job.execute();
        EXPECT_EQ(budget.live, 0);
    }
    EXPECT_EQ(job.mpShapeCopies, nullptr);
    EXPECT_FALSE(job.mCopiesLive);
    EXPECT_EQ(nodes[1].pos.x, 0.1f);  // the collision stage did not run
    EXPECT_EQ(job.mLastHitId, -1);
    job.execute();  // with memory it runs
    EXPECT_GT(nodes[1].pos.x, 0.5f);
    job.releaseWork();
    job.clearResult();
}

}  // namespace
