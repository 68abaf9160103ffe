// Sound data: loading a sound request table of 10,000 entries with full
// speaker-set tables and a bank of 2,000 sounds and 8,000 entries against
// std::fread of the same bytes (goal: at most 3x), the request look-up
// against std::unordered_map<u16, ...> over the same numbers (goal: at most
// 1.0) and the distance curve against std::upper_bound interpolation over
// the same points (goal: at most 1.0). Prints each ratio with its goal.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/SameRunReporter.h"
#include "engine/core/KzStream.h"
#include "engine/sound/rSoundBank.h"
#include "engine/sound/rSoundCurveSet.h"
#include "engine/sound/rSoundRequest.h"

namespace {

void put32(std::vector<u8>& out, u32 v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<u8>(v >> (8 * i)));
}
void putF(std::vector<u8>& out, f32 v) {
    u32 bits;
    std::memcpy(&bits, &v, 4);
    put32(out, bits);
}
void patch32(std::vector<u8>& out, size_t at, u32 v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<u8>(v >> (8 * i));
}

constexpr u32 kRequests = 10000;
constexpr u32 kSets = 1000;  // table A; B 4 per set, C one per speaker, D 4 per curve

std::vector<u8> makeRequestFile() {
    std::vector<u8> b;
    b.insert(b.end(), {'S', 'R', 'Q', 'R'});
    put32(b, 2);
    put32(b, kRequests);
    put32(b, kSets);
    put32(b, kSets * 4);
    put32(b, kSets * 4);
    put32(b, kSets * 16);
    b.resize(48, 0);
    for (u32 i = 0; i < kRequests; ++i) {
        const size_t at = b.size();
        b.resize(at + 132, 0);
        b[at] = static_cast<u8>(i * 3);
        b[at + 1] = static_cast<u8>((i * 3) >> 8);
        patch32(b, at + 84, 0xFFFFFFFFu);
        patch32(b, at + 124, i % kSets);
    }
    patch32(b, 28, static_cast<u32>(b.size()));
    while (b.size() % 16) b.push_back(0);
    patch32(b, 32, static_cast<u32>(b.size()));
    for (u32 i = 0; i < kSets; ++i) {
        put32(b, 0);
        put32(b, 4);
        put32(b, i * 4);
    }
    patch32(b, 36, static_cast<u32>(b.size()));
    for (u32 i = 0; i < kSets * 4; ++i) {
        b.resize(b.size() + 24, 0);
        put32(b, i);
    }
    patch32(b, 40, static_cast<u32>(b.size()));
    for (u32 i = 0; i < kSets * 4; ++i) {
        b.resize(b.size() + 12, 0);
        put32(b, i * 4);
    }
    patch32(b, 44, static_cast<u32>(b.size()));
    b.resize(b.size() + kSets * 16 * 8, 0);
    return b;
}

std::vector<u8> makeBankFile() {
    std::vector<u8> b;
    b.insert(b.end(), {'S', 'B', 'K', 'R'});
    put32(b, 2);
    put32(b, 2000);
    put32(b, 8000);
    put32(b, 16);
    for (u32 s = 0; s < 2000; ++s) {
        put32(b, s | 4u << 17);
        put32(b, s * 4);
        put32(b, 40);
    }
    for (u32 e = 0; e < 8000; ++e) {
        b.push_back(0);  // no source path
        b.resize(b.size() + 80, static_cast<u8>(e));
    }
    for (u32 g = 0; g < 16; ++g) {
        putF(b, 1.0f);
        put32(b, g);
    }
    return b;
}

const std::vector<u8>& requestFile() {
    static const std::vector<u8> file = makeRequestFile();
    return file;
}
const std::vector<u8>& bankFile() {
    static const std::vector<u8> file = makeBankFile();
    return file;
}

