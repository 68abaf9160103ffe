#include "engine/core/KzExHeapAllocator.h"

#include <cstring>

KZ_DTI_DEFINE(KzExHeapAllocator, KzAllocator, 0, 0);

struct KzExHeapAllocator::Header {
    Header* physPrev;  // neighbours in the same heap
    Header* physNext;
    Header* listPrev;  // free areas
    Header* listNext;
    u32 bytes;         // the whole area, header included
    u32 requested;
    u32 flags;         // bit 0 in use, bits 8-15 heap number
    u32 distance;      // a block whose address follows the header directly keeps its distance word here

    bool used() const { return flags & 1u; }
    u32 heap() const { return (flags >> 8) & 0xFFu; }
};

KzExHeapAllocator::KzExHeapAllocator() { static_assert(sizeof(Header) == HEADER_BYTES); }

KzExHeapAllocator::~KzExHeapAllocator() {
    for (Heap& h : mHeaps) {
        if (h.base) freeRegion(mType, h.base, h.bytes);
    }
}

void KzExHeapAllocator::create(const char* name, u16 type, size_t size, u16 attr) {
    KzAllocator::create(name, type, size, attr);
    if (size) addHeap(0, size);
}

bool KzExHeapAllocator::addHeap(u32 index, size_t size) {
    size_t bytes = (size + 15) & ~size_t(15);
    if (bytes < HEADER_BYTES + 16 || bytes > 0xFFFFFFF0u) return false;
    void* r = allocateRegion(mType, bytes);
    if (!r) return false;
    mHeaps[index].base = static_cast<u8*>(r);
    mHeaps[index].bytes = bytes;
    Header* h = static_cast<Header*>(r);
    std::memset(h, 0, sizeof(Header));
    h->bytes = static_cast<u32>(bytes);
    h->flags = index << 8;
    listInsert(h);
    mTotalSize += static_cast<u32>(bytes);
    return true;
}

s32 KzExHeapAllocator::addSubHeap(size_t size) {
    Lock lock(*this);
    for (u32 i = 1; i < MAX_HEAPS; ++i) {
        if (!mHeaps[i].base) return addHeap(i, size) ? static_cast<s32>(i) : -1;
    }
    return -1;
}

bool KzExHeapAllocator::releaseSubHeap(s32 number) {
    if (number < 1 || number >= static_cast<s32>(MAX_HEAPS)) return false;
    Lock lock(*this);
    Heap& heap = mHeaps[number];
    if (!heap.base) return false;
    Header* first = reinterpret_cast<Header*>(heap.base);
    if (first->used() || first->physNext) return false;  // blocks still in use
    listRemove(first);
    mTotalSize -= static_cast<u32>(heap.bytes);
    freeRegion(mType, heap.base, heap.bytes);
    heap = Heap();
    return true;
}

void KzExHeapAllocator::listInsert(Header* h) {
    Header* prev = nullptr;
    Header* pos = mFree;
    while (pos && pos < h) {
        prev = pos;
        pos = pos->listNext;
    }
    h->listPrev = prev;
    h->listNext = pos;
    if (prev) prev->listNext = h;
    else mFree = h;
    if (pos) pos->listPrev = h;
}

void KzExHeapAllocator::listRemove(Header* h) {
    if (h->listPrev) h->listPrev->listNext = h->listNext;
    else mFree = h->listNext;
    if (h->listNext) h->listNext->listPrev = h->listPrev;
    h->listPrev = h->listNext = nullptr;
}

void* KzExHeapAllocator::allocate(size_t size, u32 align, u32, u32) { return take(size, align, false); }
void* KzExHeapAllocator::allocateHigh(size_t size, u32 align, u32, u32) { return take(size, align, true); }

