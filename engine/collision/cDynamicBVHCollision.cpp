#include "engine/collision/cDynamicBVHCollision.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cstdint>
#include <mutex>
#include <new>

#include "engine/core/KzAllocator.h"
#include "engine/core/KzPropertyList.h"
#include "engine/geometry/KzGeomPrimitives.h"
#include "engine/geometry/KzGeomShapes.h"
#include "engine/collision/sCollision.h"

KZ_DTI_DEFINE_NAMED(nCollision::cAllocaterIntermediate, "nCollision::cAllocaterIntermediate", KzObject, 0, 0,
                    true);
KZ_DTI_DEFINE_NAMED(cDynamicBVHCollision::Node, "cDynamicBVHCollision::Node", nCollision::cAllocaterIntermediate,
                    0, 0, true);
KZ_DTI_DEFINE(cDynamicBVHCollision, KzObject, 0, 0);

namespace {

using Node = cDynamicBVHCollision::Node;

KzAABB emptyBox() {
    KzAABB b;
    b.minpos = KzVector3(FLT_MAX, FLT_MAX, FLT_MAX, 0.0f);
    b.maxpos = KzVector3(-FLT_MAX, -FLT_MAX, -FLT_MAX, 0.0f);
    return b;
}

KzAABB storedBox(const KzAABB& box) {
    KzAABB b;
    b.minpos = KzVector3(box.minpos.x, box.minpos.y, box.minpos.z, 0.0f);
    b.maxpos = KzVector3(box.maxpos.x, box.maxpos.y, box.maxpos.z, 0.0f);
    return b;
}

KzAABB boxUnion(const KzAABB& a, const KzAABB& b) {
    KzAABB u;
    u.minpos = KzVector3(std::min(a.minpos.x, b.minpos.x), std::min(a.minpos.y, b.minpos.y),
                         std::min(a.minpos.z, b.minpos.z), 0.0f);
    u.maxpos = KzVector3(std::max(a.maxpos.x, b.maxpos.x), std::max(a.maxpos.y, b.maxpos.y),
                         std::max(a.maxpos.z, b.maxpos.z), 0.0f);
    return u;
}

bool sameBox(const KzAABB& a, const KzAABB& b) {
    return a.minpos.x == b.minpos.x && a.minpos.y == b.minpos.y && a.minpos.z == b.minpos.z &&
           a.minpos.w == b.minpos.w && a.maxpos.x == b.maxpos.x && a.maxpos.y == b.maxpos.y &&
           a.maxpos.z == b.maxpos.z && a.maxpos.w == b.maxpos.w;
}

bool containsBox(const KzAABB& outer, const KzAABB& inner) {
    return outer.minpos.x <= inner.minpos.x && outer.minpos.y <= inner.minpos.y &&
           outer.minpos.z <= inner.minpos.z && outer.maxpos.x >= inner.maxpos.x &&
           outer.maxpos.y >= inner.maxpos.y && outer.maxpos.z >= inner.maxpos.z;
}

f32 centreDistance(const KzAABB& a, const KzAABB& b) {
    return std::fabs((a.minpos.x + a.maxpos.x) - (b.minpos.x + b.maxpos.x)) +
           std::fabs((a.minpos.y + a.maxpos.y) - (b.minpos.y + b.maxpos.y)) +
           std::fabs((a.minpos.z + a.maxpos.z) - (b.minpos.z + b.maxpos.z));
}

bool overlapBox(const KzAABB& node, const KzAABB& q) {
    return node.minpos.x <= q.maxpos.x && q.minpos.x <= node.maxpos.x && node.minpos.y <= q.maxpos.y &&
           q.minpos.y <= node.maxpos.y && node.minpos.z <= q.maxpos.z && q.minpos.z <= node.maxpos.z;
}

bool hitRayY(const KzAABB& box, const KzRayY& ray) {
    const f32 x = ray.from[0];
    const f32 y = ray.from[1];
    const f32 z = ray.from[2];
    if (!(box.minpos.x <= x && x <= box.maxpos.x && box.minpos.z <= z && z <= box.maxpos.z)) return false;
    return ray.dir >= 0.0f ? y <= box.maxpos.y : box.minpos.y <= y;
}

// ---- process-wide traversal stacks -------------------------------------------------------------
struct TraversalStack {
    u32 count;
    u32 capacity;
    Node** buffer;
};

constexpr u32 kStackNum = cDynamicBVHCollision::THREAD_SLOT_NUM * cDynamicBVHCollision::STACK_DEPTH_NUM;

struct TraversalStacks {
    TraversalStack stacks[kStackNum];
    u32 depth[cDynamicBVHCollision::THREAD_SLOT_NUM];
};

std::mutex gStacksLock;
std::atomic<TraversalStacks*> gStacks{nullptr};

KzAllocator* collisionHeap() { return getAllocator(KzMemoryAllocator::COLLISION); }

bool growStack(TraversalStack& s) {
    const u64 wanted = 2ull * s.capacity + 2ull;
    if (wanted > 0x10000000ull) return false;
    KzAllocator* heap = collisionHeap();
    if (!heap) return false;
    auto** fresh = static_cast<Node**>(heap->alloc(static_cast<size_t>(wanted * sizeof(Node*)), 16));
    if (!fresh) return false;
    for (u32 i = 0; i < s.count; ++i) fresh[i] = s.buffer[i];
    if (s.buffer) heap->free(s.buffer);
    s.buffer = fresh;
    s.capacity = static_cast<u32>(wanted);
    return true;
}

// The recursive walk: child 0 before child 1, a node only when it passes.
template <class Test>
u32 walkRecursive(Node* node, const Test& test, KzGeometry* geometry, void* receiver,
                  cDynamicBVHCollision::Callback callback, void* user, bool first) {
    if (!node || !test(node->getAABB())) return 0;
    if (node->isLeaf()) return callback(receiver, geometry, node->getUser(), user);
    const u32 a = walkRecursive(node->getChild(0), test, geometry, receiver, callback, user, first);
    if (first && a != 0) return a;
    return a | walkRecursive(node->getChild(1), test, geometry, receiver, callback, user, first);
}

// The explicit-stack walk. The stack of the slot and depth is taken by the
// caller; child 1's subtree is visited before child 0's.
template <class Test>
u32 walkStack(TraversalStack& stack, Node* root, const Test& test, KzGeometry* geometry, void* receiver,
              cDynamicBVHCollision::Callback callback, void* user, bool first) {
    u32 answer = 0;
    stack.count = 0;
    if (!stack.buffer && !growStack(stack)) {
        return walkRecursive(root, test, geometry, receiver, callback, user, first);
    }
    stack.buffer[stack.count++] = root;
    while (stack.count > 0) {
        Node* node = stack.buffer[--stack.count];
        if (node->isLeaf()) {
            const u32 r = callback(receiver, geometry, node->getUser(), user);
            answer |= r;
            if (first && r != 0) break;
            continue;
        }
        for (u32 c = 0; c < 2; ++c) {
            Node* child = node->getChild(c);
            if (!test(child->getAABB())) continue;
            if (stack.count == stack.capacity && !growStack(stack)) {
                // No room to grow: finish this subtree recursively.
                const u32 r = walkRecursive(child, test, geometry, receiver, callback, user, first);
                answer |= r;
                if (first && r != 0) {
                    stack.count = 0;
                    return answer;
                }
                continue;
            }
            stack.buffer[stack.count++] = child;
        }
    }
    stack.count = 0;
    return answer;
}

template <class Test>
u32 walk(Node* root, s32 slot, const Test& test, KzGeometry* geometry, void* receiver,
         cDynamicBVHCollision::Callback callback, void* user, bool first) {
    if (!root || !test(root->getAABB())) return 0;
    TraversalStacks* stacks = gStacks.load(std::memory_order_acquire);
    if (slot == -1) slot = static_cast<s32>(sCollision::getThreadSlot());
    if (!stacks || slot < 0 || slot >= static_cast<s32>(cDynamicBVHCollision::THREAD_SLOT_NUM)) {
        return walkRecursive(root, test, geometry, receiver, callback, user, first);
    }
    u32& depth = stacks->depth[slot];
    if (depth >= cDynamicBVHCollision::STACK_DEPTH_NUM) {
        // Deeper nesting than the stacks provide: walk without them rather
        // than share a stack with a walk that is still running.
        return walkRecursive(root, test, geometry, receiver, callback, user, first);
    }
    TraversalStack& stack = stacks->stacks[depth * cDynamicBVHCollision::THREAD_SLOT_NUM + static_cast<u32>(slot)];
    ++depth;
    const u32 answer = walkStack(stack, root, test, geometry, receiver, callback, user, first);
    --depth;
    return answer;
}

// Picks the node test for the geometry's kind and runs `run` with it; 0 for
// kinds the tree does not answer.
template <class Run>
u32 dispatch(KzGeometry* geometry, const Run& run) {
    if (!geometry) return 0;
    switch (geometry->getType()) {
    case KZ_GEOM_LINESEGMENT: {
        const KzLineSegment& s = static_cast<KzGeomLineSegment*>(geometry)->mLineSegment;
        return run([&s](const KzAABB& b) { return isHitAABBLineSegment(b, s); }, geometry);
    }
    case KZ_GEOM_RAY: {
        const KzRay& r = static_cast<KzGeomRay*>(geometry)->mRay;
        return run([&r](const KzAABB& b) { return isHitAABBRay(b, r); }, geometry);
    }
    case KZ_GEOM_SPHERE: {
        const KzSphere& s = static_cast<KzGeomSphere*>(geometry)->mSphere;
        return run([&s](const KzAABB& b) { return isHitAABBSphere(b, s); }, geometry);
    }
    case KZ_GEOM_CAPSULE: {
        const KzCapsule& c = static_cast<KzGeomCapsule*>(geometry)->mCapsule;
        return run([&c](const KzAABB& b) { return isHitCapsuleAABB(c, b); }, geometry);
    }
    case KZ_GEOM_AABB: {
        // The callbacks see a box object of their own holding the query box.
        KzGeomAABB query(static_cast<KzGeomAABB*>(geometry)->mAABB);
        query.mMargin = KzGeometry::DEFAULT_MARGIN;
        const KzAABB& q = query.mAABB;
        return run([&q](const KzAABB& b) { return overlapBox(b, q); }, &query);
    }
    case KZ_GEOM_OBB: {
        const KzOBB& o = static_cast<KzGeomOBB*>(geometry)->mOBB;
        return run([&o](const KzAABB& b) { return isHitOBBAABB(o, b); }, geometry);
    }
    case KZ_GEOM_RAYY: {
        const KzRayY& r = static_cast<KzGeomRayY*>(geometry)->mRayY;
        return run([&r](const KzAABB& b) { return hitRayY(b, r); }, geometry);
    }
    default:
        return 0;
    }
}

}  // namespace

