#include "prog/game/chara/player/MoveState.h"

#include <algorithm>
#include <cmath>

#include "engine/core/KzGlobalRandom.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "prog/game/chara/cCharaStateManager.h"
#include "prog/game/chara/player/PlayerControlHelpers.h"
#include "prog/game/chara/player/uPlayer.h"

KZ_DTI_DEFINE_NAMED(MoveState, "MoveState", LowerStateBase, 0, 0, true);

f32 MoveState::sDamagedMoveSpeed = 1.0f;
f32 MoveState::sMoveFrontRotateDegPerFrame = 2.5f;
f32 MoveState::sMoveBackRotateDegPerFrame = 2.5f;
f32 MoveState::sRotateRate[3] = {1.0f, 1.2f, 1.4f};
f32 MoveState::sRunBreakTime = 0.4f;
f32 MoveState::sExWaitTime = 10.0f;

namespace {
constexpr f32 kMoveHalfPi = 1.5707964f;
constexpr f32 kMoveDegToRad = 0.017453292f;
constexpr f32 kMoveStraightLimit = 0.5235988f;  // 30 degrees
constexpr u32 kMoveNoMotion = 0xFFFF;

bool moveIsZero2(const f32 v[2]) { return v[0] * v[0] + v[1] * v[1] <= 0.0f; }

u32 moveNumber(u32 id) { return id & 0xFF; }
u32 moveList(u32 id) { return (id >> 8) & 0xF; }

// Lists 4 and 5 stand for the held weapon's lists.
u32 moveWeaponList(const uNpc* p, u32 id) {
    if (id == kMoveNoMotion) return id;
    if (moveList(id) == 4) return (id & ~0xF00u) | (p->getWeaponLowerMotionList() & 0xF00u);
    if (moveList(id) == 5) return (id & ~0xF00u) | (p->getWeaponUpperMotionList() & 0xF00u);
    return id;
}

bool moveIsWalkNumber(u32 n) { return n == 0x15 || n == 0x16 || n == 0x19 || n == 0x1A || n == 0x1F || n == 0x20; }
bool moveIsSideNumber(u32 n) { return n == 0x17 || n == 0x18 || n == 0x21 || n == 0x22; }
bool moveIsRunNumber(u32 n) { return n >= 0x29 && n <= 0x2B; }

struct MoveIdleRow {
    s32 kind;
    u32 lower, upper;
};
constexpr MoveIdleRow kMoveIdleRows[8] = {
    {0, 0x404, 0x504}, {0, 0x401, 0x501}, {5, 0x423, 0x523}, {6, 0x42C, 0x52C},
    {0, 0x404, 0x505}, {0, 0x401, 0x502}, {0, 0x082, 0x502}, {0, 0x401, 0x501},
};

bool moveLayerEnded(uNpc* p, u32 layer) {
    const uModel::Motion* m = p->getMotion(layer);
    return !m || !m->hasMotion() || m->isEnd();
}

s32 moveIdleRow(uNpc* p, bool aimWalk) {
    if (aimWalk) return p->mActiveStatus == 5 ? 4 : 0;
    if (p->mActiveStatus == 5) {
        // The struggle row while presses come.
        const cACFootInjury* injury = p->mFootInjuryActionCommand
                                          ? static_cast<const cACFootInjury*>(p->mFootInjuryActionCommand.get())
                                          : nullptr;
        return (p->mPlayerFlag & 0x800) || !injury || injury->isPressTimerFinished() ? 5 : 6;
    }
    if (p->isNetMoving()) return 7;
    const uModel::Motion* lower = p->getMotion(0);
    const u32 bits = lower ? lower->mSequence[1] : 0;
    if ((p->mLowerStatus == 1 || p->mLowerStatus == 2) && (bits & LowerStateBase::SEQ_WALK_STOP)) return 2;
    if (p->mLowerStatus == 3 && p->mTimer[0].isFinished()) return 3;
    if (p->mLowerStatus == 5 && !moveLayerEnded(p, 0)) return 2;
    if (p->mLowerStatus == 6) return moveLayerEnded(p, 0) ? 1 : 3;
    return 1;
}

void moveSetLayerSpeed(uNpc* p, u32 layer, f32 speed) {
    if (uModel::Motion* m = p->getMotion(layer)) m->mSpeed = speed;
}
}  // namespace

