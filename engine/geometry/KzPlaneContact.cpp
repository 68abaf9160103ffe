// Contacts against planes. A plane is a two-sided sheet: a shape on either
// side is reported apart with the normals turned towards it, and a shape
// lying across it is taken to lie on the side where more of it is.
#include <cmath>

#include "engine/geometry/KzGeomMath.h"
#include "engine/geometry/KzGeomPrimitives.h"

using namespace kzgeom;

namespace {

const KzVector3 UP(0.0f, 1.0f, 0.0f);

KzPlane planeOf(const KzPlaneXZ& p) { return KzPlane{{0.0f, 1.0f, 0.0f}, p.h}; }

// The plane's record for a point at signed height g: its foot on the plane,
// the normal turned towards the point, the unsigned distance.
void sideRecord(ClosestPointResult* r, const KzVector3& n, const KzVector3& p, f32 g) {
    setRecord(r, p - n * g, g >= 0.0f ? n : -n, std::fabs(g), 0.0f, false);
}

}  // namespace

bool distancePlanePoint(const KzPlane& plane, const KzVector3& point, ClosestPointResult* rp) {
    const KzVector3 n = normalOf(plane);
    const f32 s = heightOver(plane, point);
    const bool on = std::fabs(s) < NEAR_ZERO;
    setRecord(rp, point - n * s, s > 0.0f ? n : -n, std::fabs(s), 0.0f, on);
    return on;
}

bool distancePlaneXZPoint(const KzPlaneXZ& plane, const KzVector3& point, ClosestPointResult* rp) {
    const f32 s = point.y + plane.h;
    const bool on = std::fabs(s) < NEAR_ZERO;
    setRecord(rp, KzVector3(point.x, point.y - s, point.z), s > 0.0f ? UP : -UP, std::fabs(s), 0.0f, on);
    return on;
}

bool distanceAABBPoint(const KzAABB& box, const KzVector3& point, ClosestPointResult* rb) {
    KzVector3 q;
    const f32 g = closestPointAABBPoint(box, point, &q);
    if (g < EPSILON) return true;
    const f32 length = std::sqrt(g);
    setRecord(rb, q, (point - q) * (1.0f / length), length, 0.0f, false);
    return false;
}

bool calcContactSpherePlane(const KzSphere& sphere, const KzPlane& plane, ClosestPointResult* rs,
                            ClosestPointResult* rp) {
    const KzVector3 c = point3(sphere.pos);
    const KzVector3 n = normalOf(plane);
    const f32 s = heightOver(plane, c);
    const f32 r = sphere.radius();
    const bool hit = r > std::fabs(s);
    const f32 sigma = s > 0.0f ? 1.0f : -1.0f;
    setRecord(rs, c - n * (sigma * r), n * -sigma, std::fabs(s) - r, 0.0f, hit);
    setRecord(rp, c - n * s, n * sigma, std::fabs(s) - r, 0.0f, hit);
    return hit;
}

bool calcContactSpherePlaneXZ(const KzSphere& sphere, const KzPlaneXZ& plane, ClosestPointResult* rs,
                              ClosestPointResult* rp) {
    return calcContactSpherePlane(sphere, planeOf(plane), rs, rp);
}

bool calcContactAABBPlane(const KzAABB& box, const KzPlane& plane, ClosestPointResult* rb, ClosestPointResult* rp,
                          bool keepApart) {
    const KzVector3 n = normalOf(plane);
    // The corners farthest along +n and along -n.
    const KzVector3 p(n.x > 0.0f ? box.maxpos.x : box.minpos.x, n.y > 0.0f ? box.maxpos.y : box.minpos.y,
                      n.z > 0.0f ? box.maxpos.z : box.minpos.z);
    const KzVector3 q(n.x < 0.0f ? box.maxpos.x : box.minpos.x, n.y < 0.0f ? box.maxpos.y : box.minpos.y,
                      n.z < 0.0f ? box.maxpos.z : box.minpos.z);
    const f32 u = heightOver(plane, p);
    const f32 t = heightOver(plane, q);
    const bool crossing = !keepApart && u > 0.0f && 0.0f > t;
    // Mostly under the plane: leave through the top corner; else the bottom.
    if (crossing ? std::fabs(t) > std::fabs(u) : u <= 0.0f) {
        setRecord(rb, p, n, -u, 0.0f, crossing);
        setRecord(rp, p - n * u, -n, -u, 0.0f, crossing);
    } else {
        setRecord(rb, q, -n, t, 0.0f, crossing);
        setRecord(rp, q - n * t, n, t, 0.0f, crossing);
    }
    return crossing;
}

bool calcContactAABBPlaneXZ(const KzAABB& box, const KzPlaneXZ& plane, ClosestPointResult* rb,
                            ClosestPointResult* rp) {
    return calcContactAABBPlane(box, planeOf(plane), rb, rp, false);
}

