#include "engine/ai/cAISvPathManager.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/ai/cAISvNavPathFinding.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/geometry/KzCapsule.h"
#include "engine/geometry/KzGeomPrimitives.h"
#include "engine/geometry/KzSphere.h"
#include "engine/unit/uCoord.h"

KZ_DTI_DEFINE(cAISvPathManager, cAIService, 0, 0);
KZ_DTI_DEFINE(cAISvNavPathManager, cAISvPathManager, 0, 0);
KZ_DTI_DEFINE_NAMED(cAISvPathManager::ServiceInfo, "cAISvPathManager::ServiceInfo", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(cAISvPathManager::PartsInfo, "cAISvPathManager::PartsInfo", KzObject, 0, 0, true);

namespace {

constexpr f32 kPartStillSq = 0.001f;

KzVector3 partTransform(const KzMatrix& m, const KzVector3& p) {
    const f32 x = p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0];
    const f32 y = p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1];
    const f32 z = p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2];
    const f32 w = p.x * m.m[0][3] + p.y * m.m[1][3] + p.z * m.m[2][3] + m.m[3][3];
    if (w == 0.0f) return {0.0f, 0.0f, 0.0f, 0.0f};
    return {x / w, y / w, z / w, 0.0f};
}

}  // namespace

cAISvPathManager::ServiceInfo::~ServiceInfo() { delete mpPath; }

cAISvPathManager::PartsInfo::~PartsInfo() { delete mpGraph; }

void cAISvPathManager::PartsInfo::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    KzObject::createProperty(list);
    list->add(P::group("Parameter", 0));
    list->add(P::field("mKill", P::ATTR_READONLY, this, &mKill));
    list->add(P::field("mMovement", 0, this, &mMovement));
    list->add(P::field("mMove", 0, this, &mMove));
    list->add(P::field("mServiceID", 0, this, &mServiceID));
    list->add(P::field("mMatrixID", 0, this, &mMatrixID));
    list->add(P::field("mNumberOfNode", 0, this, &mNumberOfNode));
    list->add(P::field("mNumberOfConnect", 0, this, &mNumberOfConnect));
    list->add(P::field("mAABB", 0, this, &mAABB));
    list->add(P::groupEnd());
}

cAISvPathManager::cAISvPathManager() {
    setTreeBounds(KzAABB{{-100000.0f, -100000.0f, -100000.0f, 0.0f}, {100000.0f, 100000.0f, 100000.0f, 0.0f}}, 6);
}

cAISvPathManager::~cAISvPathManager() {
    for (PartsInfo* part : mParts) {
        unlinkAll(*part);
        mTree.unregist(part->mProxy);
    }
    if (mOwnsParts) {
        for (PartsInfo* part : mParts) delete part;
    }
    mParts.clear();
    mTree.release();
}

void cAISvPathManager::setTreeBounds(const KzAABB& bounds, u32 level) {
    for (PartsInfo* part : mParts) mTree.unregist(part->mProxy);
    mTree.build(bounds, level, KzCollisionUtil::KzLinerTree::MODE_QUADTREE, false);
    for (PartsInfo* part : mParts) {
        KzCollisionUtil::KzLinerTree::cRegistReserveInfo info;
        part->mProxy = {};
        mTree.regist(part, mTree.reserve(info, worldBox(*part)), part->mProxy);
    }
}

u32 cAISvPathManager::addServiceEntry(cAISvPathFinding* path) {
    auto entry = std::make_unique<ServiceInfo>();
    entry->mpPath = path;
    mServices.push_back(std::move(entry));
    return static_cast<u32>(mServices.size() - 1);
}

KzAABB cAISvPathManager::worldBox(const PartsInfo& part) const {
    KzVector3 t(0.0f, 0.0f, 0.0f);
    if (part.mpOwner) {
        const KzMatrix& m = part.mpOwner->getWorldMatrix();
        t = {m.m[3][0], m.m[3][1], m.m[3][2], 0.0f};
    }
    return {part.mAABB.minpos + t, part.mAABB.maxpos + t};
}

