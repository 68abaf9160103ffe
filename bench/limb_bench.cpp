// Limb solves, each against a textbook two-bone solver written with glm in
// the same run, over 64 targets around a limb (root A, middle B, end C)
// that hangs under six ancestors:
// - BM_TwoBoneSolve: the joint-solver pass's two-bone limb (type 23): the
//   ancestor walk, the target from the end's values, the bend frame and its
//   inverse, the law of cosines and the three local rotations and
//   translations written back. Goal: at most 1.0 of BM_GlmTwoBone.
// - BM_IKThreeJoint: the IK constraint's whole solve of a three-joint chain
//   (chain preparation from the joints' local values, the chain and target
//   frames, the two-bone solver, the new world and local matrices and the
//   root's write). Goal: at most 1.0 of BM_GlmTwoBone.
// BM_GlmTwoBone walks the same ancestors with glm matrices, solves the
// triangle with angle-axis turns of the bone direction and writes the three
// local quaternions and translations. The run ends with the ratios.
#include <benchmark/benchmark.h>

#include <cmath>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <vector>

#include "bench/SameRunReporter.h"
#include "engine/constraint/uCnsIK.h"
#include "engine/core/KzStream.h"
#include "engine/model/uModel.h"
#include "tests/engine/model/ModFileWriter.h"