void MoveState::createProperty(KzPropertyList* list) {
    LowerStateBase::createProperty(list);
    using P = KzProperty;
    list->add(P::field("mFrontBackMoveSpeed", 0, this, &mFrontBackMoveSpeed));
    list->add(P::field("mSideMoveSpeed", 0, this, &mSideMoveSpeed));
    list->add(P::field("DamagedMoveSpeed", 0, this, &sDamagedMoveSpeed));
    list->add(P::field("MoveFrontRotateDegPerFrame", 0, this, &sMoveFrontRotateDegPerFrame));
    list->add(P::field("MoveBackRotateDegPerFrame", 0, this, &sMoveBackRotateDegPerFrame));
    list->add(P::array("RotateRate", 0, this, sRotateRate, 3));
    list->add(P::field("RunBreakTime", 0, this, &sRunBreakTime));
    list->add(P::field("ExWaitTime", 0, this, &sExWaitTime));
}

// ---- queries ----------------------------------------------------------------------------------

bool MoveState::isAimWalk(const uNpc* p) { return (p->mIsAim_Net || p->mActiveStatus == 9) && p->isAimReady(); }

bool MoveState::isRunRequested(const uNpc* p) { return !isAimWalk(p) && p->canRun() && p->mIsRun_Net; }

bool MoveState::isReversePlay(const uNpc* p) {
    if (p->isFemale() || isAimWalk(p)) return false;
    const u32 weapon = p->getHeldWeaponClassId();
    if (weapon != 0x80051320u && weapon != 0x80051330u) return false;
    const s32 upper = getUpperIndex(p);
    return upper == UPPER_AIM || upper == UPPER_FIRE || upper == UPPER_RELOAD;
}

bool MoveState::isSameFootPhase(u32 a, u32 b) {
    auto phase = [](u32 id) {
        const u32 list = moveList(id), n = moveNumber(id);
        return id != kMoveNoMotion && (list == 9 || list == 11) && n >= 31 && n <= 34;
    };
    return phase(a) == phase(b);
}

void MoveState::armCustomWait(uNpc* p) {
    const f32 t = p->isPlayer() ? p->getCustomWaitInterval() : sExWaitTime;
    const f32 u = static_cast<f32>(kzGlobalRandom().next()) / 4294967296.0f;
    p->mCustomWaitTimer.set(t - 0.2f * t + 0.2f * t * u, true);
}

// ---- turning ----------------------------------------------------------------------------------

MoveState::Turn MoveState::computeTurn(uNpc* p, bool aimWalk) {
    Turn turn;
    const f32* rot = aimWalk ? p->mAimAnalog : p->mRotateAnalog;
    turn.sign = rot[0] > 0.0f ? 1 : -1;
    const u32 frames = p->getMotionFrameNum(moveWeaponList(p, p->getTurnMotionId(aimWalk)));
    if (frames == 0) return turn;
    const f32 perFrame = p->mDeltaTime * (kMoveHalfPi / static_cast<f32>(frames));
    const f32 ax = std::fabs(rot[0]);
    const f32 ay = std::fabs(rot[1]);
    if (ax > 0.0f) {
        const s32 i = p->mLowerStatus == 2 ? 1 : (p->mLowerStatus == 3 ? 2 : 0);
        turn.on = true;
        turn.factor = sRotateRate[i] * ax;
        turn.yawStep = perFrame * ax * (turn.sign == 1 ? -1.0f : 1.0f);
        p->mRotateStatus = turn.sign == 1 ? 2 : 1;
        f32 allowed = turn.yawStep;
        if (p->clampYawRotation(turn.yawStep, &allowed)) {
            turn.yawStep = allowed;
        } else {
            turn.on = false;
            turn.yawStep = 0.0f;
            p->mRotateStatus = 0;
        }
    }
    if (ay > 0.0f) {
        turn.hasPitch = true;
        turn.pitchStep = perFrame * ay * (rot[1] > 0.0f ? -1.0f : 1.0f);
    }
    return turn;
}

