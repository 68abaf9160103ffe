#pragma once
// cZoneLayout: one zone resource placed in the world. It holds its own copy
// of every element (sharing the resource's shapes when the resource says
// so), its own contents pool or the resource's, one group manager per group
// of the resource, dynamic trees for the elements that move, and a world
// offset: element shapes stay in layout space, and a world point is brought
// into it by subtracting the offset.
//
// Moving elements are queued by the thread that moves them (one pending
// list per job-thread index, and one more under a lock for other threads)
// and reach their tree when the zone system flushes the queues once a frame.
#include <atomic>
#include <mutex>

#include "engine/collision/cDynamicBVHCollision.h"
#include "engine/core/KzArray.h"
#include "engine/core/KzObject.h"
#include "engine/core/KzVector3.h"
#include "engine/zone/rZone.h"

namespace nZone {
class cLayoutElement;
class cContentsPool;
}  // namespace nZone

class cZoneLayout : public KzObject {
    KZ_DTI_DECLARE(cZoneLayout)
public:
    static constexpr u32 NONE_INDEX = 0x7fffffff;
    // Pending lists of the job-thread indices 0 (game thread) to 15.
    static constexpr u32 PENDING_LIST_NUM = 16;

    // A dynamic tree of moving elements with the updates queued for it.
    class cDynamicBVHMaster : public KzObject {
        KZ_DTI_DECLARE(cDynamicBVHMaster)
    public:
        cDynamicBVHMaster() = default;
        ~cDynamicBVHMaster() override;

        void createProperty(KzPropertyList* list) override;
        // Appends to the calling thread's pending list.
        void queue(nZone::cLayoutElement* element);
        // Brings the queued elements' leaves up to date (game thread, while
        // no test runs): dynamic ones take their shape's box, the others
        // leave the tree and get their resource shape back.
        void flush();

        cDynamicBVHCollision mDynamicBVH;
        std::atomic<s32> mPendingNum{0};
        KzArray mPending[PENDING_LIST_NUM];
        // Threads without a job-thread index queue here, under the lock.
        KzArray mForeignPending;
        std::mutex mForeignLock;

    private:
        void flushList(KzArray& list);
    };

    // One group of the layout, standing for a group record of the resource.
    class cInGameGroupManager : public KzObject {
        KZ_DTI_DECLARE(cInGameGroupManager)
    public:
        cInGameGroupManager() = default;
        ~cInGameGroupManager() override;

        void createProperty(KzPropertyList* list) override;
        virtual void updateDynamicBVH();
        // Called once the layout has filled the manager.
        virtual void onSetup() {}

        void queueElementUpdate(nZone::cLayoutElement* element);
        // Without a tree, or with every element of the group in it.
        bool isGridUsable() const;
        // The layout element named by entry i of the group's element table.
        nZone::cLayoutElement* getElement(u32 i) const;
        // The group's bound record of an element, by its index in the group.
        rZone::BoundRecord* getBoundRecord(const nZone::cLayoutElement* element) const;
        void setElementsEnable(bool enable);

        u32 mIndex = NONE_INDEX;
        KzObject* mpUserOwner = nullptr;
        cZoneLayout* mpSystemOwner = nullptr;
        rZone::cGroupManager* mpResourceGroupManager = nullptr;
        bool mFlgEnable = true;
        cDynamicBVHMaster* mpDynamicBvhMaster = nullptr;
    };

    // Group managers are of `groupManagerClass` when it derives from
    // cInGameGroupManager, else of cInGameGroupManager itself.
    explicit cZoneLayout(const KzDTI* groupManagerClass = nullptr);
    ~cZoneLayout() override;
    cZoneLayout(const cZoneLayout&) = delete;
    cZoneLayout& operator=(const cZoneLayout&) = delete;

    void createProperty(KzPropertyList* list) override;

    // Binds the resource (holding a reference) and sets the layout up from it.
    void setResource(rZone* resource);
    void setup();

    rZone* getResource() const { return mpNativeResource; }
    u32 getMode() const { return mpNativeResource != nullptr ? mpNativeResource->getMode() : 0; }
    nZone::cLayoutElement* getElement(u32 i) const;
    u32 getElementNum() const { return mElementNum; }
    const nZone::cLayoutElement* getResourceElement(u32 i) const;
    cInGameGroupManager* getGroupManager(u32 i) const;
    u32 getGroupManagerNum() const { return mGroupManagerArray.mLength; }
    const char* getName() const;
    u32 getGlobalCount() const;
    nZone::cLayoutElement* getGlobalElement(u32 i) const;
    nZone::cLayoutElement* getGroupGlobalElement(const cInGameGroupManager* group, u32 i) const;
    nZone::cLayoutElement* getElementByLookup(u32 i) const;
    nZone::cContentsPool* getContentsPool() const { return mpContentsPool; }
    void setGroupElementsEnable(u32 groupIndex, bool enable);
    cInGameGroupManager* findGroupManager(s32 groupId) const;
    cInGameGroupManager* findGroupManagerOf(const nZone::cLayoutElement* element) const;
    void queueElementUpdate(nZone::cLayoutElement* element);
    void updateDynamicBVH();
    bool isGridUsable() const;
    void shiftOrigin(const KzVector3& offset, const KzVector3& origin);
    cDynamicBVHMaster* getLayoutTree() const { return mpDynamicBvhMaster; }
    // The element at i of the layout, or of the group when one is given.
    nZone::cLayoutElement* getElementOf(const cInGameGroupManager* group, u32 i) const;

    u32 mIndex = NONE_INDEX;
    rZone* mpNativeResource = nullptr;
    KzVector3 mWorldOffset = KzVector3(0.0f, 0.0f, 0.0f, 0.0f);
    bool mFlgEnableApplyOffset = false;

private:
    void destroyElements();
    void deleteGroupManagers();
    // A tree's master, created on first use; null when it cannot be.
    static cDynamicBVHMaster* masterOf(cDynamicBVHMaster** slot);
    friend class cInGameGroupManager;

    KzObject* getElementObject(u32 i) const;
    u32 getElementNumProperty() const { return mElementNum; }

    nZone::cLayoutElement* mpElements = nullptr;
    u32 mElementNum = 0;
    nZone::cContentsPool* mpContentsPool = nullptr;
    bool mOwnsContentsPool = false;
    const KzDTI* mpGroupManagerClass = nullptr;
    KzArray mGroupManagerArray;
    cDynamicBVHMaster* mpDynamicBvhMaster = nullptr;
};
