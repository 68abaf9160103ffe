#include "prog/game/chara/uCharaBase.h"

#include <gtest/gtest.h>

#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/sound/rSoundRequest.h"
#include "engine/sound/rSoundStreamRequest.h"
#include "prog/game/chara/cHitInfoPool.h"
#include "prog/game/chara/cNetInterpMove.h"
#include "prog/game/chara/rAttackParam.h"
#include "prog/game/chara/uCallThink.h"
#include "tests/prog/game/chara/CharaFixture.h"

namespace chara_test {
namespace {

class CharaBaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        gCharaLog.clear();
        victim.setMaxVitality(100.0f);
        victim.setVitality(100.0f);
        victim.getHitInfoPool()->allocate(10);
        victim.setThinkMode(uCharaBase::THINK_AI);
        attacker.setThinkMode(uCharaBase::THINK_PAD);
    }
    cFightHitInfo hitBy(uCharaBase* by, f32 damage) {
        cFightHitInfo h;
        h.mpAttacker = by;
        h.mpSource = by;
        h.setDamage(damage);
        return h;
    }

    CharaWorld world;
    tEnemy victim;
    tPlayer attacker;
};

TEST_F(CharaBaseTest, VitalityKeepsWholeNumbersWithinItsCeiling) {
    struct {
        f32 set;
        f32 stored;
    } cases[] = {{12.7f, 12.0f}, {-3.5f, -3.0f}, {0.99f, 0.0f}, {250.0f, 250.0f}};
    for (const auto& c : cases) {
        victim.setVitality(c.set);
        EXPECT_FLOAT_EQ(victim.getVitality(), c.stored) << c.set;
    }
    victim.setVitality(40.0f);
    victim.decreaseVitality(70.5f);
    EXPECT_FLOAT_EQ(victim.getVitality(), 0.0f);
    victim.increaseVitality(99.9f);
    EXPECT_FLOAT_EQ(victim.getVitality(), 99.0f);
    victim.increaseVitality(5.0f);
    EXPECT_FLOAT_EQ(victim.getVitality(), 100.0f);
    victim.setMaxVitality(33.8f);
    EXPECT_FLOAT_EQ(victim.getMaxVitality(), 33.0f);
}

TEST_F(CharaBaseTest, HitsThatAreRefusedChangeNothing) {
    cFightHitInfo h = hitBy(&attacker, 10.0f);
    victim.flag |= uCharaBase::FLAG_NO_HIT;
    EXPECT_TRUE(victim.isNoDamage());
    EXPECT_EQ(victim.onHit(&h), 0);
    victim.flag &= ~uCharaBase::FLAG_NO_HIT;
    // A non-player refuses hits of an attack whose owner is a network copy.
    attacker.setThinkMode(uCharaBase::THINK_NET);
    EXPECT_EQ(victim.onHit(&h), 0);
    attacker.setThinkMode(uCharaBase::THINK_PAD);
    // A player copy refuses every hit.
    attacker.getHitInfoPool()->allocate(4);
    attacker.setMaxVitality(50.0f);
    attacker.setVitality(50.0f);
    attacker.setThinkMode(uCharaBase::THINK_NET);
    cFightHitInfo fromEnemy = hitBy(&victim, 5.0f);
    EXPECT_EQ(attacker.onHit(&fromEnemy), 0);
    EXPECT_FLOAT_EQ(attacker.getVitality(), 50.0f);
    // acceptHit's refusal.
    victim.mAccept = 0;
    EXPECT_EQ(victim.onHit(&h), 0);
    EXPECT_FLOAT_EQ(victim.getVitality(), 100.0f);
    EXPECT_EQ(victim.getHitInfoPool()->getCount(), 0);
    EXPECT_FALSE(victim.hasHitInfo());
}

