#pragma once
// cAISvPathManager: keeps moving parts of a stage (an elevator, a moving
// floor) connected to the path-finding graphs. Each part owns a small graph
// of its own nodes, follows its owner unit's world matrix and has
// connection points: at rest they are linked both ways to the nearest node
// of another part, moving they are unlinked. Part boxes sit in a linear
// tree. cAISvNavPathManager is the variant whose parts are navigation-mesh
// cells.
//
//   u32 id = manager->addServiceEntry(navService);   // the manager owns it
//   manager->addPart(desc);                          // nodes, links, connections, box, owner
#include <memory>
#include <vector>

#include "engine/ai/cAISvPathFinding.h"
#include "engine/collision/KzLinerTree.h"

class uCoord;

class cAISvPathManager : public cAIService {
    KZ_DTI_DECLARE(cAISvPathManager)
public:
    class ServiceInfo : public KzObject {
        KZ_DTI_DECLARE(ServiceInfo)
    public:
        ~ServiceInfo() override;
        cAISvPathFinding* mpPath = nullptr;  // owned
    };

    class PartsInfo : public KzObject {
        KZ_DTI_DECLARE(PartsInfo)
    public:
        struct Connection {
            u32 node = 0;             // the part node that is the connection point
            cAIGraph::Link links[2];  // part node -> other, other -> part node
            cAIGraph::Node* other = nullptr;
        };
        PartsInfo() = default;
        ~PartsInfo() override;
        void createProperty(KzPropertyList* list) override;

        u8 mKill = 0;
        u8 mMovement = 0;
        u8 mMove = 1;
        u8 mServiceID = 0;
        u16 mNumberOfNode = 0;
        u16 mNumberOfConnect = 0;
        u32 mMatrixID = 0;
        std::vector<std::unique_ptr<cAISvPathFinding::Node>> mNodes;
        std::vector<cAISvPathFinding::LinkRecord> mLinks;
        std::vector<Connection> mConnections;
        cAIGraph* mpGraph = nullptr;  // owned
        KzAABB mAABB{};
        uCoord* mpOwner = nullptr;
        KzVector3 mLastPos{0.0f, 0.0f, 0.0f, 0.0f};
        KzVector3 mLastAngle{0.0f, 0.0f, 0.0f, 0.0f};
        KzCollisionUtil::KzLinerTree::cRegistInfo mProxy;
        // Node entries: per node its attribute words and, per link, a gate
        // byte (0: the link is closed to searches over the parts).
        std::vector<std::vector<u32>> mAttributes;
        std::vector<std::vector<u8>> mGates;
        bool hasEntry(u32 node) const { return node < mNumberOfNode; }
        bool gateOpen(u32 node, u32 link) const {
            return node >= mGates.size() || link >= mGates[node].size() || mGates[node][link] != 0;
        }
        void setGate(u32 node, u32 link, bool open) {
            if (node < mGates.size() && link < mGates[node].size()) mGates[node][link] = open ? 1 : 0;
        }
    };

    // A part as added: nodes in the part's frame (direction and factor place
    // a connection point), links between them, the connection nodes, the
    // box relative to the owner, and the service-table entry it uses.
    struct PartDesc {
        struct Link {
            u32 from;
            u32 to;
            f32 cost;
        };
        u8 serviceId = 0;
        bool movement = true;
        std::vector<KzVector3> positions;
        std::vector<KzVector3> directions;
        std::vector<f32> factors;
        std::vector<Link> links;
        std::vector<u32> connections;
        std::vector<std::vector<u32>> attributes;  // per node, optional
        KzAABB box{};
        uCoord* owner = nullptr;
    };

    cAISvPathManager();
    ~cAISvPathManager() override;

    void move() override;

    // The service-table entry for a path-finding service (taken over);
    // its index, the parts' service id.
    u32 addServiceEntry(cAISvPathFinding* path);
    cAISvPathFinding* getServiceEntry(u32 id) const {
        return id < mServices.size() ? mServices[id]->mpPath : nullptr;
    }
    // Adds a part: its graph takes the next free search base, its matrix a
    // slot of its service's transform table, its box a place in the tree.
    // Null for an unknown service, a link or connection past the nodes, or
    // no owner.
    PartsInfo* addPart(const PartDesc& desc);
    u32 getPartCount() const { return static_cast<u32>(mParts.size()); }
    PartsInfo* getPart(u32 i) const { return i < mParts.size() ? mParts[i] : nullptr; }
    u16 getNextBase() const { return mNextBase; }
    // The tree's space (it starts over a 200,000-unit cube at level 6).
    void setTreeBounds(const KzAABB& bounds, u32 level);

    // The nearest part node to a position (flag: query mode 3, else 1).
    cAIGraph::Node* findNearestNode(const KzVector3& position, bool flag);
    // The position of a part node in the part's own frame (zero here).
    virtual KzVector3 getNodePosition(const cAIGraph::Node* node) const;
    virtual bool isNodeInOBB(const cAIGraph::Node* node, const KzOBB& obb, cAISvPathFinding* service) const;
    virtual bool isNodeInAABB(const cAIGraph::Node* node, const KzAABB& aabb, cAISvPathFinding* service) const;
    virtual bool isNodeInCapsule(const cAIGraph::Node* node, const KzCapsule& capsule, cAISvPathFinding* service) const;
    virtual bool isNodeInSphere(const cAIGraph::Node* node, const KzSphere& sphere, cAISvPathFinding* service) const;

    u8 mKillWithOwner = 0;
    u8 mRebuildMode = 0;
    u8 mRebuildPending = 0;
    bool mOwnsParts = true;

protected:
    // A part node's connection point in the world.
    KzVector3 connectionPoint(const PartsInfo& part, u32 node) const;

private:
    struct QueryHits;
    void killAndRemove();
    void updatePlacements(bool query);
    void updateConnections(PartsInfo& part);
    void link(PartsInfo& part);
    static void unlink(PartsInfo::Connection& connection, cAIGraph* graph);
    void unlinkAll(PartsInfo& part);
    KzAABB worldBox(const PartsInfo& part) const;
    void collect(const KzAABB& box, u32 mode, std::vector<cAIGraph::Node*>* nodes, std::vector<PartsInfo*>* parts);

    u16 mNextBase = 0;
    std::vector<std::unique_ptr<ServiceInfo>> mServices;
    std::vector<PartsInfo*> mParts;
    KzCollisionUtil::KzLinerTree mTree;
};

// Path manager whose part nodes stand for navigation-mesh cells: a node's
// position is held by its user object, shape tests use the cell triangle.
class cAISvNavPathManager : public cAISvPathManager {
    KZ_DTI_DECLARE(cAISvNavPathManager)
public:
    KzVector3 getNodePosition(const cAIGraph::Node* node) const override;
    bool isNodeInOBB(const cAIGraph::Node* node, const KzOBB& obb, cAISvPathFinding* service) const override;
    bool isNodeInAABB(const cAIGraph::Node* node, const KzAABB& aabb, cAISvPathFinding* service) const override;
    bool isNodeInCapsule(const cAIGraph::Node* node, const KzCapsule& capsule,
                         cAISvPathFinding* service) const override;
    bool isNodeInSphere(const cAIGraph::Node* node, const KzSphere& sphere, cAISvPathFinding* service) const override;
};
