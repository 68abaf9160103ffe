#include "engine/ai/cAISvNavPathFinding.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>
#include <vector>

#include "engine/core/KzArray.h"
#include "engine/geometry/KzCapsule.h"
#include "engine/geometry/KzGeomPrimitives.h"
#include "engine/geometry/KzOBB.h"
#include "engine/geometry/KzSphere.h"

KZ_DTI_DEFINE(cAISvNavPathFinding, cAISvPathFinding, 0, 0);
KZ_DTI_DEFINE_NAMED(cAISvNavPathFinding::navCell, "cAISvNavPathFinding::navCell", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(cAISvNavPathFinding::NavArea, "cAISvNavPathFinding::NavArea", KzObject, 0, 0, true);

namespace {

// Where a vertical ray down from `start` meets the triangle: its length to
// the hit, or a negative value when it misses (both faces count).
f32 navDownRay(const KzVector3& start, const KzVector3& a, const KzVector3& b, const KzVector3& c) {
    const f32 e0 = (b.x - a.x) * (start.z - a.z) - (b.z - a.z) * (start.x - a.x);
    const f32 e1 = (c.x - b.x) * (start.z - b.z) - (c.z - b.z) * (start.x - b.x);
    const f32 e2 = (a.x - c.x) * (start.z - c.z) - (a.z - c.z) * (start.x - c.x);
    const bool inside = (e0 >= 0.0f && e1 >= 0.0f && e2 >= 0.0f) || (e0 <= 0.0f && e1 <= 0.0f && e2 <= 0.0f);
    const f32 area = e0 + e1 + e2;
    if (!inside || area == 0.0f) return -1.0f;
    // e0 weighs c, e1 weighs a, e2 weighs b.
    const f32 y = (e1 * a.y + e2 * b.y + e0 * c.y) / area;
    const f32 t = start.y - y;
    return t >= 0.0f ? t : -1.0f;
}

f32 navSqDistanceToSegment(const KzVector3& p, const KzVector3& a, const KzVector3& b) {
    const KzVector3 ab = b - a;
    const f32 length = ab.lengthSq();
    f32 t = length > 0.0f ? (p - a).dot(ab) / length : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    return (p - (a + ab * t)).lengthSq();
}

bool navKeepWord(u32 word, u32 value, u32 mode) {
    switch (mode) {
        case 0: return word == value;
        case 1: return (word & value) != 0;
        case 2: return (word & value) == 0;
        case 3: return word != value;
        default: return true;
    }
}

struct NavEdgeKey {
    u64 key;
    u32 cell;
    u32 edge;
};

}  // namespace

cAISvNavPathFinding::cAISvNavPathFinding() {
    mSearchHeightAbove = 70.0f;
    mSearchHeightBelow = FLT_MAX;
}

cAISvNavPathFinding::~cAISvNavPathFinding() {
    releaseAreas();
    releaseMesh();
    delete[] mpVertices;
    delete[] mpClearFlag;
    delete[] mpClearValue;
}

void cAISvNavPathFinding::releaseMesh() {
    releaseNetwork();
    delete[] mpCells;
    mpCells = nullptr;
    mCellCount = 0;
    delete[] mpCornerBlock;
    mpCornerBlock = nullptr;
    delete[] mpEdgeBlock;
    mpEdgeBlock = nullptr;
}

void cAISvNavPathFinding::releaseAreas() {
    delete[] mpAreas;
    mpAreas = nullptr;
    mAreaCount = 0;
}

bool cAISvNavPathFinding::setVertices(const KzVector3* vertices, u32 count) {
    releaseAreas();
    releaseMesh();
    delete[] mpVertices;
    delete[] mpClearFlag;
    delete[] mpClearValue;
    mpVertices = nullptr;
    mpClearFlag = nullptr;
    mpClearValue = nullptr;
    mVertexCount = 0;
    if (count > 0xFFFF || (count && !vertices)) return false;
    if (!count) return true;
    mpVertices = new (std::nothrow) KzVector3[count];
    mpClearFlag = new (std::nothrow) u8[count]();
    mpClearValue = new (std::nothrow) u16[count]();
    if (!mpVertices || !mpClearFlag || !mpClearValue) {
        delete[] mpVertices;
        delete[] mpClearFlag;
        delete[] mpClearValue;
        mpVertices = nullptr;
        mpClearFlag = nullptr;
        mpClearValue = nullptr;
        return false;
    }
    for (u32 i = 0; i < count; ++i) mpVertices[i] = {vertices[i].x, vertices[i].y, vertices[i].z, 0.0f};
    mVertexCount = count;
    return true;
}

void cAISvNavPathFinding::setVertexClearance(u32 vertex, u8 flag, u16 value) {
    if (vertex >= mVertexCount) return;
    mpClearFlag[vertex] = flag;
    mpClearValue[vertex] = value;
}

bool cAISvNavPathFinding::buildMesh(const u16* corners, u32 count, u8 depth) {
    releaseAreas();
    releaseMesh();
    if (count > 0xFFFF || (count && !corners)) return false;
    for (u32 i = 0; i < count * 3; ++i) {
        if (corners[i] >= mVertexCount) return false;
    }
    // Cells that share an edge (by its two vertex indices) are neighbours.
    std::vector<NavEdgeKey> edges;
    edges.reserve(static_cast<size_t>(count) * 3);
    for (u32 c = 0; c < count; ++c) {
        for (u32 e = 0; e < 3; ++e) {
            const u32 v0 = corners[c * 3 + e];
            const u32 v1 = corners[c * 3 + (e + 1) % 3];
            const u64 key = (static_cast<u64>(std::min(v0, v1)) << 32) | std::max(v0, v1);
            edges.push_back({key, c, e});
        }
    }
    std::sort(edges.begin(), edges.end(), [](const NavEdgeKey& a, const NavEdgeKey& b) {
        return a.key != b.key ? a.key < b.key : a.cell < b.cell;
    });
    struct NavLinkMade {
        u32 from;
        u32 to;
        u32 edge;
    };
    std::vector<NavLinkMade> made;
    for (size_t i = 0; i < edges.size();) {
        size_t j = i;
        while (j < edges.size() && edges[j].key == edges[i].key) ++j;
        for (size_t a = i; a < j; ++a) {
            for (size_t b = i; b < j; ++b) {
                if (a != b && edges[a].cell != edges[b].cell) made.push_back({edges[a].cell, edges[b].cell, edges[a].edge});
            }
        }
        i = j;
    }
    std::stable_sort(made.begin(), made.end(), [](const NavLinkMade& a, const NavLinkMade& b) { return a.from < b.from; });
    std::vector<u32> perCell(count, 0);
    for (const NavLinkMade& l : made) ++perCell[l.from];
    for (u32 c = 0; c < count; ++c) {
        if (perCell[c] > 255) return false;
    }

    mpNodes = count ? new Node[count] : nullptr;
    mpCells = count ? new navCell[count] : nullptr;
    mpCornerBlock = count ? new (std::nothrow) u16[count * 3] : nullptr;
    mpLinkRecords = made.empty() ? nullptr : new (std::nothrow) LinkRecord[made.size()];
    mpEdgeBlock = made.empty() ? nullptr : new (std::nothrow) u8[made.size()];
    mpGraph = new cAIGraph;
    if ((count && (!mpNodes || !mpCells || !mpCornerBlock)) ||
        (!made.empty() && (!mpLinkRecords || !mpEdgeBlock)) || !mpGraph) {
        releaseMesh();
        return false;
    }
    mNodeCount = count;
    mCellCount = count;
    size_t at = 0;
    for (u32 c = 0; c < count; ++c) {
        navCell& cell = mpCells[c];
        cell.mIndex = static_cast<u16>(c);
        cell.mNumberOfCorner = 3;
        cell.mpCorner = mpCornerBlock + c * 3;
        for (u32 k = 0; k < 3; ++k) cell.mpCorner[k] = corners[c * 3 + k];
        cell.mpEdge = mpEdgeBlock ? mpEdgeBlock + at : nullptr;
        Node& record = mpNodes[c];
        record.mIndex = static_cast<u16>(c);
        const KzVector3 centre =
            (getVertex(cell.mpCorner[0]) + getVertex(cell.mpCorner[1]) + getVertex(cell.mpCorner[2])) * (1.0f / 3.0f);
        record.mPos = {centre.x, centre.y, centre.z, 0.0f};
        record.mpLinks = mpLinkRecords ? mpLinkRecords + at : nullptr;
        record.mNumberOfLink = static_cast<u8>(perCell[c]);
        at += perCell[c];
    }
    for (size_t l = 0, slot = 0; l < made.size(); ++l, ++slot) {
        const NavLinkMade& m = made[l];
        LinkRecord& link = mpLinkRecords[slot];
        link.mTarget = m.to;
        const KzVector3 d = mpNodes[m.to].mPos - mpNodes[m.from].mPos;
        // In the units of the traces' estimate (a hundredth of the distance).
        link.mCost = d.length() * 0.01f;
        link.mGroup = -1;
        mpEdgeBlock[slot] = static_cast<u8>(m.edge);
    }
    mpGraph->mOwnsNodeObjects = 0;
    mpGraph->mOwnsAreaObjects = 0;
    mpGraph->setNodeCount(count);
    for (u32 c = 0; c < count; ++c) mpGraph->setNode(&mpNodes[c], c);
    mpGraph->allocLinkPool(static_cast<u32>(made.size()));
    mpGraph->buildLinks(this, [](KzObject* source, KzObject* user, u8* iterator, u32* target, f32* cost, u32* data) {
        return static_cast<cAISvNavPathFinding*>(source)->getLink(user, iterator, target, cost, data);
    });

    // The tree: every cell in each leaf its x-z extent touches.
    if (!count) return true;
    KzAABB box{{FLT_MAX, FLT_MAX, FLT_MAX, 0.0f}, {-FLT_MAX, -FLT_MAX, -FLT_MAX, 0.0f}};
    for (u32 v = 0; v < mVertexCount; ++v) {
        const KzVector3& p = mpVertices[v];
        box.minpos = {std::min(box.minpos.x, p.x), std::min(box.minpos.y, p.y), std::min(box.minpos.z, p.z), 0.0f};
        box.maxpos = {std::max(box.maxpos.x, p.x), std::max(box.maxpos.y, p.y), std::max(box.maxpos.z, p.z), 0.0f};
    }
    if (depth == 0) {
        // About eight cells a leaf.
        depth = 1;
        while (depth < 10 && (1u << (2 * (depth - 1))) * 8u < count) ++depth;
    }
    mpTree = new cAIQuadTree;
    if (!mpTree || !mpTree->setup(box, depth, 0)) {
        releaseMesh();
        return false;
    }
    const u32 div = mpTree->getCellsPerSide();
    const f32 width = (box.maxpos.x - box.minpos.x) / static_cast<f32>(div);
    const f32 deep = (box.maxpos.z - box.minpos.z) / static_cast<f32>(div);
    auto column = [&](f32 x, f32 origin, f32 size) -> u32 {
        if (!(size > 0.0f)) return 0;
        const f32 c = (x - origin) / size;
        if (!(c > 0.0f)) return 0;
        return c >= static_cast<f32>(div) ? div - 1 : static_cast<u32>(c);
    };
    const u32 leaf = depth - 1u;
    for (u32 pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            for (u32 n = 0; n < mpTree->getNodeCount(); ++n) {
                cAITreeBase::Node* node = mpTree->getNodeAt(n);
                const u32 entries = node->mEntryCount;
                if (entries && !node->setEntryCount(entries)) {
                    releaseMesh();
                    return false;
                }
                node->mEntryCount = 0;  // refilled below
            }
        }
        for (u32 c = 0; c < count; ++c) {
            const KzTriangle t = getCellTriangle(c);
            const f32 x0 = std::min({t.p0.x, t.p1.x, t.p2.x});
            const f32 x1 = std::max({t.p0.x, t.p1.x, t.p2.x});
            const f32 z0 = std::min({t.p0.z, t.p1.z, t.p2.z});
            const f32 z1 = std::max({t.p0.z, t.p1.z, t.p2.z});
            const u32 cx0 = column(x0, box.minpos.x, width);
            const u32 cx1 = column(x1, box.minpos.x, width);
            const u32 cz0 = column(z0, box.minpos.z, deep);
            const u32 cz1 = column(z1, box.minpos.z, deep);
            for (u32 cz = cz0; cz <= cz1; ++cz) {
                for (u32 cx = cx0; cx <= cx1; ++cx) {
                    const KzVector3 centre(box.minpos.x + (static_cast<f32>(cx) + 0.5f) * width, box.minpos.y,
                                           box.minpos.z + (static_cast<f32>(cz) + 0.5f) * deep);
                    cAITreeBase::Node* node = mpTree->getNode(centre, leaf);
                    if (!node) continue;
                    if (pass == 0) {
                        ++node->mEntryCount;
                    } else {
                        node->mpEntries[node->mEntryCount++] = {0, &mpCells[c]};
                    }
                }
            }
        }
    }
    return true;
}

