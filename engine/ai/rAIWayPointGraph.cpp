#include "engine/ai/rAIWayPointGraph.h"

#include <cstring>
#include <new>
#include <utility>

#include "engine/core/KzAllocator.h"
#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzStream.h"
#include "engine/geometry/KzGeomShapes.h"
#include "engine/geometry/KzGeometry.h"

KZ_DTI_DEFINE(rAIWayPointGraph, cResource, 0, 0);
KZ_DTI_DEFINE_NAMED(rAIWayPointGraph::Node, "rAIWayPointGraph::Node", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(rAIWayPointGraph::Link, "rAIWayPointGraph::Link", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(rAIWayPointGraph::NodeGraph, "rAIWayPointGraph::NodeGraph", KzObject, 0, 0, true);

namespace {

// A word block of n words (16-byte aligned) from the class's heap; null when
// the heap has no room.
u32* allocWords(const KzDTI& dti, u32 n) {
    KzAllocator* a = dti.getAllocator();
    return a ? static_cast<u32*>(a->alloc(static_cast<size_t>(n) * sizeof(u32), 16)) : nullptr;
}

void freeWords(const KzDTI& dti, u32*& words) {
    if (!words) return;
    if (KzAllocator* a = dti.getAllocator()) a->free(words);
    words = nullptr;
}

}  // namespace

// ---- Node ----------------------------------------------------------------------------------

rAIWayPointGraph::Node::~Node() {
    freeWords(DTI, mpAttribute);
    delete mpGeometry;
    delete[] mpLinkPtr;
    delete[] mpLink;
}

void rAIWayPointGraph::Node::resizeAttributes(u32 n) {
    freeWords(DTI, mpAttribute);
    mNumberOfAttribute = 0;
    if (n == 0) return;
    mpAttribute = allocWords(DTI, n);  // left unset: the words are written next
    if (mpAttribute) mNumberOfAttribute = n;
}

rAIWayPointGraph::Link* rAIWayPointGraph::Node::getLinkPtr(u32 index) const {
    return mpLinkPtr && index < mNumberOfLink ? &mpLinkPtr[index] : nullptr;
}

rAIWayPointGraph::Link* rAIWayPointGraph::Node::getLink(u32 index) const {
    return mpLink && index < mLinkCount ? &mpLink[index] : nullptr;
}

void rAIWayPointGraph::Node::setGeometry(KzGeometry* geometry) {
    if (geometry == mpGeometry) return;  // deleting it first would leave the node holding freed memory
    delete mpGeometry;
    mpGeometry = geometry;
}

KzObject* rAIWayPointGraph::Node::getGeometryObject() const { return mpGeometry; }

void rAIWayPointGraph::Node::setGeometryObject(KzObject* object) {
    if (object && !object->isKindOf(KzGeometry::DTI)) return;
    setGeometry(static_cast<KzGeometry*>(object));
}

void rAIWayPointGraph::Node::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    list->add(KzProperty::accessorArray<KzProperty::TYPE_U32, &Node::getAttribute, &Node::setAttribute,
                                        &Node::getAttributeCount, &Node::resizeAttributes>("mpAttribute", 0x0020,
                                                                                           this));
    // The link arrays are filled by the way-point graph's own loading.
    list->add(KzProperty::accessorArray<KzProperty::TYPE_CLASS, &Node::getLink, nullptr, &Node::getLinkCount,
                                        nullptr>("mpLink", 0x0022, this));
    list->add(KzProperty::accessorArray<KzProperty::TYPE_CLASSREF, &Node::getLinkPtr, nullptr,
                                        &Node::getLinkPtrCount, nullptr>("mpLinkPtr", 0x0020, this));
    list->add(KzProperty::accessor<KzProperty::TYPE_CLASSREF, &Node::getGeometryObject, &Node::setGeometryObject>(
        "mpGeometry", 0, this));
}

// ---- Link -------------------------------------------------------------------------------------

rAIWayPointGraph::Link::~Link() { freeWords(DTI, mpAttribute); }

void rAIWayPointGraph::Link::resizeAttributes(u32 n) {
    if (n > MAX_ATTRIBUTES) return;  // the 8-bit count would wrap and lose the words past it
    freeWords(DTI, mpAttribute);
    mNumberOfAttribute = 0;
    if (n == 0) return;
    mpAttribute = allocWords(DTI, n);
    if (!mpAttribute) return;
    std::memset(mpAttribute, 0, static_cast<size_t>(n) * sizeof(u32));
    mNumberOfAttribute = static_cast<u8>(n);
}

void rAIWayPointGraph::Link::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    list->add(KzProperty::accessorArray<KzProperty::TYPE_U32, &Link::getAttribute, &Link::setAttribute,
                                        &Link::getAttributeCount, &Link::resizeAttributes>("mpAttribute", 0x0020,
                                                                                           this));
}

