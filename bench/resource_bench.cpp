// Archive members decoded (a) through the loader's ring by three
// decompression workers, (b) through the ring by one worker, (c) by plain
// zlib inflate of each member into a buffer, one after another. Two archives,
// each in a file of the build tree written once:
//   many  64 members of 256 KiB to 4 MiB, mixed compressibility;
//   few   4 members of 12 MiB: one member goes to one worker, so three
//         workers can at best overlap three of them and the gain stays
//         below three.
// Members keep their data in pooled buffers, as the zlib reference reuses
// its one buffer: both measure inflating, not the system's page faults.
// The run ends with the ratios against their goals.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "bench/SameRunReporter.h"
#include "engine/core/KzFile.h"
#include "engine/core/KzFileStream.h"
#include "engine/resource/sResource.h"
#include "platform/win32/System.h"

namespace {

// Buffers handed from one decoding's members to the next one's.
struct Buffer {
    std::unique_ptr<u8[]> data;
    u32 capacity = 0;
};
std::mutex gPoolLock;
std::vector<Buffer> gPool;

class rBenchMember : public cResource {
    KZ_DTI_DECLARE(rBenchMember)
public:
    ~rBenchMember() override {
        if (!mBuffer.data) return;
        std::lock_guard<std::mutex> guard(gPoolLock);
        gPool.push_back(std::move(mBuffer));
    }
    const char* getExtension() override { return "bmb"; }
    bool load(KzStream* stream) override {
        const u32 size = stream->getSize();
        {
            std::lock_guard<std::mutex> guard(gPoolLock);
            auto best = gPool.end();
            for (auto it = gPool.begin(); it != gPool.end(); ++it) {
                if (it->capacity >= size && (best == gPool.end() || it->capacity < best->capacity)) best = it;
            }
            if (best != gPool.end()) {
                mBuffer = std::move(*best);
                gPool.erase(best);
            }
        }
        if (mBuffer.capacity < size) mBuffer = Buffer{std::make_unique<u8[]>(size), size};
        return stream->read(mBuffer.data.get(), size) == size;
    }
    Buffer mBuffer;
};
KZ_DTI_DEFINE(rBenchMember, cResource, 0, 0);

// The archive itself only carries the cancel flag the decoding reads.
class rBenchArchive : public cResource {
    KZ_DTI_DECLARE(rBenchArchive)
public:
    const char* getExtension() override { return "barc"; }
};
KZ_DTI_DEFINE(rBenchArchive, cResource, 0, 0);

struct Entry {
    u32 offset;
    u32 packed;
    u32 unpacked;
};

struct Archive {
    const char* file;
    std::vector<Entry> entries;
    std::vector<u8> bytes;
    u32 largest = 0;
    u64 unpackedTotal = 0;
};

Archive gArchives[2] = {{"resource_bench_many.dat", {}, {}}, {"resource_bench_few.dat", {}, {}}};

const Archive& prepare(int which) {
    Archive& a = gArchives[which];
    if (!a.entries.empty()) return a;
    std::mt19937 random(7 + which);
    u32 offset = 0;
    const int count = which == 0 ? 64 : 4;
    for (int i = 0; i < count; ++i) {
        const u32 size = which == 0 ? (256u << 10) + random() % ((4u << 20) - (256u << 10)) : 12u << 20;
        std::vector<u8> data(size);
        // A third random, the rest text-like with varying repetition.
        const bool noisy = i % 3 == 0;
        for (u32 k = 0; k < size; ++k)
            data[k] = noisy ? static_cast<u8>(random()) : static_cast<u8>("abcdefgh"[(k / (1 + i % 5)) % 8] ^ (random() % 16 == 0));
        uLongf packed = compressBound(size);
        std::vector<u8> out(packed);
        compress2(out.data(), &packed, data.data(), size, 6);
        a.entries.push_back({offset, static_cast<u32>(packed), size});
        a.bytes.insert(a.bytes.end(), out.begin(), out.begin() + packed);
        offset += static_cast<u32>(packed);
        a.largest = std::max(a.largest, size);
        a.unpackedTotal += size;
    }
    std::ofstream(a.file, std::ios::binary)
        .write(reinterpret_cast<const char*>(a.bytes.data()), static_cast<std::streamsize>(a.bytes.size()));
    return a;
}

void ringDecode(benchmark::State& state, DWORD processors) {
    const Archive& a = prepare(static_cast<int>(state.range(0)));
    const std::string path = std::filesystem::absolute(a.file).string();
    win32::headless::setProcessorCount(processors);
    auto* manager = new sResource;
    rBenchArchive archive;
    const auto decode = [&] {
        KzFile file;
        file.open(path.c_str(), KzFile::MODE_READ_ASYNC);
        KzFileStream stream(&file);
        manager->beginArchive(&stream);
        std::vector<cResource*> members;
        for (size_t i = 0; i < a.entries.size(); ++i) {
            const std::string name = "bench\\m" + std::to_string(i);
            members.push_back(manager->addArchiveJob(name.c_str(), &rBenchMember::DTI, a.entries[i].offset,
                                                     a.entries[i].packed, a.entries[i].unpacked, 2));
        }
        if (!manager->runArchiveJobs(&archive)) state.SkipWithError("decoding failed");
        for (cResource* m : members) m->release();
        file.close();
    };
    // Once untimed: the members' pooled buffers exist and the workers ran,
    // so the first timed decoding costs what the others do.
    decode();
    for (auto _ : state) decode();
    state.counters["workers"] = manager->getWorkerNum();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * a.unpackedTotal));
    delete manager;
    win32::headless::setProcessorCount(0);
}

