#include "engine/core/KzScalableAllocator.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <memory>
#include <random>
#include <vector>

#include "engine/core/KzDefaultAllocator.h"
#include "tests/support/Wait.h"

namespace {

struct HeapDeleter {
    void operator()(KzScalableAllocator* a) const { delete a; }
};
using Heap = std::unique_ptr<KzScalableAllocator, HeapDeleter>;

Heap makeHeap(size_t size, u32 granuleIndex, u32 managers, u16 attr = KzAllocator::ATTR_LOCK | KzAllocator::ATTR_LOCK_MT) {
    Heap h(new KzScalableAllocator());
    h->createEx("TestHeap", 0, size, attr, granuleIndex, managers);
    return h;
}

// A thread that takes `count` blocks of `size` bytes, frees them all (into
// its cache) and stays alive until released.
class CachingThread {
public:
    CachingThread(KzScalableAllocator& heap, u32 count, size_t size)
        : mThread([this, &heap, count, size] {
              std::vector<void*> blocks;
              for (u32 i = 0; i < count; ++i) {
                  if (void* p = heap.alloc(size, 16)) blocks.push_back(p);
              }
              mTaken.store(static_cast<u32>(blocks.size()));
              for (void* p : blocks) heap.free(p);
              mFreed.store(true);
              (void)testsupport::waitUntil([this] { return mReleased.load(); });
          }) {}

    // Waits until the blocks are freed; how many were taken.
    u32 waitFreed() {
        EXPECT_TRUE(testsupport::waitUntil([this] { return mFreed.load(); })) << "the caching thread never freed its blocks";
        return mTaken.load();
    }
    [[nodiscard]] bool end() {
        mReleased.store(true);
        return mThread.join();
    }

private:
    std::atomic<u32> mTaken{0};
    std::atomic<bool> mFreed{false};
    std::atomic<bool> mReleased{false};
    testsupport::TestThread mThread;  // last: the body uses the flags
};

}  // namespace

TEST(KzScalableAllocator, UnitsPerRequest) {
    struct Case {
        size_t size;
        u32 align;
        u32 extra;
        u32 units;
    } cases[] = {
        {100, 16, 4, 11},  // (100 + 4 + 31) & ~15 = 128 -> 8 units + 3 header
        {0, 16, 4, 5},     // (0 + 4 + 31) & ~15 = 32
        {12, 16, 4, 5},
        {13, 16, 4, 6},
        {100, 16, 8, 11},
        {100, 64, 4, 15},  // (100 + 4 + 127) & ~63 = 192
    };
    for (const Case& c : cases) EXPECT_EQ(KzScalableAllocator::unitsFor(c.size, c.align, c.extra), c.units) << c.size;

    Heap heap = makeHeap(1 << 20, 6, 8);
    void* p = heap->alloc(100, 16);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(heap->getBlockUnits(p), 11u);
    EXPECT_EQ(heap->getUsedSize(), 176u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    heap->free(p);
    EXPECT_EQ(heap->getUsedSize(), 0u);
    EXPECT_EQ(heap->getMaxUsedSize(), 176u);

    Heap wide = makeHeap(1 << 20, 6, 8, KzAllocator::ATTR_LOCK | KzAllocator::ATTR_EXTRA_HEADER);
    EXPECT_EQ(wide->getExtraBytes(), 8u);
}

TEST(KzScalableAllocator, ManagerChoice) {
    Heap heap = makeHeap(4 << 20, 6, 8);
    for (size_t n : {1, 16, 63}) {
        void* p = heap->alloc(n, 16);
        EXPECT_EQ(heap->getBlockManager(p), 8u) << n;
        heap->free(p);
    }
    // Large requests: the spread counter plus the top two bits of the size
    // hash, over every manager but the last.
    Heap fresh = makeHeap(4 << 20, 6, 8);
    EXPECT_EQ(fresh->chooseManager(64), 4u);    // k = 1, hash bits 2
    EXPECT_EQ(fresh->chooseManager(1000), 3u);  // k = 2, hash bits 0
    EXPECT_EQ(fresh->chooseManager(4096), 5u);  // k = 3, hash bits 1
    bool seen[9] = {};
    for (int i = 0; i < 14; ++i) seen[fresh->chooseManager(1000)] = true;
    for (u32 m = 1; m <= 7; ++m) EXPECT_TRUE(seen[m]) << m;
    EXPECT_FALSE(seen[8]);

    Heap single = makeHeap(1 << 20, 0, 1);
    for (size_t n : {1, 63, 64, 5000}) {
        void* p = single->alloc(n, 16);
        EXPECT_EQ(single->getBlockManager(p), 1u) << n;
        single->free(p);
    }
    EXPECT_STREQ(heap->getManagerName(3), "Manager-3");
}

TEST(KzScalableAllocator, AlignmentAndBlockSize) {
    Heap heap = makeHeap(1 << 20, 6, 8);
    for (u32 align : {16u, 32u, 64u, 256u}) {
        for (size_t n : {1, 100, 1000}) {
            void* p = heap->alloc(n, align);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % align, 0u);
            EXPECT_EQ(heap->getBlockSize(p), n);
            std::memset(p, 0xAB, n);  // the whole request is usable
            heap->free(p);
        }
    }
    EXPECT_EQ(heap->alloc(16, 48), nullptr);  // not a power of two
    heap->free(nullptr);
    EXPECT_EQ(heap->getUsedSize(), 0u);
}

