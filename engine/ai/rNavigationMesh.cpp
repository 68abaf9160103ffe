#include "engine/ai/rNavigationMesh.h"

#include <cmath>
#include <new>
#include <utility>

#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzStream.h"

KZ_DTI_DEFINE(rNavigationMesh, rAIPathBase, 0, 0);
KZ_DTI_DEFINE_NAMED(rNavigationMesh::nodeData, "rNavigationMesh::nodeData", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(rNavigationMesh::nodeInfo, "rNavigationMesh::nodeInfo", KzObject, 0, 0, true);

namespace {

using NavP = KzProperty;

// Reads that know how many bytes are left.
struct NavInput {
    KzBufferedReader& reader;
    u32 size;
    bool bad = false;

    bool need(u64 bytes) {
        const u64 at = reader.tell();
        if (!bad && (at > size || bytes > size - at)) bad = true;
        return !bad;
    }
    u32 u32v() { return need(4) ? reader.readU32() : 0; }
    u8 u8v() { return need(1) ? reader.readU8() : 0; }
    u16 u16v() { return need(2) ? reader.readU16() : 0; }
    f32 f32v() { return need(4) ? reader.readF32() : 0.0f; }
};

// The least bytes a stored node takes.
constexpr u64 kNavNodeBytes = 4 + 4 + 1 + 12 + 4 + 1 + 4 + 4;

}  // namespace

// ---- nodes ----

rNavigationMesh::nodeData::~nodeData() { freeOwnLists(); }

void rNavigationMesh::nodeData::freeOwnLists() {
    if (!mPooled) {
        delete[] mpAttribute;
        delete[] mpWord;
        delete[] mpSigned;
        delete[] mpLinkWords;
    }
    mpAttribute = nullptr;
    mpWord = nullptr;
    mpSigned = nullptr;
    mpLinkWords = nullptr;
    mNumberOfAttribute = mNumberOfWord = mNumberOfSigned = mNumberOfLink = 0;
}

bool rNavigationMesh::nodeData::setLists(u32 attributes, u32 words, u32 signedWords, u32 links) {
    freeOwnLists();
    mPooled = 0;
    mpAttribute = attributes ? new (std::nothrow) u32[attributes]() : nullptr;
    mpWord = words ? new (std::nothrow) u32[words]() : nullptr;
    mpSigned = signedWords ? new (std::nothrow) s32[signedWords]() : nullptr;
    mpLinkWords = links ? new (std::nothrow) u32[static_cast<size_t>(links) * 6]() : nullptr;
    if ((attributes && !mpAttribute) || (words && !mpWord) || (signedWords && !mpSigned) || (links && !mpLinkWords)) {
        freeOwnLists();
        return false;
    }
    mNumberOfAttribute = attributes;
    mNumberOfWord = words;
    mNumberOfSigned = signedWords;
    mNumberOfLink = links;
    return true;
}

rNavigationMesh::LinkEntry rNavigationMesh::nodeData::getLinkEntry(u32 i) const {
    LinkEntry e{};
    if (i >= mNumberOfLink || !mpLinkWords) return e;
    const u32* w = mpLinkWords + static_cast<size_t>(i) * 6;
    e.key = static_cast<s32>(w[0]);
    e.word0 = w[1];
    e.word1 = w[2];
    auto asFloat = [](u32 bits) {
        f32 f;
        static_assert(sizeof(f) == sizeof(bits));
        __builtin_memcpy(&f, &bits, sizeof(f));
        return f;
    };
    e.value0 = asFloat(w[3]);
    e.value1 = asFloat(w[4]);
    e.value2 = asFloat(w[5]);
    return e;
}

u32 rNavigationMesh::nodeData::countLiveLinks() const {
    u32 live = 0;
    for (u32 i = 0; i < mNumberOfLink; ++i) live += getLinkEntry(i).key >= -1 ? 1 : 0;
    return live;
}

void rNavigationMesh::nodeData::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    list->add(NavP::field("mIndex", 0, this, &mIndex));
    list->add(NavP::field("mNumberOfAttribute", NavP::ATTR_READONLY, this, &mNumberOfAttribute));
    list->add(NavP::accessorArray<NavP::TYPE_U32, &nodeData::getAttributeValue, nullptr, &nodeData::getAttributeCount,
                                  nullptr>("mpAttribute", NavP::ATTR_NOSAVE, this));
}

