#pragma once
// The native layer under sSound: the object that owns the output device and
// runs the two threads' steps, and the native voices that make the logical
// voices sound. The bases here have no device: their thread steps sleep and
// call the passes back, their voices answer as a voice without a source
// voice does (finished, prepared, nothing queued). An output layer derives
// from them; a test derives a layer that records and holds the threads on
// a gate.
#include <memory>

#include "engine/sound/sSound.h"

class sSound::NativeSystem {
public:
    virtual ~NativeSystem() = default;
    virtual void setUpdateThreadPriority(KzThread* thread);
    virtual void setLoadThreadPriority(KzThread* thread);
    virtual void onFrame() {}
    // Sleep 5 ms, then the update pass.
    virtual void updateStep(sSound& sound);
    // Sleep 50 ms, then the load pass.
    virtual void loadStep(sSound& sound);
    // The published requests of both rings, then every voice.
    virtual void dispatchStep(sSound& sound);
    virtual void initialize() {}
    virtual void shutdown() {}
    virtual s32 getReverbState(u32 /*listener*/) const { return -1; }
    virtual f32 getCategoryVolume(const sSound& sound, u32 category) const { return sound.getCategoryVolume(category); }
    virtual bool isStreamLoadEnabled() const { return true; }
    virtual void setReverbChannel(u32 /*listener*/, u32 /*channel*/, bool /*on*/) {}
    virtual bool isReverbChannelOn(u32 /*listener*/, u32 /*channel*/) const { return false; }
    virtual bool isPitchShiftOn() const { return false; }
    virtual void setPitchShift(bool /*on*/) {}
    virtual s32 getPitchShiftParam() const { return -1; }
    virtual void setPitchShiftParam(s32 /*index*/) {}
    virtual s32 getOutputChannels() const { return 0; }
    // The reverb and EQ settings; `record` is a parameter record.
    virtual void setEffectParams(const void* /*record*/) {}
    virtual void getEffectParams(void* /*record*/) {}
    // False while no output device runs: streams are not read ahead then.
    virtual bool isDeviceUp() const { return false; }
    // The gain of a send group (0..3).
    virtual f32 getSendGroupGain(u32 /*group*/) const { return 1.0f; }
    // Makes the pool of 137 native voices.
    virtual NativeVoicePool* createVoicePool();
};

class sSound::NativeVoice {
public:
    enum Kind : u32 { KIND_SE = 0, KIND_STREAM = 1, KIND_PCM = 2 };

    NativeVoice(u32 kind, u32 index) : mKind(kind), mIndex(index) { reset(); }
    virtual ~NativeVoice() = default;

    virtual void reset();
    virtual void bind(cVoice* voice);
    virtual void destroySourceVoices() {}
    virtual void prepare() {}
    virtual void start() {}
    virtual void stopAndFlush() {}
    virtual void stopAll() { stopAndFlush(); }
    virtual void pause() {}
    virtual void resume() {}
    virtual void startPcm() {}
    virtual void stopPcm() {}
    virtual void holdPcm() {}
    virtual void releasePcm() {}
    virtual void refreshPcm() {}
    // The level matrix, send levels, frequency and filter from the voice.
    virtual void takeValues();
    virtual void applyLevels() {}
    virtual void applyFrequency() {}
    virtual void applyFilter() {}
    virtual bool isFinished() { return true; }
    virtual bool isPrepared() { return true; }
    virtual void fill() {}
    virtual void submit() {}
    virtual void trackPosition() {}
    virtual void prepareNote() {}
    virtual void playData() {}
    virtual bool openSource() { return true; }
    virtual bool closeSource() { return true; }
    virtual bool hasFewerQueued(u32 /*n*/) { return false; }
    virtual void writePcm(const void* /*data*/, u32 /*bytes*/) {}
    virtual void clearPcmAhead() {}
    virtual bool isPcmPlaying() { return true; }
    virtual void setPcmChannels(u32 /*n*/) {}

    u32 getKind() const { return mKind; }
    u32 getIndex() const { return mIndex; }
    cVoice* getVoice() const { return mpVoice; }
    cResource* getSource() const { return mpSource; }
    u32 getChannels() const { return mChannels; }
    const f32* getLevels() const { return &mLevels[0][0]; }  // [channel][output]
    const f32* getSendLevels() const { return mSendLevels; }
    f32 getFrequencyRatio() const { return mFrequencyRatio; }
    bool isFilterOn() const { return mFilterOn; }
    f32 getFilterFrequency() const { return mFilterFreq; }

protected:
    u32 mKind;
    u32 mIndex;
    cVoice* mpVoice = nullptr;
    cResource* mpSource = nullptr;
    u32 mChannels = 0;
    f32 mLevels[6][6] = {};
    f32 mSendLevels[6] = {};
    u32 mSendGroup = 0;
    s32 mOutputBus = -1;
    s32 mSendBus = -1;
    f32 mFrequencyRatio = 1.0f;
    bool mFilterOn = false;
    u32 mFilterType = 0;
    f32 mFilterFreq = 0, mFilterGain = 0, mFilterQ = 0;
};

class sSound::NativeVoicePool {
public:
    // Made by createVoice for each kind and index.
    NativeVoicePool() = default;
    virtual ~NativeVoicePool() = default;
    void build();
    // Kind 0 index 0-127, kind 1 index 0-7, kind 2 the PCM voice; else null.
    NativeVoice* get(u32 kind, u32 index) const;

protected:
    virtual NativeVoice* createVoice(u32 kind, u32 index) { return new NativeVoice(kind, index); }

private:
    std::unique_ptr<NativeVoice> mSe[SE_VOICE_NUM];
    std::unique_ptr<NativeVoice> mStream[STREAM_VOICE_NUM];
    std::unique_ptr<NativeVoice> mPcm;
};
