#include "engine/ai/cAISvPathFinding.h"

#include <cfloat>
#include <cstring>
#include <new>
#include <vector>

#include "engine/ai/cAISvDynamicPathFinding.h"
#include "engine/ai/rAIWayPoint.h"
#include "engine/ai/sAI.h"
#include "engine/resource/sResource.h"
#include "engine/core/KzArray.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/geometry/KzCapsule.h"
#include "engine/geometry/KzGeomMath.h"
#include "engine/geometry/KzGeomShapes.h"
#include "engine/geometry/KzOBB.h"
#include "engine/geometry/KzSphere.h"

KZ_DTI_DEFINE_NO_FACTORY(cAISvPathFinding, cAIService, 0, KzDTI::FLAG_ABSTRACT);
KZ_DTI_DEFINE_NAMED(cAISvPathFinding::Node, "cAISvPathFinding::Node", KzObject, 0, 0, true);
KZ_DTI_DEFINE(cAISvWayPathFinding, cAISvPathFinding, 0, 0);

namespace {

// Counts kept in 8 bits stop at 255 rather than wrapping.
u8 pathCount8(u32 n) { return n > 255 ? 255 : static_cast<u8>(n); }

}  // namespace

// ---- node records ----

cAISvPathFinding::Node::~Node() {
    delete mpGeometry;
    mpGeometry = nullptr;
}

void cAISvPathFinding::Node::freeLists() {
    delete[] mpAttribute;
    mpAttribute = nullptr;
    if (mpLinks) {
        for (u32 l = 0; l < mNumberOfLink; ++l) delete[] mpLinks[l].mpAttribute;
    }
    delete[] mpLinks;
    mpLinks = nullptr;
    delete mpGeometry;
    mpGeometry = nullptr;
}

// ---- base ----

cAISvPathFinding::cAISvPathFinding() {
    // The first path-finding service brings the one dynamic path-finding
    // service with it.
    sAI* ai = sAI::getInstance();
    if (!ai || ai->findService(&cAISvDynamicPathFinding::DTI, nullptr)) return;
    auto* dynamic = new cAISvDynamicPathFinding;
    if (dynamic && !ai->registerService(dynamic, "DynamicPathFinding")) delete dynamic;
}

cAISvPathFinding::~cAISvPathFinding() {
    releaseNetwork();
    delete[] mpTransforms;
}

void cAISvPathFinding::createProperty(KzPropertyList* list) {
    cAIService::createProperty(list);
    list->add(KzProperty::field("mpGraph", KzProperty::ATTR_NOSAVE, this, &mpGraph));
}

void cAISvPathFinding::releaseNetwork() {
    delete mpGraph;
    mpGraph = nullptr;
    delete mpTree;
    mpTree = nullptr;
    delete[] mpNodes;
    mpNodes = nullptr;
    mNodeCount = 0;
    delete[] mpLinkRecords;
    mpLinkRecords = nullptr;
    delete[] mpNodeAttributes;
    mpNodeAttributes = nullptr;
    delete[] mpLinkAttributes;
    mpLinkAttributes = nullptr;
    delete[] mpExpansion;
    mpExpansion = nullptr;
}

bool cAISvPathFinding::getLink(KzObject* nodeRecord, u8* iterator, u32* target, f32* cost, u32*) {
    auto* record = static_cast<Node*>(nodeRecord);
    if (!record || *iterator >= record->mNumberOfLink || !record->mpLinks) return false;
    const LinkRecord& link = record->mpLinks[*iterator];
    *target = link.mTarget;
    *cost = link.mCost;
    ++*iterator;
    return true;
}

bool cAISvPathFinding::getLinkEx(KzObject*, u8*, u32*, f32*, u32*, u32) { return true; }

cAIGraph::Node* cAISvPathFinding::findNode(const KzVector3&, u32, f32, f32, u32, u32, u32, u32) { return nullptr; }
void cAISvPathFinding::collectNodes(KzArray*, const KzAABB&) {}
bool cAISvPathFinding::isNodeInOBB(const cAIGraph::Node*, const KzOBB&) { return true; }
bool cAISvPathFinding::isNodeInAABB(const cAIGraph::Node*, const KzAABB&) { return true; }
bool cAISvPathFinding::isNodeInCapsule(const cAIGraph::Node*, const KzCapsule&) { return true; }
bool cAISvPathFinding::isNodeInSphere(const cAIGraph::Node*, const KzSphere&) { return true; }

