#include "engine/ai/cAISvPathManager.h"

#include <gtest/gtest.h>

#include "engine/ai/cAINavMultiPathTrace.h"
#include "engine/ai/cAISvNavPathFinding.h"
#include "engine/geometry/KzCapsule.h"
#include "engine/geometry/KzSphere.h"
#include "engine/unit/uCoord.h"

namespace {

// Two parts of one 10 by 10 square of two cells, placed 10 apart on x; the
// first part's cell 0 has a connection point 5 units past it on x, which
// lies on the second part's cell 1.
class AIPathManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto* nav = new cAISvNavPathFinding;
        const KzVector3 vertices[] = {{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}};
        const u16 corners[] = {0, 1, 2, 0, 2, 3};
        ASSERT_TRUE(nav->setVertices(vertices, 4));
        ASSERT_TRUE(nav->buildMesh(corners, 2, 1));
        nav->mUseTransform = 1;
        service = manager.addServiceEntry(nav);
        place(a, 0);
        place(b, 10);
        partA = manager.addPart(desc(&a, true));
        partB = manager.addPart(desc(&b, false));
        ASSERT_NE(partA, nullptr);
        ASSERT_NE(partB, nullptr);
    }
    cAISvPathManager::PartDesc desc(uCoord* owner, bool connect) {
        cAISvPathManager::PartDesc d;
        d.serviceId = static_cast<u8>(service);
        d.positions = {{20.0f / 3, 0, 10.0f / 3}, {10.0f / 3, 0, 20.0f / 3}};
        d.directions = {{1, 0, 0}, {0, 0, 0}};
        d.factors = {5, 0};
        d.links = {{0, 1, 1}, {1, 0, 1}};
        if (connect) d.connections = {0};
        d.box = {{0, -1, 0, 0}, {10, 1, 10, 0}};
        d.owner = owner;
        return d;
    }
    static void place(uCoord& u, f32 x, f32 turn = 0.0f) {
        u.mPos = {x, 0, 0, 0};
        u.setAngleY(turn);
        u.updateLocalMatrix();
        u.updateWorldMatrix();
    }
    cAIGraph::Node* nodeA0() { return partA->mpGraph->getNode(0); }
    bool linked() { return nodeA0()->mNumberOfLink == 2; }

    uCoord a;
    uCoord b;
    cAISvNavPathManager manager;
    u32 service = 0;
    cAISvPathManager::PartsInfo* partA = nullptr;
    cAISvPathManager::PartsInfo* partB = nullptr;
};

TEST_F(AIPathManagerTest, PartsLinkAtRestAndUnlinkWhileMoving) {
    EXPECT_EQ(partB->mpGraph->mIndexBase, 2u);
    EXPECT_EQ(partB->mMatrixID, 1u);
    EXPECT_EQ(manager.getNextBase(), 4u);
    manager.move();
    ASSERT_TRUE(linked());
    EXPECT_EQ(partA->mConnections[0].other, partB->mpGraph->getNode(1));
    EXPECT_EQ(partB->mpGraph->getNode(1)->mNumberOfLink, 2u);
    EXPECT_EQ(manager.findNearestNode({16, 0, 2}, false), partB->mpGraph->getNode(0));
    EXPECT_EQ(manager.findNearestNode({50, 0, 50}, false), nullptr);

    // Turning in place: unlinked, and kept so until both place and angles hold.
    for (f32 turn : {0.1f, 0.2f, 0.0f}) {
        place(a, 0, turn);
        manager.move();
        EXPECT_FALSE(linked()) << turn;
    }
    place(a, 0.5f, 0.0f);  // moving now without turning
    manager.move();
    EXPECT_FALSE(linked());
    manager.move();  // still
    EXPECT_TRUE(linked());
}

