#include "engine/sound_unit/uSoundOcclusion.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/core/KzPropertyList.h"
#include "engine/geometry/KzGeomPrimitives.h"
#include "engine/sound_unit/SoundUnitCommon.h"
#include "engine/zone/cContentsPool.h"
#include "engine/zone/ShapeInfoPanel.h"
#include "engine/zone/cLayoutElement.h"
#include "engine/zone/rZone.h"

KZ_DTI_DEFINE_NAMED(nSoundOcclusion::cCategory, "nSoundOcclusion::cCategory", nSoundZoneBase::cSoundZoneContents, 0,
                    0, true);
KZ_DTI_DEFINE_NAMED(nSoundOcclusion::cBaseContents, "nSoundOcclusion::cBaseContents", nSoundOcclusion::cCategory, 0,
                    0, true);
KZ_DTI_DEFINE_NAMED(nSoundOcclusion::cFreeWorkContents, "nSoundOcclusion::cFreeWorkContents",
                    nSoundOcclusion::cCategory, 0, 0, true);
KZ_DTI_DEFINE(cSoundOcclusionListener, cSoundZoneListener, 0, 0);
KZ_DTI_DEFINE(cSoundOcclusionLayoutInfo, cSoundLayoutInfo, 0, 0);
KZ_DTI_DEFINE(uSoundOcclusion, uSoundZoneBase, 0, 0);
KZ_DTI_DEFINE_NAMED(uSoundOcclusion::cOcclusionGroupManager, "uSoundOcclusion::cOcclusionGroupManager",
                    uSoundZoneBase::cGroupManager, 0, 0, true);
KZ_DTI_DEFINE_NAMED(uSoundOcclusion::cHollowManager, "uSoundOcclusion::cHollowManager", KzObject, 0, 0, true);

namespace {

constexpr f32 kOcclusionEpsilon = 1.1920929e-7f;

const nZone::ShapeInfoPanel* occlusionPanelOf(const nZone::cLayoutElement* element) {
    if (element == nullptr) return nullptr;
    const nZone::ShapeInfoBase* shape = element->getShape();
    if (shape == nullptr || shape->getShapeType() != nZone::SHAPE_PANEL) return nullptr;
    return static_cast<const nZone::ShapeInfoPanel*>(shape);
}

f32 occlusionEdgeDistance(const KzVector3& a, const KzVector3& b, const KzVector3& point) {
    KzLineSegment edge{a, b};
    return std::sqrt(sqDistanceSegmentPoint(edge, point, nullptr));
}

}  // namespace

// ---- Contents ----

nSoundOcclusion::cCategory::cCategory() { setCategory("SoundOcclusion"); }

nSoundOcclusion::cBaseContents::cBaseContents() {
    setName("Base");
    mUse = true;
}

void nSoundOcclusion::cBaseContents::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    cZoneContents::createProperty(list);
    list->add(P::field("HollowID", 0, this, &mHollowID));
    list->add(P::field("HollowPriority", 0, this, &mHollowPriority));
    list->add(P::field("Option", 0, this, &mOption));
    list->add(P::group("SurroundingDist"));
    list->add(P::field("Line [0 - 1]", 0, this, &mLine[LINE_01]));
    list->add(P::field("Line [0 - 3]", 0, this, &mLine[LINE_03]));
    list->add(P::field("Line [1 - 2]", 0, this, &mLine[LINE_12]));
    list->add(P::field("Line [2 - 3]", 0, this, &mLine[LINE_23]));
    list->add(P::groupEnd());
    list->add(P::field("VolumeRate", 0, this, &mVolumeRate));
}

nSoundOcclusion::cFreeWorkContents::cFreeWorkContents() { setName("FreeWork"); }

void nSoundOcclusion::cFreeWorkContents::createProperty(KzPropertyList* list) {
    cZoneContents::createProperty(list);
    list->add(KzProperty::array("FreeWork", 0, this, &mFreeWork[0], 4));
}

