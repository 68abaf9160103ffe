// Static collision structures against Bullet on the same triangles, in the
// same run:
//  - first-hit segment walks of an "sbc" mesh (four-wide trees) against
//    btBvhTriangleMeshShape::performRaycast, and all-hit box walks against
//    processAllTriangles, on 1k, 10k and 100k scattered triangles and a
//    rough terrain; both sides run the same triangle test per candidate;
//  - the dynamic tree's insert, update (reinsert from the root) and box
//    query against btDbvt's insert, update and collideTV, 1k to 100k leaves;
//  - vertical rays on a 256 x 256 "sbch" height field against
//    btHeightfieldTerrainShape::performRaycast.
// Before timing, both sides must agree on what the queries find. The table
// at the end gives ours / Bullet per case (goal <= 1.0).
#include <benchmark/benchmark.h>

#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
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

#include "engine/collision/cDynamicBVHCollision.h"
#include "engine/collision/rCollision.h"
#include "engine/collision/rCollisionHeightField.h"
#include "engine/core/KzStream.h"
#include "engine/geometry/KzGeomPrimitives.h"
#include "engine/geometry/KzGeomShapes.h"
#include "tests/support/SbcWriter.h"

namespace {

using testsupport::SbcTri;

constexpr int QUERIES = 512;
constexpr unsigned PART_TRIANGLES = 16384;

KzVector3 kv(const btVector3& v) { return KzVector3(v.x(), v.y(), v.z(), 0.0f); }

// ---- meshes --------------------------------------------------------------------------------------
struct Mesh {
    std::string name;
    std::vector<SbcTri> tris;
    rCollision ours;
    btTriangleMesh bulletMesh;
    std::unique_ptr<btBvhTriangleMeshShape> bullet;
    std::vector<KzLineSegment> segments;
    std::vector<KzAABB> boxes;
};

std::vector<SbcTri> scattered(unsigned n, unsigned seed) {
    std::mt19937 rng(seed);
    const float extent = 10.0f * std::sqrt(static_cast<float>(n));
    std::uniform_real_distribution<float> u(0.0f, extent), h(0.0f, 20.0f), s(0.5f, 3.0f);
    std::vector<SbcTri> t;
    for (unsigned i = 0; i < n; ++i) {
        const float x = u(rng), y = h(rng), z = u(rng), a = s(rng), b = s(rng);
        t.push_back(SbcTri{{{x, y, z}, {x + a, y + 0.3f * b, z}, {x, y + 0.5f * a, z + b}}, 0});
    }
    return t;
}

std::vector<SbcTri> terrain(unsigned cells, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> bump(-0.5f, 0.5f);
    std::vector<float> hgt((cells + 1) * (cells + 1));
    for (unsigned z = 0; z <= cells; ++z) {
        for (unsigned x = 0; x <= cells; ++x) {
            hgt[x + z * (cells + 1)] = 4.0f * std::sin(x * 0.11f) * std::cos(z * 0.07f) + bump(rng);
        }
    }
    std::vector<SbcTri> t;
    auto at = [&](unsigned x, unsigned z) { return hgt[x + z * (cells + 1)]; };
    for (unsigned z = 0; z < cells; ++z) {
        for (unsigned x = 0; x < cells; ++x) {
            const float x0 = 2.0f * x, x1 = x0 + 2, z0 = 2.0f * z, z1 = z0 + 2;
            t.push_back(SbcTri{{{x0, at(x, z), z0}, {x1, at(x + 1, z), z0}, {x1, at(x + 1, z + 1), z1}}, 0});
            t.push_back(SbcTri{{{x0, at(x, z), z0}, {x1, at(x + 1, z + 1), z1}, {x0, at(x, z + 1), z1}}, 0});
        }
    }
    return t;
}

std::unique_ptr<Mesh> makeMesh(const std::string& name, std::vector<SbcTri> tris, bool flat) {
    auto m = std::make_unique<Mesh>();
    m->name = name;
    m->tris = std::move(tris);
    // Parts of neighbouring triangles (sorted by x then z).
    std::vector<SbcTri> sorted = m->tris;
    std::sort(sorted.begin(), sorted.end(), [](const SbcTri& a, const SbcTri& b) {
        return a.v[0][0] != b.v[0][0] ? a.v[0][0] < b.v[0][0] : a.v[0][2] < b.v[0][2];
    });
    std::vector<std::vector<SbcTri>> parts;
    for (size_t i = 0; i < sorted.size(); i += PART_TRIANGLES) {
        parts.emplace_back(sorted.begin() + i, sorted.begin() + std::min(sorted.size(), i + PART_TRIANGLES));
    }
    testsupport::SbcOptions o;
    o.rootKind = 1, o.partKind = 1, o.nodeForm = 1;
    std::vector<unsigned char> bytes = testsupport::makeSbc(parts, o);
    KzMemoryStream stream(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    if (!m->ours.load(&stream)) {
        std::fprintf(stderr, "%s: the mesh did not load\n", name.c_str());
        std::exit(1);
    }
    for (const SbcTri& t : m->tris) {
        m->bulletMesh.addTriangle(btVector3(t.v[0][0], t.v[0][1], t.v[0][2]), btVector3(t.v[1][0], t.v[1][1], t.v[1][2]),
                                  btVector3(t.v[2][0], t.v[2][1], t.v[2][2]), false);
    }
    m->bullet = std::make_unique<btBvhTriangleMeshShape>(&m->bulletMesh, true, true);
    // Queries: segments from above down through the mesh at a slant, and
    // boxes of a few triangles' size.
    const KzVector3 lo = m->ours.getHeader().mMin, hi = m->ours.getHeader().mMax;
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> ux(lo.x, hi.x), uz(lo.z, hi.z), e(1.0f, 6.0f);
    for (int i = 0; i < QUERIES; ++i) {
        const float x = ux(rng), z = uz(rng);
        KzLineSegment s;
        s.p0 = KzVector3(x, hi.y + 5.0f, z, 0.0f);
        s.p1 = flat ? KzVector3(x + 3.0f, lo.y - 5.0f, z + 2.0f, 0.0f) : KzVector3(x + 40.0f, lo.y - 5.0f, z + 25.0f, 0.0f);
        m->segments.push_back(s);
        KzAABB b;
        const float w = e(rng);
        b.minpos = KzVector3(x, lo.y, z, 0.0f);
        b.maxpos = KzVector3(x + w, hi.y, z + w, 0.0f);
        m->boxes.push_back(b);
    }
    return m;
}

KzTriangle triangleOf(const rCollision& mesh, u32 part, u32 leaf) {
    const rCollision::Primitive* p = mesh.getPrimitive(part, leaf);
    KzTriangle t;
    t.p0 = *mesh.getVertex(part, p->mTriangle[0], 0);
    t.p1 = *mesh.getVertex(part, p->mTriangle[0], 1);
    t.p2 = *mesh.getVertex(part, p->mTriangle[0], 2);
    t.p0.w = t.p1.w = t.p2.w = 0.0f;
    return t;
}

struct OurWalk {
    rCollision* mesh;
    KzGeometry* query;
    const KzLineSegment* segment;
    u32 count;
};

u32 ourSegmentLeaf(void* owner, void* param, u32 leaf, const cGridCollision::QueryStamp*) {
    auto* w = static_cast<OurWalk*>(owner);
    const u32 part = static_cast<u32>(reinterpret_cast<uintptr_t>(param));
    return isHitTriangleLineSegment(triangleOf(*w->mesh, part, leaf), *w->segment) ? 1u : 0u;
}

u32 ourSegmentPart(void* owner, void*, u32 part, const cGridCollision::QueryStamp*) {
    auto* w = static_cast<OurWalk*>(owner);
    return w->mesh->traversePartFirst(part, w->query, w, ourSegmentLeaf,
                                      reinterpret_cast<void*>(static_cast<uintptr_t>(part)), 0);
}

u32 ourBoxLeaf(void* owner, void*, u32, const cGridCollision::QueryStamp*) {
    ++static_cast<OurWalk*>(owner)->count;
    return 0;
}

u32 ourBoxPart(void* owner, void*, u32 part, const cGridCollision::QueryStamp*) {
    auto* w = static_cast<OurWalk*>(owner);
    w->mesh->traversePart(part, w->query, w, ourBoxLeaf, nullptr, 0);
    return 0;
}

u32 oursSegments(Mesh& m) {
    u32 hits = 0;
    for (const KzLineSegment& s : m.segments) {
        KzGeomLineSegment q;
        q.mLineSegment = s;
        OurWalk w{&m.ours, &q, &s, 0};
        hits += m.ours.traverseRootFirst(&q, &w, ourSegmentPart, nullptr, 0) != 0;
    }
    return hits;
}

struct BulletSegmentCallback : btTriangleCallback {
    const KzLineSegment* segment = nullptr;
    bool hit = false;
    void processTriangle(btVector3* tri, int, int) override {
        KzTriangle t{kv(tri[0]), kv(tri[1]), kv(tri[2])};
        if (isHitTriangleLineSegment(t, *segment)) hit = true;
    }
};

u32 bulletSegments(Mesh& m) {
    u32 hits = 0;
    BulletSegmentCallback cb;
    for (const KzLineSegment& s : m.segments) {
        cb.segment = &s;
        cb.hit = false;
        m.bullet->performRaycast(&cb, btVector3(s.p0.x, s.p0.y, s.p0.z), btVector3(s.p1.x, s.p1.y, s.p1.z));
        hits += cb.hit;
    }
    return hits;
}

u32 oursBoxes(Mesh& m) {
    u32 count = 0;
    for (const KzAABB& b : m.boxes) {
        KzGeomAABB q(b);
        OurWalk w{&m.ours, &q, nullptr, 0};
        m.ours.traverseRoot(&q, &w, ourBoxPart, nullptr, 0);
        count += w.count;
    }
    return count;
}

struct BulletCount : btTriangleCallback {
    u32 count = 0;
    void processTriangle(btVector3*, int, int) override { ++count; }
};

u32 bulletBoxes(Mesh& m) {
    BulletCount cb;
    for (const KzAABB& b : m.boxes) {
        m.bullet->processAllTriangles(&cb, btVector3(b.minpos.x, b.minpos.y, b.minpos.z),
                                      btVector3(b.maxpos.x, b.maxpos.y, b.maxpos.z));
    }
    return cb.count;
}

// ---- dynamic trees -------------------------------------------------------------------------------
struct Leaves {
    std::vector<KzAABB> boxes;
    std::vector<KzAABB> moved;
    std::vector<KzAABB> queries;
};

Leaves makeLeaves(unsigned n) {
    Leaves l;
    std::mt19937 rng(n);
    const float extent = 4.0f * std::sqrt(static_cast<float>(n));
    std::uniform_real_distribution<float> u(0.0f, extent), s(0.5f, 2.0f), d(-1.0f, 1.0f);
    for (unsigned i = 0; i < n; ++i) {
        KzAABB b;
        const float x = u(rng), y = u(rng) * 0.1f, z = u(rng), e = s(rng);
        b.minpos = KzVector3(x, y, z, 0.0f);
        b.maxpos = KzVector3(x + e, y + e, z + e, 0.0f);
        l.boxes.push_back(b);
        KzAABB m = b;
        const float dx = d(rng), dz = d(rng);
        m.minpos.x += dx, m.maxpos.x += dx, m.minpos.z += dz, m.maxpos.z += dz;
        l.moved.push_back(m);
    }
    for (int i = 0; i < QUERIES; ++i) {
        KzAABB b;
        const float x = u(rng), z = u(rng);
        b.minpos = KzVector3(x, 0.0f, z, 0.0f);
        b.maxpos = KzVector3(x + 6.0f, extent, z + 6.0f, 0.0f);
        l.queries.push_back(b);
    }
    return l;
}

btDbvtVolume vol(const KzAABB& b) {
    return btDbvtVolume::FromMM(btVector3(b.minpos.x, b.minpos.y, b.minpos.z), btVector3(b.maxpos.x, b.maxpos.y, b.maxpos.z));
}

u32 countLeaf(void* receiver, KzGeometry*, void*, void*) {
    ++*static_cast<u32*>(receiver);
    return 0;
}

struct DbvtCount : btDbvt::ICollide {
    u32 count = 0;
    void Process(const btDbvtNode*) override { ++count; }
};

// ---- height fields -------------------------------------------------------------------------------
struct Field {
    std::vector<float> heights;
    rCollisionHeightField ours;
    std::unique_ptr<btHeightfieldTerrainShape> bullet;
    float lo = 0, hi = 0;
    std::vector<KzRayY> rays;
};

std::unique_ptr<Field> makeField() {
    auto f = std::make_unique<Field>();
    const unsigned n = 256;
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> bump(-0.3f, 0.3f);
    for (unsigned z = 0; z <= n; ++z) {
        for (unsigned x = 0; x <= n; ++x) f->heights.push_back(3.0f * std::sin(x * 0.05f) + 2.0f * std::cos(z * 0.08f) + bump(rng));
    }
    f->lo = *std::min_element(f->heights.begin(), f->heights.end());
    f->hi = *std::max_element(f->heights.begin(), f->heights.end());
    std::vector<unsigned char> bytes = testsupport::makeSbch(n, n, f->heights);
    KzMemoryStream stream(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    if (!f->ours.load(&stream)) {
        std::fprintf(stderr, "the height field did not load\n");
        std::exit(1);
    }
    f->bullet = std::make_unique<btHeightfieldTerrainShape>(n + 1, n + 1, f->heights.data(), f->lo, f->hi, 1, false);
    std::uniform_real_distribution<float> u(0.01f, n - 0.01f);
    for (int i = 0; i < QUERIES; ++i) f->rays.push_back(KzRayY{{u(rng), f->hi + 10.0f, u(rng)}, -1.0f});
    return f;
}

u32 ourFieldQuad(void* owner, s32, s32, u32 record, void* user, const cGridCollision::QueryStamp*) {
    auto* f = static_cast<Field*>(owner);
    const KzRayY& ray = *static_cast<const KzRayY*>(user);
    KzVector3 t0[3], t1[3];
    f->ours.getQuadTriangles(t0, t1, nullptr, record);
    return (isHitRayYTriangle(ray, KzTriangle{t0[0], t0[1], t0[2]}) || isHitRayYTriangle(ray, KzTriangle{t1[0], t1[1], t1[2]})) ? 1u : 0u;
}

u32 oursField(Field& f) {
    u32 hits = 0;
    for (const KzRayY& r : f.rays) {
        KzGeomRayY q;
        q.mRayY = r;
        hits += f.ours.query(&q, &f, ourFieldQuad, const_cast<KzRayY*>(&r), 0) != 0;
    }
    return hits;
}

struct BulletFieldCallback : btTriangleCallback {
    const KzRayY* ray = nullptr;
    float dx = 0, dy = 0, dz = 0;
    bool hit = false;
    void processTriangle(btVector3* tri, int, int) override {
        KzTriangle t;
        KzVector3* c[3] = {&t.p0, &t.p1, &t.p2};
        for (int i = 0; i < 3; ++i) *c[i] = KzVector3(tri[i].x() + dx, tri[i].y() + dy, tri[i].z() + dz, 0.0f);
        if (isHitRayYTriangle(*ray, t)) hit = true;
    }
};

u32 bulletField(Field& f) {
    u32 hits = 0;
    BulletFieldCallback cb;
    // Bullet's field is centred on its box.
    cb.dx = 128.0f, cb.dy = (f.lo + f.hi) * 0.5f, cb.dz = 128.0f;
    for (const KzRayY& r : f.rays) {
        cb.ray = &r;
        cb.hit = false;
        f.bullet->performRaycast(&cb, btVector3(r.from[0] - cb.dx, r.from[1] - cb.dy, r.from[2] - cb.dz),
                                 btVector3(r.from[0] - cb.dx, f.lo - 10.0f - cb.dy, r.from[2] - cb.dz));
        hits += cb.hit;
    }
    return hits;
}

// ---- cases ---------------------------------------------------------------------------------------
struct Case {
    std::string name;
    std::function<u32()> ours;
    std::function<u32()> bullet;
    // 0: both must find the same; 1: Bullet's quantized boxes may add a few
    // candidates (ours <= Bullet within 5%); 2: different units.
    int agree;
};

std::vector<Case>& cases() {
    static std::vector<Case> all;
    return all;
}

std::vector<std::unique_ptr<Mesh>>& meshes() {
    static std::vector<std::unique_ptr<Mesh>> all;
    return all;
}

void buildCases() {
    meshes().push_back(makeMesh("1k", scattered(1000, 1), false));
    meshes().push_back(makeMesh("10k", scattered(10000, 2), false));
    meshes().push_back(makeMesh("100k", scattered(100000, 3), false));
    meshes().push_back(makeMesh("terrain", terrain(128, 4), true));
    for (auto& m : meshes()) {
        Mesh* p = m.get();
        cases().push_back({"segment first hit " + p->name, [p] { return oursSegments(*p); },
                           [p] { return bulletSegments(*p); }, 0});
        cases().push_back({"box all hits " + p->name, [p] { return oursBoxes(*p); }, [p] { return bulletBoxes(*p); },
                           1});
    }
    for (unsigned n : {1000u, 10000u, 100000u}) {
        auto leaves = std::make_shared<Leaves>(makeLeaves(n));
        const std::string tag = std::to_string(n / 1000) + "k";
        cases().push_back({"dynamic insert " + tag,
                           [leaves] {
                               cDynamicBVHCollision tree;
                               for (const KzAABB& b : leaves->boxes) tree.insertLeaf(b, nullptr);
                               return tree.getLeafNum();
                           },
                           [leaves] {
                               btDbvt tree;
                               for (const KzAABB& b : leaves->boxes) tree.insert(vol(b), nullptr);
                               return static_cast<u32>(tree.m_leaves);
                           },
                           0});
        auto ourTree = std::make_shared<cDynamicBVHCollision>();
        auto ourLeaves = std::make_shared<std::vector<cDynamicBVHCollision::Node*>>();
        for (const KzAABB& b : leaves->boxes) ourLeaves->push_back(ourTree->insertLeaf(b, nullptr));
        auto btTree = std::make_shared<btDbvt>();
        auto btLeaves = std::make_shared<std::vector<btDbvtNode*>>();
        for (const KzAABB& b : leaves->boxes) btLeaves->push_back(btTree->insert(vol(b), nullptr));
        auto flip = std::make_shared<bool>(false);
        auto btFlip = std::make_shared<bool>(false);
        cases().push_back({"dynamic update " + tag,
                           [leaves, ourTree, ourLeaves, flip] {
                               const auto& to = *flip ? leaves->boxes : leaves->moved;
                               *flip = !*flip;
                               for (size_t i = 0; i < to.size(); ++i) ourTree->updateLeaf(to[i], (*ourLeaves)[i], 2);
                               return ourTree->getLeafNum();
                           },
                           [leaves, btTree, btLeaves, btFlip] {
                               const auto& to = *btFlip ? leaves->boxes : leaves->moved;
                               *btFlip = !*btFlip;
                               for (size_t i = 0; i < to.size(); ++i) {
                                   btDbvtVolume v = vol(to[i]);
                                   btTree->update((*btLeaves)[i], v);
                               }
                               return static_cast<u32>(btTree->m_leaves);
                           },
                           0});
        cases().push_back({"dynamic box query " + tag,
                           [leaves, ourTree] {
                               u32 count = 0;
                               for (const KzAABB& q : leaves->queries) {
                                   KzGeomAABB g(q);
                                   ourTree->checkGeometry(&g, &count, countLeaf, nullptr, false, 0);
                               }
                               return count;
                           },
                           [leaves, btTree] {
                               DbvtCount cb;
                               for (const KzAABB& q : leaves->queries) btTree->collideTV(btTree->m_root, vol(q), cb);
                               return cb.count;
                           },
                           0});
    }
    static std::unique_ptr<Field> field = makeField();
    Field* f = field.get();
    cases().push_back({"height field vertical rays 256x256", [f] { return oursField(*f); }, [f] { return bulletField(*f); },
                       0});
}

double secondsOf(const std::function<u32()>& run, u32* result) {
    double best = 1e30;
    for (int r = 0; r < 7; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        *result = run();
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    cDynamicBVHCollision::createTraversalStacks();
    buildCases();
    bool bad = false;
    for (const Case& c : cases()) {
        const u32 a = c.ours(), b = c.bullet();
        const bool ok = c.agree == 0 ? a == b : (c.agree == 1 ? a <= b && (b - a) * 20 <= b : true);
        if (!ok) {
            std::fprintf(stderr, "%s: ours %u, Bullet %u\n", c.name.c_str(), a, b);
            bad = true;
        }
    }
    if (bad) {
        std::fprintf(stderr, "the engine and Bullet disagree on what the queries find\n");
        return 1;
    }
    for (const Case& c : cases()) {
        benchmark::RegisterBenchmark(("ours/" + c.name).c_str(), [&c](benchmark::State& s) {
            for (auto _ : s) benchmark::DoNotOptimize(c.ours());
        });
        benchmark::RegisterBenchmark(("bullet/" + c.name).c_str(), [&c](benchmark::State& s) {
            for (auto _ : s) benchmark::DoNotOptimize(c.bullet());
        });
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\n%-40s %12s %12s %8s  goal\n", "case", "ours us", "Bullet us", "ratio");
    for (const Case& c : cases()) {
        u32 r;
        const double a = secondsOf(c.ours, &r), b = secondsOf(c.bullet, &r);
        std::printf("%-40s %12.1f %12.1f %8.2f  <= 1.0%s\n", c.name.c_str(), a * 1e6, b * 1e6, a / b,
                    a / b <= 1.0 ? "" : "  (missed)");
    }
    return 0;
}
