#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/core/KzStream.h"
#include "engine/scene/sCamera.h"
#include "engine/scene/uCamera.h"
#include "engine/unit/uCoord.h"
#include "engine/zone/ShapeInfoPointLine.h"
#include "engine/zone/ShapeInfoRound.h"
#include "engine/zone/cLayoutElement.h"
#include "engine/zone/rZone.h"
#include "engine/zone/sZone.h"
#include "prog/game/zone/cZoneCategory.h"
#include "prog/game/zone/cZoneUser.h"
#include "prog/game/zone/sZoneManager.h"
#include "tests/support/ZonWriter.h"

namespace {

nZone::ShapeInfoBase* zmSphere(f32 x, f32 r, f32 decay = 1.0f) {
    auto* s = new nZone::ShapeInfoSphere();
    s->mSphere.pos = KzVector3(x, 0.0f, 0.0f, r);
    s->mDecay = decay;
    return s;
}

// A "Filter" layout: spheres of radius 10 at x = 0 and x = 5 (overlapping)
// and x = 100, each with filter contents; a fourth at x = 200 carries
// shadow contents only.
rZone* zmLoadZone(const char* name) {
    testsupport::ZonDesc desc;
    desc.name = name;
    desc.lists.resize(2);
    desc.lists[0].contents.push_back(new cZoneContentsFilter());
    desc.lists[1].contents.push_back(new cZoneContentsShadow());
    const f32 xs[] = {0.0f, 5.0f, 100.0f, 200.0f};
    for (u32 i = 0; i < 4; ++i) {
        const u32 e = desc.addElement(zmSphere(xs[i], 10.0f, i == 2 ? 0.5f : 1.0f), 100);
        desc.elements[e].list = i == 3 ? 1 : 0;
    }
    std::vector<u8> bytes = testsupport::writeZon(desc);
    KzMemoryStream stream(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    auto* zone = new rZone();
    EXPECT_TRUE(zone->load(&stream));
    return zone;
}

class ZoneManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        filters.mCategoryName.set("Filter");
        filters.getListener().mPriorityRuleType = cZoneListener::RULE_ALL;
        resource = zmLoadZone("Filter");
        handle = filters.addZoneLayout(resource, 1, 2);
        filters.setObserver(&observer);
        filters.setFixedBlock(true, 1, 2);
    }
    void TearDown() override {
        filters.cleanup();
        resource->release();
    }
    void standAt(f32 x) { observer.mPos = KzVector3(x, 0.0f, 0.0f, 0.0f); }

    sZone zones;
    sZoneManager filters{sZoneManager::SLOT_FILTERS};
    uCoord observer;
    rZone* resource = nullptr;
    u32 handle = sZoneManager::NONE;
};

TEST_F(ZoneManagerTest, OverlappingZonesFillTwoRecordsAndLeavingMovesThemToOld) {
    ASSERT_NE(handle, sZoneManager::NONE);
    standAt(2.0f);
    filters.update();  // locates the fixed block and binds
    EXPECT_EQ(filters.mStatus & sZoneManager::STATUS_NEW_BLOCK, sZoneManager::STATUS_NEW_BLOCK);
    EXPECT_EQ(filters.mCurrentSlot, 0);
    filters.update();
    EXPECT_EQ(filters.mStatus & 0x7u, 0x7u);
    std::vector<s32> current = {filters.getZone(0).mCurrent, filters.getZone(1).mCurrent};
    std::sort(current.begin(), current.end());
    EXPECT_EQ(current, (std::vector<s32>{0, 1}));
    EXPECT_NE(filters.getZone(0).mpElement, nullptr);
    EXPECT_EQ(filters.getZone(2).mCurrent, -1);

    // The same zones again: no refresh, old zones untouched.
    const s32 old0 = filters.getZone(0).mOld;
    filters.update();
    EXPECT_EQ(filters.getZone(0).mOld, old0);

    standAt(50.0f);
    filters.update();
    EXPECT_EQ(filters.getZone(0).mCurrent, -1);
    EXPECT_EQ(filters.getZone(0).mpElement, nullptr);
    const s32 left = filters.getZone(0).mOld;
    EXPECT_TRUE(left == current[0] || left == current[1]) << left;
    EXPECT_EQ(filters.mStatus & 0x6u, 0u);

    // A shadow-only zone routes nothing.
    standAt(200.0f);
    filters.update();
    EXPECT_EQ(filters.getZone(0).mCurrent, -1);
    EXPECT_TRUE(filters.getListener().mHitFlag & cCharaListener::HIT);
}