// ---- Node ----------------------------------------------------------------------------------------
cDynamicBVHCollision::Node::Node() : mAABB(emptyBox()) {}

void cDynamicBVHCollision::Node::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    list->add(P::objectField("mpParent", P::ATTR_REFERENCE, this, &mpParent, &Node::DTI));
    list->add(P::objectField("mpChild", P::ATTR_REFERENCE | P::ATTR_ARRAY, this, &mpChild[0], &Node::DTI));
    list->add(P::field("mAABB", 0, this, &mAABB));
}

// ---- tree ----------------------------------------------------------------------------------------
cDynamicBVHCollision::cDynamicBVHCollision() {}

cDynamicBVHCollision::~cDynamicBVHCollision() {
    deleteSubtree(mpRoot);
    mpRoot = nullptr;
    delete[] mpReservedNodes;
    mpReservedNodes = nullptr;
    delete[] mpReservedNodeNoUse;
    mpReservedNodeNoUse = nullptr;
    releaseNoUseNodes();
}

void cDynamicBVHCollision::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    list->add(P::objectField("mpRoot", P::ATTR_REFERENCE | P::ATTR_NOSAVE, this, &mpRoot, &Node::DTI));
    list->add(P::field("mLeafNum", 0, this, &mLeafNum));
    list->add(P::field("mUpdateBackNum", 0, this, &mUpdateBackNum));
    list->add(P::objectField("mNoUseNodeArray", P::ATTR_NOSAVE, this, &mNoUseNodeArray,
                             &KzCollisionUtil::KzArrayEx::DTI));
    list->add(P::field("mReservedNodeNoUseNum", 0, this, &mReservedNodeNoUseNum));
    list->add(P::field("mReservedNodeNoUseMax", 0, this, &mReservedNodeNoUseMax));
}

