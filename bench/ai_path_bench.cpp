// A* over 4-neighbour grid graphs of about 1k, 4k, 16k and 60k nodes (the
// same 256 start/end pairs per size; estimate = distance x 0.999) against
// Detour's dtNavMeshQuery::findPath on a navigation mesh of the same quads
// (one polygon per cell, a node pool of at least the node count), in the
// same run. Goal ours/Detour <= 1.0 at 1k and 4k; the growth to 60k is
// reported. And the way-point service's findNode (one way point per cell,
// each with a sphere area) against Detour's findNearestPoly on the same
// points (goal <= 1.0).
#include <benchmark/benchmark.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/DetourNavMeshQuery.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/SameRunReporter.h"
#include "engine/ai/cAIAStar.h"
#include "engine/ai/cAISvPathFinding.h"
#include "engine/ai/rAIWayPoint.h"
#include "engine/core/KzStream.h"
#include "engine/core/KzRandom.h"

namespace {

constexpr int kPairs = 256;
constexpr int kSides[] = {32, 64, 128, 245};

class cBenchPathCell : public KzObject {
    KZ_DTI_DECLARE(cBenchPathCell)
public:
    f32 x = 0.0f;
    f32 z = 0.0f;
};

// Links and the estimate of the grid.
class cBenchPathGrid : public KzObject {
    KZ_DTI_DECLARE(cBenchPathGrid)
public:
    bool nextLink(KzObject* user, u8* count, u32* target, f32* cost, u32* data) {
        auto* cell = static_cast<cBenchPathCell*>(user);
        const int x = static_cast<int>(cell->x);
        const int z = static_cast<int>(cell->z);
        static constexpr int kDx[4] = {-1, 0, 1, 0};
        static constexpr int kDz[4] = {0, 1, 0, -1};
        while (*count < 4) {
            const int k = (*count)++;
            const int nx = x + kDx[k];
            const int nz = z + kDz[k];
            if (nx < 0 || nz < 0 || nx >= side || nz >= side) continue;
            *target = static_cast<u32>(nz * side + nx);
            *cost = 1.0f;
            *data = 0;
            return true;
        }
        return false;
    }
    f32 estimate(KzObject* goal, KzObject* target) {
        auto* g = static_cast<cBenchPathCell*>(goal);
        auto* t = static_cast<cBenchPathCell*>(target);
        const f32 dx = g->x - t->x;
        const f32 dz = g->z - t->z;
        return std::sqrt(dx * dx + dz * dz) * 0.999f;
    }
    int side = 0;
};

}  // namespace

KZ_DTI_DEFINE(cBenchPathCell, KzObject, 0, 0);
KZ_DTI_DEFINE(cBenchPathGrid, KzObject, 0, 0);

namespace {

std::vector<std::pair<int, int>> benchPathPairs(int side) {
    std::vector<std::pair<int, int>> pairs;
    u32 seed = 12345u + static_cast<u32>(side);
    auto next = [&seed, side] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 8) % static_cast<u32>(side * side));
    };
    for (int i = 0; i < kPairs; ++i) pairs.push_back({next(), next()});
    return pairs;
}

void BM_OursAStar(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    cBenchPathGrid grid;
    grid.side = side;
    cAIAStar search;
    search.mOwnsNodeObjects = 1;
    search.mSecurityCost = 1e30f;
    const u32 count = static_cast<u32>(side * side);
    search.setNodeCount(count);
    for (u32 i = 0; i < count; ++i) {
        auto* cell = new cBenchPathCell;
        cell->x = static_cast<f32>(i % static_cast<u32>(side));
        cell->z = static_cast<f32>(i / static_cast<u32>(side));
        search.setNode(cell, i);
    }
    search.buildLinks(&grid, cAIGraph::linkBuilder<cBenchPathGrid, &cBenchPathGrid::nextLink>());
    search.setHeuristic(&grid, cAIAStar::heuristic<cBenchPathGrid, &cBenchPathGrid::estimate>());
    const auto pairs = benchPathPairs(side);
    u64 found = 0;
    for (auto _ : state) {
        for (const auto& [a, b] : pairs) {
            search.beginSearch(search.getNode(static_cast<u32>(a)), search.getNode(static_cast<u32>(b)),
                               cAIAStar::INIT_OPEN, true);
            u32 code;
            while ((code = search.step()) == cAIAStar::CODE_STEPPED) {
            }
            found += code == cAIAStar::CODE_FOUND ? search.getPathCount() : 0;
        }
    }
    benchmark::DoNotOptimize(found);
    state.counters["path/search"] = static_cast<double>(found) / (static_cast<double>(state.iterations()) * kPairs);
}

