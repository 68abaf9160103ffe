#include "engine/ai/cAIFSM.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ai/AIRecordGraph.h"
#include "engine/ai/cAISvFSM.h"
#include "engine/ai/cAISvUserProcess.h"
#include "engine/ai/rAIFSM.h"
#include "engine/ai/sAI.h"
#include "engine/core/KzSerializer.h"
#include "engine/core/KzStream.h"

namespace {

// The owner of the machine: its fields steer the conditions, its actions
// write what ran into a log ("U" entry, "S" state, "X" exit, "C" status
// change, "I" import, then the node's tag).
class cTestFsmActor : public KzObject {
    KZ_DTI_DECLARE(cTestFsmActor)
public:
    void createProperty(KzPropertyList* list) override {
        KzObject::createProperty(list);
        list->add(KzProperty::field("mGo", 0, this, &mGo));
    }
    s32 entry(KzObject* p, KzObject*) { return record("U", p); }
    s32 state(KzObject* p, KzObject*) { return record("S", p); }
    s32 exit(KzObject* p, KzObject*) { return record("X", p); }
    s32 change(KzObject* p, KzObject*) { return record("C", p); }
    s32 import(KzObject* p, KzObject*) { return record("I", p); }
    s32 record(const char* what, KzObject* p);
    // The entries since the last call, space separated.
    std::string take() {
        std::string out = log;
        log.clear();
        return out;
    }
    s32 mGo = 0;
    std::string log;
};

class cTestFsmParam : public cAICopiableParameter {
    KZ_DTI_DECLARE(cTestFsmParam)
public:
    void createProperty(KzPropertyList* list) override {
        cAICopiableParameter::createProperty(list);
        list->add(KzProperty::field("mTag", 0, this, &mTag));
        list->add(KzProperty::field("mMode", 0, this, &mMode));
    }
    // Owns texts (in mMode): copied field by field, not byte for byte.
    void copyFrom(const cAICopiableParameter* other) override {
        if (!other || !other->isKindOf(DTI)) return;
        mTag = static_cast<const cTestFsmParam*>(other)->mTag;
        mMode = static_cast<const cTestFsmParam*>(other)->mMode;
    }
    s32 mTag = 0;
    nAI::EnumProp mMode;
};

s32 cTestFsmActor::record(const char* what, KzObject* p) {
    if (!log.empty()) log += ' ';
    log += what;
    log += std::to_string(p ? static_cast<cTestFsmParam*>(p)->mTag : -1);
    return 0;
}

// Counts the hooks around each core's step.
class cTestFsmHooked : public cAIFSM {
    KZ_DTI_DECLARE(cTestFsmHooked)
public:
    void preStep(Core*) override { ++pre; }
    void postStep(Core*) override { ++post; }
    int pre = 0;
    int post = 0;
};

}  // namespace

KZ_DTI_DEFINE(cTestFsmActor, KzObject, 0, 0);
KZ_DTI_DEFINE(cTestFsmParam, cAICopiableParameter, 0, 0);
KZ_DTI_DEFINE(cTestFsmHooked, cAIFSM, 0, 0);