cAISvPathManager::PartsInfo* cAISvPathManager::addPart(const PartDesc& d) {
    cAISvPathFinding* service = getServiceEntry(d.serviceId);
    const u32 n = static_cast<u32>(d.positions.size());
    if (!service || !d.owner || n > 0xFFFF || static_cast<u32>(mNextBase) + n > 0xFFFF) return nullptr;
    for (const PartDesc::Link& l : d.links) {
        if (l.from >= n || l.to >= n) return nullptr;
    }
    for (u32 c : d.connections) {
        if (c >= n) return nullptr;
    }
    const s32 matrix = service->addTransform();
    if (matrix < 0) return nullptr;
    auto* part = new PartsInfo;
    part->mServiceID = d.serviceId;
    part->mMovement = d.movement ? 1 : 0;
    part->mMatrixID = static_cast<u32>(matrix);
    part->mNumberOfNode = static_cast<u16>(n);
    part->mNumberOfConnect = static_cast<u16>(d.connections.size());
    part->mAABB = d.box;
    part->mpOwner = d.owner;
    part->mLastPos = d.owner->mPos;
    part->mLastAngle = d.owner->getAngle();
    // Links grouped by their node.
    std::vector<PartDesc::Link> links = d.links;
    std::stable_sort(links.begin(), links.end(),
                     [](const PartDesc::Link& a, const PartDesc::Link& b) { return a.from < b.from; });
    part->mLinks.resize(links.size());
    for (size_t l = 0; l < links.size(); ++l) part->mLinks[l] = {links[l].to, links[l].cost, -1, nullptr, 0, 0, 0};
    size_t at = 0;
    for (u32 i = 0; i < n; ++i) {
        auto node = std::make_unique<cAISvPathFinding::Node>();
        node->mIndex = static_cast<u16>(i);
        node->mPos = d.positions[i];
        if (i < d.directions.size()) node->mDirection = d.directions[i];
        if (i < d.factors.size()) node->mFactor = d.factors[i];
        node->mpLinks = part->mLinks.empty() ? nullptr : &part->mLinks[at];
        u32 count = 0;
        while (at + count < links.size() && links[at + count].from == i) ++count;
        node->mNumberOfLink = static_cast<u8>(std::min<u32>(count, 255));
        at += count;
        part->mNodes.push_back(std::move(node));
    }
    part->mAttributes.resize(n);
    part->mGates.resize(n);
    for (u32 i = 0; i < n; ++i) {
        if (i < d.attributes.size()) part->mAttributes[i] = d.attributes[i];
        part->mGates[i].assign(part->mNodes[i]->mNumberOfLink, 1);
    }
    part->mpGraph = new cAIGraph;
    part->mpGraph->mOwnsNodeObjects = 0;
    part->mpGraph->setNodeCount(n);
    for (u32 i = 0; i < n; ++i) part->mpGraph->setNode(part->mNodes[i].get(), i);
    part->mpGraph->allocLinkPool(static_cast<u32>(links.size()));
    part->mpGraph->buildLinks(service, [](KzObject* source, KzObject* user, u8* iterator, u32* target, f32* cost,
                                          u32* data) {
        return static_cast<cAISvPathFinding*>(source)->getLink(user, iterator, target, cost, data);
    });
    part->mpGraph->mIndexBase = mNextBase;
    part->mpGraph->mOwnerIndex = static_cast<u32>(mParts.size());
    mNextBase = static_cast<u16>(mNextBase + n);
    part->mConnections.resize(d.connections.size());
    for (size_t c = 0; c < d.connections.size(); ++c) part->mConnections[c].node = d.connections[c];
    KzCollisionUtil::KzLinerTree::cRegistReserveInfo info;
    mTree.regist(part, mTree.reserve(info, worldBox(*part)), part->mProxy);
    mParts.push_back(part);
    return part;
}

KzVector3 cAISvPathManager::connectionPoint(const PartsInfo& part, u32 node) const {
    const cAISvPathFinding::Node* record = node < part.mNodes.size() ? part.mNodes[node].get() : nullptr;
    if (!record || !part.mpOwner) return {0.0f, 0.0f, 0.0f, 0.0f};
    const KzVector3 local = record->mPos + record->mDirection * record->mFactor;
    return partTransform(part.mpOwner->getWorldMatrix(), local);
}

