#include "engine/unit/uCoord.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/KzPropertyList.h"

namespace {

void expectRow(const KzMatrix& m, int r, f32 x, f32 y, f32 z) {
    EXPECT_NEAR(m.m[r][0], x, 1e-5f) << "row " << r;
    EXPECT_NEAR(m.m[r][1], y, 1e-5f) << "row " << r;
    EXPECT_NEAR(m.m[r][2], z, 1e-5f) << "row " << r;
}

// A parent turned 90 degrees about Y, scaled by 2 and placed at (10, 0, 0).
struct ParentFixture : ::testing::Test {
    void SetUp() override {
        parent.setAngle({0.0f, 1.5707963f, 0.0f});
        parent.mScale = {2.0f, 2.0f, 2.0f};
        parent.mPos = {10.0f, 0.0f, 0.0f};
        parent.updateLocalMatrix();
        parent.updateWorldMatrix();
        child.mPos = {1.0f, 0.0f, 0.0f};
        child.setAngle({0.3f, 0.0f, 0.0f});
        child.mScale = {3.0f, 1.0f, 1.0f};
        child.setParent(&parent, -1);
        child.updateLocalMatrix();
    }
    uCoord parent;
    uCoord child;
};

TEST(CoordTest, ScaleWithoutParentLeavesTranslation) {
    uCoord u;
    EXPECT_EQ(u.mOrder, 4);
    EXPECT_EQ(u.mParentFlags, 3);
    u.mPos = {1.0f, 2.0f, 3.0f};
    u.setAngle({0.2f, 0.4f, -0.1f});
    u.mScale = {2.0f, 1.0f, 1.0f};
    u.updateLocalMatrix();
    u.updateWorldMatrix();
    const KzMatrix& l = u.getLocalMatrix();
    const KzMatrix& w = u.getWorldMatrix();
    expectRow(w, 0, 2 * l.m[0][0], 2 * l.m[0][1], 2 * l.m[0][2]);
    expectRow(w, 1, l.m[1][0], l.m[1][1], l.m[1][2]);
    expectRow(w, 3, 1.0f, 2.0f, 3.0f);
}

TEST_F(ParentFixture, ParentFlagCases) {
    // The child's origin (1, 0, 0) under the parent: turned to (0, 0, -1),
    // scaled by 2, moved by 10 in x.
    struct Case {
        u16 flags;
        bool identityAxes;
    } cases[] = {{0, true}, {1, false}, {2, true}, {3, false}};
    for (const Case& c : cases) {
        child.mParentFlags = c.flags;
        child.updateWorldMatrix();
        const KzMatrix& w = child.getWorldMatrix();
        expectRow(w, 3, 10.0f, 0.0f, -2.0f);
        const KzMatrix full = child.getLocalMatrix() * parent.getWorldMatrix();
        for (int r = 0; r < 3; ++r) {
            const f32 s = r == 0 ? 3.0f : 1.0f;
            const f32 len = std::sqrt(full.m[r][0] * full.m[r][0] + full.m[r][1] * full.m[r][1] +
                                      full.m[r][2] * full.m[r][2]);
            SCOPED_TRACE(c.flags);
            switch (c.flags) {
                case 0: expectRow(w, r, r == 0 ? s : 0, r == 1 ? s : 0, r == 2 ? s : 0); break;
                case 1: expectRow(w, r, s * full.m[r][0] / len, s * full.m[r][1] / len, s * full.m[r][2] / len); break;
                case 2: expectRow(w, r, r == 0 ? s * len : 0, r == 1 ? s * len : 0, r == 2 ? s * len : 0); break;
                default: expectRow(w, r, s * full.m[r][0], s * full.m[r][1], s * full.m[r][2]); break;
            }
        }
    }
}

TEST_F(ParentFixture, ParentOnItsWayOutIsDropped) {
    for (u32 state : {cUnit::STATE_KILL, cUnit::STATE_DYING}) {
        child.setParent(&parent, -1);
        parent.setState(state);
        child.updateWorldMatrix();
        EXPECT_EQ(child.mpParent, nullptr);
        expectRow(child.getWorldMatrix(), 3, 1.0f, 0.0f, 0.0f);
    }
}

TEST_F(ParentFixture, ShiftPositionMovesWorldNotLocalOfAChild) {
    child.updateWorldMatrix();
    const KzVector3 offset{5.0f, -1.0f, 2.0f};
    child.shiftPosition(&offset, 0);
    expectRow(child.getWorldMatrix(), 3, 15.0f, -1.0f, 0.0f);
    EXPECT_FLOAT_EQ(child.mPos.x, 1.0f);
    parent.shiftPosition(&offset, 0);
    EXPECT_FLOAT_EQ(parent.mPos.x, 15.0f);
    EXPECT_FLOAT_EQ(parent.getWorldPos().x, 15.0f);
}

TEST(CoordTest, AnglesRoundTripInEveryOrder) {
    const KzVector3 angles[] = {{0.3f, -0.7f, 1.2f}, {-2.5f, 0.4f, 0.1f}, {1.0f, 1.2f, -3.0f}, {0.0f, 0.0f, 0.0f}};
    for (u16 order = 0; order < 6; ++order) {
        for (const KzVector3& a : angles) {
            uCoord u;
            u.mOrder = order;
            u.setAngle(a);
            EXPECT_GE(u.mQuat.w, 0.0f);
            const KzMatrix before = quaternionToMatrix(u.mQuat);
            KzMatrix built;
            built.setRotation(order, a);
            for (int r = 0; r < 3; ++r) expectRow(before, r, built.m[r][0], built.m[r][1], built.m[r][2]);
            u.setAngle(u.getAngle());
            const KzMatrix after = quaternionToMatrix(u.mQuat);
            SCOPED_TRACE(order);
            for (int r = 0; r < 3; ++r) expectRow(after, r, before.m[r][0], before.m[r][1], before.m[r][2]);
        }
    }
    uCoord unknown;
    unknown.mOrder = 6;
    unknown.setAngle({1.0f, 1.0f, 1.0f});
    EXPECT_FLOAT_EQ(unknown.mQuat.w, 1.0f);
    unknown.mQuat = {0.5f, 0.5f, 0.5f, 0.5f};
    EXPECT_FLOAT_EQ(unknown.getAngle().x, 0.0f);
}

TEST(CoordTest, AngleYAndReflectedAngle) {
    uCoord u;
    u.setAngle({0.2f, 0.5f, 0.1f});
    u.setAngleY(-1.0f);
    EXPECT_NEAR(u.getAngle().x, 0.2f, 1e-5f);
    EXPECT_NEAR(u.getAngle().y, -1.0f, 1e-5f);
    KzPropertyList list;
    u.createProperty(&list);
    f32 v[4] = {0.0f, 0.7f, 0.0f, 0.0f};
    list.findByName("mAngle")->setFromVector4(v);
    EXPECT_NEAR(u.getAngle().y, 0.7f, 1e-5f);
    EXPECT_TRUE(list.findByName("mAngle")->mAttr & KzProperty::ATTR_NOSAVE);
    EXPECT_TRUE(list.findByName("mpParent")->mAttr & KzProperty::ATTR_REFERENCE);
    list.findByName("mOrder")->setU32(2);
    EXPECT_EQ(u.mOrder, 2);
}

}  // namespace
