#pragma once
// Allocators and the allocator table.
//
// All memory of the system comes from allocators reached through one table of
// 64 entries indexed by category (KzMemoryAllocator::X, see KzObject.h).
// Classes with a descriptor use their class's entry (KzDTI::getAllocator);
// plain allocations use the GLOBAL entry with alignment 16:
//
//   void* p = getAllocator(KzMemoryAllocator::GLOBAL)->alloc(size, 16);
//   ...
//   getAllocator(KzMemoryAllocator::GLOBAL)->free(p);
//
// Until setupAllocators() runs, every entry is the default allocator (the C
// run-time heap); afterwards the entries point at the named heaps; after
// destroyAllocators() entries 1-63 are null.
//
// setupAllocators and the named heaps are in KzAllocatorSetup.cpp.
#include <atomic>
#include <mutex>

#include "engine/core/KzObject.h"
#include "engine/core/KzTypes.h"

class KzAllocator : public KzObject {
    KZ_DTI_DECLARE(KzAllocator)
public:
    // mAttr bits.
    enum : u16 {
        ATTR_LOCK = 0x0002,          // always lock around every operation
        ATTR_LOCK_MT = 0x0004,       // lock only while the multi-thread switch is on
        ATTR_ZERO_FILL = 0x0080,     // zero every new block (heap and block allocators)
        ATTR_EXTRA_HEADER = 0x0400,  // scalable allocator: 8 extra bytes per block instead of 4
    };
    static constexpr u32 NAME_SIZE = 32;
    static constexpr u32 NO_INDEX = 0xFFFFFFFFu;

    KzAllocator();
    ~KzAllocator() override;  // unregisters

    void createProperty(KzPropertyList* list) override;

    // Registers the allocator, copies the name (at most 31 characters), sets
    // type and attributes, clears the statistics, records the owner thread and
    // sets the ready flag. The size is not used here. When the registry is
    // full the allocator stays unregistered and not ready.
    virtual void create(const char* name, u16 type, size_t size, u16 attr);

    // A block of `size` bytes aligned to `align` (a power of two), or null.
    virtual void* allocate(size_t size, u32 align, u32 debug0, u32 debug1) = 0;
    virtual void* allocateTagged(size_t size, u32 align, u32 tag);
    virtual void* alloc(size_t size, u32 align);
    // Allocation from the high end; null unless an allocator supports it.
    virtual void* allocateHigh(size_t size, u32 align, u32 debug0, u32 debug1);
    virtual void* allocateHighTagged(size_t size, u32 align, u32 tag);
    virtual void* allocHigh(size_t size, u32 align);
    // Returns a block; null is ignored.
    virtual void free(void* block) = 0;
    // The size of a block (what each allocator records); 0 for null.
    virtual size_t getBlockSize(void* block) = 0;

    const char* getName() const { return mName; }
    u16 getType() const { return mType; }
    u16 getAttr() const { return mAttr; }
    // Changes the attribute bits (the main object switches locking on in the
    // allocators that several threads share).
    void setAttr(u16 attr) { mAttr = attr; }
    // Brings mUsedSize up to date first (an allocator that keeps its counts
    // per thread sums them here).
    u32 getUsedSize() const;
    u32 getMaxUsedSize() const { return mMaxUsedSize.load(std::memory_order_relaxed); }
    // Brought up to date like the used size.
    u32 getTotalSize() const;
    u32 getAvailSize() const { return getTotalSize() - getUsedSize(); }
    // Set by create; cleared for allocators that run over a caller's region
    // and for one the registry refused.
    bool isReady() const { return mReady != 0; }
    bool isRegistered() const { return mRegistryIndex != NO_INDEX; }
    u32 getRegistryIndex() const { return mRegistryIndex; }
    u64 getOwnerThread() const { return mOwnerThread; }

