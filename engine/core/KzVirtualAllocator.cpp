#include "engine/core/KzVirtualAllocator.h"

#include <sys/mman.h>

#include <cstring>

KZ_DTI_DEFINE(KzVirtualAllocator, KzAllocator, 0, 0);

// Offsets are in 16-byte units from the reservation base.
struct KzVirtualAllocator::Header {
    u32 prev;
    u32 next;
    u32 units;  // header included
    u32 spare;
    u64 requested;
    u32 spare2;
    u32 distance;
};

namespace {
size_t roundUpPage(size_t n) { return (n + KzVirtualAllocator::PAGE - 1) & ~(KzVirtualAllocator::PAGE - 1); }
}  // namespace

KzVirtualAllocator::KzVirtualAllocator() { static_assert(sizeof(Header) == HEADER_BYTES); }

KzVirtualAllocator::~KzVirtualAllocator() {
    if (mBase) {
        if (mOwnsRegion) {
            munmap(mBase, mReserved);
        } else {
            for (u32 p = 0; p < mPages; ++p) {
                if (mPageUse[p]) releasePages(p, p);
            }
        }
    }
    if (mPageUse) getAllocator(KzMemoryAllocator::DEFAULT)->free(mPageUse);
}

void KzVirtualAllocator::create(const char* name, u16 type, size_t size, u16 attr) {
    createEx(name, type, DEFAULT_RESERVE, attr, size);
}

