#include "engine/core/KzDefaultAllocator.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

KZ_DTI_DEFINE(KzDefaultAllocator, KzAllocator, 0, 0);

namespace {

// The two words kept below each block (64-bit: 16 bytes).
struct BlockWords {
    void* raw;
    size_t size;
};

// Counter slots are handed to threads once and given back when a thread
// ends; a slot keeps its count, so a later owner simply goes on from it.
constexpr u32 kDefaultSlotUnassigned = 0xFFFFFFFFu;
constexpr u32 kDefaultSlotNone = 0xFFFFFFFEu;  // none was free, or the thread is ending
std::atomic<bool> gDefaultSlotTaken[KzDefaultAllocator::COUNTER_SLOTS];
thread_local u32 tDefaultSlot = kDefaultSlotUnassigned;

// Small blocks a thread freed, kept for its next requests of the same size
// class so that most small requests never reach the C heap. A cached block
// is a whole C heap block of its class's size plus the two words, its first
// word links the next one; the statistics counted it as freed already.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kDefaultCacheOn = false;  // the sanitizer sees every block freed
#else
constexpr bool kDefaultCacheOn = true;
#endif
// Classes: 16-byte steps up to 256 bytes, 64-byte steps up to 1 KiB and
// 256-byte steps up to 4 KiB, so that no class wastes more than a quarter of
// its block. A class keeps at most 64 blocks and at most 128 KiB, which
// bounds a thread's cache at about 2 MiB, the order of other allocators'
// per-thread caches.
constexpr size_t kDefaultCacheMax = 4096;  // largest cached request
constexpr u32 kDefaultCacheClasses = 16 + 12 + 12;
constexpr size_t kDefaultCacheClassBytes = 128 * 1024;

// Class of a request up to kDefaultCacheMax; 0 counts as 1.
inline u32 defaultCacheClass(size_t size) {
    if (size <= 256) return size ? static_cast<u32>((size - 1) >> 4) : 0;
    if (size <= 1024) return 16 + static_cast<u32>((size - 257) >> 6);
    return 28 + static_cast<u32>((size - 1025) >> 8);
}
// The bytes every block of a class holds.
constexpr size_t defaultCacheClassSize(u32 c) {
    return c < 16 ? (static_cast<size_t>(c) + 1) * 16
                  : (c < 28 ? 256 + static_cast<size_t>(c - 15) * 64 : 1024 + static_cast<size_t>(c - 27) * 256);
}
constexpr u32 defaultCacheDepth(u32 c) {
    const size_t byBytes = kDefaultCacheClassBytes / defaultCacheClassSize(c);
    return byBytes < 64 ? static_cast<u32>(byBytes) : 64;
}
static_assert(defaultCacheClassSize(kDefaultCacheClasses - 1) == kDefaultCacheMax);
static_assert(defaultCacheClassSize(15) == 256 && defaultCacheClassSize(27) == 1024);
struct DefaultBlockCache {
    void* head[kDefaultCacheClasses];
    u32 count[kDefaultCacheClasses];
};
thread_local DefaultBlockCache tDefaultCache;
thread_local bool tDefaultCacheOpen = false;  // from the thread's first count to its end

struct DefaultSlotKeeper {
    bool armed = false;
    ~DefaultSlotKeeper() {
        const u32 slot = tDefaultSlot;
        tDefaultSlot = kDefaultSlotNone;  // frees from later thread-exit code count into the shared atomic
        if (armed && slot < KzDefaultAllocator::COUNTER_SLOTS)
            gDefaultSlotTaken[slot].store(false, std::memory_order_release);
        // The cache goes back to the C heap; later frees go there directly.
        tDefaultCacheOpen = false;
        for (u32 c = 0; c < kDefaultCacheClasses; ++c) {
            while (void* block = tDefaultCache.head[c]) {
                tDefaultCache.head[c] = *static_cast<void**>(block);
                std::free(static_cast<BlockWords*>(block) - 1);
            }
            tDefaultCache.count[c] = 0;
        }
    }
};
thread_local DefaultSlotKeeper tDefaultSlotKeeper;

u32 defaultCounterSlot() {
    const u32 slot = tDefaultSlot;
    if (slot != kDefaultSlotUnassigned) return slot;
    // Touching the keeper has it run at the thread's end, slot or not.
    tDefaultSlotKeeper.armed = false;
    tDefaultCacheOpen = kDefaultCacheOn;
    for (u32 i = 0; i < KzDefaultAllocator::COUNTER_SLOTS; ++i) {
        bool expected = false;
        if (!gDefaultSlotTaken[i].load(std::memory_order_relaxed) &&
            gDefaultSlotTaken[i].compare_exchange_strong(expected, true, std::memory_order_acquire)) {
            tDefaultSlot = i;
            tDefaultSlotKeeper.armed = true;
            return i;
        }
    }
    tDefaultSlot = kDefaultSlotNone;
    return kDefaultSlotNone;
}

}  // namespace

void KzDefaultAllocator::create(const char* name, u16 type, size_t size, u16 attr) {
    KzAllocator::create(name, type, size, attr);
    // The statistics start from zero; blocks alive now still subtract when freed.
    s64 sum = mShared.load(std::memory_order_relaxed);
    for (const CounterSlot& s : mSlots) sum += s.mBytes.load(std::memory_order_relaxed);
    mBase.store(sum, std::memory_order_relaxed);
}