struct BenchNavMesh {
    dtNavMesh* mesh = nullptr;
    dtNavMeshQuery* query = nullptr;
    ~BenchNavMesh() {
        dtFreeNavMeshQuery(query);
        dtFreeNavMesh(mesh);
    }
};

bool benchBuildNavMesh(int side, BenchNavMesh& out) {
    const int nvp = 4;
    std::vector<unsigned short> verts;
    for (int z = 0; z <= side; ++z) {
        for (int x = 0; x <= side; ++x) {
            verts.push_back(static_cast<unsigned short>(x));
            verts.push_back(0);
            verts.push_back(static_cast<unsigned short>(z));
        }
    }
    const int polyCount = side * side;
    std::vector<unsigned short> polys(static_cast<size_t>(polyCount) * 2 * nvp, 0);
    auto vid = [side](int x, int z) { return static_cast<unsigned short>(z * (side + 1) + x); };
    for (int z = 0; z < side; ++z) {
        for (int x = 0; x < side; ++x) {
            unsigned short* p = &polys[static_cast<size_t>(z * side + x) * 2 * nvp];
            p[0] = vid(x, z);
            p[1] = vid(x, z + 1);
            p[2] = vid(x + 1, z + 1);
            p[3] = vid(x + 1, z);
            // Edge k runs from vertex k to k + 1: its neighbour's index, or a
            // border edge (0x8000 with direction 0xf).
            p[4] = x > 0 ? static_cast<unsigned short>(z * side + x - 1) : 0x800f;
            p[5] = z + 1 < side ? static_cast<unsigned short>((z + 1) * side + x) : 0x800f;
            p[6] = x + 1 < side ? static_cast<unsigned short>(z * side + x + 1) : 0x800f;
            p[7] = z > 0 ? static_cast<unsigned short>((z - 1) * side + x) : 0x800f;
        }
    }
    std::vector<unsigned short> flags(static_cast<size_t>(polyCount), 1);
    std::vector<unsigned char> areas(static_cast<size_t>(polyCount), 0);
    dtNavMeshCreateParams params{};
    params.verts = verts.data();
    params.vertCount = static_cast<int>(verts.size() / 3);
    params.polys = polys.data();
    params.polyAreas = areas.data();
    params.polyFlags = flags.data();
    params.polyCount = polyCount;
    params.nvp = nvp;
    params.walkableHeight = 2.0f;
    params.walkableRadius = 0.0f;
    params.walkableClimb = 1.0f;
    params.bmin[0] = 0.0f;
    params.bmin[1] = 0.0f;
    params.bmin[2] = 0.0f;
    params.bmax[0] = static_cast<float>(side);
    params.bmax[1] = 1.0f;
    params.bmax[2] = static_cast<float>(side);
    params.cs = 1.0f;
    params.ch = 1.0f;
    params.buildBvTree = true;
    unsigned char* data = nullptr;
    int dataSize = 0;
    if (!dtCreateNavMeshData(&params, &data, &dataSize)) return false;
    out.mesh = dtAllocNavMesh();
    if (!out.mesh || dtStatusFailed(out.mesh->init(data, dataSize, DT_TILE_FREE_DATA))) return false;
    out.query = dtAllocNavMeshQuery();
    return out.query && !dtStatusFailed(out.query->init(out.mesh, polyCount + 16 < 65535 ? polyCount + 16 : 65535));
}

