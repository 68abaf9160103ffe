#pragma once
// cAINavMultiPathTrace: a navigation trace across several mesh parts that a
// path manager joins into one graph; parts may move. The search honours
// each part's link gates, the path is straightened part by part in each
// part's own frame, and every point remembers its part, so that it is
// placed with the part's current transform whenever it is read.
//
//   trace.mpPathManager = manager;
//   trace.setStartEnd(from, to, 1);
//   trace.trace(&target, unitPos, 0.5f, false);
#include "engine/ai/cAINavPathTrace.h"
#include "engine/ai/cAISvPathFinding.h"

class cAISvPathManager;

class cAINavMultiPathTrace : public cAINavPathTrace {
    KZ_DTI_DECLARE(cAINavMultiPathTrace)
public:
    class MultiTracePoint : public TracePoint {
        KZ_DTI_DECLARE(MultiTracePoint)
    public:
        u16 mPartIndex = 0;  // readers take the low 8 bits
    };

    cAINavMultiPathTrace();
    ~cAINavMultiPathTrace() override;

    // Two jobs: the search over the parts, then the building of the points.
    void createJobs(cAITaskJobPrimList* list) override;
    bool setStartEnd(const KzVector3& start, const KzVector3& end, u32 option) override;
    KzVector3* getTracePointPosition(KzVector3* out, u32 index) override;
    void adjustCost(KzObject* node, f32* cost) override;
    bool canEnter(KzObject* node, KzObject* from) override;

    cAISvPathManager* mpPathManager = nullptr;

protected:
    bool followLink(Node* node, Link* link, u32 position) override;
    bool replanDue(cAISvPathFinding* service) override;
    KzVector3 pointToWorld(const cAISvPathFinding* service, u32 index) const override;
    void beforeDetour() override;

private:
    cAISvPathManager* manager() const;
    // The part a graph node belongs to (its graph's tag word), or -1.
    s32 partOf(const cAIGraph::Node* node) const;
    // The part whose node record this is, with the record's node index.
    s32 partOfRecord(const KzObject* record) const;
    KzMatrix partMatrix(s32 part) const;
    static KzVector3 intoPart(const KzMatrix& m, const KzVector3& p);
    bool compose(cAISvPathFinding::Node& into, const KzObject* record);
    void partSearchJob();
    void buildJob();
    void straightenRun(u32 first, u32 end);
    bool addPoint(const KzVector3& p, s32 part);

    cAISvPathFinding::Node mComposed[2];
};