TEST_F(CharaBaseTest, DamageIsCappedScaledForThePartnerAndAppliedEvenWhenThePoolIsFull) {
    struct {
        bool ai;
        f32 rate;
        f32 damage;
        f32 left;  // from 100 after one hit; the maximum lifted to 3e9 for the large one
    } cases[] = {
        {true, 0.55f, 10.0f, 94.0f},   // 5.5 rounded up
        {false, 0.55f, 10.0f, 90.0f},  // not under AI: no rate
        {true, 0.0f, 10.0f, 100.0f},
        {false, 0.0f, 0.0f, 100.0f},   // still decreases by 0 and checks
    };
    for (const auto& c : cases) {
        victim.setVitality(100.0f);
        attacker.mAi = c.ai;
        cFightHitInfo h = hitBy(&attacker, c.damage);
        h.mPartnerRate = c.rate;
        EXPECT_EQ(victim.onHit(&h), 2);
        EXPECT_FLOAT_EQ(victim.getVitality(), c.left) << c.ai << " " << c.rate;
    }
    attacker.mAi = false;
    attacker.mGiven = 0.0f;
    victim.setMaxVitality(3e9f);
    victim.setVitality(2e9f);
    cFightHitInfo huge = hitBy(&attacker, 3e9f);
    victim.onHit(&huge);
    EXPECT_FLOAT_EQ(victim.getVitality(), 1e9f);
    EXPECT_FLOAT_EQ(attacker.mGiven, 1e9f);
    // A full pool keeps its records, the damage still lands.
    victim.getHitInfoPool()->clear();
    victim.setMaxVitality(100.0f);
    victim.setVitality(100.0f);
    for (u32 i = 0; i < 12; ++i) {
        cFightHitInfo h = hitBy(&attacker, 1.0f);
        victim.onHit(&h);
    }
    EXPECT_EQ(victim.getHitInfoPool()->getCount(), 10);
    EXPECT_FLOAT_EQ(victim.getVitality(), 88.0f);
    EXPECT_TRUE(victim.hasHitInfo());
}

TEST_F(CharaBaseTest, IdentityAndSetUp) {
    tEnemy fresh;
    EXPECT_EQ(fresh.getCharaID(), 0x80030F01u);
    EXPECT_TRUE(fresh.isEnemy());
    EXPECT_EQ(fresh.getThinkMode(), uCharaBase::THINK_AI);
    fresh.mSerialID = 12;
    fresh.flag |= uCharaBase::FLAG_NET_SYNC;
    fresh.setup();
    EXPECT_EQ(fresh.getCharaID(), 0x80030F01u);
    EXPECT_EQ(fresh.controlFlag & 0xB, 0xBu);
    EXPECT_NE(fresh.flag & uCharaBase::FLAG_SYNC_HITS, 0u);
    ASSERT_NE(fresh.getThinkUnit(), nullptr);
    EXPECT_EQ(fresh.getThinkUnit()->mThinkMode, uCharaBase::THINK_AI);
    ASSERT_NE(fresh.getProcedure(), nullptr);
    EXPECT_FLOAT_EQ(fresh.getProcedure()->mInterval, 1.0f);
    EXPECT_NE(fresh.getNetInterpMove(), nullptr);
    EXPECT_EQ(world.mCharas.getCharaFromSerialID(12), &fresh);
    // No think unit: think mode 0, states still move.
    tPositionTaker object;
    object.flag |= uCharaBase::FLAG_NO_THINK;
    object.setup();
    EXPECT_EQ(object.getThinkUnit(), nullptr);
    EXPECT_EQ(object.getThinkMode(), uCharaBase::THINK_NONE);
    EXPECT_EQ(object.getNetInterpMove(), nullptr);
    EXPECT_EQ(object.flag & uCharaBase::FLAG_SYNC_HITS, 0u);
    KzDTI* one[1] = {&tLogState::DTI};
    object.getStateManager()->createStates(one, 1);
    object.getStateManager()->changeState(0);
    gCharaLog.clear();
    object.enableMove();
    object.move();
    EXPECT_EQ(gCharaLog, (std::vector<std::string>{"s.move"}));
    // Players send their position twice as often.
    tPlayer p;
    EXPECT_FLOAT_EQ(p.getPositionSyncInterval(), 0.5f);
}

