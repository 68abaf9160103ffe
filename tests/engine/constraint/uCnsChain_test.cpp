#include "engine/constraint/uCnsChain.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/collision/sCollision.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "tests/engine/constraint/ChainTestSupport.h"

namespace {
using namespace chaintest;

::testing::AssertionResult chainMatrixNear(const KzMatrix& a, const KzMatrix& b, float eps = 1e-4f) {
    for (u32 r = 0; r < 4; ++r)
        for (u32 c = 0; c < 4; ++c)
            if (!(std::fabs(a.m[r][c] - b.m[r][c]) <= eps))
                return ::testing::AssertionFailure() << "m[" << r << "][" << c << "] " << a.m[r][c] << " vs "
                                                     << b.m[r][c];
    return ::testing::AssertionSuccess();
}

// A chain constraint on a model whose joints 11.. hang (or lie) from root 10.
struct ChainCnsRig {
    ChainCnsRig(const modtest::Model& m, const std::vector<ChainRec>& chains) : rig(m), chain(writeChain(chains)) {
        cns.setState(cUnit::STATE_ACTIVE);
        cns.setModel(&rig.unit);
        cns.setChainResource(chain.get());
    }
    ~ChainCnsRig() {
        cns.kill();
        cns.setChainResource(nullptr);
    }
    // One frame: the unit pass, then the model's joint update.
    void frame() {
        cns.move();
        rig.unit.updateWorldMatrix();
    }
    void fire(const char* event) {
        KzPropertyList list;
        cns.createProperty(&list);
        KzProperty* p = list.findByName(event);
        ASSERT_NE(p, nullptr);
        p->fireEvent();
    }
    ChainJointWork& work(u32 c, u32 i) { return cns.mSim.getWork(c)[i]; }