namespace {

using CT = rAIConditionTree;

// Condition ids.
constexpr u32 kAlways = 1;
constexpr u32 kGoIs1 = 2;
constexpr u32 kGoIs2 = 3;
constexpr u32 kGoIs0 = 4;

rAIConditionTreeNode* fsmGoEquals(s32 value) {
    auto* op = new CT::OperationNode;
    op->mOperator = 3;
    op->setChildCount(2);
    auto* var = new CT::VariableNode;
    var->mVariable.mPropertyName = "mGo";
    auto* constant = new CT::ConstS32Node;
    constant->mValue = value;
    op->setChild(var, 0);
    op->setChild(constant, 1);
    return op;
}

rAIConditionTree* fsmConditions() {
    auto* tree = new rAIConditionTree;
    rAIConditionTreeNode* roots[] = {new CT::StateNode, fsmGoEquals(1), fsmGoEquals(2), fsmGoEquals(0)};
    tree->setTreeCount(4);
    for (u32 i = 0; i < 4; ++i) {
        auto* info = new CT::TreeInfo;
        info->mName.mId = i + 1;
        info->mpRootNode = roots[i];
        tree->setTree(info, i);
    }
    return tree;
}

cAIFSMNode* fsmNode(u32 id, u32 setting = 1, const char* container = "Act") {
    auto* node = new cAIFSMNode;
    node->mId = id;
    node->mUniqueId = 100 + id;
    node->mSetting = setting;
    node->setProcessCount(1);
    auto* process = new cAIFSMNodeProcess(container);
    auto* param = new cTestFsmParam;
    param->mTag = static_cast<s32>(id);
    process->mpParameter = param;
    node->setProcess(process, 0);
    return node;
}

void fsmLink(cAIFSMNode* node, u32 destination, u32 condition, bool exists = true) {
    const u32 at = node->getLinkCount();
    std::vector<cAIFSMLink*> keep;
    for (u32 i = 0; i < at; ++i) {
        auto* copy = new cAIFSMLink;
        copy->copyFrom(node->getLink(i));
        keep.push_back(copy);
    }
    node->setLinkCount(at + 1);
    for (u32 i = 0; i < at; ++i) node->setLink(keep[i], i);
    auto* link = new cAIFSMLink;
    link->mDestinationNodeId = destination;
    link->mConditionId = condition;
    link->mExistCondition = exists;
    node->setLink(link, at);
}

void fsmFromAll(cAIFSMNode* node, u32 condition) {
    node->mExistConditionTrainsitionFromAll = true;
    node->mConditionTrainsitionFromAllId = condition;
}

cAIFSMCluster* fsmCluster(u32 initial, std::vector<cAIFSMNode*> nodes, u32 ownerUnique = 0) {
    auto* cluster = new cAIFSMCluster;
    cluster->mInitialStateId = initial;
    cluster->mOwnerNodeUniqueId = ownerUnique;
    cluster->setNodeCount(static_cast<u32>(nodes.size()));
    for (u32 i = 0; i < nodes.size(); ++i) cluster->setNode(nodes[i], i);
    return cluster;
}

rAIFSM* fsmMachine(cAIFSMCluster* root, u32 attribute = 0) {
    auto* machine = new rAIFSM;
    machine->mpRootCluster = root;
    machine->mpConditionTree = fsmConditions();
    machine->mFSMAttribute = attribute;
    machine->mOwnerObjectName = "cTestFsmActor";
    machine->bindProcesses();
    return machine;
}

class AIFSMTest : public ::testing::Test {
protected:
    void SetUp() override {
        service = static_cast<cAISvUserProcess*>(ai.findService(&cAISvUserProcess::DTI, nullptr));
        ASSERT_NE(service, nullptr);
        auto* act = new cAIFSMProcessContainer("Act", &cTestFsmActor::DTI,
                                               cAIUserProcessCallback::member<cTestFsmActor, &cTestFsmActor::entry>(),
                                               cAIUserProcessCallback::member<cTestFsmActor, &cTestFsmActor::state>(),
                                               cAIUserProcessCallback::member<cTestFsmActor, &cTestFsmActor::exit>(),
                                               &cTestFsmParam::DTI);
        const struct {
            const char* key;
            cAIUserProcessCallback::Function function;
        } more[] = {{"statuschange", cAIUserProcessCallback::member<cTestFsmActor, &cTestFsmActor::change>()},
                    {"import", cAIUserProcessCallback::member<cTestFsmActor, &cTestFsmActor::import>()}};
        for (const auto& m : more) {
            auto* process = new cAIUserProcessCallback;
            process->mName = m.key;
            process->mpOwnerClass = &cTestFsmActor::DTI;
            process->mpParameterClass = &cTestFsmParam::DTI;
            process->mFunction = m.function;
            act->addProcess(process);
        }
        service->addContainer(act);
        service->addContainer(new cAIFSMProcessContainer(
            "StateOnly", &cTestFsmActor::DTI, nullptr,
            cAIUserProcessCallback::member<cTestFsmActor, &cTestFsmActor::state>(), nullptr, &cTestFsmParam::DTI));
    }
    void TearDown() override {
        fsm.clear();
        for (rAIFSM* m : machines) m->release();
    }
    rAIFSM* keep(rAIFSM* machine) {
        machines.push_back(machine);
        return machine;
    }
    // Steps once and answers what ran.
    std::string step() {
        fsm.update();
        return actor.take();
    }

