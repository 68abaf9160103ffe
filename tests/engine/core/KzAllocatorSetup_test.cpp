#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/KzAllocator.h"
#include "engine/core/KzDefaultAllocator.h"
#include "engine/core/KzNameValueTable.h"
#include "engine/core/KzScalableAllocator.h"

namespace {

// Category tests with names of their own, so that they do not depend on
// which engine classes are linked in.
class TstBase : public KzObject {
    KZ_DTI_DECLARE(TstBase)
};
KZ_DTI_DEFINE_NAMED(TstBase, "TstBase", KzObject, 0, 0, true);
class TstListed : public TstBase {
    KZ_DTI_DECLARE(TstListed)
};
KZ_DTI_DEFINE_NAMED(TstListed, "TstListed", TstBase, 0, 0, true);
class TstUnder : public TstListed {
    KZ_DTI_DECLARE(TstUnder)
};
KZ_DTI_DEFINE_NAMED(TstUnder, "TstUnder", TstListed, 0, 0, true);
class TstRelisted : public TstListed {
    KZ_DTI_DECLARE(TstRelisted)
};
KZ_DTI_DEFINE_NAMED(TstRelisted, "TstRelisted", TstListed, 0, 0, true);
// A nested class derived from KzObject only whose outer class derives from a listed one.
class TstOuter : public TstListed {
    KZ_DTI_DECLARE(TstOuter)
};
KZ_DTI_DEFINE_NAMED(TstOuter, "TstOuter", TstListed, 0, 0, true);
class TstOuterInner : public KzObject {
    KZ_DTI_DECLARE(TstOuterInner)
};
KZ_DTI_DEFINE_NAMED(TstOuterInner, "TstOuter::Inner", KzObject, 0, 0, true);
class TstDeepInner : public KzObject {
    KZ_DTI_DECLARE(TstDeepInner)
};
KZ_DTI_DEFINE_NAMED(TstDeepInner, "TstNamed::Middle::Deep", KzObject, 0, 0, true);
class TstLonely : public KzObject {
    KZ_DTI_DECLARE(TstLonely)
};
KZ_DTI_DEFINE_NAMED(TstLonely, "TstLonely", KzObject, 0, 0, true);
class TstTemplateArg : public KzObject {
    KZ_DTI_DECLARE(TstTemplateArg)
};
KZ_DTI_DEFINE_NAMED(TstTemplateArg, "TstHolder<TstNamed::X>", KzObject, 0, 0, true);
// Derived from an allocation base.
class TstUnitThing : public KzObject_Game<KzMemoryAllocator::UNIT> {
    KZ_DTI_DECLARE(TstUnitThing)
public:
    int mValue = 5;
};
KZ_DTI_DEFINE_NAMED(TstUnitThing, "TstUnitThing", KzObject_Game<KzMemoryAllocator::UNIT>, 0, 0, true);

void resetTable() {
    for (u32 i = 0; i < KzMemoryAllocator::TABLE_SIZE; ++i) setAllocator(i, getDefaultAllocator());
}

}  // namespace

TEST(KzAllocatorSetup, CutOuterClassName) {
    struct Case {
        const char* in;
        bool cut;
        const char* out;
    } cases[] = {
        {"sCollision::Param", true, "sCollision"},
        {"sActionCommand::cNetSyncData::cUnlockData", true, "sActionCommand::cNetSyncData"},
        {"KzObject_Game<KzMemoryAllocator::UNIT>", false, "KzObject_Game<KzMemoryAllocator::UNIT>"},
        {"cHolder<a::b>::Item", true, "cHolder<a::b>"},
        {"Plain", false, "Plain"},
        {"", false, ""},
        {"::x", true, ""},
        {":x", false, ":x"},  // the first character is never examined
    };
    for (const Case& c : cases) {
        char buf[128];
        std::strcpy(buf, c.in);
        EXPECT_EQ(cutOuterClassName(buf), c.cut) << c.in;
        EXPECT_STREQ(buf, c.out) << c.in;
    }
}

TEST(KzAllocatorSetup, NameValueTable) {
    KzNameValueTable t(3);
    EXPECT_EQ(t.add("a", 1), 0);
    EXPECT_EQ(t.add("b", 2), 1);
    EXPECT_EQ(t.add("a", 3), 2);
    EXPECT_EQ(t.add("c", 4), -1);  // full
    EXPECT_EQ(t.addBlank(4, 5), -1);
    EXPECT_EQ(t.find("a"), 1);  // the first entry wins
    EXPECT_EQ(t.find("A"), KzNameValueTable::NOT_FOUND);
    EXPECT_EQ(t.find("c"), 0x7FFFFFFF);

    KzNameValueTable blank(2);
    EXPECT_EQ(blank.addBlank(3, 9), 0);
    std::memcpy(blank.getNameBuffer(0), "xyz", 3);
    EXPECT_EQ(blank.find("xyz"), 9);

    KzNameValueTable full(256);
    addAllocatorClassNames(full);
    EXPECT_EQ(full.getCount(), 125);
    EXPECT_EQ(full.find("cUUID"), KzMemoryAllocator::DEVELOP);  // listed twice, the first wins
    EXPECT_EQ(full.find("KzAllocator"), KzMemoryAllocator::DEFAULT);
    EXPECT_EQ(full.find("KzPropertyList"), KzMemoryAllocator::ARRAY);
    EXPECT_EQ(full.find("KzObject_Game<KzMemoryAllocator::UNIT>"), KzMemoryAllocator::UNIT);
    EXPECT_EQ(full.find("nPhysics::System"), KzMemoryAllocator::PHYSICS);
    EXPECT_EQ(full.find("KzObject"), KzNameValueTable::NOT_FOUND);
    for (int i = full.getCount(); i < 256; ++i) full.add("x", 0);
    EXPECT_EQ(full.add("one too many", 1), -1);
}

