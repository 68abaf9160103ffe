#include "engine/collision/cBVHCollision.h"

#include <gtest/gtest.h>

#include "tests/engine/geometry/GeomTestUtil.h"

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "engine/core/KzStream.h"
#include "engine/geometry/KzGeomPrimitives.h"
#include "engine/geometry/KzGeomShapes.h"
#include "tests/support/SbcWriter.h"

namespace {

using geomtest::box;

u32 record(void* owner, void*, u32 leaf, const cGridCollision::QueryStamp*) {
    static_cast<std::vector<u32>*>(owner)->push_back(leaf);
    return 1u << (leaf % 8);
}

bool loadTree(cBVHCollision& tree, std::vector<unsigned char> bytes, cCollisionLoadBlock* block = nullptr) {
    KzMemoryStream stream(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    KzBufferedReader reader(&stream);
    return tree.load(reader, block);
}

// A stored tree over unit boxes along x: box i spans [2i, 2i + 1].
std::vector<unsigned char> rowTree(unsigned n, unsigned form) {
    std::vector<testsupport::SbcBox> boxes;
    for (unsigned i = 0; i < n; ++i) boxes.push_back({{2.0f * i, 0, 0}, {2.0f * i + 1, 1, 1}});
    testsupport::ByteSink out;
    testsupport::sbcWriteTree(out, boxes, form);
    return out.bytes;
}

TEST(cBVHCollision, OnlineBuildPairsNeighboursLevelByLevel) {
    std::vector<KzAABB> boxes{box(0, 0, 0, 1, 1, 1), box(2, 0, 0, 3, 1, 1), box(4, 0, 0, 5, 1, 1)};
    cBVHCollision tree;
    ASSERT_TRUE(tree.setPrimitiveCount(nullptr, 3, true, true));
    ASSERT_TRUE(tree.build(box(0, 0, 0, 5, 1, 1), boxes.data(), false));
    ASSERT_EQ(tree.getNodeCount(), 4u);
    const cBVHCollision::Work* w = tree.getWork();
    ASSERT_EQ(w->mLevelCount, 3u);
    EXPECT_EQ(w->mLevelStart[0], 0u);
    EXPECT_EQ(w->mLevelStart[1], 2u);
    EXPECT_EQ(w->mLevelStart[2], 3u);
    const cBVHCollision::OnlineNode* n = tree.getOnlineNodes();
    EXPECT_EQ(n[1].mFlags, 4 | 8);
    EXPECT_EQ(n[1].mLeft, 0);
    EXPECT_EQ(n[1].mRight, 1);
    EXPECT_EQ(n[2].mFlags, 4);
    EXPECT_EQ(n[2].mLeft, 2);
    EXPECT_EQ(n[3].mpLeft, &n[1]);
    EXPECT_EQ(n[3].mpRight, &n[2]);
    EXPECT_EQ(n[0].mpLeft, &n[1]);  // the root copy
    EXPECT_EQ(n[0].mMax.x, 5.0f);

    // A second build refits: boxes follow, the structure stays.
    boxes[2] = box(4, 0, 0, 9, 1, 1);
    ASSERT_TRUE(tree.build(box(0, 0, 0, 9, 1, 1), boxes.data(), false));
    EXPECT_EQ(tree.getNodeCount(), 4u);
    EXPECT_EQ(n[2].mMax.x, 9.0f);
    EXPECT_EQ(n[0].mMax.x, 9.0f);
    EXPECT_EQ(n[3].mpLeft, &n[1]);

    // Walks test each primitive's own box before reporting it.
    KzGeomAABB query(box(3.5f, 0, 0, 6, 1, 1));
    std::vector<u32> hits;
    tree.traverse(&query, &hits, record, nullptr, 0);
    EXPECT_EQ(hits, std::vector<u32>{2});
}

TEST(cBVHCollision, OnlineBuildOfOneTwoAndZeroPrimitives) {
    struct Case {
        u32 count;
        u32 nodes;
    };
    for (const Case c : {Case{1, 2}, Case{2, 2}, Case{0, 1}}) {
        std::vector<KzAABB> boxes{box(0, 0, 0, 1, 1, 1), box(2, 0, 0, 3, 1, 1)};
        cBVHCollision tree;
        ASSERT_TRUE(tree.setPrimitiveCount(nullptr, c.count, true, true));
        ASSERT_TRUE(tree.build(box(0, 0, 0, 3, 1, 1), boxes.data(), false));
        EXPECT_EQ(tree.getNodeCount(), c.nodes) << c.count;
        if (c.count == 1) {
            EXPECT_EQ(tree.getOnlineNodes()[1].mFlags, 4);
            EXPECT_EQ(tree.getOnlineNodes()[0].mMax.x, 1.0f);
        }
        if (c.count == 2) {
            EXPECT_EQ(tree.getOnlineNodes()[1].mFlags, 4 | 8);
        }
        KzGeomAABB all(box(-1, -1, -1, 9, 9, 9));
        std::vector<u32> hits;
        tree.traverse(&all, &hits, record, nullptr, 1);
        EXPECT_EQ(hits.size(), c.count);
    }
}

TEST(cBVHCollision, OnlineFormRefusesMoreThanU16Primitives) {
    cBVHCollision tree;
    EXPECT_FALSE(tree.setPrimitiveCount(nullptr, 65537, true, true));
    EXPECT_EQ(tree.getPrimitiveCount(), 0u);
    EXPECT_TRUE(tree.setPrimitiveCount(nullptr, 65536, true, true));
    EXPECT_EQ(tree.getOrder()[65535], 65535);
}

TEST(cBVHCollision, StoredBlockChecksAndPlacement) {
    auto bytes = rowTree(9, 1);
    {
        // Right magic, wrong check word: refused, header cleared.
        auto bad = bytes;
        bad[4] ^= 1;
        cBVHCollision tree;
        EXPECT_FALSE(loadTree(tree, bad));
        EXPECT_EQ(tree.getHeader().mMagic, 0u);
        EXPECT_EQ(tree.getNodeCount(), 0u);
    }
    {
        // An unknown node form loads with no nodes; walks find nothing.
        auto form3 = bytes;
        form3[8] = 3;
        cBVHCollision tree;
        EXPECT_TRUE(loadTree(tree, form3));
        EXPECT_EQ(tree.getQuadNodes(), nullptr);
        EXPECT_EQ(tree.getPairNodes(), nullptr);
        KzGeomAABB all(box(-1, -1, -1, 99, 9, 9));
        std::vector<u32> hits;
        EXPECT_EQ(tree.traverse(&all, &hits, record, nullptr, 0), 0u);
    }
    {
        // Into a caller's block: used grows by exactly the nodes; clearing
        // the tree leaves the block's memory alone.
        alignas(16) static u8 memory[4096];
        cCollisionLoadBlock block{memory, 32, sizeof(memory)};
        cBVHCollision tree;
        ASSERT_TRUE(loadTree(tree, bytes, &block));
        EXPECT_EQ(block.mUsed, 32u + tree.getNodeCount() * 112u);
        EXPECT_EQ(static_cast<const void*>(tree.getQuadNodes()), memory + 32);
        tree.clear();
        // A block too small for the nodes refuses the tree.
        cCollisionLoadBlock small{memory, 0, 112};
        cBVHCollision other;
        EXPECT_FALSE(loadTree(other, bytes, &small));
    }
}

// Box, segment, ray and vertical ray walks on both stored forms report the
// leaves whose boxes the query touches, touching faces included; first hit
// stops at the first non-zero result; every return restores the counter.
TEST(cBVHCollision, StoredWalksByFormAndQuery) {
    KzGeomAABB faceTouch(box(3, 0.5f, 0.5f, 3.5f, 2, 2));  // touches box 1 on its max x face
    KzGeomLineSegment seg;
    seg.mLineSegment.p0 = KzVector3(0.5f, 0.5f, 0.5f, 0);
    seg.mLineSegment.p1 = KzVector3(4.5f, 0.5f, 0.5f, 0);
    KzGeomLineSegment point;  // zero length inside box 3
    point.mLineSegment.p0 = point.mLineSegment.p1 = KzVector3(6.5f, 0.5f, 0.5f, 0);
    KzGeomLineSegment parallel;  // along the top face, just above it
    parallel.mLineSegment.p0 = KzVector3(0, 1.001f, 0.5f, 0);
    parallel.mLineSegment.p1 = KzVector3(20, 1.001f, 0.5f, 0);
    KzGeomRay ray;
    ray.mRay.from = KzVector3(13.5f, 0.5f, 0.5f, 0);
    ray.mRay.dir = KzVector3(1, 0, 0, 0);
    KzGeomRayY down, up;
    down.mRayY = KzRayY{{8.5f, 1000.0f, 0.5f}, -1.0f};  // far above box 4
    up.mRayY = KzRayY{{8.5f, 1000.0f, 0.5f}, 0.0f};
    struct Case {
        const char* what;
        KzGeometry* query;
        unsigned form;
        std::vector<u32> want;
    };
    const Case cases[] = {
        {"box face", &faceTouch, 1, {1}},           {"box face", &faceTouch, 2, {1}},
        {"segment", &seg, 1, {0, 1, 2}},            {"segment", &seg, 2, {0, 1, 2}},
        {"zero segment", &point, 1, {3}},           {"zero segment", &point, 2, {3}},
        {"parallel outside", &parallel, 1, {}},     {"parallel outside", &parallel, 2, {}},
        {"ray", &ray, 1, {7, 8}},                   {"ray", &ray, 2, {}},
        {"down ray", &down, 1, {4}},                {"up ray", &up, 1, {}},
    };
    for (const Case& c : cases) {
        cBVHCollision tree;
        ASSERT_TRUE(loadTree(tree, rowTree(9, c.form)));
        std::vector<u32> hits;
        tree.traverse(c.query, &hits, record, nullptr, 4);
        std::sort(hits.begin(), hits.end());
        EXPECT_EQ(hits, c.want) << c.what << " form " << c.form;
        EXPECT_EQ(cBVHCollision::getTraverseCounter(4), 0u);
        hits.clear();
        const u32 r = tree.traverseFirst(c.query, &hits, record, nullptr, 4);
        EXPECT_EQ(hits.size(), c.want.empty() ? 0u : 1u) << c.what;
        EXPECT_EQ(r != 0, !c.want.empty()) << c.what;
        EXPECT_EQ(cBVHCollision::getTraverseCounter(4), 0u) << c.what;
    }
}

// Slots past the stacks walk recursively: the same hits, in child order.
TEST(cBVHCollision, SlotsPastTheStacksGiveTheSameHitsInChildOrder) {
    cBVHCollision tree;
    ASSERT_TRUE(loadTree(tree, rowTree(40, 1)));
    KzGeomAABB all(box(-1, -1, -1, 200, 2, 2));
    std::vector<u32> stacked, recursed;
    const u32 a = tree.traverse(&all, &stacked, record, nullptr, 3);
    const u32 b = tree.traverse(&all, &recursed, record, nullptr, 41);
    EXPECT_EQ(a, b);
    // Depth first, child 0 first, over the stored nodes.
    std::vector<u32> childOrder;
    auto dfs = [&](auto&& self, u32 node) -> void {
        const cBVHCollision::QuadNode& n = tree.getQuadNodes()[node];
        for (u32 i = 0; i < 4; ++i) {
            if ((n.mKinds >> i) & 1u) self(self, n.mChild[i]);
            else if ((n.mKinds >> (4 + i)) & 1u) childOrder.push_back(n.mChild[i]);
        }
    };
    dfs(dfs, 0);
    ASSERT_EQ(childOrder.size(), 40u);
    EXPECT_EQ(recursed, childOrder);
    EXPECT_NE(stacked, childOrder);
    std::sort(stacked.begin(), stacked.end());
    std::sort(recursed.begin(), recursed.end());
    EXPECT_EQ(stacked, recursed);
}

// A callback that walks the same tree on the same slot gets the second
// level's stack; a third level still walks (recursively) and every level is
// given back.
TEST(cBVHCollision, NestedWalksOnOneSlot) {
    cBVHCollision tree;
    ASSERT_TRUE(loadTree(tree, rowTree(12, 1)));
    struct Nest {
        cBVHCollision* tree;
        int depth;
        u32 inner = 0;
        std::vector<u32> levels;
    };
    static u32 (*inner)(void*, void*, u32, const cGridCollision::QueryStamp*) =
        [](void* owner, void*, u32, const cGridCollision::QueryStamp*) -> u32 {
        auto* n = static_cast<Nest*>(owner);
        n->levels.push_back(cBVHCollision::getTraverseCounter(6));
        if (n->depth-- > 0) {
            KzGeomAABB q(box(-1, -1, -1, 100, 2, 2));
            n->inner += n->tree->traverse(&q, n, inner, nullptr, 6) != 0;
        }
        return 1;
    };
    Nest nest{&tree, 2, 0, {}};
    KzGeomAABB q(box(-1, -1, -1, 0.5f, 2, 2));
    EXPECT_EQ(tree.traverseFirst(&q, &nest, inner, nullptr, 6), 1u);
    EXPECT_EQ(nest.inner, 2u);
    ASSERT_GE(nest.levels.size(), 3u);
    EXPECT_EQ(nest.levels[0], 1u);
    EXPECT_EQ(nest.levels[1], 2u);
    EXPECT_EQ(nest.levels[2], 2u);  // the third level takes no stack
    EXPECT_EQ(cBVHCollision::getTraverseCounter(6), 0u);
}

}  // namespace
