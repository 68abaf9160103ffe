#include "prog/game/chara/player/uPlayer.h"

#include "prog/game/chara/player/cPlayerSyncData.h"

#include <cmath>

#include "engine/app/sMain.h"
#include "engine/core/KzFatalError.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/unit/sUnit.h"
#include "prog/game/chara/cCharaNet.h"
#include "prog/game/chara/cCharaStateManager.h"
#include "prog/game/chara/cHitInfoPool.h"
#include "prog/game/chara/uCallThink.h"
#include "prog/game/chara/player/cVitalControl.h"
#include "prog/game/chara/player/sActionCommand.h"
#include "prog/game/game_systems/sGameFlags.h"
#include "prog/game/game_systems/sGameSystemsHolder.h"

KZ_DTI_DEFINE(uNpc, uCharaBase, 0, 0);
KZ_DTI_DEFINE_NAMED(uPlayer, "uPlayer", uNpc, 0, KzDTI::FLAG_ABSTRACT, false);

namespace {
constexpr const char* kPlayerUnitFile = "prog/game/chara/player/uPlayer";

// Elude table rows: window, cool-down, far radius, near radius.
struct PlayerEludeRow {
    f32 window, cooldown, farRadius, nearRadius;
};
constexpr PlayerEludeRow kPlayerEludeRows[3] = {
    {0.3f, 0.3f, 250.0f, 120.0f},
    {0.15f, 0.5f, 250.0f, 120.0f},
    {0.0f, 0.5f, 250.0f, 120.0f},
};
constexpr f32 kPlayerRunRates[2] = {0.94f, 1.05f};

bool playerStatusIn(s32 status, std::initializer_list<s32> table) {
    for (s32 s : table)
        if (s == status) return true;
    return false;
}

bool playerTimerRunning(const cGameTimer& t) { return t.isActive() && !t.isFinished(); }

KzObject* playerMakeByName(const char* name) {
    KzDTI* dti = KzDTI::find(name);
    return dti ? dti->newInstance() : nullptr;
}
}  // namespace

const char* const uNpc::OWNED_CLASSES[OWN_NUM] = {
    "cNeckControl",      "cActionCommand",      "cGreItemPack", "uCnsWaistControl", "uCnsWaistControl",
    "uCnsGlobalRotX",    "uCnsAttachModel",     "uCnsAttachModel", "cCameraPresetEffect", "cJointEx",
    "cSwitchMotion",     "cBulletHitManage",    "cNpcThinkManager",
};

const char* const uNpc::LOWER_STATE_CLASSES[LOWER_STATE_NUM] = {
    "EventWaitState", "WaitUpperUseState", "ExWaitState", "CustomWaitReadyState", "CustomWaitState", "MoveState",
    "AboutFaceState", "ClimbWallLow", "ClimbWallHigh", "ClimbOver", "JumpDownState", "JumpDownLowState",
    "JumpDownToWaterState", "JumpAcrossState", "ClimbLadderState", "WaterClimbState", "WaterClimbLadderState",
    "EludeLeftState", "EludeRightState", "EludeTurnState", "ChargeActionTechState", "OstelChargeActionTechState",
    "BlowActionTechState", "DamageSimpleState< DamageTag::UpperFront >", "DamageSimpleState< DamageTag::UpperFront2 >",
    "DamageSimpleState< DamageTag::UpperBack >", "DamageSimpleState< DamageTag::MiddleFront >",
    "DamageSimpleState< DamageTag::MiddleBack >", "DamageSimpleState< DamageTag::BurnGuard >",
    "DamageSimpleState< DamageTag::Burn >", "DamageSimpleState< DamageTag::LayOn >",
    "DamageSimpleState< DamageTag::Back >", "DamageSimpleState< DamageTag::Stungun >",
    "DamageSimpleState< DamageTag::Flash >", "DamageSimpleState< DamageTag::FootInjuryS >",
    "DamageSimpleState< DamageTag::FootInjuryL >", "DamageSimpleState< DamageTag::BackStep >",
    "DamageFootInjuryState< DamageTag::FootInjuryTriggerFront >",
    "DamageFootInjuryState< DamageTag::FootInjuryTriggerBack >", "DamageSimpleState< DamageTag::HelpedFrontS >",
    "DamageSimpleState< DamageTag::HelpedFrontL >", "DamageSimpleState< DamageTag::HelpedBackS >",
    "DamageSimpleState< DamageTag::HelpedBackL >", "DamageSimpleState< DamageTag::OstrevaneShockWaveGuard >",
    "DamageBrowState< DamageTag::BrowFront >", "DamageBrowState< DamageTag::BrowBack >",
    "DamageBrowState< DamageTag::SpinLeft >", "DamageBrowState< DamageTag::SpinRight >",
    "DamageBrowState< DamageTag::OstrevaneBlowAwayFront >", "DamageBrowState< DamageTag::OstrevaneBlowAwayBack >",
    "DeadSimpleState< DeadTag::Normal >", "DeadWaitState", "DeadSimpleState< DeadTag::LayOn >",
    "DeadSimpleState< DeadTag::Burn >", "DeadDownState", "DeadWaterSurface", "DeadUnderWater",
    "DeadSimpleState< DeadTag::FootInjury >", "DeadSimpleState< DeadTag::Helped >", "GetUpBackwardState",
    "GetUpForwardState", "GetUpFootInjury", "PickUpState", "PickUpStateWaterSurface", "PickUpStateUnderWater",
    "SwimState< SwimTag::Wait >", "SwimState< SwimTag::Move >", "SwimState< SwimTag::FastMove >",
    "SwimActionState< SwimActionTag::UnderToSurface >", "SwimActionState< SwimActionTag::SurfaceToUnder >",
    "SwimWaitThrowState", "SwimDamageState< DamageTag::SwimDamage >",
};

const char* const uNpc::UPPER_STATE_CLASSES[UPPER_STATE_NUM] = {
    "Upper::FullMoveWaitState", "Upper::WaterMoveWaitState", "Upper::WaitState", "Upper::AimState",
    "Upper::ArgusAimState",     "Upper::ChargeState",        "Upper::FireState", "Upper::EmptyShotState",
    "Upper::ChangeWeaponState", "Upper::ReloadState",        "Upper::AttackKnifeState", "Upper::SubAttackState",
    "Upper::EquipAccessoryState",
};

s32 uNpc::sDifficulty = 0;
f32 uNpc::sShiftMoveRateX = 1.25f;
f32 uNpc::sShiftMoveRateZ = 1.0f;

// ---- life ---------------------------------------------------------------------------------

uNpc::uNpc() : mNpcListNode(this) {
    sPlayer* players = sPlayer::peekInstance();
    KZ_ASSERT_AT(kPlayerUnitFile, 180, players != nullptr, "false");
    players->addNpc(&mNpcListNode);
    mUpperStateManager = new cCharaStateManager(1);
    for (u32 i = 0; i < OWN_NUM; ++i) mOwned[i] = playerMakeByName(OWNED_CLASSES[i]);
    mVitalControl = new cVitalControl;
    KZ_ASSERT_AT(kPlayerUnitFile, 214, mVitalControl != nullptr, "mVitalControl.get() != nullptr");
}

uNpc::~uNpc() {
    deleteOwned();
    delete mVitalControl;
    mVitalControl = nullptr;
    delete mUpperStateManager;
    mUpperStateManager = nullptr;
    mNpcListNode.unlink();
}

void uNpc::deleteOwned() {
    for (u32 i = OWN_NUM; i-- > 0;) {
        delete mOwned[i];
        mOwned[i] = nullptr;
    }
}

