#include "prog/game/math/GameMath.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/unit/uCoord.h"
#include "prog/system/utility/angle.h"
#include "tests/support/Stops.h"

namespace {

constexpr f32 kPi = 3.1415927f;

TEST(GameMathTest, TurnTowardStepsAndStopsWithinThreshold) {
    uCoord unit;  // facing +Z from the origin
    const KzVector3 behind(0.0f, 0.0f, -5.0f);
    EXPECT_FALSE(turnToward(&unit, behind, 0.5f, 10.0f));
    EXPECT_NEAR(unit.getAngle().y, 0.5f, 1e-5f);

    uCoord patient;
    EXPECT_TRUE(turnToward(&patient, behind, 0.5f, 181.0f));
    EXPECT_NEAR(patient.getAngle().y, 0.0f, 1e-6f);

    // A target to the left (+X) raises the yaw, one to the right lowers it;
    // a step larger than the angle turns exactly onto the target.
    uCoord left;
    EXPECT_FALSE(turnToward(&left, KzVector3(3.0f, 0.0f, 0.0f), 10.0f, 1.0f));
    EXPECT_NEAR(left.getAngle().y, kPi / 2, 1e-5f);
    EXPECT_TRUE(turnToward(&left, KzVector3(3.0f, 0.0f, 0.0f), 10.0f, 1.0f));
    uCoord right;
    EXPECT_FALSE(turnToward(&right, KzVector3(-3.0f, 0.0f, 1.0f), 0.25f, 1.0f));
    EXPECT_NEAR(right.getAngle().y, -0.25f, 1e-5f);

    // Past pi the yaw wraps: 3.0 turned by +0.5 is 3.5 - 2 pi.
    uCoord wrapping;
    wrapping.setAngle(KzVector3(0.0f, 3.0f, 0.0f));
    EXPECT_FALSE(turnToward(&wrapping, KzVector3(-0.76f, 0.0f, -0.65f), 0.5f, 1.0f));
    EXPECT_NEAR(wrapping.getAngle().y, 3.5f - 2 * kPi, 1e-5f);

    const std::string message = testsupport::stopMessage([] { turnToward(nullptr, KzVector3(0, 0, 1), 1.0f, 1.0f); });
    EXPECT_NE(message.find("user is invalid pointer"), std::string::npos) << message;
}

TEST(GameMathTest, TurnAngleIsZeroAboveTheUnit) {
    uCoord unit;
    unit.mPos = KzVector3(1.0f, 2.0f, 3.0f);
    EXPECT_EQ(calcTurnAngleToPos(&unit, KzVector3(1.0f, 40.0f, 3.0f)), 0.0f);
    EXPECT_NEAR(calcTurnAngleToPos(&unit, KzVector3(2.0f, 0.0f, 3.0f)), kPi / 2, 1e-6f);
    EXPECT_NEAR(calcTurnAngleToPos(&unit, KzVector3(0.0f, 0.0f, 3.0f)), -kPi / 2, 1e-6f);
}

TEST(GameMathTest, LookMatrixRows) {
    KzMatrix m;
    makeLookMatrix(m, KzVector3(0.0f, 0.0f, 1.0f), KzVector3(1.0f, 2.0f, 3.0f));
    const f32 expected[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 1}};
    for (u32 r = 0; r < 4; ++r)
        for (u32 c = 0; c < 4; ++c) EXPECT_NEAR(m.m[r][c], expected[r][c], 1e-6f) << r << "," << c;
    // An oblique direction gives orthonormal rows; a vertical one zero side and up rows.
    makeLookMatrix(m, KzVector3(3.0f, 4.0f, 0.0f), KzVector3(0, 0, 0));
    EXPECT_NEAR(m.m[2][0], 0.6f, 1e-6f);
    EXPECT_NEAR(m.m[2][1], 0.8f, 1e-6f);
    EXPECT_NEAR(m.m[0][2], -1.0f, 1e-6f);
    EXPECT_NEAR(m.m[1][0] * m.m[2][0] + m.m[1][1] * m.m[2][1] + m.m[1][2] * m.m[2][2], 0.0f, 1e-6f);
    makeLookMatrix(m, KzVector3(0.0f, 2.0f, 0.0f), KzVector3(0, 0, 0));
    for (u32 c = 0; c < 3; ++c) {
        EXPECT_EQ(m.m[0][c], 0.0f);
        EXPECT_EQ(m.m[1][c], 0.0f);
        EXPECT_TRUE(std::isfinite(m.m[2][c]));
    }
}

