#include "engine/sound/sSoundNativeVoices.h"

#include <algorithm>
#include <cstring>

#include "engine/sound/rSoundSource.h"
#include "engine/sound/rSoundSourceOggVorbis.h"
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

// ---- Stream voices ----

cSoundStreamNativeVoice::cSoundStreamNativeVoice(sSound::NativeSystemXAudio2* layer, u32 index)
    : cSoundXAudio2Voice(layer, KIND_STREAM, index), mpRing(new u8[RING_BYTES]()) {}

cSoundStreamNativeVoice::~cSoundStreamNativeVoice() {
    closeSource();
    destroySourceVoices();
}

void cSoundStreamNativeVoice::giveUpShifter() {
    if (mShifter < 0) return;
    mpLayer->pitchShiftRelease(static_cast<u32>(mShifter), this);
    mShifter = -1;
}

void cSoundStreamNativeVoice::routeToShifter() {
    IXAudio2Voice* target = mpLayer->getShifterVoice(static_cast<u32>(mShifter));
    if (!mpCurrent || !target) return;
    std::lock_guard<std::mutex> graph(mpLayer->getGraphLock());
    mpMain = target;
    mpSendTarget = nullptr;
    XAUDIO2_SEND_DESCRIPTOR send{0, target};
    const XAUDIO2_VOICE_SENDS list{1, &send};
    mpCurrent->SetOutputVoices(&list);
}

void cSoundStreamNativeVoice::applyLevels() {
    if (mShifter < 0) {
        cSoundXAudio2Voice::applyLevels();
        return;
    }
    if (!mpCurrent || !mpMain) return;
    // One channel in, one out: the loudest of the mono voice's six levels.
    f32 level = 0.0f;
    for (u32 k = 0; k < 6; ++k) level = std::max(level, mLevels[0][k]);
    level *= mpVoice ? mpVoice->mEnvGain : 1.0f;
    std::lock_guard<std::mutex> graph(mpLayer->getGraphLock());
    mpCurrent->SetOutputMatrix(mpMain, 1, 1, &level);
}

void cSoundStreamNativeVoice::reset() {
    giveUpShifter();
    NativeVoice::reset();
    if (mpRing) std::memset(mpRing.get(), 0, RING_BYTES);
    for (auto& n : mSamples) n = 0;
    mStreamPosition = 0;
    mPrefill = 3;
    mLastFilled = mLastSubmitted = mPlaying = NONE;
    mQueued = 0;
    mSourceEnded = false;
    mPrepared = false;
}

void cSoundStreamNativeVoice::destroySourceVoices() {
    std::lock_guard<std::mutex> graph(mpLayer->getGraphLock());
    for (IXAudio2SourceVoice*& v : mpVoices)
        if (v) {
            v->DestroyVoice();
            v = nullptr;
        }
    mpCurrent = nullptr;
}

void cSoundStreamNativeVoice::bind(sSound::cVoice* voice) {
    if (mpCurrent) stopAndFlush();
    reset();
    NativeVoice::bind(voice);
    if (!voice || !mpLayer->isDeviceUp()) return;
    {
        std::lock_guard<std::mutex> graph(mpLayer->getGraphLock());
        static const u32 kStreamChannels[3] = {1, 2, 6};
        for (u32 slot = 0; slot < 6; ++slot) {
            if (mpVoices[slot]) continue;
            const u32 ch = kStreamChannels[slot % 3];
            const WAVEFORMATEX f{WAVE_FORMAT_PCM, static_cast<WORD>(ch), 48000, 96000 * ch, static_cast<WORD>(2 * ch), 16, 0};
            if (FAILED(mpLayer->getEngine()->CreateSourceVoice(&mpVoices[slot], &f, slot >= 3 ? XAUDIO2_VOICE_MUSIC : 0,
                                                               2.0f)))
                mpVoices[slot] = nullptr;
        }
    }
    const s32 slot = mChannels == 1 ? 0 : mChannels == 2 ? 1 : mChannels == 6 ? 2 : -1;
    mpCurrent = slot < 0 ? nullptr : mpVoices[slot + (voice->mCategory == 1 ? 3 : 0)];
    setOutputs();
    if (mChannels == 1 && mpCurrent) {
        mShifter = mpLayer->pitchShiftAssign(this);
        if (mShifter >= 0) routeToShifter();
    }
    if (mpCurrent) {
        XAUDIO2_VOICE_STATE st{};
        mpCurrent->GetState(&st);
        mPlayedBase = mPlayedLast = st.SamplesPlayed;
    }
    auto* source = mpSource && mpSource->isKindOf(rSoundSource::DTI) ? static_cast<rSoundSource*>(mpSource) : nullptr;
    if (source && !source->hasLoop()) {
        const u64 n = u64{source->getInfo()->Samples} * 2 / QUARTER_BYTES + 1;
        if (n < 3) mPrefill = static_cast<u32>(n);
    }
}

