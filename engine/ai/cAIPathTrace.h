#pragma once
// cAIPathTrace: finds a path for one moving unit between two nodes of a
// path-finding service's graph and then leads the unit along it. The search
// and the making of trace points run as the task's jobs; afterwards the
// owner calls trace every frame with the unit's position and gets the point
// to head for. The base holds what the trace kinds share: start and end,
// the point list and its curve smoothing, the replan checks, the dynamic
// detour's bookkeeping and the A* callbacks; only its kinds are created.
//
//   trace.mpService = wayService;
//   trace.setStartEndNodes(from, to);
//   switch (trace.trace(&target, unitPos, 1.0f, false)) { case cAIPathTrace::TRACE_HEADING: ... }
#include <functional>

#include "engine/ai/cAIAStar.h"
#include "engine/core/KzArray.h"
#include "engine/core/KzMatrix.h"
#include "engine/geometry/KzAABB.h"

class KzGeometry;
class cAISvPathFinding;

class cAIPathTrace : public cAIAStar {
    KZ_DTI_DECLARE(cAIPathTrace)
public:
    // Answers of trace.
    enum : s32 { TRACE_NOT_READY = 0, TRACE_REPLAN = 1, TRACE_SEARCHING = 2, TRACE_HEADING = 3, TRACE_ARRIVED = 4 };
    // mSearchStatus values beside the search codes of cAIAStar.
    enum : s32 {
        SEARCH_START = 1,
        SEARCH_FOUND = 2,
        SEARCH_START_CORRIDOR = 4,
        SEARCH_RUNNING = 8,
        SEARCH_SAME_NODE = 0x50,
        SEARCH_NO_NODE = 0x90,
        SEARCH_BEGIN_FAILED = 0x110,
        SEARCH_AREA_FAILED = 0x210,
    };
    enum : u8 { REPLAN_CLOSED_LINK = 1u << 0, REPLAN_TIMEOUT = 1u << 1 };

    class TracePoint : public KzObject {
        KZ_DTI_DECLARE(TracePoint)
    public:
        const KzGeometry* mpArea = nullptr;  // the way point's area, when it has one
        u32 mParam = 0;
        KzVector3 mPos{0.0f, 0.0f, 0.0f, 0.0f};
    };

    // A user callback: an object and a function.
    using NodeCostFunction = void (*)(KzObject* object, KzObject* node, f32* cost);
    using NodeEnterFunction = bool (*)(KzObject* object, KzObject* node, KzObject* from);
    struct NodeCostCallback {
        KzObject* mpObject = nullptr;
        NodeCostFunction mFunction = nullptr;
    };
    struct NodeEnterCallback {
        KzObject* mpObject = nullptr;
        NodeEnterFunction mFunction = nullptr;
    };

    cAIPathTrace();
    ~cAIPathTrace() override;
    cAIPathTrace(const cAIPathTrace&) = delete;
    cAIPathTrace& operator=(const cAIPathTrace&) = delete;

    void createProperty(KzPropertyList* list) override;

    virtual bool setStartEnd(const KzVector3& start, const KzVector3& end, u32 option);
    virtual s32 trace(KzVector3* outTarget, const KzVector3& position, f32 radius, bool advanceSeveral);
    // The service node (a path entry's user object) of a trace-point index.
    virtual KzObject* getTracePathNode(u32 index);
    // Point index's position (the last point's past the end; the zero vector
    // for an empty list) in world space.
    virtual KzVector3* getTracePointPosition(KzVector3* out, u32 index);
    virtual void reset(bool clearNodes);
    virtual void onCurveSegment(u32 from, u32 to, u32 firstNew, KzArray* newPoints);
    virtual bool skipPointsInBox(KzVector3* position, u32* index, const KzAABB& box);
    virtual bool projectToGround(const KzVector3& position, KzVector3* out);
    virtual bool isOnGraph(const KzVector3& position);
    virtual void adjustCost(KzObject* node, f32* cost);
    virtual bool canEnter(KzObject* node, KzObject* from);
    virtual f32 estimateCost(KzObject* nodeA, KzObject* nodeB);
    virtual bool checkAreaPair(KzObject* nodeA, KzObject* nodeB, bool* aInside, bool* bInside, KzObject* area);
    virtual void markCorridor(u8* marks, const PathEntry* entries, u32 count);
    virtual bool acceptLink(KzObject* node, u32 linkIndex);