TEST_F(AIPathManagerTest, AKilledPartIsUnlinkedAndRemoved) {
    manager.move();
    ASSERT_TRUE(linked());
    partB->mKill = 1;
    manager.move();
    EXPECT_EQ(manager.getPartCount(), 1u);
    EXPECT_FALSE(linked());
    EXPECT_EQ(partA->mConnections[0].other, nullptr);
    EXPECT_EQ(manager.getNextBase(), 2u);
    EXPECT_EQ(manager.getServiceEntry(service)->getTransformCount(), 1u);
    EXPECT_EQ(manager.findNearestNode({16, 0, 2}, false), nullptr);
    // Kill with the owner: a dying owner takes its part along.
    manager.mKillWithOwner = 1;
    a.setState(cUnit::STATE_DYING);
    manager.move();
    EXPECT_EQ(manager.getPartCount(), 0u);
}

TEST_F(AIPathManagerTest, CellShapeTestsAndRefusedParts) {
    cAISvPathFinding* nav = manager.getServiceEntry(service);
    const cAIGraph::Node* cell = partA->mpGraph->getNode(0);
    EXPECT_TRUE(manager.isNodeInSphere(cell, KzSphere{{9, 0, 1, 1}}, nav));
    // A capsule with no length is its sphere.
    KzCapsule capsule{};
    capsule.p0 = capsule.p1 = {9, 0, 1, 0};
    capsule.r = 1;
    EXPECT_TRUE(manager.isNodeInCapsule(cell, capsule, nav));
    cAISvPathManager::PartDesc bad = desc(&a, true);
    bad.links.push_back({0, 9, 1});
    EXPECT_EQ(manager.addPart(bad), nullptr);
    bad = desc(nullptr, true);
    EXPECT_EQ(manager.addPart(bad), nullptr);
}

TEST_F(AIPathManagerTest, AMultiPartTraceCrossesFromPartToPart) {
    manager.move();
    ASSERT_TRUE(linked());
    cAINavMultiPathTrace trace;
    trace.mpPathManager = &manager;
    ASSERT_TRUE(trace.setStartEnd({2, 0, 8}, {18, 0, 2}, 0));
    EXPECT_EQ(trace.mpStartNode, partA->mpGraph->getNode(1));
    EXPECT_EQ(trace.mpEndNode, partB->mpGraph->getNode(0));
    KzVector3 target;
    ASSERT_EQ(trace.trace(&target, {2, 0, 8}, 0.01f, false), cAIPathTrace::TRACE_HEADING);
    EXPECT_EQ(trace.getPathCount(), 4u);
    // The start, the first part's crossing and its connection point on the
    // cell's edge, the second part's crossing and the end.
    ASSERT_EQ(trace.getTracePointCount(), 5u);
    const u16 parts[] = {0, 0, 0, 1, 1};
    for (u32 i = 0; i < 5; ++i) {
        EXPECT_EQ(static_cast<const cAINavMultiPathTrace::MultiTracePoint*>(trace.getTracePoint(i))->mPartIndex,
                  parts[i])
            << i;
    }
    KzVector3 p;
    EXPECT_FLOAT_EQ(trace.getTracePointPosition(&p, 2)->x, 10.0f);
    EXPECT_FLOAT_EQ(trace.getTracePointPosition(&p, 4)->x, 18.0f);  // the second part's frame, placed
    EXPECT_FLOAT_EQ(trace.getTracePoint(4)->mPos.x, 8.0f);
    EXPECT_EQ(trace.getTracePointPosition(&p, 9)->lengthSq(), 0.0f);
    s32 answer = cAIPathTrace::TRACE_HEADING;
    KzVector3 at(2, 0, 8);
    for (u32 call = 0; call < 20 && answer == cAIPathTrace::TRACE_HEADING; ++call) {
        answer = trace.trace(&target, at, 0.5f, false);
        at = target;
    }
    EXPECT_EQ(answer, cAIPathTrace::TRACE_ARRIVED);
    EXPECT_FLOAT_EQ(at.x, 18.0f);

    // A closed gate is never passed, even when it is the only way (the
    // search runs from the end, out of the second part's node 0).
    partB->setGate(0, 0, false);
    ASSERT_TRUE(trace.setStartEnd({2, 0, 8}, {18, 0, 2}, 0));
    EXPECT_EQ(trace.trace(&target, {2, 0, 8}, 0.01f, false), cAIPathTrace::TRACE_NOT_READY);
    EXPECT_EQ(trace.mSearchStatus, static_cast<s32>(cAIAStar::CODE_NO_PATH));
}

}  // namespace
