// Look-at controllers: the turn step, sharing a turn over the joints, the
// residue rule, blends back to rest, the search range, set-up limits, and
// the single-joint controller's dead zones, snap flag and easing back.
#include "prog/game/chara/cNeckControl.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/KzPropertyList.h"
#include "tests/prog/game/chara/JointFixture.h"

namespace joint_test {
namespace {

using Info = cNeckControl::NeckControlInfo;
constexpr f32 kNeckDeg = 0.017453292f;

struct NeckRig {
    NeckRig() {
        const Info infos[3] = {Info(true, 13, 0.5f, 0.5f, 0.5f, 0.5f, 0.3f), Info(true, 12, 0.3f, 0.3f, 0.3f, 0.3f, 0.5f),
                               Info(true, 11, 0.2f, 0.2f, 0.2f, 0.2f, 1.0f)};
        neck.setup(&m.unit, infos, 3, KzVector3(0, 0, 0), 1.0f);
    }
    // One frame: the controller's update, then the joint update along the
    // chain 11 -> 12 -> 13 (each joint starts from its parent's pose).
    void frame(f32 seconds = 1.0f / 30.0f) {
        neck.update(seconds);
        m.joint(11).mWmat = KzMatrix::identity();
        neck.applyJoint(&m.joint(11));
        m.joint(12).mWmat = m.joint(11).mWmat;
        neck.applyJoint(&m.joint(12));
        m.joint(13).mWmat = m.joint(12).mWmat;
        neck.applyJoint(&m.joint(13));
    }
    JointModel m;
    cNeckControl neck;
};

TEST(NeckControl, TurnIsSharedOutAsTheJointsAreReleased) {
    NeckRig rig;
    rig.neck.distribute(0.6f, 0.0f);
    EXPECT_NEAR(rig.neck.getJointHorizontal(0), 0.366667f, 1e-5f);
    EXPECT_NEAR(rig.neck.getJointHorizontal(1), 0.185714f, 1e-5f);
    EXPECT_NEAR(rig.neck.getJointHorizontal(2), 0.047619f, 1e-5f);
    rig.neck.distribute(1.0f, 0.0f);
    EXPECT_NEAR(rig.neck.getJointHorizontal(0), 0.5f, 1e-6f);
    EXPECT_NEAR(rig.neck.getJointHorizontal(1), 0.3f, 1e-6f);
    EXPECT_NEAR(rig.neck.getJointHorizontal(2), 0.2f, 1e-6f);
    // Negative angles use the right limits, vertical ones the down and up limits.
    rig.neck.distribute(-0.6f, 0.6f);
    EXPECT_NEAR(rig.neck.getJointHorizontal(0), -0.366667f, 1e-5f);
    EXPECT_NEAR(rig.neck.getJointVertical(2), 0.047619f, 1e-5f);
}

TEST(NeckControl, PropertiesListEachJointsShareAfterTheTotals) {
    NeckRig rig;
    rig.neck.distribute(0.6f, -0.6f);
    KzPropertyList list;
    rig.neck.createProperty(&list);
    const char* const horizontalTotal = "\x90\x85\x95\xBD\x8D\x87\x8C\x76\x8A\x70\x93\x78";  // 水平合計角度
    const char* const horizontalJoint = "\x90\x85\x95\xBD\x8C\xC2\x95\xCA\x8A\x70\x93\x78";  // 水平個別角度
    const char* const verticalTotal = "\x90\x82\x92\xBC\x8D\x87\x8C\x76\x8A\x70\x93\x78";  // 垂直合計角度
    const char* const verticalJoint = "\x90\x82\x92\xBC\x8C\xC2\x95\xCA\x8A\x70\x93\x78";  // 垂直個別角度
    // The three per-joint entries of each axis follow that axis's total, read-only, in joint order.
    for (const auto& axis : {std::make_pair(horizontalTotal, horizontalJoint), std::make_pair(verticalTotal, verticalJoint)}) {
        KzProperty* p = list.findByName(axis.first);
        ASSERT_NE(p, nullptr);
        for (u32 k = 0; k < 3; ++k) {
            p = p->mpNext;
            ASSERT_NE(p, nullptr);
            EXPECT_STREQ(p->mName, axis.second) << k;
            EXPECT_TRUE(p->mAttr & KzProperty::ATTR_READONLY);
            const f32 expect = axis.second == horizontalJoint ? rig.neck.getJointHorizontal(k) : rig.neck.getJointVertical(k);
            EXPECT_NE(expect, 0.0f);
            EXPECT_EQ(p->getF32(), expect) << k;
        }
    }
}

TEST(NeckControl, SmallResidueIsSharedOnlyVertically) {
    JointModel m;
    // One joint whose ratio releases half its limit: 0.01 rad beyond it remains.
    const Info one(true, 13, 0.2f, 0.2f, 0.2f, 0.2f, 0.5f);
    cNeckControl neck;
    neck.setup(&m.unit, &one, 1, KzVector3(0, 0, 0), 1.0f);
    neck.distribute(0.11f, 0.11f);
    EXPECT_NEAR(neck.getJointHorizontal(0), 0.1f, 1e-6f);
    EXPECT_NEAR(neck.getJointVertical(0), 0.11f, 1e-6f);
}

TEST(NeckControl, TurnStepFollowsSpeedAndSmallTurn) {
    NeckRig rig;
    rig.neck.setTurnSpeed(0.1f, 0.02f);
    struct {
        f32 diff, step;
    } cases[] = {{0.01f, 0.0f}, {0.05f, 0.05f}, {-0.05f, 0.05f}, {0.5f, 0.1f}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(rig.neck.turnStep(c.diff), c.step) << c.diff;
    rig.m.unit.mDeltaTime = 2.0f;
    EXPECT_FLOAT_EQ(rig.neck.turnStep(0.05f), 0.05f);  // never more than the difference
    EXPECT_FLOAT_EQ(rig.neck.turnStep(0.5f), 0.2f);
}

TEST(NeckControl, FollowsAPointWithinRangeAndReturnsWithoutOne) {
    NeckRig rig;
    rig.neck.setTurnSpeed(0.1f, 0.001f);
    rig.neck.setSearchAngles(1.0f, 1.0f, 3.0f, 3.0f);
    rig.neck.setTargetPosition(KzVector3(100.0f, 0.0f, 100.0f), -1.0f);  // 45 degrees to the left
    rig.frame();
    EXPECT_NEAR(rig.neck.getHorizontal(), 0.1f, 1e-6f);
    for (int i = 0; i < 20; ++i) rig.frame();
    EXPECT_NEAR(rig.neck.getHorizontal(), 45 * kNeckDeg, 1e-4f);
    // The joints are turned by their shares; the head, last in the chain, by all of them.
    const KzMatrix& head = rig.m.joint(13).mWmat;
    EXPECT_NEAR(std::atan2(head.m[2][0], head.m[2][2]), 45 * kNeckDeg, 1e-4f);
    const KzMatrix& first = rig.m.joint(11).mWmat;
    EXPECT_NEAR(std::atan2(first.m[2][0], first.m[2][2]), rig.neck.getJointHorizontal(2), 1e-5f);

    rig.neck.setTargetPosition(KzVector3(10000.0f, 10000.0f, 10000.0f), -1.0f);  // no point
    rig.frame();
    EXPECT_NEAR(rig.neck.getHorizontal(), 45 * kNeckDeg - 0.1f, 1e-5f);
}

TEST(NeckControl, FollowedCharacterIsLookedAtThroughTheChosenJoint) {
    NeckRig rig;
    JointModel other;
    // Only joint 12 of the other character stands 45 degrees to the left;
    // every other joint of it sits at the origin, straight below the eyes.
    other.joint(12).mWmat.m[3][0] = 100.0f;
    other.joint(12).mWmat.m[3][2] = 100.0f;
    rig.neck.setTurnSpeed(1.0f, 0.001f);
    rig.neck.setSearchAngles(1.0f, 1.0f, 3.0f, 3.0f);
    rig.neck.setTargetJoint(nullptr, 12, KzVector3(0, 0, 0));
    EXPECT_EQ(rig.neck.getMode(), cNeckControl::MODE_NONE);  // choosing the joint follows nobody yet
    EXPECT_EQ(rig.neck.getTargetBone(), 12);
    rig.neck.setTarget(&other.unit, -1.0f);
    EXPECT_EQ(rig.neck.getTargetBone(), 12);
    rig.frame();
    EXPECT_NEAR(rig.neck.getHorizontal(), 45 * kNeckDeg, 1e-4f);
}

TEST(NeckControl, SearchAnglesAtZeroOnlyEverReturnToRest) {
    NeckRig rig;
    rig.neck.setTurnSpeed(0.1f, 0.001f);
    rig.neck.setTargetPosition(KzVector3(100.0f, 0.0f, 100.0f), -1.0f);
    rig.frame();
    EXPECT_EQ(rig.neck.getHorizontal(), 0.0f);
}

TEST(NeckControl, ArmedSearchHoldsUntilItsWaitRunsOut) {
    NeckRig rig;
    rig.neck.setTurnSpeed(0.1f, 0.001f);
    rig.neck.setSearchAngles(1.0f, 1.0f, 3.0f, 3.0f);
    rig.neck.setTargetPosition(KzVector3(100.0f, 0.0f, 100.0f), -1.0f);
    for (int i = 0; i < 3; ++i) rig.frame();
    const f32 held = rig.neck.getHorizontal();
    rig.neck.setSearchAngles(1.0f, 1.0f, 0.0f, 0.0f);  // every bearing is now out of range
    rig.neck.armSearch(0.0f);
    rig.frame();  // the wait starts: nothing moves
    EXPECT_EQ(rig.neck.getHorizontal(), held);
    rig.frame();  // the wait is over: back toward rest
    EXPECT_NEAR(rig.neck.getHorizontal(), held - 0.1f, 1e-6f);
}

TEST(NeckControl, BlendEasesToRestAlongTheCosineThenFollowingResumes) {
    NeckRig rig;
    rig.neck.setTurnSpeed(0.1f, 0.001f);
    rig.neck.setSearchAngles(1.0f, 1.0f, 3.0f, 3.0f);
    rig.neck.setTargetPosition(KzVector3(100.0f, 0.0f, 100.0f), -1.0f);
    for (int i = 0; i < 5; ++i) rig.frame();
    ASSERT_NEAR(rig.neck.getHorizontal(), 0.5f, 1e-5f);
    rig.neck.setEnable(true, 0.5f);  // already on: nothing
    EXPECT_EQ(rig.neck.getInterpStep(), 0u);
    rig.neck.setTargetPosition(KzVector3(100.0f, 0.0f, 100.0f), 0.5f);
    rig.frame(0.25f);  // half way: the cosine curve is at one half
    EXPECT_NEAR(rig.neck.getHorizontal(), 0.25f, 1e-5f);
    rig.frame(0.25f);
    EXPECT_EQ(rig.neck.getHorizontal(), 0.0f);
    EXPECT_EQ(rig.neck.getInterpStep(), 0u);
    rig.frame();
    EXPECT_NEAR(rig.neck.getHorizontal(), 0.1f, 1e-6f);
}

TEST(NeckControl, SetupKeepsTheFirstEightRecords) {
    JointModel m;
    std::vector<Info> infos(10, Info(true, 13, 0.1f, 0.1f, 0.1f, 0.1f, 1.0f));
    cNeckControl neck;
    neck.setup(&m.unit, infos.data(), 10, KzVector3(0, 0, 0), 1.0f);
    EXPECT_EQ(neck.getJointCount(), 8u);
    neck.distribute(0.8f, 0.0f);
    EXPECT_NEAR(neck.getJointHorizontal(7), 0.1f, 1e-6f);
    EXPECT_EQ(m.joint(13).mpConstraint, &neck);
}

struct OneRig {
    OneRig() {
        one.mpOwner = &m.unit;
        one.mStartBone = 13;
        one.mSpeedH = one.mSpeedV = 0.5f;
        one.mMaxLeft = one.mMaxRight = one.mMaxUp = one.mMaxDown = 1.5f;
        one.mDeadZoneH = one.mDeadZoneV = 3.0f;
        one.mTargetMode = cNeckControlOne::TARGET_POINT;
        one.attach();
        one.setActive(true, 0.0f);
    }
    void lookAtDegrees(f32 deg) { one.mTargetPos = KzVector3(100.0f * std::sin(deg * kNeckDeg), 0.0f, 100.0f * std::cos(deg * kNeckDeg)); }
    JointModel m;
    cNeckControlOne one;
};

TEST(NeckControlOne, DeadZoneAndSnapFlag) {
    OneRig rig;
    EXPECT_EQ(rig.m.joint(13).mpConstraint, &rig.one);
    EXPECT_EQ(rig.one.mStatus & 0x3u, 0x3u);
    for (u32 flag : {0u, 1u}) {
        rig.one.mFlag = flag;
        rig.lookAtDegrees(2.0f);
        rig.one.update();
        EXPECT_EQ(rig.one.mAngleH, 0.0f) << flag;
        EXPECT_EQ(rig.one.mFlag, flag);
    }
    rig.one.mFlag = 1;
    rig.lookAtDegrees(5.0f);
    rig.one.update();
    EXPECT_NEAR(rig.one.mAngleH, 5 * kNeckDeg, 1e-5f);
    EXPECT_EQ(rig.one.mFlag, 0u);
    // Without the flag a large difference is taken at the turn speed.
    rig.one.mAngleH = 0.0f;
    rig.lookAtDegrees(60.0f);
    rig.one.update();
    EXPECT_NEAR(rig.one.mAngleH, 0.5f, 1e-6f);
    EXPECT_NE(rig.one.mStatus & cNeckControlOne::STATUS_TURNED, 0u);
    rig.one.applyJoint(&rig.m.joint(13));
    EXPECT_NEAR(std::atan2(rig.m.joint(13).mWmat.m[2][0], rig.m.joint(13).mWmat.m[2][2]), 0.5f, 1e-5f);
}

TEST(NeckControlOne, SecondAxisModeLooksAlongYAndTurnsAboutMinusZ) {
    OneRig rig;
    rig.one.mAxisMode = 1;
    rig.one.mFlag = 1;
    rig.one.mTargetPos = KzVector3(100.0f * std::sin(10 * kNeckDeg), 100.0f * std::cos(10 * kNeckDeg), 0.0f);
    rig.one.update();
    EXPECT_NEAR(rig.one.mAngleH, 10 * kNeckDeg, 1e-5f);
    EXPECT_NEAR(rig.one.mAngleV, 0.0f, 1e-6f);
    rig.one.applyJoint(&rig.m.joint(13));
    // The joint's Y axis now points at the target.
    EXPECT_TRUE(rowIs(rig.m.joint(13).mWmat, 1, std::sin(10 * kNeckDeg), std::cos(10 * kNeckDeg), 0.0f));
}

TEST(NeckControlOne, EasesBackWhenSwitchedOff) {
    OneRig rig;
    rig.one.mAngleH = 0.4f;
    rig.one.setActive(false, 1.0f);  // 30 frames
    for (int i = 0; i < 15; ++i) rig.one.update();
    EXPECT_NEAR(rig.one.mAngleH, 0.2f, 1e-5f);
    EXPECT_NE(rig.one.mStatus & cNeckControlOne::STATUS_EASING, 0u);
    for (int i = 0; i < 15; ++i) rig.one.update();
    EXPECT_EQ(rig.one.mAngleH, 0.0f);
    rig.one.update();
    EXPECT_EQ(rig.one.mStatus & cNeckControlOne::STATUS_EASING, 0u);
    // Switched off at once, and toggled back on.
    rig.one.mAngleV = 0.3f;
    rig.one.toggleActive();
    rig.one.toggleActiveNoInterpolate();
    EXPECT_EQ(rig.one.mAngleV, 0.0f);
}

}  // namespace
}  // namespace joint_test