void MoveState::applyTurn(uNpc* p, const Turn& turn) {
    if (!p->isAiControlled() && turn.on) {
        KzVector3 angle = p->getAngle();
        angle.y += turn.yawStep;
        p->setAngle(angle);
    }
    const s32 mode = p->getThinkMode();
    if (turn.hasPitch && (mode == uCharaBase::THINK_PAD || mode == uCharaBase::THINK_AI))
        p->addWaistRotateX(turn.pitchStep);
}

void MoveState::turnByRotateAnalog(uNpc* p) {
    if (!p) return;
    if (uNpc::isGyroEmulation() && ((p->mPlayerFlag & 0x4000) || (p->mControlFlag & 0x2000))) return;
    applyTurn(p, computeTurn(p, isAimWalk(p)));
}

// ---- the choice -------------------------------------------------------------------------------

MoveState::Choice MoveState::choose(uNpc* p) const {
    Choice c;
    const bool aimWalk = isAimWalk(p);
    c.turn = computeTurn(p, aimWalk);
    c.speed = p->getWeaponMoveRate();
    const bool reversePlay = isReversePlay(p);
    const bool stance5 = p->mActiveStatus == 5;

    if (!p->canStickMove() || moveIsZero2(p->mMoveAnalog)) {
        if (c.turn.on) {
            c.speed *= c.turn.factor;
            c.turn.yawStep = 0.0f;  // the turn motion itself turns the body
            c.kind = KIND_TURN;
            const u32 add = c.turn.sign == 1 ? 1 : 0;
            c.upperMotion = (aimWalk ? (stance5 ? 0x549u : 0x547u) : (stance5 ? 0x540u : 0x53Du)) + add;
            c.lowerMotion = (aimWalk ? 0x447u : 0x43Du) + add;
            if (reversePlay) {
                c.speed = -c.speed;
                c.reverse = true;
            }
        } else {
            c.idleRow = moveIdleRow(p, aimWalk);
            const MoveIdleRow& row = kMoveIdleRows[c.idleRow];
            c.kind = row.kind;
            c.lowerMotion = row.lower;
            c.upperMotion = row.upper;
            c.reverse = reversePlay;
        }
        return c;
    }

    const f32 x = p->mMoveAnalog[0];
    const f32 y = p->mMoveAnalog[1];
    const f32 dt = p->mDeltaTime;
    if (std::fabs(y) > std::fabs(x)) {
        if (y > 0.0f) {
            const s32 m = isRunRequested(p) && p->canRun() ? 0 : (aimWalk ? 2 : 1);
            c.kind = m == 0 ? KIND_RUN : KIND_WALK;
            // The stick's angle from straight is above 30 degrees exactly when
            // its forward part is below cos 30 (compared so, a stick at 30
            // degrees stays straight whatever acos rounds to).
            static const f32 kStraightCos = std::cos(kMoveStraightLimit);
            const f32* rot = aimWalk ? p->mAimAnalog : p->mRotateAnalog;
            s32 column = 0;  // straight
            if (std::clamp(y, -1.0f, 1.0f) < kStraightCos && rot[0] != 0.0f) column = c.turn.sign == -1 ? 1 : 2;
            static constexpr u32 kLower[3][3] = {{0x429, 0x415, 0x41F}, {0x42A, 0x419, 0x41F}, {0x42B, 0x41A, 0x41F}};
            static constexpr u32 kUpper[3][3] = {{0x529, 0x515, 0x522}, {0x52A, 0x519, 0x522}, {0x52B, 0x51A, 0x522}};
            c.lowerMotion = kLower[column][m];
            c.upperMotion = kUpper[column][m];
            if (column != 0) c.turn.yawStep = -(sMoveFrontRotateDegPerFrame * kMoveDegToRad) * dt * rot[0];
        } else {
            c.kind = KIND_WALK;
            c.lowerMotion = aimWalk ? 0x420 : 0x416;
            c.upperMotion = aimWalk ? 0x520 : 0x516;
        }
        if (c.kind == KIND_WALK) c.speed *= p->getFrontMoveRate();
        if (std::fabs(x) > 0.0f) {
            c.slide.x = -(mSideMoveSpeed * x * dt) * p->getSideMoveRate();
            c.scale.z = std::fabs(std::sqrt(std::max(0.0f, 1.0f - x * x)));
        }
        if (reversePlay) c.reverse = true;
    } else {
        c.kind = KIND_WALK;
        if (x < 0.0f) {
            c.lowerMotion = aimWalk ? 0x421 : 0x417;
            c.upperMotion = aimWalk ? 0x521 : 0x517;
        } else {
            c.lowerMotion = aimWalk ? 0x422 : 0x418;
            c.upperMotion = aimWalk ? 0x522 : 0x518;
        }
        c.speed *= p->getSideMoveRate();
        if (std::fabs(y) > 0.0f) {
            c.slide.z = mFrontBackMoveSpeed * y * dt * p->getFrontMoveRate();
            c.scale.x = std::fabs(std::sqrt(std::max(0.0f, 1.0f - y * y)));
        }
        if (reversePlay) {
            c.speed = -c.speed;
            c.reverse = true;
        }
    }
    return c;
}

