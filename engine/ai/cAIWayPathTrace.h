#pragma once
// cAIWayPathTrace: leads a unit along a path of way points of the way-point
// service. One trace point per way point of the path and one at the end
// position, optionally shifted sideways, smoothed, and with the first and
// last segment snapped to the unit's real start and end; a point counts as
// reached by distance or, when asked, by entering the way point's area.
//
//   cAIWayPathTrace trace;
//   trace.mpService = static_cast<cAISvPathFinding*>(ai->findServiceByName("WayPathFinding"));
//   trace.setStartEndNodes(service->findNodeDefault(from), service->findNodeDefault(to));
//   while (trace.trace(&target, unitPos, 1.0f, false) == cAIPathTrace::TRACE_HEADING) { ...walk to target... }
#include "engine/ai/cAIPathTrace.h"

class cAIWayPathTrace : public cAIPathTrace {
    KZ_DTI_DECLARE(cAIWayPathTrace)
public:
    cAIWayPathTrace();
    ~cAIWayPathTrace() override;

    // Two jobs: the search, then the building of the points.
    void createJobs(cAITaskJobPrimList* list) override;
    s32 trace(KzVector3* outTarget, const KzVector3& position, f32 radius, bool advanceSeveral) override;
    // With curves on, the index counts curve points and its remainder by
    // the curve point count picks the path entry.
    KzObject* getTracePathNode(u32 index) override;
    // The ground under (or, below y = 0, above) the position: a segment to
    // the mirror point through the collision system.
    bool projectToGround(const KzVector3& position, KzVector3* out) override;

    u8 mSnapStart = 1;
    u8 mSnapEnd = 1;
    u8 mUseAreaArrival = 0;

protected:
    // The point made for a path entry's way point (null: the end point,
    // which takes the last entry's).
    virtual TracePoint* newPathPoint(const KzObject* pathNode, const KzObject* lastNode);
    void buildStep();

private:
    void searchStep();
    // The unit position in the service's frame when it uses a transform.
    KzVector3 toServiceFrame(const cAISvPathFinding* service, const KzVector3& p) const;
    KzVector3 toWorld(const cAISvPathFinding* service, const KzVector3& p) const;
};
