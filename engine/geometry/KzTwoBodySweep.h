#pragma once
// Two-body sweeps: both shapes move, each by its own motion over the same
// time span, and the first moment they touch is reported as a fraction t
// in [0, 1] of the motions. The fraction output and the records' parameter
// hold t; each record's point is taken with its shape moved by t times its
// own motion. Every output pointer may be null. (sweepBothSphereSphere, in
// KzGeomPrimitives.h, belongs to this family.)
#include "engine/geometry/ClosestPointResult.h"
#include "engine/geometry/KzCapsule.h"
#include "engine/geometry/KzSphere.h"

// The one-body sweep of the first shape against the second on the relative
// motion, then the contact of the two moved shapes: each record gets its
// shape's contact record with distance 0 (the contact's own distance when
// they overlap), parameter t and hit 1. False clears the records' hit flags.
bool sweepBothSphereCapsule(const KzSphere& a, const KzCapsule& b, const KzVector3& motionA, const KzVector3& motionB,
                            f32* fraction, ClosestPointResult* resultA, ClosestPointResult* resultB);
bool sweepBothCapsuleSphere(const KzCapsule& a, const KzSphere& b, const KzVector3& motionA, const KzVector3& motionB,
                            f32* fraction, ClosestPointResult* resultA, ClosestPointResult* resultB);
// A motion whose squared length is below the float epsilon is still; both
// still, or touching at the start: the contact test with fraction 0.
// Otherwise the GJK cast of the pair on the relative motion, then the
// contact of the moved capsules (parameter t, distance 0; at t = 0 the
// contact's own distance). False leaves the records as the start contact
// test wrote them.
bool sweepBothCapsuleCapsule(const KzCapsule& a, const KzCapsule& b, const KzVector3& motionA, const KzVector3& motionB,
                             f32* fraction, ClosestPointResult* resultA, ClosestPointResult* resultB);
