#include "prog/game/chara/player/DamageStates.h"

#include <cmath>

#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "prog/game/chara/cCharaStateManager.h"
#include "prog/game/chara/player/PlayerControlHelpers.h"
#include "prog/game/chara/player/uPlayer.h"

KZ_DTI_DEFINE_NAMED(DamageStateBase, "DamageStateBase", LowerStateBase, 0, KzDTI::FLAG_ABSTRACT, false);
KZ_DTI_DEFINE_NAMED(DamageSimpleStateBase, "DamageSimpleStateBase", DamageStateBase, 0, KzDTI::FLAG_ABSTRACT, false);
KZ_DTI_DEFINE_NAMED(DamageFootInjuryStateBase, "DamageFootInjuryStateBase", DamageSimpleStateBase, 0,
                    KzDTI::FLAG_ABSTRACT, false);
KZ_DTI_DEFINE_NAMED(DamageBrowStateBase, "DamageBrowStateBase", DamageStateBase, 0, KzDTI::FLAG_ABSTRACT, false);

#define DMG_SIMPLE(TAG)                                                                                    \
    template <>                                                                                            \
    KZ_DTI_DEFINE_NAMED(DamageSimpleState<DamageTag::TAG>, "DamageSimpleState< DamageTag::" #TAG " >", \
                        DamageSimpleStateBase, 0, 0, true)
DMG_SIMPLE(UpperFront);
DMG_SIMPLE(UpperFront2);
DMG_SIMPLE(UpperBack);
DMG_SIMPLE(MiddleFront);
DMG_SIMPLE(MiddleBack);
DMG_SIMPLE(BurnGuard);
DMG_SIMPLE(Burn);
DMG_SIMPLE(LayOn);
DMG_SIMPLE(Back);
DMG_SIMPLE(Stungun);
DMG_SIMPLE(Flash);
DMG_SIMPLE(FootInjuryS);
DMG_SIMPLE(FootInjuryL);
DMG_SIMPLE(BackStep);
DMG_SIMPLE(HelpedFrontS);
DMG_SIMPLE(HelpedFrontL);
DMG_SIMPLE(HelpedBackS);
DMG_SIMPLE(HelpedBackL);
DMG_SIMPLE(OstrevaneShockWaveGuard);
#undef DMG_SIMPLE

template <>
KZ_DTI_DEFINE_NAMED(DamageFootInjuryState<DamageTag::FootInjuryTriggerFront>,
                    "DamageFootInjuryState< DamageTag::FootInjuryTriggerFront >", DamageFootInjuryStateBase, 0, 0,
                    true);
template <>
KZ_DTI_DEFINE_NAMED(DamageFootInjuryState<DamageTag::FootInjuryTriggerBack>,
                    "DamageFootInjuryState< DamageTag::FootInjuryTriggerBack >", DamageFootInjuryStateBase, 0, 0,
                    true);

#define DMG_BROW(TAG)                                                                                  \
    template <>                                                                                        \
    KZ_DTI_DEFINE_NAMED(DamageBrowState<DamageTag::TAG>, "DamageBrowState< DamageTag::" #TAG " >", \
                        DamageBrowStateBase, 0, 0, true)
DMG_BROW(BrowFront);
DMG_BROW(BrowBack);
DMG_BROW(SpinLeft);
DMG_BROW(SpinRight);
DMG_BROW(OstrevaneBlowAwayFront);
DMG_BROW(OstrevaneBlowAwayBack);
#undef DMG_BROW

f32 DamageSimpleStateBase::sInvincibleTime = 0.1f;
f32 DamageBrowStateBase::sInvincibleTime = 0.2f;

