// Overlap tests of thin shapes (points, lines, rays, segments) against each
// other and against planes; of spheres and capsules; and of the
// axis-aligned box, with the slab routines that find where a line, ray or
// segment enters a box.
#include <algorithm>
#include <utility>

#include "engine/geometry/KzGeomMath.h"
#include "engine/geometry/KzGeomPrimitives.h"

using namespace kzgeom;

namespace {

bool isPointCapsule(const KzCapsule& c) { return (c.p1 - c.p0).lengthSq() < EPSILON; }

KzLineSegment axisOf(const KzCapsule& c) { return KzLineSegment{c.p0, c.p1}; }

KzVector3 centreOf(const KzSphere& s) { return point3(s.pos); }

}  // namespace

// ---- thin shapes -------------------------------------------------------------------------------

bool isHitLinePoint(const KzLine& line, const KzVector3& point, f32 tolerance) {
    return sqDistanceLinePoint(line, point, nullptr) < tolerance;
}

bool isHitLineLine(const KzLine& line, const KzLine& other, f32 tolerance) {
    return sqDistanceLineLine(line, other, nullptr, nullptr, NEAR_ZERO) < tolerance;
}

bool isHitLineRay(const KzLine& line, const KzRay& ray, f32 tolerance) {
    return sqDistanceRayLine(ray, line, nullptr, nullptr, NEAR_ZERO) < tolerance;
}

bool isHitLineLineSegment(const KzLine& line, const KzLineSegment& seg, f32 tolerance) {
    return sqDistanceSegmentLine(seg, line, nullptr, nullptr, NEAR_ZERO) < tolerance;
}

bool isHitRayPoint(const KzRay& ray, const KzVector3& point, f32 tolerance) {
    return sqDistanceRayPoint(ray, point, nullptr) < tolerance;
}

bool isHitRayLine(const KzRay& ray, const KzLine& line, f32 tolerance) {
    return sqDistanceRayLine(ray, line, nullptr, nullptr, NEAR_ZERO) < tolerance;
}

bool isHitRayRay(const KzRay& ray, const KzRay& other, f32 tolerance) {
    return sqDistanceRayRay(ray, other, nullptr, nullptr, NEAR_ZERO) < tolerance;
}

bool isHitRayLineSegment(const KzRay& ray, const KzLineSegment& seg, f32 tolerance) {
    return sqDistanceRaySegment(ray, seg, nullptr, nullptr, NEAR_ZERO) < tolerance;
}

bool isHitLineSegmentPoint(const KzLineSegment& seg, const KzVector3& point, f32 tolerance) {
    return sqDistanceSegmentPoint(seg, point, nullptr) < tolerance;
}

bool isHitLineSegmentLine(const KzLineSegment& seg, const KzLine& line, f32 tolerance) {
    return sqDistanceSegmentLine(seg, line, nullptr, nullptr, NEAR_ZERO) < tolerance;
}

bool isHitLineSegmentRay(const KzLineSegment& seg, const KzRay& ray, f32 tolerance) {
    return sqDistanceRaySegment(ray, seg, nullptr, nullptr, NEAR_ZERO) < tolerance;
}

bool isHitLineSegmentLineSegment(const KzLineSegment& seg, const KzLineSegment& other, f32 tolerance) {
    return sqDistanceSegmentSegment(seg, other, nullptr, nullptr, NEAR_ZERO) < tolerance;
}

// ---- plane crossings ------------------------------------------------------------------------------

bool intersectLinePlane(const KzLine& line, const KzPlane& plane, f32* t) {
    const f32 k = line.dir.dot(normalOf(plane));
    const f32 s = heightOver(plane, line.from);
    if (-PLANE_PARALLEL < k && k < PLANE_PARALLEL) {
        *t = FLT_MAX;
        return std::fabs(s) <= EPSILON;
    }
    *t = -s / k;
    return true;
}

bool isHitLinePlane(const KzLine& line, const KzPlane& plane) {
    f32 t;
    return intersectLinePlane(line, plane, &t);
}

bool intersectRayPlane(const KzRay& ray, const KzPlane& plane, f32* t) {
    const f32 k = ray.dir.dot(normalOf(plane));
    if (-PLANE_PARALLEL < k && k < PLANE_PARALLEL) {
        *t = FLT_MAX;
        return false;
    }
    *t = -heightOver(plane, ray.from) / k;
    return *t >= 0.0f;
}

