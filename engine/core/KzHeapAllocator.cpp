#include "engine/core/KzHeapAllocator.h"

#include <cstring>

#include "engine/core/KzPropertyList.h"

KZ_DTI_DEFINE(KzHeapAllocator, KzAllocator, 0, 0);

// Offsets are in units from the region base.
struct KzHeapAllocator::Header {
    u32 physPrev;
    u32 physNext;
    u32 units;      // the block, header included
    u32 freeUnits;  // free space behind the block
    u32 listPrev;
    u32 listNext;
    u32 listClass;  // CLASSES when on no list
    u32 distance;   // a 16-aligned block's distance word lands here
};

KzHeapAllocator::KzHeapAllocator() {
    static_assert(sizeof(Header) == HEADER_BYTES);
    for (u32& l : mLists) l = NIL;
}

KzHeapAllocator::~KzHeapAllocator() {
    if (mRegion && mOwnsRegion) freeRegion(mType, mRegion, mRegionBytes);
}

void KzHeapAllocator::createProperty(KzPropertyList* list) {
    KzAllocator::createProperty(list);
    list->add(KzProperty::field("mRealSize", KzProperty::ATTR_READONLY, this, &mRealSize));
    list->add(KzProperty::field("mBreakNo", 0, this, &mBreakNo));
    list->add(KzProperty::accessor<KzProperty::TYPE_U32, &KzHeapAllocator::getCalledNo>("CalledNo", KzProperty::ATTR_READONLY,
                                                                                       this));
}

void KzHeapAllocator::create(const char* name, u16 type, size_t size, u16 attr) {
    KzAllocator::create(name, type, size, attr);
    size_t rounded = (size + UNIT - 1) & ~size_t(UNIT - 1);
    if (rounded >= 2 * HEADER_BYTES && rounded <= 0xFFFFFFF0u) {
        if (void* r = allocateRegion(type, rounded)) layOut(static_cast<u8*>(r), rounded, true);
    }
}

void KzHeapAllocator::createInRegion(const char* name, void* region, size_t size, u16 attr) {
    KzAllocator::create(name, 0, size, attr);
    mReady = 0;
    if (!region) return;
    uintptr_t base = reinterpret_cast<uintptr_t>(region);
    uintptr_t aligned = (base + UNIT - 1) & ~uintptr_t(UNIT - 1);
    if (size <= aligned - base) return;
    size_t usable = (size - (aligned - base)) & ~size_t(UNIT - 1);
    if (usable > 0xFFFFFFF0u) usable = 0xFFFFFFF0u;
    if (usable >= 2 * HEADER_BYTES) layOut(reinterpret_cast<u8*>(aligned), usable, false);
}

void KzHeapAllocator::layOut(u8* region, size_t size, bool owned) {
    mRegion = region;
    mRegionBytes = size;
    mOwnsRegion = owned ? 1 : 0;
    mTotalSize = static_cast<u32>(size);
    mRealSize = static_cast<u32>(size);
    // A header-only first block owns all the free space; it is never handed out.
    Header* first = at(0);
    first->physPrev = first->physNext = NIL;
    first->units = HEADER_BYTES / UNIT;
    first->freeUnits = static_cast<u32>(size / UNIT) - first->units;
    first->listClass = CLASSES;
    listInsert(first);
}

KzHeapAllocator::Header* KzHeapAllocator::at(u32 offset) const {
    return reinterpret_cast<Header*>(mRegion + size_t(offset) * UNIT);
}

u32 KzHeapAllocator::offsetOf(const Header* h) const {
    return static_cast<u32>((reinterpret_cast<const u8*>(h) - mRegion) / UNIT);
}

u32 KzHeapAllocator::classOf(u32 units) {
    u32 c = 0;
    while (units > 1 && c < CLASSES - 1) {
        units >>= 1;
        ++c;
    }
    return c;
}

