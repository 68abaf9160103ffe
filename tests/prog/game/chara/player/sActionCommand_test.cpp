#include "prog/game/chara/player/sActionCommand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/unit/uCoord.h"
#include "prog/game/game_systems/sGameFlags.h"
#include "prog/game/chara/player/uActionCommandTester.h"
#include "tests/prog/game/chara/player/ActionCommandFixture.h"
#include "tests/prog/game/chara/player/PlayerFixture.h"

namespace ac_test {
namespace {

using C = cActionCommand;

struct AcSysCounter {
    int success = 0;
    int failure = 0;
    s32 iconState = 1;
    s32 onSuccess(cActionCommand*) { return ++success; }
    s32 onFailure(cActionCommand*) { return ++failure; }
    s32 answerIconState(cActionCommand*) { return iconState; }
};

class ActionCommandSystemTest : public ::testing::Test {
protected:
    void trigger(cActionCommand& c, u32 button, s32 priority, AcSysCounter* counter = nullptr) {
        c.setTriggerButton(static_cast<s32>(button), 0);
        c.setPriorityLimit(priority, 0.0f);
        c.mActionType = 1;
        if (counter) {
            c.setCallback(C::CB_ON_SUCCESS, counter, &AcSysCounter::onSuccess);
            c.setCallback(C::CB_ON_FAILURE, counter, &AcSysCounter::onFailure);
        }
    }
    AcTestWorld world;
};

TEST_F(ActionCommandSystemTest, AHigherActiveRankHoldsLowerRanksUnjudged) {
    cActionCommand top, low;
    trigger(top, 0x1, 0x203);
    low.setTriggerButton(0x2, 0);
    low.setPriorityLimit(0x201, 2.0f);
    world.mSystem.addCommand(&low);
    world.mSystem.addCommand(&top);
    for (int i = 0; i < 80; ++i) world.frame(0x2);
    EXPECT_EQ(low.mStatusType, C::STATUS_IDLE);
    EXPECT_FLOAT_EQ(low.mLeftSec, 2.0f);  // its limit never ran
    EXPECT_EQ(world.mSystem.mTopPriority, 0x203);
    EXPECT_TRUE(world.mSystem.mMoved);

    // Once the top command goes inactive, the lower one is judged.
    top.setCallback(C::CB_IS_ACTIVE, [](void*, cActionCommand*) -> s32 { return 0; }, nullptr);
    world.frame(0x2);
    EXPECT_EQ(low.mStatusType, C::STATUS_SUCCESS);
}

TEST_F(ActionCommandSystemTest, EqualRanksGoBySquarenessAndTheWalkStopsAtTheFirstReport) {
    AcSysCounter near, far;
    cActionCommand a, b;
    trigger(a, 0x1, 0x202, &far);
    trigger(b, 0x1, 0x202, &near);
    a.mValue = 2.0f;  // weighs more: judged later
    world.mSystem.addCommand(&a);
    world.mSystem.addCommand(&b);
    world.frame(0x1);
    EXPECT_EQ(b.mStatusType, C::STATUS_SUCCESS);
    EXPECT_EQ(a.mStatusType, C::STATUS_IDLE);
    EXPECT_EQ(near.success, 1);
    EXPECT_EQ(far.success, 0);
    EXPECT_TRUE(world.mSystem.isReported(&b));

    // The reporter stays in front while its icon shows; no second report.
    b.mValue = 10.0f;
    world.frame(0);
    EXPECT_EQ(world.mSystem.getShownCommand(), &b);
    EXPECT_EQ(near.success, 1);

    // A transparent reporter lets the walk go on in the same frame.
    world.mSystem.removeCommand(&b);
    cActionCommand c;
    trigger(c, 0x4, 0x202, &near);
    c.mFlag |= C::FLAG_TRANSPARENT;
    a.setTriggerButton(0x4, 0);
    world.mSystem.addCommand(&c);
    world.frame(0);
    world.frame(0x4);
    EXPECT_EQ(c.mStatusType, C::STATUS_SUCCESS);
    EXPECT_EQ(a.mStatusType, C::STATUS_SUCCESS);
    EXPECT_EQ(far.success, 1);
}

TEST_F(ActionCommandSystemTest, RegistrationAndTheEnableGate) {
    cActionCommand c;
    c.setTriggerButton(0x1, C::FLAG_FORCE_SUCCESS);
    world.mSystem.addCommand(nullptr);
    world.mSystem.addCommand(&c);
    world.mSystem.addCommand(&c);
    EXPECT_EQ(world.mSystem.getCommandNum(), 1u);
    EXPECT_NE(c.mpIcon, nullptr);
    EXPECT_FALSE(world.mSystem.isUnlisted(&c));

    world.mSystem.mEnabled = 0;
    world.mSystem.move();
    EXPECT_EQ(c.mStatusType, C::STATUS_IDLE);
    EXPECT_FALSE(world.mSystem.mMoved);
    world.mSystem.mEnabled = 1;
    world.mSystem.move();
    EXPECT_EQ(c.mStatusType, C::STATUS_SUCCESS);

    world.mSystem.removeCommand(&c);
    world.mSystem.removeCommand(&c);
    EXPECT_TRUE(world.mSystem.isUnlisted(&c));
    EXPECT_EQ(c.mpIcon, nullptr);

    // Reset and then removal, as owners end a command, leaves no icon behind.
    world.mSystem.addCommand(&c);
    ASSERT_NE(c.mpIcon, nullptr);
    c.reset();
    EXPECT_EQ(c.mpIcon, nullptr);
    world.mSystem.removeCommand(&c);
}

TEST_F(ActionCommandSystemTest, SticksPassTheDeadZone) {
    cActionCommand c;
    c.setStickDirection(2, 0);
    world.mSystem.addCommand(&c);
    world.frame(0, 0, 9000.0f, 0.0f);  // inside the dead zone: at rest
    EXPECT_FLOAT_EQ(world.mSystem.mPadRecord[0].mStick[0][0], 0.0f);
    world.frame(0, 0, 32767.0f, 0.0f);
    EXPECT_FLOAT_EQ(world.mSystem.mPadRecord[1].mStick[0][0], 1.0f);
    EXPECT_EQ(c.mStatusType, C::STATUS_SUCCESS);
    world.frame(0, 0, -20000.0f, 0.0f);
    EXPECT_NEAR(world.mSystem.mPadRecord[0].mStick[0][0], -(20000.0f - 9830.101f) * 4.3597873e-5f, 1e-6f);
}

TEST_F(ActionCommandSystemTest, OnlyTheFirstDrawableIconOfTheTopRankDraws) {
    AcSysCounter state;
    cActionCommand a, b, low;
    trigger(a, 0x1, 0x202);
    trigger(b, 0x2, 0x202);
    trigger(low, 0x4, 0x201);
    a.setCallback(C::CB_GET_ICON_STATE, &state, &AcSysCounter::answerIconState);
    b.mValue = 2.0f;  // a faces the player more squarely
    world.mSystem.addCommand(&a);
    world.mSystem.addCommand(&b);
    world.frame(0);
    world.mSystem.mIconDrawer.draw(nullptr);
    auto* iconA = static_cast<uActionIcon2D*>(a.mpIcon);
    auto* iconB = static_cast<uActionIcon2D*>(b.mpIcon);
    EXPECT_EQ(iconA->mGUIActionIcon.mDrawCount + iconB->mGUIActionIcon.mDrawCount, 1u);

    // A change of the icon state shows the alternative look on the next draw.
    cActionCommand* first = iconA->mGUIActionIcon.mDrawCount ? &a : &b;
    EXPECT_EQ(first, &a);
    state.iconState = 2;
    world.mSystem.mIconDrawer.draw(nullptr);
    EXPECT_TRUE(iconA->mGUIActionIcon.mAlternative);
    EXPECT_EQ(iconA->mIconState, 2);

    // A command below the top rank draws nothing.
    world.mSystem.removeCommand(&a);
    world.mSystem.removeCommand(&b);
    world.mSystem.addCommand(&low);
    world.mSystem.mTopPriority = 0x203;
    world.mSystem.mIconDrawer.draw(nullptr);
    EXPECT_EQ(static_cast<uActionIcon2D*>(low.mpIcon)->mGUIActionIcon.mDrawCount, 0u);
    world.mSystem.mTopPriority = 0x201;
    world.mSystem.mIconDrawer.draw(nullptr);
    EXPECT_EQ(static_cast<uActionIcon2D*>(low.mpIcon)->mGUIActionIcon.mDrawCount, 1u);
}

TEST_F(ActionCommandSystemTest, IconPicturesByActionTypeAndStops) {
    const struct {
        s32 actionType;
        s32 picture;
    } cases[] = {{0, uActionIcon::STOPPED}, {1, 0}, {10, 9}, {11, 17}, {13, 14}, {20, 16}, {21, uActionIcon::STOPPED}};
    for (const auto& k : cases) {
        cActionCommand c;
        c.setTriggerButton(0x1, 0);
        c.mActionType = k.actionType;
        world.mSystem.mInputDevice = 1;  // flat icons for 12 and 13
        world.mSystem.addCommand(&c);
        auto* icon = static_cast<uActionIcon2D*>(c.mpIcon);
        EXPECT_EQ(icon->mGUIActionIcon.mType, k.picture) << k.actionType;
        EXPECT_EQ(icon->isPlaying(), k.picture != uActionIcon::STOPPED) << k.actionType;
        world.mSystem.removeCommand(&c);
    }
    cActionCommand c;
    c.setTriggerButton(0x1, 0);
    c.mActionType = 3;
    world.mSystem.addCommand(&c);
    world.frame(0x1);
    EXPECT_EQ(c.mStatusType, C::STATUS_SUCCESS);
    EXPECT_FALSE(c.mpIcon->isPlaying());  // success stops the picture
}

struct AcSysParent : uCoord {
    KzMatrix mJoint = KzMatrix::identity();
    KzMatrix* getJointMatrix(s32) override { return &mJoint; }
};

TEST_F(ActionCommandSystemTest, FloatingIconFollowsItsParentJoint) {
    AcSysParent parent;
    parent.setState(cUnit::STATE_ACTIVE);
    cActionCommand c;
    c.setTriggerButton(0x1, 0);
    c.mActionType = 12;
    c.mIconParam.mIconPos = KzVector3(1.0f, 2.0f, 0.0f, 0.0f);
    c.mIconParam.mpParent = &parent;
    world.mSystem.mInputDevice = 0;
    world.mSystem.addCommand(&c);
    auto* icon = static_cast<uActionIcon3D*>(c.mpIcon);
    ASSERT_TRUE(icon->isKindOf(uActionIcon3D::DTI));
    // Turned a quarter towards +x, standing at (10, 0, 5).
    parent.mJoint.m[2][0] = 1.0f;
    parent.mJoint.m[2][2] = 0.0f;
    parent.mJoint.m[3][0] = 10.0f;
    parent.mJoint.m[3][2] = 5.0f;
    KzVector3 at;
    ASSERT_TRUE(icon->computeWorldPosition(&at));
    EXPECT_NEAR(at.x, 10.0f, 1e-5f);
    EXPECT_NEAR(at.y, 2.0f, 1e-5f);
    EXPECT_NEAR(at.z, 4.0f, 1e-5f);
    // A joint pointing straight up gives no placement.
    parent.mJoint.m[2][0] = 0.0f;
    parent.mJoint.m[2][1] = 1.0f;
    EXPECT_FALSE(icon->computeWorldPosition(&at));

    // A parent that left the moving states is forgotten by the next update.
    parent.setState(cUnit::STATE_KILL);
    world.frame(0);
    EXPECT_EQ(c.mIconParam.mpParent, nullptr);
}

TEST_F(ActionCommandSystemTest, SchemeSwitchMakesTheFloatingIconAgain) {
    cActionCommand c;
    c.setTriggerButton(0x1, 0);
    c.mActionType = 13;
    world.mSystem.addCommand(&c);
    world.frame(0);
    static_cast<uActionIcon3D*>(c.mpIcon)->mGUIFloatIcon.mDrawCount = 99;
    world.frame(0, 0, 0.0f, 0.0f, 6);
    ASSERT_NE(c.mpIcon, nullptr);
    EXPECT_EQ(static_cast<uActionIcon3D*>(c.mpIcon)->mGUIFloatIcon.mDrawCount, 0u);
}

TEST_F(ActionCommandSystemTest, TesterWithItsActiveBitClearIsListedButNeverJudged) {
    uActionCommandTester tester;
    tester.mFlag = 0xE;
    tester.mObject.setTriggerButton(0x1, C::FLAG_FORCE_SUCCESS);
    tester.remove();  // not listed: nothing
    tester.add();
    EXPECT_FALSE(world.mSystem.isUnlisted(&tester.mObject));
    world.frame(0x1);
    world.mSystem.mIconDrawer.draw(nullptr);
    EXPECT_EQ(tester.mObject.mStatusType, C::STATUS_IDLE);
    EXPECT_EQ(static_cast<uActionIcon2D*>(tester.mObject.mpIcon)->mGUIActionIcon.mDrawCount, 0u);
    tester.mFlag = 0xF;
    world.frame(0x1);
    EXPECT_EQ(tester.mObject.mStatusType, C::STATUS_SUCCESS);
    tester.reset();
    EXPECT_EQ(tester.mObject.mStatusType, C::STATUS_IDLE);
}

TEST_F(ActionCommandSystemTest, AnActionButtonTakenByACommandIsNotTheLocalPlayersThatFrame) {
    player_test::PlayerWorld players;
    uPlayer* player = player_test::makeChara<uPlayer>(0x80011000u);
    ASSERT_NE(player, nullptr);
    player->setThinkMode(uCharaBase::THINK_PAD);
    EXPECT_TRUE(player->isAimEnable(true));
    EXPECT_TRUE(player->isActionTechEnable());
    world.mSystem.mActionButtonUsed = 1;
    EXPECT_FALSE(player->isAimEnable(true));
    EXPECT_FALSE(player->isActionTechEnable());
    // An AI-driven player does not read the pad's button.
    player->setThinkMode(uCharaBase::THINK_AI);
    EXPECT_TRUE(player->isActionTechEnable());
    // The next frame starts with the button free again.
    player->setThinkMode(uCharaBase::THINK_PAD);
    world.frame(0);
    EXPECT_TRUE(player->isActionTechEnable());
    delete player;
}

struct AcSysAloneCoop : cActionCommandNetLink {
    bool isCoopPlay() override { return true; }
    s32 getMemberNum() override { return 1; }
};

TEST_F(ActionCommandSystemTest, TheGatesOfAFrame) {
    player_test::PlayerWorld players;
    sGameFlags flags;
    cFlagsInterface* system = flags.getSystemFlags();
    cFlagsInterface* episode = flags.getEpisodeFlags();
    EXPECT_FALSE(world.mSystem.isOpen(false));  // the area has not finished initialising
    system->on(0);
    EXPECT_TRUE(world.mSystem.isOpen(false));
    flags.getCommonFlags()->on(0);  // paused
    EXPECT_FALSE(world.mSystem.isOpen(false));
    flags.getCommonFlags()->off(0);
    episode->on(14);  // commands switched off
    EXPECT_FALSE(world.mSystem.isOpen(false));
    episode->off(14);

    // A pad-driven player that is not moving freely needs an event that uses commands.
    uPlayer* player = player_test::makeChara<uPlayer>(0x80011000u);
    ASSERT_NE(player, nullptr);
    player->mSerialID = 0;
    player->setThinkMode(uCharaBase::THINK_PAD);
    player->setState(cUnit::STATE_NEW);
    EXPECT_FALSE(world.mSystem.isOpen(false));
    episode->on(13);
    EXPECT_TRUE(world.mSystem.isOpen(false));
    episode->off(13);
    player->setState(cUnit::STATE_ACTIVE);
    player->setFlagBits(cUnit::FLAG_MOVE, true);
    EXPECT_TRUE(world.mSystem.isOpen(false));
    player->flag |= 0x1;  // dead
    EXPECT_FALSE(world.mSystem.isOpen(false));
    player->flag &= ~0x1u;

    // Co-op play with the partner gone.
    AcSysAloneCoop alone;
    sActionCommand::setNetLink(&alone);
    EXPECT_FALSE(world.mSystem.isOpen(false));
    sActionCommand::setNetLink(nullptr);
    EXPECT_TRUE(world.mSystem.isOpen(false));
    delete player;
}

// The frame's sort takes each command's order key once; the order must be
// the stable order of the commands' own comparison, ties kept as added.
TEST_F(ActionCommandSystemTest, TheFramesOrderIsTheStableOrderOfTheCommandsComparison) {
    static constexpr s32 kAcOrderPriorities[] = {0x201, 0x202, 0x203, 0x204, 0x205, 0x208};
    std::vector<std::unique_ptr<cActionCommand>> commands;
    u32 seed = 99;
    for (int i = 0; i < 40; ++i) {
        seed = seed * 1664525u + 1013904223u;
        auto c = std::make_unique<cActionCommand>();
        c->setTriggerButton(0x1000, 0);
        c->setPriorityLimit(kAcOrderPriorities[(seed >> 8) % 6], 0.0f);
        c->mActionType = 0;
        c->mValue = static_cast<f32>((seed >> 16) % 4);  // many equal weights
        world.mSystem.addCommand(c.get());
        commands.push_back(std::move(c));
    }
    std::vector<cActionCommand*> before;
    world.mSystem.forEachCommand([&](cActionCommand* c) { before.push_back(c); });
    std::stable_sort(before.begin(), before.end(),
                     [](cActionCommand* a, cActionCommand* b) { return a->isBefore(*b) && !b->isBefore(*a); });
    world.frame(0);
    std::vector<cActionCommand*> after;
    world.mSystem.forEachCommand([&](cActionCommand* c) { after.push_back(c); });
    EXPECT_EQ(after, before);
    for (auto& c : commands) world.mSystem.removeCommand(c.get());
}

}  // namespace
}  // namespace ac_test
