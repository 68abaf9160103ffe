#include "prog/game/camera/cFreeCamera.h"

#include <cmath>
#include <cstdlib>

#include "engine/core/KzPropertyList.h"
#include "engine/scene/CameraMath.h"
#include "engine/scene/uFreeCamera.h"
#include "engine/unit/uCoord.h"
#include "prog/game/camera/uCameraManage.h"

KZ_DTI_DEFINE(cFreeCamera, cCameraBase, 0, 0);
KZ_DTI_DEFINE(cTurretCamera, cCameraBase, 0, 0);

namespace {

constexpr f32 kFreeGameEpsilon = 1.1920929e-7f;

// Half the stick's travel is dead.
f32 freeStick(s32 value) { return std::abs(value) >= 16383 ? static_cast<f32>(value) * 3.051851e-05f : 0.0f; }

KzVector3 turretCarry(const KzMatrix& m, const KzVector3& p, f32 w) {
    return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + w * m.m[3][0],
            p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + w * m.m[3][1],
            p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + w * m.m[3][2], 0.0f};
}

}  // namespace

// ---- cFreeCamera --------------------------------------------------------------------

void cFreeCamera::createProperty(KzPropertyList* list) {
    cCameraBase::createProperty(list);
    list->add(KzProperty::field("mCtrlSpeed", 0, this, &mCtrlSpeed));
    list->add(KzProperty::field("mRotateSpeed", 0, this, &mRotateSpeed));
}

void cFreeCamera::onEnter() {
    if (mpOwner) {
        mpOwner->setFlag(uCameraManage::FLAG_ADJUST, false);
        mpOwner->setFlag(uCameraManage::FLAG_LAG, false);
        mpOwner->setFlag(uCameraManage::FLAG_RESET, true);
    }
    mFov = 45.0f;
}

void cFreeCamera::onLeave() {
    if (mpOwner) mpOwner->setFlag(uCameraManage::FLAG_RESET, true);
}

bool cFreeCamera::update(f32 dt) {
    if (!mpOwner || mpOwner->mPadNo == -1) return false;
    mCameraPos = mpOwner->mCameraPos;
    mTargetPos = mpOwner->mTargetPos;
    mCameraPos.w = mTargetPos.w = 0.0f;
    uFreeCamera::PadState pad;
    const uFreeCamera::PadReader reader = uFreeCamera::getPadReader();
    if (!reader || !reader(mpOwner->mPadNo, &pad)) pad = {};
    f32 mx = freeStick(pad.lx);
    f32 mz = -freeStick(pad.ly);
    const u32 lift = pad.on & 0x500;
    f32 my = lift == 0x100 ? 1.0f : (lift == 0x400 ? -1.0f : 0.0f);
    f32 scale = 1.0f;
    if (pad.on & 0x800) scale *= 4.0f;
    if (pad.on & 0x200) scale *= 0.25f;
    mx *= scale;
    my *= scale;
    mz *= scale;
    KzMatrix view;
    mpOwner->getView(&view);
    const KzMatrix axes = CameraMath::inverse(view);
    const KzVector3 x{axes.m[0][0], axes.m[0][1], axes.m[0][2], 0.0f};
    const KzVector3 y{axes.m[1][0], axes.m[1][1], axes.m[1][2], 0.0f};
    const KzVector3 z{axes.m[2][0], axes.m[2][1], axes.m[2][2], 0.0f};
    const KzVector3 move = (x * (mCtrlSpeed.x * mx) + y * (mCtrlSpeed.y * my) + z * (mCtrlSpeed.z * mz)) * dt;
    mCameraPos += move;
    mTargetPos += move;

    f32 yaw = -freeStick(pad.rx);
    f32 pitch = freeStick(pad.ry);
    // The repeat word's bits stand for the directional buttons (turn fast).
    if (yaw != 0.0f) {
        if (pad.rep & 0x8000) yaw = 2.0f;
        if (pad.rep & 0x2000) yaw = -2.0f;
    }
    if (pitch != 0.0f) {
        if (pad.rep & 0x1000) pitch = 2.0f;
        if (pad.rep & 0x4000) pitch = -2.0f;
    }
    KzVector3 d = mTargetPos - mCameraPos;
    const KzVector3 pitchAxis = d.cross(mCameraUp);
    const f32 axisLength = pitchAxis.length();
    const f32 toRadians = 0.017453292f * 0.31830987f * dt;
    if (axisLength >= kFreeGameEpsilon)
        d = CameraMath::rotateAbout(d, pitchAxis * (1.0f / axisLength), pitch * toRadians * mRotateSpeed.x);
    d = CameraMath::rotateAbout(d, {0.0f, 1.0f, 0.0f, 0.0f}, yaw * toRadians * mRotateSpeed.y);
    mTargetPos = mCameraPos + d;
    if (d.lengthSq() <= kFreeGameEpsilon) return false;
    mCameraUp = CameraMath::normalizeOrKeep(d.cross({0.0f, 1.0f, 0.0f, 0.0f}).cross(d));
    return true;
}

