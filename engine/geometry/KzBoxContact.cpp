// Contacts of the axis-aligned box with points, lines, rays, spheres,
// capsules, segments and other boxes, and of the oriented box with points,
// lines and rays (run in the box's own frame).
#include <algorithm>
#include <cmath>

#include "engine/geometry/KzGeomMath.h"
#include "engine/geometry/KzGeomPrimitives.h"

using namespace kzgeom;

namespace {

f32 lane(const KzVector3& v, u32 k) { return (&v.x)[k]; }

KzVector3 axis(u32 k, f32 sign) {
    KzVector3 v(0.0f, 0.0f, 0.0f);
    (&v.x)[k] = sign;
    return v;
}

// The oriented box in its own frame: -extent .. +extent.
KzAABB localBox(const KzOBB& box) {
    return KzAABB{KzVector3(-box.extent.x, -box.extent.y, -box.extent.z), point3(box.extent)};
}

// Carries a box-space record back to world space through coord.
void recordToWorld(const KzOBB& box, ClosestPointResult* r) {
    if (!r) return;
    r->point = box.coord.transformPoint(point3(r->point));
    r->normal = unitOrSelf(transformDirection(box.coord, r->normal));
}

bool pointInBox(const KzAABB& box, const KzVector3& p) {
    return box.minpos.x <= p.x && p.x <= box.maxpos.x && box.minpos.y <= p.y && p.y <= box.maxpos.y &&
           box.minpos.z <= p.z && p.z <= box.maxpos.z;
}

}  // namespace

// ---- points, lines and rays ----------------------------------------------------------------------

bool calcContactAABBPoint(const KzAABB& box, const KzVector3& point, ClosestPointResult* rb) {
    if (!distanceAABBPoint(box, point, rb)) return false;
    // Inside: leave through the face with the largest signed distance.
    f32 g[3];
    f32 sign[3];
    for (u32 k = 0; k < 3; ++k) {
        const f32 mid = (lane(box.minpos, k) + lane(box.maxpos, k)) * 0.5f;
        if (lane(point, k) - mid >= 0.0f) {
            sign[k] = 1.0f;
            g[k] = lane(point, k) - lane(box.maxpos, k);
        } else {
            sign[k] = -1.0f;
            g[k] = lane(box.minpos, k) - lane(point, k);
        }
    }
    u32 k = 0;
    if (g[2] >= std::max(g[0], g[1])) {
        k = 2;
    } else if (g[1] >= g[0]) {
        k = 1;
    }
    const KzVector3 n = axis(k, sign[k]);
    setRecord(rb, point - n * g[k], n, g[k], 0.0f, true);
    return true;
}

bool calcContactAABBLine(const KzAABB& box, const KzLine& line, ClosestPointResult* rb, f32* t) {
    f32 s = 0.0f;
    bool hit = sqDistanceAABBLine(box, line, &s) < EPSILON;
    if (rb && calcContactAABBPoint(box, line.from + line.dir * s, rb)) hit = true;
    put(t, s);
    return hit;
}

bool calcContactAABBRay(const KzAABB& box, const KzRay& ray, ClosestPointResult* rb, f32* t) {
    f32 s = 0.0f;
    bool hit = sqDistanceAABBRay(box, ray, &s) < EPSILON;
    if (rb && calcContactAABBPoint(box, ray.from + ray.dir * s, rb)) hit = true;
    put(t, s);
    return hit;
}

bool calcContactOBBPoint(const KzOBB& box, const KzVector3& point, ClosestPointResult* rb) {
    const KzMatrix inv = inverseOrIdentity(box.coord);
    const bool result = calcContactAABBPoint(localBox(box), inv.transformPoint(point3(point)), rb);
    recordToWorld(box, rb);
    return result;
}

