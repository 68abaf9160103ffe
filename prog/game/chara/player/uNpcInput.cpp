// uNpc's input and co-op glue: the sticks and buttons by think mode (local
// pad, partner AI, co-op copy), a received pad message, the network-sync
// step, the AI partner switch, the charge technique request, the terrain
// command and the event wait.
#include <cmath>

#include "prog/game/chara/cCharaStateManager.h"
#include "prog/game/chara/player/PlayerControlHelpers.h"
#include "prog/game/chara/player/cActionCommand.h"
#include "prog/game/chara/player/cActionCommandNetSync.h"
#include "prog/game/chara/player/cPlayerSyncData.h"
#include "prog/game/chara/player/cVitalControl.h"
#include "prog/game/chara/player/sActionCommand.h"
#include "prog/game/chara/player/uPlayer.h"
#include "prog/game/chara/sCharaBase.h"
#include "prog/game/pad/sGamePad.h"
#include "prog/system/utility/angle.h"

namespace {
constexpr f32 kInputRemoteTimeout = 10.0f;
// A received pitch this far from the copy's (10 degrees) is a new key.
constexpr f32 kInputPitchKey = 0.17453294f;

void inputZero(f32 (&v)[2]) { v[0] = v[1] = 0.0f; }

bool inputAtRest(const f32 (&v)[2]) { return v[0] == 0.0f && v[1] == 0.0f; }
}  // namespace

void uNpc::sampleInput() {
    const cCharaStateManager* lower = getStateManager();
    // The lower machine's think unit holds the mode; without one the unit's own.
    const s32 mode = lower && lower->getThinkUnit() ? lower->getThinkMode() : getThinkMode();
    if (mode == THINK_PAD) {
        if (mPlayerFlag & 0x100000) {
            // Locked out: no stick, no button, no pad message.
            inputZero(mMoveAnalog);
            inputZero(mRotateAnalog);
            inputZero(mAimAnalog);
            mIsRun_Net = mIsAim_Net = false;
            return;
        }
        sGamePad* pad = sGamePad::getInstance();
        if (pad) {
            const sGamePad::Vector2 move = pad->getMoveAnalog();
            // Under water the aim stick turns the character.
            const sGamePad::Vector2 rotate = mActiveStatus == 4 ? pad->getAimAnalog() : pad->getRotateAnalog();
            const sGamePad::Vector2 aim = pad->getAimAnalog();
            mMoveAnalog[0] = move.x, mMoveAnalog[1] = move.y;
            mRotateAnalog[0] = rotate.x, mRotateAnalog[1] = rotate.y;
            mAimAnalog[0] = aim.x, mAimAnalog[1] = aim.y;
            if (mPlayerFlag & 0x4000) inputZero(mAimAnalog);
            mIsRun_Net = isRunEnable() && pad->isRunning();
            mIsAim_Net = isAimEnable(false) && ((mControlFlag & 0x10000) || pad->isAiming());
        } else {
            inputZero(mMoveAnalog);
            inputZero(mRotateAnalog);
            inputZero(mAimAnalog);
            mIsRun_Net = false;
            mIsAim_Net = isAimEnable(false) && (mControlFlag & 0x10000);
        }
        const f32 scale = getInputScale(getLimitRow());
        for (u32 i = 0; i < 2; ++i) {
            mRotateAnalog[i] *= scale;
            mAimAnalog[i] *= scale;
        }
        // Every third frame the pad goes to the peer (the sender throttles it further).
        mPadMessageCounter += 1.0f;
        if (mPadMessageCounter >= 3.0f) {
            mPadMessageCounter = 0.0f;
            if (mLowerStatus != 7 && mLowerStatus != 8) {
                ++mPadSendCount;
                if (isKindOf(uPlayer::DTI)) {
                    if (cPlayerSyncProcedure* sender = static_cast<uPlayer*>(this)->getSyncSender()) sender->sendPad();
                }
            }
        }
        return;
    }
    if (mode == THINK_AI) {
        // The partner think fills the sticks and buttons once it exists.
        return;
    }
    if (mode == THINK_NET) {
        // A copy whose peer fell silent stops moving and running.
        mRemoteIdleSeconds += getFrameSeconds();
        if (mRemoteIdleSeconds >= kInputRemoteTimeout) {
            inputZero(mMoveAnalog);
            inputZero(mRotateAnalog);
            inputZero(mAimAnalog);
            mIsRun_Net = false;
        }
        if (!(isAimEnable(false) && mUpperStatus == 2)) mIsAim_Net = false;
    }
}

void uNpc::receivePadSync(const cPlayerPadSyncData& m) {
    for (u32 i = 0; i < 2; ++i) {
        mMoveAnalog[i] = m.mMoveAnalog[i];
        mRotateAnalog[i] = m.mRotateAnalog[i];
        mAimAnalog[i] = m.mAimAnalog[i];
    }
    mIsRun_Net = m.mIsRun;
    mIsAim_Net = m.mIsAim;
    mRemoteIdleSeconds = 0.0f;
    f32 d = m.mWaistRotateX - mWaistRotate[0];
    d = std::isfinite(d) ? normalizeAngle(d) : 0.0f;
    if (std::fabs(d) > kInputPitchKey) setInterpPitch(m.mWaistRotateX, 0);
    if (!inputAtRest(mMoveAnalog) || !inputAtRest(mRotateAnalog) || !inputAtRest(mAimAnalog) || m.mIsAim)
        mCopyIdleTimer.set(60.0f, true);
}

