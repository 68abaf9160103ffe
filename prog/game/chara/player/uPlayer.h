#pragma once
// uNpc: the unit of every human character that walks, aims and fights beside
// or as the player; uPlayer: a playable character (never created itself: its
// 32 template instances uPl< T > are, see uPlInstances.h).
//
// The character describes what it does in status words: health (0 fine,
// 1 danger, 2 dying), active status or stance (0..2 by health, 3 water
// surface, 4 under water, 5 special stance, 6 leading and 7 led in a paired
// action, 8 special stance with its own motions, 9 aiming), lower, upper,
// rotate and place status, and the player and control flag words. The
// active status is requested (requests 0..2 resolve by health, 11/12 are
// variants of 5, 13/14 of 9) and drives the adjusters, the vital control,
// the motion lists and the availability queries (ten-entry tables by
// status).
//
// The unit owns its components. Those of folders the program does not have
// yet (item pack, neck, waist and attach constraints, extended joints,
// switch motion, think manager, effects) are made by class name and stay
// empty while absent; their steps are skipped and queries on them answer
// their neutral value.
#include <memory>
#include <mutex>

#include <vector>

#include "engine/model/rMotionList.h"
#include "prog/game/camera/cCameraFollowInfo.h"
#include "prog/game/camera/rCameraBase.h"
#include "prog/game/chara/player/cEaseVector.h"
#include "prog/game/chara/player/rPlayerFixParam.h"
#include "prog/game/chara/cCharaStateBase.h"
#include "prog/game/chara/rJointEx.h"
#include "prog/game/chara/player/UpperStateRecord.h"
#include "prog/game/chara/player/sPlayer.h"
#include "prog/game/chara/uCharaBase.h"
#include "prog/system/utility/tiny_timer.h"

class cActionCommand;
class cCharaStateManager;
class cVitalControl;
class rMotionList;
class uCameraManage;

class uNpc : public uCharaBase {
    KZ_DTI_DECLARE(uNpc)
public:
    // Player flags (mPlayerFlag).
    enum : u32 {
        PF_HIT_LEVEL = 0x1,
        PF_KEEP_CAMERA = 0x2,
        PF_ELUDE_WINDOW = 0x20,
        PF_ELUDE_WINDOW2 = 0x40,
        PF_REFUSE_HIT = 0x40,
        PF_NOT_PARTNER = 0x80,
        PF_NO_WEAPON = 0x200,
        PF_CHAINS_HANDED = 0x400,
        PF_STANCE_VARIANT = 0x800,
        PF_IDLE = 0x1000,
        PF_NECK = 0x8000,
        PF_FORCED_CAUTION = 0x10000,
        PF_AIM_DETECTION = 0x20000,
        PF_PAD_LOCK = 0x100000,
        PF_PAIR_UPPER = 0x800000,
    };
    // Control flags (mControlFlag).
    enum : u32 {
        CF_NO_DAMAGE = 0x8,
        CF_STANCE5_A = 0x200,
        CF_STANCE5_B = 0x400,
        CF_AIM_A = 0x800,
        CF_AIM_B = 0x1000,
        CF_AIMING = 0x10000,
    };
    // Character flags the active status drives.
    enum : u32 { FLAG_DEAD = 0x1, FLAG_LED = 0x4, FLAG_WATER_SURFACE = 0x200, FLAG_UNDER_WATER = 0x400 };
    // Owned components made by class name, by slot.
    enum : u32 {
        OWN_NECK, OWN_TERRAIN_COMMAND, OWN_ITEM_PACK, OWN_WAIST0, OWN_WAIST1, OWN_GLOBAL_ROT_X, OWN_ATTACH0,
        OWN_ATTACH1, OWN_CAMERA_PRESET_EFFECT, OWN_JOINT_EX, OWN_SWITCH_MOTION, OWN_BULLET_HIT_MANAGE,
        OWN_NPC_THINK, OWN_NUM
    };
    static const char* const OWNED_CLASSES[OWN_NUM];
    // The state tables' class names, by state index.
    static constexpr u32 LOWER_STATE_NUM = 72;
    static constexpr u32 UPPER_STATE_NUM = 13;
    static const char* const LOWER_STATE_CLASSES[LOWER_STATE_NUM];
    static const char* const UPPER_STATE_CLASSES[UPPER_STATE_NUM];

    // What the stage and object adjusters are given for an active status.
    struct AdjustShape {
        bool adhere, followGround, gravity, jump;
        f32 radius, capsuleRadius, height;
        KzVector3 offset;
        s32 nodeDirection;
        KzVector3 nodeFrom, nodeTo;
        f32 nodeRadius;
        bool setsNode;
    };
    static AdjustShape getAdjustShape(s32 status);

    uNpc();
    ~uNpc() override;

    void createProperty(KzPropertyList* list) override;
    void setup() override;
    void setupResource() override;
    void enableMove() override;
    // The end of the character's activity (disableMove): back to status 0,
    // constraints and machines stopped.
    void cleanup() override;
    s32 acceptHit(const cFightHitInfo* hit) override;
    bool isAiControlled() const override;
    bool isNoDamage() const override { return isInvincible(); }
    void getTargetPoint(KzVector3* out) override;
    uCharaBase* getPartnerPlayer() const override;
    bool isSpecialStance() const override { return mActiveStatus == 5; }

    virtual s32 getUnitKind() const { return 3; }
    virtual f32 getMoveParam() const { return 10.0f; }
    virtual s32 getTargetIndex() const { return -1; }

    // ---- status words ----
    void setActiveStatus(s32 request);
    void applyActiveStatus(s32 request);
    void changeActiveStatus(s32 request, bool follow);
    void setLowerStatus(s32 value);
    void setPlaceStatus(s32 value);
    void setForcedCaution(bool on);
    void resetStance();
    void setHealthStatus(s32 status);
    void setUpperStatus(s32 status, bool hold);
    void setRotateStatus(s32 value) { mRotateStatus = value; }
    void setRunSpeed(s32 kind, f32 factor);
    void setPairChara(uNpc* chara, bool follow);
    void releasePairChara();
    // The water-plane effect level of a lower status.
    static s32 getWaterPlaneLevel(s32 lowerStatus);

