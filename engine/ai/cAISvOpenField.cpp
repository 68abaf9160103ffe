#include "engine/ai/cAISvOpenField.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/ai/cAISvPathFinding.h"
#include "engine/ai/rAIWayPoint.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/resource/rArchive.h"
#include "engine/resource/sResource.h"
#include "engine/unit/uCoord.h"

KZ_DTI_DEFINE(cAISvOpenField, cAIService, 0, 0);

namespace {

// Column and row steps of the eight directions (up is toward smaller rows).
constexpr s32 kFieldDx[9] = {-1, 0, 1, -1, 0, 1, -1, 0, 1};
constexpr s32 kFieldDz[9] = {-1, -1, -1, 0, 0, 0, 1, 1, 1};

// "%0*d" with at most 7 zeros: a number as wide as the digit width or wider
// gets none.
void fieldNumber(char* out, u32 size, u32 digits, u32 number) {
    char text[16];
    std::snprintf(text, sizeof(text), "%u", number);
    const u32 length = static_cast<u32>(std::strlen(text));
    u32 zeros = digits > length ? digits - length : 0;
    if (zeros > 7) zeros = 7;
    char padded[32] = {};
    std::memset(padded, '0', zeros);
    std::snprintf(padded + zeros, sizeof(padded) - zeros, "%s", text);
    std::snprintf(out, size, "%s", padded);
}

}  // namespace

cAISvOpenField::cAISvOpenField() = default;

cAISvOpenField::~cAISvOpenField() {
    disconnectAll();
    for (cResource* r : mPending) {
        if (r) r->release();
    }
    mPending.clear();
}

void cAISvOpenField::createProperty(KzPropertyList* list) {
    cAIService::createProperty(list);
    list->add(KzProperty::accessor<KzProperty::TYPE_U32, &cAISvOpenField::getDivision, &cAISvOpenField::setDivision>(
        "Division", 0, this));
}

void cAISvOpenField::setLayout(const FieldLayout& layout) {
    clearAll();
    mpLayout = std::make_unique<FieldLayout>(layout);
}

void cAISvOpenField::setArchiveMode(bool archives, const char* folder) {
    mArchiveMode = archives ? 1 : 0;
    mArchiveFolder = folder ? folder : "";
}

void cAISvOpenField::setWidth(u32 width) {
    clearAll();
    mSlots.clear();
    mServices.clear();
    if (width && width % 2 == 0) ++width;
    if (width > 15) width = 15;  // slot numbers are kept in 8 bits
    mWidth = width;
    mHalfWidth = width / 2;
    mSlots.resize(static_cast<size_t>(width) * width);
    for (u32 s = 0; s < mSlots.size(); ++s) mServices.push_back(std::make_unique<cAISvWayPathFinding>());
    resizeLinkPools();
}

u16 cAISvOpenField::linkCapacity(u32 slot) const {
    const u32 d = mDivision;
    const u32 row = mWidth ? slot / mWidth : 0;
    const u32 column = mWidth ? slot % mWidth : 0;
    const bool edgeRow = row == 0 || row + 1 == mWidth;
    const bool edgeColumn = column == 0 || column + 1 == mWidth;
    u32 capacity = 0;
    if (edgeRow && edgeColumn) {
        capacity = d ? (2 * d - 1) * 5 : 0;
    } else if (edgeRow || edgeColumn) {
        capacity = d ? (3 * d - 2) * 5 + 2 : 0;
    } else {
        capacity = d ? (4 * d - 4) * 5 + 8 : 0;
    }
    return static_cast<u16>(std::min<u32>(capacity, 0xFFFF));
}

void cAISvOpenField::setDivision(u32 division) {
    mDivision = division;
    resizeLinkPools();
}

void cAISvOpenField::resizeLinkPools() {
    // The nodes hold links of the old pools: they come out first.
    const bool wasConnected = mConnected != 0;
    disconnectAll();
    for (u32 s = 0; s < mSlots.size(); ++s) {
        Slot& slot = mSlots[s];
        slot.capacity = linkCapacity(s);
        slot.pool.assign(slot.capacity, cAIGraph::Link{});
        slot.used = 0;
    }
    if (wasConnected) connectAll();
}

void cAISvOpenField::shiftOrigin(const KzVector3& offset, const KzVector3&) {
    mOriginOffset = mOriginOffset + offset;
}

