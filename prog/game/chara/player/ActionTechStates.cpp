#include "prog/game/chara/player/ActionTechStates.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzStream.h"
#include "engine/model/rMotionList.h"
#include "prog/game/campaign/sCampaignManager.h"
#include "prog/game/chara/cCharaStateManager.h"
#include "prog/game/chara/player/PlayerControlHelpers.h"
#include "prog/game/chara/player/uPlayer.h"
#include "prog/game/chara/sCharaBase.h"

KZ_DTI_DEFINE_NAMED(ActionCommandParam, "ActionCommandParam", cCharaStateBase::PointerArgs, 0, 0, true);
KZ_DTI_DEFINE_NAMED(EludeStateBase, "EludeStateBase", LowerStateBase, 0, KzDTI::FLAG_ABSTRACT, false);
KZ_DTI_DEFINE_NAMED(EludeLeftState, "EludeLeftState", EludeStateBase, 0, 0, true);
KZ_DTI_DEFINE_NAMED(EludeRightState, "EludeRightState", EludeStateBase, 0, 0, true);
KZ_DTI_DEFINE_NAMED(EludeTurnState, "EludeTurnState", EludeStateBase, 0, 0, true);
KZ_DTI_DEFINE_NAMED(PickUpStateBase, "PickUpStateBase", LowerStateBase, 0, KzDTI::FLAG_ABSTRACT, false);
KZ_DTI_DEFINE_NAMED(PickUpState, "PickUpState", PickUpStateBase, 0, 0, true);
KZ_DTI_DEFINE_NAMED(PickUpStateWaterSurface, "PickUpStateWaterSurface", PickUpStateBase, 0, 0, true);
KZ_DTI_DEFINE_NAMED(PickUpStateUnderWater, "PickUpStateUnderWater", PickUpStateBase, 0, 0, true);
KZ_DTI_DEFINE_NAMED(ChargeActionTechStateBase, "ChargeActionTechStateBase", LowerStateBase, 0, KzDTI::FLAG_ABSTRACT,
                    false);
KZ_DTI_DEFINE_NAMED(ChargeActionTechState, "ChargeActionTechState", ChargeActionTechStateBase, 0, 0, true);
KZ_DTI_DEFINE_NAMED(OstelChargeActionTechState, "OstelChargeActionTechState", ChargeActionTechStateBase, 0, 0, true);
KZ_DTI_DEFINE_NAMED(BlowActionTechState, "BlowActionTechState", LowerStateBase, 0, 0, true);
KZ_DTI_DEFINE_NAMED(BlowActionTechState::Args, "BlowActionTechState::Args", cCharaStateBase::PointerArgs, 0, 0, true);

f32 EludeStateBase::sInvincibleTimeAfterElude = 0.5f;

namespace {
constexpr f32 kTechBlend = 0.2f;
constexpr f32 kTechFrameSeconds = 0.033333335f;
constexpr u32 kTechNoSerial = 0xFFFFFFFFu;

void techPut32(u8* out, u32 v) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<u8>(v >> (8 * i));
}
u32 techGet32(const u8* in) {
    return static_cast<u32>(in[0]) | (static_cast<u32>(in[1]) << 8) | (static_cast<u32>(in[2]) << 16) |
           (static_cast<u32>(in[3]) << 24);
}
u32 techBits(f32 f) {
    u32 v;
    std::memcpy(&v, &f, 4);
    return v;
}
f32 techFloat(u32 v) {
    f32 f;
    std::memcpy(&f, &v, 4);
    return f;
}

bool techLayerEnded(uNpc* p, u32 layer) {
    const uModel::Motion* m = p->getMotion(layer);
    return !m || !m->hasMotion() || m->isEnd();
}

bool techIsOstel(const uNpc* p) { return (p->getCharaID() & 0xF00FF0F0u) == 0x80011050u; }

// A character by serial id that is still in the game (life state 1 or 2).
uCharaBase* techLiveChara(u32 serial) {
    if (serial == kTechNoSerial) return nullptr;
    sCharaBase* charas = sCharaBase::peekInstance();
    uCharaBase* c = charas ? charas->getCharaFromSerialID(serial) : nullptr;
    if (!c) return nullptr;
    const u32 state = c->getState();
    return state == cUnit::STATE_NEW || state == cUnit::STATE_ACTIVE ? c : nullptr;
}

