// uNpc's frame: the think-and-state step (hit window, action command or
// elude, input, both state machines, pair loss, aim adhesion), the
// post-move duties of applyMove, the move body and the motion change.
// Steps that belong to systems the program does not have yet (item pack,
// partner think, effects, GUI hints, noise and rank managers, adjusters)
// are skipped while those systems are absent.
#include <cmath>

#include "engine/core/KzCrc.h"
#include "engine/core/KzFatalError.h"
#include "engine/model/rMotionList.h"
#include "engine/sound_unit/uSoundZoneBase.h"
#include "engine/unit/sUnit.h"
#include "prog/game/camera/uCameraManage.h"
#include "prog/game/chara/cCharaStateManager.h"
#include "prog/game/chara/cJointEx.h"
#include "prog/game/chara/cNeckControl.h"
#include "prog/game/chara/cSwitchMotion.h"
#include "prog/game/chara/player/PlayerControlHelpers.h"
#include "prog/game/chara/player/cPlayerSyncData.h"
#include "prog/game/chara/player/cVitalControl.h"
#include "prog/game/chara/player/uPlayer.h"
#include "prog/game/chara/uCnsWaistControl.h"
#include "prog/game/pad/sGamePad.h"

namespace {
constexpr f32 kFrameEpsilon = 1.1920929e-7f;
constexpr f32 kFrameStep = 0.033333335f;

bool frameUnitAlive(const cUnit* u) {
    const u32 s = u->getState();
    return s == cUnit::STATE_NEW || s == cUnit::STATE_ACTIVE;
}

uPlayer* frameAsPlayer(uNpc* u) { return u->isKindOf(uPlayer::DTI) ? static_cast<uPlayer*>(u) : nullptr; }

// The unit group of the scene's sound zone units.
constexpr u32 kFrameSoundZoneGroup = 27;

bool frameTimerRunning(const cGameTimer& t) { return t.isActive() && !t.isFinished(); }

// Whether a character's attack collision is switched on; the fight
// collision is not in the program yet, so none is.
bool frameAttackActive(const uCharaBase* chara) {
    (void)chara;
    return false;
}

KzVector3 frameRow(const KzMatrix& m, u32 row) { return KzVector3(m.m[row][0], m.m[row][1], m.m[row][2], 0.0f); }

// The breath comes from the model's reference joint, else the position.
KzVector3 frameBreathPoint(uNpc& u) {
    if (const uModel::Joint* j = u.getJointByNo(0)) return KzVector3(j->mWmat.m[3][0], j->mWmat.m[3][1], j->mWmat.m[3][2], 0.0f);
    return KzVector3(u.mPos.x, u.mPos.y, u.mPos.z, 0.0f);
}

// Breath sounds by class family: own, heard from another machine.
struct FrameBreathRow {
    u32 id;
    s32 own, other;
};
constexpr FrameBreathRow kFrameBreath[13] = {
    {0x80011000u, 57, 157}, {0x80011010u, 32, 132}, {0x80011020u, 57, 157}, {0x80011030u, 32, 132},
    {0x80011040u, 57, 157}, {0x80011050u, 57, 157}, {0x80011060u, 57, 157}, {0x80011070u, 56, 156},
    {0x80011080u, 56, 156}, {0x80011090u, 56, 156}, {0x800110a0u, 32, 132}, {0x800111a0u, 32, 132},
    {0x800110b0u, 57, 157},
};

// Class-wide eye offsets of the stances (water surface, any other).
const KzVector3 kFrameEyeSurface(0.0f, 20.0f, 30.0f, 0.0f);
const KzVector3 kFrameEyeStand(0.0f, 150.0f, 20.0f, 0.0f);
}  // namespace

// ---- the think-and-state step ---------------------------------------------------------------

