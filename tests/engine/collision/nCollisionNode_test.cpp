#include "engine/collision/nCollisionNode.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <set>
#include <vector>

#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzStream.h"
#include "engine/geometry/KzGeomShapes.h"

// Node user data for the stream forms.
class ColNodeUserData : public KzObject {
    KZ_DTI_DECLARE(ColNodeUserData)
public:
    void createProperty(KzPropertyList* list) override {
        KzObject::createProperty(list);
        list->add(KzProperty::field("mValue", 0, this, &mValue));
    }
    u32 mValue = 0;
};
KZ_DTI_DEFINE(ColNodeUserData, KzObject, 0, 0);

namespace {

using nCollision::cCollisionNode;
using nCollision::cCollisionNodeGroup;
using nCollision::cCollisionNodeObject;
using nCollision::CheckNodeResult;

// A sphere for one registration (the node clones it).
struct ColNodeSphere {
    KzGeomSphere sphere;
    ColNodeSphere(f32 x, f32 y, f32 z, f32 r) { sphere.mSphere.pos = KzVector3(x, y, z, r); }
    KzGeomSphere* p() { return &sphere; }
};

// What the collider side of checkNode saw.
struct ColNodeChecker {
    std::vector<std::pair<u32, u32>> hits;
    std::vector<f32> distances;
    u32 pairFilterCalls = 0;
    bool pairAnswer = true;
    bool nodeAnswer = true;

