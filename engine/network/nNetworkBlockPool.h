#pragma once
// The session layer's traffic storage: fixed 1,024-byte blocks from one
// pool per network system.
//
// BlockPool hands blocks out of one memory area (a ring of free block
// numbers at its start, the blocks after it); one thread may take while
// another gives back. BlockBuffer is a byte ring over a small table of block
// slots that borrows blocks as it grows and returns the ones its reader has
// passed; it always keeps two slots free. BlockQueue stores length-prefixed
// records (u32 length in the machine's order, then the bytes) in a buffer.
//
//   nNetwork::BlockPool pool;  pool.attach(memory, 262144);   // 255 blocks
//   nNetwork::BlockQueue q;    q.setup(&pool, 32, slots);
//   q.push(bytes, n);  ...  u32 len = sizeof(out);  q.pop(out, &len);
#include <atomic>
#include <mutex>

#include "engine/core/KzObject.h"

class KzAllocator;
class KzStream;

namespace nNetwork {

class BlockPool : public KzObject {
public:
    static constexpr u32 BLOCK_SIZE = 1024;

    BlockPool() = default;
    ~BlockPool() override;
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

    // Lays out an area the caller owns; every block starts free. With memory
    // already attached nothing changes and the count the arguments would
    // give is answered.
    u32 attach(void* memory, u32 size);
    // Takes the area from an allocator (16-byte aligned) and attaches it; 0
    // when the pool has memory already or no allocator is given.
    u32 allocate(KzAllocator* allocator, u32 size);
    // Gives owned memory back and forgets the area.
    void release();
    // A free block, or null when none is left.
    void* takeBlock();
    // Returns a block of this pool (anything else is ignored).
    void giveBlock(void* block);

    u32 getBlockCount() const { return mBlockCount; }
    u32 getCapacity() const { return mCapacity; }
    bool hasMemory() const { return mpMemory != nullptr; }

private:
    static u32 layout(void* memory, u32 size, u32* capacity, u8** base);

    u8* mpMemory = nullptr;
    u8* mpBlockBase = nullptr;
    u32 mSize = 0;
    u32 mCapacity = 0;
    u32 mBlockCount = 0;
    std::atomic<u32> mTakeIndex{0};
    std::atomic<u32> mGiveIndex{0};
    bool mIsOwned = false;
    KzAllocator* mpAllocator = nullptr;
    std::mutex mTakeLock;
    std::mutex mGiveLock;
};

class BlockBuffer : public KzObject {
public:
    BlockBuffer() = default;
    // Gives every block back to the pool.
    ~BlockBuffer() override;
    BlockBuffer(const BlockBuffer&) = delete;
    BlockBuffer& operator=(const BlockBuffer&) = delete;

    void createProperty(KzPropertyList* list) override;

    // Attaches the buffer to a pool and a table of `slots` block pointers
    // the caller keeps (zeroed here).
    void setup(BlockPool* pool, u32 slots, void** slotTable);
    bool isSetup() const { return mpPool != nullptr && mBlockMax != 0; }
    // Room to write `size` more bytes at the write position; false when the
    // ring (less two slots) or the pool has no room. prepare(0) on an empty
    // buffer gives every block back and resets the positions.
    bool prepare(u32 size);
    bool prepareRecords(u32 size, u32 records) { return prepare(size + 4 * records); }
    // Copy to or from the ring at a byte position (positions do not move).
    bool write(const void* source, u32 length, u32 position);
    bool read(void* destination, u32 length, u32 position) const;
    // Hands each contiguous piece of the range to the stream.
    bool writeTo(KzStream* stream, u32 length, u32 position) const;
    // Reads (when a destination is given) and passes `length` bytes; false
    // when fewer are there.
    bool consume(void* destination, u32 length);
    u32 getLength() const;
    bool isEmpty() const { return mRead == mWrite; }
    u32 getReadPosition() const { return mRead; }
    u32 getWritePosition() const { return mWrite; }

protected:
    u32 ringSize() const { return mBlockMax * BlockPool::BLOCK_SIZE; }
    u32 advance(u32 position, u32 n) const { return static_cast<u32>((static_cast<u64>(position) + n) % ringSize()); }
    u8* blockAt(u32 position) const;
    // Walks `length` bytes from `position` one block piece at a time:
    // visit(bytes, n) for each; false when a block is missing.
    template <class Visit>
    bool eachPiece(u32 position, u32 length, Visit visit) const;

    BlockPool* mpPool = nullptr;
    void** mpSlot = nullptr;
    u32 mBlockMax = 0;
    u32 mHead = 0;
    u32 mTail = 0;
    u32 mRead = 0;
    u32 mWrite = 0;
};

class BlockQueue : public BlockBuffer {
public:
    ~BlockQueue() override;
    void createProperty(KzPropertyList* list) override;

    // Appends a record of `length` bytes (a null source reserves them).
    bool push(const void* data, u32 length);
    // The length of record `index` (0 the oldest) with the cursor on it, or
    // -1 without a cursor.
    s32 seek(s32 index);
    // Copies up to *length bytes of the cursor's record; *length becomes the
    // count copied.
    bool peek(void* destination, u32* length);
    bool peekTo(KzStream* stream);
    // Overwrites the first *length bytes of the cursor's record.
    bool poke(const void* source, const u32* length);
    // Takes the oldest record out whole, copying up to *length bytes of it.
    bool pop(void* destination, u32* length);
    // Skips the oldest record.
    bool drop();
    // Empties the queue and gives its blocks back.
    void clear();
    s32 getCount() const { return mCount.load(); }

private:
    std::atomic<s32> mCount{0};
    s32 mCursorIndex = -1;
    u32 mCursorOffset = 0;
    u32 mCursorLength = 0;
};

}  // namespace nNetwork
