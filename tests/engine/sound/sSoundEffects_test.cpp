#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/core/KzPropertyList.h"
#include "engine/sound/cSoundEffects.h"
#include "engine/sound/sSoundMultiBandEQ.h"

namespace {

using EQ = sSound::NativeSystemXAudio2::MultiBandEQ;

// A new EQ object, released through its effect count.
struct EqHolder {
    EQ* eq = new EQ;
    ~EqHolder() { static_cast<CXAPOBase*>(eq)->Release(); }
    EQ* operator->() const { return eq; }
};

std::vector<f32> effectsSine(u32 frames, f32 freq, f32 amplitude = 0.5f) {
    std::vector<f32> s(frames);
    for (u32 i = 0; i < frames; ++i) s[i] = amplitude * std::sin(6.2831855f * freq * static_cast<f32>(i) / 48000.0f);
    return s;
}

// One biquad over a buffer, as the reference of the single-band path.
std::vector<f32> effectsBiquad(const f32 k[5], std::vector<f32> x) {
    f32 x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (f32& v : x) {
        f32 y = k[0] * v + k[1] * x1 + k[2] * x2 + k[3] * y1 + k[4] * y2;
        if (std::fabs(y) < 1e-6f) y = 0.0f;
        x2 = x1;
        x1 = v;
        y2 = y1;
        y1 = y;
        v = y;
    }
    return x;
}

TEST(MultiBandEQ, BandCoefficients) {
    f32 a[5], b[5];
    // Frequencies above 23,900 Hz are computed at 23,900 Hz.
    EQ::computeBand(EQ::PEAKING, 30000.0f, 6.0f, 0.7f, a);
    EQ::computeBand(EQ::PEAKING, 23900.0f, 6.0f, 0.7f, b);
    for (u32 i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(a[i], b[i]);
    // 0 dB peaking changes nothing.
    EQ::computeBand(EQ::PEAKING, 1000.0f, 0.0f, 2.0f, a);
    EXPECT_FLOAT_EQ(a[0], 1.0f);
    EXPECT_FLOAT_EQ(a[1], -a[3]);
    EXPECT_FLOAT_EQ(a[2], -a[4]);
    // Q 0 and a NaN gain pass the signal through.
    for (f32 gain : {0.0f, std::numeric_limits<f32>::quiet_NaN()}) {
        EQ::computeBand(EQ::PEAKING, 1000.0f, gain, gain == 0.0f ? 0.0f : 1.0f, a);
        EXPECT_EQ(a[0], 1.0f);
        EXPECT_EQ(a[1] + a[2] + a[3] + a[4], 0.0f);
    }
    // A high-pass at 1 kHz has no gain at 0 Hz: (b0 + b1 + b2) / (1 - c1 - c2) = 0.
    EQ::computeBand(EQ::HIGH_PASS, 1000.0f, 0.0f, 0.0f, a);
    EXPECT_NEAR((a[0] + a[1] + a[2]) / (1 - a[3] - a[4]), 0.0f, 1e-6f);
    EQ::computeBand(EQ::LOW_PASS, 1000.0f, 0.0f, 0.0f, a);
    EXPECT_NEAR((a[0] + a[1] + a[2]) / (1 - a[3] - a[4]), 1.0f, 1e-5f);
    // A low shelf of +6 dB lifts 0 Hz by 6 dB.
    EQ::computeBand(EQ::LOW_SHELF, 200.0f, 6.0f, 0.0f, a);
    EXPECT_NEAR((a[0] + a[1] + a[2]) / (1 - a[3] - a[4]), std::pow(10.0f, 6.0f / 20.0f), 1e-3f);
}

TEST(MultiBandEQ, BandEnableRulesAndTheSingleBandPath) {
    EqHolder eq;
    eq->setChannels(1);
    eq->setEnable(true);
    eq->setBandValues(EQ::MID_HIGH, 2000.0f, 9.0f, 1.5f);
    eq->setBandEnable(EQ::MID_HIGH, true);
    std::vector<f32> x = effectsSine(960, 2000.0f);
    std::vector<f32> y = x;
    eq->processBuffer(y.data(), 960, true);
    const std::vector<f32> expected = effectsBiquad(eq->getCoefficients(EQ::MID_HIGH), x);
    for (u32 i = 0; i < 960; ++i) ASSERT_FLOAT_EQ(y[i], expected[i]) << i;
    EXPECT_NE(eq->getHistory(0, EQ::MID_HIGH)[2], 0.0f);
    // Enabling Low as well leaves the single-band path and clears the history.
    eq->setBandEnable(EQ::LOW, true);
    EXPECT_EQ(eq->getHistory(0, EQ::MID_HIGH)[2], 0.0f);
    eq->processBuffer(y.data(), 960, true);
    // A silent buffer clears the history.
    eq->processBuffer(y.data(), 480, false);
    EXPECT_EQ(eq->getHistory(0, EQ::MID_HIGH)[2], 0.0f);
    // Low type 1 on a disabled band changes nothing until it is enabled.
    eq->setBandEnable(EQ::LOW, false);
    const f32 before = eq->getCoefficients(EQ::LOW)[0];
    eq->setLowType(EQ::LOW_SHELF);
    EXPECT_EQ(eq->getCoefficients(EQ::LOW)[0], before);
    eq->setBandValues(EQ::LOW, 200.0f, 6.0f, 0.7f);
    eq->setBandEnable(EQ::LOW, true);
    f32 shelf[5];
    EQ::computeBand(EQ::LOW_SHELF, 200.0f, 6.0f, 0.7f, shelf);
    EXPECT_FLOAT_EQ(eq->getCoefficients(EQ::LOW)[0], shelf[0]);
    // Outputs below 1e-6 are flushed to 0.
    std::vector<f32> tiny(480, 5e-7f);
    eq->setBandEnable(EQ::LOW, false);
    eq->processBuffer(tiny.data(), 480, true);
    for (f32 v : tiny) ASSERT_EQ(v, 0.0f);
}

TEST(MultiBandEQ, PropertiesEditTheEqualiser) {
    EqHolder eq;
    KzPropertyList list;
    eq->createProperty(&list);
    for (const char* name : {"Bypass", "Enable", "LowEnable", "LowType", "LowFreq", "LowQ", "LowGain", "MidLowEnable",
                             "MidHighGain", "HighEnable", "HighType", "HighQ"})
        EXPECT_NE(list.findByName(name), nullptr) << name;
    EXPECT_STREQ(eq->getDTI()->getName(), "sSound::NativeSystemXAudio2::MultiBandEQ");
}

TEST(SoundVoiceFilter, CoefficientsAndHistory) {
    f32 a[5], b[5], k = 0;
    // 30,000 Hz is limited to 23,900 Hz at 48,000 Hz.
    ASSERT_TRUE(cSoundVoiceFilter::computeCoefficients(5, 30000, 0, 0.7f, 48000.0f, a, &k));
    ASSERT_TRUE(cSoundVoiceFilter::computeCoefficients(5, 23900, 0, 0.7f, 48000.0f, b, &k));
    for (u32 i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(a[i], b[i]);
    // A peaking filter with Q 0 cannot be computed.
    EXPECT_FALSE(cSoundVoiceFilter::computeCoefficients(1, 1000, 6.0f, 0.0f, 48000.0f, a, &k));

    cSoundVoiceFilter* filter = new cSoundVoiceFilter(2);
    filter->applyParams({1, 1, 1000, 6.0f, 1.0f});
    std::vector<f32> stereo(960, 0.25f);
    filter->processBuffer(stereo.data(), 480, 2, true);
    EXPECT_NE(filter->getHistory(0)[2], 0.0f);
    // Only the frequency changes: the history stays; the type changes: it goes.
    filter->applyParams({1, 1, 2000, 6.0f, 1.0f});
    EXPECT_NE(filter->getHistory(0)[2], 0.0f);
    filter->applyParams({1, 2, 2000, 6.0f, 1.0f});
    EXPECT_EQ(filter->getHistory(0)[2], 0.0f);
    // A six-channel buffer passes a two-channel filter unchanged.
    std::vector<f32> six(2880, 0.25f);
    filter->processBuffer(six.data(), 480, 6, true);
    for (f32 v : six) ASSERT_EQ(v, 0.25f);
    // A filter given Q 0 passes the signal rather than NaN.
    filter->applyParams({1, 1, 1000, 6.0f, 0.0f});
    std::vector<f32> pass(960, 0.25f);
    filter->processBuffer(pass.data(), 480, 2, true);
    for (f32 v : pass) ASSERT_EQ(v, 0.25f);
    filter->Release();
}

TEST(SoundFoldDown, FoldsSixChannelsToTwoOnAStereoOutput) {
    cSoundFoldDown* fold = new cSoundFoldDown;
    f32 frame[6] = {1, 0, 1, 0, 0, 0};
    fold->setOutputChannels(2);
    fold->processBuffer(frame, 1, true);
    EXPECT_FLOAT_EQ(frame[0], 1.70794576f);
    EXPECT_FLOAT_EQ(frame[1], 0.70794576f);
    for (u32 c = 2; c < 6; ++c) EXPECT_EQ(frame[c], 0.0f);
    // A six-channel output leaves the frame as it is.
    f32 six[6] = {1, 0, 1, 0, 0, 0};
    fold->setOutputChannels(6);
    fold->processBuffer(six, 1, true);
    EXPECT_EQ(six[2], 1.0f);
    fold->Release();
}

}  // namespace
