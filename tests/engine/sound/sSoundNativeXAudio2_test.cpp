#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "engine/sound/cSoundPitchShifter.h"
#include "engine/sound/sSoundApplier.h"
#include "engine/sound/sSoundMultiBandEQ.h"
#include "engine/sound/sSoundNativeVoices.h"
#include "engine/sound/sSoundNativeXAudio2.h"
#include "engine/sound/rSoundSourceMSADPCM.h"
#include "engine/sound/rSoundSourceOggVorbis.h"
#include "tests/engine/sound/SoundSystemFixture.h"
#include "tests/support/SoundSourceWriter.h"

namespace {

// The layer on the stand-in whose threads stay idle: the test runs the
// passes itself.
class IdleXAudio2 : public sSound::NativeSystemXAudio2 {
public:
    void updateStep(sSound& sound) override { idle(sound); }
    void loadStep(sSound& sound) override { idle(sound); }

private:
    void idle(const sSound& sound) {
        std::unique_lock<std::mutex> lock(mIdleLock);
        mIdle.wait_for(lock, std::chrono::milliseconds(20), [&] { return sound.isStopping(); });
    }
    std::mutex mIdleLock;
    std::condition_variable mIdle;
};

class NativeLayerTest : public ::testing::Test {
protected:
    NativeLayerTest() {
        audio::setManualRendering(true);
        audio::setOutput(audio::Output::Ring);
        audio::setDeviceChannels(2);
    }
    ~NativeLayerTest() override {
        sound.reset();
        for (cResource* r : resources) r->release();
        audio::setOutput(audio::Output::Null);
        audio::setEngineCreateFails(false);
    }
    void make() {
        layer = new IdleXAudio2;
        sound = std::make_unique<sSound>(layer);
    }

