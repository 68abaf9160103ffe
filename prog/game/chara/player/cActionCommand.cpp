#include "prog/game/chara/player/cActionCommand.h"

#include <cmath>

#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/unit/sUnit.h"
#include "prog/game/chara/player/cActionCommandNetSync.h"
#include "prog/game/chara/player/sActionCommand.h"
#include "prog/game/pad/sGamePad.h"

KZ_DTI_DEFINE(cActionCommand, KzObject_Game<KzMemoryAllocator::GLOBAL>, 0, 0);

f32 cActionCommand::sGachaRate = 2.0f;

namespace {

constexpr f32 kAcEpsilon = 1.1920929e-7f;
constexpr f32 kAcPi = 3.1415927f;
constexpr f32 kAcTwoPi = 6.2831855f;
constexpr f32 kAcRollBackLimit = 0.5235988f;  // 30 degrees
constexpr f32 kAcRollStartWindow = 0.36959913f;
constexpr s32 kAcMouseScheme = 6;

const sActionCommand::cPadRecord* acRecord(s32 padNo) {
    sActionCommand* system = sActionCommand::peekInstance();
    if (!system || padNo < 0 || padNo > 1) return nullptr;
    return &system->mPadRecord[padNo];
}

// The control scheme of this frame: what the system sampled, else the pad's.
s32 acPadFlag() {
    if (sActionCommand* system = sActionCommand::peekInstance()) return system->mCurrentPadFlag;
    sGamePad* pad = sGamePad::getInstance();
    return pad ? pad->getControlType() : 0;
}

s32 acInputDevice() {
    if (sActionCommand* system = sActionCommand::peekInstance()) return system->mInputDevice;
    sGamePad* pad = sGamePad::getInstance();
    return pad ? pad->getInputDevice() : 0;
}

bool acUsesFloatingIcon(s32 actionType) { return actionType == 12 || actionType == 13; }

f32 acStickAngle(f32 x, f32 y) { return std::atan2(-x, y); }

s32 acCallbackDefault(const cActionCommand::cCallback& cb, cActionCommand* self, s32 otherwise) {
    return cb.empty() ? otherwise : cb.call(self);
}

}  // namespace

cActionCommand::cActionCommand() : mListLink(this) {
    for (cCallback& cb : mCallback) cb.clear();
    reset();
}

cActionCommand::~cActionCommand() {
    if (mListLink.linked()) {
        if (sActionCommand* system = sActionCommand::peekInstance()) system->removeCommand(this);
    }
    clearCallbacks();
    releaseIcon();
    mListLink.unlink();
    delete mpNetSyncParam;
    mpNetSyncParam = nullptr;
}

void cActionCommand::reset() {
    mIconParam.reset();
    mpIcon = nullptr;  // forgotten, not deleted: the owner's release deletes it
    mInputType = INPUT_NONE;
    mActionType = 0;
    setStatus(STATUS_IDLE);
    mPrevStatusType = 0;
    mFlag = 0;
    mPriority = 0;
    mParam3.i = 0;
    delete mpNetSyncParam;
    mpNetSyncParam = nullptr;
    mValue = 1.0f;
    mFacingRate = 1.0f;
    mLimitSec = mLeftSec = mProgress = mDelaySurplus = 0.0f;
    mStickRad = NO_STICK_ANGLE;
    mStickRoll = 0.0f;
    mStickNeutral = 0;
    mParam1.i = 0;
    mParam2.i = 0;
    mMediateAnswered = mMediateGranted = 0;
    mSelectBackupType = 0;
    mFastRoll = DEFAULT_FAST_ROLL;
    mReply.i = 0;
    clearBackups();
}

// ---- set-up -------------------------------------------------------------------------------

void cActionCommand::setPriorityLimit(s32 priority, f32 limitSec) {
    mPriority = priority;
    mLimitSec = limitSec;
}

void cActionCommand::setTriggerButton(s32 button, u32 flags) {
    mInputType = INPUT_TRIGGER_BUTTON;
    mParam1.i = button;
    mFlag = flags;
}

void cActionCommand::setPressButton(s32 button, f32 seconds, u32 flags) {
    mInputType = INPUT_PRESS_BUTTON;
    mParam1.i = button;
    mParam2.f = seconds;
    mFlag = flags;
}

void cActionCommand::setRepeatButton(s32 button, s32 count, u32 flags) {
    mInputType = INPUT_REPEAT_BUTTON;
    mParam1.i = button;
    mParam2.i = count;
    mFlag = flags;
}

void cActionCommand::setStickDirection(s32 directionType, u32 flags) {
    mInputType = INPUT_STICK_DIRECTION;
    mParam1.i = directionType;
    mFlag = flags;
}

void cActionCommand::setStickRoll(s32 rollType, s32 startPos, s32 turns, u32 flags, f32 fastRoll) {
    mInputType = INPUT_STICK_ROLL;
    mParam1.i = rollType;
    mParam3.i = startPos;
    mParam2.i = turns;
    mFlag = flags;
    mFastRoll = fastRoll;
}

void cActionCommand::setStickGacha(f32 amount, u32 flags) {
    mInputType = INPUT_STICK_GACHA;
    mParam1.f = amount;
    mFlag = flags;
}

