#pragma once
// A region of equal blocks with a stack of free block numbers at the
// region's end (4 bytes per block). A request that fits the block size pops a
// block; a free pushes it back.
#include "engine/core/KzAllocator.h"

class KzBlockAllocator : public KzAllocator {
    KZ_DTI_DECLARE(KzBlockAllocator)
public:
    static constexpr u32 DEFAULT_BLOCK_SIZE = 1024;

    KzBlockAllocator();
    ~KzBlockAllocator() override;

    void createProperty(KzPropertyList* list) override;

    // Commits `size` bytes and lays out blocks of 1,024 bytes.
    void create(const char* name, u16 type, size_t size, u16 attr) override;
    // Lays out blocks of `blockSize` bytes (rounded up to 16) over the caller's region.
    virtual void createInRegion(const char* name, void* region, size_t size, u16 attr, u32 blockSize);

    void* allocate(size_t size, u32 align, u32 debug0, u32 debug1) override;
    void* allocateTagged(size_t size, u32 align, u32 tag) override;
    void* alloc(size_t size, u32 align) override;
    void free(void* block) override;
    size_t getBlockSize(void* block) override;  // the block size

    u32 getBlockNum() const { return mBlockNum; }
    u32 getBlockSizeBytes() const { return mBlockSize; }
    u32 getEmptyPt() const { return mEmptyPt; }  // free blocks on the stack

private:
    void layOut(u8* region, size_t size, u32 blockSize, bool owned);

    u8* mRegion = nullptr;
    size_t mRegionBytes = 0;
    u8 mOwnsRegion = 0;
    u32* mStack = nullptr;
    u32 mBlockNum = 0;
    u32 mBlockSize = 0;
    u32 mEmptyPt = 0;
};
