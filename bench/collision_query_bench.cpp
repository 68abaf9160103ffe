// World queries of the collision system against Bullet's collision world,
// on the same triangles in the same run: 16 terrain tiles of 1k, 10k and
// 100k triangles in all, four of them placed with a turn and a shift (the
// rest unplaced), registered in sCollision (one group per size: there is
// one collision system) and as btBvhTriangleMeshShape objects of one
// btCollisionWorld per size.
//  - segment casts: sCollision::castLineSegment (both sides, nearest hit)
//    against btCollisionWorld::rayTest with ClosestRayResultCallback;
//  - vertical rays: sCollision::castRayY against rayTest straight down;
//  - box overlap: sCollision::checkGeometry with a box against contactTest
//    with a btBoxShape.
// Both sides must agree on what they find before timing. The table at the
// end gives ours / Bullet per case (goal <= 1.0) and the growth from 1k to
// 100k triangles.
#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/collision/rCollision.h"
#include "engine/collision/sCollisionBlockPool.h"
#include "engine/collision/sCollisionParam.h"
#include "engine/collision/sCollisionQuery.h"
#include "engine/core/KzStream.h"
#include "engine/geometry/KzGeomShapes.h"
#include "tests/support/SbcWriter.h"

namespace {

using testsupport::SbcTri;

constexpr int QUERIES = 512;
constexpr float TILE = 100.0f;
constexpr unsigned PART_TRIANGLES = 2048;
// The tiles placed with a matrix.
constexpr unsigned MOVED[4] = {5, 6, 9, 10};

bool isMoved(unsigned tile) { return std::find(std::begin(MOVED), std::end(MOVED), tile) != std::end(MOVED); }

float groundHeight(float x, float z, unsigned seed) {
    return 3.0f * std::sin(x * 0.11f + seed) * std::cos(z * 0.07f) + 0.5f * std::sin(x * 0.9f + z * 0.7f);
}

// A side x side patch of two-triangle cells over [x0, x0 + TILE] x
// [z0, z0 + TILE], facing up.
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

struct Tile {
    std::vector<SbcTri> local;
    KzMatrix placement;
    rCollision* ours = nullptr;
    btTriangleMesh bulletMesh;
    std::unique_ptr<btBvhTriangleMeshShape> shape;
    std::unique_ptr<btCollisionObject> object;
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
    std::vector<KzLineSegment> segments;
    std::vector<KzRayY> rays;
    std::vector<KzAABB> boxes;
    std::unique_ptr<btBoxShape> boxShape;
};

KzMatrix turnAndShift(float x, float z) {
    KzMatrix m = KzMatrix::identity();
    m.m[0][0] = 0.0f, m.m[0][2] = -1.0f, m.m[2][0] = 1.0f, m.m[2][2] = 0.0f;
    m.m[3][0] = x, m.m[3][2] = z;
    return m;
}

btTransform toBullet(const KzMatrix& m) {
    // Row vectors: the basis rows are the images of the axes; Bullet's
    // matrix takes them as columns.
    const btMatrix3x3 basis(m.m[0][0], m.m[1][0], m.m[2][0], m.m[0][1], m.m[1][1], m.m[2][1], m.m[0][2], m.m[1][2],
                            m.m[2][2]);
    return btTransform(basis, btVector3(m.m[3][0], m.m[3][1], m.m[3][2]));
}

std::unique_ptr<World> makeWorld(sCollision* col, u32 group, const std::string& name, unsigned total) {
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
            // Built around the origin, placed turned a quarter onto its tile.
            t->local = patch(side, -TILE * 0.5f, -TILE * 0.5f, k);
            t->placement = turnAndShift(cx + TILE * 0.5f, cz + TILE * 0.5f);
        } else {
            t->local = patch(side, cx, cz, k);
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
    std::mt19937 rng(77);
    std::uniform_real_distribution<float> u(2.0f, 4 * TILE - 2.0f), e(1.0f, 4.0f), slant(-20.0f, 20.0f);
    for (int i = 0; i < QUERIES; ++i) {
        const float x = u(rng), z = u(rng);
        // Slanted segments from above through the ground; a few end above it.
        KzLineSegment s;
        s.p0 = KzVector3(x, 15.0f, z, 0.0f);
        s.p1 = KzVector3(x + slant(rng), i % 8 == 0 ? 6.0f : -15.0f, z + slant(rng), 0.0f);
        w->segments.push_back(s);
        w->rays.push_back(KzRayY{{u(rng), 20.0f, u(rng)}, -40.0f});
        KzAABB b;
        const float cx = u(rng), cz = u(rng), half = e(rng);
        const float y = groundHeight(cx, cz, 0);
        b.minpos = KzVector3(cx - half, y - half, cz - half, 0.0f);
        b.maxpos = KzVector3(cx + half, y + half, cz + half, 0.0f);
        w->boxes.push_back(b);
    }
    return w;
}

// ---- ours ----

struct SegmentAnswer {
    u32 hits = 0;
    double fractionSum = 0.0;
};

SegmentAnswer oursSegments(World& w) {
    const sCollision::Param& param = w.param;
    sCollision::TriangleInfo out;
    SegmentAnswer a;
    for (const KzLineSegment& s : w.segments) {
        if (w.col->castLineSegment(s, true, &out, &param)) {
            ++a.hits;
            a.fractionSum += out.mDistance;
        }
    }
    return a;
}

SegmentAnswer oursRays(World& w) {
    const sCollision::Param& param = w.param;
    sCollision::TriangleInfo out;
    SegmentAnswer a;
    for (const KzRayY& r : w.rays) {
        // The ray is bounded from below only: keep hits within its length.
        if (w.col->castRayY(r, &out, &param) && out.mDistance <= 1.0f) {
            ++a.hits;
            a.fractionSum += out.mDistance;
        }
    }
    return a;
}

u32 oursBoxes(World& w) {
    const sCollision::Param& param = w.param;
    sCollision::HitList list;
    u32 count = 0;
    for (const KzAABB& b : w.boxes) {
        KzGeomAABB box(b);
        count += w.col->checkGeometry(&box, &list, &param);
    }
    w.col->freePoolBlock(&list);
    return count;
}

// ---- Bullet ----

SegmentAnswer bulletSegments(World& w) {
    SegmentAnswer a;
    for (const KzLineSegment& s : w.segments) {
        const btVector3 from(s.p0.x, s.p0.y, s.p0.z), to(s.p1.x, s.p1.y, s.p1.z);
        btCollisionWorld::ClosestRayResultCallback cb(from, to);
        w.bullet->rayTest(from, to, cb);
        if (cb.hasHit()) {
            ++a.hits;
            a.fractionSum += cb.m_closestHitFraction;
        }
    }
    return a;
}

SegmentAnswer bulletRays(World& w) {
    SegmentAnswer a;
    for (const KzRayY& r : w.rays) {
        const btVector3 from(r.from[0], r.from[1], r.from[2]), to(r.from[0], r.from[1] + r.dir, r.from[2]);
        btCollisionWorld::ClosestRayResultCallback cb(from, to);
        w.bullet->rayTest(from, to, cb);
        if (cb.hasHit()) {
            ++a.hits;
            a.fractionSum += cb.m_closestHitFraction;
        }
    }
    return a;
}

struct BulletContacts : btCollisionWorld::ContactResultCallback {
    std::set<std::pair<const void*, int>> triangles;
    btScalar addSingleResult(btManifoldPoint&, const btCollisionObjectWrapper* a, int, int indexA,
                             const btCollisionObjectWrapper* b, int, int indexB) override {
        // The box is one side, a tile's triangle the other.
        if (a->getCollisionObject()->getCollisionShape()->getShapeType() == TRIANGLE_MESH_SHAPE_PROXYTYPE)
            triangles.emplace(a->getCollisionObject(), indexA);
        else
            triangles.emplace(b->getCollisionObject(), indexB);
        return 0;
    }
};

u32 bulletBoxes(World& w) {
    u32 count = 0;
    for (const KzAABB& b : w.boxes) {
        const KzVector3 half = (b.maxpos - b.minpos) * 0.5f, c = (b.maxpos + b.minpos) * 0.5f;
        btBoxShape shape(btVector3(half.x, half.y, half.z));
        btCollisionObject query;
        query.setCollisionShape(&shape);
        query.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(c.x, c.y, c.z)));
        BulletContacts cb;
        w.bullet->contactTest(&query, cb);
        count += static_cast<u32>(cb.triangles.size());
    }
    return count;
}

