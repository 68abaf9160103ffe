#pragma once
// Distance, overlap, contact and cast routines between shape values. They
// keep no state, allocate nothing and never fail.
//
// Conventions:
// - Lines and rays have unit directions; their parameters are lengths along
//   them. A segment is measured from p0 along its unit direction (a length
//   in 0..L, not a fraction). A segment too short to have a direction (a
//   zero-length one read from a file) stands for its point p0.
// - Parameter and record pointers may be null where not wanted. A pair test
//   takes one record per shape, in the order of its shapes; each record's
//   point lies on its own shape, its normal points towards the other shape,
//   and distance is the signed separation (negative when overlapping).
// - tol is the parallel tolerance of two unit directions a and b: parallel
//   when tol >= 1 - (a . b)^2. The callers in the geometry layer pass 0.001.
//
// Sources by family: KzBoxContact.cpp, KzBoxRegion.cpp,
// KzBoxTriangleDistance.cpp, KzCylinderContact.cpp, KzCylinderOverlaps.cpp,
// KzLineCasts.cpp, KzLineDistance.cpp, KzOBBContact.cpp, KzOverlaps.cpp,
// KzPlaneContact.cpp, KzRoundContact.cpp, KzTriangleCircle.cpp,
// KzTriangleContact.cpp, KzTriangleOverlaps.cpp, KzTriangleShapeContact.cpp.
#include "engine/geometry/ClosestPointResult.h"
#include "engine/geometry/KzAABB.h"
#include "engine/geometry/KzCapsule.h"
#include "engine/geometry/KzCylinder.h"
#include "engine/geometry/KzLine.h"
#include "engine/geometry/KzLineSegment.h"
#include "engine/geometry/KzOBB.h"
#include "engine/geometry/KzPlane.h"
#include "engine/geometry/KzPlaneXZ.h"
#include "engine/geometry/KzRay.h"
#include "engine/geometry/KzRayY.h"
#include "engine/geometry/KzSphere.h"
#include "engine/geometry/KzTriangle.h"

// ---- line, ray and segment distances ---------------------------------------------------
// Squared distances; the parameters of the closest points go to t pointers.
// t unclamped: dir . (point - from).
f32 sqDistanceLinePoint(const KzLine& line, const KzVector3& point, f32* t);
f32 sqDistanceRayPoint(const KzRay& ray, const KzVector3& point, f32* t);
// t is required here, optional in sqDistanceSegmentPoint.
f32 sqDistanceSegmentPointParam(const KzLineSegment& seg, const KzVector3& point, f32* t);
f32 sqDistanceSegmentPoint(const KzLineSegment& seg, const KzVector3& point, f32* t);
// The squared distance; closest = the nearest point of the segment, offset =
// point - closest (all outputs required).
f32 closestPointSegmentPoint(const KzLineSegment& seg, const KzVector3& point, KzVector3* offset, KzVector3* closest,
                             f32* t);
// The point's projection as a fraction of the segment, unclamped (0 for a
// segment that is only a point).
f32 projectSegmentPoint(const KzLineSegment& seg, const KzVector3& point);
f32 sqDistanceLineLine(const KzLine& a, const KzLine& b, f32* ta, f32* tb, f32 tol);
f32 sqDistanceRayLine(const KzRay& ray, const KzLine& line, f32* tRay, f32* tLine, f32 tol);
f32 sqDistanceRayRay(const KzRay& a, const KzRay& b, f32* ta, f32* tb, f32 tol);
f32 sqDistanceSegmentLine(const KzLineSegment& seg, const KzLine& line, f32* tSeg, f32* tLine, f32 tol);
f32 sqDistanceRaySegment(const KzRay& ray, const KzLineSegment& seg, f32* tRay, f32* tSeg, f32 tol);
f32 sqDistanceSegmentSegment(const KzLineSegment& a, const KzLineSegment& b, f32* ta, f32* tb, f32 tol);

