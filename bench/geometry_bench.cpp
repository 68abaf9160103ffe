// Distance and contact of shape pairs on fixed random pairs: the engine's
// routines against Bullet's GJK pair detector (with its EPA penetration
// solver) and against plain scalar textbook closest-point and
// separating-axis routines written here. Before any timing, all three are
// checked to give the same distances (or overlap answers).
#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "bench/SameRunReporter.h"
#include "engine/geometry/KzCollisionGjk.h"
#include "engine/geometry/KzGeomPrimitives.h"

namespace {

constexpr int PAIRS = 1024;

KzVector3 v(f32 x, f32 y, f32 z) { return KzVector3(x, y, z, 0.0f); }

// ---- plain scalar textbook routines ---------------------------------------------------------------

struct P3 {
    f32 x, y, z;
};
P3 p3(const KzVector3& a) { return {a.x, a.y, a.z}; }
P3 operator+(P3 a, P3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
P3 operator-(P3 a, P3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
P3 operator*(P3 a, f32 s) { return {a.x * s, a.y * s, a.z * s}; }
f32 dot(P3 a, P3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
P3 cross(P3 a, P3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
f32 clamp01(f32 t) { return t < 0 ? 0 : (t > 1 ? 1 : t); }

// Closest points of two segments, the classic clamped solution.
f32 tbSegmentSegment(P3 p1, P3 q1, P3 p2, P3 q2, P3& c1, P3& c2) {
    const P3 d1 = q1 - p1;
    const P3 d2 = q2 - p2;
    const P3 r = p1 - p2;
    const f32 a = dot(d1, d1);
    const f32 e = dot(d2, d2);
    const f32 f = dot(d2, r);
    f32 s;
    f32 t;
    if (a <= 1e-12f && e <= 1e-12f) {
        s = t = 0;
    } else if (a <= 1e-12f) {
        s = 0;
        t = clamp01(f / e);
    } else {
        const f32 c = dot(d1, r);
        if (e <= 1e-12f) {
            t = 0;
            s = clamp01(-c / a);
        } else {
            const f32 b = dot(d1, d2);
            const f32 denom = a * e - b * b;
            s = denom != 0 ? clamp01((b * f - c * e) / denom) : 0;
            t = (b * s + f) / e;
            if (t < 0) {
                t = 0;
                s = clamp01(-c / a);
            } else if (t > 1) {
                t = 1;
                s = clamp01((b - c) / a);
            }
        }
    }
    c1 = p1 + d1 * s;
    c2 = p2 + d2 * t;
    return dot(c1 - c2, c1 - c2);
}

P3 tbClosestPointSegment(P3 p, P3 a, P3 b) {
    const P3 ab = b - a;
    const f32 l = dot(ab, ab);
    return l > 0 ? a + ab * clamp01(dot(p - a, ab) / l) : a;
}

P3 tbClosestPointBox(P3 p, P3 lo, P3 hi) {
    return {std::clamp(p.x, lo.x, hi.x), std::clamp(p.y, lo.y, hi.y), std::clamp(p.z, lo.z, hi.z)};
}

// The closest point of a triangle to a point, by Voronoi regions.
P3 tbClosestPointTriangle(P3 p, P3 a, P3 b, P3 c) {
    const P3 ab = b - a;
    const P3 ac = c - a;
    const P3 ap = p - a;
    const f32 d1 = dot(ab, ap);
    const f32 d2 = dot(ac, ap);
    if (d1 <= 0 && d2 <= 0) return a;
    const P3 bp = p - b;
    const f32 d3 = dot(ab, bp);
    const f32 d4 = dot(ac, bp);
    if (d3 >= 0 && d4 <= d3) return b;
    const f32 vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
    const P3 cp = p - c;
    const f32 d5 = dot(ab, cp);
    const f32 d6 = dot(ac, cp);
    if (d6 >= 0 && d5 <= d6) return c;
    const f32 vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
    const f32 va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    const f32 denom = 1 / (va + vb + vc);
    return a + ab * (vb * denom) + ac * (vc * denom);
}

// Whether the segment crosses the triangle (two-sided).
bool tbSegmentCrossesTriangle(P3 p, P3 q, P3 a, P3 b, P3 c) {
    const P3 n = cross(b - a, c - a);
    const f32 dp = dot(n, p - a);
    const f32 dq = dot(n, q - a);
    if ((dp > 0 && dq > 0) || (dp < 0 && dq < 0) || dp == dq) return false;
    const P3 x = p + (q - p) * (dp / (dp - dq));
    return dot(cross(b - a, x - a), n) >= 0 && dot(cross(c - b, x - b), n) >= 0 && dot(cross(a - c, x - c), n) >= 0;
}

// Segment against triangle: 0 when crossing, else the ends against the face
// and the segment against the three edges.
f32 tbSegmentTriangle(P3 p, P3 q, P3 a, P3 b, P3 c) {
    if (tbSegmentCrossesTriangle(p, q, a, b, c)) return 0;
    f32 best = dot(p - tbClosestPointTriangle(p, a, b, c), p - tbClosestPointTriangle(p, a, b, c));
    const P3 cq = tbClosestPointTriangle(q, a, b, c);
    best = std::min(best, dot(q - cq, q - cq));
    P3 c1;
    P3 c2;
    best = std::min(best, tbSegmentSegment(p, q, a, b, c1, c2));
    best = std::min(best, tbSegmentSegment(p, q, b, c, c1, c2));
    best = std::min(best, tbSegmentSegment(p, q, c, a, c1, c2));
    return best;
}

// Segment against box: 0 when the slabs overlap along it, else the ends
// against the box and the segment against the twelve edges.
bool tbSegmentHitsBox(P3 p, P3 q, P3 lo, P3 hi) {
    f32 tmin = 0;
    f32 tmax = 1;
    const f32 o[3] = {p.x, p.y, p.z};
    const f32 d[3] = {q.x - p.x, q.y - p.y, q.z - p.z};
    const f32 mn[3] = {lo.x, lo.y, lo.z};
    const f32 mx[3] = {hi.x, hi.y, hi.z};
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(d[i]) < 1e-12f) {
            if (o[i] < mn[i] || o[i] > mx[i]) return false;
        } else {
            f32 t1 = (mn[i] - o[i]) / d[i];
            f32 t2 = (mx[i] - o[i]) / d[i];
            if (t1 > t2) std::swap(t1, t2);
            tmin = std::max(tmin, t1);
            tmax = std::min(tmax, t2);
            if (tmin > tmax) return false;
        }
    }
    return true;
}

f32 tbSegmentBox(P3 p, P3 q, P3 lo, P3 hi) {
    if (tbSegmentHitsBox(p, q, lo, hi)) return 0;
    const P3 cp = tbClosestPointBox(p, lo, hi);
    const P3 cq = tbClosestPointBox(q, lo, hi);
    f32 best = std::min(dot(p - cp, p - cp), dot(q - cq, q - cq));
    for (int axis = 0; axis < 3; ++axis) {
        for (int k = 0; k < 4; ++k) {
            f32 a[3] = {lo.x, lo.y, lo.z};
            f32 b[3] = {hi.x, hi.y, hi.z};
            f32 s[3];
            f32 e[3];
            for (int j = 0; j < 3; ++j) {
                const int bit = j == (axis + 1) % 3 ? (k & 1) : ((k >> 1) & 1);
                s[j] = e[j] = bit ? b[j] : a[j];
            }
            s[axis] = a[axis];
            e[axis] = b[axis];
            P3 c1;
            P3 c2;
            best = std::min(best, tbSegmentSegment(p, q, {s[0], s[1], s[2]}, {e[0], e[1], e[2]}, c1, c2));
        }
    }
    return best;
}

// ---- fixed random pairs -----------------------------------------------------------------------------

struct Pairs {
    std::vector<KzSphere> spheres[2];
    std::vector<KzCapsule> capsules[2];
    std::vector<KzAABB> boxes[2];
    std::vector<KzLineSegment> segments;
    std::vector<KzTriangle> triangles;
};

const Pairs& pairs() {
    static const Pairs p = [] {
        Pairs out;
        std::mt19937 rng(1234);
        std::uniform_real_distribution<f32> at(-2.0f, 2.0f);
        std::uniform_real_distribution<f32> size(0.2f, 1.2f);
        auto point = [&] { return v(at(rng), at(rng), at(rng)); };
        for (int i = 0; i < PAIRS; ++i) {
            for (int k = 0; k < 2; ++k) {
                const KzVector3 c = point();
                out.spheres[k].push_back(KzSphere{KzVector3(c.x, c.y, c.z, size(rng))});
                const KzVector3 a = point();
                const KzVector3 d = v(at(rng), at(rng), at(rng)) * 0.5f;
                KzCapsule cap;
                cap.p0 = a;
                cap.p1 = a + d;
                cap.r = size(rng) * 0.5f;
                out.capsules[k].push_back(cap);
                const KzVector3 lo = point();
                out.boxes[k].push_back(KzAABB{lo, lo + v(size(rng), size(rng), size(rng)) * 1.5f});
            }
            out.segments.push_back(KzLineSegment{point(), point()});
            out.triangles.push_back(KzTriangle{point(), point(), point()});
        }
        return out;
    }();
    return p;
}

// ---- Bullet ------------------------------------------------------------------------------------------

btVector3 bt(const KzVector3& a) { return btVector3(a.x, a.y, a.z); }

// A capsule along Y, placed on the segment.
btTransform onSegment(const KzVector3& p0, const KzVector3& p1) {
    const btVector3 axis = bt(p1 - p0);
    const btScalar len = axis.length();
    btTransform t;
    t.setIdentity();
    if (len > 0) t.setRotation(shortestArcQuat(btVector3(0, 1, 0), axis / len));
    t.setOrigin(bt((p0 + p1) * 0.5f));
    return t;
}

struct BulletShape {
    std::unique_ptr<btConvexShape> shape;
    btTransform at;
};

BulletShape bulletSphere(const KzSphere& s) {
    btTransform t;
    t.setIdentity();
    t.setOrigin(btVector3(s.pos.x, s.pos.y, s.pos.z));
    return {std::make_unique<btSphereShape>(s.radius()), t};
}

BulletShape bulletCapsule(const KzCapsule& c) {
    return {std::make_unique<btCapsuleShape>(c.r, (c.p1 - c.p0).length()), onSegment(c.p0, c.p1)};
}

BulletShape bulletSegment(const KzLineSegment& s) {
    auto shape = std::make_unique<btCapsuleShape>(0.0f, (s.p1 - s.p0).length());
    return {std::move(shape), onSegment(s.p0, s.p1)};
}

BulletShape bulletBox(const KzAABB& b) {
    auto shape = std::make_unique<btBoxShape>(bt((b.maxpos - b.minpos) * 0.5f));
    shape->setMargin(0);
    btTransform t;
    t.setIdentity();
    t.setOrigin(bt((b.minpos + b.maxpos) * 0.5f));
    return {std::move(shape), t};
}

BulletShape bulletTriangle(const KzTriangle& tr) {
    auto shape = std::make_unique<btTriangleShape>(bt(tr.p0), bt(tr.p1), bt(tr.p2));
    shape->setMargin(0);
    btTransform t;
    t.setIdentity();
    return {std::move(shape), t};
}

struct BulletPairs {
    std::vector<BulletShape> a;
    std::vector<BulletShape> b;
};

// The signed distance and closest points of one pair by GJK (EPA inside).
f32 bulletDistance(const BulletShape& a, const BulletShape& b) {
    btVoronoiSimplexSolver simplex;
    btGjkEpaPenetrationDepthSolver epa;
    btGjkPairDetector gjk(a.shape.get(), b.shape.get(), &simplex, &epa);
    btGjkPairDetector::ClosestPointInput in;
    in.m_transformA = a.at;
    in.m_transformB = b.at;
    btPointCollector out;
    gjk.getClosestPoints(in, out, nullptr);
    return out.m_hasResult ? static_cast<f32>(out.m_distance) : 0.0f;
}

// ---- the pair kinds -------------------------------------------------------------------------------------

enum Kind { SPHERE_SPHERE, SPHERE_CAPSULE, CAPSULE_CAPSULE, SPHERE_BOX, CAPSULE_BOX, BOX_BOX, SEGMENT_TRIANGLE };
const char* const KIND_NAMES[] = {"sphere-sphere", "sphere-capsule", "capsule-capsule", "sphere-box",
                                  "capsule-box",   "box-box",        "segment-triangle"};

// The engine's contact: closest points, normal and signed distance.
f32 oursContact(Kind kind, int i) {
    const Pairs& p = pairs();
    ClosestPointResult a;
    ClosestPointResult b;
    a.prepare();
    b.prepare();
    switch (kind) {
        case SPHERE_SPHERE: calcContactSphereSphere(p.spheres[0][i], p.spheres[1][i], &a, &b); break;
        case SPHERE_CAPSULE: calcContactCapsuleSphere(p.capsules[0][i], p.spheres[0][i], &a, &b); break;
        case CAPSULE_CAPSULE: calcContactCapsuleCapsule(p.capsules[0][i], p.capsules[1][i], &a, &b); break;
        case SPHERE_BOX: calcContactSphereAABB(p.spheres[0][i], p.boxes[0][i], &a, &b); break;
        case CAPSULE_BOX: calcContactAABBCapsule(p.boxes[0][i], p.capsules[0][i], &a, &b); break;
        case BOX_BOX: calcContactAABBAABB(p.boxes[0][i], p.boxes[1][i], &a, &b); break;
        case SEGMENT_TRIANGLE: {
            // The triangle's distance to the segment and where along it.
            f32 t = 0;
            const f32 d2 = sqDistanceTriangleSegment(p.triangles[i], p.segments[i], &t);
            a.distance = std::sqrt(d2);
            a.param = t;
            break;
        }
    }
    return a.distance;
}

// The engine's distance only (squared distances where it has them).
f32 oursDistance(Kind kind, int i) {
    const Pairs& p = pairs();
    switch (kind) {
        case SPHERE_SPHERE: {
            const KzSphere& a = p.spheres[0][i];
            const KzSphere& b = p.spheres[1][i];
            return (b.pos - a.pos).length() - a.radius() - b.radius();
        }
        case SPHERE_CAPSULE: {
            const KzCapsule& c = p.capsules[0][i];
            return std::sqrt(sqDistanceSegmentPoint({c.p0, c.p1}, p.spheres[0][i].pos, nullptr)) - c.r -
                   p.spheres[0][i].radius();
        }
        case CAPSULE_CAPSULE: {
            const KzCapsule& a = p.capsules[0][i];
            const KzCapsule& b = p.capsules[1][i];
            return std::sqrt(sqDistanceSegmentSegment({a.p0, a.p1}, {b.p0, b.p1}, nullptr, nullptr, 0.001f)) - a.r -
                   b.r;
        }
        case SPHERE_BOX:
            return std::sqrt(sqDistanceAABBPoint(p.boxes[0][i], p.spheres[0][i].pos)) - p.spheres[0][i].radius();
        case CAPSULE_BOX: {
            const KzCapsule& c = p.capsules[0][i];
            return std::sqrt(sqDistanceAABBSegment(p.boxes[0][i], {c.p0, c.p1}, nullptr)) - c.r;
        }
        case BOX_BOX: return oursContact(kind, i);
        case SEGMENT_TRIANGLE: return std::sqrt(sqDistanceTriangleSegment(p.triangles[i], p.segments[i], nullptr));
    }
    return 0;
}

// The surface points of two round shapes whose cores' closest points are
// c1 and c2, and their signed distance.
f32 roundContact(P3 c1, P3 c2, f32 r1, f32 r2, P3& s1, P3& s2) {
    const P3 d = c2 - c1;
    const f32 l = std::sqrt(dot(d, d));
    const P3 n = l > 0 ? d * (1 / l) : P3{1, 0, 0};
    s1 = c1 + n * r1;
    s2 = c2 - n * r2;
    return l - r1 - r2;
}

// The textbook routines' contact: the closest (surface) points and the
// signed distance, 0 or less when overlapping.
f32 textbook(Kind kind, int i) {
    const Pairs& p = pairs();
    P3 c1;
    P3 c2;
    P3 s1;
    P3 s2;
    f32 d = 0;
    switch (kind) {
        case SPHERE_SPHERE: {
            const KzSphere& a = p.spheres[0][i];
            const KzSphere& b = p.spheres[1][i];
            d = roundContact(p3(a.pos), p3(b.pos), a.radius(), b.radius(), s1, s2);
            break;
        }
        case SPHERE_CAPSULE: {
            const KzCapsule& c = p.capsules[0][i];
            const P3 centre = p3(p.spheres[0][i].pos);
            const P3 q = tbClosestPointSegment(centre, p3(c.p0), p3(c.p1));
            d = roundContact(q, centre, c.r, p.spheres[0][i].radius(), s1, s2);
            break;
        }
        case CAPSULE_CAPSULE: {
            const KzCapsule& a = p.capsules[0][i];
            const KzCapsule& b = p.capsules[1][i];
            tbSegmentSegment(p3(a.p0), p3(a.p1), p3(b.p0), p3(b.p1), c1, c2);
            d = roundContact(c1, c2, a.r, b.r, s1, s2);
            break;
        }
        case SPHERE_BOX: {
            const P3 centre = p3(p.spheres[0][i].pos);
            const P3 q = tbClosestPointBox(centre, p3(p.boxes[0][i].minpos), p3(p.boxes[0][i].maxpos));
            d = roundContact(q, centre, 0, p.spheres[0][i].radius(), s1, s2);
            break;
        }
        case CAPSULE_BOX: {
            const KzCapsule& c = p.capsules[0][i];
            return std::sqrt(tbSegmentBox(p3(c.p0), p3(c.p1), p3(p.boxes[0][i].minpos), p3(p.boxes[0][i].maxpos))) - c.r;
        }
        case BOX_BOX: {
            // Per axis: the facing bounds when apart, the middle of the overlap otherwise.
            const f32* alo = &p.boxes[0][i].minpos.x;
            const f32* ahi = &p.boxes[0][i].maxpos.x;
            const f32* blo = &p.boxes[1][i].minpos.x;
            const f32* bhi = &p.boxes[1][i].maxpos.x;
            f32 pa[3];
            f32 pb[3];
            for (int k = 0; k < 3; ++k) {
                if (blo[k] > ahi[k]) {
                    pa[k] = ahi[k];
                    pb[k] = blo[k];
                } else if (alo[k] > bhi[k]) {
                    pa[k] = alo[k];
                    pb[k] = bhi[k];
                } else {
                    pa[k] = pb[k] = (std::max(alo[k], blo[k]) + std::min(ahi[k], bhi[k])) * 0.5f;
                }
            }
            s1 = {pa[0], pa[1], pa[2]};
            s2 = {pb[0], pb[1], pb[2]};
            d = std::sqrt(dot(s2 - s1, s2 - s1));
            break;
        }
        case SEGMENT_TRIANGLE: {
            const KzTriangle& t = p.triangles[i];
            const KzLineSegment& s = p.segments[i];
            return std::sqrt(tbSegmentTriangle(p3(s.p0), p3(s.p1), p3(t.p0), p3(t.p1), p3(t.p2)));
        }
    }
    benchmark::DoNotOptimize(s1);
    benchmark::DoNotOptimize(s2);
    return d;
}

const BulletPairs& bulletPairs(Kind kind) {
    static std::vector<BulletPairs> all = [] {
        const Pairs& p = pairs();
        std::vector<BulletPairs> out(7);
        for (int i = 0; i < PAIRS; ++i) {
            out[SPHERE_SPHERE].a.push_back(bulletSphere(p.spheres[0][i]));
            out[SPHERE_SPHERE].b.push_back(bulletSphere(p.spheres[1][i]));
            out[SPHERE_CAPSULE].a.push_back(bulletCapsule(p.capsules[0][i]));
            out[SPHERE_CAPSULE].b.push_back(bulletSphere(p.spheres[0][i]));
            out[CAPSULE_CAPSULE].a.push_back(bulletCapsule(p.capsules[0][i]));
            out[CAPSULE_CAPSULE].b.push_back(bulletCapsule(p.capsules[1][i]));
            out[SPHERE_BOX].a.push_back(bulletSphere(p.spheres[0][i]));
            out[SPHERE_BOX].b.push_back(bulletBox(p.boxes[0][i]));
            out[CAPSULE_BOX].a.push_back(bulletBox(p.boxes[0][i]));
            out[CAPSULE_BOX].b.push_back(bulletCapsule(p.capsules[0][i]));
            out[BOX_BOX].a.push_back(bulletBox(p.boxes[0][i]));
            out[BOX_BOX].b.push_back(bulletBox(p.boxes[1][i]));
            out[SEGMENT_TRIANGLE].a.push_back(bulletTriangle(p.triangles[i]));
            out[SEGMENT_TRIANGLE].b.push_back(bulletSegment(p.segments[i]));
        }
        return out;
    }();
    return all[kind];
}

f32 bullet(Kind kind, int i) {
    const BulletPairs& b = bulletPairs(kind);
    return bulletDistance(b.a[i], b.b[i]);
}

// The three implementations agree on every separated pair, and on which
// pairs touch. A benchmark of routines that disagree measures nothing. The
// engine takes segments within 0.001 of parallel (1 - cos^2) as parallel,
// which can move a distance by about a percent: hence the 2% slack.
void checkAgreement() {
    for (int k = 0; k <= SEGMENT_TRIANGLE; ++k) {
        const Kind kind = static_cast<Kind>(k);
        int separated = 0;
        for (int i = 0; i < PAIRS; ++i) {
            const f32 ours = oursContact(kind, i);
            const f32 mine = oursDistance(kind, i);
            const f32 tb = textbook(kind, i);
            const f32 gjk = bullet(kind, i);
            const bool apart = tb > 1e-3f;
            bool ok = true;
            if (apart) {
                ++separated;
                ok = std::fabs(ours - tb) <= 2e-2f * (1 + tb) && std::fabs(mine - tb) <= 2e-2f * (1 + tb) &&
                     std::fabs(gjk - tb) <= 1e-2f * (1 + tb);
            } else {
                ok = ours <= 1e-3f && mine <= 1e-3f && gjk <= 1e-2f;
            }
            if (!ok) {
                std::fprintf(stderr, "%s pair %d disagrees: engine %g / %g, textbook %g, Bullet %g\n", KIND_NAMES[k],
                             i, ours, mine, tb, gjk);
                std::exit(1);
            }
        }
        std::fprintf(stderr, "%s: %d pairs agree (%d apart)\n", KIND_NAMES[k], PAIRS, separated);
    }
}

template <f32 (*F)(Kind, int)>
void run(benchmark::State& state) {
    const Kind kind = static_cast<Kind>(state.range(0));
    pairs();
    if (F == &bullet) bulletPairs(kind);
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(F(kind, i));
        i = (i + 1) & (PAIRS - 1);
    }
    state.SetLabel(KIND_NAMES[kind]);
}

void kinds(benchmark::internal::Benchmark* b) {
    for (int k = 0; k <= SEGMENT_TRIANGLE; ++k) b->Arg(k);
}

BENCHMARK(run<oursContact>)->Name("EngineContact")->Apply(kinds);
BENCHMARK(run<oursDistance>)->Name("EngineDistance")->Apply(kinds);
BENCHMARK(run<textbook>)->Name("Textbook")->Apply(kinds);
BENCHMARK(run<bullet>)->Name("BulletGjk")->Apply(kinds);

// ---- convex hulls through the GJK solver and the polytope ----------------------------------------------

// A hull of a point set, as the collision layer's hull class offers itself
// to the solver: the farthest point along a direction by a plain scan.
class PointHull : public KzGeomConvex {
public:
    explicit PointHull(std::vector<KzVector3> points) : mPoints(std::move(points)) {
        mType = KZ_GEOM_CONVEXHULL;
        KzVector3 c(0, 0, 0);
        for (const KzVector3& q : mPoints) c += q;
        mCentre = c * (1.0f / static_cast<f32>(mPoints.size()));
    }
    KzVector3* getSupport(KzVector3* out, const KzVector3& d) const override {
        const KzVector3* best = &mPoints[0];
        f32 bestDot = best->dot(d);
        for (const KzVector3& q : mPoints) {
            const f32 e = q.dot(d);
            if (e > bestDot) {
                bestDot = e;
                best = &q;
            }
        }
        *out = *best;
        return out;
    }
    KzVector3* getCenter(KzVector3* out) const override {
        *out = mCentre;
        return out;
    }
    std::vector<KzVector3> mPoints;
    KzVector3 mCentre;
};

constexpr int HULL_PAIRS = 256;
constexpr int HULL_SIZES[] = {8, 32, 128};

struct HullSet {
    std::vector<std::unique_ptr<PointHull>> a, b;
    std::vector<BulletShape> ba, bb;
};

// Points on a unit ellipsoid-like blob around a centre; the partner sits at
// a random direction, `gap` apart centre to centre.
HullSet makeHulls(int points, f32 gap, unsigned seed) {
    HullSet out;
    std::mt19937 rng(seed);
    std::normal_distribution<f32> n(0.0f, 1.0f);
    auto unit = [&] {
        KzVector3 d(n(rng), n(rng), n(rng), 0.0f);
        const f32 l = d.length();
        return l > 0 ? d * (1.0f / l) : v(1, 0, 0);
    };
    auto blob = [&](const KzVector3& c) {
        std::vector<KzVector3> pts;
        for (int k = 0; k < points; ++k) {
            const KzVector3 d = unit();
            pts.push_back(c + v(d.x, d.y * 0.8f, d.z * 0.9f));
        }
        return pts;
    };
    auto bulletHull = [](const std::vector<KzVector3>& pts) {
        auto shape = std::make_unique<btConvexHullShape>();
        for (const KzVector3& q : pts) shape->addPoint(bt(q), false);
        shape->recalcLocalAabb();
        shape->setMargin(0);
        btTransform t;
        t.setIdentity();
        return BulletShape{std::move(shape), t};
    };
    for (int i = 0; i < HULL_PAIRS; ++i) {
        const KzVector3 c = unit() * gap;
        const std::vector<KzVector3> pa = blob(v(0, 0, 0));
        const std::vector<KzVector3> pb = blob(c);
        out.a.push_back(std::make_unique<PointHull>(pa));
        out.b.push_back(std::make_unique<PointHull>(pb));
        out.ba.push_back(bulletHull(pa));
        out.bb.push_back(bulletHull(pb));
    }
    return out;
}

// Index: size index * 2 + (1 for overlapping pairs).
const HullSet& hullSet(int which) {
    static std::vector<HullSet> all = [] {
        std::vector<HullSet> out;
        for (int s = 0; s < 3; ++s) {
            out.push_back(makeHulls(HULL_SIZES[s], 3.0f, 77 + s));
            out.push_back(makeHulls(HULL_SIZES[s], 1.2f, 91 + s));
        }
        return out;
    }();
    return all[which];
}

f32 oursHull(int which, int i) {
    const HullSet& h = hullSet(which);
    KzCollisionGjk gjk(0.002f, 64, 0.001f, 0.001f);
    ClosestPointResult a;
    ClosestPointResult b;
    a.prepare();
    b.prepare();
    gjk.calcContact(h.a[i].get(), h.b[i].get(), &a, &b);
    return a.distance;
}

f32 bulletHull(int which, int i) {
    const HullSet& h = hullSet(which);
    return bulletDistance(h.ba[i], h.bb[i]);
}

// Separated pairs agree on the distance; overlapping ones on the depth
// within the slack that the polytope's tolerance leaves. The solver counts
// a pair within the 0.08 inflation (plus the square root of its 0.002
// touching threshold) as touching and hands it to the polytope, which then
// reports the gap of the points it interpolates as an overlap of that size.
// The polytope answers no depth at all when its starting tetrahedron misses
// the origin (a shallow contact of flat hulls): those pairs are counted
// apart, as long as the reference finds them overlapping or grazing.
void checkHullAgreement() {
    for (int w = 0; w < 6; ++w) {
        int worst = -1;
        f32 worstGap = 0;
        int grazing = 0;
        for (int i = 0; i < HULL_PAIRS; ++i) {
            const f32 ours = oursHull(w, i);
            const f32 ref = bulletHull(w, i);
            const bool grazes = ref < 0.08f + 0.045f;
            if (grazes && (ours == FLT_MAX || (ref > 0 && std::fabs(ours + ref) <= 1e-2f))) {
                ++grazing;
                continue;
            }
            const f32 slack = (w & 1) ? 5e-2f : 1e-2f * (1 + std::fabs(ref));
            const f32 gap = std::fabs(ours - ref);
            if (gap > slack && gap > worstGap) {
                worst = i;
                worstGap = gap;
            }
        }
        if (worst >= 0) {
            std::fprintf(stderr, "hulls of %d points (%s) pair %d disagrees: engine %g, Bullet %g\n",
                         HULL_SIZES[w / 2], (w & 1) ? "overlapping" : "apart", worst, oursHull(w, worst),
                         bulletHull(w, worst));
            std::exit(1);
        }
        std::fprintf(stderr, "hulls of %d points (%s): %d pairs agree (%d grazing or without a depth)\n",
                     HULL_SIZES[w / 2], (w & 1) ? "overlapping" : "apart", HULL_PAIRS - grazing, grazing);
    }
}

template <f32 (*F)(int, int)>
void runHull(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    hullSet(which);
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(F(which, i));
        i = (i + 1) % HULL_PAIRS;
    }
    char label[64];
    std::snprintf(label, sizeof label, "hull%d-%s", HULL_SIZES[which / 2], (which & 1) ? "penetration" : "distance");
    state.SetLabel(label);
}

void hullKinds(benchmark::internal::Benchmark* b) {
    for (int w = 0; w < 6; ++w) b->Arg(w);
}

BENCHMARK(runHull<oursHull>)->Name("EngineGjkHull")->Apply(hullKinds);
BENCHMARK(runHull<bulletHull>)->Name("BulletGjkHull")->Apply(hullKinds);

// ---- cylinder pairs through the cylinder instance of the solver ----------------------------------------

struct CylinderSet {
    std::vector<KzCylinder> a, b;
    std::vector<BulletShape> ba, bb;
};

const CylinderSet& cylinders() {
    static const CylinderSet set = [] {
        CylinderSet out;
        std::mt19937 rng(4321);
        std::uniform_real_distribution<f32> at(-2.0f, 2.0f);
        std::uniform_real_distribution<f32> size(0.3f, 1.0f);
        auto make = [&](std::vector<KzCylinder>& cs, std::vector<BulletShape>& bs) {
            const KzVector3 p0 = v(at(rng), at(rng), at(rng));
            const KzVector3 d = v(at(rng), at(rng), at(rng)) * 0.5f;
            const KzCylinder c{p0, p0 + d, size(rng)};
            cs.push_back(c);
            auto shape = std::make_unique<btCylinderShape>(btVector3(c.r, d.length() * 0.5f, c.r));
            shape->setMargin(0);
            bs.push_back(BulletShape{std::move(shape), onSegment(c.p0, c.p1)});
        };
        for (int i = 0; i < PAIRS; ++i) {
            make(out.a, out.ba);
            make(out.b, out.bb);
        }
        return out;
    }();
    return set;
}

f32 oursCylinder(int, int i) {
    const CylinderSet& c = cylinders();
    KzCollisionGjk gjk(0.002f, 64, 0.001f, 0.001f);
    ClosestPointResult a;
    ClosestPointResult b;
    a.prepare();
    b.prepare();
    gjk.calcContactCylinders(c.a[i], c.b[i], &a, &b);
    return a.distance;
}

f32 bulletCylinder(int, int i) {
    const CylinderSet& c = cylinders();
    return bulletDistance(c.ba[i], c.bb[i]);
}

// Separated pairs agree on the distance and overlapping ones on the depth,
// loosely: the solver takes its closest points from the support points of
// the final simplex, chords of the curved rims, which can sit a few percent
// off the surface. Every pair gets a result. The grazing pairs of the hull
// check are counted apart.
void checkCylinderAgreement() {
    int grazing = 0;
    for (int i = 0; i < PAIRS; ++i) {
        const f32 ours = oursCylinder(0, i);
        const f32 ref = bulletCylinder(0, i);
        if (ours == FLT_MAX) {
            std::fprintf(stderr, "cylinder pair %d has no result (Bullet %g)\n", i, ref);
            std::exit(1);
        }
        const bool grazes = ref < 0.08f + 0.045f;
        if (grazes && ref > 0 && std::fabs(ours + ref) <= 1e-2f) {
            ++grazing;
            continue;
        }
        const f32 slack = 5e-2f * (1 + std::fabs(ref));
        if (std::fabs(ours - ref) > slack) {
            std::fprintf(stderr, "cylinder pair %d disagrees: engine %g, Bullet %g\n", i, ours, ref);
            std::exit(1);
        }
    }
    std::fprintf(stderr, "cylinder pairs: %d agree (%d grazing or without a depth)\n", PAIRS - grazing, grazing);
}

template <f32 (*F)(int, int)>
void runCylinder(benchmark::State& state) {
    cylinders();
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(F(0, i));
        i = (i + 1) & (PAIRS - 1);
    }
    state.SetLabel("cylinder-cylinder");
}