void cActionCommand::setPushTouch(s32 touchPos, u32 flags) {
    mInputType = INPUT_PUSH_TOUCH;
    mParam3.i = touchPos;
    mFlag = flags;
}

void cActionCommand::setBackupTriggerButton(u32 slot, s32 button, u32 flags) {
    if (slot > 1) return;
    cBackupSlot& b = mBackup[slot];
    b.mInputType = INPUT_TRIGGER_BUTTON;
    b.mParam1.i = button;
    b.mFlag = flags;
}

void cActionCommand::setBackupPressButton(u32 slot, s32 button, f32 seconds, u32 flags) {
    if (slot > 1) return;
    cBackupSlot& b = mBackup[slot];
    b.mInputType = INPUT_PRESS_BUTTON;
    b.mParam1.i = button;
    b.mParam2.f = seconds;
    b.mFlag = flags;
}

void cActionCommand::setBackupRepeatButton(u32 slot, s32 button, s32 count, u32 flags) {
    if (slot > 1) return;
    cBackupSlot& b = mBackup[slot];
    b.mInputType = INPUT_REPEAT_BUTTON;
    b.mParam1.i = button;
    b.mParam2.i = count;
    b.mFlag = flags;
}

void cActionCommand::setBackupStickDirection(u32 slot, s32 directionType, u32 flags) {
    if (slot > 1) return;
    cBackupSlot& b = mBackup[slot];
    b.mInputType = INPUT_STICK_DIRECTION;
    b.mParam1.i = directionType;
    b.mFlag = flags;
}

void cActionCommand::setBackupStickRoll(u32 slot, s32 rollType, s32 startPos, s32 turns, u32 flags, f32 fastRoll) {
    if (slot > 1) return;
    cBackupSlot& b = mBackup[slot];
    b.mInputType = INPUT_STICK_ROLL;
    b.mParam1.i = rollType;
    b.mParam3.i = startPos;
    b.mParam2.i = turns;
    b.mFlag = flags;
    b.mFastRoll = fastRoll;
}

void cActionCommand::setBackupStickGacha(u32 slot, f32 amount, u32 flags) {
    if (slot > 1) return;
    cBackupSlot& b = mBackup[slot];
    b.mInputType = INPUT_STICK_GACHA;
    b.mParam1.f = amount;
    b.mFlag = flags;
}

void cActionCommand::storeBackup(u32 slot) {
    if (slot > 1) return;
    cBackupSlot& b = mBackup[slot];
    b.mActionType = mActionType;
    if (mInputType < INPUT_TRIGGER_BUTTON || mInputType > INPUT_STICK_GACHA) return;
    b.mInputType = mInputType;
    b.mFlag = mFlag;
    b.mParam1 = {mParam1.i};
    b.mParam2 = {mParam2.i};
    if (mInputType == INPUT_STICK_ROLL) {
        b.mParam3 = {mParam3.i};
        b.mFastRoll = mFastRoll;
    }
}

void cActionCommand::restoreBackup(u32 slot) {
    if (slot > 1) return;
    const cBackupSlot& b = mBackup[slot];
    // Words are copied as stored: a float stays a float, an integer an integer.
    switch (b.mInputType) {
        case INPUT_TRIGGER_BUTTON:
        case INPUT_STICK_DIRECTION:
        case INPUT_STICK_GACHA:
            mParam1.i = b.mParam1.i;
            break;
        case INPUT_PRESS_BUTTON:
        case INPUT_REPEAT_BUTTON:
            mParam1.i = b.mParam1.i;
            mParam2.i = b.mParam2.i;
            break;
        case INPUT_STICK_ROLL:
            mParam1.i = b.mParam1.i;
            mParam2.i = b.mParam2.i;
            mParam3.i = b.mParam3.i;
            mFastRoll = b.mFastRoll;
            break;
        default:
            break;
    }
    if (b.mInputType >= INPUT_TRIGGER_BUTTON && b.mInputType <= INPUT_STICK_GACHA) {
        mInputType = b.mInputType;
        mFlag = b.mFlag;
    }
    mActionType = b.mActionType;
    mReply.i = 0;
    mDelaySurplus = 0.5f;
    mSelectBackupType = static_cast<s32>(slot);
    mStickRad = NO_STICK_ANGLE;
    if (mpIcon) mpIcon->refresh();
}

void cActionCommand::clearBackups() {
    mBackup[0].clear();
    mBackup[1].clear();
}

void cActionCommand::setRequestCount(u32 value) {
    if (mInputType == INPUT_REPEAT_BUTTON) mParam2.i = static_cast<s32>(value);
    else if (mInputType == INPUT_STICK_ROLL) mParam2.i = (mFlag & FLAG_SLOW_INPUT) ? 1 : static_cast<s32>(value);
    else mParam2.i = 0;
}

// ---- callbacks ----------------------------------------------------------------------------

void cActionCommand::setCallback(u32 slot, const cCallback& callback) {
    if (slot >= CB_NUM) return;
    mCallback[slot].clear();
    mCallback[slot] = callback;
}

