#include "engine/ai/cAIAStar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/ai/cAIQuadTree.h"

namespace {

// A way point on a grid, the user object of a graph node.
class cTestAStarPoint : public KzObject {
    KZ_DTI_DECLARE(cTestAStarPoint)
public:
    f32 x = 0.0f;
    f32 z = 0.0f;
    u32 index = 0;
};

// Builds links from a table: (from, to, cost); and estimates distances.
class cTestAStarOwner : public KzObject {
    KZ_DTI_DECLARE(cTestAStarOwner)
public:
    struct Edge {
        u32 from;
        u32 to;
        f32 cost;
    };
    bool nextLink(KzObject* user, u8* count, u32* target, f32* cost, u32* data) {
        auto* point = static_cast<cTestAStarPoint*>(user);
        u32 seen = 0;
        for (const Edge& e : edges) {
            if (e.from != point->index) continue;
            if (seen++ == *count) {
                *target = e.to;
                *cost = e.cost;
                *data = e.from * 100 + e.to;
                ++*count;
                return true;
            }
        }
        return false;
    }
    f32 estimate(KzObject* goal, KzObject* target) {
        auto* g = static_cast<cTestAStarPoint*>(goal);
        auto* t = static_cast<cTestAStarPoint*>(target);
        return std::sqrt((g->x - t->x) * (g->x - t->x) + (g->z - t->z) * (g->z - t->z)) * scale;
    }
    std::vector<Edge> edges;
    f32 scale = 1.0f;
};

}  // namespace

KZ_DTI_DEFINE(cTestAStarPoint, KzObject, 0, 0);
KZ_DTI_DEFINE(cTestAStarOwner, KzObject, 0, 0);