uPlayer::uPlayer() : mPlayerListNode(this) {
    sPlayer* players = sPlayer::peekInstance();
    KZ_ASSERT_AT(kPlayerUnitFile, 260, players != nullptr, "false");
    players->addPlayer(&mPlayerListNode);
}

uPlayer::~uPlayer() {
    if (mCompanionUnit) {
        if ((getCharaID() & 0xF00FF0F0u) == 0x80011050u && mCompanionUnit->getState() != cUnit::STATE_OUT) {
            if (sUnit* units = sUnit::getInstance()) units->removeUnit(mCompanionUnit);
        }
        delete mCompanionUnit;
        mCompanionUnit = nullptr;
    }
    mPlayerListNode.unlink();
    setSyncSender(nullptr);
}

void uPlayer::setCompanionUnit(cUnit* unit) {
    if (unit == mCompanionUnit) return;
    delete mCompanionUnit;
    mCompanionUnit = unit;
}

// ---- small helpers ------------------------------------------------------------------------

f32 uNpc::getFrameSeconds() const {
    const sMain* main = sMain::getInstance();
    const f32 fps = main && main->mFps > 0.0f ? main->mFps : 30.0f;
    return mDeltaTime / fps;
}

bool uNpc::isCoopPlay() {
    auto* game = sGameSystemsHolder<game_systems::Game>::peekInstance();
    return game && game->getData().isCoop();
}

bool uNpc::isAiControlled() const {
    return (getCharaID() & CATEGORY_MASK) == CATEGORY_NPC || getThinkMode() == THINK_AI;
}

uCharaBase* uNpc::getPartnerPlayer() const {
    const sPlayer* players = sPlayer::peekInstance();
    return players ? players->getPartnerPlayer() : nullptr;
}

bool uNpc::isFemale() const {
    static constexpr u32 kMale[] = {0x80011000, 0x80011020, 0x80011040, 0x80011050, 0x80011060, 0x80011070,
                                    0x80011080, 0x80011090, 0x800110b0, 0x80021000, 0x80021010, 0x80021020,
                                    0x80021030, 0x80021040, 0x80021050, 0x80021060, 0x80021070, 0x800210a0};
    const u32 family = getCharaID() & 0xF00FF0F0u;
    for (u32 id : kMale)
        if (id == family) return false;
    return true;
}

// ---- status words -------------------------------------------------------------------------

void uNpc::setActiveStatus(s32 r) {
    const s32 prev = mActiveStatus;
    if (r >= 0 && r <= 2) {
        const s32 h = (mPlayerFlag & PF_FORCED_CAUTION) ? 1 : mHealthStatus;
        if (h >= 0 && h <= 2) r = h;
    }
    mControlFlag &= ~(CF_STANCE5_A | CF_STANCE5_B);
    if (r == 11) {
        mControlFlag |= CF_STANCE5_A;
        mPlayerFlag |= PF_STANCE_VARIANT;
        r = 5;
    } else if (r == 12) {
        mControlFlag |= CF_STANCE5_B;
        mPlayerFlag |= PF_STANCE_VARIANT;
        r = 5;
    } else {
        mPlayerFlag &= ~PF_STANCE_VARIANT;
    }
    mControlFlag &= ~(CF_AIM_A | CF_AIM_B);
    if (r == 13) {
        mControlFlag |= CF_AIM_A;
        r = 9;
    } else if (r == 14) {
        mControlFlag |= CF_AIM_B;
        r = 9;
    }
    mActiveStatus = r;
    mUpdateActiveStatusBaseRotate = getAngle().y;

    if (r == 3) {
        flag = (flag | FLAG_WATER_SURFACE) & ~FLAG_UNDER_WATER;
    } else if (r == 4) {
        if (mUpperStateManager) mUpperStateManager->changeState(1);
        flag = (flag & ~FLAG_WATER_SURFACE) | FLAG_UNDER_WATER;
        mTimer[4].set(0.0f, true);
        mTimer[5].set(0.0f, true);
    } else if (prev == 3 || prev == 4) {
        if (mUpperStatus != 3) {
            mPlayerFlag &= ~PF_PAIR_UPPER;
            mUpperStatus = 0;
            if (mPairChara) mPairChara->mUpperStatus = 0;
        }
        flag &= ~(FLAG_WATER_SURFACE | FLAG_UNDER_WATER);
    }

    // Aiming stance of a character this machine drives.
    if (isNetOriginal()) {
        if (r == 9 && prev != 9) {
            mControlFlag |= CF_AIMING;
            if (mControlFlag & CF_AIM_B) mWaistRotate[0] = -7.0f;
        } else if (r != 9 && prev == 9) {
            mControlFlag &= ~CF_AIMING;
        }
    }

    // Statuses 6 and 7 come in pairs: the leader moves its pair into 7 and
    // back to 0 when the paired action ends.
    if (r == 6 && prev != 6 && mPairChara) {
        mPairChara->setActiveStatus(7);
    } else if (prev == 6 && r != 6) {
        releasePairChara();
    }
    if (r == 7 && prev != 7) {
        mIsUseInvisibleEquipWeapon = false;
        flag |= FLAG_LED;
    } else if (prev == 7 && r != 7) {
        flag &= ~FLAG_LED;
    }

    if (mVitalControl) {
        if (prev == 4 && r != 4) mVitalControl->setUnderWater(false);
        if (r == 4 && prev != 4) mVitalControl->setUnderWater(true);
    }

    // The stance's resources: the paired stance's lists, the waist control
    // of the special stance and the reserve motion lists.
    if (r == 6 && prev != 6) loadPairStanceLists(true);
    if ((r == 5) != (prev == 5)) switchWaistControl();
    applyReserveMotionLists(r);
    if (prev == 6 && r != 6) loadPairStanceLists(false);
}

void uNpc::applyActiveStatus(s32 request) {
    setActiveStatus(request);
    setAdjustByStatus(mActiveStatus);
    changeCameraByStatus(mActiveStatus, false);
}

void uNpc::changeActiveStatus(s32 request, bool follow) {
    if (request == 1 || request == 2) request = 0;
    if (!playerStatusIn(request, {0, 3, 4, 5, 6, 8, 11, 12})) return;
    const s32 prev = mActiveStatus;
    setActiveStatus(request);
    setAdjustByStatus(mActiveStatus);
    const s32 now = mActiveStatus;
    if (follow) changeCameraByStatus(now, !(now == 8 || prev == 8));
    if (!(mPlayerFlag & PF_KEEP_CAMERA) || now == 3 || now == 4) {
        cCharaStateManager* lower = getStateManager();
        if (now == 0 || now == 5 || now == 3) {
            const bool wasMove = lower && lower->mNowStateID == 5;
            if (lower) lower->changeState(5);
            if (now != 3 && wasMove && prev == 8) {
                mPlayerFlag &= ~PF_PAIR_UPPER;
                mUpperStatus = 4;
                if (mPairChara) mPairChara->mUpperStatus = 4;
            }
        } else if (now == 4) {
            if (lower) lower->requestState(65, 2);
        }
    }
}

void uNpc::releasePairChara() {
    if (!mPairChara) return;
    uNpc* pair = mPairChara;
    mPairChara = nullptr;
    pair->setActiveStatus(0);
}

void uNpc::setPairChara(uNpc* chara, bool follow) {
    if (chara != mPairChara || !chara) releasePairChara();
    mPairChara = chara;
    changeActiveStatus(6, follow);
}

s32 uNpc::getWaterPlaneLevel(s32 v) {
    static constexpr s32 kLevels[9] = {0, 1, 1, 2, 0, 1, 2, 3, 3};
    return v >= 0 && v < 9 ? kLevels[v] : 3;
}

