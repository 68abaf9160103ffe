// Joint-bound collision shapes, one frame's world update, against Bullet
// doing the same work in the same run:
// - BM_JointGroups/<entries>: <entries> shapes (spheres, capsules, oriented
//   boxes in turn) bound to the joints of 64-joint models, one joint group
//   per model; each group's update writes every world form and box and the
//   union box around them.
// - BM_BulletCompound/<entries>: one btCompoundShape per model with the same
//   shapes; every child moved by updateChildTransform to its joint's
//   transform (read from the same model's joints, as ours are) times its
//   local offset, then recalculateLocalAabb. The
//   compounds keep no dynamic tree (the union box is the work asked of
//   both). Goal: ours / Bullet at most 1.0.
// - Growth: ours per entry at 100k over ours per entry at 1k (reported).
// - BM_GroupUnit/<workers>: a uGeometry2Group of 100 units (64 shapes each)
//   moved on <workers> background workers (0: the calling thread alone);
//   the ratio against one thread is reported.
#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/SameRunReporter.h"
#include "engine/collision_model/cGeometryJoint.h"
#include "engine/collision_model/cGeometryJointGroup.h"
#include "engine/collision_model/rGeometry2.h"
#include "engine/collision_model/rGeometry2Group.h"
#include "engine/collision_model/uGeometry2.h"
#include "engine/core/KzStream.h"
#include "engine/geometry/KzGeomShapes.h"
#include "engine/model/rModel.h"
#include "engine/model/uModel.h"
#include "engine/system/cJobQueue.h"
#include "tests/engine/model/ModFileWriter.h"