struct cAISvPathManager::QueryHits {
    cAISvPathManager* manager;
    KzAABB box;
    u32 mode;
    std::vector<cAIGraph::Node*>* nodes;
    std::vector<PartsInfo*>* parts;
};

void cAISvPathManager::collect(const KzAABB& box, u32 mode, std::vector<cAIGraph::Node*>* nodes,
                               std::vector<PartsInfo*>* parts) {
    QueryHits hits{this, box, mode, nodes, parts};
    KzCollisionUtil::KzLinerTree::cCallback callback;
    callback.context = &hits;
    callback.function = [](void* context, const KzAABB& query, void* object, void*) -> u32 {
        auto* h = static_cast<QueryHits*>(context);
        auto* part = static_cast<PartsInfo*>(object);
        const KzAABB b = h->manager->worldBox(*part);
        if (query.maxpos.x < b.minpos.x || query.minpos.x > b.maxpos.x || query.maxpos.y < b.minpos.y ||
            query.minpos.y > b.maxpos.y || query.maxpos.z < b.minpos.z || query.minpos.z > b.maxpos.z) {
            return 0;
        }
        if (h->mode & 4) {
            if (h->parts) h->parts->push_back(part);
        }
        if (h->mode & 1) {
            cAISvPathFinding* service = h->manager->getServiceEntry(part->mServiceID);
            if (!service) return 1;
            service->mCurrentTransform = static_cast<u16>(part->mMatrixID);
            const KzVector3 centre = (h->box.minpos + h->box.maxpos) * 0.5f;
            cAIGraph::Node* cell = service->findNode(centre, (h->mode >> 1) & 1, service->mSearchHeightBelow,
                                                     service->mSearchHeightAbove, 0, 0, 0, 0);
            if (cell && part->mpGraph && cell->mID < part->mpGraph->getNodeCount() && h->nodes) {
                h->nodes->push_back(part->mpGraph->getNode(cell->mID));
            }
        }
        return 1;
    };
    mTree.query(box, callback, nullptr);
}

cAIGraph::Node* cAISvPathManager::findNearestNode(const KzVector3& position, bool flag) {
    const KzVector3 r(0.1f, 0.1f, 0.1f);
    std::vector<cAIGraph::Node*> candidates;
    collect({position - r, position + r}, flag ? 3u : 1u, &candidates, nullptr);
    cAIGraph::Node* best = nullptr;
    f32 bestDistance = FLT_MAX;
    for (cAIGraph::Node* node : candidates) {
        const u32 index = node->mpOwner ? node->mpOwner->mOwnerIndex : 0;
        const PartsInfo* part = getPart(index);
        if (!part || !part->mpOwner) continue;
        const KzVector3 at = partTransform(part->mpOwner->getWorldMatrix(), getNodePosition(node));
        const f32 d = (at - position).lengthSq();
        if (!best || d < bestDistance) {
            best = node;
            bestDistance = d;
        }
    }
    return best;
}

KzVector3 cAISvPathManager::getNodePosition(const cAIGraph::Node*) const { return {0.0f, 0.0f, 0.0f, 0.0f}; }
bool cAISvPathManager::isNodeInOBB(const cAIGraph::Node*, const KzOBB&, cAISvPathFinding*) const { return false; }
bool cAISvPathManager::isNodeInAABB(const cAIGraph::Node*, const KzAABB&, cAISvPathFinding*) const { return false; }
bool cAISvPathManager::isNodeInCapsule(const cAIGraph::Node*, const KzCapsule&, cAISvPathFinding*) const {
    return false;
}
bool cAISvPathManager::isNodeInSphere(const cAIGraph::Node*, const KzSphere&, cAISvPathFinding*) const {
    return false;
}

void cAISvPathManager::unlink(PartsInfo::Connection& c, cAIGraph* graph) {
    cAIGraph::Node* node = graph ? graph->getNode(c.node) : nullptr;
    if (node && c.other) {
        node->removeLink(&c.links[1]);
        c.other->removeLink(&c.links[0]);
    }
    c.other = nullptr;
    c.links[0] = cAIGraph::Link{};
    c.links[1] = cAIGraph::Link{};
}

