#include "engine/collision/uScrollCollisionGeometry.h"

#include <gtest/gtest.h>

#include <thread>

#include "engine/collision/rCollisionObj.h"
#include "engine/collision/sCollisionSbcObject.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/geometry/KzGeomShapes.h"
#include "engine/unit/uCoord.h"

namespace {

using Registry = sCollision::SbcObject;

KzMatrix scrollGeoTranslation(f32 x, f32 y, f32 z) {
    KzMatrix m = KzMatrix::identity();
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}

// A unit registered in a live collision system, applied by one move().
struct ScrollGeoFixture : ::testing::Test {
    sCollision col;
    Registry* reg() { return col.getSbcObject(); }
    uScrollCollisionGeometry* makeUnit() {
        auto* u = new uScrollCollisionGeometry();
        u->setState(cUnit::STATE_ACTIVE);
        u->init();
        return u;
    }
};

TEST(ScrollGeometryEntry, NewUnitHasOneDefaultSphere) {
    uScrollCollisionGeometry u;
    ASSERT_EQ(u.getGeometryNum(), 1u);
    auto* sphere = static_cast<KzGeomSphere*>(u.getGeometry(0));
    ASSERT_EQ(sphere->getType(), KZ_GEOM_SPHERE);
    EXPECT_FLOAT_EQ(sphere->mSphere.pos.w, 100.0f);
    EXPECT_FLOAT_EQ(sphere->mSphere.pos.x, 0.0f);
    EXPECT_TRUE(u.isGeometryActive(0));
    EXPECT_EQ(u.getGeometryAttribute(0)[0], 0x3FFFFFFFu);
    EXPECT_EQ(u.getFlags() & cUnit::FLAG_DRAW, 0u);
    // Out of range: null or false, never a read past the array.
    EXPECT_EQ(u.getGeometry(1), nullptr);
    EXPECT_EQ(u.getGeometryAABB(5), nullptr);
    EXPECT_FALSE(u.isGeometryActive(1));
    EXPECT_EQ(u.getGeometryAttribute(1), nullptr);
}

TEST(ScrollGeometryEntry, TypeRebuildsAroundTheBoundingSphere) {
    struct Case {
        u32 kind;
        void (*check)(KzGeometry*);
    };
    const Case cases[] = {
        {KZ_GEOM_CAPSULE,
         [](KzGeometry* g) {
             auto* c = static_cast<KzGeomCapsule*>(g);
             EXPECT_FLOAT_EQ(c->mCapsule.p0.y, -50.0f);
             EXPECT_FLOAT_EQ(c->mCapsule.p1.y, 50.0f);
             EXPECT_FLOAT_EQ(c->mCapsule.r, 100.0f);
         }},
        {KZ_GEOM_OBB,
         [](KzGeometry* g) {
             auto* b = static_cast<KzGeomOBB*>(g);
             EXPECT_FLOAT_EQ(b->mOBB.extent.x, 100.0f);
             EXPECT_FLOAT_EQ(b->mOBB.extent.z, 100.0f);
             EXPECT_FLOAT_EQ(b->mOBB.coord.m[0][0], 1.0f);
         }},
        {KZ_GEOM_AABB,
         [](KzGeometry* g) {
             auto* b = static_cast<KzGeomAABB*>(g);
             EXPECT_FLOAT_EQ(b->mAABB.minpos.x, -100.0f);
             EXPECT_FLOAT_EQ(b->mAABB.maxpos.y, 100.0f);
         }},
        {KZ_GEOM_TRIANGLE,
         [](KzGeometry* g) {
             auto* t = static_cast<KzGeomTriangle*>(g);
             EXPECT_FLOAT_EQ(t->mTriangle.p0.x, 100.0f);
             EXPECT_FLOAT_EQ(t->mTriangle.p1.y, 100.0f);
             EXPECT_FLOAT_EQ(t->mTriangle.p2.z, 100.0f);
         }},
    };
    for (const Case& c : cases) {
        uScrollCollisionGeometry u;
        u.getGeometryInfo(0)->setType(c.kind);
        KzGeometry* g = u.getGeometry(0);
        ASSERT_NE(g, nullptr) << c.kind;
        EXPECT_EQ(g->getType(), c.kind);
        c.check(g);
    }
}

TEST(ScrollGeometryEntry, AnEntryWithoutShapeReadsZeroAndRebuildsFromTheDefaultSphere) {
    uScrollCollisionGeometry u;
    auto* info = u.getGeometryInfo(0);
    info->setType(KZ_GEOM_CYLINDER);  // not a kind the entry builds
    ASSERT_EQ(info->getGeometry(), nullptr);
    EXPECT_EQ(info->getType(), 0u);
    u.computeAABB();  // a shapeless entry adds nothing to the box
    EXPECT_GT(u.getAABB()->minpos.x, u.getAABB()->maxpos.x);
    info->setType(KZ_GEOM_CAPSULE);
    auto* c = static_cast<KzGeomCapsule*>(info->getGeometry());
    ASSERT_NE(c, nullptr);
    EXPECT_FLOAT_EQ(c->mCapsule.p1.y, 50.0f);
    EXPECT_FLOAT_EQ(c->mCapsule.r, 100.0f);
}

TEST(ScrollGeometryEntry, SetGeometryPastTheCountAppendsAndCopiesTheRecord) {
    uScrollCollisionGeometry u;
    KzGeomAABB box(KzVector3(1, 2, 3, 0), KzVector3(4, 5, 6, 0));
    const u32 record[8] = {7, 1, 2, 3, 4, 5, 6, 8};
    u.setGeometry(&box, record, 10);
    ASSERT_EQ(u.getGeometryNum(), 2u);
    EXPECT_EQ(u.getGeometry(1)->getType(), KZ_GEOM_AABB);
    EXPECT_FLOAT_EQ(static_cast<KzGeomAABB*>(u.getGeometry(1))->mAABB.maxpos.z, 6.0f);
    EXPECT_EQ(u.getGeometryAttribute(1)[0], 7u);
    EXPECT_EQ(u.getGeometryAttribute(1)[4], 4u);
    // A different kind at an existing index replaces the shape.
    u.setGeometry(&box, record, 0);
    EXPECT_EQ(u.getGeometry(0)->getType(), KZ_GEOM_AABB);
    u.setGeometryNum(1);
    EXPECT_EQ(u.getGeometryNum(), 1u);
}

TEST(ScrollGeometryEntry, BoxFollowsTheMoveMatrixAndSkipsInactiveEntries) {
    uScrollCollisionGeometry u;
    u.computeAABB();
    EXPECT_FLOAT_EQ(u.getAABB()->minpos.x, -100.0f);
    u.getGeometryInfo(0)->setActive(false);
    u.computeAABB();
    EXPECT_GT(u.getAABB()->minpos.x, u.getAABB()->maxpos.x);
    u.getGeometryInfo(0)->setActive(true);
    u.setState(cUnit::STATE_ACTIVE);
    u.setReserveMatrix(scrollGeoTranslation(1000, 0, 0), true);
    u.update();
    EXPECT_FLOAT_EQ(u.getAABB()->minpos.x, 900.0f);
    EXPECT_FLOAT_EQ(u.getAABB()->maxpos.x, 1100.0f);
}

TEST(ScrollGeometryEntry, IdentityMoveMatrixOnlyStoresIt) {
    uScrollCollisionGeometry u;
    u.setMoveMatrix(KzMatrix::identity());
    EXPECT_EQ(u.mFlgReserveMatrixSet, 0);
    EXPECT_EQ(u.mFlgUpdateOnce, 0);
    u.setMoveMatrix(scrollGeoTranslation(0, 1, 0));
    EXPECT_EQ(u.mFlgReserveMatrixSet, 1);
    EXPECT_EQ(u.mFlgUpdateOnce, 1);
}

TEST(ScrollGeometryEntry, ObcResourceGivesEveryPartsShapes) {
    auto* obj = new rCollisionObj;
    obj->setPartsNum(2);
    KzSphere s;
    s.pos = KzVector3(1, 2, 3, 4);
    obj->getPart(0)->addGeometry(new KzGeomSphere(s), 0);
    obj->getPart(1)->addGeometry(new KzGeomAABB(KzVector3(0, 0, 0, 0), KzVector3(1, 1, 1, 0)), 0);
    auto* empty = new rCollisionObj;
    {
        uScrollCollisionGeometry u;
        ASSERT_TRUE(u.setGeometryResource(obj));
        ASSERT_EQ(u.getGeometryNum(), 2u);
        EXPECT_FLOAT_EQ(static_cast<KzGeomSphere*>(u.getGeometry(0))->mSphere.pos.w, 4.0f);
        EXPECT_EQ(u.getGeometry(1)->getType(), KZ_GEOM_AABB);
        EXPECT_EQ(u.getGeometryResource(), obj);
        EXPECT_FALSE(u.setGeometryResource(empty));
        EXPECT_FALSE(u.setGeometryResource(nullptr));
        EXPECT_EQ(u.getGeometryNum(), 2u);
        EXPECT_EQ(u.getGeometryResource(), obj);
    }
    obj->release();
    empty->release();
}

TEST(ScrollGeometryEntry, ReflectedGroupAndTypeEntriesGoThroughTheirAccessors) {
    uScrollCollisionGeometry u;
    KzPropertyList list;
    u.createProperty(&list);
    KzProperty* index = list.findByName("ScrollGroupIndex");
    ASSERT_NE(index, nullptr);
    index->setU8(5);
    EXPECT_EQ(u.getScrollGroupMask(), 0x20u);
    KzProperty* mask = list.findByName("ScrollGroup");
    ASSERT_NE(mask, nullptr);
    mask->setU32(0x0C);  // only the lowest bit stays
    EXPECT_EQ(u.getScrollGroupIndex(), 2u);
    EXPECT_EQ(mask->getU32(), 0x04u);
    KzPropertyList entry;
    u.getGeometryInfo(0)->createProperty(&entry);
    KzProperty* type = entry.findByName("Type");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->getU32(), static_cast<u32>(KZ_GEOM_SPHERE));
    type->setU32(KZ_GEOM_AABB);
    EXPECT_EQ(u.getGeometry(0)->getType(), KZ_GEOM_AABB);
}

