#include "engine/sound/nSoundMSADPCM.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr s32 kAdpcmCoef1[nSoundMSADPCM::COEFFICIENT_NUM] = {256, 512, 0, 192, 240, 460, 392};
constexpr s32 kAdpcmCoef2[nSoundMSADPCM::COEFFICIENT_NUM] = {0, -256, 0, 64, 0, -208, -232};
constexpr s32 kAdpcmAdapt[16] = {230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230};

struct AdpcmChannel {
    s32 coef1;
    s32 coef2;
    s32 delta;
    s32 sample1;
    s32 sample2;
};

s16 adpcmStep(AdpcmChannel& ch, u32 nibble) {
    const s32 code = nibble & 8 ? static_cast<s32>(nibble) - 16 : static_cast<s32>(nibble);
    s32 predicted = (ch.sample1 * ch.coef1 + ch.sample2 * ch.coef2) / 256 + code * ch.delta;
    predicted = std::clamp(predicted, -32768, 32767);
    ch.sample2 = ch.sample1;
    ch.sample1 = predicted;
    // The step grows without bound on hostile data: held where the products
    // above stay inside an s32.
    ch.delta = static_cast<s32>(std::clamp<s64>(s64{kAdpcmAdapt[nibble]} * ch.delta / 256, 16, 1 << 24));
    return static_cast<s16>(predicted);
}

s32 adpcmS16(const u8* p) { return static_cast<s16>(static_cast<u16>(p[0] | p[1] << 8)); }

}  // namespace

u32 nSoundMSADPCM::getBlockSize(u32 channels) {
    return channels == 1 || channels == 2 ? channels * (7 + (FRAMES_PER_BLOCK - 2) / 2) : 0;
}

bool nSoundMSADPCM::decodeBlock(const u8* block, u32 blockSize, u32 channels, s16* out) {
    const u32 size = getBlockSize(channels);
    if (!block || !out || size == 0 || blockSize < size) return false;
    AdpcmChannel state[2];
    for (u32 c = 0; c < channels; ++c) {
        const u32 predictor = block[c];
        if (predictor >= COEFFICIENT_NUM) return false;
        state[c].coef1 = kAdpcmCoef1[predictor];
        state[c].coef2 = kAdpcmCoef2[predictor];
        state[c].delta = adpcmS16(block + channels + 2 * c);
        state[c].sample1 = adpcmS16(block + 3 * channels + 2 * c);
        state[c].sample2 = adpcmS16(block + 5 * channels + 2 * c);
    }
    // The header's two samples are the block's first two frames, older first.
    for (u32 c = 0; c < channels; ++c) {
        out[c] = static_cast<s16>(state[c].sample2);
        out[channels + c] = static_cast<s16>(state[c].sample1);
    }
    const u8* codes = block + 7 * channels;
    const u32 codeCount = (FRAMES_PER_BLOCK - 2) * channels;
    s16* next = out + 2 * channels;
    for (u32 k = 0; k < codeCount; ++k) {
        const u8 byte = codes[k / 2];
        const u32 nibble = k % 2 == 0 ? byte >> 4 : byte & 0x0F;
        next[k] = adpcmStep(state[k % channels], nibble);
    }
    return true;
}

u32 nSoundMSADPCM::decode(const u8* data, u32 dataSize, u32 channels, s16* out, u32 frames) {
    const u32 size = getBlockSize(channels);
    if (!data || !out || size == 0) return 0;
    u32 written = 0;
    s16 scratch[FRAMES_PER_BLOCK * 2];
    for (u32 at = 0; written < frames && dataSize - at >= size; at += size) {
        if (!decodeBlock(data + at, size, channels, scratch)) break;
        const u32 take = std::min(FRAMES_PER_BLOCK, frames - written);
        std::memcpy(out + u64{written} * channels, scratch, u64{take} * channels * sizeof(s16));
        written += take;
    }
    return written;
}
