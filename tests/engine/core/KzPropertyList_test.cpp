#include "engine/core/KzPropertyList.h"

#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <string>
#include <vector>

#include "engine/core/KzAllocator.h"
#include "tests/support/Wait.h"

namespace {

class PlBase : public KzObject {
    KZ_DTI_DECLARE(PlBase)
public:
    void createProperty(KzPropertyList* list) override {
        KzObject::createProperty(list);
        list->add(KzProperty::group("Base"));
        list->add(KzProperty::field("mValue", 0, this, &mValue));
        list->add(KzProperty::field("mScale", 0, this, &mScale));
        list->add(KzProperty::groupEnd());
    }
    u32 mValue = 1;
    f32 mScale = 2.0f;
};
KZ_DTI_DEFINE(PlBase, KzObject, 0, 0);

class PlDerived : public PlBase {
    KZ_DTI_DECLARE(PlDerived)
public:
    void createProperty(KzPropertyList* list) override {
        PlBase::createProperty(list);
        list->add(KzProperty::field("mValue", 0, this, &mValue2));
        list->add(KzProperty::field("mValue", 0, this, &mSigned));
    }
    u32 mValue2 = 3;
    s32 mSigned = -4;
};
KZ_DTI_DEFINE(PlDerived, PlBase, 0, 0);

std::vector<std::string> namesInOrder(const KzPropertyList& list) {
    std::vector<std::string> names;
    for (const KzProperty* p = list.getOldest(); p; p = p->mpNext) names.push_back(p->mName);
    return names;
}

KzProperty named(const char* name) { return KzProperty::marker(name, KzProperty::TYPE_U32, 0); }

// Forwards to the default allocator and records what the pool asks for.
class RecordingAllocator : public KzAllocator {
public:
    void* allocate(size_t size, u32 align, u32 d0, u32 d1) override {
        void* p = getDefaultAllocator()->allocate(size, align, d0, d1);
        allocated.push_back({p, size});
        EXPECT_EQ(align, 16u);
        return p;
    }
    void free(void* block) override {
        if (block) freed.push_back(block);
        getDefaultAllocator()->free(block);
    }
    size_t getBlockSize(void* block) override { return getDefaultAllocator()->getBlockSize(block); }

    struct Block {
        void* p;
        size_t size;
    };
    std::vector<Block> allocated;
    std::vector<void*> freed;
};

// Puts the recording allocator behind KzPropertyList's category for a test.
class PoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        KzPropertyList::releasePool();
        index = KzPropertyList::DTI.getAllocatorIndex();
        saved = getAllocator(index);
        setAllocator(index, &recorder);
    }
    void TearDown() override {
        KzPropertyList::releasePool();
        setAllocator(index, saved);
    }
    RecordingAllocator recorder;
    u32 index = 0;
    KzAllocator* saved = nullptr;
};

}  // namespace

TEST(KzPropertyList, DerivedListHasRootEntriesFirstAndHidesParentNames) {
    PlDerived object;
    KzPropertyList list;
    object.createProperty(&list);
    EXPECT_EQ(namesInOrder(list), (std::vector<std::string>{"Base", "mValue", "mScale", "", "mValue", "mValue"}));
    EXPECT_EQ(list.getCount(), 6u);
    EXPECT_EQ(list.getByIndex(0), list.getOldest());
    EXPECT_EQ(list.getByIndex(0)->mType, KzProperty::TYPE_GROUP);
    EXPECT_EQ(list.getByIndex(0)->mAttr, KzProperty::ATTR_NOSAVE);
    EXPECT_EQ(list.getByIndex(3)->mType, KzProperty::TYPE_GROUPEND);
    EXPECT_EQ(list.getByIndex(5), list.getHead());
    EXPECT_EQ(list.getByIndex(6), nullptr);

    // Newest first: the child's entries hide the parent's.
    EXPECT_EQ(list.findTyped(KzProperty::TYPE_U32, "mValue")->mpAddress, &object.mValue2);
    EXPECT_EQ(list.findTyped(KzProperty::TYPE_S32, "mValue")->mpAddress, &object.mSigned);
    EXPECT_EQ(list.findByName("mValue")->mpAddress, &object.mSigned);
    EXPECT_EQ(list.findTyped(KzProperty::TYPE_F32, "mScale")->mpAddress, &object.mScale);
    EXPECT_EQ(list.findTyped(KzProperty::TYPE_U32, "mScale"), nullptr);
    EXPECT_EQ(list.findByName("mvalue"), nullptr);
    EXPECT_EQ(list.findByName("nothing"), nullptr);
}

