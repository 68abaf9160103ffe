#pragma once
// rAIConditionTree ("cdt"): the condition trees of state machines, each named
// by a cAIDEnum (element name and id) and rooted in a tree of resource nodes:
// operations, constants and variables. State-machine links name trees by id;
// the runtime (cAIConditionTree) builds its work nodes from these nodes.
// The file is the engine's binary object form of the resource.
#include "engine/ai/cAIObject.h"
#include "engine/ai/nAIEnum.h"
#include "engine/core/KzString.h"
#include "engine/resource/cResource.h"

class KzStream;

// The kinds of value a condition node gives.
struct AIValueKind {
    enum : u32 {
        NONE = 0,
        BOOL = 1,
        S32 = 2,
        F32 = 3,
        U32 = 4,
        STRING = 5,
        STATE = 6,  // a truth value held as an integer, true when it is 1
        S64 = 7,
        F64 = 8,
    };
};

class rAIConditionTreeNode : public cAIResource {
    KZ_DTI_DECLARE(rAIConditionTreeNode)
public:
    // Children beyond this are refused when a file sizes a list.
    static constexpr u32 MAX_CHILDREN = 0x10000;

    rAIConditionTreeNode() = default;
    ~rAIConditionTreeNode() override;
    rAIConditionTreeNode(const rAIConditionTreeNode&) = delete;
    rAIConditionTreeNode& operator=(const rAIConditionTreeNode&) = delete;

    virtual u32 getType() const { return AIValueKind::NONE; }
    virtual bool getBool() const { return false; }
    virtual s32 getS32() const { return 0; }
    virtual s64 getS64() const { return 0; }
    virtual f32 getF32() const { return 0.0f; }
    virtual f64 getF64() const { return 0.0; }
    virtual u32 getU32() const { return 0; }
    // Null for no text.
    virtual const char* getString() const { return nullptr; }
    virtual s32 getState() const { return 0; }
    // Rebuilds the children as copies of `other`'s (each made through its
    // class and copied with its own copyFrom); a failed creation stops there.
    // Derived classes then copy their own fields.
    virtual void copyFrom(const rAIConditionTreeNode* other);
    // Editor queries: whether the node may take children and be removed.
    virtual bool canHaveChildren() const { return true; }
    virtual bool canRemove() const { return true; }
    // The class of the runtime work node built for this node.
    virtual KzDTI* getWorkNodeClass() const;
    // The editor form class that shows this node.
    virtual const char* getFormName() const { return "cAIConditionTreeExpressionFormBase::Component"; }
    // The editor-facing field list (not used for reading files).
    virtual void createEditProperty(KzPropertyList* /*list*/) {}

    void createProperty(KzPropertyList* list) override;

    u32 getChildCount() const { return mChildCount; }
    // Null past the end.
    rAIConditionTreeNode* getChild(u32 index) const { return index < mChildCount ? mppChildren[index] : nullptr; }
    // Sizes the child list: new slots are empty, dropped children destroyed.
    // False (list left empty) when the count is too large or memory runs out.
    bool setChildCount(u32 count);
    // Takes ownership; a node of another class, or an index past the end, is refused.
    void setChild(KzObject* child, u32 index);
    // Forgets the children without destroying them (for tearing down a graph
    // whose records may be shared).
    void forgetChildren();

private:
    KzObject* getChildObject(u32 index) const { return getChild(index); }
    void setChildCountValue(u32 count) { setChildCount(count); }

    u32 mChildCount = 0;
    rAIConditionTreeNode** mppChildren = nullptr;
};

class rAIConditionTree : public cResource {
    KZ_DTI_DECLARE(rAIConditionTree)
public:
    static constexpr u16 OBJECT_FORM_KIND = 1;
    static constexpr u32 MAX_TREES = 0x10000;
    // Deepest nesting of nodes a file may hold.
    static constexpr u32 MAX_DEPTH = 64;

    class TreeInfo : public KzObject {
        KZ_DTI_DECLARE(TreeInfo)
    public:
        TreeInfo() = default;
        ~TreeInfo() override;
        TreeInfo(const TreeInfo&) = delete;
        TreeInfo& operator=(const TreeInfo&) = delete;
        void createProperty(KzPropertyList* list) override;

        cAIDEnum mName;
        rAIConditionTreeNode* mpRootNode = nullptr;
    };

