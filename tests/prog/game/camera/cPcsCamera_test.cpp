#include "prog/game/camera/cPcsCamera.h"

#include <gtest/gtest.h>

#include <cmath>

#include "prog/game/camera/uCameraManage.h"

namespace {

constexpr f32 kPcsDegrees = 0.017453292f;

struct PcsFixture : ::testing::Test {
    void SetUp() override {
        camera.mTargetCamera.mCameraPos = {0, 0, 0, 0};
        camera.mTargetCamera.mTargetPos = {0, 0, 100, 0};
        camera.setActionCommands(commands, 2);
    }
    // Elevation of the line of sight in degrees, and its heading.
    f32 elevation() const {
        const KzVector3 d = camera.mTargetPos - camera.mCameraPos;
        return std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z)) / kPcsDegrees;
    }
    f32 heading() const {
        const KzVector3 d = camera.mTargetPos - camera.mCameraPos;
        return std::atan2(d.x, d.z) / kPcsDegrees;
    }
    uCameraManage manager;
    cPcsCamera camera{&manager};
    cPcsCamera::ActionCommand commands[2];
};

TEST_F(PcsFixture, UpRollFollowsAtOnceAndReturnsAtItsRate) {
    camera.mRollParam.mFuncFlag = 4;
    camera.mRollParam.mRollAngleU = 20.0f;
    camera.mRollParam.mRollU_AcNum = 0;
    commands[0] = {0, 2.6f, 0.5f};
    camera.update(0.1f);
    EXPECT_NEAR(std::fabs(elevation()), 10.0f, 1e-3);
    commands[0].value = 0.0f;
    camera.update(0.1f);  // shows the angle it had, then falls by 2 x 20 x 0.1
    EXPECT_NEAR(std::fabs(elevation()), 10.0f, 1e-3);
    EXPECT_NEAR(camera.mRollU, 6.0f, 1e-4);
    camera.update(0.1f);
    EXPECT_NEAR(std::fabs(elevation()), 6.0f, 1e-3);

    // A kind that follows its input both ways drops at once.
    commands[0] = {5, 2.6f, 1.0f};
    camera.update(0.1f);
    commands[0].value = 0.0f;
    camera.update(0.1f);
    EXPECT_NEAR(elevation(), 0.0f, 1e-4);
}

TEST_F(PcsFixture, OpposedChannelsCancelAndSideRollsTurnAboutY) {
    camera.mRollParam.mFuncFlag = 4 | 8;
    camera.mRollParam.mRollAngleU = camera.mRollParam.mRollAngleD = 20.0f;
    camera.mRollParam.mRollU_AcNum = 0;
    camera.mRollParam.mRollD_AcNum = 1;
    commands[0] = commands[1] = {0, 1.0f, 0.7f};
    camera.update(0.1f);
    EXPECT_NEAR(elevation(), 0.0f, 1e-4);
    EXPECT_NEAR(camera.mTargetPos.z, 100.0f, 1e-3);

    camera.mRollParam.mFuncFlag = 1;
    camera.mRollParam.mRollAngleR = 15.0f;
    camera.mRollParam.mRollR_AcNum = 0;
    commands[0] = {0, 1.0f, 1.0f};
    camera.update(0.1f);
    const f32 right = heading();
    EXPECT_NEAR(std::fabs(right), 15.0f, 1e-3);
    camera.mRollParam.mFuncFlag = 2;
    camera.mRollParam.mRollAngleL = 15.0f;
    camera.mRollParam.mRollL_AcNum = 0;
    camera.update(0.1f);
    EXPECT_NEAR(heading(), -right, 1e-3);
}

TEST_F(PcsFixture, EntryNumbersPastTheTableAreNoInput) {
    camera.mRollParam.mFuncFlag = 4;
    camera.mRollParam.mRollAngleU = 20.0f;
    camera.mRollParam.mRollU_AcNum = 7;
    commands[0] = commands[1] = {0, 1.0f, 1.0f};
    camera.update(0.1f);
    EXPECT_NEAR(elevation(), 0.0f, 1e-5);
}

TEST_F(PcsFixture, LeavingRestoresTheOffsetFlagOnlyWhenEnteringClearedIt) {
    manager.setFlag(uCameraManage::FLAG_OFFSET, true);
    camera.onEnter();
    EXPECT_FALSE(manager.isFlag(uCameraManage::FLAG_OFFSET));
    camera.onLeave();
    EXPECT_TRUE(manager.isFlag(uCameraManage::FLAG_OFFSET));
    manager.setFlag(uCameraManage::FLAG_OFFSET, false);
    camera.onEnter();
    camera.onLeave();
    EXPECT_FALSE(manager.isFlag(uCameraManage::FLAG_OFFSET));
}

}  // namespace
