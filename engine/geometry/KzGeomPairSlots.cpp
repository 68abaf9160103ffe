// The pairwise slots that reach the oriented-box, triangle and cylinder
// tests. A slot's record is its own object's, whichever place the object
// takes in the test; line-like objects report their parameter only.
#include "engine/geometry/KzConvexCast.h"
#include "engine/geometry/KzGeomMath.h"
#include "engine/geometry/KzGeomPrimitives.h"
#include "engine/geometry/KzGeomShapes.h"
#include "engine/geometry/KzTwoBodySweep.h"

using namespace kzgeom;

// ---- sphere -----------------------------------------------------------------------------------------

bool KzGeomSphere::isHitCylinder(const KzCylinder& other) const { return isHitCylinderSphere(other, mSphere); }
bool KzGeomSphere::isHitOBB(const KzOBB& other) const { return isHitSphereOBB(mSphere, other); }
bool KzGeomSphere::calcContactOBB(const KzOBB& other, ClosestPointResult* own) const {
    return calcContactOBBSphere(other, mSphere, nullptr, own);
}
bool KzGeomSphere::sweepBothCapsule(const KzCapsule& other, const KzVector3& ownMotion, const KzVector3& otherMotion,
                                    ClosestPointResult* own, ClosestPointResult* otherRecord) const {
    return sweepBothSphereCapsule(mSphere, other, ownMotion, otherMotion, nullptr, own, otherRecord);
}

// ---- capsule (and the swept sphere) ------------------------------------------------------------------

bool KzGeomCapsule::isHitCylinder(const KzCylinder& other) const { return isHitCylinderCapsule(other, mCapsule); }
bool KzGeomCapsule::isHitOBB(const KzOBB& other) const { return isHitCapsuleOBB(mCapsule, other); }
bool KzGeomCapsule::calcContactTriangle(const KzTriangle& other, ClosestPointResult* own) const {
    return calcContactTriangleCapsule(other, mCapsule, nullptr, own);
}
bool KzGeomCapsule::calcContactOBB(const KzOBB& other, ClosestPointResult* own) const {
    return calcContactOBBCapsule(other, mCapsule, nullptr, own);
}
bool KzGeomCapsule::sweepTriangle(const KzTriangle& other, const KzVector3& motion, ClosestPointResult* own) const {
    return sweepCapsuleTriangle(mCapsule, other, motion, nullptr, own, nullptr);
}
bool KzGeomCapsule::sweepOBB(const KzOBB& other, const KzVector3& motion, ClosestPointResult* own) const {
    return sweepCapsuleOBB(mCapsule, other, motion, nullptr, own, nullptr);
}
bool KzGeomCapsule::sweepAABB(const KzAABB& other, const KzVector3& motion, ClosestPointResult* own) const {
    return sweepCapsuleAABB(mCapsule, other, motion, nullptr, own, nullptr);
}
bool KzGeomCapsule::sweepCapsule(const KzCapsule& other, const KzVector3& motion, ClosestPointResult* own) const {
    return sweepCapsuleCapsule(mCapsule, other, motion, nullptr, own, nullptr);
}
bool KzGeomCapsule::sweepSphere(const KzSphere& other, const KzVector3& motion, ClosestPointResult* own) const {
    return sweepCapsuleSphere(mCapsule, other, motion, nullptr, own, nullptr);
}
bool KzGeomCapsule::sweepBothCapsule(const KzCapsule& other, const KzVector3& ownMotion,
                                     const KzVector3& otherMotion, ClosestPointResult* own,
                                     ClosestPointResult* otherRecord) const {
    return sweepBothCapsuleCapsule(mCapsule, other, ownMotion, otherMotion, nullptr, own, otherRecord);
}
bool KzGeomCapsule::sweepBothSphere(const KzSphere& other, const KzVector3& ownMotion, const KzVector3& otherMotion,
                                    ClosestPointResult* own, ClosestPointResult* otherRecord) const {
    return sweepBothCapsuleSphere(mCapsule, other, ownMotion, otherMotion, nullptr, own, otherRecord);
}
// The swept sphere moves its sphere at p0 by p1 - p0, whatever its motion.
bool KzGeomLineSweptSphere::sweepBothCapsule(const KzCapsule& other, const KzVector3&, const KzVector3& otherMotion,
                                             ClosestPointResult* own, ClosestPointResult* otherRecord) const {
    return sweepBothSphereCapsule(getSphere(), other, getDisplacement(), otherMotion, nullptr, own, otherRecord);
}

// ---- oriented box ------------------------------------------------------------------------------------

