// The zone test: which elements of a listener's layout hold it now.
#include "engine/collision/cDynamicBVHCollision.h"
#include "engine/collision/cGridCollision.h"
#include "engine/geometry/KzGeomShapes.h"
#include "engine/zone/ShapeInfoBase.h"
#include "engine/zone/cContentsPool.h"
#include "engine/zone/cLayoutElement.h"
#include "engine/zone/cZoneLayout.h"
#include "engine/zone/cZoneListener.h"
#include "engine/zone/rZone.h"
#include "engine/zone/sZone.h"

using nZone::cLayoutElement;

struct sZone::TestContext {
    KzGeomAABB query;
    u32 slot = 0;
    KzArray* hits = nullptr;
    cZoneListener* listener = nullptr;
    cZoneLayout* layout = nullptr;
    cZoneLayout::cInGameGroupManager* group = nullptr;
    s32 kind = 0;  // 0 point, 1 segment
    KzVector3 point;
    KzLineSegment segment;
    u32 rule = 0;
    sZone* zone = nullptr;
};

namespace {

cLayoutElement* zoneTestHit(const KzArray* hits, u32 i) { return static_cast<cLayoutElement*>(hits->mpArray[i]); }

u32 zoneTestTreeCallback(void* receiver, KzGeometry*, void* object, void*) {
    auto* c = static_cast<sZone::TestContext*>(receiver);
    return c->zone->testCandidate(*c, static_cast<cLayoutElement*>(object)) ? 1u : 0u;
}

void zoneTestWalkTree(sZone::TestContext& c, cZoneLayout::cDynamicBVHMaster* master) {
    if (master == nullptr || master->mDynamicBVH.getRoot() == nullptr) return;
    master->mDynamicBVH.checkGeometry(&c.query, &c, &zoneTestTreeCallback, nullptr, false, static_cast<s32>(c.slot));
}

const rZone::BoundRecord* zoneTestBoundOf(const sZone::TestContext& c, const cLayoutElement* element) {
    if (c.group != nullptr) return c.group->getBoundRecord(element);
    const rZone* r = c.layout->getResource();
    return r != nullptr ? r->getBoundRecord(element->mIndex) : nullptr;
}

bool zoneTestBoxesOverlap(const KzAABB& q, const rZone::BoundRecord& b) {
    return q.minpos.x <= b.mMax[0] && b.mMin[0] <= q.maxpos.x && q.minpos.y <= b.mMax[1] && b.mMin[1] <= q.maxpos.y &&
           q.minpos.z <= b.mMax[2] && b.mMin[2] <= q.maxpos.z;
}

bool zoneTestShapeHits(const sZone::TestContext& c, const nZone::ShapeInfoBase* shape, const KzVector3& point,
                       const KzLineSegment& segment) {
    switch (c.kind) {
        case 0: return shape->isHitPoint(point);
        case 1: return shape->isHitSegment(segment);
        default: return true;
    }
}

// Orderings for KzArray::sort: true keeps the element after its predecessor.
bool zoneTestGroupOrder(KzObject* element, KzObject* earlier, void*) {
    return static_cast<cLayoutElement*>(element)->mGroupID < static_cast<cLayoutElement*>(earlier)->mGroupID;
}
bool zoneTestPriorityInGroupOrder(KzObject* element, KzObject* earlier, void*) {
    const auto* a = static_cast<cLayoutElement*>(element);
    const auto* b = static_cast<cLayoutElement*>(earlier);
    return a->mGroupID == b->mGroupID && a->mPriority < b->mPriority;
}
bool zoneTestPriorityOrder(KzObject* element, KzObject* earlier, void*) {
    return static_cast<cLayoutElement*>(element)->mPriority < static_cast<cLayoutElement*>(earlier)->mPriority;
}

struct ZoneTestGridParam {
    sZone::TestContext* context;
};

u32 zoneTestGridCallback(void* owner, void*, u32 index, const cGridCollision::QueryStamp* stamp) {
    auto* c = static_cast<sZone::TestContext*>(owner);
    cLayoutElement* element = c->layout->getElementOf(c->group, index);
    if (element == nullptr || element->mIsDynamic) return 0;
    const rZone::BoundRecord* bound = zoneTestBoundOf(*c, element);
    if (bound != nullptr && stamp != nullptr && stamp->mThreadSlot < cGridCollision::THREAD_SLOT_NUM &&
        stamp->mLevel < cGridCollision::LEVEL_NUM) {
        u32& seen = const_cast<rZone::BoundRecord*>(bound)->mStamps[stamp->mThreadSlot * cGridCollision::LEVEL_NUM + stamp->mLevel];
        if (seen == stamp->mStamp) return 0;
        seen = stamp->mStamp;
    }
    c->zone->testCandidate(*c, element);
    return 1;
}

}  // namespace

