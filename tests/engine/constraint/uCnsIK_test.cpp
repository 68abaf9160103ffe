// The IK constraint: its entries and binding, its resource file, and solves
// run by the model's own joint pass on a leg built by the test: hip (10) at
// (0, 10, 0), knee (11) 4 below, ankle (12) 4 below that, toe (13) 1 below.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/constraint/CnsGround.h"
#include "engine/constraint/rCnsSimple.h"
#include "engine/constraint/uCnsIK.h"
#include "engine/core/KzSerializer.h"
#include "tests/engine/constraint/CnsTestSupport.h"

namespace {

modtest::Model ikLegModel() {
    const float offsets[4][3] = {{0, 10, 0}, {0, -4, 0}, {0, -4, 0}, {0, -1, 0}};
    modtest::Model m;
    for (uint32_t i = 0; i < 4; ++i) {
        modtest::Joint j;
        j.no = static_cast<uint8_t>(10 + i);
        j.parent = i == 0 ? 255 : static_cast<uint8_t>(i - 1);
        for (int k = 0; k < 3; ++k) j.offset[k] = offsets[i][k];
        m.joints.push_back(j);
        m.jointMap[10 + i] = static_cast<uint8_t>(i);
    }
    return m;
}

KzVector3 ikTestPos(const KzMatrix& m) { return {m.m[3][0], m.m[3][1], m.m[3][2], 0.0f}; }

void ikNear(const KzVector3& a, const KzVector3& b, const char* what, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps) << what;
    EXPECT_NEAR(a.y, b.y, eps) << what;
    EXPECT_NEAR(a.z, b.z, eps) << what;
}

class IKTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(model.loaded);
        unit.setModel(model.get());
        unit.setState(cUnit::STATE_ACTIVE);
        ik.setModel(&unit);
    }
    void TearDown() override {
        ik.setModel(nullptr);
        unit.setModel(nullptr);
    }
    // A chain on joints 10.. with `n` entries, steered to an outside target.
    void chain(u32 n, const KzVector3& target) {
        for (u32 i = 0; i < uCnsIK::JOINT_MAX; ++i) ik.mJointInfo[i].setJointNo(i < n ? static_cast<s32>(10 + i) : -1);
        ik.mManipulateEffectorPos = true;
        ik.mEffectorPos = target;
    }
    void pass() {
        unit.updateLocalMatrix();
        unit.updateWorldMatrix();
    }
    KzVector3 at(u32 i) const { return ikTestPos(unit.mJoint[i].mWmat); }

    modtest::LoadedModel model{ikLegModel()};
    uModel unit;
    uCnsIK ik;
};

TEST(IKEntries, AFreshUnitChainsJointsOneToThreeAndCountsLeadingEntries) {
    uCnsIK ik;
    EXPECT_EQ(ik.mJointNum, 3);
    EXPECT_EQ(ik.mEffNo, 2);
    for (s32 i = 0; i < 3; ++i) EXPECT_EQ(ik.mJointInfo[i].mJntNo, i + 1);
    EXPECT_EQ(ik.mJointInfo[3].mJntNo, -1);
    EXPECT_EQ(ik.mCollisionParam.mKindMask, 0x7FFFFFFFu);
    EXPECT_EQ(ik.mCollisionParam.mGroupMask, 1u);
    EXPECT_EQ(ik.mCollisionParam.mAttrFilter, 0x3FFFFFFFu);
    ik.mJointInfo[3].setJointNo(7);
    EXPECT_EQ(ik.mJointNum, 4);
    ik.mJointInfo[1].setJointNo(-5);
    EXPECT_EQ(ik.mJointInfo[1].mJntNo, -1);
    EXPECT_EQ(ik.mJointNum, 1);
    EXPECT_EQ(ik.mEffNo, 0);
    ik.mJointInfo[0].setJointNo(-1);
    EXPECT_EQ(ik.mJointNum, 0);
    EXPECT_EQ(ik.mEffNo, 0) << "an empty chain keeps the last effector index";
}

