#include "engine/ai/rAIConditionTree.h"

#include <new>
#include <utility>

#include "engine/ai/AIRecordGraph.h"
#include "engine/ai/cAIConditionTree.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzSerializer.h"

KZ_DTI_DEFINE(rAIConditionTreeNode, cAIResource, 0, 0);
KZ_DTI_DEFINE(rAIConditionTree, cResource, 0, 0);
KZ_DTI_DEFINE_NAMED(rAIConditionTree::TreeInfo, "rAIConditionTree::TreeInfo", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(rAIConditionTree::OperationNode, "rAIConditionTree::OperationNode", rAIConditionTreeNode, 0, 0,
                    true);
KZ_DTI_DEFINE_NAMED(rAIConditionTree::StateNode, "rAIConditionTree::StateNode", rAIConditionTreeNode, 0, 0, true);
KZ_DTI_DEFINE_NAMED(rAIConditionTree::VariableNode, "rAIConditionTree::VariableNode", rAIConditionTreeNode, 0, 0,
                    true);
KZ_DTI_DEFINE_NAMED(rAIConditionTree::VariableNode::VariableInfo, "rAIConditionTree::VariableNode::VariableInfo",
                    KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(rAIConditionTree::ConstS32Node, "rAIConditionTree::ConstS32Node", rAIConditionTreeNode, 0, 0,
                    true);
KZ_DTI_DEFINE_NAMED(rAIConditionTree::ConstS64Node, "rAIConditionTree::ConstS64Node", rAIConditionTreeNode, 0, 0,
                    true);
KZ_DTI_DEFINE_NAMED(rAIConditionTree::ConstF32Node, "rAIConditionTree::ConstF32Node", rAIConditionTreeNode, 0, 0,
                    true);
KZ_DTI_DEFINE_NAMED(rAIConditionTree::ConstF64Node, "rAIConditionTree::ConstF64Node", rAIConditionTreeNode, 0, 0,
                    true);
KZ_DTI_DEFINE_NAMED(rAIConditionTree::ConstStringNode, "rAIConditionTree::ConstStringNode", rAIConditionTreeNode, 0,
                    0, true);
KZ_DTI_DEFINE_NAMED(rAIConditionTree::ConstEnumNode, "rAIConditionTree::ConstEnumNode", rAIConditionTreeNode, 0, 0,
                    true);

namespace {

using CdtP = KzProperty;

// Bit n of an s32 as a mask: n & 31.
s32 cdtBit32(s32 n) { return static_cast<s32>(1u << (static_cast<u32>(n) & 31u)); }
// Bit n of an s64 as a mask: the low byte of n; 0 from 64 up.
s64 cdtBit64(s64 n) {
    const u32 bit = static_cast<u32>(n) & 0xFFu;
    return bit < 64 ? static_cast<s64>(1ull << bit) : 0;
}

}  // namespace

// ---- node base ----

rAIConditionTreeNode::~rAIConditionTreeNode() { setChildCount(0); }

bool rAIConditionTreeNode::setChildCount(u32 count) {
    for (u32 i = 0; i < mChildCount; ++i) AIRecordGraph::dispose(mppChildren[i]);
    delete[] mppChildren;
    mppChildren = nullptr;
    mChildCount = 0;
    if (count == 0) return true;
    if (count > MAX_CHILDREN) return false;
    mppChildren = new (std::nothrow) rAIConditionTreeNode*[count]();
    if (!mppChildren) return false;
    mChildCount = count;
    return true;
}

void rAIConditionTreeNode::setChild(KzObject* child, u32 index) {
    if (index >= mChildCount) return;
    rAIConditionTreeNode* node =
        child && child->isKindOf(rAIConditionTreeNode::DTI) ? static_cast<rAIConditionTreeNode*>(child) : nullptr;
    if (mppChildren[index] == node) return;
    AIRecordGraph::dispose(mppChildren[index]);
    mppChildren[index] = node;
}

void rAIConditionTreeNode::forgetChildren() {
    delete[] mppChildren;
    mppChildren = nullptr;
    mChildCount = 0;
}

void rAIConditionTreeNode::copyFrom(const rAIConditionTreeNode* other) {
    if (!other || other == this) return;
    if (!setChildCount(other->mChildCount)) return;
    for (u32 i = 0; i < other->mChildCount; ++i) {
        const rAIConditionTreeNode* from = other->mppChildren[i];
        if (!from) continue;
        KzObject* made = from->getDTI()->newInstance();
        if (!made) return;
        auto* copy = static_cast<rAIConditionTreeNode*>(made);
        mppChildren[i] = copy;
        copy->copyFrom(from);
    }
}

KzDTI* rAIConditionTreeNode::getWorkNodeClass() const { return &cAIConditionTreeNode::DTI; }

void rAIConditionTreeNode::createProperty(KzPropertyList* list) {
    cAIResource::createProperty(list);
    KzProperty* children =
        list->add(CdtP::accessorArray<CdtP::TYPE_CLASSREF, &rAIConditionTreeNode::getChildObject,
                                      &rAIConditionTreeNode::setChild, &rAIConditionTreeNode::getChildCount,
                                      &rAIConditionTreeNode::setChildCountValue>("mpChildList", 0, this));
    if (children) children->mpClass = &rAIConditionTreeNode::DTI;
}

// ---- derived nodes ----

void rAIConditionTree::OperationNode::copyFrom(const rAIConditionTreeNode* other) {
    rAIConditionTreeNode::copyFrom(other);
    if (other && other->isKindOf(DTI)) mOperator = static_cast<const OperationNode*>(other)->mOperator;
}
KzDTI* rAIConditionTree::OperationNode::getWorkNodeClass() const { return &cAIConditionTree::OperationWorkNode::DTI; }
void rAIConditionTree::OperationNode::createProperty(KzPropertyList* list) {
    rAIConditionTreeNode::createProperty(list);
    list->add(CdtP::field("mOperator", 0, this, &mOperator));
}

void rAIConditionTree::StateNode::copyFrom(const rAIConditionTreeNode* other) {
    rAIConditionTreeNode::copyFrom(other);
    if (other && other->isKindOf(DTI)) mState = static_cast<const StateNode*>(other)->mState;
}
KzDTI* rAIConditionTree::StateNode::getWorkNodeClass() const { return &cAIConditionTree::ConstWorkNode::DTI; }
void rAIConditionTree::StateNode::createProperty(KzPropertyList* list) {
    rAIConditionTreeNode::createProperty(list);
    list->add(CdtP::field("mState", 0, this, &mState));
}

void rAIConditionTree::VariableNode::VariableInfo::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    list->add(CdtP::field("mPropertyName", 0, this, &mPropertyName));
    list->add(CdtP::field("mOwnerName", 0, this, &mOwnerName));
    list->add(CdtP::field("mIsSingletonOwner", 0, this, &mIsSingletonOwner));
}

void rAIConditionTree::VariableNode::copyFrom(const rAIConditionTreeNode* other) {
    rAIConditionTreeNode::copyFrom(other);
    if (!other || !other->isKindOf(DTI)) return;
    const auto* v = static_cast<const VariableNode*>(other);
    mVariable = v->mVariable;
    mIsBitNo = v->mIsBitNo;
    mIsArray = v->mIsArray;
    mIsDynamicIndex = v->mIsDynamicIndex;
    mIndex = v->mIndex;
    mIndexVariable = v->mIndexVariable;
    mUseEnumIndex = v->mUseEnumIndex;
    mIndexEnum = v->mIndexEnum;
}
KzDTI* rAIConditionTree::VariableNode::getWorkNodeClass() const { return &cAIConditionTree::VariableWorkNode::DTI; }
void rAIConditionTree::VariableNode::createEditProperty(KzPropertyList* list) {
    list->add(CdtP::field("Variable", 0x0001, this, &mVariable.mPropertyName));
    if (mIsArray) {
        list->add(CdtP::group("Index"));
        if (mIsDynamicIndex) {
            list->add(CdtP::field("Index Variable", 0, this, &mIndexVariable.mPropertyName));
        } else {
            list->add(CdtP::field("mIndex", 0, this, &mIndex));
        }
        list->add(CdtP::groupEnd());
    }
    list->add(CdtP::field("mIsBitNo", 0, this, &mIsBitNo));
}
void rAIConditionTree::VariableNode::createProperty(KzPropertyList* list) {
    rAIConditionTreeNode::createProperty(list);
    list->add(CdtP::field("mVariable", 0, this, &mVariable));
    list->add(CdtP::field("mIsBitNo", 0, this, &mIsBitNo));
    list->add(CdtP::field("mIsArray", 0, this, &mIsArray));
    list->add(CdtP::field("mIsDynamicIndex", 0, this, &mIsDynamicIndex));
    list->add(CdtP::field("mIndex", 0, this, &mIndex));
    list->add(CdtP::field("mIndexVariable", 0, this, &mIndexVariable));
    list->add(CdtP::field("mUseEnumIndex", 0, this, &mUseEnumIndex));
    list->add(CdtP::field("mIndexEnum", 0, this, &mIndexEnum));
}

s32 rAIConditionTree::ConstS32Node::getS32() const { return mIsBitNo ? cdtBit32(mValue) : mValue; }
s64 rAIConditionTree::ConstS32Node::getS64() const { return mIsBitNo ? cdtBit64(mValue) : static_cast<s64>(mValue); }
void rAIConditionTree::ConstS32Node::copyFrom(const rAIConditionTreeNode* other) {
    rAIConditionTreeNode::copyFrom(other);
    if (!other || !other->isKindOf(DTI)) return;
    mValue = static_cast<const ConstS32Node*>(other)->mValue;
    mIsBitNo = static_cast<const ConstS32Node*>(other)->mIsBitNo;
}
KzDTI* rAIConditionTree::ConstS32Node::getWorkNodeClass() const { return &cAIConditionTree::ConstWorkNode::DTI; }
void rAIConditionTree::ConstS32Node::createEditProperty(KzPropertyList* list) {
    list->add(CdtP::field("mValue", 0, this, &mValue));
}
void rAIConditionTree::ConstS32Node::createProperty(KzPropertyList* list) {
    rAIConditionTreeNode::createProperty(list);
    list->add(CdtP::field("mValue", 0, this, &mValue));
    list->add(CdtP::field("mIsBitNo", 0, this, &mIsBitNo));
}

s32 rAIConditionTree::ConstS64Node::getS32() const {
    const s32 low = static_cast<s32>(static_cast<u32>(static_cast<u64>(mValue)));
    return mIsBitNo ? cdtBit32(low) : low;
}
s64 rAIConditionTree::ConstS64Node::getS64() const { return mIsBitNo ? cdtBit64(mValue) : mValue; }
void rAIConditionTree::ConstS64Node::copyFrom(const rAIConditionTreeNode* other) {
    rAIConditionTreeNode::copyFrom(other);
    if (!other || !other->isKindOf(DTI)) return;
    mValue = static_cast<const ConstS64Node*>(other)->mValue;
    mIsBitNo = static_cast<const ConstS64Node*>(other)->mIsBitNo;
}
KzDTI* rAIConditionTree::ConstS64Node::getWorkNodeClass() const { return &cAIConditionTree::ConstWorkNode::DTI; }
void rAIConditionTree::ConstS64Node::createEditProperty(KzPropertyList* list) {
    list->add(CdtP::field("mValue", 0, this, &mValue));
}
void rAIConditionTree::ConstS64Node::createProperty(KzPropertyList* list) {
    rAIConditionTreeNode::createProperty(list);
    list->add(CdtP::field("mValue", 0, this, &mValue));
    list->add(CdtP::field("mIsBitNo", 0, this, &mIsBitNo));
}

void rAIConditionTree::ConstF32Node::copyFrom(const rAIConditionTreeNode* other) {
    rAIConditionTreeNode::copyFrom(other);
    if (other && other->isKindOf(DTI)) mValue = static_cast<const ConstF32Node*>(other)->mValue;
}
KzDTI* rAIConditionTree::ConstF32Node::getWorkNodeClass() const { return &cAIConditionTree::ConstWorkNode::DTI; }
void rAIConditionTree::ConstF32Node::createEditProperty(KzPropertyList* list) {
    list->add(CdtP::field("mValue", 0, this, &mValue));
}
void rAIConditionTree::ConstF32Node::createProperty(KzPropertyList* list) {
    rAIConditionTreeNode::createProperty(list);
    list->add(CdtP::field("mValue", 0, this, &mValue));
}

void rAIConditionTree::ConstF64Node::copyFrom(const rAIConditionTreeNode* other) {
    rAIConditionTreeNode::copyFrom(other);
    if (other && other->isKindOf(DTI)) mValue = static_cast<const ConstF64Node*>(other)->mValue;
}
KzDTI* rAIConditionTree::ConstF64Node::getWorkNodeClass() const { return &cAIConditionTree::ConstWorkNode::DTI; }
void rAIConditionTree::ConstF64Node::createEditProperty(KzPropertyList* list) {
    list->add(CdtP::field("mValue", 0, this, &mValue));
}
void rAIConditionTree::ConstF64Node::createProperty(KzPropertyList* list) {
    rAIConditionTreeNode::createProperty(list);
    list->add(CdtP::field("mValue", 0, this, &mValue));
}

void rAIConditionTree::ConstStringNode::copyFrom(const rAIConditionTreeNode* other) {
    rAIConditionTreeNode::copyFrom(other);
    if (other && other->isKindOf(DTI)) mValue = static_cast<const ConstStringNode*>(other)->mValue;
}
KzDTI* rAIConditionTree::ConstStringNode::getWorkNodeClass() const { return &cAIConditionTree::ConstWorkNode::DTI; }
void rAIConditionTree::ConstStringNode::createEditProperty(KzPropertyList* list) {
    list->add(CdtP::field("mValue", 0, this, &mValue));
}
void rAIConditionTree::ConstStringNode::createProperty(KzPropertyList* list) {
    rAIConditionTreeNode::createProperty(list);
    list->add(CdtP::field("mValue", 0, this, &mValue));
}

s32 rAIConditionTree::ConstEnumNode::getS32() const { return mIsBitNo ? cdtBit32(mValue.mValue) : mValue.mValue; }
void rAIConditionTree::ConstEnumNode::copyFrom(const rAIConditionTreeNode* other) {
    rAIConditionTreeNode::copyFrom(other);
    if (!other || !other->isKindOf(DTI)) return;
    mValue = static_cast<const ConstEnumNode*>(other)->mValue;
    mIsBitNo = static_cast<const ConstEnumNode*>(other)->mIsBitNo;
}
KzDTI* rAIConditionTree::ConstEnumNode::getWorkNodeClass() const {
    return &cAIConditionTree::ConstEnumWorkNode::DTI;
}
void rAIConditionTree::ConstEnumNode::createEditProperty(KzPropertyList* list) {
    list->add(CdtP::field("mValue", 0, this, &mValue));
}
void rAIConditionTree::ConstEnumNode::createProperty(KzPropertyList* list) {
    rAIConditionTreeNode::createProperty(list);
    list->add(CdtP::field("mValue", 0, this, &mValue));
    list->add(CdtP::field("mIsBitNo", 0, this, &mIsBitNo));
}

// ---- trees ----

rAIConditionTree::TreeInfo::~TreeInfo() {
    AIRecordGraph::dispose(mpRootNode);
    mpRootNode = nullptr;
}

void rAIConditionTree::TreeInfo::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    list->add(CdtP::field("mName", 0, this, &mName));
    list->add(CdtP::field("mpRootNode", 0, this, &mpRootNode));
}