s32 cAISvOpenField::neighbourSlot(u32 slot, u32 direction) const {
    // Direction 4 and values past 8 name the first slot.
    if (direction == 4 || direction > 8) return 0;
    const s32 w = static_cast<s32>(mWidth);
    const s32 row = static_cast<s32>(slot) / std::max(w, 1);
    const s32 column = static_cast<s32>(slot) % std::max(w, 1);
    const s32 r = row + kFieldDz[direction];
    const s32 c = column + kFieldDx[direction];
    if (r < 0 || c < 0 || r >= w || c >= w) return -1;
    return r * w + c;
}

bool cAISvOpenField::fieldPath(u32 id, char* out, u32 size) const {
    if (!out || !size) return false;
    out[0] = '\0';
    if (!mpLayout || !mpLayout->mapColumns) return false;
    const FieldLayout& l = *mpLayout;
    char first[16];
    char second[16];
    const char* prefix = l.prefix.c_str();
    char archivePrefix[128] = {};
    if (mArchiveMode) {
        const char* slash = std::strrchr(prefix, '\\');
        std::snprintf(archivePrefix, sizeof(archivePrefix), "%s\\%s", mArchiveFolder.c_str(), slash ? slash : prefix);
        prefix = archivePrefix;
    }
    if (archivePrefix[sizeof(archivePrefix) - 2] != '\0') return false;
    int written = 0;
    if (l.namingMode == 0) {
        fieldNumber(first, sizeof(first), l.digitWidth, id + l.firstColumn);
        written = std::snprintf(out, size, "%s%s%s", prefix, first, l.middle.c_str());
    } else {
        fieldNumber(first, sizeof(first), l.digitWidth, l.firstRow + id / l.mapColumns);
        fieldNumber(second, sizeof(second), l.digitWidth, l.firstColumn + id % l.mapColumns);
        written = std::snprintf(out, size, "%s%s%s%s%s", prefix, first, l.middle.c_str(), second, l.suffix.c_str());
    }
    // A path that does not fit names no field: a cut one could name another.
    if (written < 0 || written >= 128 || static_cast<u32>(written) >= size) {
        out[0] = '\0';
        return false;
    }
    return true;
}

cResource* cAISvOpenField::requestField(const char* path, u32 flags) {
    sResource* manager = sResource::getInstance();
    if (!manager) return nullptr;
    KzDTI* type = mArchiveMode ? static_cast<KzDTI*>(&rArchive::DTI) : static_cast<KzDTI*>(&rAIWayPoint::DTI);
    return manager->create(type, path, flags);
}

rAIWayPoint* cAISvOpenField::wayPointOf(cResource* resource) const {
    if (!resource || resource->isFailed()) return nullptr;
    if (resource->isKindOf(rArchive::DTI)) {
        cResource* first = static_cast<rArchive*>(resource)->getResource(0);
        return first && first->isKindOf(rAIWayPoint::DTI) ? static_cast<rAIWayPoint*>(first) : nullptr;
    }
    return resource->isKindOf(rAIWayPoint::DTI) ? static_cast<rAIWayPoint*>(resource) : nullptr;
}

void cAISvOpenField::setField(rAIWayPoint* resource, u32 slot, u32 id) {
    if (slot >= mSlots.size()) return;
    cAISvWayPathFinding* service = mServices[slot].get();
    service->setWayPoint(resource);
    if (cAIGraph* graph = service->getGraph()) graph->mOwnerIndex = (id << 8) | slot;
    mSlots[slot].service = service;
    mSlots[slot].fieldId = static_cast<u16>(id);
}

