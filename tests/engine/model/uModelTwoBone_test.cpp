// The two-bone limb solvers: a hip (10) at (0, 1, 0), a limb root A (11)
// 0.1 to its side, two bones of 0.5 down to B (12) and C (13), and a tip D
// (14) under C. The pose is rebuilt from the solved local values.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/model/uModelMath.h"
#include "tests/engine/model/SkeletonTestSupport.h"

namespace {

using Joint = uModel::Joint;

modtest::Model twoBoneModel() {
    const float offsets[5][3] = {{0, 1, 0}, {0.1f, 0, 0}, {0, -0.5f, 0}, {0, -0.5f, 0}, {0, -0.1f, 0.05f}};
    modtest::Model m;
    for (uint32_t i = 0; i < 5; ++i) {
        modtest::Joint j;
        j.no = static_cast<uint8_t>(10 + i);
        j.parent = i == 0 ? 255 : static_cast<uint8_t>(i - 1);
        for (int k = 0; k < 3; ++k) j.offset[k] = offsets[i][k];
        m.joints.push_back(j);
        m.jointMap[10 + i] = static_cast<uint8_t>(i);
    }
    return m;
}

KzVector3 twoBoneQuat(f32 x, f32 y, f32 z, f32 degrees) {
    const f32 h = degrees * 3.1415927f / 360.0f;
    return {x * std::sin(h), y * std::sin(h), z * std::sin(h), std::cos(h)};
}

KzVector3 twoBonePos(const KzMatrix& m) { return {m.m[3][0], m.m[3][1], m.m[3][2], 0.0f}; }

void twoBoneNear(const KzVector3& a, const KzVector3& b, const char* what, f32 eps = 2e-4f) {
    EXPECT_NEAR(a.x, b.x, eps) << what;
    EXPECT_NEAR(a.y, b.y, eps) << what;
    EXPECT_NEAR(a.z, b.z, eps) << what;
}

// A model whose foot hook counts its calls and may lift the target.
class HookedModel : public uModel {
public:
    bool adjustFootTarget(Joint* joint, const KzVector3&) override {
        ++hookCalls;
        joint->mWmat.m[3][1] += lift;
        return false;
    }
    int hookCalls = 0;
    f32 lift = 0.0f;
};

class TwoBoneTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(model.loaded);
        unit.setModel(model.get());
        uModel::registerLimbSolvers();
        unit.hookCalls = 0;
        unit.lift = 0.0f;
        aim(3, KzVector3(0.1f, 0.3f, 0.2f, 0));
    }
    void TearDown() override { unit.setModel(nullptr); }

    Joint& joint(u32 i) { return unit.mJoint[i]; }
    // The target of joint i: its position in the model, turned 45 degrees about y.
    void aim(u32 i, const KzVector3& at) {
        joint(i).mQuat = twoBoneQuat(0, 1, 0, 45);
        joint(i).mTrans = at;
    }
    std::vector<KzMatrix> worlds() const {
        std::vector<KzMatrix> w;
        KzMatrix l;
        for (u32 i = 0; i < unit.mJointNum; ++i)
            w.push_back(*unit.mJoint[i].getLocalMatrix(&l) * (i == 0 ? KzMatrix::identity() : w[i - 1]));
        return w;
    }
    void expectTargetRotation(const KzMatrix& m) {
        KzVector3 rows[3];
        nModelMath::quatRows(twoBoneQuat(0, 1, 0, 45), rows);
        for (u32 i = 0; i < 3; ++i) twoBoneNear(nModelMath::row(m, i), rows[i], "target rotation");
    }

    modtest::LoadedModel model{twoBoneModel()};
    HookedModel unit;
    const KzMatrix base = KzMatrix::identity();
    const KzVector3 root{0.1f, 1.0f, 0.0f, 0.0f};
};