    class OperationNode;
    class StateNode;
    class VariableNode;
    class ConstS32Node;
    class ConstS64Node;
    class ConstF32Node;
    class ConstF64Node;
    class ConstStringNode;
    class ConstEnumNode;

    rAIConditionTree();
    ~rAIConditionTree() override;

    const char* getExtension() override { return "cdt"; }
    // Reads the trees; a refused file (wrong tag, form version or kind, a
    // malformed body, records shared or nested in a cycle or deeper than
    // MAX_DEPTH) leaves the trees held before.
    bool load(KzStream* stream) override;
    void unload() override;
    // Destroys the trees and builds copies of `other`'s.
    virtual void copyFrom(const rAIConditionTree* other);
    // Destroys the trees and moves `other`'s here, leaving it empty.
    virtual void takeFrom(rAIConditionTree* other);

    void createProperty(KzPropertyList* list) override;

    u32 getTreeCount() const { return mTreeCount; }
    TreeInfo* getTree(u32 index) const { return index < mTreeCount ? mppTrees[index] : nullptr; }
    bool setTreeCount(u32 count);
    void setTree(KzObject* tree, u32 index);
    // Forgets the trees without destroying them.
    void forgetTrees();

    // True when every record reachable from the trees is reached once and no
    // node lies deeper than MAX_DEPTH.
    bool isWellFormed() const;

private:
    KzObject* getTreeObject(u32 index) const { return getTree(index); }
    void setTreeCountValue(u32 count) { setTreeCount(count); }

    u32 mTreeCount = 0;
    TreeInfo** mppTrees = nullptr;
};

class rAIConditionTree::OperationNode : public rAIConditionTreeNode {
    KZ_DTI_DECLARE(OperationNode)
public:
    u32 getType() const override { return AIValueKind::STATE; }
    void copyFrom(const rAIConditionTreeNode* other) override;
    KzDTI* getWorkNodeClass() const override;
    const char* getFormName() const override { return "cAIConditionTreeExpressionFormBase::Expression"; }
    void createProperty(KzPropertyList* list) override;

    u32 mOperator = 0;
};

class rAIConditionTree::StateNode : public rAIConditionTreeNode {
    KZ_DTI_DECLARE(StateNode)
public:
    u32 getType() const override { return AIValueKind::STATE; }
    s32 getState() const override { return mState; }
    void copyFrom(const rAIConditionTreeNode* other) override;
    KzDTI* getWorkNodeClass() const override;
    const char* getFormName() const override { return "cAIConditionTreeExpressionFormBase::Parameter"; }
    void createProperty(KzPropertyList* list) override;

    s32 mState = 1;
};

class rAIConditionTree::VariableNode : public rAIConditionTreeNode {
    KZ_DTI_DECLARE(VariableNode)
public:
    // Names a reflected field: of the machine's owner, or of the registered
    // singleton user object of class mOwnerName.
    class VariableInfo : public KzObject {
        KZ_DTI_DECLARE(VariableInfo)
    public:
        VariableInfo() = default;
        VariableInfo(const VariableInfo& other)
            : KzObject(),
              mPropertyName(other.mPropertyName),
              mOwnerName(other.mOwnerName),
              mIsSingletonOwner(other.mIsSingletonOwner) {}
        VariableInfo& operator=(const VariableInfo& other) {
            mPropertyName = other.mPropertyName;
            mOwnerName = other.mOwnerName;
            mIsSingletonOwner = other.mIsSingletonOwner;
            return *this;
        }
        void createProperty(KzPropertyList* list) override;

        KzString mPropertyName;
        KzString mOwnerName;
        bool mIsSingletonOwner = false;
    };

    void copyFrom(const rAIConditionTreeNode* other) override;
    KzDTI* getWorkNodeClass() const override;
    const char* getFormName() const override { return "cAIConditionTreeExpressionFormBase::Parameter"; }
    void createEditProperty(KzPropertyList* list) override;
    void createProperty(KzPropertyList* list) override;

    VariableInfo mVariable;
    bool mIsBitNo = false;
    bool mIsArray = false;
    bool mIsDynamicIndex = false;
    u32 mIndex = 0;
    VariableInfo mIndexVariable;
    bool mUseEnumIndex = false;
    nAI::EnumProp mIndexEnum;
};

