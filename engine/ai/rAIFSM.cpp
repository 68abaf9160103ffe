#include "engine/ai/rAIFSM.h"

#include <new>
#include <utility>

#include "engine/ai/AIRecordGraph.h"
#include "engine/ai/nAIEnum.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzSerializer.h"

KZ_DTI_DEFINE(cAIFSMLink, cAIResource, 0, 0);
KZ_DTI_DEFINE(cAIFSMNodeProcess, cAIUserProcessReference, 0, 0);
KZ_DTI_DEFINE(cAIFSMCluster, cAIResource, 0, 0);
KZ_DTI_DEFINE(cAIFSMNode, cAIResource, 0, 0);
KZ_DTI_DEFINE(rAIFSM, cResource, 0, 0);
KZ_DTI_DEFINE(rAIFSMList, cResource, 0, 0);
KZ_DTI_DEFINE_NAMED(rAIFSMList::Info, "rAIFSMList::Info", KzObject, 0, 0, true);

namespace {

using FsmP = KzProperty;

// Sizes an owned array of records: the old records are dropped, the new
// slots empty. False (array left empty) above `limit` or without memory.
template <class T>
bool fsmResize(T**& items, u32& count, u32 wanted, u32 limit) {
    for (u32 i = 0; i < count; ++i) AIRecordGraph::dispose(items[i]);
    delete[] items;
    items = nullptr;
    count = 0;
    if (wanted == 0) return true;
    if (wanted > limit) return false;
    items = new (std::nothrow) T*[wanted]();
    if (!items) return false;
    count = wanted;
    return true;
}

// Stores a record of class T at `index`; anything else stores none.
template <class T>
void fsmStore(T** items, u32 count, KzObject* object, u32 index) {
    if (index >= count) return;
    T* value = object && object->isKindOf(T::DTI) ? static_cast<T*>(object) : nullptr;
    if (items[index] == value) return;
    AIRecordGraph::dispose(items[index]);
    items[index] = value;
}

// Resolves the enumeration fields of an action parameter by name.
void fsmResolveEnums(KzObject* parameter) {
    KzPropertyList list;
    parameter->createProperty(&list);
    for (KzProperty* p = list.getOldest(); p; p = p->mpNext) {
        if (p->mType != FsmP::TYPE_CLASS && p->mType != FsmP::TYPE_CLASSREF) continue;
        const u32 count = p->isArray() ? p->getCount() : 1;
        for (u32 i = 0; i < count; ++i) {
            p->mIndex = i;
            KzObject* value = p->getObject();
            if (value && value->getDTI()->getID() == nAI::EnumProp::DTI.getID()) {
                static_cast<nAI::EnumProp*>(value)->resolve();
            }
        }
    }
}

u32 fsmCollect(const cAIFSMCluster* cluster, std::vector<cAIFSMCluster*>* list) {
    if (!cluster) return 0;
    if (list) list->push_back(const_cast<cAIFSMCluster*>(cluster));
    u32 deepest = 0;
    for (u32 i = 0; i < cluster->getNodeCount(); ++i) {
        const cAIFSMNode* node = cluster->getNode(i);
        if (!node || !node->mpSubCluster) continue;
        const u32 depth = fsmCollect(node->mpSubCluster, list);
        if (depth > deepest) deepest = depth;
    }
    return 1 + deepest;
}

}  // namespace

// ---- links ----

void cAIFSMLink::copyFrom(const cAIFSMLink* other) {
    if (!other) return;
    mDestinationNodeId = other->mDestinationNodeId;
    mExistCondition = other->mExistCondition;
    mConditionId = other->mConditionId;
}

void cAIFSMLink::createProperty(KzPropertyList* list) {
    cAIResource::createProperty(list);
    list->add(FsmP::field("mDestinationNodeId", 0, this, &mDestinationNodeId));
    list->add(FsmP::field("mExistCondition", 0, this, &mExistCondition));
    list->add(FsmP::field("mConditionId", 0, this, &mConditionId));
}

// ---- node processes ----

const char* const cAIFSMNodeProcess::kProcessKeys[PROCESS_KINDS] = {"update", "state",  "exit",
                                                                    "statuschange", "export", "import"};

cAIFSMNodeProcess::cAIFSMNodeProcess() : cAIFSMNodeProcess(nullptr) {}

cAIFSMNodeProcess::cAIFSMNodeProcess(const char* containerName) {
    mContainerName = containerName ? containerName : "";
    mCategoryName = "cAIFSMProcessContainer";
}

