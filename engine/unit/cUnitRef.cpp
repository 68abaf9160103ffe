#include "engine/unit/cUnitRef.h"

cUnitRefList& getUnitRefList() {
    static cUnitRefList list;
    return list;
}

cUnitRef::cUnitRef(cUnit* unit) : mpUnit(unit) { getUnitRefList().add(this); }

cUnitRef::cUnitRef(const cUnitRef& other) : mpUnit(other.mpUnit) { getUnitRefList().add(this); }

cUnitRef& cUnitRef::operator=(const cUnitRef& other) {
    mpUnit = other.mpUnit;
    return *this;
}

cUnitRef& cUnitRef::operator=(cUnit* unit) {
    mpUnit = unit;
    return *this;
}

cUnitRef::~cUnitRef() { getUnitRefList().remove(this); }

u32 cUnitRef::check() {
    if (!mpUnit) return 0;
    const u32 state = mpUnit->getState();
    if (state != cUnit::STATE_NEW && state != cUnit::STATE_ACTIVE) mpUnit = nullptr;
    return state;
}

void cUnitRefList::add(cUnitRef* ref) {
    if (!ref) return;
    std::lock_guard<std::recursive_mutex> guard(mLock);
    ref->mpNext = nullptr;
    if (!mpHead) {
        ref->mpPrev = nullptr;
        mpHead = ref;
        return;
    }
    cUnitRef* last = mpHead;
    while (last->mpNext) last = last->mpNext;
    last->mpNext = ref;
    ref->mpPrev = last;
}

void cUnitRefList::remove(cUnitRef* ref) {
    if (!ref) return;
    std::lock_guard<std::recursive_mutex> guard(mLock);
    if (ref->mpPrev) ref->mpPrev->mpNext = ref->mpNext;
    if (ref->mpNext) ref->mpNext->mpPrev = ref->mpPrev;
    if (mpHead == ref) mpHead = ref->mpNext;
}

void cUnitRefList::checkAll() {
    std::lock_guard<std::recursive_mutex> guard(mLock);
    for (cUnitRef* ref = mpHead; ref; ref = ref->mpNext) ref->check();
}
