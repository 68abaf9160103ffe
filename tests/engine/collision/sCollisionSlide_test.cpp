#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "engine/collision/rCollision.h"
#include "engine/collision/sCollisionParam.h"
#include "engine/collision/sCollisionQuery.h"
#include "engine/collision/sCollisionSbc.h"
#include "engine/core/KzStream.h"
#include "engine/geometry/KzGeomShapes.h"
#include "tests/support/SbcWriter.h"

namespace {

using testsupport::SbcTri;

KzVector3 slideV(float x, float y, float z) { return KzVector3(x, y, z, 0.0f); }

KzSphere slideBall(float r) { return KzSphere{KzVector3(0, 0, 0, r)}; }

// A floor 10 x 10 at y = 0.
std::vector<SbcTri> slideFloor() {
    return {SbcTri{{{0, 0, 0}, {0, 0, 10}, {10, 0, 0}}, 0}, SbcTri{{{10, 0, 0}, {0, 0, 10}, {10, 0, 10}}, 0}};
}

// A wall in the plane x = at, 10 high over z 0..10, facing -X or +X.
std::vector<SbcTri> slideWall(float at, bool facingPlusX) {
    if (facingPlusX) {
        return {SbcTri{{{at, 0, 0}, {at, 10, 0}, {at, 0, 10}}, 1}, SbcTri{{{at, 10, 0}, {at, 10, 10}, {at, 0, 10}}, 1}};
    }
    return {SbcTri{{{at, 0, 0}, {at, 0, 10}, {at, 10, 0}}, 1}, SbcTri{{{at, 10, 0}, {at, 0, 10}, {at, 10, 10}}, 1}};
}

class CollisionSlide : public ::testing::Test {
protected:
    void SetUp() override { col = new sCollision; }
    void TearDown() override {
        delete col;
        for (rCollision* m : meshes) m->release();
    }
    u32 add(const std::vector<std::vector<SbcTri>>& parts) {
        testsupport::SbcOptions o;
        o.attributes = {0x3FFFFFFF, 0x00000004};
        auto bytes = testsupport::makeSbc(parts, o);
        auto* mesh = new rCollision;
        KzMemoryStream stream(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
        EXPECT_TRUE(mesh->load(&stream));
        meshes.push_back(mesh);
        return col->registSbc(mesh, 1, 0, true, false);
    }
    u32 passes() const { return col->mSlotIterations[sCollision::getThreadSlot()]; }
    sCollision* col = nullptr;
    std::vector<rCollision*> meshes;
    sCollision::Param param;
};

TEST_F(CollisionSlide, FallingSphereLandsOffTheFloor) {
    add({slideFloor()});
    struct Case {
        KzVector3 start, target;
        float endY;
    } cases[] = {
        // Backed off 0.01 against the motion from touching, then out by the skin 0.1.
        {slideV(2, 5, 2), slideV(2, -3, 2), 1.11f},
        {slideV(2, 1.5f, 2), slideV(2, 0.5f, 2), 1.11f},  // kept fraction 0.5: stops where it is
        {slideV(2, 1.03f, 2), slideV(2, 0.5f, 2), 1.03f},  // fraction 0.03 / 0.53 within 0.0625: back to its start
        {slideV(20, 5, 2), slideV(20, -3, 2), -3.0f},     // nothing below: the whole motion
    };
    for (const Case& c : cases) {
        KzVector3 end = c.target;
        const u32 flags = col->castSphere(&end, c.start, slideBall(1.0f), &param);
        EXPECT_NEAR(end.y, c.endY, 2e-3f) << c.start.y;
        EXPECT_NEAR(end.x, c.start.x, 1e-4f);
        EXPECT_EQ(end.w, 0.0f);
        EXPECT_EQ(flags & 0x1F, c.endY == -3.0f ? 0u : u32(sCollision::SURFACE_FLOOR)) << c.start.y;
        EXPECT_EQ(passes(), 0u);  // the landing ends the move in its first pass
    }
}

TEST_F(CollisionSlide, LandingOnAMovingPlatformKeepsNoSkin) {
    const u32 slot = add({slideFloor()});
    KzMatrix m = KzMatrix::identity();
    m.m[3][1] = -1.0f;
    ASSERT_TRUE(col->moveSbcAll(slot, &m, false));
    m.m[3][1] = 0.0f;
    ASSERT_TRUE(col->moveSbcAll(slot, &m, false));
    sCollision::TriangleInfo probe;
    ASSERT_EQ(col->castLineSegment(KzLineSegment{slideV(2, 5, 2), slideV(2, -5, 2)}, false, &probe, &param), 1u);
    ASSERT_EQ(probe.mMoving, 1);
    ASSERT_EQ(probe.mNoPrevious, 0);
    KzVector3 end = slideV(2, -3, 2);
    col->castSphere(&end, slideV(2, 5, 2), slideBall(1.0f), &param);
    EXPECT_NEAR(end.y, 1.01f, 2e-3f);  // the back-off only, no skin
    // A fraction of 0.002 exceeds the platform's landing distance (0.001):
    // it stops at the back-off point, where static ground (0.0625) would
    // have sent it back to its start.
    end = slideV(2, 0.5f, 2);
    col->castSphere(&end, slideV(2, 1.001f, 2), slideBall(1.0f), &param);
    EXPECT_NEAR(end.y, 1.01f, 1e-3f);
}

TEST_F(CollisionSlide, WallsSlideOrStep) {
    add({slideWall(5, false)});
    // Diagonally into the wall: only the part along it is kept.
    KzVector3 end = slideV(9, 2, 7);
    EXPECT_EQ(col->castSphere(&end, slideV(1, 2, 5), slideBall(0.5f), &param) & 0x1F, u32(sCollision::SURFACE_WALL));
    EXPECT_NEAR(end.x, 5.0f - 0.5f - 0.1f, 0.02f);
    EXPECT_NEAR(end.z, 7.0f, 0.02f);
    // Straight in and up. The plain move keeps the rising part; walking
    // steps turn what is left into a climb of the pass's whole rise (the
    // wall is met 3.5 of 8 along, 0.4375 up).
    end = slideV(9, 3, 5);
    col->castSphere(&end, slideV(1, 2, 5), slideBall(0.5f), &param);
    const float plainY = end.y;
    sCollision::Param walk;
    walk.setWalkMode(true, 0.5f);
    end = slideV(9, 3, 5);
    col->castSphere(&end, slideV(1, 2, 5), slideBall(0.5f), &walk);
    EXPECT_NEAR(end.y, 2.0f + 0.4375f + 1.0f, 0.02f);
    EXPECT_NEAR(plainY, 3.0f, 0.02f);
    EXPECT_NEAR(end.x, 5.0f - 0.5f - 0.1f, 0.02f);
}

TEST_F(CollisionSlide, BudgetAndDistanceLimit) {
    add({slideWall(5, false)});
    // A budget of one pass: the first hit drops the motion.
    sCollision::Param once;
    once.mCount = 1;
    KzVector3 end = slideV(9, 2, 7);
    col->castSphere(&end, slideV(1, 2, 5), slideBall(0.5f), &once);
    EXPECT_EQ(passes(), 0u);
    EXPECT_LT(end.z, 6.0f);  // the slide along the wall never happens
    KzVector3 slid = slideV(9, 2, 7);
    col->castSphere(&slid, slideV(1, 2, 5), slideBall(0.5f), &param);
    EXPECT_GT(slid.z, end.z + 0.5f);
    // Started in the wall and pushed back out: with the distance limit the
    // move returns its start, without it the pushed-out point.
    sCollision::Param limited;
    limited.setDistanceLimit(0.1f, 0.5f);
    end = slideV(5.45f, 2, 5);
    col->castSphere(&end, slideV(4.45f, 2, 5), slideBall(0.5f), &limited);
    EXPECT_FLOAT_EQ(end.x, 4.45f);
    end = slideV(5.45f, 2, 5);
    col->castSphere(&end, slideV(4.45f, 2, 5), slideBall(0.5f), &param);
    EXPECT_LT(end.x, 4.45f);
}

// Between two walls closer than the sphere's width, moving along them, every
// pass pushes it out of one wall into the other and the motion never shrinks:
// without a budget the move still ends.
TEST_F(CollisionSlide, UnboundedMoveEndsAfterItsPassLimit) {
    add({slideWall(5, true), slideWall(6.5f, false)});
    sCollision::Param unbounded;
    unbounded.mCount = 0;
    KzVector3 end = slideV(5.75f, 2, 8);
    col->castSphere(&end, slideV(5.75f, 2, 2), slideBall(1.0f), &unbounded);
    // It ran into the limit rather than ending by itself.
    EXPECT_LE(passes(), sCollision::SLIDE_PASS_LIMIT);
    EXPECT_GT(passes(), sCollision::SLIDE_PASS_LIMIT - 10);
    EXPECT_FALSE(std::isnan(end.x));
}

TEST_F(CollisionSlide, ResponseBySurfaceClass) {
    struct Case {
        u32 mode;
        KzVector3 n, M, M0;
        f32 hitTime;
        u32 result;
        KzVector3 expect;
    } cases[] = {
        {0, slideV(0, 1, 0), slideV(1, -1, 0), slideV(1, -1, 0), 0.5f, 0, slideV(1, 0, 0)},     // floor: follows it
        {0, slideV(0, 1, 0), slideV(0, -1, 0), slideV(0, -1, 0), 0.5f, 1, slideV(0, 0, 0)},     // lands, stays
        {0, slideV(0, 1, 0), slideV(0, -1, 0), slideV(0, -1, 0), 0.05f, 2, slideV(0, 0, 0)},    // lands, goes back
        {0, slideV(0.8f, 0.6f, 0), slideV(-1, 0, 0), slideV(-1, 0, 0), 0.5f, 0, slideV(-0.36f, 0.48f, 0)},  // up a steep floor
        {0, slideV(0.9165f, 0.4f, 0), slideV(-1, 0, 0), slideV(-1, 0, 0), 0.5f, 0, slideV(-0.16f, 0.3666f, 0)},  // slope
        {0, slideV(-1, 0, 0), slideV(1, 0, 1), slideV(1, 0, 1), 0.5f, 0, slideV(0, 0, 1)},      // wall
        {0, slideV(0, -1, 0), slideV(0, 1, 1), slideV(0, 1, 1), 0.5f, 0, slideV(0, 0, 1)},      // ceiling
        {4, slideV(-1, 0, 0), slideV(1, 0, 1), slideV(1, 0, 1), 0.5f, 0, slideV(0, 0, 1)},      // other, onwards
        {4, slideV(-1, 0, 0), slideV(1, 0, 0.2f), slideV(1, 0, -1), 0.5f, 1, slideV(0, 0, 0)},  // other, turning back
    };
    for (const Case& c : cases) {
        KzGeomSphere shape(slideBall(0.5f));
        sCollision::ScrCollisionInfoAdjustPosition record(slideV(0, 0, 0), c.M, &shape, &shape, 0.1f);
        record.mHitTime = c.hitTime;
        sCollision::Param L;
        L.mFlags = c.mode;
        KzVector3 pos = slideV(0, 5, 0), M = c.M;
        const u32 result = col->slideResponse(&pos, pos, pos + c.M0, &M, c.M, c.M0, c.n, L, &record);
        EXPECT_EQ(result, c.result) << c.n.x << " " << c.n.y << " " << c.M.x;
        EXPECT_NEAR(M.x, c.expect.x, 1e-3f) << c.n.x << " " << c.n.y;
        EXPECT_NEAR(M.y, c.expect.y, 1e-3f) << c.n.x << " " << c.n.y;
        EXPECT_NEAR(M.z, c.expect.z, 1e-3f) << c.n.x << " " << c.n.y;
    }
}

TEST_F(CollisionSlide, SplitMoveReportsBothHalves) {
    add({slideFloor(), slideWall(5, false)});
    KzVector3 end = slideV(9, 0.5f, 5);
    const u32 flags = col->castSphereSplit(&end, slideV(-3, 1.5f, 5), slideBall(1.0f), &param, 2, 0.5f);
    EXPECT_TRUE(flags & sCollision::SURFACE_FLOOR);
    EXPECT_TRUE(flags & sCollision::SURFACE_WALL);
    EXPECT_LT(end.x, 5.0f - 1.0f);
    const u32 slot = sCollision::getThreadSlot();
    EXPECT_EQ(col->mSlotSecondPlacement[slot], 2u);
    EXPECT_EQ(col->mSlotFirstPlacement[slot], 0u);
    // Half mode: the motion is only projected, and a contact that would
    // turn it back ends the move.
    end = slideV(9, 0.5f, 5);
    const u32 half = col->castSphereHalf(&end, slideV(-3, 1.5f, 5), slideBall(1.0f), &param);
    EXPECT_EQ(half & 0x1F, u32(sCollision::SURFACE_OTHER));
    EXPECT_LT(end.x, 5.0f - 1.0f);
}

}  // namespace
