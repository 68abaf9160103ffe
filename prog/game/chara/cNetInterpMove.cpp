#include "prog/game/chara/cNetInterpMove.h"

#include <cfloat>
#include <cmath>

#include "engine/app/sMain.h"
#include "engine/core/KzMatrix.h"
#include "engine/core/KzSinTable.h"
#include "prog/game/chara/cCharaNet.h"
#include "prog/game/chara/cCharaStateManager.h"
#include "prog/game/chara/uCharaBase.h"

KZ_DTI_DEFINE(cNetInterpMove, KzObject_Game<KzMemoryAllocator::UNIT>, 0, 0);

namespace {

constexpr f32 kInterpPi = 3.14159265f;
constexpr f32 kInterpDeg = kInterpPi / 180.0f;
// Arrival tolerance of turns, classification tolerances.
constexpr f32 kInterpTurnDone = 0.17453294f;
constexpr f32 kInterpTol15 = 0.2617994f;
constexpr f32 kInterpTol45 = 0.7853982f;
constexpr f32 kInterpTol150 = 2.6179938f;
constexpr f32 kInterpStuckTime = 1.0f;
// The stage adjuster's radius (the arrival distance) as the character's set-up gives it.
constexpr f32 kInterpArriveRadius = 40.0f;

f32 interpWrap(f32 t) {
    if (!std::isfinite(t)) return 0.0f;
    t = std::fmod(t, 2.0f * kInterpPi);
    if (t > kInterpPi) t -= 2.0f * kInterpPi;
    if (t < -kInterpPi) t += 2.0f * kInterpPi;
    return t;
}

// The cosine through the engine's sine table.
f32 interpCos(f32 degrees) {
    const f32 radians = degrees * kInterpDeg;
    const u32 index = (sinTableIndex(radians * static_cast<f32>(kSinTableSize) / (2.0f * kInterpPi)) + 1024) &
                      (kSinTableSize - 1);
    return sinTable()[index];
}

bool interpIsZero(const KzVector3& v) {
    return std::fabs(v.x) < FLT_EPSILON && std::fabs(v.y) < FLT_EPSILON && std::fabs(v.z) < FLT_EPSILON;
}

bool interpSame(const KzVector3& a, const KzVector3& b) { return interpIsZero(a - b); }

f32 interpSeconds() {
    const sMain* main = sMain::getInstance();
    if (!main || main->mFps <= 0.0f) return 1.0f / 30.0f;
    return main->mDeltaTime / main->mFps;
}

bool interpIsClass(const uCharaBase* c, u32 id) { return c->getCharaID() == id; }

f32 interpStuckLimit(u32 kind, bool player, bool stance) {
    if (kind == cNetInterpMove::KIND_BACK) return 2.5f;
    if (kind == cNetInterpMove::KIND_RUN) return player && stance ? 4.0f : 10.0f;
    return 4.0f;
}

}  // namespace

void cNetInterpMove::Node::reset() {
    mPos = KzVector3{0.0f, 0.0f, 0.0f, 0.0f};
    mAngle = KzVector3{0.0f, 0.0f, 0.0f, 0.0f};
    mKind = KIND_NONE;
    mMotion = NO_MOTION;
    mSpeed = 1.0f;
    mElapsed = 0.0f;
}

cNetInterpMove::cNetInterpMove(uCharaBase* owner) : mpOwner(owner) {
    if (owner && owner->isPlayer()) mpPlayer = owner;
    mStuckTimer.set(kInterpStuckTime, true);
}

cNetInterpMove::~cNetInterpMove() {
    mStuckTimer.reset();
    reset();
    mQueue.clear();
}

void cNetInterpMove::freeNode(Node* node) {
    mQueue.unlink(node);
    node->reset();
}

void cNetInterpMove::reset() {
    for (Node& n : mNodes) {
        if (n.linked()) mQueue.unlink(&n);
        n.reset();
    }
    // The stage adjuster of the two climbing enemy classes goes back to its
    // normal mode here once the adjuster is in the character.
}

bool cNetInterpMove::isSendableState(s32 stateNo, u32 flags) {
    if (stateNo <= 0) return false;
    return stateNo < (flags == 0 ? 4 : 3) || stateNo == 6;
}

bool cNetInterpMove::isHeldState(s32 stateNo, u32 flags) {
    return flags == 0 && (stateNo == 4 || stateNo == 5 || stateNo == 7 || stateNo == 11 || stateNo == 14);
}

bool cNetInterpMove::hasQueuedMotion() const {
    const Node* head = mQueue.front();
    return head && head->mMotion != NO_MOTION;
}

