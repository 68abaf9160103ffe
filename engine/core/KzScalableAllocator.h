#pragma once
// The allocator of the named heaps. One region of address space is carved
// into segments under a region lock; blocks are served from up to 8
// managers, each with its own lock, so threads allocating at once rarely
// meet on one lock. Requests under 64 bytes share the last manager; larger
// ones rotate over the others.
//
// In front of the managers every thread keeps a small cache per heap: stacks
// of its freed blocks, one per unit count, for requests up to 4 KiB. A
// request that finds a block of its unit count there takes it without any
// shared lock; a free pushes the block there. A stack that grows too deep
// goes back to the managers in a batch, and a thread that ends gives its
// blocks back. Every inspection call (free counts, region free sizes, bytes
// in use) first empties every thread's cache, and so does a request before
// it fails, so caches change no answer and no outcome. A thread keeps one
// manager for its cached sizes (the one the manager choice gives on its first
// such request). Blocks in a cache keep their headers and stay in use for
// their manager, while the allocator's statistics count them as free:
// whenever mUsedSize is read it is summed anew (what the managers handed
// out less what each thread's cache holds), while mMaxUsedSize follows what
// the managers hand out, so it may include blocks that sat in caches at the
// peak.
//
// Every segment and block starts with a 48-byte header (3 units of 16
// bytes). The header links are 32-bit unit offsets from the region base, so
// the header keeps its size with 64-bit pointers. Regions are reserved and
// committed by the system page by page on first touch; the size given at
// creation stays the heap's limit.
#include <atomic>
#include <mutex>

#include "engine/core/KzAllocator.h"

class KzScalableAllocator : public KzAllocator {
    KZ_DTI_DECLARE(KzScalableAllocator)
public:
    static constexpr u32 UNIT = 16;
    static constexpr u32 HEADER_UNITS = 3;
    static constexpr u32 MAX_MANAGERS = 8;
    static constexpr u32 NIL = 0xFFFFFFFFu;
    // Units per region request, by granule index.
    static constexpr u32 GRANULES[9] = {1, 256, 512, 1024, 2048, 3072, 4096, 6144, 8192};
    // Largest region: a segment's size in units has 27 bits.
    static constexpr size_t MAX_REGION_SIZE = size_t(0x7FFFFFFu) * UNIT;

    // Per-thread caches: blocks of CACHE_MIN_UNITS to CACHE_MAX_UNITS units
    // (requests of up to 4 KiB with 16-byte alignment), at most CACHE_DEPTH
    // of one unit count per thread, for at most MAX_CACHED_THREADS threads
    // alive at once (any further thread goes to the managers directly).
    static constexpr u32 CACHE_MIN_UNITS = 5;
    static constexpr u32 CACHE_MAX_UNITS = 264;
    static constexpr u32 CACHE_DEPTH = 64;
    static constexpr u32 MAX_CACHED_THREADS = 128;

    // Block and segment kinds.
    enum : u32 { KIND_TAIL = 0, KIND_FREE = 1, KIND_SEGMENT = 2 };

    KzScalableAllocator();
    ~KzScalableAllocator() override;  // releases an owned region

    // 8 managers, granule index 6 (4,096 units); commits `size` (rounded up
    // to 16) when it is non-zero.
    void create(const char* name, u16 type, size_t size, u16 attr) override;
    virtual void createInRegion(const char* name, void* region, size_t size, u16 attr, u32 granuleIndex, u32 managerCount);
    virtual void createEx(const char* name, u16 type, size_t size, u16 attr, u32 granuleIndex, u32 managerCount);

    void* allocate(size_t size, u32 align, u32 debug0, u32 debug1) override;
    // As allocate without debug words, in one call (it is the common entry).
    void* alloc(size_t size, u32 align) override;
    // As allocate, trying manager `managerIndex` (0-7) first (a block of the
    // same unit count in the calling thread's cache still comes before it).
    virtual void* allocateInManager(size_t size, u32 managerIndex, u32 align, u32 debug0, u32 debug1);
    void free(void* block) override;
    // The size that was requested for the block; 0 for null.
    size_t getBlockSize(void* block) override;

