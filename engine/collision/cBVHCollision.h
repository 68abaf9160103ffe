#pragma once
// cBVHCollision: the bounding-volume tree over the primitives of one static
// collision part (or over the parts of a mesh). Two forms:
//  - stored: four-wide nodes (112 bytes, child boxes lane by lane) or
//    two-wide nodes (80 bytes), loaded from a "BVHC" block, possibly into a
//    caller's load block;
//  - online: built at run time from primitive boxes by pairing neighbours
//    level by level, and refitted in place when the primitives move.
// Walks (traverse / traverseFirst) visit every node a box, segment, ray or
// vertical ray touches and call back for each touched leaf; each walk runs
// on the caller's thread slot with the slot's preallocated stack.
//
//   cBVHCollision tree;
//   tree.setPrimitiveCount(nullptr, n, true, true);
//   tree.build(bounds, boxes, false);       // full build, later refits
//   tree.traverse(&segment, owner, onLeaf, &param, slot);
#include "engine/collision/cCollisionLoadBlock.h"
#include "engine/collision/cGridCollision.h"
#include "engine/core/KzObject.h"
#include "engine/core/KzVector3.h"
#include "engine/geometry/KzAABB.h"
#include "engine/geometry/KzLineSegment.h"
#include "engine/geometry/KzRayY.h"

class KzBufferedReader;
class KzGeometry;

// The vertical ray against a box: inside the box's x-z footprint, and below
// its top (upward ray, fourth float >= 0) or above its bottom (downward).
inline bool isHitAABBRayY(const KzRayY& ray, const KzAABB& box) {
    if (ray.from[0] < box.minpos.x || ray.from[2] < box.minpos.z || ray.from[0] > box.maxpos.x ||
        ray.from[2] > box.maxpos.z) {
        return false;
    }
    return ray.dir < 0.0f ? ray.from[1] >= box.minpos.y : ray.from[1] <= box.maxpos.y;
}

class cBVHCollision : public KzObject {
    KZ_DTI_DECLARE(cBVHCollision)
public:
    static constexpr u32 MAGIC = 0x43485642;  // "BVHC"
    static constexpr u32 VERSION = 0x77B17B24;
    static constexpr u32 FORM_ONLINE = 0;
    static constexpr u32 FORM_QUAD = 1;
    static constexpr u32 FORM_PAIR = 2;
    static constexpr u32 HEADER_SIZE = 64;
    static constexpr u32 QUAD_NODE_SIZE = 112;
    static constexpr u32 PAIR_NODE_SIZE = 80;
    static constexpr u32 ONLINE_PRIMITIVE_MAX = 65536;
    static constexpr u32 LEVEL_MAX = 25;
    // Traversal stacks: 2 nesting levels x 41 thread slots x 255 entries.
    static constexpr u32 THREAD_SLOT_NUM = 41;
    static constexpr u32 STACK_LEVELS = 2;
    static constexpr u32 STACK_ENTRIES = 255;

    // (owner, parameter, leaf index, grid stamp: always null here) -> result.
    using Callback = cGridCollision::Callback;

    struct Header {
        u32 mMagic = 0;
        u32 mVersion = 0;
        u32 mForm = 0;
        u32 mWord12 = 0;
        f32 mMin[4] = {};
        f32 mMax[4] = {};
        u32 mNodeCount = 0;
        u32 mPrimitiveCount = 0;
        u8 mOnline = 0;
        u8 mExternal = 0;
        u8 mRest[6] = {};
    };

    struct alignas(16) QuadNode {
        u32 mKinds;     // bit i: child i is a node; bit 4 + i: a leaf (in every byte)
        u16 mChild[4];  // node index or leaf index
        u32 mWord12;
        f32 mBox[6][4];  // minX, minY, minZ, maxX, maxY, maxZ; lane i = child i
    };
    struct alignas(16) PairNode {
        f32 mBox[2][2][4];  // child, min/max, xyzw
        u16 mChild[2];
        u8 mFlags;  // 1/2 child 0/1 is a node, 4/8 child 0/1 is a leaf
        u8 mRest[11];
    };
    struct alignas(16) OnlineNode {
        KzVector3 mMin;
        KzVector3 mMax;
        u16 mLeft = 0;
        u16 mRight = 0;
        u8 mFlags = 0;  // 1/2 left/right is a node, 4/8 left/right is a primitive
        u8 mLeftNotOwned = 1;
        u8 mRightNotOwned = 1;
        OnlineNode* mpLeft = nullptr;
        OnlineNode* mpRight = nullptr;
        OnlineNode();
    };
    using PrimitiveBox = KzAABB;