    win32::ManualClock clock{1000 * win32::kCountsPerMs};
    IdleXAudio2* layer = nullptr;
    std::unique_ptr<sSound> sound;
    std::vector<cResource*> resources;
    std::vector<u8> xsew;
};

nSoundParams::Reverb layerReverb(u32 listener, s32 room) {
    nSoundParams::Reverb r;
    r.listener = listener;
    r.room = room;
    r.decayTime = 2.5f;
    r.outputLevel = 0.5f;
    return r;
}

TEST_F(NativeLayerTest, GraphReverbsAndSettings) {
    make();
    ASSERT_TRUE(layer->isDeviceUp());
    EXPECT_EQ(layer->getOutputChannels(), 2);
    // Listener 0's reverb exists from the start; listener 2's on first use.
    EXPECT_EQ(layer->getReverbState(0), 0);
    EXPECT_EQ(layer->getReverbState(2), -1);
    EXPECT_EQ(layer->getSend(2, 0), nullptr);
    const nSoundParams::Reverb set = layerReverb(2, -1500);
    layer->setEffectParams(&set);
    EXPECT_EQ(layer->getReverbState(2), 0);
    EXPECT_NE(layer->getSend(2, 3), nullptr);
    nSoundParams::Reverb back;
    back.listener = 2;
    layer->getEffectParams(&back);
    EXPECT_EQ(back.room, -1500);
    EXPECT_FLOAT_EQ(back.decayTime, 2.5f);
    EXPECT_FLOAT_EQ(back.outputLevel, 0.5f);
    EXPECT_EQ(layer->getI3DL2(2).WetDryMix, 100.0f);  // not in the record: kept
    EXPECT_EQ(layer->getReverbState(4), -1);

    // EQ index 5: the send EQ of send bus 1 on every listener.
    nSoundParams::Eq eq;
    eq.index = 5;
    eq.bands = 0b0100;
    for (u32 b = 0; b < 4; ++b) {
        eq.values[b * 3] = 1000.0f * static_cast<f32>(b + 1);
        eq.values[b * 3 + 1] = 3.0f;
        eq.values[b * 3 + 2] = 1.0f;
    }
    layer->setEffectParams(&eq);
    for (u32 l = 0; l < 4; ++l) {
        EXPECT_TRUE(layer->getSendEq(l, 1)->isEnable()) << l;
        EXPECT_EQ(layer->getSendEq(l, 1)->getBandMask(), 0b0100u) << l;
        EXPECT_FALSE(layer->getSendEq(l, 0)->isEnable()) << l;
        EXPECT_FLOAT_EQ(layer->getSendEq(l, 1)->getFreq(2), 3000.0f);
    }
    nSoundParams::Eq read;
    read.index = 5;
    layer->getEffectParams(&read);
    EXPECT_EQ(read.bands, 1u);  // the EQ's on flag, not its bands
    // Band bits 0 switch the EQ off.
    eq.bands = 0;
    layer->setEffectParams(&eq);
    EXPECT_FALSE(layer->getSendEq(3, 1)->isEnable());
    EXPECT_EQ(layer->getSendEq(3, 1)->getBandMask(), 0u);

    // Reverb channels: only the four corner channels switch.
    layer->setReverbChannel(0, 4, false);
    layer->setReverbChannel(0, 2, true);
    EXPECT_FALSE(layer->isReverbChannelOn(0, 4));
    EXPECT_FALSE(layer->isReverbChannelOn(0, 2));
    EXPECT_TRUE(layer->isReverbChannelOn(0, 5));

    // Pitch shifting builds its four shifters, one per slot.
    layer->setPitchShift(true);
    EXPECT_TRUE(layer->isPitchShiftOn());
    ASSERT_NE(layer->getShifter(3), nullptr);
    layer->setPitchShift(false);
    EXPECT_FALSE(layer->isPitchShiftOn());

    layer->setPitchShiftParam(16);
    EXPECT_EQ(layer->getPitchShiftParam(), -1);
    layer->setPitchShiftParam(3);
    layer->setPitchShiftParam(-1);
    EXPECT_EQ(layer->getPitchShiftParam(), -1);
}

TEST_F(NativeLayerTest, FailedEngineLeavesTheDeviceDown) {
    audio::setEngineCreateFails(true);
    make();
    EXPECT_FALSE(layer->isDeviceUp());
    const nSoundParams::Reverb set = layerReverb(2, -1500);
    layer->setEffectParams(&set);
    EXPECT_EQ(layer->getReverbState(2), -1);
    nSoundParams::Reverb back;
    back.listener = 2;
    back.room = 7;
    layer->getEffectParams(&back);
    EXPECT_EQ(back.room, 7);  // left as it was
}

// A kind-0 note of an "xsew" is heard through the graph and ends with its data.
TEST_F(NativeLayerTest, SoundEffectPlaysThroughTheGraph) {
    make();
    auto* bank = new rSoundBank;
    ASSERT_TRUE(soundtest::loadBytes(*bank, soundtest::synthBankFile().data()));
    auto* res = new rSoundRequest;
    ASSERT_TRUE(soundtest::loadBytes(*res, soundtest::seRequestFile({{}}).data()));
    res->attachBank(0, bank);
    bank->release();
    resources.push_back(res);
    auto* entry = const_cast<rSoundBank::Entry*>(bank->getEntry(0));
    entry->bytes[8] = 0;
    soundsource::XsewSpec spec;
    spec.blocks = 8;
    // A memory stream lends its bytes to the source: they stay with the test.
    xsew = soundsource::makeXsew(spec);
    KzMemoryStream stream(xsew.data(), static_cast<u32>(xsew.size()), KzMemoryStream::MODE_READ);
    auto* source = new rSoundSourceMSADPCM;
    ASSERT_TRUE(source->load(&stream));
    entry->source = source;

    sound->requestSe(res, 0, 7);
    clock.advanceMs(16);
    sound->move();
    ASSERT_TRUE(sound->updatePass());
    clock.advanceMs(5);
    ASSERT_TRUE(sound->updatePass());
    u32 playing = 0;
    for (u32 i = 0; i < sSound::SE_VOICE_NUM; ++i) playing += sound->getSeVoice(i).mLifeState != 0;
    ASSERT_EQ(playing, 1u);

    f32 peak = 0.0f;
    for (int b = 0; b < 4; ++b) ASSERT_TRUE(audio::renderBlock());
    for (f32 v : audio::takeRing()) peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.01f);
    // 1,024 frames played: the buffer is done and the voice ends.
    clock.advanceMs(5);
    ASSERT_TRUE(sound->updatePass());
    playing = 0;
    for (u32 i = 0; i < sSound::SE_VOICE_NUM; ++i) playing += sound->getSeVoice(i).mLifeState != 0;
    EXPECT_EQ(playing, 0u);
}

}  // namespace