void uNpc::updateState() {
    // 1. The repeated-hit window decays; the damage step restarts it.
    if (mRepeatHitWindow > 0.0f) {
        mRepeatHitWindow -= getFrameSeconds();
        if (mRepeatHitWindow <= 0.0f) {
            mRepeatHitWindow = 0.0f;
            mRepeatHitCount = 0;
        }
    }
    // 2. A hit wins over a pending action command, which waits for a later frame.
    if (hasHitInfo()) {
        if (uPlayer* player = frameAsPlayer(this)) {
            player->updateDamage();
            player->sendVitalAfterHit();
        }
    } else if (hasChargeRequest()) {
        startChargeActionTech();
    } else {
        checkElude();
    }
    // 3. Input by think mode; 4. the partner think once it exists.
    sampleInput();
    // 5. The lower-body machine.
    uCharaBase::updateState();
    // 6. Upper status 4 is a one-frame request to drop back to 0, pair included.
    if (mUpperStatus == 4) {
        mPlayerFlag &= ~PF_PAIR_UPPER;
        mUpperStatus = 0;
        for (uNpc* pair = mPairChara; pair && pair != this; pair = pair->mPairChara) {
            pair->mPlayerFlag &= ~PF_PAIR_UPPER;
            pair->mUpperStatus = 0;
            if (pair->mPairChara == this) break;
        }
    }
    // 7. The upper-body machine.
    if (mUpperStateManager) mUpperStateManager->update();
    // 8. The extra light steps once it exists. 9. The sound zones hear from the local player.
    const sPlayer* players = sPlayer::peekInstance();
    KZ_ASSERT_AT("prog/game/chara/player/uNpcFrame", 9, players != nullptr, "false");
    if (players->getLocalPlayer() == this) {
        if (sUnit* units = sUnit::getInstance()) {
            if (KzArray* zones = units->getUnitGroup(kFrameSoundZoneGroup)) {
                const KzVector3 at(mPos.x, mPos.y, mPos.z, 0.0f);
                for (u32 i = 0; i < zones->mLength; ++i) {
                    auto* unit = static_cast<cUnit*>(zones->mpArray[i]);
                    if (unit && unit->isKindOf(uSoundZoneBase::DTI)) static_cast<uSoundZoneBase*>(unit)->setListenerPosition(at);
                }
            }
        }
    }
    // 10. The item pack steps once it exists.
    // 11. A pair character that died leaves the pair.
    if (mPairChara && !frameUnitAlive(mPairChara)) {
        setActiveStatus(0);
        setAdjustByStatus(0);
        mPairChara = nullptr;
    }
    // 12.
    updateAimAdhesion();
}

void uNpc::checkElude() {
    if (isEludeEnable(true)) {
        // Chasers come from the enemy system; without it only an attacking
        // player in reach can be the threat.
        bool found = false;
        KzVector3 threat(0.0f, 0.0f, 0.0f, 0.0f);
        if (const sPlayer* players = sPlayer::peekInstance()) {
            // The list offers no const walk; nothing here changes it.
            auto& list = const_cast<utility::list<cPlayerListNode>&>(players->getPlayerList());
            for (const cPlayerListNode& node : list) {
                auto* other = static_cast<uNpc*>(node.mpOwner);
                if (!other || other == this || !frameUnitAlive(other) || !frameAttackActive(other)) continue;
                const KzVector3 p(other->mPos.x, other->mPos.y, other->mPos.z, 0.0f);
                if (!isInEludeRange(p)) continue;
                threat = p;
                found = true;
                break;
            }
        }
        if (found) {
            cCharaStateManager* lower = getStateManager();
            const KzVector3 side = frameRow(getWorldMatrix(), 0);
            const KzVector3 to = threat - KzVector3(mPos.x, mPos.y, mPos.z, 0.0f);
            if (lower->mNowStateID == 6) {
                lower->changeState(19, 0, nullptr);
            } else {
                lower->changeState(side.dot(to) > 0.0f ? 18 : 17, 0, nullptr);
            }
        }
    }
    // The window times out only while the elude may still go on.
    const bool pushedForward = mMoveAnalog[1] > 0.0f && std::fabs(mMoveAnalog[1]) > std::fabs(mMoveAnalog[0]);
    const bool mayContinue = !(mLowerStatus == 3 || mLowerStatus == 7 || mLowerStatus == 8) &&
                             !(mLowerStatus == 2 && pushedForward);
    mEludeWindowTimer.tiny_timer::update(getFrameSeconds());
    if (mayContinue) mEludeCooldownTimer.tiny_timer::update(getFrameSeconds());
    if (mEludeWindowTimer.isActive() && mEludeWindowTimer.isFinished() && mayContinue) setEludeWindow(false);
}

void uNpc::startAdhesion(const KzVector3& target, f32 seconds) {
    mAimTargetPos = KzVector3(target.x, target.y, target.z, 0.0f);
    mAdhesionWork = 0;
    mAdhesionTimer.set(seconds, true);
}

