#include "engine/ai/cAINavPathTrace.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

#include "engine/ai/cAISvNavPathFinding.h"
#include "engine/core/KzArray.h"
#include "engine/geometry/KzSphere.h"

namespace {

// A corridor of five 10 by 10 squares along x, each cut into two triangles
// by its diagonal: ten cells, cell 2k below the diagonal of square k and
// 2k + 1 above it. Vertex x + 6z stands at (10x, 0, 10z).
struct NavCorridor {
    std::vector<KzVector3> vertices;
    std::vector<u16> corners;
    NavCorridor() {
        for (u32 z = 0; z < 2; ++z) {
            for (u32 x = 0; x < 6; ++x) vertices.push_back({10.0f * static_cast<f32>(x), 0.0f, 10.0f * z, 0.0f});
        }
        for (u16 x = 0; x < 5; ++x) {
            const u16 a = x;
            const u16 b = static_cast<u16>(x + 1);
            const u16 c = static_cast<u16>(x + 7);
            const u16 d = static_cast<u16>(x + 6);
            corners.insert(corners.end(), {a, b, c, a, c, d});
        }
    }
    bool fill(cAISvNavPathFinding& sv, u8 depth = 3) {
        return sv.setVertices(vertices.data(), static_cast<u32>(vertices.size())) &&
               sv.buildMesh(corners.data(), static_cast<u32>(corners.size() / 3), depth);
    }
};

int navCellAt(cAISvNavPathFinding& sv, const KzVector3& p, u32 flag = 0, f32 above = 70.0f) {
    cAIGraph::Node* node = sv.findNode(p, flag, FLT_MAX, above, 0, 0, 0, 0);
    return node ? static_cast<int>(node->mID) : -1;
}

TEST(AINavService, CellsAreFoundByAVerticalRayThenTheNearestEdge) {
    NavCorridor mesh;
    // A bridge cell over square 1, 50 units up, and one 80 units up over square 3.
    mesh.vertices.push_back({10, 50, 0, 0});
    mesh.vertices.push_back({20, 50, 0, 0});
    mesh.vertices.push_back({20, 50, 10, 0});
    mesh.vertices.push_back({30, 80, 0, 0});
    mesh.vertices.push_back({40, 80, 0, 0});
    mesh.vertices.push_back({40, 80, 10, 0});
    mesh.corners.insert(mesh.corners.end(), {12, 13, 14, 15, 16, 17});
    cAISvNavPathFinding sv;
    ASSERT_TRUE(mesh.fill(sv));
    ASSERT_EQ(sv.getCellCount(), 12u);
    // Shared edges link both ways, and each link knows its edge.
    const cAISvPathFinding::Node* first = sv.getNodeRecord(0);
    ASSERT_EQ(first->mNumberOfLink, 2u);
    EXPECT_EQ(first->mpLinks[0].mTarget, 1u);
    EXPECT_EQ(sv.getCell(0)->mpEdge[0], 2u);  // corner 2 back to corner 0
    EXPECT_EQ(first->mpLinks[1].mTarget, 3u);
    EXPECT_EQ(sv.getCell(0)->mpEdge[1], 1u);
    EXPECT_EQ(sv.getNodeRecord(1)->mNumberOfLink, 1u);

    struct Case {
        const char* what;
        KzVector3 p;
        u32 flag;
        int cell;
    } cases[] = {
        {"below the diagonal", {5, 0, 2}, 0, 0},
        {"above the diagonal", {5, 0, 8}, 0, 1},
        {"under a bridge 50 up", {15, 0, 2}, 0, 10},
        {"under a bridge 80 up", {35, 0, 2}, 0, 6},
        {"beside the mesh, no fallback", {60, 0, 5}, 0, -1},
        {"beside the mesh, nearest edge", {60, 0, 5}, 1, 8},
    };
    for (const Case& c : cases) EXPECT_EQ(navCellAt(sv, c.p, c.flag), c.cell) << c.what;
    // Edges wholly above the point are not walked to; with none left the
    // rings end at the grid's size (an even count of cells a side).
    sv.mEdgeHeightAllowance = -1.0f;
    EXPECT_EQ(navCellAt(sv, {25, -100, 5}, 1), -1);
    sv.mEdgeHeightAllowance = 0.0f;
    EXPECT_NE(navCellAt(sv, {25, -100, 5}, 1), -1);

    EXPECT_EQ(sv.getVertex(99).lengthSq(), 0.0f);
    KzArray cells;
    sv.collectNodes(&cells, KzAABB{{0, 0, 0, 0}, {9, 0, 9, 0}});
    EXPECT_GE(cells.mLength, 2u);
    for (u32 i = 0; i < cells.mLength; ++i) {
        for (u32 j = i + 1; j < cells.mLength; ++j) EXPECT_NE(cells.mpArray[i], cells.mpArray[j]);
    }
    EXPECT_TRUE(sv.isNodeInSphere(sv.getGraph()->getNode(0), KzSphere{{9, 0, 1, 1}}));
    EXPECT_FALSE(sv.isNodeInSphere(sv.getGraph()->getNode(0), KzSphere{{1, 0, 9, 1}}));
    // A corner past the vertices is refused.
    const u16 bad[] = {0, 1, 40};
    EXPECT_FALSE(sv.buildMesh(bad, 1, 0));
}

class AINavTraceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mesh.fill(sv));
        trace.mpService = &sv;
    }
    KzVector3 point(u32 i) const { return trace.getTracePoint(i)->mPos; }
    bool plan(const KzVector3& from, const KzVector3& to) {
        if (!trace.setStartEnd(from, to, 1)) return false;
        KzVector3 target;
        return trace.trace(&target, from, 0.01f, false) == cAIPathTrace::TRACE_HEADING;
    }
    NavCorridor mesh;
    cAISvNavPathFinding sv;
    cAINavPathTrace trace;
};

