#pragma once
// Contacts against one height-field cell, presented either as a flat
// horizontal rectangle (KzQuadXZ) or as a planar rectangle in any
// orientation (KzQuad). The cell is first taken as its plane; a contact that
// falls outside the rectangle moves to its nearest edge or corner.
//
// Region code of a point against a cell: bit 1 below the first range (x < x0,
// or alpha = u0 . (X - c0) < 0), 2 above it, 4 below the second range (z <
// z0, or beta = u1 . (X - c0) < 0), 8 above it. Edges: 1 c0-c1, 2 c2-c3,
// 4 c0-c2, 8 c1-c3; corners: 5 c0, 6 c2, 9 c1, 10 c3.
#include "engine/core/KzRect3dCollision.h"
#include "engine/core/KzShapeValues.h"
#include "engine/geometry/ClosestPointResult.h"
#include "engine/geometry/KzLineSegment.h"
#include "engine/geometry/KzSphere.h"

// The flat cell: corners (x0, z0), (x0, z1), (x1, z0), (x1, z1), then its height.
using KzQuadXZ = KzRect3dXZ;
// The planar cell: corners c0..c3, its plane, the edges c2 - c0 and c1 - c0
// with their lengths and unit directions.
using KzQuad = KzRect3dCollision;

// The segment (a capsule's axis) against the cell: t the distance along the
// segment of its contact point; the record describes the cell (a point on
// it, the normal towards the segment). The flat cell is a two-sided sheet,
// the planar one solid behind its plane.
bool calcContactLineSegmentQuadXZ(const KzLineSegment& seg, const KzQuadXZ& cell, f32& t, ClosestPointResult& record);
bool calcContactLineSegmentQuad(const KzLineSegment& seg, const KzQuad& cell, f32& t, ClosestPointResult& record);
// The sphere against the planar cell; code receives the region of the
// sphere's point nearest the plane when the sphere reaches the plane.
bool calcContactSphereQuad(const KzSphere& sphere, const KzQuad& cell, ClosestPointResult& record, u32& code);
