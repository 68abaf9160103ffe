// The IK constraints' ground probes.
#include "engine/constraint/CnsGround.h"

#include <atomic>

#include "engine/collision/sCollision.h"
#include "engine/geometry/KzGeomShapes.h"

namespace nCnsGround {

namespace {

KzLineSegment cnsGroundSegment(const KzVector3& from, const KzVector3& to) {
    return KzLineSegment{KzVector3(from.x, from.y, from.z, 0.0f), KzVector3(to.x, to.y, to.z, 0.0f)};
}

// The collision system's own answers: one-sided segment casts into its
// static collision (the hint's triangle tried first; or only the listed
// entries), and the static entries a sphere overlaps.
bool cnsWorldCast(const KzVector3& from, const KzVector3& to, const sCollision::Param& param,
                  const sCollision::TriangleInfo* hint, sCollision::TriangleInfo* hit) {
    sCollision* collision = sCollision::getInstance();
    if (!collision) return false;
    const KzLineSegment segment = cnsGroundSegment(from, to);
    return hint ? collision->castLineSegmentRecord(segment, hint, false, hit, &param) != 0
                : collision->castLineSegment(segment, false, hit, &param) != 0;
}

bool cnsWorldCastInList(const KzVector3& from, const KzVector3& to, const sCollision::PoolArray& list,
                        const sCollision::Param& param, sCollision::TriangleInfo* hit) {
    sCollision* collision = sCollision::getInstance();
    return collision &&
           collision->castLineSegmentList(cnsGroundSegment(from, to), const_cast<sCollision::PoolArray*>(&list), false,
                                          hit, &param) != 0;
}

void cnsWorldCollect(const KzVector3& centre, f32 radius, f32 margin, const sCollision::Param& param,
                     sCollision::PoolArray* list) {
    sCollision* collision = sCollision::getInstance();
    if (!collision) return;
    KzGeomSphere sphere(KzSphere{KzVector3(centre.x, centre.y, centre.z, radius + margin)});
    collision->checkGeometry(&sphere, list, &param);
}

const Queries kCnsWorldQueries{cnsWorldCast, cnsWorldCastInList, cnsWorldCollect};
std::atomic<const Queries*> gCnsGroundQueries{&kCnsWorldQueries};

const Queries* cnsGroundQueries() {
    return sCollision::getInstance() ? gCnsGroundQueries.load(std::memory_order_acquire) : nullptr;
}

// The sphere's margin, as the geometry objects carry it.
constexpr f32 kCnsGroundMargin = 0.04f;
}  // namespace

void install(const Queries* queries) {
    gCnsGroundQueries.store(queries ? queries : &kCnsWorldQueries, std::memory_order_release);
}

bool castSegmentHint(const KzVector3& from, const KzVector3& to, const sCollision::Param& param,
                     const sCollision::TriangleInfo* hint, sCollision::TriangleInfo* hit) {
    const Queries* q = cnsGroundQueries();
    return q && q->castSegment && hit && q->castSegment(from, to, param, hint, hit);
}

bool castSegment(const KzVector3& from, const KzVector3& to, const sCollision::Param& param,
                 sCollision::TriangleInfo* hit) {
    return castSegmentHint(from, to, param, nullptr, hit);
}

bool castSegmentInList(const KzVector3& from, const KzVector3& to, const sCollision::PoolArray& list,
                       const sCollision::Param& param, sCollision::TriangleInfo* hit) {
    const Queries* q = cnsGroundQueries();
    return q && q->castSegmentInList && hit && list.mCount != 0 && q->castSegmentInList(from, to, list, param, hit);
}

void collectSphere(const KzVector3& centre, f32 radius, const sCollision::Param& param, sCollision::PoolArray* list) {
    if (!list) return;
    releaseList(list);
    const Queries* q = cnsGroundQueries();
    if (q && q->collectSphere) q->collectSphere(centre, radius, kCnsGroundMargin, param, list);
}

void releaseList(sCollision::PoolArray* list) {
    if (!list) return;
    list->release();
    list->mpData = nullptr;
    list->mCount = 0;
    list->mFull = 0;
}

}  // namespace nCnsGround
