#pragma once
// cDynamicBVHCollision: an incremental tree of axis-aligned boxes. Leaves are
// inserted one by one (no batch build), every change refits the boxes upward
// until an ancestor comes out unchanged, nodes come from an optional fixed
// reserve pool before the recycle array and the heap, and queries walk the
// tree with per-thread explicit stacks so that many threads may query the
// same (unchanging) tree at once.
//
//   cDynamicBVHCollision tree;
//   auto* leaf = tree.insertLeaf(box, unit);     // the owner keeps the leaf
//   tree.updateLeaf(newBox, leaf, 2);            // reinsert from the root
//   tree.checkGeometry(&sphere, me, cb, nullptr, false, -1);
//   tree.removeLeaf(leaf, true);
//
// Changes are not locked here: owners serialise them and never change a
// tree while a query runs on it.
#include <vector>

#include "engine/collision/KzCollisionUtil.h"
#include "engine/core/KzObject.h"
#include "engine/core/KzVector3.h"
#include "engine/geometry/KzAABB.h"

class KzGeometry;

namespace nCollision {

// Common base of the collision structures' small heap objects; it adds only
// its class descriptor.
class cAllocaterIntermediate : public KzObject {
    KZ_DTI_DECLARE(cAllocaterIntermediate)
};

}  // namespace nCollision

class cDynamicBVHCollision : public KzObject {
    KZ_DTI_DECLARE(cDynamicBVHCollision)
public:
    // The callback of a query: (receiver, query geometry, the leaf's user
    // object, user) -> a result word, ORed into the query's answer.
    using Callback = u32 (*)(void* receiver, KzGeometry* geometry, void* object, void* user);

    // Thread slots and nesting depths of the process-wide traversal stacks.
    static constexpr u32 THREAD_SLOT_NUM = 41;
    static constexpr u32 STACK_DEPTH_NUM = 3;

    class Node : public nCollision::cAllocaterIntermediate {
        KZ_DTI_DECLARE(Node)
    public:
        // Empty box (max float minimum, -max float maximum), null links.
        Node();

        void createProperty(KzPropertyList* list) override;

        // A node is a leaf exactly when its second child is null.
        bool isLeaf() const { return mpChild[1] == nullptr; }
        // A leaf's user object (held in its first child link).
        void* getUser() const { return isLeaf() ? static_cast<void*>(mpChild[0]) : nullptr; }
        const KzAABB& getAABB() const { return mAABB; }
        Node* getParent() const { return mpParent; }
        Node* getChild(u32 i) const { return i < 2 ? mpChild[i] : nullptr; }

    private:
        friend class cDynamicBVHCollision;
        void resetLinks() {
            mpParent = nullptr;
            mpChild[0] = nullptr;
            mpChild[1] = nullptr;
        }

        // An inner node's two children; a leaf's user object in the first and
        // null in the second (a node is a leaf exactly then). Every walk tests
        // isLeaf before following a link, so a user object is never taken
        // for a node. The node stays one 64-byte record: links, then box.
        Node* mpParent = nullptr;
        Node* mpChild[2] = {nullptr, nullptr};
        KzAABB mAABB;
    };

    cDynamicBVHCollision();
    ~cDynamicBVHCollision() override;
    cDynamicBVHCollision(const cDynamicBVHCollision&) = delete;
    cDynamicBVHCollision& operator=(const cDynamicBVHCollision&) = delete;

    void createProperty(KzPropertyList* list) override;

    // Builds a pool of `count` nodes drawn before the heap. False while any
    // pool node is in use; 0 removes the pool.
    bool reserve(u32 count);
    // Releases every node (pool nodes stay with the pool); the tree is empty.
    void clear();
    // Deletes the recycled heap nodes and frees the recycle array.
    void releaseNoUseNodes();