// ---- cases ----

struct Case {
    std::string kind;
    World* world;
    std::function<double()> ours;
    std::function<double()> bullet;
};

std::vector<std::unique_ptr<World>>& worlds() {
    static std::vector<std::unique_ptr<World>> all;
    return all;
}

std::vector<Case>& cases() {
    static std::vector<Case> all;
    return all;
}

double secondsOf(const std::function<double()>& run) {
    double best = 1e30;
    for (int r = 0; r < 7; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(run());
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
    }
    return best;
}

bool agree(World& w) {
    bool ok = true;
    // Both find the nearest crossing of every segment; the inside test of
    // ours takes points up to a hair outside an edge, so a segment grazing
    // a tile's border may count for ours alone.
    auto close = [](const SegmentAnswer& a, const SegmentAnswer& b) {
        const u32 d = a.hits > b.hits ? a.hits - b.hits : b.hits - a.hits;
        return d * 100 <= std::max(a.hits, b.hits) &&
               std::fabs(a.fractionSum / std::max(1u, a.hits) - b.fractionSum / std::max(1u, b.hits)) < 1e-2;
    };
    const SegmentAnswer so = oursSegments(w), sb = bulletSegments(w);
    if (!close(so, sb)) {
        std::fprintf(stderr, "%s segments: ours %u hits (sum %.4f), Bullet %u (sum %.4f)\n", w.name.c_str(), so.hits,
                     so.fractionSum, sb.hits, sb.fractionSum);
        ok = false;
    }
    const SegmentAnswer ro = oursRays(w), rb = bulletRays(w);
    if (!close(ro, rb)) {
        std::fprintf(stderr, "%s rays: ours %u hits (sum %.4f), Bullet %u (sum %.4f)\n", w.name.c_str(), ro.hits,
                     ro.fractionSum, rb.hits, rb.fractionSum);
        ok = false;
    }
    // Bullet's contact margin lets a box report triangles it only grazes:
    // ours may list a few fewer.
    const u32 bo = oursBoxes(w), bb = bulletBoxes(w);
    if (bo > bb || (bb - bo) * 10 > bb) {
        std::fprintf(stderr, "%s boxes: ours %u triangles, Bullet %u\n", w.name.c_str(), bo, bb);
        ok = false;
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    sCollision collision;
    worlds().push_back(makeWorld(&collision, 0, "1k", 1000));
    worlds().push_back(makeWorld(&collision, 1, "10k", 10000));
    worlds().push_back(makeWorld(&collision, 2, "100k", 100000));
    bool ok = true;
    for (auto& w : worlds()) ok = agree(*w) && ok;
    if (!ok) {
        std::fprintf(stderr, "the collision system and Bullet disagree on what the queries find\n");
        return 1;
    }
    for (auto& owned : worlds()) {
        World* w = owned.get();
        cases().push_back({"segment casts", w, [w] { return static_cast<double>(oursSegments(*w).hits); },
                           [w] { return static_cast<double>(bulletSegments(*w).hits); }});
        cases().push_back({"vertical rays", w, [w] { return static_cast<double>(oursRays(*w).hits); },
                           [w] { return static_cast<double>(bulletRays(*w).hits); }});
        cases().push_back({"box overlap", w, [w] { return static_cast<double>(oursBoxes(*w)); },
                           [w] { return static_cast<double>(bulletBoxes(*w)); }});
    }
    for (const Case& c : cases()) {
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
    std::vector<double> oursTime(cases().size()), bulletTime(cases().size());
    for (size_t i = 0; i < cases().size(); ++i) {
        const Case& c = cases()[i];
        oursTime[i] = secondsOf(c.ours);
        bulletTime[i] = secondsOf(c.bullet);
        const double ratio = oursTime[i] / bulletTime[i];
        std::printf("%-28s %10u %12.1f %12.1f %8.2f  <= 1.0 %s\n", (c.kind + " " + c.world->name).c_str(),
                    c.world->triangles, oursTime[i] * 1e6, bulletTime[i] * 1e6, ratio, ratio <= 1.0 ? "met" : "MISSED");
    }
    // Growth from 1k to 100k triangles: the first and the last world.
    const size_t kinds = 3, last = cases().size() - kinds;
    for (size_t k = 0; k < kinds; ++k) {
        std::printf("growth 1k -> 100k %-16s ours %6.2fx  Bullet %6.2fx\n", cases()[k].kind.c_str(),
                    oursTime[last + k] / oursTime[k], bulletTime[last + k] / bulletTime[k]);
    }
    collision.clearAll();
    for (auto& w : worlds()) {
        for (auto& t : w->tiles) t->ours->release();
    }
    worlds().clear();
    return 0;
}