void uNpc::setLowerStatus(s32 v) {
    for (uNpc* c = this; c; c = c->mPairChara == this ? nullptr : c->mPairChara) {
        const s32 old = c->mLowerStatus;
        c->mLowerStatus = v;
        if (v == 3 && c->mActiveStatus != 4) {
            if (old != 3) {
                c->mTimer[3].set(0.0f, true);
                c->mLowerStatusTimer.set(1.0f, true);
            }
        } else {
            c->mTimer[3].setActive(false);
        }
        const bool forward = c->mMoveAnalog[1] > 0.0f && std::fabs(c->mMoveAnalog[1]) > std::fabs(c->mMoveAnalog[0]);
        const bool open = c->mActiveStatus != 3 && c->mActiveStatus != 4 && (v == 3 || (v == 2 && forward)) &&
                          !(c->mPlayerFlag & PF_ELUDE_WINDOW);
        if (open) {
            c->setEludeWindow(true);
        } else if (!(c->mPlayerFlag & PF_ELUDE_WINDOW) || !(v == 3 || (v == 2 && forward))) {
            c->setEludeWindow(false);
        }
        if (c->mPlaceStatus == 2 && v == 0) {
            c->mTimer[6].set(0.0f, true);
            c->mPlayerFlag |= PF_IDLE;
        } else if (c->mTimer[6].isActive()) {
            c->mTimer[6].setActive(false);
            c->mPlayerFlag &= ~PF_IDLE;
        }
        if (c->mPairChara == nullptr) break;
    }
}

void uNpc::setPlaceStatus(s32 value) {
    // The place effect (shown at 1) comes with the character effects.
    mPlaceStatus = value;
}

void uNpc::setForcedCaution(bool on) {
    const bool was = (mPlayerFlag & PF_FORCED_CAUTION) != 0;
    if (on) {
        if (!was && mHealthStatus == 0) mTimer[2].set(0.0f, true);
        mPlayerFlag |= PF_FORCED_CAUTION;
    } else {
        if (!was && mHealthStatus == 0) mTimer[2].setActive(false);
        mPlayerFlag &= ~PF_FORCED_CAUTION;
    }
    if (!(mPlayerFlag & PF_KEEP_CAMERA) && mActiveStatus >= 0 && mActiveStatus <= 2) setActiveStatus(mActiveStatus);
}

void uNpc::resetStance() {
    if (cCharaStateManager* lower = getStateManager()) lower->changeState(5);
    setActiveStatus(0);
    mCustomRunSpeed = 1.0f;
    mRunSpeedType = 0;
    mWaistRotate[0] = 0.0f;
}

void uNpc::setHealthStatus(s32 status) {
    const s32 old = mHealthStatus;
    mHealthStatus = status;
    const bool danger = status == 1 || status == 2;
    if (danger && old != 1 && old != 2) {
        mBreathTimer.set(0.0f, true);
    } else if (!danger) {
        mBreathTimer.setActive(false);
    }
    if (mActiveStatus >= 0 && mActiveStatus <= 2 && status >= 0 && status <= 2) setActiveStatus(status);
}

void uNpc::setUpperStatus(s32 status, bool hold) {
    for (uNpc* c = this; c; c = c->mPairChara == this ? nullptr : c->mPairChara) {
        if (status == 3 && c->mUpperStatus != 3 && c->mUpperStateManager) c->mUpperStateManager->changeState(0);
        if (status == 3 && hold) {
            c->mPlayerFlag |= PF_PAIR_UPPER;
        } else {
            c->mPlayerFlag &= ~PF_PAIR_UPPER;
        }
        c->mUpperStatus = status;
        if (c->mPairChara == nullptr) break;
    }
}

void uNpc::setRunSpeed(s32 kind, f32 factor) {
    mRunSpeedType = kind;
    mCustomRunSpeed = kind == 1 ? factor : 1.0f;
}

// ---- services -----------------------------------------------------------------------------

void uNpc::setAimDetection(bool on) {
    setPlayerFlag(PF_AIM_DETECTION, on);
    if (!on) mAimCharaKind = mScanCharaKind = 0x80000000u;
}

void uNpc::setPlayerFlag80000(bool on) {
    setPlayerFlag(0x80000, on);
    if (on) mPlayerFlag &= ~(0x4u | 0x8u);
}

void uNpc::addInvincible(const void* user) {
    std::lock_guard<std::recursive_mutex> guard(mLock);
    KZ_ASSERT_AT(kPlayerUnitFile, 2440, user != nullptr, "user != nullptr");
    KZ_ASSERT_AT(kPlayerUnitFile, 2441, user != this, "user != this");
    ++mInvincibleCount;
    flag |= FLAG_NO_HIT;
}

void uNpc::releaseInvincible(const void* user) {
    std::lock_guard<std::recursive_mutex> guard(mLock);
    KZ_ASSERT_AT(kPlayerUnitFile, 2450, user != nullptr, "user != nullptr");
    KZ_ASSERT_AT(kPlayerUnitFile, 2451, user != this, "user != this");
    --mInvincibleCount;
    if (mInvincibleCount < 0) {
        mInvincibleCount = 0;
        KZ_ASSERT_AT(kPlayerUnitFile, 2455, false,
                     "\x96\xb3\x93\x47\x83\x4a\x83\x45\x83\x93\x83\x67\x89\xba\x82\xb0\x89\xdf\x82\xac\x81\x49");  // 無敵カウント下げ過ぎ！
    }
}

void uNpc::setInvincibleTime(f32 seconds, bool keepLonger) {
    if (keepLonger && mInvincibleTimer.isActive() && mInvincibleTimer.getRemaining() > seconds) return;
    mInvincibleTimer.set(seconds, true);
}

bool uNpc::isInvincible() const {
    if (flag & FLAG_NO_HIT) return true;
    // Flag 0 of the player scope's game flags makes every player side invincible.
    const sGameFlags* flags = sGameFlags::peekInstance();
    const cFlagsInterface* player = flags ? flags->getPlayerFlags() : nullptr;
    return player && player->check(0);
}

void uNpc::setTarget(const uCharaBase* chara) {
    KZ_ASSERT_AT(kPlayerUnitFile, 2470, chara != nullptr, "target is invalid pointer(null)");
    mTargetSerial = chara->mSerialID;
    mTargetMark = 1;
    mTargetTimer = 0;
}

bool uNpc::canAct() const {
    if (mActionBlock != 0) return false;
    const s32 upper = mUpperStateManager ? mUpperStateManager->mNowStateID : -1;
    if (upper == 10 || upper == 11) return false;
    const cCharaStateManager* lower = getStateManager();
    return !(lower && lower->mNowStateID == 70);
}

bool uNpc::isLowerState17To19() const {
    const cCharaStateManager* lower = getStateManager();
    const s32 n = lower ? lower->mNowStateID : -1;
    return n >= 17 && n <= 19;
}

bool uNpc::canMoveForward() const {
    if (mLowerStatus == 3 || mLowerStatus == 7 || mLowerStatus == 8) return false;
    if (mLowerStatus == 2 && mMoveAnalog[1] > 0.0f && std::fabs(mMoveAnalog[1]) > std::fabs(mMoveAnalog[0]))
        return false;
    return true;
}

void uNpc::setMoveParamByIndex(u32 index) {
    static constexpr f32 kMoveParams[3] = {10.0f, 20.0f, 30.0f};
    if (index < 3) setMoveParamValue(kMoveParams[index]);
}

void uNpc::setMoveParamValue(f32 value) {
    mMoveParam = value;
    mShareTimer.set(value, true);
}

void uNpc::clearSticks() {
    mMoveAnalog[0] = mMoveAnalog[1] = 0.0f;
    mRotateAnalog[0] = mRotateAnalog[1] = 0.0f;
    mAimAnalog[0] = mAimAnalog[1] = 0.0f;
}

