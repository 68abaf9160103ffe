#include "platform/audio/XAudio2.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/audio/XAPO.h"
#include "platform/win32/Clock.h"

namespace {

constexpr UINT32 kFrames = XAUDIO2_QUANTUM_FRAMES;
constexpr UINT32 kAdpcmFrames = 128;
constexpr UINT32 kMaxChannels = 6;

class Engine;
class VoiceBase;

// ---- Stand-in settings ----

std::mutex gSettingsLock;
audio::Output gOutput = audio::Output::Null;
std::string gWavPath;
UINT32 gDeviceChannels = 2;
std::atomic<bool> gCreateFails{false};
std::atomic<bool> gManualRendering{false};

std::mutex gLiveLock;
Engine* gLiveEngine = nullptr;

// ---- MS-ADPCM ----

constexpr int kAdpcmAdapt[16] = {230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230};

// One block into `out` (kAdpcmFrames × channels). A block whose predictor
// names no coefficient pair decodes as silence.
void decodeAdpcmBlock(const BYTE* block, UINT32 channels, const ADPCMCOEFSET* coefs, UINT32 coefCount,
                      std::int16_t* out) {
    const UINT32 n = kAdpcmFrames * channels;
    std::fill(out, out + n, std::int16_t{0});
    int c1[2], c2[2], delta[2], s1[2], s2[2];
    for (UINT32 c = 0; c < channels; ++c) {
        const UINT32 p = block[c];
        if (p >= coefCount || p >= 7) return;
        c1[c] = coefs[p].iCoef1;
        c2[c] = coefs[p].iCoef2;
    }
    auto s16 = [&](UINT32 at) { return static_cast<std::int16_t>(block[at] | block[at + 1] << 8); };
    UINT32 at = channels;
    for (UINT32 c = 0; c < channels; ++c, at += 2) delta[c] = s16(at);
    for (UINT32 c = 0; c < channels; ++c, at += 2) s1[c] = s16(at);
    for (UINT32 c = 0; c < channels; ++c, at += 2) s2[c] = s16(at);
    for (UINT32 c = 0; c < channels; ++c) {
        out[c] = static_cast<std::int16_t>(s2[c]);
        out[channels + c] = static_cast<std::int16_t>(s1[c]);
    }
    UINT32 index = 2 * channels;
    for (; index < n; ++index) {
        const UINT32 nibbleAt = index - 2 * channels;
        const BYTE byte = block[at + nibbleAt / 2];
        const int code = (nibbleAt & 1) ? (byte & 0x0F) : (byte >> 4);
        const UINT32 c = index % channels;
        const int signedCode = code >= 8 ? code - 16 : code;
        int predicted = (s1[c] * c1[c] + s2[c] * c2[c]) / 256 + signedCode * delta[c];
        predicted = std::clamp(predicted, -32768, 32767);
        s2[c] = s1[c];
        s1[c] = predicted;
        // The step grows without bound on hostile data: held where the
        // products above stay inside an int.
        delta[c] = static_cast<int>(std::clamp<std::int64_t>(std::int64_t{kAdpcmAdapt[code]} * delta[c] / 256, 16, 1 << 24));
        out[index] = static_cast<std::int16_t>(predicted);
    }
}

// ---- WAV sink ----

class WavSink {
public:
    bool open(const std::string& path, UINT32 channels) {
        mFile = std::fopen(path.c_str(), "wb");
        mChannels = channels;
        if (!mFile) return false;
        BYTE header[44] = {};
        std::fwrite(header, 1, sizeof header, mFile);
        return true;
    }
    void write(const float* samples, UINT32 count) {
        if (!mFile) return;
        for (UINT32 i = 0; i < count; ++i) {
            const float v = std::clamp(samples[i], -1.0f, 1.0f);
            const std::int16_t s = static_cast<std::int16_t>(std::lrintf(v * 32767.0f));
            const BYTE b[2] = {static_cast<BYTE>(s), static_cast<BYTE>(static_cast<std::uint16_t>(s) >> 8)};
            std::fwrite(b, 1, 2, mFile);
        }
        mBytes += count * 2u;
    }
    void close() {
        if (!mFile) return;
        BYTE h[44];
        auto put32 = [&](UINT32 at, UINT32 v) {
            for (int i = 0; i < 4; ++i) h[at + i] = static_cast<BYTE>(v >> (8 * i));
        };
        auto put16 = [&](UINT32 at, UINT32 v) {
            h[at] = static_cast<BYTE>(v);
            h[at + 1] = static_cast<BYTE>(v >> 8);
        };
        std::memcpy(h, "RIFF", 4);
        put32(4, 36 + mBytes);
        std::memcpy(h + 8, "WAVEfmt ", 8);
        put32(16, 16);
        put16(20, WAVE_FORMAT_PCM);
        put16(22, mChannels);
        put32(24, XAUDIO2_RATE);
        put32(28, XAUDIO2_RATE * mChannels * 2);
        put16(32, mChannels * 2);
        put16(34, 16);
        std::memcpy(h + 36, "data", 4);
        put32(40, mBytes);
        std::fseek(mFile, 0, SEEK_SET);
        std::fwrite(h, 1, sizeof h, mFile);
        std::fclose(mFile);
        mFile = nullptr;
    }
    ~WavSink() { close(); }

private:
    std::FILE* mFile = nullptr;
    UINT32 mChannels = 2;
    UINT32 mBytes = 0;
};

// ---- Voices ----

struct EffectSlot {
    IXAPO* effect = nullptr;
    IXAPOParameters* parameters = nullptr;
    bool enabled = true;
    UINT32 outputChannels = 0;
};

struct Send {
    VoiceBase* target = nullptr;
    float matrix[kMaxChannels * kMaxChannels] = {};  // [destination][source]
};

enum class VoiceKind { Source, Submix, Master };

// The voice behind an interface pointer of the engine (null for none).
VoiceBase* findVoice(Engine* engine, IXAudio2Voice* voice);

class VoiceBase {
public:
    VoiceBase(Engine* engine, UINT32 channels, UINT32 stage) : mEngine(engine), mChannels(channels), mStage(stage) {}
    virtual ~VoiceBase() { clearEffects(); }

