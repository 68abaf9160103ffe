#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "engine/core/KzStream.h"
#include "engine/zone/ShapeInfoBox.h"
#include "engine/zone/ShapeInfoRound.h"
#include "engine/zone/cLayoutElement.h"
#include "engine/zone/cZoneLayout.h"
#include "engine/zone/cZoneExtendObject.h"
#include "engine/zone/cZoneListener.h"
#include "engine/zone/rZone.h"
#include "engine/zone/sZone.h"
#include "tests/support/JobThreads.h"
#include "tests/support/ZonWriter.h"

namespace {

using testsupport::ZonDesc;

nZone::ShapeInfoBase* zoneTestSphere(f32 x, f32 z, f32 r) {
    auto* s = new nZone::ShapeInfoSphere();
    s->mSphere.pos = KzVector3(x, 0.0f, z, r);
    return s;
}

rZone* zoneTestLoad(const std::vector<u8>& bytes) {
    std::vector<u8> copy = bytes;
    KzMemoryStream stream(copy.data(), static_cast<u32>(copy.size()), KzMemoryStream::MODE_READ);
    auto* zone = new rZone();
    if (!zone->load(&stream)) {
        zone->release();
        return nullptr;
    }
    return zone;
}

std::vector<u8> zoneTestSave(rZone* zone) {
    std::vector<u8> bytes(1 << 20);
    KzMemoryStream stream(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_WRITE);
    EXPECT_TRUE(zone->save(&stream));
    bytes.resize(stream.tell());
    return bytes;
}

// Four spheres along x (radius 10 at x = 0, 30, 60, 90), two groups, one
// global element in group 1, and one contents list per group.
ZonDesc zoneTestDesc(u32 mode) {
    ZonDesc desc;
    desc.mode = mode;
    desc.groups.resize(2);
    desc.groups[0].id = 1;
    desc.groups[1].id = 2;
    desc.groups[0].cells = 4;
    desc.groups[1].cells = 4;
    for (u32 i = 0; i < 4; ++i) {
        const u32 e = desc.addElement(zoneTestSphere(30.0f * static_cast<f32>(i), 0.0f, 10.0f), 100 + static_cast<s32>(i));
        desc.join(e, i < 2 ? 0 : 1);
        desc.elements[e].list = i < 2 ? 0 : 1;
    }
    const u32 global = desc.addElement(nZone::ShapeInfoBase::create(nZone::SHAPE_GLOBAL), 1);
    desc.elements[global].groupId = 1;
    desc.groups[0].globals.push_back(global);
    desc.globals.push_back(global);
    desc.lookup = {3, 0xFFFFFFFFu};
    desc.lists.resize(2);
    desc.lists[0].groupId = 1;
    desc.lists[1].groupId = 2;
    desc.lists[0].contents.push_back(new cZoneContents());
    return desc;
}

class ZoneSystemTest : public ::testing::Test {
protected:
    sZone zone;
};

TEST(ZoneResource, EveryModeSavesWhatItLoads) {
    for (u32 mode : {0u, 1u, 2u}) {
        SCOPED_TRACE(mode);
        ZonDesc desc = zoneTestDesc(mode);
        rZone* zone = zoneTestLoad(testsupport::writeZon(desc));
        ASSERT_NE(zone, nullptr);
        EXPECT_EQ(zone->getElementNum(), 5u);
        EXPECT_EQ(zone->getGroupNum(), 2u);
        EXPECT_EQ(zone->getGlobalIndex(0), 4u);
        EXPECT_EQ(zone->getLookupIndex(0), 3u);
        EXPECT_EQ(zone->getLookupIndex(1), rZone::NONE);
        EXPECT_EQ(zone->getContentsPool()->getListNum(), 2u);
        EXPECT_EQ(zone->getContentsPool()->getList(0)->getContentsNum(), 1u);
        EXPECT_EQ(zone->getElement(3)->getShape()->getShapeType(), u32{nZone::SHAPE_SPHERE});
        EXPECT_EQ(zone->getElement(2)->mPriority, 102);
        EXPECT_EQ(zone->hasGrid(), mode == 2);
        EXPECT_EQ(zone->getGroup(0)->hasGrid(), mode == 1);
        EXPECT_STREQ(zone->getName(), "test");

        const std::vector<u8> saved = zoneTestSave(zone);
        rZone* again = zoneTestLoad(saved);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(zoneTestSave(again), saved);
        again->release();
        zone->release();
    }
}

TEST(ZoneResource, RefusesWhatTheFileCannotHold) {
    ZonDesc desc = zoneTestDesc(2);
    const std::vector<u8> good = testsupport::writeZon(desc);
    struct Case {
        const char* what;
        size_t at;
        u32 value;
    };
    const u32 nameLength = 4;
    const size_t sizeRecord = 24 + nameLength;
    const Case cases[] = {
        {"another version", 4, 2012031201},
        {"a name longer than 511 bytes", 12, 512},
        {"more elements than bytes", sizeRecord, 0x10000000},
        {"a group table past the file", sizeRecord + 4 + 5 * 4 + 4, 0x40000000},
    };
    for (const Case& c : cases) {
        std::vector<u8> bad = good;
        std::memcpy(bad.data() + c.at, &c.value, 4);
        EXPECT_EQ(zoneTestLoad(bad), nullptr) << c.what;
    }
    // A group element index past the element table.
    ZonDesc wrong = zoneTestDesc(0);
    wrong.groups[1].elements[0] = 9;
    EXPECT_EQ(zoneTestLoad(testsupport::writeZon(wrong)), nullptr);
    // Every cut of the file is refused or read without fault.
    for (size_t cut = 0; cut < good.size(); cut += 7) {
        std::vector<u8> part(good.begin(), good.begin() + static_cast<long>(cut));
        if (rZone* zone = zoneTestLoad(part)) zone->release();
    }
}

TEST(ZoneResource, UnreadableGridLeavesTheRestAligned) {
    for (u32 mode : {1u, 2u}) {
        SCOPED_TRACE(mode);
        ZonDesc desc = zoneTestDesc(mode);
        desc.gridMagic = 0x12345678;  // every grid block has a wrong tag
        rZone* zone = zoneTestLoad(testsupport::writeZon(desc));
        ASSERT_NE(zone, nullptr);
        EXPECT_FALSE(zone->getGroup(0)->hasGrid());
        EXPECT_FALSE(zone->hasGrid());
        EXPECT_EQ(zone->getElementNum(), 5u);
        // The tables after the grid blocks were found again.
        EXPECT_EQ(zone->getGlobalIndex(0), 4u);
        EXPECT_EQ(zone->getLookupIndex(0), 3u);
        EXPECT_EQ(zone->getGroup(1)->mGroupID, 2);
        // Saved without its grid, it reads back alike.
        rZone* again = zoneTestLoad(zoneTestSave(zone));
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->getLookupIndex(0), 3u);
        again->release();
        zone->release();
    }
}

