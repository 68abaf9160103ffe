#pragma once
// cAINavPathTrace: leads a unit over a navigation mesh. It plans in up to
// four jobs: a straight-line test that skips the searches when the line
// from start to end stays on the mesh, a search over the mesh's areas, a
// search over the cells kept to the areas found, and the straightening of
// the cell path into points (pulled through the shared edges, optionally
// through their middle part). While the unit follows the points it can
// step around groups of watched obstacles of the dynamic path finding.
//
//   cAINavPathTrace trace;
//   trace.mpService = navService;
//   trace.setStartEnd(from, to, 1);
//   trace.trace(&target, unitPos, 0.5f, false);
#include "engine/ai/cAIPathTrace.h"

class cAISvNavPathFinding;

class cAINavPathTrace : public cAIPathTrace {
    KZ_DTI_DECLARE(cAINavPathTrace)
public:
    // A portal: the edge two consecutive path cells share.
    struct Portal {
        KzVector3 a;
        KzVector3 b;
    };

    cAINavPathTrace();
    ~cAINavPathTrace() override;

    void createProperty(KzPropertyList* list) override;
    // Four jobs: straight-line test, area search, cell search, build.
    void createJobs(cAITaskJobPrimList* list) override;
    bool setStartEnd(const KzVector3& start, const KzVector3& end, u32 option) override;
    s32 trace(KzVector3* outTarget, const KzVector3& position, f32 radius, bool advanceSeveral) override;
    KzObject* getTracePathNode(u32 index) override;
    // Gives each new curve point the path cell it lies over.
    void onCurveSegment(u32 from, u32 to, u32 firstNew, KzArray* newPoints) override;
    bool projectToGround(const KzVector3& position, KzVector3* out) override;
    bool isOnGraph(const KzVector3& position) override;
    void adjustCost(KzObject* node, f32* cost) override;
    bool canEnter(KzObject* node, KzObject* from) override;
    bool checkAreaPair(KzObject* nodeA, KzObject* nodeB, bool* aInside, bool* bInside, KzObject* area) override;
    void markCorridor(u8* marks, const PathEntry* entries, u32 count) override;

    // The points pulled through the portals of the found cell path from
    // `start`; the narrowed form passes through the middle part of each.
    void straightenPath(const KzVector3& start);
    void straightenPathNarrowed(const KzVector3& start);
    // Whether two segments stay apart in the plane that drops `axis` (0 x,
    // 1 y, 2 z); touching or crossing ones are not apart.
    static bool isSeparatedInPlane(const KzVector3& a0, const KzVector3& a1, const KzVector3& b0,
                                   const KzVector3& b1, u32 axis);

    // The dynamic detour.
    bool findDynamicGroup(const KzVector3& position);
    u32 buildDetour(u32 index, s32 group, const KzVector3& previous);

    f32 mHeight = 3.4028235e38f;
    NodeCostCallback mCellCostCallback;
    NodeEnterCallback mCellEnterCallback;
    u8 mSnapStartToCell = 0;
    u8 mSnapEndToCell = 0;
    bool mPreStraightExamination = false;
    u8 mWalkRevisitCheck = 0;
    bool mEnableWidthRev = false;
    f32 mWidthRev = 0.5f;

protected:
    // Hooks of the following: the replan test, a point's world position and
    // the step before a detour is built.
    virtual bool replanDue(cAISvPathFinding* service);
    virtual KzVector3 pointToWorld(const cAISvPathFinding* service, u32 index) const;
    virtual void beforeDetour();

private:
    cAISvNavPathFinding* navService() const;
    KzVector3 toServiceFrame(const cAISvPathFinding* service, const KzVector3& p) const;
    KzVector3 toWorld(const cAISvPathFinding* service, const KzVector3& p) const;
    void preStraightJob();
    void areaSearchJob();
    void cellSearchJob();
    void buildJob();
    void straighten(const KzVector3& start, bool narrowed);
    // The cell's range of an area record; false for another object.
    static bool areaRange(const KzObject* area, u32* first, u32* end);
};
