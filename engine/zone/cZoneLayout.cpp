#include "engine/zone/cZoneLayout.h"

#include <new>

#include "engine/core/KzAllocator.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/system/cJobQueue.h"
#include "engine/zone/ShapeInfoBase.h"
#include "engine/zone/cContentsPool.h"
#include "engine/zone/cLayoutElement.h"

KZ_DTI_DEFINE(cZoneLayout, KzObject, 0, 0);
KZ_DTI_DEFINE_NAMED(cZoneLayout::cDynamicBVHMaster, "cZoneLayout::cDynamicBVHMaster", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(cZoneLayout::cInGameGroupManager, "cZoneLayout::cInGameGroupManager", KzObject, 0, 0, true);

namespace {

// The calling thread's job-thread index: 0 on the game thread and while no
// job queue exists, 1 to 15 on job threads, -1 on any other thread.
s32 zoneLayoutJobThreadIndex() {
    const cJobQueue* jobs = cJobQueue::getInstance();
    return jobs != nullptr ? jobs->getJobThreadIndex() : 0;
}

const KzString kZoneLayoutEmptyName;

}  // namespace

// ---- dynamic tree ------------------------------------------------------------------

cZoneLayout::cDynamicBVHMaster::~cDynamicBVHMaster() {
    for (KzArray& list : mPending) list.clear(true);
    mForeignPending.clear(true);
}

void cZoneLayout::cDynamicBVHMaster::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    list->add(KzProperty::field("mDynamicBVH", KzProperty::ATTR_NOSAVE, this, &mDynamicBVH));
}

void cZoneLayout::cDynamicBVHMaster::queue(nZone::cLayoutElement* element) {
    const s32 index = zoneLayoutJobThreadIndex();
    if (index >= 0 && static_cast<u32>(index) < PENDING_LIST_NUM) {
        mPending[index].add(element);
    } else {
        std::lock_guard<std::mutex> hold(mForeignLock);
        mForeignPending.add(element);
    }
    mPendingNum.fetch_add(1);
}

void cZoneLayout::cDynamicBVHMaster::flushList(KzArray& list) {
    for (u32 i = 0; i < list.mLength; ++i) {
        auto* element = static_cast<nZone::cLayoutElement*>(list.mpArray[i]);
        if (element == nullptr) continue;
        auto* leaf = static_cast<cDynamicBVHCollision::Node*>(element->mpLeaf);
        if (element->mIsDynamic) {
            const nZone::ShapeInfoBase* shape = element->getShape();
            if (shape == nullptr) continue;
            const KzAABB box = shape->getAABB();
            if (leaf != nullptr) {
                mDynamicBVH.updateLeaf(box, leaf, 2);
            } else {
                element->mpLeaf = mDynamicBVH.insertLeaf(box, element);
            }
        } else {
            if (leaf != nullptr) mDynamicBVH.removeLeaf(leaf, true);
            element->mpLeaf = nullptr;
            element->restoreShapeFromResource();
        }
    }
    list.mLength = 0;
}

void cZoneLayout::cDynamicBVHMaster::flush() {
    if (mPendingNum.load() == 0) return;
    for (KzArray& list : mPending) flushList(list);
    flushList(mForeignPending);
    mPendingNum.store(0);
}

cZoneLayout::cDynamicBVHMaster* cZoneLayout::masterOf(cDynamicBVHMaster** slot) {
    if (*slot == nullptr) *slot = static_cast<cDynamicBVHMaster*>(cDynamicBVHMaster::DTI.newInstance());
    return *slot;
}

// ---- group manager -----------------------------------------------------------------

cZoneLayout::cInGameGroupManager::~cInGameGroupManager() {
    delete mpDynamicBvhMaster;
    mpDynamicBvhMaster = nullptr;
}

void cZoneLayout::cInGameGroupManager::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    KzObject::createProperty(list);
    list->add(P::field("mIndex", P::ATTR_READONLY, this, &mIndex));
    list->add(P::field("mFlgEnable", 0, this, &mFlgEnable));
    list->add(P::field("mpUserOwner", P::ATTR_REFERENCE, this, &mpUserOwner));
    list->add(P::field("mpSystemOwner", P::ATTR_NOSAVE | P::ATTR_REFERENCE, this, &mpSystemOwner));
    list->add(P::field("mpResourceGroupManager", P::ATTR_NOSAVE | P::ATTR_REFERENCE, this, &mpResourceGroupManager));
    list->add(P::field("mpDynamicBvhMaster", P::ATTR_NOSAVE, this, &mpDynamicBvhMaster));
}