    // ---- services ----
    void setPlayerFlag(u32 bit, bool on) { mPlayerFlag = on ? (mPlayerFlag | bit) : (mPlayerFlag & ~bit); }
    void setControlFlag(u32 bit, bool on) { mControlFlag = on ? (mControlFlag | bit) : (mControlFlag & ~bit); }
    void setAimDetection(bool on);
    void setPlayerFlag80000(bool on);
    void setControlFlag40Off(bool on) { setControlFlag(0x40, !on); }
    void setNoDamage(bool on) { setControlFlag(CF_NO_DAMAGE, on); }
    // The named switches of single bits.
    void setPlayerFlag0001(bool on) { setPlayerFlag(0x1, on); }
    void setPlayerFlag0002(bool on) { setPlayerFlag(0x2, on); }
    void setPlayerFlag0010(bool on) { setPlayerFlag(0x10, on); }
    void setPlayerFlag2000(bool on) { setPlayerFlag(0x2000, on); }
    void setPlayerFlag40000(bool on) { setPlayerFlag(0x40000, on); }
    void setPlayerFlag100000(bool on) { setPlayerFlag(0x100000, on); }
    void setPlayerFlag1000000(bool on) { setPlayerFlag(0x1000000, on); }
    void setPlayerFlag4000000(bool on) { setPlayerFlag(0x4000000, on); }
    void setPlayerFlag20000000(bool on) { setPlayerFlag(0x20000000, on); }
    void setNoWeapon(bool on) { setPlayerFlag(PF_NO_WEAPON, on); }
    void setMouthOpen(bool on) { setPlayerFlag(0x40000000, on); }
    void setControlFlag4(bool on) { setControlFlag(0x4, on); }
    void setControlFlag10(bool on) { setControlFlag(0x10, on); }
    void setControlFlag80(bool on) { setControlFlag(0x80, on); }
    void setControlFlag100(bool on) { setControlFlag(0x100, on); }
    void setControlFlag20000(bool on) { setControlFlag(0x20000, on); }
    // Also restarts the copy idle timer with 60 seconds.
    void setPlayerFlag2000000(bool on) {
        setPlayerFlag(0x2000000, on);
        mCopyIdleTimer.set(60.0f, true);
    }
    // On: the camera pitch is held for `seconds` (its value comes with the camera manager).
    void setRocketPitchHold(bool on, f32 seconds) {
        setPlayerFlag(0x200000, on);
        if (on) mRocketPitchTimer.set(seconds, true);
    }
    void setWaistFree(bool on) {
        setControlFlag(0x2000, on);
        if (on) mWaistRotate[0] = 0.0f;
    }
    void addInvincible(const void* user);
    void releaseInvincible(const void* user);
    void setInvincibleTime(f32 seconds, bool keepLonger);
    bool isInvincible() const;
    // Holds the character by its serial id: a character freed later is never read.
    void setTarget(const uCharaBase* chara);
    bool hasTarget() const { return mTargetMark != 0; }
    u32 getTargetSerial() const { return mTargetSerial; }
    bool isFemale() const;
    bool canAct() const;
    bool isLowerState17To19() const;
    bool canMoveForward() const;
    void setShareValue(s32 n) { mShareValue = n < 0 ? 0 : (n > 100 ? 100 : n); }
    s32 getShareValue() const { return mShareValue; }
    void setMoveParamByIndex(u32 index);
    void setMoveParamValue(f32 value);
    void clearSticks();
    void setWaistRotateX(f32 x) { mWaistRotate[0] = x; }
    void setNetAim(bool on) {
        if (isNetCopy()) mIsAim_Net = on;
    }
    void addLifePoint(f32 amount);
    void addVitality(f32 amount);
    f32 getVitalEffectRate() const;
    f32 getOxygenEffectRate() const;
    KzVector3 getTechMoveOffset() const { return mFixParam.getTechMoveOffset(); }
    KzVector3 getBlowMoveOffset() const { return mFixParam.getBlowMoveOffset(); }
    f32 evalTechSpeed(f32 x) const { return mFixParam.evalTechSpeed(x); }

    // ---- availability queries (no side effects) ----
    s32 getLimitRow() const;
    bool isEludeEnable(bool windowRequired) const;
    bool isShotEnable() const;
    bool isAimEnable(bool anyItem) const;
    bool isFreeMoveStance() const;
    bool isRunEnable() const;
    bool isActionTechEnable() const;
    bool isEmotionEnable() const;
    bool isKnifeEnable(bool requested) const;
    bool isSubWeaponEnable() const;
    bool isSalveEnable() const;
    bool isStandingAlive() const;
    bool isHelpEnable() const;
    bool isSurfaceActionEnable() const;
    bool isWeaponChangeEnable() const;
    bool isEventActEnable() const;
    bool isUpperBodyFree() const;
    bool isReloadEnable() const;
    bool isActionEnable() const;
    bool isObjectActionEnable(s32 kind) const;
    bool isPickUpEnable() const;
    bool isPulseGrenadeEnable() const;

