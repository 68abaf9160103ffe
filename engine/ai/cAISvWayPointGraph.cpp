#include "engine/ai/cAISvWayPointGraph.h"

#include <algorithm>
#include <cfloat>
#include <new>

#include "engine/core/KzArray.h"
#include "engine/geometry/KzGeometry.h"

KZ_DTI_DEFINE(cAISvWayPointGraph, cAISvPathFinding, 0, 0);
KZ_DTI_DEFINE_NAMED(cAISvWayPointGraph::LowNode, "cAISvWayPointGraph::LowNode", cAISvPathFinding::Node, 0, 0, true);

namespace {

bool graphKeepWord(u32 word, u32 value, u32 mode) {
    switch (mode) {
        case 0: return word == value;
        case 1: return (word & value) != 0;
        case 2: return (word & value) == 0;
        case 3: return word != value;
        default: return true;
    }
}

}  // namespace

cAISvWayPointGraph::cAISvWayPointGraph() {
    mSearchHeightAbove = FLT_MAX;
    mSearchHeightBelow = FLT_MAX;
}

cAISvWayPointGraph::~cAISvWayPointGraph() { release(); }

void cAISvWayPointGraph::release() {
    releaseNetwork();  // the graph first: its areas stand for the low nodes
    delete[] mpLowNodes;
    mpLowNodes = nullptr;
    mLowCount = 0;
    mLinkCount = 0;
    mGroupStart.clear();
    mReady = 0;
}

bool cAISvWayPointGraph::linkOf(KzObject* record, u8* count, u32* target, f32* cost, u32* data) {
    return getLink(record, count, target, cost, data);
}