TEST(GameMathTest, PlaneProjectionAndSignedAngle) {
    KzVector3 out;
    projectOnPlane(out, KzVector3(0.0f, 2.0f, 0.0f), KzVector3(0.0f, 1.0f, 0.0f), KzVector3(3.0f, 5.0f, -2.0f));
    EXPECT_NEAR(out.x, 3.0f, 1e-5f);
    EXPECT_NEAR(out.y, 1.0f, 1e-5f);
    EXPECT_NEAR(out.z, -2.0f, 1e-5f);
    EXPECT_EQ(out.w, 0.0f);
    // A point on the plane point stays; a zero normal moves nothing.
    projectOnPlane(out, KzVector3(0, 1, 0), KzVector3(1, 1, 1), KzVector3(1, 1, 1));
    EXPECT_EQ(out.y, 1.0f);
    projectOnPlane(out, KzVector3(0, 0, 0), KzVector3(0, 0, 0), KzVector3(1, 2, 3));
    EXPECT_EQ(out.y, 2.0f);

    const KzVector3 up(0.0f, 3.0f, 0.0f);  // the sign does not need a unit normal
    const KzVector3 origin(1.0f, 0.0f, 1.0f);
    const KzVector3 ref(0.0f, 0.0f, 1.0f);
    EXPECT_NEAR(getSignedAngleOnPlane(up, origin, ref, KzVector3(2.0f, 7.0f, 1.0f)), kPi / 2, 1e-5f);
    EXPECT_NEAR(getSignedAngleOnPlane(up, origin, ref, KzVector3(0.0f, -7.0f, 1.0f)), -kPi / 2, 1e-5f);
    EXPECT_NEAR(getSignedAngleOnPlane(up, origin, ref, KzVector3(1.0f, 0.0f, 4.0f)), 0.0f, 1e-3f);
}

TEST(GameMathTest, YawToTargetAndRange) {
    const KzVector3 at(1.0f, 0.0f, 1.0f);
    EXPECT_NEAR(getYawToTarget(at, KzVector3(1.0f, 3.0f, 5.0f), 0.0f), 0.0f, 1e-6f);
    EXPECT_NEAR(getYawToTarget(at, KzVector3(4.0f, 0.0f, 1.0f), 0.0f), kPi / 2, 1e-6f);
    // Facing just short of +pi, a target just past -pi is a small turn to the left.
    EXPECT_NEAR(getYawToTarget(at, KzVector3(0.9f, 0.0f, -9.0f), 3.1f), 0.0516f, 1e-3f);
    EXPECT_TRUE(isTargetInYawRange(at, KzVector3(2.0f, 0.0f, 2.0f), 0.0f, 0.8f));
    EXPECT_FALSE(isTargetInYawRange(at, KzVector3(2.0f, 0.0f, 2.0f), 0.0f, 0.7f));
    EXPECT_TRUE(isTargetInYawRange(at, KzVector3(0.0f, 0.0f, 2.0f), 0.0f, 0.8f));
}

TEST(GameMathTest, Direction4096) {
    KzMatrix world = KzMatrix::identity();
    world.m[2][0] = 0.0f;
    world.m[2][2] = 1.0f;
    struct {
        KzVector3 v;
        s32 expected;
    } cases[] = {
        {KzVector3(0.0f, 0.0f, 1.0f), 2048},   // reversed before the comparison
        {KzVector3(0.0f, 0.0f, -1.0f), 0},
        {KzVector3(0.0f, 9.0f, 0.0f), 0},      // nothing in the plane
        {KzVector3(-1.0f, 0.0f, 0.0f), 1024},
        {KzVector3(1.0f, 0.0f, 0.0f), 3072},
    };
    for (const auto& c : cases) EXPECT_EQ(getDirection4096(world, c.v), c.expected) << c.v.x << "," << c.v.z;
}

}  // namespace