    // ---- motion banks, rates and the elude window ----
    struct MotionInfo {
        u32 motion;
        f32 speed;
        u8 loop;
    };
    u32 getAimMotionBank() const;
    u32 getMoveMotionBank() const;
    MotionInfo getMotionInfo(u32 type) const;
    // The aim-turn motion (bank | 0x47, 0x49 with a thrown weapon at 5, 0x3D
    // when not aiming) and the turn per frame it allows (0 without the motion).
    u32 getAimMotionId() const;
    f32 getAimTurnRate() const;
    void setBodyMotion(u32 layer, u32 id, f32 frames, f32 start, f32 speed, u32 flags);
    void setSwimVelocityTarget(const KzVector3& v, f32 duration, EaseFunction ease) { mSwimVelocity.start(v, duration, ease); }
    void resetBlendVector(f32 duration, EaseFunction ease) {
        mSwimVelocity.start(KzVector3(0.0f, 0.0f, 0.0f, 0.0f), duration, ease);
    }
    f32 getSwimSpeed() const { return mSwimVelocity.value().length(); }
    f32 getShiftMoveRateX() const;
    f32 getShiftMoveRateZ() const;
    f32 getRunSpeedRate(s32 index) const;
    void setEludeWindow(bool open);
    void startEludeCooldown();
    f32 getEludeRadius(bool near) const;
    void addAttacker(uCharaBase* chara, f32 squaredDistance);
    u32 getAttackerNum() const { return mAttackerNum; }
    uCharaBase* getAttacker(u32 i) const { return i < mAttackerNum ? mAttackers[i].chara : nullptr; }
    bool isInEludeRange(const KzVector3& p);
    // The elude table's row: co-op play uses row 1, else the difficulty.
    s32 getEludeRow() const;

    // ---- adjusters, resources and points ----
    void setAdjustByStatus(s32 status);
    void setResEntry(cResource* resource, u32 index);
    void setFixParamRes(rPlayerFixParam* resource);
    void setLevel(s32 level) { mLevel = level; }
    f32 getChargeTime() const;
    KzVector3 getBasePosition() const;

    // ---- accessors ----
    cVitalControl* getVitalControl() const { return mVitalControl; }
    cCharaStateManager* getUpperStateManager() const { return mUpperStateManager; }
    KzObject* getOwned(u32 slot) const { return slot < OWN_NUM ? mOwned[slot] : nullptr; }
    const cPlayerFixParam& getFixParam() const { return mFixParam; }
    cPlayerFixParam& getFixParam() { return mFixParam; }
    f32 getFrameSeconds() const;
    // The co-op sortie mode is on (game mode 1).
    static bool isCoopPlay();

    // Difficulty without the rank manager outside co-op.
    static s32 sDifficulty;
    static f32 sShiftMoveRateX;
    static f32 sShiftMoveRateZ;

    cPlayerListNode mNpcListNode;
    s32 mHealthStatus = 0;
    s32 mActiveStatus = 0;
    s32 mPrevActiveStatus = 0;
    s32 mLowerStatus = 0;
    s32 mUpperStatus = 0;
    s32 mRotateStatus = 0;
    s32 mPlaceStatus = 0;
    s32 mInvincibleCount = 0;
    cGameTimer mInvincibleTimer{};
    u32 mPlayerFlag = 0;
    u32 mControlFlag = 0;
    s32 mLevel = 1;
    f32 mUpdateActiveStatusBaseRotate = 0.0f;
    s32 mRunSpeedType = 0;
    f32 mCustomRunSpeed = 1.0f;
    cGameTimer mLowerStatusTimer{};
    s32 mUpperStateWork = 0;
    s32 mActionBlock = 0;
    u32 mAimCharaKind = 0x80000000u;
    u32 mScanCharaKind = 0x80000000u;
    s32 mItemPackMark = 0;
    cGameTimer mTimer[8]{};
    cGameTimer mFrameTimer{};
    cGameTimer mActionTimer{};
    cGameTimer mReviveTimer{};
    cGameTimer mNeckTimer{};
    cGameTimer mRocketPitchTimer{};
    cGameTimer mCopyIdleTimer{};
    f32 mMoveAnalog[2] = {0.0f, 0.0f};
    f32 mRotateAnalog[2] = {0.0f, 0.0f};
    f32 mAimAnalog[2] = {0.0f, 0.0f};
    bool mIsRun_Net = false;
    bool mIsAim_Net = false;
    f32 mWaistRotate[2] = {0.0f, 0.0f};
    KzVector3 mSavedFront{0.0f, 0.0f, 1.0f, 0.0f};
    u32 mActiveWaistControlIndex = 0;
    cEaseVector mSwimVelocity;
    bool mIsRemoteOwned = false;
    s32 mTerrainActionState = 0;
    s32 mTerrainActionKind = -1;
    s32 mChargeTarget = -1;
    f32 mLifePoint = 0.0f;
    f32 mMinLifePoint = 0.0f;
    f32 mMaxLifePoint = 0.0f;
    f32 mOxygen = 0.0f;
    f32 mMaxOxygen = 0.0f;
    bool mIsVitalEffect = false;
    uNpc* mPairChara = nullptr;
    bool mIsUseInvisibleEquipWeapon = false;
    f32 mDamageRate = 0.0f;
    f32 mEludeRadiusFactor = 1.0f;
    f32 mLifePointRegen = 0.0f;
    bool mIsAlive = true;
    f32 mMoveParam = 10.0f;
    s32 mShareValue = 50;
    s32 mSalveTarget = -1;
    cGameTimer mShareTimer{};
    cGameTimer mBreathTimer{};
    cGameTimer mEludeWindowTimer{};
    cGameTimer mEludeCooldownTimer{};
    cGameTimer mEmoteCooldownTimer{};
    cGameTimer mSalveCooldownTimer{};
    // The last body-motion request (layer, motion, flags).
    u32 mLastBodyMotion[3] = {0, 0xFFFF, 0};
    // The motion the last setBodyMotion started (0xFFFF none); for the tests and tools.
    u32 mStartedBodyMotion = 0xFFFF;
    bool mHasMotion307 = false;

    // Class-wide tuning of the property page.
    static f32 getAimMotionSpeed();
    static bool isGyroEmulation();

    // Upper-body states
    // Replays the partner's upper-state record on this character's upper
    // machine; false (nothing changed) for a record without its marker, an
    // index outside the table, a class id that is not one of the parameter
    // classes, or parameters with a number that is not finite.
    bool applyUpperStateRecord(const UpperStateRecord& record);

