// Loads arbitrary bytes as a way-point file ("way"), a way-point graph
// ("gway") and a dynamic layout ("dpth"); what loads is saved again and must load back (a layout to the
// same bytes), a search runs over the loaded way points' links, and a
// way-point service is built from them, queried and walked by a trace.
// No crash, no read outside the input; a refused file keeps the content held
// before. With AIWAY_SEED_DIR set, writes seeds there first.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/ai/cAIAStar.h"
#include "engine/ai/cAISvPathFinding.h"
#include "engine/ai/cAIWayPathTrace.h"
#include "engine/core/KzArray.h"
#include "engine/ai/rAIDynamicLayout.h"
#include "engine/ai/rAIWayPoint.h"
#include "engine/ai/rAIWayPointGraph.h"
#include "engine/core/KzStream.h"

namespace {

std::vector<u8> fuzzWaySave(cResource& r) {
    KzMemoryStream out(256, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr);
    if (!r.save(&out)) return {};
    return std::vector<u8>(out.getBuffer(), out.getBuffer() + out.tell());
}

bool fuzzWayLoad(cResource& r, std::vector<u8> bytes) {
    KzMemoryStream in(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    return r.load(&in);
}

// A search over the way points' links: from the first node to the last.
class cFuzzWaySearch : public KzObject {
    KZ_DTI_DECLARE(cFuzzWaySearch)
public:
    bool nextLink(KzObject* user, u8* count, u32* target, f32* cost, u32* data) {
        auto* node = static_cast<rAIWayPoint::Node*>(user);
        if (!node || *count >= node->mNumberOfLink) return false;
        const rAIWayPoint::Link* link = node->getLinkPtr(*count);
        *target = link->mID;
        *cost = link->mCost;
        *data = *count;
        ++*count;
        return true;
    }
};

}  // namespace

KZ_DTI_DEFINE(cFuzzWaySearch, KzObject, 0, 0);

namespace {

void fuzzWaySearch(rAIWayPoint& way) {
    const u32 count = way.getNodeCount();
    if (count == 0 || count > 0xFFFF) return;
    cFuzzWaySearch source;
    cAIAStar search;
    search.setNodeCount(count);
    for (u32 i = 0; i < count; ++i) search.setNode(way.getNode(i), i);
    search.buildLinks(&source, cAIGraph::linkBuilder<cFuzzWaySearch, &cFuzzWaySearch::nextLink>());
    if (!search.beginSearch(search.getNode(0), search.getNode(count - 1), cAIAStar::INIT_OPEN, true)) return;
    for (u32 i = 0; i < count + 2 && search.step() == cAIAStar::CODE_STEPPED; ++i) {
    }
}

void writeWaySeeds(const char* dir) {
    // Two way points linked both ways, a depth-2 tree and a group, written
    // field by field.
    std::vector<u8> b;
    auto put = [&b](const void* p, size_t n) {
        const auto* c = static_cast<const u8*>(p);
        b.insert(b.end(), c, c + n);
    };
    auto w32 = [&put](u32 v) { put(&v, 4); };
    auto w16 = [&put](u16 v) { put(&v, 2); };
    auto w8 = [&put](u8 v) { put(&v, 1); };
    auto f32w = [&put](f32 v) { put(&v, 4); };
    w32(rAIWayPoint::MAGIC);
    w32(rAIWayPoint::VERSION);
    w32(0);
    w32(3);  // pool: 2 node attributes, 1 link attribute
    w32(2);
    w32(2);
    w32(2);
    w32(2);
    w32(1);
    w32(0);
    for (u16 i = 0; i < 2; ++i) {
        w16(i);
        f32w(i * 5.0f);
        f32w(0.0f);
        f32w(0.0f);
        w16(1);
        w16(1);
        w32(0x100 + i);
        w16(static_cast<u16>(1 - i));
        w8(i == 0 ? 1 : 0);
        if (i == 0) w32(9);
        f32w(5.0f);
        f32w(1.0f);
        f32w(2.0f);
        w8(i == 0 ? 1 : 0);
        if (i == 0) {
            const f32 sphere[4] = {0.0f, 0.0f, 0.0f, 1.0f};
            put(sphere, 16);
        }
        w8(0);
    }
    w8(2);
    const f32 box[6] = {10.0f, 1.0f, 10.0f, 0.0f, 0.0f, 0.0f};
    put(box, sizeof(box));
    for (u32 t = 0; t < 5; ++t) {
        w32(t == 0 ? 2 : 0);
        if (t == 0) {
            w16(0);
            w32(0);
            w16(1);
            w32(0);
        }
    }
    w32(1);
    w32(2);
    w32(0);
    w32(1);
    const std::string wayPath = std::string(dir) + "/two_points.way";
    if (FILE* f = std::fopen(wayPath.c_str(), "wb")) {
        std::fwrite(b.data(), 1, b.size(), f);
        std::fclose(f);
    }
    // A graph: a root of two linked nodes (the first a sphere) and one child
    // graph of one node, and a depth-2 tree naming nodes of both.
    b.clear();
    w32(rAIWayPointGraph::MAGIC);
    w32(rAIWayPointGraph::VERSION);
    auto graphNodes = [&](u32 nodes, bool sphereFirst) {
        w32(nodes);
        for (u32 i = 0; i < nodes; ++i) {
            w32(i);
            f32w(static_cast<f32>(i) * 5.0f);
            f32w(0.0f);
            f32w(1.0f);
            f32w(1.0f);
            w32(1);
            w32(0x200 + i);
            w32(1);
            w16(static_cast<u16>((i + 1) % nodes));
            f32w(1.0f);
            f32w(2.0f);
            w16(0);
            w8(1);
            w32(3);
            w8(sphereFirst && i == 0 ? 1 : 0);
            if (sphereFirst && i == 0) {
                const f32 sphere[4] = {0.0f, 0.0f, 1.0f, 2.0f};
                put(sphere, 16);
            }
        }
        w32(nodes);
        w32(nodes);
        w32(nodes);
    };
    graphNodes(2, true);
    w32(1);
    w8(1);
    graphNodes(1, false);
    w32(0);
    for (int k = 0; k < 5; ++k) w32(0);
    w32(1);
    w32(1);
    w32(2);
    w32(1);
    w32(1);
    w8(2);
    put(box, sizeof(box));
    for (u32 t = 0; t < 5; ++t) {
        w32(t == 0 ? 2 : 0);
        if (t == 0) {
            w32(1);
            w32(1);  // root node 1
            w32(0);
            w32(0);  // child slot 0, node 0
        }
    }
    const std::string gwayPath = std::string(dir) + "/two_levels.gway";
    if (FILE* f = std::fopen(gwayPath.c_str(), "wb")) {
        std::fwrite(b.data(), 1, b.size(), f);
        std::fclose(f);
    }
    rAIDynamicLayout layout;
    layout.resizePaths(2);
    layout.getPath(0)->mName = "shutter";
    const std::vector<u8> dpth = fuzzWaySave(layout);
    const std::string dpthPath = std::string(dir) + "/two_paths.dpth";
    if (FILE* f = std::fopen(dpthPath.c_str(), "wb")) {
        std::fwrite(dpth.data(), 1, dpth.size(), f);
        std::fclose(f);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* dir = std::getenv("AIWAY_SEED_DIR")) writeWaySeeds(dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    const std::vector<u8> bytes(data, data + size);
    {
        rAIWayPoint way;
        if (fuzzWayLoad(way, bytes)) {
            const std::vector<u8> saved = fuzzWaySave(way);
            // Tree entries are written by the node's own id, which a file
            // need not keep equal to its index: the saved file must load,
            // not necessarily give the same bytes again.
            rAIWayPoint again;
            if (!fuzzWayLoad(again, saved)) std::abort();
            fuzzWaySearch(again);
            cAISvWayPathFinding service;
            service.setWayPoint(&again);
            volatile bool sink = service.findNodeDefault({3.0f, 0.0f, 4.0f}) != nullptr;
            sink = sink ^ (service.findNode({-7.0f, 1.0f, 2.0f}, 0, 5.0f, 5.0f, 1, 0, 2, 0) != nullptr);
            (void)sink;
            KzArray nodes;
            service.collectNodes(&nodes, KzAABB{{-5.0f, 0.0f, -5.0f, 0.0f}, {5.0f, 0.0f, 5.0f, 0.0f}});
            // A way-point trace from the first node to the last, curves on.
            if (cAIGraph* graph = service.getGraph(); graph && graph->getNodeCount()) {
                cAIWayPathTrace trace;
                trace.mpService = &service;
                trace.mEnableCurve = true;
                trace.mSecurityCost = 1e30f;
                trace.setStartEndNodes(graph->getNode(0), graph->getNode(graph->getNodeCount() - 1));
                KzVector3 target(0.0f, 0.0f, 0.0f);
                for (int frame = 0; frame < 4; ++frame) trace.trace(&target, target, 0.5f, true);
            }
        } else if (way.getNodeCount() != 0 || way.getGroupCount() != 0) {
            std::abort();
        }
    }
    {
        rAIWayPointGraph graph;
        if (fuzzWayLoad(graph, bytes)) {
            const std::vector<u8> saved = fuzzWaySave(graph);
            rAIWayPointGraph again;
            if (!fuzzWayLoad(again, saved)) std::abort();
        } else if (graph.getRoot() || graph.getTree()) {
            std::abort();
        }
    }
    {
        rAIDynamicLayout layout;
        if (fuzzWayLoad(layout, bytes)) {
            const std::vector<u8> saved = fuzzWaySave(layout);
            rAIDynamicLayout again;
            if (!fuzzWayLoad(again, saved) || fuzzWaySave(again) != saved) std::abort();
        } else if (layout.getPathCount() != 0) {
            std::abort();
        }
    }
    return 0;
}