void cActionCommand::setCallback(u32 slot, s32 (*function)(void* context, cActionCommand*), void* context) {
    cCallback cb;
    if (function) {
        cb.mpObject = context;
        cb.mpFunction = reinterpret_cast<void*>(function);
        cb.mInvoker = [](const cCallback& self, cActionCommand* command) -> s32 {
            auto fn = reinterpret_cast<s32 (*)(void*, cActionCommand*)>(self.mpFunction);
            return fn(self.mpObject, command);
        };
    }
    setCallback(slot, cb);
}

void cActionCommand::clearCallbacks() {
    for (s32 i = CB_NUM - 1; i >= 0; --i) mCallback[i].clear();
}

s32 cActionCommand::getPadNo() const {
    return acCallbackDefault(mCallback[CB_GET_PAD_NO], const_cast<cActionCommand*>(this), 0);
}
s32 cActionCommand::isActiveAnswer() const {
    return acCallbackDefault(mCallback[CB_IS_ACTIVE], const_cast<cActionCommand*>(this), 1);
}
s32 cActionCommand::getIconState() const {
    return acCallbackDefault(mCallback[CB_GET_ICON_STATE], const_cast<cActionCommand*>(this), 1);
}

// ---- co-op --------------------------------------------------------------------------------

cActionCommand::cNetSyncParam* cActionCommand::createNetSyncParam(s32 kind, f32 waitSec) {
    delete mpNetSyncParam;
    mpNetSyncParam = nullptr;
    if (kind == 10004) mpNetSyncParam = new cNetSyncParamZoneSphere();
    else if (kind >= 10001 && kind <= 10017) mpNetSyncParam = new cNetSyncParamSerial();
    if (mpNetSyncParam) {
        mpNetSyncParam->mWaitSec = waitSec;
        mpNetSyncParam->mWaitTimer = waitSec;
        mpNetSyncParam->mID = static_cast<u32>(kind);
    }
    mMediateAbandoned = 0;
    return mpNetSyncParam;
}

void cActionCommand::releaseMediation() {
    if (!mpNetSyncParam || !mpNetSyncParam->mHeld || !sActionCommand::netLink().isInSession()) return;
    if (sActionCommand* system = sActionCommand::peekInstance()) system->sendUnlock(mpNetSyncParam);
    mpNetSyncParam->mHeld = 0;
}

void cActionCommand::setMediationResult(u8 granted) {
    mMediateAnswered = 1;
    mMediateGranted = granted;
}

// ---- status -------------------------------------------------------------------------------

void cActionCommand::stopIcon() {
    // The 2D picture stops with its "none" picture, the floating one stops
    // playing; both are the icon's stop.
    if (mpIcon) mpIcon->stopPicture();
}

void cActionCommand::setStatus(s32 status) {
    if (mFlag & FLAG_CONTINUOUS) {
        if (status == STATUS_SUCCESS) {
            status = STATUS_PROGRESS;
        } else if (status == STATUS_FAILURE) {
            status = STATUS_IDLE;
            mReply.i = 0;
            mStickNeutral = 0;
        }
    }
    if (status == STATUS_SUCCESS && mpNetSyncParam && sActionCommand::netLink().isInSession()) {
        // One request a wait: a command already waiting asks nothing more.
        if (mStatusType == STATUS_MEDIATE) return;
        mStatusType = STATUS_MEDIATE;
        mpNetSyncParam->mWaitTimer = mpNetSyncParam->mWaitSec;
        if (sActionCommand* system = sActionCommand::peekInstance()) system->requestMediation(mpNetSyncParam);
        mpNetSyncParam->mHeld = 1;
        return;
    }
    const bool stops = status == STATUS_SUCCESS || status == STATUS_FAILURE ||
                       (status == STATUS_IDLE && mStatusType != STATUS_IDLE && mStatusType != STATUS_MEDIATE);
    if (stops) stopIcon();
    mStatusType = status;
}

void cActionCommand::restart() {
    setStatus(STATUS_IDLE);
    mLeftSec = mLimitSec;
    mReply.i = 0;
    mDelaySurplus = 0.5f;
    mStickRad = NO_STICK_ANGLE;
    mSelectBackupType = 0;
    if (mpIcon) mpIcon->refresh();
}

// ---- update -------------------------------------------------------------------------------

