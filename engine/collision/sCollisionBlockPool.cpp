#include "engine/collision/sCollisionBlockPool.h"

#include <cstring>

#include "engine/core/KzAllocator.h"

bool sCollision::BlockPool::setup(KzAllocator* allocator, u32 totalBytes, u32 blockSize) {
    release();
    if (!allocator || blockSize == 0) return false;
    const u32 count = totalBytes / blockSize;
    const u64 bytes = static_cast<u64>(count) * blockSize;
    std::lock_guard<std::mutex> guard(mLock);
    mBase = static_cast<u8*>(allocator->alloc(static_cast<size_t>(bytes), 16));
    if (!mBase) return false;
    std::memset(mBase, 0, static_cast<size_t>(bytes));
    mTable = static_cast<Entry*>(allocator->alloc(sizeof(Entry) * (static_cast<size_t>(count) + 1), 16));
    if (!mTable) {
        allocator->free(mBase);
        mBase = nullptr;
        return false;
    }
    std::memset(mTable, 0, sizeof(Entry) * (static_cast<size_t>(count) + 1));
    mAllocator = allocator;
    mBlockSize = blockSize;
    mBlockCount = count;
    mBytes = static_cast<u32>(bytes);
    mTable[0].mRun = count;
    mTable[0].mUsed = 0;
    mCursor = 0;
    return true;
}

void sCollision::BlockPool::release() {
    std::lock_guard<std::mutex> guard(mLock);
    if (mAllocator) {
        if (mBase) mAllocator->free(mBase);
        if (mTable) mAllocator->free(mTable);
    }
    mBase = nullptr;
    mTable = nullptr;
    mAllocator = nullptr;
    mBytes = mBlockSize = mBlockCount = mCursor = 0;
}

void* sCollision::BlockPool::takeRun(u32 index, u32 need, u32 slack) {
    Entry& run = mTable[index];
    if (run.mRun > need) {
        Entry& rest = mTable[index + need];
        rest.mRun = run.mRun - need;
        rest.mUsed = 0;
        rest.mLeft = static_cast<u16>(rest.mRun * mBlockSize);
    }
    run.mRun = need;
    run.mUsed = 1;
    run.mLeft = static_cast<u16>(slack);
    mCursor = index;
    return mBase + static_cast<size_t>(index) * mBlockSize;
}

void* sCollision::BlockPool::allocate(u32 size) {
    std::lock_guard<std::mutex> guard(mLock);
    if (!mBase || mBlockSize == 0) return nullptr;
    const u32 need = size / mBlockSize + 1;
    const u32 slack = need * mBlockSize - size;
    u32 start = 0;
    for (u32 i = 0; i < mBlockCount;) {
        Entry& run = mTable[i];
        if (run.mRun == 0) return nullptr;  // a broken table: stop rather than loop
        if (run.mUsed == 1) {
            i += run.mRun;
            start = i;
            continue;
        }
        if (run.mRun >= need) return takeRun(i, need, slack);
        if (i == start) {
            i += run.mRun;
            continue;
        }
        // A free run behind the free run at `start`: join them.
        const u32 next = i + run.mRun;
        mTable[start].mRun += run.mRun;
        if (mTable[start].mRun >= need) return takeRun(start, need, slack);
        i = next;
    }
    return nullptr;
}

bool sCollision::BlockPool::indexOf(const void* block, u32* index) const {
    const u8* p = static_cast<const u8*>(block);
    if (!mBase || p < mBase || p >= mBase + mBytes) return false;
    const size_t offset = static_cast<size_t>(p - mBase);
    if (offset % mBlockSize != 0) return false;
    *index = static_cast<u32>(offset / mBlockSize);
    return *index < mBlockCount;
}

bool sCollision::BlockPool::grow(PoolArray* list, u32 used, u32 added) {
    if (!list) return false;
    if (!list->mpData) {
        list->mpData = allocate(used + added);
        return list->mpData != nullptr;
    }
    u32 index = 0;
    {
        std::lock_guard<std::mutex> guard(mLock);
        if (!indexOf(list->mpData, &index)) return false;
        Entry& run = mTable[index];
        if (run.mLeft >= added) {
            run.mLeft = static_cast<u16>(run.mLeft - added);
            return true;
        }
    }
    void* fresh = allocate(used + added);
    if (!fresh) return false;
    std::lock_guard<std::mutex> guard(mLock);
    Entry& run = mTable[index];
    const u32 freshIndex = mCursor;
    if (index + run.mRun == freshIndex) {
        // The new run lies right behind: the old one grows over it.
        const u32 end = freshIndex + mTable[freshIndex].mRun;
        const u32 need = (used + added) / mBlockSize + 1;
        run.mRun = need;
        run.mLeft = static_cast<u16>(need * mBlockSize - (used + added));
        mTable[freshIndex].mUsed = 0;
        const u32 restIndex = index + need;
        if (restIndex < end) {
            Entry& rest = mTable[restIndex];
            rest.mRun = end - restIndex;
            rest.mUsed = 0;
            if (end < mBlockCount && mTable[end].mUsed != 1) rest.mRun += mTable[end].mRun;
            rest.mLeft = static_cast<u16>(rest.mRun * mBlockSize);
        }
        mCursor = index;
        return true;
    }
    std::memcpy(fresh, list->mpData, used);
    // Free the old run (the lock is held: inline the free).
    run.mUsed = 0;
    if (index + run.mRun < mBlockCount && mTable[index + run.mRun].mUsed != 1) {
        run.mRun += mTable[index + run.mRun].mRun;
        run.mLeft = static_cast<u16>(run.mRun * mBlockSize);
    }
    list->mpData = fresh;
    return true;
}

void sCollision::BlockPool::free(void* block) {
    if (!block) return;
    std::lock_guard<std::mutex> guard(mLock);
    u32 index = 0;
    // A pointer that is not a block of this pool would index past the table.
    if (!indexOf(block, &index)) return;
    Entry& run = mTable[index];
    run.mUsed = 0;
    const u32 next = index + run.mRun;
    if (next < mBlockCount && mTable[next].mUsed != 1) {
        run.mRun += mTable[next].mRun;
        run.mLeft = static_cast<u16>(run.mRun * mBlockSize);
    }
}

void sCollision::PoolArray::release() {
    if (sCollision* system = sCollision::getInstance()) system->freePoolBlock(this);
}
