// The pairwise slots of the capsule and of the swept sphere.
#include "engine/geometry/KzGeomMath.h"
#include "engine/geometry/KzGeomPrimitives.h"
#include "engine/geometry/KzGeomShapes.h"
#include "engine/geometry/KzPenetration.h"
#include "engine/geometry/KzSphereSweep.h"

using namespace kzgeom;

bool KzGeomCapsule::isHitTriangle(const KzTriangle& other) const { return isHitTriangleCapsule(other, mCapsule); }
bool KzGeomCapsule::isHitPlane(const KzPlane& other) const { return isHitCapsulePlane(mCapsule, other); }
bool KzGeomCapsule::isHitAABB(const KzAABB& other) const { return isHitCapsuleAABB(mCapsule, other); }
bool KzGeomCapsule::isHitCapsule(const KzCapsule& other) const { return isHitCapsuleCapsule(mCapsule, other); }
bool KzGeomCapsule::isHitSphere(const KzSphere& other) const { return isHitCapsuleSphere(mCapsule, other); }
bool KzGeomCapsule::isHitLineSegment(const KzLineSegment& other) const {
    return isHitCapsuleLineSegment(mCapsule, other);
}
bool KzGeomCapsule::isHitRay(const KzRay& other) const { return isHitCapsuleRay(mCapsule, other); }
bool KzGeomCapsule::isHitLine(const KzLine& other) const { return isHitCapsuleLine(mCapsule, other); }
bool KzGeomCapsule::isHitPoint(const KzVector3& other) const { return isHitCapsulePoint(mCapsule, other); }

bool KzGeomCapsule::calcContactPlane(const KzPlane& other, ClosestPointResult* own) const {
    return calcContactCapsulePlane(mCapsule, other, own, nullptr);
}
bool KzGeomCapsule::calcContactAABB(const KzAABB& other, ClosestPointResult* own) const {
    return calcContactAABBCapsule(other, mCapsule, nullptr, own);
}
bool KzGeomCapsule::calcContactCapsule(const KzCapsule& other, ClosestPointResult* own) const {
    return calcContactCapsuleCapsule(mCapsule, other, own, nullptr);
}
bool KzGeomCapsule::calcContactSphere(const KzSphere& other, ClosestPointResult* own) const {
    return calcContactCapsuleSphere(mCapsule, other, own, nullptr);
}
bool KzGeomCapsule::calcContactLineSegment(const KzLineSegment& other, ClosestPointResult* own) const {
    return calcContactCapsuleLineSegment(mCapsule, other, own, nullptr);
}
bool KzGeomCapsule::calcContactRay(const KzRay& other, ClosestPointResult* own) const {
    return calcContactCapsuleRay(mCapsule, other, own, nullptr);
}
bool KzGeomCapsule::calcContactLine(const KzLine& other, ClosestPointResult* own) const {
    return calcContactCapsuleLine(mCapsule, other, own, nullptr);
}
bool KzGeomCapsule::calcContactPoint(const KzVector3& other, ClosestPointResult* own) const {
    return calcContactCapsulePoint(mCapsule, other, own);
}

// ---- the swept sphere: its sphere at p0 moves by p1 - p0 -----------------------------------------

bool KzGeomLineSweptSphere::sweepTriangle(const KzTriangle& other, const KzVector3&, ClosestPointResult* own) const {
    return sweepSphereTriangle(getSphere(), other, getDisplacement(), nullptr, own, nullptr);
}

bool KzGeomLineSweptSphere::sweepPlaneXZ(const KzPlaneXZ& other, const KzVector3&, ClosestPointResult* own) const {
    return sweepSpherePlaneXZ(getSphere(), other, getDisplacement(), nullptr, own, nullptr);
}

bool KzGeomLineSweptSphere::sweepPlane(const KzPlane& other, const KzVector3&, ClosestPointResult* own) const {
    return sweepSpherePlane(getSphere(), other, getDisplacement(), nullptr, own, nullptr);
}

bool KzGeomLineSweptSphere::sweepOBB(const KzOBB& other, const KzVector3&, ClosestPointResult* own) const {
    return sweepSphereOBB(getSphere(), other, getDisplacement(), nullptr, own, nullptr);
}

bool KzGeomLineSweptSphere::sweepAABB(const KzAABB& other, const KzVector3&, ClosestPointResult* own) const {
    return sweepSphereAABB(getSphere(), other, getDisplacement(), nullptr, own, nullptr);
}

bool KzGeomLineSweptSphere::sweepCapsule(const KzCapsule& other, const KzVector3&, ClosestPointResult* own) const {
    return sweepSphereCapsule(getSphere(), other, getDisplacement(), nullptr, own, nullptr);
}

bool KzGeomLineSweptSphere::sweepSphere(const KzSphere& other, const KzVector3&, ClosestPointResult* own) const {
    return sweepSphereSphere(getSphere(), other, getDisplacement(), nullptr, own, nullptr);
}

bool KzGeomLineSweptSphere::sweepBothSphere(const KzSphere& other, const KzVector3&, const KzVector3& otherMotion,
                                            ClosestPointResult* own, ClosestPointResult* otherRecord) const {
    return sweepBothSphereSphere(getSphere(), other, getDisplacement(), otherMotion, nullptr, own, otherRecord);
}

// ---- horizontal push-outs ----------------------------------------------------------------

bool KzGeomCapsule::calcPenetrationOBB(const KzOBB& other, ClosestPointResult* own) const {
    return calcPenetrationCapsuleOBB(mCapsule, other, own, nullptr);
}
bool KzGeomCapsule::calcPenetrationAABB(const KzAABB& other, ClosestPointResult* own) const {
    return calcPenetrationCapsuleAABB(mCapsule, other, own, nullptr);
}
bool KzGeomCapsule::calcPenetrationCapsule(const KzCapsule& other, ClosestPointResult* own) const {
    return calcPenetrationCapsuleCapsule(mCapsule, other, own, nullptr);
}

bool KzGeomCapsule::calcPenetrationSphere(const KzSphere& other, ClosestPointResult* own) const {
    return calcPenetrationCapsuleSphere(mCapsule, other, own, nullptr);
}
