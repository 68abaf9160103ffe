#include "engine/ai/cAISvDynamicPathFinding.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/ai/cAIPathTrace.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/resource/cResource.h"
#include "engine/system/cFrameClock.h"
#include "engine/unit/uCoord.h"

KZ_DTI_DEFINE(cAISvDynamicPathFinding, cAIService, 0, 0);
KZ_DTI_DEFINE_NAMED(cAISvDynamicPathFinding::UnitManagement, "cAISvDynamicPathFinding::UnitManagement", KzObject, 0,
                    0, true);
KZ_DTI_DEFINE_NAMED(cAISvDynamicPathFinding::UnitManagement::Unit, "cAISvDynamicPathFinding::UnitManagement::Unit",
                    KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(cAISvDynamicPathFinding::TraceManagement, "cAISvDynamicPathFinding::TraceManagement", KzObject, 0,
                    0, true);
KZ_DTI_DEFINE_NAMED(cAISvDynamicPathFinding::GroupManagement, "cAISvDynamicPathFinding::GroupManagement", KzObject,
                    0, 0, true);
KZ_DTI_DEFINE_NAMED(cAISvDynamicPathFinding::GroupManagement::Group,
                    "cAISvDynamicPathFinding::GroupManagement::Group", KzObject, 0, 0, true);

namespace {

// A point through a whole matrix with its homogeneous divide; a w of
// exactly 0 gives the zero vector.
KzVector3 dynTransformCoord(const KzMatrix& m, const KzVector3& p) {
    const f32 x = p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0];
    const f32 y = p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1];
    const f32 z = p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2];
    const f32 w = p.x * m.m[0][3] + p.y * m.m[1][3] + p.z * m.m[2][3] + m.m[3][3];
    if (w == 0.0f) return {0.0f, 0.0f, 0.0f, 0.0f};
    return {x / w, y / w, z / w, 0.0f};
}

// Moves closer than this (squared) do not count.
constexpr f32 kDynMoveEpsilonSq = 1.0000001e-6f;
// Outline points closer than this (squared) are one.
constexpr f32 kDynDuplicateSq = 0.001f;

struct DynBox {
    KzVector3 min;
    KzVector3 max;
};

bool dynOverlap(const DynBox& a, const DynBox& b) {
    return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y &&
           a.min.z <= b.max.z && b.min.z <= a.max.z;
}

// Which side of a->b the point q lies on, on the ground plane.
f32 dynTurn(const KzVector3& a, const KzVector3& b, const KzVector3& q) {
    return (b.z - a.z) * (q.x - a.x) - (q.z - a.z) * (b.x - a.x);
}

}  // namespace

// ---- group management ----

cAISvDynamicPathFinding::GroupManagement::GroupManagement() = default;

void cAISvDynamicPathFinding::GroupManagement::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    list->add(KzProperty::accessor<KzProperty::TYPE_F32, &GroupManagement::getRange, &GroupManagement::setRange>(
        "mRange", 0, this));
    list->add(KzProperty::field("mDeltaTime", 0, this, &mDeltaTime));
}

bool cAISvDynamicPathFinding::GroupManagement::unitMoved(const UnitManagement::Unit& unit) const {
    if (!unit.mpUnit) return false;
    if (mWatchedOnly && !unit.mWatched) return false;
    return (unit.mpUnit->mPos - unit.mLastPos).lengthSq() > kDynMoveEpsilonSq;
}