f32 MoveState::switchStartFrame(u32 oldId, f32 oldFrame, u32 oldFrames, u32 newId, u32 newFrames, s32 kind,
                                bool* keepRoot) {
    if (keepRoot) *keepRoot = false;
    if (oldFrames == 0 || newFrames == 0) return 0.0f;
    const f32 fn = static_cast<f32>(newFrames);
    const f32 w = fn / static_cast<f32>(oldFrames);
    const u32 n = moveNumber(oldId);
    const bool toRun = kind == KIND_RUN;
    f32 frame;
    bool phased = false;
    if (moveList(oldId) == 0 && n == 0x65) return fn * 0.5f;
    if (moveIsWalkNumber(n)) {
        frame = toRun ? w * oldFrame : oldFrame;
        phased = true;
    } else if (moveIsSideNumber(n)) {
        frame = toRun ? w * oldFrame : oldFrame;
    } else if (moveIsRunNumber(n)) {
        if (toRun) {
            frame = oldFrames != newFrames ? oldFrame * w : oldFrame;
            if (keepRoot) *keepRoot = true;
        } else {
            frame = w * oldFrame;
            phased = true;
        }
    } else {
        return 0.0f;
    }
    if (phased && !isSameFootPhase(oldId, newId)) frame = std::fmod(frame + fn * 0.5f, fn);
    return std::isfinite(frame) ? frame : 0.0f;
}

bool MoveState::wallPushPosition(const KzVector3& position, const KzVector3& start, const KzVector3& end,
                                 const KzVector3& hit, f32 offsetLength, KzVector3* out) {
    KzVector3 dir{end.x - start.x, end.y - start.y, end.z - start.z, 0.0f};
    const f32 len = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
    if (len >= 1.1920929e-7f) dir = KzVector3(dir.x / len, dir.y / len, dir.z / len, 0.0f);
    const KzVector3 p{hit.x - dir.x * offsetLength, hit.y - dir.y * offsetLength - 50.0f,
                      hit.z - dir.z * offsetLength, 0.0f};
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
    const f32 dx = p.x - position.x, dy = p.y - position.y, dz = p.z - position.z;
    if (!(dx * dx + dy * dy + dz * dz < offsetLength * offsetLength)) return false;
    *out = p;
    return true;
}

// ---- life -------------------------------------------------------------------------------------

