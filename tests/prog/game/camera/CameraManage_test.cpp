#include <gtest/gtest.h>

#include <cmath>

#include "engine/scene/uFreeCamera.h"
#include "engine/unit/uCoord.h"
#include "prog/game/camera/cCameraBase.h"
#include "prog/game/camera/cCameraFollowInfo.h"
#include "prog/game/camera/cFreeCamera.h"
#include "prog/game/camera/cHCurveProc.h"
#include "prog/game/camera/cOffsetProc.h"
#include "prog/game/camera/rMotionCamera.h"
#include "prog/game/camera/uCameraManage.h"
#include "prog/game/camera/uSurveyInterrupter.h"

namespace {

constexpr f32 kPi = 3.1415927f;

// A camera that shows a fixed view from a settings resource of five elements.
class cFixedCamera : public cCameraBase {
public:
    explicit cFixedCamera(uCameraManage* owner) : cCameraBase(ID_TPS, owner) {
        mResource.fill(5);
        mCameraPos = {0, 100, 0, 0};
        mTargetPos = {0, 100, 100, 0};
    }
    bool update(f32) override { return true; }
    rCameraBase* getResource() override { return &mResource; }
    void onEnter() override { ++mEnters; }
    void onLeave() override { ++mLeaves; }

    struct Settings : rMotionCamera {
        void fill(u32 n) {
            for (u32 i = 0; i < n; ++i) mArray.push_back(new cInterp());
        }
    } mResource;
    int mEnters = 0;
    int mLeaves = 0;
};

struct ManagerFixture : ::testing::Test {
    void SetUp() override {
        manager.setState(cUnit::STATE_ACTIVE);
        manager.setFlagBits(cUnit::FLAG_MOVE | cUnit::FLAG_DRAW, true);
        first = new cFixedCamera(&manager);
        second = new cFixedCamera(&manager);
        ASSERT_EQ(manager.addCamera(uCameraManage::CAM_TPS, first), 0);
        ASSERT_EQ(manager.addCamera(uCameraManage::CAM_FPS, second), 1);
        ASSERT_EQ(manager.addCamera(uCameraManage::CAM_FPS, new cFixedCamera(&manager)), -1);
    }
    uCameraManage manager;
    cFixedCamera* first = nullptr;
    cFixedCamera* second = nullptr;
};

TEST_F(ManagerFixture, ChangeRequestsTakeEffectInTheNextPassAndTheLastWins) {
    manager.changeCamera(0);
    manager.finalMove();
    EXPECT_EQ(first->mEnters, 1);
    manager.changeCamera(1);
    manager.changeCamera(99);  // past the count: no camera
    manager.changeCamera(1);
    EXPECT_EQ(manager.mPrevCameraNo, 0);
    manager.finalMove();
    EXPECT_EQ(first->mLeaves, 1);
    EXPECT_EQ(second->mEnters, 1);
    EXPECT_FALSE(manager.isFlag(uCameraManage::FLAG_CHANGED));
    EXPECT_FLOAT_EQ(manager.mCameraPos.y, 100.0f);

    manager.setFlag(uCameraManage::FLAG_LOCK, true);
    manager.changeCamera(0);
    EXPECT_EQ(manager.mCameraNo, 1);
}

TEST_F(ManagerFixture, CameraNumbersRaiseTheChangeOncePerFrame) {
    manager.changeCamera(0);
    manager.finalMove();
    first->setCameraNo(5);  // five elements: out of range
    EXPECT_EQ(first->getCameraNo(), -1);
    EXPECT_TRUE(manager.isFlag(uCameraManage::FLAG_CHANGED));
    first->setCameraNo(2);
    manager.finalMove();  // the frame now starts at number 2
    first->setCameraNo(3);
    EXPECT_TRUE(manager.isFlag(uCameraManage::FLAG_CHANGED));
    manager.setFlag(uCameraManage::FLAG_CHANGED, false);
    first->setCameraNo(4);
    first->setCameraNo(3);
    EXPECT_FALSE(manager.isFlag(uCameraManage::FLAG_CHANGED));
    EXPECT_EQ(first->getPrevCameraNo(), 2);
    EXPECT_EQ(first->getCurrentElement(), first->mResource.getElement(3));
    manager.setFlag(uCameraManage::FLAG_LOCK, true);
    first->setCameraNo(1);
    EXPECT_EQ(first->getCameraNo(), 3);
}

TEST_F(ManagerFixture, FlagCouplings) {
    manager.setFlag(uCameraManage::FLAG_ADJUST_RESTORE, true);
    manager.setFlag(uCameraManage::FLAG_ADJUST, true);
    EXPECT_FALSE(manager.isFlag(uCameraManage::FLAG_ADJUST_RESTORE));
    manager.setFlag(uCameraManage::FLAG_TRANSITION, true);
    EXPECT_FALSE(manager.isFlag(uCameraManage::FLAG_TRANSITION_DONE));
    manager.setFlag(uCameraManage::FLAG_TRANSITION, false);
    EXPECT_TRUE(manager.isFlag(uCameraManage::FLAG_TRANSITION_DONE));
    manager.setFlag(uCameraManage::FLAG_TRANSITION_DONE, true);
    EXPECT_TRUE(manager.isFlag(uCameraManage::FLAG_TRANSITION));
}

TEST_F(ManagerFixture, RollBlendAndBehindPlane) {
    manager.changeCamera(0);
    manager.setRoll(kPi / 2, 0.0f);
    manager.finalMove();
    EXPECT_FLOAT_EQ(manager.mRoll[0], kPi / 2);
    EXPECT_FALSE(manager.isFlag(uCameraManage::FLAG_ROLL));
    EXPECT_NEAR(std::fabs(manager.mCameraUp.x), 1.0f, 1e-4);  // lying on its side
    // Without a followed character nothing is behind.
    EXPECT_FALSE(manager.isBehind({0, 100, -500, 0}, false));
    uCoord chara;
    chara.setState(cUnit::STATE_ACTIVE);
    manager.setTarget(&chara);
    manager.finalMove();
    EXPECT_TRUE(manager.isBehind({0, 100, -500, 0}, false));
    EXPECT_FALSE(manager.isBehind({0, 100, 500, 0}, false));
}

TEST_F(ManagerFixture, OffsetProcessLiftsTurnsAndFades) {
    manager.setFlag(uCameraManage::FLAG_OFFSET, true);
    cOffsetProc* offset = new cOffsetProc(&manager);
    ASSERT_EQ(manager.addProc(uCameraManage::PROC_OFFSET, offset), 0);
    manager.changeCamera(0);
    manager.mDeltaTime = 0.0001f;  // keep the fade still
    offset->mBias = 0.5f;
    offset->mTrans = {0, 10, 0, 0};
    manager.finalMove();
    EXPECT_NEAR(manager.mCameraPos.y, 105.0f, 1e-2);
    EXPECT_NEAR(manager.mTargetPos.y, 105.0f, 1e-2);

    offset->mBias = 1.0f;
    offset->mTrans = {0, 0, 0, 0};
    offset->mRotate = {0, 90, 0, 0};
    manager.finalMove();
    EXPECT_NEAR(manager.mTargetPos.x, -100.0f, 1e-2);
    EXPECT_NEAR(manager.mTargetPos.z, 0.0f, 1e-2);

    // Switched off it still prepares but leaves the view alone.
    offset->mbMove = false;
    manager.finalMove();
    EXPECT_NEAR(manager.mTargetPos.z, 100.0f, 1e-2);

    // A fade-out crossing zero clears the offsets and turns to fading in.
    offset->mBiasRate = -0.5f;
    offset->mBias = 0.0001f;
    manager.mDeltaTime = 1.0f;
    offset->prepare();
    EXPECT_FLOAT_EQ(offset->mBias, 0.0f);
    EXPECT_FLOAT_EQ(offset->mRotate.y, 0.0f);
    EXPECT_FLOAT_EQ(offset->mBiasRate, 0.5f);
}

TEST(CameraGeometry, PitchRollAndUp) {
    const KzVector3 p{0, 0, 0, 0};
    EXPECT_FLOAT_EQ(calcViewPitch(p, p), 0.0f);
    EXPECT_NEAR(calcViewPitch(p, {0, -1, 1, 0}), kPi / 4, 1e-5);
    EXPECT_NEAR(calcViewPitch(p, {0, 1, 1, 0}), -kPi / 4, 1e-5);
    EXPECT_NEAR(calcViewPitch(p, {0, -1, 0.0001f, 0}), kPi / 2, 1e-3);

    KzVector3 up{9, 9, 9, 9};
    EXPECT_FALSE(calcUpFromRoll(p, {0, 10, 0, 0}, 0.3f, &up));
    EXPECT_FLOAT_EQ(up.x, 9.0f);
    for (f32 roll : {-2.0f, -0.5f, 0.0f, 0.7f, 3.0f}) {
        const KzVector3 t{3, 1, 7, 0};
        ASSERT_TRUE(calcUpFromRoll(p, t, roll, &up));
        EXPECT_NEAR(calcViewRoll(p, t, up), roll, 1e-4) << roll;
    }
    EXPECT_TRUE(isNearlyEqualVector3({1, 2, 3, 0}, {1.05f, 2, 3, 0}, 0.1f));
    EXPECT_FALSE(isNearlyEqualVector3({1, 2, 3, 0}, {1, 2, 3.2f, 0}, 0.1f));
}

uFreeCamera::PadState gGameFreePad;
bool readGameFreePad(s32, uFreeCamera::PadState* out) {
    *out = gGameFreePad;
    return true;
}

TEST(GameFreeCamera, SticksDeadZoneAndShoulders) {
    uFreeCamera::setPadReader(&readGameFreePad);
    uCameraManage manager;
    manager.mPadNo = 0;
    manager.mCameraPos = {0, 0, 0, 0};
    manager.mTargetPos = {0, 0, 100, 0};
    cFreeCamera camera(&manager);
    camera.mFov = 10.0f;
    camera.onEnter();
    EXPECT_FLOAT_EQ(camera.mFov, 45.0f);

    struct Case {
        u32 on;
        s32 lx;
        f32 sideways, rise;
    };
    const Case cases[] = {{0, 10000, 0.0f, 0.0f}, {0x800, 32767, 1600.0f, 0.0f}, {0x500, 0, 0.0f, 0.0f}, {0x100, 0, 0.0f, 100.0f}};
    for (const Case& c : cases) {
        gGameFreePad = {};
        gGameFreePad.on = c.on;
        gGameFreePad.lx = c.lx;
        ASSERT_TRUE(camera.update(1.0f));
        EXPECT_NEAR(std::fabs(camera.mCameraPos.x), c.sideways, 0.5f) << c.on;
        EXPECT_NEAR(camera.mCameraPos.y, c.rise, 0.5f) << c.on;
    }
    manager.mPadNo = -1;
    EXPECT_FALSE(camera.update(1.0f));
    uFreeCamera::setPadReader(nullptr);
}

TEST(TurretCamera, LooksAlongTheJointAndDetachesOnlyItsTurret) {
    uCameraManage manager;
    cTurretCamera camera(&manager);
    rTurretCamera* setting = new rTurretCamera();
    setting->mPos = {0, 0, 0, 0};
    uCoord turret;
    turret.setState(cUnit::STATE_ACTIVE);
    turret.mPos = {10, 0, 0, 0};
    turret.updateLocalMatrix();
    turret.updateWorldMatrix();
    camera.attach(&turret, setting, 101);
    setting->release();
    ASSERT_TRUE(camera.update(0.0f));
    EXPECT_NEAR(camera.mTargetPos.z, 200.0f, 1e-3);
    EXPECT_NEAR(camera.mTargetPos.x, 10.0f, 1e-3);
    setting->mRot.x = 0.5f;
    ASSERT_TRUE(camera.update(0.0f));
    EXPECT_LT(camera.mTargetPos.y, 0.0f);
    uCoord other;
    camera.detach(&other);
    EXPECT_EQ(camera.getTurret(), &turret);
    camera.detach(&turret);
    EXPECT_EQ(camera.getTurret(), nullptr);
    EXPECT_FALSE(camera.update(0.0f));
}

}  // namespace

