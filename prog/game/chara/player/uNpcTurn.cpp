// uNpc's eased turns and glides, placement, push priority, laser aim angles,
// and the waist pitch and yaw limits with the camera requests that follow a
// stance. The states start the interpolations; applyMove and the turn step
// play them.
#include <cfloat>
#include <cmath>

#include "engine/unit/sUnit.h"
#include "prog/game/camera/sGameCamera.h"
#include "prog/game/camera/uCameraManage.h"
#include "prog/game/chara/cCharaStateManager.h"
#include "prog/game/chara/player/uPlayer.h"
#include "prog/system/utility/angle.h"

namespace {
constexpr f32 kTurnDegToRad = 0.017453292f;
constexpr f32 kTurnEpsilon = 1.1920929e-7f;
constexpr f32 kTurnFar = 3.4028235e38f;

void turnEaseStart(cEaseValue& e, f32 from, f32 to, f32 seconds) {
    e.from = from;
    e.to = to;
    e.time = 0.0f;
    e.duration = seconds;
    e.ease = &easeInOutCosine;
}

bool turnEaseRunning(const cEaseValue& e) { return e.time < e.duration; }

void turnEaseAdvance(cEaseValue& e, f32 seconds) {
    e.time += seconds;
    if (e.time > e.duration) e.time = e.duration;
}

bool turnFinite(f32 v) { return std::isfinite(v); }

KzVector3 turnFlat(const KzVector3& v) { return KzVector3(v.x, v.y, v.z, 0.0f); }

KzVector3 turnNormalize(const KzVector3& v) {
    const f32 len = v.length();
    return len < kTurnEpsilon ? v : KzVector3(v.x / len, v.y / len, v.z / len, 0.0f);
}

f32 turnClampCos(f32 c) { return c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c); }

// Where the ray (o, d) meets the plane through q with normal n; a ray
// parallel to the plane goes "infinitely" far.
KzVector3 turnRayPlane(const KzVector3& o, const KzVector3& d, const KzVector3& n, const KzVector3& q) {
    const f32 nd = n.dot(d);
    const f32 t = (nd > -1e-5f && nd < 1e-5f) ? kTurnFar : -(n.dot(o) - n.dot(q)) / nd;
    return o + d * t;
}

// Turns about the vertical axis: x' = x cos a + z sin a, z' = -x sin a + z cos a.
KzVector3 turnAboutY(const KzVector3& v, f32 a) {
    const f32 c = std::cos(a), s = std::sin(a);
    return KzVector3(v.x * c + v.z * s, v.y, -v.x * s + v.z * c, 0.0f);
}


// Rows 0..14 of the aim limit table (row 10 is never selected).
constexpr uNpc::AimLimit kTurnAimLimits[15] = {
    {-70.0f, 60.0f, 0.0f, 0.0f, true},   {-70.0f, 60.0f, 0.0f, 0.0f, true},  {-70.0f, 60.0f, 0.0f, 0.0f, true},
    {0.0f, 0.0f, 0.0f, 0.0f, true},      {-85.0f, 75.0f, 0.0f, 0.0f, false}, {-30.0f, 20.0f, 0.0f, 0.0f, true},
    {-70.0f, 40.0f, 0.0f, 0.0f, true},   {0.0f, 0.0f, 0.0f, 0.0f, false},    {-70.0f, 60.0f, 0.0f, 0.0f, true},
    {-70.0f, 60.0f, 0.0f, 0.0f, true},   {0.0f, 0.0f, 0.0f, 0.0f, false},    {-30.0f, 20.0f, 110.0f, -110.0f, false},
    {-30.0f, 20.0f, 0.0f, 0.0f, true},   {-40.0f, 5.0f, 90.0f, -45.0f, false}, {-40.0f, 15.0f, 45.0f, -45.0f, false},
};
}  // namespace

const uNpc::AimLimit& uNpc::getAimLimit(s32 row) { return kTurnAimLimits[row >= 0 && row < 15 ? row : 0]; }

f32 uNpc::getInputScale(s32 row) { return row == 13 || row == 14 ? 1.2f : 1.0f; }

// ---- eased turns and glides -----------------------------------------------------------

void uNpc::setSwimVelocity(const KzVector3& v, EaseFunction ease) { mSwimVelocity.startFrom(v, v, 0.0f, ease); }