cAIGraph::Node* cAISvPathFinding::findNodeDefault(const KzVector3& point) {
    return findNode(point, 1, FLT_MAX, FLT_MAX, 0, 0, 1, 0);
}

cAIGraph::Node* cAISvPathFinding::findNodeInRange(const KzVector3& point, f32 below, f32 above, u32 flag) {
    return findNode(point, flag, below, above, 0, 0, 0, 0);
}

bool cAISvPathFinding::setTransformCount(u16 count) {
    delete[] mpTransforms;
    mpTransforms = nullptr;
    mTransformCount = 0;
    if (!count) return true;
    mpTransforms = new (std::nothrow) KzMatrix[count];
    if (!mpTransforms) return false;
    for (u32 i = 0; i < count; ++i) mpTransforms[i] = KzMatrix::identity();
    mTransformCount = count;
    return true;
}

s32 cAISvPathFinding::addTransform() {
    if (mTransformCount == 0xFFFF) return -1;
    auto* grown = new (std::nothrow) KzMatrix[mTransformCount + 1u];
    if (!grown) return -1;
    for (u32 i = 0; i < mTransformCount; ++i) grown[i] = mpTransforms[i];
    grown[mTransformCount] = KzMatrix::identity();
    delete[] mpTransforms;
    mpTransforms = grown;
    return mTransformCount++;
}

void cAISvPathFinding::removeTransform(u32 index) {
    if (!mpTransforms || index >= mTransformCount) return;
    const u32 kept = mTransformCount - 1u;
    KzMatrix* rest = kept ? new (std::nothrow) KzMatrix[kept] : nullptr;
    if (kept && !rest) return;
    u32 n = 0;
    for (u32 i = 0; i < mTransformCount; ++i) {
        if (i != index) rest[n++] = mpTransforms[i];
    }
    delete[] mpTransforms;
    mpTransforms = rest;
    mTransformCount = static_cast<u16>(n);
}

KzVector3 cAISvPathFinding::positionOf(const cAIGraph::Node* node) {
    const auto* record = node ? static_cast<const Node*>(node->mpUserObject) : nullptr;
    return record ? record->mPos : KzVector3(0.0f, 0.0f, 0.0f, 0.0f);
}

// ---- way points ----

cAISvWayPathFinding::cAISvWayPathFinding() {
    mSearchHeightAbove = FLT_MAX;
    mSearchHeightBelow = FLT_MAX;
}

cAISvWayPathFinding::~cAISvWayPathFinding() = default;

bool cAISvWayPathFinding::linkOf(KzObject* record, u8* count, u32* target, f32* cost, u32* data) {
    return getLink(record, count, target, cost, data);
}

void cAISvWayPathFinding::releaseWayPoint() {
    releaseNetwork();
    mReady = 0;
}

rAIWayPoint* cAISvWayPathFinding::takeSource(rAIWayPoint* resource) {
    if (!(resource->getAttr() & cResource::ATTR_SOURCE)) {
        resource->addRef();
        return resource;
    }
    // A source resource is read through the resource of its native class at
    // the same path; one that is not a way-point resource cannot be read.
    sResource* manager = sResource::getInstance();
    cResource* derived = manager ? manager->loadDerived(resource, 1) : nullptr;
    if (derived && derived->isKindOf(rAIWayPoint::DTI)) return static_cast<rAIWayPoint*>(derived);
    if (derived) derived->release();
    return nullptr;
}

