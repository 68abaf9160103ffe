// Sound sources, each against a reference doing the same work in the same
// run: a 60 s stereo "sngw" decoded from memory through decode into
// 131,072-byte buffers against libvorbisfile's own ov_read loop making the
// same 16-bit PCM and against its ov_read_float loop (goal: at most 1.05x;
// with a loop every 2 s, both sides seeking back, at most 1.15x); a streamed source read in 4 KiB and 128 KiB
// chunks by cursor against pread (goal: at most 1.2x); and findMarkerByPosition
// over 65,535 markers against std::upper_bound (goal: at most 1.5x).
// Prints each ratio with its goal.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bench/SameRunReporter.h"
#include "engine/core/KzFile.h"
#include "engine/core/KzFileStream.h"
#include "engine/core/KzStream.h"
#include "engine/resource/sResource.h"
#include "engine/sound/rSoundSourceOggVorbis.h"
#include "tests/support/SoundSourceWriter.h"

namespace {

constexpr u32 kBufferBytes = 131072;
constexpr u32 kFrames = 60 * 48000;
constexpr u32 kLapFrames = 2 * 48000;

const std::vector<u8>& minuteFile(bool looped) {
    static std::vector<u8> plain;
    static std::vector<u8> loop;
    std::vector<u8>& file = looped ? loop : plain;
    if (file.empty()) {
        soundsource::OggSpec spec;
        spec.frames = kFrames;
        spec.quality = 0.4f;
        spec.comments = {"Ver=1"};
        if (looped) spec.comments = {"Ver=1", "LoopStart=0", "LoopEnd=" + std::to_string(kLapFrames)};
        file = soundsource::makeOggVorbis(spec);
    }
    return file;
}

// ---- libvorbisfile over memory, the reference ----

struct MemoryOgg {
    const u8* data;
    size_t size;
    size_t at;
};

size_t memoryOggRead(void* out, size_t size, size_t count, void* user) {
    auto* m = static_cast<MemoryOgg*>(user);
    const size_t n = std::min(size * count, m->size - m->at);
    std::memcpy(out, m->data + m->at, n);
    m->at += n;
    return n;
}

int memoryOggSeek(void* user, ogg_int64_t offset, int whence) {
    auto* m = static_cast<MemoryOgg*>(user);
    const ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<ogg_int64_t>(m->at)
                                                                          : static_cast<ogg_int64_t>(m->size);
    const ogg_int64_t target = base + offset;
    if (target < 0 || target > static_cast<ogg_int64_t>(m->size)) return -1;
    m->at = static_cast<size_t>(target);
    return 0;
}

long memoryOggTell(void* user) { return static_cast<long>(static_cast<MemoryOgg*>(user)->at); }

void referenceDecode(benchmark::State& state, bool looped) {
    const std::vector<u8>& file = minuteFile(looped);
    std::vector<char> buffer(kBufferBytes);
    const ov_callbacks callbacks = {memoryOggRead, memoryOggSeek, nullptr, memoryOggTell};
    for (auto _ : state) {
        MemoryOgg memory{file.data(), file.size(), 0};
        OggVorbis_File vf;
        if (ov_open_callbacks(&memory, &vf, nullptr, 0, callbacks) != 0) {
            state.SkipWithError("open failed");
            break;
        }
        u64 frames = 0;
        int section = 0;
        const u32 lap = looped ? kLapFrames : kFrames;
        while (frames < kFrames) {
            u32 inLap = 0;
            while (inLap < lap) {
                const u32 want = std::min<u32>(kBufferBytes, (lap - inLap) * 4);
                const long got = ov_read(&vf, buffer.data(), static_cast<int>(want), 0, 2, 1, &section);
                if (got <= 0) break;
                inLap += static_cast<u32>(got) / 4;
            }
            frames += inLap;
            if (!looped || inLap == 0) break;
            ov_pcm_seek(&vf, 0);
        }
        benchmark::DoNotOptimize(buffer.data());
        ov_clear(&vf);
        state.counters["frames"] = static_cast<double>(frames);
    }
}

// The stream voices' own reference: libvorbisfile's float output, read in the
// same 32,768-frame quarters, with no conversion at all.
void BM_DecodeOvReadFloat(benchmark::State& state) {
    const std::vector<u8>& file = minuteFile(false);
    const ov_callbacks callbacks = {memoryOggRead, memoryOggSeek, nullptr, memoryOggTell};
    for (auto _ : state) {
        MemoryOgg memory{file.data(), file.size(), 0};
        OggVorbis_File vf;
        if (ov_open_callbacks(&memory, &vf, nullptr, 0, callbacks) != 0) {
            state.SkipWithError("open failed");
            break;
        }
        u64 frames = 0;
        int section = 0;
        while (frames < kFrames) {
            float** pcm = nullptr;
            const long got = ov_read_float(&vf, &pcm, static_cast<int>(kBufferBytes / 4), &section);
            if (got <= 0) break;
            benchmark::DoNotOptimize(pcm[0][0]);
            frames += static_cast<u64>(got);
        }
        ov_clear(&vf);
        state.counters["frames"] = static_cast<double>(frames);
    }
}

void oursDecode(benchmark::State& state, bool looped) {
    std::vector<u8> file = minuteFile(looped);
    KzMemoryStream stream(file.data(), static_cast<u32>(file.size()), KzMemoryStream::MODE_READ);
    rSoundSourceOggVorbis source;
    if (!source.load(&stream)) {
        state.SkipWithError("load failed");
        return;
    }
    std::vector<u8> buffer(kBufferBytes);
    for (auto _ : state) {
        OggVorbis_File decoder;
        u32 cursor = 0;
        rSoundSource::DecoderSource user{&source, &cursor};
        if (!source.openDecoder(&decoder, &user)) {
            state.SkipWithError("open failed");
            break;
        }
        rSoundSource::DecodeRequest request{buffer.data(), 0, 0, 0, kBufferBytes, &decoder};
        u64 frames = 0;
        while (frames < kFrames) {
            source.lockSource();
            source.decode(&request);
            source.unlockSource();
            if (request.decoded == 0) break;
            frames += request.decoded;
        }
        benchmark::DoNotOptimize(buffer.data());
        source.closeDecoder(&decoder);
        state.counters["frames"] = static_cast<double>(frames);
    }
}

void BM_Decode(benchmark::State& state) { oursDecode(state, false); }
void BM_DecodeOvRead(benchmark::State& state) { referenceDecode(state, false); }
void BM_DecodeLooped(benchmark::State& state) { oursDecode(state, true); }
void BM_DecodeLoopedOvRead(benchmark::State& state) { referenceDecode(state, true); }
BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeOvRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeOvReadFloat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeLooped)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeLoopedOvRead)->Unit(benchmark::kMillisecond);