TEST(KzScalableAllocator, SegmentsGoBackToTheRegionAndMerge) {
    Heap heap = makeHeap(1 << 20, 1, 2);  // granule 256 units
    const u32 total = heap->getRegionUnits();
    ASSERT_EQ(heap->getRegionFreeCount(), 1u);

    // Each request is too big to share a segment, so each takes its own.
    void* a = heap->allocateInManager(3000, 0, 16, 0, 0);
    void* b = heap->allocateInManager(3000, 0, 16, 0, 0);
    void* c = heap->allocateInManager(3000, 0, 16, 0, 0);
    ASSERT_TRUE(a && b && c);
    void* a2 = heap->allocateInManager(100, 0, 16, 0, 0);  // shares a's segment tail
    EXPECT_EQ(heap->getRegionFreeCount(), 1u);
    EXPECT_LT(heap->getRegionFreeUnits(), total);

    heap->free(a);
    EXPECT_EQ(heap->getRegionFreeCount(), 1u);  // a's segment still holds a2
    heap->free(b);
    EXPECT_EQ(heap->getRegionFreeCount(), 2u);  // b's segment returned, c keeps it apart from the rest
    heap->free(a2);
    // a's and b's segments are neighbours: they merge into one free segment.
    EXPECT_EQ(heap->getRegionFreeCount(), 2u);
    heap->free(c);
    EXPECT_EQ(heap->getRegionFreeCount(), 1u);
    EXPECT_EQ(heap->getRegionFreeUnits(), total);
    EXPECT_EQ(heap->getUsedSize(), 0u);
}

TEST(KzScalableAllocator, KeptEmptySegmentsAreSeenByInspectionAndGivenUpBeforeFailing) {
    // 64 KiB region (4,096 units), granule 256 units, two managers.
    Heap heap = makeHeap(64 << 10, 1, 2);
    const u32 total = heap->getRegionUnits();
    void* a = heap->allocateInManager(100, 0, 16, 0, 0);
    ASSERT_NE(a, nullptr);
    heap->free(a);
    // Manager 1 may keep the emptied segment, but nobody looking can tell.
    EXPECT_EQ(heap->getManagerFreeCount(1), 0u);
    EXPECT_EQ(heap->getRegionFreeCount(), 1u);
    EXPECT_EQ(heap->getRegionFreeUnits(), total);

    // Emptied again and kept: a request that needs nearly the whole region
    // (more than is left beside a kept segment) still succeeds.
    a = heap->allocateInManager(100, 0, 16, 0, 0);
    ASSERT_NE(a, nullptr);
    heap->free(a);
    void* big = heap->allocateInManager(63000, 1, 16, 0, 0);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(heap->getBlockSize(big), 63000u);
    heap->free(big);
    EXPECT_EQ(heap->getRegionFreeUnits(), total);
    EXPECT_EQ(heap->getUsedSize(), 0u);
}

