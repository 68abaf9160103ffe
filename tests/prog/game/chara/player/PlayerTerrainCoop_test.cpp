#include <gtest/gtest.h>

#include "engine/core/KzCrc.h"
#include "engine/core/KzPropertyList.h"
#include "prog/game/camera/sGameCamera.h"
#include "prog/game/chara/cCharaStateManager.h"
#include "prog/game/chara/cNeckControl.h"
#include "prog/game/chara/player/cActionCommand.h"
#include "prog/game/chara/player/cActionCommandNetSync.h"
#include "prog/game/chara/player/sActionCommand.h"
#include "prog/game/chara/uCnsWaistControl.h"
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

// The start offsets come from the reflected tuning, so an edit in the
// property page moves where the action starts.
TEST(PlayerTerrainTest, EditedTuningMovesTheStart) {
    PlayerWorld world;
    uPlayer* p = makeChara<uPlayer>(0x80011000u);
    KzPropertyList list;
    p->createProperty(&list);
    const char* vaultStartName = "\x82\xCC\x82\xE8\x89\x7A\x82\xA6\x82\xE9\x8A\x4A\x8E\x6E\x88\xCA\x92\x75";  // のり越える開始位置
    KzProperty* vaultStart = list.findByName(vaultStartName);
    ASSERT_NE(vaultStart, nullptr);
    uPlayer::TerrainWall w;
    w.attribute = 0x4;
    w.wallHeight = 50.0f;
    EXPECT_FLOAT_EQ(uPlayer::classifyTerrainWall(w).backOffset, 60.0f);
    vaultStart->setF32(75.0f);
    EXPECT_FLOAT_EQ(uPlayer::classifyTerrainWall(w).backOffset, 75.0f);
    vaultStart->setF32(60.0f);
    delete p;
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
    // A found action is offered at its start with its facing; kind -1 withdraws it.
    uPlayer::TerrainWall wall;
    wall.attribute = 0x1;
    wall.wallHeight = 150.0f;
    p->applyTerrainOffer(uPlayer::classifyTerrainWall(wall), KzVector3(1.0f, 2.0f, 3.0f, 0.0f), 0.5f);
    EXPECT_EQ(p->mTerrainActionKind, 8);
    EXPECT_EQ(p->mTerrainActionState, 1);
    EXPECT_FLOAT_EQ(p->mTerrainActionPos.z, 3.0f);
    EXPECT_FLOAT_EQ(p->mTerrainActionHeight, 0.5f);
    p->applyTerrainOffer(uPlayer::TerrainOffer(), KzVector3(0.0f, 0.0f, 0.0f, 0.0f), 0.0f);
    EXPECT_EQ(p->mTerrainActionKind, -1);
    EXPECT_EQ(p->mTerrainActionState, 0);
    // A running action answers 1 whatever else holds.
    p->mTerrainActionState = 2;
    EXPECT_EQ(p->getTerrainActionState(), 1);
    delete p;
}

// A co-op session that only counts what it sends.
struct TerrainCmdLink : cActionCommandNetLink {
    bool isInSession() override { return true; }
    bool isCoopPlay() override { return true; }
    s32 getMemberNum() override { return 2; }
    void sendAndRunLocal(cRemoteProcedure*, cRemoteCall*, u32) override { ++sent; }
    s32 sent = 0;
};

// A pad-driven local player (serial 0) set up with the command system, and
// a partner player of the other machine when asked for.
struct TerrainCmdWorld {
    explicit TerrainCmdWorld(bool withPartner) {
        local = makeChara<uPlayer>(0x80011000u);
        local->mSerialID = 0;
        local->setThinkMode(uCharaBase::THINK_PAD);
        local->setState(cUnit::STATE_ACTIVE);
        local->setup();
        if (withPartner) {
            partner = makeChara<uPlayer>(0x80011010u);
            partner->mSerialID = 1;
            partner->setThinkMode(uCharaBase::THINK_NET);
            partner->setState(cUnit::STATE_ACTIVE);
        }
    }
    ~TerrainCmdWorld() {
        delete partner;
        delete local;
    }
    cActionCommand* command() const { return local->getTerrainCommand(); }
    PlayerWorld world;
    sActionCommand commands;
    uPlayer* local = nullptr;
    uPlayer* partner = nullptr;
};

