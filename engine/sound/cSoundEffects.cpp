#include "engine/sound/cSoundEffects.h"

#include <cmath>
#include <cstring>

namespace {

constexpr f32 kFilterTwoPi = 6.2831855f;
constexpr f32 kFilterFlush = 1e-6f;

const XAPO_REGISTRATION_PROPERTIES kVoiceFilterRegistration = {
    {0x4E49CACF, 0x325A, 0x4F1B, {0xA3, 0x9E, 0x51, 0x7D, 0x23, 0xBC, 0x56, 0xA9}},
    L"XAPOBase", L"", 1, 0, 0x3F, 1, 1, 1, 1};
const XAPO_REGISTRATION_PROPERTIES kFoldDownRegistration = {
    {0x4E49CACF, 0x325A, 0x4F1B, {0xA3, 0x9E, 0x51, 0x7D, 0x23, 0xBC, 0x56, 0xA7}},
    L"XAPOBase", L"", 1, 0, 0x3F, 1, 1, 1, 1};

f32 filterFlush(f32 v) { return std::fabs(v) < kFilterFlush ? 0.0f : v; }

}  // namespace

// ---- Voice filter ----

cSoundVoiceFilter::cSoundVoiceFilter(u32 channels)
    : CXAPOParametersBase(&kVoiceFilterRegistration, mBlocks[0], sizeof(Params), false),
      mChannels(channels > MAX_CHANNELS ? MAX_CHANNELS : channels) {}

bool cSoundVoiceFilter::computeCoefficients(u32 type, u32 frequency, f32 gain, f32 q, f32 rate, f32 coef[5],
                                            f32* poleK) {
    const f32 limit = rate * 0.5f - 100.0f;
    const f32 f = static_cast<f32>(frequency) < limit ? static_cast<f32>(frequency) : limit;
    const f32 w = f * kFilterTwoPi / rate;
    const f32 A = std::pow(10.0f, gain * 0.025f);
    const f32 s = std::sin(w), c = std::cos(w);
    f32 r[5];
    switch (type) {
        case 0: {
            const f32 b = 2.0f - c;
            const f32 k = b - std::sqrt(b * b - 1.0f);
            if (!std::isfinite(k)) return false;
            *poleK = k;
            return true;
        }
        case 1: {
            const f32 alpha = s / (2.0f * q);
            const f32 h = 1.0f / (1.0f + alpha / A);
            r[0] = h * (1.0f + alpha * A);
            r[1] = -2.0f * c * h;
            r[2] = h * (1.0f - alpha * A);
            r[3] = 2.0f * c * h;
            r[4] = -h * (1.0f - alpha / A);
            break;
        }
        case 3:
        case 5: {
            const f32 alpha = s * 0.70710677f;
            const f32 h = 1.0f / (1.0f + alpha);
            if (type == 5) {
                r[0] = h * (1.0f - c) / 2.0f;
                r[1] = h * (1.0f - c);
            } else {
                r[0] = h * (1.0f + c) / 2.0f;
                r[1] = -h * (1.0f + c);
            }
            r[2] = r[0];
            r[3] = 2.0f * c * h;
            r[4] = -h * (1.0f - alpha);
            break;
        }
        case 2: {
            const f32 beta = s * 0.70710677f * 2.0f * std::sqrt(A);
            const f32 d = 1.0f / ((A + 1) + (A - 1) * c + beta);
            r[0] = A * ((A + 1) - (A - 1) * c + beta) * d;
            r[1] = 2 * A * ((A - 1) - (A + 1) * c) * d;
            r[2] = A * ((A + 1) - (A - 1) * c - beta) * d;
            r[3] = 2 * ((A - 1) + (A + 1) * c) * d;
            r[4] = -((A + 1) + (A - 1) * c - beta) * d;
            break;
        }
        case 4: {
            const f32 beta = s * 0.70710677f * 2.0f * std::sqrt(A);
            const f32 d = 1.0f / ((A + 1) - (A - 1) * c + beta);
            r[0] = A * ((A + 1) + (A - 1) * c + beta) * d;
            r[1] = -2 * A * ((A - 1) + (A + 1) * c) * d;
            r[2] = A * ((A + 1) + (A - 1) * c - beta) * d;
            r[3] = -2 * ((A - 1) - (A + 1) * c) * d;
            r[4] = -((A + 1) - (A - 1) * c - beta) * d;
            break;
        }
        default: return false;
    }
    for (f32 v : r)
        if (!std::isfinite(v)) return false;
    std::memcpy(coef, r, sizeof r);
    return true;
}