TEST(KzScalableAllocator, FallsBackToAnotherManagersFreeBlock) {
    // 64 KiB region, granule 4,096 units: one segment fills the region.
    Heap heap = makeHeap(64 << 10, 6, 2);
    void* keep = heap->allocateInManager(1000, 1, 16, 0, 0);
    void* gone = heap->allocateInManager(1000, 1, 16, 0, 0);
    ASSERT_TRUE(keep && gone);
    ASSERT_EQ(heap->getBlockManager(keep), 2u);
    EXPECT_EQ(heap->getRegionFreeCount(), 0u);
    heap->free(gone);

    // Manager 1 cannot get a segment; manager 2 has room.
    void* p = heap->allocateInManager(500, 0, 16, 0, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(heap->getBlockManager(p), 2u);
    heap->free(p);
    heap->free(keep);
    EXPECT_EQ(heap->getRegionFreeUnits(), heap->getRegionUnits());
}

TEST(KzScalableAllocator, ExhaustionAndNoRegion) {
    Heap heap = makeHeap(64 << 10, 0, 1);
    std::vector<void*> blocks;
    while (void* p = heap->alloc(1000, 16)) blocks.push_back(p);
    EXPECT_GT(blocks.size(), 50u);
    EXPECT_EQ(heap->alloc(1000, 16), nullptr);
    EXPECT_EQ(heap->alloc(size_t(1) << 40, 16), nullptr);  // larger than any region
    for (void* p : blocks) heap->free(p);
    EXPECT_EQ(heap->getRegionFreeUnits(), heap->getRegionUnits());
    EXPECT_NE(heap->alloc(1000, 16), nullptr);

    Heap empty = makeHeap(0, 6, 8);
    EXPECT_FALSE(empty->hasRegion());
    for (size_t n : {0, 1, 64, 100000}) EXPECT_EQ(empty->alloc(n, 16), nullptr);
    empty->free(nullptr);
    int local;
    empty->free(&local);  // no region: nothing happens
}

TEST(KzScalableAllocator, ZeroFillAndCallersRegion) {
    alignas(16) static unsigned char region[64 << 10];
    std::memset(region, 0x5A, sizeof(region));
    Heap heap(new KzScalableAllocator());
    heap->createInRegion("InPlace", region + 3, sizeof(region) - 3, KzAllocator::ATTR_LOCK | KzAllocator::ATTR_ZERO_FILL, 0, 1);
    ASSERT_TRUE(heap->hasRegion());
    u8* p = static_cast<u8*>(heap->alloc(300, 16));
    ASSERT_NE(p, nullptr);
    EXPECT_GE(p, region);
    EXPECT_LT(p + 300, region + sizeof(region));
    for (int i = 0; i < 300; ++i) ASSERT_EQ(p[i], 0) << i;
    heap->free(p);
}

TEST(KzScalableAllocator, ThreadsAllocateAndFreeAtOnce) {
    Heap heap = makeHeap(16 << 20, 6, 8);
    constexpr int kThreads = 6;
    std::deque<testsupport::TestThread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 rng(t);
            std::vector<std::pair<u8*, size_t>> live;
            for (int i = 0; i < 4000; ++i) {
                if (live.size() < 64 && (rng() & 1)) {
                    size_t n = 1 + rng() % 2000;
                    u8* p = static_cast<u8*>(heap->alloc(n, 16));
                    if (!p) {
                        ++failures;
                        continue;
                    }
                    std::memset(p, t + 1, n);
                    live.emplace_back(p, n);
                } else if (!live.empty()) {
                    size_t k = rng() % live.size();
                    auto [p, n] = live[k];
                    for (size_t j = 0; j < n; ++j) {
                        if (p[j] != t + 1) {
                            ++failures;
                            break;
                        }
                    }
                    if (heap->getBlockSize(p) != n) ++failures;
                    heap->free(p);
                    live[k] = live.back();
                    live.pop_back();
                }
            }
            for (auto [p, n] : live) heap->free(p);
        });
    }
    // Meanwhile this thread keeps emptying the others' caches (inspection
    // calls) while they push and pop.
    u32 asked = 0;
    EXPECT_TRUE(testsupport::waitUntil([&] {
        switch (asked++ % 3) {
            case 0: heap->getRegionFreeUnits(); break;
            case 1: heap->getManagerFreeCount(1 + asked % 8); break;
            default: heap->getCachedBlockCount(); break;
        }
        for (auto& th : threads) {
            if (!th.finished()) return false;
        }
        return true;
    })) << "the allocating threads never finished";
    for (auto& th : threads) ASSERT_TRUE(th.join()) << "an allocating thread never finished";
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(heap->getUsedSize(), 0u);
    EXPECT_EQ(heap->getRegionFreeCount(), 1u);
    EXPECT_EQ(heap->getRegionFreeUnits(), heap->getRegionUnits());
}

