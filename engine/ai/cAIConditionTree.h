#pragma once
// cAIConditionTree: the runtime of a condition-tree resource. Binding builds
// a tree of work nodes for every resource tree; select(id) evaluates the tree
// of that id and keeps its typed result. Leaves are constants or variables:
// a variable reads a reflected field of the owner object, or of a singleton
// user object registered with the user-process service, located once and
// kept.
//
//   cAIConditionTree tree;
//   tree.bind(resource);
//   tree.setOwner(actor);
//   if (tree.select(7) && tree.resultIsTrue()) { ... }
#include "engine/ai/cAIObject.h"
#include "engine/ai/nAIEnum.h"
#include "engine/ai/rAIConditionTree.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzString.h"

class cAIConditionTree;

// The work-node base: the resource node it was built from and its children.
class cAIConditionTreeNode : public cAIObject {
    KZ_DTI_DECLARE(cAIConditionTreeNode)
public:
    cAIConditionTreeNode() = default;
    ~cAIConditionTreeNode() override;
    cAIConditionTreeNode(const cAIConditionTreeNode&) = delete;
    cAIConditionTreeNode& operator=(const cAIConditionTreeNode&) = delete;

    virtual void setup() {}
    // Evaluates the children in order; fails at the first that fails.
    virtual bool evaluate(cAIConditionTree* tree);
    virtual u32 getType() const { return AIValueKind::NONE; }
    virtual bool getBool() const { return false; }
    virtual s32 getS32() const { return 0; }
    virtual s64 getS64() const { return 0; }
    virtual f32 getF32() const { return 0.0f; }
    virtual f64 getF64() const { return 0.0; }
    virtual u32 getU32() const { return 0; }
    virtual const char* getString() const { return nullptr; }
    virtual s32 getState() const { return 0; }

    const rAIConditionTreeNode* getResourceNode() const { return mpResourceNode; }
    u32 getChildCount() const { return mChildCount; }
    cAIConditionTreeNode* getChild(u32 index) const { return index < mChildCount ? mppChildren[index] : nullptr; }

protected:
    bool evaluateChildren(cAIConditionTree* tree);

private:
    friend class cAIConditionTree;
    const rAIConditionTreeNode* mpResourceNode = nullptr;
    u32 mChildCount = 0;
    cAIConditionTreeNode** mppChildren = nullptr;
};

class cAIConditionTree : public cAIObject {
    KZ_DTI_DECLARE(cAIConditionTree)
public:
    class TreeInfo : public cAIObject {
        KZ_DTI_DECLARE(TreeInfo)
    public:
        TreeInfo() = default;
        ~TreeInfo() override;
        TreeInfo(const TreeInfo&) = delete;
        TreeInfo& operator=(const TreeInfo&) = delete;

        cAIDEnum mName;
        cAIConditionTreeNode* mpRootNode = nullptr;
    };

    class OperationWorkNode;
    class ConstWorkNode;
    class ConstEnumWorkNode;
    class VariableWorkNode;

    cAIConditionTree() = default;
    ~cAIConditionTree() override;
    cAIConditionTree(const cAIConditionTree&) = delete;
    cAIConditionTree& operator=(const cAIConditionTree&) = delete;

    // Builds the work nodes of every tree of `resource`; with none, keeps
    // the trees it had. False when a work node could not be built.
    bool bind(const rAIConditionTree* resource);
    // Drops every tree.
    void clearTrees();
    // The object whose reflected fields variables read (null for none).
    void setOwner(KzObject* owner);
    KzObject* getOwner() const { return mpOwner; }
    const KzPropertyList& getOwnerFields() const { return mOwnerFields; }
    // Evaluates the first tree of that id; false when there is none or it fails.
    bool select(u32 id);
    bool resultIsTrue() const;

    const rAIConditionTree* getResource() const { return mpResource; }
    u32 getTreeCount() const { return mTreeCount; }
    u32 getResultType() const { return mResultType; }
    bool getResultBool() const { return mResultBool != 0; }
    s32 getResultS32() const { return mResultInteger; }
    s64 getResultS64() const { return mResultS64; }
    f32 getResultF32() const { return mResultF32; }
    f64 getResultF64() const { return mResultF64; }
    const char* getResultString() const { return mResultString.c_str(); }