inline __attribute__((always_inline)) void KzDefaultAllocator::count(s64 bytes) {
    // Unassigned and none both lie above the slots: one test on the way.
    const u32 slot = tDefaultSlot;
    if (__builtin_expect(slot < COUNTER_SLOTS, 1)) {
        // Only this thread writes the slot: a plain load and store, no locked operation.
        std::atomic<s64>& c = mSlots[slot].mBytes;
        c.store(c.load(std::memory_order_relaxed) + bytes, std::memory_order_relaxed);
    } else {
        countSlow(bytes);
    }
}

__attribute__((noinline)) void KzDefaultAllocator::countSlow(s64 bytes) {
    const u32 slot = defaultCounterSlot();
    if (slot < COUNTER_SLOTS) {
        std::atomic<s64>& c = mSlots[slot].mBytes;
        c.store(c.load(std::memory_order_relaxed) + bytes, std::memory_order_relaxed);
    } else {
        mShared.fetch_add(bytes, std::memory_order_relaxed);
    }
}

void KzDefaultAllocator::refreshUsedSize() const {
    s64 sum = mShared.load(std::memory_order_relaxed) - mBase.load(std::memory_order_relaxed);
    for (const CounterSlot& s : mSlots) sum += s.mBytes.load(std::memory_order_relaxed);
    const u32 used = static_cast<u32>(sum);  // the 32-bit statistics wrap as they always did
    mUsedSize.store(used, std::memory_order_relaxed);
    std::atomic_ref<u32>(const_cast<u32&>(mTotalSize)).store(used, std::memory_order_relaxed);
}

inline __attribute__((always_inline)) void* KzDefaultAllocator::allocateBlock(size_t size, u32 align) {
    // The C heap is thread-safe and the counters are per thread, so no lock
    // is taken whatever the attributes say.
    if (align <= 16 && size <= kDefaultCacheMax) {
        const u32 c = defaultCacheClass(size);
        void* block = tDefaultCache.head[c];
        if (block) {  // only an open cache holds blocks
            tDefaultCache.head[c] = *static_cast<void**>(block);
            --tDefaultCache.count[c];
        } else {
            // The class's whole size, so that the block can serve any
            // request of its class once it is cached (the exact size for
            // the sanitizer, which then sees overruns to the byte).
            const size_t bytes = kDefaultCacheOn ? defaultCacheClassSize(c) : size;
            void* raw = std::malloc(bytes + sizeof(BlockWords));
            if (!raw) return nullptr;
            block = static_cast<BlockWords*>(raw) + 1;
            (static_cast<BlockWords*>(block) - 1)->raw = raw;
        }
        (static_cast<BlockWords*>(block) - 1)->size = size;
        count(static_cast<s64>(static_cast<u32>(size)));  // no high-water mark here
        return block;
    }
    size_t a = align < 16 ? 16 : align;
    if (a & (a - 1)) return nullptr;  // not a power of two
    if (size > SIZE_MAX - a - sizeof(BlockWords)) return nullptr;
    // The C heap aligns to max_align_t already: the words alone then keep
    // the block aligned, and only a larger alignment needs room to move.
    const size_t slack = a <= alignof(std::max_align_t) ? 0 : a;
    // A cacheable size gets its class's whole size too: should the block
    // land right behind its words, free() cannot tell it from a cached one.
    const size_t body =
        kDefaultCacheOn && size <= kDefaultCacheMax ? defaultCacheClassSize(defaultCacheClass(size)) : size;
    void* raw = std::malloc(body + slack + sizeof(BlockWords));
    if (!raw) return nullptr;
    uintptr_t block = (reinterpret_cast<uintptr_t>(raw) + sizeof(BlockWords) + a - 1) & ~(uintptr_t)(a - 1);
    BlockWords* words = reinterpret_cast<BlockWords*>(block) - 1;
    words->raw = raw;
    words->size = size;
    count(static_cast<s64>(static_cast<u32>(size)));  // no high-water mark here
    return reinterpret_cast<void*>(block);
}

void* KzDefaultAllocator::allocate(size_t size, u32 align, u32, u32) { return allocateBlock(size, align); }

void* KzDefaultAllocator::alloc(size_t size, u32 align) { return allocateBlock(size, align); }

void KzDefaultAllocator::free(void* block) {
    if (!block) return;
    BlockWords* words = static_cast<BlockWords*>(block) - 1;
    const size_t size = words->size;
    count(-static_cast<s64>(static_cast<u32>(size)));
    // A small block whose words sit at the start of its C heap block holds
    // at least its class's size (see allocateBlock): the cache keeps it.
    if (size <= kDefaultCacheMax && words->raw == words && tDefaultCacheOpen) {
        const u32 c = defaultCacheClass(size);
        if (tDefaultCache.count[c] < defaultCacheDepth(c)) {
            *static_cast<void**>(block) = tDefaultCache.head[c];
            tDefaultCache.head[c] = block;
            ++tDefaultCache.count[c];
            return;
        }
    }
    std::free(words->raw);
}

size_t KzDefaultAllocator::getBlockSize(void* block) {
    if (!block) return 0;
    return (static_cast<BlockWords*>(block) - 1)->size;
}