void cAISvWayPathFinding::setWayPoint(rAIWayPoint* given) {
    if (!given) return;
    rAIWayPoint* resource = takeSource(given);
    if (!resource) return;
    const u32 count = resource->getNodeCount();
    u32 links = 0;
    u32 nodeWords = 0;
    u32 linkWords = 0;
    u32 expansion = 0;
    // The totals afresh from the nodes, so that the blocks always hold what
    // is copied into them.
    for (u32 i = 0; i < count; ++i) {
        const rAIWayPoint::Node* node = resource->getNode(i);
        if (!node) continue;
        nodeWords += pathCount8(node->mNumberOfAttribute);
        links += pathCount8(node->mNumberOfLink);
        expansion += node->mNumberOfExpData;
        for (u32 l = 0; l < pathCount8(node->mNumberOfLink); ++l) linkWords += node->mpLinks[l].mNumberOfAttribute;
    }

    releaseNetwork();
    mReady = 0;
    mpGraph = new cAIGraph;
    mpNodes = count ? new Node[count] : nullptr;
    mpLinkRecords = links ? new (std::nothrow) LinkRecord[links] : nullptr;
    mpNodeAttributes = nodeWords ? new (std::nothrow) u32[nodeWords] : nullptr;
    mpLinkAttributes = linkWords ? new (std::nothrow) u32[linkWords] : nullptr;
    mpExpansion = expansion ? new (std::nothrow) u32[expansion] : nullptr;
    if (!mpGraph || (count && !mpNodes) || (links && !mpLinkRecords) || (nodeWords && !mpNodeAttributes) ||
        (linkWords && !mpLinkAttributes) || (expansion && !mpExpansion)) {
        releaseNetwork();
        resource->release();
        return;
    }
    mNodeCount = count;
    mpGraph->mOwnsNodeObjects = 0;
    mpGraph->mOwnsAreaObjects = 0;
    mpGraph->setNodeCount(count);

    u32 atLink = 0;
    u32 atNodeWord = 0;
    u32 atLinkWord = 0;
    u32 atExpansion = 0;
    for (u32 i = 0; i < count; ++i) {
        const rAIWayPoint::Node* from = resource->getNode(i);
        Node& record = mpNodes[i];
        record.mIndex = static_cast<u16>(i);
        if (from) {
            record.mNumberOfAttribute = pathCount8(from->mNumberOfAttribute);
            record.mNumberOfLink = pathCount8(from->mNumberOfLink);
            record.mNumberOfExpData = from->mNumberOfExpData;
            record.mPos = {from->mPos.x, from->mPos.y, from->mPos.z, 0.0f};
            record.mpAttribute = mpNodeAttributes ? mpNodeAttributes + atNodeWord : nullptr;
            for (u32 a = 0; a < record.mNumberOfAttribute; ++a) record.mpAttribute[a] = from->mpAttribute[a];
            atNodeWord += record.mNumberOfAttribute;
            record.mpLinks = mpLinkRecords ? mpLinkRecords + atLink : nullptr;
            for (u32 l = 0; l < record.mNumberOfLink; ++l) {
                const rAIWayPoint::Link& link = from->mpLinks[l];
                LinkRecord& to = record.mpLinks[l];
                to.mTarget = link.mID;
                to.mCost = link.mCost;
                to.mSize = link.mSize;
                to.mHeight = link.mHeight;
                to.mNumberOfAttribute = link.mNumberOfAttribute;
                to.mpAttribute = mpLinkAttributes ? mpLinkAttributes + atLinkWord : nullptr;
                for (u32 a = 0; a < link.mNumberOfAttribute; ++a) to.mpAttribute[a] = link.mpAttribute[a];
                atLinkWord += link.mNumberOfAttribute;
            }
            atLink += record.mNumberOfLink;
            if (from->mType == rAIWayPoint::SHAPE_SPHERE && from->mpGeometry &&
                from->mpGeometry->isKindOf(KzGeomSphere::DTI)) {
                record.mpGeometry = new KzGeomSphere(static_cast<const KzGeomSphere*>(from->mpGeometry)->mSphere);
            } else if (from->mType == rAIWayPoint::SHAPE_OBB && from->mpGeometry &&
                       from->mpGeometry->isKindOf(KzGeomOBB::DTI)) {
                record.mpGeometry = new KzGeomOBB(static_cast<const KzGeomOBB*>(from->mpGeometry)->mOBB);
            }
            if (record.mNumberOfExpData) {
                record.mpExpData = mpExpansion + atExpansion;
                std::memcpy(record.mpExpData, from->mpExpData, sizeof(u32) * record.mNumberOfExpData);
                atExpansion += record.mNumberOfExpData;
            }
        }
        mpGraph->setNode(&record, i);
    }
    mpGraph->allocLinkPool(links);
    mpGraph->buildLinks(this, cAIGraph::linkBuilder<cAISvWayPathFinding, &cAISvWayPathFinding::linkOf>());
    mReady = 1;

    // The tree over the node records.
    if (const cAIQuadTree* source = resource->getTree()) {
        mpTree = new cAIQuadTree;
        KzAABB box{};
        source->getAABB(&box);
        if (mpTree && source->getDepth() && mpTree->setup(box, source->getDepth(), source->getNodeCount(), 0)) {
            for (u32 t = 0; t < source->getNodeCount(); ++t) {
                const cAITreeBase::Node* from = source->getNodeAt(t);
                cAITreeBase::Node* to = mpTree->getNodeAt(t);
                if (!from || !to || !to->setEntryCount(from->mEntryCount)) continue;
                for (u32 e = 0; e < from->mEntryCount; ++e) {
                    const auto* wayNode = static_cast<const rAIWayPoint::Node*>(from->mpEntries[e].object);
                    to->mpEntries[e].tag = from->mpEntries[e].tag;
                    // The record of the same index: a node's index is its
                    // position in the resource's list.
                    u32 index = count;
                    for (u32 i = 0; wayNode && i < count; ++i) {
                        if (resource->getNode(i) == wayNode) {
                            index = i;
                            break;
                        }
                    }
                    to->mpEntries[e].object = getNodeRecord(index);
                }
            }
        }
    }
    resource->release();
}

