#include "engine/app/sVibration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "MainTestSupport.h"
#include "engine/app/rVibration.h"
#include "engine/core/KzPropertyList.h"
#include "engine/scene/sCamera.h"
#include "engine/scene/uCamera.h"
#include "tests/engine/app/VibFileBuilder.h"

using vibtest::CameraShake;
using vibtest::PadRamp;
using vibtest::VibFile;

namespace {

// Lists of the test resource.
enum : u32 {
    RAMP_UP = 0,      // low motor 0 -> 1 over 1,000, high motor ends at once
    STEADY_LOW = 1,   // low motor 0.3 held for 1,000,000
    STEADY_HIGH = 2,  // low motor 0.6 held for 1,000,000
    SHAKE = 3,        // camera only
    EMPTY = 4,        // neither part
    NEAR_FAR = 5,     // low motor 1.0, weakened between 100 and 200
    NO_RECORD = 6,    // pad type set without a record
};

class VibrationTest : public maintest::MainFixture {
protected:
    void SetUp() override {
        MainFixture::SetUp();
        main = makeMain();
        main->mFps = 30.0f;
        static const PadRamp ramp{false, 0, 0, 0.0f, 1.0f, 1000, 0.5f, 0.5f, 0};
        static const PadRamp low{false, 0, 0, 0.3f, 0.3f, 1000000, 0, 0, 0};
        static const PadRamp high{false, 0, 0, 0.6f, 0.6f, 1000000, 0, 0, 0};
        static const PadRamp nearFar{true, 100.0f, 200.0f, 1.0f, 1.0f, 10000, 0, 0, 0};
        static const CameraShake shake{false, 0, 0, {2.0f, 0.0f, 0.0f}, 0.5f, 400, 1000, 200};
        resource = vibtest::loadVib(VibFile(30)
                                        .add({1, &ramp, 0, nullptr})
                                        .add({1, &low, 0, nullptr})
                                        .add({1, &high, 0, nullptr})
                                        .add({0, nullptr, 1, &shake})
                                        .add({0, nullptr, 0, nullptr})
                                        .add({1, &nearFar, 0, nullptr})
                                        .add({1, nullptr, 0, nullptr})
                                        .bytes());
        ASSERT_NE(resource, nullptr);
        vib = new sVibration;
        resource->addRef();
        vib->setVibration(resource);
        frameAt(1000);  // the first frame only starts the clock
    }
    void TearDown() override {
        delete vib;
        EXPECT_EQ(resource->getRefCount(), 1);  // every request gave its reference back
        resource->release();
        MainFixture::TearDown();
    }
    void frameAt(u64 ms) {
        main->mTimer = ms;
        vib->move();
    }
    // Frames every `step` ms until `ms`.
    void runTo(u64 ms, u64 step = 50) {
        for (u64 t = main->mTimer + step; t <= ms; t += step) frameAt(t);
    }
    f32 low(u32 pad = 0) const { return vib->getPadOutput(pad).mLow; }

    sMain* main = nullptr;
    rVibration* resource = nullptr;
    sVibration* vib = nullptr;
};

// A look-at camera for the camera system's viewports.
class uLookCamera : public uCamera {
    KZ_DTI_DECLARE(uLookCamera)
public:
    uLookCamera() { setState(STATE_ACTIVE); }
    void getView(KzMatrix* out) override { out->setLookAtRH(mCameraPos, mTargetPos, mCameraUp); }
    void getProjection(KzMatrix* out) override { out->setPerspectiveRH(mNearPlane, mFarPlane, 0.7f, mAspect); }
};
KZ_DTI_DEFINE(uLookCamera, uCamera, 0, 0);

}  // namespace

