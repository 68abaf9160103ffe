#include "engine/network_service/KzNetBase64.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Sextet of each character: 0-63, 64 for the pad, 255 for anything else.
struct DecodeTable {
    u8 value[256];
    constexpr DecodeTable() : value() {
        for (u32 i = 0; i < 256; ++i) value[i] = 255;
        for (u32 i = 0; i < 64; ++i) value[static_cast<u8>(kAlphabet[i])] = static_cast<u8>(i);
        value[static_cast<u8>('=')] = 64;
    }
};
constexpr DecodeTable kDecode;

}  // namespace

s32 base64Encode(const void* source, u32 length, char* output, u32 outputSize) {
    if (!source || length == 0) return -1;
    const u8* in = static_cast<const u8*>(source);
    const u64 total = 4ull * ((static_cast<u64>(length) + 2) / 3);
    if (total > 0x7FFFFFFFull) return -1;
    u32 at = 0;
    auto put = [&](char c) {
        if (output && at < outputSize) output[at] = c;
        ++at;
    };
    u32 i = 0;
    for (; length - i >= 3; i += 3) {
        const u32 group = static_cast<u32>(in[i]) << 16 | static_cast<u32>(in[i + 1]) << 8 | in[i + 2];
        put(kAlphabet[group >> 18]);
        put(kAlphabet[(group >> 12) & 63]);
        put(kAlphabet[(group >> 6) & 63]);
        put(kAlphabet[group & 63]);
    }
    if (length - i == 1) {
        const u32 group = static_cast<u32>(in[i]) << 16;
        put(kAlphabet[group >> 18]);
        put(kAlphabet[(group >> 12) & 63]);
        put('=');
        put('=');
    } else if (length - i == 2) {
        const u32 group = static_cast<u32>(in[i]) << 16 | static_cast<u32>(in[i + 1]) << 8;
        put(kAlphabet[group >> 18]);
        put(kAlphabet[(group >> 12) & 63]);
        put(kAlphabet[(group >> 6) & 63]);
        put('=');
    }
    return static_cast<s32>(total);
}

s32 base64Decode(const char* text, u32 length, void* output, u32 outputSize) {
    if (!text || length == 0) return -1;
    for (u32 i = 0; i < length; ++i)
        if (kDecode.value[static_cast<u8>(text[i])] == 255) return -1;
    u8* out = static_cast<u8*>(output);
    u32 produced = 0;
    for (u32 start = 0; start < length; start += 4) {
        u32 group = 0, bits = 0;
        for (u32 k = 0; k < 4; ++k) {
            u32 sextet = 0;
            if (start + k < length) {
                const u8 v = kDecode.value[static_cast<u8>(text[start + k])];
                if (v < 64) {
                    sextet = v;
                    bits += 6;
                }
            }
            group = group << 6 | sextet;
        }
        for (u32 b = 0; b < bits / 8; ++b) {
            if (out && produced < outputSize) out[produced] = static_cast<u8>(group >> (16 - 8 * b));
            ++produced;
        }
    }
    return static_cast<s32>(produced);
}
