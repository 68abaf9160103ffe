#include "engine/sound/sSoundNativeVoices.h"

#include <cstring>

#include "engine/sound/rSoundSource.h"
#include "engine/sound/sSoundVoice.h"

namespace {

const ADPCMCOEFSET kNativeAdpcmCoefs[7] = {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}};

ADPCMWAVEFORMAT nativeAdpcmFormat(u32 channels) {
    ADPCMWAVEFORMAT f{};
    f.wfx.wFormatTag = WAVE_FORMAT_ADPCM;
    f.wfx.nChannels = static_cast<WORD>(channels);
    f.wfx.nSamplesPerSec = 48000;
    f.wfx.nAvgBytesPerSec = channels == 1 ? 26250 : 52500;
    f.wfx.nBlockAlign = static_cast<WORD>(channels * 70);
    f.wfx.wBitsPerSample = 4;
    f.wfx.cbSize = 32;
    f.wSamplesPerBlock = 128;
    f.wNumCoef = 7;
    std::memcpy(f.aCoef, kNativeAdpcmCoefs, sizeof kNativeAdpcmCoefs);
    return f;
}

}  // namespace

cSoundXAudio2Voice::cSoundXAudio2Voice(sSound::NativeSystemXAudio2* layer, u32 kind, u32 index)
    : NativeVoice(kind, index), mpLayer(layer) {}

cSoundXAudio2Voice::~cSoundXAudio2Voice() {
    if (mpFilter) mpFilter->Release();
}

u32 cSoundXAudio2Voice::queuedBuffers() const {
    if (!mpCurrent) return 0;
    XAUDIO2_VOICE_STATE state{};
    mpCurrent->GetState(&state);
    return state.BuffersQueued;
}

void cSoundXAudio2Voice::start() {
    if (mpCurrent) mpCurrent->Start(0);
}

void cSoundXAudio2Voice::pause() {
    if (mpCurrent) mpCurrent->Stop(0);
}

void cSoundXAudio2Voice::stopAndFlush() {
    if (!mpCurrent) return;
    mpCurrent->Stop(0);
    mpCurrent->FlushSourceBuffers();
}

bool cSoundXAudio2Voice::isFinished() { return !mpCurrent || queuedBuffers() == 0; }

void cSoundXAudio2Voice::setOutputs() {
    if (!mpLayer->isDeviceUp()) return;
    std::lock_guard<std::mutex> graph(mpLayer->getGraphLock());
    const u32 group = mSendGroup & 3;
    mpMain = mOutputBus < 0 ? mpLayer->getDefaultOutput() : mpLayer->getBus(static_cast<u32>(mOutputBus));
    if (!mpMain) mpMain = mpLayer->getDefaultOutput();
    mpSendTarget = mSendBus >= 0 && mSendBus <= 3 ? mpLayer->getSend(group, static_cast<u32>(mSendBus))
                                                  : mpLayer->getSend(group, 0);
    if (!mpCurrent) return;
    XAUDIO2_SEND_DESCRIPTOR sends[2] = {{0, mpMain}, {0, mpSendTarget}};
    const XAUDIO2_VOICE_SENDS list{mpSendTarget ? 2u : 1u, sends};
    mpCurrent->SetOutputVoices(&list);
}

void cSoundXAudio2Voice::attachFilter() {
    if (!mpCurrent) return;
    if (mpFilter) mpFilter->Release();
    mpFilter = new cSoundVoiceFilter(mChannels);
    XAUDIO2_EFFECT_DESCRIPTOR d{static_cast<IXAPO*>(mpFilter), TRUE, mChannels};
    const XAUDIO2_EFFECT_CHAIN chain{1, &d};
    mpCurrent->SetEffectChain(&chain);
    mFilterKnown = false;
}

void cSoundXAudio2Voice::applyLevels() {
    if (!mpCurrent || !mpMain || !mpLayer->isDeviceUp()) return;
    const f32 env = mpVoice ? mpVoice->mEnvGain : 1.0f;
    const u32 ch = mChannels > 6 ? 6 : mChannels;
    f32 matrix[36];
    for (u32 o = 0; o < 6; ++o)
        for (u32 c = 0; c < ch; ++c) matrix[o * ch + c] = mLevels[c][o] * env;
    std::lock_guard<std::mutex> graph(mpLayer->getGraphLock());
    mpCurrent->SetOutputMatrix(mpMain, ch, 6, matrix);
    if (mpSendTarget) {
        f32 send[6];
        for (u32 c = 0; c < ch; ++c) send[c] = mSendLevels[c] * env;
        mpCurrent->SetOutputMatrix(mpSendTarget, ch, 1, send);
    }
}

void cSoundXAudio2Voice::applyFrequency() {
    if (mpCurrent) mpCurrent->SetFrequencyRatio(mFrequencyRatio);
}

void cSoundXAudio2Voice::applyFilter() {
    if (!mpCurrent || !mpFilter) return;
    cSoundVoiceFilter::Params p{};
    p.enabled = mFilterOn ? 1u : 0u;
    p.type = mFilterType;
    p.frequency = mFilterFreq > 0.0f ? static_cast<u32>(mFilterFreq) : 0u;
    p.gain = mFilterGain;
    p.q = mFilterQ;
    if (mFilterKnown && std::memcmp(&p, &mFilterSent, sizeof p) == 0) return;
    mFilterSent = p;
    mFilterKnown = true;
    mpCurrent->SetEffectParameters(0, &p, sizeof p);
}

// ---- Sound-effect voices ----

void cSoundSeNativeVoice::destroySourceVoices() {
    if (!mpCurrent) return;
    std::lock_guard<std::mutex> graph(mpLayer->getGraphLock());
    mpCurrent->DestroyVoice();
    mpCurrent = nullptr;
}

void cSoundSeNativeVoice::playData() {
    auto* source = mpSource && mpSource->isKindOf(rSoundSource::DTI) ? static_cast<rSoundSource*>(mpSource) : nullptr;
    if (!source || !mpLayer->isDeviceUp() || (mChannels != 1 && mChannels != 2)) return;
    const u8* data = nullptr;
    source->getData(&data, nullptr, 0);
    const rSoundSource::SourceInfo& info = *source->getInfo();
    if (!data || info.DataSize == 0) return;
    destroySourceVoices();
    const ADPCMWAVEFORMAT format = nativeAdpcmFormat(mChannels);
    {
        std::lock_guard<std::mutex> graph(mpLayer->getGraphLock());
        if (FAILED(mpLayer->getEngine()->CreateSourceVoice(&mpCurrent, &format.wfx, 0, 2.0f))) {
            mpCurrent = nullptr;
            return;
        }
    }
    setOutputs();
    attachFilter();
    XAUDIO2_BUFFER buffer{};
    buffer.AudioBytes = info.DataSize;
    buffer.pAudioData = data;
    if (info.LoopStart == info.LoopEnd) {
        buffer.Flags = XAUDIO2_END_OF_STREAM;
    } else {
        buffer.LoopBegin = info.LoopStart;
        buffer.LoopLength = info.LoopEnd - info.LoopStart;
        buffer.LoopCount = XAUDIO2_LOOP_INFINITE;
    }
    mpCurrent->SubmitSourceBuffer(&buffer);
}
