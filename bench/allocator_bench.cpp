// Allocation throughput: the engine's scalable heap (as the named heaps are
// set up) and its default allocator against the C library's malloc/free, for
// requests of 16 to 4,096 bytes, on one and on several threads at once.
//
// Each iteration allocates a batch of 32 blocks of the given size and frees
// them in a scrambled order, so free lists and block merging do real work.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "engine/core/KzAllocator.h"
#include "engine/core/KzScalableAllocator.h"

namespace {

constexpr int kBatch = 32;
// Free order: a fixed permutation of the batch.
constexpr int kOrder[kBatch] = {5, 17, 0, 30, 12, 25, 8, 21, 3, 28, 14, 9, 31, 1, 19, 26,
                                6, 11, 23, 2, 29, 15, 7, 20, 10, 27, 4, 16, 24, 13, 18, 22};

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

void sizes(benchmark::internal::Benchmark* b) {
    for (int n : {16, 64, 256, 1024, 4096}) b->Arg(n);
    b->Threads(1)->Threads(4)->UseRealTime();
}

}  // namespace

BENCHMARK(BM_ScalableHeap)->Apply(sizes);
BENCHMARK(BM_DefaultAllocator)->Apply(sizes);
BENCHMARK(BM_Malloc)->Apply(sizes);

BENCHMARK_MAIN();