// ---- NodeGraph ------------------------------------------------------------------------------------

void rAIWayPointGraph::NodeGraph::setLowNodeObject(KzObject* object, u32 index) {
    if (object && !object->isKindOf(NodeGraph::DTI)) return;
    setLowNode(static_cast<NodeGraph*>(object), index);
}

void rAIWayPointGraph::NodeGraph::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    // The count is set by the way-point graph's own loading.
    list->add(KzProperty::accessorArray<KzProperty::TYPE_CLASSREF, &NodeGraph::getLowNode,
                                        &NodeGraph::setLowNodeObject, &NodeGraph::getLowNodeCount, nullptr>(
        "LowNode", 0x0020, this));
}

// ---- the resource ------------------------------------------------------------------------------

namespace {

using WayGraph = rAIWayPointGraph;

// Reads that know how many bytes are left; a count is taken only when the
// bytes it needs can still follow.
struct WayGraphInput {
    KzBufferedReader& reader;
    u32 size;
    bool bad = false;

    u64 left() { return reader.tell() <= size ? size - reader.tell() : 0; }
    bool need(u64 bytes) {
        if (!bad && bytes > left()) bad = true;
        return !bad;
    }
    u32 u32v() { return need(4) ? reader.readU32() : 0; }
    u16 u16v() { return need(2) ? reader.readU16() : 0; }
    u8 u8v() { return need(1) ? reader.readU8() : 0; }
    f32 f32v() { return need(4) ? reader.readF32() : 0.0f; }
    void bytes(void* dst, u32 n) {
        if (need(n) && reader.read(dst, n) != n) bad = true;
    }
};

// Bytes a node, a link and a child slot take at least.
constexpr u32 kWayGraphNodeBytes = 4 + 12 + 4 + 4 + 4 + 1;
constexpr u32 kWayGraphLinkBytes = 2 + 4 + 4 + 2 + 1;

bool wayGraphReadNode(WayGraphInput& in, WayGraph::Node& node) {
    node.mID = in.u32v();
    node.mPos = {in.f32v(), in.f32v(), in.f32v(), 0.0f};
    node.mCost = in.f32v();
    const u32 attributes = in.u32v();
    if (!in.need(static_cast<u64>(attributes) * 4)) return false;
    node.resizeAttributes(attributes);
    if (attributes && !node.mpAttribute) return false;
    for (u32 a = 0; a < attributes; ++a) node.mpAttribute[a] = in.reader.readU32();
    const u32 links = in.u32v();
    if (!in.need(static_cast<u64>(links) * kWayGraphLinkBytes)) return false;
    if (links) {
        node.mpLinkPtr = new WayGraph::Link[links];
        if (!node.mpLinkPtr) return false;
        node.mNumberOfLink = links;
    }
    for (u32 l = 0; l < links && !in.bad; ++l) {
        WayGraph::Link& link = node.mpLinkPtr[l];
        link.mIndex = in.u16v();
        link.mSize = in.f32v();
        link.mHeight = in.f32v();
        link.mSubIndex = in.u16v();
        const u8 words = in.u8v();
        if (!in.need(static_cast<u64>(words) * 4)) return false;
        link.resizeAttributes(words);
        if (words && !link.mpAttribute) return false;
        for (u32 a = 0; a < words; ++a) link.mpAttribute[a] = in.reader.readU32();
    }
    node.mType = in.u8v();
    if (node.mType == WayGraph::SHAPE_SPHERE) {
        auto* sphere = new KzGeomSphere;
        if (!sphere) return false;
        node.setGeometry(sphere);
        in.bytes(&sphere->mSphere, sizeof(KzSphere));
    } else if (node.mType == WayGraph::SHAPE_OBB) {
        auto* box = new KzGeomOBB;
        if (!box) return false;
        node.setGeometry(box);
        in.bytes(&box->mOBB, sizeof(KzOBB));
    }
    return !in.bad;
}

bool wayGraphRead(WayGraphInput& in, WayGraph::NodeGraph& graph, u32 depth) {
    if (depth > WayGraph::MAX_NESTING) return false;
    const u32 nodes = in.u32v();
    if (!in.need(static_cast<u64>(nodes) * kWayGraphNodeBytes)) return false;
    if (nodes) {
        graph.mpNodes = new WayGraph::Node[nodes];
        if (!graph.mpNodes) return false;
        graph.mNumberOfNode = nodes;
    }
    for (u32 i = 0; i < nodes; ++i) {
        if (!wayGraphReadNode(in, graph.mpNodes[i])) return false;
    }
    graph.mLinkTotal = in.u32v();
    graph.mNodeAttributeTotal = in.u32v();
    graph.mLinkAttributeTotal = in.u32v();
    const u32 slots = in.u32v();
    if (!in.need(slots)) return false;
    if (slots) {
        graph.mpLowNode = new (std::nothrow) WayGraph::NodeGraph*[slots]();
        if (!graph.mpLowNode) return false;
        graph.mNumberOfLowNode = slots;
    }
    for (u32 c = 0; c < slots; ++c) {
        if (in.u8v() != 1) continue;
        auto* child = new WayGraph::NodeGraph;
        if (!child) return false;
        graph.mpLowNode[c] = child;
        if (!wayGraphRead(in, *child, depth + 1)) return false;
    }
    graph.mPresentChildCount = in.u32v();
    graph.mChildNodeTotal = in.u32v();
    graph.mChildLinkTotal = in.u32v();
    graph.mChildNodeAttributeTotal = in.u32v();
    graph.mChildLinkAttributeTotal = in.u32v();
    return !in.bad;
}

}  // namespace