TEST(PlayerTerrainCommandTest, SetUpGivesOnlyAPadPlayerItsCommand) {
    TerrainCmdWorld w(false);
    cActionCommand* c = w.command();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->mInputType, cActionCommand::INPUT_TRIGGER_BUTTON);
    EXPECT_EQ(c->mParam1.i, cActionCommand::BUTTON_CONTEXT);
    EXPECT_EQ(c->mFlag, 0x10u);
    EXPECT_EQ(c->mPriority, 0x204);
    EXPECT_EQ(c->mIconParam.mType, 3);
    EXPECT_EQ(c->mActionType, 10);
    EXPECT_TRUE(c->getCallback(cActionCommand::CB_GET_PAD_NO).empty());
    for (u32 slot : {cActionCommand::CB_ON_SUCCESS, cActionCommand::CB_ON_FAILURE, cActionCommand::CB_IS_ACTIVE,
                     cActionCommand::CB_GET_ICON_STATE})
        EXPECT_FALSE(c->getCallback(slot).empty()) << slot;
    EXPECT_FALSE(c->mListLink.linked());

    // The press starts the offered action with its start, facing and count;
    // the clear callback forgets the offer.
    w.local->mTerrainActionPos = KzVector3(4.0f, 5.0f, 6.0f, 0.0f);
    w.local->mTerrainActionHeight = 0.25f;
    w.local->offerTerrainCommand(8);
    EXPECT_TRUE(c->mListLink.linked());
    w.local->terrainCommandCall(cActionCommand::CB_ON_SUCCESS);
    EXPECT_EQ(w.local->getStateManager()->mNowStateID, 8);
    EXPECT_EQ(w.local->mTerrainActionState, 2);
    w.local->terrainCommandCall(cActionCommand::CB_ON_FAILURE);
    EXPECT_EQ(w.local->mTerrainActionState, 0);
    EXPECT_EQ(w.local->mTerrainActionKind, -1);
    EXPECT_FALSE(c->mListLink.linked());

    // An AI partner's command stays bare and is never listed: an offer only
    // stores the kind.
    uPlayer* ai = makeChara<uPlayer>(0x80011010u);
    ai->setThinkMode(uCharaBase::THINK_AI);
    ai->setup();
    cActionCommand* aiCommand = ai->getTerrainCommand();
    ASSERT_TRUE(aiCommand);
    EXPECT_EQ(aiCommand->mInputType, cActionCommand::INPUT_NONE);
    EXPECT_TRUE(aiCommand->getCallback(cActionCommand::CB_ON_SUCCESS).empty());
    ai->offerTerrainCommand(14);
    EXPECT_EQ(ai->mTerrainActionKind, 14);
    EXPECT_EQ(ai->mTerrainActionState, 1);
    EXPECT_FALSE(aiCommand->mListLink.linked());
    delete ai;
}

