// The collider against Bullet, in the same run:
//  - one collider pass over N sphere and capsule nodes (1k, 10k, 100k; half
//    active, half passive, in random clusters), the tree switch on (and the
//    linear path at 1k), against the same shapes in a btCollisionWorld
//    (btDbvtBroadphase, performDiscreteCollisionDetection) whose filters let
//    only active-passive pairs meet; ours registers every node again each
//    pass, as units do. Both sides must find about the same touching pairs.
//  - the same pass on two job threads (speed-up reported, no goal);
//  - the support point of a hull of 8, 64 and 512 points by hill climbing
//    against btConvexHullShape::localGetSupportingVertexWithoutMargin.
// The table at the end gives ours / Bullet per case (goal <= 1.0) and the
// growth from 1k to 100k nodes.
#include <benchmark/benchmark.h>

#include <LinearMath/btConvexHullComputer.h>
#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/collision/cGeomConvexHull.h"
#include "engine/collision/sCollisionCollider.h"
#include "engine/geometry/KzGeomShapes.h"
#include "engine/system/cJobQueue.h"

namespace {

// ---- a job queue on persistent threads ------------------------------------------------------------
class BenchJobs : public cJobQueue {
public:
    explicit BenchJobs(u32 threads) : mThreads(threads) {
        for (u32 t = 1; t < threads; ++t) mWorkers.emplace_back([this, t] { workerLoop(t); });
        install(this);
    }
    ~BenchJobs() {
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
        if (mJobs.size() >= 65536) return false;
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
    // Jobs are claimed 32 at a time: a pass posts one job per registration.
    void help() {
        constexpr size_t chunk = 32;
        for (;;) {
            const size_t first = mClaim.fetch_add(chunk);
            if (first >= mJobs.size()) return;
            const size_t last = std::min(first + chunk, mJobs.size());
            for (size_t n = first; n < last; ++n) mJobs[n].function(mJobs[n].argument, mJobs[n].second);
            mDone.fetch_add(last - first, std::memory_order_release);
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

// ---- the scene -------------------------------------------------------------------------------------
struct Body {
    KzVector3 pos;
    f32 radius;
    f32 half;  // capsule half height; 0 for a sphere
    bool active;
};

std::vector<Body> makeScene(u32 n, u32 seed) {
    std::mt19937 rng(seed);
    const u32 clusters = std::max(1u, n / 16);
    const f32 extent = 40.0f * std::cbrt(static_cast<f32>(clusters));
    std::uniform_real_distribution<f32> where(-extent, extent), near(-3.0f, 3.0f), size(0.3f, 0.8f);
    std::vector<Body> bodies;
    bodies.reserve(n);
    for (u32 c = 0; bodies.size() < n; ++c) {
        const KzVector3 centre(where(rng), where(rng) * 0.25f, where(rng));
        for (u32 k = 0; k < 16 && bodies.size() < n; ++k) {
            Body b;
            b.pos = KzVector3(centre.x + near(rng), centre.y + near(rng), centre.z + near(rng));
            b.radius = size(rng);
            b.half = (bodies.size() & 1) ? size(rng) : 0.0f;
            b.active = (bodies.size() & 2) != 0;
            bodies.push_back(b);
        }
    }
    return bodies;
}

struct ColliderBenchOwner : KzObject {
    std::atomic<u32> contacts{0};
    static void onContact(KzObject* owner, u32 event, sCollision::Node*, sCollision::Node*, ClosestPointResult*, u32,
                          u32, u32, u32, u32) {
        if (event == 0) static_cast<ColliderBenchOwner*>(owner)->contacts.fetch_add(1, std::memory_order_relaxed);
    }
};

struct OursScene {
    std::vector<std::unique_ptr<sCollision::Node>> nodes;
    std::vector<bool> active;
    sCollision::Collider collider;
    ColliderBenchOwner owner;
    bool tree;

    OursScene(const std::vector<Body>& bodies, bool useTree) : tree(useTree) {
        for (const Body& b : bodies) {
            auto node = std::make_unique<sCollision::Node>();
            if (b.half > 0.0f) {
                KzGeomCapsule c;
                c.mCapsule.assign({KzVector3(b.pos.x, b.pos.y - b.half, b.pos.z),
                                   KzVector3(b.pos.x, b.pos.y + b.half, b.pos.z), b.radius});
                node->registGeometry(&c, 1, 0, nullptr, true, false);
            } else {
                KzGeomSphere s;
                s.mSphere.pos = KzVector3(b.pos.x, b.pos.y, b.pos.z, b.radius);
                node->registGeometry(&s, 1, 0, nullptr, true, false);
            }
            nodes.push_back(std::move(node));
            active.push_back(b.active);
        }
        collider.setup(1);
        collider.reserve(1, static_cast<u32>(bodies.size()), static_cast<u32>(bodies.size()));
        collider.getList(0, 0)->mTreeSwitch = tree;
    }
    u32 pass() {
        owner.contacts = 0;
        collider.beginFrame();
        for (size_t i = 0; i < nodes.size(); ++i) {
            if (active[i]) {
                collider.registNode(nodes[i].get(), 1, &owner, ColliderBenchOwner::onContact, 0, 0);
            } else {
                collider.registNodeForThread(nodes[i].get(), 1);
            }
        }
        collider.runPass();
        collider.endFrame();
        return owner.contacts.load();
    }
};

struct BulletScene {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btCollisionWorld world{&dispatcher, &broadphase, &config};
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> objects;

    explicit BulletScene(const std::vector<Body>& bodies) {
        for (const Body& b : bodies) {
            std::unique_ptr<btCollisionShape> shape;
            if (b.half > 0.0f) {
                shape = std::make_unique<btCapsuleShape>(b.radius, 2.0f * b.half);
            } else {
                shape = std::make_unique<btSphereShape>(b.radius);
            }
            auto object = std::make_unique<btCollisionObject>();
            btTransform t;
            t.setIdentity();
            t.setOrigin(btVector3(b.pos.x, b.pos.y, b.pos.z));
            object->setWorldTransform(t);
            object->setCollisionShape(shape.get());
            // Active bodies meet only passive ones.
            const int group = b.active ? 1 : 2;
            world.addCollisionObject(object.get(), group, b.active ? 2 : 1);
            shapes.push_back(std::move(shape));
            objects.push_back(std::move(object));
        }
    }
    ~BulletScene() {
        for (auto& o : objects) world.removeCollisionObject(o.get());
    }
    u32 pass() {
        world.performDiscreteCollisionDetection();
        u32 touching = 0;
        const int manifolds = dispatcher.getNumManifolds();
        for (int i = 0; i < manifolds; ++i) {
            const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
            for (int c = 0; c < m->getNumContacts(); ++c) {
                if (m->getContactPoint(c).getDistance() <= 0.0f) {
                    ++touching;
                    break;
                }
            }
        }
        return touching;
    }
};

// ---- hulls ------------------------------------------------------------------------------------------
struct HullCase {
    rConvexHull* resource = new rConvexHull;
    cGeomConvexHull ours;
    std::unique_ptr<btConvexHullShape> bullet;
    std::vector<KzVector3> directions;

    explicit HullCase(u32 points) {
        std::mt19937 rng(points);
        std::vector<f32> coords;
        if (points == 8) {
            for (u32 i = 0; i < 8; ++i) {
                for (u32 bit : {1u, 2u, 4u}) coords.push_back((i & bit) ? 1.0f : -1.0f);
            }
        } else {
            std::normal_distribution<f32> g;
            for (u32 i = 0; i < points; ++i) {
                f32 x = g(rng), y = g(rng), z = g(rng);
                const f32 l = std::sqrt(x * x + y * y + z * z);
                coords.insert(coords.end(), {x / l, y / l, z / l});
            }
        }
        btConvexHullComputer hull;
        hull.compute(coords.data(), 3 * sizeof(f32), static_cast<int>(coords.size() / 3), 0.0f, 0.0f);
        const u32 n = static_cast<u32>(hull.vertices.size());
        std::vector<std::vector<u32>> adjacent(n);
        for (int e = 0; e < hull.edges.size(); ++e) {
            const auto& edge = hull.edges[e];
            adjacent[edge.getSourceVertex()].push_back(static_cast<u32>(edge.getTargetVertex()));
        }
        u32 stride = 0;
        for (auto& a : adjacent) stride = std::max<u32>(stride, static_cast<u32>(a.size()));
        std::vector<KzVector3> v;
        std::vector<u32> counts, table(static_cast<size_t>(n) * stride, 0);
        bullet = std::make_unique<btConvexHullShape>();
        for (u32 i = 0; i < n; ++i) {
            const btVector3& p = hull.vertices[static_cast<int>(i)];
            v.emplace_back(p.x(), p.y(), p.z());
            bullet->addPoint(p, false);
            counts.push_back(static_cast<u32>(adjacent[i].size()));
            std::copy(adjacent[i].begin(), adjacent[i].end(), table.begin() + static_cast<long>(i) * stride);
        }
        bullet->recalcLocalAabb();
        resource->setData(v.data(), n, counts.data(), stride, table.data());
        ours.setResource(resource);
        std::normal_distribution<f32> g;
        for (int i = 0; i < 1024; ++i) directions.emplace_back(g(rng), g(rng), g(rng));
    }
    ~HullCase() { resource->release(); }
    f32 oursRun() const {
        f32 sum = 0.0f;
        KzVector3 p;
        for (const KzVector3& d : directions) sum += ours.getSupport(&p, d)->x;
        return sum;
    }
    f32 bulletRun() const {
        f32 sum = 0.0f;
        for (const KzVector3& d : directions) sum += bullet->localGetSupportingVertexWithoutMargin(btVector3(d.x, d.y, d.z)).x();
        return sum;
    }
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

}  // namespace

int main(int argc, char** argv) {
    cDynamicBVHCollision::createTraversalStacks();
    benchmark::Initialize(&argc, argv);
    // COLLIDER_BENCH_PROFILE=<passes>: only our passes over 100k nodes, for a profiler.
    if (const char* profile = std::getenv("COLLIDER_BENCH_PROFILE")) {
        OursScene ours(makeScene(100000, 100007), true);
        u32 sum = 0;
        for (int i = std::atoi(profile); i > 0; --i) sum += ours.pass();
        const cDynamicBVHCollision& t = ours.collider.getList(0, 0)->getGroupTree();
        u32 maxDepth = 0, leaves = 0;
        u64 depthSum = 0;
        std::vector<std::pair<const cDynamicBVHCollision::Node*, u32>> stack{{t.getRoot(), 1}};
        while (!stack.empty()) {
            auto [n, d] = stack.back();
            stack.pop_back();
            if (!n) continue;
            if (n->isLeaf()) { maxDepth = std::max(maxDepth, d); depthSum += d; ++leaves; continue; }
            stack.push_back({n->getChild(0), d + 1});
            stack.push_back({n->getChild(1), d + 1});
        }
        std::printf("%u contacts, %u groups, depth max %u mean %.1f\n", sum, leaves, maxDepth, leaves ? double(depthSum) / leaves : 0.0);
        return 0;
    }

    struct Row {
        std::string name;
        double ours, bullet;
    };
    std::vector<Row> rows;
    double tree1k = 0.0, tree100k = 0.0;
    for (u32 n : {1000u, 10000u, 100000u}) {
        const std::vector<Body> bodies = makeScene(n, 7 + n);
        BulletScene bullet(bodies);
        const u32 theirs = bullet.pass();
        for (bool tree : {true, false}) {
            if (!tree && n != 1000) continue;
            OursScene ours(bodies, tree);
            const u32 mine = ours.pass();
            std::printf("%u nodes, %s: ours %u touching pairs, Bullet %u\n", n, tree ? "tree" : "linear", mine, theirs);
            if (mine > theirs + theirs / 10 + 2 || theirs > mine + mine / 10 + 2) {
                std::fprintf(stderr, "the collider and Bullet disagree on the touching pairs\n");
                return 1;
            }
            const int reps = n >= 100000 ? 5 : 20;
            const double a = bestSeconds([&] { ours.pass(); }, reps);
            const double b = bestSeconds([&] { bullet.pass(); }, reps);
            rows.push_back({"pass " + std::to_string(n) + (tree ? " tree" : " linear"), a, b});
            if (tree && n == 1000) tree1k = a;
            if (tree && n == 100000) tree100k = a;
        }
    }
    // Two job threads on the largest scene.
    double oneThread = 0.0, twoThreads = 0.0;
    {
        const std::vector<Body> bodies = makeScene(100000, 100007);
        OursScene serial(bodies, true);
        oneThread = bestSeconds([&] { serial.pass(); }, 5);
        BenchJobs jobs(2);
        OursScene parallel(bodies, true);
        parallel.collider.mParallelPrepare = true;
        parallel.collider.mParallelTest = true;
        if (parallel.pass() != serial.pass()) {
            std::fprintf(stderr, "two threads find other contacts than one\n");
            return 1;
        }
        twoThreads = bestSeconds([&] { parallel.pass(); }, 5);
    }
    for (u32 points : {8u, 64u, 512u}) {
        HullCase c(points);
        KzVector3 p;
        for (const KzVector3& d : c.directions) {
            const btVector3 q = c.bullet->localGetSupportingVertexWithoutMargin(btVector3(d.x, d.y, d.z));
            const f32 want = q.x() * d.x + q.y() * d.y + q.z() * d.z;
            c.ours.getSupport(&p, d);
            if (std::fabs(p.dot(d) - want) > 1e-4f * (1.0f + std::fabs(want))) {
                std::fprintf(stderr, "hull support of %u points differs from Bullet's\n", points);
                return 1;
            }
        }
        volatile f32 sink = 0.0f;
        const double a = bestSeconds([&] { sink = sink + c.oursRun(); }, 200);
        const double b = bestSeconds([&] { sink = sink + c.bulletRun(); }, 200);
        rows.push_back({"hull support " + std::to_string(points) + " points x1024", a, b});
    }
    benchmark::Shutdown();

    std::printf("\n%-36s %12s %12s %8s  goal\n", "case", "ours us", "Bullet us", "ratio");
    for (const Row& r : rows) {
        const double ratio = r.ours / r.bullet;
        std::printf("%-36s %12.1f %12.1f %8.2f  <= 1.0 %s\n", r.name.c_str(), r.ours * 1e6, r.bullet * 1e6, ratio,
                    ratio <= 1.0 ? "met" : "MISSED");
    }
    std::printf("growth 1k -> 100k nodes (tree): %.1fx the time for 100x the nodes\n", tree100k / tree1k);
    std::printf("two job threads at 100k nodes: %.2fx the speed of one\n", oneThread / twoThreads);
    return 0;
}