void uNpc::updateAimAdhesion() {
    if (!frameTimerRunning(mAdhesionTimer)) return;
    mAdhesionTimer.tiny_timer::update(getFrameSeconds());
    bool onTarget = false;
    if (mAdhesionWork == 0) {
        mAdhesionWork = 1;
    } else if (mAdhesionWork == 1) {
        // The beam comes from the laser sight; without one the character's
        // own position and forward axis stand in.
        const KzVector3 from(mPos.x, mPos.y, mPos.z, 0.0f);
        KzVector3 v = mAimTargetPos - from;
        const f32 len = v.length();
        if (len >= kFrameEpsilon) v = v * (1.0f / len);
        const f32 d = v.dot(frameRow(getWorldMatrix(), 2));
        const f32 limit = getAdhesionTuning(4) * 0.017453292f;
        if (d > 0.0f && std::acos(d > 1.0f ? 1.0f : d) < limit) {
            onTarget = true;
        } else {
            mAdhesionWork = 2;
        }
    }
    if (mAdhesionWork == 2) {
        // Turning toward the target needs the laser beam's angles.
        const f32 yaw = calcLaserYawTo(mAimTargetPos);
        f32 step = 0.0f;
        if (yaw != 0.0f && clampYawRotation(yaw * mAdhesionTimer.getRate(), &step)) setAngleY(getAngle().y + step);
    }
    uCameraManage* manager = getCameraManage();
    if (manager) manager->setFlag(1, false);
    if (mAdhesionTimer.isFinished() || onTarget || (!mIsAim_Net && mActiveStatus != 9)) {
        mAimTargetPos = KzVector3(0.0f, 0.0f, 0.0f, 0.0f);
        mAdhesionTimer.setActive(false);
        if (manager) manager->setFlag(1, true);
    }
}

// ---- after the move ---------------------------------------------------------------------------

