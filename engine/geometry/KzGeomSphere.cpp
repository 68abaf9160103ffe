// The pairwise slots of the sphere.
#include <cmath>

#include "engine/geometry/KzGeomMath.h"
#include "engine/geometry/KzGeomPrimitives.h"
#include "engine/geometry/KzGeomShapes.h"
#include "engine/geometry/KzPenetration.h"
#include "engine/geometry/KzSphereSweep.h"

using namespace kzgeom;

bool KzGeomSphere::isHitTriangle(const KzTriangle& other) const { return isHitTriangleSphere(other, mSphere); }
bool KzGeomSphere::isHitPlaneXZ(const KzPlaneXZ& other) const {
    return std::fabs(mSphere.pos.y + other.h) <= mSphere.radius();
}
bool KzGeomSphere::isHitPlane(const KzPlane& other) const {
    return std::fabs(heightOver(other, point3(mSphere.pos))) <= mSphere.radius();
}
bool KzGeomSphere::isHitAABB(const KzAABB& other) const { return isHitAABBSphere(other, mSphere); }
bool KzGeomSphere::isHitCapsule(const KzCapsule& other) const { return isHitCapsuleSphere(other, mSphere); }
bool KzGeomSphere::isHitSphere(const KzSphere& other) const { return isHitSphereSphere(mSphere, other); }
bool KzGeomSphere::isHitLineSegment(const KzLineSegment& other) const { return isHitSphereLineSegment(mSphere, other); }
bool KzGeomSphere::isHitRay(const KzRay& other) const { return isHitSphereRay(mSphere, other); }
bool KzGeomSphere::isHitLine(const KzLine& other) const { return isHitSphereLine(mSphere, other); }
bool KzGeomSphere::isHitPoint(const KzVector3& other) const { return isHitSpherePoint(mSphere, other); }

bool KzGeomSphere::calcContactTriangle(const KzTriangle& other, ClosestPointResult* own) const {
    return calcContactTriangleSphere(other, mSphere, nullptr, own);
}
bool KzGeomSphere::calcContactPlaneXZ(const KzPlaneXZ& other, ClosestPointResult* own) const {
    return calcContactSpherePlaneXZ(mSphere, other, own, nullptr);
}
bool KzGeomSphere::calcContactPlane(const KzPlane& other, ClosestPointResult* own) const {
    return calcContactSpherePlane(mSphere, other, own, nullptr);
}
bool KzGeomSphere::calcContactAABB(const KzAABB& other, ClosestPointResult* own) const {
    return calcContactSphereAABB(mSphere, other, own, nullptr);
}
bool KzGeomSphere::calcContactCapsule(const KzCapsule& other, ClosestPointResult* own) const {
    return calcContactCapsuleSphere(other, mSphere, nullptr, own);
}
bool KzGeomSphere::calcContactSphere(const KzSphere& other, ClosestPointResult* own) const {
    return calcContactSphereSphere(mSphere, other, own, nullptr);
}
bool KzGeomSphere::calcContactLineSegment(const KzLineSegment& other, ClosestPointResult* own) const {
    return calcContactSphereLineSegment(mSphere, other, own, nullptr);
}
bool KzGeomSphere::calcContactRay(const KzRay& other, ClosestPointResult* own) const {
    return calcContactSphereRay(mSphere, other, own, nullptr);
}
bool KzGeomSphere::calcContactLine(const KzLine& other, ClosestPointResult* own) const {
    return calcContactSphereLine(mSphere, other, own, nullptr);
}
bool KzGeomSphere::calcContactPoint(const KzVector3& other, ClosestPointResult* own) const {
    return calcContactSpherePoint(mSphere, other, own);
}

bool KzGeomSphere::sweepTriangle(const KzTriangle& other, const KzVector3& motion, ClosestPointResult* own) const {
    return sweepSphereTriangle(mSphere, other, motion, nullptr, own, nullptr);
}
bool KzGeomSphere::sweepPlaneXZ(const KzPlaneXZ& other, const KzVector3& motion, ClosestPointResult* own) const {
    return sweepSpherePlaneXZ(mSphere, other, motion, nullptr, own, nullptr);
}
bool KzGeomSphere::sweepPlane(const KzPlane& other, const KzVector3& motion, ClosestPointResult* own) const {
    return sweepSpherePlane(mSphere, other, motion, nullptr, own, nullptr);
}
bool KzGeomSphere::sweepOBB(const KzOBB& other, const KzVector3& motion, ClosestPointResult* own) const {
    return sweepSphereOBB(mSphere, other, motion, nullptr, own, nullptr);
}
bool KzGeomSphere::sweepAABB(const KzAABB& other, const KzVector3& motion, ClosestPointResult* own) const {
    return sweepSphereAABB(mSphere, other, motion, nullptr, own, nullptr);
}
bool KzGeomSphere::sweepCapsule(const KzCapsule& other, const KzVector3& motion, ClosestPointResult* own) const {
    return sweepSphereCapsule(mSphere, other, motion, nullptr, own, nullptr);
}
bool KzGeomSphere::sweepSphere(const KzSphere& other, const KzVector3& motion, ClosestPointResult* own) const {
    return sweepSphereSphere(mSphere, other, motion, nullptr, own, nullptr);
}
bool KzGeomSphere::sweepBothSphere(const KzSphere& other, const KzVector3& ownMotion, const KzVector3& otherMotion,
                                   ClosestPointResult* own, ClosestPointResult* otherRecord) const {
    return sweepBothSphereSphere(mSphere, other, ownMotion, otherMotion, nullptr, own, otherRecord);
}

// ---- horizontal push-outs of this sphere ---------------------------------------------------

bool KzGeomSphere::calcPenetrationOBB(const KzOBB& other, ClosestPointResult* own) const {
    return calcPenetrationOBBSphere(other, mSphere, nullptr, own);
}
bool KzGeomSphere::calcPenetrationAABB(const KzAABB& other, ClosestPointResult* own) const {
    return calcPenetrationAABBSphere(other, mSphere, nullptr, own);
}
bool KzGeomSphere::calcPenetrationCapsule(const KzCapsule& other, ClosestPointResult* own) const {
    return calcPenetrationCapsuleSphere(other, mSphere, nullptr, own);
}
bool KzGeomSphere::calcPenetrationSphere(const KzSphere& other, ClosestPointResult* own) const {
    return calcPenetrationSphereSphere(mSphere, other, own, nullptr);
}
