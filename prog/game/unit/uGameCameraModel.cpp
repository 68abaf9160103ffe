#include "prog/game/unit/uGameCameraModel.h"

#include <cmath>

#include "engine/render/cDraw.h"
#include "engine/scene/uCamera.h"
#include "prog/system/utility/angle.h"

KZ_DTI_DEFINE(uGameCameraModel, uModel, 0, 0);
KZ_DTI_DEFINE(uKeyItemModel, uGameCameraModel, 0, 0);
KZ_DTI_DEFINE(uMapModel, uModel, 0, 0);

KzMatrix uGameCameraModel::cameraFrame(const uCamera& camera) {
    const KzVector3& eye = camera.mCameraPos;
    const f32 vx = camera.mTargetPos.x - eye.x;
    const f32 vy = camera.mTargetPos.y - eye.y;
    const f32 vz = camera.mTargetPos.z - eye.z;
    const f32 yaw = normalizeAngle(std::atan2(vx, vz));
    const f32 sy = std::sin(yaw), cy = std::cos(yaw);
    const f32 h = vx * sy + vz * cy;
    const f32 pitch = normalizeAngle(-std::atan2(vy, h));
    const f32 sp = std::sin(pitch), cp = std::cos(pitch);
    KzMatrix c = KzMatrix::identity();
    const f32 rows[3][3] = {{cy, 0.0f, -sy}, {sp * sy, cp, sp * cy}, {cp * sy, -sp, cp * cy}};
    for (u32 r = 0; r < 3; ++r) {
        for (u32 k = 0; k < 3; ++k) c.m[r][k] = rows[r][k];
        c.m[r][3] = 0.0f;
    }
    c.m[3][0] = eye.x, c.m[3][1] = eye.y, c.m[3][2] = eye.z, c.m[3][3] = 1.0f;
    return c;
}

void uGameCameraModel::updateLocalMatrix() {
    uModel::updateLocalMatrix();
    if (mpCamera) mLocalMatrix = mLocalMatrix * cameraFrame(*mpCamera);
}

void uKeyItemModel::move() {
    std::lock_guard<std::recursive_mutex> hold(mLock);
    uGameCameraModel::move();
}

void uKeyItemModel::setModel(rModel* model) {
    std::lock_guard<std::recursive_mutex> hold(mLock);
    uGameCameraModel::setModel(model);
}

bool uKeyItemModel::setMotionList(rMotionList* list, u32 slot) {
    std::lock_guard<std::recursive_mutex> hold(mLock);
    return uGameCameraModel::setMotionList(list, slot);
}

void uKeyItemModel::draw(cDraw* draw) {
    if (!draw) return;
    draw->selectRenderTarget(TARGET);
    draw->setPriority(SORT_WORD >> 5);
    const f32 color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    draw->clear(16, color, 1.0f, 0);
    uGameCameraModel::draw(draw);
}
