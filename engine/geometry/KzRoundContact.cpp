// Contacts of spheres and capsules against spheres, capsules, points,
// lines, rays and segments: the closest point q on the other shape (or on
// the capsule's axis), the unit direction between the closest points, the
// contact point on the round surface and the signed separation.
#include <cmath>

#include "engine/geometry/KzGeomMath.h"
#include "engine/geometry/KzGeomPrimitives.h"

using namespace kzgeom;

namespace {

KzSphere roundContactSphereAt(const KzVector3& p, f32 r) { return KzSphere{KzVector3(p.x, p.y, p.z, r)}; }

bool isPointAxis(const KzCapsule& c) { return (c.p1 - c.p0).lengthSq() < EPSILON; }

// The unit direction from a round shape's core point towards the other
// shape's closest point, at squared distance g; across the other shape's
// direction `along` when the core point lies on it.
KzVector3 directionOrAcross(const KzVector3& offset, f32 g, const KzVector3& along) {
    if (g >= FLT_MIN) return offset * (1.0f / std::sqrt(g));
    return axisPerpendicular(along);
}

// The sphere against a line-like shape whose point nearest the centre lies
// at q, at squared distance g, along the unit direction `along`.
bool sphereAgainst(const KzSphere& sphere, const KzVector3& q, f32 g, const KzVector3& along, ClosestPointResult* rs) {
    const KzVector3 c = point3(sphere.pos);
    const f32 length = std::sqrt(g);
    const f32 r = sphere.radius();
    if (rs) {
        const KzVector3 n = directionOrAcross(q - c, g, along);
        rs->point = point3(c + n * r);
        rs->normal = point3(n);
        rs->distance = length - r;
    }
    return length <= r;
}

// The capsule against a line-like shape, from the closest points q (axis)
// and s (other shape) at squared distance g.
bool capsuleAgainst(const KzCapsule& capsule, const KzVector3& axis, const KzVector3& q, const KzVector3& s, f32 g,
                    ClosestPointResult* rc, bool whole) {
    const KzVector3 n = g < NEAR_ZERO ? axisPerpendicular(axis) : (s - q) * (1.0f / std::sqrt(g));
    const f32 dist = std::sqrt(g) - capsule.r;
    if (rc) {
        rc->point = point3(q + n * capsule.r);
        rc->normal = point3(n);
        rc->distance = dist;
        if (whole) {
            rc->param = 0.0f;
            rc->hit = dist <= 0.0f ? 1 : 0;
        }
    }
    return dist <= 0.0f;
}

KzVector3 unitAxis(const KzCapsule& c) { return segmentDirection(KzLineSegment{c.p0, c.p1}, nullptr); }

// The closest points of two capsule axes, neither of them a point, and
// their squared distance. Axes that cross have one closest pair, found here
// as fractions of the axes with no square root; near-parallel axes
// (1 - cos^2 within NEAR_ZERO) have a whole run of them and take the
// general segment routine's choice.
f32 capsuleAxesClosest(const KzCapsule& a, const KzCapsule& b, KzVector3* qa, KzVector3* qb) {
    const KzVector3 da = a.p1 - a.p0;
    const KzVector3 db = b.p1 - b.p0;
    const f32 aa = da.lengthSq();
    const f32 bb = db.lengthSq();
    const f32 ab = da.dot(db);
    const f32 denom = aa * bb - ab * ab;
    if (!(denom > NEAR_ZERO * (aa * bb))) {
        return segmentSegmentClosest(KzLineSegment{a.p0, a.p1}, KzLineSegment{b.p0, b.p1}, NEAR_ZERO, nullptr,
                                     nullptr, qa, qb);
    }
    const KzVector3 r = a.p0 - b.p0;
    const f32 c = da.dot(r);
    const f32 f = db.dot(r);
    auto clamp01 = [](f32 x) { return x > 1.0f ? 1.0f : (x > 0.0f ? x : 0.0f); };
    f32 s = clamp01((ab * f - c * bb) / denom);
    f32 t = (ab * s + f) / bb;
    if (t < 0.0f) {
        t = 0.0f;
        s = clamp01(-c / aa);
    } else if (t > 1.0f) {
        t = 1.0f;
        s = clamp01((ab - c) / aa);
    }
    *qa = a.p0 + da * s;
    *qb = b.p0 + db * t;
    return (*qb - *qa).lengthSq();
}

}  // namespace

