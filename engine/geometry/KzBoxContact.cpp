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

// A box's bounds as plain arrays, indexed by axis.
struct Bounds {
    f32 lo[3];
    f32 hi[3];

    explicit Bounds(const KzAABB& b)
        : lo{b.minpos.x, b.minpos.y, b.minpos.z}, hi{b.maxpos.x, b.maxpos.y, b.maxpos.z} {}
    bool contains(const KzVector3& p) const {
        return lo[0] <= p.x && p.x <= hi[0] && lo[1] <= p.y && p.y <= hi[1] && lo[2] <= p.z && p.z <= hi[2];
    }
    // Within the bounds on the two axes other than k.
    bool containsAcross(const KzVector3& p, u32 k) const {
        const bool outX = p.x < lo[0] || p.x > hi[0];
        const bool outY = p.y < lo[1] || p.y > hi[1];
        const bool outZ = p.z < lo[2] || p.z > hi[2];
        return !((k != 0 && outX) || (k != 1 && outY) || (k != 2 && outZ));
    }
};

// The corners of a box's face on axis k (the maximum face when `positive`)
// in the fixed order around each face: for the x and y faces over (the other
// of x and y, z) as (min, min), (min, max), (max, max), (max, min); for the
// -z face over (x, y) as (min, min), (max, min), (max, max), (min, max); for
// the +z face (min, max), (max, max), (max, min), (min, min). Each corner is
// put together lane by lane: lanes written through a variable axis would
// go through memory and stall the wide reloads behind them.
struct Face {
    KzVector3 corner[4];
    f32 at;  // the face's plane on axis k