// ---- box regions, edges and intervals ------------------------------------------------------
// Region code of p against the box: bit 1 x < min.x, else 2 x > max.x; 4 / 8
// for y; 16 / 32 for z. One bit: a face region, two: an edge, three: a corner.
u32 boxRegionCode(const KzAABB& box, const KzVector3& p);
// The box edges, numbered:
//   0 (x-,y+,z+)-(x+,y+,z+)  1 (x+,y+,z+)-(x+,y-,z+)  2 (x+,y-,z+)-(x-,y-,z+)  3 (x-,y-,z+)-(x-,y+,z+)
//   4 (x-,y+,z-)-(x+,y+,z-)  5 (x+,y+,z-)-(x+,y-,z-)  6 (x+,y-,z-)-(x-,y-,z-)  7 (x-,y-,z-)-(x-,y+,z-)
//   8 (x-,y+,z-)-(x-,y+,z+)  9 (x+,y+,z-)-(x+,y+,z+) 10 (x+,y-,z-)-(x+,y-,z+) 11 (x-,y-,z-)-(x-,y-,z+)
// Marks the four edges of the face on the side of every bit set in the code
// (all twelve for code 0).
void boxEdgeMask(u32 code, u8 mask[12]);
// Edge i as a segment when it is marked.
bool getBoxEdge(const KzAABB& box, KzLineSegment* edge, const u8 mask[12], u32 i);
// The smallest squared distance between the line (or ray) and the edges the
// code marks (the float maximum when none is); t = the line's parameter of
// the kept edge. Ties keep the lower edge number.
f32 sqDistanceBoxEdgesLine(const KzAABB& box, const KzLine& line, u32 code, f32* t);
f32 sqDistanceBoxEdgesRay(const KzAABB& box, const KzRay& ray, u32 code, f32* t);
// The corner of a three-bit code, the edge of a two-bit code (from the free
// axis's minimum to its maximum), the corners of a one-bit code in order
// around the face; false for any other code.
bool getBoxRegionCorner(KzVector3* corner, const KzAABB& box, u32 code);
bool getBoxRegionEdge(KzLineSegment* edge, const KzAABB& box, u32 code);
bool getBoxFaceCorners(KzVector3 corners[4], const KzAABB& box, u32 code);
// The edges bounding a region's feature: four for a face code, one for an
// edge code, three (towards the neighbours across x, y, z) for a corner
// code, none for other codes. Answers the count.
u32 getBoxRegionEdges(KzLineSegment edges[4], const KzAABB& box, u32 code);
// Compares [a, b] with [c, d] on one axis: 2 (nothing written) when both are
// points or they coincide; 0 apart (separation the gap, side 1 when [a, b]
// lies on the negative side); 1 overlapping (separation the smaller push,
// negative).
int calcIntervalSeparation(f32 a, f32 b, f32 c, f32 d, f32* separation, u8* side);

// ---- triangle regions ------------------------------------------------------------------------
// Region of p's projection on the triangle abc: 0 inside; 1, 2, 4 beyond the
// edges ab, ca, bc; 3, 5, 6 at the corners a, b, c. Nothing is divided.
u32 classifyTriangleRegion(const KzVector3& a, const KzVector3& b, const KzVector3& c, const KzVector3& p);
inline u32 classifyTriangleRegion(const KzTriangle& t, const KzVector3& p) {
    return classifyTriangleRegion(t.p0, t.p1, t.p2, p);
}
void classifyTriangleRegionPair(u32 codes[2], const KzTriangle& tri, const KzVector3& a, const KzVector3& b);
// Barycentric weights of p's projection (each written when asked) and the
// code 4 (wa < 0) + 2 (wb < 0) + 1 (wc < 0). A flat triangle answers by its
// longest edge: the weights of its two ends, the third 0, and the code of
// that edge or of the end beyond which p lies.
u32 classifyTriangleBarycentric(const KzTriangle& tri, const KzVector3& p, f32* wa, f32* wb, f32* wc);

// ---- box and triangle distances -------------------------------------------------------------
f32 closestPointAABBPoint(const KzAABB& box, const KzVector3& point, KzVector3* closest);
f32 sqDistanceAABBPoint(const KzAABB& box, const KzVector3& point);
// Measured in the box's frame; closest in world space.
f32 sqDistanceOBBPoint(const KzOBB& box, const KzVector3& point, KzVector3* closest);
// 0 (t the entry parameter) when the shapes meet.
f32 sqDistanceAABBLine(const KzAABB& box, const KzLine& line, f32* t);
f32 sqDistanceAABBRay(const KzAABB& box, const KzRay& ray, f32* t);
f32 sqDistanceAABBSegment(const KzAABB& box, const KzLineSegment& seg, f32* t);
f32 sqDistanceTrianglePoint(const KzTriangle& tri, const KzVector3& point);
f32 sqDistanceTriangleSegment(const KzTriangle& tri, const KzLineSegment& seg, f32* t);

