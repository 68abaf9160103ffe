// Loads arbitrary bytes as a state machine ("fsm"), a machine list ("fsl")
// and a condition-tree resource ("cdt"); every machine that loads is bound
// to a core with registered actions and stepped, and every tree is
// evaluated: no crash, no read outside the input, no record freed twice. A
// refused file must leave nothing held. With AIFSM_SEED_DIR set, writes
// seeds there first (a two-level machine with links, a list of two
// machines sharing their condition trees, a condition-tree file).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/ai/cAIFSM.h"
#include "engine/ai/cAISvUserProcess.h"
#include "engine/ai/rAIConditionTree.h"
#include "engine/ai/rAIFSM.h"
#include "engine/ai/sAI.h"
#include "engine/core/KzSerializer.h"
#include "engine/core/KzStream.h"

namespace {

class cFuzzFsmActor : public KzObject {
    KZ_DTI_DECLARE(cFuzzFsmActor)
public:
    void createProperty(KzPropertyList* list) override {
        KzObject::createProperty(list);
        list->add(KzProperty::field("mGo", 0, this, &mGo));
        list->add(KzProperty::field("mSpeed", 0, this, &mSpeed));
        list->add(KzProperty::array("mSlots", 0, this, &mSlots[0], 4));
        list->add(KzProperty::field("mName", 0, this, &mName));
    }
    // Each action moves the field the conditions read, so machines travel.
    s32 act(KzObject*, KzObject*) {
        mGo = (mGo + 1) % 3;
        return 0;
    }
    s32 mGo = 0;
    f32 mSpeed = 1.5f;
    s32 mSlots[4] = {1, 2, 3, 4};
    KzString mName;
};

}  // namespace

KZ_DTI_DEFINE(cFuzzFsmActor, KzObject, 0, 0);

namespace {

using FuzzCT = rAIConditionTree;

rAIConditionTreeNode* fuzzFsmGoEquals(s32 value) {
    auto* op = new FuzzCT::OperationNode;
    op->mOperator = 3;
    op->setChildCount(2);
    auto* var = new FuzzCT::VariableNode;
    var->mVariable.mPropertyName = "mGo";
    auto* constant = new FuzzCT::ConstS32Node;
    constant->mValue = value;
    op->setChild(var, 0);
    op->setChild(constant, 1);
    return op;
}

rAIConditionTree* fuzzFsmConditions() {
    auto* tree = new rAIConditionTree;
    tree->setTreeCount(3);
    for (u32 i = 0; i < 3; ++i) {
        auto* info = new FuzzCT::TreeInfo;
        info->mName.mId = i;
        info->mpRootNode = fuzzFsmGoEquals(static_cast<s32>(i));
        tree->setTree(info, i);
    }
    return tree;
}

cAIFSMNode* fuzzFsmNode(u32 id, u32 next) {
    auto* node = new cAIFSMNode;
    node->mId = id;
    node->mUniqueId = 10 + id;
    node->mSetting = id == 2 ? 9u : 1u;
    node->mExistConditionTrainsitionFromAll = id == 2;
    node->mConditionTrainsitionFromAllId = 2;
    node->setLinkCount(1);
    auto* link = new cAIFSMLink;
    link->mDestinationNodeId = next;
    link->mExistCondition = true;
    link->mConditionId = id % 3;
    node->setLink(link, 0);
    node->setProcessCount(1);
    node->setProcess(new cAIFSMNodeProcess("FuzzAct"), 0);
    return node;
}

rAIFSM* fuzzFsmMachine() {
    auto* machine = new rAIFSM;
    machine->mOwnerObjectName = "cFuzzFsmActor";
    machine->mFSMAttribute = rAIFSM::ATTRIBUTE_TRANSITION_ONCE;
    auto* root = new cAIFSMCluster;
    root->mInitialStateId = 0;
    root->setNodeCount(3);
    for (u32 i = 0; i < 3; ++i) root->setNode(fuzzFsmNode(i, (i + 1) % 3), i);
    auto* sub = new cAIFSMCluster;
    sub->mInitialStateId = 0;
    sub->mOwnerNodeUniqueId = 10;
    sub->setNodeCount(2);
    sub->setNode(fuzzFsmNode(0, 1), 0);
    sub->setNode(fuzzFsmNode(1, 0), 1);
    root->getNode(0)->mpSubCluster = sub;
    machine->mpRootCluster = root;
    machine->mpConditionTree = fuzzFsmConditions();
    return machine;
}

void fuzzFsmWrite(const char* dir, const char* name, KzObject* object, u16 kind) {
    KzMemoryStream out(256, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr);
    KzSerializer writer;
    if (!writer.save(&out, kind, object, 0, nullptr)) return;
    const std::string path = std::string(dir) + "/" + name;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(out.getBuffer(), 1, out.tell(), f);
        std::fclose(f);
    }
}

