#include "engine/collision/cSbcSkinMesh.h"

#include <algorithm>

#include "engine/core/KzDTI.h"
#include "engine/system/cJobQueue.h"
#include "engine/unit/cUnit.h"

KZ_DTI_DEFINE_NAMED(sCollision::cSbcSkinMesh, "sCollision::cSbcSkinMesh", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(sCollision::cSbcSkinMesh::cRegisterInfo, "sCollision::cSbcSkinMesh::cRegisterInfo", KzObject, 0, 0,
                    true);

namespace {

bool skinMeshEligible(sCollision::cSbcSkinMesh::Client* unit) {
    cUnit* u = unit ? unit->getSkinUnit() : nullptr;
    return u && u->isMoveEnable();
}

}  // namespace

sCollision::cSbcSkinMesh::~cSbcSkinMesh() {
    for (cRegisterInfo* h : mRegistered) delete h;
    mRegistered.clear();
    // Queued handles nobody applied are the registry's too.
    for (auto& q : mRegistQueue) {
        for (cRegisterInfo* h : q) delete h;
        q.clear();
    }
}

sCollision::cSbcSkinMesh::cRegisterInfo* sCollision::cSbcSkinMesh::regist(Client* unit) {
    cUnit* u = unit ? unit->getSkinUnit() : nullptr;
    const KzDTI* accepted = KzDTI::find(UNIT_CLASS);
    if (!u || !accepted || u->getDTI() != accepted) return nullptr;
    auto* handle = new cRegisterInfo();
    handle->mpUnit = unit;
    mRegistQueue[getThreadSlot()].push_back(handle);
    mPendingRegist.fetch_add(1, std::memory_order_acq_rel);
    return handle;
}

void sCollision::cSbcSkinMesh::unregist(cRegisterInfo* handle) {
    if (!handle) return;
    handle->mActive = 0;
    mRemoveQueue[getThreadSlot()].push_back(handle);
    mPendingRemove.fetch_add(1, std::memory_order_acq_rel);
}

void sCollision::cSbcSkinMesh::flushRegistrations() {
    if (mPendingRegist.load(std::memory_order_acquire) <= 0) return;
    mPendingRegist.store(0, std::memory_order_release);
    for (auto& q : mRegistQueue) {
        for (cRegisterInfo* h : q) {
            h->mActive = 1;
            mRegistered.push_back(h);
        }
        q.clear();
    }
}

void sCollision::cSbcSkinMesh::flushRemovals() {
    if (mPendingRemove.load(std::memory_order_acquire) <= 0) return;
    mPendingRemove.store(0, std::memory_order_release);
    for (auto& q : mRemoveQueue) {
        for (cRegisterInfo* h : q) {
            if (h->mpLeaf) {
                mTree.removeLeaf(h->mpLeaf, true);
                h->mpLeaf = nullptr;
            }
            auto it = std::find(mRegistered.begin(), mRegistered.end(), h);
            if (it != mRegistered.end()) {
                mRegistered.erase(it);
                delete h;
            }
        }
        q.clear();
    }
}

void sCollision::cSbcSkinMesh::releaseUnusedNodes() { mTree.releaseNoUseNodes(); }

void sCollision::cSbcSkinMesh::storeBox(cRegisterInfo* handle) {
    const KzAABB& box = handle->mpUnit->getSkinWorldBox();
    if (!handle->mpLeaf) handle->mpLeaf = mTree.insertLeaf(box, handle->mpUnit);
    else mTree.updateLeaf(box, handle->mpLeaf, 2);
}

void sCollision::cSbcSkinMesh::update() {
    flushRegistrations();
    flushRemovals();
    const size_t n = mRegistered.size();
    std::vector<cRegisterInfo*> eligible;
    for (size_t i = 0; i < n; ++i)
        if (skinMeshEligible(mRegistered[i]->mpUnit)) eligible.push_back(mRegistered[i]);
    if (eligible.empty()) return;
    cJobQueue* jobs = cJobQueue::getInstance();
    const u32 threads = jobs ? jobs->getJobThreadCount() : 1;
    if (threads == 1) {
        // Each unit's whole step at once; the phases below then run again.
        for (cRegisterInfo* h : eligible) {
            h->mpUnit->setSkinMultiThread(false);
            h->mpUnit->updateSkin(true, true, true, true);
            storeBox(h);
        }
    } else {
        for (cRegisterInfo* h : eligible) {
            h->mpUnit->setSkinMultiThread(true);
            h->mpUnit->updateSkin(true, false, false, false);
        }
        if (jobs) jobs->runJobs(cJobQueue::JOB_SECOND);
    }
    for (cRegisterInfo* h : eligible) {
        h->mpUnit->setSkinMultiThread(true);
        h->mpUnit->updateSkin(false, true, false, false);
    }
    if (jobs) jobs->runJobs(cJobQueue::JOB_SECOND);
    for (cRegisterInfo* h : eligible) {
        h->mpUnit->setSkinMultiThread(true);
        h->mpUnit->updateSkin(false, false, true, true);
        storeBox(h);
    }
}