TEST(ZoneResource, ShapelessElementsAndEmptyNamesReadBack) {
    ZonDesc desc;
    desc.name = "";
    desc.addElement(nullptr, 7);
    desc.addElement(nZone::ShapeInfoBase::create(nZone::SHAPE_PANEL), 8);
    rZone* zone = zoneTestLoad(testsupport::writeZon(desc));
    ASSERT_NE(zone, nullptr);
    EXPECT_STREQ(zone->getName(), "");
    // Announced as type 0, the element reads with the base shape.
    ASSERT_NE(zone->getElement(0)->getShape(), nullptr);
    EXPECT_EQ(zone->getElement(0)->getShape()->getShapeType(), u32{nZone::SHAPE_BASE});
    EXPECT_EQ(zone->getElement(1)->mPriority, 8);
    zone->getElement(0)->setShape(nullptr);
    rZone* again = zoneTestLoad(zoneTestSave(zone));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getElement(1)->mPriority, 8);
    EXPECT_EQ(again->getElement(1)->getShape()->getShapeType(), u32{nZone::SHAPE_PANEL});
    again->release();
    zone->release();
}

TEST_F(ZoneSystemTest, HandlesReuseHolesAndStaleBindingsClear) {
    ZonDesc desc = zoneTestDesc(0);
    rZone* resource = zoneTestLoad(testsupport::writeZon(desc));
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(zone.addLayout(resource, nullptr), 0u);
    EXPECT_EQ(zone.addLayout(resource, nullptr), 1u);
    EXPECT_EQ(zone.addLayout(resource, nullptr), 2u);
    EXPECT_EQ(resource->getRefCount(), 4);
    EXPECT_TRUE(zone.removeLayout(1));
    EXPECT_FALSE(zone.removeLayout(1));
    cZoneListener listener;
    EXPECT_FALSE(zone.bindListener(&listener, 1));
    EXPECT_EQ(listener.mpZoneLayout, nullptr);
    EXPECT_EQ(zone.addLayout(resource, nullptr), 1u);
    EXPECT_EQ(zone.getLayoutNum(), 3u);

    ASSERT_TRUE(zone.bindListener(&listener, 2));
    EXPECT_TRUE(zone.removeLayout(2));
    EXPECT_FALSE(zone.checkListener(&listener));
    EXPECT_EQ(listener.mpZoneLayout, nullptr);

    EXPECT_TRUE(zone.removeLayout(0));
    EXPECT_TRUE(zone.removeLayout(1));
    EXPECT_EQ(zone.getLayoutNum(), 0u);
    EXPECT_EQ(zone.addLayout(resource, nullptr), 0u);
    EXPECT_EQ(zone.addLayout(nullptr, nullptr), sZone::NONE_INDEX);
    zone.cleanup();
    EXPECT_EQ(resource->getRefCount(), 1);
    resource->release();
}