bool techOwnedHere(const uNpc* p) { return p->mSerialID == sPlayer::getSelfSerialId(); }

const ActionCommandParam* techParam(cCharaStateBase::PointerArgs* args) {
    return args && args->getDTI()->isKindOf(&ActionCommandParam::DTI) ? static_cast<const ActionCommandParam*>(args)
                                                                      : nullptr;
}

f32 techAngleTo(const KzVector3& from, const KzVector3& to) { return std::atan2(to.x - from.x, to.z - from.z); }
}  // namespace

// ---- ActionCommandParam -----------------------------------------------------------------------

void ActionCommandParam::createProperty(KzPropertyList* list) {
    PointerArgs::createProperty(list);
    list->add(KzProperty::field("mTargetSerialID", 0, this, &mTargetSerialID));
}

void ActionCommandParam::write(KzStream* stream) const {
    u8 b[STREAM_SIZE];
    techPut32(b, mTargetSerialID);
    techPut32(b + 4, techBits(mTargetPosition.x));
    techPut32(b + 8, techBits(mTargetPosition.y));
    techPut32(b + 12, techBits(mTargetPosition.z));
    stream->write(b, STREAM_SIZE);
}

bool ActionCommandParam::readChecked(KzStream* stream) {
    u8 b[STREAM_SIZE];
    if (!stream || stream->read(b, STREAM_SIZE) != STREAM_SIZE) return false;
    const f32 x = techFloat(techGet32(b + 4)), y = techFloat(techGet32(b + 8)), z = techFloat(techGet32(b + 12));
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return false;
    mTargetSerialID = techGet32(b);
    mTargetPosition = KzVector3(x, y, z, 0.0f);
    return true;
}

// ---- dodges -----------------------------------------------------------------------------------

void EludeStateBase::createProperty(KzPropertyList* list) {
    LowerStateBase::createProperty(list);
    list->add(KzProperty::field("InvincibleTimeAfterElude", 0, this, &sInvincibleTimeAfterElude));
}

void EludeStateBase::start(uCharaBase* owner, s32, PointerArgs*) {
    uNpc* p = asPlayer(owner);
    if (!p) return;
    p->setLowerStatus(8);
    p->setUpperStatus(3, true);
    p->suspendNeckControl(0.05f);
    p->fadeWaistControl(kTechBlend);
    p->requestAimCamera(0x1000);
    p->setEludeWindow(false);
    p->addInvincible(this);
    p->setPushPriority(2);
    if (techOwnedHere(p) && !p->isAiControlled()) {
        if (sCampaignManager* campaign = sCampaignManager::peekInstance()) campaign->addAvoidCount();
    }
    p->setMotion(0, getMotion(), 10.0f, 0.0f, 1.0f, 4);
}

void EludeStateBase::thinkNet(uCharaBase* owner) {
    uNpc* p = asPlayer(owner);
    if (p && techLayerEnded(p, 0)) p->playIdleMotion();
}

void EludeStateBase::move(uCharaBase* owner) {
    uNpc* p = asPlayer(owner);
    if (p && techLayerEnded(p, 0)) setStateEnd();
}

void EludeStateBase::end(uCharaBase* owner) {
    uNpc* p = asPlayer(owner);
    if (!p) return;
    p->setUpperStatus(0, false);
    p->setLowerStatus(0);
    p->resumeNeckControl(kTechBlend);
    p->releaseInvincible(this);
    p->setInvincibleTime(sInvincibleTimeAfterElude, true);
    p->startEludeCooldown();
}

// ---- pick-ups ---------------------------------------------------------------------------------

void PickUpStateBase::setupTarget(uNpc* p, PointerArgs* args) {
    const ActionCommandParam* param = techParam(args);
    mTargetSerialID = param ? static_cast<s32>(param->mTargetSerialID) : -1;
    mTaken = 0;
    mCanPickUp = 1;
    mPromptOpen = 0;
    mHeld = 0;
    mTarget = nullptr;
    uCharaBase* c = techLiveChara(static_cast<u32>(mTargetSerialID));
    if (c && (c->isItem() || c->isWeapon())) mTarget = c;
    // This machine's player takes only what its item pack can hold; a player
    // without an item pack holds nothing.
    if (techOwnedHere(p) && !p->getOwned(uNpc::OWN_ITEM_PACK)) mCanPickUp = 0;
}