bool cAISvDynamicPathFinding::GroupManagement::update(std::mutex* traceLock) {
    auto& units = mUnits.mUnits;
    if (units.empty()) return false;
    bool moved = false;
    for (const auto& unit : units) moved = moved || unitMoved(*unit);
    if (!moved && !mDirty) return false;
    mDirty = 0;

    // Cluster: each unit's box reaches out by its half extents plus the range.
    const u32 n = static_cast<u32>(units.size());
    std::vector<DynBox> boxes(n);
    for (u32 i = 0; i < n; ++i) {
        const UnitManagement::Unit& unit = *units[i];
        const KzVector3 at = unit.mpUnit ? unit.mpUnit->mPos : KzVector3(0.0f, 0.0f, 0.0f, 0.0f);
        const KzVector3 reach(unit.mBox.extent.x + mRange, unit.mBox.extent.y + mRange, unit.mBox.extent.z + mRange);
        boxes[i] = {at - reach, at + reach};
    }
    std::vector<s32> group(n, -1);
    s32 next = 0;
    for (u32 i = 0; i < n; ++i) {
        for (u32 j = 0; j < n; ++j) {
            if (j == i || group[j] == -1 || group[j] == group[i]) continue;
            if (!dynOverlap(boxes[i], boxes[j])) continue;
            if (group[i] == -1) {
                group[i] = group[j];
            } else {
                const s32 low = std::min(group[i], group[j]);
                group[i] = group[j] = low;
            }
        }
        if (group[i] == -1) group[i] = next++;
        for (u32 j = i + 1; j < n; ++j) {
            if (group[j] == -1 && dynOverlap(boxes[i], boxes[j])) group[j] = group[i];
        }
    }
    const u32 count = static_cast<u32>(next);

    // Which groups changed.
    std::vector<u8> changed(count, mForceAllChanged ? 1 : 0);
    mForceAllChanged = 0;
    for (u32 i = 0; i < n; ++i) {
        UnitManagement::Unit& unit = *units[i];
        if (group[i] == unit.mGroup) {
            if (unitMoved(unit)) {
                changed[static_cast<u32>(group[i])] = 1;
                unit.mLastPos = unit.mpUnit->mPos;
            }
        } else {
            changed[static_cast<u32>(group[i])] = 1;
            if (unit.mGroup >= 0 && static_cast<u32>(unit.mGroup) < count) changed[static_cast<u32>(unit.mGroup)] = 1;
        }
        unit.mGroup = group[i];
    }

    // Traces that go around a changed group look for it again.
    if (traceLock) {
        std::lock_guard<std::mutex> guard(*traceLock);
        for (cAIPathTrace* trace : mTraces.mTraces) {
            if (!trace || trace->mDetourActive != 1) continue;
            const s32 index = trace->mDynamicGroupIndex;
            if (index >= 0 && static_cast<u32>(index) < count && changed[static_cast<u32>(index)]) {
                trace->mDynamicRecheck = 1;
            }
        }
    }

    // The new group list: changed groups rebuild their outlines, the others
    // keep theirs.
    const u32 oldCount = getGroupCount();
    std::vector<std::unique_ptr<Group>> groups;
    groups.reserve(count);
    std::vector<KzVector3> corners;
    for (u32 g = 0; g < count; ++g) {
        auto built = std::make_unique<Group>();
        if (changed[g] || g >= oldCount) {
            for (u32 i = 0; i < n; ++i) {
                if (group[i] == static_cast<s32>(g)) built->mMembers.push_back(i);
            }
            corners.clear();
            for (u32 member : built->mMembers) {
                const UnitManagement::Unit& unit = *units[member];
                const KzVector3& e = unit.mBox.extent;
                for (u32 c = 0; c < 8; ++c) {
                    const KzVector3 local((c & 1) ? e.x : -e.x, (c & 2) ? e.y : -e.y, (c & 4) ? e.z : -e.z);
                    const KzVector3 inUnit = dynTransformCoord(unit.mBox.coord, local);
                    corners.push_back(unit.mpUnit ? dynTransformCoord(unit.mpUnit->getWorldMatrix(), inUnit) : inUnit);
                }
            }
            if (!corners.empty()) {
                buildOutline(built.get(), PLANE_XZ, corners.data(), static_cast<u32>(corners.size()));
            }
        } else {
            const Group& old = *mGroups[g];
            built->mBounds = old.mBounds;
            built->mOutline = old.mOutline;
            built->mMembers = old.mMembers;
        }
        groups.push_back(std::move(built));
    }
    mGroups = std::move(groups);
    return true;
}

void cAISvDynamicPathFinding::GroupManagement::buildOutline(Group* group, u32 plane, const KzVector3* points,
                                                            u32 count) {
    if (!group) return;
    group->mOutline.clear();
    KzVector3 lo(FLT_MAX, FLT_MAX, FLT_MAX, 0.0f);
    KzVector3 hi(-FLT_MAX, -FLT_MAX, -FLT_MAX, 0.0f);
    std::vector<KzVector3> p;
    p.reserve(count);
    for (u32 i = 0; points && i < count; ++i) {
        const KzVector3& q = points[i];
        lo = {std::min(lo.x, q.x), std::min(lo.y, q.y), std::min(lo.z, q.z), 0.0f};
        hi = {std::max(hi.x, q.x), std::max(hi.y, q.y), std::max(hi.z, q.z), 0.0f};
        KzVector3 flat(q.x, q.y, q.z, 0.0f);
        if (plane == PLANE_YZ) flat.x = 0.0f;
        if (plane == PLANE_XZ) flat.y = 0.0f;
        if (plane == PLANE_XY) flat.z = 0.0f;
        p.push_back(flat);
    }
    group->mBounds = KzAABB{lo, hi};
    const f32 top = hi.y;
    for (size_t i = 0; i < p.size(); ++i) {
        for (size_t j = i + 1; j < p.size();) {
            if ((p[j] - p[i]).lengthSq() < kDynDuplicateSq) {
                p.erase(p.begin() + static_cast<std::ptrdiff_t>(j));
            } else {
                ++j;
            }
        }
    }

    std::vector<KzVector3> hull;
    if (plane == PLANE_XZ && p.size() >= 3) {
        size_t pivot = 0;
        for (size_t i = 1; i < p.size(); ++i) {
            if (p[i].z < p[pivot].z) pivot = i;
        }
        std::swap(p[0], p[pivot]);
        std::vector<f32> cosine(p.size(), 0.0f);
        for (size_t i = 1; i < p.size(); ++i) {
            const KzVector3 d = p[i] - p[0];
            const f32 length = d.length();
            const f32 c = length > 0.0f ? d.x / length : 1.0f;
            cosine[i] = std::clamp(c, -1.0f, 1.0f);
        }
        for (size_t i = 1; i < p.size(); ++i) {
            for (size_t j = i + 1; j < p.size(); ++j) {
                if (cosine[j] < cosine[i]) {
                    std::swap(cosine[i], cosine[j]);
                    std::swap(p[i], p[j]);
                }
            }
        }
        hull.assign(p.begin(), p.begin() + 3);
        for (size_t k = 3; k < p.size(); ++k) {
            const KzVector3& q = p[k];
            if (dynTurn(hull[hull.size() - 2], hull.back(), q) >= 0.0f) {
                hull.push_back(q);
                continue;
            }
            hull.back() = q;
            while (hull.size() >= 3 &&
                   dynTurn(hull[hull.size() - 3], hull[hull.size() - 2], hull.back()) < 0.0f) {
                hull.erase(hull.end() - 2);
            }
        }
    } else {
        hull = p;
    }
    group->mOutline.reserve(hull.size());
    for (const KzVector3& q : hull) group->mOutline.push_back({q.x, top, q.z, 0.0f});
}