TEST(IKResource, AFileGivesBackEveryReflectedFieldAndRefusesAnotherFormat) {
    rCnsIK out;
    out.mJointNum = 6;
    for (u32 i = 0; i < rCnsIK::JOINT_MAX; ++i) {
        out.mJoint[i].mJntNo = static_cast<s32>(20 + i);
        out.mJoint[i].mRotMin = -static_cast<f32>(i);
        out.mJoint[i].mReverse = (i & 1) != 0;
        out.mJoint[i].mScaleOffset = 1.5f + static_cast<f32>(i);
    }
    out.mDir = 1, out.mHeelHeight = 4.5f, out.mLimitCoordOffset = KzVector3(0.1f, 0.2f, 0.3f, 0.0f);
    out.mOffsetMat = cnstest::translated(KzMatrix::identity(), 1, 2, 3);
    out.mTransScale[1] = 2.0f, out.mCenterRefJntNo = 12, out.mUseScale = false;
    out.m3BoneFixedBlend = true;
    KzMemoryStream stream(256, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr);
    ASSERT_TRUE(out.save(&stream));
    const cnstest::Bytes bytes(stream.getBuffer(), stream.getBuffer() + stream.getSize());

    rCnsIK back;
    ASSERT_TRUE(cnstest::loadInto(back, bytes));
    EXPECT_EQ(back.mJointNum, 6);
    for (u32 i = 0; i < rCnsIK::JOINT_MAX; ++i) {
        EXPECT_EQ(back.mJoint[i].mJntNo, static_cast<s32>(20 + i));
        EXPECT_EQ(back.mJoint[i].mRotMin, -static_cast<f32>(i));
        EXPECT_EQ(back.mJoint[i].mReverse, (i & 1) != 0);
        EXPECT_EQ(back.mJoint[i].mScaleOffset, 1.5f + static_cast<f32>(i));
    }
    EXPECT_EQ(back.mDir, 1);
    EXPECT_EQ(back.mHeelHeight, 4.5f);
    EXPECT_EQ(back.mLimitCoordOffset.z, 0.3f);
    EXPECT_EQ(back.mOffsetMat.m[3][2], 3.0f);
    EXPECT_EQ(back.mTransScale[1], 2.0f);
    EXPECT_EQ(back.mCenterRefJntNo, 12);
    EXPECT_FALSE(back.mUseScale);
    EXPECT_FALSE(back.m3BoneFixedBlend) << "not held by files";

    // The same object under format number 3 does not load and changes nothing.
    KzMemoryStream other(256, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr);
    KzSerializer writer;
    ASSERT_TRUE(writer.save(&other, 3, &out, 0, &rCnsIK::DTI));
    rCnsIK refused;
    EXPECT_FALSE(cnstest::loadInto(refused, cnstest::Bytes(other.getBuffer(), other.getBuffer() + other.getSize())));
    EXPECT_EQ(refused.mJointNum, 3);
    EXPECT_EQ(refused.mJoint[0].mJntNo, -1);
}

TEST_F(IKTest, BindingAResourceTakesAtMostFourJointsAndItsSettings) {
    rCnsIK res;
    res.mJointNum = 6;
    for (u32 i = 0; i < 6; ++i) res.mJoint[i].mJntNo = static_cast<s32>(10 + i);
    res.mJoint[1].mRotMin = -30.0f, res.mJoint[1].mReverse = true;
    res.mHeelHeight = -5.0f;
    res.mPri = 40;
    res.mEffectorTargetModel = true;
    ik.mManipulateEffectorPos = true;
    const u32 refs = res.getRefCount();
    ik.applyResource(&res);
    ik.applyResource(&res);
    EXPECT_EQ(res.getRefCount(), refs + 1) << "binding the same resource twice holds one reference";
    EXPECT_EQ(ik.mJointNum, 4);
    EXPECT_EQ(ik.mJointInfo[3].mJntNo, 13);
    EXPECT_EQ(ik.mJointInfo[1].mRotMin, -30.0f);
    EXPECT_TRUE(ik.mJointInfo[1].mReverse);
    EXPECT_EQ(ik.mHeelHeight, 0.0f);
    EXPECT_EQ(ik.mPri, 40u);
    EXPECT_EQ(ik.mpEffectorTargetModel, nullptr);
    EXPECT_FALSE(ik.mManipulateEffectorPos);
    // The unit leads the chain at its first joint; the others carry their entries.
    EXPECT_EQ(ik.mpParentJnt, &unit.mJoint[0]);
    EXPECT_EQ(ik.mJointInfo[3].mCnsJoint.mpParentJnt, &unit.mJoint[3]);
    // A foreign resource changes nothing; null lets go.
    rCnsMatrix foreign;
    ik.applyResource(&foreign);
    EXPECT_EQ(ik.getResource(), &res);
    ik.applyResource(nullptr);
    EXPECT_EQ(ik.getResource(), nullptr);
    EXPECT_EQ(res.getRefCount(), refs);
}