namespace {

// A w x h grid, 4-neighbour links of cost 1 both ways.
struct AStarGrid {
    AStarGrid(u32 w, u32 h) {
        search.mOwnsNodeObjects = 1;
        search.setNodeCount(w * h);
        for (u32 i = 0; i < w * h; ++i) {
            auto* p = new cTestAStarPoint;
            p->x = static_cast<f32>(i % w);
            p->z = static_cast<f32>(i / w);
            p->index = i;
            search.setNode(p, i);
        }
        for (u32 i = 0; i < w * h; ++i) {
            const u32 x = i % w;
            const u32 z = i / w;
            if (x + 1 < w) owner.edges.push_back({i, i + 1, 1.0f}), owner.edges.push_back({i + 1, i, 1.0f});
            if (z + 1 < h) owner.edges.push_back({i, i + w, 1.0f}), owner.edges.push_back({i + w, i, 1.0f});
        }
    }
    void build() { search.buildLinks(&owner, cAIGraph::linkBuilder<cTestAStarOwner, &cTestAStarOwner::nextLink>()); }
    u32 run() {
        u32 code = cAIAStar::CODE_STEPPED;
        for (int guard = 0; guard < 10000 && code == cAIAStar::CODE_STEPPED; ++guard) code = search.step();
        return code;
    }
    std::vector<u32> path() const {
        std::vector<u32> out;
        for (u32 i = 0; i < search.getPathCount(); ++i) {
            out.push_back(static_cast<cTestAStarPoint*>(search.getPathNode(i, true))->index);
        }
        return out;
    }
    cTestAStarOwner owner;
    cAIAStar search;
};

TEST(AIQuadTree, CellCodesAndStorage) {
    cAIQuadTree tree;
    KzAABB box{{0.0f, 0.0f, 0.0f, 0.0f}, {4.0f, 1.0f, 4.0f, 0.0f}};
    ASSERT_TRUE(tree.setup(box, 3, 0));
    EXPECT_EQ(tree.getNodeCount(), 21u);
    EXPECT_EQ(tree.getCellsPerSide(), 4u);
    struct Case {
        f32 x, z;
        u32 code;
    };
    const Case cases[] = {
        {0.5f, 0.5f, 0},  {1.5f, 0.5f, 1},  {0.5f, 1.5f, 2}, {1.5f, 1.5f, 3},  {2.5f, 0.5f, 4},
        {-9.0f, -9.0f, 0},  // outside: the nearest border cell
        {9.0f, 9.0f, 15}, {4.0f, 0.0f, 5},  // the far border belongs to the last cell
    };
    for (const Case& c : cases) EXPECT_EQ(tree.getCellCode({c.x, 0.0f, c.z}), c.code) << c.x << "," << c.z;
    EXPECT_EQ(tree.getNode({3.9f, 0.0f, 3.9f}, 0), tree.getNodeAt(0));
    EXPECT_EQ(tree.getNode({3.9f, 0.0f, 3.9f}, 1), tree.getNodeAt(1 + 3));
    EXPECT_EQ(tree.getNode({3.9f, 0.0f, 3.9f}, 2), tree.getNodeAt(5 + 15));
    EXPECT_EQ(tree.getNode({0.0f, 0.0f, 0.0f}, 3), nullptr);

    // One cell per side, and a box of no width: every point is cell 0.
    cAIQuadTree single;
    ASSERT_TRUE(single.setup(box, 1, 0));
    EXPECT_EQ(single.getCellCode({3.0f, 0.0f, 3.0f}), 0u);
    cAIQuadTree flat;
    KzAABB line{{0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 4.0f, 0.0f}};
    ASSERT_TRUE(flat.setup(line, 3, 0));
    EXPECT_EQ(flat.getCellCode({5.0f, 0.0f, 3.5f}), 10u);  // x cell 0, z cell 3
    EXPECT_FALSE(flat.setup(line, 17, 0));
}

TEST(AIGraph, LinksFromACallbackAndAPool) {
    AStarGrid grid(3, 1);
    grid.search.allocLinkPool(3);  // room for three of the four links
    grid.build();
    EXPECT_EQ(grid.search.getLinkPoolUsed(), 3u);
    cAIGraph::Node* middle = grid.search.getNode(1);
    ASSERT_NE(middle, nullptr);
    EXPECT_EQ(middle->mNumberOfLink, 2u);
    cAIGraph::Node* last = grid.search.getNode(2);
    EXPECT_EQ(last->mpFirstLink, nullptr);  // the pool ran out

    cAIGraph::Link* first = middle->mpFirstLink;
    cAIGraph::Link* second = first->mpNext;
    EXPECT_EQ(middle->removeLink(second), first);
    EXPECT_EQ(middle->removeLink(second), nullptr);
    EXPECT_EQ(middle->mNumberOfLink, 1u);
    middle->addLink(second);
    EXPECT_EQ(middle->removeLink(first), second);
}

TEST(AIAStar, OpenListKeepsEqualKeysInInsertionOrder) {
    cAIAStar::OpenList open;
    ASSERT_TRUE(open.reserve(8));
    cAIAStar::WorkRecord r[5] = {};
    const u32 keys[] = {70, 50, 30, 50};
    for (int i = 0; i < 4; ++i) {
        r[i].mKey = keys[i];
        ASSERT_TRUE(open.insertSorted(&r[i]));
    }
    EXPECT_EQ(open.get(0), &r[0]);
    EXPECT_EQ(open.get(1), &r[3]);  // the newer 50 stands before the older
    EXPECT_EQ(open.get(2), &r[1]);
    EXPECT_EQ(open.get(3), &r[2]);
    open.removeAt(3);
    EXPECT_EQ(open.get(open.getCount() - 1), &r[1]);

    EXPECT_EQ(cAIAStar::makeKey(1.5f, 0.25f), 175u);
    EXPECT_EQ(cAIAStar::makeKey(-5.0f, 1.0f), 0u);
    EXPECT_EQ(cAIAStar::makeKey(1e30f, 0.0f), 0xFFFFFFFFu);
}

TEST(AIAStar, FindsTheCheapestPath) {
    AStarGrid grid(3, 3);
    grid.build();
    // Make the straight way along the top expensive.
    grid.search.getNode(1)->mpFirstLink->mCost = 1.0f;
    for (cAIGraph::Link* l = grid.search.getNode(0)->mpFirstLink; l; l = l->mpNext) {
        if (l->mpTarget == grid.search.getNode(1)) l->mCost = 10.0f;
    }
    grid.search.setHeuristic(&grid.owner, cAIAStar::heuristic<cTestAStarOwner, &cTestAStarOwner::estimate>());
    ASSERT_TRUE(grid.search.beginSearch(grid.search.getNode(2), grid.search.getNode(0), cAIAStar::INIT_OPEN, false));
    EXPECT_EQ(grid.run(), cAIAStar::CODE_FOUND);
    const std::vector<u32> path = grid.path();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), 2u);  // A first when searching from B
    EXPECT_EQ(path.back(), 0u);
    EXPECT_EQ(grid.search.getPathCost(), 4.0f);  // down, across twice, up
    EXPECT_EQ(grid.search.getPathEntries()[path.size() - 1].mpLinkUserData, nullptr);

    // Forward: from A, the path lists B first.
    ASSERT_TRUE(grid.search.beginSearch(grid.search.getNode(0), grid.search.getNode(8), cAIAStar::INIT_OPEN, true));
    EXPECT_EQ(grid.run(), cAIAStar::CODE_FOUND);
    EXPECT_EQ(grid.path().front(), 8u);
    EXPECT_EQ(grid.path().back(), 0u);
    EXPECT_EQ(grid.search.getPathCost(), 4.0f);

    // The same node: one entry, no cost.
    ASSERT_TRUE(grid.search.beginSearch(grid.search.getNode(4), grid.search.getNode(4), cAIAStar::INIT_OPEN, false));
    EXPECT_EQ(grid.search.step(), cAIAStar::CODE_FOUND);
    EXPECT_EQ(grid.search.getPathCount(), 1u);
    EXPECT_EQ(grid.search.getPathCost(), 0.0f);
}