void KzHeapAllocator::listInsert(Header* h) {
    if (h->freeUnits == 0) {
        h->listClass = CLASSES;
        return;
    }
    u32 c = classOf(h->freeUnits);
    h->listClass = c;
    h->listPrev = NIL;
    h->listNext = mLists[c];
    if (mLists[c] != NIL) at(mLists[c])->listPrev = offsetOf(h);
    mLists[c] = offsetOf(h);
}

void KzHeapAllocator::listRemove(Header* h) {
    if (h->listClass >= CLASSES) return;
    if (h->listPrev != NIL) at(h->listPrev)->listNext = h->listNext;
    else mLists[h->listClass] = h->listNext;
    if (h->listNext != NIL) at(h->listNext)->listPrev = h->listPrev;
    h->listClass = CLASSES;
}

void* KzHeapAllocator::allocate(size_t size, u32 align, u32, u32) { return alloc(size, align); }
void* KzHeapAllocator::allocateTagged(size_t size, u32 align, u32) { return alloc(size, align); }

void* KzHeapAllocator::alloc(size_t size, u32 align) {
    if (!mRegion) return nullptr;
    u32 a = align < UNIT ? UNIT : align;
    if (a & (a - 1)) return nullptr;
    if (size > mRegionBytes || a > mRegionBytes) return nullptr;
    u32 units = static_cast<u32>((size + a + HEADER_BYTES + 15) / UNIT);
    Lock lock(*this);
    ++mCalledNo;
    Header* owner = nullptr;
    for (u32 c = classOf(units); c < CLASSES && !owner; ++c) {
        for (u32 pos = mLists[c]; pos != NIL; pos = at(pos)->listNext) {
            if (at(pos)->freeUnits >= units) {
                owner = at(pos);
                break;
            }
        }
    }
    if (!owner) return nullptr;
    listRemove(owner);
    owner->freeUnits -= units;
    listInsert(owner);
    Header* block = at(offsetOf(owner) + owner->units + owner->freeUnits);
    block->units = units;
    block->freeUnits = 0;
    block->listClass = CLASSES;
    block->physPrev = offsetOf(owner);
    block->physNext = owner->physNext;
    if (owner->physNext != NIL) at(owner->physNext)->physPrev = offsetOf(block);
    owner->physNext = offsetOf(block);

    u8* start = reinterpret_cast<u8*>(block);
    uintptr_t addr = (reinterpret_cast<uintptr_t>(start) + HEADER_BYTES + a - 1) & ~uintptr_t(a - 1);
    u8* user = reinterpret_cast<u8*>(addr);
    u32 distance = static_cast<u32>(user - start);
    std::memcpy(user - 4, &distance, 4);
    addUsed(units * UNIT);
    if (mAttr & ATTR_ZERO_FILL) std::memset(user, 0, size);
    return user;
}

void KzHeapAllocator::free(void* address) {
    if (!address || !mRegion) return;
    u8* user = static_cast<u8*>(address);
    if (user < mRegion + 2 * HEADER_BYTES || user >= mRegion + mRegionBytes) return;
    Lock lock(*this);
    u32 distance;
    std::memcpy(&distance, user - 4, 4);
    Header* block = reinterpret_cast<Header*>(user - distance);
    if (block->physPrev == NIL) return;  // the first block is never handed out
    Header* prev = at(block->physPrev);
    listRemove(block);
    listRemove(prev);
    prev->freeUnits += block->units + block->freeUnits;
    prev->physNext = block->physNext;
    if (block->physNext != NIL) at(block->physNext)->physPrev = block->physPrev;
    listInsert(prev);
    subUsed(block->units * UNIT);
}

size_t KzHeapAllocator::getBlockSize(void* address) {
    if (!address || !mRegion) return 0;
    u8* user = static_cast<u8*>(address);
    u32 distance;
    std::memcpy(&distance, user - 4, 4);
    const Header* block = reinterpret_cast<const Header*>(user - distance);
    return size_t(block->units) * UNIT - distance;
}

u32 KzHeapAllocator::getFreeUnits() const {
    if (!mRegion) return 0;
    u32 total = 0;
    for (u32 pos = 0; pos != NIL; pos = at(pos)->physNext) total += at(pos)->freeUnits;
    return total;
}