TEST_F(IKTest, DependenciesNameTheTargetJointsAndFallBackToTheUpVector) {
    ik.mEffectorTargetModelEnable = ik.mUpVectorTargetModelEnable = true;
    ik.mEffectorTargetJointNo = 12, ik.mUpVectorTargetJointNo = 13;
    EXPECT_EQ(ik.getDependJointNum(), 2u);
    EXPECT_EQ(ik.getDependJoint(0), &unit.mJoint[2]);
    EXPECT_EQ(ik.getDependJoint(1), &unit.mJoint[3]);
    ik.mEffectorTargetJointNo = 99;
    EXPECT_EQ(ik.getDependJointNum(), 1u);
    EXPECT_EQ(ik.getDependJoint(0), &unit.mJoint[3]);
    EXPECT_EQ(ik.getDependJoint(2), nullptr);
}

TEST_F(IKTest, TheModelsPassBendsTheLegToTheTarget) {
    struct Case {
        const char* what;
        KzVector3 target;
        bool reverse;
        KzVector3 knee, ankle;
        u32 status;
    };
    const Case cases[] = {
        {"bends forward", {0, 4, 0, 0}, false, {0, 7, 2.6458f, 0}, {0, 4, 0, 0}, 0},
        {"bends back", {0, 4, 0, 0}, true, {0, 7, -2.6458f, 0}, {0, 4, 0, 0}, 0},
        {"out of reach: straight", {0, 0, 6, 0}, false, {0, 6.5700f, 2.0580f, 0}, {0, 3.1401f, 4.1160f, 0},
         uCnsIK::STATUS_OUT_OF_REACH},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        chain(3, c.target);
        ik.mJointInfo[1].mReverse = c.reverse;
        pass();
        ikNear(at(0), KzVector3(0, 10, 0, 0), "hip stays");
        ikNear(at(1), c.knee, "knee");
        ikNear(at(2), c.ankle, "ankle");
        EXPECT_EQ(ik.getStatus(), c.status);
    }
    // The default target is where the effector already is: the leg stays.
    TearDown();
    SetUp();
    chain(3, KzVector3(0, 0, 0, 0));
    ik.mManipulateEffectorPos = false;
    unit.mJoint[1].mQuat = KzVector3(0.2588190f, 0, 0, 0.9659258f);  // a 30 degree knee
    pass();
    const KzVector3 knee = at(1), ankle = at(2);
    ik.setEnable(false);
    pass();
    ikNear(knee, at(1), "knee kept");
    ikNear(ankle, at(2), "ankle kept");
}