void uNpc::updateNetSync() {
    uCharaBase::updateNetSync();
    if (!((mIsAim_Net || mActiveStatus == 9) && isGyroEmulation())) mPlayerFlag &= ~0x4000u;
    if (getThinkMode() == THINK_PAD) {
        const sPlayer* players = sPlayer::peekInstance();
        sGamePad* pad = sGamePad::getInstance();
        if (pad && players && players->getLocalPlayer() == this) {
            const bool delayed = !mKeyboardAimDelayTimer.updateSeconds() && pad->getControlType() == 6 &&
                                 mActiveStatus == 0;
            pad->setAimEnabled(delayed ? false : isAimEnable(false));
        }
    }
    if (mVitalControl) mVitalControl->update();
    // The charge technique offers itself to a pad-driven player only.
    if (mACChargeActionTech) getChargeActionTech()->update();
}

void uNpc::makeAiPartner() {
    if (!isNpc() && getThinkMode() != THINK_AI) return;
    mPlayerFlag |= PF_NOT_PARTNER;
    mControlFlag |= 0x13c;
    flag |= 0x2000;
}

// ---- the charge technique -------------------------------------------------------------------

void uNpc::requestChargeActionTech(u32 targetSerial, s32 request) {
    mChargeTargetSerial = targetSerial;
    mChargeRequest = request;
    mChargeRequestByte = 1;
}

void uNpc::startChargeActionTech() {
    if (mChargeRequest != 0) {
        mChargeRequestByte = 0;
        // The Ostel family has its own charge.
        const bool ostel = (getCharaID() & 0xF00FF0F0u) == 0x80011050u;
        if (cCharaStateManager* lower = getStateManager()) lower->changeState(ostel ? 21 : 20, 0, nullptr);
    }
    mChargeRequest = 0;
    mChargeTargetSerial = NO_SERIAL;
}

// ---- the terrain command ------------------------------------------------------------------

namespace {
// The prompt's action type for a terrain kind: climbing (7, 8, 15), vault
// and jump across (9, 13), jumping down (10 to 12), ladders (14, 16).
s32 inputTerrainIconKind(s32 kind) {
    if (kind < 7 || kind > 16) return 10;
    if (kind == 9 || kind == 13) return 14;
    if (kind >= 10 && kind <= 12) return 5;
    if (kind == 14 || kind == 16) return 6;
    return 4;
}

constexpr s32 kInputTerrainTiming = 0x204;
constexpr u32 kInputTerrainButtonFlags = cActionCommand::FLAG_NO_LIMIT;
// The co-op zone through which both players contest one ladder.
constexpr s32 kInputTerrainZoneSphere = 10004;
constexpr f32 kInputTerrainZoneWait = 2.0f;
constexpr f32 kInputTerrainZoneMargin = 10.0f;

// Whether the partner stands in this character's stage block. A character's
// block comes from its stage adjuster, which does not carry one yet: until
// then both players count as standing in the same block.
bool inputTerrainSameBlock(const uNpc*, const uNpc*) { return true; }
}  // namespace

cActionCommand* uNpc::getTerrainCommand() const {
    KzObject* o = mOwned[OWN_TERRAIN_COMMAND];
    return o && o->isKindOf(cActionCommand::DTI) ? static_cast<cActionCommand*>(o) : nullptr;
}

s32 uNpc::terrainCommandCall(u32 slot) {
    cActionCommand* command = getTerrainCommand();
    if (!command || slot >= cActionCommand::CB_NUM) return 0;
    return command->getCallback(slot).call(command);
}

void uNpc::releaseActionMediation() {
    if (cActionCommand* command = getTerrainCommand()) command->releaseMediation();
}

void uNpc::clearTerrainCommand() {
    mTerrainActionState = 0;
    mTerrainActionKind = -1;
    mTerrainActionPos = KzVector3(0.0f, 0.0f, 0.0f, 0.0f);
    mTerrainActionHeight = 0.0f;
    mTerrainActionCount = 0;
    cActionCommand* command = getTerrainCommand();
    if (!command) return;
    // A ladder claim sent to the peer is withdrawn, so the partner may take it.
    command->releaseMediation();
    // Every offer is taken off the screen, with or without a co-op zone:
    // removing a command that is not listed changes nothing.
    if (sActionCommand* commands = sActionCommand::peekInstance()) commands->removeCommand(command);
}

