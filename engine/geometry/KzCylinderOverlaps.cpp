// Overlaps of the flat-capped cylinder against rays, segments, spheres,
// capsules, planes, boxes and triangles. The nearest axis point decides:
// strictly between the ends the radius alone, at an end that end's cap.
// A cylinder whose ends coincide stands for the sphere of its radius at p0.
#include <cfloat>
#include <cmath>
#include <initializer_list>

#include "engine/geometry/KzGeomMath.h"
#include "engine/geometry/KzGeomPrimitives.h"

using namespace kzgeom;

namespace {

struct Axis {
    KzVector3 a;  // unit
    f32 length;
};

bool axisOf(const KzCylinder& c, Axis* out) {
    const KzVector3 e = c.p1 - c.p0;
    const f32 l = e.length();
    if (!(l >= EPSILON)) return false;
    out->a = e * (1.0f / l);
    out->length = l;
    return true;
}

KzSphere sphereAt(const KzVector3& p, f32 r) { return KzSphere{KzVector3(p.x, p.y, p.z, r)}; }

// The cap disc's plane at p0 (outward -a) or at p1 (outward +a).
KzPlane capPlane(const KzCylinder& c, const Axis& ax, bool atP1) {
    const KzVector3 n = unitOrSelf(atP1 ? ax.a : -ax.a);
    const KzVector3& e = atP1 ? c.p1 : c.p0;
    return KzPlane{{n.x, n.y, n.z}, -n.dot(e)};
}

// v rotated by the unit quaternion (q, w).
KzVector3 rotate(const KzVector3& q, f32 w, const KzVector3& v) {
    const KzVector3 t = q.cross(v) * 2.0f;
    return point3(v + t * w + q.cross(t));
}

}  // namespace

bool isHitCylinderRay(const KzCylinder& c, const KzRay& ray) {
    Axis ax;
    if (!axisOf(c, &ax)) return isHitSphereRay(sphereAt(c.p0, c.r), ray);
    f32 v = 0.0f;
    const f32 d2 = sqDistanceRayLine(ray, KzLine{c.p0, ax.a}, nullptr, &v, NEAR_ZERO);
    if (d2 > c.r * c.r) return false;
    if (v < 0.0f) return isHitRayDisc(ray, capPlane(c, ax, false), c.p0, c.r);
    if (v < ax.length - NEAR_ZERO) return true;
    return isHitRayDisc(ray, capPlane(c, ax, true), c.p1, c.r);
}

bool isHitCylinderLineSegment(const KzCylinder& c, const KzLineSegment& seg) {
    Axis ax;
    if (!axisOf(c, &ax)) return isHitSphereLineSegment(sphereAt(c.p0, c.r), seg);
    f32 s = 0.0f;
    const f32 d2 = sqDistanceSegmentSegment(KzLineSegment{c.p0, c.p1}, seg, &s, nullptr, NEAR_ZERO);
    if (d2 > c.r * c.r) return false;
    if (s <= 0.0f) return isHitLineSegmentDisc(seg, capPlane(c, ax, false), c.p0, c.r);
    if (s >= ax.length - NEAR_ZERO) return isHitLineSegmentDisc(seg, capPlane(c, ax, true), c.p1, c.r);
    return true;
}

bool isHitCylinderSphere(const KzCylinder& c, const KzSphere& sphere) {
    const KzVector3 centre = point3(sphere.pos);
    const f32 rho = sphere.radius();
    Axis ax;
    if (!axisOf(c, &ax)) return isHitSphereSphere(sphereAt(c.p0, c.r), sphere);
    f32 s = 0.0f;
    const f32 d2 = sqDistanceSegmentPoint(KzLineSegment{c.p0, c.p1}, centre, &s);
    if (d2 > (c.r + rho) * (c.r + rho)) return false;
    const KzVector3* end;
    if (std::fabs(s - ax.length) <= NEAR_ZERO) {
        end = &c.p1;
    } else if (s > 0.0f) {
        return true;
    } else {
        end = &c.p0;
    }
    // The cap's radius towards the centre holds the cap point nearest it.
    const KzVector3 off = centre - *end;
    const KzVector3 w = unitOrSelf(off - ax.a * off.dot(ax.a));
    return sqDistanceSegmentPoint(KzLineSegment{*end, *end + w * c.r}, centre, nullptr) <= rho * rho;
}

bool isHitCylinderCapsule(const KzCylinder& c, const KzCapsule& capsule) {
    const KzLineSegment capAxis{capsule.p0, capsule.p1};
    f32 t = 0.0f;
    sqDistanceSegmentSegment(KzLineSegment{c.p0, c.p1}, capAxis, nullptr, &t, NEAR_ZERO);
    // A capsule whose ends coincide has no direction: its point is p0.
    const KzVector3 p = capsule.p0 + segmentDirection(capAxis, nullptr) * t;
    return isHitCylinderSphere(c, sphereAt(p, capsule.r));
}