bool cDynamicBVHCollision::isPoolNode(const Node* node) const {
    if (!mpReservedNodes || !node || mReservedNodeNoUseMax == 0) return false;
    const auto p = reinterpret_cast<uintptr_t>(node);
    const auto lo = reinterpret_cast<uintptr_t>(&mpReservedNodes[0]);
    const auto hi = reinterpret_cast<uintptr_t>(&mpReservedNodes[mReservedNodeNoUseMax - 1]);
    return p >= lo && p <= hi;
}

// Hands every node of a subtree to `release`, children before parents,
// without recursion (an unlucky insertion order can make the tree deep).
// The walk follows the parent links and compares addresses only, so a node
// may be released as soon as it is left.
template <class Release>
void cDynamicBVHCollision::releaseSubtree(Node* node, Release release) {
    Node* const top = node;
    Node* last = node ? node->mpParent : nullptr;
    while (node) {
        Node* parent = node->mpParent;
        if (!node->isLeaf() && last == parent) {
            last = node;
            node = node->mpChild[0];
            continue;
        }
        if (!node->isLeaf() && last == node->mpChild[0]) {
            last = node;
            node = node->mpChild[1];
            continue;
        }
        // A leaf, or an inner node whose children are both released.
        release(node);
        if (node == top) break;
        last = node;
        node = parent;
    }
}