void rNavigationMesh::nodeInfo::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    list->add(NavP::field("mNodeOffset", 0, this, &mNodeOffset));
    list->add(NavP::field("mAABB", 0, this, &mAABB));
}

// ---- resource ----

rNavigationMesh::rNavigationMesh() { setAttr(0x16); }

rNavigationMesh::~rNavigationMesh() { clearContent(); }

void rNavigationMesh::clearContent() {
    delete mpTree;
    mpTree = nullptr;
    delete[] mpVertices;
    delete[] mpVertexFlag;
    delete[] mpVertexValue;
    mpVertices = nullptr;
    mpVertexFlag = nullptr;
    mpVertexValue = nullptr;
    mVertexCount = 0;
    delete[] mpNode;
    mpNode = nullptr;
    mNodeCount = 0;
    delete[] mpNodeInfo;
    mpNodeInfo = nullptr;
    mInfoCount = 0;
    delete[] mpPool;
    mpPool = nullptr;
}

void rNavigationMesh::takeContent(rNavigationMesh& other) {
    clearContent();
    std::swap(mpTree, other.mpTree);
    std::swap(mName, other.mName);
    std::swap(mpVertices, other.mpVertices);
    std::swap(mpVertexFlag, other.mpVertexFlag);
    std::swap(mpVertexValue, other.mpVertexValue);
    std::swap(mVertexCount, other.mVertexCount);
    std::swap(mVertexExtra, other.mVertexExtra);
    std::swap(mpNode, other.mpNode);
    std::swap(mNodeCount, other.mNodeCount);
    std::swap(mpNodeInfo, other.mpNodeInfo);
    std::swap(mInfoCount, other.mInfoCount);
    std::swap(mTotalAttribute, other.mTotalAttribute);
    std::swap(mTotalLinkEntry, other.mTotalLinkEntry);
    std::swap(mTotalSigned, other.mTotalSigned);
    std::swap(mpPool, other.mpPool);
    swapAreas(other);
}

bool rNavigationMesh::setVertices(const KzVector3* vertices, u32 n) {
    delete[] mpVertices;
    delete[] mpVertexFlag;
    delete[] mpVertexValue;
    mpVertices = nullptr;
    mpVertexFlag = nullptr;
    mpVertexValue = nullptr;
    mVertexCount = 0;
    if (!n) return true;
    mpVertices = new (std::nothrow) KzVector3[n];
    mpVertexFlag = new (std::nothrow) u8[n]();
    mpVertexValue = new (std::nothrow) u16[n]();
    if (!mpVertices || !mpVertexFlag || !mpVertexValue) {
        setVertices(nullptr, 0);
        return false;
    }
    for (u32 i = 0; i < n; ++i) {
        mpVertices[i] = vertices ? KzVector3(vertices[i].x, vertices[i].y, vertices[i].z, 0.0f)
                                 : KzVector3(0.0f, 0.0f, 0.0f, 0.0f);
    }
    mVertexCount = n;
    return true;
}

bool rNavigationMesh::resizeNodes(u32 n) {
    delete[] mpNode;
    mpNode = nullptr;
    mNodeCount = 0;
    if (!n) return true;
    mpNode = new nodeData[n];
    if (!mpNode) return false;
    mNodeCount = n;
    return true;
}

bool rNavigationMesh::resizeNodeInfos(u32 n) {
    delete[] mpNodeInfo;
    mpNodeInfo = nullptr;
    mInfoCount = 0;
    if (!n) return true;
    mpNodeInfo = new nodeInfo[n];
    if (!mpNodeInfo) return false;
    mInfoCount = n;
    return true;
}

void rNavigationMesh::setTree(cAIQuadTree* tree) {
    if (tree == mpTree) return;
    delete mpTree;
    mpTree = tree;
}

