// First crossings of lines and rays with planes, spheres, capsules, boxes and
// triangles.
#include "engine/geometry/KzLineIntersect.h"

#include <cfloat>
#include <cmath>

#include "engine/geometry/KzGeomMath.h"
#include "engine/geometry/KzGeomPrimitives.h"

using namespace kzgeom;

namespace {

// Below this the half chord of a nearly tangent line is taken as 0, so a
// grazing line gets one point instead of a pair split by rounding.
constexpr f32 HALF_CHORD_FLOOR = 1e-4f;

KzSphere lineIntersectSphereAt(const KzVector3& c, f32 r) { return KzSphere{KzVector3(c.x, c.y, c.z, r)}; }

f32 lineIntersectLane(const KzVector3& v, u32 k) { return (&v.x)[k]; }

KzVector3 lineIntersectAxis(u32 k, f32 sign) {
    KzVector3 a(0.0f, 0.0f, 0.0f);
    (&a.x)[k] = sign;
    return a;
}

// The projection of c on the line (tc) and the squared distance to it.
f32 projectOnLine(const KzVector3& o, const KzVector3& d, const KzVector3& c, f32* tc) {
    return sqDistanceLinePoint(KzLine{o, d}, c, tc);
}

f32 halfChord(f32 r2, f32 h) { return r2 - h > HALF_CHORD_FLOOR ? std::sqrt(r2 - h) : 0.0f; }

// A box-space record carried back: the point through coord with its
// translation, the normal through its rotation, renormalised.
void lineIntersectRecordToWorld(const KzOBB& box, ClosestPointResult* r) {
    if (!r) return;
    r->point = box.coord.transformPoint(point3(r->point));
    r->normal = unitOrSelf(transformDirection(box.coord, r->normal));
}

KzAABB lineIntersectLocalBox(const KzOBB& box) {
    return KzAABB{KzVector3(-box.extent.x, -box.extent.y, -box.extent.z), point3(box.extent)};
}

// A scratch record whose point and normal are defined even when the test
// that fills it misses.
ClosestPointResult zeroRecord() {
    ClosestPointResult r = scratchRecord();
    r.distance = 0.0f;
    return r;
}

// One root of the ray-capsule test: on the side or on a cap sphere.
struct CapsuleRoot {
    f32 t;
    bool onCap;
    bool capHit;
    KzVector3 cap;
    ClosestPointResult record;  // the cap test's first record (normal out of the cap)
};

}  // namespace

f32 closestDistanceAlongSegment(const KzLineSegment& seg, const KzVector3& point) {
    f32 along = 0.0f;
    sqDistanceSegmentPoint(seg, point, &along);
    return along;
}

f32 closestDistanceAlongSegment(const KzCapsule& capsule, const KzVector3& point) {
    return closestDistanceAlongSegment(KzLineSegment{capsule.p0, capsule.p1}, point);
}

// ---- planes -----------------------------------------------------------------------------------

bool intersectRayPlaneXZ(const KzRay& ray, const KzPlaneXZ& plane, f32* t, ClosestPointResult* rr,
                         ClosestPointResult* rp) {
    if (std::fabs(ray.dir.y) < NEAR_ZERO) return false;
    const f32 s = plane.h + ray.from.y;
    const f32 param = -s / ray.dir.y;
    if (param < 0.0f) return false;
    const KzVector3 facing(0.0f, s >= 0.0f ? 1.0f : -1.0f, 0.0f);
    const KzVector3 at = ray.from + ray.dir * param;
    put(t, param);
    setRecord(rr, at, -facing, 0.0f, param, true);
    setRecord(rp, at, facing, 0.0f, param, true);
    return true;
}

// ---- spheres ----------------------------------------------------------------------------------

bool intersectRaySphere(const KzRay& ray, const KzSphere& sphere, f32* t, ClosestPointResult* rr,
                        ClosestPointResult* rs) {
    const KzVector3 c = point3(sphere.pos);
    const f32 r2 = sphere.radius() * sphere.radius();
    const bool inside = r2 >= (ray.from - c).lengthSq();
    f32 tc = 0.0f;
    const f32 h = projectOnLine(ray.from, ray.dir, c, &tc);
    if (tc < 0.0f && !inside) return false;  // the sphere lies behind
    if (r2 < h) return false;
    f32 l = halfChord(r2, h);
    if (tc < 0.0f || inside) l = -l;  // from inside: the exit point
    const f32 param = tc - l;
    const KzVector3 at = ray.from + ray.dir * param;
    const KzVector3 n = unitOrSelf(at - c);
    put(t, param);
    setRecord(rr, at, -n, 0.0f, param, true);
    setRecord(rs, at, n, 0.0f, 0.0f, true);
    return true;
}