// Deletes the heap nodes of a subtree. Pool nodes go back on the pool's
// free stack, so that a tree cleared while it held pool nodes keeps its
// whole pool.
void cDynamicBVHCollision::deleteSubtree(Node* node) {
    releaseSubtree(node, [this](Node* n) {
        n->resetLinks();
        if (!isPoolNode(n)) {
            delete n;
        } else if (mReservedNodeNoUseNum < mReservedNodeNoUseMax) {
            mpReservedNodeNoUse[mReservedNodeNoUseNum++] = n;
        }
    });
}

bool cDynamicBVHCollision::reserve(u32 count) {
    mWholePool = false;
    if (mReservedNodeNoUseNum != mReservedNodeNoUseMax) return false;
    delete[] mpReservedNodeNoUse;
    mpReservedNodeNoUse = nullptr;
    delete[] mpReservedNodes;
    mpReservedNodes = nullptr;
    mReservedNodeNoUseNum = 0;
    mReservedNodeNoUseMax = 0;
    if (count == 0) return true;
    mpReservedNodes = new Node[count];
    if (!mpReservedNodes) return false;
    mpReservedNodeNoUse = new (std::nothrow) Node*[count];
    if (!mpReservedNodeNoUse) {
        delete[] mpReservedNodes;
        mpReservedNodes = nullptr;
        return false;
    }
    for (u32 i = 0; i < count; ++i) mpReservedNodeNoUse[i] = &mpReservedNodes[i];
    mReservedNodeNoUseNum = count;
    mReservedNodeNoUseMax = count;
    return true;
}

void cDynamicBVHCollision::releaseNoUseNodes() {
    for (u32 i = 0; i < mNoUseNodeArray.mLength; ++i) {
        delete static_cast<Node*>(mNoUseNodeArray.mpArray[i]);
        mNoUseNodeArray.mpArray[i] = nullptr;
    }
    mNoUseNodeArray.clear(true);
}

void cDynamicBVHCollision::clear() {
    mWholePool = false;
    mLooseBoxes = false;
    deleteSubtree(mpRoot);
    mpRoot = nullptr;
    releaseNoUseNodes();
    mLeafNum = 0;
}

cDynamicBVHCollision::Node* cDynamicBVHCollision::allocNode() {
    Node* node = nullptr;
    if (mReservedNodeNoUseNum > 0) {
        node = mpReservedNodeNoUse[--mReservedNodeNoUseNum];
    } else if (mNoUseNodeArray.mLength > 0) {
        node = static_cast<Node*>(mNoUseNodeArray.mpArray[mNoUseNodeArray.mLength - 1]);
        mNoUseNodeArray.eraseAt(mNoUseNodeArray.mLength - 1);
    } else {
        node = new Node();
    }
    return node;
}

void cDynamicBVHCollision::freeNode(Node* node) {
    if (!node) return;
    node->resetLinks();
    if (isPoolNode(node)) {
        if (mReservedNodeNoUseNum < mReservedNodeNoUseMax) mpReservedNodeNoUse[mReservedNodeNoUseNum++] = node;
        return;
    }
    mNoUseNodeArray.add(node);
}

void cDynamicBVHCollision::refitFrom(Node* node) {
    for (; node; node = node->mpParent) {
        const KzAABB u = boxUnion(node->mpChild[0]->mAABB, node->mpChild[1]->mAABB);
        if (sameBox(u, node->mAABB)) return;
        node->mAABB = u;
    }
}