void cAISvOpenField::connectAll() {
    if (!mpLayout) return;
    for (u32 s = 0; s < mSlots.size(); ++s) {
        Slot& slot = mSlots[s];
        cAISvWayPathFinding* service = slot.service;
        cAIGraph* graph = service && service->isReady() ? service->getGraph() : nullptr;
        if (!graph) continue;
        const u32 n = slot.fieldId < mpLayout->borderNodes.size() ? mpLayout->borderNodes[slot.fieldId] : 0;
        for (u32 i = 0; i < n && i < graph->getNodeCount(); ++i) {
            const cAISvPathFinding::Node* record = service->getNodeRecord(i);
            cAIGraph::Node* node = graph->getNode(i);
            for (u32 e = 0; record && record->mpExpData && e < record->mNumberOfExpData; ++e) {
                const u32 word = record->mpExpData[e];
                const s32 neighbour = neighbourSlot(s, (word >> 16) & 0xFF);
                if (neighbour < 0) continue;
                // The pool ends the border links (words from a file may ask
                // for more than it holds); a full link count too.
                if (slot.used >= slot.pool.size() || node->mNumberOfLink == 0xFF) continue;
                const cAISvWayPathFinding* other = mSlots[static_cast<u32>(neighbour)].service;
                cAIGraph* otherGraph = other ? other->getGraph() : nullptr;
                cAIGraph::Link& link = slot.pool[slot.used++];
                link = cAIGraph::Link{};
                link.mpTarget = otherGraph ? otherGraph->getNode(word & 0xFFFF) : nullptr;
                link.mCost = 1.0f;
                node->addLink(&link);
                link.mWord = static_cast<u16>(i);  // the node it hangs on, for the unlinking
            }
        }
    }
    u32 base = 0;
    for (Slot& slot : mSlots) {
        cAIGraph* graph = slot.service ? slot.service->getGraph() : nullptr;
        if (!graph) continue;
        graph->mIndexBase = static_cast<u16>(std::min<u32>(base, 0xFFFF));
        base += graph->getNodeCount();
    }
    mTotalNodes = base;
    mConnected = 1;
}

void cAISvOpenField::disconnectAll() {
    for (Slot& slot : mSlots) {
        cAIGraph* graph = slot.service ? slot.service->getGraph() : nullptr;
        for (u32 k = 0; k < slot.used; ++k) {
            cAIGraph::Link& link = slot.pool[k];
            if (cAIGraph::Node* node = graph ? graph->getNode(link.mWord) : nullptr) node->removeLink(&link);
            link = cAIGraph::Link{};
        }
        slot.used = 0;
    }
    mConnected = 0;
}

void cAISvOpenField::clearAll() {
    if (mConnected) disconnectAll();
    for (u32 s = 0; s < mSlots.size(); ++s) {
        mSlots[s].fieldId = 0;
        mSlots[s].service = nullptr;
        mServices[s]->releaseWayPoint();
    }
    for (cResource* r : mPending) {
        if (r) r->release();
    }
    mPending.clear();
    mEntering.clear();
    mShifting = 0;
    mCentre = -1;
    ++mResetCount;
    mResetPending = 0;
}

bool cAISvOpenField::hasField(u32 id) const {
    for (const Slot& slot : mSlots) {
        if (slot.service && slot.fieldId == id) return true;
    }
    return false;
}

KzAABB cAISvOpenField::getBounds() const {
    KzAABB box{{FLT_MAX, FLT_MAX, FLT_MAX, 0.0f}, {-FLT_MAX, -FLT_MAX, -FLT_MAX, 0.0f}};
    for (const Slot& slot : mSlots) {
        if (!slot.service || !slot.service->isReady() || !slot.service->getTree()) continue;
        KzAABB b{};
        slot.service->getTree()->getAABB(&b);
        box.minpos = {std::min(box.minpos.x, b.minpos.x), std::min(box.minpos.y, b.minpos.y),
                      std::min(box.minpos.z, b.minpos.z), 0.0f};
        box.maxpos = {std::max(box.maxpos.x, b.maxpos.x), std::max(box.maxpos.y, b.maxpos.y),
                      std::max(box.maxpos.z, b.maxpos.z), 0.0f};
    }
    return box;
}

cAIGraph::Node* cAISvOpenField::findNode(const KzVector3& point, u32 flag, bool insideOnly) {
    cAIGraph::Node* best = nullptr;
    f32 bestDistance = FLT_MAX;
    for (const Slot& slot : mSlots) {
        cAISvWayPathFinding* service = slot.service;
        if (!service || !service->isReady()) continue;
        if (insideOnly) {
            KzAABB b{};
            if (!service->getTree()) continue;
            service->getTree()->getAABB(&b);
            if (point.x < b.minpos.x || point.x > b.maxpos.x || point.y < b.minpos.y || point.y > b.maxpos.y ||
                point.z < b.minpos.z || point.z > b.maxpos.z) {
                continue;
            }
        }
        cAIGraph::Node* node =
            service->findNode(point, flag, service->mSearchHeightBelow, service->mSearchHeightAbove, 0, 0, 0, 0);
        const auto* record = node ? static_cast<const cAISvPathFinding::Node*>(node->mpUserObject) : nullptr;
        if (!record) continue;
        const f32 d = (record->mPos - point).lengthSq();
        if (!best || d < bestDistance) {
            best = node;
            bestDistance = d;
        }
    }
    return best;
}

