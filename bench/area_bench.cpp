// The game's area system against plain code doing the same work in the same
// run:
//  - sGameArea::move with 8 stacked flow areas while a jump waits on dying
//    units (64 move lines, 20,000 units, the last 1 % in walk order dying),
//    against a loop over the same units' flag words held in a std::vector
//    (goal: ours/loop <= 1.5);
//  - KzDTI::findById over every area class against a std::unordered_map of
//    the same ids (goal: <= 1.2).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/SameRunReporter.h"
#include "engine/unit/cUnit.h"
#include "engine/unit/sUnit.h"
#include "prog/game/area/game_flow/cFlowManageArea.h"
#include "prog/game/area/sGameArea.h"

namespace {

constexpr u32 kBenchUnits = 20000;
constexpr u32 kBenchLines = 64;
constexpr u32 kBenchDying = kBenchUnits / 100;

// Eight flow areas, each the parent of the next.
template <int N>
class aBenchFlow : public cFlowManageArea {
    KZ_DTI_DECLARE(aBenchFlow)
public:
    KzDTI* getParentArea() override {
        if constexpr (N == 0) {
            return &cArea::DTI;
        } else {
            return &aBenchFlow<N - 1>::DTI;
        }
    }
};

}  // namespace

#define AREA_BENCH_CLASS(N, PARENT)                                                                           \
    template <>                                                                                               \
    KzDTIClass<aBenchFlow<N>> aBenchFlow<N>::DTI("aBenchFlow" #N, &PARENT::DTI,                               \
                                                static_cast<u32>(sizeof(aBenchFlow<N>)), 0, KzDTI::FLAG_HIDDEN, true);
AREA_BENCH_CLASS(0, cFlowManageArea)
AREA_BENCH_CLASS(1, cFlowManageArea)
AREA_BENCH_CLASS(2, cFlowManageArea)
AREA_BENCH_CLASS(3, cFlowManageArea)
AREA_BENCH_CLASS(4, cFlowManageArea)
AREA_BENCH_CLASS(5, cFlowManageArea)
AREA_BENCH_CLASS(6, cFlowManageArea)
AREA_BENCH_CLASS(7, cFlowManageArea)
#undef AREA_BENCH_CLASS

namespace {

// The unit system with its units, the area system with the eight areas
// started and a jump waiting on the dying units.
struct AreaBenchWorld {
    AreaBenchWorld() : units(kBenchLines, 64) {
        for (u32 i = 0; i < kBenchUnits; ++i) {
            auto* unit = new cUnit;
            unit->setState(cUnit::STATE_ACTIVE);
            units.addUnit(i % kBenchLines, unit, 0);
        }
        // The walk goes line by line: the last units of the walk die.
        u32 index = 0;
        for (u32 n = 0; n < kBenchLines; ++n) {
            for (cUnit* unit = units.getLine(n)->mpHead; unit; unit = unit->mpNext) {
                if (index++ >= kBenchUnits - kBenchDying) unit->setState(cUnit::STATE_DYING);
                walk.push_back(unit);
            }
        }
        areas.requestJump(&aBenchFlow<7>::DTI);
        for (int i = 0; i < 4; ++i) areas.move();
        areas.setWaitDying();
        areas.requestJump(&aBenchFlow<0>::DTI);
    }
    sUnit units;
    sGameArea areas;
    std::vector<const cUnit*> walk;
};

AreaBenchWorld& areaBenchWorld() {
    static AreaBenchWorld* world = new AreaBenchWorld;
    return *world;
}

void BM_GameAreaMoveWaiting(benchmark::State& state) {
    AreaBenchWorld& world = areaBenchWorld();
    if (world.areas.getAreaNum() != 8) state.SkipWithError("the eight areas are not stacked");
    for (auto _ : state) {
        world.areas.move();
        benchmark::DoNotOptimize(world.areas.getCurrentArea());
    }
    if (world.areas.getCurrentArea()->getDTI() != &aBenchFlow<7>::DTI) state.SkipWithError("the jump was not held");
}

void BM_PlainFlagLoop(benchmark::State& state) {
    AreaBenchWorld& world = areaBenchWorld();
    for (auto _ : state) {
        bool found = false;
        for (const cUnit* unit : world.walk) {
            const u32 life = unit->getFlags() & cUnit::FLAG_STATE_MASK;
            if ((life == cUnit::STATE_KILL || life == cUnit::STATE_DYING) && !(unit->getFlags() & cUnit::FLAG_FIX)) {
                found = true;
                break;
            }
        }
        benchmark::DoNotOptimize(found);
    }
}

// Every area class below cArea.
std::vector<u32> areaClassIds() {
    std::vector<u32> ids;
    std::vector<KzDTI*> open{cArea::DTI.getChild()};
    while (!open.empty()) {
        KzDTI* dti = open.back();
        open.pop_back();
        for (; dti; dti = dti->getNext()) {
            ids.push_back(dti->getID());
            if (dti->getChild()) open.push_back(dti->getChild());
        }
    }
    return ids;
}

void BM_FindById(benchmark::State& state) {
    const std::vector<u32> ids = areaClassIds();
    for (auto _ : state)
        for (u32 id : ids) benchmark::DoNotOptimize(KzDTI::findById(id));
    state.SetItemsProcessed(state.iterations() * static_cast<s64>(ids.size()));
}

void BM_UnorderedMap(benchmark::State& state) {
    const std::vector<u32> ids = areaClassIds();
    std::unordered_map<u32, KzDTI*> map;
    for (u32 id : ids) map[id] = KzDTI::findById(id);
    for (auto _ : state)
        for (u32 id : ids) benchmark::DoNotOptimize(map.find(id)->second);
    state.SetItemsProcessed(state.iterations() * static_cast<s64>(ids.size()));
}

class AreaRatios : public SameRunReporter {
    void printRatios() override {
        printAtMost("area move waiting / flag loop", ratio("BM_GameAreaMoveWaiting", "BM_PlainFlagLoop"), 1.5);
        printAtMost("findById / unordered_map", ratio("BM_FindById", "BM_UnorderedMap"), 1.2);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RegisterBenchmark("BM_GameAreaMoveWaiting", BM_GameAreaMoveWaiting);
    benchmark::RegisterBenchmark("BM_PlainFlagLoop", BM_PlainFlagLoop);
    benchmark::RegisterBenchmark("BM_FindById", BM_FindById);
    benchmark::RegisterBenchmark("BM_UnorderedMap", BM_UnorderedMap);
    AreaRatios reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