rAIConditionTree::rAIConditionTree() { setAttr(18); }

rAIConditionTree::~rAIConditionTree() { unload(); }

void rAIConditionTree::unload() { setTreeCount(0); }

bool rAIConditionTree::setTreeCount(u32 count) {
    for (u32 i = 0; i < mTreeCount; ++i) AIRecordGraph::dispose(mppTrees[i]);
    delete[] mppTrees;
    mppTrees = nullptr;
    mTreeCount = 0;
    if (count == 0) return true;
    if (count > MAX_TREES) return false;
    mppTrees = new (std::nothrow) TreeInfo*[count]();
    if (!mppTrees) return false;
    mTreeCount = count;
    return true;
}

void rAIConditionTree::setTree(KzObject* tree, u32 index) {
    if (index >= mTreeCount) return;
    TreeInfo* info = tree && tree->isKindOf(TreeInfo::DTI) ? static_cast<TreeInfo*>(tree) : nullptr;
    if (mppTrees[index] == info) return;
    AIRecordGraph::dispose(mppTrees[index]);
    mppTrees[index] = info;
}

void rAIConditionTree::forgetTrees() {
    delete[] mppTrees;
    mppTrees = nullptr;
    mTreeCount = 0;
}

bool rAIConditionTree::isWellFormed() const {
    return AIRecordGraph::check(const_cast<rAIConditionTree*>(this), nullptr);
}

