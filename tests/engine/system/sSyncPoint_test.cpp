#include "engine/system/sSyncPoint.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/KzPropertyList.h"

namespace {

std::vector<uintptr_t> gCalls;

void plainCall(uintptr_t arg) { gCalls.push_back(arg); }

class Target : public KzObject {
public:
    bool valid = true;
    std::vector<uintptr_t> calls;
    bool isValid() override { return valid; }
    void onSync(uintptr_t arg) { calls.push_back(arg); }
};

struct SyncPointFixture : ::testing::Test {
    void SetUp() override { gCalls.clear(); }
    void TearDown() override { delete sSyncPoint::getInstance(); }
};

}  // namespace

TEST_F(SyncPointFixture, PoolSizesAndRowCuts) {
    struct Case {
        u32 bytes;
        u32 poolSize;
        u32 rowSize;
    };
    for (const Case& c : {Case{0x6000, 1024, 170}, Case{128, 8, 1}, Case{0x7FFF, 1024, 170}, Case{0x8000, 2048, 341}}) {
        SCOPED_TRACE(c.bytes);
        sSyncPoint* sp = sSyncPoint::create(c.bytes);
        ASSERT_NE(sp, nullptr);
        EXPECT_EQ(sSyncPoint::getInstance(), sp);
        EXPECT_EQ(sp->getPoolSize(), c.poolSize);
        EXPECT_EQ(sp->getRowSize(), c.rowSize);
        EXPECT_EQ(sp->getCurrentRow(), -1);
        for (u32 row = 0; row < sSyncPoint::ROW_NUM; ++row) {
            EXPECT_EQ(sp->getElement(row).mCallbackWPtr, c.rowSize - 1);
            EXPECT_EQ(sp->getElement(row).mCallbackRPtr, 0u);
        }
        delete sp;
        EXPECT_EQ(sSyncPoint::getInstance(), nullptr);
    }
}

TEST_F(SyncPointFixture, PoolWithoutARecordPerRowFailsTheSetUp) {
    // 100 and 127 bytes make 4 records: no row would get one.
    for (u32 bytes : {0u, 15u, 100u, 127u}) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(sSyncPoint::create(bytes), nullptr);
        EXPECT_EQ(sSyncPoint::getInstance(), nullptr);
    }
    sSyncPoint::Scope scope(0);  // no system: runs nothing, no crash
}

TEST_F(SyncPointFixture, CreateReturnsTheExistingSystem) {
    sSyncPoint* sp = sSyncPoint::create(0x6000);
    EXPECT_EQ(sSyncPoint::create(128), sp);
    EXPECT_EQ(sp->getPoolSize(), 1024u);
}

TEST_F(SyncPointFixture, RowRunsPostedCallbacksInOrderAndOnlyItsOwn) {
    sSyncPoint* sp = sSyncPoint::create(0x6000);
    Target target;
    ASSERT_TRUE(sp->post(2, &plainCall, 10));
    ASSERT_TRUE((sp->postMember<Target, &Target::onSync>(2, &target, 11)));
    ASSERT_TRUE(sp->post(2, &plainCall, 12));
    ASSERT_TRUE(sp->post(3, &plainCall, 30));

    {
        sSyncPoint::Scope scope(2);
    }
    EXPECT_EQ(sp->getCurrentRow(), 2);
    EXPECT_EQ(gCalls, (std::vector<uintptr_t>{10, 12}));
    EXPECT_EQ(target.calls, (std::vector<uintptr_t>{11}));
    EXPECT_EQ(sp->getElement(2).mCallbackRPtr, 3u);

    // Records are cleared: running again calls nothing and keeps the index.
    gCalls.clear();
    sp->runRow(2);
    EXPECT_TRUE(gCalls.empty());
    EXPECT_EQ(sp->getElement(2).mCallbackRPtr, 3u);

    sp->runRow(3);
    EXPECT_EQ(gCalls, (std::vector<uintptr_t>{30}));
}

TEST_F(SyncPointFixture, InvalidObjectIsClearedWithoutACall) {
    sSyncPoint* sp = sSyncPoint::create(0x6000);
    Target target;
    target.valid = false;
    ASSERT_TRUE((sp->postMember<Target, &Target::onSync>(0, &target, 1)));
    ASSERT_TRUE(sp->post(0, &plainCall, 2));
    sp->runRow(0);
    EXPECT_TRUE(target.calls.empty());
    EXPECT_EQ(gCalls, (std::vector<uintptr_t>{2}));
    EXPECT_EQ(sp->getElement(0).mCallbackRPtr, 2u);
    target.valid = true;
    sp->runRow(0);
    EXPECT_TRUE(target.calls.empty());  // the record is gone
}