bool cAISvWayPointGraph::build(const Desc& d) {
    release();
    const u32 highCount = static_cast<u32>(d.high.size());
    const u32 lowCount = static_cast<u32>(d.low.size());
    if (highCount > 0xFFFF || lowCount > 0xFFFF || d.lowLinkIndex.size() != lowCount) return false;
    for (const Desc::HighLink& l : d.highLinks) {
        if (l.from >= highCount || l.to >= highCount) return false;
        if (l.group >= static_cast<s32>(d.groupStart.size())) return false;
    }
    for (const Desc::LowLink& l : d.lowLinks) {
        if (l.from >= lowCount || l.to >= lowCount) return false;
    }
    for (u32 start : d.groupStart) {
        if (start > lowCount) return false;
    }
    for (u16 link : d.lowLinkIndex) {
        if (link >= d.highLinks.size()) return false;
    }
    std::vector<u32> perNode(highCount, 0);
    for (const Desc::HighLink& l : d.highLinks) {
        if (++perNode[l.from] > 255) return false;
    }
    // Link records grouped by their node, each node's in the given order.
    std::vector<u32> order(d.highLinks.size());
    for (u32 i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&d](u32 a, u32 b) { return d.highLinks[a].from < d.highLinks[b].from; });

    mpNodes = highCount ? new Node[highCount] : nullptr;
    mpLinkRecords = order.empty() ? nullptr : new (std::nothrow) LinkRecord[order.size()];
    mpLowNodes = lowCount ? new LowNode[lowCount] : nullptr;
    mpGraph = new cAIGraph;
    if ((highCount && !mpNodes) || (!order.empty() && !mpLinkRecords) || (lowCount && !mpLowNodes) || !mpGraph) {
        release();
        return false;
    }
    mNodeCount = highCount;
    mLowCount = lowCount;
    mLinkCount = static_cast<u32>(order.size());
    mGroupStart = d.groupStart;
    // Where each given link landed among the records.
    std::vector<u32> placed(order.size());
    for (u32 r = 0; r < order.size(); ++r) {
        const Desc::HighLink& l = d.highLinks[order[r]];
        placed[order[r]] = r;
        mpLinkRecords[r] = LinkRecord{l.to, l.cost, l.group, nullptr, 0, l.size, l.height};
    }
    u32 at = 0;
    for (u32 i = 0; i < highCount; ++i) {
        Node& node = mpNodes[i];
        node.mIndex = static_cast<u16>(i);
        node.mPos = {d.high[i].x, d.high[i].y, d.high[i].z, 0.0f};
        node.mNumberOfLink = static_cast<u8>(perNode[i]);
        node.mpLinks = mpLinkRecords ? mpLinkRecords + at : nullptr;
        at += perNode[i];
    }
    mpGraph->mOwnsNodeObjects = 0;
    mpGraph->mOwnsAreaObjects = 0;
    mpGraph->setNodeCount(highCount);
    for (u32 i = 0; i < highCount; ++i) mpGraph->setNode(&mpNodes[i], i);
    mpGraph->allocLinkPool(mLinkCount);
    mpGraph->buildLinks(this, cAIGraph::linkBuilder<cAISvWayPointGraph, &cAISvWayPointGraph::linkOf>());
    mpGraph->setAreaCount(static_cast<u16>(lowCount));
    for (u32 i = 0; i < lowCount; ++i) {
        LowNode& low = mpLowNodes[i];
        low.mIndex = static_cast<u16>(i);
        low.mPos = {d.low[i].x, d.low[i].y, d.low[i].z, 0.0f};
        low.mLinkIndex = static_cast<u16>(placed[d.lowLinkIndex[i]]);
        if (cAIGraph::Area* area = mpGraph->getArea(i)) area->mpUserObject = &low;
    }
    for (const Desc::LowLink& l : d.lowLinks) {
        cAIGraph::Area* from = mpGraph->getArea(l.from);
        auto* link = new (std::nothrow) cAIGraph::Link;
        if (!from || !link) {
            delete link;
            release();
            return false;
        }
        link->mpTarget = mpGraph->getArea(l.to);
        link->mCost = l.cost;
        from->addLink(link);
        from->mOwnsLinks = 1;
    }

    // The tree over both levels.
    KzAABB box{{FLT_MAX, FLT_MAX, FLT_MAX, 0.0f}, {-FLT_MAX, -FLT_MAX, -FLT_MAX, 0.0f}};
    auto grow = [&box](const KzVector3& p) {
        box.minpos = {std::min(box.minpos.x, p.x), std::min(box.minpos.y, p.y), std::min(box.minpos.z, p.z), 0.0f};
        box.maxpos = {std::max(box.maxpos.x, p.x), std::max(box.maxpos.y, p.y), std::max(box.maxpos.z, p.z), 0.0f};
    };
    for (const KzVector3& p : d.high) grow(p);
    for (const KzVector3& p : d.low) grow(p);
    u8 depth = d.depth;
    if (depth == 0) {
        depth = 1;
        while (depth < 10 && (1u << (2 * (depth - 1))) * 4u < highCount + lowCount) ++depth;
    }
    mpTree = new cAIQuadTree;
    if (highCount + lowCount && (!mpTree || !mpTree->setup(box, depth, 0))) {
        release();
        return false;
    }
    const u32 leaf = depth - 1u;
    const u32 groups = getGroupCount();
    for (u32 pass = 0; highCount + lowCount && pass < 2; ++pass) {
        if (pass == 1) {
            for (u32 n = 0; n < mpTree->getNodeCount(); ++n) {
                cAITreeBase::Node* node = mpTree->getNodeAt(n);
                const u32 entries = node->mEntryCount;
                if (entries && !node->setEntryCount(entries)) {
                    release();
                    return false;
                }
                node->mEntryCount = 0;
            }
        }
        auto place = [&](const Node& record, u32 tag) {
            cAITreeBase::Node* node = mpTree->getNode(record.mPos, leaf);
            if (!node) return;
            if (pass == 0) {
                ++node->mEntryCount;
            } else {
                node->mpEntries[node->mEntryCount++] = {tag, const_cast<Node*>(&record)};
            }
        };
        for (u32 i = 0; i < highCount; ++i) place(mpNodes[i], groups);
        // Any tag but the group count marks a low node.
        for (u32 i = 0; i < lowCount; ++i) place(mpLowNodes[i], groups + 1);
    }
    mReady = 1;
    return true;
}

bool cAISvWayPointGraph::setNodeGeometry(bool high, u32 index, KzGeometry* geometry) {
    Node* node = high ? getNodeRecord(index) : getLowNode(index);
    if (!node) {
        delete geometry;
        return false;
    }
    delete node->mpGeometry;
    node->mpGeometry = geometry;
    return true;
}

void cAISvWayPointGraph::getGroupRange(s32 group, u32* first, u32* end) const {
    *first = 0;
    *end = 0;
    if (group < 0 || static_cast<u32>(group) >= getGroupCount()) return;
    *first = mGroupStart[static_cast<u32>(group)];
    *end = static_cast<u32>(group) + 1 < getGroupCount() ? mGroupStart[static_cast<u32>(group) + 1]
                                                       : (mpGraph ? mpGraph->getAreaCount() : 0u);
}

cAIGraph::Area* cAISvWayPointGraph::getGroupArea(s32 group, u32 i) const {
    if (group < 0 || static_cast<u32>(group) >= getGroupCount() || !mpGraph) return nullptr;
    const u64 at = static_cast<u64>(mGroupStart[static_cast<u32>(group)]) + i;
    return at < mpGraph->getAreaCount() ? mpGraph->getArea(static_cast<u32>(at)) : nullptr;
}

