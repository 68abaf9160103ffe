#include "engine/geometry/KzCollisionGjk.h"

#include "engine/geometry/KzGeomPrimitives.h"

KZ_DTI_DEFINE(KzCollisionGjk, KzObject, 0, 0);

bool isHitCylinderCylinder(const KzCylinder& cylinder, const KzCylinder& other) {
    KzCollisionGjk gjk(0.002f, 64, 0.001f, 0.001f);
    return gjk.calcContactCylinders(cylinder, other, nullptr, nullptr);
}