bool cSoundStreamNativeVoice::openSource() {
    auto* source = mpSource && mpSource->isKindOf(rSoundSourceOggVorbis::DTI) ? static_cast<rSoundSourceOggVorbis*>(mpSource)
                                                                               : nullptr;
    if (!source) return false;
    if (mDecoderOpen) return true;
    mCursor = 0;
    // The decoder keeps the user record: it lives as long as the voice.
    mUser = {source, &mCursor};
    mDecoderOpen = source->openDecoder(&mDecoder, &mUser);
    return mDecoderOpen;
}

bool cSoundStreamNativeVoice::closeSource() {
    if (!mDecoderOpen) return true;
    auto* source = static_cast<rSoundSourceOggVorbis*>(mUser.source);
    source->closeDecoder(&mDecoder);
    mDecoderOpen = false;
    mUser = {};
    return true;
}

void cSoundStreamNativeVoice::prepare() {
    auto* stream = static_cast<sSound::cStreamVoice*>(mpVoice);
    auto* source = mpSource && mpSource->isKindOf(rSoundSource::DTI) ? static_cast<rSoundSource*>(mpSource) : nullptr;
    if (!stream || !source) return;
    {
        std::lock_guard<std::mutex> guard(stream->mLock);
        const rSoundSource::SourceInfo& info = *source->getInfo();
        u32 start = stream->mStartPosition;
        if (!source->hasLoop() || start < info.LoopEnd) {
            if (start >= info.Samples) start = 0;
        } else {
            start = info.LoopStart;
        }
        stream->mStartPosition = start;
        mStreamPosition = start;
    }
    if (mDecoderOpen) static_cast<rSoundSourceOggVorbis*>(source)->seekDecoder(&mDecoder, mStreamPosition);
    // Without a period table the shifter cannot follow the stream: given up.
    if (mShifter >= 0 && !mpLayer->pitchShiftSync(static_cast<u32>(mShifter), source, mStreamPosition)) {
        giveUpShifter();
        setOutputs();
    }
    for (u32 i = 0; i < mPrefill; ++i) {
        fillOne();
        submitOne();
    }
    mPrepared = true;
}

void cSoundStreamNativeVoice::fill() {
    if (!mPrepared || !mpVoice || !mpRing) return;
    for (u32 i = 0; i < 4; ++i) fillOne();
}

void cSoundStreamNativeVoice::fillOne() {
    if (mSourceEnded || (mLastFilled == 3 && mPlaying == NONE)) return;
    const u32 next = mLastFilled == NONE ? 0 : (mLastFilled + 1) % 4;
    if (next == mPlaying || !mDecoderOpen) return;
    auto* source = static_cast<rSoundSourceOggVorbis*>(mUser.source);
    rSoundSource::DecodeRequest request{mpRing.get() + next * QUARTER_BYTES, mStreamPosition, 0, next, QUARTER_BYTES,
                                        &mDecoder};
    source->lockSource();
    const bool ok = source->decode(&request);
    source->unlockSource();
    if (!ok) {
        static_cast<sSound::cStreamVoice*>(mpVoice)->mErrorFlags |= 1;
        return;
    }
    mSamples[next] = request.decoded;
    mStreamPosition = request.position;
    mLastFilled = next;
    if (mStreamPosition >= source->getInfo()->Samples) mSourceEnded = true;
}

void cSoundStreamNativeVoice::submit() {
    if (!mPrepared) return;
    for (u32 i = 0; i < 4; ++i) submitOne();
    if (!mpVoice || mpVoice->mLifeState != 1 || mLastFilled == NONE || !mpCurrent) return;
    if (mPlaying == NONE) {
        if (mLastSubmitted != NONE) mPlaying = 0;
    } else if (queuedBuffers() < mQueued) {
        --mQueued;
        if (mQueued > 0) mPlaying = (mPlaying.load() + 1) % 4;
    }
}

void cSoundStreamNativeVoice::submitOne() {
    if (mLastSubmitted == mLastFilled || !mpCurrent) return;
    const u32 next = mLastSubmitted == NONE ? 0 : (mLastSubmitted + 1) % 4;
    XAUDIO2_BUFFER b{};
    b.Flags = XAUDIO2_END_OF_STREAM;
    b.AudioBytes = mChannels * mSamples[next] * 2;
    b.pAudioData = mpRing.get() + next * QUARTER_BYTES;
    if (b.AudioBytes) mpCurrent->SubmitSourceBuffer(&b);
    if (queuedBuffers() == 0) mpCurrent->Start(0);
    mLastSubmitted = next;
    ++mQueued;
}

