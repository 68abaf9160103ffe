// One frame of the action-command system with 64 registered commands of
// mixed priority ranks and weights, against std::stable_sort of the same 64
// records by the same order in the same run:
// - BM_ActionCommandMove: the pad snapshot, facing, the ordering of the 64
//   commands, the judgement walk down to the top rank and the icon moves.
// - BM_StableSortReference: a copy of 64 (rank, facing, weight) records
//   sorted by rank, then by facing squared times weight.
// Goal: the system's frame takes at most 3 times the reference.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <vector>

#include "bench/SameRunReporter.h"
#include "prog/game/chara/player/sActionCommand.h"

namespace {

constexpr u32 kAcBenchCommands = 64;
constexpr s32 kAcBenchPriorities[] = {0x201, 0x202, 0x203, 0x204, 0x205, 0x206, 0x208, 0x207};

struct AcBenchRecord {
    s32 rank;
    f32 facing;
    f32 value;
};

// The same mix for both sides: ranks cycle, weights vary with a small LCG.
std::vector<AcBenchRecord> acBenchRecords() {
    std::vector<AcBenchRecord> out;
    u32 seed = 12345;
    for (u32 i = 0; i < kAcBenchCommands; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const s32 priority = kAcBenchPriorities[(seed >> 8) % 8];
        out.push_back({priority, 1.0f, 0.5f + static_cast<f32>((seed >> 12) % 1000) / 500.0f});
    }
    return out;
}

void BM_ActionCommandMove(benchmark::State& state) {
    sActionCommand system;
    std::vector<AcBenchRecord> records = acBenchRecords();
    std::array<cActionCommand, kAcBenchCommands> commands;
    for (u32 i = 0; i < kAcBenchCommands; ++i) {
        cActionCommand& c = commands[i];
        c.setTriggerButton(0x1000, 0);
        c.setPriorityLimit(records[i].rank, 0.0f);
        c.mValue = records[i].value;
        c.mActionType = static_cast<s32>(i % 3);
        system.addCommand(&c);
    }
    sActionCommand::cPadInput input;
    for (auto _ : state) {
        system.stepFrame(input);
        benchmark::DoNotOptimize(system.mTopPriority);
    }
    for (cActionCommand& c : commands) system.removeCommand(&c);
}

void BM_StableSortReference(benchmark::State& state) {
    const std::vector<AcBenchRecord> source = acBenchRecords();
    std::vector<AcBenchRecord> work;
    work.reserve(source.size());
    for (auto _ : state) {
        work.assign(source.begin(), source.end());
        std::stable_sort(work.begin(), work.end(), [](const AcBenchRecord& a, const AcBenchRecord& b) {
            const s32 ra = cActionCommand::getPriorityRank(a.rank);
            const s32 rb = cActionCommand::getPriorityRank(b.rank);
            if (ra != rb) return ra > rb;
            return a.facing * a.facing * a.value < b.facing * b.facing * b.value;
        });
        benchmark::DoNotOptimize(work.data());
    }
}

class AcBenchRatios : public SameRunReporter {
    void printRatios() override {
        const double ours = medianRealTime("BM_ActionCommandMove/repeats:5/real_time");
        const double ref = medianRealTime("BM_StableSortReference/repeats:5/real_time");
        printAtMost("BM_ActionCommandMove / BM_StableSortReference (64)", ours > 0 && ref > 0 ? ours / ref : -1.0,
                    3.0);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RegisterBenchmark("BM_ActionCommandMove", BM_ActionCommandMove)->UseRealTime()->Repetitions(5);
    benchmark::RegisterBenchmark("BM_StableSortReference", BM_StableSortReference)->UseRealTime()->Repetitions(5);
    AcBenchRatios reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
