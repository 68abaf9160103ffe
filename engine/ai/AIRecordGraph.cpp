#include "engine/ai/AIRecordGraph.h"

#include <unordered_set>

#include "engine/ai/rAIConditionTree.h"
#include "engine/ai/rAIFSM.h"

namespace {

thread_local std::vector<KzObject*>* tRecordGraphDropped = nullptr;

bool recordGraphIsLevel(const KzObject* object) {
    return object->isKindOf(cAIFSMCluster::DTI) || object->isKindOf(rAIConditionTreeNode::DTI);
}

bool recordGraphWalk(KzObject* object, u32 levels, std::unordered_set<KzObject*>& seen,
                     std::vector<KzObject*>* sharedHolders) {
    if (!seen.insert(object).second) {
        // Only a condition-tree resource is held by reference (by several
        // machines of one list); any other record has one owner.
        if (!object->isKindOf(rAIConditionTree::DTI)) return false;
        if (sharedHolders) sharedHolders->push_back(object);
        return true;
    }
    if (recordGraphIsLevel(object) && ++levels > AIRecordGraph::MAX_LEVELS) return false;
    std::vector<KzObject*> below;
    AIRecordGraph::children(object, below);
    for (KzObject* child : below) {
        if (!recordGraphWalk(child, levels, seen, sharedHolders)) return false;
    }
    return true;
}

// Every distinct record below the roots, each once, skipping those in `stop`.
void recordGraphCollect(const std::vector<KzObject*>& roots, const std::unordered_set<KzObject*>& stop,
                        std::unordered_set<KzObject*>& seen, std::vector<KzObject*>& out) {
    std::vector<KzObject*> pending(roots);
    while (!pending.empty()) {
        KzObject* object = pending.back();
        pending.pop_back();
        if (!object || stop.count(object) || !seen.insert(object).second) continue;
        out.push_back(object);
        AIRecordGraph::children(object, pending);
    }
}

// Makes the record own nothing, without destroying what it owned.
void recordGraphForget(KzObject* object) {
    if (object->isKindOf(rAIFSMList::DTI)) {
        static_cast<rAIFSMList*>(object)->forgetInfos();
    } else if (object->isKindOf(rAIFSMList::Info::DTI)) {
        static_cast<rAIFSMList::Info*>(object)->mpFSM = nullptr;
    } else if (object->isKindOf(rAIFSM::DTI)) {
        static_cast<rAIFSM*>(object)->forgetOwned();
    } else if (object->isKindOf(cAIFSMCluster::DTI)) {
        static_cast<cAIFSMCluster*>(object)->forgetNodes();
    } else if (object->isKindOf(cAIFSMNode::DTI)) {
        static_cast<cAIFSMNode*>(object)->forgetOwned();
    } else if (object->isKindOf(cAIFSMNodeProcess::DTI)) {
        static_cast<cAIFSMNodeProcess*>(object)->mpParameter = nullptr;
    } else if (object->isKindOf(rAIConditionTree::DTI)) {
        static_cast<rAIConditionTree*>(object)->forgetTrees();
    } else if (object->isKindOf(rAIConditionTree::TreeInfo::DTI)) {
        static_cast<rAIConditionTree::TreeInfo*>(object)->mpRootNode = nullptr;
    } else if (object->isKindOf(rAIConditionTreeNode::DTI)) {
        static_cast<rAIConditionTreeNode*>(object)->forgetChildren();
    }
}

void recordGraphDestroy(const std::vector<KzObject*>& records) {
    for (KzObject* object : records) recordGraphForget(object);
    for (KzObject* object : records) delete object;
}

}  // namespace