bool rAIConditionTree::load(KzStream* stream) {
    if (!stream) return false;
    // Read into a scratch object so that a refused file changes nothing here.
    rAIConditionTree scratch;
    bool read = false;
    {
        AIRecordGraph::ReadScope scope(&scratch);
        KzDeserializer reader;
        read = reader.load(stream, OBJECT_FORM_KIND, &scratch, &rAIConditionTree::DTI) == &scratch;
    }
    if (!read || !scratch.isWellFormed()) {
        AIRecordGraph::destroyBelow(&scratch);
        return false;
    }
    unload();
    takeFrom(&scratch);
    return true;
}

void rAIConditionTree::copyFrom(const rAIConditionTree* other) {
    if (!other || other == this) return;
    unload();
    if (!setTreeCount(other->mTreeCount)) return;
    for (u32 i = 0; i < other->mTreeCount; ++i) {
        const TreeInfo* from = other->mppTrees[i];
        if (!from) continue;
        auto* info = new TreeInfo;
        if (!info) return;
        mppTrees[i] = info;
        info->mName = from->mName;
        if (from->mpRootNode) {
            KzObject* made = from->mpRootNode->getDTI()->newInstance();
            if (!made) return;
            info->mpRootNode = static_cast<rAIConditionTreeNode*>(made);
            info->mpRootNode->copyFrom(from->mpRootNode);
        }
    }
}

void rAIConditionTree::takeFrom(rAIConditionTree* other) {
    if (!other || other == this) return;
    unload();
    std::swap(mppTrees, other->mppTrees);
    std::swap(mTreeCount, other->mTreeCount);
}

void rAIConditionTree::createProperty(KzPropertyList* list) {
    cResource::createProperty(list);
    KzProperty* trees = list->add(
        CdtP::accessorArray<CdtP::TYPE_CLASSREF, &rAIConditionTree::getTreeObject, &rAIConditionTree::setTree,
                            &rAIConditionTree::getTreeCount, &rAIConditionTree::setTreeCountValue>("mpTreeList", 0,
                                                                                                    this));
    if (trees) trees->mpClass = &TreeInfo::DTI;
}
