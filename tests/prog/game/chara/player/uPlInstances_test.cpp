#include "prog/game/chara/player/uPlInstances.h"

#include <gtest/gtest.h>

#include "prog/game/chara/cCharaStateManager.h"
#include "prog/game/game_systems/sGameSystemsHolder.h"
#include "tests/prog/game/chara/player/PlayerFixture.h"

// A story character of the NPC scheme.
struct TestTarvell;
template <>
KZ_DTI_DEFINE_NAMED(uNp<TestTarvell>, "uNp< TestTarvell >", uNpc, 0x80021000u, 0, true);

namespace player_test {
namespace {

TEST(PlayerClasses, ThirtyTwoClassesByIdWithTheirFamilies) {
    PlayerWorld world;
    for (const PlayerClassEntry& e : PLAYER_CLASSES) {
        KzDTI* dti = KzDTI::findById(e.id);
        ASSERT_NE(dti, nullptr) << e.name;
        EXPECT_STREQ(dti->getName(), e.name);
        EXPECT_EQ(dti->getParent(), &uPlayer::DTI) << e.name;
        uNpc* chara = createCharaById(e.id);
        ASSERT_NE(chara, nullptr) << e.name;
        EXPECT_EQ(chara->getCharaID(), e.id);
        EXPECT_TRUE(chara->isPlayer());
        EXPECT_EQ(player_id::makeCharaId(1, (e.id >> 4) & 0xF, (e.id >> 8) & 0xF), e.id) << e.name;
        delete chara;
    }
    // The base class itself is never made.
    EXPECT_EQ(uPlayer::DTI.newInstance(), nullptr);
    EXPECT_EQ(createCharaById(0x80011FF0u), nullptr);

    u32 ostel = 0;
    for (const PlayerClassEntry& e : PLAYER_CLASSES)
        if (player_id::isSameFamily(e.id, 0x80011050u)) ++ostel;
    EXPECT_EQ(ostel, 3u);
    EXPECT_FALSE(player_id::isSameFamily(0x80021050u, 0x80011050u));
    EXPECT_TRUE(player_id::isSameFamily(0x800111a0u, 0x800110a0u));
    EXPECT_TRUE(player_id::isSameFamily(0x800115a0u, 0x800110a0u));
}

class PlayerSetupTest : public ::testing::Test {
protected:
    PlayerWorld world;
};

TEST_F(PlayerSetupTest, MachinesStartInMoveAndWaitAndLifeByDifficulty) {
    uPlayer* p = makeChara<uPlayer>(0x80011000u);
    p->setThinkMode(uCharaBase::THINK_AI);
    p->setup();
    EXPECT_EQ(p->getStateManager()->mNowStateID, 5);
    EXPECT_EQ(p->getStateManager()->getNowStateNo(), 2);
    EXPECT_EQ(p->getUpperStateManager()->mNowStateID, 2);
    EXPECT_EQ(p->getStateManager()->getStateNum(), 72);
    EXPECT_EQ(p->getUpperStateManager()->getStateNum(), 13);
    EXPECT_FLOAT_EQ(p->getVitality(), 1000.0f);
    EXPECT_FLOAT_EQ(p->mLifePoint, 500.0f);
    EXPECT_FLOAT_EQ(p->mMinLifePoint, 100.0f);
    EXPECT_FLOAT_EQ(p->mOxygen, 120.0f);
    EXPECT_FALSE(p->mPlayerFlag & uNpc::PF_NOT_PARTNER);
    EXPECT_TRUE(p->flag & 0x80);
    delete p;

    sGameSystemsHolder<game_systems::Game> game;
    game.getData().setGameMode(game_systems::GAME_MODE_COOP);
    uNpc::sDifficulty = 0;
    uPlayer* q = makeChara<uPlayer>(0x80011010u);
    q->setup();
    EXPECT_FLOAT_EQ(q->mLifePoint, 350.0f);
    EXPECT_FLOAT_EQ(q->mMaxLifePoint, 350.0f);
    EXPECT_FLOAT_EQ(q->mOxygen, 90.0f);
    delete q;
}

TEST_F(PlayerSetupTest, OwnLivePlayerKeepsItsScale) {
    uPlayer* own = makeChara<uPlayer>(0x80011050u);
    own->mSerialID = 0;
    own->setState(cUnit::STATE_ACTIVE);
    own->setup();
    EXPECT_FLOAT_EQ(own->mScale.x, 1.0f);
    uPlayer* partner = makeChara<uPlayer>(0x80011150u);
    partner->mSerialID = 1;
    partner->setState(cUnit::STATE_ACTIVE);
    partner->setup();
    EXPECT_FLOAT_EQ(partner->mScale.y, 0.97f);
    uNpc* npc = createCharaById(0x80021000u);
    ASSERT_NE(npc, nullptr);
    npc->setup();
    EXPECT_FLOAT_EQ(npc->mScale.z, 0.98f);
    EXPECT_TRUE(npc->isAiControlled());
    delete npc;
    delete partner;
    delete own;
}

}  // namespace
}  // namespace player_test