bool sZone::checkListener(cZoneListener* listener) {
    if (listener == nullptr || listener->mpZoneLayout == nullptr) return false;
    ScopedLock hold(this, mLockTest);
    const u32 index = listener->mTargetZoneLayoutIndex;
    cZoneLayout* layout = getLayout(index);
    if (layout == nullptr || layout != listener->mpZoneLayout || listener->mSlot != layout->mIndex) {
        resetHandle(listener);
        return false;
    }
    TestContext c;
    c.zone = this;
    c.slot = getThreadSlot();
    c.hits = &mSlots[c.slot].hits;
    c.hits->mLength = 0;
    ++mSlots[c.slot].stamp;
    c.listener = listener;
    c.layout = layout;
    c.rule = listener->mPriorityRuleType;
    c.kind = 0;
    const KzVector3 world = listener->getPosition();
    const KzVector3 offset = layout->mWorldOffset;
    c.point = KzVector3(world.x - offset.x, world.y - offset.y, world.z - offset.z, 0.0f);
    c.query.mAABB.minpos = KzVector3(c.point.x - 1.0f, c.point.y - 1.0f, c.point.z - 1.0f, 0.0f);
    c.query.mAABB.maxpos = KzVector3(c.point.x + 1.0f, c.point.y + 1.0f, c.point.z + 1.0f, 0.0f);
    return testLayout(c);
}

bool sZone::testLayout(TestContext& c) {
    switch (c.layout->getMode()) {
        case rZone::MODE_PER_GROUP: {
            auto* only = static_cast<cZoneLayout::cInGameGroupManager*>(c.listener->mpGroupManager);
            bool result = false;
            if (only != nullptr && only->mpSystemOwner == c.layout) {
                c.group = only;
                result = testGroup(c);
            } else {
                for (u32 j = 0; j < c.layout->getGroupManagerNum(); ++j) {
                    c.group = c.layout->getGroupManager(j);
                    if (c.group != nullptr) result = testGroup(c) || result;
                }
            }
            if (c.rule != cZoneListener::RULE_PER_GROUP) result = reportHits(c) || result;
            return result;
        }
        case rZone::MODE_WHOLE:
            testWhole(c);
            return reportHits(c);
        default:
            return testAll(c);
    }
}

bool sZone::testGroup(TestContext& c) {
    if (c.rule == cZoneListener::RULE_PER_GROUP) c.hits->mLength = 0;
    zoneTestWalkTree(c, c.group->mpDynamicBvhMaster);
    const rZone::cGroupManager* record = c.group->mpResourceGroupManager;
    bool handled = false;
    // The grid is searched whether or not every element is in the tree: it
    // holds the static elements, the tree the moving ones.
    if (record != nullptr && record->hasGrid()) handled = queryGrid(c, record->mpGrid);
    if (!handled) addGlobalElements(c);
    if (c.rule == cZoneListener::RULE_PER_GROUP) return reportHits(c);
    return false;
}