void uNpc::addLifePoint(f32 amount) {
    f32 v = mLifePoint + amount;
    if (v > mMaxLifePoint) v = mMaxLifePoint;
    if (v < mMinLifePoint) v = mMinLifePoint;
    mLifePoint = v;
}

void uNpc::addVitality(f32 amount) { increaseVitality(amount); }

f32 uNpc::getVitalEffectRate() const { return mVitalControl ? mVitalControl->mVitalEffectRate : 0.0f; }
f32 uNpc::getOxygenEffectRate() const { return mVitalControl ? mVitalControl->mOxygenEffectRate : 0.0f; }

s32 uNpc::acceptHit(const cFightHitInfo* hit) {
    if (getThinkMode() != THINK_PAD) return 2;
    if ((mPlayerFlag & PF_REFUSE_HIT) || isInvincible()) return 0;
    const cCharaStateManager* lower = getStateManager();
    if (!lower || lower->getNowState() == nullptr || !(mPlayerFlag & PF_HIT_LEVEL)) return 1;
    return 2;
}

// ---- availability queries -----------------------------------------------------------------
// Refusals: P pad lock, H a hit this frame, C the action-command system busy,
// I pad input off, T terrain action running, D dead, A aiming.

namespace {
bool playerPadLock(const uNpc& u) { return u.getThinkMode() == uCharaBase::THINK_PAD && (u.mPlayerFlag & 0x100000); }
// The action-command system's busy byte: a command took the action button
// this frame. Not busy while the system is absent.
bool playerCommandBusy(const uNpc& u) {
    const sActionCommand* commands = sActionCommand::peekInstance();
    return commands && commands->mActionButtonUsed && u.getThinkMode() == uCharaBase::THINK_PAD;
}
// The pad's input switch; input is on while the pad system offers no switch.
bool playerNoInput() { return false; }
bool playerAiming(const uNpc& u) { return u.mIsAim_Net || u.mActiveStatus == 9; }
bool playerDead(const uNpc& u) { return (u.flag & 0x1) != 0; }
bool playerTerrainRunning(const uNpc& u) { return u.mTerrainActionState == 2; }
s32 playerLowerIndex(const uNpc& u) { return u.getStateManager() ? u.getStateManager()->mNowStateID : -1; }
s32 playerUpperIndex(const uNpc& u) {
    return u.getUpperStateManager() ? u.getUpperStateManager()->mNowStateID : -1;
}
}  // namespace

s32 uNpc::getLimitRow() const {
    if (mControlFlag & 0x1000) return 14;
    if (mControlFlag & 0x800) return 13;
    if (mControlFlag & 0x400) return 12;
    if (mControlFlag & 0x200) return 11;
    return mActiveStatus;
}

bool uNpc::isEludeEnable(bool windowRequired) const {
    if (playerPadLock(*this)) return false;
    if (!playerStatusIn(mActiveStatus, {0, 1})) return false;
    if (hasHitInfo()) return false;
    if (mPlayerFlag & 0x1) return false;
    if (mLowerStatus == 8 && playerLowerIndex(*this) != 6) return false;
    // An equipped weapon's custom part 12 refuses once the item pack is in the program.
    if (windowRequired) return (mPlayerFlag & PF_ELUDE_WINDOW) && playerTimerRunning(mEludeWindowTimer);
    return true;
}

bool uNpc::isShotEnable() const {
    if (playerPadLock(*this) || hasHitInfo()) return false;
    // Without an item pack there is nothing to fire outside the aiming stance.
    if (mActiveStatus != 9 && !mOwned[OWN_ITEM_PACK]) return false;
    if (mControlFlag & 0x2000) return false;
    return playerStatusIn(mActiveStatus, {0, 1, 5, 6, 9});
}

bool uNpc::isPulseGrenadeEnable() const {
    if (playerPadLock(*this) || hasHitInfo()) return false;
    // The grenade must be in a slot of the item pack: none without one.
    if (!mOwned[OWN_ITEM_PACK]) return false;
    if (playerCommandBusy(*this)) return false;
    return mActiveStatus == 4;
}

bool uNpc::isAimEnable(bool anyItem) const {
    if (playerPadLock(*this) || (mControlFlag & 0x40) || playerCommandBusy(*this)) return false;
    // The equipped item's kind is tested once the item pack is in the program;
    // without one a player holds no weapon.
    if (!isNpc() && !anyItem && !mOwned[OWN_ITEM_PACK]) return false;
    return playerStatusIn(mActiveStatus, {0, 1, 5, 6, 9});
}

bool uNpc::isFreeMoveStance() const {
    if (playerPadLock(*this)) return false;
    return mActiveStatus != 5 && mActiveStatus != 9;
}

bool uNpc::isRunEnable() const {
    if (playerPadLock(*this)) return false;
    if (mPlayerFlag & PF_FORCED_CAUTION) return false;
    if (flag & 0x800) return false;
    return playerStatusIn(mActiveStatus, {0, 1});
}

bool uNpc::isActionTechEnable() const {
    if (playerCommandBusy(*this) || playerPadLock(*this)) return false;
    return playerStatusIn(mActiveStatus, {0, 1, 2, 8});
}

bool uNpc::isEmotionEnable() const {
    if (!isCoopPlay() || playerNoInput() || (mPlayerFlag & 0x2) || getThinkMode() != THINK_PAD) return false;
    if (playerTimerRunning(mEmoteCooldownTimer)) return false;
    return playerStatusIn(mActiveStatus, {0, 1, 2, 3, 4, 5, 9});
}

bool uNpc::isKnifeEnable(bool requested) const {
    if (!requested || playerPadLock(*this) || (mControlFlag & 0x40) || (mPlayerFlag & 0x2)) return false;
    if (playerCommandBusy(*this) || !mOwned[OWN_ITEM_PACK]) return false;
    return playerStatusIn(mActiveStatus, {0, 1, 5});
}

bool uNpc::isSubWeaponEnable() const {
    if (playerPadLock(*this) || (mControlFlag & 0x40) || (mPlayerFlag & 0x2)) return false;
    if (playerCommandBusy(*this) || !mOwned[OWN_ITEM_PACK]) return false;
    return playerStatusIn(mActiveStatus, {0, 1, 5, 9});
}

bool uNpc::isSalveEnable() const {
    if (playerNoInput() || playerPadLock(*this) || playerDead(*this) || (flag & 0x10000) || (mPlayerFlag & 0x2))
        return false;
    if (playerCommandBusy(*this) || playerLowerIndex(*this) == 62) return false;
    // The salve must be in the item pack.
    if (!mOwned[OWN_ITEM_PACK]) return false;
    if (playerTimerRunning(mSalveCooldownTimer)) return false;
    if (getVitality() >= getMaxVitality()) return false;
    return playerStatusIn(mActiveStatus, {0, 1, 2, 3, 5, 6, 9});
}

bool uNpc::isStandingAlive() const { return !playerDead(*this) && playerStatusIn(mActiveStatus, {0, 1}); }

bool uNpc::isHelpEnable() const {
    if (playerNoInput() || playerPadLock(*this) || mActiveStatus == 2 || mActiveStatus == 5) return false;
    if (playerTerrainRunning(*this) || hasHitInfo()) return false;
    return (mUpperStatus != 2 || playerUpperIndex(*this) == 3) && mLowerStatus != 8;
}

bool uNpc::isSurfaceActionEnable() const {
    if (playerNoInput() || playerPadLock(*this)) return false;
    return mActiveStatus == 3 && mTerrainActionState == 0;
}

