// The pairwise slots of the axis-aligned and the oriented box.
#include "engine/geometry/KzCollisionMpr.h"
#include "engine/geometry/KzGeomMath.h"
#include "engine/geometry/KzGeomPrimitives.h"
#include "engine/geometry/KzGeomShapes.h"
#include "engine/geometry/KzPenetration.h"
#include "engine/geometry/KzSphereSweep.h"

using namespace kzgeom;

// ---- axis-aligned box ----------------------------------------------------------------------------

bool KzGeomAABB::isHitPlane(const KzPlane& other) const { return isHitAABBPlane(mAABB, other); }
bool KzGeomAABB::isHitAABB(const KzAABB& other) const {
    return mAABB.minpos.x <= other.maxpos.x && other.minpos.x <= mAABB.maxpos.x && mAABB.minpos.y <= other.maxpos.y &&
           other.minpos.y <= mAABB.maxpos.y && mAABB.minpos.z <= other.maxpos.z && other.minpos.z <= mAABB.maxpos.z;
}
bool KzGeomAABB::isHitCapsule(const KzCapsule& other) const { return isHitCapsuleAABB(other, mAABB); }
bool KzGeomAABB::isHitSphere(const KzSphere& other) const { return isHitAABBSphere(mAABB, other); }
bool KzGeomAABB::isHitLineSegment(const KzLineSegment& other) const { return isHitAABBLineSegment(mAABB, other); }
bool KzGeomAABB::isHitRay(const KzRay& other) const { return isHitAABBRay(mAABB, other); }
bool KzGeomAABB::isHitLine(const KzLine& other) const { return isHitAABBLine(mAABB, other); }
bool KzGeomAABB::isHitPoint(const KzVector3& other) const {
    return mAABB.minpos.x <= other.x && other.x <= mAABB.maxpos.x && mAABB.minpos.y <= other.y &&
           other.y <= mAABB.maxpos.y && mAABB.minpos.z <= other.z && other.z <= mAABB.maxpos.z;
}

bool KzGeomAABB::calcContactPlaneXZ(const KzPlaneXZ& other, ClosestPointResult* own) const {
    return calcContactAABBPlaneXZ(mAABB, other, own, nullptr);
}
bool KzGeomAABB::calcContactPlane(const KzPlane& other, ClosestPointResult* own) const {
    return calcContactAABBPlane(mAABB, other, own, nullptr, false);
}
bool KzGeomAABB::calcContactAABB(const KzAABB& other, ClosestPointResult* own) const {
    return calcContactAABBAABB(mAABB, other, own, nullptr);
}
bool KzGeomAABB::calcContactCapsule(const KzCapsule& other, ClosestPointResult* own) const {
    return calcContactAABBCapsule(mAABB, other, own, nullptr);
}
bool KzGeomAABB::calcContactSphere(const KzSphere& other, ClosestPointResult* own) const {
    return calcContactSphereAABB(other, mAABB, nullptr, own);
}
bool KzGeomAABB::calcContactLineSegment(const KzLineSegment& other, ClosestPointResult* own) const {
    return calcContactAABBLineSegment(mAABB, other, own, nullptr);
}
bool KzGeomAABB::calcContactRay(const KzRay& other, ClosestPointResult* own) const {
    return calcContactAABBRay(mAABB, other, own, nullptr);
}
bool KzGeomAABB::calcContactLine(const KzLine& other, ClosestPointResult* own) const {
    return calcContactAABBLine(mAABB, other, own, nullptr);
}
bool KzGeomAABB::calcContactPoint(const KzVector3& other, ClosestPointResult* own) const {
    return calcContactAABBPoint(mAABB, other, own);
}

// The box's sweeps against the rounded shapes and the boxes: portal
// refinement after the exact contact test; the parameter is the travelled
// length.
bool KzGeomAABB::sweepOBB(const KzOBB& other, const KzVector3& motion, ClosestPointResult* own) const {
    return sweepAABBOBB(mAABB, other, motion, nullptr, own, nullptr);
}
bool KzGeomAABB::sweepAABB(const KzAABB& other, const KzVector3& motion, ClosestPointResult* own) const {
    return sweepAABBAABB(mAABB, other, motion, nullptr, own, nullptr);
}
bool KzGeomAABB::sweepCapsule(const KzCapsule& other, const KzVector3& motion, ClosestPointResult* own) const {
    return sweepAABBCapsule(mAABB, other, motion, nullptr, own, nullptr);
}
bool KzGeomAABB::sweepSphere(const KzSphere& other, const KzVector3& motion, ClosestPointResult* own) const {
    return sweepAABBSphere(mAABB, other, motion, nullptr, own, nullptr);
}

// ---- oriented box ---------------------------------------------------------------------------------

bool KzGeomOBB::isHitLine(const KzLine& other) const { return isHitOBBLine(mOBB, other); }

bool KzGeomOBB::calcContactPlaneXZ(const KzPlaneXZ& other, ClosestPointResult* own) const {
    return calcContactOBBPlaneXZ(mOBB, other, own, nullptr);
}
bool KzGeomOBB::calcContactPlane(const KzPlane& other, ClosestPointResult* own) const {
    return calcContactOBBPlane(mOBB, other, own, nullptr);
}
bool KzGeomOBB::calcContactRay(const KzRay& other, ClosestPointResult* own) const {
    return calcContactOBBRay(mOBB, other, own, nullptr);
}
bool KzGeomOBB::calcContactLine(const KzLine& other, ClosestPointResult* own) const {
    return calcContactOBBLine(mOBB, other, own, nullptr);
}
bool KzGeomOBB::calcContactPoint(const KzVector3& other, ClosestPointResult* own) const {
    return calcContactOBBPoint(mOBB, other, own);
}

// ---- sweeps of the box against planes -------------------------------------------------------

bool KzGeomAABB::sweepPlaneXZ(const KzPlaneXZ& other, const KzVector3& motion, ClosestPointResult* own) const {
    return sweepAABBPlaneXZ(mAABB, other, motion, nullptr, own, nullptr);
}

bool KzGeomAABB::sweepPlane(const KzPlane& other, const KzVector3& motion, ClosestPointResult* own) const {
    return sweepAABBPlane(mAABB, other, motion, nullptr, own, nullptr);
}

// ---- horizontal push-outs of a capsule or sphere from the boxes ------------------------

bool KzGeomAABB::calcPenetrationCapsule(const KzCapsule& other, ClosestPointResult* own) const {
    return calcPenetrationCapsuleAABB(other, mAABB, nullptr, own);
}
bool KzGeomOBB::calcPenetrationCapsule(const KzCapsule& other, ClosestPointResult* own) const {
    return calcPenetrationCapsuleOBB(other, mOBB, nullptr, own);
}

bool KzGeomAABB::calcPenetrationSphere(const KzSphere& other, ClosestPointResult* own) const {
    return calcPenetrationAABBSphere(mAABB, other, own, nullptr);
}
bool KzGeomOBB::calcPenetrationSphere(const KzSphere& other, ClosestPointResult* own) const {
    return calcPenetrationOBBSphere(mOBB, other, own, nullptr);
}
