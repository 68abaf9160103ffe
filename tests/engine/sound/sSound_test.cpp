#include "engine/sound/sSound.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "engine/core/KzPropertyList.h"
#include "engine/sound/rSoundEQ.h"
#include "engine/sound/rSoundReverb.h"
#include "tests/engine/sound/SoundSystemFixture.h"

namespace {

using soundtest::SoundSystemTest;

KzMatrix soundRowsMatrix(f32 row1Sq, f32 row2Sq) {
    KzMatrix m = KzMatrix::identity();
    m.m[1][1] = std::sqrt(row1Sq);
    m.m[2][2] = std::sqrt(row2Sq);
    return m;
}

TEST(sSoundVolume, LawClampsDecibelsAndLinear) {
    struct Case {
        f32 value;
        bool db;
        f32 expect;
    } cases[] = {{-96.0f, true, 0.0f}, {-120.0f, true, 0.0f}, {10.0f, true, 1.9953f}, {2.5f, false, 1.9953f},
                 {-1.0f, false, 0.0f}, {-6.0f, true, 0.501187f}, {0.7f, false, 0.7f}};
    for (const Case& c : cases) EXPECT_NEAR(sSound::volumeLaw(c.value, c.db), c.expect, 1e-5f) << c.value;
    EXPECT_EQ(sSound::volumeLaw(-96.0f, true), 0.0f);
}

TEST_F(SoundSystemTest, CategoryVolumesMultiplyTheTotal) {
    sound->setTotalMasterVol(0.5f, false);
    sound->setBgmMasterVol(0.5f, false);
    sound->setEventMasterVol(-96.0f, true);
    EXPECT_FLOAT_EQ(sound->getCategoryVolume(0), 0.5f);
    EXPECT_FLOAT_EQ(sound->getCategoryVolume(1), 0.25f);
    EXPECT_EQ(sound->getCategoryVolume(5), 0.0f);
    EXPECT_EQ(sound->getCategoryVolume(6), 0.0f);
    sound->reset();
    EXPECT_FLOAT_EQ(sound->getCategoryVolume(1), 1.0f);
}

TEST_F(SoundSystemTest, ListenerRowsMustBeUnitLength) {
    const KzMatrix good = soundRowsMatrix(1.0015f, 1.0f);
    EXPECT_TRUE(sound->setListener(good, 1));
    EXPECT_FLOAT_EQ(sound->getListener(1).m[1][1], good.m[1][1]);
    EXPECT_FALSE(sound->setListener(soundRowsMatrix(0.998f, 1.0f), 2));
    EXPECT_EQ(sound->getListener(2).m[1][1], 1.0f);
    EXPECT_FALSE(sound->setListener(soundRowsMatrix(1.0f, 1.0f), 4));
    // Each row alone may lean by one thousandth, the pair together too.
    EXPECT_FALSE(sound->setListener(soundRowsMatrix(1.0015f, 1.0015f), 0));

    KzMatrix moved = KzMatrix::identity();
    moved.m[3][0] = 5.0f;
    ASSERT_TRUE(sound->setListener(moved, 0));
    EXPECT_FLOAT_EQ(sound->getListenerRecord(0).inverse.m[3][0], -5.0f);
    EXPECT_TRUE(sound->isListenerActive(0));
    EXPECT_FALSE(sound->isListenerActive(1));
    EXPECT_FALSE(sound->isListenerActive(7));
}

TEST_F(SoundSystemTest, SpeakerAnglesClampAndLayoutsPlaceTheSpeakers) {
    EXPECT_EQ(sound->getSpeakerStep(0), 682);
    EXPECT_EQ(sound->getSpeakerStep(1), 1365);
    EXPECT_EQ(sound->getSpeakerStep(3), 2275);
    sound->setSpeakerAngles(-0.2f, 0.7f, 0.3f, 1.5f);
    EXPECT_EQ(sound->getSpeakerAngle(0), 0.0f);
    EXPECT_EQ(sound->getSpeakerAngle(1), 0.5f);
    EXPECT_EQ(sound->getSpeakerAngle(2), 0.5f);
    EXPECT_EQ(sound->getSpeakerAngle(3), 1.0f);
    sound->setDefaultAngles();
    EXPECT_EQ(sound->getSpeakerStep(0), 512);
    EXPECT_EQ(sound->getSpeakerStep(2), 3584);
}

TEST_F(SoundSystemTest, PropertiesReachTheSettersAndDownMixObeysEditEnable) {
    KzPropertyList list;
    sound->createProperty(&list);
    KzProperty* se = list.findByName("SeMasterVol");
    ASSERT_NE(se, nullptr);
    se->setF32(-6.0f);
    EXPECT_NEAR(sound->getMasterVol(1), 0.501187f, 1e-5f);
    EXPECT_NEAR(se->getF32(), -6.0f, 1e-4f);

    KzProperty* centre = list.findByName("CenterGain");
    ASSERT_NE(centre, nullptr);
    EXPECT_NEAR(centre->getF32(), -3.0f, 1e-4f);
    sound->setEditEnable(false);
    centre->setF32(0.0f);
    EXPECT_FLOAT_EQ(sound->getDownMixGain(0), sSound::DOWNMIX_DEFAULT);
    sound->setEditEnable(true);
    centre->setF32(0.0f);
    EXPECT_FLOAT_EQ(sound->getDownMixGain(0), 1.0f);
    sound->setEditEnable(false);
    list.findByName("Default Gain")->fireEvent();
    EXPECT_FLOAT_EQ(sound->getDownMixGain(0), sSound::DOWNMIX_DEFAULT);

    // The listener pages go through the setter and its check.
    KzProperty* listener = list.findByName("ListeningMatrix[2]");
    ASSERT_NE(listener, nullptr);
    const KzMatrix bad = soundRowsMatrix(0.9f, 1.0f);
    listener->setMatrix(&bad.m[0][0]);
    EXPECT_EQ(sound->getListener(2).m[1][1], 1.0f);
    KzMatrix moved = KzMatrix::identity();
    moved.m[3][2] = 4.0f;
    listener->setMatrix(&moved.m[0][0]);
    EXPECT_EQ(sound->getListener(2).m[3][2], 4.0f);
    EXPECT_EQ(sound->getListenerRecord(2).inverse.m[3][2], -4.0f);
    ASSERT_NE(list.findByName("mpCurveSet"), nullptr);
    EXPECT_EQ(list.findByName("mpCurveSet")->getObject(), nullptr);

    list.findByName("LeftFront")->setF32(-0.2f);
    EXPECT_EQ(sound->getSpeakerAngle(0), 0.0f);
    EXPECT_NEAR(sound->getSpeakerAngle(3), 0.611111f, 1e-6f);
}

TEST_F(SoundSystemTest, EqSettingOutsideTheNineEqsReachesNone) {
    // Entries of category 8 and 12: the second names no EQ.
    soundtest::Bytes b;
    b.tag("EQUR").u8v(1).u8v(0).u16v(2).u32v(0);
    for (u32 category : {8u, 12u}) {
        b.u32v(category == 8 ? 1 : 2).u32v(category).u32v(1).zeros(8);
        for (u32 k = 0; k < 12; ++k) b.f32v(1.0f);
    }
    auto* eq = new rSoundEQ;
    ASSERT_TRUE(soundtest::loadBytes(*eq, b.data()));
    sound->setEq(eq);
    eq->release();
    EXPECT_NE(sound->setEqSetting(1, 0), nullptr);
    EXPECT_EQ(sound->setEqSetting(2, 0), nullptr);
    EXPECT_EQ(sound->setEqSetting(3, 0), nullptr);
    // A setting without transition reaches the native layer in the next frame.
    sound->move();
    EXPECT_TRUE(native->effectSets.empty());
    sound->move();
    ASSERT_EQ(native->effectSets.size(), 1u);
    EXPECT_EQ(native->effectSets[0], 1u);
    sound->setEq(nullptr);
}

TEST_F(SoundSystemTest, ReverbTransitionReachesItsTargetOnTime) {
    soundtest::TestFrameClock frameClock;
    frameClock.delta = 6.0f;  // 100 ms frames
    soundtest::Bytes b;
    b.tag("REVR").u8v(1).u8v(0).u16v(1).u32v(0);
    b.u32v(4).f32v(0.5f).s32v(-1000).s32v(-200);
    b.zeros(64 - 16);
    auto* reverb = new rSoundReverb;
    ASSERT_TRUE(soundtest::loadBytes(*reverb, b.data()));
    sound->setReverb(reverb);
    reverb->release();
    sound->setReverbSetting(4, 5, 500);  // no fifth listener
    sound->move();
    EXPECT_TRUE(native->effectSets.empty());

    sound->setReverbSetting(4, 1, 500);
    sound->move();  // takes the start from the native layer
    for (int frame = 1; frame <= 4; ++frame) {
        sound->move();
        EXPECT_EQ(native->lastReverb.listener, 1u);
        EXPECT_EQ(native->lastReverb.room, -10000 + 9000 * frame / 5) << frame;
    }
    sound->move();
    EXPECT_EQ(native->lastReverb.room, -1000);
    EXPECT_EQ(native->lastReverb.roomHF, -200);
    EXPECT_FLOAT_EQ(native->lastReverb.outputLevel, 0.5f);
    const size_t sets = native->effectSets.size();
    sound->move();
    EXPECT_EQ(native->effectSets.size(), sets);
    sound->setReverb(nullptr);
}

TEST_F(SoundSystemTest, ReleaseAllRunsOnce) {
    sound->releaseAll();
    sound->releaseAll();
    sound.reset();
}

TEST(sSoundThreads, DefaultLayerRunsBothThreadsOnTheManualClock) {
    win32::ManualClock clock(0);
    sSound sound;
    EXPECT_EQ(sSound::getInstance(), &sound);
    const u32 start = sound.getSoundClock();
    // The threads follow the clock rather than move it: the sound clock only
    // advances as the test moves time on, and never past it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (sound.getSoundClock() == start && std::chrono::steady_clock::now() < until) {
        clock.advanceMs(5);
        std::this_thread::yield();
    }
    EXPECT_GT(sound.getSoundClock(), start);
    EXPECT_LE(sound.getSoundClock(), timeGetTime());
}

}  // namespace