void cActionCommand::update(f32 dt) {
    std::lock_guard<std::recursive_mutex> guard(mLock);
    // A parent that left the moving states is dropped before anything reads it.
    if (mIconParam.mpParent) {
        const u32 state = mIconParam.mpParent->getState();
        if (state != cUnit::STATE_NEW && state != cUnit::STATE_ACTIVE) mIconParam.mpParent = nullptr;
    }
    mPrevStatusType = mStatusType;

    if (mStatusType == STATUS_MEDIATE) {
        if (mMediateAnswered) {
            if (mMediateGranted) {
                stopIcon();
                mStatusType = STATUS_SUCCESS;
            } else {
                mStatusType = STATUS_IDLE;
            }
            mMediateAnswered = mMediateGranted = 0;
        } else if (mpNetSyncParam) {
            mpNetSyncParam->mWaitTimer -= dt;
            if (mpNetSyncParam->mWaitTimer <= 0.0f) {
                mpNetSyncParam->mWaitTimer = mpNetSyncParam->mWaitSec;
                setStatus(STATUS_IDLE);
                // A grant that still comes is answered with an unlock.
                mMediateAbandoned = 1;
            }
        }
    }

    if (mFlag & FLAG_RESTART) {
        restart();
        mFlag &= ~FLAG_RESTART;
    }
    if (!mCallback[CB_IS_ACTIVE].empty() && mCallback[CB_IS_ACTIVE].call(this) != 1) return;
    if ((mFlag & FLAG_AUTO_RESTART) && (mStatusType == STATUS_SUCCESS || mStatusType == STATUS_FAILURE)) restart();
    if (mStatusType != STATUS_MEDIATE) {
        const bool force = (mFlag & FLAG_FORCE_SUCCESS) != 0;
        const bool fail = (mFlag & FLAG_FORCE_FAILURE) != 0;
        if (force && !fail) setStatus(STATUS_SUCCESS);
        if (fail && !force) setStatus(STATUS_FAILURE);
        mFlag &= ~(FLAG_FORCE_SUCCESS | FLAG_FORCE_FAILURE);
    }
    if (!(mFlag & FLAG_CONTINUOUS) && (mStatusType == STATUS_SUCCESS || mStatusType == STATUS_FAILURE)) return;

    // The definition follows the control scheme when a mouse alternative exists.
    if (mBackup[1].mInputType != 0) {
        const s32 flag = acPadFlag();
        if (mSelectBackupType == 0 && flag == kAcMouseScheme) restoreBackup(1);
        else if (mSelectBackupType != 0 && flag != kAcMouseScheme) restoreBackup(0);
    }

    if (mInputType == INPUT_NONE) {
        updateProgress();
        return;
    }
    const s32 padNo = getPadNo();
    switch (mInputType) {
        case INPUT_TRIGGER_BUTTON: judgeTriggerButton(dt, padNo); break;
        case INPUT_PRESS_BUTTON: judgePressButton(dt, padNo); break;
        case INPUT_REPEAT_BUTTON: judgeRepeatButton(dt, padNo); break;
        case INPUT_STICK_DIRECTION: judgeStickDirection(padNo); break;
        case INPUT_STICK_ROLL: judgeStickRoll(padNo); break;
        case INPUT_STICK_GACHA: judgeStickGacha(padNo); break;
        case INPUT_PUSH_TOUCH: judgePushTouch(padNo); break;
        default: break;
    }

    const bool noLimit = (mFlag & (FLAG_NO_LIMIT | FLAG_CONTINUOUS)) != 0;
    if (!noLimit && mLeftSec > 0.0f && mStatusType != STATUS_SUCCESS && mStatusType != STATUS_FAILURE) {
        mLeftSec -= dt;
        if (!(mLeftSec > 0.0f)) {
            mLeftSec = 0.0f;
            setStatus(STATUS_FAILURE);
        }
    }
    updateProgress();
}

// ---- judgements ---------------------------------------------------------------------------

u32 cActionCommand::getButton() const {
    const s32 code = mParam1.i;
    if (code >= 0) return static_cast<u32>(code);
    if (code == BUTTON_CONTEXT || code == BUTTON_CONTEXT_B || code == BUTTON_CONTEXT_PLAIN ||
        code == BUTTON_CONTEXT_PLAIN_B) {
        if (getPadNo() == -1) return NO_BUTTON;
        sGamePad* pad = sGamePad::getInstance();
        if (!pad) return NO_BUTTON;
        // The exception of the first two codes (the action button shared with
        // another function while the player may use it) needs the pad
        // system's shared-button check, which answers no until it exists.
        return pad->decideButton();
    }
    const u32 v = static_cast<u32>(code);
    const bool scheme4 = acPadFlag() == 4;
    if ((v & 0x00F0) && (v & 0xF000)) return scheme4 ? (v & 0x00F0) : (v & 0xF000);
    if ((v & 0x0300) && (v & 0xF000)) return scheme4 ? (v & 0x0300) : (v & 0xF000);
    return v;
}

bool cActionCommand::strictButtonFails(f32 dt, s32 padNo, u32 button) {
    if (!(mFlag & FLAG_STRICT)) return false;
    mDelaySurplus -= dt;
    if (mDelaySurplus < 0.0f) mDelaySurplus = 0.0f;
    if (mDelaySurplus > 0.0f) return false;
    const u32 group = (button & 0xF000) ? 0xF000u : ((button & 0x00F0) ? 0x00F0u : 0u);
    const sActionCommand::cPadRecord* rec = acRecord(padNo);
    if (!rec || !(rec->mTrigger[0] & group & ~button)) return false;
    setStatus(STATUS_FAILURE);
    return true;
}

void cActionCommand::judgeTriggerButton(f32 dt, s32 padNo) {
    const sActionCommand::cPadRecord* rec = acRecord(padNo);
    if (!rec) return;
    const u32 button = getButton();
    if (strictButtonFails(dt, padNo, button)) return;
    const u32 window = rec->mTrigger[0] | rec->mTrigger[1] | rec->mTrigger[2] | rec->mTrigger[3];
    if (button != 0 && (window & button) == button && (rec->mTrigger[0] & button) != 0) {
        setStatus(STATUS_SUCCESS);
    } else if (mFlag & FLAG_CONTINUOUS) {
        setStatus(STATUS_IDLE);
    }
}

