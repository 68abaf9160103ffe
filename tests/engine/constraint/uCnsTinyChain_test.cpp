#include "engine/constraint/uCnsTinyChain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/collision/sCollisionCollider.h"
#include "engine/collision/uScrollCollisionGeometry.h"
#include "engine/geometry/KzGeomShapes.h"
#include "engine/core/KzAllocator.h"
#include "engine/core/KzSinTable.h"
#include "engine/core/KzStream.h"
#include "engine/system/cFrameClock.h"
#include "tests/engine/constraint/ChainTestSupport.h"
#include "tests/engine/constraint/CnsTestSupport.h"
#include "tests/engine/constraint/CtcWriter.h"

namespace {

using Chain = uCnsTinyChain;
using Group = uCnsTinyChain::cChainGroup;
using Node = uCnsTinyChain::cChainNode;

// A frame clock the test sets: frames of `delta` target frames at `fps`.
class TinyChainClock : public cFrameClock {
public:
    TinyChainClock() { install(this); }
    ~TinyChainClock() { uninstall(this); }
    f32 getDeltaTime() const override { return delta; }
    bool isPaused() const override { return false; }
    bool isEnding() const override { return false; }
    f32 getFrameRate() const override { return fps; }
    u32 getFrameTimer() const override { return timer; }
    // A frame of `seconds`.
    void seconds(f32 s) { delta = s * fps; }