TEST_F(ScrollGeoFixture, RegistrationAppliesInMoveAndPutsTheBoxInTheStillTree) {
    uScrollCollisionGeometry* u = makeUnit();
    auto* record = u->getRegisterInfo();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->mRegistered, 0);
    EXPECT_EQ(reg()->getRegisteredNum(), 0u);
    col.move();
    EXPECT_EQ(record->mRegistered, 1);
    EXPECT_EQ(record->mState, Registry::STATE_STILL);
    EXPECT_EQ(reg()->getTree(Registry::STATE_STILL, 0).getLeafNum(), 1u);
    // A moving matrix takes the leaf to the moving set of its group.
    u->setReserveMatrix(scrollGeoTranslation(0, 10, 0), false);
    col.move();
    EXPECT_EQ(record->mState, Registry::STATE_MOVING);
    EXPECT_EQ(reg()->getTree(Registry::STATE_STILL, 0).getLeafNum(), 0u);
    EXPECT_EQ(reg()->getTree(Registry::STATE_MOVING, 0).getLeafNum(), 1u);
    EXPECT_FLOAT_EQ(reg()->getTree(Registry::STATE_MOVING, 0).getRoot()->getAABB().maxpos.y, 110.0f);
    u->kill();
    EXPECT_EQ(u->getState(), cUnit::STATE_KILL);
    EXPECT_EQ(u->getRegisterInfo(), nullptr);
    col.move();
    EXPECT_EQ(reg()->getRegisteredNum(), 0u);
    EXPECT_EQ(reg()->getTree(Registry::STATE_MOVING, 0).getLeafNum(), 0u);
    delete u;
}