bool calcContactOBBLine(const KzOBB& box, const KzLine& line, ClosestPointResult* rb, f32* t) {
    const KzMatrix inv = inverseOrIdentity(box.coord);
    const KzLine local{inv.transformPoint(point3(line.from)), unitOrSelf(transformDirection(inv, line.dir))};
    const KzAABB l = localBox(box);
    f32 s = 0.0f;
    bool hit = sqDistanceAABBLine(l, local, &s) < EPSILON;
    if (rb && calcContactAABBPoint(l, local.from + local.dir * s, rb)) hit = true;
    put(t, s);
    recordToWorld(box, rb);
    return hit;
}

bool calcContactOBBRay(const KzOBB& box, const KzRay& ray, ClosestPointResult* rb, f32* t) {
    const KzMatrix inv = inverseOrIdentity(box.coord);
    const KzRay local{inv.transformPoint(point3(ray.from)), transformDirection(inv, ray.dir)};
    const KzAABB l = localBox(box);
    f32 s = 0.0f;
    bool hit = sqDistanceAABBRay(l, local, &s) < EPSILON;
    if (rb && calcContactAABBPoint(l, local.from + local.dir * s, rb)) hit = true;
    put(t, s);
    recordToWorld(box, rb);
    return hit;
}

// ---- spheres, capsules and segments --------------------------------------------------------------

bool calcContactSphereAABB(const KzSphere& sphere, const KzAABB& box, ClosestPointResult* rs, ClosestPointResult* rb) {
    const KzVector3 c = point3(sphere.pos);
    const f32 r = sphere.radius();
    ClosestPointResult rec = scratchRecord();
    calcContactAABBPoint(box, c, &rec);
    const f32 separation = rec.distance - r;
    const bool hit = separation <= 0.0f;
    setRecord(rs, c - rec.normal * r, -rec.normal, separation, 0.0f, hit);
    setRecord(rb, rec.point, rec.normal, separation, 0.0f, hit);
    return hit;
}

bool calcContactAABBCapsule(const KzAABB& box, const KzCapsule& capsule, ClosestPointResult* rb,
                            ClosestPointResult* rc) {
    if ((capsule.p1 - capsule.p0).lengthSq() < NEAR_ZERO) {
        return calcContactSphereAABB(KzSphere{KzVector3(capsule.p0.x, capsule.p0.y, capsule.p0.z, capsule.r)}, box, rc,
                                     rb);
    }
    ClosestPointResult rec = scratchRecord();
    calcContactAABBLineSegment(box, KzLineSegment{capsule.p0, capsule.p1}, &rec, nullptr);
    const f32 separation = rec.distance - capsule.r;
    const bool hit = capsule.r > rec.distance;
    setRecord(rb, rec.point, rec.normal, separation, 0.0f, hit);
    setRecord(rc, rec.point + rec.normal * separation, -rec.normal, separation, 0.0f, hit);
    return hit;
}