cAIGraph::Node* cAISvWayPathFinding::findNode(const KzVector3& point, u32, f32 below, f32 above, u32 value, u32 index,
                                              u32 mode, u32 mask) {
    if (!mpTree || !mpGraph || mpTree->getDepth() == 0) return nullptr;
    KzAABB bounds{};
    mpTree->getAABB(&bounds);
    const u32 div = mpTree->getCellsPerSide();
    const f32 width = (bounds.maxpos.x - bounds.minpos.x) / static_cast<f32>(div);
    const f32 depth = (bounds.maxpos.z - bounds.minpos.z) / static_cast<f32>(div);
    const f32 cell = width > depth ? width : depth;
    // A tree of no size has no cell width: the rings then go to its full grid.
    u32 ringLimit = div;
    if (cell > 0.0f) {
        const f32 rings = mSearchRadius / cell;
        ringLimit = rings >= static_cast<f32>(div) ? div : (rings > 0.0f ? static_cast<u32>(rings) : 0);
    }
    KzVector3 p = point;
    if (p.x < bounds.minpos.x) p.x = bounds.minpos.x;
    if (p.x > bounds.maxpos.x) p.x = bounds.maxpos.x;
    if (p.y < bounds.minpos.y) p.y = bounds.minpos.y;
    if (p.y > bounds.maxpos.y) p.y = bounds.maxpos.y;
    if (p.z < bounds.minpos.z) p.z = bounds.minpos.z;
    if (p.z > bounds.maxpos.z) p.z = bounds.maxpos.z;

    f32 bestInside = FLT_MAX;
    f32 bestAny = FLT_MAX;
    Node* inside = nullptr;
    Node* any = nullptr;
    const u32 leaf = mpTree->getDepth() - 1u;
    for (u32 r = 1;; ++r) {
        bool success = false;
        const s32 ring = static_cast<s32>(r);
        for (s32 i = -ring; i <= ring; ++i) {
            for (s32 j = -ring; j <= ring; ++j) {
                if (r > 1 && i != -ring && i != ring && j != -ring && j != ring) continue;
                const KzVector3 at(p.x + static_cast<f32>(i) * width, p.y, p.z + static_cast<f32>(j) * depth);
                const cAITreeBase::Node* cellNode = mpTree->getNode(at, leaf);
                if (!cellNode) continue;
                for (u32 e = 0; e < cellNode->mEntryCount; ++e) {
                    auto* record = static_cast<Node*>(cellNode->mpEntries[e].object);
                    if (!record) continue;
                    if (mExclusionMask && mExclusionIndex < record->mNumberOfAttribute &&
                        (record->mpAttribute[mExclusionIndex] & mExclusionMask)) {
                        continue;
                    }
                    if (value && index < record->mNumberOfAttribute &&
                        (mask == 0 || (record->mpAttribute[index] & mask))) {
                        const u32 word = record->mpAttribute[index];
                        const bool keep = mode == 0   ? word == value
                                          : mode == 1 ? (word & value) != 0
                                          : mode == 2 ? (word & value) == 0
                                          : mode == 3 ? word != value
                                                      : true;
                        if (!keep) continue;
                    }
                    const f32 dy = record->mPos.y - point.y;
                    if (!(dy >= -below && dy <= above)) continue;
                    const KzVector3 d = record->mPos - point;
                    const f32 distance = d.x * d.x + d.y * d.y + d.z * d.z;
                    if (record->mpGeometry && record->mpGeometry->isHitPoint(point) && distance < bestInside) {
                        bestInside = distance;
                        inside = record;
                        success = true;
                    }
                    if (distance < bestAny) {
                        bestAny = distance;
                        any = record;
                    }
                }
            }
        }
        if (r >= ringLimit && (inside || any)) break;
        if (r >= div || success) break;
    }
    Node* best = inside ? inside : any;
    return best ? mpGraph->getNode(best->mIndex) : nullptr;
}