    Rig rig;
    Loaded<rChain> chain;
    uCnsChain cns;
};

// The random clock counts chain steps: a period far beyond the test, primed
// by one step so that it has fired once.
void chainCountSteps(uCnsChain& cns) {
    cns.mSim.mCP.mExforceFlag = true;
    cns.mSim.mCP.mRandomForceStep = 1000.0f;
    cns.mSim.mCP.randomTimer = 1000.0f;
}
float chainStepsSince(const uCnsChain& cns) { return 1000.0f - cns.mSim.mCP.randomTimer; }

TEST(ChainConstraintTest, ALyingChainSwingsDownUnderGravity) {
    ChainRec c = springChain(11, 2);
    c.joints[1].stiffness = 30.0f;
    c.joints[1].damping = 0.2f;
    ChainCnsRig r(hangingModel(2, 1.0f, 0.0f, 0.0f), {c});
    ASSERT_EQ(r.cns.getChildNum(), 2u);
    for (int f = 0; f < 200; ++f) r.frame();
    const KzVector3 tip = r.rig.pos(12);
    EXPECT_NEAR(tip.x, 1.0f, 0.05f);
    EXPECT_LT(tip.y, -0.9f);
    EXPECT_GT(tip.y, -1.2f);
    // The fixed joint follows the animation; its frame is turned toward its child.
    const KzVector3 top = r.rig.pos(11);
    EXPECT_NEAR(top.x, 1.0f, 1e-4f);
    EXPECT_NEAR(top.y, 0.0f, 1e-4f);
    const KzMatrix& w = r.rig.joint(11).mWmat;
    EXPECT_NEAR(w.m[0][1], -1.0f, 0.05f);  // its x axis (toward the child) points down
}

TEST(ChainConstraintTest, StepTimeIsClampedBeforeTheTimeScale) {
    ChainCnsRig r(hangingModel(3), {springChain(11, 3)});
    r.cns.mDeltaTime = 3.0f;
    r.frame();
    EXPECT_FLOAT_EQ(r.cns.mSim.mCP.stepTime, 2.0f);
    r.cns.mSim.mCP.mTimeScale = 0.5f;
    r.frame();
    EXPECT_FLOAT_EQ(r.cns.mSim.mCP.stepTime, 1.0f);
}

TEST(ChainConstraintTest, NoIterationStillDampsAndWritesJointMatrices) {
    ChainRec c = springChain(11, 3);
    c.joints[2].damping = 0.5f;
    ChainCnsRig r(hangingModel(3), {c});
    r.cns.mSim.mCP.mSolve = 0;
    r.cns.mSim.mCP.mRandomDumpingFlag = false;
    r.frame();
    ChainJointWork& w = r.work(0, 2);
    w.vel = {1, 0, 0, 0};
    w.prevPos = {9, 9, 9, 0};
    const KzVector3 before = w.pos;
    r.frame();
    EXPECT_EQ(w.pos.x, before.x);
    EXPECT_EQ(w.pos.y, before.y);
    EXPECT_FLOAT_EQ(w.vel.x, 0.5f);
    EXPECT_EQ(w.prevPos.y, w.pos.y);  // the joint-matrix stage ran
}

TEST(ChainConstraintTest, StabilizeRunsAtOnceAndForDemoAtTheNextStep) {
    ChainCnsRig r(hangingModel(3), {springChain(11, 3)});
    r.frame();
    chainCountSteps(r.cns);
    r.fire("Stabilize");
    EXPECT_FLOAT_EQ(chainStepsSince(r.cns), 64.0f);
    r.cns.mSim.mCP.randomTimer = 1000.0f;
    r.fire("StabilizeForDemo");
    EXPECT_FLOAT_EQ(chainStepsSince(r.cns), 0.0f);
    r.frame();
    EXPECT_FLOAT_EQ(chainStepsSince(r.cns), 17.0f);  // sixteen settling steps, then the frame's own
    r.frame();
    EXPECT_FLOAT_EQ(chainStepsSince(r.cns), 18.0f);
}

TEST(ChainConstraintTest, TwoChainsRunTheRandomClockTwiceAsFast) {
    ChainCnsRig one(hangingModel(4), {springChain(11, 2)});
    ChainCnsRig two(hangingModel(4), {springChain(11, 2), springChain(13, 2)});
    for (ChainCnsRig* r : {&one, &two}) {
        r->frame();
        chainCountSteps(r->cns);
        r->frame();
    }
    EXPECT_FLOAT_EQ(chainStepsSince(one.cns), 1.0f);
    EXPECT_FLOAT_EQ(chainStepsSince(two.cns), 2.0f);
}

TEST(ChainConstraintTest, TheFirstSolvedChildStepsOncePerFrame) {
    ChainCnsRig r(hangingModel(3), {springChain(11, 3)});
    r.frame();
    chainCountSteps(r.cns);
    r.frame();  // three children solved
    EXPECT_FLOAT_EQ(chainStepsSince(r.cns), 1.0f);
    r.rig.unit.updateWorldMatrix();  // solved again without a move
    EXPECT_FLOAT_EQ(chainStepsSince(r.cns), 1.0f);
    r.cns.move();  // a frame whose model does not solve its constraints
    EXPECT_FLOAT_EQ(chainStepsSince(r.cns), 1.0f);
    EXPECT_TRUE(r.cns.isStepPending());
}

TEST(ChainConstraintTest, MotionBlendRatioChoosesSimulatedOrAnimatedPose) {
    ChainRec c = springChain(11, 3);
    ChainCnsRig r(hangingModel(3, 1.0f, 0.0f, 0.0f), {c});
    for (int f = 0; f < 10; ++f) r.frame();
    const u32 index = r.rig.unit.getJointNoMap()[13];
    EXPECT_TRUE(chainMatrixNear(r.rig.joint(13).mWmat, r.cns.mPoses.mpResult[index].world));
    r.cns.mSim.mCP.mMotionBlendRatio = 1.0f;
    r.frame();
    uModel::Joint& j = r.rig.joint(13);
    KzMatrix local = nChainSim::quatMatrix(j.mQuat);
    local.m[3][0] = j.mTrans.x, local.m[3][1] = j.mTrans.y, local.m[3][2] = j.mTrans.z;
    EXPECT_TRUE(chainMatrixNear(j.mWmat, local * r.rig.joint(12).mWmat));
}

TEST(ChainConstraintTest, KeepOrientationTakesOnlyThePosition) {
    ChainRec c = springChain(11, 2);
    c.joints[1].flags = ChainJointInfo::FLAG_KEEP_ORIENTATION;
    ChainCnsRig r(hangingModel(2, 1.0f, 0.0f, 0.0f), {c});
    for (int f = 0; f < 30; ++f) r.frame();
    const KzMatrix& w = r.rig.joint(12).mWmat;
    const KzVector3 sim = r.work(0, 1).pos;
    EXPECT_NEAR(w.m[3][0], sim.x, 1e-4f);
    EXPECT_NEAR(w.m[3][1], sim.y, 1e-4f);
    EXPECT_LT(w.m[3][1], -0.1f);
    // Its rows are the animated ones under the turned parent, not the simulated ones.
    const KzMatrix& p = r.rig.joint(11).mWmat;
    for (u32 k = 0; k < 3; ++k) EXPECT_NEAR(w.m[0][k], p.m[0][k], 1e-4f);
}

TEST(ChainConstraintTest, AChainNamingAMissingJointIsRefusedUntilOneThatFitsIsBound) {
    ChainRec bad = springChain(11, 3);
    bad.joints[2].no = 40;
    bad.joints[1].links[1] = 40;
    ChainCnsRig r(hangingModel(3, 1.0f, 0.0f, 0.0f), {bad});
    EXPECT_EQ(r.cns.getChildNum(), 0u);
    EXPECT_TRUE(r.cns.mSim.mRefused);
    const KzMatrix before = r.rig.joint(12).mWmat;
    for (int f = 0; f < 5; ++f) r.frame();
    EXPECT_TRUE(chainMatrixNear(r.rig.joint(12).mWmat, before));
    Loaded<rChain> good(writeChain({springChain(11, 3)}));
    r.cns.setChainResource(good.get());
    EXPECT_EQ(r.cns.getChildNum(), 3u);
    for (int f = 0; f < 5; ++f) r.frame();
    EXPECT_LT(r.rig.pos(13).y, -0.01f);
    r.cns.kill();
    r.cns.setChainResource(nullptr);
}

TEST(ChainConstraintTest, ChildrenDependOnTheDeepestMarkedJoints) {
    // Top joint 11's parent is the root (index 0): the only mark left.
    ChainCnsRig r(hangingModel(3), {springChain(11, 3)});
    ASSERT_EQ(r.cns.getDependentJointNum(), 1u);
    EXPECT_EQ(r.cns.getDependentJoints()[0], 0);
    EXPECT_EQ(r.cns.getChild(0)->getDependJointNum(), 1u);
    EXPECT_EQ(r.cns.getChild(2)->getDependJoint(0), r.rig.unit.getJoint(0));
    // A chain whose top joint hangs lower depends on that joint's parent.
    ChainCnsRig lower(hangingModel(4), {springChain(13, 2)});
    ASSERT_EQ(lower.cns.getDependentJointNum(), 1u);
    EXPECT_EQ(lower.cns.getDependentJoints()[0], 2);
}

TEST(ChainConstraintTest, ChainsWithoutJointsMakeNoChildrenAndDropOldOnes) {
    ChainCnsRig r(hangingModel(3), {springChain(11, 3)});
    ASSERT_EQ(r.cns.getChildNum(), 3u);
    Loaded<rChain> empty(writeChain({ChainRec{}}));
    r.cns.setChainResource(empty.get());
    EXPECT_EQ(r.cns.getChildNum(), 0u);
    EXPECT_EQ(r.rig.joint(11).mpConstraint, nullptr);
    r.frame();
    r.cns.setChainResource(nullptr);
}

TEST(ChainConstraintTest, RebindingTheSameResourceRebuildsWithoutLosingIt) {
    ChainCnsRig r(hangingModel(5), {springChain(11, 3)});
    const s32 refs = r.chain.get()->getRefCount();
    r.work(0, 2).vel = {5, 0, 0, 0};
    r.cns.setChainResource(r.chain.get());
    EXPECT_EQ(r.chain.get()->getRefCount(), refs);
    EXPECT_EQ(r.work(0, 2).vel.x, 0.0f);
    EXPECT_EQ(r.cns.getChildNum(), 3u);
    // A replaced file is seen at the next move; a solve before it steps
    // nothing (the work was built for the old data).
    ASSERT_TRUE(loadBytes(*r.chain.get(), writeChain({springChain(11, 5)})));
    r.rig.unit.updateWorldMatrix();
    r.frame();
    EXPECT_EQ(r.cns.getChildNum(), 5u);
    ASSERT_TRUE(loadBytes(*r.chain.get(), writeChain({springChain(11, 2)})));
    r.frame();
    EXPECT_EQ(r.cns.getChildNum(), 2u);
}

TEST(ChainConstraintTest, OriginShiftMovesEveryStoredPosition) {
    ChainCnsRig r(hangingModel(3, 1.0f, 0.0f, 0.0f), {springChain(11, 3)});
    for (int f = 0; f < 5; ++f) r.frame();
    const KzVector3 d{10, 0, -4, 0};
    const KzVector3 pos = r.work(0, 2).pos, prev = r.work(0, 2).prevPos;
    const float w = r.cns.mPoses.mpAnimated[1].world.m[3][3];
    r.rig.unit.shiftPosition(&d, 0);
    r.cns.shiftPosition(&d, 0);
    EXPECT_FLOAT_EQ(r.work(0, 2).pos.x, pos.x + 10);
    EXPECT_FLOAT_EQ(r.work(0, 2).prevPos.z, prev.z - 4);
    EXPECT_FLOAT_EQ(r.cns.mPoses.mpAnimated[1].world.m[3][3], w);
    EXPECT_FLOAT_EQ(r.cns.mSim.mCP.prevModelPos.x, r.rig.unit.getWorldMatrix().m[3][0]);
}

TEST(ChainConstraintTest, ColliderHitListHoldsEightAndReplacesTheLast) {
    uCnsChain cns;
    KzGeomSphere hits[9];
    for (KzGeomSphere& h : hits) cns.mSim.onColliderHit(0, &h);
    EXPECT_EQ(cns.mSim.mColliderHitNum, 8u);
    EXPECT_EQ(cns.mSim.mColliderHits[6], &hits[6]);
    EXPECT_EQ(cns.mSim.mColliderHits[7], &hits[8]);
    cns.mSim.onColliderHit(1, &hits[0]);  // skipped
    EXPECT_EQ(cns.mSim.mColliderHits[7], &hits[8]);
}

TEST(ChainConstraintTest, ShapesOnTheCollisionModelKeepTheChainOut) {
    ChainRec c = springChain(11, 2);
    c.joints[1].radius = 0.2f;
    c.joints[1].stiffness = 30.0f;
    c.joints[1].damping = 0.2f;
    ChainCnsRig r(hangingModel(3, 1.0f, 0.0f, 0.0f), {c});
    // A ball riding on the root, right below where the free joint would hang.
    ShapeRec ball;
    ball.flags = 1;
    ball.no = 10;
    ball.p0[0] = 1.0f;
    ball.p0[1] = -1.0f;
    ball.radius = 0.5f;
    ball.attribute = 9;
    Loaded<rChainCollision> col(writeCollision({ball}));
    r.cns.setColModel(&r.rig.unit);
    r.cns.setCollisionResource(col.get());
    for (int f = 0; f < 200; ++f) r.frame();
    EXPECT_TRUE(r.cns.mSim.mStaticColEnable);
    const KzVector3 tip = r.rig.pos(12);
    const KzVector3 centre{1.0f, -1.0f, 0.0f, 0.0f};
    // Without the ball the tip settles on its centre; with it, it rests near the surface.
    EXPECT_GE((tip - centre).length(), 0.5f);
    EXPECT_EQ(r.cns.mSim.mLastHitTag, 9u);
    r.cns.setCollisionResource(nullptr);
}

TEST(ChainConstraintTest, PropertyListCarriesTheChainSettings) {
    uCnsChain cns;
    KzPropertyList list;
    cns.createProperty(&list);
    for (const char* name : {"mForcedInvalid", "mCP.mGravity", "mCP.mSolve", "mpChain", "Restart", "Stabilize",
                             "StabilizeForDemo", "mCP.mRandomExforce", "mColliderCollision", "mpColModel",
                             "mpCollision", "mCP.mColInfoNum", "mChainJob"})
        EXPECT_NE(list.findByName(name), nullptr) << name;
    EXPECT_FLOAT_EQ(cns.mSim.mCP.mGravity, 0.98f);
    EXPECT_EQ(cns.mSim.mCP.mSolve, 2u);
    EXPECT_TRUE(cns.mSim.mCP.mTransApplyWorld);
    EXPECT_TRUE(cns.mSim.mCP.mRandomDumpingFlag);
    EXPECT_FLOAT_EQ(cns.mSim.mCP.mLooseRange, 0.2f);
    EXPECT_EQ(cns.mSim.mSbcType, 0x7FFFFFFFu);
    EXPECT_EQ(cns.mSim.mColliderType, 1u);
    EXPECT_EQ(cns.mChainJob.getBehavior(), 1u);
    EXPECT_EQ(cns.mDrawMode, 1u);
}

}  // namespace