    // A work node for `node` and its children; null when one could not be made.
    static cAIConditionTreeNode* buildWorkNode(const rAIConditionTreeNode* node);

private:
    const rAIConditionTree* mpResource = nullptr;
    u32 mResultType = AIValueKind::NONE;
    u8 mResultBool = 0;
    s32 mResultInteger = 0;
    s64 mResultS64 = 0;
    f32 mResultF32 = 0.0f;
    f64 mResultF64 = 0.0;
    KzString mResultString;
    u32 mTreeCount = 0;
    TreeInfo** mppTrees = nullptr;
    // The trees by id (ties in tree order), for select's look-up.
    struct IdEntry {
        u32 id;
        u32 index;
        cAIConditionTreeNode* root;
    };
    IdEntry* mpById = nullptr;
    KzObject* mpOwner = nullptr;
    KzPropertyList mOwnerFields;
};

class cAIConditionTree::OperationWorkNode : public cAIConditionTreeNode {
    KZ_DTI_DECLARE(OperationWorkNode)
public:
    // The operators.
    enum : u32 {
        OP_TRUE = 1,
        OP_FALSE = 2,
        OP_EQUAL = 3,
        OP_NOT_EQUAL = 4,
        OP_LESS = 5,
        OP_LESS_EQUAL = 6,
        OP_GREATER = 7,
        OP_GREATER_EQUAL = 8,
        OP_ALL_BITS = 9,
        OP_ANY_BIT = 10,
        OP_AND = 16,
        OP_OR = 17,
    };

    bool evaluate(cAIConditionTree* tree) override;
    u32 getType() const override { return AIValueKind::STATE; }
    s32 getState() const override { return mResult; }

    // 0 or 1: the operator applied to a and b (b may be null).
    static s32 apply(u32 op, const cAIConditionTreeNode* a, const cAIConditionTreeNode* b);
    static bool isTrue(const cAIConditionTreeNode* a);
    static bool equal(const cAIConditionTreeNode* a, const cAIConditionTreeNode* b);
    static bool less(const cAIConditionTreeNode* a, const cAIConditionTreeNode* b);
    static bool greater(const cAIConditionTreeNode* a, const cAIConditionTreeNode* b);

private:
    s32 mResult = 0;
};

class cAIConditionTree::ConstWorkNode : public cAIConditionTreeNode {
    KZ_DTI_DECLARE(ConstWorkNode)
public:
    bool evaluate(cAIConditionTree* tree) override;
    u32 getType() const override;
    bool getBool() const override;
    s32 getS32() const override;
    s64 getS64() const override;
    f32 getF32() const override;
    f64 getF64() const override;
    u32 getU32() const override;
    const char* getString() const override;
    s32 getState() const override;
};

class cAIConditionTree::ConstEnumWorkNode : public cAIConditionTreeNode {
    KZ_DTI_DECLARE(ConstEnumWorkNode)
public:
    // Resolves the enumeration element once.
    void setup() override;
    bool evaluate(cAIConditionTree* tree) override;
    u32 getType() const override { return mType; }
    // Like the resource node: with mIsBitNo, s32 gives the mask and u32 the
    // element's value.
    s32 getS32() const override { return mS32; }
    u32 getU32() const override { return mU32; }
    s64 getS64() const override { return 0; }

private:
    u32 mType = AIValueKind::S32;
    s32 mResolved = 0;
    s32 mS32 = 0;
    u32 mU32 = 0;
};

class cAIConditionTree::VariableWorkNode : public cAIConditionTreeNode {
    KZ_DTI_DECLARE(VariableWorkNode)
public:
    void setup() override;
    bool evaluate(cAIConditionTree* tree) override;
    u32 getType() const override { return mReadType; }
    bool getBool() const override { return mBool != 0; }
    s32 getS32() const override;
    s64 getS64() const override;
    f32 getF32() const override { return mF32; }
    f64 getF64() const override { return mF64; }
    u32 getU32() const override { return static_cast<u32>(mS32); }
    const char* getString() const override { return mString.c_str(); }
    s32 getState() const override { return mS32; }

    // Finds the field a VariableInfo names: on the tree's owner, or on the
    // bound object of the registered singleton user object.
    static bool locate(cAIConditionTree* tree, const rAIConditionTree::VariableNode::VariableInfo& info,
                       KzProperty* out);

private:
    u32 mReadType = AIValueKind::NONE;
    u8 mBool = 0;
    s32 mS32 = 0;
    f32 mF32 = 0.0f;
    s64 mS64 = 0;
    f64 mF64 = 0.0;
    KzString mString;
    KzProperty mField{};
    // A plain field (no accessors, not atomic) is read at its address.
    u8* mpDirect = nullptr;
    u32 mStride = 0;
    bool mLocated = false;
    s32 mEnumIndex = 0;
    bool mIsBitNo = false;
};
