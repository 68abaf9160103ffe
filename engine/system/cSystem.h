#pragma once
// cSystem: base of every singleton system (the application object, the main
// object and the systems the game's main object creates and drives).
//
// Virtual operations after KzObject's: cleanup (slot 5), move (6),
// createMenu (7), shiftOrigin (8); families of systems add theirs after these.
// In the base they do nothing.
//
// Each system has its own re-entrant lock. lock()/unlock() take it only when
// the system asked for thread safety (setLockFlag(true), e.g. the main object)
// or while the global lock switch is on (during parallel job batches);
// otherwise they return at once:
//
//   sys->lock();
//   ... change the system's lists ...
//   sys->unlock();
#include "engine/core/KzObject.h"
#include "engine/core/KzVector3.h"

class cSystem : public KzObject {
    KZ_DTI_DECLARE(cSystem)
public:
    cSystem();
    ~cSystem() override;
    cSystem(const cSystem&) = delete;
    cSystem& operator=(const cSystem&) = delete;

    // Drops what the system holds (units, unused resources, ...).
    virtual void cleanup();
    // The system's per-frame work.
    virtual void move();
    // Appends the system's entries to the debug menu.
    virtual void createMenu(KzPropertyList* list);
    // Moves the system's world positions by `offset`; a system that keeps an
    // origin of its own takes `origin` as its new one (the zero vector means
    // no new origin).
    virtual void shiftOrigin(const KzVector3& offset, const KzVector3& origin);

    void lock();
    void unlock();

    bool getLockFlag() const { return mLockFlag; }
    // Makes lock()/unlock() always take the lock (systems used from several
    // threads at all times set this in their constructors).
    void setLockFlag(bool on) { mLockFlag = on; }

    // The switch that makes every system's lock real, and the allocators'
    // multi-thread switch with it. Written by the game thread around each
    // parallel job batch.
    static void setGlobalLock(bool on);
    static bool getGlobalLock();

private:
    // The re-entrant lock, the thread holding it and how often it entered
    // it. An unlock releases what its thread really took, even when the
    // switch changed in between (a background worker may lock while a batch
    // runs and unlock after it has ended). Kept out of this header, which
    // every system includes.
    struct Lock;
    Lock* mpLock;
    bool mLockFlag = false;
};