void BM_DetourFindPath(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    BenchNavMesh nav;
    if (!benchBuildNavMesh(side, nav)) {
        state.SkipWithError("navigation mesh not built");
        return;
    }
    dtQueryFilter filter;
    const float extents[3] = {0.5f, 1.0f, 0.5f};
    const auto pairs = benchPathPairs(side);
    std::vector<dtPolyRef> starts, ends;
    std::vector<std::array<float, 3>> startPos, endPos;
    for (const auto& [a, b] : pairs) {
        for (int which = 0; which < 2; ++which) {
            const int cell = which ? b : a;
            const float p[3] = {static_cast<float>(cell % side) + 0.5f, 0.0f, static_cast<float>(cell / side) + 0.5f};
            dtPolyRef ref = 0;
            float nearest[3];
            nav.query->findNearestPoly(p, extents, &filter, &ref, nearest);
            (which ? ends : starts).push_back(ref);
            (which ? endPos : startPos).push_back({p[0], p[1], p[2]});
        }
    }
    std::vector<dtPolyRef> path(static_cast<size_t>(side * side));
    u64 found = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < pairs.size(); ++i) {
            int count = 0;
            nav.query->findPath(starts[i], ends[i], startPos[i].data(), endPos[i].data(), &filter, path.data(), &count,
                                static_cast<int>(path.size()));
            found += static_cast<u64>(count);
        }
    }
    benchmark::DoNotOptimize(found);
    state.counters["path/search"] = static_cast<double>(found) / (static_cast<double>(state.iterations()) * kPairs);
}

// A "way" file of one way point per cell centre (a sphere of radius 0.75
// around it) and a tree whose leaf cells are about one grid cell wide.
std::vector<u8> benchWayFile(int side) {
    std::vector<u8> b;
    auto put = [&b](const void* p, size_t n) {
        const auto* c = static_cast<const u8*>(p);
        b.insert(b.end(), c, c + n);
    };
    auto w32 = [&put](u32 v) { put(&v, 4); };
    auto w16 = [&put](u16 v) { put(&v, 2); };
    auto w8 = [&put](u8 v) { put(&v, 1); };
    const u32 count = static_cast<u32>(side * side);
    for (u32 v : {rAIWayPoint::MAGIC, rAIWayPoint::VERSION, 0u, 0u, 0u, count, 0u, 0u, 0u, 0u}) w32(v);
    for (u32 i = 0; i < count; ++i) {
        w16(static_cast<u16>(i));
        const f32 pos[3] = {static_cast<f32>(i % static_cast<u32>(side)) + 0.5f, 0.0f,
                            static_cast<f32>(i / static_cast<u32>(side)) + 0.5f};
        put(pos, 12);
        w16(0);
        w16(0);
        w8(rAIWayPoint::SHAPE_SPHERE);
        const f32 sphere[4] = {pos[0], pos[1], pos[2], 0.75f};
        put(sphere, 16);
        w8(0);
    }
    u8 depth = 1;
    while ((1 << (depth - 1)) < side) ++depth;
    const f32 box[6] = {static_cast<f32>(side), 1.0f, static_cast<f32>(side), 0.0f, 0.0f, 0.0f};
    w8(depth);
    put(box, sizeof(box));
    cAIQuadTree tree;
    tree.setup(KzAABB{{0.0f, 0.0f, 0.0f, 0.0f}, {static_cast<f32>(side), 1.0f, static_cast<f32>(side), 0.0f}}, depth,
               1, 0);
    const u32 leafFirst = cAIQuadTree::nodeCountForDepth(static_cast<u8>(depth - 1));
    std::vector<std::vector<u16>> cells(cAIQuadTree::nodeCountForDepth(depth));
    for (u32 i = 0; i < count; ++i) {
        const KzVector3 p(static_cast<f32>(i % static_cast<u32>(side)) + 0.5f, 0.0f,
                          static_cast<f32>(i / static_cast<u32>(side)) + 0.5f);
        cells[leafFirst + tree.getCellCode(p)].push_back(static_cast<u16>(i));
    }
    for (const auto& cell : cells) {
        w32(static_cast<u32>(cell.size()));
        for (u16 n : cell) {
            w16(n);
            w32(0);
        }
    }
    w32(0);
    return b;
}