TEST_F(CharaBaseTest, AttackParametersAndOtherResourcesFindTheirPlace) {
    auto* atp = new rAttackParam;
    EXPECT_TRUE(victim.setResource(atp));
    EXPECT_EQ(victim.getAttackParam()->getResource(), atp);
    atp->release();
    EXPECT_FALSE(victim.setResource(nullptr));
    // The reflected page names the language resources in code page 932.
    KzPropertyList list;
    victim.createProperty(&list);
    bool found = false;
    for (KzProperty* p = list.getOldest(); p; p = p->mpNext)
        if (p->mName && std::string(p->mName) == "\x8C\xBE\x8C\xEA\x83\x8A\x83\x5C\x81\x5B\x83\x58") found = true;  // 言語リソース
    EXPECT_TRUE(found);
}

TEST_F(CharaBaseTest, MovesAccumulateAndCorrectionsShiftTheDrawnPose) {
    victim.addMove(KzVector3{1.0f, 0.0f, 0.0f, 0.0f});
    victim.addMove(KzVector3{0.0f, 2.0f, 0.0f, 0.0f});
    victim.applyMove();
    EXPECT_FLOAT_EQ(victim.mPos.x, 1.0f);
    EXPECT_FLOAT_EQ(victim.mPos.y, 2.0f);
    EXPECT_FLOAT_EQ(victim.getLastMove().y, 2.0f);
    EXPECT_FLOAT_EQ(victim.getMoveAccumulator().lengthSq(), 0.0f);
    victim.updateWorldMatrix();
    const f32 before = victim.getWorldMatrix().m[3][2];
    victim.moveBy(KzVector3{0.0f, 0.0f, 1e-4f, 0.0f});  // below the threshold
    EXPECT_FALSE(victim.isMoved());
    victim.moveBy(KzVector3{0.0f, 0.0f, 5.0f, 0.0f});
    EXPECT_TRUE(victim.isMoved());
    EXPECT_FLOAT_EQ(victim.getWorldMatrix().m[3][2], before + 5.0f);
    // Front checks of no length ask nothing.
    u32 hitWord = 0;
    KzVector3 point{0.0f, 0.0f, 0.0f, 0.0f};
    EXPECT_FALSE(victim.checkFrontHit(0.0f, 10.0f, 0, &hitWord, &point));
    KzVector3 upper{0.0f, 0.0f, 0.0f, 0.0f};
    victim.getAimPoint(&upper);
    EXPECT_FLOAT_EQ(upper.y, victim.mPos.y + 150.0f);
}

TEST_F(CharaBaseTest, TheFirstHitOfAFrameReachesBothSides) {
    victim.flag |= uCharaBase::FLAG_SYNC_HITS | uCharaBase::FLAG_ACTIVE;
    cFightHitInfo h = hitBy(&attacker, 1.0f);
    victim.onHit(&h);
    victim.onHit(&h);
    victim.updateNetSync();
    EXPECT_EQ(gCharaLog, (std::vector<std::string>{"takeHit"}));
    // The states of the frame still see the hits; applyMove clears them.
    EXPECT_EQ(victim.getHitInfoPool()->getCount(), 2);
    victim.applyMove();
    EXPECT_EQ(victim.getHitInfoPool()->getCount(), 0);
    // Hidden or unadjusted characters process nothing.
    gCharaLog.clear();
    victim.onHit(&h);
    victim.flag |= uCharaBase::FLAG_NO_ADJUST;
    victim.updateNetSync();
    EXPECT_TRUE(gCharaLog.empty());
}

