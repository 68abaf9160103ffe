#pragma once
// cUnitRef: a pointer to a unit the holder does not own, which reads null
// once the unit leaves the alive states (new, active). Every live reference
// sits in one process-wide list (cUnitRefList); the main object lets each
// reference check its unit once per frame, so a reference to a killed unit
// reads null from the next frame on, a frame before the unit system deletes
// the unit.
#include <mutex>

#include "engine/unit/cUnit.h"

class cUnitRef {
public:
    explicit cUnitRef(cUnit* unit = nullptr);
    cUnitRef(const cUnitRef& other);
    cUnitRef& operator=(const cUnitRef& other);
    cUnitRef& operator=(cUnit* unit);
    virtual ~cUnitRef();

    // Drops the unit unless its life state is new or active; answers that
    // state (0 without a unit).
    virtual u32 check();

    cUnit* get() const { return mpUnit; }
    cUnit* operator->() const { return mpUnit; }
    explicit operator bool() const { return mpUnit != nullptr; }

    cUnitRef* mpNext = nullptr;
    cUnitRef* mpPrev = nullptr;
    cUnit* mpUnit = nullptr;
};

class cUnitRefList {
public:
    // Appends the reference at the tail.
    void add(cUnitRef* ref);
    // Joins the reference's neighbours; the reference's own links are left.
    void remove(cUnitRef* ref);
    // check() on every reference, head to tail, with the lock held.
    void checkAll();

    cUnitRef* getHead() const { return mpHead; }

private:
    cUnitRef* mpHead = nullptr;
    std::recursive_mutex mLock;
};

// The one process-wide list.
cUnitRefList& getUnitRefList();