TEST_F(AINavTraceTest, AStraightCorridorGivesOnePointPerPortalOnTheLine) {
    ASSERT_TRUE(plan({1, 0, 5}, {49, 0, 5}));
    EXPECT_EQ(trace.getPathCount(), 10u);
    // Start, nine shared edges, end.
    ASSERT_EQ(trace.getTracePointCount(), 11u);
    for (u32 i = 0; i < 11; ++i) EXPECT_NEAR(point(i).z, 5.0f, 1e-4f) << i;
    EXPECT_FLOAT_EQ(point(0).x, 1.0f);
    EXPECT_FLOAT_EQ(point(10).x, 49.0f);
    EXPECT_EQ(trace.getTracePoint(10)->mParam, 9u);
    EXPECT_EQ(trace.mCurrentIndex, 1u);
    EXPECT_NEAR(trace.mTotalLength, 48.0f, 1e-3f);

    // Narrowing by a share of 0 bends on the middles: the same points.
    std::vector<KzVector3> plain;
    for (u32 i = 0; i < trace.getTracePointCount(); ++i) plain.push_back(point(i));
    trace.mEnableWidthRev = true;
    trace.mWidthRev = 0.0f;
    ASSERT_TRUE(plan({1, 0, 5}, {49, 0, 5}));
    ASSERT_EQ(trace.getTracePointCount(), plain.size());
    for (u32 i = 0; i < plain.size(); ++i) EXPECT_NEAR((point(i) - plain[i]).lengthSq(), 0.0f, 1e-6f) << i;

    // With curves on level ground only the start and the end remain.
    trace.mEnableWidthRev = false;
    trace.mEnableCurve = true;
    trace.mNumberOfCurvePoint = 0;
    ASSERT_TRUE(plan({1, 0, 5}, {49, 0, 5}));
    EXPECT_EQ(trace.getTracePointCount(), 2u);
    EXPECT_EQ(trace.getTracePathNode(5), nullptr);
}