void uNpc::applyMove() {
    const f32 seconds = getFrameSeconds();
    // 1. Under water the swim velocity is integrated in 30-per-second steps.
    if (flag & FLAG_UNDER_WATER) {
        KzVector3 move(0.0f, 0.0f, 0.0f, 0.0f);
        f32 steps = mDeltaTime;
        auto advance = [&](f32 part) {
            mSwimVelocity.mTime += kFrameStep * part;
            if (mSwimVelocity.mTime > mSwimVelocity.mDuration) mSwimVelocity.mTime = mSwimVelocity.mDuration;
            move = move + mSwimVelocity.value() * part;
        };
        while (steps >= 1.0f) {
            advance(1.0f);
            steps -= 1.0f;
        }
        if (steps > 0.0f) advance(steps);
        if (move.lengthSq() >= kFrameEpsilon) {
            const KzMatrix& m = getWorldMatrix();
            KzVector3 world = frameRow(m, 0) * move.x + frameRow(m, 1) * move.y + frameRow(m, 2) * move.z;
            // Pitched with the body about the character's own side axis.
            const KzVector3 axis = frameRow(m, 0);
            const f32 a = mWaistRotate[0];
            const f32 c = std::cos(a), s = std::sin(a);
            world = world * c + axis.cross(world) * s + axis * (axis.dot(world) * (1.0f - c));
            addMove(world);
        }
    }
    // 2.
    uCharaBase::applyMove();
    // 3. The tiny chains are handed over once, also when there are none.
    if (!(mPlayerFlag & PF_CHAINS_HANDED)) mPlayerFlag |= PF_CHAINS_HANDED;
    // 4. The end of a dying motion marks the character.
    if (!isAiControlled() && (flag & 0x1) && !(flag & 0x80000000u) && !(mControlFlag & 0x1000)) {
        const uModel::Motion* layer = getMotion(0);
        if ((mModelStatus & (1u << 27)) || (layer && layer->isEnd())) flag |= 0x80000000u;
    }
    // 5. Invincibility.
    if (mInvincibleCount > 0) {
        flag |= 0x2;
    } else {
        flag &= ~0x2u;
    }
    mInvincibleTimer.tiny_timer::update(getFrameSeconds());
    if (frameTimerRunning(mInvincibleTimer)) flag |= 0x2;
    // 6. Neck; 7. waist.
    if (auto* neck = static_cast<cNeckControl*>(mOwned[OWN_NECK])) neck->update(seconds);
    const u32 activeIndex = mActiveWaistControlIndex & 1u;
    auto* active = static_cast<uCnsWaistControl*>(mOwned[OWN_WAIST0 + activeIndex]);
    auto* inactive = static_cast<uCnsWaistControl*>(mOwned[OWN_WAIST0 + (activeIndex ^ 1u)]);
    const f32 weightBefore = active ? active->mBlendWeight : 0.0f;
    for (uCnsWaistControl* waist : {active, inactive}) {
        if (!waist) continue;
        waist->setRotateX(mWaistRotate[0]);
        waist->move();
    }
    if (mPairChara) mPairChara->mWaistRotate[0] = mWaistRotate[0];
    // On a pad the pitch levels out once the waist control has let go.
    if (sGamePad* pad = sGamePad::getInstance()) {
        const s32 control = pad->getControlType();
        if (control != 0 && control != 6 && weightBefore > 0.0f && active && active->mBlendWeight <= 0.0f)
            mWaistRotate[0] = 0.0f;
    }
    // The other control, faded out, is switched off.
    if (inactive && inactive->mEnable && inactive->mBlendWeight <= 0.0f && inactive->mBlend <= 0.0f) {
        inactive->setRotateX(0.0f);
        inactive->setEnable(false);
    }
    // 8. The body double follows once the character has one. 9.
    if (uPlayer* player = frameAsPlayer(this)) player->searchTerrainAction();
    // 10, 11: the think's post step and motion effects run once those parts exist.
    // 12. The input hold byte survives only while the character may act on input.
    const sGamePad* pad = sGamePad::getInstance();
    const bool holdInput = pad && pad->isPlayerPadEnabled() && !(flag & 0x1) && mActiveStatus != 2 && mActiveStatus != 5 && !hasHitInfo() &&
                           ((mPlayerFlag & 0x2) || isActionEnable());
    if (!holdInput) mInputHold = 0;
    // 13. Breath while in danger: stops once vitality is back above half.
    if (mHealthStatus == 1 || mHealthStatus == 2) {
        const bool paused = (mLowerStatus == 8 && getStateManager()->mNowStateID != 6) || mActiveStatus == 4 ||
                            mActiveStatus == 8;
        if (!paused && mBreathTimer.tiny_timer::update(getFrameSeconds()) && mBreathTimer.isActive()) {
            mBreathTimer.set(0.6666667f, true);
            const s32 sound = getBreathSound(getCharaID(), isOwnLivePlayer());
            if (sound >= 0) {
                ++mBreathPlayCount;
                if (uGreSoundMotionSe* se = getMotionSe())
                    se->requestPos(se->getRequest(1), sound, reinterpret_cast<intptr_t>(this), frameBreathPoint(*this));
            }
        }
        if (getMaxVitality() > 0.0f && getVitality() / getMaxVitality() > 0.5f) mBreathTimer.setActive(false);
    }
    // 14. Noise pulse (the noise manager hears it once it exists).
    if (mNoiseTimer.isActive() && mNoiseTimer.tiny_timer::update(getFrameSeconds())) mNoiseTimer.set(1.0f, true);
    // 15.
    mLowerStatusTimer.tiny_timer::update(getFrameSeconds());
    // 25. Emulated gyro aim.
    updateGyroAim();
    // 26. The foot-injury command counts its presses and timers.
    if (mFootInjuryActionCommand) getFootInjury()->update();
    // 20. The motion's status request picks the stance.
    if (mModelStatus & (1u << 24)) {
        // The motion records carry no status request yet: request 0.
        setActiveStatus(0);
    }
    // 22.
    for (cGameTimer& t : mCharaFreeTimer) t.tiny_timer::update(getFrameSeconds());
    mEmoteCooldownTimer.tiny_timer::update(getFrameSeconds());
    // 28. A throw request without a thrown weapon in hand is dropped.
    mActionBlock = 0;
    // 29. Vital heartbeat of the owning machine.
    if (mVitalSyncTimer.tiny_timer::update(getFrameSeconds()) && !(flag & 0x1)) {
        uPlayer* player = frameAsPlayer(this);
        if (cPlayerSyncProcedure* sender = player ? player->getSyncSender() : nullptr) {
            if (isNetOriginal()) sender->sendVital();
            mVitalSyncTimer.set(10.0f, true);
        }
    }
    // 30. Rocket pitch hold ends with its timer (no rocket is ever recorded yet).
    if (mPlayerFlag & 0x200000) {
        if (mRocketPitchTimer.tiny_timer::update(getFrameSeconds())) {
            mPlayerFlag &= ~0x200000u;
            if (!mIsAim_Net && mActiveStatus != 9) {
                if (uCameraManage* manager = getCameraManage()) manager->mAimAngle[0] = 0.0f;
                // The waist lets the held pitch go over 0.15 s, the pair's too.
                const f32 speed = 1.0f / (0.15f * 29.999998f);
                for (uNpc* u : {this, mPairChara}) {
                    if (!u) continue;
                    if (auto* waist = static_cast<uCnsWaistControl*>(u->mOwned[OWN_WAIST0 + (u->mActiveWaistControlIndex & 1u)]))
                        waist->setBlend(0.0f, speed);
                }
            }
        }
    }
    // 31. Twist joints and switch motions.
    if (auto* joints = static_cast<cJointEx*>(mOwned[OWN_JOINT_EX])) joints->update();
    if (auto* switches = static_cast<cSwitchMotion*>(mOwned[OWN_SWITCH_MOTION])) switches->update();
    // 32. A copy that moves or aims is not idle.
    if (mCopyIdleTimer.isActive()) {
        mCopyIdleTimer.tiny_timer::update(getFrameSeconds());
        if (mUpperStatus == 2 || isInterpMoving()) mCopyIdleTimer.set(60.0f, true);
    }
    // 34. Helped attach needs the attach constraint.
    if (frameTimerRunning(mHelpedAttachTimer) && mHelpedAttachTimer.tiny_timer::update(getFrameSeconds()))
        mHelpedAttachTimer.setActive(false);
}

