// Skinned-mesh collision: one frame of the collision system's skin-mesh
// registry over a dynamic collision unit (skin the vertices with the owner's
// joints, refit the part trees, take the world box) for meshes of 1k, 10k and
// 100k triangles, against Bullet refitting a btBvhTriangleMeshShape over the
// same skinned vertices (skinned once, outside the timing: Bullet does not
// skin). Ours runs with one job thread (the registry then runs the whole
// step and the refit and bounds phases again) and with two.
#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/SameRunReporter.h"
#include "engine/collision/cSbcSkinMesh.h"
#include "engine/collision/rDynamicSbc.h"
#include "engine/collision/sCollision.h"
#include "engine/collision_model/uDynamicSbc.h"
#include "engine/core/KzStream.h"
#include "engine/model/rModel.h"
#include "engine/model/uModel.h"
#include "engine/system/cJobQueue.h"
#include "tests/engine/model/ModFileWriter.h"

namespace {

constexpr u32 kSkinJoints = 16;
constexpr int kTriangleCounts[] = {1000, 10000, 100000};
constexpr int kThreadCounts[] = {1, 2};

// ---- a job queue on persistent threads ------------------------------------------------------------
class SkinBenchJobs : public cJobQueue {
public:
    explicit SkinBenchJobs(u32 threads) : mThreads(threads) {
        for (u32 t = 1; t < threads; ++t) mWorkers.emplace_back([this, t] { workerLoop(t); });
        install(this);
    }
    ~SkinBenchJobs() {
        uninstall(this);
        {
            std::lock_guard<std::mutex> g(mLock);
            mStop = true;
        }
        mWake.notify_all();
        for (auto& w : mWorkers) w.join();
    }
    bool queueJob(void*, JobFunction) override { return false; }
    bool queueJob(void*, JobFunctionUser) override { return false; }
    bool queueJob(void* argument, JobFunctionSecond function, uintptr_t second) override {
        if (mJobs.size() >= 1024) return false;
        mJobs.push_back({argument, function, second});
        return true;
    }
    bool queueJob(void*, JobFunctionUserSecond, uintptr_t) override { return false; }
    void runJobs(s32) override {
        if (mJobs.empty()) return;
        mClaim.store(0);
        mDone.store(0);
        {
            std::lock_guard<std::mutex> g(mLock);
            ++mGeneration;
        }
        mWake.notify_all();
        help();
        while (mDone.load(std::memory_order_acquire) < mJobs.size()) std::this_thread::yield();
        mJobs.clear();
    }
    s32 getJobThreadIndex() const override { return sIndex; }
    u32 getJobThreadCount() const override { return mThreads; }
    u64 postBackgroundJob(void*, BackgroundFunction, uintptr_t) override { return 0; }

private:
    struct Job {
        void* argument;
        JobFunctionSecond function;
        uintptr_t second;
    };
    void help() {
        for (;;) {
            const size_t n = mClaim.fetch_add(1);
            if (n >= mJobs.size()) return;
            mJobs[n].function(mJobs[n].argument, mJobs[n].second);
            mDone.fetch_add(1, std::memory_order_release);
        }
    }
    void workerLoop(u32 index) {
        sIndex = static_cast<s32>(index);
        u64 seen = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> g(mLock);
                mWake.wait(g, [&] { return mStop || mGeneration != seen; });
                if (mStop) return;
                seen = mGeneration;
            }
            help();
        }
    }
    static inline thread_local s32 sIndex = 0;
    u32 mThreads;
    std::vector<Job> mJobs;
    std::atomic<size_t> mClaim{0};
    std::atomic<size_t> mDone{0};
    std::vector<std::thread> mWorkers;
    std::mutex mLock;
    std::condition_variable mWake;
    u64 mGeneration = 0;
    bool mStop = false;
};