cAIFSMNodeProcess::~cAIFSMNodeProcess() {
    AIRecordGraph::dispose(mpParameter);
    mpParameter = nullptr;
}

void cAIFSMNodeProcess::copyFrom(const cAIFSMNodeProcess* other) {
    if (!other || other == this) return;
    mContainerName = other->mContainerName;
    delete mpParameter;
    mpParameter = nullptr;
    const KzObject* from = other->mpParameter;
    if (from && from->isKindOf(cAICopiableParameter::DTI)) {
        KzObject* made = from->getDTI()->newInstance();
        if (made) {
            static_cast<cAICopiableParameter*>(made)->copyFrom(static_cast<const cAICopiableParameter*>(from));
            mpParameter = made;
        }
    }
}

void cAIFSMNodeProcess::bind() {
    if (cAIUserProcessContainer* container = getContainer()) {
        for (u32 k = 0; k < PROCESS_KINDS; ++k) mpProcess[k] = container->findProcess(kProcessKeys[k]);
    }
    if (mpParameter) fsmResolveEnums(mpParameter);
}

void cAIFSMNodeProcess::createProperty(KzPropertyList* list) {
    cAIUserProcessReference::createProperty(list);
    list->add(FsmP::field("mpParameter", 0, this, &mpParameter));
}

// ---- clusters ----

cAIFSMCluster::~cAIFSMCluster() { setNodeCount(0); }

KzObject* cAIFSMCluster::getNodeObject(u32 index) const { return getNode(index); }

bool cAIFSMCluster::setNodeCount(u32 count) { return fsmResize(mppNodes, mNodeCount, count, MAX_NODES); }
void cAIFSMCluster::setNode(KzObject* node, u32 index) { fsmStore(mppNodes, mNodeCount, node, index); }
void cAIFSMCluster::forgetNodes() {
    delete[] mppNodes;
    mppNodes = nullptr;
    mNodeCount = 0;
}

void cAIFSMCluster::bindProcesses() {
    for (u32 i = 0; i < mNodeCount; ++i) {
        if (mppNodes[i]) mppNodes[i]->bindProcesses();
    }
}

cAIFSMNode* cAIFSMCluster::findNode(u32 id) const {
    for (u32 i = 0; i < mNodeCount; ++i) {
        if (mppNodes[i] && mppNodes[i]->mId == id) return mppNodes[i];
    }
    return nullptr;
}

u32 cAIFSMCluster::countNodesWithSetting(u32 mask) const {
    u32 n = 0;
    for (u32 i = 0; i < mNodeCount; ++i) {
        if (mppNodes[i] && (mppNodes[i]->mSetting & mask) != 0) ++n;
    }
    return n;
}

void cAIFSMCluster::copyFrom(const cAIFSMCluster* other) {
    if (!other || other == this) return;
    mId = other->mId;
    mInitialStateId = other->mInitialStateId;
    if (!setNodeCount(other->mNodeCount)) return;
    for (u32 i = 0; i < other->mNodeCount; ++i) {
        if (!other->mppNodes[i]) continue;
        auto* node = new cAIFSMNode;
        if (!node) return;
        mppNodes[i] = node;
        node->copyFrom(other->mppNodes[i]);
    }
}

void cAIFSMCluster::createProperty(KzPropertyList* list) {
    cAIResource::createProperty(list);
    list->add(FsmP::field("mId", 0, this, &mId));
    list->add(FsmP::field("mOwnerNodeUniqueId", 0, this, &mOwnerNodeUniqueId));
    list->add(FsmP::field("mInitialStateId", 0, this, &mInitialStateId));
    KzProperty* nodes =
        list->add(FsmP::accessorArray<FsmP::TYPE_CLASSREF, &cAIFSMCluster::getNodeObject, &cAIFSMCluster::setNode,
                                      &cAIFSMCluster::getNodeCount, &cAIFSMCluster::setNodeCountValue>(
            "mpNodeList", 0, this));
    if (nodes) nodes->mpClass = &cAIFSMNode::DTI;
}

// ---- nodes ----

cAIFSMNode::~cAIFSMNode() {
    setLinkCount(0);
    setProcessCount(0);
    AIRecordGraph::dispose(mpSubCluster);
    mpSubCluster = nullptr;
}

bool cAIFSMNode::setLinkCount(u32 count) { return fsmResize(mppLinks, mLinkCount, count, MAX_ITEMS); }
void cAIFSMNode::setLink(KzObject* link, u32 index) { fsmStore(mppLinks, mLinkCount, link, index); }
bool cAIFSMNode::setProcessCount(u32 count) { return fsmResize(mppProcesses, mProcessCount, count, MAX_ITEMS); }
void cAIFSMNode::setProcess(KzObject* process, u32 index) { fsmStore(mppProcesses, mProcessCount, process, index); }

