#include "engine/network/nNetworkBlockPool.h"

#include <cstring>

#include "engine/core/KzAllocator.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzStream.h"

namespace nNetwork {

// ---- BlockPool ----

BlockPool::~BlockPool() { release(); }

u32 BlockPool::layout(void* memory, u32 size, u32* capacity, u8** base) {
    *capacity = size / BLOCK_SIZE;
    *base = nullptr;
    if (!memory || *capacity == 0) return 0;
    const uintptr_t start = reinterpret_cast<uintptr_t>(memory);
    const uintptr_t end = start + size;
    const uintptr_t first = (start + *capacity * sizeof(u32) + 15) & ~static_cast<uintptr_t>(15);
    if (first >= end) return 0;
    *base = reinterpret_cast<u8*>(first);
    u32 blocks = static_cast<u32>((end - first) / BLOCK_SIZE);
    // Fewer blocks than ring entries: equal indexes mean none is free.
    if (blocks >= *capacity) blocks = *capacity - 1;
    return blocks;
}

u32 BlockPool::attach(void* memory, u32 size) {
    u32 capacity;
    u8* base;
    const u32 blocks = layout(memory, size, &capacity, &base);
    if (mpMemory || blocks == 0) return blocks;
    mpMemory = static_cast<u8*>(memory);
    mpBlockBase = base;
    mSize = size;
    mCapacity = capacity;
    mBlockCount = blocks;
    u32* ring = reinterpret_cast<u32*>(mpMemory);
    for (u32 i = 0; i < blocks; ++i) ring[i] = i;
    mTakeIndex.store(0);
    mGiveIndex.store(blocks);
    return blocks;
}

u32 BlockPool::allocate(KzAllocator* allocator, u32 size) {
    if (mpMemory || !allocator) return 0;
    void* memory = allocator->alloc(size, 16);
    if (!memory) return 0;
    const u32 blocks = attach(memory, size);
    if (blocks == 0) {
        allocator->free(memory);
        return 0;
    }
    mIsOwned = true;
    mpAllocator = allocator;
    return blocks;
}

void BlockPool::release() {
    if (mIsOwned && mpAllocator && mpMemory) mpAllocator->free(mpMemory);
    mpMemory = mpBlockBase = nullptr;
    mSize = mCapacity = mBlockCount = 0;
    mTakeIndex.store(0);
    mGiveIndex.store(0);
    mIsOwned = false;
    mpAllocator = nullptr;
}

void* BlockPool::takeBlock() {
    std::lock_guard<std::mutex> guard(mTakeLock);
    if (!mpMemory) return nullptr;
    const u32 take = mTakeIndex.load(std::memory_order_relaxed);
    if (take == mGiveIndex.load(std::memory_order_acquire)) return nullptr;
    const u32 number = reinterpret_cast<const u32*>(mpMemory)[take];
    mTakeIndex.store((take + 1) % mCapacity, std::memory_order_release);
    return number < mBlockCount ? mpBlockBase + static_cast<size_t>(number) * BLOCK_SIZE : nullptr;
}

void BlockPool::giveBlock(void* block) {
    std::lock_guard<std::mutex> guard(mGiveLock);
    if (!mpMemory || !block) return;
    const uintptr_t at = reinterpret_cast<uintptr_t>(block), base = reinterpret_cast<uintptr_t>(mpBlockBase);
    if (at < base || (at - base) % BLOCK_SIZE != 0 || (at - base) / BLOCK_SIZE >= mBlockCount) return;
    const u32 give = mGiveIndex.load(std::memory_order_relaxed);
    reinterpret_cast<u32*>(mpMemory)[give] = static_cast<u32>((at - base) / BLOCK_SIZE);
    mGiveIndex.store((give + 1) % mCapacity, std::memory_order_release);
}

// ---- BlockBuffer ----

BlockBuffer::~BlockBuffer() {
    mRead = mWrite;
    prepare(0);
}

void BlockBuffer::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    list->add(P::field("mBlockMax", P::ATTR_READONLY, this, &mBlockMax));
}