bool cAISvNavPathFinding::setAreas(const u16* ranges, u32 count) {
    releaseAreas();
    if (!mpGraph) return false;
    mpGraph->setAreaCount(0);
    if (!count) return true;
    if (!ranges || count > 0xFFFF) return false;
    mpAreas = new NavArea[count];
    if (!mpAreas) return false;
    mAreaCount = count;
    mpGraph->setAreaCount(static_cast<u16>(count));
    for (u32 a = 0; a < count; ++a) {
        mpAreas[a].mFirstCell = ranges[a * 2];
        mpAreas[a].mEndCell = ranges[a * 2 + 1];
        if (cAIGraph::Area* area = mpGraph->getArea(a)) area->mpUserObject = &mpAreas[a];
    }
    cAIGraph::Area* root = mpGraph->getArea(0);
    for (u32 a = 1; root && a < count; ++a) root->addChild(mpGraph->getArea(a));
    return true;
}

bool cAISvNavPathFinding::linkAreas(u32 a, u32 b) {
    cAIGraph::Area* from = mpGraph ? mpGraph->getArea(a) : nullptr;
    cAIGraph::Area* to = mpGraph ? mpGraph->getArea(b) : nullptr;
    if (!from || !to || a == 0 || b == 0) return false;
    return from->addChild(to) && to->addChild(from);
}