void AIRecordGraph::children(KzObject* object, std::vector<KzObject*>& out) {
    if (!object) return;
    auto add = [&out](KzObject* child) {
        if (child) out.push_back(child);
    };
    if (object->isKindOf(rAIFSMList::DTI)) {
        auto* list = static_cast<rAIFSMList*>(object);
        for (u32 i = 0; i < list->getInfoCount(); ++i) add(list->getInfo(i));
    } else if (object->isKindOf(rAIFSMList::Info::DTI)) {
        add(static_cast<rAIFSMList::Info*>(object)->mpFSM);
    } else if (object->isKindOf(rAIFSM::DTI)) {
        add(static_cast<rAIFSM*>(object)->mpRootCluster);
        add(static_cast<rAIFSM*>(object)->mpConditionTree);
    } else if (object->isKindOf(cAIFSMCluster::DTI)) {
        auto* cluster = static_cast<cAIFSMCluster*>(object);
        for (u32 i = 0; i < cluster->getNodeCount(); ++i) add(cluster->getNode(i));
    } else if (object->isKindOf(cAIFSMNode::DTI)) {
        auto* node = static_cast<cAIFSMNode*>(object);
        for (u32 i = 0; i < node->getLinkCount(); ++i) add(node->getLink(i));
        add(node->mpSubCluster);
        for (u32 i = 0; i < node->getProcessCount(); ++i) add(node->getProcess(i));
    } else if (object->isKindOf(cAIFSMNodeProcess::DTI)) {
        add(static_cast<cAIFSMNodeProcess*>(object)->mpParameter);
    } else if (object->isKindOf(rAIConditionTree::DTI)) {
        auto* tree = static_cast<rAIConditionTree*>(object);
        for (u32 i = 0; i < tree->getTreeCount(); ++i) add(tree->getTree(i));
    } else if (object->isKindOf(rAIConditionTree::TreeInfo::DTI)) {
        add(static_cast<rAIConditionTree::TreeInfo*>(object)->mpRootNode);
    } else if (object->isKindOf(rAIConditionTreeNode::DTI)) {
        auto* node = static_cast<rAIConditionTreeNode*>(object);
        for (u32 i = 0; i < node->getChildCount(); ++i) add(node->getChild(i));
    }
}

bool AIRecordGraph::check(KzObject* root, std::vector<KzObject*>* sharedHolders) {
    if (!root) return true;
    std::unordered_set<KzObject*> seen;
    return recordGraphWalk(root, 0, seen, sharedHolders);
}

void AIRecordGraph::destroyBelow(KzObject* root) {
    if (!root) return;
    std::vector<KzObject*> below;
    children(root, below);
    std::unordered_set<KzObject*> stop{root};
    std::unordered_set<KzObject*> seen;
    std::vector<KzObject*> records;
    recordGraphCollect(below, stop, seen, records);
    recordGraphForget(root);
    recordGraphDestroy(records);
}

void AIRecordGraph::dispose(KzObject* object) {
    if (!object) return;
    if (tRecordGraphDropped) {
        tRecordGraphDropped->push_back(object);
        return;
    }
    if (object->isKindOf(cResource::DTI)) {
        static_cast<cResource*>(object)->release();
    } else {
        delete object;
    }
}

AIRecordGraph::ReadScope::ReadScope(KzObject* root) : mpRoot(root), mpOuter(tRecordGraphDropped) {
    tRecordGraphDropped = &mDropped;
}

AIRecordGraph::ReadScope::~ReadScope() {
    tRecordGraphDropped = mpOuter;
    if (mDropped.empty()) return;
    // What the root still reaches stays; every other dropped record, and
    // what only it reaches, is destroyed once.
    std::unordered_set<KzObject*> none;
    std::unordered_set<KzObject*> reached;
    std::vector<KzObject*> kept;
    recordGraphCollect({mpRoot}, none, reached, kept);
    std::unordered_set<KzObject*> keep(kept.begin(), kept.end());
    std::unordered_set<KzObject*> seen;
    std::vector<KzObject*> lost;
    recordGraphCollect(mDropped, keep, seen, lost);
    recordGraphDestroy(lost);
}
