#include "prog/game/camera/cTPSCamera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/core/KzStream.h"
#include "engine/unit/uCoord.h"
#include "prog/game/camera/cCameraFollowInfo.h"
#include "prog/game/camera/uCameraManage.h"
#include "prog/game/camera/uSurveyInterrupter.h"
#include "prog/game/chara/player/sPlayer.h"
#include "prog/game/chara/player/uPlayer.h"
#include "prog/game/chara/sCharaBase.h"
#include "prog/game/unit/sGameUnit.h"

namespace {

constexpr f32 kTpsTestDegrees = 0.017453292f;

struct TestPlayer : cCameraFollowInfo {
    u32 lower = 0;
    bool isFemale() const override { return false; }
    u32 getLowerStatus() const override { return lower; }
    u32 getActiveStatus() const override { return 0; }
    bool isWaistEngaged() const override { return false; }
};

template <class R>
R* loadTps(const std::vector<u8>& bytes) {
    std::vector<u8> copy = bytes;
    KzMemoryStream stream(copy.data(), static_cast<u32>(copy.size()), KzMemoryStream::MODE_READ);
    R* r = new R();
    EXPECT_TRUE(r->load(&stream));
    return r;
}

void putTps(std::vector<u8>& b, u32 v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<u8>(v >> (8 * i)));
}
void putTpsF(std::vector<u8>& b, f32 v) {
    u32 bits;
    std::memcpy(&bits, &v, 4);
    putTps(b, bits);
}

struct TpsFixture : ::testing::Test {
    void SetUp() override {
        // One base element (its defaults but a dip at 60 degrees), one offset
        // element of zeros in group 0, one look-at element.
        std::vector<u8> tcm;
        putTps(tcm, rTPSCamera::TAG);
        putTps(tcm, 0);
        putTps(tcm, 1);
        tcm.push_back(1);
        const f32 interp[5] = {0.75f, 0.75f, 0, 0, 0.4f};
        for (f32 f : interp) putTpsF(tcm, f);
        for (int i = 0; i < 16; ++i) putTpsF(tcm, i == 0 || i == 8 ? 0.0f : 1.0f);
        const f32 vectors[12] = {-40, 180, 0, 0, 0, 90, 0, 0, 0, 0, 1, 0};
        for (f32 f : vectors) putTpsF(tcm, f);
        // elv fov, pitch min, elv dist, ntrl fov, ntrl pitch, ntrl dist, dip fov, pitch max, dip dist, survey x4
        const f32 keys[13] = {45, -60, 0, 40, 0, -100, 60, 60, -300, 60, 60, 30, 30};
        for (f32 f : keys) putTpsF(tcm, f);
        std::vector<u8> tcp;
        putTps(tcp, rTPSCameraParam::TAG);
        putTps(tcp, 0);
        putTps(tcp, 1);
        for (int i = 0; i < 30; ++i) putTps(tcp, 0);
        putTps(tcp, 1);
        putTps(tcp, 1);
        tcp.push_back(0);
        std::vector<u8> tca;
        putTps(tca, rTPSCameraAttention::TAG);
        putTps(tca, 1);
        for (f32 f : interp) putTpsF(tca, f);
        for (int i = 0; i < 16; ++i) putTpsF(tca, 1.0f);
        for (int i = 0; i < 4; ++i) putTpsF(tca, 0.0f);
        const f32 look[4] = {0, -150, 30, 100};
        for (f32 f : look) putTpsF(tca, f);

        manager.setState(cUnit::STATE_ACTIVE);
        chara.setState(cUnit::STATE_ACTIVE);
        chara.updateLocalMatrix();
        chara.updateWorldMatrix();
        manager.setTarget(&chara, &player);
        ASSERT_EQ(manager.createCamera(uCameraManage::CAM_TPS), 0);
        tps = static_cast<cTPSCamera*>(manager.getCameraAt(0));
        rTPSCamera* base = loadTps<rTPSCamera>(tcm);
        rTPSCameraParam* param = loadTps<rTPSCameraParam>(tcp);
        rTPSCameraAttention* attention = loadTps<rTPSCameraAttention>(tca);
        tps->setResource(base);
        tps->setParam(param);
        tps->setAttention(attention);
        base->release();
        param->release();
        attention->release();
        manager.changeCameraKeepMode(0, 0);
    }
    uCameraManage manager;
    uCoord chara;
    TestPlayer player;
    cTPSCamera* tps = nullptr;
};