void cActionCommand::judgePressButton(f32 dt, s32 padNo) {
    const sActionCommand::cPadRecord* rec = acRecord(padNo);
    if (!rec) return;
    const u32 button = getButton();
    if (strictButtonFails(dt, padNo, button)) return;
    if ((mFlag & FLAG_SAME_FRAME_HOLD) && mReply.f == 0.0f && (rec->mTrigger[0] & button) != button) return;
    const u32 heldMask = mReply.f == 0.0f ? (rec->mHeld[0] | rec->mHeld[1] | rec->mHeld[2] | rec->mHeld[3])
                                          : rec->mHeld[0];
    // A command without a button is never held.
    const bool held = button != 0 && (heldMask & button) == button;
    if (held) {
        setStatus(STATUS_PROGRESS);
        mReply.f += dt;
        if (mReply.f >= mParam2.f) {
            mReply.f = mParam2.f;
            setStatus(STATUS_SUCCESS);
        }
    } else if (mStatusType == STATUS_PROGRESS) {
        setStatus(STATUS_FAILURE);
    }
}

void cActionCommand::judgeRepeatButton(f32 dt, s32 padNo) {
    const sActionCommand::cPadRecord* rec = acRecord(padNo);
    if (!rec) return;
    const u32 button = getButton();
    if (strictButtonFails(dt, padNo, button)) return;
    const u32 window = rec->mTrigger[0] | rec->mTrigger[1] | rec->mTrigger[2] | rec->mTrigger[3];
    if (button == 0 || (window & button) != button || (rec->mTrigger[0] & button) == 0) return;
    setStatus(STATUS_PROGRESS);
    if (mReply.i > mParam2.i) return;
    if (mParam1.i & 0x3) {
        setStatus(STATUS_SUCCESS);
        return;
    }
    ++mReply.i;
    if (mReply.i >= mParam2.i) {
        mReply.i = mParam2.i;
        setStatus(STATUS_SUCCESS);
    }
}

void cActionCommand::judgeStickDirection(s32 padNo) {
    const sActionCommand::cPadRecord* rec = acRecord(padNo);
    if (!rec) return;
    const f32 x = rec->mStick[0][0];
    const f32 y = rec->mStick[0][1];
    if (!mStickNeutral) {
        if (x * x + y * y <= kAcEpsilon) mStickNeutral = 1;
        return;
    }
    const s32 type = mParam1.i;
    if (type < 0 || type > 3) return;
    const bool onX = type == 0 || type == 2;
    const f32 v = onX ? x : y;
    const f32 cross = onX ? y : x;
    const f32 pv = onX ? rec->mStick[1][0] : rec->mStick[1][1];
    const bool wantPositive = type == 1 || type == 2;
    if (mFlag & FLAG_STRICT) {
        const bool wrongSide = wantPositive ? v < 0.0f : v > 0.0f;
        if (std::fabs(cross) >= 0.75f || wrongSide) setStatus(STATUS_FAILURE);
        if (mStatusType == STATUS_FAILURE) return;
    }
    if (v == 0.0f) setStatus(STATUS_IDLE);
    if (wantPositive ? !(v > 0.0f) : v > 0.0f) return;
    if (v != 0.0f) setStatus(STATUS_PROGRESS);
    if ((mFlag & FLAG_SLOW_INPUT) && pv != 0.0f && std::fabs(pv - v) >= 0.05f) {
        setStatus(STATUS_FAILURE);
        return;
    }
    if (std::fabs(v) > 0.98f) setStatus(STATUS_SUCCESS);
}

f32 cActionCommand::rollTurnSize() const {
    if (mParam1.i & ROLL_QUARTER) return kAcPi * 0.5f;
    if (mParam1.i & ROLL_HALF) return kAcPi;
    return kAcTwoPi;
}