// ---- cTurretCamera ------------------------------------------------------------------

cTurretCamera::cTurretCamera(uCameraManage* owner) : cCameraBase(ID_TURRET, owner) {
    mInterp.mLagInterpGamma = 0.5f;
    mInterp.mLagMainGamma = 0.5f;
}

cTurretCamera::~cTurretCamera() {
    if (mpResource) mpResource->release();
}

void cTurretCamera::attach(uCoord* turret, rTurretCamera* setting, s32 jointNo) {
    mpTurret = turret;
    if (setting) setting->addRef();
    if (mpResource) mpResource->release();
    mpResource = setting;
    mJointNo = jointNo;
}

void cTurretCamera::detach(cUnit* turret) {
    if (!turret || turret != mpTurret) return;
    mpTurret = nullptr;
    if (mpResource) mpResource->release();
    mpResource = nullptr;
    mJointNo = -1;
}

void cTurretCamera::onEnter() {
    if (!mpOwner) return;
    mpOwner->setFlag(uCameraManage::FLAG_HCURVE, mBlendIn);
    mpOwner->setFlag(uCameraManage::FLAG_ADJUST, false);
    mpOwner->setFlag(uCameraManage::FLAG_LAG, true);
    if (uCoord* chara = mpOwner->getTarget()) chara->setFlagBits(cUnit::FLAG_DRAW, false);
}

void cTurretCamera::onLeave() {
    if (!mpOwner) return;
    if (uCoord* chara = mpOwner->getTarget()) chara->setFlagBits(cUnit::FLAG_DRAW, true);
}

bool cTurretCamera::update(f32) {
    if (mpTurret) {
        const u32 state = mpTurret->getState();
        if (state != cUnit::STATE_NEW && state != cUnit::STATE_ACTIVE) mpTurret = nullptr;
    }
    if (!mpOwner || !mpResource || !mpTurret) return false;
    const f32 rx = mpResource->mRot.x, ry = mpResource->mRot.y;
    const KzVector3 eye = mpResource->mPos;
    const KzVector3 look = eye + KzVector3{std::cos(rx) * std::sin(ry), -std::sin(rx), std::cos(rx) * std::cos(ry), 0.0f} * 200.0f;
    KzVector3 up;
    if (!calcUpFromRoll(eye, look, mpResource->mRot.z, &up)) return false;
    const KzMatrix* joint = mpTurret->getJointMatrix(mJointNo);
    if (!joint) return false;
    mCameraPos = turretCarry(*joint, eye, 1.0f);
    mTargetPos = turretCarry(*joint, look, 1.0f);
    mCameraUp = turretCarry(*joint, up, 0.0f);
    mFov = mpResource->mFov;
    return true;
}
