#pragma once
// cAIAStar: A* over its graph, one node expansion per step. It finds the
// cheapest chain of enabled links between two nodes (or between the areas
// that hold them); the owner plugs in cost adjustment, node and link
// filters, the heuristic, the area classifier and a restriction through
// callbacks. As a task, a search runs to its end at once or over frames.
//
//   search.setHeuristic(owner, cAIAStar::heuristic<cOwner, &cOwner::estimate>());
//   search.beginSearch(from, to, cAIAStar::INIT_OPEN, false);
//   while (search.step() == cAIAStar::CODE_STEPPED) {}
//   if (search.getSearchCode() == cAIAStar::CODE_FOUND) ...getPathNode(i, true)...
#include "engine/ai/cAIGraph.h"

class cAIAStar : public cAIGraph {
    KZ_DTI_DECLARE(cAIAStar)
public:
    // Search codes.
    enum : u32 { CODE_FOUND = 2, CODE_STEPPED = 8, CODE_NO_PATH = 16, CODE_STOPPED = 48, CODE_FAILED_BIT = 0x10 };
    // Initial state of the search slots.
    enum : u32 { INIT_OPEN = 1, INIT_CLOSED = 4 };
    // State bytes.
    enum : u8 { STATE_UNSEEN = 0, STATE_OPEN = 1, STATE_CLOSED = 2 };

    class PathEntry : public KzObject {
        KZ_DTI_DECLARE(PathEntry)
    public:
        u8 mFlag = 0;
        Node* mpNode = nullptr;
        const u32* mpLinkUserData = nullptr;  // null for the node the search started at
    };

    struct WorkRecord {
        WorkRecord* mpParent;
        const u32* mpLinkUserData;
        Node* mpNode;
        f32 mG;
        f32 mH;
        u32 mKey;
    };

    // The open list: descending keys, so the lowest key is last; among equal
    // keys the record inserted first lies nearest the end.
    class OpenList {
    public:
        OpenList() = default;
        ~OpenList() { releaseStorage(); }
        OpenList(const OpenList&) = delete;
        OpenList& operator=(const OpenList&) = delete;

        bool reserve(u32 capacity);
        // False when the list is full.
        bool insertSorted(WorkRecord* record);
        void removeAt(u32 index);
        void clear() { mCount = 0; }
        void releaseStorage();
        u32 getCount() const { return mCount; }
        u32 getCapacity() const { return mCapacity; }
        WorkRecord* get(u32 index) const { return index < mCount ? mppItems[index] : nullptr; }

    private:
        WorkRecord** mppItems = nullptr;
        u32 mCount = 0;
        u32 mCapacity = 0;
    };

    using CostFunction = void (*)(KzObject* object, KzObject* target, f32* cost);
    using NodeFilter = bool (*)(KzObject* object, KzObject* target, KzObject* current);
    using Heuristic = f32 (*)(KzObject* object, KzObject* goal, KzObject* target);
    using LinkFilter = bool (*)(KzObject* object, KzObject* current, u32 linkPosition);
    using AreaClassifier = bool (*)(KzObject* object, KzObject* a, KzObject* b, u8* aInside, u8* bInside,
                                    KzObject* child);
    using Restriction = void (*)(KzObject* object, u8* states, const PathEntry* previous, u32 previousCount);

    template <class T, f32 (T::*Member)(KzObject*, KzObject*)>
    static Heuristic heuristic() {
        return [](KzObject* o, KzObject* goal, KzObject* target) { return (static_cast<T*>(o)->*Member)(goal, target); };
    }

    cAIAStar() = default;
    ~cAIAStar() override;

    void createProperty(KzPropertyList* list) override;
    // One job: the search job (steps until the search ends).
    void createJobs(cAITaskJobPrimList* list) override;

    // forward false: from B to the goal A (the path lists A first); forward
    // true: from A to B (B may be null). False without the nodes or memory.
    bool beginSearch(Node* a, Node* b, u32 initMode, bool forward);
    // A search between the areas picked for A (the goal) and B (the start).
    bool beginAreaSearch(Node* a, Node* b, Area* root);
    u32 step();