KzTriangle cAISvNavPathFinding::getCellTriangle(u32 index) const {
    const navCell* cell = getCell(index);
    if (!cell || cell->mNumberOfCorner < 3 || !cell->mpCorner) return KzTriangle{};
    return {getVertex(cell->mpCorner[0]), getVertex(cell->mpCorner[1]), getVertex(cell->mpCorner[2])};
}

KzTriangle cAISvNavPathFinding::getCellTriangle(const cAIGraph::Node* node) const {
    return node ? getCellTriangle(node->mID) : KzTriangle{};
}

bool cAISvNavPathFinding::getLinkEx(KzObject* nodeRecord, u8* iterator, u32* target, f32* cost, u32* extra,
                                    u32 which) {
    const auto* area = static_cast<const NavArea*>(nodeRecord);
    if (!area || !iterator) return false;
    const u8 count = which == 1 ? area->mNumberOfFirstLink : area->mNumberOfSecondLink;
    const LinkRecord* links = which == 1 ? area->mpFirstLinks : area->mpSecondLinks;
    if (*iterator >= count || !links) return false;
    *target = links[*iterator].mTarget;
    *cost = links[*iterator].mCost;
    if (extra) *extra = 0;
    ++*iterator;
    return true;
}

bool cAISvNavPathFinding::passesFilters(const navCell& cell, u32 value, u32 index, u32 mode, u32 mask,
                                        bool preMask) const {
    const cAIGraph::Node* node = mpGraph->getNode(cell.mIndex);
    const auto* record = node ? static_cast<const Node*>(node->mpUserObject) : nullptr;
    if (!record) return true;
    if (mExclusionMask && mExclusionIndex < record->mNumberOfAttribute &&
        (record->mpAttribute[mExclusionIndex] & mExclusionMask)) {
        return false;
    }
    if (value && index < record->mNumberOfAttribute && (!preMask || mask == 0 || (record->mpAttribute[index] & mask))) {
        return navKeepWord(record->mpAttribute[index], value, mode);
    }
    return true;
}

