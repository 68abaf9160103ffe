// The pairwise slots of the segment. Its contact slots report only whether
// it touches and where along itself (a distance from p0).
#include "engine/geometry/KzGeomMath.h"
#include "engine/geometry/KzGeomPrimitives.h"
#include "engine/geometry/KzGeomShapes.h"
#include "engine/geometry/KzLineIntersect.h"
#include "engine/geometry/KzSegmentIntersect.h"

using namespace kzgeom;

bool KzGeomLineSegment::isHitPlane(const KzPlane& other) const { return isHitLineSegmentPlane(mLineSegment, other); }
bool KzGeomLineSegment::isHitAABB(const KzAABB& other) const { return isHitAABBLineSegment(other, mLineSegment); }
bool KzGeomLineSegment::isHitCapsule(const KzCapsule& other) const {
    return isHitCapsuleLineSegment(other, mLineSegment);
}
bool KzGeomLineSegment::isHitSphere(const KzSphere& other) const { return isHitSphereLineSegment(other, mLineSegment); }
bool KzGeomLineSegment::isHitLineSegment(const KzLineSegment& other) const {
    return isHitLineSegmentLineSegment(mLineSegment, other, EPSILON);
}
bool KzGeomLineSegment::isHitRay(const KzRay& other) const { return isHitLineSegmentRay(mLineSegment, other, EPSILON); }
bool KzGeomLineSegment::isHitLine(const KzLine& other) const {
    return isHitLineSegmentLine(mLineSegment, other, EPSILON);
}
bool KzGeomLineSegment::isHitPoint(const KzVector3& other) const {
    return isHitLineSegmentPoint(mLineSegment, other, EPSILON);
}

bool KzGeomLineSegment::calcContactPlaneXZ(const KzPlaneXZ& other, ClosestPointResult* own) const {
    f32 t = 0.0f;
    const bool hit = calcContactLineSegmentPlaneXZ(mLineSegment, other, &t, nullptr);
    return lineLikeContact(hit, t, own);
}

bool KzGeomLineSegment::calcContactPlane(const KzPlane& other, ClosestPointResult* own) const {
    f32 t = 0.0f;
    f32 d0 = 0.0f;
    f32 d1 = 0.0f;
    const bool hit = intersectPlaneLineSegment(other, mLineSegment, d0, d1, nullptr, &t, true);
    return lineLikeContact(hit, t, own);
}

bool KzGeomLineSegment::calcContactAABB(const KzAABB& other, ClosestPointResult* own) const {
    f32 t = 0.0f;
    const bool hit = calcContactAABBLineSegment(other, mLineSegment, nullptr, &t);
    return lineLikeContact(hit, t, own);
}

bool KzGeomLineSegment::calcContactCapsule(const KzCapsule& other, ClosestPointResult* own) const {
    f32 t = 0.0f;
    const bool hit = calcContactCapsuleLineSegment(other, mLineSegment, nullptr, &t);
    return lineLikeContact(hit, t, own);
}

bool KzGeomLineSegment::calcContactSphere(const KzSphere& other, ClosestPointResult* own) const {
    f32 t = 0.0f;
    const bool hit = calcContactSphereLineSegment(other, mLineSegment, nullptr, &t);
    return lineLikeContact(hit, t, own);
}

bool KzGeomLineSegment::calcContactLineSegment(const KzLineSegment& other, ClosestPointResult* own) const {
    f32 t = 0.0f;
    const f32 d2 = sqDistanceSegmentSegment(mLineSegment, other, &t, nullptr, NEAR_ZERO);
    return lineLikeContact(d2 < EPSILON, t, own);
}

bool KzGeomLineSegment::calcContactRay(const KzRay& other, ClosestPointResult* own) const {
    f32 t = 0.0f;
    const f32 d2 = sqDistanceRaySegment(other, mLineSegment, nullptr, &t, NEAR_ZERO);
    return lineLikeContact(d2 < EPSILON, t, own);
}

bool KzGeomLineSegment::calcContactLine(const KzLine& other, ClosestPointResult* own) const {
    f32 t = 0.0f;
    const f32 d2 = sqDistanceSegmentLine(mLineSegment, other, &t, nullptr, NEAR_ZERO);
    return lineLikeContact(d2 < EPSILON, t, own);
}

bool KzGeomLineSegment::calcContactPoint(const KzVector3& other, ClosestPointResult* own) const {
    f32 t = 0.0f;
    const f32 d2 = sqDistanceSegmentPoint(mLineSegment, other, &t);
    return lineLikeContact(d2 < EPSILON, t, own);
}

// The segment cast along itself against a plane (the motion is not used):
// the crossing within the segment, never for a segment along the plane.
bool KzGeomLineSegment::sweepPlane(const KzPlane& other, const KzVector3&, ClosestPointResult* own) const {
    const KzVector3 n = normalOf(other);
    const KzVector3 e = mLineSegment.p1 - mLineSegment.p0;
    const f32 g = n.dot(e);
    if (-PLANE_PARALLEL < g && g < PLANE_PARALLEL) return false;
    const f32 s = heightOver(other, mLineSegment.p0);
    const f32 t = -s / g;
    if (t < 0.0f || t > 1.0f) return false;
    setRecord(own, mLineSegment.p0 + e * t, s >= 0.0f ? -n : n, 0.0f, t * e.length(), true);
    return true;
}

bool KzGeomLineSegment::sweepSphere(const KzSphere& other, const KzVector3&, ClosestPointResult* own) const {
    return intersectLineSegmentSphere(mLineSegment, other, nullptr, own, nullptr);
}

bool KzGeomLineSegment::sweepTriangle(const KzTriangle& other, const KzVector3&, ClosestPointResult* own) const {
    return intersectLineSegmentTriangle(mLineSegment, other, nullptr, own, nullptr);
}

bool KzGeomLineSegment::sweepPlaneXZ(const KzPlaneXZ& other, const KzVector3&, ClosestPointResult* own) const {
    return intersectLineSegmentPlaneXZ(mLineSegment, other, nullptr, own, nullptr);
}

bool KzGeomLineSegment::sweepOBB(const KzOBB& other, const KzVector3&, ClosestPointResult* own) const {
    return intersectLineSegmentOBB(mLineSegment, other, nullptr, own, nullptr);
}

bool KzGeomLineSegment::sweepAABB(const KzAABB& other, const KzVector3&, ClosestPointResult* own) const {
    return intersectLineSegmentAABB(mLineSegment, other, nullptr, own, nullptr);
}

bool KzGeomLineSegment::sweepCapsule(const KzCapsule& other, const KzVector3&, ClosestPointResult* own) const {
    return intersectLineSegmentCapsule(mLineSegment, other, nullptr, own, nullptr);
}