    // Damage, death requests and combat services
    // Indexes of the skill-set rate modifiers.
    enum : u32 {
        RATE_MELEE_A, RATE_MELEE_B, RATE_WEAPON, RATE_REACTION, RATE_THIRD,
        RATE_RELOAD_HDG, RATE_RELOAD_MGN, RATE_RELOAD_MCG, RATE_RELOAD_SHG, RATE_RELOAD_RFL,
        RATE_SHOT_HDG, RATE_SHOT_SHG, RATE_SHOT_MCG, RATE_SHOT_RFL, RATE_SHOT_MGN, RATE_SHOT_KNIFE,
        RATE_REVIVE_INVINCIBLE, RATE_NUM
    };
    // The character base's damage steps: the hit's damage, the gauges it
    // lowers, and the scaling of the attacks this character deals.
    f32 damage(const cFightHitInfo* hit) override { return calcDamage(hit); }
    void decreaseVitality(f32 amount) override { subVitality(amount); }
    void scaleAttack(cFightHitInfo* attack) override { adjustAttack(attack); }
    // The damage of a taken hit as a whole number.
    f32 calcDamage(const cFightHitInfo* hit);
    void adjustAttack(cFightHitInfo* attack);
    virtual void subVitality(f32 damage);
    // The reaction kind 0..19 of a hit (0 none) by stance and hit kind.
    virtual s32 getDamageReaction(const cFightHitInfo* hit) const;
    // The hit record's words as the damage road reads them.
    static u32 getHitFlags(const cFightHitInfo& hit);
    static u32 getAttackFlags(const cFightHitInfo& hit);
    static s32 getHitKind(const cFightHitInfo& hit);
    static KzVector3 getHitNormal(const cFightHitInfo& hit);

    f32 mRateModifiers[RATE_NUM] = {};
    KzVector3 mTerrainActionPos{0.0f, 0.0f, 0.0f, 0.0f};
    f32 mTerrainActionHeight = 0.0f;
    s32 mTerrainActionCount = 0;
    cGameTimer mRecoverTimer{};
    // Reaction rate factor in the foot-injury stance.
    static f32 sStanceReactionFactor;
    // Reserve motion lists and waist-control resources.
    static constexpr u32 RESERVE_MOTION_LIST_NUM = 15;
    static constexpr u32 WAIST_CONTROL_RES_NUM = 4;
    void setReserveMotionList(u32 index, rMotionList* list);
    rMotionList* getReserveMotionList(u32 index) const;
    void setWaistControlRes(u32 index, cResource* resource);
    cResource* getWaistControlRes(u32 index) const;
    // Puts the reserve lists of an active status into the model's slots
    // (an empty reserve leaves its slot as it is).
    void applyReserveMotionLists(s32 status);
    // Loads (entering) or releases (leaving) the paired stance's lists.
    void loadPairStanceLists(bool entering);
    // The waist control for the weapon and stance, cross-faded from the one in use.
    void switchWaistControl();
    // The waist-control resource the weapon and stance choose (0..3).
    u32 getWaistControlChoice() const;
    // Set-up and controls of the unit
    // A switch-motion entry: a hand or face joint (by the CRC of its name)
    // whose layer takes its motion from the switch bits of the upper-body
    // layer, picked from motion-list slot 2; the mouth's motions sit 0x80
    // further along the list.
    struct SwitchMotionEntry {
        const char* joint;
        s32 layer;
        s32 offset;
    };
    static constexpr u32 SWITCH_MOTION_ENTRY_NUM = 4;
    static const SwitchMotionEntry SWITCH_MOTION_ENTRIES[SWITCH_MOTION_ENTRY_NUM];
    // The set-up's steps on the owned controls beyond the neck and waist:
    // camera-cumber fade lengths, switch parts on, the body-pitch constraint,
    // the switch-motion entries, the body-double base and the camera
    // manager's follow reset.
    void setupOwnedControls();
    // The end of activity stops the joint constraints that would otherwise
    // keep bending a model nobody drives (both waist controls, the body
    // pitch, both attach-model constraints) and takes the terrain command
    // out of the action-command system, which must not offer it any more.
    void endOwnedControls();
    // Where the body double stands and how it is turned (set-up: 100 above
    // the feet, the character's angle).
    KzVector3 mBodyDoubleBase{0.0f, 0.0f, 0.0f, 0.0f};
    KzVector3 mBodyDoubleOffset{0.0f, 0.0f, 0.0f, 0.0f};
    // The waist control in use and the one it cross-fades with (null when
    // the character was made without them).
    class uCnsWaistControl* getActiveWaistControl() const;
    class uCnsWaistControl* getOtherWaistControl() const;
    // Blends the waist control in use in (enabled when off) or out over the
    // seconds, 0 s at once, on this character and every one chained to it
    // through mPairChara.
    void enableWaistControl(f32 seconds);
    void disableWaistControl(f32 seconds);
    // The look-at neck on or off by a caller that owns it outright: either
    // way a suspension by an action (PF_NECK) is forgotten, and switching it
    // off restarts the neck timer.
    void enableNeck(f32 seconds);
    void disableNeck(f32 seconds);
    // The right hand's switch motion opened again; restoreRightHand only
    // when a weapon grip closed it (player flag 0x400000).
    void openRightHand();
    void restoreRightHand();
    // The upper-body layer at full weight; the body layer at full and the
    // upper one at none.
    void resetUpperBlend();
    void resetMotionRate();
    // Alive only when the model can play its revival motion (0x133).
    void setIsAlive(bool on);
    // The extra-joint resource: held here, applied by the owned extra
    // joints (again on every set, so a reload takes effect) on this model.
    void setJointExRes(rJointEx* resource);
    rJointEx* getJointExRes() const;
    // What the loaded resources ask of the owned controls, once they are in.
    void applyOwnedResources();
    cScopedResource<rJointEx> mResJointEx;
    // With keyboard and mouse (control type 6) the aim waits a moment after
    // the stance changes, so a click that ended the last action does not aim.
    void startKeyboardAimDelay();
    // The vital control back to its starting rates and status.
    void resetVital();
    // End of the set-up and controls block.

