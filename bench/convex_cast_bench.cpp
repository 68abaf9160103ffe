// Sweeps of a moving box against resting spheres, capsules, boxes and
// oriented boxes on fixed random pairs: the engine's portal refinement
// (exact test first, then the portal search) against Bullet's GJK convex
// cast on the same shapes. Before any timing, the engine is checked to agree
// with a reference (Bullet's cast; for two axis-aligned boxes the exact slab
// sweep) on the travelled length of every pair that clearly hits and on
// every pair that clearly misses.
#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkConvexCast.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "engine/geometry/KzCollisionMpr.h"

namespace {

constexpr int PAIRS = 1024;
constexpr f32 BULLET_BOX_MARGIN = 0.005f;

enum Kind { BOX_SPHERE, BOX_CAPSULE, BOX_BOX, BOX_OBB, KIND_COUNT };
const char* const KIND_NAMES[KIND_COUNT] = {"box-sphere", "box-capsule", "box-box", "box-obb"};

KzVector3 v(f32 x, f32 y, f32 z) { return KzVector3(x, y, z, 0.0f); }

struct Pair {
    KzAABB box;  // the moving box, centred at the origin
    KzVector3 half;
    KzVector3 motion;
    KzSphere sphere;
    KzCapsule capsule;  // vertical
    KzAABB other;
    KzOBB oriented;  // turned about Y
    f32 angle;
    KzVector3 centre;
    KzVector3 otherHalf;
    f32 radius;
    f32 halfHeight;
};

std::vector<Pair>& pairs() {
    static std::vector<Pair> all;
    if (!all.empty()) return all;
    std::mt19937 rng(20261217u);
    std::uniform_real_distribution<f32> unit(-1.0f, 1.0f);
    std::uniform_real_distribution<f32> size(0.3f, 1.0f);
    std::uniform_real_distribution<f32> far(3.0f, 6.0f);
    for (int i = 0; i < PAIRS; ++i) {
        Pair p{};
        p.half = v(size(rng), size(rng), size(rng));
        p.box = KzAABB{-p.half, p.half};
        KzVector3 dir = v(unit(rng), unit(rng), unit(rng));
        if (dir.lengthSq() < 1e-4f) dir = v(1, 0, 0);
        dir = dir * (1.0f / dir.length());
        p.centre = dir * far(rng);
        p.radius = size(rng);
        p.halfHeight = size(rng);
        p.otherHalf = v(size(rng), size(rng), size(rng));
        p.angle = unit(rng) * 3.14159265f;
        // Towards the other shape with a sideways miss of up to 2.5.
        const KzVector3 aim = p.centre + v(unit(rng), unit(rng), unit(rng)) * 2.5f;
        p.motion = aim * (8.0f / aim.length());
        p.sphere = KzSphere{KzVector3(p.centre.x, p.centre.y, p.centre.z, p.radius)};
        p.capsule.p0 = p.centre - v(0, p.halfHeight, 0);
        p.capsule.p1 = p.centre + v(0, p.halfHeight, 0);
        p.capsule.r = p.radius;
        p.other = KzAABB{p.centre - p.otherHalf, p.centre + p.otherHalf};
        p.oriented.coord = KzMatrix::identity();
        const f32 c = std::cos(p.angle), s = std::sin(p.angle);
        p.oriented.coord.m[0][0] = c;
        p.oriented.coord.m[0][2] = -s;
        p.oriented.coord.m[2][0] = s;
        p.oriented.coord.m[2][2] = c;
        p.oriented.coord.m[3][0] = p.centre.x;
        p.oriented.coord.m[3][1] = p.centre.y;
        p.oriented.coord.m[3][2] = p.centre.z;
        p.oriented.extent = p.otherHalf;
        all.push_back(p);
    }
    return all;
}

// The travelled length of the first contact, or -1 for none.
f32 ours(Kind kind, int i) {
    const Pair& p = pairs()[i];
    f32 d = -1.0f;
    bool hit = false;
    switch (kind) {
        case BOX_SPHERE: hit = sweepAABBSphere(p.box, p.sphere, p.motion, &d, nullptr, nullptr); break;
        case BOX_CAPSULE: hit = sweepAABBCapsule(p.box, p.capsule, p.motion, &d, nullptr, nullptr); break;
        case BOX_BOX: hit = sweepAABBAABB(p.box, p.other, p.motion, &d, nullptr, nullptr); break;
        case BOX_OBB: hit = sweepAABBOBB(p.box, p.oriented, p.motion, &d, nullptr, nullptr); break;
        default: break;
    }
    return hit ? d : -1.0f;
}

struct BulletShapes {
    std::unique_ptr<btBoxShape> box;
    std::unique_ptr<btConvexShape> other;
    btTransform otherAt;
};

std::vector<BulletShapes>& bulletShapes(Kind kind) {
    static std::vector<BulletShapes> all[KIND_COUNT];
    std::vector<BulletShapes>& list = all[kind];
    if (!list.empty()) return list;
    for (const Pair& p : pairs()) {
        BulletShapes s;
        // Bullet keeps its margin inside the box's half sizes (the corners
        // rounded by it); its cast misses touching pairs without one, so the
        // boxes keep a small one.
        s.box = std::make_unique<btBoxShape>(btVector3(p.half.x, p.half.y, p.half.z));
        s.box->setMargin(BULLET_BOX_MARGIN);
        s.otherAt.setIdentity();
        s.otherAt.setOrigin(btVector3(p.centre.x, p.centre.y, p.centre.z));
        switch (kind) {
            case BOX_SPHERE: s.other = std::make_unique<btSphereShape>(p.radius); break;
            case BOX_CAPSULE: s.other = std::make_unique<btCapsuleShape>(p.radius, 2.0f * p.halfHeight); break;
            case BOX_BOX:
            case BOX_OBB: {
                auto b = std::make_unique<btBoxShape>(btVector3(p.otherHalf.x, p.otherHalf.y, p.otherHalf.z));
                b->setMargin(BULLET_BOX_MARGIN);
                s.other = std::move(b);
                // Our rows are the box axes, x' = (c, 0, -s) and z' = (s, 0, c);
                // Bullet's basis holds them as columns: the turn by +angle
                // about Y.
                if (kind == BOX_OBB) s.otherAt.setRotation(btQuaternion(btVector3(0, 1, 0), p.angle));
                break;
            }
            default: break;
        }
        list.push_back(std::move(s));
    }
    return list;
}

f32 bullet(Kind kind, int i) {
    const Pair& p = pairs()[i];
    BulletShapes& s = bulletShapes(kind)[i];
    btVoronoiSimplexSolver simplex;
    btGjkConvexCast cast(s.box.get(), s.other.get(), &simplex);
    btTransform from;
    from.setIdentity();
    btTransform to = from;
    to.setOrigin(btVector3(p.motion.x, p.motion.y, p.motion.z));
    btConvexCast::CastResult result;
    if (!cast.calcTimeOfImpact(from, to, s.otherAt, s.otherAt, result)) return -1.0f;
    return static_cast<f32>(result.m_fraction) * p.motion.length();
}

// The exact first contact of two axis-aligned boxes: the latest entry and
// the earliest exit over the three slabs.
f32 slabSweep(int i) {
    const Pair& p = pairs()[i];
    const f32 lo[3] = {p.box.minpos.x, p.box.minpos.y, p.box.minpos.z};
    const f32 hi[3] = {p.box.maxpos.x, p.box.maxpos.y, p.box.maxpos.z};
    const f32 otherLo[3] = {p.other.minpos.x, p.other.minpos.y, p.other.minpos.z};
    const f32 otherHi[3] = {p.other.maxpos.x, p.other.maxpos.y, p.other.maxpos.z};
    const f32 m[3] = {p.motion.x, p.motion.y, p.motion.z};
    f32 enter = 0.0f;
    f32 leave = 1.0f;
    for (int k = 0; k < 3; ++k) {
        if (m[k] == 0.0f) {
            if (hi[k] < otherLo[k] || lo[k] > otherHi[k]) return -1.0f;
            continue;
        }
        f32 a = (otherLo[k] - hi[k]) / m[k];
        f32 b = (otherHi[k] - lo[k]) / m[k];
        if (a > b) std::swap(a, b);
        enter = std::max(enter, a);
        leave = std::min(leave, b);
    }
    return enter <= leave ? enter * p.motion.length() : -1.0f;
}

// Pairs whose verdict changes when the other shape grows or shrinks by 0.05
// are neither a clear hit nor a clear miss; the check leaves them out.
bool grazing(Kind kind, int i) {
    Pair p = pairs()[i];
    auto with = [&](f32 grow) {
        Pair q = p;
        q.sphere.pos.w += grow;
        q.capsule.r += grow;
        q.other.minpos = q.other.minpos - v(grow, grow, grow);
        q.other.maxpos = q.other.maxpos + v(grow, grow, grow);
        q.oriented.extent = q.oriented.extent + v(grow, grow, grow);
        f32 d = -1.0f;
        switch (kind) {
            case BOX_SPHERE: return sweepAABBSphere(q.box, q.sphere, q.motion, &d, nullptr, nullptr);
            case BOX_CAPSULE: return sweepAABBCapsule(q.box, q.capsule, q.motion, &d, nullptr, nullptr);
            case BOX_BOX: return sweepAABBAABB(q.box, q.other, q.motion, &d, nullptr, nullptr);
            case BOX_OBB: return sweepAABBOBB(q.box, q.oriented, q.motion, &d, nullptr, nullptr);
            default: return false;
        }
    };
    return with(0.05f) != with(-0.05f);
}

void checkAgreement() {
    for (int k = 0; k < KIND_COUNT; ++k) {
        const Kind kind = static_cast<Kind>(k);
        int hits = 0;
        int grazes = 0;
        f32 largest = 0.0f;
        for (int i = 0; i < PAIRS; ++i) {
            const f32 mine = ours(kind, i);
            const f32 ref = kind == BOX_BOX ? slabSweep(i) : bullet(kind, i);
            if (grazing(kind, i)) {
                ++grazes;
                continue;
            }
            // Bullet's box corners are rounded by its margin and may reach a
            // corner contact a little later than the sharp box.
            const f32 tolerance = kind == BOX_BOX ? 5e-3f : 5e-2f;
            const bool ok = (mine < 0.0f) == (ref < 0.0f) && (mine < 0.0f || std::fabs(mine - ref) <= tolerance);
            if (!ok) {
                std::fprintf(stderr, "%s pair %d disagrees: engine %g, reference %g\n", KIND_NAMES[k], i, mine, ref);
                std::exit(1);
            }
            if (mine >= 0.0f) {
                ++hits;
                largest = std::max(largest, std::fabs(mine - ref));
            }
        }
        std::fprintf(stderr, "%s: %d pairs agree (%d hits, largest difference %g), %d grazing pairs left out\n",
                     KIND_NAMES[k], PAIRS - grazes, hits, largest, grazes);
    }
}

template <f32 (*F)(Kind, int)>
void run(benchmark::State& state) {
    const Kind kind = static_cast<Kind>(state.range(0));
    pairs();
    if (F == &bullet) bulletShapes(kind);
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(F(kind, i));
        i = (i + 1) & (PAIRS - 1);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(KIND_NAMES[kind]);
}

void kinds(benchmark::internal::Benchmark* b) {
    for (int k = 0; k < KIND_COUNT; ++k) b->Arg(k);
}

BENCHMARK(run<ours>)->Name("EngineMprSweep")->Apply(kinds);
BENCHMARK(run<bullet>)->Name("BulletGjkConvexCast")->Apply(kinds);

}  // namespace

int main(int argc, char** argv) {
    checkAgreement();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
