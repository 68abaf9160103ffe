#include <gtest/gtest.h>

#include <vector>

#include "prog/game/chara/cCharaStateManager.h"
#include "prog/game/chara/cHitInfoPool.h"
#include "prog/game/chara/player/cVitalControl.h"
#include "tests/prog/game/chara/player/PlayerFixture.h"

namespace player_test {
namespace {

// A pad-driven player with full gauges, its states made and room for hits.
class DamageRoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        player = makeChara<uPlayer>(0x80011000u);
        player->mSerialID = 0;
        player->setThinkMode(uCharaBase::THINK_PAD);
        player->setup();
        player->setState(cUnit::STATE_ACTIVE);
        player->setMaxVitality(1000.0f);
        player->setVitality(1000.0f);
        player->mMaxLifePoint = player->mLifePoint = 2000.0f;
        player->mMaxOxygen = player->mOxygen = 90.0f;
        player->getVitalControl()->setup(player);
        player->getHitInfoPool()->allocate(8);
    }
    void TearDown() override { delete player; }

    static cFightHitInfo dmgTestHit(f32 damage, s32 kind, u32 hitFlags = 0, u32 attackFlags = 0) {
        cFightHitInfo hit;
        hit.setDamage(damage);
        hit.setFlags(hitFlags);
        hit.mAttackInfo.reactionType = kind;
        hit.mAttackInfo.addEffect = attackFlags;
        return hit;
    }
    // One frame with one hit: the damage step, then the pool is emptied.
    s32 dmgTestFrame(const cFightHitInfo& hit) {
        player->getHitInfoPool()->clear();
        player->getHitInfoPool()->add(hit);
        player->updateDamage();
        return player->getStateManager()->mNowStateID;
    }

    PlayerWorld world;
    uPlayer* player = nullptr;
};

TEST_F(DamageRoadTest, TakenDamageByStanceAndControlFlag) {
    struct Row {
        s32 status;
        u32 controlFlag;
        f32 damage;
        f32 expected;
    };
    const Row rows[] = {
        {0, uNpc::CF_NO_DAMAGE, 50.0f, 0.0f},  // no damage at all
        {3, 0, 50.0f, 0.0f},                   // on the water surface
        {4, 0, 30.0f, 1.0f},                   // under water a thirtieth, rounded up
        {4, 0, 31.0f, 2.0f},
        {0, 0, 12.2f, 13.0f},                  // raised to the next whole number
        {1, 0, 40.0f, 40.0f},
    };
    for (const Row& r : rows) {
        player->mActiveStatus = r.status;
        player->mControlFlag = r.controlFlag;
        const cFightHitInfo hit = dmgTestHit(r.damage, 1);
        EXPECT_FLOAT_EQ(player->calcDamage(&hit), r.expected) << "status " << r.status << " damage " << r.damage;
    }
    // Outside co-op play the damage rate does not apply.
    player->mActiveStatus = 0;
    player->mControlFlag = 0;
    player->mDamageRate = 0.5f;
    const cFightHitInfo hit = dmgTestHit(40.0f, 1);
    EXPECT_FLOAT_EQ(player->calcDamage(&hit), 40.0f);
}

TEST_F(DamageRoadTest, AHitLowersTheGaugesThroughTheHitReception) {
    const cFightHitInfo one = dmgTestHit(1.0f, 1);
    ASSERT_NE(player->onHit(&one), 0);
    // A small hit still takes the minimum of 100 life points.
    EXPECT_FLOAT_EQ(player->mLifePoint, 1900.0f);
    EXPECT_FLOAT_EQ(player->getVitality(), 999.0f);

    // Under water only the oxygen falls, by the scaled damage.
    player->mActiveStatus = 4;
    const cFightHitInfo thirty = dmgTestHit(30.0f, 1);
    ASSERT_NE(player->onHit(&thirty), 0);
    EXPECT_FLOAT_EQ(player->mOxygen, 89.0f);
    EXPECT_FLOAT_EQ(player->getVitality(), 999.0f);
    EXPECT_FLOAT_EQ(player->mLifePoint, 1900.0f);

    // Life points are left alone once the vitality is above their maximum.
    player->mActiveStatus = 0;
    player->mMaxLifePoint = player->mLifePoint = 500.0f;
    const cFightHitInfo ten = dmgTestHit(10.0f, 1);
    player->onHit(&ten);
    EXPECT_FLOAT_EQ(player->mLifePoint, 500.0f);
    EXPECT_FLOAT_EQ(player->getVitality(), 989.0f);
}

