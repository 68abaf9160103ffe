#include "engine/sound/sSoundNative.h"

#include <chrono>
#include <thread>

#include "engine/resource/cResource.h"
#include "engine/sound/SoundSourceAccess.h"
#include "engine/sound/sSoundVoice.h"
#include "platform/win32/Clock.h"

namespace {

cSoundSourceAccess* gSoundSourceAccess = nullptr;

// Sleeps on the one clock. On a manual clock the sound threads follow time
// rather than move it: they wait until the test has moved the clock on (or
// the threads are stopping), so they never race a test's own pacing.
void soundThreadSleep(const sSound& sound, u32 ms) {
    if (!win32::manualClock()) {
        Sleep(ms);
        return;
    }
    const std::int64_t until = win32::clockCounts() + std::int64_t{ms} * win32::kCountsPerMs;
    while (win32::manualClock() && win32::clockCounts() < until && !sound.isStopping())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

cSoundSourceAccess* cSoundSourceAccess::get() { return gSoundSourceAccess; }
void cSoundSourceAccess::install(cSoundSourceAccess* access) { gSoundSourceAccess = access; }

// ---- Native layer base ----

void sSound::NativeSystem::setUpdateThreadPriority(KzThread*) {}
void sSound::NativeSystem::setLoadThreadPriority(KzThread*) {}

void sSound::NativeSystem::updateStep(sSound& sound) {
    soundThreadSleep(sound, 5);
    if (!sound.isStopping()) sound.updatePass();
}

void sSound::NativeSystem::loadStep(sSound& sound) {
    soundThreadSleep(sound, 50);
    if (!sound.isStopping()) sound.loadPass();
}

void sSound::NativeSystem::dispatchStep(sSound& sound) { sound.dispatchRequests(); }

sSound::NativeVoicePool* sSound::NativeSystem::createVoicePool() {
    auto* pool = new NativeVoicePool;
    pool->build();
    return pool;
}

// ---- Native voice pool ----

void sSound::NativeVoicePool::build() {
    for (u32 i = 0; i < SE_VOICE_NUM; ++i) mSe[i].reset(createVoice(NativeVoice::KIND_SE, i));
    for (u32 i = 0; i < STREAM_VOICE_NUM; ++i) mStream[i].reset(createVoice(NativeVoice::KIND_STREAM, i));
    mPcm.reset(createVoice(NativeVoice::KIND_PCM, 0));
}

sSound::NativeVoice* sSound::NativeVoicePool::get(u32 kind, u32 index) const {
    if (kind == NativeVoice::KIND_SE) return index < SE_VOICE_NUM ? mSe[index].get() : nullptr;
    if (kind == NativeVoice::KIND_STREAM) return index < STREAM_VOICE_NUM ? mStream[index].get() : nullptr;
    if (kind == NativeVoice::KIND_PCM) return index == 0 ? mPcm.get() : nullptr;
    return nullptr;
}

// ---- Native voice base ----

void sSound::NativeVoice::reset() {
    mpVoice = nullptr;
    if (mpSource) mpSource->release();
    mpSource = nullptr;
    mChannels = 0;
    for (auto& row : mLevels)
        for (f32& v : row) v = 0.0f;
    for (f32& v : mSendLevels) v = 0.0f;
    mFilterOn = false;
    mFilterType = 0;
    mFilterFreq = mFilterGain = mFilterQ = 0.0f;
    mFrequencyRatio = 1.0f;
    mOutputBus = -1;
    mSendBus = -1;
    mSendGroup = 0;
}

void sSound::NativeVoice::bind(cVoice* voice) {
    reset();
    if (!voice) return;
    mpVoice = voice;
    mpSource = voice->mpSource;
    if (mpSource) mpSource->addRef();
    mChannels = voice->mChannels;
    mSendGroup = voice->mBusSelect & 7;
    mOutputBus = voice->mOutputBus;
    mSendBus = voice->mSendBus;
}

void sSound::NativeVoice::takeValues() {
    const cVoice* v = mpVoice;
    if (!v) return;
    for (auto& row : mLevels)
        for (f32& x : row) x = 0.0f;
    for (f32& x : mSendLevels) x = 0.0f;
    const f32 groupGain =
        v->mpSystem && v->mpSystem->getNative() ? v->mpSystem->getNative()->getSendGroupGain(mSendGroup & 3) : 1.0f;
    const u32 channels = mChannels > 6 ? 6 : mChannels;
    if (v->mpSpeakerSet) {
        for (u32 c = 0; c < channels; ++c) {
            for (u32 k = 0; k < 6; ++k) mLevels[c][k] = v->mChannelOutput[c][k];
            mSendLevels[c] = v->mChannelSend[c] * groupGain;
        }
    } else if (channels == 1) {
        for (u32 k = 0; k < 6; ++k) mLevels[0][k] = v->mOutput[k];
        mSendLevels[0] = v->mSendLevel * groupGain;
    } else if (channels == 2) {
        mLevels[0][0] = v->mOutput[0];
        mLevels[1][1] = v->mOutput[1];
        mLevels[0][3] = mLevels[1][3] = v->mOutput[3];
        mSendLevels[0] = mSendLevels[1] = v->mSendLevel * groupGain;
    } else if (channels == 6) {
        for (u32 k = 0; k < 6; ++k) {
            mLevels[k][k] = v->mOutput[k];
            mSendLevels[k] = v->mSendLevel * groupGain;
        }
    }
    mFrequencyRatio = v->mFrequencyRatio;
    mFilterOn = (v->mFlags & cVoice::FLAG_FILTER) != 0;
    if (mFilterOn) {
        mFilterType = v->mFlags >> 5 & 7;
        mFilterFreq = v->mFilterCutoff;
        mFilterGain = v->mFilterGain;
        mFilterQ = v->mFilterQ;
    }
}
