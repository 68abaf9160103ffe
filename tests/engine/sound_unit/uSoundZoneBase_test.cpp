#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/sound_unit/uSoundTrigger.h"
#include "engine/unit/uCoord.h"
#include "engine/zone/ShapeInfoBox.h"
#include "tests/engine/sound_unit/SoundUnitFixture.h"

namespace {

using soundunittest::SoundZoneBuilder;
using soundunittest::box;
using soundunittest::v3;

class SoundZoneBaseTest : public soundunittest::SoundUnitTest {
protected:
    void SetUp() override {
        SoundZoneBuilder b;
        const u32 g = b.addGroup(-1);
        auto* info = new cSoundTriggerLayoutInfo();
        info->mContentsIndex[0] = 0;
        b.addElement(g, box(v3(0, 0, 0), v3(10, 10, 10)), {new nSoundTrigger::cBaseContents()}, info);
        resource = b.load();
        ASSERT_NE(resource, nullptr);
        unit = std::make_unique<uSoundTrigger>();
        unit->setZone(resource);
        parent.setState(cUnit::STATE_ACTIVE);
    }
    void TearDown() override {
        unit.reset();
        resource->release();
        SoundUnitTest::TearDown();
    }
    const nZone::ShapeInfoAABB* shape() const {
        return static_cast<const nZone::ShapeInfoAABB*>(unit->getZoneLayout()->getElement(0)->getShape());
    }
    nZone::cLayoutElement* element() const { return unit->getZoneLayout()->getElement(0); }
    rZone* resource = nullptr;
    std::unique_ptr<uSoundTrigger> unit;
    uCoord parent;
};

TEST_F(SoundZoneBaseTest, ShapesFollowAMovingParentOnly) {
    // Without a parent a matrix set by hand moves nothing.
    unit->mWorldMatrix.m[3][0] = 100.0f;
    unit->move();
    EXPECT_FLOAT_EQ(shape()->mAABB.minpos.x, 0.0f);
    EXPECT_FALSE(element()->mIsDynamic);

    unit->mpParentModel = &parent;
    parent.mPos = v3(50, 0, 0);
    parent.updateLocalMatrix();
    parent.updateWorldMatrix();
    unit->move();
    EXPECT_FLOAT_EQ(shape()->mAABB.minpos.x, 50.0f);
    EXPECT_TRUE(element()->mIsDynamic);

    // A parent standing still does not mark the element again.
    element()->mIsDynamic = false;
    unit->move();
    EXPECT_FALSE(element()->mIsDynamic);

    // A dead parent is dropped at the end of the frame.
    parent.setState(cUnit::STATE_KILL);
    unit->lateMove();
    EXPECT_EQ(unit->mpParentModel, nullptr);
}

TEST_F(SoundZoneBaseTest, NanCountsAsAChangeAndSetZoneAgainTakesAFreshSlot) {
    KzMatrix a = KzMatrix::identity();
    KzMatrix b = a;
    EXPECT_FALSE(uSoundZoneBase::matrixChanged(a, b));
    a.m[2][1] = std::numeric_limits<f32>::quiet_NaN();
    b.m[2][1] = a.m[2][1];
    EXPECT_TRUE(uSoundZoneBase::matrixChanged(a, b));

    // The same resource again: the first layout goes, a second one is bound.
    unit->setZone(resource);
    EXPECT_NE(unit->getZoneSlot(), uSoundZoneBase::NONE_SLOT);
    EXPECT_EQ(unit->getZoneLayout(), zone.getLayout(unit->getZoneSlot()));
    EXPECT_EQ(zone.getLiveLayoutNum(), 1u);
    unit->setZone(nullptr);  // ignored
    EXPECT_NE(unit->getZoneLayout(), nullptr);

    uSoundZoneBase bare;
    bare.setListenerPosition(v3(1, 2, 3));
    const KzVector3 p = bare.getListenerPosition();
    EXPECT_EQ(p.x + p.y + p.z, 0.0f);
}

}  // namespace