void BlockBuffer::setup(BlockPool* pool, u32 slots, void** slotTable) {
    mpPool = pool;
    mpSlot = slotTable;
    mBlockMax = slotTable ? slots : 0;
    if (mpSlot) std::memset(mpSlot, 0, sizeof(void*) * slots);
    mHead = mTail = mRead = mWrite = 0;
}

u8* BlockBuffer::blockAt(u32 position) const {
    return static_cast<u8*>(mpSlot[(position / BlockPool::BLOCK_SIZE) % mBlockMax]);
}

u32 BlockBuffer::getLength() const {
    if (!mBlockMax) return 0;
    return (mWrite + ringSize() - mRead) % ringSize();
}

bool BlockBuffer::prepare(u32 size) {
    if (!mBlockMax || !mpSlot || !mpPool) return false;
    const u32 readerSlot = (mRead / BlockPool::BLOCK_SIZE) % mBlockMax;
    if (size > 0) {
        const u64 used = getLength();
        if ((used + size) / BlockPool::BLOCK_SIZE + 2 >= mBlockMax) return false;
        const u32 last = static_cast<u32>(((static_cast<u64>(mWrite) + size) / BlockPool::BLOCK_SIZE) % mBlockMax);
        // Slots from the reader's up to and including `last` must hold
        // blocks; those from the reader's to the tail already do.
        const u32 needed = (last + mBlockMax - readerSlot) % mBlockMax + 1;
        u32 have = 0;
        if (mpSlot[readerSlot]) {
            have = (mTail + mBlockMax - readerSlot) % mBlockMax;
        } else if (mTail != readerSlot) {
            // The reader stands on an empty slot only when the writer does
            // too, at the tail; anything else would lose blocks: start over.
            for (u32 i = 0; i < mBlockMax; ++i) {
                if (mpSlot[i]) mpPool->giveBlock(mpSlot[i]);
                mpSlot[i] = nullptr;
            }
            mHead = mTail = readerSlot;
        }
        while (have < needed) {
            void* block;
            if (mHead == readerSlot || !mpSlot[mHead]) {
                block = mpPool->takeBlock();
                if (!block) return false;
            } else {
                block = mpSlot[mHead];
                mpSlot[mHead] = nullptr;
                mHead = (mHead + 1) % mBlockMax;
            }
            mpSlot[mTail] = block;
            mTail = (mTail + 1) % mBlockMax;
            ++have;
        }
    }
    while (mHead != readerSlot && mpSlot[mHead]) {
        mpPool->giveBlock(mpSlot[mHead]);
        mpSlot[mHead] = nullptr;
        mHead = (mHead + 1) % mBlockMax;
    }
    if (size == 0 && mRead == mWrite) {
        for (u32 i = 0; i < mBlockMax; ++i) {
            if (mpSlot[i]) mpPool->giveBlock(mpSlot[i]);
            mpSlot[i] = nullptr;
        }
        mHead = mTail = mRead = mWrite = 0;
    }
    return true;
}

template <class Visit>
bool BlockBuffer::eachPiece(u32 position, u32 length, Visit visit) const {
    while (length) {
        u8* block = blockAt(position);
        if (!block) return false;
        const u32 offset = position % BlockPool::BLOCK_SIZE;
        const u32 n = length < BlockPool::BLOCK_SIZE - offset ? length : BlockPool::BLOCK_SIZE - offset;
        visit(block + offset, n);
        length -= n;
        position = advance(position, n);
    }
    return true;
}

bool BlockBuffer::write(const void* source, u32 length, u32 position) {
    if (!mBlockMax || (!source && length)) return false;
    const u8* from = static_cast<const u8*>(source);
    return eachPiece(position, length, [&](u8* piece, u32 n) {
        std::memcpy(piece, from, n);
        from += n;
    });
}

