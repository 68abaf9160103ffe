#pragma once
// cAIFieldPathTrace: the way-point trace over the open field's stitched
// window. Its points remember the window slot and field they were made in,
// are placed by that slot's transform, may all be relative to a local
// origin, and the trace resets itself when the unit leaves the window, a
// field of the remaining path leaves it, or the window is emptied.
#include "engine/ai/cAIWayPathTrace.h"

class cAISvOpenField;

class cAIFieldPathTrace : public cAIWayPathTrace {
    KZ_DTI_DECLARE(cAIFieldPathTrace)
public:
    class FieldTracePoint : public TracePoint {
        KZ_DTI_DECLARE(FieldTracePoint)
    public:
        u8 mSlotIndex = 0;
        u16 mFieldId = 0;
    };

    cAIFieldPathTrace();
    ~cAIFieldPathTrace() override;

    // Two jobs: the search over the window, then the building of the points.
    void createJobs(cAITaskJobPrimList* list) override;
    bool setStartEnd(const KzVector3& start, const KzVector3& end, u32 option) override;
    s32 trace(KzVector3* outTarget, const KzVector3& position, f32 radius, bool advanceSeveral) override;
    KzVector3* getTracePointPosition(KzVector3* out, u32 index) override;

    u8 mUseLocalOrigin = 0;
    cAISvOpenField* mpFieldService = nullptr;
    KzVector3 mLocalOrigin{0.0f, 0.0f, 0.0f, 0.0f};
    u32 mFieldResetCount = 0;

protected:
    TracePoint* newPathPoint(const KzObject* pathNode, const KzObject* lastNode) override;
    TracePoint* newCurvePoint(const TracePoint* from) override;

private:
    cAISvOpenField* fieldService() const;
    void fieldSearchJob();
    void buildPoints();
    // A point's position in the world: its slot's transform, then the origin.
    KzVector3 worldOf(const FieldTracePoint& point) const;
};
