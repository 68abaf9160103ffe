#include "prog/game/chara/player/PlayerControlHelpers.h"

#include <cstdint>

#include "engine/core/KzFatalError.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "prog/game/chara/cCharaStateManager.h"
#include "prog/game/chara/player/cActionCommand.h"
#include "prog/game/chara/player/sActionCommand.h"
#include "prog/game/chara/player/uPlayer.h"

KZ_DTI_DEFINE(cACChargeActionTech, KzObject_Game<KzMemoryAllocator::UNIT>, 0, 0);
KZ_DTI_DEFINE(cACFootInjury, KzObject_Game<KzMemoryAllocator::UNIT>, 0, 0);
KZ_DTI_DEFINE(cBulletHitManage, KzObject_Game<KzMemoryAllocator::UNIT>, 0, 0);
KZ_DTI_DEFINE(cTechVictimNode, KzObject_Game<KzMemoryAllocator::UNIT>, 0, 0);
KZ_DTI_DEFINE(cArgusControl, KzObject_Game<KzMemoryAllocator::UNIT>, 0, 0);

f32 cACFootInjury::sInputDisableTime = 1.0f;
f32 cACFootInjury::sInjuryTime = 8.0f;
f32 cACFootInjury::sPressSubtractTime = 1.0f;
f32 cACFootInjury::sRevengeTime = 1.5f;
f32 cACFootInjury::sRevengeStaggerRate = 4.0f;

namespace {
constexpr const char* kControlHelpersFile = "prog/game/chara/player/PlayerControlHelpers";

cActionCommand* controlHelperMakeCommand() {
    auto* command = static_cast<cActionCommand*>(cActionCommand::DTI.newInstance());
    if (command) command->mValue = 0.0f;
    return command;
}

void controlHelperRemove(cActionCommand* command) {
    if (sActionCommand* system = sActionCommand::peekInstance()) system->removeCommand(command);
}

// The action-command system's latest move ran to its end (true while the
// system is absent: nothing stopped it).
bool controlHelperSystemMoved() {
    const sActionCommand* system = sActionCommand::peekInstance();
    return !system || system->mMoved != 0;
}

// The frame's seconds of the player.
f32 controlHelperSeconds(const uNpc* p) { return p ? p->getFrameSeconds() : 0.0f; }
}  // namespace

bool isTriadOrWyvernShotgun(u32 classId) { return classId == 0x80051320u || classId == 0x80051330u; }

// ---- cACChargeActionTech ----------------------------------------------------------------------

cACChargeActionTech::~cACChargeActionTech() {
    withdraw();
    delete mActionCommand;
}

void cACChargeActionTech::setup(uNpc* player) {
    mOwner = player;
    if (!mActionCommand) mActionCommand = controlHelperMakeCommand();
    if (!mActionCommand) return;
    mActionCommand->setCallback(cActionCommand::CB_ON_SUCCESS, this, &cACChargeActionTech::onSuccess);
    mActionCommand->setCallback(cActionCommand::CB_ON_FAILURE, this, &cACChargeActionTech::onFailure);
    mActionCommand->setCallback(cActionCommand::CB_IS_ACTIVE, this, &cACChargeActionTech::activeAnswer);
    mActionCommand->setCallback(cActionCommand::CB_GET_ICON_STATE, this, &cACChargeActionTech::activeAnswer);
}

s32 cACChargeActionTech::onSuccess(cActionCommand*) {
    mFlag |= FLAG_DONE;
    withdraw();
    return 0;
}

s32 cACChargeActionTech::onFailure(cActionCommand*) {
    mFlag |= FLAG_FAILED;
    withdraw();
    return 0;
}

s32 cACChargeActionTech::activeAnswer(cActionCommand*) { return isAvailable() ? 1 : 0; }

bool cACChargeActionTech::isAvailable() const {
    if (mFlag & FLAG_FIRED) return true;
    if (!mOwner || !mOwner->canUseCommand(1)) return false;
    const s32 a = mOwner->mActiveStatus;
    if (a >= 3 && a <= 7) return false;
    if ((mOwner->mPlayerFlag & 0x2) || mOwner->mHealthStatus == 2) return false;
    return (mFlag & FLAG_OFFERED) != 0;
}

