#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

#include "engine/constraint/ChainSim.h"
#include "engine/core/KzGlobalRandom.h"
#include "tests/engine/constraint/ChainTestSupport.h"

namespace {
using nChainSim::kEpsilon;

// One chain of up to four joints numbered 0..3 (the map is the identity), an
// animated pose per joint, no gravity and no external force.
struct ChainStageRig {
    ChainStageRig() {
        for (u32 i = 0; i < 256; ++i) map[i] = i < 4 ? static_cast<u8>(i) : 255;
        for (u32 i = 0; i < 4; ++i) {
            animated[i].world = KzMatrix::identity();
            animated[i].trans = {0, 0, 0, 0};
            result[i].world = KzMatrix::identity();
            joints[i].jointNo = static_cast<u16>(i);
            joints[i].mass = 1.0f;
            work[i].jointNo = i;
            work[i].mat = KzMatrix::identity();
        }
        cp.mGravity = 0.0f;
        info.gravityScale = 1.0f;
        info.timeScale = 1.0f;
        info.joints = joints;
    }
    ChainStage stage(u32 n) {
        info.jointNum = static_cast<u8>(n);
        ChainStage s;
        s.cp = &cp;
        s.info = &info;
        s.work = work;
        s.jointMap = map;
        s.animated = animated;
        s.result = result;
        s.poseCount = 4;
        s.lastHit = &hit;
        return s;
    }
    void setAnimated(u32 i, float x, float y, float z) {
        animated[i].trans = {x, y, z, 0};
        animated[i].world.m[3][0] = x, animated[i].world.m[3][1] = y, animated[i].world.m[3][2] = z;
    }
    void link(u32 i, u32 k, u32 target, u32 kind, float restLen, KzVector3 restDir) {
        work[i].target[k] = static_cast<s32>(target);
        work[i].kind[k] = kind;
        work[i].restLen[k] = restLen;
        work[i].scaledLen[k] = restLen;
        work[i].restDir[k] = restDir;
        work[i].linkNum = std::max(work[i].linkNum, k + 1);
        joints[i].linkNum = static_cast<u8>(work[i].linkNum);
    }