void cAISvWayPathFinding::collectNodes(KzArray* array, const KzAABB& box) {
    if (!array || !mpTree || !mpGraph || mpTree->getDepth() == 0) return;
    array->mAutoDelete = false;
    KzAABB bounds{};
    mpTree->getAABB(&bounds);
    const u32 div = mpTree->getCellsPerSide();
    const f32 stepX = (bounds.maxpos.x - bounds.minpos.x) / static_cast<f32>(div);
    const f32 stepZ = (bounds.maxpos.z - bounds.minpos.z) / static_cast<f32>(div);
    std::vector<u8> visited(mpGraph->getNodeCount(), 0);
    const u32 leaf = mpTree->getDepth() - 1u;
    auto visitCell = [&](f32 x, f32 z) {
        const cAITreeBase::Node* cell = mpTree->getNode({x, box.minpos.y, z}, leaf);
        if (!cell) return;
        for (u32 e = 0; e < cell->mEntryCount; ++e) {
            const auto* record = static_cast<const Node*>(cell->mpEntries[e].object);
            if (!record) continue;
            cAIGraph::Node* node = mpGraph->getNode(record->mIndex);
            if (node && visited[record->mIndex]) continue;
            if (node) visited[record->mIndex] = 1;
            array->add(node);
        }
    };
    // The walk meets at most the grid's cells and its border again: more
    // columns or rows than that add nothing (and a step too small to move x
    // would walk for ever). A step of no length (a tree of no size) visits
    // one column or row.
    const u32 limit = div + 2;
    const u32 columns = stepX > 0.0f ? limit : 1u;
    const u32 rows = stepZ > 0.0f ? limit : 1u;
    u32 c = 0;
    for (f32 x = box.minpos.x; c < columns && (stepX > 0.0f ? x < box.maxpos.x + stepX : c == 0); x += stepX, ++c) {
        u32 r = 0;
        for (f32 z = box.minpos.z; r < rows && (stepZ > 0.0f ? z < box.maxpos.z + stepZ : r == 0); z += stepZ, ++r) {
            visitCell(x, z);
        }
    }
}

bool cAISvPathFinding::pointInOBB(const KzVector3& p, const KzOBB& obb) {
    const KzMatrix inverse = kzgeom::inverseOrIdentity(obb.coord);
    const KzVector3 local = inverse.transformPoint(p);
    return local.x >= -obb.extent.x && local.x <= obb.extent.x && local.y >= -obb.extent.y &&
           local.y <= obb.extent.y && local.z >= -obb.extent.z && local.z <= obb.extent.z;
}

bool cAISvPathFinding::pointInAABB(const KzVector3& p, const KzAABB& aabb) {
    return p.x >= aabb.minpos.x && p.x <= aabb.maxpos.x && p.y >= aabb.minpos.y && p.y <= aabb.maxpos.y &&
           p.z >= aabb.minpos.z && p.z <= aabb.maxpos.z;
}

bool cAISvPathFinding::pointInCapsule(const KzVector3& p, const KzCapsule& capsule) {
    const KzVector3 axis = capsule.p1 - capsule.p0;
    const KzVector3 rel = p - capsule.p0;
    const f32 length = axis.dot(axis);
    f32 t = length > 0.0f ? rel.dot(axis) / length : 0.0f;
    if (t < 0.0f) t = 0.0f;
    if (t > 1.0f) t = 1.0f;
    const KzVector3 d = rel - axis * t;
    return d.dot(d) <= capsule.r * capsule.r;
}

bool cAISvPathFinding::pointInSphere(const KzVector3& p, const KzSphere& sphere) {
    const KzVector3 d = p - sphere.pos;
    return d.x * d.x + d.y * d.y + d.z * d.z <= sphere.pos.w * sphere.pos.w;
}

bool cAISvWayPathFinding::isNodeInOBB(const cAIGraph::Node* node, const KzOBB& obb) {
    return pointInOBB(positionOf(node), obb);
}

bool cAISvWayPathFinding::isNodeInAABB(const cAIGraph::Node* node, const KzAABB& aabb) {
    return pointInAABB(positionOf(node), aabb);
}

bool cAISvWayPathFinding::isNodeInCapsule(const cAIGraph::Node* node, const KzCapsule& capsule) {
    return pointInCapsule(positionOf(node), capsule);
}

bool cAISvWayPathFinding::isNodeInSphere(const cAIGraph::Node* node, const KzSphere& sphere) {
    return pointInSphere(positionOf(node), sphere);
}