void cACChargeActionTech::offer() {
    if (!mActionCommand) return;
    mFlag = (mFlag & ~(FLAG_FIRED | FLAG_DONE | FLAG_FAILED)) | FLAG_OFFERED;
    mActionCommand->setPriorityLimit(0x208, 0.0f);
    mActionCommand->setPressButton(cActionCommand::BUTTON_CONTEXT, 100.0f, 0x410);
    mActionCommand->mIconParam.mType = 3;
    mActionCommand->mActionType = 10;
    mActionCommand->restart();
    if (sActionCommand* system = sActionCommand::peekInstance()) system->addCommand(mActionCommand);
}

void cACChargeActionTech::update() {
    if (!mOwner || !mActionCommand || mOwner->getThinkMode() != uCharaBase::THINK_PAD) return;
    if (mFlag & FLAG_FIRED) return;
    const KzMatrix& world = mOwner->getWorldMatrix();
    const KzVector3 forward(world.m[2][0], world.m[2][1], world.m[2][2], 0.0f);
    sPlayer* players = sPlayer::peekInstance();
    uCharaBase* victim = players ? players->findArtTarget(KzVector3(mOwner->mPos.x, mOwner->mPos.y, mOwner->mPos.z, 0.0f),
                                                          forward)
                                 : nullptr;
    if (mFlag & FLAG_OFFERED) {
        if (victim) {
            // A move of the command system that stopped early (an event has
            // taken control) fails the offer.
            if (!controlHelperSystemMoved()) {
                mFlag |= FLAG_FAILED;
                withdraw();
            }
        } else {
            withdraw();
        }
    } else if (victim) {
        offer();
    }
    if ((mFlag & FLAG_OFFERED) && mActionCommand->mReply.f > 0.0f && victim) {
        mFlag |= FLAG_FIRED;
        mOwner->setTarget(victim);
    }
}

void cACChargeActionTech::setTiming(f32 seconds) {
    if (!mActionCommand || !(mFlag & FLAG_OFFERED) || !(mFlag & FLAG_FIRED)) return;
    mActionCommand->setPriorityLimit(0x205, 0.0f);
    mActionCommand->setPressButton(cActionCommand::BUTTON_CONTEXT, seconds, 0);
}

void cACChargeActionTech::withdraw() {
    if ((mFlag & FLAG_OFFERED) && mActionCommand) controlHelperRemove(mActionCommand);
    mFlag &= ~(FLAG_OFFERED | FLAG_FIRED);
}

// ---- cACFootInjury ----------------------------------------------------------------------------

cACFootInjury::~cACFootInjury() {
    finish();
    delete mActionCommand;
}

void cACFootInjury::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    using P = KzProperty;
    list->add(P::field("\x93\xfc\x97\xcd\x96\xb3\x8c\xf8\x8e\x9e\x8a\xd4", 0, this, &sInputDisableTime));  // 入力無効時間
    list->add(P::field("\x91\xab\x95\x89\x8f\x9d\x8e\x9e\x8a\xd4", 0, this, &sInjuryTime));  // 足負傷時間
    list->add(P::field("\x93\xfc\x97\xcd\x8e\x9e\x8c\xb8\x8e\x5a\x8e\x9e\x8a\xd4", 0, this,
                       &sPressSubtractTime));  // 入力時減算時間
    list->add(P::field("\x95\x9c\x8f\x51\x8e\x9e\x8a\xd4", 0, this, &sRevengeTime));  // 復讐時間
    list->add(P::field("\x95\x9c\x8f\x51\x8e\x9e\x82\xe6\x82\xeb\x82\xaf\x94\x7b\x97\xa6", 0, this,
                       &sRevengeStaggerRate));  // 復讐時よろけ倍率
    list->add(P::group("\x83\x5e\x83\x43\x83\x7d\x81\x5b"));  // タイマー
    list->add(P::accessor<P::TYPE_F32, &cACFootInjury::getInjuryRemaining>(
        "\x8e\x63\x82\xe8\x91\xab\x95\x89\x8f\x9d\x8e\x9e\x8a\xd4", P::ATTR_READONLY, this));  // 残り足負傷時間
    list->add(P::accessor<P::TYPE_F32, &cACFootInjury::getInputDisableRemaining>(
        "\x8e\x63\x82\xe8\x93\xfc\x97\xcd\x96\xb3\x8c\xf8\x8e\x9e\x8a\xd4", P::ATTR_READONLY, this));  // 残り入力無効時間
    list->add(P::accessor<P::TYPE_F32, &cACFootInjury::getRevengeRemaining>(
        "\x8e\x63\x82\xe8\x95\x9c\x8f\x51\x8e\x9e\x8a\xd4", P::ATTR_READONLY, this));  // 残り復讐時間
    list->add(P::groupEnd());
}