// ---- Layout info ----

void cSoundOcclusionLayoutInfo::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    cSoundLayoutInfo::createProperty(list);
    list->add(P::field("mUseType", P::ATTR_NOSAVE, this, &mUseType));
    list->add(P::field("mBoundingBoxIndex", P::ATTR_NOSAVE, this, &mBoundingBoxIndex));
    list->add(P::field("mHollowManagerIndex", 0, this, &mHollowManagerIndex));
    list->add(P::array("mContentsIndex", 0, this, &mContentsIndex[0], KIND_NUM));
}

void cSoundOcclusionLayoutInfo::bindContents(nZone::cLayoutElement* element) {
    bindTable(element, mContentsIndex, KIND_NUM, this);
}

const KzDTI* cSoundOcclusionLayoutInfo::getContentsClass(u32 kind) const {
    switch (kind) {
        case KIND_BASE:
            return &nSoundOcclusion::cBaseContents::DTI;
        case KIND_FREE_WORK:
            return &nSoundOcclusion::cFreeWorkContents::DTI;
        default:
            return nullptr;
    }
}

void uSoundOcclusion::cHollowManager::createProperty(KzPropertyList* list) {
    list->add(KzProperty::field("mHollowId", 0, this, &mHollowId));
}

// ---- Unit ----

uSoundOcclusion::uSoundOcclusion() = default;

uSoundOcclusion::~uSoundOcclusion() {
    clearHollowManagers();
    releaseListener();
}

void uSoundOcclusion::createProperty(KzPropertyList* list) {
    uSoundZoneBase::createProperty(list);
    list->add(KzProperty::field("mZoneListener", KzProperty::ATTR_NOSAVE, this, &mZoneListener));
    list->add(KzProperty::field("mIsUseZoneSystemSpaceDivision", 0, this, &mIsUseZoneSystemSpaceDivision));
}

nSoundOcclusion::cBaseContents* uSoundOcclusion::baseOf(const nZone::cLayoutElement* element) const {
    return static_cast<nSoundOcclusion::cBaseContents*>(
        getContentsOfKind(element, cSoundOcclusionLayoutInfo::KIND_BASE));
}

nSoundOcclusion::cBaseContents* uSoundOcclusion::resourceBaseOf(rZone* zone, const nZone::cLayoutElement* element) const {
    // A resource element finds its contents in the resource's own pool.
    const cSoundLayoutInfo* info = getLayoutInfo(element);
    if (info == nullptr) return nullptr;
    const s32 index = info->getContentsIndex(cSoundOcclusionLayoutInfo::KIND_BASE);
    const nZone::cContentsPool::cContentsList* list =
        element->mpContentsPool != nullptr ? element->getContentsList()
                                           : zone->getContentsPool()->getList(element->mContentsPoolID);
    cZoneContents* contents = list != nullptr && index >= 0 ? list->getContents(static_cast<u32>(index)) : nullptr;
    return nSoundUnit::kindOf<nSoundOcclusion::cBaseContents>(contents);
}

void uSoundOcclusion::setZone(rZone* zone) {
    if (zone == nullptr) return;
    std::lock_guard<std::mutex> guard(mDataLock);
    uSoundZoneBase::setZone(zone);
    classifyPanels();
    buildPairs(false);
    buildPairs(true);
    buildHollowManagers(zone);
}

void uSoundOcclusion::move() {
    std::lock_guard<std::mutex> guard(mDataLock);
    followParent();
    resetHitFlags();
    if (moveDynamicPanels() && !mIsUseZoneSystemSpaceDivision) buildPairs(true);
    mPrevWorldMatrix = mWorldMatrix;
}