bool intersectRaySphereSide(const KzLine& line, const KzSphere& sphere, bool exit, f32* t, ClosestPointResult* first,
                            ClosestPointResult* second) {
    const KzVector3 c = point3(sphere.pos);
    const f32 r2 = sphere.radius() * sphere.radius();
    f32 tc = 0.0f;
    const f32 h = projectOnLine(line.from, line.dir, c, &tc);
    if (r2 < h) return false;
    f32 l = halfChord(r2, h);
    if (exit) l = -l;
    const f32 param = tc - l;
    const KzVector3 at = line.from + line.dir * param;
    const KzVector3 n = unitOrSelf(at - c);
    put(t, param);
    setRecord(first, at, n, 0.0f, param, true);
    setRecord(second, at, -n, 0.0f, 0.0f, true);
    return true;
}

// ---- capsules ---------------------------------------------------------------------------------

bool intersectLineCapsule(const KzLine& line, const KzCapsule& capsule, f32* t, ClosestPointResult* rl,
                          ClosestPointResult* rc) {
    const KzVector3 a = point3(capsule.p0);
    const KzVector3 b = point3(capsule.p1);
    const f32 R = capsule.r;
    const KzVector3 ab = b - a;
    const f32 lengthSq = ab.lengthSq();
    if (lengthSq < EPSILON) return sweepLineSphere(line, lineIntersectSphereAt(a, R), t, rl, rc);
    const f32 L = std::sqrt(lengthSq);
    const KzVector3 u = ab * (1.0f / L);
    const KzVector3& o = line.from;
    const KzVector3& d = line.dir;

    KzVector3 cap = a;
    if (1.0f - std::fabs(u.dot(d)) <= NEAR_ZERO) {
        if (sqDistanceLineLine(KzLine{a, u}, line, nullptr, nullptr, NEAR_ZERO) > R * R) return false;
        cap = u.dot(d) > 0.0f ? a : b;
    } else {
        const KzVector3 v = o - a;
        const f32 G = lengthSq;
        const f32 J = v.dot(ab);
        const f32 B = d.dot(ab);
        const f32 K = v.dot(d) * G - J * B;
        const f32 W = G - B * B;
        const f32 D = K * K - ((v.lengthSq() - R * R) * G - J * J) * W;
        if (D < 0.0f) return false;
        f32 root = -K - std::sqrt(D);
        if (root != 0.0f) root /= W;
        const KzVector3 q = o + d * root;
        const f32 p = (q - a).dot(u);
        if (p > 0.0f && p < L) {
            // The side of the capsule.
            f32 V = (q - o).length();
            if ((q - o).dot(d) < 0.0f) V = -V;
            const KzVector3 n = unitOrSelf(q - (a + u * p));
            put(t, V);
            setRecord(rl, q, -n, 0.0f, V, true);
            setRecord(rc, q, n, 0.0f, closestDistanceAlongSegment(capsule, q), true);
            return true;
        }
        cap = p <= 0.0f ? a : b;
    }
    // Through a cap: the entry into its sphere.
    ClosestPointResult s = zeroRecord();
    f32 param = 0.0f;
    const bool hit = sweepLineSphere(line, lineIntersectSphereAt(cap, R), &param, &s, nullptr);
    put(t, param);
    setRecord(rl, s.point, s.normal, 0.0f, param, hit);
    setRecord(rc, s.point, -s.normal, 0.0f, closestDistanceAlongSegment(capsule, s.point), hit);
    return hit;
}

