#pragma once
// How a shape authored in a joint's local space is placed in the world, and
// back. The joint-bound geometry and the geometry-2 entries share these
// rules; each picks the rule of its attach mode and hands in the matrices of
// the shape's two ends and the model's scale.
//
//   RULE_TRANSFORM  points times the end's matrix (p * M)
//   RULE_OFFSET     points plus the end's translation (rotation ignored)
//   RULE_SNAP       points at the end's translation (local points ignored)
//   RULE_SPAN       a capsule from joint 0 to joint 1, shortened by the
//                   radius; a sphere transforms, other shapes stay local
//   RULE_NONE       the local shape as it is (a world sphere's setter still
//                   takes its centre)
//   RULE_KEEP       as RULE_NONE, but the setters keep every local point
//
// A cylinder follows the first end with both of its points; a capsule's
// second point follows the second end. Radii scale by s, box extents by S
// per axis; a setter leaves a size alone where its scale is 0, since the
// size cannot be recovered from a zero-scaled world value.
#include "engine/core/KzMatrix.h"
#include "engine/geometry/KzCapsule.h"
#include "engine/geometry/KzCylinder.h"
#include "engine/geometry/KzOBB.h"
#include "engine/geometry/KzSphere.h"

class uModel;

namespace nJointPlacement {

enum Rule : u8 { RULE_TRANSFORM, RULE_OFFSET, RULE_SNAP, RULE_SPAN, RULE_NONE, RULE_KEEP };

// The identity, for ends without a joint.
extern const KzMatrix gPlacementIdentity;
inline const KzMatrix& identityMatrix() { return gPlacementIdentity; }

// The two ends point at their joints' matrices (which stay where they are
// for the frame's short life) or at the unit pose kept in the frame itself,
// so that a frame is built without copying matrices.
struct Frame {
    bool hasModel = false;
    Rule rule = RULE_NONE;
    bool m0IsPose = false;
    bool m1IsPose = false;
    const KzMatrix* pm0 = &identityMatrix();
    const KzMatrix* pm1 = &identityMatrix();
    KzMatrix pose;  // set when an end uses the unit pose
    f32 s = 1.0f;
    KzVector3 S{1.0f, 1.0f, 1.0f, 0.0f};

    const KzMatrix& m0() const { return m0IsPose ? pose : *pm0; }
    const KzMatrix& m1() const { return m1IsPose ? pose : *pm1; }
};

// The unit pose: the rotation of the model's quaternion, the translation of
// its world matrix (no scale).
KzMatrix unitPose(const uModel& model);
// The world matrix of the joint with the number's low 8 bits; the identity
// when the model has none.
const KzMatrix& jointMatrix(const uModel& model, u32 jointNo);
// The largest of the model's scale components, and its scale vector (w 0).
f32 scaleFactor(const uModel& model);
KzVector3 scaleVector(const uModel& model);

KzSphere worldSphere(const Frame& f, const KzSphere& local);
KzCapsule worldCapsule(const Frame& f, const KzCapsule& local);
KzOBB worldOBB(const Frame& f, const KzOBB& local);
KzCylinder worldCylinder(const Frame& f, const KzCylinder& local);
// Start = before (the previous world end) in the joint rules, the local
// start otherwise.
KzCapsule worldSweptSphere(const Frame& f, const KzCapsule& local, const KzVector3& before);

void localSphere(const Frame& f, const KzSphere& world, KzSphere& local);
void localCapsule(const Frame& f, const KzCapsule& world, KzCapsule& local);
void localOBB(const Frame& f, const KzOBB& world, KzOBB& local);
void localCylinder(const Frame& f, const KzCylinder& world, KzCylinder& local);
// The local end from the world end; the local start becomes the end. True
// when the rule places points (the caller then stores the world end as the
// previous one).
bool localSweptSphere(const Frame& f, const KzCapsule& world, KzCapsule& local);

// The joint rules' bounding boxes of the world shapes (w 0).
void sphereBox(const KzSphere& s, KzVector3& mn, KzVector3& mx);
void capsuleBox(const KzVector3& p0, const KzVector3& p1, f32 r, KzVector3& mn, KzVector3& mx);
void obbBox(const KzOBB& b, KzVector3& mn, KzVector3& mx);

// Fallback values of the world getters: size 0.1 without a local shape, 1.0
// for a local shape of another type.
KzSphere fallbackSphere(f32 size);
KzCapsule fallbackCapsule(f32 size);
KzOBB fallbackOBB(f32 size);
KzCylinder fallbackCylinder(f32 size);

}  // namespace nJointPlacement
