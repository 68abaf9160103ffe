#include "engine/collision/cDynamicBVHCollision.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "engine/geometry/KzGeomShapes.h"

namespace {

using Node = cDynamicBVHCollision::Node;

KzAABB bvhBox(f32 x0, f32 y0, f32 z0, f32 x1, f32 y1, f32 z1) {
    KzAABB b;
    b.minpos = KzVector3(x0, y0, z0, 0.0f);
    b.maxpos = KzVector3(x1, y1, z1, 0.0f);
    return b;
}

bool sameBox(const KzAABB& a, const KzAABB& b) {
    return a.minpos.x == b.minpos.x && a.minpos.y == b.minpos.y && a.minpos.z == b.minpos.z &&
           a.maxpos.x == b.maxpos.x && a.maxpos.y == b.maxpos.y && a.maxpos.z == b.maxpos.z &&
           a.minpos.w == 0.0f && a.maxpos.w == 0.0f && b.minpos.w == 0.0f && b.maxpos.w == 0.0f;
}

bool containsBox(const KzAABB& o, const KzAABB& i) {
    return o.minpos.x <= i.minpos.x && o.minpos.y <= i.minpos.y && o.minpos.z <= i.minpos.z &&
           o.maxpos.x >= i.maxpos.x && o.maxpos.y >= i.maxpos.y && o.maxpos.z >= i.maxpos.z;
}

// Walks the tree and checks its invariants: links both ways, two children
// per inner node, inner boxes equal to their children's union (with `loose`,
// as after in-place reinsertion, only containing it). Returns the leaves'
// user objects.
void checkTree(const cDynamicBVHCollision& tree, std::vector<void*>* users, bool loose = false) {
    const Node* root = tree.getRoot();
    if (!root) return;
    EXPECT_EQ(root->getParent(), nullptr);
    std::vector<const Node*> todo{root};
    while (!todo.empty()) {
        const Node* n = todo.back();
        todo.pop_back();
        if (n->isLeaf()) {
            users->push_back(n->getUser());
            continue;
        }
        const Node* c0 = n->getChild(0);
        const Node* c1 = n->getChild(1);
        ASSERT_NE(c0, nullptr);
        EXPECT_EQ(c0->getParent(), n);
        EXPECT_EQ(c1->getParent(), n);
        KzAABB u = bvhBox(std::min(c0->getAABB().minpos.x, c1->getAABB().minpos.x),
                       std::min(c0->getAABB().minpos.y, c1->getAABB().minpos.y),
                       std::min(c0->getAABB().minpos.z, c1->getAABB().minpos.z),
                       std::max(c0->getAABB().maxpos.x, c1->getAABB().maxpos.x),
                       std::max(c0->getAABB().maxpos.y, c1->getAABB().maxpos.y),
                       std::max(c0->getAABB().maxpos.z, c1->getAABB().maxpos.z));
        EXPECT_TRUE(loose ? containsBox(n->getAABB(), u) : sameBox(u, n->getAABB()));
        todo.push_back(c0);
        todo.push_back(c1);
    }
}

struct Hits {
    std::vector<void*> seen;
    u32 answer = 1;
};

u32 collect(void* receiver, KzGeometry*, void* object, void*) {
    auto* hits = static_cast<Hits*>(receiver);
    hits->seen.push_back(object);
    return hits->answer;
}

int gTags[64];
void* tag(int i) { return &gTags[i]; }

}  // namespace

