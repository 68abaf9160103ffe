// Two-body sweeps of spheres and capsules.
#include "engine/geometry/KzTwoBodySweep.h"

#include <cmath>

#include "engine/geometry/KzCollisionGjk.h"
#include "engine/geometry/KzConvexCast.h"
#include "engine/geometry/KzGeomMath.h"
#include "engine/geometry/KzGeomPrimitives.h"
#include "engine/geometry/KzSphereSweep.h"

using namespace kzgeom;

namespace {

void clearHit(ClosestPointResult* r) {
    if (r) r->hit = 0;
}

KzSphere movedSphere(const KzSphere& s, const KzVector3& shift) {
    return KzSphere{KzVector3(s.pos.x + shift.x, s.pos.y + shift.y, s.pos.z + shift.z, s.pos.w)};
}

KzCapsule movedCapsule(const KzCapsule& c, const KzVector3& shift) {
    KzCapsule m;
    m.p0 = point3(c.p0) + shift;
    m.p1 = point3(c.p1) + shift;
    m.r = c.r;
    return m;
}

// The record of one side after the contact of the moved shapes.
void finishRecord(ClosestPointResult* out, const ClosestPointResult& contact, bool overlapping, f32 t) {
    setRecord(out, contact.point, contact.normal, overlapping ? contact.distance : 0.0f, t, true);
}

// The sphere-capsule pairs: the one-body sweep on the relative motion gives
// the travel, the contact of the moved shapes the points.
template <class OneBody>
bool sweepBothRoundPair(const KzSphere& sphere, const KzCapsule& capsule, const KzVector3& sphereMotion,
                        const KzVector3& capsuleMotion, const KzVector3& relative, f32* fraction,
                        ClosestPointResult* rs, ClosestPointResult* rc, OneBody oneBody) {
    f32 travel = 0.0f;
    if (!oneBody(&travel)) {
        clearHit(rs);
        clearHit(rc);
        return false;
    }
    const f32 length = relative.length();
    const f32 t = length > 0.0f ? travel / length : 0.0f;
    ClosestPointResult cc = scratchRecord();
    ClosestPointResult cs = scratchRecord();
    const bool overlapping =
        calcContactCapsuleSphere(movedCapsule(capsule, capsuleMotion * t), movedSphere(sphere, sphereMotion * t), &cc, &cs);
    put(fraction, t);
    finishRecord(rs, cs, overlapping, t);
    finishRecord(rc, cc, overlapping, t);
    return true;
}

}  // namespace

bool sweepBothSphereSphere(const KzSphere& a, const KzSphere& b, const KzVector3& motionA, const KzVector3& motionB,
                           f32* fraction, ClosestPointResult* resultA, ClosestPointResult* resultB) {
    const bool stillA = motionA.lengthSq() < NEAR_ZERO;
    const bool stillB = motionB.lengthSq() < NEAR_ZERO;
    if (stillA && stillB) {
        put(fraction, 0.0f);
        return calcContactSphereSphere(a, b, resultA, resultB);
    }
    // One still sphere: the one-body sweep, whose travel is a length.
    if (stillA) return sweepSphereSphere(b, a, motionB, fraction, resultB, resultA);
    if (stillB) return sweepSphereSphere(a, b, motionA, fraction, resultA, resultB);
    if (calcContactSphereSphere(a, b, resultA, resultB)) {
        put(fraction, 0.0f);
        return true;
    }
    clearHit(resultA);
    clearHit(resultB);
    // |d + t w| = ra + rb with d between the centres and w the relative motion.
    const KzVector3 ca = point3(a.pos);
    const KzVector3 cb = point3(b.pos);
    const KzVector3 d = cb - ca;
    const KzVector3 w = motionB - motionA;
    const f32 q = w.lengthSq();
    if (q <= NEAR_ZERO) return false;
    const f32 p = w.dot(d);
    if (std::fabs(p) < NEAR_ZERO) return false;
    const f32 reach = a.radius() + b.radius();
    const f32 disc = p * p - (d.lengthSq() - reach * reach) * q;
    if (disc < 0.0f) return false;
    const f32 root = std::sqrt(disc);
    const f32 t1 = (-p - root) / q;
    const f32 t2 = (root - p) / q;
    const auto within = [](f32 t) { return t >= 0.0f && t <= 1.0f; };
    if (!within(t1) && !within(t2)) return false;
    const f32 t = t1;  // the entering root
    const KzVector3 ma = ca + motionA * t;
    const KzVector3 mb = cb + motionB * t;
    const KzVector3 u = unitOrSelf(mb - ma);
    put(fraction, t);
    // Each normal points away from the other sphere.
    setRecord(resultA, ma + u * a.radius(), -u, 0.0f, t, true);
    setRecord(resultB, mb - u * b.radius(), u, 0.0f, t, true);
    return true;
}

bool sweepBothSphereCapsule(const KzSphere& a, const KzCapsule& b, const KzVector3& motionA, const KzVector3& motionB,
                            f32* fraction, ClosestPointResult* resultA, ClosestPointResult* resultB) {
    const KzVector3 relative = motionA - motionB;
    return sweepBothRoundPair(a, b, motionA, motionB, relative, fraction, resultA, resultB, [&](f32* travel) {
        return sweepSphereCapsule(a, b, relative, travel, nullptr, nullptr);
    });
}

bool sweepBothCapsuleSphere(const KzCapsule& a, const KzSphere& b, const KzVector3& motionA, const KzVector3& motionB,
                            f32* fraction, ClosestPointResult* resultA, ClosestPointResult* resultB) {
    const KzVector3 relative = motionA - motionB;
    return sweepBothRoundPair(b, a, motionB, motionA, relative, fraction, resultB, resultA, [&](f32* travel) {
        return sweepCapsuleSphere(a, b, relative, travel, nullptr, nullptr);
    });
}

bool sweepBothCapsuleCapsule(const KzCapsule& a, const KzCapsule& b, const KzVector3& motionA, const KzVector3& motionB,
                             f32* fraction, ClosestPointResult* resultA, ClosestPointResult* resultB) {
    const bool stillA = motionA.lengthSq() < EPSILON;
    const bool stillB = motionB.lengthSq() < EPSILON;
    if (stillA && stillB) {
        put(fraction, 0.0f);
        return calcContactCapsuleCapsule(a, b, resultA, resultB);
    }
    if (calcContactCapsuleCapsule(a, b, resultA, resultB)) {
        put(fraction, 0.0f);
        return true;
    }
    KzCollisionGjk gjk(0.75f, 64, 0.001f, 0.001f);
    KzShapePair<KzCapsule, KzCapsule> pair(a, b);
    ClosestPointResult cast = scratchRecord();
    if (!gjk.cast(pair, motionB - motionA, &cast, nullptr)) return false;
    const f32 t = cast.param;
    ClosestPointResult ra = scratchRecord();
    ClosestPointResult rb = scratchRecord();
    calcContactCapsuleCapsule(movedCapsule(a, motionA * t), movedCapsule(b, motionB * t), &ra, &rb);
    if (t < EPSILON) {
        put(fraction, 0.0f);
        setRecord(resultA, ra.point, ra.normal, ra.distance, 0.0f, true);
        setRecord(resultB, rb.point, rb.normal, rb.distance, 0.0f, true);
    } else {
        put(fraction, t);
        setRecord(resultA, ra.point, ra.normal, 0.0f, t, true);
        setRecord(resultB, rb.point, rb.normal, 0.0f, t, true);
    }
    return true;
}
