#include "engine/ai/cAIGraph.h"

#include <new>

#include "engine/ai/cAIQuadTree.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"

KZ_DTI_DEFINE(cAIGraph, cAITask, 0, 0);
KZ_DTI_DEFINE_NAMED(cAIGraph::Node, "cAIGraph::Node", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(cAIGraph::Area, "cAIGraph::Area", cAIGraph::Node, 0, 0, true);
KZ_DTI_DEFINE(cAITreeBase, cAITask, 0, 0);
KZ_DTI_DEFINE_NAMED(cAITreeBase::Node, "cAITreeBase::Node", KzObject, 0, 0, true);
KZ_DTI_DEFINE(cAIQuadTree, cAITreeBase, 0, 0);

// ---- nodes ----

cAIGraph::Node::~Node() { freeLinks(); }

void cAIGraph::Node::freeLinks() {
    if (mOwnsLinks) {
        for (Link* link = mpFirstLink; link;) {
            Link* next = link->mpNext;
            freeLink(link);
            link = next;
        }
    }
    mpFirstLink = nullptr;
    mNumberOfLink = 0;
    mOwnsLinks = 0;
}

void cAIGraph::Node::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    list->add(KzProperty::field("mID", KzProperty::ATTR_READONLY, this, &mID));
    list->add(KzProperty::field("mNumberOfLink", KzProperty::ATTR_READONLY, this, &mNumberOfLink));
}

void cAIGraph::Node::addLink(Link* link) {
    if (!link) return;
    link->mpNext = nullptr;
    if (!mpFirstLink) {
        mpFirstLink = link;
    } else {
        Link* last = mpFirstLink;
        while (last->mpNext) last = last->mpNext;
        last->mpNext = link;
    }
    ++mNumberOfLink;
}

cAIGraph::Link* cAIGraph::Node::removeLink(Link* link) {
    Link* before = nullptr;
    for (Link* at = mpFirstLink; at; before = at, at = at->mpNext) {
        if (at != link) continue;
        if (before) {
            before->mpNext = at->mpNext;
        } else {
            mpFirstLink = at->mpNext;
        }
        at->mpNext = nullptr;
        --mNumberOfLink;
        return before ? before : mpFirstLink;
    }
    return nullptr;
}

cAIGraph::Area::~Area() {
    if (mOwnsChildren) {
        for (Link* link = mpFirstChild; link;) {
            Link* next = link->mpNext;
            freeLink(link);
            link = next;
        }
    }
    mpFirstChild = nullptr;
}

bool cAIGraph::Area::addChild(Area* child) {
    Link* link = allocLink();
    if (!link) return false;
    link->mpTarget = child;
    if (!mpFirstChild) {
        mpFirstChild = link;
    } else {
        Link* last = mpFirstChild;
        while (last->mpNext) last = last->mpNext;
        last->mpNext = link;
    }
    mOwnsChildren = 1;
    return true;
}

// ---- graph ----

cAIGraph::Link* cAIGraph::allocLink() { return new (std::nothrow) Link; }
void cAIGraph::freeLink(Link* link) { delete link; }

cAIGraph::~cAIGraph() {
    freeNodes();
    freeAreas();
    delete[] mpLinkPool;
    mpLinkPool = nullptr;
}

void cAIGraph::freeNodes() {
    if (mpNodes && mOwnsNodeObjects) {
        for (u32 i = 0; i < mNodeCount; ++i) delete mpNodes[i].mpUserObject;
    }
    delete[] mpNodes;
    mpNodes = nullptr;
    mNodeCount = 0;
}

void cAIGraph::freeAreas() {
    if (mpAreas && mOwnsAreaObjects) {
        for (u32 i = 0; i < mAreaCount; ++i) delete mpAreas[i].mpUserObject;
    }
    delete[] mpAreas;
    mpAreas = nullptr;
    mAreaCount = 0;
}

void cAIGraph::setNodeCount(u32 count) {
    freeNodes();
    mNodeCount = count;
    if (count) mpNodes = new Node[count];
}

void cAIGraph::setNode(KzObject* object, u32 index) {
    Node* node = getNode(index);
    if (!node) return;
    if (mOwnsNodeObjects && node->mpUserObject != object) delete node->mpUserObject;
    node->mpUserObject = object;
    node->mID = static_cast<u16>(index);
    node->mpOwner = this;
}

void cAIGraph::setAreaCount(u16 count) {
    freeAreas();
    mAreaCount = count;
    if (count) {
        mpAreas = new Area[count];
        if (mpAreas) {
            for (u32 i = 0; i < count; ++i) {
                mpAreas[i].mID = static_cast<u16>(i);
                mpAreas[i].mpOwner = this;
            }
        }
    }
}

void cAIGraph::allocLinkPool(u32 count) {
    delete[] mpLinkPool;
    mpLinkPool = nullptr;
    mLinkPoolUsed = 0;
    mLinkPoolCount = count;
    if (count) mpLinkPool = new (std::nothrow) Link[count];
}