bool KzGeomOBB::isHitCylinder(const KzCylinder& other) const { return isHitCylinderOBB(other, mOBB); }
bool KzGeomOBB::isHitTriangle(const KzTriangle& other) const { return isHitTriangleOBB(other, mOBB); }
bool KzGeomOBB::isHitPlane(const KzPlane& other) const { return isHitOBBPlane(mOBB, other); }
bool KzGeomOBB::isHitOBB(const KzOBB& other) const { return isHitOBBOBB(mOBB, other); }
bool KzGeomOBB::isHitAABB(const KzAABB& other) const { return isHitOBBAABB(mOBB, other); }
bool KzGeomOBB::isHitCapsule(const KzCapsule& other) const { return isHitOBBCapsule(mOBB, other); }
bool KzGeomOBB::isHitSphere(const KzSphere& other) const { return isHitOBBSphere(mOBB, other); }
bool KzGeomOBB::isHitLineSegment(const KzLineSegment& other) const { return isHitOBBLineSegment(mOBB, other); }
bool KzGeomOBB::isHitRay(const KzRay& other) const { return isHitOBBRay(mOBB, other); }
bool KzGeomOBB::isHitPoint(const KzVector3& other) const { return isHitOBBPoint(mOBB, other); }

bool KzGeomOBB::calcContactTriangle(const KzTriangle& other, ClosestPointResult* own) const {
    return calcContactTriangleOBB(other, mOBB, nullptr, own);
}
bool KzGeomOBB::calcContactOBB(const KzOBB& other, ClosestPointResult* own) const {
    return calcContactOBBOBB(mOBB, other, own, nullptr);
}
bool KzGeomOBB::calcContactAABB(const KzAABB& other, ClosestPointResult* own) const {
    return calcContactAABBOBB(other, mOBB, nullptr, own);
}
bool KzGeomOBB::calcContactCapsule(const KzCapsule& other, ClosestPointResult* own) const {
    return calcContactOBBCapsule(mOBB, other, own, nullptr);
}
bool KzGeomOBB::calcContactSphere(const KzSphere& other, ClosestPointResult* own) const {
    return calcContactOBBSphere(mOBB, other, own, nullptr);
}
bool KzGeomOBB::calcContactLineSegment(const KzLineSegment& other, ClosestPointResult* own) const {
    return calcContactOBBLineSegment(mOBB, other, own, nullptr);
}

// ---- axis-aligned box --------------------------------------------------------------------------------

bool KzGeomAABB::isHitCylinder(const KzCylinder& other) const { return isHitCylinderAABB(other, mAABB); }
bool KzGeomAABB::isHitTriangle(const KzTriangle& other) const { return isHitTriangleAABB(other, mAABB); }
bool KzGeomAABB::isHitOBB(const KzOBB& other) const { return isHitAABBOBB(mAABB, other); }
bool KzGeomAABB::calcContactTriangle(const KzTriangle& other, ClosestPointResult* own) const {
    return calcContactTriangleAABB(other, mAABB, nullptr, own);
}
bool KzGeomAABB::calcContactOBB(const KzOBB& other, ClosestPointResult* own) const {
    return calcContactAABBOBB(mAABB, other, own, nullptr);
}
// The box object's cast against a triangle stops within 0.01 of it.
bool KzGeomAABB::sweepTriangle(const KzTriangle& other, const KzVector3& motion, ClosestPointResult* own) const {
    return sweepAABBTriangle(mAABB, other, motion, nullptr, own, nullptr, 1e-4f, 0.001f);
}

// ---- segment -----------------------------------------------------------------------------------------

bool KzGeomLineSegment::isHitCylinder(const KzCylinder& other) const {
    return isHitCylinderLineSegment(other, mLineSegment);
}
bool KzGeomLineSegment::isHitTriangle(const KzTriangle& other) const {
    return isHitTriangleLineSegment(other, mLineSegment);
}
bool KzGeomLineSegment::isHitOBB(const KzOBB& other) const { return isHitOBBLineSegment(other, mLineSegment); }
bool KzGeomLineSegment::calcContactTriangle(const KzTriangle& other, ClosestPointResult* own) const {
    f32 t = 0.0f;
    const bool hit = calcContactTriangleLineSegment(other, mLineSegment, nullptr, &t);
    return lineLikeContact(hit, t, own);
}
bool KzGeomLineSegment::calcContactOBB(const KzOBB& other, ClosestPointResult* own) const {
    f32 t = 0.0f;
    const bool hit = calcContactOBBLineSegment(other, mLineSegment, nullptr, &t);
    return lineLikeContact(hit, t, own);
}

// ---- triangle ----------------------------------------------------------------------------------------