TEST(KzAllocatorSetup, CategoriesFollowNamesAncestorsAndOuterClasses) {
    KzNameValueTable table(16);
    table.add("TstListed", 11);
    table.add("TstRelisted", 4);
    table.add("TstNamed", 17);
    KzDTI::assignAllocators(table);
    EXPECT_EQ(TstBase::DTI.getAllocatorIndex(), 0u);
    EXPECT_EQ(TstListed::DTI.getAllocatorIndex(), 11u);
    EXPECT_EQ(TstUnder::DTI.getAllocatorIndex(), 11u);     // inherited
    EXPECT_EQ(TstRelisted::DTI.getAllocatorIndex(), 4u);   // a nearer listed name wins
    EXPECT_EQ(TstOuterInner::DTI.getAllocatorIndex(), 11u);  // outer class's ancestor
    EXPECT_EQ(TstDeepInner::DTI.getAllocatorIndex(), 17u);   // two outer levels up
    EXPECT_EQ(TstLonely::DTI.getAllocatorIndex(), 0u);
    EXPECT_EQ(TstTemplateArg::DTI.getAllocatorIndex(), 0u);  // "::" inside brackets is no outer class
    EXPECT_EQ(KzObject::DTI.getAllocatorIndex(), 0u);

    KzNameValueTable none(1);
    KzDTI::assignAllocators(none);  // categories once given stay
    EXPECT_EQ(TstUnder::DTI.getAllocatorIndex(), 11u);
}

class KzHeapSetupTest : public ::testing::Test {
protected:
    void TearDown() override {
        destroyAllocators();
        resetTable();
    }
};

TEST_F(KzHeapSetupTest, TableAfterSetupAndTeardown) {
    setupAllocators();
    KzAllocator* d = getDefaultAllocator();
    struct Entry {
        u32 index;
        const char* heap;
    } entries[] = {
        {0, "Default"},       {1, "Global"},       {2, "Array/String"}, {3, "Array/String"}, {4, "Collision"},
        {5, "Temp"},          {6, "Default"},      {7, "Default"},      {8, "Resource"},     {9, "Default"},
        {10, "Resource"},     {11, "System"},      {12, "Unit"},        {13, "Area"},        {14, "Default"},
        {15, "Physics"},      {16, "System"},      {17, "Unit"},        {18, "Unit"},        {19, "Unit"},
    };
    for (const Entry& e : entries) EXPECT_STREQ(getAllocator(e.index)->getName(), e.heap) << e.index;
    for (u32 i = 20; i < 64; ++i) EXPECT_EQ(getAllocator(i), d) << i;
    EXPECT_EQ(getAllocator(2), getAllocator(3));
    EXPECT_EQ(getStringAllocator(), getAllocator(KzMemoryAllocator::STRING));

    struct Heap {
        const char* name;
        u16 type;
        u32 size;
        u32 granule;
        u32 managers;
    } heaps[] = {
        {"Resource", 0, 0x10000000, 4096, 8}, {"Global", 0, 64 << 20, 4096, 8}, {"Temp", 0, 64 << 20, 4096, 8},
        {"System", 4, 64 << 20, 1, 1},        {"Unit", 4, 48 << 20, 4096, 8},   {"Area", 3, 1 << 20, 4096, 8},
        {"Array/String", 3, 8 << 20, 4096, 8}, {"Collision", 3, 4 << 20, 1, 8},  {"Physics", 3, 16 << 20, 4096, 8},
    };
    u64 total = 0;
    for (u32 i = 0; i < 9; ++i) {
        // Created in this order, so they took registry slots 1-9.
        auto* h = static_cast<KzScalableAllocator*>(getRegisteredAllocator(i + 1));
        ASSERT_NE(h, nullptr);
        EXPECT_STREQ(h->getName(), heaps[i].name);
        EXPECT_EQ(h->getType(), heaps[i].type) << heaps[i].name;
        EXPECT_EQ(h->getTotalSize(), heaps[i].size) << heaps[i].name;
        EXPECT_EQ(h->getGranule(), heaps[i].granule) << heaps[i].name;
        EXPECT_EQ(h->getManagerCount(), heaps[i].managers) << heaps[i].name;
        EXPECT_EQ(h->getAttr(), 0x0006) << heaps[i].name;
        total += h->getTotalSize();
    }
    EXPECT_EQ(total, u64(525) << 20);

    EXPECT_EQ(getAllocatorCategoryCount(), 22u);
    EXPECT_STREQ(getAllocatorCategoryName(0), "DEFAULT");
    EXPECT_STREQ(getAllocatorCategoryName(12), "UNIT");
    EXPECT_STREQ(getAllocatorCategoryName(20), "INSTANCING");
    EXPECT_STREQ(getAllocatorCategoryName(21), "TEST_UNIT");

    destroyAllocators();
    EXPECT_EQ(getAllocator(0), d);
    for (u32 i = 1; i < 64; ++i) EXPECT_EQ(getAllocator(i), nullptr) << i;
    EXPECT_EQ(getRegisteredAllocatorCount(), 1u);
    EXPECT_EQ(getStringAllocator(), d);
}