void cACFootInjury::setup(uNpc* player) {
    mOwner = player;
    if (!mActionCommand) mActionCommand = controlHelperMakeCommand();
    if (mActionCommand) {
        mActionCommand->setCallback(cActionCommand::CB_ON_SUCCESS, this, &cACFootInjury::onSuccess);
        mActionCommand->setCallback(cActionCommand::CB_ON_FAILURE, this, &cACFootInjury::onFailure);
        mActionCommand->setCallback(cActionCommand::CB_IS_ACTIVE, this, &cACFootInjury::activeAnswer);
        mActionCommand->setCallback(cActionCommand::CB_GET_ICON_STATE, this, &cACFootInjury::iconState);
    }
    mInjuryTimer.set(0.0f, true);
    mPressTimer.set(0.0f, true);
    mInjuryTimer.tiny_timer::update(0.0f);
    mPressTimer.tiny_timer::update(0.0f);
}

bool cACFootInjury::mayAct() const {
    return mOwner->canUseCommand(2) && (mFlag & FLAG_ACTIVE) && !(mFlag & FLAG_PAUSED);
}

s32 cACFootInjury::onSuccess(cActionCommand*) {
    if (!mOwner) fatalError("mOwner != nullptr");
    if (!(mFlag & FLAG_ACTIVE)) return 0;
    mFlag = (mFlag & ~FLAG_ACTIVE) | FLAG_FREED;
    if (cCharaStateManager* lower = mOwner->getStateManager()) lower->changeState(61, 0, nullptr);
    return 0;
}

s32 cACFootInjury::onFailure(cActionCommand*) {
    if (!mOwner) fatalError("mOwner != nullptr");
    mFlag = (mFlag & ~FLAG_ACTIVE) | FLAG_FAILED;
    return 0;
}

s32 cACFootInjury::activeAnswer(cActionCommand*) {
    if (!mOwner) fatalError("mOwner != nullptr");
    if (mayAct()) return 1;
    mPressTimer.set(0.0f, true);
    mPressTimer.tiny_timer::update(0.0f);
    return 0;
}

s32 cACFootInjury::iconState(cActionCommand*) {
    if (!mOwner) fatalError("mOwner != nullptr");
    return mInputDisableTimer.isFinished() && mayAct() ? 1 : 0;
}

void cACFootInjury::start() {
    if (mFlag & FLAG_ACTIVE) return;
    mInputDisableTimer.set(sInputDisableTime, true);
    mInjuryTimer.set(sInjuryTime, true);
    mRevengeTimer.set(sRevengeTime, true);
    mFlag = FLAG_ACTIVE;
    if (!mActionCommand) return;
    mActionCommand->setPriorityLimit(0x208, sInjuryTime);
    mActionCommand->setRepeatButton(cActionCommand::BUTTON_CONTEXT_PLAIN, 10, cActionCommand::FLAG_CONTINUOUS);
    mActionCommand->mIconParam.mType = 3;
    mActionCommand->mActionType = 11;
    mActionCommand->storeBackup(0);
    mActionCommand->setBackupRepeatButton(1, cActionCommand::BUTTON_CONTEXT, 10, cActionCommand::FLAG_CONTINUOUS);
    mActionCommand->mBackup[1].mActionType = 11;
    if (sActionCommand* system = sActionCommand::peekInstance()) system->addCommand(mActionCommand);
}