TEST(KzPropertyList, InsertCopyPlacesTheCopy) {
    struct Case {
        const char* label;
        std::vector<const char*> start;
        int afterIndex;  // -1: no `after`
        std::vector<std::string> expected;
        bool becomesHead;
    };
    const Case cases[] = {
        {"into empty list", {}, -1, {"x"}, true},
        {"no after: oldest", {"a", "b"}, -1, {"x", "a", "b"}, false},
        {"after newest: head", {"a", "b"}, 1, {"a", "b", "x"}, true},
        {"in the middle", {"a", "b", "c"}, 0, {"a", "x", "b", "c"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        KzPropertyList list;
        for (const char* n : c.start) list.add(named(n));
        KzProperty* after = c.afterIndex < 0 ? nullptr : list.getByIndex(static_cast<u32>(c.afterIndex));
        KzProperty source = named("x");
        KzProperty* copy = list.insertCopy(&source, after);
        EXPECT_NE(copy, &source);
        EXPECT_EQ(namesInOrder(list), c.expected);
        EXPECT_EQ(list.getHead() == copy, c.becomesHead);
        // Links agree in both directions.
        u32 n = 0;
        for (KzProperty* p = list.getHead(); p; p = p->mpPrev, ++n) {
            if (p->mpPrev) {
                EXPECT_EQ(p->mpPrev->mpNext, p);
            }
        }
        EXPECT_EQ(n, c.expected.size());
    }
}

TEST(KzPropertyList, AppendAllKeepsTheOtherListsOrderAsOneRun) {
    KzPropertyList target, other;
    target.add(named("a"));
    target.add(named("b"));
    other.add(named("x"));
    other.add(named("y"));
    other.add(named("z"));

    KzProperty* last = target.appendAll(&other, target.getOldest());
    EXPECT_EQ(namesInOrder(target), (std::vector<std::string>{"a", "x", "y", "z", "b"}));
    EXPECT_STREQ(last->mName, "z");
    EXPECT_EQ(namesInOrder(other), (std::vector<std::string>{"x", "y", "z"}));

    target.appendAll(&other, nullptr);
    EXPECT_EQ(namesInOrder(target), (std::vector<std::string>{"x", "y", "z", "a", "x", "y", "z", "b"}));

    // Into itself after its newest record: one copy of the run, then stop.
    other.appendAll(&other, other.getHead());
    EXPECT_EQ(namesInOrder(other), (std::vector<std::string>{"x", "y", "z", "x", "y", "z"}));
    KzPropertyList empty;
    EXPECT_EQ(target.appendAll(&empty, target.getHead()), target.getHead());
}

TEST(KzPropertyList, RemoveUnlinksAndRecyclesTheRecord) {
    KzPropertyList list;
    KzProperty* a = list.add(named("a"));
    KzProperty* b = list.add(named("b"));
    KzProperty* c = list.add(named("c"));
    list.remove(b);
    EXPECT_EQ(namesInOrder(list), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(c->mpPrev, a);
    EXPECT_EQ(a->mpNext, c);
    list.remove(c);  // the head: its predecessor becomes the head
    EXPECT_EQ(list.getHead(), a);
    EXPECT_EQ(a->mpNext, nullptr);
    EXPECT_EQ(list.add(named("d")), c);  // the last returned record comes back first
    list.remove(a);
    list.remove(c);
    EXPECT_EQ(list.getHead(), nullptr);
    EXPECT_EQ(list.getOldest(), nullptr);
    EXPECT_EQ(list.getCount(), 0u);
}

TEST(KzPropertyList, ClearedRecordsComeBackInReverseOrderOfReturn) {
    std::vector<KzProperty*> first;
    {
        KzPropertyList list;
        for (int i = 0; i < 5; ++i) first.push_back(list.add(named("r")));
    }  // returned newest first: the oldest record is returned last
    KzPropertyList again;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(again.add(named("s")), first[i]);
}

TEST_F(PoolTest, StaticBlockFirstThenBlocksOfOneThousandTwentyFour) {
    const size_t blockSize = 32 + KzPropertyList::EXTRA_BLOCK_RECORDS * sizeof(KzProperty);
    KzPropertyList list;
    std::vector<KzProperty*> records;
    for (u32 i = 0; i < KzPropertyList::STATIC_BLOCK_RECORDS; ++i) records.push_back(list.add(named("r")));
    EXPECT_TRUE(recorder.allocated.empty());
    for (u32 i = 1; i < records.size(); ++i) ASSERT_EQ(records[i], records[0] + i);

    records.push_back(list.add(named("r")));  // the 8,193rd record
    ASSERT_EQ(recorder.allocated.size(), 1u);
    EXPECT_EQ(recorder.allocated[0].size, blockSize);
    auto* block1 = static_cast<u8*>(recorder.allocated[0].p);
    EXPECT_EQ(reinterpret_cast<u8*>(records.back()), block1 + 32);

    for (u32 i = 1; i < KzPropertyList::EXTRA_BLOCK_RECORDS; ++i) list.add(named("r"));
    EXPECT_EQ(recorder.allocated.size(), 1u);
    list.add(named("r"));  // the 9,217th
    ASSERT_EQ(recorder.allocated.size(), 2u);

    // Records go back to the free list, never to the heap.
    list.clear();
    EXPECT_TRUE(recorder.freed.empty());
    KzPropertyList reuse;
    for (u32 i = 0; i < 9217; ++i) reuse.add(named("r"));
    EXPECT_EQ(recorder.allocated.size(), 2u);
    reuse.clear();

    // Releasing frees the heap blocks newest first and starts the pool over.
    KzPropertyList::releasePool();
    ASSERT_EQ(recorder.freed.size(), 2u);
    EXPECT_EQ(recorder.freed[0], recorder.allocated[1].p);
    EXPECT_EQ(recorder.freed[1], recorder.allocated[0].p);
    KzPropertyList after;
    EXPECT_EQ(after.add(named("r")), records[0]);
}

TEST_F(PoolTest, ListsBuiltOnSeveralThreadsGetDistinctRecords) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 4000;  // more than the static block in total
    std::vector<KzPropertyList> lists(kThreads);
    std::deque<testsupport::TestThread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&lists, t] {
            for (int round = 0; round < 3; ++round) {
                for (int i = 0; i < kPerThread; ++i) lists[t].add(named("r"));
                if (round < 2) lists[t].clear();
            }
        });
    }
    for (auto& th : threads) ASSERT_TRUE(th.join()) << "a thread building its list never finished";
    std::set<KzProperty*> seen;
    for (auto& list : lists) {
        EXPECT_EQ(list.getCount(), static_cast<u32>(kPerThread));
        for (KzProperty* p = list.getHead(); p; p = p->mpPrev) seen.insert(p);
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kPerThread));
    for (auto& list : lists) list.clear();
}

TEST(KzPropertyList, DescriptorAndFactory) {
    EXPECT_STREQ(KzPropertyList::DTI.getName(), "KzPropertyList");
    EXPECT_EQ(KzPropertyList::DTI.getParent(), &KzObject::DTI);
    KzObject* o = KzPropertyList::DTI.newInstance();
    ASSERT_NE(o, nullptr);
    static_cast<KzPropertyList*>(o)->add(named("a"));
    delete o;  // returns its record through the deleting destructor
}