// ---- overlaps of points, lines, rays and segments ---------------------------------------------
// True when the squared distance is strictly below the tolerance.
bool isHitLinePoint(const KzLine& line, const KzVector3& point, f32 tolerance);
bool isHitLineLine(const KzLine& line, const KzLine& other, f32 tolerance);
bool isHitLineRay(const KzLine& line, const KzRay& ray, f32 tolerance);
bool isHitLineLineSegment(const KzLine& line, const KzLineSegment& seg, f32 tolerance);
bool isHitRayPoint(const KzRay& ray, const KzVector3& point, f32 tolerance);
bool isHitRayLine(const KzRay& ray, const KzLine& line, f32 tolerance);
bool isHitRayRay(const KzRay& ray, const KzRay& other, f32 tolerance);
bool isHitRayLineSegment(const KzRay& ray, const KzLineSegment& seg, f32 tolerance);
bool isHitLineSegmentPoint(const KzLineSegment& seg, const KzVector3& point, f32 tolerance);
bool isHitLineSegmentLine(const KzLineSegment& seg, const KzLine& line, f32 tolerance);
bool isHitLineSegmentRay(const KzLineSegment& seg, const KzRay& ray, f32 tolerance);
bool isHitLineSegmentLineSegment(const KzLineSegment& seg, const KzLineSegment& other, f32 tolerance);
// Plane crossings. A line crosses unless parallel (then only when it lies in
// the plane; t the float maximum); a ray only ahead of its origin; a segment
// within its length (t a distance from p0, t^2 <= L^2 + tolerance) and never
// when parallel or only a point.
bool isHitLinePlane(const KzLine& line, const KzPlane& plane);
bool isHitRayPlane(const KzRay& ray, const KzPlane& plane);
bool isHitLineSegmentPlane(const KzLineSegment& seg, const KzPlane& plane);
bool isHitRayYPlane(const KzRayY& ray, const KzPlane& plane);
bool intersectLinePlane(const KzLine& line, const KzPlane& plane, f32* t);
bool intersectRayPlane(const KzRay& ray, const KzPlane& plane, f32* t);
bool intersectLineSegmentPlane(const KzLineSegment& seg, const KzPlane& plane, f32* t, f32 tolerance);
// The records face the ray's origin side: the plane's normal turned towards
// it, the ray's its opposite.
bool intersectRayYPlane(const KzRayY& ray, const KzPlane& plane, f32* t, ClosestPointResult* rr,
                        ClosestPointResult* rp);

// ---- sphere and capsule overlaps (touching counts) ----------------------------------------------
bool isHitSpherePoint(const KzSphere& sphere, const KzVector3& point);
bool isHitSphereLine(const KzSphere& sphere, const KzLine& line);
bool isHitSphereRay(const KzSphere& sphere, const KzRay& ray);
bool isHitSphereLineSegment(const KzSphere& sphere, const KzLineSegment& seg);
bool isHitSphereSphere(const KzSphere& sphere, const KzSphere& other);
bool isHitCapsulePoint(const KzCapsule& capsule, const KzVector3& point);
bool isHitCapsuleLine(const KzCapsule& capsule, const KzLine& line);
bool isHitCapsuleRay(const KzCapsule& capsule, const KzRay& ray);
bool isHitCapsuleLineSegment(const KzCapsule& capsule, const KzLineSegment& seg);
bool isHitCapsuleSphere(const KzCapsule& capsule, const KzSphere& sphere);
bool isHitCapsuleCapsule(const KzCapsule& capsule, const KzCapsule& other);
// The negative side of the plane is solid for a capsule with length.
bool isHitCapsulePlane(const KzCapsule& capsule, const KzPlane& plane);
// With a slack of 0.001 in squared units.
bool isHitTriangleSphere(const KzTriangle& tri, const KzSphere& sphere);
bool isHitTriangleCapsule(const KzTriangle& tri, const KzCapsule& capsule);

