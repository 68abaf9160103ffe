// The zone shapes' point tests against the bare geometry tests they wrap, on
// the same million random points in the same run: the sphere, capsule,
// cylinder and oriented box through the shape's virtual call against the
// engine's own test on the same value (goal at most 1.15x), the area against
// a plain two-triangle prism test written here (goal at most 1.2x). Then the
// time of one getDecayRate for each kind, with a fade (mDecay 0.5).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "engine/geometry/KzGeomPrimitives.h"
#include "engine/zone/ShapeInfoArea.h"
#include "engine/zone/ShapeInfoBase.h"
#include "engine/zone/ShapeInfoBox.h"
#include "engine/zone/ShapeInfoRound.h"

namespace {

constexpr size_t kZoneBenchPoints = 1000000;

const std::vector<KzVector3>& zoneBenchPoints() {
    static const std::vector<KzVector3> points = [] {
        std::mt19937 rng(1234);
        std::uniform_real_distribution<f32> d(-120.0f, 120.0f);
        std::vector<KzVector3> out(kZoneBenchPoints);
        for (KzVector3& p : out) p = KzVector3(d(rng), d(rng) + 50.0f, d(rng));
        return out;
    }();
    return points;
}

f32 zoneBenchCross(const KzVector3& a, const KzVector3& b, const KzVector3& p) {
    return (b.z - a.z) * (p.x - a.x) - (b.x - a.x) * (p.z - a.z);
}

// The reference prism: two upward-wound triangles and a height range.
bool zoneBenchPrism(const KzVector3 (&tri)[2][3], f32 bottom, f32 top, const KzVector3& p) {
    if (p.y < bottom || p.y > top) return false;
    for (const auto& t : tri) {
        if (zoneBenchCross(t[0], t[1], p) >= 0.0f && zoneBenchCross(t[1], t[2], p) >= 0.0f &&
            zoneBenchCross(t[2], t[0], p) >= 0.0f) {
            return true;
        }
    }
    return false;
}

template <class Fn>
double zoneBenchBestSeconds(Fn&& fn) {
    double best = 1e30;
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        fn();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

template <class Test>
u32 zoneBenchCount(Test&& test) {
    u32 hits = 0;
    for (const KzVector3& p : zoneBenchPoints()) hits += test(p) ? 1u : 0u;
    return hits;
}

bool zoneBenchCompare(const char* name, const nZone::ShapeInfoBase* shape, bool (*bare)(const void*, const KzVector3&),
                      const void* value, double goal) {
    u32 a = 0, b = 0;
    const double tShape = zoneBenchBestSeconds([&] { a = zoneBenchCount([&](const KzVector3& p) { return shape->isHitPoint(p); }); });
    const double tBare = zoneBenchBestSeconds([&] { b = zoneBenchCount([&](const KzVector3& p) { return bare(value, p); }); });
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    const double ratio = tShape / tBare;
    std::printf("%-9s isHitPoint: shape %.2f ns, reference %.2f ns, ratio %.3f (goal <= %.2f)%s%s\n", name,
                tShape * 1e9 / kZoneBenchPoints, tBare * 1e9 / kZoneBenchPoints, ratio, goal,
                ratio <= goal ? "" : "  MISSED", a == b ? "" : "  HITS DIFFER");
    return ratio <= goal && a == b;
}

void zoneBenchDecay(benchmark::State& state, nZone::ShapeInfoBase* shape) {
    shape->mDecay = 0.5f;
    const auto& points = zoneBenchPoints();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(shape->getDecayRate(points[i]));
        i = (i + 1) % points.size();
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::unique_ptr<nZone::ShapeInfoBase>> kinds;
    for (u32 type = 0; type < nZone::SHAPE_TYPE_COUNT; ++type) {
        nZone::ShapeInfoBase* shape = nZone::ShapeInfoBase::create(type);
        if (!shape) continue;
        kinds.emplace_back(shape);
        char name[48];
        std::snprintf(name, sizeof(name), "getDecayRate/type%u", type);
        benchmark::RegisterBenchmark(name, zoneBenchDecay, shape);
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    bool ok = true;
    nZone::ShapeInfoSphere sphere;
    nZone::ShapeInfoCapsule capsule;
    nZone::ShapeInfoCylinder cylinder;
    nZone::ShapeInfoOBB obb;
    obb.rotateEuler(KzVector3(0.3f, 0.7f, 0.1f));
    ok &= zoneBenchCompare("sphere", &sphere,
                           [](const void* v, const KzVector3& p) {
                               return isHitSpherePoint(*static_cast<const KzSphere*>(v), p);
                           },
                           &sphere.mSphere, 1.15);
    ok &= zoneBenchCompare("capsule", &capsule,
                           [](const void* v, const KzVector3& p) {
                               return isHitCapsulePoint(*static_cast<const KzCapsule*>(v), p);
                           },
                           &capsule.mValue, 1.15);
    ok &= zoneBenchCompare("cylinder", &cylinder,
                           [](const void* v, const KzVector3& p) {
                               return isHitCylinderPoint(*static_cast<const KzCylinder*>(v), p);
                           },
                           &cylinder.mValue, 1.15);
    ok &= zoneBenchCompare("obb", &obb,
                           [](const void* v, const KzVector3& p) {
                               return isHitOBBPoint(*static_cast<const KzOBB*>(v), p);
                           },
                           &obb.mOBB, 1.15);

    nZone::ShapeInfoArea area;
    static KzVector3 prism[2][3];
    for (u32 i = 0; i < 2; ++i) {
        const KzTriangle t = area.getTriangle(i);
        prism[i][0] = t.p0;
        prism[i][1] = t.p1;
        prism[i][2] = t.p2;
    }
    static f32 range[2];
    range[0] = area.mBottom;
    range[1] = area.mBottom + area.mHeight;
    ok &= zoneBenchCompare("area", &area,
                           [](const void*, const KzVector3& p) { return zoneBenchPrism(prism, range[0], range[1], p); },
                           nullptr, 1.2);
    return ok ? 0 : 1;
}