void cSoundStreamNativeVoice::trackPosition() {
    auto* stream = static_cast<sSound::cStreamVoice*>(mpVoice);
    auto* source = mpSource && mpSource->isKindOf(rSoundSource::DTI) ? static_cast<rSoundSource*>(mpSource) : nullptr;
    if (!stream || !mpCurrent || mPlaying == NONE) return;
    XAUDIO2_VOICE_STATE st{};
    mpCurrent->GetState(&st);
    if (st.SamplesPlayed == mPlayedLast) return;
    const u32 queued = st.BuffersQueued;
    u64 played = 0;
    if (queued < mQueued && mQueued - queued <= 3) {
        const u32 k = mQueued - queued;
        u64 last = mPlayedLast;
        if (last > mSamples[mPlaying]) last -= mPlayedBase;
        played = mSamples[mPlaying] > last ? mSamples[mPlaying] - last : 0;
        for (u32 j = 1; j < k; ++j) played += mSamples[(mPlaying + j) % 4];
        played += st.SamplesPlayed;
    } else if (st.SamplesPlayed > mPlayedLast) {
        played = st.SamplesPlayed - mPlayedLast;
    }
    stream->mPlayPosition += static_cast<u32>(played);
    mPlayedLast = st.SamplesPlayed;
    if (source && source->hasLoop() && source->getInfo()->LoopEnd != 0 &&
        stream->mPlayPosition > source->getInfo()->LoopEnd)
        stream->mPlayPosition = stream->mPlayPosition % source->getInfo()->LoopEnd + source->getInfo()->LoopStart;
}

bool cSoundStreamNativeVoice::isFinished() {
    if (!mpVoice || !mpCurrent) return true;
    if (mPlaying != mLastSubmitted || queuedBuffers() > 0) return false;
    if (mSourceEnded) return true;
    // Nothing queued before the end: an underrun. Start again.
    mpCurrent->Start(0);
    return false;
}

// ---- The PCM voice ----

cSoundPcmNativeVoice::cSoundPcmNativeVoice(sSound::NativeSystemXAudio2* layer, u32 index)
    : cSoundXAudio2Voice(layer, KIND_PCM, index), mpRing(new u8[RING_BYTES]()) {}

void cSoundPcmNativeVoice::reset() {
    sSound::cVoice* logical = mpVoice;
    NativeVoice::reset();
    if (logical) logical->resetVoice();
    if (mpRing) std::memset(mpRing.get(), 0, RING_BYTES);
    mWrite = mWrapMark = 0;
    mSubmitted.clear();
    if (auto* pcm = static_cast<sSound::cPcmVoice*>(logical)) pcm->mBitsPerSample = 16;
}

void cSoundPcmNativeVoice::destroySourceVoices() {
    if (!mpCurrent) return;
    std::lock_guard<std::mutex> graph(mpLayer->getGraphLock());
    mpCurrent->DestroyVoice();
    mpCurrent = nullptr;
}

void cSoundPcmNativeVoice::submitRange(u32 from, u32 bytes) {
    if (!mpCurrent || bytes == 0) return;
    XAUDIO2_BUFFER b{};
    b.AudioBytes = bytes;
    b.pAudioData = mpRing.get() + from;
    mpCurrent->SubmitSourceBuffer(&b);
    mSubmitted.push_back(bytes);
}

void cSoundPcmNativeVoice::startPcm() {
    auto* pcm = static_cast<sSound::cPcmVoice*>(mpVoice);
    if (!pcm) return;
    if (mpLayer->isDeviceUp() && pcm->mLifeState == 0) {
        destroySourceVoices();
        const u32 ch = mPcmChannels;
        const u32 bits = pcm->mBitsPerSample;
        const WAVEFORMATEX f{WAVE_FORMAT_PCM, static_cast<WORD>(ch), 48000, 48000 * ch * bits / 8,
                             static_cast<WORD>(ch * bits / 8), static_cast<WORD>(bits), 0};
        {
            std::lock_guard<std::mutex> graph(mpLayer->getGraphLock());
            if (FAILED(mpLayer->getEngine()->CreateSourceVoice(&mpCurrent, &f, 0, 2.0f))) mpCurrent = nullptr;
        }
        mChannels = ch;
        if (mpCurrent && mpRing) {
            mpCurrent->Stop(0);
            mpCurrent->FlushSourceBuffers();
            {
                std::lock_guard<std::mutex> graph(mpLayer->getGraphLock());
                mpMain = mpLayer->getDefaultOutput();
                XAUDIO2_SEND_DESCRIPTOR send{0, mpMain};
                const XAUDIO2_VOICE_SENDS sends{1, &send};
                mpCurrent->SetOutputVoices(&sends);
            }
            submitRange(0, mWrite);
            mWrapMark = mWrite;
            refreshPcm();
            mpCurrent->Start(0);
        }
    }
    pcm->mLifeState = 1;
}