bool KzGeomTriangle::isHitCylinder(const KzCylinder& other) const { return isHitCylinderTriangle(other, mTriangle); }
bool KzGeomTriangle::isHitTriangle(const KzTriangle& other) const { return isHitTriangleTriangle(mTriangle, other); }
bool KzGeomTriangle::isHitOBB(const KzOBB& other) const { return isHitTriangleOBB(mTriangle, other); }
bool KzGeomTriangle::isHitAABB(const KzAABB& other) const { return isHitTriangleAABB(mTriangle, other); }
bool KzGeomTriangle::isHitLineSegment(const KzLineSegment& other) const {
    return isHitTriangleLineSegment(mTriangle, other);
}
bool KzGeomTriangle::isHitRay(const KzRay& other) const { return isHitTriangleRay(mTriangle, other); }
bool KzGeomTriangle::isHitPoint(const KzVector3& other) const {
    return isHitTrianglePoint(mTriangle, other, true, NEAR_ZERO);
}
bool KzGeomTriangle::calcContactOBB(const KzOBB& other, ClosestPointResult* own) const {
    return calcContactTriangleOBB(mTriangle, other, own, nullptr);
}
bool KzGeomTriangle::calcContactAABB(const KzAABB& other, ClosestPointResult* own) const {
    return calcContactTriangleAABB(mTriangle, other, own, nullptr);
}
bool KzGeomTriangle::calcContactCapsule(const KzCapsule& other, ClosestPointResult* own) const {
    return calcContactTriangleCapsule(mTriangle, other, own, nullptr);
}
bool KzGeomTriangle::calcContactLineSegment(const KzLineSegment& other, ClosestPointResult* own) const {
    return calcContactTriangleLineSegment(mTriangle, other, own, nullptr);
}
bool KzGeomTriangle::calcContactRay(const KzRay& other, ClosestPointResult* own) const {
    return calcContactTriangleRay(mTriangle, other, own, nullptr);
}

// ---- cylinder ----------------------------------------------------------------------------------------

bool KzGeomCylinder::isHitTriangle(const KzTriangle& other) const { return isHitCylinderTriangle(mCylinder, other); }
bool KzGeomCylinder::isHitPlane(const KzPlane& other) const { return isHitCylinderPlane(mCylinder, other); }
bool KzGeomCylinder::isHitOBB(const KzOBB& other) const { return isHitCylinderOBB(mCylinder, other); }
bool KzGeomCylinder::isHitAABB(const KzAABB& other) const { return isHitCylinderAABB(mCylinder, other); }
bool KzGeomCylinder::isHitCapsule(const KzCapsule& other) const { return isHitCylinderCapsule(mCylinder, other); }
bool KzGeomCylinder::isHitSphere(const KzSphere& other) const { return isHitCylinderSphere(mCylinder, other); }
bool KzGeomCylinder::isHitLineSegment(const KzLineSegment& other) const {
    return isHitCylinderLineSegment(mCylinder, other);
}
bool KzGeomCylinder::isHitRay(const KzRay& other) const { return isHitCylinderRay(mCylinder, other); }
bool KzGeomCylinder::calcContactCapsule(const KzCapsule& other, ClosestPointResult* own) const {
    return calcContactCylinderCapsule(mCylinder, other, own, nullptr);
}
bool KzGeomCylinder::calcContactLineSegment(const KzLineSegment& other, ClosestPointResult* own) const {
    return calcContactCylinderLineSegment(mCylinder, other, own, nullptr);
}
bool KzGeomCylinder::calcContactRay(const KzRay& other, ClosestPointResult* own) const {
    return calcContactCylinderRay(mCylinder, other, own, nullptr);
}
bool KzGeomCylinder::calcContactLine(const KzLine& other, ClosestPointResult* own) const {
    return calcContactCylinderLine(mCylinder, other, own, nullptr);
}

// ---- ray and vertical ray ----------------------------------------------------------------------------

bool KzGeomRay::isHitCylinder(const KzCylinder& other) const { return isHitCylinderRay(other, mRay); }
bool KzGeomRay::isHitTriangle(const KzTriangle& other) const { return isHitTriangleRay(other, mRay); }
bool KzGeomRay::isHitOBB(const KzOBB& other) const { return isHitOBBRay(other, mRay); }
bool KzGeomRay::calcContactTriangle(const KzTriangle& other, ClosestPointResult* own) const {
    f32 t = 0.0f;
    const bool hit = calcContactTriangleRay(other, mRay, nullptr, &t);
    return lineLikeContact(hit, t, own);
}

bool KzGeomRayY::isHitTriangle(const KzTriangle& other) const { return isHitRayYTriangle(mRayY, other); }
// Its cast against a triangle (the motion is not used).
bool KzGeomRayY::sweepTriangle(const KzTriangle& other, const KzVector3&, ClosestPointResult* own) const {
    return intersectRayYTriangle(mRayY, other, nullptr, own, nullptr);
}
