#pragma once
// The native layer on the mixer graph: it makes the engine and the mastering
// voice, builds the fixed graph of submix voices (final submix with the
// fold-down, EQ submix with the master EQ, four bus submixes with their EQs,
// and per listener a reverb submix fed by four send submixes with their EQs),
// owns the 137 native voices, and reads and writes the reverb and EQ settings
// through the one parameter record (nSoundParams::Reverb and ::Eq).
//
// Listener 0's reverb is built at initialize; listeners 1 to 3 get theirs the
// first time their reverb is set while the engine is up.
#include <memory>

#include "engine/sound/sSoundNative.h"
#include "platform/audio/XAudio2.h"

class cSoundFoldDown;
class cSoundPitchShifter;
class cSoundStreamNativeVoice;

class sSound::NativeSystemXAudio2 : public sSound::NativeSystem {
public:
    class MultiBandEQ;

    static constexpr u32 EQ_OBJECT_NUM = 21;
    static constexpr u32 BUS_NUM = 4;
    static constexpr u32 SEND_NUM = 4;
    static constexpr u32 SHIFTER_NUM = 4;

    explicit NativeSystemXAudio2(sSound* sound = nullptr);
    ~NativeSystemXAudio2() override;

    void initialize() override;
    void shutdown() override;
    void onFrame() override;
    void setEffectParams(const void* record) override;
    void getEffectParams(void* record) override;
    s32 getReverbState(u32 listener) const override { return listener < LISTENER_NUM ? mReverbState[listener] : -1; }
    void setReverbChannel(u32 listener, u32 channel, bool on) override;
    bool isReverbChannelOn(u32 listener, u32 channel) const override;
    bool isPitchShiftOn() const override { return mPitchShift; }
    void setPitchShift(bool on) override;
    s32 getPitchShiftParam() const override { return mPitchShiftParam; }
    void setPitchShiftParam(s32 index) override {
        if (index >= -1 && index <= 15) mPitchShiftParam = index;
    }
    s32 getOutputChannels() const override { return static_cast<s32>(mOutputChannels); }
    bool isDeviceUp() const override { return mEngineUp; }
    NativeVoicePool* createVoicePool() override;

    // ---- What the native voices route to ----
    IXAudio2* getEngine() const { return mpEngine; }
    // The output of a voice without an output bus: bus 0.
    IXAudio2Voice* getDefaultOutput() const { return mpBus[0]; }
    IXAudio2Voice* getBus(u32 bus) const { return bus < BUS_NUM ? mpBus[bus] : nullptr; }
    // Send submix `bus` of a listener (null while its reverb is unbuilt).
    IXAudio2Voice* getSend(u32 listener, u32 bus) const {
        return listener < LISTENER_NUM && bus < SEND_NUM ? mpSend[listener][bus] : nullptr;
    }
    IXAudio2Voice* getMastering() const { return mpMastering; }
    std::mutex& getGraphLock();
    sSound* getSound() const { return mpSound; }

    // EQ index 0-3 bus EQs, 8 the master EQ; send EQs by listener and bus.
    MultiBandEQ* getEq(u32 index) const;
    MultiBandEQ* getSendEq(u32 listener, u32 bus) const;
    const XAUDIO2FX_REVERB_I3DL2_PARAMETERS& getI3DL2(u32 listener) const { return mI3DL2[listener & 3]; }
    f32 getReverbOutputLevel(u32 listener) const { return mReverbLevel[listener & 3]; }
    cSoundFoldDown* getFoldDown() const { return mpFoldDown; }
    cSoundPitchShifter* getShifter(u32 slot) const { return slot < SHIFTER_NUM ? mpShifter[slot] : nullptr; }

    // A stream voice starting: lends it the first free, idle shifter set to
    // its shift (from the request's user parameter at the pitch-shift
    // index); -1 when there is no shift, the flag is off or none is free.
    s32 pitchShiftAssign(cSoundStreamNativeVoice* voice);
    // Hands the shifter the source's period table, its loop and the stream
    // position, then resets it; false (setting nothing) without a table.
    bool pitchShiftSync(u32 slot, cResource* source, u32 position);
    void pitchShiftRelease(u32 slot, const cSoundStreamNativeVoice* voice);
    IXAudio2Voice* getShifterVoice(u32 slot) const { return slot < SHIFTER_NUM ? mpShifterVoice[slot] : nullptr; }

private:
    bool buildReverb(u32 listener);
    void setDefaultReverb(u32 listener);
    void applyReverb(u32 listener);
    void applyReverbMatrix(u32 listener);

    sSound* mpSound;
    IXAudio2* mpEngine = nullptr;
    IXAudio2MasteringVoice* mpMastering = nullptr;
    IXAudio2EngineCallback* mpCallback = nullptr;  // owned
    u32 mOutputChannels = 0;
    IXAudio2SubmixVoice* mpFinal = nullptr;
    IXAudio2SubmixVoice* mpEqSubmix = nullptr;
    IXAudio2SubmixVoice* mpBus[BUS_NUM] = {};
    IXAudio2SubmixVoice* mpReverbSubmix[LISTENER_NUM] = {};
    IXAudio2SubmixVoice* mpSend[LISTENER_NUM][SEND_NUM] = {};
    cSoundFoldDown* mpFoldDown = nullptr;
    // [0..3] bus EQs, [4 + listener * 4 + bus] send EQs, [20] the master EQ.
    MultiBandEQ* mpEq[EQ_OBJECT_NUM] = {};
    IUnknown* mpReverb[LISTENER_NUM] = {};
    XAUDIO2FX_REVERB_I3DL2_PARAMETERS mI3DL2[LISTENER_NUM] = {};
    f32 mReverbLevel[LISTENER_NUM] = {1.0f, 1.0f, 1.0f, 1.0f};
    f32 mReverbMatrix[LISTENER_NUM][6] = {};
    s32 mReverbState[LISTENER_NUM] = {0, -1, -1, -1};
    bool mEngineUp = false;
    bool mPitchShift = false;
    cSoundPitchShifter* mpShifter[SHIFTER_NUM] = {};
    const cSoundStreamNativeVoice* mpShifterUser[SHIFTER_NUM] = {};
    IXAudio2SubmixVoice* mpShifterVoice[SHIFTER_NUM] = {};
    s32 mPitchShiftParam = -1;
    std::mutex mOwnGraphLock;  // used when the layer has no sound system
};
