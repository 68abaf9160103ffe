#include "engine/sound/sSoundMultiBandEQ.h"

#include <bit>
#include <cmath>

#include "engine/core/KzPropertyList.h"

using MultiBandEQ = sSound::NativeSystemXAudio2::MultiBandEQ;

KZ_DTI_DEFINE_NAMED(MultiBandEQ, "sSound::NativeSystemXAudio2::MultiBandEQ", KzObject, 0, 0, true);

namespace {

constexpr f32 kEqRate = 48000.0f;
constexpr f32 kEqFreqMax = 23900.0f;
constexpr f32 kEqFlush = 1e-6f;
constexpr f32 kEqSqrtHalf = 0.70710677f;
constexpr f32 kEqTwoPi = 6.2831855f;

const XAPO_REGISTRATION_PROPERTIES kEqRegistration = {
    {0x2CE8EF0C, 0x092A, 0x45FA, {0xB6, 0x46, 0xD6, 0xF9, 0x91, 0x24, 0x24, 0x9C}},
    L"XAPOBase", L"", 1, 0, 0x3F, 1, 1, 1, 1};

void eqPassThrough(f32 c[5]) {
    c[0] = 1.0f;
    c[1] = c[2] = c[3] = c[4] = 0.0f;
}

f32 eqFlush(f32 v) { return std::fabs(v) < kEqFlush ? 0.0f : v; }

}  // namespace

MultiBandEQ::MultiBandEQ() : CXAPOBase(&kEqRegistration) {
    for (auto& c : mCoef) eqPassThrough(c);
    clearHistoryLocked();
}

void MultiBandEQ::computeBand(u32 type, f32 freq, f32 gain, f32 q, f32 out[5]) {
    const f32 f = freq > kEqFreqMax ? kEqFreqMax : freq;
    const f32 w0 = kEqTwoPi * f / kEqRate;
    const f32 c = std::cos(w0), s = std::sin(w0);
    const f32 A = std::pow(10.0f, gain / 40.0f);
    f32 b0, b1, b2, a0, a1, a2;
    switch (type) {
        case PEAKING: {
            const f32 alpha = s / (2.0f * q);
            b0 = 1.0f + alpha * A;
            b1 = -2.0f * c;
            b2 = 1.0f - alpha * A;
            a0 = 1.0f + alpha / A;
            a1 = -2.0f * c;
            a2 = 1.0f - alpha / A;
            break;
        }
        case LOW_SHELF:
        case HIGH_SHELF: {
            const f32 beta = 2.0f * std::sqrt(A) * s * kEqSqrtHalf;
            if (type == LOW_SHELF) {
                b0 = A * ((A + 1) - (A - 1) * c + beta);
                b1 = 2 * A * ((A - 1) - (A + 1) * c);
                b2 = A * ((A + 1) - (A - 1) * c - beta);
                a0 = (A + 1) + (A - 1) * c + beta;
                a1 = -2 * ((A - 1) + (A + 1) * c);
                a2 = (A + 1) + (A - 1) * c - beta;
            } else {
                b0 = A * ((A + 1) + (A - 1) * c + beta);
                b1 = -2 * A * ((A - 1) + (A + 1) * c);
                b2 = A * ((A + 1) + (A - 1) * c - beta);
                a0 = (A + 1) - (A - 1) * c + beta;
                a1 = 2 * ((A - 1) - (A + 1) * c);
                a2 = (A + 1) - (A - 1) * c - beta;
            }
            break;
        }
        case HIGH_PASS:
        case LOW_PASS: {
            const f32 alpha = s / (2.0f * kEqSqrtHalf);
            if (type == HIGH_PASS) {
                b0 = (1 + c) / 2;
                b1 = -(1 + c);
            } else {
                b0 = (1 - c) / 2;
                b1 = 1 - c;
            }
            b2 = b0;
            a0 = 1 + alpha;
            a1 = -2 * c;
            a2 = 1 - alpha;
            break;
        }
        default: return;
    }
    const f32 r[5] = {b0 / a0, b1 / a0, b2 / a0, -a1 / a0, -a2 / a0};
    for (f32 v : r)
        if (!std::isfinite(v)) {
            // A band that cannot be computed passes the signal rather than
            // spreading NaN through the mix.
            eqPassThrough(out);
            return;
        }
    for (u32 i = 0; i < 5; ++i) out[i] = r[i];
}

u32 MultiBandEQ::bandType(u32 band) const {
    if (band == LOW) return mLowType;
    if (band == HIGH) return mHighType;
    return PEAKING;
}

void MultiBandEQ::recompute(u32 band) {
    std::lock_guard<std::mutex> guard(mLock);
    if (band < BAND_NUM && (mBandMask >> band & 1)) computeBand(bandType(band), mFreq[band], mGain[band], mQ[band], mCoef[band]);
}

void MultiBandEQ::clearHistory() {
    std::lock_guard<std::mutex> guard(mLock);
    clearHistoryLocked();
}

