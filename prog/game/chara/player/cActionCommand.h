#pragma once
// cActionCommand: one context action prompt (open a door, hold a button,
// mash a button, turn or push or waggle the stick). Its owner chooses the
// input kind with a setter, the action type, the priority and time limit,
// where the icon shows, up to five callbacks and, for contested actions in
// co-op play, a net-sync parameter; then registers it with sActionCommand,
// which judges it once a frame from its pad record.
//
//   mCommand.setTriggerButton(cActionCommand::BUTTON_CONTEXT, 0);
//   mCommand.mActionType = 3;
//   mCommand.setPriorityLimit(0x202, 0.0f);
//   mCommand.setCallback(cActionCommand::CB_ON_SUCCESS, this, &uDoor::onOpen);
//   sActionCommand::getInstance()->addCommand(&mCommand);
//
// Statuses: 0 idle, 1 in progress, 2 succeeded, 3 failed, 4 succeeded here
// and waiting for the co-op decider's answer.
//
// Lock order: a command's own lock, then the system's lock, never the other
// way round (a success in a session sends the mediation request under the
// system lock from inside update).
#include <mutex>
#include <type_traits>

#include "engine/core/KzObject.h"
#include "engine/core/KzVector3.h"
#include "prog/game/chara/player/uActionIcon.h"
#include "prog/system/utility/list.h"

class KzStream;

class cActionCommand : public KzObject_Game<KzMemoryAllocator::GLOBAL> {
    KZ_DTI_DECLARE(cActionCommand)
public:
    class cNetSyncParam;
    class cNetSyncParamSerial;
    class cNetSyncParamZone;
    class cNetSyncParamZoneSphere;
    class cNetSyncParamZoneCapsule;
    class cNetSyncParamZoneOBB;
    class cParam;
    class cParamNone;
    class cParamTriggerButton;
    class cParamPressButton;
    class cParamRepeatButton;
    class cParamStickDirection;
    class cParamStickRoll;
    class cParamStickGacha;

    enum : s32 {
        INPUT_NONE = 0,
        INPUT_TRIGGER_BUTTON = 1,
        INPUT_PRESS_BUTTON = 2,
        INPUT_REPEAT_BUTTON = 3,
        INPUT_STICK_DIRECTION = 4,
        INPUT_STICK_ROLL = 5,
        INPUT_STICK_GACHA = 6,
        INPUT_PUSH_TOUCH = 7,
    };
    enum : s32 { STATUS_IDLE = 0, STATUS_PROGRESS = 1, STATUS_SUCCESS = 2, STATUS_FAILURE = 3, STATUS_MEDIATE = 4 };
    enum : u32 {
        FLAG_AUTO_RESTART = 0x1,
        FLAG_SLOW_INPUT = 0x2,
        FLAG_STRICT = 0x8,
        FLAG_NO_LIMIT = 0x10,
        FLAG_RESTART = 0x20,
        FLAG_TRANSPARENT = 0x40,
        FLAG_CONTINUOUS = 0x80,
        FLAG_FORCE_SUCCESS = 0x100,
        FLAG_FORCE_FAILURE = 0x200,
        FLAG_SAME_FRAME_HOLD = 0x400,
    };
    // mRollType bits.
    enum : s32 { ROLL_HALF = 0x1, ROLL_QUARTER = 0x2, ROLL_INCREASING = 0x20 };
    // Button codes that stand for the context action button of the current
    // control scheme; the first two may resolve to no button (see getButton).
    static constexpr s32 BUTTON_CONTEXT = static_cast<s32>(0x80008200u);
    static constexpr s32 BUTTON_CONTEXT_B = static_cast<s32>(0xB000A000u);
    static constexpr s32 BUTTON_CONTEXT_PLAIN = static_cast<s32>(0x90008200u);
    static constexpr s32 BUTTON_CONTEXT_PLAIN_B = static_cast<s32>(0xA000A000u);
    static constexpr u32 NO_BUTTON = 0x80000000u;
    static constexpr f32 NO_STICK_ANGLE = 6.2831855f;
    static constexpr f32 DEFAULT_FAST_ROLL = 0.3205707f;

    // The callback slots, in their order.
    enum : u32 { CB_GET_PAD_NO = 0, CB_ON_SUCCESS, CB_ON_FAILURE, CB_IS_ACTIVE, CB_GET_ICON_STATE, CB_NUM };