    Face(const Bounds& box, u32 k, bool positive) : at(positive ? box.hi[k] : box.lo[k]) {
        static constexpr u8 SIDE_FACES[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        static constexpr u8 LOWER_Z[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        static constexpr u8 UPPER_Z[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
        const u8(*order)[2] = k < 2 ? SIDE_FACES : (positive ? UPPER_Z : LOWER_Z);
        // The first of the two other axes takes order[i][0], the second
        // order[i][1]: x is always the first, z always the second.
        for (u32 i = 0; i < 4; ++i) {
            const f32 x = order[i][0] ? box.hi[0] : box.lo[0];
            const f32 yFirst = order[i][0] ? box.hi[1] : box.lo[1];
            const f32 ySecond = order[i][1] ? box.hi[1] : box.lo[1];
            const f32 z = order[i][1] ? box.hi[2] : box.lo[2];
            corner[i] = KzVector3(k == 0 ? at : x, k == 1 ? at : (k == 0 ? yFirst : ySecond), k == 2 ? at : z);
        }
    }
    KzLineSegment edge(u32 from, u32 to) const { return KzLineSegment{corner[from], corner[to]}; }
};

// The point on the face plane of axis k (at `at`) over the centre of the
// rectangle where the two boxes overlap on the other two axes.
KzVector3 overlapCentre(const Bounds& a, const Bounds& b, u32 k, f32 at) {
    auto middle = [&](u32 j) { return (std::max(a.lo[j], b.lo[j]) + std::min(a.hi[j], b.hi[j])) * 0.5f; };
    return KzVector3(k == 0 ? at : middle(0), k == 1 ? at : middle(1), k == 2 ? at : middle(2));
}

// The later axis wins ties: z when it is at least the larger of x and y,
// else y when it is at least x.
u32 largestAxis(const f32 v[3]) {
    if (v[2] >= std::max(v[0], v[1])) return 2;
    return v[1] >= v[0] ? 1 : 0;
}

}  // namespace

bool calcContactAABBAABB(const KzAABB& boxA, const KzAABB& boxB, ClosestPointResult* ra, ClosestPointResult* rb) {
    const Bounds a(boxA);
    const Bounds b(boxB);
    u32 overlapMask = 0;
    u32 overlaps = 0;
    for (u32 k = 0; k < 3; ++k) {
        if (a.lo[k] <= b.hi[k] && a.hi[k] >= b.lo[k]) {
            overlapMask |= 1u << k;
            ++overlaps;
        }
    }
    KzVector3 pa;
    KzVector3 pb;
    if (overlaps == 3) {
        f32 pushPos[3];
        f32 pushNeg[3];
        for (u32 k = 0; k < 3; ++k) {
            pushPos[k] = b.lo[k] - a.hi[k];
            pushNeg[k] = a.lo[k] - b.hi[k];
        }
        const u32 iP = largestAxis(pushPos);
        const u32 iN = largestAxis(pushNeg);
        const bool positive = pushPos[iP] > pushNeg[iN];
        const u32 k = positive ? iP : iN;
        const KzVector3 n = axis(k, positive ? 1.0f : -1.0f);
        const f32 d = positive ? pushPos[iP] : pushNeg[iN];
        const Face faceA(a, k, positive);
        const Face faceB(b, k, !positive);
        bool found = false;
        for (u32 i = 0; i < 4 && !found; ++i) {
            if (b.contains(faceA.corner[i])) {
                pa = faceA.corner[i];
                pb = pa + n * d;
                found = true;
            } else if (a.contains(faceB.corner[i])) {
                pb = faceB.corner[i];
                pa = pb - n * d;
                found = true;
            }
        }
        if (!found) {
            // A cross-shaped overlap with no facing corner inside the other
            // box: the middle of the overlap on A's face.
            pa = overlapCentre(a, b, k, faceA.at);
            pb = pa + n * d;
        }
        setRecord(ra, pa, n, d, 0.0f, true);
        setRecord(rb, pb, -n, d, 0.0f, true);
        return true;
    }
    KzVector3 n;
    f32 distance;
    if (overlaps <= 1) {
        // Points are put together lane by lane from named values: indexing a
        // small array by a variable axis sends it through memory, and the
        // wide reloads that follow stall behind the narrow stores.
        if (overlaps == 0) {
            // Corner to corner: on each axis the bounds facing the other box.
            const bool upX = (b.lo[0] + b.hi[0]) * 0.5f > (a.lo[0] + a.hi[0]) * 0.5f;
            const bool upY = (b.lo[1] + b.hi[1]) * 0.5f > (a.lo[1] + a.hi[1]) * 0.5f;
            const bool upZ = (b.lo[2] + b.hi[2]) * 0.5f > (a.lo[2] + a.hi[2]) * 0.5f;
            pa = KzVector3(upX ? a.hi[0] : a.lo[0], upY ? a.hi[1] : a.lo[1], upZ ? a.hi[2] : a.lo[2]);
            pb = KzVector3(upX ? b.lo[0] : b.hi[0], upY ? b.lo[1] : b.hi[1], upZ ? b.lo[2] : b.hi[2]);
        } else {
            // Edge to edge, both edges along the overlapping axis u, each on
            // the sides facing the other box on the two other axes.
            const u32 u = overlapMask == 1 ? 0 : (overlapMask == 2 ? 1 : 2);
            const bool belowX = (b.lo[0] + b.hi[0]) * 0.5f - (a.lo[0] + a.hi[0]) * 0.5f < 0.0f;
            const bool belowY = (b.lo[1] + b.hi[1]) * 0.5f - (a.lo[1] + a.hi[1]) * 0.5f < 0.0f;
            const bool belowZ = (b.lo[2] + b.hi[2]) * 0.5f - (a.lo[2] + a.hi[2]) * 0.5f < 0.0f;
            const f32 ax = belowX ? a.lo[0] : a.hi[0];
            const f32 ay = belowY ? a.lo[1] : a.hi[1];
            const f32 az = belowZ ? a.lo[2] : a.hi[2];
            const f32 bx = belowX ? b.hi[0] : b.lo[0];
            const f32 by = belowY ? b.hi[1] : b.lo[1];
            const f32 bz = belowZ ? b.hi[2] : b.lo[2];
            // A's or B's edge point at `at` on axis u.
            auto onA = [&](f32 at) { return KzVector3(u == 0 ? at : ax, u == 1 ? at : ay, u == 2 ? at : az); };
            auto onB = [&](f32 at) { return KzVector3(u == 0 ? at : bx, u == 1 ? at : by, u == 2 ? at : bz); };
            const f32 a0 = a.lo[u];
            const f32 a1 = a.hi[u];
            const f32 b0 = b.lo[u];
            const f32 b1 = b.hi[u];
            const bool longA = (a1 - a0) * (a1 - a0) >= EPSILON;
            const bool longB = (b1 - b0) * (b1 - b0) >= EPSILON;
            if (longA && longB) {
                // Parallel edges whose spans on u overlap: the closest pair
                // lies straight across, at A's start, A's end or B's start,
                // whichever comes first within the other edge's span (the
                // segment routine's choice, without the rounding its unit
                // directions bring in, which only tilted the normal).
                const f32 at = b0 <= a0 && a0 <= b1 ? a0 : (b0 <= a1 && a1 <= b1 ? a1 : b0);
                pa = onA(at);
                pb = onB(at);
            } else {
                pa = onA(a0);
                pb = onB(b0);
                KzVector3 u0;
                f32 s = 0.0f;
                if (longB) {
                    segmentPointClosest(KzLineSegment{pb, onB(b1)}, pa, &u0, &s, &pb);
                } else if (longA) {
                    segmentPointClosest(KzLineSegment{pa, onA(a1)}, pb, &u0, &s, &pa);
                }
            }
        }
        const KzVector3 v = pb - pa;
        distance = v.length();
        n = distance >= EPSILON ? v * (1.0f / distance) : v;
    } else {
        // Face to face across the one axis f that does not overlap.
        const u32 f = (overlapMask & 1) == 0 ? 0 : ((overlapMask & 2) == 0 ? 1 : 2);
        const f32 gl = std::fabs(a.hi[f] - b.lo[f]);
        const f32 gm = std::fabs(a.lo[f] - b.hi[f]);
        const bool positive = gm > gl;
        n = axis(f, positive ? 1.0f : -1.0f);
        const f32 gap = positive ? gl : gm;
        const Face faceA(a, f, positive);
        const Face faceB(b, f, !positive);
        bool found = false;
        for (u32 i = 0; i < 4 && !found; ++i) {
            if (b.containsAcross(faceA.corner[i], f)) {
                pa = faceA.corner[i];
                pb = pa + n * gap;
                found = true;
            }
        }
        for (u32 i = 0; i < 4 && !found; ++i) {
            if (a.containsAcross(faceB.corner[i], f)) {
                pb = faceB.corner[i];
                pa = pb - n * gap;
                found = true;
            }
        }
        static constexpr u8 PAIRS[4][4] = {{0, 1, 0, 3}, {2, 3, 1, 2}, {0, 3, 0, 1}, {1, 2, 2, 3}};
        for (u32 i = 0; i < 4 && !found; ++i) {
            KzVector3 qa;
            KzVector3 qb;
            const f32 d2 = segmentSegmentClosest(faceA.edge(PAIRS[i][0], PAIRS[i][1]),
                                                 faceB.edge(PAIRS[i][2], PAIRS[i][3]), NEAR_ZERO, nullptr, nullptr,
                                                 &qa, &qb);
            if (std::fabs(d2 - gap * gap) < EPSILON) {
                pa = qa;
                pb = pa + n * gap;
                found = true;
            }
        }
        if (!found) {
            // Rounding kept every pair out of the tolerance: the middle of the
            // overlap of the two faces.
            pa = overlapCentre(a, b, f, faceA.at);
            pb = pa + n * gap;
        }
        distance = gap;
    }
    setRecord(ra, pa, n, distance, 0.0f, false);
    setRecord(rb, pb, -n, distance, 0.0f, false);
    return false;
}