bool calcContactSphereSphere(const KzSphere& a, const KzSphere& b, ClosestPointResult* ra, ClosestPointResult* rb) {
    const KzVector3 ca = point3(a.pos);
    const KzVector3 cb = point3(b.pos);
    const KzVector3 d = cb - ca;
    const f32 g = d.lengthSq();
    const f32 sum = a.radius() + b.radius();
    const bool hit = sum * sum >= g;
    KzVector3 n(1.0f, 0.0f, 0.0f);
    f32 length = 0.0f;
    if (!(g < NEAR_ZERO)) {
        length = std::sqrt(g);
        n = d * (1.0f / length);
    }
    setRecord(ra, ca + n * a.radius(), n, length - sum, 0.0f, hit);
    setRecord(rb, cb - n * b.radius(), -n, length - sum, 0.0f, hit);
    return hit;
}

bool calcContactSpherePoint(const KzSphere& sphere, const KzVector3& point, ClosestPointResult* rs) {
    const KzVector3 c = point3(sphere.pos);
    const KzVector3 d = point3(point) - c;
    const f32 g = d.lengthSq();
    const f32 r = sphere.radius();
    const bool hit = r * r >= g;
    KzVector3 n(1.0f, 0.0f, 0.0f);
    f32 length = 0.0f;
    if (!(g < NEAR_ZERO)) {
        length = std::sqrt(g);
        n = d * (1.0f / length);
    }
    setRecord(rs, c + n * r, n, length - r, 0.0f, hit);
    return hit;
}

bool calcContactSphereLine(const KzSphere& sphere, const KzLine& line, ClosestPointResult* rs, f32* t) {
    f32 s = 0.0f;
    const f32 g = sqDistanceLinePoint(line, point3(sphere.pos), &s);
    put(t, s);
    return sphereAgainst(sphere, line.from + line.dir * s, g, line.dir, rs);
}

bool calcContactSphereRay(const KzSphere& sphere, const KzRay& ray, ClosestPointResult* rs, f32* t) {
    f32 s = 0.0f;
    const f32 g = sqDistanceRayPoint(ray, point3(sphere.pos), &s);
    put(t, s);
    return sphereAgainst(sphere, ray.from + ray.dir * s, g, ray.dir, rs);
}

bool calcContactSphereLineSegment(const KzSphere& sphere, const KzLineSegment& seg, ClosestPointResult* rs, f32* t) {
    f32 s = 0.0f;
    const f32 g = sqDistanceSegmentPoint(seg, point3(sphere.pos), &s);
    const KzVector3 u = segmentDirection(seg, nullptr);
    put(t, s);
    return sphereAgainst(sphere, seg.p0 + u * s, g, u, rs);
}

bool calcContactCapsulePoint(const KzCapsule& capsule, const KzVector3& point, ClosestPointResult* rc) {
    if (isPointAxis(capsule)) return calcContactSpherePoint(roundContactSphereAt(capsule.p0, capsule.r), point, rc);
    f32 s = 0.0f;
    KzVector3 a;
    KzVector3 q;
    const f32 g = segmentPointClosest(KzLineSegment{capsule.p0, capsule.p1}, point3(point), &a, &s, &q);
    const KzVector3 n = g < NEAR_ZERO ? axisPerpendicular(a) : (point3(point) - q) * (1.0f / std::sqrt(g));
    const f32 dist = std::sqrt(g) - capsule.r;
    setRecord(rc, q + n * capsule.r, n, dist, 0.0f, dist <= 0.0f);
    return dist <= 0.0f;
}

bool calcContactCapsuleLine(const KzCapsule& capsule, const KzLine& line, ClosestPointResult* rc, f32* t) {
    if (isPointAxis(capsule)) return calcContactSphereLine(roundContactSphereAt(capsule.p0, capsule.r), line, rc, t);
    f32 ta = 0.0f;
    f32 tl = 0.0f;
    const f32 g = sqDistanceSegmentLine(KzLineSegment{capsule.p0, capsule.p1}, line, &ta, &tl, NEAR_ZERO);
    const KzVector3 a = unitAxis(capsule);
    put(t, tl);
    return capsuleAgainst(capsule, a, capsule.p0 + a * ta, line.from + line.dir * tl, g, rc, false);
}

