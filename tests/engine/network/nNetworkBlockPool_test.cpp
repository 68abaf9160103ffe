#include "engine/network/nNetworkBlockPool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/core/KzAllocator.h"

namespace {

using nNetwork::BlockPool;
using nNetwork::BlockQueue;

struct alignas(16) PoolMemory {
    u8 bytes[262144];
};

class BlockTest : public ::testing::Test {
protected:
    BlockTest() { EXPECT_EQ(pool.attach(memory->bytes, sizeof(memory->bytes)), 255u); }
    ~BlockTest() override { queue.clear(); }
    // The pool's free blocks, counted by taking them all and giving them back.
    u32 freeBlocks() {
        std::vector<void*> taken;
        while (void* b = pool.takeBlock()) taken.push_back(b);
        for (void* b : taken) pool.giveBlock(b);
        return static_cast<u32>(taken.size());
    }
    std::unique_ptr<PoolMemory> memory = std::make_unique<PoolMemory>();
    BlockPool pool;
    void* slots[32];
    BlockQueue queue;
};

TEST_F(BlockTest, ThePoolHandsOutEveryBlockOnceAndThenNothing) {
    EXPECT_EQ(pool.getCapacity(), 256u);
    std::set<void*> taken;
    for (int i = 0; i < 255; ++i) {
        void* b = pool.takeBlock();
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 16, 0u);
        taken.insert(b);
    }
    EXPECT_EQ(taken.size(), 255u);
    EXPECT_EQ(pool.takeBlock(), nullptr);
    pool.giveBlock(memory->bytes + 3);  // not a block: ignored
    EXPECT_EQ(pool.takeBlock(), nullptr);
    pool.giveBlock(*taken.begin());
    EXPECT_EQ(pool.takeBlock(), *taken.begin());
    EXPECT_EQ(pool.attach(memory->bytes, 2048), 1u);  // already attached: nothing changes
    EXPECT_EQ(pool.getBlockCount(), 255u);
}

TEST_F(BlockTest, AllocatedMemoryGoesBackOnRelease) {
    BlockPool owned;
    EXPECT_EQ(owned.allocate(nullptr, 8192), 0u);
    EXPECT_EQ(owned.allocate(getAllocator(KzMemoryAllocator::NETWORK), 8192), 7u);
    EXPECT_NE(owned.takeBlock(), nullptr);
    owned.release();
    EXPECT_FALSE(owned.hasMemory());
    EXPECT_EQ(owned.takeBlock(), nullptr);
}

TEST_F(BlockTest, ABufferKeepsTwoSlotsFree) {
    queue.setup(&pool, 32, slots);
    EXPECT_TRUE(queue.prepare(30 * 1024 - 1));
    EXPECT_FALSE(queue.prepare(30 * 1024));
    ASSERT_TRUE(queue.push(nullptr, 30 * 1024 - 5));
    EXPECT_EQ(queue.getLength(), 30u * 1024 - 1);
    EXPECT_FALSE(queue.prepare(1));
}

TEST_F(BlockTest, RecordsSpanBlocksAndAShortPopStillTakesTheWholeRecord) {
    queue.setup(&pool, 32, slots);
    std::vector<u8> big(1500);
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<u8>(i * 7);
    ASSERT_TRUE(queue.push("abcdef", 6));
    ASSERT_TRUE(queue.push(big.data(), static_cast<u32>(big.size())));  // crosses the first block's end
    ASSERT_TRUE(queue.push("xyz", 3));
    EXPECT_EQ(queue.seek(1), 1500);
    EXPECT_EQ(queue.seek(3), -1);
    u32 n = 4;
    char small[4];
    EXPECT_FALSE(queue.peek(small, &n));  // no cursor after a failed seek

    n = 2;
    ASSERT_TRUE(queue.pop(small, &n));
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(std::string(small, 2), "ab");
    std::vector<u8> back(1500);
    n = 1500;
    ASSERT_TRUE(queue.pop(back.data(), &n));
    EXPECT_EQ(back, big);
    n = 4;
    ASSERT_TRUE(queue.pop(small, &n));
    EXPECT_EQ(std::string(small, n), "xyz");
    EXPECT_FALSE(queue.pop(small, &n));
}

TEST_F(BlockTest, ManyRecordsCycleTheRingAndEveryBlockComesBack) {
    queue.setup(&pool, 8, slots);
    u32 seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    std::vector<std::vector<u8>> pending;
    size_t head = 0;
    for (int round = 0; round < 3000; ++round) {
        if (next() % 3 != 0) {
            std::vector<u8> record(next() % 1500);
            for (u8& b : record) b = static_cast<u8>(next() >> 16);
            if (queue.push(record.data(), static_cast<u32>(record.size()))) pending.push_back(record);
        } else if (head < pending.size()) {
            std::vector<u8> out(pending[head].size() + 1);
            u32 n = static_cast<u32>(out.size());
            ASSERT_TRUE(queue.pop(out.data(), &n));
            out.resize(n);
            ASSERT_EQ(out, pending[head]) << round;
            ++head;
        }
        ASSERT_LE(freeBlocks(), 255u);
    }
    while (queue.drop()) {
    }
    ASSERT_TRUE(queue.prepare(0));
    EXPECT_EQ(queue.getReadPosition(), 0u);
    EXPECT_EQ(queue.getWritePosition(), 0u);
    EXPECT_EQ(freeBlocks(), 255u);
    ASSERT_TRUE(queue.push("again", 5));
    EXPECT_EQ(freeBlocks(), 254u);
}

TEST_F(BlockTest, PokeAndPeekWorkOnTheCursorsRecord) {
    queue.setup(&pool, 4, slots);
    ASSERT_TRUE(queue.push(nullptr, 4));  // reserved
    ASSERT_TRUE(queue.push("tail", 4));
    ASSERT_EQ(queue.seek(0), 4);
    u32 n = 4;
    ASSERT_TRUE(queue.poke("head", &n));
    n = 5;
    EXPECT_FALSE(queue.poke("toolong", &n));
    char out[8];
    n = 8;
    ASSERT_TRUE(queue.pop(out, &n));
    EXPECT_EQ(std::string(out, n), "head");
    n = 8;
    ASSERT_TRUE(queue.pop(out, &n));
    EXPECT_EQ(std::string(out, n), "tail");
}

}  // namespace
