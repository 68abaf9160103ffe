#pragma once
// cAIQuadTree: a fixed-depth quad tree over the XZ plane. Nodes are stored
// level by level (level L from index (4^L - 1) / 3), each level in Morton
// order of its cells; a point's cell code interleaves its cell's x bits
// (even bits) and z bits (odd bits).
#include "engine/ai/cAIGraph.h"
#include "engine/geometry/KzAABB.h"

class cAIQuadTree : public cAITreeBase {
    KZ_DTI_DECLARE(cAIQuadTree)
public:
    // Depths beyond this would overflow the cell codes and the node count.
    static constexpr u8 MAX_DEPTH = 16;

    // Nodes of a tree of that depth: the sum of 4^L for L below it.
    static u32 nodeCountForDepth(u8 depth);

    // `nodeCount` empty nodes over the box. False for a depth of 0 or above
    // MAX_DEPTH, or when the nodes cannot be had (count kept, no array).
    bool setup(const KzAABB& box, u8 depth, u32 nodeCount, u8 flag);
    bool setup(const KzAABB& box, u8 depth, u8 flag);

    void getAABB(KzAABB* out) const;
    // The deepest-level cell holding the point (outside points go to the
    // nearest border cell; an axis of size 0 maps to cell 0).
    u32 getCellCode(const KzVector3& point) const;
    // The node of that level holding the point, or null.
    Node* getNode(const KzVector3& point, u32 level) const;

    const KzVector3& getOrigin() const { return mOrigin; }
    const KzVector3& getSize() const { return mSize; }

private:
    u8 mFlag = 0;
    KzVector3 mOrigin{0.0f, 0.0f, 0.0f, 0.0f};
    KzVector3 mSize{0.0f, 0.0f, 0.0f, 0.0f};
};
