#include "prog/game/chara/player/PlayerControlHelpers.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "engine/core/KzFatalError.h"
#include "prog/game/chara/player/MoveState.h"
#include "prog/game/chara/player/cActionCommand.h"
#include "prog/game/chara/player/sActionCommand.h"
#include "tests/prog/game/chara/player/LowerStateFixture.h"

namespace player_test {
namespace {

void helperTestThrow(const char* message, void*) { throw std::runtime_error(message); }

class FootInjuryTest : public LowerStateFixture {
protected:
    void SetUp() override {
        makePlayer(0x80011000u, uCharaBase::THINK_PAD);
        p->mSerialID = sPlayer::getSelfSerialId();
        injury = p->getFootInjury();
        ASSERT_NE(injury, nullptr);
        ASSERT_NE(injury->getCommand(), nullptr);
    }
    // One frame (1/30 s); `press` is a press reported by the command.
    void frame(bool press) {
        if (press) injury->getCommand()->mReply.i = 1;
        injury->update();
    }
    cACFootInjury* injury = nullptr;
};

TEST_F(FootInjuryTest, EarlyPressesDoNotShortenLaterOnesTakeASecondEach) {
    injury->start();
    ASSERT_TRUE(injury->isActive());
    EXPECT_FLOAT_EQ(injury->getInjuryRemaining(), 8.0f);
    // The first second: pressing changes nothing but the press timer.
    for (int i = 0; i < 29; ++i) frame(true);
    EXPECT_NEAR(injury->getInjuryRemaining(), 8.0f - 29.0f / 30.0f, 1e-4f);
    EXPECT_FALSE(injury->isPressTimerFinished());
    frame(false);
    frame(false);
    const f32 before = injury->getInjuryRemaining();
    frame(true);
    EXPECT_NEAR(injury->getInjuryRemaining(), before - 1.0f / 30.0f - 1.0f, 1e-4f);
    EXPECT_EQ(injury->getCommand()->mReply.i, 0);  // the reply is taken every frame
    // At the latest eight press frames end it: the command is made to succeed.
    int presses = 1;
    while (!(injury->getCommand()->mFlag & cActionCommand::FLAG_FORCE_SUCCESS) && presses < 20) {
        frame(true);
        ++presses;
    }
    EXPECT_LE(presses, 8);
    EXPECT_FLOAT_EQ(injury->getInjuryRemaining(), 0.0f);
    EXPECT_FALSE(injury->getCommand()->mFlag & cActionCommand::FLAG_CONTINUOUS);
}

TEST_F(FootInjuryTest, StanceStartsPausesAndShowsTheStruggleRow) {
    p->mActiveStatus = 5;
    lower->changeState(6 - 1);  // the move state runs again in the stance
    lower->changeState(5);
    ASSERT_TRUE(injury->isActive());
    auto* ms = static_cast<MoveState*>(lower->getState(5));
    frame(true);
    EXPECT_EQ(ms->choose(p).idleRow, 6);  // presses coming
    for (int i = 0; i < 20; ++i) frame(false);
    EXPECT_EQ(ms->choose(p).idleRow, 5);
    // Leaving the move state pauses the command; coming back resumes it.
    lower->changeState(7);
    EXPECT_TRUE(injury->mFlag & cACFootInjury::FLAG_PAUSED);
    lower->changeState(5);
    EXPECT_FALSE(injury->mFlag & cACFootInjury::FLAG_PAUSED);
    // The command's time limit ends the injury through the failure handler.
    injury->getCommand()->getCallback(cActionCommand::CB_ON_FAILURE).call(injury->getCommand());
    EXPECT_FALSE(injury->isActive());
    EXPECT_TRUE(injury->mFlag & cACFootInjury::FLAG_FAILED);
}

TEST_F(FootInjuryTest, AStoppedCommandSystemRecoversAtOnce) {
    sActionCommand commands;
    commands.mMoved = 1;
    injury->start();
    frame(false);
    EXPECT_TRUE(injury->isActive());
    EXPECT_TRUE(injury->getCommand()->mListLink.linked());
    commands.mMoved = 0;
    frame(false);
    EXPECT_FALSE(injury->isActive());
    EXPECT_TRUE(injury->mFlag & cACFootInjury::FLAG_FREED);
    injury->finish();
    commands.removeCommand(injury->getCommand());
}

class helperTestBulletCount : public cBulletHitManage {
public:
    u32 fired = 0, hit = 0;

protected:
    void countShotFired() override { ++fired; }
    void countShotHit() override { ++hit; }
};

TEST(BulletHitManage, ShotsAndHitsAreCountedOncePerShot) {
    helperTestBulletCount m;
    std::vector<cUnit> pellets(12);
    // A shotgun shot of which one pellet hits: one shot, one hit.
    cBulletHitManage::Shot* s = m.openShot();
    ASSERT_NE(s, nullptr);
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(m.addBullet(s, &pellets[i]));
    m.bulletHit(&pellets[0]);
    for (int i = 1; i < 6; ++i) m.bulletGone(&pellets[i]);
    EXPECT_EQ(m.fired, 1u);
    EXPECT_EQ(m.hit, 1u);
    EXPECT_EQ(s->count, -1);  // closed and free again
    // A shot whose pellets all vanish counts a shot without a hit.
    s = m.openShot();
    m.addBullet(s, &pellets[0]);
    m.bulletGone(&pellets[0]);
    EXPECT_EQ(m.fired, 2u);
    EXPECT_EQ(m.hit, 1u);
    // An unknown bullet changes nothing.
    m.bulletHit(&pellets[11]);
    EXPECT_EQ(m.hit, 1u);
    // Bullets past the record's ten slots are not tracked.
    s = m.openShot();
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(m.addBullet(s, &pellets[i]));
    EXPECT_FALSE(m.addBullet(s, &pellets[10]));
    EXPECT_EQ(s->count, 10);
    m.bulletHit(&pellets[3]);
    m.countAll();  // an open record with a hit
    EXPECT_EQ(m.hit, 2u);
    // Twenty busy records: a further shot is neither tracked nor counted.
    u32 opened = 0;
    while (m.openShot()) ++opened;
    EXPECT_EQ(opened, cBulletHitManage::SHOT_NUM - 1);
    const u32 fired = m.fired;
    EXPECT_EQ(m.openShot(), nullptr);
    EXPECT_EQ(m.fired, fired);
}

TEST_F(LowerStateFixture, ChargeOfferedNearAVictimAndFiredWhileHeld) {
    makePlayer(0x80011000u, uCharaBase::THINK_PAD);
    sActionCommand commands;
    commands.mMoved = 1;  // its latest move ran to the end
    uNpc* victim = static_cast<uNpc*>(createCharaById(0x80021000u));
    cTechVictimNode node;
    node.setOwner(victim, 200.0f);
    world.mPlayers.addArtTarget(&node.mNode);
    p->mPos = KzVector3(0, 0, 0, 0);
    victim->mPos = KzVector3(0, 0, 500, 0);

    cACChargeActionTech* charge = p->getChargeActionTech();
    ASSERT_NE(charge, nullptr);
    charge->update();
    EXPECT_FALSE(charge->mFlag & cACChargeActionTech::FLAG_OFFERED);  // out of reach
    victim->mPos = KzVector3(0, 0, 100, 0);
    charge->update();
    EXPECT_TRUE(charge->mFlag & cACChargeActionTech::FLAG_OFFERED);
    EXPECT_TRUE(charge->getCommand()->mListLink.linked());
    EXPECT_EQ(charge->getCommand()->mPriority, 0x208);
    charge->getCommand()->mReply.f = 0.1f;  // the button held
    charge->update();
    EXPECT_TRUE(charge->mFlag & cACChargeActionTech::FLAG_FIRED);
    EXPECT_EQ(p->getTargetSerial(), victim->mSerialID);
    charge->setTiming(1.5f);
    EXPECT_EQ(charge->getCommand()->mPriority, 0x205);
    EXPECT_FLOAT_EQ(charge->getCommand()->mParam2.f, 1.5f);
    charge->withdraw();
    EXPECT_FALSE(charge->getCommand()->mListLink.linked());

    // Offered while the command system's move stops early: fails at once.
    charge->update();
    ASSERT_TRUE(charge->mFlag & cACChargeActionTech::FLAG_OFFERED);
    commands.mMoved = 0;
    charge->update();
    EXPECT_TRUE(charge->mFlag & cACChargeActionTech::FLAG_FAILED);
    EXPECT_FALSE(charge->mFlag & cACChargeActionTech::FLAG_OFFERED);
    // A victim the node no longer reaches is no victim.
    node.mNode.unlink();
    delete victim;
}

TEST(TechVictimNode, InvalidOwnerStops) {
    setFatalErrorHandler(helperTestThrow, nullptr);
    cTechVictimNode node;
    EXPECT_THROW(node.setOwner(nullptr, 10.0f), std::runtime_error);
    EXPECT_FLOAT_EQ(node.getLength(), 3.4028235e38f);
    setFatalErrorHandler(nullptr, nullptr);
    EXPECT_TRUE(isTriadOrWyvernShotgun(0x80051320u));
    EXPECT_TRUE(isTriadOrWyvernShotgun(0x80051330u));
    EXPECT_FALSE(isTriadOrWyvernShotgun(0x80051310u));
}

}  // namespace
}  // namespace player_test
