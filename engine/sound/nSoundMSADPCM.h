#pragma once
// MS-ADPCM blocks to 16-bit PCM. Every block the sound system plays holds
// 128 frames: per channel a predictor number (u8), then per channel the
// delta, the second and the first sample (s16 each), then 126 frames of
// 4-bit codes, high nibble first, channels interleaved. One channel makes a
// 70-byte block, two a 140-byte block. The coefficients are the standard
// seven pairs, whatever a file's format block says.
#include "engine/core/KzTypes.h"

namespace nSoundMSADPCM {

constexpr u32 FRAMES_PER_BLOCK = 128;
constexpr u32 COEFFICIENT_NUM = 7;

// Bytes of one block for a channel count (1 or 2; 0 for any other).
u32 getBlockSize(u32 channels);

// Decodes one block into interleaved samples (FRAMES_PER_BLOCK × channels
// values). False, writing nothing, when the block is shorter than its
// channel count needs, the channel count is not 1 or 2, or a predictor
// number is not below 7.
bool decodeBlock(const u8* block, u32 blockSize, u32 channels, s16* out);

// Decodes whole blocks from `data` until `frames` frames are written or the
// data ends; the frames written.
u32 decode(const u8* data, u32 dataSize, u32 channels, s16* out, u32 frames);

}  // namespace nSoundMSADPCM