bool BlockBuffer::read(void* destination, u32 length, u32 position) const {
    if (!destination || !length) return true;
    if (!mBlockMax) return false;
    u8* to = static_cast<u8*>(destination);
    return eachPiece(position, length, [&](const u8* piece, u32 n) {
        std::memcpy(to, piece, n);
        to += n;
    });
}

bool BlockBuffer::writeTo(KzStream* stream, u32 length, u32 position) const {
    if (!stream || !mBlockMax) return false;
    return eachPiece(position, length, [&](const u8* piece, u32 n) { stream->write(piece, n); });
}

bool BlockBuffer::consume(void* destination, u32 length) {
    if (getLength() < length) return false;
    if (destination && !read(destination, length, mRead)) return false;
    if (length) mRead = advance(mRead, length);
    return true;
}

// ---- BlockQueue ----

BlockQueue::~BlockQueue() { clear(); }

void BlockQueue::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    BlockBuffer::createProperty(list);
    list->add(P::field("mCount", P::ATTR_READONLY, this, &mCount));
}

bool BlockQueue::push(const void* data, u32 length) {
    if (length > 0xFFFFFFFFu - 4 || !prepare(length + 4)) return false;
    write(&length, 4, mWrite);
    mWrite = advance(mWrite, 4);
    if (data) write(data, length, mWrite);
    // A null source still reserves the bytes, so the next record starts
    // after them.
    mWrite = advance(mWrite, length);
    mCount.fetch_add(1);
    return true;
}

s32 BlockQueue::seek(s32 index) {
    if (index < 0 || index >= mCount.load()) {
        mCursorIndex = -1;
        return -1;
    }
    if (mCursorIndex < 0 || index < mCursorIndex) {
        mCursorIndex = 0;
        mCursorOffset = mRead;
        read(&mCursorLength, 4, mCursorOffset);
    }
    while (mCursorIndex < index) {
        mCursorOffset = advance(mCursorOffset, 4 + mCursorLength);
        ++mCursorIndex;
        read(&mCursorLength, 4, mCursorOffset);
    }
    return static_cast<s32>(mCursorLength);
}

bool BlockQueue::peek(void* destination, u32* length) {
    if (mCursorIndex < 0 || !length) return false;
    const u32 n = *length < mCursorLength ? *length : mCursorLength;
    read(destination, n, advance(mCursorOffset, 4));
    *length = n;
    return true;
}

bool BlockQueue::peekTo(KzStream* stream) {
    if (mCursorIndex < 0) return false;
    return writeTo(stream, mCursorLength, advance(mCursorOffset, 4));
}

bool BlockQueue::poke(const void* source, const u32* length) {
    if (mCursorIndex < 0 || !length || mCursorLength < *length) return false;
    return write(source, *length, advance(mCursorOffset, 4));
}

bool BlockQueue::pop(void* destination, u32* length) {
    if (mCount.load() <= 0 || !length) return false;
    const u32 recordLength = static_cast<u32>(seek(0));
    const u32 n = *length < recordLength ? *length : recordLength;
    read(destination, n, advance(mRead, 4));
    // The whole record goes, whatever the caller took of it: a remainder left
    // behind would be read as the next record's length.
    mRead = advance(mRead, 4 + recordLength);
    *length = n;
    mCount.fetch_sub(1);
    mCursorIndex = -1;
    return true;
}

bool BlockQueue::drop() {
    if (mCount.load() <= 0) return false;
    const u32 recordLength = static_cast<u32>(seek(0));
    mRead = advance(mRead, 4 + recordLength);
    mCount.fetch_sub(1);
    mCursorIndex = -1;
    return true;
}

void BlockQueue::clear() {
    mRead = mWrite;
    mCount.store(0);
    mCursorIndex = -1;
    prepare(0);
}

}  // namespace nNetwork
