#include "engine/collision/sCollisionSbcObject.h"

#include <algorithm>

#include "engine/collision/uScrollCollisionGeometry.h"
#include "engine/core/KzDTI.h"

KZ_DTI_DEFINE_NAMED(sCollision::SbcObject, "sCollision::SbcObject", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(sCollision::SbcObject::cRegisterInfo, "sCollision::SbcObject::cRegisterInfo", KzObject, 0, 0,
                    true);

namespace {

using SbcObjectMove = nCollision::cScrCollisionMoveMatrix;

s32 sbcObjectTargetState(uScrollCollisionGeometry* unit) {
    return unit->isMoveMatrixValid() && !unit->isMoveMatrixStill() ? sCollision::SbcObject::STATE_MOVING
                                                                   : sCollision::SbcObject::STATE_STILL;
}

KzMatrix sbcObjectShifted(const KzMatrix& m, const KzVector3& offset) {
    KzMatrix out = m;
    out.m[3][0] += offset.x;
    out.m[3][1] += offset.y;
    out.m[3][2] += offset.z;
    return out;
}

}  // namespace

sCollision::SbcObject::~SbcObject() {
    // Units that outlive the collision system must not withdraw through a
    // record that is gone.
    for (cRegisterInfo* r : mRegistered) {
        if (r->mpUnit) r->mpUnit->forgetRegistration();
        delete r;
    }
    mRegistered.clear();
    // Requests nobody applied: their records are the registry's too. A
    // record asked for removal is also in the registered list (deleted
    // above) or was cancelled while pending (in a registration list).
    for (auto& list : mRegistRequests) {
        for (cRegisterInfo* r : list) {
            if (r->mpUnit) r->mpUnit->forgetRegistration();
            delete r;
        }
        list.clear();
    }
    for (auto& list : mRemoveRequests) list.clear();
}

sCollision::SbcObject::cRegisterInfo* sCollision::SbcObject::requestRegist(uScrollCollisionGeometry* unit) {
    if (!unit) return nullptr;
    auto* record = new cRegisterInfo();
    record->mpUnit = unit;
    mRegistRequests[getThreadSlot()].push_back(record);
    mPendingRegist.fetch_add(1, std::memory_order_acq_rel);
    return record;
}

void sCollision::SbcObject::requestUnregist(cRegisterInfo* record) {
    if (!record) return;
    if (!record->mRegistered) {
        // Still waiting: the registration pass drops it unapplied. Leaving
        // it to be applied would give a leaf to a unit that may be gone.
        record->mpUnit = nullptr;
        return;
    }
    record->mRegistered = 0;
    {
        std::lock_guard<std::mutex> guard(mLiveLock);
        mLiveUnits.erase(record->mpUnit);
    }
    if (record->mpUnit) record->mGroup = record->mpUnit->getScrollGroupIndex();
    record->mpUnit = nullptr;
    mRemoveRequests[getThreadSlot()].push_back(record);
    mPendingRemove.fetch_add(1, std::memory_order_acq_rel);
}

void sCollision::SbcObject::insertLeaf(cRegisterInfo* record, s32 state) {
    uScrollCollisionGeometry* unit = record->mpUnit;
    record->mGroup = unit->getScrollGroupIndex();
    record->mpLeaf = getTree(state, record->mGroup).insertLeaf(*unit->getAABB(), record);
    record->mState = record->mpLeaf ? state : STATE_NONE;
}

void sCollision::SbcObject::removeLeaf(cRegisterInfo* record) {
    if (record->mState != STATE_STILL && record->mState != STATE_MOVING) return;
    cDynamicBVHCollision& tree = getTree(record->mState, record->mGroup);
    if (record->mpLeaf) tree.removeLeaf(record->mpLeaf, true);
    if (mReleaseRecycled) tree.releaseNoUseNodes();
    record->mpLeaf = nullptr;
    record->mState = STATE_NONE;
}

void sCollision::SbcObject::applyRegistrations() {
    if (mPendingRegist.load(std::memory_order_acquire) < 1) return;
    mPendingRegist.store(0, std::memory_order_release);
    for (auto& list : mRegistRequests) {
        for (cRegisterInfo* record : list) {
            if (!record->mpUnit) {
                delete record;
                continue;
            }
            record->mRegistered = 1;
            {
                std::lock_guard<std::mutex> guard(mLiveLock);
                mLiveUnits.insert(record->mpUnit);
            }
            record->mpUnit->computeAABB();
            mRegistered.push_back(record);
            insertLeaf(record, sbcObjectTargetState(record->mpUnit));
        }
        list.clear();
    }
    mReleaseRecycled = 0;
}

void sCollision::SbcObject::applyRemovals() {
    if (mPendingRemove.load(std::memory_order_acquire) <= 0) return;
    mPendingRemove.store(0, std::memory_order_release);
    for (auto& list : mRemoveRequests) {
        for (cRegisterInfo* record : list) {
            removeLeaf(record);
            auto it = std::find(mRegistered.begin(), mRegistered.end(), record);
            if (it != mRegistered.end()) mRegistered.erase(it);
            delete record;
        }
        list.clear();
    }
}

void sCollision::SbcObject::updateRegistered(cRegisterInfo* record) {
    if (!record || !record->mRegistered || !record->mpUnit) return;
    uScrollCollisionGeometry* unit = record->mpUnit;
    const s32 target = sbcObjectTargetState(unit);
    // A unit whose group changed since its leaf went in moves trees too.
    if (record->mState != target || record->mGroup != unit->getScrollGroupIndex() || !record->mpLeaf) {
        removeLeaf(record);
        insertLeaf(record, target);
        return;
    }
    if (mBatch) {
        record->mBatchBox = *unit->getAABB();
        if (!record->mBatchPending) {
            record->mBatchPending = 1;
            mBatchRecords.push_back(record);
        }
        return;
    }
    getTree(record->mState, record->mGroup).updateLeaf(*unit->getAABB(), record->mpLeaf, 2);
}

bool sCollision::SbcObject::rebuildTree(cDynamicBVHCollision& tree) {
    mBatchUsers.clear();
    std::vector<const cDynamicBVHCollision::Node*> stack;
    if (tree.getRoot()) stack.push_back(tree.getRoot());
    while (!stack.empty()) {
        const cDynamicBVHCollision::Node* node = stack.back();
        stack.pop_back();
        if (!node->isLeaf()) {
            stack.push_back(node->getChild(0));
            stack.push_back(node->getChild(1));
            continue;
        }
        auto* record = static_cast<cRegisterInfo*>(node->getUser());
        record->mBatchBox = node->getAABB();
        mBatchUsers.push_back(record);
    }
    if (tree.build(mBatchUsers.data(), static_cast<u32>(mBatchUsers.size()),
                   [](void* user) -> const KzAABB& { return static_cast<cRegisterInfo*>(user)->mBatchBox; },
                   [](void* user, cDynamicBVHCollision::Node* leaf) { static_cast<cRegisterInfo*>(user)->mpLeaf = leaf; })) {
        return true;
    }
    // Out of nodes: the tree was left empty; insert one by one.
    for (void* user : mBatchUsers) {
        auto* record = static_cast<cRegisterInfo*>(user);
        record->mpLeaf = tree.insertLeaf(record->mBatchBox, record);
        if (!record->mpLeaf) record->mState = STATE_NONE;
    }
    return false;
}

void sCollision::SbcObject::flushBatch() {
    mBatch = false;
    if (mBatchRecords.empty()) return;
    const auto key = [](const cRegisterInfo* r) {
        return static_cast<u32>(r->mState == STATE_MOVING) * GROUP_NUM + r->mGroup % GROUP_NUM;
    };
    std::stable_sort(mBatchRecords.begin(), mBatchRecords.end(),
                     [&key](const cRegisterInfo* a, const cRegisterInfo* b) { return key(a) < key(b); });
    for (size_t first = 0; first < mBatchRecords.size();) {
        cRegisterInfo* lead = mBatchRecords[first];
        size_t last = first + 1;
        while (last < mBatchRecords.size() && key(mBatchRecords[last]) == key(lead)) ++last;
        cDynamicBVHCollision& tree = getTree(lead->mState, lead->mGroup);
        const size_t moved = last - first;
        bool handled = false;
        if (moved >= 64 && moved * 2 >= tree.getLeafNum()) {
            // Most of the tree moved: every box in one bottom-up pass. When
            // that left the tree much looser than it was when built (leaves
            // moved far from their neighbours), it is built again over every
            // leaf, the unmoved ones keeping their boxes.
            for (size_t i = first; i < last; ++i) tree.setLeafBox(mBatchRecords[i]->mpLeaf, mBatchRecords[i]->mBatchBox);
            f32& built = mBuiltArea[lead->mState == STATE_MOVING ? 1 : 0][lead->mGroup % GROUP_NUM];
            const f32 area = tree.refitAll();
            handled = true;
            if (built <= 0.0f || area > 2.0f * built) {
                if (rebuildTree(tree)) built = tree.refitAll();
            }
        }
        for (size_t i = first; i < last; ++i) {
            cRegisterInfo* record = mBatchRecords[i];
            if (!handled && record->mpLeaf) tree.updateLeaf(record->mBatchBox, record->mpLeaf, 2);
            record->mBatchPending = 0;
        }
        first = last;
    }
    mBatchRecords.clear();
}

void sCollision::SbcObject::updateAll() {
    applyRegistrations();
    applyRemovals();
    // A unit's update may kill it, which only queues its removal: the list
    // keeps its length until the next removal pass.
    mBatch = true;
    for (size_t i = 0; i < mRegistered.size(); ++i) {
        cRegisterInfo* record = mRegistered[i];
        if (record->mRegistered && record->mpUnit) record->mpUnit->update();
    }
    flushBatch();
    mReleaseRecycled = 0;
}

void sCollision::SbcObject::shiftOrigin(const KzVector3& offset) {
    for (size_t i = 0; i < mRegistered.size(); ++i) {
        cRegisterInfo* record = mRegistered[i];
        uScrollCollisionGeometry* unit = record->mRegistered ? record->mpUnit : nullptr;
        if (!unit || !unit->isMoveMatrixValid()) continue;
        SbcObjectMove& move = unit->getMoveMatrixRecord();
        const KzMatrix current = sbcObjectShifted(move.getMatrix(SbcObjectMove::SLOT_CURRENT), offset);
        if (!move.isStill()) {
            // A moving unit keeps its motion: its previous placement first.
            const KzMatrix previous = sbcObjectShifted(move.getMatrix(SbcObjectMove::SLOT_PREVIOUS), offset);
            unit->setReserveMatrix(previous, false);
            unit->update();
            unit->setReserveMatrix(current, false);
        } else {
            unit->setReserveMatrix(current, true);
        }
        unit->update();
    }
}

void sCollision::SbcObject::cleanup() {
    for (auto& tree : mStill) tree.releaseNoUseNodes();
    for (auto& tree : mMoving) tree.releaseNoUseNodes();
    for (auto& list : mRegistRequests) {
        for (cRegisterInfo* r : list) {
            if (r->mpUnit) r->mpUnit->forgetRegistration();
            delete r;
        }
        list.clear();
    }
    for (auto& list : mRemoveRequests) {
        for (cRegisterInfo* r : list) {
            removeLeaf(r);
            auto it = std::find(mRegistered.begin(), mRegistered.end(), r);
            if (it != mRegistered.end()) mRegistered.erase(it);
            delete r;
        }
        list.clear();
    }
    mPendingRegist.store(0);
    mPendingRemove.store(0);
}