TEST(PlayerTerrainCommandTest, OfferShowsTheIconOfItsGroup) {
    TerrainCmdWorld w(false);
    cActionCommand* c = w.command();
    ASSERT_TRUE(c);
    struct Row {
        s32 kind;
        s32 icon;
    };
    const Row rows[] = {{7, 4},  {8, 4},  {15, 4}, {9, 14}, {13, 14}, {10, 5},
                        {11, 5}, {12, 5}, {14, 6}, {16, 6}, {6, 10},  {17, 10}};
    for (const Row& r : rows) {
        w.local->offerTerrainCommand(r.kind);
        EXPECT_EQ(c->mActionType, r.icon) << r.kind;
        EXPECT_EQ(w.local->mTerrainActionKind, r.kind);
        EXPECT_EQ(w.local->mTerrainActionState, 1);
        EXPECT_TRUE(c->mListLink.linked()) << r.kind;
        EXPECT_EQ(c->mPriority, 0x204);
        // Alone there is no partner to contest even a ladder.
        EXPECT_EQ(c->getNetSyncParam(), nullptr) << r.kind;
    }
    // The same kind again changes nothing.
    c->mActionType = 99;
    w.local->offerTerrainCommand(17);
    EXPECT_EQ(c->mActionType, 99);
    EXPECT_EQ(w.commands.getCommandNum(), 1u);
}

TEST(PlayerTerrainCommandTest, LaddersAreContestedOnlyWithAPartner) {
    TerrainCmdWorld w(true);
    cActionCommand* c = w.command();
    ASSERT_TRUE(c);
    ASSERT_EQ(w.world.mPlayers.getPartnerPlayer(), w.partner);
    for (s32 kind : {14, 16}) {
        w.local->offerTerrainCommand(-1);
        w.local->mTerrainActionPos = KzVector3(1.0f, 2.0f, 3.0f, 7.0f);
        w.local->offerTerrainCommand(kind);
        cActionCommand::cNetSyncParam* param = c->getNetSyncParam();
        ASSERT_TRUE(param && param->isKindOf(cActionCommand::cNetSyncParamZoneSphere::DTI)) << kind;
        auto* zone = static_cast<cActionCommand::cNetSyncParamZoneSphere*>(param);
        EXPECT_EQ(zone->mID, 10004u);
        EXPECT_FLOAT_EQ(zone->mWaitSec, 2.0f);
        EXPECT_FLOAT_EQ(zone->mRadius, 110.0f);
        EXPECT_FLOAT_EQ(zone->mPos.x, 1.0f);
        EXPECT_FLOAT_EQ(zone->mPos.z, 3.0f);
        EXPECT_FLOAT_EQ(zone->mPos.w, 0.0f);
    }
    // Any other kind drops the zone even with the partner near.
    w.local->offerTerrainCommand(9);
    EXPECT_EQ(c->getNetSyncParam(), nullptr);
}

