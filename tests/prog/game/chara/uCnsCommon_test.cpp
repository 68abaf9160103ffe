// The hand-set joint units: weights and switches, the model-axis turns and
// shifts, the six rotation orders, scaling and hanging on another model.
#include "prog/game/chara/uCnsCommon.h"

#include <gtest/gtest.h>

#include "tests/prog/game/chara/JointFixture.h"

namespace joint_test {
namespace {

constexpr f32 kCommonHalfPi = 1.5707964f;

KzMatrix placed(f32 x, f32 y, f32 z) {
    KzMatrix m = KzMatrix::identity();
    m.m[3][0] = x, m.m[3][1] = y, m.m[3][2] = z;
    return m;
}

template <class U>
void link(U& unit, JointModel& m, u32 jointNo) {
    unit.mJointNo = jointNo;
    unit.setModel(&m.unit);
}

TEST(CommonUnits, DisabledOrWeightlessUnitsLeaveTheJoint) {
    JointModel m;
    uCnsScale scale;
    scale.mScale = 3.0f;
    uCnsGlobalOffset offset;
    offset.mOffset = KzVector3(1, 2, 3);
    uCnsGlobalRotX rot;
    rot.mRotate = 1.0f;
    uCnsModelOffset model;
    model.mRotate = KzVector3(1, 0, 0);
    uConstraint* units[] = {&scale, &offset, &rot, &model};
    link(scale, m, 11);
    link(offset, m, 11);
    link(rot, m, 11);
    link(model, m, 11);
    for (uConstraint* u : units) {
        for (int mode = 0; mode < 2; ++mode) {
            u->mEnable = mode == 1;
            u->mBlendWeight = mode == 1 ? 0.0f : 1.0f;
            m.joint(11).mWmat = placed(1, 2, 3);
            u->solve(&m.joint(11), &m.unit);
            EXPECT_TRUE(matrixNear(m.joint(11).mWmat, placed(1, 2, 3))) << u->getDTI()->getName() << mode;
        }
    }
}

TEST(CommonUnits, ScaleOffsetAndTurnFollowTheWeight) {
    JointModel m;
    uCnsScale scale;
    link(scale, m, 11);
    ASSERT_TRUE(scale.isAttached());
    scale.mScale = 2.0f;
    scale.mBlendWeight = 0.5f;
    m.joint(11).mWmat = placed(4, 5, 6);
    m.solve(11);
    KzMatrix expected = placed(4, 5, 6);
    for (u32 r = 0; r < 3; ++r) expected.m[r][r] = 1.5f;
    EXPECT_TRUE(matrixNear(m.joint(11).mWmat, expected));
    scale.onModelDetached();

    // The model's axes: turned 90 degrees about Y, its X axis is world -Z.
    m.unit.setWorld(axisTurn(1, kCommonHalfPi));
    uCnsGlobalOffset offset;
    link(offset, m, 12);
    offset.mOffset = KzVector3(8, 0, 0);
    for (f32 w : {0.25f, 1.5f}) {
        offset.mBlendWeight = w;
        m.joint(12).mWmat = KzMatrix::identity();
        m.solve(12);
        EXPECT_TRUE(rowIs(m.joint(12).mWmat, 3, 0.0f, 0.0f, w < 1.0f ? -2.0f : -8.0f)) << w;
    }

    uCnsGlobalRotY rotY;
    rotY.setup(&m.unit, 13);
    rotY.onModelAttached();
    rotY.setAngle(1.0f);
    rotY.mBlendWeight = 0.5f;
    m.joint(13).mWmat = placed(1, 1, 1);
    m.solve(13);
    KzMatrix half = axisTurn(1, 0.5f);
    half.m[3][0] = half.m[3][1] = half.m[3][2] = 1.0f;
    EXPECT_TRUE(matrixNear(m.joint(13).mWmat, half));
}

TEST(CommonUnits, ModelOffsetAppliesTheNamedAxisOrder) {
    JointModel m;
    uCnsModelOffset unit;
    link(unit, m, 11);
    const KzVector3 angles(0.4f, -0.7f, 1.1f);
    const u32 orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    const f32 a[3] = {angles.x, angles.y, angles.z};
    KzMatrix results[6];
    for (s32 order = 0; order < 6; ++order) {
        unit.mRotate = angles;
        unit.mOffset = KzVector3(1, 2, 3);
        unit.setRotOrder(order);
        m.joint(11).mWmat = KzMatrix::identity();
        m.solve(11);
        const u32* o = orders[order];
        KzMatrix expected = axisTurn(o[0], a[o[0]]) * axisTurn(o[1], a[o[1]]) * axisTurn(o[2], a[o[2]]);
        expected.m[3][0] = 1, expected.m[3][1] = 2, expected.m[3][2] = 3;
        EXPECT_TRUE(matrixNear(m.joint(11).mWmat, expected, 1e-4f)) << order;
        results[order] = m.joint(11).mWmat;
    }
    unit.mRotate = KzVector3(kCommonHalfPi, kCommonHalfPi, 0.0f);
    for (s32 order : {0, 2}) {
        unit.setRotOrder(order);
        m.joint(11).mWmat = KzMatrix::identity();
        m.solve(11);
        results[order] = m.joint(11).mWmat;
    }
    EXPECT_FALSE(matrixNear(results[0], results[2], 1e-3f));

    // Half weight: half the turn about one axis and half the offset.
    unit.setRotOrder(0);
    unit.mRotate = KzVector3(0.0f, 1.0f, 0.0f);
    unit.mBlendWeight = 0.5f;
    m.joint(11).mWmat = KzMatrix::identity();
    m.solve(11);
    KzMatrix half = axisTurn(1, 0.5f);
    half.m[3][0] = 0.5f, half.m[3][1] = 1.0f, half.m[3][2] = 1.5f;
    EXPECT_TRUE(matrixNear(m.joint(11).mWmat, half, 1e-5f));
}

TEST(CommonUnits, AttachModelHangsOnTheTargetJointAndBlendsTheWay) {
    JointModel m;
    JointModel target;
    target.joint(12).mWmat = axisTurn(1, kCommonHalfPi);
    target.joint(12).mWmat.m[3][0] = 10.0f;
    uCnsAttachModel unit;
    unit.setup(&m.unit, 11, &target.unit, 12, KzVector3(0, 0, 2), KzVector3(0, 0, 0));
    unit.onModelAttached();
    m.solve(11);
    // The offset in the target joint's frame: its Z axis is world X.
    KzMatrix full = target.joint(12).mWmat;
    full.m[3][0] = 12.0f;
    EXPECT_TRUE(matrixNear(m.joint(11).mWmat, full));

    unit.mBlendWeight = 0.5f;
    m.joint(11).mWmat = KzMatrix::identity();
    m.solve(11);
    KzMatrix half = axisTurn(1, kCommonHalfPi * 0.5f);
    half.m[3][0] = 6.0f;
    EXPECT_TRUE(matrixNear(m.joint(11).mWmat, half, 1e-5f));

    unit.mTargetJointNo = 40;  // the target has no such joint
    m.joint(11).mWmat = placed(3, 3, 3);
    m.solve(11);
    EXPECT_TRUE(matrixNear(m.joint(11).mWmat, placed(3, 3, 3)));
}

}  // namespace
}  // namespace joint_test
