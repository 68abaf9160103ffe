#include "engine/core/KzArray.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/KzPropertyList.h"

namespace {

// An element that records its value in a log when it is deleted.
class ArrayItem : public KzObject {
    KZ_DTI_DECLARE(ArrayItem)
public:
    ArrayItem() = default;
    ArrayItem(int v, std::vector<int>* log) : value(v), deleted(log) {}
    ~ArrayItem() override {
        if (deleted) deleted->push_back(value);
    }
    int value = 0;
    std::vector<int>* deleted = nullptr;
};
KZ_DTI_DEFINE(ArrayItem, KzObject, 0, 0);

int valueOf(const KzArray& a, u32 i) { return a.mpArray[i] ? static_cast<ArrayItem*>(a.mpArray[i])->value : -1; }

std::vector<int> values(const KzArray& a) {
    std::vector<int> v;
    for (u32 i = 0; i < a.mLength; ++i) v.push_back(valueOf(a, i));
    return v;
}

// Fills the array with items 1..n.
void fill(KzArray& a, int n, std::vector<int>* log) {
    for (int i = 1; i <= n; ++i) a.add(new ArrayItem(i, log));
}

}  // namespace

TEST(KzArray, StartsEmptyAndNotOwning) {
    KzArray a;
    EXPECT_EQ(a.mLength, 0u);
    EXPECT_EQ(a.mCapacity, 0u);
    EXPECT_FALSE(a.mAutoDelete);
    EXPECT_EQ(a.mpArray, nullptr);
}

TEST(KzArray, AddGrowsBySixteenAndKeepsElements) {
    std::vector<int> log;
    KzArray a;
    a.mAutoDelete = true;
    for (int i = 1; i <= 16; ++i) EXPECT_EQ(a.add(new ArrayItem(i, &log)), static_cast<u32>(i - 1));
    EXPECT_EQ(a.mCapacity, 16u);
    EXPECT_EQ(a.add(new ArrayItem(17, &log)), 16u);
    EXPECT_EQ(a.mCapacity, 32u);
    EXPECT_EQ(a.mLength, 17u);
    for (u32 i = 0; i < 17; ++i) EXPECT_EQ(valueOf(a, i), static_cast<int>(i + 1));
    EXPECT_TRUE(log.empty());
}

TEST(KzArray, InsertFillsNullSlotsOrShifts) {
    std::vector<int> log;
    KzArray a;
    a.mAutoDelete = true;
    fill(a, 3, &log);
    a.resize(4);  // slot 3 is null
    delete a.mpArray[1];
    a.mpArray[1] = nullptr;
    log.clear();

    a.insert(new ArrayItem(20, &log), 1);  // null slot: taken in place
    EXPECT_EQ(values(a), (std::vector<int>{1, 20, 3, -1}));
    EXPECT_EQ(a.mLength, 4u);

    a.insert(new ArrayItem(30, &log), 0);  // occupied: the rest moves up
    EXPECT_EQ(values(a), (std::vector<int>{30, 1, 20, 3, -1}));

    a.insert(new ArrayItem(40, &log), a.mLength);  // at the length: appends
    EXPECT_EQ(values(a), (std::vector<int>{30, 1, 20, 3, -1, 40}));

    a.insert(new ArrayItem(50, &log), 99);  // past the length: appends as well
    EXPECT_EQ(values(a).back(), 50);
    EXPECT_TRUE(log.empty());
}

TEST(KzArray, InsertIntoAFullArrayGrows) {
    KzArray a;
    std::vector<ArrayItem> items(17);
    for (int i = 0; i < 16; ++i) a.add(&items[i]);
    a.insert(&items[16], 0);
    EXPECT_EQ(a.mCapacity, 32u);
    EXPECT_EQ(a.mpArray[0], &items[16]);
    EXPECT_EQ(a.mpArray[16], &items[15]);
}

