#pragma once
// Writes sound source files for tests, benchmarks and fuzz seeds: "sngw"
// (Ogg Vorbis through libvorbisenc, with chosen comments) and "xsew"
// (MS-ADPCM blocks in the RIFF layout the reader expects), both carrying
// sine tones. Link libvorbisenc, libvorbis and libogg.
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace soundsource {

// A tone per channel: 440 Hz × (channel + 1) at half scale.
inline float toneSample(uint32_t frame, uint32_t channel, uint32_t rate) {
    const double f = 440.0 * (channel + 1);
    return static_cast<float>(0.5 * std::sin(2.0 * 3.14159265358979 * f * frame / rate));
}

struct OggSpec {
    uint32_t channels = 2;
    uint32_t frames = 96000;
    uint32_t rate = 48000;
    float quality = 0.2f;
    std::vector<std::string> comments{"Ver=0001"};
};

inline void appendOggPage(std::vector<uint8_t>& out, const ogg_page& page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

// An Ogg Vorbis stream of tones; empty when the encoder refuses the setup.
inline std::vector<uint8_t> makeOggVorbis(const OggSpec& spec) {
    std::vector<uint8_t> out;
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, static_cast<long>(spec.channels), static_cast<long>(spec.rate), spec.quality) !=
        0) {
        vorbis_info_clear(&info);
        return out;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    for (const std::string& text : spec.comments) vorbis_comment_add(&comment, text.c_str());
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 0x5157);
    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    ogg_page page;
    while (ogg_stream_flush(&stream, &page)) appendOggPage(out, page);

    auto drain = [&]() {
        ogg_packet packet;
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page)) appendOggPage(out, page);
            }
        }
    };
    const uint32_t chunk = 4096;
    for (uint32_t at = 0; at < spec.frames; at += chunk) {
        const uint32_t n = std::min(chunk, spec.frames - at);
        float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
        for (uint32_t c = 0; c < spec.channels; ++c)
            for (uint32_t i = 0; i < n; ++i) buffer[c][i] = toneSample(at + i, c, spec.rate);
        vorbis_analysis_wrote(&dsp, static_cast<int>(n));
        drain();
    }
    vorbis_analysis_wrote(&dsp, 0);
    drain();
    while (ogg_stream_flush(&stream, &page)) appendOggPage(out, page);
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

// ---- MS-ADPCM ----

constexpr uint32_t kAdpcmFrames = 128;

inline int32_t adpcmClamp(int32_t v) { return std::clamp(v, -32768, 32767); }

// Encodes one channel's 128 samples with one predictor; the squared error.
// Writes the header values and the 126 codes.
inline uint64_t encodeAdpcmChannel(const int16_t* x, uint32_t predictor, int16_t* delta0, uint8_t* codes) {
    static const int32_t coef1[7] = {256, 512, 0, 192, 240, 460, 392};
    static const int32_t coef2[7] = {0, -256, 0, 64, 0, -208, -232};
    static const int32_t adapt[16] = {230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230};
    int32_t s2 = x[0], s1 = x[1];
    int32_t delta = std::max(16, std::abs(x[2] - x[1]) / 2);
    *delta0 = static_cast<int16_t>(std::min(delta, 32767));
    delta = *delta0;
    uint64_t error = 0;
    for (uint32_t i = 2; i < kAdpcmFrames; ++i) {
        const int32_t predicted = (s1 * coef1[predictor] + s2 * coef2[predictor]) / 256;
        const int32_t diff = x[i] - predicted;
        int32_t code = diff >= 0 ? (diff + delta / 2) / delta : -((-diff + delta / 2) / delta);
        code = std::clamp(code, -8, 7);
        const int32_t value = adpcmClamp(predicted + code * delta);
        const uint32_t nibble = static_cast<uint32_t>(code) & 0x0F;
        codes[i - 2] = static_cast<uint8_t>(nibble);
        error += static_cast<uint64_t>(static_cast<int64_t>(value - x[i]) * (value - x[i]));
        s2 = s1;
        s1 = value;
        delta = std::max(16, adapt[nibble] * delta / 256);
    }
    return error;
}