TEST_F(KzHeapSetupTest, ObjectsLandInTheirCategoryHeap) {
    for (int round = 0; round < 3; ++round) {  // set-up and teardown repeat cleanly
        setupAllocators();
        EXPECT_EQ(TstUnitThing::DTI.getAllocatorIndex(), u32(KzMemoryAllocator::UNIT));
        EXPECT_EQ(KzScalableAllocator::DTI.getAllocatorIndex(), u32(KzMemoryAllocator::DEFAULT));  // through "KzAllocator"
        KzAllocator* unit = getAllocator(KzMemoryAllocator::UNIT);
        u32 before = unit->getUsedSize();
        KzObject* o = KzDTI::find("TstUnitThing")->newInstance();
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(static_cast<TstUnitThing*>(o)->mValue, 5);
        EXPECT_GT(unit->getUsedSize(), before);
        EXPECT_EQ(unit->getBlockSize(o), sizeof(TstUnitThing));
        delete o;
        EXPECT_EQ(unit->getUsedSize(), before);

        // Arrays come from the class heap too and are destroyed last to first.
        TstUnitThing* many = new TstUnitThing[5];
        ASSERT_NE(many, nullptr);
        EXPECT_GT(unit->getUsedSize(), before);
        delete[] many;
        EXPECT_EQ(unit->getUsedSize(), before);
        destroyAllocators();
        resetTable();
    }
}

TEST_F(KzHeapSetupTest, ExhaustedHeapCreatesNothing) {
    setupAllocators();
    // Replace the UNIT entry by a tiny heap and fill it.
    KzScalableAllocator* tiny = new KzScalableAllocator();
    tiny->createEx("Tiny", 0, 4096, 0x0006, 0, 1);
    setAllocator(KzMemoryAllocator::UNIT, tiny);
    std::vector<KzObject*> objects;
    while (KzObject* o = TstUnitThing::DTI.newInstance()) objects.push_back(o);
    EXPECT_FALSE(objects.empty());
    EXPECT_EQ(new TstUnitThing(), nullptr);  // class-level new passes the null on
    for (KzObject* o : objects) delete o;
    EXPECT_EQ(tiny->getUsedSize(), 0u);
}

TEST(KzAllocatorRegistry, SlotsAreReusedAndA65thIsRefused) {
    u32 base = getRegisteredAllocatorCount();
    std::vector<KzScalableAllocator*> made;
    u32 refused = 0;
    for (int i = 0; i < 70; ++i) {
        auto* a = new KzScalableAllocator();
        a->createEx("R", 0, 4096, 0x0006, 0, 1);
        if (a->isReady()) {
            EXPECT_LT(a->getRegistryIndex(), 64u);
            EXPECT_TRUE(a->hasRegion());
            made.push_back(a);
        } else {
            EXPECT_EQ(a->getRegistryIndex(), KzAllocator::NO_INDEX);
            EXPECT_FALSE(a->hasRegion());
            EXPECT_EQ(a->alloc(16, 16), nullptr);
            ++refused;
            delete a;
        }
    }
    EXPECT_EQ(made.size(), 64u - base);
    EXPECT_EQ(refused, 70u - made.size());
    EXPECT_EQ(getRegisteredAllocatorCount(), 64u);

    // A freed slot is taken again by the next allocator.
    u32 slot = made[3]->getRegistryIndex();
    delete made[3];
    made.erase(made.begin() + 3);
    auto* again = new KzScalableAllocator();
    again->createEx("Again", 0, 4096, 0x0006, 0, 1);
    EXPECT_EQ(again->getRegistryIndex(), slot);
    made.push_back(again);
    for (auto* a : made) delete a;
}

TEST(KzAllocatorRegistry, MultiThreadSwitch) {
    EXPECT_FALSE(isAllocatorMultiThread());
    setAllocatorMultiThread(true);
    EXPECT_TRUE(isAllocatorMultiThread());
    setAllocatorMultiThread(false);
    EXPECT_FALSE(isAllocatorMultiThread());
}