TEST_F(ZoneSystemTest, OriginShiftsAddOffsetsOrTakeTheOrigin) {
    ZonDesc desc = zoneTestDesc(0);
    rZone* resource = zoneTestLoad(testsupport::writeZon(desc));
    const u32 handle = zone.addLayout(resource, nullptr);
    const KzVector3 zero(0, 0, 0, 0);
    zone.shiftOrigin(KzVector3(10, 0, 0, 0), zero);
    zone.shiftOrigin(KzVector3(10, 0, 0, 0), zero);
    EXPECT_FLOAT_EQ(zone.getLayout(handle)->mWorldOffset.x, 20.0f);
    EXPECT_TRUE(zone.getLayout(handle)->mFlgEnableApplyOffset);
    zone.shiftOrigin(KzVector3(10, 0, 0, 0), KzVector3(5, 5, 5, 0));
    EXPECT_FLOAT_EQ(zone.getLayout(handle)->mWorldOffset.x, 5.0f);
    EXPECT_FLOAT_EQ(zone.getLayout(handle)->mWorldOffset.y, 5.0f);
    zone.cleanup();
    resource->release();
}

// A listener at a fixed point that records its hits.
class ZoneTestListener : public cZoneListenerEx {
public:
    KzVector3 getPosition() const override { return mAt; }
    KzVector3 mAt = KzVector3(0, 0, 0, 0);
};

struct ZoneRuleCase {
    const char* what;
    u32 mode;
    u32 rule;
    std::vector<s32> priorities;  // of four overlapping spheres, found in this order
    std::vector<s32> groups;
    std::vector<u32> reported;  // element indices
};

