#pragma once
// The player's own co-op messages and the procedure that carries them.
//
// Each machine runs a copy of both players; the machine that controls a
// player speaks for it. Beyond the position and damage sync every character
// has, a player sends its stick and button state, the dying phase and its
// rescue, healing, death, apparent death, its gauges, the shared key count,
// emotions, its weapons in the first three slots and thrown grenades.
//
// Every player unit owns one cPlayerSyncProcedure, registered under its
// serial id + 13101: both machines make the copy of a player with the same
// serial id, so one machine's send reaches the same player's procedure on
// the other.
//
// The messages come from a peer. readMessage makes only the ten classes
// here, and a body that is short, or that carries a non-finite number, is
// dropped whole: a NaN stick or vitality would otherwise stay for good.
#include "engine/core/KzVector3.h"
#include "engine/network/cRemoteCall.h"
#include "engine/network/cRemoteProcedure.h"

class KzStream;
class uPlayer;

// Sticks, waist pitch, run and aim. Own 30-byte body: seven f32 (move x, y,
// rotate x, y, aim x, y, waist pitch), then run and aim as one byte each.
class cPlayerPadSyncData : public cRemoteCall {
    KZ_DTI_DECLARE(cPlayerPadSyncData)
public:
    static constexpr u32 BODY_SIZE = 30;
    cPlayerPadSyncData() { mAttribute = 0; }
    void createProperty(KzPropertyList* list) override;
    void write(KzStream* stream) const override;
    void read(KzStream* stream) override;
    bool isWellFormed() const;

    f32 mMoveAnalog[2] = {0.0f, 0.0f};
    f32 mRotateAnalog[2] = {0.0f, 0.0f};
    f32 mAimAnalog[2] = {0.0f, 0.0f};
    f32 mWaistRotateX = 0.0f;
    bool mIsRun = false;
    bool mIsAim = false;
    bool mComplete = true;
};

// The dying phase and its rescue: 0 entered dying, 2 rescued, 3 rescued with
// a salve, 4 and 5 the answers to 2 and 3, 6 full recovery.
class cPlayerDyingSyncData : public cRemoteCall {
    KZ_DTI_DECLARE(cPlayerDyingSyncData)
public:
    cPlayerDyingSyncData() { mAttribute = ATTR_PROPERTY; }
    void createProperty(KzPropertyList* list) override;
    s32 mStatus = 0;
};

class cPlayerSalveSyncData : public cRemoteCall {
    KZ_DTI_DECLARE(cPlayerSalveSyncData)
public:
    cPlayerSalveSyncData() { mAttribute = ATTR_PROPERTY; }
    void createProperty(KzPropertyList* list) override;
    bool mCustomPartsMedicKit = false;
};

class cPlayerDeadSyncData : public cRemoteCall {
    KZ_DTI_DECLARE(cPlayerDeadSyncData)
public:
    cPlayerDeadSyncData() { mAttribute = ATTR_PROPERTY; }
};

class cPlayerApparentDeadSyncData : public cRemoteCall {
    KZ_DTI_DECLARE(cPlayerApparentDeadSyncData)
public:
    cPlayerApparentDeadSyncData() { mAttribute = ATTR_PROPERTY; }
};

// The gauges. Own 12-byte body: vitality, life points, oxygen (f32 each).
class cPlayerVitalSyncData : public cRemoteCall {
    KZ_DTI_DECLARE(cPlayerVitalSyncData)
public:
    static constexpr u32 BODY_SIZE = 12;
    cPlayerVitalSyncData() { mAttribute = 0; }
    void createProperty(KzPropertyList* list) override;
    void write(KzStream* stream) const override;
    void read(KzStream* stream) override;
    bool isWellFormed() const;

    f32 mVitality = 0.0f;
    f32 mLifePoint = 0.0f;
    f32 mOxygen = 0.0f;
    bool mComplete = true;
};

// The shared key: 1 request, 2 granted, 3 refused, 4 used.
class cPlayerCoopKeySyncData : public cRemoteCall {
    KZ_DTI_DECLARE(cPlayerCoopKeySyncData)
public:
    enum : s32 { KEY_REQUEST = 1, KEY_GRANTED = 2, KEY_REFUSED = 3, KEY_USED = 4 };
    cPlayerCoopKeySyncData() { mAttribute = ATTR_PROPERTY; }
    void createProperty(KzPropertyList* list) override;
    s32 mStatus = 0;
};