TEST_F(TwoBoneTest, TheEndReachesTheTargetWithTheMiddleBentTowardTheTypesAxis) {
    struct Case {
        u8 type;
        KzVector3 side;  // the direction B leaves the root-target line toward
    };
    const Case cases[] = {{23, {0, 0, 1, 0}}, {35, {0, 0, 1, 0}}, {24, {0, 0, -1, 0}},
                          {27, {1, 0, 0, 0}}, {28, {-1, 0, 0, 0}}, {40, {-1, 0, 0, 0}}};
    const KzVector3 end{0.1f, 0.3f, 0.2f, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        SetUp();
        unit.solveTwoBoneIK(base, 11, c.type);
        const std::vector<KzMatrix> w = worlds();
        twoBoneNear(twoBonePos(w[1]), root, "root at its rest offset");
        twoBoneNear(twoBonePos(w[3]), end, "end on the target");
        expectTargetRotation(w[3]);
        const KzVector3 b = twoBonePos(w[2]);
        EXPECT_NEAR((b - root).length(), 0.5f, 1e-4f);
        EXPECT_NEAR((end - b).length(), 0.5f, 1e-4f);
        const KzVector3 line = end - root, rb = b - root;
        EXPECT_GT((rb - line * (rb.dot(line) / line.dot(line))).dot(c.side), 0.1f);
        if (c.type == 23 || c.type == 35) twoBoneNear(b, KzVector3(0.1f, 0.7442f, 0.4296f, 0), "middle");
        twoBoneNear(joint(1).mTrans, KzVector3(0.1f, 0, 0, 0), "A keeps its offset");
        twoBoneNear(joint(2).mTrans, KzVector3(0, -0.5f, 0, 0), "B keeps its offset");
    }
    // B's local rotation for type 23: 86.56 degrees about +x.
    SetUp();
    unit.solveTwoBoneIK(base, 11, 23);
    const KzVector3 q = joint(2).mQuat;
    EXPECT_NEAR(2.0f * std::acos(q.w) * 57.29578f, 86.56f, 0.02f);
    EXPECT_GT(q.x, 0.0f);
    EXPECT_NEAR(q.y, 0.0f, 1e-5f);
    EXPECT_NEAR(q.z, 0.0f, 1e-5f);
}

TEST_F(TwoBoneTest, AnOutOfReachTargetStraightensTheLimbTowardIt) {
    aim(3, KzVector3(0.1f, -0.5f, 0.3f, 0));
    unit.solveTwoBoneIK(base, 11, 23);
    std::vector<KzMatrix> w = worlds();
    twoBoneNear(twoBonePos(w[3]), KzVector3(0.1f, 0.0194f, 0.1961f, 0), "end one limb length out");
    twoBoneNear(twoBonePos(w[2]), (root + twoBonePos(w[3])) * 0.5f, "middle on the line");
    expectTargetRotation(w[3]);
    // Exactly at reach counts as out of reach: the limb is straight.
    SetUp();
    aim(3, KzVector3(0.1f, 0.0f, 0.0f, 0));
    unit.solveTwoBoneIK(base, 11, 23);
    w = worlds();
    twoBoneNear(twoBonePos(w[2]), KzVector3(0.1f, 0.5f, 0, 0), "straight middle");
    twoBoneNear(twoBonePos(w[3]), KzVector3(0.1f, 0.0f, 0, 0), "straight end");
}

TEST_F(TwoBoneTest, TheRootsAnimatedTurnCarriesTheBendPlane) {
    joint(1).mQuat = twoBoneQuat(0, 1, 0, 90);
    unit.solveTwoBoneIK(base, 11, 23);
    twoBoneNear(twoBonePos(worlds()[2]), KzVector3(0.4428f, 0.65f, 0.1f, 0), "middle bent toward +x");
}

