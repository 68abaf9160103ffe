#include <gtest/gtest.h>

#include "tests/engine/sound/SoundSystemFixture.h"

namespace {

using soundtest::SeEntry;
using soundtest::SoundSystemTest;

TEST_F(SoundSystemTest, RingsHoldOneRecordLessThanTheirSize) {
    for (u32 i = 0; i < 128; ++i) sound->stopSe(nullptr, static_cast<s32>(i), -1, false);
    EXPECT_EQ(sound->getSeQueued(), 127u);
    for (u32 i = 0; i < 40; ++i) sound->stopStream(nullptr, static_cast<s32>(i), -1, false);
    EXPECT_EQ(sound->getStreamQueued(), 31u);
    frame();
    EXPECT_EQ(sound->getSeQueued(), 0u);
    EXPECT_EQ(sound->getStreamQueued(), 0u);
    for (u32 i = 0; i < 200; ++i) sound->stopSe(nullptr, static_cast<s32>(i), -1, false);
    EXPECT_EQ(sound->getSeQueued(), 127u);
}

TEST_F(SoundSystemTest, RequestsWaitForTheFramePublishingThem) {
    rSoundRequest* res = seRequests({SeEntry{}});
    sound->requestSe(res, 0, 7);
    tick();
    EXPECT_EQ(playingSe(), 0u);
    frame();
    ASSERT_EQ(playingSe(), 1u);
    EXPECT_EQ(se(0).mOwner, 7);
    EXPECT_EQ(se(0).mRequestNo, 0u);
    EXPECT_EQ(sound->findSeRequest(res, 0, -1), 1u);
    EXPECT_EQ(sound->findSeRequest(nullptr, -1, -1), 0u);
    EXPECT_EQ(seNative(0)->starts, 1);
}

TEST_F(SoundSystemTest, StopInThePlaysFrameStopsTheNewVoice) {
    rSoundRequest* res = seRequests({SeEntry{}});
    const s32 refs = res->getRefCount();
    sound->requestSe(res, 0, 1);
    sound->stopSe(res, 0, 1, false);
    frame();
    EXPECT_EQ(playingSe(), 0u);
    EXPECT_EQ(seNative(0)->starts, 0);
    EXPECT_EQ(res->getRefCount(), refs);
}

TEST_F(SoundSystemTest, ParametersOfThePlaysBatchReachTheNewVoiceOnce) {
    rSoundRequest* res = seRequests({SeEntry{}});
    sound->addSePitch(res, 0, 1, 100, false);
    sound->requestSe(res, 0, 1);
    sound->addSePitch(res, 0, 1, 50, false);
    sound->addSePitch(res, 0, 2, 1000, false);  // another owner
    frame();
    ASSERT_EQ(playingSe(), 1u);
    EXPECT_EQ(se(0).mPitch, 150);
}

TEST_F(SoundSystemTest, StartDelayHoldsTheNativeStart) {
    SeEntry e;
    e.delay = 500;
    rSoundRequest* res = seRequests({e});
    sound->requestSe(res, 0, 1);
    frame();
    EXPECT_EQ(se(0).mStartClock, 1000u);
    tick(495);
    EXPECT_EQ(seNative(0)->starts, 0);
    tick(5);
    EXPECT_EQ(seNative(0)->starts, 1);
    EXPECT_TRUE(se(0).mFlags & sSound::cVoice::FLAG_STARTED);
}

TEST_F(SoundSystemTest, OneShotEndsAfterItsNativeVoiceAndItsEndMargin) {
    SeEntry e;
    e.endMargin = 20;
    rSoundRequest* res = seRequests({e});
    sound->requestSe(res, 0, 1);
    frame();
    tick();
    seNative(0)->finished = true;
    tick(10);
    EXPECT_EQ(se(0).mLifeState, 1u);  // 15 ms since the start: inside the margin
    tick(10);
    EXPECT_EQ(se(0).mLifeState, 0u);
    EXPECT_EQ(se(0).mpRequestResource, nullptr);
}

TEST_F(SoundSystemTest, RequestsQueuedWhilePausedNeverSound) {
    soundtest::TestFrameClock frameClock;
    rSoundRequest* res = seRequests({SeEntry{}});
    sound->requestSe(res, 0, 1);
    frame();
    ASSERT_EQ(se(0).mLifeState, 1u);

    frameClock.paused = true;
    sound->requestSe(res, 0, 2);
    frame();
    EXPECT_EQ(se(0).mLifeState, 2u);
    EXPECT_EQ(seNative(0)->pauses, 1);
    frameClock.paused = false;
    frame();
    EXPECT_EQ(se(0).mLifeState, 1u);
    EXPECT_EQ(seNative(0)->resumes, 1);
    EXPECT_EQ(playingSe(), 1u);
}

TEST_F(SoundSystemTest, LinkLimitRefusesEqualPriorityUnlessStealing) {
    SeEntry limited;
    limited.linkLimit = 1;
    limited.priority = 10;
    SeEntry stealing = limited;
    stealing.number = 1;
    stealing.steal = 1;
    rSoundRequest* res = seRequests({limited, stealing});

    sound->requestSe(res, 0, 1);
    frame();
    sound->requestSe(res, 0, 1);
    frame();
    EXPECT_EQ(playingSe(), 1u);
    const u32 first = se(0).mStartSerial;

    // Entry 1 links with entry 0's voice only through the ids, which both
    // leave open; its own resource and owner match as well.
    sound->requestSe(res, 1, 1);
    frame();
    EXPECT_EQ(playingSe(), 1u);
    u32 serial = 0;
    for (u32 i = 0; i < sSound::SE_VOICE_NUM; ++i)
        if (se(i).mLifeState) serial = se(i).mStartSerial;
    EXPECT_GT(serial, first);
}

TEST_F(SoundSystemTest, LinkChainsStopAtALoopAndAtTheLinkLimit) {
    std::vector<SeEntry> entries(5);
    for (u32 i = 0; i < 5; ++i) {
        entries[i].number = static_cast<u16>(i);
        entries[i].next = static_cast<s16>(i + 1 < 5 ? i + 1 : -1);
    }
    entries[1].next = 1;  // 0 -> 1 -> 1
    rSoundRequest* loop = seRequests(entries);
    sound->requestSe(loop, 0, 1);
    frame();
    EXPECT_EQ(playingSe(), 2u);

    sound->stopSeNow(nullptr, -1, -1, false);
    EXPECT_EQ(playingSe(), 0u);
    entries[1].next = 2;
    rSoundRequest* chain = seRequests(entries);
    sound->setSeLinkMax(2);
    sound->requestSe(chain, 0, 1);
    frame();
    EXPECT_EQ(playingSe(), 3u);
}

TEST_F(SoundSystemTest, NotesOfOneGroupCutEachOtherOff) {
    rSoundRequest* grouped = seRequests({SeEntry{}}, 5);
    rSoundRequest* plain = seRequests({SeEntry{}});
    sound->requestSe(grouped, 0, 1);
    sound->requestSe(plain, 0, 1);
    frame();
    ASSERT_EQ(playingSe(), 2u);
    sound->requestSe(plain, 0, 2);
    frame();
    EXPECT_EQ(playingSe(), 3u);  // no group: nothing is cut
    sound->requestSe(grouped, 0, 2);
    frame();
    EXPECT_EQ(playingSe(), 3u);
    EXPECT_EQ(sound->findSeRequest(grouped, 0, 1), 0u);
    EXPECT_EQ(sound->findSeRequest(grouped, 0, 2), 1u);
}

TEST_F(SoundSystemTest, PauseAndResumeByRequestHoldTheVoice) {
    rSoundRequest* res = seRequests({SeEntry{}});
    sound->requestSe(res, 0, 1);
    frame();
    sound->pauseSe(res, -1, -1, false);
    frame();
    EXPECT_EQ(se(0).mLifeState, 2u);
    sound->resumeSe(nullptr, 0, -1, false);
    frame();
    EXPECT_EQ(se(0).mLifeState, 1u);
    EXPECT_EQ(seNative(0)->resumes, 1);
}

TEST_F(SoundSystemTest, WeakestVoiceGivesWayWhenAllAreTaken) {
    SeEntry weak;
    SeEntry strong;
    strong.number = 1;
    strong.priority = 5;
    rSoundRequest* res = seRequests({weak, strong});
    for (u32 i = 0; i < sSound::SE_VOICE_NUM - 1; ++i) sound->requestSe(res, 0, static_cast<intptr_t>(i));
    frame();
    sound->requestSe(res, 0, 127);
    frame();
    ASSERT_EQ(playingSe(), 128u);
    sound->requestSe(res, 0, 999);
    frame();
    EXPECT_EQ(sound->findSeRequest(res, 0, 999), 0u);
    sound->requestSe(res, 1, 1000);
    frame();
    EXPECT_EQ(sound->findSeRequest(res, 1, 1000), 1u);
    EXPECT_EQ(sound->findSeRequest(res, 0, 0), 0u);  // the oldest gave way
}

TEST_F(SoundSystemTest, StreamVoiceWithoutDeviceIsReleasedByTheUpdate) {
    native->deviceUp = false;
    sSound::cStreamVoice& v = sound->getStreamVoice(0);
    {
        std::lock_guard<std::recursive_mutex> work(sound->getWorkLock());
        v.mLifeState = sSound::cVoice::LIFE_PLAYING;
        v.mpNative = sound->getNativePool()->get(1, 0);
    }
    sound->stopStreamNow(nullptr, -1, -1, false);
    EXPECT_EQ(v.mLifeState, 0u);
}

}  // namespace
