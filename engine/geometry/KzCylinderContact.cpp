// Contacts of the flat-capped cylinder against a point and a sphere. A
// cylinder whose ends coincide has no axis: it stands for the sphere of its
// radius at p0.
#include <cfloat>
#include <cmath>

#include "engine/geometry/KzGeomMath.h"
#include "engine/geometry/KzGeomPrimitives.h"

using namespace kzgeom;

namespace {

// The unit axis and its length; false when there is no axis.
bool cylinderAxis(const KzCylinder& c, KzVector3* u, f32* a) {
    const KzVector3 e = c.p1 - c.p0;
    const f32 l = e.length();
    if (!(l >= EPSILON)) return false;
    *u = e * (1.0f / l);
    *a = l;
    return true;
}

}  // namespace

bool isHitCylinderPoint(const KzCylinder& c, const KzVector3& q) {
    KzVector3 u;
    f32 a = 0.0f;
    if (!cylinderAxis(c, &u, &a)) return (point3(q) - c.p0).lengthSq() <= c.r * c.r;
    if (sqDistanceLinePoint(KzLine{c.p0, u}, q, nullptr) > c.r * c.r) return false;
    const KzVector3 e = c.p1 - c.p0;
    if ((c.p0 - q).dot(e) > 0.0f || (c.p1 - q).dot(e) < 0.0f) return false;
    return true;
}

bool calcContactCylinderPoint(const KzCylinder& c, const KzVector3& xIn, ClosestPointResult& record) {
    const KzVector3 x = point3(xIn);
    KzVector3 u;
    f32 a = 0.0f;
    if (!cylinderAxis(c, &u, &a)) {
        const KzVector3 d = x - c.p0;
        const f32 rho = d.length();
        const KzVector3 n = unitOrSelf(d);
        const bool inside = rho < c.r;
        setRecord(&record, c.p0 + n * c.r, n, rho - c.r, 0.0f, inside);
        return inside;
    }
    f32 s = 0.0f;
    sqDistanceSegmentPoint(KzLineSegment{c.p0, c.p1}, x, &s);
    if (s <= 0.0f || s >= a - NEAR_ZERO) {
        const KzVector3 e = s <= 0.0f ? c.p0 : c.p1;
        KzVector3 f = x - u * (x - e).dot(u);
        const KzVector3 fe = f - e;
        if (fe.lengthSq() > c.r * c.r) f = e + fe * (c.r / fe.length());
        const KzVector3 n = x - f;
        setRecord(&record, f, unitOrSelf(n), n.length(), 0.0f, false);
        return false;
    }
    const KzVector3 centre = c.p0 + u * s;
    const KzVector3 d = x - centre;
    const f32 rho = d.length();
    const KzVector3 n = unitOrSelf(d);
    const KzVector3 side = centre + n * c.r;
    if (rho >= c.r) {
        setRecord(&record, side, n, rho - c.r, 0.0f, false);
        return false;
    }
    const f32 gs = rho - c.r;
    // The nearer cap: its outward normal m and x's signed distance to it.
    const bool capAtP0 = s <= a * 0.5f;
    const KzVector3 m = capAtP0 ? -u : u;
    const f32 gc = capAtP0 ? -u.dot(x) + u.dot(c.p0) : u.dot(x) - u.dot(c.p1);
    if (gc < gs) {
        setRecord(&record, side, n, gs, 0.0f, true);
    } else {
        setRecord(&record, x - m * gc, m, gc, 0.0f, true);
    }
    return true;
}

bool calcContactCylinderSphere(const KzCylinder& c, const KzSphere& sphere, ClosestPointResult* rc,
                               ClosestPointResult* rs) {
    ClosestPointResult rec = scratchRecord();
    const KzVector3 centre(sphere.pos.x, sphere.pos.y, sphere.pos.z, 0.0f);
    const f32 r = sphere.radius();
    calcContactCylinderPoint(c, centre, rec);
    const f32 sep = rec.distance - r;
    const bool hit = r >= rec.distance;
    setRecord(rc, rec.point, rec.normal, sep, 0.0f, hit);
    setRecord(rs, centre - rec.normal * r, -rec.normal, sep, 0.0f, hit);
    return hit;
}

// ---- disc crossings --------------------------------------------------------------------------------

