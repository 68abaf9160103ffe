#include "prog/game/camera/cFPSCamera.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/KzStream.h"
#include "engine/unit/uCoord.h"
#include "prog/game/camera/cCameraFollowInfo.h"
#include "prog/game/camera/uCameraManage.h"

// A body whose joint 15 can be raised.
class uFpsBody : public uCoord {
    KZ_DTI_DECLARE(uFpsBody)
public:
    KzMatrix* getJointMatrix(s32 joint) override {
        mJoint = getWorldMatrix();
        if (joint == 15) mJoint.m[3][1] += mHeadHeight;
        return &mJoint;
    }
    f32 mHeadHeight = 150.0f;
    KzMatrix mJoint;
};
KZ_DTI_DEFINE(uFpsBody, uCoord, 0x80011010, 0);

namespace {

struct FpsPlayer : cCameraFollowInfo {
    bool isFemale() const override { return true; }
    u32 getLowerStatus() const override { return 0; }
    u32 getActiveStatus() const override { return 0; }
    bool isWaistEngaged() const override { return false; }
    void switchFirstPersonParts(bool on, u32, bool, u32) override { switches += on ? 1 : -1; }
    uCoord* getBodyDouble() const override { return body; }
    int switches = 0;
    uCoord* body = nullptr;
};

struct FpsFixture : ::testing::Test {
    void SetUp() override {
        std::vector<u8> b;
        auto u32v = [&b](u32 v) {
            for (int i = 0; i < 4; ++i) b.push_back(static_cast<u8>(v >> (8 * i)));
        };
        auto f32v = [&u32v](f32 v) {
            u32 bits;
            std::memcpy(&bits, &v, 4);
            u32v(bits);
        };
        u32v(rFPSCamera::TAG);
        u32v(0);
        u32v(1);
        b.push_back(1);
        for (int i = 0; i < 21; ++i) f32v(i < 5 ? 0.0f : 1.0f);
        f32v(50.0f);
        const f32 pos[8] = {0, 160, 10, 0, 0, 0, 0, 0};
        for (f32 v : pos) f32v(v);
        u32v(0x1234);
        rFPSCamera* setting = new rFPSCamera();
        KzMemoryStream stream(b.data(), static_cast<u32>(b.size()), KzMemoryStream::MODE_READ);
        ASSERT_TRUE(setting->load(&stream));
        body.setState(cUnit::STATE_ACTIVE);
        body.updateLocalMatrix();
        body.updateWorldMatrix();
        player.body = &body;
        manager.setTarget(&body, &player);
        ASSERT_EQ(manager.createCamera(uCameraManage::CAM_FPS), 0);
        fps = static_cast<cFPSCamera*>(manager.getCameraAt(0));
        fps->setResource(setting);
        setting->release();
        fps->setCameraNo(0);
    }
    uFpsBody body;
    FpsPlayer player;
    uCameraManage manager;
    cFPSCamera* fps = nullptr;
};

TEST_F(FpsFixture, LooksAheadFromTheElementAndRisesWithTheHead) {
    fps->onEnter();
    EXPECT_FLOAT_EQ(fps->mSwitchDistanceSq, 13.3f * 13.3f);
    ASSERT_TRUE(fps->update(1.0f / 30));
    EXPECT_NEAR(fps->mCameraPos.y, 160.0f, 1e-3);
    EXPECT_NEAR(fps->mTargetPos.z - fps->mCameraPos.z, 100.0f, 1e-3);
    EXPECT_FLOAT_EQ(fps->mFov, 50.0f);
    body.mHeadHeight += 2.0f;
    fps->update(1.0f / 30);
    fps->update(1.0f / 30);
    EXPECT_NEAR(fps->mCameraPos.y, 162.0f, 1e-3);  // raised once, kept raised
}

TEST_F(FpsFixture, PartsSwitchOnceAndFirstPersonNeedsABodyDouble) {
    manager.changeCamera(0);
    manager.finalMove();
    EXPECT_EQ(player.switches, 0);
    manager.setFlag(uCameraManage::FLAG_TRANSITION_DONE, true);
    manager.finalMove();
    manager.finalMove();
    EXPECT_EQ(player.switches, 1);
    manager.changeCamera(-1);
    manager.finalMove();
    EXPECT_EQ(player.switches, 0);

    player.body = nullptr;
    manager.changeCamera(0);
    EXPECT_EQ(manager.mCameraNo, -1);
}

}  // namespace
