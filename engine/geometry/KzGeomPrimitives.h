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
#include "engine/geometry/KzOBB.h"
#include "engine/geometry/KzPlane.h"
#include "engine/geometry/KzRay.h"
#include "engine/geometry/KzSphere.h"
#include "engine/geometry/KzTriangle.h"
#include "engine/geometry/KzCylinder.h"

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

// The squared distance between a box and a line: 0 when the line crosses
// the box (t the slab entry), otherwise the closest approach to its edges.
f32 sqDistanceAABBLine(const KzAABB& box, const KzLine& line, f32* t);

// ---- triangles ---------------------------------------------------------------------
// Region of p against the triangle abc: 0 inside; 1, 2, 4 beyond the edges
// ab, ca, bc; 3, 5, 6 at the corners a, b, c. Nothing is divided.
u32 classifyTriangleRegion(const KzVector3& a, const KzVector3& b, const KzVector3& c, const KzVector3& p);
// Barycentric weights of p's projection (each written when asked) and the
// region bits 4 (wa < 0), 2 (wb < 0), 1 (wc < 0).
u32 classifyTriangleBarycentric(const KzTriangle& tri, const KzVector3& p, f32* wa, f32* wb, f32* wc);
// (p1 - p0) x (p2 - p0), normalised unless shorter than the float epsilon.
KzVector3 triangleNormal(const KzTriangle& tri);
// Inside by the edge functions, with the margin -0.01.
bool isInsideTriangle(const KzTriangle& tri, const KzVector3& n, const KzVector3& q);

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

bool isHitOBBLine(const KzOBB& box, const KzLine& line);
bool intersectTriangleLine(const KzTriangle& tri, const KzLine& line, KzVector3* point, f32* t);
bool isHitTriangleLine(const KzTriangle& tri, const KzLine& line);
bool isHitCylinderLine(const KzCylinder& cylinder, const KzLine& line);

// ---- contacts -----------------------------------------------------------------------
bool calcContactSphereSphere(const KzSphere& a, const KzSphere& b, ClosestPointResult* ra, ClosestPointResult* rb);
bool calcContactSpherePlane(const KzSphere& sphere, const KzPlane& plane, ClosestPointResult* rs,
                            ClosestPointResult* rp);
bool calcContactSphereLine(const KzSphere& sphere, const KzLine& line, ClosestPointResult* rs, f32* t);
bool calcContactCapsuleLine(const KzCapsule& capsule, const KzLine& line, ClosestPointResult* rc, f32* t);
bool calcContactAABBPoint(const KzAABB& box, const KzVector3& x, ClosestPointResult* record);
bool calcContactAABBLine(const KzAABB& box, const KzLine& line, ClosestPointResult* record, f32* t);
bool calcContactOBBPoint(const KzOBB& box, const KzVector3& x, ClosestPointResult* record);
bool calcContactOBBLine(const KzOBB& box, const KzLine& line, ClosestPointResult* record, f32* t);
bool calcContactTrianglePoint(const KzTriangle& tri, const KzVector3& x, ClosestPointResult* record);
bool calcContactTriangleLine(const KzTriangle& tri, const KzLine& line, ClosestPointResult* record, f32* t);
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