cAIGraph::Area* cAISvWayPointGraph::findLowArea(const cAIGraph::Node* high, const KzVector3& point,
                                                s32* group) const {
    const auto* record = high ? static_cast<const Node*>(high->mpUserObject) : nullptr;
    if (!record || !record->mpLinks) return nullptr;
    f32 bestInside = FLT_MAX;
    f32 bestAny = FLT_MAX;
    cAIGraph::Area* inside = nullptr;
    cAIGraph::Area* any = nullptr;
    s32 insideGroup = -1;
    s32 anyGroup = -1;
    for (u32 l = 0; l < record->mNumberOfLink; ++l) {
        const s32 g = record->mpLinks[l].mGroup;
        u32 first = 0;
        u32 end = 0;
        getGroupRange(g, &first, &end);
        for (u32 i = 0; first + i < end; ++i) {
            cAIGraph::Area* area = getGroupArea(g, i);
            const auto* low = area ? static_cast<const Node*>(area->mpUserObject) : nullptr;
            if (!low) continue;
            const f32 d = (low->mPos - point).lengthSq();
            if (low->mpGeometry && low->mpGeometry->isHitPoint(point) && d < bestInside) {
                bestInside = d;
                inside = area;
                insideGroup = g;
            }
            if (d < bestAny) {
                bestAny = d;
                any = area;
                anyGroup = g;
            }
        }
    }
    if (group) *group = inside ? insideGroup : anyGroup;
    return inside ? inside : any;
}

const cAISvPathFinding::LinkRecord* cAISvWayPointGraph::getLowNodeLink(const KzObject* object) const {
    if (!object || object->getDTI() != &LowNode::DTI) return nullptr;
    const u16 link = static_cast<const LowNode*>(object)->mLinkIndex;
    return mpLinkRecords && link < mLinkCount ? &mpLinkRecords[link] : nullptr;
}

bool cAISvWayPointGraph::getLinkEx(KzObject* nodeRecord, u8* iterator, u32* target, f32* cost, u32* extra,
                                   u32 which) {
    if (which != 1) return false;
    if (!getLink(nodeRecord, iterator, target, cost, extra)) return false;
    if (extra) *extra = 0;
    return true;
}

cAIGraph::Node* cAISvWayPointGraph::findNode(const KzVector3& point, u32 level, f32 below, f32 above, u32 value,
                                             u32 index, u32 mode, u32 mask) {
    if (!mpTree || !mpGraph || mpTree->getDepth() == 0) return nullptr;
    KzAABB bounds{};
    mpTree->getAABB(&bounds);
    const u32 div = mpTree->getCellsPerSide();
    const f32 width = (bounds.maxpos.x - bounds.minpos.x) / static_cast<f32>(div);
    const f32 depth = (bounds.maxpos.z - bounds.minpos.z) / static_cast<f32>(div);
    const f32 cell = std::max(width, depth);
    u32 ringLimit = div;
    if (cell > 0.0f) {
        const f32 rings = mSearchRadius / cell;
        ringLimit = rings >= static_cast<f32>(div) ? div : (rings > 0.0f ? static_cast<u32>(rings) : 0);
    }
    KzVector3 p = point;
    p.x = std::clamp(p.x, bounds.minpos.x, bounds.maxpos.x);
    p.y = std::clamp(p.y, bounds.minpos.y, bounds.maxpos.y);
    p.z = std::clamp(p.z, bounds.minpos.z, bounds.maxpos.z);
    const u32 groups = getGroupCount();
    // The graph node or area of a record at this level; null past the lists.
    auto resultOf = [&](const Node* record, bool high) -> cAIGraph::Node* {
        if (high) return mpGraph->getNode(record->mIndex);
        return mpGraph->getArea(record->mIndex);
    };
    f32 bestInside = FLT_MAX;
    f32 bestAny = FLT_MAX;
    const Node* inside = nullptr;
    const Node* any = nullptr;
    bool insideHigh = false;
    bool anyHigh = false;
    const u32 leaf = mpTree->getDepth() - 1u;
    bool endedInside = false;
    for (u32 r = 1;; ++r) {
        bool success = false;
        const s32 ring = static_cast<s32>(r);
        for (s32 i = -ring; i <= ring; ++i) {
            for (s32 j = -ring; j <= ring; ++j) {
                if (r > 1 && i != -ring && i != ring && j != -ring && j != ring) continue;
                const KzVector3 at(p.x + static_cast<f32>(i) * width, p.y, p.z + static_cast<f32>(j) * depth);
                const cAITreeBase::Node* leafNode = mpTree->getNode(at, leaf);
                for (u32 e = 0; leafNode && e < leafNode->mEntryCount; ++e) {
                    const bool high = leafNode->mpEntries[e].tag == groups;
                    if (level == 0 && high) continue;
                    if (level == 1 && !high) continue;
                    const auto* record = static_cast<const Node*>(leafNode->mpEntries[e].object);
                    if (!record) continue;
                    if (mExclusionMask && mExclusionIndex < record->mNumberOfAttribute &&
                        (record->mpAttribute[mExclusionIndex] & mExclusionMask)) {
                        continue;
                    }
                    if (value && index < record->mNumberOfAttribute &&
                        (mask == 0 || (record->mpAttribute[index] & mask)) &&
                        !graphKeepWord(record->mpAttribute[index], value, mode)) {
                        continue;
                    }
                    const f32 dy = record->mPos.y - point.y;
                    if (!(dy >= -below && dy <= above)) continue;
                    const f32 d = (record->mPos - point).lengthSq();
                    if (record->mpGeometry && record->mpGeometry->isHitPoint(point) && d < bestInside) {
                        bestInside = d;
                        inside = record;
                        insideHigh = level == 1;
                        success = true;
                    }
                    if (level <= 1 && d < bestAny) {
                        bestAny = d;
                        any = record;
                        anyHigh = level == 1;
                    }
                }
            }
        }
        if (r >= ringLimit && (inside || any)) break;
        if (r >= div || success) {
            endedInside = true;
            break;
        }
    }
    if (inside) return resultOf(inside, insideHigh);
    if (endedInside) return nullptr;
    return any ? resultOf(any, anyHigh) : nullptr;
}