void uSoundOcclusion::classifyPanels() {
    cZoneLayout* layout = getZoneLayout();
    if (layout == nullptr) return;
    for (u32 i = 0; i < layout->getElementNum(); ++i) {
        const nZone::cLayoutElement* element = layout->getElement(i);
        cSoundOcclusionLayoutInfo* info = infoOf(element);
        if (info == nullptr) continue;
        if (occlusionPanelOf(element) == nullptr) {
            info->mUseType = cSoundOcclusionLayoutInfo::USE_NONE;
            continue;
        }
        const nSoundOcclusion::cBaseContents* base = baseOf(element);
        if (base == nullptr) continue;
        info->mUseType = (base->mOption & nSoundOcclusion::cBaseContents::OPTION_DYNAMIC)
                             ? cSoundOcclusionLayoutInfo::USE_DYNAMIC
                             : cSoundOcclusionLayoutInfo::USE_STATIC;
    }
}

void uSoundOcclusion::buildPairs(bool dynamic) {
    std::vector<Pair>& pairs = dynamic ? mDynamicPairs : mStaticPairs;
    cZoneLayout* layout = getZoneLayout();
    if (layout == nullptr) return;

    struct Candidate {
        bool done = false;
        bool taken = false;
        u32 element = 0;
        s32 partner = -1;
        f32 distance = FLT_MAX;
        bool shaped = false;
        KzVector3 centre{};
    };
    std::vector<Candidate> c;
    for (u32 i = 0; i < layout->getElementNum(); ++i) {
        const nZone::cLayoutElement* element = layout->getElement(i);
        const nSoundOcclusion::cBaseContents* base = baseOf(element);
        if (base == nullptr) continue;
        if (((base->mOption & nSoundOcclusion::cBaseContents::OPTION_DYNAMIC) != 0) != dynamic) continue;
        Candidate cand;
        cand.element = i;
        if (const nZone::ShapeInfoBase* shape = element->getShape()) {
            cand.shaped = true;
            cand.centre = shape->getCenterPos();
        }
        c.push_back(cand);
    }

    const f32 limit = PAIR_DISTANCE * PAIR_DISTANCE;
    for (;;) {
        bool found = false;
        for (u32 i = 0; i < c.size(); ++i) {
            if (c[i].done || !c[i].shaped) continue;
            s32 best = -1;
            f32 bestSq = FLT_MAX;
            for (u32 j = 0; j < c.size(); ++j) {
                if (j == i || c[j].done || !c[j].shaped) continue;
                const f32 sq = (c[j].centre - c[i].centre).lengthSq();
                if (sq < bestSq) {
                    bestSq = sq;
                    best = static_cast<s32>(j);
                }
            }
            if (best < 0 || bestSq > limit) {
                c[i].partner = -1;
                c[i].done = true;
            } else {
                c[i].partner = best;
                c[i].distance = std::sqrt(bestSq);
                found = true;
            }
        }
        for (u32 i = 0; i < c.size(); ++i) {
            if (c[i].done || c[i].partner < 0) continue;
            Candidate& p = c[static_cast<u32>(c[i].partner)];
            if (!p.done && p.partner == static_cast<s32>(i)) {
                c[i].done = true;
                p.done = true;
            }
        }
        if (!found) break;
    }

    std::vector<Pair> built;
    for (u32 i = 0; i < c.size(); ++i) {
        if (c[i].taken) continue;
        Pair pair;
        pair.first = static_cast<s32>(c[i].element);
        if (c[i].partner >= 0) {
            Candidate& p = c[static_cast<u32>(c[i].partner)];
            pair.second = static_cast<s32>(p.element);
            p.taken = true;
        }
        c[i].taken = true;
        // Pair indices live in 16 bits: pairs past them are never tested.
        const u16 index = built.size() < 0xFFFF ? static_cast<u16>(built.size()) : 0xFFFF;
        for (s32 e : {pair.first, pair.second}) {
            if (e < 0) continue;
            const nZone::cLayoutElement* element = layout->getElement(static_cast<u32>(e));
            if (cSoundOcclusionLayoutInfo* info = infoOf(element)) info->mBoundingBoxIndex = index;
            const nZone::ShapeInfoPanel* panel = occlusionPanelOf(element);
            if (panel == nullptr) continue;
            for (const KzVector3& v : panel->mVertex) {
                if (pair.empty) {
                    pair.box.minpos = KzVector3(v.x, v.y, v.z, 0.0f);
                    pair.box.maxpos = pair.box.minpos;
                    pair.empty = false;
                    continue;
                }
                pair.box.minpos = KzVector3(std::min(pair.box.minpos.x, v.x), std::min(pair.box.minpos.y, v.y),
                                            std::min(pair.box.minpos.z, v.z), 0.0f);
                pair.box.maxpos = KzVector3(std::max(pair.box.maxpos.x, v.x), std::max(pair.box.maxpos.y, v.y),
                                            std::max(pair.box.maxpos.z, v.z), 0.0f);
            }
        }
        built.push_back(pair);
    }
    if (built.size() > 0xFFFF) built.resize(0xFFFF);
    pairs.swap(built);
}

