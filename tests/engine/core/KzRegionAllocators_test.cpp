// The allocators that the engine offers by class but does not create itself.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstring>
#include <random>
#include <vector>

#include "engine/core/KzBlockAllocator.h"
#include "engine/core/KzExHeapAllocator.h"
#include "engine/core/KzHeapAllocator.h"
#include "engine/core/KzVirtualAllocator.h"

namespace {

template <class A>
struct Owned {
    A* a = new A();
    ~Owned() { delete a; }
    A* operator->() { return a; }
};

// Random allocate/free with pattern checks; every byte handed out must stay ours.
template <class A>
void churn(A* a, size_t maxSize, int steps) {
    std::mt19937 rng(7);
    std::vector<std::pair<u8*, size_t>> live;
    for (int i = 0; i < steps; ++i) {
        if (live.size() < 40 && (rng() % 3)) {
            size_t n = 1 + rng() % maxSize;
            u8* p = static_cast<u8*>(a->alloc(n, 16));
            if (!p) continue;
            ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
            ASSERT_GE(a->getBlockSize(p), n);
            std::memset(p, static_cast<int>(i & 0xFF), n);
            live.emplace_back(p, n);
            // The first byte keeps the fill of the step that made it.
            p[0] = static_cast<u8>(live.size());
        } else if (!live.empty()) {
            size_t k = rng() % live.size();
            u8* p = live[k].first;
            ASSERT_EQ(p[0], static_cast<u8>(k + 1));
            a->free(p);
            live[k] = live.back();
            live.pop_back();
            if (k < live.size()) live[k].first[0] = static_cast<u8>(k + 1);
        }
    }
    for (auto& [p, n] : live) a->free(p);
    EXPECT_EQ(a->getUsedSize(), 0u);
}

}  // namespace

TEST(KzHeapAllocator, CutsFromTheEndAndGivesSpaceBack) {
    Owned<KzHeapAllocator> h;
    h->create("Heap", 0, 64 << 10, KzAllocator::ATTR_LOCK | KzAllocator::ATTR_ZERO_FILL);
    ASSERT_TRUE(h->hasRegion());
    const u32 free0 = h->getFreeUnits();
    // (100 + 16 + 47) / 16 = 10 units.
    u8* a = static_cast<u8*>(h->alloc(100, 16));
    u8* b = static_cast<u8*>(h->alloc(100, 16));
    ASSERT_TRUE(a && b);
    EXPECT_LT(b, a);  // cut from the end of the free space
    EXPECT_EQ(h->getFreeUnits(), free0 - 20);
    EXPECT_EQ(h->getUsedSize(), 320u);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(a[i], 0);
    EXPECT_GE(h->getBlockSize(a), 100u);
    EXPECT_EQ(h->getCalledNo(), 2u);

    u8* wide = static_cast<u8*>(h->alloc(10, 256));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(wide) % 256, 0u);
    h->free(wide);
    h->free(a);
    h->free(b);
    h->free(nullptr);
    EXPECT_EQ(h->getFreeUnits(), free0);
    EXPECT_EQ(h->alloc(64 << 10, 16), nullptr);
    churn(h.a, 3000, 2000);
    EXPECT_EQ(h->getFreeUnits(), free0);
}

TEST(KzBlockAllocator, EqualBlocksFromAStack) {
    Owned<KzBlockAllocator> b;
    b->create("Blocks", 0, 10 * 1028, KzAllocator::ATTR_LOCK);
    EXPECT_EQ(b->getBlockNum(), 10u);
    EXPECT_EQ(b->getBlockSizeBytes(), 1024u);
    EXPECT_EQ(b->alloc(1025, 16), nullptr);  // larger than a block
    std::vector<void*> got;
    while (void* p = b->alloc(1024, 16)) got.push_back(p);
    EXPECT_EQ(got.size(), 10u);
    EXPECT_EQ(b->getEmptyPt(), 0u);
    EXPECT_EQ(b->getBlockSize(got[0]), 1024u);
    b->free(got[4]);
    EXPECT_EQ(b->alloc(1, 16), got[4]);  // the freed block comes back first
    int outside;
    b->free(&outside);  // not one of ours: ignored
    b->free(static_cast<u8*>(got[1]) + 8);
    for (void* p : got) b->free(p);
    EXPECT_EQ(b->getEmptyPt(), 10u);
    EXPECT_EQ(b->getUsedSize(), 0u);

    alignas(16) static u8 region[4096];
    Owned<KzBlockAllocator> in;
    in->createInRegion("InRegion", region, sizeof(region), KzAllocator::ATTR_LOCK | KzAllocator::ATTR_ZERO_FILL, 100);
    EXPECT_FALSE(in->isReady());  // runs over the caller's region
    EXPECT_EQ(in->getBlockSizeBytes(), 112u);
    EXPECT_EQ(in->getBlockNum(), 4096u / 116u);
    std::memset(region, 0x77, 112);
    u8* z = static_cast<u8*>(in->alloc(50, 16));
    ASSERT_EQ(z, region);
    for (int i = 0; i < 112; ++i) ASSERT_EQ(z[i], 0);
}