// ---- axis-aligned box overlaps (touching counts) ---------------------------------------------
bool isHitAABBPlane(const KzAABB& box, const KzPlane& plane);
bool isHitAABBLine(const KzAABB& box, const KzLine& line);
bool isHitAABBRay(const KzAABB& box, const KzRay& ray);
bool isHitAABBLineSegment(const KzAABB& box, const KzLineSegment& seg);
bool isHitAABBSphere(const KzAABB& box, const KzSphere& sphere);
bool isHitCapsuleAABB(const KzCapsule& capsule, const KzAABB& box);
// Slab tests: t is the entry parameter (negative when the start lies inside).
bool intersectAABBLine(const KzAABB& box, const KzLine& line, f32* t);
bool intersectAABBRay(const KzAABB& box, const KzRay& ray, f32* t);
bool intersectAABBLineSegment(const KzAABB& box, const KzLineSegment& seg, f32* t);

// ---- plane, point and box-point primitives ----------------------------------------------------
// True when the point lies within 0.001 of the plane; the record is the foot
// on the plane with the normal turned towards the point.
bool distancePlanePoint(const KzPlane& plane, const KzVector3& point, ClosestPointResult* rp);
bool distancePlaneXZPoint(const KzPlaneXZ& plane, const KzVector3& point, ClosestPointResult* rp);
// True (record untouched) when the point lies in the box; else the box point
// nearest it.
bool distanceAABBPoint(const KzAABB& box, const KzVector3& point, ClosestPointResult* rb);

// ---- plane contacts (planes are two-sided sheets) ----------------------------------------------
bool calcContactSpherePlane(const KzSphere& sphere, const KzPlane& plane, ClosestPointResult* rs,
                            ClosestPointResult* rp);
bool calcContactSpherePlaneXZ(const KzSphere& sphere, const KzPlaneXZ& plane, ClosestPointResult* rs,
                              ClosestPointResult* rp);
bool calcContactAABBPlane(const KzAABB& box, const KzPlane& plane, ClosestPointResult* rb, ClosestPointResult* rp,
                          bool keepApart);
bool calcContactAABBPlaneXZ(const KzAABB& box, const KzPlaneXZ& plane, ClosestPointResult* rb,
                            ClosestPointResult* rp);
// The record's hit stays 0; t is the line's (ray's) parameter.
bool calcContactLinePlane(const KzLine& line, const KzPlane& plane, f32* t, ClosestPointResult* rp);
bool calcContactRayPlane(const KzRay& ray, const KzPlane& plane, f32* t, ClosestPointResult* rp);
bool calcContactLineSegmentPlaneXZ(const KzLineSegment& seg, const KzPlaneXZ& plane, f32* t, ClosestPointResult* rp);
// d0, d1 receive the signed heights of p0 and p1. The record is the plane's
// side of the contact. One-sided: the space behind the plane is solid.
bool intersectPlaneLineSegment(const KzPlane& plane, const KzLineSegment& seg, f32& d0, f32& d1,
                               ClosestPointResult* rp, f32* param, bool oneSided);
bool calcContactCapsulePlane(const KzCapsule& capsule, const KzPlane& plane, ClosestPointResult* rc,
                             ClosestPointResult* rp);
bool calcContactOBBPlane(const KzOBB& box, const KzPlane& plane, ClosestPointResult* rb, ClosestPointResult* rp);
bool calcContactOBBPlaneXZ(const KzOBB& box, const KzPlaneXZ& plane, ClosestPointResult* rb, ClosestPointResult* rp);
// The segment's crossing with the plane within its length: t (a length from
// p0; the float maximum when parallel within 1e-5) and the crossing point in
// both records, ra's normal the plane normal turned away from p0's side.
bool segmentPlaneDistance(const KzLineSegment& seg, const KzPlane& plane, f32* t, ClosestPointResult* ra,
                          ClosestPointResult* rb);