TEST_F(TwoBoneTest, ALimbWithoutASolvableTriangleIsLeftAsItWas) {
    struct Case {
        const char* what;
        u32 changed;  // joint index changed before the call
        KzVector3 offset;
        KzVector3 target;
        bool hook;
    };
    const Case cases[] = {
        {"target on the root", 0, KzVector3(0, 1, 0, 0), KzVector3(0.1f, 1.0f, 0, 0), true},
        {"upper bone without length", 2, KzVector3(0, 0, 0, 0), KzVector3(0.1f, 0.3f, 0.2f, 0), false},
        {"lower bone without length", 3, KzVector3(0, 0, 0, 0), KzVector3(0.1f, 0.3f, 0.2f, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        joint(c.changed).mOffset = c.offset;
        aim(3, c.target);
        joint(3).mWmat = KzMatrix::identity();
        std::vector<Joint> before(unit.mJoint, unit.mJoint + unit.mJointNum);
        unit.hookCalls = 0;
        unit.solveTwoBoneIK(base, 11, 23);
        for (u32 i = 0; i < unit.mJointNum; ++i) {
            twoBoneNear(joint(i).mQuat, before[i].mQuat, "rotation", 0.0f);
            EXPECT_EQ(joint(i).mQuat.w, before[i].mQuat.w);
            twoBoneNear(joint(i).mTrans, before[i].mTrans, "translation", 0.0f);
        }
        EXPECT_EQ(twoBonePos(joint(3).mWmat).x, 0.0f) << "the end's scratch matrix is restored";
        EXPECT_EQ(unit.hookCalls, c.hook ? 1 : 0);
        for (u32 r = 0; r < 4; ++r)
            for (u32 k = 0; k < 4; ++k) EXPECT_TRUE(std::isfinite(joint(3).mWmat.m[r][k]));
    }
    // Joint n+2 missing (13, 14, 15): nothing changes and the hook is not called.
    SetUp();
    unit.hookCalls = 0;
    const KzVector3 q = joint(3).mQuat;
    unit.solveTwoBoneIK(base, 13, 23);
    EXPECT_EQ(unit.hookCalls, 0);
    EXPECT_EQ(joint(3).mQuat.y, q.y);
}

TEST_F(TwoBoneTest, TheTipLandsOnTheTargetWithTheEndHungAboveIt) {
    struct Case {
        u8 type;
        KzVector3 side;  // the direction B leaves the root-end line toward
    };
    const Case cases[] = {{29, {0, 0, 1, 0}}, {30, {0, 0, -1, 0}}, {33, {1, 0, 0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        SetUp();
        joint(3).mQuat = KzVector3(0.1f, 0, 0, 0.995f);
        aim(4, KzVector3(0.1f, 0.3f, 0.2f, 0));
        unit.solveTwoBoneIKTip(base, 11, c.type);
        const std::vector<KzMatrix> w = worlds();
        twoBoneNear(twoBonePos(w[4]), KzVector3(0.1f, 0.3f, 0.2f, 0), "tip on the target");
        expectTargetRotation(w[4]);
        if (c.type == 29) twoBoneNear(twoBonePos(w[3]), KzVector3(0.0794f, 0.408f, 0.1794f, 0), "end");
        EXPECT_NEAR((twoBonePos(w[4]) - twoBonePos(w[3])).length(), 0.1118f, 1e-4f);
        twoBoneNear(twoBonePos(joint(3).mWmat), twoBonePos(w[3]), "the end's world matrix holds its pose");
        // B off the root-end line toward the type's side.
        const KzVector3 ra = twoBonePos(w[3]) - root, rb = twoBonePos(w[2]) - root;
        const KzVector3 off = rb - ra * (rb.dot(ra) / ra.dot(ra));
        EXPECT_GT(off.dot(c.side), 0.05f);
    }
}

TEST_F(TwoBoneTest, AnOutOfReachTipStaysOnItsTargetAndAHookMovesTipAndEnd) {
    joint(3).mQuat = KzVector3(0.1f, 0, 0, 0.995f);
    aim(4, KzVector3(0.1f, -0.6f, 0.4f, 0));
    unit.solveTwoBoneIKTip(base, 11, 29);
    std::vector<KzMatrix> w = worlds();
    twoBoneNear(twoBonePos(w[4]), KzVector3(0.1f, -0.6f, 0.4f, 0), "tip on the target");
    EXPECT_NEAR((twoBonePos(w[3]) - root).length(), 1.0f, 1e-4f);
    twoBoneNear(twoBonePos(w[2]), (root + twoBonePos(w[3])) * 0.5f, "straight");

    SetUp();
    joint(3).mQuat = KzVector3(0.1f, 0, 0, 0.995f);
    aim(4, KzVector3(0.1f, 0.3f, 0.2f, 0));
    unit.solveTwoBoneIKTip(base, 11, 29);
    const std::vector<KzMatrix> plain = worlds();
    SetUp();
    unit.lift = 0.1f;
    joint(3).mQuat = KzVector3(0.1f, 0, 0, 0.995f);
    aim(4, KzVector3(0.1f, 0.3f, 0.2f, 0));
    unit.solveTwoBoneIKTip(base, 11, 29);
    w = worlds();
    EXPECT_EQ(unit.hookCalls, 1);
    twoBoneNear(twoBonePos(w[4]), twoBonePos(plain[4]) + KzVector3(0, 0.1f, 0, 0), "tip lifted");
    twoBoneNear(twoBonePos(w[3]), twoBonePos(plain[3]) + KzVector3(0, 0.1f, 0, 0), "end lifted");
}

TEST_F(TwoBoneTest, TheJointPassSendsTwoBoneTypesToTheirSolvers) {
    joint(1).mType = 23;
    unit.solveJoints();
    const KzVector3 viaPass = twoBonePos(worlds()[2]);
    twoBoneNear(viaPass, KzVector3(0.1f, 0.7442f, 0.4296f, 0), "type 23 through the pass");
    SetUp();
    joint(1).mType = 29;
    joint(3).mQuat = KzVector3(0.1f, 0, 0, 0.995f);
    aim(4, KzVector3(0.1f, 0.3f, 0.2f, 0));
    unit.solveJoints();
    twoBoneNear(twoBonePos(worlds()[4]), KzVector3(0.1f, 0.3f, 0.2f, 0), "type 29 places the tip");
}

}  // namespace
