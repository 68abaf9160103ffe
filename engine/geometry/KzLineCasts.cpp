// Casts of lines, rays and segments along themselves, and the moving-sphere
// sweeps.
#include <cmath>

#include "engine/geometry/KzGeomMath.h"
#include "engine/geometry/KzGeomPrimitives.h"
#include "engine/geometry/KzLineIntersect.h"

using namespace kzgeom;

namespace {

void lineCastsFill(ClosestPointResult* r, const KzVector3& point, const KzVector3& normal, f32 distance, f32 param, bool hit) {
    setRecord(r, point, normal, distance, param, hit);
}

f32 dist2(const KzVector3& a, const KzVector3& b) { return (a - b).lengthSq(); }

}  // namespace

bool intersectLinePlaneContact(const KzLine& line, const KzPlane& plane, f32* t, ClosestPointResult* rl,
                               ClosestPointResult* rp) {
    const KzVector3 n = normalOf(plane);
    const f32 m = line.dir.dot(n);
    f32 param = 0.0f;
    bool result = false;
    if (!(std::fabs(m) < PLANE_PARALLEL)) {
        const f32 s = heightOver(plane, line.from);
        param = std::fabs(s) <= EPSILON ? 0.0f : -s / m;
        result = true;
    }
    put(t, param);
    const KzVector3 at = line.from + line.dir * param;
    setRecord(rl, at, -n, 0.0f, param, result);
    setRecord(rp, at, n, 0.0f, 0.0f, result);
    return result;
}

bool intersectRayPlaneContact(const KzRay& ray, const KzPlane& plane, f32* t, ClosestPointResult* rr,
                              ClosestPointResult* rp) {
    const KzVector3 n = normalOf(plane);
    const f32 m = ray.dir.dot(n);
    if (std::fabs(m) < PLANE_PARALLEL) return false;
    const f32 s = heightOver(plane, ray.from);
    const f32 param = -s / m;
    if (param < 0.0f) return false;
    const KzVector3 facing = s >= 0.0f ? n : -n;  // towards the origin's side
    const KzVector3 at = ray.from + ray.dir * param;
    put(t, param);
    setRecord(rr, at, -facing, 0.0f, param, true);
    setRecord(rp, at, facing, 0.0f, param, true);
    return true;
}

bool intersectLineSegmentSphere(const KzLineSegment& seg, const KzSphere& sphere, f32* t, ClosestPointResult* rs,
                                ClosestPointResult* ro) {
    const KzVector3 c = point3(sphere.pos);
    const f32 r = sphere.radius();
    const f32 r2 = r * r;
    f32 length = 0.0f;
    const KzVector3 u = segmentDirection(seg, &length);
    const bool startInside = r2 >= dist2(seg.p0, c);
    if (length == 0.0f) {
        // A segment that is only a point meets the sphere where it lies in it.
        if (!startInside) return false;
        const KzVector3 out = (seg.p0 - c).lengthSq() > 0.0f ? unitOrSelf(seg.p0 - c) : KzVector3(1.0f, 0.0f, 0.0f);
        const f32 depth = (seg.p0 - c).length() - r;
        put(t, 0.0f);
        setRecord(rs, seg.p0, -out, depth, 0.0f, true);
        setRecord(ro, seg.p0, out, depth, 0.0f, true);
        return true;
    }
    if (startInside && r2 >= dist2(seg.p1, c)) {
        const f32 depth = (seg.p1 - c).length() - r;
        put(t, length);
        setRecord(rs, seg.p1, u, depth, length, true);
        setRecord(ro, seg.p1, -u, depth, length, true);
        return true;
    }
    // From outside the sphere towards it: forwards from p0, or backwards
    // from p1 when p0 lies inside (the exit point).
    const bool backwards = startInside;
    const KzVector3 o = backwards ? seg.p1 : seg.p0;
    const KzVector3 d = backwards ? -u : u;
    const f32 tc = d.dot(c - o);
    if (tc < 0.0f) return false;
    const f32 h = (c - o - d * tc).lengthSq();
    if (r2 < h) return false;
    const f32 l = r2 - h > 1e-4f ? std::sqrt(r2 - h) : 0.0f;
    const f32 e = tc - l;
    if (e > length) return false;
    const KzVector3 at = o + d * e;
    const f32 s = backwards ? length - e : e;
    const KzVector3 n = unitOrSelf(at - c);
    put(t, s);
    setRecord(rs, at, -n, 0.0f, s, true);
    setRecord(ro, at, n, 0.0f, s, true);
    return true;
}

