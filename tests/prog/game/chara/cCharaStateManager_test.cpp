#include "prog/game/chara/cCharaStateManager.h"

#include <gtest/gtest.h>

#include "prog/game/chara/uCallThink.h"
#include "tests/prog/game/chara/CharaFixture.h"
#include "tests/support/Stops.h"

namespace chara_test {
namespace {

// A character with a table of three logged states: a (no 1, priority 0),
// b (no 2, priority 100), c (no 3, priority 0).
class StateMachineTest : public ::testing::Test {
protected:
    void SetUp() override {
        gCharaLog.clear();
        KzDTI* table[3] = {&tLogState::DTI, &tLogState::DTI, &tLogState::DTI};
        ASSERT_TRUE(m->createStates(table, 3));
        // The table's states are made by their factory; name them here.
        name(0, "a", 1, 0);
        name(1, "b", 2, 100);
        name(2, "c", 3, 0);
        chara.mNetOriginalHostPlayerSerialID = 0;
    }
    void name(s32 i, const char* n, s32 no, s32 priority) {
        auto* s = static_cast<tLogState*>(m->getState(i));
        *s = tLogState(n, no, priority);
    }
    tLogState* state(s32 i) { return static_cast<tLogState*>(m->getState(i)); }

    CharaWorld world;
    tEnemy chara;
    cCharaStateManager* m = chara.getStateManager();
};

TEST_F(StateMachineTest, DeferredRequestsArbitrateByPriority) {
    struct {
        s32 first, second;
        bool secondAnswer;
        const char* applied;
    } cases[] = {
        {0, 1, true, "b.start(2)"},   // 0 then 100: the second wins
        {1, 0, false, "b.start(1)"},  // 100 then 0: the second is refused, the first applies
        {0, 2, true, "c.start(2)"},   // equal: the later one wins
    };
    for (const auto& c : cases) {
        gCharaLog.clear();
        EXPECT_TRUE(m->requestState(c.first, 1));
        EXPECT_EQ(m->requestState(c.second, 2), c.secondAnswer);
        EXPECT_TRUE(m->apply());
        ASSERT_FALSE(gCharaLog.empty());
        EXPECT_EQ(gCharaLog.back(), c.applied);
        EXPECT_FALSE(m->hasRequest());
        EXPECT_FALSE(m->apply());
    }
}

TEST_F(StateMachineTest, ImmediateChangesEndBeforeStartAndResetTheScratchWords) {
    EXPECT_TRUE(m->changeState(0, 7));
    state(0)->setProcess(3);
    state(0)->setBranch(4);
    state(0)->setStateEnd();
    EXPECT_TRUE(m->changeState(1));
    EXPECT_EQ(gCharaLog, (std::vector<std::string>{"a.start(7)", "a.end", "b.start(0)"}));
    EXPECT_EQ(m->mNowStateID, 1);
    EXPECT_EQ(m->mBeforeStateID, 0);
    EXPECT_EQ(m->getHolder().mBeforeProcess, 3);
    EXPECT_EQ(m->getHolder().mBeforeBranch, 4);
    EXPECT_EQ(state(1)->getProcess(), 0);
    EXPECT_EQ(state(1)->getBranch(), -1);
    EXPECT_FALSE(state(1)->isStateEnd());
    EXPECT_EQ(m->getNowStateNo(), 2);
    EXPECT_EQ(m->getStateNoOfIndex(2), 3);
    EXPECT_EQ(m->getStateNoOfIndex(3), 0);  // the table size
    EXPECT_EQ(m->getStateNoOfIndex(-1), 0);
    // An index outside the table stops.
    EXPECT_NE(testsupport::stopMessage([&] { m->changeState(3); }).find("index < static_cast"), std::string::npos);
}

TEST_F(StateMachineTest, ThinkStepsByModeAndTheNetworkCommonStep) {
    m->changeState(0);
    gCharaLog.clear();
    // A pad think that changes state: the new state gets the common step.
    state(0)->mChangeInThink = 2;
    m->think(1);
    EXPECT_EQ(gCharaLog, (std::vector<std::string>{"a.pad", "a.end", "c.start(0)", "c.common"}));
    // Mode 3: thinkNet may change, the common step may not.
    gCharaLog.clear();
    state(2)->mChangeInThink = 1;
    state(1)->mCommonAnswer = -2;
    m->think(3);
    EXPECT_EQ(gCharaLog, (std::vector<std::string>{"c.net", "c.end", "b.start(0)", "b.common"}));
    EXPECT_EQ(state(1)->mCommonAnswer, 0);
    EXPECT_EQ(m->mNowStateID, 1);
    // Outside the network think the same calls work again.
    EXPECT_TRUE(m->changeState(0));
    // A frozen or hidden owner gets no think step and no move.
    gCharaLog.clear();
    chara.flag |= uCharaBase::FLAG_HIDDEN;
    m->think(1);
    m->update();
    EXPECT_TRUE(gCharaLog.empty());
}

TEST_F(StateMachineTest, RequestsByClassMakeTheirStateOnce) {
    EXPECT_TRUE(m->requestStateByDTI(&tLowState::DTI, 5));
    cCharaStateBase* made = m->getStateByClassId(tLowState::DTI.getID());
    // While it is pending the entry names the class with bit 31.
    s32 id = 0;
    m->storeStateEntry(nullptr, 0, nullptr, &id);
    EXPECT_EQ(static_cast<u32>(id), tLowState::DTI.getID() | 0x80000000u);
    m->update();
    EXPECT_EQ(gCharaLog, (std::vector<std::string>{"low.start(5)", "low.move"}));
    EXPECT_EQ(m->getNowState(), made);
    EXPECT_EQ(m->mNowStateID, -1);
    EXPECT_EQ(m->getNowStateClassID(), tLowState::DTI.getID());
    EXPECT_TRUE(m->requestStateByDTI(&tLowState::DTI));
    m->apply();
    EXPECT_EQ(m->getNowState(), made);
    // The arrangement's entry forms.
    EXPECT_FALSE(m->changeStateByEntry(-1));
    EXPECT_TRUE(m->changeStateByEntry(static_cast<s32>(0x80000000u | tHighState::DTI.getID())));
    EXPECT_EQ(m->getNowStateNo(), 2);
    EXPECT_EQ(m->mNowStateID, -1);
    EXPECT_TRUE(m->changeStateByEntry(2));
    EXPECT_EQ(m->mNowStateID, 2);
    // A class state outranks a table state by priority like any other.
    EXPECT_TRUE(m->requestStateByDTI(&tHighState::DTI));
    EXPECT_FALSE(m->requestState(0));
    // A class id that names no state stops.
    EXPECT_NE(testsupport::stopMessage([&] { m->getStateByClassId(tArgs::DTI.getID()); }).find("cCharaStateBase::DTI"),
              std::string::npos);
}

TEST_F(StateMachineTest, PendingPointerArgumentsAreCopiedWithinTheStreamBound) {
    tArgs args;
    args.mValue = 42;
    EXPECT_TRUE(m->requestState(0, 1, &args));
    args.mValue = 43;  // the request keeps its own copy
    ASSERT_NE(m->getRequestArgs(), nullptr);
    EXPECT_NE(m->getRequestArgs(), &args);
    m->apply();
    EXPECT_EQ(gCharaLog.back(), "a.start(1,42)");
    EXPECT_EQ(m->getRequestArgs(), nullptr);

    // Exactly the stream's room is copied whole; one byte more is refused and
    // the pending request stays as it was.
    tArgs fits;
    fits.mSize = cCharaStateManager::ARGS_COPY_SIZE;
    fits.mValue = 7;
    EXPECT_TRUE(m->requestState(2, 3, &fits));
    EXPECT_EQ(static_cast<const tArgs*>(m->getRequestArgs())->mReadSize, cCharaStateManager::ARGS_COPY_SIZE);
    tArgs big;
    big.mSize = cCharaStateManager::ARGS_COPY_SIZE + 1;
    EXPECT_FALSE(m->requestState(1, 9, &big));
    EXPECT_EQ(m->getRequestTarget(), 2);
    EXPECT_EQ(m->getRequestArgument(), 3);
    EXPECT_EQ(static_cast<const tArgs*>(m->getRequestArgs())->mValue, 7u);
}

TEST_F(StateMachineTest, ARequestMadeByTheAppliedStatesStartStaysPending) {
    state(0)->mRequestInStart = 2;
    tArgs args;
    args.mValue = 5;
    EXPECT_TRUE(m->requestState(0, 1, &args));
    EXPECT_TRUE(m->apply());
    // The start passed its own copy on; the new request keeps a copy of that.
    EXPECT_EQ(gCharaLog, (std::vector<std::string>{"a.start(1,5)"}));
    ASSERT_TRUE(m->hasRequest());
    EXPECT_EQ(m->getRequestTarget(), 2);
    ASSERT_NE(m->getRequestArgs(), nullptr);
    EXPECT_EQ(static_cast<const tArgs*>(m->getRequestArgs())->mValue, 5u);
    state(0)->mRequestInStart = -1;
    EXPECT_TRUE(m->apply());
    EXPECT_EQ(gCharaLog.back(), "c.start(0,5)");
}

TEST_F(StateMachineTest, KillStopsTheMachineButNotItsBookkeeping) {
    chara.setup();
    uCallThink* think = m->getThinkUnit();
    ASSERT_NE(think, nullptr);
    EXPECT_EQ(think->getMoveLine(), uCallThink::MOVE_LINE);
    m->changeState(0);
    gCharaLog.clear();
    m->kill();
    EXPECT_EQ(gCharaLog, (std::vector<std::string>{"a.end"}));
    EXPECT_EQ(think->getState(), cUnit::STATE_KILL);
    EXPECT_EQ(m->getThinkUnit(), nullptr);
    gCharaLog.clear();
    EXPECT_TRUE(m->changeState(1));
    EXPECT_EQ(m->mNowStateID, 1);
    EXPECT_EQ(m->getNowState(), nullptr);
    EXPECT_TRUE(gCharaLog.empty());
}

TEST_F(StateMachineTest, EveryChangeHandsANonPlayerToTheMachineThatOwnsIt) {
    chara.setThinkMode(uCharaBase::THINK_PAD);
    m->changeState(0);
    EXPECT_EQ(chara.getThinkMode(), uCharaBase::THINK_AI);  // owned here (member 0)
    chara.mNetOriginalHostPlayerSerialID = 1;
    m->changeState(1);
    EXPECT_EQ(chara.getThinkMode(), uCharaBase::THINK_NET);
    tPlayer player;
    player.setThinkMode(uCharaBase::THINK_PAD);
    KzDTI* one[1] = {&tLogState::DTI};
    player.getStateManager()->createStates(one, 1);
    player.getStateManager()->changeState(0);
    EXPECT_EQ(player.getThinkMode(), uCharaBase::THINK_PAD);
}

TEST_F(StateMachineTest, ForbiddenChangesKeepTheStateAndAFailedTableKeepsTheOldOne) {
    m->changeState(0);
    m->setForbidSetState(true);
    gCharaLog.clear();
    EXPECT_TRUE(m->changeState(1));
    EXPECT_EQ(m->mNowStateID, 1);
    EXPECT_EQ(state(0), m->getNowState());
    EXPECT_TRUE(gCharaLog.empty());
    // A state that cannot be made fails the whole table; the old one stays.
    KzDTI* bad[2] = {&tLogState::DTI, &tNoFactoryState::DTI};
    EXPECT_FALSE(m->createStates(bad, 2));
    EXPECT_EQ(m->getStateNum(), 3);
    // A descriptor of no state class leaves its entry empty.
    KzDTI* mixed[2] = {&tArgs::DTI, &tLogState::DTI};
    EXPECT_TRUE(m->createStates(mixed, 2));
    EXPECT_EQ(m->getStateNum(), 2);
    EXPECT_EQ(m->getState(0), nullptr);
    EXPECT_EQ(m->getStateNoOfIndex(0), 0);
}

}  // namespace
}  // namespace chara_test