void cSoundVoiceFilter::applyParams(const Params& p) {
    if ((p.enabled && !mParams.enabled) || p.type != mParams.type) std::memset(mHistory, 0, sizeof mHistory);
    mParams = p;
    // A filter whose coefficients cannot be computed passes the signal
    // rather than spreading NaN through the mix.
    if (p.enabled && p.type <= 5) mUsable = computeCoefficients(p.type, p.frequency, p.gain, p.q, 48000.0f, mCoef, &mK);
}

void cSoundVoiceFilter::Process(UINT32, const XAPO_PROCESS_BUFFER_PARAMETERS* inputs, UINT32,
                                XAPO_PROCESS_BUFFER_PARAMETERS* outputs, BOOL isEnabled) {
    const auto* block = static_cast<const Params*>(BeginProcess());
    if (block && ParametersChanged()) applyParams(*block);
    if (isEnabled)
        processBuffer(static_cast<f32*>(inputs[0].pBuffer), inputs[0].ValidFrameCount, mChannels,
                      inputs[0].BufferFlags == XAPO_BUFFER_VALID);
    outputs[0].BufferFlags = inputs[0].BufferFlags;
    outputs[0].ValidFrameCount = inputs[0].ValidFrameCount;
    EndProcess();
}

void cSoundVoiceFilter::processBuffer(f32* buffer, u32 frames, u32 channels, bool valid) {
    if (!mParams.enabled || !valid || !buffer || channels != mChannels || !mUsable || mParams.type > 5) return;
    for (u32 c = 0; c < channels; ++c) {
        f32* h = mHistory[c];
        for (u32 f = 0; f < frames; ++f) {
            f32& x = buffer[f * channels + c];
            if (mParams.type == 0) {
                const f32 y = filterFlush(x + mK * (h[2] - x));
                h[2] = y;
                x = y;
                continue;
            }
            const f32 y = filterFlush(mCoef[0] * x + mCoef[1] * h[0] + mCoef[2] * h[1] + mCoef[3] * h[2] + mCoef[4] * h[3]);
            h[1] = h[0];
            h[0] = x;
            h[3] = h[2];
            h[2] = y;
            x = y;
        }
    }
}

// ---- Fold-down ----

cSoundFoldDown::cSoundFoldDown() : CXAPOBase(&kFoldDownRegistration) {
    for (auto& g : mGain) g.store(0.70794576f);
}

void cSoundFoldDown::Process(UINT32, const XAPO_PROCESS_BUFFER_PARAMETERS* inputs, UINT32,
                             XAPO_PROCESS_BUFFER_PARAMETERS* outputs, BOOL isEnabled) {
    if (isEnabled)
        processBuffer(static_cast<f32*>(inputs[0].pBuffer), inputs[0].ValidFrameCount,
                      inputs[0].BufferFlags == XAPO_BUFFER_VALID);
    outputs[0].BufferFlags = inputs[0].BufferFlags;
    outputs[0].ValidFrameCount = inputs[0].ValidFrameCount;
}

void cSoundFoldDown::processBuffer(f32* buffer, u32 frames, bool valid) const {
    if (!valid || !buffer || mOutputChannels.load(std::memory_order_relaxed) != 2) return;
    const f32 centre = mGain[0].load(std::memory_order_relaxed), lfe = mGain[1].load(std::memory_order_relaxed);
    const f32 ls = mGain[2].load(std::memory_order_relaxed), rs = mGain[3].load(std::memory_order_relaxed);
    for (u32 f = 0; f < frames; ++f) {
        f32* p = buffer + f * 6;
        const f32 shared = p[2] * centre + p[3] * lfe;
        const f32 l = p[0] + shared + p[4] * ls;
        const f32 r = p[1] + shared + p[5] * rs;
        p[0] = l;
        p[1] = r;
        p[2] = p[3] = p[4] = p[5] = 0.0f;
    }
}
