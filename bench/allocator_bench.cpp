// Allocation throughput: the engine's scalable heap (as the named heaps are
// set up) and its default allocator against the C library's malloc/free, for
// requests of 16 to 4,096 bytes, on one and on several threads at once.
//
// Each iteration allocates a batch of 32 blocks of the given size and frees
// them in a scrambled order, so free lists and block merging do real work.
// The run ends with each allocator's time as a ratio to malloc/free.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/SameRunReporter.h"
#include "engine/core/KzAllocator.h"
#include "engine/core/KzScalableAllocator.h"

namespace {

constexpr int kBatch = 32;
// Free order: a fixed permutation of the batch.
constexpr int kOrder[kBatch] = {5, 17, 0, 30, 12, 25, 8, 21, 3, 28, 14, 9, 31, 1, 19, 26,
                                6, 11, 23, 2, 29, 15, 7, 20, 10, 27, 4, 16, 24, 13, 18, 22};

constexpr int kSizes[] = {16, 64, 256, 1024, 4096};
constexpr int kThreads[] = {1, 4};

KzScalableAllocator& heap() {
    // As the "Global" heap: 64 MiB, 64 KiB granules, 8 managers, locking.
    static KzScalableAllocator* h = [] {
        auto* a = new KzScalableAllocator();
        a->createEx("Bench", 0, size_t(64) << 20, KzAllocator::ATTR_LOCK | KzAllocator::ATTR_LOCK_MT, 6, 8);
        return a;
    }();
    return *h;
}

template <class Alloc, class Free>
void run(benchmark::State& state, Alloc alloc, Free release) {
    const size_t size = static_cast<size_t>(state.range(0));
    void* blocks[kBatch];
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            blocks[i] = alloc(size);
            // Touch the block as a caller would.
            static_cast<char*>(blocks[i])[0] = static_cast<char>(i);
        }
        benchmark::DoNotOptimize(blocks);
        for (int i = 0; i < kBatch; ++i) release(blocks[kOrder[i]]);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_ScalableHeap(benchmark::State& state) {
    KzScalableAllocator& h = heap();
    run(state, [&](size_t n) { return h.alloc(n, 16); }, [&](void* p) { h.free(p); });
}

void BM_DefaultAllocator(benchmark::State& state) {
    KzAllocator* d = getDefaultAllocator();
    run(state, [&](size_t n) { return d->alloc(n, 16); }, [&](void* p) { d->free(p); });
}

void BM_Malloc(benchmark::State& state) {
    run(state, [](size_t n) { return std::malloc(n); }, [](void* p) { std::free(p); });
}

// Each allocator's time per batch as a ratio to malloc/free at the same size
// and thread count.
class AllocatorRatios : public SameRunReporter {
    void printRatios() override {
        std::printf("%-22s %8s %8s %10s %10s  %s\n", "allocator", "bytes", "threads", "real time", "CPU time", "goal");
        for (const char* name : {"BM_ScalableHeap", "BM_DefaultAllocator"}) {
            for (int threads : kThreads) {
                for (int bytes : kSizes) {
                    const std::string args = "/" + std::to_string(bytes) + "/real_time/threads:" + std::to_string(threads);
                    const std::string key = name + args, baseKey = "BM_Malloc" + args;
                    if (realTime(key) <= 0 || realTime(baseKey) <= 0) continue;
                    const double real = realTime(key) / realTime(baseKey);
                    // The default allocator adds two words to malloc and
                    // nothing shared (small blocks come out of a per-thread
                    // cache): it must stay within 10 % of it.
                    const bool hasGoal = std::strcmp(name, "BM_DefaultAllocator") == 0;
                    std::printf("%-22s %8d %8d %10.2f %10.2f  %s\n", name + 3, bytes, threads, real,
                                cpuTime(key) / cpuTime(baseKey),
                                !hasGoal ? "-" : real <= 1.1 ? "<= 1.10 met" : "<= 1.10 MISSED");
                }
            }
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Each size and thread count runs the three allocators back to back, so
    // that a load that changes during the run changes all three alike.
    for (int threads : kThreads) {
        for (int n : kSizes) {
            benchmark::RegisterBenchmark("BM_ScalableHeap", BM_ScalableHeap)->Arg(n)->Threads(threads)->UseRealTime();
            benchmark::RegisterBenchmark("BM_DefaultAllocator", BM_DefaultAllocator)->Arg(n)->Threads(threads)->UseRealTime();
            benchmark::RegisterBenchmark("BM_Malloc", BM_Malloc)->Arg(n)->Threads(threads)->UseRealTime();
        }
    }
    AllocatorRatios reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
