#include "engine/collision/sCollisionCollider.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

#include "engine/geometry/KzGeomShapes.h"
#include "tests/support/JobThreads.h"

namespace {

using Collider = sCollision::Collider;
using Node = sCollision::Node;

// One callback seen by an owner: the event and who was involved.
struct ColliderEvent {
    u32 event;
    Node* node;
    Node* other;
    ClosestPointResult* contact;
    u32 userValue;
    u32 ownIndex;
    u32 otherIndex;
};

// An owner that records its contact events and its nodes' hit callbacks in
// one shared log, in the order they came.
class ColliderLog : public KzObject {
public:
    std::mutex lock;
    std::vector<ColliderEvent> events;

    static void onContact(KzObject* owner, u32 event, Node* node, Node* other, ClosestPointResult* contact,
                          u32 userValue, u32, u32 own, u32 otherIndex, u32) {
        auto* log = static_cast<ColliderLog*>(owner);
        std::lock_guard<std::mutex> guard(log->lock);
        log->events.push_back({event, node, other, contact, userValue, own, otherIndex});
    }
    static void onHit(KzObject* owner, uintptr_t event, Node* node, uintptr_t other, uintptr_t contact,
                      uintptr_t userValue, uintptr_t, uintptr_t own, uintptr_t otherIndex, uintptr_t) {
        auto* log = static_cast<ColliderLog*>(owner);
        std::lock_guard<std::mutex> guard(log->lock);
        log->events.push_back({static_cast<u32>(event), node, reinterpret_cast<Node*>(other),
                               reinterpret_cast<ClosestPointResult*>(contact), static_cast<u32>(userValue),
                               static_cast<u32>(own), static_cast<u32>(otherIndex)});
    }
    std::vector<u32> kinds() {
        std::vector<u32> out;
        for (const auto& e : events) out.push_back(e.event);
        return out;
    }
    u32 count(u32 event) {
        u32 n = 0;
        for (const auto& e : events) n += e.event == event;
        return n;
    }
};

// A node of boxes given as [lo, hi] on every axis.
std::unique_ptr<Node> colliderBoxNode(std::initializer_list<std::pair<f32, f32>> boxes) {
    auto node = std::make_unique<Node>();
    for (const auto& b : boxes) {
        KzGeomAABB box(KzAABB{KzVector3(b.first, b.first, b.first), KzVector3(b.second, b.second, b.second)});
        node->registGeometry(&box, 0xFFFFFFFFu, 0, nullptr, true, false);
    }
    return node;
}

TEST(sCollisionCollider, MaskBitsChooseTheGroups) {
    Collider collider;
    collider.setup(3);
    auto node = colliderBoxNode({{0, 1}});
    collider.beginFrame();
    collider.registNodeForThread(node.get(), 0b101);
    const u32 slot = sCollision::getThreadSlot();
    EXPECT_EQ(collider.getList(0, 0)->getTransientPassiveNum(slot), 1u);
    EXPECT_EQ(collider.getList(1, 0)->getTransientPassiveNum(slot), 0u);
    EXPECT_EQ(collider.getList(2, 0)->getTransientPassiveNum(slot), 1u);
    collider.setup(2);
    collider.registNodeForThread(node.get(), 0b101);
    EXPECT_EQ(collider.getList(0, 0)->getTransientPassiveNum(slot), 1u);
    EXPECT_EQ(collider.getList(1, 0)->getTransientPassiveNum(slot), 0u);
    EXPECT_EQ(collider.getList(2, 0), nullptr);

    // While blocked nothing registers; endFrame lifts the block.
    collider.setRegistBlocked(true);
    ColliderLog log;
    collider.registNode(node.get(), 1, &log, ColliderLog::onContact, 0, 0);
    collider.registNodeForThread(node.get(), 1);
    EXPECT_EQ(collider.getList(0, 0)->getTransientActiveNum(slot), 0u);
    EXPECT_EQ(collider.getList(0, 0)->getTransientPassiveNum(slot), 1u);
    collider.endFrame();
    EXPECT_FALSE(collider.isRegistBlocked());
}

TEST(sCollisionCollider, ConsecutiveOverlappingRegistrationsShareAGroup) {
    struct Case {
        std::vector<std::pair<f32, f32>> order;
        u32 groups;
    };
    const Case cases[] = {
        {{{0, 1}, {0.5f, 1.5f}, {10, 11}}, 2},
        {{{0, 1}, {10, 11}, {0.5f, 1.5f}}, 3},
    };
    for (const Case& c : cases) {
        Collider collider;
        collider.setup(1);
        std::vector<std::unique_ptr<Node>> nodes;
        collider.beginFrame();
        for (const auto& b : c.order) {
            nodes.push_back(colliderBoxNode({b}));
            collider.registNodeForThread(nodes.back().get(), 1);
        }
        collider.runPass();
        ASSERT_EQ(collider.getList(0, 0)->getGroupNum(), c.groups);
        if (c.groups == 2) {
            EXPECT_EQ(collider.getList(0, 0)->getGroup(0)->getAreaAABB().maxpos.x, 1.5f);
            EXPECT_EQ(collider.getList(0, 0)->getGroup(0)->getNodeNum(), 2u);
        }
    }
}

TEST(sCollisionCollider, ContactEventsComeInOrder) {
    Collider collider;
    collider.setup(1);
    ColliderLog log;
    auto active = colliderBoxNode({{0, 1}});
    auto passive = colliderBoxNode({{0.5f, 1.5f}, {0.8f, 2.0f}});
    passive->setCallback(&log, ColliderLog::onHit);
    collider.beginFrame();
    collider.registNodeForThread(passive.get(), 1);
    collider.registNode(active.get(), 1, &log, ColliderLog::onContact, 42, 0);
    collider.runPass();
    EXPECT_EQ(log.kinds(), (std::vector<u32>{0, 1, 0, 1, 4, 2, 3}));
    const ColliderEvent& e0 = log.events[0];
    const ColliderEvent& e1 = log.events[1];
    EXPECT_EQ(e0.node, active.get());
    EXPECT_EQ(e0.other, passive.get());
    EXPECT_EQ(e0.userValue, 42u);
    EXPECT_EQ(e1.node, passive.get());
    EXPECT_EQ(e1.other, active.get());
    EXPECT_EQ(e1.contact, e0.contact);
    EXPECT_EQ(e1.userValue, 42u);
    EXPECT_EQ(log.events[2].otherIndex, 1u);
    EXPECT_EQ(log.events[3].ownIndex, 1u);
    EXPECT_EQ(log.events[4].other, passive.get());
    EXPECT_EQ(log.events[5].other, nullptr);
}

TEST(sCollisionCollider, NoContactCases) {
    // (alone: no passive node) (filtered: the pair filter says no)
    // (self: the same node active and passive)
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE(c);
        Collider collider;
        collider.setup(1);
        ColliderLog log;
        auto active = colliderBoxNode({{0, 1}});
        auto passive = colliderBoxNode({{0.5f, 1.5f}, {0.8f, 2.0f}});
        collider.beginFrame();
        if (c == 1) collider.registNodeForThread(passive.get(), 1);
        if (c == 2) collider.registNodeForThread(active.get(), 1);
        collider.registNodeEx(active.get(), 1, &log, ColliderLog::onContact, nullptr,
                              [](KzObject*, Node*, Node*, u32, u32, u32) { return false; }, 0, 0);
        collider.runPass();
        EXPECT_EQ(log.kinds(), std::vector<u32>{3});
    }
}