    // One callback: a stored target (an object and one of its members, or a
    // function with a context word) and the invoker that calls it. Empty
    // when it has no invoker. Copies compare equal when they hold the same
    // target.
    class cCallback {
    public:
        using Invoker = s32 (*)(const cCallback& self, cActionCommand* command);
        bool empty() const { return mInvoker == nullptr; }
        s32 call(cActionCommand* command) const { return mInvoker ? mInvoker(*this, command) : 0; }
        bool operator==(const cCallback& o) const {
            return mInvoker == o.mInvoker && mpObject == o.mpObject && mpFunction == o.mpFunction;
        }
        void clear() { *this = cCallback(); }

        Invoker mInvoker = nullptr;
        void* mpObject = nullptr;
        void* mpFunction = nullptr;
        // The member pointer of a member binding (a member pointer does not fit a data pointer).
        alignas(8) unsigned char mMember[16] = {};
    };

    // One of the two alternative input definitions (pad, mouse and keyboard).
    struct cBackupSlot {
        s32 mInputType = 0;
        s32 mActionType = 0;
        u32 mFlag = 0;
        union {
            s32 i;
            f32 f;
        } mParam1{0}, mParam2{0}, mParam3{0};
        f32 mFastRoll = DEFAULT_FAST_ROLL;
        void clear() { *this = cBackupSlot(); }
    };

    // The command's link in the system's list; it knows its command.
    class cListLink : public utility::list_node<cListLink> {
    public:
        explicit cListLink(cActionCommand* command) : mpCommand(command) {}
        cActionCommand* mpCommand;
    };

    cActionCommand();
    ~cActionCommand() override;
    cActionCommand(const cActionCommand&) = delete;
    cActionCommand& operator=(const cActionCommand&) = delete;

    void createProperty(KzPropertyList* list) override;
    // One frame of judgement; dt in seconds.
    virtual void update(f32 dt);
    // Back to idle with a fresh time limit and progress.
    virtual void restart();

    // ---- set-up ----
    void reset();
    void setPriorityLimit(s32 priority, f32 limitSec);
    void setTriggerButton(s32 button, u32 flags);
    void setPressButton(s32 button, f32 seconds, u32 flags);
    void setRepeatButton(s32 button, s32 count, u32 flags);
    void setStickDirection(s32 directionType, u32 flags);
    void setStickRoll(s32 rollType, s32 startPos, s32 turns, u32 flags, f32 fastRoll = DEFAULT_FAST_ROLL);
    void setStickGacha(f32 amount, u32 flags);
    void setPushTouch(s32 touchPos, u32 flags);
    void setBackupTriggerButton(u32 slot, s32 button, u32 flags);
    void setBackupPressButton(u32 slot, s32 button, f32 seconds, u32 flags);
    void setBackupRepeatButton(u32 slot, s32 button, s32 count, u32 flags);
    void setBackupStickDirection(u32 slot, s32 directionType, u32 flags);
    void setBackupStickRoll(u32 slot, s32 rollType, s32 startPos, s32 turns, u32 flags,
                            f32 fastRoll = DEFAULT_FAST_ROLL);
    void setBackupStickGacha(u32 slot, f32 amount, u32 flags);
    void storeBackup(u32 slot);
    // Makes a backup slot the live definition (slot 0 pad, 1 mouse and keyboard).
    void restoreBackup(u32 slot);
    void clearBackups();
    void applyBackupParam(u32 slot) { restoreBackup(slot); }
    void clearBackupParam() { clearBackups(); }
    // The request count of a repeat or roll prompt (the reflected "mRequstCount"/"mRequstRoll").
    void setRequestCount(u32 value);
    u32 getRequestCount() const { return static_cast<u32>(mParam2.i); }

    // ---- callbacks ----
    void setCallback(u32 slot, const cCallback& callback);
    // A member s32 T::fn(cActionCommand*) or void T::fn(cActionCommand*).
    template <class T, class R>
    void setCallback(u32 slot, T* object, R (T::*member)(cActionCommand*));
    // A function with a context word.
    void setCallback(u32 slot, s32 (*function)(void* context, cActionCommand*), void* context);
    void clearCallbacks();
    const cCallback& getCallback(u32 slot) const { return mCallback[slot < CB_NUM ? slot : 0]; }

    // ---- co-op ----
    // Makes the parameter of a mediation kind (10004 a sphere zone, 10001 to
    // 10017 otherwise a serial); any other kind leaves none.
    cNetSyncParam* createNetSyncParam(s32 kind, f32 waitSec);
    cNetSyncParam* getNetSyncParam() const { return mpNetSyncParam; }
    // The owner's completion call: releases the co-op hold of this command.
    void releaseMediation();
    void setMediationResult(u8 granted);
    void setMediateResult(u8 granted) { setMediationResult(granted); }

