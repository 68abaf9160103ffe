// Skeletal model work per frame, each against a glm reference doing the same
// work in the same run:
// - BM_LocalToModel/<joints>: the joint matrix pass (rotation, scale and
//   translation of every joint composed with its parent's world matrix, in
//   depth order) against a glm hierarchy walk (translate x mat4_cast x scale,
//   times the parent's matrix). Goal: at most 1.0.
// - BM_WritePalette/<joints>: the palette write (inverse bind x world, three
//   columns a joint) against glm's inverse-bind product and transpose.
//   Goal: at most 1.0.
// - BM_BlendLayers/<layers>: evaluating <layers> motion layers of constant
//   rotation and translation tracks into 63 joints (the first writes, the
//   others blend at weight 0.5) against glm::normalize(glm::mix) and
//   glm::mix over the same values. Goal: at most 1.0.
// The run ends with the ratios and their goals.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/SameRunReporter.h"
#include "engine/core/KzStream.h"
#include "engine/model/rMotionList.h"
#include "engine/model/uModel.h"
#include "tests/engine/model/LmtFileWriter.h"
#include "tests/engine/model/ModFileWriter.h"

namespace {

constexpr int kSkelJoints[] = {7, 63, 255};
constexpr int kSkelLayers[] = {1, 2, 4, 8};
constexpr u32 kBlendJoints = 63;

// A tree of n joints: joint i hangs under (i - 1) / 2.
rModel* skelModel(u32 n) {
    modtest::Model m;
    for (u32 i = 0; i < n; ++i) {
        modtest::Joint j;
        j.no = static_cast<uint8_t>(i);
        j.parent = i == 0 ? 255 : static_cast<uint8_t>((i - 1) / 2);
        j.offset[0] = 0.1f * static_cast<float>(i % 3);
        j.offset[1] = 1.0f;
        m.joints.push_back(j);
        m.jointMap[i] = static_cast<uint8_t>(i);
        m.secondMatrices.push_back({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -static_cast<float>(i), 0, 1});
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

struct SkelUnit {
    explicit SkelUnit(u32 n) : model(skelModel(n)) {
        unit.setModel(model);
        for (u32 i = 0; i < unit.mJointNum; ++i) {
            const f32 a = 0.01f * static_cast<f32>(i);
            unit.mJoint[i].mQuat = KzVector3(std::sin(a), 0.0f, 0.0f, std::cos(a));
            unit.mJoint[i].mScale = KzVector3(1.0f, 1.0f + a, 1.0f, 0.0f);
        }
        unit.updateLocalMatrix();
        unit.updateWorldMatrix();
    }
    ~SkelUnit() {
        unit.setModel(nullptr);
        if (model) model->release();
    }
    rModel* model;
    uModel unit;
};

struct RefJoint {
    glm::quat q;
    glm::vec3 s, t;
    int parent;
};

void BM_LocalToModel(benchmark::State& state) {
    SkelUnit skel(static_cast<u32>(state.range(0)));
    for (auto _ : state) {
        skel.unit.updateJointMatrices(skel.unit.getCalcOrder(), skel.unit.mJointNum, 0);
        benchmark::DoNotOptimize(skel.unit.mJoint[skel.unit.mJointNum - 1].mWmat.m[3][0]);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ReferenceHierarchy(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<RefJoint> joints(n);
    for (int i = 0; i < n; ++i) {
        const float a = 0.01f * static_cast<float>(i);
        joints[i] = {glm::quat(std::cos(a), std::sin(a), 0.0f, 0.0f), glm::vec3(1.0f, 1.0f + a, 1.0f),
                     glm::vec3(0.1f * static_cast<float>(i % 3), 1.0f, 0.0f), i == 0 ? -1 : (i - 1) / 2};
    }
    std::vector<glm::mat4> world(n);
    const glm::mat4 root(1.0f);
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) {
            const RefJoint& j = joints[i];
            const glm::mat4 local = glm::scale(glm::translate(glm::mat4(1.0f), j.t) * glm::mat4_cast(j.q), j.s);
            world[i] = (j.parent < 0 ? root : world[j.parent]) * local;
        }
        benchmark::DoNotOptimize(world[n - 1][3][0]);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_WritePalette(benchmark::State& state) {
    SkelUnit skel(static_cast<u32>(state.range(0)));
    std::vector<f32> palette(12 * skel.unit.mJointNum + 12);
    for (auto _ : state) {
        skel.unit.writePalette(palette.data());
        benchmark::DoNotOptimize(palette[12]);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ReferencePalette(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<glm::mat4> inverseBind(n), world(n);
    for (int i = 0; i < n; ++i) {
        inverseBind[i] = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, -static_cast<float>(i), 0.0f));
        world[i] = glm::translate(glm::mat4(1.0f), glm::vec3(0.1f, static_cast<float>(i), 0.0f));
    }
    std::vector<float> palette(12 * n + 12);
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) {
            const glm::mat4 s = world[i] * inverseBind[i];
            // Three rows of the column-major matrix: the row-vector form's columns.
            for (int c = 0; c < 3; ++c)
                for (int r = 0; r < 4; ++r) palette[i * 12 + c * 4 + r] = s[r][c];
        }
        benchmark::DoNotOptimize(palette[12]);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

struct SkelBlend {
    explicit SkelBlend(u32 layers) : skel(kBlendJoints) {
        lmttest::File file;
        lmttest::Motion m;
        m.frames = 2;
        m.loop = 0;
        for (u32 j = 0; j < kBlendJoints; ++j) {
            lmttest::Track r;
            r.codec = 2;
            r.usage = 0;
            r.jointNo = static_cast<uint8_t>(j);
            r.constant[0] = 0.1f, r.constant[3] = 0.995f;
            m.tracks.push_back(r);
            lmttest::Track t = r;
            t.usage = 1;
            t.constant[0] = 1.0f, t.constant[3] = 0.0f;
            m.tracks.push_back(t);
        }
        file.motions.push_back(m);
        bytes = lmttest::write(file);
        KzMemoryStream in(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
        list = new rMotionList;
        list->load(&in);
        uModel& u = skel.unit;
        u.setBlendNum(layers);
        u.setMotionList(list, 0);
        for (u32 l = 0; l < layers; ++l) {
            u.setMotion(l, 0, 0.0f, 0.0f, 0.0f, 0);
            u.getMotion(l)->mBlend = 0.5f;
        }
        u.updateMotion();
    }
    ~SkelBlend() {
        skel.unit.setMotionList(nullptr, 0);
        list->release();
    }
    SkelUnit skel;
    lmttest::Bytes bytes;
    rMotionList* list = nullptr;
};

void BM_BlendLayers(benchmark::State& state) {
    SkelBlend blend(static_cast<u32>(state.range(0)));
    for (auto _ : state) {
        blend.skel.unit.blendJoints();
        benchmark::DoNotOptimize(blend.skel.unit.mJoint[kBlendJoints - 1].mQuat.x);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * kBlendJoints);
}

void BM_ReferenceBlend(benchmark::State& state) {
    const int layers = static_cast<int>(state.range(0));
    std::vector<glm::quat> sampleQ(static_cast<size_t>(layers) * kBlendJoints,
                                   glm::normalize(glm::quat(0.995f, 0.1f, 0.0f, 0.0f)));
    std::vector<glm::vec3> sampleT(static_cast<size_t>(layers) * kBlendJoints, glm::vec3(1.0f, 0.0f, 0.0f));
    std::vector<glm::vec4> q(kBlendJoints);
    std::vector<glm::vec3> t(kBlendJoints);
    for (auto _ : state) {
        for (int l = 0; l < layers; ++l) {
            for (u32 j = 0; j < kBlendJoints; ++j) {
                const glm::quat& sq = sampleQ[l * kBlendJoints + j];
                const glm::vec4 s(sq.x, sq.y, sq.z, sq.w);
                if (l == 0) {
                    q[j] = s;
                    t[j] = sampleT[j];
                } else {
                    const glm::vec4 b = glm::dot(q[j], s) < 0.0f ? -s : s;
                    q[j] = glm::normalize(glm::mix(q[j], b, 0.5f));
                    t[j] = glm::mix(t[j], sampleT[l * kBlendJoints + j], 0.5f);
                }
            }
        }
        benchmark::DoNotOptimize(q[kBlendJoints - 1].x);
    }
    state.SetItemsProcessed(state.iterations() * layers * kBlendJoints);
}

class SkelRatios : public SameRunReporter {
    void printRatios() override {
        auto line = [&](const char* ours, const char* reference, int arg) {
            char a[96], b[96], what[160];
            std::snprintf(a, sizeof(a), "%s/%d/real_time", ours, arg);
            std::snprintf(b, sizeof(b), "%s/%d/real_time", reference, arg);
            std::snprintf(what, sizeof(what), "%s / %s, %d", ours, reference, arg);
            printAtMost(what, ratio(a, b), 1.0);
        };
        for (int n : kSkelJoints) line("BM_LocalToModel", "BM_ReferenceHierarchy", n);
        for (int n : kSkelJoints) line("BM_WritePalette", "BM_ReferencePalette", n);
        for (int n : kSkelLayers) line("BM_BlendLayers", "BM_ReferenceBlend", n);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    for (int n : kSkelJoints) {
        benchmark::RegisterBenchmark("BM_LocalToModel", BM_LocalToModel)->Arg(n)->UseRealTime();
        benchmark::RegisterBenchmark("BM_ReferenceHierarchy", BM_ReferenceHierarchy)->Arg(n)->UseRealTime();
        benchmark::RegisterBenchmark("BM_WritePalette", BM_WritePalette)->Arg(n)->UseRealTime();
        benchmark::RegisterBenchmark("BM_ReferencePalette", BM_ReferencePalette)->Arg(n)->UseRealTime();
    }
    for (int n : kSkelLayers) {
        benchmark::RegisterBenchmark("BM_BlendLayers", BM_BlendLayers)->Arg(n)->UseRealTime();
        benchmark::RegisterBenchmark("BM_ReferenceBlend", BM_ReferenceBlend)->Arg(n)->UseRealTime();
    }
    SkelRatios reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
