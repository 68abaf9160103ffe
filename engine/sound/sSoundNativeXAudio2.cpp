#include "engine/sound/sSoundNativeXAudio2.h"

#include <cstdlib>
#include <vector>

#include "engine/sound/cSoundEffects.h"
#include "engine/sound/cSoundPitchShifter.h"
#include "engine/sound/rSoundSource.h"
#include "engine/sound/rSoundStreamRequest.h"
#include "engine/sound/sSoundApplier.h"
#include "engine/sound/sSoundVoice.h"
#include "engine/sound/sSoundMultiBandEQ.h"
#include "engine/sound/sSoundNativeVoices.h"

namespace {

// The engine's callbacks: nothing to do on any of them.
class SoundEngineCallback final : public IXAudio2EngineCallback {
public:
    void OnProcessingPassStart() override {}
    void OnProcessingPassEnd() override {}
    void OnCriticalError(HRESULT) override {}
};

class SoundXAudio2Pool final : public sSound::NativeVoicePool {
public:
    explicit SoundXAudio2Pool(sSound::NativeSystemXAudio2* layer) : mpLayer(layer) {}

protected:
    sSound::NativeVoice* createVoice(u32 kind, u32 index) override {
        if (kind == sSound::NativeVoice::KIND_SE) return new cSoundSeNativeVoice(mpLayer, index);
        if (kind == sSound::NativeVoice::KIND_STREAM) return new cSoundStreamNativeVoice(mpLayer, index);
        if (kind == sSound::NativeVoice::KIND_PCM) return new cSoundPcmNativeVoice(mpLayer, index);
        return new sSound::NativeVoice(kind, index);
    }

private:
    sSound::NativeSystemXAudio2* mpLayer;
};

template <class T>
void soundDestroyVoice(T*& voice) {
    if (voice) voice->DestroyVoice();
    voice = nullptr;
}

}  // namespace

sSound::NativeSystemXAudio2::NativeSystemXAudio2(sSound* sound) : mpSound(sound) {
    mpFoldDown = new cSoundFoldDown;
    for (auto& eq : mpEq) eq = new MultiBandEQ;
    for (u32 l = 0; l < LISTENER_NUM; ++l) {
        const f32 row[6] = {1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f};
        for (u32 k = 0; k < 6; ++k) mReverbMatrix[l][k] = row[k];
    }
}

sSound::NativeSystemXAudio2::~NativeSystemXAudio2() {
    shutdown();
    for (auto& eq : mpEq) {
        static_cast<CXAPOBase*>(eq)->Release();
        eq = nullptr;
    }
    mpFoldDown->Release();
    for (auto& shifter : mpShifter)
        if (shifter) {
            shifter->Release();
            shifter = nullptr;
        }
    delete static_cast<SoundEngineCallback*>(mpCallback);
}

std::mutex& sSound::NativeSystemXAudio2::getGraphLock() {
    return mpSound ? mpSound->getGraphLock() : mOwnGraphLock;
}

sSound::NativeVoicePool* sSound::NativeSystemXAudio2::createVoicePool() {
    auto* pool = new SoundXAudio2Pool(this);
    pool->build();
    return pool;
}

sSound::NativeSystemXAudio2::MultiBandEQ* sSound::NativeSystemXAudio2::getEq(u32 index) const {
    if (index < BUS_NUM) return mpEq[index];
    if (index == 8) return mpEq[20];
    return nullptr;
}

sSound::NativeSystemXAudio2::MultiBandEQ* sSound::NativeSystemXAudio2::getSendEq(u32 listener, u32 bus) const {
    return listener < LISTENER_NUM && bus < SEND_NUM ? mpEq[4 + listener * 4 + bus] : nullptr;
}