TEST_F(TpsFixture, PitchKeysExtrapolatePastTheDip) {
    manager.mPitchOffset = 75.0f * kTpsTestDegrees;
    ASSERT_TRUE(tps->update(1.0f / 30));
    // t = 75 / 60 = 1.25 from neutral (40, -100) to dip (60, -300).
    EXPECT_NEAR(tps->mFov, 40.0f + 1.25f * 20.0f, 1e-3);
    manager.mPitchOffset = 0.0f;
    ASSERT_TRUE(tps->update(1.0f / 30));
    EXPECT_NEAR(tps->mFov, 40.0f, 1e-4);
    // Behind and above the player, looking forward past it.
    EXPECT_LT(tps->mCameraPos.z, 0.0f);
    EXPECT_GT(tps->mTargetPos.z, tps->mCameraPos.z);

    // Without a followed player no frame is made.
    manager.setTarget(&chara, nullptr);
    EXPECT_FALSE(tps->update(1.0f / 30));
}

TEST_F(TpsFixture, TemporaryModesAndInterp) {
    EXPECT_FLOAT_EQ(tps->getCurrentElement()->mInterpSec, 0.4f);
    tps->mTempMode = 3;
    tps->setTempMode(-1, -1.0f);
    EXPECT_TRUE(tps->mTempModeOn);
    EXPECT_EQ(tps->mTempMode, 3);
    EXPECT_FLOAT_EQ(tps->mInterp.mInterpSec, 0.7f);
    EXPECT_EQ(tps->getMode(), 3);
    EXPECT_FALSE(tps->update(1.0f / 30));  // mode 3 has no offsets
    tps->clearTempMode(0.2f);
    EXPECT_FLOAT_EQ(tps->mInterp.mInterpSec, 0.2f);
    EXPECT_EQ(tps->getMode(), 0);
}

TEST_F(TpsFixture, LookAtEngagesAndEndsWithACutWhenBehind) {
    tps->setAttentionPoint({0, 0, 1000, 0}, 0.3f, 0.5f, 0, 0);
    tps->prepare();
    EXPECT_TRUE(tps->mAttentionEngaged);
    EXPECT_FLOAT_EQ(manager.mInterp.mInterpSec, 0.3f);
    ASSERT_TRUE(tps->update(1.0f / 30));
    EXPECT_GT(tps->mTargetPos.z, tps->mCameraPos.z);
    // The target moves behind the character: the look-at ends with a cut.
    tps->mAttentionTarget = {0, 0, -1000, 0};
    tps->clearAttention();
    EXPECT_FALSE(tps->mAttentionOn);
    EXPECT_FLOAT_EQ(manager.mInterp.mInterpSec, 0.0f);
}

TEST_F(TpsFixture, LookAtStraightOverheadStillMakesAFrame) {
    tps->setAttentionPoint({0, 0, 1000, 0}, 0.0f, 0.0f, 0, 0);
    tps->prepare();
    ASSERT_TRUE(tps->mAttentionEngaged);
    tps->mAttentionTarget = {0, 5000, 0, 0};
    ASSERT_TRUE(tps->update(1.0f / 30));
    EXPECT_TRUE(std::isfinite(tps->mCameraPos.x) && std::isfinite(tps->mCameraUp.z));
    EXPECT_NEAR(tps->mCameraUp.length(), 1.0f, 1e-4);
}

}  // namespace

