#pragma once
// A region allocator with 32-byte block headers. Each block records its size
// and the free space that follows it; blocks with free space behind them sit
// on size-class lists by floor(log2(free units)), capped at 16. A new block is
// cut from the end of the first free space that fits, searching from the
// request's class upward; a freed block's space goes to the block before it.
#include "engine/core/KzAllocator.h"

class KzHeapAllocator : public KzAllocator {
    KZ_DTI_DECLARE(KzHeapAllocator)
public:
    static constexpr u32 UNIT = 16;
    static constexpr u32 HEADER_BYTES = 32;
    static constexpr u32 CLASSES = 17;  // 0-16
    static constexpr u32 NIL = 0xFFFFFFFFu;

    KzHeapAllocator();
    ~KzHeapAllocator() override;

    void createProperty(KzPropertyList* list) override;

    // Commits a region of `size` bytes (rounded up to 16).
    void create(const char* name, u16 type, size_t size, u16 attr) override;
    // Runs over the caller's region (not released by this allocator).
    virtual void createInRegion(const char* name, void* region, size_t size, u16 attr);

    void* allocate(size_t size, u32 align, u32 debug0, u32 debug1) override;
    void* allocateTagged(size_t size, u32 align, u32 tag) override;
    void* alloc(size_t size, u32 align) override;
    void free(void* block) override;
    // Bytes from the block's address to its end.
    size_t getBlockSize(void* block) override;

    bool hasRegion() const { return mRegion != nullptr; }
    u32 getRealSize() const { return mRealSize; }
    u32 getBreakNo() const { return mBreakNo; }
    void setBreakNo(u32 n) { mBreakNo = n; }
    u32 getCalledNo() const { return mCalledNo; }
    // Free units behind all blocks together.
    u32 getFreeUnits() const;

private:
    struct Header;
    Header* at(u32 offset) const;
    u32 offsetOf(const Header* h) const;
    void layOut(u8* region, size_t size, bool owned);
    void listInsert(Header* h);
    void listRemove(Header* h);
    static u32 classOf(u32 units);

    u8* mRegion = nullptr;
    size_t mRegionBytes = 0;
    u8 mOwnsRegion = 0;
    u32 mRealSize = 0;  // bytes of the region in use by the layout
    u32 mBreakNo = 0;   // debugging aid: the call number to stop at
    u32 mCalledNo = 0;  // allocations served so far
    u32 mLists[CLASSES];
};