    // Neck, waist and co-op camera set-up of the character's set-up.
    void setupControls();
    cScopedResource<rMotionList> mResReserveMotionLists[RESERVE_MOTION_LIST_NUM];
    cScopedResource<cResource> mResWaistControl[WAIST_CONTROL_RES_NUM];

protected:
    void deleteOwned();
    s32 getActiveStatusProperty() const { return mActiveStatus; }
    s32 getPlaceStatusProperty() const { return mPlaceStatus; }
    s32 getLevelProperty() const { return mLevel; }
    f32 getLowerStateTimerProperty() const { return mTimer[0].getRemaining(); }
    f32 getUpperStateTimerProperty() const { return mTimer[1].getRemaining(); }
    KzObject* getVitalControlObject() const;

    cCharaStateManager* mUpperStateManager = nullptr;
    cVitalControl* mVitalControl = nullptr;
    KzObject* mOwned[OWN_NUM] = {};
    cPlayerFixParam mFixParam;
    cScopedResource<cResource> mCameraList[16];
    cScopedResource<rPlayerFixParam> mResFixParam;
    u32 mTargetSerial = NO_SERIAL;
    s32 mTargetMark = 0;
    u16 mTargetTimer = 0;
    // The attackers that hold this character, nearest first.
    static constexpr u32 ATTACKER_MAX = 16;
    struct Attacker {
        uCharaBase* chara;
        f32 distanceSq;
    };
    Attacker mAttackers[ATTACKER_MAX] = {};
    u32 mAttackerNum = 0;
    std::recursive_mutex mLock;

public:
    // Lower-body states
    // What the lower-body states ask of the character (bodies in uNpcLowerBody.cpp).
    bool isPadInputBlocked() const { return (mPlayerFlag & PF_PAD_LOCK) != 0; }
    bool canAboutFace() const;
    bool canDive() const;
    bool canPartnerCommand() const;
    void issuePartnerCommand(s32 direction);
    bool canUseRecoveryItem() const { return isSalveEnable(); }
    void useRecoveryItem();
    bool isAimHeld() const;
    bool isAimReady() const { return isAimEnable(false); }
    bool canStickMove() const { return isFreeMoveStance(); }
    bool canRun() const { return isRunEnable(); }
    bool canExWait() const;
    s32 getExWaitKind() const;
    f32 getCustomWaitInterval() const;
    s32 getCustomWaitProbability() const { return mCustomWaitProbability; }
    f32 getWeaponMoveRate() const;
    f32 getSideMoveRate() const { return getShiftMoveRateX(); }
    f32 getFrontMoveRate() const { return getShiftMoveRateZ(); }
    f32 getRunSpeedRate() const;
    bool isNetMoving() const;
    // The held weapon's motion-list slot (bits 8..11) standing for lists 4 and 5.
    u32 getWeaponLowerMotionList() const;
    u32 getWeaponUpperMotionList() const;
    // The neck control off over a blend (remembered in PF_NECK) and back on
    // when it was turned off that way.
    void suspendNeckControl(f32 seconds);
    void resumeNeckControl(f32 seconds);
    // On: the position glides to the point over the time, marked by player
    // flag 0x8000000; off clears the mark.
    void glideTo(bool on, const KzVector3& point, f32 seconds);
    // The foot-injury command and the charge command of the action technique,
    // made and set up for the character on first use.
    class cACFootInjury* getFootInjury();
    class cACChargeActionTech* getChargeActionTech();
    // Whether context commands may be used now: input allowed, no terrain
    // action running, not down (kinds 0..3 as the commands ask).
    bool canUseCommand(s32 kind) const;
    // Fades the active waist control to weight 0 over the time.
    void fadeWaistControl(f32 seconds);
    // The idle motions on layers 0 and 1 (under water 0x401 and none).
    void playIdleMotion();
    // The held weapon's class id (0 while the character has no item pack).
    u32 getHeldWeaponClassId() const;
    // The turn reference motion of the move state (in the weapon's lower list).
    u32 getTurnMotionId(bool aimWalk) const;
    // This machine's own player, alive.
    bool isOwnLivePlayer() const;
    // The custom-wait settings the event scripts write.
    void setCustomWait(bool enable, f32 intervalSeconds, s32 probability);

    // Frame count of a motion by id (0 when the model has no such motion).
    u32 getMotionFrameNum(u32 id) const;
    // The partner think's request word (bit 3 about-face, bit 4 dive); 0
    // while the character has no think.
    u32 getNpcThinkRequest() const;
    cGameTimer mCustomWaitTimer{};
    bool mCustomWaitEnable = true;
    f32 mCustomWaitInterval = 10.0f;
    s32 mCustomWaitProbability = 50;
    // Multiplied into the motion's root movement (fourth word cleared).
    KzVector3 mRootMotionScale{1.0f, 1.0f, 1.0f, 0.0f};
    // Another player unit that mirrors this one's motion speeds.
    uNpc* mLinkedCopy = nullptr;
    s32 mDiveBlock = 0;
    std::unique_ptr<KzObject> mFootInjuryActionCommand;
    std::unique_ptr<KzObject> mACChargeActionTech;

    // Player frame: frame steps, input sampling, turns and glides, waist and aim
public:
    // One row of the aim limit table: pitch range and yaw room in degrees.
    struct AimLimit {
        f32 pitchMin, pitchMax, yawPlus, yawMinus;
        bool freeYaw;
    };
    static const AimLimit& getAimLimit(s32 row);
    // The rotate- and aim-stick scale of a limit row.
    static f32 getInputScale(s32 row);

    void updateNetSync() override;
    void updateState() override;
    void applyMove() override;
    void moveChara() override;
    bool setMotion(u32 layer, u32 id, f32 interFrames, f32 start, f32 speed, u32 flags) override;
    void checkElude();
    void updateAimAdhesion();
    void startAdhesion(const KzVector3& target, f32 seconds);