TEST(KzVirtualAllocator, CommitsPagesOnDemandUpToTheLimit) {
    Owned<KzVirtualAllocator> v;
    v->createEx("Virtual", 0, 1 << 20, KzAllocator::ATTR_LOCK, 100 << 10);
    ASSERT_TRUE(v->hasRegion());
    EXPECT_EQ(v->getReserved(), size_t(1) << 20);
    EXPECT_EQ(v->getCommitLimit(), size_t(128) << 10);  // rounded up to 64 KiB
    EXPECT_EQ(v->getCommitted(), 0u);

    void* z = v->alloc(0, 16);  // size 0 counts as 1
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(v->getBlockSize(z), 16u);
    EXPECT_EQ(v->getCommitted(), size_t(64) << 10);

    u8* big = static_cast<u8*>(v->alloc(100 << 10, 16));  // runs into the second page
    ASSERT_NE(big, nullptr);
    std::memset(big, 1, 100 << 10);  // committed memory is writable
    EXPECT_EQ(v->getCommitted(), size_t(128) << 10);
    EXPECT_EQ(v->alloc(64 << 10, 16), nullptr);  // a third page would pass the limit
    v->free(big);
    EXPECT_EQ(v->getCommitted(), size_t(64) << 10);  // the wholly free page went back
    v->free(z);
    EXPECT_EQ(v->getCommitted(), 0u);
    EXPECT_FALSE(v->isPageCommitted(0));
    EXPECT_EQ(v->getUsedSize(), 0u);

    u8* aligned = static_cast<u8*>(v->alloc(100, 4096));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 4096, 0u);
    EXPECT_GE(v->getBlockSize(aligned), 100u);
    v->free(aligned);
    churn(v.a, 5000, 1000);
    EXPECT_EQ(v->getCommitted(), 0u);

    Owned<KzVirtualAllocator> d;
    d->create("Default", 0, 1 << 20, KzAllocator::ATTR_LOCK);
    EXPECT_EQ(d->getReserved(), KzVirtualAllocator::DEFAULT_RESERVE);
}

TEST(KzExHeapAllocator, LowHighEndsAndSubHeaps) {
    Owned<KzExHeapAllocator> x;
    x->create("ExHeap", 0, 4096, KzAllocator::ATTR_LOCK);
    u8* lo = static_cast<u8*>(x->alloc(100, 16));
    u8* hi = static_cast<u8*>(x->allocHigh(100, 16));
    ASSERT_TRUE(lo && hi);
    EXPECT_LT(lo, hi);
    EXPECT_EQ(x->getBlockSize(lo), 100u);
    EXPECT_EQ(x->getBlockSize(hi), 100u);
    EXPECT_GE(hi + 100, lo + 3900);  // from the very end
    EXPECT_EQ(x->getFreeAreaCount(), 1u);

    // A remainder of 95 bytes or less stays with the block.
    u8* rest = static_cast<u8*>(x->alloc(4096 - 2 * 160 - 48 - 80, 16));
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(x->getFreeAreaCount(), 0u);
    EXPECT_EQ(x->alloc(1, 16), nullptr);
    x->free(rest);
    x->free(lo);
    x->free(hi);
    EXPECT_EQ(x->getFreeAreaCount(), 1u);
    EXPECT_EQ(x->getUsedSize(), 0u);

    s32 sub = x->addSubHeap(8192);
    ASSERT_GT(sub, 0);
    void* big = x->alloc(6000, 16);  // only the sub-heap has room
    ASSERT_NE(big, nullptr);
    EXPECT_FALSE(x->releaseSubHeap(sub));
    x->free(big);
    EXPECT_TRUE(x->releaseSubHeap(sub));
    EXPECT_EQ(x->alloc(6000, 16), nullptr);
    churn(x.a, 300, 1500);
}

