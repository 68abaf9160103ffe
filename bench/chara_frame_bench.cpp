// One frame of 32 characters on a 60-joint model, against the same 32 game
// models doing only their own work in the same run:
// - BM_CharaFrame: every character takes a deferred state request and ten
//   hits of two attacks (grouped by attack key as the damage sender walks
//   them), then runs the three unit passes (move with its state update, the
//   model's motion and applyMove; lateMove; finalMove with moveChara).
// - BM_ModelFrame: the same models' own move and final move.
// Goals: the character layer adds at most 30% (ratio at most 1.30), and a
// frame of the 32 characters stays under 3 ms.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/JointTreeScene.h"
#include "bench/SameRunReporter.h"
#include "prog/game/chara/cCharaStateManager.h"
#include "prog/game/chara/cHitInfoPool.h"
#include "prog/game/chara/sCharaBase.h"
#include "prog/game/chara/uCharaBase.h"

namespace {

constexpr u32 kFrameCharas = 32;
constexpr u32 kFrameJoints = 60;
constexpr u32 kFrameHits = 10;

class uFrameChara : public uCharaBase {
    KZ_DTI_DECLARE(uFrameChara)
};
KZ_DTI_DEFINE_NAMED(uFrameChara, "uFrameChara", uCharaBase, 0x80030FF1u, 0, true);

class cFrameState : public cCharaStateBase {
    KZ_DTI_DECLARE(cFrameState)
public:
    void move(uCharaBase* owner) override { owner->addMove(KzVector3{0.5f, 0.0f, 0.25f, 0.0f}); }
};
KZ_DTI_DEFINE_NAMED(cFrameState, "cFrameState", cCharaStateBase, 0, 0, true);

struct FrameScene {
    FrameScene() : model(benchJointTreeModel(kFrameJoints)), motion(benchTurningMotion(kFrameJoints, motionBytes)) {}
    ~FrameScene() {
        for (auto& u : units) {
            u->setMotionList(nullptr, 0);
            u->setModel(nullptr);
        }
        units.clear();
        if (motion) motion->release();
        if (model) model->release();
    }
    template <class T>
    T* add() {
        auto* u = new T;
        u->setModel(model);
        u->setMotionList(motion, 0);
        u->setMotion(0, 0, 0.0f, 0.0f, 1.0f, 0);
        u->mPos = KzVector3{static_cast<f32>(units.size()) * 100.0f, 0.0f, 0.0f, 0.0f};
        units.emplace_back(u);
        return u;
    }
    sCharaBase charas;
    lmttest::Bytes motionBytes;
    rModel* model;
    rMotionList* motion;
    std::vector<std::unique_ptr<uModel>> units;
};

void BM_CharaFrame(benchmark::State& state) {
    FrameScene scene;
    std::vector<uFrameChara*> charas;
    KzDTI* table[2] = {&cFrameState::DTI, &cFrameState::DTI};
    for (u32 i = 0; i < kFrameCharas; ++i) {
        uFrameChara* c = scene.add<uFrameChara>();
        c->mSerialID = i;
        c->mNetOriginalHostPlayerSerialID = 0;
        c->getHitInfoPool()->allocate(static_cast<s32>(kFrameHits));
        c->getStateManager()->createStates(table, 2);
        c->setMaxVitality(1e9f);
        c->setVitality(1e9f);
        c->setup();
        c->enableMove();
        c->getStateManager()->changeState(0);
        charas.push_back(c);
    }
    uFrameChara attacker;
    cFightHitInfo hits[kFrameHits];
    for (u32 h = 0; h < kFrameHits; ++h) {
        hits[h].mpAttacker = &attacker;
        hits[h].mpSource = &attacker;
        hits[h].mAttackKey = h % 2;
        hits[h].setDamage(1.0f);
    }
    s32 next = 1;
    for (auto _ : state) {
        for (uFrameChara* c : charas) {
            c->getStateManager()->requestState(next);
            for (const cFightHitInfo& h : hits) c->onHit(&h);
            s32 groups = 0;
            for (auto g = c->getHitInfoPool()->beginGroups(true); !g.isEnd(); g.next()) groups += 1 + g.getMergeCount();
            benchmark::DoNotOptimize(groups);
        }
        next ^= 1;
        for (uFrameChara* c : charas) c->move();
        for (uFrameChara* c : charas) c->lateMove();
        for (uFrameChara* c : charas) c->finalMove();
        benchmark::DoNotOptimize(charas[kFrameCharas - 1]->mJoint[kFrameJoints - 1].mWmat.m[3][0]);
    }
    state.SetItemsProcessed(state.iterations() * kFrameCharas);
}

void BM_ModelFrame(benchmark::State& state) {
    FrameScene scene;
    std::vector<uGameModel*> models;
    for (u32 i = 0; i < kFrameCharas; ++i) models.push_back(scene.add<uGameModel>());
    for (auto _ : state) {
        for (uGameModel* m : models) m->move();
        for (uGameModel* m : models) m->finalMove();
        benchmark::DoNotOptimize(models[kFrameCharas - 1]->mJoint[kFrameJoints - 1].mWmat.m[3][0]);
    }
    state.SetItemsProcessed(state.iterations() * kFrameCharas);
}

class FrameRatios : public SameRunReporter {
    void printRatios() override {
        // Medians over the repetitions: a shared machine's bursts hit single runs.
        const double chara = medianRealTime("BM_CharaFrame/repeats:5/real_time");
        const double model = medianRealTime("BM_ModelFrame/repeats:5/real_time");
        printAtMost("BM_CharaFrame / BM_ModelFrame (32 characters)", chara > 0 && model > 0 ? chara / model : -1.0,
                    1.30);
        printReported("the same in CPU time", cpuRatio("BM_CharaFrame/repeats:5/real_time", "BM_ModelFrame/repeats:5/real_time"));
        const double frameNs = chara;
        printAtMost("BM_CharaFrame, ms a frame", frameNs > 0 ? frameNs / 1e6 : -1.0, 3.0);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RegisterBenchmark("BM_CharaFrame", BM_CharaFrame)->UseRealTime()->Repetitions(5);
    benchmark::RegisterBenchmark("BM_ModelFrame", BM_ModelFrame)->UseRealTime()->Repetitions(5);
    FrameRatios reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
