// Archive members decoded (a) through the loader's ring by three
// decompression workers, (b) through the ring by one worker, (c) by plain
// zlib inflate of each member into a buffer, one after another. The members
// (64 of 256 KiB to 4 MiB, mixed compressibility) lie in a file of the build
// tree, written once.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/core/KzFile.h"
#include "engine/core/KzFileStream.h"
#include "engine/resource/sResource.h"
#include "platform/win32/System.h"

namespace {

class rBenchMember : public cResource {
    KZ_DTI_DECLARE(rBenchMember)
public:
    const char* getExtension() override { return "bmb"; }
    bool load(KzStream* stream) override {
        mData.resize(stream->getSize());
        return stream->read(mData.data(), static_cast<u32>(mData.size())) == mData.size();
    }
    std::vector<u8> mData;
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

const char* kFile = "resource_bench.dat";
std::vector<Entry> gEntries;
std::vector<u8> gFileBytes;

void prepare() {
    if (!gEntries.empty()) return;
    std::mt19937 random(7);
    u32 offset = 0;
    for (int i = 0; i < 64; ++i) {
        const u32 size = (256u << 10) + random() % ((4u << 20) - (256u << 10));
        std::vector<u8> data(size);
        // A third random, the rest text-like with varying repetition.
        const bool noisy = i % 3 == 0;
        for (u32 k = 0; k < size; ++k)
            data[k] = noisy ? static_cast<u8>(random()) : static_cast<u8>("abcdefgh"[(k / (1 + i % 5)) % 8] ^ (random() % 16 == 0));
        uLongf packed = compressBound(size);
        std::vector<u8> out(packed);
        compress2(out.data(), &packed, data.data(), size, 6);
        gEntries.push_back({offset, static_cast<u32>(packed), size});
        gFileBytes.insert(gFileBytes.end(), out.begin(), out.begin() + packed);
        offset += static_cast<u32>(packed);
    }
    std::ofstream(kFile, std::ios::binary)
        .write(reinterpret_cast<const char*>(gFileBytes.data()), static_cast<std::streamsize>(gFileBytes.size()));
}

u64 unpackedTotal() {
    u64 total = 0;
    for (const Entry& e : gEntries) total += e.unpacked;
    return total;
}

void ringDecode(benchmark::State& state, DWORD processors) {
    prepare();
    const std::string path = std::filesystem::absolute(kFile).string();
    win32::headless::setProcessorCount(processors);
    auto* manager = new sResource;
    rBenchArchive archive;
    for (auto _ : state) {
        KzFile file;
        file.open(path.c_str(), KzFile::MODE_READ_ASYNC);
        KzFileStream stream(&file);
        manager->beginArchive(&stream);
        std::vector<cResource*> members;
        for (size_t i = 0; i < gEntries.size(); ++i) {
            const std::string name = "bench\\m" + std::to_string(i);
            members.push_back(manager->addArchiveJob(name.c_str(), &rBenchMember::DTI, gEntries[i].offset,
                                                     gEntries[i].packed, gEntries[i].unpacked, 2));
        }
        if (!manager->runArchiveJobs(&archive)) state.SkipWithError("decoding failed");
        for (cResource* m : members) m->release();
        file.close();
    }
    state.counters["workers"] = manager->getWorkerNum();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * unpackedTotal()));
    delete manager;
    win32::headless::setProcessorCount(0);
}

void BM_RingThreeWorkers(benchmark::State& state) { ringDecode(state, 8); }
void BM_RingOneWorker(benchmark::State& state) { ringDecode(state, 2); }

void BM_PlainInflate(benchmark::State& state) {
    prepare();
    std::vector<u8> out;
    for (auto _ : state) {
        for (const Entry& e : gEntries) {
            out.resize(e.unpacked);
            uLongf size = e.unpacked;
            if (uncompress(out.data(), &size, gFileBytes.data() + e.offset, e.packed) != Z_OK)
                state.SkipWithError("inflate failed");
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * unpackedTotal()));
}

BENCHMARK(BM_RingThreeWorkers)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RingOneWorker)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainInflate)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
