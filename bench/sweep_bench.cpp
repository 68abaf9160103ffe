// Sweeps and casts per second on fixed random pairs: the engine's closed-form
// sphere sweeps (against a triangle, a box and a capsule) and segment casts
// (against the same shapes) against Bullet's GJK convex cast doing the same
// query. Before any timing the two are compared pair by pair: the verdicts
// and, where both hit, the travelled lengths; the agreement is printed.
#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkConvexCast.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "engine/geometry/KzGeomPrimitives.h"
#include "engine/geometry/KzSegmentIntersect.h"
#include "engine/geometry/KzSphereSweep.h"

namespace {

constexpr int PAIRS = 1024;

enum Kind { TRIANGLE, BOX, CAPSULE, KINDS };
const char* const KIND_NAMES[KINDS] = {"triangle", "box", "capsule"};

struct Pair {
    KzSphere sphere;  // radius 0 for the segment casts
    KzVector3 motion;
    KzTriangle tri;
    KzAABB box;
    KzCapsule cap;
    // Bullet's view of the same pair.
    std::unique_ptr<btConvexShape> moving;
    std::unique_ptr<btConvexShape> target;
    btTransform targetAt;
};

btVector3 bt(const KzVector3& a) { return btVector3(a.x, a.y, a.z); }

f32 uniform(std::mt19937& rng, f32 lo, f32 hi) { return std::uniform_real_distribution<f32>(lo, hi)(rng); }

KzVector3 randomUnit(std::mt19937& rng) {
    for (;;) {
        const KzVector3 p(uniform(rng, -1, 1), uniform(rng, -1, 1), uniform(rng, -1, 1), 0.0f);
        const f32 l = p.length();
        if (l > 0.1f && l <= 1.0f) return p * (1.0f / l);
    }
}

// Targets lie within 2.5 of the origin; the mover starts 6 to 8 away and
// heads roughly for the origin, so that about half the pairs hit.
std::vector<Pair> makePairs(Kind kind, bool segments) {
    std::mt19937 rng(kind * 7919u + (segments ? 17u : 3u));
    std::vector<Pair> pairs(PAIRS);
    for (Pair& p : pairs) {
        const f32 r = segments ? 0.0f : uniform(rng, 0.2f, 0.8f);
        const KzVector3 start = randomUnit(rng) * uniform(rng, 6.0f, 8.0f);
        const KzVector3 aim(uniform(rng, -1.5f, 1.5f), uniform(rng, -1.5f, 1.5f), uniform(rng, -1.5f, 1.5f), 0.0f);
        const KzVector3 heading = aim - start;
        p.sphere = KzSphere{KzVector3(start.x, start.y, start.z, r)};
        p.motion = heading * (uniform(rng, 0.5f, 1.5f));
        // Bullet's cast loses a bare point; a point is cast as a sphere of
        // radius 0.001 there, within the compared tolerance.
        p.moving = std::make_unique<btSphereShape>(segments ? 0.001f : r);
        p.targetAt.setIdentity();
        switch (kind) {
            case TRIANGLE: {
                p.tri = {randomUnit(rng) * 2.0f, randomUnit(rng) * 2.0f, randomUnit(rng) * 2.0f};
                auto shape = std::make_unique<btTriangleShape>(bt(p.tri.p0), bt(p.tri.p1), bt(p.tri.p2));
                shape->setMargin(0);
                p.target = std::move(shape);
                break;
            }
            case BOX: {
                const KzVector3 c = randomUnit(rng) * 0.5f;
                const KzVector3 h(uniform(rng, 0.3f, 1.2f), uniform(rng, 0.3f, 1.2f), uniform(rng, 0.3f, 1.2f), 0.0f);
                p.box = KzAABB{c - h, c + h};
                auto shape = std::make_unique<btBoxShape>(bt(h));
                shape->setMargin(0);
                p.target = std::move(shape);
                p.targetAt.setOrigin(bt(c));
                break;
            }
            default: {
                const KzVector3 c = randomUnit(rng) * 0.5f;
                const KzVector3 axis = randomUnit(rng);
                const f32 half = uniform(rng, 0.3f, 1.2f);
                const f32 radius = uniform(rng, 0.2f, 0.8f);
                p.cap.p0 = c - axis * half;
                p.cap.p1 = c + axis * half;
                p.cap.r = radius;
                p.target = std::make_unique<btCapsuleShape>(radius, 2.0f * half);
                p.targetAt.setOrigin(bt(c));
                p.targetAt.setRotation(shortestArcQuat(btVector3(0, 1, 0), bt(axis)));
                break;
            }
        }
    }
    return pairs;
}

// The travelled length, or a negative value for no hit.
f32 engine(Kind kind, bool segments, const Pair& p) {
    f32 length = 0.0f;
    ClosestPointResult r;
    r.point = KzVector3(0, 0, 0);
    r.normal = KzVector3(0, 0, 0);
    r.prepare();
    bool hit = false;
    if (segments) {
        const KzVector3 from(p.sphere.pos.x, p.sphere.pos.y, p.sphere.pos.z, 0.0f);
        const KzLineSegment seg{from, from + p.motion};
        switch (kind) {
            case TRIANGLE: hit = intersectLineSegmentTriangle(seg, p.tri, &length, &r, nullptr); break;
            case BOX: hit = intersectLineSegmentAABB(seg, p.box, &length, &r, nullptr); break;
            default: hit = intersectLineSegmentCapsule(seg, p.cap, &length, &r, nullptr); break;
        }
    } else {
        switch (kind) {
            case TRIANGLE: hit = sweepSphereTriangle(p.sphere, p.tri, p.motion, &length, &r, nullptr); break;
            case BOX: hit = sweepSphereAABB(p.sphere, p.box, p.motion, &length, &r, nullptr); break;
            default: hit = sweepSphereCapsule(p.sphere, p.cap, p.motion, &length, &r, nullptr); break;
        }
    }
    return hit ? length : -1.0f;
}

f32 bullet(const Pair& p) {
    btVoronoiSimplexSolver simplex;
    btGjkConvexCast cast(p.moving.get(), p.target.get(), &simplex);
    btConvexCast::CastResult result;
    btTransform from;
    from.setIdentity();
    from.setOrigin(btVector3(p.sphere.pos.x, p.sphere.pos.y, p.sphere.pos.z));
    btTransform to = from;
    to.setOrigin(from.getOrigin() + bt(p.motion));
    if (!cast.calcTimeOfImpact(from, to, p.targetAt, p.targetAt, result) || result.m_fraction > 1) return -1.0f;
    return static_cast<f32>(result.m_fraction) * p.motion.length();
}

std::vector<Pair> gPairs[2][KINDS];

const std::vector<Pair>& pairsOf(Kind kind, bool segments) {
    std::vector<Pair>& p = gPairs[segments ? 1 : 0][kind];
    if (p.empty()) p = makePairs(kind, segments);
    return p;
}

// Prints how far the two agree. Verdicts may differ on grazing pairs (the
// cast stops within its tolerance) and, for triangles, where the engine's
// sweep tries only the edge beyond which the plane contact lies.
void checkAgreement() {
    bool bad = false;
    for (int s = 0; s < 2; ++s) {
        for (int k = 0; k < KINDS; ++k) {
            const auto& pairs = pairsOf(Kind(k), s == 1);
            int hits = 0, verdicts = 0, lengths = 0;
            f32 worst = 0;
            for (const Pair& p : pairs) {
                const f32 a = engine(Kind(k), s == 1, p);
                const f32 b = bullet(p);
                if ((a >= 0) != (b >= 0)) {
                    ++verdicts;
                    continue;
                }
                if (a < 0) continue;
                ++hits;
                const f32 d = std::fabs(a - b);
                if (d > worst) worst = d;
                if (d > 0.01f) ++lengths;
            }
            std::printf("%s %-8s: %d pairs, %d hit in both, %d verdicts differ, %d lengths differ by > 0.01 "
                        "(largest %.4f)\n",
                        s ? "segment" : "sphere ", KIND_NAMES[k], PAIRS, hits, verdicts, lengths, worst);
            // The same queries must mostly agree, or the pairs are not what
            // the timing compares.
            if (verdicts + lengths > PAIRS / 20) bad = true;
        }
    }
    if (bad) {
        std::fprintf(stderr, "the engine and Bullet disagree on too many pairs\n");
        std::exit(1);
    }
}

void runEngine(benchmark::State& state) {
    const Kind kind = Kind(state.range(0));
    const bool segments = state.range(1) != 0;
    const auto& pairs = pairsOf(kind, segments);
    for (auto _ : state) {
        f32 sum = 0;
        for (const Pair& p : pairs) sum += engine(kind, segments, p);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * PAIRS);
    state.SetLabel(KIND_NAMES[kind]);
}

void runBullet(benchmark::State& state) {
    const Kind kind = Kind(state.range(0));
    const auto& pairs = pairsOf(kind, state.range(1) != 0);
    for (auto _ : state) {
        f32 sum = 0;
        for (const Pair& p : pairs) sum += bullet(p);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * PAIRS);
    state.SetLabel(KIND_NAMES[kind]);
}

void kinds(benchmark::internal::Benchmark* b) {
    for (int s = 0; s < 2; ++s) {
        for (int k = 0; k < KINDS; ++k) b->Args({k, s});
    }
}

}  // namespace

BENCHMARK(runEngine)->Name("EngineSweep")->Apply(kinds);
BENCHMARK(runBullet)->Name("BulletGjkCast")->Apply(kinds);

int main(int argc, char** argv) {
    checkAgreement();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