bool uNpc::isWeaponChangeEnable() const {
    if (playerPadLock(*this)) return false;
    if (!playerStatusIn(mActiveStatus, {0, 1, 5}) || !playerStatusIn(mPrevActiveStatus, {0, 1, 5})) return false;
    return !hasHitInfo() && !playerCommandBusy(*this);
}

bool uNpc::isEventActEnable() const {
    if (playerAiming(*this) && !(flag & 0x4)) return false;
    return !playerDead(*this) && !(mPlayerFlag & 0x4);
}

bool uNpc::isUpperBodyFree() const {
    if (playerPadLock(*this)) return false;
    // The motion-attribute bits are read once the model reports them.
    return mUpperStatus != 2 && mLowerStatus != 8;
}

bool uNpc::isReloadEnable() const {
    if (playerPadLock(*this)) return false;
    // Reloading needs the item pack's ammunition; a remote copy always may.
    if (!isNetCopy() && !(mControlFlag & 0x20) && !mOwned[OWN_ITEM_PACK]) return false;
    if (playerCommandBusy(*this)) return false;
    return playerStatusIn(mActiveStatus, {0, 1, 5, 6});
}

bool uNpc::isActionEnable() const {
    if (playerNoInput() || playerDead(*this) || mActiveStatus == 2 || mActiveStatus == 5) return false;
    if (playerTerrainRunning(*this) || hasHitInfo()) return false;
    if (!(mPlayerFlag & 0x2) && !isUpperBodyFree()) return false;
    return true;
}

bool uNpc::isObjectActionEnable(s32 kind) const {
    if (playerNoInput() || playerTerrainRunning(*this) || hasHitInfo()) return false;
    if (!(mPlayerFlag & 0x2) && !isUpperBodyFree()) return false;
    const bool alive = !playerDead(*this);
    switch (kind) {
        case 0: return mHealthStatus != 2 && alive && !playerAiming(*this) && mActiveStatus != 5;
        case 1: return alive;
        case 2: return mHealthStatus != 2 && alive && !playerAiming(*this);
        case 3: return mHealthStatus != 2 && alive && !playerAiming(*this) && mActiveStatus != 5 && !(mPlayerFlag & 0x2);
        default: return false;
    }
}

bool uNpc::isPickUpEnable() const {
    if (playerNoInput() || playerPadLock(*this) || mIsAim_Net) return false;
    if (mActiveStatus == 9 || mActiveStatus == 2 || mActiveStatus == 5) return false;
    if (playerTerrainRunning(*this) || hasHitInfo() || playerDead(*this)) return false;
    return isUpperBodyFree();
}

// ---- motion banks, rates and the elude window -----------------------------------------------

u32 uNpc::getAimMotionBank() const {
    static constexpr u32 kBodyBanks[3] = {0x400, 0x600, 0x700};
    const u32 b = mActiveStatus >= 0 && mActiveStatus <= 2 ? kBodyBanks[mActiveStatus] : 0x400;
    // The knife and the two shotguns of a male character pick their own
    // banks once the weapon in hand is known.
    return b;
}

u32 uNpc::getMoveMotionBank() const {
    switch (mActiveStatus) {
        case 1: return 0xC00;
        case 2: return 0xD00;
        case 8: return 0x800;
        default: return 0x500;
    }
}

uNpc::MotionInfo uNpc::getMotionInfo(u32 type) const {
    constexpr s32 X = -1;
    static constexpr s32 kWater[9] = {1, 11, X, X, X, 21, X, 31, 32};
    static constexpr s32 kSurface[9] = {1, 21, 22, 23, 24, 41, X, 61, 62};
    static constexpr s32 kStanceAim[9] = {4, X, X, X, X, X, X, 71, 72};
    static constexpr s32 kStance[9] = {1, X, X, X, X, X, X, 61, 62};
    static constexpr s32 kAim[9] = {4, 31, 32, 33, 34, 31, X, 71, 72};
    static constexpr s32 kMove[9] = {1, 21, 22, 23, 24, 21, 63, 61, 62};
    MotionInfo info{0xFFFF, 1.0f, 1};
    if (type > 8) return info;
    const bool aiming = playerAiming(*this) && isAimEnable(false);
    const s32 upper = playerUpperIndex(*this);
    s32 c;
    if (mActiveStatus == 4) {
        c = kWater[type];
    } else if (mActiveStatus == 3) {
        c = kSurface[type];
    } else if (mActiveStatus == 5) {
        c = aiming ? kStanceAim[type] : kStance[type];
    } else if (aiming || upper == 3 || upper == 6 || upper == 9) {
        c = kAim[type];
    } else {
        c = kMove[type];
        if (type == 5 && isRunEnable()) c = 41;
    }
    if (c != X) info.motion = getAimMotionBank() | static_cast<u32>(c);
    if (mActiveStatus != 3 && mActiveStatus != 4) {
        const bool stance = mActiveStatus == 5;
        if (type == 0 && (upper == 6 || upper == 10 || upper == 11)) info.motion = stance ? 0x554 : 0x552;
        if (type == 0 && upper == 9) info.motion = stance ? 0x56C : 0x56A;
        if (type == 6 && (upper == 10 || upper == 11)) info.motion = 0xFFFF;
    }
    return info;
}

u32 uNpc::getAimMotionId() const {
    const u32 bank = getAimMotionBank();
    if (!playerAiming(*this) || !isAimEnable(false)) return bank | 0x3D;
    // A thrown weapon in hand at status 5 takes 0x49 once the hand is known.
    return bank | 0x47;
}

f32 uNpc::getAimTurnRate() const {
    const rMotionList::MotionInfo* info = uModel::getMotionInfo(getAimMotionId());
    if (!info || info->frameNum() == 0) return 0.0f;
    return 1.5707964f / static_cast<f32>(info->frameNum());
}

void uNpc::setBodyMotion(u32 layer, u32 id, f32 frames, f32 start, f32 speed, u32 flags) {
    mLastBodyMotion[0] = layer;
    mLastBodyMotion[1] = id;
    mLastBodyMotion[2] = flags;
    if ((layer == 0 && id == 0xFFFF) || mLowerStatus != 0) return;
    mStartedBodyMotion = id;
    setMotion(layer, id, frames, start, speed, flags);
}

f32 uNpc::getShiftMoveRateX() const { return mActiveStatus == 6 || mActiveStatus == 7 ? 1.0f : sShiftMoveRateX; }
f32 uNpc::getShiftMoveRateZ() const { return mActiveStatus == 6 || mActiveStatus == 7 ? 1.0f : sShiftMoveRateZ; }

f32 uNpc::getRunSpeedRate(s32 index) const {
    if (isCoopPlay()) return 1.0f;
    f32 rate = kPlayerRunRates[index == 0 ? 0 : 1];
    if (playerTimerRunning(mLowerStatusTimer)) {
        static const KzHermiteCurve kSpeedCurve = {
            {0.0f, 0.110294f, 0.183824f, 0.301471f, 0.433824f, 1.0f, 1.0f, 1.0f},
            {1.0f, 0.95082f, 0.598361f, 0.786885f, 0.893443f, 1.0f, 1.0f, 1.0f}};
        f32 x = 1.0f - mLowerStatusTimer.getElapsed() / 1.0f;
        x = x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
        rate *= evalKeyCurve8(kSpeedCurve, x);
    }
    return rate;
}

s32 uNpc::getEludeRow() const {
    if (isCoopPlay()) return 1;
    return sDifficulty < 0 ? 0 : (sDifficulty > 2 ? 2 : sDifficulty);
}

