#include "engine/geometry/KzGeomPrimitives.h"

#include <cfloat>
#include <cmath>

namespace {

constexpr f32 kEpsilon = 1.1920929e-7f;
constexpr f32 kPairTolerance = 0.001f;

f32 dist2(const KzVector3& a, const KzVector3& b) { return (a - b).lengthSq(); }

void put(f32* out, f32 v) {
    if (out) *out = v;
}

void fill(ClosestPointResult* r, const KzVector3& point, const KzVector3& normal, f32 distance, f32 param, bool hit) {
    if (!r) return;
    r->point = KzVector3(point.x, point.y, point.z, 0.0f);
    r->normal = KzVector3(normal.x, normal.y, normal.z, 0.0f);
    r->distance = distance;
    r->param = param;
    r->hit = hit ? 1 : 0;
}

KzVector3 planeNormal(const KzPlane& p) { return KzVector3(p.normal[0], p.normal[1], p.normal[2]); }
f32 planeSide(const KzPlane& p, const KzVector3& q) { return planeNormal(p).dot(q) + p.d; }

// A unit vector at right angles to the unit axis a, in the plane of a and
// the x axis (the y axis when a runs along x).
KzVector3 perpendicular(const KzVector3& a) {
    const KzVector3 x = std::fabs(a.x) > 0.999f ? KzVector3(0.0f, 1.0f, 0.0f) : KzVector3(1.0f, 0.0f, 0.0f);
    const KzVector3 n = a.cross(x).cross(a);
    return n * (1.0f / n.length());
}

}  // namespace

// ---- squared distances ----------------------------------------------------------------

f32 sqDistanceLinePoint(const KzLine& line, const KzVector3& point, f32* t) {
    const f32 s = line.dir.dot(point - line.from);
    put(t, s);
    return dist2(point, line.from + line.dir * s);
}

f32 sqDistanceRayPoint(const KzRay& ray, const KzVector3& point, f32* t) {
    f32 s = ray.dir.dot(point - ray.from);
    if (s < 0.0f) s = 0.0f;
    put(t, s);
    return dist2(point, ray.from + ray.dir * s);
}

f32 sqDistanceSegmentPointParam(const KzLineSegment& seg, const KzVector3& point, f32* t) {
    const KzVector3 e = seg.p1 - seg.p0;
    const f32 length = std::sqrt(e.lengthSq());
    const KzVector3 u = e * (1.0f / length);
    f32 s = u.dot(point - seg.p0);
    if (s > length) s = length;
    if (!(s > 0.0f)) s = 0.0f;
    *t = s;
    return dist2(point, seg.p0 + u * s);
}

f32 sqDistanceSegmentPoint(const KzLineSegment& seg, const KzVector3& point, f32* t) {
    f32 s = 0.0f;
    const f32 d = sqDistanceSegmentPointParam(seg, point, &s);
    put(t, s);
    return d;
}

f32 sqDistanceLineLine(const KzLine& a, const KzLine& b, f32* ta, f32* tb, f32 tol) {
    const f32 c = a.dir.dot(b.dir);
    const f32 k = 1.0f - c * c;
    const f32 vb = b.dir.dot(a.from - b.from);
    const f32 va = a.dir.dot(b.from - a.from);
    f32 sa = 0.0f;
    f32 sb = vb;
    if (!(tol >= k)) {
        sa = (vb * c + va) / k;
        sb = (va * c + vb) / k;
    }
    put(ta, sa);
    put(tb, sb);
    return dist2(a.from + a.dir * sa, b.from + b.dir * sb);
}

f32 sqDistanceRayLine(const KzRay& ray, const KzLine& line, f32* tRay, f32* tLine, f32 tol) {
    const f32 c = line.dir.dot(ray.dir);
    const f32 k = 1.0f - c * c;
    const f32 vn = line.dir.dot(ray.from - line.from);
    const f32 vr = ray.dir.dot(line.from - ray.from);
    const bool parallel = tol >= k;
    f32 sr = parallel ? 0.0f : (vn * c + vr) / k;
    f32 sn;
    f32 result;
    if (parallel || sr < 0.0f) {
        sr = 0.0f;
        sn = vn;
        result = dist2(ray.from, line.from + line.dir * vn);
    } else {
        sn = (vr * c + vn) / k;
        result = dist2(ray.from + ray.dir * sr, line.from + line.dir * sn);
    }
    put(tRay, sr);
    put(tLine, sn);
    return result;
}

