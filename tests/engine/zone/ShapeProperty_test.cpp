// The shapes' reflected entries reach their setters, events and fields.
#include <gtest/gtest.h>

#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/zone/ShapeInfoArea.h"
#include "engine/zone/ShapeInfoBox.h"
#include "engine/zone/ShapeInfoCone.h"
#include "engine/zone/ShapeInfoPanel.h"
#include "engine/zone/ShapeInfoRound.h"
#include "tests/engine/zone/ZoneTestUtil.h"

using namespace nZone;
using zonetest::v;

namespace {

KzProperty* zoneFind(KzPropertyList& list, const char* name) {
    KzProperty* p = list.findByName(name);
    EXPECT_NE(p, nullptr) << name;
    return p;
}

TEST(ZoneShapeProperty, SettersRunThroughTheList) {
    ShapeInfoAABB box;
    box.mAABB = KzAABB{v(0, 0, 0), v(10, 10, 10)};
    KzPropertyList boxList;
    box.createProperty(&boxList);
    const KzVector3 above = v(20, 1, 1);
    zoneFind(boxList, "v000")->setVector3(&above);
    EXPECT_FLOAT_EQ(box.mAABB.minpos.x, 10.0f - 0.001f);
    const KzVector3 centre = v(100, 0, 0);
    zoneFind(boxList, "CenterPos")->setVector3(&centre);
    zonetest::expectNear(box.getCenterPos(), centre);
    ASSERT_NE(zoneFind(boxList, "mAABB"), nullptr);
    EXPECT_EQ(zoneFind(boxList, "mAABB")->mType, 47);

    ShapeInfoOBB obb;
    KzPropertyList obbList;
    obb.createProperty(&obbList);
    zoneFind(obbList, "Height")->setF32(40.0f);
    EXPECT_FLOAT_EQ(obb.mOBB.extent.y, 20.0f);
    zoneFind(obbList, "mDecayX")->setF32(0.25f);
    EXPECT_EQ(obb.mDecay, 0.25f);

    ShapeInfoCone cone;
    KzPropertyList coneList;
    cone.createProperty(&coneList);
    zoneFind(coneList, "mHeight")->setF32(-5.0f);
    EXPECT_FLOAT_EQ(cone.mHeight, 0.001f);

    ShapeInfoArea area;
    KzPropertyList areaList;
    area.createProperty(&areaList);
    zoneFind(areaList, "mHeight")->setF32(0.0f);
    EXPECT_EQ(area.mHeight, 0.0625f);
    KzProperty* vertex = zoneFind(areaList, "mVertex");
    EXPECT_EQ(vertex->getCount(), 4u);
    vertex->mIndex = 1;
    const KzVector3 swapped = v(50, 9, 50);
    vertex->setVector3(&swapped);
    EXPECT_EQ(area.mVertex[1].y, 0.0f);  // kept at the bottom
    EXPECT_FALSE(area.mFlgConvex);       // analysed again

    ShapeInfoPanel panel;
    const ShapeInfoPanel original;
    KzPropertyList panelList;
    panel.createProperty(&panelList);
    zoneFind(panelList, "Direction reversal")->fireEvent();
    zonetest::expectNear(panel.mVertex[1], original.mVertex[3]);
    zoneFind(panelList, "Shift Diagonal")->fireEvent();
    zonetest::expectNear(panel.mVertex[0], original.mVertex[1]);  // old V3 after the reversal

    ShapeInfoCapsule capsule;
    KzPropertyList capsuleList;
    capsule.createProperty(&capsuleList);
    zoneFind(capsuleList, "Radius")->setF32(7.0f);
    EXPECT_EQ(capsule.mValue.r, 7.0f);
    EXPECT_EQ(zoneFind(capsuleList, "mCapsule")->mType, 46);
}

}  // namespace
