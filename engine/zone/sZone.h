#pragma once
// sZone: the registry of zone layouts and the zone test. Systems register a
// zone resource as a layout (the handle is its index in the table; holes are
// reused), bind listeners to it and ask for a listener test, which any
// thread may run: each thread slot has its own scratch hit list and stamp.
//
// Thread slots: the game thread 0, job thread n slot n, background worker w
// slot 16 + w, and every other thread slot 40.
#include "engine/core/KzArray.h"
#include "engine/core/KzVector3.h"
#include "engine/system/cSystem.h"

class KzDTI;
class cGridCollision;
class cZoneLayout;
class cZoneListener;
class rZone;
namespace nZone {
class cLayoutElement;
}

class sZone : public cSystem {
    KZ_DTI_DECLARE(sZone)
public:
    static constexpr u32 NONE_INDEX = 0x7fffffff;
    static constexpr u32 THREAD_SLOT_NUM = 41;
    static constexpr u32 FOREIGN_THREAD_SLOT = 40;

    sZone();
    ~sZone() override;

    static sZone* getInstance() { return spInstance; }

    void createProperty(KzPropertyList* list) override;
    void cleanup() override;
    // Applies the queued moves of every layout's dynamic trees.
    void move() override;
    void shiftOrigin(const KzVector3& offset, const KzVector3& origin) override;
    void preUpdate() {}

    // The new layout's handle, NONE_INDEX for a null resource or no memory.
    u32 addLayout(rZone* resource, const KzDTI* groupManagerClass);
    bool removeLayout(u32 handle);
    bool bindListener(cZoneListener* listener, u32 handle);
    void resetHandle(cZoneListener* listener);
    // True when the listener's layout holds it in at least one element;
    // the hits go to the listener's addHit.
    bool checkListener(cZoneListener* listener);

    cZoneLayout* getLayout(u32 handle) const;
    u32 getLayoutNum() const { return mZoneLayoutArray.mLength; }
    u32 getLiveLayoutNum() const { return mLiveLayoutNum; }
    // The calling thread's slot.
    static u32 getThreadSlot();
    const KzArray& getHitList(u32 slot) const { return mSlots[slot].hits; }

    bool mLockRegister = true;
    bool mLockUnregister = true;
    bool mLockBind = false;
    bool mLockTest = false;

    struct TestContext;
    // Appends the element to the hit list when it passes the filters and
    // its shape holds the query; true when appended.
    bool testCandidate(TestContext& c, nZone::cLayoutElement* element);

    // Takes the system lock for one operation when its switch is on.
    class ScopedLock {
    public:
        ScopedLock(sZone* zone, bool on) : mZone(on ? zone : nullptr) {
            if (mZone != nullptr) mZone->lock();
        }
        ~ScopedLock() {
            if (mZone != nullptr) mZone->unlock();
        }
        ScopedLock(const ScopedLock&) = delete;
        ScopedLock& operator=(const ScopedLock&) = delete;

    private:
        sZone* mZone;
    };

private:
    bool testLayout(TestContext& c);
    bool testGroup(TestContext& c);
    bool testWhole(TestContext& c);
    bool testAll(TestContext& c);
    bool queryGrid(TestContext& c, cGridCollision* grid);
    void addGlobalElements(TestContext& c);
    // The priority gate: false rejects; *displacing when the element's
    // priority is above the list's first entry's.
    bool passesPriority(TestContext& c, const nZone::cLayoutElement* element, bool* displacing) const;
    void removeLowerPriority(TestContext& c, const nZone::cLayoutElement* element);
    void filterPerGroup(TestContext& c);
    bool reportHits(TestContext& c);

    static sZone* spInstance;
    KzArray mZoneLayoutArray;
    u32 mLiveLayoutNum = 0;
    // One thread slot's scratch hit list and test stamp, 128 bytes apart
    // from the next slot's, so that tests of different threads never write
    // to one cache line (the system itself is only 16-byte aligned).
    struct SlotScratch {
        KzArray hits;
        u32 stamp = 0;
        u8 pad[128 - (sizeof(KzArray) + sizeof(u32)) % 128];
    };
    SlotScratch mSlots[THREAD_SLOT_NUM];
};
