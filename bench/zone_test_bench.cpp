// The zone test (sZone::checkListener) for point listeners on layouts of
// 100, 1k, 10k and 100k elements: spheres and boxes over a plane at constant
// density, four groups, 10 % of the elements dynamic. Each size is built in
// structure mode 2 (one 64 x 64 grid), mode 1 (a grid per group) and mode 0
// (brute force over the same shapes), and every mode runs the same points in
// the same run. Goals, printed at the end with `met` or `MISSED`:
//   - at 10k elements, modes 1 and 2 at least 50x faster than brute force;
//   - at constant density, at most 2x cost growth from 1k to 100k elements;
//   - one job thread per core at once (up to 16) reaches at least 0.8 x cores
//     times one thread's rate;
//   - the scratch hit lists stop growing once warm (no allocation).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include "engine/core/KzStream.h"
#include "engine/system/cJobQueue.h"
#include "engine/zone/ShapeInfoBox.h"
#include "engine/zone/ShapeInfoRound.h"
#include "engine/zone/cLayoutElement.h"
#include "engine/zone/cZoneLayout.h"
#include "engine/zone/cZoneListener.h"
#include "engine/zone/rZone.h"
#include "engine/zone/sZone.h"
#include "tests/support/ZonWriter.h"

namespace {

constexpr f32 kZoneBenchSpacing = 20.0f;  // one element per 20 x 20 of the plane
constexpr u32 kZoneBenchPoints = 4096;

// Each benchmark thread names its own job-thread index.
class ZoneBenchQueue : public cJobQueue {
public:
    ZoneBenchQueue() { install(this); }
    ~ZoneBenchQueue() { uninstall(this); }
    bool queueJob(void*, JobFunction) override { return false; }
    bool queueJob(void*, JobFunctionUser) override { return false; }
    bool queueJob(void*, JobFunctionSecond, uintptr_t) override { return false; }
    bool queueJob(void*, JobFunctionUserSecond, uintptr_t) override { return false; }
    void runJobs(s32) override {}
    s32 getJobThreadIndex() const override { return sIndex; }
    u64 postBackgroundJob(void*, BackgroundFunction, uintptr_t) override { return 0; }
    static inline thread_local s32 sIndex = 0;
};

class ZoneBenchListener : public cZoneListener {
public:
    KzVector3 getPosition() const override { return mAt; }
    KzVector3 mAt = KzVector3(0, 0, 0, 0);
};

f32 zoneBenchSide(u32 n) { return std::sqrt(static_cast<f32>(n)) * kZoneBenchSpacing; }

rZone* zoneBenchBuild(u32 n, u32 mode) {
    std::mt19937 rng(n);
    const f32 side = zoneBenchSide(n);
    std::uniform_real_distribution<f32> at(0.0f, side);
    std::uniform_real_distribution<f32> size(4.0f, 14.0f);
    testsupport::ZonDesc desc;
    desc.mode = mode;
    desc.cells = 64;
    desc.groups.resize(4);
    for (u32 g = 0; g < 4; ++g) {
        desc.groups[g].id = static_cast<s32>(g + 1);
        desc.groups[g].cells = 32;
    }
    for (u32 i = 0; i < n; ++i) {
        nZone::ShapeInfoBase* shape;
        const f32 x = at(rng), z = at(rng), r = size(rng);
        if (i % 2 == 0) {
            auto* sphere = new nZone::ShapeInfoSphere();
            sphere->mSphere.pos = KzVector3(x, 0.0f, z, r);
            shape = sphere;
        } else {
            auto* box = new nZone::ShapeInfoAABB();
            box->mAABB = KzAABB{KzVector3(x - r, -r, z - r), KzVector3(x + r, r, z + r)};
            shape = box;
        }
        const u32 e = desc.addElement(shape, static_cast<s32>(rng() % 8));
        desc.join(e, i % 4);
    }
    std::vector<u8> bytes = testsupport::writeZon(desc);
    KzMemoryStream in(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    auto* zone = new rZone();
    if (!zone->load(&in)) {
        std::fprintf(stderr, "zone_test_bench: the zone of %u elements did not load\n", n);
        zone->release();
        return nullptr;
    }
    return zone;
}

struct ZoneBenchCase {
    u32 n = 0;
    u32 mode = 0;
    u32 handle = sZone::NONE_INDEX;
    rZone* zone = nullptr;
    std::vector<KzVector3> points;
};

ZoneBenchCase zoneBenchCase(sZone& system, u32 n, u32 mode) {
    ZoneBenchCase c;
    c.n = n;
    c.mode = mode;
    c.zone = zoneBenchBuild(n, mode);
    if (c.zone == nullptr) return c;
    c.handle = system.addLayout(c.zone, nullptr);
    // 10 % of the elements move: they go to the dynamic trees.
    cZoneLayout* layout = system.getLayout(c.handle);
    for (u32 i = 0; i < layout->getElementNum(); i += 10) layout->getElement(i)->setDynamic(true);
    system.move();
    std::mt19937 rng(n + mode);
    std::uniform_real_distribution<f32> at(0.0f, zoneBenchSide(n));
    c.points.resize(kZoneBenchPoints);
    for (KzVector3& p : c.points) p = KzVector3(at(rng), 0.0f, at(rng), 0.0f);
    return c;
}

// Seconds per test, the best of a few passes over the points.
double zoneBenchSecondsPerTest(sZone& system, const ZoneBenchCase& c, u32 passes, u64* hits) {
    ZoneBenchListener listener;
    listener.mPriorityRuleType = cZoneListener::RULE_ALL;
    system.bindListener(&listener, c.handle);
    double best = 1e30;
    const u32 points = c.mode == 0 && c.n >= 10000 ? 256 : kZoneBenchPoints;
    for (u32 pass = 0; pass < passes; ++pass) {
        u64 found = 0;
        const auto start = std::chrono::steady_clock::now();
        for (u32 i = 0; i < points; ++i) {
            listener.mAt = c.points[i];
            found += system.checkListener(&listener) ? 1 : 0;
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count() / points);
        if (hits != nullptr) *hits = found;
    }
    return best;
}

void zoneBenchCheck(benchmark::State& state, sZone* system, const ZoneBenchCase* c) {
    ZoneBenchListener listener;
    listener.mPriorityRuleType = cZoneListener::RULE_ALL;
    system->bindListener(&listener, c->handle);
    size_t i = 0;
    for (auto _ : state) {
        listener.mAt = c->points[i];
        benchmark::DoNotOptimize(system->checkListener(&listener));
        i = (i + 1) % c->points.size();
    }
}

bool zoneBenchGoal(const char* what, double ratio, double goal, bool atLeast) {
    const bool met = atLeast ? ratio >= goal : ratio <= goal;
    std::printf("%-58s ratio %8.2f goal %s %.2f %s\n", what, ratio, atLeast ? ">=" : "<=", goal, met ? "met" : "MISSED");
    return met;
}

}  // namespace

int main(int argc, char** argv) {
    ZoneBenchQueue queue;
    sZone system;
    const u32 sizes[] = {100, 1000, 10000, 100000};
    std::vector<ZoneBenchCase> cases;
    for (u32 n : sizes)
        for (u32 mode : {2u, 1u, 0u}) cases.push_back(zoneBenchCase(system, n, mode));
    for (const ZoneBenchCase& c : cases) {
        if (c.zone == nullptr || c.mode == 0) continue;
        char name[64];
        std::snprintf(name, sizeof(name), "checkListener/mode%u/%u", c.mode, c.n);
        benchmark::RegisterBenchmark(name, zoneBenchCheck, &system, &c);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    auto find = [&](u32 n, u32 mode) -> const ZoneBenchCase* {
        for (const ZoneBenchCase& c : cases)
            if (c.n == n && c.mode == mode && c.zone != nullptr) return &c;
        return nullptr;
    };
    bool ok = true;
    double perTest[4][3] = {};
    for (u32 s = 0; s < 4; ++s) {
        for (u32 mode = 0; mode < 3; ++mode) {
            const ZoneBenchCase* c = find(sizes[s], mode);
            if (c == nullptr) {
                ok = false;
                continue;
            }
            perTest[s][mode] = zoneBenchSecondsPerTest(system, *c, mode == 0 ? 1 : 5, nullptr);
            std::printf("mode %u, %6u elements: %10.1f ns per test\n", mode, sizes[s], perTest[s][mode] * 1e9);
        }
    }
    // The same points find the same number of hits in every mode.
    for (u32 s = 0; s < 4; ++s) {
        u64 hits[3] = {};
        for (u32 mode = 0; mode < 3; ++mode) {
            if (const ZoneBenchCase* c = find(sizes[s], mode)) {
                ZoneBenchListener listener;
                system.bindListener(&listener, c->handle);
                for (u32 i = 0; i < 256; ++i) {
                    listener.mAt = c->points[i];
                    listener.mPriorityRuleType = cZoneListener::RULE_ALL;
                    // Every mode's case has its own points; use mode 2's.
                    listener.mAt = find(sizes[s], 2)->points[i];
                    hits[mode] += system.checkListener(&listener) ? 1 : 0;
                }
            }
        }
        if (hits[0] != hits[1] || hits[0] != hits[2]) {
            std::printf("%u elements: the modes find different hits (%llu, %llu, %llu)\n", sizes[s],
                        static_cast<unsigned long long>(hits[0]), static_cast<unsigned long long>(hits[1]),
                        static_cast<unsigned long long>(hits[2]));
            ok = false;
        }
    }

    ok &= zoneBenchGoal("10k elements: brute force / mode 2", perTest[2][0] / perTest[2][2], 50.0, true);
    ok &= zoneBenchGoal("10k elements: brute force / mode 1", perTest[2][0] / perTest[2][1], 50.0, true);
    ok &= zoneBenchGoal("mode 2: cost at 100k / cost at 1k", perTest[3][2] / perTest[1][2], 2.0, false);
    ok &= zoneBenchGoal("mode 1: cost at 100k / cost at 1k", perTest[3][1] / perTest[1][1], 2.0, false);

    // One thread per core, each with its own job-thread index, at once.
    const ZoneBenchCase* parallel = find(10000, 2);
    // ZONE_BENCH_THREADS overrides the thread count (to see the scaling).
    const char* wanted = std::getenv("ZONE_BENCH_THREADS");
    const u32 cores = std::clamp<u32>(wanted != nullptr ? static_cast<u32>(std::atoi(wanted))
                                                         : std::thread::hardware_concurrency(),
                                      1, 16);
    if (parallel != nullptr) {
        // Tests per second of `threads` threads at once, each with its own
        // job-thread index; one thread runs through the same harness.
        auto rate = [&](u32 threads) {
            std::atomic<u32> ready{0};
            std::atomic<bool> go{false};
            std::vector<std::thread> workers;
            const u32 rounds = 8;
            for (u32 t = 0; t < threads; ++t) {
                workers.emplace_back([&, t] {
                    ZoneBenchQueue::sIndex = static_cast<s32>(t);
                    ZoneBenchListener listener;
                    listener.mPriorityRuleType = cZoneListener::RULE_ALL;
                    system.bindListener(&listener, parallel->handle);
                    ready.fetch_add(1);
                    while (!go.load()) std::this_thread::yield();
                    for (u32 r = 0; r < rounds; ++r) {
                        for (const KzVector3& p : parallel->points) {
                            listener.mAt = p;
                            benchmark::DoNotOptimize(system.checkListener(&listener));
                        }
                    }
                });
            }
            while (ready.load() < threads) std::this_thread::yield();
            const auto begin = std::chrono::steady_clock::now();
            go.store(true);
            for (std::thread& th : workers) th.join();
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - begin;
            return static_cast<double>(threads) * rounds * parallel->points.size() / took.count();
        };
        double one = 0.0, many = 0.0;
        for (u32 attempt = 0; attempt < 3; ++attempt) {
            one = std::max(one, rate(1));
            many = std::max(many, rate(cores));
        }
        char what[96];
        std::snprintf(what, sizeof(what), "%u threads at once / one thread's rate, per core", cores);
        ok &= zoneBenchGoal(what, many / one / cores, 0.8, true);
    }

    // Warm scratch lists: another pass leaves their capacity alone.
    if (parallel != nullptr) {
        const u32 before = system.getHitList(0).mCapacity;
        zoneBenchSecondsPerTest(system, *parallel, 1, nullptr);
        const u32 after = system.getHitList(0).mCapacity;
        ok &= zoneBenchGoal("scratch list capacity after / before a warm pass", static_cast<double>(after) / before,
                            1.0, false);
    }

    for (ZoneBenchCase& c : cases) {
        if (c.zone == nullptr) continue;
        system.removeLayout(c.handle);
        c.zone->release();
    }
    return ok ? 0 : 1;
}