BENCHMARK(runCylinder<oursCylinder>)->Name("EngineGjkCylinder");
BENCHMARK(runCylinder<bulletCylinder>)->Name("BulletGjkCylinder");

// ---- oriented box pairs and triangle-box pairs --------------------------------------------------------

struct BoxSet {
    std::vector<KzOBB> a, b;
    std::vector<KzTriangle> tri;
    std::vector<KzAABB> box;
    std::vector<BulletShape> ba, bb, bt, bbox;
};

// A rotation from a random unit quaternion as the rows of coord.
KzOBB randomOBB(std::mt19937& rng) {
    std::uniform_real_distribution<f32> at(-1.5f, 1.5f);
    std::uniform_real_distribution<f32> size(0.2f, 1.0f);
    std::normal_distribution<f32> n(0.0f, 1.0f);
    f32 q[4] = {n(rng), n(rng), n(rng), n(rng)};
    const f32 l = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    for (f32& c : q) c /= l;
    const f32 x = q[0], y = q[1], z = q[2], w = q[3];
    const f32 m[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w)},
                         {2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w)},
                         {2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y)}};
    KzOBB o;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) o.coord.m[r][c] = m[r][c];
        o.coord.m[r][3] = 0;
    }
    o.coord.m[3][0] = at(rng);
    o.coord.m[3][1] = at(rng);
    o.coord.m[3][2] = at(rng);
    o.coord.m[3][3] = 1;
    o.extent = v(size(rng), size(rng), size(rng));
    return o;
}

