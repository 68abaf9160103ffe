#pragma once
// The allocator of the named heaps. One region of address space is carved
// into segments under a region lock; blocks are served from up to 8
// managers, each with its own lock, so threads allocating at once rarely
// meet on one lock. Requests under 64 bytes share the last manager; larger
// ones rotate over the others.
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
    // As allocate, trying manager `managerIndex` (0-7) first.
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

private:
    struct Header;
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
    void* tryManager(u32 number, size_t size, u32 align);
    void* requestInManager(Manager& m, size_t size, u32 align);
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
    void* tryAll(u32 first, size_t size, u32 align);

    u8* mRegion = nullptr;
    u8* mRegionEnd = nullptr;
    u8 mOwnsRegion = 0;
    size_t mRegionBytes = 0;  // what was reserved, for the release
    size_t mRequestedSize = 0;
    u32 mRegionUnits = 0;
    List mRegionFree;
    Manager mManagers[MAX_MANAGERS];
    std::atomic<u32> mSpread{0};
    mutable std::mutex mRegionLock;
    u32 mManagerCount = MAX_MANAGERS;
    u32 mGranuleIndex = 6;
    u32 mGranule = 4096;
    u32 mExtraBytes = 4;
};
