// The look-at, matrix and scale-normalise constraints.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/constraint/CnsMath.h"
#include "engine/constraint/uCnsLookAt.h"
#include "engine/constraint/uCnsMatrix.h"
#include "tests/engine/constraint/CnsTestSupport.h"

namespace {

using cnstest::near;
using cnstest::rowIs;

TEST(CnsLookAt, AimsTheChosenAxisAndKeepsPositionAndScale) {
    cnstest::SmallModel m;
    uCnsLookAt unit;
    unit.setModel(&m.unit);
    unit.setJoint(11);
    EXPECT_EQ(unit.mpParentJnt, &m.joint(11));
    unit.mTargetPos = KzVector3(10, 0, 0);
    KzMatrix& j = m.joint(11).mWmat;
    j = KzMatrix::identity();
    unit.solve(&m.joint(11), &m.unit);
    EXPECT_TRUE(rowIs(j, 2, 1, 0, 0));
    EXPECT_TRUE(rowIs(j, 1, 0, 1, 0));
    EXPECT_TRUE(rowIs(j, 0, 0, 0, -1));

    // -Z aimed: row 2 points away from the target; a scale of 3 is kept.
    unit.setDir(5);
    j = cnstest::translated(cnstest::scaled(KzMatrix::identity(), 3, 3, 3), 0, 0, 0);
    unit.solve(&m.joint(11), &m.unit);
    EXPECT_TRUE(rowIs(j, 2, -3, 0, 0));
    for (u32 r = 0; r < 3; ++r) EXPECT_NEAR(cnstest::rowLength(j, r), 3.0f, 1e-5f) << r;

    // A target straight along the up axis changes nothing.
    unit.setDir(2);
    unit.mTargetPos = KzVector3(0, 10, 0);
    j = cnstest::translated(KzMatrix::identity(), 0, 0, 0);
    const KzMatrix before = j;
    unit.solve(&m.joint(11), &m.unit);
    EXPECT_EQ(std::memcmp(&before, &j, sizeof(j)), 0);
}

TEST(CnsLookAt, AxisCodesFollowTheSettersAndOneAxisForBothAimsNothing) {
    cnstest::SmallModel m;
    uCnsLookAt unit;
    EXPECT_EQ(unit.mAxisCode, 0x142u);
    unit.setDir(7);
    EXPECT_EQ(unit.mDir, 7);
    EXPECT_EQ(unit.mAxisCode, 0x142u);
    unit.setDir(0);
    unit.setUp(5);
    EXPECT_EQ(unit.mAxisCode, 0x21Cu);

    // Direction and up on the same axis (either sign): the joint keeps its
    // animated matrix instead of rows multiplied by their own lengths.
    unit.mTargetPos = KzVector3(3, 5, 7);
    for (u32 up : {1u, 4u}) {
        unit.setDir(1);
        unit.setUp(up);
        m.joint(11).mWmat = cnstest::scaled(cnstest::rotation(0, 0.3f, 0.2f, 0.1f), 2, 2, 2);
        const KzMatrix before = m.joint(11).mWmat;
        unit.solve(&m.joint(11), &m.unit);
        EXPECT_EQ(std::memcmp(&before, &m.joint(11).mWmat, sizeof(before)), 0) << up;
    }
}

TEST(CnsLookAt, ResourcesTargetModelsAndShifts) {
    cnstest::SmallModel m, target;
    rCnsLookAt* res = new rCnsLookAt;
    res->mData.dir = 0;
    res->mData.up = 2;
    res->mData.jointNo = 12;
    res->mData.targetJointNo = 255;
    res->mData.targetPos[2] = 0.0f;
    res->mData.targetPos[0] = 4.0f;
    res->mPri = 5;
    uCnsLookAt unit;
    unit.setModel(&m.unit);
    unit.applyResource(res);
    res->release();
    EXPECT_EQ(unit.mPri, 5u);
    EXPECT_EQ(unit.mpParentJnt, &m.joint(12));
    EXPECT_EQ(unit.mAxisCode, 0x214u);

    // Target joint 255: an offset from the target model's position, not rotated.
    *target.unit.getJointMatrix(-1) = cnstest::translated(cnstest::rotation(0, 0, 1.5707964f, 0), 0, 0, -4);
    unit.setTargetModel(&target.unit);
    m.joint(12).mWmat = KzMatrix::identity();
    unit.solve(&m.joint(12), &m.unit);
    EXPECT_NEAR(unit.mSolvedTargetPos.x, 4.0f, 1e-6f);
    EXPECT_NEAR(unit.mSolvedTargetPos.z, -4.0f, 1e-6f);
    const KzVector3 w = unit.getTargetWPos();  // the getter rotates
    EXPECT_NEAR(w.z, -8.0f, 1e-5f);
    // +X aimed at (4, 0, -4), +Z up kept as close as it can be.
    const f32 h = 0.70710677f;
    EXPECT_TRUE(rowIs(m.joint(12).mWmat, 0, h, 0, -h));
    EXPECT_GT(m.joint(12).mWmat.m[2][2], 0.0f);

    KzVector3 shift(1, 1, 1);
    unit.shiftPosition(&shift, 0);
    EXPECT_FLOAT_EQ(unit.mTargetPos.x, 4.0f);
    target.unit.setState(cUnit::STATE_DYING);
    unit.move();
    EXPECT_EQ(unit.getTargetModel(), nullptr);
    unit.shiftPosition(&shift, 0);
    EXPECT_FLOAT_EQ(unit.mTargetPos.x, 5.0f);
    // An unmapped joint number is refused.
    unit.setJoint(50);
    EXPECT_EQ(unit.mJointNo, 12);
}

TEST(CnsMatrix, WritesOrBlendsInTheParentsSpace) {
    cnstest::SmallModel m;
    uCnsMatrix unit;
    unit.setModel(&m.unit);
    unit.setJoint(12);
    EXPECT_EQ(unit.mpParentJnt, &m.joint(12));
    unit.mMat = cnstest::translated(cnstest::rotation(0, 0.4f, 0.5f, 0.6f), 1, 2, 3);
    unit.mBlendWeight = 1.5f;
    m.joint(12).mWmat = KzMatrix::identity();
    unit.solve(&m.joint(12), &m.unit);
    EXPECT_EQ(std::memcmp(&unit.mMat, &m.joint(12).mWmat, sizeof(KzMatrix)), 0);

    // mMat equal to the joint's matrix: any weight leaves it.
    m.joint(11).mWmat = cnstest::translated(KzMatrix::identity(), 10, 0, 0);
    const KzMatrix current = cnstest::translated(cnstest::rotation(2, 0.3f, 0.0f, 0.2f), 12, 1, 0);
    m.joint(12).mWmat = current;
    unit.mMat = current;
    unit.mBlendWeight = 0.5f;
    unit.solve(&m.joint(12), &m.unit);
    EXPECT_TRUE(near(m.joint(12).mWmat, current, 1e-5f));

    KzVector3 shift(5, 0, 0);
    unit.shiftPosition(&shift, 0);
    EXPECT_FLOAT_EQ(unit.mMat.m[3][0], 17.0f);
    EXPECT_FLOAT_EQ(unit.mMat.m[0][0], current.m[0][0]);
}

TEST(CnsScaleNormalize, MakesUnitRowsWhateverTheWeight) {
    cnstest::SmallModel m;
    uCnsScaleNormalize unit;
    unit.setModel(&m.unit);
    unit.setJoint(13);
    EXPECT_EQ(unit.mpParentJnt, &m.joint(13));
    unit.setJoint(99);
    EXPECT_EQ(unit.mJointNo, 13u);
    const KzMatrix rot = cnstest::translated(cnstest::rotation(0, 0.3f, 0.4f, 0.5f), 4, 5, 6);
    unit.mBlendWeight = 0.0f;
    m.joint(13).mWmat = cnstest::scaled(rot, 2, 3, 4);
    unit.solve(&m.joint(13), &m.unit);
    EXPECT_TRUE(near(m.joint(13).mWmat, rot));

    // A zero row stays zero rather than dividing by nothing.
    m.joint(13).mWmat = cnstest::scaled(rot, 0, 3, 4);
    unit.solve(&m.joint(13), &m.unit);
    EXPECT_TRUE(rowIs(m.joint(13).mWmat, 0, 0, 0, 0));
    EXPECT_TRUE(rowIs(m.joint(13).mWmat, 1, rot.m[1][0], rot.m[1][1], rot.m[1][2]));

    unit.mEnable = false;
    const KzMatrix off = cnstest::scaled(rot, 2, 3, 4);
    m.joint(13).mWmat = off;
    unit.solve(&m.joint(13), &m.unit);
    EXPECT_EQ(std::memcmp(&off, &m.joint(13).mWmat, sizeof(off)), 0);
}

}  // namespace

namespace {

TEST(CnsMath, InversesOfAffineProjectiveAndSingularMatrices) {
    const KzMatrix affine = cnstest::translated(cnstest::scaled(cnstest::rotation(3, 0.4f, -0.7f, 1.1f), 2, 3, 0.5f),
                                                4, -5, 6);
    KzMatrix projective = affine;
    projective.m[0][3] = 0.25f;
    projective.m[2][3] = -0.5f;
    for (const KzMatrix& m : {affine, projective})
        EXPECT_TRUE(cnstest::near(nCnsMath::mul(m, nCnsMath::inverse(m)), KzMatrix::identity(), 1e-5f));
    // A zero scale has no inverse: the identity stands in.
    const KzMatrix flat = cnstest::scaled(affine, 1, 0, 1);
    EXPECT_TRUE(cnstest::near(nCnsMath::inverse(flat), KzMatrix::identity(), 0.0f));
    KzMatrix flatProjective = projective;
    for (u32 c = 0; c < 4; ++c) flatProjective.m[1][c] = 0.0f;
    EXPECT_TRUE(cnstest::near(nCnsMath::inverse(flatProjective), KzMatrix::identity(), 0.0f));
}

}  // namespace