void cAIFSMNode::forgetOwned() {
    delete[] mppLinks;
    mppLinks = nullptr;
    mLinkCount = 0;
    delete[] mppProcesses;
    mppProcesses = nullptr;
    mProcessCount = 0;
    mpSubCluster = nullptr;
}

void cAIFSMNode::bindProcesses() {
    for (u32 i = 0; i < mProcessCount; ++i) {
        if (mppProcesses[i]) mppProcesses[i]->bind();
    }
    if (mpSubCluster) mpSubCluster->bindProcesses();
}

void cAIFSMNode::copyFrom(const cAIFSMNode* other) {
    if (!other || other == this) return;
    mId = other->mId;
    mUniqueId = other->mUniqueId;
    mOwnerId = other->mOwnerId;
    setLinkCount(0);
    setProcessCount(0);
    delete mpSubCluster;
    mpSubCluster = nullptr;
    const bool complete = [&] {
        if (!setLinkCount(other->mLinkCount)) return false;
        for (u32 i = 0; i < other->mLinkCount; ++i) {
            if (!other->mppLinks[i]) continue;
            auto* link = new cAIFSMLink;
            if (!link) return false;
            mppLinks[i] = link;
            link->copyFrom(other->mppLinks[i]);
        }
        if (other->mpSubCluster) {
            mpSubCluster = new cAIFSMCluster;
            if (!mpSubCluster) return false;
            mpSubCluster->copyFrom(other->mpSubCluster);
        }
        if (!setProcessCount(other->mProcessCount)) return false;
        for (u32 i = 0; i < other->mProcessCount; ++i) {
            if (!other->mppProcesses[i]) continue;
            auto* process = new cAIFSMNodeProcess;
            if (!process) return false;
            mppProcesses[i] = process;
            process->copyFrom(other->mppProcesses[i]);
        }
        return true;
    }();
    if (!complete) return;
    mSetting = other->mSetting;
    mUserAttribute = other->mUserAttribute;
    mUIPos = other->mUIPos;
    mExistConditionTrainsitionFromAll = other->mExistConditionTrainsitionFromAll;
    mConditionTrainsitionFromAllId = other->mConditionTrainsitionFromAllId;
}

void cAIFSMNode::createProperty(KzPropertyList* list) {
    cAIResource::createProperty(list);
    list->add(FsmP::field("mId", 0, this, &mId));
    list->add(FsmP::field("mUniqueId", 0, this, &mUniqueId));
    list->add(FsmP::field("mOwnerId", 0, this, &mOwnerId));
    list->add(FsmP::field("mpSubCluster", 0, this, &mpSubCluster));
    KzProperty* links =
        list->add(FsmP::accessorArray<FsmP::TYPE_CLASSREF, &cAIFSMNode::getLinkObject, &cAIFSMNode::setLink,
                                      &cAIFSMNode::getLinkCount, &cAIFSMNode::setLinkCountValue>("mpLinkList", 0,
                                                                                                 this));
    if (links) links->mpClass = &cAIFSMLink::DTI;
    KzProperty* processes =
        list->add(FsmP::accessorArray<FsmP::TYPE_CLASSREF, &cAIFSMNode::getProcessObject, &cAIFSMNode::setProcess,
                                      &cAIFSMNode::getProcessCount, &cAIFSMNode::setProcessCountValue>(
            "mpProcessList", 0, this));
    if (processes) processes->mpClass = &cAIFSMNodeProcess::DTI;
    list->add(FsmP::field("mUIPos", 0, this, &mUIPos));
    list->add(FsmP::field("mColorType", 0, this, &mColorType));
    list->add(FsmP::field("mSetting", 0, this, &mSetting));
    list->add(FsmP::field("mUserAttribute", 0, this, &mUserAttribute));
    list->add(FsmP::field("mExistConditionTrainsitionFromAll", 0, this, &mExistConditionTrainsitionFromAll));
    list->add(FsmP::field("mConditionTrainsitionFromAllId", 0, this, &mConditionTrainsitionFromAllId));
}

// ---- machines ----

rAIFSM::rAIFSM() { setAttr(18); }

rAIFSM::~rAIFSM() { unload(); }

void rAIFSM::unload() {
    AIRecordGraph::dispose(mpRootCluster);
    mpRootCluster = nullptr;
    if (mpConditionTree) mpConditionTree->release();
    mpConditionTree = nullptr;
}