TEST(KzScalableAllocator, FreedBlocksWaitInTheThreadsCacheForTheSameUnitCount) {
    Heap heap = makeHeap(1 << 20, 6, 8);
    void* a = heap->alloc(100, 16);
    void* b = heap->alloc(100, 16);
    void* c = heap->alloc(300, 16);
    ASSERT_TRUE(a && b && c);
    heap->free(a);
    heap->free(c);
    EXPECT_EQ(heap->getCachedBlockCount(), 2u);
    EXPECT_EQ(heap->getUsedSize(), 176u);  // only b: cached blocks are free
    heap->free(a);                         // a second free of a cached block is ignored
    EXPECT_EQ(heap->getCachedBlockCount(), 2u);
    EXPECT_EQ(heap->getUsedSize(), 176u);

    // 96 bytes take the same 11 units as 100: a comes back, with the new size.
    void* again = heap->alloc(96, 16);
    EXPECT_EQ(again, a);
    EXPECT_EQ(heap->getBlockSize(again), 96u);
    EXPECT_EQ(heap->getBlockUnits(again), 11u);
    EXPECT_EQ(heap->getBlockManager(again), heap->getBlockManager(b));
    EXPECT_EQ(heap->getCachedBlockCount(), 1u);
    // A stricter alignment with the same unit count (23) is served from the cache too.
    void* wide = heap->alloc(200, 64);
    ASSERT_EQ(wide, c);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(wide) % 64, 0u);
    EXPECT_EQ(heap->getBlockSize(wide), 200u);
    std::memset(wide, 0x5A, 200);
    heap->free(wide);
    heap->free(again);
    heap->free(b);
    EXPECT_EQ(heap->getUsedSize(), 0u);
    EXPECT_EQ(heap->getMaxUsedSize(), 176u * 2 + 368u);

    // Zero fill holds for a block that comes back from the cache.
    Heap zeroed = makeHeap(1 << 20, 6, 8, KzAllocator::ATTR_LOCK | KzAllocator::ATTR_ZERO_FILL);
    u8* z = static_cast<u8*>(zeroed->alloc(500, 16));
    std::memset(z, 0xEE, 500);
    zeroed->free(z);
    u8* z2 = static_cast<u8*>(zeroed->alloc(500, 16));
    ASSERT_EQ(z2, z);
    for (int i = 0; i < 500; ++i) ASSERT_EQ(z2[i], 0) << i;
    zeroed->free(z2);
}

