// Casts of capsules against spheres, capsules, boxes, triangles and
// rectangles, and of a box against a triangle: the exact contact test, a
// GJK cast for the time of impact, then the closed-form sphere sweep.
#include "engine/geometry/KzConvexCast.h"

#include <cmath>

#include "engine/geometry/KzCollisionGjk.h"
#include "engine/geometry/KzGeomMath.h"
#include "engine/geometry/KzGeomPrimitives.h"
#include "engine/geometry/KzQuadContact.h"
#include "engine/geometry/KzSphereSweep.h"

using namespace kzgeom;

namespace {

// The capsule casts only locate the touching point along the axis, so their
// GJK cast may stop as far as this squared distance away.
constexpr f32 kCapsuleTermination = 0.75f;
constexpr u32 kIterations = 64;
constexpr f32 kPenetrationTolerance = 0.001f;
constexpr f32 kCapsuleSimplexTolerance = 0.001f;

// The sphere of the capsule's radius at the axis point s along the axis from
// p0. An axis too short to give a direction has only its p0.
KzSphere axisSphere(const KzCapsule& capsule, f32 s) {
    const KzVector3 a = point3(capsule.p0);
    const KzVector3 e = point3(capsule.p1) - a;
    const f32 length = e.length();
    const KzVector3 c = length < EPSILON ? a : a + e * (s / length);
    return KzSphere{KzVector3(c.x, c.y, c.z, capsule.r)};
}

// The fraction of the motion (the cast's parameter) at which the capsule,
// grown by the cast's margin, comes within reach of the other shape.
template <class Other>
bool castCapsule(const KzCapsule& capsule, const Other& other, const KzVector3& motion, ClosestPointResult* record) {
    KzCollisionGjk gjk(kCapsuleTermination, kIterations, kPenetrationTolerance, kCapsuleSimplexTolerance);
    KzShapePair<KzCapsule, Other> pair(capsule, other);
    return gjk.cast(pair, -motion, record, nullptr);
}

KzLineSegment movedAxis(const KzCapsule& capsule, const KzVector3& shift) {
    return KzLineSegment{point3(capsule.p0) + shift, point3(capsule.p1) + shift};
}

// The scheme shared by the five capsule casts. Contact(rc, ro) is the exact
// test with the capsule's record first; Nearest(axis) the length along the
// axis of its point nearest the other shape; Sweep(sphere, ...) the sphere
// sweep against it.
template <class Other, class Contact, class Nearest, class Sweep>
bool capsuleCast(const KzCapsule& capsule, const Other& other, const KzVector3& motion, f32* distance,
                 ClosestPointResult* rc, ClosestPointResult* ro, Contact contact, Nearest nearest, Sweep sweep) {
    if (contact(rc, ro)) {
        put(distance, 0.0f);
        return true;
    }
    if (motion.lengthSq() < NEAR_ZERO) return false;
    ClosestPointResult cast = scratchRecord();
    if (!castCapsule(capsule, other, motion, &cast)) return false;
    const f32 s = nearest(movedAxis(capsule, motion * cast.param));
    return sweep(axisSphere(capsule, s), distance, rc, ro);
}

}  // namespace

bool sweepCapsuleSphere(const KzCapsule& capsule, const KzSphere& other, const KzVector3& motion, f32* distance,
                        ClosestPointResult* resultCapsule, ClosestPointResult* resultOther) {
    return capsuleCast(
        capsule, other, motion, distance, resultCapsule, resultOther,
        [&](ClosestPointResult* rc, ClosestPointResult* ro) { return calcContactCapsuleSphere(capsule, other, rc, ro); },
        [&](const KzLineSegment& axis) {
            f32 s = 0.0f;
            calcContactSphereLineSegment(other, axis, nullptr, &s);
            return s;
        },
        [&](const KzSphere& sphere, f32* d, ClosestPointResult* rc, ClosestPointResult* ro) {
            return sweepSphereSphere(sphere, other, motion, d, rc, ro);
        });
}