// ---- the mesh and its model ------------------------------------------------------------------------
rModel* skinBenchModel() {
    static rModel* shared = [] {
        modtest::Model m;
        for (u32 i = 0; i < kSkinJoints; ++i) {
            modtest::Joint j;
            j.no = static_cast<uint8_t>(i);
            j.parent = i == 0 ? 255 : 0;
            m.joints.push_back(j);
            m.jointMap[i] = static_cast<uint8_t>(i);
        }
        std::vector<uint8_t> bytes = modtest::write(m);
        KzMemoryStream in(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
        auto* model = new rModel;
        model->load(&in);
        return model;
    }();
    return shared;
}

// A square grid of cells, two triangles a cell, about `triangles` in all;
// every vertex follows two neighbouring joints of a chain along x.
rDynamicSbc* skinBenchMesh(u32 triangles) {
    u32 cells = 1;
    while (2 * cells * cells < triangles) ++cells;
    const u32 side = cells + 1;
    const u32 t = 2 * cells * cells;
    auto* r = new rDynamicSbc();
    r->allocate(side * side, t, kSkinJoints, 1);
    for (u32 z = 0; z < side; ++z) {
        for (u32 x = 0; x < side; ++x) {
            const u32 v = z * side + x;
            r->mpVertexPos[v] = KzVector3(static_cast<f32>(x), 0.0f, static_cast<f32>(z), 1.0f);
            const f32 along = static_cast<f32>(x) / static_cast<f32>(side) * (kSkinJoints - 1);
            const u32 j0 = static_cast<u32>(along);
            const u32 j1 = j0 + 1 < kSkinJoints ? j0 + 1 : j0;
            const f32 w1 = along - static_cast<f32>(j0);
            r->mpVertexJoint[v] = j0 | (j1 << 8);
            r->mpVertexWeight[v] = KzVector3(1.0f - w1, w1 > 0.0f ? w1 : 0.0f, 0.0f, 0.0f);
        }
    }
    u32 k = 0;
    for (u32 z = 0; z < cells; ++z) {
        for (u32 x = 0; x < cells; ++x) {
            const u16 a = static_cast<u16>(z * side + x), b = static_cast<u16>(a + 1);
            const u16 c = static_cast<u16>(a + side), d = static_cast<u16>(c + 1);
            r->mpTriangle[k].mVertex[0] = a;
            r->mpTriangle[k].mVertex[1] = c;
            r->mpTriangle[k++].mVertex[2] = b;
            r->mpTriangle[k].mVertex[0] = b;
            r->mpTriangle[k].mVertex[1] = c;
            r->mpTriangle[k++].mVertex[2] = d;
        }
    }
    for (u32 j = 0; j < kSkinJoints; ++j) {
        r->mpJoint[j].mInvBind = KzMatrix::identity();
        r->mJointMap[j] = static_cast<u8>(j);
    }
    r->allocatePart(0, 0, t);
    for (u32 i = 0; i < t; ++i) r->mpParts[0].mpIndex[i] = i;
    return r;
}

// The owner model, posed: each joint turned a little about y and lifted.
struct SkinBenchScene {
    explicit SkinBenchScene(u32 triangles) {
        model.setModel(skinBenchModel());
        model.setState(cUnit::STATE_ACTIVE);
        std::mt19937 rng(7);
        std::uniform_real_distribution<f32> turn(-0.3f, 0.3f), lift(-2.0f, 2.0f);
        for (u32 j = 0; j < kSkinJoints; ++j) {
            KzMatrix m;
            m.setRotationXYZ(KzVector3(0.0f, turn(rng), 0.0f, 0.0f), KzVector3(0.0f, lift(rng), 0.0f, 0.0f));
            model.getJointByNo(j)->mWmat = m;
        }
        rDynamicSbc* mesh = skinBenchMesh(triangles);
        unit.setOwner(&model, mesh);
        mesh->release();
        unit.setState(cUnit::STATE_ACTIVE);
        unit.setFlagBits(cUnit::FLAG_MOVE, true);
    }
    ~SkinBenchScene() {
        unit.releaseAll();
        model.setModel(nullptr);
    }
    sCollision col;
    uModel model;
    uDynamicSbc unit;
};

void BM_SkinFrame(benchmark::State& state) {
    const u32 triangles = static_cast<u32>(state.range(0));
    SkinBenchJobs jobs(static_cast<u32>(state.range(1)));
    SkinBenchScene scene(triangles);
    sCollision::cSbcSkinMesh* registry = scene.col.getSkinMesh();
    registry->update();  // applies the registration
    for (auto _ : state) {
        registry->update();
        benchmark::DoNotOptimize(scene.unit.mWorldAABB);
    }
    state.SetItemsProcessed(state.iterations() * triangles);
}

void BM_BulletRefit(benchmark::State& state) {
    const u32 triangles = static_cast<u32>(state.range(0));
    // The same skinned vertices and triangles, skinned once by our unit.
    SkinBenchScene scene(triangles);
    scene.unit.setSkinMultiThread(false);
    scene.unit.update(true, false, false, false);
    const rDynamicSbc* mesh = scene.unit.getStaticData();
    std::vector<float> vertices(static_cast<size_t>(mesh->mVertexNum) * 3);
    for (u32 v = 0; v < mesh->mVertexNum; ++v) {
        vertices[3 * v] = scene.unit.mpSkinVertex[v].x;
        vertices[3 * v + 1] = scene.unit.mpSkinVertex[v].y;
        vertices[3 * v + 2] = scene.unit.mpSkinVertex[v].z;
    }
    std::vector<int> indices(static_cast<size_t>(mesh->mTriangleNum) * 3);
    for (u32 t = 0; t < mesh->mTriangleNum; ++t)
        for (u32 c = 0; c < 3; ++c) indices[3 * t + c] = mesh->mpTriangle[t].mVertex[c];
    btTriangleIndexVertexArray array(static_cast<int>(mesh->mTriangleNum), indices.data(), 3 * sizeof(int),
                                     static_cast<int>(mesh->mVertexNum), vertices.data(), 3 * sizeof(float));
    btBvhTriangleMeshShape shape(&array, true, true);
    btVector3 lo(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), hi(-BT_LARGE_FLOAT, -BT_LARGE_FLOAT, -BT_LARGE_FLOAT);
    for (u32 v = 0; v < mesh->mVertexNum; ++v) {
        const btVector3 p(vertices[3 * v], vertices[3 * v + 1], vertices[3 * v + 2]);
        lo.setMin(p);
        hi.setMax(p);
    }
    for (auto _ : state) {
        shape.refitTree(lo, hi);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * triangles);
}

class SkinCollisionRatios : public SameRunReporter {
    void printRatios() override {
        for (int n : kTriangleCounts) {
            const std::string tag = std::to_string(n);
            const std::string bullet = "BM_BulletRefit/" + tag + "/real_time";
            printAtMost("skin frame, 1 job thread / Bullet refit, " + tag + " triangles",
                        ratio("BM_SkinFrame/" + tag + "/1/real_time", bullet), 1.0);
            printReported("skin frame, 2 job threads / Bullet refit, " + tag + " triangles",
                          ratio("BM_SkinFrame/" + tag + "/2/real_time", bullet));
        }
        const double small = realTime("BM_SkinFrame/1000/1/real_time");
        const double large = realTime("BM_SkinFrame/100000/1/real_time");
        printReported("per-triangle time, 100k / 1k (growth, 1 job thread)",
                      small > 0 && large > 0 ? (large / 100000.0) / (small / 1000.0) : -1.0);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    for (int n : kTriangleCounts) {
        for (int t : kThreadCounts)
            benchmark::RegisterBenchmark("BM_SkinFrame", BM_SkinFrame)->Args({n, t})->UseRealTime();
        benchmark::RegisterBenchmark("BM_BulletRefit", BM_BulletRefit)->Arg(n)->UseRealTime();
    }
    SkinCollisionRatios reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