TEST(cDynamicBVHCollision, InsertRemoveKeepsTreeTight) {
    cDynamicBVHCollision tree;
    EXPECT_EQ(tree.getRoot(), nullptr);
    Node* a = tree.insertLeaf(bvhBox(0, 0, 0, 1, 1, 1), tag(0));
    EXPECT_EQ(tree.getRoot(), a);
    Node* b = tree.insertLeaf(bvhBox(5, 0, 0, 6, 1, 1), tag(1));
    Node* c = tree.insertLeaf(bvhBox(0, 5, 0, 1, 6, 1), tag(2));
    EXPECT_EQ(tree.getLeafNum(), 3u);
    std::vector<void*> users;
    checkTree(tree, &users);
    EXPECT_EQ(users.size(), 3u);
    EXPECT_TRUE(sameBox(tree.getRoot()->getAABB(), bvhBox(0, 0, 0, 6, 6, 1)));

    // Removing the far leaf shrinks the root to the other two.
    tree.removeLeaf(b, true);
    EXPECT_TRUE(sameBox(tree.getRoot()->getAABB(), bvhBox(0, 0, 0, 1, 6, 1)));
    users.clear();
    checkTree(tree, &users);
    EXPECT_EQ(users.size(), 2u);

    // One of two: the other becomes the root with no parent.
    tree.removeLeaf(a, true);
    EXPECT_EQ(tree.getRoot(), c);
    EXPECT_EQ(c->getParent(), nullptr);
    tree.removeLeaf(c, true);
    EXPECT_EQ(tree.getRoot(), nullptr);
    EXPECT_EQ(tree.getLeafNum(), 0u);
    // Every node went to the recycle array: two leaves, the last leaf and
    // two inner nodes.
    EXPECT_EQ(tree.getNoUseNodeNum(), 5u);
}

TEST(cDynamicBVHCollision, UpdateWithSameBoxChangesNothing) {
    cDynamicBVHCollision tree;
    Node* a = tree.insertLeaf(bvhBox(0, 0, 0, 1, 1, 1), tag(0));
    Node* b = tree.insertLeaf(bvhBox(4, 0, 0, 5, 1, 1), tag(1));
    Node* root = tree.getRoot();
    for (u32 mode = 0; mode < 3; ++mode) {
        EXPECT_TRUE(tree.updateLeaf(bvhBox(4, 0, 0, 5, 1, 1), b, mode));
        EXPECT_EQ(tree.getRoot(), root);
        EXPECT_EQ(root->getChild(0), a);
        EXPECT_EQ(root->getChild(1), b);
        EXPECT_EQ(tree.getNoUseNodeNum(), 0u);
    }
}

// Random inserts, updates in all three modes and removals; after each round
// the tree keeps its invariants and a box query finds exactly the leaves a
// brute-force test finds.
TEST(cDynamicBVHCollision, RandomChangesMatchBruteForce) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<f32> pos(-50.0f, 50.0f);
    std::uniform_real_distribution<f32> size(0.1f, 6.0f);
    auto randomBox = [&] {
        const f32 x = pos(rng), y = pos(rng), z = pos(rng);
        return bvhBox(x, y, z, x + size(rng), y + size(rng), z + size(rng));
    };
    cDynamicBVHCollision tree;
    std::vector<Node*> leaves;
    std::vector<KzAABB> boxes;
    for (int i = 0; i < 64; ++i) {
        boxes.push_back(randomBox());
        leaves.push_back(tree.insertLeaf(boxes.back(), tag(i)));
    }
    for (int round = 0; round < 40; ++round) {
        for (int i = 0; i < 64; ++i) {
            if (!leaves[i]) continue;
            boxes[i] = randomBox();
            tree.updateLeaf(boxes[i], leaves[i], static_cast<u32>((i + round) % 3));
        }
        const int victim = static_cast<int>(rng() % 64);
        if (leaves[victim]) {
            tree.removeLeaf(leaves[victim], true);
            leaves[victim] = nullptr;
        } else {
            boxes[victim] = randomBox();
            leaves[victim] = tree.insertLeaf(boxes[victim], tag(victim));
        }
        std::vector<void*> users;
        checkTree(tree, &users, true);
        const u32 live = static_cast<u32>(std::count_if(leaves.begin(), leaves.end(), [](Node* n) { return n; }));
        EXPECT_EQ(users.size(), live);
        EXPECT_EQ(tree.getLeafNum(), live);

        const KzAABB q = randomBox();
        KzGeomAABB query(bvhBox(q.minpos.x - 10, q.minpos.y - 10, q.minpos.z - 10, q.maxpos.x + 10, q.maxpos.y + 10,
                             q.maxpos.z + 10));
        std::set<void*> expect;
        for (int i = 0; i < 64; ++i) {
            const KzAABB& b = boxes[i];
            const KzAABB& qb = query.mAABB;
            if (leaves[i] && b.minpos.x <= qb.maxpos.x && qb.minpos.x <= b.maxpos.x && b.minpos.y <= qb.maxpos.y &&
                qb.minpos.y <= b.maxpos.y && b.minpos.z <= qb.maxpos.z && qb.minpos.z <= b.maxpos.z)
                expect.insert(tag(i));
        }
        Hits hits;
        tree.checkGeometry(&query, &hits, collect, nullptr, false, -1);
        EXPECT_EQ(std::set<void*>(hits.seen.begin(), hits.seen.end()), expect);
        EXPECT_EQ(hits.seen.size(), expect.size());
    }
}