cAIGraph::Node* cAISvNavPathFinding::findNode(const KzVector3& point, u32 flag, f32 below, f32 above, u32 value,
                                              u32 index, u32 mode, u32 mask) {
    if (!mpTree || !mpGraph || mpTree->getDepth() == 0) return nullptr;
    f32 length = below + above;
    if (!(length <= FLT_MAX)) length = below;
    KzVector3 start(point.x, point.y + above, point.z, 0.0f);
    if (mUseTransform) {
        if (const KzMatrix* m = getTransform(mCurrentTransform)) {
            const KzVector3 d(start.x - m->m[3][0], start.y - m->m[3][1], start.z - m->m[3][2]);
            start = {m->m[0][0] * d.x + m->m[0][1] * d.y + m->m[0][2] * d.z,
                     m->m[1][0] * d.x + m->m[1][1] * d.y + m->m[1][2] * d.z,
                     m->m[2][0] * d.x + m->m[2][1] * d.y + m->m[2][2] * d.z, 0.0f};
        }
    }
    const cAITreeBase::Node* leaf = mpTree->getNode(start, mpTree->getDepth() - 1u);
    if (!leaf) return nullptr;
    cAIGraph::Node* result = nullptr;
    for (u32 e = 0; e < leaf->mEntryCount; ++e) {
        const auto* cell = static_cast<const navCell*>(leaf->mpEntries[e].object);
        if (!cell || !passesFilters(*cell, value, index, mode, mask, true)) continue;
        // The triangle needs its three corners.
        if (cell->mNumberOfCorner < 3 || !cell->mpCorner) continue;
        const f32 t = navDownRay(start, getVertex(cell->mpCorner[0]), getVertex(cell->mpCorner[1]),
                                 getVertex(cell->mpCorner[2]));
        if (t >= 0.0f && t < length) {
            length = t;
            result = mpGraph->getNode(cell->mIndex);
        }
    }
    if (result) return result;
    return flag == 1 ? nearestEdge(start, value, index, mode) : nullptr;
}

