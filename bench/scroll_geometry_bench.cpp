// Moving scroll-geometry units against Bullet's broad phase, in the same run:
// N units (1k, 10k, 100k) of one sphere each, every one given a new moving
// placement each frame (setReserveMatrix) and then one move() of the
// collision system, whose registry updates every unit (matrix, world box,
// leaf in the moving set); against btDbvtBroadphase::setAabb for N proxies
// with the same boxes, frame by frame. Goal: ours / Bullet <= 1.0 per frame;
// the growth from 1k to 100k units is reported.
#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "bench/SameRunReporter.h"
#include "engine/collision/sCollision.h"
#include "engine/collision/sCollisionSbcObject.h"
#include "engine/collision/uScrollCollisionGeometry.h"
#include "engine/geometry/KzGeomShapes.h"

namespace {

const int kScrollBenchSizes[] = {1000, 10000, 100000};
constexpr f32 kScrollBenchRadius = 0.5f;

// Unit i sits on a grid 3 apart and steps along x with the frame (never the
// same place two frames running).
KzMatrix scrollBenchPlace(u32 i, u32 frame) {
    const u32 side = 64;
    KzMatrix m = KzMatrix::identity();
    m.m[3][0] = 3.0f * static_cast<f32>(i % side) + 0.03125f * static_cast<f32>((frame + i) % 8);
    m.m[3][1] = 3.0f * static_cast<f32>((i / side) % side);
    m.m[3][2] = 3.0f * static_cast<f32>(i / (side * side));
    return m;
}

void BM_ScrollGeometryFrame(benchmark::State& state) {
    const u32 n = static_cast<u32>(state.range(0));
    sCollision col;
    std::vector<uScrollCollisionGeometry*> units;
    units.reserve(n);
    for (u32 i = 0; i < n; ++i) {
        auto* u = new uScrollCollisionGeometry();
        static_cast<KzGeomSphere*>(u->getGeometry(0))->mSphere.pos.w = kScrollBenchRadius;
        u->setState(cUnit::STATE_ACTIVE);
        u->init();
        units.push_back(u);
    }
    u32 frame = 0;
    const auto step = [&] {
        ++frame;
        for (u32 i = 0; i < n; ++i) units[i]->setReserveMatrix(scrollBenchPlace(i, frame), false);
        col.move();
    };
    // Registration, then a first (still) and a second (moving) placement.
    step();
    step();
    step();
    const u32 moving = col.getSbcObject()->getTree(sCollision::SbcObject::STATE_MOVING, 0).getLeafNum();
    if (moving != n) {
        state.SkipWithError("not every unit is in the moving set");
        for (auto* u : units) delete u;
        return;
    }
    for (auto _ : state) step();
    for (auto* u : units) delete u;
    col.move();
}

void BM_BulletDbvtSetAabb(benchmark::State& state) {
    const u32 n = static_cast<u32>(state.range(0));
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    std::deque<btCollisionObject> objects;
    std::vector<btBroadphaseProxy*> proxies;
    const auto box = [](u32 i, u32 frame, btVector3* mn, btVector3* mx) {
        const KzMatrix m = scrollBenchPlace(i, frame);
        const f32 r = kScrollBenchRadius;
        *mn = btVector3(m.m[3][0] - r, m.m[3][1] - r, m.m[3][2] - r);
        *mx = btVector3(m.m[3][0] + r, m.m[3][1] + r, m.m[3][2] + r);
    };
    for (u32 i = 0; i < n; ++i) {
        objects.emplace_back();
        btVector3 mn, mx;
        box(i, 0, &mn, &mx);
        proxies.push_back(broadphase.createProxy(mn, mx, 0, &objects.back(), 1, 1, &dispatcher));
    }
    u32 frame = 0;
    for (auto _ : state) {
        ++frame;
        for (u32 i = 0; i < n; ++i) {
            btVector3 mn, mx;
            box(i, frame, &mn, &mx);
            broadphase.setAabb(proxies[i], mn, mx, &dispatcher);
        }
    }
    for (btBroadphaseProxy* p : proxies) broadphase.destroyProxy(p, &dispatcher);
}

class ScrollGeometryRatios : public SameRunReporter {
    void printRatios() override {
        for (int n : kScrollBenchSizes) {
            const std::string size = std::to_string(n);
            printAtMost("frame of " + size + " moving units / Bullet setAabb",
                        ratio("BM_ScrollGeometryFrame/" + size + "/real_time",
                              "BM_BulletDbvtSetAabb/" + size + "/real_time"),
                        1.0);
        }
        const double small = realTime("BM_ScrollGeometryFrame/1000/real_time");
        const double large = realTime("BM_ScrollGeometryFrame/100000/real_time");
        printReported("growth 1k -> 100k units (time for 100x the units)", small > 0 ? large / small : -1.0);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    for (int n : kScrollBenchSizes) {
        benchmark::RegisterBenchmark("BM_ScrollGeometryFrame", BM_ScrollGeometryFrame)->Arg(n)->UseRealTime();
        benchmark::RegisterBenchmark("BM_BulletDbvtSetAabb", BM_BulletDbvtSetAabb)->Arg(n)->UseRealTime();
    }
    ScrollGeometryRatios reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
