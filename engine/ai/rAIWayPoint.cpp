#include "engine/ai/rAIWayPoint.h"

#include <cstring>
#include <new>
#include <utility>

#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzStream.h"
#include "engine/geometry/KzGeomShapes.h"

KZ_DTI_DEFINE(rAIWayPoint, cResource, 0, 0);
KZ_DTI_DEFINE_NAMED(rAIWayPoint::Node, "rAIWayPoint::Node", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(rAIWayPoint::Link, "rAIWayPoint::Link", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(rAIWayPoint::Group, "rAIWayPoint::Group", KzObject, 0, 0, true);

namespace {

// Reads that know how many bytes are left: a count is taken only when the
// bytes it needs can still follow.
struct WayInput {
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

// Reads a shape of the node's type into a new shape object.
KzGeometry* wayReadShape(WayInput& in, u8 type) {
    if (type == rAIWayPoint::SHAPE_SPHERE) {
        auto* sphere = new KzGeomSphere;
        if (!sphere) {
            in.bad = true;
            return nullptr;
        }
        in.bytes(&sphere->mSphere, sizeof(KzSphere));
        return sphere;
    }
    if (type == rAIWayPoint::SHAPE_OBB) {
        auto* box = new KzGeomOBB;
        if (!box) {
            in.bad = true;
            return nullptr;
        }
        in.bytes(&box->mOBB, sizeof(KzOBB));
        return box;
    }
    return nullptr;
}

}  // namespace

// ---- records ----

rAIWayPoint::Link::~Link() {
    if (!mPooled) delete[] mpAttribute;
}

void rAIWayPoint::Link::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    list->add(KzProperty::field("mID", 0, this, &mID));
    list->add(KzProperty::field("mNumberOfAttribute", KzProperty::ATTR_READONLY, this, &mNumberOfAttribute));
    list->add(KzProperty::field("mCost", 0, this, &mCost));
    list->add(KzProperty::field("mSize", 0, this, &mSize));
    list->add(KzProperty::field("mHeight", 0, this, &mHeight));
    if (mpAttribute && mNumberOfAttribute) {
        list->add(KzProperty::array("mpAttribute", 0, this, mpAttribute, mNumberOfAttribute));
    }
}

rAIWayPoint::Node::~Node() {
    delete mpGeometry;
    delete[] mpLinks;
    if (!mPooled) {
        delete[] mpAttribute;
        delete[] mpExpData;
    }
}

void rAIWayPoint::Node::setGeometry(KzGeometry* geometry) {
    if (geometry == mpGeometry) return;
    delete mpGeometry;
    mpGeometry = geometry;
}

void rAIWayPoint::Node::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    KzObject::createProperty(list);
    list->add(P::field("mID", P::ATTR_READONLY, this, &mID));
    list->add(P::field("mNumberOfAttribute", P::ATTR_READONLY, this, &mNumberOfAttribute));
    list->add(P::field("mNumberOfLink", P::ATTR_READONLY, this, &mNumberOfLink));
    list->add(P::field("mNumberOfExpData", P::ATTR_READONLY, this, &mNumberOfExpData));
    list->add(P::field("mPos", P::ATTR_READONLY, this, &mPos));
    if (mpAttribute && mNumberOfAttribute) list->add(P::array("mpAttribute", 0, this, mpAttribute, mNumberOfAttribute));
    if (mpExpData && mNumberOfExpData) list->add(P::array("mpExpData", 0, this, mpExpData, mNumberOfExpData));
    list->add(P::field("mType", 0, this, &mType));
}

rAIWayPoint::Group::~Group() {
    if (!mPooled) delete[] mpNodeIndex;
}

void rAIWayPoint::Group::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    list->add(KzProperty::field("mNumberOfNode", KzProperty::ATTR_READONLY, this, &mNumberOfNode));
    if (mpNodeIndex && mNumberOfNode) {
        list->add(KzProperty::array("mpNodeIndex", 0, this, mpNodeIndex, mNumberOfNode));
    }
}

// ---- resource ----

rAIWayPoint::rAIWayPoint() { setAttr(0x16); }

rAIWayPoint::~rAIWayPoint() { clearContent(); }

