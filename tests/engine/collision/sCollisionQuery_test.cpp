#include "engine/collision/sCollisionQuery.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/collision/cSbcHeightField.h"
#include "engine/collision/rCollision.h"
#include "engine/collision/rCollisionHeightField.h"
#include "engine/collision/sCollisionBlockPool.h"
#include "engine/collision/sCollisionParam.h"
#include "engine/collision/sCollisionSbc.h"
#include "engine/core/KzStream.h"
#include "engine/geometry/KzGeomShapes.h"
#include "tests/support/SbcWriter.h"

namespace {

using testsupport::SbcTri;
using Info = sCollision::TriangleInfo;

// A floor quad 10 x 10 at y = 0 (normal +Y) split along (0,0,10)-(10,0,0):
// triangle 0 holds the corner (0,0,0), triangle 1 the corner (10,0,10).
std::vector<SbcTri> queryFloor(float x = 0.0f, float y = 0.0f, unsigned attribute = 0) {
    return {SbcTri{{{x, y, 0}, {x, y, 10}, {x + 10, y, 0}}, attribute},
            SbcTri{{{x + 10, y, 0}, {x, y, 10}, {x + 10, y, 10}}, attribute}};
}

// A wall triangle in the plane z = 20 facing +Z.
SbcTri queryWall() { return SbcTri{{{0, 0, 20}, {10, 0, 20}, {0, 10, 20}}, 1}; }

rCollision* queryMesh(const std::vector<std::vector<SbcTri>>& parts, bool quads) {
    testsupport::SbcOptions o;
    o.pairQuads = quads;
    o.attributes = {0x3FFFFFFF, 0x00000004};
    auto bytes = testsupport::makeSbc(parts, o);
    auto* mesh = new rCollision;
    KzMemoryStream stream(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    EXPECT_TRUE(mesh->load(&stream));
    return mesh;
}

KzLineSegment querySeg(float x0, float y0, float z0, float x1, float y1, float z1) {
    return KzLineSegment{KzVector3(x0, y0, z0, 0), KzVector3(x1, y1, z1, 0)};
}

KzMatrix queryAt(float x, float y, float z) {
    KzMatrix m = KzMatrix::identity();
    m.m[3][0] = x, m.m[3][1] = y, m.m[3][2] = z;
    return m;
}

class CollisionQuery : public ::testing::Test {
protected:
    void SetUp() override { col = new sCollision; }
    void TearDown() override {
        list.release();
        delete col;
        for (rCollision* m : meshes) m->release();
        for (rCollisionHeightField* f : fields) f->release();
    }
    // The floor quad (as one quad primitive) and the wall, unplaced.
    u32 addFloor(const std::vector<std::vector<SbcTri>>& parts, bool quads = true) {
        meshes.push_back(queryMesh(parts, quads));
        return col->registSbc(meshes.back(), 1, 0, true, false);
    }
    sCollision* col = nullptr;
    std::vector<rCollision*> meshes;
    std::vector<rCollisionHeightField*> fields;
    sCollision::Param param;
    sCollision::HitList list;
};

// ---- segment casts ----

TEST_F(CollisionQuery, SegmentCastHitsTheQuadTriangleAndSkipsBackFaces) {
    addFloor({queryFloor(), {queryWall()}});
    struct Case {
        KzLineSegment seg;
        bool bothSides;
        u32 code;
        u32 triangle;
        float fraction;
    } cases[] = {
        {querySeg(2, 5, 2, 2, -5, 2), false, sCollision::SURFACE_FLOOR, 0, 0.5f},  // first triangle of the quad
        {querySeg(8, 5, 8, 8, -15, 8), false, sCollision::SURFACE_FLOOR, 1, 0.25f},  // second triangle
        {querySeg(2, -5, 2, 2, 5, 2), false, 0, 0, 0.0f},                          // through the back
        {querySeg(2, -5, 2, 2, 5, 2), true, sCollision::SURFACE_FLOOR, 0, 0.5f},    // both sides
        {querySeg(2, 5, 12, 2, -5, 12), false, 0, 0, 0.0f},                        // beside the quad
        {querySeg(2, 5, 2, 2, 1, 2), false, 0, 0, 0.0f},                           // ends short of it
        {querySeg(2, 5, 2, 2, 0, 2), false, sCollision::SURFACE_FLOOR, 0, 1.0f},    // ends on it
        {querySeg(2, 2, 30, 2, 2, 10), false, sCollision::SURFACE_WALL, 0, 0.5f},   // the wall, in part 1
    };
    for (const Case& c : cases) {
        Info out;
        out.mDistance = -1.0f;
        const u32 code = col->castLineSegment(c.seg, c.bothSides, &out, &param);
        EXPECT_EQ(code, c.code) << c.seg.p0.x << " " << c.seg.p0.y << " " << c.seg.p0.z;
        if (!c.code) {
            EXPECT_EQ(out.mDistance, -1.0f);  // untouched
            continue;
        }
        EXPECT_EQ(out.mTriangle, c.triangle);
        EXPECT_FLOAT_EQ(out.mDistance, c.fraction);
        const KzVector3 expect = c.seg.p0 + (c.seg.p1 - c.seg.p0) * c.fraction;
        EXPECT_NEAR(out.mPosition.x, expect.x, 1e-4f);
        EXPECT_NEAR(out.mPosition.y, expect.y, 1e-4f);
        EXPECT_NEAR(out.mPosition.z, expect.z, 1e-4f);
        // The plane is the face's; the reported direction is the segment's, reversed.
        const KzVector3 u = (c.seg.p1 - c.seg.p0) * (1.0f / (c.seg.p1 - c.seg.p0).length());
        EXPECT_NEAR(out.mNormal.x, -u.x, 1e-5f);
        EXPECT_NEAR(out.mNormal.y, -u.y, 1e-5f);
        EXPECT_NEAR(out.mNormal.z, -u.z, 1e-5f);
        const f32 planeAt = out.mPlane[0] * out.mPosition.x + out.mPlane[1] * out.mPosition.y +
                            out.mPlane[2] * out.mPosition.z + out.mPlane[3];
        EXPECT_NEAR(planeAt, 0.0f, 1e-4f);
    }
    // Both sides report the same plane as the front cast from above.
    Info front, back;
    col->castLineSegment(querySeg(2, 5, 2, 2, -5, 2), false, &front, &param);
    col->castLineSegment(querySeg(2, -5, 2, 2, 5, 2), true, &back, &param);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(front.mPlane[i], back.mPlane[i]);
    // Without a result record the code still comes back.
    EXPECT_EQ(col->castLineSegment(querySeg(2, 5, 2, 2, -5, 2), false, nullptr, &param), 1u);
}

TEST_F(CollisionQuery, ZeroLengthSegmentFindsNothing) {
    addFloor({queryFloor()});
    Info out;
    out.mDistance = -1.0f;
    EXPECT_EQ(col->castLineSegment(querySeg(2, 0, 2, 2, 0, 2), true, &out, &param), 0u);
    EXPECT_EQ(out.mDistance, -1.0f);
    EXPECT_FALSE(col->checkSegment(querySeg(2, 0, 2, 2, 0, 2), &param));
}

TEST_F(CollisionQuery, SegmentInTheFacePlaneNeedsTheParallelEdgeForm) {
    addFloor({queryFloor()}, false);
    const KzLineSegment along = querySeg(-5, 0, 2, 5, 0, 2);  // in the plane y = 0, crossing the edge x = 0
    EXPECT_EQ(col->castLineSegment(along, true, nullptr, &param), 0u);
    param.mParallelEdges = 1;
    Info out;
    EXPECT_NE(col->castLineSegment(along, true, &out, &param), 0u);
    EXPECT_NEAR(out.mDistance, 0.5f, 1e-4f);  // at the edge x = 0
    EXPECT_NEAR(out.mPosition.x, 0.0f, 1e-4f);
}

TEST_F(CollisionQuery, PlacedMeshHitsComeBackInWorldSpace) {
    const u32 slot = addFloor({queryFloor()});
    // Turned a quarter about Y and lifted by 20.
    KzMatrix m = queryAt(100, 20, 0);
    m.m[0][0] = 0, m.m[0][2] = -1, m.m[2][0] = 1, m.m[2][2] = 0;
    ASSERT_TRUE(col->moveSbcAll(slot, &m, false));
    // The local point (2, 0, 2) lies at (102, 20, -2).
    Info out;
    EXPECT_EQ(col->castLineSegment(querySeg(102, 30, -2, 102, 10, -2), false, &out, &param), 1u);
    EXPECT_EQ(out.mMoving, 1);
    EXPECT_NEAR(out.mPosition.x, 102.0f, 1e-4f);
    EXPECT_NEAR(out.mPosition.y, 20.0f, 1e-4f);
    EXPECT_NEAR(out.mPosition.z, -2.0f, 1e-4f);
    EXPECT_NEAR(out.mPlane[1], 1.0f, 1e-5f);
    EXPECT_NEAR(out.mPlane[3], -20.0f, 1e-4f);
    EXPECT_NEAR(out.mDistance, 0.5f, 1e-5f);
    // Where the mesh used to be there is nothing.
    EXPECT_EQ(col->castLineSegment(querySeg(2, 5, 2, 2, -5, 2), false, nullptr, &param), 0u);
}

// The walk shape of a segment: its box grown by 1 below the long-segment
// limit, the segment itself from the limit on. A placed object's enter
// kernel gets a bounds object of the walk shape's kind.
u32 gQueryBoundsType = 0;
int queryRecordBounds(sCollision* owner, KzGeometry* bounds, sCollision::SbcInfo* hit, sCollision::ScrCollisionInfo* info) {
    gQueryBoundsType = bounds ? bounds->mType : 0;
    return 0;
}

TEST_F(CollisionQuery, LongSegmentsWalkWithThemselves) {
    const u32 slot = addFloor({queryFloor()});
    const KzMatrix m = queryAt(0, 0, 0);
    ASSERT_TRUE(col->moveSbcAll(slot, &m, false));
    const f32 exact = 3000.0f;
    const f32 shorter = std::nextafter(exact, 0.0f);
    struct Case {
        f32 length;
        u32 type;
    } cases[] = {{exact, KZ_GEOM_LINESEGMENT}, {shorter, KZ_GEOM_AABB}};
    for (const Case& c : cases) {
        sCollision::QueryContext context;
        col->setupLineSegmentQuery(&context, &param, false);
        context.mGroup[0].mpEnterLocalFunc = queryRecordBounds;
        gQueryBoundsType = 0;
        const KzLineSegment seg = querySeg(2, c.length - 1, 2, 2, -1, 2);
        ASSERT_EQ((seg.p1 - seg.p0).lengthSq(), c.length * c.length);
        col->findLineSegment(seg, false, nullptr, &context, &sCollision::walkStaticCollision);
        EXPECT_EQ(gQueryBoundsType, c.type) << c.length;
    }
}

// The pre-filter sees each triangle of a quad: only the ones it keeps are
// tested.
bool queryKeepSecond(KzObject*, sCollision::SbcInfo* hit, void*) { return hit->mTriangle == 1; }

TEST_F(CollisionQuery, PrefilterKeepsSingleTrianglesOfAQuad) {
    addFloor({queryFloor()});
    KzObject owner;
    param.mFilterOwner = &owner;
    param.mFilterCallback = queryKeepSecond;
    Info out;
    EXPECT_EQ(col->castLineSegment(querySeg(2, 5, 2, 2, -5, 2), false, &out, &param), 0u);
    EXPECT_EQ(col->castLineSegment(querySeg(8, 5, 8, 8, -5, 8), false, &out, &param), 1u);
    EXPECT_EQ(out.mTriangle, 1u);
}

TEST_F(CollisionQuery, ParamFiltersObjectsAndAttributes) {
    const u32 slot = addFloor({queryFloor(0, 0, 1)});
    const KzLineSegment down = querySeg(2, 5, 2, 2, -5, 2);
    struct Case {
        const char* what;
        void (*change)(sCollision::Param&, sCollision::Sbc*);
        bool hits;
    } cases[] = {
        {"defaults", [](sCollision::Param&, sCollision::Sbc*) {}, true},
        {"kind mask", [](sCollision::Param& p, sCollision::Sbc*) { p.mKindMask = 2; }, false},
        {"group mask", [](sCollision::Param& p, sCollision::Sbc*) { p.mGroupMask = 2; }, false},
        {"attribute", [](sCollision::Param& p, sCollision::Sbc*) { p.mAttrFilter = 0x3; }, false},
        {"attribute kept", [](sCollision::Param& p, sCollision::Sbc*) { p.mAttrFilter = 0x4; }, true},
        {"excluded object", [](sCollision::Param& p, sCollision::Sbc* b) { p.mIgnoreMode = 1, p.mIgnoreObject = b; },
         false},
        {"no static sources", [](sCollision::Param& p, sCollision::Sbc*) { p.mSources = 8; }, false},
        {"inactive", [](sCollision::Param&, sCollision::Sbc* b) { b->mActive = 0; }, false},
    };
    for (const Case& c : cases) {
        sCollision::Param p;
        sCollision::Sbc* body = col->getSbc(slot);
        body->mActive = 1;
        c.change(p, body);
        EXPECT_EQ(col->castLineSegment(down, false, nullptr, &p) != 0, c.hits) << c.what;
    }
}

TEST_F(CollisionQuery, HitCallbackRunsOnceAfterTheWalk) {
    addFloor({queryFloor()});
    struct Seen : KzObject {
        int calls = 0;
        u32 triangle = 99;
    } seen;
    param.setCallback(&seen,
                      [](KzObject* o, sCollision::SbcInfo* hit, void*) {
                          auto* s = static_cast<Seen*>(o);
                          ++s->calls;
                          s->triangle = hit->mTriangle;
                      },
                      nullptr);
    EXPECT_EQ(col->castLineSegment(querySeg(8, 5, 8, 8, -5, 8), false, nullptr, &param), 1u);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.triangle, 1u);
}

// ---- retests ----

sCollision::SbcInfoBase::ListRecord* queryItems(sCollision::HitList& l) {
    return static_cast<sCollision::SbcInfoBase::ListRecord*>(l.mpData);
}

TEST_F(CollisionQuery, RetestsWalkOnlyTheListedElements) {
    addFloor({queryFloor(), queryFloor(20)});
    // A list of the first part's quad only.
    KzGeomAABB around(KzVector3(1, -1, 1, 0), KzVector3(9, 1, 9, 0));
    ASSERT_EQ(col->checkGeometry(&around, &list, &param), 1u);
    const KzLineSegment first = querySeg(2, 5, 2, 2, -5, 2), second = querySeg(22, 5, 2, 22, -5, 2);
    Info full, listed;
    EXPECT_EQ(col->castLineSegmentList(first, &list, false, &listed, &param),
              col->castLineSegment(first, false, &full, &param));
    EXPECT_FLOAT_EQ(listed.mDistance, full.mDistance);
    EXPECT_EQ(listed.mTriangle, full.mTriangle);
    // The second part is not in the list; with the full-walk byte it is.
    EXPECT_EQ(col->castLineSegmentList(second, &list, false, nullptr, &param), 0u);
    list.mFull = 1;
    EXPECT_EQ(col->castLineSegmentList(second, &list, false, nullptr, &param),
              col->castLineSegment(second, false, nullptr, &param));
    list.mFull = 0;
    // Entries whose quad, part or triangle are gone are skipped, not read.
    sCollision::SbcInfoBase::ListRecord kept = queryItems(list)[0];
    const u32 bad[][3] = {{kept.mPart, 7, kept.mTriangle}, {9, kept.mWord3, kept.mTriangle},
                          {kept.mPart, kept.mWord3, 40}, {kept.mPart, kept.mWord3, 1000}};
    for (const auto& b : bad) {
        queryItems(list)[0] = kept;
        queryItems(list)[0].mPart = b[0];
        queryItems(list)[0].mWord3 = b[1];
        queryItems(list)[0].mTriangle = b[2];
        EXPECT_EQ(col->castLineSegmentList(first, &list, false, nullptr, &param), 0u) << b[0] << " " << b[1] << " " << b[2];
    }
    queryItems(list)[0] = kept;
    queryItems(list)[0].mSbcIndex = queryItems(list)[0].mSbcIndex2 = 77;
    EXPECT_EQ(col->castLineSegmentList(first, &list, false, nullptr, &param), 0u);
    queryItems(list)[0] = kept;
    // An object excluded after the list was made is skipped.
    param.mIgnoreMode = 1;
    param.mIgnoreObject = col->getSbc(0);
    EXPECT_EQ(col->castLineSegmentList(first, &list, false, nullptr, &param), 0u);
}

// Enter kernels counted by kind while the real segment kernels run.
u32 gQueryLocalEnters = 0, gQueryWorldEnters = 0;
sCollision::QueryContext::EnterFunc gQueryRealLocal = nullptr, gQueryRealWorld = nullptr;
int queryCountLocal(sCollision* o, KzGeometry* b, sCollision::SbcInfo* h, sCollision::ScrCollisionInfo* i) {
    ++gQueryLocalEnters;
    return gQueryRealLocal(o, b, h, i);
}
int queryCountWorld(sCollision* o, KzGeometry* b, sCollision::SbcInfo* h, sCollision::ScrCollisionInfo* i) {
    ++gQueryWorldEnters;
    return gQueryRealWorld(o, b, h, i);
}

TEST_F(CollisionQuery, ListEntriesOfOnePartEnterItOnce) {
    // Two quads in one part of an unplaced mesh, then the same placed.
    std::vector<SbcTri> two = queryFloor();
    for (const SbcTri& t : queryFloor(10)) two.push_back(t);
    const u32 slot = addFloor({two});
    KzGeomAABB all(KzVector3(-1, -1, -1, 0), KzVector3(21, 1, 11, 0));
    ASSERT_EQ(col->checkGeometry(&all, &list, &param), 2u);
    for (int placed = 0; placed < 2; ++placed) {
        if (placed) {
            const KzMatrix m = queryAt(0, 0, 0);
            ASSERT_TRUE(col->moveSbcAll(slot, &m, false));
        }
        sCollision::QueryContext context;
        col->setupLineSegmentQuery(&context, &param, false);
        gQueryRealLocal = context.mGroup[0].mpEnterLocalFunc;
        gQueryRealWorld = context.mGroup[0].mpEnterWorldFunc;
        context.mGroup[0].mpEnterLocalFunc = queryCountLocal;
        context.mGroup[0].mpEnterWorldFunc = queryCountWorld;
        context.mpHitList = &list;
        gQueryLocalEnters = gQueryWorldEnters = 0;
        Info out;
        // A segment whose box holds both quads.
        EXPECT_EQ(col->findLineSegment(querySeg(8, 5, 2, 13, -5, 2), false, &out, &context, &sCollision::retestHitList),
                  1u);
        EXPECT_NEAR(out.mPosition.x, 10.5f, 1e-4f);
        // Unplaced: one world enter; placed: one local enter.
        EXPECT_EQ(gQueryWorldEnters, placed ? 0u : 1u) << placed;
        EXPECT_EQ(gQueryLocalEnters, placed ? 1u : 0u) << placed;
    }
}

TEST_F(CollisionQuery, LastHitRetestFallsBackToTheFullWalk) {
    addFloor({queryFloor(), queryFloor(20)});
    Info last;
    ASSERT_EQ(col->castLineSegment(querySeg(2, 5, 2, 2, -5, 2), false, &last, &param), 1u);
    // The same element again, and one the last hit does not name: the full walk.
    Info again;
    EXPECT_EQ(col->castLineSegmentRecord(querySeg(3, 5, 3, 3, -5, 3), &last, false, &again, &param), 1u);
    EXPECT_EQ(again.mPart, last.mPart);
    EXPECT_EQ(col->castLineSegmentRecord(querySeg(22, 5, 2, 22, -5, 2), &last, false, &again, &param), 1u);
    EXPECT_EQ(again.mPart, 1u);
    EXPECT_EQ(col->castLineSegmentRecord(querySeg(-22, 5, 2, -22, -5, 2), &last, false, &again, &param), 0u);
    EXPECT_EQ(col->castLineSegmentRecord(querySeg(22, 5, 2, 22, -5, 2), nullptr, false, &again, &param), 1u);
}

// ---- the overlap query ----

TEST_F(CollisionQuery, CheckGeometryListsEachQuadOnce) {
    addFloor({queryFloor(), queryFloor(20)});
    KzGeomAABB both(KzVector3(1, -1, 1, 0), KzVector3(9, 1, 9, 0));
    EXPECT_EQ(col->checkGeometry(&both, &list, &param), 1u);
    EXPECT_EQ(queryItems(list)[0].mPart, 0u);
    // A second call replaces the list.
    KzGeomSphere sphere(KzSphere{KzVector3(25, 0, 5, 3)});
    EXPECT_EQ(col->checkGeometry(&sphere, &list, &param), 1u);
    EXPECT_EQ(queryItems(list)[0].mPart, 1u);
    KzGeomAABB all(KzVector3(-1, -1, -1, 0), KzVector3(31, 1, 11, 0));
    EXPECT_EQ(col->checkGeometry(&all, &list, &param), 2u);
    // Nothing there: an empty list without storage.
    KzGeomAABB empty(KzVector3(100, 100, 100, 0), KzVector3(101, 101, 101, 0));
    EXPECT_EQ(col->checkGeometry(&empty, &list, &param), 0u);
    EXPECT_EQ(list.mpData, nullptr);
    // A shape it cannot test finds nothing and walks nothing.
    KzGeomRay ray;
    ray.mRay.from = KzVector3(2, 5, 2, 0);
    ray.mRay.dir = KzVector3(0, -1, 0, 0);
    EXPECT_EQ(col->checkGeometry(&all, &list, &param), 2u);
    EXPECT_EQ(col->checkGeometry(&ray, &list, &param), 0u);
    EXPECT_EQ(list.mCount, 0u);
}

TEST_F(CollisionQuery, CheckGeometryInsideAPlacedMesh) {
    const u32 slot = addFloor({queryFloor()});
    const KzMatrix m = queryAt(0, 50, 0);
    ASSERT_TRUE(col->moveSbcAll(slot, &m, false));
    KzGeomSphere at(KzSphere{KzVector3(5, 50, 5, 1)});
    KzGeomSphere old(KzSphere{KzVector3(5, 0, 5, 1)});
    EXPECT_EQ(col->checkGeometry(&at, &list, &param), 1u);
    EXPECT_EQ(col->checkGeometry(&old, &list, &param), 0u);
}

TEST_F(CollisionQuery, OriginalCheckReportsEveryTriangleToItsOwner) {
    addFloor({queryFloor()});
    struct Owner : KzObject {
        std::vector<u32> triangles;
    } owner;
    auto hit = [](KzObject* o, sCollision::SbcInfo* h, u32 value, u32) -> u32 {
        static_cast<Owner*>(o)->triangles.push_back(h->mTriangle * 10 + value);
        return 1;
    };
    KzGeomAABB box(KzVector3(1, -1, 1, 0), KzVector3(9, 1, 9, 0));
    EXPECT_EQ(col->checkGeometryOriginal(&box, nullptr, &owner, hit, 3), 1u);
    EXPECT_EQ(owner.triangles, (std::vector<u32>{3, 13}));
    owner.triangles.clear();
    KzGeomLineSegment seg(querySeg(8, 5, 8, 8, -5, 8));
    EXPECT_EQ(col->checkGeometryOriginal(&seg, nullptr, &owner, hit, 0), 1u);
    EXPECT_EQ(owner.triangles, (std::vector<u32>{10}));
}

// ---- area queries ----

TEST_F(CollisionQuery, AreaPolygonsCollectUpToTheMaximum) {
    addFloor({queryFloor(), {queryWall()}});
    KzGeomAABB box(KzVector3(1, -1, 1, 0), KzVector3(9, 5, 25, 0));
    sCollision::AreaTriangle out[4];
    EXPECT_EQ(col->getAreaPolygons(&box, out, 4, &param), 3u);
    EXPECT_EQ(out[0].mId, 0);
    EXPECT_EQ(out[1].mId, 1);
    EXPECT_EQ(out[2].mId, 2);  // the wall, first triangle of the second part
    EXPECT_FLOAT_EQ(out[2].mCorner[0].z, 20.0f);
    EXPECT_EQ(col->getAreaPolygons(&box, out, 2, &param), 2u);
    EXPECT_EQ(col->getAreaPolygons(&box, out, 0, &param), 0u);
    // Floors are turned away by the filter (0, 1, 0) / 0.5, walls kept.
    sCollision::AreaCorners corners[4];
    EXPECT_EQ(col->getAreaPolygonCorners(&box, corners, 4, &param, true, KzVector3(0, 1, 0, 0), 0.5f), 1u);
    EXPECT_FLOAT_EQ(corners[0].mCorner[0].z, 20.0f);
    EXPECT_EQ(col->getAreaPolygonCorners(&box, corners, 4, &param, false, KzVector3(0, 1, 0, 0), 0.5f), 3u);
    KzGeomRay ray;
    EXPECT_EQ(col->getAreaPolygons(&ray, out, 4, &param), 0u);
}

// ---- line of sight ----

TEST_F(CollisionQuery, LineOfSightAllowsASmallEdgeMargin) {
    // One triangle with edges of length 1 (as one triangle, no quad).
    addFloor({{SbcTri{{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}, 0}}}, false);
    EXPECT_TRUE(col->checkSegment(querySeg(0.2f, 1, -0.001f, 0.2f, -1, -0.001f), &param));
    EXPECT_FALSE(col->checkSegment(querySeg(0.2f, 1, -0.1f, 0.2f, -1, -0.1f), &param));
    EXPECT_FALSE(col->checkSegment(querySeg(0.2f, -1, 0.2f, 0.2f, 1, 0.2f), &param));  // the back
    EXPECT_TRUE(col->checkSegmentSwept(querySeg(0.2f, 1, 0.2f, 0.2f, -1, 0.2f), &param));
}

// ---- height fields ----

TEST_F(CollisionQuery, HeightFieldCellsByFlagAndTriangle) {
    // A 4 x 4 field at height 1 (cells of one unit).
    const std::vector<float> heights(25, 1.0f);
    auto bytes = testsupport::makeSbch(4, 4, heights);
    auto* field = new rCollisionHeightField;
    fields.push_back(field);
    KzMemoryStream stream(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    ASSERT_TRUE(field->load(&stream));
    // Attribute word 0 would fail the default filter: give it a bit.
    const_cast<rCollisionHeightField::Attribute*>(field->getAttribute(0))->mBytes[0] = 1;
    col->getHeightFields()->add(field);
    param.mSources = 0;  // height fields are walked whatever the sources
    Info out;
    // Triangles one by one, then as flat and as planar cells.
    for (int form = 0; form < 3; ++form) {
        for (u32 r = 0; r < field->getRecordCount(); ++r) {
            auto* rec = const_cast<rCollisionHeightField::Record*>(field->getRecord(r));
            rec->mFlat = form == 1;
            rec->mPlanar = form == 2;
        }
        EXPECT_EQ(col->castLineSegment(querySeg(1.25f, 5, 1.5f, 1.25f, -5, 1.5f), false, &out, &param), 1u) << form;
        EXPECT_NEAR(out.mPosition.y, 1.0f, 1e-5f);
        EXPECT_NEAR(out.mDistance, 0.4f, 1e-5f);
        EXPECT_EQ(out.mHeightIndex, 0);
        EXPECT_EQ(out.mCellX, 1u);
        EXPECT_EQ(out.mCellZ, 1u);
        EXPECT_EQ(col->castLineSegment(querySeg(1.25f, -5, 1.5f, 1.25f, 5, 1.5f), false, nullptr, &param), 0u);
        EXPECT_EQ(col->castLineSegment(querySeg(6, 5, 1.5f, 6, -5, 1.5f), false, nullptr, &param), 0u);
    }
    // The vertical ray does not look at height fields.
    EXPECT_EQ(col->castRayY(KzRayY{{1.5f, 5, 1.5f}, -1.0f}, &out, &param), 0u);
    // The overlap query takes their triangles one by one.
    KzGeomSphere sphere(KzSphere{KzVector3(1.5f, 1, 1.5f, 0.2f)});
    EXPECT_GE(col->checkGeometry(&sphere, &list, &param), 1u);
    EXPECT_EQ(queryItems(list)[0].mHeightIndex, 0);
}

// ---- hit rules ----

TEST(CollisionHitRules, BetterHitKeepsTheFirstAtEqualFractions) {
    struct Case {
        f32 bestDistance, bestFraction, distance, fraction;
        bool better;
    } cases[] = {
        {FLT_MAX, FLT_MAX, 5.0f, 0.7f, true},  // nothing held yet
        {-0.5f, 0.0f, -0.2f, 0.0f, false},     // resting contact held: shallower loses
        {-0.5f, 0.0f, -0.7f, 0.0f, true},      // deeper wins
        {0.0f, 0.4f, 0.0f, 0.4f, false},       // equal fraction: the first stays
        {0.0f, 0.4f, 0.0f, 0.3f, true},
        {0.0f, 0.4f, -1.0f, 0.5f, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isBetterHit(c.bestDistance, c.bestFraction, c.distance, c.fraction), c.better)
            << c.bestDistance << " " << c.bestFraction << " " << c.distance << " " << c.fraction;
    }
    KzAABB out;
    mergeAABB(&out, KzAABB{KzVector3(0, 1, 2, 9), KzVector3(3, 4, 5, 9)}, KzAABB{KzVector3(-1, 2, 1, 9), KzVector3(2, 6, 4, 9)});
    EXPECT_FLOAT_EQ(out.minpos.x, -1.0f);
    EXPECT_FLOAT_EQ(out.minpos.y, 1.0f);
    EXPECT_FLOAT_EQ(out.maxpos.y, 6.0f);
    EXPECT_FLOAT_EQ(out.maxpos.z, 5.0f);
    EXPECT_EQ(out.minpos.w, 0.0f);
}

TEST_F(CollisionQuery, SweepsPreferFloorsWithinATolerance) {
    sCollision::ScrCollisionInfoCastConvex record;
    record.mpParam = &param;
    sCollision::SbcInfo candidate;
    const KzVector3 floorContact(0, -1, 0, 0), wallContact(1, 0, 0, 0);
    // Kept: a wall at 0.5 (reported normal -contact).
    record.mHitTime = 0.5f;
    record.mHitNormal = KzVector3(-1, 0, 0, 0);
    EXPECT_TRUE(col->acceptBetterHit(0.5005f, floorContact, &candidate, &record, -floorContact, 0.01f));
    EXPECT_FALSE(col->acceptBetterHit(0.502f, floorContact, &candidate, &record, -floorContact, 0.01f));
    // Kept: a floor at 0.5; a wall just in front does not replace it.
    record.mHitNormal = KzVector3(0, 1, 0, 0);
    EXPECT_FALSE(col->acceptBetterHit(0.4995f, wallContact, &candidate, &record, -wallContact, 0.01f));
    EXPECT_TRUE(col->acceptBetterHit(0.3f, wallContact, &candidate, &record, -wallContact, 0.01f));
    // A face contact up to one skin behind a kept edge contact replaces it.
    record.mEdgeContact = 1;
    EXPECT_TRUE(col->acceptBetterHit(0.505f, floorContact, &candidate, &record, -floorContact, 0.01f));
    EXPECT_FALSE(col->acceptBetterHit(0.505f, floorContact, &candidate, &record, KzVector3(0, 0.9f, 0, 0), 0.01f));
    EXPECT_FALSE(col->acceptBetterHit(0.0f, floorContact, &candidate, &record, -floorContact, 0.01f));
    record.mTimeCap = 1.0f;
    EXPECT_FALSE(col->acceptBetterHit(0.3f, wallContact, &candidate, &record, -wallContact, 0.01f));
}

// A stand-in sweep kernel: the first floor triangle it is offered gives a
// contact at the fraction and separation the test sets.
f32 gQuerySweepFraction = 0.0f, gQuerySweepDistance = 0.0f;
int querySweepKernel(sCollision*, sCollision::SbcInfo* hit, sCollision::ScrCollisionInfo* base) {
    auto* r = static_cast<sCollision::ScrCollisionInfoCastConvex*>(base);
    if (r->mContact.hit) return 0;
    r->mContact.point = KzVector3(2, 0, 2, 0);
    r->mContact.normal = KzVector3(0, -1, 0, 0);  // into the floor
    r->mContact.distance = gQuerySweepDistance;
    r->mContact.param = gQuerySweepFraction;
    r->mContact.hit = 1;
    r->mHitPlane = KzPlane{{0, 1, 0}, 0};
    r->mHitNormal = KzVector3(0, 1, 0, 0);
    r->mHitTime = gQuerySweepFraction;
    r->mHit = *hit;
    return 1;
}

TEST_F(CollisionQuery, SweepCoreStopsTheShapeOffTheContact) {
    addFloor({queryFloor()});
    struct Case {
        f32 fraction, distance;
        KzVector3 end;
    } cases[] = {
        {0.5f, 0.0f, KzVector3(2, 3.1f, 2, 0)},     // start + motion * t + 0.1 n
        {0.0f, -0.05f, KzVector3(2, 5.15f, 2, 0)},  // resting 0.05 deep: up by 0.15
    };
    for (const Case& c : cases) {
        gQuerySweepFraction = c.fraction;
        gQuerySweepDistance = c.distance;
        KzGeomSphere sphere(KzSphere{KzVector3(0, 0, 0, 1)});
        const KzVector3 start(2, 5, 2, 0);
        sCollision::ScrCollisionInfoCastConvex record(start, KzVector3(0, -4, 0, 0), &sphere, &sphere, nullptr, 0.01f);
        sCollision::QueryContext context;
        context.mpOwner = col;
        context.mpParam = &param;
        context.mGroup[0].mpTriangleFunc = querySweepKernel;
        KzVector3 end(2, 1, 2, 0);
        Info out;
        EXPECT_EQ(col->sweepFirstHit(&end, start, &out, &param, &context, &record, &sCollision::walkStaticCollision),
                  sCollision::SURFACE_FLOOR);
        EXPECT_NEAR(end.x, c.end.x, 1e-5f);
        EXPECT_NEAR(end.y, c.end.y, 1e-5f);
        EXPECT_NEAR(end.z, c.end.z, 1e-5f);
        EXPECT_NEAR(out.mNegDepth, -c.distance, 1e-6f);
        EXPECT_FLOAT_EQ(out.mDistance, c.fraction);
    }
    // Nothing in reach: the end and the record stay.
    KzGeomSphere sphere(KzSphere{KzVector3(0, 0, 0, 1)});
    sCollision::ScrCollisionInfoCastConvex record(KzVector3(50, 5, 50, 0), KzVector3(0, -4, 0, 0), &sphere, &sphere,
                                                  nullptr, 0.01f);
    sCollision::QueryContext context;
    context.mpOwner = col;
    context.mpParam = &param;
    context.mGroup[0].mpTriangleFunc = querySweepKernel;
    KzVector3 end(50, 1, 50, 0);
    EXPECT_EQ(col->sweepFirstHit(&end, KzVector3(50, 5, 50, 0), nullptr, &param, &context, &record,
                                 &sCollision::walkStaticCollision),
              0u);
    EXPECT_EQ(end.y, 1.0f);
}

TEST(CollisionQueryRecords, SegmentAgainstTriangle) {
    // The triangle (0,0,0) (0,0,1) (1,0,0), normal +Y, edges of length 1.
    const KzVector3 c0(0, 0, 0, 0), c1(0, 0, 1, 0), c2(1, 0, 0, 0), n(0, 1, 0, 0);
    struct Case {
        KzVector3 a, b;
        bool coplanar, oneSided, hit;
        f32 param;
    } cases[] = {
        {KzVector3(0.2f, 1, 0.2f, 0), KzVector3(0.2f, -1, 0.2f, 0), false, true, true, 0.5f},
        {KzVector3(0.2f, -1, 0.2f, 0), KzVector3(0.2f, 1, 0.2f, 0), false, true, false, 0},   // leaves the front
        {KzVector3(0.2f, -1, 0.2f, 0), KzVector3(0.2f, 1, 0.2f, 0), false, false, true, 0.5f},
        {KzVector3(0.2f, 1, -0.005f, 0), KzVector3(0.2f, -1, -0.005f, 0), false, true, true, 0.5f},  // 0.005 outside
        {KzVector3(0.2f, 1, -0.02f, 0), KzVector3(0.2f, -1, -0.02f, 0), false, true, false, 0},
        {KzVector3(0.2f, 1, 0.2f, 0), KzVector3(0.2f, 0.5f, 0.2f, 0), false, true, false, 0},  // ends short
        {KzVector3(-1, 0, 0.3f, 0), KzVector3(1, 0, 0.3f, 0), false, false, false, 0},         // in the plane
        {KzVector3(-1, 0, 0.3f, 0), KzVector3(1, 0, 0.3f, 0), true, false, true, 0.5f},         // meets edge x = 0
    };
    for (const Case& c : cases) {
        ClosestPointResult r;
        r.prepare();
        EXPECT_EQ(testSegmentTriangle(c.a, c.b, c0, c1, c2, n, c.coplanar, c.oneSided, &r), c.hit)
            << c.a.x << " " << c.a.y << " " << c.a.z;
        if (!c.hit) continue;
        EXPECT_NEAR(r.param, c.param, 1e-5f);
        EXPECT_EQ(r.hit, 1);
        EXPECT_NEAR(r.normal.length(), 1.0f, 1e-5f);
    }
}

TEST(CollisionQueryRecords, HitDirectionFollowsThePlacement) {
    sCollision::ScrCollisionInfoFind record;
    record.mHitNormal = KzVector3(0, 2, 0, 0);
    sCollision::SbcInfo hit;
    // Without a placement: as stored, length and all.
    EXPECT_EQ(record.getHitDirection(hit).y, 2.0f);
    KzMatrix turn = KzMatrix::identity();
    turn.m[1][1] = 0, turn.m[1][2] = 1, turn.m[2][1] = -1, turn.m[2][2] = 0;  // +Y to +Z
    hit.mMoving = 1;
    hit.mPlacement = &turn;
    const KzVector3 d = record.getHitDirection(hit);
    EXPECT_NEAR(d.z, 1.0f, 1e-6f);
    EXPECT_NEAR(d.y, 0.0f, 1e-6f);
    EXPECT_EQ(d.w, 0.0f);
}

TEST(CollisionQueryRecords, ConstructionAndReset) {
    KzGeomSphere sphere(KzSphere{KzVector3(0, 0, 0, 1)});
    sCollision::ScrCollisionInfoCastConvex r(KzVector3(1, 2, 3, 7), KzVector3(0, -5, 0, 7), &sphere, &sphere, nullptr,
                                             0.01f);
    EXPECT_EQ(r.mLocalPos.y, 2.0f);
    EXPECT_EQ(r.mLocalMove.y, -5.0f);
    EXPECT_EQ(r.mPos.w, 0.0f);
    EXPECT_EQ(r.mHitTime, FLT_MAX);
    r.mHitTime = 0.2f;
    r.mContact.distance = -0.3f;
    r.mContact.hit = 1;
    r.reset();
    EXPECT_EQ(r.mHitTime, FLT_MAX);
    EXPECT_EQ(r.mContact.hit, 0);
    EXPECT_EQ(r.mContact.distance, -0.3f);  // the separation stays
    // The swept box of a unit sphere moving by (10, 0, 0).
    r.mLocalPos = KzVector3(0, 0, 0, 0);
    r.mLocalMove = KzVector3(10, 0, 0, 0);
    KzAABB box;
    ASSERT_TRUE(r.getSweptBox(&box));
    EXPECT_FLOAT_EQ(box.minpos.x, -1.01f);
    EXPECT_FLOAT_EQ(box.maxpos.x, 11.01f);
    EXPECT_FLOAT_EQ(box.maxpos.y, 1.01f);
}

// ---- vertical ray ----

TEST_F(CollisionQuery, VerticalRayMeetsFrontFacesOnly) {
    addFloor({queryFloor(), {queryWall()}});
    Info out;
    // Down from 5 with dir -2: the floor lies at 2.5 times dir (beyond it,
    // the ray is bounded only from below).
    EXPECT_EQ(col->castRayY(KzRayY{{2, 5, 2}, -2.0f}, &out, &param), sCollision::SURFACE_FLOOR);
    EXPECT_FLOAT_EQ(out.mDistance, 2.5f);
    EXPECT_FLOAT_EQ(out.mPosition.y, 0.0f);
    EXPECT_FLOAT_EQ(out.mNormal.y, 2.0f);  // (0, -dir, 0), not the face normal
    EXPECT_FLOAT_EQ(out.mPlane[1], 1.0f);
    EXPECT_EQ(out.mTriangle, 0u);
    EXPECT_EQ(col->castRayY(KzRayY{{8, 5, 8}, -1.0f}, &out, &param), sCollision::SURFACE_FLOOR);
    EXPECT_EQ(out.mTriangle, 1u);
    // Starting on the face: t = 0.
    EXPECT_EQ(col->castRayY(KzRayY{{2, 0, 2}, -1.0f}, &out, &param), sCollision::SURFACE_FLOOR);
    EXPECT_FLOAT_EQ(out.mDistance, 0.0f);
    // Up from below meets the back; the wall is parallel; beside is empty.
    out.mDistance = -1.0f;
    EXPECT_EQ(col->castRayY(KzRayY{{2, -5, 2}, 1.0f}, &out, &param), 0u);
    EXPECT_EQ(col->castRayY(KzRayY{{2, 5, 20}, -1.0f}, &out, &param), 0u);
    EXPECT_EQ(col->castRayY(KzRayY{{-2, 5, 2}, -1.0f}, &out, &param), 0u);
    EXPECT_EQ(out.mDistance, -1.0f);
}

TEST_F(CollisionQuery, VerticalRayIntoAPlacedMesh) {
    const u32 slot = addFloor({queryFloor()});
    KzMatrix m = queryAt(50, 3, 0);
    ASSERT_TRUE(col->moveSbcAll(slot, &m, false));
    Info out;
    EXPECT_EQ(col->castRayY(KzRayY{{52, 10, 2}, -1.0f}, &out, &param), sCollision::SURFACE_FLOOR);
    EXPECT_FLOAT_EQ(out.mPosition.x, 52.0f);
    EXPECT_FLOAT_EQ(out.mPosition.y, 3.0f);
    EXPECT_FLOAT_EQ(out.mPlane[3], -3.0f);
    EXPECT_FLOAT_EQ(out.mDistance, 7.0f);
}

}  // namespace