namespace {

struct SmoothFixture : ::testing::Test {
    void SetUp() override {
        manager.setState(cUnit::STATE_ACTIVE);
        camera = new cFixedCamera(&manager);
        manager.addCamera(uCameraManage::CAM_TPS, camera);
        manager.changeCamera(0);
        manager.mWorkPos = {0, 100, 0, 0};
        manager.mWorkTarget = {0, 100, 100, 0};
    }
    uCameraManage manager;
    cFixedCamera* camera = nullptr;
};

TEST_F(SmoothFixture, CurveWithNoTimeEndsAtOnce) {
    cHCurveProc curve(&manager);
    manager.mInterp.mInterpSec = 0.0f;
    manager.setFlag(uCameraManage::FLAG_HCURVE, true);
    manager.setFlag(uCameraManage::FLAG_TRANSITION, true);
    curve.prepare();  // the change of camera starts the transition
    EXPECT_FALSE(manager.isFlag(uCameraManage::FLAG_TRANSITION_DONE));
    manager.setFlag(uCameraManage::FLAG_CHANGED, false);
    EXPECT_FALSE(curve.update(1.0f / 30));
    EXPECT_TRUE(manager.isFlag(uCameraManage::FLAG_TRANSITION_DONE));
    EXPECT_FALSE(manager.isFlag(uCameraManage::FLAG_HCURVE));

    // A change while the curve is off finishes the transition at once.
    manager.setFlag(uCameraManage::FLAG_TRANSITION, true);
    manager.setFlag(uCameraManage::FLAG_CHANGED, true);
    curve.prepare();
    EXPECT_TRUE(manager.isFlag(uCameraManage::FLAG_TRANSITION_DONE));
    EXPECT_FALSE(curve.update(1.0f / 30));
}

TEST_F(SmoothFixture, CurveBlendsFromTheShownView) {
    cHCurveProc curve(&manager);
    manager.mCameraPos = {0, 0, 0, 0};  // shown last
    manager.mTargetPos = {0, 0, 100, 0};
    manager.mInterp.mInterpSec = 1.0f;
    manager.setFlag(uCameraManage::FLAG_HCURVE, true);
    manager.setFlag(uCameraManage::FLAG_TRANSITION, true);
    curve.prepare();
    manager.setFlag(uCameraManage::FLAG_CHANGED, false);
    ASSERT_TRUE(curve.update(0.5f));
    EXPECT_NEAR(curve.mOutPos.y, 50.0f, 1e-3);  // the identity ramp, half way
}

TEST_F(SmoothFixture, LagTrailsByGammaPerBaseFrame) {
    cLAG1Proc lag(&manager);
    manager.mInterp.mLagInterpGamma = 0.75f;
    manager.setFlag(uCameraManage::FLAG_LAG, true);
    manager.setFlag(uCameraManage::FLAG_CHANGED, true);
    lag.prepare();  // snaps to the input
    manager.setFlag(uCameraManage::FLAG_CHANGED, false);
    EXPECT_FALSE(lag.update(1.0f / 30));
    manager.mWorkPos = {0, 200, 0, 0};
    manager.mWorkTarget = {0, 200, 100, 0};
    lag.prepare();
    ASSERT_TRUE(lag.update(1.0f / 30));
    EXPECT_NEAR(lag.mOutPos.y, 125.0f, 1e-2);  // 75 % of the lagged view kept
    lag.prepare();
    ASSERT_TRUE(lag.update(1.0f / 30));
    EXPECT_NEAR(lag.mOutPos.y, 143.75f, 1e-2);

    // Looking straight down: blended, but no view that frame.
    manager.mWorkTarget = {0, 199, 0, 0};
    lag.prepare();
    EXPECT_FALSE(lag.update(1.0f / 30));
}

TEST_F(SmoothFixture, LagWithoutElementOutputsTheInput) {
    uCameraManage bare;
    bare.setState(cUnit::STATE_ACTIVE);
    bare.setFlag(uCameraManage::FLAG_LAG, true);
    bare.addCamera(uCameraManage::CAM_TPS, new cFixedCamera(&bare));
    bare.changeCamera(0);
    bare.mInterp.mLagInterpGamma = 0.0f;
    cLAG1Proc lag(&bare);
    lag.prepare();
    bare.setFlag(uCameraManage::FLAG_CHANGED, false);
    EXPECT_FALSE(lag.update(1.0f / 30));  // it steps, with nothing to trail yet
    bare.mWorkPos = {5, 6, 7, 0};
    lag.prepare();
    ASSERT_TRUE(lag.update(1.0f / 30));
    EXPECT_FLOAT_EQ(lag.mOutPos.x, 5.0f);
}

}  // namespace

