#include "engine/render/sPrimitive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

#include "engine/core/KzPropertyList.h"
#include "tests/support/DrawSupport.h"
#include "tests/support/JobThreads.h"

namespace {

using testsupport::DrawList;
using testsupport::JobThreads;

// Notes every list it is asked to draw.
class RecordingPrimitive : public sPrimitive {
public:
    using sPrimitive::sPrimitive;
    struct Call {
        cDraw* context;
        u32 portion;
        u8 value;
        std::vector<u32> keys;
        std::vector<u32> words;  // the records' word 7
    };
    void drawList(cDraw* context, const List& list) override {
        Call call{context, list.portion, list.value, {}, {}};
        for (u32 i = 0; i < list.count; ++i) {
            call.keys.push_back(list.pairs[i].key);
            call.words.push_back(getRecord(list.pairs[i])->word7);
        }
        std::lock_guard<std::mutex> guard(mutex);
        calls.push_back(std::move(call));
    }
    std::vector<Call> sortedCalls() const {
        std::vector<Call> sorted = calls;
        std::sort(sorted.begin(), sorted.end(), [](const Call& a, const Call& b) { return a.portion < b.portion; });
        return sorted;
    }
    std::mutex mutex;
    std::vector<Call> calls;
};

// A record at `depth` (the depth bits of the key).
cPrimRecord at(u32 depth, u32 word7 = 0) {
    cPrimRecord record{};
    record.kind = 0x20;
    record.key = (depth & 0x7FFF) << 12;
    record.word7 = word7;
    return record;
}

u32 depthOf(u32 key) { return (key >> 12) & 0x7FFF; }

// `n` draw contexts holding slots 0 .. n-1.
struct Contexts {
    explicit Contexts(u32 n) : owner(std::make_unique<cDraw>()), list(64) {
        list.begin(owner.get());
        for (u32 i = 0; i < n; ++i) {
            workers.push_back(std::make_unique<cDraw>());
            pointers.push_back(workers.back().get());
        }
        owner->beginParallel(pointers.data(), n);
    }
    cDraw* operator[](u32 i) { return pointers[i]; }
    std::unique_ptr<cDraw> owner;
    DrawList list;
    std::vector<std::unique_ptr<cDraw>> workers;
    std::vector<cDraw*> pointers;
};

TEST(PrimTagManager, SharesItsTagsEvenlyAndRefusesRecordsPastASlice) {
    cPrimTagManager manager(48000);
    EXPECT_EQ(manager.getCount(), 1000u);
    cPrim prims[3];
    cPrim* list[3] = {&prims[0], &prims[1], &prims[2]};
    manager.distribute(list, 3);
    for (cPrim& p : prims) EXPECT_EQ(p.getTagList()->mTagSize, 333u);
    for (u32 i = 0; i < 333; ++i) ASSERT_EQ(prims[0].push(at(i)), 0u);
    EXPECT_EQ(prims[0].push(at(1)), cPrim::RESULT_NO_ROOM);
    // The second slice starts where the first ends: nothing was overwritten.
    ASSERT_EQ(prims[1].push(at(77)), 0u);
    EXPECT_EQ(prims[1].getTagList()->getLevelPairs()[0].value, 333u);
    EXPECT_EQ(depthOf(manager.getRecords()[332].key), 332u);
    EXPECT_EQ(prims[0].getTagList()->getUsedTotal(), 333u);

    KzPropertyList properties;
    prims[1].createProperty(&properties);
    ASSERT_NE(properties.findByName("mTagSize"), nullptr);
    EXPECT_EQ(properties.findByName("mTagSize")->getU32(), 333u);
}

TEST(PrimTexHandleManager, HandsOutSixteenBlocksOfSixtyFourThenNothing) {
    cPrimTexHandleManager manager;
    EXPECT_EQ(manager.mTextureMax, 1025u);
    EXPECT_EQ(manager.getCount(), 1u);
    for (u32 b = 0; b < 16; ++b) {
        cPrimTexHandle::Entry* entries = nullptr;
        u32 first = 0;
        ASSERT_EQ(manager.takeBlock(&entries, &first, 64), 64u);
        EXPECT_EQ(first, 1 + 64 * b);
        EXPECT_EQ(entries, manager.getEntry(first));
    }
    cPrimTexHandle::Entry* entries = nullptr;
    u32 first = 7;
    EXPECT_EQ(manager.takeBlock(&entries, &first, 64), 0u);
    EXPECT_EQ(entries, nullptr);
    EXPECT_EQ(first, 0u);
}

TEST(PrimTagList, LevelsNestSixDeepEachWithItsOwnRecords) {
    cPrimTagManager manager(48 * 10);
    cPrim prim;
    cPrim* list[1] = {&prim};
    manager.distribute(list, 1);
    for (u32 i = 0; i < 6; ++i) {
        ASSERT_EQ(prim.pushTag(static_cast<u8>(i)), 0u) << i;
        ASSERT_EQ(prim.push(at(i)), 0u);
    }
    EXPECT_EQ(prim.pushTag(9), cPrim::RESULT_FULL);
    EXPECT_EQ(prim.getLevelNum(), 6u);
    EXPECT_EQ(prim.getLevelKind(), 5u);
    // The sixth layer holds its own record only; closing it leaves the
    // fifth layer's record in place.
    EXPECT_EQ(prim.getTagList()->getLevelPairNum(), 1u);
    ASSERT_EQ(prim.popTag(), 0u);
    ASSERT_EQ(prim.getTagList()->getLevelPairNum(), 1u);
    EXPECT_EQ(depthOf(prim.getTagList()->getLevelPairs()[0].key), 4u);
    for (u32 i = 0; i < 5; ++i) ASSERT_EQ(prim.popTag(), 0u) << i;
    EXPECT_EQ(prim.popTag(), cPrim::RESULT_EMPTY);
    EXPECT_EQ(prim.getLevelNum(), 0u);
    EXPECT_EQ(prim.getTagList()->getUsedTotal(), 0u);
    // The base level stays: records outside any layer still have a place.
    EXPECT_EQ(prim.getTagList()->pop(), cPrimTagList::RESULT_EMPTY);
    EXPECT_EQ(prim.push(at(3)), 0u);
}

TEST(PrimSort, OrdersKeysDescendingAndKeepsEqualKeysInWrittenOrder) {
    cPrimTagManager manager(48 * 100);
    cPrim prim;
    cPrim* list[1] = {&prim};
    manager.distribute(list, 1);
    prim.pushTag(1);
    const u32 depths[4] = {5, 9, 5, 1};
    for (u32 i = 0; i < 4; ++i) prim.push(at(depths[i], i));
    cPrimPair scratch[4];
    prim.sortTags(scratch);
    const cPrimPair* pairs = prim.getTagList()->getLevelPairs();
    std::vector<u32> order;
    for (u32 i = 0; i < 4; ++i) order.push_back(manager.getRecords()[pairs[i].value].word7);
    EXPECT_EQ(order, (std::vector<u32>{1, 0, 2, 3}));

    // Odd run widths against a stable sort of many duplicates.
    prim.popTag();
    prim.pushTag(1);
    std::mt19937 random(7);
    std::vector<cPrimPair> expected;
    for (u32 i = 0; i < 37; ++i) {
        const u32 depth = random() % 6;
        prim.push(at(depth, i));
        expected.push_back({i, depth << 12});
    }
    std::stable_sort(expected.begin(), expected.end(),
                     [](const cPrimPair& a, const cPrimPair& b) { return a.key > b.key; });
    std::vector<cPrimPair> big(37);
    prim.sortTags(big.data());
    pairs = prim.getTagList()->getLevelPairs();
    for (u32 i = 0; i < 37; ++i) {
        EXPECT_EQ(pairs[i].key, expected[i].key) << i;
        EXPECT_EQ(manager.getRecords()[pairs[i].value].word7, expected[i].value) << i;
    }
}

TEST(PrimKeys, SortBiasAndDepthKeysAreClamped) {
    cPrim prim;
    const struct {
        s32 bias;
        s32 stored;
    } biases[] = {{0x7FFFFFFF, 0x7FFF0000}, {-0x7FFFFFFF, -0x7FFF0000}, {12, 12}};
    for (const auto& c : biases) {
        prim.setMaterial(nullptr, nullptr, 3, nullptr, c.bias);
        EXPECT_EQ(prim.getSortBias(), c.stored) << c.bias;
    }
    const struct {
        s32 bias;
        f32 depth;
        u32 key;
    } keys[] = {
        {0, 0.0f, 0x7FFF000},   {0x10, 0.0f, 0x7FFF000}, {-0x1000, -50.0f, 0x7FFE000},
        {5, 0x7FFF, 5},         {5, 1e30f, 5},           {-5, 0x7FFF, 0},
        {0, 0x7FFE, 0x1000},
    };
    for (const auto& c : keys) EXPECT_EQ(cPrim::depthSortKey(c.bias, c.depth), c.key) << c.bias << " " << c.depth;

    const f32 plane[4] = {0.0f, 0.0f, -1.0f, 2.0f};
    EXPECT_EQ(sPrimitive::depthKey(KzVector3{0, 0, -10.7f}, plane, 10.0f), 127);
    EXPECT_EQ(sPrimitive::depthKey(KzVector3{0, 0, -1e6f}, plane, 10.0f), 32765);
    EXPECT_EQ(sPrimitive::depthKey(KzVector3{0, 0, 10.0f}, plane, 1.0f), -8);
}

class PrimitiveTest : public ::testing::Test {
protected:
    // A vertex arena of 4,096 bytes and 120 records.
    std::unique_ptr<RecordingPrimitive> make() {
        auto system = std::make_unique<RecordingPrimitive>(4096, 48 * 120);
        EXPECT_EQ(system->getState(), sPrimitive::STATE_READY);
        EXPECT_EQ(sPrimitive::getInstance(), system.get());
        system->beginFrame();
        return system;
    }
};

TEST_F(PrimitiveTest, TheVertexArenaGrantsWhatIsLeftAndRestartsEveryFrame) {
    auto system = make();
    cPrimBuffer buffer;
    EXPECT_EQ(buffer.reserve(3096), 3096u);
    EXPECT_EQ(buffer.reserve(cPrimBuffer::BLOCK_SIZE), 1000u);
    EXPECT_EQ(buffer.getCapacity(), 1000u);
    // 1,000 bytes hold this, not the next.
    u8* first = buffer.beginWrite(600);
    ASSERT_EQ(first, buffer.getStart());
    buffer.commit();
    EXPECT_EQ(buffer.getUsed(), 600u);
    EXPECT_EQ(buffer.beginWrite(600), nullptr);
    EXPECT_EQ(buffer.getCapacity(), 0u);
    EXPECT_EQ(buffer.getStart(), nullptr);

    system->beginFrame();
    EXPECT_EQ(buffer.beginWrite(600), system->getBufferManager()->getStart());
    system.reset();
    EXPECT_EQ(sPrimitive::getInstance(), nullptr);
    EXPECT_EQ(buffer.reserve(16), 0u);
}

TEST_F(PrimitiveTest, DrawStateKeysFindOrAddTextureHandles) {
    auto system = make();
    Contexts contexts(1);
    cPrim* prim = system->getCommand(contexts[0], 16, nullptr);
    ASSERT_NE(prim, nullptr);
    int textures[4];
    const u32 empty = prim->setDrawStateKey(nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(empty, 1u);
    const cPrimTexHandle::Entry* e = system->getTexHandleManager()->getEntry(empty);
    EXPECT_EQ(e->flags, 1u);
    EXPECT_EQ(e->texture[0], nullptr);
    const u32 mixed = prim->setDrawStateKey(&textures[0], &textures[1], nullptr, &textures[3]);
    EXPECT_EQ(system->getTexHandleManager()->getEntry(mixed)->flags, 0x15u);
    EXPECT_EQ(prim->setDrawStateKey(&textures[0], &textures[1], nullptr, &textures[3]), mixed);
    EXPECT_EQ(prim->getTexHandles().getUsed(), 2u);
    EXPECT_EQ(prim->getTexHandle(), mixed);

    // A second command has its own block: the same key, another handle.
    Contexts other(2);
    cPrim* second = system->getCommand(other[1], 16, nullptr);
    ASSERT_NE(second, prim);
    const u32 again = second->setDrawStateKey(&textures[0], &textures[1], nullptr, &textures[3]);
    EXPECT_NE(again, mixed);
    EXPECT_EQ(again, 65u);

    // The 65th distinct key of the first command opens its next block.
    std::vector<int> many(64);
    for (u32 i = 0; i < 62; ++i) prim->setDrawStateKey(&many[i], nullptr, nullptr, nullptr);
    EXPECT_EQ(prim->setDrawStateKey(&many[62], nullptr, nullptr, nullptr), 129u);
    // Use the table up: new keys get no texture, keys in the block keep theirs.
    cPrimTexHandle::Entry* entries;
    u32 first;
    while (system->takeTextureHandles(&entries, &first, 64) != 0) {
    }
    for (u32 i = 0; i < 63; ++i) prim->setDrawStateKey(&textures[2], &many[i], nullptr, nullptr);
    EXPECT_EQ(prim->setDrawStateKey(&textures[2], &many[63], nullptr, nullptr), 0u);
    EXPECT_EQ(prim->setDrawStateKey(&many[62], nullptr, nullptr, nullptr), 129u);

    // The next frame starts the table over.
    system->beginFrame();
    prim = system->getCommand(contexts[0], 16, nullptr);
    EXPECT_EQ(prim->setDrawStateKey(&many[0], nullptr, nullptr, nullptr), 1u);
}

TEST_F(PrimitiveTest, RecordsCarryTheCommandsTargetAndOwnerBits) {
    auto system = make();
    Contexts contexts(1);
    ASSERT_EQ(system->beginLayer(contexts[0], nullptr, 0, 1), 0u);
    const void* owner = reinterpret_cast<const void*>(uintptr_t{0xABCDE00});
    cPrim* prim = system->getCommand(contexts[0], 22 + 32, owner);
    cPrimRecord record = at(0x1234);
    record.kind = 0xC0000020;
    ASSERT_EQ(prim->push(record), 0u);
    const cPrimPair& pair = prim->getTagList()->getLevelPairs()[0];
    EXPECT_EQ(pair.key, (22u << 27) | (0x1234u << 12) | 0xCDEu);
    EXPECT_EQ(system->getRecord(pair)->kind, 0x20u);  // bits 30-31 cleared
    EXPECT_EQ(system->getScreenCommand(contexts[0], 2, owner)->getTarget(), 22u);
    EXPECT_EQ(system->getScreenCommand(contexts[0], 1, owner)->getTarget(), 16u);
    EXPECT_EQ(system->endLayer(contexts[0], nullptr, 0), 0u);
}

TEST_F(PrimitiveTest, OneContextsLayerIsSortedDrawnAndPopped) {
    auto system = make();
    Contexts contexts(1);
    cDraw* ctx = contexts[0];
    // An empty layer draws nothing and still closes.
    ASSERT_EQ(system->beginLayer(ctx, nullptr, 0, 1), 0u);
    EXPECT_EQ(system->endLayer(ctx, nullptr, 0), 0u);
    EXPECT_TRUE(system->calls.empty());
    EXPECT_EQ(system->endLayer(ctx, nullptr, 0), cPrim::RESULT_EMPTY);

    for (u32 i = 0; i < 6; ++i) ASSERT_EQ(system->beginLayer(ctx, nullptr, 0, 7), 0u);
    EXPECT_EQ(system->beginLayer(ctx, nullptr, 0, 7), cPrim::RESULT_FULL);
    for (u32 i = 0; i < 5; ++i) system->endLayer(ctx, nullptr, 0);
    cPrim* prim = system->getCommand(ctx, 16, nullptr);
    for (u32 d : {3u, 8u, 1u}) prim->push(at(d));
    EXPECT_EQ(system->endLayer(ctx, nullptr, 0), 0u);
    ASSERT_EQ(system->calls.size(), 1u);
    EXPECT_EQ(system->calls[0].context, ctx);
    EXPECT_EQ(system->calls[0].value, 7u);
    std::vector<u32> depths;
    for (u32 k : system->calls[0].keys) depths.push_back(depthOf(k));
    EXPECT_EQ(depths, (std::vector<u32>{8, 3, 1}));
    EXPECT_EQ(prim->getLevelNum(), 0u);
}

// Three job threads: three commands take records, their lists are sorted as
// jobs, merged and split into portions.
class PrimitiveMergeTest : public PrimitiveTest {
protected:
    void fill(RecordingPrimitive* system, Contexts& contexts) {
        ASSERT_EQ(system->beginLayer(contexts[0], contexts.pointers.data(), 3, 1), 0u);
        // Command 1 and 2 hold the same top depth; command 0 the rest.
        const std::vector<std::vector<u32>> depths = {{1, 40, 7, 3}, {50, 2, 9}, {50, 5, 6}};
        for (u32 c = 0; c < 3; ++c) {
            cPrim* prim = system->getCommand(contexts[c], 16, nullptr);
            for (u32 i = 0; i < depths[c].size(); ++i) ASSERT_EQ(prim->push(at(depths[c][i], c)), 0u);
        }
    }
};

TEST_F(PrimitiveMergeTest, TenPairsInThreePortionsAreThreeThreeAndFourInMergedOrder) {
    JobThreads jobs(3);
    auto system = make();
    Contexts contexts(3);
    fill(system.get(), contexts);
    system->mParallelDraw = false;
    EXPECT_EQ(system->endLayer(contexts[0], contexts.pointers.data(), 3), 0u);
    EXPECT_EQ(jobs.batches, (std::vector<u32>{3}));  // one sort job per command with records
    ASSERT_EQ(system->calls.size(), 3u);
    std::vector<u32> depths;
    std::vector<u32> sizes;
    for (u32 j = 0; j < 3; ++j) {
        const auto& call = system->calls[j];
        EXPECT_EQ(call.portion, j);
        EXPECT_EQ(call.context, contexts[0]);
        EXPECT_EQ(call.value, 1u);
        sizes.push_back(static_cast<u32>(call.keys.size()));
        for (u32 k : call.keys) depths.push_back(depthOf(k));
    }
    EXPECT_EQ(sizes, (std::vector<u32>{3, 3, 4}));
    EXPECT_EQ(depths, (std::vector<u32>{50, 50, 40, 9, 7, 6, 5, 3, 2, 1}));
    // Equal keys: the higher-numbered command's record first.
    EXPECT_EQ(system->calls[0].words, (std::vector<u32>{2, 1, 0}));
    for (u32 c = 0; c < 3; ++c) EXPECT_EQ(system->getCommandAt(c)->getLevelNum(), 0u);
    // Every layer was popped: another close fails.
    EXPECT_EQ(system->endLayer(contexts[0], contexts.pointers.data(), 3), 1u);
}

TEST_F(PrimitiveMergeTest, ParallelPortionsMatchSerialOnesAndUseEachThreadsContext) {
    JobThreads jobs(3);
    std::vector<RecordingPrimitive::Call> serial;
    {
        auto system = make();
        Contexts contexts(3);
        fill(system.get(), contexts);
        system->mParallelDraw = false;
        system->endLayer(contexts[0], contexts.pointers.data(), 3);
        serial = system->sortedCalls();
    }
    auto system = make();
    Contexts contexts(3);
    fill(system.get(), contexts);
    jobs.batches.clear();
    EXPECT_EQ(system->endLayer(contexts[0], contexts.pointers.data(), 3), 0u);
    EXPECT_EQ(jobs.batches, (std::vector<u32>{3, 3}));  // the sorts, then the portions
    const auto parallel = system->sortedCalls();
    ASSERT_EQ(parallel.size(), serial.size());
    for (u32 j = 0; j < parallel.size(); ++j) {
        EXPECT_EQ(parallel[j].keys, serial[j].keys) << j;
        EXPECT_EQ(parallel[j].words, serial[j].words) << j;
        EXPECT_EQ(parallel[j].value, serial[j].value);
        const auto& pointers = contexts.pointers;
        EXPECT_NE(std::find(pointers.begin(), pointers.end(), parallel[j].context), pointers.end());
    }
}

TEST_F(PrimitiveTest, CommandsPastTheJobThreadsGetNoRecords) {
    JobThreads jobs(2);
    auto system = make();
    EXPECT_EQ(system->getCommandAt(0)->getTagList()->mTagSize, 60u);
    EXPECT_EQ(system->getCommandAt(1)->getTagList()->mTagSize, 60u);
    EXPECT_EQ(system->getCommandAt(2)->getTagList()->mTagSize, 0u);
    EXPECT_EQ(system->getCommandAt(2)->push(at(1)), cPrim::RESULT_NO_ROOM);
    EXPECT_EQ(system->beginLayer(nullptr, nullptr, 2, 1), 0u);
    for (u32 i = 0; i < 60; ++i) ASSERT_EQ(system->getCommandAt(1)->push(at(i)), 0u);
    EXPECT_EQ(system->getCommandAt(1)->push(at(1)), cPrim::RESULT_NO_ROOM);
}

}  // namespace