void uSoundOcclusion::clearHollowManagers() {
    for (cHollowManager* h : mHollowManagers) delete h;
    mHollowManagers.clear();
}

void uSoundOcclusion::buildHollowManagers(rZone* zone) {
    clearHollowManagers();
    if (zone == nullptr) return;
    std::vector<s16> ids;
    std::vector<const nSoundOcclusion::cBaseContents*> bases(zone->getElementNum(), nullptr);
    for (u32 i = 0; i < zone->getElementNum(); ++i) {
        bases[i] = resourceBaseOf(zone, zone->getElement(i));
        if (bases[i] != nullptr && bases[i]->mHollowID >= 0 && bases[i]->mHollowID <= 32766)
            ids.push_back(bases[i]->mHollowID);
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    for (u32 j = 0; j < ids.size(); ++j) {
        auto* h = new cHollowManager();
        h->mHollowId = ids[j];
        for (u32 i = 0; i < zone->getElementNum(); ++i) {
            cSoundOcclusionLayoutInfo* info = infoOf(zone->getElement(i));
            if (info == nullptr || bases[i] == nullptr || bases[i]->mHollowID != ids[j]) continue;
            h->mIndexArray.push_back(i);
            info->mHollowManagerIndex = static_cast<s16>(j);
        }
        // Highest priority first; entries of priority -1 or lower stay where they are.
        std::vector<u32>& a = h->mIndexArray;
        for (u32 k = 0; k < a.size(); ++k) {
            s32 best = -1;
            s32 bestPriority = -1;
            for (u32 m = k; m < a.size(); ++m) {
                const s32 p = bases[a[m]]->mHollowPriority;
                if (p > bestPriority) {
                    bestPriority = p;
                    best = static_cast<s32>(m);
                }
            }
            if (best >= 0) std::swap(a[k], a[static_cast<u32>(best)]);
        }
        mHollowManagers.push_back(h);
    }
}

bool uSoundOcclusion::moveDynamicPanels() {
    if (mpParentModel == nullptr || !matrixChanged(mWorldMatrix, mPrevWorldMatrix) || mDynamicPairs.empty())
        return false;
    cZoneLayout* layout = getZoneLayout();
    if (layout == nullptr) return false;
    for (const Pair& pair : mDynamicPairs)
        for (s32 e : {pair.first, pair.second})
            if (e >= 0) rebuildShape(layout->getElement(static_cast<u32>(e)));
    return true;
}

// ---- The factor ----

f32 uSoundOcclusion::calcOcclusion(const KzVector3& listener, const KzVector3& voice) {
    std::lock_guard<std::mutex> guard(mDataLock);
    const KzVector3 o = mZoneListener.getLayoutOffset();
    KzLineSegment segment{listener - o, voice - o};
    if ((voice - listener).lengthSq() < kOcclusionEpsilon) return 1.0f;
    cZoneLayout* layout = getZoneLayout();
    return calcListOcclusion(layout, segment, false) * calcListOcclusion(layout, segment, true);
}

f32 uSoundOcclusion::calcListOcclusion(cZoneLayout* layout, const KzLineSegment& segment, bool dynamic) {
    const std::vector<Pair>& pairs = dynamic ? mDynamicPairs : mStaticPairs;
    if (layout == nullptr || pairs.empty()) return 1.0f;
    const u32 useType = dynamic ? cSoundOcclusionLayoutInfo::USE_DYNAMIC : cSoundOcclusionLayoutInfo::USE_STATIC;
    // Only the elements of pairs whose box the segment touches can occlude;
    // they are visited in the layout's group order, as a walk over every
    // group would meet them.
    struct Candidate {
        u64 order;
        const nZone::cLayoutElement* element;
    };
    thread_local std::vector<Candidate> candidates;
    candidates.clear();
    // The segment's own box rejects most pair boxes before the exact test.
    const KzVector3 lo(std::min(segment.p0.x, segment.p1.x), std::min(segment.p0.y, segment.p1.y),
                       std::min(segment.p0.z, segment.p1.z), 0.0f);
    const KzVector3 hi(std::max(segment.p0.x, segment.p1.x), std::max(segment.p0.y, segment.p1.y),
                       std::max(segment.p0.z, segment.p1.z), 0.0f);
    for (size_t k = 0; k < pairs.size(); ++k) {
        const KzAABB& box = pairs[k].box;
        if (pairs[k].empty || box.minpos.x > hi.x || box.maxpos.x < lo.x || box.minpos.y > hi.y ||
            box.maxpos.y < lo.y || box.minpos.z > hi.z || box.maxpos.z < lo.z)
            continue;
        if (!isHitAABBLineSegment(box, segment)) continue;
        for (s32 e : {pairs[k].first, pairs[k].second}) {
            if (e < 0) continue;
            const nZone::cLayoutElement* element = layout->getElement(static_cast<u32>(e));
            if (element == nullptr) continue;
            const cZoneLayout::cInGameGroupManager* group = layout->getGroupManager(element->mLayoutGroupIndex);
            if (groupElement(group, element->mIndexOfLayoutGroup) != element) continue;  // in no group's walk
            const cSoundOcclusionLayoutInfo* info = infoOf(element);
            if (info == nullptr || info->mUseType != useType || info->mBoundingBoxIndex != k) continue;
            candidates.push_back({(static_cast<u64>(element->mLayoutGroupIndex) << 32) | element->mIndexOfLayoutGroup,
                                  element});
        }
    }
    if (candidates.empty()) return 1.0f;
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate& a, const Candidate& b) { return a.order < b.order; });
    f32 result = 1.0f;
    u32 skippedGroup = 0xFFFFFFFFu;
    for (const Candidate& c : candidates) {
        const nZone::cLayoutElement* element = c.element;
        if (element->mLayoutGroupIndex == skippedGroup || !element->isActive()) continue;
        const nZone::ShapeInfoPanel* panel = occlusionPanelOf(element);
        PanelHit hit;
        if (panel == nullptr || !segmentHitsPanel(panel, segment, &hit)) continue;
        const nZone::cLayoutElement* h = resolveHollow(layout, element, segment, &hit);
        const nSoundOcclusion::cBaseContents* b = baseOf(h);
        if (b != nullptr) {
            const f32 m = edgeFactor(occlusionPanelOf(h), b, hit);
            result *= b->mVolumeRate + (1.0f - b->mVolumeRate) * (1.0f - m);
        }
        if (groupId(layout->getGroupManager(element->mLayoutGroupIndex)) != -1) skippedGroup = element->mLayoutGroupIndex;
    }
    return result;
}

