// The damage, death, get-up, about-face, swim, event and grappled states on
// a set-up player whose motion requests are recorded (no motion lists are
// loaded, so a layer ends only when a test says so).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/core/KzStream.h"
#include "prog/game/chara/cCharaStateManager.h"
#include "prog/game/chara/cSwitchParts.h"
#include "prog/game/chara/player/AboutFaceState.h"
#include "prog/game/chara/player/DamageStates.h"
#include "prog/game/chara/player/DeadStates.h"
#include "prog/game/chara/player/EventStates.h"
#include "prog/game/chara/player/PlayerControlHelpers.h"
#include "prog/game/chara/player/SwimStates.h"
#include "tests/prog/game/chara/player/PlayerFixture.h"

namespace player_test {
namespace {

// The stream form of a DamageStateParam: two flag bytes and three floats.
constexpr u32 kBodyTestParamSize = 14;

struct bodyTestMotion {
    u32 layer, id;
    f32 inter, start, speed;
    u32 flags;
};

// A player that remembers every motion asked of it.
class bodyTestPlayer : public uPlayer {
public:
    bool setMotion(u32 layer, u32 id, f32 inter, f32 start, f32 speed, u32 flags) override {
        motions.push_back({layer, id, inter, start, speed, flags});
        return uPlayer::setMotion(layer, id, inter, start, speed, flags);
    }
    // The last motion asked for a layer (id 0xFFFF0000 when none).
    bodyTestMotion last(u32 layer) const {
        for (auto it = motions.rbegin(); it != motions.rend(); ++it)
            if (it->layer == layer) return *it;
        return {layer, 0xFFFF0000u, 0, 0, 0, 0};
    }
    std::vector<bodyTestMotion> motions;
};

class BodyStatesTest : public ::testing::Test {
protected:
    void SetUp() override {
        p = new bodyTestPlayer;
        p->setCharaID(0x80011000u);
        p->setThinkMode(uCharaBase::THINK_AI);
        p->setup();
        lower = p->getStateManager();
    }
    void TearDown() override { delete p; }
    void endMotion(u32 layer = 0) { p->getMotion(layer)->mState |= uModel::Motion::STATE_END; }
    // One think (AI) and one update.
    void frame() {
        lower->think(uCharaBase::THINK_AI);
        lower->update();
    }
    s32 now() const { return lower->mNowStateID; }