class rAIConditionTree::ConstS32Node : public rAIConditionTreeNode {
    KZ_DTI_DECLARE(ConstS32Node)
public:
    u32 getType() const override { return mIsBitNo ? AIValueKind::U32 : AIValueKind::S32; }
    s32 getS32() const override;
    s64 getS64() const override;
    u32 getU32() const override { return static_cast<u32>(mValue); }
    void copyFrom(const rAIConditionTreeNode* other) override;
    KzDTI* getWorkNodeClass() const override;
    const char* getFormName() const override { return "cAIConditionTreeExpressionFormBase::Parameter"; }
    void createEditProperty(KzPropertyList* list) override;
    void createProperty(KzPropertyList* list) override;

    s32 mValue = 0;
    bool mIsBitNo = false;
};

class rAIConditionTree::ConstS64Node : public rAIConditionTreeNode {
    KZ_DTI_DECLARE(ConstS64Node)
public:
    u32 getType() const override { return mIsBitNo ? AIValueKind::U32 : AIValueKind::S64; }
    s32 getS32() const override;
    s64 getS64() const override;
    u32 getU32() const override { return static_cast<u32>(mValue); }
    void copyFrom(const rAIConditionTreeNode* other) override;
    KzDTI* getWorkNodeClass() const override;
    const char* getFormName() const override { return "cAIConditionTreeExpressionFormBase::Parameter"; }
    void createEditProperty(KzPropertyList* list) override;
    void createProperty(KzPropertyList* list) override;

    s64 mValue = 0;
    bool mIsBitNo = false;
};

class rAIConditionTree::ConstF32Node : public rAIConditionTreeNode {
    KZ_DTI_DECLARE(ConstF32Node)
public:
    u32 getType() const override { return AIValueKind::F32; }
    f32 getF32() const override { return mValue; }
    f64 getF64() const override { return mValue; }
    void copyFrom(const rAIConditionTreeNode* other) override;
    KzDTI* getWorkNodeClass() const override;
    const char* getFormName() const override { return "cAIConditionTreeExpressionFormBase::Parameter"; }
    void createEditProperty(KzPropertyList* list) override;
    void createProperty(KzPropertyList* list) override;

    f32 mValue = 0.0f;
};

class rAIConditionTree::ConstF64Node : public rAIConditionTreeNode {
    KZ_DTI_DECLARE(ConstF64Node)
public:
    u32 getType() const override { return AIValueKind::F64; }
    f32 getF32() const override { return static_cast<f32>(mValue); }
    f64 getF64() const override { return mValue; }
    void copyFrom(const rAIConditionTreeNode* other) override;
    KzDTI* getWorkNodeClass() const override;
    const char* getFormName() const override { return "cAIConditionTreeExpressionFormBase::Parameter"; }
    void createEditProperty(KzPropertyList* list) override;
    void createProperty(KzPropertyList* list) override;

    f64 mValue = 0.0;
};

class rAIConditionTree::ConstStringNode : public rAIConditionTreeNode {
    KZ_DTI_DECLARE(ConstStringNode)
public:
    u32 getType() const override { return AIValueKind::STRING; }
    const char* getString() const override { return mValue.c_str(); }
    void copyFrom(const rAIConditionTreeNode* other) override;
    KzDTI* getWorkNodeClass() const override;
    const char* getFormName() const override { return "cAIConditionTreeExpressionFormBase::Parameter"; }
    void createEditProperty(KzPropertyList* list) override;
    void createProperty(KzPropertyList* list) override;

    KzString mValue;
};

class rAIConditionTree::ConstEnumNode : public rAIConditionTreeNode {
    KZ_DTI_DECLARE(ConstEnumNode)
public:
    u32 getType() const override { return mIsBitNo ? AIValueKind::U32 : AIValueKind::S32; }
    s32 getS32() const override;
    u32 getU32() const override { return static_cast<u32>(mValue.mValue); }
    void copyFrom(const rAIConditionTreeNode* other) override;
    KzDTI* getWorkNodeClass() const override;
    const char* getFormName() const override { return "cAIConditionTreeExpressionFormBase::Parameter"; }
    void createEditProperty(KzPropertyList* list) override;
    void createProperty(KzPropertyList* list) override;

    nAI::EnumProp mValue;
    bool mIsBitNo = false;
};
