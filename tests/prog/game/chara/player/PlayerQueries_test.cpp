#include <gtest/gtest.h>

#include "prog/game/chara/cCharaStateManager.h"
#include "tests/prog/game/chara/player/PlayerFixture.h"

namespace player_test {
namespace {

class PlayerQueryTest : public ::testing::Test {
protected:
    void SetUp() override {
        npc.setThinkMode(uCharaBase::THINK_PAD);
        npc.setMaxVitality(1000.0f);
        npc.setVitality(500.0f);
    }
    PlayerWorld world;
    uNpc npc;
};

// Stance tables of the queries that need no item pack.
TEST_F(PlayerQueryTest, StanceTablesByActiveStatus) {
    struct Row {
        const char* name;
        bool (*query)(const uNpc&);
        u32 statuses;  // bit n: allowed at status n
    };
    const Row rows[] = {
        {"elude", [](const uNpc& u) { return u.isEludeEnable(false); }, 0x003},
        {"freeMove", [](const uNpc& u) { return u.isFreeMoveStance(); }, 0x1DF},
        {"run", [](const uNpc& u) { return u.isRunEnable(); }, 0x003},
        {"actionTech", [](const uNpc& u) { return u.isActionTechEnable(); }, 0x107},
        {"standing", [](const uNpc& u) { return u.isStandingAlive(); }, 0x003},
        {"surface", [](const uNpc& u) { return u.isSurfaceActionEnable(); }, 0x008},
        {"pickUp", [](const uNpc& u) { return u.isPickUpEnable(); }, 0x1DB},
        {"action", [](const uNpc& u) { return u.isActionEnable(); }, 0x3DB},
    };
    for (const Row& r : rows) {
        for (s32 s = 0; s <= 9; ++s) {
            npc.mActiveStatus = s;
            npc.mPrevActiveStatus = s;
            EXPECT_EQ(r.query(npc), ((r.statuses >> s) & 1) != 0) << r.name << " at status " << s;
        }
    }
}

TEST_F(PlayerQueryTest, UnderWaterRefusesWeaponsAndSalves) {
    npc.mActiveStatus = 4;
    EXPECT_FALSE(npc.isShotEnable());
    EXPECT_FALSE(npc.isAimEnable(true));
    EXPECT_FALSE(npc.isSalveEnable());
    EXPECT_FALSE(npc.isWeaponChangeEnable());
    EXPECT_FALSE(npc.isReloadEnable());
    EXPECT_FALSE(npc.isKnifeEnable(true));
    EXPECT_TRUE(npc.isFreeMoveStance());
}

TEST_F(PlayerQueryTest, RefusalChains) {
    // Forced caution stops the run.
    npc.mPlayerFlag |= uNpc::PF_FORCED_CAUTION;
    EXPECT_FALSE(npc.isRunEnable());
    npc.mPlayerFlag = 0;
    // The pad lock refuses the queries that test it.
    npc.mPlayerFlag |= uNpc::PF_PAD_LOCK;
    EXPECT_FALSE(npc.isFreeMoveStance());
    EXPECT_FALSE(npc.isEludeEnable(false));
    EXPECT_FALSE(npc.isActionTechEnable());
    EXPECT_FALSE(npc.isPickUpEnable());
    // ... but not an AI character.
    npc.setThinkMode(uCharaBase::THINK_AI);
    EXPECT_TRUE(npc.isFreeMoveStance());
    npc.setThinkMode(uCharaBase::THINK_PAD);
    npc.mPlayerFlag = 0;
    // Salve: never at full vitality, never without the item pack.
    npc.setVitality(1000.0f);
    EXPECT_FALSE(npc.isSalveEnable());
    // The weapon change needs the previous stance in the table too.
    npc.mActiveStatus = 1;
    npc.mPrevActiveStatus = 4;
    EXPECT_FALSE(npc.isWeaponChangeEnable());
    npc.mPrevActiveStatus = 5;
    EXPECT_TRUE(npc.isWeaponChangeEnable());
    // Object actions by kind.
    npc.mActiveStatus = 0;
    npc.mHealthStatus = 2;
    EXPECT_FALSE(npc.isObjectActionEnable(0));
    EXPECT_TRUE(npc.isObjectActionEnable(1));
    EXPECT_FALSE(npc.isObjectActionEnable(2));
    EXPECT_FALSE(npc.isObjectActionEnable(7));
    npc.flag |= 0x1;
    EXPECT_FALSE(npc.isObjectActionEnable(1));
    EXPECT_FALSE(npc.isEventActEnable());
    // The limit row follows the highest variant bit.
    npc.mControlFlag = 0x200 | 0x800;
    EXPECT_EQ(npc.getLimitRow(), 13);
    npc.mControlFlag = 0;
    EXPECT_EQ(npc.getLimitRow(), 0);
}

TEST_F(PlayerQueryTest, MotionBanksAndMotionInfo) {
    const u32 aimBanks[10] = {0x400, 0x600, 0x700, 0x400, 0x400, 0x400, 0x400, 0x400, 0x400, 0x400};
    const u32 moveBanks[10] = {0x500, 0xC00, 0xD00, 0x500, 0x500, 0x500, 0x500, 0x500, 0x800, 0x500};
    for (s32 s = 0; s <= 9; ++s) {
        npc.mActiveStatus = s;
        EXPECT_EQ(npc.getAimMotionBank(), aimBanks[s]) << s;
        EXPECT_EQ(npc.getMoveMotionBank(), moveBanks[s]) << s;
    }
    npc.mActiveStatus = 4;
    EXPECT_EQ(npc.getMotionInfo(1).motion, 0x40Bu);
    EXPECT_EQ(npc.getMotionInfo(2).motion, 0xFFFFu);
    npc.mActiveStatus = 0;
    EXPECT_EQ(npc.getMotionInfo(5).motion, 0x429u);  // can run
    npc.mPlayerFlag |= uNpc::PF_FORCED_CAUTION;
    EXPECT_EQ(npc.getMotionInfo(5).motion, 0x415u);
    EXPECT_EQ(npc.getMotionInfo(9).motion, 0xFFFFu);
    // The reload upper state gives its own whole-body motion, the status-5 twin at 5.
    KzDTI* none[13] = {};
    npc.getUpperStateManager()->createStates(none, 13);
    npc.getUpperStateManager()->changeState(9);
    EXPECT_EQ(npc.getMotionInfo(0).motion, 0x56Au);
    npc.mActiveStatus = 5;
    EXPECT_EQ(npc.getMotionInfo(0).motion, 0x56Cu);
    const uNpc::MotionInfo info = npc.getMotionInfo(0);
    EXPECT_FLOAT_EQ(info.speed, 1.0f);
    EXPECT_EQ(info.loop, 1);
}

TEST_F(PlayerQueryTest, AimMotionWithoutAimOrModel) {
    npc.mActiveStatus = 1;
    EXPECT_EQ(npc.getAimMotionId(), 0x63Du);
    // Aiming without a weapon to aim (no item pack) is refused: still 0x3D.
    npc.mIsAim_Net = true;
    EXPECT_EQ(npc.getAimMotionId(), 0x63Du);
    EXPECT_FLOAT_EQ(npc.getAimTurnRate(), 0.0f);
}

TEST_F(PlayerQueryTest, EludeWindowOpensOnceAndCoolsDown) {
    npc.setLowerStatus(3);
    EXPECT_TRUE(npc.mPlayerFlag & uNpc::PF_ELUDE_WINDOW);
    EXPECT_TRUE(npc.isEludeEnable(true));
    npc.mEludeWindowTimer.tiny_timer::update(1.0f);
    // The timer ran out: the flag alone is not enough.
    EXPECT_TRUE(npc.mPlayerFlag & uNpc::PF_ELUDE_WINDOW);
    EXPECT_FALSE(npc.isEludeEnable(true));
    npc.setLowerStatus(0);
    EXPECT_FALSE(npc.mPlayerFlag & uNpc::PF_ELUDE_WINDOW);
    EXPECT_TRUE(npc.mEludeCooldownTimer.isActive());
    // During the cool-down opening does nothing.
    npc.setEludeWindow(true);
    EXPECT_FALSE(npc.mPlayerFlag & uNpc::PF_ELUDE_WINDOW);
    // Closing a window that was not open starts no cool-down.
    npc.mEludeCooldownTimer.setActive(false);
    npc.setEludeWindow(false);
    EXPECT_FALSE(npc.mEludeCooldownTimer.isActive());
    // Hardest row: the window has no length.
    uNpc::sDifficulty = 2;
    npc.setEludeWindow(true);
    EXPECT_TRUE(npc.mPlayerFlag & uNpc::PF_ELUDE_WINDOW);
    npc.mEludeWindowTimer.tiny_timer::update(0.0f);
    EXPECT_FALSE(npc.isEludeEnable(true));
    uNpc::sDifficulty = 0;
    EXPECT_FLOAT_EQ(npc.getEludeRadius(true), 120.0f);
    EXPECT_FLOAT_EQ(npc.getEludeRadius(false), 250.0f);
}

TEST_F(PlayerQueryTest, AttackersSortedNearestFirstAndBounded) {
    uNpc a, b, c;
    npc.addAttacker(&a, 400.0f);
    npc.addAttacker(&b, 100.0f);
    npc.addAttacker(nullptr, 1.0f);
    npc.addAttacker(&c, 400.0f);
    ASSERT_EQ(npc.getAttackerNum(), 3u);
    EXPECT_EQ(npc.getAttacker(0), &b);
    EXPECT_EQ(npc.getAttacker(1), &c);
    EXPECT_EQ(npc.getAttacker(2), &a);
    for (int i = 0; i < 40; ++i) npc.addAttacker(&a, 1000.0f + i);
    EXPECT_EQ(npc.getAttackerNum(), 16u);
    EXPECT_EQ(npc.getAttacker(0), &b);
}

TEST_F(PlayerQueryTest, SwimVelocityAndRates) {
    npc.setSwimVelocityTarget(KzVector3(3.0f, 4.0f, 0.0f, 9.0f), 0.0f, easeLinear);
    EXPECT_FLOAT_EQ(npc.getSwimSpeed(), 5.0f);
    npc.resetBlendVector(2.0f, easeInOutCosine);
    EXPECT_FLOAT_EQ(npc.getSwimSpeed(), 5.0f);
    npc.mSwimVelocity.advance(1.0f);
    EXPECT_NEAR(npc.getSwimSpeed(), 2.5f, 1e-4f);
    npc.mActiveStatus = 6;
    EXPECT_FLOAT_EQ(npc.getShiftMoveRateX(), 1.0f);
    npc.mActiveStatus = 0;
    EXPECT_FLOAT_EQ(npc.getShiftMoveRateX(), 1.25f);
    EXPECT_FLOAT_EQ(npc.getRunSpeedRate(0), 0.94f);
    EXPECT_FLOAT_EQ(npc.getRunSpeedRate(1), 1.05f);
    // Right after the fast gait starts the speed curve holds the run back.
    npc.setLowerStatus(3);
    EXPECT_FLOAT_EQ(npc.getRunSpeedRate(1), 1.05f);
    npc.mLowerStatusTimer.tiny_timer::update(0.8f);
    EXPECT_LT(npc.getRunSpeedRate(1), 1.05f);
}

}  // namespace
}  // namespace player_test