TEST(cDynamicBVHCollision, QueriesByGeometryKind) {
    cDynamicBVHCollision::createTraversalStacks();
    cDynamicBVHCollision tree;
    Hits none;
    KzGeomSphere sphere(KzSphere{KzVector3(0, 0, 0, 100.0f)});
    EXPECT_EQ(tree.checkGeometry(&sphere, &none, collect, nullptr, false, -1), 0u);  // empty tree

    tree.insertLeaf(bvhBox(0, 0, 0, 1, 1, 1), tag(0));
    tree.insertLeaf(bvhBox(1, 0, 0, 2, 1, 1), tag(1));  // touches the first on a face
    tree.insertLeaf(bvhBox(10, 0, 0, 11, 1, 1), tag(2));

    KzGeomAABB touching(bvhBox(2, 0, 0, 3, 1, 1));
    KzGeomRayY up, down;
    up.mRayY = KzRayY{{10.5f, -5.0f, 0.5f}, 1.0f};
    down.mRayY = KzRayY{{10.5f, -5.0f, 0.5f}, -1.0f};
    KzGeomSphere far(KzSphere{KzVector3(100, 100, 100, 1.0f)});
    KzGeomSphere near(KzSphere{KzVector3(0.5f, 0.5f, 0.5f, 0.2f)});
    KzGeomPlane plane;
    struct Case {
        const char* what;
        KzGeometry* geometry;
        std::set<void*> expect;
    } cases[] = {
        {"box touching on a face", &touching, {tag(1)}},
        {"vertical ray up from below", &up, {tag(2)}},
        {"vertical ray down from below", &down, {}},
        {"sphere missing the root", &far, {}},
        {"sphere inside one leaf", &near, {tag(0)}},
        {"unlisted kind", &plane, {}},
    };
    for (const Case& c : cases) {
        for (bool recursive : {false, true}) {
            Hits hits;
            const u32 r = recursive ? tree.checkGeometryRecursive(c.geometry, &hits, collect, nullptr, false)
                                    : tree.checkGeometry(c.geometry, &hits, collect, nullptr, false, -1);
            EXPECT_EQ(std::set<void*>(hits.seen.begin(), hits.seen.end()), c.expect) << c.what;
            EXPECT_EQ(r, c.expect.empty() ? 0u : 1u) << c.what;
        }
    }

    // First-hit mode stops at the first non-zero answer.
    Hits hits;
    KzGeomSphere all(KzSphere{KzVector3(0, 0, 0, 100.0f)});
    EXPECT_EQ(tree.checkGeometry(&all, &hits, collect, nullptr, true, -1), 1u);
    EXPECT_EQ(hits.seen.size(), 1u);
    Hits zero;
    zero.answer = 0;
    EXPECT_EQ(tree.checkGeometry(&all, &zero, collect, nullptr, true, -1), 0u);
    EXPECT_EQ(zero.seen.size(), 3u);
    cDynamicBVHCollision::destroyTraversalStacks();
}

