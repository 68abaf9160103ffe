#pragma once
// uCharaBase: the unit every character, item, weapon and stage object
// derives from. It adds to the game model an identity (character id with
// its category in the top bits, serial id, who drives it), vitality and
// armour, a state machine with a think unit on move line 7, the received
// hits of the frame, attack parameters, co-op sync of position and damage
// through its own remote procedure (id mSerialID + 1000) and the
// interpolation of a network copy.
//
// A frame: move (network sync and hits, state update, the model's motion,
// applyMove), lateMove (lateMoveChara), finalMove (the model's, then
// moveChara: adjusters, collisions, the position send). Nothing runs while
// the active bit (flag 0x40000000) is clear.
//
// The owned components of other folders (collision adjusters, fight and
// scanner collisions, switch parts, skip model, effects, sounds, camera
// fade, water-plane effect, shadow, movement analysis) are made by class
// name; while the program lacks a class its component stays empty and its
// steps are skipped.
#include "engine/model/uModel.h"
#include "prog/game/unit/uGameModel.h"
#include "engine/network/cRemoteProcedure.h"
#include "prog/game/chara/cFightHitInfo.h"
#include "prog/game/chara/sCharaBase.h"
#include "prog/game/sound/uGreSoundMotionSe.h"
#include "prog/system/utility/scoped_ptr.h"

class cCharaStateManager;
class cHitInfoPool;
class cAttackParam;
class cNetInterpMove;
class uCallThink;

class uCharaBase : public uGameModel, public cGameSoundOwner {
    KZ_DTI_DECLARE(uCharaBase)
public:
    class cNetSyncData;
    class cCharaProcedure;

    // Bits of `flag`.
    enum : u32 {
        FLAG_NO_HIT = 0x2,
        FLAG_FROZEN = 0x4,
        FLAG_SYNC_HITS = 0x8,
        FLAG_NO_ADJUST = 0x10,
        FLAG_NET_SYNC = 0x80,
        FLAG_FREE_3D = 0x400,
        FLAG_HIDDEN = 0x1000,
        FLAG_NO_THINK = 0x4000,
        FLAG_HIT_MARK = 0x8000,
        FLAG_PLAYER_FLAT = 0x10000000,
        FLAG_ACTIVE = 0x40000000,
    };
    // Character ids: category by id & CATEGORY_MASK.
    enum : u32 {
        CATEGORY_MASK = 0xF00F0000,
        CATEGORY_PLAYER = 0x80010000,
        CATEGORY_NPC = 0x80020000,
        CATEGORY_ENEMY = 0x80030000,
        CATEGORY_ITEM = 0x80040000,
        CATEGORY_WEAPON = 0x80050000,
        CATEGORY_OBJ_MODEL = 0x80060000,
        ID_UNSET = 0x80000000,
        NO_SERIAL = 0xFFFFFFFF,
    };
    enum : s32 { THINK_NONE = 0, THINK_PAD = 1, THINK_AI = 2, THINK_NET = 3 };
    // The largest damage one hit deals.
    static constexpr f32 DAMAGE_MAX = 1e9f;
    // The remote procedure's id is the serial id plus this.
    static constexpr u32 PROCEDURE_ID_BASE = 1000;

    // A motion for an interpolation move kind.
    struct InterpMotion {
        u32 motion = 0xFFFF;
        f32 speed = 0.0f;
        u32 flags = 1;  // bit 0: keep the stage adjuster's normal mode
    };

    uCharaBase();
    ~uCharaBase() override;

    void createProperty(KzPropertyList* list) override;
    void move() override;
    void finalMove() override;
    void lateMove() override;
    void draw(cDraw* draw) override;
    const char* getName() override { return getDTI()->getName(); }
    bool setMotion(u32 layer, u32 id, f32 interFrames, f32 start, f32 speed, u32 flags) override;

    // The game model's resource steps and life.
    bool setResource(cResource* resource, s32 index) override;
    bool setResource(cResource* resource) { return setResource(resource, 0); }
    void setupResource() override;
    void setup() override;
    void enableMove() override;
    void cleanup() override;