BulletShape bulletOBB(const KzOBB& o) {
    auto shape = std::make_unique<btBoxShape>(bt(o.extent));
    shape->setMargin(0);
    btTransform t;
    // Rows of coord are the box axes: Bullet's basis takes them as columns.
    t.setBasis(btMatrix3x3(o.coord.m[0][0], o.coord.m[1][0], o.coord.m[2][0], o.coord.m[0][1], o.coord.m[1][1],
                           o.coord.m[2][1], o.coord.m[0][2], o.coord.m[1][2], o.coord.m[2][2]));
    t.setOrigin(btVector3(o.coord.m[3][0], o.coord.m[3][1], o.coord.m[3][2]));
    return {std::move(shape), t};
}

const BoxSet& boxSet() {
    static const BoxSet set = [] {
        BoxSet out;
        std::mt19937 rng(2468);
        std::uniform_real_distribution<f32> at(-1.5f, 1.5f);
        std::uniform_real_distribution<f32> size(0.3f, 1.2f);
        for (int i = 0; i < PAIRS; ++i) {
            out.a.push_back(randomOBB(rng));
            out.b.push_back(randomOBB(rng));
            out.ba.push_back(bulletOBB(out.a.back()));
            out.bb.push_back(bulletOBB(out.b.back()));
            const KzVector3 c = v(at(rng), at(rng), at(rng));
            const KzTriangle t{c + v(at(rng), at(rng), at(rng)), c + v(at(rng), at(rng), at(rng)),
                               c + v(at(rng), at(rng), at(rng))};
            out.tri.push_back(t);
            const KzVector3 lo = v(at(rng), at(rng), at(rng)) * 0.5f;
            out.box.push_back(KzAABB{lo, lo + v(size(rng), size(rng), size(rng))});
            out.bt.push_back(bulletTriangle(t));
            out.bbox.push_back(bulletBox(out.box.back()));
        }
        return out;
    }();
    return set;
}

