// Throughput of the network layer's Base64 coder against a plain reference
// coder written here (one character at a time through a lookup), and of the
// packet check (CRC-16) and scramble per MiB against bit-by-bit and
// byte-by-byte reference loops.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/network_service/KzNetBase64.h"
#include "engine/network_service/KzNetBuffer.h"

namespace {

std::vector<u8> makeData(size_t size) {
    std::vector<u8> data(size);
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<u8>(i * 131 + 7);
    return data;
}

// ---- reference coders ----

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string referenceEncode(const std::vector<u8>& in) {
    std::string out;
    out.reserve((in.size() + 2) / 3 * 4);
    u32 bits = 0, held = 0;
    for (u8 byte : in) {
        bits = bits << 8 | byte;
        held += 8;
        while (held >= 6) {
            held -= 6;
            out += kAlphabet[(bits >> held) & 63];
        }
    }
    if (held) out += kAlphabet[(bits << (6 - held)) & 63];
    while (out.size() % 4) out += '=';
    return out;
}

int sextet(char c) {
    for (int i = 0; i < 64; ++i)
        if (kAlphabet[i] == c) return i;
    return -1;
}

std::vector<u8> referenceDecode(const std::string& text) {
    std::vector<u8> out;
    out.reserve(text.size() / 4 * 3);
    u32 bits = 0, held = 0;
    for (char c : text) {
        if (c == '=') break;
        bits = bits << 6 | static_cast<u32>(sextet(c));
        held += 6;
        if (held >= 8) {
            held -= 8;
            out.push_back(static_cast<u8>(bits >> held));
        }
    }
    return out;
}

u16 referenceCrc16(const u8* data, size_t n) {
    u16 crc = 0xFFFF;
    for (size_t i = 0; i < n; ++i) {
        crc ^= static_cast<u16>(data[i] << 8);
        for (int b = 0; b < 8; ++b) crc = static_cast<u16>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

void referenceScramble(u8* data, size_t n, u8 seed) {
    for (size_t i = 0; i < n; ++i) seed = data[i] ^= seed;
}

// ---- Base64 ----

void BM_Base64EncodeNet(benchmark::State& state) {
    const std::vector<u8> in = makeData(static_cast<size_t>(state.range(0)));
    std::string out(static_cast<size_t>(base64Encode(in.data(), static_cast<u32>(in.size()), nullptr, 0)), '\0');
    for (auto _ : state) {
        benchmark::DoNotOptimize(base64Encode(in.data(), static_cast<u32>(in.size()), out.data(), static_cast<u32>(out.size())));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_Base64EncodeReference(benchmark::State& state) {
    const std::vector<u8> in = makeData(static_cast<size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(referenceEncode(in));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_Base64DecodeNet(benchmark::State& state) {
    const std::string text = referenceEncode(makeData(static_cast<size_t>(state.range(0))));
    std::vector<u8> out(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(base64Decode(text.data(), static_cast<u32>(text.size()), out.data(), static_cast<u32>(out.size())));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_Base64DecodeReference(benchmark::State& state) {
    const std::string text = referenceEncode(makeData(static_cast<size_t>(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(referenceDecode(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

BENCHMARK(BM_Base64EncodeNet)->Arg(1024)->Arg(64 * 1024);
BENCHMARK(BM_Base64EncodeReference)->Arg(1024)->Arg(64 * 1024);
BENCHMARK(BM_Base64DecodeNet)->Arg(1024)->Arg(64 * 1024);
BENCHMARK(BM_Base64DecodeReference)->Arg(1024)->Arg(64 * 1024);

// ---- check and scramble, per MiB ----

constexpr int64_t kMiB = 1 << 20;

void BM_Crc16Net(benchmark::State& state) {
    std::vector<u8> data = makeData(kMiB);
    KzNetBuffer buffer;
    buffer.attachFilled(data.data(), static_cast<u32>(data.size()));
    for (auto _ : state) benchmark::DoNotOptimize(buffer.crc16(static_cast<u32>(kMiB)));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kMiB);
}

void BM_Crc16Reference(benchmark::State& state) {
    const std::vector<u8> data = makeData(kMiB);
    for (auto _ : state) benchmark::DoNotOptimize(referenceCrc16(data.data(), data.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kMiB);
}

void BM_ScrambleNet(benchmark::State& state) {
    std::vector<u8> data = makeData(kMiB);
    KzNetBuffer buffer;
    buffer.attachFilled(data.data(), static_cast<u32>(data.size()));
    for (auto _ : state) {
        buffer.scramble(0x5A, 0, static_cast<u32>(kMiB));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kMiB);
}

void BM_ScrambleReference(benchmark::State& state) {
    std::vector<u8> data = makeData(kMiB);
    for (auto _ : state) {
        referenceScramble(data.data(), data.size(), 0x5A);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kMiB);
}

BENCHMARK(BM_Crc16Net);
BENCHMARK(BM_Crc16Reference);
BENCHMARK(BM_ScrambleNet);
BENCHMARK(BM_ScrambleReference);

}  // namespace

BENCHMARK_MAIN();
