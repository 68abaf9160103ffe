#include "engine/core/KzBlockAllocator.h"

#include <cstring>

#include "engine/core/KzPropertyList.h"

KZ_DTI_DEFINE(KzBlockAllocator, KzAllocator, 0, 0);

KzBlockAllocator::KzBlockAllocator() = default;

KzBlockAllocator::~KzBlockAllocator() {
    if (mRegion && mOwnsRegion) freeRegion(mType, mRegion, mRegionBytes);
}

void KzBlockAllocator::createProperty(KzPropertyList* list) {
    KzAllocator::createProperty(list);
    list->add(KzProperty::field("mBlockNum", KzProperty::ATTR_READONLY, this, &mBlockNum));
    list->add(KzProperty::field("mBlockSize", KzProperty::ATTR_READONLY, this, &mBlockSize));
    list->add(KzProperty::field("mEmptyPt", KzProperty::ATTR_READONLY, this, &mEmptyPt));
}

void KzBlockAllocator::create(const char* name, u16 type, size_t size, u16 attr) {
    KzAllocator::create(name, type, size, attr);
    size_t rounded = (size + 15) & ~size_t(15);
    if (rounded == 0) return;
    if (void* r = allocateRegion(type, rounded)) layOut(static_cast<u8*>(r), rounded, DEFAULT_BLOCK_SIZE, true);
}

void KzBlockAllocator::createInRegion(const char* name, void* region, size_t size, u16 attr, u32 blockSize) {
    KzAllocator::create(name, 0, size, attr);
    mReady = 0;
    if (!region || blockSize == 0) return;
    uintptr_t base = reinterpret_cast<uintptr_t>(region);
    uintptr_t aligned = (base + 15) & ~uintptr_t(15);
    if (size <= aligned - base) return;
    layOut(reinterpret_cast<u8*>(aligned), size - (aligned - base), (blockSize + 15) & ~u32(15), false);
}

void KzBlockAllocator::layOut(u8* region, size_t size, u32 blockSize, bool owned) {
    mRegion = region;
    mRegionBytes = size;
    mOwnsRegion = owned ? 1 : 0;
    mBlockSize = blockSize;
    size_t n = size / (size_t(blockSize) + sizeof(u32));
    mBlockNum = n > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<u32>(n);
    mStack = reinterpret_cast<u32*>(region + size - size_t(mBlockNum) * sizeof(u32));
    // Lowest block on top, so blocks are handed out in address order.
    for (u32 i = 0; i < mBlockNum; ++i) mStack[i] = mBlockNum - 1 - i;
    mEmptyPt = mBlockNum;
    mTotalSize = static_cast<u32>(size_t(mBlockNum) * blockSize);
}

void* KzBlockAllocator::allocate(size_t size, u32 align, u32, u32) { return alloc(size, align); }
void* KzBlockAllocator::allocateTagged(size_t size, u32 align, u32) { return alloc(size, align); }

void* KzBlockAllocator::alloc(size_t size, u32 align) {
    if (!mRegion || size > mBlockSize) return nullptr;
    // Blocks sit on 16-byte boundaries; larger alignments only when the block size keeps them.
    if (align > 16 && ((mBlockSize % align) != 0 || (reinterpret_cast<uintptr_t>(mRegion) % align) != 0)) return nullptr;
    Lock lock(*this);
    if (mEmptyPt == 0) return nullptr;
    u32 index = mStack[--mEmptyPt];
    u8* block = mRegion + size_t(index) * mBlockSize;
    addUsed(mBlockSize);
    if (mAttr & ATTR_ZERO_FILL) std::memset(block, 0, mBlockSize);
    return block;
}

void KzBlockAllocator::free(void* address) {
    if (!address || !mRegion) return;
    u8* p = static_cast<u8*>(address);
    size_t offset = static_cast<size_t>(p - mRegion);
    if (p < mRegion || offset >= size_t(mBlockNum) * mBlockSize || offset % mBlockSize) return;
    Lock lock(*this);
    if (mEmptyPt >= mBlockNum) return;  // more frees than blocks: refuse rather than run off the stack
    mStack[mEmptyPt++] = static_cast<u32>(offset / mBlockSize);
    subUsed(mBlockSize);
}

size_t KzBlockAllocator::getBlockSize(void* address) { return address ? mBlockSize : 0; }