    static void onHit(void* c, cCollisionNodeObject*, cCollisionNodeObject*, u32 i, u32 j, ClosestPointResult* r,
                      void*) {
        static_cast<ColNodeChecker*>(c)->hits.emplace_back(i, j);
        static_cast<ColNodeChecker*>(c)->distances.push_back(r->distance);
    }
    static bool onPair(void* c, cCollisionNodeObject*, cCollisionNodeObject*, u32, u32, void*) {
        auto* self = static_cast<ColNodeChecker*>(c);
        ++self->pairFilterCalls;
        return self->pairAnswer;
    }
    static bool onNode(void* c, cCollisionNodeObject*, cCollisionNodeObject*, void*) {
        return static_cast<ColNodeChecker*>(c)->nodeAnswer;
    }
};

TEST(nCollisionNode, NonGeometryEntryClassRefusesEveryEntryOperation) {
    cCollisionNode node(&KzObject::DTI);
    KzGeomSphere sphere;
    EXPECT_EQ(node.addGeometry(&sphere, false), 0xFFFFFFFFu);
    EXPECT_EQ(node.setGeometry(&sphere, 0, false), 0xFFFFFFFFu);
    EXPECT_EQ(node.insertGeometry(&sphere, 0, false), 0xFFFFFFFFu);
    EXPECT_FALSE(node.removeGeometry(0, true));
    KzPropertyList list;
    node.createProperty(&list);
    EXPECT_STREQ(list.findByName("EditDTI")->getString(), "NoRegist");
    KzMemoryStream out(64, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr);
    {
        KzBufferedWriter writer(&out);
        EXPECT_FALSE(node.save(writer, out));
    }
    EXPECT_EQ(out.tell(), 1u);  // only the active flag

    cCollisionNodeObject object;
    KzPropertyList objectList;
    object.createProperty(&objectList);
    EXPECT_STREQ(objectList.findByName("EditDTI")->getString(), "nCollision::cGeometryExpansion");
}

TEST(nCollisionNode, EntriesWithHolesFillAndCompact) {
    sCollision::Node node;
    KzGeomSphere a, b, c, d;
    ASSERT_EQ(node.addGeometry(&a, false), 0u);
    ASSERT_EQ(node.addGeometry(&b, false), 1u);
    ASSERT_EQ(node.addGeometry(&c, false), 2u);
    EXPECT_TRUE(node.removeGeometry(1, false));
    EXPECT_FALSE(node.removeGeometry(1, false));
    EXPECT_EQ(node.getGeometry(1), nullptr);
    EXPECT_EQ(node.addGeometry(&d, false), 1u);
    EXPECT_EQ(node.getGeometry(1), &d);
    EXPECT_TRUE(node.removeGeometry(1, true));
    EXPECT_EQ(node.getGeometryNum(), 2u);
    EXPECT_EQ(node.getGeometry(1), &c);
    EXPECT_FALSE(node.removeGeometry(5, true));
    // Past the end, setGeometry appends; insert inside shifts the tail.
    EXPECT_EQ(node.setGeometry(&b, 9, false), 2u);
    EXPECT_EQ(node.insertGeometry(&d, 0, false), 0u);
    EXPECT_EQ(node.getGeometry(0), &d);
    EXPECT_EQ(node.getGeometry(1), &a);
    EXPECT_EQ(node.getGeometryNum(), 4u);
    node.clearGeometry();
    EXPECT_EQ(node.getGeometryNum(), 0u);
}

TEST(nCollisionNode, UpdateAndRecalcBuildTheUnionBox) {
    sCollision::Node node;
    KzGeomSphere a, b;
    a.mSphere.pos = KzVector3(0, 0, 0, 1);
    b.mSphere.pos = KzVector3(5, 0, 0, 1);
    node.addGeometry(&a, false);
    node.addGeometry(&b, false);
    node.update();
    EXPECT_EQ(node.getBoundingAABB().minpos.x, -1.0f);
    EXPECT_EQ(node.getBoundingAABB().maxpos.x, 6.0f);
    // An inactive entry is not refreshed by update, but recalc refreshes it.
    node.getGeometryEntry(1)->setActive(false);
    b.mSphere.pos.x = 9.0f;
    node.update();
    EXPECT_EQ(node.getBoundingAABB().maxpos.x, 6.0f);
    EXPECT_EQ(node.recalcBoundingAABB(), 2u);
    EXPECT_EQ(node.getBoundingAABB().maxpos.x, 10.0f);
    // An inactive node keeps its box; an active one without entries is empty.
    node.setActive(false);
    node.clearGeometry();
    node.update();
    EXPECT_EQ(node.getBoundingAABB().maxpos.x, 10.0f);
    node.setActive(true);
    node.update();
    EXPECT_EQ(node.getBoundingAABB().minpos.x, FLT_MAX);
    EXPECT_EQ(node.getBoundingAABB().maxpos.x, -FLT_MAX);
}

TEST(nCollisionNode, CheckNodeRunsEachTestKind) {
    // Two unit spheres 1.5 apart overlap; the second node moves 10 along x
    // for the sweep kinds, the first moves towards it.
    struct Case {
        u32 kind;
        f32 gap;  // distance between the centres
        bool hit;
    };
    const Case cases[] = {
        {0, 1.5f, true},  {0, 3.0f, false}, {1, 1.5f, true}, {2, 1.5f, true},
        {3, 1.5f, true},  {4, 1.5f, true},  {7, 1.5f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        sCollision::Node self, other;
        self.registGeometry(ColNodeSphere(0, 0, 0, 1).p(), 1, 0, nullptr, true, false);
        other.registGeometry(ColNodeSphere(c.gap, 0, 0, 1).p(), 1, 0, nullptr, true, false);
        self.mMotion = KzVector3(1, 0, 0);
        self.update();
        other.update();
        ColNodeChecker checker;
        CheckNodeResult out;
        self.checkNode(&out, &other, c.kind, &checker, ColNodeChecker::onHit, nullptr, nullptr, nullptr);
        EXPECT_EQ(out.groupPassed, 1);
        EXPECT_EQ(out.attributePassed, 1);
        EXPECT_EQ(out.boxesOverlap, c.gap < 2.0f ? 1 : 0);
        EXPECT_EQ(out.pairsHit, c.hit ? 1 : 0);
        EXPECT_EQ(checker.hits.size(), c.hit ? 1u : 0u);
    }
}

TEST(nCollisionNode, CheckNodeStopsAtEachFilter) {
    sCollision::Node self, other;
    for (int i = 0; i < 2; ++i) {
        self.registGeometry(ColNodeSphere(0, 0, 0, 1).p(), 1, 0, nullptr, true, false);
        other.registGeometry(ColNodeSphere(0.5f, 0, 0, 1).p(), 1, 0, nullptr, true, false);
    }
    self.update();
    other.update();
    ColNodeChecker checker;
    CheckNodeResult out;
    auto run = [&] {
        checker.hits.clear();
        return *self.checkNode(&out, &other, 0, &checker, ColNodeChecker::onHit, ColNodeChecker::onNode,
                               ColNodeChecker::onPair, nullptr);
    };
    CheckNodeResult r = run();
    EXPECT_EQ(r.pairsTested, 4);
    EXPECT_EQ(r.pairsHit, 4);

    self.mAttribute = 0x1;
    other.mAttribute = 0x2;
    r = run();
    EXPECT_EQ(r.groupPassed, 1);
    EXPECT_EQ(r.attributePassed, 0);
    other.mAttribute = 0x3;

    checker.pairAnswer = false;
    checker.pairFilterCalls = 0;
    r = run();
    EXPECT_EQ(r.boxesOverlap, 1);
    EXPECT_EQ(r.pairsTested, 0);
    EXPECT_EQ(checker.pairFilterCalls, 1u);
    EXPECT_TRUE(checker.hits.empty());
    checker.pairAnswer = true;

    checker.nodeAnswer = false;
    r = run();
    EXPECT_EQ(r.attributePassed, 1);
    EXPECT_EQ(r.boxesOverlap, 0);
    checker.nodeAnswer = true;

    // An inactive entry of the other node is skipped; its node flag is not read.
    other.getGeometryEntry(0)->setActive(false);
    other.setActive(false);
    r = run();
    EXPECT_EQ(r.pairsTested, 2);
    other.getGeometryEntry(0)->setActive(true);

    // Equal groups never test; no collider or callback, nothing at all.
    other.mGroup = self.mGroup;
    EXPECT_EQ(run().groupPassed, 0);
    other.mGroup = self.mGroup + 1;
    self.checkNode(&out, &other, 0, nullptr, ColNodeChecker::onHit, nullptr, nullptr, nullptr);
    EXPECT_EQ(out.groupPassed, 0);
    self.checkNode(&out, &self, 0, &checker, ColNodeChecker::onHit, nullptr, nullptr, nullptr);
    EXPECT_EQ(out.groupPassed, 0);

    // Two plain node objects share the default group and never test.
    cCollisionNodeObject plainA, plainB;
    plainA.checkNode(&out, &plainB, 0, &checker, ColNodeChecker::onHit, nullptr, nullptr, nullptr);
    EXPECT_EQ(out.groupPassed, 0);
}

TEST(nCollisionNode, EveryNodeHasItsOwnGroupForItsLife) {
    std::set<u32> groups;
    std::vector<sCollision::Node*> nodes;
    for (int i = 0; i < 1000; ++i) {
        nodes.push_back(new sCollision::Node);
        EXPECT_NE(nodes.back()->mGroup, 0xFFFFFFFFu);
        groups.insert(nodes.back()->mGroup);
    }
    EXPECT_EQ(groups.size(), nodes.size());
    for (auto* n : nodes) delete n;
}

struct ColNodeHitLog {
    uintptr_t args[10] = {};
    u32 calls = 0;
    static void hit(KzObject*, uintptr_t a1, sCollision::Node* node, uintptr_t b2, uintptr_t b3, uintptr_t b4,
                    uintptr_t b5, uintptr_t b6, uintptr_t b7, uintptr_t b8) {
        current->calls++;
        uintptr_t v[] = {a1, reinterpret_cast<uintptr_t>(node), b2, b3, b4, b5, b6, b7, b8};
        for (int i = 0; i < 9; ++i) current->args[i] = v[i];
    }
    static ColNodeHitLog* current;
};
ColNodeHitLog* ColNodeHitLog::current = nullptr;

TEST(nCollisionNode, HitCallbackGetsTheNodeSecondAndSwapsThirdAndFourth) {
    ColNodeHitLog log;
    ColNodeHitLog::current = &log;
    sCollision::Node node;
    node.invokeHitCallback(1, 2, 3, 4, 5, 6, 7, 8);
    EXPECT_EQ(log.calls, 0u);  // no owner
    KzObject owner;
    node.setCallback(&owner, ColNodeHitLog::hit);
    node.invokeHitCallback(1, 2, 3, 4, 5, 6, 7, 8);
    ASSERT_EQ(log.calls, 1u);
    const uintptr_t expected[] = {1, reinterpret_cast<uintptr_t>(&node), 2, 4, 3, 5, 6, 7, 8};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(log.args[i], expected[i]) << i;
}

TEST(nCollisionNode, SetupCallbackRunsOncePerCycle) {
    static u32 setups;
    setups = 0;
    sCollision::Node node;
    KzObject owner;
    node.mpOwner = &owner;
    node.setSetupCallback([](KzObject*, cCollisionNodeObject*) { ++setups; });
    EXPECT_TRUE(node.checkPrepared(false));
    EXPECT_TRUE(node.prepare());
    EXPECT_FALSE(node.prepare());
    EXPECT_FALSE(node.checkPrepared(true));
    EXPECT_EQ(setups, 1u);
    node.resetPrepared();
    EXPECT_TRUE(node.checkPrepared(true));
    EXPECT_FALSE(node.prepare());
    EXPECT_EQ(setups, 1u);
}

TEST(nCollisionNode, NodeObjectStreamFormKeepsFiltersButNotGroupOrOwner) {
    sCollision::Node source;
    source.registGeometry(ColNodeSphere(1, 2, 3, 1).p(), 0x11, 5, nullptr, true, false);
    source.addGeometry(nullptr, false);  // an entry holding nothing
    source.mAttribute = 0x44;
    source.mUserValue = 99;
    auto* data = new ColNodeUserData;
    data->mValue = 31;
    source.setUserData(data);
    source.mAutoDelete = 1;
    KzObject owner;
    source.mpOwner = &owner;
    KzMemoryStream out(64, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr);
    {
        KzBufferedWriter writer(&out);
        ASSERT_TRUE(source.save(writer, out));
    }
    std::vector<u8> bytes(out.getBuffer(), out.getBuffer() + out.tell());

    sCollision::Node loaded;
    const u32 group = loaded.mGroup;
    {
        KzMemoryStream in(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
        KzBufferedReader reader(&in);
        ASSERT_TRUE(loaded.load(reader, in));
    }
    EXPECT_EQ(loaded.getGeometryNum(), 2u);
    EXPECT_EQ(loaded.getGeometryAttribute(0), 0x11u);
    EXPECT_EQ(loaded.getGeometryUserId(0), 5u);
    EXPECT_EQ(loaded.getGeometry(1), nullptr);
    EXPECT_EQ(loaded.mAttribute, 0x44u);
    EXPECT_EQ(loaded.mUserValue, 99u);
    EXPECT_EQ(loaded.mAutoDelete, 1);
    ASSERT_NE(loaded.mpUserData, nullptr);
    EXPECT_EQ(static_cast<ColNodeUserData*>(loaded.mpUserData)->mValue, 31u);
    EXPECT_EQ(loaded.mGroup, group);
    EXPECT_EQ(loaded.mpOwner, nullptr);
    EXPECT_EQ(loaded.getBoundingAABB().minpos.x, 0.0f);
    EXPECT_EQ(loaded.getBoundingAABB().maxpos.z, 4.0f);

    // Every cut of the stream is refused or read, never read past.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        KzMemoryStream in(bytes.data(), static_cast<u32>(cut), KzMemoryStream::MODE_READ);
        KzBufferedReader reader(&in);
        sCollision::Node partial;
        partial.load(reader, in);
    }
    // A count no stream could hold is refused without making the entries.
    u8 huge[] = {1, 0xFF, 0xFF, 0xFF, 0x7F, 0};
    KzMemoryStream in(huge, sizeof huge, KzMemoryStream::MODE_READ);
    KzBufferedReader reader(&in);
    sCollision::Node refused;
    EXPECT_FALSE(refused.load(reader, in));
    EXPECT_LE(refused.getGeometryNum(), 1u);
}

TEST(nCollisionNode, CopySharesUserDataAndEntryObjects) {
    sCollision::Node source;
    auto* entryUser = new ColNodeUserData;
    source.registGeometry(ColNodeSphere(0, 0, 0, 1).p(), 2, 3, entryUser, true, true);
    auto* data = new ColNodeUserData;
    source.setUserData(data);
    source.mAutoDelete = 1;
    source.mMotion = KzVector3(1, 2, 3, 9);
    source.setCallback(&source, ColNodeHitLog::hit);
    sCollision::Node copy;
    copy.copyFrom(&source);
    EXPECT_EQ(copy.mpUserData, data);
    EXPECT_EQ(copy.getGeometryUserPtr(0), entryUser);
    EXPECT_EQ(copy.mGroup, source.mGroup);
    EXPECT_EQ(copy.mMotion.w, 0.0f);
    EXPECT_EQ(copy.mHitCallback, source.mHitCallback);
    EXPECT_NE(copy.getGeometry(0), source.getGeometry(0));
    // The copy must not own what the source owns.
    copy.mAutoDelete = 0;
    static_cast<nCollision::cGeometryExpansion*>(copy.getGeometryEntry(0))->mAutoDelete = 0;
}

TEST(nCollisionNode, GroupsTakeTouchingNodesOnly) {
    sCollision::Node a, b, c;
    a.registGeometry(ColNodeSphere(0, 0, 0, 1).p(), 1, 0, nullptr, true, false);
    b.registGeometry(ColNodeSphere(2, 0, 0, 1).p(), 1, 0, nullptr, true, false);  // touches a's face
    c.registGeometry(ColNodeSphere(10, 0, 0, 1).p(), 1, 0, nullptr, true, false);
    for (auto* n : {&a, &b, &c}) n->update();
    cCollisionNodeGroup group;
    EXPECT_TRUE(group.addNode(&a));
    EXPECT_TRUE(group.addNode(&b));
    EXPECT_FALSE(group.addNode(&c));
    EXPECT_EQ(group.getNodeNum(), 2u);
    EXPECT_EQ(group.getAreaAABB().minpos.x, -1.0f);
    EXPECT_EQ(group.getAreaAABB().maxpos.x, 3.0f);
    group.reset();
    EXPECT_EQ(group.getNodeNum(), 0u);
    EXPECT_TRUE(group.addNode(&c));
    EXPECT_EQ(group.getAreaAABB().minpos.x, 9.0f);
}

}  // namespace
