#include "engine/geometry/KzPenetration.h"

#include <cmath>

#include "engine/geometry/KzConvexCast.h"
#include "engine/geometry/KzGeomMath.h"
#include "engine/geometry/KzGeomPrimitives.h"
#include "engine/geometry/KzPairSupport.h"
#include "engine/geometry/KzSphereSweep.h"

using namespace kzgeom;

namespace {

KzSphere penetrationSphereAt(const KzVector3& centre, f32 r) { return KzSphere{KzVector3(centre.x, centre.y, centre.z, r)}; }

bool penetrationIsPointCapsule(const KzCapsule& c) { return (point3(c.p1) - point3(c.p0)).lengthSq() < EPSILON; }

// The horizontal part of v made unit; the x axis when it has (almost) none.
KzVector3 horizontalUnit(const KzVector3& v) {
    const f32 lengthSq = v.x * v.x + v.z * v.z;
    if (lengthSq < EPSILON) return KzVector3(1.0f, 0.0f, 0.0f);
    const f32 k = 1.0f / std::sqrt(lengthSq);
    return KzVector3(v.x * k, 0.0f, v.z * k);
}

// v / |v| (v itself when shorter than the epsilon).
KzVector3 unitOrSelf3(const KzVector3& v) { return unitOrSelf(point3(v)); }

// Where a pushed shape that was set at `start` and swept by `motion` came to
// touch, after travelling tau along the motion.
KzVector3 touchingPosition(const KzVector3& start, const KzVector3& motion, f32 tau) {
    return point3(start) + unitOrSelf3(motion) * tau;
}

struct Push {
    KzVector3 n;  // unit from the standing shape towards the pushed one (disp itself when tiny)
    f32 depth;
    KzVector3 disp;
};

Push pushFrom(const KzVector3& touching, const KzVector3& own) {
    Push p;
    p.disp = point3(touching) - point3(own);
    p.depth = p.disp.length();
    p.n = p.depth < EPSILON ? p.disp : p.disp * (1.0f / p.depth);
    return p;
}

// Both records of a push: the standing shape's point and n, the pushed
// shape's point and -n.
void writePush(ClosestPointResult* standing, const KzVector3& standingPoint, ClosestPointResult* pushed,
               const KzVector3& pushedPoint, const Push& p, bool hit) {
    setRecord(standing, standingPoint, p.n, -p.depth, 0.0f, hit);
    setRecord(pushed, pushedPoint, -p.n, -p.depth, 0.0f, hit);
}

void copyRecord(ClosestPointResult* to, const ClosestPointResult& from) {
    if (to) to->copyFrom(from);
}

// The horizontal unit along which a capsule's push goes: the horizontal part
// of the contact normal, or the sideways direction across the capsule's
// axis when the normal has none.
KzVector3 capsulePushDirection(const KzVector3& normal, const KzCapsule& across, const KzVector3& q) {
    KzVector3 u(normal.x, 0.0f, normal.z);
    if (u.x * u.x + u.z * u.z < EPSILON) u = horizontalPushDirection(across, point3(across.p1) - point3(across.p0), q);
    return unitOrSelf(u);
}

// The pushed capsule set `reach` out along u and swept back by twice that
// against the standing shape: the push from where it stands to where it
// first touches, and the moving record (its point where they touch).
template <class Sweep>
Push reverseCapsuleSweep(const KzCapsule& pushed, const KzVector3& u, f32 reach, Sweep sweep,
                         ClosestPointResult& moving) {
    KzCapsule start = pushed;
    start.p0 = point3(pushed.p0) + u * reach;
    start.p1 = point3(pushed.p1) + u * reach;
    const KzVector3 motion = u * (-2.0f * reach);
    ClosestPointResult still = scratchRecord();
    sweep(start, motion, &moving, &still);
    return pushFrom(touchingPosition(start.p0, motion, moving.param), pushed.p0);
}

}  // namespace