void uNpc::startTurnMove(const KzVector3& point, f32 seconds) {
    mTurnBlend.startFrom(turnFlat(mPos), point, seconds, easeInOutCosine);
    // A glide replaces a pending move-to request.
    if (mPlayerFlag & 0x8000000u) mPlayerFlag &= ~0x8000000u;
}

void uNpc::startTurnY(f32 yaw, f32 seconds) {
    const f32 c = getAngle().y;
    const f32 d = yaw - c;
    if (!turnFinite(d)) return;
    // The short way round.
    turnEaseStart(mBlendA, c, c + normalizeAngle(d), seconds);
}

void uNpc::startTurnYToPoint(const KzVector3& point, f32 seconds) { startTurnY(calcAngleY(mPos, point), seconds); }

bool uNpc::startTurnToOffset(const KzVector3& point, f32 yaw, f32 seconds, const KzVector3& offset, bool keepOffsetHeight) {
    // Without a finite facing the spot cannot be placed: gliding to a NaN
    // point would leave the character there for good.
    if (!turnFinite(yaw)) return false;
    const f32 s = std::sin(yaw + angle::PI);
    const f32 c = std::cos(yaw + angle::PI);
    const KzVector3 to(point.x + c * offset.x + s * offset.z, keepOffsetHeight ? point.y + offset.y : mPos.y,
                       point.z - s * offset.x + c * offset.z, 0.0f);
    mTurnBlend.startFrom(turnFlat(mPos), to, seconds, easeInOutCosine);
    // The reference's own facing, not wrapped: callers hand matching yaws.
    turnEaseStart(mBlendA, getAngle().y, yaw, seconds);
    return true;
}

void uNpc::finishTurn() {
    mBlendA.time = mBlendA.duration;
    mBlendB.time = mBlendB.duration;
    mTurnBlend.mTime = mTurnBlend.mDuration;
}

bool uNpc::isTurning() const {
    return mTurnBlend.mTime < mTurnBlend.mDuration || turnEaseRunning(mBlendA) || turnEaseRunning(mBlendB);
}

void uNpc::setPosAngle(const KzVector3& position, const KzVector3& angles) {
    mPos = turnFlat(position);
    setAngle(angles);
    // The tiny chains reset here once the character has them.
}

void uNpc::onFallOut() {
    if (isAiControlled() && (mControlFlag & 0x4)) {
        // Far below the stage; the stage adjuster re-seats it once it exists.
        mPos = KzVector3(0.0f, -100000.0f, 0.0f, 0.0f);
        return;
    }
    if (cCharaStateManager* lower = getStateManager()) lower->changeState(50, 0, nullptr);
    flag |= 0x80000000u;
}

s32 uNpc::getPushPriority(s32 kind) const {
    static constexpr s32 kAi[7] = {0, 1, 11, 280, 151, 161, 290};
    static constexpr s32 kOther[7] = {0, 0, 10, 140, 150, 160, 270};
    if (kind < 0 || kind > 6) return -1;
    // The partner think's flag 0x200 keeps kinds 3 and 6 once the think exists.
    return isAiControlled() ? kAi[kind] : kOther[kind];
}

void uNpc::setPushPriority(s32 kind) {
    const s32 priority = getPushPriority(kind);
    // The object adjuster takes the priority once it is in the program.
    (void)priority;
}

// ---- laser aim angles ---------------------------------------------------------------------

f32 uNpc::calcBeamPitch(KzVector3 S, KzVector3 D, const KzVector3& P, KzVector3 C, KzVector3 W, const KzVector3& T,
                        f32 a) {
    if (a != 0.0f) {
        W = turnAboutY(W - P, a) + P;
        S = turnAboutY(S - P, a) + P;
        D = turnAboutY(D, a);
        C = turnAboutY(C, a);
    }
    const KzVector3 N(-D.z, 0.0f, D.x, 0.0f);
    const KzVector3 Q0 = S - D * 200.0f;
    const KzVector3 Q1 = turnRayPlane(Q0, D, KzVector3(C.x, 0.0f, C.z, 0.0f), P);
    const KzVector3 Q2 = turnRayPlane(Q1, N, N, P);
    const KzVector3 Tp = turnRayPlane(T, N, N, P);
    const KzVector3 A = Tp - W, B = Q2 - W;
    const f32 lenA = A.length(), lenB = B.length();
    const KzVector3 An = turnNormalize(A), Bn = turnNormalize(B), Dn = turnNormalize(D);
    const f32 beta = std::acos(turnClampCos(Dn.dot(Bn)));
    const f32 sinBeta = std::sin(beta);
    if (lenA < kTurnEpsilon || sinBeta == 0.0f) return 0.0f;
    const f32 gamma = std::asin(turnClampCos(sinBeta * lenB / lenA));
    const f32 L = lenA / (std::sin(angle::PI * 0.5f - gamma) * sinBeta);
    const KzVector3 V = turnNormalize(Q2 + Dn * L - W);
    const f32 theta = std::acos(turnClampCos(V.dot(An)));
    return V.cross(An).dot(KzVector3(N.x, 0.0f, N.z, 0.0f)) > 0.0f ? -theta : theta;
}