TEST_F(ZoneSystemTest, PriorityRulesInEveryMode) {
    const ZoneRuleCase cases[] = {
        {"rule 1 keeps the highest", 0, 1, {5, 9, 9, 3}, {1, 1, 1, 1}, {1, 2}},
        {"rule 0 per group, brute force", 0, 0, {1, 4, 1, 4}, {1, 1, 2, 2}, {1, 3}},
        {"rule 2 keeps all", 0, 2, {1, 4, 1, 4}, {1, 1, 2, 2}, {0, 1, 2, 3}},
        {"rule 1 on the whole grid", 2, 1, {5, 9, 9, 3}, {1, 1, 1, 1}, {1, 2}},
        {"rule 0 on the whole grid", 2, 0, {1, 4, 1, 4}, {1, 1, 2, 2}, {1, 3}},
        {"rule 1 on group grids", 1, 1, {5, 9, 9, 3}, {1, 1, 2, 2}, {1, 2}},
        {"rule 0 on group grids", 1, 0, {1, 4, 1, 4}, {1, 1, 2, 2}, {1, 3}},
    };
    for (const ZoneRuleCase& c : cases) {
        SCOPED_TRACE(c.what);
        ZonDesc desc;
        desc.mode = c.mode;
        desc.groups.resize(2);
        desc.groups[0].id = 1;
        desc.groups[1].id = 2;
        desc.groups[0].cells = 2;
        desc.groups[1].cells = 2;
        desc.cells = 2;
        for (u32 i = 0; i < 4; ++i) {
            const u32 e = desc.addElement(zoneTestSphere(static_cast<f32>(i), 0.0f, 10.0f), c.priorities[i]);
            desc.join(e, c.groups[i] == 1 ? 0 : 1);
        }
        rZone* resource = zoneTestLoad(testsupport::writeZon(desc));
        ASSERT_NE(resource, nullptr);
        const u32 handle = zone.addLayout(resource, nullptr);
        ZoneTestListener listener;
        listener.mPriorityRuleType = c.rule;
        listener.mAt = KzVector3(1.5f, 0, 0, 0);
        ASSERT_TRUE(zone.bindListener(&listener, handle));
        EXPECT_TRUE(zone.checkListener(&listener));
        std::vector<u32> got;
        for (u32 i = 0; i < listener.mLayoutElementArrayNum; ++i) got.push_back(listener.getHit(i)->mIndex);
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.reported);
        zone.removeLayout(handle);
        resource->release();
    }
}

TEST_F(ZoneSystemTest, GlobalElementsGridFallbackAndReportFlags) {
    ZonDesc desc = zoneTestDesc(2);
    rZone* resource = zoneTestLoad(testsupport::writeZon(desc));
    const u32 handle = zone.addLayout(resource, nullptr);
    ZoneTestListener listener;
    listener.mPriorityRuleType = cZoneListener::RULE_ALL;
    ASSERT_TRUE(zone.bindListener(&listener, handle));

    // Inside the grid the cell's elements are tested and the global ones
    // are not added; a cell boundary (x = 31.25) is inside. Past the grid
    // the search falls back to the global element (index 4), which a
    // listener limited to another shape type does not get.
    struct Case {
        f32 x;
        u32 target;
        std::vector<u32> hits;
    };
    const Case cases[] = {{30.0f, 0xFFFFFFFFu, {1}}, {30.0f, 3, {1}},           {31.25f, 0xFFFFFFFFu, {1}},
                          {150.0f, 0xFFFFFFFFu, {4}}, {150.0f, 11, {4}},
                          {150.0f, 3, {}}};
    for (const Case& c : cases) {
        listener.mLayoutElementArrayNum = 0;
        listener.mAt = KzVector3(c.x, 0, 0, 0);
        listener.mTargetShapeType = c.target;
        EXPECT_EQ(zone.checkListener(&listener), !c.hits.empty()) << c.x << " " << c.target;
        std::vector<u32> got;
        for (u32 i = 0; i < listener.mLayoutElementArrayNum; ++i) got.push_back(listener.getHit(i)->mIndex);
        EXPECT_EQ(got, c.hits) << c.x << " " << c.target;
    }

    // "Call notified" off: the answer stays, nothing is called.
    listener.mTargetShapeType = cZoneListener::ANY_SHAPE;
    listener.mAt = KzVector3(30.0f, 0, 0, 0);
    listener.mLayoutElementArrayNum = 0;
    listener.mCallNotified = false;
    EXPECT_TRUE(zone.checkListener(&listener));
    EXPECT_EQ(listener.mLayoutElementArrayNum, 0u);
    zone.cleanup();
    resource->release();
}