namespace {

constexpr u32 kJointsPerModel = 64;
constexpr int kEntryCounts[] = {1000, 10000, 100000};
constexpr int kWorkerCounts[] = {0, 4};

rModel* jointBenchModel() {
    modtest::Model m;
    for (u32 i = 0; i < kJointsPerModel; ++i) {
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
}

rModel* sharedJointBenchModel() {
    static rModel* model = jointBenchModel();
    return model;
}

// Joint matrices: a rotation about an arbitrary axis and a position.
KzMatrix jointBenchMatrix(std::mt19937& rng) {
    std::uniform_real_distribution<f32> angle(-3.14159f, 3.14159f), place(-50.0f, 50.0f);
    KzMatrix m;
    m.setRotationXYZ(KzVector3(angle(rng), angle(rng), angle(rng), 0.0f),
                     KzVector3(place(rng), place(rng), place(rng), 0.0f));
    return m;
}

// The shape of entry i of a model: local offsets on the joint's axes.
struct LocalShape {
    u32 kind;  // 0 sphere, 1 capsule, 2 box
    KzVector3 offset;
    f32 size;
};

LocalShape localShape(u32 i) {
    const f32 s = 0.1f + 0.01f * static_cast<f32>(i % 7);
    return {i % 3, KzVector3(0.05f * static_cast<f32>(i % 5), 0.2f, 0.0f, 0.0f), s};
}

// One model with its joint group.
struct OursModel {
    explicit OursModel(std::mt19937& rng) {
        unit.setModel(sharedJointBenchModel());
        unit.setState(cUnit::STATE_ACTIVE);
        for (u32 j = 0; j < kJointsPerModel; ++j) unit.getJointByNo(j)->mWmat = jointBenchMatrix(rng);
        for (u32 i = 0; i < kJointsPerModel; ++i) {
            const LocalShape s = localShape(i);
            u32 at = 0;
            if (s.kind == 0) {
                KzGeomSphere g(KzSphere{KzVector3(s.offset.x, s.offset.y, s.offset.z, s.size)});
                at = group.addGeometry(&g, true);
            } else if (s.kind == 1) {
                KzGeomCapsule g(KzCapsule{s.offset, s.offset + KzVector3(0.0f, 0.5f, 0.0f, 0.0f), s.size});
                at = group.addGeometry(&g, true);
            } else {
                KzGeomOBB g;
                g.mOBB.coord = KzMatrix::identity();
                g.mOBB.coord.m[3][0] = s.offset.x;
                g.mOBB.coord.m[3][1] = s.offset.y;
                g.mOBB.extent = KzVector3(s.size, 2.0f * s.size, s.size, 0.0f);
                at = group.addGeometry(&g, true);
            }
            nCollision::cGeometryJoint* e = group.getJointEntry(at);
            e->mAttachMode = 2;
            e->mJointNo[0] = i;
            e->mJointNo[1] = i;
        }
        group.setModel(&unit);
    }
    ~OursModel() { unit.setModel(nullptr); }
    uModel unit;
    nCollision::cGeometryJointGroup group;
};

btTransform toBullet(const KzMatrix& m) {
    btMatrix3x3 basis(m.m[0][0], m.m[1][0], m.m[2][0], m.m[0][1], m.m[1][1], m.m[2][1], m.m[0][2], m.m[1][2],
                      m.m[2][2]);
    return btTransform(basis, btVector3(m.m[3][0], m.m[3][1], m.m[3][2]));
}

// The same model as a compound of Bullet shapes.
struct BulletModel {
    explicit BulletModel(const OursModel& ours) : source(&ours), compound(false, static_cast<int>(kJointsPerModel)) {
        for (u32 i = 0; i < kJointsPerModel; ++i) {
            const LocalShape s = localShape(i);
            btCollisionShape* shape = nullptr;
            btVector3 centre(s.offset.x, s.offset.y, s.offset.z);
            if (s.kind == 0) {
                shape = new btSphereShape(s.size);
            } else if (s.kind == 1) {
                shape = new btCapsuleShape(s.size, 0.5f);
                centre += btVector3(0.0f, 0.25f, 0.0f);
            } else {
                shape = new btBoxShape(btVector3(s.size, 2.0f * s.size, s.size));
            }
            shapes.emplace_back(shape);
            local.emplace_back(btMatrix3x3::getIdentity(), centre);
            joints.push_back(toBullet(ours.unit.getJointByNo(i)->mWmat));
            compound.addChildShape(joints.back() * local.back(), shape);
        }
    }
    const OursModel* source;
    btCompoundShape compound;
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<btTransform> local;
    std::vector<btTransform> joints;
};

struct JointBenchScene {
    explicit JointBenchScene(u32 entries) {
        std::mt19937 rng(entries);
        const u32 models = (entries + kJointsPerModel - 1) / kJointsPerModel;
        for (u32 i = 0; i < models; ++i) ours.emplace_back(std::make_unique<OursModel>(rng));
        for (const auto& m : ours) bullet.emplace_back(std::make_unique<BulletModel>(*m));
    }
    std::vector<std::unique_ptr<OursModel>> ours;
    std::vector<std::unique_ptr<BulletModel>> bullet;
};

JointBenchScene& jointBenchScene(u32 entries) {
    static std::map<u32, std::unique_ptr<JointBenchScene>> scenes;
    auto& s = scenes[entries];
    if (!s) s = std::make_unique<JointBenchScene>(entries);
    return *s;
}

void BM_JointGroups(benchmark::State& state) {
    JointBenchScene& scene = jointBenchScene(static_cast<u32>(state.range(0)));
    for (auto _ : state) {
        f32 sum = 0.0f;
        for (auto& m : scene.ours) {
            m->group.update();
            sum += m->group.getBoundingAABB().maxpos.x;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_BulletCompound(benchmark::State& state) {
    JointBenchScene& scene = jointBenchScene(static_cast<u32>(state.range(0)));
    for (auto _ : state) {
        btScalar sum = 0.0f;
        for (auto& m : scene.bullet) {
            // The joints are read from the model each frame, as ours are.
            const uModel& unit = m->source->unit;
            for (u32 i = 0; i < kJointsPerModel; ++i) {
                const btTransform joint = toBullet(unit.getJointByNo(i)->mWmat);
                m->compound.updateChildTransform(static_cast<int>(i), joint * m->local[i], false);
            }
            m->compound.recalculateLocalAabb();
            btVector3 mn, mx;
            m->compound.getAabb(btTransform::getIdentity(), mn, mx);
            sum += mx.x();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Background workers for the group unit: a queue of jobs and N threads.
class BenchWorkers : public cJobQueue {
public:
    explicit BenchWorkers(u32 n) {
        for (u32 i = 0; i < n; ++i) mThreads.emplace_back([this] { run(); });
        install(this);
    }
    ~BenchWorkers() {
        uninstall(this);
        {
            std::lock_guard<std::mutex> hold(mLock);
            mQuit = true;
        }
        mWake.notify_all();
        for (std::thread& t : mThreads) t.join();
    }
    bool queueJob(void*, JobFunction) override { return false; }
    bool queueJob(void*, JobFunctionUser) override { return false; }
    bool queueJob(void*, JobFunctionSecond, uintptr_t) override { return false; }
    bool queueJob(void*, JobFunctionUserSecond, uintptr_t) override { return false; }
    void runJobs(s32) override {}
    s32 getJobThreadIndex() const override { return 0; }
    u64 postBackgroundJob(void* argument, BackgroundFunction function, uintptr_t second) override {
        {
            std::lock_guard<std::mutex> hold(mLock);
            mJobs.push_back({argument, function, second});
        }
        mWake.notify_one();
        return mPosted++;
    }

private:
    struct Job {
        void* argument;
        BackgroundFunction function;
        uintptr_t second;
    };
    void run() {
        for (;;) {
            Job job;
            {
                std::unique_lock<std::mutex> hold(mLock);
                mWake.wait(hold, [this] { return mQuit || !mJobs.empty(); });
                if (mQuit && mJobs.empty()) return;
                job = mJobs.front();
                mJobs.pop_front();
            }
            job.function(job.argument, job.second);
        }
    }
    std::mutex mLock;
    std::condition_variable mWake;
    std::deque<Job> mJobs;
    std::vector<std::thread> mThreads;
    bool mQuit = false;
    u64 mPosted = 0;
};

void BM_GroupUnit(benchmark::State& state) {
    const u32 workers = static_cast<u32>(state.range(0));
    std::mt19937 rng(5);
    OursModel model(rng);
    auto* group = new rGeometry2Group;
    for (u32 u = 0; u < 100; ++u) {
        auto* res = new rGeometry2;
        auto* root = new rGeometry2::cGeometryArray;
        for (u32 i = 0; i < kJointsPerModel; ++i) {
            const LocalShape s = localShape(i);
            KzGeomSphere sphere(KzSphere{KzVector3(s.offset.x, s.offset.y, s.offset.z, s.size)});
            KzGeomCapsule capsule(KzCapsule{s.offset, s.offset + KzVector3(0.0f, 0.5f, 0.0f, 0.0f), s.size});
            const u32 at = s.kind == 1 ? root->addGeometry(&capsule, true) : root->addGeometry(&sphere, true);
            root->getEntry(at)->mAttachMode = 2;
            root->getEntry(at)->mJointNo0 = static_cast<u8>(i);
            root->getEntry(at)->mJointNo1 = static_cast<u8>(i);
        }
        res->setGeometry(root);
        group->addGeometryResource(res);
    }
    auto queue = workers ? std::make_unique<BenchWorkers>(workers) : nullptr;
    uGeometry2Group unit;
    unit.setState(cUnit::STATE_ACTIVE);
    unit.mMultiThread = workers != 0;
    unit.setAttachModel(&model.unit);
    unit.setResource(group);
    group->release();
    for (auto _ : state) unit.move();
    state.SetItemsProcessed(state.iterations() * 100 * kJointsPerModel);
}

class JointGeometryRatios : public SameRunReporter {
    void printRatios() override {
        for (int n : kEntryCounts) {
            const std::string a = "BM_JointGroups/" + std::to_string(n) + "/real_time";
            const std::string b = "BM_BulletCompound/" + std::to_string(n) + "/real_time";
            printAtMost("joint groups / Bullet compound, " + std::to_string(n) + " entries", ratio(a, b), 1.0);
        }
        const double small = realTime("BM_JointGroups/1000/real_time");
        const double large = realTime("BM_JointGroups/100000/real_time");
        printReported("per-entry time, 100k / 1k (growth)",
                      small > 0 && large > 0 ? (large / 100000.0) / (small / 1000.0) : -1.0);
        printReported("group unit of 100, 4 workers / one thread",
                      ratio("BM_GroupUnit/4/real_time", "BM_GroupUnit/0/real_time"));
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    for (int n : kEntryCounts) {
        benchmark::RegisterBenchmark("BM_JointGroups", BM_JointGroups)->Arg(n)->UseRealTime();
        benchmark::RegisterBenchmark("BM_BulletCompound", BM_BulletCompound)->Arg(n)->UseRealTime();
    }
    for (int w : kWorkerCounts) benchmark::RegisterBenchmark("BM_GroupUnit", BM_GroupUnit)->Arg(w)->UseRealTime();
    JointGeometryRatios reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