cAIGraph::Node* cAISvNavPathFinding::nearestEdge(const KzVector3& from, u32 value, u32 index, u32 mode) {
    KzAABB bounds{};
    mpTree->getAABB(&bounds);
    const u32 div = mpTree->getCellsPerSide();
    const f32 width = (bounds.maxpos.x - bounds.minpos.x) / static_cast<f32>(div);
    const f32 depth = (bounds.maxpos.z - bounds.minpos.z) / static_cast<f32>(div);
    KzVector3 start = from;
    start.x = std::clamp(start.x, bounds.minpos.x, bounds.maxpos.x);
    start.y = std::clamp(start.y, bounds.minpos.y, bounds.maxpos.y);
    start.z = std::clamp(start.z, bounds.minpos.z, bounds.maxpos.z);
    f32 best = mEdgeSearchLimit;
    cAIGraph::Node* result = nullptr;
    const u32 leafLevel = mpTree->getDepth() - 1u;
    // The rings stop once their size reaches the cells per side: an even
    // count is never equal to an odd ring size.
    for (u32 s = 3, r = 1;; s += 2, ++r) {
        bool done = false;
        const s32 ring = static_cast<s32>(r);
        for (s32 i = -ring; i <= ring; ++i) {
            for (s32 j = -ring; j <= ring; ++j) {
                if (r > 1 && i != -ring && i != ring && j != -ring && j != ring) continue;
                const KzVector3 at(start.x + static_cast<f32>(i) * width, start.y,
                                   start.z + static_cast<f32>(j) * depth);
                const cAITreeBase::Node* leaf = mpTree->getNode(at, leafLevel);
                if (!leaf) continue;
                for (u32 e = 0; e < leaf->mEntryCount; ++e) {
                    const auto* cell = static_cast<const navCell*>(leaf->mpEntries[e].object);
                    if (!cell || !cell->mpCorner || !passesFilters(*cell, value, index, mode, 0, false)) continue;
                    for (u32 k = 0; k < 3 && k < cell->mNumberOfCorner; ++k) {
                        const KzVector3 a = getVertex(cell->mpCorner[k]);
                        const KzVector3 b = getVertex(cell->mpCorner[(k + 1) % cell->mNumberOfCorner]);
                        const f32 top = start.y + mEdgeHeightAllowance;
                        if (a.y > top && b.y > top) continue;
                        const f32 d = navSqDistanceToSegment(start, a, b);
                        if (d < best) {
                            best = d;
                            result = mpGraph->getNode(cell->mIndex);
                            done = true;
                        }
                        if (d > mEdgeSearchLimit) done = true;
                    }
                }
            }
        }
        if (done || s >= div) break;
    }
    return result;
}

