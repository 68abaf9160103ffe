#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "engine/collision/cSbcHeightField.h"
#include "engine/collision/rCollision.h"
#include "engine/collision/rCollisionHeightField.h"
#include "engine/collision/sCollisionBlockPool.h"
#include "engine/collision/sCollisionParam.h"
#include "engine/collision/sCollisionQuery.h"
#include "engine/collision/sCollisionSbc.h"
#include "engine/core/KzStream.h"
#include "engine/geometry/KzGeomShapes.h"
#include "tests/support/SbcWriter.h"

namespace {

using testsupport::SbcTri;
using SweepInfo = sCollision::TriangleInfo;
using SweepRecord = sCollision::ScrCollisionInfoCastConvex;

// A floor quad 10 x 10 at height y split along (0,0,10)-(10,0,0).
std::vector<SbcTri> sweepFloor(float y = 0.0f) {
    return {SbcTri{{{0, y, 0}, {0, y, 10}, {10, y, 0}}, 0}, SbcTri{{{10, y, 0}, {0, y, 10}, {10, y, 10}}, 0}};
}

// A wall in the plane x = 5 facing -X, 10 high and 10 deep.
std::vector<SbcTri> sweepWall() {
    return {SbcTri{{{5, 0, 0}, {5, 0, 10}, {5, 10, 0}}, 1}, SbcTri{{{5, 10, 0}, {5, 0, 10}, {5, 10, 10}}, 1}};
}

KzVector3 sweepV(float x, float y, float z) { return KzVector3(x, y, z, 0.0f); }

KzSphere sweepBall(float r) { return KzSphere{KzVector3(0, 0, 0, r)}; }

KzCapsule sweepCapsule(float half, float r) {
    KzCapsule c;
    c.p0 = sweepV(0, -half, 0);
    c.p1 = sweepV(0, half, 0);
    c.r = r;
    return c;
}

class CollisionSweep : public ::testing::Test {
protected:
    void SetUp() override { col = new sCollision; }
    void TearDown() override {
        delete col;
        for (rCollision* m : meshes) m->release();
        for (rCollisionHeightField* f : fields) f->release();
    }
    u32 add(const std::vector<std::vector<SbcTri>>& parts, bool quads) {
        testsupport::SbcOptions o;
        o.pairQuads = quads;
        o.attributes = {0x3FFFFFFF, 0x00000004};
        auto bytes = testsupport::makeSbc(parts, o);
        auto* mesh = new rCollision;
        KzMemoryStream stream(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
        EXPECT_TRUE(mesh->load(&stream));
        meshes.push_back(mesh);
        return col->registSbc(mesh, 1, 0, true, false);
    }
    rCollisionHeightField* addField(float height) {
        const std::vector<float> heights(25, height);
        auto bytes = testsupport::makeSbch(4, 4, heights);
        auto* field = new rCollisionHeightField;
        fields.push_back(field);
        KzMemoryStream stream(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
        EXPECT_TRUE(field->load(&stream));
        const_cast<rCollisionHeightField::Attribute*>(field->getAttribute(0))->mBytes[0] = 1;
        col->getHeightFields()->add(field);
        return field;
    }
    // Runs the kernels of a context straight on a record, to look at what
    // they keep.
    void walk(sCollision::QueryContext* context, SweepRecord* record) {
        context->mpInfo = record;
        record->mpParam = &param;
        record->mpContext = context;
        KzGeomAABB* bounds = col->getMovingQueryBounds(record, 2, false);
        ASSERT_NE(bounds, nullptr);
        // A little grown, so that the kernels also see faces just apart.
        bounds->mAABB.minpos = bounds->mAABB.minpos - KzVector3(0.01f, 0.01f, 0.01f, 0.0f);
        bounds->mAABB.maxpos = bounds->mAABB.maxpos + KzVector3(0.01f, 0.01f, 0.01f, 0.0f);
        col->walkStaticCollision(bounds, context);
    }
    sCollision* col = nullptr;
    std::vector<rCollision*> meshes;
    std::vector<rCollisionHeightField*> fields;
    sCollision::Param param;
};

// ---- first-hit sweeps ----

TEST_F(CollisionSweep, SphereStopsOffTheFloorWithTrianglesAndQuads) {
    struct Case {
        KzVector3 start, end;
        u32 code;
        KzVector3 expect;
        float travel, negDepth;
        u32 triangle;
    } cases[] = {
        // Falls 4 of 8: stops 0.1 above touching.
        {sweepV(2, 5, 2), sweepV(2, -3, 2), 1, sweepV(2, 1.1f, 2), 4.0f, 0.0f, 0},
        // The second triangle of the quad.
        {sweepV(8, 5, 8), sweepV(8, -3, 8), 1, sweepV(8, 1.1f, 8), 4.0f, 0.0f, 1},
        // Starts 0.05 deep: raised by 0.15, the depth reported.
        {sweepV(2, 0.95f, 2), sweepV(2, -3, 2), 1, sweepV(2, 1.1f, 2), 0.0f, 0.05f, 0},
        // Ends short of the floor, or beside it: untouched.
        {sweepV(2, 5, 2), sweepV(2, 2, 2), 0, sweepV(2, 2, 2), 0.0f, 0.0f, 0},
        {sweepV(20, 5, 2), sweepV(20, -3, 2), 0, sweepV(20, -3, 2), 0.0f, 0.0f, 0},
    };
    for (bool quads : {false, true}) {
        TearDown();
        meshes.clear();
        fields.clear();
        SetUp();
        add({sweepFloor()}, quads);
        for (const Case& c : cases) {
            KzVector3 end = c.end;
            SweepInfo out;
            out.mDistance = -7.0f;
            EXPECT_EQ(col->castSphereParam(&end, c.start, sweepBall(1.0f), &out, &param), c.code)
                << quads << " " << c.start.x << " " << c.start.y;
            EXPECT_NEAR(end.x, c.expect.x, 1e-3f);
            EXPECT_NEAR(end.y, c.expect.y, 2e-3f);
            EXPECT_NEAR(end.z, c.expect.z, 1e-3f);
            if (!c.code) {
                EXPECT_EQ(out.mDistance, -7.0f);
                continue;
            }
            EXPECT_NEAR(out.mDistance, c.travel, 1e-3f);
            EXPECT_NEAR(out.mNegDepth, c.negDepth, 2e-3f);
            EXPECT_NEAR(out.mNormal.y, 1.0f, 1e-5f);  // off the surface
            EXPECT_EQ(out.mTriangle, c.triangle);
        }
    }
}

TEST_F(CollisionSweep, ShapesByGeometryTypeAgree) {
    add({sweepFloor(), sweepWall()}, false);
    const KzCapsule capsule = sweepCapsule(0.5f, 0.4f);
    KzVector3 a = sweepV(2, 2, 5), b = a;
    SweepInfo outA, outB;
    const KzVector3 start(1, 2, 5, 0);
    // Into the wall, sideways.
    a = b = sweepV(9, 2, 5);
    const u32 codeA = col->castCapsuleParam(&a, start, capsule, &outA, &param);
    KzGeomCapsule geometry(capsule);
    const u32 codeB = col->castGeometryParam(&b, start, &geometry, &outB, &param);
    EXPECT_EQ(codeA, sCollision::SURFACE_WALL);
    EXPECT_EQ(codeA, codeB);
    EXPECT_FLOAT_EQ(a.x, b.x);
    EXPECT_NEAR(a.x, 5.0f - 0.4f - 0.1f, 1e-3f);
    EXPECT_NEAR(a.y, 2.0f, 1e-4f);
    // A box falls onto the floor; an unsupported type walks nothing.
    KzVector3 c = sweepV(2, -5, 2);
    KzGeomAABB box(KzAABB{sweepV(-0.5f, -0.5f, -0.5f), sweepV(0.5f, 0.5f, 0.5f)});
    EXPECT_EQ(col->castGeometryParam(&c, sweepV(2, 3, 2), &box, nullptr, &param), sCollision::SURFACE_FLOOR);
    // The box cast stops above the floor, at most its cast's margins early.
    EXPECT_GE(c.y, 0.6f - 1e-3f);
    EXPECT_LT(c.y, 0.7f);
    KzGeomLineSegment segment(KzLineSegment{sweepV(0, 0, 0), sweepV(0, 1, 0)});
    KzVector3 d = sweepV(2, -5, 2);
    EXPECT_EQ(col->castGeometryParam(&d, sweepV(2, 3, 2), &segment, nullptr, &param), 0u);
    EXPECT_EQ(d.y, -5.0f);
}

TEST_F(CollisionSweep, CapsuleInsideAWallRestsAndLeavesWhenMovingAway) {
    add({sweepWall()}, false);
    const KzCapsule capsule = sweepCapsule(0.5f, 0.5f);
    sCollision::QueryContext context;
    col->setupCapsuleCast(&context, &param);
    KzGeomCapsule world(capsule), local(capsule);
    // Centre 0.2 in front of the wall: 0.3 deep, standing still.
    SweepRecord still(sweepV(4.8f, 3, 5), sweepV(0, 0, 0), &world, &local, nullptr, 0.01f);
    walk(&context, &still);
    ASSERT_TRUE(still.mFound);
    EXPECT_EQ(still.mHitTime, 0.0f);
    EXPECT_NEAR(still.mHitDist, -0.3f - 0.001f, 1e-4f);
    EXPECT_EQ(still.mEdgeContact, 0);
    // Moving away from the face it is in: nothing.
    SweepRecord away(sweepV(4.8f, 3, 5), sweepV(-2, 0, 0), &world, &local, nullptr, 0.01f);
    walk(&context, &away);
    EXPECT_FALSE(away.mFound);
    // Moving in: a moving hit is kept at its fraction, none once resting.
    SweepRecord in(sweepV(1, 3, 5), sweepV(7, 0, 0), &world, &local, nullptr, 0.01f);
    walk(&context, &in);
    ASSERT_TRUE(in.mFound);
    EXPECT_NEAR(in.mHitTime, 3.5f / 7.0f, 2e-3f);
    EXPECT_EQ(in.mHitDist, FLT_MAX);
}

TEST_F(CollisionSweep, BoxContactsOnFacesEdgesAndJustAbove) {
    add({sweepFloor()}, false);
    sCollision::QueryContext context;
    col->setupBoxCast(&context, &param);
    struct Case {
        KzAABB box;
        bool found;
        float dist;
        u8 edge;
    } cases[] = {
        {{sweepV(1, 0, 1), sweepV(2, 1, 2)}, true, -0.001f, 0},            // resting flat on the face
        {{sweepV(1, 0.0005f, 1), sweepV(2, 1, 2)}, true, -0.001f, 0},      // 0.0005 above: touching
        {{sweepV(10.2f, -0.5f, 1), sweepV(11, 0.5f, 2)}, false, 0, 0},    // beside the edge, 0.2 off
        {{sweepV(9.9995f, -0.5f, 1), sweepV(11, 0.5f, 2)}, true, -0.001f, 1},  // on the edge only
        {{sweepV(1, 2, 1), sweepV(2, 3, 2)}, false, 0, 0},                 // well above, still
    };
    for (const Case& c : cases) {
        KzGeomAABB world(c.box);
        KzGeomOBB local;
        SweepRecord r(sweepV(0, 0, 0), sweepV(0, 0, 0), &world, &local, nullptr, 0.01f);
        walk(&context, &r);
        EXPECT_EQ(r.mFound != 0, c.found) << c.box.minpos.x << " " << c.box.minpos.y;
        if (!c.found) continue;
        EXPECT_EQ(r.mHitTime, 0.0f);
        EXPECT_NEAR(r.mHitDist, c.dist, 1e-3f);
        EXPECT_EQ(r.mEdgeContact, c.edge) << c.box.minpos.x;
    }
}

// A box whose centre is off the query position keeps its place in a placed
// object's frame: the same wall placed with a turn, or laid out in world
// space, stops it at the same point.
TEST_F(CollisionSweep, OffsetBoxTurnsWithAPlacedObject) {
    // The wall facing -Z at z = 5, given in world space.
    const std::vector<SbcTri> worldWall = {SbcTri{{{0, 0, 5}, {0, 10, 5}, {10, 0, 5}}, 1},
                                          SbcTri{{{10, 0, 5}, {0, 10, 5}, {10, 10, 5}}, 1}};
    const KzAABB box{sweepV(2, 0, -0.5f), sweepV(3, 1, 0.5f)};  // centre 2.5 to the side
    const KzVector3 start(1, 3, 0, 0);
    KzVector3 expect = sweepV(1, 3, 9);
    const u32 plain = add({worldWall}, false);
    ASSERT_EQ(col->castBoxParam(&expect, start, box, nullptr, &param), sCollision::SURFACE_WALL);
    col->setSbcActive(plain, false);
    // The wall at x = 5 facing -X turned a quarter about Y becomes the same wall.
    const u32 placed = add({sweepWall()}, false);
    KzMatrix m = KzMatrix::identity();
    m.m[0][0] = 0, m.m[0][2] = 1, m.m[2][0] = -1, m.m[2][2] = 0;  // +X -> +Z, +Z -> -X
    m.m[3][0] = 10.0f;
    ASSERT_TRUE(col->moveSbcAll(placed, &m, false));
    KzVector3 end = sweepV(1, 3, 9);
    ASSERT_EQ(col->castBoxParam(&end, start, box, nullptr, &param), sCollision::SURFACE_WALL);
    // The two box casts differ a little; an offset left unturned would
    // stop the box 2.5 earlier.
    EXPECT_NEAR(end.z, expect.z, 0.03f);
    EXPECT_NEAR(end.x, expect.x, 0.03f);
}

TEST_F(CollisionSweep, HeightFieldCellsWithAndWithoutMotion) {
    rCollisionHeightField* field = addField(1.0f);
    param.mSources = 0;
    for (int form = 0; form < 3; ++form) {
        for (u32 r = 0; r < field->getRecordCount(); ++r) {
            auto* rec = const_cast<rCollisionHeightField::Record*>(field->getRecord(r));
            rec->mFlat = form == 1;
            rec->mPlanar = form == 2;
        }
        KzVector3 end = sweepV(1.5f, -4, 1.5f);
        const u32 code = col->castSphereParam(&end, sweepV(1.5f, 4, 1.5f), sweepBall(0.5f), nullptr, &param);
        // Form 0 (neither flag): the walk hands the cell's triangles to the
        // triangle kernel; the others go to the cell kernels.
        EXPECT_EQ(code, sCollision::SURFACE_FLOOR) << form;
        EXPECT_NEAR(end.y, 1.6f, 1e-3f) << form;
        // Resting on the cell with no motion: a contact at fraction 0.
        sCollision::QueryContext context;
        col->setupSphereCast(&context, &param, sCollision::SPHERE_CAST_QUADS);
        KzGeomSphere world(sweepBall(0.5f)), local(sweepBall(0.5f));
        SweepRecord still(sweepV(1.5f, 1.3f, 1.5f), sweepV(0, 0, 0), &world, &local, nullptr, 0.01f);
        walk(&context, &still);
        ASSERT_TRUE(still.mFound) << form;
        EXPECT_EQ(still.mHitTime, 0.0f);
        EXPECT_FALSE(std::isnan(still.mHitTime));
        // The capsule's cell kernel: the same, without NaN.
        sCollision::QueryContext capsuleContext;
        col->setupCapsuleCast(&capsuleContext, &param);
        KzGeomCapsule cworld(sweepCapsule(0.5f, 0.3f)), clocal(sweepCapsule(0.5f, 0.3f));
        SweepRecord cstill(sweepV(1.5f, 1.7f, 1.5f), sweepV(0, 0, 0), &cworld, &clocal, nullptr, 0.01f);
        walk(&capsuleContext, &cstill);
        ASSERT_TRUE(cstill.mFound) << form;
        EXPECT_EQ(cstill.mHitTime, 0.0f);
    }
}

TEST_F(CollisionSweep, SphereRestingContactsKeepTheFrontFace) {
    add({sweepFloor()}, false);
    sCollision::QueryContext context;
    col->setupSphereCast(&context, &param, sCollision::SPHERE_CAST_PLAIN);
    KzGeomSphere world(sweepBall(1.0f)), local(sweepBall(1.0f));
    // Centre 0.3 below the face: behind it, refused while front faces only.
    SweepRecord behind(sweepV(2, -0.3f, 2), sweepV(0, 0, 0), &world, &local, nullptr, 0.01f);
    walk(&context, &behind);
    EXPECT_FALSE(behind.mFound);
    param.mBackfaceCull = 0;
    SweepRecord kept(sweepV(2, -0.3f, 2), sweepV(0, 0, 0), &world, &local, nullptr, 0.01f);
    walk(&context, &kept);
    ASSERT_TRUE(kept.mFound);
    EXPECT_EQ(kept.mBackSide, 1);
    // Resting above: recorded at the contact distance less 0.001, front side.
    SweepRecord above(sweepV(2, 0.8f, 2), sweepV(0, 0, 0), &world, &local, nullptr, 0.01f);
    walk(&context, &above);
    ASSERT_TRUE(above.mFound);
    EXPECT_NEAR(above.mHitDist, -0.2f - 0.001f, 1e-4f);
    EXPECT_EQ(above.mBackSide, 0);
    EXPECT_EQ(above.mEdgeContact, 0);
}

// ---- bounds, scratch shapes and scroll parts ----

TEST_F(CollisionSweep, MovingBoundsByShape) {
    KzGeomSphere sphere(KzSphere{KzVector3(0, 1, 0, 0.5f)});
    sCollision::ScrCollisionInfo still(sweepV(2, 0, 0), sweepV(0, 0, 0), &sphere, &sphere);
    KzGeomAABB* b = col->getMovingQueryBounds(&still, 3, false);
    ASSERT_NE(b, nullptr);
    EXPECT_FLOAT_EQ(b->mAABB.minpos.x, 1.5f);
    EXPECT_FLOAT_EQ(b->mAABB.maxpos.y, 1.5f);
    KzGeomAABB box(KzAABB{sweepV(-1, -1, -1), sweepV(1, 1, 1)});
    sCollision::ScrCollisionInfo moving(sweepV(0, 0, 0), sweepV(-2, 0, 0), &box, &box);
    b = col->getMovingQueryBounds(&moving, 3, false);
    ASSERT_NE(b, nullptr);
    EXPECT_FLOAT_EQ(b->mAABB.minpos.x, -3.0f);
    EXPECT_FLOAT_EQ(b->mAABB.maxpos.x, 1.0f);
    KzGeomLineSegment segment(KzLineSegment{sweepV(0, 0, 0), sweepV(1, 0, 0)});
    sCollision::ScrCollisionInfo line(sweepV(0, 0, 0), sweepV(1, 0, 0), &segment, &segment);
    EXPECT_EQ(col->getMovingQueryBounds(&line, 3, false), nullptr);
    EXPECT_EQ(col->getMovingQueryBounds(&still, sCollision::SCRATCH_PER_SLOT, false), nullptr);
}

TEST_F(CollisionSweep, ScrollPartContactsAndUnsupportedShapes) {
    KzGeomSphere part(KzSphere{KzVector3(0, 0, 0, 1.0f)});
    sCollision::SbcInfo hit;
    struct Case {
        KzVector3 pos, move;
        bool found;
        float time, dist;
    } cases[] = {
        {sweepV(1.5f, 0, 0), sweepV(0, 0, 0), true, 0.0f, -0.5f + 0.001f},  // overlapping at rest
        {sweepV(2.0f, 0, 0), sweepV(0, 0, 0), true, 0.0f, 0.0f},            // touching exactly
        {sweepV(5, 0, 0), sweepV(-4, 0, 0), true, 0.75f, FLT_MAX},         // met three quarters of the way
        {sweepV(5, 0, 0), sweepV(4, 0, 0), false, 0, 0},                    // moving away
    };
    for (const Case& c : cases) {
        KzGeomSphere world(sweepBall(1.0f));
        SweepRecord r(c.pos, c.move, &world, &world, nullptr, 0.01f);
        sCollision::QueryContext context;
        context.mpInfo = &r;
        EXPECT_EQ(col->queryScrollPart(&context, &hit, &part, &r, nullptr, 0), c.found) << c.pos.x;
        if (!c.found) continue;
        EXPECT_EQ(r.mHitIsPart, 1);
        EXPECT_NEAR(r.mHitTime, c.time, 1e-3f);
        if (c.dist != FLT_MAX) {
            EXPECT_NEAR(r.mHitDist, c.dist, 1e-4f);
        }
    }
    // A vertical ray has no scratch object: nothing, and no crash.
    KzGeomRayY ray;
    SweepRecord r(sweepV(0, 0, 0), sweepV(0, 0, 0), &ray, &ray, nullptr, 0.01f);
    sCollision::QueryContext context;
    context.mpInfo = &r;
    EXPECT_FALSE(col->queryScrollPart(&context, &hit, &part, &r, nullptr, 0));
    EXPECT_EQ(col->getScratchGeometry(&ray, 5, sweepV(0, 0, 0)), nullptr);
    // A scratch capsule carries the position.
    KzGeomCapsule capsule(sweepCapsule(1.0f, 0.25f));
    auto* moved = static_cast<KzGeomCapsule*>(col->getScratchGeometry(&capsule, 5, sweepV(3, 4, 5)));
    ASSERT_NE(moved, nullptr);
    EXPECT_FLOAT_EQ(moved->mCapsule.p1.y, 5.0f);
    EXPECT_FLOAT_EQ(moved->mCapsule.r, 0.25f);
}

}  // namespace