void PickUpStateBase::holdBody(uNpc* p) {
    p->addInvincible(this);
    mHeld = 1;
    p->setLowerStatus(8);
    p->setUpperStatus(3, false);
    p->suspendNeckControl(kTechBlend);
    p->fadeWaistControl(kTechBlend);
}

void PickUpStateBase::take(uNpc* p) {
    // The item's own pick-up by the player decides what it gives once items
    // are in the program.
    (void)p;
    mTaken = 1;
}

void PickUpStateBase::checkTargetGone() {
    if (mTarget && !techLiveChara(static_cast<u32>(mTargetSerialID))) {
        mTarget = nullptr;
        mTaken = 1;
    }
}

void PickUpStateBase::end(uCharaBase* owner) {
    uNpc* p = asPlayer(owner);
    if (!p) return;
    if (!mTaken && !mPromptOpen) take(p);
    p->clearTerrainCommand();
    if (!mCanPickUp) return;
    if (mHeld) {
        p->releaseInvincible(this);
        mHeld = 0;
    }
    p->setUpperStatus(0, false);
    p->setLowerStatus(0);
    p->resumeNeckControl(kTechBlend);
}

void PickUpState::start(uCharaBase* owner, s32 argument, PointerArgs* args) {
    uNpc* p = asPlayer(owner);
    if (!p) return;
    setupTarget(p, args);
    if (!mCanPickUp) {
        setStateEnd();
        return;
    }
    holdBody(p);
    // The swap prompt of a full weapon pack needs the item pack's slots.
    p->setMotion(0, argument >= 70 ? 71 : 75, 10.0f, 0.0f, 1.0f, 4);
    mCountdown.set(0.5f, true);
}

void PickUpState::thinkNet(uCharaBase* owner) {
    uNpc* p = asPlayer(owner);
    if (p && techLayerEnded(p, 0)) p->playIdleMotion();
}

void PickUpState::move(uCharaBase* owner) {
    uNpc* p = asPlayer(owner);
    if (!p || !mCanPickUp) return;
    checkTargetGone();
    mCountdown.updateSecondsFor(p);
    if (mCountdown.isFinished() && !mTaken) take(p);
    if (techLayerEnded(p, 0)) setStateEnd();
}

void PickUpStateWaterSurface::start(uCharaBase* owner, s32, PointerArgs* args) {
    uNpc* p = asPlayer(owner);
    if (!p) return;
    setupTarget(p, args);
    if (mCanPickUp) holdBody(p);
    // Without a prompt the end step takes the item at once.
    setStateEnd();
}

void PickUpStateWaterSurface::move(uCharaBase* owner) { setStateEnd(); }

void PickUpStateUnderWater::start(uCharaBase* owner, s32, PointerArgs* args) {
    uNpc* p = asPlayer(owner);
    if (!p) return;
    setupTarget(p, args);
    if (mCanPickUp) holdBody(p);
    if (cCharaStateManager* lower = p->getStateManager()) lower->changeState(65, 2, nullptr);
}

void PickUpStateUnderWater::move(uCharaBase* owner) {
    uNpc* p = asPlayer(owner);
    if (p && p->getStateManager()) p->getStateManager()->changeState(65, 2, nullptr);
}

// ---- action techniques ------------------------------------------------------------------------

void ChargeActionTechStateBase::findChargeWindow(const uNpc* p, u32 motion, f32* start, f32* end) {
    *start = *end = 0.0f;
    const rMotionList::MotionInfo* info = p->uModel::getMotionInfo(motion);
    const rMotionList* list = p->getMotionList((motion >> 8) & 0xF);
    if (!info || !list) return;
    const rMotionList::SequenceTrack* track = list->getSequenceTrack(info, 0);
    const rMotionList::SequenceSegment* segments = track ? list->getSegments(track) : nullptr;
    if (!segments) return;
    s64 before = 0;
    for (s32 i = 0; i < track->segmentNum(); ++i) {
        if (segments[i].bits() & 0x200000u) {
            *start = static_cast<f32>(before);
            *end = static_cast<f32>(before + segments[i].length());
            return;
        }
        before += segments[i].length();
    }
}

