// The damage road of the player and NPC units: how much a taken hit deals,
// how the attacks they deal are scaled, how the gauges fall, which reaction
// a hit asks for, and how one frame's hits become one damage or death
// request; death, drowning, the co-op dying phase, rescue and recovery.
#include <cmath>

#include "engine/core/KzCrc.h"
#include "engine/core/KzFatalError.h"
#include "engine/core/KzRandom.h"
#include "prog/game/chara/cCharaNet.h"
#include "prog/game/chara/cCharaStateManager.h"
#include "prog/game/chara/cHitInfoPool.h"
#include "prog/game/chara/cSwitchMotion.h"
#include "prog/game/chara/player/DamageStates.h"
#include "prog/game/chara/player/cPlayerSyncData.h"
#include "prog/game/chara/player/cVitalControl.h"
#include "prog/game/chara/player/uPlayer.h"
#include "prog/game/sound/sSoundManager.h"
#include "prog/game/vibration/sGameVibration.h"

f32 uNpc::sStanceReactionFactor = 4.0f;

namespace {

uCharaBase* npcDamageChara(cUnit* unit) {
    return unit && unit->isKindOf(uCharaBase::DTI) ? static_cast<uCharaBase*>(unit) : nullptr;
}

// The class id of a unit that is a character, else 0.
u32 npcDamageUnitId(cUnit* unit) {
    const uCharaBase* c = npcDamageChara(unit);
    return c ? c->getCharaID() : 0u;
}

bool npcDamageIsEnemy(cUnit* unit) {
    const uCharaBase* c = npcDamageChara(unit);
    return c && c->isEnemy();
}

bool npcDamageIsLaserTrap(u32 id) {
    return id == 0x80061635u || id == 0x80061648u || id == 0x80061649u || id == 0x8006164Bu || id == 0x8006164Cu;
}

bool npcDamageIsSteam(u32 id) { return id == 0x8006161Fu || id == 0x80061640u || id == 0x80061641u; }

constexpr u32 kNpcDamageOstrevaneShip = 0x80031911u;
constexpr u32 kNpcDamageVorlaskanElevator = 0x80031421u;
// Repeated hits (hit flag bit 3) ask for a reaction from this count on.
constexpr s32 kNpcDamageRepeatThreshold = 5;
constexpr f32 kNpcDamageRepeatWindow = 2.0f;
constexpr f32 kNpcDamageBrowRangeSq = 250000.0f;
constexpr f32 kNpcDamageVitalSyncSeconds = 10.0f;
constexpr f32 kNpcDamageRecoverSeconds = 5.0f;

// The lower state a reaction kind asks for (-1 no change).
s32 npcDamageLowerState(s32 kind, bool dead, bool frontal, bool high, s32 special) {
    switch (kind) {
        case 0: return dead ? 50 : -1;
        case 1:
            if (dead) return 50;
            if (high) return frontal ? (23 + static_cast<s32>(KzRandom().next() & 1u)) : 25;
            return frontal ? 26 : 27;
        case 2: return frontal ? 45 : 44;
        case 3: return 46;
        case 4: return 47;
        case 5: return dead ? 52 : 30;
        case 6: return dead ? 53 : 29;
        case 7: return dead ? 50 : 33;
        case 8: return dead ? 50 : 32;
        case 9: return dead ? 50 : 28;
        case 11: return dead ? 57 : 34;
        case 12: return dead ? 57 : 35;
        case 13: return dead ? (frontal ? 45 : 44) : (frontal ? 37 : 38);
        case 14: return dead ? 58 : (frontal ? 39 : 41);
        case 15: return dead ? 58 : (frontal ? 40 : 42);
        case 16: return frontal ? 49 : 48;
        case 17: return 43;
        case 18: return 71;
        case 19: return special;
        default: return -1;
    }
}

}  // namespace

// ---- the hit record's words ---------------------------------------------------------------------