void uNpc::offerTerrainCommand(s32 kind) {
    if (kind == -1) {
        clearTerrainCommand();
        return;
    }
    if (kind == mTerrainActionKind) return;
    cActionCommand* command = getThinkMode() == THINK_PAD ? getTerrainCommand() : nullptr;
    if (command) {
        command->setTriggerButton(cActionCommand::BUTTON_CONTEXT, kInputTerrainButtonFlags);
        command->setPriorityLimit(kInputTerrainTiming, 0.0f);
        command->mActionType = inputTerrainIconKind(kind);
        const sPlayer* players = sPlayer::peekInstance();
        const uNpc* partner = players ? players->getPartnerPlayer() : nullptr;
        const bool contested = (kind == 14 || kind == 16) && partner && partner != this &&
                               inputTerrainSameBlock(this, partner);
        if (contested) {
            auto* zone = static_cast<cActionCommand::cNetSyncParamZoneSphere*>(
                command->createNetSyncParam(kInputTerrainZoneSphere, kInputTerrainZoneWait));
            if (zone) {
                zone->mPos = KzVector3(mTerrainActionPos.x, mTerrainActionPos.y, mTerrainActionPos.z, 0.0f);
                zone->mRadius = getTerrainTuning(0) + kInputTerrainZoneMargin;
            }
        } else {
            command->createNetSyncParam(0, kInputTerrainZoneWait);
        }
        command->refreshIcon();
        if (sActionCommand* commands = sActionCommand::peekInstance()) commands->addCommand(command);
    }
    mTerrainActionKind = kind;
    mTerrainActionState = 1;
}

bool uNpc::isTerrainActionFree(s32 kind, const KzVector3& point) const {
    const sPlayer* players = sPlayer::peekInstance();
    if (!players) return true;
    sPlayer::PlayerClasses roles;
    players->classifyPlayers(&roles);
    const uNpc* other = roles.partner;
    if (other == this) other = roles.self;
    if (!other || other == this) return true;
    const cCharaStateManager* lower = other->getStateManager();
    if (!lower || lower->mNowStateID != kind || lower->getNowStateNo() != 4) return true;
    const f32 r = 50.0f + (mActiveStatus == 3 ? 200.0f : 100.0f);
    const f32 dx = other->mPos.x - point.x, dz = other->mPos.z - point.z;
    if (std::fabs(other->mPos.y - point.y) > 200.0f) return true;
    return dx * dx + dz * dz > r * r;
}

// ---- the event wait -----------------------------------------------------------------------

bool uNpc::enterEventWait() {
    if (mPlayerFlag & 0x2) return true;
    if (cCharaStateManager* lower = getStateManager()) lower->changeState(0, 0, nullptr);
    flag |= 0x4;
    mControlFlag |= 0x8;
    clearTerrainCommand();
    return true;
}

bool uNpc::leaveEventWait() {
    const bool wasFrozen = (flag & 0x4) != 0;
    flag &= ~0x4u;
    if (!isAiControlled()) mControlFlag &= ~0x8u;
    cCharaStateManager* lower = getStateManager();
    if (!lower || lower->getStateNum() == 0 || !(mPlayerFlag & 0x2)) return false;
    if (wasFrozen) mSalveCooldownTimer.set(0.5f, true);
    if (mActiveStatus == 4) {
        lower->changeState(65, 2, nullptr);
    } else {
        lower->changeState(5, 0, nullptr);
        mPlayerFlag &= ~0x800000u;
        mUpperStatus = 4;
        if (mPairChara) mPairChara->mUpperStatus = 4;
    }
    return true;
}

void uNpc::playEmotion(s32 type) {
    // A copy repeats its peer's call-outs no faster than the cool-down.
    if (isNetCopy() && mEmoteCooldownTimer.isActive() && !mEmoteCooldownTimer.isFinished()) return;
    // The sound manager's voice state keeps a call-out from cutting the
    // last one off once it offers voices; the partner think reacts once it exists.
    mEmotionVoiceNo = type >= 0 && type < 4 ? mFixParam.getEmotionVoice(static_cast<u32>(type)) : -1;
    mEmoteCooldownTimer.set(0.3f, true);
    if (isNetOriginal() && isKindOf(uPlayer::DTI)) {
        if (cPlayerSyncProcedure* sender = static_cast<uPlayer*>(this)->getSyncSender())
            sender->sendEmotion(static_cast<u8>(type));
    }
}

bool uNpc::isCopyIdle() const {
    return isCoopPlay() && isNetCopy() && mCopyIdleTimer.isActive() && mCopyIdleTimer.isFinished();
}

void sPlayer::classifyPlayers(PlayerClasses* out) const {
    *out = PlayerClasses{};
    // Without a session this machine's co-op and network member are both the self id.
    const u32 self = getSelfSerialId();
    for (const cPlayerListNode& n : mPlayerList) {
        auto* p = static_cast<uPlayer*>(n.mpOwner);
        const u32 state = p ? p->getState() : cUnit::STATE_OUT;
        if (state != cUnit::STATE_NEW && state != cUnit::STATE_ACTIVE) continue;
        const bool flagged = (p->mPlayerFlag & uNpc::PF_NOT_PARTNER) != 0;
        // Later players overwrite earlier ones.
        if (p->mSerialID == self) {
            out->self = p;
        } else if (!flagged) {
            out->partner = p;
        } else {
            out->flagged = p;
        }
    }
}