void rAIFSM::forgetOwned() {
    mpRootCluster = nullptr;
    mpConditionTree = nullptr;
}

void rAIFSM::takeFrom(rAIFSM* other) {
    if (!other || other == this) return;
    unload();
    mOwnerObjectName = other->mOwnerObjectName;
    mFSMAttribute = other->mFSMAttribute;
    std::swap(mpRootCluster, other->mpRootCluster);
    std::swap(mpConditionTree, other->mpConditionTree);
}

bool rAIFSM::load(KzStream* stream) {
    if (!stream) return false;
    rAIFSM scratch;
    bool read = false;
    {
        AIRecordGraph::ReadScope scope(&scratch);
        KzDeserializer reader;
        read = reader.load(stream, OBJECT_FORM_KIND, &scratch, &rAIFSM::DTI) == &scratch;
    }
    // A single machine holds its condition tree once: any second holder is a
    // shared record.
    std::vector<KzObject*> shared;
    if (!read || !AIRecordGraph::check(&scratch, &shared) || !shared.empty()) {
        AIRecordGraph::destroyBelow(&scratch);
        return false;
    }
    takeFrom(&scratch);
    bindProcesses();
    return true;
}

void rAIFSM::bindProcesses() {
    if (mpRootCluster) mpRootCluster->bindProcesses();
}

u32 rAIFSM::collectClusters(std::vector<cAIFSMCluster*>* list) const { return fsmCollect(mpRootCluster, list); }

void rAIFSM::createProperty(KzPropertyList* list) {
    cResource::createProperty(list);
    list->add(FsmP::field("mOwnerObjectName", 0, this, &mOwnerObjectName));
    list->add(FsmP::field("mpRootCluster", 0, this, &mpRootCluster));
    list->add(FsmP::field("mpConditionTree", 0, this, &mpConditionTree));
    list->add(FsmP::field("mFSMAttribute", 0, this, &mFSMAttribute));
}

// ---- machine lists ----

rAIFSMList::Info::~Info() {
    AIRecordGraph::dispose(mpFSM);
    mpFSM = nullptr;
}

void rAIFSMList::Info::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    list->add(FsmP::field("mName", 0, this, &mName));
    list->add(FsmP::field("mAttribute", 0, this, &mAttribute));
    list->add(FsmP::field("mpFSM", 0, this, &mpFSM));
}

rAIFSMList::rAIFSMList() { setAttr(18); }

rAIFSMList::~rAIFSMList() { unload(); }

void rAIFSMList::unload() { setInfoCount(0); }

bool rAIFSMList::setInfoCount(u32 count) { return fsmResize(mppInfos, mInfoCount, count, MAX_INFOS); }
void rAIFSMList::setInfo(KzObject* info, u32 index) { fsmStore(mppInfos, mInfoCount, info, index); }
void rAIFSMList::forgetInfos() {
    delete[] mppInfos;
    mppInfos = nullptr;
    mInfoCount = 0;
}

bool rAIFSMList::load(KzStream* stream) {
    if (!stream) return false;
    rAIFSMList scratch;
    bool read = false;
    {
        AIRecordGraph::ReadScope scope(&scratch);
        KzDeserializer reader;
        read = reader.load(stream, OBJECT_FORM_KIND, &scratch, &rAIFSMList::DTI) == &scratch;
    }
    std::vector<KzObject*> shared;
    if (!read || !AIRecordGraph::check(&scratch, &shared)) {
        AIRecordGraph::destroyBelow(&scratch);
        return false;
    }
    // Machines of one list may share a condition tree: each holds a reference.
    for (KzObject* tree : shared) static_cast<rAIConditionTree*>(tree)->addRef();
    unload();
    std::swap(mppInfos, scratch.mppInfos);
    std::swap(mInfoCount, scratch.mInfoCount);
    bindProcesses();
    return true;
}

void rAIFSMList::bindProcesses() {
    for (u32 i = 0; i < mInfoCount; ++i) {
        if (mppInfos[i] && mppInfos[i]->mpFSM) mppInfos[i]->mpFSM->bindProcesses();
    }
}

void rAIFSMList::createProperty(KzPropertyList* list) {
    cResource::createProperty(list);
    KzProperty* infos =
        list->add(FsmP::accessorArray<FsmP::TYPE_CLASSREF, &rAIFSMList::getInfoObject, &rAIFSMList::setInfo,
                                      &rAIFSMList::getInfoCount, &rAIFSMList::setInfoCountValue>(
            "mpInfoList", FsmP::ATTR_CONFIG_ALSO, this));
    if (infos) infos->mpClass = &Info::DTI;
}
