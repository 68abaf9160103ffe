#include "prog/game/pathway/sPathwayManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/unit/uCoord.h"

namespace {

std::vector<std::string> gPathLog;

// A tracer on a graph: it asks for a route (result 0) until its end points
// are set, then follows it (result 1).
class cPathTestTracer : public cPathwayTrace::Tracer {
public:
    explicit cPathTestTracer(const char* name, bool graph = true) : mName(name), mGraph(graph) {}
    bool hasGraph() override { return mGraph; }
    void reset() override { mRouted = false; }
    void setEndPoints(const KzVector3& start, const KzVector3& goal, u32) override {
        gPathLog.push_back("route " + mName);
        mStartY = start.y;
        mGoalY = goal.y;
        mRouted = true;
    }
    s32 trace(KzVector3*, const KzVector3&, f32, u8) override { return mRouted ? 1 : 0; }
    s32 getCurrentPoint() override { return 0; }

    std::string mName;
    bool mGraph;
    bool mRouted = false;
    f32 mStartY = 0.0f, mGoalY = 0.0f;
};

struct PathTraceFixture {
    explicit PathTraceFixture(const char* name, bool graph = true)
        : tracer(new cPathTestTracer(name, graph)), trace(tracer.get()) {
        trace.setOwner(&owner);
        trace.setEnable(1);
    }
    std::unique_ptr<cPathTestTracer> tracer;
    uCoord owner;
    cPathwayTrace trace;
};

class PathwayTest : public ::testing::Test {
protected:
    void SetUp() override { gPathLog.clear(); }
    sPathwayManager manager;
};

TEST_F(PathwayTest, OneRouteAFrameFirstInFirstOut) {
    PathTraceFixture a("a"), b("b");
    a.trace.start(KzVector3(0, 5, 100, 1), 1.0f, 0, 100.0f);
    b.trace.start(KzVector3(0, 5, 200, 1), 1.0f, 0, 100.0f);
    a.trace.start(KzVector3(0, 5, 100, 1), 1.0f, 0, 100.0f);
    EXPECT_EQ(manager.getActiveList().size(), 2u);  // started twice, listed once

    std::vector<std::vector<std::string>> frames;
    for (int f = 0; f < 4; ++f) {
        gPathLog.clear();
        manager.move();
        frames.push_back(gPathLog);
    }
    EXPECT_EQ(frames[0], (std::vector<std::string>{"route a"}));  // the same frame
    EXPECT_TRUE(frames[1].empty());                              // a leaves the queue
    EXPECT_EQ(frames[2], (std::vector<std::string>{"route b"}));  // two frames later
    EXPECT_TRUE(frames[3].empty());
    EXPECT_TRUE(manager.getQueue().empty());
    EXPECT_EQ(a.trace.mState, cPathwayTrace::STATE_IDLE);
    // Start and goal are raised by 20.
    EXPECT_EQ(a.tracer->mStartY, 20.0f);
    EXPECT_EQ(a.tracer->mGoalY, 25.0f);
    EXPECT_EQ(a.trace.mTargetPos.w, 0.0f);
}

TEST_F(PathwayTest, WithoutGraphTheFrontBlocksTheQueue) {
    PathTraceFixture stuck("stuck", false), behind("behind");
    stuck.trace.start(KzVector3(0, 0, 0, 0), 1.0f, 0, 100.0f);
    behind.trace.start(KzVector3(0, 0, 0, 0), 1.0f, 0, 100.0f);
    for (int f = 0; f < 5; ++f) manager.move();
    EXPECT_EQ(stuck.trace.mState, cPathwayTrace::STATE_QUEUED);
    EXPECT_EQ(stuck.trace.mLastResult, 0);
    EXPECT_EQ(manager.getQueue().front(), &stuck.trace.mQueueLink);
    EXPECT_EQ(manager.getQueue().size(), 2u);  // each queued once
    EXPECT_TRUE(gPathLog.empty());
    // The default tracer has no graph either.
    uCoord owner;
    cPathwayTrace plain;
    plain.setOwner(&owner);
    plain.setEnable(1);
    plain.start(KzVector3(0, 0, 0, 0), 1.0f, 0, 1.0f);
    manager.move();
    EXPECT_EQ(plain.mLastResult, 0);
}

TEST_F(PathwayTest, DisableKeepsTheTraceListedCancelRemovesIt) {
    PathTraceFixture a("a");
    a.trace.start(KzVector3(1, 2, 3, 0), 1.0f, 0, 100.0f);
    a.trace.setEnable(0);
    manager.move();
    EXPECT_TRUE(gPathLog.empty());
    EXPECT_EQ(a.trace.mTargetPos.z, 0.0f);
    EXPECT_EQ(manager.getActiveList().size(), 1u);
    a.trace.cancel();
    EXPECT_TRUE(manager.getActiveList().empty());
}

TEST_F(PathwayTest, ClearAndCleanupReturnQueuedTracesToIdle) {
    PathTraceFixture a("a", false), b("b", false);
    a.trace.start(KzVector3(0, 0, 0, 0), 1.0f, 0, 100.0f);
    b.trace.start(KzVector3(0, 0, 0, 0), 1.0f, 0, 100.0f);
    manager.move();
    manager.cleanup();
    EXPECT_TRUE(manager.getQueue().empty());
    EXPECT_EQ(a.trace.mState, cPathwayTrace::STATE_IDLE);
    EXPECT_EQ(manager.getActiveList().size(), 2u);  // still active
    manager.move();
    manager.clear();
    EXPECT_TRUE(manager.getQueue().empty());
    EXPECT_TRUE(manager.getActiveList().empty());
}

TEST(PathwayLifetime, TracesMayOutliveTheManager) {
    auto* manager = new sPathwayManager;
    PathTraceFixture a("a", false);
    a.trace.start(KzVector3(0, 0, 0, 0), 1.0f, 0, 100.0f);
    manager->move();
    ASSERT_TRUE(a.trace.mQueueLink.linked());
    delete manager;
    EXPECT_FALSE(a.trace.mActiveLink.linked());
    EXPECT_FALSE(a.trace.mQueueLink.linked());
}

}  // namespace
