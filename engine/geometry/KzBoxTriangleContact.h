#pragma once
// The oriented box against a triangle: first contact of the box moving by a
// vector, and the distance or penetration of the two at rest, on the GJK
// solver and its expanding polytope. Beside them the triangle record of the
// world queries' kernels and the face test of the polytope's start.
//
//   ClosestPointResult onBox, onTriangle;
//   if (sweepOBBTriangle(box, tri, motion, &onBox, &onTriangle, true)) ... onBox.param is the fraction
#include "engine/geometry/ClosestPointResult.h"
#include "engine/geometry/KzOBB.h"
#include "engine/geometry/KzPlane.h"
#include "engine/geometry/KzTriangle.h"

// A triangle with its plane and edges (vectors with w 0).
struct alignas(16) KzTriangleRecord {
    KzVector3 p0, p1, p2;
    KzVector3 user;      // the caller's value, copied
    KzPlane plane;       // the given unit normal, d = -(p0 . n)
    KzVector3 e1, e2;    // p2 - p0, p1 - p0
    f32 length1, length2;
    KzVector3 unit1, unit2;
};

void setupTriangleRecord(KzTriangleRecord* out, const KzVector3& p0, const KzVector3& p1, const KzVector3& p2,
                         const KzVector3& user, const KzVector3& normal);

// True when p and the origin lie strictly on the same side of the plane of
// a, b, c (whatever the face's orientation).
bool isFaceSeeingPoint(const KzVector3& a, const KzVector3& b, const KzVector3& c, const KzVector3& p);
// True when the origin lies inside the tetrahedron: every face sees its
// opposite corner's side.
bool isOriginInside(const KzVector3& a, const KzVector3& b, const KzVector3& c, const KzVector3& d);

// The box moving by `motion` against the resting triangle. False (records
// reset) without contact; at fraction 0 the penetration run's records when
// `penetration` is set, else the cast's; otherwise the contact points at
// the fraction, distance 0, param = the fraction, hit 1.
bool sweepOBBTriangle(const KzOBB& box, const KzTriangle& triangle, const KzVector3& motion,
                      ClosestPointResult* onBox, ClosestPointResult* onTriangle, bool penetration);
// Distance (apart) or penetration (negative distance) with contact points.
bool calcContactOBBTriangle(const KzOBB& box, const KzTriangle& triangle, ClosestPointResult* onBox,
                            ClosestPointResult* onTriangle);
