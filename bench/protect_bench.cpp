// Throughput of the save-data cipher and the digest against OpenSSL's
// Blowfish (ECB, block by block) and SHA-1, on the same buffer sizes.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "engine/core/KzDataProtection.h"

#include <benchmark/benchmark.h>
#include <openssl/blowfish.h>
#include <openssl/sha.h>

#include <vector>

namespace {

const char kKey[] = "Quenvar-DataKey-2000";

std::vector<u8> makeData(size_t size)
{
    std::vector<u8> data(size);
    for (size_t i = 0; i < size; ++i) {
        data[i] = static_cast<u8>(i * 131 + 7);
    }
    return data;
}

void BM_EncryptQuenvar(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0));
    const std::vector<u8> in = makeData(size);
    std::vector<u8> out(size);
    KzDataProtection dp;
    dp.setKey(kKey);
    dp.prepareCipher();
    for (auto _ : state) {
        benchmark::DoNotOptimize(dp.encrypt(in.data(), out.data(), size));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

void BM_EncryptOpenSSL(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0));
    const std::vector<u8> in = makeData(size);
    std::vector<u8> out(size);
    BF_KEY key;
    BF_set_key(&key, sizeof(kKey) - 1, reinterpret_cast<const unsigned char*>(kKey));
    for (auto _ : state) {
        for (size_t at = 0; at < size; at += 8) {
            BF_ecb_encrypt(in.data() + at, out.data() + at, &key, BF_ENCRYPT);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

void BM_DigestQuenvar(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0));
    const std::vector<u8> in = makeData(size);
    KzDataProtection dp;
    u32 out[5];
    for (auto _ : state) {
        dp.digest(in.data(), size, out);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

void BM_DigestOpenSSL(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0));
    const std::vector<u8> in = makeData(size);
    unsigned char out[SHA_DIGEST_LENGTH];
    for (auto _ : state) {
        SHA1(in.data(), size, out);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

// A save body is tens of kilobytes; a shader-state key is a few dozen bytes.
BENCHMARK(BM_EncryptQuenvar)->Arg(64 << 10);
BENCHMARK(BM_EncryptOpenSSL)->Arg(64 << 10);
BENCHMARK(BM_DigestQuenvar)->Arg(64)->Arg(64 << 10);
BENCHMARK(BM_DigestOpenSSL)->Arg(64)->Arg(64 << 10);

}  // namespace

BENCHMARK_MAIN();