u32 cAISvOpenField::windowField(u32 centre, u32 slot) const {
    const u32 columns = mpLayout->mapColumns;
    const s32 row = static_cast<s32>(centre / columns) + static_cast<s32>(slot / mWidth) - static_cast<s32>(mHalfWidth);
    const s32 column =
        static_cast<s32>(centre % columns) + static_cast<s32>(slot % mWidth) - static_cast<s32>(mHalfWidth);
    return static_cast<u32>(row) * columns + static_cast<u32>(column);
}

bool cAISvOpenField::outsideLimit(u32 column, u32 row) const {
    if (!mLimitEnabled || !mpLayout) return false;
    const s32 dc = static_cast<s32>(column + mpLayout->firstColumn) - mLimitColumn;
    const s32 dr = static_cast<s32>(row + mpLayout->firstRow) - mLimitRow;
    return std::abs(dc) >= mLimit || std::abs(dr) >= mLimit;
}

void cAISvOpenField::move() {
    if (!mpTracked) return;
    const u32 state = mpTracked->getState();
    if (state == cUnit::STATE_KILL || state == cUnit::STATE_DYING) {
        mpTracked = nullptr;
        return;
    }
    if (mResetPending || !mpLayout || !mWidth || !mpLayout->mapColumns) return;
    if (mShifting) {
        finishShift();
        return;
    }
    KzVector3 p = mpTracked->getWorldPos();
    if (!mIgnoreOrigin) p = p - mOriginOffset;
    const f32 fx = (p.x - mGrid.originX) * mGrid.inverseWidth;
    const f32 fz = (p.z - mGrid.originZ) * mGrid.inverseDepth;
    if (!(fx >= 0.0f) || !(fz >= 0.0f)) return;
    const u32 gx = fx < 4294967040.0f ? static_cast<u32>(fx) : 0xFFFFFFFFu;
    const u32 gz = fz < 4294967040.0f ? static_cast<u32>(fz) : 0xFFFFFFFFu;
    if (gx >= mGrid.columns || gz >= mGrid.rows) return;
    const FieldLayout& l = *mpLayout;
    if (l.mapColumns < mWidth || l.mapRows < mWidth) return;  // no window fits
    const u32 cell = mGrid.columns * gz + gx;
    u32 row = cell / l.mapColumns;
    u32 column = cell % l.mapColumns;
    const u32 objectColumn = column;
    const u32 objectRow = row;
    column = std::clamp(column, mHalfWidth, l.mapColumns - mHalfWidth - 1);
    row = std::clamp(row, mHalfWidth, l.mapRows - mHalfWidth - 1);
    const u32 target = row * l.mapColumns + column;

    if (mCentre < 0) {
        if (outsideLimit(objectColumn, objectRow)) return;
        std::vector<cResource*> loaded(mSlots.size(), nullptr);
        char path[128];
        for (u32 s = 0; s < mSlots.size(); ++s) {
            const u32 id = windowField(target, s);
            loaded[s] = fieldPath(id, path, sizeof(path)) ? requestField(path, sResource::FLAG_LOAD) : nullptr;
            setField(wayPointOf(loaded[s]), s, id);
        }
        for (cResource* r : loaded) {
            if (r) r->release();
        }
        connectAll();
        mCentre = static_cast<s32>(target);
        return;
    }
    if (static_cast<s32>(target) == mCentre) return;
    const s32 d = static_cast<s32>(target) - mCentre;
    const s32 columns = static_cast<s32>(l.mapColumns);
    s32 direction = -1;
    if (d == -1) {
        direction = 3;
    } else if (d == 1) {
        direction = 5;
    } else if (d < -1 && d + columns + 1 >= 0 && d + columns + 1 <= 2) {
        direction = d + columns + 1;
    } else if (d > 1 && d - columns + 7 >= 6 && d - columns + 7 <= 8) {
        direction = d - columns + 7;
    }
    if (outsideLimit(objectColumn, objectRow)) return;
    if (direction < 0) {
        // A jump of more than one field: the next update fills afresh.
        clearAll();
        return;
    }
    beginShift(target, static_cast<u32>(direction));
}