TEST(AIAStar, RefusalsAndEndings) {
    AStarGrid grid(3, 1);
    grid.build();
    cAIAStar& s = grid.search;
    EXPECT_FALSE(s.beginSearch(nullptr, s.getNode(0), cAIAStar::INIT_OPEN, false));
    EXPECT_FALSE(s.beginSearch(s.getNode(0), nullptr, cAIAStar::INIT_OPEN, false));
    EXPECT_EQ(s.step(), cAIAStar::CODE_NO_PATH);

    // No goal: everything is expanded, then no path.
    ASSERT_TRUE(s.beginSearch(s.getNode(0), nullptr, cAIAStar::INIT_OPEN, true));
    EXPECT_EQ(grid.run(), cAIAStar::CODE_NO_PATH);

    // Everything closed but the start: one expansion, then no path.
    ASSERT_TRUE(s.beginSearch(s.getNode(2), s.getNode(0), cAIAStar::INIT_CLOSED, false));
    EXPECT_EQ(s.step(), cAIAStar::CODE_STEPPED);
    EXPECT_EQ(s.step(), cAIAStar::CODE_NO_PATH);

    // Disabled links are never followed.
    for (u32 i = 0; i < 3; ++i) {
        for (cAIGraph::Link* l = s.getNode(i)->mpFirstLink; l; l = l->mpNext) l->mEnabled = 0;
    }
    ASSERT_TRUE(s.beginSearch(s.getNode(2), s.getNode(0), cAIAStar::INIT_OPEN, false));
    EXPECT_EQ(grid.run(), cAIAStar::CODE_NO_PATH);
    for (u32 i = 0; i < 3; ++i) {
        for (cAIGraph::Link* l = s.getNode(i)->mpFirstLink; l; l = l->mpNext) l->mEnabled = 1;
    }

    // An estimate above the security cost stops the search; as a task the
    // stop is followed by "no path", which ends it.
    grid.owner.scale = 1000.0f;
    s.setHeuristic(&grid.owner, cAIAStar::heuristic<cTestAStarOwner, &cTestAStarOwner::estimate>());
    ASSERT_TRUE(s.beginSearch(s.getNode(2), s.getNode(0), cAIAStar::INIT_OPEN, false));
    EXPECT_EQ(s.step(), cAIAStar::CODE_STEPPED);
    EXPECT_EQ(s.step(), cAIAStar::CODE_STOPPED);
    ASSERT_TRUE(s.beginSearch(s.getNode(2), s.getNode(0), cAIAStar::INIT_OPEN, false));
    EXPECT_TRUE(s.run());
    EXPECT_EQ(s.getSearchCode(), cAIAStar::CODE_NO_PATH);

    // A link to a node outside the search's slots is skipped.
    grid.owner.scale = 1.0f;
    s.mIndexBase = 1;  // node 2's slot is 3, past the three slots
    ASSERT_TRUE(s.beginSearch(s.getNode(0), s.getNode(1), cAIAStar::INIT_OPEN, false));
    EXPECT_EQ(grid.run(), cAIAStar::CODE_FOUND);
}