bool isHitRayPlane(const KzRay& ray, const KzPlane& plane) {
    const f32 k = ray.dir.dot(normalOf(plane));
    if (-PLANE_PARALLEL < k && k < PLANE_PARALLEL) return false;
    return heightOver(plane, ray.from) * (-1.0f / k) >= 0.0f;
}

bool intersectLineSegmentPlane(const KzLineSegment& seg, const KzPlane& plane, f32* t, f32 tolerance) {
    const f32 lengthSq = (seg.p1 - seg.p0).lengthSq();
    const KzVector3 u = segmentDirection(seg, nullptr);
    const f32 k = u.dot(normalOf(plane));
    // A segment that is only a point has no direction: like a parallel one,
    // it never crosses.
    if (-PLANE_PARALLEL < k && k < PLANE_PARALLEL) {
        *t = FLT_MAX;
        return false;
    }
    *t = -heightOver(plane, seg.p0) / k;
    return *t >= 0.0f && *t * *t <= lengthSq + tolerance;
}

bool isHitLineSegmentPlane(const KzLineSegment& seg, const KzPlane& plane) {
    f32 t;
    return intersectLineSegmentPlane(seg, plane, &t, EPSILON);
}

bool isHitRayYPlane(const KzRayY& ray, const KzPlane& plane) {
    const f32 k = plane.normal[1] * ray.dir;
    if (std::fabs(k) < PLANE_PARALLEL) return false;
    const f32 s = heightOver(plane, KzVector3(ray.from[0], ray.from[1], ray.from[2]));
    return (-1.0f / k) * s >= 0.0f;
}

bool intersectRayYPlane(const KzRayY& ray, const KzPlane& plane, f32* t, ClosestPointResult* rr,
                        ClosestPointResult* rp) {
    const f32 k = plane.normal[1] * ray.dir;
    if (std::fabs(k) < PLANE_PARALLEL) return false;
    const f32 s = heightOver(plane, KzVector3(ray.from[0], ray.from[1], ray.from[2]));
    const f32 param = -s / k;
    if (param < 0.0f) return false;
    const KzVector3 facing = s >= 0.0f ? normalOf(plane) : -normalOf(plane);
    const KzVector3 at(ray.from[0], ray.from[1] + ray.dir * param, ray.from[2]);
    put(t, param);
    setRecord(rr, at, -facing, 0.0f, param, true);
    setRecord(rp, at, facing, 0.0f, param, true);
    return true;
}

// ---- spheres and capsules ----------------------------------------------------------------------------

bool isHitSpherePoint(const KzSphere& sphere, const KzVector3& point) {
    const f32 r = sphere.radius();
    return (point3(point) - centreOf(sphere)).lengthSq() <= r * r;
}

bool isHitSphereLine(const KzSphere& sphere, const KzLine& line) {
    const f32 r = sphere.radius();
    return sqDistanceLinePoint(line, centreOf(sphere), nullptr) <= r * r;
}

bool isHitSphereRay(const KzSphere& sphere, const KzRay& ray) {
    const f32 r = sphere.radius();
    return sqDistanceRayPoint(ray, centreOf(sphere), nullptr) <= r * r;
}

bool isHitSphereLineSegment(const KzSphere& sphere, const KzLineSegment& seg) {
    const f32 r = sphere.radius();
    return sqDistanceSegmentPoint(seg, centreOf(sphere), nullptr) <= r * r;
}

bool isHitSphereSphere(const KzSphere& sphere, const KzSphere& other) {
    const f32 r = sphere.radius() + other.radius();
    return (centreOf(other) - centreOf(sphere)).lengthSq() <= r * r;
}

bool isHitCapsulePoint(const KzCapsule& capsule, const KzVector3& point) {
    const f32 d = isPointCapsule(capsule) ? (point3(point) - capsule.p0).lengthSq()
                                          : sqDistanceSegmentPoint(axisOf(capsule), point, nullptr);
    return d <= capsule.r * capsule.r;
}

bool isHitCapsuleLine(const KzCapsule& capsule, const KzLine& line) {
    const f32 d = isPointCapsule(capsule) ? sqDistanceLinePoint(line, capsule.p0, nullptr)
                                          : sqDistanceSegmentLine(axisOf(capsule), line, nullptr, nullptr, NEAR_ZERO);
    return d <= capsule.r * capsule.r;
}

