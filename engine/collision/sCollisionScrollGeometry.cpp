// Scroll-geometry units as a source of the world queries: the walker's
// pass over the registry's trees and the one procedure every query kind
// runs for a unit, which hands each part to the query's own part test.
#include "engine/collision/sCollisionHitInfo.h"
#include "engine/collision/sCollisionParam.h"
#include "engine/collision/sCollisionQuery.h"
#include "engine/collision/sCollisionSbcObject.h"
#include "engine/collision/uScrollCollisionGeometry.h"
#include "engine/geometry/KzGeomShapes.h"

namespace {

// Moving sources need bit 0x8 of the Param's sources and its filter set.
constexpr u32 kScrollSourceUnits = 0x8;

u32 scrollUnitLeaf(void* receiver, KzGeometry* shape, void* object, void*) {
    auto* c = static_cast<sCollision::QueryContext*>(receiver);
    const auto* record = static_cast<const sCollision::SbcObject::cRegisterInfo*>(object);
    uScrollCollisionGeometry* unit = record && record->mRegistered ? record->mpUnit : nullptr;
    // Only a unit that moves takes part: a stopped one is out of play.
    if (!unit || !unit->isMoveEnable()) return 0;
    return c->callScroll(shape, unit) ? 1u : 0u;
}

}  // namespace

u32 sCollision::walkScrollGeometryUnits(KzGeometry* geometry, QueryContext* context) {
    const Param* p = context ? context->mpParam : nullptr;
    if (!p || !p->mFilterSet || !(p->mSources & kScrollSourceUnits)) return 0;
    SbcObject* registry = mpSbcObject;
    if (!registry || !registry->mEnabled || registry->getRegisteredNum() == 0) return 0;
    KzGeometry* shape = context->mUseAltGeometry ? context->mpAltWorld : geometry;
    if (!shape) return 0;
    u32 result = 0;
    for (u32 group = 0; group < GROUP_NUM; ++group) {
        if (!(p->mGroupMask & (1u << group))) continue;
        for (s32 state : {SbcObject::STATE_STILL, SbcObject::STATE_MOVING}) {
            cDynamicBVHCollision& tree = registry->getTree(state, group);
            if (!tree.getRoot()) continue;
            result |= tree.checkGeometry(shape, context, scrollUnitLeaf, nullptr, false, -1);
            context->mpGeometry = geometry;
            context->mpHit = nullptr;
        }
    }
    return result;
}

bool sCollision::checkScrollGeometry(KzGeometry* shape, QueryContext* context, uScrollCollisionGeometry* unit,
                                     ScrCollisionInfo* info, ScrollPartTest test) {
    const Param* p = context ? context->mpParam : nullptr;
    if (!p || !unit || !test) return false;
    if (p->mIgnoreMode == 2 && p->mIgnoreObject == unit) return false;
    if (!unit->checkScrollFilter(p->mKindMask, p->mGroupMask)) return false;
    if (shape && !shape->isHitAABB(*unit->getAABB())) return false;
    const u32 slot = getThreadSlot();
    SbcInfo hit;
    hit.setScrollGeometry(unit, 0, mSlotFirstPlacement[slot], mSlotSecondPlacement[slot]);
    // The bounds object the enter kernels write: the walk shape's segment or
    // box, carried into the unit's frame for a placed unit.
    KzGeomAABB boundsBox;
    KzGeomLineSegment boundsSegment;
    boundsBox.setMargin(0.04f);
    boundsSegment.setMargin(0.04f);
    KzGeometry* bounds = nullptr;
    if (!context->mUseAltGeometry && shape) {
        if (shape->mType == KZ_GEOM_LINESEGMENT) {
            boundsSegment.copy(shape);
            bounds = &boundsSegment;
        } else if (shape->mType == KZ_GEOM_AABB) {
            boundsBox.copy(shape);
            bounds = &boundsBox;
        }
    }
    SbcInfo* outer = context->mpHit;
    context->mpHit = &hit;
    if (hit.mMoving) context->callEnterLocal(bounds, &hit);
    else context->callEnterWorld(bounds, &hit);
    KzGeometry* boxTest = context->mUseAltGeometry ? context->mpAltCurrent : bounds;
    bool result = false;
    for (u32 i = 0; i < unit->getGeometryNum(); ++i) {
        uScrollCollisionGeometry::cGeometryInfo* part = unit->getGeometryInfo(i);
        if (!part->isActive() || !part->getGeometry()) continue;
        u32 word = part->mAttr[uScrollCollisionGeometry::ATTR_ATTRIBUTE];
        if (!checkFilter(p->mAttrFilter, &word)) continue;
        hit.mElement = static_cast<u16>(i);
        hit.mAttribute = part->mAttr;
        if (!p->acceptCandidate(&hit)) continue;
        if (boxTest && !boxTest->isHitAABB(part->mAABB)) continue;
        if (test(this, context, &hit, part->getGeometry(), info, unit, i)) result = true;
    }
    context->mpHit = outer;
    return result;
}