// ---- sphere and capsule contacts --------------------------------------------------------------
bool calcContactSphereSphere(const KzSphere& a, const KzSphere& b, ClosestPointResult* ra, ClosestPointResult* rb);
bool calcContactSpherePoint(const KzSphere& sphere, const KzVector3& point, ClosestPointResult* rs);
// Against line-like shapes the record is the round shape's; the other
// shape's parameter goes to t.
bool calcContactSphereLine(const KzSphere& sphere, const KzLine& line, ClosestPointResult* rs, f32* t);
bool calcContactSphereRay(const KzSphere& sphere, const KzRay& ray, ClosestPointResult* rs, f32* t);
bool calcContactSphereLineSegment(const KzSphere& sphere, const KzLineSegment& seg, ClosestPointResult* rs, f32* t);
bool calcContactCapsulePoint(const KzCapsule& capsule, const KzVector3& point, ClosestPointResult* rc);
bool calcContactCapsuleLine(const KzCapsule& capsule, const KzLine& line, ClosestPointResult* rc, f32* t);
bool calcContactCapsuleRay(const KzCapsule& capsule, const KzRay& ray, ClosestPointResult* rc, f32* t);
bool calcContactCapsuleLineSegment(const KzCapsule& capsule, const KzLineSegment& seg, ClosestPointResult* rc,
                                   f32* t);
bool calcContactCapsuleSphere(const KzCapsule& capsule, const KzSphere& sphere, ClosestPointResult* rc,
                              ClosestPointResult* rs);
bool calcContactCapsuleCapsule(const KzCapsule& a, const KzCapsule& b, ClosestPointResult* ra,
                               ClosestPointResult* rb);

// ---- triangle contacts (triangles are two-sided) -------------------------------------------------
// The record's hit stays 0; the result says whether the point touches.
bool calcContactTrianglePoint(const KzTriangle& tri, const KzVector3& point, ClosestPointResult* rt);
bool calcContactTriangleSphere(const KzTriangle& tri, const KzSphere& sphere, ClosestPointResult* rt,
                               ClosestPointResult* rs);
// A segment lying in the triangle's plane.
bool calcContactTriangleLineSegmentInPlane(const KzTriangle& tri, const KzLineSegment& seg, const KzPlane& plane,
                                           const f32* d0, const f32* d1, ClosestPointResult* rt, f32* param);
// A segment crossing the triangle's plane (d0, d1 its ends' heights).
bool calcContactTriangleLineSegmentCrossing(const KzTriangle& tri, const KzLineSegment& seg, const KzPlane& plane,
                                            const f32* d0, const f32* d1, ClosestPointResult* rt, f32* param,
                                            bool edgeFlag);

// ---- box contacts --------------------------------------------------------------------------------
// The box's record only: outside, the nearest box point; inside, the face the
// point leaves through most cheaply with a negative distance.
bool calcContactAABBPoint(const KzAABB& box, const KzVector3& point, ClosestPointResult* rb);
bool calcContactAABBLine(const KzAABB& box, const KzLine& line, ClosestPointResult* rb, f32* t);
bool calcContactAABBRay(const KzAABB& box, const KzRay& ray, ClosestPointResult* rb, f32* t);
bool calcContactOBBPoint(const KzOBB& box, const KzVector3& point, ClosestPointResult* rb);
bool calcContactOBBLine(const KzOBB& box, const KzLine& line, ClosestPointResult* rb, f32* t);
bool calcContactOBBRay(const KzOBB& box, const KzRay& ray, ClosestPointResult* rb, f32* t);
bool calcContactSphereAABB(const KzSphere& sphere, const KzAABB& box, ClosestPointResult* rs, ClosestPointResult* rb);
bool calcContactAABBCapsule(const KzAABB& box, const KzCapsule& capsule, ClosestPointResult* rb,
                            ClosestPointResult* rc);
// param: the distance along the segment of its contact point.
bool calcContactAABBLineSegment(const KzAABB& box, const KzLineSegment& seg, ClosestPointResult* rb, f32* param);
bool calcContactAABBAABB(const KzAABB& a, const KzAABB& b, ClosestPointResult* ra, ClosestPointResult* rb);

// ---- casts of a line, ray or segment along itself --------------------------------------------------
// The line's record normal points into the other shape, the other record's
// out of it; distance 0 on every crossing.
// The crossing with the plane: false when parallel (t = 0); the records are
// written in both cases.
bool intersectLinePlaneContact(const KzLine& line, const KzPlane& plane, f32* t, ClosestPointResult* rl,
                               ClosestPointResult* rp);
// The forward crossing; nothing written without one. The plane's normal is
// turned towards the ray's origin.
bool intersectRayPlaneContact(const KzRay& ray, const KzPlane& plane, f32* t, ClosestPointResult* rr,
                              ClosestPointResult* rp);
// The first point of the segment (from p0) on the sphere's surface; from
// inside, the exit point; wholly inside, p1 (t the length).
bool intersectLineSegmentSphere(const KzLineSegment& seg, const KzSphere& sphere, f32* t, ClosestPointResult* rs,
                                ClosestPointResult* ro);