bool isHitCapsuleRay(const KzCapsule& capsule, const KzRay& ray) {
    const f32 d = isPointCapsule(capsule) ? sqDistanceRayPoint(ray, capsule.p0, nullptr)
                                          : sqDistanceRaySegment(ray, axisOf(capsule), nullptr, nullptr, NEAR_ZERO);
    return d <= capsule.r * capsule.r;
}

bool isHitCapsuleLineSegment(const KzCapsule& capsule, const KzLineSegment& seg) {
    const f32 d = isPointCapsule(capsule)
                      ? sqDistanceSegmentPoint(seg, capsule.p0, nullptr)
                      : sqDistanceSegmentSegment(axisOf(capsule), seg, nullptr, nullptr, NEAR_ZERO);
    return d <= capsule.r * capsule.r;
}

bool isHitCapsuleSphere(const KzCapsule& capsule, const KzSphere& sphere) {
    const KzVector3 c = centreOf(sphere);
    const f32 d = isPointCapsule(capsule) ? (c - capsule.p0).lengthSq()
                                          : sqDistanceSegmentPoint(axisOf(capsule), c, nullptr);
    const f32 r = capsule.r + sphere.radius();
    return d <= r * r;
}

bool isHitCapsuleCapsule(const KzCapsule& capsule, const KzCapsule& other) {
    const bool pointA = isPointCapsule(capsule);
    const bool pointB = isPointCapsule(other);
    f32 d;
    if (pointA && pointB) {
        d = (other.p0 - capsule.p0).lengthSq();
    } else if (pointA) {
        d = sqDistanceSegmentPoint(axisOf(other), capsule.p0, nullptr);
    } else if (pointB) {
        d = sqDistanceSegmentPoint(axisOf(capsule), other.p0, nullptr);
    } else {
        d = sqDistanceSegmentSegment(axisOf(capsule), axisOf(other), nullptr, nullptr, NEAR_ZERO);
    }
    const f32 r = capsule.r + other.r;
    return d <= r * r;
}

bool isHitCapsulePlane(const KzCapsule& capsule, const KzPlane& plane) {
    const f32 s0 = heightOver(plane, capsule.p0);
    if (isPointCapsule(capsule)) return std::fabs(s0) <= capsule.r;
    const KzVector3 e = capsule.p1 - capsule.p0;
    const KzVector3 u = e * (1.0f / e.length());
    const f32 k = normalOf(plane).dot(u);
    if (std::fabs(k) < NEAR_ZERO) return s0 <= capsule.r;
    const f32 t = -s0 / k;
    if (t < 0.0f) return s0 <= capsule.r;
    if (t <= u.dot(e)) return true;
    return heightOver(plane, capsule.p1) <= capsule.r;
}

bool isHitTriangleSphere(const KzTriangle& tri, const KzSphere& sphere) {
    const f32 r = sphere.radius();
    return sqDistanceTrianglePoint(tri, centreOf(sphere)) - r * r <= NEAR_ZERO;
}

bool isHitTriangleCapsule(const KzTriangle& tri, const KzCapsule& capsule) {
    const f32 r2 = capsule.r * capsule.r;
    if ((capsule.p1 - capsule.p0).lengthSq() < NEAR_ZERO) return sqDistanceTrianglePoint(tri, capsule.p0) - r2 <= NEAR_ZERO;
    return sqDistanceTriangleSegment(tri, axisOf(capsule), nullptr) - r2 <= NEAR_ZERO;
}

// ---- the axis-aligned box ------------------------------------------------------------------------------

bool isHitAABBPlane(const KzAABB& box, const KzPlane& plane) {
    const KzVector3 c = (box.minpos + box.maxpos) * 0.5f;
    const KzVector3 h = box.maxpos - c;
    const f32 rho = std::fabs(plane.normal[0]) * h.x + std::fabs(plane.normal[1]) * h.y + std::fabs(plane.normal[2]) * h.z;
    return rho >= std::fabs(heightOver(plane, c));
}

bool isHitAABBSphere(const KzAABB& box, const KzSphere& sphere) {
    const f32 r = sphere.radius();
    return sqDistanceAABBPoint(box, centreOf(sphere)) <= r * r;
}

bool isHitCapsuleAABB(const KzCapsule& capsule, const KzAABB& box) {
    const f32 r2 = capsule.r * capsule.r;
    if (isPointCapsule(capsule)) return sqDistanceAABBPoint(box, capsule.p0) <= r2;
    return sqDistanceAABBSegment(box, axisOf(capsule), nullptr) <= r2;
}