TEST_F(IKTest, AChainWithoutATriangleKeepsItsPoseAndWritesNothing) {
    // The target on the root, a target on the line of the root's Z axis (no
    // pole side), and equal blend distances of the four-joint solve.
    struct Case {
        const char* what;
        u32 joints;
        KzVector3 target;
        bool automaticPole;
        bool equalBlendDistances;
    };
    const Case cases[] = {{"target on the root", 3, {0, 10, 0, 0}, false, false},
                          {"pole normal zero", 3, {5, 10, 0, 0}, true, false},
                          {"equal blend distances", 4, {0, 4, 1, 0}, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        chain(c.joints, c.target);
        ik.mManipulateUpVector = !c.automaticPole;
        ik.mUpVectorPos = KzVector3(0, 6, 10, 0);
        unit.mJoint[3].mQuat = KzVector3(0.2588190f, 0, 0, 0.9659258f);
        if (c.equalBlendDistances) ik.m3BoneDistMin = ik.m3BoneDistMax = 50.0f;
        // A first frame that does solve, so that stale matrices exist.
        const KzVector3 goal = ik.mEffectorPos;
        ik.mEffectorPos = KzVector3(0, 4, 0, 0);
        pass();
        ik.mEffectorPos = goal;
        pass();
        std::vector<KzMatrix> solved;
        for (u32 i = 0; i < 4; ++i) solved.push_back(unit.mJoint[i].mWmat);
        ik.setEnable(false);
        pass();
        for (u32 i = 0; i < 4; ++i) EXPECT_TRUE(cnstest::near(unit.mJoint[i].mWmat, solved[i])) << i;
        EXPECT_EQ(ik.getStatus(), 0u);
        for (u32 r = 0; r < 4; ++r)
            for (u32 k = 0; k < 4; ++k) ASSERT_TRUE(std::isfinite(unit.mJoint[2].mWmat.m[r][k]));
    }
}

TEST_F(IKTest, AFourJointChainReachesTheTargetWithBonesAtLength) {
    chain(4, KzVector3(0, 2, 3, 0));
    pass();
    ikNear(at(3), KzVector3(0, 2, 3, 0), "toe on the target", 2e-3f);
    EXPECT_NEAR((at(1) - at(0)).length(), 4.0f, 1e-3f);
    EXPECT_NEAR((at(2) - at(1)).length(), 4.0f, 1e-3f);
    EXPECT_NEAR((at(3) - at(2)).length(), 1.0f, 1e-3f);
    EXPECT_EQ(ik.getStatus(), 0u);
    // With the defaults and the effector far off (r 1) the root angle is the
    // mean of the two candidate angles.
    EXPECT_NEAR(ik.m3BoneHalfLength, 4.5f, 1e-5f);
}

TEST(IKLimits, LimitJointClampsToItsArcAndRemembersTheEndItLeftBy) {
    uCnsIK ik;
    const KzMatrix frame = KzMatrix::identity();
    auto pointing = [](f32 degrees) {
        KzMatrix m = KzMatrix::identity();
        m.setAimXZ(KzVector3(std::cos(degrees * 0.017453292f), std::sin(degrees * 0.017453292f), 0, 0),
                   KzVector3(0, 0, 1, 0), KzVector3(0, 0, 0, 1));
        return m;
    };
    auto angle = [](const KzMatrix& m) { return std::atan2(m.m[0][1], m.m[0][0]) * 57.29578f; };
    // A full arc never clamps and never touches the memory.
    KzVector3 memory(0, 0, 0, 0);
    KzMatrix m = pointing(170);
    EXPECT_FALSE(ik.limitJoint(m, frame, -180, 180, &memory));
    EXPECT_EQ(memory.x, 0.0f);
    EXPECT_NEAR(angle(m), 170.0f, 1e-3f);
    // An arc of one direction always snaps to it.
    m = pointing(100);
    EXPECT_TRUE(ik.limitJoint(m, frame, 30, 30, nullptr));
    EXPECT_NEAR(angle(m), 30.0f, 1e-3f);
    // [-45, 45]: leaving past the start and swinging round past the far side
    // stays at the start while the memory holds it.
    memory = KzVector3(0, 0, 0, 0);
    m = pointing(-30);
    EXPECT_FALSE(ik.limitJoint(m, frame, -45, 45, &memory));
    m = pointing(-100);
    EXPECT_TRUE(ik.limitJoint(m, frame, -45, 45, &memory));
    EXPECT_NEAR(angle(m), -45.0f, 1e-3f);
    m = pointing(120);  // nearer the end, but it left by the start
    EXPECT_TRUE(ik.limitJoint(m, frame, -45, 45, &memory));
    EXPECT_NEAR(angle(m), -45.0f, 1e-3f);
    m = pointing(120);
    EXPECT_TRUE(ik.limitJoint(m, frame, -45, 45, nullptr));
    EXPECT_NEAR(angle(m), 45.0f, 1e-3f) << "without memory the nearer end";
    // A joint along the frame's Z axis has no in-plane direction: untouched.
    m = KzMatrix::identity();
    m.setAimXZ(KzVector3(0, 0, 1, 0), KzVector3(0, 1, 0, 0), KzVector3(0, 0, 0, 1));
    const KzMatrix before = m;
    ik.mDegenerate = false;
    EXPECT_FALSE(ik.limitJoint(m, frame, -10, 10, nullptr));
    EXPECT_TRUE(ik.mDegenerate);
    EXPECT_TRUE(cnstest::near(m, before, 0.0f));
}

// A flat ground at height 0 (normal tilted for the fit test), for the probe.
KzVector3 gIkTestNormal(0, 1, 0, 0);
bool ikTestCast(const KzVector3& from, const KzVector3& to, const sCollision::Param&, const sCollision::TriangleInfo*,
                sCollision::TriangleInfo* hit) {
    if (!(from.y >= 0.0f && to.y <= 0.0f)) return false;
    hit->mPosition = KzVector3(from.x, 0.0f, from.z, 0.0f);
    hit->mNormal = gIkTestNormal;
    return true;
}
const nCnsGround::Queries kIkTestQueries{&ikTestCast, nullptr, nullptr};

TEST(IKGround, TheProbeLiftsATargetOntoTheGroundWithinHeelHeight) {
    uCnsIK ik;
    KzVector3 target(1, 5, 2, 0);
    // Without a collision system there is no ground (the level is far below).
    nCnsGround::install(&kIkTestQueries);
    EXPECT_EQ(ik.checkGround(target, ik.mHitInfo), 0u);
    EXPECT_EQ(target.y, 5.0f);
    sCollision* col = new sCollision;
    struct Case {
        f32 height;
        u32 result;
        f32 after;
    };
    const Case cases[] = {{5, 1, 10}, {15, 2, 15}, {25, 0, 25}};
    for (const Case& c : cases) {
        target = KzVector3(1, c.height, 2, 0);
        EXPECT_EQ(ik.checkGround(target, ik.mHitInfo), c.result) << c.height;
        EXPECT_EQ(target.y, c.after) << c.height;
    }
    delete col;
    nCnsGround::install(nullptr);
}

TEST(IKGround, TheEffectorFitTurnsByTheShareOfHeelHeightLeft) {
    uCnsIK ik;
    uModel::Joint joint;
    joint.mWmat = KzMatrix::identity();
    ik.mUseScale = false;
    ik.mStatus = uCnsIK::STATUS_NEAR_GROUND;
    ik.mHeelHeight = 20.0f;
    ik.mGroundDistance = 5.0f;
    const f32 a = 0.4f;  // the ground's tilt about z
    ik.mGroundNormal = KzVector3(-std::sin(a), std::cos(a), 0, 0);
    ik.solveEffector(&joint, nullptr, ik.mJointInfo[2]);
    EXPECT_TRUE(ik.getStatus() & uCnsIK::STATUS_FIT_BLENDED);
    // Y (the fit axis) turned three quarters of the way to the normal.
    const f32 turned = std::atan2(-joint.mWmat.m[1][0], joint.mWmat.m[1][1]);
    EXPECT_NEAR(turned, 0.75f * a, 2e-3f);
    // A heel height of 0.05 fits all or nothing, by the on-ground bit.
    for (u32 status : {u32{uCnsIK::STATUS_NEAR_GROUND}, u32{uCnsIK::STATUS_NEAR_GROUND | uCnsIK::STATUS_ON_GROUND}}) {
        joint.mWmat = KzMatrix::identity();
        ik.mStatus = status;
        ik.mHeelHeight = 0.05f;
        ik.solveEffector(&joint, nullptr, ik.mJointInfo[2]);
        const f32 t = std::atan2(-joint.mWmat.m[1][0], joint.mWmat.m[1][1]);
        EXPECT_NEAR(t, (status & uCnsIK::STATUS_ON_GROUND) ? a : 0.0f, 1e-4f);
        EXPECT_FALSE(ik.getStatus() & uCnsIK::STATUS_FIT_BLENDED);
    }
}

}  // namespace
