#pragma once
// The collider: once per collision pass it tests the registered active
// nodes against the passive ones and tells the owners about every contact.
//
// Nodes go into groups by a 32-bit mask; every group keeps one node list
// per pass of the frame. Registrations are transient (one pass: registNode,
// registNodeForThread) or persistent (addActiveNode / addPassiveNode until
// removed). Any thread may register between beginFrame and the preparation
// of the pass: each appends only to its own thread slot's arrays, so no
// lock is taken.
//
//   collider.setup(8);                            // 8 groups, 2 lists each
//   collider.beginFrame();
//   collider.registNodeForThread(&wall, 0b1);     // passive, group 0
//   collider.registNode(&sword, 0b1, owner, onContact, value, 0);
//   collider.runPass();                           // events 0 to 4, see below
//   collider.endFrame();
//
// Events (first argument of the contact callback):
//   0  a geometry of the active node touches one of another node
//   1  the same contact, to the touched node's owner through its HitCallback
//   2  the active registration touched something (after all its tests)
//   3  end of the pass, for every active registration of the list
//   4  a node pair touched (linear path only)
#include <atomic>
#include <mutex>
#include <shared_mutex>

#include "engine/collision/cDynamicBVHCollision.h"
#include "engine/collision/nCollisionNode.h"
#include "engine/core/KzArray.h"

class sCollision::ActiveNodeInfo : public KzObject {
    KZ_DTI_DECLARE(ActiveNodeInfo)
public:
    // (owner, event, node, other node, contact, user value, 0, own geometry
    // index, other geometry index, 0).
    using ContactCallback = void (*)(KzObject* owner, u32 event, Node* node, Node* other, ClosestPointResult* contact,
                                     u32 userValue, u32 zero0, u32 ownIndex, u32 otherIndex, u32 zero1);
    // False skips the node pair.
    using NodeFilter = bool (*)(KzObject* owner, Node* node, Node* other, u32 userValue);
    // False ends the test of the node pair at once.
    using PairFilter = bool (*)(KzObject* owner, Node* node, Node* other, u32 ownIndex, u32 otherIndex,
                                u32 userValue);

    ActiveNodeInfo() = default;

    void set(Node* node, KzObject* owner, ContactCallback callback, NodeFilter nodeFilter, PairFilter pairFilter,
             u32 userValue, u32 testKind) {
        mpNode = node;
        mpOwner = owner;
        mCallback = callback;
        mNodeFilter = nodeFilter;
        mPairFilter = pairFilter;
        mUserValue = userValue;
        mTestKind = testKind;
    }
    // Calls the contact callback when owner and callback are set.
    void send(u32 event, Node* other, ClosestPointResult* contact, u32 ownIndex, u32 otherIndex) {
        if (mpOwner && mCallback) mCallback(mpOwner, event, mpNode, other, contact, mUserValue, 0, ownIndex, otherIndex, 0);
    }

    Node* mpNode = nullptr;
    KzObject* mpOwner = nullptr;
    ContactCallback mCallback = nullptr;
    NodeFilter mNodeFilter = nullptr;
    PairFilter mPairFilter = nullptr;
    u32 mUserValue = 0;
    u32 mTestKind = 1;
};

class sCollision::ColliderActiveNodeInfo : public sCollision::ActiveNodeInfo {
    KZ_DTI_DECLARE(ColliderActiveNodeInfo)
public:
    u32 mListIndex = 0;
    s32 mGroup = -1;
    bool mBoxUpdate = true;
};

class sCollision::ColliderPassiveNodeInfo : public KzObject {
    KZ_DTI_DECLARE(ColliderPassiveNodeInfo)
public:
    u32 mListIndex = 0;
    s32 mGroup = -1;
    Node* mpNode = nullptr;
    bool mBoxUpdate = true;
    // Its leaf in the list's passive tree; null when it has none.
    cDynamicBVHCollision::Node* mpTreeHandle = nullptr;
};

class sCollision::NodeList : public KzObject {
    KZ_DTI_DECLARE(NodeList)
public:
    static constexpr u32 SLOT_NUM = sCollision::THREAD_SLOT_NUM;

    NodeList();
    ~NodeList() override;
    NodeList(const NodeList&) = delete;
    NodeList& operator=(const NodeList&) = delete;

