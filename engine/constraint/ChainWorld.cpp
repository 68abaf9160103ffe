// The chain simulation's world stage on the collision system: the static
// entries around a chain are collected once per frame into a result list,
// and the joints are swept against that list only.
#include "engine/collision/sCollisionBlockPool.h"
#include "engine/collision/sCollisionParam.h"
#include "engine/collision/sCollisionQuery.h"
#include "engine/constraint/ChainSim.h"
#include "engine/geometry/KzGeomShapes.h"

namespace {

// What the stage keeps between collecting and sweeping: the list and the
// filter it was collected with.
struct ChainWorldList {
    sCollision::HitList list;
    sCollision::Param param;
};

void* chainWorldCollect(const KzAABB& box, u32 type, u32 filter) {
    sCollision* col = sCollision::getInstance();
    if (!col) return nullptr;
    auto* held = new ChainWorldList;
    held->param.setFilter(type, filter, 0xFFFFFFFFu, 0);
    KzGeomAABB shape(box);
    col->checkGeometry(&shape, &held->list, &held->param);
    return held;
}

void chainWorldRelease(void* list) {
    auto* held = static_cast<ChainWorldList*>(list);
    if (!held) return;
    if (sCollision* col = sCollision::getInstance()) col->freePoolBlock(&held->list);
    delete held;
}

// The centre where the shape touches (the stop less the cast's 0.1 clearance)
// and the surface normal there.
bool chainWorldAnswer(u32 code, const KzVector3& end, const sCollision::TriangleInfo& out, KzVector3* point,
                      KzVector3* normal) {
    if (!code) return false;
    const KzVector3 n(out.mNormal.x, out.mNormal.y, out.mNormal.z, 0.0f);
    if (point) *point = KzVector3(end.x - n.x * 0.1f, end.y - n.y * 0.1f, end.z - n.z * 0.1f, 0.0f);
    if (normal) *normal = n;
    return true;
}

bool chainWorldSweepSphere(void* list, const KzVector3& from, const KzVector3& to, f32 radius, KzVector3* point,
                           KzVector3* normal) {
    sCollision* col = sCollision::getInstance();
    auto* held = static_cast<ChainWorldList*>(list);
    if (!col || !held) return false;
    KzVector3 end = to;
    sCollision::TriangleInfo out;
    const u32 code = col->castSphereList(&end, from, KzSphere{KzVector3(0, 0, 0, radius)}, &held->list, &out,
                                         &held->param);
    return chainWorldAnswer(code, end, out, point, normal);
}

bool chainWorldSweepCapsule(void* list, const KzVector3& p0, const KzVector3& p1, const KzVector3& motion, f32 radius,
                            KzVector3* point, KzVector3* normal) {
    sCollision* col = sCollision::getInstance();
    auto* held = static_cast<ChainWorldList*>(list);
    if (!col || !held) return false;
    KzCapsule capsule;
    capsule.p0 = KzVector3(0, 0, 0, 0);
    capsule.p1 = KzVector3(p1.x - p0.x, p1.y - p0.y, p1.z - p0.z, 0.0f);
    capsule.r = radius;
    KzVector3 end = p0 + motion;
    sCollision::TriangleInfo out;
    const u32 code = col->castCapsuleParamList(&end, p0, capsule, &held->list, &out, &held->param);
    return chainWorldAnswer(code, end, out, point, normal);
}

}  // namespace

const nChainWorld::Query* nChainWorld::collisionQuery() {
    static const Query query{chainWorldCollect, chainWorldRelease, chainWorldSweepSphere, chainWorldSweepCapsule};
    return &query;
}