    void sampleInput();
    // Applies a pad message of the co-op peer to this copy.
    void receivePadSync(const class cPlayerPadSyncData& message);
    void makeAiPartner();
    void requestChargeActionTech(u32 targetSerial, s32 request);
    bool hasChargeRequest() const { return mChargeRequest != 0; }
    void startChargeActionTech();
    // Offers terrain action `kind` (-1 withdraws it); a pad-driven character
    // shows it as the context command, every other one only stores it.
    void offerTerrainCommand(s32 kind);
    // Forgets the offer and takes the command back from the co-op exchange
    // and from the action-command system.
    void clearTerrainCommand();
    // Gives back the co-op claim the terrain command holds (a ladder's zone).
    void releaseActionMediation();
    // The owned context command of terrain actions (null when it could not be made).
    cActionCommand* getTerrainCommand() const;
    // Runs the terrain command's callback of `slot` (0 without a command).
    s32 terrainCommandCall(u32 slot);
    // Starts the offered terrain action: the lower body changes to the
    // kind's state with the stored start, facing and count.
    void startTerrainAction();
    bool isTerrainActionFree(s32 kind, const KzVector3& point) const;
    bool enterEventWait();
    bool leaveEventWait();
    bool isCopyIdle() const;
    // An emotion call-out (0 go, 1 wait, 2 thanks, 3 come on).
    void playEmotion(s32 type);
    // The voice of the last emotion (-1 none).
    s32 mEmotionVoiceNo = -1;

    void setSwimVelocity(const KzVector3& v, EaseFunction ease);
    void startTurnMove(const KzVector3& point, f32 seconds);
    void startTurnY(f32 yaw, f32 seconds);
    void startTurnYToPoint(const KzVector3& point, f32 seconds);
    bool startTurnToOffset(const KzVector3& point, f32 yaw, f32 seconds, const KzVector3& offset, bool keepOffsetHeight);
    void finishTurn();
    bool isTurning() const;
    void setPosAngle(const KzVector3& position, const KzVector3& angles);
    void onFallOut();
    // The collision priority of a push kind 0..6 (-1: no change).
    s32 getPushPriority(s32 kind) const;
    void setPushPriority(s32 kind);
    // The laser aim angles (0 without a laser sight), and the beam geometry
    // they are made of: beam start and direction, the character's position,
    // forward axis (and side axis for the yaw), joint 1 for the pitch.
    f32 calcLaserPitchTo(const KzVector3& target, f32 yawOffset);
    f32 calcLaserYawTo(const KzVector3& target);
    static f32 calcBeamPitch(KzVector3 start, KzVector3 dir, const KzVector3& pos, KzVector3 forward, KzVector3 joint,
                             const KzVector3& target, f32 yawOffset);
    static f32 calcBeamYaw(const KzVector3& start, const KzVector3& dir, const KzVector3& pos, const KzVector3& forward,
                           const KzVector3& side, const KzVector3& target);

    uCameraManage* getCameraManage() const;
    void addWaistRotateX(f32 delta);
    bool clampYawRotation(f32 delta, f32* out) const;
    void resetWaistRotateX();
    void requestTurn(const KzVector3& position, f32 yaw, f32 pitch, f32 seconds);
    bool updateTurn();
    void changeCameraByStatus(s32 status, bool force);
    void addChaser(cUnit* unit);
    void removeChaser(cUnit* unit);
    u32 getChaserNum() const { return static_cast<u32>(mChasers.size()); }