TEST_F(ScrollGeoFixture, AGroupChangeMovesTheLeafToThatGroupsTree) {
    uScrollCollisionGeometry* u = makeUnit();
    col.move();
    u->setFilter([] {
        nCollision::cScrCommonFilter f;
        f.setGroupMask(0x8);
        return f;
    }());
    u->setReserveMatrix(scrollGeoTranslation(1, 0, 0), true);
    col.move();
    EXPECT_EQ(reg()->getTree(Registry::STATE_STILL, 0).getLeafNum(), 0u);
    EXPECT_EQ(reg()->getTree(Registry::STATE_STILL, 3).getLeafNum(), 1u);
    u->kill();
    col.move();  // withdrawn from the tree it is in now
    EXPECT_EQ(reg()->getTree(Registry::STATE_STILL, 3).getLeafNum(), 0u);
    delete u;
}

TEST_F(ScrollGeoFixture, AUnitWithdrawnBeforeItsRegistrationIsAppliedNeverGetsALeaf) {
    uScrollCollisionGeometry* u = makeUnit();
    u->kill();
    delete u;  // gone before the registry ever saw it
    col.move();
    EXPECT_EQ(reg()->getRegisteredNum(), 0u);
    EXPECT_EQ(reg()->getTree(Registry::STATE_STILL, 0).getLeafNum(), 0u);
}