    void details(XAUDIO2_VOICE_DETAILS* d) const {
        d->CreationFlags = mFlags;
        d->InputChannels = mChannels;
        d->InputSampleRate = XAUDIO2_RATE;
    }
    HRESULT setOutputs(const XAUDIO2_VOICE_SENDS* sends);
    HRESULT setEffects(const XAUDIO2_EFFECT_CHAIN* chain);
    void clearEffects() {
        for (EffectSlot& e : mEffects) {
            e.effect->UnlockForProcess();
            if (e.parameters) e.parameters->Release();
            e.effect->Release();
        }
        mEffects.clear();
    }
    HRESULT setMatrix(VoiceBase* target, UINT32 sourceChannels, UINT32 destinationChannels, const float* levels) {
        if (!levels || sourceChannels != mChannels) return E_INVALIDARG;
        for (Send& s : mSends)
            if (s.target == target || (!target && mSends.size() == 1)) {
                if (destinationChannels != s.target->mChannels) return E_INVALIDARG;
                std::copy(levels, levels + sourceChannels * destinationChannels, s.matrix);
                return S_OK;
            }
        return E_INVALIDARG;
    }
    void getMatrix(VoiceBase* target, UINT32 sourceChannels, UINT32 destinationChannels, float* levels) const {
        for (const Send& s : mSends)
            if (s.target == target && levels) std::copy(s.matrix, s.matrix + sourceChannels * destinationChannels, levels);
    }
    // The input accumulator of this block.
    float* input() { return mBuffer; }
    void clearInput() {
        std::fill(mBuffer, mBuffer + kFrames * mChannels, 0.0f);
        mInputValid = false;
    }
    // Effects in place, then the volume, then every send.
    void finishBlock(bool valid);
    bool sendsTo(const VoiceBase* voice) const {
        for (const Send& s : mSends)
            if (s.target == voice) return true;
        return false;
    }

    Engine* mEngine;
    IXAudio2Voice* mInterface = nullptr;
    VoiceKind mKind = VoiceKind::Source;
    UINT32 mChannels;
    UINT32 mStage;
    UINT32 mFlags = 0;
    float mVolume = 1.0f;
    bool mInputValid = false;  // something was mixed in this block
    std::vector<Send> mSends;
    std::vector<EffectSlot> mEffects;
    float mBuffer[kFrames * kMaxChannels] = {};
};

void defaultMatrix(UINT32 from, UINT32 to, float* m) {
    std::fill(m, m + kMaxChannels * kMaxChannels, 0.0f);
    if (from == 1) {
        // Mono reaches the two front channels (all of a mono output).
        m[0] = 1.0f;
        if (to >= 2) m[1 * from] = 1.0f;
        return;
    }
    for (UINT32 c = 0; c < std::min(from, to); ++c) m[c * from + c] = 1.0f;
}

HRESULT VoiceBase::setOutputs(const XAUDIO2_VOICE_SENDS* sends) {
    std::vector<Send> next;
    if (sends)
        for (UINT32 i = 0; i < sends->SendCount; ++i) {
            IXAudio2Voice* output = sends->pSends[i].pOutputVoice;
            VoiceBase* target = output ? findVoice(mEngine, output) : nullptr;
            if (!target || target == this) return E_INVALIDARG;
            Send s;
            s.target = target;
            // Keep the matrix of a destination that stays.
            bool kept = false;
            for (const Send& old : mSends)
                if (old.target == target) {
                    s = old;
                    kept = true;
                }
            if (!kept) defaultMatrix(mChannels, target->mChannels, s.matrix);
            next.push_back(s);
        }
    mSends = std::move(next);
    return S_OK;
}

HRESULT VoiceBase::setEffects(const XAUDIO2_EFFECT_CHAIN* chain) {
    clearEffects();
    if (!chain) return S_OK;
    for (UINT32 i = 0; i < chain->EffectCount; ++i) {
        const XAUDIO2_EFFECT_DESCRIPTOR& d = chain->pEffectDescriptors[i];
        if (!d.pEffect) return E_INVALIDARG;
        IXAPO* xapo = nullptr;
        if (FAILED(d.pEffect->QueryInterface(IID_IXAPO, reinterpret_cast<void**>(&xapo)))) return E_INVALIDARG;
        // Effects here keep the channel count of their voice.
        WAVEFORMATEX format{WAVE_FORMAT_IEEE_FLOAT,
                            static_cast<WORD>(mChannels),
                            XAUDIO2_RATE,
                            XAUDIO2_RATE * mChannels * 4,
                            static_cast<WORD>(mChannels * 4),
                            32,
                            0};
        const XAPO_LOCKFORPROCESS_BUFFER_PARAMETERS lock{&format, kFrames};
        if (d.OutputChannels != mChannels || FAILED(xapo->LockForProcess(1, &lock, 1, &lock))) {
            xapo->Release();
            return E_INVALIDARG;
        }
        EffectSlot slot;
        slot.effect = xapo;
        slot.enabled = d.InitialState != 0;
        slot.outputChannels = d.OutputChannels;
        if (FAILED(d.pEffect->QueryInterface(IID_IXAPOParameters, reinterpret_cast<void**>(&slot.parameters))))
            slot.parameters = nullptr;
        mEffects.push_back(slot);
    }
    return S_OK;
}

// Adds an interleaved block of `From` channels through a gain matrix
// ([destination][source]) into one of `To` channels.
template <UINT32 From, UINT32 To>
void mixBlockInto(const float* src, const float* gains, float* dst) {
    for (UINT32 f = 0; f < kFrames; ++f) {
        const float* s = src + f * From;
        float* d = dst + f * To;
        for (UINT32 o = 0; o < To; ++o) {
            float sum = 0.0f;
            for (UINT32 c = 0; c < From; ++c) sum += gains[o * From + c] * s[c];
            d[o] += sum;
        }
    }
}

void VoiceBase::finishBlock(bool valid) {
    for (EffectSlot& e : mEffects) {
        XAPO_PROCESS_BUFFER_PARAMETERS in{mBuffer, valid ? XAPO_BUFFER_VALID : XAPO_BUFFER_SILENT, kFrames};
        XAPO_PROCESS_BUFFER_PARAMETERS out = in;
        e.effect->Process(1, &in, 1, &out, e.enabled ? TRUE : FALSE);
        valid = out.BufferFlags == XAPO_BUFFER_VALID;
        if (!valid) std::fill(mBuffer, mBuffer + kFrames * mChannels, 0.0f);
    }
    if (!valid) return;
    for (Send& s : mSends) {
        const UINT32 to = s.target->mChannels;
        float* dst = s.target->input();
        s.target->mInputValid = true;
        // The voice's volume folded into its matrix once per block.
        float gains[kMaxChannels * kMaxChannels];
        for (UINT32 i = 0; i < to * mChannels; ++i) gains[i] = s.matrix[i] * mVolume;
        // The common widths at fixed counts, so that the loops unroll.
        switch (mChannels * 8 + to) {
            case 1 * 8 + 1: mixBlockInto<1, 1>(mBuffer, gains, dst); continue;
            case 1 * 8 + 2: mixBlockInto<1, 2>(mBuffer, gains, dst); continue;
            case 1 * 8 + 6: mixBlockInto<1, 6>(mBuffer, gains, dst); continue;
            case 2 * 8 + 2: mixBlockInto<2, 2>(mBuffer, gains, dst); continue;
            case 6 * 8 + 6: mixBlockInto<6, 6>(mBuffer, gains, dst); continue;
            case 6 * 8 + 2: mixBlockInto<6, 2>(mBuffer, gains, dst); continue;
            default: break;
        }
        for (UINT32 f = 0; f < kFrames; ++f) {
            const float* src = mBuffer + f * mChannels;
            float* d = dst + f * to;
            for (UINT32 o = 0; o < to; ++o) {
                const float* row = gains + o * mChannels;
                float sum = 0.0f;
                for (UINT32 c = 0; c < mChannels; ++c) sum += row[c] * src[c];
                d[o] += sum;
            }
        }
    }
}

// ---- Engine ----

class Engine final : public IXAudio2 {
public:
    Engine() {
        std::lock_guard<std::mutex> guard(gLiveLock);
        gLiveEngine = this;
    }
    ~Engine() override {
        stopThread();
        std::lock_guard<std::mutex> guard(gLiveLock);
        if (gLiveEngine == this) gLiveEngine = nullptr;
    }

    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IXAudio2) {
            AddRef();
            *object = static_cast<IXAudio2*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return mRefs.fetch_add(1) + 1; }
    ULONG Release() override {
        const ULONG left = mRefs.fetch_sub(1) - 1;
        if (left == 0) delete this;
        return left;
    }

