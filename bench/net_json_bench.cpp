// Throughput of the JSON-like reader on a generated 1 MiB reply of the
// online service's shape: an array of objects with keys, strings, integers
// and keywords.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/core/KzStream.h"
#include "engine/network_service/KzNetJson.h"

namespace {

std::string makeReply(size_t size) {
    std::string text = "{\"result\":[";
    for (u32 i = 0; text.size() < size; ++i) {
        text += "{\"id\":" + std::to_string(100000 + i) + ",\"name\":\"player" + std::to_string(i) +
                "\",\"score\":" + std::to_string(i * 7919 % 1000003) + ",\"online\":" + (i % 3 ? "true" : "false") +
                ",\"room\":null},\n";
    }
    text += "]}";
    return text;
}

struct Count : KzNetJsonHandler {
    u64 tokens = 0;
    void onKey(const char*, u32) override { ++tokens; }
    void onString(const char*, u32) override { ++tokens; }
    void onInteger(s64) override { ++tokens; }
    void onTrue() override { ++tokens; }
    void onFalse() override { ++tokens; }
    void onNull() override { ++tokens; }
};

void BM_JsonRead(benchmark::State& state) {
    std::string reply = makeReply(1u << 20);
    for (auto _ : state) {
        KzMemoryStream in(reply.data(), static_cast<u32>(reply.size()), KzMemoryStream::MODE_READ);
        Count count;
        const bool ok = KzNetJsonReader(&in).parse(&count);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(count.tokens);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(reply.size()));
}
BENCHMARK(BM_JsonRead)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
