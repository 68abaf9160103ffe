#pragma once
// The ground probes of the IK constraints: a vertical segment cast against
// the collision world (plain, trying an earlier hit's triangle first, or
// within a collected list of collision entries) and the collection of such a
// list around a point. They go through the collision system: without one
// there is no ground. By default its static collision answers (segment
// casts, the sphere's overlapped entries); a test or the game may install
// other queries, and installing null brings the default back.
//
//   sCollision::TriangleInfo hit;
//   if (nCnsGround::castSegment(from, to, param, &hit)) use(hit.mPosition, hit.mNormal);
#include "engine/collision/sCollisionBlockPool.h"
#include "engine/collision/sCollisionHitInfo.h"
#include "engine/collision/sCollisionParam.h"
#include "engine/core/KzVector3.h"

namespace nCnsGround {

struct Queries {
    // A hit fills the record's position and normal. `hint`, when given, is
    // an earlier hit whose triangle is tried first.
    bool (*castSegment)(const KzVector3& from, const KzVector3& to, const sCollision::Param& param,
                        const sCollision::TriangleInfo* hint, sCollision::TriangleInfo* hit);
    // The same cast restricted to the entries of a collected list.
    bool (*castSegmentInList)(const KzVector3& from, const KzVector3& to, const sCollision::PoolArray& list,
                              const sCollision::Param& param, sCollision::TriangleInfo* hit);
    // Fills `list` with the static entries a sphere touches.
    void (*collectSphere)(const KzVector3& centre, f32 radius, f32 margin, const sCollision::Param& param,
                          sCollision::PoolArray* list);
};

// Installs queries (null: the collision system's own again).
void install(const Queries* queries);

bool castSegment(const KzVector3& from, const KzVector3& to, const sCollision::Param& param,
                 sCollision::TriangleInfo* hit);
bool castSegmentHint(const KzVector3& from, const KzVector3& to, const sCollision::Param& param,
                     const sCollision::TriangleInfo* hint, sCollision::TriangleInfo* hit);
// No hit for an empty list.
bool castSegmentInList(const KzVector3& from, const KzVector3& to, const sCollision::PoolArray& list,
                       const sCollision::Param& param, sCollision::TriangleInfo* hit);
// Releases the list's old entries first; it stays empty without a system.
void collectSphere(const KzVector3& centre, f32 radius, const sCollision::Param& param, sCollision::PoolArray* list);
// Gives a collected list back to the collision system.
void releaseList(sCollision::PoolArray* list);

}  // namespace nCnsGround