TEST_F(AINavTraceTest, CrossingsKeepClearOfFlaggedCorners) {
    ASSERT_TRUE(plan({2, 0, 1}, {48, 0, 1}));
    EXPECT_NEAR(point(1).z, 1.0f, 1e-4f);  // on the edge x = 10
    sv.setVertexClearance(1, 1, 0);          // (10, 0, 0): 3 - 0 to keep
    sv.setVertexClearance(7, 1, 1);          // (10, 0, 10): too far to matter
    trace.mEnableLinkSizeCheck = 1;
    trace.mEnableOffset = 1;
    trace.mUnitWidth = 3.0f;
    ASSERT_TRUE(plan({2, 0, 1}, {48, 0, 1}));
    EXPECT_NEAR(point(1).x, 10.0f, 1e-4f);
    EXPECT_NEAR(point(1).z, 3.0f, 1e-4f);
    // The next crossing is taken from the unmoved one, then pushed along
    // its own edge from the same corner.
    EXPECT_NEAR((point(2) - KzVector3(10, 0, 0)).length(), 3.0f, 1e-4f);
}

// A ring of eight squares around a hole: the straight line from one corner
// square to the opposite one crosses the hole, so the points bend round it.
TEST(AINavTrace, TheLineBendsAroundAHole) {
    std::vector<KzVector3> vertices;
    for (u32 z = 0; z < 4; ++z) {
        for (u32 x = 0; x < 4; ++x) vertices.push_back({10.0f * x, 0.0f, 10.0f * z, 0.0f});
    }
    std::vector<u16> corners;
    for (u16 z = 0; z < 3; ++z) {
        for (u16 x = 0; x < 3; ++x) {
            if (x == 1 && z == 1) continue;
            const u16 a = static_cast<u16>(z * 4 + x);
            corners.insert(corners.end(), {a, static_cast<u16>(a + 1), static_cast<u16>(a + 5), a,
                                           static_cast<u16>(a + 5), static_cast<u16>(a + 4)});
        }
    }
    cAISvNavPathFinding sv;
    ASSERT_TRUE(sv.setVertices(vertices.data(), static_cast<u32>(vertices.size())));
    ASSERT_TRUE(sv.buildMesh(corners.data(), static_cast<u32>(corners.size() / 3), 0));
    for (bool narrowed : {false, true}) {
        cAINavPathTrace trace;
        trace.mpService = &sv;
        trace.mEnableWidthRev = narrowed;
        trace.mWidthRev = 1.0f;  // bends may land anywhere on the edge
        ASSERT_TRUE(trace.setStartEnd({5, 0, 2}, {25, 0, 28}, 0));
        KzVector3 target;
        ASSERT_EQ(trace.trace(&target, {5, 0, 2}, 0.01f, false), cAIPathTrace::TRACE_HEADING);
        const u32 n = trace.getTracePointCount();
        ASSERT_GE(n, 3u);
        for (u32 i = 0; i < n; ++i) {
            const KzVector3 p = trace.getTracePoint(i)->mPos;
            EXPECT_FALSE(p.x > 10.001f && p.x < 19.999f && p.z > 10.001f && p.z < 19.999f) << i;
        }
        // Each straight stretch stays off the hole too.
        for (u32 i = 1; i < n; ++i) {
            const KzVector3 a = trace.getTracePoint(i - 1)->mPos;
            const KzVector3 b = trace.getTracePoint(i)->mPos;
            for (f32 t = 0.05f; t < 1.0f; t += 0.05f) {
                const KzVector3 p = a + (b - a) * t;
                EXPECT_FALSE(p.x > 10.01f && p.x < 19.99f && p.z > 10.01f && p.z < 19.99f) << i << " " << t;
            }
        }
    }
}