bool calcContactLinePlane(const KzLine& line, const KzPlane& plane, f32* t, ClosestPointResult* rp) {
    const KzVector3 n = normalOf(plane);
    const f32 m = line.dir.dot(n);
    const f32 s = heightOver(plane, line.from);
    f32 param = 0.0f;
    f32 dist = 0.0f;
    KzVector3 at = line.from;
    bool result = true;
    if (std::fabs(m) >= NEAR_ZERO) {
        param = -s / m;
        at = line.from + line.dir * param;
    } else if (s > NEAR_ZERO) {
        // Parallel above the plane; on or under it counts as meeting it.
        at = line.from - n * s;
        dist = s;
        result = false;
    }
    put(t, param);
    setRecord(rp, at, n, dist, param, false);
    return result;
}

bool calcContactRayPlane(const KzRay& ray, const KzPlane& plane, f32* t, ClosestPointResult* rp) {
    const KzVector3 n = normalOf(plane);
    const f32 m = ray.dir.dot(n);
    const f32 s = heightOver(plane, ray.from);
    f32 param = 0.0f;
    f32 dist = 0.0f;
    KzVector3 at = ray.from;
    bool result = true;
    if (std::fabs(m) >= NEAR_ZERO) {
        param = -s / m;
        if (param < 0.0f) {  // the plane lies behind the origin
            param = 0.0f;
            at = ray.from - n * s;
            dist = std::fabs(s);
            result = false;
        } else {
            at = ray.from + ray.dir * param;
        }
    } else if (!(std::fabs(s) < NEAR_ZERO)) {
        at = ray.from - n * s;
        dist = std::fabs(s);
        result = false;
    }
    put(t, param);
    setRecord(rp, at, n, dist, param, false);
    return result;
}

bool calcContactLineSegmentPlaneXZ(const KzLineSegment& seg, const KzPlaneXZ& plane, f32* t, ClosestPointResult* rp) {
    const KzVector3 e = seg.p1 - seg.p0;
    const f32 length = e.length();
    const f32 s0 = seg.p0.y + plane.h;
    const f32 s1 = seg.p1.y + plane.h;
    auto endRecord = [&](const KzVector3& p, f32 s, f32 param) {
        setRecord(rp, KzVector3(p.x, p.y - s, p.z), s < 0.0f ? -UP : UP, std::fabs(s), 0.0f, false);
        put(t, param);
        return false;
    };
    if (std::fabs(e.y) < NEAR_ZERO) {
        if (std::fabs(s0) < NEAR_ZERO) {
            put(t, 0.0f);
            setRecord(rp, seg.p0, UP, 0.0f, 0.0f, true);
            return true;
        }
        return endRecord(seg.p0, s0, 0.0f);
    }
    if ((s0 < 0.0f && 0.0f < s1) || (s1 < 0.0f && 0.0f < s0)) {
        // Across the plane: the segment leaves it through the nearer end.
        const bool useEnd = std::fabs(s1) < std::fabs(s0) || (std::fabs(s1) == std::fabs(s0) && s1 < 0.0f);
        ClosestPointResult f = scratchRecord();
        distancePlaneXZPoint(plane, useEnd ? seg.p1 : seg.p0, &f);
        setRecord(rp, f.point, -f.normal, -f.distance, 0.0f, true);
        put(t, useEnd ? length : 0.0f);
        return true;
    }
    const f32 tau = -s0 / e.y;
    if (tau < 0.0f) return endRecord(seg.p0, s0, 0.0f);
    if (tau > 1.0f) return endRecord(seg.p1, s1, length);
    setRecord(rp, seg.p0 + e * tau, UP, std::fmin(s0, s1), 0.0f, true);
    put(t, tau * length);
    return true;
}

// ---- segments, capsules and oriented boxes -----------------------------------------------------

