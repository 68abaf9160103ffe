#include "engine/collision/sCollisionCollider.h"

#include <mutex>

#include "engine/geometry/KzGeomShapes.h"
#include "engine/system/cJobQueue.h"

KZ_DTI_DEFINE_NAMED(sCollision::ActiveNodeInfo, "sCollision::ActiveNodeInfo", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(sCollision::ColliderActiveNodeInfo, "sCollision::ColliderActiveNodeInfo",
                    sCollision::ActiveNodeInfo, 0, 0, true);
KZ_DTI_DEFINE_NAMED(sCollision::ColliderPassiveNodeInfo, "sCollision::ColliderPassiveNodeInfo", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(sCollision::NodeList, "sCollision::NodeList", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(sCollision::Collider, "sCollision::Collider", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(sCollision::Collider::cNodeListArray, "sCollision::Collider::cNodeListArray", KzArray, 0, 0,
                    true);

namespace {

using ColliderNode = sCollision::Node;
using nCollision::cCollisionNodeGroup;
using nCollision::cCollisionNodeObject;

// Removes the first slot holding `p` without deleting it; false when absent.
bool colliderTakeOut(KzArray& array, KzObject* p) {
    for (u32 i = 0; i < array.mLength; ++i) {
        if (array.mpArray[i] != p) continue;
        const bool owns = array.mAutoDelete;
        array.mAutoDelete = false;
        array.eraseAt(i);
        array.mAutoDelete = owns;
        return true;
    }
    return false;
}

// Deletes every element and empties the array, keeping its storage.
void colliderDeleteAll(KzArray& array) {
    for (u32 i = 0; i < array.mLength; ++i) delete array.mpArray[i];
    array.mLength = 0;
}

void colliderRaise(KzArray& array, u32 capacity) {
    if (array.mCapacity < capacity) array.setCapacity(capacity);
}

// Appends, doubling the storage when it is full: lists that hold a frame's
// registrations reach tens of thousands of entries, and growing them 16 at
// a time would copy them over and over.
void colliderAdd(KzArray& array, KzObject* element) {
    if (array.mLength == array.mCapacity) array.setCapacity(array.mCapacity < 16 ? 16 : array.mCapacity * 2);
    array.mpArray[array.mLength++] = element;
}

// Queues one job; a batch that is full is run and the queue filled again,
// never dropped. Without a queue the job runs at once.
void colliderQueue(cJobQueue* queue, void* argument, cJobQueue::JobFunctionSecond function, uintptr_t second) {
    if (!queue) {
        function(argument, second);
        return;
    }
    if (queue->queueJob(argument, function, second)) return;
    queue->runJobs(cJobQueue::JOB_SECOND);
    if (!queue->queueJob(argument, function, second)) function(argument, second);
}

void colliderRun(cJobQueue* queue) {
    if (queue) queue->runJobs(cJobQueue::JOB_SECOND);
}

// The contact adapter that checkNode calls for every touching pair.
void colliderOnHit(void*, cCollisionNodeObject* node, cCollisionNodeObject* other, u32 own, u32 otherIndex,
                   ClosestPointResult* result, void* user) {
    auto* reg = static_cast<sCollision::ActiveNodeInfo*>(user);
    auto* touched = static_cast<ColliderNode*>(other);
    (void)node;
    result->distance = -result->distance;
    reg->send(0, touched, result, own, otherIndex);
    touched->invokeHitCallback(1, reinterpret_cast<uintptr_t>(reg->mpNode), reg->mUserValue,
                               reinterpret_cast<uintptr_t>(result), 0, otherIndex, own, 0);
}

bool colliderNodeFilter(void*, cCollisionNodeObject*, cCollisionNodeObject* other, void* user) {
    auto* reg = static_cast<sCollision::ActiveNodeInfo*>(user);
    return reg->mNodeFilter(reg->mpOwner, reg->mpNode, static_cast<ColliderNode*>(other), reg->mUserValue);
}

bool colliderPairFilter(void*, cCollisionNodeObject*, cCollisionNodeObject* other, u32 own, u32 otherIndex,
                        void* user) {
    auto* reg = static_cast<sCollision::ActiveNodeInfo*>(user);
    return reg->mPairFilter(reg->mpOwner, reg->mpNode, static_cast<ColliderNode*>(other), own, otherIndex,
                            reg->mUserValue);
}

// Job entry points: (list, slot or registration).
void colliderJobTransientPassive(void* list, uintptr_t slot) {
    static_cast<sCollision::NodeList*>(list)->updateTransientPassive(static_cast<u32>(slot));
}
void colliderJobBuildGroups(void* list, uintptr_t) { static_cast<sCollision::NodeList*>(list)->buildGroups(); }
void colliderJobPersistent(void* list, uintptr_t) { static_cast<sCollision::NodeList*>(list)->processPersistent(); }
void colliderJobTransientActive(void* list, uintptr_t slot) {
    static_cast<sCollision::NodeList*>(list)->updateTransientActive(static_cast<u32>(slot));
}
void colliderJobTest(void* list, uintptr_t registration) {
    static_cast<sCollision::NodeList*>(list)->testActive(reinterpret_cast<sCollision::ActiveNodeInfo*>(registration));
}
void colliderJobEnd(void*, uintptr_t registration) {
    reinterpret_cast<sCollision::ActiveNodeInfo*>(registration)->send(3, nullptr, nullptr, 0, 0);
}

// What a tree query of testActive carries.
struct ColliderTreeQuery {
    sCollision::ActiveNodeInfo* registration;
    bool hit;
};

}  // namespace

// ---- sCollision::NodeList ---------------------------------------------------------------------

sCollision::NodeList::NodeList() = default;

sCollision::NodeList::~NodeList() {
    for (u32 s = 0; s < SLOT_NUM; ++s) {
        colliderDeleteAll(mTransientActive[s]);
        colliderDeleteAll(mFreeActive[s]);
        colliderDeleteAll(mNewActive[s]);
        colliderDeleteAll(mNewPassive[s]);
    }
    colliderDeleteAll(mActive);
    colliderDeleteAll(mPassive);
    colliderDeleteAll(mGroups);
    colliderDeleteAll(mFreeGroups);
}

void sCollision::NodeList::reserve(u32 nodeCapacity, u32 activeCapacity) {
    for (u32 s = 0; s < SLOT_NUM; ++s) {
        colliderRaise(mTransientPassive[s], nodeCapacity);
        colliderRaise(mTransientActive[s], activeCapacity);
    }
}

void sCollision::NodeList::clear() {
    for (u32 s = 0; s < SLOT_NUM; ++s) {
        colliderDeleteAll(mFreeActive[s]);
        mFreeActive[s].clear(true);
    }
    colliderDeleteAll(mGroups);
    mGroups.clear(true);
    colliderDeleteAll(mFreeGroups);
    mFreeGroups.clear(true);
    mGroupTree.clear();
    mPassiveTree.clear();
    // The leaves went with the tree: no registration may keep a handle.
    for (u32 i = 0; i < mPassive.mLength; ++i) getPassiveInfo(i)->mpTreeHandle = nullptr;
    for (u32 s = 0; s < SLOT_NUM; ++s) {
        for (u32 i = 0; i < mNewPassive[s].mLength; ++i) {
            static_cast<ColliderPassiveNodeInfo*>(mNewPassive[s].mpArray[i])->mpTreeHandle = nullptr;
        }
    }
}

void sCollision::NodeList::beginFrame() {
    for (u32 s = 0; s < SLOT_NUM; ++s) {
        mTransientPassive[s].mLength = 0;
        KzArray& active = mTransientActive[s];
        for (u32 i = 0; i < active.mLength; ++i) colliderAdd(mFreeActive[s], active.mpArray[i]);
        active.mLength = 0;
    }
}

void sCollision::NodeList::registPassive(Node* node) {
    colliderAdd(mTransientPassive[sCollision::getThreadSlot()], node);
    node->resetPrepared();
}

void sCollision::NodeList::registActive(Node* node, KzObject* owner, ActiveNodeInfo::ContactCallback callback,
                                        ActiveNodeInfo::NodeFilter nodeFilter, ActiveNodeInfo::PairFilter pairFilter,
                                        u32 userValue, u32 testKind) {
    const u32 slot = sCollision::getThreadSlot();
    KzArray& free = mFreeActive[slot];
    ActiveNodeInfo* info = nullptr;
    if (free.mLength) {
        info = static_cast<ActiveNodeInfo*>(free.mpArray[--free.mLength]);
    } else {
        info = new ActiveNodeInfo;
        if (!info) return;
    }
    colliderAdd(mTransientActive[slot], info);
    info->set(node, owner, callback, nodeFilter, pairFilter, userValue, testKind);
    node->resetPrepared();
}

sCollision::ColliderPassiveNodeInfo* sCollision::NodeList::addPassiveInfo(Node* node) {
    auto* info = new ColliderPassiveNodeInfo;
    if (!info) return nullptr;
    colliderAdd(mNewPassive[sCollision::getThreadSlot()], info);
    info->mpNode = node;
    return info;
}

sCollision::ColliderActiveNodeInfo* sCollision::NodeList::addActiveInfo(
    Node* node, KzObject* owner, ActiveNodeInfo::ContactCallback callback, ActiveNodeInfo::NodeFilter nodeFilter,
    ActiveNodeInfo::PairFilter pairFilter, u32 userValue, u32 testKind) {
    auto* info = new ColliderActiveNodeInfo;
    if (!info) return nullptr;
    colliderAdd(mNewActive[sCollision::getThreadSlot()], info);
    info->set(node, owner, callback, nodeFilter, pairFilter, userValue, testKind);
    node->resetPrepared();
    return info;
}

void sCollision::NodeList::removePassiveInfo(ColliderPassiveNodeInfo* info) {
    colliderAdd(mPassiveRemovals[sCollision::getThreadSlot()], info);
}

void sCollision::NodeList::removeActiveInfo(ColliderActiveNodeInfo* info) {
    colliderAdd(mActiveRemovals[sCollision::getThreadSlot()], info);
}

// Step 1.
void sCollision::NodeList::updateTransientPassive(u32 slot) {
    KzArray& nodes = mTransientPassive[slot];
    for (u32 i = 0; i < nodes.mLength; ++i) {
        auto* node = static_cast<Node*>(nodes.mpArray[i]);
        // A node registered in several slots or groups is brought up to
        // date once: the first job to set its mark does it.
        if (node->prepare()) node->recalcBoundingAABB();
    }
}

// Step 2.
void sCollision::NodeList::buildGroups() {
    for (u32 i = 0; i < mGroups.mLength; ++i) colliderAdd(mFreeGroups, mGroups.mpArray[i]);
    mGroups.mLength = 0;
    mGroupTree.freeAllNodes();
    cCollisionNodeGroup* current = nullptr;
    for (u32 s = 0; s < SLOT_NUM; ++s) {
        KzArray& nodes = mTransientPassive[s];
        for (u32 i = 0; i < nodes.mLength; ++i) {
            auto* node = static_cast<Node*>(nodes.mpArray[i]);
            if (current && current->addNode(node)) continue;
            if (mFreeGroups.mLength) {
                current = static_cast<cCollisionNodeGroup*>(mFreeGroups.mpArray[--mFreeGroups.mLength]);
                current->reset();
            } else {
                current = new cCollisionNodeGroup;
                if (!current) continue;
            }
            colliderAdd(mGroups, current);
            current->addNode(node);
        }
    }
    if (!mTreeSwitch && !mTreeRequest) return;
    // The tree's nodes come from its pool (a leaf and an inner node per
    // group), grown while the tree is empty, so a steady frame allocates
    // nothing; the whole frame's groups go in with one top-down build.
    const u32 count = mGroups.mLength;
    if (mGroupTree.getReservedNodeNoUseMax() < 2 * count) {
        mGroupTree.freeAllNodes();
        mGroupTree.reserve(3 * count);
        mGroupTree.releaseNoUseNodes();
    }
    mGroupTree.build(
        reinterpret_cast<void* const*>(mGroups.mpArray), count,
        [](void* user) -> const KzAABB& { return static_cast<cCollisionNodeGroup*>(user)->getAreaAABB(); },
        [](void* user, cDynamicBVHCollision::Node* leaf) {
            static_cast<cCollisionNodeGroup*>(user)->setBroadPhaseHandle(leaf);
        });
}

// Steps 3 to 6.
void sCollision::NodeList::processPersistent() {
    // 3: removals, passive before active. A record that is in none of the
    // arrays (removed twice) is left alone.
    for (u32 s = 0; s < SLOT_NUM; ++s) {
        KzArray& passive = mPassiveRemovals[s];
        for (u32 i = 0; i < passive.mLength; ++i) {
            auto* info = static_cast<ColliderPassiveNodeInfo*>(passive.mpArray[i]);
            bool found = colliderTakeOut(mPassive, info);
            for (u32 t = 0; !found && t < SLOT_NUM; ++t) found = colliderTakeOut(mNewPassive[t], info);
            if (!found) continue;
            if (info->mpTreeHandle) mPassiveTree.removeLeaf(info->mpTreeHandle, true);
            delete info;
        }
        passive.mLength = 0;
        KzArray& active = mActiveRemovals[s];
        for (u32 i = 0; i < active.mLength; ++i) {
            auto* info = static_cast<ColliderActiveNodeInfo*>(active.mpArray[i]);
            bool found = colliderTakeOut(mActive, info);
            for (u32 t = 0; !found && t < SLOT_NUM; ++t) found = colliderTakeOut(mNewActive[t], info);
            if (found) delete info;
        }
        active.mLength = 0;
    }
    // 4: marks.
    for (u32 i = 0; i < mPassive.mLength; ++i) {
        ColliderPassiveNodeInfo* info = getPassiveInfo(i);
        if (info->mBoxUpdate) info->mpNode->resetPrepared();
    }
    for (u32 i = 0; i < mActive.mLength; ++i) {
        auto* info = static_cast<ColliderActiveNodeInfo*>(mActive.mpArray[i]);
        if (info->mBoxUpdate && info->mpNode->isPrepared()) info->mpNode->resetPrepared();
    }
    // 5: persistent registrations.
    for (u32 i = 0; i < mPassive.mLength; ++i) {
        ColliderPassiveNodeInfo* info = getPassiveInfo(i);
        info->mpNode->prepare();
        if (!info->mBoxUpdate) continue;
        info->mpNode->recalcBoundingAABB();
        if (!mTreeSwitch) continue;
        if (info->mpTreeHandle) {
            mPassiveTree.updateLeaf(info->mpNode->getBoundingAABB(), info->mpTreeHandle, 2);
        } else {
            info->mpTreeHandle = mPassiveTree.insertLeaf(info->mpNode->getBoundingAABB(), info);
        }
    }
    for (u32 i = 0; i < mActive.mLength; ++i) {
        auto* info = static_cast<ColliderActiveNodeInfo*>(mActive.mpArray[i]);
        if (info->mpNode->prepare() && info->mBoxUpdate) info->mpNode->recalcBoundingAABB();
    }
    // 6: new registrations join.
    for (u32 s = 0; s < SLOT_NUM; ++s) {
        KzArray& passive = mNewPassive[s];
        for (u32 i = 0; i < passive.mLength; ++i) {
            auto* info = static_cast<ColliderPassiveNodeInfo*>(passive.mpArray[i]);
            info->mpNode->prepare();
            info->mpNode->recalcBoundingAABB();
            if (mTreeSwitch) info->mpTreeHandle = mPassiveTree.insertLeaf(info->mpNode->getBoundingAABB(), info);
            colliderAdd(mPassive, info);
        }
        passive.mLength = 0;
        KzArray& active = mNewActive[s];
        for (u32 i = 0; i < active.mLength; ++i) {
            auto* info = static_cast<ColliderActiveNodeInfo*>(active.mpArray[i]);
            if (info->mpNode->prepare()) info->mpNode->recalcBoundingAABB();
            colliderAdd(mActive, info);
        }
        active.mLength = 0;
    }
}

// Step 7.
void sCollision::NodeList::updateTransientActive(u32 slot) {
    KzArray& regs = mTransientActive[slot];
    for (u32 i = 0; i < regs.mLength; ++i) {
        Node* node = static_cast<ActiveNodeInfo*>(regs.mpArray[i])->mpNode;
        if (node->prepare()) node->recalcBoundingAABB();
    }
}

void sCollision::NodeList::prepareSerial() {
    for (u32 s = 0; s < SLOT_NUM; ++s) updateTransientPassive(s);
    buildGroups();
    processPersistent();
    for (u32 s = 0; s < SLOT_NUM; ++s) updateTransientActive(s);
}

bool sCollision::NodeList::hasActive() const {
    if (mActive.mLength) return true;
    for (u32 s = 0; s < SLOT_NUM; ++s) {
        if (mTransientActive[s].mLength) return true;
    }
    return false;
}

void sCollision::NodeList::testAll(bool parallel) {
    cJobQueue* queue = parallel ? cJobQueue::getInstance() : nullptr;
    for (u32 s = 0; s < SLOT_NUM; ++s) {
        KzArray& regs = mTransientActive[s];
        for (u32 i = 0; i < regs.mLength; ++i) {
            colliderQueue(queue, this, colliderJobTest, reinterpret_cast<uintptr_t>(regs.mpArray[i]));
        }
    }
    for (u32 i = 0; i < mActive.mLength; ++i) {
        colliderQueue(queue, this, colliderJobTest, reinterpret_cast<uintptr_t>(mActive.mpArray[i]));
    }
    colliderRun(queue);
}

void sCollision::NodeList::notifyEnd(bool parallel) {
    if (!hasActive()) return;
    cJobQueue* queue = parallel ? cJobQueue::getInstance() : nullptr;
    for (u32 s = 0; s < SLOT_NUM; ++s) {
        KzArray& regs = mTransientActive[s];
        for (u32 i = 0; i < regs.mLength; ++i) {
            colliderQueue(queue, this, colliderJobEnd, reinterpret_cast<uintptr_t>(regs.mpArray[i]));
        }
    }
    for (u32 i = 0; i < mActive.mLength; ++i) {
        colliderQueue(queue, this, colliderJobEnd, reinterpret_cast<uintptr_t>(mActive.mpArray[i]));
    }
    colliderRun(queue);
}

bool sCollision::NodeList::testPair(ActiveNodeInfo* registration, Node* other) {
    Node* node = registration->mpNode;
    if (!other || other->getGeometryNum() == 0 || !other->isActive() || other == node) return false;
    nCollision::CheckNodeResult result;
    node->checkNode(&result, other, registration->mTestKind, this, colliderOnHit,
                    registration->mpOwner && registration->mNodeFilter ? colliderNodeFilter : nullptr,
                    registration->mpOwner && registration->mPairFilter ? colliderPairFilter : nullptr, registration);
    return result.pairsHit != 0;
}

u32 sCollision::NodeList::onTreeGroup(void* receiver, KzGeometry*, void* object, void* user) {
    auto* list = static_cast<NodeList*>(receiver);
    auto* query = static_cast<ColliderTreeQuery*>(user);
    auto* group = static_cast<cCollisionNodeGroup*>(object);
    for (u32 k = 0; k < group->getNodeNum(); ++k) {
        if (list->testPair(query->registration, static_cast<Node*>(group->getNode(k)))) query->hit = true;
    }
    return 0;
}

u32 sCollision::NodeList::onTreePassive(void* receiver, KzGeometry*, void* object, void* user) {
    auto* list = static_cast<NodeList*>(receiver);
    auto* query = static_cast<ColliderTreeQuery*>(user);
    if (list->testPair(query->registration, static_cast<ColliderPassiveNodeInfo*>(object)->mpNode)) query->hit = true;
    return 0;
}

bool sCollision::NodeList::testActive(ActiveNodeInfo* registration) {
    Node* node = registration->mpNode;
    if (!node || node->getGeometryNum() == 0) return false;
    bool hit = false;
    const KzAABB& box = node->getBoundingAABB();
    if (mTreeSwitch) {
        KzGeomAABB query;
        query.mAABB = {KzVector3(box.minpos.x, box.minpos.y, box.minpos.z), KzVector3(box.maxpos.x, box.maxpos.y, box.maxpos.z)};
        ColliderTreeQuery state{registration, false};
        mGroupTree.checkGeometry(&query, this, onTreeGroup, &state, false, -1);
        mPassiveTree.checkGeometry(&query, this, onTreePassive, &state, false, -1);
        hit = state.hit;
    } else {
        for (u32 g = 0; g < mGroups.mLength; ++g) {
            cCollisionNodeGroup* group = getGroup(g);
            if (!nCollision::boxesTouch(group->getAreaAABB(), box)) continue;
            for (u32 k = 0; k < group->getNodeNum(); ++k) {
                auto* other = static_cast<Node*>(group->getNode(k));
                if (!testPair(registration, other)) continue;
                hit = true;
                registration->send(4, other, nullptr, 0, 0);
            }
        }
        for (u32 i = 0; i < mPassive.mLength; ++i) {
            Node* other = getPassiveInfo(i)->mpNode;
            if (!testPair(registration, other)) continue;
            hit = true;
            registration->send(4, other, nullptr, 0, 0);
        }
    }
    if (hit) registration->send(2, nullptr, nullptr, 0, 0);
    return hit;
}

bool sCollision::NodeList::checkNodeNow(Node* node, KzObject* owner, ActiveNodeInfo::ContactCallback callback,
                                        ActiveNodeInfo::NodeFilter nodeFilter, ActiveNodeInfo::PairFilter pairFilter,
                                        u32 userValue, u32 testKind) {
    ActiveNodeInfo registration;
    registration.set(node, owner, callback, nodeFilter, pairFilter, userValue, testKind);
    node->resetPrepared();
    node->prepare();
    node->recalcBoundingAABB();
    return testActive(&registration);
}

// ---- sCollision::Collider ---------------------------------------------------------------------

sCollision::Collider::Collider() { mGroups.mAutoDelete = true; }

sCollision::Collider::~Collider() { mGroups.clear(true); }

void sCollision::Collider::setup(u32 groupCount) {
    {
        std::unique_lock<std::shared_mutex> guard(mListLock);
        mGroups.clear(true);
        for (u32 i = 0; i < groupCount; ++i) {
            auto* lists = new cNodeListArray;
            if (lists) colliderAdd(mGroups, lists);
        }
    }
    setListCount(mListsPerGroup);
    cJobQueue* queue = cJobQueue::getInstance();
    const bool parallel = queue && queue->getJobThreadCount() > 1;
    mParallelPrepare = parallel;
    mParallelTest = parallel;
}

void sCollision::Collider::setListCount(s32 count) {
    std::unique_lock<std::shared_mutex> guard(mListLock);
    setListCountLocked(count);
}

void sCollision::Collider::setListCountLocked(s32 count) {
    if (count < 0) count = 0;
    mListsPerGroup = count;
    for (u32 g = 0; g < mGroups.mLength; ++g) {
        auto* lists = static_cast<cNodeListArray*>(mGroups.mpArray[g]);
        while (lists->mLength > static_cast<u32>(count)) lists->eraseAt(lists->mLength - 1);
        while (lists->mLength < static_cast<u32>(count)) {
            auto* list = new NodeList;
            if (!list) break;
            list->mPassNumber = lists->mLength;
            list->reserve(mNodeCapacity, mActiveCapacity);
            lists->add(list);
        }
    }
}

sCollision::NodeList* sCollision::Collider::getList(u32 group, u32 listIndex) const {
    if (group >= mGroups.mLength) return nullptr;
    auto* lists = static_cast<cNodeListArray*>(mGroups.mpArray[group]);
    return listIndex < lists->mLength ? static_cast<NodeList*>(lists->mpArray[listIndex]) : nullptr;
}

sCollision::NodeList* sCollision::Collider::currentList(u32 group, std::shared_lock<std::shared_mutex>& held) {
    if (NodeList* list = getList(group, mPassIndex)) return list;
    // A group lacks the list of this pass: make the lists under the
    // exclusive lock, then take the shared one again.
    held.unlock();
    {
        std::unique_lock<std::shared_mutex> guard(mListLock);
        if (!getList(group, mPassIndex)) setListCountLocked(mListsPerGroup);
    }
    held.lock();
    return getList(group, mPassIndex);
}

void sCollision::Collider::reserve(u32 groupMask, u32 nodeCapacity, u32 activeCapacity) {
    std::unique_lock<std::shared_mutex> guard(mListLock);
    for (u32 g = 0; g < mGroups.mLength; ++g) {
        if (!(groupMask & (1u << (g & 31)))) continue;
        auto* lists = static_cast<cNodeListArray*>(mGroups.mpArray[g]);
        for (u32 l = 0; l < lists->mLength; ++l) static_cast<NodeList*>(lists->mpArray[l])->reserve(nodeCapacity, activeCapacity);
    }
}

void sCollision::Collider::registNodeForThread(Node* node, u32 groupMask) {
    if (!node || isRegistBlocked()) return;
    std::shared_lock<std::shared_mutex> held(mListLock);
    for (u32 g = 0; g < mGroups.mLength; ++g) {
        if (!(groupMask & (1u << (g & 31)))) continue;
        if (NodeList* list = currentList(g, held)) list->registPassive(node);
    }
}

void sCollision::Collider::registNodeEx(Node* node, u32 groupMask, KzObject* owner,
                                        ActiveNodeInfo::ContactCallback callback,
                                        ActiveNodeInfo::NodeFilter nodeFilter, ActiveNodeInfo::PairFilter pairFilter,
                                        u32 userValue, u32 testKind) {
    if (!node || isRegistBlocked()) return;
    std::shared_lock<std::shared_mutex> held(mListLock);
    for (u32 g = 0; g < mGroups.mLength; ++g) {
        if (!(groupMask & (1u << (g & 31)))) continue;
        if (NodeList* list = currentList(g, held)) {
            list->registActive(node, owner, callback, nodeFilter, pairFilter, userValue, testKind);
        }
    }
}

sCollision::ColliderPassiveNodeInfo* sCollision::Collider::addPassiveNode(Node* node, u32 group, u32 listIndex) {
    if (!node) return nullptr;
    std::shared_lock<std::shared_mutex> guard(mListLock);
    NodeList* list = getList(group, listIndex);
    if (!list) return nullptr;
    ColliderPassiveNodeInfo* info = list->addPassiveInfo(node);
    if (!info) return nullptr;
    info->mGroup = static_cast<s32>(group);
    info->mListIndex = listIndex;
    return info;
}

sCollision::ColliderActiveNodeInfo* sCollision::Collider::addActiveNode(
    Node* node, u32 group, u32 listIndex, KzObject* owner, ActiveNodeInfo::ContactCallback callback,
    ActiveNodeInfo::NodeFilter nodeFilter, ActiveNodeInfo::PairFilter pairFilter, u32 userValue, u32 testKind) {
    if (!node) return nullptr;
    std::shared_lock<std::shared_mutex> guard(mListLock);
    NodeList* list = getList(group, listIndex);
    if (!list) return nullptr;
    ColliderActiveNodeInfo* info =
        list->addActiveInfo(node, owner, callback, nodeFilter, pairFilter, userValue, testKind);
    if (!info) return nullptr;
    info->mGroup = static_cast<s32>(group);
    info->mListIndex = listIndex;
    return info;
}

void sCollision::Collider::removePassiveNode(ColliderPassiveNodeInfo* info) {
    if (!info || info->mGroup < 0) return;
    std::shared_lock<std::shared_mutex> guard(mListLock);
    if (NodeList* list = getList(static_cast<u32>(info->mGroup), info->mListIndex)) list->removePassiveInfo(info);
}

void sCollision::Collider::removeActiveNode(ColliderActiveNodeInfo* info) {
    if (!info || info->mGroup < 0) return;
    std::shared_lock<std::shared_mutex> guard(mListLock);
    if (NodeList* list = getList(static_cast<u32>(info->mGroup), info->mListIndex)) list->removeActiveInfo(info);
}

void sCollision::Collider::beginFrame() {
    if (static_cast<s32>(mPassIndex) > mListsPerGroup) mListsPerGroup = static_cast<s32>(mPassIndex);
    mPassIndex = 0;
    for (u32 g = 0; g < mGroups.mLength; ++g) {
        auto* lists = static_cast<cNodeListArray*>(mGroups.mpArray[g]);
        for (u32 l = 0; l < lists->mLength; ++l) static_cast<NodeList*>(lists->mpArray[l])->beginFrame();
    }
}

void sCollision::Collider::endFrame() {
    for (u32 g = 0; g < mGroups.mLength; ++g) {
        auto* lists = static_cast<cNodeListArray*>(mGroups.mpArray[g]);
        for (u32 l = 0; l < lists->mLength; ++l) static_cast<NodeList*>(lists->mpArray[l])->mTreeRequest = false;
    }
    setRegistBlocked(false);
}

void sCollision::Collider::prepareLists() {
    cJobQueue* queue = mParallelPrepare ? cJobQueue::getInstance() : nullptr;
    if (!queue) {
        for (u32 g = 0; g < mGroups.mLength; ++g) {
            NodeList* list = getList(g, mPassIndex);
            if (list && list->mEnabled) list->prepareSerial();
        }
        return;
    }
    for (u32 g = 0; g < mGroups.mLength; ++g) {
        NodeList* list = getList(g, mPassIndex);
        if (!list || !list->mEnabled) continue;
        for (u32 s = 0; s < NodeList::SLOT_NUM; ++s) colliderQueue(queue, list, colliderJobTransientPassive, s);
    }
    colliderRun(queue);
    for (u32 g = 0; g < mGroups.mLength; ++g) {
        NodeList* list = getList(g, mPassIndex);
        if (!list || !list->mEnabled) continue;
        colliderQueue(queue, list, colliderJobBuildGroups, 0);
        colliderQueue(queue, list, colliderJobPersistent, 0);
    }
    for (u32 g = 0; g < mGroups.mLength; ++g) {
        NodeList* list = getList(g, mPassIndex);
        if (!list || !list->mEnabled) continue;
        for (u32 s = 0; s < NodeList::SLOT_NUM; ++s) colliderQueue(queue, list, colliderJobTransientActive, s);
    }
    colliderRun(queue);
}

void sCollision::Collider::runPass() {
    prepareLists();
    for (u32 g = 0; g < mGroups.mLength; ++g) {
        NodeList* list = getList(g, mPassIndex);
        if (list && list->mEnabled) list->testAll(mParallelTest);
    }
    for (u32 g = 0; g < mGroups.mLength; ++g) {
        NodeList* list = getList(g, mPassIndex);
        if (list && list->mEnabled) list->notifyEnd(mParallelTest);
    }
    ++mPassIndex;
}

void sCollision::Collider::checkNodeNowEx(Node* node, u32 groupMask, u32 listIndex, KzObject* owner,
                                          ActiveNodeInfo::ContactCallback callback,
                                          ActiveNodeInfo::NodeFilter nodeFilter, ActiveNodeInfo::PairFilter pairFilter,
                                          u32 userValue, u32 testKind) {
    if (!node || isRegistBlocked() || listIndex >= mPassIndex) return;
    for (u32 g = 0; g < mGroups.mLength; ++g) {
        if (!(groupMask & (1u << (g & 31)))) continue;
        if (NodeList* list = getList(g, listIndex)) {
            list->checkNodeNow(node, owner, callback, nodeFilter, pairFilter, userValue, testKind);
        }
    }
}

void sCollision::Collider::clear() {
    for (u32 g = 0; g < mGroups.mLength; ++g) {
        auto* lists = static_cast<cNodeListArray*>(mGroups.mpArray[g]);
        for (u32 l = 0; l < lists->mLength; ++l) static_cast<NodeList*>(lists->mpArray[l])->clear();
    }
}