// The first point of the line (smallest parameter) on the sphere's surface;
// a line within 1e-4 (squared) of tangent meets it in one point.
bool sweepLineSphere(const KzLine& line, const KzSphere& sphere, f32* t, ClosestPointResult* rl,
                     ClosestPointResult* rs);

// ---- moving spheres ----------------------------------------------------------------------------------
// The sphere moves by `motion` against a still shape (the family of
// KzSphereSweep.h, whose conventions hold). length and the moving record's
// param receive the distance travelled along the motion up to the first
// contact (0 when they overlap at the start: the records then hold the
// contact result); the moving record's point is the contact point at that
// moment, its normal toward the other shape. Two spheres touching exactly
// at the end of the motion do not count. Against a plane, exact touching is
// a swept hit at 0, a motion within 1e-4 of parallel resets both records,
// and a contact outside the motion still writes them (hit 0) and length.
bool sweepSphereSphere(const KzSphere& sphere, const KzSphere& other, const KzVector3& motion, f32* length,
                       ClosestPointResult* rs, ClosestPointResult* ro);
bool sweepSpherePlane(const KzSphere& sphere, const KzPlane& plane, const KzVector3& motion, f32* length,
                      ClosestPointResult* rs, ClosestPointResult* rp);
// Both spheres move (the two-body family of KzTwoBodySweep.h): t is the
// fraction of the motions. A motion whose squared length is below 0.001 is
// still; with one sphere still it is the one-body sweep of the other, whose
// travel (a length) then goes to t. Both moving: the contact test at the
// start, else the entering root of the relative motion in [0, 1], each
// record's normal pointing away from the other sphere; a relative motion or
// an approach (w . d) within 0.001 of zero misses, and a miss clears the
// records' hits.
bool sweepBothSphereSphere(const KzSphere& a, const KzSphere& b, const KzVector3& motionA, const KzVector3& motionB,
                           f32* fraction, ClosestPointResult* resultA, ClosestPointResult* resultB);

// ---- circumscribed spheres and bounds ------------------------------------------------------------------
// The centre of the circle through the three vertices (the perpendicular
// bisectors of p0-p1 and p0-p2 met in the triangle's plane) in x, y, z, and
// in w the radius that reaches the farthest vertex. A flat triangle, whose
// bisectors do not meet, gets the midpoint of p0-p1.
KzVector3* calcTriangleCircumsphere(const KzTriangle& tri, KzVector3* out);
// The same centre, w 0.
KzVector3* calcTriangleCircumcenter(const KzTriangle& tri, KzVector3* out);
// Per axis the min and max of p0 and p1, widened by r.
KzAABB* calcCapsuleAABB(const KzCapsule& capsule, KzAABB* out);

// ---- oriented box, triangle and cylinder tests made for the line's slots ---------------------------------
bool isHitOBBLine(const KzOBB& box, const KzLine& line);
// (p1 - p0) x (p2 - p0), normalised unless shorter than the float epsilon.
KzVector3 triangleNormal(const KzTriangle& tri);
// Inside by the edge functions, with the margin -0.01.
bool isInsideTriangle(const KzTriangle& tri, const KzVector3& n, const KzVector3& q);
bool intersectTriangleLine(const KzTriangle& tri, const KzLine& line, KzVector3* point, f32* t);
bool isHitTriangleLine(const KzTriangle& tri, const KzLine& line);
bool isHitCylinderLine(const KzCylinder& cylinder, const KzLine& line);
// Inside, on the side or on either cap (a cylinder without an axis: the
// sphere of its radius at p0).
bool isHitCylinderPoint(const KzCylinder& cylinder, const KzVector3& point);
// The cylinder point nearest x (the exit point of least move when x lies
// inside), the normal towards x and the signed distance; true inside.
bool calcContactCylinderPoint(const KzCylinder& cylinder, const KzVector3& x, ClosestPointResult& record);
// The point contact widened by the sphere's radius; touching counts.
bool calcContactCylinderSphere(const KzCylinder& cylinder, const KzSphere& sphere, ClosestPointResult* rc,
                               ClosestPointResult* rs);