    // Graph nodes of the service; two nulls clear the trace.
    void setStartEndNodes(cAIGraph::Node* startNode, cAIGraph::Node* endNode);
    bool shouldReplan(cAISvPathFinding* service);
    void setService(cAISvPathFinding* service, s32 transformIndex) {
        mpService = service;
        if (transformIndex >= 0) mTransformIndex = transformIndex;
    }
    // Cubic smoothing of the point list (nothing below three points).
    void buildCurve();
    // The point of the segment from point `from` to point `to` nearest to `point`.
    KzVector3 projectOntoSegment(u32 from, u32 to, const KzVector3& point) const;
    // True when A holds a disabled link to B.
    static bool hasClosedLink(const cAIGraph::Node* a, const cAIGraph::Node* b);
    // The service's first transform (identity without one), or transform i.
    KzMatrix getTransform() const;
    KzMatrix getTransform(u32 index) const;

    u32 getTracePointCount() const { return mTracePointList.mLength; }
    TracePoint* getTracePoint(u32 index) const {
        return index < mTracePointList.mLength ? static_cast<TracePoint*>(mTracePointList.mpArray[index]) : nullptr;
    }

    // A point through a whole matrix with its divide (a w of 0 gives zero).
    static KzVector3 transformCoord(const KzMatrix& m, const KzVector3& p);

    u32 mCurrentIndex = 0;
    KzArray mTracePointList;
    s32 mSearchStatus = SEARCH_START;
    cAIGraph::Node* mpStartNode = nullptr;
    cAIGraph::Node* mpEndNode = nullptr;
    KzVector3 mStartPos{0.0f, 0.0f, 0.0f, 0.0f};
    KzVector3 mEndPos{0.0f, 0.0f, 0.0f, 0.0f};
    f32 mTotalLength = 0.0f;
    cAISvPathFinding* mpService = nullptr;
    s32 mTransformIndex = 0;
    NodeCostCallback mNodeCostCallback;
    NodeEnterCallback mNodeEnterCallback;
    u8 mEnableOffset = 0;
    u8 mEnableLinkSizeCheck = 0;
    f32 mUnitWidth = 0.0f;
    f32 mUnitHeight = 0.0f;
    f32 mOffsetWidth = 0.0f;
    s16 mTargetNodeIndex = 0;
    s16 mPrevNodeIndex = 0;
    u8 mKeepProgress = 1;
    u8 mStopAfterSearch = 0;
    bool mDynamicPathEnable = false;
    u8 mDetourActive = 0;
    u8 mDynamicRecheck = 0;
    u8 mDynamicCheckPending = 1;
    u32 mDetourIndex = 0;
    KzArray mDetourPointList;
    u32 mDetourWord = 0;
    u8* mpDetourWork = nullptr;
    s32 mDynamicGroupIndex = -1;
    f32 mProbeHeight = 0.0f;
    bool mEnableCurve = false;
    bool mEnableAxisY = true;
    f32 mWeight = 0.0f;
    u32 mNumberOfCurvePoint = 0;
    f32 mSlope = 60.0f;
    u8 mEnableReplanCheck = 0;
    u8 mReplanFlags = 0;
    f32 mReplanTimer = 0.0f;
    f32 mReplanTimeout = 3.4028235e38f;

protected:
    // mpService, else the first registered service of the class.
    cAISvPathFinding* takeService(const KzDTI* serviceClass) const;
    // A new point of a curve over the segment that starts at `from` (plain
    // points here; kinds whose points carry more copy it from there).
    virtual TracePoint* newCurvePoint(const TracePoint* from);
    // Saves the progress through the path (start of setStartEnd and setStartEndNodes).
    void saveProgress();
    // The path the progress rule reads: the found A* path unless a kind keeps its own.
    virtual u32 progressCount() const;
    virtual KzObject* progressNode(u32 index) const;
    // The first step of every kind's trace: restarts the task when a search
    // is due. False when a node is missing.
    bool restartIfDue();
    // The A* search job over the service of that class.
    void runSearchJob(const KzDTI* serviceClass);
    // The same job where the caller gives the search's slot count (false:
    // no service, the trace ends).
    void runSearchJob(const std::function<bool(u32* slots)>& slotCount);
    // Destroys the points and empties the list.
    static void destroyPoints(KzArray* list);
    static f32 nodeDistance(const KzObject* a, const KzObject* b);
    // Whether the object is a service node record (or of a class right below it).
    static bool isServiceNode(const KzObject* node);
    // The graph index of a service node record; -1 for none.
    static s32 graphIndexOf(const KzObject* node);

private:
    void applyProgress();
    const KzObject* mpEstimateGoal = nullptr;
    bool mEstimateGoalIsNode = false;
};