void cActionCommand::judgeStickRoll(s32 padNo) {
    const sActionCommand::cPadRecord* rec = acRecord(padNo);
    if (!rec) return;
    const f32 x = rec->mStick[0][0];
    const f32 y = rec->mStick[0][1];
    const bool atRest = x * x + y * y <= kAcEpsilon;
    const f32 a = atRest ? 0.0f : acStickAngle(x, y);
    const bool increasing = (mParam1.i & ROLL_INCREASING) != 0;

    if (mStatusType == STATUS_IDLE) {
        if (atRest) {
            mStickRad = NO_STICK_ANGLE;
            return;
        }
        const f32 px = rec->mStick[1][0];
        const f32 py = rec->mStick[1][1];
        if (!(px * px + py * py <= kAcEpsilon)) {
            if (mStickRad == NO_STICK_ANGLE) mStickRad = acStickAngle(px, py);
            const f32 d = wrapAngle(a, mStickRad);
            if (d != 0.0f) {
                if ((d > 0.0f) == increasing) {
                    mStickRad = a;
                } else if (std::fabs(d) >= kAcRollBackLimit) {
                    setStatus(STATUS_FAILURE);
                    return;
                }
            }
        }
        f32 start = 0.0f;
        bool anywhere = false;
        switch (mParam3.i) {
            case 1: start = kAcPi * 0.5f; break;
            case 2: start = 0.0f; break;
            case 4: start = -kAcPi * 0.5f; break;
            case 8: start = -kAcPi; break;
            default: anywhere = true; break;
        }
        if (anywhere) {
            setStatus(STATUS_PROGRESS);
            mStickRoll = 0.0f;
        } else {
            const f32 v = wrapAngle(a, start);
            const bool inWindow = increasing ? (v >= 0.0f && v <= kAcRollStartWindow)
                                             : (v >= -kAcRollStartWindow && v <= 0.0f);
            if (inWindow) {
                setStatus(STATUS_PROGRESS);
                mStickRoll = v;
            }
        }
        if (mStatusType == STATUS_PROGRESS) mStickRad = a;
        return;
    }
    if (mStatusType != STATUS_PROGRESS) return;
    if (atRest) {
        setStatus(STATUS_FAILURE);
        return;
    }
    const f32 d = wrapAngle(a, mStickRad);
    if (d == 0.0f) return;
    const bool wrongWay = increasing ? d < 0.0f : d > 0.0f;
    if (wrongWay) {
        // Small back-steps are the stick's jitter.
        if (std::fabs(d) >= kAcRollBackLimit) setStatus(STATUS_FAILURE);
        return;
    }
    if ((mFlag & FLAG_SLOW_INPUT) && std::fabs(d) >= mFastRoll) {
        setStatus(STATUS_FAILURE);
        return;
    }
    mStickRoll += d;
    mStickRad = a;
    const f32 t = rollTurnSize();
    if (std::fabs(mStickRoll) >= t) {
        ++mReply.i;
        mStickRoll += increasing ? -t : t;
        const s32 need = mParam2.i < 1 ? 1 : mParam2.i;
        if (mReply.i >= need) {
            mReply.i = need;
            setStatus(STATUS_SUCCESS);
        }
    }
}

void cActionCommand::judgeStickGacha(s32 padNo) {
    const sActionCommand::cPadRecord* rec = acRecord(padNo);
    const sActionCommand* system = sActionCommand::peekInstance();
    if (!rec || !system) return;
    // At most once a whole 60-Hz frame unit.
    if (std::floor(system->mFrameCount) == std::floor(system->mPrevFrameCount)) return;
    const bool mouse = acPadFlag() == kAcMouseScheme;
    const auto& g = rec->mGacha;
    f32 sx = g[0][0] - g[1][0];
    f32 sy = mouse ? 0.0f : g[0][1] - g[1][1];
    if (sx * sx + sy * sy < kAcEpsilon) return;
    for (u32 k = 1; k <= 2; ++k) {
        const f32 ox = g[k][0] - g[k + 1][0];
        const f32 oy = g[k][1] - g[k + 1][1];
        if (sx * ox + sy * oy < 0.0f) {
            // A reversal is what a waggle is made of: it counts more.
            sx *= sGachaRate;
            sy *= sGachaRate;
            break;
        }
    }
    mParam1.f -= std::sqrt(sx * sx + sy * sy);
    if (mParam1.f <= 0.0f) setStatus(STATUS_SUCCESS);
}

void cActionCommand::judgePushTouch(s32 padNo) {
    const sActionCommand::cPadRecord* rec = acRecord(padNo);
    if (!rec || !rec->mTouch || rec->mPrevTouch) return;
    const s32 pos = mParam3.i;
    if (pos == 0) {
        setStatus(STATUS_SUCCESS);
        return;
    }
    f32 tx = 0.0f;
    f32 ty = 0.0f;
    if (!(pos & 0x10)) {
        if ((pos & 0x1) && !(pos & 0x4)) tx = -80.0f;
        if ((pos & 0x4) && !(pos & 0x1)) tx = 80.0f;
        if ((pos & 0x2) && !(pos & 0x8)) ty = -60.0f;
        if ((pos & 0x8) && !(pos & 0x2)) ty = 60.0f;
    }
    const f32 dx = tx - rec->mTouchPos[0];
    const f32 dy = ty - rec->mTouchPos[1];
    if (dx * dx + dy * dy > 2500.0f) {
        if (mFlag & FLAG_STRICT) setStatus(STATUS_FAILURE);
        return;
    }
    setStatus(STATUS_SUCCESS);
}

// ---- progress, order, facing --------------------------------------------------------------

