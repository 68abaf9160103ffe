// Casts per second on fixed random pairs for the moving shapes without a
// closed form: a capsule against a box and a triangle (also against a
// sphere and a capsule), and a box against a triangle, against Bullet's GJK
// convex cast doing the same query. Before any timing the two are compared
// pair by pair (verdicts and, where both hit, travelled lengths) and the
// agreement is printed. The box cast is compared with Bullet's cast of the
// same box grown by the cast's 0.08 margin (a rounded box), which is the
// shape it sweeps.
#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkConvexCast.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "engine/geometry/KzConvexCast.h"

namespace {

constexpr int PAIRS = 1024;

enum Kind { CAPSULE_BOX, CAPSULE_TRIANGLE, CAPSULE_SPHERE, CAPSULE_CAPSULE, BOX_TRIANGLE, KINDS };
const char* const KIND_NAMES[KINDS] = {"capsule-box", "capsule-triangle", "capsule-sphere", "capsule-capsule",
                                       "box-triangle"};

struct Pair {
    KzCapsule mover;      // the moving capsule, or
    KzAABB moverBox;      // the moving box
    KzVector3 motion;
    KzAABB box;
    KzTriangle tri;
    KzSphere sphere;
    KzCapsule cap;
    std::unique_ptr<btConvexShape> moving;
    std::unique_ptr<btConvexShape> movingRounded;  // the box grown by the margin as a ball
    btTransform movingAt;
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

// A Bullet capsule (along its local Y) standing for ours.
std::unique_ptr<btConvexShape> bulletCapsule(const KzCapsule& c, btTransform* at) {
    const KzVector3 e = c.p1 - c.p0;
    const f32 length = e.length();
    at->setIdentity();
    at->setOrigin(bt((c.p0 + c.p1) * 0.5f));
    at->setRotation(shortestArcQuat(btVector3(0, 1, 0), bt(e * (1.0f / length))));
    return std::make_unique<btCapsuleShape>(c.r, length);
}

KzCapsule randomCapsule(std::mt19937& rng, const KzVector3& centre) {
    const KzVector3 axis = randomUnit(rng);
    const f32 half = uniform(rng, 0.3f, 1.2f);
    KzCapsule c;
    c.p0 = centre - axis * half;
    c.p1 = centre + axis * half;
    c.r = uniform(rng, 0.2f, 0.8f);
    return c;
}

// Targets lie within 2.5 of the origin; the mover starts 6 to 8 away and
// heads roughly for the origin, so that about half the pairs hit.
std::vector<Pair> makePairs(Kind kind) {
    std::mt19937 rng(kind * 7919u + 29u);
    std::vector<Pair> pairs(PAIRS);
    for (Pair& p : pairs) {
        const KzVector3 start = randomUnit(rng) * uniform(rng, 6.0f, 8.0f);
        const KzVector3 aim(uniform(rng, -1.5f, 1.5f), uniform(rng, -1.5f, 1.5f), uniform(rng, -1.5f, 1.5f), 0.0f);
        p.motion = (aim - start) * uniform(rng, 0.5f, 1.5f);
        if (kind == BOX_TRIANGLE) {
            const KzVector3 h(uniform(rng, 0.3f, 1.0f), uniform(rng, 0.3f, 1.0f), uniform(rng, 0.3f, 1.0f), 0.0f);
            p.moverBox = KzAABB{start - h, start + h};
            auto shape = std::make_unique<btBoxShape>(bt(h));
            shape->setMargin(0.005f);
            p.moving = std::move(shape);
            // Bullet keeps the margin outside the inner box: half extents h,
            // rounded by 0.08 on every face, edge and corner.
            const f32 margin = 0.08f;
            auto rounded = std::make_unique<btBoxShape>(bt(h + KzVector3(margin, margin, margin, 0.0f)));
            rounded->setMargin(margin);
            p.movingRounded = std::move(rounded);
            p.movingAt.setIdentity();
            p.movingAt.setOrigin(bt(start));
        } else {
            p.mover = randomCapsule(rng, start);
            p.moving = bulletCapsule(p.mover, &p.movingAt);
        }
        p.targetAt.setIdentity();
        switch (kind) {
            case CAPSULE_BOX: {
                const KzVector3 c = randomUnit(rng) * 0.5f;
                const KzVector3 h(uniform(rng, 0.3f, 1.2f), uniform(rng, 0.3f, 1.2f), uniform(rng, 0.3f, 1.2f), 0.0f);
                p.box = KzAABB{c - h, c + h};
                auto shape = std::make_unique<btBoxShape>(bt(h));
                shape->setMargin(0.005f);
                p.target = std::move(shape);
                p.targetAt.setOrigin(bt(c));
                break;
            }
            case CAPSULE_TRIANGLE:
            case BOX_TRIANGLE: {
                p.tri = {randomUnit(rng) * 2.0f, randomUnit(rng) * 2.0f, randomUnit(rng) * 2.0f};
                auto shape = std::make_unique<btTriangleShape>(bt(p.tri.p0), bt(p.tri.p1), bt(p.tri.p2));
                shape->setMargin(0);
                p.target = std::move(shape);
                break;
            }
            case CAPSULE_SPHERE: {
                const KzVector3 c = randomUnit(rng) * 0.5f;
                const f32 r = uniform(rng, 0.3f, 1.2f);
                p.sphere = KzSphere{KzVector3(c.x, c.y, c.z, r)};
                p.target = std::make_unique<btSphereShape>(r);
                p.targetAt.setOrigin(bt(c));
                break;
            }
            default:
                p.cap = randomCapsule(rng, randomUnit(rng) * 0.5f);
                p.target = bulletCapsule(p.cap, &p.targetAt);
                break;
        }
    }
    return pairs;
}

// The travelled length, or a negative value for no hit.
f32 engine(Kind kind, const Pair& p) {
    f32 length = 0.0f;
    bool hit = false;
    switch (kind) {
        case CAPSULE_BOX: hit = sweepCapsuleAABB(p.mover, p.box, p.motion, &length, nullptr, nullptr); break;
        case CAPSULE_TRIANGLE: hit = sweepCapsuleTriangle(p.mover, p.tri, p.motion, &length, nullptr, nullptr); break;
        case CAPSULE_SPHERE: hit = sweepCapsuleSphere(p.mover, p.sphere, p.motion, &length, nullptr, nullptr); break;
        case CAPSULE_CAPSULE: hit = sweepCapsuleCapsule(p.mover, p.cap, p.motion, &length, nullptr, nullptr); break;
        default:
            // The box object's settings: within 0.01 (and the 0.08 margin).
            hit = sweepAABBTriangle(p.moverBox, p.tri, p.motion, &length, nullptr, nullptr, 1e-4f, 0.001f);
            break;
    }
    return hit ? length : -1.0f;
}

f32 bulletCast(const Pair& p, btConvexShape* moving) {
    btVoronoiSimplexSolver simplex;
    btGjkConvexCast cast(moving, p.target.get(), &simplex);
    btConvexCast::CastResult result;
    btTransform to = p.movingAt;
    to.setOrigin(p.movingAt.getOrigin() + bt(p.motion));
    if (!cast.calcTimeOfImpact(p.movingAt, to, p.targetAt, p.targetAt, result) || result.m_fraction > 1) return -1.0f;
    return static_cast<f32>(result.m_fraction) * p.motion.length();
}

// The reference cast of a pair: the rounded box for the box cast.
f32 bullet(const Pair& p) { return bulletCast(p, p.movingRounded ? p.movingRounded.get() : p.moving.get()); }

// The distance between a moving shape, moved along the motion by `travel`,
// and the target.
f32 bulletGap(const Pair& p, btConvexShape* moving, f32 travel) {
    btVoronoiSimplexSolver simplex;
    btGjkEpaPenetrationDepthSolver epa;
    btGjkPairDetector gjk(moving, p.target.get(), &simplex, &epa);
    btGjkPairDetector::ClosestPointInput in;
    in.m_transformA = p.movingAt;
    in.m_transformA.setOrigin(p.movingAt.getOrigin() + bt(p.motion * (travel / p.motion.length())));
    in.m_transformB = p.targetAt;
    btPointCollector out;
    gjk.getClosestPoints(in, out, nullptr);
    return static_cast<f32>(out.m_distance);
}

std::vector<Pair> gPairs[KINDS];

const std::vector<Pair>& pairsOf(Kind kind) {
    if (gPairs[kind].empty()) gPairs[kind] = makePairs(kind);
    return gPairs[kind];
}

// Prints how far the two agree. The capsule casts sweep one sphere of the
// capsule (at the axis point the loose GJK cast found nearest), which lies
// inside the capsule: they may touch later than the whole capsule or pass
// it by, never earlier. A pair that touches earlier (by more than 0.02 of
// travel) is a fault and stops the program.
//
// The box cast is held to the rounded reference: both see the same hits,
// and where the engine stops the rounded box lies 0 to 0.01 (the cast's
// termination distance) from the triangle, within 0.002. Bullet's own cast
// stops a little short of contact, so the travelled lengths are printed
// but the distance at the stop is what is held to the goal.
void checkBoxCast(bool* bad) {
    const auto& pairs = pairsOf(BOX_TRIANGLE);
    const f32 slack = 0.002f;
    int hits = 0, verdicts = 0, outside = 0;
    f32 worstLength = 0, nearest = 1, farthest = 0;
    for (const Pair& p : pairs) {
        const f32 a = engine(BOX_TRIANGLE, p);
        const f32 ref = bulletCast(p, p.movingRounded.get());
        if (a < 0) {
            if (ref >= 0) ++verdicts;
            continue;
        }
        const f32 gap = bulletGap(p, p.movingRounded.get(), a);
        const bool apart = gap < -slack || gap > 0.01f + slack;
        if (ref < 0) ++verdicts;
        if (apart) {
            ++outside;
            std::printf("  box-triangle: engine %.4f, rounded Bullet %.4f, gap there %.4f\n", a, ref, gap);
        }
        if (ref >= 0) {
            ++hits;
            worstLength = std::max(worstLength, std::fabs(a - ref));
        }
        nearest = std::min(nearest, gap);
        farthest = std::max(farthest, gap);
    }
    std::printf("%-16s: %d pairs, %d hit in both against the rounded box, %d verdicts differ, largest length "
                "difference %.4f, gap at the stop %.4f to %.4f (goal 0 to 0.01, +-%.3f), %d outside\n",
                "box-triangle", PAIRS, hits, verdicts, worstLength, nearest, farthest, slack, outside);
    if (outside > 0 || verdicts > 0) *bad = true;
}

void checkAgreement() {
    bool bad = false;
    const f32 tolerance = 0.02f;
    checkBoxCast(&bad);
    for (int k = 0; k < BOX_TRIANGLE; ++k) {
        const auto& pairs = pairsOf(Kind(k));
        int hits = 0, verdicts = 0, lengths = 0, outside = 0;
        f32 worst = 0;
        for (const Pair& p : pairs) {
            const f32 a = engine(Kind(k), p);
            const f32 b = bullet(p);
            // The earliest travel the engine may report.
            if (a >= 0 && (b < 0 || a < b - tolerance)) {
                ++outside;
                std::printf("  %s: engine %.4f, Bullet %.4f\n", KIND_NAMES[k], a, b);
            }
            if ((a >= 0) != (b >= 0)) {
                ++verdicts;
                continue;
            }
            if (a < 0) continue;
            ++hits;
            const f32 d = std::fabs(a - b);
            if (d > worst) worst = d;
            if (d > tolerance) ++lengths;
        }
        std::printf("%-16s: %d pairs, %d hit in both, %d verdicts differ, %d lengths differ by > %.2f "
                    "(largest %.4f), %d outside the bounds\n",
                    KIND_NAMES[k], PAIRS, hits, verdicts, lengths, tolerance, worst, outside);
        if (outside > 0) bad = true;
    }
    if (bad) {
        std::fprintf(stderr, "the engine's casts leave the bounds Bullet sets\n");
        std::exit(1);
    }
}

void runEngine(benchmark::State& state) {
    const Kind kind = Kind(state.range(0));
    const auto& pairs = pairsOf(kind);
    for (auto _ : state) {
        f32 sum = 0;
        for (const Pair& p : pairs) sum += engine(kind, p);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * PAIRS);
    state.SetLabel(KIND_NAMES[kind]);
}

void runBullet(benchmark::State& state) {
    const Kind kind = Kind(state.range(0));
    const auto& pairs = pairsOf(kind);
    for (auto _ : state) {
        f32 sum = 0;
        for (const Pair& p : pairs) sum += bullet(p);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * PAIRS);
    state.SetLabel(KIND_NAMES[kind]);
}

void kinds(benchmark::internal::Benchmark* b) {
    for (int k = 0; k < KINDS; ++k) b->Arg(k);
}

}  // namespace

BENCHMARK(runEngine)->Name("EngineCast")->Apply(kinds);
BENCHMARK(runBullet)->Name("BulletGjkCast")->Apply(kinds);

int main(int argc, char** argv) {
    checkAgreement();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
