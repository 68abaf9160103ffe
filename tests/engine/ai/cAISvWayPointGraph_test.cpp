#include "engine/ai/cAISvWayPointGraph.h"

#include <cmath>

#include <gtest/gtest.h>

#include "engine/ai/cAIWayGraphTrace.h"
#include "engine/core/KzArray.h"
#include "engine/geometry/KzGeomShapes.h"

namespace {

// Three high nodes 100 apart on x, linked both ways; the links between the
// first two lead into group 0 (low nodes 0 and 1), those between the last
// two into group 1 (low nodes 2 and 3).
cAISvWayPointGraph::Desc wayGraphDesc() {
    cAISvWayPointGraph::Desc d;
    d.high = {{0, 0, 0}, {100, 0, 0}, {200, 0, 0}};
    d.highLinks = {{0, 1, 1, 0, 5, 5}, {1, 0, 1, 0, 5, 5}, {1, 2, 1, 1, 5, 5}, {2, 1, 1, 1, 5, 5}};
    d.low = {{30, 0, 0}, {70, 0, 0}, {130, 0, 0}, {170, 0, 0}};
    d.lowLinkIndex = {0, 0, 2, 2};
    d.lowLinks = {{0, 1, 1}, {1, 0, 1}, {2, 3, 1}, {3, 2, 1}};
    d.groupStart = {0, 2};
    d.depth = 3;
    return d;
}


TEST(AIWayPointGraphService, TwoLevelsAreFoundAndCollected) {
    cAISvWayPointGraph sv;
    ASSERT_TRUE(sv.build(wayGraphDesc()));
    cAIGraph* graph = sv.getGraph();
    EXPECT_EQ(sv.findNodeDefault({95, 0, 5}), graph->getNode(1));
    EXPECT_EQ(sv.findNode({65, 0, 0}, 0, 1e30f, 1e30f, 0, 0, 0, 0), graph->getArea(1));

    u32 first = 0;
    u32 end = 0;
    sv.getGroupRange(1, &first, &end);
    EXPECT_EQ(first, 2u);
    EXPECT_EQ(end, 4u);
    EXPECT_EQ(sv.getGroupArea(1, 2), nullptr);
    EXPECT_EQ(sv.getGroupArea(-1, 0), nullptr);

    const KzAABB all{{-10, 0, -10, 0}, {210, 0, 10, 0}};
    struct Case {
        u8 mode;
        u32 nodes;
        u32 areas;
    } cases[] = {{cAISvWayPointGraph::COLLECT_HIGH, 3, 0},
                 {cAISvWayPointGraph::COLLECT_LOW, 0, 4},  // each group once, though several nodes lead to it
                 {cAISvWayPointGraph::COLLECT_BOTH, 3, 4}};
    for (const Case& c : cases) {
        sv.mCollectMode = c.mode;
        KzArray found;
        sv.collectNodes(&found, all);
        u32 areas = 0;
        for (u32 i = 0; i < found.mLength; ++i) areas += found.mpArray[i]->isKindOf(cAIGraph::Area::DTI) ? 1 : 0;
        EXPECT_EQ(areas, c.areas) << int(c.mode);
        EXPECT_EQ(found.mLength - areas, c.nodes) << int(c.mode);
    }
}

TEST(AIWayPointGraphService, LowNodesFromAHighNode) {
    cAISvWayPointGraph sv;
    ASSERT_TRUE(sv.build(wayGraphDesc()));
    cAIGraph* graph = sv.getGraph();
    s32 group = -5;
    EXPECT_EQ(sv.findLowArea(graph->getNode(1), {140, 0, 0}, &group), graph->getArea(2));
    EXPECT_EQ(group, 1);
    // A low node whose area holds the point wins over a nearer one.
    ASSERT_TRUE(sv.setNodeGeometry(false, 1, new KzGeomSphere(KzSphere{{70, 0, 0, 60}})));
    EXPECT_EQ(sv.findLowArea(graph->getNode(1), {120, 0, 0}, &group), graph->getArea(1));
    EXPECT_EQ(group, 0);
    EXPECT_EQ(sv.findLowArea(nullptr, {0, 0, 0}, &group), nullptr);

    const cAISvPathFinding::LinkRecord* link = sv.getLowNodeLink(sv.getLowNode(2));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->mTarget, 2u);
    EXPECT_EQ(link->mGroup, 1);
    EXPECT_EQ(sv.getLowNodeLink(sv.getNodeRecord(0)), nullptr);
    // The low nodes link among themselves for the short searches.
    EXPECT_EQ(graph->getArea(2)->mpFirstLink->mpTarget, graph->getArea(3));

    // A link to a node that is not there refuses the whole build.
    cAISvWayPointGraph::Desc bad = wayGraphDesc();
    bad.highLinks.push_back({0, 7, 1, 0, 0, 0});
    EXPECT_FALSE(sv.build(bad));
    EXPECT_FALSE(sv.isReady());
    EXPECT_EQ(sv.findNodeDefault({0, 0, 0}), nullptr);
}

TEST(AIWayGraphTrace, HighSearchThenLowNodesThroughEachGroup) {
    cAISvWayPointGraph sv;
    ASSERT_TRUE(sv.build(wayGraphDesc()));
    cAIWayGraphTrace trace;
    trace.mpService = &sv;
    ASSERT_TRUE(trace.setStartEnd({10, 0, 0}, {190, 0, 0}, 0));
    EXPECT_EQ(trace.mpStartEntry, sv.getGraph()->getArea(0));
    EXPECT_EQ(trace.mpEndEntry, sv.getGraph()->getArea(3));
    KzVector3 target;
    ASSERT_EQ(trace.trace(&target, {10, 0, 0}, 1.0f, false), cAIPathTrace::TRACE_HEADING);
    // The four low nodes through both groups, then the end.
    const f32 xs[] = {30, 70, 130, 170, 190};
    ASSERT_EQ(trace.getTracePointCount(), 5u);
    for (u32 i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(trace.getTracePoint(i)->mPos.x, xs[i]) << i;
    EXPECT_EQ(trace.getTracePathNode(1), sv.getLowNode(1));
    EXPECT_FLOAT_EQ(target.x, 30.0f);
    EXPECT_EQ(trace.trace(&target, {190, 0, 0}, 200.0f, true), cAIPathTrace::TRACE_ARRIVED);

    // Spread within the passage: every point but the last low node's moves
    // by at most the width less the unit's.
    trace.mEnableLinkSizeCheck = 1;
    trace.mEnableOffset = 1;
    trace.mUnitWidth = 1.0f;
    ASSERT_TRUE(trace.setStartEnd({10, 0, 0}, {190, 0, 0}, 0));
    ASSERT_EQ(trace.trace(&target, {10, 0, 0}, 1.0f, false), cAIPathTrace::TRACE_HEADING);
    ASSERT_EQ(trace.getTracePointCount(), 5u);
    for (u32 i = 0; i < 3; ++i) {
        const KzVector3 p = trace.getTracePoint(i)->mPos;
        EXPECT_LE(std::fabs(p.x - xs[i]), 4.0f) << i;
        EXPECT_LE(std::fabs(p.z), 4.0f) << i;
        EXPECT_EQ(p.y, 0.0f);
    }
    EXPECT_FLOAT_EQ(trace.getTracePoint(3)->mPos.x, 170.0f);
    EXPECT_FLOAT_EQ(trace.getTracePoint(3)->mPos.z, 0.0f);
}

}  // namespace