    HRESULT GetDeviceCount(UINT32* count) override {
        if (!count) return E_POINTER;
        *count = 1;
        return S_OK;
    }
    HRESULT GetDeviceDetails(UINT32 index, XAUDIO2_DEVICE_DETAILS* details) override {
        if (!details || index != 0) return E_INVALIDARG;
        std::memset(details, 0, sizeof *details);
        std::lock_guard<std::mutex> guard(gSettingsLock);
        details->OutputFormat.Format = {WAVE_FORMAT_PCM, static_cast<WORD>(gDeviceChannels), XAUDIO2_RATE,
                                        XAUDIO2_RATE * gDeviceChannels * 2, static_cast<WORD>(gDeviceChannels * 2),
                                        16, 22};
        return S_OK;
    }
    HRESULT Initialize(UINT32, UINT32) override { return S_OK; }
    HRESULT RegisterForCallbacks(IXAudio2EngineCallback* callback) override {
        std::lock_guard<std::recursive_mutex> guard(mLock);
        mCallback = callback;
        return S_OK;
    }
    void UnregisterForCallbacks(IXAudio2EngineCallback* callback) override {
        std::lock_guard<std::recursive_mutex> guard(mLock);
        if (mCallback == callback) mCallback = nullptr;
    }
    HRESULT CreateSourceVoice(IXAudio2SourceVoice** voice, const WAVEFORMATEX* format, UINT32 flags, float maxRatio,
                              IXAudio2VoiceCallback*, const XAUDIO2_VOICE_SENDS* sends,
                              const XAUDIO2_EFFECT_CHAIN* chain) override;
    HRESULT CreateSubmixVoice(IXAudio2SubmixVoice** voice, UINT32 channels, UINT32 rate, UINT32 flags, UINT32 stage,
                              const XAUDIO2_VOICE_SENDS* sends, const XAUDIO2_EFFECT_CHAIN* chain) override;
    HRESULT CreateMasteringVoice(IXAudio2MasteringVoice** voice, UINT32 channels, UINT32 rate, UINT32 flags,
                                 UINT32 device, const XAUDIO2_EFFECT_CHAIN* chain) override;
    HRESULT StartEngine() override;
    void StopEngine() override {
        stopThread();
        std::lock_guard<std::recursive_mutex> guard(mLock);
        mRunning = false;
    }
    HRESULT CommitChanges(UINT32) override { return S_OK; }
    void SetDebugConfiguration(const XAUDIO2_DEBUG_CONFIGURATION*, void*) override {}

    bool render();
    void destroy(VoiceBase* voice);
    std::recursive_mutex& lock() { return mLock; }
    std::vector<float> takeRing() {
        std::lock_guard<std::recursive_mutex> guard(mLock);
        std::vector<float> out;
        out.swap(mRing);
        return out;
    }
    std::uint64_t frames() const { return mFrames.load(); }
    VoiceBase* find(IXAudio2Voice* voice) {
        std::lock_guard<std::recursive_mutex> guard(mLock);
        for (auto& v : mVoices)
            if (v->mInterface == voice) return v.get();
        return nullptr;
    }
    UINT32 voices() {
        std::lock_guard<std::recursive_mutex> guard(mLock);
        return static_cast<UINT32>(mVoices.size());
    }

private:
    void stopThread() {
        mThreadStop = true;
        if (mThread.joinable()) mThread.join();
        mThreadStop = false;
    }

    std::atomic<ULONG> mRefs{1};
    std::recursive_mutex mLock;
    IXAudio2EngineCallback* mCallback = nullptr;
    std::vector<std::unique_ptr<VoiceBase>> mVoices;
    VoiceBase* mMaster = nullptr;
    bool mRunning = false;
    audio::Output mOutput = audio::Output::Null;
    WavSink mWav;
    std::vector<float> mRing;
    std::atomic<std::uint64_t> mFrames{0};
    std::thread mThread;
    std::atomic<bool> mThreadStop{false};
};