    ChainParam cp;
    ChainJointInfo joints[4]{};
    ChainInfo info{};
    ChainJointWork work[4]{};
    JointPose animated[4]{};
    JointPose result[4]{};
    u8 map[256];
    u32 hit = nChainSim::HIT_NONE;
};

TEST(ChainStageTest, FollowWeightKeepsTheFarthestJointPulled) {
    ChainStageRig r;
    r.info.type = ChainInfo::TYPE_FOLLOW;
    r.joints[0].flags = ChainJointInfo::FLAG_FIXED;
    r.setAnimated(1, 0, -1, 0);
    r.setAnimated(2, 0, -2, 0);
    for (u32 i = 1; i < 3; ++i) r.work[i].pos = r.animated[i].trans + KzVector3(1, 0, 0);
    r.stage(3).followAnimation();
    // The farthest joint is at the spread: 1 - 1 / 1.1.
    EXPECT_NEAR(r.work[2].acc.x, -(1.0f - 1.0f / 1.1f), 1e-6f);
    EXPECT_GT(-r.work[2].acc.x, 0.09f);
    EXPECT_NEAR(r.work[1].acc.x, -(1.0f - 1.0f / 2.2f), 1e-6f);
    EXPECT_EQ(r.work[0].acc.x, 0.0f);  // fixed joints get nothing
}

TEST(ChainStageTest, FollowWithoutACentreOrSpreadKeepsOnlyGravityAndExternalForce) {
    for (bool anyFixed : {false, true}) {
        SCOPED_TRACE(anyFixed ? "every joint on one point" : "no fixed joint");
        ChainStageRig r;
        r.info.type = ChainInfo::TYPE_FOLLOW;
        r.cp.mGravity = 1.0f;
        if (anyFixed) r.joints[0].flags = ChainJointInfo::FLAG_FIXED;
        for (u32 i = 0; i < 3; ++i) {
            r.joints[i].mass = 2.0f;
            r.work[i].exforce = {0.5f, 0, 0, 0};
            r.work[i].pos = {3, 3, 3, 0};
        }
        r.stage(3).followAnimation();
        for (u32 i = anyFixed ? 1 : 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(r.work[i].acc.x, 0.5f);
            EXPECT_FLOAT_EQ(r.work[i].acc.y, -2.0f);
            EXPECT_FLOAT_EQ(r.work[i].acc.z, 0.0f);
        }
    }
}

TEST(ChainStageTest, SpringStretchLooseRangeAndCoincidentJoints) {
    struct Case {
        const char* name;
        u32 kind;
        float distance;  // along x, rest length 1
        float expected;  // acceleration x of the free joint, stiffness 1
    };
    const Case cases[] = {
        {"plain link stretched", ChainJointWork::KIND_CHILD, 1.5f, 0.5f},
        {"side link inside the loose range", ChainJointWork::KIND_SIDE, 1.1f, 0.0f},
        {"side link beyond the loose range", ChainJointWork::KIND_SIDE, 1.5f, 0.3f},
        {"side link compressed beyond the range", ChainJointWork::KIND_SIDE, 0.5f, -0.3f},
        {"coincident joints", ChainJointWork::KIND_CHILD, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChainStageRig r;
        r.info.type = ChainInfo::TYPE_SPRING;
        r.cp.mLooseRange = 0.2f;
        r.joints[0].flags = ChainJointInfo::FLAG_FIXED;
        r.joints[1].stiffness = 1.0f;
        r.work[0].pos = {c.distance, 0, 0, 0};
        r.work[1].pos = {0, 0, 0, 0};
        r.link(1, 0, 0, c.kind, 1.0f, {1, 0, 0, 0});
        r.stage(2).springNetwork();
        EXPECT_NEAR(r.work[1].acc.x, c.expected, 1e-5f);
        EXPECT_TRUE(std::isfinite(r.work[1].acc.y));
    }
}

TEST(ChainStageTest, OppositeDirectionsTurnByAHalfTurnNeverNaN) {
    const KzVector3 dirs[] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0.6f, 0.8f, 0, 0}};
    for (const KzVector3& v : dirs) {
        const KzVector3 w = -v;
        const KzVector3 q = nChainSim::shortestRotation(v, w);
        const KzVector3 turned = nChainSim::rotateByRows(v, nChainSim::quatMatrix(q));
        EXPECT_NEAR(turned.x, w.x, 1e-5f);
        EXPECT_NEAR(turned.y, w.y, 1e-5f);
        EXPECT_NEAR(turned.z, w.z, 1e-5f);
    }
    const KzVector3 q = nChainSim::shortestRotation({1, 0, 0, 0}, {0, 1, 0, 0});
    const KzVector3 t = nChainSim::rotateByRows({1, 0, 0, 0}, nChainSim::quatMatrix(q));
    EXPECT_NEAR(t.y, 1.0f, 1e-5f);
}

TEST(ChainStageTest, EqualAngleLimitsPinTheJointOnItsRestDirection) {
    ChainStageRig r;
    r.joints[0].flags = ChainJointInfo::FLAG_FIXED;
    r.work[0].role = ChainJointWork::ROLE_TOP;
    r.joints[1].angleLimit = 1;
    r.work[1].pos = {0.6f, -0.8f, 0, 0};
    r.link(1, 0, 0, ChainJointWork::KIND_PARENT, 1.0f, {0, 1, 0, 0});
    r.work[1].acc = {1, 0, 0, 0};  // pushes against the correction: that part is removed
    r.stage(2).angleLimits();
    EXPECT_NEAR(r.work[1].pos.x, 0.0f, 1e-5f);
    EXPECT_NEAR(r.work[1].pos.y, -1.0f, 1e-5f);
    const KzVector3 correction{-0.6f, -0.2f, 0, 0};
    EXPECT_NEAR(r.work[1].acc.dot(correction), 0.0f, 1e-5f);
    EXPECT_LT(r.work[1].acc.x, 1.0f);
    EXPECT_NEAR(r.work[1].mat.m[3][1], -1.0f, 1e-5f);
    // A joint that keeps its orientation is not limited.
    ChainStageRig k;
    k.joints[0].flags = ChainJointInfo::FLAG_FIXED;
    k.joints[1].angleLimit = 1;
    k.joints[1].flags = ChainJointInfo::FLAG_KEEP_ORIENTATION;
    k.work[1].pos = {0.6f, -0.8f, 0, 0};
    k.link(1, 0, 0, ChainJointWork::KIND_PARENT, 1.0f, {0, 1, 0, 0});
    k.stage(2).angleLimits();
    EXPECT_FLOAT_EQ(k.work[1].pos.x, 0.6f);
}

