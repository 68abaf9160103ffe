#include "engine/ai/cAIConditionTree.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/ai/AIRecordGraph.h"
#include "engine/ai/cAISvUserProcess.h"
#include "engine/ai/rAIConditionTree.h"
#include "engine/ai/sAI.h"
#include "engine/core/KzSerializer.h"
#include "engine/core/KzStream.h"
#include "engine/system/cSystem.h"

namespace {

class cTestCondOwner : public KzObject {
    KZ_DTI_DECLARE(cTestCondOwner)
public:
    void createProperty(KzPropertyList* list) override {
        KzObject::createProperty(list);
        list->add(KzProperty::field("mCount", 0, this, &mCount));
        list->add(KzProperty::field("mSpeed", 0, this, &mSpeed));
        list->add(KzProperty::field("mFlag", 0, this, &mFlag));
        list->add(KzProperty::array("mSlots", 0, this, &mSlots[0], 4));
        list->add(KzProperty::field("mSlotIndex", 0, this, &mSlotIndex));
        list->add(KzProperty::field("mName", 0, this, &mName));
        list->add(KzProperty::field("mSmall", 0, this, &mSmall));
    }
    s32 mCount = 0;
    f32 mSpeed = 0.0f;
    bool mFlag = false;
    s32 mSlots[4] = {10, 11, 12, 13};
    s32 mSlotIndex = 0;
    KzString mName;
    s8 mSmall = -3;
};

class cTestCondSystem : public cSystem {
    KZ_DTI_DECLARE(cTestCondSystem)
public:
    void createProperty(KzPropertyList* list) override {
        cSystem::createProperty(list);
        list->add(KzProperty::field("mAlarm", 0, this, &mAlarm));
    }
    s32 mAlarm = 0;
};

}  // namespace

KZ_DTI_DEFINE(cTestCondOwner, KzObject, 0, 0);
KZ_DTI_DEFINE(cTestCondSystem, cSystem, 0, 0);