namespace {

// A callback that starts another walk of the same tree from inside a walk.
struct Nest {
    cDynamicBVHCollision* tree;
    KzGeometry* geometry;
    int depth = 0;
    int deepest = 0;
    u32 leaves = 0;
};

u32 nested(void* receiver, KzGeometry*, void*, void*) {
    auto* nest = static_cast<Nest*>(receiver);
    ++nest->leaves;
    if (nest->depth < 5) {
        ++nest->depth;
        nest->deepest = std::max(nest->deepest, nest->depth);
        nest->tree->checkGeometry(nest->geometry, nest, nested, nullptr, false, -1);
        --nest->depth;
    }
    return 0;
}

}  // namespace

// Walks nested deeper than the three stacks of a thread still visit every
// leaf at every level.
TEST(cDynamicBVHCollision, NestedWalksBeyondTheStackDepth) {
    cDynamicBVHCollision::createTraversalStacks();
    cDynamicBVHCollision tree;
    tree.insertLeaf(bvhBox(0, 0, 0, 1, 1, 1), tag(0));
    tree.insertLeaf(bvhBox(2, 0, 0, 3, 1, 1), tag(1));
    KzGeomSphere all(KzSphere{KzVector3(0, 0, 0, 100.0f)});
    Nest nest{&tree, &all};
    tree.checkGeometry(&all, &nest, nested, nullptr, false, -1);
    EXPECT_EQ(nest.deepest, 5);
    // 2 + 4 + 8 + 16 + 32 + 64 leaf visits over six levels.
    EXPECT_EQ(nest.leaves, 126u);
    cDynamicBVHCollision::releaseTraversalStacks();
    cDynamicBVHCollision::destroyTraversalStacks();
}

TEST(cDynamicBVHCollision, ReservePoolOrderAndRefusal) {
    cDynamicBVHCollision tree;
    ASSERT_TRUE(tree.reserve(3));
    EXPECT_EQ(tree.getReservedNodeNoUseNum(), 3u);
    Node* a = tree.insertLeaf(bvhBox(0, 0, 0, 1, 1, 1), tag(0));
    EXPECT_TRUE(tree.isPoolNode(a));
    EXPECT_FALSE(tree.reserve(8));  // a pool node is in use
    Node* b = tree.insertLeaf(bvhBox(2, 0, 0, 3, 1, 1), tag(1));  // leaf and inner node from the pool
    EXPECT_TRUE(tree.isPoolNode(b));
    EXPECT_TRUE(tree.isPoolNode(tree.getRoot()));
    EXPECT_EQ(tree.getReservedNodeNoUseNum(), 0u);
    // The pool hands out its last entry first.
    EXPECT_LT(b, a);
    Node* c = tree.insertLeaf(bvhBox(4, 0, 0, 5, 1, 1), tag(2));  // from the heap
    EXPECT_FALSE(tree.isPoolNode(c));
    tree.removeLeaf(c, true);  // c and its inner node go to the recycle array
    EXPECT_EQ(tree.getNoUseNodeNum(), 2u);
    Node* d = tree.insertLeaf(bvhBox(4, 0, 0, 5, 1, 1), tag(3));
    EXPECT_FALSE(tree.isPoolNode(d));
    EXPECT_EQ(tree.getNoUseNodeNum(), 0u);

    // Clearing while pool nodes are in the tree gives them back, so the
    // pool can be rebuilt afterwards.
    tree.clear();
    EXPECT_EQ(tree.getRoot(), nullptr);
    EXPECT_EQ(tree.getLeafNum(), 0u);
    EXPECT_EQ(tree.getReservedNodeNoUseNum(), 3u);
    EXPECT_TRUE(tree.reserve(0));
    EXPECT_EQ(tree.getReservedNodeNoUseMax(), 0u);
    EXPECT_FALSE(tree.isPoolNode(tree.insertLeaf(bvhBox(0, 0, 0, 1, 1, 1), tag(4))));
}

