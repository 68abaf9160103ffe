// uNpc's frame: the think-and-state step (hit window, action command or
// elude, input, both state machines, pair loss, aim adhesion), the
// post-move duties of applyMove, the move body and the motion change.
// Steps that belong to systems the program does not have yet (item pack,
// partner think, effects, GUI hints, noise and rank managers, adjusters)
// are skipped while those systems are absent.
#include <cmath>

#include "engine/unit/sUnit.h"
#include "prog/game/camera/uCameraManage.h"
#include "prog/game/chara/cCharaStateManager.h"
#include "prog/game/chara/cNeckControl.h"
#include "prog/game/chara/player/cVitalControl.h"
#include "prog/game/chara/player/uPlayer.h"
#include "prog/game/chara/uCnsWaistControl.h"

namespace {
constexpr f32 kFrameEpsilon = 1.1920929e-7f;
constexpr f32 kFrameStep = 0.033333335f;

bool frameUnitAlive(const cUnit* u) {
    const u32 s = u->getState();
    return s == cUnit::STATE_NEW || s == cUnit::STATE_ACTIVE;
}

bool frameTimerRunning(const cGameTimer& t) { return t.isActive() && !t.isFinished(); }

// Whether a character's attack collision is switched on; the fight
// collision is not in the program yet, so none is.
bool frameAttackActive(const uCharaBase* chara) {
    (void)chara;
    return false;
}

KzVector3 frameRow(const KzMatrix& m, u32 row) { return KzVector3(m.m[row][0], m.m[row][1], m.m[row][2], 0.0f); }

// Class-wide eye offsets of the stances (water surface, any other).
const KzVector3 kFrameEyeSurface(0.0f, 20.0f, 30.0f, 0.0f);
const KzVector3 kFrameEyeStand(0.0f, 150.0f, 20.0f, 0.0f);
}  // namespace

// ---- the think-and-state step ---------------------------------------------------------------