    sAI ai;
    cAISvUserProcess* service = nullptr;
    cTestFsmActor actor;
    cAIFSM fsm;
    std::vector<rAIFSM*> machines;
};

TEST_F(AIFSMTest, ALinkHoldingFromTheStartIsTakenByTheTestAfterTheFirst) {
    // Tests after the state callbacks (1): the first step's test is
    // discarded, the second chooses, the third moves. Before them (0): the
    // second step moves.
    struct Case {
        u32 setting;
        std::vector<std::string> steps;
    };
    const Case cases[] = {
        {1, {"U1 S1", "S1", "X1 U2 S2", "S2"}},
        {0, {"U1 S1", "X1 U2 S2", "S2"}},
    };
    for (const Case& c : cases) {
        cAIFSMNode* a = fsmNode(1, c.setting);
        fsmLink(a, 2, kAlways);
        rAIFSM* machine = keep(fsmMachine(fsmCluster(1, {a, fsmNode(2, c.setting)})));
        ASSERT_TRUE(fsm.setup(&actor, machine, 0, 0));
        for (const std::string& expected : c.steps) EXPECT_EQ(step(), expected) << "setting " << c.setting;
    }
}

TEST_F(AIFSMTest, AttributesChooseLinksAndTransitionsFromAll) {
    struct Case {
        u32 attribute;
        const char* after;
    };
    const Case cases[] = {{0, "S1"}, {1, "X1 U2 S2"}, {2, "X1 U3 S3"}, {3, "X1 U3 S3"}};
    for (const Case& c : cases) {
        cAIFSMNode* a = fsmNode(1, 0);
        fsmLink(a, 2, kAlways);
        cAIFSMNode* fromAll = fsmNode(3, 0);
        fsmFromAll(fromAll, kAlways);
        rAIFSM* machine = keep(fsmMachine(fsmCluster(1, {a, fsmNode(2, 0), fromAll})));
        fsm.setup(&actor, machine, 0, 0);
        fsm.getCore(0)->mAttribute = c.attribute;
        EXPECT_EQ(step(), "U1 S1");
        EXPECT_EQ(step(), c.after) << "attribute " << c.attribute;
    }
}

TEST_F(AIFSMTest, LevelsEnterDownwardAndExitOuterFirst) {
    cAIFSMNode* outer = fsmNode(1, 0);
    fsmLink(outer, 2, kGoIs1);
    cAIFSMNode* inner = fsmNode(11, 0);
    fsmLink(inner, 12, kGoIs2);
    outer->mpSubCluster = fsmCluster(11, {inner, fsmNode(12, 0)}, outer->mUniqueId);
    rAIFSM* machine = keep(fsmMachine(fsmCluster(1, {outer, fsmNode(2, 0)})));
    fsm.setup(&actor, machine, 0, 0);
    EXPECT_EQ(fsm.getCore(0)->getLevelCapacity(), 2u);
    EXPECT_EQ(step(), "U1 S1 U11 S11");
    EXPECT_EQ(step(), "S1 S11");
    actor.mGo = 2;
    EXPECT_EQ(step(), "S1 X11 U12 S12");
    actor.mGo = 1;
    // Leaving the outer node exits both levels, outer first; the deeper level is dropped.
    EXPECT_EQ(step(), "X1 X12 U2 S2");
    EXPECT_EQ(fsm.getCore(0)->getDepth(), 1u);

    // resetAll enters the initial nodes again and runs their entry callbacks.
    fsm.resetAll();
    EXPECT_EQ(step(), "U1 S1 U11 S11");
}

TEST_F(AIFSMTest, ATransitionToTheCurrentNodeRunsExitAndEntryAgain) {
    cAIFSMNode* outer = fsmNode(1, 0);
    fsmLink(outer, 1, kGoIs1);
    outer->mpSubCluster = fsmCluster(11, {fsmNode(11, 0)}, outer->mUniqueId);
    rAIFSM* machine = keep(fsmMachine(fsmCluster(1, {outer})));
    fsm.setup(&actor, machine, 0, 0);
    EXPECT_EQ(step(), "U1 S1 U11 S11");
    actor.mGo = 1;
    EXPECT_EQ(step(), "X1 X11 U1 S1 S11");
    EXPECT_EQ(fsm.getCore(0)->getDepth(), 2u);
}

TEST_F(AIFSMTest, RunningTheLevelAgainWithinTheStep) {
    // Bit 2: a transition chosen runs the new node at once.
    cAIFSMNode* a = fsmNode(1, 1 | 4);
    fsmLink(a, 2, kGoIs1);
    rAIFSM* machine = keep(fsmMachine(fsmCluster(1, {a, fsmNode(2, 1)})));
    fsm.setup(&actor, machine, 0, 0);
    EXPECT_EQ(step(), "U1 S1");
    actor.mGo = 1;
    EXPECT_EQ(step(), "S1 X1 U2 S2");

    // Bit 1 on a node that never leaves: the step still ends.
    cAIFSMNode* spin = fsmNode(1, 1 | 2);
    rAIFSM* spinning = keep(fsmMachine(fsmCluster(1, {spin})));
    fsm.setup(&actor, spinning, 0, 0);
    fsm.update();
    fsm.update();
    const std::string log = actor.take();
    size_t states = 0;
    for (size_t at = log.find("S1"); at != std::string::npos; at = log.find("S1", at + 1)) ++states;
    EXPECT_EQ(states, 2 * (cAIFSM::MAX_LEVEL_PASSES + 1));
}

TEST_F(AIFSMTest, AFromAllTargetMarkedOnceIsReachedThatWayOnlyOnce) {
    cAIFSMNode* a = fsmNode(1, 0);
    fsmLink(a, 3, kGoIs2);
    cAIFSMNode* once = fsmNode(3, 8);
    fsmFromAll(once, kGoIs1);
    fsmLink(once, 1, kGoIs0);
    rAIFSM* machine = keep(fsmMachine(fsmCluster(1, {a, once}), rAIFSM::ATTRIBUTE_TRANSITION_ONCE));
    fsm.setup(&actor, machine, 0, 0);
    ASSERT_EQ(fsm.getCore(0)->getClusterWorkCount(), 1u);
    EXPECT_EQ(step(), "U1 S1");
    actor.mGo = 1;
    EXPECT_EQ(step(), "X1 U3 S3");
    EXPECT_EQ(fsm.getCore(0)->getClusterWork(0)->getCount(), 1u);
    actor.mGo = 0;
    EXPECT_EQ(step(), "X3 U1 S1");
    actor.mGo = 1;
    EXPECT_EQ(step(), "S1");  // not again through its condition
    fsm.resetAll();
    EXPECT_EQ(step(), "U1 S1");
    EXPECT_EQ(step(), "S1");  // resets keep the record
    actor.mGo = 2;
    EXPECT_EQ(step(), "X1 U3 S3");  // a link still reaches it

    // Binding anew empties the record.
    actor.mGo = 0;
    fsm.setup(&actor, machine, 0, 0);
    EXPECT_EQ(step(), "U1 S1");
    actor.mGo = 1;
    EXPECT_EQ(step(), "X1 U3 S3");
}

TEST_F(AIFSMTest, TimersStatusAndImport) {
    cAIFSMNode* a = fsmNode(1, 0);
    fsmLink(a, 2, kGoIs1);
    rAIFSM* machine = keep(fsmMachine(fsmCluster(1, {a, fsmNode(2, 0)})));
    EXPECT_EQ(actor.take(), "");
    fsm.setup(&actor, machine, 0, 0);
    EXPECT_EQ(actor.take(), "");  // the same status runs no status callbacks
    EXPECT_EQ(step(), "U1 S1");

    // A running timer holds the level; when it runs out the machine's
    // status bit 0 becomes bit 1.
    fsm.getCore(0)->setLevelTimer(0, 2.0f);
    fsm.mStatus = 1 | 4;
    actor.mGo = 1;
    EXPECT_EQ(step(), "S1");
    EXPECT_EQ(fsm.mStatus, 1u | 4u);
    EXPECT_EQ(step(), "S1");
    EXPECT_EQ(fsm.mStatus, 2u | 4u);
    EXPECT_EQ(step(), "X1 U2 S2");

    // The reflected status goes through the same setter.
    KzPropertyList fields;
    fsm.getCore(0)->createProperty(&fields);
    KzProperty* status = fields.findByName("mStatus");
    ASSERT_NE(status, nullptr);
    status->setU32(5);
    EXPECT_EQ(actor.take(), "C2");
    fsm.getCore(0)->setStatus(5);
    EXPECT_EQ(actor.take(), "");
    EXPECT_NE(fields.findByName("mpResource"), nullptr);
    fsm.getCore(0)->setImportPending(true);
    EXPECT_EQ(step(), "I2 S2");
    EXPECT_EQ(step(), "S2");
}

TEST(AIFSMHooks, AStoppedCoreStillRunsItsHooks) {
    sAI ai;
    cTestFsmHooked fsm;
    cTestFsmActor actor;
    rAIFSM* machine = fsmMachine(fsmCluster(1, {fsmNode(1)}));
    fsm.setup(&actor, machine, 0, cAIFSM::Core::STATUS_STOPPED);
    fsm.update();
    fsm.update();
    EXPECT_EQ(fsm.pre, 2);
    EXPECT_EQ(fsm.post, 2);
    EXPECT_EQ(actor.log, "");
    EXPECT_TRUE(fsm.getCore(0)->isRestarting());
    fsm.clear();
    machine->release();
}

TEST_F(AIFSMTest, MachinesThatCannotRun) {
    // No root cluster: bound like no machine.
    rAIFSM* rootless = keep(new rAIFSM);
    fsm.setup(&actor, rootless, 0, 0);
    EXPECT_EQ(fsm.getCoreResource(0), nullptr);
    EXPECT_FALSE(fsm.resetCore(0));
    EXPECT_EQ(step(), "");

    // No initial node: a level without a node runs nothing.
    rAIFSM* noInitial = keep(fsmMachine(fsmCluster(7, {fsmNode(1)})));
    fsm.setup(&actor, noInitial, 0, 0);
    EXPECT_EQ(fsm.getCore(0)->getDepth(), 1u);
    EXPECT_EQ(fsm.getCore(0)->getLevelNode(0), nullptr);
    EXPECT_EQ(step(), "");

    // A link whose destination names no node ends the search: the later
    // link that also holds is not tried.
    cAIFSMNode* a = fsmNode(1, 0);
    fsmLink(a, 2, kAlways, false);  // never followed
    fsmLink(a, 9, kAlways);
    fsmLink(a, 2, kAlways);
    rAIFSM* dangling = keep(fsmMachine(fsmCluster(1, {a, fsmNode(2, 0)})));
    fsm.setup(&actor, dangling, 0, 0);
    EXPECT_EQ(step(), "U1 S1");
    EXPECT_EQ(step(), "S1");

    // A machine without condition trees drops the previous machine's.
    rAIFSM* bare = keep(fsmMachine(fsmCluster(1, {fsmNode(1)})));
    bare->mpConditionTree->release();
    bare->mpConditionTree = nullptr;
    fsm.setup(&actor, bare, 0, 0);
    EXPECT_EQ(fsm.getCore(0)->getConditionTree().getTreeCount(), 0u);
}

TEST_F(AIFSMTest, NodeProcessesBindToRegisteredContainers) {
    // An enumeration in an action's parameter is resolved by name at binding:
    // a stale value read from a file does not survive (no enumeration
    // classes exist, so every element resolves to 0).
    cAIFSMNode* withEnum = fsmNode(1);
    auto* param = static_cast<cTestFsmParam*>(withEnum->getProcess(0)->mpParameter);
    param->mMode.mValue = 9;
    param->mMode.mEnumName = "cNoSuchEnumeration";
    withEnum->bindProcesses();
    EXPECT_EQ(param->mMode.mValue, 0);
    EXPECT_NE(withEnum->getProcess(0)->getProcess(cAIFSMNodeProcess::IMPORT), nullptr);
    delete withEnum;

    cAIFSMNode* node = fsmNode(1);
    node->setProcessCount(3);
    node->setProcess(new cAIFSMNodeProcess("StateOnly"), 0);
    node->setProcess(new cAIFSMNodeProcess("StateOnly"), 1);
    node->setProcess(new cAIFSMNodeProcess("Missing"), 2);
    node->bindProcesses();
    cAIFSMNodeProcess* first = node->getProcess(0);
    ASSERT_NE(first->getProcess(cAIFSMNodeProcess::STATE), nullptr);
    for (u32 k : {cAIFSMNodeProcess::UPDATE, cAIFSMNodeProcess::EXIT, cAIFSMNodeProcess::STATUS_CHANGE,
                  cAIFSMNodeProcess::EXPORT, cAIFSMNodeProcess::IMPORT}) {
        EXPECT_EQ(first->getProcess(k), nullptr) << k;
    }
    for (u32 k = 0; k < cAIFSMNodeProcess::PROCESS_KINDS; ++k) {
        EXPECT_EQ(node->getProcess(1)->getProcess(k), first->getProcess(k));
        EXPECT_EQ(node->getProcess(2)->getProcess(k), nullptr);
    }
    EXPECT_STREQ(first->mCategoryName.c_str(), "cAIFSMProcessContainer");
    delete node;
}

TEST_F(AIFSMTest, CopiesFollowTheirRules) {
    cAIFSMNode* source = fsmNode(4, 9);
    source->mColorType = 3;
    source->mUIPos = 77;
    fsmFromAll(source, kGoIs1);
    fsmLink(source, 5, kGoIs2);
    source->mpSubCluster = fsmCluster(1, {fsmNode(1)}, 104);
    source->bindProcesses();

    cAIFSMNode copy;
    copy.copyFrom(source);
    EXPECT_EQ(copy.mUniqueId, 104u);
    EXPECT_EQ(copy.mSetting, 9u);
    EXPECT_EQ(copy.mUIPos, 77u);
    EXPECT_EQ(copy.mColorType, 0u);
    EXPECT_TRUE(copy.mExistConditionTrainsitionFromAll);
    ASSERT_EQ(copy.getLinkCount(), 1u);
    EXPECT_EQ(copy.getLink(0)->mDestinationNodeId, 5u);
    ASSERT_NE(copy.mpSubCluster, nullptr);
    EXPECT_NE(copy.mpSubCluster, source->mpSubCluster);
    EXPECT_EQ(copy.mpSubCluster->mOwnerNodeUniqueId, 0u);  // a copied cluster keeps its own
    EXPECT_EQ(copy.mpSubCluster->mInitialStateId, 1u);
    cAIFSMNodeProcess* process = copy.getProcess(0);
    ASSERT_NE(process, nullptr);
    ASSERT_NE(process->mpParameter, nullptr);
    EXPECT_NE(process->mpParameter, source->getProcess(0)->mpParameter);
    EXPECT_EQ(static_cast<cTestFsmParam*>(process->mpParameter)->mTag, 4);
    EXPECT_EQ(process->getProcess(cAIFSMNodeProcess::UPDATE), nullptr);  // bound again by its owner
    delete source;
}

// ---- files ----

std::vector<u8> fsmSave(KzObject* object, u16 kind) {
    KzMemoryStream out(256, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr);
    KzSerializer writer;
    if (!writer.save(&out, kind, object, 0, nullptr)) return {};
    return std::vector<u8>(out.getBuffer(), out.getBuffer() + out.tell());
}

template <class R>
bool fsmLoad(R& target, std::vector<u8> bytes) {
    KzMemoryStream in(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    return target.load(&in);
}

TEST_F(AIFSMTest, MachineFilesLoadBindAndRun) {
    cAIFSMNode* a = fsmNode(1, 0);
    fsmLink(a, 2, kGoIs1);
    rAIFSM* source = keep(fsmMachine(fsmCluster(1, {a, fsmNode(2, 0)})));
    std::vector<u8> file = fsmSave(source, rAIFSM::OBJECT_FORM_KIND);
    ASSERT_FALSE(file.empty());

    rAIFSM* loaded = keep(new rAIFSM);
    EXPECT_STREQ(loaded->getExtension(), "fsm");
    ASSERT_TRUE(fsmLoad(*loaded, file));
    EXPECT_STREQ(loaded->mOwnerObjectName.c_str(), "cTestFsmActor");
    ASSERT_NE(loaded->mpConditionTree, nullptr);
    EXPECT_EQ(loaded->mpConditionTree->getTreeCount(), 4u);
    fsm.setup(&actor, loaded, 0, 0);
    EXPECT_EQ(step(), "U1 S1");
    actor.mGo = 1;
    EXPECT_EQ(step(), "X1 U2 S2");

    // The wrong kind, tag or a list file is refused and leaves the machine.
    std::vector<u8> listKind = fsmSave(source, rAIFSMList::OBJECT_FORM_KIND);
    std::vector<u8> badTag = file;
    badTag[1] ^= 0x20;
    for (const std::vector<u8>& bad : {listKind, badTag}) {
        EXPECT_FALSE(fsmLoad(*loaded, bad));
        EXPECT_NE(loaded->mpRootCluster, nullptr);
    }
}

TEST_F(AIFSMTest, MachineFilesWithSharedOrCyclicRecordsAreRefused) {
    for (int shape = 0; shape < 2; ++shape) {
        cAIFSMNode* a = fsmNode(1);
        cAIFSMCluster* root = fsmCluster(1, {a, nullptr});
        rAIFSM source;
        source.mpRootCluster = root;
        if (shape == 0) {
            a->mpSubCluster = root;  // the root cluster below its own node
        } else {
            root->setNode(a, 1);  // one node twice in its cluster
        }
        std::vector<u8> file = fsmSave(&source, rAIFSM::OBJECT_FORM_KIND);
        AIRecordGraph::destroyBelow(&source);
        ASSERT_FALSE(file.empty());
        rAIFSM target;
        EXPECT_FALSE(fsmLoad(target, file)) << shape;
        EXPECT_EQ(target.mpRootCluster, nullptr);
    }
}

TEST_F(AIFSMTest, ListFilesShareConditionTreesByReference) {
    rAIFSMList source;
    rAIConditionTree* shared = fsmConditions();
    source.setInfoCount(2);
    for (u32 i = 0; i < 2; ++i) {
        auto* info = new rAIFSMList::Info;
        info->mName = i == 0 ? "Idle" : "Hunt";
        info->mpFSM = new rAIFSM;
        info->mpFSM->mpRootCluster = fsmCluster(1, {fsmNode(1)});
        info->mpFSM->mpConditionTree = shared;
        source.setInfo(info, i);
    }
    shared->addRef();  // each machine holds one reference
    std::vector<u8> file = fsmSave(&source, rAIFSMList::OBJECT_FORM_KIND);
    ASSERT_FALSE(file.empty());

    rAIFSMList loaded;
    EXPECT_STREQ(loaded.getExtension(), "fsl");
    ASSERT_TRUE(fsmLoad(loaded, file));
    ASSERT_EQ(loaded.getInfoCount(), 2u);
    EXPECT_STREQ(loaded.getInfo(1)->mName.c_str(), "Hunt");
    rAIFSM* hunt = loaded.getInfo(1)->mpFSM;
    ASSERT_NE(hunt, nullptr);
    EXPECT_EQ(hunt->mpConditionTree, loaded.getInfo(0)->mpFSM->mpConditionTree);
    EXPECT_EQ(hunt->mpConditionTree->getRefCount(), 2);
    EXPECT_NE(hunt->mpRootCluster->getNode(0)->getProcess(0)->getProcess(cAIFSMNodeProcess::UPDATE), nullptr);

    std::vector<u8> machineKind = fsmSave(&source, rAIFSM::OBJECT_FORM_KIND);
    EXPECT_FALSE(fsmLoad(loaded, machineKind));
    EXPECT_EQ(loaded.getInfoCount(), 2u);
}

TEST(AIFSMService, MachinesEnrolWhileTheServiceIsRegistered) {
    sAI ai;
    cAIFSM before;
    ASSERT_TRUE(ai.registerService(new cAISvFSM, "FSM"));
    auto* service = static_cast<cAISvFSM*>(ai.findService(&cAISvFSM::DTI, nullptr));
    ASSERT_NE(service, nullptr);
    {
        cAIFSM during;
        EXPECT_EQ(service->getFSMCount(), 1u);
        EXPECT_EQ(service->getFSM(0), &during);
    }
    EXPECT_EQ(service->getFSMCount(), 0u);
}

}  // namespace
