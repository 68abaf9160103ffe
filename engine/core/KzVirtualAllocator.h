#pragma once
// An allocator over reserved address space that commits 64 KiB pages as
// blocks need them, up to a commit limit, and gives pages back to the system
// when they become wholly free. Blocks carry 32-byte headers and are placed
// first fit in address order.
#include "engine/core/KzAllocator.h"

class KzVirtualAllocator : public KzAllocator {
    KZ_DTI_DECLARE(KzVirtualAllocator)
public:
    static constexpr size_t PAGE = 64 * 1024;
    static constexpr size_t DEFAULT_RESERVE = size_t(512) << 20;
    static constexpr u32 HEADER_BYTES = 32;
    static constexpr u32 NIL = 0xFFFFFFFFu;

    KzVirtualAllocator();
    ~KzVirtualAllocator() override;

    // Reserves 512 MiB; `size` is the commit limit (rounded up to 64 KiB).
    void create(const char* name, u16 type, size_t size, u16 attr) override;
    // Reserves `reserveSize` (rounded up to 64 KiB) with the given commit limit.
    virtual void createEx(const char* name, u16 type, size_t reserveSize, u16 attr, size_t commitLimit);
    // Runs over the caller's reservation (page-aligned, left to the caller at the end).
    virtual void createInRegion(const char* name, void* reservation, size_t reserveSize, u16 attr, size_t commitLimit);

    void* allocate(size_t size, u32 align, u32 debug0, u32 debug1) override;
    void* allocateTagged(size_t size, u32 align, u32 tag) override;
    void* alloc(size_t size, u32 align) override;
    void free(void* block) override;
    size_t getBlockSize(void* block) override;  // units x 16 - 32

    bool hasRegion() const { return mBase != nullptr; }
    size_t getReserved() const { return mReserved; }
    size_t getCommitLimit() const { return mCommitLimit; }
    size_t getCommitted() const { return mCommittedPages * PAGE; }
    bool isPageCommitted(u32 page) const { return page < mPages && mPageUse[page] != 0; }

private:
    struct Header;
    void setUp(u8* base, size_t reserve, size_t commitLimit, bool owned);
    Header* at(u32 offset) const;
    bool commitPages(u32 first, u32 last);
    void releasePages(u32 first, u32 last);

    u8* mBase = nullptr;
    size_t mReserved = 0;
    size_t mCommitLimit = 0;
    u8 mOwnsRegion = 0;
    u32 mPages = 0;
    u32 mCommittedPages = 0;
    u32* mPageUse = nullptr;  // blocks touching each page; from allocator 0
    u32 mFirst = NIL;         // blocks in address order
};