bool sweepLineSphere(const KzLine& line, const KzSphere& sphere, f32* t, ClosestPointResult* rl,
                     ClosestPointResult* rs) {
    const KzVector3 c = point3(sphere.pos);
    const f32 r2 = sphere.radius() * sphere.radius();
    f32 tc = 0.0f;
    const f32 h = sqDistanceLinePoint(line, c, &tc);
    if (r2 < h) return false;
    // A nearly tangent line meets the sphere in one point.
    const f32 l = r2 - h > 1e-4f ? std::sqrt(r2 - h) : 0.0f;
    const f32 s = tc - l;  // the entry; negative when it lies behind the origin
    const KzVector3 point = line.from + line.dir * s;
    // A sphere too small to give the surface a direction keeps the short vector.
    const KzVector3 outward = unitOrSelf(point - c);
    put(t, s);
    lineCastsFill(rl, point, -outward, 0.0f, s, true);
    lineCastsFill(rs, point, outward, 0.0f, 0.0f, true);
    return true;
}

// ---- moving spheres ---------------------------------------------------------------------------

bool sweepSphereSphere(const KzSphere& sphere, const KzSphere& other, const KzVector3& motion, f32* length,
                       ClosestPointResult* rs, ClosestPointResult* ro) {
    const KzVector3 c = point3(sphere.pos);
    const KzVector3 c2 = point3(other.pos);
    const f32 r = sphere.radius();
    const f32 sum = r + other.radius();
    const f32 motionSq = motion.lengthSq();
    if ((c - c2).lengthSq() <= sum * sum || motionSq < EPSILON) {
        put(length, 0.0f);
        return calcContactSphereSphere(sphere, other, rs, ro);
    }
    // The moving centre against the still sphere grown by the radius.
    const KzVector3 u = motion * (1.0f / std::sqrt(motionSq));
    ClosestPointResult ray = scratchRecord();
    f32 t = 0.0f;
    if (!intersectRaySphere(KzRay{c, u}, KzSphere{KzVector3(c2.x, c2.y, c2.z, sum)}, &t, &ray, ro)) return false;
    const bool hit = motionSq > t * t;  // a contact exactly at the end does not count
    const KzVector3 centre = point3(ray.point);
    const KzVector3 toOther = c2 - centre;
    const f32 gap = toOther.length();
    const KzVector3 point = gap > 0.0f ? centre + toOther * (r / gap) : centre;
    put(length, t);
    lineCastsFill(rs, point, ray.normal, 0.0f, t, hit);
    if (ro) {
        ro->point = point;
        ro->distance = 0.0f;
        ro->hit = hit ? 1 : 0;
    }
    return hit;
}

bool sweepSpherePlane(const KzSphere& sphere, const KzPlane& plane, const KzVector3& motion, f32* length,
                      ClosestPointResult* rs, ClosestPointResult* rp) {
    if (calcContactSpherePlane(sphere, plane, rs, rp)) {
        put(length, 0.0f);
        return true;
    }
    const KzVector3 c = point3(sphere.pos);
    const KzVector3 n = normalOf(plane);
    const f32 r = sphere.radius();
    const f32 g = n.dot(motion);
    if (std::fabs(g) < 1e-4f) {
        const KzVector3 zero(0.0f, 0.0f, 0.0f);
        lineCastsFill(rs, zero, zero, 0.0f, 0.0f, false);
        lineCastsFill(rp, zero, zero, 0.0f, 0.0f, false);
        return false;
    }
    const f32 s = heightOver(plane, c);
    // The fraction of the motion at which the near side reaches the plane;
    // outside [0, 1] (moving away, or not far enough) it is no hit.
    const bool above = s >= 0.0f;
    const f32 f = above ? (s - r) / -g : (s + r) / -g;
    const KzVector3 facing = above ? n : -n;
    const KzVector3 point = c + motion * f - facing * r;
    const bool hit = f >= 0.0f && f <= 1.0f;
    const f32 travel = motion.length() * f;
    put(length, travel);
    lineCastsFill(rs, point, -facing, 0.0f, travel, hit);
    lineCastsFill(rp, point, facing, 0.0f, 0.0f, hit);
    return hit;
}
