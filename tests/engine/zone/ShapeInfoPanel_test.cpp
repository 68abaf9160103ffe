#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/zone/ShapeInfoPanel.h"
#include "tests/engine/zone/ZoneTestUtil.h"

using namespace nZone;
using zonetest::v;

namespace {

bool samePanel(const ShapeInfoPanel& a, const ShapeInfoPanel& b) {
    return std::memcmp(a.mVertex, b.mVertex, sizeof(a.mVertex)) == 0;
}

TEST(ZonePanelShape, PointsOnThePanelAndSegmentsThroughIt) {
    const ShapeInfoPanel panel;
    EXPECT_TRUE(panel.isHitPoint(v(25, 0.0005f, 25)));
    EXPECT_FALSE(panel.isHitPoint(v(25, 0.002f, 25)));
    EXPECT_TRUE(panel.isHitPoint(v(-25, 0, -25)));  // the other triangle
    EXPECT_FALSE(panel.isHitPoint(v(51, 0, 0)));
    EXPECT_TRUE(panel.isHitSegment(KzLineSegment{v(25, 1, 25), v(25, -1, 25)}));
    EXPECT_FALSE(panel.isHitSegment(KzLineSegment{v(25, 1, 25), v(25, 0.5f, 25)}));
    EXPECT_EQ(panel.getDecayRate(v(0, 0, 0)), 0.0f);
    EXPECT_TRUE(panel.isHitAABB(KzAABB{v(49, -1, 49), v(60, 1, 60)}));
}

TEST(ZonePanelShape, EventsRestoreAndTheCentreIsTheDiagonalMidpoint) {
    const ShapeInfoPanel original;
    ShapeInfoPanel panel;
    panel.reverseDirection();
    EXPECT_FALSE(samePanel(panel, original));
    panel.reverseDirection();
    EXPECT_TRUE(samePanel(panel, original));
    for (int i = 0; i < 3; ++i) {
        panel.shiftDiagonal();
        EXPECT_FALSE(samePanel(panel, original));
    }
    panel.shiftDiagonal();
    EXPECT_TRUE(samePanel(panel, original));

    // Not the mean of the corners: only V1 and V3 count.
    panel.mVertex[0] = v(200, 0, 200);
    zonetest::expectNear(panel.getCenterPos(), v(0, 0, 0));
    panel.setCenterPos(v(10, 0, 0));
    zonetest::expectNear(panel.mVertex[1], v(60, 0, -50));
}

TEST(ZonePanelShape, ContactTellsTheSideAndTrianglesAreExposed) {
    ShapeInfoPanel panel;
    ClosestPointResult above;
    ClosestPointResult below;
    above.prepare();
    below.prepare();
    panel.calcContactPoint(v(25, 3, 25), &above);
    panel.calcContactPoint(v(25, -3, 25), &below);
    EXPECT_NEAR(std::fabs(above.distance), 3.0f, 1e-4f);
    EXPECT_NEAR(above.point.y, 0.0f, 1e-4f);
    EXPECT_LT(above.normal.y * below.normal.y, 0.0f);  // opposite sides

    const KzTriangle a = panel.getTriangle(0);
    zonetest::expectNear(a.p0, panel.mVertex[3]);
    zonetest::expectNear(panel.getTriangle(1).p0, panel.mVertex[2]);
    zonetest::expectNear(panel.getTriangle(7).p2, v(0, 0, 1));

    panel.rotateEuler(v(static_cast<f32>(M_PI / 2), 0, 0));  // stands up about x
    EXPECT_TRUE(panel.isHitPoint(v(25, 25, 0)));
    const std::vector<u8> bytes = zonetest::writeRecord(panel);
    EXPECT_EQ(bytes.size(), 5u + 64u);
    ShapeInfoPanel back;
    zonetest::readRecord(back, bytes);
    EXPECT_TRUE(samePanel(back, panel));
}

}  // namespace