void MoveState::start(uCharaBase* owner, s32, PointerArgs*) {
    uNpc* p = asPlayer(owner);
    if (!p) return;
    p->mTimer[0].set(0.0f, true);
    armCustomWait(p);
    if (p->mActiveStatus == 5 && !(p->mPlayerFlag & 0x800) && p->isOwnLivePlayer()) {
        if (cACFootInjury* injury = p->getFootInjury()) {
            if (injury->isActive())
                injury->resume();
            else
                injury->start();
        }
    }
}

void MoveState::end(uCharaBase* owner) {
    uNpc* p = asPlayer(owner);
    if (!p) return;
    if (p->mActiveStatus == 5 && !(p->mPlayerFlag & 0x800) && p->isOwnLivePlayer()) {
        if (cACFootInjury* injury = p->getFootInjury()) {
            if (injury->isActive())
                injury->pause();
            else
                injury->finish();
        }
    }
    p->mRootMotionScale = KzVector3(1.0f, 1.0f, 1.0f, 0.0f);
}

void MoveState::exWaitThink(uNpc* p) {
    if (hasBranch()) return;
    if (!p->canExWait()) {
        armCustomWait(p);
        return;
    }
    p->mCustomWaitTimer.updateSecondsFor(p);
    if (!p->mCustomWaitTimer.isFinished()) return;
    const s32 k = p->getExWaitKind();
    if (k == 0 || k == 1)
        setBranchRequest(INDEX_EX_WAIT, k);
    else if (k == 2)
        setBranchRequest(INDEX_CUSTOM_WAIT_READY, 0);
}

void MoveState::thinkPad(uCharaBase* owner) {
    LowerStateBase::thinkPad(owner);
    if (uNpc* p = asPlayer(owner)) exWaitThink(p);
}

void MoveState::thinkAi(uCharaBase* owner) {
    LowerStateBase::thinkAi(owner);
    if (uNpc* p = asPlayer(owner)) exWaitThink(p);
}