    // ---- own operations ----
    virtual KzObject* getSharedObject();
    virtual s32 lateMoveChara() { return 0; }
    virtual void moveChara();
    virtual void drawChara(cDraw* draw) {}
    virtual void updateNetSync();
    virtual void updateState();
    virtual void applyMove();
    virtual s32 acceptHit(const cFightHitInfo* hit) { return 2; }
    virtual f32 damage(const cFightHitInfo* hit);
    virtual void decreaseVitality(f32 amount);
    virtual void checkVitalityEmpty(const cFightHitInfo* hit);
    virtual void getUpperPoint(KzVector3* out);
    virtual void getTargetPoint(KzVector3* out) { getUpperPoint(out); }
    virtual void getAimPoint(KzVector3* out) { getTargetPoint(out); }
    virtual void getGroundPoint(KzVector3* out);
    virtual bool isNoDamage() const { return (flag & FLAG_NO_HIT) != 0; }
    virtual s32 onHit(const cFightHitInfo* hit);
    virtual void restoreCharaListData(KzObject* entry, u32 flags) {}
    virtual void storeCharaListData(KzObject* entry) {}
    virtual void setThinkMode(s32 mode);
    virtual void setFirstStateNo(s32 n) { mFirstStateNo = n; }
    virtual void scaleAttack(cFightHitInfo* attack) {}
    virtual void addUnitGroup(u32 group);
    virtual void removeUnitGroup(u32 group);
    virtual void getInterpMotion(InterpMotion* out, u32 kind);
    virtual bool isInterpMoveDone(u32 kind) { return true; }
    virtual f32 getInterpStopRadius() { return 50.0f; }
    virtual f32 getInterpRunDistance() { return 200.0f; }
    virtual f32 getInterpBackStepLimit() { return 300.0f; }
    virtual f32 getInterpWarpDistance() { return 3000.0f; }
    virtual f32 getInterpWalkSpeed() { return 160.0f; }
    virtual f32 getInterpSideStepSpeed() { return getInterpWalkSpeed(); }
    virtual f32 getInterpBackSpeed() { return 140.0f; }
    virtual f32 getInterpRunSpeed() { return 370.0f; }
    virtual f32 getInterpFreeWalkSpeed() { return 150.0f; }
    virtual f32 getInterpFreeRunSpeed() { return 250.0f; }
    virtual f32 getInterpTurnSpeed() { return 150.0f; }
    virtual f32 getInterpAboutTurnSpeed() { return 360.0f; }
    virtual f32 getInterpMoveTurnSpeed() { return 200.0f; }
    virtual f32 getInterpFreeTurnSpeed() { return 180.0f; }
    virtual f32 getInterpForwardCone() { return 60.0f; }
    virtual f32 getInterpBehindCone() { return 120.0f; }
    virtual f32 getInterpTimeout() { return 5.0f; }
    virtual void onInterpWarp(const KzVector3& from, const KzVector3& to) {}
    virtual f32 getPositionSyncInterval() { return isPlayer() ? 0.5f : 1.0f; }
    virtual s32 requestHitEffect(const cFightHitInfo* hit, KzObject* effect);
    virtual void placeHitEffect(s32 kind, const cFightHitInfo* hit, KzObject* effect) {}
    virtual void onGiveHitEffect(uCharaBase* victim, const cFightHitInfo* hit, KzObject* effect) {}
    virtual void onGiveHit(const cFightHitInfo* hit, uCharaBase* victim) {}
    virtual void onTakeHit(const cFightHitInfo* hit) {}

    // The effect group of a hit kind (0 none), and the preset hit effect of
    // a group (-1: the group's core effect instead).
    static s32 getHitEffectGroup(u32 kind);
    static s32 getHitPresetEffect(s32 group);

    // ---- what the character's sound units ask of it ----
    u32 getCharaFlags() const override { return flag; }
    const cGameSoundOwner* getParentChara() const override;
    u32 getCharaId() const override { return getCharaID(); }
    bool isPartnerPlayer() const override { return false; }
    KzVector3 getCharaPosition() const override { return KzVector3{mPos.x, mPos.y, mPos.z, 0.0f}; }
    // The stage adjuster's last contact; without one, none.
    bool getLastStageHitAttribute(u32* attribute) const override { return false; }

