#include "engine/ai/rAIWayPoint.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <string>
#include <vector>

#include "engine/ai/cAIFieldPathTrace.h"
#include "engine/ai/cAISvOpenField.h"
#include "engine/ai/cAISvPathFinding.h"
#include "engine/ai/cAIWayPathTrace.h"
#include "engine/ai/rAIDynamicLayout.h"
#include "engine/core/KzArray.h"
#include "engine/geometry/KzCapsule.h"
#include "engine/ai/rAIWayPointGraph.h"
#include "engine/ai/sAI.h"
#include "engine/core/KzStream.h"
#include "engine/geometry/KzGeomShapes.h"
#include "engine/unit/uCoord.h"

namespace {

// Little-endian bytes of a file, field by field.
struct WayBytes {
    std::vector<u8> b;
    void u8v(u8 v) { b.push_back(v); }
    void u16v(u16 v) { put(&v, 2); }
    void u32v(u32 v) { put(&v, 4); }
    void f32v(f32 v) { put(&v, 4); }
    void put(const void* p, size_t n) {
        const auto* c = static_cast<const u8*>(p);
        b.insert(b.end(), c, c + n);
    }
    void at32(size_t offset, u32 v) { std::memcpy(&b[offset], &v, 4); }
};

// A 3 by 3 grid of way points 10 apart: 4-neighbour links (node 4's first
// link carries two attribute words, every other none), node 0 a sphere,
// node 8 two expansion words, one attribute word on every node; a depth-2
// tree over the grid; one group of three nodes.
WayBytes wayGridFile(u32 version = rAIWayPoint::VERSION) {
    WayBytes f;
    u32 links = 0;
    for (u32 i = 0; i < 9; ++i) links += (i % 3 > 0) + (i % 3 < 2) + (i / 3 > 0) + (i / 3 < 2);
    f.u32v(rAIWayPoint::MAGIC);
    f.u32v(version);
    f.u32v(5);            // expansion
    f.u32v(9 + 2 + 2);    // pool: node attributes, link attributes, expansion words
    f.u32v(3);            // group pool
    f.u32v(9);
    f.u32v(links);
    f.u32v(9);
    f.u32v(2);
    f.u32v(2);
    for (u32 i = 0; i < 9; ++i) {
        const u32 x = i % 3;
        const u32 z = i / 3;
        f.u16v(static_cast<u16>(i));
        f.f32v(static_cast<f32>(x) * 10.0f);
        f.f32v(0.0f);
        f.f32v(static_cast<f32>(z) * 10.0f);
        std::vector<u32> targets;
        if (x > 0) targets.push_back(i - 1);
        if (x < 2) targets.push_back(i + 1);
        if (z > 0) targets.push_back(i - 3);
        if (z < 2) targets.push_back(i + 3);
        f.u16v(1);
        f.u16v(static_cast<u16>(targets.size()));
        f.u32v(1000 + i);
        for (size_t l = 0; l < targets.size(); ++l) {
            f.u16v(static_cast<u16>(targets[l]));
            if (i == 4 && l == 0) {
                f.u8v(2);
                f.u32v(77);
                f.u32v(78);
            } else {
                f.u8v(0);
            }
            f.f32v(10.0f);
            f.f32v(1.5f);
            f.f32v(2.0f);
        }
        if (i == 0) {
            f.u8v(rAIWayPoint::SHAPE_SPHERE);
            const f32 sphere[4] = {0.0f, 0.0f, 0.0f, 9.0f};
            f.put(sphere, 16);
        } else {
            f.u8v(i == 1 ? 7 : 0);  // an unknown shape reads no bytes
        }
        if (i == 8) {
            f.u8v(2);
            f.u32v(0xE1);
            f.u32v(0xE2);
        } else {
            f.u8v(0);
        }
    }
    f.u8v(2);  // depth
    f.f32v(20.0f);
    f.f32v(1.0f);
    f.f32v(20.0f);
    f.f32v(0.0f);
    f.f32v(0.0f);
    f.f32v(0.0f);
    // Root: every node; the four cells (Morton order) the nodes within them.
    f.u32v(9);
    for (u32 i = 0; i < 9; ++i) {
        f.u16v(static_cast<u16>(i));
        f.u32v(0);
    }
    const std::vector<std::vector<u16>> cells = {{0}, {1, 2}, {3, 6}, {4, 5, 7, 8}};
    for (const auto& cell : cells) {
        f.u32v(static_cast<u32>(cell.size()));
        for (u16 n : cell) {
            f.u16v(n);
            f.u32v(n == 8 ? 12 : 0);
        }
    }
    f.u32v(1);
    f.u32v(3);
    f.u32v(4);
    f.u32v(2);
    f.u32v(7);
    return f;
}

bool wayLoad(cResource& r, const std::vector<u8>& bytes) {
    std::vector<u8> copy = bytes;
    KzMemoryStream in(copy.data(), static_cast<u32>(copy.size()), KzMemoryStream::MODE_READ);
    return r.load(&in);
}

std::vector<u8> waySave(cResource& r) {
    KzMemoryStream out(256, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr);
    if (!r.save(&out)) return {};
    return std::vector<u8>(out.getBuffer(), out.getBuffer() + out.tell());
}

TEST(AIWayPoint, GridFileLoadsAndSavesBack) {
    const WayBytes file = wayGridFile();
    rAIWayPoint way;
    EXPECT_STREQ(way.getExtension(), "way");
    ASSERT_TRUE(wayLoad(way, file.b));
    ASSERT_EQ(way.getNodeCount(), 9u);
    EXPECT_EQ(way.mExpansion, 5u);
    rAIWayPoint::Node* centre = way.getNode(4);
    ASSERT_NE(centre, nullptr);
    EXPECT_EQ(centre->mPos.x, 10.0f);
    EXPECT_EQ(centre->mPos.z, 10.0f);
    ASSERT_EQ(centre->mNumberOfLink, 4u);
    EXPECT_EQ(centre->mpAttribute[0], 1004u);
    rAIWayPoint::Link* first = centre->getLinkPtr(0);
    ASSERT_EQ(first->mNumberOfAttribute, 2u);
    EXPECT_EQ(first->mpAttribute[1], 78u);
    // A link without attributes takes no pool words but still points at the
    // running offset: right after the words of the link before it.
    EXPECT_EQ(centre->getLinkPtr(1)->mpAttribute, first->mpAttribute + 2);
    EXPECT_EQ(way.getNode(8)->mpExpData[1], 0xE2u);
    ASSERT_NE(way.getNode(0)->mpGeometry, nullptr);
    EXPECT_EQ(static_cast<KzGeomSphere*>(way.getNode(0)->mpGeometry)->mSphere.radius(), 9.0f);
    EXPECT_EQ(way.getNode(1)->mpGeometry, nullptr);

    ASSERT_NE(way.getTree(), nullptr);
    EXPECT_EQ(way.getTree()->getNodeCount(), 5u);
    cAITreeBase::Node* cell = way.getTree()->getNode({19.0f, 0.0f, 19.0f}, 1);
    ASSERT_NE(cell, nullptr);
    ASSERT_EQ(cell->mEntryCount, 4u);
    EXPECT_EQ(cell->mpEntries[3].object, way.getNode(8));
    EXPECT_EQ(cell->mpEntries[3].tag, 12u);

    ASSERT_EQ(way.getGroupCount(), 1u);
    ASSERT_EQ(way.getGroup(0)->mNumberOfNode, 3u);
    EXPECT_EQ(way.getGroup(0)->mpNodeIndex[0], 4u);
    EXPECT_EQ(way.getGroup(0)->mpNodeIndex[2], 7u);

    EXPECT_EQ(waySave(way), file.b);
}

TEST(AIWayPoint, RefusedFilesKeepTheContent) {
    rAIWayPoint way;
    ASSERT_TRUE(wayLoad(way, wayGridFile().b));

    std::vector<std::pair<const char*, std::vector<u8>>> bad;
    bad.push_back({"version 36", wayGridFile(36).b});
    WayBytes smallPool = wayGridFile();
    smallPool.at32(12, 5);  // fewer pool words than the file's attributes
    bad.push_back({"attribute words beyond the pool", smallPool.b});
    WayBytes smallGroups = wayGridFile();
    smallGroups.at32(16, 2);
    bad.push_back({"group words beyond their pool", smallGroups.b});
    WayBytes manyNodes = wayGridFile();
    manyNodes.at32(20, 0x10000000);
    bad.push_back({"more nodes than bytes", manyNodes.b});
    WayBytes deep = wayGridFile();
    const size_t depthAt = deep.b.size() - (4 + 9 * 6) - (4 * 4 + 9 * 6) - (4 + 4 * 4) - 24 - 1;
    ASSERT_EQ(deep.b[depthAt], 2u);
    deep.b[depthAt] = 17;
    bad.push_back({"tree deeper than 16", deep.b});
    std::vector<u8> truncated = wayGridFile().b;
    truncated.resize(truncated.size() - 3);
    bad.push_back({"truncated", truncated});
    for (const auto& [what, bytes] : bad) {
        EXPECT_FALSE(wayLoad(way, bytes)) << what;
        EXPECT_EQ(way.getNodeCount(), 9u) << what;
        EXPECT_EQ(way.getGroupCount(), 1u) << what;
    }
    EXPECT_EQ(way.mVersion, rAIWayPoint::VERSION);  // the last file's header
}

TEST(AIDynamicLayout, PathsLoadSaveAndRefusals) {
    rAIDynamicLayout layout;
    EXPECT_STREQ(layout.getExtension(), "dpth");
    ASSERT_TRUE(layout.resizePaths(2));
    layout.getPath(0)->mName = "door_a";
    layout.getPath(0)->mOBB.extent = {1.0f, 2.0f, 3.0f, 0.0f};
    const std::vector<u8> file = waySave(layout);
    ASSERT_EQ(file.size(), 12u + (80 + 4 + 7) + (80 + 4 + 1));

    rAIDynamicLayout loaded;
    ASSERT_TRUE(wayLoad(loaded, file));
    ASSERT_EQ(loaded.getPathCount(), 2u);
    EXPECT_STREQ(loaded.getPath(0)->mName.c_str(), "door_a");
    EXPECT_EQ(loaded.getPath(0)->mOBB.extent.z, 3.0f);
    EXPECT_STREQ(loaded.getPath(1)->mName.c_str(), "");
    EXPECT_EQ(waySave(loaded), file);

    rAIDynamicLayout empty;
    EXPECT_EQ(waySave(empty).size(), 12u);

    WayBytes longName;
    longName.u32v(rAIDynamicLayout::MAGIC);
    longName.u32v(1);
    longName.u32v(1);
    longName.put(std::vector<u8>(80, 0).data(), 80);
    longName.u32v(256);
    longName.put(std::string(256, 'n').c_str(), 257);
    std::vector<u8> badVersion = file;
    badVersion[4] = 2;
    std::vector<u8> manyPaths = file;
    manyPaths[10] = 0x10;
    for (const std::vector<u8>& bad : {longName.b, badVersion, manyPaths}) {
        EXPECT_FALSE(wayLoad(loaded, bad));
        EXPECT_EQ(loaded.getPathCount(), 2u);
    }
}

// A graph file: `nodes` nodes (node i at x = i, one link to the next with
// one attribute word), then the child slots given by `child`.
void gwayGraph(WayBytes& f, u32 nodes, const std::vector<int>& children, u32 nesting = 0) {
    f.u32v(nodes);
    for (u32 i = 0; i < nodes; ++i) {
        f.u32v(i);
        f.f32v(static_cast<f32>(i));
        f.f32v(0.0f);
        f.f32v(0.0f);
        f.f32v(1.0f);
        f.u32v(0);
        f.u32v(1);
        f.u16v(static_cast<u16>((i + 1) % nodes));
        f.f32v(0.5f);
        f.f32v(2.0f);
        f.u16v(0);
        f.u8v(1);
        f.u32v(40 + i);
        f.u8v(0);
    }
    f.u32v(nodes);
    f.u32v(0);
    f.u32v(nodes);
    f.u32v(static_cast<u32>(children.size()));
    u32 present = 0;
    for (int c : children) {
        f.u8v(c ? 1 : 0);
        if (c) {
            ++present;
            gwayGraph(f, static_cast<u32>(c), nesting ? std::vector<int>{1} : std::vector<int>{}, nesting ? nesting - 1 : 0);
        }
    }
    f.u32v(present);
    for (int k = 0; k < 4; ++k) f.u32v(0);
}

WayBytes gwayFile() {
    WayBytes f;
    f.u32v(rAIWayPointGraph::MAGIC);
    f.u32v(rAIWayPointGraph::VERSION);
    gwayGraph(f, 2, {1, 0});
    f.u8v(1);  // depth 1: one tree node
    for (f32 v : {4.0f, 1.0f, 4.0f, 0.0f, 0.0f, 0.0f}) f.f32v(v);
    f.u32v(4);
    f.u32v(1);  // root node 1 (graph id 1 = the root's present-child count)
    f.u32v(1);
    f.u32v(0);  // child slot 0, node 0
    f.u32v(0);
    f.u32v(5);  // out of range for the root: dropped
    f.u32v(1);
    f.u32v(5);  // out of range for the child: kept without a node
    f.u32v(0);
    return f;
}

TEST(AIWayPointGraph, GraphFilesWithChildren) {
    rAIWayPointGraph graph;
    EXPECT_STREQ(graph.getExtension(), "gway");
    ASSERT_TRUE(wayLoad(graph, gwayFile().b));
    rAIWayPointGraph::NodeGraph* root = graph.getRoot();
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->mNumberOfNode, 2u);
    EXPECT_EQ(root->getNode(1)->mPos.x, 1.0f);
    EXPECT_EQ(root->getNode(1)->getLinkPtr(0)->getAttribute(0), 41u);
    ASSERT_EQ(root->mNumberOfLowNode, 2u);
    ASSERT_NE(root->getLowNode(0), nullptr);
    EXPECT_EQ(root->getLowNode(1), nullptr);
    EXPECT_EQ(root->mPresentChildCount, 1u);