u32 uNpc::getHitFlags(const cFightHitInfo& hit) { return hit.getFlags(); }
u32 uNpc::getAttackFlags(const cFightHitInfo& hit) { return hit.mAttackInfo.addEffect; }
s32 uNpc::getHitKind(const cFightHitInfo& hit) { return hit.mAttackInfo.reactionType; }
KzVector3 uNpc::getHitNormal(const cFightHitInfo& hit) { return hit.mAttackDir; }

// ---- taken and dealt damage ------------------------------------------------------------------------

f32 uNpc::calcDamage(const cFightHitInfo* hit) {
    f32 d = uCharaBase::damage(hit);
    if (isCoopPlay() && mDamageRate > 0.0f) d *= mDamageRate;
    // The co-op scalings by the enemy's level, the reduction count, the
    // equipped custom parts, the partner AI's factor and the partner's
    // support come with the co-op tables, the item pack and the think
    // manager; while they are absent they leave the damage as it is.
    if ((mControlFlag & CF_NO_DAMAGE) || mActiveStatus == 3) return 0.0f;
    if (mActiveStatus == 4) d *= 0.033333335f;
    return std::ceil(d);
}

void uNpc::adjustAttack(cFightHitInfo* attack) {
    if (!attack) return;
    cFightHitInfo::AttackInfo& a = attack->mAttackInfo;
    const bool stanceTimerRunning = mTimer[1].isActive() && !mTimer[1].isFinished();
    if (mActiveStatus == 5 && !stanceTimerRunning) a.stagger *= sStanceReactionFactor;
    if ((getCharaID() & 0xF00FF0F0u) == 0x80011010u) {
        if (mActiveStatus != 5 && a.attackType == 6) a.attackType = 7;
        else if (mActiveStatus == 5 && a.attackType == 7) a.attackType = 6;
    }
    if (isCoopPlay()) {
        const u32 flags = a.attackAttr1;
        if (flags & 0x4000u) {
            a.attackPoint = std::ceil(mRateModifiers[RATE_MELEE_A] * mRateModifiers[RATE_MELEE_B] * a.attackPoint);
        }
        const u32 low = flags & 0x7FFFu;
        if ((a.attackType & 0x2) && (low == 256u || low == 1024u || low == 4096u || low == 8192u)) {
            a.attackPoint = std::ceil(mRateModifiers[RATE_WEAPON] * a.attackPoint);
            a.stagger *= mRateModifiers[RATE_REACTION];
        }
        if (flags & 0x40u) a.attackPoint = std::ceil(mRateModifiers[RATE_THIRD] * a.attackPoint);
    }
    // The think manager's factors, the difficulty's stage rates and the
    // custom parts of the equipped weapon join once those systems exist.
}

void uNpc::subVitality(f32 damage) {
    const f32 before = getVitality();
    if (mActiveStatus == 4) {
        f32 o = mOxygen - damage;
        mOxygen = o < 0.0f ? 0.0f : (o > mMaxOxygen ? mMaxOxygen : o);
    } else {
        if (mMaxLifePoint >= getVitality()) {
            f32 d = std::ceil(0.5f * damage);
            if (d > 0.0f && d < 100.0f) d = 100.0f;
            f32 l = mLifePoint - d;
            mLifePoint = l < mMinLifePoint ? mMinLifePoint : (l > mMaxLifePoint ? mMaxLifePoint : l);
        }
        uCharaBase::decreaseVitality(damage);
    }
    if (mVitalControl) mVitalControl->onDamage(getVitality() - before);
}