void cActionCommand::updateProgress() {
    if (mStatusType == STATUS_IDLE || mStatusType == STATUS_FAILURE) {
        mProgress = 0.0f;
        return;
    }
    if (mStatusType == STATUS_SUCCESS) {
        mProgress = 1.0f;
        return;
    }
    switch (mInputType) {
        case INPUT_TRIGGER_BUTTON: mProgress = 1.0f; break;
        case INPUT_PRESS_BUTTON: mProgress = mParam2.f > 0.0f ? mReply.f / mParam2.f : 1.0f; break;
        case INPUT_REPEAT_BUTTON:
            mProgress = mParam2.i > 0 ? static_cast<f32>(mReply.i) / static_cast<f32>(mParam2.i) : 1.0f;
            break;
        case INPUT_STICK_DIRECTION: {
            const sActionCommand::cPadRecord* rec = acRecord(getPadNo());
            mProgress = 0.0f;
            if (!rec) break;
            const f32 x = rec->mStick[0][0];
            const f32 y = rec->mStick[0][1];
            switch (mParam1.i) {
                case 0: mProgress = x <= 0.0f ? std::fabs(x) : 0.0f; break;
                case 1: mProgress = y > 0.0f ? y : 0.0f; break;
                case 2: mProgress = x > 0.0f ? x : 0.0f; break;
                case 3: mProgress = y <= 0.0f ? std::fabs(y) : 0.0f; break;
                default: break;
            }
            break;
        }
        case INPUT_STICK_ROLL: {
            const f32 n = static_cast<f32>(mParam2.i < 1 ? 1 : mParam2.i);
            const f32 p = static_cast<f32>(mReply.i) / n + (std::fabs(mStickRoll) / rollTurnSize()) / n;
            mProgress = p > 1.0f ? 1.0f : p;
            break;
        }
        default: mProgress = 0.0f; break;
    }
}

s32 cActionCommand::getPriorityRank(s32 priority) {
    switch (priority) {
        case 0x201: return 800;
        case 0x202: return 100;
        case 0x203: return 30000;
        case 0x204: return 600;
        case 0x205: return 11000;
        case 0x206: return 10500;
        case 0x208: return 50000;
        default: return 0;
    }
}

f32 cActionCommand::wrapAngle(f32 a, f32 b) {
    f32 d = a - b;
    if (d > kAcPi) d -= kAcTwoPi;
    if (d < -kAcPi) d += kAcTwoPi;
    return d;
}

bool cActionCommand::isBefore(const cActionCommand& other) const {
    if (mStatusType == STATUS_MEDIATE && other.mStatusType == STATUS_MEDIATE) return true;
    if (mStatusType == STATUS_SUCCESS || mStatusType == STATUS_FAILURE) {
        sActionCommand* system = sActionCommand::peekInstance();
        if (system && system->isReportedUnlocked(this) && getIconState() != 0) return true;
    }
    const s32 mine = getPriorityRank(mPriority);
    const s32 theirs = getPriorityRank(other.mPriority);
    if (mine != theirs) return mine > theirs;
    return other.mFacingRate * other.mFacingRate * other.mValue >= mFacingRate * mFacingRate * mValue;
}

void cActionCommand::updateFacingRate(const KzVector3* playerPos, const KzVector3* playerFacing) {
    mFacingRate = 1.0f;
    if (!playerPos || !playerFacing) return;
    const s32 t = mActionType;
    if (t != 1 && t != 2 && t != 9 && t != 12 && t != 13) return;
    const f32 dx = mIconParam.mIconPos.x - playerPos->x;
    const f32 dz = mIconParam.mIconPos.z - playerPos->z;
    const f32 d2 = dx * dx + dz * dz;
    if (!(d2 > kAcEpsilon)) return;
    const f32 len = std::sqrt(d2);
    mFacingRate = 1.0f - (playerFacing->x * dx + playerFacing->z * dz) / len;
}

// ---- icon ---------------------------------------------------------------------------------

void cActionCommand::createIcon() {
    if (!mpIcon) {
        const bool flat = !acUsesFloatingIcon(mActionType) || acInputDevice() == sGamePad::DEVICE_KEYBOARD_MOUSE;
        if (flat) mpIcon = new uActionIcon2D(this);
        else mpIcon = new uActionIcon3D(this);
        if (mpIcon) {
            mpIcon->setFix(true);
            mpIcon->init();
        }
    }
    restart();
}

void cActionCommand::releaseIcon() {
    if (!mpIcon) return;
    if (mpIcon->getMoveLine() != cUnit::NO_LINE) {
        if (sUnit* units = sUnit::getInstance()) units->removeUnit(mpIcon);
    }
    delete mpIcon;
    mpIcon = nullptr;
}

void cActionCommand::refreshIcon() {
    std::lock_guard<std::recursive_mutex> guard(mLock);
    if (mInputType < INPUT_TRIGGER_BUTTON || mInputType > INPUT_REPEAT_BUTTON || !mpIcon) return;
    if (acUsesFloatingIcon(mActionType) && (mStatusType == STATUS_IDLE || mStatusType == STATUS_PROGRESS)) {
        const sActionCommand* system = sActionCommand::peekInstance();
        const s32 remembered = system ? system->mPadFlag[0] : -1;
        if ((acPadFlag() == kAcMouseScheme) != (remembered == kAcMouseScheme)) {
            releaseIcon();
            createIcon();
        }
    }
    if (mpIcon) mpIcon->relayout();
}

// ---- reflection ---------------------------------------------------------------------------