    // The online build's state.
    struct Work {
        u8 mOwnsPrimitives = 0;
        const PrimitiveBox* mpBoxes = nullptr;
        u32 mNodeCapacity = 0;
        u8 mBuilt = 0;
        u32 mLevelStart[LEVEL_MAX] = {};
        u32 mLevelCount = 0;
    };

    static_assert(sizeof(QuadNode) == QUAD_NODE_SIZE);
    static_assert(sizeof(PairNode) == PAIR_NODE_SIZE);

    cBVHCollision();
    ~cBVHCollision() override;
    cBVHCollision(const cBVHCollision&) = delete;
    cBVHCollision& operator=(const cBVHCollision&) = delete;

    // Reads a "BVHC" block: header, then the nodes of form 1 or 2 (from the
    // load block when one is given). False, with the header cleared, on a
    // wrong magic or version; false too when the stream ends early, the
    // block cannot hold the nodes, or the nodes do not form a tree that the
    // walks can take (a child outside the array, a node reached twice, a
    // tree too deep for the 255-entry stacks). Other forms load no nodes.
    bool load(KzBufferedReader& reader, cCollisionLoadBlock* block);
    // True when every leaf index of the stored nodes is below `limit`.
    bool leavesBelow(u32 limit) const;

    // Online form. False (nothing changed) past 65,536 primitives.
    bool setPrimitiveCount(void* owner, u32 count, bool makeWork, bool shrinkInPlace);
    // Prepares the online nodes, then builds (or, once built and not
    // forced, refits). False when the nodes cannot be had: the tree is then
    // empty.
    bool build(const KzAABB& bounds, const PrimitiveBox* boxes, bool force);
    void clear();

    // All hits / first hit: the OR of the callback results over the leaves
    // the geometry touches (box, segment, ray, vertical ray by node form).
    u32 traverse(KzGeometry* geometry, void* owner, Callback callback, void* param, u32 threadSlot);
    u32 traverseFirst(KzGeometry* geometry, void* owner, Callback callback, void* param, u32 threadSlot);
    // The segment against node boxes grown by `margin` on every side: the
    // leaves within that much of the segment (the box of a segment swept by
    // a cube), without the loose box of a long segment.
    u32 traverseSegment(const KzLineSegment& segment, f32 margin, void* owner, Callback callback, void* param,
                        u32 threadSlot, bool first);

    // The process-wide traversal stacks; walks create them on first need
    // when the collision system has not.
    static void createTraverseStacks();
    static void releaseTraverseStacks();
    // The nesting counter of a slot (every walk leaves it as it found it).
    static u32 getTraverseCounter(u32 slot);

    const Header& getHeader() const { return mHeader; }
    u32 getForm() const { return mHeader.mForm; }
    u32 getNodeCount() const { return mHeader.mNodeCount; }
    u32 getPrimitiveCount() const { return mHeader.mPrimitiveCount; }
    const QuadNode* getQuadNodes() const { return mpQuadNodes; }
    const PairNode* getPairNodes() const { return mpPairNodes; }
    const OnlineNode* getOnlineNodes() const { return mpOnlineNodes; }
    const u16* getOrder() const { return mpOrder; }
    const Work* getWork() const { return mpWork; }
    KzAABB getBounds() const;

private:
    template <bool First>
    u32 dispatch(KzGeometry* geometry, void* owner, Callback callback, void* param, u32 threadSlot);
    template <bool First>
    u32 dispatchSegment(const KzLineSegment& segment, f32 margin, void* owner, Callback callback, void* param,
                        u32 threadSlot);
    bool checkStoredTree() const;
    bool prepareOnline();
    void buildOnlineFast(bool force);
    void refit();
    void releaseOnline();

    Header mHeader;
    OnlineNode* mpOnlineNodes = nullptr;
    PairNode* mpPairNodes = nullptr;
    QuadNode* mpQuadNodes = nullptr;
    u16* mpOrder = nullptr;
    Work* mpWork = nullptr;
};