// Through the cylinder pair instance of the GJK solver (touching within its
// 0.08 inflation counts).
bool isHitCylinderCylinder(const KzCylinder& cylinder, const KzCylinder& other);
bool calcContactTriangleLine(const KzTriangle& tri, const KzLine& line, ClosestPointResult* record, f32* t);

// ---- the oriented box ------------------------------------------------------------------------------
// Contacts run in the box's frame (the full inverse of coord, the identity
// when it is singular); points come back through coord, normals through its
// rotation, renormalised. Distances stay as measured in box space.
bool calcContactOBBSphere(const KzOBB& box, const KzSphere& sphere, ClosestPointResult* rb, ClosestPointResult* rs);
bool calcContactOBBCapsule(const KzOBB& box, const KzCapsule& capsule, ClosestPointResult* rb,
                           ClosestPointResult* rc);
bool calcContactOBBLineSegment(const KzOBB& box, const KzLineSegment& seg, ClosestPointResult* rb, f32* param);
// One Sutherland-Hodgman pass keeping n . p + d >= 0; each output vertex
// carries its distance (0 for crossings). At most `capacity` are written.
bool clipPolygonByPlane(const KzPlane& plane, const KzVector3* in, u32 count, KzVector3* out, f32* outDistance,
                        u32* outCount, u32 capacity);
// The fifteen-axis test of two oriented boxes. Both records are required.
// Overlap mode (exitOnSeparation true, wantContact false) answers at the
// first separating axis; contact mode (false, true) fills one contact, or
// the closest points of boxes that are apart (result false).
bool collideOBBOBB(const KzOBB& a, const KzOBB& b, ClosestPointResult* ra, ClosestPointResult* rb,
                   bool exitOnSeparation, bool wantContact);
bool calcContactOBBOBB(const KzOBB& a, const KzOBB& b, ClosestPointResult* ra, ClosestPointResult* rb);
bool calcContactAABBOBB(const KzAABB& box, const KzOBB& obb, ClosestPointResult* rBox, ClosestPointResult* rObb);
// Overlaps through box space; radii are scaled by the inverse's largest
// stretch (conservative for a sheared coord). Touching counts.
bool isHitOBBPoint(const KzOBB& box, const KzVector3& point);
bool isHitOBBRay(const KzOBB& box, const KzRay& ray);
bool isHitOBBLineSegment(const KzOBB& box, const KzLineSegment& seg);
bool isHitOBBSphere(const KzOBB& box, const KzSphere& sphere);
bool isHitSphereOBB(const KzSphere& sphere, const KzOBB& box);
bool isHitOBBCapsule(const KzOBB& box, const KzCapsule& capsule);
bool isHitCapsuleOBB(const KzCapsule& capsule, const KzOBB& box);
bool isHitOBBPlane(const KzOBB& box, const KzPlane& plane);
bool isHitOBBOBB(const KzOBB& a, const KzOBB& b);
bool isHitAABBOBB(const KzAABB& box, const KzOBB& obb);
bool isHitOBBAABB(const KzOBB& obb, const KzAABB& box);

// ---- triangle overlaps and crossings -----------------------------------------------------------------
// Inside by the edge functions (margin -0.01); with planeCheck, also within
// tolerance of the plane.
bool isHitTrianglePoint(const KzTriangle& tri, const KzVector3& point, bool planeCheck, f32 tolerance);
bool intersectTriangleRay(const KzTriangle& tri, const KzRay& ray, KzVector3* point, f32* t);
// t is a distance from p0 along the segment. A segment lying in the plane
// meets the triangle where it passes within reach of an edge or has an end
// inside.
bool intersectTriangleLineSegment(const KzTriangle& tri, const KzLineSegment& seg, KzVector3* point, f32* t);
bool intersectTriangleLineSegment(const KzTriangle& tri, const KzLineSegment& seg, KzVector3* point);
bool isHitTriangleRay(const KzTriangle& tri, const KzRay& ray);
bool isHitTriangleLineSegment(const KzTriangle& tri, const KzLineSegment& seg);
bool isHitTriangleAABB(const KzTriangle& tri, const KzAABB& box);
bool isHitTriangleOBB(const KzTriangle& tri, const KzOBB& box);
bool isHitTriangleTriangle(const KzTriangle& a, const KzTriangle& b);
// The vertical ray against the triangle seen from above: only up-facing
// triangles (normal y > 0) are hit.
bool intersectRayYTriangle(const KzRayY& ray, const KzTriangle& tri, f32* t, ClosestPointResult* rr,
                           ClosestPointResult* rt);