void sSound::NativeSystemXAudio2::initialize() {
    if (mEngineUp) return;
    if (!mpSound) mpSound = sSound::getInstance();
    if (const char* wav = std::getenv("QUENVAR_AUDIO_WAV"); wav && *wav) audio::setOutput(audio::Output::Wav, wav);
    if (FAILED(audio::CoCreateInstance(CLSID_XAudio2, nullptr, audio::kInprocServer, IID_IXAudio2,
                                       reinterpret_cast<void**>(&mpEngine)))) {
        mpEngine = nullptr;
        return;
    }
    if (FAILED(mpEngine->Initialize(0, XAUDIO2_ANY_PROCESSOR))) {
        mpEngine->Release();
        mpEngine = nullptr;
        return;
    }
    XAUDIO2_DEVICE_DETAILS details{};
    if (SUCCEEDED(mpEngine->GetDeviceDetails(0, &details))) mOutputChannels = details.OutputFormat.Format.nChannels;
    if (!mpCallback) mpCallback = new SoundEngineCallback;
    mpEngine->RegisterForCallbacks(mpCallback);
    const XAUDIO2_DEBUG_CONFIGURATION debug{};
    mpEngine->SetDebugConfiguration(&debug);
    if (FAILED(mpEngine->CreateMasteringVoice(&mpMastering, XAUDIO2_DEFAULT_CHANNELS, XAUDIO2_DEFAULT_SAMPLERATE, 0, 0))) {
        mpMastering = nullptr;
        mpEngine->Release();
        mpEngine = nullptr;
        return;
    }
    mpFoldDown->setOutputChannels(mOutputChannels);

    auto chainOf = [](IUnknown* effect, u32 channels, XAUDIO2_EFFECT_DESCRIPTOR* d) {
        *d = {effect, TRUE, channels};
        return XAUDIO2_EFFECT_CHAIN{1, d};
    };
    auto sendsTo = [](IXAudio2Voice* target, XAUDIO2_SEND_DESCRIPTOR* s) {
        *s = {0, target};
        return XAUDIO2_VOICE_SENDS{1, s};
    };
    XAUDIO2_EFFECT_DESCRIPTOR d;
    XAUDIO2_SEND_DESCRIPTOR s;
    XAUDIO2_EFFECT_CHAIN chain = chainOf(static_cast<IXAPO*>(mpFoldDown), 6, &d);
    XAUDIO2_VOICE_SENDS sends = sendsTo(mpMastering, &s);
    if (FAILED(mpEngine->CreateSubmixVoice(&mpFinal, 6, 48000, 0, 4, &sends, &chain))) mpFinal = nullptr;
    {
        std::lock_guard<std::mutex> graph(getGraphLock());
        if (mpFinal) {
            mpEq[20]->setChannels(6);
            chain = chainOf(static_cast<IXAPO*>(mpEq[20]), 6, &d);
            sends = sendsTo(mpFinal, &s);
            if (FAILED(mpEngine->CreateSubmixVoice(&mpEqSubmix, 6, 48000, 0, 3, &sends, &chain))) mpEqSubmix = nullptr;
        }
        for (u32 b = 0; b < BUS_NUM && mpEqSubmix; ++b) {
            mpEq[b]->setChannels(6);
            chain = chainOf(static_cast<IXAPO*>(mpEq[b]), 6, &d);
            sends = sendsTo(mpEqSubmix, &s);
            if (FAILED(mpEngine->CreateSubmixVoice(&mpBus[b], 6, 48000, 0, 2, &sends, &chain))) mpBus[b] = nullptr;
        }
    }
    mEngineUp = true;
    mpEngine->StartEngine();
    buildReverb(0);
    for (u32 l = 0; l < LISTENER_NUM; ++l) setDefaultReverb(l);
}