TEST(KzScalableAllocator, InspectionSeesBlocksThatCachesHold) {
    // Each inspection call, asked after blocks were freed into this thread's
    // cache and into the cache of a thread that is still running, answers as
    // if every block had gone back to its manager.
    struct Case {
        const char* name;
        bool (*seesAllFree)(KzScalableAllocator&);
    } cases[] = {
        {"region free count", [](KzScalableAllocator& h) { return h.getRegionFreeCount() == 1; }},
        {"region free units", [](KzScalableAllocator& h) { return h.getRegionFreeUnits() == h.getRegionUnits(); }},
        {"region free sizes",
         [](KzScalableAllocator& h) {
             u32 sizes[4] = {};
             return h.getRegionFreeSizes(sizes, 4) == 1 && sizes[0] == h.getRegionUnits();
         }},
        {"manager free count", [](KzScalableAllocator& h) { return h.getManagerFreeCount(8) == 0; }},
        {"manager bytes in use", [](KzScalableAllocator& h) { return h.getManagerBytesInUse(8) == 0; }},
    };
    for (const Case& c : cases) {
        Heap heap = makeHeap(4 << 20, 1, 8);
        CachingThread other(*heap, 40, 48);
        ASSERT_EQ(other.waitFreed(), 40u) << c.name;
        std::vector<void*> mine;
        for (int i = 0; i < 40; ++i) mine.push_back(heap->alloc(48, 16));
        for (void* p : mine) heap->free(p);
        ASSERT_EQ(heap->getCachedBlockCount(), 80u) << c.name;
        EXPECT_EQ(heap->getUsedSize(), 0u) << c.name;
        EXPECT_TRUE(c.seesAllFree(*heap)) << c.name;
        EXPECT_EQ(heap->getCachedBlockCount(), 0u) << c.name;
        // The other thread's cache still works after it was emptied.
        ASSERT_TRUE(other.end()) << c.name;
        EXPECT_EQ(heap->getRegionFreeUnits(), heap->getRegionUnits()) << c.name;
    }
}

TEST(KzScalableAllocator, ARequestThatOnlyCachedBlocksStandInTheWayOfSucceeds) {
    // 64 KiB region, granule 1: one manager fills the region with 1,000-byte
    // blocks. Freed into caches, they still hold the whole region for the
    // manager, so a large request can only succeed once the caches are emptied.
    for (bool otherThread : {false, true}) {
        Heap heap = makeHeap(64 << 10, 0, 1);
        std::unique_ptr<CachingThread> other;
        if (otherThread) {
            other = std::make_unique<CachingThread>(*heap, 1000, 1000);
            EXPECT_GT(other->waitFreed(), 50u);
        } else {
            std::vector<void*> blocks;
            while (void* p = heap->alloc(1000, 16)) blocks.push_back(p);
            EXPECT_GT(blocks.size(), 50u);
            for (void* p : blocks) heap->free(p);
        }
        EXPECT_GT(heap->getCachedBlockCount(), 50u) << otherThread;
        void* big = heap->alloc(60000, 16);
        ASSERT_NE(big, nullptr) << otherThread;
        EXPECT_EQ(heap->getCachedBlockCount(), 0u) << otherThread;
        heap->free(big);
        if (other) {
            ASSERT_TRUE(other->end());
        }
        EXPECT_EQ(heap->getUsedSize(), 0u);
        EXPECT_EQ(heap->getRegionFreeUnits(), heap->getRegionUnits());
    }
}

TEST(KzScalableAllocator, AThreadThatEndsReturnsItsCachedBlocks) {
    Heap heap = makeHeap(4 << 20, 6, 8);
    Heap second = makeHeap(1 << 20, 6, 8);
    CachingThread other(*heap, 30, 200);
    ASSERT_EQ(other.waitFreed(), 30u);
    EXPECT_EQ(heap->getCachedBlockCount(), 30u);
    // The thread has a cache slot; its slot in another heap is still empty.
    EXPECT_EQ(second->getCachedBlockCount(), 0u);
    ASSERT_TRUE(other.end());
    // Asked without emptying anything: the ending thread gave its blocks back.
    EXPECT_EQ(heap->getCachedBlockCount(), 0u);
    EXPECT_EQ(heap->getUsedSize(), 0u);

    // Blocks taken by one thread that ends and freed by another (which gets
    // the ended thread's cache slot) are counted right, and the freeing
    // thread's cache hands them back when it ends.
    std::vector<void*> blocks;
    testsupport::TestThread taker([&] {
        for (int i = 0; i < 20; ++i) blocks.push_back(heap->alloc(700, 16));
    });
    ASSERT_TRUE(taker.join());
    EXPECT_EQ(heap->getUsedSize(), 20u * 48 * 16);
    testsupport::TestThread freer([&] {
        for (void* p : blocks) heap->free(p);
    });
    ASSERT_TRUE(freer.join());
    EXPECT_EQ(heap->getUsedSize(), 0u);
    EXPECT_EQ(heap->getCachedBlockCount(), 0u);
    EXPECT_EQ(heap->getRegionFreeUnits(), heap->getRegionUnits());
}