bool sZone::testWhole(TestContext& c) {
    c.group = nullptr;
    zoneTestWalkTree(c, c.layout->getLayoutTree());
    const rZone* r = c.layout->getResource();
    bool handled = false;
    if (r != nullptr && r->hasGrid()) handled = queryGrid(c, r->getGrid());
    if (!handled) addGlobalElements(c);
    if (c.rule == cZoneListener::RULE_PER_GROUP) filterPerGroup(c);
    return false;
}

bool sZone::queryGrid(TestContext& c, cGridCollision* grid) {
    if (c.kind == 0) {
        const KzAABB& bounds = grid->getBounds();
        const KzVector3& p = c.point;
        if (p.x < bounds.minpos.x || p.y < bounds.minpos.y || p.z < bounds.minpos.z || p.x > bounds.maxpos.x ||
            p.y > bounds.maxpos.y || p.z > bounds.maxpos.z) {
            return false;
        }
        const u32* first = nullptr;
        u32 count = 0;
        if (!grid->getCell(p, &first, &count)) return false;
        for (u32 i = 0; i < count; ++i) {
            // A moving element's cells are where it was authored; the tree
            // reports it where it is.
            cLayoutElement* element = c.layout->getElementOf(c.group, first[i]);
            if (element != nullptr && !element->mIsDynamic) testCandidate(c, element);
        }
        return true;
    }
    KzGeomLineSegment segment;
    segment.mLineSegment = c.segment;
    return grid->checkCallback(&segment, &c, &zoneTestGridCallback, nullptr, c.slot) != 0;
}

bool sZone::passesPriority(TestContext& c, const cLayoutElement* element, bool* displacing) const {
    *displacing = false;
    if (c.rule > cZoneListener::RULE_HIGHEST || c.hits->mLength == 0) return true;
    const s32 top = zoneTestHit(c.hits, 0)->mPriority;
    if (element->mPriority < top) return false;
    *displacing = element->mPriority > top;
    return true;
}

bool sZone::testCandidate(TestContext& c, cLayoutElement* element) {
    if (element == nullptr || !element->isActive()) return false;
    bool displacing = false;
    if (!passesPriority(c, element, &displacing)) return false;
    if (!element->mIsDynamic) {
        const rZone::BoundRecord* bound = nullptr;
        if (c.group != nullptr) {
            bound = c.group->getBoundRecord(element);
        } else {
            if (c.listener->mpGroupManager != nullptr) return false;
            const rZone* r = c.layout->getResource();
            bound = r != nullptr ? r->getBoundRecord(element->mIndex) : nullptr;
        }
        if (bound != nullptr && !zoneTestBoxesOverlap(c.query.mAABB, *bound)) return false;
    }
    const nZone::ShapeInfoBase* shape = element->getShape();
    if (shape == nullptr || !zoneTestShapeHits(c, shape, c.point, c.segment)) return false;
    if (displacing) removeLowerPriority(c, element);
    c.hits->add(element);
    return true;
}

void sZone::addGlobalElements(TestContext& c) {
    const u32 target = c.listener->mTargetShapeType;
    if (target != cZoneListener::ANY_SHAPE && target != nZone::SHAPE_GLOBAL) return;
    const u32 count = c.group != nullptr ? (c.group->mpResourceGroupManager != nullptr ? c.group->mpResourceGroupManager->mGlobalNum : 0)
                                         : c.layout->getGlobalCount();
    for (u32 i = 0; i < count; ++i) {
        cLayoutElement* element =
            c.group != nullptr ? c.layout->getGroupGlobalElement(c.group, i) : c.layout->getGlobalElement(i);
        if (element == nullptr || !element->isActive()) continue;
        bool displacing = false;
        if (!passesPriority(c, element, &displacing)) continue;
        if (displacing) removeLowerPriority(c, element);
        c.hits->add(element);
    }
}