namespace {

// A 1-second mono "sngw" played by one stream native voice on the graph.
TEST_F(NativeLayerTest, StreamVoicePlaysItsRingToTheEnd) {
    make();
    soundsource::OggSpec spec;
    spec.channels = 1;
    spec.frames = 48000;
    xsew = soundsource::makeOggVorbis(spec);
    ASSERT_FALSE(xsew.empty());
    KzMemoryStream stream(xsew.data(), static_cast<u32>(xsew.size()), KzMemoryStream::MODE_READ);
    auto* source = new rSoundSourceOggVorbis;
    ASSERT_TRUE(source->load(&stream));
    resources.push_back(source);

    struct Case {
        u32 category;
        u32 slot;  // the source voice it plays through: 0 plain mono, 3 the music twin
    } cases[] = {{3, 0}, {1, 3}};
    for (const Case& c : cases) {
        sSound::cStreamVoice voice;
        voice.mpSource = source;
        voice.mChannels = 1;
        voice.mCategory = c.category;
        voice.mLifeState = 1;
        auto* native = static_cast<cSoundStreamNativeVoice*>(
            sound->getNativePool()->get(sSound::NativeVoice::KIND_STREAM, 0));
        native->bind(&voice);
        EXPECT_EQ(native->getSourceVoice(), native->getVoiceOf(c.slot)) << c.category;
        EXPECT_EQ(native->getPrefill(), 1u);  // 96,000 / 131,072 + 1
        ASSERT_TRUE(native->openSource());
        native->prepare();
        EXPECT_EQ(native->getLastFilled(), 0u);
        EXPECT_EQ(native->getLastSubmitted(), 0u);
        native->start();
        u32 blocks = 0;
        f32 peak = 0.0f;
        while (!native->isFinished() && blocks < 400) {
            native->fill();
            native->submit();
            ASSERT_TRUE(audio::renderBlock());
            native->trackPosition();
            for (f32 v : audio::takeRing()) peak = std::max(peak, std::fabs(v));
            ++blocks;
        }
        EXPECT_TRUE(native->isSourceEnded());
        EXPECT_GT(peak, 0.05f);
        // 48,000 frames are 100 blocks; the play position followed them.
        EXPECT_GE(blocks, 100u);
        EXPECT_LE(blocks, 104u);
        EXPECT_EQ(voice.mPlayPosition, 48000u);
        native->stopAndFlush();
        native->closeSource();
        native->reset();
        voice.mpSource = nullptr;
    }
}

}  // namespace

namespace {

TEST_F(NativeLayerTest, PcmRingWritesWrapsAndChecksItsOwner) {
    make();
    int owner = 0, other = 0;
    sound->openPcm(&owner, 16);
    sound->setPcmChannels(&owner, 2);
    sound->startPcm(&owner);
    auto* pcm = static_cast<cSoundPcmNativeVoice*>(sound->getNativePool()->get(sSound::NativeVoice::KIND_PCM, 0));
    ASSERT_NE(pcm->getSourceVoice(), nullptr);
    std::vector<u8> chunk(1048, 0x11);
    for (u32 i = 0; i < 1000; ++i) sound->writePcm(&owner, chunk.data(), 1048);
    ASSERT_EQ(pcm->getWritePosition(), 1048000u);
    // Another owner changes nothing.
    sound->writePcm(&other, chunk.data(), 1048);
    EXPECT_EQ(pcm->getWritePosition(), 1048000u);
    EXPECT_FALSE(sound->isPcmPlaying(&other));
    EXPECT_TRUE(sound->isPcmQueueBelow(&other, 1));
    EXPECT_TRUE(sound->isPcmPlaying(&owner));
    // 3,000 bytes at 1,048,000: 576 to the ring's end, 2,424 from its start.
    std::vector<u8> wrap(3000, 0x22);
    const size_t before = pcm->getSubmitted().size();
    sound->writePcm(&owner, wrap.data(), 3000);
    ASSERT_EQ(pcm->getSubmitted().size(), before + 2);
    EXPECT_EQ(pcm->getSubmitted()[before], 576u);
    EXPECT_EQ(pcm->getSubmitted()[before + 1], 2424u);
    EXPECT_EQ(pcm->getWritePosition(), 2424u);
    EXPECT_EQ(pcm->getWrapMark(), 2424u);
    EXPECT_EQ(pcm->getRing()[0], 0x22);
    // More than the ring holds is refused.
    std::vector<u8> huge(cSoundPcmNativeVoice::RING_BYTES + 1, 0x33);
    sound->writePcm(&owner, huge.data(), static_cast<u32>(huge.size()));
    EXPECT_EQ(pcm->getWritePosition(), 2424u);
    EXPECT_EQ(pcm->getSubmitted().size(), before + 2);
    // Far from the wrap mark, clearing ahead zeroes 2,880 bytes and moves on.
    sound->clearPcmAhead(&owner);
    EXPECT_EQ(pcm->getWritePosition(), 2424u + 2880u);
    EXPECT_EQ(pcm->getRing()[2424], 0);
    sound->stopPcm(&owner);
    EXPECT_EQ(pcm->getSourceVoice(), nullptr);
    EXPECT_EQ(pcm->getWritePosition(), 0u);
    EXPECT_EQ(sound->getPcmVoice().mLifeState, 0u);
}

// A mono PCM voice sounds in the centre only; on a two-channel output the
// fold-down gives both sides the centre's gain.
TEST_F(NativeLayerTest, PcmVoiceSoundsThroughTheFoldDown) {
    make();
    int owner = 0;
    sound->openPcm(&owner, 16);
    sound->setPcmChannels(&owner, 1);
    std::vector<s16> samples(480);
    for (u32 i = 0; i < 480; ++i) samples[i] = static_cast<s16>(8000.0 * std::sin(i * 0.05));
    sound->writePcm(&owner, samples.data(), 960);
    sound->startPcm(&owner);
    sound->setPcmVolume(&owner, -6.0f, true);
    ASSERT_TRUE(audio::renderBlock());
    const std::vector<f32> ring = audio::takeRing();
    ASSERT_EQ(ring.size(), 960u);
    const f32 gain = std::pow(10.0f, -6.0f / 20.0f) * sSound::DOWNMIX_DEFAULT;
    for (u32 i = 0; i < 480; ++i) {
        ASSERT_NEAR(ring[2 * i], samples[i] / 32768.0f * gain, 1e-5f) << i;
        ASSERT_NEAR(ring[2 * i + 1], samples[i] / 32768.0f * gain, 1e-5f) << i;
    }
    sound->stopPcm(&owner);
}

}  // namespace