TEST_F(CharaBaseTest, AnInactiveCharacterDoesNothingInItsPasses) {
    KzDTI* one[1] = {&tLogState::DTI};
    victim.getStateManager()->createStates(one, 1);
    victim.getStateManager()->changeState(0);
    victim.addMove(KzVector3{3.0f, 0.0f, 0.0f, 0.0f});
    gCharaLog.clear();
    victim.move();
    victim.lateMove();
    victim.finalMove();
    EXPECT_TRUE(gCharaLog.empty());
    EXPECT_FLOAT_EQ(victim.mPos.x, 0.0f);
    victim.enableMove();
    victim.flag |= uCharaBase::FLAG_FROZEN;
    victim.move();
    EXPECT_TRUE(gCharaLog.empty());  // frozen: no state update
    EXPECT_FLOAT_EQ(victim.mPos.x, 3.0f);
    // Attached to a hidden parent, a character hides too and holds its states.
    victim.flag &= ~uCharaBase::FLAG_FROZEN;
    victim.setParent(&attacker, -1);
    attacker.flag |= uCharaBase::FLAG_HIDDEN;
    victim.move();
    EXPECT_TRUE(victim.isHidden());
    EXPECT_TRUE(gCharaLog.empty());
    attacker.flag &= ~uCharaBase::FLAG_HIDDEN;
    victim.move();
    EXPECT_FALSE(victim.isHidden());
    EXPECT_EQ(gCharaLog, (std::vector<std::string>{"s.move"}));
    victim.setParent(nullptr, -1);
}

}  // namespace
}  // namespace chara_test

namespace chara_test {
namespace {

TEST(CharaHitEffectTest, KindsPickTheirGroupAndPreset) {
    struct {
        u32 kind;
        s32 group, preset;
    } cases[] = {{0, 0, 202}, {3, 0, 202}, {4, 1, 203}, {5, 2, 204}, {6, 4, 205},
                 {7, 10, 206}, {8, 221, -1}, {13, 223, -1}, {15, 227, -1}, {16, 0, 202}};
    for (const auto& c : cases) {
        EXPECT_EQ(uCharaBase::getHitEffectGroup(c.kind), c.group) << c.kind;
        EXPECT_EQ(uCharaBase::getHitPresetEffect(c.group), c.preset) << c.kind;
    }
    EXPECT_EQ(uCharaBase::getHitPresetEffect(3), 200);
}

}  // namespace
}  // namespace chara_test

namespace chara_test {
namespace {

TEST(CharaSoundTest, SoundResourcesReachTheMotionSounds) {
    CharaWorld world;
    tEnemy chara;
    uGreSoundMotionSe* se = chara.getMotionSe();
    ASSERT_NE(se, nullptr);
    auto* request = new rSoundRequest;
    EXPECT_TRUE(chara.setResource(request));
    EXPECT_EQ(se->getRequest(0), request);
    auto* language = new rSoundRequest;
    auto* stream = new rSoundStreamRequest;
    // Tools and object files set them through the reflected entries.
    KzPropertyList list;
    chara.createProperty(&list);
    for (KzProperty* p = list.getOldest(); p; p = p->mpNext) {
        if (!p->mName) continue;
        const std::string name = p->mName;
        if (name == "\x8C\xBE\x8C\xEA\x83\x8A\x83\x5C\x81\x5B\x83\x58") p->setObject(language);  // 言語リソース
        if (name == "\x8C\xBE\x8C\xEA\x83\x58\x83\x67\x83\x8A\x81\x5B\x83\x80") p->setObject(stream);  // 言語ストリーム
    }
    EXPECT_EQ(se->getRequest(1), language);
    EXPECT_EQ(se->getStreamBank(), stream);
    EXPECT_EQ(language->getRefCount(), 3);  // ours, the character's, the sounds'
    request->release();
    language->release();
    stream->release();
    // Hidden characters are muted by their sounds.
    chara.flag |= uCharaBase::FLAG_HIDDEN;
    se->move();
    EXPECT_TRUE(se->isMuted());
}

}  // namespace
}  // namespace chara_test
