#include "platform/store/StoreVoice.h"

namespace store::voice {

namespace {

std::uint32_t zigzag(std::int32_t d) { return (static_cast<std::uint32_t>(d) << 1) ^ static_cast<std::uint32_t>(d >> 31); }

std::size_t groups(std::uint32_t z) { return z < 0x80 ? 1 : z < 0x4000 ? 2 : 3; }

}  // namespace

std::size_t encodedSize(const std::int16_t* samples, std::size_t count) {
    if (!samples || count == 0) return 0;
    std::size_t size = 2;
    std::int32_t previous = 0;
    for (std::size_t i = 0; i < count; ++i) {
        size += groups(zigzag(samples[i] - previous));
        previous = samples[i];
    }
    return size;
}

std::size_t encode(const std::int16_t* samples, std::size_t count, std::uint8_t* out, std::size_t capacity,
                   std::size_t* written) {
    if (written) *written = 0;
    if (!samples || !out || count == 0 || capacity < 3) return 0;
    out[0] = 'Q';
    out[1] = 'V';
    std::size_t at = 2;
    std::int32_t previous = 0;
    std::size_t taken = 0;
    for (; taken < count; ++taken) {
        std::uint32_t z = zigzag(samples[taken] - previous);
        if (at + groups(z) > capacity) break;
        while (z >= 0x80) {
            out[at++] = static_cast<std::uint8_t>(z | 0x80);
            z >>= 7;
        }
        out[at++] = static_cast<std::uint8_t>(z);
        previous = samples[taken];
    }
    if (taken == 0) return 0;
    if (written) *written = at;
    return taken;
}

int decode(const std::uint8_t* data, std::size_t size, std::int16_t* out, std::size_t capacity, std::size_t* written) {
    if (written) *written = 0;
    if (!data || size < 2 || data[0] != 'Q' || data[1] != 'V') return 5;
    std::size_t at = 2, bytes = 0;
    std::int32_t previous = 0;
    while (at < size) {
        std::uint32_t z = 0;
        std::uint32_t shift = 0;
        for (;;) {
            if (at >= size || shift > 14) return 5;
            const std::uint8_t b = data[at++];
            z |= static_cast<std::uint32_t>(b & 0x7F) << shift;
            shift += 7;
            if (!(b & 0x80)) break;
        }
        const std::int32_t d = static_cast<std::int32_t>(z >> 1) ^ -static_cast<std::int32_t>(z & 1);
        const std::int32_t sample = previous + d;
        if (sample < -32768 || sample > 32767) return 5;
        if (bytes + 2 > capacity) return 4;
        if (out) out[bytes / 2] = static_cast<std::int16_t>(sample);
        bytes += 2;
        previous = sample;
    }
    if (written) *written = bytes;
    return 0;
}

}  // namespace store::voice