void writeFsmSeeds(const char* dir) {
    rAIFSM* machine = fuzzFsmMachine();
    fuzzFsmWrite(dir, "two_levels.fsm", machine, rAIFSM::OBJECT_FORM_KIND);
    fuzzFsmWrite(dir, "conditions.cdt", machine->mpConditionTree, rAIConditionTree::OBJECT_FORM_KIND);
    rAIFSMList list;
    list.setInfoCount(2);
    for (u32 i = 0; i < 2; ++i) {
        auto* info = new rAIFSMList::Info;
        info->mName = i ? "Second" : "First";
        info->mpFSM = fuzzFsmMachine();
        list.setInfo(info, i);
    }
    // The second machine shares the first one's condition trees.
    list.getInfo(1)->mpFSM->mpConditionTree->release();
    list.getInfo(1)->mpFSM->mpConditionTree = list.getInfo(0)->mpFSM->mpConditionTree;
    list.getInfo(1)->mpFSM->mpConditionTree->addRef();
    fuzzFsmWrite(dir, "two_machines.fsl", &list, rAIFSMList::OBJECT_FORM_KIND);
    machine->release();
}

sAI* gFuzzFsmAI = nullptr;

void fuzzFsmRun(rAIFSM* machine) {
    cFuzzFsmActor actor;
    cAIFSM fsm;
    fsm.setup(&actor, machine, 0, 0);
    for (int i = 0; i < 8; ++i) fsm.update();
    fsm.clear();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gFuzzFsmAI = new sAI;
    auto* service = static_cast<cAISvUserProcess*>(gFuzzFsmAI->findService(&cAISvUserProcess::DTI, nullptr));
    if (service) {
        auto act = cAIUserProcessCallback::member<cFuzzFsmActor, &cFuzzFsmActor::act>();
        service->addContainer(new cAIFSMProcessContainer("FuzzAct", &cFuzzFsmActor::DTI, act, act, act, nullptr));
    }
    if (const char* dir = std::getenv("AIFSM_SEED_DIR")) writeFsmSeeds(dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    auto* bytes = const_cast<uint8_t*>(data);
    {
        auto* machine = new rAIFSM;
        KzMemoryStream in(bytes, static_cast<u32>(size), KzMemoryStream::MODE_READ);
        if (machine->load(&in)) {
            fuzzFsmRun(machine);
        } else if (machine->mpRootCluster || machine->mpConditionTree) {
            std::abort();
        }
        machine->release();
    }
    {
        rAIFSMList list;
        KzMemoryStream in(bytes, static_cast<u32>(size), KzMemoryStream::MODE_READ);
        if (list.load(&in)) {
            for (u32 i = 0; i < list.getInfoCount(); ++i) {
                if (rAIFSMList::Info* info = list.getInfo(i)) {
                    if (info->mpFSM) fuzzFsmRun(info->mpFSM);
                }
            }
        } else if (list.getInfoCount() != 0) {
            std::abort();
        }
    }
    {
        rAIConditionTree trees;
        KzMemoryStream in(bytes, static_cast<u32>(size), KzMemoryStream::MODE_READ);
        if (trees.load(&in)) {
            cFuzzFsmActor actor;
            cAIConditionTree runtime;
            runtime.bind(&trees);
            runtime.setOwner(&actor);
            volatile bool sink = false;
            for (u32 i = 0; i < trees.getTreeCount(); ++i) {
                if (rAIConditionTree::TreeInfo* info = trees.getTree(i)) {
                    sink = sink ^ (runtime.select(info->mName.mId) && runtime.resultIsTrue());
                }
            }
            (void)sink;
        } else if (trees.getTreeCount() != 0) {
            std::abort();
        }
    }
    return 0;
}