bool sSound::NativeSystemXAudio2::buildReverb(u32 listener) {
    if (!mEngineUp || listener >= LISTENER_NUM || !mpEqSubmix) return false;
    std::lock_guard<std::mutex> graph(getGraphLock());
    if (FAILED(audio::CoCreateInstance(CLSID_AudioReverb, nullptr, audio::kInprocServer, IID_IUnknown,
                                       reinterpret_cast<void**>(&mpReverb[listener]))))
        return false;
    XAUDIO2_EFFECT_DESCRIPTOR d{mpReverb[listener], TRUE, 1};
    XAUDIO2_EFFECT_CHAIN chain{1, &d};
    XAUDIO2_SEND_DESCRIPTOR s{0, mpEqSubmix};
    XAUDIO2_VOICE_SENDS sends{1, &s};
    if (FAILED(mpEngine->CreateSubmixVoice(&mpReverbSubmix[listener], 1, 48000, 0, 2, &sends, &chain))) {
        mpReverbSubmix[listener] = nullptr;
        return false;
    }
    mpReverbSubmix[listener]->SetOutputMatrix(mpEqSubmix, 1, 6, mReverbMatrix[listener]);
    for (u32 b = 0; b < SEND_NUM; ++b) {
        MultiBandEQ* eq = mpEq[4 + listener * 4 + b];
        eq->setChannels(1);
        XAUDIO2_EFFECT_DESCRIPTOR ed{static_cast<IXAPO*>(eq), TRUE, 1};
        XAUDIO2_EFFECT_CHAIN eqChain{1, &ed};
        XAUDIO2_SEND_DESCRIPTOR rs{0, mpReverbSubmix[listener]};
        XAUDIO2_VOICE_SENDS toReverb{1, &rs};
        if (FAILED(mpEngine->CreateSubmixVoice(&mpSend[listener][b], 1, 48000, 0, 1, &toReverb, &eqChain)))
            mpSend[listener][b] = nullptr;
    }
    mReverbState[listener] = 0;
    return true;
}

void sSound::NativeSystemXAudio2::setDefaultReverb(u32 listener) {
    mI3DL2[listener] = {100.0f, -10000, 0, 0.0f, 1.0f, 0.5f, -10000, 0.02f, -10000, 0.04f, 100.0f, 100.0f, 5000.0f};
    mReverbLevel[listener] = 1.0f;
    applyReverb(listener);
}

void sSound::NativeSystemXAudio2::applyReverb(u32 listener) {
    if (!mEngineUp || !mpReverbSubmix[listener]) return;
    XAUDIO2FX_REVERB_PARAMETERS native;
    ReverbConvertI3DL2ToNative(&mI3DL2[listener], &native);
    mpReverbSubmix[listener]->SetEffectParameters(0, &native, sizeof native);
}

void sSound::NativeSystemXAudio2::applyReverbMatrix(u32 listener) {
    if (!mpReverbSubmix[listener] || !mpEqSubmix) return;
    std::lock_guard<std::mutex> graph(getGraphLock());
    mpReverbSubmix[listener]->SetOutputMatrix(mpEqSubmix, 1, 6, mReverbMatrix[listener]);
}

void sSound::NativeSystemXAudio2::onFrame() {
    if (!mpSound) return;
    for (u32 k = 0; k < 4; ++k) mpFoldDown->setGain(k, mpSound->getDownMixGain(k));
}

void sSound::NativeSystemXAudio2::setEffectParams(const void* record) {
    if (!record) return;
    const u32 kind = *static_cast<const u32*>(record);
    if (kind == 1) {
        const auto& r = *static_cast<const nSoundParams::Eq*>(record);
        MultiBandEQ* targets[4] = {};
        u32 count = 0;
        if (r.index < 4) {
            targets[count++] = mpEq[r.index];
        } else if (r.index < 8) {
            for (u32 l = 0; l < LISTENER_NUM; ++l) targets[count++] = getSendEq(l, r.index - 4);
        } else if (r.index == 8) {
            targets[count++] = mpEq[20];
        }
        for (u32 i = 0; i < count; ++i) {
            MultiBandEQ* eq = targets[i];
            eq->setEnable((r.bands & 0xF) != 0);
            for (u32 b = 0; b < 4; ++b) {
                eq->setBandEnable(b, (r.bands >> b & 1) != 0);
                if (b == 0) eq->setLowType(r.lowType);
                if (b == 3) eq->setHighType(r.highType);
                eq->setBandValues(b, r.values[b * 3], r.values[b * 3 + 1], r.values[b * 3 + 2]);
            }
        }
        return;
    }
    if (kind != 0) return;
    const auto& r = *static_cast<const nSoundParams::Reverb*>(record);
    if (r.listener >= LISTENER_NUM) return;
    if (mReverbState[r.listener] != 0 && mEngineUp) buildReverb(r.listener);
    if (mReverbState[r.listener] != 0) return;
    XAUDIO2FX_REVERB_I3DL2_PARAMETERS& p = mI3DL2[r.listener];
    p.Room = r.room;
    p.RoomHF = r.roomHF;
    p.DecayTime = r.decayTime;
    p.DecayHFRatio = r.decayHFRatio;
    p.Reflections = r.reflections;
    p.ReflectionsDelay = r.reflectionsDelay;
    p.Reverb = r.reverb;
    p.ReverbDelay = r.reverbDelay;
    p.Diffusion = r.diffusion;
    p.Density = r.density;
    p.HFReference = r.hfReference;
    mReverbLevel[r.listener] = r.outputLevel;
    applyReverb(r.listener);
}

