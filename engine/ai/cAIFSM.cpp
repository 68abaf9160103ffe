#include "engine/ai/cAIFSM.h"

#include <cstring>
#include <new>

#include "engine/ai/cAISvFSM.h"
#include "engine/ai/sAI.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/system/cFrameClock.h"

KZ_DTI_DEFINE(cAIFSM, cAIObject, 0, 0);
KZ_DTI_DEFINE_NAMED(cAIFSM::Core, "cAIFSM::Core", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(cAIFSM::Core::ClusterDriveInfo, "cAIFSM::Core::ClusterDriveInfo", cAIObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(cAIFSM::Core::ClusterWork, "cAIFSM::Core::ClusterWork", cAIObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(cAIFSM::Core::ClearTransitionFromAllOnceParam, "cAIFSM::Core::ClearTransitionFromAllOnceParam",
                    cAICopiableParameter, 0, 0, true);

namespace {

using FsmRunP = KzProperty;

cAISvFSM* fsmRunService() {
    sAI* ai = sAI::getInstance();
    return ai ? static_cast<cAISvFSM*>(ai->findService(&cAISvFSM::DTI, nullptr)) : nullptr;
}

}  // namespace

// ---- transition-once records ----

cAIFSM::Core::ClusterWork::~ClusterWork() { delete[] mpList; }

bool cAIFSM::Core::ClusterWork::reserve(u32 capacity) {
    delete[] mpList;
    mpList = nullptr;
    mCapacity = 0;
    mCount = 0;
    if (capacity == 0) return true;
    mpList = new (std::nothrow) u32[capacity]();
    if (!mpList) return false;
    mCapacity = capacity;
    return true;
}

bool cAIFSM::Core::ClusterWork::contains(u32 uniqueId) const {
    for (u32 i = 0; i < mCount; ++i) {
        if (mpList[i] == uniqueId) return true;
    }
    return false;
}

void cAIFSM::Core::ClusterWork::add(u32 uniqueId) {
    if (mCount >= mCapacity || contains(uniqueId)) return;
    mpList[mCount++] = uniqueId;
}

void cAIFSM::Core::ClusterWork::createProperty(KzPropertyList* list) {
    cAIObject::createProperty(list);
    list->add(FsmRunP::group("TransitionOnceState"));
    if (mpList) {
        list->add(FsmRunP::array("mTransitionOnceStateList", FsmRunP::ATTR_READONLY, this, mpList, mCapacity));
    }
    list->add(FsmRunP::groupEnd());
    list->add(FsmRunP::field("mTransitionOnceStateNum", FsmRunP::ATTR_READONLY, this, &mCount));
}

void cAIFSM::Core::ClearTransitionFromAllOnceParam::copyFrom(const cAICopiableParameter* other) {
    if (!other || !other->isKindOf(DTI)) return;
    mType = static_cast<const ClearTransitionFromAllOnceParam*>(other)->mType;
    mStateID = static_cast<const ClearTransitionFromAllOnceParam*>(other)->mStateID;
}

void cAIFSM::Core::ClearTransitionFromAllOnceParam::createProperty(KzPropertyList* list) {
    cAICopiableParameter::createProperty(list);
    list->add(FsmRunP::field("mType", 0, this, &mType));
    list->add(FsmRunP::field("mStateID", FsmRunP::ATTR_READONLY, this, &mStateID));
}

// ---- cores ----

cAIFSM::Core::~Core() {
    freeLevels();
    freeClusterWorks();
    if (mpResource) mpResource->release();
    mpResource = nullptr;
}

KzObject* cAIFSM::Core::getResourceObject() const { return mpResource; }

void cAIFSM::Core::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    KzProperty resource{};
    resource.initCustomAccessor(this, "mpResource", "resource",
                                FsmRunP::getterOf<FsmRunP::TYPE_CUSTOM, &Core::getResourceObject>(), nullptr,
                                FsmRunP::ATTR_NOSAVE, nullptr, nullptr);
    list->add(resource);
    list->add(FsmRunP::accessor<FsmRunP::TYPE_U32, &Core::getStatus, &Core::setStatus>("mStatus", 0, this));
    list->add(FsmRunP::field("mAttribute", 0, this, &mAttribute));
    list->add(FsmRunP::group("Free Work"));
    list->add(FsmRunP::array("mIFree", 0, this, &mIFree[0], 8));
    list->add(FsmRunP::array("mFFree", 0, this, &mFFree[0], 8));
    list->add(FsmRunP::groupEnd());
    list->add(FsmRunP::group("Cluster Work"));
    KzProperty* works =
        list->add(FsmRunP::accessorArray<FsmRunP::TYPE_CLASSREF, &Core::getClusterWorkObject, nullptr,
                                         &Core::getClusterWorkCount, nullptr>("mClusterWorkList", 0, this));
    if (works) works->mpClass = &ClusterWork::DTI;
    list->add(FsmRunP::groupEnd());
}

void cAIFSM::Core::freeLevels() {
    delete[] mpLevels;
    mpLevels = nullptr;
    mLevelCapacity = 0;
    mDepth = 0;
    mpCurrentLevel = nullptr;
}

void cAIFSM::Core::freeClusterWorks() {
    delete[] mpClusterWorks;
    mpClusterWorks = nullptr;
    mClusterWorkCount = 0;
}

void cAIFSM::Core::setResource(rAIFSM* resource) { bindResource(resource); }

void cAIFSM::Core::bindResource(rAIFSM* resource) {
    // A machine without a root cluster has nothing to run: it binds like none.
    if (resource && !resource->mpRootCluster) resource = nullptr;
    if (resource) resource->addRef();
    if (mpResource) mpResource->release();
    mpResource = resource;

    mClusters.clear();
    const u32 depth = resource ? resource->collectClusters(&mClusters) : 0;
    if (depth != mLevelCapacity) {
        freeLevels();
        if (depth) {
            mpLevels = new ClusterDriveInfo[depth];
            if (mpLevels) {
                mLevelCapacity = depth;
                for (u32 i = 0; i < depth; ++i) mpLevels[i].mLevelIndex = i;
            }
        }
    }
    mDepth = 0;
    mpCurrentLevel = nullptr;

    // Without a condition-tree resource the old trees would stay selectable
    // for the new machine's ids: they are dropped.
    if (resource && resource->mpConditionTree) {
        mConditionTree.bind(resource->mpConditionTree);
    } else {
        mConditionTree.bind(nullptr);
        mConditionTree.clearTrees();
    }

    freeClusterWorks();
    if (resource && (resource->mFSMAttribute & rAIFSM::ATTRIBUTE_TRANSITION_ONCE) && !mClusters.empty()) {
        const u32 count = static_cast<u32>(mClusters.size());
        mpClusterWorks = new ClusterWork[count];
        if (mpClusterWorks) {
            mClusterWorkCount = count;
            for (u32 i = 0; i < count; ++i) {
                mpClusterWorks[i].mpCluster = mClusters[i];
                mpClusterWorks[i].reserve(mClusters[i]->countNodesWithSetting(cAIFSMNode::SETTING_FROM_ALL_ONCE));
            }
        }
    }
    mConditionTree.setOwner(mpMachine ? mpMachine->getOwner() : nullptr);
}

bool cAIFSM::Core::enterCluster(cAIFSMCluster* cluster) {
    if (!mpLevels || mDepth >= mLevelCapacity || !cluster) return false;
    const u32 i = mDepth;
    ClusterDriveInfo& level = mpLevels[i];
    level.mpCluster = cluster;
    level.mpWork = nullptr;
    for (u32 w = 0; w < mClusterWorkCount; ++w) {
        cAIFSMCluster* workCluster = mpClusterWorks[w].mpCluster;
        if (workCluster && workCluster->mOwnerNodeUniqueId == cluster->mOwnerNodeUniqueId) {
            level.mpWork = &mpClusterWorks[w];
            break;
        }
    }
    level.mpNode = nullptr;
    level.mpNext = nullptr;
    level.mChanged = 0;
    level.mFromAll = 0;
    level.mSkipFirst = 1;
    level.mEntryPending = 1;
    level.mTimerOn = 0;
    level.mTimer = -1.0f;
    level.mProcessIndex = 0;
    if (!setLevelNode(cluster->findNode(cluster->mInitialStateId), i, false)) mDepth = i + 1;
    return true;
}

bool cAIFSM::Core::setLevelNode(cAIFSMNode* node, u32 index, bool force) {
    if (index >= mLevelCapacity) return false;
    ClusterDriveInfo& level = mpLevels[index];
    if (!force && level.mpNode == node) return false;
    level.mpNode = node;
    level.mpNext = nullptr;
    mDepth = index + 1;
    if (node && node->mpSubCluster) enterCluster(node->mpSubCluster);
    return true;
}

void cAIFSM::Core::invokeLevel(u32 index, u32 kind) {
    if (index >= mLevelCapacity) return;
    ClusterDriveInfo& level = mpLevels[index];
    cAIFSMNode* node = level.mpNode;
    if (!node) return;
    KzObject* owner = mpMachine ? mpMachine->getOwner() : nullptr;
    const u32 count = node->getProcessCount();
    for (u32 i = 0; i < count; ++i) {
        cAIFSMNodeProcess* process = node->getProcess(i);
        if (!process) continue;
        cAIUserProcess* callback = process->getProcess(kind);
        if (!callback) continue;
        mpCurrentLevel = &level;
        level.mProcessIndex = i;
        callback->invoke(owner, process->mpParameter, this, 1);
    }
}

void cAIFSM::Core::statusChanged() {
    for (u32 i = 0; i < mDepth; ++i) invokeLevel(i, cAIFSMNodeProcess::STATUS_CHANGE);
}

void cAIFSM::Core::setStatus(u32 status) {
    const u32 old = mStatus;
    mStatus = status;
    if (old != status) statusChanged();
}

void cAIFSM::Core::setLevelTimer(u32 index, f32 frames) {
    if (index >= mLevelCapacity) return;
    mpLevels[index].mTimerOn = frames >= 0.0f ? 1 : 0;
    mpLevels[index].mTimer = frames >= 0.0f ? frames : -1.0f;
}

cAIFSMNode* cAIFSM::Core::evaluateLinks(cAIFSMCluster* cluster, cAIFSMNode* node) {
    if (!cluster || !node) return nullptr;
    const u32 count = node->getLinkCount();
    for (u32 i = 0; i < count; ++i) {
        cAIFSMLink* link = node->getLink(i);
        if (!link || !link->mExistCondition) continue;
        if (mConditionTree.select(link->mConditionId) && mConditionTree.resultIsTrue()) {
            // The first link that holds ends the search, even when its
            // destination names no node.
            return cluster->findNode(link->mDestinationNodeId);
        }
    }
    return nullptr;
}

bool cAIFSM::Core::testTransitions(u32 index) {
    ClusterDriveInfo& level = mpLevels[index];
    if (level.mTimerOn) return false;
    level.mFromAll = 0;
    cAIFSMNode* candidate = nullptr;
    cAIFSMCluster* cluster = level.mpCluster;
    if ((mAttribute & ATTRIBUTE_FROM_ALL) && cluster) {
        const u32 count = cluster->getNodeCount();
        for (u32 i = 0; i < count; ++i) {
            cAIFSMNode* n = cluster->getNode(i);
            if (!n || n == level.mpNode || !n->mExistConditionTrainsitionFromAll) continue;
            if ((n->mSetting & cAIFSMNode::SETTING_FROM_ALL_ONCE) && level.mpWork &&
                level.mpWork->contains(n->mUniqueId)) {
                continue;
            }
            if (mConditionTree.select(n->mConditionTrainsitionFromAllId) && mConditionTree.resultIsTrue()) {
                candidate = n;
                level.mFromAll = 1;
                break;
            }
        }
    }
    if (!candidate && (mAttribute & ATTRIBUTE_LINKS)) candidate = evaluateLinks(cluster, level.mpNode);
    if (!level.mSkipFirst) {
        if (candidate) {
            level.mpNext = candidate;
            level.mChanged = 1;
            return true;
        }
        level.mChanged = 0;
    }
    level.mSkipFirst = 0;
    return level.mChanged != 0;
}

void cAIFSM::Core::exitFrom(u32 index) {
    for (u32 i = index; i < mDepth; ++i) invokeLevel(i, cAIFSMNodeProcess::EXIT);
}

void cAIFSM::Core::step() {
    if (mImportPending == 1) {
        for (u32 i = 0; i < mDepth; ++i) invokeLevel(i, cAIFSMNodeProcess::IMPORT);
        mImportPending = 0;
    }
    cFrameClock* clock = cFrameClock::getInstance();
    const f32 delta = clock ? clock->getDeltaTime() : 1.0f;
    u32 passes = 0;
    for (u32 index = 0; index < mDepth && index < mLevelCapacity;) {
        ClusterDriveInfo* level = &mpLevels[index];
        if (cAIFSMNode* node = level->mpNode) {
            bool firstChose = false;
            if (!(node->mSetting & cAIFSMNode::SETTING_TEST_AFTER_STATE)) firstChose = testTransitions(index);
            const bool changedBefore = level->mChanged != 0;
            if (changedBefore || level->mEntryPending || mRestart) {
                if (cAIFSMNode* next = level->mpNext) {
                    exitFrom(index);
                    if (next != level->mpNode) {
                        level->mpNode = next;
                        level->mpNext = nullptr;
                        mDepth = index + 1;
                        if (next->mpSubCluster) enterCluster(next->mpSubCluster);
                    }
                    level->mpNext = nullptr;
                }
                if (mEntryNotification && mpMachine && mpMachine->getOwner()) {
                    mEntryNotification(mpMachine->getOwner(), nullptr, this);
                }
                invokeLevel(index, cAIFSMNodeProcess::UPDATE);
                mEntered = 1;
                level->mEntryPending = 0;
                cAIFSMNode* entered = level->mpNode;
                if (level->mFromAll && entered && (entered->mSetting & cAIFSMNode::SETTING_FROM_ALL_ONCE) &&
                    level->mpWork) {
                    level->mpWork->add(entered->mUniqueId);
                }
            }
            level->mChanged = 0;
            invokeLevel(index, cAIFSMNodeProcess::STATE);
            // The node that was current during the state callbacks decides.
            const u32 setting = level->mpNode ? level->mpNode->mSetting : 0;
            bool secondChose = false;
            if (setting & cAIFSMNode::SETTING_TEST_AFTER_STATE) secondChose = testTransitions(index);
            const bool again = ((setting & cAIFSMNode::SETTING_REPEAT_AFTER_TRANSITION) && (firstChose || secondChose)) ||
                               (setting & cAIFSMNode::SETTING_REPEAT);
            // A node that keeps asking to run again would never end the step.
            if (again && passes++ < MAX_LEVEL_PASSES) continue;
        }
        if (level->mTimerOn && level->mTimer >= 0.0f) {
            level->mTimer -= delta;
            if (level->mTimer <= 0.0f) {
                if (mpMachine) {
                    mpMachine->mStatus = (mpMachine->mStatus & ~STATUS_TIMER_RUNNING) | STATUS_TIMER_EXPIRED;
                }
                level->mTimerOn = 0;
            }
        }
        ++index;
        passes = 0;
    }
    mRestart = 0;
}

// ---- machines ----

cAIFSM::cAIFSM() {
    mppCores = new (std::nothrow) Core*[1]();
    if (mppCores) {
        mppCores[0] = new Core;
        if (mppCores[0]) {
            mppCores[0]->mIndex = 0;
            mppCores[0]->mpMachine = this;
            mCoreCount = 1;
        }
    }
    if (cAISvFSM* service = fsmRunService()) service->addFSM(this);
}

cAIFSM::~cAIFSM() {
    for (u32 i = 0; i < mCoreCount; ++i) delete mppCores[i];
    delete[] mppCores;
    mppCores = nullptr;
    mCoreCount = 0;
    if (cAISvFSM* service = fsmRunService()) service->removeFSM(this);
}

bool cAIFSM::setup(KzObject* owner, rAIFSM* resource, u32 coreIndex, u32 status) {
    mpOwner = owner;
    Core* core = getCore(coreIndex);
    if (core) core->bindResource(resource);
    resetCore(coreIndex);
    if (core) core->setStatus(status);
    return true;
}

bool cAIFSM::resetCore(u32 index) {
    mStatus = 0;
    Core* core = getCore(index);
    if (!core) return false;
    core->mDepth = 0;
    const bool entered = core->mpResource ? core->enterCluster(core->mpResource->mpRootCluster) : false;
    core->mImportPending = 0;
    core->mRestart = 1;
    return entered;
}

void cAIFSM::resetAll() {
    mStatus = 0;
    for (u32 i = 0; i < mCoreCount; ++i) {
        Core* core = mppCores[i];
        if (!core) continue;
        core->mDepth = 0;
        if (core->mpResource) core->enterCluster(core->mpResource->mpRootCluster);
        core->mRestart = 1;
        core->mImportPending = 0;
    }
}

void cAIFSM::update() {
    for (u32 i = 0; i < mCoreCount; ++i) {
        Core* core = mppCores[i];
        if (!core) continue;
        mpCurrentCore = core;
        preStep(core);
        core->mEntered = 0;
        if (core->mStatus != Core::STATUS_STOPPED) core->step();
        postStep(core);
    }
}

void cAIFSM::clear() {
    for (u32 i = 0; i < mCoreCount; ++i) {
        Core* core = mppCores[i];
        if (!core) continue;
        if (core->mpResource) core->mpResource->release();
        core->mpResource = nullptr;
        core->mDepth = 0;
        core->mRestart = 1;
        core->mImportPending = 0;
    }
}

void cAIFSM::createProperty(KzPropertyList* list) {
    cAIObject::createProperty(list);
    list->add(FsmRunP::field("mStatus", 0, this, &mStatus));
    KzProperty* cores = list->add(FsmRunP::accessorArray<FsmRunP::TYPE_CLASSREF, &cAIFSM::getCoreObject, nullptr,
                                                         &cAIFSM::getCoreCount, nullptr>("mCoreList", 0, this));
    if (cores) cores->mpClass = &Core::DTI;
    list->add(FsmRunP::group("Free Work"));
    list->add(FsmRunP::array("mIFree", 0, this, &mIFree[0], 8));
    list->add(FsmRunP::array("mFFree", 0, this, &mFFree[0], 8));
    list->add(FsmRunP::groupEnd());
}
