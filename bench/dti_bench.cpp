// Class lookup by id with a realistic class set: about 4,000 descriptors in a
// tree of a few levels, most with ids from their names and about a sixth with
// given ids of the game's families (bit 31 set), as the shipped set has.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "engine/core/KzDTI.h"
#include "engine/core/KzObject.h"

namespace {

constexpr int kClasses = 4072;

struct ClassSet {
    std::vector<std::string> names;
    std::vector<KzDTI*> dtis;
    std::vector<u32> ids;

    ClassSet() {
        names.reserve(kClasses);
        std::mt19937 rng(1);
        for (int i = 0; i < kClasses; ++i) {
            char name[48];
            std::snprintf(name, sizeof(name), "%cBench%sClass%04d", "cusnrKz"[i % 7], i % 3 ? "Unit" : "System", i);
            names.emplace_back(name);
        }
        for (int i = 0; i < kClasses; ++i) {
            KzDTI* parent = i < 64 ? &KzObject::DTI : dtis[rng() % dtis.size()];
            u32 id = 0;
            if (i % 6 == 0) id = 0x80010000u + (u32(i % 6 + 1) << 16) + u32(i);  // a given id of a family
            // Descriptors live for the whole program, as static ones do.
            dtis.push_back(new KzDTI(names[i].c_str(), parent, 64, id, 0));
            ids.push_back(dtis.back()->getID());
        }
    }
};

ClassSet& classes() {
    static ClassSet* set = new ClassSet();
    return *set;
}

void BM_FindById(benchmark::State& state) {
    ClassSet& set = classes();
    std::vector<u32> order = set.ids;
    std::shuffle(order.begin(), order.end(), std::mt19937(2));
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(KzDTI::findById(order[i]));
        if (++i == order.size()) i = 0;
    }
}

void BM_FindByIdMissing(benchmark::State& state) {
    classes();
    u32 id = 0x12345678u;
    for (auto _ : state) {
        benchmark::DoNotOptimize(KzDTI::findById(id));
        id = id * 1664525u + 1013904223u;
    }
}

void BM_FindByName(benchmark::State& state) {
    ClassSet& set = classes();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(KzDTI::find(set.names[i].c_str()));
        i = (i + 997) % set.names.size();
    }
}

}  // namespace

BENCHMARK(BM_FindById);
BENCHMARK(BM_FindByIdMissing);
BENCHMARK(BM_FindByName);

BENCHMARK_MAIN();
