// One sub-step of the tiny spring chain against a textbook Verlet chain doing
// the same work in the same run:
// - BM_TinyChainStep/<nodes>: a chain of <nodes> nodes with a pinned root;
//   the group's integration (damping, gravity) and one stretch pass.
// - BM_VerletChain/<nodes>: the same chain as plain arrays: Verlet
//   integration with damping and gravity, then one pass of distance
//   constraints (square root and mass-weighted correction per segment).
// Goal: BM_TinyChainStep / BM_VerletChain at most 1.0 for every size. The
// run ends with the ratios and their goals.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "bench/SameRunReporter.h"
#include "engine/constraint/uCnsTinyChain.h"

namespace {

constexpr f32 kTcStep = 0.016666f;
constexpr f32 kTcGravity = -9.8f;
constexpr f32 kTcDamping = 0.02f;
const int kTcSizes[] = {8, 32, 128};

void BM_TinyChainStep(benchmark::State& state) {
    const u32 n = static_cast<u32>(state.range(0));
    uCnsTinyChain chain;
    chain.setGroupNum(1);
    uCnsTinyChain::cChainGroup* group = chain.chainGroup(0);
    group->setNodeNum(n);
    group->mAttached = true;
    group->mAttribute = 0;
    group->mGravity = KzVector3(0.0f, kTcGravity, 0.0f, 0.0f);
    group->mDamping = kTcDamping;
    for (u32 i = 0; i < n; ++i) {
        uCnsTinyChain::cChainNode* node = group->node(i);
        node->mAttach = i == 0 ? 1 : 0;
        node->setPosition(KzVector3(0.1f * static_cast<f32>(i), 0.0f, 0.0f, 0.0f));
        node->mOldPos = node->getPosition();
        node->mLength = 0.1f;
    }
    chain.mStepDelta = chain.mPrevStepDelta = kTcStep;
    for (auto _ : state) {
        group->integrate();
        group->solveStretch();
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(group->node(n - 1)->mMat.m[3][1]);
    state.SetItemsProcessed(state.iterations() * n);
}

struct TcVerletNode {
    float p[3], old[3], mass;
};

void BM_VerletChain(benchmark::State& state) {
    const u32 n = static_cast<u32>(state.range(0));
    std::vector<TcVerletNode> nodes(n);
    for (u32 i = 0; i < n; ++i) {
        nodes[i] = TcVerletNode{{0.1f * static_cast<float>(i), 0.0f, 0.0f}, {0.1f * static_cast<float>(i), 0.0f, 0.0f},
                                1.0f};
    }
    const float rest = 0.1f;
    const float g = kTcGravity * kTcStep * kTcStep;
    const float damp = 1.0f - kTcDamping;
    for (auto _ : state) {
        for (u32 i = 1; i < n; ++i) {
            TcVerletNode& v = nodes[i];
            for (int c = 0; c < 3; ++c) {
                const float velocity = v.p[c] - v.old[c];
                v.old[c] = v.p[c];
                v.p[c] += velocity * damp + (c == 1 ? g : 0.0f);
            }
        }
        for (u32 i = 1; i < n; ++i) {
            TcVerletNode& a = nodes[i - 1];
            TcVerletNode& b = nodes[i];
            const float d[3] = {b.p[0] - a.p[0], b.p[1] - a.p[1], b.p[2] - a.p[2]};
            const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            if (len == 0.0f) continue;
            const float diff = (len - rest) / len;
            const float wa = i == 1 ? 0.0f : b.mass / (a.mass + b.mass);
            const float wb = i == 1 ? 1.0f : a.mass / (a.mass + b.mass);
            for (int c = 0; c < 3; ++c) {
                a.p[c] += d[c] * diff * wa;
                b.p[c] -= d[c] * diff * wb;
            }
        }
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(nodes[n - 1].p[1]);
    state.SetItemsProcessed(state.iterations() * n);
}

class TinyChainRatios : public SameRunReporter {
    void printRatios() override {
        for (int n : kTcSizes) {
            const std::string size = std::to_string(n);
            printAtMost("BM_TinyChainStep/" + size + " / BM_VerletChain/" + size,
                        ratio("BM_TinyChainStep/" + size + "/real_time", "BM_VerletChain/" + size + "/real_time"), 1.0);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    for (int n : kTcSizes) {
        benchmark::RegisterBenchmark("BM_TinyChainStep", BM_TinyChainStep)->Arg(n)->UseRealTime();
        benchmark::RegisterBenchmark("BM_VerletChain", BM_VerletChain)->Arg(n)->UseRealTime();
    }
    TinyChainRatios reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
