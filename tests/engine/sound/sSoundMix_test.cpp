#include <gtest/gtest.h>

#include <cmath>

#include "engine/unit/uCoord.h"
#include "tests/engine/sound/SoundSystemFixture.h"

namespace {

using soundtest::SoundSystemTest;
enum { FL, FR, C, LFE, LS, RS };

TEST(sSoundMixAngle, DirectionsAroundTheListener) {
    sSound::Listener listener;
    listener.matrix = KzMatrix::identity();
    listener.inverse = KzMatrix::identity();
    struct Case {
        KzVector3 at;
        u16 step;
    } cases[] = {{{0, 0, -5}, 1024}, {{5, 0, 0}, 2048}, {{0, 0, 5}, 3072}, {{-5, 0, 0}, 0}, {{0, 3, 0}, 1024}};
    for (const Case& c : cases) EXPECT_EQ(sSound::getListenerAngle(listener, c.at), c.step) << c.at.x << c.at.z;
}

TEST(sSoundMixBoost, TableValues) {
    EXPECT_EQ(sSound::boost(0), 0.0f);
    EXPECT_FLOAT_EQ(sSound::boost(1), 0.002577f);
    EXPECT_FLOAT_EQ(sSound::boost(64), 0.105f);
    EXPECT_FLOAT_EQ(sSound::boost(126), 0.005152f);
    EXPECT_EQ(sSound::boost(127), 0.0f);
}

TEST_F(SoundSystemTest, PairPanningOverTheFiveArcs) {
    const f32 rs = (2048.0f - 1365.0f) / (2275.0f - 1365.0f);
    struct Case {
        s32 step;
        f32 pan[6];
    } cases[] = {
        {1024, {0, 0, 1, 0, 0, 0}},
        {853, {0.5f, 0, 0.5f, 0, 0, 0}},
        {2048, {0, 1.0f - rs, 0, 0, 0, rs}},
        {1365, {0, 1, 0, 0, 0, 0}},
        {3072, {0, 0, 0, 0, (3072.0f - 2275.0f) / (3869.0f - 2275.0f), 1.0f - (3072.0f - 2275.0f) / (3869.0f - 2275.0f)}},
        {0, {1.0f - 682.0f / 909.0f, 0, 0, 0, 682.0f / 909.0f, 0}},
    };
    for (const Case& c : cases) {
        f32 pan[6];
        sound->panBetweenSpeakers(pan, c.step);
        for (u32 k = 0; k < 6; ++k) EXPECT_NEAR(pan[k], c.pan[k], 1e-5f) << "step " << c.step << " out " << k;
    }
}

// A mono voice placed for a mix: one listener at the origin looking along -z.
sSound::cSeVoice& mixVoice(sSound& sound, const KzVector3& at) {
    sSound::cSeVoice& v = sound.getSeVoice(0);
    v.resetVoice();
    v.mChannels = 1;
    v.mPositionMode = 1;
    v.mPosition = at;
    for (f32& g : v.mListenerGain) g = 1.0f;
    v.mDistance[0] = at.length();
    return v;
}

TEST_F(SoundSystemTest, SpreadAtTheListenerSharesTheFiveSpeakers) {
    sound->setCorrectVolume(false);
    sSound::cSeVoice& v = mixVoice(*sound, KzVector3(0, 0, 0, 0));
    v.mSpreadRadius = 100.0f;
    v.mix(1.0f, 0.0f, 0.0f);
    for (u32 k : {FL, FR, C}) EXPECT_NEAR(v.mOutput[k], 0.295f * 0.83333f, 1e-5f) << k;
    for (u32 k : {LS, RS}) EXPECT_NEAR(v.mOutput[k], 0.295f * 1.25f, 1e-5f) << k;
    EXPECT_EQ(v.mOutput[LFE], 0.0f);
}

TEST_F(SoundSystemTest, CentrePercentMovesTheCentreToTheFronts) {
    sound->setCorrectVolume(false);
    sSound::cSeVoice& v = mixVoice(*sound, KzVector3(0, 0, -10, 0));
    v.mCenterPercent = 0;
    v.mix(1.0f, 0.5f, 0.0f);
    EXPECT_FLOAT_EQ(v.mOutput[FL], 0.5f);
    EXPECT_FLOAT_EQ(v.mOutput[FR], 0.5f);
    EXPECT_EQ(v.mOutput[C], 0.0f);
    EXPECT_FLOAT_EQ(v.mSendLevel, 0.5f);
    EXPECT_FLOAT_EQ(v.mMeanGain, 1.0f);

    // A percentage past 100 pushes gains outside the loudness table, which
    // then reads its last entry rather than past it.
    sound->setCorrectVolume(true);
    v.mCenterPercent = 300;
    v.mix(1.0f, 0.0f, 0.0f);
    for (f32 out : v.mOutput) EXPECT_TRUE(std::isfinite(out));
    EXPECT_EQ(v.mOutput[C], 2.0f);  // 3.0 limited to 2
}

TEST_F(SoundSystemTest, CorrectVolumeAddsTheBoostToPartlyPannedGains) {
    sSound::cSeVoice& v = mixVoice(*sound, KzVector3(0, 0, -10, 0));
    v.mDirection = (1024 + 170) / 16;  // between C and FR
    v.mix(1.0f, 0.0f, 0.0f);
    f32 pan[6];
    sound->panBetweenSpeakers(pan, v.mDirection * 16);
    EXPECT_FLOAT_EQ(v.mOutput[FR], pan[FR] + sSound::boost(static_cast<u32>(pan[FR] * 127.0f)) * 0.82f);
    sound->setCorrectVolume(false);
    v.mix(1.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(v.mOutput[FR], pan[FR]);
    EXPECT_FLOAT_EQ(v.mOutput[C], pan[C]);
}

TEST_F(SoundSystemTest, TwoListenersHearingAlikeKeepOneListenersOutput) {
    sound->setCorrectVolume(false);
    sSound::cSeVoice& v = mixVoice(*sound, KzVector3(3, 0, -4, 0));
    v.mix(0.8f, 0.0f, 0.0f);
    f32 one[6];
    for (u32 k = 0; k < 6; ++k) one[k] = v.mOutput[k];
    v.mListenerMask = 3;
    v.mDistance[1] = v.mDistance[0];
    v.mix(0.8f, 0.0f, 0.0f);
    for (u32 k = 0; k < 6; ++k) EXPECT_NEAR(v.mOutput[k], one[k], 1e-6f) << k;
    EXPECT_FLOAT_EQ(v.mMeanGain, 0.8f);
}

TEST_F(SoundSystemTest, ChannelCountsWithoutAMixAreSilent) {
    sSound::cSeVoice& v = mixVoice(*sound, KzVector3(0, 0, -1, 0));
    v.mChannels = 3;
    v.mix(1.0f, 1.0f, 1.0f);
    for (f32 out : v.mOutput) EXPECT_EQ(out, 0.0f);
    v.mChannels = 2;
    v.mPositionMode = 0;
    v.mix(0.5f, 0.0f, 1.0f);
    EXPECT_FLOAT_EQ(v.mOutput[FL], 0.5f);
    EXPECT_FLOAT_EQ(v.mOutput[FR], 0.5f);
    EXPECT_EQ(v.mOutput[LFE], 0.0f);  // only with stereo LFE
    sound->setStereoLFE(true);
    v.mix(0.5f, 0.0f, 1.0f);
    EXPECT_FLOAT_EQ(v.mOutput[LFE], 1.0f);
}

TEST_F(SoundSystemTest, DopplerIsCappedAndNeverFromADivisionByZero) {
    sSound::cSeVoice& v = mixVoice(*sound, KzVector3(0, 0, -100000, 0));
    const f32 step = 0.95f * sound->getSonicSpeed() / 60.0f;  // approach per frame
    v.mDopplerFactor = 2.0f;
    sound->setDopplerMasterScaler(0.5f);
    v.mPosition = KzVector3(0, 0, -100000 + step, 0);
    v.measure();
    EXPECT_EQ(v.mDopplerCents, 3986);
    EXPECT_NEAR(v.mDistance[0], 100000 - step, 1.0f);

    // Receding lowers the pitch.
    v.mPosition = KzVector3(0, 0, -100000, 0);
    v.measure();
    EXPECT_LT(v.mDopplerCents, 0);

    v.mDopplerFactor = 0.0f;
    v.mPosition = KzVector3(0, 0, -10, 0);
    v.measure();
    EXPECT_EQ(v.mDopplerCents, 0);

    v.mDopplerFactor = 1.0f;
    sound->setSonicSpeed(0.0f);
    v.mPosition = KzVector3(0, 0, -20000, 0);
    v.measure();
    EXPECT_EQ(v.mDopplerCents, 0);

    soundtest::TestFrameClock frameClock;
    frameClock.delta = 0.0f;
    sound->setSonicSpeed(340029.0f);
    v.mPosition = KzVector3(0, 0, -50, 0);
    v.measure();
    EXPECT_EQ(v.mDopplerCents, 0);
}

TEST_F(SoundSystemTest, FollowedJointMovesTheVoiceUntilItsUnitGoes) {
    uCoord unit;
    unit.setState(cUnit::STATE_ACTIVE);
    KzMatrix& joint = *unit.getJointMatrix(0);
    joint = KzMatrix::identity();
    joint.m[3][0] = 4.0f;
    joint.m[3][2] = -3.0f;
    sSound::cSeVoice& v = mixVoice(*sound, KzVector3(0, 0, 0, 0));
    v.mPositionMode = 2;
    v.mpFollowUnit = &unit;
    v.mJointNo = 0;
    v.measure();
    EXPECT_FLOAT_EQ(v.mPosition.x, 4.0f);
    EXPECT_FLOAT_EQ(v.mDistance[0], 5.0f);
    // An offset is taken in the joint's space.
    v.mOffset[1] = 2.0f;
    v.measure();
    EXPECT_FLOAT_EQ(v.mPosition.y, 2.0f);
    unit.setState(cUnit::STATE_KILL);
    joint.m[3][0] = 100.0f;
    v.measure();
    EXPECT_EQ(v.mpFollowUnit, nullptr);
    EXPECT_FLOAT_EQ(v.mPosition.x, 4.0f);
}

TEST_F(SoundSystemTest, NoListenerMeansNoDistanceChange) {
    sSound::cSeVoice& v = mixVoice(*sound, KzVector3(0, 0, -10, 0));
    v.mDopplerFactor = 1.0f;
    sound->applyVoiceCommand(&v, 12, [] {
        sSound::Params p{};
        p.w[0].i = -16;  // selects none of the four listeners
        return p;
    }());
    EXPECT_EQ(v.mListenerMask & 0xF, 0u);
    v.mListenerMask = 0x10;  // as a raw mask would leave it
    v.mPosition = KzVector3(0, 0, -5000, 0);
    v.measure();
    EXPECT_EQ(v.mDopplerCents, 0);
    EXPECT_FLOAT_EQ(v.mDistance[0], 10.0f);
}

}  // namespace