TEST(AIAStar, ReusedSearchSeesOnlyItsOwnSlotsAndStates) {
    // One search object runs many searches over buffers it keeps: a search
    // with fewer slots must not reach slots an earlier, larger one used, and
    // an ended search shows no states.
    AStarGrid grid(3, 3);
    grid.build();
    cAIAStar& s = grid.search;
    ASSERT_TRUE(s.beginSearch(s.getNode(0), s.getNode(8), cAIAStar::INIT_OPEN, true));
    EXPECT_EQ(s.getState(0), cAIAStar::STATE_OPEN);
    EXPECT_EQ(grid.run(), cAIAStar::CODE_FOUND);
    EXPECT_EQ(s.getState(0), cAIAStar::STATE_UNSEEN);
    EXPECT_EQ(s.getOpenList().getCount(), 0u);

    s.setSearchSlotCount(3);  // the top row only: node 8 lies outside
    ASSERT_TRUE(s.beginSearch(s.getNode(0), s.getNode(8), cAIAStar::INIT_OPEN, true));
    EXPECT_EQ(grid.run(), cAIAStar::CODE_NO_PATH);
    ASSERT_TRUE(s.beginSearch(s.getNode(0), s.getNode(2), cAIAStar::INIT_OPEN, true));
    EXPECT_EQ(grid.run(), cAIAStar::CODE_FOUND);
    EXPECT_EQ(grid.path(), (std::vector<u32>{2, 1, 0}));

    // Everything closed after an open search: only the start is expanded.
    s.setSearchSlotCount(0);
    ASSERT_TRUE(s.beginSearch(s.getNode(8), s.getNode(0), cAIAStar::INIT_CLOSED, false));
    EXPECT_EQ(s.step(), cAIAStar::CODE_STEPPED);
    EXPECT_EQ(s.step(), cAIAStar::CODE_NO_PATH);
    ASSERT_TRUE(s.beginSearch(s.getNode(8), s.getNode(0), cAIAStar::INIT_OPEN, false));
    EXPECT_EQ(grid.run(), cAIAStar::CODE_FOUND);
    EXPECT_EQ(s.getPathCost(), 4.0f);
}

TEST(AIAStar, EqualKeysExpandInInsertionOrderAndBetterRoutesUpdateInPlace) {
    // 0 -> 1 (cost 1), 0 -> 2 (cost 1), 1 -> 3 (cost 5), 2 -> 3 (cost 1).
    cAIAStar search;
    cTestAStarOwner owner;
    search.mOwnsNodeObjects = 1;
    search.setNodeCount(4);
    for (u32 i = 0; i < 4; ++i) {
        auto* p = new cTestAStarPoint;
        p->index = i;
        search.setNode(p, i);
    }
    owner.edges = {{0, 1, 1.0f}, {0, 2, 1.0f}, {1, 3, 5.0f}, {2, 3, 1.0f}};
    search.buildLinks(&owner, cAIGraph::linkBuilder<cTestAStarOwner, &cTestAStarOwner::nextLink>());
    ASSERT_TRUE(search.beginSearch(search.getNode(0), search.getNode(3), cAIAStar::INIT_OPEN, true));
    EXPECT_EQ(search.step(), cAIAStar::CODE_STEPPED);  // opens 1 then 2, both key 100
    const cAIAStar::OpenList& open = search.getOpenList();
    ASSERT_EQ(open.getCount(), 2u);
    EXPECT_EQ(open.get(1)->mpNode, search.getNode(1));  // the older one is taken first
    EXPECT_EQ(search.step(), cAIAStar::CODE_STEPPED);   // expands 1: opens 3 at cost 6
    EXPECT_EQ(search.step(), cAIAStar::CODE_STEPPED);   // expands 2: 3 now costs 2, in place
    ASSERT_EQ(open.getCount(), 1u);
    EXPECT_EQ(open.get(0)->mG, 2.0f);
    EXPECT_EQ(open.get(0)->mpParent->mpNode, search.getNode(2));
    EXPECT_EQ(search.step(), cAIAStar::CODE_FOUND);
    EXPECT_EQ(search.getPathCost(), 2.0f);
    ASSERT_EQ(search.getPathCount(), 3u);
    EXPECT_EQ(*search.getPathEntries()[0].mpLinkUserData, 203u);
}

}  // namespace