TEST_F(ZoneSystemTest, SingleCallPerContentsList) {
    ZonDesc desc;
    for (u32 i = 0; i < 3; ++i) {
        const u32 e = desc.addElement(zoneTestSphere(static_cast<f32>(i), 0.0f, 10.0f));
        desc.elements[e].list = 0;
    }
    desc.lists.resize(1);
    rZone* resource = zoneTestLoad(testsupport::writeZon(desc));
    const u32 handle = zone.addLayout(resource, nullptr);
    ZoneTestListener listener;
    listener.mPriorityRuleType = cZoneListener::RULE_ALL;
    listener.mCallSingleOnContentsGroup = true;
    ASSERT_TRUE(zone.bindListener(&listener, handle));
    EXPECT_TRUE(zone.checkListener(&listener));
    EXPECT_EQ(listener.mLayoutElementArrayNum, 1u);
    EXPECT_TRUE(zone.checkListener(&listener));  // a new test stamps anew
    EXPECT_EQ(listener.mLayoutElementArrayNum, 2u);
    // Hits without a contents list have nothing to share: each is reported.
    cZoneLayout* layout = zone.getLayout(handle);
    for (u32 i = 0; i < 3; ++i) layout->getElement(i)->mContentsPoolID = -1;
    listener.mLayoutElementArrayNum = 0;
    EXPECT_TRUE(zone.checkListener(&listener));
    EXPECT_EQ(listener.mLayoutElementArrayNum, 3u);
    zone.cleanup();
    resource->release();
}

TEST_F(ZoneSystemTest, MovedElementsReachTheirTreeOnMove) {
    ZonDesc desc = zoneTestDesc(2);
    rZone* resource = zoneTestLoad(testsupport::writeZon(desc));
    const u32 handle = zone.addLayout(resource, nullptr);
    cZoneLayout* layout = zone.getLayout(handle);
    nZone::cLayoutElement* element = layout->getElement(0);
    element->setDynamic(true);
    static_cast<nZone::ShapeInfoSphere*>(element->getShape())->mSphere.pos = KzVector3(0, 0, 500, 10);
    element->setDynamic(true);
    ZoneTestListener listener;
    listener.mPriorityRuleType = cZoneListener::RULE_ALL;
    listener.mTargetShapeType = nZone::SHAPE_SPHERE;
    listener.mAt = KzVector3(0, 0, 500, 0);
    ASSERT_TRUE(zone.bindListener(&listener, handle));
    EXPECT_FALSE(zone.checkListener(&listener));  // not in the tree before the move
    zone.move();
    EXPECT_TRUE(zone.checkListener(&listener));
    // The static elements are still found through the grid while one moves.
    listener.mAt = KzVector3(60, 0, 0, 0);
    listener.mLayoutElementArrayNum = 0;
    EXPECT_TRUE(zone.checkListener(&listener));
    ASSERT_EQ(listener.mLayoutElementArrayNum, 1u);
    EXPECT_EQ(listener.getHit(0)->mIndex, 2u);
    // No longer dynamic: the leaf goes and the shape comes back from the resource.
    element->setDynamic(false);
    zone.move();
    EXPECT_EQ(element->mpLeaf, nullptr);
    EXPECT_FLOAT_EQ(static_cast<nZone::ShapeInfoSphere*>(element->getShape())->mSphere.pos.z, 0.0f);
    zone.cleanup();
    resource->release();
}

