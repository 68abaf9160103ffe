#pragma once
// The allocator over the C run-time heap: entry 0 of the allocator table for
// the whole run and every category without a heap of its own. Below every
// block lie two words: the raw pointer the C heap returned and the size.
#include "engine/core/KzAllocator.h"

class KzDefaultAllocator : public KzAllocator {
    KZ_DTI_DECLARE(KzDefaultAllocator)
public:
    void* allocate(size_t size, u32 align, u32 debug0, u32 debug1) override;
    void free(void* block) override;
    size_t getBlockSize(void* block) override;
};