    // ---- system side ----
    void setStatus(s32 status);
    void updateFacingRate(const KzVector3* playerPos, const KzVector3* playerFacing);
    // True when this command goes in front of `other` in the system's order.
    bool isBefore(const cActionCommand& other) const;
    void refreshIcon();
    // Makes the icon when there is none, then restarts the command.
    void createIcon();
    void activate() { createIcon(); }
    void releaseIcon();
    // The answer of a callback slot with its empty default (pad 0, active 1, icon 1).
    s32 getPadNo() const;
    s32 isActiveAnswer() const;
    s32 getIconState() const;
    // The resolved button mask of mButton for the current pad and scheme.
    u32 getButton() const;
    void updateProgress();

    static s32 getPriorityRank(s32 priority);
    static f32 wrapAngle(f32 a, f32 b);
    // The shared waggle factor ("ガチャ補正率").
    static f32 sGachaRate;

    // ---- fields ----
    s32 mInputType = 0;
    s32 mActionType = 0;
    s32 mStatusType = 0;
    s32 mPrevStatusType = 0;
    u32 mFlag = 0;
    s32 mPriority = 0;
    f32 mLimitSec = 0.0f;
    f32 mValue = 1.0f;
    f32 mFacingRate = 1.0f;
    // Kind parameters: mButton/mStickDirectionType/mRollType (i) or the
    // waggle amount (f); mRequestSec (f) or mRequestCount/mRequestRoll (i);
    // mRollStartPos/mTouchPos (i).
    union {
        s32 i;
        f32 f;
    } mParam1{0}, mParam2{0}, mParam3{0};
    cCallback mCallback[CB_NUM];
    cNetSyncParam* mpNetSyncParam = nullptr;
    u8 mMediateAbandoned = 0;
    u8 mMediateAnswered = 0;
    u8 mMediateGranted = 0;
    // mReplySec (f) or mReplyCount/mReplyRoll (i).
    union {
        s32 i;
        f32 f;
    } mReply{0};
    f32 mLeftSec = 0.0f;
    f32 mProgress = 0.0f;
    f32 mDelaySurplus = 0.0f;
    f32 mStickRad = NO_STICK_ANGLE;
    f32 mStickRoll = 0.0f;
    f32 mFastRoll = DEFAULT_FAST_ROLL;
    u8 mStickNeutral = 0;
    uActionIcon::cIconParam mIconParam;
    uActionIcon* mpIcon = nullptr;
    cListLink mListLink;
    cBackupSlot mBackup[2];
    s32 mSelectBackupType = 0;

private:
    void judgeTriggerButton(f32 dt, s32 padNo);
    void judgePressButton(f32 dt, s32 padNo);
    void judgeRepeatButton(f32 dt, s32 padNo);
    void judgeStickDirection(s32 padNo);
    void judgeStickRoll(s32 padNo);
    void judgeStickGacha(s32 padNo);
    void judgePushTouch(s32 padNo);
    // The strict test of the button kinds; true when it failed the command.
    bool strictButtonFails(f32 dt, s32 padNo, u32 button);
    void stopIcon();
    f32 rollTurnSize() const;

    // Reflected accessors.
    u32 getRequestCountProperty() const { return getRequestCount(); }
    void setRequestCountProperty(u32 v) { setRequestCount(v); }
    f32 getGachaRateProperty() const { return sGachaRate; }
    void setGachaRateProperty(f32 v) { sGachaRate = v; }

    std::recursive_mutex mLock;
};

template <class T, class R>
void cActionCommand::setCallback(u32 slot, T* object, R (T::*member)(cActionCommand*)) {
    static_assert(sizeof(member) <= sizeof(cCallback::mMember), "member pointer too large");
    cCallback cb;
    cb.mpObject = object;
    __builtin_memcpy(cb.mMember, &member, sizeof(member));
    cb.mInvoker = [](const cCallback& self, cActionCommand* command) -> s32 {
        R (T::*fn)(cActionCommand*);
        __builtin_memcpy(&fn, self.mMember, sizeof(fn));
        T* target = static_cast<T*>(self.mpObject);
        if constexpr (std::is_void_v<R>) {
            (target->*fn)(command);
            return 0;
        } else {
            return static_cast<s32>((target->*fn)(command));
        }
    };
    setCallback(slot, cb);
}