TEST(KzArray, RemovalKeepsOrderAndDeletesOnlyOwnedElements) {
    for (bool owning : {true, false}) {
        SCOPED_TRACE(owning);
        std::vector<int> log;
        KzArray a;
        a.mAutoDelete = owning;
        std::vector<ArrayItem*> items;
        for (int i = 1; i <= 5; ++i) items.push_back(new ArrayItem(i, &log));
        for (auto* item : items) a.add(item);

        a.eraseAt(1);
        EXPECT_EQ(values(a), (std::vector<int>{1, 3, 4, 5}));
        a.erase(items[3]);
        EXPECT_EQ(values(a), (std::vector<int>{1, 3, 5}));
        ArrayItem stranger;
        a.erase(&stranger);  // not in the array: nothing
        EXPECT_EQ(a.mLength, 3u);

        EXPECT_EQ(log, owning ? (std::vector<int>{2, 4}) : std::vector<int>{});
        a.mAutoDelete = true;  // let the array clean up what is left
        if (!owning) {
            delete items[1];
            delete items[3];
        }
    }
}

TEST(KzArray, ResizeDeletesFromTheEndOnlyWhenOwning) {
    std::vector<int> log;
    KzArray owning;
    owning.mAutoDelete = true;
    fill(owning, 5, &log);
    owning.resize(3);
    EXPECT_EQ(log, (std::vector<int>{5, 4}));
    EXPECT_EQ(values(owning), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(owning.mCapacity, 16u);  // storage never shrinks here

    owning.resize(20);  // grows to exactly 20 slots, new ones null
    EXPECT_EQ(owning.mCapacity, 20u);
    EXPECT_EQ(owning.mLength, 20u);
    EXPECT_EQ(owning.mpArray[19], nullptr);
    EXPECT_EQ(valueOf(owning, 2), 3);
}

TEST(KzArray, SetCountDropsOwnedElementsButKeepsBorrowedOnes) {
    std::vector<int> log;
    KzArray owning;
    owning.mAutoDelete = true;
    fill(owning, 2, &log);
    owning.setCount(4);
    EXPECT_EQ(log, (std::vector<int>{1, 2}));
    EXPECT_EQ(values(owning), (std::vector<int>{-1, -1, -1, -1}));

    ArrayItem x(7, nullptr), y(8, nullptr);
    KzArray borrowing;
    borrowing.add(&x);
    borrowing.add(&y);
    borrowing.setCount(4);
    EXPECT_EQ(values(borrowing), (std::vector<int>{7, 8, -1, -1}));
}

TEST(KzArray, ClearDeletesOnlyWhatTheArrayOwns) {
    // A borrowing array must not free elements that live elsewhere: the
    // stack objects below would be freed twice (ASan reports it).
    ArrayItem x(1, nullptr), y(2, nullptr);
    KzArray borrowing;
    borrowing.add(&x);
    borrowing.add(&y);
    KzObject** storage = borrowing.mpArray;
    borrowing.clear(false);
    EXPECT_EQ(borrowing.mLength, 0u);
    EXPECT_EQ(borrowing.mpArray, storage);
    EXPECT_EQ(borrowing.mCapacity, 16u);
    borrowing.add(&x);
    borrowing.clear(true);
    EXPECT_EQ(borrowing.mpArray, nullptr);
    EXPECT_EQ(borrowing.mCapacity, 0u);

    std::vector<int> log;
    KzArray owning;
    owning.mAutoDelete = true;
    fill(owning, 3, &log);
    owning.add(nullptr);
    owning.clear(false);
    EXPECT_EQ(log, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(owning.mCapacity, 16u);
}

TEST(KzArray, DestructionDeletesOnlyOwnedElements) {
    std::vector<int> log;
    {
        KzArray owning;
        owning.mAutoDelete = true;
        fill(owning, 2, &log);
    }
    EXPECT_EQ(log, (std::vector<int>{1, 2}));
    ArrayItem x(3, &log);
    {
        KzArray borrowing;
        borrowing.add(&x);
    }
    EXPECT_EQ(log.size(), 2u);
}

TEST(KzArray, AppendSharesPointersAndHandlesItself) {
    ArrayItem x(1, nullptr), y(2, nullptr), z(3, nullptr);
    KzArray a, b;
    a.add(&x);
    b.add(&y);
    b.add(&z);
    a.append(&b);
    EXPECT_EQ(values(a), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(values(b), (std::vector<int>{2, 3}));
    a.append(&a);
    EXPECT_EQ(values(a), (std::vector<int>{1, 2, 3, 1, 2, 3}));
}

namespace {
bool descending(KzObject* element, KzObject* earlier, void*) {
    return static_cast<ArrayItem*>(element)->value >= static_cast<ArrayItem*>(earlier)->value;
}
bool equalsUser(KzObject* element, void* user) {
    return element && static_cast<ArrayItem*>(element)->value == *static_cast<int*>(user);
}
}  // namespace

TEST(KzArray, SortAndFind) {
    std::vector<int> log;
    KzArray a;
    a.mAutoDelete = true;
    for (int v : {5, 3, 9, 1, 3, 7, 2, 8, 6, 4, 0}) a.add(new ArrayItem(v, &log));
    a.sort(descending, nullptr);
    EXPECT_EQ(values(a), (std::vector<int>{0, 1, 2, 3, 3, 4, 5, 6, 7, 8, 9}));

    int wanted = 3;
    EXPECT_EQ(a.findIf(equalsUser, &wanted), 3);
    wanted = 42;
    EXPECT_EQ(a.findIf(equalsUser, &wanted), -1);

    KzArray single;
    ArrayItem only(1, nullptr);
    single.add(&only);
    single.sort(descending, nullptr);  // left as it is
    EXPECT_EQ(single.mpArray[0], &only);
}

TEST(KzArray, ReflectedEntriesRebuildTheArray) {
    KzArray a;
    KzPropertyList list;
    a.createProperty(&list);
    ASSERT_EQ(list.getCount(), 3u);
    KzProperty* autoDelete = list.getByIndex(0);
    KzProperty* length = list.getByIndex(1);
    KzProperty* elements = list.getByIndex(2);
    EXPECT_STREQ(autoDelete->mName, "mAutoDelete");
    EXPECT_EQ(autoDelete->mType, KzProperty::TYPE_BOOL);
    EXPECT_EQ(autoDelete->mAttr, 0);
    EXPECT_STREQ(length->mName, "mLength");
    EXPECT_EQ(length->mAttr, 0x0003);
    EXPECT_STREQ(elements->mName, "mpArray");
    EXPECT_EQ(elements->mType, KzProperty::TYPE_CLASSREF);
    EXPECT_EQ(elements->mAttr, 0x00a0);

    // As an object reader does it: the flag, the count, then each element.
    std::vector<int> log;
    autoDelete->setU8(1);
    elements->setCount(3);
    EXPECT_EQ(length->getU32(), 3u);
    for (u32 i = 0; i < 3; ++i) {
        elements->mIndex = i;
        elements->setObject(new ArrayItem(static_cast<int>(i) + 10, &log));
    }
    EXPECT_TRUE(a.mAutoDelete);
    EXPECT_EQ(values(a), (std::vector<int>{10, 11, 12}));

    elements->mIndex = 1;
    EXPECT_EQ(elements->getObject(), a.mpArray[1]);
    elements->mIndex = 3;  // past the length: null, and writes are ignored
    EXPECT_EQ(elements->getObject(), nullptr);
    ArrayItem stray(99, nullptr);
    elements->setObject(&stray);
    EXPECT_EQ(a.mLength, 3u);

    elements->setCount(0);  // owning: the elements are deleted
    EXPECT_EQ(log, (std::vector<int>{10, 11, 12}));
}

TEST(KzArray, HeapArrayHasItsOwnDescriptor) {
    EXPECT_STREQ(KzHeapArray::DTI.getName(), "KzHeapArray");
    EXPECT_EQ(KzHeapArray::DTI.getParent(), &KzArray::DTI);
    EXPECT_STREQ(KzArray::DTI.getName(), "KzArray");
    KzObject* o = KzHeapArray::DTI.newInstance();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->getDTI(), &KzHeapArray::DTI);
    auto* a = static_cast<KzHeapArray*>(o);
    std::vector<int> log;
    a->mAutoDelete = true;
    fill(*a, 2, &log);
    delete o;
    EXPECT_EQ(log, (std::vector<int>{1, 2}));
}