void rNavigationMesh::createProperty(KzPropertyList* list) {
    rAIPathBase::createProperty(list);
    list->add(NavP::field("mCoreHeader.magic", 0, this, &mMagic));
    list->add(NavP::field("mCoreHeader.version", 0, this, &mVersion));
    list->add(NavP::field("mCoreHeader.type", 0, this, &mType));
    KzProperty* nodes = list->add(NavP::accessorArray<NavP::TYPE_CLASSREF, &rNavigationMesh::getNodeObject, nullptr,
                                                      &rNavigationMesh::getNodeCount, nullptr>(
        "mpNode", NavP::ATTR_NOSAVE, this));
    if (nodes) nodes->mpClass = &nodeData::DTI;
    KzProperty* infos = list->add(NavP::accessorArray<NavP::TYPE_CLASSREF, &rNavigationMesh::getNodeInfoObject,
                                                      nullptr, &rNavigationMesh::getNodeInfoCount, nullptr>(
        "mpNodeInfo", NavP::ATTR_NOSAVE, this));
    if (infos) infos->mpClass = &nodeInfo::DTI;
}

bool rNavigationMesh::load(KzStream* stream) {
    if (!stream || !stream->isReadable()) return false;
    KzBufferedReader reader(stream, 4096);
    NavInput in{reader, stream->getSize()};
    mMagic = in.u32v();
    mVersion = in.u32v();
    mType = in.u32v();
    mPoolSize = in.u32v();
    if (in.bad || mMagic != MAGIC || mVersion != VERSION) return false;
    const u32 poolSize = mPoolSize;

    rNavigationMesh read;
    const u32 nameLength = in.u32v();
    if (nameLength > MAX_NAME || !in.need(static_cast<u64>(nameLength) + 1)) return false;
    char name[MAX_NAME + 1] = {};
    for (u32 c = 0; c < nameLength; ++c) name[c] = static_cast<char>(in.u8v());
    in.u8v();
    read.mName = name;
    const u32 vertices = in.u32v();
    const u32 nodes = in.u32v();
    const u32 infos = in.u32v();
    read.mVertexExtra = in.u8v() == 1 ? 1 : 0;
    const u64 vertexBytes = read.mVertexExtra ? 15 : 12;
    // Every vertex, node, info and pool word lies in the file.
    if (!in.need(vertexBytes * vertices + kNavNodeBytes * nodes + 36ull * infos + 4ull * poolSize)) return false;
    if (!read.setVertices(nullptr, vertices)) return false;
    for (u32 v = 0; v < vertices; ++v) {
        read.mpVertices[v] = {in.f32v(), in.f32v(), in.f32v(), 0.0f};
        if (read.mVertexExtra) {
            read.mpVertexFlag[v] = in.u8v() == 1 ? 1 : 0;
            read.mpVertexValue[v] = in.u16v();
        }
    }
    if (!read.resizeNodes(nodes)) return false;
    if (poolSize) {
        read.mpPool = new (std::nothrow) u32[poolSize]();
        if (!read.mpPool) return false;
    }
    read.mPoolSize = poolSize;
    u32 used = 0;
    // n words from the pool at the running cursor; lists beyond the
    // header's pool size refuse the file.
    auto take = [&](u64 n) -> u32* {
        if (in.bad || n > poolSize - used || !in.need(n * 4)) {
            in.bad = true;
            return nullptr;
        }
        u32* at = read.mpPool ? read.mpPool + used : nullptr;
        for (u64 i = 0; i < n; ++i) at[i] = in.u32v();
        used += static_cast<u32>(n);
        return at;
    };
    for (u32 i = 0; i < nodes && !in.bad; ++i) {
        nodeData& node = read.mpNode[i];
        node.mPooled = 1;
        node.mIndex = static_cast<s32>(in.u32v());
        node.mNumberOfAttribute = in.u32v();
        u32* attributes = take(node.mNumberOfAttribute);
        node.mFlag = in.u8v() == 1 ? 1 : 0;
        node.mPos = {in.f32v(), in.f32v(), in.f32v(), 0.0f};
        node.mValue = in.f32v();
        node.mNumberOfWord = in.u8v();
        u32* words = take(node.mNumberOfWord);
        node.mNumberOfSigned = in.u32v();
        u32* signedWords = take(node.mNumberOfSigned);
        node.mNumberOfLink = in.u32v();
        u32* links = take(static_cast<u64>(node.mNumberOfLink) * 6);
        if (in.bad) {
            node.mNumberOfAttribute = node.mNumberOfWord = node.mNumberOfSigned = node.mNumberOfLink = 0;
            break;
        }
        node.mpAttribute = node.mNumberOfAttribute ? attributes : nullptr;
        node.mpWord = node.mNumberOfWord ? words : nullptr;
        node.mpSigned = reinterpret_cast<s32*>(signedWords);
        node.mpLinkWords = links;
    }
    if (in.bad) return false;
    if (!read.readAreas(reader, in.size)) return false;
    read.mTotalLinkEntry = in.u32v();
    read.mTotalAttribute = in.u32v();
    read.mTotalSigned = in.u32v();
    if (in.bad || !read.resizeNodeInfos(infos)) return false;
    for (u32 i = 0; i < infos; ++i) {
        nodeInfo& info = read.mpNodeInfo[i];
        info.mNodeOffset = in.u32v();
        info.mAABB.minpos = {in.f32v(), in.f32v(), in.f32v(), in.f32v()};
        info.mAABB.maxpos = {in.f32v(), in.f32v(), in.f32v(), in.f32v()};
    }

    const u8 depth = in.u8v();
    const u32 cells = in.u32v();
    KzAABB box{};
    box.minpos = {in.f32v(), in.f32v(), in.f32v(), in.f32v()};
    box.maxpos = {in.f32v(), in.f32v(), in.f32v(), in.f32v()};
    if (in.bad || depth > cAIQuadTree::MAX_DEPTH || !in.need(4ull * cells)) return false;
    // The bounds grow by a unit step along their half diagonal.
    const KzVector3 centre = (box.minpos + box.maxpos) * 0.5f;
    const KzVector3 half = box.maxpos - centre;
    const f32 length = half.length();
    const KzVector3 u = length >= 1.1920929e-7f ? half * (1.0f / length) : half;
    box.minpos = {box.minpos.x - u.x, box.minpos.y - u.y, box.minpos.z - u.z, 0.0f};
    box.maxpos = {box.maxpos.x + u.x, box.maxpos.y + u.y, box.maxpos.z + u.z, 0.0f};
    read.mpTree = new cAIQuadTree;
    if (!read.mpTree) return false;
    if (depth && !read.mpTree->setup(box, depth, cells, 0)) return false;
    for (u32 t = 0; depth && t < cells && !in.bad; ++t) {
        const u32 entries = in.u32v();
        if (!in.need(8ull * entries)) return false;
        cAITreeBase::Node* node = read.mpTree->getNodeAt(t);
        if (!node || !node->setEntryCount(entries)) return false;
        for (u32 e = 0; e < entries; ++e) {
            const u32 index = in.u32v();
            node->mpEntries[e].object = read.getNode(index);  // none past the nodes
            node->mpEntries[e].tag = in.u32v();
        }
    }
    if (in.bad) return false;
    takeContent(read);
    return true;
}