void sSound::NativeSystemXAudio2::getEffectParams(void* record) {
    if (!record) return;
    const u32 kind = *static_cast<const u32*>(record);
    if (kind == 1) {
        auto& r = *static_cast<nSoundParams::Eq*>(record);
        const MultiBandEQ* eq = r.index < 4 ? mpEq[r.index] : r.index < 8 ? getSendEq(0, r.index - 4) : r.index == 8 ? mpEq[20] : nullptr;
        if (!eq) return;
        r.bands = eq->isEnable() ? 1u : 0u;
        r.lowType = eq->getLowType();
        r.highType = eq->getHighType();
        for (u32 b = 0; b < 4; ++b) {
            r.values[b * 3] = eq->getFreq(b);
            r.values[b * 3 + 1] = eq->getGain(b);
            r.values[b * 3 + 2] = eq->getQ(b);
        }
        return;
    }
    if (kind != 0) return;
    auto& r = *static_cast<nSoundParams::Reverb*>(record);
    if (r.listener >= LISTENER_NUM || mReverbState[r.listener] != 0) return;
    const XAUDIO2FX_REVERB_I3DL2_PARAMETERS& p = mI3DL2[r.listener];
    r.outputLevel = mReverbLevel[r.listener];
    r.room = p.Room;
    r.roomHF = p.RoomHF;
    r.decayTime = p.DecayTime;
    r.decayHFRatio = p.DecayHFRatio;
    r.reflections = p.Reflections;
    r.reflectionsDelay = p.ReflectionsDelay;
    r.reverb = p.Reverb;
    r.reverbDelay = p.ReverbDelay;
    r.diffusion = p.Diffusion;
    r.density = p.Density;
    r.hfReference = p.HFReference;
    r.earlyReflectionScale = 100.0f;
    r.lfReference = 20000.0f;
    r.roomLF = -400.0f;
}

void sSound::NativeSystemXAudio2::setReverbChannel(u32 listener, u32 channel, bool on) {
    if (listener >= LISTENER_NUM || !(channel == 0 || channel == 1 || channel == 4 || channel == 5)) return;
    mReverbMatrix[listener][channel] = on ? 1.0f : 0.0f;
    applyReverbMatrix(listener);
}

bool sSound::NativeSystemXAudio2::isReverbChannelOn(u32 listener, u32 channel) const {
    return listener < LISTENER_NUM && channel < 6 && mReverbMatrix[listener][channel] != 0.0f;
}

void sSound::NativeSystemXAudio2::setPitchShift(bool on) {
    if (on && !mPitchShift) {
        for (u32 k = 0; k < SHIFTER_NUM; ++k) {
            if (!mpShifter[k]) mpShifter[k] = new cSoundPitchShifter;
            if (!mpShifterVoice[k] && mEngineUp) {
                XAUDIO2_EFFECT_DESCRIPTOR d{static_cast<IXAPO*>(mpShifter[k]), TRUE, 1};
                XAUDIO2_EFFECT_CHAIN chain{1, &d};
                XAUDIO2_SEND_DESCRIPTOR s{0, mpMastering};
                XAUDIO2_VOICE_SENDS sends{1, &s};
                std::lock_guard<std::mutex> graph(getGraphLock());
                if (FAILED(mpEngine->CreateSubmixVoice(&mpShifterVoice[k], 1, 48000, 0, 0, &sends, &chain)))
                    mpShifterVoice[k] = nullptr;
            }
            mpShifter[k]->setSlot(k);
        }
    }
    mPitchShift = on;
}

