#include "engine/zone/sZone.h"

#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/system/cJobQueue.h"
#include "engine/zone/cZoneLayout.h"
#include "engine/zone/cZoneListener.h"
#include "engine/zone/rZone.h"

KZ_DTI_DEFINE(sZone, cSystem, 0, 0);

sZone* sZone::spInstance = nullptr;


sZone::sZone() {
    mZoneLayoutArray.mAutoDelete = true;
    spInstance = this;
}

sZone::~sZone() {
    if (spInstance == this) spInstance = nullptr;
    cleanup();
    for (SlotScratch& slot : mSlots) slot.hits.clear(true);
}

void sZone::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    cSystem::createProperty(list);
    list->add(P::group("ZoneLayoutArray", 0x0006));
    list->add(P::field("mZoneLayoutArray", 0, this, &mZoneLayoutArray));
    list->add(P::groupEnd());
}

u32 sZone::getThreadSlot() {
    const cJobQueue* jobs = cJobQueue::getInstance();
    if (jobs == nullptr) return 0;
    const s32 job = jobs->getJobThreadIndex();
    if (job >= 0 && job < 16) return static_cast<u32>(job);
    const s32 worker = jobs->getWorkerIndex();
    if (worker >= 0 && worker < 8) return 16u + static_cast<u32>(worker);
    // Threads that are neither have a slot of their own, not a worker's.
    return FOREIGN_THREAD_SLOT;
}

cZoneLayout* sZone::getLayout(u32 handle) const {
    return handle < mZoneLayoutArray.mLength ? static_cast<cZoneLayout*>(mZoneLayoutArray.mpArray[handle]) : nullptr;
}

u32 sZone::addLayout(rZone* resource, const KzDTI* groupManagerClass) {
    if (resource == nullptr) return NONE_INDEX;
    ScopedLock hold(this, mLockRegister);
    // Class-level new: null, and no constructor run, when the heap is full.
    auto* layout = new cZoneLayout(groupManagerClass);
    if (layout == nullptr) return NONE_INDEX;
    layout->setResource(resource);
    u32 index = mZoneLayoutArray.mLength;
    for (u32 i = 0; i < mZoneLayoutArray.mLength; ++i) {
        if (mZoneLayoutArray.mpArray[i] == nullptr) {
            index = i;
            break;
        }
    }
    layout->mIndex = index;
    if (index == mZoneLayoutArray.mLength) {
        mZoneLayoutArray.add(layout);
    } else {
        mZoneLayoutArray.mpArray[index] = layout;
    }
    ++mLiveLayoutNum;
    return index;
}

bool sZone::removeLayout(u32 handle) {
    if (handle == NONE_INDEX) return false;
    ScopedLock hold(this, mLockUnregister);
    cZoneLayout* layout = getLayout(handle);
    if (layout == nullptr) return false;
    mZoneLayoutArray.mpArray[handle] = nullptr;
    delete layout;
    if (--mLiveLayoutNum == 0) {
        mZoneLayoutArray.clear(true);
    }
    return true;
}

bool sZone::bindListener(cZoneListener* listener, u32 handle) {
    if (listener == nullptr) return false;
    ScopedLock hold(this, mLockBind);
    cZoneLayout* layout = getLayout(handle);
    if (layout == nullptr) return false;
    listener->mpZoneLayout = layout;
    listener->mTargetZoneLayoutIndex = layout->mIndex;
    listener->mSlot = handle;
    return true;
}

void sZone::resetHandle(cZoneListener* listener) {
    if (listener == nullptr) return;
    listener->mTargetZoneLayoutIndex = NONE_INDEX;
    listener->mSlot = NONE_INDEX;
    listener->mpZoneLayout = nullptr;
    listener->mpGroupManager = nullptr;
}

void sZone::cleanup() {
    mZoneLayoutArray.clear(true);
    mLiveLayoutNum = 0;
}

void sZone::move() {
    for (u32 i = 0; i < mZoneLayoutArray.mLength; ++i) {
        if (cZoneLayout* layout = getLayout(i)) layout->updateDynamicBVH();
    }
}

void sZone::shiftOrigin(const KzVector3& offset, const KzVector3& origin) {
    for (u32 i = 0; i < mZoneLayoutArray.mLength; ++i) {
        if (cZoneLayout* layout = getLayout(i)) layout->shiftOrigin(offset, origin);
    }
}