TEST_F(SyncPointFixture, FullRingRefusesAndWrapsAfterARun) {
    sSyncPoint* sp = sSyncPoint::create(128);  // one record a row
    ASSERT_EQ(sp->getRowSize(), 1u);
    EXPECT_TRUE(sp->post(5, &plainCall, 1));
    EXPECT_FALSE(sp->post(5, &plainCall, 2));  // would overwrite record 1
    sp->runRow(5);
    EXPECT_EQ(gCalls, (std::vector<uintptr_t>{1}));
    EXPECT_TRUE(sp->post(5, &plainCall, 3));
    sp->runRow(5);
    EXPECT_EQ(gCalls, (std::vector<uintptr_t>{1, 3}));

    delete sp;
    sp = sSyncPoint::create(0x6000);
    for (uintptr_t i = 0; i < 170; ++i) ASSERT_TRUE(sp->post(1, &plainCall, 100 + i));
    EXPECT_FALSE(sp->post(1, &plainCall, 999));
    gCalls.clear();
    sp->runRow(1);
    ASSERT_EQ(gCalls.size(), 170u);
    EXPECT_EQ(gCalls.front(), 100u);
    EXPECT_EQ(gCalls.back(), 269u);
    EXPECT_EQ(sp->getElement(1).mCallbackRPtr, 0u);  // once round the ring
}

TEST_F(SyncPointFixture, PostRefusesBadRowsAndMissingFunctions) {
    sSyncPoint* sp = sSyncPoint::create(0x6000);
    Target target;
    EXPECT_FALSE(sp->post(6, &plainCall, 1));
    EXPECT_FALSE(sp->post(-1, &plainCall, 1));
    EXPECT_FALSE(sp->post(0, static_cast<sSyncPoint::PlainFunction>(nullptr), 1));
    EXPECT_FALSE(sp->post(0, &target, nullptr, 1));
    EXPECT_FALSE(sp->post(0, nullptr, [](KzObject*, uintptr_t) {}, 1));
    sp->runRow(7);  // ignored
    EXPECT_EQ(sp->getCurrentRow(), -1);
}

TEST_F(SyncPointFixture, CallbackPostingIntoItsOwnRowRunsNextTime) {
    sSyncPoint* sp = sSyncPoint::create(128);
    static int runs;
    runs = 0;
    struct Again {
        static void call(uintptr_t) {
            ++runs;
            sSyncPoint::getInstance()->post(4, &Again::call, 1);
        }
    };
    ASSERT_TRUE(sp->post(4, &Again::call, 1));
    sp->runRow(4);
    EXPECT_EQ(runs, 1);
    sp->runRow(4);
    EXPECT_EQ(runs, 2);
}

TEST_F(SyncPointFixture, ReflectedRowsAndIndicesFromADocumentStayInTheRing) {
    sSyncPoint* sp = sSyncPoint::create(0x6000);
    KzPropertyList list;
    sp->createProperty(&list);
    KzProperty* pool = list.findByName("Pool size");
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->getU32(), 1024u);
    pool->setU32(1u << 20);  // cannot be set
    EXPECT_EQ(sp->getPoolSize(), 1024u);

    KzProperty* rows = list.findTyped(KzProperty::TYPE_CLASS, "mCallbackInfo");
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->getCount(), sSyncPoint::ROW_NUM);
    rows->mIndex = 3;
    auto* element = static_cast<sSyncPoint::syncPointElement*>(rows->getObject());
    ASSERT_EQ(element, &sp->getElement(3));
    KzPropertyList fields;
    element->createProperty(&fields);
    // Indices past the ring, as a loaded document might give them (70 and 71
    // once taken modulo the 170 records of a row).
    fields.findByName("mCallbackWPtr")->setU32(0xFFFFFFF0u);
    fields.findByName("mCallbackRPtr")->setU32(5001);
    ASSERT_TRUE(sp->post(3, &plainCall, 8));
    sp->runRow(3);
    EXPECT_EQ(gCalls, (std::vector<uintptr_t>{8}));
}
