#pragma once
// Closed-form sweeps: a sphere (or a box against a plane) moves by `motion`
// against a shape that stands still. Each reduces to a ray, segment or plane
// query against the still shape grown by the radius, then moves the hit back
// onto the real surfaces.
//
// The travel reported (distance output and the moving record's parameter)
// is a length along the motion, never a fraction. The moving record's
// normal points into the still shape, the still record's out of it; the
// still record's parameter is 0 but for a capsule (the axis position of the
// contact). Shapes already touching get the contact test's records and a
// travel of 0. A false result may leave records written with hit 0: read
// them only after true. Every output pointer may be null.
// sweepSphereSphere and sweepSpherePlane (with the line casts) belong to
// this family.
#include "engine/core/KzRect3dCollision.h"
#include "engine/core/KzShapeValues.h"
#include "engine/geometry/ClosestPointResult.h"
#include "engine/geometry/KzAABB.h"
#include "engine/geometry/KzCapsule.h"
#include "engine/geometry/KzOBB.h"
#include "engine/geometry/KzPlane.h"
#include "engine/geometry/KzPlaneXZ.h"
#include "engine/geometry/KzSphere.h"
#include "engine/geometry/KzTriangle.h"

// Touching the plane y = -h (r >= |height|) is contact; a motion within
// 0.001 of level misses without writing anything.
bool sweepSpherePlaneXZ(const KzSphere& sphere, const KzPlaneXZ& plane, const KzVector3& motion, f32* length,
                        ClosestPointResult* rs, ClosestPointResult* rp);
// A contact exactly at the end of the motion counts.
bool sweepSphereCapsule(const KzSphere& sphere, const KzCapsule& capsule, const KzVector3& motion, f32* length,
                        ClosestPointResult* rs, ClosestPointResult* rc);
// The ray from the centre moved back by twice the radius against the box
// grown by the radius; edge and corner regions go on to the edge capsules
// and the corner sphere.
bool sweepSphereAABB(const KzSphere& sphere, const KzAABB& box, const KzVector3& motion, f32* length,
                     ClosestPointResult* rs, ClosestPointResult* rb);
// In the box's frame; the length stays in box-space units.
bool sweepSphereOBB(const KzSphere& sphere, const KzOBB& box, const KzVector3& motion, f32* length,
                    ClosestPointResult* rs, ClosestPointResult* rb);
// The triangle's plane, then the edge beyond which the plane contact lies.
bool sweepSphereTriangle(const KzSphere& sphere, const KzTriangle& tri, const KzVector3& motion, f32* length,
                         ClosestPointResult* rs, ClosestPointResult* rt);
// A mesh triangle with its stored normal; a cleared edge flag turns the
// swept test against that edge into a 0.001 (squared) reach test of the
// plane contact. The record's parameter carries the travel.
bool sweepSphereMeshTriangle(const KzSphere& sphere, const KzTriangle& tri, const KzVector3& normal,
                             const KzVector3& motion, ClosestPointResult* rs, bool edge01, bool edge12, bool edge20);
// The query kernels' form of the two mesh sweeps: they also report whether
// the contact is on the face or on an edge. The sphere rejects a centre more
// than its radius behind the face, takes the resting contact for a motion
// below sqrt(0.001), refuses a motion along the normal, and sets edgeContact
// when the contact normal is not the reversed face normal. The capsule takes
// an overlap at once (fraction 0, edgeContact untouched), otherwise casts
// against the triangle (false beyond maxFraction of the motion) and sweeps
// the sphere at the axis point that comes closest; its edgeContact is set
// when the contact normal IS the reversed face normal. Callers keep each
// flag in the sense its test gives it.
bool sweepSphereMeshTriangle(const KzSphere& sphere, const KzVector3& motion, const KzTriangle& tri,
                             const KzVector3& normal, u8* edgeContact, ClosestPointResult* rs, bool edge01,
                             bool edge12, bool edge20);
bool sweepCapsuleMeshTriangle(const KzCapsule& capsule, const KzTriangle& tri, const KzVector3& normal,
                              const KzVector3& motion, f32 maxFraction, f32* fraction, ClosestPointResult* rc,
                              u8* edgeContact, bool edge01, bool edge12, bool edge20);
// The box's extent sphere along the normal against the plane; the box stops
// 0.001 of travel short of it. Here the moving record's normal points away
// from the plane (towards the box's side) and the plane record's into it.
bool sweepAABBPlane(const KzAABB& box, const KzPlane& plane, const KzVector3& motion, f32* length,
                    ClosestPointResult* rb, ClosestPointResult* rp);
bool sweepAABBPlaneXZ(const KzAABB& box, const KzPlaneXZ& plane, const KzVector3& motion, f32* length,
                      ClosestPointResult* rb, ClosestPointResult* rp);
// Rectangles: the rectangle's plane, then the edge or corner beyond which
// the plane contact lies (edge capsules and corner spheres of the radius).
// region receives the code of the plane contact against the rectangle
// (1 / 2 below / above the first range, 4 / 8 the second; 0 inside) once
// the plane is reached. With oneSided, a motion with any component along
// the front normal (+Y for KzRectXZ) never hits. A sphere whose centre
// already lies within reach of the edge or corner answers true with the
// record at its centre, the normal towards the edge or corner. The record's
// parameter carries the travel. The record is the sphere's; it may be null.
bool sweepSphereRect(const KzSphere& sphere, const KzRect& rect, const KzVector3& motion, ClosestPointResult* rs,
                     s32* region, bool oneSided);
bool sweepSphereRectXZ(const KzSphere& sphere, const KzRectXZ& rect, const KzVector3& motion,
                       ClosestPointResult* rs, s32* region, bool oneSided);