bool intersectRayCapsule(const KzRay& ray, const KzCapsule& capsule, f32* t, ClosestPointResult* rr,
                         ClosestPointResult* rc) {
    const KzVector3 a = point3(capsule.p0);
    const KzVector3 b = point3(capsule.p1);
    const f32 R = capsule.r;
    const KzVector3 ab = b - a;
    const f32 lengthSq = ab.lengthSq();
    if (lengthSq < EPSILON) return intersectRaySphere(ray, lineIntersectSphereAt(a, R), t, rr, rc);
    const bool inside = isHitCapsulePoint(capsule, ray.from);
    const f32 L = std::sqrt(lengthSq);
    const KzVector3 u = ab * (1.0f / L);
    const KzVector3& o = ray.from;
    const KzVector3& d = ray.dir;
    const KzLine line{o, d};

    const f32 P = u.dot(d);
    if (1.0f - std::fabs(P) <= NEAR_ZERO) {
        if (sqDistanceLineLine(KzLine{a, u}, line, nullptr, nullptr, NEAR_ZERO) > R * R) return false;
        // From outside the cap met first, from inside the cap ahead.
        const bool atA = inside ? !(P > 0.0f) : P > 0.0f;
        ClosestPointResult s = zeroRecord();
        f32 param = 0.0f;
        bool hit = intersectRaySphereSide(line, lineIntersectSphereAt(atA ? a : b, R), inside, &param, &s, nullptr);
        // Along the axis from outside, both cap crossings can lie behind the
        // ray (a capsule behind it): a ray never reports those.
        if (hit && param < 0.0f) return false;
        put(t, param);
        setRecord(rr, s.point, -s.normal, 0.0f, param, hit);
        setRecord(rc, s.point, s.normal, 0.0f, atA ? 0.0f : L, hit);
        return hit;
    }

    const KzVector3 v = o - a;
    const f32 N = lengthSq;
    const f32 Q = ab.dot(d);
    const f32 S = v.dot(ab);
    const f32 K = v.dot(d) * N - S * Q;
    const f32 W = N - Q * Q;
    const f32 D = K * K - ((v.lengthSq() - R * R) * N - S * S) * W;
    if (D < 0.0f) return false;
    const f32 root = std::sqrt(D);
    CapsuleRoot roots[2];
    roots[0].t = (-K - root) / W;  // entry into the infinite cylinder
    roots[1].t = (root - K) / W;   // exit
    for (u32 i = 0; i < 2; ++i) {
        CapsuleRoot& cr = roots[i];
        cr.onCap = false;
        cr.capHit = false;
        cr.record = zeroRecord();
        const f32 p = (o + d * cr.t - a).dot(u);
        if (p > 0.0f && p < L) continue;
        cr.onCap = true;
        cr.cap = p <= 0.0f ? a : b;
        const bool exit = i == 1 && roots[0].t < 0.0f;
        f32 param = cr.t;
        cr.capHit = intersectRaySphereSide(line, lineIntersectSphereAt(cr.cap, R), exit, &param, &cr.record, nullptr);
        if (cr.capHit) cr.t = param;
    }
    u32 pick = 0;
    if (roots[0].t < 0.0f) {
        if (roots[1].t < 0.0f) return false;
        pick = 1;
    } else if (roots[1].t >= 0.0f && roots[1].t <= roots[0].t) {
        pick = 1;
    }
    const CapsuleRoot& cr = roots[pick];
    put(t, cr.t);
    if (cr.onCap) {
        setRecord(rr, cr.record.point, -cr.record.normal, 0.0f, cr.t, cr.capHit);
        setRecord(rc, cr.record.point, cr.record.normal, 0.0f, closestDistanceAlongSegment(capsule, cr.record.point),
                  cr.capHit);
        return cr.capHit;
    }
    const KzVector3 q = o + d * cr.t;
    const f32 p = (q - a).dot(u);
    const KzVector3 n = unitOrSelf(q - (a + u * p));
    setRecord(rr, q, -n, 0.0f, cr.t, true);
    setRecord(rc, q, n, 0.0f, closestDistanceAlongSegment(capsule, q), true);
    return true;
}

// ---- boxes ------------------------------------------------------------------------------------

bool intersectRayAABB(const KzRay& ray, const KzAABB& box, f32* t, ClosestPointResult* rr, ClosestPointResult* rb) {
    const KzVector3 c = (point3(box.minpos) + point3(box.maxpos)) * 0.5f;
    const KzVector3 h = point3(box.maxpos) - c;
    const KzVector3 o = ray.from - c;
    const KzVector3& d = ray.dir;
    bool inside = true;
    for (u32 k = 0; k < 3; ++k) {
        if (lineIntersectLane(o, k) < -lineIntersectLane(h, k) || lineIntersectLane(o, k) > lineIntersectLane(h, k)) inside = false;
    }
    for (u32 k = 0; k < 3; ++k) {
        // The face facing against the direction: the near face from
        // outside, the far face (ahead) from inside.
        const KzVector3 n = lineIntersectAxis(k, lineIntersectLane(d, k) < 0.0f ? 1.0f : -1.0f);
        const f32 offset = inside ? lineIntersectLane(h, k) : -lineIntersectLane(h, k);
        const f32 R = n.dot(o) + offset;
        if (R < 0.0f) continue;
        const f32 w = n.dot(d);
        if (-PLANE_PARALLEL < w && w < PLANE_PARALLEL) continue;
        const f32 param = -R / w;
        if (param < 0.0f) continue;
        const KzVector3 q = o + d * param;
        const u32 k1 = (k + 1) % 3;
        const u32 k2 = (k + 2) % 3;
        if (std::fabs(lineIntersectLane(q, k1)) > lineIntersectLane(h, k1) || std::fabs(lineIntersectLane(q, k2)) > lineIntersectLane(h, k2)) continue;
        const KzVector3 at = c + q;
        const KzVector3 into = inside ? n : -n;
        put(t, param);
        setRecord(rr, at, into, 0.0f, param, true);
        setRecord(rb, at, -into, 0.0f, 0.0f, true);
        return true;
    }
    return false;
}