void uNpc::setEludeWindow(bool open) {
    if (getThinkMode() != THINK_PAD) return;
    mAttackerNum = 0;
    const PlayerEludeRow& row = kPlayerEludeRows[getEludeRow()];
    if (open) {
        if (playerTimerRunning(mEludeCooldownTimer) || (mPlayerFlag & PF_ELUDE_WINDOW)) return;
        mPlayerFlag |= PF_ELUDE_WINDOW;
        mEludeWindowTimer.set(row.window, true);
    } else {
        if (mPlayerFlag & PF_ELUDE_WINDOW) mEludeCooldownTimer.set(row.cooldown, true);
        mPlayerFlag &= ~(PF_ELUDE_WINDOW | PF_ELUDE_WINDOW2);
        mEludeWindowTimer.setActive(false);
    }
}

void uNpc::startEludeCooldown() { mEludeCooldownTimer.set(kPlayerEludeRows[getEludeRow()].cooldown, true); }

f32 uNpc::getEludeRadius(bool near) const {
    const PlayerEludeRow& row = kPlayerEludeRows[getEludeRow()];
    const f32 r = near ? row.nearRadius : row.farRadius;
    return isCoopPlay() ? r * mEludeRadiusFactor : r;
}

void uNpc::addAttacker(uCharaBase* chara, f32 squaredDistance) {
    if (!chara) return;
    u32 at = 0;
    while (at < mAttackerNum && mAttackers[at].distanceSq < squaredDistance) ++at;
    // A full list keeps its nearest entries.
    if (at >= ATTACKER_MAX) return;
    const u32 last = mAttackerNum < ATTACKER_MAX ? mAttackerNum : ATTACKER_MAX - 1;
    for (u32 i = last; i > at; --i) mAttackers[i] = mAttackers[i - 1];
    mAttackers[at] = Attacker{chara, squaredDistance};
    if (mAttackerNum < ATTACKER_MAX) ++mAttackerNum;
}

bool uNpc::isInEludeRange(const KzVector3& p) {
    const KzMatrix& m = getWorldMatrix();
    const KzVector3 up(m.m[1][0], m.m[1][1], m.m[1][2], 0.0f);
    const KzVector3 front(m.m[2][0], m.m[2][1], m.m[2][2], 0.0f);
    const KzVector3 pos(mPos.x, mPos.y, mPos.z, 0.0f);
    const KzVector3 check = pos + up * 50.0f + front * 50.0f;
    const f32 r = getEludeRadius(true);
    if ((p - check).lengthSq() > r * r) return false;
    if (front.dot(pos - p) >= 0.0f) return false;
    const KzVector3 lift(0.0f, 10.0f, 0.0f, 0.0f);
    return !checkLineHit(p + lift, pos + lift, 0xFFFFFFFFu, nullptr, nullptr);
}

// ---- adjusters, resources and points ----------------------------------------------------

uNpc::AdjustShape uNpc::getAdjustShape(s32 status) {
    AdjustShape s{};
    const KzVector3 zero(0.0f, 0.0f, 0.0f, 0.0f);
    s.offset = zero;
    s.nodeFrom = s.nodeTo = zero;
    auto land = [&]() {
        s.radius = s.capsuleRadius = s.height = 40.0f;
        s.offset = zero;
        s.setsNode = true;
        s.nodeDirection = -1;
        s.nodeFrom = KzVector3(0.0f, 25.0f, 0.0f, 0.0f);
        s.nodeTo = KzVector3(0.0f, 150.0f, 0.0f, 0.0f);
        s.nodeRadius = 30.0f;
    };
    if (status == 3) {
        land();
    } else if (status == 4) {
        s.jump = true;
        s.radius = s.capsuleRadius = 60.0f;
        s.height = 0.1f;
        s.setsNode = true;
        s.nodeDirection = 1;
        s.nodeFrom = KzVector3(0.0f, 40.0f, 0.0f, 0.0f);
        s.nodeTo = KzVector3(0.0f, -60.0f, 0.0f, 0.0f);
        s.nodeRadius = 30.0f;
    } else {
        s.adhere = s.followGround = s.gravity = true;
        if (status == 6 || status == 7) {
            land();
            s.radius = s.capsuleRadius = s.height = 60.0f;
            s.offset = KzVector3(20.0f, 0.0f, 0.0f, 0.0f);
        } else {
            land();
        }
    }
    return s;
}

void uNpc::setAdjustByStatus(s32 status) {
    // The stage and object adjusters take the shape once they are in the
    // program; until then the character keeps no adjuster to shape.
    (void)getAdjustShape(status);
}

void uNpc::setResEntry(cResource* resource, u32 index) {
    UTILITY_CHECK(kPlayerUnitFile, 3010, index < 16, "index < I");
    mCameraList[index].set(resource);
}

void uNpc::setFixParamRes(rPlayerFixParam* resource) {
    mResFixParam.set(resource);
    mFixParam.setResource(mResFixParam.get());
}

f32 uNpc::getChargeTime() const {
    return isCoopPlay() ? mFixParam.getChargeTimeCoop() : mFixParam.getChargeTime();
}

KzVector3 uNpc::getBasePosition() const {
    KzVector3 p(mPos.x, mPos.y, mPos.z, 0.0f);
    if (isNetCopy() && isKindOf(uPlayer::DTI)) {
        const auto* player = static_cast<const uPlayer*>(this);
        if (player->mMoveBlend.isRunning()) p = player->mMoveBlend.value();
    }
    if (mActiveStatus == 3) {
        p.y += mFixParam.getBaseHeightSurface();
    } else if (mActiveStatus == 4) {
        p.y += mFixParam.getBaseHeightDive();
    } else {
        p.y += mFixParam.getBaseHeight();
    }
    return p;
}

void uNpc::getTargetPoint(KzVector3* out) {
    if (!out) return;
    if (mActiveStatus == 3 || mActiveStatus == 4) {
        // The point (0, -46, 15) in the space of model joint 0.
        if (const KzMatrix* j = getJointMatrix(0)) {
            const f32 x = 0.0f, y = -46.0f, z = 15.0f;
            *out = KzVector3(x * j->m[0][0] + y * j->m[1][0] + z * j->m[2][0] + j->m[3][0],
                             x * j->m[0][1] + y * j->m[1][1] + z * j->m[2][1] + j->m[3][1],
                             x * j->m[0][2] + y * j->m[1][2] + z * j->m[2][2] + j->m[3][2], 0.0f);
            return;
        }
    }
    *out = KzVector3(mPos.x, mPos.y + 150.0f, mPos.z, 0.0f);
}

// ---- set-up and the end of activity ------------------------------------------------------

namespace {
// The scale of a character by class id (0 keeps its own).
f32 playerScaleOf(u32 id) {
    const u32 family = id & 0xF00FF0F0u;
    if (id == 0x80011060u || id == 0x80021000u) return 0.98f;
    if (id == 0x80011080u || id == 0x80021020u) return 1.05f;
    if (family == 0x80011040u) return 1.03f;
    if (family == 0x80011050u) return 0.97f;
    return 0.0f;
}

void playerBuildStates(cCharaStateManager* manager, const char* const* names, u32 count) {
    KzDTI* descriptors[uNpc::LOWER_STATE_NUM] = {};
    // A state class not in the program leaves its entry empty.
    for (u32 i = 0; i < count; ++i) descriptors[i] = KzDTI::find(names[i]);
    manager->createStates(descriptors, count);
}
}  // namespace