void MoveState::move(uCharaBase* owner) {
    uNpc* p = asPlayer(owner);
    if (!p) return;
    const bool aimWalk = isAimWalk(p);
    // The aim wall push asks the game collision for the muzzle's segment;
    // it joins once the game collision manager is in the program.
    (void)aimWalk;

    Choice c = choose(p);
    applyTurn(p, c.turn);

    // Root motion.
    if (p->mActiveStatus == 9) {
        p->mRootMotionScale = KzVector3(0.0f, 0.0f, 0.0f, 0.0f);
    } else if (c.slide.x != 0.0f || c.slide.y != 0.0f || c.slide.z != 0.0f) {
        p->addLocalMove(c.slide);
        p->mRootMotionScale = KzVector3(c.scale.x, c.scale.y, c.scale.z, 0.0f);
    } else {
        p->mRootMotionScale = KzVector3(1.0f, 1.0f, 1.0f, 0.0f);
    }

    const u32 lowerId = moveWeaponList(p, c.lowerMotion);
    const u32 upperId = moveWeaponList(p, c.upperMotion);
    uModel::Motion* layer0 = p->getMotion(0);
    uModel::Motion* layer1 = p->getMotion(1);
    const u32 playing = layer0 ? layer0->mMotionNo : kMoveNoMotion;
    const bool upperFollows = p->mUpperStatus == 0 || p->mUpperStatus == 4;
    // Mirrored play shows only while the upper body reloads.
    const bool reverseApplies = c.reverse && getUpperIndex(p) == UPPER_RELOAD;
    f32 speed = c.speed;
    bool runStarted = false;

    if (lowerId != kMoveNoMotion && lowerId != playing) {
        u32 attr0 = reverseApplies ? uModel::Motion::ATTR_MIRROR : 0u;
        f32 startFrame = 0.0f;
        bool startNew = true;
        if (c.kind == KIND_WALK || c.kind == KIND_RUN) {
            if (p->mActiveStatus == 1)
                speed *= sDamagedMoveSpeed;
            else if (c.kind == KIND_RUN)
                speed *= p->getRunSpeedRate();
            bool keepRoot = false;
            startFrame = switchStartFrame(playing, layer0 ? layer0->mFrame : 0.0f, p->getMotionFrameNum(playing),
                                          lowerId, p->getMotionFrameNum(lowerId), c.kind, &keepRoot);
            if (keepRoot) attr0 |= uModel::Motion::ATTR_CONTINUE_ROOT;
            runStarted = c.kind == KIND_RUN;
        } else if (c.kind == KIND_STAND || c.kind == KIND_WALK_STOP) {
            const u32 layer = p->mLastBodyMotion[0], id = p->mLastBodyMotion[1], attr = p->mLastBodyMotion[2];
            if (!upperFollows && id != kMoveNoMotion) {
                startNew = false;
                uModel::Motion* held = p->getMotion(layer);
                if (held && held->mMotionNo != id) {
                    const f32 frame = layer1 ? layer1->mFrame : 0.0f;
                    const f32 heldSpeed = layer1 ? layer1->mSpeed : 1.0f;
                    p->setMotion(layer, id, 10.0f, frame, heldSpeed, attr);
                }
            }
        }
        if (startNew) {
            p->setMotion(0, lowerId, 10.0f, startFrame, speed, attr0);
            if (upperFollows && upperId != kMoveNoMotion) p->setMotion(1, upperId, 10.0f, startFrame, speed, 1);
        }
    } else if (lowerId != kMoveNoMotion) {
        if (c.turn.on && c.kind == KIND_TURN) {
            moveSetLayerSpeed(p, 0, speed);
            if (p->mLinkedCopy) moveSetLayerSpeed(p->mLinkedCopy, 0, speed);
            if (p->mUpperStatus == 0) moveSetLayerSpeed(p, 1, speed);
        }
        if (p->mUpperStatus == 4 && layer0 && upperId != kMoveNoMotion) {
            const f32 upperSpeed = !c.turn.on && p->mLowerStatus == 3 ? speed * p->getRunSpeedRate() : speed;
            p->setMotion(1, upperId, 10.0f, layer0->mFrame, upperSpeed, 1);
        }
    }

    if (c.kind == KIND_RUN) {
        // A run start outside active status 1 already holds the run rate.
        const f32 runSpeed = runStarted && p->mActiveStatus != 1 ? speed : speed * p->getRunSpeedRate();
        moveSetLayerSpeed(p, 0, runSpeed);
        if (p->mLinkedCopy) moveSetLayerSpeed(p->mLinkedCopy, 0, runSpeed);
        if (p->mUpperStatus == 0) {
            moveSetLayerSpeed(p, 1, runSpeed);
            if (p->mLinkedCopy) moveSetLayerSpeed(p->mLinkedCopy, 1, runSpeed);
        }
    }

    // Mirrored play switched on or off on the playing lower motion.
    layer0 = p->getMotion(0);
    if (layer0 && layer0->hasMotion() && layer0->mMotionNo != p->mLastBodyMotion[1]) {
        const bool mirrored = (layer0->mAttr & uModel::Motion::ATTR_MIRROR) != 0;
        const f32 absSpeed = std::fabs(layer0->mSpeed);
        if (reverseApplies && !mirrored) {
            const f32 s = c.kind == KIND_TURN || c.speed < 0.0f ? -absSpeed : absSpeed;
            p->setMotion(0, layer0->mMotionNo, 10.0f, layer0->mFrame, s, layer0->mAttr | uModel::Motion::ATTR_MIRROR);
        } else if (!c.reverse && mirrored) {
            p->setMotion(0, layer0->mMotionNo, 10.0f, layer0->mFrame, absSpeed,
                         layer0->mAttr & ~uModel::Motion::ATTR_MIRROR);
        }
    }

    if (p->mLowerStatus != 7) p->setLowerStatus(c.kind);
    if (c.kind == KIND_RUN && !p->isNetMoving())
        p->mTimer[0].updateSecondsFor(p);
    else
        p->mTimer[0].set(sRunBreakTime, true);
    if (moveList(lowerId) == 0 && lowerId != kMoveNoMotion && p->mUpperStatus != 2) {
        if (uModel::Motion* upper = p->getMotion(1)) upper->mBlend = 0.0f;
    }
}