VoiceBase* findVoice(Engine* engine, IXAudio2Voice* voice) { return engine->find(voice); }

// The shared body of the three voice interfaces.
template <class Interface>
class VoiceOf : public Interface, public VoiceBase {
public:
    VoiceOf(Engine* engine, UINT32 channels, UINT32 stage, VoiceKind kind) : VoiceBase(engine, channels, stage) {
        mInterface = this;
        mKind = kind;
    }
    void GetVoiceDetails(XAUDIO2_VOICE_DETAILS* d) override {
        if (d) details(d);
    }
    HRESULT SetOutputVoices(const XAUDIO2_VOICE_SENDS* sends) override {
        std::lock_guard<std::recursive_mutex> guard(mEngine->lock());
        return setOutputs(sends);
    }
    HRESULT SetEffectChain(const XAUDIO2_EFFECT_CHAIN* chain) override {
        std::lock_guard<std::recursive_mutex> guard(mEngine->lock());
        return setEffects(chain);
    }
    HRESULT EnableEffect(UINT32 index, UINT32) override { return toggle(index, true); }
    HRESULT DisableEffect(UINT32 index, UINT32) override { return toggle(index, false); }
    void GetEffectState(UINT32 index, BOOL* enabled) override {
        std::lock_guard<std::recursive_mutex> guard(mEngine->lock());
        if (enabled && index < mEffects.size()) *enabled = mEffects[index].enabled ? TRUE : FALSE;
    }
    HRESULT SetEffectParameters(UINT32 index, const void* parameters, UINT32 size, UINT32) override {
        IXAPOParameters* p = nullptr;
        {
            std::lock_guard<std::recursive_mutex> guard(mEngine->lock());
            if (index >= mEffects.size() || !mEffects[index].parameters) return E_INVALIDARG;
            p = mEffects[index].parameters;
        }
        // The parameter base hands the block over without the engine lock.
        p->SetParameters(parameters, size);
        return S_OK;
    }
    HRESULT GetEffectParameters(UINT32 index, void* parameters, UINT32 size) override {
        std::lock_guard<std::recursive_mutex> guard(mEngine->lock());
        if (index >= mEffects.size() || !mEffects[index].parameters) return E_INVALIDARG;
        mEffects[index].parameters->GetParameters(parameters, size);
        return S_OK;
    }
    HRESULT SetVolume(float volume, UINT32) override {
        std::lock_guard<std::recursive_mutex> guard(mEngine->lock());
        mVolume = volume;
        return S_OK;
    }
    void GetVolume(float* volume) override {
        std::lock_guard<std::recursive_mutex> guard(mEngine->lock());
        if (volume) *volume = mVolume;
    }
    HRESULT SetOutputMatrix(IXAudio2Voice* destination, UINT32 sourceChannels, UINT32 destinationChannels,
                            const float* levels, UINT32) override {
        std::lock_guard<std::recursive_mutex> guard(mEngine->lock());
        return setMatrix(destination ? findVoice(mEngine, destination) : nullptr, sourceChannels,
                         destinationChannels, levels);
    }
    void GetOutputMatrix(IXAudio2Voice* destination, UINT32 sourceChannels, UINT32 destinationChannels,
                         float* levels) override {
        std::lock_guard<std::recursive_mutex> guard(mEngine->lock());
        getMatrix(destination ? findVoice(mEngine, destination) : nullptr, sourceChannels, destinationChannels,
                  levels);
    }
    void DestroyVoice() override { mEngine->destroy(this); }

private:
    HRESULT toggle(UINT32 index, bool on) {
        std::lock_guard<std::recursive_mutex> guard(mEngine->lock());
        if (index >= mEffects.size()) return E_INVALIDARG;
        mEffects[index].enabled = on;
        return S_OK;
    }
};

class SubmixVoice final : public VoiceOf<IXAudio2SubmixVoice> {
public:
    SubmixVoice(Engine* engine, UINT32 channels, UINT32 stage)
        : VoiceOf(engine, channels, stage, VoiceKind::Submix) {}
};

class MasteringVoice final : public VoiceOf<IXAudio2MasteringVoice> {
public:
    MasteringVoice(Engine* engine, UINT32 channels) : VoiceOf(engine, channels, 0xFFFFFFFFu, VoiceKind::Master) {}
};

class SourceVoice final : public VoiceOf<IXAudio2SourceVoice> {
public:
    SourceVoice(Engine* engine, const WAVEFORMATEX& format, const ADPCMWAVEFORMAT* adpcm, float maxRatio)
        : VoiceOf(engine, format.nChannels, 0, VoiceKind::Source), mFormat(format), mMaxRatio(maxRatio) {
        if (adpcm) {
            mCoefCount = std::min<UINT32>(adpcm->wNumCoef, 7);
            std::copy(adpcm->aCoef, adpcm->aCoef + mCoefCount, mCoefs);
        }
    }

