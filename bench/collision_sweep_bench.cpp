// Swept-shape world queries and sliding moves of the collision system
// against Bullet's collision world, on the same triangles in the same run:
//  - sphere and capsule casts (sCollision::castSphereParam /
//    castCapsuleParam) against btCollisionWorld::convexSweepTest with a
//    btSphereShape / btCapsuleShape, over 16 terrain tiles of 1k, 10k and
//    100k triangles in all (four tiles placed with a turn and a shift) as
//    btBvhTriangleMeshShape objects, and over the 10k terrain with 64
//    two-sided walls;
//  - the same casts over a 256 x 256 height field ("sbch") against a
//    btHeightfieldTerrainShape;
//  - a capsule walking 1,000 frames through the terrain with walls by
//    sliding moves (sCollision::castCapsule) against
//    btKinematicCharacterController::playerStep.
// Both sides must agree on what the casts find before timing. The table at
// the end gives ours / Bullet per case (goal <= 1.0), the growth from 1k to
// 100k triangles and the passes per sliding move.
#include <benchmark/benchmark.h>

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletDynamics/Character/btKinematicCharacterController.h>
#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/collision/cSbcHeightField.h"
#include "engine/collision/rCollision.h"
#include "engine/collision/rCollisionHeightField.h"
#include "engine/collision/sCollisionParam.h"
#include "engine/collision/sCollisionQuery.h"
#include "engine/core/KzStream.h"
#include "engine/geometry/KzGeomShapes.h"
#include "tests/support/SbcWriter.h"

