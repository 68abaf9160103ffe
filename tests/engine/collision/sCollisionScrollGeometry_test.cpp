// Scroll-geometry units as a source of the world queries: the walker's
// filters, the overlap query's list, the sphere cast's part kernel and the
// retest of kept hits.
#include <gtest/gtest.h>

#include "engine/collision/sCollision.h"
#include "engine/collision/sCollisionBlockPool.h"
#include "engine/collision/sCollisionHitInfo.h"
#include "engine/collision/sCollisionParam.h"
#include "engine/collision/sCollisionQuery.h"
#include "engine/collision/sCollisionSbcObject.h"
#include "engine/collision/uScrollCollisionGeometry.h"
#include "engine/geometry/KzGeomShapes.h"

namespace {

KzMatrix scrollSrcAt(f32 x, f32 y, f32 z) {
    KzMatrix m = KzMatrix::identity();
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}

struct ScrollSource : ::testing::Test {
    // A moving unit with one sphere of radius 1 at the origin of its frame.
    uScrollCollisionGeometry* addUnit() {
        auto* u = new uScrollCollisionGeometry();
        static_cast<KzGeomSphere*>(u->getGeometry(0))->mSphere.pos.w = 1.0f;
        u->setState(cUnit::STATE_ACTIVE);
        u->setFlagBits(cUnit::FLAG_MOVE, true);
        u->init();
        units.push_back(u);
        return u;
    }
    ~ScrollSource() override {
        for (auto* u : units) delete u;
        col.freePoolBlock(&list);
    }
    u32 overlap(const KzAABB& box) {
        KzGeomAABB g(box);
        return col.checkGeometry(&g, &list, &param);
    }
    const sCollision::SbcInfoBase::ListRecord& entry(u32 i) const {
        return static_cast<const sCollision::SbcInfoBase::ListRecord*>(list.mpData)[i];
    }
    sCollision col;
    sCollision::Param param;
    sCollision::HitList list;
    std::vector<uScrollCollisionGeometry*> units;
};

const KzAABB kScrollSrcAround{KzVector3(-2, -2, -2, 0), KzVector3(2, 2, 2, 0)};

TEST_F(ScrollSource, TheOverlapQueryListsPartsThroughEveryFilter) {
    uScrollCollisionGeometry* u = addUnit();
    u->addGeometry()->setActive(false);  // an inactive second part is never listed
    col.move();
    ASSERT_EQ(overlap(kScrollSrcAround), 1u);
    EXPECT_EQ(entry(0).mIsGeometry, 1);
    EXPECT_EQ(entry(0).mGeometry, u);
    EXPECT_EQ(entry(0).mElement, 0u);
    EXPECT_EQ(overlap(KzAABB{KzVector3(5, 5, 5, 0), KzVector3(6, 6, 6, 0)}), 0u);

    struct Case {
        const char* what;
        void (*change)(sCollision::Param*, uScrollCollisionGeometry*);
    };
    const Case refused[] = {
        {"Move switch off", [](sCollision::Param*, uScrollCollisionGeometry* x) { x->setFlagBits(cUnit::FLAG_MOVE, false); }},
        {"no unit source bit", [](sCollision::Param* p, uScrollCollisionGeometry*) { p->mSources = 0x7; }},
        {"excluded unit",
         [](sCollision::Param* p, uScrollCollisionGeometry* x) {
             p->mIgnoreMode = 2;
             p->mIgnoreObject = x;
         }},
        {"type bits", [](sCollision::Param*, uScrollCollisionGeometry* x) { x->setScrollType(0x80000000u); }},
        {"group bits", [](sCollision::Param* p, uScrollCollisionGeometry*) { p->mGroupMask = 0x2; }},
        {"attribute filter",
         [](sCollision::Param*, uScrollCollisionGeometry* x) { x->getGeometryInfo(0)->mAttr[0] = 0; }},
    };
    for (const Case& c : refused) {
        sCollision::Param saved = param;
        u->setFlagBits(cUnit::FLAG_MOVE, true);
        u->setScrollType(0xFFFFFFFFu);
        u->getGeometryInfo(0)->mAttr[0] = 0x3FFFFFFFu;
        c.change(&param, u);
        EXPECT_EQ(overlap(kScrollSrcAround), 0u) << c.what;
        param = saved;
        param.mIgnoreMode = 0;
        param.mIgnoreObject = nullptr;
        param.mSources = 15;
        param.mGroupMask = 1;
    }
}

TEST_F(ScrollSource, APlacedUnitIsFoundWhereItsMatrixPutsIt) {
    uScrollCollisionGeometry* u = addUnit();
    u->setReserveMatrix(scrollSrcAt(10, 0, 0), true);
    col.move();
    EXPECT_EQ(overlap(kScrollSrcAround), 0u);
    EXPECT_EQ(overlap(KzAABB{KzVector3(8.5f, -1, -1, 0), KzVector3(9.5f, 1, 1, 0)}), 1u);
}

TEST_F(ScrollSource, ASphereCastStopsAtAPartAndTheNearerPartWins) {
    uScrollCollisionGeometry* u = addUnit();
    // A second sphere further along the cast; the nearer one must stop it.
    KzGeomSphere far(KzSphere{KzVector3(0, 0, 6, 1.0f)});
    u->addGeometry(&far, nullptr);
    u->setReserveMatrix(scrollSrcAt(0, 0, 5), true);
    col.move();
    KzVector3 end(0, 0, 20, 0);
    const KzVector3 start(0, 0, 0, 0);
    sCollision::TriangleInfo out;
    const u32 code = col.castSphereParam(&end, start, KzSphere{KzVector3(0, 0, 0, 0.5f)}, &out, &param);
    EXPECT_NE(code, 0u);
    // Touching at z = 5 - 1 - 0.5 = 3.5, stopped short of it.
    EXPECT_LT(end.z, 3.5f);
    EXPECT_GT(end.z, 3.0f);
    EXPECT_EQ(out.getScrollGeometry(), u);
    EXPECT_EQ(out.mElement, 0u);
    // Without the unit source the cast runs free.
    param.mSources = 0x7;
    KzVector3 free(0, 0, 20, 0);
    EXPECT_EQ(col.castSphereParam(&free, start, KzSphere{KzVector3(0, 0, 0, 0.5f)}, nullptr, &param), 0u);
    EXPECT_FLOAT_EQ(free.z, 20.0f);
}

TEST_F(ScrollSource, ASegmentCastFindsTheFirstPartAlongIt) {
    uScrollCollisionGeometry* ball = addUnit();  // radius 1 at x = 5
    ball->setReserveMatrix(scrollSrcAt(5, 0, 0), true);
    uScrollCollisionGeometry* box = addUnit();
    box->getGeometryInfo(0)->setType(KZ_GEOM_AABB);
    static_cast<KzGeomAABB*>(box->getGeometry(0))->mAABB = {KzVector3(-1, -1, -1, 0), KzVector3(1, 1, 1, 0)};
    box->setReserveMatrix(scrollSrcAt(10, 0, 0), true);
    col.move();
    struct Case {
        KzVector3 from, to;
        u32 found;  // 0 none, 1 the ball, 2 the box
        f32 x;      // the hit point's x
    };
    const Case cases[] = {
        {KzVector3(0, 0, 0, 0), KzVector3(20, 0, 0, 0), 1, 4.0f},
        {KzVector3(20, 0, 0, 0), KzVector3(0, 0, 0, 0), 2, 11.0f},
        {KzVector3(0, 3, 0, 0), KzVector3(20, 3, 0, 0), 0, 0.0f},
        {KzVector3(0, 0, 0, 0), KzVector3(3, 0, 0, 0), 0, 0.0f},
        {KzVector3(2, 0, 0, 0), KzVector3(2, 0, 0, 0), 0, 0.0f},  // no length, no direction
    };
    for (const Case& c : cases) {
        sCollision::TriangleInfo out;
        const u32 code = col.castLineSegment(KzLineSegment{c.from, c.to}, false, &out, &param);
        EXPECT_EQ(code != 0, c.found != 0) << c.from.x << " " << c.from.y;
        if (!c.found) continue;
        EXPECT_EQ(out.getScrollGeometry(), c.found == 1 ? ball : box);
        EXPECT_NEAR(out.mPosition.x, c.x, 1e-3f);
    }
}

void* gScrollSrcRetested = nullptr;

TEST_F(ScrollSource, AKeptHitOnAUnitIsRetestedAndDroppedOnceTheUnitIsGone) {
    uScrollCollisionGeometry* u = addUnit();
    u->setReserveMatrix(scrollSrcAt(0, 0, 5), true);
    col.move();
    ASSERT_EQ(overlap(KzAABB{KzVector3(-1, -1, 3, 0), KzVector3(1, 1, 7, 0)}), 1u);
    // The list walker hands the kept unit to the scroll kernel and marks
    // its answer as a unit's.
    struct Kernel {
        static bool scroll(sCollision*, KzGeometry*, sCollision::QueryContext*, void* unit,
                           sCollision::ScrCollisionInfo*) {
            gScrollSrcRetested = unit;
            return true;
        }
    };
    sCollision::QueryContext context;
    context.mpOwner = &col;
    context.mpParam = &param;
    context.mGroup[0].mpScrollFunc = &Kernel::scroll;
    context.mpHitList = &list;
    KzGeomSphere probe(KzSphere{KzVector3(0, 0, 3, 0.5f)});
    EXPECT_EQ(col.retestHitList(&probe, &context), 0x20u);
    EXPECT_EQ(gScrollSrcRetested, u);
    // A sphere cast over the same list stops at the unit.
    const KzSphere ball{KzVector3(0, 0, 0, 0.5f)};
    KzVector3 end(0, 0, 20, 0);
    EXPECT_NE(col.castSphereList(&end, KzVector3(0, 0, 0, 0), ball, &list, nullptr, &param), 0u);
    EXPECT_LT(end.z, 3.5f);
    // Withdrawn and deleted: the kept record names nothing any more.
    units.clear();
    delete u;
    col.move();
    gScrollSrcRetested = nullptr;
    EXPECT_EQ(col.retestHitList(&probe, &context), 0u);
    EXPECT_EQ(gScrollSrcRetested, nullptr);
    KzVector3 again(0, 0, 20, 0);
    EXPECT_EQ(col.castSphereList(&again, KzVector3(0, 0, 0, 0), ball, &list, nullptr, &param), 0u);
    EXPECT_FLOAT_EQ(again.z, 20.0f);
}

u32 gScrollSrcTested = 0;

TEST(ScrollSourceCheck, APartRefusedByThePreFilterDoesNotStopTheNextOnes) {
    sCollision col;
    uScrollCollisionGeometry u;
    u.setState(cUnit::STATE_ACTIVE);
    u.setGeometryNum(3);
    u.computeAABB();
    sCollision::Param param;
    struct Veto {
        static bool keep(KzObject*, sCollision::SbcInfo* hit, void*) { return hit->mElement != 0; }
        static bool test(sCollision*, sCollision::QueryContext*, sCollision::SbcInfo* hit, KzGeometry*,
                         sCollision::ScrCollisionInfo*, uScrollCollisionGeometry*, u32 index) {
            EXPECT_EQ(hit->mElement, index);
            gScrollSrcTested |= 1u << index;
            return true;
        }
    };
    KzObject vetoOwner;
    param.mFilterOwner = &vetoOwner;
    param.mFilterCallback = &Veto::keep;
    sCollision::QueryContext context;
    context.mpOwner = &col;
    context.mpParam = &param;
    EXPECT_TRUE(col.checkScrollGeometry(nullptr, &context, &u, nullptr, &Veto::test));
    EXPECT_EQ(gScrollSrcTested, 0x6u);
}

}  // namespace