    // Exposed to the allocator implementations and the registry.
    void setRegistryIndex(u32 index) { mRegistryIndex = index; }

protected:
    // Takes the allocator's lock when mAttr asks for it (always with
    // ATTR_LOCK, only while the multi-thread switch is on with ATTR_LOCK_MT).
    class Lock {
    public:
        explicit Lock(KzAllocator& a);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        std::mutex* mLocked;
    };

    void addUsed(u32 bytes);  // raises mMaxUsedSize as well
    void subUsed(u32 bytes) { mUsedSize.fetch_sub(bytes, std::memory_order_relaxed); }
    // Raises mMaxUsedSize to `used` when that is more.
    void raiseMaxUsed(u32 used);
    // Stores the current total in mUsedSize; nothing to do for an allocator
    // that counts into mUsedSize directly.
    virtual void refreshUsedSize() const {}

    mutable std::atomic<u32> mUsedSize{0};
    std::atomic<u32> mMaxUsedSize{0};
    u32 mTotalSize = 0;
    u8 mReady = 0;
    char mNameBuf[NAME_SIZE] = {};
    char* mName = mNameBuf;
    u16 mType = 0;
    u16 mAttr = 0;
    u64 mOwnerThread = 0;
    std::mutex mLock;
    u32 mRegistryIndex = NO_INDEX;
};

// ---- The allocator table -------------------------------------------------

// Entry `category` of the 64-entry table (null for an index outside it).
KzAllocator* getAllocator(u32 category);
void setAllocator(u32 category, KzAllocator* allocator);
// The allocator behind entry 0 for the whole run.
KzAllocator* getDefaultAllocator();
// The allocator that text blocks come from (the default allocator until the
// heaps exist, then the STRING entry).
KzAllocator* getStringAllocator();
void setStringAllocator(KzAllocator* allocator);

// ---- The registry (at most 64 allocators alive) --------------------------

// Stores the allocator in the first free slot from 1 (the default allocator
// holds 0) and returns the slot; NO_INDEX when all 64 slots are taken.
u32 registerAllocator(KzAllocator* allocator);
void unregisterAllocator(KzAllocator* allocator);
KzAllocator* getRegisteredAllocator(u32 index);
u32 getRegisteredAllocatorCount();
// Final teardown: entries 1-63 become null and every registered allocator but
// the default one is deleted.
void destroyAllocators();
// The lock that guards the registry and the region functions.
std::mutex& getAllocatorRegistryLock();

// ---- Region functions (shared by the region allocators) ------------------

// Reserves `size` bytes of fresh read-write memory for an allocator of memory
// kind 0-6 (pages are committed by the system on first touch); null for a
// kind outside 0-6 or when the system refuses. Runs under the registry lock.
void* allocateRegion(u32 kind, size_t size);
// Releases a whole region that allocateRegion returned.
void freeRegion(u32 kind, void* address, size_t size);

// ---- The multi-thread switch --------------------------------------------

void setAllocatorMultiThread(bool on);
bool isAllocatorMultiThread();

// ---- Category names -----------------------------------------------------

static constexpr u32 ALLOCATOR_CATEGORY_NAME_SIZE = 64;
void setAllocatorCategoryName(u32 index, const char* name);  // stored cut to 63 characters
void setAllocatorCategoryCount(u32 count);
void initAllocatorCategoryNames();  // names 0-9, count 10
void addAllocatorCategoryNames();   // names 10-20, count 21
const char* getAllocatorCategoryName(u32 index);
u32 getAllocatorCategoryCount();

// ---- Heap set-up ---------------------------------------------------------

// Start-up: category names, class categories by name, the named heaps, the
// string allocator. Called once before anything else allocates.
void setupAllocators();
// Creates the nine named heaps and points the table entries at them.
void createHeaps();
// Cuts a class name at its outer class ("a::b::c" -> "a::b"); false when
// there is none ("::" inside template brackets does not count).
bool cutOuterClassName(char* buffer);
// Fills `table` with the class-name -> category pairs of the heap set-up.
void addAllocatorClassNames(KzNameValueTable& table);