TEST_F(VibrationTest, RampReachesAQuarterAfterAQuarterOfItsTimeAndEndsAtItsLevel) {
    const s32 id = vib->request(RAMP_UP, 1, 0x1, nullptr);
    ASSERT_GE(id, 0);
    EXPECT_EQ(resource->getRefCount(), 3);  // default resource and the request
    runTo(1300);  // the level of a frame is that of the time played before it
    EXPECT_FLOAT_EQ(low(), 0.25f);
    EXPECT_EQ(vib->getPadLowMotor(0, 0), 16383u);
    EXPECT_EQ(vib->getPadLowMotor(0, 20000), 20000u);
    EXPECT_TRUE(vib->isPadActive(0));
    EXPECT_FALSE(vib->isPadActive(1));
    runTo(2050);
    EXPECT_FLOAT_EQ(low(), 1.0f);
    EXPECT_FLOAT_EQ(vib->getPadOutput(0).mHigh, 0.0f);  // a ramp time of 0 ends the motor at once
    frameAt(2100);  // both motors done: the request ends
    EXPECT_FALSE(vib->isPadActive(0));
    EXPECT_EQ(vib->getPadVibrationNum(), 0u);

    // Record times count in frames of the resource's rate: at twice the
    // main rate they run half as fast.
    main->mFps = 60.0f;
    vib->request(RAMP_UP, 1, 0x1, nullptr);
    runTo(2650);  // 500 ms played
    EXPECT_FLOAT_EQ(low(), 0.25f);
}

TEST_F(VibrationTest, OnlyTheHighestPriorityIsHeardAndEqualPrioritiesCombineByMaximum) {
    vib->request(STEADY_LOW, 3, 0x1, nullptr);
    vib->request(STEADY_HIGH, 3, 0x3, nullptr);
    const s32 loud = vib->request(RAMP_UP, 5, 0x1, nullptr);
    const s32 shake = vib->request(SHAKE, 2, 0x1 << 16, nullptr);
    runTo(1500);
    EXPECT_FLOAT_EQ(low(0), 0.45f);  // the ramp alone
    // The priority is the highest of all pads: pad 1 is silent too.
    EXPECT_FALSE(vib->getPadOutput(1).mActive);
    EXPECT_TRUE(vib->getCameraOutput(0).mActive);  // the camera part ranks on its own
    vib->stop(loud);
    runTo(1550);
    EXPECT_FLOAT_EQ(low(0), 0.6f);
    EXPECT_FLOAT_EQ(low(1), 0.6f);
    vib->stop(shake);
    vib->stop(-1);
    EXPECT_EQ(vib->getPadVibrationNum(), 2u);
    EXPECT_EQ(vib->getCameraVibrationNum(), 0u);
    vib->stopAll();
    EXPECT_EQ(vib->getPadVibrationNum(), 0u);
}

TEST_F(VibrationTest, RefusedRequests) {
    EXPECT_EQ(vib->request(EMPTY, 1, 1, nullptr), -1);
    EXPECT_EQ(vib->request(7, 1, 1, nullptr), -1);
    sVibration other;  // a second system without a default resource
    EXPECT_EQ(other.request(RAMP_UP, 1, 1, nullptr), -1);
    EXPECT_GE(other.request(RAMP_UP, 1, 1, resource), 0);
    for (s32 i = 0; i < 8; ++i) EXPECT_EQ(vib->request(STEADY_LOW, 1, 1, nullptr), i);
    EXPECT_EQ(vib->request(STEADY_LOW, 1, 1, nullptr), -1);
    vib->cleanup();
    EXPECT_EQ(vib->getVibration(), nullptr);
    EXPECT_EQ(vib->request(STEADY_LOW, 1, 1, resource), 0);  // ids start again
    vib->stopAll();
    resource->addRef();
    vib->setVibration(resource);
}

TEST_F(VibrationTest, FinishFadesLinearlyAndIgnoresASecondFinish) {
    vib->request(STEADY_LOW, 1, 1, nullptr);
    runTo(1100);
    vib->finishAll(0.5f);
    runTo(1350);
    EXPECT_NEAR(low(), 0.3f * 0.5f, 1e-6f);
    vib->finishAll(5.0f);  // already fading: unchanged
    runTo(1550);
    EXPECT_NEAR(low(), 0.3f * 0.1f, 1e-6f);
    runTo(1600);
    EXPECT_EQ(vib->getPadVibrationNum(), 0u);
    vib->finishAll(0.0005f);  // too short to start anything
}

