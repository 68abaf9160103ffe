#include <gtest/gtest.h>

#include <cmath>

#include "engine/zone/ShapeInfoPointLine.h"
#include "tests/engine/zone/ZoneTestUtil.h"

using namespace nZone;
using zonetest::v;

namespace {

TEST(ZonePointLineShape, PointHitsOnlyWithinTheTolerance) {
    ShapeInfoPoint point;
    point.mPos = v(1, 2, 3);
    EXPECT_TRUE(point.isHitPoint(v(1.0003f, 2, 3)));
    EXPECT_FALSE(point.isHitPoint(v(1.001f, 2, 3)));
    EXPECT_TRUE(point.isHitSegment(KzLineSegment{v(1, 2, -5), v(1, 2, 5)}));
    EXPECT_FALSE(point.isHitSegment(KzLineSegment{v(1, 2.01f, -5), v(1, 2.01f, 5)}));
    EXPECT_TRUE(point.isHitAABB(KzAABB{v(1, 2, 3), v(4, 4, 4)}));  // on the face
    EXPECT_FALSE(point.hasBoundingSphere());
    const KzAABB box = point.getAABB();
    zonetest::expectNear(box.maxpos - box.minpos, v(2, 2, 2));
    EXPECT_EQ(point.getDecayRate(v(1, 2, 3)), 0.0f);

    ClosestPointResult r;
    r.prepare();
    EXPECT_FALSE(point.calcContactPoint(v(1, 2, 7), &r));
    zonetest::expectNear(r.point, v(1, 2, 3));
    zonetest::expectNear(r.normal, v(0, 0, 1));
    EXPECT_FLOAT_EQ(r.distance, 4.0f);
    EXPECT_TRUE(point.calcContactPoint(v(1, 2, 3), &r));
}

TEST(ZonePointLineShape, LineHitsContactAndBounds) {
    ShapeInfoLine line;  // (-50, 0, 0)..(50, 0, 0)
    EXPECT_TRUE(line.isHitPoint(v(20, 0.0003f, 0)));
    EXPECT_FALSE(line.isHitPoint(v(20, 0.001f, 0)));
    EXPECT_FALSE(line.isHitPoint(v(50.001f, 0, 0)));
    EXPECT_TRUE(line.isHitSegment(KzLineSegment{v(10, -5, 0), v(10, 5, 0)}));
    EXPECT_FALSE(line.isHitSegment(KzLineSegment{v(10, -5, 1), v(10, 5, 1)}));
    EXPECT_EQ(line.getDecayRate(v(0, 0, 0)), 0.0f);  // even on the segment
    const KzAABB box = line.getAABB();
    EXPECT_EQ(box.minpos.y, box.maxpos.y);  // flat on y
    EXPECT_FLOAT_EQ(line.getBoundingSphere().radius(), 50.0f);

    ClosestPointResult r;
    r.prepare();
    EXPECT_FALSE(line.calcContactPoint(v(60, 0, 0), &r));
    zonetest::expectNear(r.point, v(50, 0, 0));
    EXPECT_FLOAT_EQ(r.distance, 10.0f);

    line.rotateEuler(v(0, 0, static_cast<f32>(M_PI / 2)));
    zonetest::expectNear(line.getCenterPos(), v(0, 0, 0));
    EXPECT_NEAR(std::fabs(line.mSegment.p0.y), 50.0f, 1e-3f);
    line.setCenterPos(v(5, 5, 5));
    zonetest::expectNear(line.getCenterPos(), v(5, 5, 5));

    const std::vector<u8> bytes = zonetest::writeRecord(line);
    EXPECT_EQ(bytes.size(), 5u + 32u);
    ShapeInfoLine back;
    zonetest::readRecord(back, bytes);
    zonetest::expectNear(back.getCenterPos(), v(5, 5, 5));
}

}  // namespace