void MultiBandEQ::clearHistoryLocked() {
    for (auto& channel : mHistory)
        for (auto& band : channel)
            for (f32& v : band) v = 0.0f;
}

void MultiBandEQ::setBandEnable(u32 band, bool on) {
    std::lock_guard<std::mutex> guard(mLock);
    setBandEnableLocked(band, on);
}

void MultiBandEQ::setBandEnableLocked(u32 band, bool on) {
    if (band >= BAND_NUM) return;
    const bool wasSingle = std::popcount(mBandMask) == 1;
    bool newlyOn = false;
    if (on) {
        if (!(mBandMask >> band & 1)) {
            mBandMask |= 1u << band;
            computeBand(bandType(band), mFreq[band], mGain[band], mQ[band], mCoef[band]);
            newlyOn = true;
        }
    } else {
        mBandMask &= ~(1u << band);
        eqPassThrough(mCoef[band]);
    }
    const bool single = std::popcount(mBandMask) == 1;
    if (!mEnable || mBandMask == 0 || single != wasSingle || newlyOn) clearHistoryLocked();
}

void MultiBandEQ::setBandValues(u32 band, f32 freq, f32 gain, f32 q) {
    if (band >= BAND_NUM) return;
    std::lock_guard<std::mutex> guard(mLock);
    mFreq[band] = freq;
    mGain[band] = gain;
    mQ[band] = q;
    if (mBandMask >> band & 1) computeBand(bandType(band), freq, gain, q, mCoef[band]);
}

void MultiBandEQ::setLowType(u32 type) {
    std::lock_guard<std::mutex> guard(mLock);
    mLowType = type;
    if (mBandMask & 1) computeBand(type, mFreq[LOW], mGain[LOW], mQ[LOW], mCoef[LOW]);
}

void MultiBandEQ::setHighType(u32 type) {
    std::lock_guard<std::mutex> guard(mLock);
    mHighType = type;
    if (mBandMask >> HIGH & 1) computeBand(type, mFreq[HIGH], mGain[HIGH], mQ[HIGH], mCoef[HIGH]);
}

void MultiBandEQ::setEnable(bool on) {
    std::lock_guard<std::mutex> guard(mLock);
    mEnable = on;
    if (!on || mBandMask == 0) clearHistoryLocked();
}

void MultiBandEQ::setBypass(bool on) {
    std::lock_guard<std::mutex> guard(mLock);
    mBypass = on;
    if (!on) clearHistoryLocked();
}

void MultiBandEQ::Process(UINT32, const XAPO_PROCESS_BUFFER_PARAMETERS* inputs, UINT32,
                          XAPO_PROCESS_BUFFER_PARAMETERS* outputs, BOOL isEnabled) {
    BeginProcess();
    if (isEnabled)
        processBuffer(static_cast<f32*>(inputs[0].pBuffer), inputs[0].ValidFrameCount,
                      inputs[0].BufferFlags == XAPO_BUFFER_VALID);
    outputs[0].BufferFlags = inputs[0].BufferFlags;
    outputs[0].ValidFrameCount = inputs[0].ValidFrameCount;
    EndProcess();
}

void MultiBandEQ::processBuffer(f32* buffer, u32 frames, bool valid) {
    std::lock_guard<std::mutex> guard(mLock);
    if (mBypass || !mEnable || mBandMask == 0 || !buffer) return;
    if (!valid) {
        clearHistoryLocked();
        return;
    }
    const u32 ch = mChannels;
    // One band alone runs only its own biquad.
    const bool single = std::popcount(mBandMask) == 1;
    const u32 first = single ? static_cast<u32>(std::countr_zero(mBandMask)) : 0;
    const u32 last = single ? first + 1 : BAND_NUM;
    // Band by band over the block: each band's filter sees the same inputs in
    // the same order as a sample-by-sample cascade, while the channels' filters
    // run side by side from histories held in locals.
    for (u32 b = first; b < last; ++b) {
        const f32 k0 = mCoef[b][0], k1 = mCoef[b][1], k2 = mCoef[b][2], k3 = mCoef[b][3], k4 = mCoef[b][4];
        f32 x1[MAX_CHANNELS], x2[MAX_CHANNELS], y1[MAX_CHANNELS], y2[MAX_CHANNELS];
        for (u32 c = 0; c < ch; ++c) {
            x1[c] = mHistory[c][b][0];
            x2[c] = mHistory[c][b][1];
            y1[c] = mHistory[c][b][2];
            y2[c] = mHistory[c][b][3];
        }
        for (u32 f = 0; f < frames; ++f) {
            f32* row = buffer + f * ch;
            for (u32 c = 0; c < ch; ++c) {
                const f32 x = row[c];
                const f32 y = eqFlush(k0 * x + k1 * x1[c] + k2 * x2[c] + k3 * y1[c] + k4 * y2[c]);
                x2[c] = x1[c];
                x1[c] = x;
                y2[c] = y1[c];
                y1[c] = y;
                row[c] = y;
            }
        }
        for (u32 c = 0; c < ch; ++c) {
            mHistory[c][b][0] = x1[c];
            mHistory[c][b][1] = x2[c];
            mHistory[c][b][2] = y1[c];
            mHistory[c][b][3] = y2[c];
        }
    }
}