void KzVirtualAllocator::createEx(const char* name, u16 type, size_t reserveSize, u16 attr, size_t commitLimit) {
    KzAllocator::create(name, type, reserveSize, attr);
    if (type > 6 || reserveSize == 0) return;
    size_t reserve = roundUpPage(reserveSize);
    void* p = mmap(nullptr, reserve, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return;
    setUp(static_cast<u8*>(p), reserve, commitLimit, true);
}

void KzVirtualAllocator::createInRegion(const char* name, void* reservation, size_t reserveSize, u16 attr,
                                        size_t commitLimit) {
    KzAllocator::create(name, 0, reserveSize, attr);
    mReady = 0;
    if (!reservation || (reinterpret_cast<uintptr_t>(reservation) % PAGE) != 0) return;
    size_t reserve = reserveSize & ~(PAGE - 1);
    if (reserve == 0) return;
    setUp(static_cast<u8*>(reservation), reserve, commitLimit, false);
}

void KzVirtualAllocator::setUp(u8* base, size_t reserve, size_t commitLimit, bool owned) {
    // Unit offsets are 32-bit.
    if (reserve / 16 >= NIL) reserve = (size_t(NIL) * 16) & ~(PAGE - 1);
    u32 pages = static_cast<u32>(reserve / PAGE);
    u32* use = static_cast<u32*>(getAllocator(KzMemoryAllocator::DEFAULT)->alloc(pages * sizeof(u32), 16));
    if (!use) {
        if (owned) munmap(base, reserve);
        return;
    }
    std::memset(use, 0, pages * sizeof(u32));
    mBase = base;
    mReserved = reserve;
    mOwnsRegion = owned ? 1 : 0;
    mPages = pages;
    mPageUse = use;
    mCommitLimit = roundUpPage(commitLimit);
    mTotalSize = static_cast<u32>(mCommitLimit > 0xFFFFFFFFu ? 0xFFFFFFFFu : mCommitLimit);
}

KzVirtualAllocator::Header* KzVirtualAllocator::at(u32 offset) const {
    return reinterpret_cast<Header*>(mBase + size_t(offset) * 16);
}

bool KzVirtualAllocator::commitPages(u32 first, u32 last) {
    u32 fresh = 0;
    for (u32 p = first; p <= last; ++p) fresh += mPageUse[p] == 0;
    if ((size_t(mCommittedPages) + fresh) * PAGE > mCommitLimit) return false;
    for (u32 p = first; p <= last; ++p) {
        if (mPageUse[p] == 0) {
            if (mprotect(mBase + size_t(p) * PAGE, PAGE, PROT_READ | PROT_WRITE) != 0) {
                // Undo what this call committed.
                for (u32 q = first; q < p; ++q) {
                    if (--mPageUse[q] == 0) releasePages(q, q);
                }
                return false;
            }
            ++mCommittedPages;
        }
        ++mPageUse[p];
    }
    return true;
}

void KzVirtualAllocator::releasePages(u32 first, u32 last) {
    for (u32 p = first; p <= last; ++p) {
        u8* page = mBase + size_t(p) * PAGE;
        madvise(page, PAGE, MADV_DONTNEED);
        mprotect(page, PAGE, PROT_NONE);
        --mCommittedPages;
        mPageUse[p] = 0;
    }
}

void* KzVirtualAllocator::allocate(size_t size, u32 align, u32, u32) { return alloc(size, align); }
void* KzVirtualAllocator::allocateTagged(size_t size, u32 align, u32) { return alloc(size, align); }

void* KzVirtualAllocator::alloc(size_t size, u32 align) {
    if (!mBase) return nullptr;
    if (size == 0) size = 1;
    size_t a = align < 16 ? 16 : align;
    if ((a & (a - 1)) || size > mReserved || a > mReserved) return nullptr;
    Lock lock(*this);
    // Walk the gaps in address order: before the first block, between blocks, after the last.
    u32 prev = NIL;
    u32 next = mFirst;
    size_t gapStart = 0;
    for (;;) {
        size_t gapEnd = next == NIL ? mReserved : size_t(next) * 16;
        uintptr_t addr = (reinterpret_cast<uintptr_t>(mBase) + gapStart + HEADER_BYTES + a - 1) & ~uintptr_t(a - 1);
        size_t headerAt = addr - HEADER_BYTES - reinterpret_cast<uintptr_t>(mBase);
        size_t end = (headerAt + HEADER_BYTES + size + 15) & ~size_t(15);
        if (end <= gapEnd) {
            u32 firstPage = static_cast<u32>(headerAt / PAGE);
            u32 lastPage = static_cast<u32>((end - 1) / PAGE);
            if (!commitPages(firstPage, lastPage)) return nullptr;  // the commit limit would be passed
            u32 off = static_cast<u32>(headerAt / 16);
            Header* h = at(off);
            h->prev = prev;
            h->next = next;
            h->units = static_cast<u32>((end - headerAt) / 16);
            h->requested = size;
            h->distance = HEADER_BYTES;
            if (prev == NIL) mFirst = off;
            else at(prev)->next = off;
            if (next != NIL) at(next)->prev = off;
            addUsed(h->units * 16);
            return reinterpret_cast<void*>(addr);
        }
        if (next == NIL) return nullptr;
        prev = next;
        gapStart = size_t(next) * 16 + size_t(at(next)->units) * 16;
        next = at(next)->next;
    }
}

void KzVirtualAllocator::free(void* block) {
    if (!block || !mBase) return;
    u8* p = static_cast<u8*>(block);
    if (p < mBase + HEADER_BYTES || p >= mBase + mReserved) return;
    Lock lock(*this);
    u32 off = static_cast<u32>((p - HEADER_BYTES - mBase) / 16);
    Header* h = at(off);
    if (h->prev == NIL) mFirst = h->next;
    else at(h->prev)->next = h->next;
    if (h->next != NIL) at(h->next)->prev = h->prev;
    size_t start = size_t(off) * 16;
    size_t end = start + size_t(h->units) * 16;
    subUsed(h->units * 16);
    for (u32 page = static_cast<u32>(start / PAGE); page <= static_cast<u32>((end - 1) / PAGE); ++page) {
        if (--mPageUse[page] == 0) releasePages(page, page);
    }
}

size_t KzVirtualAllocator::getBlockSize(void* block) {
    if (!block || !mBase) return 0;
    const Header* h = reinterpret_cast<const Header*>(static_cast<u8*>(block) - HEADER_BYTES);
    return size_t(h->units) * 16 - HEADER_BYTES;
}