void cAISvPathManager::unlinkAll(PartsInfo& part) {
    for (PartsInfo::Connection& c : part.mConnections) unlink(c, part.mpGraph);
}

void cAISvPathManager::link(PartsInfo& part) {
    for (PartsInfo::Connection& c : part.mConnections) {
        unlink(c, part.mpGraph);
        cAIGraph::Node* node = part.mpGraph ? part.mpGraph->getNode(c.node) : nullptr;
        cAIGraph::Node* found = node ? findNearestNode(connectionPoint(part, c.node), false) : nullptr;
        if (!found || found == node) continue;
        const auto* a = static_cast<const cAISvPathFinding::Node*>(node->mpUserObject);
        const auto* b = static_cast<const cAISvPathFinding::Node*>(found->mpUserObject);
        const f32 cost = a && b ? (a->mPos - b->mPos).length() : 0.0f;
        c.links[0].mpTarget = node;
        c.links[0].mCost = cost;
        c.links[1].mpTarget = found;
        c.links[1].mCost = cost;
        if (found->mNumberOfLink == 0xFF || node->mNumberOfLink == 0xFF) continue;
        found->addLink(&c.links[0]);
        node->addLink(&c.links[1]);
        c.other = found;
    }
}

void cAISvPathManager::updateConnections(PartsInfo& part) {
    if (!part.mpOwner) return;
    const KzVector3 pos = part.mpOwner->mPos;
    const KzVector3 angle = part.mpOwner->getAngle();
    const f32 moved = (pos - part.mLastPos).lengthSq();
    const f32 turned = (angle - part.mLastAngle).lengthSq();
    if (part.mMove) {
        // Stopped only when both the place and the angles held still.
        if (moved < kPartStillSq && turned < kPartStillSq) {
            link(part);
            part.mMove = 0;
        }
    } else if (moved > kPartStillSq || turned > kPartStillSq) {
        unlinkAll(part);
        part.mMove = 1;
    }
    part.mLastPos = pos;
    part.mLastAngle = angle;
}

void cAISvPathManager::killAndRemove() {
    if (mKillWithOwner) {
        for (PartsInfo* part : mParts) {
            const u32 state = part->mpOwner ? part->mpOwner->getState() : 0;
            if (state == cUnit::STATE_KILL || state == cUnit::STATE_DYING) part->mKill = 1;
        }
    }
    // Connections into a part that goes are taken out first.
    for (PartsInfo* part : mParts) {
        if (part->mKill) {
            unlinkAll(*part);
            continue;
        }
        for (PartsInfo::Connection& c : part->mConnections) {
            const u32 into = c.other && c.other->mpOwner ? c.other->mpOwner->mOwnerIndex : 0xFFFFFFFFu;
            const PartsInfo* target = getPart(into);
            const bool otherPart = target && c.other->mpOwner == target->mpGraph;
            if (otherPart && target->mKill) unlink(c, part->mpGraph);
        }
    }
    std::vector<PartsInfo*> kept;
    u16 base = 0;
    for (PartsInfo* part : mParts) {
        if (part->mKill) {
            mTree.unregist(part->mProxy);
            // Its matrix leaves the table; later parts of the service move down.
            if (cAISvPathFinding* service = getServiceEntry(part->mServiceID)) service->removeTransform(part->mMatrixID);
            for (PartsInfo* other : mParts) {
                if (other != part && !other->mKill && other->mServiceID == part->mServiceID &&
                    other->mMatrixID > part->mMatrixID) {
                    --other->mMatrixID;
                }
            }
            if (mOwnsParts) delete part;
            continue;
        }
        part->mpGraph->mIndexBase = base;
        part->mpGraph->mOwnerIndex = static_cast<u32>(kept.size());
        base = static_cast<u16>(base + part->mNumberOfNode);
        kept.push_back(part);
    }
    mParts.swap(kept);
    mNextBase = base;
}

