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

struct DefaultSlotKeeper {
    bool armed = false;
    ~DefaultSlotKeeper() {
        const u32 slot = tDefaultSlot;
        tDefaultSlot = kDefaultSlotNone;  // frees from later thread-exit code count into the shared atomic
        if (armed && slot < KzDefaultAllocator::COUNTER_SLOTS)
            gDefaultSlotTaken[slot].store(false, std::memory_order_release);
    }
};
thread_local DefaultSlotKeeper tDefaultSlotKeeper;

u32 defaultCounterSlot() {
    const u32 slot = tDefaultSlot;
    if (slot != kDefaultSlotUnassigned) return slot;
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

void KzDefaultAllocator::count(s64 bytes) {
    const u32 slot = defaultCounterSlot();
    if (slot < COUNTER_SLOTS) {
        // Only this thread writes the slot: a plain load and store, no locked operation.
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

void* KzDefaultAllocator::allocate(size_t size, u32 align, u32, u32) {
    size_t a = align < 16 ? 16 : align;
    if (a & (a - 1)) return nullptr;  // not a power of two
    if (size > SIZE_MAX - a - sizeof(BlockWords)) return nullptr;
    // The C heap is thread-safe and the counters are per thread, so no lock
    // is taken whatever the attributes say.
    // The C heap aligns to max_align_t already: the words alone then keep
    // the block aligned, and only a larger alignment needs room to move.
    const size_t slack = a <= alignof(std::max_align_t) ? 0 : a;
    void* raw = std::malloc(size + slack + sizeof(BlockWords));
    if (!raw) return nullptr;
    uintptr_t block = (reinterpret_cast<uintptr_t>(raw) + sizeof(BlockWords) + a - 1) & ~(uintptr_t)(a - 1);
    BlockWords* words = reinterpret_cast<BlockWords*>(block) - 1;
    words->raw = raw;
    words->size = size;
    count(static_cast<s64>(static_cast<u32>(size)));  // no high-water mark here
    return reinterpret_cast<void*>(block);
}

void KzDefaultAllocator::free(void* block) {
    if (!block) return;
    BlockWords* words = static_cast<BlockWords*>(block) - 1;
    count(-static_cast<s64>(static_cast<u32>(words->size)));
    std::free(words->raw);
}

size_t KzDefaultAllocator::getBlockSize(void* block) {
    if (!block) return 0;
    return (static_cast<BlockWords*>(block) - 1)->size;
}