bool sZone::testAll(TestContext& c) {
    c.hits->mLength = 0;
    c.group = nullptr;
    const auto* only = static_cast<const cZoneLayout::cInGameGroupManager*>(c.listener->mpGroupManager);
    const bool filterGroup = only != nullptr && only->mpSystemOwner == c.layout && only->mpResourceGroupManager != nullptr;
    const s32 groupId = filterGroup ? only->mpResourceGroupManager->mGroupID : -1;
    const u32 target = c.listener->mTargetShapeType;
    // This search works in world space: the offset is not taken off.
    const KzVector3 point = c.listener->getPosition();
    const cZoneListener::Posture posture = c.listener->getPosture();
    KzLineSegment segment;
    segment.p0 = posture.p0;
    segment.p1 = posture.p1;
    for (u32 i = 0; i < c.layout->getElementNum(); ++i) {
        cLayoutElement* element = c.layout->getElement(i);
        if (element == nullptr || (filterGroup && element->mGroupID != groupId) || !element->isActive()) continue;
        bool displacing = false;
        if (!passesPriority(c, element, &displacing)) continue;
        const nZone::ShapeInfoBase* shape = element->getShape();
        if (shape == nullptr) continue;
        if (target != cZoneListener::ANY_SHAPE && shape->getShapeType() != target) continue;
        if (!zoneTestShapeHits(c, shape, point, segment)) continue;
        if (displacing) removeLowerPriority(c, element);
        c.hits->add(element);
    }
    switch (c.rule) {
        case cZoneListener::RULE_PER_GROUP:
            filterPerGroup(c);
            return reportHits(c);
        case cZoneListener::RULE_HIGHEST:
            c.hits->sort(&zoneTestPriorityOrder, nullptr);
            return reportHits(c);
        case cZoneListener::RULE_ALL:
            return reportHits(c);
        default:
            return false;
    }
}

void sZone::removeLowerPriority(TestContext& c, const cLayoutElement* element) {
    if (c.rule == cZoneListener::RULE_PER_GROUP) {
        for (u32 i = 0; i < c.hits->mLength;) {
            if (zoneTestHit(c.hits, i)->mGroupID == element->mGroupID) {
                c.hits->eraseAt(i);
            } else {
                ++i;
            }
        }
    } else if (c.rule == cZoneListener::RULE_HIGHEST || c.rule == cZoneListener::RULE_ALL) {
        c.hits->mLength = 0;
    }
}

void sZone::filterPerGroup(TestContext& c) {
    c.hits->sort(&zoneTestGroupOrder, nullptr);
    c.hits->sort(&zoneTestPriorityInGroupOrder, nullptr);
    s32 group = static_cast<s32>(0x80000000u);
    s32 priority = 0;
    for (u32 i = 0; i < c.hits->mLength;) {
        const cLayoutElement* element = zoneTestHit(c.hits, i);
        if (element == nullptr) {
            ++i;
            continue;
        }
        if (element->mGroupID != group) {
            group = element->mGroupID;
            priority = element->mPriority;
        } else if (element->mPriority < priority) {
            c.hits->eraseAt(i);
            continue;
        }
        ++i;
    }
}

bool sZone::reportHits(TestContext& c) {
    const u32 stamp = mSlots[c.slot].stamp;
    for (u32 i = 0; i < c.hits->mLength; ++i) {
        cLayoutElement* element = zoneTestHit(c.hits, i);
        if (!c.listener->mCallNotified) continue;
        if (c.listener->mCallSingleOnContentsGroup) {
            // A hit without a contents list has nothing to share a call
            // with: it is reported once, like any other list.
            nZone::cContentsPool::cContentsList* list = element->getContentsList();
            if (list != nullptr) {
                if (list->mStamps[c.slot] == stamp) continue;
                list->mStamps[c.slot] = stamp;
            }
        }
        c.listener->addHit(element);
    }
    return c.hits->mLength != 0;
}