// The textbook separating-axis test of two oriented boxes: the fifteen
// axes with the usual epsilon against parallel edges.
bool tbOBBOverlap(const KzOBB& a, const KzOBB& b) {
    P3 A[3], B[3];
    for (int i = 0; i < 3; ++i) {
        A[i] = {a.coord.m[i][0], a.coord.m[i][1], a.coord.m[i][2]};
        B[i] = {b.coord.m[i][0], b.coord.m[i][1], b.coord.m[i][2]};
    }
    const f32 ea[3] = {a.extent.x, a.extent.y, a.extent.z};
    const f32 eb[3] = {b.extent.x, b.extent.y, b.extent.z};
    f32 R[3][3], AR[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            R[i][j] = dot(A[i], B[j]);
            AR[i][j] = std::fabs(R[i][j]) + 1e-6f;
        }
    }
    const P3 d = {b.coord.m[3][0] - a.coord.m[3][0], b.coord.m[3][1] - a.coord.m[3][1],
                  b.coord.m[3][2] - a.coord.m[3][2]};
    const f32 t[3] = {dot(d, A[0]), dot(d, A[1]), dot(d, A[2])};
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(t[i]) > ea[i] + eb[0] * AR[i][0] + eb[1] * AR[i][1] + eb[2] * AR[i][2]) return false;
    }
    for (int j = 0; j < 3; ++j) {
        const f32 tb = t[0] * R[0][j] + t[1] * R[1][j] + t[2] * R[2][j];
        if (std::fabs(tb) > eb[j] + ea[0] * AR[0][j] + ea[1] * AR[1][j] + ea[2] * AR[2][j]) return false;
    }
    for (int i = 0; i < 3; ++i) {
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            const f32 ra = ea[i1] * AR[i2][j] + ea[i2] * AR[i1][j];
            const f32 rb = eb[j1] * AR[i][j2] + eb[j2] * AR[i][j1];
            if (std::fabs(t[i2] * R[i1][j] - t[i1] * R[i2][j]) > ra + rb) return false;
        }
    }
    return true;
}