bool isHitRayYTriangle(const KzRayY& ray, const KzTriangle& tri);
// (x, y) against the triangle (x0, y0, x1, y1, x2, y2) by the 2D edge
// functions, no margin.
bool isHitPointTriangle2D(f32 x, f32 y, const f32 tri[6]);

// ---- triangle contacts against segments, capsules, rays and boxes ----------------------------------------
bool calcContactTriangleLineSegment(const KzTriangle& tri, const KzLineSegment& seg, ClosestPointResult* rt,
                                    f32* param);
bool calcContactTriangleCapsule(const KzTriangle& tri, const KzCapsule& capsule, ClosestPointResult* rt,
                                ClosestPointResult* rc);
// Outside the triangle the record's point lies on the ray, its normal
// towards the triangle.
bool calcContactTriangleRay(const KzTriangle& tri, const KzRay& ray, ClosestPointResult* record, f32* t);
// Apart: the closest points (true only at distance exactly 0). Overlapping:
// the least-penetration axis among nine edge axes, the box axes and the
// triangle's plane, one contact with a negative distance.
bool closestPointTriangleAABB(const KzTriangle& tri, const KzAABB& box, ClosestPointResult* rt,
                              ClosestPointResult* rb);
bool calcContactTriangleAABB(const KzTriangle& tri, const KzAABB& box, ClosestPointResult* rt, ClosestPointResult* rb);
bool calcContactTriangleOBB(const KzTriangle& tri, const KzOBB& box, ClosestPointResult* rt, ClosestPointResult* rb);

// ---- the cylinder ---------------------------------------------------------------------------------------
// A cylinder whose ends coincide (no axis) stands for the sphere of its
// radius at p0 in every test.
// Disc crossings: the crossing of the line, ray or segment with the disc's
// plane lies strictly within the radius; the point is always written.
bool intersectLineDisc(const KzLine& line, const KzPlane& plane, const KzVector3& centre, f32 radius, f32* t,
                       KzVector3* point);
bool intersectRayDisc(const KzRay& ray, const KzPlane& plane, const KzVector3& centre, f32 radius, f32* t,
                      KzVector3* point);
// A segment whose ends coincide is its point p0: it crosses where p0 lies
// on the plane (within the float epsilon), with t 0.
bool intersectLineSegmentDisc(const KzLineSegment& seg, const KzPlane& plane, const KzVector3& centre, f32 radius,
                              f32* t, KzVector3* point, f32 slack);
bool isHitLineDisc(const KzLine& line, const KzPlane& plane, const KzVector3& centre, f32 radius);
bool isHitRayDisc(const KzRay& ray, const KzPlane& plane, const KzVector3& centre, f32 radius);
bool isHitLineSegmentDisc(const KzLineSegment& seg, const KzPlane& plane, const KzVector3& centre, f32 radius);
bool calcContactCylinderLine(const KzCylinder& cylinder, const KzLine& line, ClosestPointResult* record, f32* t);
bool calcContactCylinderRay(const KzCylinder& cylinder, const KzRay& ray, ClosestPointResult* record, f32* t);
bool calcContactCylinderLineSegment(const KzCylinder& cylinder, const KzLineSegment& seg, ClosestPointResult* record,
                                    f32* t);
bool calcContactCylinderCapsule(const KzCylinder& cylinder, const KzCapsule& capsule, ClosestPointResult* rc,
                                ClosestPointResult* rcap);
bool isHitCylinderRay(const KzCylinder& cylinder, const KzRay& ray);
bool isHitCylinderLineSegment(const KzCylinder& cylinder, const KzLineSegment& seg);
bool isHitCylinderSphere(const KzCylinder& cylinder, const KzSphere& sphere);
bool isHitCylinderCapsule(const KzCylinder& cylinder, const KzCapsule& capsule);
bool isHitCylinderPlane(const KzCylinder& cylinder, const KzPlane& plane);
bool isHitCylinderAABB(const KzCylinder& cylinder, const KzAABB& box);
bool isHitCylinderOBB(const KzCylinder& cylinder, const KzOBB& box);
bool isHitCylinderTriangle(const KzCylinder& cylinder, const KzTriangle& tri);
