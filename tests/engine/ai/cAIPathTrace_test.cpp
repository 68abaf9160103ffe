#include "engine/ai/cAIPathTrace.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/ai/cAISvDynamicPathFinding.h"
#include "engine/ai/cAISvPathFinding.h"
#include "engine/ai/cAIWayPathTrace.h"
#include "engine/ai/sAI.h"
#include "engine/unit/uCoord.h"

namespace {

using Dynamic = cAISvDynamicPathFinding;
using Group = cAISvDynamicPathFinding::GroupManagement::Group;

// Units placed by the tests, their matrices up to date.
struct DynUnits {
    std::vector<std::unique_ptr<uCoord>> units;
    uCoord* add(f32 x, f32 y, f32 z) {
        units.push_back(std::make_unique<uCoord>());
        uCoord* u = units.back().get();
        place(u, x, y, z);
        return u;
    }
    static void place(uCoord* u, f32 x, f32 y, f32 z) {
        u->mPos = {x, y, z, 0.0f};
        u->updateLocalMatrix();
        u->updateWorldMatrix();
    }
};

KzOBB dynBox(f32 hx, f32 hy, f32 hz) {
    KzOBB box{};
    box.coord = KzMatrix::identity();
    box.extent = {hx, hy, hz, 0.0f};
    return box;
}

// One regrouping now.
void dynRegroup(Dynamic& dyn) {
    dyn.getGroupManagement().mTimer = 0.0f;
    dyn.move();
}

TEST(AIDynamicPathFinding, TheFirstPathServiceRegistersItOnce) {
    sAI ai;
    ai.addService("cAISvWayPathFinding", "WayPathFinding");
    ai.addService("cAISvWayPathFinding", "WayPathFindingScene");
    auto* dyn = ai.findService(&Dynamic::DTI, nullptr);
    ASSERT_NE(dyn, nullptr);
    EXPECT_STREQ(dyn->getName(), "DynamicPathFinding");
    // Registered while the first way service was made: ahead of it.
    EXPECT_EQ(ai.getService(1), dyn);
    EXPECT_STREQ(ai.getService(2)->getName(), "WayPathFinding");
    EXPECT_EQ(ai.getServiceCount(), 4u);
}

TEST(AIDynamicPathFinding, UnitsClusterByTheirReachingBoxes) {
    // Half extent 5 on x and range 50: centres 110 apart touch, further do not.
    struct Case {
        const char* what;
        std::vector<KzVector3> at;
        u32 groups;
    } cases[] = {
        {"touching", {{0, 0, 0}, {110, 0, 0}}, 1},
        {"just apart", {{0, 0, 0}, {110.01f, 0, 0}}, 2},
        {"chained A, C, B", {{0, 0, 0}, {200, 0, 0}, {100, 0, 0}}, 1},
        {"apart in height", {{0, 0, 0}, {0, 111, 0}}, 2},
    };
    for (const Case& c : cases) {
        Dynamic dyn;
        DynUnits units;
        for (const KzVector3& p : c.at) dyn.addUnit(units.add(p.x, p.y, p.z), dynBox(5, 5, 5), true);
        dynRegroup(dyn);
        u32 used = 0;
        for (u32 g = 0; g < dyn.getGroupCount(); ++g) used += dyn.getGroup(g)->mMembers.empty() ? 0 : 1;
        EXPECT_EQ(used, c.groups) << c.what;
        EXPECT_EQ(dyn.getGroup(dyn.getGroupCount()), nullptr) << c.what;
    }
}

TEST(AIDynamicPathFinding, GroupsRebuildOnlyWhenTheirUnitsChange) {
    sAI ai;
    auto* dyn = new Dynamic;
    ASSERT_TRUE(ai.registerService(dyn, "DynamicPathFinding"));
    DynUnits units;
    uCoord* a = units.add(0, 0, 0);
    uCoord* b = units.add(1000, 0, 0);
    dyn->addUnit(a, dynBox(5, 5, 5), true);
    dyn->addUnit(b, dynBox(5, 5, 5), true);
    dynRegroup(*dyn);
    ASSERT_EQ(dyn->getGroupCount(), 2u);
    EXPECT_EQ(dyn->getGroup(0)->mOutline.size(), 4u);

    // A trace going around group 1 is told when that group changes.
    cAIWayPathTrace trace;
    EXPECT_TRUE(trace.mDynamicPathEnable);
    EXPECT_TRUE(dyn->hasTrace(&trace));
    trace.mDetourActive = 1;
    trace.mDynamicGroupIndex = 1;

    // A move below 0.001 is no move: nothing regroups.
    DynUnits::place(b, 1000.0009f, 0, 0);
    dynRegroup(*dyn);
    EXPECT_EQ(trace.mDynamicRecheck, 0);
    EXPECT_FALSE(dyn->getGroupManagement().update(nullptr));

    // Moving unit a changes group 0 only.
    DynUnits::place(a, 20, 0, 0);
    dynRegroup(*dyn);
    EXPECT_EQ(trace.mDynamicRecheck, 0);
    EXPECT_FLOAT_EQ(dyn->getGroup(0)->mBounds.minpos.x, 15.0f);
    DynUnits::place(b, 1030, 0, 0);
    dynRegroup(*dyn);
    EXPECT_EQ(trace.mDynamicRecheck, 1);
    EXPECT_FLOAT_EQ(dyn->getGroup(1)->mBounds.maxpos.x, 1035.0f);

    // The timer holds regrouping back for mDeltaTime frames.
    dyn->getGroupManagement().mTimer = 2.0f;
    DynUnits::place(b, 1060, 0, 0);
    dyn->move();
    EXPECT_FLOAT_EQ(dyn->getGroup(1)->mBounds.maxpos.x, 1035.0f);

    // A wider range joins the two without any move.
    dynRegroup(*dyn);
    dyn->getGroupManagement().setRange(600.0f);
    EXPECT_TRUE(dyn->getGroupManagement().update(nullptr));
    ASSERT_EQ(dyn->getGroupCount(), 1u);
    EXPECT_EQ(dyn->getGroup(0)->mMembers, (std::vector<u32>{0, 1}));
}

TEST(AIDynamicPathFinding, TracesRegisterOnceAndLeave) {
    {
        sAI ai;
        auto* dyn = new Dynamic;
        ASSERT_TRUE(ai.registerService(dyn, nullptr));
        {
            cAIWayPathTrace trace;
            dyn->registerTrace(&trace);
            dyn->unregisterTrace(nullptr);
            EXPECT_TRUE(dyn->hasTrace(&trace));
            EXPECT_EQ(dyn->getGroupManagement().mTraces.mTraces.size(), 1u);
        }
        EXPECT_TRUE(dyn->getGroupManagement().mTraces.mTraces.empty());
    }
    // Without the service a trace takes no part.
    cAIWayPathTrace alone;
    EXPECT_FALSE(alone.mDynamicPathEnable);
}

TEST(AIDynamicPathFinding, OutlinesAreConvexOnTheGround) {
    const KzVector3 square[] = {{0, 1, 0}, {10, 3, 0}, {10, 2, 10}, {0, 0, 10}, {3, 0, 6}, {10.01f, 3, 0.01f}};
    Group g;
    Dynamic::GroupManagement::buildOutline(&g, 2, square, 6);
    ASSERT_EQ(g.mOutline.size(), 4u);  // the inner point and the duplicate are gone
    for (const KzVector3& p : g.mOutline) EXPECT_FLOAT_EQ(p.y, 3.0f);
    EXPECT_FLOAT_EQ(g.mBounds.maxpos.x, 10.01f);
    EXPECT_FLOAT_EQ(g.mBounds.minpos.y, 0.0f);

    // Fewer than three distinct points are the outline as they are.
    const KzVector3 two[] = {{0, 0, 0}, {5, 1, 5}, {5.01f, 1, 5}};
    Dynamic::GroupManagement::buildOutline(&g, 2, two, 3);
    ASSERT_EQ(g.mOutline.size(), 2u);
    EXPECT_FLOAT_EQ(g.mOutline[1].x, 5.0f);
    EXPECT_FLOAT_EQ(g.mOutline[0].y, 1.0f);
}

// ---- curves ----

class AITraceCurveTest : public ::testing::Test {
protected:
    void points(std::initializer_list<KzVector3> list) {
        for (const KzVector3& p : list) {
            auto* point = new cAIPathTrace::TracePoint;
            point->mPos = p;
            point->mParam = 7;
            trace.mTracePointList.add(point);
        }
    }
    KzVector3 at(u32 i) const { return trace.getTracePoint(i)->mPos; }
    cAIWayPathTrace trace;
};

TEST_F(AITraceCurveTest, LevelPointsBecomeCurvesWithTheirEndsKept) {
    points({{0, 0, 0}, {10, 0, 0}});
    trace.buildCurve();
    EXPECT_EQ(trace.getTracePointCount(), 2u);

    trace.reset(true);
    points({{0, 0, 0}, {10, 0, 0}, {10, 0, 10}});
    trace.buildCurve();
    ASSERT_EQ(trace.getTracePointCount(), 9u);
    EXPECT_FLOAT_EQ(at(0).x, 0.0f);
    EXPECT_FLOAT_EQ(at(8).z, 10.0f);
    EXPECT_FLOAT_EQ(at(4).x, 10.0f);  // t = 0 of the second segment
    EXPECT_EQ(trace.getTracePoint(1)->mParam, 0u);
    // The first curve bends towards the corner's outside.
    EXPECT_LT(at(3).z, 0.0f);
}

TEST_F(AITraceCurveTest, SteepSegmentsAreCopiedAndHeightsCanStayLinear) {
    points({{0, 0, 0}, {10, 0, 0}, {10, 20, 1}, {20, 20, 1}});
    trace.buildCurve();
    // Curve of 4, two copies, curve of 4, the last point.
    ASSERT_EQ(trace.getTracePointCount(), 11u);
    EXPECT_FLOAT_EQ(at(4).x, 10.0f);
    EXPECT_FLOAT_EQ(at(5).y, 20.0f);
    EXPECT_EQ(trace.getTracePoint(4)->mParam, 7u);
    EXPECT_FLOAT_EQ(at(6).x, at(5).x);  // the end of the steep one twice

    trace.reset(true);
    trace.mEnableAxisY = false;
    trace.mSlope = 0.0f;  // nothing is steep
    points({{0, 0, 0}, {10, 4, 0}, {20, 0, 0}});
    trace.buildCurve();
    ASSERT_EQ(trace.getTracePointCount(), 9u);
    for (u32 m = 0; m < 4; ++m) EXPECT_FLOAT_EQ(at(m).y, static_cast<f32>(m));
}

TEST_F(AITraceCurveTest, PointQueriesOnEmptyAndBoxedLists) {
    KzVector3 out(1, 2, 3);
    trace.getTracePointPosition(&out, 0);
    EXPECT_EQ(out.lengthSq(), 0.0f);
    points({{0, 0, 0}, {1, 0, 0}, {5, 0, 0}});
    trace.getTracePointPosition(&out, 9);
    EXPECT_FLOAT_EQ(out.x, 5.0f);

    KzVector3 p = at(0);
    u32 index = 0;
    EXPECT_TRUE(trace.skipPointsInBox(&p, &index, KzAABB{{-2, -1, -1, 0}, {2, 1, 1, 0}}));
    EXPECT_EQ(index, 2u);
    EXPECT_FLOAT_EQ(p.x, 5.0f);
    index = 0;
    p = at(0);
    EXPECT_FALSE(trace.skipPointsInBox(&p, &index, KzAABB{{-9, -1, -1, 0}, {9, 1, 1, 0}}));

    const KzVector3 onSegment = trace.projectOntoSegment(1, 2, {3, 7, 0});
    EXPECT_FLOAT_EQ(onSegment.x, 3.0f);
    EXPECT_FLOAT_EQ(onSegment.y, 0.0f);
    EXPECT_FLOAT_EQ(trace.projectOntoSegment(1, 2, {-3, 0, 0}).x, 1.0f);
}

TEST(AIPathTrace, LinkSizeCheckAndEstimate) {
    cAIWayPathTrace trace;
    cAISvPathFinding::Node a;
    cAISvPathFinding::Node b;
    cAISvPathFinding::LinkRecord links[3];
    links[0].mSize = 2.0f;
    links[0].mHeight = 0.0f;  // no height limit: passes whatever the width
    links[1].mSize = 2.0f;
    links[1].mHeight = 3.0f;
    links[2].mSize = 0.5f;
    links[2].mHeight = 3.0f;
    a.mpLinks = links;
    a.mNumberOfLink = 3;
    trace.mUnitWidth = 1.0f;
    trace.mUnitHeight = 2.0f;
    EXPECT_TRUE(trace.acceptLink(&a, 2));  // the check is off
    trace.mEnableLinkSizeCheck = 1;
    EXPECT_TRUE(trace.acceptLink(&a, 0));
    EXPECT_TRUE(trace.acceptLink(&a, 1));
    EXPECT_FALSE(trace.acceptLink(&a, 2));
    trace.mUnitHeight = 3.5f;
    EXPECT_FALSE(trace.acceptLink(&a, 1));
    a.mpLinks = nullptr;

    b.mPos = {30, 0, 40, 0};
    EXPECT_FLOAT_EQ(trace.estimateCost(&a, &b), 0.5f);
    EXPECT_EQ(trace.estimateCost(&a, nullptr), 0.0f);
    cAIGraph::Node notService;
    EXPECT_EQ(trace.estimateCost(&notService, &b), 0.0f);
}

}  // namespace