bool cNetInterpMove::needsWarp(s32 stateNo, u32 flags, const KzVector3& offset) const {
    if (!mpOwner) return false;
    if (offset.length() > mpOwner->getInterpWarpDistance()) return true;
    if (mpOwner->isHidden()) return true;
    // A player standing in a block that is not loaded here jumps too, once
    // the stage adjuster and the background loader can be asked.
    if (flags == 0) {
        const s32 no = mpOwner->getNowStateNo();
        if (no == 4 || no == 8 || no == 9 || no == 11) return true;
    }
    return false;
}

void cNetInterpMove::receiveSample(const KzVector3& position, const KzVector3& angles, s32 stateNo, u32 flags) {
    if (!mpOwner || !chara_net::isInSession() || mpOwner->isNetOriginal() || stateNo == 13) return;
    KzVector3 p{position.x, position.y, position.z, 0.0f};
    KzVector3 a{angles.x, angles.y, angles.z, 0.0f};
    KzVector3 offset = mpOwner->mPos - p;
    if (mpPlayer && (mpOwner->flag & uCharaBase::FLAG_PLAYER_FLAT)) offset.y = 0.0f;
    if (mpPlayer && flags == 0) a.x = mpOwner->getAimPitch();
    if (!needsWarp(stateNo, flags, offset)) {
        if (isSendableState(stateNo, flags)) {
            if (stateNo != 1 && stateNo != 2 && stateNo != 3) reset();
            queueSample(p, a);
            return;
        }
        if (!isHeldState(stateNo, flags)) {
            if ((stateNo == 3 && flags != 0) || mQueue.empty()) return;
            reset();
            return;
        }
    }
    mpOwner->onInterpWarp(mpOwner->mPos, p);
    jumpTo(p, a);
    reset();
}

void cNetInterpMove::jumpTo(const KzVector3& position, const KzVector3& angles) {
    mpOwner->mPos = KzVector3{position.x, position.y, position.z, 0.0f};
    if (mpPlayer) {
        mpOwner->setAimAngles(angles.x, angles.y);
    } else {
        mpOwner->setAngle(KzVector3{angles.x, angles.y, 0.0f, 0.0f});
    }
    // The stage adjuster grounds the character again on its next step once it is in the character.
}

void cNetInterpMove::queueSample(const KzVector3& position, const KzVector3& angles) {
    if (!chara_net::isInSession() || !mpOwner) return;
    if (mQueue.empty()) {
        const KzVector3 d = position - mpOwner->mPos;
        if (d.length() <= mpOwner->getInterpStopRadius()) {
            const KzVector3 own = mpOwner->getAngle();
            const f32 yaw = std::fabs(interpWrap(angles.y - own.y));
            const u32 id = mpOwner->getCharaID();
            if (mpPlayer || (mpOwner->flag & uCharaBase::FLAG_FREE_3D)) {
                const f32 pitch = std::fabs(interpWrap(angles.x - mpOwner->getAimPitch()));
                if (yaw < kInterpTol15 && pitch < 10.0f * kInterpDeg) return;
            } else if (id == 0x80031210u || id == 0x80031211u) {
                if (mpOwner->getStateManager()->mNowStateID == 2) return;
                if (yaw < 50.0f * kInterpDeg) return;
            } else if ((mpOwner->isEnemy() && (id & 0xF00FFF00u) == 0x80031000u) || id == 0x80031410u) {
                if (yaw < kInterpTol15) return;
            }
        }
    } else {
        Node* newest = mQueue.back();
        if (interpSame(newest->mPos, position)) {
            newest->reset();
            newest->mPos = position;
            newest->mAngle = angles;
            return;
        }
    }
    Node* node = nullptr;
    for (Node& n : mNodes)
        if (isFree(&n)) {
            node = &n;
            break;
        }
    if (!node) {
        node = mQueue.front();
        freeNode(node);
    }
    node->reset();
    node->mPos = position;
    node->mAngle = angles;
    mQueue.push_back(node);
}