TEST_F(AINavTraceTest, OneCellAndTheStraightLineTest) {
    // Start and end in one cell: no portals, the two ends.
    ASSERT_TRUE(plan({2, 0, 1}, {8, 0, 1}));
    ASSERT_EQ(trace.getTracePointCount(), 2u);
    EXPECT_EQ(trace.getTracePoint(1)->mParam, 0u);

    // The straight-line test: one cell, two points, no search.
    trace.mPreStraightExamination = true;
    ASSERT_TRUE(plan({2, 0, 1}, {8, 0, 1}));
    EXPECT_EQ(trace.getTracePointCount(), 2u);
    EXPECT_EQ(trace.mCurrentIndex, 1u);
    EXPECT_EQ(trace.getPathCount(), 1u);
    // Along the corridor the walk collects every cell it crosses.
    ASSERT_TRUE(plan({1, 0, 2}, {49, 0, 7}));
    EXPECT_EQ(trace.getPathCount(), 10u);
    EXPECT_EQ(trace.getTracePointCount(), 11u);
    EXPECT_EQ(trace.getPathNode(0, true), sv.getNodeRecord(1));
    EXPECT_EQ(trace.getPathNode(9, true), sv.getNodeRecord(8));
}

TEST_F(AINavTraceTest, AreasNarrowTheSearchAndAFailedAreaSearchIsReported) {
    const u16 ranges[] = {0, 10, 0, 6, 6, 10};
    ASSERT_TRUE(sv.setAreas(ranges, 3));
    // Areas 1 and 2 not neighbours: the area search fails.
    ASSERT_TRUE(trace.setStartEnd({1, 0, 5}, {49, 0, 5}, 1));
    KzVector3 target;
    EXPECT_EQ(trace.trace(&target, {1, 0, 5}, 0.1f, false), cAIPathTrace::TRACE_NOT_READY);
    EXPECT_EQ(trace.mSearchStatus, cAIPathTrace::SEARCH_AREA_FAILED);
    ASSERT_TRUE(sv.linkAreas(1, 2));
    ASSERT_TRUE(plan({1, 0, 5}, {49, 0, 5}));
    EXPECT_EQ(trace.getPathCount(), 10u);
}

TEST_F(AINavTraceTest, AnEdgeNumberPastTheCornersDropsItsPortal) {
    ASSERT_TRUE(plan({1, 0, 5}, {49, 0, 5}));
    const u32 before = trace.getTracePointCount();
    // Cell 3's second link leads to cell 2, a portal of the path.
    const_cast<cAISvNavPathFinding::navCell*>(sv.getCell(3))->mpEdge[1] = 7;
    ASSERT_TRUE(plan({1, 0, 5}, {49, 0, 5}));
    EXPECT_EQ(trace.getTracePointCount(), before - 1);
}

TEST_F(AINavTraceTest, FollowsThePointsToTheEnd) {
    ASSERT_TRUE(trace.setStartEnd({1, 0, 5}, {49, 0, 5}, 1));
    KzVector3 target;
    s32 answer = cAIPathTrace::TRACE_HEADING;
    u32 calls = 0;
    KzVector3 at(1, 0, 5);
    while (answer == cAIPathTrace::TRACE_HEADING && calls < 50) {
        answer = trace.trace(&target, at, 0.5f, false);
        at = target;
        ++calls;
    }
    EXPECT_EQ(answer, cAIPathTrace::TRACE_ARRIVED);
    EXPECT_FLOAT_EQ(at.x, 49.0f);
    EXPECT_EQ(trace.trace(&target, at, 0.5f, false), cAIPathTrace::TRACE_NOT_READY);
    EXPECT_TRUE(trace.isOnGraph({25, 0, 5}));
    EXPECT_FALSE(trace.isOnGraph({25, 0, 50}));
    KzVector3 ground;
    EXPECT_TRUE(trace.projectToGround({25, 3, 5}, &ground));
    EXPECT_NEAR(ground.y, 0.0f, 1e-5f);
}

TEST(AINavTrace, SeparatedSegmentsInAPlane) {
    const KzVector3 o(0, 0, 0);
    struct Case {
        const char* what;
        KzVector3 a1, b0, b1;
        bool apart;
    } cases[] = {
        {"crossing", {10, 0, 0}, {5, 0, -5}, {5, 0, 5}, false},
        {"sharing an end", {10, 0, 0}, {10, 0, 0}, {10, 0, 5}, false},
        {"beside", {10, 0, 0}, {5, 0, 1}, {5, 0, 5}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(cAINavPathTrace::isSeparatedInPlane(o, c.a1, c.b0, c.b1, 1), c.apart) << c.what;
}

}  // namespace