TEST(sCollisionCollider, PassesKeepTheirOwnListsAndCheckNodeNowUsesThem) {
    Collider collider;
    collider.setup(1);
    ColliderLog log;
    auto active = colliderBoxNode({{0, 1}});
    auto passive = colliderBoxNode({{0.5f, 1.5f}});
    const u32 slot = sCollision::getThreadSlot();
    collider.beginFrame();
    collider.registNodeForThread(passive.get(), 1);
    // Before the pass has run, the immediate check does nothing.
    collider.checkNodeNow(active.get(), 1, 0, &log, ColliderLog::onContact, 0, 0);
    EXPECT_TRUE(log.events.empty());
    collider.runPass();
    collider.registNodeForThread(passive.get(), 1);
    EXPECT_EQ(collider.getList(0, 1)->getTransientPassiveNum(slot), 1u);
    collider.checkNodeNow(active.get(), 1, 0, &log, ColliderLog::onContact, 0, 0);
    EXPECT_EQ(log.kinds(), (std::vector<u32>{0, 4, 2}));
    collider.runPass();
    collider.runPass();  // a third pass: no group has a list for it yet
    EXPECT_EQ(collider.getList(0, 2), nullptr);
    collider.registNodeForThread(passive.get(), 1);  // after the last pass: dropped
    collider.endFrame();
    collider.beginFrame();
    EXPECT_EQ(collider.getListCount(), 3);
    // The first registration that needs the third list makes it.
    collider.runPass();
    collider.runPass();
    collider.registNodeForThread(passive.get(), 1);
    ASSERT_NE(collider.getList(0, 2), nullptr);
    EXPECT_EQ(collider.getList(0, 2)->getTransientPassiveNum(slot), 1u);
    collider.beginFrame();
    EXPECT_EQ(collider.getList(0, 2)->getTransientPassiveNum(slot), 0u);
    EXPECT_EQ(collider.getPassIndex(), 0u);
}

