// One frame of two players and six NPC characters on a 60-joint model,
// against "Character base"'s frame of the same count in the same run:
// - BM_PlayerFrame: two playable characters (one on the pad, one the AI
//   partner) and six NPCs take ten hits of two attacks each, then run the
//   first unit pass (network sync, the think-and-state step with input
//   sampling, both state machines, glides and turns, the model's motion and
//   the post-move duties) and the third (the model's final move and the move
//   body with the eye point and turn step).
// - BM_CharaFrame: eight plain characters doing the character base's frame
//   (a state request, the same hits, the three unit passes).
// Goals: a player frame costs at most twice the base frame (ratio at most
// 2.0), and a frame of the eight stays under 2 ms.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/JointTreeScene.h"
#include "bench/SameRunReporter.h"
#include "prog/game/chara/cCharaStateManager.h"
#include "prog/game/chara/cHitInfoPool.h"
#include "prog/game/chara/player/sPlayer.h"
#include "prog/game/chara/player/uPlInstances.h"
#include "prog/game/chara/player/uPlayer.h"
#include "prog/game/chara/sCharaBase.h"
#include "prog/game/chara/uCharaBase.h"
#include "prog/game/unit/sGameUnit.h"

namespace {

constexpr u32 kFrameCharas = 8;
constexpr u32 kFrameJoints = 60;
constexpr u32 kFrameHits = 10;

class uPlayerBenchChara : public uCharaBase {
    KZ_DTI_DECLARE(uPlayerBenchChara)
};
KZ_DTI_DEFINE_NAMED(uPlayerBenchChara, "uPlayerBenchChara", uCharaBase, 0x80030FF2u, 0, true);

class cPlayerBenchState : public cCharaStateBase {
    KZ_DTI_DECLARE(cPlayerBenchState)
public:
    void move(uCharaBase* owner) override { owner->addMove(KzVector3{0.5f, 0.0f, 0.25f, 0.0f}); }
};
KZ_DTI_DEFINE_NAMED(cPlayerBenchState, "cPlayerBenchState", cCharaStateBase, 0, 0, true);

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
    T* add(T* u = nullptr) {
        if (!u) u = new T;
        u->setModel(model);
        u->setMotionList(motion, 0);
        u->setMotion(0, 0, 0.0f, 0.0f, 1.0f, 0);
        u->mPos = KzVector3{static_cast<f32>(units.size()) * 100.0f, 0.0f, 0.0f, 0.0f};
        units.emplace_back(u);
        return u;
    }
    sGameUnit gameUnits;
    sCharaBase charas;
    sPlayer players;
    lmttest::Bytes motionBytes;
    rModel* model;
    rMotionList* motion;
    std::vector<std::unique_ptr<uModel>> units;
};

void BM_CharaFrame(benchmark::State& state) {
    FrameScene scene;
    std::vector<uPlayerBenchChara*> charas;
    KzDTI* table[2] = {&cPlayerBenchState::DTI, &cPlayerBenchState::DTI};
    for (u32 i = 0; i < kFrameCharas; ++i) {
        uPlayerBenchChara* c = scene.add<uPlayerBenchChara>();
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
    uPlayerBenchChara attacker;
    cFightHitInfo hits[kFrameHits];
    for (u32 h = 0; h < kFrameHits; ++h) {
        hits[h].mpAttacker = &attacker;
        hits[h].mpSource = &attacker;
        hits[h].mAttackKey = h % 2;
        hits[h].setDamage(1.0f);
    }
    s32 next = 1;
    for (auto _ : state) {
        for (uPlayerBenchChara* c : charas) {
            c->getStateManager()->requestState(next);
            for (const cFightHitInfo& h : hits) c->onHit(&h);
        }
        next ^= 1;
        for (uPlayerBenchChara* c : charas) c->move();
        for (uPlayerBenchChara* c : charas) c->lateMove();
        for (uPlayerBenchChara* c : charas) c->finalMove();
        benchmark::DoNotOptimize(charas[kFrameCharas - 1]->mJoint[kFrameJoints - 1].mWmat.m[3][0]);
    }
    state.SetItemsProcessed(state.iterations() * kFrameCharas);
}

void BM_PlayerFrame(benchmark::State& state) {
    FrameScene scene;
    std::vector<uNpc*> charas;
    // Two playable characters (pad and AI partner), six NPCs.
    const u32 ids[kFrameCharas] = {0x80011000u, 0x80011010u, 0x80021000u, 0x80021010u,
                                   0x80021020u, 0x80021030u, 0x80021040u, 0x80021050u};
    for (u32 i = 0; i < kFrameCharas; ++i) {
        uNpc* c = createCharaById(ids[i]);
        if (!c) c = new uNpc;
        scene.add<uNpc>(c);
        c->mSerialID = i;
        c->setThinkMode(i == 0 ? uCharaBase::THINK_PAD : uCharaBase::THINK_AI);
        c->setup();
        c->enableMove();
        c->flag |= uCharaBase::FLAG_ACTIVE;
        c->mDeltaTime = 1.0f;
        charas.push_back(c);
    }
    uPlayerBenchChara attacker;
    cFightHitInfo hits[kFrameHits];
    for (u32 h = 0; h < kFrameHits; ++h) {
        hits[h].mpAttacker = &attacker;
        hits[h].mpSource = &attacker;
        hits[h].mAttackKey = h % 2;
        hits[h].setDamage(1.0f);
    }
    u32 frame = 0;
    for (auto _ : state) {
        for (uNpc* c : charas) {
            for (const cFightHitInfo& h : hits) c->onHit(&h);
            // A glide and a turn every second, so the turn step always works.
            if (frame % 30 == 0) {
                c->requestTurn(c->mPos + KzVector3(10.0f, 0.0f, 5.0f, 0.0f), c->getAngle().y + 0.5f, 0.1f, 1.0f);
                c->mPlayerFlag |= 0x8000000u;
            }
        }
        ++frame;
        for (uNpc* c : charas) c->move();
        for (uNpc* c : charas) c->lateMove();
        for (uNpc* c : charas) c->finalMove();
        benchmark::DoNotOptimize(charas[kFrameCharas - 1]->mJoint[kFrameJoints - 1].mWmat.m[3][0]);
    }
    state.SetItemsProcessed(state.iterations() * kFrameCharas);
}

class PlayerFrameRatios : public SameRunReporter {
    void printRatios() override {
        // Medians over the repetitions: a shared machine's bursts hit single runs.
        const double player = medianRealTime("BM_PlayerFrame/repeats:5/real_time");
        const double chara = medianRealTime("BM_CharaFrame/repeats:5/real_time");
        printAtMost("BM_PlayerFrame / BM_CharaFrame (8 characters)", player > 0 && chara > 0 ? player / chara : -1.0,
                    2.0);
        printReported("the same in CPU time",
                      cpuRatio("BM_PlayerFrame/repeats:5/real_time", "BM_CharaFrame/repeats:5/real_time"));
        printAtMost("BM_PlayerFrame, ms a frame", player > 0 ? player / 1e6 : -1.0, 2.0);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RegisterBenchmark("BM_PlayerFrame", BM_PlayerFrame)->UseRealTime()->Repetitions(5);
    benchmark::RegisterBenchmark("BM_CharaFrame", BM_CharaFrame)->UseRealTime()->Repetitions(5);
    PlayerFrameRatios reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