void cAIGraph::buildLinks(KzObject* source, LinkBuilder builder) {
    if (!builder || !mpNodes) return;
    for (u32 i = 0; i < mNodeCount; ++i) {
        Node& node = mpNodes[i];
        u8 count = 0;
        for (;;) {
            u32 target = 0;
            f32 cost = 0.0f;
            u32 userData = 0;
            if (!builder(source, node.mpUserObject, &count, &target, &cost, &userData)) break;
            Link* link = nullptr;
            if (mpLinkPool) {
                // A pool hands out links in order and never past its end.
                if (mLinkPoolUsed >= mLinkPoolCount) break;
                link = &mpLinkPool[mLinkPoolUsed++];
            } else {
                link = allocLink();
                if (!link) break;
                node.mOwnsLinks = 1;
            }
            link->mpTarget = getNode(target);
            link->mCost = cost;
            link->mUserData = userData;
            link->mEnabled = 1;
            link->mpNext = nullptr;
            node.addLink(link);
        }
        node.mNumberOfLink = count;
    }
}

// ---- trees ----

cAITreeBase::Node::~Node() { setEntryCount(0); }

bool cAITreeBase::Node::setEntryCount(u32 count) {
    delete[] mpEntries;
    mpEntries = nullptr;
    mEntryCount = 0;
    if (!count) return true;
    mpEntries = new (std::nothrow) Entry[count]();
    if (!mpEntries) return false;
    mEntryCount = count;
    return true;
}

cAITreeBase::~cAITreeBase() {
    delete[] mpNodes;
    mpNodes = nullptr;
    mNodeCount = 0;
}

void cAITreeBase::allocNodes(u32 count) {
    delete[] mpNodes;
    mpNodes = nullptr;
    mNodeCount = count;
    if (count) mpNodes = new Node[count];
}

u32 cAIQuadTree::nodeCountForDepth(u8 depth) {
    u32 total = 0;
    u32 level = 1;
    for (u8 l = 0; l < depth && l < MAX_DEPTH; ++l) {
        total += level;
        level *= 4;
    }
    return total;
}

bool cAIQuadTree::setup(const KzAABB& box, u8 depth, u32 nodeCount, u8 flag) {
    if (depth == 0 || depth > MAX_DEPTH) return false;
    allocNodes(nodeCount);
    mDepth = depth;
    mCellsPerSide = 1u << (depth - 1);
    mOrigin = {box.minpos.x, box.minpos.y, box.minpos.z, 0.0f};
    mSize = {box.maxpos.x - box.minpos.x, box.maxpos.y - box.minpos.y, box.maxpos.z - box.minpos.z, 0.0f};
    mFlag = flag;
    return nodeCount == 0 || mpNodes != nullptr;
}

bool cAIQuadTree::setup(const KzAABB& box, u8 depth, u8 flag) {
    return setup(box, depth, nodeCountForDepth(depth), flag);
}

void cAIQuadTree::getAABB(KzAABB* out) const {
    if (!out) return;
    out->minpos = {mOrigin.x, mOrigin.y, mOrigin.z, 0.0f};
    out->maxpos = {mOrigin.x + mSize.x, mOrigin.y + mSize.y, mOrigin.z + mSize.z, 0.0f};
}

namespace {

// The cell along one axis: offsets clamp to the box; a box of no size on
// that axis has one cell (a division by its zero width would be undefined).
u32 quadCell(f32 offset, f32 size, u32 cells) {
    if (!(size > 0.0f) || cells == 0) return 0;
    if (offset > size) offset = size;
    if (!(offset >= 0.0f)) offset = 0.0f;
    const f32 cellSize = size * (1.0f / static_cast<f32>(cells));
    if (!(cellSize > 0.0f)) return 0;
    const f32 c = offset / cellSize;
    if (!(c < static_cast<f32>(cells))) return cells - 1;
    const u32 cell = static_cast<u32>(c);
    return cell >= cells ? cells - 1 : cell;
}

// Spreads the low 16 bits of v to the even bits.
u32 quadSpread(u32 v) {
    v &= 0xFFFF;
    v = (v | (v << 8)) & 0x00FF00FFu;
    v = (v | (v << 4)) & 0x0F0F0F0Fu;
    v = (v | (v << 2)) & 0x33333333u;
    v = (v | (v << 1)) & 0x55555555u;
    return v;
}

}  // namespace

u32 cAIQuadTree::getCellCode(const KzVector3& point) const {
    const u32 cx = quadCell(point.x - mOrigin.x, mSize.x, mCellsPerSide);
    const u32 cz = quadCell(point.z - mOrigin.z, mSize.z, mCellsPerSide);
    return quadSpread(cx) | (quadSpread(cz) << 1);
}

cAITreeBase::Node* cAIQuadTree::getNode(const KzVector3& point, u32 level) const {
    if (level >= mDepth) return nullptr;
    const u32 first = nodeCountForDepth(static_cast<u8>(level));
    const u32 index = first + (getCellCode(point) >> (2 * (mDepth - 1 - level)));
    return getNodeAt(index);
}
