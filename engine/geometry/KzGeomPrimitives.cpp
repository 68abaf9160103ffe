#include "engine/geometry/KzGeomPrimitives.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

#include "engine/core/KzMatrix.h"

namespace {

constexpr f32 kEpsilon = 1.1920929e-7f;
constexpr f32 kPairTolerance = 0.001f;

f32 dist2(const KzVector3& a, const KzVector3& b) { return (a - b).lengthSq(); }

KzVector3 point3(const KzVector3& p) { return KzVector3(p.x, p.y, p.z, 0.0f); }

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


// The inverse of m by cofactors; the identity when the determinant is 0.
KzMatrix inverseOrIdentity(const KzMatrix& m) {
    const f32* a = &m.m[0][0];
    f32 inv[16];
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    const f32 det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    if (det == 0.0f) return KzMatrix::identity();
    KzMatrix out;
    const f32 k = 1.0f / det;
    for (u32 i = 0; i < 16; ++i) (&out.m[0][0])[i] = inv[i] * k;
    return out;
}

KzVector3 transformDirection(const KzMatrix& m, const KzVector3& d) {
    return KzVector3(d.x * m.m[0][0] + d.y * m.m[1][0] + d.z * m.m[2][0],
                     d.x * m.m[0][1] + d.y * m.m[1][1] + d.z * m.m[2][1],
                     d.x * m.m[0][2] + d.y * m.m[1][2] + d.z * m.m[2][2], 0.0f);
}

KzVector3 unitOrSelf(const KzVector3& v) {
    const f32 l = v.length();
    return l >= kEpsilon ? v * (1.0f / l) : v;
}

// The local box of an oriented box: -extent .. +extent.
KzAABB localBox(const KzOBB& box) {
    return KzAABB{KzVector3(-box.extent.x, -box.extent.y, -box.extent.z), point3(box.extent)};
}

// Carries a box-space record back to world space through coord.
void recordToWorld(const KzOBB& box, ClosestPointResult* r) {
    if (!r) return;
    r->point = box.coord.transformPoint(KzVector3(r->point.x, r->point.y, r->point.z, 0.0f));
    r->normal = unitOrSelf(transformDirection(box.coord, r->normal));
}

f32 distanceToLineOrPoint(const KzLineSegment& edge, const KzLine& line, f32* tLine) {
    if ((edge.p1 - edge.p0).lengthSq() < kEpsilon) return sqDistanceLinePoint(line, edge.p0, tLine);
    return sqDistanceSegmentLine(edge, line, nullptr, tLine, kPairTolerance);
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

f32 sqDistanceAABBLine(const KzAABB& box, const KzLine& line, f32* t) {
    if (intersectAABBLine(box, line, t)) return 0.0f;
    const f32* dir = &line.dir.x;
    const f32* lo = &box.minpos.x;
    const f32* hi = &box.maxpos.x;
    f32 best = FLT_MAX;
    f32 bestT = 0.0f;
    // Edges along axis k lie on the faces of the two other axes; a face
    // counts when the direction has a component across it.
    for (u32 k = 0; k < 3; ++k) {
        const u32 i = (k + 1) % 3;
        const u32 j = (k + 2) % 3;
        if (dir[i] == 0.0f && dir[j] == 0.0f) continue;
        for (u32 corner = 0; corner < 4; ++corner) {
            f32 a[3];
            f32 b[3];
            a[i] = b[i] = (corner & 1) ? hi[i] : lo[i];
            a[j] = b[j] = (corner & 2) ? hi[j] : lo[j];
            a[k] = lo[k];
            b[k] = hi[k];
            const KzLineSegment edge{KzVector3(a[0], a[1], a[2]), KzVector3(b[0], b[1], b[2])};
            f32 s = 0.0f;
            const f32 d = distanceToLineOrPoint(edge, line, &s);
            if (d < best) {
                best = d;
                bestT = s;
            }
        }
    }
    put(t, bestT);
    return best;
}

bool isHitOBBLine(const KzOBB& box, const KzLine& line) {
    const KzMatrix inv = inverseOrIdentity(box.coord);
    const KzLine local{inv.transformPoint(point3(line.from)), unitOrSelf(transformDirection(inv, line.dir))};
    return intersectAABBLine(localBox(box), local, nullptr);
}

// ---- triangles -----------------------------------------------------------------------------

u32 classifyTriangleRegion(const KzVector3& a, const KzVector3& b, const KzVector3& c, const KzVector3& p) {
    const KzVector3 e0 = b - a;
    const KzVector3 e1 = c - a;
    const KzVector3 w = p - a;
    const f32 d00 = e0.dot(e0);
    const f32 d01 = e0.dot(e1);
    const f32 d11 = e1.dot(e1);
    const f32 d20 = w.dot(e0);
    const f32 d21 = w.dot(e1);
    const f32 D = d00 * d11 - d01 * d01;
    const f32 beta = d20 * d11 - d21 * d01;
    const f32 gamma = d21 * d00 - d20 * d01;
    if (D >= beta + gamma) {
        if (beta >= 0.0f) return gamma >= 0.0f ? 0 : 1;
        return gamma >= 0.0f ? 2 : 3;
    }
    if (beta < 0.0f) return 6;
    return gamma < 0.0f ? 5 : 4;
}

u32 classifyTriangleBarycentric(const KzTriangle& tri, const KzVector3& p, f32* wa, f32* wb, f32* wc) {
    const KzVector3 e1 = tri.p1 - tri.p0;
    const KzVector3 e2 = tri.p2 - tri.p0;
    const KzVector3 w = p - tri.p0;
    const f32 d11 = e1.dot(e1);
    const f32 d12 = e1.dot(e2);
    const f32 d22 = e2.dot(e2);
    const f32 r1 = w.dot(e1);
    const f32 r2 = w.dot(e2);
    const f32 det = d11 * d22 - d12 * d12;
    const f32 b = (d22 * r1 - d12 * r2) / det;
    const f32 c = (d11 * r2 - d12 * r1) / det;
    const f32 a = 1.0f - b - c;
    put(wa, a);
    put(wb, b);
    put(wc, c);
    return (a < 0.0f ? 4u : 0u) | (b < 0.0f ? 2u : 0u) | (c < 0.0f ? 1u : 0u);
}

KzVector3 triangleNormal(const KzTriangle& tri) { return unitOrSelf((tri.p1 - tri.p0).cross(tri.p2 - tri.p0)); }

bool isInsideTriangle(const KzTriangle& tri, const KzVector3& n, const KzVector3& q) {
    const KzVector3* p[4] = {&tri.p0, &tri.p1, &tri.p2, &tri.p0};
    for (u32 i = 0; i < 3; ++i) {
        if (n.dot((*p[i] - q).cross(*p[i + 1] - *p[i])) < -0.01f) return false;
    }
    return true;
}

bool intersectTriangleLine(const KzTriangle& tri, const KzLine& line, KzVector3* point, f32* t) {
    *t = 0.0f;
    const KzVector3 n = triangleNormal(tri);
    const f32 k = line.dir.dot(n);
    const f32 s = n.dot(line.from) - n.dot(tri.p0);
    if (-1e-5f < k && k < 1e-5f) {
        // A line lying in the plane has no single crossing point: it counts
        // as meeting the triangle when it passes over it.
        *t = FLT_MAX;
        if (std::fabs(s) > kEpsilon) return false;
        const KzLineSegment edges[3] = {{tri.p0, tri.p1}, {tri.p1, tri.p2}, {tri.p2, tri.p0}};
        for (const KzLineSegment& e : edges) {
            f32 tl = 0.0f;
            if (distanceToLineOrPoint(e, line, &tl) < 0.001f) {
                *point = line.from + line.dir * tl;
                return true;
            }
        }
        return false;
    }
    *t = -s / k;
    *point = line.from + line.dir * *t;
    return isInsideTriangle(tri, n, *point);
}

bool isHitTriangleLine(const KzTriangle& tri, const KzLine& line) {
    KzVector3 point;
    f32 t;
    return intersectTriangleLine(tri, line, &point, &t);
}

bool isHitCylinderLine(const KzCylinder& cylinder, const KzLine& line) {
    const KzVector3 e = cylinder.p1 - cylinder.p0;
    const f32 length = e.length();
    const KzVector3 a = e * (1.0f / length);
    f32 v = 0.0f;
    const f32 d2 = sqDistanceLineLine(KzLine{cylinder.p0, a}, line, &v, nullptr, kPairTolerance);
    if (d2 > cylinder.r * cylinder.r) return false;
    if (v >= 0.0f && v < length - 0.001f) return true;
    // The nearest axis point lies at an end: that end's disc decides.
    const bool atStart = v < 0.0f;
    const KzVector3 centre = atStart ? cylinder.p0 : cylinder.p1;
    const KzVector3 n = unitOrSelf(atStart ? -a : a);
    const KzPlane disc{{n.x, n.y, n.z}, -n.dot(centre)};
    f32 t = 0.0f;
    if (!intersectLinePlane(line, disc, &t) || t == FLT_MAX) return false;
    const KzVector3 p = line.from + line.dir * t;
    return cylinder.r * cylinder.r > (p - centre).lengthSq();
}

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

bool calcContactAABBPoint(const KzAABB& box, const KzVector3& x, ClosestPointResult* record) {
    const f32* p = &x.x;
    const f32* lo = &box.minpos.x;
    const f32* hi = &box.maxpos.x;
    f32 q[3];
    for (u32 k = 0; k < 3; ++k) q[k] = p[k] < lo[k] ? lo[k] : (p[k] > hi[k] ? hi[k] : p[k]);
    const KzVector3 c(q[0], q[1], q[2]);
    const f32 g = dist2(point3(x), c);
    if (g >= kEpsilon) {
        const f32 length = std::sqrt(g);
        fill(record, c, (point3(x) - c) * (1.0f / length), length, 0.0f, false);
        return false;
    }
    // Inside: leave through the face with the largest signed distance.
    f32 gap[3];
    f32 sign[3];
    for (u32 k = 0; k < 3; ++k) {
        const f32 mid = (lo[k] + hi[k]) * 0.5f;
        if (p[k] - mid >= 0.0f) {
            sign[k] = 1.0f;
            gap[k] = p[k] - hi[k];
        } else {
            sign[k] = -1.0f;
            gap[k] = lo[k] - p[k];
        }
    }
    u32 axis = 0;
    if (gap[2] >= std::max(gap[0], gap[1])) {
        axis = 2;
    } else if (gap[1] >= gap[0]) {
        axis = 1;
    }
    f32 n[3] = {0.0f, 0.0f, 0.0f};
    n[axis] = sign[axis];
    const KzVector3 normal(n[0], n[1], n[2]);
    fill(record, point3(x) - normal * gap[axis], normal, gap[axis], 0.0f, true);
    return true;
}

bool calcContactAABBLine(const KzAABB& box, const KzLine& line, ClosestPointResult* record, f32* t) {
    f32 s = 0.0f;
    bool hit = sqDistanceAABBLine(box, line, &s) < kEpsilon;
    if (record && calcContactAABBPoint(box, line.from + line.dir * s, record)) hit = true;
    put(t, s);
    return hit;
}

bool calcContactOBBPoint(const KzOBB& box, const KzVector3& x, ClosestPointResult* record) {
    const KzMatrix inv = inverseOrIdentity(box.coord);
    const bool result = calcContactAABBPoint(localBox(box), inv.transformPoint(point3(x)), record);
    recordToWorld(box, record);
    return result;
}

bool calcContactOBBLine(const KzOBB& box, const KzLine& line, ClosestPointResult* record, f32* t) {
    const KzMatrix inv = inverseOrIdentity(box.coord);
    const KzLine local{inv.transformPoint(point3(line.from)), unitOrSelf(transformDirection(inv, line.dir))};
    const KzAABB l = localBox(box);
    f32 s = 0.0f;
    bool hit = sqDistanceAABBLine(l, local, &s) < kEpsilon;
    if (record && calcContactAABBPoint(l, local.from + local.dir * s, record)) hit = true;
    put(t, s);
    recordToWorld(box, record);
    return hit;
}

bool calcContactTrianglePoint(const KzTriangle& tri, const KzVector3& x, ClosestPointResult* record) {
    const KzVector3 n = triangleNormal(tri);
    const KzVector3 q = point3(x);
    const u32 region = classifyTriangleRegion(tri.p0, tri.p1, tri.p2, q);
    bool touch = false;
    KzVector3 closest = q;
    KzVector3 normal = n;
    f32 distance = 0.0f;
    if (region == 0) {
        const f32 g = n.dot(q) - n.dot(tri.p0);
        if (std::fabs(g) < 0.001f) {
            touch = true;
        } else {
            closest = q - n * g;
            normal = g >= 0.0f ? n : -n;
            distance = std::fabs(g);
        }
    } else {
        f32 d = 0.0f;
        if (region == 3 || region == 5 || region == 6) {
            closest = region == 3 ? tri.p0 : (region == 5 ? tri.p1 : tri.p2);
            d = dist2(q, closest);
        } else {
            const KzLineSegment edge = region == 1 ? KzLineSegment{tri.p0, tri.p1}
                                       : region == 2 ? KzLineSegment{tri.p2, tri.p0}
                                                     : KzLineSegment{tri.p1, tri.p2};
            f32 s = 0.0f;
            d = sqDistanceSegmentPoint(edge, q, &s);
            closest = edge.p0 + (edge.p1 - edge.p0) * (s / (edge.p1 - edge.p0).length());
        }
        if (d >= 0.001f) {
            distance = std::sqrt(d);
            normal = (q - closest) * (1.0f / distance);
        } else {
            touch = true;
        }
    }
    fill(record, closest, normal, distance, 0.0f, false);
    return touch;
}

bool calcContactTriangleLine(const KzTriangle& tri, const KzLine& line, ClosestPointResult* record, f32* t) {
    const KzVector3 n = triangleNormal(tri);
    const KzPlane plane{{n.x, n.y, n.z}, -n.dot(tri.p0)};
    f32 s = 0.0f;
    if (!intersectLinePlaneContact(line, plane, &s, nullptr, nullptr)) {
        put(t, 0.0f);
        return calcContactTrianglePoint(tri, line.from, record);
    }
    const KzVector3 p = line.from + line.dir * s;
    f32 w[3];
    const u32 region = classifyTriangleBarycentric(tri, p, &w[0], &w[1], &w[2]);
    put(t, s);
    if (!record) return region == 0;
    const KzVector3* v[3] = {&tri.p0, &tri.p1, &tri.p2};
    if (region == 0) {
        // Depth toward the edge that leaves out the vertex of smallest weight.
        const u32 first = w[0] > w[1] ? 0 : 1;
        const u32 other = 1 - first;
        const u32 second = w[other] > w[2] ? other : 2;
        f32 te = 0.0f;
        const KzLineSegment edge{*v[first], *v[second]};
        const f32 q2 = sqDistanceSegmentPoint(edge, p, &te);
        const KzVector3 e = edge.p0 + (edge.p1 - edge.p0) * (te / (edge.p1 - edge.p0).length());
        const KzVector3 off = p - e;
        const f32 length = std::sqrt(q2);
        fill(record, e, length < kEpsilon ? -off : off * (-1.0f / length), -length, 0.0f, true);
    } else if (region == 3 || region == 5 || region == 6) {
        const KzVector3& vertex = region == 3 ? tri.p0 : (region == 5 ? tri.p1 : tri.p2);
        f32 sv = 0.0f;
        sqDistanceLinePoint(line, vertex, &sv);
        const KzVector3 l = line.from + line.dir * sv;
        fill(record, l, unitOrSelf(vertex - l), (vertex - l).length(), 0.0f, false);
    } else {
        const KzLineSegment edge = region == 1 ? KzLineSegment{tri.p0, tri.p1}
                                   : region == 2 ? KzLineSegment{tri.p2, tri.p0}
                                                 : KzLineSegment{tri.p1, tri.p2};
        f32 te = 0.0f;
        f32 sl = 0.0f;
        sqDistanceSegmentLine(edge, line, &te, &sl, kPairTolerance);
        const KzVector3 e = edge.p0 + unitOrSelf(edge.p1 - edge.p0) * te;
        const KzVector3 l = line.from + line.dir * sl;
        fill(record, l, unitOrSelf(e - l), (e - l).length(), 0.0f, false);
    }
    return region == 0;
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
