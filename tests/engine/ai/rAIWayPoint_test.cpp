#include "engine/ai/rAIWayPoint.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/ai/rAIDynamicLayout.h"
#include "engine/ai/rAIWayPointGraph.h"
#include "engine/core/KzStream.h"
#include "engine/geometry/KzGeomShapes.h"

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
            const f32 sphere[4] = {0.0f, 0.0f, 0.0f, 3.0f};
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
    // Root: every node; the four cells: the node nearest each corner.
    f.u32v(9);
    for (u32 i = 0; i < 9; ++i) {
        f.u16v(static_cast<u16>(i));
        f.u32v(0);
    }
    const u16 corners[4] = {0, 2, 6, 8};
    for (u16 c : corners) {
        f.u32v(1);
        f.u16v(c);
        f.u32v(c == 8 ? 12 : 0);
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
    EXPECT_EQ(static_cast<KzGeomSphere*>(way.getNode(0)->mpGeometry)->mSphere.radius(), 3.0f);
    EXPECT_EQ(way.getNode(1)->mpGeometry, nullptr);

    ASSERT_NE(way.getTree(), nullptr);
    EXPECT_EQ(way.getTree()->getNodeCount(), 5u);
    cAITreeBase::Node* cell = way.getTree()->getNode({19.0f, 0.0f, 19.0f}, 1);
    ASSERT_NE(cell, nullptr);
    ASSERT_EQ(cell->mEntryCount, 1u);
    EXPECT_EQ(cell->mpEntries[0].object, way.getNode(8));
    EXPECT_EQ(cell->mpEntries[0].tag, 12u);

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
    const size_t depthAt = deep.b.size() - (4 + 9 * 6) - 4 * (4 + 6) - (4 + 4 * 4) - 24 - 1;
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

}  // namespace