namespace {

cTPSCamera::SurveyStick gTpsStick;
bool tpsTestStick(cTPSCamera::SurveyStick* out) {
    *out = gTpsStick;
    return true;
}

struct SurveyFixture : TpsFixture {
    void SetUp() override {
        TpsFixture::SetUp();
        watch = new uSurveyInterrupter();
        manager.mPadNo = 0;
        cTPSCamera::setSurveyStickSource(tpsTestStick);
        gTpsStick = {};
        ASSERT_TRUE(tps->getSurveyLimits(&up, &down));
    }
    void TearDown() override {
        cTPSCamera::setSurveyStickSource(nullptr);
        delete watch;
    }
    void push(bool on) {
        watch->mFlag = on ? (watch->mFlag | uSurveyInterrupter::FLAG_PUSHED) : (watch->mFlag & ~uSurveyInterrupter::FLAG_PUSHED);
    }
    uSurveyInterrupter* watch = nullptr;
    f32 up = 0.0f, down = 0.0f;
};

TEST_F(SurveyFixture, TheStickTurnsTheViewWithinItsLimitsAndReportsTheExcess) {
    push(true);
    gTpsStick = {0.5f, 0.0f, 0};
    ASSERT_TRUE(tps->update(1.0f / 30));
    EXPECT_NEAR(manager.mSurveyAngle[1], -0.5f * 1.5707964f, 1e-5f);  // yaw free while not limited
    EXPECT_FLOAT_EQ(manager.mSurveyAngle[0], 0.0f);

    // Full up on the stick: the pitch stops at the upper limit, the rest
    // goes to the interrupter; a limited yaw likewise, inverted by bit 1.
    tps->mYawLimited = true;
    manager.mPitchOffset = 0.1f;
    gTpsStick = {1.0f, 1.0f, 2};
    ASSERT_TRUE(tps->update(1.0f / 30));
    EXPECT_FLOAT_EQ(manager.mPitchOffset, 0.0f);  // folded into the kept pitch
    EXPECT_FLOAT_EQ(tps->mSurveyPitch, 0.1f);
    const f32 upper = up * kTpsTestDegrees;
    EXPECT_NEAR(manager.mSurveyAngle[0], upper, 1e-5f);
    EXPECT_NEAR(watch->mOverflowAngle[1], 0.1f - 1.5707964f - upper, 1e-5f);
    EXPECT_NEAR(manager.mSurveyAngle[1], -0.9075712f, 1e-6f);
    EXPECT_NEAR(watch->mOverflowAngle[0], -(-1.5707964f + 0.9075712f), 1e-5f);
}

TEST_F(SurveyFixture, AfterReleaseAStandingPlayerKeepsTheViewAWalkingOneLetsItDriftBack) {
    push(true);
    gTpsStick = {-0.4f, 0.0f, 0};
    ASSERT_TRUE(tps->update(1.0f / 30));
    const f32 kept = manager.mSurveyAngle[1];
    push(false);
    gTpsStick = {};
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(tps->update(1.0f / 30));
    EXPECT_FLOAT_EQ(tps->mSurveyYaw, kept);
    EXPECT_FLOAT_EQ(manager.mSurveyAngle[1], kept);
    EXPECT_FALSE(tps->mSurveying);

    player.lower = 1;  // walking
    ASSERT_TRUE(tps->update(1.0f / 30));
    EXPECT_NEAR(manager.mSurveyAngle[1], kept * 0.75f, 1e-6f);
    int frames = 1;
    while (manager.mSurveyAngle[1] != 0.0f && frames < 100) {
        ASSERT_TRUE(tps->update(1.0f / 30));
        ++frames;
    }
    // 0.628 shrinks by a quarter a frame until it falls below one degree (13 frames) and snaps to 0.
    EXPECT_EQ(frames, 13);
}

TEST_F(SurveyFixture, SurveyModeSelectsModeTwentyFourAndLimitsTheYaw) {
    manager.changeCamera(0);
    manager.mSurveyAngle[1] = 0.3f;
    tps->startSurveyMode(-1, -1.0f);
    EXPECT_EQ(tps->getMode(), 24);
    EXPECT_TRUE(tps->mYawLimited);
    EXPECT_FLOAT_EQ(tps->mInterp.mInterpSec, 0.7f);
    EXPECT_FLOAT_EQ(manager.mSurveyAngle[1], 0.0f);
    EXPECT_TRUE(manager.isFlag(uCameraManage::FLAG_PITCH_ZERO));
    tps->endSurveyMode();
    EXPECT_EQ(tps->getMode(), 0);
    EXPECT_FALSE(tps->mYawLimited);
}

}  // namespace

