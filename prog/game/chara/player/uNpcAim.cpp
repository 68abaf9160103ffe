// uNpc's aiming services: the aim camera request, the characters a beam
// points at, the emulated gyro aim and what the cameras ask of a player.
#include <cmath>

#include "prog/game/camera/uCameraManage.h"
#include "prog/game/chara/player/uPlayer.h"
#include "prog/game/chara/uCnsWaistControl.h"
#include "prog/game/pad/sGamePad.h"

namespace {
constexpr f32 kAimDegToRad = 0.017453292f;
constexpr f32 kAimSphereRadius = 40.0f;

// The camera control info of a hand without a weapon: wait camera 0, aim
// and reload cameras 1.
struct AimCameraInfo {
    u32 flags;
    s32 waitCamera, aimCamera, reloadCamera;
};
constexpr AimCameraInfo kAimDefaultInfo = {0, 0, 1, 1};

// Whether the segment from s along unit d over len passes within r of c.
bool aimSegmentHitsSphere(const KzVector3& s, const KzVector3& d, f32 len, const KzVector3& c, f32 r) {
    f32 t = (c - s).dot(d);
    t = t < 0.0f ? 0.0f : (t > len ? len : t);
    const KzVector3 closest = s + d * t;
    return (c - closest).lengthSq() <= r * r;
}
}  // namespace

bool uNpc::cFollowInfo::isWaistEngaged() const {
    const u32 index = mpOwner->mActiveWaistControlIndex & 1u;
    const auto* waist = static_cast<const uCnsWaistControl*>(mpOwner->getOwned(OWN_WAIST0 + index));
    return waist && waist->isAttached();
}

uNpc* uNpc::findAimedChara(const KzVector3& start, const KzVector3& dir, f32 length) const {
    const sPlayer* players = sPlayer::peekInstance();
    if (!players) return nullptr;
    uNpc* best = nullptr;
    f32 bestSq = 3.4028235e38f;
    // The list offers no const walk; nothing here changes it.
    auto& list = const_cast<utility::list<cPlayerListNode>&>(players->getNpcList());
    for (const cPlayerListNode& node : list) {
        auto* other = static_cast<uNpc*>(node.mpOwner);
        if (!other || other == this) continue;
        KzVector3 point(0.0f, 0.0f, 0.0f, 0.0f);
        other->getTargetPoint(&point);
        point.w = 0.0f;
        const KzVector3 to = point - start;
        // Behind the start of the beam nothing is aimed at.
        if (to.dot(dir) < 0.0f) continue;
        const f32 sq = to.lengthSq();
        if (sq > bestSq) continue;
        if (!aimSegmentHitsSphere(start, dir, length, point, kAimSphereRadius)) continue;
        best = other;
        bestSq = sq;
    }
    return best;
}

bool uNpc::updateGyroAim() {
    const sGamePad* pad = sGamePad::getInstance();
    const bool applies = isGyroEmulation() && pad && pad->isPlayerPadEnabled() && (mIsAim_Net || mActiveStatus == 9) &&
                         ((mPlayerFlag & 0x4000) || (mControlFlag & 0x2000)) && getThinkMode() == THINK_PAD &&
                         mLowerStatus != 8;
    if (!applies) return false;
    mGyroHoldTimer.tiny_timer::update(getFrameSeconds());
    // The hold keeps the first motions out; a timer never started holds nothing.
    const f32 scale = !mGyroHoldTimer.isActive() || mGyroHoldTimer.isFinished() ? 1.0f : 0.0f;
    const KzVector3 speed = getGyroVector(false);
    const f32 yawStep = speed.y - mGyroSpeedShadow.y;
    mGyroSpeedShadow = speed;
    const f32 yawFactor = std::fabs(yawStep) < 0.4f * kAimDegToRad ? 0.5f : 1.0f;
    f32 yaw = 0.0f;
    if (clampYawRotation(yawStep * scale * yawFactor, &yaw) && yaw != 0.0f) setAngleY(getAngle().y + yaw);
    const KzVector3 rot = getGyroVector(true);
    const f32 pitch = rot.x * 1.5f * scale * (std::fabs(rot.x) < 0.4f * kAimDegToRad ? 0.5f : 1.0f);
    if (pitch != 0.0f) {
        addWaistRotateX(pitch);
        mLastGyroPitch = rot.x;
    }
    return true;
}

s32 uNpc::getAimCameraNumber(u32 kind) const {
    const AimCameraInfo& info = kAimDefaultInfo;
    s32 number;
    switch (kind) {
        case 0: number = info.waitCamera; break;
        case 1: number = info.aimCamera; break;
        case 2: number = info.reloadCamera; break;
        default: return -1;
    }
    // The special and paired stances have their own camera sets.
    if (mActiveStatus == 5) number += 48;
    if (mActiveStatus == 6 || mActiveStatus == 7) number += 80;
    return number;
}