    cAITreeBase::Node* cell = graph.getTree()->getNodeAt(0);
    ASSERT_EQ(cell->mEntryCount, 4u);
    EXPECT_EQ(cell->mpEntries[0].object, root->getNode(1));
    EXPECT_EQ(cell->mpEntries[1].object, root->getLowNode(0)->getNode(0));
    EXPECT_EQ(cell->mpEntries[2].object, nullptr);
    EXPECT_EQ(cell->mpEntries[2].tag, 0u);
    EXPECT_EQ(cell->mpEntries[3].object, nullptr);
    EXPECT_EQ(cell->mpEntries[3].tag, 0u);

    // A link without words is written with its attribute as the one word.
    rAIWayPointGraph::Link* link = root->getNode(0)->getLinkPtr(0);
    link->resizeAttributes(0);
    link->mAttribute = 99;
    const std::vector<u8> saved = waySave(graph);
    rAIWayPointGraph again;
    ASSERT_TRUE(wayLoad(again, saved));
    rAIWayPointGraph::Link* back = again.getRoot()->getNode(0)->getLinkPtr(0);
    ASSERT_EQ(back->getAttributeCount(), 1u);
    EXPECT_EQ(back->getAttribute(0), 99u);
    EXPECT_EQ(back->mAttribute, 0u);
    EXPECT_EQ(again.getRoot()->mLinkAttributeTotal, 2u);
    EXPECT_EQ(again.getRoot()->mChildNodeTotal, 1u);
}

