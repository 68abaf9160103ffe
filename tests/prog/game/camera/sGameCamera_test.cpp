#include "prog/game/camera/sGameCamera.h"

#include <gtest/gtest.h>

#include "engine/scene/cArea.h"
#include "engine/scene/sArea.h"
#include "engine/system/cFrameClock.h"
#include "prog/game/camera/uCameraManage.h"

// A cut-scene area (class id top byte 0x92) and a stage area.
class aWaterCut : public cArea {
    KZ_DTI_DECLARE(aWaterCut)
};
KZ_DTI_DEFINE(aWaterCut, cArea, 0x92010100, 0);
class aWaterStage : public cArea {
    KZ_DTI_DECLARE(aWaterStage)
};
KZ_DTI_DEFINE(aWaterStage, cArea, 0x91010100, 0);

namespace {

class WaterClock : public cFrameClock {
public:
    WaterClock() { install(this); }
    ~WaterClock() { uninstall(this); }
    f32 getDeltaTime() const override { return mDelta; }
    bool isPaused() const override { return false; }
    bool isEnding() const override { return false; }
    f32 mDelta = 1.0f;
};

f32 gWaterSurface = 0.0f;
int gWaterQueries = 0;
bool queryTestWater(const KzVector3&, f32* surface) {
    ++gWaterQueries;
    *surface = gWaterSurface;
    return true;
}

struct Listener : sGameCamera::WaterListener {
    void onUnderWater() override { ++under; }
    void onAboveWater() override { ++above; }
    int under = 0, above = 0;
};

struct GameCameraFixture : ::testing::Test {
    void SetUp() override {
        sGameCamera::setWaterQuery(&queryTestWater);
        gWaterQueries = 0;
        gWaterSurface = 1000.0f;  // above the eye at y 0
        manager.setState(cUnit::STATE_ACTIVE);
        manager.mCameraPos = {0, 0, 0, 0};
        manager.mTargetPos = {0, 0, 100, 0};
        system.setCamera(sGameCamera::GAME_VIEWPORT, &manager);
        system.addWaterListener(&listener);
    }
    void TearDown() override {
        system.setCamera(sGameCamera::GAME_VIEWPORT, nullptr);
        sGameCamera::setWaterQuery(nullptr);
    }
    WaterClock clock;
    sArea areas;
    sGameCamera system;
    uCameraManage manager;
    Listener listener;
};

TEST_F(GameCameraFixture, OutsideCutScenesNoWaterIsLookedFor) {
    ASSERT_TRUE(areas.jump(&aWaterStage::DTI));
    for (int i = 0; i < 40; ++i) system.move();
    EXPECT_EQ(gWaterQueries, 0);
    EXPECT_EQ(system.mFlag & sGameCamera::FLAG_UNDER_WATER, 0u);
    EXPECT_EQ(listener.under + listener.above, 0);
}

TEST_F(GameCameraFixture, InCutScenesEverySixteenFramesAndListenersToldOnChange) {
    ASSERT_TRUE(areas.jump(&aWaterCut::DTI));
    for (int i = 0; i < 15; ++i) system.move();
    EXPECT_EQ(gWaterQueries, 0);
    system.move();
    EXPECT_EQ(gWaterQueries, 1);
    EXPECT_EQ(listener.under, 1);
    EXPECT_NE(system.mFlag & sGameCamera::FLAG_UNDER_WATER, 0u);
    for (int i = 0; i < 16; ++i) system.move();
    EXPECT_EQ(listener.under, 1);  // unchanged: nobody is told again
    gWaterSurface = -1000.0f;
    clock.mDelta = 20.0f;  // every frame, the remainder carried
    system.move();
    system.move();
    EXPECT_EQ(gWaterQueries, 4);
    EXPECT_EQ(listener.above, 1);
    EXPECT_FLOAT_EQ(system.mWaterTimer, 8.0f);
}

TEST_F(GameCameraFixture, ManagersAndViewSwitching) {
    system.setCamera(sGameCamera::GAME_VIEWPORT, nullptr);
    system.createCameraManages();
    uCameraManage* self = system.getSelfManage();
    uCameraManage* partner = system.getPartnerManage();
    ASSERT_NE(self, nullptr);
    EXPECT_FALSE(self->isAwake());
    self->setState(cUnit::STATE_ACTIVE);
    partner->setState(cUnit::STATE_ACTIVE);
    system.setPartnerView();
    EXPECT_EQ(system.getCameraManage(), partner);
    EXPECT_TRUE(partner->isAwake());
    EXPECT_TRUE(partner->isFlag(uCameraManage::FLAG_RESET));
    system.setSelfView();
    EXPECT_EQ(system.getCamera(), self);
    EXPECT_FALSE(partner->isAwake());
    self->setFlag(uCameraManage::FLAG_RESET, false);
    system.setSelfView();  // already shown and awake: no reset
    EXPECT_FALSE(self->isFlag(uCameraManage::FLAG_RESET));
    uCamera* free = system.getViewport(sGameCamera::FREE_VIEWPORT)->mpCamera;
    EXPECT_FLOAT_EQ(free->mNearPlane, 5.0f);
    system.clearViews();
    EXPECT_EQ(system.getCamera(), nullptr);
    delete self;
    delete partner;
    delete free;
}

}  // namespace

#include "engine/scene/uFreeCamera.h"
#include "prog/game/camera/uSurveyInterrupter.h"

namespace {

uFreeCamera::PadState gSurveyPad;
bool readSurveyPad(s32, uFreeCamera::PadState* out) {
    *out = gSurveyPad;
    return true;
}

TEST(SurveyInterrupter, RightStickPastHalfAndTheWatchSwitch) {
    sGameCamera system;  // installs the pad system's reader; replaced below
    uFreeCamera::setPadReader(&readSurveyPad);
    uSurveyInterrupter watch;
    EXPECT_EQ(uSurveyInterrupter::getInstance(), &watch);
    struct Case {
        s32 rx, ry;
        bool pushed;
    };
    // 16383^2 = 268402689 is the first square at the threshold.
    const Case cases[] = {{16383, 0, true}, {16382, 0, false}, {0, -20000, true}, {11584, 11584, false}, {11585, 11585, true}};
    for (const Case& c : cases) {
        gSurveyPad.rx = c.rx;
        gSurveyPad.ry = c.ry;
        watch.move();
        EXPECT_EQ((watch.mFlag & uSurveyInterrupter::FLAG_PUSHED) != 0, c.pushed) << c.rx << " " << c.ry;
    }
    gSurveyPad.rx = 30000;
    system.mFlag |= sGameCamera::FLAG_SURVEY_WATCH_OFF;
    watch.move();
    EXPECT_EQ(watch.mFlag & uSurveyInterrupter::FLAG_PUSHED, 0u);
    system.mFlag = 0;
    watch.move();
    EXPECT_EQ(watch.consume() & 1u, 0u);
    EXPECT_EQ(watch.mFlag & uSurveyInterrupter::FLAG_PUSHED, 0u);
    uFreeCamera::setPadReader(nullptr);
}

}  // namespace