bool sweepCapsuleCapsule(const KzCapsule& capsule, const KzCapsule& other, const KzVector3& motion, f32* distance,
                         ClosestPointResult* resultCapsule, ClosestPointResult* resultOther) {
    return capsuleCast(
        capsule, other, motion, distance, resultCapsule, resultOther,
        [&](ClosestPointResult* rc, ClosestPointResult* ro) { return calcContactCapsuleCapsule(capsule, other, rc, ro); },
        [&](const KzLineSegment& axis) {
            f32 s = 0.0f;
            calcContactCapsuleLineSegment(other, axis, nullptr, &s);
            return s;
        },
        [&](const KzSphere& sphere, f32* d, ClosestPointResult* rc, ClosestPointResult* ro) {
            return sweepSphereCapsule(sphere, other, motion, d, rc, ro);
        });
}

bool sweepCapsuleAABB(const KzCapsule& capsule, const KzAABB& other, const KzVector3& motion, f32* distance,
                      ClosestPointResult* resultCapsule, ClosestPointResult* resultOther) {
    return capsuleCast(
        capsule, other, motion, distance, resultCapsule, resultOther,
        [&](ClosestPointResult* rc, ClosestPointResult* ro) { return calcContactAABBCapsule(other, capsule, ro, rc); },
        [&](const KzLineSegment& axis) {
            f32 s = 0.0f;
            calcContactAABBLineSegment(other, axis, nullptr, &s);
            return s;
        },
        [&](const KzSphere& sphere, f32* d, ClosestPointResult* rc, ClosestPointResult* ro) {
            return sweepSphereAABB(sphere, other, motion, d, rc, ro);
        });
}

bool sweepCapsuleOBB(const KzCapsule& capsule, const KzOBB& other, const KzVector3& motion, f32* distance,
                     ClosestPointResult* resultCapsule, ClosestPointResult* resultOther) {
    return capsuleCast(
        capsule, other, motion, distance, resultCapsule, resultOther,
        [&](ClosestPointResult* rc, ClosestPointResult* ro) { return calcContactOBBCapsule(other, capsule, ro, rc); },
        [&](const KzLineSegment& axis) {
            f32 s = 0.0f;
            calcContactOBBLineSegment(other, axis, nullptr, &s);
            return s;
        },
        [&](const KzSphere& sphere, f32* d, ClosestPointResult* rc, ClosestPointResult* ro) {
            return sweepSphereOBB(sphere, other, motion, d, rc, ro);
        });
}

bool sweepCapsuleTriangle(const KzCapsule& capsule, const KzTriangle& other, const KzVector3& motion, f32* distance,
                          ClosestPointResult* resultCapsule, ClosestPointResult* resultOther) {
    return capsuleCast(
        capsule, other, motion, distance, resultCapsule, resultOther,
        [&](ClosestPointResult* rc, ClosestPointResult* ro) {
            return calcContactTriangleCapsule(other, capsule, ro, rc);
        },
        [&](const KzLineSegment& axis) {
            f32 s = 0.0f;
            calcContactTriangleLineSegment(other, axis, nullptr, &s);
            return s;
        },
        [&](const KzSphere& sphere, f32* d, ClosestPointResult* rc, ClosestPointResult* ro) {
            return sweepSphereTriangle(sphere, other, motion, d, rc, ro);
        });
}

// ---- rectangles ----------------------------------------------------------------------------------