namespace {

// A floor at y = -0.5 as the static world answers it.
float gChainFloorY = -0.5f;
int gChainCollects = 0;
int gChainReleases = 0;
void* chainFloorCollect(const KzAABB&, u32, u32) {
    ++gChainCollects;
    return &gChainFloorY;
}
void chainFloorRelease(void*) { ++gChainReleases; }
bool chainFloorSweep(void* list, const KzVector3& from, const KzVector3& to, f32 radius, KzVector3* point,
                     KzVector3* normal) {
    const float floor = *static_cast<float*>(list);
    if (to.y - radius >= floor) return false;
    *point = {to.x, floor + radius, to.z, 0};
    *normal = {0, 1, 0, 0};
    (void)from;
    return true;
}
const nChainWorld::Query kChainFloor{&chainFloorCollect, &chainFloorRelease, &chainFloorSweep, nullptr};

TEST(ChainConstraintTest, WorldStageAsksTheCollisionSystemAndIsSkippedWithoutIt) {
    ChainRec c = springChain(11, 2);
    c.joints[1].stiffness = 30.0f;
    c.joints[1].damping = 0.2f;
    nChainWorld::install(&kChainFloor);
    {
        // No collision system: the chain falls through the floor.
        ChainCnsRig r(hangingModel(2, 1.0f, 0.0f, 0.0f), {c});
        r.cns.mSim.mScrCollision = true;
        for (int f = 0; f < 100; ++f) r.frame();
        EXPECT_LT(r.rig.pos(12).y, -0.9f);
        EXPECT_EQ(gChainCollects, 0);
    }
    {
        sCollision* collision = new sCollision;
        ChainCnsRig r(hangingModel(2, 1.0f, 0.0f, 0.0f), {c});
        r.cns.mSim.mScrCollision = true;
        for (int f = 0; f < 100; ++f) r.frame();
        EXPECT_GT(r.rig.pos(12).y, -0.65f);
        EXPECT_EQ(r.cns.mSim.mLastHitTag, nChainSim::HIT_WORLD);
        EXPECT_GT(gChainCollects, 0);
        EXPECT_GT(gChainReleases, 0);
        r.cns.kill();
        r.cns.setChainResource(nullptr);
        delete collision;
    }
    nChainWorld::install(nullptr);
}

TEST(ChainConstraintTest, ShapesOnAJointTheCollisionModelLacksAreRefused) {
    ChainCnsRig r(hangingModel(2), {springChain(11, 2)});
    ShapeRec ball;
    ball.flags = 1;
    ball.no = 77;
    Loaded<rChainCollision> col(writeCollision({ball}));
    r.cns.setColModel(&r.rig.unit);
    r.cns.setCollisionResource(col.get());
    r.frame();
    EXPECT_FALSE(r.cns.mSim.mStaticColEnable);
    EXPECT_EQ(r.cns.mSim.mpShapes[0].geometry, nullptr);
    r.cns.setCollisionResource(nullptr);
}

}  // namespace

namespace {

TEST(ChainConstraintTest, DestroyingTheUnitTakesItsChildrenOffTheJoints) {
    Rig rig(hangingModel(3));
    Loaded<rChain> chain(writeChain({springChain(11, 3)}));
    auto* cns = new uCnsChain;
    cns->setState(cUnit::STATE_ACTIVE);
    cns->setModel(&rig.unit);
    cns->setChainResource(chain.get());
    ASSERT_NE(rig.joint(12).mpConstraint, nullptr);
    delete cns;  // without a kill first
    EXPECT_EQ(rig.joint(12).mpConstraint, nullptr);
    rig.unit.updateWorldMatrix();  // solves nothing that is gone
}

}  // namespace