bool calcContactAABBLineSegment(const KzAABB& box, const KzLineSegment& seg, ClosestPointResult* rb, f32* param) {
    if ((seg.p1 - seg.p0).lengthSq() < EPSILON) {
        put(param, 0.0f);
        return calcContactAABBPoint(box, seg.p0, rb);
    }
    const KzVector3 d = segmentDirection(seg, nullptr);
    if (!intersectAABBLineSegment(box, seg, nullptr)) {
        f32 s = 0.0f;
        sqDistanceAABBSegment(box, seg, &s);
        put(param, s);
        if (!rb) return false;
        return calcContactAABBPoint(box, seg.p0 + d * s, rb);
    }
    // Crossing: find the direction that takes the segment out of the box
    // with the least motion, among the cross axes d x e and the box's axes.
    const KzVector3 h = (box.maxpos - box.minpos) * 0.5f;
    const KzVector3 c = (box.minpos + box.maxpos) * 0.5f;
    const KzVector3 q0 = seg.p0 - c;
    const KzVector3 q1 = seg.p1 - c;
    f32 best = -FLT_MAX;
    KzVector3 n(0.0f, 0.0f, 0.0f);
    for (u32 k = 0; k < 3; ++k) {
        KzVector3 w = d.cross(axis(k, 1.0f));
        const f32 length = w.length();
        if (length >= EPSILON) w = w * (1.0f / length);
        if (w.lengthSq() < EPSILON) continue;  // the segment runs along this axis
        const f32 s0 = w.dot(q0);
        const f32 s1 = w.dot(q1);
        f32 radius = 0.0f;
        for (u32 j = 0; j < 3; ++j) {
            if (j != k) radius += std::fabs(lane(w, j)) * lane(h, j);
        }
        f32 separation = 0.0f;
        u8 side = 0;
        // Intervals that are both points, or the same interval, give no
        // separation: the axis tells nothing and is skipped.
        if (calcIntervalSeparation(std::min(s0, s1), std::max(s0, s1), -radius, radius, &separation, &side) == 2) {
            continue;
        }
        if (separation >= best) {
            best = separation;
            n = side == 1 ? w : -w;
        }
    }
    const KzAABB own{KzVector3(std::min(seg.p0.x, seg.p1.x), std::min(seg.p0.y, seg.p1.y), std::min(seg.p0.z, seg.p1.z)),
                     KzVector3(std::max(seg.p0.x, seg.p1.x), std::max(seg.p0.y, seg.p1.y), std::max(seg.p0.z, seg.p1.z))};
    ClosestPointResult boxes = scratchRecord();
    calcContactAABBAABB(own, box, &boxes, nullptr);
    if (!(best > boxes.distance)) {
        n = boxes.normal;
        best = boxes.distance;
    }
    // Push the segment out by 1.1 times the depth and take its contact.
    const KzVector3 push = n * (1.1f * best);
    const KzLineSegment shifted{seg.p0 + push, seg.p1 + push};
    f32 s = 0.0f;
    sqDistanceAABBSegment(box, shifted, &s);
    put(param, s);
    if (!rb) return true;
    ClosestPointResult rec = scratchRecord();
    calcContactAABBPoint(box, shifted.p0 + d * s, &rec);
    setRecord(rb, rec.point, -n, best, 0.0f, true);
    return true;
}

// ---- box against box ---------------------------------------------------------------------------------

