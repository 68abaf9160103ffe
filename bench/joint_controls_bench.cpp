// The joint update of a 60-joint model with the character's joint controls,
// against the bare update of the same model in the same run:
// - BM_JointControls: the model's move (motion, joints and their constraint
//   chains) with a 3-joint neck following a point, a 3-child waist control
//   (two turns and an offset), a slope control, 4 twist entries run after
//   the joints and switch parts with a sequence set, each stepped as its
//   owner does every frame.
// - BM_BareJoints: the same model's move with no control attached.
// Goal: the controls add at most 25% (ratio at most 1.25).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/JointTreeScene.h"
#include "bench/SameRunReporter.h"
#include "prog/game/chara/cJointEx.h"
#include "prog/game/chara/cNeckControl.h"
#include "prog/game/chara/cSwitchParts.h"
#include "prog/game/chara/uCnsSlopeControl.h"
#include "prog/game/chara/uCnsWaistControl.h"

namespace {

constexpr u32 kCtlJoints = 60;

struct CtlRig {
    explicit CtlRig(bool controls) {
        model = benchJointTreeModel(kCtlJoints);
        motion = benchTurningMotion(kCtlJoints, motionBytes);
        unit.setModel(model);
        unit.setMotionList(motion, 0);
        unit.setState(cUnit::STATE_ACTIVE);
        unit.setMotion(0, 0, 0.0f, 0.0f, 1.0f, 0);
        if (!controls) return;
        withControls = true;

        auto* waistRes = new rCnsWaistControl;
        const KzDTI* kinds[3] = {&uCnsRotate::DTI, &uCnsRotateY::DTI, &uCnsOffset::DTI};
        for (u32 i = 0; i < 3; ++i) {
            WaistControlParam p;
            p.mClassId = kinds[i]->getID();
            p.mJointNo = static_cast<s32>(1 + i);
            p.mRotatePlus = p.mRotateMinus = 0.5f;
            p.mOffsetPlus[1] = p.mOffsetMinus[1] = 2.0f;
            waistRes->addParam(p);
        }
        const cNeckControl::NeckControlInfo infos[3] = {{true, 14, 0.5f, 0.5f, 0.5f, 0.5f, 0.3f},
                                                        {true, 6, 0.3f, 0.3f, 0.3f, 0.3f, 0.5f},
                                                        {true, 4, 0.2f, 0.2f, 0.2f, 0.2f, 1.0f}};
        neck.setup(&unit, infos, 3, KzVector3(0.0f, 0.1f, 0.1f), 0.8f);
        neck.setTurnSpeed(0.05f, 0.001f);
        neck.setSearchAngles(1.0f, 1.0f, 3.0f, 3.0f);
        neck.setTargetPosition(KzVector3(50.0f, 20.0f, 80.0f), -1.0f);
        waist.bindModel(&unit);
        waist.applyResource(waistRes);
        waistRes->release();

        slope.setup(&unit, 0);
        slope.onModelAttached();

        auto* twistRes = new rJointEx;
        for (u32 i = 0; i < 4; ++i) {
            cJointTwist t;
            t.mTwistJointNo = 30 + i;
            t.mSourceJointNo = 14 + i;
            t.mAxis = i % 3;
            t.mRatio = 0.5f;
            twistRes->addTwist(t);
        }
        twist.setModel(&unit);
        twist.setResource(twistRes);
        twistRes->release();

        auto* partsRes = new rSwitchParts;
        const u32 arm[4] = {0xF0, 0, 0, 0};
        partsRes->addParam("Arm", arm);
        parts.setResource(partsRes);
        partsRes->release();
        parts.setModel(&unit);
        parts.pushParts(rSwitchParts::keyOf("Arm"), 1);
        parts.pushSequence(rSwitchParts::keyOf("Arm"));
        unit.getMotion(0)->mSequence[1] = 0x81000000u;
    }
    ~CtlRig() {
        for (u32 i = 0; i < unit.getJointNum(); ++i)
            if (unit.mJoint[i].mpConstraint == &neck) unit.mJoint[i].mpConstraint = nullptr;
        waist.setResource(nullptr);
        slope.onModelDetached();
        twist.setResource(nullptr);
        parts.setResource(nullptr);
        unit.setMotionList(nullptr, 0);
        unit.setModel(nullptr);
        motion->release();
        model->release();
    }
    void frame() {
        if (withControls) {
            neck.update(1.0f / 30.0f);
            waist.setRotateX(0.3f);
            waist.move();
            parts.update();
        }
        unit.move();
        if (withControls) twist.update();
    }

    rModel* model = nullptr;
    lmttest::Bytes motionBytes;
    rMotionList* motion = nullptr;
    uModel unit;
    bool withControls = false;
    cNeckControl neck;
    uCnsWaistControl waist;
    uCnsSlopeControl slope;
    cJointEx twist;
    cSwitchParts parts;
};

void BM_JointControls(benchmark::State& state) {
    CtlRig rig(true);
    for (auto _ : state) {
        rig.frame();
        benchmark::DoNotOptimize(rig.unit.mJoint[kCtlJoints - 1].mWmat.m[3][0]);
    }
}

void BM_BareJoints(benchmark::State& state) {
    CtlRig rig(false);
    for (auto _ : state) {
        rig.frame();
        benchmark::DoNotOptimize(rig.unit.mJoint[kCtlJoints - 1].mWmat.m[3][0]);
    }
}

class CtlRatios : public SameRunReporter {
    void printRatios() override {
        const double ours = medianRealTime("BM_JointControls/repeats:5/real_time");
        const double bare = medianRealTime("BM_BareJoints/repeats:5/real_time");
        printAtMost("BM_JointControls / BM_BareJoints (60 joints)", ours > 0 && bare > 0 ? ours / bare : -1.0, 1.25);
        printReported("the same in CPU time",
                      cpuRatio("BM_JointControls/repeats:5/real_time", "BM_BareJoints/repeats:5/real_time"));
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RegisterBenchmark("BM_JointControls", BM_JointControls)->UseRealTime()->Repetitions(5);
    benchmark::RegisterBenchmark("BM_BareJoints", BM_BareJoints)->UseRealTime()->Repetitions(5);
    CtlRatios reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
