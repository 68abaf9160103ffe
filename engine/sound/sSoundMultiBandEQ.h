#pragma once
// The four-band equaliser: a reflected engine object that tools and the EQ
// settings edit, and an effect the mixer runs in place on one submix voice.
// Bands in processing order: Low, MidLow, MidHigh, High; each one biquad
// (y = b0·x + b1·x1 + b2·x2 + c1·y1 + c2·y2, c1 and c2 the negated feedback
// terms) at a fixed 48,000 Hz. Low may be peaking (0), low shelf (1) or
// high-pass (2); High peaking (0), high shelf (3) or low-pass (4); the two
// middle bands are always peaking.
//
// Settings are written from the game thread while the mixer's thread
// processes; both sides take the object's small lock, so a buffer never sees
// half-written coefficients.
#include <mutex>

#include "engine/core/KzObject.h"
#include "engine/sound/sSoundNativeXAudio2.h"
#include "platform/audio/XAPO.h"

class sSound::NativeSystemXAudio2::MultiBandEQ : public KzObject, public CXAPOBase {
    KZ_DTI_DECLARE(MultiBandEQ)
public:
    enum Band : u32 { LOW = 0, MID_LOW = 1, MID_HIGH = 2, HIGH = 3, BAND_NUM = 4 };
    enum Type : u32 { PEAKING = 0, LOW_SHELF = 1, HIGH_PASS = 2, HIGH_SHELF = 3, LOW_PASS = 4 };
    static constexpr u32 MAX_CHANNELS = 6;

    MultiBandEQ();
    ~MultiBandEQ() override = default;

    void createProperty(KzPropertyList* list) override;

    // ---- Effect ----
    void Process(UINT32 inputCount, const XAPO_PROCESS_BUFFER_PARAMETERS* inputs, UINT32 outputCount,
                 XAPO_PROCESS_BUFFER_PARAMETERS* outputs, BOOL isEnabled) override;
    // Processes `frames` interleaved frames in place (the effect's step).
    void processBuffer(f32* buffer, u32 frames, bool valid);

    // ---- Settings ----
    void setChannels(u32 channels) { mChannels = channels > MAX_CHANNELS ? MAX_CHANNELS : channels; }
    u32 getChannels() const { return mChannels; }
    void setBandEnable(u32 band, bool on);
    bool isBandEnabled(u32 band) const { return band < BAND_NUM && (mBandMask >> band & 1); }
    u32 getBandMask() const { return mBandMask; }
    void setBandValues(u32 band, f32 freq, f32 gain, f32 q);
    void setLowType(u32 type);
    void setHighType(u32 type);
    u32 getLowType() const { return mLowType; }
    u32 getHighType() const { return mHighType; }
    f32 getFreq(u32 band) const { return mFreq[band & 3]; }
    f32 getGain(u32 band) const { return mGain[band & 3]; }
    f32 getQ(u32 band) const { return mQ[band & 3]; }
    void setEnable(bool on);
    bool isEnable() const { return mEnable; }
    void setBypass(bool on);
    bool isBypass() const { return mBypass; }
    // Recomputes a band's coefficients by its type (when it is enabled).
    void recompute(u32 band);
    void clearHistory();

    // b0, b1, b2, c1, c2 of a band.
    const f32* getCoefficients(u32 band) const { return mCoef[band & 3]; }
    // The history of one channel and band: x1, x2, y1, y2.
    const f32* getHistory(u32 channel, u32 band) const { return mHistory[channel % MAX_CHANNELS][band & 3]; }

    // Coefficients of one band (b0, b1, b2, c1, c2); pass-through when the
    // result is not finite (a Q of 0, a NaN gain).
    static void computeBand(u32 type, f32 freq, f32 gain, f32 q, f32 out[5]);

private:
    u32 bandType(u32 band) const;
    void setBandEnableLocked(u32 band, bool on);
    void clearHistoryLocked();

    // Property accessors.
    bool propBypass() const { return mBypass; }
    void propSetBypass(bool on) { setBypass(on); }
    bool propEnable() const { return mEnable; }
    void propSetEnable(bool on) { setEnable(on); }
    template <u32 B>
    bool propBandEnable() const {
        return isBandEnabled(B);
    }
    template <u32 B>
    void propSetBandEnable(bool on) {
        setBandEnable(B, on);
    }
    template <u32 B>
    f32 propFreq() const {
        return mFreq[B];
    }
    template <u32 B>
    void propSetFreq(f32 v) {
        setBandValues(B, v, mGain[B], mQ[B]);
    }
    template <u32 B>
    f32 propGain() const {
        return mGain[B];
    }
    template <u32 B>
    void propSetGain(f32 v) {
        setBandValues(B, mFreq[B], v, mQ[B]);
    }
    template <u32 B>
    f32 propQ() const {
        return mQ[B];
    }
    template <u32 B>
    void propSetQ(f32 v) {
        setBandValues(B, mFreq[B], mGain[B], v);
    }
    u32 propLowType() const { return mLowType; }
    void propSetLowType(u32 t) { setLowType(t); }
    u32 propHighType() const { return mHighType; }
    void propSetHighType(u32 t) { setHighType(t); }

    mutable std::mutex mLock;
    f32 mCoef[BAND_NUM][5];
    f32 mHistory[MAX_CHANNELS][BAND_NUM][4];
    u32 mChannels = 6;
    f32 mFreq[BAND_NUM] = {100.0f, 400.0f, 1000.0f, 4000.0f};
    f32 mGain[BAND_NUM] = {};
    f32 mQ[BAND_NUM] = {0.70710677f, 0.70710677f, 0.70710677f, 0.70710677f};
    bool mBypass = false;
    bool mEnable = false;
    u32 mBandMask = 0;
    u32 mLowType = 0;
    u32 mHighType = 0;
};