namespace {

KzPlane discPlane(const KzVector3& n, const KzVector3& centre) { return KzPlane{{n.x, n.y, n.z}, -n.dot(centre)}; }

bool isFinitePoint(const KzVector3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// The signed distance of x to the cap plane with outward normal m through e.
f32 capDistance(const KzVector3& m, const KzVector3& e, const KzVector3& x) { return m.dot(x) - m.dot(e); }

}  // namespace

bool intersectLineDisc(const KzLine& line, const KzPlane& plane, const KzVector3& centre, f32 radius, f32* t,
                       KzVector3* point) {
    const bool crossing = intersectLinePlane(line, plane, t);
    *point = point3(line.from + line.dir * *t);
    return crossing && *t != FLT_MAX && radius * radius > (*point - point3(centre)).lengthSq();
}

bool intersectRayDisc(const KzRay& ray, const KzPlane& plane, const KzVector3& centre, f32 radius, f32* t,
                      KzVector3* point) {
    const bool crossing = intersectRayPlane(ray, plane, t);
    *point = point3(ray.from + ray.dir * *t);
    return crossing && radius * radius > (*point - point3(centre)).lengthSq();
}

bool intersectLineSegmentDisc(const KzLineSegment& seg, const KzPlane& plane, const KzVector3& centre, f32 radius,
                              f32* t, KzVector3* point, f32 slack) {
    if (isPointLength((seg.p1 - seg.p0).lengthSq())) {
        // No direction to divide by: the segment is its point p0.
        *t = 0.0f;
        *point = point3(seg.p0);
        return std::fabs(heightOver(plane, seg.p0)) <= EPSILON &&
               radius * radius > (*point - point3(centre)).lengthSq();
    }
    const bool crossing = intersectLineSegmentPlane(seg, plane, t, slack);
    *point = point3(seg.p0 + segmentDirection(seg, nullptr) * *t);
    return crossing && radius * radius > (*point - point3(centre)).lengthSq();
}

bool isHitLineDisc(const KzLine& line, const KzPlane& plane, const KzVector3& centre, f32 radius) {
    f32 t = 0.0f;
    KzVector3 p;
    return intersectLineDisc(line, plane, centre, radius, &t, &p);
}

bool isHitRayDisc(const KzRay& ray, const KzPlane& plane, const KzVector3& centre, f32 radius) {
    f32 t = 0.0f;
    KzVector3 p;
    return intersectRayDisc(ray, plane, centre, radius, &t, &p);
}

bool isHitLineSegmentDisc(const KzLineSegment& seg, const KzPlane& plane, const KzVector3& centre, f32 radius) {
    f32 t = 0.0f;
    KzVector3 p;
    return intersectLineSegmentDisc(seg, plane, centre, radius, &t, &p, EPSILON);
}

// ---- lines, rays and segments ------------------------------------------------------------------------

namespace {

KzSphere sphereOf(const KzCylinder& c) { return KzSphere{KzVector3(c.p0.x, c.p0.y, c.p0.z, c.r)}; }

// The point contact at q, the whole record handed on.
bool pointContact(const KzCylinder& c, const KzVector3& q, ClosestPointResult* record) {
    ClosestPointResult r = scratchRecord();
    const bool result = calcContactCylinderPoint(c, q, r);
    if (record) record->copyFrom(r);
    return result;
}

}  // namespace

bool calcContactCylinderLine(const KzCylinder& c, const KzLine& line, ClosestPointResult* record, f32* t) {
    KzVector3 u;
    f32 a = 0.0f;
    if (!cylinderAxis(c, &u, &a)) return calcContactSphereLine(sphereOf(c), line, record, t);
    f32 sA = 0.0f;
    f32 tL = 0.0f;
    sqDistanceSegmentLine(KzLineSegment{c.p0, c.p1}, line, &sA, &tL, NEAR_ZERO);
    const KzVector3 centre = c.p0 + u * sA;
    f32 tD = 0.0f;
    KzVector3 h;
    if (!intersectLineDisc(line, discPlane(u, centre), centre, c.r, &tD, &h)) {
        put(t, tL);
        return pointContact(c, line.from + line.dir * tL, record);
    }
    const KzVector3 v = h - centre;
    const bool inside = v.lengthSq() <= c.r * c.r;
    put(t, tD);
    const KzVector3 n = unitOrSelf(v);
    setRecord(record, centre + n * c.r, n, v.length() - c.r, 0.0f, true);
    return inside;
}

bool calcContactCylinderRay(const KzCylinder& c, const KzRay& ray, ClosestPointResult* record, f32* t) {
    KzVector3 u;
    f32 a = 0.0f;
    if (!cylinderAxis(c, &u, &a)) return calcContactSphereRay(sphereOf(c), ray, record, t);
    f32 tR = 0.0f;
    f32 sA = 0.0f;
    sqDistanceRaySegment(ray, KzLineSegment{c.p0, c.p1}, &tR, &sA, NEAR_ZERO);
    const KzVector3 centre = c.p0 + u * sA;
    f32 tD = 0.0f;
    KzVector3 h;
    const bool crossing = intersectRayDisc(ray, discPlane(u, centre), centre, c.r, &tD, &h);
    const KzVector3 from = point3(ray.from);
    const KzVector3 f = from - u * (u.dot(from) - u.dot(centre));
    // Where the path of the origin's foot towards h enters the disc (a ray
    // parallel to the disc has no h to walk to).
    f32 tS = 0.0f;
    bool entering = false;
    if (isFinitePoint(h)) {
        ClosestPointResult scratch = scratchRecord();
        entering = intersectLineSegmentSphere(KzLineSegment{f, h}, KzSphere{KzVector3(centre.x, centre.y, centre.z, c.r)},
                                              &tS, &scratch, nullptr);
    }
    const KzVector3 fh = h - f;
    const f32 fhLength = entering ? fh.length() : 0.0f;
    if (!crossing) {
        put(t, tR);
        const KzVector3 q = entering ? f + unitOrSelf(fh) * tS : from + ray.dir * tR;
        return pointContact(c, q, record);
    }
    const KzVector3 v = h - centre;
    const bool inside = v.lengthSq() <= c.r * c.r;
    put(t, tD);
    if (!record) return inside;
    const f32 rho = v.length();
    const KzVector3 n = unitOrSelf(v);
    const KzVector3 side = centre + n * c.r;
    const f32 gs = rho - c.r;
    if (!entering) {
        setRecord(record, side, n, gs, 0.0f, true);
        return true;
    }
    const bool atP1 = u.dot(ray.dir) >= 0.999f;
    const KzVector3 m = atP1 ? u : -u;
    const KzVector3& e = atP1 ? c.p1 : c.p0;
    const f32 k = m.dot(ray.dir);
    KzVector3 q;
    f32 tq;
    if (isHitCylinderPoint(c, from)) {
        q = from;
        tq = tS;
    } else {
        const f32 lambda = fhLength >= EPSILON ? tS / fhLength : 0.0f;
        q = from + (h - from) * lambda;
        tq = (q - from).length();
    }
    const f32 gc = capDistance(m, e, q);
    if (k >= 0.0f && gc < 0.0f && gs <= gc) {
        put(t, tq);
        setRecord(record, q - m * gc, m, gc, 0.0f, true);
    } else {
        setRecord(record, side, n, gs, 0.0f, true);
    }
    return true;
}

bool calcContactCylinderLineSegment(const KzCylinder& c, const KzLineSegment& seg, ClosestPointResult* record,
                                    f32* t) {
    KzVector3 u;
    f32 a = 0.0f;
    if (!cylinderAxis(c, &u, &a)) return calcContactSphereLineSegment(sphereOf(c), seg, record, t);
    const KzLineSegment axis{c.p0, c.p1};
    f32 L = 0.0f;
    const KzVector3 w = segmentDirection(seg, &L);
    f32 sA = 0.0f;
    f32 sB = 0.0f;
    const f32 D = sqDistanceSegmentSegment(axis, seg, &sA, &sB, NEAR_ZERO);
    const KzVector3 centre = c.p0 + u * sA;
    const KzVector3 q = seg.p0 + w * sB;
    const f32 cosA = w.dot(u);
    if (std::fabs(cosA) <= EPSILON) {
        put(t, sB);
        return pointContact(c, q, record);
    }
    f32 tD = 0.0f;
    KzVector3 h;
    if (!intersectLineSegmentDisc(seg, discPlane(u, centre), centre, c.r, &tD, &h, 0.1f)) {
        const bool atP0 = sA <= NEAR_ZERO;
        const bool atP1 = sA >= a - NEAR_ZERO;
        if (!atP0 && !atP1) {
            const KzVector3 n = unitOrSelf(q - centre);
            put(t, sB);
            setRecord(record, centre + n * c.r, n, std::sqrt(D) - c.r, 0.0f, false);
            return false;
        }
        // Near a cap: the rim point towards the segment, or the foot of an
        // end hovering over the cap, whichever is nearer.
        const KzVector3& e = atP0 ? c.p0 : c.p1;
        const KzVector3 me = atP0 ? -u : u;
        const f32 g0 = u.dot(seg.p0) - u.dot(centre);
        const f32 g1 = u.dot(seg.p1) - u.dot(centre);
        const KzVector3 f0 = seg.p0 - u * g0;
        const KzVector3 f1 = seg.p1 - u * g1;
        const KzVector3 qe = q - e;
        const KzVector3 K = e + unitOrSelf(qe - u * qe.dot(u)) * c.r;
        f32 tK = 0.0f;
        sqDistanceSegmentPoint(seg, K, &tK);
        const KzVector3 mv = seg.p0 + w * tK - K;
        const f32 dm = mv.length();
        u32 choice = 0;
        f32 best = dm;
        if ((e - f0).lengthSq() < c.r * c.r && std::fabs(g0) < best) {
            choice = 1;
            best = std::fabs(g0);
        }
        if ((e - f1).lengthSq() < c.r * c.r && std::fabs(g1) < best) choice = 2;
        if (choice == 0) {
            put(t, tK);
            setRecord(record, K, unitOrSelf(mv), dm, 0.0f, false);
        } else if (choice == 1) {
            put(t, 0.0f);
            setRecord(record, f0, me, std::fabs(g0), 0.0f, false);
        } else {
            put(t, L);
            setRecord(record, f1, me, std::fabs(g1), 0.0f, false);
        }
        return false;
    }
    const KzVector3 v = h - centre;
    const bool inside = v.lengthSq() <= c.r * c.r;
    put(t, tD);
    if (!record) return inside;
    f32 rho = 0.0f;
    KzVector3 n;
    if (v.lengthSq() > EPSILON) {
        rho = v.length();
        n = unitOrSelf(v);
    } else {
        // The segment crosses the axis: a direction across the axis taken
        // from the segment itself, or a fixed one when the segment runs
        // along the axis and gives none.
        KzVector3 pp = seg.p0 + w * 2.0f;
        pp = pp - u * (u.dot(pp) - u.dot(centre));
        const KzVector3 across = pp - centre;
        n = std::fabs(cosA) < 0.999f && across.length() >= EPSILON ? unitOrSelf(across) : axisPerpendicular(u);
    }
    const KzVector3 side = centre + n * c.r;
    const f32 gs = rho - c.r;
    const bool in0 = isHitCylinderPoint(c, seg.p0);
    const bool in1 = isHitCylinderPoint(c, seg.p1);
    if (!in0 && !in1) {
        setRecord(record, side, n, gs, 0.0f, true);
        return true;
    }
    // Each end inside is measured against the cap in the direction of the
    // segment's other end.
    f32 best = -FLT_MAX;
    KzVector3 end(0.0f, 0.0f, 0.0f);
    KzVector3 m(0.0f, 0.0f, 0.0f);
    f32 tt = 0.0f;
    if (in0) {
        const bool capP1 = cosA > 0.0f;
        m = capP1 ? u : -u;
        best = capDistance(m, capP1 ? c.p1 : c.p0, seg.p0);
        end = seg.p0;
    }
    if (in1) {
        const bool capP1 = cosA < 0.0f;
        const KzVector3 m1 = capP1 ? u : -u;
        const f32 d1 = capDistance(m1, capP1 ? c.p1 : c.p0, seg.p1);
        if (!in0 || best < d1) {
            best = d1;
            end = seg.p1;
            m = m1;
            tt = L;
        }
    }
    if (best < gs) {
        setRecord(record, side, n, gs, 0.0f, true);
    } else {
        put(t, tt);
        setRecord(record, point3(end) - m * best, m, best, 0.0f, true);
    }
    return true;
}

bool calcContactCylinderCapsule(const KzCylinder& c, const KzCapsule& capsule, ClosestPointResult* rc,
                                ClosestPointResult* rcap) {
    ClosestPointResult rec = scratchRecord();
    calcContactCylinderLineSegment(c, KzLineSegment{capsule.p0, capsule.p1}, &rec, nullptr);
    const f32 sep = rec.distance - capsule.r;
    const bool hit = capsule.r >= rec.distance;
    setRecord(rc, rec.point, rec.normal, sep, 0.0f, hit);
    setRecord(rcap, rec.point + rec.normal * sep, -rec.normal, sep, 0.0f, hit);
    return hit;
}
