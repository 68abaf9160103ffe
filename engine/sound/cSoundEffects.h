#pragma once
// The sound system's own effects on the mixer graph: the voice filter every
// native voice carries, and the stereo fold-down on the final submix.
#include <atomic>

#include "engine/core/KzTypes.h"
#include "platform/audio/XAPO.h"

// One filter per voice, set through SetEffectParameters (the parameter base
// hands each block over to the mixer's thread). Types: 0 one-pole low-pass,
// 1 peaking, 2 low shelf, 3 high-pass, 4 high shelf, 5 low-pass.
class cSoundVoiceFilter final : public CXAPOParametersBase {
public:
    struct Params {
        u32 enabled;
        u32 type;
        u32 frequency;  // Hz
        f32 gain;       // dB
        f32 q;
    };
    static constexpr u32 MAX_CHANNELS = 6;

    // `channels`: the channel count of the voice it is attached to.
    explicit cSoundVoiceFilter(u32 channels);

    void Process(UINT32 inputCount, const XAPO_PROCESS_BUFFER_PARAMETERS* inputs, UINT32 outputCount,
                 XAPO_PROCESS_BUFFER_PARAMETERS* outputs, BOOL isEnabled) override;
    // The effect's step on one buffer of `channels` interleaved channels,
    // with the parameters as they are now.
    void processBuffer(f32* buffer, u32 frames, u32 channels, bool valid);
    // Takes new parameters at once (the mixer's thread does so per block).
    void applyParams(const Params& params);

    const f32* getCoefficients() const { return mCoef; }  // b0, b1, b2, a1, a2 (a negated)
    f32 getPoleK() const { return mK; }
    const f32* getHistory(u32 channel) const { return mHistory[channel % MAX_CHANNELS]; }
    // Coefficients for a type at 48,000 Hz; false (leaving `coef`) when
    // they would not be finite.
    static bool computeCoefficients(u32 type, u32 frequency, f32 gain, f32 q, f32 rate, f32 coef[5], f32* poleK);

private:
    u32 mChannels;
    Params mParams{};
    alignas(16) BYTE mBlocks[3][(sizeof(Params) + 15) / 16 * 16] = {};
    f32 mCoef[5] = {1.0f, 0, 0, 0, 0};
    f32 mK = 0.0f;
    bool mUsable = false;  // the coefficients came out finite
    f32 mHistory[MAX_CHANNELS][4] = {};
};

// Folds the six channels of the final submix to two while the output has
// two channels: L = FL + C·centre + LFE·lfe + LS·ls, R = FR + C·centre +
// LFE·lfe + RS·rs, the other four set to 0. The gains and the output's
// channel count are set by the native layer from the game thread.
class cSoundFoldDown final : public CXAPOBase {
public:
    cSoundFoldDown();
    void Process(UINT32 inputCount, const XAPO_PROCESS_BUFFER_PARAMETERS* inputs, UINT32 outputCount,
                 XAPO_PROCESS_BUFFER_PARAMETERS* outputs, BOOL isEnabled) override;
    void processBuffer(f32* buffer, u32 frames, bool valid) const;
    // 0 centre, 1 LFE, 2 left surround, 3 right surround (linear).
    void setGain(u32 which, f32 gain) { mGain[which & 3].store(gain, std::memory_order_relaxed); }
    void setOutputChannels(u32 channels) { mOutputChannels.store(channels, std::memory_order_relaxed); }

private:
    std::atomic<f32> mGain[4];
    std::atomic<u32> mOutputChannels{2};
};
