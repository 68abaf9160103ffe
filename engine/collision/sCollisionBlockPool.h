#pragma once
// sCollision::BlockPool: fixed blocks from which the result lists of
// collecting queries grow, so that gathering and dropping hit lists never
// touches the heap. A run of blocks is handed out whole; a list grows in
// place while its last block has room or while the next run lies right
// behind it. Every operation takes the pool's own lock.
//
//   sCollision::PoolArray hits;
//   pool->grow(&hits, hits.mCount * sizeof(Rec), sizeof(Rec));   // false: full
//   ...
//   pool->free(hits.mpData);
#include <mutex>

#include "engine/collision/sCollision.h"

class KzAllocator;

class sCollision::BlockPool {
public:
    // One entry per block, meaningful at the first block of a run.
    struct Entry {
        u32 mRun;    // blocks in the run
        u16 mUsed;   // 1 in use
        u16 mLeft;   // bytes still free in the run's last block
    };

    BlockPool() = default;
    ~BlockPool() { release(); }
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

    // total / blockSize blocks (the rest of `total` is not taken); false
    // when either allocation fails.
    bool setup(KzAllocator* allocator, u32 totalBytes, u32 blockSize);
    void release();
    // A run for `size` bytes (one block more than an exact fit); null when
    // no run is long enough.
    void* allocate(u32 size);
    // Grows the list's storage from `used` to `used + added` bytes; false
    // when the pool has no room or the list's storage is not the pool's.
    bool grow(PoolArray* list, u32 used, u32 added);
    // Marks the run free and merges it with a free run right behind it.
    // Null and pointers outside the pool are ignored.
    void free(void* block);

    u32 getBlockCount() const { return mBlockCount; }
    u32 getBlockSize() const { return mBlockSize; }
    u32 getBytes() const { return mBytes; }
    u8* getBase() const { return mBase; }
    const Entry& getEntry(u32 i) const { return mTable[i]; }
    u32 getCursor() const { return mCursor; }

private:
    void* takeRun(u32 index, u32 need, u32 slack);
    // The block index of a pointer into the pool; false outside it.
    bool indexOf(const void* block, u32* index) const;

    std::mutex mLock;
    u8* mBase = nullptr;
    u32 mBytes = 0;
    Entry* mTable = nullptr;
    KzAllocator* mAllocator = nullptr;
    u32 mBlockSize = 0;
    u32 mBlockCount = 0;
    u32 mCursor = 0;
};

// A result list in the pool.
class sCollision::PoolArray {
public:
    PoolArray() = default;
    // Gives the storage back when the system exists.
    void release();

    void* mpData = nullptr;
    u32 mCount = 0;
    u8 mFull = 0;
};