f32 sqDistanceSegmentLine(const KzLineSegment& seg, const KzLine& line, f32* tSeg, f32* tLine, f32 tol) {
    const KzVector3 e = seg.p1 - seg.p0;
    const f32 length = std::sqrt(e.lengthSq());
    const KzVector3 u = e * (1.0f / length);
    const f32 c = line.dir.dot(u);
    const f32 k = 1.0f - c * c;
    const f32 vn = line.dir.dot(seg.p0 - line.from);
    const f32 vs = u.dot(line.from - seg.p0);
    const bool parallel = tol >= k;
    f32 sn = 0.0f;
    f32 ss = 0.0f;
    if (!parallel) {
        sn = (c * vs + vn) / k;
        ss = (vn * c + vs) / k;
    }
    f32 result;
    if (parallel || ss < 0.0f) {
        ss = 0.0f;
        sn = vn;
        result = dist2(seg.p0, line.from + line.dir * vn);
    } else if (ss > length) {
        ss = length;
        result = sqDistanceLinePoint(line, seg.p1, &sn);
    } else {
        result = dist2(seg.p0 + u * ss, line.from + line.dir * sn);
    }
    put(tSeg, ss);
    put(tLine, sn);
    return result;
}

// ---- overlaps ---------------------------------------------------------------------------

bool isHitLinePoint(const KzLine& line, const KzVector3& point, f32 tolerance) {
    return sqDistanceLinePoint(line, point, nullptr) < tolerance;
}

bool isHitLineLine(const KzLine& line, const KzLine& other, f32 tolerance) {
    return sqDistanceLineLine(line, other, nullptr, nullptr, kPairTolerance) < tolerance;
}

bool isHitLineRay(const KzLine& line, const KzRay& ray, f32 tolerance) {
    return sqDistanceRayLine(ray, line, nullptr, nullptr, kPairTolerance) < tolerance;
}

bool isHitLineLineSegment(const KzLine& line, const KzLineSegment& seg, f32 tolerance) {
    return sqDistanceSegmentLine(seg, line, nullptr, nullptr, kPairTolerance) < tolerance;
}

bool intersectLinePlane(const KzLine& line, const KzPlane& plane, f32* t) {
    const f32 k = line.dir.dot(planeNormal(plane));
    const f32 s = planeSide(plane, line.from);
    if (-1e-5f < k && k < 1e-5f) {
        *t = FLT_MAX;
        return std::fabs(s) <= kEpsilon;
    }
    *t = -s / k;
    return true;
}

bool isHitLinePlane(const KzLine& line, const KzPlane& plane) {
    f32 t;
    return intersectLinePlane(line, plane, &t);
}

bool isHitSphereLine(const KzSphere& sphere, const KzLine& line) {
    const f32 r = sphere.radius();
    return sqDistanceLinePoint(line, sphere.pos, nullptr) <= r * r;
}

bool isHitCapsuleLine(const KzCapsule& capsule, const KzLine& line) {
    const f32 r2 = capsule.r * capsule.r;
    if ((capsule.p1 - capsule.p0).lengthSq() < kEpsilon) return sqDistanceLinePoint(line, capsule.p0, nullptr) <= r2;
    const KzLineSegment axis{capsule.p0, capsule.p1};
    return sqDistanceSegmentLine(axis, line, nullptr, nullptr, kPairTolerance) <= r2;
}

bool intersectAABBLine(const KzAABB& box, const KzLine& line, f32* t) {
    const f32* from = &line.from.x;
    const f32* dir = &line.dir.x;
    const f32* lo = &box.minpos.x;
    const f32* hi = &box.maxpos.x;
    f32 tmin = -FLT_MAX;
    f32 tmax = FLT_MAX;
    for (u32 a = 0; a < 3; ++a) {
        if (std::fabs(dir[a]) < 0.001f) {
            if (from[a] < lo[a] || from[a] > hi[a]) return false;
            continue;
        }
        const f32 inv = dir[a] != 0.0f ? 1.0f / dir[a] : 0.0f;
        f32 t1 = (lo[a] - from[a]) * inv;
        f32 t2 = (hi[a] - from[a]) * inv;
        if (t1 > t2) std::swap(t1, t2);
        if (t1 > tmin) tmin = t1;
        if (t2 < tmax) tmax = t2;
        if (tmin > tmax) return false;
    }
    put(t, tmin);
    return true;
}

bool isHitAABBLine(const KzAABB& box, const KzLine& line) { return intersectAABBLine(box, line, nullptr); }

// ---- contacts ---------------------------------------------------------------------------

bool calcContactSphereSphere(const KzSphere& a, const KzSphere& b, ClosestPointResult* ra, ClosestPointResult* rb) {
    const KzVector3 ca(a.pos.x, a.pos.y, a.pos.z);
    const KzVector3 cb(b.pos.x, b.pos.y, b.pos.z);
    const KzVector3 d = cb - ca;
    const f32 g = d.lengthSq();
    const f32 sum = a.radius() + b.radius();
    const bool hit = sum * sum >= g;
    KzVector3 n(1.0f, 0.0f, 0.0f);
    f32 length = 0.0f;
    if (!(g < 0.001f)) {
        length = std::sqrt(g);
        n = d * (1.0f / length);
    }
    fill(ra, ca + n * a.radius(), n, length - sum, 0.0f, hit);
    fill(rb, cb - n * b.radius(), -n, length - sum, 0.0f, hit);
    return hit;
}