class cPlayerEmotionSyncData : public cRemoteCall {
    KZ_DTI_DECLARE(cPlayerEmotionSyncData)
public:
    cPlayerEmotionSyncData() { mAttribute = ATTR_PROPERTY; }
    void createProperty(KzPropertyList* list) override;
    u8 mType = 0;
};

// The equipped slot and the serial ids of the weapons in slots 0..2.
class cPlayerEquipSyncData : public cRemoteCall {
    KZ_DTI_DECLARE(cPlayerEquipSyncData)
public:
    cPlayerEquipSyncData() { mAttribute = ATTR_PROPERTY; }
    void createProperty(KzPropertyList* list) override;
    u32 mEquipSlot = 0;
    u32 mSerialID[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
};

class cPlayerThrowGrenadeSyncData : public cRemoteCall {
    KZ_DTI_DECLARE(cPlayerThrowGrenadeSyncData)
public:
    cPlayerThrowGrenadeSyncData() { mAttribute = ATTR_PROPERTY; }
    void createProperty(KzPropertyList* list) override;
    bool isWellFormed() const;
    // The four announced grenade classes by type; 0 for any other type, and
    // -1 as the type of any other class.
    static u32 getGrenadeClass(u32 type);
    static s32 getGrenadeType(u32 classId);

    KzVector3 mPos{0.0f, 0.0f, 0.0f, 0.0f};
    KzVector3 mDir{0.0f, 0.0f, 0.0f, 0.0f};
    u8 mGrenadeType = 0;
};

class cPlayerSyncProcedure : public cRemoteProcedure {
public:
    static constexpr u32 PROCEDURE_ID_BASE = 13101;
    // The pad message is sent to the partner only; the rest to every member.
    static constexpr u32 TARGET_PAD = 4;
    static constexpr u32 TARGET_ALL = 16;
    // The first pad message goes out at once.
    static constexpr s32 PAD_SKIP_START = 10000;
    // A steady pad is sent once in this many frames (players in different
    // stage blocks: the longer one).
    static constexpr s32 PAD_INTERVAL_SAME_BLOCK = 100;
    static constexpr s32 PAD_INTERVAL_OTHER_BLOCK = 300;
    // A stick component must move by this much to be sent sooner.
    static constexpr f32 PAD_SIGNIFICANT_STEP = 0.08f;

    // Registers under the owner's serial id + 13101 (an owner without a serial registers nothing).
    explicit cPlayerSyncProcedure(uPlayer* owner);
    ~cPlayerSyncProcedure() override;

    // Phase 1 handles the ten classes (a malformed one is dropped but still
    // taken); phase 0 and every other class are left to other procedures.
    bool onReceive(cRemoteCall* message, s32 phase, s32 sender) override;

    void sendPad();
    void sendDying(s32 kind);
    void sendSalve(bool medicKit);
    void sendDead();
    // True when sent; sets the owner's announced bit.
    bool sendApparentDead();
    void sendVital();
    void sendCoopKey(s32 status);
    void sendEmotion(u8 type);
    void sendEquip(u32 slot);
    void sendThrowGrenade(u32 classId, const KzVector3& position, const KzVector3& direction);

    // Whether a pad message differs enough from the last one sent to go out
    // before the interval: a stick leaving or reaching exactly (0, 0), run or
    // aim changed, or a stick component moved by 0.08 or more. The waist
    // pitch alone never counts.
    static bool isPadSignificant(const cPlayerPadSyncData& now, const cPlayerPadSyncData& last);

    // Reads one message of the ten classes from a peer's bytes (class id,
    // then body). Null for another class, a short or malformed body, or a
    // non-finite number; the caller deletes what it gets.
    static cRemoteCall* readMessage(KzStream* stream);

    uPlayer* getOwner() const { return mOwner; }
    s32 getPadSkipCount() const { return mPadSkipCount; }
    const cPlayerPadSyncData& getLastPad() const { return mLastPad; }

protected:
    // The session the messages travel in; the network manager answers.
    virtual bool isSessionActive() const;
    virtual bool isHostMachine() const;
    // Whether the partner's current stage block is loaded here (true without
    // a background loader).
    virtual bool isPartnerBlockLoaded() const;
    virtual void transmit(cRemoteCall* message, u32 target);

private:
    bool canSpeak() const;
    void receiveCoopKey(const cPlayerCoopKeySyncData& message);

    uPlayer* mOwner = nullptr;
    s32 mPadSkipCount = PAD_SKIP_START;
    cPlayerPadSyncData mLastPad;
};