TEST_F(DamageRoadTest, ReactionKindByStanceAndHitKind) {
    struct Row {
        s32 status;
        s32 kind;
        s32 expected;
    };
    const Row rows[] = {
        {3, 23, 10}, {3, 1, 0},   {4, 23, 10}, {4, 1, 0},   {5, 1, 11},  {5, 2, 12},  {5, 18, 0}, {5, 26, 0},
        {6, 5, 14},  {7, 2, 15},  {6, 23, 0},  {0, 0, 0},   {0, 3, 5},   {0, 12, 2},  {0, 13, 6}, {0, 16, 7},
        {0, 17, 8},  {0, 18, 9},  {0, 22, 4},  {0, 23, 10}, {0, 25, 13}, {1, 2, 1},   {2, 26, 1},
    };
    for (const Row& r : rows) {
        player->mActiveStatus = r.status;
        const cFightHitInfo hit = dmgTestHit(1.0f, r.kind);
        EXPECT_EQ(player->getDamageReaction(&hit), r.expected) << "status " << r.status << " kind " << r.kind;
    }
    // A player driven by the partner AI reacts to kind 25 as to a plain hit,
    // and a dying one does not stagger from kind 18.
    player->mActiveStatus = 0;
    player->setThinkMode(uCharaBase::THINK_AI);
    const cFightHitInfo k25 = dmgTestHit(1.0f, 25);
    EXPECT_EQ(player->getDamageReaction(&k25), 1);
    player->mHealthStatus = 2;
    const cFightHitInfo k18 = dmgTestHit(1.0f, 18);
    EXPECT_EQ(player->getDamageReaction(&k18), 0);
    EXPECT_EQ(player->getDamageReaction(nullptr), 0);
}

