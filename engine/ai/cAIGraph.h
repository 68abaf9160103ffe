#pragma once
// cAIGraph: the search graph of the AI engine. Nodes stand for their
// owner's objects (way points, cells, parts) and carry singly linked lists
// of weighted, switchable links; areas are nodes of a coarser level, each
// with a list of child areas. The A* search derives from it.
//
//   graph.setNodeCount(n);
//   for (u32 i = 0; i < n; ++i) graph.setNode(points[i], i);
//   graph.allocLinkPool(linkCount);
//   graph.buildLinks(owner, cAIGraph::linkBuilder<cOwner, &cOwner::nextLink>());
#include "engine/ai/cAITask.h"
#include "engine/core/KzObject.h"

class cAIGraph : public cAITask {
    KZ_DTI_DECLARE(cAIGraph)
public:
    class Node;

    struct Link {
        Node* mpTarget = nullptr;
        f32 mCost = 0.0f;
        Link* mpNext = nullptr;
        u32 mUserData = 0;  // the owner's link data, handed back in found paths
        u8 mEnabled = 1;    // a link with 0 is never followed
        u16 mWord = 0;
    };

    class Node : public KzObject {
        KZ_DTI_DECLARE(Node)
    public:
        Node() = default;
        ~Node() override;
        Node(const Node&) = delete;
        Node& operator=(const Node&) = delete;
        void createProperty(KzPropertyList* list) override;

        // Appends at the end of the list.
        void addLink(Link* link);
        // Unlinks the link: the link before it, the new first link when it was
        // first, or null when it is not in the list.
        Link* removeLink(Link* link);
        // Frees the links this node allocated itself (not pool links).
        void freeLinks();

        cAIGraph* mpOwner = nullptr;
        KzObject* mpUserObject = nullptr;
        Link* mpFirstLink = nullptr;
        u16 mID = 0;
        u8 mNumberOfLink = 0;
        u8 mOwnsLinks = 0;
    };

    class Area : public Node {
        KZ_DTI_DECLARE(Area)
    public:
        ~Area() override;
        // Appends a child link to `child` (owned by the area).
        bool addChild(Area* child);

        Link* mpFirstChild = nullptr;
        u8 mOwnsChildren = 0;
    };

    // Called as a member of the source for each link of a node's user
    // object: true makes one link (count, target index, cost, user data).
    using LinkBuilder = bool (*)(KzObject* source, KzObject* userObject, u8* count, u32* target, f32* cost,
                                 u32* userData);
    template <class T, bool (T::*Member)(KzObject*, u8*, u32*, f32*, u32*)>
    static LinkBuilder linkBuilder() {
        return [](KzObject* source, KzObject* user, u8* count, u32* target, f32* cost, u32* data) {
            return (static_cast<T*>(source)->*Member)(user, count, target, cost, data);
        };
    }

    cAIGraph() = default;
    ~cAIGraph() override;
    cAIGraph(const cAIGraph&) = delete;
    cAIGraph& operator=(const cAIGraph&) = delete;

    // n default nodes (the old array destroyed). A failed allocation leaves
    // no array while the count is kept.
    void setNodeCount(u32 count);
    // Node i stands for `object` (the old object destroyed when owned).
    void setNode(KzObject* object, u32 index);
    // n pool links (enabled, the rest 0); 0 leaves no pool.
    void allocLinkPool(u32 count);
    // n default areas (ids 0 to n-1).
    void setAreaCount(u16 count);
    // Builds every node's links from the callback (see LinkBuilder). With a
    // pool, links come from it in order and never past its end; without
    // one, from the heap. A link that cannot be had ends that node's links.
    void buildLinks(KzObject* source, LinkBuilder builder);

    u32 getNodeCount() const { return mNodeCount; }
    Node* getNode(u32 index) const { return mpNodes && index < mNodeCount ? &mpNodes[index] : nullptr; }
    u16 getAreaCount() const { return mAreaCount; }
    Area* getArea(u32 index) const { return mpAreas && index < mAreaCount ? &mpAreas[index] : nullptr; }
    u32 getLinkPoolCount() const { return mLinkPoolCount; }
    u32 getLinkPoolUsed() const { return mLinkPoolUsed; }

    u8 mOwnsNodeObjects = 0;
    u8 mOwnsAreaObjects = 0;
    u16 mIndexBase = 0;  // added to a node's mID to give its search slot
    u32 mOwnerIndex = 0;

protected:
    static Link* allocLink();
    static void freeLink(Link* link);

private:
    friend class Node;
    friend class Area;
    void freeNodes();
    void freeAreas();

    Node* mpNodes = nullptr;
    u32 mNodeCount = 0;
    u32 mLinkPoolCount = 0;
    u32 mLinkPoolUsed = 0;
    Link* mpLinkPool = nullptr;
    u16 mAreaCount = 0;
    Area* mpAreas = nullptr;
};

// A fixed-depth tree; the quad tree below is its only kind.
class cAITreeBase : public cAITask {
    KZ_DTI_DECLARE(cAITreeBase)
public:
    class Node : public KzObject {
        KZ_DTI_DECLARE(Node)
    public:
        struct Entry {
            u32 tag;  // compared with a group count by the way-point graph search
            KzObject* object;
        };
        Node() = default;
        ~Node() override;
        Node(const Node&) = delete;
        Node& operator=(const Node&) = delete;
        // n empty entries (the old ones dropped); false without memory.
        bool setEntryCount(u32 count);

        u32 mEntryCount = 0;
        Entry* mpEntries = nullptr;
    };

    cAITreeBase() = default;
    ~cAITreeBase() override;
    cAITreeBase(const cAITreeBase&) = delete;
    cAITreeBase& operator=(const cAITreeBase&) = delete;

    u8 getDepth() const { return mDepth; }
    u32 getCellsPerSide() const { return mCellsPerSide; }
    u32 getNodeCount() const { return mNodeCount; }
    Node* getNodeAt(u32 index) const { return mpNodes && index < mNodeCount ? &mpNodes[index] : nullptr; }

protected:
    void allocNodes(u32 count);

    u8 mDepth = 0;
    u32 mCellsPerSide = 0;
    Node* mpNodes = nullptr;
    u32 mNodeCount = 0;
    u8 mMarker = 1;
};