bool calcContactCapsuleRay(const KzCapsule& capsule, const KzRay& ray, ClosestPointResult* rc, f32* t) {
    if (isPointAxis(capsule)) return calcContactSphereRay(roundContactSphereAt(capsule.p0, capsule.r), ray, rc, t);
    f32 ta = 0.0f;
    f32 tr = 0.0f;
    const f32 g = sqDistanceRaySegment(ray, KzLineSegment{capsule.p0, capsule.p1}, &tr, &ta, NEAR_ZERO);
    const KzVector3 a = unitAxis(capsule);
    put(t, tr);
    return capsuleAgainst(capsule, a, capsule.p0 + a * ta, ray.from + ray.dir * tr, g, rc, false);
}

bool calcContactCapsuleLineSegment(const KzCapsule& capsule, const KzLineSegment& seg, ClosestPointResult* rc,
                                   f32* t) {
    if (isPointAxis(capsule)) return calcContactSphereLineSegment(roundContactSphereAt(capsule.p0, capsule.r), seg, rc, t);
    f32 ts = 0.0f;
    KzVector3 q;
    KzVector3 s;
    const f32 g = segmentSegmentClosest(KzLineSegment{capsule.p0, capsule.p1}, seg, NEAR_ZERO, nullptr, &ts, &q, &s);
    put(t, ts);
    return capsuleAgainst(capsule, unitAxis(capsule), q, s, g, rc, true);
}

bool calcContactCapsuleSphere(const KzCapsule& capsule, const KzSphere& sphere, ClosestPointResult* rc,
                              ClosestPointResult* rs) {
    // The axis is measured once, for the point-axis test and the closest
    // point alike. The closest point is taken as a fraction of the axis, so
    // that only the final distance needs a square root; the parameter is not
    // reported, so its length form is not needed.
    const KzVector3 e = capsule.p1 - capsule.p0;
    const f32 axisLengthSq = e.lengthSq();
    if (axisLengthSq < EPSILON) {
        return calcContactSphereSphere(roundContactSphereAt(capsule.p0, capsule.r), sphere, rc, rs);
    }
    const KzVector3 c = point3(sphere.pos);
    f32 t = e.dot(c - capsule.p0) * (1.0f / axisLengthSq);
    if (t > 1.0f) t = 1.0f;
    if (!(t > 0.0f)) t = 0.0f;
    const KzVector3 q = capsule.p0 + e * t;
    const KzVector3 d = c - q;
    const f32 g = d.lengthSq();
    const f32 length = std::sqrt(g);
    // Near the axis: the part of d across the axis (zero on the axis itself).
    KzVector3 n;
    if (g < NEAR_ZERO) {
        const KzVector3 a = e * (1.0f / std::sqrt(axisLengthSq));
        n = unitOrSelf(a.cross(d).cross(a));
    } else {
        n = d * (1.0f / length);
    }
    const f32 separation = length - (capsule.r + sphere.radius());
    const bool hit = separation <= 0.0f;
    setRecord(rc, q + n * capsule.r, n, separation, 0.0f, hit);
    setRecord(rs, c - n * sphere.radius(), -n, separation, 0.0f, hit);
    return hit;
}

bool calcContactCapsuleCapsule(const KzCapsule& a, const KzCapsule& b, ClosestPointResult* ra,
                               ClosestPointResult* rb) {
    const bool pointA = isPointAxis(a);
    const bool pointB = isPointAxis(b);
    if (pointA && pointB) return calcContactSphereSphere(roundContactSphereAt(a.p0, a.r), roundContactSphereAt(b.p0, b.r), ra, rb);
    if (pointA) return calcContactCapsuleSphere(b, roundContactSphereAt(a.p0, a.r), rb, ra);
    if (pointB) return calcContactCapsuleSphere(a, roundContactSphereAt(b.p0, b.r), ra, rb);
    KzVector3 qa;
    KzVector3 qb;
    const f32 g = capsuleAxesClosest(a, b, &qa, &qb);
    // Axes that meet: a direction across a's axis that does not depend on b.
    // One square root serves the normal and the separation: g is the squared
    // distance of qa and qb, at least NEAR_ZERO wherever it is divided by.
    const f32 length = std::sqrt(g);
    const KzVector3 n = g < NEAR_ZERO ? axisPerpendicular(unitAxis(a)) : (qb - qa) * (1.0f / length);
    const f32 separation = length - (a.r + b.r);
    const bool hit = separation <= 0.0f;
    setRecord(ra, qa + n * a.r, n, separation, 0.0f, hit);
    setRecord(rb, qb - n * b.r, -n, separation, 0.0f, hit);
    return hit;
}
