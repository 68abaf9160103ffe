#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

#include "engine/collision/rCollision.h"
#include "engine/collision/sCollisionParam.h"
#include "engine/collision/sCollisionQuery.h"
#include "engine/core/KzStream.h"
#include "engine/geometry/KzGeomShapes.h"
#include "tests/support/SbcWriter.h"

namespace {

using AdjustRecord = sCollision::ScrCollisionInfoAdjustPosition;

KzVector3 adjustV(float x, float y, float z, float w = 0.0f) { return KzVector3(x, y, z, w); }

class CollisionAdjust : public ::testing::Test {
protected:
    void SetUp() override { col = new sCollision; }
    void TearDown() override {
        delete col;
        for (rCollision* m : meshes) m->release();
    }
    // The floor 10 x 10 at y = 0 in the group given.
    u32 addFloor(u32 group) {
        std::vector<testsupport::SbcTri> floor = {
            testsupport::SbcTri{{{0, 0, 0}, {0, 0, 10}, {10, 0, 0}}, 0},
            testsupport::SbcTri{{{10, 0, 0}, {0, 0, 10}, {10, 0, 10}}, 0}};
        testsupport::SbcOptions o;
        o.attributes = {0x3FFFFFFF};
        auto bytes = testsupport::makeSbc({floor}, o);
        auto* mesh = new rCollision;
        KzMemoryStream stream(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
        EXPECT_TRUE(mesh->load(&stream));
        meshes.push_back(mesh);
        return col->registSbc(mesh, 1, group, true, false);
    }
    // The hit record of the floor triangle under (x, z) in the group.
    sCollision::TriangleInfo floorHit(u32 group, float x, float z) {
        sCollision::Param p;
        p.mGroupMask = 1u << group;
        sCollision::TriangleInfo out;
        EXPECT_NE(col->castLineSegment(KzLineSegment{adjustV(x, 5, z), adjustV(x, -5, z)}, false, &out, &p), 0u);
        return out;
    }
    sCollision* col = nullptr;
    std::vector<rCollision*> meshes;
};

TEST_F(CollisionAdjust, ProbeKeepsTheFirstGroundAtAnEqualParameter) {
    addFloor(0);
    addFloor(1);
    const sCollision::TriangleInfo a = floorHit(0, 2, 2), b = floorHit(1, 2, 2);
    AdjustRecord r(adjustV(0, 0, 0), adjustV(0, 0, 0), nullptr, nullptr, 0.01f);
    r.setProbe(adjustV(2, 4, 2), adjustV(2, -4, 2));
    r.prepareProbe(nullptr);
    EXPECT_EQ(r.testTriangleWithProbe(a), u32(sCollision::SURFACE_FLOOR));
    EXPECT_FLOAT_EQ(r.mGroundTime, 0.5f);
    EXPECT_EQ(r.testTriangleWithProbe(b), 0u);
    EXPECT_EQ(r.mGroundInfo.mSbcIndex, a.mSbcIndex);
    EXPECT_NEAR(r.mGroundPlane.normal[1], 1.0f, 1e-6f);
    EXPECT_NEAR(r.mGroundPlane.d, 0.0f, 1e-6f);
    // The same probe is the obstacle probe: the floor is also the obstacle.
    EXPECT_EQ(r.mObstacleHit, 1);
    // Upwards through the floor's back: nothing.
    AdjustRecord up(adjustV(0, 0, 0), adjustV(0, 0, 0), nullptr, nullptr, 0.01f);
    up.setProbe(adjustV(2, -4, 2), adjustV(2, 4, 2));
    EXPECT_EQ(up.testTriangleWithProbe(a), 0u);
    EXPECT_EQ(up.mGroundHit, 0);
}

TEST_F(CollisionAdjust, ObstacleProbeLengths) {
    struct Case {
        bool sphere, limits;
        KzVector3 end;
    } cases[] = {
        {false, false, adjustV(2, 0, 0)},        // the probe itself
        {false, true, adjustV(5, 0, 0)},         // at least limits.y long
        {true, false, adjustV(3.5f, 0, 0)},      // centre + motion + radius along it
        {true, true, adjustV(5.5f, 0, 0)},       // (max(|v|, limits.y) + r) along it
    };
    for (const Case& c : cases) {
        AdjustRecord r(adjustV(0, 0, 0), adjustV(0, 0, 0), nullptr, nullptr, 0.01f);
        if (c.sphere) r.setSphere(adjustV(0, 0, 0, 0.5f), adjustV(3, 0, 0));
        else r.setProbe(adjustV(0, 0, 0), adjustV(2, 0, 0));
        if (c.limits) r.setLimits(adjustV(0, 5, 0));
        KzLineSegment probe;
        ASSERT_TRUE(r.getObstacleProbe(&probe));
        EXPECT_NEAR(probe.p1.x, c.end.x, 1e-5f) << c.sphere << c.limits;
    }
    // No query shape: no probe. A sphere without motion: a zero-length probe.
    AdjustRecord none(adjustV(0, 0, 0), adjustV(0, 0, 0), nullptr, nullptr, 0.01f);
    KzLineSegment probe;
    EXPECT_FALSE(none.getObstacleProbe(&probe));
    AdjustRecord still(adjustV(0, 0, 0), adjustV(0, 0, 0), nullptr, nullptr, 0.01f);
    still.setSphere(adjustV(1, 2, 3, 0.5f), adjustV(0, 0, 0));
    still.setLimits(adjustV(0, 5, 0));
    ASSERT_TRUE(still.getObstacleProbe(&probe));
    EXPECT_FLOAT_EQ((probe.p1 - probe.p0).length(), 0.0f);
}

TEST_F(CollisionAdjust, SphereTestsAndFinishing) {
    const u32 slot = addFloor(0);
    const sCollision::TriangleInfo a = floorHit(0, 2, 2);
    struct Case {
        KzVector3 motion;
        bool ground;
        float fraction;
    } cases[] = {
        {adjustV(0, -4, 0), true, 0.5f},   // falls 2 of 4 onto the floor
        {adjustV(3, 0, 0), false, 0.0f},   // along the plane: nothing
        {adjustV(0, 0, 0), false, 0.0f},   // no motion: nothing, no obstacle either
        {adjustV(0, 4, 0), false, 0.0f},   // away from the face
    };
    for (const Case& c : cases) {
        AdjustRecord r(adjustV(0, 0, 0), adjustV(0, 0, 0), nullptr, nullptr, 0.01f);
        r.setSphere(adjustV(2, 2.5f, 2, 0.5f), c.motion);
        r.prepareSphere(nullptr);
        const u32 attr = r.testTriangleWithSphere(a);
        EXPECT_EQ(r.mGroundHit != 0, c.ground) << c.motion.x << " " << c.motion.y;
        if (!c.ground) {
            EXPECT_EQ(attr, 0u);
            EXPECT_EQ(r.mObstacleHit, 0);
            continue;
        }
        EXPECT_EQ(attr, u32(sCollision::SURFACE_FLOOR));
        EXPECT_NEAR(r.mGroundTime, c.fraction, 1e-4f);
    }
    // A placed floor: the planes go into world space on finishing.
    KzMatrix m = KzMatrix::identity();
    m.m[3][1] = 3.0f;
    ASSERT_TRUE(col->moveSbcAll(slot, &m, false));
    const sCollision::TriangleInfo placed = floorHit(0, 2, 2);
    ASSERT_EQ(placed.mMoving, 1);
    AdjustRecord r(adjustV(0, 0, 0), adjustV(0, 0, 0), nullptr, nullptr, 0.01f);
    r.setSphere(adjustV(2, 6, 2, 0.5f), adjustV(0, -4, 0));
    KzAABB box{adjustV(FLT_MAX, FLT_MAX, FLT_MAX), adjustV(-FLT_MAX, -FLT_MAX, -FLT_MAX)};
    r.prepareSphereInBody(&box, placed);
    EXPECT_FLOAT_EQ(r.mSphereBody.y, 3.0f);
    EXPECT_FLOAT_EQ(box.minpos.y, -1.5f);
    EXPECT_FLOAT_EQ(box.maxpos.y, 3.5f);
    ASSERT_NE(r.testTriangleWithSphere(placed), 0u);
    EXPECT_NEAR(r.mGroundPlane.d, 0.0f, 1e-5f);  // in the body's frame
    r.finishHits();
    EXPECT_EQ(r.mGroundHit, 0);
    EXPECT_NEAR(r.mGroundPlane.normal[1], 1.0f, 1e-5f);
    EXPECT_NEAR(r.mGroundPlane.d, 0.0f, 1e-5f);  // the point stays where it was
    EXPECT_EQ(r.mGroundAttr, u32(sCollision::SURFACE_FLOOR));
}

}  // namespace