s32 uNpc::getDamageReaction(const cFightHitInfo* hit) const {
    if (!hit) return 0;
    const s32 kind = getHitKind(*hit);
    const u32 attacker = npcDamageUnitId(hit->mpAttacker);
    switch (mActiveStatus) {
        case 3: return kind == 23 ? 10 : 0;
        case 4:
            if (kind == 23) return 10;
            return (attacker & 0xFFFF0000u) == CATEGORY_OBJ_MODEL ? 18 : 0;
        case 5:
            if (kind == 0 || kind == 18 || kind == 19 || kind > 25) return 0;
            if (kind == 1 || kind == 5 || kind == 9 || kind == 24) return 11;
            return kind == 23 ? 10 : 12;
        case 6:
        case 7:
            if (kind == 0 || kind == 18 || kind == 19 || kind == 23 || kind > 25) return 0;
            return (kind == 1 || kind == 5 || kind == 9) ? 14 : 15;
        default: break;
    }
    switch (kind) {
        case 0: return 0;
        case 3: case 7: case 11: return 5;
        case 4: case 8: case 12: case 14: return attacker == kNpcDamageOstrevaneShip ? 16 : 2;
        case 13: return 6;
        case 16: return 7;
        case 17: return 8;
        case 18:
            if (attacker == kNpcDamageOstrevaneShip || attacker == kNpcDamageVorlaskanElevator) return 17;
            return mHealthStatus == 2 ? 0 : 9;
        case 22: return 4;
        case 23: return 10;
        case 25: return isAiControlled() ? 1 : 13;
        default: return 1;
    }
}

// ---- the frame's hits --------------------------------------------------------------------------------