TEST_F(ZoneManagerTest, RecordsTakeEachZoneOnceAndAtMostFour) {
    filters.setZoneGroup(3);
    filters.setZoneGroup(3);
    EXPECT_EQ(filters.getZone(0).mUpdate, 3);
    EXPECT_EQ(filters.getZone(1).mUpdate, -1);
    for (s32 z : {4, 5, 6, 7}) filters.setZoneGroup(z);
    EXPECT_EQ(filters.getZone(3).mUpdate, 6);
}

TEST_F(ZoneManagerTest, DecayWeightsAndBorderTracking) {
    standAt(100.0f);
    filters.update();
    filters.update();
    EXPECT_EQ(filters.getZone(0).mCurrent, 2);
    EXPECT_EQ(filters.mStatus & sZoneManager::STATUS_DECAY, sZoneManager::STATUS_DECAY);
    EXPECT_FLOAT_EQ(filters.getDecayWeightAtObserver(0), 1.0f);  // the centre
    EXPECT_EQ(filters.getDecayWeight(4, observer.mPos), 0.0f);
    EXPECT_EQ(filters.getDecayWeight(1, observer.mPos), 0.0f);  // no element
    // Tracked from the following frame on.
    filters.update();
    EXPECT_EQ(filters.getZone(0).mDecayPos.x, 100.0f);
    EXPECT_EQ(filters.getZone(0).mDecayWeight, 0.5f);

    // Point, line, panel and area shapes weigh 0; the global kind 1.
    struct {
        nZone::ShapeType type;
        f32 weight;
    } kinds[] = {{nZone::SHAPE_POINT, 0.0f}, {nZone::SHAPE_LINE, 0.0f}, {nZone::SHAPE_PANEL, 0.0f},
                 {nZone::SHAPE_AREA, 0.0f},  {nZone::SHAPE_GLOBAL, 1.0f}};
    for (const auto& k : kinds) {
        testsupport::ZonDesc desc;
        desc.name = "Filter";
        desc.lists.resize(1);
        desc.lists[0].contents.push_back(new cZoneContentsFilter());
        const u32 e = desc.addElement(nZone::ShapeInfoBase::create(k.type), 100);
        desc.elements[e].list = 0;
        std::vector<u8> bytes = testsupport::writeZon(desc);
        KzMemoryStream stream(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
        rZone* zone = new rZone();
        ASSERT_TRUE(zone->load(&stream)) << k.type;
        sZoneManager lights(sZoneManager::SLOT_LIGHTS);
        lights.mCategoryName.set("Filter");
        lights.addZoneLayout(zone, 0, 0);
        lights.setObserver(&observer);
        lights.setFixedBlock(true, 0, 0);
        lights.update();
        lights.setZoneGroup(0);
        lights.update();
        EXPECT_EQ(lights.getDecayWeightAtObserver(0), k.weight) << k.type;
        lights.cleanup();
        zone->release();
    }
}

TEST_F(ZoneManagerTest, FixedBlockCategoryAndToggle) {
    standAt(2.0f);
    filters.update();
    // Another block of the observer's does not matter while fixed.
    filters.update();
    EXPECT_EQ(filters.mCurBlock, 2);
    EXPECT_EQ(filters.mStatus & sZoneManager::STATUS_NEW_BLOCK, 0u);

    filters.toggleActive();
    filters.toggleActive();
    EXPECT_EQ(filters.mFlag & 0x5u, 0x5u);
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(filters.getZone(i).mCurrent, -1);
    EXPECT_EQ(filters.mCurBlock, -1);

    // A layout of another category fills no element.
    filters.mCategoryName.set("Light");
    filters.update();
    filters.update();
    EXPECT_EQ(filters.mStatus & sZoneManager::STATUS_ZONE, 0u);
    EXPECT_EQ(filters.getZone(0).mpElement, nullptr);
}

TEST_F(ZoneManagerTest, FourLayoutsAtMostAndRemoval) {
    std::vector<u32> handles;
    for (s32 b = 3; b < 7; ++b) handles.push_back(filters.addZoneLayout(resource, 1, b));
    EXPECT_NE(handles[2], sZoneManager::NONE);
    EXPECT_EQ(handles[3], sZoneManager::NONE);  // a fifth block is ignored
    EXPECT_EQ(filters.findHandle(1, 4), handles[1]);
    EXPECT_EQ(filters.findHandle(9, 9), sZoneManager::NONE);
    filters.removeZoneLayout(handles[1]);
    EXPECT_EQ(filters.findHandle(1, 4), sZoneManager::NONE);
    EXPECT_EQ(zones.getLayout(handles[1]), nullptr);
    EXPECT_EQ(filters.addZoneLayout(resource, 1, 7) == sZoneManager::NONE, false);
}

TEST(ZoneContents, NamesDefaultsAndFixedArrays) {
    cZoneContentsShadow shadow;
    EXPECT_STREQ(shadow.mName.c_str(), "Shadow");
    EXPECT_STREQ(shadow.mCategoryName.c_str(), "Light");
    cZoneContentsFilter filter;
    EXPECT_STREQ(filter.mCategoryName.c_str(), "Filter");
    EXPECT_EQ(filter.getCorrector(3)->mType, 10u);
    EXPECT_EQ(filter.getCorrector(4)->mType, 0u);
    EXPECT_EQ(filter.getCorrector(16), nullptr);
    cZoneContentsFilter::Corrector c;
    c.mType = 9;
    filter.setCorrector(16, &c);
    filter.setCorrector(5, nullptr);
    EXPECT_EQ(filter.getCorrector(5)->mType, 0u);
    filter.setCorrector(5, &c);
    EXPECT_EQ(filter.getCorrector(5)->mType, 9u);
    cZoneContentsCheckPoint point;
    EXPECT_EQ(point.mID, -1);
    EXPECT_STREQ(point.mCategoryName.c_str(), "CheckPoint");
    EXPECT_STREQ(cZoneContentsAddArrange().mCategoryName.c_str(), "ArrangeZone");
}

class uZmCamera : public uCamera {
public:
    void getView(KzMatrix* out) override { *out = KzMatrix::identity(); }
    void getProjection(KzMatrix* out) override { *out = KzMatrix::identity(); }
};

TEST(ZoneUser, IntervalGrowsWithTheCameraDistance) {
    sCamera cameras;
    uZmCamera camera;
    cameras.setCamera(0, &camera);
    uCoord owner;
    struct {
        f32 distance;
        f32 interval;
    } cases[] = {{500.0f, 0.0f}, {1500.0f, 0.1f}, {2500.0f, 0.2f}, {3500.0f, 0.3f}};
    for (const auto& c : cases) {
        cZoneUser user;
        user.setListener(new cCharaListener(&owner));
        user.mMoveMode = 1;
        user.flag = cZoneUser::FLAG_ACTIVE;
        camera.mCameraPos = KzVector3(c.distance, 0.0f, 0.0f, 0.0f);
        user.update();
        EXPECT_EQ(user.flag & cZoneUser::FLAG_TESTED, cZoneUser::FLAG_TESTED);
        EXPECT_FLOAT_EQ(user.getInterval(), c.interval) << c.distance;
    }
    cameras.setCamera(0, nullptr);
    cZoneUser idle;
    idle.update();
    EXPECT_EQ(idle.flag, 0u);
}

}  // namespace