rAIWayPointGraph::rAIWayPointGraph() { setAttr(0x16); }

rAIWayPointGraph::~rAIWayPointGraph() {
    destroyGraph(mpRootNode);
    mpRootNode = nullptr;
    delete mpTree;
    mpTree = nullptr;
}

void rAIWayPointGraph::destroyGraph(NodeGraph* graph) {
    if (!graph) return;
    for (u32 c = 0; c < graph->mNumberOfLowNode && graph->mpLowNode; ++c) destroyGraph(graph->mpLowNode[c]);
    delete[] graph->mpLowNode;
    delete[] graph->mpNodes;
    delete graph;
}

bool rAIWayPointGraph::load(KzStream* stream) {
    if (!stream || !stream->isReadable()) return false;
    KzBufferedReader reader(stream, 4096);
    WayGraphInput in{reader, stream->getSize()};
    mMagic = in.u32v();
    mVersion = in.u32v();
    if (in.bad || mMagic != MAGIC || mVersion != VERSION) return false;

    auto* root = new NodeGraph;
    if (!root) return false;
    cAIQuadTree* tree = nullptr;
    bool ok = wayGraphRead(in, *root, 0);
    const u8 depth = ok ? in.u8v() : 0;
    KzAABB box{};
    box.maxpos = {in.f32v(), in.f32v(), in.f32v(), 0.0f};
    box.minpos = {in.f32v(), in.f32v(), in.f32v(), 0.0f};
    ok = ok && !in.bad && depth <= cAIQuadTree::MAX_DEPTH;
    const u32 treeNodes = ok ? cAIQuadTree::nodeCountForDepth(depth) : 0;
    ok = ok && in.need(static_cast<u64>(treeNodes) * 4);
    if (ok) {
        tree = new cAIQuadTree;
        ok = tree && (depth == 0 || tree->setup(box, depth, 0));
    }
    for (u32 t = 0; ok && t < treeNodes; ++t) {
        const u32 entries = in.u32v();
        cAITreeBase::Node* treeNode = tree->getNodeAt(t);
        if (!in.need(static_cast<u64>(entries) * 8) || !treeNode || !treeNode->setEntryCount(entries)) {
            ok = false;
            break;
        }
        for (u32 e = 0; e < entries; ++e) {
            const u32 f = reader.readU32();
            const u32 r = reader.readU32();
            const u32 graphId = r & 0xFFFF;
            cAITreeBase::Node::Entry& entry = treeNode->mpEntries[e];
            if (graphId == root->mPresentChildCount) {
                if (f < root->mNumberOfNode) entry = {graphId, root->getNode(f)};
            } else if (NodeGraph* child = root->getLowNode(r >> 16)) {
                entry = {graphId, child->getNode(f)};
            }
        }
    }
    if (!ok) {
        destroyGraph(root);
        delete tree;
        return false;
    }
    destroyGraph(mpRootNode);
    delete mpTree;
    mpRootNode = root;
    mpTree = tree;
    return true;
}