void cZoneLayout::cInGameGroupManager::updateDynamicBVH() {
    if (mpDynamicBvhMaster != nullptr) mpDynamicBvhMaster->flush();
}

void cZoneLayout::cInGameGroupManager::queueElementUpdate(nZone::cLayoutElement* element) {
    if (cDynamicBVHMaster* master = masterOf(&mpDynamicBvhMaster)) master->queue(element);
}

bool cZoneLayout::cInGameGroupManager::isGridUsable() const {
    if (mpDynamicBvhMaster == nullptr || mpResourceGroupManager == nullptr) return true;
    return mpDynamicBvhMaster->mDynamicBVH.getLeafNum() >= mpResourceGroupManager->mElementNum;
}

nZone::cLayoutElement* cZoneLayout::cInGameGroupManager::getElement(u32 i) const {
    if (mpResourceGroupManager == nullptr || mpSystemOwner == nullptr) return nullptr;
    const u32 index = mpResourceGroupManager->getElementIndex(i);
    return mpSystemOwner->getElement(index);
}

rZone::BoundRecord* cZoneLayout::cInGameGroupManager::getBoundRecord(const nZone::cLayoutElement* element) const {
    if (mpResourceGroupManager == nullptr || element == nullptr) return nullptr;
    return mpResourceGroupManager->getBoundRecord(element->mIndexOfLayoutGroup);
}

void cZoneLayout::cInGameGroupManager::setElementsEnable(bool enable) {
    if (mpSystemOwner != nullptr && mIndex != NONE_INDEX) mpSystemOwner->setGroupElementsEnable(mIndex, enable);
}

// ---- layout ------------------------------------------------------------------------

cZoneLayout::cZoneLayout(const KzDTI* groupManagerClass) {
    mGroupManagerArray.mAutoDelete = true;
    mpGroupManagerClass = groupManagerClass != nullptr && groupManagerClass->isKindOf(&cInGameGroupManager::DTI)
                              ? groupManagerClass
                              : &cInGameGroupManager::DTI;
}

cZoneLayout::~cZoneLayout() {
    if (mOwnsContentsPool) delete mpContentsPool;
    mpContentsPool = nullptr;
    if (mpNativeResource != nullptr) mpNativeResource->release();
    mpNativeResource = nullptr;
    destroyElements();
    deleteGroupManagers();
    delete mpDynamicBvhMaster;
    mpDynamicBvhMaster = nullptr;
}

void cZoneLayout::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    KzObject::createProperty(list);
    list->add(P::field("mIndex", P::ATTR_READONLY, this, &mIndex));
    list->add(P::field("mHandle", 0x0003, this, &mIndex));
    KzProperty resource{};
    resource.initCustomField(this, "mpNativeResource", "resource", &mpNativeResource, 0, 1);
    list->add(resource);
    list->add(P::field("mpContentsPool", P::ATTR_READONLY | P::ATTR_REFERENCE, this, &mpContentsPool));
    list->add(P::group("LayoutElementArray", 0x0006));
    list->add(P::accessorArray<P::TYPE_CLASS, &cZoneLayout::getElementObject, nullptr, &cZoneLayout::getElementNumProperty,
                               nullptr>("mLayoutElementArray", 0x00a3, this));
    list->add(P::groupEnd());
    list->add(P::field("mGroupManagerArray", 0, this, &mGroupManagerArray));
    list->add(P::field("mWorldOffset", P::ATTR_READONLY, this, &mWorldOffset));
    list->add(P::field("mFlgEnableApplyOffset", P::ATTR_READONLY, this, &mFlgEnableApplyOffset));
}

KzObject* cZoneLayout::getElementObject(u32 i) const { return getElement(i); }

void cZoneLayout::destroyElements() {
    if (mpElements == nullptr) return;
    for (u32 i = 0; i < mElementNum; ++i) mpElements[i].~cLayoutElement();
    if (KzAllocator* allocator = DTI.getAllocator()) allocator->free(mpElements);
    mpElements = nullptr;
    mElementNum = 0;
}