void MultiBandEQ::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    KzObject::createProperty(list);
    list->add(P::group("", 0x0006));
    list->add(P::accessor<P::TYPE_BOOL, &MultiBandEQ::propBypass, &MultiBandEQ::propSetBypass>("Bypass", 0x0080, this));
    list->add(P::accessor<P::TYPE_BOOL, &MultiBandEQ::propEnable, &MultiBandEQ::propSetEnable>("Enable", 0x0080, this));
    list->add(P::marker("", P::TYPE_GROUPEND, 0x0002));
    list->add(P::group("Low", 0x0006));
    list->add(P::accessor<P::TYPE_BOOL, &MultiBandEQ::propBandEnable<0>, &MultiBandEQ::propSetBandEnable<0>>(
        "LowEnable", 0x0080, this));
    list->add(P::accessor<P::TYPE_U32, &MultiBandEQ::propLowType, &MultiBandEQ::propSetLowType>("LowType", 0x0080, this));
    list->add(P::accessor<P::TYPE_F32, &MultiBandEQ::propFreq<0>, &MultiBandEQ::propSetFreq<0>>("LowFreq", 0x0080, this));
    list->add(P::accessor<P::TYPE_F32, &MultiBandEQ::propQ<0>, &MultiBandEQ::propSetQ<0>>("LowQ", 0x0080, this));
    list->add(P::accessor<P::TYPE_F32, &MultiBandEQ::propGain<0>, &MultiBandEQ::propSetGain<0>>("LowGain", 0x0080, this));
    list->add(P::marker("", P::TYPE_GROUPEND, 0x0002));
    list->add(P::group("MidLow", 0x0006));
    list->add(P::accessor<P::TYPE_BOOL, &MultiBandEQ::propBandEnable<1>, &MultiBandEQ::propSetBandEnable<1>>(
        "MidLowEnable", 0x0080, this));
    list->add(P::accessor<P::TYPE_F32, &MultiBandEQ::propFreq<1>, &MultiBandEQ::propSetFreq<1>>("MidLowFreq", 0x0080, this));
    list->add(P::accessor<P::TYPE_F32, &MultiBandEQ::propQ<1>, &MultiBandEQ::propSetQ<1>>("MidLowQ", 0x0080, this));
    list->add(P::accessor<P::TYPE_F32, &MultiBandEQ::propGain<1>, &MultiBandEQ::propSetGain<1>>("MidLowGain", 0x0080, this));
    list->add(P::marker("", P::TYPE_GROUPEND, 0x0002));
    list->add(P::group("MidHigh", 0x0006));
    list->add(P::accessor<P::TYPE_BOOL, &MultiBandEQ::propBandEnable<2>, &MultiBandEQ::propSetBandEnable<2>>(
        "MidHighEnable", 0x0080, this));
    list->add(P::accessor<P::TYPE_F32, &MultiBandEQ::propFreq<2>, &MultiBandEQ::propSetFreq<2>>("MidHighFreq", 0x0080, this));
    list->add(P::accessor<P::TYPE_F32, &MultiBandEQ::propQ<2>, &MultiBandEQ::propSetQ<2>>("MidHighQ", 0x0080, this));
    list->add(P::accessor<P::TYPE_F32, &MultiBandEQ::propGain<2>, &MultiBandEQ::propSetGain<2>>("MidHighGain", 0x0080, this));
    list->add(P::marker("", P::TYPE_GROUPEND, 0x0002));
    list->add(P::group("High", 0x0006));
    list->add(P::accessor<P::TYPE_BOOL, &MultiBandEQ::propBandEnable<3>, &MultiBandEQ::propSetBandEnable<3>>(
        "HighEnable", 0x0080, this));
    list->add(P::accessor<P::TYPE_U32, &MultiBandEQ::propHighType, &MultiBandEQ::propSetHighType>("HighType", 0x0080, this));
    list->add(P::accessor<P::TYPE_F32, &MultiBandEQ::propFreq<3>, &MultiBandEQ::propSetFreq<3>>("HighFreq", 0x0080, this));
    list->add(P::accessor<P::TYPE_F32, &MultiBandEQ::propQ<3>, &MultiBandEQ::propSetQ<3>>("HighQ", 0x0080, this));
    list->add(P::accessor<P::TYPE_F32, &MultiBandEQ::propGain<3>, &MultiBandEQ::propSetGain<3>>("HighGain", 0x0080, this));
    list->add(P::marker("", P::TYPE_GROUPEND, 0x0002));
}