bool uSoundOcclusion::segmentHitsPanel(const nZone::ShapeInfoPanel* panel, const KzLineSegment& segment,
                                       PanelHit* hit) {
    if (panel == nullptr) return false;
    for (u32 t = 0; t < 2; ++t) {
        KzVector3 point;
        if (intersectTriangleLineSegment(panel->getTriangle(t), segment, &point)) {
            hit->triangle = t + 1;
            hit->point = KzVector3(point.x, point.y, point.z, 0.0f);
            return true;
        }
    }
    return false;
}

const nZone::cLayoutElement* uSoundOcclusion::resolveHollow(cZoneLayout* layout, const nZone::cLayoutElement* element,
                                                            const KzLineSegment& segment, PanelHit* hit) const {
    const cSoundOcclusionLayoutInfo* info = infoOf(element);
    const nSoundOcclusion::cBaseContents* base = baseOf(element);
    if (element->mGroupID == -1 || info == nullptr || base == nullptr || info->mHollowManagerIndex < 0 ||
        static_cast<u32>(info->mHollowManagerIndex) >= mHollowManagers.size())
        return element;
    for (u32 index : mHollowManagers[static_cast<u32>(info->mHollowManagerIndex)]->mIndexArray) {
        const nZone::cLayoutElement* member = layout->getElement(index);
        if (member == nullptr) continue;
        const nSoundOcclusion::cBaseContents* b = baseOf(member);
        if (b != nullptr && b->mHollowPriority <= base->mHollowPriority) break;
        PanelHit other;
        if (segmentHitsPanel(occlusionPanelOf(member), segment, &other)) {
            *hit = other;
            return member;
        }
    }
    return element;
}

