#pragma once
// Horizontal push-out tests: when a sphere or capsule overlaps another
// shape, how far and along which horizontal direction it must move so that
// the two only touch. The pushed shape is the sphere or capsule of the pair
// (of two alike, the second). The push is found by a reverse sweep: the
// pushed shape is set far away along a horizontal direction and swept back
// against the standing shape; the first contact is where it may stand.
//
// Records (each optional): on overlap both get distance -depth, param 0,
// hit 1. The standing shape's record holds a contact point on it and the
// unit push direction n (y 0, from the standing shape towards the pushed
// one); the pushed shape's record the matching point of the pushed shape
// where it stands now and -n. Shapes that do not overlap get the plain
// contact result. A capsule whose ends lie closer than the float epsilon
// (squared) is the sphere at p0.
#include "engine/geometry/ClosestPointResult.h"
#include "engine/geometry/KzAABB.h"
#include "engine/geometry/KzCapsule.h"
#include "engine/geometry/KzOBB.h"
#include "engine/geometry/KzSphere.h"

// b is pushed. Centres too close for a horizontal direction push along +X.
bool calcPenetrationSphereSphere(const KzSphere& a, const KzSphere& b, ClosestPointResult* ra, ClosestPointResult* rb);
// The sphere is pushed. A contact that is already horizontal (normal y
// exactly 0) is returned as it stands.
bool calcPenetrationCapsuleSphere(const KzCapsule& capsule, const KzSphere& sphere, ClosestPointResult* rc,
                                  ClosestPointResult* rs);
// b is pushed. The contact normal's horizontal part gives the direction;
// without one, the sideways direction across a's axis.
bool calcPenetrationCapsuleCapsule(const KzCapsule& a, const KzCapsule& b, ClosestPointResult* ra,
                                   ClosestPointResult* rb);
// The capsule is pushed, along the horizontal part of the box's contact
// normal.
bool calcPenetrationCapsuleOBB(const KzCapsule& capsule, const KzOBB& box, ClosestPointResult* rc,
                               ClosestPointResult* rb);
bool calcPenetrationCapsuleAABB(const KzCapsule& capsule, const KzAABB& box, ClosestPointResult* rc,
                                ClosestPointResult* rb);
// The sphere is pushed towards the nearest point of the box's horizontal
// cross-section at the centre's height; a centre outside the box leaves on
// its own side.
bool calcPenetrationOBBSphere(const KzOBB& box, const KzSphere& sphere, ClosestPointResult* rb,
                              ClosestPointResult* rs);
// The sphere leaves through the nearer x or z face of the box grown by its
// radius (z on a tie), never through the top or bottom.
bool calcPenetrationAABBSphere(const KzAABB& box, const KzSphere& sphere, ClosestPointResult* rb,
                               ClosestPointResult* rs);

// The sideways direction for a contact normal without a horizontal part:
// across the capsule's axis a (= p1 - p0) and the offset of q from the
// axis' line, or, with q on the line, the part of the x axis (the y axis
// when |a.x| > 0.999) across a; its horizontal part made unit. Where that
// has no horizontal length, a horizontal unit vector across the axis: the x
// axis for a vertical one. y and w are 0.
KzVector3 horizontalPushDirection(const KzCapsule& capsule, const KzVector3& axis, const KzVector3& q);
// The side face (x or z, never y) of the box nearest a point inside it:
// out := (the point on that face, its outward normal, the signed separation
// (<= 0 inside), param 0, hit 1). A point outside the box (squared distance
// at least the float epsilon) gets the box point nearest it instead, the
// unit direction to the point, the distance and hit 0.
void nearestSideFaceAABBPoint(const KzAABB& box, const KzVector3& point, ClosestPointResult* out);
