#pragma once
// Small routines that the pair tests and the collision response share
// beside the box-region and triangle-region routines of KzGeomPrimitives.h:
// the cross-section of an oriented box by a plane and the direction of the
// line where two planes meet.
#include "engine/geometry/KzLine.h"
#include "engine/geometry/KzLineSegment.h"
#include "engine/geometry/KzOBB.h"
#include "engine/geometry/KzPlane.h"

// The cross-section of the box by the plane as one chord per face: for each
// face (-r1, +r1, -r2, +r2, -r0, +r0) the first pair of its edges that both
// cross the plane gives a segment between their crossing points. Answers the
// number of segments written (0 to 6).
u32 sliceOBBByPlane(const KzOBB& box, const KzPlane& plane, KzLineSegment out[6]);

// The direction of the line where two planes meet, into out->dir (unit when
// the normals' cross product is long enough, else left as it is). False,
// nothing written, when the planes face the same way and are parallel.
bool calcPlanePlaneDirection(const KzPlane& a, const KzPlane& b, KzLine* out);