f32 uSoundOcclusion::edgeFactor(const nZone::ShapeInfoPanel* panel, const nSoundOcclusion::cBaseContents* b,
                                const PanelHit& hit) {
    if (panel == nullptr || b == nullptr) return 1.0f;
    const KzVector3* c = panel->mVertex;
    const KzVector3& h = hit.point;
    auto sq = [&](u32 i) { return (c[i] - h).lengthSq(); };
    u32 corner;
    if (hit.triangle == 1) {
        if (sq(1) >= sq(0) && sq(3) >= sq(0))
            corner = 0;
        else if (sq(0) >= sq(1) && sq(3) >= sq(1))
            corner = 1;
        else
            corner = 3;
    } else if (hit.triangle == 2) {
        if (sq(1) >= sq(2) && sq(3) >= sq(2))
            corner = 2;
        else if (sq(2) >= sq(1) && sq(3) >= sq(1))
            corner = 1;
        else
            corner = 3;
    } else {
        return 1.0f;
    }
    using B = nSoundOcclusion::cBaseContents;
    // The corner's two edges: their ends and fade lines.
    static const u32 kEdges[4][2][3] = {
        {{0, 1, B::LINE_01}, {0, 3, B::LINE_03}},
        {{0, 1, B::LINE_01}, {1, 2, B::LINE_12}},
        {{1, 2, B::LINE_12}, {2, 3, B::LINE_23}},
        {{0, 3, B::LINE_03}, {2, 3, B::LINE_23}},
    };
    f32 d[2];
    f32 s[2];
    for (u32 e = 0; e < 2; ++e) {
        d[e] = occlusionEdgeDistance(c[kEdges[corner][e][0]], c[kEdges[corner][e][1]], h);
        s[e] = b->mLine[kEdges[corner][e][2]];
    }
    const bool inverted = (b->mOption & B::OPTION_INVERT_FADE) != 0;
    f32 r[2];
    for (u32 e = 0; e < 2; ++e) {
        const bool within = s[e] > 0.0f && s[e] * s[e] > d[e] * d[e];
        r[e] = inverted ? (within ? 1.0f - d[e] / s[e] : 0.0f) : (within ? d[e] / s[e] : 1.0f);
    }
    if (inverted) {
        if (r[0] <= kOcclusionEpsilon && r[1] <= kOcclusionEpsilon) return 0.0f;
        return std::max(r[0], r[1]);
    }
    return std::min(r[0], r[1]);
}