TEST(ChainStageTest, ShapesOfEveryKindPushTheJointOutAndTellTheirAttribute) {
    struct Case {
        const char* name;
        u32 shape;
        KzGeometry* geometry;
        KzMatrix current;
        float expectY;  // joint starts at (0, 0.1, 0) with radius 0.1; NaN: pushed sideways
    };
    KzCapsule cap{};
    cap.p0 = {-1, 0, 0, 0};
    cap.p1 = {1, 0, 0, 0};
    cap.r = 0.5f;
    KzMatrix turned;
    turned.setRotation(0, KzVector3(0, 0, 0.7853982f));  // a box turned 45 degrees about z
    const Case cases[] = {
        {"sphere", ColInfo::SHAPE_SPHERE, new KzGeomSphere(KzSphere{KzVector3(0, 0, 0, 0.5f)}), KzMatrix::identity(),
         0.6f},
        {"capsule", ColInfo::SHAPE_CAPSULE, new KzGeomCapsule(cap), KzMatrix::identity(), 0.6f},
        {"box", ColInfo::SHAPE_BOX, new KzGeomAABB(KzVector3(-0.5f, -0.5f, -0.5f), KzVector3(0.5f, 0.5f, 0.5f)),
         turned, 0.6f},
        {"rotated box", ColInfo::SHAPE_ROTATED_BOX,
         new KzGeomAABB(KzVector3(-0.5f, -0.5f, -0.5f), KzVector3(0.5f, 0.5f, 0.5f)), turned, NAN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChainStageRig r;
        ColShapeWork s;
        s.shape = c.shape;
        s.geometry = c.geometry;
        s.current = c.current;
        s.attribute = 42;
        r.work[0].pos = {0, 0.1f, 0, 0};
        r.joints[0].radius = 0.1f;
        ChainStage st = r.stage(1);
        st.shapes = &s;
        st.shapeNum = 1;
        st.collideShapes();
        if (std::isnan(c.expectY)) {
            // The rotated box leaves through a turned face: a diagonal push.
            EXPECT_GT(std::fabs(r.work[0].pos.x), 0.1f);
        } else {
            EXPECT_NEAR(r.work[0].pos.x, 0.0f, 2e-3f);
            EXPECT_NEAR(r.work[0].pos.y, c.expectY, 2e-3f);
        }
        EXPECT_NEAR(r.work[0].vel.y, r.work[0].pos.y - 0.1f, 1e-5f);
        EXPECT_EQ(r.hit, 42u);
        // Pushed out: a second pass finds it resting on the surface.
        const KzVector3 after = r.work[0].pos;
        st.collideShapes();
        EXPECT_NEAR(r.work[0].pos.x, after.x, 1e-3f);
        EXPECT_NEAR(r.work[0].pos.y, after.y, 1e-3f);
        delete c.geometry;
    }
}

TEST(ChainStageTest, CapsuleFormTestsEachSegmentOnceFromTheHigherJointNumber) {
    ChainStageRig r;
    KzGeomSphere ball(KzSphere{KzVector3(0, 0, 0, 0.5f)});
    ColShapeWork s;
    s.shape = ColInfo::SHAPE_SPHERE;
    s.geometry = &ball;
    for (u32 i = 0; i < 2; ++i) {
        r.joints[i].colForm = 2;
        r.joints[i].radius = 0.1f;
    }
    r.work[0].pos = {-1, 0.2f, 0, 0};
    r.work[1].pos = {1, 0.2f, 0, 0};
    r.link(0, 0, 1, ChainJointWork::KIND_SIDE, 2.0f, {1, 0, 0, 0});
    r.link(1, 0, 0, ChainJointWork::KIND_SIDE, 2.0f, {-1, 0, 0, 0});
    ChainStage st = r.stage(2);
    st.shapes = &s;
    st.shapeNum = 1;
    st.collideShapes();
    EXPECT_FLOAT_EQ(r.work[0].pos.y, 0.2f);  // joint 0 has the lower number: never the tested end
    EXPECT_NEAR(r.work[1].pos.y, 0.6f, 1e-3f);
    s.geometry = nullptr;
}

TEST(ChainStageTest, IntegrationDividesByAPositiveMassOnly) {
    ChainStageRig r;
    r.joints[0].mass = 2.0f;
    r.joints[1].mass = 0.0f;
    r.joints[2].flags = ChainJointInfo::FLAG_FIXED;
    for (u32 i = 0; i < 3; ++i) r.work[i].acc = {1, 0, 0, 0};
    r.stage(3).integrate(0.5f);
    EXPECT_FLOAT_EQ(r.work[0].vel.x, 0.25f);
    EXPECT_FLOAT_EQ(r.work[0].pos.x, 0.125f);
    EXPECT_FLOAT_EQ(r.work[1].vel.x, 0.5f);
    EXPECT_FLOAT_EQ(r.work[2].vel.x, 0.0f);
}

TEST(ChainStageTest, SharedGeneratorStepsWholeUnderParallelDraws) {
    kzGlobalRandom().init(1234);
    KzRandom reference(1234);
    // One thread sees the generator's own sequence.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(nChainSim::randomDraw(), reference.next());
    // Four threads together take each value of the sequence exactly once.
    constexpr int kThreads = 4, kDraws = 2000;
    std::vector<u32> expected;
    for (int i = 0; i < kThreads * kDraws; ++i) expected.push_back(reference.next());
    std::vector<std::vector<u32>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&got, t] {
            for (int i = 0; i < kDraws; ++i) got[t].push_back(nChainSim::randomDraw());
        });
    for (std::thread& t : threads) t.join();
    std::vector<u32> all;
    for (const auto& g : got) all.insert(all.end(), g.begin(), g.end());
    std::sort(all.begin(), all.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(all, expected);
}