void rAIWayPoint::clearContent() {
    delete mpTree;
    mpTree = nullptr;
    delete[] mppNodes;
    mppNodes = nullptr;
    delete[] mpNodes;
    mpNodes = nullptr;
    delete[] mpAttributePool;
    mpAttributePool = nullptr;
    mNodeCount = 0;
    delete[] mpGroups;
    mpGroups = nullptr;
    delete[] mpGroupPool;
    mpGroupPool = nullptr;
    mGroupCount = 0;
}

void rAIWayPoint::takeContent(rAIWayPoint& other) {
    clearContent();
    std::swap(mAttributePoolSize, other.mAttributePoolSize);
    std::swap(mGroupPoolSize, other.mGroupPoolSize);
    std::swap(mpTree, other.mpTree);
    std::swap(mNodeCount, other.mNodeCount);
    std::swap(mppNodes, other.mppNodes);
    std::swap(mpAttributePool, other.mpAttributePool);
    std::swap(mpNodes, other.mpNodes);
    std::swap(mNodeAttributeTotal, other.mNodeAttributeTotal);
    std::swap(mLinkTotal, other.mLinkTotal);
    std::swap(mLinkAttributeTotal, other.mLinkAttributeTotal);
    std::swap(mExpansionTotal, other.mExpansionTotal);
    std::swap(mGroupCount, other.mGroupCount);
    std::swap(mpGroups, other.mpGroups);
    std::swap(mpGroupPool, other.mpGroupPool);
}