bool rNavigationMesh::save(KzStream* stream) {
    if (!stream || !stream->isWritable()) return false;
    u32 pool = 0;
    for (u32 i = 0; i < mNodeCount; ++i) {
        const nodeData& node = mpNode[i];
        const u32 words = node.mNumberOfWord > 255 ? 255 : node.mNumberOfWord;
        pool += node.mNumberOfAttribute + words + node.mNumberOfSigned + 6 * node.countLiveLinks();
    }
    mPoolSize = pool;
    KzBufferedWriter out(stream, 4096);
    out.writeU32(mMagic);
    out.writeU32(mVersion);
    out.writeU32(mType);
    out.writeU32(mPoolSize);
    const char* name = mName.c_str();
    u32 length = 0;
    while (name && name[length] && length < MAX_NAME) ++length;
    out.writeU32(length);
    if (length) out.write(name, length);
    out.writeU8(0);
    out.writeU32(mVertexCount);
    out.writeU32(mNodeCount);
    out.writeU32(mInfoCount);
    out.writeU8(mVertexExtra);
    for (u32 v = 0; v < mVertexCount; ++v) {
        out.writeF32(mpVertices[v].x);
        out.writeF32(mpVertices[v].y);
        out.writeF32(mpVertices[v].z);
        if (mVertexExtra) {
            out.writeU8(mpVertexFlag[v]);
            out.writeU16(mpVertexValue[v]);
        }
    }
    u32 links = 0;
    u32 attributes = 0;
    u32 signedWords = 0;
    for (u32 i = 0; i < mNodeCount; ++i) {
        const nodeData& node = mpNode[i];
        out.writeS32(node.mIndex);
        out.writeU32(node.mNumberOfAttribute);
        for (u32 a = 0; a < node.mNumberOfAttribute; ++a) out.writeU32(node.mpAttribute[a]);
        out.writeU8(node.mFlag);
        out.writeF32(node.mPos.x);
        out.writeF32(node.mPos.y);
        out.writeF32(node.mPos.z);
        out.writeF32(node.mValue);
        // The word list's count is one byte.
        const u32 words = node.mNumberOfWord > 255 ? 255 : node.mNumberOfWord;
        out.writeU8(static_cast<u8>(words));
        for (u32 w = 0; w < words; ++w) out.writeU32(node.mpWord[w]);
        out.writeU32(node.mNumberOfSigned);
        for (u32 s = 0; s < node.mNumberOfSigned; ++s) out.writeS32(node.mpSigned[s]);
        const u32 live = node.countLiveLinks();
        out.writeU32(live);
        for (u32 l = 0; l < node.mNumberOfLink; ++l) {
            const u32* w = node.mpLinkWords + static_cast<size_t>(l) * 6;
            if (static_cast<s32>(w[0]) < -1) continue;
            for (u32 k = 0; k < 6; ++k) out.writeU32(w[k]);
        }
        links += live;
        attributes += node.mNumberOfAttribute;
        signedWords += node.mNumberOfSigned;
    }
    writeAreas(out);
    mTotalLinkEntry = links;
    mTotalAttribute = attributes;
    mTotalSigned = signedWords;
    out.writeU32(mTotalLinkEntry);
    out.writeU32(mTotalAttribute);
    out.writeU32(mTotalSigned);
    for (u32 i = 0; i < mInfoCount; ++i) {
        const nodeInfo& info = mpNodeInfo[i];
        out.writeU32(info.mNodeOffset);
        for (f32 v : {info.mAABB.minpos.x, info.mAABB.minpos.y, info.mAABB.minpos.z, info.mAABB.minpos.w,
                      info.mAABB.maxpos.x, info.mAABB.maxpos.y, info.mAABB.maxpos.z, info.mAABB.maxpos.w}) {
            out.writeF32(v);
        }
    }
    const u8 depth = mpTree ? mpTree->getDepth() : 0;
    const u32 cells = depth ? mpTree->getNodeCount() : 0;
    out.writeU8(depth);
    out.writeU32(cells);
    KzAABB box{};
    if (mpTree) mpTree->getAABB(&box);
    for (f32 v : {box.minpos.x, box.minpos.y, box.minpos.z, 0.0f, box.maxpos.x, box.maxpos.y, box.maxpos.z, 0.0f}) {
        out.writeF32(v);
    }
    for (u32 t = 0; t < cells; ++t) {
        const cAITreeBase::Node* node = mpTree->getNodeAt(t);
        const u32 entries = node ? node->mEntryCount : 0;
        out.writeU32(entries);
        for (u32 e = 0; e < entries; ++e) {
            const auto* target = static_cast<const nodeData*>(node->mpEntries[e].object);
            // An entry without a node is written with an index no node has.
            out.writeU32(target ? static_cast<u32>(target->mIndex) : 0xFFFFFFFFu);
            out.writeU32(node->mpEntries[e].tag);
        }
    }
    out.flush();
    return true;
}