namespace {

constexpr u32 kLimbTargets = 64;
constexpr u8 kLimbRoot = 6;

rModel* limbModel() {
    modtest::Model m;
    const float limb[3][3] = {{0.1f, 0, 0}, {0, -0.5f, 0}, {0, -0.5f, 0}};
    for (u32 i = 0; i < 9; ++i) {
        modtest::Joint j;
        j.no = static_cast<uint8_t>(i);
        j.parent = i == 0 ? 255 : static_cast<uint8_t>(i - 1);
        if (i < kLimbRoot) {
            j.offset[1] = 0.2f;
        } else {
            for (int k = 0; k < 3; ++k) j.offset[k] = limb[i - kLimbRoot][k];
        }
        m.joints.push_back(j);
        m.jointMap[i] = static_cast<uint8_t>(i);
    }
    std::vector<uint8_t> bytes = modtest::write(m);
    KzMemoryStream in(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    auto* model = new rModel;
    if (!model->load(&in)) {
        model->release();
        return nullptr;
    }
    return model;
}

// The limb's joint values: small turns on the ancestors, the root's animated
// turn, and targets for the end in the model's space.
struct LimbPose {
    KzVector3 quat[9];
    KzVector3 trans[9];
    std::vector<KzVector3> targets;
    LimbPose() {
        for (u32 i = 0; i < 9; ++i) {
            const f32 a = 0.05f * static_cast<f32>(i);
            quat[i] = KzVector3(std::sin(a * 0.5f), 0.0f, 0.0f, std::cos(a * 0.5f));
            trans[i] = i < kLimbRoot ? KzVector3(0, 0.2f, 0, 0) : KzVector3(0, -0.5f, 0, 0);
        }
        quat[kLimbRoot] = KzVector3(0, std::sin(0.2f), 0, std::cos(0.2f));
        trans[kLimbRoot] = KzVector3(0.1f, 0, 0, 0);
        for (u32 t = 0; t < kLimbTargets; ++t) {
            const f32 a = 0.1f * static_cast<f32>(t);
            targets.push_back(KzVector3(0.1f + 0.2f * std::cos(a), 0.6f + 0.3f * std::sin(a), 0.2f, 0));
        }
    }
};

const LimbPose& limbPose() {
    static const LimbPose pose;
    return pose;
}

struct LimbUnit {
    LimbUnit() : model(limbModel()) {
        unit.setModel(model);
        unit.setState(cUnit::STATE_ACTIVE);
        reset();
    }
    ~LimbUnit() {
        unit.setModel(nullptr);
        if (model) model->release();
    }
    void reset() {
        const LimbPose& p = limbPose();
        for (u32 i = 0; i < 9; ++i) unit.mJoint[i].mQuat = p.quat[i], unit.mJoint[i].mTrans = p.trans[i];
    }
    rModel* model;
    uModel unit;
};

void BM_TwoBoneSolve(benchmark::State& state) {
    LimbUnit limb;
    const LimbPose& pose = limbPose();
    const KzMatrix base = KzMatrix::identity();
    uModel::Joint& a = limb.unit.mJoint[kLimbRoot];
    uModel::Joint& c = limb.unit.mJoint[kLimbRoot + 2];
    for (auto _ : state) {
        for (const KzVector3& t : pose.targets) {
            a.mQuat = pose.quat[kLimbRoot];
            c.mQuat = pose.quat[kLimbRoot + 2];
            c.mTrans = t;
            limb.unit.solveTwoBoneIK(base, kLimbRoot, 23);
            benchmark::DoNotOptimize(c.mTrans);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kLimbTargets);
}

void BM_IKThreeJoint(benchmark::State& state) {
    LimbUnit limb;
    const LimbPose& pose = limbPose();
    uCnsIK ik;
    ik.setModel(&limb.unit);
    for (u32 i = 0; i < uCnsIK::JOINT_MAX; ++i) ik.mJointInfo[i].setJointNo(i < 3 ? kLimbRoot + static_cast<s32>(i) : -1);
    ik.mUseScale = false;
    ik.mManipulateEffectorPos = ik.mManipulateUpVector = true;
    ik.mUpVectorPos = KzVector3(0.1f, 0.6f, 2.0f, 0);
    limb.unit.updateWorldMatrix();
    uModel::Joint& a = limb.unit.mJoint[kLimbRoot];
    const KzMatrix rootWorld = a.mWmat;
    for (auto _ : state) {
        for (const KzVector3& t : pose.targets) {
            a.mWmat = rootWorld;
            ik.mEffectorPos = t;
            ik.solve(&a, &limb.unit);
            benchmark::DoNotOptimize(a.mWmat);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kLimbTargets);
    ik.setModel(nullptr);
}

// Column vectors in glm: a joint's local matrix is T * R.
glm::mat4 glmLocal(const KzVector3& q, const KzVector3& t) {
    glm::mat4 m = glm::mat4_cast(glm::quat(q.w, q.x, q.y, q.z));
    m[3] = glm::vec4(t.x, t.y, t.z, 1.0f);
    return m;
}

struct GlmLimbOut {
    glm::quat rot[3];
    glm::vec3 trans[3];
};

void glmTwoBone(const LimbPose& pose, const glm::vec3 offsets[3], const glm::vec3& target, GlmLimbOut* out) {
    glm::mat4 parent(1.0f);
    for (int j = kLimbRoot - 1; j >= 0; --j) parent = glmLocal(pose.quat[j], pose.trans[j]) * parent;
    const glm::vec3 root = glm::vec3(parent * glm::vec4(offsets[0], 1.0f));
    const glm::mat4 end = glmLocal(pose.quat[kLimbRoot + 2], KzVector3(target.x, target.y, target.z, 0));
    const glm::vec3 goal = glm::vec3(end[3]);
    const glm::vec3 u(0, 0, 1), v = -glm::normalize(offsets[1]);
    const glm::vec3 s = glm::cross(v, u), t = glm::cross(s, v);
    const glm::mat3 k = glm::inverse(glm::mat3(s, v, t));
    const glm::vec3 h = glm::mat3(parent * glmLocal(pose.quat[kLimbRoot], pose.trans[kLimbRoot])) * s;
    const glm::vec3 d = root - goal;
    const float dist = glm::length(d), l1 = glm::length(offsets[1]), l2 = glm::length(offsets[2]);
    float alpha = 0.0f, beta = 0.0f;
    if (l1 + l2 > dist) {
        alpha = -std::acos(glm::clamp((l1 * l1 - l2 * l2 + dist * dist) / (2 * l1 * dist), -1.0f, 1.0f));
        beta = 3.1415927f - std::acos(glm::clamp((l1 * l1 - dist * dist + l2 * l2) / (2 * l1 * l2), -1.0f, 1.0f));
    }
    const glm::vec3 a = glm::normalize(glm::cross(d, glm::normalize(glm::cross(h, d))));
    const glm::vec3 dn = glm::normalize(d);
    const glm::vec3 va = glm::angleAxis(alpha, a) * dn, vb = glm::angleAxis(alpha + beta, a) * dn;
    const glm::vec3 pb = root - va * l1;
    glm::mat4 wa(glm::mat3(a, va, glm::cross(a, va)) * k), wb(glm::mat3(a, vb, glm::cross(a, vb)) * k);
    wa[3] = glm::vec4(root, 1.0f);
    wb[3] = glm::vec4(pb, 1.0f);
    const glm::mat4 la = glm::inverse(parent) * wa, lb = glm::inverse(wa) * wb, lc = glm::inverse(wb) * end;
    const glm::mat4* locals[3] = {&la, &lb, &lc};
    for (int i = 0; i < 3; ++i) {
        out->rot[i] = glm::quat_cast(glm::mat3(*locals[i]));
        out->trans[i] = glm::vec3((*locals[i])[3]);
    }
}

void BM_GlmTwoBone(benchmark::State& state) {
    const LimbPose& pose = limbPose();
    const glm::vec3 offsets[3] = {{0.1f, 0, 0}, {0, -0.5f, 0}, {0, -0.5f, 0}};
    GlmLimbOut out;
    for (auto _ : state) {
        for (const KzVector3& t : pose.targets) {
            glmTwoBone(pose, offsets, glm::vec3(t.x, t.y, t.z), &out);
            benchmark::DoNotOptimize(out);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kLimbTargets);
}

class LimbRatios : public SameRunReporter {
    void printRatios() override {
        // CPU time: one thread each, and a shared machine blurs wall time.
        printAtMost("two-bone limb / glm two-bone",
                    cpuRatio("BM_TwoBoneSolve/real_time", "BM_GlmTwoBone/real_time"), 1.0);
        printAtMost("IK three-joint solve / glm two-bone",
                    cpuRatio("BM_IKThreeJoint/real_time", "BM_GlmTwoBone/real_time"), 1.0);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RegisterBenchmark("BM_TwoBoneSolve", BM_TwoBoneSolve)->UseRealTime();
    benchmark::RegisterBenchmark("BM_IKThreeJoint", BM_IKThreeJoint)->UseRealTime();
    benchmark::RegisterBenchmark("BM_GlmTwoBone", BM_GlmTwoBone)->UseRealTime();
    LimbRatios reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