    HRESULT Start(UINT32, UINT32) override {
        std::lock_guard<std::recursive_mutex> guard(mEngine->lock());
        mStarted = true;
        return S_OK;
    }
    HRESULT Stop(UINT32, UINT32) override {
        std::lock_guard<std::recursive_mutex> guard(mEngine->lock());
        mStarted = false;
        return S_OK;
    }
    HRESULT SubmitSourceBuffer(const XAUDIO2_BUFFER* buffer, const void*) override {
        if (!buffer || !buffer->pAudioData || buffer->AudioBytes == 0) return XAUDIO2_E_INVALID_CALL;
        Queued q;
        q.buffer = *buffer;
        // Whole blocks only: a trailing part of a block is never read.
        const UINT32 whole = totalFrames(buffer->AudioBytes);
        q.begin = std::min(buffer->PlayBegin, whole);
        q.end = buffer->PlayLength ? std::min(whole, q.begin + buffer->PlayLength) : whole;
        if (buffer->LoopCount) {
            q.loopBegin = std::min(buffer->LoopBegin, q.end);
            q.loopEnd = buffer->LoopLength ? std::min(q.end, q.loopBegin + buffer->LoopLength) : q.end;
            if (q.loopEnd <= q.loopBegin) q.loopEnd = q.end;
            q.loopsLeft = buffer->LoopCount;
        }
        q.at = q.begin;
        std::lock_guard<std::recursive_mutex> guard(mEngine->lock());
        mQueue.push_back(q);
        return S_OK;
    }
    HRESULT FlushSourceBuffers() override {
        std::lock_guard<std::recursive_mutex> guard(mEngine->lock());
        // The buffer being played stays while the voice runs.
        if (mStarted && !mQueue.empty())
            mQueue.erase(mQueue.begin() + 1, mQueue.end());
        else
            mQueue.clear();
        return S_OK;
    }
    HRESULT Discontinuity() override { return S_OK; }
    HRESULT ExitLoop(UINT32) override {
        std::lock_guard<std::recursive_mutex> guard(mEngine->lock());
        if (!mQueue.empty()) mQueue.front().loopsLeft = 0;
        return S_OK;
    }
    void GetState(XAUDIO2_VOICE_STATE* state) override {
        if (!state) return;
        std::lock_guard<std::recursive_mutex> guard(mEngine->lock());
        state->pCurrentBufferContext = mQueue.empty() ? nullptr : mQueue.front().buffer.pContext;
        state->BuffersQueued = static_cast<UINT32>(mQueue.size());
        state->SamplesPlayed = mSamplesPlayed;
    }
    HRESULT SetFrequencyRatio(float ratio, UINT32) override {
        std::lock_guard<std::recursive_mutex> guard(mEngine->lock());
        if (!(ratio > 0.0f)) return E_INVALIDARG;
        mRatio = std::min(ratio, mMaxRatio);
        return S_OK;
    }
    void GetFrequencyRatio(float* ratio) override {
        std::lock_guard<std::recursive_mutex> guard(mEngine->lock());
        if (ratio) *ratio = mRatio;
    }

    // Fills the input buffer with one block; false when nothing played.
    bool produce();
    bool isStarted() const { return mStarted; }

private:
    struct Queued {
        XAUDIO2_BUFFER buffer{};
        UINT32 begin = 0, end = 0, loopBegin = 0, loopEnd = 0, loopsLeft = 0;
        UINT32 at = 0;
    };
    bool adpcm() const { return mFormat.wFormatTag == WAVE_FORMAT_ADPCM; }
    UINT32 totalFrames(UINT32 bytes) const {
        if (!mFormat.nBlockAlign) return 0;
        const UINT32 blocks = bytes / mFormat.nBlockAlign;
        return adpcm() ? blocks * kAdpcmFrames : blocks;
    }
    // One frame of the front buffer into `out`; false past its end.
    void frameAt(const Queued& q, UINT32 frame, float* out);
    // Steps the front buffer one frame on; false when the queue ran dry.
    bool advance();
    void stepPhase();

    WAVEFORMATEX mFormat;
    ADPCMCOEFSET mCoefs[7] = {};
    UINT32 mCoefCount = 0;
    float mMaxRatio;
    float mRatio = 1.0f;
    bool mStarted = false;
    std::vector<Queued> mQueue;
    std::uint64_t mSamplesPlayed = 0;
    double mPhase = 0.0;  // fraction between the current frame and the next
    const BYTE* mDecodedFrom = nullptr;
    std::int16_t mDecoded[kAdpcmFrames * 2] = {};
};

void SourceVoice::frameAt(const Queued& q, UINT32 frame, float* out) {
    const BYTE* data = q.buffer.pAudioData;
    const UINT32 ch = mChannels;
    if (adpcm()) {
        if (ch > 2) {
            std::fill(out, out + ch, 0.0f);
            return;
        }
        const BYTE* block = data + (frame / kAdpcmFrames) * mFormat.nBlockAlign;
        if (block != mDecodedFrom) {
            decodeAdpcmBlock(block, ch, mCoefs, mCoefCount, mDecoded);
            mDecodedFrom = block;
        }
        const std::int16_t* s = mDecoded + (frame % kAdpcmFrames) * ch;
        for (UINT32 c = 0; c < ch; ++c) out[c] = s[c] / 32768.0f;
        return;
    }
    const BYTE* p = data + static_cast<std::size_t>(frame) * mFormat.nBlockAlign;
    for (UINT32 c = 0; c < ch; ++c) {
        switch (mFormat.wBitsPerSample) {
            case 16: out[c] = static_cast<std::int16_t>(p[0] | p[1] << 8) / 32768.0f; break;
            case 24: {
                const std::int32_t v = static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) << 8 |
                                                                 static_cast<std::uint32_t>(p[1]) << 16 |
                                                                 static_cast<std::uint32_t>(p[2]) << 24);
                out[c] = static_cast<float>(v >> 8) / 8388608.0f;
                break;
            }
            case 32: {
                if (mFormat.wFormatTag == WAVE_FORMAT_IEEE_FLOAT) {
                    std::memcpy(&out[c], p, 4);
                } else {
                    std::int32_t v;
                    std::memcpy(&v, p, 4);
                    out[c] = static_cast<float>(v / 2147483648.0);
                }
                break;
            }
            default: out[c] = 0.0f;
        }
        p += mFormat.wBitsPerSample / 8;
    }
}

bool SourceVoice::advance() {
    if (mQueue.empty()) return false;
    Queued& q = mQueue.front();
    ++q.at;
    ++mSamplesPlayed;
    if (q.loopsLeft && q.at >= q.loopEnd) {
        q.at = q.loopBegin;
        if (q.loopsLeft != XAUDIO2_LOOP_INFINITE) --q.loopsLeft;
    }
    if (q.at >= q.end) {
        // The count of samples played starts again after an end of stream.
        if (q.buffer.Flags & XAUDIO2_END_OF_STREAM) mSamplesPlayed = 0;
        mQueue.erase(mQueue.begin());
        mDecodedFrom = nullptr;
    }
    return !mQueue.empty();
}

// The last frame a buffer may step onto without the loop or its end
// taking over: the front of the loop region or of the buffer.
UINT32 plainStepLimit(UINT32 loopsLeft, UINT32 loopEnd, UINT32 end) {
    return loopsLeft && loopEnd < end ? loopEnd : end;
}

std::int16_t pcm16At(const BYTE* p) { return static_cast<std::int16_t>(p[0] | p[1] << 8); }

