#include "engine/scene/uFreeCamera.h"

#include <atomic>

#include "engine/core/KzPropertyList.h"
#include "engine/scene/CameraMath.h"
#include "engine/unit/uCoord.h"

KZ_DTI_DEFINE(uFreeCamera, uCamera, 0, 0);

namespace {

std::atomic<uFreeCamera::PadReader> sFreeCameraPadReader{nullptr};

constexpr f32 kFreeCameraDegrees = 0.017453292f;
constexpr f32 kFreeCameraEpsilon = 1.1920929e-7f;

bool isUnitAlive(const cUnit* unit) {
    const u32 state = unit->getState();
    return state == cUnit::STATE_NEW || state == cUnit::STATE_ACTIVE;
}

// A point carried by a joint matrix as a row vector.
KzVector3 carryByJoint(uCoord* unit, s32 joint, const KzVector3& p) {
    const KzMatrix* m = unit->getJointMatrix(joint);
    if (!m) return p;
    return {p.x * m->m[0][0] + p.y * m->m[1][0] + p.z * m->m[2][0] + m->m[3][0],
            p.x * m->m[0][1] + p.y * m->m[1][1] + p.z * m->m[2][1] + m->m[3][1],
            p.x * m->m[0][2] + p.y * m->m[1][2] + p.z * m->m[2][2] + m->m[3][2], 0.0f};
}

}  // namespace

void uFreeCamera::setPadReader(PadReader reader) { sFreeCameraPadReader.store(reader); }

uFreeCamera::PadReader uFreeCamera::getPadReader() { return sFreeCameraPadReader.load(); }

uFreeCamera::uFreeCamera() = default;

uFreeCamera::~uFreeCamera() = default;

void uFreeCamera::createProperty(KzPropertyList* list) {
    uCamera::createProperty(list);
    using P = KzProperty;
    list->add(P::group("Coord"));
    list->add(P::field("mpParent", P::ATTR_REFERENCE, this, &mpParent));
    list->add(P::field("mParentNo", 0, this, &mParentNo));
    list->add(P::field("mpTarget", P::ATTR_REFERENCE, this, &mpTarget));
    list->add(P::field("mTargetNo", 0, this, &mTargetNo));
    list->add(P::groupEnd());
    list->add(P::group("Control"));
    list->add(P::field("mControlPad", 0, this, &mControlPad));
    list->add(P::field("mControlSpeed", 0, this, &mControlSpeed));
    list->add(P::field("mPadControl", 0, this, &mPadControl));
}

void uFreeCamera::getFrame(KzVector3* eye, KzVector3* target) const {
    *eye = mpParent ? carryByJoint(mpParent, mParentNo, mCameraPos) : mCameraPos;
    if (mpTarget) {
        *target = carryByJoint(mpTarget, mTargetNo, mTargetPos);
    } else if (mpParent) {
        *target = carryByJoint(mpParent, mParentNo, mTargetPos);
    } else {
        *target = mTargetPos;
    }
    eye->w = 0.0f;
    target->w = 0.0f;
}

void uFreeCamera::getView(KzMatrix* out) {
    KzVector3 eye, target;
    getFrame(&eye, &target);
    out->setLookAtRH(eye, target, mCameraUp);
}

void uFreeCamera::getTargetPosition(KzVector3* out) {
    KzVector3 eye;
    getFrame(&eye, out);
}

void uFreeCamera::getProjection(KzMatrix* out) {
    out->setPerspectiveRH(mNearPlane, mFarPlane, mFov * kFreeCameraDegrees, mAspect);
}

void uFreeCamera::shiftPosition(const KzVector3* offset, u32) {
    if (!offset) return;
    if (!mpParent) mCameraPos += *offset;
    if (!mpTarget) mTargetPos += *offset;
}

void uFreeCamera::move() {
    if (mpParent && !isUnitAlive(mpParent)) mpParent = nullptr;
    if (mpTarget && !isUnitAlive(mpTarget)) mpTarget = nullptr;
    if (mControlPad < 0 || !mPadControl) return;
    const PadReader reader = getPadReader();
    PadState pad;
    if (!reader || !reader(mControlPad, &pad)) return;

    KzMatrix view;
    getView(&view);
    const KzMatrix axes = CameraMath::inverse(view);
    const KzVector3 axisX{axes.m[0][0], axes.m[0][1], axes.m[0][2], 0.0f};
    const KzVector3 axisY{axes.m[1][0], axes.m[1][1], axes.m[1][2], 0.0f};
    const KzVector3 axisZ{axes.m[2][0], axes.m[2][1], axes.m[2][2], 0.0f};

    // Stick steps: integer division, so a full deflection is at most 4 steps.
    s32 stepX = 0, stepY = 0, stepZ = 0, stepZoom = 0;
    if ((pad.on & 0x4) || (mControlPad == 0 && (pad.on & 0x10)) || (pad.on & 0x800)) {
        stepZ = pad.ly / -8191;
    } else if (pad.on & 0x400) {
        stepZoom = pad.ly / 8191;
    } else {
        stepX = pad.lx / 8191;
        stepY = pad.ly / 8191;
    }
    KzVector3 local{mControlSpeed.x * static_cast<f32>(stepX) * 2.0f, mControlSpeed.y * static_cast<f32>(stepY) * 2.0f,
                    mControlSpeed.z * static_cast<f32>(stepZ) * 10.0f, 0.0f};
    if (pad.on & 0x200) local *= 4.0f;
    if (pad.on & 0x100) local *= 4.0f;
    const KzVector3 shift = (axisX * local.x + axisY * local.y + axisZ * local.z) * mDeltaTime;
    mCameraPos += shift;
    mTargetPos += shift;

    if (stepZoom != 0) {
        const KzVector3 d = mTargetPos - mCameraPos;
        const f32 length = d.length();
        f32 amount = static_cast<f32>(stepZoom) * 10.0f * mControlSpeed.z;
        // The eye never comes closer to the look-at point than twice the near plane.
        if (2.0f * mNearPlane > length - amount) amount = length - 2.0f * mNearPlane;
        mCameraPos += CameraMath::normalizeOrKeep(d) * amount;
    }

    const f32 pitch = static_cast<f32>(pad.ry / 8191) * kFreeCameraDegrees * 0.33333334f * mDeltaTime;
    const f32 yaw = static_cast<f32>(pad.rx / -8191) * kFreeCameraDegrees * 0.33333334f * mDeltaTime;
    const KzVector3 worldY{0.0f, 1.0f, 0.0f, 0.0f};
    // A line of sight along the up vector has no pitch axis: it does not pitch.
    const KzVector3 pitchAxis = mCameraUp.cross(mTargetPos - mCameraPos);
    const f32 pitchAxisLength = pitchAxis.length();
    const KzVector3 unitPitchAxis = pitchAxisLength >= kFreeCameraEpsilon ? pitchAxis * (1.0f / pitchAxisLength) : worldY;
    const f32 pitchAngle = pitchAxisLength >= kFreeCameraEpsilon ? pitch : 0.0f;
    const KzVector3 sight =
        CameraMath::rotateAbout(CameraMath::rotateAbout(mTargetPos - mCameraPos, unitPitchAxis, pitchAngle), worldY, yaw);
    mTargetPos = mCameraPos + sight;
    mTargetPos.w = 0.0f;
    mCameraUp = CameraMath::rotateAbout(CameraMath::rotateAbout(mCameraUp, unitPitchAxis, pitchAngle), worldY, yaw);
}