TEST(ZoneListenerEx, BufferGrowsByTwoOrDrops) {
    cZoneListenerEx listener;
    nZone::cLayoutElement a, b, c;
    listener.addHit(&a);
    EXPECT_EQ(listener.mLayoutElementArrayMax, 2u);
    listener.addHit(&b);
    listener.addHit(&c);
    EXPECT_EQ(listener.mLayoutElementArrayMax, 4u);
    EXPECT_EQ(listener.getHit(2), &c);
    EXPECT_EQ(listener.getHit(3), nullptr);
    cZoneListenerEx fixed;
    fixed.addHit(&a);
    fixed.addHit(&b);
    fixed.mFlgAutoExpandBuffer = false;
    fixed.addHit(&c);
    EXPECT_EQ(fixed.mLayoutElementArrayNum, 2u);
}

// Every job thread tests its own listeners at once, without locks, and
// gets what one thread gets.
struct ZoneParallelWork {
    sZone* zone;
    std::vector<ZoneTestListener>* listeners;
    std::atomic<u32> wrong{0};
};

void zoneParallelJob(void* argument, uintptr_t index) {
    auto* work = static_cast<ZoneParallelWork*>(argument);
    ZoneTestListener& listener = (*work->listeners)[index];
    for (u32 round = 0; round < 200; ++round) {
        listener.mLayoutElementArrayNum = 0;
        const bool hit = work->zone->checkListener(&listener);
        const u32 expected = listener.mAt.x < 100.0f ? 1u : 4u;  // the sphere, or the global element
        if (!hit || listener.mLayoutElementArrayNum != 1 || listener.getHit(0)->mIndex != expected) {
            work->wrong.fetch_add(1);
        }
    }
}

TEST_F(ZoneSystemTest, ListenerTestsRunOnEveryJobThreadAtOnce) {
    ZonDesc desc = zoneTestDesc(2);
    rZone* resource = zoneTestLoad(testsupport::writeZon(desc));
    const u32 handle = zone.addLayout(resource, nullptr);
    testsupport::JobThreads jobs(4);
    std::vector<ZoneTestListener> listeners(16);
    for (u32 i = 0; i < listeners.size(); ++i) {
        listeners[i].mPriorityRuleType = cZoneListener::RULE_ALL;
        listeners[i].mAt = KzVector3(i % 2 == 0 ? 30.0f : 150.0f, 0, 0, 0);
        ASSERT_TRUE(zone.bindListener(&listeners[i], handle));
    }
    ZoneParallelWork work{&zone, &listeners};
    for (u32 i = 0; i < listeners.size(); ++i) ASSERT_TRUE(jobs.queueJob(&work, &zoneParallelJob, i));
    jobs.runJobs(cJobQueue::JOB_SECOND);
    EXPECT_EQ(work.wrong.load(), 0u);
    zone.cleanup();
    resource->release();
}

}  // namespace

