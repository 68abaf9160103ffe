#pragma once
// cAIWayGraphTrace: leads a unit over the two-level graph of the way-point
// graph service. It searches the high-level nodes first, then short
// low-level searches from the start into the first group, through the
// group of each high-level link and from the last group to the end; the
// low-level nodes become the trace points, which may be spread by a random
// offset within each passage's width. Points are reached as in the
// way-point trace, without service transforms.
#include <vector>

#include "engine/ai/cAIPathTrace.h"

class cAISvWayPointGraph;

class cAIWayGraphTrace : public cAIPathTrace {
    KZ_DTI_DECLARE(cAIWayGraphTrace)
public:
    cAIWayGraphTrace();
    ~cAIWayGraphTrace() override;

    // Five jobs: high search, entry search, link stage, exit search, build.
    void createJobs(cAITaskJobPrimList* list) override;
    bool setStartEnd(const KzVector3& start, const KzVector3& end, u32 option) override;
    s32 trace(KzVector3* outTarget, const KzVector3& position, f32 radius, bool advanceSeveral) override;
    // Entry i of the high-level path (the low-level path once searched).
    KzObject* getTracePathNode(u32 index) override;
    void reset(bool clearNodes) override;
    bool projectToGround(const KzVector3& position, KzVector3* out) override;

    u32 getHighPathCount() const { return static_cast<u32>(mHighPathList.size()); }
    KzObject* getHighPathNode(u32 i) const { return i < mHighPathList.size() ? mHighPathList[i] : nullptr; }

    u8 mSnapStart = 1;
    u8 mSnapEnd = 1;
    u8 mUseAreaArrival = 0;
    u32 mLinkIndex = 0;
    cAIGraph::Node* mpStartEntry = nullptr;
    cAIGraph::Node* mpStartHigh = nullptr;
    cAIGraph::Node* mpExitEntry = nullptr;
    cAIGraph::Node* mpEnterEntry = nullptr;
    cAIGraph::Node* mpEndHigh = nullptr;
    cAIGraph::Node* mpEndEntry = nullptr;

protected:
    u32 progressCount() const override { return getHighPathCount(); }
    KzObject* progressNode(u32 index) const override { return getHighPathNode(index); }

private:
    cAISvWayPointGraph* graphService() const;
    // Starts a low-level search from a to b (the path lists a first).
    bool beginLow(cAIGraph::Node* a, cAIGraph::Node* b);
    void appendFoundPath();
    void highSearchJob();
    void entrySearchJob();
    void linkStageJob();
    void exitSearchJob();
    void buildJob();

    std::vector<KzObject*> mHighPathList;  // service nodes, not owned
    std::vector<KzObject*> mLowPathList;
};