// Takes the whole steps of the phase: plain ones inside the front buffer's
// run, then through advance() (loops, ends, the next buffer).
void SourceVoice::stepPhase() {
    bool plain = !mQueue.empty();
    while (mPhase >= 1.0) {
        mPhase -= 1.0;
        if (plain) {
            Queued& q = mQueue.front();
            if (q.at + 1 < plainStepLimit(q.loopsLeft, q.loopEnd, q.end)) {
                ++q.at;
                ++mSamplesPlayed;
                continue;
            }
            plain = false;
        }
        if (!advance()) {
            mPhase = 0.0;
            break;
        }
    }
}

bool SourceVoice::produce() {
    clearInput();
    if (!mStarted || mQueue.empty()) return false;
    const UINT32 ch = mChannels;
    // 16-bit PCM is read in place; other formats go through frameAt.
    const bool pcm16 = mFormat.wFormatTag == WAVE_FORMAT_PCM && mFormat.wBitsPerSample == 16;
    const UINT32 align = mFormat.nBlockAlign;
    float a[kMaxChannels], b[kMaxChannels];
    UINT32 f = 0;
    while (f < kFrames && !mQueue.empty()) {
        Queued& q = mQueue.front();
        if (q.at >= q.end) {
            mQueue.erase(mQueue.begin());
            mDecodedFrom = nullptr;
            continue;
        }
        const UINT32 limit = plainStepLimit(q.loopsLeft, q.loopEnd, q.end);
        if (pcm16 && q.at + 1 < limit) {
            // A run of frames whose next frame lies in the same plain run.
            const BYTE* data = q.buffer.pAudioData;
            const double ratio = mRatio;
            UINT32 at = q.at;
            double phase = mPhase;
            bool handOver = false;
            while (f < kFrames) {
                const BYTE* pa = data + static_cast<std::size_t>(at) * align;
                const float t = static_cast<float>(phase);
                float* out = mBuffer + f * ch;
                for (UINT32 c = 0; c < ch; ++c) {
                    const float va = pcm16At(pa + 2 * c) * (1.0f / 32768.0f);
                    const float vb = pcm16At(pa + align + 2 * c) * (1.0f / 32768.0f);
                    out[c] = va + (vb - va) * t;
                }
                ++f;
                phase += ratio;
                const UINT32 steps = static_cast<UINT32>(phase);
                if (at + steps + 1 < limit) {
                    at += steps;
                    phase -= steps;
                    mSamplesPlayed += steps;
                    continue;
                }
                handOver = true;
                break;
            }
            q.at = at;
            mPhase = phase;
            if (handOver) stepPhase();
            continue;
        }
        frameAt(q, q.at, a);
        // The next frame for the interpolation: within this buffer, else
        // the current one held.
        UINT32 next = q.at + 1;
        if (q.loopsLeft && next >= q.loopEnd) next = q.loopBegin;
        if (next < q.end)
            frameAt(q, next, b);
        else
            std::copy(a, a + ch, b);
        const float t = static_cast<float>(mPhase);
        float* out = mBuffer + f * ch;
        for (UINT32 c = 0; c < ch; ++c) out[c] = a[c] + (b[c] - a[c]) * t;
        ++f;
        mPhase += mRatio;
        stepPhase();
    }
    return true;
}

HRESULT Engine::CreateSourceVoice(IXAudio2SourceVoice** voice, const WAVEFORMATEX* format, UINT32 flags,
                                  float maxRatio, IXAudio2VoiceCallback*, const XAUDIO2_VOICE_SENDS* sends,
                                  const XAUDIO2_EFFECT_CHAIN* chain) {
    if (!voice || !format) return E_INVALIDARG;
    *voice = nullptr;
    const UINT32 ch = format->nChannels;
    if (ch == 0 || ch > kMaxChannels || format->nSamplesPerSec != XAUDIO2_RATE || format->nBlockAlign == 0)
        return XAUDIO2_E_INVALID_CALL;
    const ADPCMWAVEFORMAT* adpcm = nullptr;
    if (format->wFormatTag == WAVE_FORMAT_ADPCM) {
        adpcm = reinterpret_cast<const ADPCMWAVEFORMAT*>(format);
        if (ch > 2 || format->wBitsPerSample != 4 || adpcm->wSamplesPerBlock != kAdpcmFrames ||
            format->nBlockAlign != ch * 70)
            return XAUDIO2_E_INVALID_CALL;
    } else if (format->wFormatTag == WAVE_FORMAT_PCM) {
        const UINT32 bits = format->wBitsPerSample;
        if ((bits != 16 && bits != 24 && bits != 32) || format->nBlockAlign != ch * bits / 8)
            return XAUDIO2_E_INVALID_CALL;
    } else if (format->wFormatTag != WAVE_FORMAT_IEEE_FLOAT || format->wBitsPerSample != 32) {
        return XAUDIO2_E_INVALID_CALL;
    }
    std::lock_guard<std::recursive_mutex> guard(mLock);
    if (!mMaster) return XAUDIO2_E_INVALID_CALL;
    auto made = std::make_unique<SourceVoice>(this, *format, adpcm, std::min(maxRatio, XAUDIO2_MAX_FREQ_RATIO));
    made->mFlags = flags;
    const XAUDIO2_SEND_DESCRIPTOR toMaster{0, mMaster->mInterface};
    const XAUDIO2_VOICE_SENDS master{1, const_cast<XAUDIO2_SEND_DESCRIPTOR*>(&toMaster)};
    if (FAILED(made->setOutputs(sends ? sends : &master)) || FAILED(made->setEffects(chain))) return E_INVALIDARG;
    *voice = made.get();
    mVoices.push_back(std::move(made));
    return S_OK;
}