    // Raises every slot's transient capacities (never shrinks them).
    void reserve(u32 nodeCapacity, u32 activeCapacity);
    // Deletes the free records and the groups, releases both trees (the
    // persistent registrations lose their leaves with it).
    void clear();
    // Drops the transient registrations (their records go back to the free
    // records of their slot).
    void beginFrame();

    // Registrations, into the calling thread's slot.
    void registPassive(Node* node);
    void registActive(Node* node, KzObject* owner, ActiveNodeInfo::ContactCallback callback,
                      ActiveNodeInfo::NodeFilter nodeFilter, ActiveNodeInfo::PairFilter pairFilter, u32 userValue,
                      u32 testKind);
    ColliderPassiveNodeInfo* addPassiveInfo(Node* node);
    ColliderActiveNodeInfo* addActiveInfo(Node* node, KzObject* owner, ActiveNodeInfo::ContactCallback callback,
                                          ActiveNodeInfo::NodeFilter nodeFilter, ActiveNodeInfo::PairFilter pairFilter,
                                          u32 userValue, u32 testKind);
    void removePassiveInfo(ColliderPassiveNodeInfo* info);
    void removeActiveInfo(ColliderActiveNodeInfo* info);

    // The preparation steps (serial order: prepareSerial).
    void updateTransientPassive(u32 slot);
    void buildGroups();
    void processPersistent();
    void updateTransientActive(u32 slot);
    void prepareSerial();

    // Tests.
    void testAll(bool parallel);
    bool testActive(ActiveNodeInfo* registration);
    bool testPair(ActiveNodeInfo* registration, Node* other);
    void notifyEnd(bool parallel);
    bool hasActive() const;
    // Tests one node at once against this list as it stands (events go out
    // on the calling thread; no event 3). True when it touched anything.
    bool checkNodeNow(Node* node, KzObject* owner, ActiveNodeInfo::ContactCallback callback,
                      ActiveNodeInfo::NodeFilter nodeFilter, ActiveNodeInfo::PairFilter pairFilter, u32 userValue,
                      u32 testKind);

    u32 getGroupNum() const { return mGroups.mLength; }
    nCollision::cCollisionNodeGroup* getGroup(u32 i) const {
        return static_cast<nCollision::cCollisionNodeGroup*>(mGroups.mpArray[i]);
    }
    u32 getPassiveNum() const { return mPassive.mLength; }
    u32 getActiveNum() const { return mActive.mLength; }
    ColliderPassiveNodeInfo* getPassiveInfo(u32 i) const {
        return static_cast<ColliderPassiveNodeInfo*>(mPassive.mpArray[i]);
    }
    u32 getTransientPassiveNum(u32 slot) const { return mTransientPassive[slot].mLength; }
    u32 getTransientActiveNum(u32 slot) const { return mTransientActive[slot].mLength; }
    u32 getTransientPassiveCapacity(u32 slot) const { return mTransientPassive[slot].mCapacity; }
    u32 getTransientActiveCapacity(u32 slot) const { return mTransientActive[slot].mCapacity; }
    const cDynamicBVHCollision& getPassiveTree() const { return mPassiveTree; }
    const cDynamicBVHCollision& getGroupTree() const { return mGroupTree; }

    bool mEnabled = true;
    u32 mPassNumber = 0;
    bool mTreeSwitch = false;
    bool mTreeRequest = false;

private:
    static u32 onTreeGroup(void* receiver, KzGeometry* geometry, void* object, void* user);
    static u32 onTreePassive(void* receiver, KzGeometry* geometry, void* object, void* user);

    KzArray mTransientPassive[SLOT_NUM];
    KzArray mTransientActive[SLOT_NUM];
    KzArray mFreeActive[SLOT_NUM];
    KzArray mGroups;
    KzArray mFreeGroups;
    cDynamicBVHCollision mGroupTree;
    KzArray mNewActive[SLOT_NUM];
    KzArray mNewPassive[SLOT_NUM];
    KzArray mActiveRemovals[SLOT_NUM];
    KzArray mPassiveRemovals[SLOT_NUM];
    KzArray mActive;
    KzArray mPassive;
    cDynamicBVHCollision mPassiveTree;
};