namespace {

// Narrows [tmin, tmax] by one slab; false when it empties.
bool narrowSlab(f32 from, f32 inv, f32 lo, f32 hi, f32& tmin, f32& tmax) {
    f32 t1 = (lo - from) * inv;
    f32 t2 = (hi - from) * inv;
    if (t1 > t2) std::swap(t1, t2);
    if (t1 > tmin) tmin = t1;
    if (t2 < tmax) tmax = t2;
    return !(tmin > tmax);
}

f32 reciprocalOrZero(f32 v) { return v != 0.0f ? 1.0f / v : 0.0f; }

bool insideSlab(f32 from, f32 lo, f32 hi) { return !(from < lo || from > hi); }

}  // namespace

bool intersectAABBLine(const KzAABB& box, const KzLine& line, f32* t) {
    const f32* from = &line.from.x;
    const f32* dir = &line.dir.x;
    const f32* lo = &box.minpos.x;
    const f32* hi = &box.maxpos.x;
    f32 tmin = -FLT_MAX;
    f32 tmax = FLT_MAX;
    for (u32 a = 0; a < 3; ++a) {
        if (std::fabs(dir[a]) < NEAR_ZERO) {
            if (!insideSlab(from[a], lo[a], hi[a])) return false;
            continue;
        }
        if (!narrowSlab(from[a], reciprocalOrZero(dir[a]), lo[a], hi[a], tmin, tmax)) return false;
    }
    put(t, tmin);
    return true;
}

bool intersectAABBRay(const KzAABB& box, const KzRay& ray, f32* t) {
    const f32* from = &ray.from.x;
    const f32* dir = &ray.dir.x;
    const f32* lo = &box.minpos.x;
    const f32* hi = &box.maxpos.x;
    f32 tmin = -FLT_MAX;
    f32 tmax = FLT_MAX;
    for (u32 a = 0; a < 3; ++a) {
        if (std::fabs(dir[a]) < NEAR_ZERO) {
            if (!insideSlab(from[a], lo[a], hi[a])) return false;
            continue;
        }
        const f32 inv = reciprocalOrZero(dir[a]);
        if ((lo[a] - from[a]) * inv < 0.0f && (hi[a] - from[a]) * inv < 0.0f) return false;
        if (!narrowSlab(from[a], inv, lo[a], hi[a], tmin, tmax)) return false;
    }
    put(t, tmin);
    return true;
}

bool intersectAABBLineSegment(const KzAABB& box, const KzLineSegment& seg, f32* t) {
    const KzVector3 e = seg.p1 - seg.p0;
    const f32 lengthSq = e.lengthSq();
    const f32* p0 = &seg.p0.x;
    const f32* lo = &box.minpos.x;
    const f32* hi = &box.maxpos.x;
    if (lengthSq < EPSILON) {
        put(t, 0.0f);
        return insideSlab(p0[0], lo[0], hi[0]) && insideSlab(p0[1], lo[1], hi[1]) && insideSlab(p0[2], lo[2], hi[2]);
    }
    const KzVector3 u = e * (1.0f / std::sqrt(lengthSq));
    const f32* ua = &u.x;
    const f32* ea = &e.x;
    f32 tmin = -FLT_MAX;
    f32 tmax = FLT_MAX;
    for (u32 a : {0u, 2u, 1u}) {
        if (std::fabs(ua[a]) < NEAR_ZERO) {
            if (!insideSlab(p0[a], lo[a], hi[a])) return false;
            continue;
        }
        const f32 inv = reciprocalOrZero(ua[a]);
        const f32 end = ea[a] * inv;
        const f32 t1 = (lo[a] - p0[a]) * inv;
        const f32 t2 = (hi[a] - p0[a]) * inv;
        if ((t1 < 0.0f && t2 < 0.0f) || (t1 > end && t2 > end)) return false;
        if (!narrowSlab(p0[a], inv, lo[a], hi[a], tmin, tmax)) return false;
    }
    put(t, tmin);
    return true;
}

bool isHitAABBLine(const KzAABB& box, const KzLine& line) { return intersectAABBLine(box, line, nullptr); }
bool isHitAABBRay(const KzAABB& box, const KzRay& ray) { return intersectAABBRay(box, ray, nullptr); }
bool isHitAABBLineSegment(const KzAABB& box, const KzLineSegment& seg) {
    return intersectAABBLineSegment(box, seg, nullptr);
}