TEST(KzRegionAllocators, NullAndBadRegions) {
    EXPECT_EQ(allocateRegion(7, 4096), nullptr);
    void* r = allocateRegion(6, 4096);
    ASSERT_NE(r, nullptr);
    freeRegion(6, r, 4096);

    Owned<KzHeapAllocator> h;
    h->create("Empty", 0, 0, KzAllocator::ATTR_LOCK);
    EXPECT_EQ(h->alloc(16, 16), nullptr);
    Owned<KzBlockAllocator> b;
    b->create("Empty", 0, 0, KzAllocator::ATTR_LOCK);
    EXPECT_EQ(b->alloc(16, 16), nullptr);
    Owned<KzExHeapAllocator> x;
    x->create("Empty", 0, 0, KzAllocator::ATTR_LOCK);
    EXPECT_EQ(x->alloc(16, 16), nullptr);
    Owned<KzVirtualAllocator> v;
    v->createEx("Empty", 9, 1 << 20, KzAllocator::ATTR_LOCK, 1 << 20);  // kind outside 0-6
    EXPECT_EQ(v->alloc(16, 16), nullptr);
    for (KzAllocator* a : {static_cast<KzAllocator*>(h.a), static_cast<KzAllocator*>(b.a),
                           static_cast<KzAllocator*>(x.a), static_cast<KzAllocator*>(v.a)}) {
        a->free(nullptr);
        EXPECT_EQ(a->getBlockSize(nullptr), 0u);
    }
}

#include "engine/core/KzPropertyList.h"
#include "engine/core/KzScalableAllocator.h"

TEST(KzAllocatorProperties, StatisticsAreReflected) {
    Owned<KzScalableAllocator> s;
    s->createEx("Reflected", 3, 1 << 20, 0x0006, 6, 8);
    void* p = s->alloc(100, 16);  // 176 bytes with the header

    KzPropertyList list;
    s->createProperty(&list);
    struct Entry {
        const char* name;
        u16 type;
        u16 attr;
        u32 value;
    } expected[] = {
        {"mName", KzProperty::TYPE_CSTRING, 3, 0},
        {"mType", KzProperty::TYPE_U16, 1, 3},
        {"mAttr", KzProperty::TYPE_U16, 0, 6},
        {"mTotalSize", KzProperty::TYPE_U32, 1, 1 << 20},
        {"mUsedSize", KzProperty::TYPE_U32, 1, 176},
        {"mMaxUsedSize", KzProperty::TYPE_U32, 1, 176},
        {"Total", KzProperty::TYPE_U32, 0x81, 1 << 20},
        {"Used", KzProperty::TYPE_U32, 0x81, 176},
        {"Avail", KzProperty::TYPE_U32, 0x81, (1 << 20) - 176},
        {"Map", KzProperty::TYPE_U32, 0x80, 176},
    };
    ASSERT_EQ(list.getCount(), std::size(expected));
    for (u32 i = 0; i < std::size(expected); ++i) {
        const KzProperty* e = list.getByIndex(i);
        EXPECT_STREQ(e->mName, expected[i].name);
        EXPECT_EQ(e->mType, expected[i].type) << expected[i].name;
        EXPECT_EQ(e->mAttr, expected[i].attr) << expected[i].name;
        if (e->mType == KzProperty::TYPE_CSTRING) {
            EXPECT_STREQ(e->getString(), "Reflected");
        } else {
            EXPECT_EQ(e->getU32(), expected[i].value) << expected[i].name;
        }
    }
    s->free(p);

    Owned<KzHeapAllocator> h;
    h->create("H", 0, 4096, KzAllocator::ATTR_LOCK);
    h->free(h->alloc(10, 16));
    KzPropertyList hl;
    h->createProperty(&hl);
    EXPECT_EQ(hl.findByName("mRealSize")->getU32(), 4096u);
    EXPECT_EQ(hl.findByName("CalledNo")->getU32(), 1u);
    hl.findByName("mBreakNo")->setU32(9);
    EXPECT_EQ(h->getBreakNo(), 9u);

    Owned<KzBlockAllocator> b;
    b->create("B", 0, 2 * 1028, KzAllocator::ATTR_LOCK);
    void* blk = b->alloc(1, 16);
    KzPropertyList bl;
    b->createProperty(&bl);
    EXPECT_EQ(bl.findByName("mBlockNum")->getU32(), 2u);
    EXPECT_EQ(bl.findByName("mBlockSize")->getU32(), 1024u);
    EXPECT_EQ(bl.findByName("mEmptyPt")->getU32(), 1u);
    b->free(blk);
}
