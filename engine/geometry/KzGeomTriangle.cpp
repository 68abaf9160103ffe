// The pairwise slots of the triangle and of the cylinder.
#include "engine/geometry/KzGeomMath.h"
#include "engine/geometry/KzGeomPrimitives.h"
#include "engine/geometry/KzGeomShapes.h"

using namespace kzgeom;

bool KzGeomTriangle::isHitCapsule(const KzCapsule& other) const { return isHitTriangleCapsule(mTriangle, other); }
bool KzGeomTriangle::isHitSphere(const KzSphere& other) const { return isHitTriangleSphere(mTriangle, other); }
bool KzGeomTriangle::isHitLine(const KzLine& other) const { return isHitTriangleLine(mTriangle, other); }

bool KzGeomTriangle::calcContactSphere(const KzSphere& other, ClosestPointResult* own) const {
    return calcContactTriangleSphere(mTriangle, other, own, nullptr);
}
bool KzGeomTriangle::calcContactLine(const KzLine& other, ClosestPointResult* own) const {
    return calcContactTriangleLine(mTriangle, other, own, nullptr);
}
bool KzGeomTriangle::calcContactPoint(const KzVector3& other, ClosestPointResult* own) const {
    return calcContactTrianglePoint(mTriangle, other, own);
}

bool KzGeomCylinder::isHitCylinder(const KzCylinder& other) const { return isHitCylinderCylinder(mCylinder, other); }
bool KzGeomCylinder::isHitLine(const KzLine& other) const { return isHitCylinderLine(mCylinder, other); }
bool KzGeomCylinder::isHitPoint(const KzVector3& other) const { return isHitCylinderPoint(mCylinder, other); }

bool KzGeomCylinder::calcContactSphere(const KzSphere& other, ClosestPointResult* own) const {
    return calcContactCylinderSphere(mCylinder, other, own, nullptr);
}

// The point contact always writes a record: a prepared scratch one, copied
// to the own record when there is one.
bool KzGeomCylinder::calcContactPoint(const KzVector3& other, ClosestPointResult* own) const {
    ClosestPointResult r = scratchRecord();
    const bool inside = calcContactCylinderPoint(mCylinder, other, r);
    if (own) own->copyFrom(r);
    return inside;
}