    cEaseVector mTurnBlend;
    cEaseValue mBlendA;
    cEaseValue mBlendB;
    // Repeated hits within the window (the damage step counts and restarts it).
    s32 mRepeatHitCount = 0;
    f32 mRepeatHitWindow = 0.0f;
    // The vital heartbeat to the peer.
    cGameTimer mVitalSyncTimer{};
    s32 mChargeRequest = 0;
    u8 mChargeRequestByte = 0;
    u32 mChargeTargetSerial = NO_SERIAL;
    f32 mPadMessageCounter = 0.0f;
    f32 mRemoteIdleSeconds = 0.0f;
    // Pad messages due from sampleInput (the sync sender throttles them further).
    u32 mPadSendCount = 0;
    KzVector3 mAimTargetPos{0.0f, 0.0f, 0.0f, 0.0f};
    cGameTimer mAdhesionTimer{};
    s32 mAdhesionWork = 0;
    std::vector<cUnit*> mChasers;
    KzVector3 mEyePoint{0.0f, 0.0f, 0.0f, 0.0f};
    f32 mEyeRadius = 0.0f;
    u8 mInputHold = 0;
    cGameTimer mNoiseTimer{};
    cGameTimer mGyroHoldTimer{};
    cGameTimer mHelpedAttachTimer{};
    cGameTimer mCharaFreeTimer[2]{};
    cGameTimer mKeyboardAimDelayTimer{};
    KzVector3 mGyroSpeedShadow{0.0f, 0.0f, 0.0f, 0.0f};
    f32 mLastGyroPitch = 0.0f;
    f32 mPendingAimOffset[2] = {0.0f, 0.0f};
    // Tuning of the adhesion: near, far, angle, casual angle, invalid angle, time.
    static f32 getAdhesionTuning(u32 index);
    // Tuning of the terrain search: wall check length, wall check height,
    // depth into water, then the start offsets of climb, vault, jump down,
    // jump and ladder.
    static f32 getTerrainTuning(u32 index);
    // Tuning of the water surface's search: wall check length, wall check
    // height, climbable height, the start offsets of climb and ladder, and
    // the ladder's height adjustment.
    static f32 getWaterSurfaceTuning(u32 index);
    // The reflected gyro emulation vectors ("GyroEmulateSpeed", or "GyroEmulateMatRot").
    static KzVector3 getGyroVector(bool matRot);
    // The breath sound of a class id (own or heard from others); -1 none.
    static s32 getBreathSound(u32 charaId, bool own);
    // The NPC whose target point the segment (start, start + dir x length)
    // passes within 40 units of, nearest first; only points ahead of start.
    uNpc* findAimedChara(const KzVector3& start, const KzVector3& dir, f32 length) const;
    // The emulated gyro aim of the post-move step; true when it applied.
    bool updateGyroAim();
    // The aim camera request: high nibble the interpolation, low 12 bits the
    // camera kind (0 wait, 1 aim, 2 reload).
    void requestAimCamera(u32 request);
    // The camera number a request asks for at the current stance (-1: none).
    s32 getAimCameraNumber(u32 kind) const;
    // What the cameras ask of a followed player.
    class cFollowInfo : public cCameraFollowInfo {
    public:
        explicit cFollowInfo(uNpc* owner) : mpOwner(owner) {}
        bool isFemale() const override { return mpOwner->isFemale(); }
        u32 getLowerStatus() const override { return static_cast<u32>(mpOwner->mLowerStatus); }
        u32 getActiveStatus() const override { return static_cast<u32>(mpOwner->mActiveStatus); }
        bool isWaistEngaged() const override;
        uNpc* mpOwner;
    };
    cCameraFollowInfo* getFollowInfo() { return &mFollowInfo; }
    cFollowInfo mFollowInfo{this};
    u32 mBreathPlayCount = 0;
    // Fires the equipped weapon once (argument non-zero: the strong pad
    // pattern); false when nothing was fired.
    bool fireWeapon(s32 argument, bool extra);
    // The co-op shot record of a weapon family (8192..8195; -1 none) and the
    // pad pattern of a shot (-1 none).
    static s32 getShotRecordKind(u32 family);
    static s32 getShotVibration(u32 family, s32 argument);
    // Pellet i of a multi-shot weapon's count: the beam direction tilted by
    // (|sin(a) x 0.7| + 0.1) x cone degrees toward the angle a around it,
    // with cone = (r1 & 3) + spread + 10 and a = 180 / count + i x 360 / count + r2 mod 37 - 18.
    static KzVector3 calcPelletDirection(const KzVector3& dir, s32 i, s32 count, f32 spread, u32 r1, u32 r2);
    // The next camera motion starts without interpolation.
    bool mCameraMotionCut = false;
    // Whether the face and hand switch motions are on (0 off, 1 on).
    s32 mSwitchPartsState = 0;
    cGameTimer mMotionWaitTimer{};
    // Seconds the motion wait ends before its motion does.
    static f32 sMotionLeadTime;

    // Damage, death, swim and event states (bodies in uNpcBodyStates.cpp)
    // The stage adjuster's words the states move (nothing, and contact 0,
    // while the character has no stage adjuster): the height words raised
    // by `amount` above the first one (`count` of the three words), the
    // first height word, its lowering, the mode byte and the contact word.
    void raiseStageAdjust(f32 amount, u32 count);
    f32 getStageAdjustHeight() const;
    void lowerStageAdjust(f32 amount);
    void setStageAdjustMode(u8 mode);
    u32 getStageContact() const;
    // The water-surface adjuster's in-water flag (false without one) and the
    // water surface height at the character (false while the game collision
    // does not know it).
    bool isInWater() const;
    bool getWaterSurfaceHeight(f32* out) const;
    // The stage below: the normal of the triangle the segment hits first.
    bool findStageFloorNormal(const KzVector3& from, const KzVector3& to, KzVector3* normal) const;
    // Under-water throw: allowed only under water, with input allowed and no
    // hit this frame; the throw motion's speed for the weapon in hand.
    bool canThrowUnderWater() const;
    f32 getThrowMotionSpeed() const;
    s32 getPulseGrenadeCount() const;
    cGameTimer mSwimStopTimer{};
    cGameTimer mBubbleEffectTimer{};

    // Calls between the player's steps and states
public:
    // The upper body back to its idle pose: the recorded body-motion request
    // is forgotten, layer 1 plays 0x501, layer 0 at full weight and layer 1
    // at full weight when kept, else none.
    void resetUpperMotion(bool keepUpperWeight);
    // Shots are held back while the charge technique's command (priority
    // 520) is the first shown one; never for an AI-driven character.
    bool isShotLocked() const;
    // A hit reaction drops the charge request the frame has not started yet.
    void clearPendingActionCommand();
    // The scope view of a player (nothing for other characters).
    void closeScopeView();
};

class uPlayer : public uNpc {
    KZ_DTI_DECLARE(uPlayer)
public:
    uPlayer();
    ~uPlayer() override;

    void setup() override;
    void cleanup() override;
    s32 getUnitKind() const override { return 2; }
    f32 getMoveParam() const override { return mMoveParam; }
    f32 getRateValue() const { return 0.5f; }
    // The unit the Ostel family keeps (owned).
    cUnit* getCompanionUnit() const { return mCompanionUnit; }
    void setCompanionUnit(cUnit* unit);

    cPlayerListNode mPlayerListNode;
    cEaseVector mMoveBlend;

    // Upper-body states
    // Fills the record of the upper machine's change just made: its index,
    // the argument and the parameter object's class id and bytes.
    void writeUpperStateParam(UpperStateRecord* record, s32 argument, cCharaStateBase::PointerArgs* args) const;
    // Makes the upper machine record each change into mUpperStateRecord.
    void installUpperStateWriter();
    UpperStateRecord mUpperStateRecord;