cDynamicBVHCollision::Node* cDynamicBVHCollision::insertLeaf(const KzAABB& box, void* user) {
    mWholePool = false;
    Node* leaf = allocNode();
    if (!leaf) return nullptr;
    leaf->mAABB = storedBox(box);
    leaf->mpChild[0] = static_cast<Node*>(user);
    leaf->mpChild[1] = nullptr;
    insertLeafAt(mpRoot, leaf);
    return leaf;
}

bool cDynamicBVHCollision::build(void* const* users, u32 count, BoxOf boxOf, OnLeaf onLeaf) {
    freeAllNodes();
    mLeafNum = 0;
    mLooseBoxes = false;
    mBuildLeaves.resize(count);
    const u32 poolBefore = mReservedNodeNoUseNum;
    for (u32 i = 0; i < count; ++i) {
        Node* leaf = allocNode();
        if (!leaf) {
            for (u32 k = 0; k < i; ++k) freeNode(mBuildLeaves[k]);
            return false;
        }
        leaf->mAABB = storedBox(boxOf(users[i]));
        leaf->mpParent = nullptr;
        leaf->mpChild[0] = static_cast<Node*>(users[i]);
        leaf->mpChild[1] = nullptr;
        mBuildLeaves[i] = leaf;
    }
    if (count == 0) return true;
    Node* root = buildRange(mBuildLeaves.data(), mBuildLeaves.data() + count);
    if (!root) {
        // Inner nodes ran out: what was linked goes back, then the leaves.
        for (u32 i = 0; i < count; ++i) freeNode(mBuildLeaves[i]);
        mpRoot = nullptr;
        return false;
    }
    mpRoot = root;
    root->mpParent = nullptr;
    mLeafNum = count;
    // Every node came from the pool exactly when the pool gave 2n - 1.
    mWholePool = poolBefore - mReservedNodeNoUseNum == 2 * count - 1;
    // The build reorders the leaves: each one names its own user.
    for (Node* leaf : mBuildLeaves) onLeaf(leaf->getUser(), leaf);
    return true;
}

cDynamicBVHCollision::Node* cDynamicBVHCollision::buildRange(Node** begin, Node** end) {
    const size_t n = static_cast<size_t>(end - begin);
    if (n == 1) return *begin;
    KzVector3 lo = (*begin)->mAABB.minpos + (*begin)->mAABB.maxpos, hi = lo;
    for (Node** p = begin + 1; p != end; ++p) {
        const KzVector3 c = (*p)->mAABB.minpos + (*p)->mAABB.maxpos;
        lo = KzVector3(std::min(lo.x, c.x), std::min(lo.y, c.y), std::min(lo.z, c.z));
        hi = KzVector3(std::max(hi.x, c.x), std::max(hi.y, c.y), std::max(hi.z, c.z));
    }
    const KzVector3 ext = hi - lo;
    const int axis = ext.x >= ext.y && ext.x >= ext.z ? 0 : (ext.y >= ext.z ? 1 : 2);
    auto key = [axis](const Node* a) {
        const KzVector3 c = a->mAABB.minpos + a->mAABB.maxpos;
        return axis == 0 ? c.x : (axis == 1 ? c.y : c.z);
    };
    Node** mid = begin + n / 2;
    std::nth_element(begin, mid, end, [&](const Node* a, const Node* b) { return key(a) < key(b); });
    Node* left = buildRange(begin, mid);
    Node* right = left ? buildRange(mid, end) : nullptr;
    Node* inner = right ? allocNode() : nullptr;
    if (!inner) {
        // Give back the inner nodes of the halves; the leaves stay listed.
        for (Node* half : {left, right}) {
            if (half && !half->isLeaf()) releaseSubtree(half, [this](Node* x) {
                    if (!x->isLeaf()) freeNode(x);
                });
        }
        return nullptr;
    }
    inner->mAABB = boxUnion(left->mAABB, right->mAABB);
    inner->mpChild[0] = left;
    inner->mpChild[1] = right;
    left->mpParent = inner;
    right->mpParent = inner;
    return inner;
}