TEST_F(ScrollGeoFixture, RequestsFromAnotherThreadAreAppliedInMove) {
    uScrollCollisionGeometry* u = new uScrollCollisionGeometry();
    u->setState(cUnit::STATE_ACTIVE);
    std::thread t([u] { u->init(); });
    t.join();
    col.move();
    EXPECT_EQ(reg()->getRegisteredNum(), 1u);
    delete u;  // a deleted unit withdraws
    col.move();
    EXPECT_EQ(reg()->getRegisteredNum(), 0u);
}

TEST_F(ScrollGeoFixture, OwnerDeathKillsTheUnit) {
    uCoord owner;
    owner.setState(cUnit::STATE_ACTIVE);
    uScrollCollisionGeometry* u = makeUnit();
    u->setOwner(&owner);
    col.move();
    EXPECT_EQ(u->getState(), cUnit::STATE_ACTIVE);
    owner.setState(cUnit::STATE_KILL);
    col.move();
    EXPECT_EQ(u->getState(), cUnit::STATE_KILL);
    col.move();
    EXPECT_EQ(reg()->getRegisteredNum(), 0u);
    delete u;
}

TEST_F(ScrollGeoFixture, AutoSyncFollowsTheOwnerThenGoesStillOnce) {
    uCoord owner;
    owner.setState(cUnit::STATE_ACTIVE);
    owner.mPos = KzVector3(5, 0, 0, 0);
    uScrollCollisionGeometry* u = makeUnit();
    u->setOwner(&owner);
    u->setAutoSync(true);
    u->mFlgAutoSyncEnableMove = 1;
    col.move();  // the first placement counts as still
    EXPECT_TRUE(u->isMoveMatrixValid());
    EXPECT_FLOAT_EQ(u->getAABB()->minpos.x, -95.0f);
    owner.mPos = KzVector3(7, 0, 0, 0);
    col.move();
    EXPECT_FALSE(u->isMoveMatrixStill());
    EXPECT_FLOAT_EQ(u->getAABB()->minpos.x, -93.0f);
    EXPECT_EQ(u->getRegisterInfo()->mState, Registry::STATE_MOVING);
    // Unmoved owner away from the origin: marked still, and the leaf moves.
    col.move();
    EXPECT_TRUE(u->isMoveMatrixStill());
    EXPECT_EQ(u->getRegisterInfo()->mState, Registry::STATE_STILL);
    EXPECT_EQ(u->mFlgUpdateOnce, 0);
    col.move();
    EXPECT_EQ(u->mFlgUpdateOnce, 0);
    delete u;
}

TEST_F(ScrollGeoFixture, OriginShiftMovesPlacedUnitsOnce) {
    uScrollCollisionGeometry* placed = makeUnit();
    placed->setReserveMatrix(scrollGeoTranslation(10, 0, 0), true);
    uScrollCollisionGeometry* world = makeUnit();
    col.move();
    const KzVector3 offset(-10, 0, 0, 0);
    col.shiftOrigin(offset, KzVector3(0, 0, 0, 0));
    world->shiftPosition(&offset, 0);
    placed->shiftPosition(&offset, 0);
    col.move();
    EXPECT_FLOAT_EQ(placed->getAABB()->minpos.x, -100.0f);
    EXPECT_FLOAT_EQ(world->getAABB()->minpos.x, -110.0f);
    delete placed;
    delete world;
}

}  // namespace

