#pragma once
// sCollision::SbcObject: the collision system's registry of scroll-geometry
// units. Any thread asks for a unit to be registered or withdrawn; each
// request lands in the caller's thread slot and the registry applies them
// in the system's move(), slot 0 first, then runs every registered unit's
// update. A unit's world box sits as a leaf in one of two sets of 32 trees
// (one per scroll group): still units (no move matrix, or a still one) and
// moving ones. A leaf's user object is the unit's record.
//
//   auto* record = col->getSbcObject()->requestRegist(unit);   // any thread
//   col->move();                 // applied: the unit's box is in a tree
//   col->getSbcObject()->requestUnregist(record);   // the unit forgets it
#include <atomic>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "engine/collision/cDynamicBVHCollision.h"
#include "engine/collision/sCollision.h"
#include "engine/core/KzObject.h"

class uScrollCollisionGeometry;

class sCollision::SbcObject : public KzObject {
    KZ_DTI_DECLARE(SbcObject)
public:
    enum : s32 { STATE_NONE = -1, STATE_STILL = 0, STATE_MOVING = 1 };

    class cRegisterInfo : public KzObject {
        KZ_DTI_DECLARE(cRegisterInfo)
    public:
        // 1 once applied; 0 while pending and after a withdrawal.
        u8 mRegistered = 0;
        // Null once the unit withdrew: the record is then only waiting to
        // be dropped and nothing reads the unit through it.
        uScrollCollisionGeometry* mpUnit = nullptr;
        cDynamicBVHCollision::Node* mpLeaf = nullptr;
        s32 mState = STATE_NONE;
        u32 mGroup = 0;
        // A box change waiting for the end of the frame's update pass.
        u8 mBatchPending = 0;
        KzAABB mBatchBox;
    };

    SbcObject() = default;
    ~SbcObject() override;
    SbcObject(const SbcObject&) = delete;
    SbcObject& operator=(const SbcObject&) = delete;

    // A pending record for the unit (any thread); null for no unit.
    cRegisterInfo* requestRegist(uScrollCollisionGeometry* unit);
    // Withdraws the record (any thread). A registered record leaves its tree
    // at the next removal pass; a record still waiting is cancelled, so a
    // unit withdrawn before its registration was applied never gets a leaf.
    // The caller drops the record either way.
    void requestUnregist(cRegisterInfo* record);
    void applyRegistrations();
    void applyRemovals();
    // Puts the unit's leaf in the set its move matrix names, with its box.
    void updateRegistered(cRegisterInfo* record);
    // Registrations, removals, then every registered unit's update.
    void updateAll();
    // Every registered unit moves by the offset through its move matrix
    // (units without one carry their shapes in world space and move them
    // themselves when the units are shifted).
    void shiftOrigin(const KzVector3& offset);
    // Frees the trees' recycled nodes and drops every request.
    void cleanup();

    cDynamicBVHCollision& getTree(s32 state, u32 group) {
        return state == STATE_MOVING ? mMoving[group % GROUP_NUM] : mStill[group % GROUP_NUM];
    }
    // The unit has an applied registration that was not withdrawn: what a
    // kept hit record names may be read.
    bool isRegisteredUnit(const uScrollCollisionGeometry* unit) const {
        std::lock_guard<std::mutex> guard(mLiveLock);
        return mLiveUnits.count(unit) != 0;
    }
    u32 getRegisteredNum() const { return static_cast<u32>(mRegistered.size()); }
    cRegisterInfo* getRegistered(u32 i) const { return i < mRegistered.size() ? mRegistered[i] : nullptr; }
    s32 getPendingRegists() const { return mPendingRegist.load(std::memory_order_acquire); }
    s32 getPendingRemovals() const { return mPendingRemove.load(std::memory_order_acquire); }

    u8 mEnabled = 1;
    u8 mReleaseRecycled = 0;

private:
    void removeLeaf(cRegisterInfo* record);
    void insertLeaf(cRegisterInfo* record, s32 state);
    // The box changes of one update pass, tree by tree: a tree most of whose
    // leaves moved is built again in one go, the others take each change.
    void flushBatch();
    // Builds the tree again over its leaves; false when nodes ran out and
    // the leaves went back one by one.
    bool rebuildTree(cDynamicBVHCollision& tree);

    std::vector<cRegisterInfo*> mRegistered;
    // Withdrawals come from any thread: the set has its own lock.
    mutable std::mutex mLiveLock;
    std::unordered_set<const uScrollCollisionGeometry*> mLiveUnits;
    std::atomic<s32> mPendingRegist{0};
    std::atomic<s32> mPendingRemove{0};
    std::vector<cRegisterInfo*> mRegistRequests[THREAD_SLOT_NUM];
    std::vector<cRegisterInfo*> mRemoveRequests[THREAD_SLOT_NUM];
    bool mBatch = false;
    std::vector<cRegisterInfo*> mBatchRecords;
    std::vector<void*> mBatchUsers;
    // Per tree: the inner boxes' summed area right after its last build.
    f32 mBuiltArea[2][GROUP_NUM] = {};
    cDynamicBVHCollision mStill[GROUP_NUM];
    cDynamicBVHCollision mMoving[GROUP_NUM];
};
