// Motion sampling: BM_SampleMotion/<codec>/<joints> plays a motion of 240
// frames forward frame by frame through one track cursor per joint, on a
// motion list loaded from an LMT image (keys every 4 frames, per-frame keys
// for codec 9). BM_ReferenceSampler/<codec>/<joints> does the same work the
// textbook way on the same keys decoded to floats: a binary search of the key
// pair for every sample, then glm::mix, and glm::normalize for quaternions.
// Goal: at most 1.0 times the reference on codecs 3 and 9, at most 1.3 on
// codecs 7, 14 and 15. The run ends with the ratios and their goals.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <glm/glm.hpp>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/SameRunReporter.h"
#include "engine/core/KzStream.h"
#include "engine/model/TrackCursor.h"
#include "engine/model/rMotionList.h"
#include "tests/engine/model/LmtFileWriter.h"

namespace {

constexpr uint32_t kFrames = 240;
constexpr uint32_t kStep = 4;  // frames a key lasts
constexpr int kCodecs[] = {3, 9, 7, 14, 15};
constexpr int kJoints[] = {7, 63, 255};

struct RefTrack {
    std::vector<float> times;
    std::vector<glm::vec4> values;
};

// Quantised code of v in [-1, 1] for n bits with scale 2 and bias -1.
uint32_t benchCode(float v, uint32_t bits) {
    const float span = float((1u << bits) - 16);
    return uint32_t(std::lround((v + 1.0f) * 0.5f * span)) + 8;
}

lmttest::Bytes encodeKey(int codec, const glm::vec4& q, uint32_t duration) {
    lmttest::Bytes b;
    switch (codec) {
        case 3: return lmttest::key3(q.x, q.y, q.z, duration);
        case 9: return lmttest::key9(q.x, q.y, q.z, q.w);
        case 7: {
            const uint32_t w = benchCode(q.x, 7) << 21 | benchCode(q.y, 7) << 14 | benchCode(q.z, 7) << 7 |
                               benchCode(q.w, 7) | duration << 28;
            lmttest::put32(b, w);
            return b;
        }
        case 14: {
            const uint32_t x = benchCode(q.x, 11), y = benchCode(q.y, 11), z = benchCode(q.z, 11), w = benchCode(q.w, 11);
            lmttest::put16(b, uint16_t(x | (y >> 6) << 11));
            lmttest::put16(b, uint16_t((y & 0x3F) | (z >> 1) << 6));
            lmttest::put16(b, uint16_t((z & 1) | w << 1 | duration << 12));
            return b;
        }
        default: {
            const uint32_t x = benchCode(q.x, 9), y = benchCode(q.y, 9), z = benchCode(q.z, 9), w = benchCode(q.w, 9);
            b = {uint8_t(x >> 1), uint8_t((x & 1) | (y >> 2) << 1), uint8_t((y & 3) | (z >> 3) << 2),
                 uint8_t((z & 7) | (w >> 4) << 3), uint8_t((w & 0xF) | duration << 4)};
            return b;
        }
    }
}

// A motion of `joints` tracks of one codec, and the same keys as floats.
struct BenchMotion {
    BenchMotion(int codec, int joints) {
        lmttest::Motion m;
        m.frames = kFrames;
        uint32_t seed = 12345;
        auto next = [&]() {
            seed = seed * 1664525u + 1013904223u;
            return float(seed >> 8) / float(1 << 24) * 2.0f - 1.0f;
        };
        const bool perFrame = codec == 9;
        const uint32_t step = perFrame ? 1 : kStep;
        for (int j = 0; j < joints; ++j) {
            lmttest::Track t;
            t.codec = uint8_t(codec);
            t.bounds = codec != 3 && codec != 9;
            t.scale[0] = t.scale[1] = t.scale[2] = t.scale[3] = 2.0f;
            t.bias[0] = t.bias[1] = t.bias[2] = t.bias[3] = -1.0f;
            RefTrack ref;
            for (uint32_t f = 0; f <= kFrames; f += step) {
                const bool last = perFrame ? f + 1 == kFrames : f == kFrames;
                glm::vec4 q(next(), next(), next(), next());
                if (codec != 3) q = glm::normalize(q);
                if (codec == 3) q.w = 0.0f;
                t.keys = lmttest::join({t.keys, encodeKey(codec, q, last ? 0 : step)});
                ref.times.push_back(float(f));
                ref.values.push_back(q);
                if (last) break;
            }
            m.tracks.push_back(t);
            refs.push_back(std::move(ref));
        }
        lmttest::File file;
        file.motions = {m};
        bytes = lmttest::write(file);
        KzMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KzMemoryStream::MODE_READ);
        list = std::make_unique<rMotionList>();
        if (!list->load(&stream)) std::abort();
        quaternion = codec != 3;
    }
    lmttest::Bytes bytes;
    std::unique_ptr<rMotionList> list;
    std::vector<RefTrack> refs;
    bool quaternion = true;
};

void BM_SampleMotion(benchmark::State& state) {
    BenchMotion motion(int(state.range(0)), int(state.range(1)));
    const rMotionList::MotionInfo* info = motion.list->getMotion(0);
    std::vector<TrackCursor> cursors(info->trackNum());
    for (auto _ : state) {
        for (u32 t = 0; t < info->trackNum(); ++t) cursors[t].init(motion.list.get(), info, motion.list->getTrack(info, t));
        float sum = 0.0f;
        for (uint32_t f = 0; f < kFrames; ++f)
            for (TrackCursor& c : cursors) sum += c.sample(float(f) + 0.5f).x;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kFrames * info->trackNum());
}

glm::vec4 referenceSample(const RefTrack& track, float x, bool quaternion) {
    const auto it = std::upper_bound(track.times.begin(), track.times.end(), x);
    if (it == track.times.begin()) return track.values.front();
    const size_t i = size_t(it - track.times.begin()) - 1;
    if (i + 1 >= track.times.size()) return track.values.back();
    const float t = (x - track.times[i]) / (track.times[i + 1] - track.times[i]);
    glm::vec4 q0 = track.values[i], q1 = track.values[i + 1];
    if (!quaternion) return glm::mix(q0, q1, t);
    if (glm::dot(q0, q1) < 0.0f) q1 = -q1;
    return glm::normalize(glm::mix(q0, q1, t));
}

void BM_ReferenceSampler(benchmark::State& state) {
    BenchMotion motion(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        float sum = 0.0f;
        for (uint32_t f = 0; f < kFrames; ++f)
            for (const RefTrack& track : motion.refs) sum += referenceSample(track, float(f) + 0.5f, motion.quaternion).x;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kFrames * motion.refs.size());
}

class MotionRatios : public SameRunReporter {
    void printRatios() override {
        for (int codec : kCodecs) {
            const double goal = codec == 3 || codec == 9 ? 1.0 : 1.3;
            for (int joints : kJoints) {
                const std::string suffix = "/" + std::to_string(codec) + "/" + std::to_string(joints) + "/real_time";
                printAtMost("SampleMotion / ReferenceSampler, codec " + std::to_string(codec) + ", " +
                                std::to_string(joints) + " joints",
                            ratio("BM_SampleMotion" + suffix, "BM_ReferenceSampler" + suffix), goal);
            }
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    for (int codec : kCodecs)
        for (int joints : kJoints) {
            benchmark::RegisterBenchmark("BM_SampleMotion", BM_SampleMotion)->Args({codec, joints})->UseRealTime();
            benchmark::RegisterBenchmark("BM_ReferenceSampler", BM_ReferenceSampler)->Args({codec, joints})->UseRealTime();
        }
    MotionRatios reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
