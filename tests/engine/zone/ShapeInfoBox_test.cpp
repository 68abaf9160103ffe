#include <gtest/gtest.h>

#include <cmath>

#include "engine/zone/ShapeInfoBox.h"
#include "tests/engine/zone/ZoneTestUtil.h"

using namespace nZone;
using zonetest::v;

namespace {

ShapeInfoAABB tenCube(f32 decay) {
    ShapeInfoAABB box;
    box.mAABB = KzAABB{v(0, 0, 0), v(10, 10, 10)};
    box.mDecay = decay;
    return box;
}

TEST(ZoneBoxShape, AxisAlignedDecayFadesFromTheInnerBoxToTheFaces) {
    struct Case {
        f32 decay;
        KzVector3 p;
        f32 rate;
    };
    const Case cases[] = {
        {0.5f, v(5, 5, 5), 1.0f},     {0.5f, v(7.5f, 5, 5), 1.0f}, {0.5f, v(8.75f, 5, 5), 0.5f},
        {0.5f, v(10, 5, 5), 0.0f},    {0.5f, v(11, 5, 5), 0.0f},   {0.5f, v(1.25f, 1.25f, 5), 0.5f},
        {1.0f, v(10, 5, 5), 1.0f},    {1.0f, v(10.01f, 5, 5), 0.0f}, {2.0f, v(5, 5, 5), 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.decay << " at " << c.p.x << "," << c.p.y);
        EXPECT_NEAR(tenCube(c.decay).getDecayRate(c.p), c.rate, 1e-5f);
    }
}

TEST(ZoneBoxShape, AxisAlignedTestsCountTheFacesAsInside) {
    const ShapeInfoAABB box = tenCube(1.0f);
    EXPECT_TRUE(box.isHitPoint(v(10, 10, 10)));
    EXPECT_FALSE(box.isHitPoint(v(10.001f, 5, 5)));
    EXPECT_TRUE(box.isHitAABB(KzAABB{v(10, 10, 10), v(20, 20, 20)}));
    EXPECT_FALSE(box.isHitAABB(KzAABB{v(10.5f, 0, 0), v(20, 20, 20)}));
    EXPECT_TRUE(box.isHitSegment(KzLineSegment{v(-5, 5, 5), v(0, 5, 5)}));
    EXPECT_FALSE(box.isHitSegment(KzLineSegment{v(-5, 5, 5), v(-1, 5, 5)}));
    ClosestPointResult r;
    r.prepare();
    box.calcContactPoint(v(12, 5, 5), &r);
    zonetest::expectNear(r.point, v(10, 5, 5));
    const KzSphere s = box.getBoundingSphere();
    zonetest::expectNear(s.pos, v(5, 5, 5));
    EXPECT_NEAR(s.radius(), std::sqrt(75.0f), 1e-4f);
}

TEST(ZoneBoxShape, AxisAlignedMovesKeepTheSize) {
    ShapeInfoAABB box = tenCube(1.0f);
    box.rotate(ShapeInfoBase::eulerMatrix(v(0.3f, 1.0f, 0.2f), v(0, 0, 0)));
    zonetest::expectNear(box.mAABB.minpos, v(0, 0, 0));
    zonetest::expectNear(box.mAABB.maxpos, v(10, 10, 10));

    // A quarter turn about y scaled by 2 and moved: the centre goes, the size stays.
    KzMatrix m = ShapeInfoBase::eulerMatrix(v(0, static_cast<f32>(M_PI / 2), 0), v(100, 0, 0));
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m.m[r][c] *= 2.0f;
    box.transform(m);
    zonetest::expectNear(box.getCenterPos(), v(110, 10, -10));
    zonetest::expectNear(box.mAABB.maxpos - box.mAABB.minpos, v(10, 10, 10));

    ShapeInfoAABB target;
    box.translateTo(&target, v(1, 0, 0));
    zonetest::expectNear(target.getCenterPos(), v(111, 10, -10));
    zonetest::expectNear(box.getCenterPos(), v(110, 10, -10));
    box.setCenterPos(v(0, 0, 0));
    zonetest::expectNear(box.mAABB.minpos, v(-5, -5, -5));
}

TEST(ZoneBoxShape, CornerSettersKeepTheBoxValid) {
    ShapeInfoAABB box = tenCube(1.0f);
    const KzVector3 above = v(20, 3, -4);
    box.setCorner<0, 0, 0>(&above);  // x above the maximum's x
    EXPECT_FLOAT_EQ(box.mAABB.minpos.x, 10.0f - 0.001f);
    EXPECT_FLOAT_EQ(box.mAABB.minpos.y, 3.0f);
    EXPECT_FLOAT_EQ(box.mAABB.minpos.z, -4.0f);

    const KzVector3 corner = v(-7, 12, 1);
    box.setCorner<1, 1, 0>(&corner);  // x below the minimum: min + 0.001; y to the max; z to the min
    EXPECT_FLOAT_EQ(box.mAABB.maxpos.x, box.mAABB.minpos.x + 0.001f);
    EXPECT_FLOAT_EQ(box.mAABB.maxpos.y, 12.0f);
    EXPECT_FLOAT_EQ(box.mAABB.minpos.z, 1.0f);
    KzVector3 scratch;
    zonetest::expectNear(*box.getCorner<1, 1, 0>(&scratch),
                         v(box.mAABB.maxpos.x, 12, 1));
}

TEST(ZoneBoxShape, OrientedBoxFadesPerAxisWithExtendedDecay) {
    ShapeInfoOBB box;  // centre (0, 50, 0), half sizes 50
    box.mIsEnableExtendedDecay = true;
    box.mDecay = 1.0f;
    box.mDecayY = 0.5f;
    box.mDecayZ = 1.0f;
    EXPECT_NEAR(box.getDecayRate(v(0, 50 + 37.5f, 0)), 0.5f, 1e-5f);  // across the second axis
    EXPECT_NEAR(box.getDecayRate(v(49, 50, 49)), 1.0f, 1e-5f);        // the others do not fade
    EXPECT_NEAR(box.getDecayRate(v(0, 101, 0)), 0.0f, 1e-5f);

    box.mIsEnableExtendedDecay = false;
    EXPECT_NEAR(box.getDecayRate(v(0, 50 + 37.5f, 0)), 1.0f, 1e-5f);
    box.mDecay = 0.5f;
    EXPECT_NEAR(box.getDecayRate(v(37.5f, 50, 0)), 0.5f, 1e-5f);

    // Turned a quarter about y: its first axis now runs along -z in the world.
    box.rotateEuler(v(0, static_cast<f32>(M_PI / 2), 0));
    EXPECT_NEAR(box.getDecayRate(v(0, 50, -37.5f)), 0.5f, 1e-4f);
    zonetest::expectNear(box.getCenterPos(), v(0, 50, 0));
}

TEST(ZoneBoxShape, OrientedBoxHeightKeepsTheBottomFace) {
    ShapeInfoOBB box;
    box.setHeight(-1.0f);
    EXPECT_FLOAT_EQ(box.getHeight(), 100.0f);
    zonetest::expectNear(box.getCenterPos(), v(0, 50, 0));
    box.setHeight(40.0f);
    EXPECT_FLOAT_EQ(box.mOBB.extent.y, 20.0f);
    zonetest::expectNear(box.getCenterPos(), v(0, 20, 0));
    box.setHeight(0.0f);
    EXPECT_FLOAT_EQ(box.mOBB.extent.y, 0.0f);
    zonetest::expectNear(box.getCenterPos(), v(0, 0, 0));
}

TEST(ZoneBoxShape, OrientedBoxBoundsTransformAndRecord) {
    ShapeInfoOBB box;
    box.rotateEuler(v(0, static_cast<f32>(M_PI / 4), 0));
    const KzAABB aabb = box.getAABB();
    EXPECT_NEAR(aabb.maxpos.x, 50.0f * std::sqrt(2.0f), 1e-3f);
    EXPECT_NEAR(aabb.minpos.y, 0.0f, 1e-3f);
    EXPECT_NEAR(box.getBoundingSphere().radius(), std::sqrt(3.0f) * 50.0f, 1e-3f);

    KzMatrix scale = KzMatrix::identity();
    scale.m[1][1] = 2.0f;
    scale.m[3][0] = 5.0f;
    ShapeInfoOBB target;
    box.transformTo(&target, scale);
    EXPECT_FLOAT_EQ(target.mOBB.extent.y, 100.0f);
    zonetest::expectNear(target.getCenterPos(), v(5, 50, 0));
    EXPECT_TRUE(target.isHitPoint(v(5, 149, 0)));

    box.mDecayY = 0.25f;
    box.mIsEnableExtendedDecay = true;
    const std::vector<u8> bytes = zonetest::writeRecord(box);
    EXPECT_EQ(bytes.size(), 5u + 80u + 9u);
    ShapeInfoOBB back;
    zonetest::readRecord(back, bytes);
    EXPECT_EQ(back.mDecayY, 0.25f);
    EXPECT_TRUE(back.mIsEnableExtendedDecay);
    EXPECT_NEAR(back.mOBB.coord.m[0][2], box.mOBB.coord.m[0][2], 1e-6f);
}

}  // namespace