namespace {

TEST(ManagerSetup, MakesEveryKindAndTheChainInOrder) {
    uCameraManage manager;
    manager.setup();
    for (s32 kind : {uCameraManage::CAM_TPS, uCameraManage::CAM_FPS, uCameraManage::CAM_SCOPE,
                     uCameraManage::CAM_MOTION, uCameraManage::CAM_PCS, uCameraManage::CAM_FREE})
        EXPECT_NE(manager.getCameraOfKind(kind), nullptr) << kind;
    EXPECT_EQ(manager.getCameraOfKind(uCameraManage::CAM_TURRET), nullptr);  // no turret stage
    // Slope, motion blend, offset (switched off), curve, adjust, lag.
    const s32 ids[] = {cCameraBase::ID_SLOPE, cCameraBase::ID_MOTION_BLEND, cCameraBase::ID_OFFSET,
                       cCameraBase::ID_HCURVE, cCameraBase::ID_ADJUST, cCameraBase::ID_LAG1};
    ASSERT_EQ(manager.getProcCount(), 6u);
    for (u32 i = 0; i < 6; ++i) EXPECT_EQ(manager.getProcAt(i)->mCameraID, ids[i]) << i;
    EXPECT_FALSE(manager.getOffsetProc()->mbMove);
    EXPECT_TRUE(manager.isFlag(uCameraManage::FLAG_SLOPE));
    EXPECT_TRUE(manager.isFlag(uCameraManage::FLAG_TRANSITION_DONE));
    // No weapon in hand: the third-person camera with number 1 is asked for
    // (its settings are missing here, so no number is taken).
    EXPECT_EQ(manager.getRequestCameraType(), uCameraManage::CAM_TPS);
    EXPECT_EQ(manager.createProc(uCameraManage::PROC_OFFSET), -1);
    delete uSurveyInterrupter::getInstance();
}

}  // namespace