// ---- Streamed reads ----

// A resource folder with the minute file, and a manager over it.
struct StreamFolder {
    std::string root;
    std::string saved;
    sResource* manager = nullptr;
    StreamFolder() {
        char pattern[] = "/tmp/quenvar_soundsrc_bench_XXXXXX";
        root = mkdtemp(pattern);
        std::filesystem::create_directories(root + "/resource/sound");
        const std::vector<u8>& file = minuteFile(false);
        std::ofstream(root + "/resource/sound/minute.sngw", std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
        saved = getCurrentFolder();
        setCurrentFolder(root.c_str());
        manager = new sResource;
    }
    ~StreamFolder() {
        delete manager;
        setCurrentFolder(saved.c_str());
        std::filesystem::remove_all(root);
    }
    std::string file() const { return root + "/resource/sound/minute.sngw"; }
};

StreamFolder& streamFolder() {
    static StreamFolder folder;
    return folder;
}

void BM_StreamRead(benchmark::State& state) {
    const u32 chunk = static_cast<u32>(state.range(0));
    StreamFolder& folder = streamFolder();
    rSoundSourceOggVorbis source;
    source.setPath("sound\\minute");
    KzFile handle;
    handle.open(folder.file().c_str(), KzFile::MODE_READ);
    KzFileStream stream(&handle);
    const bool loaded = source.load(&stream);
    handle.close();
    if (!loaded || !source.open()) {
        state.SkipWithError("load failed");
        return;
    }
    std::vector<u8> buffer(chunk);
    u64 total = 0;
    for (auto _ : state) {
        u32 cursor = 0;
        while (const u32 got = source.read(buffer.data(), chunk, &cursor)) total += got;
        benchmark::DoNotOptimize(buffer.data());
    }
    source.close();
    state.SetBytesProcessed(static_cast<int64_t>(total));
}

void BM_StreamReadPread(benchmark::State& state) {
    const u32 chunk = static_cast<u32>(state.range(0));
    const int fd = ::open(streamFolder().file().c_str(), O_RDONLY);
    std::vector<u8> buffer(chunk);
    u64 total = 0;
    for (auto _ : state) {
        off_t at = 0;
        for (;;) {
            const ssize_t got = ::pread(fd, buffer.data(), chunk, at);
            if (got <= 0) break;
            at += got;
            total += static_cast<u64>(got);
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    ::close(fd);
    state.SetBytesProcessed(static_cast<int64_t>(total));
}
BENCHMARK(BM_StreamRead)->Arg(4096)->Arg(131072);
BENCHMARK(BM_StreamReadPread)->Arg(4096)->Arg(131072);

// ---- Marker look-ups ----

constexpr u32 kMarkers = 65535;
constexpr u32 kMarkerSpacing = 16;

class BenchMarkerSource : public rSoundSourcePC {
public:
    BenchMarkerSource() {
        mpMarkers = static_cast<Marker*>(allocateBlock(u64{kMarkers} * sizeof(Marker)));
        for (u32 i = 0; i < kMarkers; ++i) mpMarkers[i] = {static_cast<u8>(i % 127), i * kMarkerSpacing + 8};
        mInfo.MarkerNum = kMarkers;
        mInfo.Samples = kMarkers * kMarkerSpacing + 64;
        buildMarkerIndex();
    }
};

std::vector<u32> markerQueries() {
    std::mt19937 random(7);
    std::vector<u32> queries(4096);
    for (u32& q : queries) q = random() % (kMarkers * kMarkerSpacing - kMarkerSpacing);
    return queries;
}

void BM_FindMarker(benchmark::State& state) {
    BenchMarkerSource source;
    const std::vector<u32> queries = markerQueries();
    for (auto _ : state) {
        u32 sum = 0;
        for (u32 q : queries) sum += source.findMarkerByPosition(q);
        benchmark::DoNotOptimize(sum);
    }
}

void BM_FindMarkerUpperBound(benchmark::State& state) {
    std::vector<u32> positions(kMarkers);
    for (u32 i = 0; i < kMarkers; ++i) positions[i] = i * kMarkerSpacing + 8;
    const std::vector<u32> queries = markerQueries();
    for (auto _ : state) {
        u32 sum = 0;
        for (u32 q : queries)
            sum += static_cast<u32>(std::upper_bound(positions.begin(), positions.end(), q - 1) - positions.begin());
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_FindMarker);
BENCHMARK(BM_FindMarkerUpperBound);

// With repetitions the median stands for a benchmark.
class SourceRatios : public SameRunReporter {
    void printRatios() override {
        const struct {
            const char* ours;
            const char* reference;
            double goal;
        } pairs[] = {
            {"BM_Decode", "BM_DecodeOvRead", 1.05},
            {"BM_Decode", "BM_DecodeOvReadFloat", 1.05},
            {"BM_DecodeLooped", "BM_DecodeLoopedOvRead", 1.15},
            {"BM_StreamRead/4096", "BM_StreamReadPread/4096", 1.2},
            {"BM_StreamRead/131072", "BM_StreamReadPread/131072", 1.2},
            {"BM_FindMarker", "BM_FindMarkerUpperBound", 1.5},
        };
        for (const auto& p : pairs) {
            const double a = medianRealTime(p.ours), b = medianRealTime(p.reference);
            printAtMost(std::string(p.ours) + " / " + p.reference, a > 0 && b > 0 ? a / b : -1.0, p.goal);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    SourceRatios reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