bool intersectPlaneLineSegment(const KzPlane& plane, const KzLineSegment& seg, f32& d0, f32& d1,
                               ClosestPointResult* rp, f32* param, bool oneSided) {
    const KzVector3 n = normalOf(plane);
    d0 = heightOver(plane, seg.p0);
    d1 = heightOver(plane, seg.p1);
    f32 length = 0.0f;
    const KzVector3 u = segmentDirection(seg, &length);
    const f32 c = n.dot(u);
    if (std::fabs(c) < NEAR_ZERO) {
        // Parallel (or a segment that is only a point).
        put(param, 0.0f);
        if (std::fabs(d0) < NEAR_ZERO) {
            setRecord(rp, seg.p0, n, 0.0f, 0.0f, true);
            return true;
        }
        sideRecord(rp, n, seg.p0, d0);
        return false;
    }
    if (!oneSided && ((d0 < 0.0f && 0.0f < d1) || (d1 < 0.0f && 0.0f < d0))) {
        // Across the sheet: out through the nearer end, towards the farther
        // end's side.
        const bool useEnd = std::fabs(d1) < std::fabs(d0) || (std::fabs(d1) == std::fabs(d0) && d1 < 0.0f);
        const KzVector3& e = useEnd ? seg.p1 : seg.p0;
        const f32 g = useEnd ? d1 : d0;
        setRecord(rp, e - n * g, g > 0.0f ? -n : n, -std::fabs(g), 0.0f, true);
        put(param, useEnd ? length : 0.0f);
        return true;
    }
    const f32 t = -d0 / n.dot(seg.p1 - seg.p0);
    if (t < 0.0f) {
        put(param, 0.0f);
        sideRecord(rp, n, seg.p0, d0);
        return false;
    }
    if (t > 1.0f) {
        put(param, length);
        sideRecord(rp, n, seg.p1, d1);
        return false;
    }
    put(param, t * length);
    setRecord(rp, seg.p0 + (seg.p1 - seg.p0) * t, n, std::fmin(d0, d1), 0.0f, true);
    return true;
}

bool calcContactCapsulePlane(const KzCapsule& capsule, const KzPlane& plane, ClosestPointResult* rc,
                             ClosestPointResult* rp) {
    if ((capsule.p1 - capsule.p0).lengthSq() < EPSILON) {
        return calcContactSpherePlane(KzSphere{KzVector3(capsule.p0.x, capsule.p0.y, capsule.p0.z, capsule.r)}, plane,
                                      rc, rp);
    }
    const KzLineSegment axis{capsule.p0, capsule.p1};
    ClosestPointResult r = scratchRecord();
    f32 d0 = 0.0f;
    f32 d1 = 0.0f;
    f32 s = 0.0f;
    const bool crossing = intersectPlaneLineSegment(plane, axis, d0, d1, &r, &s, false);
    const bool hit = crossing || r.distance < capsule.r;
    const f32 separation = r.distance - capsule.r;
    const KzVector3 u = segmentDirection(axis, nullptr);
    setRecord(rc, capsule.p0 + u * s - r.normal * capsule.r, -r.normal, separation, 0.0f, hit);
    setRecord(rp, r.point, r.normal, separation, 0.0f, hit);
    return hit;
}

bool calcContactOBBPlane(const KzOBB& box, const KzPlane& plane, ClosestPointResult* rb, ClosestPointResult* rp) {
    const KzVector3 n = normalOf(plane);
    const KzVector3 top = obbExtremeCorner(box, n);
    const KzVector3 bottom = obbExtremeCorner(box, -n);
    const f32 plus = heightOver(plane, top);
    const f32 minus = heightOver(plane, bottom);
    const bool straddling = (plus > 0.0f && minus < 0.0f) || (plus < 0.0f && minus > 0.0f);
    // The box lies on the side where more of it is and leaves the sheet
    // through its corner nearest the plane.
    const bool below = straddling ? !(std::fabs(minus) <= std::fabs(plus)) : plus <= 0.0f;
    if (below) {
        setRecord(rb, top, n, -plus, 0.0f, straddling);
        setRecord(rp, top - n * plus, -n, -plus, 0.0f, straddling);
    } else {
        setRecord(rb, bottom, -n, minus, 0.0f, straddling);
        setRecord(rp, bottom - n * minus, n, minus, 0.0f, straddling);
    }
    return straddling;
}

bool calcContactOBBPlaneXZ(const KzOBB& box, const KzPlaneXZ& plane, ClosestPointResult* rb, ClosestPointResult* rp) {
    return calcContactOBBPlane(box, planeOf(plane), rb, rp);
}

bool segmentPlaneDistance(const KzLineSegment& seg, const KzPlane& plane, f32* t, ClosestPointResult* ra,
                          ClosestPointResult* rb) {
    const KzVector3 n = normalOf(plane);
    const KzVector3 e = seg.p1 - seg.p0;
    const f32 g = n.dot(e);
    if (-PLANE_PARALLEL < g && g < PLANE_PARALLEL) {
        put(t, FLT_MAX);
        return false;
    }
    const f32 s = heightOver(plane, seg.p0);
    const f32 f = -s / g;
    if (f < 0.0f || f > 1.0f) return false;
    const f32 along = f * e.length();
    const KzVector3 at = seg.p0 + e * f;
    const KzVector3 facing = s >= 0.0f ? n : -n;  // towards p0's side
    put(t, along);
    setRecord(ra, at, -facing, 0.0f, along, true);
    setRecord(rb, at, facing, 0.0f, along, true);
    return true;
}