void cAISvWayPointGraph::collectNodes(KzArray* array, const KzAABB& box) {
    if (!array || !mpTree || !mpGraph || mpTree->getDepth() == 0) return;
    array->mAutoDelete = false;
    KzAABB bounds{};
    mpTree->getAABB(&bounds);
    const u32 div = mpTree->getCellsPerSide();
    const f32 stepX = (bounds.maxpos.x - bounds.minpos.x) / static_cast<f32>(div);
    const f32 stepZ = (bounds.maxpos.z - bounds.minpos.z) / static_cast<f32>(div);
    std::vector<u8> seenNode(mNodeCount, 0);
    std::vector<u8> seenGroup(getGroupCount(), 0);
    const u32 groups = getGroupCount();
    const u32 leaf = mpTree->getDepth() - 1u;
    const u32 limit = div + 2;
    const u32 columns = stepX > 0.0f ? limit : 1u;
    const u32 rows = stepZ > 0.0f ? limit : 1u;
    u32 c = 0;
    for (f32 x = box.minpos.x; c < columns && (stepX > 0.0f ? x < box.maxpos.x + stepX : c == 0); x += stepX, ++c) {
        u32 r = 0;
        for (f32 z = box.minpos.z; r < rows && (stepZ > 0.0f ? z < box.maxpos.z + stepZ : r == 0); z += stepZ, ++r) {
            const cAITreeBase::Node* cell = mpTree->getNode({x, box.minpos.y, z}, leaf);
            for (u32 e = 0; cell && e < cell->mEntryCount; ++e) {
                if (cell->mpEntries[e].tag != groups) continue;
                const auto* record = static_cast<const Node*>(cell->mpEntries[e].object);
                if (!record || record->mIndex >= mNodeCount || seenNode[record->mIndex]) continue;
                seenNode[record->mIndex] = 1;
                if (mCollectMode == COLLECT_HIGH || mCollectMode == COLLECT_BOTH) {
                    array->add(mpGraph->getNode(record->mIndex));
                }
                if (mCollectMode != COLLECT_LOW && mCollectMode != COLLECT_BOTH) continue;
                for (u32 l = 0; record->mpLinks && l < record->mNumberOfLink; ++l) {
                    const s32 g = record->mpLinks[l].mGroup;
                    if (g < 0 || static_cast<u32>(g) >= groups || seenGroup[static_cast<u32>(g)]) continue;
                    seenGroup[static_cast<u32>(g)] = 1;
                    u32 first = 0;
                    u32 end = 0;
                    getGroupRange(g, &first, &end);
                    for (u32 i = 0; first + i < end; ++i) {
                        if (cAIGraph::Area* area = getGroupArea(g, i)) array->add(area);
                    }
                }
            }
        }
    }
}

KzVector3 cAISvWayPointGraph::recordPosition(const cAIGraph::Node* node) { return positionOf(node); }

bool cAISvWayPointGraph::isNodeInOBB(const cAIGraph::Node* node, const KzOBB& obb) {
    return pointInOBB(recordPosition(node), obb);
}

bool cAISvWayPointGraph::isNodeInAABB(const cAIGraph::Node* node, const KzAABB& aabb) {
    return pointInAABB(recordPosition(node), aabb);
}

bool cAISvWayPointGraph::isNodeInCapsule(const cAIGraph::Node* node, const KzCapsule& capsule) {
    return pointInCapsule(recordPosition(node), capsule);
}

bool cAISvWayPointGraph::isNodeInSphere(const cAIGraph::Node* node, const KzSphere& sphere) {
    return pointInSphere(recordPosition(node), sphere);
}