TEST(sCollisionCollider, PersistentRegistrationsLiveUntilRemoved) {
    Collider collider;
    collider.setup(2);
    ColliderLog log;
    auto active = colliderBoxNode({{0, 1}});
    auto passive = colliderBoxNode({{0.5f, 1.5f}});
    auto gone = colliderBoxNode({{0.2f, 0.4f}});
    EXPECT_EQ(collider.addPassiveNode(passive.get(), 5, 0), nullptr);
    EXPECT_EQ(collider.addPassiveNode(passive.get(), 0, 9), nullptr);
    auto* p = collider.addPassiveNode(passive.get(), 0, 0);
    auto* a = collider.addActiveNode(active.get(), 0, 0, &log, ColliderLog::onContact, nullptr, nullptr, 3, 0);
    // Added and removed before any preparation: never tested, freed.
    auto* g = collider.addPassiveNode(gone.get(), 0, 0);
    collider.removePassiveNode(g);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(p->mGroup, 0);
    for (int frame = 0; frame < 2; ++frame) {
        collider.beginFrame();
        collider.runPass();
        collider.endFrame();
    }
    EXPECT_EQ(log.count(0), 2u);
    EXPECT_EQ(log.count(3), 2u);
    for (const auto& e : log.events) EXPECT_NE(e.other, gone.get());
    EXPECT_EQ(collider.getList(0, 0)->getPassiveNum(), 1u);
    collider.removeActiveNode(a);
    collider.removePassiveNode(p);
    log.events.clear();
    collider.beginFrame();
    collider.runPass();
    EXPECT_TRUE(log.events.empty());
    EXPECT_EQ(collider.getList(0, 0)->getPassiveNum(), 0u);
    EXPECT_FALSE(collider.getList(0, 0)->hasActive());
}

TEST(sCollisionCollider, TreePathFindsTheSameContactsWithoutEvent4) {
    Collider collider;
    collider.setup(1);
    ColliderLog log;
    auto active = colliderBoxNode({{0, 1}});
    auto transient = colliderBoxNode({{0.5f, 1.5f}});
    auto persistent = colliderBoxNode({{0.9f, 3.0f}});
    auto far = colliderBoxNode({{20, 21}});
    auto* info = collider.addPassiveNode(persistent.get(), 0, 0);
    collider.getList(0, 0)->mTreeSwitch = true;
    collider.beginFrame();
    collider.registNodeForThread(transient.get(), 1);
    collider.registNodeForThread(far.get(), 1);
    collider.registNode(active.get(), 1, &log, ColliderLog::onContact, 0, 0);
    collider.runPass();
    EXPECT_EQ(log.kinds(), (std::vector<u32>{0, 0, 2, 3}));
    ASSERT_NE(info->mpTreeHandle, nullptr);
    EXPECT_EQ(collider.getList(0, 0)->getGroupTree().getRoot() != nullptr, true);

    // Clearing releases the trees: the registration's leaf goes with them,
    // and the next pass inserts it again.
    collider.clear();
    EXPECT_EQ(info->mpTreeHandle, nullptr);
    log.events.clear();
    collider.beginFrame();
    collider.registNode(active.get(), 1, &log, ColliderLog::onContact, 0, 0);
    collider.runPass();
    EXPECT_EQ(log.kinds(), (std::vector<u32>{0, 2, 3}));
    EXPECT_NE(info->mpTreeHandle, nullptr);
}

TEST(sCollisionCollider, ParallelPassMatchesTheSerialOneAndSetsUpOnce) {
    // Three nodes registered from two job threads, the passive one in two
    // groups; a job queue of four entries fills up several times.
    for (u32 threads : {1u, 2u}) {
        SCOPED_TRACE(threads);
        testsupport::JobThreads jobs(threads, 4);
        Collider collider;
        collider.setup(2);
        EXPECT_EQ(collider.mParallelPrepare, threads > 1);
        collider.mParallelPrepare = true;
        collider.mParallelTest = true;
        ColliderLog log;
        static std::atomic<u32> setups;
        setups = 0;
        auto onSetup = [](KzObject*, nCollision::cCollisionNodeObject*) { setups.fetch_add(1); };
        auto a = colliderBoxNode({{0, 1}});
        auto b = colliderBoxNode({{0.5f, 1.5f}});
        auto passive = colliderBoxNode({{0.8f, 2.0f}});
        for (Node* n : {a.get(), b.get(), passive.get()}) {
            n->mpOwner = &log;
            n->setSetupCallback(onSetup);
        }
        passive->setCallback(&log, ColliderLog::onHit);
        collider.beginFrame();
        struct Job {
            Collider* collider;
            Node* node;
            ColliderLog* log;
            bool active;
        };
        Job work[] = {{&collider, passive.get(), &log, false}, {&collider, a.get(), &log, true},
                      {&collider, b.get(), &log, true}};
        for (Job& j : work) {
            ASSERT_TRUE(jobs.queueJob(&j, [](void* p) {
                auto* job = static_cast<Job*>(p);
                if (job->active) {
                    job->collider->registNode(job->node, 0b11, job->log, ColliderLog::onContact, 0, 0);
                } else {
                    job->collider->registNodeForThread(job->node, 0b11);
                }
            }));
        }
        jobs.runJobs(cJobQueue::JOB_PLAIN);
        collider.runPass();
        EXPECT_EQ(setups.load(), 3u);
        // Per group: a and b each touch the passive node (0, 1, 4, 2) and
        // touch each other not at all (both active); each gets event 3.
        EXPECT_EQ(log.count(0), 4u);
        EXPECT_EQ(log.count(1), 4u);
        EXPECT_EQ(log.count(4), 4u);
        EXPECT_EQ(log.count(2), 4u);
        EXPECT_EQ(log.count(3), 4u);
    }
}

}  // namespace
