#include <gtest/gtest.h>

#include <cstring>

#include "tests/engine/sound/SoundSystemFixture.h"

namespace {

using soundtest::SoundSystemTest;
using Voice = sSound::cVoice;

sSound::Params voiceParams(s32 a, s32 b = 0) {
    sSound::Params p{};
    p.w[0].i = a;
    p.w[1].i = b;
    return p;
}

sSound::Params voiceParamF(f32 a, f32 b = 0.0f) {
    sSound::Params p{};
    p.w[0].f = a;
    p.w[1].f = b;
    return p;
}

TEST(sSoundCommand, CommandsAndTheirLimits) {
    struct Case {
        const char* what;
        u32 code;
        sSound::Params p;
        bool (*check)(const Voice&);
    } cases[] = {
        {"mask of listener 4 is out of range", 11, voiceParams(4), [](const Voice& v) { return v.mListenerMask == 0; }},
        {"mask of listener 2", 11, voiceParams(2), [](const Voice& v) { return v.mListenerMask == 4; }},
        {"negative mask keeps its listener bits", 12, voiceParams(-3),
         [](const Voice& v) { return v.mListenerMask == 0xDu; }},
        {"priority above 127", 17, voiceParams(300), [](const Voice& v) { return v.mPriority == 127; }},
        {"steal mode becomes 1", 18, voiceParams(5), [](const Voice& v) { return v.mStealMode == 1; }},
        {"negative doppler factor", 40, voiceParamF(-1.0f), [](const Voice& v) { return v.mDopplerFactor == 0.0f; }},
        {"doppler factor above 40", 40, voiceParamF(50.0f), [](const Voice& v) { return v.mDopplerFactor == 40.0f; }},
        {"negative LFE volume", 35, voiceParamF(-0.5f), [](const Voice& v) { return v.mLfeVolume == 0.0f; }},
        {"send volume above +6 dB", 4, voiceParamF(3.0f), [](const Voice& v) { return v.mSendVolume == 1.9953f; }},
        {"volume is not clamped", 1, voiceParamF(5.0f), [](const Voice& v) { return v.mVolume == 5.0f; }},
        {"user word 1", 13, voiceParams(1, 77), [](const Voice& v) { return v.mUserWord[1] == 77; }},
        {"negative user word index", 13, voiceParams(-1, 77),
         [](const Voice& v) { return v.mUserWord[0] == 0 && v.mUserWord[1] == 0 && v.mPitch == 0; }},
        {"channel gain 5", 41, [] {
             sSound::Params p = voiceParams(5);
             p.w[1].f = 0.5f;
             return p;
         }(), [](const Voice& v) { return v.mChannelGain[5] == 0.5f; }},
        {"negative channel index", 41, voiceParams(-1),
         [](const Voice& v) { return v.mChannelGain[0] == 1.0f && v.mDirection == -1; }},
        {"output bus 7", 30, voiceParams(7), [](const Voice& v) { return v.mOutputBus == -1; }},
        {"output bus 2", 30, voiceParams(2), [](const Voice& v) { return v.mOutputBus == 2; }},
        {"bus group 6", 29, voiceParams(6), [](const Voice& v) { return (v.mBusSelect & 7) == 0; }},
        {"three volumes at once", 31, voiceParamF(0.5f),
         [](const Voice& v) { return v.mVolume == 0.5f && v.mSendVolume == 0.5f && v.mLfeVolume == 0.5f; }},
        {"codes from 43 on change nothing", 43, voiceParams(9), [](const Voice& v) { return v.mPitch == 0; }},
    };
    for (const Case& c : cases) {
        sSound::cSeVoice v;
        v.resetVoice();
        v.mFlags &= ~Voice::FLAG_CHANGED;
        sSound::applyVoiceCommand(&v, c.code, c.p);
        EXPECT_TRUE(c.check(v)) << c.what;
        EXPECT_TRUE(v.mFlags & Voice::FLAG_CHANGED) << c.what;
    }
}

TEST(sSoundCommand, StartSettingsFreezeOnceTheNativeVoiceStarted) {
    sSound::cSeVoice v;
    v.resetVoice();
    v.mLifeState = Voice::LIFE_PLAYING;
    v.mFlags |= Voice::FLAG_STARTED;
    for (u32 code : {14u, 29u, 30u, 39u}) sSound::applyVoiceCommand(&v, code, voiceParams(2));
    EXPECT_EQ(v.mStartDelay, 0u);
    EXPECT_EQ(v.mBusSelect & 7, 0u);
    EXPECT_EQ(v.mOutputBus, -1);
    EXPECT_EQ(v.mSendBus, -1);
}

// A bank note in memory: the bytes of a bank entry.
rSoundBank::Entry voiceNote(u8 kind, u8 flags, u8 root = 60) {
    rSoundBank::Entry e;
    e.bytes[8] = kind;
    e.bytes[9] = flags;
    e.bytes[13] = 127;
    e.bytes[29] = 127;
    e.bytes[31] = 127;
    e.bytes[79] = root;
    return e;
}

void voicePutU16(rSoundBank::Entry& e, u32 at, u16 v) {
    e.bytes[at] = static_cast<u8>(v);
    e.bytes[at + 1] = static_cast<u8>(v >> 8);
}

TEST_F(SoundSystemTest, NoteNumbersTurnIntoPitch) {
    const f32 first = sound->getPitchOffset(0);
    EXPECT_NEAR(first, -260.2537f, 1e-3f);
    EXPECT_NEAR(sound->getPitchOffset(1), first - 9600.0f, 1e-3f);
    struct Case {
        u8 kind;
        u32 note;
        f32 cents;
    } cases[] = {{3, 47, first - 1000.0f}, {3, 60, first - 900.0f}, {3, 100, first + 700.0f},
                 {7, 60, sound->getPitchOffset(1) + 2700.0f}};
    for (const Case& c : cases) {
        sSound::cSeVoice& v = se(0);
        v.resetVoice();
        const rSoundBank::Entry note = voiceNote(c.kind, 0);
        v.setupNotePitch(&note, c.note);
        EXPECT_NEAR(v.mNotePitch, c.cents, 1e-3f) << c.note;
    }
    // A fixed note plays its root whatever note is asked.
    const rSoundBank::Entry fixed = voiceNote(3, 0x01, 47);
    se(0).setupNotePitch(&fixed, 100);
    EXPECT_NEAR(se(0).mNotePitch, first - 1000.0f, 1e-3f);
}

TEST_F(SoundSystemTest, AmplitudeEnvelopeAttacksDecaysAndReleases) {
    rSoundBank::Entry note = voiceNote(3, 0x10);
    voicePutU16(note, 40, 100);  // attack
    voicePutU16(note, 42, 100);  // decay
    voicePutU16(note, 46, 200);  // release
    note.bytes[56] = 127;        // sustain 1.0
    sSound::cSeVoice& v = se(0);
    std::lock_guard<std::recursive_mutex> work(sound->getWorkLock());
    v.resetVoice();
    v.mpNote = &note;
    v.setupNotePitch(&note, 60);
    v.setupNote(100, 60);
    EXPECT_EQ(v.mAmpValue, 0.0f);
    v.mLifeState = Voice::LIFE_PLAYING;
    v.mFlags |= Voice::FLAG_STARTED;
    const u32 now = sound->getSoundClock();
    v.mStartClock = now;
    v.stepEnvelopes();
    EXPECT_FLOAT_EQ(v.mAmpValue, 0.001f);
    v.mStartClock = now - 50;
    v.stepEnvelopes();
    EXPECT_FLOAT_EQ(v.mAmpValue, 0.5f);
    v.mStartClock = now - 1000;
    v.stepEnvelopes();
    EXPECT_FLOAT_EQ(v.mAmpValue, 1.0f);

    v.releaseNote();
    v.stepEnvelopes();  // the release starts at this step's value
    EXPECT_TRUE(v.mReleaseRunning);
    v.mReleaseClock = now - 100;
    v.stepEnvelopes();
    EXPECT_FLOAT_EQ(v.mAmpValue, 0.5f);
    v.mReleaseClock = now - 200;
    v.stepEnvelopes();
    EXPECT_EQ(v.mLifeState, 0u);
}

TEST_F(SoundSystemTest, KeyFollowShortensTheAttackAboveTheRoot) {
    rSoundBank::Entry note = voiceNote(3, 0x10);
    voicePutU16(note, 40, 100);
    voicePutU16(note, 42, 60);
    voicePutU16(note, 44, 4096);  // sustain rate 0.001 per ms
    note.bytes[57] = 32;
    sSound::cSeVoice& v = se(0);
    v.resetVoice();
    v.mpNote = &note;
    v.setupNotePitch(&note, 72);
    v.setupNote(100, 72);
    EXPECT_EQ(v.mAttack, 50u);
    EXPECT_EQ(v.mDecay, 30u);
    EXPECT_FLOAT_EQ(v.mSustainRate, 0.002f);
}

TEST_F(SoundSystemTest, EqualVelocityBoundsUseTheHighVelocityVolume) {
    rSoundBank::Entry note = voiceNote(3, 0);
    note.bytes[28] = note.bytes[29] = 64;
    note.bytes[30] = 127;
    note.bytes[31] = 0;
    sSound::cSeVoice& v = se(0);
    v.resetVoice();
    v.mpNote = &note;
    v.setupNotePitch(&note, 60);
    v.setupNote(10, 60);
    EXPECT_EQ(v.mNoteGain, 0.0f);
}

sSound::cStreamVoice& voiceStarted(sSound::cStreamVoice& v, f32 volume) {
    v.resetVoice();
    v.mLifeState = Voice::LIFE_PLAYING;
    v.mFlags |= Voice::FLAG_STARTED;
    v.mVolume = v.mSendVolume = v.mLfeVolume = volume;
    return v;
}

TEST(sSoundFade, FadeInReachesItsTargetsAndStops) {
    sSound::cStreamVoice v;
    voiceStarted(v, 0.8f);
    v.startFade(5, 1000, 0.8f, 0.4f, 0.2f);
    EXPECT_EQ(v.mVolume, 0.0f);
    v.mSinceUpdate = 100;
    for (int i = 0; i < 9; ++i) v.stepFade();
    EXPECT_NEAR(v.mVolume, 0.72f, 1e-5f);
    EXPECT_EQ(v.mFadeMode, 1u);
    v.stepFade();
    EXPECT_EQ(v.mFadeMode, 0u);
    EXPECT_FLOAT_EQ(v.mVolume, 0.8f);
    EXPECT_FLOAT_EQ(v.mSendVolume, 0.4f);
    v.stepFade();
    EXPECT_FLOAT_EQ(v.mLfeVolume, 0.2f);
}

TEST(sSoundFade, FadeOutEndsInAStop) {
    sSound::cStreamVoice v;
    voiceStarted(v, 1.0f);
    v.startFade(6, 0, 0, 0, 0);
    v.mSinceUpdate = 5;
    v.stepFade();
    EXPECT_EQ(v.mVolume, 0.0f);
    EXPECT_EQ(v.mRequestState, Voice::REQ_STOP);

    // A fade-to during a fade-out is ignored.
    voiceStarted(v, 1.0f);
    v.startFade(6, 1000, 0, 0, 0);
    v.startFade(7, 100, 1, 1, 1);
    EXPECT_EQ(v.mFadeMode, 3u);
    EXPECT_FLOAT_EQ(v.mFadeStep[0], -0.001f);

    sSound::cStreamVoice waiting;
    waiting.resetVoice();
    waiting.startFade(6, 1000, 0, 0, 0);
    EXPECT_EQ(waiting.mRequestState, Voice::REQ_STOP);
    EXPECT_EQ(waiting.mFadeMode, 0u);
}

TEST(sSoundFade, FadeByFactorHalvesOverItsTime) {
    sSound::cStreamVoice v;
    voiceStarted(v, 1.0f);
    v.startFade(8, 200, 0.5f, 0.5f, 0.5f);
    v.mSinceUpdate = 100;
    v.stepFade();
    EXPECT_NEAR(v.mVolume, 0.75f, 1e-6f);
    v.stepFade();
    EXPECT_FLOAT_EQ(v.mVolume, 0.5f);
    EXPECT_EQ(v.mFadeMode, 0u);
}

}  // namespace