namespace {

struct WeaponPlayer : cCameraFollowInfo {
    const cCameraControlInfo* weapon = nullptr;
    bool isFemale() const override { return false; }
    u32 getLowerStatus() const override { return 0; }
    u32 getActiveStatus() const override { return 0; }
    bool isWaistEngaged() const override { return false; }
    const cCameraControlInfo* getWeaponCameraInfo() const override { return weapon; }
};

TEST_F(ManagerFixture, TheWeaponInHandPicksTheCamera) {
    uCoord chara;
    chara.setState(cUnit::STATE_ACTIVE);
    WeaponPlayer player;
    const cCameraControlInfo waitThree(0, 3, 0, 0, 0, 0, 0, 0, 0, 0.0f);
    const cCameraControlInfo noWait(0, -1, 0, 0, 0, 0, 0, 0, 0, 0.0f);
    const cCameraControlInfo turret(0x1002, 4, 0, 0, 0, 0, 0, 0, 0, 0.0f);
    struct Case {
        bool followed;
        const cCameraControlInfo* weapon;
        bool addTurret;
        s32 camera, number;
    } cases[] = {
        {false, nullptr, false, 0, 2},  // no player: the third-person camera as it is
        {true, nullptr, false, 0, 1},   // no weapon: number 1
        {true, &waitThree, false, 0, 3},
        {true, &noWait, false, 0, 3},   // no waiting number: the number stays
        {true, &turret, false, 0, 4},   // a turret weapon without a turret camera
        {true, &turret, true, 2, -1},
    };
    first->setCameraNo(2);
    for (const Case& c : cases) {
        if (c.addTurret) {
            ASSERT_EQ(manager.addCamera(uCameraManage::CAM_TURRET, new cFixedCamera(&manager)), 2);
        }
        player.weapon = c.weapon;
        manager.setTarget(c.followed ? &chara : nullptr, &player);
        manager.selectCameraForWeapon();
        EXPECT_EQ(manager.mCameraNo, c.camera) << c.number;
        if (c.camera == 0) {
            EXPECT_EQ(first->getCameraNo(), c.number);
        }
    }
}

f32 gManageBlendSeen = -1.0f;
void manageTestBlendSink(f32 seconds) { gManageBlendSeen = seconds; }

TEST_F(ManagerFixture, AHoldKeepsTheShownViewAndCountsItsSteps) {
    uCameraManage::setBlendTimeSink(manageTestBlendSink);
    first->mResource.getElement(0)->mInterpSec = 0.45f;
    first->setCameraNo(0);
    manager.changeCamera(0);
    manager.finalMove();
    EXPECT_FLOAT_EQ(gManageBlendSeen, 0.45f);  // the filter settings hear the change's blend time
    uCameraManage::setBlendTimeSink(nullptr);
    ASSERT_FLOAT_EQ(manager.mCameraPos.y, 100.0f);

    first->mCameraPos = {0, 300, 0, 0};
    for (s32 expect : {2, 3, 3}) {
        manager.setFlag(uCameraManage::FLAG_HOLD, true);
        manager.finalMove();
        EXPECT_EQ(manager.mHoldCount, expect);
        EXPECT_FLOAT_EQ(manager.mCameraPos.y, 100.0f);  // the shown view stays
        EXPECT_FALSE(manager.isFlag(uCameraManage::FLAG_HOLD));
    }
    manager.finalMove();
    EXPECT_FLOAT_EQ(manager.mCameraPos.y, 300.0f);
}

TEST(ManagerSetup, StageOffsetSetsByMapNumber) {
    const std::pair<s32, const char*> cases[] = {
        {0, "tps_offset_Ship"},         {1, "tps_offset_Ship"},       {7, "tps_offset_Ship"},
        {2, "tps_offset_SunkenShip"},   {3, "tps_offset_Velmaric1"},  {4, "tps_offset_Velmaric2"},
        {5, "tps_offset_SnowMountain"}, {6, "tps_offset_Coast"},      {8, "tps_offset_Etc"},
        {9, "tps_offset_default"},      {-1, "tps_offset_default"},
    };
    for (const auto& c : cases) EXPECT_STREQ(uCameraManage::getTPSOffsetName(c.first), c.second) << c.first;
}

}  // namespace