void uPlayer::updateDamage() {
    if (flag & FLAG_DEAD) return;
    cHitInfoPool* pool = getHitInfoPool();
    if (!pool || pool->getCount() == 0) return;
    // The partner-AI think is told each hit's owner once it is in the program.
    const cFightHitInfo& hit = *pool->at(pool->getCount() - 1);
    const u32 hitFlags = getHitFlags(hit);
    const u32 attackFlags = getAttackFlags(hit);
    cCharaStateManager* lower = getStateManager();

    if (mActiveStatus == 3) {
        // The camera's hit blend (0x5001) plays through the aim camera's
        // requests; a reaction drops the pending action command.
        if (getDamageReaction(&hit) != 0) clearPendingActionCommand();
        return;
    }
    if (mActiveStatus == 4) {
        if ((attackFlags & 0x4u) && !(mControlFlag & 0x4u)) mOxygen = 0.0f;
        if (mOxygen <= 0.0f) {
            drown();
            return;
        }
        const s32 kind = getDamageReaction(&hit);
        if (kind == 0) return;
        clearPendingActionCommand();
        if (kind == 18 && lower) lower->changeState(71, 0, nullptr);
        return;
    }

    if (getVitality() <= 0.0f && ((attackFlags & 0x40u) || (hitFlags & 0x200000u))) setVitality(3.0f);
    bool instantKill = (attackFlags & 0x4u) != 0;
    if (mControlFlag & 0x4u) {
        instantKill = false;
        if (getVitality() <= 0.0f) setVitality(1.0f);
    }
    bool dead = getVitality() <= 0.0f || instantKill;
    bool dying = false;
    if (dead) {
        if (mHealthStatus != 2 && !instantKill && getHitKind(hit) != 23 && chara_net::isInSession()) {
            setVitality(3.0f);
            if (mVitalControl) mVitalControl->startDying();
            if (mSyncSender) mSyncSender->sendDying(0);
            dead = false;
            dying = true;
        } else {
            u32 id = npcDamageUnitId(hit.mpAttacker);
            if (!id) id = npcDamageUnitId(hit.mpSource);
            setDead(id ? id : ID_UNSET);
        }
    }

    s32 kind = getDamageReaction(&hit);
    if (kind != 10 && !(mPlayerFlag & PF_HIT_LEVEL)) {
        const bool big = getVitality() - getPrevVitality() <= -300.0f;
        // The camera's hit blend (0x5000 big, 0x5001) plays through the aim camera's requests.
        if (isNetOriginal() && !isAiControlled()) {
            if (sGameVibration* vibration = sGameVibration::getInstance()) vibration->request(big ? 9u : 10u);
        }
    }

    if (hitFlags & 0x8u) {
        ++mRepeatHitCount;
        mRepeatHitWindow = kNpcDamageRepeatWindow;
        if (dead || dying) mRepeatHitCount = kNpcDamageRepeatThreshold;
        if (mRepeatHitCount < kNpcDamageRepeatThreshold) {
            kind = 0;
        } else {
            mRepeatHitCount = 0;
            mRepeatHitWindow = 0.0f;
            if (const uCharaBase* owner = npcDamageChara(hit.mpSource)) {
                const KzVector3 d = owner->getCharaPosition() - getCharaPosition();
                if (d.lengthSq() <= kNpcDamageBrowRangeSq) kind = 2;
            }
        }
    }

    if (!dead && kind == 0) return;
    clearPendingActionCommand();
    if (kind == 10 || (mControlFlag & 0x1000u)) return;

    DamageStateParam param;
    const KzVector3 self = getCharaPosition();
    const KzMatrix& m = getWorldMatrix();
    const KzVector3 forward(m.m[2][0], m.m[2][1], m.m[2][2], 0.0f);
    cUnit* enemyUnit = npcDamageIsEnemy(hit.mpAttacker) ? hit.mpAttacker
                       : (npcDamageIsEnemy(hit.mpSource) ? hit.mpSource : nullptr);
    if (const uCharaBase* enemy = npcDamageChara(enemyUnit)) {
        const KzVector3 at = enemy->getCharaPosition();
        if (kind == 4) {
            param.mTargetPos = at;
        } else if (kind == 16 || kind == 17) {
            param.mIsFaceTarget = true;
            param.mTargetPos = KzVector3(hit.mPos.x, hit.mPos.y, hit.mPos.z, 0.0f);
            // The ostrevane ship's four fixed points need its point index, which comes with its class.
            if (kind == 16) {
                const KzVector3 to = param.mTargetPos - self;
                const f32 turn = std::atan2(to.x, to.z) - std::atan2(forward.x, forward.z);
                setAngle(KzVector3(getAngle().x, getAngle().y + std::remainder(turn, 6.2831855f), getAngle().z, 0.0f));
            }
        } else if ((at - self).dot(forward) > 0.0f || kind == 13) {
            const KzVector3 target(at.x, self.y, at.z, 0.0f);
            if (target.x != self.x || target.z != self.z) {
                param.mTargetPos = target;
                param.mIsFaceTarget = true;
            }
        }
    }

    requestAimCamera(0x2000);
    // The item pack's drawn weapon, the upper motion request and the laser
    // sight follow with their systems.
    mPlayerFlag &= ~0x200000u;

    KzVector3 push = hit.mDir;
    const u32 attackerId = npcDamageUnitId(hit.mpAttacker);
    if ((hitFlags & 0x100u) && hit.mpAttacker) {
        if (const uCharaBase* by = npcDamageChara(hit.mpAttacker)) push = self - by->getCharaPosition();
    }
    if (npcDamageIsLaserTrap(attackerId)) {
        push = getHitNormal(hit);
        param.mIsLaserTrap = true;
    }
    const bool frontal = push.dot(forward) <= 0.0f;
    if (npcDamageIsSteam(attackerId)) {
        param.mIsFaceTarget = true;
        param.mTargetPos = self + getHitNormal(hit) * (10.0f * (frontal ? -1.0f : 1.0f));
    }

    f32 jointHeight = self.y;
    if (const Joint* j = getJointByNo(1)) jointHeight = j->mWmat.m[3][1];
    const bool high = hit.mPos.y >= jointHeight;
    const s32 state = npcDamageLowerState(kind, dead, frontal, high, getTargetIndex());
    if (state >= 0 && lower) lower->changeState(state, 0, &param);
}

void uPlayer::setDead(u32 attackerId) {
    (void)attackerId;
    if (flag & FLAG_DEAD) return;
    if (mSyncSender) mSyncSender->sendDead();
    flag |= FLAG_DEAD;
    setVitality(0.0f);
    mOxygen = 0.0f;
    if (auto* sw = static_cast<cSwitchMotion*>(mOwned[OWN_SWITCH_MOTION])) sw->setActive(crc32Text("Eye", 0xFFFFFFFFu), false);
    setMotion(2, 0xFFFF, 5.0f, 0.0f, 1.0f, 0);
}