    void setCostFunction(KzObject* object, CostFunction f) {
        mpCostObject = object;
        mCost = f;
    }
    void setNodeFilter(KzObject* object, NodeFilter f) {
        mpNodeFilterObject = object;
        mNodeFilter = f;
    }
    void setHeuristic(KzObject* object, Heuristic f) {
        mpHeuristicObject = object;
        mHeuristic = f;
    }
    void setLinkFilter(KzObject* object, LinkFilter f) {
        mpLinkFilterObject = object;
        mLinkFilter = f;
    }
    void setAreaClassifier(KzObject* object, AreaClassifier f) {
        mpAreaObject = object;
        mAreaClassifier = f;
    }
    void setRestriction(KzObject* object, Restriction f) {
        mpRestrictionObject = object;
        mRestriction = f;
    }

    u32 getSearchCode() const { return mSearchCode; }
    f32 getPathCost() const { return mPathCost; }
    u32 getPathCount() const { return mPathCount; }
    const PathEntry* getPathEntries() const { return mpPath; }
    // Entry i's node, or its user object; null past the end.
    KzObject* getPathNode(u32 index, bool wantUserObject) const;
    const OpenList& getOpenList() const { return mOpen; }
    u8 getState(u32 slot) const { return mpStates && slot < mSlotCount ? mpStates[slot] : static_cast<u8>(STATE_UNSEEN); }

    // (g + h) x 100 cut toward zero, kept within 0 to 0xFFFFFFFF.
    static u32 makeKey(f32 g, f32 h);

    // The search's slot count: a graph node's slot is mIndexBase + its id,
    // an area's its id. 0 (the default) takes this graph's node count (area
    // count for an area search); a search over another graph (a path trace
    // over its service's graph) sets that graph's count instead of building
    // nodes of its own.
    void setSearchSlotCount(u32 count) { mSearchSlots = count; }

    f32 mSecurityCost = 200.0f;

protected:
    // Whether a step may follow a link of a node: its enabled flag here;
    // kinds that gate links another way replace it.
    virtual bool followLink(Node* node, Link* link, u32 position);
    // Frees the found path and the work records; the path cost becomes 0.
    void clearSearch();
    // A found path given by its owner (nodes in path order); false without
    // memory, the old path gone either way.
    bool setPath(Node* const* nodes, u32 count);

private:
    void searchJob();
    // Ends the search's use of the work buffers (kept for the next begin).
    void freeWork();
    void releaseWork();
    bool allocWork(u32 slots);
    void freePath();
    u32 slotOf(const Node* node) const;

    PathEntry* mpPath = nullptr;
    u32 mPathCount = 0;
    KzObject* mpCostObject = nullptr;
    CostFunction mCost = nullptr;
    KzObject* mpNodeFilterObject = nullptr;
    NodeFilter mNodeFilter = nullptr;
    KzObject* mpHeuristicObject = nullptr;
    Heuristic mHeuristic = nullptr;
    KzObject* mpLinkFilterObject = nullptr;
    LinkFilter mLinkFilter = nullptr;
    Area* mpAreaRoot = nullptr;
    KzObject* mpAreaObject = nullptr;
    AreaClassifier mAreaClassifier = nullptr;
    KzObject* mpRestrictionObject = nullptr;
    Restriction mRestriction = nullptr;
    Node* mpGoal = nullptr;
    bool mAreaSearch = false;
    WorkRecord* mpWork = nullptr;
    u8* mpStates = nullptr;
    u32 mSlotCount = 0;  // 0 while no search is under way
    u32 mWorkCapacity = 0;
    u16 mLastTaken = 0;
    f32 mPathCost = 0.0f;
    OpenList mOpen;
    u32 mSearchCode = 0;
    u32 mSearchSlots = 0;
    bool mStopped = false;
};