bool isHitCylinderPlane(const KzCylinder& c, const KzPlane& plane) {
    Axis ax;
    if (!axisOf(c, &ax)) return std::fabs(heightOver(plane, c.p0)) <= c.r;
    ClosestPointResult rec = scratchRecord();
    f32 d0 = 0.0f;
    f32 d1 = 0.0f;
    f32 s = 0.0f;
    if (intersectPlaneLineSegment(plane, KzLineSegment{c.p0, c.p1}, d0, d1, &rec, &s, false)) return true;
    const KzVector3* end;
    if (s <= 0.0f) {
        end = &c.p0;
    } else if (s >= ax.length - NEAR_ZERO) {
        end = &c.p1;
    } else {
        return c.r > rec.distance;
    }
    // Within the cap, the direction towards the plane.
    const KzVector3 w0 = -rec.normal * c.r;
    const KzVector3 w = unitOrSelf(w0 - ax.a * w0.dot(ax.a));
    f32 t = 0.0f;
    if (!intersectRayPlaneContact(KzRay{*end, w}, plane, &t, nullptr, nullptr)) return false;
    return c.r > t;
}

bool isHitCylinderAABB(const KzCylinder& c, const KzAABB& box) {
    Axis ax;
    if (!axisOf(c, &ax)) return isHitAABBSphere(box, sphereAt(c.p0, c.r));
    ClosestPointResult rec = scratchRecord();
    f32 s = 0.0f;
    if (calcContactAABBLineSegment(box, KzLineSegment{c.p0, c.p1}, &rec, &s)) return true;
    if (c.r < rec.distance) return false;
    const KzVector3 k = rec.point - (c.p0 + ax.a * s);
    const KzVector3* end;
    if (s <= 0.0f) {
        end = &c.p0;
    } else if (s < ax.length - NEAR_ZERO) {
        return true;
    } else {
        end = &c.p1;
    }
    const KzVector3 w = k - ax.a * k.dot(ax.a);
    if (w.lengthSq() >= EPSILON) {
        const KzVector3 wn = w * (1.0f / w.length());
        return intersectAABBLineSegment(box, KzLineSegment{*end, *end + wn * c.r}, nullptr);
    }
    const KzVector3& p = c.p0;
    return !(p.x < box.minpos.x || p.x > box.maxpos.x || p.y < box.minpos.y || p.y > box.maxpos.y ||
             p.z < box.minpos.z || p.z > box.maxpos.z);
}

bool isHitCylinderOBB(const KzCylinder& c, const KzOBB& box) {
    const KzMatrix inv = inverseOrIdentity(box.coord);
    KzCylinder local;
    local.p0 = inv.transformPoint(point3(c.p0));
    local.p1 = inv.transformPoint(point3(c.p1));
    local.r = c.r;
    return isHitCylinderAABB(local, KzAABB{KzVector3(-box.extent.x, -box.extent.y, -box.extent.z), point3(box.extent)});
}

bool isHitCylinderTriangle(const KzCylinder& c, const KzTriangle& tri) {
    Axis ax;
    if (!axisOf(c, &ax)) return isHitTriangleSphere(tri, sphereAt(c.p0, c.r));
    // The frame that stands the axis on +y, from p0.
    const KzVector3& a = ax.a;
    const f32 cy = a.y;
    KzVector3 q;
    f32 w;
    if (cy < -0.999f) {
        const KzVector3 ref = std::fabs(a.x) < 0.01f   ? KzVector3(1.0f, 0.0f, 0.0f)
                              : std::fabs(a.y) < 0.01f ? KzVector3(0.0f, 1.0f, 0.0f)
                                                       : KzVector3(0.0f, 0.0f, 1.0f);
        const f64 half = static_cast<f64>(1.5707964f);
        q = unitOrSelf(a.cross(ref)) * static_cast<f32>(std::sin(half));
        w = static_cast<f32>(std::cos(half));
    } else {
        const f32 m = std::sqrt(2.0f * (cy + 1.0f));
        q = a.cross(KzVector3(0.0f, 1.0f, 0.0f)) * (1.0f / m);
        w = m * 0.5f;
    }
    const KzTriangle local{rotate(q, w, tri.p0 - c.p0), rotate(q, w, tri.p1 - c.p0), rotate(q, w, tri.p2 - c.p0)};
    const KzVector3 top = rotate(q, w, c.p1 - c.p0);
    const KzLineSegment axis{KzVector3(0.0f, 0.0f, 0.0f), top};
    KzVector3 hit;
    if (intersectTriangleLineSegment(local, axis, &hit)) return true;
    const f32 r2 = c.r * c.r;
    // Vertices and edge points count only between the two caps.
    for (const KzVector3* p : {&local.p0, &local.p1, &local.p2}) {
        if (p->x * p->x + p->z * p->z < r2 && p->y >= 0.0f && p->y <= top.y) return true;
    }
    const KzLineSegment edges[3] = {{local.p0, local.p1}, {local.p1, local.p2}, {local.p2, local.p0}};
    for (const KzLineSegment& e : edges) {
        f32 t = 0.0f;
        const f32 d2 = sqDistanceSegmentSegment(e, axis, &t, nullptr, NEAR_ZERO);
        const f32 y = (e.p0 + segmentDirection(e, nullptr) * t).y;
        if (d2 < r2 && y >= 0.0f && y < top.y) return true;
    }
    return false;
}