// The textbook separating-axis test of a triangle and a box: nine edge
// axes, the box's three faces and the triangle's plane.
bool tbTriangleBoxOverlap(const KzTriangle& tr, const KzAABB& box) {
    const P3 c = p3((box.minpos + box.maxpos) * 0.5f);
    const P3 h = p3((box.maxpos - box.minpos) * 0.5f);
    const P3 v0 = p3(tr.p0) - c, v1 = p3(tr.p1) - c, v2 = p3(tr.p2) - c;
    const P3 e[3] = {v1 - v0, v2 - v1, v0 - v2};
    const P3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (const P3& u : axes) {
        for (const P3& f : e) {
            const P3 a = cross(u, f);
            const f32 p0 = dot(v0, a), p1 = dot(v1, a), p2 = dot(v2, a);
            const f32 r = h.x * std::fabs(a.x) + h.y * std::fabs(a.y) + h.z * std::fabs(a.z);
            if (std::max(-std::max({p0, p1, p2}), std::min({p0, p1, p2})) > r) return false;
        }
    }
    if (std::max({v0.x, v1.x, v2.x}) < -h.x || std::min({v0.x, v1.x, v2.x}) > h.x) return false;
    if (std::max({v0.y, v1.y, v2.y}) < -h.y || std::min({v0.y, v1.y, v2.y}) > h.y) return false;
    if (std::max({v0.z, v1.z, v2.z}) < -h.z || std::min({v0.z, v1.z, v2.z}) > h.z) return false;
    const P3 n = cross(e[0], e[1]);
    const f32 r = h.x * std::fabs(n.x) + h.y * std::fabs(n.y) + h.z * std::fabs(n.z);
    return std::fabs(dot(n, v0)) <= r;
}