bool uPlayer::requestApparentDead() {
    if ((flag & (FLAG_DEAD | 0x10000u)) || !mSyncSender) return true;
    mSyncSender->sendApparentDead();
    return true;
}

bool uPlayer::drown() {
    if ((mControlFlag & 0x4u) || (flag & FLAG_DEAD) || (mPlayerFlag & PF_HIT_LEVEL)) return true;
    setDead(ID_UNSET);
    if (cCharaStateManager* lower = getStateManager()) lower->changeState(56, 0, nullptr);
    return true;
}

namespace {
// The rescue and recovery feedback of a character: sound, and the pad for one of this machine.
void playerDamageFeedback(uPlayer& p) {
    if (sSoundManager* sound = sSoundManager::peekInstance()) sound->playSe(13, reinterpret_cast<intptr_t>(&p));
    if (p.isNetOriginal()) {
        if (sGameVibration* vibration = sGameVibration::getInstance()) vibration->request(22);
    }
}
}  // namespace

void uPlayer::recoverFull() {
    if ((flag & FLAG_DEAD) || getVitality() >= getMaxVitality()) return;
    if (mVitalControl) mVitalControl->heal(getMaxVitality(), false);
    mLifePoint = mMaxLifePoint;
    // The character effect's preset 74 and the HUD's vital display come with their systems.
    if (isNetOriginal()) {
        playerDamageFeedback(*this);
        if (mSyncSender) mSyncSender->sendDying(6);
    }
}

void uPlayer::onRescued() {
    if (!mSyncSender) return;
    const sPlayer* players = sPlayer::peekInstance();
    if (!players) return;
    uPlayer* rescuer = isNetOriginal() ? players->getPartnerPlayer() : players->getLocalPlayer();
    if (!rescuer) return;
    // A rescuer with a recovery salve uses it (kind 3); the item pack holds
    // the salves, and without one the rescue is the plain kind.
    mSyncSender->sendDying(2);
    playerDamageFeedback(*this);
}

void uPlayer::receiveDyingSync(s32 kind) {
    switch (kind) {
        case 0:
            if (mVitalControl) mVitalControl->startDying();
            break;
        case 2:
            if (flag & FLAG_DEAD) break;
            if (mVitalControl) mVitalControl->rescue();
            playerDamageFeedback(*this);
            if (mSyncSender) mSyncSender->sendDying(4);
            break;
        case 3:
            if (flag & FLAG_DEAD) break;
            if (mVitalControl) mVitalControl->heal(getMaxVitality(), false);
            mLifePoint = mMaxLifePoint;
            playerDamageFeedback(*this);
            // The partner's item pack gives up the salve it used.
            if (mSyncSender) mSyncSender->sendDying(5);
            break;
        case 4:
            if (mVitalControl) mVitalControl->rescue();
            break;
        case 5:
            if (mVitalControl) mVitalControl->heal(getMaxVitality(), false);
            mLifePoint = mMaxLifePoint;
            break;
        case 6:
            recoverFull();
            break;
        default:
            break;
    }
}

void uPlayer::sendVitalAfterHit() {
    if (!mSyncSender || (flag & FLAG_DEAD)) return;
    if (isNetOriginal()) mSyncSender->sendVital();
    mVitalSyncTimer.set(kNpcDamageVitalSyncSeconds, true);
}

