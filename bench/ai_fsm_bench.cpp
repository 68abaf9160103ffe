// State machines against the same machines written by hand, in the same run:
//  - 1,000 machines of 3 levels (8 nodes per cluster; every node links to
//    the next over a 3-node condition on a reflected s32, f32 or bool field
//    of its owner), one update each per frame, against the same machines as
//    switch statements calling the same actions and reading the fields
//    directly (goal: ours/hand-written <= 3 per frame);
//  - select of a 7-node condition tree against the same expression in C++
//    (reported).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/SameRunReporter.h"
#include "engine/ai/cAIConditionTree.h"
#include "engine/ai/cAIFSM.h"
#include "engine/ai/cAISvUserProcess.h"
#include "engine/ai/rAIConditionTree.h"
#include "engine/ai/rAIFSM.h"
#include "engine/ai/sAI.h"

namespace {

constexpr u32 kMachines = 1000;
constexpr u32 kNodes = 8;
constexpr u32 kLevels = 3;

class cBenchFsmActor : public KzObject {
    KZ_DTI_DECLARE(cBenchFsmActor)
public:
    void createProperty(KzPropertyList* list) override {
        KzObject::createProperty(list);
        list->add(KzProperty::field("mPhase", 0, this, &mPhase));
        list->add(KzProperty::field("mHeat", 0, this, &mHeat));
        list->add(KzProperty::field("mFlag", 0, this, &mFlag));
    }
    // The actions: entering and leaving count, each state step moves the
    // fields the conditions read.
    s32 enter(KzObject*, KzObject*) {
        ++mEntries;
        return 0;
    }
    s32 tick(KzObject*, KzObject*) {
        ++mTicks;
        mPhase = static_cast<s32>((mTicks >> 2) & 7);
        mHeat = static_cast<f32>(mTicks & 15) * 0.5f;
        mFlag = (mTicks & 3) == 0;
        return 0;
    }
    s32 leave(KzObject*, KzObject*) {
        ++mExits;
        return 0;
    }
    s32 mPhase = 0;
    f32 mHeat = 0.0f;
    bool mFlag = false;
    u32 mTicks = 0;
    u32 mEntries = 0;
    u32 mExits = 0;
};

}  // namespace

KZ_DTI_DEFINE(cBenchFsmActor, KzObject, 0, 0);