KzVector3 horizontalPushDirection(const KzCapsule& capsule, const KzVector3& axis, const KzVector3& q) {
    const KzVector3 p0 = point3(capsule.p0);
    const KzVector3 a = point3(axis);
    const f32 aa = a.lengthSq();
    const f32 t = aa > 0.0f ? a.dot(point3(q) - p0) / aa : 0.0f;
    const KzVector3 o = p0 + a * t - point3(q);
    KzVector3 r;
    if (o.lengthSq() < EPSILON) {
        const KzVector3 h = std::fabs(a.x) > 0.999f ? KzVector3(0.0f, 1.0f, 0.0f) : KzVector3(1.0f, 0.0f, 0.0f);
        r = a.cross(h).cross(a);
    } else {
        r = a.cross(o);
    }
    r = KzVector3(r.x, 0.0f, r.z);
    const f32 length = r.length();
    if (length >= EPSILON) return r * (1.0f / length);
    // No horizontal part: a horizontal axis lying in the plane of the
    // offset, or a point on the line of a lying capsule. Any horizontal
    // direction across the axis keeps the push sideways; a vertical (or
    // zero) axis takes x.
    const f32 lying = a.x * a.x + a.z * a.z;
    if (lying < EPSILON) return KzVector3(1.0f, 0.0f, 0.0f);
    const f32 k = 1.0f / std::sqrt(lying);
    return KzVector3(-a.z * k, 0.0f, a.x * k);
}

void nearestSideFaceAABBPoint(const KzAABB& box, const KzVector3& point, ClosestPointResult* out) {
    const KzVector3 p = point3(point);
    if (!distanceAABBPoint(box, p, out)) return;
    const KzVector3 c = (point3(box.minpos) + point3(box.maxpos)) * 0.5f;
    const bool lowX = p.x - c.x < 0.0f;
    const f32 sx = lowX ? box.minpos.x - p.x : p.x - box.maxpos.x;
    const KzVector3 nx(lowX ? -1.0f : 1.0f, 0.0f, 0.0f);
    const bool lowZ = p.z - c.z < 0.0f;
    const f32 sz = lowZ ? box.minpos.z - p.z : p.z - box.maxpos.z;
    const KzVector3 nz(0.0f, 0.0f, lowZ ? -1.0f : 1.0f);
    const bool takeX = sz < sx;  // a tie leaves through z
    const KzVector3& n = takeX ? nx : nz;
    const f32 s = takeX ? sx : sz;
    setRecord(out, p - n * s, n, s, 0.0f, true);
}

bool calcPenetrationSphereSphere(const KzSphere& a, const KzSphere& b, ClosestPointResult* ra, ClosestPointResult* rb) {
    ClosestPointResult recA = scratchRecord();
    ClosestPointResult recB = scratchRecord();
    if (!calcContactSphereSphere(a, b, &recA, &recB)) {
        copyRecord(ra, recA);
        copyRecord(rb, recB);
        return false;
    }
    const KzVector3 u = horizontalUnit(recA.normal);
    const f32 reach = (a.radius() + b.radius()) * 2.0f + recA.distance;
    const KzSphere start = penetrationSphereAt(point3(b.pos) + u * reach, b.radius());
    const KzVector3 motion = u * (-2.0f * reach);
    ClosestPointResult moving = scratchRecord();
    ClosestPointResult still = scratchRecord();
    sweepSphereSphere(start, a, motion, nullptr, &moving, &still);
    const Push p = pushFrom(touchingPosition(start.pos, motion, moving.param), b.pos);
    writePush(ra, moving.point, rb, moving.point - p.n * p.depth, p, true);
    return true;
}

bool calcPenetrationCapsuleSphere(const KzCapsule& capsule, const KzSphere& sphere, ClosestPointResult* rc,
                                  ClosestPointResult* rs) {
    if (penetrationIsPointCapsule(capsule)) return calcPenetrationSphereSphere(penetrationSphereAt(capsule.p0, capsule.r), sphere, rc, rs);
    const KzVector3 axis = point3(capsule.p1) - point3(capsule.p0);
    const f32 length = axis.length();
    ClosestPointResult recC = scratchRecord();
    ClosestPointResult recS = scratchRecord();
    const bool hit = calcContactCapsuleSphere(capsule, sphere, &recC, &recS);
    if (!hit || recC.normal.y == 0.0f) {
        copyRecord(rc, recC);
        copyRecord(rs, recS);
        return hit;
    }
    KzVector3 u(recC.normal.x, 0.0f, recC.normal.z);
    if (u.x * u.x + u.z * u.z < EPSILON) u = horizontalPushDirection(capsule, axis, sphere.pos);
    u = unitOrSelf(u);
    const f32 reach = (capsule.r + sphere.radius()) * 2.0f + length + recC.distance;
    const KzSphere start = penetrationSphereAt(point3(sphere.pos) + u * reach, sphere.radius());
    const KzVector3 motion = u * (-2.0f * reach);
    ClosestPointResult moving = scratchRecord();
    ClosestPointResult still = scratchRecord();
    sweepSphereCapsule(start, capsule, motion, nullptr, &moving, &still);
    const Push p = pushFrom(touchingPosition(start.pos, motion, moving.param), sphere.pos);
    writePush(rc, moving.point, rs, moving.point - p.n * p.depth, p, true);
    return true;
}