void BM_RingThreeWorkers(benchmark::State& state) { ringDecode(state, 8); }
void BM_RingOneWorker(benchmark::State& state) { ringDecode(state, 2); }

void BM_PlainInflate(benchmark::State& state) {
    const Archive& a = prepare(static_cast<int>(state.range(0)));
    std::unique_ptr<u8[]> out = std::make_unique<u8[]>(a.largest);
    for (auto _ : state) {
        for (const Entry& e : a.entries) {
            uLongf size = e.unpacked;
            if (uncompress(out.get(), &size, a.bytes.data() + e.offset, e.packed) != Z_OK)
                state.SkipWithError("inflate failed");
            benchmark::DoNotOptimize(out.get());
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * a.unpackedTotal));
}

// Prints the runs as the console does, then per archive the ratios of the
// median real times (over repetitions) against their goals.
class ArchiveRatios : public SameRunReporter {
    void printRatios() override {
        std::printf("Archive decoding, ratios of median real times:\n");
        for (int which = 0; which < 2; ++which) {
            const std::string name = which == 0 ? "many members: " : "few members: ";
            const double three = median("BM_RingThreeWorkers", which);
            const double one = median("BM_RingOneWorker", which);
            const double plain = median("BM_PlainInflate", which);
            if (three <= 0 || one <= 0 || plain <= 0) continue;
            if (which == 0)
                printAtLeast(name + "3 workers over 1 worker, speed-up", one / three, 2.5);
            else  // one member per worker: the speed-up has no goal
                std::printf("  %-56s %7.2f\n", (name + "3 workers over 1 worker, speed-up").c_str(), one / three);
            printAtLeast(name + "1 worker throughput / zlib inflate", plain / one, 0.9);
            // With one member per worker, four members on three workers keep
            // a worker idle while the last one inflates: per worker the few
            // large members cannot reach a whole worker's throughput.
            if (which == 0)
                printAtLeast(name + "3 workers, per worker / zlib inflate", plain / (three * 3), 0.9);
            else
                printReported(name + "3 workers, per worker / zlib inflate", plain / (three * 3));
        }
    }
    double median(const char* bench, int which) const {
        return medianRealTime(std::string(bench) + "/" + std::to_string(which) + "/min_time:1.000/min_warmup_time:0.300/real_time");
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Per archive the three back to back, so a load that changes during the
    // run changes all three alike.
    for (int which = 0; which < 2; ++which) {
        benchmark::RegisterBenchmark("BM_RingThreeWorkers", BM_RingThreeWorkers)
            ->Arg(which)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.3)->MinTime(1.0);
        benchmark::RegisterBenchmark("BM_RingOneWorker", BM_RingOneWorker)
            ->Arg(which)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.3)->MinTime(1.0);
        benchmark::RegisterBenchmark("BM_PlainInflate", BM_PlainInflate)
            ->Arg(which)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.3)->MinTime(1.0);
    }
    ArchiveRatios reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