u32 cNetInterpMove::classifyMove(const KzVector3& cPos, const KzVector3& cAngle, const KzVector3& tPos,
                                 const KzVector3& tAngle) {
    uCharaBase* o = mpOwner;
    KzVector3 d = tPos - cPos;
    if (mpPlayer && (o->flag & uCharaBase::FLAG_PLAYER_FLAT)) d.y = 0.0f;
    const f32 dist = d.length();
    if (!interpIsZero(d) && dist >= FLT_EPSILON) d = d * (1.0f / dist);
    const f32 t = interpWrap(tAngle.y - cAngle.y);
    if (dist <= o->getInterpStopRadius()) {
        uCharaBase::InterpMotion about;
        o->getInterpMotion(&about, KIND_ABOUT_TURN);
        if (std::fabs(t) > kInterpTol150 && about.motion != NO_MOTION) return KIND_ABOUT_TURN;
        if (t > kInterpTol15) return KIND_TURN_LEFT;
        if (t < -kInterpTol15) return KIND_TURN_RIGHT;
        return KIND_STAY;
    }
    bool run = dist > o->getInterpRunDistance();
    if (o->flag & uCharaBase::FLAG_FREE_3D) return run ? KIND_RUN : KIND_WALK;
    const bool stance = mpPlayer && mpPlayer->isSpecialStance();
    if (mpPlayer && (!mpPlayer->canInterpRun() || stance)) run = false;
    KzMatrix rot;
    rot.setRotation(o->mOrder, KzVector3{cAngle.x, cAngle.y, cAngle.z, 0.0f});
    const KzVector3 side{rot.m[0][0], rot.m[0][1], rot.m[0][2], 0.0f};
    const KzVector3 forward{rot.m[2][0], rot.m[2][1], rot.m[2][2], 0.0f};
    const f32 front = forward.dot(d);
    if (front > interpCos(o->getInterpForwardCone())) {
        if (run) return KIND_RUN;
        if (mpPlayer && !stance) {
            uCharaBase::InterpMotion runMotion;
            o->getInterpMotion(&runMotion, KIND_RUN);
            const uModel::Motion* layer = o->getMotion(0);
            if (runMotion.motion != NO_MOTION && layer && layer->mMotionNo == runMotion.motion) return KIND_RUN;
        }
        return KIND_WALK;
    }
    if (front > interpCos(o->getInterpBehindCone())) {
        if (run) return KIND_RUN;
        if (std::fabs(t) < kInterpTol45) return side.dot(d) > 0.0f ? KIND_SIDE_RIGHT : KIND_SIDE_LEFT;
        return KIND_WALK;
    }
    if (dist <= o->getInterpBackStepLimit() || (mpPlayer && mpPlayer->canInterpRun() && stance)) return KIND_BACK;
    return KIND_RUN;
}

void cNetInterpMove::classify(Node* head) {
    const u32 kind = classifyMove(mpOwner->mPos, mpOwner->getAngle(), head->mPos, head->mAngle);
    uCharaBase::InterpMotion record;
    mpOwner->getInterpMotion(&record, kind);
    if (record.motion == NO_MOTION) mpOwner->getInterpMotion(&record, KIND_WALK);
    head->mKind = kind;
    if (head->mMotion != NO_MOTION || kind != KIND_STAY) {
        playMoveMotion(kind, record.motion, record.speed, record.flags);
        head->mMotion = record.motion;
    }
    head->mSpeed = record.motion == NO_MOTION ? 1.0f : record.speed;
}

void cNetInterpMove::playMoveMotion(u32 kind, u32 motion, f32 speed, u32 flags) {
    if (motion == NO_MOTION) return;
    uCharaBase* o = mpOwner;
    uModel::Motion* layer = o->getMotion(0);
    const bool same = layer && layer->mMotionNo == motion;
    const f32 frame = same ? layer->mFrame : 0.0f;
    if (mpPlayer) {
        f32 blend = (o->flag & uCharaBase::FLAG_FREE_3D) ? 30.0f : 10.0f;
        if (same) blend = 0.0f;
        const bool stance = mpPlayer->isSpecialStance();
        if ((kind == KIND_TURN_LEFT || kind == KIND_TURN_RIGHT) && stance) speed *= 0.55f;
        mpPlayer->setInterpPosture(kind);
        const s32 action = mpPlayer->getActionMode();
        const u32 motionFlags = kind == KIND_STAY && (action == 6 || action == 10 || action == 11) ? 5 : 1;
        o->uGameModel::setMotion(0, motion, blend, frame, speed, motionFlags);
        const s32 upper = mpPlayer->getUpperBodyMode();
        if (!(o->flag & uCharaBase::FLAG_FREE_3D) && (upper == 0 || upper == 3 || upper == 4)) {
            const u32 upperMotion = mpPlayer->getInterpUpperMotion(kind);
            if (upperMotion != NO_MOTION) o->uGameModel::setMotion(1, upperMotion, blend, frame, speed, 1);
        }
        return;
    }
    o->uGameModel::setMotion(0, motion, 10.0f, frame, speed, flags);
}