    PlayerWorld world;
    bodyTestPlayer* p = nullptr;
    cCharaStateManager* lower = nullptr;
};

// Set-up makes every state of these families from the class names of the table.
TEST_F(BodyStatesTest, SetupMakesEveryStateByItsName) {
    struct Row {
        s32 index, stateNo, priority;
    };
    static const Row kRows[] = {
        {0, 14, 10},  {6, 3, 0},     {23, 10, 100}, {29, 10, 100}, {37, 10, 100}, {38, 10, 100}, {43, 10, 100},
        {44, 11, 100}, {49, 11, 100}, {50, 12, 100}, {51, 12, 100}, {54, 12, 100}, {56, 12, 100}, {58, 12, 100},
        {59, 10, 0},   {61, 10, 0},   {65, 2, 0},    {67, 2, 0},    {68, 4, 0},    {69, 4, 0},    {70, 5, 0},
        {71, 10, 100},
    };
    for (const Row& r : kRows) {
        const cCharaStateBase* s = lower->getState(r.index);
        ASSERT_NE(s, nullptr) << r.index;
        EXPECT_STREQ(s->getDTI()->getName(), uNpc::LOWER_STATE_CLASSES[r.index]) << r.index;
        EXPECT_EQ(s->getStateNo(), r.stateNo) << r.index;
        EXPECT_EQ(s->getPriority(), r.priority) << r.index;
    }
    for (s32 i = 23; i <= 61; ++i) EXPECT_NE(lower->getState(i), nullptr) << i;
    for (s32 i = 65; i <= 71; ++i) EXPECT_NE(lower->getState(i), nullptr) << i;
    // Registered, in no table.
    EXPECT_NE(KzDTI::find("HelpedState"), nullptr);
    EXPECT_NE(KzDTI::find("SwimDamageState< DamageTag::SwimPulse >"), nullptr);
}

// Each reaction and death of the table plays its own motion and holds one
// invincibility count with the state as its user.
TEST_F(BodyStatesTest, EveryReactionAndDeathPlaysItsMotion) {
    struct Row {
        s32 index;
        u32 motion;
        f32 inter;
    };
    static const Row kRows[] = {
        {23, 0x301, 0},  {24, 0x31C, 0},  {25, 0x302, 0},  {26, 0x303, 0},  {27, 0x304, 0},  {28, 0x32A, 0},
        {29, 0xFFFF, 0}, {30, 0xFFFF, 0}, {31, 0xFFFF, 0}, {32, 0x32E, 0},  {33, 0x32A, 0},  {34, 0x311, 0},
        {35, 0x312, 0},  {36, 0x382, 0},  {37, 0x319, 0},  {38, 0x31A, 0},  {39, 0x579, 0},  {40, 0x57A, 0},
        {41, 0x57B, 0},  {42, 0x57C, 0},  {43, 0x329, 0},  {44, 0x308, 10}, {45, 0x305, 10}, {46, 0x30B, 10},
        {47, 0x30E, 10}, {48, 0x308, 10}, {49, 0x305, 10}, {50, 0x31F, 0},  {52, 0xFFFF, 0}, {53, 0xFFFF, 0},
        {55, 0x31F, 0},  {56, 0x429, 10}, {57, 0x322, 0},  {58, 0x57D, 0},  {59, 0x315, 10}, {60, 0x316, 10},
        {61, 0x083, 10}, {71, 0x43D, 0},
    };
    for (const Row& r : kRows) {
        p->flag &= ~DamageStateBase::FLAG_DYING;
        p->mActiveStatus = r.index == 71 ? 4 : 0;
        p->motions.clear();
        ASSERT_TRUE(lower->changeState(r.index)) << r.index;
        ASSERT_FALSE(p->motions.empty()) << r.index;
        bodyTestMotion body = p->motions.front();
        for (const bodyTestMotion& m : p->motions)
            if (m.layer == 0) body = m;
        EXPECT_EQ(body.id, r.motion) << r.index;
        EXPECT_EQ(body.inter, r.inter) << r.index;
        EXPECT_EQ(body.flags, 4u) << r.index;
        EXPECT_EQ(p->mLowerStatus, 8) << r.index;
        EXPECT_EQ(p->mInvincibleCount, 1) << r.index;
        lower->changeState(5);
        EXPECT_EQ(p->mInvincibleCount, 0) << r.index;
    }
}

TEST(BodyStatesParam, DamageParamTravelsAndBadBodiesAreDropped) {
    u8 buffer[64];
    DamageStateParam in;
    in.mIsFaceTarget = true;
    in.mIsLaserTrap = true;
    in.mTargetPos = KzVector3(1.5f, -2.0f, 300.0f, 9.0f);
    KzMemoryStream out(buffer, sizeof(buffer), KzMemoryStream::MODE_WRITE);
    in.write(&out);
    ASSERT_EQ(out.tell(), kBodyTestParamSize);

    DamageStateParam back;
    KzMemoryStream read(buffer, kBodyTestParamSize, KzMemoryStream::MODE_READ);
    back.read(&read);
    EXPECT_TRUE(back.mIsFaceTarget);
    EXPECT_TRUE(back.mIsLaserTrap);
    EXPECT_FLOAT_EQ(back.mTargetPos.x, 1.5f);
    EXPECT_FLOAT_EQ(back.mTargetPos.z, 300.0f);
    EXPECT_EQ(back.mTargetPos.w, 0.0f);

    // Any non-zero byte reads as true.
    buffer[0] = 7;
    DamageStateParam seven;
    KzMemoryStream again(buffer, kBodyTestParamSize, KzMemoryStream::MODE_READ);
    seven.read(&again);
    EXPECT_TRUE(seven.mIsFaceTarget);

    // A short body leaves a new record.
    DamageStateParam shortOne;
    KzMemoryStream cut(buffer, kBodyTestParamSize - 1, KzMemoryStream::MODE_READ);
    shortOne.read(&cut);
    EXPECT_FALSE(shortOne.mIsFaceTarget);
    EXPECT_FALSE(shortOne.mIsLaserTrap);

    // A peer's non-finite target is dropped whole.
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    std::memcpy(buffer + 6, &nan, sizeof(nan));
    DamageStateParam bad;
    KzMemoryStream nanBody(buffer, kBodyTestParamSize, KzMemoryStream::MODE_READ);
    bad.read(&nanBody);
    EXPECT_FALSE(bad.mIsFaceTarget);
    EXPECT_FALSE(bad.mIsLaserTrap);
    EXPECT_EQ(bad.mTargetPos.y, 0.0f);
}

TEST_F(BodyStatesTest, SimpleReactionHoldsTheBodyAndHandsItBack) {
    p->setInvincibleTime(0.05f, false);
    ASSERT_TRUE(lower->changeState(23));
    EXPECT_EQ(p->mLowerStatus, 8);
    EXPECT_EQ(p->mUpperStatus, 3);
    EXPECT_EQ(p->mInvincibleCount, 1);
    EXPECT_TRUE(p->mPlayerFlag & DamageStateBase::PF_IN_DAMAGE);
    const bodyTestMotion m = p->last(0);
    EXPECT_EQ(m.id, 0x301u);
    EXPECT_EQ(m.inter, 0.0f);
    EXPECT_EQ(m.flags, 4u);

    frame();
    EXPECT_EQ(now(), 23);
    endMotion();
    frame();  // the move marks the end
    frame();  // the common think leaves
    EXPECT_EQ(now(), 5);
    EXPECT_EQ(p->mInvincibleCount, 0);
    EXPECT_EQ(p->mLowerStatus, 0);
    EXPECT_FALSE(p->mPlayerFlag & DamageStateBase::PF_IN_DAMAGE);
    EXPECT_NEAR(p->mInvincibleTimer.getRemaining(), DamageSimpleStateBase::sInvincibleTime, 1e-6f);

    // A longer invincibility already running is kept.
    p->setInvincibleTime(3.0f, false);
    lower->changeState(26);
    lower->changeState(5);
    EXPECT_NEAR(p->mInvincibleTimer.getRemaining(), 3.0f, 1e-6f);
}

TEST_F(BodyStatesTest, NetworkCopyIdlesWhenItsReactionEnds) {
    p->setThinkMode(uCharaBase::THINK_NET);
    lower->changeState(26);
    p->motions.clear();
    lower->think(uCharaBase::THINK_NET);
    EXPECT_TRUE(p->motions.empty());
    endMotion();
    lower->think(uCharaBase::THINK_NET);
    EXPECT_EQ(p->last(0).id, p->getAimMotionBank() | 0x1u);
    EXPECT_EQ(p->last(1).id, p->getMoveMotionBank() | 0x1u);
    // The copy waits for the peer's next state: it does not leave by itself.
    lower->update();
    lower->think(uCharaBase::THINK_NET);
    EXPECT_EQ(now(), 26);

    p->mActiveStatus = 4;
    lower->changeState(71);
    endMotion();
    lower->changeState(68);
    endMotion();
    lower->think(uCharaBase::THINK_NET);
    EXPECT_EQ(p->last(0).id, 0x401u);
    EXPECT_EQ(p->last(1).id, 0xFFFFu);
}

TEST_F(BodyStatesTest, ReactionTurnsOnlyTowardAFiniteTarget) {
    p->mPos = KzVector3(0.0f, 0.0f, 0.0f, 0.0f);
    DamageStateParam param;
    param.mIsFaceTarget = true;
    param.mTargetPos = KzVector3(100.0f, 0.0f, 0.0f, 0.0f);
    lower->changeState(24, 0, &param);
    EXPECT_TRUE(p->isTurning());
    lower->changeState(5);
    EXPECT_FALSE(p->isTurning());  // the end jumps the turn to its end

    param.mTargetPos.x = std::numeric_limits<f32>::infinity();
    lower->changeState(24, 0, &param);
    EXPECT_FALSE(p->isTurning());
}

TEST_F(BodyStatesTest, LaserTrapMarkLastsUntilTheReactionEnds) {
    DamageStateParam param;
    param.mIsLaserTrap = true;
    lower->changeState(32, 0, &param);
    EXPECT_TRUE(p->mPlayerFlag & DamageStateBase::PF_STAGE_RAISED);
    lower->changeState(5);
    EXPECT_FALSE(p->mPlayerFlag & DamageStateBase::PF_STAGE_RAISED);
    // Without a record nothing is raised.
    lower->changeState(32);
    EXPECT_FALSE(p->mPlayerFlag & DamageStateBase::PF_STAGE_RAISED);
}

TEST_F(BodyStatesTest, DyingPlayerFallsAfterASimpleReactionAndWaits) {
    lower->changeState(25);
    p->flag |= DamageStateBase::FLAG_DYING;
    p->setVitality(500.0f);  // whatever the vitality holds
    endMotion();
    frame();
    EXPECT_EQ(now(), 50);
    EXPECT_EQ(p->last(0).id, 0x31Fu);
    EXPECT_EQ(p->mInvincibleCount, 1);  // the death's own count

    // A death ignores requests; only its end moves on.
    lower->getNowState()->setBranch(5);
    frame();
    EXPECT_EQ(now(), 50);
    endMotion();
    frame();
    frame();
    EXPECT_EQ(now(), 51);
    EXPECT_EQ(p->mLowerStatus, 8);
    EXPECT_EQ(p->mInvincibleCount, 1);
    const cGameTimer& waitTimer = static_cast<DeadWaitState*>(lower->getNowState())->mTimer;
    EXPECT_TRUE(waitTimer.isActive());
    EXPECT_GT(waitTimer.getRemaining(), 1.9f);  // 2 s, one frame counted
    EXPECT_LE(waitTimer.getRemaining(), 2.0f);

    // Revival from outside ends the wait and clears the dying bit.
    lower->changeState(5);
    EXPECT_EQ(p->mInvincibleCount, 0);
    EXPECT_FALSE(p->flag & DamageStateBase::FLAG_DYING);
}

TEST_F(BodyStatesTest, DeadDownPassesIntoTheWaitOnTheNextFrame) {
    lower->changeState(54);
    // A living player is marked dead by the death's start.
    EXPECT_TRUE(p->flag & DamageStateBase::FLAG_DYING);
    EXPECT_EQ(p->getVitality(), 0.0f);
    EXPECT_EQ(p->mOxygen, 0.0f);
    const size_t before = p->motions.size();
    frame();  // the move ends it
    frame();
    EXPECT_EQ(now(), 51);
    // No motion of its own on layer 0.
    for (size_t i = before; i < p->motions.size(); ++i) EXPECT_NE(p->motions[i].layer, 0u);
}

TEST_F(BodyStatesTest, BlowWithoutLandingDecidesAsTheFlightEnds) {
    struct Case {
        s32 index;
        f32 vitality;
        s32 expected;
    };
    // Spins have no landing: the flight motion ends lying.
    const Case cases[] = {{46, 500.0f, 59}, {47, 0.0f, 54}};
    for (const Case& c : cases) {
        lower->changeState(5);
        p->setVitality(c.vitality);
        lower->changeState(c.index);
        EXPECT_EQ(lower->getNowState()->getProcess(), 1);
        EXPECT_TRUE(p->flag & DamageStateBase::FLAG_IN_FLIGHT);
        endMotion();
        frame();
        frame();
        EXPECT_EQ(now(), c.expected) << c.index;
        EXPECT_FALSE(p->flag & (DamageStateBase::FLAG_IN_FLIGHT | DamageStateBase::FLAG_DOWN));
    }
}

TEST_F(BodyStatesTest, BlowThatNeverTouchesDownStaysInFlight) {
    lower->changeState(44);
    EXPECT_EQ(lower->getNowState()->getProcess(), 0);
    p->getMotion(0)->mFrame = 20.0f;
    endMotion();
    for (s32 i = 0; i < 5; ++i) frame();
    EXPECT_EQ(now(), 44);
    EXPECT_EQ(lower->getNowState()->getProcess(), 0);
}

TEST_F(BodyStatesTest, GetUpAfterBlowKeepsALongerInvincibility) {
    lower->changeState(60);
    EXPECT_EQ(p->last(0).id, 0x316u);
    EXPECT_TRUE(p->flag & 0x100);
    p->setInvincibleTime(1.0f, false);
    endMotion();
    frame();
    frame();
    EXPECT_EQ(now(), 5);
    EXPECT_FALSE(p->flag & 0x100);
    EXPECT_NEAR(p->mInvincibleTimer.getRemaining(), 1.0f, 1e-6f);
    p->setInvincibleTime(0.0f, false);
    lower->changeState(59);
    lower->changeState(5);
    EXPECT_NEAR(p->mInvincibleTimer.getRemaining(), DamageBrowStateBase::sInvincibleTime, 1e-6f);
}

TEST_F(BodyStatesTest, FootInjuryReactionStartsTheCommandOnlyForTheOwnLivingPlayer) {
    // Someone else's player: no command.
    p->mSerialID = sPlayer::getSelfSerialId() + 1;
    lower->changeState(38);
    EXPECT_FALSE(p->getFootInjury()->isActive());
    lower->changeState(5);

    p->mSerialID = sPlayer::getSelfSerialId();
    p->setState(cUnit::STATE_ACTIVE);
    lower->changeState(38);
    cACFootInjury* command = p->getFootInjury();
    EXPECT_TRUE(command->isActive());
    EXPECT_TRUE(command->mFlag & cACFootInjury::FLAG_FROZEN);  // still while the reaction plays
    lower->changeState(35);
    EXPECT_TRUE(command->isActive());
    EXPECT_FALSE(command->mFlag & cACFootInjury::FLAG_FROZEN);
}

TEST_F(BodyStatesTest, FootInjuryReactionAndGetUpSwitchTheStance) {
    lower->changeState(37);
    EXPECT_EQ(p->mActiveStatus, 5);
    EXPECT_EQ(p->last(0).id, 0x319u);
    lower->changeState(61);
    EXPECT_EQ(p->last(0).id, 0x083u);
    EXPECT_EQ(p->last(1).id, 0x501u);
    EXPECT_EQ(p->getMotion(1)->mBlend, 0.0f);
    lower->changeState(5);
    EXPECT_EQ(p->mActiveStatus, 0);
}

TEST_F(BodyStatesTest, AboutFaceLeavesABusyUpperBodyAndCarriesItToTheCopy) {
    AboutFaceState::Args args;
    args.mIsUpperBusy = true;
    args.mUpperMotionID = 0x56A;
    args.mUpperMotionFrame = 12.0f;
    args.mUpperMotionSpeed = 1.5f;
    args.mUpperMotionAttr = 1;
    p->mUpperStatus = 2;
    lower->changeState(6, 0, &args);
    EXPECT_EQ(p->mUpperStatus, 2);
    EXPECT_EQ(p->mLowerStatus, 8);
    EXPECT_EQ(p->last(0).id, p->getWeaponLowerMotionList() | 0x3Fu);
    lower->changeState(5);

    p->setThinkMode(uCharaBase::THINK_NET);
    p->motions.clear();
    lower->changeState(6, 0, &args);
    const bodyTestMotion upper = p->last(1);
    EXPECT_EQ(upper.id, 0x56Au);
    EXPECT_EQ(upper.start, 12.0f);
    EXPECT_EQ(upper.speed, 1.5f);
    EXPECT_EQ(upper.inter, 0.0f);
    lower->changeState(5);

    // Without a busy upper body the turn takes it (status 3) and plays its own upper turn.
    p->setThinkMode(uCharaBase::THINK_AI);
    lower->changeState(6);
    EXPECT_EQ(p->mUpperStatus, 3);
    EXPECT_EQ(p->last(1).id, p->getWeaponUpperMotionList() | 0x3Fu);
    EXPECT_EQ(p->last(1).flags, 5u);
    endMotion();
    frame();
    frame();
    EXPECT_EQ(now(), 5);
    EXPECT_EQ(p->mUpperStatus, 0);
}

TEST(BodyStatesSwim, BurstPeaksAndSettles) {
    EXPECT_EQ(SwimStateBase::burstCurve(0.0f), 0.0f);
    EXPECT_EQ(SwimStateBase::burstCurve(-1.0f), 0.0f);
    EXPECT_NEAR(SwimStateBase::burstCurve(0.3f) * SwimStateBase::sSwimFastMoveSpeed, 14.5f, 1e-4f);
    EXPECT_NEAR(SwimStateBase::burstCurve(1.0f), 1.0f, 1e-6f);
    EXPECT_EQ(SwimStateBase::burstCurve(2.0f), 1.0f);
    // Eased: half way to the peak at half its time.
    EXPECT_NEAR(SwimStateBase::burstCurve(0.15f), 0.725f, 1e-4f);
    // Over the peak it comes down toward the steady speed.
    EXPECT_GT(SwimStateBase::burstCurve(0.3f), SwimStateBase::burstCurve(0.65f));
}

TEST_F(BodyStatesTest, SwimFromRestPlaysTheStartMotionFirst) {
    p->mActiveStatus = 4;
    lower->changeState(65, 1);  // the stop timer is set to 0: at rest
    p->mSwimStopTimer.update();
    ASSERT_TRUE(p->mSwimStopTimer.isFinished());
    lower->changeState(66, 2);
    EXPECT_EQ(p->last(0).id, 0x40Cu);
    EXPECT_EQ(lower->getNowState()->getProcess(), 0);
    EXPECT_NEAR(p->mSwimVelocity.value().z, SwimStateBase::sSwimSurfaceToUnderSpeed, 1e-6f);
    // The start motion cannot be cut.
    lower->getNowState()->setBranch(65);
    lower->think(uCharaBase::THINK_NET);
    EXPECT_EQ(now(), 66);
    endMotion();
    lower->update();
    EXPECT_EQ(p->last(0).id, 0x40Bu);
    EXPECT_EQ(lower->getNowState()->getProcess(), 1);

    // Straight after another swim state: the loop at once.
    lower->changeState(67);
    lower->changeState(66, 0);
    EXPECT_EQ(p->last(0).id, 0x40Bu);
    EXPECT_EQ(lower->getNowState()->getProcess(), 1);
}

TEST_F(BodyStatesTest, FloatingTurnsByTheRotateStick) {
    p->mActiveStatus = 4;
    lower->changeState(65, 1);
    p->mRotateAnalog[0] = 1.0f;
    const f32 yaw = p->getAngle().y;
    frame();  // the think counts the stop time out, the move turns
    EXPECT_NEAR(p->getAngle().y - yaw, -SwimStateBase::sSwimRotatePerFrame * p->mDeltaTime, 1e-5f);
    EXPECT_EQ(p->last(0).id, 0x420u);
    EXPECT_EQ(p->mLowerStatus, 4);
    p->mRotateAnalog[0] = 0.0f;
    frame();
    EXPECT_EQ(p->last(0).id, 0x401u);
    EXPECT_EQ(p->mLowerStatus, 0);
}

TEST_F(BodyStatesTest, PendingSurfacingSurvivesTheSwimThinks) {
    p->mActiveStatus = 4;
    lower->changeState(67);
    SwimStateBase* s = static_cast<SwimStateBase*>(lower->getNowState());
    s->setBranchRequest(SwimStateBase::INDEX_TO_SURFACE, 3);
    s->SwimStateBase::thinkPad(p);
    EXPECT_EQ(s->getBranch(), SwimStateBase::INDEX_TO_SURFACE);
    EXPECT_EQ(s->getRequestArgument(), 0);
    s->thinkCommon(p);
    EXPECT_EQ(now(), 68);
    EXPECT_TRUE(p->mPlayerFlag & 0x2000000);
    EXPECT_EQ(p->mInvincibleCount, 1);
    EXPECT_EQ(p->last(0).id, 0x05Cu);
    endMotion();
    frame();
    frame();
    // Back on the surface, walking.
    EXPECT_EQ(now(), 5);
    EXPECT_EQ(p->mActiveStatus, 3);
    EXPECT_FALSE(p->mPlayerFlag & 0x2000000);
    EXPECT_EQ(p->mInvincibleCount, 0);
}

TEST_F(BodyStatesTest, DiveTurnsTheWaistDownAndEndsUnderWater) {
    p->mActiveStatus = 3;
    lower->changeState(69);
    EXPECT_EQ(p->last(0).id, 0x05Bu);
    EXPECT_EQ(p->mInvincibleCount, 1);
    // Requests from the AI wait for the dive's cancel window.
    frame();
    EXPECT_EQ(now(), 69);
    endMotion();
    frame();  // the move ends it; with no input the AI think floats
    frame();
    EXPECT_EQ(now(), 65);
    EXPECT_EQ(p->mActiveStatus, 4);
}

TEST_F(BodyStatesTest, SwimHitEndsInDeathForADyingPlayer) {
    p->mActiveStatus = 4;
    lower->changeState(71);
    EXPECT_EQ(p->last(0).id, 0x43Du);
    EXPECT_TRUE(p->mPlayerFlag & 0x10);
    p->flag |= 0x1;
    endMotion();
    frame();
    EXPECT_EQ(now(), 50);
    EXPECT_FALSE(p->mPlayerFlag & 0x10);
}

TEST_F(BodyStatesTest, ThrowThatTheMotionNeverTriggeredStillThrowsAtTheEnd) {
    p->mActiveStatus = 4;
    lower->changeState(70);
    auto* s = static_cast<SwimWaitThrowState*>(lower->getNowState());
    EXPECT_EQ(s->mIsThrown, 0);
    lower->update();
    EXPECT_EQ(s->mIsThrown, 0);
    endMotion();
    lower->update();
    EXPECT_EQ(s->getBranch(), SwimStateBase::INDEX_SWIM_WAIT);
    EXPECT_EQ(s->getRequestArgument(), 2);
    lower->changeState(65, 2);
    EXPECT_EQ(s->mIsThrown, 1);
}

TEST_F(BodyStatesTest, EventStateEndsIntoSwimOrMoveByTheStance) {
    struct Case {
        s32 active, expected;
    };
    for (const Case c : {Case{4, 65}, Case{3, 5}, Case{0, 5}}) {
        lower->changeState(5);
        p->mActiveStatus = c.active;
        lower->changeState(0);
        EXPECT_TRUE(p->mPlayerFlag & EventStateBase::PF_EVENT);
        lower->getNowState()->setStateEnd();
        lower->getNowState()->thinkCommon(p);
        EXPECT_EQ(now(), c.expected) << c.active;
        EXPECT_FALSE(p->mPlayerFlag & EventStateBase::PF_EVENT);
    }
}

TEST_F(BodyStatesTest, DeferredPadRequestForTheRunningStateIsDropped) {
    lower->changeState(0);
    auto* s = static_cast<EventStateBase*>(lower->getNowState());
    // A request waiting in the pending state is applied by the common think only.
    s->mPendingState = 0;
    s->thinkCommon(p);
    EXPECT_EQ(now(), 0);
    EXPECT_EQ(s->mPendingState, -1);
    // The AI runs no think in an event: a moved stick changes nothing.
    p->mLowerStatus = 0;
    p->mMoveAnalog[1] = 1.0f;
    lower->think(uCharaBase::THINK_AI);
    EXPECT_EQ(now(), 0);
    // A stick under the pad think asks for MoveState: held back, then applied.
    p->setThinkMode(uCharaBase::THINK_PAD);
    s->thinkPad(p);
    EXPECT_EQ(s->getBranch(), -1);
    EXPECT_EQ(s->mPendingState, 5);
    s->thinkCommon(p);
    EXPECT_EQ(now(), 5);
}

TEST_F(BodyStatesTest, EventWaitPicksThePostureItCameFrom) {
    p->mLowerStatus = 5;  // walk stop still playing
    lower->changeState(0);
    EXPECT_EQ(p->last(0).id, p->getAimMotionBank() | 0x23u);
    lower->changeState(5);
    p->mActiveStatus = 5;
    lower->changeState(0);
    EXPECT_EQ(p->last(1).id, p->getMoveMotionBank() | 0x02u);
    lower->changeState(5);
    p->mActiveStatus = 4;
    lower->changeState(0);
    EXPECT_EQ(p->last(0).id, 0x401u);
    EXPECT_EQ(p->last(1).id, 0xFFFFu);
}

TEST_F(BodyStatesTest, GrappleRestoresAUniformScale) {
    p->mScale = KzVector3(0.97f, 1.2f, 0.5f, 0.0f);
    lower->changeState(5);
    auto* grab = static_cast<GrappledStateBase*>(KzDTI::find("GrappledStateBase")->newInstance());
    ASSERT_NE(grab, nullptr);
    auto* parts = static_cast<cSwitchParts*>(p->getComponent(uCharaBase::COMP_SWITCH_PARTS));
    ASSERT_NE(parts, nullptr);
    parts->mSeqLayer = 1;
    lower->changeStateTo(grab);
    EXPECT_TRUE(p->mPlayerFlag & GrappledStateBase::PF_GRABBED);
    EXPECT_EQ(p->mScale.y, 1.0f);
    EXPECT_EQ(parts->mSeqLayer, 0);  // face and hands follow the body motion
    p->mActiveStatus = 4;  // let go under water: no upper motion set
    p->motions.clear();
    lower->changeState(5);
    EXPECT_FALSE(p->mPlayerFlag & GrappledStateBase::PF_GRABBED);
    EXPECT_FLOAT_EQ(p->mScale.x, 0.97f);
    EXPECT_FLOAT_EQ(p->mScale.y, 0.97f);
    EXPECT_FLOAT_EQ(p->mScale.z, 0.97f);
    for (const bodyTestMotion& m : p->motions) EXPECT_FALSE(m.layer == 1 && m.id == 0x501u);
    EXPECT_EQ(parts->mSeqLayer, 0);
    // Let go on land: the layers come back.
    p->mActiveStatus = 0;
    lower->changeStateTo(grab);
    lower->changeState(5);
    EXPECT_EQ(parts->mSeqLayer, 1);
    delete grab;
}

TEST(BodyStatesDrown, FloorTurnWeightsAndRotation) {
    const KzVector3 a(0.0f, 0.0f, 0.0f, 1.0f);
    const KzVector3 b(0.0f, 0.38268343f, 0.0f, 0.9238795f);  // 45 degrees about y
    f32 wa = 0.0f, wb = 0.0f;
    DeadUnderWater::slerpWeights(a, b, 0.0f, &wa, &wb);
    EXPECT_NEAR(wa, 1.0f, 2e-3f);
    EXPECT_NEAR(wb, 0.0f, 2e-3f);
    DeadUnderWater::slerpWeights(a, b, 1.0f, &wa, &wb);
    EXPECT_NEAR(wa, 0.0f, 2e-3f);
    EXPECT_NEAR(wb, 1.0f, 2e-3f);
    // Half way lands on the true half-angle rotation.
    DeadUnderWater::slerpWeights(a, b, 0.5f, &wa, &wb);
    EXPECT_NEAR(a.w * wa + b.w * wb, std::cos(3.14159265f / 16.0f), 2e-3f);
    // The far side of the sphere is taken the short way.
    const KzVector3 nb(-b.x, -b.y, -b.z, -b.w);
    DeadUnderWater::slerpWeights(a, nb, 1.0f, &wa, &wb);
    EXPECT_NEAR(wb, -1.0f, 2e-3f);

    // Up (0, 1, 0) and forward z: no rotation.
    const KzVector3 q = DeadUnderWater::rotationFromUpForward(KzVector3(0, 1, 0, 0), KzVector3(0, 0, 1, 0));
    EXPECT_NEAR(q.w, 1.0f, 1e-5f);
    // A floor tilted about x keeps the body's heading.
    const KzVector3 t = DeadUnderWater::rotationFromUpForward(KzVector3(0, 0.8f, 0.6f, 0), KzVector3(0, 0, 1, 0));
    EXPECT_NEAR(t.y, 0.0f, 1e-5f);
    EXPECT_NEAR(t.z, 0.0f, 1e-5f);
    EXPECT_GT(std::fabs(t.x), 0.1f);
}

}  // namespace
}  // namespace player_test