void ChargeActionTechStateBase::start(uCharaBase* owner, s32, PointerArgs*) {
    uNpc* p = asPlayer(owner);
    if (!p) return;
    p->setPlayerFlag4000000(true);
}

void ChargeActionTechStateBase::end(uCharaBase* owner) {
    if (uNpc* p = asPlayer(owner)) p->setPlayerFlag4000000(false);
}

void ChargeActionTechState::start(uCharaBase* owner, s32 argument, PointerArgs* args) {
    uNpc* p = asPlayer(owner);
    if (!p) return;
    p->setLowerStatus(8);
    p->setUpperStatus(3, false);
    ChargeActionTechStateBase::start(owner, argument, args);
    const ActionCommandParam* param = techParam(args);
    mTargetSerialID = param ? static_cast<s32>(param->mTargetSerialID) : -1;
    uCharaBase* target = techLiveChara(static_cast<u32>(mTargetSerialID));
    if (!(target && target->getCharaID() == 0x8006120cu)) p->mChargeTarget = mTargetSerialID;
    p->setMotion(0, 258, 10.0f, 0.0f, 1.0f, 4);
    p->suspendNeckControl(kTechBlend);
    p->fadeWaistControl(kTechBlend);
    if (target) {
        const KzVector3 at(target->mPos.x, target->mPos.y, target->mPos.z, 0.0f);
        p->startTurnToOffset(at, techAngleTo(p->mPos, at), 0.1f, p->getTechMoveOffset(), false);
    }
    findChargeWindow(p, 258, &mWindowStart, &mWindowEnd);
    if (cACChargeActionTech* charge = p->getChargeActionTech())
        charge->setTiming(p->getChargeTime() + mWindowStart / 30.0f);
    if (p->getThinkMode() == uCharaBase::THINK_AI) mAiTimer.set(1.0f, true);
    mArgument = 0;
}

void ChargeActionTechState::thinkPad(uCharaBase* owner) {
    LowerStateBase::thinkPad(owner);
    uNpc* p = asPlayer(owner);
    const cACChargeActionTech* charge = p ? p->getChargeActionTech() : nullptr;
    if (charge && (charge->mFlag & (cACChargeActionTech::FLAG_DONE | cACChargeActionTech::FLAG_FAILED)))
        setStateEnd();
}

void ChargeActionTechState::thinkAi(uCharaBase* owner) {
    LowerStateBase::thinkAi(owner);
    uNpc* p = asPlayer(owner);
    if (!p) return;
    mAiTimer.updateSecondsFor(p);
    if (mAiTimer.isFinished()) setStateEnd();
}

void ChargeActionTechState::move(uCharaBase* owner) {
    uNpc* p = asPlayer(owner);
    if (!p) return;
    p->updateTurn();
    uModel::Motion* m = p->getMotion(0);
    if (!m) return;
    if (getProcess() == 0) {
        if (m->mFrame >= mWindowStart) {
            mChargeTimer.set(p->getChargeTime(), true);
            m->mSpeed = 0.0f;
            setProcess(1);
        }
        return;
    }
    mChargeTimer.tiny_timer::update(p->mDeltaTime / 30.0f);
    const f32 total = p->getChargeTime();
    f32 t = total > 0.0f ? 1.0f - mChargeTimer.getRemaining() / total : 1.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    const f32 frame = mWindowStart + (mWindowEnd - mWindowStart) * p->evalTechSpeed(t);
    if (std::isfinite(frame)) m->mFrame = m->mPrevFrame = frame;
}

void ChargeActionTechState::thinkCommon(uCharaBase* owner) {
    uNpc* p = asPlayer(owner);
    cCharaStateManager* lower = p ? p->getStateManager() : nullptr;
    if (!lower || !isStateEnd()) return;
    BlowActionTechState::Args args;
    const cACChargeActionTech* charge = p->getChargeActionTech();
    args.isCharged = charge && (charge->mFlag & cACChargeActionTech::FLAG_DONE);
    const uModel::Motion* m = p->getMotion(0);
    args.motionFrame = m ? m->mFrame : 0.0f;
    args.targetSerialID = static_cast<u32>(mTargetSerialID);
    lower->changeState(22, mArgument, &args);
}