void cZoneLayout::deleteGroupManagers() {
    // The managers take their trees with them: leaves the elements hold in
    // those trees are forgotten, so that no later flush moves a freed leaf.
    bool hadTrees = false;
    for (u32 j = 0; j < mGroupManagerArray.mLength; ++j) {
        const cInGameGroupManager* group = getGroupManager(j);
        hadTrees = hadTrees || (group != nullptr && group->mpDynamicBvhMaster != nullptr);
    }
    if (hadTrees) {
        for (u32 i = 0; i < mElementNum; ++i) mpElements[i].mpLeaf = nullptr;
    }
    mGroupManagerArray.clear(true);
}

void cZoneLayout::setResource(rZone* resource) {
    if (resource == nullptr) return;
    if (resource != mpNativeResource) {
        if (mpNativeResource != nullptr) mpNativeResource->release();
        mpNativeResource = resource;
        resource->addRef();
    }
    setup();
}

void cZoneLayout::setup() {
    rZone* r = mpNativeResource;
    if (r == nullptr) return;
    // Contents pool.
    if ((r->getFlags() & rZone::FLAG_SHARED_POOL) != 0) {
        if (mOwnsContentsPool) delete mpContentsPool;
        mOwnsContentsPool = false;
        mpContentsPool = r->getContentsPool();
    } else {
        if (!mOwnsContentsPool) {
            mpContentsPool = static_cast<nZone::cContentsPool*>(nZone::cContentsPool::DTI.newInstance());
            mOwnsContentsPool = mpContentsPool != nullptr;
        }
        if (mpContentsPool != nullptr) mpContentsPool->copyFrom(r->getContentsPool());
    }
    // Elements.
    const u32 count = r->getElementNum();
    if (count != mElementNum || mpElements == nullptr) {
        destroyElements();
        KzAllocator* allocator = DTI.getAllocator();
        void* storage = count != 0 && allocator != nullptr
                            ? allocator->alloc(static_cast<size_t>(count) * sizeof(nZone::cLayoutElement), 16)
                            : nullptr;
        if (storage != nullptr) {
            mpElements = static_cast<nZone::cLayoutElement*>(storage);
            for (u32 i = 0; i < count; ++i) new (&mpElements[i]) nZone::cLayoutElement();
            mElementNum = count;
        }
    }
    const bool shared = (r->getFlags() & rZone::FLAG_SHARED_SHAPES) != 0;
    for (u32 i = 0; i < mElementNum; ++i) {
        mpElements[i].mpOwner = this;
        mpElements[i].setup(this, r->getElement(i), mpContentsPool, i, shared);
    }
    // Group managers.
    deleteGroupManagers();
    for (u32 j = 0; j < r->getGroupNum(); ++j) {
        KzObject* made = const_cast<KzDTI*>(mpGroupManagerClass)->newInstance();
        if (made == nullptr) break;
        auto* group = static_cast<cInGameGroupManager*>(made);
        group->mpResourceGroupManager = r->getGroup(j);
        group->mIndex = j;
        group->mpSystemOwner = this;
        group->onSetup();
        mGroupManagerArray.add(group);
    }
}

nZone::cLayoutElement* cZoneLayout::getElement(u32 i) const { return i < mElementNum ? &mpElements[i] : nullptr; }

const nZone::cLayoutElement* cZoneLayout::getResourceElement(u32 i) const {
    return mpNativeResource != nullptr ? mpNativeResource->getElement(i) : nullptr;
}

cZoneLayout::cInGameGroupManager* cZoneLayout::getGroupManager(u32 i) const {
    return i < mGroupManagerArray.mLength ? static_cast<cInGameGroupManager*>(mGroupManagerArray.mpArray[i]) : nullptr;
}

const char* cZoneLayout::getName() const {
    return mpNativeResource != nullptr ? mpNativeResource->getName() : kZoneLayoutEmptyName.c_str();
}

u32 cZoneLayout::getGlobalCount() const { return mpNativeResource != nullptr ? mpNativeResource->getGlobalNum() : 0; }

nZone::cLayoutElement* cZoneLayout::getGlobalElement(u32 i) const {
    if (mpNativeResource == nullptr) return nullptr;
    return getElement(mpNativeResource->getGlobalIndex(i));
}

