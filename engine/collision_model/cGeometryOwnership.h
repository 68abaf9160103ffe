#pragma once
// The object form lets a file name one object in several places. Where the
// places own what they hold, that would delete one object twice: after a
// load, each owner walks what it owns and claims every pointer once. A
// pointer already claimed (or the loaded resource itself) is taken out of
// the later place and the load is refused.
#include <unordered_set>

#include "engine/core/KzObject.h"

namespace nGeometryOwnership {

class OwnedSet {
public:
    explicit OwnedSet(const void* root) { mSeen.insert(root); }

    // True for null or a pointer seen for the first time; a pointer owned
    // elsewhere is cleared from the slot (and the set remembers the fault).
    template <class T>
    bool claim(T*& slot) {
        if (!slot) return true;
        if (mSeen.insert(static_cast<const void*>(slot)).second) return true;
        slot = nullptr;
        mOk = false;
        return false;
    }
    // A slot whose object must be of `dti`: an object of another class is
    // deleted (this place owned it alone) and the slot emptied.
    bool claimKind(KzObject*& slot, const KzDTI& dti) {
        if (!claim(slot) || !slot) return false;
        if (slot->isKindOf(dti)) return true;
        delete slot;
        slot = nullptr;
        mOk = false;
        return false;
    }
    void fail() { mOk = false; }
    bool ok() const { return mOk; }

private:
    std::unordered_set<const void*> mSeen;
    bool mOk = true;
};

}  // namespace nGeometryOwnership
