// The IK constraints' ground probes.
#include "engine/constraint/CnsGround.h"

#include <atomic>

namespace nCnsGround {

namespace {
std::atomic<const Queries*> gCnsGroundQueries{nullptr};

const Queries* cnsGroundQueries() {
    return sCollision::getInstance() ? gCnsGroundQueries.load(std::memory_order_acquire) : nullptr;
}

// The sphere's margin, as the geometry objects carry it.
constexpr f32 kCnsGroundMargin = 0.04f;
}  // namespace

void install(const Queries* queries) { gCnsGroundQueries.store(queries, std::memory_order_release); }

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