void cACFootInjury::update() {
    if (!(mFlag & FLAG_ACTIVE) || (mFlag & FLAG_PAUSED) || !mOwner) return;
    if (!controlHelperSystemMoved()) {
        onSuccess(mActionCommand);
        return;
    }
    const f32 dt = controlHelperSeconds(mOwner);
    mPressTimer.tiny_timer::update(dt);
    if (!(mFlag & FLAG_FROZEN)) {
        mInputDisableTimer.tiny_timer::update(dt);
        mInjuryTimer.tiny_timer::update(dt);
        mRevengeTimer.tiny_timer::update(dt);
    }
    if (!mActionCommand) return;
    if (mActionCommand->mReply.i > 0) {
        if (mInputDisableTimer.isFinished()) {
            f32 left = mInjuryTimer.getRemaining() - sPressSubtractTime;
            if (left <= 0.0f) {
                left = 0.0f;
                mActionCommand->mFlag = (mActionCommand->mFlag | cActionCommand::FLAG_FORCE_SUCCESS) &
                                        ~cActionCommand::FLAG_CONTINUOUS;
            }
            mInjuryTimer.set(left, true);
        }
        mPressTimer.set(PRESS_TIME, true);
    }
    mActionCommand->mReply.i = 0;
}

void cACFootInjury::finish() {
    if (!(mFlag & FLAG_ACTIVE)) return;
    mFlag &= ~FLAG_ACTIVE;
    if (mActionCommand) controlHelperRemove(mActionCommand);
}

void cACFootInjury::pause() {
    if ((mFlag & FLAG_ACTIVE) && mActionCommand) mFlag |= FLAG_PAUSED;
}

void cACFootInjury::resume() {
    if ((mFlag & FLAG_ACTIVE) && mActionCommand) mFlag &= ~FLAG_PAUSED;
}

void cACFootInjury::freezeTimers(bool on) { mFlag = on ? (mFlag | FLAG_FROZEN) : (mFlag & ~FLAG_FROZEN); }

// ---- cBulletHitManage -------------------------------------------------------------------------

cBulletHitManage::Shot* cBulletHitManage::openShot() {
    std::lock_guard<std::recursive_mutex> guard(mLock);
    for (Shot& s : mShots) {
        if (s.count >= 0) continue;
        countShotFired();
        s.count = 0;
        return &s;
    }
    return nullptr;
}

bool cBulletHitManage::addBullet(Shot* shot, cUnit* bullet) {
    if (!shot || !bullet) return false;
    if (shot->count < 0) shot->count = 0;
    if (shot->count >= static_cast<s32>(BULLET_NUM)) return false;
    shot->bullets[shot->count] = bullet;
    shot->pending |= 1u << shot->count;
    ++shot->count;
    return true;
}

void cBulletHitManage::resolve(cUnit* bullet, bool hit) {
    if (!bullet) return;
    Shot* found = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(mLock);
        for (Shot& s : mShots) {
            if (s.count < 0) continue;
            for (u32 i = 0; i < BULLET_NUM; ++i) {
                if (s.bullets[i] != bullet) continue;
                s.bullets[i] = nullptr;
                s.pending &= ~(1u << i);
                --s.count;
                if (hit) ++s.hits;
                found = &s;
                break;
            }
            if (found) break;
        }
    }
    if (found && found->pending == 0) close(found);
}

void cBulletHitManage::bulletHit(cUnit* bullet) { resolve(bullet, true); }
void cBulletHitManage::bulletGone(cUnit* bullet) { resolve(bullet, false); }

void cBulletHitManage::close(Shot* shot) {
    if (shot->hits > 0) countShotHit();
    *shot = Shot();
}

void cBulletHitManage::countAll() {
    for (Shot& s : mShots)
        if (s.count >= 0 && s.hits > 0) countShotHit();
}

// ---- cTechVictimNode --------------------------------------------------------------------------

// The node's hook unlinks it from the victim list.
cTechVictimNode::~cTechVictimNode() = default;

void cTechVictimNode::setOwner(uCharaBase* owner, f32 length) {
    if (!owner || reinterpret_cast<std::uintptr_t>(owner) == 0xcdcdcdcdu ||
        reinterpret_cast<std::uintptr_t>(owner) == 0xcdcdcdcdcdcdcdcdull)
        fatalError("owner is invalid pointer(%p)", static_cast<void*>(owner));
    mpOwner = owner;
    mRadius = length;
}
