#pragma once
// Distance, overlap, contact and cast routines between shape values. They
// keep no state, allocate nothing and never fail. Lines and rays have unit
// directions and their parameters are lengths along them; a segment is
// measured from p0 along its unit direction (a length in 0..L). Parameter
// and record pointers may be null where not wanted.
#include "engine/geometry/ClosestPointResult.h"
#include "engine/geometry/KzAABB.h"
#include "engine/geometry/KzCapsule.h"
#include "engine/geometry/KzLine.h"
#include "engine/geometry/KzLineSegment.h"
#include "engine/geometry/KzPlane.h"
#include "engine/geometry/KzRay.h"
#include "engine/geometry/KzSphere.h"

// ---- squared distances ----------------------------------------------------------
// t unclamped: dir . (point - from).
f32 sqDistanceLinePoint(const KzLine& line, const KzVector3& point, f32* t);
f32 sqDistanceRayPoint(const KzRay& ray, const KzVector3& point, f32* t);
f32 sqDistanceSegmentPointParam(const KzLineSegment& seg, const KzVector3& point, f32* t);
f32 sqDistanceSegmentPoint(const KzLineSegment& seg, const KzVector3& point, f32* t);
// tol: directions a and b count as parallel when tol >= 1 - (a . b)^2.
f32 sqDistanceLineLine(const KzLine& a, const KzLine& b, f32* ta, f32* tb, f32 tol);
f32 sqDistanceRayLine(const KzRay& ray, const KzLine& line, f32* tRay, f32* tLine, f32 tol);
f32 sqDistanceSegmentLine(const KzLineSegment& seg, const KzLine& line, f32* tSeg, f32* tLine, f32 tol);

// ---- overlaps (squared distance strictly below the tolerance) ------------------------
bool isHitLinePoint(const KzLine& line, const KzVector3& point, f32 tolerance);
bool isHitLineLine(const KzLine& line, const KzLine& other, f32 tolerance);
bool isHitLineRay(const KzLine& line, const KzRay& ray, f32 tolerance);
bool isHitLineLineSegment(const KzLine& line, const KzLineSegment& seg, f32 tolerance);
// A line crosses a plane unless parallel to it; a parallel one only when it
// lies in the plane. intersectLinePlane writes the crossing parameter (the
// float maximum when parallel).
bool isHitLinePlane(const KzLine& line, const KzPlane& plane);
bool intersectLinePlane(const KzLine& line, const KzPlane& plane, f32* t);
bool isHitSphereLine(const KzSphere& sphere, const KzLine& line);
bool isHitCapsuleLine(const KzCapsule& capsule, const KzLine& line);
// Slab test; t is the entry parameter (negative when `from` is inside).
bool intersectAABBLine(const KzAABB& box, const KzLine& line, f32* t);
bool isHitAABBLine(const KzAABB& box, const KzLine& line);

// ---- contacts -----------------------------------------------------------------------
bool calcContactSphereSphere(const KzSphere& a, const KzSphere& b, ClosestPointResult* ra, ClosestPointResult* rb);
bool calcContactSpherePlane(const KzSphere& sphere, const KzPlane& plane, ClosestPointResult* rs,
                            ClosestPointResult* rp);
bool calcContactSphereLine(const KzSphere& sphere, const KzLine& line, ClosestPointResult* rs, f32* t);
bool calcContactCapsuleLine(const KzCapsule& capsule, const KzLine& line, ClosestPointResult* rc, f32* t);
bool calcContactLinePlane(const KzLine& line, const KzPlane& plane, f32* t, ClosestPointResult* rp);

// ---- casts of a line along itself ------------------------------------------------------
// The crossing with the plane: false when parallel (t = 0); the records are
// written in both cases.
bool intersectLinePlaneContact(const KzLine& line, const KzPlane& plane, f32* t, ClosestPointResult* rl,
                               ClosestPointResult* rp);
// The first point of the line (smallest parameter) on the sphere's surface.
bool sweepLineSphere(const KzLine& line, const KzSphere& sphere, f32* t, ClosestPointResult* rl,
                     ClosestPointResult* rs);

// ---- moving spheres ----------------------------------------------------------------------
// The sphere moves by `motion` against a still shape. length and the moving
// record's param receive the distance travelled along the unit motion up to
// the first contact (0 when they touch at the start: the records then hold
// the contact result); the moving record's point is the contact point on
// the moving sphere at that moment, its normal toward the other shape.
bool sweepSphereSphere(const KzSphere& sphere, const KzSphere& other, const KzVector3& motion, f32* length,
                       ClosestPointResult* rs, ClosestPointResult* ro);
bool sweepSpherePlane(const KzSphere& sphere, const KzPlane& plane, const KzVector3& motion, f32* length,
                      ClosestPointResult* rs, ClosestPointResult* rp);
// Both spheres move; the first contact of the relative motion.
bool sweepBothSphereSphere(const KzSphere& sphere, const KzSphere& other, const KzVector3& motion,
                           const KzVector3& otherMotion, f32* t, ClosestPointResult* rs, ClosestPointResult* ro);
