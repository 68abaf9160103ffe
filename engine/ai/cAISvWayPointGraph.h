#pragma once
// cAISvWayPointGraph: the path-finding service over a two-level way-point
// graph. High-level nodes are the search graph's nodes; each high-level link
// leads into a group of low-level nodes, which are the graph's areas (and
// are linked among themselves for the short low-level searches). Quad-tree
// entries tagged with the group count are high-level nodes, any other tag a
// low-level node.
//
//   sv->build(desc);                         // high and low nodes, links, groups
//   cAIGraph::Node* high = sv->findNodeDefault(p);
//   cAIGraph::Node* low = sv->findLowArea(high, p, &group);
#include <vector>

#include "engine/ai/cAISvPathFinding.h"

class cAISvWayPointGraph : public cAISvPathFinding {
    KZ_DTI_DECLARE(cAISvWayPointGraph)
public:
    class LowNode : public Node {
        KZ_DTI_DECLARE(LowNode)
    public:
        u16 mLinkIndex = 0;  // the service link record leading to it
    };

    enum : u8 { COLLECT_HIGH = 0, COLLECT_LOW = 1, COLLECT_BOTH = 2 };

    // What build takes: high nodes with their links (a link's group is the
    // group of low nodes it leads into, negative for none), low nodes with
    // the high link (its index among all high links, in order) that leads
    // to each, links between low nodes, and the first low node of each group.
    struct Desc {
        struct HighLink {
            u32 from;
            u32 to;
            f32 cost;
            s32 group;
            f32 size;
            f32 height;
        };
        struct LowLink {
            u32 from;
            u32 to;
            f32 cost;
        };
        std::vector<KzVector3> high;
        std::vector<HighLink> highLinks;
        std::vector<KzVector3> low;
        std::vector<u16> lowLinkIndex;  // one per low node
        std::vector<LowLink> lowLinks;
        std::vector<u32> groupStart;
        u8 depth = 0;  // 0 picks one by the node count
    };

    cAISvWayPointGraph();
    ~cAISvWayPointGraph() override;

    // Builds the graph, the low nodes and the tree; false (nothing built)
    // for an index past its list or no memory.
    bool build(const Desc& desc);
    // Gives a node its area (the shape taken; high = false names a low node).
    bool setNodeGeometry(bool high, u32 index, KzGeometry* geometry);
    void release();
    bool isReady() const { return mReady != 0; }

    u32 getGroupCount() const { return static_cast<u32>(mGroupStart.size()); }
    // The group's low-node range [first, end); both 0 for no group.
    void getGroupRange(s32 group, u32* first, u32* end) const;
    // Low node i of the group, as a graph area; null out of range.
    cAIGraph::Area* getGroupArea(s32 group, u32 i) const;
    // The low node reached from a high node that best fits the point.
    cAIGraph::Area* findLowArea(const cAIGraph::Node* high, const KzVector3& point, s32* group) const;
    // The link record leading to a low node; null for any other object.
    const LinkRecord* getLowNodeLink(const KzObject* object) const;
    LowNode* getLowNode(u32 i) const { return i < mLowCount ? &mpLowNodes[i] : nullptr; }

    bool getLinkEx(KzObject* nodeRecord, u8* iterator, u32* target, f32* cost, u32* extra, u32 which) override;
    // level 1: high nodes (graph nodes); level 0: low nodes (graph areas).
    cAIGraph::Node* findNode(const KzVector3& point, u32 level, f32 below, f32 above, u32 value, u32 index, u32 mode,
                             u32 mask) override;
    void collectNodes(KzArray* array, const KzAABB& box) override;
    bool isNodeInOBB(const cAIGraph::Node* node, const KzOBB& obb) override;
    bool isNodeInAABB(const cAIGraph::Node* node, const KzAABB& aabb) override;
    bool isNodeInCapsule(const cAIGraph::Node* node, const KzCapsule& capsule) override;
    bool isNodeInSphere(const cAIGraph::Node* node, const KzSphere& sphere) override;

    u8 mCollectMode = COLLECT_HIGH;
    f32 mSearchRadius = 200.0f;

private:
    bool linkOf(KzObject* record, u8* count, u32* target, f32* cost, u32* data);
    static KzVector3 recordPosition(const cAIGraph::Node* node);

    u8 mReady = 0;
    std::vector<u32> mGroupStart;
    LowNode* mpLowNodes = nullptr;
    u32 mLowCount = 0;
    u32 mLinkCount = 0;
};