void cDynamicBVHCollision::insertLeafAt(Node* start, Node* leaf) {
    ++mLeafNum;
    if (!mpRoot) {
        mpRoot = leaf;
        leaf->mpParent = nullptr;
        return;
    }
    Node* n = start ? start : mpRoot;
    while (!n->isLeaf()) {
        const f32 d0 = centreDistance(leaf->mAABB, n->mpChild[0]->mAABB);
        const f32 d1 = centreDistance(leaf->mAABB, n->mpChild[1]->mAABB);
        n = d0 <= d1 ? n->mpChild[0] : n->mpChild[1];
    }
    Node* inner = allocNode();
    Node* oldParent = n->mpParent;
    inner->mAABB = boxUnion(n->mAABB, leaf->mAABB);
    inner->mpParent = oldParent;
    inner->mpChild[0] = n;
    inner->mpChild[1] = leaf;
    n->mpParent = inner;
    leaf->mpParent = inner;
    if (!oldParent) {
        mpRoot = inner;
    } else {
        oldParent->mpChild[oldParent->mpChild[0] == n ? 0 : 1] = inner;
    }
    if (mLooseBoxes) {
        refitFrom(inner->mpParent);
        return;
    }
    // Every box is its children's union, so an ancestor's union grows by the
    // new leaf's box alone and stays as it is from the first ancestor that
    // already holds that box: no sibling needs to be read on the way up.
    for (Node* a = inner->mpParent; a; a = a->mpParent) {
        if (containsBox(a->mAABB, leaf->mAABB)) break;
        a->mAABB = boxUnion(a->mAABB, leaf->mAABB);
    }
}

void cDynamicBVHCollision::removeLeaf(Node* leaf, bool free) {
    mWholePool = false;
    if (mLeafNum > 0) --mLeafNum;
    if (!leaf || !mpRoot) return;
    if (leaf == mpRoot) {
        mpRoot = nullptr;
        if (free) freeNode(leaf);
        else leaf->mpParent = nullptr;
        return;
    }
    Node* parent = leaf->mpParent;
    if (!parent) return;  // not in this tree
    Node* grand = parent->mpParent;
    Node* sibling = parent->mpChild[0] == leaf ? parent->mpChild[1] : parent->mpChild[0];
    if (grand) {
        grand->mpChild[grand->mpChild[0] == parent ? 0 : 1] = sibling;
        sibling->mpParent = grand;
        freeNode(parent);
        refitFrom(grand);
    } else {
        mpRoot = sibling;
        sibling->mpParent = nullptr;
        freeNode(parent);
    }
    leaf->mpParent = nullptr;
    if (free) freeNode(leaf);
}

bool cDynamicBVHCollision::updateLeaf(const KzAABB& box, Node* leaf, u32 mode) {
    mWholePool = false;
    if (!leaf) return true;
    const KzAABB stored = storedBox(box);
    if (sameBox(stored, leaf->mAABB)) return true;
    leaf->mAABB = stored;
    if (mode == 0) {
        refitFrom(leaf->mpParent);
    } else if (mode == 1) {
        // Reinsertion under an ancestor may leave the boxes above it larger
        // than their children's union.
        mLooseBoxes = true;
        Node* below = leaf;
        Node* c = leaf;
        for (Node* a = leaf->mpParent; a; below = a, a = a->mpParent) {
            const KzAABB u = boxUnion(a->mpChild[0]->mAABB, a->mpChild[1]->mAABB);
            if (containsBox(a->mAABB, u)) {
                c = below;
                break;
            }
            c = a;
        }
        if (c != leaf) {
            Node* start = c->mpParent;
            // The leaf's parent is released by the removal; reinsert from the
            // start's own place, which survives unless it was that parent.
            if (start == leaf->mpParent) start = start->mpParent;
            removeLeaf(leaf, false);
            insertLeafAt(start ? start : mpRoot, leaf);
        }
    } else {
        removeLeaf(leaf, false);
        insertLeafAt(mpRoot, leaf);
    }
    return true;
}

void cDynamicBVHCollision::setLeafBox(Node* leaf, const KzAABB& box) {
    if (!leaf || !leaf->isLeaf()) return;
    mWholePool = false;
    leaf->mAABB = storedBox(box);
}