void uNpc::setup() {
    setMotion(0, 0, 10.0f, 0.0f, 1.0f, 0);
    setBlendNum(6);
    uCharaBase::setup();

    setMaxVitality(1000.0f);
    setVitality(1000.0f);
    // Difficulty index: 1 in co-op play, else the rank manager's (0 without it).
    const s32 difficulty = isCoopPlay() ? 1 : (sDifficulty < 0 ? 0 : (sDifficulty > 2 ? 2 : sDifficulty));
    static constexpr f32 kLife[3] = {500.0f, 350.0f, 350.0f};
    static constexpr f32 kOxygen[3] = {120.0f, 90.0f, 90.0f};
    mLifePoint = mMaxLifePoint = kLife[difficulty];
    mMinLifePoint = 100.0f;
    mOxygen = kOxygen[difficulty];
    mMaxOxygen = kOxygen[difficulty] > 0.0f ? kOxygen[difficulty] : 1.0f;

    setAdjustByStatus(0);

    cCharaStateManager* lower = getStateManager();
    lower->setThinkMode(getThinkMode());
    playerBuildStates(lower, LOWER_STATE_CLASSES, LOWER_STATE_NUM);
    lower->changeState(5);
    getHitInfoPool()->allocate(8);

    setActiveStatus(0);
    setAdjustByStatus(0);
    flag |= 0x80;

    // The upper machine's own think unit runs on move line 8.
    if (sUnit::getInstance() && !(flag & FLAG_NO_THINK)) {
        mUpperStateManager->attachThinkUnit(this, new uCallThink, 8);
    } else {
        mUpperStateManager->setOwner(this);
    }
    mUpperStateManager->setThinkMode(getThinkMode());
    if (isKindOf(uPlayer::DTI)) static_cast<uPlayer*>(this)->installUpperStateWriter();
    playerBuildStates(mUpperStateManager, UPPER_STATE_CLASSES, UPPER_STATE_NUM);
    mUpperStateManager->changeState(2);

    // The own live player of this machine keeps its scale; every other copy
    // of the class is scaled.
    const f32 scale = playerScaleOf(getCharaID());
    if (!isOwnLivePlayer() && scale > 0.0f) mScale = KzVector3(scale, scale, scale, 0.0f);

    setupControls();
    setupOwnedControls();
    mVitalControl->setup(this);
    mVitalControl->mDangerVitality = 350.0f;
    clearSticks();
    mSwimVelocity.clear();
    mShareTimer.set(0.0f, true);
    mCopyIdleTimer.set(60.0f, true);
    setEludeWindow(false);
    mHasMotion307 = uModel::getMotionInfo(307) != nullptr;
    setShareValue(50);
    // Both context commands exist from the start, so the frame runs them.
    getFootInjury();
    getChargeActionTech();
}

void uNpc::setupResource() {
    uCharaBase::setupResource();
    if (mResFixParam) mFixParam.setResource(mResFixParam.get());
    applyOwnedResources();
}

void uNpc::enableMove() {
    uCharaBase::enableMove();
    if (mSerialID != sPlayer::getSelfSerialId()) mIsRemoteOwned = true;
}

void uNpc::cleanup() {
    setActiveStatus(0);
    endOwnedControls();
    if (mUpperStateManager) mUpperStateManager->kill();
    uCharaBase::cleanup();
    mIsVitalEffect = false;
}

void uPlayer::setup() {
    uNpc::setup();
    mPlayerFlag &= ~PF_NOT_PARTNER;
    setAiPartnerControlFlags();
    // Only a pad-driven player is shown terrain actions as a context command.
    if (getThinkMode() == THINK_PAD) setupTerrainCommand();
    if (mSerialID != NO_SERIAL && !mSyncSender) setSyncSender(new cPlayerSyncProcedure(this));
}

void uPlayer::cleanup() {
    uNpc::cleanup();
    if ((getCharaID() & 0xF00FF0F0u) == 0x80011050u && mCompanionUnit &&
        mCompanionUnit->getMoveLine() != cUnit::NO_LINE) {
        if (sUnit* units = sUnit::getInstance()) units->removeUnit(mCompanionUnit);
    }
}

// ---- reflected fields ---------------------------------------------------------------------

namespace {
// The class-wide tuning values of the property page, with their defaults.
struct PlayerTuning {
    f32 actionCameraInterp = 0.1f;
    f32 rocketPitchHold = 1.75f;
    f32 rocketPitchReturn = 0.15f;
    f32 adhesion[6] = {300.0f, 1000.0f, 15.0f, 25.0f, 6.5f, 0.12f};
    f32 aimMotionSpeed = 2.0f;
    f32 terrain[8] = {100.0f, 30.0f, 150.0f, 40.0f, 60.0f, 30.0f, 40.0f, 30.0f};
    f32 waterSurface[6] = {200.0f, 10.0f, 70.0f, 40.0f, 30.0f, -7.0f};
    f32 flashFilterFrames = 45.0f;
    bool gyroEmulation = false;
    KzVector3 gyroSpeed{0.0f, 0.0f, 0.0f, 0.0f};
    KzVector3 gyroMatRot{0.0f, 0.0f, 0.0f, 0.0f};
};
PlayerTuning gPlayerTuning;
}  // namespace

f32 uNpc::getAimMotionSpeed() { return gPlayerTuning.aimMotionSpeed; }
bool uNpc::isGyroEmulation() { return gPlayerTuning.gyroEmulation; }
f32 uNpc::getAdhesionTuning(u32 index) { return index < 6 ? gPlayerTuning.adhesion[index] : 0.0f; }
f32 uNpc::getTerrainTuning(u32 index) { return index < 8 ? gPlayerTuning.terrain[index] : 0.0f; }
f32 uNpc::getWaterSurfaceTuning(u32 index) { return index < 6 ? gPlayerTuning.waterSurface[index] : 0.0f; }
KzVector3 uNpc::getGyroVector(bool matRot) { return matRot ? gPlayerTuning.gyroMatRot : gPlayerTuning.gyroSpeed; }