TEST_F(VibrationTest, LongFadesDoNotWrap) {
    vib->request(STEADY_LOW, 1, 1, nullptr);
    runTo(1100);
    vib->finishAll(100.0f);  // 100,000 ms
    runTo(1100 + 70000, 1000);
    EXPECT_NEAR(low(), 0.3f * 0.3f, 1e-5f);
    EXPECT_EQ(vib->getPadVibrationNum(), 1u);
}

TEST_F(VibrationTest, DistanceWeightsFromTheListener) {
    // No camera exists: every listener stands at the origin.
    struct Case {
        f32 x;
        f32 weight;
    };
    for (const Case c : {Case{100.0f, 1.0f}, Case{150.0f, 0.5f}, Case{200.0f, 0.0f}, Case{50.0f, 1.0f}}) {
        const s32 id = vib->requestAtPosition(NEAR_FAR, 1, KzVector3(0.0f, c.x, 0.0f), 0x1, nullptr);
        ASSERT_GE(id, 0);
        frameAt(main->mTimer + 10);
        EXPECT_FLOAT_EQ(low(), c.weight) << c.x;
        vib->stop(id);
    }
    // Without a position nothing weakens it.
    vib->request(NEAR_FAR, 1, 0x1, nullptr);
    frameAt(main->mTimer + 10);
    EXPECT_FLOAT_EQ(low(), 1.0f);
}

TEST_F(VibrationTest, ShakeFollowsItsSineAndFadesOutAtTheEnd) {
    vib->request(SHAKE, 1, 0x3 << 16, nullptr);  // viewports 0 and 1
    runTo(1100);   // elapsed 0 is played first
    runTo(1200, 100);
    const sVibration::CameraOutput& c = vib->getCameraOutput(1);
    // 100 of a period of 400: the top of the sine.
    EXPECT_NEAR(c.mEyeOffset.x, 2.0f, 1e-5f);
    EXPECT_NEAR(c.mTargetOffset.x, 1.0f, 1e-5f);
    EXPECT_FALSE(vib->getCameraOutput(2).mActive);
    runTo(1400, 100);  // elapsed 300: three quarters of the period
    EXPECT_NEAR(c.mEyeOffset.x, -2.0f, 1e-5f);
    runTo(1600, 100);
    runTo(1800, 100);
    runTo(1950, 50);  // elapsed 900 in the last 200: half strength at the top of the sine
    EXPECT_NEAR(c.mEyeOffset.x, 1.0f, 1e-4f);
    runTo(2150, 50);  // past the duration: the part ends and the request with it
    EXPECT_EQ(vib->getCameraVibrationNum(), 0u);

    // The offsets are applied in the camera's own axes.
    vib->request(SHAKE, 1, 0x1 << 16, nullptr);
    runTo(2250, 50);
    runTo(2350, 100);
    KzMatrix view, shaken, expected;
    const KzVector3 eye(0.0f, 0.0f, 10.0f), target(0.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f);
    view.setLookAtRH(eye, target, up);
    vib->getVibratedViewMatrix(&shaken, 0, view, eye, target, up);
    const f32 dx = vib->getCameraOutput(0).mEyeOffset.x;
    ASSERT_NE(dx, 0.0f);
    // Camera x looks along world -x for a camera on +z looking at the origin
    // with this builder.
    const KzVector3 side(view.m[0][0], view.m[1][0], view.m[2][0]);
    expected.setLookAtRH(eye + side * dx, target + side * (dx * 0.5f), up);
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(shaken.m[r][k], expected.m[r][k], 1e-5f) << r << "," << k;
}

