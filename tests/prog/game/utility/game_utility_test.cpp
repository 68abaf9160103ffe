#include <gtest/gtest.h>

#include "prog/game/utility/ScopedMemoryPtrDetail.h"
#include "prog/game/utility/cGameSystem.h"
#include "prog/game/utility/cGameSystemDouble.h"
#include "tests/support/Stops.h"

using namespace testsupport;

namespace {

class sOneSlot : public cGameSystem<sOneSlot> {};
class sTwoSlots : public cGameSystem<sTwoSlots, 2> {
public:
    explicit sTwoSlots(u32 index) : cGameSystem<sTwoSlots, 2>(index) {}
};

}  // namespace

TEST(cGameSystem, RegistersInItsSlotAndClearsItOnDestruction) {
    EXPECT_EQ(cGameSystem<sOneSlot>::peekInstance(), nullptr);
    {
        sOneSlot system;
        EXPECT_EQ(cGameSystem<sOneSlot>::getInstance(), &system);
        EXPECT_EQ(system.getSystemIndex(), 0u);
    }
    EXPECT_EQ(cGameSystem<sOneSlot>::peekInstance(), nullptr);

    sTwoSlots campaign(0), coop(1);
    EXPECT_EQ((cGameSystem<sTwoSlots, 2>::getInstance(0)), &campaign);
    EXPECT_EQ((cGameSystem<sTwoSlots, 2>::getInstance(1)), &coop);
}

TEST(cGameSystem, MisuseStopsWithTheCheckThatCaughtIt) {
    const char* file = "prog/game/utility/cGameSystem";
    {
        sOneSlot first;
        EXPECT_TRUE(stoppedWith(stopMessage([] { sOneSlot second; }), file, 46, "false"));
        EXPECT_EQ(cGameSystem<sOneSlot>::getInstance(), &first);
    }
    EXPECT_TRUE(stoppedWith(stopMessage([] { cGameSystem<sOneSlot>::getInstance(); }), file, 62, "false"));
    EXPECT_TRUE(
        stoppedWith(stopMessage([] { cGameSystem<sOneSlot>::getInstance(1); }), file, 71, "index < InstanceCount_"));
}

TEST(cGameSystemDouble, HoldsItsEntriesAndChecksTheIndex) {
    sTwoSlots a(0);
    cGameSystemDouble<sTwoSlots> table;
    EXPECT_EQ(table.get(1), nullptr);
    table.set(1, &a);
    EXPECT_EQ(table[1], &a);
    const char* file = "prog/game/utility/cGameSystemDouble";
    EXPECT_TRUE(stoppedWith(stopMessage([&] { table.set(2, &a); }), file, 95, "index < N"));
    EXPECT_TRUE(stoppedWith(stopMessage([&] { table.get(2); }), file, 120, "index < N"));
    EXPECT_TRUE(stoppedWith(stopMessage([&] { (void)table[5]; }), file, 133, "index < N"));
}

TEST(ScopedMemoryPtrDetail, OwnsCheckedElementsAndReturnsThemToTheirHeap) {
    KzAllocator* global = getAllocator(KzMemoryAllocator::GLOBAL);
    const u32 before = global->getUsedSize();
    {
        ScopedMemoryPtrDetail<u32> words;
        ASSERT_TRUE(words.allocate(10));
        EXPECT_EQ(words.size(), 10u);
        EXPECT_EQ(words[9], 0u);
        words[3] = 7;
        EXPECT_EQ(words.get()[3], 7u);
        EXPECT_TRUE(stoppedWith(stopMessage([&] { words[10] = 1; }), "prog/game/utility/ScopedMemoryPtrDetail", 62,
                                "index<size_"));
        EXPECT_FALSE(words.allocate(SIZE_MAX / 2));
        EXPECT_EQ(words.size(), 0u);
    }
    EXPECT_EQ(global->getUsedSize(), before);
}