// ---- service ----

cAISvDynamicPathFinding::cAISvDynamicPathFinding() = default;

cAISvDynamicPathFinding::~cAISvDynamicPathFinding() {
    if (mpDynamicPath) mpDynamicPath->release();
    mpDynamicPath = nullptr;
}

void cAISvDynamicPathFinding::createProperty(KzPropertyList* list) {
    cAIService::createProperty(list);
    list->add(KzProperty::objectField("mGroup", KzProperty::TYPE_CLASS, 0, this, &mGroup, &GroupManagement::DTI));
}

void cAISvDynamicPathFinding::move() {
    if (mGroup.mTimer <= 0.0f) {
        mGroup.update(&mTraceLock);
        mGroup.mTimer = mGroup.mDeltaTime;
        return;
    }
    const cFrameClock* clock = cFrameClock::getInstance();
    mGroup.mTimer -= clock ? clock->getDeltaTime() : 1.0f;
}

void cAISvDynamicPathFinding::registerTrace(cAIPathTrace* trace) {
    if (!trace) return;
    std::lock_guard<std::mutex> guard(mTraceLock);
    auto& traces = mGroup.mTraces.mTraces;
    if (std::find(traces.begin(), traces.end(), trace) == traces.end()) traces.push_back(trace);
}

void cAISvDynamicPathFinding::unregisterTrace(cAIPathTrace* trace) {
    std::lock_guard<std::mutex> guard(mTraceLock);
    auto& traces = mGroup.mTraces.mTraces;
    traces.erase(std::remove(traces.begin(), traces.end(), trace), traces.end());
}

bool cAISvDynamicPathFinding::hasTrace(const cAIPathTrace* trace) {
    std::lock_guard<std::mutex> guard(mTraceLock);
    const auto& traces = mGroup.mTraces.mTraces;
    return std::find(traces.begin(), traces.end(), trace) != traces.end();
}

u32 cAISvDynamicPathFinding::addUnit(uCoord* unit, const KzOBB& box, bool watched) {
    auto& units = mGroup.mUnits.mUnits;
    u32 index = 0;
    for (; index < units.size(); ++index) {
        if (units[index]->mpUnit == unit) break;
    }
    if (index == units.size()) {
        units.push_back(std::make_unique<UnitManagement::Unit>());
        // A unit has not moved since it was listed.
        if (unit) units.back()->mLastPos = unit->mPos;
    }
    UnitManagement::Unit& entry = *units[index];
    entry.mpUnit = unit;
    entry.mBox.assign(box);
    entry.mWatched = watched ? 1 : 0;
    mGroup.mDirty = 1;
    mGroup.mForceAllChanged = 1;
    return index;
}

bool cAISvDynamicPathFinding::removeUnit(const uCoord* unit) {
    auto& units = mGroup.mUnits.mUnits;
    for (size_t i = 0; i < units.size(); ++i) {
        if (units[i]->mpUnit != unit) continue;
        units.erase(units.begin() + static_cast<std::ptrdiff_t>(i));
        // Member indices of later units shift: every group is built again.
        mGroup.mDirty = 1;
        mGroup.mForceAllChanged = 1;
        if (units.empty()) mGroup.mGroups.clear();
        return true;
    }
    return false;
}

void cAISvDynamicPathFinding::setDynamicPath(cResource* resource) {
    if (resource) resource->addRef();
    if (mpDynamicPath) mpDynamicPath->release();
    mpDynamicPath = resource;
}
