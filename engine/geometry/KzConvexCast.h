#pragma once
// Casts of a moving convex shape against a still one where no closed form
// is used: a capsule against a sphere, capsule, box, oriented box, triangle
// and the two rectangles, and a box against a triangle.
//
// A capsule cast runs the exact contact test first (shapes already touching
// answer true with a travel of 0 and the test's records), then a loose GJK
// cast that only finds which body point of the axis comes closest to the
// other shape, and hands the sphere of the radius at that axis point to the
// closed-form sphere sweep with the full motion. Its travel, contact point
// and normals are the capsule's. A capsule whose axis is shorter than the
// float epsilon casts as the sphere at its p0.
//
// The travel reported (distance output and the moving record's parameter)
// is a length along the motion, never a fraction; records follow the
// conventions of KzSphereSweep.h. Every output pointer may be null, except
// where a routine says otherwise.
#include "engine/core/KzRect3dCollision.h"
#include "engine/core/KzShapeValues.h"
#include "engine/geometry/ClosestPointResult.h"
#include "engine/geometry/KzAABB.h"
#include "engine/geometry/KzCapsule.h"
#include "engine/geometry/KzOBB.h"
#include "engine/geometry/KzSphere.h"
#include "engine/geometry/KzTriangle.h"

// A motion whose squared length is below 0.001 answers false unless the
// shapes already touch.
bool sweepCapsuleSphere(const KzCapsule& capsule, const KzSphere& other, const KzVector3& motion, f32* distance,
                        ClosestPointResult* resultCapsule, ClosestPointResult* resultOther);
bool sweepCapsuleCapsule(const KzCapsule& capsule, const KzCapsule& other, const KzVector3& motion, f32* distance,
                         ClosestPointResult* resultCapsule, ClosestPointResult* resultOther);
bool sweepCapsuleAABB(const KzCapsule& capsule, const KzAABB& other, const KzVector3& motion, f32* distance,
                      ClosestPointResult* resultCapsule, ClosestPointResult* resultOther);
bool sweepCapsuleOBB(const KzCapsule& capsule, const KzOBB& other, const KzVector3& motion, f32* distance,
                     ClosestPointResult* resultCapsule, ClosestPointResult* resultOther);
bool sweepCapsuleTriangle(const KzCapsule& capsule, const KzTriangle& other, const KzVector3& motion, f32* distance,
                          ClosestPointResult* resultCapsule, ClosestPointResult* resultOther);

// Against a rectangle: one record (the capsule's), the region output and the
// one-sided flag of the rectangle sweeps of KzSphereSweep.h. At the start
// the axis is tested against the rectangle; touching (for the horizontal
// rectangle also an axis within the radius of it) answers true at once with
// the record's normal towards the rectangle and its distance less the
// radius, region unwritten. There is no short-motion test.
bool sweepCapsuleRectXZ(const KzCapsule& capsule, const KzRectXZ& rect, const KzVector3& motion,
                        ClosestPointResult* result, s32* region, bool oneSided);
bool sweepCapsuleRect(const KzCapsule& capsule, const KzRect& rect, const KzVector3& motion, ClosestPointResult* result,
                      s32* region, bool oneSided);

// The box moving against the triangle: the exact contact first, then the GJK
// cast of the pair with the given termination value (a squared distance)
// and simplex tolerance. A motion whose squared length is below the float
// epsilon answers false unless they touch. A cast that reaches the pair at
// the start without a separating normal takes the exact test's points and
// normals with travel 0. The records stay untouched on false.
bool sweepAABBTriangle(const KzAABB& box, const KzTriangle& triangle, const KzVector3& motion, f32* distance,
                       ClosestPointResult* resultBox, ClosestPointResult* resultTriangle, f32 terminationValue,
                       f32 simplexTolerance);