bool cNetInterpMove::isSampleReached(const Node* head) const {
    const uCharaBase* o = mpOwner;
    bool reached = false;
    const u32 k = head->mKind;
    if (k >= KIND_WALK && k <= KIND_RUN) {
        KzVector3 d = head->mPos - o->mPos;
        if (mpPlayer && (o->flag & uCharaBase::FLAG_PLAYER_FLAT)) d.y = 0.0f;
        const f32 radius = mQueue.size() > 1 ? 2.0f * kInterpArriveRadius : kInterpArriveRadius;
        reached = d.length() <= radius;
    } else if (k == KIND_NONE) {
        reached = true;
    } else {
        const KzVector3 own = o->getAngle();
        reached = std::fabs(interpWrap(head->mAngle.y - own.y)) < kInterpTurnDone;
        if (reached && (mpPlayer || (o->flag & uCharaBase::FLAG_FREE_3D)))
            reached = std::fabs(interpWrap(head->mAngle.x - o->getAimPitch())) < kInterpTurnDone;
    }
    return reached && mpOwner->isInterpMoveDone(k);
}

void cNetInterpMove::update() {
    if (!mpOwner || !chara_net::isInSession() || mQueue.empty()) return;
    uCharaBase* o = mpOwner;
    if (o->isNetOriginal()) {
        reset();
        return;
    }
    if (mpPlayer && (o->flag & uCharaBase::FLAG_FREE_3D)) mpPlayer->commitBlendVector();
    Node* head = mQueue.front();
    bool fresh = false;
    if (head->mKind == KIND_NONE) {
        classify(head);
        mStuckTimer.set(kInterpStuckTime, true);
        fresh = true;
    }
    const f32 dt = interpSeconds();
    head->mElapsed += dt;
    bool reached = false;
    if (head->mElapsed > o->getInterpTimeout()) {
        jumpTo(head->mPos, head->mAngle);
        reached = true;
    }
    const bool free3d = (o->flag & uCharaBase::FLAG_FREE_3D) != 0;
    const u32 k = head->mKind;
    if (!reached && k >= KIND_WALK && k <= KIND_RUN) {
        KzVector3 d = head->mPos - o->mPos;
        if (!free3d) d.y = 0.0f;
        if (!interpIsZero(d) && !fresh) {
            // The push and stage corrections of the frame, against the way
            // to the sample, count as being stuck; without the adjusters in
            // the character there is none and the timer restarts.
            const KzVector3 correction{0.0f, 0.0f, 0.0f, 0.0f};
            if (correction.length() > interpStuckLimit(k, mpPlayer != nullptr, mpPlayer && mpPlayer->isSpecialStance()) &&
                correction.dot(d) < 0.0f) {
                if (mStuckTimer.updateSeconds()) {
                    jumpTo(head->mPos, head->mAngle);
                    reached = true;
                }
            } else {
                mStuckTimer.set(kInterpStuckTime, true);
            }
        }
        if (!reached && !interpIsZero(d)) {
            f32 speed;
            if (free3d) speed = k == KIND_RUN ? o->getInterpFreeRunSpeed() : o->getInterpFreeWalkSpeed();
            else if (k == KIND_BACK) speed = o->getInterpBackSpeed();
            else if (k == KIND_SIDE_RIGHT || k == KIND_SIDE_LEFT) speed = o->getInterpSideStepSpeed();
            else if (k == KIND_RUN) speed = o->getInterpRunSpeed();
            else speed = o->getInterpWalkSpeed();
            const f32 step = speed * dt * head->mSpeed;
            const f32 len = d.length();
            if (len > step && len > 0.0f) d = d * (step / len);
            o->addMove(d);
        }
    }
    if (!reached && k < KIND_NONE) {
        KzVector3 target = head->mAngle;
        if (k == KIND_RUN || (free3d && k >= KIND_WALK && k <= KIND_RUN)) {
            const KzVector3 d = head->mPos - o->mPos;
            const f32 horiz = std::sqrt(d.x * d.x + d.z * d.z);
            target.y = std::atan2(d.x, d.z);
            target.x = -std::atan2(d.y, horiz);
        }
        f32 turn;
        if (free3d) turn = o->getInterpFreeTurnSpeed();
        else if (k >= KIND_WALK && k <= KIND_RUN) turn = o->getInterpMoveTurnSpeed();
        else if (k == KIND_ABOUT_TURN) turn = o->getInterpAboutTurnSpeed();
        else if ((k == KIND_TURN_LEFT || k == KIND_TURN_RIGHT) && mpPlayer && mpPlayer->isSpecialStance())
            turn = o->getInterpTurnSpeed() * 0.55f;
        else turn = o->getInterpTurnSpeed();
        const KzVector3 own = o->getAngle();
        const f32 maxYaw = turn * dt * kInterpDeg * head->mSpeed;
        f32 dy = interpWrap(target.y - own.y);
        if (dy > maxYaw) dy = maxYaw;
        if (dy < -maxYaw) dy = -maxYaw;
        const f32 yaw = own.y + dy;
        f32 pitchStep = 0.0f;
        if (mpPlayer || free3d) {
            const f32 maxPitch = (free3d ? 90.0f : 60.0f) * dt * kInterpDeg * head->mSpeed;
            pitchStep = interpWrap(target.x - o->getAimPitch());
            if (pitchStep > maxPitch) pitchStep = maxPitch;
            if (pitchStep < -maxPitch) pitchStep = -maxPitch;
        }
        if (mpPlayer) {
            o->setAngleY(yaw);
            mpPlayer->addWaistPitch(pitchStep);
        } else {
            o->setAngle(KzVector3{own.x + pitchStep, yaw, 0.0f, 0.0f});
        }
    }
    if (!reached) reached = isSampleReached(head);
    if (!reached) {
        const s32 no = o->getNowStateNo();
        if (no >= 1 && no <= 3) {
            uCharaBase::InterpMotion record;
            o->getInterpMotion(&record, k);
            const uModel::Motion* layer = o->getMotion(0);
            if (record.motion != NO_MOTION && layer && layer->mMotionNo != record.motion)
                playMoveMotion(k, record.motion, record.speed, record.flags);
        }
        return;
    }
    const bool wasRun = k == KIND_RUN;
    const KzVector3 lastPos = head->mPos;
    const KzVector3 lastAngle = head->mAngle;
    const bool hadMotion = head->mMotion != NO_MOTION;
    freeNode(head);
    if (mQueue.empty()) {
        if (wasRun) queueSample(lastPos, lastAngle);
        if (mQueue.empty()) {
            settleIdle(hadMotion);
            reset();
        }
    }
}

