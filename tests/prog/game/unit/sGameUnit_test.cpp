#include "prog/game/unit/sGameUnit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> gLog;

class uCounter : public cUnit {
    KZ_DTI_DECLARE(uCounter)
public:
    void init() override { gLog.push_back("init"); }
    void move() override { gLog.push_back("move"); }
    u64 getDefaultUnitGroup() override { return 1ull << 16; }
};
KZ_DTI_DEFINE(uCounter, cUnit, 0, 0);

class GameUnitTest : public ::testing::Test {
protected:
    void SetUp() override { gLog.clear(); }
    sGameUnit units;
};

TEST_F(GameUnitTest, LinesGroupsAndNames) {
    EXPECT_EQ(units.getLineNum(), 35u);
    EXPECT_EQ(sUnit::getInstance(), &units);
    struct {
        u32 n;
        const char* line;
        const char* group;
    } cases[] = {
        {0, "PreProcess", "SystemFilter"}, {4, "FSM", "SystemEffect"},   {10, "Player", "SystemGroup10"},
        {14, "Skelth", "SystemGroup14"},   {16, "ObjModel", "Default"},  {27, "ScreenSpace", "SoundZone"},
        {30, "KeyItem", "Undefined"},      {34, "Guide", "Undefined"},   {35, "Undefined", "Undefined"},
        {40, "Undefined", "Undefined"},    {64, "Undefined", "Undefined"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(units.getLineName(c.n), c.line) << c.n;
        EXPECT_STREQ(units.getGroupName(c.n), c.group) << c.n;
        EXPECT_STREQ(getMoveLineName(c.n), c.line) << c.n;
        // The game's own table leaves the engine's groups unnamed.
        EXPECT_STREQ(getUnitGroupName(c.n), c.n < 16 ? "" : c.group) << c.n;
    }
    // Only the player's line is serial.
    for (u32 n = 0; n < units.getLineNum(); ++n) {
        EXPECT_EQ(units.getLine(n)->mFlags & sUnit::MoveLine::FLAG_PARALLEL, n == 10 ? 0u : 1u) << n;
    }
    // Lines 25 and 34 exist and move their units.
    auto* guide = new uCounter;
    EXPECT_TRUE(units.addUnit(34, guide, 0));
    units.move();
    EXPECT_EQ(gLog, (std::vector<std::string>{"init", "move"}));
    uCounter outside;
    EXPECT_FALSE(units.addUnit(35, &outside, 0));
}

TEST_F(GameUnitTest, SetupUnitInitialisesAtOnce) {
    auto* u = new uCounter;
    units.getLine(33)->setPause(true);
    units.setupUnit(u);
    EXPECT_EQ(u->getState(), cUnit::STATE_ACTIVE);
    EXPECT_EQ(u->getMoveLine(), cUnit::NO_LINE);
    EXPECT_EQ(u->mUnitGroup, 0u);
    EXPECT_EQ(units.getUnitGroup(16)->mLength, 0u);
    EXPECT_TRUE(u->getFlags() & cUnit::FLAG_MOVE);
    EXPECT_FALSE(units.getLine(33)->isPaused());
    EXPECT_EQ(gLog, (std::vector<std::string>{"init"}));
    // On its real line it moves without a second init.
    ASSERT_TRUE(units.addUnit(17, u, 0));
    units.move();
    EXPECT_EQ(gLog, (std::vector<std::string>{"init", "move"}));

    // A unit already on a line is left as it is.
    auto* onLine = new uCounter;
    units.addUnit(17, onLine, 0);
    units.setupUnit(onLine);
    EXPECT_EQ(onLine->getState(), cUnit::STATE_NEW);
    EXPECT_EQ(onLine->getMoveLine(), 17u);
    units.setupUnit(nullptr);

    // Move off stays off.
    auto* still = new uCounter;
    still->setFlagBits(cUnit::FLAG_MOVE, false);
    units.setupUnit(still);
    EXPECT_EQ(still->getState(), cUnit::STATE_ACTIVE);
    EXPECT_FALSE(still->getFlags() & cUnit::FLAG_MOVE);
    delete still;
}

}  // namespace