    // ---- what the player, NPC and enemy classes answer for themselves ----
    // A player character or NPC driven by the partner AI.
    virtual bool isAiControlled() const { return false; }
    // Player-owner bookkeeping of hits, damage and kills.
    virtual void recordGivenHit(const cFightHitInfo* hit) {}
    virtual void recordGivenDamage(f32 amount) {}
    virtual void recordKill(uCharaBase* victim) {}
    // An enemy notes a hit whose owner is a player.
    virtual void notePlayerHit(const cFightHitInfo* hit) {}
    // An enemy whose status holds its position back from the peer.
    virtual bool isPositionSendHeld() const { return false; }
    // The partner's player character (the player system answers), or null.
    virtual uCharaBase* getPartnerPlayer() const { return nullptr; }
    // The player's aim pitch (others: the X angle) and its setter.
    virtual f32 getAimPitch() const { return getAngle().x; }
    virtual void setAimAngles(f32 pitch, f32 yaw);
    // Player queries the interpolation asks.
    virtual bool canInterpRun() const { return true; }
    virtual bool isSpecialStance() const { return false; }
    virtual s32 getUpperBodyMode() const { return 1; }
    virtual void setInterpPosture(u32 kind) {}
    virtual u32 getInterpUpperMotion(u32 kind) const { return 0xFFFF; }
    virtual void addWaistPitch(f32 step) {}
    virtual void commitBlendVector() {}
    virtual s32 getActionMode() const { return 0; }
    virtual bool hasStickInput() const { return false; }

    // ---- non-virtual operations ----
    u32 getCharaID() const;
    void setCharaID(u32 id) { mCharaID = id; }
    u32 getCategory() const { return getCharaID() & CATEGORY_MASK; }
    bool isPlayer() const { return getCategory() == CATEGORY_PLAYER; }
    bool isNpc() const { return getCategory() == CATEGORY_NPC; }
    bool isEnemy() const { return getCategory() == CATEGORY_ENEMY; }
    bool isItem() const { return getCategory() == CATEGORY_ITEM; }
    bool isWeapon() const { return getCategory() == CATEGORY_WEAPON; }
    bool isObjModel() const { return getCategory() == CATEGORY_OBJ_MODEL; }
    bool isNetOriginal() const { return mThinkMode == THINK_PAD || mThinkMode == THINK_AI; }
    bool isNetCopy() const { return mThinkMode == THINK_NONE || mThinkMode == THINK_NET; }
    bool isHidden() const { return (flag & FLAG_HIDDEN) != 0; }
    // The state machine is held (frozen or hidden).
    bool isPaused() const { return (flag & (FLAG_FROZEN | FLAG_HIDDEN)) != 0; }
    s32 getThinkMode() const { return mThinkMode; }
    void setVitality(f32 v);
    void setMaxVitality(f32 v);
    void increaseVitality(f32 amount);
    f32 getVitality() const { return mVitality; }
    f32 getMaxVitality() const { return mMaxVitality; }
    f32 getPrevVitality() const { return mPrevVitality; }
    void addMove(const KzVector3& v);
    void addLocalMove(const KzVector3& v);
    const KzVector3& getMoveAccumulator() const { return mMoveAccum; }
    const KzVector3& getLastMove() const { return mLastMove; }
    void moveBy(const KzVector3& offset);
    bool isMoved() const { return mIsMoved != 0; }
    void setNetOriginalHostPlayerSerialID(u32 id) { mNetOriginalHostPlayerSerialID = id; }
    u32 getNetOriginalHostPlayerSerialID() const { return mNetOriginalHostPlayerSerialID; }
    // Stage-line queries; the game collision answers (without it: no hit).
    bool checkLineHit(const KzVector3& from, const KzVector3& to, u32 materialFilter, u32* outHit, KzVector3* outPoint);
    bool checkFrontHit(f32 length, f32 height, u32 materialFilter, u32* outHit, KzVector3* outPoint);
    bool hasHitInfo() const;
    void sendPositionSync();
    bool sendPositionSyncData();
    void sendDamageSync();
    void receivePositionSample(const KzVector3& position, const KzVector3& angles, u32 flags);
    void receiveMoveSample(const KzVector3& position, const KzVector3& angles, s32 stateNo, u32 flags);
    // Applies a peer's damage message to this character.
    void receiveDamage(const cRemoteCall* message);
    void setInterpPitch(f32 angle, u32 flags);
    bool isInterpMoving() const;
    bool canPlayMotion(u32 layer, u32 motion) const;
    void replayInterpMotion();
    void processHits();
    // The running state's number (0 without a state).
    s32 getNowStateNo() const;
    cCharaProcedure* getProcedure() const { return mpProcedure; }

    cCharaStateManager* getStateManager() const { return mStateManager.get(); }
    cHitInfoPool* getHitInfoPool() const { return mHitInfoPool.get(); }
    cAttackParam* getAttackParam() const { return mAttackParam.get(); }
    cNetInterpMove* getNetInterpMove() const { return mpNetInterpMove; }
    uCallThink* getThinkUnit() const;
    // The owned component of a class made by name (null while absent).
    KzObject* getComponent(u32 slot) const;
    uGreSoundMotionSe* getMotionSe() const { return mpMotionSe; }
    uGreSoundStream* getVoiceStream() const { return mpStream; }