f32 uNpc::calcBeamYaw(const KzVector3& S, const KzVector3& D, const KzVector3& P, const KzVector3& C,
                      const KzVector3& R, const KzVector3& T) {
    const KzVector3 Q0 = S - D * 200.0f;
    const KzVector3 Q1 = turnRayPlane(Q0, D, KzVector3(C.x, 0.0f, C.z, 0.0f), P);
    const KzVector3 A(T.x - P.x, 0.0f, T.z - P.z, 0.0f);
    const f32 lenA = A.length();
    const KzVector3 An = turnNormalize(A);
    const f32 b = KzVector3(Q1.x - P.x, 0.0f, Q1.z - P.z, 0.0f).length();
    const KzVector3 Dn = turnNormalize(KzVector3(D.x, 0.0f, D.z, 0.0f));
    const KzVector3 Rn = turnNormalize(KzVector3(R.x, 0.0f, R.z, 0.0f));
    const f32 alpha = std::acos(turnClampCos(Rn.dot(Dn)));
    const f32 sinAlpha = std::sin(alpha);
    if (lenA < kTurnEpsilon || sinAlpha == 0.0f) return 0.0f;
    const f32 delta = std::asin(turnClampCos(sinAlpha * b / lenA));
    const f32 L = std::sin(angle::PI - delta - alpha) * lenA / sinAlpha;
    const KzVector3 V = turnNormalize(KzVector3(Q1.x + L * Dn.x - P.x, 0.0f, Q1.z + L * Dn.z - P.z, 0.0f));
    const f32 theta = std::acos(turnClampCos(V.dot(An)));
    return V.cross(An).y < 0.0f ? -theta : theta;
}

// The laser sight gives the beam once the weapons are in the program; without
// one both angles are 0.
f32 uNpc::calcLaserPitchTo(const KzVector3& target, f32 yawOffset) {
    (void)target;
    (void)yawOffset;
    return 0.0f;
}

f32 uNpc::calcLaserYawTo(const KzVector3& target) {
    (void)target;
    return 0.0f;
}

// ---- waist pitch, yaw limits and camera ----------------------------------------------------

uCameraManage* uNpc::getCameraManage() const {
    sGameCamera* cameras = sGameCamera::getInstance();
    if (!cameras) return nullptr;
    return mSerialID == sPlayer::getSelfSerialId() ? cameras->getSelfManage() : cameras->getPartnerManage();
}

void uNpc::addWaistRotateX(f32 delta) {
    const AimLimit& row = getAimLimit(getLimitRow());
    f32 x = mWaistRotate[0] + delta;
    const f32 lo = row.pitchMin * kTurnDegToRad, hi = row.pitchMax * kTurnDegToRad;
    x = x < lo ? lo : (x > hi ? hi : x);
    uCameraManage* manager = getCameraManage();
    if (!manager) {
        mWaistRotate[0] = x;
        return;
    }
    // Outside aiming the third-person camera adds its own pitch offset and
    // limits by character once it offers them; the manager keeps the rest.
    manager->mPitchOffset = x - (manager->getBasePitch() + manager->mAimAngle[0]);
    mWaistRotate[0] = x;
}