TEST(cDynamicBVHCollision, FreeAllNodesAndShiftOrigin) {
    cDynamicBVHCollision tree;
    tree.insertLeaf(bvhBox(0, 0, 0, 1, 1, 1), tag(0));
    Node* b = tree.insertLeaf(bvhBox(2, 0, 0, 3, 1, 1), tag(1));
    tree.insertLeaf(bvhBox(4, 0, 0, 5, 1, 1), tag(2));
    tree.shiftOrigin(KzVector3(10, -1, 2));
    EXPECT_TRUE(sameBox(b->getAABB(), bvhBox(12, -1, 2, 13, 0, 3)));
    EXPECT_TRUE(sameBox(tree.getRoot()->getAABB(), bvhBox(10, -1, 2, 15, 0, 3)));
    std::vector<void*> users;
    checkTree(tree, &users);
    EXPECT_EQ(users.size(), 3u);

    tree.freeAllNodes();
    EXPECT_EQ(tree.getRoot(), nullptr);
    EXPECT_EQ(tree.getLeafNum(), 3u);  // left as it was
    EXPECT_EQ(tree.getNoUseNodeNum(), 5u);
}

namespace {

struct BuiltItem {
    KzAABB box;
    Node* leaf = nullptr;
};

TEST(cDynamicBVHCollision, BuildMatchesBruteForceAndRecyclesItsPool) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<f32> at(-50.0f, 50.0f), size(0.1f, 4.0f);
    for (bool pooled : {false, true}) {
        SCOPED_TRACE(pooled);
        cDynamicBVHCollision tree;
        if (pooled) {
            ASSERT_TRUE(tree.reserve(600));
        }
        std::vector<BuiltItem> items(257);
        std::vector<void*> users;
        for (auto& it : items) {
            const f32 x = at(rng), y = at(rng), z = at(rng), s = size(rng);
            it.box = bvhBox(x, y, z, x + s, y + s, z + s);
            users.push_back(&it);
        }
        for (int frame = 0; frame < 3; ++frame) {
            ASSERT_TRUE(tree.build(
                users.data(), static_cast<u32>(users.size()),
                [](void* u) -> const KzAABB& { return static_cast<BuiltItem*>(u)->box; },
                [](void* u, Node* leaf) { static_cast<BuiltItem*>(u)->leaf = leaf; }));
            std::vector<void*> seen;
            checkTree(tree, &seen);
            EXPECT_EQ(seen.size(), items.size());
            EXPECT_EQ(tree.getLeafNum(), items.size());
            for (auto& it : items) EXPECT_EQ(it.leaf->getUser(), &it);
            // A query finds exactly the items whose boxes it touches.
            KzGeomAABB query(bvhBox(-10, -10, -10, 10, 10, 10));
            Hits hits;
            tree.checkGeometry(&query, &hits, collect, nullptr, false, -1);
            std::set<void*> want;
            for (auto& it : items) {
                const KzAABB& b = it.box;
                if (b.minpos.x <= 10 && b.maxpos.x >= -10 && b.minpos.y <= 10 && b.maxpos.y >= -10 &&
                    b.minpos.z <= 10 && b.maxpos.z >= -10) {
                    want.insert(&it);
                }
            }
            EXPECT_EQ(std::set<void*>(hits.seen.begin(), hits.seen.end()), want);
            EXPECT_EQ(hits.seen.size(), want.size());
            if (pooled) {
                EXPECT_EQ(tree.getReservedNodeNoUseNum(), 600u - (2 * 257 - 1));
            }
        }
        // A built tree takes single changes like any other.
        tree.removeLeaf(items[0].leaf, true);
        items[1].box = bvhBox(100, 100, 100, 101, 101, 101);
        tree.updateLeaf(items[1].box, items[1].leaf, 2);
        std::vector<void*> seen;
        checkTree(tree, &seen);
        EXPECT_EQ(seen.size(), items.size() - 1);
        if (pooled) {
            tree.freeAllNodes();
            EXPECT_EQ(tree.getReservedNodeNoUseNum(), 600u);
        }
        ASSERT_TRUE(tree.build(users.data(), 0, nullptr, nullptr));
        EXPECT_EQ(tree.getRoot(), nullptr);
    }
}

}  // namespace