    u32 flag = 0;
    u32 controlFlag = 0;
    u32 mSerialID = NO_SERIAL;
    s32 mArmor = 0;
    s32 mFirstStateNo = 0;
    s32 mArrangeParamNo = 0;
    u32 mNetOriginalHostPlayerSerialID = NO_SERIAL;

    // The components made by class name, by slot.
    enum : u32 {
        COMP_OBJECT_ADJ, COMP_STAGE_ADJ, COMP_WATER_SURFACE_ADJ, COMP_ATTACK_COLLISION, COMP_DAMAGE_COLLISION,
        COMP_BOUNDING_DAMAGE_COLLISION, COMP_ARGUS_COLLISION, COMP_SWITCH_PARTS, COMP_SKIP_MODEL, COMP_CHARA_EFFECT,
        COMP_MOTION_SE, COMP_STREAM, COMP_CAMERA_CUMBER, COMP_WATER_PLANE_EFFECT, COMP_SHADOW, COMP_MOVE_ANALYZE,
        COMP_NUM
    };
    static const char* const COMPONENT_CLASSES[COMP_NUM];
    static const char* const COMPONENT_FIELDS[COMP_NUM];

private:
    s32 getThinkModeProperty() const { return mThinkMode; }
    void setThinkModeProperty(s32 mode) { setThinkMode(mode); }
    KzObject* getStateManagerObject() const { return reinterpret_cast<KzObject*>(mStateManager.get()); }
    KzObject* getHitInfoPoolObject() const { return reinterpret_cast<KzObject*>(mHitInfoPool.get()); }
    KzObject* getAttackParamObject() const { return reinterpret_cast<KzObject*>(mAttackParam.get()); }
    KzObject* getNetInterpMoveObject() const { return reinterpret_cast<KzObject*>(mpNetInterpMove); }
    KzObject* getMoveAnalyzeObject() const { return mpComponents[COMP_MOVE_ANALYZE]; }
    // The sound-request resource and stream of the current language, held
    // counted and handed to the motion sounds.
    KzObject* getLanguageResource() const { return reinterpret_cast<KzObject*>(mpLanguageResource); }
    void setLanguageResource(KzObject* object);
    KzObject* getLanguageStream() const { return reinterpret_cast<KzObject*>(mpLanguageStream); }
    void setLanguageStream(KzObject* object);
    static void holdLanguageResource(cResource** slot, KzObject* object);
    void applyDamageOf(const cFightHitInfo& hit);
    // onHit's steps after acceptance, on the kept copy of the hit.
    void takeHit(cFightHitInfo& copy, uCharaBase* owner);

    cCharaLink mCharaLink;
    cCharaLink mSendLink;
    u32 mCharaID = ID_UNSET;
    s32 mThinkMode = THINK_AI;
    f32 mVitality = 0.0f;
    f32 mPrevVitality = 0.0f;
    f32 mMaxVitality = 0.0f;
    KzVector3 mMoveAccum{0.0f, 0.0f, 0.0f, 0.0f};
    KzVector3 mLastMove{0.0f, 0.0f, 0.0f, 0.0f};
    u8 mIsMoved = 0;
    utility::scoped_ptr<cCharaStateManager> mStateManager;
    utility::scoped_ptr<cHitInfoPool> mHitInfoPool;
    utility::scoped_ptr<cAttackParam> mAttackParam;
    KzObject* mpComponents[COMP_NUM] = {};
    uGreSoundMotionSe* mpMotionSe = nullptr;
    uGreSoundStream* mpStream = nullptr;
    cCharaProcedure* mpProcedure = nullptr;
    cNetInterpMove* mpNetInterpMove = nullptr;
    cResource* mpLanguageResource = nullptr;
    cResource* mpLanguageStream = nullptr;
};

// The character's co-op endpoint: answers the position and damage messages.
class uCharaBase::cCharaProcedure : public cRemoteProcedure {
    KZ_DTI_DECLARE(cCharaProcedure)
public:
    cCharaProcedure() = default;
    explicit cCharaProcedure(uCharaBase* owner) : mpOwner(owner) {}
    bool onReceive(cRemoteCall* message, s32 phase, s32 sender) override;
    // Advances the send phase by a frame's share of the interval; true on
    // the frame it wraps to 0.
    bool advance(f32 seconds);

    uCharaBase* mpOwner = nullptr;
    f32 mInterval = 1.0f;
    f32 mPhase = 0.0f;
};