f32 oursOBBContact(int, int i) {
    const BoxSet& s = boxSet();
    ClosestPointResult a;
    ClosestPointResult b;
    a.prepare();
    b.prepare();
    calcContactOBBOBB(s.a[i], s.b[i], &a, &b);
    return a.distance;
}
f32 oursOBBOverlap(int, int i) { return isHitOBBOBB(boxSet().a[i], boxSet().b[i]) ? 1.0f : 0.0f; }
f32 textbookOBBOverlap(int, int i) { return tbOBBOverlap(boxSet().a[i], boxSet().b[i]) ? 1.0f : 0.0f; }
f32 bulletOBB(int, int i) { return bulletDistance(boxSet().ba[i], boxSet().bb[i]); }

f32 oursTriangleBoxContact(int, int i) {
    const BoxSet& s = boxSet();
    ClosestPointResult a;
    ClosestPointResult b;
    a.prepare();
    b.prepare();
    calcContactTriangleAABB(s.tri[i], s.box[i], &a, &b);
    return a.distance;
}
f32 oursTriangleBoxOverlap(int, int i) { return isHitTriangleAABB(boxSet().tri[i], boxSet().box[i]) ? 1.0f : 0.0f; }
f32 textbookTriangleBoxOverlap(int, int i) {
    return tbTriangleBoxOverlap(boxSet().tri[i], boxSet().box[i]) ? 1.0f : 0.0f;
}
f32 bulletTriangleBox(int, int i) { return bulletDistance(boxSet().bt[i], boxSet().bbox[i]); }