namespace {

// A mono stream with a shift is lent a shifter and plays through it when its
// source has a period table; without one it gives the shifter up.
TEST_F(NativeLayerTest, StreamWithAShiftPlaysThroughALentShifter) {
    make();
    layer->setPitchShift(true);
    struct Case {
        bool periods;
        s32 shifter;  // after prepare
    } cases[] = {{false, -1}, {true, 0}};
    for (const Case& c : cases) {
        soundsource::OggSpec spec;
        spec.channels = 1;
        spec.frames = 48000;
        if (c.periods) spec.comments = {"Ver=0001", "PeriodNum=2", "P=0,480", "P=48000,480"};
        std::vector<u8> bytes = soundsource::makeOggVorbis(spec);
        KzMemoryStream stream(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
        auto* source = new rSoundSourceOggVorbis;
        ASSERT_TRUE(source->load(&stream));
        sSound::cStreamVoice voice;
        voice.mpSource = source;
        voice.mChannels = 1;
        voice.mCategory = 3;
        voice.mLifeState = 1;
        voice.mPitchShift = 700;
        auto* native = static_cast<cSoundStreamNativeVoice*>(
            sound->getNativePool()->get(sSound::NativeVoice::KIND_STREAM, 1));
        native->bind(&voice);
        EXPECT_EQ(native->getShifter(), 0);
        EXPECT_EQ(layer->getShifter(0)->getShift(), 700);
        ASSERT_TRUE(native->openSource());
        native->prepare();
        EXPECT_EQ(native->getShifter(), c.shifter) << c.periods;
        for (f32& o : voice.mOutput) o = 0.5f;
        native->takeValues();
        native->applyLevels();
        native->start();
        f32 peak = 0.0f;
        for (int b = 0; b < 12; ++b) {
            native->fill();
            native->submit();
            ASSERT_TRUE(audio::renderBlock());
            for (f32 v : audio::takeRing()) peak = std::max(peak, std::fabs(v));
        }
        EXPECT_EQ(native->getMainDestination() == layer->getShifterVoice(0), c.shifter == 0) << c.periods;
        // Heard either way: through the buses, or through the shifter once
        // its first four blocks have passed.
        EXPECT_GT(peak, 0.01f) << c.periods;
        native->stopAndFlush();
        native->closeSource();
        native->reset();
        voice.mpSource = nullptr;
        source->release();
        // Given back: the next voice gets slot 0 again once it is idle.
        for (int b = 0; b < 8; ++b) audio::renderBlock();
        audio::takeRing();
    }
}

}  // namespace
