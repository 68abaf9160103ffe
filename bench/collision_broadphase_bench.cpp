// The static collision broad phase against Bullet, in the same run:
//  - N placed meshes (1k, 10k, 100k), every one moved each frame by
//    reserveMoveSbcAll from two job threads (half each), then one move() of
//    the collision system that applies the requests and refits the moving
//    set; against btDbvtBroadphase::setAabb for N proxies with the same
//    boxes, frame by frame;
//  - appending 52-byte hit records to a list in the system's block pool
//    against std::vector growth, for lists of 16 records (no goal).
// The table at the end gives ours / Bullet per frame (goal <= 1.0) and the
// growth from 1k to 100k meshes.
#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/collision/rCollision.h"
#include "engine/collision/sCollision.h"
#include "engine/collision/sCollisionBlockPool.h"
#include "engine/collision/sCollisionSbc.h"
#include "engine/core/KzStream.h"
#include "engine/system/cJobQueue.h"
#include "tests/support/SbcWriter.h"

namespace {

// Says which job thread the calling thread is (the reserve lists are per slot).
class BroadphaseSlots : public cJobQueue {
public:
    BroadphaseSlots() { install(this); }
    ~BroadphaseSlots() { uninstall(this); }
    bool queueJob(void*, JobFunction) override { return false; }
    bool queueJob(void*, JobFunctionUser) override { return false; }
    bool queueJob(void*, JobFunctionSecond, uintptr_t) override { return false; }
    bool queueJob(void*, JobFunctionUserSecond, uintptr_t) override { return false; }
    void runJobs(s32) override {}
    s32 getJobThreadIndex() const override { return sIndex; }
    s32 getWorkerIndex() const override { return -1; }
    u64 postBackgroundJob(void*, BackgroundFunction, uintptr_t) override { return 0; }
    static inline thread_local s32 sIndex = 0;
};

// Two persistent job threads that run one function each per frame.
class TwoThreads {
public:
    TwoThreads() {
        for (s32 t = 0; t < 2; ++t) mThreads.emplace_back([this, t] { loop(t); });
    }
    ~TwoThreads() {
        {
            std::lock_guard<std::mutex> g(mLock);
            mStop = true;
        }
        mWake.notify_all();
        for (auto& t : mThreads) t.join();
    }
    void run(const std::function<void(s32)>& work) {
        mWork = &work;
        mDone.store(0);
        {
            std::lock_guard<std::mutex> g(mLock);
            ++mGeneration;
        }
        mWake.notify_all();
        while (mDone.load(std::memory_order_acquire) < 2) std::this_thread::yield();
    }

private:
    void loop(s32 t) {
        BroadphaseSlots::sIndex = t + 1;
        u64 seen = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> g(mLock);
                mWake.wait(g, [&] { return mStop || mGeneration != seen; });
                if (mStop) return;
                seen = mGeneration;
            }
            (*mWork)(t);
            mDone.fetch_add(1, std::memory_order_release);
        }
    }
    std::vector<std::thread> mThreads;
    const std::function<void(s32)>* mWork = nullptr;
    std::atomic<int> mDone{0};
    std::mutex mLock;
    std::condition_variable mWake;
    u64 mGeneration = 0;
    bool mStop = false;
};