bool calcPenetrationCapsuleCapsule(const KzCapsule& a, const KzCapsule& b, ClosestPointResult* ra,
                                   ClosestPointResult* rb) {
    const bool pointA = penetrationIsPointCapsule(a);
    const bool pointB = penetrationIsPointCapsule(b);
    if (pointA && pointB) return calcPenetrationSphereSphere(penetrationSphereAt(a.p0, a.r), penetrationSphereAt(b.p0, b.r), ra, rb);
    if (pointA) return calcPenetrationCapsuleSphere(b, penetrationSphereAt(a.p0, a.r), rb, ra);
    if (pointB) return calcPenetrationCapsuleSphere(a, penetrationSphereAt(b.p0, b.r), ra, rb);
    ClosestPointResult recA = scratchRecord();
    ClosestPointResult recB = scratchRecord();
    const bool hit = calcContactCapsuleCapsule(a, b, &recA, &recB);
    if (!hit || recA.normal.y == 0.0f) {
        copyRecord(ra, recA);
        copyRecord(rb, recB);
        return hit;
    }
    const KzVector3 u = capsulePushDirection(recA.normal, a, recB.point);
    const f32 reach = (a.r + b.r) * 2.0f + (point3(b.p1) - point3(b.p0)).length();
    ClosestPointResult moving = scratchRecord();
    const Push p = reverseCapsuleSweep(
        b, u, reach,
        [&a](const KzCapsule& start, const KzVector3& m, ClosestPointResult* rm, ClosestPointResult* ro) {
            return sweepCapsuleCapsule(start, a, m, nullptr, rm, ro);
        },
        moving);
    writePush(ra, moving.point, rb, moving.point - p.n * p.depth, p, hit);
    return hit;
}

bool calcPenetrationCapsuleOBB(const KzCapsule& capsule, const KzOBB& box, ClosestPointResult* rc,
                               ClosestPointResult* rb) {
    if (penetrationIsPointCapsule(capsule)) return calcPenetrationOBBSphere(box, penetrationSphereAt(capsule.p0, capsule.r), rb, rc);
    ClosestPointResult recB = scratchRecord();
    ClosestPointResult recC = scratchRecord();
    const bool hit = calcContactOBBCapsule(box, capsule, &recB, &recC);
    if (!hit || recC.normal.y == 0.0f) {
        copyRecord(rc, recC);
        copyRecord(rb, recB);
        return hit;
    }
    const KzVector3 u = capsulePushDirection(recB.normal, capsule, recB.point);
    const f32 reach =
        (point3(box.extent).length() + capsule.r) * 2.0f + (point3(capsule.p1) - point3(capsule.p0)).length();
    ClosestPointResult moving = scratchRecord();
    const Push p = reverseCapsuleSweep(
        capsule, u, reach,
        [&box](const KzCapsule& start, const KzVector3& m, ClosestPointResult* rm, ClosestPointResult* ro) {
            return sweepCapsuleOBB(start, box, m, nullptr, rm, ro);
        },
        moving);
    writePush(rb, moving.point, rc, moving.point - p.n * p.depth, p, hit);
    return hit;
}

bool calcPenetrationCapsuleAABB(const KzCapsule& capsule, const KzAABB& box, ClosestPointResult* rc,
                                ClosestPointResult* rb) {
    if (penetrationIsPointCapsule(capsule)) return calcPenetrationAABBSphere(box, penetrationSphereAt(capsule.p0, capsule.r), rb, rc);
    ClosestPointResult recB = scratchRecord();
    ClosestPointResult recC = scratchRecord();
    const bool hit = calcContactAABBCapsule(box, capsule, &recB, &recC);
    if (!hit || recC.normal.y == 0.0f) {
        copyRecord(rc, recC);
        copyRecord(rb, recB);
        return hit;
    }
    const KzVector3 u = capsulePushDirection(recB.normal, capsule, recB.point);
    const KzVector3 centre = (point3(box.minpos) + point3(box.maxpos)) * 0.5f;
    const f32 reach =
        ((point3(box.maxpos) - centre).length() + capsule.r) * 2.0f + (point3(capsule.p1) - point3(capsule.p0)).length();
    ClosestPointResult moving = scratchRecord();
    const Push p = reverseCapsuleSweep(
        capsule, u, reach,
        [&box](const KzCapsule& start, const KzVector3& m, ClosestPointResult* rm, ClosestPointResult* ro) {
            return sweepCapsuleAABB(start, box, m, nullptr, rm, ro);
        },
        moving);
    writePush(rb, moving.point, rc, moving.point - p.n * p.depth, p, hit);
    return hit;
}