void uNpc::updateState() {
    const f32 seconds = getFrameSeconds();
    // 1. The repeated-hit window decays; the damage step restarts it.
    if (mRepeatHitWindow > 0.0f) {
        mRepeatHitWindow -= seconds;
        if (mRepeatHitWindow <= 0.0f) {
            mRepeatHitWindow = 0.0f;
            mRepeatHitCount = 0;
        }
    }
    // 2. A hit wins over a pending action command, which waits for a later frame.
    if (hasHitInfo()) {
        // The damage step and its follow-up take the frame's hits here.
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
    // 8..10: extra light, sound units and item pack step once they exist.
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
    mEludeWindowTimer.updateSecondsFor(this);
    if (mayContinue) mEludeCooldownTimer.updateSecondsFor(this);
    if (mEludeWindowTimer.isActive() && mEludeWindowTimer.isFinished() && mayContinue) setEludeWindow(false);
}

void uNpc::startAdhesion(const KzVector3& target, f32 seconds) {
    mAimTargetPos = KzVector3(target.x, target.y, target.z, 0.0f);
    mAdhesionWork = 0;
    mAdhesionTimer.set(seconds, true);
}

void uNpc::updateAimAdhesion() {
    if (!frameTimerRunning(mAdhesionTimer)) return;
    mAdhesionTimer.updateSecondsFor(this);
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
    mInvincibleTimer.updateSecondsFor(this);
    if (frameTimerRunning(mInvincibleTimer)) flag |= 0x2;
    // 6. Neck; 7. waist.
    if (auto* neck = static_cast<cNeckControl*>(mOwned[OWN_NECK])) neck->update(seconds);
    for (u32 i = 0; i < 2; ++i) {
        if (auto* waist = static_cast<uCnsWaistControl*>(mOwned[OWN_WAIST0 + i])) {
            waist->setRotateX(mWaistRotate[0]);
            waist->move();
        }
    }
    if (mPairChara) mPairChara->mWaistRotate[0] = mWaistRotate[0];
    // 8..11: body double, terrain search, think post step and motion effects
    // run once those parts exist.
    // 12. The input hold byte survives only while the character may act on input.
    const bool holdInput = !(flag & 0x1) && mActiveStatus != 2 && mActiveStatus != 5 && !hasHitInfo() &&
                           ((mPlayerFlag & 0x2) || isActionEnable());
    if (!holdInput) mInputHold = 0;
    // 13. Breath while in danger: stops once vitality is back above half.
    if (mHealthStatus == 1 || mHealthStatus == 2) {
        const bool paused = (mLowerStatus == 8 && getStateManager()->mNowStateID != 6) || mActiveStatus == 4 ||
                            mActiveStatus == 8;
        if (!paused && mBreathTimer.updateSecondsFor(this) && mBreathTimer.isActive()) {
            mBreathTimer.set(0.6666667f, true);
        }
        if (getMaxVitality() > 0.0f && getVitality() / getMaxVitality() > 0.5f) mBreathTimer.setActive(false);
    }
    // 14. Noise pulse (the noise manager hears it once it exists).
    if (mNoiseTimer.isActive() && mNoiseTimer.updateSecondsFor(this)) mNoiseTimer.set(1.0f, true);
    // 15.
    mLowerStatusTimer.updateSecondsFor(this);
    // 20. The motion's status request picks the stance.
    if (mModelStatus & (1u << 24)) {
        // The motion records carry no status request yet: request 0.
        setActiveStatus(0);
    }
    // 22.
    for (cGameTimer& t : mCharaFreeTimer) t.updateSecondsFor(this);
    // 28. A throw request without a thrown weapon in hand is dropped.
    mActionBlock = 0;
    // 29. Vital heartbeat of the owning machine.
    if (mVitalSyncTimer.updateSecondsFor(this) && !(flag & 0x1) && isNetOriginal()) {
        ++mVitalSendCount;
        mVitalSyncTimer.set(10.0f, true);
    }
    // 30. Rocket pitch hold ends with its timer (no rocket is ever recorded yet).
    if (mPlayerFlag & 0x200000) {
        if (mRocketPitchTimer.updateSecondsFor(this)) {
            mPlayerFlag &= ~0x200000u;
            if (!mIsAim_Net && mActiveStatus != 9) {
                if (uCameraManage* manager = getCameraManage()) manager->mAimAngle[0] = 0.0f;
            }
        }
    }
    // 32. A copy that moves or aims is not idle.
    if (mCopyIdleTimer.isActive()) {
        mCopyIdleTimer.updateSecondsFor(this);
        if (mUpperStatus == 2 || isInterpMoving()) mCopyIdleTimer.set(60.0f, true);
    }
    // 34. Helped attach needs the attach constraint.
    if (frameTimerRunning(mHelpedAttachTimer) && mHelpedAttachTimer.updateSecondsFor(this))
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
    if (layer >= getBlendNum() && getBlendNum() != 0) return false;
    // Sideways steps play at the stance's rate; in water at their own.
    if (id == 0x521 || id == 0x522) {
        const bool water = mActiveStatus == 3 || mActiveStatus == 4 || mActiveStatus == 6 || mActiveStatus == 7;
        speed = water ? 1.0f : sShiftMoveRateX;
    }
    const bool took = uCharaBase::setMotion(layer, id, interFrames, start, speed, flags);
    // A paired action plays the leader's motions on the led character.
    if (mActiveStatus == 6 && mPairChara && layer == 0 && !took && id != 0xFFFF)
        mPairChara->setMotion(0, id, interFrames, start, speed, flags | 0x81);
    if (isPlayer() && took && id != 0xFFFF) {
        const u32 bank = id >> 8;
        const bool weaponBank = (bank == 0 && id != 91) || bank == 3 || (bank >= 12 && bank <= 15) ||
                                (bank == 8 && static_cast<s32>(bank) == mActiveStatus);
        if (weaponBank && mActiveStatus != 4 && !(mPlayerFlag & 0x800000)) mPlayerFlag |= 0x400000;
    }
    return took;
}