namespace {

using CT = rAIConditionTree;
using Op = cAIConditionTree::OperationWorkNode;

rAIConditionTreeNode* condS32(s32 v, bool bitNo = false) {
    auto* n = new CT::ConstS32Node;
    n->mValue = v;
    n->mIsBitNo = bitNo;
    return n;
}
rAIConditionTreeNode* condS64(s64 v) {
    auto* n = new CT::ConstS64Node;
    n->mValue = v;
    return n;
}
rAIConditionTreeNode* condF32(f32 v) {
    auto* n = new CT::ConstF32Node;
    n->mValue = v;
    return n;
}
rAIConditionTreeNode* condF64(f64 v) {
    auto* n = new CT::ConstF64Node;
    n->mValue = v;
    return n;
}
rAIConditionTreeNode* condText(const char* v) {
    auto* n = new CT::ConstStringNode;
    n->mValue = v;
    return n;
}
// A bool: a variable over the owner's flag.
rAIConditionTreeNode* condVar(const char* field) {
    auto* n = new CT::VariableNode;
    n->mVariable.mPropertyName = field;
    return n;
}
rAIConditionTreeNode* condState(s32 v) {
    auto* n = new CT::StateNode;
    n->mState = v;
    return n;
}
rAIConditionTreeNode* condOp(u32 op, std::vector<rAIConditionTreeNode*> children) {
    auto* n = new CT::OperationNode;
    n->mOperator = op;
    n->setChildCount(static_cast<u32>(children.size()));
    for (u32 i = 0; i < children.size(); ++i) n->setChild(children[i], i);
    return n;
}

// A resource whose trees are the roots given, ids 1, 2, ...
void condFill(rAIConditionTree& resource, std::vector<rAIConditionTreeNode*> roots) {
    resource.setTreeCount(static_cast<u32>(roots.size()));
    for (u32 i = 0; i < roots.size(); ++i) {
        auto* info = new CT::TreeInfo;
        info->mName.mId = i + 1;
        info->mpRootNode = roots[i];
        resource.setTree(info, i);
    }
}

// Evaluates one tree over `owner`; -1 when select fails.
int condEval(rAIConditionTreeNode* root, KzObject* owner = nullptr) {
    rAIConditionTree resource;
    condFill(resource, {root});
    cAIConditionTree tree;
    if (!tree.bind(&resource)) return -2;
    tree.setOwner(owner);
    if (!tree.select(1)) return -1;
    return tree.resultIsTrue() ? 1 : 0;
}

TEST(AIConditionTree, OperatorsAndKindPairs) {
    cTestCondOwner owner;
    owner.mFlag = true;
    struct Case {
        const char* what;
        rAIConditionTreeNode* root;
        int expected;
    };
    const Case cases[] = {
        {"chain of equal compares neighbours", condOp(3, {condS32(5), condS32(5), condS32(6)}), 0},
        {"chain of less", condOp(5, {condS32(1), condS32(2), condS32(3)}), 1},
        {"f32 2.5 < s32 3", condOp(5, {condF32(2.5f), condS32(3)}), 1},
        {"s32 3 < f32 3.9 truncates", condOp(5, {condS32(3), condF32(3.9f)}), 0},
        {"bool true == s32 1 (truth)", condOp(3, {condVar("mFlag"), condS32(1)}), 1},
        {"s32 1 == bool true (mask -1)", condOp(3, {condS32(1), condVar("mFlag")}), 0},
        {"s32 -1 == bool true", condOp(3, {condS32(-1), condVar("mFlag")}), 1},
        {"abc < abd", condOp(5, {condText("abc"), condText("abd")}), 1},
        {"zz < aaa, shorter first", condOp(5, {condText("zz"), condText("aaa")}), 1},
        {"a text is not less than itself", condOp(5, {condText("abc"), condText("abc")}), 0},
        {"not less: b, a", condOp(8, {condText("b"), condText("a")}), 1},
        {"text equal", condOp(3, {condText("go"), condText("go")}), 1},
        {"text and number undefined", condOp(3, {condText("1"), condS32(1)}), 0},
        {"undefined pair negated", condOp(4, {condText("1"), condS32(1)}), 1},
        {"isTrue of u32 constant is false", condOp(1, {condS32(3, true)}), 0},
        {"isFalse of u32 constant", condOp(2, {condS32(3, true)}), 1},
        {"or of bool with f32 is false", condOp(17, {condVar("mFlag"), condF32(1.0f)}), 0},
        {"or of bool with s32 0", condOp(17, {condVar("mFlag"), condS32(0)}), 1},
        {"and of s32 is bitwise", condOp(16, {condS32(4), condS32(3)}), 0},
        {"and of s32 sharing a bit", condOp(16, {condS32(6), condS32(3)}), 1},
        {"one child, binary operator", condOp(3, {condS32(5)}), 0},
        {"one child, negated binary", condOp(4, {condS32(5)}), 1},
        {"no children", condOp(3, {}), 1},
        {"all bits", condOp(9, {condS32(7), condS32(5)}), 1},
        {"all bits missing one", condOp(9, {condS32(6), condS32(5)}), 0},
        {"any bit of a bit number", condOp(10, {condS32(8), condS32(3, true)}), 1},
        {"s64 all bits", condOp(9, {condS64(0x300000000ll), condS64(0x100000000ll)}), 1},
        {"s64 against f64 truncated", condOp(3, {condS64(2), condF64(2.9)}), 1},
        {"f64 4 > u32 of bit number 3 (value, not mask)", condOp(7, {condF64(4.0), condS32(3, true)}), 1},
        {"state and state", condOp(16, {condState(1), condState(1)}), 1},
        {"state equals s32 truth", condOp(3, {condState(1), condS32(9)}), 1},
        {"unknown operator", condOp(11, {condS32(1), condS32(1)}), 0},
        {"nested operations", condOp(16, {condOp(5, {condS32(1), condS32(2)}), condOp(3, {condS32(2), condS32(2)})}), 1},
    };
    for (const Case& c : cases) EXPECT_EQ(condEval(c.root, &owner), c.expected) << c.what;
}

TEST(AIConditionTree, RootResultsByKind) {
    // A u32 root counts as true when it is not 0, though isTrue refuses u32.
    EXPECT_EQ(condEval(condS32(3, true)), 1);
    EXPECT_EQ(condEval(condS32(0)), 0);
    EXPECT_EQ(condEval(condF32(1.0f)), 0);  // floats are never a truth
    EXPECT_EQ(condEval(condState(2)), 0);
    EXPECT_EQ(condEval(condS64(1ll << 40)), 1);

    rAIConditionTree resource;
    condFill(resource, {condText("hello")});
    cAIConditionTree tree;
    ASSERT_TRUE(tree.bind(&resource));
    EXPECT_FALSE(tree.select(9));  // no such tree
    ASSERT_TRUE(tree.select(1));
    EXPECT_EQ(tree.getResultType(), AIValueKind::STRING);
    EXPECT_STREQ(tree.getResultString(), "hello");
}

TEST(AIConditionTree, ConstantReads) {
    CT::ConstS32Node s32bit;
    s32bit.mValue = 3;
    s32bit.mIsBitNo = true;
    EXPECT_EQ(s32bit.getType(), AIValueKind::U32);
    EXPECT_EQ(s32bit.getS32(), 8);
    EXPECT_EQ(s32bit.getS64(), 8);
    EXPECT_EQ(s32bit.getU32(), 3u);

    CT::ConstS64Node s64bit;
    s64bit.mIsBitNo = true;
    s64bit.mValue = 40;
    EXPECT_EQ(s64bit.getS64(), 1ll << 40);
    EXPECT_EQ(s64bit.getS32(), 1 << 8);
    s64bit.mValue = 70;
    EXPECT_EQ(s64bit.getS64(), 0);
    s64bit.mIsBitNo = false;
    EXPECT_EQ(s64bit.getType(), AIValueKind::S64);

    CT::StateNode state;
    EXPECT_EQ(state.getState(), 1);
    EXPECT_STREQ(state.getFormName(), "cAIConditionTreeExpressionFormBase::Parameter");
    CT::OperationNode op;
    EXPECT_STREQ(op.getFormName(), "cAIConditionTreeExpressionFormBase::Expression");
    EXPECT_EQ(op.getWorkNodeClass(), &cAIConditionTree::OperationWorkNode::DTI);

    // An enumeration constant: no enumeration classes exist, so its value is
    // 0; with a bit number its work node gives the mask as s32 and the value
    // as u32, like the resource node.
    auto* en = new CT::ConstEnumNode;
    en->mValue.mEnumName = "";
    en->mValue.mName = "Run";
    en->mIsBitNo = true;
    rAIConditionTree resource;
    condFill(resource, {en});
    cAIConditionTree tree;
    ASSERT_TRUE(tree.bind(&resource));
    ASSERT_TRUE(tree.select(1));
    EXPECT_EQ(tree.getResultType(), AIValueKind::U32);
    EXPECT_EQ(en->getS32(), 1);
    EXPECT_EQ(en->getU32(), 0u);
}

TEST(AIConditionTree, EnumerationsResolveByName) {
    nAI::EnumProp e;
    e.mValue = 42;  // stale, as read from a file
    e.mName = "Run";
    e.resolve();
    EXPECT_EQ(e.mValue, 0);
    e.mEnumName = "nAI::EnumObject";
    e.resolve();
    EXPECT_EQ(e.mValue, 0);
    EXPECT_EQ(nAI::findValue(nullptr, "Run"), 0);
}

TEST(AIConditionTree, VariablesReadTheOwnersFields) {
    cTestCondOwner owner;
    owner.mCount = 4;
    owner.mSpeed = 2.5f;
    owner.mName = "walk";

    auto arrayVar = [](u32 index, bool dynamic) {
        auto* v = new CT::VariableNode;
        v->mVariable.mPropertyName = "mSlots";
        v->mIsArray = true;
        v->mIndex = index;
        v->mIsDynamicIndex = dynamic;
        v->mIndexVariable.mPropertyName = "mSlotIndex";
        return v;
    };
    rAIConditionTree resource;
    condFill(resource, {
                           condOp(3, {condVar("mCount"), condS32(4)}),
                           condOp(5, {condVar("mSpeed"), condS32(3)}),
                           condOp(3, {condVar("mName"), condText("walk")}),
                           condOp(3, {arrayVar(2, false), condS32(12)}),
                           arrayVar(4, false),  // index equal to the count
                           condOp(3, {arrayVar(0, true), condS32(13)}),
                           condVar("mNoSuchField"),
                           condOp(3, {condVar("mSmall"), condS32(-3)}),
                       });
    cAIConditionTree tree;
    ASSERT_TRUE(tree.bind(&resource));
    tree.setOwner(&owner);
    auto holds = [&](u32 id) { return tree.select(id) && tree.resultIsTrue(); };
    EXPECT_TRUE(holds(1));
    EXPECT_TRUE(holds(2));
    EXPECT_TRUE(holds(3));
    EXPECT_TRUE(holds(4));
    EXPECT_FALSE(tree.select(5));
    owner.mSlotIndex = 3;
    EXPECT_TRUE(holds(6));
    owner.mSlotIndex = -1;
    EXPECT_FALSE(tree.select(6));
    EXPECT_FALSE(tree.select(7));
    EXPECT_TRUE(holds(8));

    // The field is located once and read afresh at every select.
    owner.mCount = 5;
    EXPECT_FALSE(holds(1));

    // Without an owner nothing is located.
    cAIConditionTree ownerless;
    ASSERT_TRUE(ownerless.bind(&resource));
    EXPECT_FALSE(ownerless.select(1));
}

TEST(AIConditionTree, VariablesReadASingletonUserObject) {
    auto* v = new CT::VariableNode;
    v->mVariable.mPropertyName = "mAlarm";
    v->mVariable.mOwnerName = "cTestCondSystem";
    v->mVariable.mIsSingletonOwner = true;
    rAIConditionTree resource;
    condFill(resource, {condOp(3, {v, condS32(2)})});
    cAIConditionTree tree;
    ASSERT_TRUE(tree.bind(&resource));
    EXPECT_FALSE(tree.select(1));  // no AI system yet

    sAI ai;
    auto* service = static_cast<cAISvUserProcess*>(ai.findService(&cAISvUserProcess::DTI, nullptr));
    ASSERT_NE(service, nullptr);
    EXPECT_FALSE(tree.select(1));  // not registered
    cTestCondSystem system;
    system.mAlarm = 2;
    service->registerUserObject(&system, 1);
    ASSERT_TRUE(tree.select(1));
    EXPECT_TRUE(tree.resultIsTrue());
}

TEST(AIConditionTree, BindingWithoutAResourceKeepsTheTrees) {
    rAIConditionTree resource;
    condFill(resource, {condS32(1)});
    cAIConditionTree tree;
    ASSERT_TRUE(tree.bind(&resource));
    ASSERT_TRUE(tree.bind(nullptr));
    EXPECT_TRUE(tree.select(1));
}

// ---- the resource ----

std::vector<u8> condSave(KzObject* object, u16 kind) {
    KzMemoryStream out(256, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr);
    KzSerializer writer;
    if (!writer.save(&out, kind, object, 0, nullptr)) return {};
    return std::vector<u8>(out.getBuffer(), out.getBuffer() + out.tell());
}

bool condLoad(rAIConditionTree& target, std::vector<u8> bytes) {
    KzMemoryStream in(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    return target.load(&in);
}

TEST(AIConditionTreeResource, FileRoundTripAndRefusals) {
    rAIConditionTree source;
    auto* v = new CT::VariableNode;
    v->mVariable.mPropertyName = "mCount";
    v->mIsArray = true;
    v->mIndex = 2;
    condFill(source, {condOp(5, {v, condS32(7, true), condText("x")}), condF64(1.5)});
    source.getTree(1)->mName.mElementName = "Second";
    std::vector<u8> file = condSave(&source, rAIConditionTree::OBJECT_FORM_KIND);
    ASSERT_FALSE(file.empty());

    rAIConditionTree loaded;
    EXPECT_STREQ(loaded.getExtension(), "cdt");
    ASSERT_TRUE(condLoad(loaded, file));
    ASSERT_EQ(loaded.getTreeCount(), 2u);
    EXPECT_STREQ(loaded.getTree(1)->mName.mElementName.c_str(), "Second");
    EXPECT_EQ(loaded.getTree(1)->mName.mId, 2u);
    rAIConditionTreeNode* root = loaded.getTree(0)->mpRootNode;
    ASSERT_NE(root, nullptr);
    ASSERT_TRUE(root->isKindOf(CT::OperationNode::DTI));
    EXPECT_EQ(static_cast<CT::OperationNode*>(root)->mOperator, 5u);
    ASSERT_EQ(root->getChildCount(), 3u);
    auto* var = static_cast<CT::VariableNode*>(root->getChild(0));
    EXPECT_STREQ(var->mVariable.mPropertyName.c_str(), "mCount");
    EXPECT_TRUE(var->mIsArray);
    EXPECT_EQ(var->mIndex, 2u);
    EXPECT_EQ(root->getChild(1)->getS32(), 128);
    EXPECT_STREQ(root->getChild(2)->getString(), "x");
    EXPECT_EQ(root->getChild(3), nullptr);

    // Refused files keep the trees held before.
    std::vector<u8> otherKind = condSave(&source, rAIConditionTree::OBJECT_FORM_KIND + 1);
    std::vector<u8> badTag = file;
    badTag[0] ^= 0xFF;
    std::vector<u8> badFormat = file;
    badFormat[4] ^= 0x01;
    std::vector<u8> truncated(file.begin(), file.begin() + static_cast<long>(file.size() / 2));
    for (const std::vector<u8>& bad : {otherKind, badTag, badFormat, truncated}) {
        EXPECT_FALSE(condLoad(loaded, bad));
        EXPECT_EQ(loaded.getTreeCount(), 2u);
    }
}

TEST(AIConditionTreeResource, SharedCyclicAndDeepRecordsAreRefused) {
    // A node under two parents, and a node below itself: the writer stores
    // each record once and refers back to it, so the reader rebuilds both.
    for (bool cycle : {false, true}) {
        rAIConditionTree source;
        condFill(source, {condOp(3, {})});
        rAIConditionTreeNode* root = source.getTree(0)->mpRootNode;
        rAIConditionTreeNode* inner = condOp(3, {});
        root->setChildCount(2);
        root->setChild(inner, 0);
        if (cycle) {
            inner->setChildCount(1);
            inner->setChild(root, 0);
        } else {
            root->setChild(inner, 1);
        }
        EXPECT_FALSE(source.isWellFormed());
        std::vector<u8> file = condSave(&source, rAIConditionTree::OBJECT_FORM_KIND);
        AIRecordGraph::destroyBelow(&source);
        ASSERT_FALSE(file.empty());

        rAIConditionTree loaded;
        condFill(loaded, {condS32(1)});
        EXPECT_FALSE(condLoad(loaded, file)) << (cycle ? "cycle" : "shared");
        EXPECT_EQ(loaded.getTreeCount(), 1u);
    }

    // A chain deeper than 64 nodes.
    rAIConditionTree deep;
    rAIConditionTreeNode* top = condOp(1, {});
    rAIConditionTreeNode* at = top;
    for (int i = 0; i < 64; ++i) {
        rAIConditionTreeNode* next = condOp(1, {});
        at->setChildCount(1);
        at->setChild(next, 0);
        at = next;
    }
    condFill(deep, {top});
    EXPECT_FALSE(deep.isWellFormed());
}

TEST(AIConditionTreeResource, CopyAndTake) {
    rAIConditionTree source;
    condFill(source, {condOp(3, {condS32(2, true), condText("t")})});
    source.getTree(0)->mName.mElementName = "Alert";
    rAIConditionTree copy;
    copy.copyFrom(&source);
    ASSERT_EQ(copy.getTreeCount(), 1u);
    EXPECT_STREQ(copy.getTree(0)->mName.mElementName.c_str(), "Alert");
    rAIConditionTreeNode* root = copy.getTree(0)->mpRootNode;
    ASSERT_NE(root, source.getTree(0)->mpRootNode);
    EXPECT_EQ(static_cast<CT::OperationNode*>(root)->mOperator, 3u);
    ASSERT_EQ(root->getChildCount(), 2u);
    EXPECT_EQ(root->getChild(0)->getS32(), 4);
    EXPECT_STREQ(root->getChild(1)->getString(), "t");

    rAIConditionTree taker;
    taker.takeFrom(&copy);
    EXPECT_EQ(copy.getTreeCount(), 0u);
    EXPECT_EQ(taker.getTreeCount(), 1u);
}

}  // namespace