// One block of interleaved 16-bit input (128 frames).
inline void encodeAdpcmBlock(const int16_t* interleaved, uint32_t channels, std::vector<uint8_t>& out) {
    uint8_t predictors[2] = {};
    int16_t deltas[2] = {};
    uint8_t codes[2][kAdpcmFrames] = {};
    int16_t first[2] = {}, second[2] = {};
    for (uint32_t c = 0; c < channels; ++c) {
        int16_t x[kAdpcmFrames];
        for (uint32_t i = 0; i < kAdpcmFrames; ++i) x[i] = interleaved[i * channels + c];
        uint64_t best = UINT64_MAX;
        for (uint32_t p = 0; p < 7; ++p) {
            int16_t delta;
            uint8_t trial[kAdpcmFrames];
            const uint64_t error = encodeAdpcmChannel(x, p, &delta, trial);
            if (error < best) {
                best = error;
                predictors[c] = static_cast<uint8_t>(p);
                deltas[c] = delta;
                std::memcpy(codes[c], trial, sizeof(trial));
            }
        }
        second[c] = x[0];
        first[c] = x[1];
    }
    auto put16 = [&](int16_t v) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
    };
    for (uint32_t c = 0; c < channels; ++c) out.push_back(predictors[c]);
    for (uint32_t c = 0; c < channels; ++c) put16(deltas[c]);
    for (uint32_t c = 0; c < channels; ++c) put16(first[c]);
    for (uint32_t c = 0; c < channels; ++c) put16(second[c]);
    std::vector<uint8_t> nibbles;
    for (uint32_t i = 0; i < kAdpcmFrames - 2; ++i)
        for (uint32_t c = 0; c < channels; ++c) nibbles.push_back(codes[c][i]);
    // 126 frames of codes: an even count, high nibble first.
    for (size_t k = 0; k < nibbles.size(); k += 2) out.push_back(static_cast<uint8_t>(nibbles[k] << 4 | nibbles[k + 1]));
}

struct XsewSpec {
    uint32_t channels = 1;
    uint32_t blocks = 8;
    uint32_t loopStart = 0;
    uint32_t lastFrame = 0;
    uint32_t version = 1;
    uint32_t formatSize = 52;  // the format section's declared body size
    uint8_t stamp[8] = {0xE9, 0x07, 12, 17, 22, 55, 30, 0};  // 2025-12-17 22:55:30
};

// The tone as 16-bit samples, interleaved.
inline std::vector<int16_t> adpcmTone(uint32_t channels, uint32_t frames) {
    std::vector<int16_t> pcm(static_cast<size_t>(frames) * channels);
    for (uint32_t i = 0; i < frames; ++i)
        for (uint32_t c = 0; c < channels; ++c)
            pcm[static_cast<size_t>(i) * channels + c] = static_cast<int16_t>(toneSample(i, c, 48000) * 32767.0f);
    return pcm;
}

inline std::vector<uint8_t> encodeAdpcm(const std::vector<int16_t>& pcm, uint32_t channels) {
    std::vector<uint8_t> data;
    for (size_t at = 0; at + kAdpcmFrames * channels <= pcm.size(); at += kAdpcmFrames * channels)
        encodeAdpcmBlock(pcm.data() + at, channels, data);
    return data;
}

inline std::vector<uint8_t> makeXsew(const XsewSpec& spec) {
    const std::vector<uint8_t> data = encodeAdpcm(adpcmTone(spec.channels, spec.blocks * kAdpcmFrames), spec.channels);
    std::vector<uint8_t> out;
    auto u8v = [&](uint32_t v) { out.push_back(static_cast<uint8_t>(v)); };
    auto u16v = [&](uint32_t v) {
        u8v(v);
        u8v(v >> 8);
    };
    auto u32v = [&](uint32_t v) {
        u16v(v);
        u16v(v >> 16);
    };
    auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i) u8v(static_cast<uint8_t>(t[i]));
    };
    const uint32_t blockSize = spec.channels * 70;
    tag("RIFF");
    u32v(0);
    tag("WAVE");
    tag("fmt ");
    u32v(spec.formatSize);
    const size_t formatAt = out.size();
    u16v(2);  // MS-ADPCM
    u16v(spec.channels);
    u32v(48000);
    u32v(48000 * blockSize / kAdpcmFrames);
    u16v(blockSize);
    u16v(4);
    u16v(32);
    u16v(kAdpcmFrames);
    u16v(7);
    static const int16_t coefs[14] = {256, 0, 512, -256, 0, 0, 192, 64, 240, 0, 460, -208, 392, -232};
    for (int16_t v : coefs) u16v(static_cast<uint16_t>(v));
    while (out.size() < formatAt + spec.formatSize) u8v(0);
    tag("data");
    u32v(static_cast<uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    tag("smpl");
    u32v(60);
    for (int i = 0; i < 7; ++i) u32v(0);
    u32v(1);  // loop records
    u32v(0);
    u32v(0);  // loop record: id, type
    u32v(0);
    u32v(spec.loopStart);
    u32v(spec.lastFrame);
    u32v(0);
    u32v(0);
    tag("time");
    u32v(8);
    for (uint8_t b : spec.stamp) u8v(b);
    tag("ver ");
    u32v(4);
    u32v(spec.version);
    const uint32_t riffSize = static_cast<uint32_t>(out.size() - 8);
    for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(riffSize >> (8 * i));
    return out;
}

}  // namespace soundsource