void* KzExHeapAllocator::take(size_t size, u32 align, bool high) {
    uintptr_t a = align < 16 ? 16 : align;
    if ((a & (a - 1)) || size > 0xFFFFFFF0u || a > 0x10000000u) return nullptr;
    Lock lock(*this);
    for (Header* f = mFree; f; f = f->listNext) {
        uintptr_t start = reinterpret_cast<uintptr_t>(f);
        uintptr_t end = start + f->bytes;
        Header* block;
        uintptr_t addr;
        if (!high) {
            addr = (start + HEADER_BYTES + a - 1) & ~(a - 1);
            uintptr_t blockEnd = (addr + size + 15) & ~uintptr_t(15);
            if (blockEnd > end) continue;
            listRemove(f);
            if (end - blockEnd >= MIN_SPLIT) {
                Header* rest = reinterpret_cast<Header*>(blockEnd);
                std::memset(rest, 0, sizeof(Header));
                rest->bytes = static_cast<u32>(end - blockEnd);
                rest->flags = f->flags & 0xFF00u;
                rest->physPrev = f;
                rest->physNext = f->physNext;
                if (f->physNext) f->physNext->physPrev = rest;
                f->physNext = rest;
                f->bytes = static_cast<u32>(blockEnd - start);
                listInsert(rest);
            }
            block = f;
        } else {
            if (f->bytes < size + HEADER_BYTES) continue;
            addr = (end - size) & ~(a - 1);
            if (addr < start + HEADER_BYTES) continue;
            uintptr_t headerAt = addr - HEADER_BYTES;
            listRemove(f);
            if (headerAt - start >= MIN_SPLIT) {
                // The low part stays a free area; the block takes the high end.
                block = reinterpret_cast<Header*>(headerAt);
                std::memset(block, 0, sizeof(Header));
                block->bytes = static_cast<u32>(end - headerAt);
                block->flags = f->flags & 0xFF00u;
                block->physPrev = f;
                block->physNext = f->physNext;
                if (f->physNext) f->physNext->physPrev = block;
                f->physNext = block;
                f->bytes = static_cast<u32>(headerAt - start);
                listInsert(f);
            } else {
                block = f;
            }
        }
        block->flags |= 1u;
        block->requested = static_cast<u32>(size);
        u32 distance = static_cast<u32>(addr - reinterpret_cast<uintptr_t>(block));
        std::memcpy(reinterpret_cast<u8*>(addr) - 4, &distance, 4);
        addUsed(block->bytes);
        return reinterpret_cast<void*>(addr);
    }
    return nullptr;
}

void KzExHeapAllocator::free(void* address) {
    if (!address) return;
    Lock lock(*this);
    u8* user = static_cast<u8*>(address);
    bool inside = false;
    for (const Heap& h : mHeaps) inside = inside || (h.base && user >= h.base + HEADER_BYTES && user < h.base + h.bytes);
    if (!inside) return;
    u32 distance;
    std::memcpy(&distance, user - 4, 4);
    Header* b = reinterpret_cast<Header*>(user - distance);
    if (!b->used()) return;
    b->flags &= ~1u;
    subUsed(b->bytes);
    if (Header* n = b->physNext; n && !n->used()) {
        listRemove(n);
        b->bytes += n->bytes;
        b->physNext = n->physNext;
        if (n->physNext) n->physNext->physPrev = b;
    }
    if (Header* p = b->physPrev; p && !p->used()) {
        p->bytes += b->bytes;
        p->physNext = b->physNext;
        if (b->physNext) b->physNext->physPrev = p;
        return;  // p is on the list already
    }
    listInsert(b);
}

size_t KzExHeapAllocator::getBlockSize(void* address) {
    if (!address) return 0;
    u8* user = static_cast<u8*>(address);
    u32 distance;
    std::memcpy(&distance, user - 4, 4);
    return reinterpret_cast<Header*>(user - distance)->requested;
}

u32 KzExHeapAllocator::getFreeAreaCount() const {
    u32 n = 0;
    for (const Header* f = mFree; f; f = f->listNext) ++n;
    return n;
}
