#include "prog/game/chara/player/ActionTechStates.h"

#include <gtest/gtest.h>

#include <limits>

#include "engine/core/KzStream.h"
#include "prog/game/campaign/sCampaignManager.h"
#include "prog/game/chara/player/PlayerControlHelpers.h"
#include "tests/prog/game/chara/player/LowerStateFixture.h"

namespace player_test {
namespace {

class ActionTechTest : public LowerStateFixture {
protected:
    void SetUp() override {
        makePlayer(0x80011000u, uCharaBase::THINK_PAD);
        p->mSerialID = sPlayer::getSelfSerialId();
    }
};

TEST_F(ActionTechTest, SetUpMakesDodgesTechniquesAndPickUps) {
    const struct {
        s32 index;
        const char* name;
        s32 stateNo;
    } kStates[] = {{17, "EludeLeftState", 4},  {18, "EludeRightState", 4},        {19, "EludeTurnState", 4},
                   {20, "ChargeActionTechState", 5}, {21, "OstelChargeActionTechState", 5},
                   {22, "BlowActionTechState", 5},   {62, "PickUpState", 14},
                   {63, "PickUpStateWaterSurface", 14}, {64, "PickUpStateUnderWater", 14}};
    for (const auto& s : kStates) {
        cCharaStateBase* state = lower->getState(s.index);
        ASSERT_NE(state, nullptr) << s.name;
        EXPECT_STREQ(state->getDTI()->getName(), s.name);
        EXPECT_EQ(state->getStateNo(), s.stateNo) << s.name;
    }
}

TEST_F(ActionTechTest, DodgeCountsAndKeepsALongerInvincibility) {
    sCampaignManager campaign;
    const u8 avoids = campaign.getAvoidCount();
    lower->changeState(18);
    EXPECT_EQ(layerMotion(0), 102u);
    EXPECT_EQ(p->mLowerStatus, 8);
    EXPECT_EQ(p->mInvincibleCount, 1);
    EXPECT_EQ(campaign.getAvoidCount(), avoids + 1);
    // A running invincibility longer than the dodge's is not shortened.
    p->setInvincibleTime(2.0f, false);
    endMotion();
    now()->move(p);
    now()->thinkCommon(p);
    EXPECT_EQ(lower->mNowStateID, 5);
    EXPECT_EQ(p->mInvincibleCount, 0);
    EXPECT_FLOAT_EQ(p->mInvincibleTimer.getRemaining(), 2.0f);
    // An AI-driven dodge is not counted; a short timer is raised to 0.5 s.
    p->setThinkMode(uCharaBase::THINK_AI);
    p->setInvincibleTime(0.1f, false);
    lower->changeState(17);
    lower->changeState(5);
    EXPECT_EQ(campaign.getAvoidCount(), avoids + 1);
    EXPECT_FLOAT_EQ(p->mInvincibleTimer.getRemaining(), EludeStateBase::sInvincibleTimeAfterElude);
}

TEST_F(ActionTechTest, PickUpThePackCannotHoldEndsAtOnce) {
    ActionCommandParam param(12345u, KzVector3(0, 0, 0, 0));
    p->setMotion(0, 0x401, 0.0f, 0.0f, 1.0f, 0);
    lower->changeState(62, 80, &param);
    auto* pick = static_cast<PickUpState*>(now());
    EXPECT_FALSE(pick->canPickUp());
    EXPECT_TRUE(pick->isStateEnd());
    EXPECT_EQ(layerMotion(0), 0x401u);  // no motion
    EXPECT_EQ(p->mInvincibleCount, 0);
    EXPECT_EQ(p->mLowerStatus, 0);
    pick->thinkCommon(p);
    EXPECT_EQ(lower->mNowStateID, 5);
    EXPECT_TRUE(pick->isTaken());  // the end step still hands the item over

    // A remote copy's pick-up (not this machine's) plays by the item height.
    p->mSerialID = sPlayer::getSelfSerialId() + 1;
    lower->changeState(62, 80, &param);
    EXPECT_EQ(layerMotion(0), 71u);
    EXPECT_EQ(p->mInvincibleCount, 1);
    lower->changeState(62, 10, &param);
    EXPECT_EQ(layerMotion(0), 75u);
    lower->changeState(5);
    EXPECT_EQ(p->mInvincibleCount, 0);
}

TEST_F(ActionTechTest, AFailedChargeStillGoesToAnUnchargedBlow) {
    lower->changeState(20, 0, nullptr);  // no target: plays in place
    EXPECT_EQ(layerMotion(0), 258u);
    EXPECT_EQ(p->mChargeTarget, -1);
    EXPECT_TRUE(p->mPlayerFlag & 0x4000000u);
    cACChargeActionTech* charge = p->getChargeActionTech();
    charge->mFlag |= cACChargeActionTech::FLAG_FAILED;
    now()->thinkPad(p);
    now()->thinkCommon(p);
    ASSERT_EQ(lower->mNowStateID, 22);
    auto* blow = static_cast<BlowActionTechState*>(now());
    EXPECT_FALSE(blow->isCharged());
    EXPECT_FALSE(blow->isTracking());
    EXPECT_EQ(layerMotion(0), 258u);
    EXPECT_FALSE(p->mPlayerFlag & 0x4000000u);
    EXPECT_TRUE(p->mPlayerFlag & 0x1000000u);
    endMotion();
    blow->move(p);
    blow->thinkCommon(p);
    EXPECT_EQ(lower->mNowStateID, 5);
    EXPECT_FALSE(p->mPlayerFlag & 0x1000000u);
    EXPECT_EQ(p->mInvincibleCount, 0);
}

TEST_F(ActionTechTest, ChargeWindowFromTheMotionsEvents) {
    lmttest::File f;
    f.motions.resize(3);
    lmttest::Motion m;
    m.frames = 40;
    m.sequences = true;
    m.sequence[0] = {{0x1, 10}, {0x200000, 5}, {0x200000, 7}};
    f.motions[2] = m;
    f.motions[1] = lmttest::Motion();
    skeltest::LoadedList charge(f);
    ASSERT_TRUE(charge.loaded);
    p->setMotionList(charge.get(), 1);
    f32 start = -1.0f, end = -1.0f;
    ChargeActionTechStateBase::findChargeWindow(p, 258, &start, &end);
    EXPECT_FLOAT_EQ(start, 10.0f);
    EXPECT_FLOAT_EQ(end, 15.0f);
    // A motion without the event has no window.
    ChargeActionTechStateBase::findChargeWindow(p, 257, &start, &end);
    EXPECT_FLOAT_EQ(start, 0.0f);
    EXPECT_FLOAT_EQ(end, 0.0f);
    p->setMotionList(list.get(), 1);
}

TEST(ActionTechRecords, StreamsAndBadRecords) {
    u8 buffer[32] = {};
    BlowActionTechState::Args a;
    a.isCharged = true;
    a.motionFrame = 12.9f;
    a.targetSerialID = 7;
    KzMemoryStream out(buffer, sizeof buffer, KzMemoryStream::MODE_WRITE);
    a.write(&out);
    ASSERT_EQ(out.tell(), BlowActionTechState::Args::STREAM_SIZE);
    BlowActionTechState::Args b;
    KzMemoryStream in(buffer, BlowActionTechState::Args::STREAM_SIZE, KzMemoryStream::MODE_READ);
    b.read(&in);
    EXPECT_TRUE(b.isCharged);
    EXPECT_FLOAT_EQ(b.motionFrame, 12.0f);  // whole frames
    EXPECT_EQ(b.targetSerialID, 7u);
    BlowActionTechState::Args c;
    KzMemoryStream shortIn(buffer, 8, KzMemoryStream::MODE_READ);
    c.read(&shortIn);
    EXPECT_FALSE(c.isCharged);

    ActionCommandParam p(3u, KzVector3(1, 2, 3, 0));
    KzMemoryStream pout(buffer, sizeof buffer, KzMemoryStream::MODE_WRITE);
    p.write(&pout);
    ActionCommandParam q;
    KzMemoryStream pin(buffer, ActionCommandParam::STREAM_SIZE, KzMemoryStream::MODE_READ);
    ASSERT_TRUE(q.readChecked(&pin));
    EXPECT_EQ(q.mTargetSerialID, 3u);
    EXPECT_FLOAT_EQ(q.mTargetPosition.y, 2.0f);
    ActionCommandParam bad(4u, KzVector3(std::numeric_limits<f32>::infinity(), 0, 0, 0));
    KzMemoryStream bout(buffer, sizeof buffer, KzMemoryStream::MODE_WRITE);
    bad.write(&bout);
    KzMemoryStream bin(buffer, ActionCommandParam::STREAM_SIZE, KzMemoryStream::MODE_READ);
    EXPECT_FALSE(q.readChecked(&bin));
    EXPECT_EQ(q.mTargetSerialID, 3u);
}

}  // namespace
}  // namespace player_test