    // Inserts a leaf with `box` and `user`; returns the leaf (the owner's
    // handle), null when no node could be had.
    Node* insertLeaf(const KzAABB& box, void* user);
    // The box of a user object, and where its leaf goes, for build.
    using BoxOf = const KzAABB& (*)(void* user);
    using OnLeaf = void (*)(void* user, Node* leaf);
    // Releases every node and builds the tree top-down over the users'
    // boxes (split at the median centre along the longest axis of the
    // centres), handing each user its leaf. Much cheaper than inserting a
    // whole frame's leaves one by one, and the tree comes out balanced.
    // False when nodes run out (the tree is then empty).
    bool build(void* const* users, u32 count, BoxOf boxOf, OnLeaf onLeaf);
    // Unlinks the leaf and refits; with `free` the leaf node is released.
    void removeLeaf(Node* leaf, bool free);
    // Gives a leaf a new box: mode 0 refits in place, 1 reinserts under the
    // nearest ancestor that still contains its children, 2 reinserts from
    // the root. Answers true (callers ignore the result).
    bool updateLeaf(const KzAABB& box, Node* leaf, u32 mode);
    // Gives a leaf a new box and leaves the boxes above it as they are: for
    // many leaves changed at once, followed by refitAll.
    void setLeafBox(Node* leaf, const KzAABB& box);
    // Every inner box becomes the union of its children's, bottom-up in one
    // pass; answers the summed surface area of the inner boxes (how loose
    // the tree has become since it was built).
    f32 refitAll();
    // Releases every node through the pool/recycle path; the leaf count is
    // left as it was.
    void freeAllNodes();
    // Moves every stored box by `offset`.
    void shiftOrigin(const KzVector3& offset);

    // Walks the tree with the geometry (segment, ray, sphere, capsule, box,
    // oriented box or vertical ray) and calls back for every leaf whose box it
    // touches; the OR of the results. `first` stops at the first non-zero
    // result. A slot of -1 takes the calling thread's.
    u32 checkGeometry(KzGeometry* geometry, void* receiver, Callback callback, void* user, bool first,
                      s32 threadSlot);
    // The same contract as a plain recursive walk.
    u32 checkGeometryRecursive(KzGeometry* geometry, void* receiver, Callback callback, void* user, bool first);

    // The process-wide traversal stacks: created once, their buffers
    // released, everything freed.
    static void createTraversalStacks();
    static void releaseTraversalStacks();
    static void destroyTraversalStacks();

    Node* getRoot() const { return mpRoot; }
    u32 getLeafNum() const { return mLeafNum; }
    u32 getReservedNodeNoUseNum() const { return mReservedNodeNoUseNum; }
    u32 getReservedNodeNoUseMax() const { return mReservedNodeNoUseMax; }
    u32 getNoUseNodeNum() const { return mNoUseNodeArray.mLength; }
    bool isPoolNode(const Node* node) const;

private:
    Node* allocNode();
    void freeNode(Node* node);
    void insertLeafAt(Node* start, Node* leaf);
    Node* buildRange(Node** begin, Node** end);
    void refitFrom(Node* node);
    void deleteSubtree(Node* node);
    template <class Release>
    void releaseSubtree(Node* node, Release release);

    Node* mpRoot = nullptr;
    s32 mUpdateBackNum = -1;
    u32 mLeafNum = 0;
    Node* mpReservedNodes = nullptr;
    Node** mpReservedNodeNoUse = nullptr;
    u32 mReservedNodeNoUseNum = 0;
    u32 mReservedNodeNoUseMax = 0;
    KzCollisionUtil::KzArrayEx mNoUseNodeArray;
    // Set once a mode-1 update may have left boxes larger than the union of
    // their children; insertions then refit from the children.
    bool mLooseBoxes = false;
    // The leaves of the last build (kept so that builds allocate nothing).
    std::vector<Node*> mBuildLeaves;
    // The walk of refitAll (kept so that refits allocate nothing).
    std::vector<Node*> mRefitStack;
    // Set by a build that took every node from the pool; any other change
    // clears it.
    bool mWholePool = false;
};