bool rAIWayPoint::load(KzStream* stream) {
    if (!stream || !stream->isReadable()) return false;
    KzBufferedReader reader(stream, 4096);
    WayInput in{reader, stream->getSize()};
    mMagic = in.u32v();
    mVersion = in.u32v();
    mExpansion = in.u32v();
    const u32 attributePoolSize = in.u32v();
    const u32 groupPoolSize = in.u32v();
    if (in.bad || mMagic != MAGIC || mVersion != VERSION) return false;

    rAIWayPoint read;
    read.mAttributePoolSize = attributePoolSize;
    read.mGroupPoolSize = groupPoolSize;
    const u32 count = in.u32v();
    read.mLinkTotal = in.u32v();
    read.mNodeAttributeTotal = in.u32v();
    read.mLinkAttributeTotal = in.u32v();
    read.mExpansionTotal = in.u32v();
    // Every pool word and every node (at least 20 bytes) lies in the file.
    if (!in.need(static_cast<u64>(attributePoolSize) * 4) || !in.need(static_cast<u64>(count) * 20)) return false;
    if (count) {
        read.mppNodes = new (std::nothrow) Node*[count]();
        read.mpNodes = new Node[count];
        if (!read.mppNodes || !read.mpNodes) return false;
        read.mNodeCount = count;
    }
    if (attributePoolSize) {
        read.mpAttributePool = new (std::nothrow) u32[attributePoolSize]();
        if (!read.mpAttributePool) return false;
    }
    u32 used = 0;
    // Takes `n` words from the pool at the running offset; words beyond the
    // pool's size refuse the file.
    auto poolWords = [&](u32 n) -> u32* {
        if (in.bad || n > attributePoolSize - used || !in.need(static_cast<u64>(n) * 4)) {
            in.bad = true;
            return nullptr;
        }
        u32* at = read.mpAttributePool ? read.mpAttributePool + used : nullptr;
        for (u32 i = 0; i < n; ++i) at[i] = reader.readU32();
        used += n;
        return at;
    };
    for (u32 i = 0; i < count && !in.bad; ++i) {
        Node& node = read.mpNodes[i];
        node.mPooled = 1;
        node.mID = in.u16v();
        node.mPos = {in.f32v(), in.f32v(), in.f32v(), 0.0f};
        node.mNumberOfAttribute = in.u16v();
        node.mNumberOfLink = in.u16v();
        const u16 linkCount = node.mNumberOfLink;
        if (!in.need(static_cast<u64>(node.mNumberOfAttribute) * 4 + static_cast<u64>(linkCount) * 15)) break;
        u32* attributes = poolWords(node.mNumberOfAttribute);
        if (node.mNumberOfAttribute) node.mpAttribute = attributes;
        if (linkCount) {
            node.mpLinks = new Link[linkCount];
            if (!node.mpLinks) {
                node.mNumberOfLink = 0;
                in.bad = true;
                break;
            }
        }
        for (u32 l = 0; l < linkCount && !in.bad; ++l) {
            Link& link = node.mpLinks[l];
            link.mPooled = 1;
            link.mID = in.u16v();
            link.mNumberOfAttribute = in.u8v();
            link.mpAttribute = poolWords(link.mNumberOfAttribute);
            if (!link.mpAttribute && read.mpAttributePool) link.mpAttribute = read.mpAttributePool + used;
            link.mCost = in.f32v();
            link.mSize = in.f32v();
            link.mHeight = in.f32v();
        }
        node.mType = in.u8v();
        if (!in.bad) node.setGeometry(wayReadShape(in, node.mType));
        node.mNumberOfExpData = in.u8v();
        u32* expansion = poolWords(node.mNumberOfExpData);
        if (node.mNumberOfExpData) node.mpExpData = expansion;
        read.mppNodes[i] = &node;
    }
    if (in.bad) return false;

    // The tree: its depth, box (maximum first) and the entries of every node.
    const u8 depth = in.u8v();
    KzAABB box{};
    box.maxpos = {in.f32v(), in.f32v(), in.f32v(), 0.0f};
    box.minpos = {in.f32v(), in.f32v(), in.f32v(), 0.0f};
    if (in.bad || depth > cAIQuadTree::MAX_DEPTH) return false;
    const u32 treeNodes = cAIQuadTree::nodeCountForDepth(depth);
    if (!in.need(static_cast<u64>(treeNodes) * 4)) return false;
    read.mpTree = new cAIQuadTree;
    if (!read.mpTree) return false;
    if (depth && !read.mpTree->setup(box, depth, 0)) return false;
    for (u32 t = 0; t < treeNodes && !in.bad; ++t) {
        const u32 entries = in.u32v();
        if (!in.need(static_cast<u64>(entries) * 6)) break;
        cAITreeBase::Node* treeNode = read.mpTree->getNodeAt(t);
        if (!treeNode || !treeNode->setEntryCount(entries)) {
            in.bad = true;
            break;
        }
        for (u32 e = 0; e < entries; ++e) {
            const u16 nodeIndex = reader.readU16();
            const u32 word = reader.readU32();
            treeNode->mpEntries[e].tag = word;
            treeNode->mpEntries[e].object = read.getNode(nodeIndex);
        }
    }
    if (in.bad) return false;

    // Groups, their indices in the group pool.
    const u32 groups = in.u32v();
    if (!in.need(static_cast<u64>(groups) * 4) || !in.need(static_cast<u64>(groupPoolSize) * 4)) return false;
    if (groups) {
        read.mpGroups = new Group[groups];
        if (!read.mpGroups) return false;
        read.mGroupCount = groups;
        if (groupPoolSize) {
            read.mpGroupPool = new (std::nothrow) u32[groupPoolSize]();
            if (!read.mpGroupPool) return false;
        }
        u32 taken = 0;
        for (u32 g = 0; g < groups && !in.bad; ++g) {
            Group& group = read.mpGroups[g];
            group.mPooled = 1;
            const u32 nodes = in.u32v();
            if (nodes > groupPoolSize - taken || !in.need(static_cast<u64>(nodes) * 4)) {
                in.bad = true;
                break;
            }
            group.mNumberOfNode = nodes;
            group.mpNodeIndex = read.mpGroupPool ? read.mpGroupPool + taken : nullptr;
            for (u32 n = 0; n < nodes; ++n) group.mpNodeIndex[n] = reader.readU32();
            taken += nodes;
        }
    }
    if (in.bad) return false;
    takeContent(read);
    return true;
}

