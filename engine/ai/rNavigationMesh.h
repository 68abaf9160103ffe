#pragma once
// rNavigationMesh ("nav"): a navigation mesh as stored: vertices (with an
// optional flag and value each), mesh nodes with attribute words, a
// position, word and signed lists and link entries, per-node boxes, the
// hierarchy areas of rAIPathBase and a quad tree from world cells to nodes.
// Every list of a loaded node lies in one shared pool.
#include "engine/ai/cAIQuadTree.h"
#include "engine/ai/rAIPathBase.h"

class rNavigationMesh : public rAIPathBase {
    KZ_DTI_DECLARE(rNavigationMesh)
public:
    static constexpr u32 MAGIC = 0x0056414E;  // "NAV"
    static constexpr u32 VERSION = 0x21;
    // A link entry: six 32-bit words.
    struct LinkEntry {
        s32 key;  // below -1: a removed entry, neither counted nor written
        u32 word0;
        u32 word1;
        f32 value0;
        f32 value1;
        f32 value2;
    };

    class nodeData : public KzObject {
        KZ_DTI_DECLARE(nodeData)
    public:
        nodeData() = default;
        ~nodeData() override;
        nodeData(const nodeData&) = delete;
        nodeData& operator=(const nodeData&) = delete;
        void createProperty(KzPropertyList* list) override;

        // Entry i from its six words (zeros past the end).
        LinkEntry getLinkEntry(u32 i) const;
        u32 countLiveLinks() const;
        // Lists of its own (a node made by a tool); a pooled node's lists
        // belong to the resource.
        bool setLists(u32 attributes, u32 words, u32 signedWords, u32 links);

        s32 mIndex = -1;
        u32* mpAttribute = nullptr;
        u32 mNumberOfAttribute = 0;
        u8 mFlag = 0;
        KzVector3 mPos{0.0f, 0.0f, 0.0f, 0.0f};
        f32 mValue = 0.0f;
        u32* mpWord = nullptr;
        u32 mNumberOfWord = 0;
        s32* mpSigned = nullptr;
        u32 mNumberOfSigned = 0;
        u32* mpLinkWords = nullptr;  // 6 per entry
        u32 mNumberOfLink = 0;
        u8 mPooled = 0;

    private:
        void freeOwnLists();
        u32 getAttributeValue(u32 i) const { return i < mNumberOfAttribute ? mpAttribute[i] : 0; }
        u32 getAttributeCount() const { return mNumberOfAttribute; }
    };

    class nodeInfo : public KzObject {
        KZ_DTI_DECLARE(nodeInfo)
    public:
        void createProperty(KzPropertyList* list) override;
        u32 mNodeOffset = 0;
        KzAABB mAABB{};
    };

    rNavigationMesh();
    ~rNavigationMesh() override;

    const char* getExtension() override { return "nav"; }
    // The four header words are kept whatever follows. A wrong tag or
    // version, counts the bytes left cannot hold, lists beyond the header's
    // pool size, a name of 256 bytes or more or a tree deeper than 16 refuse
    // the file and keep the content held before.
    bool load(KzStream* stream) override;
    bool save(KzStream* stream) override;
    void createProperty(KzPropertyList* list) override;

    u32 getVertexCount() const { return mVertexCount; }
    const KzVector3* getVertex(u32 i) const { return i < mVertexCount ? &mpVertices[i] : nullptr; }
    u8 getVertexFlag(u32 i) const { return i < mVertexCount ? mpVertexFlag[i] : 0; }
    u16 getVertexValue(u32 i) const { return i < mVertexCount ? mpVertexValue[i] : 0; }
    // n vertices (flags and values 0).
    bool setVertices(const KzVector3* vertices, u32 n);
    u32 getNodeCount() const { return mNodeCount; }
    nodeData* getNode(u32 i) const { return i < mNodeCount ? &mpNode[i] : nullptr; }
    // n default nodes in place of the old ones.
    bool resizeNodes(u32 n);
    u32 getNodeInfoCount() const { return mInfoCount; }
    nodeInfo* getNodeInfo(u32 i) const { return i < mInfoCount ? &mpNodeInfo[i] : nullptr; }
    bool resizeNodeInfos(u32 n);
    cAIQuadTree* getTree() const { return mpTree; }
    // Takes the tree (the old one destroyed).
    void setTree(cAIQuadTree* tree);
    const char* getName() const { return mName.c_str(); }
    u32 getPoolSize() const { return mPoolSize; }
    u32 getTotalAttributeCount() const { return mTotalAttribute; }
    u32 getTotalLinkEntryCount() const { return mTotalLinkEntry; }
    u32 getTotalSignedCount() const { return mTotalSigned; }

    u32 mMagic = MAGIC;
    u32 mVersion = VERSION;
    u32 mType = 0;
    u8 mVertexExtra = 0;  // whether flags and values are written

private:
    void clearContent();
    void takeContent(rNavigationMesh& other);
    KzObject* getNodeObject(u32 i) const { return getNode(i); }
    KzObject* getNodeInfoObject(u32 i) const { return getNodeInfo(i); }

    u32 mPoolSize = 0;
    cAIQuadTree* mpTree = nullptr;
    KzString mName;
    KzVector3* mpVertices = nullptr;
    u8* mpVertexFlag = nullptr;
    u16* mpVertexValue = nullptr;
    u32 mVertexCount = 0;
    nodeData* mpNode = nullptr;
    u32 mNodeCount = 0;
    nodeInfo* mpNodeInfo = nullptr;
    u32 mInfoCount = 0;
    u32 mTotalAttribute = 0;
    u32 mTotalLinkEntry = 0;
    u32 mTotalSigned = 0;
    u32* mpPool = nullptr;
};