namespace {

// The corners of the box's face on `axis` (the maximum face when `positive`)
// in the fixed order around each face.
void faceCorners(const KzAABB& box, u32 k, bool positive, KzVector3 out[4]) {
    const f32 at = positive ? lane(box.maxpos, k) : lane(box.minpos, k);
    // (first varying axis, second varying axis) and, per corner, which bound
    // of each (0 min, 1 max).
    u32 a;
    u32 b;
    u8 order[4][2];
    if (k == 0 || k == 1) {
        a = k == 0 ? 1 : 0;
        b = 2;
        const u8 o[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        std::copy(&o[0][0], &o[0][0] + 8, &order[0][0]);
    } else {
        a = 0;
        b = 1;
        const u8 lower[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        const u8 upper[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
        std::copy(&(positive ? upper : lower)[0][0], &(positive ? upper : lower)[0][0] + 8, &order[0][0]);
    }
    for (u32 i = 0; i < 4; ++i) {
        f32 p[3];
        p[k] = at;
        p[a] = order[i][0] ? lane(box.maxpos, a) : lane(box.minpos, a);
        p[b] = order[i][1] ? lane(box.maxpos, b) : lane(box.minpos, b);
        out[i] = KzVector3(p[0], p[1], p[2]);
    }
}

// Whether p lies within the box's bounds on the two axes other than k.
bool withinAcross(const KzAABB& box, const KzVector3& p, u32 k) {
    for (u32 j = 0; j < 3; ++j) {
        if (j == k) continue;
        if (lane(p, j) < lane(box.minpos, j) || lane(p, j) > lane(box.maxpos, j)) return false;
    }
    return true;
}

// The point of the box's face plane on axis k (at `at`) over the centre of
// the rectangle where the two boxes overlap on the other two axes.
KzVector3 overlapCentre(const KzAABB& a, const KzAABB& b, u32 k, f32 at) {
    f32 p[3];
    for (u32 j = 0; j < 3; ++j) {
        const f32 lo = std::max(lane(a.minpos, j), lane(b.minpos, j));
        const f32 hi = std::min(lane(a.maxpos, j), lane(b.maxpos, j));
        p[j] = (lo + hi) * 0.5f;
    }
    p[k] = at;
    return KzVector3(p[0], p[1], p[2]);
}

// The later axis wins ties: z when it is at least the larger of x and y,
// else y when it is at least x.
u32 largestAxis(const f32 v[3]) {
    if (v[2] >= std::max(v[0], v[1])) return 2;
    return v[1] >= v[0] ? 1 : 0;
}

// The edge of the box along axis u at the sides chosen on the two others
// (true: the maximum).
KzLineSegment boxEdge(const KzAABB& box, u32 u, const bool upper[3]) {
    f32 p[3];
    f32 q[3];
    for (u32 j = 0; j < 3; ++j) {
        p[j] = q[j] = upper[j] ? lane(box.maxpos, j) : lane(box.minpos, j);
    }
    p[u] = lane(box.minpos, u);
    q[u] = lane(box.maxpos, u);
    return KzLineSegment{KzVector3(p[0], p[1], p[2]), KzVector3(q[0], q[1], q[2])};
}

}  // namespace

bool calcContactAABBAABB(const KzAABB& a, const KzAABB& b, ClosestPointResult* ra, ClosestPointResult* rb) {
    const KzVector3 ca = (a.minpos + a.maxpos) * 0.5f;
    const KzVector3 cb = (b.minpos + b.maxpos) * 0.5f;
    u32 overlapMask = 0;
    for (u32 k = 0; k < 3; ++k) {
        if (lane(a.minpos, k) <= lane(b.maxpos, k) && lane(a.maxpos, k) >= lane(b.minpos, k)) overlapMask |= 1u << k;
    }
    KzVector3 pa;
    KzVector3 pb;
    if (overlapMask == 7) {
        f32 pushPos[3];
        f32 pushNeg[3];
        for (u32 k = 0; k < 3; ++k) {
            pushPos[k] = lane(b.minpos, k) - lane(a.maxpos, k);
            pushNeg[k] = lane(a.minpos, k) - lane(b.maxpos, k);
        }
        const u32 iP = largestAxis(pushPos);
        const u32 iN = largestAxis(pushNeg);
        const bool positive = pushPos[iP] > pushNeg[iN];
        const u32 k = positive ? iP : iN;
        const KzVector3 n = axis(k, positive ? 1.0f : -1.0f);
        const f32 d = positive ? pushPos[iP] : pushNeg[iN];
        KzVector3 faceA[4];
        KzVector3 faceB[4];
        faceCorners(a, k, positive, faceA);
        faceCorners(b, k, !positive, faceB);
        bool found = false;
        for (u32 i = 0; i < 4 && !found; ++i) {
            if (pointInBox(b, faceA[i])) {
                pa = faceA[i];
                pb = faceA[i] + n * d;
                found = true;
            } else if (pointInBox(a, faceB[i])) {
                pb = faceB[i];
                pa = faceB[i] - n * d;
                found = true;
            }
        }
        if (!found) {
            // A cross-shaped overlap with no facing corner inside the other
            // box: the middle of the overlap on A's face.
            pa = overlapCentre(a, b, k, lane(faceA[0], k));
            pb = pa + n * d;
        }
        setRecord(ra, pa, n, d, 0.0f, true);
        setRecord(rb, pb, -n, d, 0.0f, true);
        return true;
    }
    KzVector3 n;
    f32 distance;
    const u32 overlaps = static_cast<u32>(__builtin_popcount(overlapMask));
    if (overlaps <= 1) {
        if (overlaps == 0) {
            // Corner to corner.
            f32 p[3];
            f32 q[3];
            for (u32 k = 0; k < 3; ++k) {
                const bool up = lane(cb, k) > lane(ca, k);
                p[k] = up ? lane(a.maxpos, k) : lane(a.minpos, k);
                q[k] = up ? lane(b.minpos, k) : lane(b.maxpos, k);
            }
            pa = KzVector3(p[0], p[1], p[2]);
            pb = KzVector3(q[0], q[1], q[2]);
        } else {
            // Edge to edge, both edges along the overlapping axis.
            const u32 u = overlapMask == 1 ? 0 : (overlapMask == 2 ? 1 : 2);
            bool upperA[3] = {false, false, false};
            bool upperB[3] = {false, false, false};
            for (u32 w = 0; w < 3; ++w) {
                if (w == u) continue;
                const bool below = lane(cb, w) - lane(ca, w) < 0.0f;
                upperA[w] = !below;
                upperB[w] = below;
            }
            const KzLineSegment ea = boxEdge(a, u, upperA);
            const KzLineSegment eb = boxEdge(b, u, upperB);
            const bool longA = (ea.p1 - ea.p0).lengthSq() >= EPSILON;
            const bool longB = (eb.p1 - eb.p0).lengthSq() >= EPSILON;
            f32 sa = 0.0f;
            f32 sb = 0.0f;
            pa = ea.p0;
            pb = eb.p0;
            if (longA && longB) {
                sqDistanceSegmentSegment(ea, eb, &sa, &sb, NEAR_ZERO);
                pa = ea.p0 + segmentDirection(ea, nullptr) * sa;
                pb = eb.p0 + segmentDirection(eb, nullptr) * sb;
            } else if (longB) {
                sqDistanceSegmentPoint(eb, pa, &sb);
                pb = eb.p0 + segmentDirection(eb, nullptr) * sb;
            } else if (longA) {
                sqDistanceSegmentPoint(ea, pb, &sa);
                pa = ea.p0 + segmentDirection(ea, nullptr) * sa;
            }
        }
        const KzVector3 v = pb - pa;
        distance = v.length();
        n = distance >= EPSILON ? v * (1.0f / distance) : v;
    } else {
        // Face to face across the one axis f that does not overlap.
        const u32 f = (overlapMask & 1) == 0 ? 0 : ((overlapMask & 2) == 0 ? 1 : 2);
        const f32 gl = std::fabs(lane(a.maxpos, f) - lane(b.minpos, f));
        const f32 gm = std::fabs(lane(a.minpos, f) - lane(b.maxpos, f));
        const bool positive = gm > gl;
        n = axis(f, positive ? 1.0f : -1.0f);
        const f32 gap = positive ? gl : gm;
        KzVector3 faceA[4];
        KzVector3 faceB[4];
        faceCorners(a, f, positive, faceA);
        faceCorners(b, f, !positive, faceB);
        bool found = false;
        for (u32 i = 0; i < 4 && !found; ++i) {
            if (withinAcross(b, faceA[i], f)) {
                pa = faceA[i];
                pb = faceA[i] + n * gap;
                found = true;
            }
        }
        for (u32 i = 0; i < 4 && !found; ++i) {
            if (withinAcross(a, faceB[i], f)) {
                pb = faceB[i];
                pa = faceB[i] - n * gap;
                found = true;
            }
        }
        const u32 pairs[4][4] = {{0, 1, 0, 3}, {2, 3, 1, 2}, {0, 3, 0, 1}, {1, 2, 2, 3}};
        for (u32 i = 0; i < 4 && !found; ++i) {
            const KzLineSegment ea{faceA[pairs[i][0]], faceA[pairs[i][1]]};
            const KzLineSegment eb{faceB[pairs[i][2]], faceB[pairs[i][3]]};
            f32 sa = 0.0f;
            const f32 d2 = sqDistanceSegmentSegment(ea, eb, &sa, nullptr, NEAR_ZERO);
            if (std::fabs(d2 - gap * gap) < EPSILON) {
                pa = ea.p0 + segmentDirection(ea, nullptr) * sa;
                pb = pa + n * gap;
                found = true;
            }
        }
        if (!found) {
            // Rounding kept every pair out of the tolerance: the middle of the
            // overlap of the two faces.
            pa = overlapCentre(a, b, f, lane(faceA[0], f));
            pb = pa + n * gap;
        }
        distance = gap;
    }
    setRecord(ra, pa, n, distance, 0.0f, false);
    setRecord(rb, pb, -n, distance, 0.0f, false);
    return false;
}
