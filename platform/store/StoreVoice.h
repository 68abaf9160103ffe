#pragma once
// The store stand-in's voice codec: 16-bit mono PCM at 11,025 Hz packed as
// the mark "QV" and each sample's difference from the one before (the first
// from 0), zigzag-coded in 7-bit groups, lowest first (1 to 3 bytes a
// sample). It is exact: decoding gives back the samples encoded.
#include <cstddef>
#include <cstdint>

namespace store::voice {

constexpr std::uint32_t kSampleRate = 11025;

// Encodes from the front of `samples` as many whole samples as fit in
// `capacity` bytes; the samples taken (0 when not even one fits).
std::size_t encode(const std::int16_t* samples, std::size_t count, std::uint8_t* out, std::size_t capacity,
                   std::size_t* written);
// The bytes encode would write for all the samples.
std::size_t encodedSize(const std::int16_t* samples, std::size_t count);
// 0 with the samples' bytes written; 4 when they do not fit `capacity`
// bytes; 5 for data that is not an encoding (no mark, a cut group, a value
// outside 16 bits).
int decode(const std::uint8_t* data, std::size_t size, std::int16_t* out, std::size_t capacity, std::size_t* written);

}  // namespace store::voice