namespace {

// The two rectangle casts. Segment(axis, s, record) is the axis test
// against the rectangle; startFromReach whether an axis within the radius
// of the rectangle already counts as contact without the test reporting it.
template <class Rect, class Segment, class Sweep>
bool capsuleRectCast(const KzCapsule& capsule, const Rect& rect, const KzVector3& normal, const KzVector3& motion,
                     ClosestPointResult* result, bool oneSided, bool startFromReach, Segment segment, Sweep sweep) {
    if (oneSided && unitOrSelf(motion).dot(normal) > 0.0f) return false;  // leaving the front face
    ClosestPointResult own = scratchRecord();
    ClosestPointResult* r = result ? result : &own;
    // The axis test may leave its record unwritten (an axis far beside the
    // rectangle): it runs on a prepared record of its own.
    ClosestPointResult start = scratchRecord();
    f32 s = 0.0f;
    const bool touching = segment(KzLineSegment{point3(capsule.p0), point3(capsule.p1)}, s, start);
    const bool inReach = capsule.r > std::fabs(start.distance);
    if (startFromReach ? (touching || inReach) : (touching && inReach)) {
        r->copyFrom(start);
        r->normal = point3(-start.normal);
        r->distance = start.distance - capsule.r;
        return true;
    }
    if (!castCapsule(capsule, rect, motion, r)) return false;
    ClosestPointResult local = scratchRecord();
    s = 0.0f;
    segment(movedAxis(capsule, motion * r->param), s, local);
    return sweep(axisSphere(capsule, s), r);
}

}  // namespace

bool sweepCapsuleRectXZ(const KzCapsule& capsule, const KzRectXZ& rect, const KzVector3& motion,
                        ClosestPointResult* result, s32* region, bool oneSided) {
    return capsuleRectCast(
        capsule, rect, KzVector3(0.0f, 1.0f, 0.0f, 0.0f), motion, result, oneSided, true,
        [&](const KzLineSegment& axis, f32& s, ClosestPointResult& r) {
            return calcContactLineSegmentQuadXZ(axis, rect, s, r);
        },
        [&](const KzSphere& sphere, ClosestPointResult* r) {
            return sweepSphereRectXZ(sphere, rect, motion, r, region, oneSided);
        });
}

bool sweepCapsuleRect(const KzCapsule& capsule, const KzRect& rect, const KzVector3& motion, ClosestPointResult* result,
                      s32* region, bool oneSided) {
    return capsuleRectCast(
        capsule, rect, KzVector3(rect.plane[0], rect.plane[1], rect.plane[2], 0.0f), motion, result, oneSided, false,
        [&](const KzLineSegment& axis, f32& s, ClosestPointResult& r) {
            return calcContactLineSegmentQuad(axis, rect, s, r);
        },
        [&](const KzSphere& sphere, ClosestPointResult* r) {
            return sweepSphereRect(sphere, rect, motion, r, region, oneSided);
        });
}

// ---- box against triangle ------------------------------------------------------------------------

bool sweepAABBTriangle(const KzAABB& box, const KzTriangle& triangle, const KzVector3& motion, f32* distance,
                       ClosestPointResult* resultBox, ClosestPointResult* resultTriangle, f32 terminationValue,
                       f32 simplexTolerance) {
    ClosestPointResult tri = scratchRecord();
    ClosestPointResult bx = scratchRecord();
    if (calcContactTriangleAABB(triangle, box, &tri, &bx)) {
        put(distance, 0.0f);
        if (resultBox) resultBox->copyFrom(bx);
        if (resultTriangle) resultTriangle->copyFrom(tri);
        return true;
    }
    if (motion.lengthSq() < EPSILON) return false;
    KzCollisionGjk gjk(terminationValue, kIterations, kPenetrationTolerance, simplexTolerance);
    ClosestPointResult rA = scratchRecord();
    ClosestPointResult rB = scratchRecord();
    if (!gjk.castAABBTriangle(box, triangle, motion, &rA, &rB, false)) return false;
    if (rA.param == 0.0f && rA.distance == 0.0f && rA.normal.x == 0.0f && rA.normal.y == 0.0f &&
        rA.normal.z == 0.0f) {
        // Within reach at the start with no separating normal: the exact
        // test's closest points stand for the contact.
        put(distance, 0.0f);
        setRecord(resultBox, bx.point, bx.normal, 0.0f, 0.0f, true);
        setRecord(resultTriangle, tri.point, tri.normal, 0.0f, 0.0f, true);
        return true;
    }
    const f32 travel = motion.length() * rA.param;
    put(distance, travel);
    setRecord(resultBox, rA.point, rA.normal, rA.distance, travel, true);
    setRecord(resultTriangle, rB.point, rB.normal, rB.distance, 0.0f, true);
    return true;
}