TEST(AIWayPointGraph, RefusedGraphFilesKeepTheGraphs) {
    rAIWayPointGraph graph;
    ASSERT_TRUE(wayLoad(graph, gwayFile().b));
    rAIWayPointGraph::NodeGraph* root = graph.getRoot();

    WayBytes deep;
    deep.u32v(rAIWayPointGraph::MAGIC);
    deep.u32v(rAIWayPointGraph::VERSION);
    gwayGraph(deep, 1, {1}, 17);  // children 18 levels down
    deep.u8v(0);
    for (int k = 0; k < 6; ++k) deep.f32v(0.0f);
    WayBytes shallow;
    shallow.u32v(rAIWayPointGraph::MAGIC);
    shallow.u32v(rAIWayPointGraph::VERSION);
    gwayGraph(shallow, 1, {1}, 14);
    shallow.u8v(0);
    for (int k = 0; k < 6; ++k) shallow.f32v(0.0f);
    std::vector<u8> version = gwayFile().b;
    version[4] = 15;
    std::vector<u8> manyNodes = gwayFile().b;
    manyNodes[8] = 0xFF;
    manyNodes[10] = 0xFF;
    std::vector<u8> truncated = gwayFile().b;
    truncated.resize(truncated.size() - 5);
    for (const std::vector<u8>& bad : {deep.b, version, manyNodes, truncated}) {
        EXPECT_FALSE(wayLoad(graph, bad));
        EXPECT_EQ(graph.getRoot(), root);
    }
    EXPECT_TRUE(wayLoad(graph, shallow.b));
}

// ---- the way-point service ----

class AIWayServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(wayLoad(way, wayGridFile().b));
        service.setWayPoint(&way);
        ASSERT_TRUE(service.isReady());
    }
    // The way point index of the node found, or -1.
    int found(const KzVector3& p, u32 value = 0, u32 index = 0, u32 mode = 0, u32 mask = 0, f32 below = FLT_MAX,
              f32 above = FLT_MAX) {
        cAIGraph::Node* node = service.findNode(p, 1, below, above, value, index, mode, mask);
        return node ? static_cast<int>(node->mID) : -1;
    }
    rAIWayPoint way;
    cAISvWayPathFinding service;
};

TEST_F(AIWayServiceTest, TheNetworkIsCopiedIntoTheService) {
    ASSERT_EQ(service.getNodeCount(), 9u);
    cAIGraph* graph = service.getGraph();
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->getLinkPoolUsed(), way.getLinkTotal());
    cAIGraph::Node* centre = graph->getNode(4);
    ASSERT_EQ(centre->mNumberOfLink, 4u);
    EXPECT_EQ(centre->mpFirstLink->mpTarget, graph->getNode(3));
    EXPECT_EQ(centre->mpFirstLink->mCost, 10.0f);
    const cAISvPathFinding::Node* record = service.getNodeRecord(4);
    EXPECT_EQ(record->mpLinks[0].mpAttribute[1], 78u);
    EXPECT_EQ(service.getNodeRecord(8)->mpExpData[0], 0xE1u);
    EXPECT_NE(service.getNodeRecord(0)->mpGeometry, nullptr);
    EXPECT_EQ(centre->mpUserObject, record);

    service.releaseWayPoint();
    service.releaseWayPoint();
    EXPECT_FALSE(service.isReady());
    EXPECT_EQ(service.findNodeDefault({0.0f, 0.0f, 0.0f}), nullptr);
    KzArray none;
    service.collectNodes(&none, KzAABB{{0.0f, 0.0f, 0.0f, 0.0f}, {20.0f, 0.0f, 20.0f, 0.0f}});
    EXPECT_EQ(none.mLength, 0u);
}

