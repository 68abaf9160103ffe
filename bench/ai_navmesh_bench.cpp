// Navigation traces (cell search and straightening, no curves) on triangle
// meshes of about 2k, 8k and 32k cells with holes (squares 400 units wide,
// each cut into two triangles, one square in eighteen left out), the same
// 256 start/end pairs per size, against Detour's dtNavMeshQuery::findPath
// plus findStraightPath on a navigation mesh of the same triangles (one
// polygon each), in the same run. Goal ours/Detour <= 1.0 at 2k and 8k; 32k
// and the growth are reported. And the mesh service's findNode (vertical
// ray) against Detour's findNearestPoly on the same points (goal <= 1.0).
#include <benchmark/benchmark.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/DetourNavMeshQuery.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <vector>

#include "bench/SameRunReporter.h"
#include "engine/ai/cAINavPathTrace.h"
#include "engine/ai/cAISvNavPathFinding.h"

namespace {

constexpr int kNavPairs = 256;
constexpr int kNavSides[] = {32, 64, 128};
constexpr f32 kNavCell = 400.0f;

// The mesh of one size: vertices of the square grid, triangles of the
// squares that are not holes.
struct NavBenchMesh {
    int side = 0;
    std::vector<KzVector3> vertices;
    std::vector<u16> corners;  // 3 per triangle
    std::vector<int> neighbours;  // 3 per triangle: across edge k (k to k + 1), or -1