f32 cDynamicBVHCollision::refitAll() {
    f32 area = 0.0f;
    if (!mpRoot || mpRoot->isLeaf()) return area;
    // Pre-order list of the inner nodes; walked backwards every node comes
    // after its children.
    mRefitStack.clear();
    mRefitStack.push_back(mpRoot);
    for (size_t i = 0; i < mRefitStack.size(); ++i) {
        Node* n = mRefitStack[i];
        for (Node* child : n->mpChild)
            if (!child->isLeaf()) mRefitStack.push_back(child);
    }
    for (size_t i = mRefitStack.size(); i-- > 0;) {
        Node* n = mRefitStack[i];
        n->mAABB = boxUnion(n->mpChild[0]->mAABB, n->mpChild[1]->mAABB);
        const f32 dx = n->mAABB.maxpos.x - n->mAABB.minpos.x;
        const f32 dy = n->mAABB.maxpos.y - n->mAABB.minpos.y;
        const f32 dz = n->mAABB.maxpos.z - n->mAABB.minpos.z;
        area += dx * dy + dy * dz + dz * dx;
    }
    mLooseBoxes = false;
    return area;
}

void cDynamicBVHCollision::freeAllNodes() {
    // A tree that build made wholly from the pool, unchanged since, gives
    // the pool back in one sequential sweep instead of a walk.
    if (mpRoot && mWholePool) {
        for (u32 i = 0; i < mReservedNodeNoUseMax; ++i) {
            mpReservedNodes[i].resetLinks();
            mpReservedNodeNoUse[i] = &mpReservedNodes[i];
        }
        mReservedNodeNoUseNum = mReservedNodeNoUseMax;
        mpRoot = nullptr;
        mWholePool = false;
        return;
    }
    releaseSubtree(mpRoot, [this](Node* n) { freeNode(n); });
    mpRoot = nullptr;
}

void cDynamicBVHCollision::shiftOrigin(const KzVector3& offset) {
    Node* node = mpRoot;
    Node* prev = nullptr;
    // Iterative pre-order walk through the parent links.
    while (node) {
        if (prev == node->mpParent) {
            node->mAABB.minpos = KzVector3(node->mAABB.minpos.x + offset.x, node->mAABB.minpos.y + offset.y,
                                           node->mAABB.minpos.z + offset.z, 0.0f);
            node->mAABB.maxpos = KzVector3(node->mAABB.maxpos.x + offset.x, node->mAABB.maxpos.y + offset.y,
                                           node->mAABB.maxpos.z + offset.z, 0.0f);
            prev = node;
            node = node->isLeaf() ? node->mpParent : node->mpChild[0];
        } else if (!node->isLeaf() && prev == node->mpChild[0]) {
            prev = node;
            node = node->mpChild[1];
        } else {
            prev = node;
            node = node->mpParent;
        }
    }
}

u32 cDynamicBVHCollision::checkGeometry(KzGeometry* geometry, void* receiver, Callback callback, void* user,
                                        bool first, s32 threadSlot) {
    if (!callback) return 0;
    Node* root = mpRoot;
    return dispatch(geometry, [&](const auto& test, KzGeometry* seen) {
        return walk(root, threadSlot, test, seen, receiver, callback, user, first);
    });
}

u32 cDynamicBVHCollision::checkGeometryRecursive(KzGeometry* geometry, void* receiver, Callback callback,
                                                 void* user, bool first) {
    if (!callback) return 0;
    Node* root = mpRoot;
    return dispatch(geometry, [&](const auto& test, KzGeometry* seen) {
        return walkRecursive(root, test, seen, receiver, callback, user, first);
    });
}

void cDynamicBVHCollision::createTraversalStacks() {
    std::lock_guard<std::mutex> guard(gStacksLock);
    if (gStacks.load(std::memory_order_relaxed)) return;
    auto* s = static_cast<TraversalStacks*>(collisionHeap()->alloc(sizeof(TraversalStacks), 16));
    if (!s) return;
    for (auto& st : s->stacks) st = TraversalStack{0, 0, nullptr};
    for (auto& d : s->depth) d = 0;
    gStacks.store(s, std::memory_order_release);
}

void cDynamicBVHCollision::releaseTraversalStacks() {
    std::lock_guard<std::mutex> guard(gStacksLock);
    TraversalStacks* s = gStacks.load(std::memory_order_relaxed);
    if (!s) return;
    for (auto& st : s->stacks) {
        if (st.buffer) collisionHeap()->free(st.buffer);
        st = TraversalStack{0, 0, nullptr};
    }
}

void cDynamicBVHCollision::destroyTraversalStacks() {
    releaseTraversalStacks();
    std::lock_guard<std::mutex> guard(gStacksLock);
    TraversalStacks* s = gStacks.exchange(nullptr, std::memory_order_acq_rel);
    if (s) collisionHeap()->free(s);
}
