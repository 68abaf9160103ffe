// The pair slots of the line and the sweeps of the swept sphere.
#include "engine/geometry/KzGeomPrimitives.h"
#include "engine/geometry/KzGeomShapes.h"

namespace {

constexpr f32 kEpsilon = KzGeometry::EPSILON;
constexpr f32 kPairTolerance = 0.001f;

// A line's contact reports only whether it touches and where along itself.
bool lineContact(bool hit, f32 param, ClosestPointResult* own) {
    if (own) {
        own->point = KzVector3(0.0f, 0.0f, 0.0f, 0.0f);
        own->normal = KzVector3(0.0f, 0.0f, 0.0f, 0.0f);
        own->distance = 0.0f;
        own->param = param;
        own->hit = hit ? 1 : 0;
    }
    return hit;
}

KzPlane planeOf(const KzPlaneXZ& p) { return KzPlane{{0.0f, 1.0f, 0.0f}, p.h}; }

}  // namespace

// ---- overlaps ----------------------------------------------------------------------------

bool KzGeomLine::isHitCylinder(const KzCylinder& other) { return isHitCylinderLine(other, mLine); }
bool KzGeomLine::isHitTriangle(const KzTriangle& other) { return isHitTriangleLine(other, mLine); }
bool KzGeomLine::isHitOBB(const KzOBB& other) { return isHitOBBLine(other, mLine); }
bool KzGeomLine::isHitPlane(const KzPlane& other) { return isHitLinePlane(mLine, other); }
bool KzGeomLine::isHitAABB(const KzAABB& other) { return isHitAABBLine(other, mLine); }
bool KzGeomLine::isHitCapsule(const KzCapsule& other) { return isHitCapsuleLine(other, mLine); }
bool KzGeomLine::isHitSphere(const KzSphere& other) { return isHitSphereLine(other, mLine); }
bool KzGeomLine::isHitLineSegment(const KzLineSegment& other) { return isHitLineLineSegment(mLine, other, kEpsilon); }
bool KzGeomLine::isHitRay(const KzRay& other) { return isHitLineRay(mLine, other, kEpsilon); }
bool KzGeomLine::isHitLine(const KzLine& other) { return isHitLineLine(mLine, other, kEpsilon); }
bool KzGeomLine::isHitPoint(const KzVector3& other) { return isHitLinePoint(mLine, other, kEpsilon); }

// ---- contacts -------------------------------------------------------------------------------

bool KzGeomLine::calcContactTriangle(const KzTriangle& other, ClosestPointResult* own) {
    f32 t = 0.0f;
    const bool hit = calcContactTriangleLine(other, mLine, nullptr, &t);
    return lineContact(hit, t, own);
}

bool KzGeomLine::calcContactOBB(const KzOBB& other, ClosestPointResult* own) {
    f32 t = 0.0f;
    const bool hit = calcContactOBBLine(other, mLine, nullptr, &t);
    return lineContact(hit, t, own);
}

bool KzGeomLine::calcContactAABB(const KzAABB& other, ClosestPointResult* own) {
    f32 t = 0.0f;
    const bool hit = calcContactAABBLine(other, mLine, nullptr, &t);
    return lineContact(hit, t, own);
}

bool KzGeomLine::calcContactPlane(const KzPlane& other, ClosestPointResult* own) {
    f32 t = 0.0f;
    const bool hit = calcContactLinePlane(mLine, other, &t, nullptr);
    return lineContact(hit, t, own);
}

bool KzGeomLine::calcContactCapsule(const KzCapsule& other, ClosestPointResult* own) {
    f32 t = 0.0f;
    const bool hit = calcContactCapsuleLine(other, mLine, nullptr, &t);
    return lineContact(hit, t, own);
}

bool KzGeomLine::calcContactSphere(const KzSphere& other, ClosestPointResult* own) {
    f32 t = 0.0f;
    const bool hit = calcContactSphereLine(other, mLine, nullptr, &t);
    return lineContact(hit, t, own);
}

bool KzGeomLine::calcContactLineSegment(const KzLineSegment& other, ClosestPointResult* own) {
    f32 t = 0.0f;
    const f32 d2 = sqDistanceSegmentLine(other, mLine, nullptr, &t, kPairTolerance);
    return lineContact(d2 < kEpsilon, t, own);
}

bool KzGeomLine::calcContactRay(const KzRay& other, ClosestPointResult* own) {
    f32 t = 0.0f;
    const f32 d2 = sqDistanceRayLine(other, mLine, nullptr, &t, kPairTolerance);
    return lineContact(d2 < kEpsilon, t, own);
}

bool KzGeomLine::calcContactLine(const KzLine& other, ClosestPointResult* own) {
    f32 t = 0.0f;
    const f32 d2 = sqDistanceLineLine(mLine, other, &t, nullptr, kPairTolerance);
    return lineContact(d2 < kEpsilon, t, own);
}

bool KzGeomLine::calcContactPoint(const KzVector3& other, ClosestPointResult* own) {
    f32 t = 0.0f;
    const f32 d2 = sqDistanceLinePoint(mLine, other, &t);
    return lineContact(d2 < kEpsilon, t, own);
}

// ---- casts ------------------------------------------------------------------------------------

bool KzGeomLine::sweepPlane(const KzPlane& other, const KzVector3&, ClosestPointResult* own) {
    return intersectLinePlaneContact(mLine, other, nullptr, own, nullptr);
}

bool KzGeomLine::sweepSphere(const KzSphere& other, const KzVector3&, ClosestPointResult* own) {
    return sweepLineSphere(mLine, other, nullptr, own, nullptr);
}

// ---- the swept sphere ------------------------------------------------------------------------------

bool KzGeomLineSweptSphere::sweepPlaneXZ(const KzPlaneXZ& other, const KzVector3&, ClosestPointResult* own) {
    return sweepSpherePlane(getSphere(), planeOf(other), getDisplacement(), nullptr, own, nullptr);
}

bool KzGeomLineSweptSphere::sweepPlane(const KzPlane& other, const KzVector3&, ClosestPointResult* own) {
    return sweepSpherePlane(getSphere(), other, getDisplacement(), nullptr, own, nullptr);
}

bool KzGeomLineSweptSphere::sweepSphere(const KzSphere& other, const KzVector3&, ClosestPointResult* own) {
    return sweepSphereSphere(getSphere(), other, getDisplacement(), nullptr, own, nullptr);
}

bool KzGeomLineSweptSphere::sweepBothSphere(const KzSphere& other, const KzVector3&, const KzVector3& otherMotion,
                                            ClosestPointResult* own, ClosestPointResult* otherRecord) {
    return sweepBothSphereSphere(getSphere(), other, getDisplacement(), otherMotion, nullptr, own, otherRecord);
}