// Query points: near the cell centres of the pairs, off by a quarter cell.
std::vector<KzVector3> benchQueryPoints(int side) {
    std::vector<KzVector3> points;
    for (const auto& [a, b] : benchPathPairs(side)) {
        for (int cell : {a, b}) {
            points.emplace_back(static_cast<f32>(cell % side) + 0.25f, 0.0f, static_cast<f32>(cell / side) + 0.75f);
        }
    }
    return points;
}

void BM_OursFindNode(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    std::vector<u8> file = benchWayFile(side);
    KzMemoryStream in(file.data(), static_cast<u32>(file.size()), KzMemoryStream::MODE_READ);
    auto* way = new rAIWayPoint;
    if (!way->load(&in)) {
        state.SkipWithError("way points not loaded");
        way->release();
        return;
    }
    cAISvWayPathFinding service;
    service.setWayPoint(way);
    way->release();
    const std::vector<KzVector3> points = benchQueryPoints(side);
    u64 hits = 0;
    for (auto _ : state) {
        for (const KzVector3& p : points) hits += service.findNodeDefault(p) ? 1 : 0;
    }
    benchmark::DoNotOptimize(hits);
}

void BM_DetourNearestPoly(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    BenchNavMesh nav;
    if (!benchBuildNavMesh(side, nav)) {
        state.SkipWithError("navigation mesh not built");
        return;
    }
    dtQueryFilter filter;
    const float extents[3] = {1.0f, 1.0f, 1.0f};
    const std::vector<KzVector3> points = benchQueryPoints(side);
    u64 hits = 0;
    for (auto _ : state) {
        for (const KzVector3& p : points) {
            const float at[3] = {p.x, p.y, p.z};
            dtPolyRef ref = 0;
            float nearest[3];
            nav.query->findNearestPoly(at, extents, &filter, &ref, nearest);
            hits += ref ? 1 : 0;
        }
    }
    benchmark::DoNotOptimize(hits);
}

class PathRatios : public SameRunReporter {
    void printRatios() override {
        for (int side : kSides) {
            char ours[64], reference[64], what[64];
            std::snprintf(ours, sizeof(ours), "BM_OursAStar/%d", side);
            std::snprintf(reference, sizeof(reference), "BM_DetourFindPath/%d", side);
            std::snprintf(what, sizeof(what), "A* / Detour, %d nodes", side * side);
            // Past 64 x 64 Detour runs out of search nodes: its paths are shorter, not comparable.
            if (side <= 64)
                printAtMost(what, ratio(ours, reference), 1.0);
            else
                printReported(what, ratio(ours, reference));
            std::snprintf(ours, sizeof(ours), "BM_OursFindNode/%d", side);
            std::snprintf(reference, sizeof(reference), "BM_DetourNearestPoly/%d", side);
            std::snprintf(what, sizeof(what), "findNode / findNearestPoly, %d nodes", side * side);
            printAtMost(what, ratio(ours, reference), 1.0);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    for (int side : kSides) {
        benchmark::RegisterBenchmark("BM_OursAStar", BM_OursAStar)->Arg(side);
        benchmark::RegisterBenchmark("BM_DetourFindPath", BM_DetourFindPath)->Arg(side);
        benchmark::RegisterBenchmark("BM_OursFindNode", BM_OursFindNode)->Arg(side);
        benchmark::RegisterBenchmark("BM_DetourNearestPoly", BM_DetourNearestPoly)->Arg(side);
    }
    PathRatios reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