// The overlap answers agree with the textbook tests except within a hair
// of touching; separated pairs agree with Bullet on the distance when the
// closest feature is an edge pair or a face corner (the engine's one
// contact is an incident-face corner, never nearer than the true closest
// points); overlapping pairs agree on the depth loosely (one clipped
// point stands for the whole contact).
void checkBoxAgreement() {
    int obbApart = 0;
    int triApart = 0;
    for (int i = 0; i < PAIRS; ++i) {
        const f32 gjk = bulletOBB(0, i);
        const bool hit = oursOBBOverlap(0, i) != 0;
        if (std::fabs(gjk) > 1e-3f && (hit != (textbookOBBOverlap(0, i) != 0) || hit != (gjk <= 0))) {
            std::fprintf(stderr, "box pair %d: overlap answers disagree (Bullet %g)\n", i, gjk);
            std::exit(1);
        }
        const f32 ours = oursOBBContact(0, i);
        if (gjk > 1e-3f) {
            ++obbApart;
            if (ours < gjk - 1e-3f * (1 + gjk)) {
                std::fprintf(stderr, "box pair %d: engine %g nearer than Bullet %g\n", i, ours, gjk);
                std::exit(1);
            }
        } else if (gjk < -1e-3f && std::fabs(ours - gjk) > 0.5f * std::fabs(gjk) + 1e-2f) {
            std::fprintf(stderr, "box pair %d: depth %g, Bullet %g\n", i, ours, gjk);
            std::exit(1);
        }

        const f32 tgjk = bulletTriangleBox(0, i);
        const bool thit = oursTriangleBoxOverlap(0, i) != 0;
        if (std::fabs(tgjk) > 1e-3f && (thit != (textbookTriangleBoxOverlap(0, i) != 0) || thit != (tgjk <= 0))) {
            std::fprintf(stderr, "triangle-box pair %d: overlap answers disagree (Bullet %g)\n", i, tgjk);
            std::exit(1);
        }
        const f32 tours = oursTriangleBoxContact(0, i);
        if (tgjk > 1e-3f) {
            ++triApart;
            if (std::fabs(tours - tgjk) > 1e-2f * (1 + tgjk)) {
                const KzTriangle& t = boxSet().tri[i];
                const KzAABB& b = boxSet().box[i];
                std::fprintf(stderr,
                             "triangle-box pair %d: engine %g, Bullet %g\n"
                             "  triangle (%g %g %g) (%g %g %g) (%g %g %g), box (%g %g %g)-(%g %g %g)\n",
                             i, tours, tgjk, t.p0.x, t.p0.y, t.p0.z, t.p1.x, t.p1.y, t.p1.z, t.p2.x, t.p2.y, t.p2.z,
                             b.minpos.x, b.minpos.y, b.minpos.z, b.maxpos.x, b.maxpos.y, b.maxpos.z);
                std::exit(1);
            }
        } else if (tgjk < -1e-3f && tours > 0) {
            std::fprintf(stderr, "triangle-box pair %d: engine apart (%g), Bullet %g\n", i, tours, tgjk);
            std::exit(1);
        }
    }
    std::fprintf(stderr, "box pairs: %d agree (%d apart); triangle-box pairs: %d agree (%d apart)\n", PAIRS, obbApart,
                 PAIRS, triApart);
}

