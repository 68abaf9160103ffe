#include <gtest/gtest.h>

#include <cmath>

#include "engine/geometry/KzGeomShapes.h"
#include "engine/zone/ShapeInfoArea.h"
#include "tests/engine/zone/ZoneTestUtil.h"

using namespace nZone;
using zonetest::v;

namespace {

// The default square with V0 and V1 exchanged: the outline crosses itself at the origin.
ShapeInfoArea crossedArea() {
    ShapeInfoArea area;
    const KzVector3 v0 = area.mVertex[0];
    const KzVector3 v1 = area.mVertex[1];
    area.setVertex(&v1, 0);
    area.setVertex(&v0, 1);
    return area;
}

TEST(ZoneAreaShape, DefaultSquarePrism) {
    ShapeInfoArea area;
    EXPECT_TRUE(area.isHitPoint(v(0, 50, 0)));
    EXPECT_FALSE(area.isHitPoint(v(0, 101, 0)));
    EXPECT_TRUE(area.isHitPoint(v(50, 50, 50)));  // a corner
    EXPECT_FALSE(area.isHitPoint(v(50.01f, 50, 0)));
    // Both ends outside the height range: no hit even through the prism.
    EXPECT_FALSE(area.isHitSegment(KzLineSegment{v(0, 150, 0), v(0, -50, 0)}));
    EXPECT_TRUE(area.isHitSegment(KzLineSegment{v(-80, 50, 0), v(80, 50, 0)}));  // crosses two edges
    EXPECT_TRUE(area.isHitSegment(KzLineSegment{v(0, 50, 0), v(80, 50, 0)}));
    EXPECT_FALSE(area.isHitSegment(KzLineSegment{v(60, 50, -80), v(60, 50, 80)}));
    const KzAABB box = area.getAABB();
    zonetest::expectNear(box.maxpos, v(50, 100, 50));
    zonetest::expectNear(area.getCenterPos(), v(0, 50, 0));
}

TEST(ZoneAreaShape, OutlineAnalysisSplitsCrossedAndConcaveOutlines) {
    ShapeInfoArea crossed = crossedArea();
    EXPECT_FALSE(crossed.mFlgConvex);
    EXPECT_EQ(crossed.mConcaveStatus, 2u);
    zonetest::expectNear(crossed.mConcaveCrossPos, v(0, 0, 0));
    // The lobes along the x edges hit, the empty wedges do not.
    EXPECT_TRUE(crossed.isHitPoint(v(40, 50, 0)));
    EXPECT_TRUE(crossed.isHitPoint(v(-40, 50, 0)));
    EXPECT_FALSE(crossed.isHitPoint(v(0, 50, 40)));
    EXPECT_FALSE(crossed.isHitPoint(v(0, 50, -40)));

    // A reflex corner at vertex 1: split along V1-V3.
    ShapeInfoArea concave;
    const KzVector3 dent = v(-10, 0, 10);  // past the diagonal V0-V2
    concave.setVertex(&dent, 1);
    EXPECT_FALSE(concave.mFlgConvex);
    EXPECT_EQ(concave.mConcaveStatus, 1u);
    EXPECT_TRUE(concave.isHitPoint(v(0, 50, 40)));
    EXPECT_TRUE(concave.isHitPoint(v(-40, 50, 30)));
    EXPECT_FALSE(concave.isHitPoint(v(-20, 50, -10)));  // in the dent
    EXPECT_FALSE(concave.isHitPoint(v(20, 50, -20)));

    // A stored status the analysis never gives uses the plain split (which
    // covers that point) instead of reading past the split table.
    concave.mConcaveStatus = 7;
    EXPECT_TRUE(concave.isHitPoint(v(-20, 50, -10)));
    const KzTriangle a = concave.getTriangle(0);
    zonetest::expectNear(a.p0, concave.mVertex[0]);
}

TEST(ZoneAreaShape, SettersAndRecords) {
    ShapeInfoArea area;
    area.setHeight(0.0f);
    EXPECT_EQ(area.mHeight, 0.0625f);
    area.setBottom(7.0f);
    EXPECT_EQ(area.mVertex[2].y, 7.0f);
    const KzVector3 raised = v(60, 99, 60);
    area.setVertex(&raised, 0);
    EXPECT_EQ(area.mVertex[0].y, 7.0f);

    ShapeInfoArea stored;
    stored.mHeight = -10.0f;
    stored.mBottom = 20.0f;
    std::vector<u8> bytes = zonetest::writeRecord(stored);
    EXPECT_EQ(bytes.size(), 5u + 8u + 64u + 16u + 1u + 4u);
    ShapeInfoArea back;
    bytes[5 + 8 + 80] = 2;  // any non-zero convex byte reads as true
    zonetest::readRecord(back, bytes);
    EXPECT_EQ(back.mBottom, 10.0f);
    EXPECT_EQ(back.mHeight, 10.0f);
    EXPECT_EQ(back.mVertex[3].y, 10.0f);
    EXPECT_TRUE(back.mFlgConvex);

    // The crossing is stored, not analysed again on reading.
    const ShapeInfoArea crossed = crossedArea();
    ShapeInfoArea reread;
    zonetest::readRecord(reread, zonetest::writeRecord(crossed));
    EXPECT_EQ(reread.mConcaveStatus, 2u);
    EXPECT_FALSE(reread.isHitPoint(v(0, 50, 40)));
}

TEST(ZoneAreaShape, MovesTurnAboutTheVerticalOnly) {
    ShapeInfoArea area;
    ShapeInfoArea same;
    area.rotateEuler(v(1, 0, 0));
    for (int i = 0; i < 4; ++i) zonetest::expectNear(area.mVertex[i], same.mVertex[i]);

    ShapeInfoArea crossed = crossedArea();
    crossed.translate(v(10, 5, 0));
    EXPECT_EQ(crossed.mBottom, 5.0f);
    crossed.rotateEuler(v(0, static_cast<f32>(M_PI / 2), 0));
    zonetest::expectNear(crossed.mConcaveCrossPos, v(10, 5, 0), 1e-3f);
    EXPECT_TRUE(crossed.isHitPoint(v(10, 50, 40)));  // the lobes turned onto z
    EXPECT_FALSE(crossed.isHitPoint(v(50, 50, 0)));

    KzMatrix m = KzMatrix::identity();
    m.m[1][1] = 2.0f;
    m.m[3][1] = 3.0f;
    area.transform(m);
    EXPECT_FLOAT_EQ(area.mBottom, 3.0f);
    EXPECT_FLOAT_EQ(area.mHeight, 200.0f);
}

TEST(ZoneAreaShape, DecayFadesFromTheShrunkPrism) {
    ShapeInfoArea area;
    area.mDecay = 0.5f;  // core 50 x 50, y 25..75
    EXPECT_EQ(area.getDecayRate(v(0, 50, 0)), 1.0f);
    EXPECT_NEAR(area.getDecayRate(v(37.5f, 50, 0)), 0.5f, 1e-4f);
    EXPECT_NEAR(area.getDecayRate(v(0, 87.5f, 0)), 0.5f, 1e-4f);
    EXPECT_NEAR(area.getDecayRate(v(50, 50, 0)), 0.0f, 1e-4f);
    EXPECT_EQ(area.getDecayRate(v(80, 50, 0)), 0.0f);
}

TEST(ZoneAreaShape, GeometryAndContact) {
    ShapeInfoArea area;
    KzGeomSphere inside(KzSphere{KzVector3(0, 50, 0, 5)});
    KzGeomSphere touching(KzSphere{KzVector3(54, 50, 0, 5)});
    KzGeomSphere far(KzSphere{KzVector3(70, 50, 0, 5)});
    EXPECT_TRUE(area.isHitGeometry(&inside));
    EXPECT_TRUE(area.isHitGeometry(&touching));
    EXPECT_FALSE(area.isHitGeometry(&far));
    const ShapeInfoArea crossed = crossedArea();
    KzGeomSphere inWedge(KzSphere{KzVector3(0, 50, 40, 3)});
    EXPECT_FALSE(crossed.isHitGeometry(&inWedge));
    EXPECT_TRUE(crossed.isHitGeometry(&inside));

    ClosestPointResult r;
    r.prepare();
    EXPECT_TRUE(area.calcContactPoint(v(45, 50, 0), &r));  // nearest the side edge at its level
    zonetest::expectNear(r.point, v(50, 50, 0));
    EXPECT_FLOAT_EQ(r.distance, -5.0f);
    EXPECT_FALSE(area.calcContactPoint(v(0, 130, 0), &r));
    zonetest::expectNear(r.point, v(0, 100, 0));
    EXPECT_FLOAT_EQ(r.distance, 30.0f);
    EXPECT_FALSE(area.calcContactPoint(v(60, -10, 0), &r));
    zonetest::expectNear(r.point, v(50, 0, 0));
}

}  // namespace
