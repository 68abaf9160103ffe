#include <gtest/gtest.h>

#include <vector>

#include "engine/collision/cCollisionLoadBlock.h"
#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzStream.h"
#include "engine/zone/ShapeInfoArea.h"
#include "engine/zone/ShapeInfoBox.h"
#include "engine/zone/ShapeInfoCone.h"
#include "engine/zone/ShapeInfoRound.h"
#include "engine/zone/cContentsPool.h"
#include "engine/zone/cLayoutElement.h"
#include "engine/zone/cZoneContents.h"
#include "engine/zone/cZoneExtendObject.h"
#include "tests/engine/zone/ZoneTestUtil.h"

namespace {

using nZone::cContentsPool;
using nZone::cLayoutElement;
using zonetest::v;

class LayoutElementTestInfo : public cZoneExtendObject {
    KZ_DTI_DECLARE(LayoutElementTestInfo)
public:
    void createProperty(KzPropertyList* list) override {
        cZoneExtendObject::createProperty(list);
        list->add(KzProperty::field("mWord", 0, this, &mWord));
    }
    void onEnable(bool enable) override {
        ++mCalls;
        mLast = enable;
    }
    u32 mWord = 7;
    u32 mCalls = 0;
    bool mLast = false;
};
KZ_DTI_DEFINE(LayoutElementTestInfo, cZoneExtendObject, 0, 0);

class LayoutElementTestFog : public cZoneContents {
    KZ_DTI_DECLARE(LayoutElementTestFog)
public:
    void createProperty(KzPropertyList* list) override {
        cZoneContents::createProperty(list);
        list->add(KzProperty::field("mDensity", 0, this, &mDensity));
    }
    f32 mDensity = 0.5f;
};
KZ_DTI_DEFINE(LayoutElementTestFog, cZoneContents, 0, 0);

std::vector<u8> layoutElementBytes(const cLayoutElement& element) {
    std::vector<u8> buffer(4096, 0);
    KzMemoryStream stream(buffer.data(), static_cast<u32>(buffer.size()), KzMemoryStream::MODE_WRITE);
    {
        KzBufferedWriter writer(stream);
        EXPECT_TRUE(element.write(&writer));
        writer.writeU32(0xC0FFEE11u);  // what follows the record stays in place
        writer.flush();
    }
    buffer.resize(stream.tell());
    return buffer;
}

TEST(LayoutElement, KindChangesCarryPlaceAndSize) {
    cLayoutElement element;
    auto* sphere = new nZone::ShapeInfoSphere();
    sphere->mSphere.pos = KzVector3(10.0f, 20.0f, 30.0f, 0.5f);
    sphere->mDecay = 0.05f;
    element.setShape(sphere);

    element.setShapeType(nZone::SHAPE_CAPSULE);
    const auto* capsule = static_cast<const nZone::ShapeInfoCapsule*>(element.getShape());
    ASSERT_EQ(capsule->getShapeType(), u32{nZone::SHAPE_CAPSULE});
    zonetest::expectNear(capsule->mValue.p0, v(10, 19.25f, 30));
    zonetest::expectNear(capsule->mValue.p1, v(10, 20.75f, 30));
    EXPECT_FLOAT_EQ(capsule->mValue.r, 0.25f);
    EXPECT_FLOAT_EQ(capsule->mDecay, 0.1f);

    // Capsule to cone goes through the bounding sphere, not the points.
    element.setShapeType(nZone::SHAPE_CONE);
    const auto* cone = static_cast<const nZone::ShapeInfoCone*>(element.getShape());
    EXPECT_FLOAT_EQ(cone->getHeight(), 1.5f);
    EXPECT_FLOAT_EQ(cone->mTopRadius, 0.25f);
    zonetest::expectNear(cone->getCenterPos(), v(10, 20, 30));

    // The same type on an owned shape changes nothing, not even mDecay.
    element.getShape()->mDecay = 0.05f;
    const nZone::ShapeInfoBase* before = element.getShape();
    element.setShapeType(nZone::SHAPE_CONE);
    EXPECT_EQ(element.getShape(), before);
    EXPECT_FLOAT_EQ(element.getShape()->mDecay, 0.05f);

    // A flat box grows by one on its flat axis when it becomes an OBB.
    auto* box = new nZone::ShapeInfoAABB();
    box->mAABB = KzAABB{v(0, 5, 0), v(10, 5, 20)};
    element.setShape(box);
    element.setShapeType(nZone::SHAPE_OBB);
    const auto* obb = static_cast<const nZone::ShapeInfoOBB*>(element.getShape());
    zonetest::expectNear(obb->getCenterPos(), v(5, 5, 10));
    zonetest::expectNear(obb->mOBB.extent, v(5, 1, 10));

    // A line takes a capsule's points, and gives them back with radius 50.
    element.setShapeType(nZone::SHAPE_CAPSULE);
    element.setShapeType(nZone::SHAPE_LINE);
    element.setShapeType(nZone::SHAPE_CYLINDER);
    const auto* cylinder = static_cast<const nZone::ShapeInfoCylinder*>(element.getShape());
    EXPECT_FLOAT_EQ(cylinder->mValue.r, 50.0f);

    // A type that names no kind changes nothing.
    const nZone::ShapeInfoBase* kept = element.getShape();
    element.setShapeType(12);
    EXPECT_EQ(element.getShape(), kept);
}

TEST(LayoutElement, SharedShapeBecomesPrivateOnAnyKindChange) {
    alignas(16) u8 storage[1024];
    cCollisionLoadBlock block;
    block.mpBase = storage;
    block.mSize = sizeof(storage);
    cLayoutElement element;
    ASSERT_TRUE(element.createShapeInBlock(&block, nZone::SHAPE_SPHERE));
    EXPECT_TRUE(element.isSharedShape());
    nZone::ShapeInfoBase* shared = element.getShape();
    shared->mDecay = 0.5f;
    element.setShapeType(nZone::SHAPE_SPHERE);
    EXPECT_NE(element.getShape(), shared);
    EXPECT_FALSE(element.isSharedShape());
    EXPECT_FLOAT_EQ(element.getShape()->mDecay, 0.5f);
    shared->~ShapeInfoBase();

    // A block too small gives no shape; a type above 11 no shape but true.
    cCollisionLoadBlock small;
    small.mpBase = storage;
    small.mSize = 16;
    EXPECT_FALSE(element.createShapeInBlock(&small, nZone::SHAPE_AREA));
    EXPECT_EQ(element.getShape(), nullptr);
    EXPECT_TRUE(element.createShapeInBlock(&small, 12));
    EXPECT_EQ(element.getShape(), nullptr);
}

TEST(LayoutElement, DynamicFlagIsRefusedForNativeShapes) {
    cLayoutElement element;
    element.setShape(nZone::ShapeInfoBase::create(nZone::SHAPE_AABB));
    element.getShape()->mIsNativeData = true;
    element.setDynamic(true);
    EXPECT_FALSE(element.mIsDynamic);
    element.getShape()->mIsNativeData = false;
    element.setDynamic(true);
    EXPECT_TRUE(element.mIsDynamic);
    EXPECT_TRUE(element.isActive());  // no owner: active while enabled
    element.setEnable(false);
    EXPECT_FALSE(element.isActive());
}

TEST(LayoutElement, RecordRoundTripsWithItsExtensionObject) {
    cLayoutElement element;
    element.setShape(nZone::ShapeInfoBase::create(nZone::SHAPE_SPHERE));
    element.mPriority = 9;
    element.mContentsPoolID = 2;
    element.mGNo = 4;
    element.mIsEnable = false;
    element.mIndex = 3;
    element.mUniqueID = 77;
    element.mGroupID = 5;
    auto* info = new LayoutElementTestInfo();
    info->mWord = 1234;
    element.mpExtendObj = info;
    const std::vector<u8> bytes = layoutElementBytes(element);

    cLayoutElement back;
    back.setShape(nZone::ShapeInfoBase::create(nZone::SHAPE_SPHERE));
    std::vector<u8> copy = bytes;
    KzMemoryStream stream(copy.data(), static_cast<u32>(copy.size()), KzMemoryStream::MODE_READ);
    KzBufferedReader reader(stream);
    ASSERT_TRUE(back.read(&reader));
    EXPECT_EQ(reader.readU32(), 0xC0FFEE11u);
    EXPECT_EQ(back.mPriority, 9);
    EXPECT_EQ(back.mContentsPoolID, 2);
    EXPECT_EQ(back.mGNo, 4);
    EXPECT_FALSE(back.mIsEnable);
    EXPECT_EQ(back.mUniqueID, 77u);
    EXPECT_EQ(back.mGroupID, 5);
    ASSERT_NE(back.mpExtendObj, nullptr);
    ASSERT_TRUE(back.mpExtendObj->isKindOf(LayoutElementTestInfo::DTI));
    auto* read = static_cast<LayoutElementTestInfo*>(back.mpExtendObj);
    EXPECT_EQ(read->mWord, 1234u);
    EXPECT_EQ(read->mpOwner, &back);
}

TEST(LayoutElement, ExtensionFlagOtherThanOneAndBrokenObjects) {
    cLayoutElement element;
    element.mpExtendObj = new LayoutElementTestInfo();
    std::vector<u8> bytes = layoutElementBytes(element);
    const size_t flagAt = 4 + 4 + 4 + 1 + 4 * 5;
    ASSERT_EQ(bytes[flagAt], 1);

    struct Case {
        const char* what;
        u8 flag;
        size_t cut;  // bytes kept after the flag, or ~0 for all
        bool ok;
        bool object;
    };
    const Case cases[] = {
        {"flag 2 reads no object", 2, ~size_t{0}, true, false},
        {"flag 1 with the object", 1, ~size_t{0}, true, true},
        {"flag 1 with the object cut short", 1, 10, false, false},
        {"no flag byte at all", 1, ~size_t{1}, true, false},
    };
    for (const Case& c : cases) {
        std::vector<u8> copy = bytes;
        copy[flagAt] = c.flag;
        if (c.cut == ~size_t{1}) copy.resize(flagAt);
        else if (c.cut != ~size_t{0}) copy.resize(flagAt + 1 + c.cut);
        KzMemoryStream stream(copy.data(), static_cast<u32>(copy.size()), KzMemoryStream::MODE_READ);
        KzBufferedReader reader(stream);
        cLayoutElement back;
        EXPECT_EQ(back.read(&reader), c.ok) << c.what;
        EXPECT_EQ(back.mpExtendObj != nullptr, c.object) << c.what;
    }
}

TEST(LayoutElement, ContentsLookupsAndGroupNumbers) {
    cContentsPool pool;
    for (s32 g : {10, 20, 20}) {
        auto* list = new cContentsPool::cContentsList();
        list->mGroupID = g;
        pool.mContentsListArray.add(list);
    }
    auto* fog = new LayoutElementTestFog();
    pool.getList(1)->mZoneContentsArray.add(new cZoneContents());
    pool.getList(1)->mZoneContentsArray.add(fog);

    cLayoutElement element;
    element.mpContentsPool = &pool;
    element.setContentsPoolID(3);  // the list count: refused
    EXPECT_EQ(element.getContentsPoolID(), -1);
    EXPECT_EQ(element.getContents(0), nullptr);
    element.setGNo(20);  // the first list of group 20
    EXPECT_EQ(element.getGNo(), 20);
    EXPECT_EQ(element.getContentsPoolID(), 1);
    element.setGNo(99);  // no such group: nothing changes
    EXPECT_EQ(element.getGNo(), 20);
    EXPECT_EQ(element.getContentsPoolID(), 1);
    EXPECT_EQ(element.findContentsIndex(&LayoutElementTestFog::DTI, 0), 1);
    EXPECT_EQ(element.findContentsIndex(&LayoutElementTestFog::DTI, 2), -1);
    EXPECT_EQ(element.getContentsByClass(&LayoutElementTestFog::DTI, 0), fog);
    EXPECT_EQ(element.getContents(2), nullptr);
}

TEST(ContentsPool, CopyMakesIndependentListsOfTheSameClasses) {
    cContentsPool source;
    auto* list = new cContentsPool::cContentsList();
    list->mGroupID = 3;
    auto* fog = new LayoutElementTestFog();
    fog->setName("mist");
    fog->mDensity = 0.25f;
    fog->mNative = true;
    list->mZoneContentsArray.add(fog);
    source.mContentsListArray.add(list);

    cContentsPool copy;
    copy.copyFrom(&source);
    ASSERT_EQ(copy.getListNum(), 1u);
    EXPECT_EQ(copy.getList(0)->mGroupID, 3);
    ASSERT_TRUE(copy.getList(0)->getContents(0)->isKindOf(LayoutElementTestFog::DTI));
    auto* copied = static_cast<LayoutElementTestFog*>(copy.getList(0)->getContents(0));
    EXPECT_NE(copied, fog);
    EXPECT_FLOAT_EQ(copied->mDensity, 0.25f);
    EXPECT_STREQ(copied->mName.c_str(), "mist");
    EXPECT_FALSE(copied->mNative);
}

// The stored pool with `lists` lists, written from heap lists.
std::vector<u8> contentsPoolBytes(u32 lists) {
    cContentsPool pool;
    for (u32 i = 0; i < lists; ++i) {
        auto* list = new cContentsPool::cContentsList();
        list->mGroupID = static_cast<s32>(i);
        list->mZoneContentsArray.add(new LayoutElementTestFog());
        pool.mContentsListArray.add(list);
    }
    std::vector<u8> buffer(1 << 16, 0);
    KzMemoryStream stream(buffer.data(), static_cast<u32>(buffer.size()), KzMemoryStream::MODE_WRITE);
    {
        KzBufferedWriter writer(stream);
        EXPECT_TRUE(pool.write(&writer));
        writer.flush();
    }
    EXPECT_TRUE(pool.mContentsListArray.mAutoDelete);  // restored after writing
    buffer.resize(stream.tell());
    return buffer;
}

TEST(ContentsPool, ReadFillsInBlockListsAndRefusesAnotherCount) {
    for (u32 stored : {1u, 2u, 3u}) {
        std::vector<u8> bytes = contentsPoolBytes(stored);
        alignas(16) static u8 storage[4096];
        cCollisionLoadBlock block;
        block.mpBase = storage;
        block.mSize = sizeof(storage);
        cContentsPool pool;
        ASSERT_TRUE(pool.allocateLists(&block, 2));
        cContentsPool::cContentsList* first = pool.getList(0);
        KzMemoryStream stream(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
        KzBufferedReader reader(stream);
        SCOPED_TRACE(stored);
        EXPECT_EQ(pool.read(&reader), stored == 2) << stored << " lists stored";
        // The lists stay the in-block ones whatever the record held.
        ASSERT_EQ(pool.getListNum(), 2u);
        EXPECT_EQ(pool.getList(0), first);
        EXPECT_TRUE(pool.getList(1)->mFlgNativeData);
        if (stored == 2) {
            EXPECT_EQ(pool.getList(1)->mGroupID, 1);
            EXPECT_EQ(pool.getList(1)->getContentsNum(), 1u);
        }
        pool.clear();  // destroys in place: the sanitizer sees no bad free
    }
}

}  // namespace
