#pragma once
// An allocator over a list of free areas with 48-byte block headers, taking
// blocks from the low end (allocate) or the high end (allocateHigh) of the
// first free area that fits. A remainder of 95 bytes or less is not split
// off. Sub-heaps add further regions; one can be released once all its blocks
// are free.
#include "engine/core/KzAllocator.h"

class KzExHeapAllocator : public KzAllocator {
    KZ_DTI_DECLARE(KzExHeapAllocator)
public:
    static constexpr u32 HEADER_BYTES = 48;
    static constexpr u32 MIN_SPLIT = 96;  // smaller remainders stay with the block
    static constexpr u32 MAX_HEAPS = 16;

    KzExHeapAllocator();
    ~KzExHeapAllocator() override;

    // Commits the main heap (`size` rounded up to 16; 0 makes none).
    void create(const char* name, u16 type, size_t size, u16 attr) override;

    void* allocate(size_t size, u32 align, u32 debug0, u32 debug1) override;
    void* allocateHigh(size_t size, u32 align, u32 debug0, u32 debug1) override;
    void free(void* block) override;
    size_t getBlockSize(void* block) override;  // the stored size

    // Adds a sub-heap of `size` bytes; its number, or -1.
    s32 addSubHeap(size_t size);
    // Releases a sub-heap whose blocks are all free; false otherwise.
    bool releaseSubHeap(s32 number);
    u32 getFreeAreaCount() const;

private:
    struct Header;
    struct Heap {
        u8* base = nullptr;
        size_t bytes = 0;
    };
    bool addHeap(u32 index, size_t size);
    void listInsert(Header* h);
    void listRemove(Header* h);
    void* take(size_t size, u32 align, bool high);

    Heap mHeaps[MAX_HEAPS];
    Header* mFree = nullptr;  // free areas in address order
};
