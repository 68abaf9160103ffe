#pragma once
// The allocator over the C run-time heap: entry 0 of the allocator table for
// the whole run and every category without a heap of its own. Below every
// block lie two words: the raw pointer the C heap returned and the size.
//
// Its used and total sizes (always equal here) are counted per thread: each
// thread owns one counter slot that only it writes, so an allocation takes no
// locked operation; reading the sizes sums the slots. A thread beyond the
// slots counts into a shared atomic.
//
// Blocks of up to 4 KiB (alignment 16 or less) come in size classes; a
// thread keeps up to 64 it freed per class (at most 128 KiB) and hands them
// out again before it asks the C heap, which it gets them back from when the
// thread ends. The statistics count requests and frees exactly as without
// the cache.
#include <atomic>

#include "engine/core/KzAllocator.h"

class KzDefaultAllocator : public KzAllocator {
    KZ_DTI_DECLARE(KzDefaultAllocator)
public:
    static constexpr u32 COUNTER_SLOTS = 64;

    void create(const char* name, u16 type, size_t size, u16 attr) override;
    void* allocate(size_t size, u32 align, u32 debug0, u32 debug1) override;
    // The same block as allocate, without a second virtual call.
    void* alloc(size_t size, u32 align) override;
    void free(void* block) override;
    size_t getBlockSize(void* block) override;

protected:
    void refreshUsedSize() const override;

private:
    void* allocateBlock(size_t size, u32 align);
    // Adds to the calling thread's slot; the first call of a thread takes its
    // slot in countSlow, as does a thread without one.
    void count(s64 bytes);
    void countSlow(s64 bytes);

    // One cache line per slot, so threads never share one.
    struct alignas(64) CounterSlot {
        std::atomic<s64> mBytes{0};
    };
    CounterSlot mSlots[COUNTER_SLOTS];
    std::atomic<s64> mShared{0};  // threads without a slot
    std::atomic<s64> mBase{0};    // the sum at the last create(), which counts from zero
};