    // Damage, death requests, co-op sync, terrain actions and weapon factors
    // The call a shared-key request makes when it is settled (granted 1 or 0).
    using CoopKeyCall = void (KzObject::*)(s32 granted);
    // One wall the terrain search found, and what it offers.
    struct TerrainWall {
        s32 activeStatus = 0;
        u32 attribute = 0;
        f32 wallHeight = 0.0f;    // the hit's height word
        f32 charaHeight = 0.0f;   // height of the character's feet
        f32 lowestCorner = 0.0f;  // the triangle's lowest corner height
        f32 groundHeight = 0.0f;  // ground under the edge (jump down)
        bool waterFound = false;  // a water surface under the edge
        f32 waterHeight = 0.0f;
        f32 normalY = 0.0f;       // vertical part of the wall normal
    };
    struct TerrainOffer {
        s32 kind = -1;
        s32 count = 0;
        f32 startHeight = 0.0f;  // height of the start position
        f32 backOffset = 0.0f;   // distance back from the wall along the normal
        bool onCentreLine = false;
    };
    // The kind a found wall offers, with its start and count.
    static TerrainOffer classifyTerrainWall(const TerrainWall& wall);
    // Offers a found action at its start and facing yaw, or withdraws the
    // offer when the kind is not free there (kind -1: no action).
    void applyTerrainOffer(const TerrainOffer& offer, const KzVector3& start, f32 yaw);
    void searchTerrainAction();
    s32 getTerrainActionState() const;
    bool canStartAction() const;
    // A pad-driven player's terrain command: callbacks, button and timing.
    void setupTerrainCommand();
    // The command's callbacks: the press starts the action, a failure clears
    // the offer, and the offer's state answers whether it is shown.
    s32 onTerrainCommandSuccess(cActionCommand* command);
    s32 onTerrainCommandClear(cActionCommand* command);
    s32 terrainCommandAnswer(cActionCommand* command);

    void updateDamage();
    void setDead(u32 attackerId);
    bool requestApparentDead();
    bool drown();
    void recoverFull();
    void onRescued();
    void receiveDyingSync(s32 kind);
    void sendVitalAfterHit();
    f32 recoverVitality();
    void receiveSalveSync(bool medicKit);
    void setAiPartnerControlFlags();
    void onDeadSync();
    void onApparentDeadSync();
    void applyVitalSync(f32 vitality, f32 lifePoint, f32 oxygen);
    // The shared key (its count lives in the item pack).
    void requestCoopKey(KzObject* target, CoopKeyCall call);
    void onCoopKeyReply(bool granted);
    s32 getCoopKeyCount() const;
    bool useCoopKey();
    bool hasPendingCoopKey() const { return mDeferredCall != nullptr; }
    void sendEquipSync(u32 slot);
    void sendThrowGrenadeSync(u32 classId, const KzVector3& position, const KzVector3& direction);
    // Owned: takes the procedure and deletes the one held before.
    void setSyncSender(class cPlayerSyncProcedure* sender);
    class cPlayerSyncProcedure* getSyncSender() const { return mSyncSender; }

    // The right hand's switch-motion set and sequence names (text CRCs) for
    // a hand unit's class id; both the empty text's CRC for other classes.
    static void getHandSwitchMotionNamesOf(u32 classId, bool forceHandgunSet, u32* setName, u32* sequenceName);
    // The hand motion that goes with a hand unit's class (0xFFFF none).
    static u32 getHandMotionOf(u32 classId);
    // Through the scope this machine's player leaves the main view (and
    // comes back when the scope is left); other characters are not touched.
    void setScopeView(bool on, s32 hudArgument);

    // Co-op sortie factors and bonuses.
    bool isInPartnerSupportRange() const;
    bool isPartnerInSupportRange() const;
    // Whether a point lies within the support range of a weapon's support level (0..3).
    static bool isWithinSupportLevel(s32 supportLevel, f32 distance);
    // The level scale's index: the level difference clamped to -10..10.
    static s32 getKillBonusLevelIndex(s32 level, s32 referenceLevel);
    // What the speed factors read of a weapon (its item class answers).
    struct CoopWeapon {
        u32 classId = 0;
        bool hasReloadLevel = false;
        f32 reloadLevel = 1.0f;    // first value of the reload level record
        bool hasShotLevel = false;
        f32 shotLevel = 1.0f;      // third value of the shot level record
        bool hasCustomData = false;
        f32 shotPart = 0.0f;       // custom part 13
        f32 reloadPart = 0.0f;     // custom part 14
        f32 reloadBonus = 0.0f;    // custom items' effect 21
        f32 baseShotRate = 1.0f;
        f32 reloadPartRate = 1.0f; // outside sortie play
        f32 shotPartRate = 1.0f;   // outside sortie play
    };
    f32 computeReloadSpeed(const CoopWeapon& weapon, bool sortie) const;
    f32 computeShotSpeed(const CoopWeapon& weapon, bool sortie, bool charged) const;
    // The motion speed factors of reloading and shooting the equipped weapon (1.0 without one).
    f32 getReloadSpeed() const;
    f32 getShotSpeed(bool charged) const;
    // What a weapon's custom items give against enemy kinds: the combined
    // values of effects 31..35 (given or not) and, per carried item, the two
    // effect ids of its definition.
    struct EnemyKindEffects {
        bool given[5] = {};
        f32 value[5] = {};
        u32 itemNum = 0;
        u32 itemEffects[5][2] = {};
    };
    // Damage against an enemy with the kind bits (1, 2, 4, 8, 16 for effects
    // 31..35): each given effect whose kind the enemy has adds its value;
    // for the kinds of effects 31, 34 and 35 that the enemy lacks, every
    // naming of that effect in an item's definition costs a factor 0.7.
    static f32 applyEnemyKindEffects(f32 damage, u32 enemyKindBits, const EnemyKindEffects& effects);
    // The run speed: the custom factor, else the run rate of the scene.
    f32 getRunSpeed() const;

    // Player frame: the player's move body
    // The motion's own turn taken back out under control flag 0x80.
    void moveChara() override;

private:
    cUnit* mCompanionUnit = nullptr;
    class cPlayerSyncProcedure* mSyncSender = nullptr;
    KzObject* mDeferredCallOwner = nullptr;
    CoopKeyCall mDeferredCall = nullptr;
};