bool rAIWayPoint::save(KzStream* stream) {
    if (!stream || !stream->isWritable()) return false;
    // Totals afresh.
    mLinkTotal = mNodeAttributeTotal = mLinkAttributeTotal = mExpansionTotal = 0;
    for (u32 i = 0; i < mNodeCount; ++i) {
        const Node* node = mppNodes[i];
        if (!node) continue;
        mNodeAttributeTotal += node->mNumberOfAttribute;
        mLinkTotal += node->mNumberOfLink;
        mExpansionTotal += node->mNumberOfExpData;
        for (u32 l = 0; l < node->mNumberOfLink; ++l) mLinkAttributeTotal += node->mpLinks[l].mNumberOfAttribute;
    }
    mAttributePoolSize = mNodeAttributeTotal + mLinkAttributeTotal + mExpansionTotal;
    mGroupPoolSize = 0;
    for (u32 g = 0; g < mGroupCount; ++g) mGroupPoolSize += mpGroups[g].mNumberOfNode;

    KzBufferedWriter writer(stream, 4096, 4096);
    writer.writeU32(MAGIC);
    writer.writeU32(VERSION);
    writer.writeU32(mExpansion);
    writer.writeU32(mAttributePoolSize);
    writer.writeU32(mGroupPoolSize);
    writer.writeU32(mNodeCount);
    writer.writeU32(mLinkTotal);
    writer.writeU32(mNodeAttributeTotal);
    writer.writeU32(mLinkAttributeTotal);
    writer.writeU32(mExpansionTotal);
    const Node empty;
    for (u32 i = 0; i < mNodeCount; ++i) {
        const Node* node = mppNodes[i] ? mppNodes[i] : &empty;
        writer.writeU16(node->mID);
        writer.writeF32(node->mPos.x);
        writer.writeF32(node->mPos.y);
        writer.writeF32(node->mPos.z);
        writer.writeU16(node->mNumberOfAttribute);
        writer.writeU16(node->mNumberOfLink);
        for (u32 a = 0; a < node->mNumberOfAttribute; ++a) writer.writeU32(node->mpAttribute[a]);
        for (u32 l = 0; l < node->mNumberOfLink; ++l) {
            const Link& link = node->mpLinks[l];
            writer.writeU16(link.mID);
            writer.writeU8(link.mNumberOfAttribute);
            for (u32 a = 0; a < link.mNumberOfAttribute; ++a) writer.writeU32(link.mpAttribute[a]);
            writer.writeF32(link.mCost);
            writer.writeF32(link.mSize);
            writer.writeF32(link.mHeight);
        }
        // A shape type names the bytes that follow: without its shape object
        // the node is written without a shape.
        const bool sphere = node->mType == SHAPE_SPHERE && node->mpGeometry && node->mpGeometry->isKindOf(KzGeomSphere::DTI);
        const bool box = node->mType == SHAPE_OBB && node->mpGeometry && node->mpGeometry->isKindOf(KzGeomOBB::DTI);
        const bool shapeKind = node->mType == SHAPE_SPHERE || node->mType == SHAPE_OBB;
        writer.writeU8(shapeKind && !sphere && !box ? 0 : node->mType);
        if (sphere) writer.write(&static_cast<KzGeomSphere*>(node->mpGeometry)->mSphere, sizeof(KzSphere));
        if (box) writer.write(&static_cast<KzGeomOBB*>(node->mpGeometry)->mOBB, sizeof(KzOBB));
        writer.writeU8(node->mNumberOfExpData);
        for (u32 x = 0; x < node->mNumberOfExpData; ++x) writer.writeU32(node->mpExpData[x]);
    }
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
            writer.writeU16(node ? node->mID : 0);
            writer.writeU32(treeNode->mpEntries[e].tag);
        }
    }
    writer.writeU32(mGroupCount);
    for (u32 g = 0; g < mGroupCount; ++g) {
        writer.writeU32(mpGroups[g].mNumberOfNode);
        for (u32 n = 0; n < mpGroups[g].mNumberOfNode; ++n) writer.writeU32(mpGroups[g].mpNodeIndex[n]);
    }
    return true;
}

void rAIWayPoint::createProperty(KzPropertyList* list) {
    cResource::createProperty(list);
    list->add(KzProperty::field("mCoreHeader.magic", 0, this, &mMagic));
    list->add(KzProperty::field("mCoreHeader.version", 0, this, &mVersion));
    list->add(KzProperty::field("mCoreHeader.expansion", 0, this, &mExpansion));
}