void cAISvNavPathFinding::collectNodes(KzArray* array, const KzAABB& box) {
    if (!array || !mpTree || !mpGraph || mpTree->getDepth() == 0) return;
    array->mAutoDelete = false;
    KzAABB bounds{};
    mpTree->getAABB(&bounds);
    const u32 div = mpTree->getCellsPerSide();
    const f32 stepX = (bounds.maxpos.x - bounds.minpos.x) / static_cast<f32>(div);
    const f32 stepZ = (bounds.maxpos.z - bounds.minpos.z) / static_cast<f32>(div);
    std::vector<u8> visited(mCellCount, 0);
    const u32 leaf = mpTree->getDepth() - 1u;
    // The walk meets at most the grid's cells and its border again; a step
    // of no length visits one column or row.
    const u32 limit = div + 2;
    const u32 columns = stepX > 0.0f ? limit : 1u;
    const u32 rows = stepZ > 0.0f ? limit : 1u;
    u32 c = 0;
    for (f32 x = box.minpos.x; c < columns && (stepX > 0.0f ? x < box.maxpos.x + stepX : c == 0); x += stepX, ++c) {
        u32 r = 0;
        for (f32 z = box.minpos.z; r < rows && (stepZ > 0.0f ? z < box.maxpos.z + stepZ : r == 0); z += stepZ, ++r) {
            const cAITreeBase::Node* node = mpTree->getNode({x, box.minpos.y, z}, leaf);
            for (u32 e = 0; node && e < node->mEntryCount; ++e) {
                const auto* cell = static_cast<const navCell*>(node->mpEntries[e].object);
                if (!cell || cell->mNumberOfCorner < 2 || cell->mIndex >= mCellCount || visited[cell->mIndex]) continue;
                visited[cell->mIndex] = 1;
                if (cAIGraph::Node* graphNode = mpGraph->getNode(cell->mIndex)) array->add(graphNode);
            }
        }
    }
}

bool cAISvNavPathFinding::isNodeInOBB(const cAIGraph::Node* node, const KzOBB& obb) {
    return isHitTriangleOBB(getCellTriangle(node), obb);
}

bool cAISvNavPathFinding::isNodeInAABB(const cAIGraph::Node* node, const KzAABB& aabb) {
    return isHitTriangleAABB(getCellTriangle(node), aabb);
}

bool cAISvNavPathFinding::isNodeInCapsule(const cAIGraph::Node* node, const KzCapsule& capsule) {
    return isHitTriangleCapsule(getCellTriangle(node), capsule);
}

bool cAISvNavPathFinding::isNodeInSphere(const cAIGraph::Node* node, const KzSphere& sphere) {
    return isHitTriangleSphere(getCellTriangle(node), sphere);
}
