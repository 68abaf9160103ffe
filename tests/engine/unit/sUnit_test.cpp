#include "engine/unit/sUnit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/KzPropertyList.h"

namespace {

std::vector<std::string> gUnitLog;

// Logs its passes as "<name>:<pass>"; may run a hook in its move.
class uProbe : public cUnit {
    KZ_DTI_DECLARE(uProbe)
public:
    static inline int sAlive = 0;
    uProbe() { ++sAlive; }
    ~uProbe() override { --sAlive; }
    void init() override { gUnitLog.push_back(mLabel + ":init"); }
    void move() override {
        gUnitLog.push_back(mLabel + ":move");
        if (mOnMove) mOnMove(this);
    }
    void lateMove() override { gUnitLog.push_back(mLabel + ":late"); }
    void finalMove() override { gUnitLog.push_back(mLabel + ":final"); }
    u64 getDefaultUnitGroup() override { return mDefault; }
    u64 getFixedUnitGroup() override { return mFixed; }
    std::string mLabel = "u";
    void (*mOnMove)(uProbe*) = nullptr;
    u64 mDefault = 0;
    u64 mFixed = 0;
};
KZ_DTI_DEFINE(uProbe, cUnit, 0, 0);

uProbe* probe(const char* label) {
    auto* u = new uProbe;
    u->mLabel = label;
    return u;
}

class UnitTest : public ::testing::Test {
protected:
    void SetUp() override {
        gUnitLog.clear();
        units = new sUnit;
    }
    void TearDown() override {
        delete units;
        EXPECT_EQ(uProbe::sAlive, 0);
    }
    void frame() {
        units->move();
        units->lateMove();
        units->finalMove();
    }
    sUnit* units = nullptr;
};

TEST(UnitBaseTest, FreshUnitKillAndFix) {
    uProbe u;
    EXPECT_TRUE(u.isValid());
    EXPECT_EQ(u.getMoveLine(), cUnit::NO_LINE);
    EXPECT_EQ(u.getFlags() & cUnit::FLAG_BASE_MASK, 0xF4FF9u);
    KzPropertyList list;
    u.createProperty(&list);
    EXPECT_EQ(list.findByName("Move")->getU8(), 0);  // not active before its first pass
    list.findByName("mMoveLine")->setU32(5);
    EXPECT_EQ(u.getMoveLine(), 5u);
    list.findByName("mTransView")->setU32(0x3);
    EXPECT_EQ(list.findByName("mDrawView")->getU32(), 0x3u);
    EXPECT_TRUE(list.findByName("Trans")->mAttr & KzProperty::ATTR_NOSAVE);
    u.setFix(true);
    u.kill();
    EXPECT_EQ(u.getState(), cUnit::STATE_NEW);
    u.setFix(false);
    u.kill();
    u.kill();
    EXPECT_EQ(u.getState(), cUnit::STATE_KILL);
    EXPECT_FALSE(u.isValid());
    u.setState(cUnit::STATE_DYING);
    u.kill();
    EXPECT_EQ(u.getState(), cUnit::STATE_DYING);
}

TEST_F(UnitTest, KilledUnitIsDyingAfterOneMoveAndGoneAfterTwo) {
    uProbe* u = probe("a");
    ASSERT_TRUE(units->addUnit(3, u, 0));
    EXPECT_EQ(u->getMoveLine(), 3u);
    frame();
    EXPECT_EQ(gUnitLog, (std::vector<std::string>{"a:init", "a:move", "a:late", "a:final"}));
    u->kill();
    frame();
    EXPECT_EQ(u->getState(), cUnit::STATE_DYING);
    EXPECT_EQ(uProbe::sAlive, 1);
    units->move();
    EXPECT_EQ(uProbe::sAlive, 0);
    EXPECT_EQ(units->getUnitNum(3), 0u);
}

TEST_F(UnitTest, UnitsAddedDuringThePassCatchUp) {
    uProbe* host = probe("host");
    // Appends one unit to the tail of its own line, which the walk has not
    // passed yet, and one to line 0, which the pass has already left.
    host->mOnMove = [](uProbe* self) {
        if (self->mRno++) return;
        sUnit::getInstance()->addUnit(1, probe("tail"), 0);
        sUnit::getInstance()->addUnit(0, probe("early"), 0);
    };
    units->addUnit(1, host, 0);
    units->addUnit(1, probe("last"), 0);
    units->move();
    EXPECT_EQ(gUnitLog,
              (std::vector<std::string>{"host:init", "host:move", "last:init", "last:move", "tail:init", "tail:move"}));
    gUnitLog.clear();
    units->lateMove();
    EXPECT_EQ(gUnitLog, (std::vector<std::string>{"early:init", "early:move", "early:late", "host:late", "last:late",
                                              "tail:late"}));
}

TEST_F(UnitTest, PausedLineHoldsItsUnitsAndDeltaTimeScales) {
    uProbe* u = probe("p");
    units->addUnit(2, u, 0);
    units->getLine(2)->mDeltaTime = 0.5f;
    units->move();
    EXPECT_FLOAT_EQ(u->mDeltaTime, 0.5f);
    u->kill();
    units->getLine(2)->setPause(true);
    units->move();
    units->move();
    EXPECT_EQ(u->getState(), cUnit::STATE_KILL);
    units->getLine(2)->setPause(false);
    units->move();
    EXPECT_EQ(u->getState(), cUnit::STATE_DYING);
}

TEST_F(UnitTest, Groups) {
    uProbe* u = probe("g");
    u->mDefault = 1ull << 20;
    u->mFixed = 1ull << 4;
    units->addUnit(0, u, 0);
    EXPECT_EQ(u->mUnitGroup, (1ull << 20) | (1ull << 4));
    EXPECT_EQ(units->getUnitGroup(4)->mLength, 1u);
    EXPECT_EQ(units->addUnitGroup(u, 5), 0u);
    EXPECT_EQ(units->addUnitGroup(u, 30), 1u);
    EXPECT_EQ(units->addUnitGroup(u, 30), 1u);
    EXPECT_EQ(units->getUnitGroup(30)->mLength, 1u);
    units->removeUnitGroup(u, 4);  // a system group cannot be left alone
    EXPECT_TRUE(u->isUnitGroup(4));
    units->removeFromUserGroups(u);
    EXPECT_EQ(u->mUnitGroup, 1ull << 4);
    EXPECT_EQ(units->getUnitGroup(20)->mLength, 0u);
    EXPECT_TRUE(units->removeUnit(u));
    EXPECT_EQ(u->mUnitGroup, 0u);
    EXPECT_EQ(units->getUnitGroup(4)->mLength, 0u);
    u->mUnitGroup = 1ull << 17;
    EXPECT_FALSE(units->removeUnit(u));
    EXPECT_EQ(u->mUnitGroup, 1ull << 17);
    delete u;
    EXPECT_STREQ(units->getGroupName(2), "SystemLight");
    EXPECT_STREQ(units->getGroupName(9), "SystemGroup9");
    EXPECT_STREQ(units->getGroupName(40), "Group40");
    EXPECT_STREQ(units->getLineName(64), "Undefined");
}

TEST_F(UnitTest, AddRefusesBadLinesAndUnitsAlreadyLinked) {
    uProbe* a = probe("a");
    uProbe* b = probe("b");
    // Lines at or above the count, the "no line" number among them.
    for (u32 line : {32u, 63u, 64u, cUnit::NO_LINE, 1000u}) {
        EXPECT_FALSE(units->addUnit(line, a, 0)) << line;
        EXPECT_FALSE(units->addUnitFront(line, a, 0)) << line;
    }
    EXPECT_EQ(a->getMoveLine(), cUnit::NO_LINE);
    ASSERT_TRUE(units->addUnit(1, a, 0));
    ASSERT_TRUE(units->addUnit(1, b, 0));
    // Relinking a onto line 2 would leave line 1 pointing through it.
    EXPECT_FALSE(units->addUnit(2, a, 0));
    EXPECT_FALSE(units->addUnitFront(1, a, 0));
    EXPECT_EQ(units->getUnitNum(1), 2u);
    EXPECT_EQ(units->getUnitNum(2), 0u);
    EXPECT_EQ(units->getLine(1)->mpHead, a);
    EXPECT_EQ(a->mpNext, b);
    EXPECT_EQ(b->mpPrev, a);
    ASSERT_TRUE(units->removeUnit(a));
    EXPECT_TRUE(units->addUnitFront(2, a, 0));
    EXPECT_EQ(units->getLine(1)->mpHead, b);
}

TEST_F(UnitTest, CleanupEmptiesTheGroupLists) {
    uProbe* u = probe("c");
    units->addUnit(0, u, 1ull << 20);
    units->addUnitGroup(u, 30);
    units->cleanup();
    EXPECT_EQ(uProbe::sAlive, 0);
    for (u32 g = 0; g < sUnit::GROUP_MAX; ++g) EXPECT_EQ(units->getUnitGroup(g)->mLength, 0u) << g;
    // The system stays usable after it.
    EXPECT_TRUE(units->addUnit(0, probe("d"), 1ull << 20));
    EXPECT_EQ(units->getUnitGroup(20)->mLength, 1u);
}

}  // namespace