namespace {

class ZoneTestGroupManager : public cZoneLayout::cInGameGroupManager {
    KZ_DTI_DECLARE(ZoneTestGroupManager)
public:
    void onSetup() override { mSetUp = true; }
    bool mSetUp = false;
};
KZ_DTI_DEFINE(ZoneTestGroupManager, cZoneLayout::cInGameGroupManager, 0, 0);

class ZoneTestUnrelated : public KzObject {
    KZ_DTI_DECLARE(ZoneTestUnrelated)
};
KZ_DTI_DEFINE(ZoneTestUnrelated, KzObject, 0, 0);

class ZoneTestInfo : public cZoneExtendObject {
    KZ_DTI_DECLARE(ZoneTestInfo)
public:
    void createProperty(KzPropertyList* list) override {
        cZoneExtendObject::createProperty(list);
        list->add(KzProperty::field("mWord", 0, this, &mWord));
    }
    void onEnable(bool enable) override { mEnabled = enable ? 1 : 0; }
    u32 mWord = 0;
    s32 mEnabled = -1;
};
KZ_DTI_DEFINE(ZoneTestInfo, cZoneExtendObject, 0, 0);

TEST_F(ZoneSystemTest, LayoutSetupSharesOrCopiesByTheResourceFlags) {
    for (u32 flags : {0u, rZone::FLAG_SHARED_SHAPES | rZone::FLAG_SHARED_POOL}) {
        SCOPED_TRACE(flags);
        ZonDesc desc = zoneTestDesc(1);
        desc.flags = flags;
        auto* info = new ZoneTestInfo();
        info->mWord = 99;
        desc.elements[1].extension = info;
        desc.elements[1].enable = false;
        rZone* resource = zoneTestLoad(testsupport::writeZon(desc));
        ASSERT_NE(resource, nullptr);
        const u32 handle = zone.addLayout(resource, &ZoneTestGroupManager::DTI);
        cZoneLayout* layout = zone.getLayout(handle);
        const bool shared = flags != 0;

        nZone::cLayoutElement* element = layout->getElement(1);
        EXPECT_EQ(element->getShape() == resource->getElement(1)->getShape(), shared);
        EXPECT_EQ(element->isSharedShape(), shared);
        EXPECT_EQ(layout->getContentsPool() == resource->getContentsPool(), shared);
        EXPECT_EQ(element->mIndex, 1u);
        EXPECT_EQ(element->getContentsList(), layout->getContentsPool()->getList(0));
        // The extension object is the layout element's own copy.
        ASSERT_NE(element->mpExtendObj, nullptr);
        ASSERT_TRUE(element->mpExtendObj->isKindOf(ZoneTestInfo::DTI));
        auto* copy = static_cast<ZoneTestInfo*>(element->mpExtendObj);
        EXPECT_NE(copy, resource->getElement(1)->mpExtendObj);
        EXPECT_EQ(copy->mWord, 99u);
        EXPECT_EQ(copy->mpOwner, element);
        EXPECT_FALSE(element->isActive());

        // Group managers of the given class, each set up, in resource order.
        ASSERT_EQ(layout->getGroupManagerNum(), 2u);
        ASSERT_TRUE(layout->getGroupManager(1)->isKindOf(ZoneTestGroupManager::DTI));
        EXPECT_TRUE(static_cast<ZoneTestGroupManager*>(layout->getGroupManager(1))->mSetUp);
        EXPECT_EQ(layout->findGroupManagerOf(layout->getElement(2)), layout->getGroupManager(1));
        // A disabled group makes its elements inactive.
        layout->getGroupManager(1)->mFlgEnable = false;
        EXPECT_FALSE(layout->getElement(2)->isActive());
        layout->setGroupElementsEnable(0, true);
        EXPECT_EQ(copy->mEnabled, 1);
        EXPECT_TRUE(element->isActive());

        // Binding the same resource again rebuilds without another reference.
        const s32 references = resource->getRefCount();
        layout->setResource(resource);
        EXPECT_EQ(resource->getRefCount(), references);
        EXPECT_EQ(layout->getGroupManager(1)->mFlgEnable, true);
        zone.cleanup();
        resource->release();
    }
    // An unrelated class gives managers of the base class.
    ZonDesc desc = zoneTestDesc(0);
    rZone* resource = zoneTestLoad(testsupport::writeZon(desc));
    const u32 handle = zone.addLayout(resource, &ZoneTestUnrelated::DTI);
    EXPECT_EQ(zone.getLayout(handle)->getGroupManager(0)->getDTI(), &cZoneLayout::cInGameGroupManager::DTI);
    zone.cleanup();
    resource->release();
}

// A job queue that knows only the game thread (the one that made it).
class ZoneTestGameThreadQueue : public cJobQueue {
public:
    ZoneTestGameThreadQueue() : mGame(std::this_thread::get_id()) { install(this); }
    ~ZoneTestGameThreadQueue() { uninstall(this); }
    bool queueJob(void*, JobFunction) override { return false; }
    bool queueJob(void*, JobFunctionUser) override { return false; }
    bool queueJob(void*, JobFunctionSecond, uintptr_t) override { return false; }
    bool queueJob(void*, JobFunctionUserSecond, uintptr_t) override { return false; }
    void runJobs(s32) override {}
    s32 getJobThreadIndex() const override { return std::this_thread::get_id() == mGame ? 0 : -1; }
    u64 postBackgroundJob(void*, BackgroundFunction, uintptr_t) override { return 0; }

private:
    std::thread::id mGame;
};

// Threads that are neither the game thread, a job thread nor a worker get
// a slot of their own and may still queue element moves.
TEST_F(ZoneSystemTest, ForeignThreadsTestInTheirOwnSlotAndQueueMoves) {
    ZonDesc desc = zoneTestDesc(2);
    rZone* resource = zoneTestLoad(testsupport::writeZon(desc));
    const u32 handle = zone.addLayout(resource, nullptr);
    nZone::cLayoutElement* element = zone.getLayout(handle)->getElement(0);
    ZoneTestGameThreadQueue jobs;
    u32 slot = 0;
    {
        testsupport::TestThread thread([&] {
            slot = sZone::getThreadSlot();
            element->setDynamic(true);
        });
        ASSERT_TRUE(thread.join());
    }
    EXPECT_EQ(slot, sZone::FOREIGN_THREAD_SLOT);
    EXPECT_EQ(sZone::getThreadSlot(), 0u);
    zone.move();
    EXPECT_NE(element->mpLeaf, nullptr);
    zone.cleanup();
    resource->release();
}

}  // namespace