namespace {
// Lower-body indices a reaction leads to.
constexpr s32 kDamageIndexDeadNormal = 50;
constexpr s32 kDamageIndexDeadDown = 54;
constexpr s32 kDamageIndexGetUpBackward = 59;
constexpr s32 kDamageIndexGetUpForward = 60;
// Attribute of a reaction motion: it plays once.
constexpr u32 kDamageMotionOnce = 4;

// A target that may be turned toward: all three coordinates finite.
bool dmgUsableTarget(const KzVector3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

bool dmgLayerEnded(uNpc* player, u32 layer) {
    const uModel::Motion* m = player->getMotion(layer);
    return m && m->isEnd();
}
}  // namespace

// ---- common start and end ---------------------------------------------------------------------------

void DamageStateBase::startCommon(uNpc* player, const PointerArgs* args) {
    player->addInvincible(this);
    player->setLowerStatus(8);
    player->setUpperStatus(3, true);
    player->suspendNeckControl(0.05f);
    player->requestAimCamera(0x1000);
    player->mPlayerFlag |= PF_IN_DAMAGE;
    const DamageStateParam* param =
        args && args->isKindOf(DamageStateParam::DTI) ? static_cast<const DamageStateParam*>(args) : nullptr;
    if (!param) return;
    // A record whose target is not a finite point starts no turn.
    if (param->mIsFaceTarget && dmgUsableTarget(param->mTargetPos)) player->startTurnYToPoint(param->mTargetPos, 0.2f);
    if (param->mIsLaserTrap) {
        player->raiseStageAdjust(LASER_TRAP_RAISE, 3);
        player->mPlayerFlag |= PF_STAGE_RAISED;
    }
}

void DamageStateBase::endCommon(uNpc* player) {
    player->releaseInvincible(this);
    player->setUpperStatus(0, false);
    player->setLowerStatus(0);
    player->resumeNeckControl(0.2f);
    player->finishTurn();
    player->mPlayerFlag &= ~PF_IN_DAMAGE;
    if (player->mPlayerFlag & PF_STAGE_RAISED) {
        player->setAdjustByStatus(player->mActiveStatus);
        player->mPlayerFlag &= ~PF_STAGE_RAISED;
    }
}

// ---- simple family ------------------------------------------------------------------------------------

void DamageSimpleStateBase::createProperty(KzPropertyList* list) {
    LowerStateBase::createProperty(list);
    list->add(KzProperty::field("DamagedInvincible_SimpleDamage", 0, nullptr, &sInvincibleTime));
}

void DamageSimpleStateBase::start(uCharaBase* owner, s32, PointerArgs* args) {
    uNpc* player = asPlayer(owner);
    if (!player) return;
    startCommon(player, args);
    player->setMotion(0, getDamageMotion(), 0.0f, 0.0f, 1.0f, kDamageMotionOnce);
}

void DamageSimpleStateBase::thinkNet(uCharaBase* owner) {
    uNpc* player = asPlayer(owner);
    if (player && dmgLayerEnded(player, 0)) player->playIdleMotion();
}

void DamageSimpleStateBase::thinkCommon(uCharaBase* owner) {
    uNpc* player = asPlayer(owner);
    if (!player) return;
    // A player marked dying falls at the end of the reaction, whatever its vitality.
    if (dmgLayerEnded(player, 0) && (player->flag & FLAG_DYING)) {
        player->getStateManager()->changeState(kDamageIndexDeadNormal, 0, nullptr);
        return;
    }
    LowerStateBase::thinkCommon(owner);
}

void DamageSimpleStateBase::move(uCharaBase* owner) {
    uNpc* player = asPlayer(owner);
    if (!player) return;
    player->updateTurn();
    if (dmgLayerEnded(player, 0)) setStateEnd();
}

void DamageSimpleStateBase::end(uCharaBase* owner) {
    uNpc* player = asPlayer(owner);
    if (!player) return;
    endCommon(player);
    player->setInvincibleTime(sInvincibleTime, true);
}

// ---- foot-injury family -----------------------------------------------------------------------------

void DamageFootInjuryStateBase::start(uCharaBase* owner, s32, PointerArgs* args) {
    uNpc* player = asPlayer(owner);
    if (!player) return;
    startCommon(player, args);
    player->setMotion(0, getDamageMotion(), 0.0f, 0.0f, 1.0f, kDamageMotionOnce);
    player->setActiveStatus(5);
    player->requestAimCamera(0x1000);
    // Only this machine's own living player mashes its way out; the command's
    // timers stand still while the reaction plays.
    if (player->isOwnLivePlayer()) {
        if (cACFootInjury* command = player->getFootInjury()) {
            command->start();
            command->freezeTimers(true);
        }
    }
}

void DamageFootInjuryStateBase::thinkPad(uCharaBase* owner) {
    LowerStateBase::thinkPad(owner);
    uNpc* player = asPlayer(owner);
    if (!player || hasBranch()) return;
    // A press within the last half second shows the struggle of the injured idle.
    const cACFootInjury* command = player->getFootInjury();
    if (command && command->isActive() && !command->isPressTimerFinished()) setBranchRequest(INDEX_MOVE, 0);
}


void DamageFootInjuryStateBase::end(uCharaBase* owner) {
    uNpc* player = asPlayer(owner);
    if (!player) return;
    endCommon(player);
    player->setInvincibleTime(sInvincibleTime, true);
    cACFootInjury* command = player->getFootInjury();
    if (command && command->isActive()) command->freezeTimers(false);
}

// ---- blow-away family -------------------------------------------------------------------------------

void DamageBrowStateBase::createProperty(KzPropertyList* list) {
    LowerStateBase::createProperty(list);
    list->add(KzProperty::field("DamagedInvincible_BlowDamage", 0, nullptr, &sInvincibleTime));
}

void DamageBrowStateBase::start(uCharaBase* owner, s32, PointerArgs* args) {
    uNpc* player = asPlayer(owner);
    if (!player) return;
    startCommon(player, args);
    player->setStageAdjustMode(1);
    player->flag |= FLAG_IN_FLIGHT;
    player->setPushPriority(5);
    if (player->isNetCopy()) player->mPlayerFlag |= PF_BLOWN_COPY;
    player->setMotion(0, getDamageMotion(), 10.0f, 0.0f, 1.0f, kDamageMotionOnce);
    // Without a landing motion the flight motion itself ends lying.
    if (getLandMotion() == 0xFFFF) setProcess(1);
}

void DamageBrowStateBase::thinkCommon(uCharaBase* owner) { LowerStateBase::thinkCommon(owner); }

void DamageBrowStateBase::move(uCharaBase* owner) {
    uNpc* player = asPlayer(owner);
    if (!player) return;
    player->updateTurn();
    const uModel::Motion* layer0 = player->getMotion(0);
    if (getProcess() == 0) {
        // Touch-down: the stage adjuster reports ground or wall contact once
        // the flight has run a few frames.
        if (layer0 && layer0->mFrame >= LAND_FRAME && (player->getStageContact() & 0x3) != 0) {
            player->setMotion(0, getLandMotion(), 10.0f, 0.0f, 1.0f, kDamageMotionOnce);
            setProcess(1);
            player->flag = (player->flag & ~FLAG_IN_FLIGHT) | FLAG_DOWN;
        }
        return;
    }
    if (!dmgLayerEnded(player, 0)) return;
    s32 next = isGetUpBackward() ? kDamageIndexGetUpBackward : kDamageIndexGetUpForward;
    if (player->getVitality() <= 0.0f || (player->flag & FLAG_DYING)) next = kDamageIndexDeadDown;
    setBranchRequest(next, 0);
}

void DamageBrowStateBase::end(uCharaBase* owner) {
    uNpc* player = asPlayer(owner);
    if (!player) return;
    player->flag &= ~(FLAG_DOWN | FLAG_IN_FLIGHT);
    player->setStageAdjustMode(1);
    player->setPushPriority(3);
    if (player->isNetCopy()) player->mPlayerFlag &= ~PF_BLOWN_COPY;
    endCommon(player);
}