TEST(PlayerTerrainCommandTest, ClearWithdrawsTheClaimAndTheCommand) {
    TerrainCmdLink link;
    sActionCommand::setNetLink(&link);
    {
        TerrainCmdWorld w(true);
        cActionCommand* c = w.command();
        ASSERT_TRUE(c);
        w.local->mTerrainActionPos = KzVector3(1.0f, 2.0f, 3.0f, 0.0f);
        w.local->mTerrainActionCount = 4;
        w.local->offerTerrainCommand(14);
        ASSERT_TRUE(c->getNetSyncParam());
        ASSERT_TRUE(c->mListLink.linked());
        c->getNetSyncParam()->mHeld = 1;  // the claim went to the peer
        w.local->clearTerrainCommand();
        EXPECT_EQ(c->getNetSyncParam()->mHeld, 0);
        EXPECT_EQ(link.sent, 1);
        EXPECT_FALSE(c->mListLink.linked());
        EXPECT_EQ(w.local->mTerrainActionKind, -1);
        EXPECT_EQ(w.local->mTerrainActionState, 0);
        EXPECT_FLOAT_EQ(w.local->mTerrainActionPos.x, 0.0f);
        EXPECT_EQ(w.local->mTerrainActionCount, 0);

        // A command without a zone is taken off the screen as well, and
        // nothing goes to the peer.
        w.local->offerTerrainCommand(9);
        ASSERT_TRUE(c->mListLink.linked());
        w.local->offerTerrainCommand(-1);
        EXPECT_FALSE(c->mListLink.linked());
        EXPECT_EQ(link.sent, 1);
    }
    sActionCommand::setNetLink(nullptr);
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

TEST(PlayerCoopFactorsTest, EnemyKindEffectsOfTheWeapon) {
    // Effect 34 against an enemy of kind bit 8 adds its value; an item naming
    // effect 31 then costs 0.7 since the enemy lacks bit 1.
    uPlayer::EnemyKindEffects e;
    e.given[3] = true;
    e.value[3] = 0.5f;
    e.itemNum = 2;
    e.itemEffects[0][0] = 34;
    e.itemEffects[1][0] = 31;
    EXPECT_FLOAT_EQ(uPlayer::applyEnemyKindEffects(100.0f, 8, e), 100.0f * 1.5f * 0.7f);
    // Against an enemy of kind 1 as well the item's naming of 31 costs nothing,
    // and effect 34 (not its kind) neither adds nor, being named, costs 0.7.
    EXPECT_FLOAT_EQ(uPlayer::applyEnemyKindEffects(100.0f, 1 | 8, e), 150.0f);
    EXPECT_FLOAT_EQ(uPlayer::applyEnemyKindEffects(100.0f, 1, e), 70.0f);
    // A definition that names an effect in both its slots costs 0.49.
    uPlayer::EnemyKindEffects twice;
    twice.itemNum = 1;
    twice.itemEffects[0][0] = twice.itemEffects[0][1] = 35;
    EXPECT_FLOAT_EQ(uPlayer::applyEnemyKindEffects(100.0f, 0, twice), 49.0f);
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

namespace player_test {
namespace {

// A unit with a distinct (empty) motion list in every reserve slot.
class ReserveListTest : public ::testing::Test {
protected:
    void SetUp() override {
        npc = makeChara<uPlayer>(0x80011000u);
        npc->setThinkMode(uCharaBase::THINK_AI);
        for (u32 i = 0; i < uNpc::RESERVE_MOTION_LIST_NUM; ++i) {
            lists[i] = new rMotionList;
            if (i != 13) npc->setReserveMotionList(i, lists[i]);
        }
    }
    void TearDown() override {
        delete npc;
        for (rMotionList* l : lists) l->release();
    }
    PlayerWorld world;
    uPlayer* npc = nullptr;
    rMotionList* lists[uNpc::RESERVE_MOTION_LIST_NUM] = {};
};

TEST_F(ReserveListTest, TheActiveStatusPutsItsReserveLists) {
    npc->setActiveStatus(3);
    EXPECT_EQ(npc->getMotionList(4), lists[5]);
    EXPECT_EQ(npc->getMotionList(5), lists[6]);
    npc->setActiveStatus(4);
    EXPECT_EQ(npc->getMotionList(4), lists[3]);
    EXPECT_EQ(npc->getMotionList(5), lists[6]);  // no other slot under water
    npc->setActiveStatus(8);
    EXPECT_EQ(npc->getMotionList(4), lists[4]);
    EXPECT_EQ(npc->getMotionList(8), lists[11]);
    npc->setActiveStatus(12);  // a variant of the special stance 5
    EXPECT_EQ(npc->getMotionList(4), lists[7]);
    // Statuses above 8 change no list; an empty reserve leaves its slot.
    npc->setActiveStatus(13);
    EXPECT_EQ(npc->getMotionList(4), lists[7]);
    npc->mActiveStatus = 0;
    npc->applyReserveMotionLists(7);
    EXPECT_EQ(npc->getMotionList(4), lists[12]);
    EXPECT_EQ(npc->getMotionList(5), lists[6]);
    npc->setActiveStatus(0);
    EXPECT_EQ(npc->getMotionList(4), lists[4]);
}

TEST_F(ReserveListTest, TheSpecialStanceCrossFadesToItsWaistControl) {
    auto* control0 = static_cast<uCnsWaistControl*>(npc->getOwned(uNpc::OWN_WAIST0));
    auto* control1 = static_cast<uCnsWaistControl*>(npc->getOwned(uNpc::OWN_WAIST1));
    ASSERT_TRUE(control0 && control1);
    auto* plain = new rCnsWaistControl;
    auto* stance = new rCnsWaistControl;
    npc->setWaistControlRes(0, plain);
    npc->setWaistControlRes(3, stance);
    control0->setResource(plain);

    npc->setActiveStatus(5);
    EXPECT_EQ(npc->mActiveWaistControlIndex, 1u);
    EXPECT_EQ(control1->getResource(), stance);
    EXPECT_FLOAT_EQ(control0->mBlend, 0.0f);  // the one in use fades out
    EXPECT_FLOAT_EQ(control1->mBlend, 1.0f);

    // Back out of the stance the first control takes the plain resource again.
    npc->setActiveStatus(0);
    EXPECT_EQ(npc->mActiveWaistControlIndex, 0u);
    EXPECT_EQ(control0->getResource(), plain);
    // The same choice again changes nothing.
    npc->switchWaistControl();
    EXPECT_EQ(npc->mActiveWaistControlIndex, 0u);
    plain->release();
    stance->release();

    npc->mRunSpeedType = 1;
    npc->mCustomRunSpeed = 0.4f;
    EXPECT_FLOAT_EQ(npc->getRunSpeed(), 0.4f);
}

TEST(PlayerControlsSetupTest, SetUpGivesTheNeckAndBothWaistControls) {
    PlayerWorld world;
    uPlayer* local = makeChara<uPlayer>(0x80011000u);
    uPlayer* partner = makeChara<uPlayer>(0x80011010u);
    local->mSerialID = 0;
    partner->mSerialID = 1;
    partner->setState(cUnit::STATE_ACTIVE);
    partner->setThinkMode(uCharaBase::THINK_AI);
    auto* plain = new rCnsWaistControl;
    local->setWaistControlRes(0, plain);
    local->setup();
    partner->setup();

    auto* neck = static_cast<cNeckControl*>(local->getOwned(uNpc::OWN_NECK));
    ASSERT_TRUE(neck);
    EXPECT_EQ(neck->getJointCount(), 3u);
    EXPECT_TRUE(neck->isActive());
    for (u32 slot : {uNpc::OWN_WAIST0, uNpc::OWN_WAIST1}) {
        auto* waist = static_cast<uCnsWaistControl*>(local->getOwned(slot));
        ASSERT_TRUE(waist);
        EXPECT_EQ(waist->getResource(), plain);
    }
    EXPECT_EQ(local->mActiveWaistControlIndex, 0u);
    // The AI partner outside co-op is spared the player's controls.
    EXPECT_EQ(partner->mControlFlag & 0x3Cu, 0x3Cu);
    EXPECT_EQ(local->mControlFlag & 0x3Cu, 0u);
    delete partner;
    delete local;
    plain->release();
}

TEST(PlayerScopeViewTest, OnlyThisMachinesPlayerLeavesTheMainView) {
    PlayerWorld world;
    sGameCamera cameras;
    cameras.createCameraManages();
    uPlayer* local = makeChara<uPlayer>(0x80011000u);
    uPlayer* partner = makeChara<uPlayer>(0x80011010u);
    local->mSerialID = sPlayer::getSelfSerialId();
    partner->mSerialID = local->mSerialID + 1;
    local->setFlagBits(1u << 16, true);
    partner->setFlagBits(1u << 16, true);
    local->setScopeView(true, 0);
    partner->setScopeView(true, 0);
    EXPECT_FALSE(local->getFlags() & (1u << 16));
    EXPECT_TRUE(partner->getFlags() & (1u << 16));
    local->setScopeView(false, 1);
    EXPECT_TRUE(local->getFlags() & (1u << 16));
    delete partner;
    delete local;
}

}  // namespace
}  // namespace player_test
