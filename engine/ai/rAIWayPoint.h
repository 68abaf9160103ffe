#pragma once
// rAIWayPoint ("way"): the way points of a stage: nodes with positions,
// attributes, weighted links with passage sizes, optional shapes (sphere or
// oriented box) and expansion words; node groups; and a quad tree over the
// XZ plane listing the nodes of each cell. A loaded file keeps every
// attribute and expansion word in one shared pool and every group index in
// another; nodes, links and groups point into them.
#include "engine/ai/cAIQuadTree.h"
#include "engine/core/KzString.h"
#include "engine/core/KzVector3.h"
#include "engine/resource/cResource.h"

class KzGeometry;

class rAIWayPoint : public cResource {
    KZ_DTI_DECLARE(rAIWayPoint)
public:
    static constexpr u32 MAGIC = 0x00594157;  // "WAY"
    static constexpr u32 VERSION = 37;
    enum : u8 { SHAPE_SPHERE = 1, SHAPE_OBB = 2 };

    class Link : public KzObject {
        KZ_DTI_DECLARE(Link)
    public:
        Link() = default;
        ~Link() override;
        Link(const Link&) = delete;
        Link& operator=(const Link&) = delete;
        void createProperty(KzPropertyList* list) override;

        u8 mPooled = 0;
        u8 mNumberOfAttribute = 0;
        u16 mID = 0;  // the target node's index
        f32 mCost = 0.0f;
        f32 mSize = 0.0f;
        f32 mHeight = 0.0f;
        u32* mpAttribute = nullptr;
    };

    class Node : public KzObject {
        KZ_DTI_DECLARE(Node)
    public:
        Node() = default;
        ~Node() override;
        Node(const Node&) = delete;
        Node& operator=(const Node&) = delete;
        void createProperty(KzPropertyList* list) override;

        Link* getLinkPtr(u32 index) const { return mpLinks && index < mNumberOfLink ? &mpLinks[index] : nullptr; }
        // Takes the shape (a previous one destroyed).
        void setGeometry(KzGeometry* geometry);

        u8 mPooled = 0;
        u16 mID = 0;
        u16 mNumberOfAttribute = 0;
        u16 mNumberOfLink = 0;
        u8 mType = 0;
        u8 mNumberOfExpData = 0;
        KzGeometry* mpGeometry = nullptr;  // owned
        u32* mpExpData = nullptr;
        u32* mpAttribute = nullptr;
        Link* mpLinks = nullptr;  // owned array of mNumberOfLink
        KzVector3 mPos{0.0f, 0.0f, 0.0f, 0.0f};
    };

    class Group : public KzObject {
        KZ_DTI_DECLARE(Group)
    public:
        Group() = default;
        ~Group() override;
        Group(const Group&) = delete;
        Group& operator=(const Group&) = delete;
        void createProperty(KzPropertyList* list) override;

        u8 mPooled = 0;
        u32 mNumberOfNode = 0;
        u32* mpNodeIndex = nullptr;
    };

    rAIWayPoint();
    ~rAIWayPoint() override;

    const char* getExtension() override { return "way"; }
    // The five header words are kept whatever follows. A wrong magic or
    // version, counts the bytes left cannot hold, attribute or group words
    // beyond the header's pool sizes or a tree deeper than 16 refuse the
    // file and keep the rest of the content held before.
    bool load(KzStream* stream) override;
    bool save(KzStream* stream) override;
    void unload() override {}
    void createProperty(KzPropertyList* list) override;

    u32 getNodeCount() const { return mNodeCount; }
    Node* getNode(u32 index) const { return mppNodes && index < mNodeCount ? mppNodes[index] : nullptr; }
    u32 getGroupCount() const { return mGroupCount; }
    Group* getGroup(u32 index) const { return mpGroups && index < mGroupCount ? &mpGroups[index] : nullptr; }
    cAIQuadTree* getTree() const { return mpTree; }
    u32 getLinkTotal() const { return mLinkTotal; }
    u32 getNodeAttributeTotal() const { return mNodeAttributeTotal; }
    u32 getLinkAttributeTotal() const { return mLinkAttributeTotal; }
    u32 getExpansionTotal() const { return mExpansionTotal; }
    u32 getAttributePoolSize() const { return mAttributePoolSize; }
    u32 getGroupPoolSize() const { return mGroupPoolSize; }

    u32 mMagic = MAGIC;
    u32 mVersion = VERSION;
    u32 mExpansion = 0;

private:
    void clearContent();
    void takeContent(rAIWayPoint& other);

    u32 mAttributePoolSize = 0;
    u32 mGroupPoolSize = 0;
    cAIQuadTree* mpTree = nullptr;
    KzString mName;
    u32 mNodeCount = 0;
    Node** mppNodes = nullptr;
    u32* mpAttributePool = nullptr;
    Node* mpNodes = nullptr;
    u32 mNodeAttributeTotal = 0;
    u32 mLinkTotal = 0;
    u32 mLinkAttributeTotal = 0;
    u32 mExpansionTotal = 0;
    u32 mGroupCount = 0;
    Group* mpGroups = nullptr;
    u32* mpGroupPool = nullptr;
};