namespace {

// Every inner box holds its children's, and every record's leaf carries its
// unit's current box.
void scrollGeoExpectSound(const cDynamicBVHCollision& tree) {
    std::vector<const cDynamicBVHCollision::Node*> stack;
    if (tree.getRoot()) stack.push_back(tree.getRoot());
    u32 leaves = 0;
    while (!stack.empty()) {
        const cDynamicBVHCollision::Node* n = stack.back();
        stack.pop_back();
        if (n->isLeaf()) {
            ++leaves;
            auto* record = static_cast<sCollision::SbcObject::cRegisterInfo*>(n->getUser());
            ASSERT_EQ(record->mpLeaf, n);
            const KzAABB& want = *record->mpUnit->getAABB();
            EXPECT_FLOAT_EQ(n->getAABB().minpos.x, want.minpos.x);
            EXPECT_FLOAT_EQ(n->getAABB().maxpos.y, want.maxpos.y);
            continue;
        }
        for (u32 c = 0; c < 2; ++c) {
            const KzAABB& outer = n->getAABB();
            const KzAABB& inner = n->getChild(c)->getAABB();
            EXPECT_LE(outer.minpos.x, inner.minpos.x);
            EXPECT_GE(outer.maxpos.x, inner.maxpos.x);
            EXPECT_LE(outer.minpos.y, inner.minpos.y);
            EXPECT_GE(outer.maxpos.z, inner.maxpos.z);
            stack.push_back(n->getChild(c));
        }
    }
    EXPECT_EQ(leaves, tree.getLeafNum());
}

TEST_F(ScrollGeoFixture, ManyUnitsMovingAtOnceKeepTheirLeavesTrueWhetherRefittedOrRebuilt) {
    std::vector<uScrollCollisionGeometry*> units;
    for (u32 i = 0; i < 200; ++i) {
        units.push_back(makeUnit());
        static_cast<KzGeomSphere*>(units.back()->getGeometry(0))->mSphere.pos.w = 0.5f;
    }
    // Small steps (the tree is refitted), then the units scattered far (the
    // loosened tree is built again), and some frames where only a few move.
    const auto place = [](u32 i, u32 frame) {
        const f32 far = frame >= 4 ? static_cast<f32>((i * 7919u + frame * 104729u) % 1000u) : 0.0f;
        return scrollGeoTranslation(3.0f * static_cast<f32>(i % 20) + 0.1f * frame + far,
                                    3.0f * static_cast<f32>(i / 20), far);
    };
    for (u32 frame = 1; frame <= 8; ++frame) {
        const u32 movers = frame == 7 ? 10u : 200u;
        for (u32 i = 0; i < movers; ++i) units[i]->setReserveMatrix(place(i, frame), false);
        col.move();
        SCOPED_TRACE(frame);
        scrollGeoExpectSound(reg()->getTree(Registry::STATE_MOVING, 0));
        scrollGeoExpectSound(reg()->getTree(Registry::STATE_STILL, 0));
    }
    EXPECT_EQ(reg()->getTree(Registry::STATE_MOVING, 0).getLeafNum() +
                  reg()->getTree(Registry::STATE_STILL, 0).getLeafNum(),
              200u);
    // A query at a unit's new place finds it.
    const KzAABB& target = *units[123]->getAABB();
    KzGeomAABB probe(target.minpos, target.maxpos);
    struct Found {
        static u32 hit(void* receiver, KzGeometry*, void* object, void*) {
            auto* want = static_cast<uScrollCollisionGeometry*>(receiver);
            return static_cast<sCollision::SbcObject::cRegisterInfo*>(object)->mpUnit == want ? 1u : 0u;
        }
    };
    const s32 state = units[123]->getRegisterInfo()->mState;
    EXPECT_EQ(reg()->getTree(state, 0).checkGeometry(&probe, units[123], &Found::hit, nullptr, false, -1), 1u);
    for (auto* u : units) delete u;
}

}  // namespace

namespace {

TEST(ScrollGeometryRegistry, UnitsOutlivingTheRegistryOrItsCleanupForgetTheirRecords) {
    auto* applied = new uScrollCollisionGeometry();
    auto* pending = new uScrollCollisionGeometry();
    {
        sCollision col;
        applied->setState(cUnit::STATE_ACTIVE);
        applied->init();
        col.move();
        pending->setState(cUnit::STATE_ACTIVE);
        pending->init();
        ASSERT_NE(pending->getRegisterInfo(), nullptr);
        col.cleanup();  // drops the waiting request
        EXPECT_EQ(pending->getRegisterInfo(), nullptr);
        EXPECT_NE(applied->getRegisterInfo(), nullptr);
    }
    EXPECT_EQ(applied->getRegisterInfo(), nullptr);
    // A later system never sees a withdrawal through a record that is gone.
    sCollision next;
    applied->kill();
    delete applied;
    delete pending;
    next.move();
    EXPECT_EQ(next.getSbcObject()->getRegisteredNum(), 0u);
}

}  // namespace