void cNetInterpMove::settleIdle(bool hadMotion) {
    if (!chara_net::isInSession() || !hadMotion) return;
    const s32 no = mpOwner->getNowStateNo();
    if (no < 1 || no > 3) return;
    const s32 index = mpOwner->getStateManager()->mNowStateID;
    if (mpPlayer && index == 5 && mpPlayer->hasStickInput()) {
        uModel::Motion* layer = mpOwner->getMotion(0);
        if (layer && layer->hasMotion())
            mpOwner->uGameModel::setMotion(0, layer->mMotionNo, 0.0f, layer->mFrame, layer->mSpeed, layer->mAttr);
        return;
    }
    if (interpIsClass(mpOwner, 0x80031410u) && index == 1) return;
    uCharaBase::InterpMotion record;
    mpOwner->getInterpMotion(&record, KIND_STAY);
    playMoveMotion(KIND_STAY, record.motion, record.speed, record.flags);
}

u32 cNetInterpMove::canPlayMotion(u32 layer, u32 motion) const {
    if (!mpOwner) return 0;
    if (!chara_net::isInSession()) return 1;
    if (mpOwner->getThinkMode() != uCharaBase::THINK_NET) return 2;
    const Node* head = mQueue.front();
    if (!head || head->mMotion == NO_MOTION) return 3;
    if (motion == NO_MOTION) return 5;
    if (mpPlayer) {
        if (layer == 0) return 9;
        const s32 upper = mpPlayer->getUpperBodyMode();
        return layer == 1 && (upper == 0 || upper == 3 || upper == 4) ? 6 : 4;
    }
    const u32 id = mpOwner->getCharaID();
    if (id == 0x80031210u || id == 0x80031211u) return mpOwner->getStateManager()->mNowStateID == 2 ? 7 : 4;
    if (id != 0x80031230u && id != 0x80031240u) return layer == 0 ? 9 : 4;
    uCharaBase::InterpMotion record;
    mpOwner->getInterpMotion(&record, head->mKind);
    return motion == record.motion ? 4 : 8;
}

void cNetInterpMove::replayHeadMotion() {
    Node* head = mQueue.front();
    if (!mpPlayer || !head || head->mMotion == NO_MOTION) return;
    head->mMotion = NO_MOTION;
    classify(head);
}

void cNetInterpMove::setPitchSample(f32 pitch, u32 flags) {
    if (!mpOwner) return;
    KzVector3 pos = mpOwner->mPos;
    KzVector3 angles = mpOwner->getAngle();
    if (const Node* newest = mQueue.back()) {
        pos = newest->mPos;
        angles = newest->mAngle;
    }
    angles.x = pitch;
    receiveSample(pos, angles, mpOwner->getNowStateNo(), flags);
}
