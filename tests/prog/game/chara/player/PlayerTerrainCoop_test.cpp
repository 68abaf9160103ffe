#include <gtest/gtest.h>

#include "engine/core/KzCrc.h"
#include "tests/prog/game/chara/player/PlayerFixture.h"

namespace player_test {
namespace {

TEST(PlayerTerrainTest, WallClassificationByHeightsAndAttribute) {
    struct Row {
        const char* what;
        s32 status;
        u32 attribute;
        f32 wallHeight, charaHeight, lowestCorner, groundHeight;
        bool water;
        f32 waterHeight;
        s32 kind, count;
        f32 back, startHeight;
        bool centre;
    };
    const Row rows[] = {
        {"low climb", 0, 0x1, 139.0f, 0, 0, 0, false, 0, 7, 0, 40.0f, 0, false},
        {"high climb at 140", 0, 0x1, 140.0f, 0, 0, 0, false, 0, 8, 0, 40.0f, 0, false},
        {"high climb at 239", 0, 0x20000000, 239.0f, 0, 0, 0, false, 0, 8, 0, 40.0f, 0, false},
        {"too high at 240", 0, 0x1, 240.0f, 0, 0, 0, false, 0, -1, 0, 0, 0, false},
        {"vault", 0, 0x4, 50.0f, 10.0f, 0, 0, false, 0, 9, 0, 60.0f, 10.0f, false},
        {"vault on the centre line", 0, 0x200000, 50.0f, 0, 0, 0, false, 0, 9, 0, 60.0f, 0, true},
        {"drop of 120", 1, 0x8, 0, 200.0f, 0, 80.0f, false, 0, 10, 120, 30.0f, 200.0f, false},
        {"drop of 119", 0, 0x10000008, 0, 200.0f, 0, 81.0f, false, 0, 11, 119, 30.0f, 200.0f, false},
        {"into deep water", 0, 0x8, 0, 500.0f, 0, 0.0f, true, 340.0f, 12, 500, 30.0f, 500.0f, false},
        {"shallow water", 0, 0x8, 0, 500.0f, 0, 0.0f, true, 100.0f, 10, 500, 30.0f, 500.0f, false},
        {"jump across", 2, 0x10, 0, 0, 0, 0, false, 0, 13, 0, 40.0f, 0, false},
        {"ladder", 0, 0x20, 0, 0, 0, 0, false, 0, 14, 0, 30.0f, 0, true},
        {"climb out at 70", 3, 0x1, 70.0f, 0.0f, 0.0f, 0, false, 0, 15, 0, 40.0f, 0.0f, false},
        {"water ladder one rung", 3, 0x20, 60.0f, 0.0f, 0.0f, 0, false, 0, 16, 1, 30.0f, 3.0f, false},
        {"water ladder three rungs", 3, 0x20, 160.0f, 0.0f, 0.0f, 0, false, 0, 16, 3, 30.0f, 3.0f, false},
        {"too high out of the water", 3, 0x1, 71.0f, 0.0f, 0.0f, 0, false, 0, -1, 0, 0, 0, false},
        {"nothing under water", 4, 0x1, 10.0f, 0, 0, 0, false, 0, -1, 0, 0, 0, false},
        {"no terrain bit", 0, 0x2, 10.0f, 0, 0, 0, false, 0, -1, 0, 0, 0, false},
    };
    for (const Row& r : rows) {
        uPlayer::TerrainWall w;
        w.activeStatus = r.status;
        w.attribute = r.attribute;
        w.wallHeight = r.wallHeight;
        w.charaHeight = r.charaHeight;
        w.lowestCorner = r.lowestCorner;
        w.groundHeight = r.groundHeight;
        w.waterFound = r.water;
        w.waterHeight = r.waterHeight;
        const uPlayer::TerrainOffer o = uPlayer::classifyTerrainWall(w);
        EXPECT_EQ(o.kind, r.kind) << r.what;
        if (o.kind < 0 || r.kind < 0) continue;
        EXPECT_EQ(o.count, r.count) << r.what;
        EXPECT_FLOAT_EQ(o.backOffset, r.back) << r.what;
        EXPECT_FLOAT_EQ(o.startHeight, r.startHeight) << r.what;
        EXPECT_EQ(o.onCentreLine, r.centre) << r.what;
    }
}

TEST(PlayerTerrainTest, StartPermissionByStance) {
    PlayerWorld world;
    uPlayer* p = makeChara<uPlayer>(0x80011000u);
    p->setThinkMode(uCharaBase::THINK_PAD);
    p->setMaxVitality(1000.0f);
    p->setVitality(1000.0f);
    const bool expected[] = {true, true, false, false, false, false, false, false, false, false};
    for (s32 status = 0; status < 10; ++status) {
        p->mActiveStatus = status;
        EXPECT_EQ(p->canStartAction(), expected[status]) << "status " << status;
    }
    p->mActiveStatus = 0;
    p->mPlayerFlag |= uNpc::PF_PAD_LOCK;
    EXPECT_FALSE(p->canStartAction());
    p->mPlayerFlag = 0;
    p->flag |= uNpc::FLAG_DEAD;
    EXPECT_FALSE(p->canStartAction());
    // A running action answers 1 whatever else holds.
    p->mTerrainActionState = 2;
    EXPECT_EQ(p->getTerrainActionState(), 1);
    delete p;
}

TEST(PlayerCoopFactorsTest, SupportRangeAndLevelScale) {
    PlayerWorld world;
    uPlayer* local = makeChara<uPlayer>(0x80011000u);
    uPlayer* partner = makeChara<uPlayer>(0x80011010u);
    local->mSerialID = 0;
    partner->mSerialID = 1;
    local->setState(cUnit::STATE_ACTIVE);
    partner->setState(cUnit::STATE_ACTIVE);
    // Outside sortie play there is never support, however near.
    EXPECT_FALSE(local->isInPartnerSupportRange());
    EXPECT_FALSE(partner->isInPartnerSupportRange());
    delete partner;
    delete local;

    EXPECT_FALSE(uPlayer::isWithinSupportLevel(0, 0.0f));
    EXPECT_TRUE(uPlayer::isWithinSupportLevel(1, 300.0f));
    EXPECT_FALSE(uPlayer::isWithinSupportLevel(1, 300.5f));
    EXPECT_TRUE(uPlayer::isWithinSupportLevel(3, 500.0f));

    EXPECT_EQ(uPlayer::getKillBonusLevelIndex(25, 10), 10);
    EXPECT_EQ(uPlayer::getKillBonusLevelIndex(20, 10), 10);
    EXPECT_EQ(uPlayer::getKillBonusLevelIndex(10, 13), -3);
    EXPECT_EQ(uPlayer::getKillBonusLevelIndex(1, 40), -10);
}

TEST(PlayerCoopFactorsTest, ReloadAndShotSpeeds) {
    PlayerWorld world;
    uPlayer* p = makeChara<uPlayer>(0x80011000u);
    p->mRateModifiers[uNpc::RATE_RELOAD_SHG] = 1.2f;
    p->mRateModifiers[uNpc::RATE_SHOT_SHG] = 0.0f;
    p->mRateModifiers[uNpc::RATE_SHOT_HDG] = 2.0f;

    uPlayer::CoopWeapon shotgun;
    shotgun.classId = 0x80051300u;
    // A weapon without parts in sortie play reloads at its family factor.
    EXPECT_FLOAT_EQ(p->computeReloadSpeed(shotgun, true), 1.2f);
    shotgun.hasReloadLevel = true;
    shotgun.reloadLevel = 0.5f;
    shotgun.hasCustomData = true;
    shotgun.reloadPart = 10.0f;
    shotgun.reloadBonus = 0.25f;
    EXPECT_FLOAT_EQ(p->computeReloadSpeed(shotgun, true), 1.2f * 0.5f * 1.1f * 1.25f);
    shotgun.reloadPartRate = 0.8f;
    EXPECT_FLOAT_EQ(p->computeReloadSpeed(shotgun, false), 0.8f * 1.25f);

    // A family modifier of 0 leaves the level and parts alone.
    shotgun.baseShotRate = 2.0f;
    shotgun.hasShotLevel = true;
    shotgun.shotLevel = 1.5f;
    shotgun.shotPart = 20.0f;
    EXPECT_FLOAT_EQ(p->computeShotSpeed(shotgun, true, false), 2.0f * 1.5f * 1.2f);
    uPlayer::CoopWeapon handgun;
    handgun.classId = 0x80051000u;
    EXPECT_FLOAT_EQ(p->computeShotSpeed(handgun, true, false), 2.0f);
    // Outside sortie play a charged machine-gun shot keeps the base rate.
    uPlayer::CoopWeapon machineGun;
    machineGun.classId = 0x80051200u;
    machineGun.baseShotRate = 3.0f;
    machineGun.shotPartRate = 0.5f;
    EXPECT_FLOAT_EQ(p->computeShotSpeed(machineGun, false, true), 3.0f);
    EXPECT_FLOAT_EQ(p->computeShotSpeed(machineGun, false, false), 1.5f);
    // Without an equipped weapon both speeds are plain.
    EXPECT_FLOAT_EQ(p->getReloadSpeed(), 1.0f);
    EXPECT_FLOAT_EQ(p->getShotSpeed(true), 1.0f);
    delete p;
}

TEST(PlayerWeaponHandTest, RightHandSetsByWeaponClass) {
    struct Row {
        u32 classId;
        bool force;
        const char* set;
        const char* sequence;
        u32 motion;
    };
    const Row rows[] = {
        {0x80051320u, false, "D_Default_S", "D_Sequence", 533},
        {0x80051420u, false, "D_Default_S", "D_Sequence", 533},
        {0x80051630u, false, "D_Default_R", "D_Sequence", 537},
        {0x80051B80u, false, "D_Default_H", "D_Sequence", 552},
        {0x80051000u, false, "", "", 0xFFFF},
        {0x80051000u, true, "D_Default_H", "D_Sequence", 0xFFFF},
    };
    for (const Row& r : rows) {
        u32 set = 0, sequence = 0;
        uPlayer::getHandSwitchMotionNamesOf(r.classId, r.force, &set, &sequence);
        EXPECT_EQ(set, crc32Text(r.set, 0xFFFFFFFFu)) << std::hex << r.classId;
        EXPECT_EQ(sequence, crc32Text(r.sequence, 0xFFFFFFFFu)) << std::hex << r.classId;
        EXPECT_EQ(uPlayer::getHandMotionOf(r.classId), r.motion) << std::hex << r.classId;
    }
}

}  // namespace
}  // namespace player_test