bool calcPenetrationOBBSphere(const KzOBB& box, const KzSphere& sphere, ClosestPointResult* rb,
                              ClosestPointResult* rs) {
    if (!isHitOBBSphere(box, sphere)) return calcContactOBBSphere(box, sphere, rb, rs);
    const KzVector3 c = point3(sphere.pos);
    const f32 r = sphere.radius();
    // The box's outline at the centre's height.
    const KzPlane level{{0.0f, 1.0f, 0.0f}, -c.y};
    KzLineSegment outline[6];
    const u32 count = sliceOBBByPlane(box, level, outline);
    if (count == 0) return calcContactOBBSphere(box, sphere, rb, rs);
    u32 best = 0;
    f32 bestSq = FLT_MAX;
    f32 bestT = 0.0f;
    for (u32 i = 0; i < count; ++i) {
        f32 t = 0.0f;
        const f32 d2 = sqDistanceSegmentPoint(outline[i], c, &t);
        if (d2 < bestSq) {
            bestSq = d2;
            bestT = t;
            best = i;
        }
    }
    f32 unused = 0.0f;
    const KzVector3 along = segmentDirection(outline[best], &unused);
    const KzVector3 nearest = point3(outline[best].p0) + along * bestT;
    KzVector3 u = nearest - c;
    const f32 w = u.length();
    if (w >= EPSILON) u = u * (1.0f / w);
    // From inside the cross-section the nearest outline point lies ahead of
    // the way out. From outside it lies between the centre and the box:
    // going there would carry the sphere through to the far side, so it
    // leaves away from the outline, on its own side.
    if (!isHitOBBPoint(box, c)) u = -u;
    const f32 reach = point3(box.extent).length() + (2.0f * r + w);
    const KzSphere start = penetrationSphereAt(c + u * reach, r);
    f32 tau = 0.0f;
    sweepSphereOBB(start, box, u * -reach, &tau, nullptr, nullptr);
    const KzVector3 touching = point3(start.pos) - u * tau;
    const Push p = pushFrom(touching, c);
    writePush(rb, touching - p.n * r, rs, c - p.n * r, p, true);
    return true;
}

bool calcPenetrationAABBSphere(const KzAABB& box, const KzSphere& sphere, ClosestPointResult* rb,
                               ClosestPointResult* rs) {
    if (!isHitAABBSphere(box, sphere)) return calcContactSphereAABB(sphere, box, rs, rb);
    const KzVector3 c = point3(sphere.pos);
    const f32 r = sphere.radius();
    const KzVector3 grow(r, r, r);
    const KzAABB grown{point3(box.minpos) - grow, point3(box.maxpos) + grow};
    ClosestPointResult face = scratchRecord();
    nearestSideFaceAABBPoint(grown, c, &face);
    const KzVector3 s = c - face.normal * r;
    const KzVector3 centre = (point3(box.minpos) + point3(box.maxpos)) * 0.5f;
    const f32 reach = ((point3(box.maxpos) - centre).length() + r) * 2.0f;
    const KzVector3 out(face.normal.x * reach, 0.0f, face.normal.z * reach);
    const KzSphere start = penetrationSphereAt(c + out, r);
    const KzVector3 motion = out * -2.0f;
    f32 tau = 0.0f;
    sweepSphereAABB(start, box, motion, &tau, nullptr, nullptr);
    const Push p = pushFrom(touchingPosition(start.pos, motion, tau), c);
    const bool inside = box.minpos.x <= c.x && c.x <= box.maxpos.x && box.minpos.y <= c.y && c.y <= box.maxpos.y &&
                        box.minpos.z <= c.z && c.z <= box.maxpos.z;
    if (inside) {
        writePush(rb, s + p.disp, rs, s, p, true);
    } else {
        KzVector3 q;
        closestPointAABBPoint(box, c, &q);
        writePush(rb, q, rs, q - p.disp, p, true);
    }
    return true;
}
