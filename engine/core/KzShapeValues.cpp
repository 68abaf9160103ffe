#include "engine/core/KzShapeValues.h"

KzEllipsoid buildEllipsoid(const KzVector3& center, const KzVector3& radii) {
    return {KzVector3(center.x, center.y, center.z, 0.0f), KzVector3(radii.x, radii.y, radii.z, 0.0f)};
}

KzRect3dXZ buildRect3dXz(f32 centerX, f32 centerY, f32 sizeX, f32 sizeY, f32 height) {
    const f32 hx = sizeX / 2.0f, hy = sizeY / 2.0f;
    KzRect3dXZ r{};
    r.corner[0][0] = centerX - hx;
    r.corner[0][1] = centerY - hy;
    r.corner[1][0] = centerX - hx;
    r.corner[1][1] = centerY + hy;
    r.corner[2][0] = centerX + hx;
    r.corner[2][1] = centerY - hy;
    r.corner[3][0] = centerX + hx;
    r.corner[3][1] = centerY + hy;
    r.height = height;
    return r;
}

KzRect3d buildRect3d(const KzVector3& normal, const KzVector3& center, f32 sizeX, f32 sizeY) {
    return {{normal.x, normal.y, normal.z}, sizeX, {center.x, center.y, center.z}, sizeY};
}
