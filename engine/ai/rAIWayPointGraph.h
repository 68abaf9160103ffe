#pragma once
// rAIWayPointGraph ("gway"): a hierarchy of way-point node graphs (a root
// graph whose child slots hold further graphs) with positions, costs,
// attributes, links and optional shapes, and a quad tree over the XZ plane
// listing the nodes of each cell. Its own binary file, read and written
// field by field. The nodes, links and node graphs also reflect their
// arrays for the object forms and tools; their objects and arrays come from
// the heap of their class (the resource category of the graph).
#include "engine/ai/cAIQuadTree.h"
#include "engine/core/KzObject.h"
#include "engine/core/KzString.h"
#include "engine/core/KzTypes.h"
#include "engine/core/KzVector3.h"
#include "engine/resource/cResource.h"

class KzGeometry;
class KzBufferedWriter;

class rAIWayPointGraph : public cResource {
    KZ_DTI_DECLARE(rAIWayPointGraph)
public:
    static constexpr u32 MAGIC = 0x00594157;  // "WAY"
    static constexpr u32 VERSION = 16;
    // Child graphs nest at most this deep below the root.
    static constexpr u32 MAX_NESTING = 16;
    enum : u8 { SHAPE_SPHERE = 1, SHAPE_OBB = 2 };

    class Link;

    class Node : public KzObject {
        KZ_DTI_DECLARE(Node)
    public:
        Node() = default;
        // Frees the attribute words, the geometry and both link arrays.
        ~Node() override;
        Node(const Node&) = delete;
        Node& operator=(const Node&) = delete;

        void createProperty(KzPropertyList* list) override;

        // Attribute word `index`; 0 out of range.
        u32 getAttribute(u32 index) const { return index < mNumberOfAttribute ? mpAttribute[index] : 0; }
        // Stores the word within range; nothing otherwise.
        void setAttribute(u32 value, u32 index) {
            if (index < mNumberOfAttribute) mpAttribute[index] = value;
        }
        u32 getAttributeCount() const { return mNumberOfAttribute; }
        // A new block of n words whose contents are unset until written; the
        // old words are not kept. When no block can be had the node is left
        // with no words (count 0).
        void resizeAttributes(u32 n);

        // Record `index` of the first (file) link array, or null out of range.
        Link* getLinkPtr(u32 index) const;
        // Record `index` of the second (tool) link array, or null out of range.
        Link* getLink(u32 index) const;
        u32 getLinkPtrCount() const { return mNumberOfLink; }
        u32 getLinkCount() const { return mLinkCount; }

        KzGeometry* getGeometry() const { return mpGeometry; }
        // Deletes the held geometry and keeps the new one, which the node then
        // owns. Setting the geometry the node already holds changes nothing.
        void setGeometry(KzGeometry* geometry);

        u32 mNumberOfAttribute = 0;
        u32 mNumberOfLink = 0;        // records in mpLinkPtr
        u32* mpAttribute = nullptr;   // owned
        Link* mpLinkPtr = nullptr;    // the file's link records (an array of Link)
        KzGeometry* mpGeometry = nullptr;  // owned
        u32 mLinkCount = 0;           // records in mpLink
        Link* mpLink = nullptr;       // the tools' link records (an array of Link)
        u32 mID = 0;                  // the node's index in its graph
        KzVector3 mPos{0.0f, 0.0f, 0.0f, 0.0f};
        f32 mCost = 0.0f;
        u8 mType = 0;                 // 1 sphere, 2 oriented box

    private:
        KzObject* getGeometryObject() const;
        // Object forms hand any object: only a geometry object is taken.
        void setGeometryObject(KzObject* object);
    };

    class Link : public KzObject {
        KZ_DTI_DECLARE(Link)
    public:
        // A link holds at most this many attribute words (the count is 8 bits).
        static constexpr u32 MAX_ATTRIBUTES = 255;

        Link() = default;
        // Frees the attribute words.
        ~Link() override;
        Link(const Link&) = delete;
        Link& operator=(const Link&) = delete;

        void createProperty(KzPropertyList* list) override;

        u32 getAttribute(u32 index) const { return index < mNumberOfAttribute ? mpAttribute[index] : 0; }
        void setAttribute(u32 value, u32 index) {
            if (index < mNumberOfAttribute) mpAttribute[index] = value;
        }
        u32 getAttributeCount() const { return mNumberOfAttribute; }
        // A new zero-filled block of n words; the old words are not kept. A
        // count above 255 does not fit the link and is refused (nothing
        // changes); when no block can be had the link has no words.
        void resizeAttributes(u32 n);

        u16 mIndex = 0;
        u16 mSubIndex = 0;
        u32 mAttribute = 0;
        u32* mpAttribute = nullptr;  // owned
        u8 mNumberOfAttribute = 0;
        f32 mSize = 0.0f;
        f32 mHeight = 0.0f;
    };

    class NodeGraph : public KzObject {
        KZ_DTI_DECLARE(NodeGraph)
    public:
        NodeGraph() = default;

        void createProperty(KzPropertyList* list) override;

        // Element `index` when the array exists and the index is in range.
        NodeGraph* getLowNode(u32 index) const {
            return mpLowNode && index < mNumberOfLowNode ? mpLowNode[index] : nullptr;
        }
        // Stores under the same two conditions; nothing otherwise.
        void setLowNode(NodeGraph* node, u32 index) {
            if (mpLowNode && index < mNumberOfLowNode) mpLowNode[index] = node;
        }
        u32 getLowNodeCount() const { return mNumberOfLowNode; }

        Node* getNode(u32 index) const { return mpNodes && index < mNumberOfNode ? &mpNodes[index] : nullptr; }

        u32 mNumberOfLowNode = 0;
        NodeGraph** mpLowNode = nullptr;
        // The nodes a file fills (an array of Node) and the summary words.
        u32 mNumberOfNode = 0;
        Node* mpNodes = nullptr;
        u32 mLinkTotal = 0;
        u32 mNodeAttributeTotal = 0;
        u32 mChildNodeTotal = 0;
        u32 mChildNodeAttributeTotal = 0;
        u32 mChildLinkTotal = 0;
        u32 mLinkAttributeTotal = 0;
        u32 mChildLinkAttributeTotal = 0;
        u32 mPresentChildCount = 0;

    private:
        void setLowNodeObject(KzObject* object, u32 index);
    };

    rAIWayPointGraph();
    ~rAIWayPointGraph() override;

    const char* getExtension() override { return "gway"; }
    // The magic and version are kept whatever follows. A wrong magic or
    // version, counts the bytes left cannot hold, children nested deeper
    // than 16 or a tree deeper than 16 refuse the file and keep the graphs
    // and tree held before.
    bool load(KzStream* stream) override;
    bool save(KzStream* stream) override;
    void unload() override {}
    void createProperty(KzPropertyList* list) override;

    NodeGraph* getRoot() const { return mpRootNode; }
    cAIQuadTree* getTree() const { return mpTree; }
    // Destroys a graph with its nodes and every child graph below it.
    static void destroyGraph(NodeGraph* graph);

    u32 mMagic = 0;
    u32 mVersion = 0;
    KzString mName;

private:
    static void writeGraph(KzBufferedWriter& writer, NodeGraph* graph);

    cAIQuadTree* mpTree = nullptr;
    NodeGraph* mpRootNode = nullptr;
};