bool uNpc::clampYawRotation(f32 delta, f32* out) const {
    if (getThinkMode() == THINK_PAD && (mPlayerFlag & 0x100000)) return false;
    const s32 r = getLimitRow();
    const AimLimit& row = getAimLimit(r);
    if (row.freeYaw) {
        *out = delta;
        return true;
    }
    const f32 diff = getAngle().y - mUpdateActiveStatusBaseRotate;
    f32 d = std::acos(turnClampCos(std::cos(diff))) * 57.295776f;
    if (std::sin(diff) < 0.0f) d = -d;
    f32 plus = row.yawPlus, minus = row.yawMinus;
    if (r == 13 && getThinkMode() != THINK_PAD) {
        plus = row.yawMinus;
        minus = row.yawPlus;
    }
    f32 room;
    if (delta < 0.0f) {
        room = minus - d;
        if (room >= kTurnEpsilon) {
            *out = 0.0f;
            return false;
        }
    } else {
        room = plus - d;
        if (room <= kTurnEpsilon) {
            *out = 0.0f;
            return false;
        }
    }
    room *= kTurnDegToRad;
    *out = std::fabs(delta) > std::fabs(room) ? room : delta;
    return true;
}

void uNpc::resetWaistRotateX() {
    mWaistRotate[0] = 0.0f;
    addWaistRotateX(0.0f);
    mControlFlag |= 0x4000;
}

void uNpc::requestTurn(const KzVector3& position, f32 yaw, f32 pitch, f32 seconds) {
    startTurnMove(position, seconds);
    const f32 c = getAngle().y;
    if (turnFinite(yaw) && turnFinite(yaw - c)) turnEaseStart(mBlendA, c, c + normalizeAngle(yaw - c), seconds);
    if (turnFinite(pitch)) turnEaseStart(mBlendB, mWaistRotate[0], pitch, seconds);
    mPlayerFlag &= ~0x8000000u;
}

bool uNpc::updateTurn() {
    const f32 dt = getFrameSeconds();
    if (mTurnBlend.mTime < mTurnBlend.mDuration) {
        const KzVector3 before = mTurnBlend.value();
        mTurnBlend.mTime += dt;
        if (mTurnBlend.mTime > mTurnBlend.mDuration) mTurnBlend.mTime = mTurnBlend.mDuration;
        addMove(mTurnBlend.value() - before);
    }
    if (turnEaseRunning(mBlendA)) {
        turnEaseAdvance(mBlendA, dt);
        setAngleY(mBlendA.getValue());
    }
    if (turnEaseRunning(mBlendB)) {
        turnEaseAdvance(mBlendB, dt);
        f32 w = mBlendB.getValue() - mWaistRotate[0];
        w = turnFinite(w) ? normalizeAngle(w) : 0.0f;
        addWaistRotateX(w);
    }
    return isTurning();
}

void uNpc::changeCameraByStatus(s32 status, bool force) {
    if (mPlayerFlag & 0x80000) return;
    if ((mPlayerFlag & 0x2) && !force) return;
    uCameraManage* manager = getCameraManage();
    if (!manager) return;
    // The stance's camera number on the camera in use; flag 0 re-seats it.
    auto number = [&](s32 n, bool seat) {
        manager->changeCameraKeepMode(manager->mCameraNo, n);
        if (seat) manager->setFlag(uCameraManage::FLAG_ADJUST, true);
    };
    switch (status) {
        case 3: number(33, true); break;
        case 4: number(41, true); break;
        case 5: number(49, false); break;
        case 6: number(81, false); break;
        default:
            manager->changeCameraKeepMode(manager->getCameraIndex(uCameraManage::CAM_TPS), 0);
            manager->setFlag(uCameraManage::FLAG_ADJUST, true);
            break;
    }
}

void uNpc::addChaser(cUnit* unit) {
    if (!unit) return;
    if (mChasers.size() == mChasers.capacity()) mChasers.reserve(mChasers.size() + 16);
    mChasers.push_back(unit);
    if (mActiveStatus == 4 && !(mPlayerFlag & 0x80000)) {
        if (uCameraManage* manager = getCameraManage()) manager->changeCameraKeepMode(manager->mCameraNo, 42);
    }
}

void uNpc::removeChaser(cUnit* unit) {
    for (auto it = mChasers.begin(); it != mChasers.end(); ++it) {
        if (*it != unit) continue;
        mChasers.erase(it);
        if (mChasers.empty() && mActiveStatus == 4 && !(mPlayerFlag & 0x80000)) {
            if (uCameraManage* manager = getCameraManage()) manager->changeCameraKeepMode(manager->mCameraNo, 41);
        }
        return;
    }
}
