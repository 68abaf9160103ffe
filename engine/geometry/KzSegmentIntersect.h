#pragma once
// First crossings of a segment with another shape: the first point of the
// segment, going from p0 towards p1, that lies on the other shape's surface,
// its distance from p0 (a length, never a fraction) and one record per side.
// The segment's normal points into the other shape, the other record's out
// of it, unless a routine says otherwise; a capsule record's parameter is
// the axis position of the point. Every output pointer may be null.
// intersectLineSegmentSphere (with the sphere queries of the line casts)
// belongs to this family.
#include "engine/geometry/ClosestPointResult.h"
#include "engine/geometry/KzAABB.h"
#include "engine/geometry/KzCapsule.h"
#include "engine/geometry/KzLineSegment.h"
#include "engine/geometry/KzOBB.h"
#include "engine/geometry/KzPlaneXZ.h"
#include "engine/geometry/KzTriangle.h"

// The crossing with the plane y = -h within the segment; never for a segment
// whose ends differ by less than 0.001 in height.
bool intersectLineSegmentPlaneXZ(const KzLineSegment& seg, const KzPlaneXZ& plane, f32* t, ClosestPointResult* rs,
                                 ClosestPointResult* rp);
// From p0 inside the capsule: the contact of the segment with the capsule,
// the segment record's parameter 0. A cap met exactly at an end of the
// segment is no hit; the side met exactly at p1 is.
bool intersectLineSegmentCapsule(const KzLineSegment& seg, const KzCapsule& capsule, f32* t,
                                 ClosestPointResult* rs, ClosestPointResult* rc);
// Wholly inside: the records at p1 with the signed separation; from inside
// outwards: t is the length from p1 back to the face left through and the
// segment's normal is that face's outward normal.
bool intersectLineSegmentAABB(const KzLineSegment& seg, const KzAABB& box, f32* t, ClosestPointResult* rs,
                              ClosestPointResult* rb);
// In the box's frame; t in box-space units. A segment with a squared length
// of at most 0.001 is its point p0.
bool intersectLineSegmentOBB(const KzLineSegment& seg, const KzOBB& box, f32* t, ClosestPointResult* rs,
                             ClosestPointResult* rb);
// The crossing with the triangle's plane inside the triangle (margin -0.01
// on the doubled area; the records are written also when it lies outside);
// a segment in the triangle's plane (within 0.001) meets the edge whose line
// comes nearest, its normal then the segment's direction.
bool intersectLineSegmentTriangle(const KzLineSegment& seg, const KzTriangle& tri, f32* t, ClosestPointResult* rs,
                                  ClosestPointResult* rt);
