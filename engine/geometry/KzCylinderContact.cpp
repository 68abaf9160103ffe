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