namespace {

using testsupport::SbcTri;

constexpr int CASTS = 512;
constexpr float TILE = 100.0f;
constexpr unsigned PART_TRIANGLES = 2048;
constexpr unsigned MOVED[4] = {5, 6, 9, 10};
constexpr int WALK_FRAMES = 1000;
constexpr float SPHERE_R = 0.5f;
constexpr float CAPSULE_HALF = 0.5f, CAPSULE_R = 0.3f;

bool isMoved(unsigned tile) { return std::find(std::begin(MOVED), std::end(MOVED), tile) != std::end(MOVED); }

float groundHeight(float x, float z, unsigned seed) {
    return 3.0f * std::sin(x * 0.11f + seed) * std::cos(z * 0.07f) + 0.5f * std::sin(x * 0.9f + z * 0.7f);
}

std::vector<SbcTri> patch(unsigned side, float x0, float z0, unsigned seed) {
    const float cell = TILE / static_cast<float>(side);
    std::vector<SbcTri> t;
    auto h = [&](unsigned i, unsigned j) { return groundHeight(x0 + i * cell, z0 + j * cell, seed); };
    for (unsigned j = 0; j < side; ++j) {
        for (unsigned i = 0; i < side; ++i) {
            const float xa = x0 + i * cell, xb = xa + cell, za = z0 + j * cell, zb = za + cell;
            t.push_back(SbcTri{{{xa, h(i, j), za}, {xa, h(i, j + 1), zb}, {xb, h(i + 1, j), za}}, 0});
            t.push_back(SbcTri{{{xb, h(i + 1, j), za}, {xa, h(i, j + 1), zb}, {xb, h(i + 1, j + 1), zb}}, 0});
        }
    }
    return t;
}

// Four two-sided walls 8 long and 12 high across a tile's area (in its own
// coordinates).
void addWalls(std::vector<SbcTri>* t, float x0, float z0) {
    for (unsigned k = 0; k < 4; ++k) {
        const float x = x0 + 20.0f + 20.0f * k, z = z0 + 15.0f + 17.0f * k, y0 = -6.0f, y1 = 6.0f;
        const float a[3] = {x, y0, z}, b[3] = {x, y0, z + 8}, c[3] = {x, y1, z}, d[3] = {x, y1, z + 8};
        auto tri = [&](const float* p, const float* q, const float* r) {
            t->push_back(SbcTri{{{p[0], p[1], p[2]}, {q[0], q[1], q[2]}, {r[0], r[1], r[2]}}, 0});
        };
        tri(a, b, c), tri(c, b, d);  // facing -X
        tri(a, c, b), tri(c, d, b);  // facing +X
    }
}

struct Tile {
    std::vector<SbcTri> local;
    KzMatrix placement;
    rCollision* ours = nullptr;
    btTriangleMesh bulletMesh;
    std::unique_ptr<btBvhTriangleMeshShape> shape;
    std::unique_ptr<btCollisionObject> object;
};

struct Cast {
    KzVector3 from, to;
};

struct World {
    std::string name;
    unsigned triangles = 0;
    sCollision* col = nullptr;
    sCollision::Param param;
    std::vector<std::unique_ptr<Tile>> tiles;
    btDefaultCollisionConfiguration config;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    btDbvtBroadphase broadphase;
    std::unique_ptr<btCollisionWorld> bullet;
    std::vector<Cast> casts;
    // Height fields only.
    rCollisionHeightField* field = nullptr;
    std::vector<float> heights;
    std::unique_ptr<btHeightfieldTerrainShape> fieldShape;
    std::unique_ptr<btCollisionObject> fieldObject;
};

KzMatrix turnAndShift(float x, float z) {
    KzMatrix m = KzMatrix::identity();
    m.m[0][0] = 0.0f, m.m[0][2] = -1.0f, m.m[2][0] = 1.0f, m.m[2][2] = 0.0f;
    m.m[3][0] = x, m.m[3][2] = z;
    return m;
}

btTransform toBullet(const KzMatrix& m) {
    const btMatrix3x3 basis(m.m[0][0], m.m[1][0], m.m[2][0], m.m[0][1], m.m[1][1], m.m[2][1], m.m[0][2], m.m[1][2],
                            m.m[2][2]);
    return btTransform(basis, btVector3(m.m[3][0], m.m[3][1], m.m[3][2]));
}

void makeCasts(World* w, float lo, float hi) {
    std::mt19937 rng(91);
    std::uniform_real_distribution<float> u(lo, hi), slant(-20.0f, 20.0f);
    for (int i = 0; i < CASTS; ++i) {
        const float x = u(rng), z = u(rng);
        Cast c;
        c.from = KzVector3(x, 15.0f, z, 0.0f);
        c.to = KzVector3(x + slant(rng), i % 8 == 0 ? 9.0f : -15.0f, z + slant(rng), 0.0f);
        w->casts.push_back(c);
    }
}

std::unique_ptr<World> makeWorld(sCollision* col, u32 group, const std::string& name, unsigned total, bool walls) {
    auto w = std::make_unique<World>();
    w->name = name;
    w->col = col;
    w->param.mGroupMask = 1u << group;
    w->dispatcher = std::make_unique<btCollisionDispatcher>(&w->config);
    w->bullet = std::make_unique<btCollisionWorld>(w->dispatcher.get(), &w->broadphase, &w->config);
    const unsigned side = std::max(1u, static_cast<unsigned>(std::lround(std::sqrt(total / 16.0 / 2.0))));
    for (unsigned k = 0; k < 16; ++k) {
        auto t = std::make_unique<Tile>();
        const float cx = (k % 4) * TILE, cz = (k / 4) * TILE;
        if (isMoved(k)) {
            t->local = patch(side, -TILE * 0.5f, -TILE * 0.5f, k);
            if (walls) addWalls(&t->local, -TILE * 0.5f, -TILE * 0.5f);
            t->placement = turnAndShift(cx + TILE * 0.5f, cz + TILE * 0.5f);
        } else {
            t->local = patch(side, cx, cz, k);
            if (walls) addWalls(&t->local, cx, cz);
            t->placement = KzMatrix::identity();
        }
        w->triangles += static_cast<unsigned>(t->local.size());
        std::vector<std::vector<SbcTri>> parts;
        for (size_t i = 0; i < t->local.size(); i += PART_TRIANGLES) {
            parts.emplace_back(t->local.begin() + i, t->local.begin() + std::min(t->local.size(), i + PART_TRIANGLES));
        }
        testsupport::SbcOptions o;
        o.unitNormals = true;
        std::vector<unsigned char> bytes = testsupport::makeSbc(parts, o);
        KzMemoryStream stream(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
        t->ours = new rCollision;
        if (!t->ours->load(&stream)) {
            std::fprintf(stderr, "%s: a tile did not load\n", name.c_str());
            std::exit(1);
        }
        const u32 slot = w->col->registSbc(t->ours, 1, group, true, false);
        if (isMoved(k) && !w->col->moveSbcAll(slot, &t->placement, false)) {
            std::fprintf(stderr, "%s: a tile did not move\n", name.c_str());
            std::exit(1);
        }
        for (const SbcTri& tri : t->local) {
            t->bulletMesh.addTriangle(btVector3(tri.v[0][0], tri.v[0][1], tri.v[0][2]),
                                      btVector3(tri.v[1][0], tri.v[1][1], tri.v[1][2]),
                                      btVector3(tri.v[2][0], tri.v[2][1], tri.v[2][2]), false);
        }
        t->shape = std::make_unique<btBvhTriangleMeshShape>(&t->bulletMesh, true, true);
        t->object = std::make_unique<btCollisionObject>();
        t->object->setCollisionShape(t->shape.get());
        t->object->setWorldTransform(toBullet(t->placement));
        w->bullet->addCollisionObject(t->object.get());
        w->tiles.push_back(std::move(t));
    }
    w->bullet->updateAabbs();
    makeCasts(w.get(), 2.0f, 4 * TILE - 2.0f);
    return w;
}

// A 256 x 256 field of one-unit cells with gentle hills; the cells' stored
// normals are set from their corners.
std::unique_ptr<World> makeFieldWorld(sCollision* col) {
    auto w = std::make_unique<World>();
    w->name = "sbch 256";
    w->col = col;
    w->param.mSources = 0;  // height fields only
    w->dispatcher = std::make_unique<btCollisionDispatcher>(&w->config);
    w->bullet = std::make_unique<btCollisionWorld>(w->dispatcher.get(), &w->broadphase, &w->config);
    const unsigned n = 256, stride = n + 1;
    w->heights.resize(stride * stride);
    for (unsigned z = 0; z <= n; ++z)
        for (unsigned x = 0; x <= n; ++x) w->heights[x + z * stride] = 2.0f * std::sin(x * 0.05f) * std::cos(z * 0.04f);
    std::vector<unsigned char> bytes = testsupport::makeSbch(n, n, w->heights);
    KzMemoryStream stream(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    w->field = new rCollisionHeightField;
    if (!w->field->load(&stream)) {
        std::fprintf(stderr, "the height field did not load\n");
        std::exit(1);
    }
    const_cast<rCollisionHeightField::Attribute*>(w->field->getAttribute(0))->mBytes[0] = 1;
    const_cast<rCollisionHeightField::Attribute*>(w->field->getAttribute(1))->mBytes[0] = 1;
    for (u32 r = 0; r < w->field->getRecordCount(); ++r) {
        KzVector3 a[3], b[3];
        if (!w->field->getQuadTriangles(a, b, nullptr, r)) continue;
        auto* rec = const_cast<rCollisionHeightField::Record*>(w->field->getRecord(r));
        const KzVector3 na = (a[1] - a[0]).cross(a[2] - a[0]) * (1.0f / (a[1] - a[0]).cross(a[2] - a[0]).length());
        const KzVector3 nb = (b[1] - b[0]).cross(b[2] - b[0]) * (1.0f / (b[1] - b[0]).cross(b[2] - b[0]).length());
        const float s0 = na.y < 0 ? -1.0f : 1.0f, s1 = nb.y < 0 ? -1.0f : 1.0f;
        rec->mNormal0[0] = na.x * s0, rec->mNormal0[1] = na.y * s0, rec->mNormal0[2] = na.z * s0;
        rec->mNormal1[0] = nb.x * s1, rec->mNormal1[1] = nb.y * s1, rec->mNormal1[2] = nb.z * s1;
    }
    col->getHeightFields()->add(w->field);
    w->triangles = n * n * 2;
    const float lo = *std::min_element(w->heights.begin(), w->heights.end());
    const float hi = *std::max_element(w->heights.begin(), w->heights.end());
    w->fieldShape = std::make_unique<btHeightfieldTerrainShape>(static_cast<int>(stride), static_cast<int>(stride),
                                                                w->heights.data(), 1.0f, lo, hi, 1, PHY_FLOAT, false);
    w->fieldShape->setUseZigzagSubdivision(true);
    w->fieldObject = std::make_unique<btCollisionObject>();
    w->fieldObject->setCollisionShape(w->fieldShape.get());
    w->fieldObject->setWorldTransform(
        btTransform(btQuaternion::getIdentity(), btVector3(n * 0.5f, (lo + hi) * 0.5f, n * 0.5f)));
    w->bullet->addCollisionObject(w->fieldObject.get());
    w->bullet->updateAabbs();
    makeCasts(w.get(), 22.0f, n - 22.0f);
    return w;
}

struct Answer {
    u32 hits = 0;
    double fractionSum = 0.0;
};

KzCapsule oursCapsule() {
    KzCapsule c;
    c.p0 = KzVector3(0, -CAPSULE_HALF, 0, 0);
    c.p1 = KzVector3(0, CAPSULE_HALF, 0, 0);
    c.r = CAPSULE_R;
    return c;
}

template <bool Capsule>
Answer oursCasts(World& w) {
    const KzSphere sphere{KzVector3(0, 0, 0, SPHERE_R)};
    const KzCapsule capsule = oursCapsule();
    sCollision::TriangleInfo out;
    Answer a;
    for (const Cast& c : w.casts) {
        KzVector3 end = c.to;
        const u32 code = Capsule ? w.col->castCapsuleParam(&end, c.from, capsule, &out, &w.param)
                                 : w.col->castSphereParam(&end, c.from, sphere, &out, &w.param);
        if (code) {
            ++a.hits;
            a.fractionSum += out.mDistance / (c.to - c.from).length();
        }
    }
    return a;
}

template <bool Capsule>
Answer bulletCasts(World& w) {
    btSphereShape sphere(SPHERE_R);
    btCapsuleShape capsule(CAPSULE_R, 2.0f * CAPSULE_HALF);
    btConvexShape* shape = Capsule ? static_cast<btConvexShape*>(&capsule) : static_cast<btConvexShape*>(&sphere);
    Answer a;
    for (const Cast& c : w.casts) {
        const btVector3 from(c.from.x, c.from.y, c.from.z), to(c.to.x, c.to.y, c.to.z);
        btCollisionWorld::ClosestConvexResultCallback cb(from, to);
        w.bullet->convexSweepTest(shape, btTransform(btQuaternion::getIdentity(), from),
                                  btTransform(btQuaternion::getIdentity(), to), cb);
        if (cb.hasHit()) {
            ++a.hits;
            a.fractionSum += cb.m_closestHitFraction;
        }
    }
    return a;
}

// ---- the walk ----

KzVector3 walkVelocity(int frame) {
    const float a = frame * 0.01f;
    return KzVector3(6.0f * std::cos(a), 0.0f, 6.0f * std::sin(a), 0.0f);
}

struct WalkResult {
    double travelled = 0.0;
    u64 passes = 0;
};

constexpr float WALK_DT = 1.0f / 30.0f;

WalkResult oursWalk(World& w) {
    const KzCapsule capsule = oursCapsule();
    sCollision::Param param = w.param;
    KzVector3 p(150.0f, 10.0f, 150.0f, 0.0f);
    WalkResult r;
    const u32 slot = sCollision::getThreadSlot();
    for (int f = 0; f < WALK_FRAMES; ++f) {
        const KzVector3 v = walkVelocity(f);
        KzVector3 target = p + v * WALK_DT + KzVector3(0, -9.8f * WALK_DT, 0, 0);
        w.col->castCapsule(&target, p, capsule, &param);
        r.travelled += (target - p).length();
        r.passes += w.col->mSlotIterations[slot] + 1;
        p = target;
    }
    return r;
}

WalkResult bulletWalk(World& w) {
    btPairCachingGhostObject ghost;
    btCapsuleShape shape(CAPSULE_R, 2.0f * CAPSULE_HALF);
    ghost.setCollisionShape(&shape);
    ghost.setCollisionFlags(btCollisionObject::CF_CHARACTER_OBJECT);
    ghost.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(150.0f, 10.0f, 150.0f)));
    btGhostPairCallback ghostCallback;
    w.broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(&ghostCallback);
    w.bullet->addCollisionObject(&ghost, btBroadphaseProxy::CharacterFilter,
                                 btBroadphaseProxy::StaticFilter | btBroadphaseProxy::DefaultFilter);
    btKinematicCharacterController controller(&ghost, &shape, 0.35f, btVector3(0, 1, 0));
    controller.setGravity(btVector3(0, -9.8f, 0));
    WalkResult r;
    btVector3 last = ghost.getWorldTransform().getOrigin();
    for (int f = 0; f < WALK_FRAMES; ++f) {
        const KzVector3 v = walkVelocity(f);
        controller.setWalkDirection(btVector3(v.x, v.y, v.z) * WALK_DT);
        // The ghost's pairs come from the broad phase, as a dynamics
        // world's step would refresh them.
        w.bullet->updateSingleAabb(&ghost);
        w.broadphase.calculateOverlappingPairs(w.dispatcher.get());
        controller.playerStep(w.bullet.get(), WALK_DT);
        const btVector3 now = ghost.getWorldTransform().getOrigin();
        r.travelled += (now - last).length();
        last = now;
    }
    w.bullet->removeCollisionObject(&ghost);
    w.broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(nullptr);
    return r;
}

// ---- cases ----

struct Case {
    std::string kind;
    World* world;
    std::function<double()> ours;
    std::function<double()> bullet;
};

double secondsOf(const std::function<double()>& run) {
    double best = 1e30;
    for (int r = 0; r < 5; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(run());
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
    }
    return best;
}

template <bool Capsule>
bool agree(World& w) {
    const Answer o = oursCasts<Capsule>(w), b = bulletCasts<Capsule>(w);
    const u32 d = o.hits > b.hits ? o.hits - b.hits : b.hits - o.hits;
    const double mo = o.fractionSum / std::max(1u, o.hits), mb = b.fractionSum / std::max(1u, b.hits);
    // Bullet's margins stop a shape a little earlier; the means agree to 0.01.
    if (d * 50 > std::max(o.hits, b.hits) || std::fabs(mo - mb) > 0.01) {
        std::fprintf(stderr, "%s %s casts: ours %u hits (mean fraction %.4f), Bullet %u (%.4f)\n", w.name.c_str(),
                     Capsule ? "capsule" : "sphere", o.hits, mo, b.hits, mb);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    sCollision collision;
    std::vector<std::unique_ptr<World>> worlds;
    worlds.push_back(makeWorld(&collision, 0, "1k", 1000, false));
    worlds.push_back(makeWorld(&collision, 1, "10k", 10000, false));
    worlds.push_back(makeWorld(&collision, 2, "100k", 100000, false));
    worlds.push_back(makeWorld(&collision, 3, "10k walls", 10000, true));
    worlds.push_back(makeFieldWorld(&collision));
    bool ok = true;
    for (auto& w : worlds) ok = agree<false>(*w) && agree<true>(*w) && ok;
    if (!ok) {
        std::fprintf(stderr, "the collision system and Bullet disagree on what the casts find\n");
        return 1;
    }
    std::vector<Case> cases;
    for (auto& owned : worlds) {
        World* w = owned.get();
        cases.push_back({"sphere casts", w, [w] { return static_cast<double>(oursCasts<false>(*w).hits); },
                         [w] { return static_cast<double>(bulletCasts<false>(*w).hits); }});
        cases.push_back({"capsule casts", w, [w] { return static_cast<double>(oursCasts<true>(*w).hits); },
                         [w] { return static_cast<double>(bulletCasts<true>(*w).hits); }});
    }
    World* walls = worlds[3].get();
    cases.push_back({"capsule walk", walls, [walls] { return oursWalk(*walls).travelled; },
                     [walls] { return bulletWalk(*walls).travelled; }});
    for (const Case& c : cases) {
        const std::string tag = c.kind + " " + c.world->name;
        benchmark::RegisterBenchmark(("ours/" + tag).c_str(), [&c](benchmark::State& s) {
            for (auto _ : s) benchmark::DoNotOptimize(c.ours());
        });
        benchmark::RegisterBenchmark(("bullet/" + tag).c_str(), [&c](benchmark::State& s) {
            for (auto _ : s) benchmark::DoNotOptimize(c.bullet());
        });
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\n%-28s %10s %12s %12s %8s  goal\n", "case", "triangles", "ours us", "Bullet us", "ratio");
    std::vector<double> oursTime(cases.size()), bulletTime(cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        oursTime[i] = secondsOf(c.ours);
        bulletTime[i] = secondsOf(c.bullet);
        const double ratio = oursTime[i] / bulletTime[i];
        std::printf("%-28s %10u %12.1f %12.1f %8.2f  <= 1.0 %s\n", (c.kind + " " + c.world->name).c_str(),
                    c.world->triangles, oursTime[i] * 1e6, bulletTime[i] * 1e6, ratio, ratio <= 1.0 ? "met" : "MISSED");
    }
    for (size_t k = 0; k < 2; ++k) {
        std::printf("growth 1k -> 100k %-16s ours %6.2fx  Bullet %6.2fx\n", cases[k].kind.c_str(),
                    oursTime[4 + k] / oursTime[k], bulletTime[4 + k] / bulletTime[k]);
    }
    const WalkResult walk = oursWalk(*walls), bulletWalked = bulletWalk(*walls);
    std::printf("capsule walk: %.2f passes per move; travelled ours %.1f, Bullet %.1f\n",
                static_cast<double>(walk.passes) / WALK_FRAMES, walk.travelled, bulletWalked.travelled);
    collision.clearAll();
    for (auto& w : worlds) {
        for (auto& t : w->tiles) t->ours->release();
        if (w->field) w->field->release();
    }
    worlds.clear();
    return 0;
}