void sSound::NativeSystemXAudio2::shutdown() {
    if (!mpEngine) return;
    mpEngine->StopEngine();
    if (mpSound)
        if (NativeVoicePool* pool = mpSound->getNativePool()) {
            for (u32 i = 0; i < SE_VOICE_NUM; ++i)
                if (NativeVoice* v = pool->get(NativeVoice::KIND_SE, i)) v->destroySourceVoices();
            for (u32 i = 0; i < STREAM_VOICE_NUM; ++i)
                if (NativeVoice* v = pool->get(NativeVoice::KIND_STREAM, i)) v->destroySourceVoices();
            if (NativeVoice* v = pool->get(NativeVoice::KIND_PCM, 0)) v->destroySourceVoices();
        }
    for (u32 k = 0; k < SHIFTER_NUM; ++k) {
        soundDestroyVoice(mpShifterVoice[k]);
        if (mpShifter[k]) mpShifter[k]->Release();
        mpShifter[k] = nullptr;
    }
    for (auto& listener : mpSend)
        for (auto& send : listener) soundDestroyVoice(send);
    for (auto& reverb : mpReverbSubmix) soundDestroyVoice(reverb);
    for (auto& bus : mpBus) soundDestroyVoice(bus);
    soundDestroyVoice(mpEqSubmix);
    soundDestroyVoice(mpFinal);
    soundDestroyVoice(mpMastering);
    for (auto& reverb : mpReverb) {
        if (reverb) reverb->Release();
        reverb = nullptr;
    }
    mpEngine->UnregisterForCallbacks(mpCallback);
    mpEngine->Release();
    mpEngine = nullptr;
    mEngineUp = false;
}

s32 sSound::NativeSystemXAudio2::pitchShiftAssign(cSoundStreamNativeVoice* native) {
    auto* voice = static_cast<cStreamVoice*>(native ? native->getVoice() : nullptr);
    if (!voice) return -1;
    if (voice->mPitchShift == 0 && mPitchShiftParam >= 0 && mpSound && voice->mpRequestResource &&
        voice->mpRequestResource->isKindOf(rSoundStreamRequest::DTI))
        voice->mPitchShift = mpSound->getStreamUserParameter(
            static_cast<const rSoundStreamRequest*>(voice->mpRequestResource), static_cast<s32>(voice->mRequestNo),
            static_cast<u32>(mPitchShiftParam));
    if (voice->mPitchShift == 0 || !mPitchShift) return -1;
    for (u32 k = 0; k < SHIFTER_NUM; ++k) {
        if (!mpShifter[k] || !mpShifterVoice[k] || mpShifterUser[k] || mpShifter[k]->isActive()) continue;
        mpShifterUser[k] = native;
        mpShifter[k]->setShift(voice->mPitchShift);
        return static_cast<s32>(k);
    }
    return -1;
}

bool sSound::NativeSystemXAudio2::pitchShiftSync(u32 slot, cResource* resource, u32 position) {
    if (slot >= SHIFTER_NUM || !mpShifter[slot] || !resource || !resource->isKindOf(rSoundSource::DTI)) return false;
    const rSoundSource::SourceInfo& info = *static_cast<rSoundSource*>(resource)->getInfo();
    if (info.PeriodNum == 0 || !info.pPeriods) return false;
    std::vector<cSoundPitchShifter::PeriodEntry> table(info.PeriodNum);
    for (u32 i = 0; i < info.PeriodNum; ++i) table[i] = {info.pPeriods[i].first, info.pPeriods[i].second};
    cSoundPitchShifter& shifter = *mpShifter[slot];
    shifter.setPeriods(info.PeriodNum, table.data());
    const bool loops = info.LoopStart != rSoundSource::NO_LOOP && info.LoopEnd != rSoundSource::NO_LOOP;
    shifter.setLoop(loops, static_cast<s32>(info.LoopStart), static_cast<s32>(info.LoopEnd));
    shifter.setStreamPosition(static_cast<s32>(position));
    shifter.reset();
    return true;
}

void sSound::NativeSystemXAudio2::pitchShiftRelease(u32 slot, const cSoundStreamNativeVoice* voice) {
    if (slot < SHIFTER_NUM && mpShifterUser[slot] == voice) mpShifterUser[slot] = nullptr;
}
