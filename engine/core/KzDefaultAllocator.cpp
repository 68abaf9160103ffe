#include "engine/core/KzDefaultAllocator.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>

KZ_DTI_DEFINE(KzDefaultAllocator, KzAllocator, 0, 0);

namespace {

// The two words kept below each block (64-bit: 16 bytes).
struct BlockWords {
    void* raw;
    size_t size;
};

}  // namespace

void* KzDefaultAllocator::allocate(size_t size, u32 align, u32, u32) {
    size_t a = align < 16 ? 16 : align;
    if (a & (a - 1)) return nullptr;  // not a power of two
    if (size > SIZE_MAX - a - sizeof(BlockWords)) return nullptr;
    // The C heap is thread-safe and the counters are updated atomically, so
    // no lock is taken whatever the attributes say.
    void* raw = std::malloc(size + a + sizeof(BlockWords));
    if (!raw) return nullptr;
    uintptr_t block = (reinterpret_cast<uintptr_t>(raw) + sizeof(BlockWords) + a - 1) & ~(uintptr_t)(a - 1);
    BlockWords* words = reinterpret_cast<BlockWords*>(block) - 1;
    words->raw = raw;
    words->size = size;
    mUsedSize.fetch_add(static_cast<u32>(size), std::memory_order_relaxed);  // no high-water mark here
    std::atomic_ref<u32>(mTotalSize).fetch_add(static_cast<u32>(size), std::memory_order_relaxed);
    return reinterpret_cast<void*>(block);
}

void KzDefaultAllocator::free(void* block) {
    if (!block) return;
    BlockWords* words = static_cast<BlockWords*>(block) - 1;
    subUsed(static_cast<u32>(words->size));
    std::atomic_ref<u32>(mTotalSize).fetch_sub(static_cast<u32>(words->size), std::memory_order_relaxed);
    std::free(words->raw);
}

size_t KzDefaultAllocator::getBlockSize(void* block) {
    if (!block) return 0;
    return (static_cast<BlockWords*>(block) - 1)->size;
}