// ---- the move body --------------------------------------------------------------------------

void uNpc::moveChara() {
    uCharaBase::moveChara();
    mPrevActiveStatus = mActiveStatus;
    // 6. The eye point of a character this machine's player or peer looks through.
    if (!isAiControlled()) {
        const KzMatrix& m = getWorldMatrix();
        KzVector3 off = mActiveStatus == 3 ? kFrameEyeSurface : kFrameEyeStand;
        if (mActiveStatus == 4) {
            const f32 a = mWaistRotate[0];
            off = KzVector3(0.0f, -50.0f * std::sin(a), 50.0f * std::cos(a), 0.0f);
        }
        mEyePoint = frameRow(m, 0) * off.x + frameRow(m, 1) * off.y + frameRow(m, 2) * off.z + frameRow(m, 3);
        mEyePoint.w = 0.0f;
        mEyeRadius = 100.0f;
    }
    // 10. Aim detection needs the laser sight's or scanner's ray.
    mAimCharaKind = 0x80000000u;
    mScanCharaKind = 0x80000000u;
    // 11. A held move-to ends once the glides have ended.
    if (mPlayerFlag & 0x8000000u) {
        if (!updateTurn()) mPlayerFlag &= ~0x8000000u;
    }
}

bool uNpc::setMotion(u32 layer, u32 id, f32 interFrames, f32 start, f32 speed, u32 flags) {
    if (getBlendNum() != 0 && layer >= getBlendNum()) return false;
    // A body motion after a camera motion gives the stance's camera back.
    if (layer <= 1 && id != 0xFFFF && !(mPlayerFlag & 0x80000) && (mPlayerFlag & 0x4)) {
        if (uCameraManage* manager = getCameraManage()) {
            if (!mIsAim_Net && mActiveStatus != 9 && !(flag & 0x1)) {
                changeCameraByStatus(mActiveStatus, false);
                manager->setFlag(uCameraManage::FLAG_TRANSITION, !mCameraMotionCut);
            }
        }
        mPlayerFlag &= ~0xCu;
    }
    mCameraMotionCut = false;
    // Sideways steps play at the stance's rate; in water at their own.
    if (id == 0x521 || id == 0x522) {
        const bool water = mActiveStatus == 3 || mActiveStatus == 4 || mActiveStatus == 6 || mActiveStatus == 7;
        speed = water ? 1.0f : sShiftMoveRateX;
    }
    const bool took = uCharaBase::setMotion(layer, id, interFrames, start, speed, flags);
    const u32 bank = id >> 8;
    // The face and hands follow the upper layer's motion on and off.
    if (layer == 1 && (took || id == 0xFFFF)) {
        if (auto* switches = static_cast<cSwitchMotion*>(mOwned[OWN_SWITCH_MOTION])) {
            const bool on = took && mSwitchPartsState == 0;
            const bool off = !took && mSwitchPartsState == 1;
            if (on || off) {
                for (const char* name : {"Eye", "Mouth", "RightHand", "LeftHand"})
                    switches->setActive(crc32Text(name, 0xFFFFFFFFu), on);
                mSwitchPartsState = on ? 1 : 0;
            }
        }
    }
    // A paired action plays the leader's motions on the led character.
    if (mActiveStatus == 6 && mPairChara && layer == 0 && !took && id != 0xFFFF) {
        mPairChara->setMotion(0, id, interFrames, start, speed, flags | 0x81);
        mPairChara->setMotion(1, id, interFrames, start, speed, flags | 0x81);
    }
    if (isPlayer() && took && id != 0xFFFF) {
        const bool weaponBank = (bank == 0 && id != 91) || bank == 3 || (bank >= 12 && bank <= 15) ||
                                (bank == 8 && static_cast<s32>(bank) == mActiveStatus);
        if (weaponBank && mActiveStatus != 4 && !(mPlayerFlag & 0x800000)) mPlayerFlag |= 0x400000;
    }
    // A move motion that did not take leaves the extra joints at rest.
    if (!took && id != 0xFFFF && bank == (mLowerStatus == 8 ? 0u : 1u)) {
        if (auto* joints = static_cast<cJointEx*>(mOwned[OWN_JOINT_EX])) joints->reset();
    }
    // Control flag 0x40000 asks for a wait as long as the motion, less the lead.
    if (mControlFlag & 0x40000) {
        const rMotionList::MotionInfo* info = id != 0xFFFF ? uModel::getMotionInfo(id) : nullptr;
        const f32 frames = info ? static_cast<f32>(info->frameNum()) : 0.0f;
        const f32 wait = frames * 0.033333335f - sMotionLeadTime;
        mMotionWaitTimer.set(wait > 0.0f ? wait : 0.0f, true);
        mControlFlag &= ~0x40000u;
    }
    return took;
}

