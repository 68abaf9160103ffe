#pragma once
// First crossings of a line or a ray with another shape: where the line first
// meets the shape's surface, its parameter (a length along the unit
// direction from `from`) and one record per side.
//
// Records: the line's (ray's) normal points into the other shape, the other
// record's normal out of it; distance 0 on every crossing. The other
// record's parameter is 0, except for a capsule (the axis position of the
// point, a length from p0 clamped to the axis) and where a routine says
// otherwise. Every output pointer may be null.
//
// The plane, box and triangle routines also take a direction of any length
// (their parameter then counts in units of it); the sphere and capsule
// routines need a unit direction. A line runs both ways, so its parameter
// may be negative; a ray only runs forward.
#include "engine/geometry/ClosestPointResult.h"
#include "engine/geometry/KzAABB.h"
#include "engine/geometry/KzCapsule.h"
#include "engine/geometry/KzLine.h"
#include "engine/geometry/KzLineSegment.h"
#include "engine/geometry/KzOBB.h"
#include "engine/geometry/KzPlane.h"
#include "engine/geometry/KzPlaneXZ.h"
#include "engine/geometry/KzRay.h"
#include "engine/geometry/KzSphere.h"
#include "engine/geometry/KzTriangle.h"

// The length along the segment from p0 to its point nearest `point`,
// clamped to [0, length]. A capsule is measured along its axis.
f32 closestDistanceAlongSegment(const KzLineSegment& seg, const KzVector3& point);
f32 closestDistanceAlongSegment(const KzCapsule& capsule, const KzVector3& point);

// The forward crossing with the horizontal plane y = -h: false when the ray
// runs within 0.001 of level. The records face the origin's side (+Y above).
bool intersectRayPlaneXZ(const KzRay& ray, const KzPlaneXZ& plane, f32* t, ClosestPointResult* rr,
                         ClosestPointResult* rp);

// From inside the sphere the ray reports the exit point; a sphere behind a
// ray that starts outside it is missed. No far limit.
bool intersectRaySphere(const KzRay& ray, const KzSphere& sphere, f32* t, ClosestPointResult* rr,
                        ClosestPointResult* rs);
// The entry (or, with exit, the exit) point of the line, whatever its sign.
// Unlike the other routines the first record's normal points OUT of the
// sphere and the second's into it; the second's parameter is 0.
bool intersectRaySphereSide(const KzLine& line, const KzSphere& sphere, bool exit, f32* t, ClosestPointResult* first,
                            ClosestPointResult* second);

// A capsule shorter than the float epsilon is the sphere at its p0.
bool intersectLineCapsule(const KzLine& line, const KzCapsule& capsule, f32* t, ClosestPointResult* rl,
                          ClosestPointResult* rc);
// From inside the capsule the ray reports its exit point.
bool intersectRayCapsule(const KzRay& ray, const KzCapsule& capsule, f32* t, ClosestPointResult* rr,
                         ClosestPointResult* rc);

// From inside the box the ray reports the face it leaves through (the ray's
// normal then points back into the box). Face bounds count as the face.
bool intersectRayAABB(const KzRay& ray, const KzAABB& box, f32* t, ClosestPointResult* rr, ClosestPointResult* rb);
// In the box's frame (the full inverse of coord, the identity when it is
// singular); t stays in box-space units, the records come back to the world.
bool intersectRayOBB(const KzRay& ray, const KzOBB& box, f32* t, ClosestPointResult* rr, ClosestPointResult* rb);

// The crossing with the triangle's plane, inside the triangle by the edge
// functions with a margin of -0.01 on the doubled area. The records are
// written whenever the plane is crossed, also when the point then lies
// outside. The line's triangle record gets point, normal and distance only.
bool intersectLineTriangle(const KzLine& line, const KzTriangle& tri, f32* t, ClosestPointResult* rl,
                           ClosestPointResult* rt);
// Two-sided; both records carry the parameter.
bool intersectRayTriangle(const KzRay& ray, const KzTriangle& tri, f32* t, ClosestPointResult* rr,
                          ClosestPointResult* rt);

// The line as a ray that starts 3 half-diagonals behind its origin: the
// entry point, with a negative parameter when it lies behind the origin.
// When that start still lies inside the box, the face the ray leaves
// through. A box farther behind than that is not found. The third argument
// is unused.
bool intersectLineAABB(const KzLine& line, const KzAABB& box, f32* unused, ClosestPointResult* rl,
                       ClosestPointResult* rb);
// The same in the box's frame; the parameter stays in box-space units.
bool intersectLineOBB(const KzLine& line, const KzOBB& box, f32* unused, ClosestPointResult* rl,
                      ClosestPointResult* rb);