HRESULT Engine::CreateSubmixVoice(IXAudio2SubmixVoice** voice, UINT32 channels, UINT32 rate, UINT32 flags,
                                  UINT32 stage, const XAUDIO2_VOICE_SENDS* sends, const XAUDIO2_EFFECT_CHAIN* chain) {
    if (!voice) return E_INVALIDARG;
    *voice = nullptr;
    if (channels == 0 || channels > kMaxChannels || rate != XAUDIO2_RATE) return XAUDIO2_E_INVALID_CALL;
    std::lock_guard<std::recursive_mutex> guard(mLock);
    if (!mMaster) return XAUDIO2_E_INVALID_CALL;
    auto made = std::make_unique<SubmixVoice>(this, channels, stage);
    made->mFlags = flags;
    const XAUDIO2_SEND_DESCRIPTOR toMaster{0, mMaster->mInterface};
    const XAUDIO2_VOICE_SENDS master{1, const_cast<XAUDIO2_SEND_DESCRIPTOR*>(&toMaster)};
    if (FAILED(made->setOutputs(sends ? sends : &master)) || FAILED(made->setEffects(chain))) return E_INVALIDARG;
    *voice = made.get();
    mVoices.push_back(std::move(made));
    return S_OK;
}

HRESULT Engine::CreateMasteringVoice(IXAudio2MasteringVoice** voice, UINT32 channels, UINT32 rate, UINT32 flags,
                                     UINT32 device, const XAUDIO2_EFFECT_CHAIN* chain) {
    if (!voice) return E_INVALIDARG;
    *voice = nullptr;
    std::lock_guard<std::recursive_mutex> guard(mLock);
    if (mMaster || device != 0) return XAUDIO2_E_INVALID_CALL;
    std::string wav;
    {
        std::lock_guard<std::mutex> settings(gSettingsLock);
        if (channels == XAUDIO2_DEFAULT_CHANNELS) channels = gDeviceChannels;
        mOutput = gOutput;
        wav = gWavPath;
    }
    if ((channels != 2 && channels != 6) || (rate != XAUDIO2_DEFAULT_SAMPLERATE && rate != XAUDIO2_RATE))
        return XAUDIO2_E_INVALID_CALL;
    auto made = std::make_unique<MasteringVoice>(this, channels);
    made->mFlags = flags;
    if (FAILED(made->setEffects(chain))) return E_INVALIDARG;
    if (mOutput == audio::Output::Wav && !mWav.open(wav, channels)) mOutput = audio::Output::Null;
    mMaster = made.get();
    *voice = made.get();
    mVoices.push_back(std::move(made));
    mRunning = true;
    return S_OK;
}

HRESULT Engine::StartEngine() {
    {
        std::lock_guard<std::recursive_mutex> guard(mLock);
        mRunning = true;
    }
    if (gManualRendering.load() || mThread.joinable()) return S_OK;
    mThread = std::thread([this] {
        // Paced by the one clock: a block per 10 ms. A manual clock is
        // followed, never moved: the thread waits until a test has moved it.
        std::int64_t next = win32::clockCounts();
        while (!mThreadStop.load()) {
            next += 10 * win32::kCountsPerMs;
            if (!win32::manualClock()) {
                win32::sleepUntilCounts(next);
            } else {
                while (win32::manualClock() && win32::clockCounts() < next && !mThreadStop.load())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (mThreadStop.load()) break;
            render();
        }
    });
    return S_OK;
}

void Engine::destroy(VoiceBase* voice) {
    std::lock_guard<std::recursive_mutex> guard(mLock);
    for (auto& v : mVoices)
        if (v.get() != voice && v->sendsTo(voice)) {
            std::vector<Send>& sends = v->mSends;
            sends.erase(std::remove_if(sends.begin(), sends.end(), [&](const Send& s) { return s.target == voice; }),
                        sends.end());
        }
    if (voice == mMaster) {
        mMaster = nullptr;
        mWav.close();
    }
    mVoices.erase(std::remove_if(mVoices.begin(), mVoices.end(), [&](const auto& v) { return v.get() == voice; }),
                  mVoices.end());
}

bool Engine::render() {
    std::lock_guard<std::recursive_mutex> guard(mLock);
    if (!mRunning || !mMaster) return false;
    if (mCallback) mCallback->OnProcessingPassStart();
    for (auto& v : mVoices)
        if (v->mKind != VoiceKind::Source) v->clearInput();
    for (auto& v : mVoices)
        if (v->mKind == VoiceKind::Source) {
            auto* s = static_cast<SourceVoice*>(v.get());
            const bool played = s->produce();
            if (played || !s->mEffects.empty()) s->finishBlock(played);
        }
    // Submixes by ascending stage, then the mastering voice.
    std::vector<VoiceBase*> order;
    for (auto& v : mVoices)
        if (v->mKind == VoiceKind::Submix) order.push_back(v.get());
    std::stable_sort(order.begin(), order.end(), [](VoiceBase* a, VoiceBase* b) { return a->mStage < b->mStage; });
    // A submix nothing reached this block hands its effects a silent buffer.
    for (VoiceBase* v : order) v->finishBlock(v->mInputValid);
    VoiceBase& m = *mMaster;
    for (EffectSlot& e : m.mEffects) {
        XAPO_PROCESS_BUFFER_PARAMETERS in{m.mBuffer, XAPO_BUFFER_VALID, kFrames};
        XAPO_PROCESS_BUFFER_PARAMETERS out = in;
        e.effect->Process(1, &in, 1, &out, e.enabled ? TRUE : FALSE);
    }
    const UINT32 n = kFrames * m.mChannels;
    for (UINT32 i = 0; i < n; ++i) m.mBuffer[i] *= m.mVolume;
    if (mOutput == audio::Output::Ring)
        mRing.insert(mRing.end(), m.mBuffer, m.mBuffer + n);
    else if (mOutput == audio::Output::Wav)
        mWav.write(m.mBuffer, n);
    mFrames += kFrames;
    if (mCallback) mCallback->OnProcessingPassEnd();
    return true;
}

// ---- The reverb: a deterministic feedback comb over the native parameters ----

class ReverbEffect final : public CXAPOParametersBase {
public:
    static const XAPO_REGISTRATION_PROPERTIES kProperties;
    ReverbEffect() : CXAPOParametersBase(&kProperties, mBlocks[0], sizeof(XAUDIO2FX_REVERB_PARAMETERS), false) {
        XAUDIO2FX_REVERB_I3DL2_PARAMETERS defaults{100, -10000, 0, 0, 1.0f, 0.5f, -10000, 0.02f, -10000, 0.04f, 100, 100, 5000};
        XAUDIO2FX_REVERB_PARAMETERS p;
        ReverbConvertI3DL2ToNative(&defaults, &p);
        SetParameters(&p, sizeof p);
    }
    void Process(UINT32, const XAPO_PROCESS_BUFFER_PARAMETERS* inputs, UINT32, XAPO_PROCESS_BUFFER_PARAMETERS* outputs,
                 BOOL enabled) override {
        const auto* p = static_cast<const XAUDIO2FX_REVERB_PARAMETERS*>(BeginProcess());
        auto* buffer = static_cast<float*>(inputs[0].pBuffer);
        const UINT32 frames = inputs[0].ValidFrameCount;
        if (enabled && p) {
            const UINT32 delay = std::clamp<UINT32>(p->ReflectionsDelay + p->ReverbDelay, 1, 300) * 48;
            const float feedback =
                p->DecayTime > 0.0f ? std::pow(10.0f, -3.0f * static_cast<float>(delay) / (48000.0f * p->DecayTime)) : 0.0f;
            const float gain = std::pow(10.0f, p->ReverbGain / 20.0f);
            const float wet = std::clamp(p->WetDryMix / 100.0f, 0.0f, 1.0f);
            bool audible = inputs[0].BufferFlags == XAPO_BUFFER_VALID;
            for (UINT32 i = 0; i < frames; ++i) {
                const float x = inputs[0].BufferFlags == XAPO_BUFFER_VALID ? buffer[i] : 0.0f;
                const UINT32 at = mWrite % kLine;
                const UINT32 from = (mWrite + kLine - delay) % kLine;
                const float y = mLine[from];
                float next = x + y * std::min(feedback, 0.97f);
                if (std::fabs(next) < 1e-9f) next = 0.0f;
                mLine[at] = next;
                ++mWrite;
                buffer[i] = (1.0f - wet) * x + wet * y * gain;
                if (buffer[i] != 0.0f) audible = true;
            }
            outputs[0].BufferFlags = audible ? XAPO_BUFFER_VALID : XAPO_BUFFER_SILENT;
        } else {
            outputs[0].BufferFlags = inputs[0].BufferFlags;
        }
        outputs[0].ValidFrameCount = frames;
        EndProcess();
    }

private:
    static constexpr UINT32 kLine = 16384;
    alignas(16) BYTE mBlocks[3][(sizeof(XAUDIO2FX_REVERB_PARAMETERS) + 15) / 16 * 16] = {};
    float mLine[kLine] = {};
    UINT32 mWrite = 0;
};

const XAPO_REGISTRATION_PROPERTIES ReverbEffect::kProperties = {
    CLSID_AudioReverb, L"Reverb", L"", 1, 0, 0x3F, 1, 1, 1, 1};

}  // namespace