void rAIWayPointGraph::writeGraph(KzBufferedWriter& writer, NodeGraph* graph) {
    // Summary words afresh.
    graph->mLinkTotal = graph->mNodeAttributeTotal = graph->mLinkAttributeTotal = 0;
    graph->mPresentChildCount = graph->mChildNodeTotal = graph->mChildLinkTotal = 0;
    graph->mChildNodeAttributeTotal = graph->mChildLinkAttributeTotal = 0;
    writer.writeU32(graph->mNumberOfNode);
    for (u32 i = 0; i < graph->mNumberOfNode; ++i) {
        const Node& node = graph->mpNodes[i];
        writer.writeU32(node.mID);
        writer.writeF32(node.mPos.x);
        writer.writeF32(node.mPos.y);
        writer.writeF32(node.mPos.z);
        writer.writeF32(node.mCost);
        writer.writeU32(node.mNumberOfAttribute);
        for (u32 a = 0; a < node.mNumberOfAttribute; ++a) writer.writeU32(node.mpAttribute[a]);
        graph->mNodeAttributeTotal += node.mNumberOfAttribute;
        writer.writeU32(node.mNumberOfLink);
        for (u32 l = 0; l < node.mNumberOfLink; ++l) {
            const Link& link = node.mpLinkPtr[l];
            writer.writeU16(link.mIndex);
            writer.writeF32(link.mSize);
            writer.writeF32(link.mHeight);
            writer.writeU16(link.mSubIndex);
            // A link without attribute words carries its attribute as one.
            if (link.mNumberOfAttribute == 0) {
                writer.writeU8(1);
                writer.writeU32(link.mAttribute);
                graph->mLinkAttributeTotal += 1;
            } else {
                writer.writeU8(link.mNumberOfAttribute);
                for (u32 a = 0; a < link.mNumberOfAttribute; ++a) writer.writeU32(link.mpAttribute[a]);
                graph->mLinkAttributeTotal += link.mNumberOfAttribute;
            }
        }
        graph->mLinkTotal += node.mNumberOfLink;
        const bool sphere = node.mType == SHAPE_SPHERE && node.mpGeometry && node.mpGeometry->isKindOf(KzGeomSphere::DTI);
        const bool box = node.mType == SHAPE_OBB && node.mpGeometry && node.mpGeometry->isKindOf(KzGeomOBB::DTI);
        const bool shapeKind = node.mType == SHAPE_SPHERE || node.mType == SHAPE_OBB;
        writer.writeU8(shapeKind && !sphere && !box ? 0 : node.mType);
        if (sphere) writer.write(&static_cast<KzGeomSphere*>(node.mpGeometry)->mSphere, sizeof(KzSphere));
        if (box) writer.write(&static_cast<KzGeomOBB*>(node.mpGeometry)->mOBB, sizeof(KzOBB));
    }
    writer.writeU32(graph->mLinkTotal);
    writer.writeU32(graph->mNodeAttributeTotal);
    writer.writeU32(graph->mLinkAttributeTotal);
    writer.writeU32(graph->mNumberOfLowNode);
    for (u32 c = 0; c < graph->mNumberOfLowNode; ++c) {
        NodeGraph* child = graph->getLowNode(c);
        writer.writeU8(child ? 1 : 0);
        if (!child) continue;
        writeGraph(writer, child);
        ++graph->mPresentChildCount;
        graph->mChildNodeTotal += child->mNumberOfNode;
        graph->mChildLinkTotal += child->mLinkTotal;
        graph->mChildNodeAttributeTotal += child->mNodeAttributeTotal;
        graph->mChildLinkAttributeTotal += child->mLinkAttributeTotal;
    }
    writer.writeU32(graph->mPresentChildCount);
    writer.writeU32(graph->mChildNodeTotal);
    writer.writeU32(graph->mChildLinkTotal);
    writer.writeU32(graph->mChildNodeAttributeTotal);
    writer.writeU32(graph->mChildLinkAttributeTotal);
}

bool rAIWayPointGraph::save(KzStream* stream) {
    if (!stream || !stream->isWritable()) return false;
    KzBufferedWriter writer(stream, 4096, 4096);
    writer.writeU32(MAGIC);
    writer.writeU32(VERSION);
    NodeGraph empty;
    writeGraph(writer, mpRootNode ? mpRootNode : &empty);
    const u8 depth = mpTree ? mpTree->getDepth() : 0;
    writer.writeU8(depth);
    KzAABB box{};
    if (mpTree) mpTree->getAABB(&box);
    writer.writeF32(box.maxpos.x);
    writer.writeF32(box.maxpos.y);
    writer.writeF32(box.maxpos.z);
    writer.writeF32(box.minpos.x);
    writer.writeF32(box.minpos.y);
    writer.writeF32(box.minpos.z);
    const u32 treeNodes = cAIQuadTree::nodeCountForDepth(depth);
    for (u32 t = 0; t < treeNodes; ++t) {
        cAITreeBase::Node* treeNode = mpTree ? mpTree->getNodeAt(t) : nullptr;
        const u32 entries = treeNode ? treeNode->mEntryCount : 0;
        writer.writeU32(entries);
        for (u32 e = 0; e < entries; ++e) {
            const auto* node = static_cast<const Node*>(treeNode->mpEntries[e].object);
            writer.writeU32(node ? node->mID : 0);
            writer.writeU32(treeNode->mpEntries[e].tag & 0xFFFF);
        }
    }
    return true;
}

void rAIWayPointGraph::createProperty(KzPropertyList* list) {
    cResource::createProperty(list);
    list->add(KzProperty::field("mpRootNode", 0, this, &mpRootNode));
    list->add(KzProperty::field("mName", 0, this, &mName));
}
