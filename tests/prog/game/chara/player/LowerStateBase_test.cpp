#include "prog/game/chara/player/LowerStateBase.h"

#include <gtest/gtest.h>

#include "engine/core/KzStream.h"
#include "prog/game/chara/cCharaStateManager.h"
#include "prog/game/chara/player/AboutFaceState.h"
#include "tests/prog/game/chara/player/PlayerFixture.h"

// A lower state that records what runs on it and what it was given.
class lowerTestProbe : public LowerStateBase {
    KZ_DTI_DECLARE(lowerTestProbe)
public:
    void start(uCharaBase*, s32 argument, PointerArgs* args) override {
        ++starts;
        lastArgument = argument;
        hadArgs = args != nullptr;
        if (args && args->getDTI() == &AboutFaceState::Args::DTI) about = *static_cast<AboutFaceState::Args*>(args);
    }
    void end(uCharaBase*) override { ++ends; }
    s32 starts = 0, ends = 0, lastArgument = -99;
    bool hadArgs = false;
    AboutFaceState::Args about;
};
KZ_DTI_DEFINE_NAMED(lowerTestProbe, "lowerTestProbe", LowerStateBase, 0, 0, true);

namespace player_test {
namespace {

class LowerBaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        p = makeChara<uPlayer>(0x80011000u);
        p->setThinkMode(uCharaBase::THINK_AI);
        p->setup();
        KzDTI* table[uNpc::LOWER_STATE_NUM] = {};
        for (KzDTI*& d : table) d = &lowerTestProbe::DTI;
        lower = p->getStateManager();
        ASSERT_TRUE(lower->createStates(table, uNpc::LOWER_STATE_NUM));
        lower->changeState(5);
    }
    void TearDown() override { delete p; }
    lowerTestProbe* probe(s32 i) { return static_cast<lowerTestProbe*>(lower->getState(i)); }
    lowerTestProbe* now() { return static_cast<lowerTestProbe*>(lower->getNowState()); }

    PlayerWorld world;
    uPlayer* p = nullptr;
    cCharaStateManager* lower = nullptr;
};

TEST_F(LowerBaseTest, CommonThinkAppliesBranchOnceAndDropsSameIndex) {
    // A branch to the running index is dropped with its argument; nothing restarts.
    now()->setBranchRequest(5, 7);
    now()->thinkCommon(p);
    EXPECT_EQ(lower->mNowStateID, 5);
    EXPECT_EQ(now()->getBranch(), -1);
    EXPECT_EQ(now()->getRequestArgument(), 0);
    EXPECT_EQ(probe(5)->starts, 1);
    EXPECT_EQ(probe(5)->ends, 0);

    now()->setBranchRequest(17, 3);
    now()->thinkCommon(p);
    EXPECT_EQ(lower->mNowStateID, 17);
    EXPECT_EQ(probe(17)->lastArgument, 3);
    EXPECT_FALSE(probe(17)->hadArgs);
    EXPECT_EQ(now()->getBranch(), -1);
    now()->thinkCommon(p);
    EXPECT_EQ(probe(17)->starts, 1);

    // An ended state returns to the move state.
    now()->setStateEnd();
    now()->thinkCommon(p);
    EXPECT_EQ(lower->mNowStateID, 5);
    EXPECT_EQ(probe(17)->ends, 1);
}

TEST_F(LowerBaseTest, AboutFaceCarriesTheUpperMotionOnlyWhileReloading) {
    now()->setBranchRequest(6, 0);
    now()->thinkCommon(p);
    ASSERT_EQ(lower->mNowStateID, 6);
    EXPECT_TRUE(probe(6)->hadArgs);
    EXPECT_FALSE(probe(6)->about.mIsUpperBusy);
    EXPECT_EQ(probe(6)->about.mUpperMotionID, 0u);
    EXPECT_FLOAT_EQ(probe(6)->about.mUpperMotionSpeed, 0.0f);
}

TEST_F(LowerBaseTest, AiThinkLeavesForMoveOnStickInsideTheWindow) {
    lower->changeState(17);
    now()->thinkAi(p);
    EXPECT_EQ(now()->getBranch(), -1);
    p->mRotateAnalog[0] = 0.5f;
    // Lower status 8 needs the cancel window, which no motion opens.
    p->mLowerStatus = 8;
    now()->thinkAi(p);
    EXPECT_EQ(now()->getBranch(), -1);
    p->mLowerStatus = 0;
    now()->thinkAi(p);
    EXPECT_EQ(now()->getBranch(), 5);
    EXPECT_EQ(now()->getRequestArgument(), 0);
}

TEST_F(LowerBaseTest, PadThinkDoesNothingWhileInputIsBlocked) {
    lower->changeState(17);
    p->mMoveAnalog[1] = 1.0f;
    p->mPlayerFlag |= uNpc::PF_PAD_LOCK;
    now()->thinkPad(p);
    EXPECT_EQ(now()->getBranch(), -1);
    p->mPlayerFlag &= ~uNpc::PF_PAD_LOCK;
    p->mUpperStatus = 2;
    now()->thinkPad(p);
    EXPECT_EQ(now()->getBranch(), -1);
    p->mUpperStatus = 0;
    now()->thinkPad(p);
    EXPECT_EQ(now()->getBranch(), 5);
}

TEST(LowerBaseArgs, StreamFormAndShortRecord) {
    AboutFaceState::Args a;
    a.mIsUpperBusy = true;
    a.mUpperMotionID = 0x523;
    a.mUpperMotionFrame = 12.5f;
    a.mUpperMotionSpeed = -1.0f;
    a.mUpperMotionAttr = 0x101;
    u8 buffer[32] = {};
    KzMemoryStream out(buffer, sizeof buffer, KzMemoryStream::MODE_WRITE);
    a.write(&out);
    ASSERT_EQ(out.tell(), 17u);
    EXPECT_EQ(buffer[0], 1);
    EXPECT_EQ(buffer[1], 0x23);
    EXPECT_EQ(buffer[2], 0x05);
    buffer[0] = 0x7F;  // any non-zero byte reads as true
    AboutFaceState::Args b;
    KzMemoryStream in(buffer, 17, KzMemoryStream::MODE_READ);
    b.read(&in);
    EXPECT_TRUE(b.mIsUpperBusy);
    EXPECT_EQ(b.mUpperMotionID, 0x523u);
    EXPECT_FLOAT_EQ(b.mUpperMotionFrame, 12.5f);
    EXPECT_FLOAT_EQ(b.mUpperMotionSpeed, -1.0f);
    EXPECT_EQ(b.mUpperMotionAttr, 0x101u);

    AboutFaceState::Args c;
    KzMemoryStream shortIn(buffer, 16, KzMemoryStream::MODE_READ);
    c.read(&shortIn);
    EXPECT_FALSE(c.mIsUpperBusy);
    EXPECT_EQ(c.mUpperMotionID, 0u);
}

}  // namespace
}  // namespace player_test