namespace {

// Setting a layout up again replaces its group managers and their trees: a
// moving element's leaf in an old tree is forgotten, not used after it.
TEST_F(ZoneSystemTest, SetupAgainForgetsLeavesOfTheOldGroupTrees) {
    ZonDesc desc = zoneTestDesc(1);
    rZone* resource = zoneTestLoad(testsupport::writeZon(desc));
    const u32 handle = zone.addLayout(resource, nullptr);
    cZoneLayout* layout = zone.getLayout(handle);
    nZone::cLayoutElement* element = layout->getElement(0);
    element->setDynamic(true);
    zone.move();
    ASSERT_NE(element->mpLeaf, nullptr);
    layout->setResource(resource);
    EXPECT_EQ(element->mpLeaf, nullptr);
    element->setDynamic(true);
    zone.move();
    EXPECT_NE(element->mpLeaf, nullptr);
    ZoneTestListener listener;
    listener.mAt = KzVector3(0, 0, 0, 0);
    ASSERT_TRUE(zone.bindListener(&listener, handle));
    EXPECT_TRUE(zone.checkListener(&listener));
    zone.cleanup();
    resource->release();
}

// A listener limited to one group manager searches only that group.
TEST_F(ZoneSystemTest, ListenerGroupLimitsTheSearch) {
    for (u32 mode : {0u, 1u}) {
        SCOPED_TRACE(mode);
        ZonDesc desc = zoneTestDesc(mode);
        rZone* resource = zoneTestLoad(testsupport::writeZon(desc));
        const u32 handle = zone.addLayout(resource, nullptr);
        cZoneLayout* layout = zone.getLayout(handle);
        ZoneTestListener listener;
        listener.mPriorityRuleType = cZoneListener::RULE_ALL;
        listener.mTargetShapeType = nZone::SHAPE_SPHERE;
        listener.mAt = KzVector3(30, 0, 0, 0);  // sphere 1, of group 1
        ASSERT_TRUE(zone.bindListener(&listener, handle));
        listener.mpGroupManager = layout->getGroupManager(1);
        EXPECT_FALSE(zone.checkListener(&listener));
        listener.mpGroupManager = layout->getGroupManager(0);
        EXPECT_TRUE(zone.checkListener(&listener));
        zone.cleanup();
        resource->release();
    }
}

}  // namespace