class sCollision::Collider : public KzObject {
    KZ_DTI_DECLARE(Collider)
public:
    // The node lists of one group, one per pass; it deletes its lists.
    class cNodeListArray : public KzArray {
        KZ_DTI_DECLARE(cNodeListArray)
    public:
        cNodeListArray() { mAutoDelete = true; }
    };

    Collider();
    ~Collider() override;
    Collider(const Collider&) = delete;
    Collider& operator=(const Collider&) = delete;

    // Replaces the groups by `groupCount` empty ones with the lists per
    // group; the parallel switches follow the job threads (off with one).
    void setup(u32 groupCount);
    void setListCount(s32 count);
    // Reserves in every list of the groups in the mask.
    void reserve(u32 groupMask, u32 nodeCapacity, u32 activeCapacity);

    // Transient registrations for the current pass.
    void registNodeForThread(Node* node, u32 groupMask);
    void registNode(Node* node, u32 groupMask, KzObject* owner, ActiveNodeInfo::ContactCallback callback,
                    u32 userValue, u32 testKind) {
        registNodeEx(node, groupMask, owner, callback, nullptr, nullptr, userValue, testKind);
    }
    void registNodeEx(Node* node, u32 groupMask, KzObject* owner, ActiveNodeInfo::ContactCallback callback,
                      ActiveNodeInfo::NodeFilter nodeFilter, ActiveNodeInfo::PairFilter pairFilter, u32 userValue,
                      u32 testKind);

    // Persistent registrations; null when the group or list does not exist.
    ColliderPassiveNodeInfo* addPassiveNode(Node* node, u32 group, u32 listIndex);
    ColliderActiveNodeInfo* addActiveNode(Node* node, u32 group, u32 listIndex, KzObject* owner,
                                          ActiveNodeInfo::ContactCallback callback,
                                          ActiveNodeInfo::NodeFilter nodeFilter, ActiveNodeInfo::PairFilter pairFilter,
                                          u32 userValue, u32 testKind);
    // Queue a removal (applied at the list's next preparation, which deletes
    // the record).
    void removePassiveNode(ColliderPassiveNodeInfo* info);
    void removeActiveNode(ColliderActiveNodeInfo* info);

    void beginFrame();
    void endFrame();
    // Prepares and tests the lists of the current pass, ends them, and
    // advances the pass index.
    void runPass();
    // Tests one node at once against the lists of a pass run in this frame.
    void checkNodeNow(Node* node, u32 groupMask, u32 listIndex, KzObject* owner,
                      ActiveNodeInfo::ContactCallback callback, u32 userValue, u32 testKind) {
        checkNodeNowEx(node, groupMask, listIndex, owner, callback, nullptr, nullptr, userValue, testKind);
    }
    void checkNodeNowEx(Node* node, u32 groupMask, u32 listIndex, KzObject* owner,
                        ActiveNodeInfo::ContactCallback callback, ActiveNodeInfo::NodeFilter nodeFilter,
                        ActiveNodeInfo::PairFilter pairFilter, u32 userValue, u32 testKind);
    void clear();

    // The list of a group for a pass; null when it does not exist.
    NodeList* getList(u32 group, u32 listIndex) const;
    u32 getGroupNum() const { return mGroups.mLength; }
    u32 getPassIndex() const { return mPassIndex; }
    s32 getListCount() const { return mListsPerGroup; }
    void setRegistBlocked(bool blocked) { mRegistBlocked.store(blocked, std::memory_order_release); }
    bool isRegistBlocked() const { return mRegistBlocked.load(std::memory_order_acquire); }

    u32 mNodeCapacity = 0;
    u32 mActiveCapacity = 0;
    bool mParallelPrepare = false;
    bool mParallelTest = false;

private:
    // The list of the current pass, creating the lists when a group lacks
    // it; `held` is the caller's shared hold of the list lock.
    NodeList* currentList(u32 group, std::shared_lock<std::shared_mutex>& held);
    void prepareLists();
    void setListCountLocked(s32 count);

    KzArray mGroups;
    u32 mPassIndex = 0;
    s32 mListsPerGroup = 2;
    std::atomic<bool> mRegistBlocked{false};
    // Held shared by registrations, exclusively while lists are created.
    mutable std::shared_mutex mListLock;
};