namespace {

using BenchCT = rAIConditionTree;

// Condition of level L, node i: level 0 mPhase == i + 1 (mod 8), level 1
// mHeat > i, level 2 mFlag == true.
rAIConditionTreeNode* benchCondition(u32 level, u32 node) {
    auto* op = new BenchCT::OperationNode;
    op->setChildCount(2);
    auto* var = new BenchCT::VariableNode;
    op->setChild(var, 0);
    if (level == 0) {
        op->mOperator = 3;
        var->mVariable.mPropertyName = "mPhase";
        auto* c = new BenchCT::ConstS32Node;
        c->mValue = static_cast<s32>((node + 1) & 7);
        op->setChild(c, 1);
    } else if (level == 1) {
        op->mOperator = 7;
        var->mVariable.mPropertyName = "mHeat";
        auto* c = new BenchCT::ConstF32Node;
        c->mValue = static_cast<f32>(node);
        op->setChild(c, 1);
    } else {
        op->mOperator = 3;
        var->mVariable.mPropertyName = "mFlag";
        op->setChild(new BenchCT::StateNode, 1);
    }
    return op;
}

u32 gBenchUnique = 1;

cAIFSMCluster* benchCluster(u32 level, u32 ownerUnique) {
    auto* cluster = new cAIFSMCluster;
    cluster->mInitialStateId = 0;
    cluster->mOwnerNodeUniqueId = ownerUnique;
    cluster->setNodeCount(kNodes);
    for (u32 i = 0; i < kNodes; ++i) {
        auto* node = new cAIFSMNode;
        node->mId = i;
        node->mUniqueId = gBenchUnique++;
        node->setLinkCount(1);
        auto* link = new cAIFSMLink;
        link->mDestinationNodeId = (i + 1) % kNodes;
        link->mExistCondition = true;
        link->mConditionId = level * kNodes + i;
        node->setLink(link, 0);
        node->setProcessCount(1);
        node->setProcess(new cAIFSMNodeProcess("BenchAct"), 0);
        if (level + 1 < kLevels) node->mpSubCluster = benchCluster(level + 1, node->mUniqueId);
        cluster->setNode(node, i);
    }
    return cluster;
}

rAIFSM* benchMachine() {
    auto* conditions = new rAIConditionTree;
    conditions->setTreeCount(kLevels * kNodes);
    for (u32 l = 0; l < kLevels; ++l) {
        for (u32 i = 0; i < kNodes; ++i) {
            auto* info = new BenchCT::TreeInfo;
            info->mName.mId = l * kNodes + i;
            info->mpRootNode = benchCondition(l, i);
            conditions->setTree(info, l * kNodes + i);
        }
    }
    auto* machine = new rAIFSM;
    machine->mpRootCluster = benchCluster(0, 0);
    machine->mpConditionTree = conditions;
    machine->bindProcesses();
    return machine;
}

sAI& benchFsmAI() {
    static sAI* ai = [] {
        auto* made = new sAI;
        auto* service = static_cast<cAISvUserProcess*>(made->findService(&cAISvUserProcess::DTI, nullptr));
        service->addContainer(new cAIFSMProcessContainer(
            "BenchAct", &cBenchFsmActor::DTI, cAIUserProcessCallback::member<cBenchFsmActor, &cBenchFsmActor::enter>(),
            cAIUserProcessCallback::member<cBenchFsmActor, &cBenchFsmActor::tick>(),
            cAIUserProcessCallback::member<cBenchFsmActor, &cBenchFsmActor::leave>(), nullptr));
        return made;
    }();
    return *ai;
}

void BM_FsmMachines(benchmark::State& state) {
    benchFsmAI();
    rAIFSM* machine = benchMachine();
    std::vector<cBenchFsmActor> actors(kMachines);
    std::vector<cAIFSM> machines(kMachines);
    for (u32 m = 0; m < kMachines; ++m) machines[m].setup(&actors[m], machine, 0, 0);
    for (auto _ : state) {
        for (cAIFSM& fsm : machines) fsm.update();
    }
    benchmark::DoNotOptimize(actors[0].mExits);
    state.counters["exits/machine"] = static_cast<double>(actors[0].mExits) / static_cast<double>(state.iterations());
    for (cAIFSM& fsm : machines) fsm.clear();
    machine->release();
}

// The same machine by hand: per level the current node, the chosen next
// node, whether its entry is pending and whether its first test is skipped.
struct BenchHandMachine {
    u8 node[kLevels] = {};
    u8 next[kLevels] = {};
    bool changed[kLevels] = {};
    bool entry[kLevels] = {true, true, true};
    bool skipFirst[kLevels] = {true, true, true};
    bool restart = true;

    bool condition(const cBenchFsmActor& a, u32 level, u32 i) const {
        switch (level) {
        case 0: return a.mPhase == static_cast<s32>((i + 1) & 7);
        case 1: return a.mHeat > static_cast<f32>(i);
        default: return a.mFlag;
        }
    }