TEST(KzDefaultAllocator, BlocksSizesAndStatistics) {
    KzAllocator* d = getDefaultAllocator();
    EXPECT_STREQ(d->getName(), "Default");
    EXPECT_EQ(d->getAttr(), 0x0046);
    EXPECT_EQ(d->getRegistryIndex(), 0u);
    u32 before = d->getUsedSize();
    for (u32 align : {1u, 16u, 64u, 4096u}) {
        void* p = d->alloc(123, align);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % (align < 16 ? 16 : align), 0u);
        EXPECT_EQ(d->getBlockSize(p), 123u);
        EXPECT_EQ(d->getUsedSize(), before + 123);
        d->free(p);
        EXPECT_EQ(d->getUsedSize(), before);
    }
    EXPECT_EQ(d->getBlockSize(nullptr), 0u);
    d->free(nullptr);
    EXPECT_EQ(d->alloc(SIZE_MAX - 8, 16), nullptr);
}

// Small blocks go back to the thread's cache and serve later requests of
// their class: whatever path a request takes (fresh from the C heap, out of
// the cache, or aligned past 16 and never cached) its block holds the whole
// request, carries its own size and alignment, and the statistics stay exact.
TEST(KzDefaultAllocator, ReusedSmallBlocksHoldEveryRequestOfTheirClass) {
    KzAllocator* d = getDefaultAllocator();
    const u32 before = d->getUsedSize();
    struct Case {
        size_t first;  // made and freed first
        size_t then;   // asked for next, same class or not
        u32 align;
    };
    const Case cases[] = {
        {17, 32, 16}, {1, 16, 8}, {0, 16, 16}, {241, 256, 16}, {200, 256, 1},
        {256, 257, 16}, {100, 112, 64}, {16, 16, 4096}, {255, 1000, 16},
        {257, 320, 16}, {321, 384, 8}, {1000, 1024, 16}, {1025, 1280, 16}, {1100, 1280, 32},
        {3900, 4096, 16}, {4096, 4097, 16}, {300, 260, 32}, {2000, 2048, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.first << " then " << c.then << " align " << c.align);
        for (int round = 0; round < 3; ++round) {
            void* a = d->alloc(c.first, c.align);
            ASSERT_NE(a, nullptr);
            d->free(a);
            void* b = d->alloc(c.then, c.align);
            ASSERT_NE(b, nullptr);
            const u32 alignment = c.align < 16 ? 16 : c.align;
            EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % alignment, 0u);
            EXPECT_EQ(d->getBlockSize(b), c.then);
            EXPECT_EQ(d->getUsedSize(), before + c.then);
            // The C heap block behind it reaches past the whole request.
            void* raw = *(static_cast<void**>(b) - 2);
            const size_t offset = static_cast<size_t>(static_cast<u8*>(b) - static_cast<u8*>(raw));
            EXPECT_GE(malloc_usable_size(raw), offset + c.then);
            std::memset(b, 0x5A, c.then);
            d->free(b);
            EXPECT_EQ(d->getUsedSize(), before);
        }
    }
}