void cSoundPcmNativeVoice::stopPcm() {
    if (mpVoice) mpVoice->mLifeState = 0;
    if (mpCurrent) {
        mpCurrent->Stop(0);
        mpCurrent->FlushSourceBuffers();
    }
    destroySourceVoices();
    reset();
}

void cSoundPcmNativeVoice::holdPcm() {
    if (mpVoice && mpVoice->mLifeState == 1) mpVoice->mLifeState = 2;
}

void cSoundPcmNativeVoice::releasePcm() {
    if (mpVoice && mpVoice->mLifeState == 2) mpVoice->mLifeState = 1;
}

void cSoundPcmNativeVoice::refreshPcm() {
    if (!mpCurrent || !mpMain || !mpVoice) return;
    const f32 v = mpVoice->mVolume;
    const u32 ch = mChannels;
    f32 matrix[36] = {};
    if (ch == 6 && mpLayer->getOutputChannels() == 2) {
        // Left and right take the six channels down, as the fold-down would.
        const sSound* sound = mpLayer->getSound();
        const f32 centre = sound ? sound->getDownMixGain(0) : sSound::DOWNMIX_DEFAULT;
        const f32 lfe = sound ? sound->getDownMixGain(1) : sSound::DOWNMIX_DEFAULT;
        const f32 ls = sound ? sound->getDownMixGain(2) : sSound::DOWNMIX_DEFAULT;
        const f32 rs = sound ? sound->getDownMixGain(3) : sSound::DOWNMIX_DEFAULT;
        const f32 left[6] = {0.3f, 0.0f, 0.3f * centre, 0.3f * lfe, 0.3f * ls, 0.0f};
        const f32 right[6] = {0.0f, 0.3f, 0.3f * centre, 0.3f * lfe, 0.0f, 0.3f * rs};
        for (u32 c = 0; c < 6; ++c) {
            matrix[0 * 6 + c] = left[c];
            matrix[1 * 6 + c] = right[c];
        }
    } else if (ch == 1) {
        matrix[2] = v;  // the centre only
    } else if (ch == 2 || ch == 6) {
        for (u32 c = 0; c < ch; ++c) matrix[c * ch + c] = v;
    }
    if (ch == 0 || ch > 6) return;
    std::lock_guard<std::mutex> graph(mpLayer->getGraphLock());
    mpCurrent->SetOutputMatrix(mpMain, ch, 6, matrix);
}

bool cSoundPcmNativeVoice::hasFewerQueued(u32 n) {
    if (!mpLayer->isDeviceUp()) return false;
    if (!mpCurrent) return true;
    return queuedBuffers() < n;
}

void cSoundPcmNativeVoice::writePcm(const void* data, u32 bytes) {
    // More than the ring holds would wrap onto itself: refused.
    if (!data || bytes == 0 || bytes > RING_BYTES || !mpRing) return;
    const u32 old = mWrite;
    const u8* in = static_cast<const u8*>(data);
    bool wrapped = false;
    if (u64{old} + bytes < RING_BYTES) {
        std::memcpy(mpRing.get() + old, in, bytes);
        mWrite = old + bytes;
    } else {
        const u32 first = RING_BYTES - old;
        std::memcpy(mpRing.get() + old, in, first);
        std::memcpy(mpRing.get(), in + first, bytes - first);
        mWrite = bytes - first;
        wrapped = true;
    }
    if (!mpVoice || mpVoice->mLifeState == 0) return;
    if (!wrapped) {
        submitRange(old, bytes);
    } else {
        submitRange(old, RING_BYTES - old);
        submitRange(0, mWrite);
        mWrapMark = mWrite;
    }
}

void cSoundPcmNativeVoice::clearPcmAhead() {
    const u32 w = mWrite, m = mWrapMark;
    const u32 d = w < m ? m - w : m - w + RING_BYTES;
    if (d < CLEAR_DISTANCE || !mpRing) return;
    if (w + CLEAR_BYTES <= RING_BYTES) {
        std::memset(mpRing.get() + w, 0, CLEAR_BYTES);
        mWrite = w + CLEAR_BYTES == RING_BYTES ? 0 : w + CLEAR_BYTES;
    } else {
        const u32 first = RING_BYTES - w;
        std::memset(mpRing.get() + w, 0, first);
        std::memset(mpRing.get(), 0, CLEAR_BYTES - first);
        mWrite = CLEAR_BYTES - first;
    }
}