void cAISvOpenField::beginShift(u32 target, u32 direction) {
    // The slots that enter, in the order their fields are requested.
    mEntering.clear();
    const u32 w = mWidth;
    auto rowSlots = [&](u32 row) {
        for (u32 c = 0; c < w; ++c) mEntering.push_back(row * w + c);
    };
    auto columnSlots = [&](u32 column, u32 from, u32 to) {
        for (u32 r = from; r <= to && r < w; ++r) mEntering.push_back(r * w + column);
    };
    switch (direction) {
        case 1: rowSlots(0); break;
        case 7: rowSlots(w - 1); break;
        case 3: columnSlots(0, 0, w - 1); break;
        case 5: columnSlots(w - 1, 0, w - 1); break;
        case 0: rowSlots(0); columnSlots(0, 1, w - 1); break;
        case 2: rowSlots(0); columnSlots(w - 1, 1, w - 1); break;
        case 6: columnSlots(0, 0, w - 2); rowSlots(w - 1); break;
        case 8: columnSlots(w - 1, 0, w - 2); rowSlots(w - 1); break;
        default: return;
    }
    char path[128];
    for (cResource* r : mPending) {
        if (r) r->release();
    }
    mPending.clear();
    for (u32 s : mEntering) {
        const bool fits = fieldPath(windowField(target, s), path, sizeof(path));
        mPending.push_back(fits ? requestField(path, sResource::FLAG_REQUEST) : nullptr);
    }
    mShiftTarget = static_cast<s32>(target);
    mShiftDirection = static_cast<s32>(direction);
    mShifting = 1;
}

void cAISvOpenField::finishShift() {
    for (cResource* r : mPending) {
        if (r && !(r->getState() & (cResource::STATE_LOADED | cResource::STATE_FAILED))) return;
    }
    disconnectAll();
    const u32 direction = static_cast<u32>(mShiftDirection);
    const u32 target = static_cast<u32>(mShiftTarget);
    // Every slot takes its neighbour's content in the direction of the move;
    // the entering slots take the services that left on the other side.
    std::vector<Slot> old = mSlots;
    std::vector<std::unique_ptr<cAISvWayPathFinding>> oldServices(mServices.size());
    for (u32 s = 0; s < mServices.size(); ++s) oldServices[s] = std::move(mServices[s]);
    std::vector<u8> taken(mSlots.size(), 0);
    std::vector<u8> entering(mSlots.size(), 0);
    for (u32 s : mEntering) entering[s] = 1;
    for (u32 s = 0; s < mSlots.size(); ++s) {
        if (entering[s]) continue;
        const s32 from = neighbourSlot(s, direction);
        if (from < 0) continue;
        mServices[s] = std::move(oldServices[static_cast<u32>(from)]);
        mSlots[s].service = old[static_cast<u32>(from)].service ? mServices[s].get() : nullptr;
        mSlots[s].fieldId = old[static_cast<u32>(from)].fieldId;
        taken[static_cast<u32>(from)] = 1;
    }
    u32 next = 0;
    for (u32 k = 0; k < mEntering.size(); ++k) {
        const u32 s = mEntering[k];
        while (next < oldServices.size() && !oldServices[next]) ++next;
        if (next < oldServices.size()) mServices[s] = std::move(oldServices[next]);
        if (!mServices[s]) mServices[s] = std::make_unique<cAISvWayPathFinding>();
        mServices[s]->releaseWayPoint();
        setField(wayPointOf(mPending[k]), s, windowField(target, s));
    }
    for (u32 s = 0; s < mSlots.size(); ++s) {
        if (cAIGraph* graph = mSlots[s].service ? mSlots[s].service->getGraph() : nullptr) {
            graph->mOwnerIndex = (static_cast<u32>(mSlots[s].fieldId) << 8) | s;
        }
    }
    for (cResource* r : mPending) {
        if (r) r->release();
    }
    mPending.clear();
    mEntering.clear();
    connectAll();
    mCentre = static_cast<s32>(target);
    mShifting = 0;
    mResetCount = 0;
}
