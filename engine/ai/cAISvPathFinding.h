#pragma once
// Path-finding services: the searchable form of one walkable network. The
// base, cAISvPathFinding, keeps a run-time copy of the network's nodes and
// links in a few shared blocks, the search graph built from them and a quad
// tree over the nodes; path traces search its graph and ask it for the node
// a position belongs to, the nodes under a box and shape tests. The
// way-point service, cAISvWayPathFinding, builds its network from a "way"
// resource.
//
//   auto* sv = static_cast<cAISvWayPathFinding*>(ai->findService(&cAISvWayPathFinding::DTI, "WayPathFinding"));
//   sv->setWayPoint(wayPoints);
//   cAIGraph::Node* at = sv->findNodeDefault(position);
#include "engine/ai/cAIGraph.h"
#include "engine/ai/cAIQuadTree.h"
#include "engine/ai/cAIService.h"
#include "engine/core/KzMatrix.h"

class KzArray;
class KzGeometry;
class rAIWayPoint;
struct KzOBB;
struct KzCapsule;
struct KzSphere;

class cAISvPathFinding : public cAIService {
    KZ_DTI_DECLARE(cAISvPathFinding)
public:
    struct LinkRecord {
        u32 mTarget = 0;
        f32 mCost = 0.0f;
        s32 mGroup = 0;
        u32* mpAttribute = nullptr;
        u32 mNumberOfAttribute = 0;
        f32 mSize = 0.0f;
        f32 mHeight = 0.0f;
    };

    class Node : public KzObject {
        KZ_DTI_DECLARE(Node)
    public:
        Node() = default;
        ~Node() override;
        Node(const Node&) = delete;
        Node& operator=(const Node&) = delete;
        // Frees lists the record owns (records of the service point into its
        // blocks and never call this).
        void freeLists();

        u8 mNumberOfAttribute = 0;
        u8 mNumberOfLink = 0;
        u16 mIndex = 0;
        u32* mpAttribute = nullptr;
        LinkRecord* mpLinks = nullptr;
        KzGeometry* mpGeometry = nullptr;  // owned
        u32 mNumberOfExpData = 0;
        u32* mpExpData = nullptr;
        KzVector3 mPos{0.0f, 0.0f, 0.0f, 0.0f};
        KzVector3 mDirection{0.0f, 0.0f, 0.0f, 0.0f};
        f32 mFactor = 0.0f;
    };

    ~cAISvPathFinding() override;
    void createProperty(KzPropertyList* list) override;

    // The next link of a node record: true with its target and cost while
    // the iterator is below the link count.
    virtual bool getLink(KzObject* nodeRecord, u8* iterator, u32* target, f32* cost, u32* extra);
    virtual bool getLinkEx(KzObject* nodeRecord, u8* iterator, u32* target, f32* cost, u32* extra, u32 which);
    virtual cAIGraph::Node* findNode(const KzVector3& point, u32 flag, f32 below, f32 above, u32 value, u32 index,
                                     u32 mode, u32 mask);
    virtual void collectNodes(KzArray* array, const KzAABB& box);
    virtual bool isNodeInOBB(const cAIGraph::Node* node, const KzOBB& obb);
    virtual bool isNodeInAABB(const cAIGraph::Node* node, const KzAABB& aabb);
    virtual bool isNodeInCapsule(const cAIGraph::Node* node, const KzCapsule& capsule);
    virtual bool isNodeInSphere(const cAIGraph::Node* node, const KzSphere& sphere);

    cAIGraph::Node* findNodeDefault(const KzVector3& point);
    cAIGraph::Node* findNodeInRange(const KzVector3& point, f32 below, f32 above, u32 flag);
    // Drops matrix i; nothing when there is none.
    void removeTransform(u32 index);
    // n identity matrices (the old ones dropped).
    bool setTransformCount(u16 count);
    u16 getTransformCount() const { return mTransformCount; }
    // Appends an identity matrix; its index, or -1 without room.
    s32 addTransform();
    void setTransform(u32 index, const KzMatrix& m) {
        if (mpTransforms && index < mTransformCount) mpTransforms[index] = m;
    }
    const KzMatrix* getTransform(u32 index) const {
        return mpTransforms && index < mTransformCount ? &mpTransforms[index] : nullptr;
    }

    cAIGraph* getGraph() const { return mpGraph; }
    cAIQuadTree* getTree() const { return mpTree; }
    u32 getNodeCount() const { return mNodeCount; }
    Node* getNodeRecord(u32 index) const { return mpNodes && index < mNodeCount ? &mpNodes[index] : nullptr; }

    u8 mUseTransform = 0;
    u16 mCurrentTransform = 0;
    u32 mExclusionIndex = 0;
    u32 mExclusionMask = 0;
    f32 mSearchHeightAbove = 0.0f;
    f32 mSearchHeightBelow = 0.0f;

protected:
    // Registers "DynamicPathFinding" with the AI system when it has none.
    cAISvPathFinding();
    // The position a shape test looks at: the graph node's record's, or zero.
    static KzVector3 positionOf(const cAIGraph::Node* node);
    // Point tests of the shape queries (bounds inclusive).
    static bool pointInOBB(const KzVector3& p, const KzOBB& obb);
    static bool pointInAABB(const KzVector3& p, const KzAABB& aabb);
    static bool pointInCapsule(const KzVector3& p, const KzCapsule& capsule);
    static bool pointInSphere(const KzVector3& p, const KzSphere& sphere);
    void releaseNetwork();

    Node* mpNodes = nullptr;
    u32 mNodeCount = 0;
    LinkRecord* mpLinkRecords = nullptr;
    u32* mpNodeAttributes = nullptr;
    u32* mpLinkAttributes = nullptr;
    cAIGraph* mpGraph = nullptr;
    cAIQuadTree* mpTree = nullptr;
    u32* mpExpansion = nullptr;
    u16 mTransformCount = 0;
    KzMatrix* mpTransforms = nullptr;
};

class cAISvWayPathFinding : public cAISvPathFinding {
    KZ_DTI_DECLARE(cAISvWayPathFinding)
public:
    cAISvWayPathFinding();
    ~cAISvWayPathFinding() override;

    // Builds the network from the resource (null changes nothing); the
    // service keeps no reference to it. A source resource (mAttr 0x08) is
    // read through its native resource (sResource::loadDerived); without
    // one nothing changes.
    void setWayPoint(rAIWayPoint* resource);
    void releaseWayPoint();
    bool isReady() const { return mReady != 0; }

    cAIGraph::Node* findNode(const KzVector3& point, u32 flag, f32 below, f32 above, u32 value, u32 index, u32 mode,
                             u32 mask) override;
    void collectNodes(KzArray* array, const KzAABB& box) override;
    bool isNodeInOBB(const cAIGraph::Node* node, const KzOBB& obb) override;
    bool isNodeInAABB(const cAIGraph::Node* node, const KzAABB& aabb) override;
    bool isNodeInCapsule(const cAIGraph::Node* node, const KzCapsule& capsule) override;
    bool isNodeInSphere(const cAIGraph::Node* node, const KzSphere& sphere) override;

    f32 mSearchRadius = 200.0f;
    u32 mReserved = 6;

private:
    // The resource to read, with a reference held; null when there is none.
    static rAIWayPoint* takeSource(rAIWayPoint* resource);
    bool linkOf(KzObject* record, u8* count, u32* target, f32* cost, u32* data);
    u8 mReady = 0;
};