TEST_F(AIWayServiceTest, FindNodeByDistanceAreaAndFilters) {
    EXPECT_EQ(found({11.0f, 0.0f, 9.0f}), 4);
    EXPECT_EQ(found({-50.0f, 0.0f, 60.0f}), 6);  // clamped into the bounds
    // Node 0's sphere (radius 9) holds the point: it beats the nearer node 1.
    EXPECT_EQ(found({6.5f, 0.0f, 0.0f}), 0);
    EXPECT_EQ(found({9.5f, 0.0f, 0.0f}), 1);  // outside the sphere: nearest
    struct Case {
        const char* what;
        KzVector3 p;
        u32 value, index, mode, mask;
        int node;
    };
    const Case cases[] = {
        {"value 0 ignores the rest", {0.0f, 0.0f, 0.0f}, 0, 99, 0, 0, 0},
        {"mode 0: equal", {0.0f, 0.0f, 0.0f}, 1004, 0, 0, 0, 4},
        {"mode 1: a shared bit", {0.0f, 0.0f, 0.0f}, 0x10, 0, 1, 0, 8},
        {"mode 2: no shared bit", {8.0f, 0.0f, 0.0f}, 0x3, 0, 2, 0, 0},
        {"mode 2 rejects the nearest", {10.0f, 0.0f, 0.0f}, 0x3, 0, 2, 0, 0},
        {"mode 3: different", {1.0f, 0.0f, 0.0f}, 1000, 0, 3, 0, 1},
        {"a mask the word misses skips the filter", {0.0f, 0.0f, 0.0f}, 1004, 0, 0, 0x4000, 0},
        {"an index past the words skips the filter", {0.0f, 0.0f, 0.0f}, 1004, 5, 0, 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(found(c.p, c.value, c.index, c.mode, c.mask), c.node) << c.what;

    service.mExclusionIndex = 0;
    service.mExclusionMask = 0x8;  // every word but node 8's has bit 3
    EXPECT_EQ(found({0.0f, 0.0f, 0.0f}), 8);
    service.mExclusionMask = 0;
    EXPECT_EQ(found({0.0f, 5.0f, 0.0f}, 0, 0, 0, 0, 1.0f, 1.0f), -1);  // every node below the window
}

TEST_F(AIWayServiceTest, CollectNodesAndShapeTests) {
    KzArray nodes;
    // Smaller than a cell: the cell under its corner (the walk goes one step
    // past the box and meets the same border cell again; each node once).
    service.collectNodes(&nodes, KzAABB{{15.0f, 0.0f, 15.0f, 0.0f}, {16.0f, 0.0f, 16.0f, 0.0f}});
    ASSERT_EQ(nodes.mLength, 4u);
    EXPECT_EQ(nodes.mpArray[0], service.getGraph()->getNode(4));
    EXPECT_EQ(nodes.mpArray[3], service.getGraph()->getNode(8));
    EXPECT_FALSE(nodes.mAutoDelete);
    KzArray all;
    service.collectNodes(&all, KzAABB{{0.0f, 0.0f, 0.0f, 0.0f}, {20.0f, 0.0f, 20.0f, 0.0f}});
    EXPECT_EQ(all.mLength, 9u);  // each once

    cAIGraph::Node* centre = service.getGraph()->getNode(4);
    EXPECT_TRUE(service.isNodeInSphere(centre, KzSphere{{10.0f, 0.0f, 13.0f, 3.0f}}));
    EXPECT_FALSE(service.isNodeInSphere(centre, KzSphere{{10.0f, 0.0f, 13.1f, 3.0f}}));
    EXPECT_TRUE(service.isNodeInAABB(centre, KzAABB{{10.0f, 0.0f, 0.0f, 0.0f}, {20.0f, 0.0f, 10.0f, 0.0f}}));
    KzCapsule capsule{};
    capsule.p0 = {0.0f, 0.0f, 12.0f, 0.0f};
    capsule.p1 = {20.0f, 0.0f, 12.0f, 0.0f};
    capsule.r = 2.0f;
    EXPECT_TRUE(service.isNodeInCapsule(centre, capsule));
    capsule.r = 1.9f;
    EXPECT_FALSE(service.isNodeInCapsule(centre, capsule));
    KzOBB box{};
    box.coord = KzMatrix::identity();
    box.coord.m[3][0] = 12.0f;
    box.coord.m[3][2] = 10.0f;
    box.extent = {2.0f, 1.0f, 1.0f, 0.0f};
    EXPECT_TRUE(service.isNodeInOBB(centre, box));
    box.extent.x = 1.5f;
    EXPECT_FALSE(service.isNodeInOBB(centre, box));
    // No node: the zero vector.
    EXPECT_TRUE(service.isNodeInSphere(nullptr, KzSphere{{0.0f, 0.0f, 0.0f, 0.0f}}));
}

// ---- way-point traces over the grid ----

class AIWayTraceTest : public AIWayServiceTest {
protected:
    void SetUp() override {
        AIWayServiceTest::SetUp();
        trace.mpService = &service;
    }
    cAIGraph::Node* node(u32 i) { return service.getGraph()->getNode(i); }
    KzVector3 point(u32 i) { return trace.getTracePoint(i)->mPos; }
    cAIWayPathTrace trace;
};

TEST_F(AIWayTraceTest, WalksThePathPointByPoint) {
    KzVector3 target(0, 0, 0);
    EXPECT_EQ(trace.trace(&target, {0, 0, 0}, 1.0f, false), cAIPathTrace::TRACE_NOT_READY);
    trace.setStartEndNodes(node(0), node(2));
    ASSERT_EQ(trace.trace(&target, {0, 0, 0}, 1.0f, false), cAIPathTrace::TRACE_HEADING);
    // Three way points and the end position.
    ASSERT_EQ(trace.getTracePointCount(), 4u);
    EXPECT_EQ(trace.mSearchStatus, cAIPathTrace::SEARCH_FOUND);
    EXPECT_FLOAT_EQ(trace.mTotalLength, 20.0f);
    EXPECT_FLOAT_EQ(target.x, 0.0f);  // point 0, reached: the next call heads on
    EXPECT_EQ(trace.getTracePoint(0)->mpArea, service.getNodeRecord(0)->mpGeometry);
    EXPECT_EQ(trace.trace(&target, {0.5f, 0, 0}, 1.0f, false), cAIPathTrace::TRACE_HEADING);
    EXPECT_FLOAT_EQ(target.x, 10.0f);
    EXPECT_EQ(trace.getTracePathNode(1), service.getNodeRecord(1));
    // Reaching a point answers it once more; the next call gives the next.
    EXPECT_EQ(trace.trace(&target, {9.5f, 0, 0}, 1.0f, false), cAIPathTrace::TRACE_HEADING);
    EXPECT_FLOAT_EQ(target.x, 10.0f);
    EXPECT_EQ(trace.trace(&target, {12, 0, 0}, 1.0f, false), cAIPathTrace::TRACE_HEADING);
    EXPECT_FLOAT_EQ(target.x, 20.0f);
    // The last way point and the end position lie together: passing several
    // at once arrives.
    EXPECT_EQ(trace.trace(&target, {20, 0, 0}, 1.0f, true), cAIPathTrace::TRACE_ARRIVED);
    EXPECT_EQ(trace.getTracePointCount(), 0u);
    EXPECT_EQ(trace.mpStartNode, nullptr);
    EXPECT_EQ(trace.trace(&target, {20, 0, 0}, 1.0f, true), cAIPathTrace::TRACE_NOT_READY);

    // One node both ends: the way point and the end position.
    trace.setStartEndNodes(node(5), node(5));
    EXPECT_EQ(trace.trace(&target, {0, 0, 0}, 1.0f, false), cAIPathTrace::TRACE_HEADING);
    EXPECT_EQ(trace.getTracePointCount(), 2u);
    EXPECT_EQ(trace.getPathCount(), 1u);
    // A missing node resets and clears both.
    trace.setStartEndNodes(node(5), nullptr);
    EXPECT_EQ(trace.mpStartNode, nullptr);
    EXPECT_EQ(trace.getTracePointCount(), 0u);
}

TEST_F(AIWayTraceTest, PointsCarryLinkWordsOffsetsAndSnaps) {
    trace.setStartEndNodes(node(4), node(3));
    KzVector3 target;
    ASSERT_EQ(trace.trace(&target, {50, 0, 50}, 1.0f, false), cAIPathTrace::TRACE_HEADING);
    EXPECT_EQ(trace.getTracePoint(0)->mParam, 77u);  // node 4's link to node 3
    EXPECT_EQ(trace.getTracePoint(1)->mParam, 0u);

    // Shifted to the right of the way, snapped onto the first segment.
    trace.setStartEndNodes(node(0), node(2));
    trace.mEnableOffset = 1;
    trace.mOffsetWidth = 1.0f;
    trace.mStartPos = {5, 0, 3, 0};
    ASSERT_EQ(trace.trace(&target, {50, 0, 50}, 1.0f, false), cAIPathTrace::TRACE_HEADING);
    EXPECT_FLOAT_EQ(point(1).z, -1.0f);
    EXPECT_FLOAT_EQ(point(0).x, 5.0f);
    EXPECT_FLOAT_EQ(point(0).z, -1.0f);
    EXPECT_FLOAT_EQ(target.x, 5.0f);
}

TEST_F(AIWayTraceTest, ReplanningKeepsProgressAndNoticesClosedLinks) {
    KzVector3 target;
    trace.setStartEndNodes(node(0), node(2));
    trace.trace(&target, {50, 0, 50}, 1.0f, false);
    trace.trace(&target, {0, 0, 0}, 1.0f, false);
    ASSERT_EQ(trace.mCurrentIndex, 1u);
    // The same trip again from the middle of its first segment: the unit
    // keeps heading for point 1.
    trace.setStartEndNodes(node(0), node(2));
    trace.trace(&target, {5, 0, 0}, 1.0f, false);
    EXPECT_EQ(trace.mCurrentIndex, 1u);
    EXPECT_FLOAT_EQ(target.x, 10.0f);

    // A link of the path closed under the unit asks for a new plan.
    trace.mEnableReplanCheck = 1;
    trace.mReplanFlags = cAIPathTrace::REPLAN_CLOSED_LINK;
    EXPECT_EQ(trace.trace(&target, {5, 0, 0}, 1.0f, false), cAIPathTrace::TRACE_HEADING);
    for (cAIGraph::Link* link = node(1)->mpFirstLink; link; link = link->mpNext) {
        if (link->mpTarget == node(2)) link->mEnabled = 0;
    }
    EXPECT_EQ(trace.trace(&target, {5, 0, 0}, 1.0f, false), cAIPathTrace::TRACE_REPLAN);
    EXPECT_EQ(trace.mpEndNode, nullptr);

    // Curve points map back onto path entries by their remainder.
    trace.mEnableCurve = true;
    trace.setStartEndNodes(node(0), node(6));
    trace.trace(&target, {50, 0, 50}, 1.0f, false);
    EXPECT_EQ(trace.getTracePathNode(5), trace.getTracePathNode(1));
    trace.mNumberOfCurvePoint = 0;
    EXPECT_EQ(trace.getTracePathNode(2), service.getNodeRecord(6));
}

TEST_F(AIWayTraceTest, AreasAndTransformsDecideArrival) {
    KzVector3 target;
    // Node 0's sphere (radius 9) is its area: entering it reaches the point.
    trace.mUseAreaArrival = 1;
    trace.setStartEndNodes(node(1), node(0));
    trace.trace(&target, {10, 0, 0}, 0.5f, false);
    ASSERT_EQ(trace.mCurrentIndex, 1u);
    EXPECT_EQ(trace.trace(&target, {8, 0, 0}, 0.5f, false), cAIPathTrace::TRACE_HEADING);
    EXPECT_EQ(trace.mCurrentIndex, 2u);

    // The network placed 100 along x: targets come out in the world and the
    // unit's position goes into the network's frame.
    trace.mUseAreaArrival = 0;
    ASSERT_TRUE(service.setTransformCount(1));
    const_cast<KzMatrix*>(service.getTransform(0))->m[3][0] = 100.0f;
    service.mUseTransform = 1;
    trace.setStartEndNodes(node(0), node(1));
    EXPECT_FLOAT_EQ(trace.mEndPos.x, 110.0f);
    EXPECT_EQ(trace.trace(&target, {150, 0, 0}, 1.0f, false), cAIPathTrace::TRACE_HEADING);
    EXPECT_FLOAT_EQ(target.x, 100.0f);
    EXPECT_EQ(trace.trace(&target, {100, 0, 0}, 1.0f, false), cAIPathTrace::TRACE_HEADING);
    EXPECT_EQ(trace.trace(&target, {100, 0, 0}, 1.0f, false), cAIPathTrace::TRACE_HEADING);
    EXPECT_FLOAT_EQ(target.x, 110.0f);
    // The end position (a world position) is not moved a second time.
    EXPECT_EQ(trace.trace(&target, {110, 0, 0}, 1.0f, true), cAIPathTrace::TRACE_ARRIVED);
    KzVector3 p;
    // No collision system: the ground probe finds nothing.
    EXPECT_FALSE(trace.projectToGround({1, 5, 2}, &p));
    EXPECT_FLOAT_EQ(p.y, 5.0f);
}

TEST_F(AIWayServiceTest, SourceResourcesNeedTheirNativeResource) {
    // A source resource is read through the native one the resource manager
    // gives; without a manager there is none and nothing is built.
    cAISvWayPathFinding other;
    way.setAttr(way.getAttr() | cResource::ATTR_SOURCE);
    other.setWayPoint(&way);
    EXPECT_FALSE(other.isReady());
    EXPECT_EQ(other.getGraph(), nullptr);
}

TEST(AIPathFindingService, RemoveTransformKeepsTheOthersInOrder) {
    cAISvWayPathFinding service;
    ASSERT_TRUE(service.setTransformCount(3));
    for (u32 i = 0; i < 3; ++i) const_cast<KzMatrix*>(service.getTransform(i))->m[3][0] = static_cast<f32>(i);
    service.removeTransform(1);
    ASSERT_EQ(service.getTransformCount(), 2u);
    EXPECT_EQ(service.getTransform(1)->m[3][0], 2.0f);
    service.removeTransform(5);
    EXPECT_EQ(service.getTransformCount(), 2u);
    service.removeTransform(0);
    service.removeTransform(0);
    EXPECT_EQ(service.getTransformCount(), 0u);
    service.removeTransform(0);
}

TEST(AIWayService, TreesWithoutWidthOrWithTinyCellsEndTheirWalks) {
    // The box's x extent gone (a step of no length) or nearly gone (a step
    // too small to move the walk): one column, and the walk ends.
    for (f32 maxX : {0.0f, 1e-30f}) {
        WayBytes file = wayGridFile();
        const size_t boxAt = file.b.size() - (4 + 9 * 6) - (4 * 4 + 9 * 6) - (4 + 4 * 4) - 24;
        std::memcpy(&file.b[boxAt], &maxX, 4);
        rAIWayPoint way;
        ASSERT_TRUE(wayLoad(way, file.b));
        cAISvWayPathFinding service;
        service.setWayPoint(&way);
        KzArray nodes;
        service.collectNodes(&nodes, KzAABB{{-5.0f, 0.0f, 0.0f, 0.0f}, {5.0f, 0.0f, 20.0f, 0.0f}});
        EXPECT_GT(nodes.mLength, 0u) << maxX;
        EXPECT_NE(service.findNodeDefault({0.0f, 0.0f, 0.0f}), nullptr) << maxX;
    }
}

TEST(AIWayService, RegistersByClassName) {
    // The main object adds its two way-point services by class name.
    sAI ai;
    ai.addService("cAISvWayPathFinding", "WayPathFinding");
    ai.addService("cAISvWayPathFinding", "WayPathFindingScene");
    auto* first = static_cast<cAISvWayPathFinding*>(ai.findService(&cAISvWayPathFinding::DTI, "WayPathFinding"));
    ASSERT_NE(first, nullptr);
    EXPECT_NE(ai.findService(&cAISvWayPathFinding::DTI, "WayPathFindingScene"), first);
    EXPECT_FALSE(first->isReady());
    EXPECT_EQ(first->mSearchHeightAbove, FLT_MAX);
}

// ---- the open field ----

// A map of 7 by 7 fields 100 units wide; each field's way file holds one way
// point at its centre whose expansion words name the point of the field to
// its left, right, top and bottom.
WayBytes fieldWayFile(u32 id) {
    const f32 x0 = 100.0f * static_cast<f32>(id % 7);
    const f32 z0 = 100.0f * static_cast<f32>(id / 7);
    WayBytes f;
    for (u32 v : {rAIWayPoint::MAGIC, rAIWayPoint::VERSION, 0u, 4u, 0u, 1u, 0u, 0u, 0u, 4u}) f.u32v(v);
    f.u16v(0);
    f.f32v(x0 + 50.0f);
    f.f32v(0.0f);
    f.f32v(z0 + 50.0f);
    f.u16v(0);
    f.u16v(0);
    f.u8v(0);  // no shape
    f.u8v(4);
    for (u32 direction : {3u, 5u, 1u, 7u}) f.u32v(direction << 16);
    f.u8v(1);  // depth 1: one cell over the field
    for (f32 v : {x0 + 100.0f, 1.0f, z0 + 100.0f, x0, -1.0f, z0}) f.f32v(v);
    f.u32v(1);
    f.u16v(0);
    f.u32v(0);
    f.u32v(0);
    return f;
}

class cTestOpenField : public cAISvOpenField {
    KZ_DTI_DECLARE(cTestOpenField)
public:
    cResource* requestField(const char* path, u32 flags) override {
        ++requests;
        lastFlags = flags;
        for (u32 id = 0; id < 49; ++id) {
            char name[128];
            fieldPath(id, name, sizeof(name));
            if (std::strcmp(name, path) != 0) continue;
            auto* way = new rAIWayPoint;
            if (!wayLoad(*way, fieldWayFile(id).b)) {
                way->release();
                return nullptr;
            }
            way->addState(cResource::STATE_LOADED);
            return way;
        }
        return nullptr;
    }
    u32 requests = 0;
    u32 lastFlags = 0;
};

}  // namespace

KZ_DTI_DEFINE(cTestOpenField, cAISvOpenField, 0, 0);

namespace {

class AIOpenFieldTest : public ::testing::Test {
protected:
    void SetUp() override {
        cAISvOpenField::FieldLayout layout;
        layout.mapColumns = 7;
        layout.mapRows = 7;
        layout.digitWidth = 3;
        layout.prefix = "field\\f";
        layout.borderNodes.assign(49, 1);
        field.setLayout(layout);
        field.setGrid({0.0f, 0.0f, 0.01f, 0.01f, 7, 7});
        field.setWidth(3);
        field.setTrackedObject(&unit);
    }
    void goTo(u32 column, u32 row) {
        unit.mPos = {100.0f * column + 50.0f, 0.0f, 100.0f * row + 50.0f, 0.0f};
        unit.updateLocalMatrix();
        unit.updateWorldMatrix();
        field.move();
    }
    uCoord unit;
    cTestOpenField field;
};

TEST_F(AIOpenFieldTest, TheWindowFillsStitchesAndShifts) {
    EXPECT_EQ(field.linkCapacity(0), 495u);
    EXPECT_EQ(field.linkCapacity(1), 742u);
    EXPECT_EQ(field.linkCapacity(4), 988u);
    char path[128];
    field.fieldPath(12, path, sizeof(path));
    EXPECT_STREQ(path, "field\\f012");
    field.fieldPath(12345, path, sizeof(path));
    EXPECT_STREQ(path, "field\\f12345");
    // A path longer than its 128 bytes names no field.
    cTestOpenField longNames;
    cAISvOpenField::FieldLayout layout;
    layout.mapColumns = 7;
    layout.prefix = std::string(126, 'p').c_str();
    longNames.setLayout(layout);
    EXPECT_FALSE(longNames.fieldPath(12345, path, sizeof(path)));
    EXPECT_STREQ(path, "");

    goTo(2, 2);
    EXPECT_EQ(field.requests, 9u);
    EXPECT_EQ(field.getCentre(), 16);
    EXPECT_TRUE(field.isConnected());
    EXPECT_EQ(field.getTotalNodeCount(), 9u);
    // The centre's point links to its four neighbours across the borders.
    const cAIGraph::Node* centre = field.getService(4)->getGraph()->getNode(0);
    EXPECT_EQ(centre->mNumberOfLink, 4u);
    EXPECT_EQ(centre->mpFirstLink->mpTarget, field.getService(3)->getGraph()->getNode(0));
    EXPECT_EQ(field.getService(4)->getGraph()->mIndexBase, 4u);
    EXPECT_TRUE(field.hasField(24));
    EXPECT_FALSE(field.hasField(25));
    EXPECT_EQ(field.findNode({250, 0, 250}, 1, true), centre);

    struct Case {
        const char* what;
        u32 column, row;
        u32 requested;
        s32 centreAfter;
    } cases[] = {
        {"right", 3, 2, 3, 17},
        {"down-left (diagonal)", 2, 3, 5, 23},
        {"up", 2, 2, 3, 16},
    };
    for (const Case& c : cases) {
        const u32 before = field.requests;
        const cAISvWayPathFinding* kept = field.getService(4);
        goTo(c.column, c.row);
        EXPECT_EQ(field.requests - before, c.requested) << c.what;
        EXPECT_TRUE(field.isShifting()) << c.what;
        EXPECT_EQ(field.lastFlags, 2u) << c.what;
        field.move();  // the loads are done: the window moves
        EXPECT_FALSE(field.isShifting()) << c.what;
        EXPECT_EQ(field.getCentre(), c.centreAfter) << c.what;
        EXPECT_TRUE(field.hasField(static_cast<u32>(c.centreAfter))) << c.what;
        // The old centre's graph stays, one slot over.
        bool keptIt = false;
        for (u32 s = 0; s < 9; ++s) keptIt = keptIt || field.getService(s) == kept;
        EXPECT_TRUE(keptIt) << c.what;
        for (u32 s = 0; s < 9; ++s) EXPECT_TRUE(field.getService(s)->isReady()) << c.what << s;
    }
    // A jump of two fields empties the window; the next update fills nine.
    const u32 resets = field.getResetCount();
    goTo(4, 2);
    EXPECT_EQ(field.getCentre(), -1);
    EXPECT_EQ(field.getResetCount(), resets + 1);
    const u32 before = field.requests;
    field.move();
    EXPECT_EQ(field.requests - before, 9u);
    EXPECT_EQ(field.getCentre(), 18);
    // Near the map's edge the window is clamped so that it fits: two fields
    // on is one shift.
    goTo(6, 2);
    EXPECT_TRUE(field.isShifting());
    field.move();
    EXPECT_EQ(field.getCentre(), 19);
}

TEST_F(AIOpenFieldTest, NeighboursAndInsideOnlySearches) {
    EXPECT_EQ(field.neighbourSlot(4, 0), 0);
    EXPECT_EQ(field.neighbourSlot(4, 8), 8);
    EXPECT_EQ(field.neighbourSlot(2, 5), -1);
    EXPECT_EQ(field.neighbourSlot(6, 7), -1);
    EXPECT_EQ(field.neighbourSlot(7, 4), 0);  // direction 4 names the first slot
    EXPECT_EQ(field.neighbourSlot(7, 12), 0);
    goTo(2, 2);
    // Outside every field: only the nearest answers, and inside-only finds none.
    EXPECT_NE(field.findNode({450, 0, 450}, 1, false), nullptr);
    EXPECT_EQ(field.findNode({450, 0, 450}, 1, true), nullptr);
    const KzAABB b = field.getBounds();
    EXPECT_FLOAT_EQ(b.minpos.x, 100.0f);
    EXPECT_FLOAT_EQ(b.maxpos.z, 400.0f);
    // A smaller division gives smaller pools; the border links stop when one is used up.
    field.setDivision(1);
    EXPECT_EQ(field.linkCapacity(0), 5u);
    EXPECT_TRUE(field.isConnected());
}

TEST_F(AIOpenFieldTest, FieldTracesCrossTheWindowAndNoticeItChanging) {
    goTo(2, 2);
    cAIFieldPathTrace trace;
    trace.mpFieldService = &field;
    ASSERT_TRUE(trace.setStartEnd({150, 0, 150}, {350, 0, 350}, 0));
    KzVector3 target;
    ASSERT_EQ(trace.trace(&target, {150, 0, 150}, 1.0f, false), cAIPathTrace::TRACE_HEADING);
    // Five field centres, then the end.
    ASSERT_EQ(trace.getTracePointCount(), 6u);
    const auto* last = static_cast<const cAIFieldPathTrace::FieldTracePoint*>(trace.getTracePoint(5));
    EXPECT_EQ(last->mFieldId, 24u);
    EXPECT_EQ(last->mSlotIndex, 8u);
    // Curves keep the slot and field of their segment's start.
    trace.mEnableCurve = true;
    ASSERT_TRUE(trace.setStartEnd({150, 0, 150}, {350, 0, 350}, 0));
    ASSERT_EQ(trace.trace(&target, {150, 0, 150}, 1.0f, false), cAIPathTrace::TRACE_HEADING);
    for (u32 i = 0; i < trace.getTracePointCount(); ++i) {
        ASSERT_TRUE(trace.getTracePoint(i)->isKindOf(cAIFieldPathTrace::FieldTracePoint::DTI)) << i;
    }
    EXPECT_EQ(static_cast<const cAIFieldPathTrace::FieldTracePoint*>(trace.getTracePoint(1))->mFieldId, 8u);
    // Leaving the window, or the window emptied, asks for a new plan.
    EXPECT_EQ(trace.trace(&target, {10, 0, 10}, 1.0f, false), cAIPathTrace::TRACE_REPLAN);
    ASSERT_TRUE(trace.setStartEnd({150, 0, 150}, {350, 0, 350}, 0));
    ASSERT_EQ(trace.trace(&target, {150, 0, 150}, 1.0f, false), cAIPathTrace::TRACE_HEADING);
    field.clearAll();
    goTo(2, 2);
    EXPECT_EQ(trace.trace(&target, {150, 0, 150}, 1.0f, false), cAIPathTrace::TRACE_REPLAN);
}

}  // namespace