bool calcContactSpherePlane(const KzSphere& sphere, const KzPlane& plane, ClosestPointResult* rs,
                            ClosestPointResult* rp) {
    const KzVector3 c(sphere.pos.x, sphere.pos.y, sphere.pos.z);
    const KzVector3 n = planeNormal(plane);
    const f32 s = planeSide(plane, c);
    const f32 r = sphere.radius();
    const bool hit = r > std::fabs(s);
    const f32 sigma = s > 0.0f ? 1.0f : -1.0f;
    fill(rs, c - n * (sigma * r), n * -sigma, std::fabs(s) - r, 0.0f, hit);
    fill(rp, c - n * s, n * sigma, std::fabs(s) - r, 0.0f, hit);
    return hit;
}

bool calcContactSphereLine(const KzSphere& sphere, const KzLine& line, ClosestPointResult* rs, f32* t) {
    const KzVector3 c(sphere.pos.x, sphere.pos.y, sphere.pos.z);
    f32 s = 0.0f;
    const f32 g = sqDistanceLinePoint(line, c, &s);
    const KzVector3 q = line.from + line.dir * s;
    const f32 length = std::sqrt(g);
    if (rs) {
        // A centre on the line has no direction to the line: any direction at
        // right angles to it serves.
        const KzVector3 n = length > 0.0f ? (q - c) * (1.0f / length) : perpendicular(line.dir);
        rs->point = c + n * sphere.radius();
        rs->normal = n;
        rs->distance = length - sphere.radius();
    }
    put(t, s);
    return length <= sphere.radius();
}

bool calcContactCapsuleLine(const KzCapsule& capsule, const KzLine& line, ClosestPointResult* rc, f32* t) {
    if ((capsule.p1 - capsule.p0).lengthSq() < kEpsilon) {
        KzSphere sphere;
        sphere.pos = KzVector3(capsule.p0.x, capsule.p0.y, capsule.p0.z, capsule.r);
        return calcContactSphereLine(sphere, line, rc, t);
    }
    const KzLineSegment axis{capsule.p0, capsule.p1};
    f32 ta = 0.0f;
    f32 tl = 0.0f;
    const f32 g = sqDistanceSegmentLine(axis, line, &ta, &tl, kPairTolerance);
    const KzVector3 e = capsule.p1 - capsule.p0;
    const KzVector3 a = e * (1.0f / e.length());
    const KzVector3 q = capsule.p0 + a * ta;
    const KzVector3 s = line.from + line.dir * tl;
    const KzVector3 n = g < 0.001f ? perpendicular(a) : (s - q) * (1.0f / std::sqrt(g));
    const f32 dist = std::sqrt(g) - capsule.r;
    if (rc) {
        rc->point = q + n * capsule.r;
        rc->normal = n;
        rc->distance = dist;
    }
    put(t, tl);
    return dist <= 0.0f;
}

bool calcContactLinePlane(const KzLine& line, const KzPlane& plane, f32* t, ClosestPointResult* rp) {
    const KzVector3 n = planeNormal(plane);
    const f32 m = line.dir.dot(n);
    const f32 s = planeSide(plane, line.from);
    f32 param = 0.0f;
    f32 dist = 0.0f;
    KzVector3 point = line.from;
    bool result = true;
    if (std::fabs(m) >= 0.001f) {
        param = -s / m;
        point = line.from + line.dir * param;
    } else if (s > 0.001f) {
        point = line.from - n * s;
        dist = s;
        result = false;
    }
    put(t, param);
    fill(rp, point, n, dist, param, false);
    return result;
}

// ---- casts -----------------------------------------------------------------------------------

bool intersectLinePlaneContact(const KzLine& line, const KzPlane& plane, f32* t, ClosestPointResult* rl,
                               ClosestPointResult* rp) {
    const KzVector3 n = planeNormal(plane);
    const f32 m = line.dir.dot(n);
    f32 param = 0.0f;
    bool result = false;
    if (!(std::fabs(m) < 1e-5f)) {
        const f32 s = planeSide(plane, line.from);
        param = std::fabs(s) <= kEpsilon ? 0.0f : -s / m;
        result = true;
    }
    put(t, param);
    const KzVector3 point = line.from + line.dir * param;
    fill(rl, point, -n, 0.0f, param, result);
    fill(rp, point, n, 0.0f, 0.0f, result);
    return result;
}

