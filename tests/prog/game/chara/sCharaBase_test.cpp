#include "prog/game/chara/sCharaBase.h"

#include <gtest/gtest.h>

#include "prog/game/chara/uCallThink.h"
#include "tests/prog/game/chara/CharaFixture.h"

namespace chara_test {
namespace {

TEST(CharaSystemTest, FindsCharactersBySerialWhileTheyLive) {
    CharaWorld world;
    EXPECT_EQ(world.mCharas.getCharaFromSerialID(uCharaBase::NO_SERIAL), nullptr);
    {
        tEnemy a, b;
        a.mSerialID = 4;
        b.mSerialID = 4;
        EXPECT_EQ(world.mCharas.getCharaNum(), 2u);
        EXPECT_EQ(world.mCharas.getCharaFromSerialID(4), &a);  // the first listed
        EXPECT_EQ(world.mCharas.getCharaFromSerialID(5), nullptr);
        a.mSerialID = uCharaBase::NO_SERIAL;
        EXPECT_EQ(world.mCharas.getCharaFromSerialID(uCharaBase::NO_SERIAL), nullptr);
    }
    EXPECT_EQ(world.mCharas.getCharaNum(), 0u);
}

TEST(CharaSystemTest, TheSendQueueEmptiesWhenNothingCanBeSent) {
    CharaWorld world;
    tEnemy a, b, c, d, e;
    tEnemy* all[5] = {&a, &b, &c, &d, &e};
    for (tEnemy* x : all) {
        x->mSerialID = 0;
        x->flag |= uCharaBase::FLAG_NET_SYNC;
        x->setup();
        x->setThinkMode(uCharaBase::THINK_PAD);
        // Queued twice, queued once.
        x->sendPositionSync();
        x->sendPositionSync();
    }
    EXPECT_EQ(world.mCharas.getQueuedNum(), 5u);
    // Without a session every send fails: the queue is emptied in one pass
    // and the timer stays at 0.
    world.mCharas.move();
    EXPECT_EQ(world.mCharas.getQueuedNum(), 0u);
    EXPECT_FLOAT_EQ(world.mCharas.getSendTimer(), 0.0f);
    // A character that is destroyed while queued leaves the queue.
    {
        tEnemy gone;
        gone.mSerialID = 1;
        gone.flag |= uCharaBase::FLAG_NET_SYNC;
        gone.setup();
        gone.setThinkMode(uCharaBase::THINK_PAD);
        gone.sendPositionSync();
        EXPECT_EQ(world.mCharas.getQueuedNum(), 1u);
    }
    EXPECT_EQ(world.mCharas.getQueuedNum(), 0u);
    // Only a pad-driven character (or an enemy on the host) asks.
    a.setThinkMode(uCharaBase::THINK_AI);
    a.sendPositionSync();
    EXPECT_EQ(world.mCharas.getQueuedNum(), 0u);
}

TEST(CharaSystemTest, AThinkUnitEndsWithItsCharacter) {
    CharaWorld world;
    auto* chara = new tEnemy;
    chara->mNetOriginalHostPlayerSerialID = 0;  // owned here: the AI drives it
    KzDTI* one[1] = {&tLogState::DTI};
    chara->getStateManager()->createStates(one, 1);
    chara->getStateManager()->changeState(0);
    chara->setup();
    uCallThink* think = chara->getThinkUnit();
    ASSERT_NE(think, nullptr);
    // A new owner gets no think step; an active one with Move does.
    gCharaLog.clear();
    chara->setState(cUnit::STATE_NEW);
    think->move();
    EXPECT_TRUE(gCharaLog.empty());
    chara->setState(cUnit::STATE_ACTIVE);
    chara->setFlagBits(cUnit::FLAG_MOVE, true);
    think->move();
    EXPECT_EQ(gCharaLog, (std::vector<std::string>{"s.common"}));
    // Hidden: no think step, but the unit lives on.
    gCharaLog.clear();
    chara->flag |= uCharaBase::FLAG_HIDDEN;
    think->move();
    EXPECT_TRUE(gCharaLog.empty());
    EXPECT_EQ(think->getState(), cUnit::STATE_NEW);
    // A dying owner: the think unit asks for its own end.
    chara->setState(cUnit::STATE_DYING);
    think->move();
    EXPECT_EQ(think->getState(), cUnit::STATE_KILL);
    // A deleted owner lets its think unit go, never to reach it again.
    think->setState(cUnit::STATE_NEW);
    delete chara;
    EXPECT_EQ(think->mpStateManager, nullptr);
    EXPECT_EQ(think->getState(), cUnit::STATE_KILL);
    think->move();
}

}  // namespace
}  // namespace chara_test

namespace chara_test {
namespace {

// A state of a given number for the send gate.
class tNumberedState : public cCharaStateBase {
    KZ_DTI_DECLARE(tNumberedState)
public:
    tNumberedState() : cCharaStateBase(4, 0) {}
    void setNo(s32 no) { mStateNo = no; }
};
KZ_DTI_DEFINE(tNumberedState, cCharaStateBase, 0, 0);

TEST(CharaSystemTest, AnInterpolatedCharacterAsksToSendOnlyInMovingStates) {
    CharaWorld world;
    tEnemy chara;
    chara.mSerialID = 2;
    chara.mNetOriginalHostPlayerSerialID = 0;
    chara.flag |= uCharaBase::FLAG_NET_SYNC;
    KzDTI* one[1] = {&tNumberedState::DTI};
    chara.getStateManager()->createStates(one, 1);
    chara.setup();
    chara.enableMove();
    chara.getStateManager()->changeState(0);
    chara.setThinkMode(uCharaBase::THINK_PAD);
    ASSERT_NE(chara.getNetInterpMove(), nullptr);
    // One second between messages, a 30th of a second a frame: the phase
    // wraps within 31 frames.
    for (u32 i = 0; i < 31; ++i) chara.finalMove();
    EXPECT_EQ(world.mCharas.getQueuedNum(), 0u);  // state number 4
    static_cast<tNumberedState*>(chara.getStateManager()->getState(0))->setNo(1);
    for (u32 i = 0; i < 31; ++i) chara.finalMove();
    EXPECT_EQ(world.mCharas.getQueuedNum(), 1u);
}

}  // namespace
}  // namespace chara_test