    // ---- Inspection (statistics, tests, tools) ----
    bool hasRegion() const { return mRegion != nullptr; }
    void* getRegion() const { return mRegion; }
    u32 getManagerCount() const { return mManagerCount; }
    u32 getGranule() const { return mGranule; }
    u32 getExtraBytes() const { return mExtraBytes; }
    // Units a request of `size` bytes with alignment `align` occupies, header included.
    static u32 unitsFor(size_t size, u32 align, u32 extraBytes);
    // The manager number (1-based) that a request of `size` bytes would try
    // first; advances the spread counter like a real request.
    u32 chooseManager(size_t size);
    // The manager number that served a block.
    u32 getBlockManager(void* block) const;
    // Units occupied by a block, header included.
    u32 getBlockUnits(void* block) const;
    u32 getManagerBytesInUse(u32 number) const;
    const char* getManagerName(u32 number) const;
    u32 getManagerFreeCount(u32 number) const;
    u32 getRegionFreeCount() const;
    u32 getRegionFreeUnits() const;
    u32 getRegionUnits() const { return mRegionUnits; }
    // Sizes (units) of the free region segments, smallest first.
    u32 getRegionFreeSizes(u32* out, u32 capacity) const;
    // Blocks that threads' caches hold now (all threads); empties nothing.
    u32 getCachedBlockCount() const;

protected:
    void refreshUsedSize() const override;

private:
    friend struct KzScalableThreadSlot;  // a thread that ends returns its cached blocks
    struct Header;
    struct Cache;
    struct List {
        u32 first = NIL;
        u32 last = NIL;
        u32 count = 0;
        u32 units = 0;
    };
    struct Manager {
        char name[16] = {};
        List inUse;
        List freeList;
        u32 number = 0;
        u32 bytesInUse = 0;
        // The last segment that emptied, kept (its one free block on the
        // free list) so that a manager whose blocks come and go does not
        // hand a segment to the region and ask for it again each time.
        // Given back before inspection and before a request fails.
        u32 spare = NIL;
        std::mutex lock;
        // Keeps managers that threads use at once off each other's cache lines.
        char spacing[64];
    };

    void layOut(size_t size);
    void releaseRegion();
    Header* at(u32 offset) const;
    u32 offsetOf(const Header* h) const;
    void pushFront(List& list, Header* h);
    void pushBack(List& list, Header* h);
    void unlink(List& list, Header* h);
    void insertBySize(List& list, Header* h);
    Header* newHeader(u32 offset);
    // A request through the calling thread's cache; `first` is the manager
    // to try first (0: the one the choice rule or the thread's kept one gives).
    void* request(u32 first, size_t size, u32 align);
    // The rest of a request that its cache could not serve (alignment `a`, `units` units).
    [[gnu::noinline]] void* requestFromManager(u32 first, size_t size, u32 a, u32 units);
    // The free path of a block that goes straight to its manager.
    [[gnu::noinline]] void freeToManager(Header* block);
    // Lays the caller's block out in a block that is in use: requested size,
    // distance word, poisoned slack, zero fill.
    void* finishBlock(Header* block, size_t size, u32 align);
    Header* tryManager(u32 number, u32 units);
    Header* requestInManager(Manager& m, u32 units);
    // The free path of a block in use (manager lock held).
    void giveBack(Manager& m, Header* block);
    void releaseFreeBlock(Manager& m, Header* block, bool keepSpare = true);
    // Gives the manager's kept empty segment back to the region (manager
    // lock held); true when there was one.
    bool dropSpare(Manager& m);
    // dropSpare on every manager, each under its lock; no lock may be held.
    bool dropSpares() const;
    // A segment of at least minUnits (preferredUnits when one is that large),
    // marked in use by the manager.
    Header* regionRequest(u32 minUnits, u32 preferredUnits, u32 managerNumber);
    void returnSegment(Header* segment);
    Header* tryAll(u32 first, u32 units);

    // The calling thread's cache, made on first use; null for a thread that
    // has no cache slot (too many threads, or one that is ending).
    Cache* threadCache();
    Cache* makeThreadCache();
    // Calls visit(cache) for every thread's cache, each while this thread has
    // it to itself. No lock may be held.
    template <class Visit>
    void claimCaches(Visit visit) const;
    // Gives blocks of a cache's stack back to their managers until `keep`
    // remain (cache lock held).
    void returnCached(Cache& c, u32 stack, u32 keep);
    void returnAllCached(Cache& c);
    // Empties every thread's cache; true when any held a block. No lock may be held.
    bool flushCaches() const;
    void discardCaches();

    u8* mRegion = nullptr;
    u8* mRegionEnd = nullptr;
    u8 mOwnsRegion = 0;
    size_t mRegionBytes = 0;  // what was reserved, for the release
    size_t mRequestedSize = 0;
    u32 mRegionUnits = 0;
    List mRegionFree;
    Manager mManagers[MAX_MANAGERS];
    std::atomic<u32> mSpread{0};
    // Bytes of the blocks the managers have handed out (held by callers or
    // by caches); mMaxUsedSize follows it, and mUsedSize is it less what the
    // caches hold.
    std::atomic<u64> mTakenBytes{0};
    std::atomic<Cache*> mCaches[MAX_CACHED_THREADS] = {};
    mutable std::mutex mFlushLock;  // one thread at a time empties caches
    KzScalableAllocator* mNextCached = nullptr;  // the heaps that threads may cache for
    bool mCacheListed = false;
    mutable std::mutex mRegionLock;
    u32 mManagerCount = MAX_MANAGERS;
    u32 mGranuleIndex = 6;
    u32 mGranule = 4096;
    u32 mExtraBytes = 4;
};