f32 uNpc::sMotionLeadTime = 0.0f;

s32 uNpc::getBreathSound(u32 charaId, bool own) {
    // PL11A0 has its own row by its full id; everyone else by family.
    const u32 key = charaId == 0x800111a0u ? charaId : (charaId & 0xF00FF0F0u);
    for (const FrameBreathRow& r : kFrameBreath)
        if (r.id == key) return own ? r.own : r.other;
    return -1;
}

void uPlayer::moveChara() {
    uNpc::moveChara();
    if (mControlFlag & 0x80) {
        // The rotation the model's motion added this frame, as axis and angle.
        const KzVector3 q = mDeltaQuat;
        KzVector3 axis(0.0f, 1.0f, 0.0f, 0.0f);
        f32 angle = 0.0f;
        if (std::fabs(q.w) < 0.999999f) {
            const f32 half = std::acos(q.w < -1.0f ? -1.0f : (q.w > 1.0f ? 1.0f : q.w));
            const KzVector3 v(q.x, q.y, q.z, 0.0f);
            if (v.length() > 0.001f) {
                axis = v * (1.0f / std::sin(half));
                angle = 2.0f * half;
            }
        }
        const f32 s = std::sin(-angle * 0.5f), c = std::cos(-angle * 0.5f);
        const KzVector3 r(axis.x * s, axis.y * s, axis.z * s, c);
        const KzVector3 a = mQuat;
        KzVector3 out(a.w * r.x + a.x * r.w + a.y * r.z - a.z * r.y, a.w * r.y - a.x * r.z + a.y * r.w + a.z * r.x,
                      a.w * r.z + a.x * r.y - a.y * r.x + a.z * r.w, a.w * r.w - a.x * r.x - a.y * r.y - a.z * r.z);
        const f32 n = std::sqrt(out.x * out.x + out.y * out.y + out.z * out.z + out.w * out.w);
        if (n > 0.0f) mQuat = KzVector3(out.x / n, out.y / n, out.z / n, out.w / n);
    }
    // The copy's stage adjuster follows the loaded blocks once the network
    // manager, stage adjuster and object models are in the program.
}