namespace {

TEST_F(TpsFixture, ManagerModeAndLookAtGoToTheThirdPersonCamera) {
    manager.setFlag(uCameraManage::FLAG_CHANGED, false);
    manager.setTPSCameraMode(2, 0.3f);
    EXPECT_EQ(tps->mMode, 2);
    EXPECT_FLOAT_EQ(tps->mInterp.mInterpSec, 0.3f);
    EXPECT_TRUE(manager.isFlag(uCameraManage::FLAG_CHANGED));
    EXPECT_TRUE(manager.isFlag(uCameraManage::FLAG_MODE_CHANGED));
    // The same mode again changes nothing.
    manager.setFlag(uCameraManage::FLAG_CHANGED, false);
    manager.setTPSCameraMode(2, 0.1f);
    EXPECT_FALSE(manager.isFlag(uCameraManage::FLAG_CHANGED));

    uCoord dead;
    dead.setState(cUnit::STATE_KILL);
    manager.setAttentionUnit(&dead, {0, 0, 0, 0}, 0.2f, 0.2f, 0, 0);  // not alive: ignored
    EXPECT_FALSE(tps->mAttentionOn);
    manager.setAttentionUnit(&chara, {0, 0, 0, 0}, 0.2f, 0.2f, 0, 0);
    EXPECT_TRUE(tps->mAttentionOn && tps->mAttentionToUnit);
    manager.clearAttention();
    EXPECT_FALSE(tps->mAttentionOn);
    manager.setAttentionPoint({0, 0, 500, 0}, 0.2f, 0.2f, 0, 0);
    EXPECT_TRUE(tps->mAttentionOn && !tps->mAttentionToUnit);
}

TEST_F(TpsFixture, AModeChangeKeepsThePitchInTheSurveyLimits) {
    manager.setFlagBits(cUnit::FLAG_MOVE | cUnit::FLAG_DRAW, true);
    manager.finalMove();  // the camera entered
    f32 up = 0.0f, down = 0.0f;
    ASSERT_TRUE(tps->getSurveyLimits(&up, &down));
    manager.setPitch(1.2f);
    manager.setFlag(uCameraManage::FLAG_CHANGED, true);
    manager.setFlag(uCameraManage::FLAG_MODE_CHANGED, true);
    manager.finalMove();
    EXPECT_NEAR(manager.getPitch(), down * kTpsTestDegrees, 1e-5f);
    EXPECT_FALSE(manager.isFlag(uCameraManage::FLAG_MODE_CHANGED));
}

}  // namespace

namespace {

TEST_F(SurveyFixture, AFollowedPlayerAnswersFromItsOwnStatusWords) {
    // The systems a character is made among.
    sGameUnit units;
    sCharaBase charas;
    sPlayer players;
    uNpc npc;
    npc.setState(cUnit::STATE_ACTIVE);
    npc.mLowerStatus = 1;  // walking, but flagged idle for the survey view
    npc.mPlayerFlag = 0x2000;
    manager.followPlayer(&npc);
    ASSERT_NE(manager.getFollowInfo(), nullptr);
    push(true);
    gTpsStick = {-0.4f, 0.0f, 0};
    ASSERT_TRUE(tps->update(1.0f / 30));
    push(false);
    gTpsStick = {};
    ASSERT_TRUE(tps->update(1.0f / 30));
    ASSERT_TRUE(tps->update(1.0f / 30));
    EXPECT_NEAR(manager.mSurveyAngle[1], 0.4f * 1.5707964f, 1e-5f);  // kept
    npc.mPlayerFlag = 0;
    ASSERT_TRUE(tps->update(1.0f / 30));
    EXPECT_NEAR(manager.mSurveyAngle[1], 0.3f * 1.5707964f, 1e-5f);  // drifting back
    manager.followPlayer(nullptr);
    EXPECT_EQ(manager.getFollowInfo(), nullptr);
}

}  // namespace
