// The pairwise slots of the line. Its contact slots report only whether it
// touches and where along itself.
#include "engine/geometry/KzGeomMath.h"
#include "engine/geometry/KzGeomPrimitives.h"
#include "engine/geometry/KzGeomShapes.h"
#include "engine/geometry/KzLineIntersect.h"
#include "engine/geometry/KzSegmentIntersect.h"

using namespace kzgeom;

// ---- overlaps ----------------------------------------------------------------------------

bool KzGeomLine::isHitCylinder(const KzCylinder& other) const { return isHitCylinderLine(other, mLine); }
bool KzGeomLine::isHitTriangle(const KzTriangle& other) const { return isHitTriangleLine(other, mLine); }
bool KzGeomLine::isHitOBB(const KzOBB& other) const { return isHitOBBLine(other, mLine); }
bool KzGeomLine::isHitPlane(const KzPlane& other) const { return isHitLinePlane(mLine, other); }
bool KzGeomLine::isHitAABB(const KzAABB& other) const { return isHitAABBLine(other, mLine); }
bool KzGeomLine::isHitCapsule(const KzCapsule& other) const { return isHitCapsuleLine(other, mLine); }
bool KzGeomLine::isHitSphere(const KzSphere& other) const { return isHitSphereLine(other, mLine); }
bool KzGeomLine::isHitLineSegment(const KzLineSegment& other) const { return isHitLineLineSegment(mLine, other, EPSILON); }
bool KzGeomLine::isHitRay(const KzRay& other) const { return isHitLineRay(mLine, other, EPSILON); }
bool KzGeomLine::isHitLine(const KzLine& other) const { return isHitLineLine(mLine, other, EPSILON); }
bool KzGeomLine::isHitPoint(const KzVector3& other) const { return isHitLinePoint(mLine, other, EPSILON); }

// ---- contacts -------------------------------------------------------------------------------

bool KzGeomLine::calcContactTriangle(const KzTriangle& other, ClosestPointResult* own) const {
    f32 t = 0.0f;
    const bool hit = calcContactTriangleLine(other, mLine, nullptr, &t);
    return lineLikeContact(hit, t, own);
}

bool KzGeomLine::calcContactOBB(const KzOBB& other, ClosestPointResult* own) const {
    f32 t = 0.0f;
    const bool hit = calcContactOBBLine(other, mLine, nullptr, &t);
    return lineLikeContact(hit, t, own);
}

bool KzGeomLine::calcContactAABB(const KzAABB& other, ClosestPointResult* own) const {
    f32 t = 0.0f;
    const bool hit = calcContactAABBLine(other, mLine, nullptr, &t);
    return lineLikeContact(hit, t, own);
}

bool KzGeomLine::calcContactPlane(const KzPlane& other, ClosestPointResult* own) const {
    f32 t = 0.0f;
    const bool hit = calcContactLinePlane(mLine, other, &t, nullptr);
    return lineLikeContact(hit, t, own);
}

bool KzGeomLine::calcContactCapsule(const KzCapsule& other, ClosestPointResult* own) const {
    f32 t = 0.0f;
    const bool hit = calcContactCapsuleLine(other, mLine, nullptr, &t);
    return lineLikeContact(hit, t, own);
}

bool KzGeomLine::calcContactSphere(const KzSphere& other, ClosestPointResult* own) const {
    f32 t = 0.0f;
    const bool hit = calcContactSphereLine(other, mLine, nullptr, &t);
    return lineLikeContact(hit, t, own);
}

bool KzGeomLine::calcContactLineSegment(const KzLineSegment& other, ClosestPointResult* own) const {
    f32 t = 0.0f;
    const f32 d2 = sqDistanceSegmentLine(other, mLine, nullptr, &t, NEAR_ZERO);
    return lineLikeContact(d2 < EPSILON, t, own);
}

bool KzGeomLine::calcContactRay(const KzRay& other, ClosestPointResult* own) const {
    f32 t = 0.0f;
    const f32 d2 = sqDistanceRayLine(other, mLine, nullptr, &t, NEAR_ZERO);
    return lineLikeContact(d2 < EPSILON, t, own);
}

bool KzGeomLine::calcContactLine(const KzLine& other, ClosestPointResult* own) const {
    f32 t = 0.0f;
    const f32 d2 = sqDistanceLineLine(mLine, other, &t, nullptr, NEAR_ZERO);
    return lineLikeContact(d2 < EPSILON, t, own);
}

bool KzGeomLine::calcContactPoint(const KzVector3& other, ClosestPointResult* own) const {
    f32 t = 0.0f;
    const f32 d2 = sqDistanceLinePoint(mLine, other, &t);
    return lineLikeContact(d2 < EPSILON, t, own);
}

// ---- casts ------------------------------------------------------------------------------------

bool KzGeomLine::sweepTriangle(const KzTriangle& other, const KzVector3&, ClosestPointResult* own) const {
    return intersectLineTriangle(mLine, other, nullptr, own, nullptr);
}

bool KzGeomLine::sweepPlane(const KzPlane& other, const KzVector3&, ClosestPointResult* own) const {
    return intersectLinePlaneContact(mLine, other, nullptr, own, nullptr);
}

bool KzGeomLine::sweepOBB(const KzOBB& other, const KzVector3&, ClosestPointResult* own) const {
    return intersectLineOBB(mLine, other, nullptr, own, nullptr);
}

bool KzGeomLine::sweepAABB(const KzAABB& other, const KzVector3&, ClosestPointResult* own) const {
    return intersectLineAABB(mLine, other, nullptr, own, nullptr);
}

bool KzGeomLine::sweepCapsule(const KzCapsule& other, const KzVector3&, ClosestPointResult* own) const {
    return intersectLineCapsule(mLine, other, nullptr, own, nullptr);
}

bool KzGeomLine::sweepSphere(const KzSphere& other, const KzVector3&, ClosestPointResult* own) const {
    return sweepLineSphere(mLine, other, nullptr, own, nullptr);
}