// millibels to decibels, and the rest by the usual ranges.
void ReverbConvertI3DL2ToNative(const XAUDIO2FX_REVERB_I3DL2_PARAMETERS* in, XAUDIO2FX_REVERB_PARAMETERS* out) {
    if (!in || !out) return;
    std::memset(out, 0, sizeof *out);
    out->WetDryMix = in->WetDryMix;
    out->ReflectionsDelay = static_cast<UINT32>(std::clamp(in->ReflectionsDelay, 0.0f, 0.3f) * 1000.0f + 0.5f);
    out->ReverbDelay = static_cast<BYTE>(std::clamp(in->ReverbDelay, 0.0f, 0.085f) * 1000.0f + 0.5f);
    out->RearDelay = 5;
    out->PositionLeft = out->PositionRight = 6;
    out->PositionMatrixLeft = out->PositionMatrixRight = 27;
    out->EarlyDiffusion = out->LateDiffusion = static_cast<BYTE>(std::clamp(in->Diffusion, 0.0f, 100.0f) * 0.15f);
    out->LowEQGain = 8;
    out->LowEQCutoff = 4;
    out->HighEQGain = 8;
    out->HighEQCutoff = 6;
    out->RoomFilterFreq = in->HFReference;
    out->RoomFilterMain = static_cast<float>(in->Room) / 100.0f;
    out->RoomFilterHF = static_cast<float>(in->RoomHF) / 100.0f;
    out->ReflectionsGain = static_cast<float>(in->Reflections) / 100.0f;
    out->ReverbGain = static_cast<float>(in->Reverb) / 100.0f;
    out->DecayTime = in->DecayTime;
    out->Density = in->Density;
    out->RoomSize = 100.0f;
}

namespace audio {

HRESULT CoCreateInstance(REFCLSID clsid, void* outer, DWORD, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return E_INVALIDARG;
    if (clsid == CLSID_XAudio2) {
        if (iid != IID_IXAudio2 && iid != IID_IUnknown) return E_NOINTERFACE;
        if (gCreateFails.load()) return E_FAIL;
        *out = static_cast<IXAudio2*>(new Engine);
        return S_OK;
    }
    if (clsid == CLSID_AudioReverb) {
        auto* reverb = new ReverbEffect;
        const HRESULT hr = reverb->QueryInterface(iid, out);
        reverb->Release();
        return hr;
    }
    return REGDB_E_CLASSNOTREG_AUDIO;
}

void setOutput(Output output, const char* wavPath) {
    std::lock_guard<std::mutex> guard(gSettingsLock);
    gOutput = output;
    gWavPath = wavPath ? wavPath : "";
}

void setDeviceChannels(UINT32 channels) {
    std::lock_guard<std::mutex> guard(gSettingsLock);
    gDeviceChannels = channels == 6 ? 6 : 2;
}

void setEngineCreateFails(bool fails) { gCreateFails = fails; }
void setManualRendering(bool manual) { gManualRendering = manual; }

bool renderBlock() {
    std::lock_guard<std::mutex> guard(gLiveLock);
    return gLiveEngine && gLiveEngine->render();
}

std::vector<float> takeRing() {
    std::lock_guard<std::mutex> guard(gLiveLock);
    return gLiveEngine ? gLiveEngine->takeRing() : std::vector<float>{};
}

std::uint64_t framesRendered() {
    std::lock_guard<std::mutex> guard(gLiveLock);
    return gLiveEngine ? gLiveEngine->frames() : 0;
}

UINT32 liveVoices() {
    std::lock_guard<std::mutex> guard(gLiveLock);
    return gLiveEngine ? gLiveEngine->voices() : 0;
}

}  // namespace audio