void cActionCommand::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    constexpr u16 RO = P::ATTR_READONLY;
    list->add(P::field("mInputType", 0, this, &mInputType));
    list->add(P::field("mActionType", 0, this, &mActionType));
    list->add(P::field("mStatusType", RO, this, &mStatusType));
    list->add(P::field("mFlag", 0, this, &mFlag));
    list->add(P::field("mPriority", 0, this, &mPriority));
    list->add(P::field("mLimitSec", 0, this, &mLimitSec));
    list->add(P::field("mLeftSec", RO, this, &mLeftSec));
    list->add(P::field("mProgress", RO, this, &mProgress));
    list->add(P::field("mValue", 0, this, &mValue));
    list->add(P::group("TriggerButton"));
    list->add(P::field("mButton", 0, this, &mParam1.i));
    list->add(P::field("mDelaySurplus", RO, this, &mDelaySurplus));
    list->add(P::groupEnd());
    list->add(P::group("PressButton"));
    list->add(P::field("mButton", 0, this, &mParam1.i));
    list->add(P::field("mRequestSec", 0, this, &mParam2.f));
    list->add(P::field("mReplySec", RO, this, &mReply.f));
    list->add(P::field("mDelaySurplus", RO, this, &mDelaySurplus));
    list->add(P::groupEnd());
    list->add(P::group("RepeatButton"));
    list->add(P::field("mButton", 0, this, &mParam1.i));
    list->add(P::accessor<P::TYPE_U32, &cActionCommand::getRequestCountProperty,
                          &cActionCommand::setRequestCountProperty>("mRequstCount", 0, this));
    list->add(P::field("mReplyCount", RO, this, &mReply.i));
    list->add(P::field("mDelaySurplus", RO, this, &mDelaySurplus));
    list->add(P::groupEnd());
    list->add(P::group("StickDirection"));
    list->add(P::field("mStickDirectionType", 0, this, &mParam1.i));
    list->add(P::groupEnd());
    list->add(P::group("StickRoll"));
    list->add(P::field("mRollType", 0, this, &mParam1.i));
    list->add(P::field("mRollStartPos", 0, this, &mParam3.i));
    list->add(P::accessor<P::TYPE_U32, &cActionCommand::getRequestCountProperty,
                          &cActionCommand::setRequestCountProperty>("mRequstRoll", 0, this));
    list->add(P::field("mReplyRoll", RO, this, &mReply.i));
    list->add(P::field("mFastRoll", 0, this, &mFastRoll));
    list->add(P::field("mStickRad", RO, this, &mStickRad));
    list->add(P::field("mStickRoll", RO, this, &mStickRoll));
    list->add(P::groupEnd());
    list->add(P::group("StickGacha"));
    list->add(P::field("\x8E\x63\x82\xE8\x93\xFC\x97\xCD\x97\xCA", 0, this, &mParam1.f));  // 残り入力量
    list->add(P::accessor<P::TYPE_F32, &cActionCommand::getGachaRateProperty,
                          &cActionCommand::setGachaRateProperty>("\x83\x4B\x83\x60\x83\x83\x95\xE2\x90\xB3\x97\xA6", 0, this));  // ガチャ補正率
    list->add(P::groupEnd());
    list->add(P::group("PushTouch"));
    list->add(P::field("mTouchPos", 0, this, &mParam3.i));
    list->add(P::groupEnd());
    list->add(P::field("mSelectBackupType", 0, this, &mSelectBackupType));
    static const char* const kAcBackupPages[2] = {"BackupPad", "BackupMouse"};
    for (u32 i = 0; i < 2; ++i) {
        cBackupSlot& b = mBackup[i];
        list->add(P::pageBegin(kAcBackupPages[i]));
        list->add(P::field("mInputType", 0, this, &b.mInputType));
        list->add(P::field("mActionType", 0, this, &b.mActionType));
        list->add(P::field("mFlag", 0, this, &b.mFlag));
        list->add(P::group("TriggerButton"));
        list->add(P::field("mButton", 0, this, &b.mParam1.i));
        list->add(P::groupEnd());
        list->add(P::group("PressButton"));
        list->add(P::field("mButton", 0, this, &b.mParam1.i));
        list->add(P::field("mRequestSec", 0, this, &b.mParam2.f));
        list->add(P::groupEnd());
        list->add(P::group("RepeatButton"));
        list->add(P::field("mButton", 0, this, &b.mParam1.i));
        list->add(P::field("mRequestCount", 0, this, &b.mParam2.i));
        list->add(P::groupEnd());
        list->add(P::group("StickDirection"));
        list->add(P::field("mStickDirectionType", 0, this, &b.mParam1.i));
        list->add(P::groupEnd());
        list->add(P::group("StickRoll"));
        list->add(P::field("mRollType", 0, this, &b.mParam1.i));
        list->add(P::field("mRollStartPos", 0, this, &b.mParam3.i));
        list->add(P::field("mRequestRoll", 0, this, &b.mParam2.i));
        list->add(P::field("mFastRoll", 0, this, &b.mFastRoll));
        list->add(P::groupEnd());
        list->add(P::group("StickGacha"));
        list->add(P::field("\x8E\x63\x82\xE8\x93\xFC\x97\xCD\x97\xCA", 0, this, &b.mParam1.f));  // 残り入力量
        list->add(P::groupEnd());
        list->add(P::pageEnd());
    }
    list->add(P::objectField("mIconParam", 0, this, &mIconParam, &uActionIcon::cIconParam::DTI));
    list->add(P::objectField("mpIcon", P::ATTR_NOSAVE, this, &mpIcon, &uActionIcon::DTI));
}