double bestSeconds(const std::function<void()>& run, int reps) {
    double best = 1e30;
    for (int r = 0; r < reps; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

rCollision* broadphaseMesh() {
    std::vector<std::vector<testsupport::SbcTri>> parts(1);
    parts[0].push_back({{{0, 0, 0}, {1, 0, 0}, {0, 0.5f, 1}}});
    parts[0].push_back({{{1, 0, 0}, {1, 0.5f, 1}, {0, 0.5f, 1}}});
    auto bytes = testsupport::makeSbc(parts);
    auto* mesh = new rCollision;
    KzMemoryStream stream(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    if (!mesh->load(&stream)) {
        std::fprintf(stderr, "the benchmark mesh does not load\n");
        std::exit(1);
    }
    return mesh;
}

// Mesh i sits on a grid 3 apart and steps along x with the frame (never
// the same place two frames running).
KzMatrix broadphasePlace(u32 i, u32 frame) {
    const u32 side = 64;
    KzMatrix m = KzMatrix::identity();
    m.m[3][0] = 3.0f * static_cast<f32>(i % side) + 0.03125f * static_cast<f32>((frame + i) % 8);
    m.m[3][1] = 3.0f * static_cast<f32>((i / side) % side);
    m.m[3][2] = 3.0f * static_cast<f32>(i / (side * side));
    return m;
}

struct OursBroadphase {
    explicit OursBroadphase(u32 n, rCollision* mesh) : count(n) {
        for (u32 i = 0; i < n; ++i) slots.push_back(col.registSbc(mesh, 0, 0, true, false));
        // The first placement counts as still; from the second on they move.
        frame();
        frame();
    }
    void frame() {
        ++frameNumber;
        const std::function<void(s32)> work = [this](s32 t) {
            const u32 half = count / 2;
            const u32 first = t == 0 ? 0 : half, last = t == 0 ? half : count;
            for (u32 i = first; i < last; ++i) col.reserveMoveSbcAll(slots[i], broadphasePlace(i, frameNumber), false);
        };
        threads.run(work);
        col.move();
    }
    u32 count;
    u32 frameNumber = 0;
    sCollision col;
    std::vector<u32> slots;
    TwoThreads threads;
};

struct BulletBroadphase {
    BulletBroadphase(u32 n, const KzAABB& meshBox) : count(n), local(meshBox) {
        for (u32 i = 0; i < n; ++i) {
            objects.emplace_back();
            btVector3 mn, mx;
            box(i, 0, &mn, &mx);
            proxies.push_back(broadphase.createProxy(mn, mx, 0, &objects.back(), 1, 1, &dispatcher));
        }
    }
    void box(u32 i, u32 frame, btVector3* mn, btVector3* mx) const {
        const KzMatrix m = broadphasePlace(i, frame);
        *mn = btVector3(local.minpos.x + m.m[3][0], local.minpos.y + m.m[3][1], local.minpos.z + m.m[3][2]);
        *mx = btVector3(local.maxpos.x + m.m[3][0], local.maxpos.y + m.m[3][1], local.maxpos.z + m.m[3][2]);
    }
    void frame() {
        ++frameNumber;
        for (u32 i = 0; i < count; ++i) {
            btVector3 mn, mx;
            box(i, frameNumber, &mn, &mx);
            broadphase.setAabb(proxies[i], mn, mx, &dispatcher);
        }
    }
    u32 count;
    KzAABB local;
    u32 frameNumber = 0;
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    std::deque<btCollisionObject> objects;
    std::vector<btBroadphaseProxy*> proxies;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    BroadphaseSlots slots;
    struct Row {
        std::string name;
        double ours, other;
        bool goal;
    };
    std::vector<Row> rows;
    double at1k = 0.0, at100k = 0.0;
    for (u32 n : {1000u, 10000u, 100000u}) {
        rCollision* mesh = broadphaseMesh();
        KzAABB local;
        local.minpos = mesh->getHeader().mMin;
        local.maxpos = mesh->getHeader().mMax;
        double a = 0.0;
        {
            OursBroadphase ours(n, mesh);
            const u32 moving = ours.col.getSbcArray()->getTree(sCollision::cSbcArrayBP::SET_MOVING, 0).getLeafNum();
            if (moving != n) {
                std::fprintf(stderr, "%u meshes but %u in the moving set\n", n, moving);
                mesh->release();
                return 1;
            }
            const int reps = n >= 100000 ? 10 : 40;
            a = bestSeconds([&] { ours.frame(); }, reps);
        }
        BulletBroadphase bullet(n, local);
        const double b = bestSeconds([&] { bullet.frame(); }, n >= 100000 ? 10 : 40);
        rows.push_back({"frame " + std::to_string(n) + " meshes", a, b, true});
        if (n == 1000) at1k = a;
        if (n == 100000) at100k = a;
        mesh->release();
    }

    // 52-byte hit records: 16 appended to one list, through the pool and
    // through std::vector, the list dropped after.
    struct Hit52 {
        u8 bytes[52];
    };
    {
        sCollision col;
        Hit52 hit{};
        volatile u8 sink = 0;
        const int lists = 2000;
        const double pool = bestSeconds(
            [&] {
                for (int l = 0; l < lists; ++l) {
                    sCollision::PoolArray list;
                    for (u32 k = 0; k < 16; ++k) {
                        if (!col.getBlockPool()->grow(&list, list.mCount * 52, 52)) break;
                        std::memcpy(static_cast<u8*>(list.mpData) + list.mCount * 52, &hit, 52);
                        ++list.mCount;
                    }
                    sink = sink + static_cast<u8*>(list.mpData)[0];
                    col.freePoolBlock(&list);
                }
            },
            20);
        const double vec = bestSeconds(
            [&] {
                for (int l = 0; l < lists; ++l) {
                    std::vector<Hit52> list;
                    for (u32 k = 0; k < 16; ++k) list.push_back(hit);
                    sink = sink + list[0].bytes[0];
                }
            },
            20);
        rows.push_back({"16 hit appends x2000, pool/vector", pool, vec, false});
    }
    benchmark::Shutdown();

    std::printf("\n%-36s %12s %12s %8s  goal\n", "case", "ours us", "other us", "ratio");
    for (const Row& r : rows) {
        const double ratio = r.ours / r.other;
        std::printf("%-36s %12.1f %12.1f %8.2f  %s\n", r.name.c_str(), r.ours * 1e6, r.other * 1e6, ratio,
                    r.goal ? (ratio <= 1.0 ? "<= 1.0 met" : "<= 1.0 MISSED") : "(no goal)");
    }
    std::printf("growth 1k -> 100k meshes: %.1fx the time for 100x the meshes\n", at100k / at1k);
    return 0;
}