f32 uPlayer::recoverVitality() {
    if (mVitalControl) mVitalControl->heal(getMaxVitality(), false);
    mLifePoint = mMaxLifePoint;
    if (!isCoopPlay() && mReviveTimer.isActive()) {
        // The event manager's scene flag 256 and the telops follow with their systems.
        mReviveTimer.setActive(false);
    }
    if (isCoopPlay() && mRateModifiers[RATE_REVIVE_INVINCIBLE] != 0.0f) {
        const f32 revive = mRateModifiers[RATE_REVIVE_INVINCIBLE];
        if (!(mInvincibleTimer.isActive() && mInvincibleTimer.getRemaining() > revive)) mInvincibleTimer.set(revive, true);
    }
    if (isNetOriginal()) {
        if (mSyncSender) mSyncSender->sendSalve(false);
        playerDamageFeedback(*this);
        mRecoverTimer.set(kNpcDamageRecoverSeconds, true);
    }
    return getMaxVitality();
}

void uPlayer::receiveSalveSync(bool medicKit) {
    recoverVitality();
    if (!medicKit) return;
    const sPlayer* players = sPlayer::peekInstance();
    uPlayer* local = players ? players->getLocalPlayer() : nullptr;
    if (local && local != this) local->recoverFull();
}

void uPlayer::setAiPartnerControlFlags() {
    if (getThinkMode() != THINK_AI) return;
    const sPlayer* players = sPlayer::peekInstance();
    if (!players || players->getPartnerPlayer() != this) return;
    mControlFlag |= 0x10u;
    if (!isCoopPlay()) mControlFlag |= 0x2Cu;
}

void uPlayer::onDeadSync() {
    flag |= FLAG_DEAD;
    setVitality(0.0f);
    mOxygen = 0.0f;
}

void uPlayer::onApparentDeadSync() { flag |= 0x10000u; }

void uPlayer::applyVitalSync(f32 vitality, f32 lifePoint, f32 oxygen) {
    // A number that is not finite never reaches the gauges.
    if (!std::isfinite(vitality) || !std::isfinite(lifePoint) || !std::isfinite(oxygen)) return;
    // The peer's player has the same maximum: a vitality outside the range
    // is not one the peer can hold.
    const f32 v = std::trunc(vitality);
    setVitality(v < 0.0f ? 0.0f : (v > getMaxVitality() ? getMaxVitality() : v));
    mLifePoint = lifePoint;
    mOxygen = oxygen;
    // The arrangement's character entry takes the vitality once it is in the program.
}

// ---- the shared key --------------------------------------------------------------------------------

// The key count lives in the item pack; without one there is no key.
s32 uPlayer::getCoopKeyCount() const { return 0; }

bool uPlayer::useCoopKey() { return false; }

void uPlayer::requestCoopKey(KzObject* target, CoopKeyCall call) {
    KZ_ASSERT_AT("prog/game/chara/player/uPlayer", 0, call != nullptr, "func != nullptr");
    if (!chara_net::isInSession() || chara_net::isHost()) {
        if (getCoopKeyCount() == 0 || !useCoopKey()) {
            if (target) (target->*call)(0);
            return;
        }
        if (mSyncSender) mSyncSender->sendCoopKey(cPlayerCoopKeySyncData::KEY_USED);
        if (target) (target->*call)(1);
        return;
    }
    if (mSyncSender) mSyncSender->sendCoopKey(cPlayerCoopKeySyncData::KEY_REQUEST);
    mDeferredCallOwner = target;
    mDeferredCall = call;
}

void uPlayer::onCoopKeyReply(bool granted) {
    if (mDeferredCall) {
        if (granted) useCoopKey();
        if (mDeferredCallOwner) (mDeferredCallOwner->*mDeferredCall)(granted ? 1 : 0);
    }
    mDeferredCallOwner = nullptr;
    mDeferredCall = nullptr;
}

void uPlayer::sendEquipSync(u32 slot) {
    if (mSyncSender && isNetOriginal()) mSyncSender->sendEquip(slot);
}

void uPlayer::sendThrowGrenadeSync(u32 classId, const KzVector3& position, const KzVector3& direction) {
    if (mSyncSender && isNetOriginal()) mSyncSender->sendThrowGrenade(classId, position, direction);
}

void uPlayer::setSyncSender(cPlayerSyncProcedure* sender) {
    if (sender == mSyncSender) return;
    delete mSyncSender;
    mSyncSender = sender;
}
