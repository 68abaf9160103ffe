#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzStream.h"
#include "prog/game/chara/cCharaNet.h"
#include "prog/game/chara/cCharaStateManager.h"
#include "prog/game/chara/cSwitchParts.h"
#include "prog/game/chara/player/UpperActionStates.h"
#include "prog/game/chara/player/UpperShotStates.h"
#include "prog/game/chara/player/UpperWaitStates.h"
#include "prog/game/chara/player/UpperWeaponStates.h"
#include "prog/game/pad/sGamePad.h"
#include "tests/prog/game/chara/player/PlayerFixture.h"

namespace player_test {
namespace {

// A set-up player (or NPC) driven by the test: one frame is the upper
// machine's think step by the character's think mode, then its update.
class UpperStatesTest : public ::testing::Test {
protected:
    PlayerWorld world;

    uPlayer* upperTestPlayer(s32 thinkMode) {
        uPlayer* p = makeChara<uPlayer>(0x80011000u);
        p->setThinkMode(thinkMode);
        p->setup();
        p->getUpperStateManager()->setThinkMode(thinkMode);
        p->flag |= 0x80;
        return p;
    }
    static cCharaStateManager* upper(uNpc* n) { return n->getUpperStateManager(); }
    static void upperTestFrame(uNpc* n) {
        upper(n)->think(n->getThinkMode());
        upper(n)->update();
    }
    static Upper::UpperStateBase* now(uNpc* n) { return static_cast<Upper::UpperStateBase*>(upper(n)->getNowState()); }
};

// Writes a parameter object and answers the stream's bytes.
std::string upperTestWrite(const cCharaStateBase::PointerArgs& args) {
    u8 buffer[256];
    KzMemoryStream s(buffer, sizeof(buffer), KzMemoryStream::MODE_WRITE);
    args.write(&s);
    return std::string(reinterpret_cast<const char*>(buffer), s.tell());
}

template <class T>
T* upperTestRead(const std::string& bytes) {
    KzObject* made = T::DTI.newInstance();
    EXPECT_NE(made, nullptr);
    auto* p = static_cast<T*>(made);
    std::string copy = bytes;
    KzMemoryStream s(copy.data(), static_cast<u32>(copy.size()), KzMemoryStream::MODE_READ);
    p->read(&s);
    return p;
}

TEST_F(UpperStatesTest, SetupMakesEveryUpperStateByItsNameAndStartsInWait) {
    uPlayer* p = upperTestPlayer(uCharaBase::THINK_PAD);
    cCharaStateManager* m = upper(p);
    ASSERT_EQ(m->getStateNum(), Upper::STATE_NUM);
    for (s32 i = 0; i < Upper::STATE_NUM; ++i) {
        cCharaStateBase* s = m->getState(i);
        ASSERT_NE(s, nullptr) << uNpc::UPPER_STATE_CLASSES[i];
        EXPECT_STREQ(s->getDTI()->getName(), uNpc::UPPER_STATE_CLASSES[i]);
        EXPECT_TRUE(s->isKindOf(Upper::UpperStateBase::DTI));
        EXPECT_EQ(s->getStateNo(), 13);
        EXPECT_EQ(s->getPriority(), 0);
    }
    EXPECT_EQ(m->mNowStateID, Upper::STATE_WAIT);
    EXPECT_EQ(m->getNowStateNo(), 13);
    // The initial change is already in the co-op record.
    EXPECT_EQ(p->mUpperStateRecord.mMarker, 1);
    EXPECT_EQ(p->mUpperStateRecord.getStateIndex(), 2u);
    delete p;
}

TEST(UpperParams, RoundTripInTheirStreamSizesWithReflectedNames) {
    Upper::FireState::Param fire;
    EXPECT_EQ(fire.mGrenadeId, static_cast<s32>(0x80000000u));
    fire.mWaistRot = -0.25f;
    fire.mGrenadeId = 0x80050900;
    fire.mIsCharge = true;
    fire.mAmmoNum = 7;
    const std::string fireBytes = upperTestWrite(fire);
    ASSERT_EQ(fireBytes.size(), Upper::FireState::Param::STREAM_SIZE);
    EXPECT_EQ(fireBytes.size(), 14u);
    Upper::FireState::Param* fire2 = upperTestRead<Upper::FireState::Param>(fireBytes);
    EXPECT_FLOAT_EQ(fire2->mWaistRot, -0.25f);
    EXPECT_EQ(fire2->mGrenadeId, 0x80050900);
    EXPECT_TRUE(fire2->mIsCharge);
    EXPECT_FALSE(fire2->mIsBurst);
    EXPECT_EQ(fire2->mAmmoNum, 7);
    delete fire2;
    // Any non-zero byte reads as true.
    std::string odd = fireBytes;
    odd[9] = 0x7F;
    Upper::FireState::Param* fire3 = upperTestRead<Upper::FireState::Param>(odd);
    EXPECT_TRUE(fire3->mIsBurst);
    delete fire3;

    Upper::EmptyShotState::Param empty;
    empty.mWaistRot = 0.5f;
    const std::string emptyBytes = upperTestWrite(empty);
    EXPECT_EQ(emptyBytes.size(), 4u);
    Upper::EmptyShotState::Param* empty2 = upperTestRead<Upper::EmptyShotState::Param>(emptyBytes);
    EXPECT_FLOAT_EQ(empty2->mWaistRot, 0.5f);
    delete empty2;

    Upper::ChangeWeaponState::Param change;
    EXPECT_TRUE(change.mIsSyncSlot);
    change.mEquipSlot = 2;
    change.mIsSyncSlot = false;
    change.mSerialSlot[1] = 1234;
    const std::string changeBytes = upperTestWrite(change);
    EXPECT_EQ(changeBytes.size(), 17u);
    Upper::ChangeWeaponState::Param* change2 = upperTestRead<Upper::ChangeWeaponState::Param>(changeBytes);
    EXPECT_EQ(change2->mEquipSlot, 2u);
    EXPECT_FALSE(change2->mIsSyncSlot);
    EXPECT_EQ(change2->mSerialSlot[0], 0xFFFFFFFFu);
    EXPECT_EQ(change2->mSerialSlot[1], 1234u);
    EXPECT_EQ(change2->mSerialSlot[2], 0xFFFFFFFFu);
    delete change2;

    Upper::SubAttackState::Param sub;
    sub.mSubWeaponID = 0x80050910;
    sub.mSubWeaponNum = 3;
    sub.mAngleY = 1.5f;
    sub.mAngleX = -0.1f;
    sub.mPos = KzVector3(10.0f, 20.0f, 30.0f, 9.0f);
    const std::string subBytes = upperTestWrite(sub);
    EXPECT_EQ(subBytes.size(), 28u);
    Upper::SubAttackState::Param* sub2 = upperTestRead<Upper::SubAttackState::Param>(subBytes);
    EXPECT_EQ(sub2->mSubWeaponID, 0x80050910);
    EXPECT_EQ(sub2->mSubWeaponNum, 3u);
    EXPECT_FLOAT_EQ(sub2->mAngleY, 1.5f);
    EXPECT_FLOAT_EQ(sub2->mAngleX, -0.1f);
    EXPECT_FLOAT_EQ(sub2->mPos.z, 30.0f);
    EXPECT_FLOAT_EQ(sub2->mPos.w, 0.0f);
    delete sub2;

    struct Reflected {
        KzObject* object;
        const char* name;
        u16 type;
    };
    const Reflected fields[] = {
        {&fire, "waistRot", KzProperty::TYPE_F32},        {&fire, "grenadeId", KzProperty::TYPE_S32},
        {&fire, "isCharge", KzProperty::TYPE_BOOL},       {&fire, "isBurst", KzProperty::TYPE_BOOL},
        {&empty, "waistRot", KzProperty::TYPE_F32},       {&change, "equipSlot", KzProperty::TYPE_U32},
        {&change, "isSyncSlot", KzProperty::TYPE_BOOL},   {&change, "serialSlot3", KzProperty::TYPE_U32},
        {&sub, "mSubWeaponID", KzProperty::TYPE_S32},     {&sub, "mSubWeaponNum", KzProperty::TYPE_U32},
        {&sub, "mAngleX", KzProperty::TYPE_F32},          {&sub, "mPos", KzProperty::TYPE_VECTOR3},
    };
    for (const Reflected& f : fields) {
        KzPropertyList list;
        f.object->createProperty(&list);
        const KzProperty* p = list.findByName(f.name);
        ASSERT_NE(p, nullptr) << f.name;
        EXPECT_EQ(p->mType, f.type) << f.name;
    }
    // The magazine count travels but is not reflected.
    KzPropertyList fireList;
    fire.createProperty(&fireList);
    EXPECT_EQ(fireList.findByName("ammoNum"), nullptr);
}

TEST(UpperParams, StatusFiveTwinsAndShotKicks) {
    EXPECT_EQ(Upper::UpperStateBase::mapStatus5Motion(0x504), 0x505u);
    EXPECT_EQ(Upper::UpperStateBase::mapStatus5Motion(0x56E), 0x56Fu);
    EXPECT_EQ(Upper::UpperStateBase::mapStatus5Motion(0x555), 0x555u);

    struct Kick {
        u32 weapon;
        bool coop;
        f32 custom;
        f32 degrees;
    };
    const Kick kicks[] = {
        {0x80051000, false, 0.0f, 0.0f},   // handguns kick only in co-op play
        {0x80051000, true, 0.0f, -0.4f},   {0x80051250, false, 0.0f, -1.5f},
        {0x80051330, true, 50.0f, -3.0f},  // custom parameter 18 scales the co-op kick
        {0x80050800, true, 0.0f, 0.0f},    // a knife is not in the table
        {0x80051600, false, 0.0f, 0.0f},   // nor is a rocket launcher
    };
    for (const Kick& k : kicks)
        EXPECT_NEAR(Upper::FireState::getKickDegrees(k.weapon, k.coop, k.custom), k.degrees, 1e-5f) << std::hex
                                                                                                      << k.weapon;
}

TEST_F(UpperStatesTest, AChangeIsRecordedAndTheCopyReplaysIt) {
    uPlayer* original = upperTestPlayer(uCharaBase::THINK_PAD);
    std::memset(original->mUpperStateRecord.mUserParam, 0xAB, UpperStateRecord::USER_PARAM_SIZE);
    Upper::FireState::Param p;
    p.mWaistRot = 0.3f;
    p.mAmmoNum = 5;
    ASSERT_TRUE(upper(original)->changeState(Upper::STATE_FIRE, 0, &p));
    const UpperStateRecord& r = original->mUpperStateRecord;
    EXPECT_EQ(r.mMarker, 1);
    EXPECT_EQ(r.getStateIndex(), 6u);
    EXPECT_EQ(r.getArgument(), 0u);
    EXPECT_EQ(r.getClassId(), Upper::FireState::Param::DTI.getID());
    // 14 written bytes, the rest of the 32 cleared, the last 20 left alone.
    EXPECT_EQ(r.getParamBytes()[13], 0);
    EXPECT_EQ(r.getParamBytes()[14], 0);
    EXPECT_EQ(r.getParamBytes()[31], 0);
    EXPECT_EQ(r.mUserParam[44], 0xAB);
    EXPECT_EQ(r.mUserParam[63], 0xAB);

    uPlayer* copy = upperTestPlayer(uCharaBase::THINK_NET);
    ASSERT_TRUE(copy->applyUpperStateRecord(r));
    EXPECT_EQ(upper(copy)->mNowStateID, Upper::STATE_FIRE);
    EXPECT_FLOAT_EQ(copy->mWaistRotate[0], 0.3f);
    EXPECT_EQ(copy->mUpperStatus, 2);

    // Without a parameter class the state starts without parameters.
    upper(original)->changeState(Upper::STATE_RELOAD, 0);
    EXPECT_EQ(original->mUpperStateRecord.getClassId(), 0u);
    ASSERT_TRUE(copy->applyUpperStateRecord(original->mUpperStateRecord));
    EXPECT_EQ(upper(copy)->mNowStateID, Upper::STATE_RELOAD);
    delete copy;
    delete original;
}

TEST_F(UpperStatesTest, ABadPartnerRecordChangesNothing) {
    uPlayer* copy = upperTestPlayer(uCharaBase::THINK_NET);
    struct Bad {
        const char* what;
        u32 index, classId;
        u8 marker;
    };
    const Bad bad[] = {
        {"index 13", 13, 0, 1},
        {"index far out", 0xFFFFFFFFu, 0, 1},
        {"a state class", 3, Upper::WaitState::DTI.getID(), 1},
        {"a unit class", 6, uPlayer::DTI.getID(), 1},
        {"an unknown id", 6, 0x12345678u, 1},
        {"no marker", 3, 0, 0},
    };
    for (const Bad& b : bad) {
        UpperStateRecord r;
        r.setWord(0, b.index);
        r.setWord(4, 0);
        r.setWord(8, b.classId);
        r.mMarker = b.marker;
        EXPECT_FALSE(copy->applyUpperStateRecord(r)) << b.what;
        EXPECT_EQ(upper(copy)->mNowStateID, Upper::STATE_WAIT) << b.what;
    }
    // A pitch that is not a number would stay on the copy for good.
    uPlayer* original = upperTestPlayer(uCharaBase::THINK_PAD);
    Upper::FireState::Param p;
    p.mWaistRot = std::nanf("");
    upper(original)->changeState(Upper::STATE_FIRE, 0, &p);
    EXPECT_FALSE(copy->applyUpperStateRecord(original->mUpperStateRecord));
    EXPECT_EQ(upper(copy)->mNowStateID, Upper::STATE_WAIT);
    EXPECT_FLOAT_EQ(copy->mWaistRotate[0], 0.0f);
    delete original;
    delete copy;
}

TEST_F(UpperStatesTest, ACopyChangesOnlyByRecordsAndItsOwnNetThink) {
    uPlayer* copy = upperTestPlayer(uCharaBase::THINK_NET);
    copy->mUpperStateWork = 1;
    now(copy)->setBranch(6);
    upperTestFrame(copy);
    EXPECT_EQ(upper(copy)->mNowStateID, Upper::STATE_WAIT);

    // Repeats that are not sent: the copy fires them from its own net think.
    Upper::FireState::Param p;
    upper(copy)->changeState(Upper::STATE_FIRE, 0, &p);
    auto* fire = static_cast<Upper::FireState*>(now(copy));
    fire->mSendRepeats = false;
    fire->setBranch(2);
    upper(copy)->think(uCharaBase::THINK_NET);
    EXPECT_EQ(upper(copy)->mNowStateID, Upper::STATE_FIRE);
    EXPECT_EQ(upper(copy)->getHolder().mBranch, -1);  // entered again
    EXPECT_EQ(copy->mUpperStateRecord.getArgument(), 1u);
    EXPECT_TRUE(copy->flag & 0x80);
    delete copy;
}

TEST_F(UpperStatesTest, FireSettlesTwoFramesAndKeepsUnsentRepeatsLocal) {
    uPlayer* p = upperTestPlayer(uCharaBase::THINK_PAD);
    p->mDeltaTime = 1.0f;
    Upper::FireState::Param param;
    upper(p)->changeState(Upper::STATE_FIRE, 0, &param);
    auto* fire = static_cast<Upper::FireState*>(now(p));
    EXPECT_FLOAT_EQ(fire->mSettle, 2.0f);
    upperTestFrame(p);
    EXPECT_EQ(upper(p)->mNowStateID, Upper::STATE_FIRE);
    upperTestFrame(p);
    EXPECT_EQ(upper(p)->mNowStateID, Upper::STATE_FIRE);
    EXPECT_LE(fire->mSettle, 0.0f);
    // The shot ended without an aim: back to the aim state, which lets go.
    upperTestFrame(p);
    EXPECT_EQ(upper(p)->mNowStateID, Upper::STATE_AIM);
    EXPECT_EQ(p->mUpperStateRecord.getArgument(), 3u);

    // A repeat that the partner makes itself is changed with flag bit 7 off.
    upper(p)->changeState(Upper::STATE_FIRE, 0, &param);
    fire = static_cast<Upper::FireState*>(now(p));
    fire->mSettle = 0.0f;
    fire->mSendRepeats = false;
    fire->setBranch(2);
    u32 flagSeen = 0xFFFFFFFFu;
    upper(p)->setStateEntryWriter([&](KzObject*, s32, cCharaStateBase::PointerArgs*) { flagSeen = p->flag; });
    upper(p)->think(uCharaBase::THINK_PAD);
    EXPECT_EQ(upper(p)->mNowStateID, Upper::STATE_FIRE);
    EXPECT_EQ(flagSeen & 0x80u, 0u);
    EXPECT_TRUE(p->flag & 0x80u);
    // A sent repeat keeps it on.
    fire = static_cast<Upper::FireState*>(now(p));
    fire->mSettle = 0.0f;
    fire->setBranch(2);
    upper(p)->think(uCharaBase::THINK_PAD);
    EXPECT_EQ(flagSeen & 0x80u, 0x80u);
    delete p;
}

TEST_F(UpperStatesTest, UpperStatusThreeFollowsTheWholeBodyMotionOnce) {
    uPlayer* p = upperTestPlayer(uCharaBase::THINK_PAD);
    p->setUpperStatus(3, false);
    EXPECT_EQ(upper(p)->mNowStateID, Upper::STATE_FULL_MOVE_WAIT);
    now(p)->setProcess(5);
    p->setUpperStatus(3, false);
    EXPECT_EQ(upper(p)->getHolder().mProcess, 5);  // not restarted
    upperTestFrame(p);
    EXPECT_EQ(upper(p)->mNowStateID, Upper::STATE_FULL_MOVE_WAIT);
    // The whole-body motion is over: back to the wait, or to the water wait.
    p->setUpperStatus(4, false);
    p->mActiveStatus = 3;
    upperTestFrame(p);
    EXPECT_EQ(upper(p)->mNowStateID, Upper::STATE_WATER_MOVE_WAIT);
    upperTestFrame(p);
    EXPECT_EQ(upper(p)->mNowStateID, Upper::STATE_WATER_MOVE_WAIT);
    p->mActiveStatus = 0;
    upperTestFrame(p);
    EXPECT_EQ(upper(p)->mNowStateID, Upper::STATE_WAIT);
    p->setUpperStatus(3, false);
    p->setUpperStatus(0, false);
    upperTestFrame(p);
    EXPECT_EQ(upper(p)->mNowStateID, Upper::STATE_WAIT);
    EXPECT_EQ(p->mUpperStateRecord.getArgument(), 1u);
    delete p;
}

TEST_F(UpperStatesTest, AnAccessoryRequestWithAnEmptySlotReturnsToWaitWithoutMoving) {
    uPlayer* p = upperTestPlayer(uCharaBase::THINK_PAD);
    sGamePad pad;
    p->mIsAim_Net = true;  // the accessory request wins over the aim
    p->mUpperStateWork = 2;
    const u32 bodyBefore = p->mStartedBodyMotion;
    upperTestFrame(p);
    EXPECT_EQ(upper(p)->mNowStateID, Upper::STATE_EQUIP_ACCESSORY);
    EXPECT_EQ(p->mUpperStateWork, 0);
    upperTestFrame(p);
    EXPECT_EQ(upper(p)->mNowStateID, Upper::STATE_WAIT);
    EXPECT_EQ(p->mStartedBodyMotion, bodyBefore);
    EXPECT_EQ(p->mUpperStatus, 0);
    delete p;
}

TEST_F(UpperStatesTest, TheAimRaisesLowersAndResumes) {
    uNpc* n = createCharaById(0x80021000u);
    ASSERT_NE(n, nullptr);
    n->mNetOriginalHostPlayerSerialID = chara_net::getSelfMemberId();
    n->setup();
    // An NPC driven here is the partner AI's (its machine says so on every change).
    ASSERT_EQ(n->getThinkMode(), uCharaBase::THINK_AI);
    n->mIsAim_Net = true;
    upperTestFrame(n);
    EXPECT_EQ(upper(n)->mNowStateID, Upper::STATE_AIM);
    EXPECT_EQ(n->mUpperStatus, 2);
    // The raise starts on the whole body and the upper body at the aim speed.
    EXPECT_EQ(n->mLastBodyMotion[1], n->getAimMotionBank() | 0x65u);
    EXPECT_EQ(upper(n)->getHolder().mProcess, 1);
    // Released during the raise: it lowers, and comes back when pressed again.
    n->mIsAim_Net = false;
    upperTestFrame(n);
    EXPECT_EQ(upper(n)->getHolder().mBranch, 1);
    upperTestFrame(n);
    n->mIsAim_Net = true;
    upperTestFrame(n);
    auto* aim = static_cast<Upper::AimState*>(now(n));
    EXPECT_EQ(upper(n)->getHolder().mBranch, 0);
    EXPECT_FLOAT_EQ(aim->mResumeFrame, 0.0f);
    EXPECT_EQ(upper(n)->mNowStateID, Upper::STATE_AIM);
    // Released for good: the wait follows the lowering.
    n->mIsAim_Net = false;
    for (int i = 0; i < 8 && upper(n)->mNowStateID == Upper::STATE_AIM; ++i) upperTestFrame(n);
    EXPECT_EQ(upper(n)->mNowStateID, Upper::STATE_WAIT);
    EXPECT_EQ(n->mUpperStatus, 4);
    delete n;
}

TEST_F(UpperStatesTest, TheAimAsksForTheAimCameraAndALoweredReloadDoesNot) {
    uNpc* n = createCharaById(0x80021000u);
    ASSERT_NE(n, nullptr);
    n->mNetOriginalHostPlayerSerialID = chara_net::getSelfMemberId();
    n->setup();
    // Every camera request clears player flag 0x4000; an aim request also
    // takes up the pitch the camera has pending.
    n->mPlayerFlag |= 0x4000;
    n->mPendingAimOffset[0] = 0.2f;
    upper(n)->changeState(Upper::STATE_RELOAD, 0);
    EXPECT_TRUE(n->mPlayerFlag & 0x4000);
    upper(n)->changeState(Upper::STATE_WAIT, 0);
    n->mPlayerFlag |= 0x4000;
    n->mIsAim_Net = true;
    upperTestFrame(n);
    ASSERT_EQ(upper(n)->mNowStateID, Upper::STATE_AIM);
    EXPECT_FALSE(n->mPlayerFlag & 0x4000);
    EXPECT_FLOAT_EQ(n->mPendingAimOffset[0], 0.0f);
    EXPECT_FLOAT_EQ(n->mWaistRotate[0], 0.2f);
    // A reload of an aiming character keeps to the reload camera.
    n->mPlayerFlag |= 0x4000;
    upper(n)->changeState(Upper::STATE_RELOAD, 0);
    EXPECT_FALSE(n->mPlayerFlag & 0x4000);
    EXPECT_TRUE(static_cast<Upper::ReloadState*>(now(n))->mAiming);
    delete n;
}

TEST_F(UpperStatesTest, AReloadFromTheWaitEndsInTheWait) {
    uPlayer* p = upperTestPlayer(uCharaBase::THINK_PAD);
    sGamePad pad;
    p->mControlFlag |= 0x20;  // may reload without an item pack
    pad.getPad(0).setHeld(sPad::PAD_RLEFT);
    upperTestFrame(p);
    ASSERT_EQ(upper(p)->mNowStateID, Upper::STATE_RELOAD);
    EXPECT_EQ(p->mUpperStatus, 2);
    EXPECT_FALSE(static_cast<Upper::ReloadState*>(now(p))->mAiming);
    // The motion is over (nothing plays on the upper layer): the wait, as after an action.
    pad.getPad(0).setHeld(0);
    upperTestFrame(p);
    upperTestFrame(p);
    EXPECT_EQ(upper(p)->mNowStateID, Upper::STATE_WAIT);
    EXPECT_EQ(p->mUpperStateRecord.getArgument(), 1u);
    EXPECT_EQ(p->mUpperStatus, 4);
    delete p;
}

TEST_F(UpperStatesTest, AWholeBodyMotionLetsTheUpperBodyCutInOnlyAtItsSequenceBits) {
    uPlayer* p = upperTestPlayer(uCharaBase::THINK_PAD);
    sGamePad pad;
    p->mControlFlag |= 0x20;
    p->setUpperStatus(3, false);
    ASSERT_EQ(upper(p)->mNowStateID, Upper::STATE_FULL_MOVE_WAIT);
    p->getStateManager()->changeState(0);
    uModel::Motion* body = p->getMotion(0);
    body->mMotionNo = 0x300;
    body->mSequence[1] = 0x2000;  // a change point only
    pad.getPad(0).setHeld(sPad::PAD_RLEFT);
    upperTestFrame(p);
    EXPECT_EQ(upper(p)->mNowStateID, Upper::STATE_FULL_MOVE_WAIT);
    pad.getPad(0).setHeld(0);
    body->mSequence[1] = 0x4000;  // the reload point
    pad.getPad(0).setHeld(sPad::PAD_RLEFT);
    upperTestFrame(p);
    EXPECT_EQ(upper(p)->mNowStateID, Upper::STATE_RELOAD);
    EXPECT_EQ(p->getStateManager()->mNowStateID, 5);  // the lower body walks again
    delete p;
}

TEST_F(UpperStatesTest, ABravikSlashShowsTheKnifeSetOfItsStance) {
    uPlayer* p = makeChara<uPlayer>(0x80011140u);
    p->setThinkMode(uCharaBase::THINK_PAD);
    p->setup();
    auto* parts = static_cast<cSwitchParts*>(p->getComponent(uCharaBase::COMP_SWITCH_PARTS));
    ASSERT_NE(parts, nullptr);
    auto* res = new rSwitchParts;
    const u32 knife[4] = {1u << 3, 0, 0, 0};
    const u32 injury[4] = {1u << 4, 0, 0, 0};
    res->addParam("Knife", knife);
    res->addParam("InjuryKnife", injury);
    parts->setResource(res);
    res->release();
    parts->setModel(p);
    struct Stance {
        s32 status;
        const char* set;
    };
    for (const Stance c : {Stance{0, "Knife"}, Stance{5, "InjuryKnife"}}) {
        p->mActiveStatus = c.status;
        const s32 stackBefore = parts->getStack(cSwitchParts::STACK_GROUP0).mTop;
        upper(p)->changeState(Upper::STATE_ATTACK_KNIFE, 1);
        const cSwitchParts::PartsRequestStack& stack = parts->getStack(cSwitchParts::STACK_GROUP0);
        ASSERT_FALSE(stack.empty()) << c.set;
        EXPECT_EQ(stack.mEntries[stack.mTop].mKey, rSwitchParts::keyOf(c.set));
        // The slash is over (nothing plays): the hand goes back to its empty slot.
        upperTestFrame(p);
        upperTestFrame(p);
        EXPECT_EQ(upper(p)->mNowStateID, Upper::STATE_WAIT) << c.set;
        const cSwitchParts::PartsRequestStack& after = parts->getStack(cSwitchParts::STACK_GROUP0);
        EXPECT_TRUE(after.empty() || after.mEntries[after.mTop].mKey != rSwitchParts::keyOf(c.set)) << c.set;
        EXPECT_EQ(after.mTop, stackBefore) << c.set;
    }
    delete p;
}

TEST_F(UpperStatesTest, ChangeWeaponParametersOutsideASessionCarryNoSlots) {
    uPlayer* p = upperTestPlayer(uCharaBase::THINK_PAD);
    Upper::ChangeWeaponState::Param param;
    Upper::ChangeWeaponState::Param::build(&param, p);
    EXPECT_FALSE(param.mIsSyncSlot);
    for (u32 s : param.mSerialSlot) EXPECT_EQ(s, 0xFFFFFFFFu);
    // An aimed change with nothing in hand ends where the motion ends.
    upper(p)->changeState(Upper::STATE_CHANGE_WEAPON, 1, &param);
    auto* change = static_cast<Upper::ChangeWeaponState*>(now(p));
    EXPECT_TRUE(change->mAimingChange);
    upperTestFrame(p);
    upperTestFrame(p);
    EXPECT_EQ(upper(p)->mNowStateID, Upper::STATE_WAIT);
    EXPECT_EQ(p->mUpperStateRecord.getArgument(), 1u);
    delete p;
}

}  // namespace
}  // namespace player_test