template <class R>
void loadOurs(benchmark::State& state, const std::vector<u8>& file) {
    std::vector<u8> bytes = file;
    for (auto _ : state) {
        KzMemoryStream stream(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
        R resource;
        if (!resource.load(&stream)) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(resource);
    }
}

void freadReference(benchmark::State& state, const std::vector<u8>& file) {
    std::vector<u8> bytes = file;
    for (auto _ : state) {
        FILE* in = fmemopen(bytes.data(), bytes.size(), "rb");
        std::vector<u8> out(bytes.size());
        benchmark::DoNotOptimize(std::fread(out.data(), 1, out.size(), in));
        std::fclose(in);
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_LoadRequest(benchmark::State& state) { loadOurs<rSoundRequest>(state, requestFile()); }
void BM_LoadRequestFread(benchmark::State& state) { freadReference(state, requestFile()); }
void BM_LoadBank(benchmark::State& state) { loadOurs<rSoundBank>(state, bankFile()); }
void BM_LoadBankFread(benchmark::State& state) { freadReference(state, bankFile()); }

std::vector<u32> lookupOrder() {
    std::vector<u32> order;
    std::mt19937 rng(3);
    for (u32 i = 0; i < 4096; ++i) order.push_back((rng() % kRequests) * 3 + (rng() % 4 == 0 ? 1 : 0));
    return order;
}

void BM_GetEntry(benchmark::State& state) {
    std::vector<u8> bytes = requestFile();
    KzMemoryStream stream(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    rSoundRequest request;
    request.load(&stream);
    const std::vector<u32> order = lookupOrder();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(request.getEntry(order[i]));
        i = (i + 1) & 4095;
    }
}

void BM_GetEntryUnorderedMap(benchmark::State& state) {
    std::vector<u8> bytes = requestFile();
    KzMemoryStream stream(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    rSoundRequest request;
    request.load(&stream);
    std::unordered_map<u16, const rSoundRequest::Entry*> map;
    for (u32 e = 0; e < request.getEntryNum(); ++e)
        map[request.getEntryAt(e)->getRequestNo()] = request.getEntryAt(e);
    const std::vector<u32> order = lookupOrder();
    size_t i = 0;
    for (auto _ : state) {
        auto it = map.find(static_cast<u16>(order[i]));
        benchmark::DoNotOptimize(it == map.end() ? nullptr : it->second);
        i = (i + 1) & 4095;
    }
}

// One curve of 16 front points over 100 m.
std::vector<std::pair<f32, f32>> curvePoints() {
    std::vector<std::pair<f32, f32>> points;
    for (u32 i = 1; i <= 16; ++i) points.emplace_back(static_cast<f32>(i) / 17.0f, 1.0f - static_cast<f32>(i) / 20.0f);
    return points;
}

std::vector<f32> distances() {
    std::vector<f32> d;
    std::mt19937 rng(4);
    for (u32 i = 0; i < 4096; ++i) d.push_back(static_cast<f32>(rng() % 11000) / 100.0f);
    return d;
}

void BM_GetGain(benchmark::State& state) {
    std::vector<u8> b;
    b.insert(b.end(), {'S', 'C', 'S', 'R'});
    put32(b, 1);
    put32(b, 1);
    put32(b, 1);
    b.push_back(0);
    b.push_back(0);
    b.push_back(0);
    b.push_back(0);
    b.push_back(0xFF);
    b.push_back(0xFF);
    b.push_back(0xFF);
    b.push_back(0xFF);
    put32(b, static_cast<u32>(b.size() + 4));
    const auto points = curvePoints();
    put32(b, static_cast<u32>(points.size()));
    put32(b, 0);
    putF(b, 100.0f);
    putF(b, 1.0f);
    putF(b, 1.0f);
    putF(b, 0.0f);
    putF(b, 0.0f);
    for (const auto& p : points) {
        putF(b, p.first);
        putF(b, p.second);
    }
    KzMemoryStream stream(b.data(), static_cast<u32>(b.size()), KzMemoryStream::MODE_READ);
    rSoundCurveSet set;
    if (!set.load(&stream)) state.SkipWithError("load failed");
    const std::vector<f32> d = distances();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(set.getGain(0, d[i], 1024));
        i = (i + 1) & 4095;
    }
}

void BM_GetGainUpperBound(benchmark::State& state) {
    std::vector<f32> fractions{0.0f};
    std::vector<f32> values{1.0f};
    for (const auto& p : curvePoints()) {
        fractions.push_back(p.first);
        values.push_back(p.second);
    }
    fractions.push_back(1.0f);
    values.push_back(0.0f);
    const std::vector<f32> d = distances();
    size_t i = 0;
    for (auto _ : state) {
        const f32 distance = d[i];
        f32 result;
        if (distance >= 100.0f) {
            result = 0.0f;
        } else {
            const f32 r = distance / 100.0f;
            const size_t up = std::upper_bound(fractions.begin(), fractions.end(), r) - fractions.begin();
            const size_t lo = up - 1;
            result = values[lo] + (r - fractions[lo]) / (fractions[up] - fractions[lo]) * (values[up] - values[lo]);
        }
        benchmark::DoNotOptimize(result);
        i = (i + 1) & 4095;
    }
}

class SoundDataRatios : public SameRunReporter {
    void printRatios() override {
        printAtMost("LoadRequest / LoadRequestFread", ratio("BM_LoadRequest", "BM_LoadRequestFread"), 3.0);
        printAtMost("LoadBank / LoadBankFread", ratio("BM_LoadBank", "BM_LoadBankFread"), 3.0);
        printAtMost("GetEntry / GetEntryUnorderedMap", ratio("BM_GetEntry", "BM_GetEntryUnorderedMap"), 1.0);
        printAtMost("GetGain / GetGainUpperBound", ratio("BM_GetGain", "BM_GetGainUpperBound"), 1.0);
    }
};

}  // namespace

BENCHMARK(BM_LoadRequest);
BENCHMARK(BM_LoadRequestFread);
BENCHMARK(BM_LoadBank);
BENCHMARK(BM_LoadBankFread);
BENCHMARK(BM_GetEntry);
BENCHMARK(BM_GetEntryUnorderedMap);
BENCHMARK(BM_GetGain);
BENCHMARK(BM_GetGainUpperBound);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    SoundDataRatios reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