void cAISvPathManager::updatePlacements(bool query) {
    KzAABB merged{{FLT_MAX, FLT_MAX, FLT_MAX, 0.0f}, {-FLT_MAX, -FLT_MAX, -FLT_MAX, 0.0f}};
    bool any = false;
    for (PartsInfo* part : mParts) {
        if (!part->mMovement || !part->mMove) continue;
        const KzAABB b = worldBox(*part);
        merged.minpos = {std::min(merged.minpos.x, b.minpos.x), std::min(merged.minpos.y, b.minpos.y),
                         std::min(merged.minpos.z, b.minpos.z), 0.0f};
        merged.maxpos = {std::max(merged.maxpos.x, b.maxpos.x), std::max(merged.maxpos.y, b.maxpos.y),
                         std::max(merged.maxpos.z, b.maxpos.z), 0.0f};
        any = true;
    }
    // The query only leaves each hit part's transform selected in its service.
    if (query && any) collect(merged, 5, nullptr, nullptr);
    for (PartsInfo* part : mParts) {
        if (!part->mMovement || !part->mMove) continue;
        mTree.unregist(part->mProxy);
        KzCollisionUtil::KzLinerTree::cRegistReserveInfo info;
        mTree.regist(part, mTree.reserve(info, worldBox(*part)), part->mProxy);
        if (cAISvPathFinding* service = getServiceEntry(part->mServiceID); service && part->mpOwner) {
            service->setTransform(part->mMatrixID, part->mpOwner->getWorldMatrix());
        }
    }
}

void cAISvPathManager::move() {
    killAndRemove();
    updatePlacements(true);
    if (mRebuildMode) {
        if (!mRebuildPending) return;
        killAndRemove();
        updatePlacements(false);
        bool moving = false;
        for (PartsInfo* part : mParts) {
            if (!part->mMovement) continue;
            unlinkAll(*part);
            link(*part);
            moving = true;
        }
        if (moving) mRebuildPending = 0;
        return;
    }
    for (PartsInfo* part : mParts) {
        if (part->mMovement) updateConnections(*part);
    }
}

// ---- navigation-mesh parts ----

KzVector3 cAISvNavPathManager::getNodePosition(const cAIGraph::Node* node) const {
    const auto* record = node ? static_cast<const cAISvPathFinding::Node*>(node->mpUserObject) : nullptr;
    return record ? record->mPos : KzVector3(0.0f, 0.0f, 0.0f, 0.0f);
}

namespace {

KzTriangle partCellTriangle(const cAIGraph::Node* node, cAISvPathFinding* service) {
    if (!node || !service || !service->isKindOf(cAISvNavPathFinding::DTI)) return KzTriangle{};
    return static_cast<cAISvNavPathFinding*>(service)->getCellTriangle(node->mID);
}

}  // namespace

bool cAISvNavPathManager::isNodeInOBB(const cAIGraph::Node* node, const KzOBB& obb, cAISvPathFinding* service) const {
    return isHitTriangleOBB(partCellTriangle(node, service), obb);
}

bool cAISvNavPathManager::isNodeInAABB(const cAIGraph::Node* node, const KzAABB& aabb,
                                       cAISvPathFinding* service) const {
    return isHitTriangleAABB(partCellTriangle(node, service), aabb);
}

bool cAISvNavPathManager::isNodeInCapsule(const cAIGraph::Node* node, const KzCapsule& capsule,
                                          cAISvPathFinding* service) const {
    // A capsule too short to have a segment is a sphere.
    if ((capsule.p1 - capsule.p0).lengthSq() < 0.001f) {
        return isHitTriangleSphere(partCellTriangle(node, service),
                                   KzSphere{{capsule.p0.x, capsule.p0.y, capsule.p0.z, capsule.r}});
    }
    return isHitTriangleCapsule(partCellTriangle(node, service), capsule);
}

bool cAISvNavPathManager::isNodeInSphere(const cAIGraph::Node* node, const KzSphere& sphere,
                                         cAISvPathFinding* service) const {
    return isHitTriangleSphere(partCellTriangle(node, service), sphere);
}