nZone::cLayoutElement* cZoneLayout::getGroupGlobalElement(const cInGameGroupManager* group, u32 i) const {
    if (group == nullptr || group->mpResourceGroupManager == nullptr) return nullptr;
    const rZone::cGroupManager* record = group->mpResourceGroupManager;
    return i < record->mGlobalNum ? getElement(record->mpGlobalTable[i]) : nullptr;
}

nZone::cLayoutElement* cZoneLayout::getElementByLookup(u32 i) const {
    if (mpNativeResource == nullptr) return nullptr;
    return getElement(mpNativeResource->getLookupIndex(i));
}

nZone::cLayoutElement* cZoneLayout::getElementOf(const cInGameGroupManager* group, u32 i) const {
    return group != nullptr ? group->getElement(i) : getElement(i);
}

void cZoneLayout::setGroupElementsEnable(u32 groupIndex, bool enable) {
    const cInGameGroupManager* group = getGroupManager(groupIndex);
    if (group == nullptr || group->mpResourceGroupManager == nullptr) return;
    const rZone::cGroupManager* record = group->mpResourceGroupManager;
    for (u32 i = 0; i < record->mElementNum; ++i) {
        if (nZone::cLayoutElement* element = getElement(record->mpElementTable[i])) element->setEnable(enable);
    }
}

cZoneLayout::cInGameGroupManager* cZoneLayout::findGroupManager(s32 groupId) const {
    for (u32 j = 0; j < mGroupManagerArray.mLength; ++j) {
        cInGameGroupManager* group = getGroupManager(j);
        if (group != nullptr && group->mpResourceGroupManager != nullptr &&
            group->mpResourceGroupManager->mGroupID == groupId) {
            return group;
        }
    }
    return nullptr;
}

cZoneLayout::cInGameGroupManager* cZoneLayout::findGroupManagerOf(const nZone::cLayoutElement* element) const {
    return element != nullptr ? findGroupManager(element->mGroupID) : nullptr;
}

void cZoneLayout::queueElementUpdate(nZone::cLayoutElement* element) {
    if (element == nullptr) return;
    switch (getMode()) {
        case rZone::MODE_PER_GROUP:
            if (cInGameGroupManager* group = getGroupManager(element->mLayoutGroupIndex)) {
                group->queueElementUpdate(element);
            }
            break;
        case rZone::MODE_WHOLE:
            if (cDynamicBVHMaster* master = masterOf(&mpDynamicBvhMaster)) master->queue(element);
            break;
        default:
            break;
    }
}

void cZoneLayout::updateDynamicBVH() {
    switch (getMode()) {
        case rZone::MODE_PER_GROUP:
            for (u32 j = 0; j < mGroupManagerArray.mLength; ++j) {
                if (cInGameGroupManager* group = getGroupManager(j)) group->updateDynamicBVH();
            }
            break;
        case rZone::MODE_WHOLE:
            if (mpDynamicBvhMaster != nullptr) mpDynamicBvhMaster->flush();
            break;
        default:
            break;
    }
}

bool cZoneLayout::isGridUsable() const {
    const rZone* r = mpNativeResource;
    if (r == nullptr) return true;
    if (r->getMode() == rZone::MODE_PER_GROUP) {
        for (u32 j = 0; j < mGroupManagerArray.mLength; ++j) {
            const cInGameGroupManager* group = getGroupManager(j);
            if (group != nullptr && !group->isGridUsable()) return false;
        }
        return true;
    }
    if (r->getMode() == rZone::MODE_WHOLE && mpDynamicBvhMaster != nullptr) {
        return mpDynamicBvhMaster->mDynamicBVH.getLeafNum() >= r->getElementNum();
    }
    return true;
}

void cZoneLayout::shiftOrigin(const KzVector3& offset, const KzVector3& origin) {
    mFlgEnableApplyOffset = true;
    if (origin.x == 0.0f && origin.y == 0.0f && origin.z == 0.0f) {
        mWorldOffset = KzVector3(mWorldOffset.x + offset.x, mWorldOffset.y + offset.y, mWorldOffset.z + offset.z, 0.0f);
    } else {
        mWorldOffset = KzVector3(origin.x, origin.y, origin.z, 0.0f);
    }
}
