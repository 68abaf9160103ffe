#pragma once
// Minkowski portal refinement with conservative advancement: the first
// moment at which a moving axis-aligned box touches a sphere, a capsule,
// another box or an oriented box, each of which may move too. Each outer
// step builds and refines a portal of B(t) - A(t) towards the origin, then
// either reports contact or moves time on to where the portal's plane
// reaches the origin.
//
// The sweep* wrappers are the box geometry object's sweeps: the exact
// contact test of the pair first, the portal search only for shapes that are
// apart and a motion that is not negligible. Their distance output and the
// box's parameter are lengths along the motion; the solver's own parameter
// is the fraction of the motion.
#include "engine/core/KzObject.h"
#include "engine/geometry/ClosestPointResult.h"
#include "engine/geometry/KzAABB.h"
#include "engine/geometry/KzCapsule.h"
#include "engine/geometry/KzOBB.h"
#include "engine/geometry/KzSphere.h"

class KzCollisionMpr : public KzObject {
    KZ_DTI_DECLARE(KzCollisionMpr)
public:
    KzCollisionMpr() = default;
    KzCollisionMpr(f32 tolerance, u32 iterationLimit) : mTolerance(tolerance), mIterationLimit(iterationLimit) {}

    // A moves by motionA, B by motionB over the fraction 0..1. True: they
    // touch at some t <= 1 (or overlap at the time reached); both records
    // (required) hold the contact points, the normals (A's towards B) and t.
    // False: no contact within the motion; the records are left alone.
    bool sweep(const KzAABB& a, const KzSphere& b, const KzVector3& motionA, const KzVector3& motionB,
               ClosestPointResult* resultA, ClosestPointResult* resultB) const;
    bool sweep(const KzAABB& a, const KzCapsule& b, const KzVector3& motionA, const KzVector3& motionB,
               ClosestPointResult* resultA, ClosestPointResult* resultB) const;
    bool sweep(const KzAABB& a, const KzAABB& b, const KzVector3& motionA, const KzVector3& motionB,
               ClosestPointResult* resultA, ClosestPointResult* resultB) const;
    bool sweep(const KzAABB& a, const KzOBB& b, const KzVector3& motionA, const KzVector3& motionB,
               ClosestPointResult* resultA, ClosestPointResult* resultB) const;

    // Threshold on squared cross products, on the squared length of a
    // touching vertex and on the refinement's progress.
    f32 mTolerance = 0.001f;
    // Bound of each loop separately (outer steps, discovery, refinement).
    u32 mIterationLimit = 64;
};

// The box moving by `motion` against a resting shape; every pointer optional.
bool sweepAABBSphere(const KzAABB& box, const KzSphere& other, const KzVector3& motion, f32* distance,
                     ClosestPointResult* resultBox, ClosestPointResult* resultOther);
bool sweepAABBCapsule(const KzAABB& box, const KzCapsule& other, const KzVector3& motion, f32* distance,
                      ClosestPointResult* resultBox, ClosestPointResult* resultOther);
bool sweepAABBAABB(const KzAABB& box, const KzAABB& other, const KzVector3& motion, f32* distance,
                   ClosestPointResult* resultBox, ClosestPointResult* resultOther);
bool sweepAABBOBB(const KzAABB& box, const KzOBB& other, const KzVector3& motion, f32* distance,
                  ClosestPointResult* resultBox, ClosestPointResult* resultOther);