    explicit NavBenchMesh(int s) : side(s) {
        for (int z = 0; z <= side; ++z) {
            for (int x = 0; x <= side; ++x) vertices.push_back({x * kNavCell, 0.0f, z * kNavCell, 0.0f});
        }
        auto vid = [this](int x, int z) { return static_cast<u16>(z * (side + 1) + x); };
        for (int z = 0; z < side; ++z) {
            for (int x = 0; x < side; ++x) {
                if (x % 3 == 1 && z % 3 == 1 && (x / 3 + z / 3) % 2 == 0) continue;  // a hole
                const u16 a = vid(x, z);
                const u16 b = vid(x + 1, z);
                const u16 c = vid(x + 1, z + 1);
                const u16 d = vid(x, z + 1);
                // Counter-clockwise seen from above for Detour (x right, z down the page).
                corners.insert(corners.end(), {a, c, b, a, d, c});
            }
        }
        const size_t n = corners.size() / 3;
        neighbours.assign(n * 3, -1);
        std::vector<std::pair<u64, u32>> edges;
        for (size_t t = 0; t < n; ++t) {
            for (u32 k = 0; k < 3; ++k) {
                const u32 v0 = corners[t * 3 + k];
                const u32 v1 = corners[t * 3 + (k + 1) % 3];
                edges.push_back({(static_cast<u64>(std::min(v0, v1)) << 32) | std::max(v0, v1),
                                 static_cast<u32>(t * 3 + k)});
            }
        }
        std::sort(edges.begin(), edges.end());
        for (size_t i = 0; i + 1 < edges.size(); ++i) {
            if (edges[i].first != edges[i + 1].first) continue;
            neighbours[edges[i].second] = static_cast<int>(edges[i + 1].second / 3);
            neighbours[edges[i + 1].second] = static_cast<int>(edges[i].second / 3);
        }
    }
    u32 cellCount() const { return static_cast<u32>(corners.size() / 3); }
    KzVector3 centre(u32 t) const {
        return (vertices[corners[t * 3]] + vertices[corners[t * 3 + 1]] + vertices[corners[t * 3 + 2]]) *
               (1.0f / 3.0f);
    }
};

std::vector<std::pair<u32, u32>> navBenchPairs(const NavBenchMesh& mesh) {
    std::vector<std::pair<u32, u32>> pairs;
    u32 seed = 777u + static_cast<u32>(mesh.side);
    auto next = [&seed, &mesh] {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % mesh.cellCount();
    };
    for (int i = 0; i < kNavPairs; ++i) pairs.push_back({next(), next()});
    return pairs;
}

struct NavBenchDetour {
    dtNavMesh* mesh = nullptr;
    dtNavMeshQuery* query = nullptr;
    ~NavBenchDetour() {
        dtFreeNavMeshQuery(query);
        dtFreeNavMesh(mesh);
    }
};

bool navBenchBuildDetour(const NavBenchMesh& m, NavBenchDetour& out) {
    const int nvp = 3;
    std::vector<unsigned short> verts;
    for (const KzVector3& v : m.vertices) {
        verts.push_back(static_cast<unsigned short>(v.x / kNavCell));
        verts.push_back(0);
        verts.push_back(static_cast<unsigned short>(v.z / kNavCell));
    }
    const int polyCount = static_cast<int>(m.cellCount());
    std::vector<unsigned short> polys(static_cast<size_t>(polyCount) * 2 * nvp, 0);
    for (int t = 0; t < polyCount; ++t) {
        unsigned short* p = &polys[static_cast<size_t>(t) * 2 * nvp];
        for (int k = 0; k < 3; ++k) {
            p[k] = m.corners[static_cast<size_t>(t) * 3 + static_cast<size_t>(k)];
            const int nb = m.neighbours[static_cast<size_t>(t) * 3 + static_cast<size_t>(k)];
            // A neighbour's index, or a border edge (0x8000 with direction 0xf).
            p[nvp + k] = nb >= 0 ? static_cast<unsigned short>(nb) : 0x800f;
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
    params.walkableHeight = 200.0f;
    params.walkableRadius = 0.0f;
    params.walkableClimb = 100.0f;
    params.bmax[0] = static_cast<float>(m.side) * kNavCell;
    params.bmax[1] = kNavCell;
    params.bmax[2] = static_cast<float>(m.side) * kNavCell;
    params.cs = kNavCell;
    params.ch = kNavCell;
    params.buildBvTree = true;
    unsigned char* data = nullptr;
    int dataSize = 0;
    if (!dtCreateNavMeshData(&params, &data, &dataSize)) return false;
    out.mesh = dtAllocNavMesh();
    if (!out.mesh || dtStatusFailed(out.mesh->init(data, dataSize, DT_TILE_FREE_DATA))) return false;
    out.query = dtAllocNavMeshQuery();
    return out.query && !dtStatusFailed(out.query->init(out.mesh, std::min(polyCount + 16, 65535)));
}

bool navBenchBuildOurs(const NavBenchMesh& m, cAISvNavPathFinding& sv) {
    return sv.setVertices(m.vertices.data(), static_cast<u32>(m.vertices.size())) &&
           sv.buildMesh(m.corners.data(), m.cellCount(), 0);
}

void BM_OursNavTrace(benchmark::State& state) {
    const NavBenchMesh mesh(static_cast<int>(state.range(0)));
    cAISvNavPathFinding sv;
    if (!navBenchBuildOurs(mesh, sv)) {
        state.SkipWithError("mesh not built");
        return;
    }
    cAINavPathTrace trace;
    trace.mpService = &sv;
    trace.mSecurityCost = FLT_MAX;
    trace.mKeepProgress = 0;
    const auto pairs = navBenchPairs(mesh);
    u64 points = 0;
    for (auto _ : state) {
        for (const auto& [a, b] : pairs) {
            trace.setStartEndNodes(sv.getGraph()->getNode(a), sv.getGraph()->getNode(b));
            KzVector3 target;
            trace.trace(&target, trace.mStartPos, 0.0f, false);
            points += trace.getTracePointCount();
        }
    }
    benchmark::DoNotOptimize(points);
    state.counters["points/trace"] = static_cast<double>(points) / (static_cast<double>(state.iterations()) * kNavPairs);
}

void BM_DetourPathAndStraight(benchmark::State& state) {
    const NavBenchMesh mesh(static_cast<int>(state.range(0)));
    NavBenchDetour nav;
    if (!navBenchBuildDetour(mesh, nav)) {
        state.SkipWithError("navigation mesh not built");
        return;
    }
    dtQueryFilter filter;
    const dtMeshTile* tile = static_cast<const dtNavMesh*>(nav.mesh)->getTile(0);
    const dtPolyRef base = nav.mesh->getPolyRefBase(tile);
    const auto pairs = navBenchPairs(mesh);
    const int capacity = static_cast<int>(mesh.cellCount());
    std::vector<dtPolyRef> path(static_cast<size_t>(capacity));
    std::vector<float> straight(static_cast<size_t>(capacity) * 3);
    u64 points = 0;
    for (auto _ : state) {
        for (const auto& [a, b] : pairs) {
            const KzVector3 pa = mesh.centre(a);
            const KzVector3 pb = mesh.centre(b);
            const float from[3] = {pa.x, pa.y, pa.z};
            const float to[3] = {pb.x, pb.y, pb.z};
            int count = 0;
            nav.query->findPath(base | a, base | b, from, to, &filter, path.data(), &count, capacity);
            int straightCount = 0;
            nav.query->findStraightPath(from, to, path.data(), count, straight.data(), nullptr, nullptr,
                                        &straightCount, capacity);
            points += static_cast<u64>(straightCount);
        }
    }
    benchmark::DoNotOptimize(points);
    state.counters["points/trace"] = static_cast<double>(points) / (static_cast<double>(state.iterations()) * kNavPairs);
}

// Query points: inside the pairs' cells, off their centres.
std::vector<KzVector3> navBenchQueryPoints(const NavBenchMesh& mesh) {
    std::vector<KzVector3> points;
    for (const auto& [a, b] : navBenchPairs(mesh)) {
        for (u32 t : {a, b}) points.push_back(mesh.centre(t) + KzVector3(3.0f, 0.0f, -2.0f));
    }
    return points;
}

void BM_OursFindNode(benchmark::State& state) {
    const NavBenchMesh mesh(static_cast<int>(state.range(0)));
    cAISvNavPathFinding sv;
    if (!navBenchBuildOurs(mesh, sv)) {
        state.SkipWithError("mesh not built");
        return;
    }
    const auto points = navBenchQueryPoints(mesh);
    u64 hits = 0;
    for (auto _ : state) {
        for (const KzVector3& p : points) hits += sv.findNode(p, 0, FLT_MAX, 70.0f, 0, 0, 0, 0) ? 1 : 0;
    }
    benchmark::DoNotOptimize(hits);
    state.counters["found"] = static_cast<double>(hits) / (static_cast<double>(state.iterations()) * points.size());
}

void BM_DetourNearestPoly(benchmark::State& state) {
    const NavBenchMesh mesh(static_cast<int>(state.range(0)));
    NavBenchDetour nav;
    if (!navBenchBuildDetour(mesh, nav)) {
        state.SkipWithError("navigation mesh not built");
        return;
    }
    dtQueryFilter filter;
    const float extents[3] = {kNavCell * 0.5f, 70.0f, kNavCell * 0.5f};
    const auto points = navBenchQueryPoints(mesh);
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
    state.counters["found"] = static_cast<double>(hits) / (static_cast<double>(state.iterations()) * points.size());
}

class NavRatios : public SameRunReporter {
    void printRatios() override {
        double first = 0.0;
        for (int side : kNavSides) {
            char ours[64], reference[64], what[96];
            std::snprintf(ours, sizeof(ours), "BM_OursNavTrace/%d", side);
            std::snprintf(reference, sizeof(reference), "BM_DetourPathAndStraight/%d", side);
            const int cells = NavBenchMesh(side).cellCount();
            std::snprintf(what, sizeof(what), "trace / findPath + findStraightPath, %d cells", cells);
            if (side <= 64) {
                printAtMost(what, ratio(ours, reference), 1.0);
            } else {
                printReported(what, ratio(ours, reference));
            }
            if (side == kNavSides[0]) first = realTime(ours);
            if (side != kNavSides[0] && first > 0.0) {
                std::snprintf(what, sizeof(what), "trace time growth from %d cells to %d", NavBenchMesh(kNavSides[0]).cellCount(), cells);
                printReported(what, realTime(ours) / first);
            }
            std::snprintf(ours, sizeof(ours), "BM_OursFindNode/%d", side);
            std::snprintf(reference, sizeof(reference), "BM_DetourNearestPoly/%d", side);
            std::snprintf(what, sizeof(what), "findNode / findNearestPoly, %d cells", cells);
            printAtMost(what, ratio(ours, reference), 1.0);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    for (int side : kNavSides) {
        benchmark::RegisterBenchmark("BM_OursNavTrace", BM_OursNavTrace)->Arg(side);
        benchmark::RegisterBenchmark("BM_DetourPathAndStraight", BM_DetourPathAndStraight)->Arg(side);
        benchmark::RegisterBenchmark("BM_OursFindNode", BM_OursFindNode)->Arg(side);
        benchmark::RegisterBenchmark("BM_DetourNearestPoly", BM_DetourNearestPoly)->Arg(side);
    }
    NavRatios reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
