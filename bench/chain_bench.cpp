// The chain simulation's step against a textbook point-mass chain written in
// the benchmark, doing the same work in the same run:
// - BM_ChainStep/<joints>: one chain of that many joints (the first fixed,
//   each linked to its neighbours), with only gravity, link springs with
//   link damping (length keeping), semi-implicit integration and velocity
//   damping on; two iterations of joint-count passes per step.
// - BM_PointMassChain/<joints>: the same sums on plain float arrays.
//   Goal: BM_ChainStep at most 1.0 times BM_PointMassChain.
// - BM_ChainFullStep/<joints>: the whole per-chain step of the chain state
//   (random clock, fixed joints, type stage, angle limits, integration,
//   damping and joint matrices), reported beside them.
// The run ends with the ratios and their goal.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "bench/SameRunReporter.h"
#include "engine/constraint/ChainSim.h"

namespace {

constexpr f32 kChainBenchDt = 1.0f;

// One chain laid out as the chain state keeps it.
struct ChainBenchRig {
    explicit ChainBenchRig(u32 n) : joints(n), work(n), animated(n), result(n) {
        for (u32 i = 0; i < 256; ++i) map[i] = i < n ? static_cast<u8>(i) : 255;
        std::memset(static_cast<void*>(joints.data()), 0, sizeof(ChainJointInfo) * n);
        std::memset(static_cast<void*>(work.data()), 0, sizeof(ChainJointWork) * n);
        for (u32 i = 0; i < n; ++i) {
            ChainJointInfo& j = joints[i];
            j.jointNo = static_cast<u16>(i);
            j.flags = i == 0 ? static_cast<u32>(ChainJointInfo::FLAG_FIXED) : 0u;
            j.mass = 1.0f;
            j.stiffness = 0.8f;
            j.linkDamping = 0.05f;
            j.damping = 0.02f;
            ChainJointWork& w = work[i];
            w.jointNo = i;
            w.mat = KzMatrix::identity();
            w.pos = {0.0f, -static_cast<f32>(i), 0.3f * static_cast<f32>(i % 3), 0.0f};
            u32 k = 0;
            if (i > 0) {
                w.target[k] = static_cast<s32>(i - 1), w.kind[k] = ChainJointWork::KIND_PARENT;
                w.restDir[k] = {0, 1, 0, 0}, w.restLen[k] = w.scaledLen[k] = 1.0f, ++k;
            }
            if (i + 1 < n) {
                w.target[k] = static_cast<s32>(i + 1), w.kind[k] = ChainJointWork::KIND_CHILD;
                w.restDir[k] = {0, -1, 0, 0}, w.restLen[k] = w.scaledLen[k] = 1.0f, ++k;
            }
            w.linkNum = k;
            j.linkNum = static_cast<u8>(k);
            animated[i].world = result[i].world = KzMatrix::identity();
            animated[i].trans = {0, 0, 0, 0};
        }
        info.jointNum = static_cast<u8>(n);
        info.type = ChainInfo::TYPE_SPRING;
        info.gravityScale = info.timeScale = info.dampScale = 1.0f;
        info.joints = joints.data();
        cp.mSolve = 2;
        cp.mRandomDumpingFlag = false;
        cp.mSpeedDump = 0.01f;
        cp.mLooseRange = 0.0f;
        cp.stepTime = kChainBenchDt;
        hit = nChainSim::HIT_NONE;
    }
    ChainStage stage() {
        ChainStage s;
        s.cp = &cp;
        s.info = &info;
        s.work = work.data();
        s.jointMap = map;
        s.animated = animated.data();
        s.result = result.data();
        s.poseCount = static_cast<u32>(work.size());
        s.lastHit = &hit;
        return s;
    }
    ChainParam cp;
    ChainInfo info{};
    std::vector<ChainJointInfo> joints;
    std::vector<ChainJointWork> work;
    std::vector<JointPose> animated, result;
    u8 map[256];
    u32 hit;
};

void BM_ChainStep(benchmark::State& state) {
    ChainBenchRig rig(static_cast<u32>(state.range(0)));
    ChainStage st = rig.stage();
    for (auto _ : state) {
        st.iterate(kChainBenchDt);
        st.damp(kChainBenchDt);
        benchmark::DoNotOptimize(rig.work.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The textbook chain: positions, velocities and accelerations in float
// arrays, neighbours by index.
void BM_PointMassChain(benchmark::State& state) {
    const u32 n = static_cast<u32>(state.range(0));
    std::vector<float> p(3 * n), v(3 * n, 0.0f), a(3 * n, 0.0f);
    for (u32 i = 0; i < n; ++i) {
        p[3 * i] = 0.0f, p[3 * i + 1] = -static_cast<float>(i), p[3 * i + 2] = 0.3f * static_cast<float>(i % 3);
    }
    // Per-node settings, as the chain's joint records carry them.
    const std::vector<float> mass(n, 1.0f), k(n, 0.8f), d(n, 0.05f), rest(n, 1.0f), damp(n, 0.02f);
    const float g = 0.98f, speed = 0.01f;
    const u32 solve = 2;
    const float h = kChainBenchDt / static_cast<float>(solve * n);
    auto pull = [&](u32 i, u32 t, float* acc) {
        const float dx = p[3 * t] - p[3 * i], dy = p[3 * t + 1] - p[3 * i + 1], dz = p[3 * t + 2] - p[3 * i + 2];
        const float l2 = dx * dx + dy * dy + dz * dz;
        if (l2 > 1.1920929e-7f) {
            const float l = std::sqrt(l2), s = (l - rest[i]) * k[i] / l;
            acc[0] += dx * s, acc[1] += dy * s, acc[2] += dz * s;
        }
        for (u32 c = 0; c < 3; ++c) acc[c] -= (v[3 * i + c] - v[3 * t + c]) * d[i];
    };
    for (auto _ : state) {
        for (u32 s = 0; s < solve; ++s) {
            for (u32 pass = 0; pass < n; ++pass) {
                for (u32 i = 1; i < n; ++i) {
                    float acc[3] = {0.0f, -g * mass[i], 0.0f};
                    pull(i, i - 1, acc);
                    if (i + 1 < n) pull(i, i + 1, acc);
                    for (u32 c = 0; c < 3; ++c) a[3 * i + c] = acc[c];
                }
                for (u32 i = 1; i < n; ++i)
                    for (u32 c = 0; c < 3; ++c) {
                        v[3 * i + c] += a[3 * i + c] * (h / mass[i]);
                        p[3 * i + c] += v[3 * i + c] * h;
                    }
            }
        }
        for (u32 i = 0; i < n; ++i)
            for (u32 c = 0; c < 3; ++c) v[3 * i + c] *= (1.0f - damp[i] * kChainBenchDt) * (1.0f - speed * kChainBenchDt);
        benchmark::DoNotOptimize(p.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ChainFullStep(benchmark::State& state) {
    ChainBenchRig rig(static_cast<u32>(state.range(0)));
    ChainStage st = rig.stage();
    rig.cp.mExforceFlag = true;
    for (auto _ : state) {
        st.iterate(kChainBenchDt);
        st.damp(kChainBenchDt);
        st.jointMatrices();
        benchmark::DoNotOptimize(rig.work.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

constexpr int kChainBenchSizes[] = {4, 16, 64};

class ChainRatios : public SameRunReporter {
    void printRatios() override {
        for (int n : kChainBenchSizes) {
            const std::string s = std::to_string(n);
            printAtMost("BM_ChainStep/" + s + " / BM_PointMassChain/" + s,
                        ratio("BM_ChainStep/" + s + "/real_time", "BM_PointMassChain/" + s + "/real_time"), 1.0);
            printReported("BM_ChainFullStep/" + s + " / BM_PointMassChain/" + s,
                          ratio("BM_ChainFullStep/" + s + "/real_time", "BM_PointMassChain/" + s + "/real_time"));
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    for (int n : kChainBenchSizes) {
        benchmark::RegisterBenchmark("BM_ChainStep", BM_ChainStep)->Arg(n)->UseRealTime();
        benchmark::RegisterBenchmark("BM_PointMassChain", BM_PointMassChain)->Arg(n)->UseRealTime();
        benchmark::RegisterBenchmark("BM_ChainFullStep", BM_ChainFullStep)->Arg(n)->UseRealTime();
    }
    ChainRatios reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