void uNpc::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    PlayerTuning& t = gPlayerTuning;
    list->add(P::pageBegin("Player"));
    list->add(P::group("param"));
    list->add(P::field("mHealthStatus", 0, this, &mHealthStatus));
    list->add(P::accessor<P::TYPE_S32, &uNpc::getActiveStatusProperty, &uNpc::applyActiveStatus>("mActiveStatus", 0,
                                                                                                  this));
    list->add(P::field("mLowerStatus", 0, this, &mLowerStatus));
    list->add(P::field("mUpperStatus", 0, this, &mUpperStatus));
    list->add(P::field("mRotateStatus", 0, this, &mRotateStatus));
    list->add(P::accessor<P::TYPE_S32, &uNpc::getPlaceStatusProperty, &uNpc::setPlaceStatus>("mPlaceStatus", 0, this));
    list->add(P::field("mPlayerFlag", 0, this, &mPlayerFlag));
    list->add(P::field("mControlFlag", 0, this, &mControlFlag));
    list->add(P::field("mInvincibleCount", 0x0001, this, &mInvincibleCount));
    list->add(P::field("mUpdateActiveStatusBaseRotate", 0, this, &mUpdateActiveStatusBaseRotate));
    list->add(P::field("mRunSpeedType", 0, this, &mRunSpeedType));
    list->add(P::field("mCustomRunSpeed", 0, this, &mCustomRunSpeed));
    list->add(P::field("ShiftMoveRateX", 0, this, &sShiftMoveRateX));
    list->add(P::field("ShiftMoveRateZ", 0, this, &sShiftMoveRateZ));
    list->add(P::field("mWaistRotate.x", 0, this, &mWaistRotate[0]));
    list->add(P::field("mLifePoint", 0, this, &mLifePoint));
    list->add(P::field("mMinLifePoint", 0, this, &mMinLifePoint));
    list->add(P::field("mMaxLifePoint", 0, this, &mMaxLifePoint));
    list->add(P::field("mOxygen", 0, this, &mOxygen));
    list->add(P::field("mMaxOxygen", 0, this, &mMaxOxygen));
    list->add(P::accessor<P::TYPE_S32, &uNpc::getLevelProperty, &uNpc::setLevel>("LV", 0, this));
    list->add(P::field("\x83\x41\x83\x4E\x83\x56\x83\x87\x83\x93\x83\x4A\x83\x81\x83\x89\x82\xCC\x95\xE2\x8A\xD4\x8E\x9E\x8A\xD4", 0, this, &t.actionCameraInterp));  // アクションカメラの補間時間
    list->add(P::field("mIsUseInvisibleEquipWeapon", 0x0001, this, &mIsUseInvisibleEquipWeapon));
    list->add(P::field("\x83\x8D\x83\x50\x83\x89\x83\x93\x83\x73\x83\x62\x83\x60\x95\xDB\x8E\x9D(\x95\x62)", 0, this, &t.rocketPitchHold));  // ロケランピッチ保持(秒)
    list->add(P::field("\x83\x8D\x83\x50\x83\x89\x83\x93\x83\x73\x83\x62\x83\x60\x96\xDF\x82\xE8\x8E\x9E\x8A\xD4(\x95\x62)", 0, this, &t.rocketPitchReturn));  // ロケランピッチ戻り時間(秒)
    list->add(P::accessor<P::TYPE_F32, &uNpc::getLowerStateTimerProperty>("LowerStateTimer", P::ATTR_READONLY, this));
    list->add(P::accessor<P::TYPE_F32, &uNpc::getUpperStateTimerProperty>("UpperStateTimer", P::ATTR_READONLY, this));
    list->add(P::accessor<P::TYPE_F32, &uNpc::getSwimSpeed>("SwimSpeed", P::ATTR_READONLY, this));
    list->add(P::groupEnd());
    static const char* const kAdhesion[6] = {"\x8B\xDF\x8B\x97\x97\xA3\x81\x83", "\x89\x93\x8B\x97\x97\xA3\x81\x83", "\x8B\x7A\x92\x85\x8A\x70\x93\x78", "\x8B\x7A\x92\x85\x8A\x70\x93\x78(\x83\x4A\x83\x57\x83\x85\x83\x41\x83\x8B)", "\x8B\x7A\x92\x85\x96\xB3\x8C\xF8\x8A\x70\x93\x78", "\x8B\x7A\x92\x85\x8E\x9E\x8A\xD4"};  // 近距離＜ 遠距離＜ 吸着角度 吸着角度(カジュアル) 吸着無効角度 吸着時間
    list->add(P::group("\x83\x47\x83\x43\x83\x80\x8B\x7A\x92\x85"));  // エイム吸着
    for (u32 i = 0; i < 6; ++i) list->add(P::field(kAdhesion[i], 0, this, &t.adhesion[i]));
    list->add(P::groupEnd());
    list->add(P::group("\x83\x47\x83\x43\x83\x80\x83\x82\x81\x5B\x83\x56\x83\x87\x83\x93\x91\xAC\x93\x78"));  // エイムモーション速度
    list->add(P::field("\x91\xAC\x93\x78", 0, this, &t.aimMotionSpeed));  // 速度
    list->add(P::groupEnd());
    static const char* const kTerrain[8] = {"\x95\xC7\x83\x60\x83\x46\x83\x62\x83\x4E\x92\xB7\x82\xB3", "\x95\xC7\x83\x60\x83\x46\x83\x62\x83\x4E\x8D\x82\x82\xB3", "\x94\xF2\x82\xD1\x8D\x7E\x82\xE8\x90\x85\x92\x86\x97\x70\x90\x5B\x82\xB3", "\x82\xE6\x82\xB6\x93\x6F\x82\xE9\x8A\x4A\x8E\x6E\x88\xCA\x92\x75", "\x82\xCC\x82\xE8\x89\x7A\x82\xA6\x82\xE9\x8A\x4A\x8E\x6E\x88\xCA\x92\x75", "\x94\xF2\x82\xD1\x8D\x7E\x82\xE8\x82\xE9\x8A\x4A\x8E\x6E\x88\xCA\x92\x75", "\x83\x57\x83\x83\x83\x93\x83\x76\x8A\x4A\x8E\x6E\x88\xCA\x92\x75", "\x83\x6E\x83\x56\x83\x53\x8A\x4A\x8E\x6E\x88\xCA\x92\x75"};  // 壁チェック長さ 壁チェック高さ 飛び降り水中用深さ よじ登る開始位置 のり越える開始位置 飛び降りる開始位置 ジャンプ開始位置 ハシゴ開始位置
    list->add(P::group("\x92\x6E\x8C\x60\x83\x41\x83\x4E\x83\x56\x83\x87\x83\x93"));  // 地形アクション
    for (u32 i = 0; i < 8; ++i) list->add(P::field(kTerrain[i], 0, this, &t.terrain[i]));
    list->add(P::groupEnd());
    static const char* const kWater[6] = {"\x95\xC7\x83\x60\x83\x46\x83\x62\x83\x4E\x92\xB7\x82\xB3", "\x95\xC7\x83\x60\x83\x46\x83\x62\x83\x4E\x8D\x82\x82\xB3", "\x82\xE6\x82\xB6\x93\x6F\x82\xEA\x82\xE9\x8D\x82\x82\xB3", "\x82\xE6\x82\xB6\x93\x6F\x82\xE9\x8A\x4A\x8E\x6E\x88\xCA\x92\x75", "\x90\x85\x96\xCA\x83\x6E\x83\x56\x83\x53\x93\x6F\x82\xE8\x8A\x4A\x8E\x6E\x88\xCA\x92\x75", "\x90\x85\x96\xCA\x83\x6E\x83\x56\x83\x53\x93\x6F\x82\xE8\x83\x41\x83\x57\x83\x83\x83\x58\x83\x67"};  // 壁チェック長さ 壁チェック高さ よじ登れる高さ よじ登る開始位置 水面ハシゴ登り開始位置 水面ハシゴ登りアジャスト
    list->add(P::group("\x90\x85\x96\xCA\x83\x41\x83\x4E\x83\x56\x83\x87\x83\x93"));  // 水面アクション
    for (u32 i = 0; i < 6; ++i) list->add(P::field(kWater[i], 0, this, &t.waterSurface[i]));
    list->add(P::groupEnd());
    list->add(P::group("pad"));
    list->add(P::field("mIsRun_Net", 0x0001, this, &mIsRun_Net));
    list->add(P::field("mIsAim_Net", 0x0001, this, &mIsAim_Net));
    list->add(P::groupEnd());
    list->add(P::group("\x83\x54\x83\x45\x83\x93\x83\x68"));  // サウンド
    list->add(P::field("\x91\x4D\x8C\xF5\x83\x74\x83\x42\x83\x8B\x83\x5E\x81\x5B\x83\x74\x83\x8C\x81\x5B\x83\x80", 0, this, &t.flashFilterFrames));  // 閃光フィルターフレーム
    list->add(P::groupEnd());
    list->add(P::field("mActiveWaistControlIndex", 0x0001, this, &mActiveWaistControlIndex));
    list->add(P::accessor<P::TYPE_CLASSREF, &uNpc::getVitalControlObject>("mVitalControl", 0, this));
    list->add(P::group("gyro emulate"));
    list->add(P::field("IsGyroEmulation", 0, this, &t.gyroEmulation));
    list->add(P::field("GyroEmulateSpeed", 0, this, &t.gyroSpeed));
    list->add(P::field("GyroEmulateMatRot", 0, this, &t.gyroMatRot));
    list->add(P::groupEnd());
    list->add(P::pageEnd());
    uCharaBase::createProperty(list);
}

KzObject* uNpc::getVitalControlObject() const { return mVitalControl; }