bool intersectRayOBB(const KzRay& ray, const KzOBB& box, f32* t, ClosestPointResult* rr, ClosestPointResult* rb) {
    const KzMatrix inv = inverseOrIdentity(box.coord);
    const KzRay local{inv.transformPoint(point3(ray.from)), transformDirection(inv, ray.dir)};
    if (!intersectRayAABB(local, lineIntersectLocalBox(box), t, rr, rb)) return false;
    lineIntersectRecordToWorld(box, rr);
    lineIntersectRecordToWorld(box, rb);
    return true;
}

bool intersectLineAABB(const KzLine& line, const KzAABB& box, f32*, ClosestPointResult* rl, ClosestPointResult* rb) {
    const KzVector3 h = point3(box.maxpos) - (point3(box.maxpos) + point3(box.minpos)) * 0.5f;
    const f32 halfDiagonal = h.length();
    // The line is a ray that starts three half diagonals behind its origin.
    // When that start still lies inside the box (the origin just beyond it),
    // the ray meets the face it leaves through, as any ray from inside does.
    const KzVector3 start = line.from - line.dir * (3.0f * halfDiagonal);
    ClosestPointResult local = scratchRecord();
    if (!intersectRayAABB(KzRay{start, line.dir}, box, nullptr, &local, nullptr)) return false;
    const KzVector3 q = point3(local.point);
    const KzVector3 w = q - line.from;
    f32 D = w.length();
    const KzVector3 u = D >= EPSILON ? w * (1.0f / D) : w;
    if (line.dir.dot(u) < 0.0f) D = -D;  // the entry lies behind the origin
    setRecord(rl, q, local.normal, 0.0f, D, true);
    setRecord(rb, q, -local.normal, 0.0f, 0.0f, true);
    return true;
}

bool intersectLineOBB(const KzLine& line, const KzOBB& box, f32*, ClosestPointResult* rl, ClosestPointResult* rb) {
    const KzMatrix inv = inverseOrIdentity(box.coord);
    const KzLine local{inv.transformPoint(point3(line.from)), transformDirection(inv, line.dir)};
    if (!intersectLineAABB(local, lineIntersectLocalBox(box), nullptr, rl, rb)) return false;
    lineIntersectRecordToWorld(box, rl);
    lineIntersectRecordToWorld(box, rb);
    return true;
}

// ---- triangles --------------------------------------------------------------------------------

bool intersectLineTriangle(const KzLine& line, const KzTriangle& tri, f32* t, ClosestPointResult* rl,
                           ClosestPointResult* rt) {
    const KzVector3 n = triangleNormal(tri);
    const KzPlane plane{{n.x, n.y, n.z}, -n.dot(tri.p0)};
    ClosestPointResult s = scratchRecord();
    if (!intersectLinePlaneContact(line, plane, t, &s, nullptr)) return false;
    if (rl) rl->copyFrom(s);
    if (rt) {
        rt->point = point3(s.point);
        rt->normal = point3(n);
        rt->distance = 0.0f;
    }
    return isInsideTriangle(tri, n, s.point);
}

bool intersectRayTriangle(const KzRay& ray, const KzTriangle& tri, f32* t, ClosestPointResult* rr,
                          ClosestPointResult* rt) {
    const KzVector3 n = triangleNormal(tri);
    const f32 g = ray.dir.dot(n);
    if (-PLANE_PARALLEL < g && g < PLANE_PARALLEL) return false;
    const f32 f = n.dot(ray.from - tri.p0);
    const f32 param = -f / g;
    if (param < 0.0f) return false;
    const KzVector3 facing = f >= 0.0f ? n : -n;  // two-sided: towards the origin
    const KzVector3 at = ray.from + ray.dir * param;
    put(t, param);
    setRecord(rr, at, -facing, 0.0f, param, true);
    setRecord(rt, at, facing, 0.0f, param, true);
    return isInsideTriangle(tri, n, at);
}