bool sweepLineSphere(const KzLine& line, const KzSphere& sphere, f32* t, ClosestPointResult* rl,
                     ClosestPointResult* rs) {
    const KzVector3 c(sphere.pos.x, sphere.pos.y, sphere.pos.z);
    const f32 r = sphere.radius();
    const KzVector3 w = line.from - c;
    const f32 b = line.dir.dot(w);
    const f32 disc = b * b - (w.lengthSq() - r * r);
    if (disc < 0.0f) return false;
    const f32 s = -b - std::sqrt(disc);
    const KzVector3 point = line.from + line.dir * s;
    const KzVector3 outward = r > 0.0f ? (point - c) * (1.0f / r) : -line.dir;
    put(t, s);
    fill(rl, point, -outward, 0.0f, s, true);
    fill(rs, point, outward, 0.0f, 0.0f, true);
    return true;
}

// ---- moving spheres ---------------------------------------------------------------------------

bool sweepSphereSphere(const KzSphere& sphere, const KzSphere& other, const KzVector3& motion, f32* length,
                       ClosestPointResult* rs, ClosestPointResult* ro) {
    const KzVector3 c(sphere.pos.x, sphere.pos.y, sphere.pos.z);
    const KzVector3 c2(other.pos.x, other.pos.y, other.pos.z);
    const f32 sum = sphere.radius() + other.radius();
    const KzVector3 w = c - c2;
    if (w.lengthSq() <= sum * sum) {
        put(length, 0.0f);
        return calcContactSphereSphere(sphere, other, rs, ro);
    }
    const f32 motionSq = motion.lengthSq();
    if (motionSq < kEpsilon) return calcContactSphereSphere(sphere, other, rs, ro);
    const f32 travel = std::sqrt(motionSq);
    const KzVector3 u = motion * (1.0f / travel);
    const f32 b = u.dot(w);
    const f32 disc = b * b - (w.lengthSq() - sum * sum);
    if (disc < 0.0f) return false;
    const f32 s = -b - std::sqrt(disc);
    if (s < 0.0f || s > travel) return false;
    const KzVector3 at = c + u * s;
    const KzVector3 n = (c2 - at) * (1.0f / sum);
    const KzVector3 point = at + n * sphere.radius();
    put(length, s);
    fill(rs, point, n, 0.0f, s, true);
    fill(ro, point, -n, 0.0f, s, true);
    return true;
}

bool sweepSpherePlane(const KzSphere& sphere, const KzPlane& plane, const KzVector3& motion, f32* length,
                      ClosestPointResult* rs, ClosestPointResult* rp) {
    const KzVector3 c(sphere.pos.x, sphere.pos.y, sphere.pos.z);
    const KzVector3 n = planeNormal(plane);
    const f32 r = sphere.radius();
    const f32 s0 = planeSide(plane, c);
    const f32 sigma = s0 > 0.0f ? 1.0f : -1.0f;
    if (std::fabs(s0) <= r) {
        put(length, 0.0f);
        fill(rs, c - n * (sigma * r), n * -sigma, std::fabs(s0) - r, 0.0f, true);
        fill(rp, c - n * s0, n * sigma, std::fabs(s0) - r, 0.0f, true);
        return true;
    }
    const f32 motionSq = motion.lengthSq();
    if (motionSq < kEpsilon) return false;
    const f32 travel = std::sqrt(motionSq);
    const KzVector3 u = motion * (1.0f / travel);
    const f32 approach = n.dot(u);
    if (sigma * approach >= 0.0f) return false;  // parallel or moving away
    const f32 s = (sigma * r - s0) / approach;
    if (s < 0.0f || s > travel) return false;
    const KzVector3 point = c + u * s - n * (sigma * r);
    put(length, s);
    fill(rs, point, n * -sigma, 0.0f, s, true);
    fill(rp, point, n * sigma, 0.0f, s, true);
    return true;
}

bool sweepBothSphereSphere(const KzSphere& sphere, const KzSphere& other, const KzVector3& motion,
                           const KzVector3& otherMotion, f32* t, ClosestPointResult* rs, ClosestPointResult* ro) {
    // Relative to the other sphere, the first sphere moves by the difference.
    const KzVector3 relative = motion - otherMotion;
    f32 travelled = 0.0f;
    ClosestPointResult a;
    ClosestPointResult b;
    a.prepare();
    b.prepare();
    if (!sweepSphereSphere(sphere, other, relative, &travelled, &a, &b)) return false;
    const f32 relativeLength = relative.length();
    const f32 fraction = relativeLength > 0.0f ? travelled / relativeLength : 0.0f;
    // The contact in the other sphere's frame, moved to where that sphere is
    // at the moment of contact.
    const KzVector3 shift = otherMotion * fraction;
    put(t, fraction);
    fill(rs, a.point + shift, a.normal, a.distance, fraction, true);
    fill(ro, b.point + shift, b.normal, b.distance, fraction, true);
    return true;
}