TEST_F(VibrationTest, PauseHoldsTheRequestsAndTheScaleStretchesTime) {
    vib->request(RAMP_UP, 1, 1, nullptr);
    main->mPause = true;
    runTo(1500);
    EXPECT_FLOAT_EQ(low(), 0.0f);
    main->mPause = false;
    vib->mDeltaTimeScale = 0.5f;
    runTo(1600, 100);  // elapsed 0 played, then 50
    runTo(1700, 100);
    EXPECT_EQ(vib->getDeltaTime(), 50u);
    EXPECT_FLOAT_EQ(low(), 0.05f);
}

TEST_F(VibrationTest, PadRecordlessAndViewportSetterCases) {
    // A pad part without a record ends at once with level 0.
    EXPECT_GE(vib->request(NO_RECORD, 1, 1, nullptr), 0);
    frameAt(1100);
    frameAt(1200);
    EXPECT_EQ(vib->getPadVibrationNum(), 0u);

    vib->setPadViewportNo(7, 0);
    vib->setPadViewportNo(8, 0);
    EXPECT_EQ(vib->getPadViewportNo(0), 0u);
    vib->setPadViewportNo(12, 0);
    EXPECT_EQ(vib->getPadViewportNo(0), 7u);
    vib->setPadViewportNo(3, 1);
    EXPECT_EQ(vib->getPadViewportNo(1), 3u);
}

TEST_F(VibrationTest, ToolEventsRequestStopAndFinish) {
    KzPropertyList list;
    vib->createProperty(&list);
    vib->mVibListNo = STEADY_LOW;
    vib->mVibPriority = 2;
    list.findByName("Request")->fireEvent();
    EXPECT_EQ(vib->getPadVibrationNum(), 1u);
    EXPECT_EQ(list.findByName("mPadVibrationNum")->getU32(), 1u);
    vib->mVibReqType = sVibration::REQ_POSITION;
    vib->mVibPos = KzVector3(0.0f, 0.0f, 0.0f);
    list.findByName("Request")->fireEvent();
    EXPECT_EQ(vib->getPadVibrationNum(), 2u);
    list.findByName("Finish")->fireEvent();
    EXPECT_TRUE(vib->getSlot(0).mState & sVibration::STATE_FADING);
    list.findByName("Stop")->fireEvent();
    EXPECT_EQ(vib->getPadVibrationNum(), 0u);
}

TEST_F(VibrationTest, TheViewportsCameraIsTheListenerAndItsViewIsShaken) {
    sCamera cameras;
    uLookCamera camera;
    camera.mCameraPos = KzVector3(0.0f, 150.0f, 0.0f);
    camera.mTargetPos = KzVector3(0.0f, 150.0f, -10.0f);
    sCamera::Viewport& vp = *cameras.getViewport(0);
    vp.mMode = sCamera::MODE_FREE;
    vp.mRegion = KzRectS32{0, 0, 640, 360};
    cameras.setCamera(0, &camera);

    // The pad of viewport 0 hears a source at the origin from 150 away.
    const s32 id = vib->requestAtPosition(NEAR_FAR, 1, KzVector3(0.0f, 0.0f, 0.0f), 0x1, nullptr);
    frameAt(main->mTimer + 10);
    EXPECT_NEAR(low(), 0.5f, 1e-5f);
    vib->stop(id);

    vib->request(SHAKE, 1, 0x1 << 16, nullptr);
    runTo(1100);
    runTo(1200, 100);
    ASSERT_TRUE(vib->getCameraOutput(0).mActive);
    cameras.move();
    KzMatrix own, shaken;
    camera.getView(&own);
    vib->getVibratedViewMatrix(&shaken, 0, own, camera.mCameraPos, camera.mTargetPos, camera.mCameraUp);
    EXPECT_NE(std::memcmp(&shaken, &own, sizeof own), 0);
    EXPECT_EQ(std::memcmp(&vp.mView, &shaken, sizeof shaken), 0);
    // Camera vibration off: the camera's own view.
    vib->mCameraVibrationEnable = false;
    cameras.move();
    EXPECT_EQ(std::memcmp(&vp.mView, &own, sizeof own), 0);
}