// The sizes are counted per thread: blocks made on several threads, some
// freed on another one after their makers ended, sum exactly when read, also
// for more threads than there are counter slots.
TEST(KzDefaultAllocator, SizesStayExactAcrossThreads) {
    KzAllocator* d = getDefaultAllocator();
    const u32 before = d->getUsedSize();
    EXPECT_EQ(d->getTotalSize(), before);
    constexpr u32 kThreads = KzDefaultAllocator::COUNTER_SLOTS + 8;
    constexpr u32 kBlocks = 16;
    std::vector<std::vector<void*>> kept(kThreads);
    u64 expected = 0;
    for (u32 wave = 0; wave < 2; ++wave) {
        // All threads of a wave alive at once, so the last ones find no slot.
        std::atomic<u32> started{0};
        std::deque<testsupport::TestThread> threads;
        for (u32 t = wave; t < kThreads; t += 2) {
            threads.emplace_back([&, t] {
                ++started;
                testsupport::waitUntil([&] { return started.load() == (kThreads + 1 - wave) / 2; });
                for (u32 i = 0; i < kBlocks; ++i) {
                    void* p = d->alloc(16 + 48 * t + i, 16);
                    if (i % 2) {
                        d->free(p);
                    } else {
                        kept[t].push_back(p);
                    }
                }
            });
        }
        for (auto& t : threads) ASSERT_TRUE(t.join());
    }
    for (u32 t = 0; t < kThreads; ++t) {
        for (void* p : kept[t]) expected += d->getBlockSize(p);
    }
    EXPECT_EQ(d->getUsedSize(), before + expected);
    EXPECT_EQ(d->getTotalSize(), before + expected);
    for (auto& blocks : kept) {
        for (void* p : blocks) d->free(p);
    }
    EXPECT_EQ(d->getUsedSize(), before);
    EXPECT_EQ(d->getTotalSize(), before);
}

#if defined(__SANITIZE_ADDRESS__)
// Under the address sanitizer, freed blocks and the slack behind a request are
// poisoned, so faults in code that uses the heaps are caught.
TEST(KzScalableAllocatorDeathTest, SanitizerSeesFreedBlocksAndOverruns) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A block freed into the thread's cache is poisoned like one on a free list.
    EXPECT_DEATH(
        {
            Heap heap = makeHeap(1 << 20, 6, 8);
            volatile char* p = static_cast<char*>(heap->alloc(100, 16));
            heap->free(const_cast<char*>(p));
            if (heap->getCachedBlockCount() == 1) p[10] = 1;
        },
        "use-after-poison");
    // So is one that went back to its manager.
    EXPECT_DEATH(
        {
            Heap heap = makeHeap(1 << 20, 6, 8);
            volatile char* p = static_cast<char*>(heap->alloc(100, 16));
            heap->free(const_cast<char*>(p));
            if (heap->getRegionFreeCount() == 1 && heap->getCachedBlockCount() == 0) p[10] = 1;
        },
        "use-after-poison");
    // A block that comes back from the cache for a smaller request has its
    // new slack poisoned.
    EXPECT_DEATH(
        {
            Heap heap = makeHeap(1 << 20, 6, 8);
            char* p = static_cast<char*>(heap->alloc(100, 16));
            heap->free(p);
            volatile char* q = static_cast<char*>(heap->alloc(94, 16));  // the same 11 units
            if (q == p) q[100] = 1;
        },
        "use-after-poison");
    EXPECT_DEATH(
        {
            Heap heap = makeHeap(1 << 20, 6, 8);
            volatile char* p = static_cast<char*>(heap->alloc(100, 16));
            p[104] = 1;
        },
        "use-after-poison");
    // Reusing freed memory for new blocks and headers is fine.
    Heap heap = makeHeap(64 << 10, 0, 1);
    for (int round = 0; round < 3; ++round) {
        std::vector<char*> blocks;
        while (char* p = static_cast<char*>(heap->alloc(200 + round * 50, 16))) {
            std::memset(p, round, 200 + round * 50);
            blocks.push_back(p);
        }
        for (char* p : blocks) heap->free(p);
    }
}
#endif