TEST_F(DamageRoadTest, RepeatedHitsReactFromTheFifthWithinTheWindow) {
    const s32 before = player->getStateManager()->mNowStateID;
    // Kind 3 asks for the lay-on reaction (lower state 30).
    const cFightHitInfo repeated = dmgTestHit(1.0f, 3, 0x8u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(dmgTestFrame(repeated), before) << "hit " << i + 1;
    EXPECT_EQ(dmgTestFrame(repeated), 30);
    EXPECT_EQ(player->mRepeatHitCount, 0);

    // Once the 2 s window runs out the count starts over.
    player->getStateManager()->mNowStateID = before;
    for (int i = 0; i < 4; ++i) dmgTestFrame(repeated);
    player->updateRepeatHitWindow(2.1f);
    EXPECT_EQ(player->mRepeatHitCount, 0);
    EXPECT_EQ(dmgTestFrame(repeated), before);
}

TEST_F(DamageRoadTest, KillingHitsAndTheCannotDieFlag) {
    // A killing hit outside a session kills: kind 1 gives the plain dead state.
    player->setVitality(0.0f);
    EXPECT_EQ(dmgTestFrame(dmgTestHit(1.0f, 1)), 50);
    EXPECT_TRUE(player->flag & uNpc::FLAG_DEAD);
    EXPECT_FLOAT_EQ(player->mOxygen, 0.0f);
    // A dead character takes no further damage step.
    player->getStateManager()->mNowStateID = 0;
    EXPECT_EQ(dmgTestFrame(dmgTestHit(1.0f, 3)), 0);

    // With control flag 4 even an instant kill leaves 1 vitality.
    player->flag &= ~uNpc::FLAG_DEAD;
    player->mControlFlag = 0x4;
    player->setVitality(0.0f);
    dmgTestFrame(dmgTestHit(1.0f, 3, 0, 0x4u));
    EXPECT_FALSE(player->flag & uNpc::FLAG_DEAD);
    EXPECT_FLOAT_EQ(player->getVitality(), 1.0f);

    // A survive flag holds the vitality at 3.
    player->mControlFlag = 0;
    player->setVitality(0.0f);
    dmgTestFrame(dmgTestHit(1.0f, 3, 0x200000u));
    EXPECT_FALSE(player->flag & uNpc::FLAG_DEAD);
    EXPECT_FLOAT_EQ(player->getVitality(), 3.0f);
}

TEST_F(DamageRoadTest, UnderWaterAnInstantKillDrowns) {
    player->mActiveStatus = 4;
    EXPECT_EQ(dmgTestFrame(dmgTestHit(1.0f, 1, 0, 0x4u)), 56);
    EXPECT_TRUE(player->flag & uNpc::FLAG_DEAD);

    // The cannot-die flag keeps both the oxygen and the life.
    player->flag &= ~uNpc::FLAG_DEAD;
    player->mOxygen = 50.0f;
    player->mControlFlag = 0x4;
    player->getStateManager()->mNowStateID = 0;
    dmgTestFrame(dmgTestHit(1.0f, 1, 0, 0x4u));
    EXPECT_FLOAT_EQ(player->mOxygen, 50.0f);
    EXPECT_FALSE(player->flag & uNpc::FLAG_DEAD);
    EXPECT_TRUE(player->drown());
    EXPECT_FALSE(player->flag & uNpc::FLAG_DEAD);
}

TEST_F(DamageRoadTest, RecoveryRefillsAndDeathStops) {
    player->setVitality(100.0f);
    player->mLifePoint = 10.0f;
    player->recoverFull();
    EXPECT_FLOAT_EQ(player->getVitality(), 1000.0f);
    EXPECT_FLOAT_EQ(player->mLifePoint, 2000.0f);

    player->setVitality(100.0f);
    player->setDead(0x80031000u);
    player->recoverFull();
    EXPECT_FLOAT_EQ(player->getVitality(), 0.0f);

    // The peer's rescue answers: 4 revives a dying character, 5 heals it.
    uPlayer* other = makeChara<uPlayer>(0x80011010u);
    other->setMaxVitality(1000.0f);
    other->setVitality(3.0f);
    other->mMaxLifePoint = 2000.0f;
    other->getVitalControl()->setup(other);
    other->getVitalControl()->startDying();
    other->receiveDyingSync(5);
    EXPECT_FLOAT_EQ(other->getVitality(), 1000.0f);
    EXPECT_FLOAT_EQ(other->mLifePoint, 2000.0f);
    delete other;
}

// A stage object waiting for the shared key.
class dmgTestKeyUser : public KzObject {
public:
    void onKey(s32 granted) { answers.push_back(granted); }
    std::vector<s32> answers;
};

TEST_F(DamageRoadTest, SharedKeyOutsideASessionAnswersAtOnce) {
    dmgTestKeyUser door;
    // Without a key in the pack the door is told no at once; nothing stays pending.
    player->requestCoopKey(&door, static_cast<uPlayer::CoopKeyCall>(&dmgTestKeyUser::onKey));
    ASSERT_EQ(door.answers.size(), 1u);
    EXPECT_EQ(door.answers[0], 0);
    EXPECT_FALSE(player->hasPendingCoopKey());
    // A reply without a pending request calls nothing.
    player->onCoopKeyReply(true);
    EXPECT_EQ(door.answers.size(), 1u);
}

}  // namespace
}  // namespace player_test