    void update(cBenchFsmActor& a) {
        for (u32 level = 0; level < kLevels; ++level) {
            if (changed[level] || entry[level] || restart) {
                if (changed[level]) {
                    for (u32 l = level; l < kLevels; ++l) a.leave(nullptr, nullptr);
                    node[level] = next[level];
                    for (u32 l = level + 1; l < kLevels; ++l) {
                        node[l] = 0;
                        entry[l] = true;
                        skipFirst[l] = true;
                        changed[l] = false;
                    }
                }
                a.enter(nullptr, nullptr);
                entry[level] = false;
            }
            changed[level] = false;
            a.tick(nullptr, nullptr);
            const bool holds = condition(a, level, node[level]);
            if (!skipFirst[level] && holds) {
                next[level] = static_cast<u8>((node[level] + 1) % kNodes);
                changed[level] = true;
            }
            skipFirst[level] = false;
        }
        restart = false;
    }
};

void BM_HandMachines(benchmark::State& state) {
    std::vector<cBenchFsmActor> actors(kMachines);
    std::vector<BenchHandMachine> machines(kMachines);
    for (auto _ : state) {
        for (u32 m = 0; m < kMachines; ++m) machines[m].update(actors[m]);
    }
    benchmark::DoNotOptimize(actors[0].mExits);
    state.counters["exits/machine"] = static_cast<double>(actors[0].mExits) / static_cast<double>(state.iterations());
}

// (mPhase == 3) && (mHeat < 4.0): seven nodes.
rAIConditionTree* benchSevenNodes() {
    auto* tree = new rAIConditionTree;
    tree->setTreeCount(1);
    auto* info = new BenchCT::TreeInfo;
    info->mName.mId = 1;
    auto* both = new BenchCT::OperationNode;
    both->mOperator = 16;
    both->setChildCount(2);
    auto* equal = new BenchCT::OperationNode;
    equal->mOperator = 3;
    equal->setChildCount(2);
    auto* phase = new BenchCT::VariableNode;
    phase->mVariable.mPropertyName = "mPhase";
    auto* three = new BenchCT::ConstS32Node;
    three->mValue = 3;
    equal->setChild(phase, 0);
    equal->setChild(three, 1);
    auto* less = new BenchCT::OperationNode;
    less->mOperator = 5;
    less->setChildCount(2);
    auto* heat = new BenchCT::VariableNode;
    heat->mVariable.mPropertyName = "mHeat";
    auto* four = new BenchCT::ConstF32Node;
    four->mValue = 4.0f;
    less->setChild(heat, 0);
    less->setChild(four, 1);
    // A state and a state: the and of two truths.
    both->setChild(equal, 0);
    both->setChild(less, 1);
    info->mpRootNode = both;
    tree->setTree(info, 0);
    return tree;
}

void BM_TreeSelect(benchmark::State& state) {
    rAIConditionTree* resource = benchSevenNodes();
    cBenchFsmActor actor;
    cAIConditionTree tree;
    tree.bind(resource);
    tree.setOwner(&actor);
    u32 holds = 0;
    for (auto _ : state) {
        actor.tick(nullptr, nullptr);
        holds += tree.select(1) && tree.resultIsTrue() ? 1 : 0;
    }
    benchmark::DoNotOptimize(holds);
    resource->release();
}

void BM_TreeInCpp(benchmark::State& state) {
    cBenchFsmActor actor;
    cBenchFsmActor* volatile view = &actor;
    u32 holds = 0;
    for (auto _ : state) {
        actor.tick(nullptr, nullptr);
        const cBenchFsmActor* a = view;
        holds += (a->mPhase == 3) && (a->mHeat < 4.0f) ? 1 : 0;
    }
    benchmark::DoNotOptimize(holds);
}

class FsmRatios : public SameRunReporter {
    void printRatios() override {
        printAtMost("machines / hand-written", ratio("BM_FsmMachines", "BM_HandMachines"), 3.0);
        printReported("7-node select / C++", ratio("BM_TreeSelect", "BM_TreeInCpp"));
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RegisterBenchmark("BM_FsmMachines", BM_FsmMachines);
    benchmark::RegisterBenchmark("BM_HandMachines", BM_HandMachines);
    benchmark::RegisterBenchmark("BM_TreeSelect", BM_TreeSelect);
    benchmark::RegisterBenchmark("BM_TreeInCpp", BM_TreeInCpp);
    FsmRatios reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
