// The pairwise slots of the ray and of the vertical ray. The ray's contact
// slots report only whether it touches and its own parameter.
#include <cmath>

#include "engine/geometry/KzGeomMath.h"
#include "engine/geometry/KzGeomPrimitives.h"
#include "engine/geometry/KzGeomShapes.h"
#include "engine/geometry/KzLineIntersect.h"
#include "engine/geometry/KzSegmentIntersect.h"

using namespace kzgeom;

// ---- ray ---------------------------------------------------------------------------------------

bool KzGeomRay::isHitPlane(const KzPlane& other) const { return isHitRayPlane(mRay, other); }
bool KzGeomRay::isHitAABB(const KzAABB& other) const { return isHitAABBRay(other, mRay); }
bool KzGeomRay::isHitCapsule(const KzCapsule& other) const { return isHitCapsuleRay(other, mRay); }
bool KzGeomRay::isHitSphere(const KzSphere& other) const { return isHitSphereRay(other, mRay); }
bool KzGeomRay::isHitLineSegment(const KzLineSegment& other) const {
    return isHitRayLineSegment(mRay, other, EPSILON);
}
bool KzGeomRay::isHitRay(const KzRay& other) const { return isHitRayRay(mRay, other, EPSILON); }
bool KzGeomRay::isHitLine(const KzLine& other) const { return isHitRayLine(mRay, other, EPSILON); }
bool KzGeomRay::isHitPoint(const KzVector3& other) const { return isHitRayPoint(mRay, other, EPSILON); }

bool KzGeomRay::calcContactPlane(const KzPlane& other, ClosestPointResult* own) const {
    f32 t = 0.0f;
    const bool hit = calcContactRayPlane(mRay, other, &t, nullptr);
    return lineLikeContact(hit, t, own);
}

bool KzGeomRay::calcContactOBB(const KzOBB& other, ClosestPointResult* own) const {
    f32 t = 0.0f;
    const bool hit = calcContactOBBRay(other, mRay, nullptr, &t);
    return lineLikeContact(hit, t, own);
}

bool KzGeomRay::calcContactAABB(const KzAABB& other, ClosestPointResult* own) const {
    f32 t = 0.0f;
    const bool hit = calcContactAABBRay(other, mRay, nullptr, &t);
    return lineLikeContact(hit, t, own);
}

bool KzGeomRay::calcContactCapsule(const KzCapsule& other, ClosestPointResult* own) const {
    f32 t = 0.0f;
    const bool hit = calcContactCapsuleRay(other, mRay, nullptr, &t);
    return lineLikeContact(hit, t, own);
}

bool KzGeomRay::calcContactSphere(const KzSphere& other, ClosestPointResult* own) const {
    f32 t = 0.0f;
    const bool hit = calcContactSphereRay(other, mRay, nullptr, &t);
    return lineLikeContact(hit, t, own);
}

bool KzGeomRay::calcContactLineSegment(const KzLineSegment& other, ClosestPointResult* own) const {
    f32 t = 0.0f;
    const f32 d2 = sqDistanceRaySegment(mRay, other, &t, nullptr, NEAR_ZERO);
    return lineLikeContact(d2 < EPSILON, t, own);
}

bool KzGeomRay::calcContactRay(const KzRay& other, ClosestPointResult* own) const {
    f32 t = 0.0f;
    const f32 d2 = sqDistanceRayRay(mRay, other, &t, nullptr, NEAR_ZERO);
    return lineLikeContact(d2 < EPSILON, t, own);
}

bool KzGeomRay::calcContactLine(const KzLine& other, ClosestPointResult* own) const {
    f32 t = 0.0f;
    const f32 d2 = sqDistanceRayLine(mRay, other, &t, nullptr, NEAR_ZERO);
    return lineLikeContact(d2 < EPSILON, t, own);
}

bool KzGeomRay::calcContactPoint(const KzVector3& other, ClosestPointResult* own) const {
    f32 t = 0.0f;
    const f32 d2 = sqDistanceRayPoint(mRay, other, &t);
    return lineLikeContact(d2 < EPSILON, t, own);
}

bool KzGeomRay::sweepTriangle(const KzTriangle& other, const KzVector3&, ClosestPointResult* own) const {
    return intersectRayTriangle(mRay, other, nullptr, own, nullptr);
}
bool KzGeomRay::sweepPlaneXZ(const KzPlaneXZ& other, const KzVector3&, ClosestPointResult* own) const {
    return intersectRayPlaneXZ(mRay, other, nullptr, own, nullptr);
}
bool KzGeomRay::sweepPlane(const KzPlane& other, const KzVector3&, ClosestPointResult* own) const {
    return intersectRayPlaneContact(mRay, other, nullptr, own, nullptr);
}
bool KzGeomRay::sweepOBB(const KzOBB& other, const KzVector3&, ClosestPointResult* own) const {
    return intersectRayOBB(mRay, other, nullptr, own, nullptr);
}
bool KzGeomRay::sweepAABB(const KzAABB& other, const KzVector3&, ClosestPointResult* own) const {
    return intersectRayAABB(mRay, other, nullptr, own, nullptr);
}
bool KzGeomRay::sweepCapsule(const KzCapsule& other, const KzVector3&, ClosestPointResult* own) const {
    return intersectRayCapsule(mRay, other, nullptr, own, nullptr);
}
bool KzGeomRay::sweepSphere(const KzSphere& other, const KzVector3&, ClosestPointResult* own) const {
    return intersectRaySphere(mRay, other, nullptr, own, nullptr);
}

// ---- vertical ray ------------------------------------------------------------------------------

bool KzGeomRayY::isHitPlane(const KzPlane& other) const { return isHitRayYPlane(mRayY, other); }

// Within the box's x-z footprint and not beyond the face it points away
// from; the vertical ray has no length limit.
bool KzGeomRayY::isHitAABB(const KzAABB& other) const {
    const f32* from = mRayY.from;
    if (from[0] < other.minpos.x || from[2] < other.minpos.z || from[0] > other.maxpos.x || from[2] > other.maxpos.z) {
        return false;
    }
    if (mRayY.dir < 0.0f) return !(from[1] < other.minpos.y);
    return !(from[1] > other.maxpos.y);
}

// Cast along itself against the plane (the motion is not used).
bool KzGeomRayY::sweepPlane(const KzPlane& other, const KzVector3&, ClosestPointResult* own) const {
    const f32 k = mRayY.dir * other.normal[1];
    if (std::fabs(k) < PLANE_PARALLEL) return false;
    const KzVector3 from(mRayY.from[0], mRayY.from[1], mRayY.from[2]);
    const f32 s = heightOver(other, from);
    const f32 t = -s / k;
    if (t < 0.0f) return false;
    const KzVector3 n = normalOf(other);
    setRecord(own, KzVector3(from.x, from.y + mRayY.dir * t, from.z), s >= 0.0f ? -n : n, 0.0f, t, true);
    return true;
}