void ChargeActionTechState::end(uCharaBase* owner) {
    ChargeActionTechStateBase::end(owner);
    uNpc* p = asPlayer(owner);
    if (!p) return;
    p->setUpperStatus(0, false);
    p->setLowerStatus(0);
    p->resumeNeckControl(kTechBlend);
    if (cACChargeActionTech* charge = p->getChargeActionTech()) charge->withdraw();
    p->finishTurn();
    p->mChargeTarget = -1;
}

void OstelChargeActionTechState::start(uCharaBase* owner, s32 argument, PointerArgs* args) {
    uNpc* p = asPlayer(owner);
    if (!p) return;
    p->setLowerStatus(8);
    p->setUpperStatus(3, false);
    ChargeActionTechStateBase::start(owner, argument, args);
    p->setMotion(0, 257, 10.0f, 0.0f, 1.0f, 4);
    p->setPushPriority(2);
    p->suspendNeckControl(kTechBlend);
    p->fadeWaistControl(kTechBlend);
    if (cACChargeActionTech* charge = p->getChargeActionTech()) charge->setTiming(p->getChargeTime());
    if (p->getThinkMode() == uCharaBase::THINK_AI)
        mAiTimer.set(static_cast<f32>(p->getMotionFrameNum(258)) / 30.0f + 2.5f, true);
    mCharged = mFailed = 0;
    mArgument = 0;
}

void OstelChargeActionTechState::thinkPad(uCharaBase* owner) {
    LowerStateBase::thinkPad(owner);
    uNpc* p = asPlayer(owner);
    const cACChargeActionTech* charge = p ? p->getChargeActionTech() : nullptr;
    if (!charge) return;
    if (charge->mFlag & cACChargeActionTech::FLAG_DONE) mCharged = 1;
    if (charge->mFlag & cACChargeActionTech::FLAG_FAILED) mFailed = 1;
    if (getProcess() == 1 && (mCharged || mFailed)) setStateEnd();
}

void OstelChargeActionTechState::thinkAi(uCharaBase* owner) {
    LowerStateBase::thinkAi(owner);
    uNpc* p = asPlayer(owner);
    if (!p) return;
    mAiTimer.updateSecondsFor(p);
    if (getProcess() == 1 && mAiTimer.isFinished()) setStateEnd();
}

void OstelChargeActionTechState::move(uCharaBase* owner) {
    uNpc* p = asPlayer(owner);
    if (!p) return;
    if (getProcess() == 0 && techLayerEnded(p, 0)) {
        p->setMotion(0, 258, 0.0f, 0.0f, 1.0f, 0);
        setProcess(1);
    }
}

void OstelChargeActionTechState::thinkCommon(uCharaBase* owner) {
    uNpc* p = asPlayer(owner);
    cCharaStateManager* lower = p ? p->getStateManager() : nullptr;
    if (!lower || !isStateEnd()) return;
    BlowActionTechState::Args args;
    args.isCharged = mCharged != 0;
    lower->changeState(22, mArgument, &args);
}

void OstelChargeActionTechState::end(uCharaBase* owner) {
    ChargeActionTechStateBase::end(owner);
    uNpc* p = asPlayer(owner);
    if (!p) return;
    p->setUpperStatus(0, false);
    p->setLowerStatus(0);
    p->resumeNeckControl(kTechBlend);
    if (cACChargeActionTech* charge = p->getChargeActionTech()) charge->withdraw();
    p->finishTurn();
    p->mChargeTarget = -1;
}

// ---- the blow ---------------------------------------------------------------------------------

void BlowActionTechState::Args::createProperty(KzPropertyList* list) {
    PointerArgs::createProperty(list);
    list->add(KzProperty::field("isCharged", 0, this, &isCharged));
    list->add(KzProperty::field("motionFrame", 0, this, &motionFrame));
    list->add(KzProperty::field("targetSerialID", 0, this, &targetSerialID));
}

void BlowActionTechState::Args::write(KzStream* stream) const {
    u8 b[STREAM_SIZE];
    b[0] = isCharged ? 1 : 0;
    // The frame travels as a whole number; out-of-range frames as 0.
    const f32 f = std::isfinite(motionFrame) && motionFrame >= 0.0f && motionFrame < 4294967296.0f ? motionFrame : 0.0f;
    techPut32(b + 1, static_cast<u32>(f));
    techPut32(b + 5, targetSerialID);
    stream->write(b, STREAM_SIZE);
}