TEST(ChainStageTest, AttachedShapesReachThisFramesPoseAtTheLastIteration) {
    chaintest::Rig rig(chaintest::hangingModel(1));
    ColInfo info{};
    info.flags = ColInfo::FLAG_ATTACHED;
    info.jointNo = 11;
    ColShapeWork s;
    s.flags = ColInfo::FLAG_ATTACHED;
    nChainShapes::updateTargets(&s, 1, &info, &rig.unit, 4);
    nChainShapes::commit(&s, 1);
    EXPECT_FLOAT_EQ(s.currentPos.y, -1.0f);
    rig.joint(11).mWmat.m[3][2] = 4.0f;
    nChainShapes::updateTargets(&s, 1, &info, &rig.unit, 4);
    nChainShapes::rewind(&s, 1);
    for (int k = 1; k <= 4; ++k) {
        nChainShapes::advance(&s, 1);
        EXPECT_NEAR(s.current.m[3][2], static_cast<float>(k), 1e-5f);
    }
    // A second chain sweeps the same motion again.
    nChainShapes::rewind(&s, 1);
    nChainShapes::advance(&s, 1);
    EXPECT_NEAR(s.current.m[3][2], 1.0f, 1e-5f);
    // A shape on no joint keeps its frame.
    ColShapeWork loose;
    loose.current.m[3][0] = 7.0f;
    nChainShapes::updateTargets(&loose, 1, &info, &rig.unit, 4);
    nChainShapes::advance(&loose, 1);
    EXPECT_FLOAT_EQ(loose.current.m[3][0], 7.0f);
}

}  // namespace