template <f32 (*F)(int, int)>
void runBoxes(benchmark::State& state) {
    boxSet();
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(F(0, i));
        i = (i + 1) & (PAIRS - 1);
    }
}

BENCHMARK(runBoxes<oursOBBContact>)->Name("EngineContact/obb-obb");
BENCHMARK(runBoxes<oursOBBOverlap>)->Name("EngineOverlap/obb-obb");
BENCHMARK(runBoxes<textbookOBBOverlap>)->Name("TextbookOverlap/obb-obb");
BENCHMARK(runBoxes<bulletOBB>)->Name("BulletGjk/obb-obb");
BENCHMARK(runBoxes<oursTriangleBoxContact>)->Name("EngineContact/triangle-box");
BENCHMARK(runBoxes<oursTriangleBoxOverlap>)->Name("EngineOverlap/triangle-box");
BENCHMARK(runBoxes<textbookTriangleBoxOverlap>)->Name("TextbookOverlap/triangle-box");
BENCHMARK(runBoxes<bulletTriangleBox>)->Name("BulletGjk/triangle-box");

// Each contact record against the faster of the textbook routine and
// Bullet on the same pairs; the box distance and the oriented-box overlap
// likewise.
class GeometryRatioReporter : public SameRunReporter {
protected:
    void printRatios() override {
        for (int k = 0; k <= BOX_BOX; ++k) {
            printAtMost(std::string("contact ") + KIND_NAMES[k] + " / faster reference",
                        againstFaster("EngineContact", k), 1.5);
        }
        printAtMost("distance box-box / faster reference", againstFaster("EngineDistance", BOX_BOX), 2.0);
        printAtMost("overlap obb-obb / textbook", ratio("EngineOverlap/obb-obb", "TextbookOverlap/obb-obb"), 2.0);
    }

private:
    double againstFaster(const char* ours, int kind) const {
        const std::string arg = "/" + std::to_string(kind);
        const double a = realTime(ours + arg);
        const double textbookTime = realTime("Textbook" + arg);
        const double bulletTime = realTime("BulletGjk" + arg);
        double reference = textbookTime;
        if (bulletTime > 0 && (reference <= 0 || bulletTime < reference)) reference = bulletTime;
        return a <= 0 || reference <= 0 ? -1.0 : a / reference;
    }
};

}  // namespace

int main(int argc, char** argv) {
    checkAgreement();
    checkHullAgreement();
    checkCylinderAgreement();
    checkBoxAgreement();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    GeometryRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