    f32 delta = 1.0f;
    f32 fps = 60.0f;
    u32 timer = 0;
};

rCnsTinyChain* loadCtc(const ctctest::File& file, bool* ok = nullptr) {
    ctctest::Bytes bytes = ctctest::write(file);
    KzMemoryStream in(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    auto* res = new rCnsTinyChain;
    const bool loaded = res->load(&in);
    if (ok) *ok = loaded;
    return res;
}

KzVector3 tv(float x, float y, float z) { return KzVector3(x, y, z, 0.0f); }

// A unit with one group of `n` nodes and no model, for the per-group passes.
struct LooseChain {
    explicit LooseChain(u32 n) {
        chain.setGroupNum(1);
        group()->setNodeNum(n);
        group()->mAttached = true;
    }
    Group* group() { return chain.chainGroup(0); }
    Node* node(u32 i) { return group()->node(i); }
    void place(u32 i, const KzVector3& p, bool free = true) {
        node(i)->setPosition(p);
        node(i)->mOldPos = p;
        node(i)->mAttach = free ? 0 : 1;
    }
    Chain chain;
};

TEST(TinyChainResourceTest, VersionCountsAndShortFiles) {
    ctctest::File good = ctctest::chainFile(10, 3);
    good.solve[0] = 4, good.solve[1] = 2, good.solve[2] = 5;
    struct Case {
        const char* name;
        ctctest::File file;
        size_t cut;  // bytes dropped from the end
        bool ok;
    };
    std::vector<Case> cases;
    cases.push_back({"good", good, 0, true});
    ctctest::File f = good;
    f.version = 21;
    cases.push_back({"version 21", f, 0, false});
    f.version = 23;
    cases.push_back({"version 23", f, 0, false});
    f = good;
    f.magic = 0x00435444;
    cases.push_back({"magic", f, 0, false});
    cases.push_back({"no groups", ctctest::File{}, 0, true});
    f = good;
    f.nodeCountOverride = 2;  // the group says 3
    cases.push_back({"counts disagree", f, 0, false});
    f.nodeCountOverride = 4;
    cases.push_back({"counts beyond", f, 0, false});
    cases.push_back({"short", good, 1, false});
    for (const Case& c : cases) {
        ctctest::Bytes bytes = ctctest::write(c.file);
        bytes.resize(bytes.size() - c.cut);
        KzMemoryStream in(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
        rCnsTinyChain res;
        EXPECT_EQ(res.load(&in), c.ok) << c.name;
        if (!c.ok) {
            EXPECT_TRUE(res.getGroups().empty() && res.getNodes().empty()) << c.name;
            EXPECT_EQ(res.getHeader().groupCount, 0u) << c.name;
        }
    }
    bool ok = false;
    rCnsTinyChain* res = loadCtc(good, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(res->mID, 7u);
    EXPECT_EQ(res->mPri, 1200u);
    EXPECT_EQ(res->getHeader().mSolveStrNum, 4);
    EXPECT_EQ(res->getHeader().mSolveAngNum, 2);
    EXPECT_EQ(res->getHeader().mSolveMdlColNum, 5);
    ASSERT_EQ(res->getNodes().size(), 3u);
    EXPECT_EQ(res->getNodes()[2].mJointNo, 12);
    EXPECT_FLOAT_EQ(res->getGroups()[0].mGravity.y, -980.0f);
    res->release();
}

TEST(TinyChainUnitTest, DefaultsResourceCopyAndScale) {
    Chain fresh;
    for (u8 count : {fresh.mSolveStrNum, fresh.mSolveAngNum, fresh.mSolveSelColNum, fresh.mSolveChnColNum,
                     fresh.mSolveMdlColNum, fresh.mSolveScrColNum})
        EXPECT_EQ(count, 1);
    EXPECT_FLOAT_EQ(fresh.mStepTime, 0.016666f);
    EXPECT_FLOAT_EQ(fresh.mGravityScaling, 1.0f);

    ctctest::File file = ctctest::chainFile(10, 4);
    file.groups[0].nodes[1].r = 3.0f;
    file.groups[0].nodes[2].attr = 2;  // angle limit off
    file.groups[0].nodes[2].angleMode = 1;
    file.groups[0].nodes[3].angleLimit = 9.0f;
    rCnsTinyChain* res = loadCtc(file);
    Chain chain;
    chain.setResource(res);
    chain.setResource(res);  // the same again: no second reference
    EXPECT_EQ(res->getRefCount(), 2);
    ASSERT_EQ(chain.mGroupNum, 1u);
    Group* g = chain.chainGroup(0);
    ASSERT_EQ(g->mNodeNum, 4u);
    EXPECT_EQ(chain.mPri, 1200u);
    EXPECT_FLOAT_EQ(g->node(1)->mR, 3.0f);
    EXPECT_EQ(g->node(2)->mAngleMode, 0);
    EXPECT_FLOAT_EQ(g->node(3)->getAngleLimit(), 6.2831855f);
    EXPECT_EQ(g->node(0)->mAttach, 1);

    struct Case {
        KzVector3 scale;
        f32 modelScale;
        u8 scaled, nonUniform;
        bool bound;
    };
    const Case cases[] = {{tv(2, 2, 2), 2.0f, 1, 0, true},
                          {tv(1, 2, 1), 2.0f, 1, 1, true},
                          {tv(1, 1, 1), 1.0f, 0, 0, true},
                          {tv(0, 0, 0), 0.0f, 1, 0, false}};
    for (const Case& c : cases) {
        cnstest::SmallModel model;
        model.unit.mScale = c.scale;
        chain.setModel(&model.unit);
        EXPECT_FLOAT_EQ(chain.mModelScale, c.modelScale);
        EXPECT_EQ(chain.mScaled, c.scaled);
        EXPECT_EQ(chain.mNonUniformScale, c.nonUniform);
        EXPECT_EQ(g->mAttached, c.bound);
        chain.setModel(nullptr);
    }
    chain.setResource(static_cast<rCnsTinyChain*>(nullptr));
    EXPECT_EQ(res->getRefCount(), 1);
    res->release();
}

TEST(TinyChainStepTest, SubStepTiming) {
    TinyChainClock clock;
    struct Case {
        const char* name;
        u32 attr;
        f32 stepTime;
        u32 stabilize;
        f32 frame;
        u32 steps;
        f32 rest;
    };
    const Case cases[] = {
        {"exactly one step of time", 0, 0.016666f, 0, 0.016666f, 0, 0.016666f},
        {"capped at 0.05", 0, 0.016666f, 0, 0.2f, 3, 0.05f - 3 * 0.016666f},
        {"stabilise", 0, 0.016666f, 30, 0.01f, 30, 0.0f},
        {"variable first step", 0x10, 0.016666f, 0, 0.01f, 1, 0.0f},
        {"zero step time", 0, 0.0f, 0, 0.1f, 0, 0.0f},
        {"negative step time", 0, -1.0f, 3, 0.1f, 0, 0.0f},
    };
    for (const Case& c : cases) {
        LooseChain loose(2);
        Chain& chain = loose.chain;
        chain.mAttr = c.attr;
        chain.mStepTime = c.stepTime;
        chain.mStabilizeNum = c.stabilize;
        clock.seconds(c.frame);
        chain.step(nullptr);
        EXPECT_TRUE(chain.mStepped) << c.name;
        EXPECT_EQ(chain.mStepCount, c.steps) << c.name;
        EXPECT_NEAR(chain.mTimeRest, c.rest, 1e-6f) << c.name;
        if (c.stabilize && c.steps) {
            EXPECT_EQ(chain.mStabilizeNum, 0u) << c.name;
        }
    }
    // The strict test: the second such frame steps once and keeps a step of time.
    LooseChain loose(2);
    clock.seconds(0.016666f);
    loose.chain.step(nullptr);
    loose.chain.step(nullptr);
    EXPECT_EQ(loose.chain.mStepCount, 1u);
    EXPECT_NEAR(loose.chain.mTimeRest, 0.016666f, 1e-6f);
    EXPECT_NEAR(loose.chain.mStepDelta, 0.016666f, 1e-6f);
}

TEST(TinyChainStepTest, InterleavedPlanAndWind) {
    LooseChain loose(2);
    Chain& chain = loose.chain;
    chain.mSolveStrNum = 4, chain.mSolveAngNum = 2;
    chain.mSolveSelColNum = chain.mSolveChnColNum = chain.mSolveMdlColNum = chain.mSolveScrColNum = 0;
    std::vector<u32> plan;
    chain.planInterleaved(&plan);
    const std::vector<u32> expected = {Chain::PASS_STRETCH, Chain::PASS_STRETCH | Chain::PASS_ANGLE,
                                       Chain::PASS_STRETCH, Chain::PASS_STRETCH | Chain::PASS_ANGLE};
    EXPECT_EQ(plan, expected);
    chain.mSolveStrNum = 3;
    chain.mSolveAngNum = 4;
    chain.planInterleaved(&plan);  // period 4/3: iterations 1, 2 and 3 of 0..3
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ((plan[i] & Chain::PASS_STRETCH) != 0, i >= 1) << i;
    chain.mSolveStrNum = chain.mSolveAngNum = 0;
    chain.planInterleaved(&plan);
    EXPECT_TRUE(plan.empty());

    TinyChainClock clock;
    clock.timer = 30;
    chain.mWindNum = 9;  // only five count
    chain.mWindCycle[0] = 120;  // a quarter period: sine 1
    chain.mWindAmp[0] = tv(0, 0, 2);
    chain.mWindAmp[1] = tv(1, 0, 0);  // constant
    for (u32 i = 2; i < 5; ++i) chain.mWindCycle[i] = 60, chain.mWindAmp[i] = tv(0, 0, 0);
    chain.mWindCycle[4] = 8, chain.mWindAmp[4] = tv(0, 10, 0);  // 30 mod 8 = 6: sine[3072] = -1
    chain.step(nullptr);
    EXPECT_NEAR(chain.mLocalWind.x, 1.0f, 1e-6f);
    EXPECT_NEAR(chain.mLocalWind.y, -10.0f, 1e-5f);
    EXPECT_NEAR(chain.mLocalWind.z, 2.0f, 1e-6f);
}

TEST(TinyChainPassTest, StretchSharesByMass) {
    struct Case {
        const char* name;
        u32 attribute;
        f32 ma, mb;
        f32 length;  // current length; rest length 1
        f32 ya, yb;  // after one pass
    };
    // Twice the rest length: g = 1/5 - 0.5 = -0.3, delta = (a - b) x -0.3 =
    // (0, 0.6, 0); the weights add up to 2.
    const Case cases[] = {
        {"masses 1 and 3", 0, 1, 3, 2, 0.9f, 1.7f},
        {"equal", 0, 1, 1, 2, 0.6f, 1.4f},
        {"massless", 0, 0, 0, 2, 0.6f, 1.4f},
        {"lower only", 0x1000, 1, 3, 2, 0.0f, 0.8f},
        {"stretch only, compressed", 0x40000, 1, 1, 0.5f, 0.0f, 0.5f},
        {"zero rest and length", 0, 1, 1, 0, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        LooseChain loose(2);
        loose.place(0, tv(0, 0, 0));
        loose.place(1, tv(0, c.length, 0));
        loose.node(0)->mMass = c.ma, loose.node(1)->mMass = c.mb;
        loose.node(0)->mLength = c.length == 0 ? 0.0f : 1.0f;
        loose.group()->mAttribute = c.attribute;
        loose.group()->solveStretch();
        EXPECT_NEAR(loose.node(0)->getPosition().y, c.ya, 1e-5f) << c.name;
        EXPECT_NEAR(loose.node(1)->getPosition().y, c.yb, 1e-5f) << c.name;
        EXPECT_FALSE(std::isnan(loose.node(1)->getPosition().y)) << c.name;
    }
    // Tip first with four nodes: the lower segments are corrected first.
    LooseChain order(4);
    for (u32 i = 0; i < 4; ++i) order.place(i, tv(0, 2.0f * i, 0), i != 0), order.node(i)->mLength = 1.0f;
    order.group()->mAttribute = 0x20000;
    order.group()->solveStretch();
    // Segment (2,3) is corrected first; the later ones leave node 3 alone.
    EXPECT_NEAR(order.node(3)->getPosition().y, 6.0f - 0.6f, 1e-5f);
    // Three nodes at 0, 2, 4 with one end pinned: the second segment starts
    // from the shared node as the first segment left it, in either order.
    struct OrderCase {
        const char* name;
        u32 attribute;
        u32 pinned;
        f32 y[3];
    };
    const OrderCase orders[] = {
        {"root first", 0, 0, {0.0f, 2.1153025f, 2.6846975f}},
        {"tip first", 0x20000, 2, {1.3153025f, 1.8846975f, 4.0f}},
    };
    for (const OrderCase& c : orders) {
        LooseChain three(3);
        for (u32 i = 0; i < 3; ++i) three.place(i, tv(0, 2.0f * i, 0), i != c.pinned), three.node(i)->mLength = 1.0f;
        three.group()->mAttribute = c.attribute;
        three.group()->solveStretch();
        for (u32 i = 0; i < 3; ++i) EXPECT_NEAR(three.node(i)->getPosition().y, c.y[i], 1e-5f) << c.name << " node " << i;
    }
}

TEST(TinyChainPassTest, ConeLimitTurnsTheSegmentOntoItsBoundary) {
    LooseChain loose(2);
    loose.place(0, tv(0, 0, 0), false);
    loose.place(1, tv(0, 1, 0));
    Node* a = loose.node(0);
    a->mAngleMode = 1;
    a->setAngleLimit(1.5707964f);  // 90 degrees: a cone of 45 about axis row 0 (x)
    a->mLength = 2.0f;
    EXPECT_NEAR(a->mLimitCos, 0.70710678f, 1e-4f);
    loose.group()->solveAngleLimit();
    const KzVector3 b = loose.node(1)->getPosition();
    EXPECT_NEAR(b.x, 0.70710678f, 1e-3f);
    EXPECT_NEAR(b.y, 0.70710678f, 1e-3f);
    EXPECT_EQ(a->mHitFlags & 8u, 8u);
    // With the rest-length bit the corrected segment takes mLength.
    loose.place(1, tv(0, 1, 0));
    loose.group()->mAttribute = 0x400;
    loose.group()->solveAngleLimit();
    EXPECT_NEAR(loose.node(1)->getPosition().x, 2.0f * 0.70710678f, 1e-3f);
    // Sector mode: inside the cone but off the plane, it is flattened onto it.
    loose.place(1, tv(1, 0, 0.5f));
    loose.group()->mAttribute = 0;
    a->mAngleMode = 2;
    loose.group()->solveAngleLimit();
    EXPECT_NEAR(loose.node(1)->getPosition().x, 1.0f, 1e-5f);
    EXPECT_NEAR(loose.node(1)->getPosition().z, 0.0f, 1e-5f);
}

TEST(TinyChainPassTest, PostureFollowsTheSegments) {
    LooseChain loose(3);
    loose.place(0, tv(0, 0, 0), false);
    loose.place(1, tv(0, -1, 0));  // opposite to the rest direction (0, 1, 0)
    loose.place(2, tv(1, -1, 0));
    for (u32 i = 0; i < 3; ++i) loose.node(i)->mRestDir = tv(0, 1, 0);
    loose.group()->updatePosture();
    // A half-turn: the frame's y row points down.
    EXPECT_NEAR(loose.node(0)->mMat.m[1][1], -1.0f, 1e-5f);
    EXPECT_NEAR(loose.node(2)->mCurLength, 1.0f, 1e-6f);
    // Node 1 turns its y row onto +x; the tip copies it.
    EXPECT_NEAR(loose.node(1)->mMat.m[1][0], 1.0f, 1e-5f);
    for (u32 r = 0; r < 3; ++r)
        for (u32 c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(loose.node(2)->mMat.m[r][c], loose.node(1)->mMat.m[r][c]);
}

TEST(TinyChainPassTest, IntegrationDampingAndRootCarry) {
    struct Case {
        f32 transForce;  // mGlobalTransForceCoef x mTransForceCoef
        f32 y;           // node 1 after one sub-step
    };
    // Node 1 moves by 1 a sub-step; the root jumped by 10 since the last one.
    const Case cases[] = {{1.0f, 2.0f + 0.98f}, {0.0f, 12.0f + 0.98f}};
    for (const Case& c : cases) {
        LooseChain loose(2);
        Chain& chain = loose.chain;
        Group* g = loose.group();
        g->mGravity = tv(0, 0, 0);
        g->mAttribute = 0;
        g->mTransForceCoef = c.transForce;
        loose.place(0, tv(0, 10, 0), false);
        loose.node(0)->mOldPos = tv(0, 0, 0);
        loose.place(1, tv(0, 2, 0));
        loose.node(1)->mOldPos = tv(0, 1, 0);
        chain.mStepDelta = chain.mPrevStepDelta = chain.mStepTime;
        g->integrate();
        EXPECT_NEAR(loose.node(1)->getPosition().y, c.y, 1e-4f) << c.transForce;
        EXPECT_FLOAT_EQ(loose.node(0)->mOldPos.y, 10.0f);
    }
    // The speed cap: no node moves more than mLimitForce x dt.
    LooseChain capped(2);
    capped.group()->mAttribute = 0x2000;
    capped.place(0, tv(0, 0, 0), false);
    capped.place(1, tv(0, 0, 0));
    capped.node(1)->mOldPos = tv(0, 50, 0);
    capped.chain.mStepDelta = capped.chain.mPrevStepDelta = 0.016666f;
    capped.group()->integrate();
    EXPECT_NEAR(capped.node(1)->getPosition().y, -1.6666f, 1e-3f);
}

struct BoundChain : ::testing::Test {
    void bind(ctctest::File file) {
        model.unit.updateWorldMatrix();  // the bind reads the joints' world matrices
        res = loadCtc(file);
        chain.setResource(res);
        chain.setModel(&model.unit);
        res->release();
    }
    ~BoundChain() override { chain.setModel(nullptr); }
    void frame() {
        chain.move();
        model.unit.updateWorldMatrix();
    }
    uModel::Joint& joint(u32 no) { return model.joint(no); }

    TinyChainClock clock;
    cnstest::SmallModel model;
    Chain chain;
    rCnsTinyChain* res = nullptr;
};

TEST_F(BoundChain, ChainFallsAndHangsUnderGravity) {
    // Joints 1 apart straight up from the root; a gravity of 9.8 a second squared.
    ctctest::File file = ctctest::chainFile(10, 4);
    file.groups[0].gravity[1] = -9.8f;
    bind(file);
    ASSERT_TRUE(chain.chainGroup(0)->mAttached);
    EXPECT_NEAR(chain.chainGroup(0)->node(3)->getPosition().y, 3.0f, 1e-5f);
    EXPECT_NEAR(chain.chainGroup(0)->mTotalLength, 3.0f, 1e-5f);
    // Tipped a little off the vertical so that it falls to one side.
    chain.chainGroup(0)->node(3)->mOldPos.x = -0.01f;
    for (int i = 0; i < 600; ++i) frame();
    // Hanging below the pinned root, each segment near its rest length.
    EXPECT_LT(joint(13).mWmat.m[3][1], -2.7f);
    for (u32 no = 11; no <= 13; ++no) {
        const KzMatrix& a = joint(no - 1).mWmat;
        const KzMatrix& b = joint(no).mWmat;
        const f32 dx = b.m[3][0] - a.m[3][0], dy = b.m[3][1] - a.m[3][1], dz = b.m[3][2] - a.m[3][2];
        EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 1.0f, 0.05f) << no;
        // Each joint's y row follows its segment downward.
        EXPECT_LT(joint(no - 1).mWmat.m[1][1], -0.9f) << no;
    }
    EXPECT_NEAR(joint(10).mWmat.m[3][1], 0.0f, 1e-5f);  // the pinned root stays
}

TEST_F(BoundChain, WriteBackBlendsWithTheAnimation) {
    bind(ctctest::chainFile(10, 3));
    Group* g = chain.chainGroup(0);
    chain.mStepped = true;  // no simulation: only the write-back
    // w = 0.5, node 1, joint offset length 2, current length 3: scale 1.25.
    chain.mBlendWeight = 0.5f;
    joint(11).mTrans = tv(0, 2, 0);
    joint(10).mWmat = KzMatrix::identity();
    g->node(1)->mMat = KzMatrix::identity();
    g->node(1)->mCurLength = 3.0f;
    g->solveChild(1, &joint(11), &model.unit);
    EXPECT_NEAR(joint(11).mWmat.m[3][1], 2.5f, 1e-5f);
    // w = 1 on a frame without a sub-step: the node's matrix moved by the root's delta.
    chain.mBlendWeight = 1.0f;
    g->mRootDelta = KzVector3(1.0f, 0.0f, 0.0f, 0.0f);
    g->node(2)->mMat = cnstest::translated(KzMatrix::identity(), 0, 5, 0);
    g->solveChild(2, &joint(12), &model.unit);
    EXPECT_NEAR(joint(12).mWmat.m[3][0], 1.0f, 1e-6f);
    EXPECT_NEAR(joint(12).mWmat.m[3][1], 5.0f, 1e-6f);
    // w = 0 leaves the joint as animated.
    chain.mBlendWeight = 0.0f;
    joint(12).mWmat = KzMatrix::identity();
    g->solveChild(2, &joint(12), &model.unit);
    EXPECT_TRUE(cnstest::near(joint(12).mWmat, KzMatrix::identity()));
}

TEST_F(BoundChain, LostJointsUnbindTheGroupAndRestartSpansTwoFrames) {
    bind(ctctest::chainFile(10, 3));
    Group* g = chain.chainGroup(0);
    g->node(2)->mJointNo = 99;  // edited to a joint the model lacks
    frame();
    EXPECT_FALSE(g->isActive());
    chain.move();
    EXPECT_FALSE(g->mAttached);

    std::vector<bool> enabled;
    chain.mRestart = 1;
    for (int i = 0; i < 3; ++i) {
        chain.move();
        enabled.push_back(chain.mEnable);
    }
    EXPECT_EQ(enabled, (std::vector<bool>{false, true, true}));
}

}  // namespace

namespace {

TEST(TinyChainCollisionTest, ChainSpheresShareTheirOverlapByMass) {
    // Two one-node chains, masses 1 and 3, radii 3, two apart: overlap 4.
    Chain chain;
    chain.setGroupNum(2);
    for (u32 g = 0; g < 2; ++g) {
        chain.chainGroup(g)->setNodeNum(1);
        chain.chainGroup(g)->mAttached = true;
        Node* n = chain.chainGroup(g)->node(0);
        n->mAttach = 0;
        n->mR = 3.0f;
        n->mMass = g == 0 ? 1.0f : 3.0f;
        n->setPosition(tv(2.0f * g, 0, 0));
    }
    chain.chainGroup(0)->collideChain(chain.chainGroup(1));
    EXPECT_NEAR(chain.chainGroup(0)->node(0)->getPosition().x, -3.0f, 1e-5f);
    EXPECT_NEAR(chain.chainGroup(1)->node(0)->getPosition().x, 3.0f, 1e-5f);
    EXPECT_EQ(chain.chainGroup(1)->node(0)->mHitFlags, 1u);

    // Self collision skips neighbours: three nodes test node 0 against node 2 only.
    for (u32 count : {2u, 3u}) {
        LooseChain loose(count);
        for (u32 i = 0; i < count; ++i) loose.place(i, tv(0, 0, 0)), loose.node(i)->mR = 1.0f;
        loose.node(count - 1)->setPosition(tv(1, 0, 0));
        loose.group()->collideSelf();
        EXPECT_NEAR(loose.node(count - 1)->getPosition().x, count == 3 ? 1.5f : 1.0f, 1e-5f) << count;
        EXPECT_NEAR(loose.node(1)->getPosition().x, count == 3 ? 0.0f : 1.0f, 1e-5f) << count;
    }
}

TEST(TinyChainCollisionTest, GroundPlane) {
    struct Case {
        u8 shape;
        bool rootAttached;
        f32 y;  // node 0 afterwards
    };
    const Case cases[] = {{1, false, 5.0f}, {2, false, 0.0f}, {2, true, 0.0f}, {1, true, 3.0f}};
    for (const Case& c : cases) {
        LooseChain loose(2);
        loose.chain.mAttr = Chain::ATTR_GROUND;
        loose.place(0, tv(0, 3, 0), !c.rootAttached);
        loose.place(1, tv(0, 20, 0));
        loose.node(0)->mR = 5.0f;
        loose.node(0)->mShapeScroll = c.shape;
        loose.group()->collideScroll();
        EXPECT_FLOAT_EQ(loose.node(0)->getPosition().y, c.y) << int(c.shape) << c.rootAttached;
        EXPECT_EQ(loose.node(0)->mHitFlags, 4u);
        EXPECT_FLOAT_EQ(loose.node(1)->getPosition().y, 20.0f);
    }
}

// A slab whose top is y = 0, standing in for the static world.
struct TinyChainWorld {
    TinyChainWorld() {
        KzGeomAABB slab(KzVector3(-100, -10, -100, 0), KzVector3(100, 0, 100, 0));
        floor.setGeometry(&slab, nullptr, 0);
        floor.setState(cUnit::STATE_ACTIVE);
        floor.setFlagBits(cUnit::FLAG_MOVE, true);
        floor.init();
        col.move();
    }
    sCollision col;
    uScrollCollisionGeometry floor;
};

TEST(TinyChainCollisionTest, WorldCastsFromTheNodesPreviousPlace) {
    TinyChainWorld world;
    struct Case {
        const char* name;
        u8 shape;
        bool gathered;
        f32 fromY, toY;
        f32 node0Y, node1Y;  // afterwards
        u32 hit;
    };
    // A sphere falling through the top stops 0.1 clear of it (radius 1);
    // a falling segment's correction is shared by its two ends.
    const Case cases[] = {
        {"sphere", 1, false, 5.0f, -3.0f, 1.1f, 8.0f, 4},
        {"sphere, gathered", 1, true, 5.0f, -3.0f, 1.1f, 8.0f, 4},
        {"sphere above the top", 1, false, 5.0f, 2.0f, 2.0f, 8.0f, 0},
        {"segment", 2, false, 5.0f, -3.0f, -0.95f, -0.95f, 4},
        {"segment, gathered", 2, true, 5.0f, -3.0f, -0.95f, -0.95f, 4},
    };
    for (const Case& c : cases) {
        LooseChain loose(2);
        loose.group()->mAttribute = c.gathered ? static_cast<u32>(Group::COL_GATHERED) : 0u;
        const f32 y1 = c.shape == 2 ? c.toY : 8.0f;
        loose.place(0, tv(0, c.toY, 0));
        loose.place(1, tv(2, y1, 0));
        loose.node(0)->mPrePos = tv(0, c.fromY, 0);
        loose.node(1)->mPrePos = tv(2, c.shape == 2 ? c.fromY : 8.0f, 0);
        loose.node(0)->mR = 1.0f;
        loose.node(0)->mShapeScroll = c.shape;
        loose.node(1)->mShapeScroll = 0;  // the second node casts nothing of its own
        loose.group()->mReflectCoef = 0.0f;
        loose.group()->collideScroll();
        EXPECT_NEAR(loose.node(0)->getPosition().y, c.node0Y, 2e-3f) << c.name;
        EXPECT_NEAR(loose.node(1)->getPosition().y, c.node1Y, 2e-3f) << c.name;
        EXPECT_EQ(loose.node(0)->mHitFlags, c.hit) << c.name;
    }
    // What the unit's query settings exclude is not hit.
    LooseChain loose(1);
    loose.chain.mScrParam.mKindMask = 0;
    loose.place(0, tv(0, -3, 0));
    loose.node(0)->mPrePos = tv(0, 5, 0);
    loose.node(0)->mR = 1.0f;
    loose.node(0)->mShapeScroll = 1;
    loose.group()->collideScroll();
    EXPECT_FLOAT_EQ(loose.node(0)->getPosition().y, -3.0f);
}

TEST(TinyChainCollisionTest, ReflectAndFriction) {
    LooseChain loose(1);
    Group* g = loose.group();
    struct Case {
        const char* name;
        f32 reflect, friction;
        KzVector3 pos, old, push;
        KzVector3 velocity;  // position - previous position after the push
    };
    const Case cases[] = {
        {"bounce at half restitution", 0.5f, 0.0f, tv(0, 0, 0), tv(0, 1, 0), tv(0, 2, 0), tv(0, 0.5f, 0)},
        {"no restitution: the push is velocity", 0.0f, 0.0f, tv(0, 0, 0), tv(0, 1, 0), tv(0, 2, 0), tv(0, 1, 0)},
        {"moving away: not reflected", 0.5f, 0.0f, tv(0, 0, 0), tv(0, -1, 0), tv(0, 2, 0), tv(0, 3, 0)},
    };
    for (const Case& c : cases) {
        loose.place(0, c.pos);
        loose.node(0)->mOldPos = c.old;
        g->mReflectCoef = c.reflect;
        g->mFrictionCoef = c.friction;
        g->pushNode(loose.node(0), c.push);
        const KzVector3 p = loose.node(0)->getPosition(), o = loose.node(0)->mOldPos;
        EXPECT_NEAR(p.x - o.x, c.velocity.x, 1e-5f) << c.name;
        EXPECT_NEAR(p.y - o.y, c.velocity.y, 1e-5f) << c.name;
    }
    // Friction after the move: sliding along the wall at speed 1 with
    // coefficient 0.5 keeps half of it; a head-on contact has nothing to take.
    g->mFrictionCoef = 0.5f;
    EXPECT_NEAR(g->applyFriction(tv(0, 0, 0), tv(-1, 0, 0), tv(0, 1, 0)).x, -0.5f, 1e-6f);
    EXPECT_NEAR(g->applyFriction(tv(0, 0, 0), tv(0, 1, 0), tv(0, 1, 0)).y, 1.0f, 1e-6f);
    // A pinned node is not pushed.
    loose.node(0)->mAttach = 1;
    loose.place(0, tv(0, 0, 0), false);
    g->pushNode(loose.node(0), tv(0, 5, 0));
    EXPECT_FLOAT_EQ(loose.node(0)->getPosition().y, 0.0f);
}

}  // namespace

namespace {

// Serves a heap category from the default heap, or refuses every block.
class TinyChainRefusingHeap : public KzAllocator {
public:
    explicit TinyChainRefusingHeap(KzDTI& dti) : mDti(dti), mIndex(dti.getAllocatorIndex()), mPrevious(getAllocator(kCategory)) {
        setAllocator(kCategory, this);
        dti.setAllocatorIndex(kCategory);
    }
    ~TinyChainRefusingHeap() override {
        mDti.setAllocatorIndex(mIndex);
        setAllocator(kCategory, mPrevious);
    }
    void* allocate(size_t size, u32 align, u32 d0, u32 d1) override {
        return refuse ? nullptr : getDefaultAllocator()->allocate(size, align, d0, d1);
    }
    void free(void* block) override { getDefaultAllocator()->free(block); }
    size_t getBlockSize(void* block) override { return getDefaultAllocator()->getBlockSize(block); }

    bool refuse = true;

private:
    static constexpr u32 kCategory = KzMemoryAllocator::AI;
    KzDTI& mDti;
    u32 mIndex;
    KzAllocator* mPrevious;
};

TEST(TinyChainUnitTest, RefusedAllocationsKeepTheChainConsistent) {
    cnstest::SmallModel model;
    model.unit.updateWorldMatrix();
    rCnsTinyChain* res = loadCtc(ctctest::chainFile(11, 3));  // root joint 11 hangs on joint 10
    Chain chain;
    {
        // Nodes that cannot be made: the group keeps its old (empty) list.
        TinyChainRefusingHeap heap(Chain::cChainNode::DTI);
        chain.setResource(res);
    }
    ASSERT_EQ(chain.mGroupNum, 1u);
    EXPECT_EQ(chain.chainGroup(0)->mNodeNum, 0u);
    chain.setResource(static_cast<rCnsTinyChain*>(nullptr));
    chain.setResource(res);
    ASSERT_EQ(chain.chainGroup(0)->mNodeNum, 3u);
    {
        // A dependency list that cannot be had counts as empty.
        TinyChainRefusingHeap heap(Chain::DTI);
        chain.setModel(&model.unit);
        EXPECT_TRUE(chain.chainGroup(0)->mAttached);
        EXPECT_EQ(chain.getDependJointNum(), 0u);
        EXPECT_EQ(chain.getDependJoint(0), nullptr);
        heap.refuse = false;
        chain.computeDependJoints();
        ASSERT_EQ(chain.getDependJointNum(), 1u);  // the root's parent
        EXPECT_EQ(chain.getDependJoint(0), &model.joint(10));
        chain.setModel(nullptr);
    }
    res->release();
}

}  // namespace

namespace {

// A free node of a loose chain meets one shape of a collision resource fixed to
// the joints of a small model: joint 10 at the origin, 11 at (0, 10, 0) with
// its axes scaled by 2, 12 at (10, 10, 0); the model itself at (5, 0, 0).
struct TinyModelShapes : ::testing::Test {
    TinyModelShapes() {
        model.unit.mPos = tv(5, 0, 0);
        model.unit.updateLocalMatrix();
        model.unit.updateWorldMatrix();
        model.joint(10).mWmat = KzMatrix::identity();
        model.joint(11).mWmat = cnstest::translated(cnstest::scaled(KzMatrix::identity(), 2, 2, 2), 0, 10, 0);
        model.joint(12).mWmat = cnstest::translated(KzMatrix::identity(), 10, 10, 0);
        loose.chain.mpModelCol = &model.unit;
        loose.chain.mModelColScale = 1.0f;
    }
    void useShapes(const std::vector<chaintest::ShapeRec>& shapes) {
        shapeRes = std::make_unique<chaintest::Loaded<rChainCollision>>(chaintest::writeCollision(shapes));
        ASSERT_TRUE(shapeRes->ok);
        loose.chain.mpModelColRes = shapeRes->get();
    }
    ~TinyModelShapes() override { loose.chain.mpModelColRes = nullptr; }

    cnstest::SmallModel model;
    LooseChain loose{2};
    std::unique_ptr<chaintest::Loaded<rChainCollision>> shapeRes;
};

chaintest::ShapeRec tinyShape(u8 kind, u16 no, std::initializer_list<float> p0, std::initializer_list<float> p1,
                              float radius, u16 no2 = 0xFFF, float angleY = 0.0f) {
    chaintest::ShapeRec s;
    s.shape = kind;
    s.no = no;
    s.no2 = no2;
    std::copy(p0.begin(), p0.end(), s.p0);
    std::copy(p1.begin(), p1.end(), s.p1);
    s.radius = radius;
    s.angles[1] = angleY;
    return s;
}

TEST_F(TinyModelShapes, NodeSpheresArePushedOutOfEachShapeKind) {
    const f32 d = 1.5f / std::sqrt(2.0f);
    struct Case {
        const char* name;
        chaintest::ShapeRec shape;
        f32 colScale;
        KzVector3 from, to;
        bool hit;
    };
    const Case cases[] = {
        {"sphere on joint 11", tinyShape(0, 11, {0, 0, 0}, {0, 0, 0}, 1), 1, tv(0, 10.5f, 0), tv(0, 11.5f, 0), true},
        // The model collision scale scales the offset and the radius.
        {"sphere, scale 2", tinyShape(0, 10, {0, 1, 0}, {0, 0, 0}, 1), 2, tv(0, 2.5f, 0), tv(0, 4.5f, 0), true},
        // A joint the model lacks: the model's own world matrix.
        {"sphere on no joint", tinyShape(0, 99, {0, 0, 0}, {0, 0, 0}, 1), 1, tv(5.5f, 0, 0), tv(6.5f, 0, 0), true},
        {"capsule from joint 10 to 12", tinyShape(1, 10, {0, 0, 0}, {0, 0, 0}, 1, 12),
         1, tv(5 - 0.5f / std::sqrt(2.0f), 5 + 0.5f / std::sqrt(2.0f), 0), tv(5 - d, 5 + d, 0), true},
        // Without a second joint both points are in the first joint's frame.
        {"capsule on joint 12 alone", tinyShape(1, 12, {0, 0, 0}, {0, 0, 4}, 1), 1, tv(10.5f, 10, 2),
         tv(11.5f, 10, 2), true},
        // Turned a quarter about y, the box's x half size is its z size of
        // 0.5; the joint's scale of 2 does not grow it.
        {"rotated box on a scaled joint", tinyShape(3, 11, {0, 0, 0}, {2, 1, 0.5f}, 0, 0xFFF, 1.5707964f), 1,
         tv(0.9f, 10, 0), tv(1.0f, 10, 0), true},
        {"plain boxes are not collided with", tinyShape(2, 11, {0, 0, 0}, {4, 4, 4}, 0), 1, tv(0, 10, 0),
         tv(0, 10, 0), false},
    };
    for (const Case& c : cases) {
        useShapes({c.shape});
        loose.chain.mModelColScale = c.colScale;
        loose.place(0, c.from);
        loose.place(1, tv(100, 100, 100));
        loose.node(0)->mR = 0.5f;
        loose.node(0)->mHitFlags = 0;
        loose.group()->collideModel();
        const KzVector3 p = loose.node(0)->getPosition();
        EXPECT_NEAR(p.x, c.to.x, 1e-4f) << c.name;
        EXPECT_NEAR(p.y, c.to.y, 1e-4f) << c.name;
        EXPECT_NEAR(p.z, c.to.z, 1e-4f) << c.name;
        EXPECT_EQ(loose.node(0)->mHitFlags, c.hit ? 2u : 0u) << c.name;
    }
}

TEST_F(TinyModelShapes, SegmentsShareThePushAndPinnedEndsStay) {
    // A sphere of radius 1 at the model's origin, (5, 0, 0), under a
    // horizontal segment at y 0.5 with radius 0.5: overlap 1, shared evenly.
    useShapes({tinyShape(0, 99, {0, 0, 0}, {0, 0, 0}, 1)});
    for (bool pinned : {false, true}) {
        loose.place(0, tv(3, 0.5f, 0), !pinned);
        loose.place(1, tv(7, 0.5f, 0));
        loose.node(0)->mR = 0.5f;
        loose.node(0)->mShapeObject = 2;
        loose.node(0)->mHitFlags = 0;
        loose.node(1)->mR = 0.0f;  // the end node takes part in no test of its own
        loose.group()->collideModel();
        EXPECT_NEAR(loose.node(0)->getPosition().y, pinned ? 0.5f : 1.0f, 1e-4f) << pinned;
        EXPECT_NEAR(loose.node(1)->getPosition().y, 1.0f, 1e-4f) << pinned;
        EXPECT_EQ(loose.node(0)->mHitFlags, 2u);
    }
    // The last node forms no segment.
    loose.place(1, tv(5, 0.5f, 0));
    loose.node(1)->mShapeObject = 2;
    loose.node(1)->mR = 0.5f;
    loose.group()->collideModelSegment(1);
    EXPECT_NEAR(loose.node(1)->getPosition().y, 0.5f, 1e-6f);
}

TEST_F(BoundChain, ModelShapeJointsJoinTheDependencies) {
    bind(ctctest::chainFile(11, 3));  // root joint 11, whose parent is joint 10
    chain.computeDependJoints();
    ASSERT_EQ(chain.getDependJointNum(), 1u);
    chaintest::Loaded<rChainCollision> shapes(chaintest::writeCollision({tinyShape(1, 13, {0, 0, 0}, {0, 0, 0}, 1, 12),
                                                                         tinyShape(0, 12, {0, 0, 0}, {0, 0, 0}, 1, 11),
                                                                         tinyShape(1, 13, {0, 0, 0}, {0, 0, 1}, 1)}));
    ASSERT_TRUE(shapes.ok);
    KzPropertyList list;
    chain.createProperty(&list);
    KzProperty* prop = list.findByName("mpModelColRes");
    ASSERT_NE(prop, nullptr);
    // Only a chain-collision resource is taken.
    prop->setObject(res);
    EXPECT_EQ(chain.mpModelColRes, nullptr);
    prop->setObject(shapes.get());
    EXPECT_EQ(chain.mpModelColRes, shapes.get());
    chain.computeDependJoints();
    // Joints 10, 12 and 13 by index, ascending; neither a sphere's second
    // joint nor a capsule's missing one adds an entry.
    std::vector<u32> depend;
    for (u32 i = 0; i < chain.getDependJointNum(); ++i) depend.push_back(chain.mpDependJoint[i]);
    EXPECT_EQ(depend, (std::vector<u32>{0, 2, 3}));
    prop->setObject(nullptr);
    EXPECT_EQ(chain.mpModelColRes, nullptr);
}

// A contact logger for the probe node that queries the chain's collision node.
struct TinyProbeLog : KzObject {
    static void onContact(KzObject* owner, u32 event, sCollision::Node*, sCollision::Node*, ClosestPointResult*, u32,
                          u32, u32, u32 otherIndex, u32) {
        if (event == 0) static_cast<TinyProbeLog*>(owner)->shapes.push_back(otherIndex);
    }
    std::vector<u32> shapes;
};

TEST(TinyChainCollisionTest, CollisionNodePushesAndIsFoundByOthers) {
    sCollision collision;
    sCollision::Collider* collider = collision.getCollider();
    collider->setup(1);
    // A wall sphere of radius 1 at the origin, registered for the pass.
    KzGeomSphere wallShape(KzSphere{KzVector3(0, 0, 0, 1)});
    sCollision::Node wall;
    wall.registGeometry(&wallShape, 0xFFFFFFFFu, 0, nullptr, false, false);
    wall.update();

    // Three nodes: a pinned sphere overlapping the wall by 0.5, a capsule far
    // off, and the last node.
    LooseChain loose(3);
    Group* g = loose.group();
    g->mAttribute = Group::COL_NODE | Group::COL_REGISTER;
    g->mReflectCoef = 0.0f;
    loose.place(0, tv(1.5f, 0, 0), false);
    loose.place(1, tv(20, 0, 0));
    loose.place(2, tv(30, 0, 0));
    for (u32 i = 0; i < 3; ++i) loose.node(i)->mR = 1.0f;
    loose.node(1)->mShapeObject = 2;
    loose.node(2)->mShapeObject = 0;

    // Before any pass there is nothing to meet.
    collider->beginFrame();
    g->collideNodeWorld();
    EXPECT_FLOAT_EQ(loose.node(0)->getPosition().x, 1.5f);

    collider->registNodeForThread(&wall, 1);
    loose.chain.updateCollisionNodes();
    collider->runPass();

    // Another object's query finds the chain's shapes by node index; the
    // last node has none.
    TinyProbeLog log;
    KzGeomSphere probeShape(KzSphere{KzVector3(25, 0, 0, 6)});
    sCollision::Node probe;
    probe.registGeometry(&probeShape, 0xFFFFFFFFu, 0, nullptr, false, false);
    collider->checkNodeNow(&probe, 1, 0, &log, &TinyProbeLog::onContact, 0, 1);
    EXPECT_EQ(log.shapes, (std::vector<u32>{1}));

    // The chain's own query: the pinned node is pushed all the way out.
    g->collideNodeWorld();
    EXPECT_NEAR(loose.node(0)->getPosition().x, 2.0f, 1e-4f);
    EXPECT_EQ(loose.node(0)->mHitFlags, 0x20u);
    EXPECT_EQ(loose.node(1)->mHitFlags, 0u);
    EXPECT_FLOAT_EQ(loose.node(1)->mPush.x, 0.0f);
    // With no restitution the push stays in the implied velocity.
    EXPECT_NEAR(loose.node(0)->getPosition().x - loose.node(0)->mOldPos.x, 0.5f, 1e-4f);

    // A capsule hit pushes both of its ends.
    loose.place(1, tv(-3, 1.5f, 0));
    loose.place(2, tv(3, 1.5f, 0));
    loose.node(0)->mHitFlags = 0;
    g->collideNodeWorld();
    EXPECT_NEAR(loose.node(1)->getPosition().y, 2.0f, 1e-4f);
    EXPECT_NEAR(loose.node(2)->getPosition().y, 2.0f, 1e-4f);
    EXPECT_EQ(loose.node(2)->mHitFlags, 0x20u);

    // A shape index beyond the group's nodes, or a summary event, is ignored.
    ClosestPointResult hit;
    hit.prepare();
    hit.normal = tv(1, 0, 0);
    hit.distance = 1.0f;
    Chain::onCollisionNodeHit(&loose.chain, 0, &g->mColNode, &wall, &hit, 0, 0, 3, 0, 0);
    Chain::onCollisionNodeHit(&loose.chain, 2, &g->mColNode, &wall, &hit, 0, 0, 0, 0, 0);
    for (u32 i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(loose.node(i)->mPush.x, 0.0f) << i;

    // Nodes deleted by a new count take their entries with them.
    ASSERT_EQ(g->mColNode.getGeometryNum(), 3u);
    g->setNodeNum(1);
    EXPECT_EQ(g->mColNode.getGeometryNum(), 0u);
    EXPECT_EQ(g->mShapeDirty, 1);
    collider->endFrame();
}

}  // namespace