void BlowActionTechState::Args::read(KzStream* stream) {
    u8 b[STREAM_SIZE];
    if (!stream || stream->read(b, STREAM_SIZE) != STREAM_SIZE) return;
    isCharged = b[0] != 0;
    motionFrame = static_cast<f32>(techGet32(b + 1));
    targetSerialID = techGet32(b + 5);
}

void BlowActionTechState::start(uCharaBase* owner, s32 argument, PointerArgs* args) {
    uNpc* p = asPlayer(owner);
    if (!p) return;
    const Args* a = args && args->getDTI()->isKindOf(&Args::DTI) ? static_cast<const Args*>(args) : nullptr;
    mCharged = a && a->isCharged ? 1 : 0;
    const f32 frame = a && std::isfinite(a->motionFrame) ? a->motionFrame + kTechFrameSeconds : 0.0f;
    mTargetSerialID = a ? static_cast<s32>(a->targetSerialID) : -1;
    mCoopCounting = uNpc::isCoopPlay() && argument != 0 ? 1 : 0;
    p->addInvincible(this);
    p->setLowerStatus(8);
    p->setUpperStatus(3, false);
    p->setPlayerFlag1000000(true);
    if (techIsOstel(p))
        p->setMotion(0, mCharged ? 259 : 260, 3.0f, 0.0f, 1.0f, 4);
    else
        p->setMotion(0, mCharged ? 257 : 258, 10.0f, frame, 1.0f, 4);
    p->suspendNeckControl(kTechBlend);
    p->fadeWaistControl(kTechBlend);
    mTracking = 1;
    uCharaBase* target = techLiveChara(static_cast<u32>(mTargetSerialID));
    if (target) {
        const KzVector3 o = p->getBlowMoveOffset();
        const f32 a2 = techAngleTo(p->mPos, target->mPos);
        const f32 s = std::sin(a2), c = std::cos(a2);
        mOffset = KzVector3(o.x * c + o.z * s, o.y, -o.x * s + o.z * c, 0.0f);
    } else {
        mTracking = 0;
        mTargetSerialID = -1;
    }
    mBlowStart = KzVector3(p->mPos.x, p->mPos.y + 30.0f, p->mPos.z, 0.0f);
    mCountingArmed = techOwnedHere(p) && !p->isAiControlled() && mCharged && !techIsOstel(p) ? 1 : 0;
    mCountingEventSeen = mHitSeen = 0;
}

void BlowActionTechState::thinkNet(uCharaBase* owner) {
    uNpc* p = asPlayer(owner);
    if (p && techLayerEnded(p, 0)) p->playIdleMotion();
}

void BlowActionTechState::countTechnique(uNpc* p) {
    if (!mCountingArmed || !mCountingEventSeen || !mHitSeen) return;
    if (sCampaignManager* campaign = sCampaignManager::peekInstance()) campaign->addTechCount();
    // With co-op counting the co-op manager hears of it once it is in the program.
    mCountingArmed = 0;
    (void)p;
}

void BlowActionTechState::move(uCharaBase* owner) {
    uNpc* p = asPlayer(owner);
    if (!p) return;
    // A hit of the player's fight collision is reported once the fight
    // collision is in the program.
    const uModel::Motion* m = p->getMotion(0);
    if (m && (m->mSequence[0] & 0x100000u)) mCountingEventSeen = 1;
    countTechnique(p);
    if (mTracking) {
        uCharaBase* target = techLiveChara(static_cast<u32>(mTargetSerialID));
        if (!target || (target->flag & 0x1) || mHitSeen) {
            p->finishTurn();
            mTracking = 0;
        } else {
            p->startTurnYToPoint(target->mPos + mOffset, 0.1f);
            p->updateTurn();
        }
    }
    if (techLayerEnded(p, 0)) setStateEnd();
}

void BlowActionTechState::end(uCharaBase* owner) {
    uNpc* p = asPlayer(owner);
    if (!p) return;
    countTechnique(p);
    p->releaseInvincible(this);
    p->setUpperStatus(0, false);
    p->setLowerStatus(0);
    p->setPlayerFlag1000000(false);
    p->resumeNeckControl(kTechBlend);
    p->finishTurn();
}