void uNpc::requestAimCamera(u32 request) {
    const bool noExtraPitch = (mControlFlag & 0x8000) != 0;
    mControlFlag &= ~0x8000u;
    uCameraManage* manager = getCameraManage();
    const s32 type = manager ? manager->getRequestCameraType() : -1;
    bool keepMode = false;
    bool noChange = false;
    switch (request & 0xF000u) {
        case 0x2000: break;
        case 0x1000: keepMode = true; break;
        case 0x3000: keepMode = manager && type != 1 && type != 2; break;
        case 0x4000:
            keepMode = true;
            noChange = !manager || type == 0;
            break;
        default: return;
    }
    const u32 kind = request & 0xFFFu;
    const s32 number = getAimCameraNumber(kind);
    if (number < 0) return;
    const bool pitchTarget = kind != 2;
    if (manager && !(mPlayerFlag & 0x80000) && !noChange) {
        manager->changeCameraKeepMode(manager->mCameraNo, number);
        if (manager->isFlag(uCameraManage::FLAG_CHANGED) || request == 0x1000)
            manager->setFlag(uCameraManage::FLAG_TRANSITION, keepMode);
    }
    if (kind != 0) {
        if (manager && !(mPlayerFlag & 0x200000)) manager->setFlag(uCameraManage::FLAG_BASE_PITCH, false);
        if (pitchTarget) {
            const f32 current = manager ? manager->getPitch() : 0.0f;
            mWaistRotate[0] = 0.0f;
            if (mControlFlag & 0x4000) {
                addWaistRotateX(0.0f);
                mControlFlag &= ~0x4000u;
            } else {
                // The camera's extra aim pitch joins unless the last request declined it.
                (void)noExtraPitch;
                addWaistRotateX(mPendingAimOffset[0] + current);
            }
            if (mActiveStatus != 5 && mActiveStatus != 9 && mPendingAimOffset[1] != 0.0f)
                setAngleY(getAngle().y + mPendingAimOffset[1]);
            mPendingAimOffset[0] = mPendingAimOffset[1] = 0.0f;
            if (manager) {
                manager->mBasePitch[0] = manager->mBasePitch[1] = 0.0f;
                manager->setPitch(mWaistRotate[0]);
            }
        }
    } else if (manager) {
        manager->setFlag(uCameraManage::FLAG_BASE_PITCH, true);
        if (pitchTarget && !(mPlayerFlag & 0x200000) && !noChange) {
            sGamePad* pad = sGamePad::getInstance();
            const s32 control = pad ? pad->getControlType() : 0;
            // On a pad the camera levels out while the waist lets go.
            if (control != 0 && control != 6) {
                manager->setFlag(uCameraManage::FLAG_PITCH_ZERO, true);
                if (!mFollowInfo.isWaistEngaged()) mWaistRotate[0] = 0.0f;
            }
        }
    }
    mPlayerFlag &= ~0x4000u;
}

// ---- shots ----------------------------------------------------------------------------------

s32 uNpc::getShotRecordKind(u32 family) {
    switch (family) {
        case 0x80050500u: return 8195;
        case 0x80050600u: return 8194;
        case 0x80050100u: return 8193;
        case 0x80050300u: return 8192;
        default: return -1;
    }
}

s32 uNpc::getShotVibration(u32 family, s32 argument) {
    if (argument != 0) return 4;
    switch (family) {
        case 0x80050000u: return 11;
        case 0x80050100u: return 6;
        case 0x80050200u: return 12;
        case 0x80050300u: return 5;
        case 0x80050400u: return 23;
        case 0x80050600u: return 7;
        default: return -1;
    }
}

KzVector3 uNpc::calcPelletDirection(const KzVector3& dir, s32 i, s32 count, f32 spread, u32 r1, u32 r2) {
    if (count <= 0) return dir;
    const f32 cone = static_cast<f32>(r1 & 3u) + spread + 10.0f;
    const f32 step = 360.0f / static_cast<f32>(count);
    const f32 a = (step * 0.5f + static_cast<f32>(i) * step + static_cast<f32>(r2 % 37u) - 18.0f) * kAimDegToRad;
    const f32 tilt = (std::fabs(std::sin(a) * 0.7f) + 0.1f) * cone * kAimDegToRad;
    // Two axes across the beam: the first level, the second completing them.
    KzVector3 d = dir;
    const f32 len = d.length();
    if (len < 1.1920929e-7f) return dir;
    d = d * (1.0f / len);
    KzVector3 u = KzVector3(0.0f, 1.0f, 0.0f, 0.0f).cross(d);
    if (u.lengthSq() < 1e-8f) u = KzVector3(1.0f, 0.0f, 0.0f, 0.0f);
    u = u * (1.0f / u.length());
    const KzVector3 v = d.cross(u);
    const KzVector3 across = u * std::cos(a) + v * std::sin(a);
    KzVector3 out = d * std::cos(tilt) + across * std::sin(tilt);
    out.w = 0.0f;
    return out;
}

bool uNpc::fireWeapon(s32 argument, bool extra) {
    // The equipped item comes from the item pack, which the program does not
    // have yet: there is no weapon, so nothing is fired, heard or felt. The
    // shot itself (bullets and rockets through the item system, the pellets
    // of calcPelletDirection, the record of getShotRecordKind, noise, muzzle
    // flash and the pad pattern of getShotVibration) comes with the items.
    (void)argument;
    (void)extra;
    return false;
}
